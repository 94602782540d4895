/*
 * Runs the norm of one analysis: Execute turns Melt into atoms, prints the composition, lets the
 * chosen scheme compute, scales the result to per cent, prints the table and writes the row. The
 * text of an error travels in the global ErrorMessage, not in the exception. A FatalError raised
 * while the analysis is being computed becomes a row with a comment, and the series may go on. One
 * raised outside that step, or a failed write, sets TerminateAllAnalyses. NewLine1 holds the line
 * printed last and doubles as the text of the question put to the user.
 */
#include "engine/norm_thread.h"

#include "core/exceptions.h"
#include "core/mole_conversions.h"
#include "core/number_utils.h"
#include "core/window_link.h"
#include "engine/norm_models.h"

namespace klv {

namespace {

constexpr char CR = '\r';

// Sets the thread's active lists of the norm schemes while the worker runs.
class TActiveScope {
public:
    // Keeps the address and no copy, so the lists must outlive the scope; Execute declares them
    // first for that reason. The destructor sets null instead of the former value, so scopes must
    // not be nested on a thread.
    explicit TActiveScope(const TNormActiveElements* Lists) { NormActiveElements = Lists; }
    ~TActiveScope() { NormActiveElements = nullptr; }
    TActiveScope(const TActiveScope&) = delete;
    TActiveScope& operator=(const TActiveScope&) = delete;
};

}  // namespace

void TNormClassifThread::PrintNewLine() {
    // The first words of the message decide the pane, so the shortage texts of the schemes must go
    // on beginning with "Not enough". The pane is opened at the first such line.
    if (Calc_Options.WholeFile && NewLine1.starts_with("Not enough")) {
        // The failures of a run over the whole file go to the debug pane.
        if (!DebugOutput) {
            WindowLink().ShowDebugPane();
            DebugOutput = true;
        }
        WindowLink().AddLineToDebugOutput(NewLine1);
        return;
    }
    WindowLink().AddLineToOutput(NewLine1);
}

void TNormClassifThread::Print(const std::string& Line) {
    NewLine1 = Line;
    PrintNewLine();
}

void TNormClassifThread::HandleError(const std::string& Text) {
    Print(Text);
    Print(std::string(92, '_'));
    if (Calc_Options.WholeFile && !Ignore_Error) {
        // Printing the rule has overwritten NewLine1, and AskContinue builds its question from it,
        // so the error text is put back.
        NewLine1 = Text;
        AskContinue();
        Ignore_Error = true;
    }
    // The schemes keep their result in themselves, so a half-computed norm would get into the row
    // of the failed analysis if it were not cleared first. The row is written even when the user
    // has just chosen to abort.
    ClearResult();
    WriteRow(Text);
}

std::vector<std::string> CompositionLines(const TAnalysis& Atoms, const std::vector<int>& Volatiles,
                                          const std::vector<int>& Traces, std::string_view Phase,
                                          std::string_view NameSuffix) {
    TMoleConversions conv;
    TAnalysis copy = Atoms;
    std::string header, values;
    std::vector<std::string> lines;
    if (Calc_Options.UseComponentsOnScreen) {
        // In oxide form a single listed volatile is left out when no trace element is listed; the
        // cation form below shows the volatiles whatever their number.
        const bool volatiles = Volatiles.size() >= 2 || !Traces.empty();
        for (int i = 1; i <= ElementsNo; ++i) header.append(" ").append(Oxide_Labels[i]);
        if (volatiles)
            for (int v : Volatiles) header.append(" ").append(NormVolatile_Labels[v]);
        for (int t : Traces) header += "   " + std::string(Trace_Labels[t]);
        header += " Sample_Number";
        // The conversion changes copy in place, so the values can be read only after it.
        const std::string report = conv.Convert_to_Components(copy, Phase);
        for (int i = 1; i <= ElementsNo; ++i) values += Format("%6.2f", {copy.Val[i]});
        if (volatiles)
            for (int v : Volatiles) values += Format(v == vO ? "%9.3f" : "%9.1f", {copy.Volatiles[v].value});
        for (int t : Traces) values += Format("%9.1f", {copy.Trace_elements[t].value});
        lines.push_back(header);
        if (DeveloperMode && !report.empty()) lines.push_back(report);
    } else {
        for (int i = 1; i <= ElementsNo; ++i) header.append(" ").append(Cation_Names[i]);
        for (int v : Volatiles) header += "  " + std::string(Volatile_Labels[v]);
        for (int t : Traces) header += "   " + std::string(Trace_Labels[t]);
        header += " Sample_Number";
        conv.atom_wt(copy);
        for (int i = 1; i <= ElementsNo; ++i) values += Format("%6.2f", {copy.Val[i]});
        for (int v : Volatiles)
            values += v == vO ? Format("%9.3f", {copy.Volatiles[v].value})
                              : Format("%9.1f", {copy.Volatiles[v].value * 10000});
        // The factor turns wt% into ppm: 0.05 becomes 500. Oxygen, in the loop above, stays in
        // wt%.
        for (int t : Traces) values += Format("%9.1f", {copy.Trace_elements[t].value * 10000});
        lines.push_back(header);
    }
    lines.push_back(values + " " + Atoms.Name + std::string(NameSuffix));
    return lines;
}

void TNORMThread::AskContinue() {
    const std::string text = NewLine1 + CR + std::string(ContinueQuestion_Text);
    if (WindowLink().AskYesOrAbort(text) == TYesAbort::Abort) TerminateAllAnalyses = true;
}

void TNORMThread::PrintMineralLine(const std::string& Name, double& Mol, double& Wt) {
    // Mol and Wt refer to the stored result, and the row is written after the table, so the file
    // gets the same zeros. Negative values, which a projection can have, pass unchanged.
    if (Mol > 0 && Mol < 1e-12) {
        Mol = 0;
        Wt = 0;
    }
    if (CurrentNormModel->HasProjections()) {
        Print(Format("%-15s%10.3f", {Name, Mol}));
    } else if (Mol > 0) {
        Print(Format("%-15s%10.3f%11.3f", {Name, Mol, Wt}));
    }
}

void TNORMThread::NormaliseResult() {
    TNORMModel& m = *CurrentNormModel;
    const std::size_t n = static_cast<std::size_t>(m.Norm_Min_Numb);
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += m.NormResult[i].Mol;
    // Amounts of 0.2 and 0.6 become 25 and 75; an empty norm gives zeros instead of a division by
    // zero. The projection lines lie beyond n and keep their own scale.
    for (std::size_t i = 0; i < n; ++i) m.NormResult[i].Mol = sum > 0 ? m.NormResult[i].Mol * 100 / sum : 0.0;
    if (m.HasProjections()) return;
    sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += m.NormResult[i].Wt;
    for (std::size_t i = 0; i < n; ++i) m.NormResult[i].Wt = sum > 0 ? m.NormResult[i].Wt * 100 / sum : 0.0;
}

void TNORMThread::WriteRow(const std::string& Comment) {
    if (ResultWriter == nullptr) return;
    ResultWriter->PrintFileForExport_NORM(*this, Melt, Comment);
    if (DeveloperMode && !Norm_NewLine_Print.empty()) Print(Norm_NewLine_Print);
}

void TNORMThread::ClearResult() {
    if (CurrentNormModel != nullptr) CurrentNormModel->SetNormResultTo0();
}

void TNORMThread::Execute() {
    InstallRunSettings(RunSettings);
    BeginAnalysis();
    const TNormActiveElements lists{Trace_active_local, Volatile_active_local};
    TActiveScope scope(&lists);
    try {
        TMoleConversions conv;
        conv.Convert_to_Elements(Melt);
        conv.wt_atom(Melt);
        double& O = Melt.Volatiles[vO].value;
        // Cl and F each carry half the charge of an oxygen, so two of them stand in for one. The
        // correction comes before the copy for the report, which therefore shows the corrected
        // oxygen.
        O = O - (Melt.Volatiles[vCl].value + Melt.Volatiles[vF].value) / 2 + Melt.Volatiles[vSminus].value / 2;
        const TAnalysis reportCopy = Melt;
        CurrentNormModel = Calc_Param.Norm.ModFor_NORM;
        // Raised outside the inner try, so it ends the series instead of giving a failed row.
        if (CurrentNormModel == nullptr) RaiseFatalError("No norm scheme is chosen. Calculation aborted.");
        try {
            Print("");
            for (const std::string& line :
                 CompositionLines(reportCopy, Volatile_active_local, Trace_active_local, "NORM_Verma2003", ""))
                Print(line);
            Method_Error.clear();
            // When the scheme returns false, the message is shown but no row is written.
            if (CurrentNormModel->Compute_Norm(Melt, Method_Error)) {
                TNORMModel& m = *CurrentNormModel;
                NormaliseResult();
                Print("");
                if (m.HasProjections())
                    Print(Format("%-15s%10s", {"Mineral", "Mol_%"}));
                else
                    Print(Format("%-15s%10s%11s", {"Mineral", "Mol_%", "Weight_%"}));
                Print(std::string(36, '-'));
                for (int i = 0; i < m.Norm_Min_Numb; ++i) {
                    TNORM_Mineral& line = m.NormResult[static_cast<std::size_t>(i)];
                    PrintMineralLine(line.Name, line.Mol, line.Wt);
                }
                if (m.HasProjections()) {
                    Print(std::string(36, '-'));
                    // A scheme with projections must have filled 12 lines after its minerals, four
                    // groups of three.
                    for (int i = m.Norm_Min_Numb; i < m.Norm_Min_Numb + 12; ++i) {
                        TNORM_Mineral& line = m.NormResult[static_cast<std::size_t>(i)];
                        PrintMineralLine(line.Name, line.Mol, line.Wt);
                    }
                } else {
                    double s = m.Line("Ilmenite").Mol_Total + m.Line("Magnetite").Mol_Total +
                               m.Line("Chromite").Mol_Total;
                    // A negative ratio prints nothing. Mol_Total is not touched by the scaling and
                    // serves here just to tell whether one of the minerals was formed.
                    if (m.MnN >= 0 && s > 0)
                        Print("For Chromite, Magnetite and Ilmenite, 100 * Mn/(Mn + Ni + Co + Fe2+) = " +
                              FormatFixed(100 * m.MnN, 6, 3));
                    s = m.Line("Cpx").Mol_Total + m.Line("Opx").Mol_Total + m.Line("Olivine").Mol_Total +
                        m.Line("MagnesioWustite").Mol_Total;
                    if (m.MgN >= 0 && s > 0)
                        Print("For Cpx, Opx, Olivine and MagnesioWustite, 100 * Mg/(Mg + Mn + Ni + Co + Fe2+) = " +
                              FormatFixed(100 * m.MgN, 6, 3));
                }
                if (!Method_Error.empty()) {
                    Print("");
                    Print(Method_Error);
                }
                Print(std::string(92, '_'));
                WriteRow("");
                if (!m.HasProjections() && ResultWriter != nullptr) ResultWriter->AddMineralWeights_NORM(*this, Melt.Name);
            } else if (!Method_Error.empty()) {
                Print("");
                Print(Method_Error);
            }
        } catch (const FatalError&) {
            if (!ErrorMessage.empty()) {
                const std::string text = ErrorMessage + ". Analysis: \"" + Melt.Name + "\"";
                // Cleared before the handling, so that the text does not pass for an error of the
                // next analysis. A write failure inside HandleError leaves this handler and
                // reaches the outer catch.
                ErrorMessage.clear();
                HandleError(text);
            }
        }
    } catch (const EInOutError& e) {
        // A result file that cannot be written ends the series, and says so.
        NewLine1 = WithWriteFailure(Norm_NewLine_Print, e);
        // Goes straight to the results pane, past PrintNewLine, which could divert the line to the
        // debug pane.
        WindowLink().AddLineToOutput(NewLine1);
        TerminateAllAnalyses = true;
    } catch (const FatalError&) {
        if (!ErrorMessage.empty()) {
            NewLine1 = ErrorMessage;
            WindowLink().AddLineToOutput(NewLine1);
            ErrorMessage.clear();
        }
        TerminateAllAnalyses = true;
    }
}

}  // namespace klv
