/*
 * Builds the text of a norm run's output: the header and row of each results table, the
 * run-parameter file with its molecular-weight blocks, and the description shown on screen. The
 * set-up picks the active volatiles and traces, writes the headers and the parameter file, and
 * after that rows and weight blocks are appended for each analysis. Header and row are built by
 * separate functions that must emit the same cells in the same order, so the two share the helpers
 * that decide which columns exist. Results are read from the scheme that
 * Calc_Param.Norm.ModFor_NORM points to, which must already hold the values of the analysis being
 * written. A failed write leaves its message in the thread's Norm_NewLine_Print and the exception
 * goes on to the caller.
 */
#include "run/norm_file_output.h"

#include <filesystem>

#include "core/exceptions.h"
#include "core/number_utils.h"
#include "core/program_state.h"
#include "core/text_utils.h"
#include "run/result_file.h"
#include "run/run_parameter_files.h"

namespace klv {

namespace {

// Decides whether the oxide table has volatile columns. A single active volatile without traces
// gives none, while one volatile plus one trace, or two volatiles, gives them all. NormHeader and
// NormRow both ask here, so a change of the rule moves both together.
bool OxideVolatileColumns(const std::vector<int>& Volatiles, const std::vector<int>& Traces) {
    return Volatiles.size() >= 2 || !Traces.empty();
}

// Number of Mol % columns. A scheme with projections has 12 further results after its minerals, so
// 20 minerals would give 32 columns; NormResult and Norm_Min_List must both be filled that far.
int ResultColumns(const TNORMModel& Scheme) { return Scheme.Norm_Min_Numb + (Scheme.HasProjections() ? 12 : 0); }

// The label depends on the scheme's name alone, so renaming a scheme changes the column heading
// without any other sign.
std::string RatioLabelMn(const TNORMModel& Scheme) {
    return Scheme.name == "Kelvatun Default" ? "Mn/(Mn+Fe2)" : "Mn/(Mn+Ni+Co+Fe2)";
}
std::string RatioLabelMg(const TNORMModel& Scheme) {
    return Scheme.name == "Kelvatun Default" ? "Mg/(Mg+Mn+Fe2)" : "Mg/(Mg+Mn+Ni+Co+Fe2)";
}

// Builds one table line; the cells must follow NormHeader one for one. Copy has to be in the form
// that ElementTable names already, as nothing is converted here.
std::string NormRow(bool ElementTable, const TNORMModel& Scheme, const TAnalysis& Copy,
                     const std::vector<int>& Volatiles, const std::vector<int>& Traces, const std::string& Comment) {
    TResultLine line = TResultLine::ForRun();
    line.Text(Copy.Name);
    AddMajors(line, Copy);
    if (ElementTable || OxideVolatileColumns(Volatiles, Traces)) {
        for (int v : Volatiles) {
            const double value = Copy.Volatiles[v].value;
            // In the oxide table a vO amount below 1e-12, negative remainders included, is written
            // as a plain 0 instead of a tiny number.
            if (!ElementTable && v == vO && value < 1e-12)
                line.Text("0");
            else
                line.Number(value);
        }
    }
    for (int t : Traces) line.Number(Copy.Trace_elements[t].value);
    // Empty cell under the "Mol %" heading, which only separates the composition from the results.
    line.Text("");
    const int n = ResultColumns(Scheme);
    for (int i = 0; i < n; ++i) line.Number(Scheme.NormResult[static_cast<std::size_t>(i)].Mol);
    // Schemes with projections end after the Mol % block. For the others the literal "Wt %"
    // repeats the heading's separator cell, keeping the weights under their mineral names.
    if (!Scheme.HasProjections()) {
        line.Number(Scheme.MnN).Number(Scheme.MgN).Text("Wt %");
        for (int i = 0; i < Scheme.Norm_Min_Numb; ++i) line.Number(Scheme.NormResult[static_cast<std::size_t>(i)].Wt);
    }
    line.Last(Comment);
    return line.Str();
}

std::string FixedOnScreen(double x) { return FormatFixed(x, 6, 4); }

}  // namespace

// Refills both lists from the selections. The range test stands before the Traces_Set lookup, so
// an index outside 1..TracesNo or 1..VolatilesNo is dropped without being used as a subscript. The
// resulting order is the column order of the tables.
void SetNormActiveElements(const TNORMModel& Scheme, std::vector<int>& Volatiles, std::vector<int>& Traces) {
    Volatiles.clear();
    Traces.clear();
    for (int t : Selected_Traces)
        if (t >= 1 && t <= TracesNo && Scheme.Traces_Set[ModelElementOfTrace(t)]) Traces.push_back(t);
    for (int v : Selected_Volatiles)
        if (v >= 1 && v <= VolatilesNo && Scheme.Traces_Set[ModelElementOfVolatile(v)]) Volatiles.push_back(v);
}

// Counterpart of NormRow. The lists given here must equal the thread's Volatile_active_local and
// Trace_active_local, or the values land under the wrong labels.
std::string NormHeader(bool ElementTable, const TNORMModel& Scheme, const std::vector<int>& Volatiles,
                       const std::vector<int>& Traces) {
    TResultLine line = TResultLine::ForRun();
    line.Text("Sample");
    if (ElementTable)
        AddMajorLabels(line, Cation_Names);
    else
        AddMajorLabels(line, Oxide_Labels);
    if (ElementTable || OxideVolatileColumns(Volatiles, Traces))
        for (int v : Volatiles) line.Text(ElementTable ? Volatile_Labels[v] : NormVolatile_Labels[v]);
    for (int t : Traces) line.Text(Trace_Labels[t]);
    line.Text("Mol %");
    const int n = ResultColumns(Scheme);
    for (int i = 0; i < n; ++i) line.Text(Scheme.Norm_Min_List[static_cast<std::size_t>(i)]);
    if (!Scheme.HasProjections()) {
        line.Text(RatioLabelMn(Scheme)).Text(RatioLabelMg(Scheme)).Text("Wt %");
        for (int i = 0; i < Scheme.Norm_Min_Numb; ++i) line.Text(Scheme.Norm_Min_List[static_cast<std::size_t>(i)]);
    }
    line.Last("Comments");
    return line.Str();
}

// Must run before the first row is written, since rows are appended and the header has to be the
// first line.
void WriteNormHeaders(const TNORMModel& Scheme, const std::vector<int>& Volatiles, const std::vector<int>& Traces) {
    const std::string& prefix = Calc_Options.ExportFilePrefix;
    if (Calc_Options.OutputElementsToFiles)
        WriteHeaderFile(prefix + "__EL.csv", NormHeader(true, Scheme, Volatiles, Traces));
    WriteHeaderFile(prefix + "__.csv", NormHeader(false, Scheme, Volatiles, Traces));
}

// Converts the melt to each table's form and appends a row to each. Without a scheme it returns
// with no row and an empty message. On success Norm_NewLine_Print holds whatever OxideForm
// reported.
void TNormFileOutput::PrintFileForExport_NORM(TNORMThread& thread, const TAnalysis& Melt, const std::string& Comment) {
    thread.Norm_NewLine_Print.clear();
    const TNORMModel* scheme = Calc_Param.Norm.ModFor_NORM;
    if (scheme == nullptr) return;
    const std::string& prefix = Calc_Options.ExportFilePrefix;
    // Kept outside the try block so that the error text can name the sample; it follows the name
    // of the converted copy once there is one.
    std::string name = Melt.Name;
    try {
        if (Calc_Options.OutputElementsToFiles) {
            const TAnalysis copy = ElementForm(Melt);
            name = copy.Name;
            TResultFile file(prefix + "__EL.csv", TResultOpen::AppendOnly);
            file.WriteLine(NormRow(true, *scheme, copy, thread.Volatile_active_local, thread.Trace_active_local, Comment));
            file.Close();
        }
        std::string report;
        const TAnalysis copy = OxideForm(Melt, "NORM_Verma2003", report);
        name = copy.Name;
        thread.Norm_NewLine_Print = report;
        TResultFile file(prefix + "__.csv", TResultOpen::AppendOnly);
        file.WriteLine(NormRow(false, *scheme, copy, thread.Volatile_active_local, thread.Trace_active_local, Comment));
        file.Close();
    } catch (const EInOutError& e) {
        thread.Norm_NewLine_Print =
            ResultWriteErrorText(prefix, "NORM_file_output.PrintFileForExport_NORM", name, e);
        throw;
    }
}

// Appends a block with one molecular weight per mineral to the run-parameter file, which
// PrintParametersFile_NORM must have created. The 12 projection results are left out, as the loop
// stops at Norm_Min_Numb.
void TNormFileOutput::AddMineralWeights_NORM(TNORMThread& thread, const std::string& SampleName) {
    thread.Norm_NewLine_Print.clear();
    const TNORMModel* scheme = Calc_Param.Norm.ModFor_NORM;
    if (scheme == nullptr) return;
    const std::string& prefix = Calc_Options.ExportFilePrefix;
    const std::string fileName = prefix + std::string(RunParameterFileEnding);
    try {
        // With an error code, exists() reports a failed query as false instead of throwing
        // filesystem_error. Both cases thus become the EInOutError that the handler below turns
        // into a message.
        std::error_code ec;
        if (!std::filesystem::exists(fileName, ec)) throw EInOutError(fileName);
        const std::string d = RunDelimiter();
        TResultFile file(fileName, TResultOpen::AppendOnly);
        file.WriteLine(" ");
        file.WriteLine("Mineral" + d + "Molecular Weight (amu)" + d + "Sample:" + d +
                       CsvField(SampleName, Calc_Options.CSV_Delimiter));
        for (int i = 0; i < scheme->Norm_Min_Numb; ++i) {
            const std::size_t k = static_cast<std::size_t>(i);
            file.WriteLine(scheme->Norm_Min_List[k] + d + RunNumber(scheme->NormResult[k].MolWt));
        }
        file.Close();
    } catch (const EInOutError& e) {
        thread.Norm_NewLine_Print =
            ResultWriteErrorText(prefix, "NORM_file_output.AddMineralWeights_NORM", SampleName, e);
        throw;
    }
}

// The first true flag wins: with fe3_0 and fe3_separate both set, the text is "all Fe as FeO".
// With no flag set it falls through to the plutonic form of Le Maitre. RatioPart matters only for
// Fe_ratio.
std::string NormIronText(bool Fe_ratio, bool fe3_0, bool fe3_separate, bool fe3_Middlemost89, bool fe3_LeMaitre76_v,
                         const std::string& RatioPart) {
    if (Fe_ratio) return "an Fe3+/(Fe3+ + Fe2+) value of " + RatioPart;
    if (fe3_0) return "all Fe as FeO";
    if (fe3_separate) return "FeO and Fe2O3 contents as defined in the starting composition";
    if (fe3_Middlemost89) return "FeO and Fe2O3 contents as defined by the method of Middlemost 1989";
    if (fe3_LeMaitre76_v) return "FeO and Fe2O3 contents as defined by the method of Le Maitre 1976 for volcanic rocks";
    return "FeO and Fe2O3 contents as defined by the method of Le Maitre 1976 for plutonic rocks";
}

namespace {

// The notes of a scheme; SRatio is the S6+ ratio as written, Delimiter
// precedes each element after the first of the element line (Lead, with Ni).
void SchemeNotes(std::vector<std::string>& Lines, const TNorm_Parameters& n, const std::string& SchemeName,
                 const std::string& SRatio, const std::string& Delimiter, const std::string& Lead) {
    const std::string notUsed =
        "  If CO2 is present in the starting composition, it will not be used to calculate normative mineralogy";
    const std::string recalculated =
        "  The composition(s) will be recalculated to 100 wt% including the following trace and volatile elements "
        "when their concentrations are defined :";
    // Joins Lead and the elements. With a comma and the file's Lead ",Ni" the line starts
    // ",Ni,Co,V", leaving its first cell empty; "C" is added last when CO2 is used.
    auto elementLine = [&](std::initializer_list<const char*> elements) {
        std::string line = Lead;
        for (const char* e : elements) line += Delimiter + e;
        if (n.use_CO2) line += Delimiter + "C";
        Lines.push_back(line);
    };
    // The choice goes by the exact scheme name; any other name, including the empty one of a
    // missing scheme, adds no notes.
    if (SchemeName == "Kelvatun Default" || SchemeName == "Basalt Tetrahedron") {
        Lines.push_back("  The composition(s) will be recalculated to 100 wt% anhydrous using the major elements only");
    } else if (SchemeName == "Verma et al. 2003") {
        // use_Na2CO3 counts only when use_CO2 is set; otherwise the CO2 is reported as not used.
        if (!n.use_CO2)
            Lines.push_back(notUsed);
        else if (n.use_Na2CO3)
            Lines.push_back("  If CO2 is present in the starting composition, it will be used to form Na2CO3 and calcite");
        else
            Lines.push_back("  If CO2 is present in the starting composition, it will be used to form calcite");
        Lines.push_back(
            "  If S is present in the starting composition, normative mineralogy will be calculated using a "
            "S6+/(S6+ + S-) value of " +
            SRatio);
        Lines.push_back(recalculated);
        elementLine({"Co", "V", "Sr", "Ba", "Rb", "Cs", "Li", "Zr", "F", "Cl", "S"});
    } else if (SchemeName == "Le Maitre et al. 2002") {
        if (!n.use_CO2)
            Lines.push_back(notUsed);
        else if (n.use_Na2CO3)
            Lines.push_back(
                "  If CO2 is present in the starting composition, it will be used to form Na2CO3 calcite, magnesite "
                "and siderite");
        else
            Lines.push_back(
                "  If CO2 is present in the starting composition, it will be used to form calcite, magnesite and "
                "siderite");
        Lines.push_back("  If S is present in the starting composition, it will be used to form pyrite");
        Lines.push_back(recalculated);
        elementLine({"Co", "V", "Sr", "Ba", "Rb", "Zr", "H", "F", "Cl", "S"});
    }
}

}  // namespace

// A missing scheme still gives valid lines: the name is empty and neither notes nor minerals
// follow. The delimiter put before the iron ratio moves that number into a cell of its own.
std::vector<std::string> NormParameterLines() {
    const TNorm_Parameters& n = Calc_Param.Norm;
    const TNORMModel* scheme = n.ModFor_NORM;
    const std::string d = RunDelimiter();
    const std::string schemeName = scheme != nullptr ? scheme->name : std::string();
    std::vector<std::string> lines;
    lines.push_back("Version " + std::string(Version_Text));
    lines.push_back("Normative Mineralogy calculations");
    lines.push_back("The calculation scheme is: " + d + schemeName);
    lines.push_back("Calculations are performed using " +
                    NormIronText(n.norm_Fe_ratio, n.norm_fe3_0, n.norm_fe3_separate, n.norm_fe3_Middlemost89,
                                 n.norm_fe3_LeMaitre76_v, d + RunNumber(n.norm_Fe3_FeTot_const)));
    std::vector<std::string> notes;
    SchemeNotes(notes, n, schemeName, RunNumber(n.norm_S6_Stot), d, d + "Ni");
    // The match has to reach "anhydrous", because the note of the other schemes begins with the
    // same words up to "100 wt%" and keeps its blanks. Rewording the note in SchemeNotes means
    // changing this test too.
    for (std::string& note : notes) {
        // The file's lines of the first scheme kind carry no leading blanks.
        if (note.starts_with("  The composition(s) will be recalculated to 100 wt% anhydrous")) note = note.substr(2);
        lines.push_back(note);
    }
    lines.push_back("Minerals concidered in normative mineralogy calculations are:");
    lines.push_back("Mineral" + d + "Formula");
    if (scheme != nullptr)
        for (int i = 0; i < scheme->Norm_Min_Numb; ++i) {
            const std::size_t k = static_cast<std::size_t>(i);
            lines.push_back(scheme->Norm_Min_List[k] + d + scheme->Formula_List[k]);
        }
    return lines;
}

void PrintParametersFile_NORM() {
    WriteRunParameterFile(Calc_Options.ExportFilePrefix + std::string(RunParameterFileEnding), NormParameterLines());
}

// Screen counterpart of NormParameterLines: numbers go through FixedOnScreen, the ratio gets no
// delimiter, the notes keep their indentation and the mineral list is left out.
std::vector<std::string> NormRunDescription() {
    const TNorm_Parameters& n = Calc_Param.Norm;
    const std::string schemeName = n.ModFor_NORM != nullptr ? n.ModFor_NORM->name : std::string();
    std::vector<std::string> lines = {"", "****************** New calculation ********************", "",
                                      "Normative Mineralogy calculations", ""};
    lines.push_back("The calculation scheme is: " + schemeName);
    lines.push_back("  Calculations are performed using " +
                    NormIronText(n.norm_Fe_ratio, n.norm_fe3_0, n.norm_fe3_separate, n.norm_fe3_Middlemost89,
                                 n.norm_fe3_LeMaitre76_v, FixedOnScreen(n.norm_Fe3_FeTot_const)));
    const std::string d(1, Calc_Options.CSV_Delimiter);
    std::vector<std::string> notes;
    SchemeNotes(notes, n, schemeName, FixedOnScreen(n.norm_S6_Stot), d, "          Ni");
    lines.insert(lines.end(), notes.begin(), notes.end());
    lines.push_back("");
    return lines;
}

}  // namespace klv
