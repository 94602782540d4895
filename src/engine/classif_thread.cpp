/*
 * Classifies one analysis with each chosen diagram, prints the outcome and builds one delimited
 * result line. Execute installs the run settings, converts Melt to atoms, calls Get_Name diagram
 * by diagram and passes the finished line to WriteResultLine. The diagrams report their active
 * elements through ClassifActiveElements; Execute copies these lists to the Current_ members,
 * which PrintProcessed reads to decide which columns get a value. A FatalError ends the current
 * analysis, while a failed write ends the whole series.
 */
#include "engine/classif_thread.h"

#include <algorithm>

#include "core/assemblage.h"
#include "core/exceptions.h"
#include "core/mole_conversions.h"
#include "core/number_utils.h"
#include "core/text_utils.h"
#include "core/window_link.h"
#include "engine/classif_diagrams.h"
#include "engine/norm_thread.h"

namespace klv {

namespace {

constexpr char CR = '\r';
// Fills the place of a value that is not shown. Its width has to equal that of the %9 formats, or
// the columns after it shift.
const std::string Blank9(9, ' ');

bool Listed(const std::vector<int>& List, int Element) {
    return std::find(List.begin(), List.end(), Element) != List.end();
}

}  // namespace

// Only the Abort answer changes anything: it sets TerminateAllAnalyses, while any other answer
// leaves the flag as it was.
void TClassifThread::AskContinue() {
    const std::string text = NewLine1 + ". Calculations Aborted." + CR + std::string(ContinueQuestion_Text);
    if (WindowLink().AskYesOrAbort(text) == TYesAbort::Abort) TerminateAllAnalyses = true;
}

void TClassifThread::PrintProcessed(const TAnalysis& Processed) {
    TMoleConversions conv;
    // The conversions below change the analysis they are given, so they work on a copy.
    TAnalysis copy = Processed;
    const std::size_t activeVolatiles = Current_Volatile_active.size();
    std::string values;
    if (Calc_Options.UseComponentsOnScreen) {
        const std::string report = conv.Convert_to_Components(copy, Phase_Names[phMelt]);
        if (DeveloperMode && !report.empty()) Print(report);
        for (int i = 1; i <= ElementsNo; ++i) values += Format("%6.2f", {copy.Val[i]});
        if (Selected_Volatiles.size() >= 2 || !Selected_Traces.empty()) {
            // Values appear only when at least two volatiles or one trace are active. With just O
            // active, as NameSearch sets it, the volatile columns here are blank.
            const bool columns = activeVolatiles >= 2 || !Current_Trace_active.empty();
            for (int v : Selected_Volatiles) {
                const bool active = Listed(Current_Volatile_active, v);
                if (columns && active && v == vO)
                    values += Format("%9.3f", {copy.Volatiles[v].value});
                else if (columns && active && activeVolatiles >= 2)
                    values += Format("%9.1f", {copy.Volatiles[v].value});
                else
                    values += Blank9;
            }
        }
        for (int t : Selected_Traces)
            values += Listed(Current_Trace_active, t) ? Format("%9.1f", {copy.Trace_elements[t].value}) : Blank9;
    } else {
        conv.atom_wt(copy);
        for (int i = 1; i <= ElementsNo; ++i) values += Format("%6.2f", {copy.Val[i]});
        for (int v : Selected_Volatiles) {
            const bool active = Listed(Current_Volatile_active, v);
            if (v == vO)
                values += Format("%9.3f", {copy.Volatiles[v].value});
            else if (active && activeVolatiles >= 2)
                values += Format("%9.1f", {copy.Volatiles[v].value * 10000});
            else
                values += Blank9;
        }
        for (int t : Selected_Traces)
            values += Listed(Current_Trace_active, t) ? Format("%9.1f", {copy.Trace_elements[t].value * 10000})
                                                      : Blank9;
    }
    Print(values + " " + Melt.Name + "_processed");
}

void TClassifThread::WriteRow(const std::string& ErrorText) {
    const char delimiter = Calc_Options.CSV_Delimiter;
    std::string line = CsvField(ErrorText, delimiter);
    // One delimiter for each diagram in use, as in the line Execute builds, so an error row has
    // the same number of columns as a result row.
    for (const TClassif_DiagramModel* diagram : Calc_Param.ClassifDiagram.ModFor_ClassifDiagram)
        if (diagram != nullptr) line += delimiter;
    WriteResultLine(line);
}

void TClassifThread::WriteResultLine(const std::string& Line) {
    if (ResultWriter == nullptr) return;
    ResultWriter->PrintFileForExport_ClDg(*this, Melt, Line);
    if (DeveloperMode && !ClDg_NewLine_Print.empty()) Print(ClDg_NewLine_Print);
}

void TClassifThread::Execute() {
    InstallRunSettings(RunSettings);
    BeginAnalysis();
    TNormActiveElements lists;
    // Resets the pointer however the block is left, exceptions included. It is declared after
    // lists and so destroyed before it, which keeps the pointer from outliving its target.
    struct TScope {
        explicit TScope(TNormActiveElements* l) { ClassifActiveElements = l; }
        ~TScope() { ClassifActiveElements = nullptr; }
    } scope(&lists);
    try {
        const char delimiter = Calc_Options.CSV_Delimiter;
        TMoleConversions conv;
        // The diagrams calculate in atoms, so Melt has to be converted before the first Get_Name.
        conv.Convert_to_Elements(Melt);
        conv.wt_atom(Melt);
        const TAnalysis reportCopy = Melt;
        ResLine.clear();
        Print("");
        try {
            for (const std::string& line :
                 CompositionLines(reportCopy, Selected_Volatiles, Selected_Traces, Phase_Names[phMelt], "_intial"))
                Print(line);
            for (TClassif_DiagramModel* diagram : Calc_Param.ClassifDiagram.ModFor_ClassifDiagram) {
                if (diagram == nullptr) continue;
                TempModel = diagram;
                // Cleared for each diagram so that no name or note from the previous one gets into
                // this column.
                Local_Classif_Name.clear();
                Local_ErrMess.clear();
                TAnalysis processed = NewAnalysis("", "");
                const bool named = diagram->Get_Name(Melt, Local_Classif_Name, Local_ErrMess, processed);
                // Must come after Get_Name, which fills the lists, and before PrintProcessed,
                // which reads them.
                Current_Trace_active = lists.Traces;
                Current_Volatile_active = lists.Volatiles;
                if (named) {
                    Print("Diagram: " + diagram->name + "; Field: " + Local_Classif_Name);
                    PrintProcessed(processed);
                    if (!Local_ErrMess.empty()) Print("Diagram: " + diagram->name + "; Note: " + Local_ErrMess);
                    // Name and note share one cell, and a failure puts its message there instead,
                    // so each diagram keeps its own column.
                    ResLine += CsvField(Local_Classif_Name + Local_ErrMess, delimiter) + delimiter;
                } else {
                    Print("Diagram: " + diagram->name + "; Error message: " + Local_ErrMess);
                    ResLine += CsvField(Local_ErrMess, delimiter) + delimiter;
                }
            }
            WriteResultLine(ResLine);
        } catch (const FatalError&) {
            if (!ErrorMessage.empty()) {
                const std::string text = ErrorMessage + ". Analysis: \"" + Melt.Name + "\"";
                // The text is saved and the shared message emptied before HandleError runs. An
                // empty message means there is nothing to report here.
                ErrorMessage.clear();
                HandleError(text);
            }
        }
    } catch (const EInOutError& e) {
        // A result file that cannot be written ends the series, and says so.
        NewLine1 = WithWriteFailure(ClDg_NewLine_Print, e);
        WindowLink().AddLineToOutput(NewLine1);
        TerminateAllAnalyses = true;
    }
}

}  // namespace klv
