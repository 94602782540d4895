/*
 * Builds and writes the two result tables of a classification run, and puts together the texts
 * that describe its settings. Headers and rows are assembled by separate functions that must add
 * the same blocks in the same order: name, majors, volatiles, traces, then the diagram cells.
 * WriteClassifHeaders has to run before the first row, because rows are only appended. Column
 * choice depends on global options and selections, so these must stay unchanged between header and
 * rows.
 */
#include "run/classif_file_output.h"

#include "core/exceptions.h"
#include "core/model_base.h"
#include "core/number_utils.h"
#include "core/program_state.h"
#include "run/norm_file_output.h"
#include "run/result_file.h"
#include "run/run_parameter_files.h"

namespace klv {

namespace {

// One selected volatile without traces gives the oxide table no volatile columns; two volatiles,
// or one trace, bring them in. Header and row both ask here, which keeps their columns aligned.
bool OxideVolatileColumns() { return Selected_Volatiles.size() >= 2 || !Selected_Traces.empty(); }

// Copy must already be in the form that ElementTable names, since nothing is converted here.
// ResLine goes in through Raw because it stands for several cells, one per diagram.
std::string ClassifRow(bool ElementTable, const TAnalysis& Copy, const std::string& ResLine) {
    TResultLine line = TResultLine::ForRun();
    line.Text(Copy.Name);
    AddMajors(line, Copy);
    if (ElementTable || OxideVolatileColumns()) AddVolatiles(line, Copy, TVolatileColumns::All, !ElementTable);
    AddTraces(line, Copy);
    line.Raw(ResLine);
    return line.Str();
}

std::string IronText(const TClassifDiagram_Parameters& p, const std::string& RatioPart) {
    return NormIronText(p.ClDg_Fe_ratio, p.ClDg_fe3_0, p.ClDg_fe3_separate, p.ClDg_fe3_Middlemost89,
                        p.ClDg_fe3_LeMaitre76_v, RatioPart);
}

}  // namespace

std::string ClassifHeader(bool ElementTable) {
    TResultLine line = TResultLine::ForRun();
    line.Text("Sample");
    if (ElementTable)
        AddMajorLabels(line, Cation_Names);
    else
        AddMajorLabels(line, Oxide_Labels);
    if (ElementTable || OxideVolatileColumns())
        AddVolatileLabels(line, ElementTable ? Volatile_Labels : NormVolatile_Labels, TVolatileColumns::All);
    AddTraceLabels(line);
    // Null entries take no column, so ResLine must carry its cells in the order of the non-null
    // entries of this list.
    for (const TClassif_DiagramModel* d : Calc_Param.ClassifDiagram.ModFor_ClassifDiagram)
        if (d != nullptr) line.Text(d->name);
    return line.Str();
}

void WriteClassifHeaders() {
    const std::string& prefix = Calc_Options.ExportFilePrefix;
    // The same option guards the element row in PrintFileForExport_ClDg; the two tests must agree,
    // or rows would be written without a header.
    if (Calc_Options.OutputElementsToFiles) WriteHeaderFile(prefix + "__EL.csv", ClassifHeader(true));
    WriteHeaderFile(prefix + "__.csv", ClassifHeader(false));
}

void TClassifFileOutput::PrintFileForExport_ClDg(TClassifThread& thread, const TAnalysis& Melt,
                                                 const std::string& ResLine) {
    thread.ClDg_NewLine_Print.clear();
    const std::string& prefix = Calc_Options.ExportFilePrefix;
    // Kept outside the try block so that the handler can name the sample even when the element
    // table fails before the oxide conversion.
    std::string name = Melt.Name;
    try {
        if (Calc_Options.OutputElementsToFiles) {
            const TAnalysis copy = ElementForm(Melt);
            TResultFile file(prefix + "__EL.csv", TResultOpen::AppendOnly);
            file.WriteLine(ClassifRow(true, copy, ResLine));
            file.Close();
        }
        std::string report;
        const TAnalysis copy = OxideForm(Melt, Phase_Names[phMelt], report);
        name = copy.Name;
        // On success the thread keeps the conversion report; if the write below fails, the handler
        // replaces it with the error text. The element row may by then already be in its file.
        thread.ClDg_NewLine_Print = report;
        TResultFile file(prefix + "__.csv", TResultOpen::AppendOnly);
        file.WriteLine(ClassifRow(false, copy, ResLine));
        file.Close();
    } catch (const EInOutError& e) {
        thread.ClDg_NewLine_Print = ResultWriteErrorText(prefix, "MLA_file_output.PrintFileForExport_MLA", name, e);
        throw;
    }
}

std::vector<std::string> ClassifParameterLines() {
    const TClassifDiagram_Parameters& p = Calc_Param.ClassifDiagram;
    const std::string d = RunDelimiter();
    std::vector<std::string> lines;
    lines.push_back("Version " + std::string(Version_Text));
    lines.push_back("Classification Diagrams calculations");
    std::string chosen = "The chosen Classification Diagrams are:";
    for (const TClassif_DiagramModel* m : p.ModFor_ClassifDiagram)
        if (m != nullptr) chosen += d + m->name;
    lines.push_back(chosen);
    lines.push_back("Calculations are performed using" + d + IronText(p, d + RunNumber(p.ClDg_Fe3_FeTot_const)));
    const std::string anhydrous = "the composition(s) will be recalculated to 100 wt% anhydrous using the major elements only";
    for (const TClassif_DiagramModel* m : p.ModFor_ClassifDiagram) {
        if (m == nullptr) continue;
        // The note depends on the exact model name, so renaming the model drops its line without
        // any error.
        if (m->name == "TAS Middlemost 1989") lines.push_back("For TAS Middlemost 1989:" + d + anhydrous);
        if (m->name == "TAS Le Maitre et al. 2002") lines.push_back("For TAS Le Maitre et al. 2002:" + d + anhydrous);
    }
    return lines;
}

void PrintParametersFile_ClDg() {
    WriteRunParameterFile(Calc_Options.ExportFilePrefix + std::string(RunParameterFileEnding), ClassifParameterLines());
}

std::vector<std::string> ClassifRunDescription() {
    const TClassifDiagram_Parameters& p = Calc_Param.ClassifDiagram;
    std::vector<std::string> lines = {"", "****************** New calculation ********************", "",
                                      "Classification Diagrams calculations", "",
                                      "The chosen Classification Diagrams are: "};
    std::string names = "  ";
    for (const TClassif_DiagramModel* m : p.ModFor_ClassifDiagram)
        if (m != nullptr) names += m->name + ", ";
    lines.push_back(names);
    lines.push_back("  Calculations are performed using " + IronText(p, FormatFixed(p.ClDg_Fe3_FeTot_const, 6, 4)));
    return lines;
}

}  // namespace klv
