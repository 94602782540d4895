#include "run/profile_file_output.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string_view>
#include <vector>

#include "core/assemblage.h"
#include "core/exceptions.h"
#include "core/mole_conversions.h"
#include "core/number_utils.h"
#include "core/program_state.h"
#include "core/text_utils.h"
#include "run/olivine_parameter_files.h"
#include "run/result_file.h"
#include "run/result_file_set.h"
#include "run/run_selection.h"

namespace klv {

namespace {

std::string SampleOf(const TProfileThread& t) {
    const int n = static_cast<int>(t.Current_Assemblage.Data.size());
    return t.melt_index >= 0 && t.melt_index < n ? t.Current_Assemblage.Data[static_cast<std::size_t>(t.melt_index)].Name
                                                 : std::string();
}

const TAnalysis* MeltOf(const TProfileThread& t) {
    const int n = static_cast<int>(t.Current_Assemblage.Data.size());
    return t.melt_index >= 0 && t.melt_index < n ? &t.Current_Assemblage.Data[static_cast<std::size_t>(t.melt_index)]
                                                 : nullptr;
}

// A melt held in element wt% with volatiles and traces in ppm, in oxide form.
TAnalysis OxideOfWtPpm(const TAnalysis& a, std::string& report) {
    TMoleConversions conv;
    TAnalysis c = a;
    conv.ppm_wt(c);
    conv.wt_atom(c);
    const std::string r = conv.Convert_to_Components(c, Phase_Names[phMelt]);
    report += r;
    return c;
}

// The composition of the cooling-rate row (element wt%) as an analysis.
TAnalysis RowAnalysis(const TDiffusionProfile& P, const std::string& Name) {
    TAnalysis a = NewAnalysis(Phase_Names[phMelt], Name);
    int k = 0;
    for (int i = 1; i <= ElementsNo; ++i) a.Val[i] = P.ProfileOutputRow[++k];
    for (int v : Selected_Volatiles) a.Volatiles[v].value = P.ProfileOutputRow[++k];
    for (int t : Selected_Traces) a.Trace_elements[t].value = P.ProfileOutputRow[++k];
    return a;
}

void CompositionLabels(TResultLine& line, bool element) {
    if (element) {
        AddMajorLabels(line, Cation_Names);
        AddVolatileLabels(line, Volatile_Labels, TVolatileColumns::All);
    } else {
        AddMajorLabels(line, Oxide_Names);
        if (VolatileSelected(vSminus)) line.Text("FeS_ppm");
        AddVolatileLabels(line, MeltVolatile_Labels, TVolatileColumns::NoSminus);
    }
    AddTraceLabels(line);
}

void OxideComposition(TResultLine& line, const TAnalysis& c, bool undeterminedZero) {
    if (undeterminedZero)
        AddMajors(line, c);
    else
        for (int i = 1; i <= ElementsNo; ++i) line.Number(c.Val[i]);
    if (VolatileSelected(vSminus)) line.Number(c.Volatiles[vSminus].value);
    AddVolatiles(line, c, TVolatileColumns::NoSminus, true, true);
    AddTraces(line, c);
}

// The melt as it is entered, from its oxide form: there the S- entry holds the
// sulfide as FeS (ppm), whose iron is not in FeO, and S+ holds SO3 (ppm). The
// iron of the sulfide goes back into FeO and all sulfur becomes S (ppm) under S-.
void FoldSulfur(TAnalysis& c) {
    constexpr double MFeO = 55.85 + 16.0;   // Fe2+ and O
    constexpr double MFeS = 55.85 + 32.06;  // Fe2+ and S
    constexpr double MSO3 = 32.06 + 3 * 16.0;
    double& FeS = c.Volatiles[vSminus].value;
    double& SO3 = c.Volatiles[vSplus].value;
    c.Val[oFeO] = (c.Val[oFeO] / MFeO + FeS / (MFeS * 10000)) * MFeO;
    FeS = FeS * 32.06 / MFeS + SO3 * 32.06 / MSO3;
    SO3 = 0;
}

// Numbers of the previous-result file: the general form with a point.
std::string P(double x) { return FloatToStr(x); }

std::string LastResultPath() { return PreviousResultPath(Calc_Options.Initial_Dir); }

// A text (a name, the selection) as the rest of a line, after its blank: a
// line break in it would end the line.
std::string LineTail(const std::string& Text) {
    std::string s = " ";
    s += PreviousResultName(Text);
    return s;
}

std::string FirstLineTail(const TAnalysis& c, const std::string& Name) {
    std::string s;
    auto field = [&s](double x) {
        s += ' ';
        s += P(x);
    };
    for (int i = 1; i <= ElementsNo; ++i) field(c.Val[i]);
    for (int v : Selected_Volatiles) field(c.Volatiles[v].value);
    for (int t : Selected_Traces) field(c.Trace_elements[t].value);
    // The name runs to the end of line 1.
    return s + LineTail(Name);
}

}  // namespace

// ---- run-parameter files -------------------------------------------------------------

void TProfileFileOutput::PrintFileForExport_CR(TProfileThread& t) {
    WriteOlivineParameterFile(TOlivineRunMember::CoolingRate, t.Param, t.Mineral_Options[phOlivine], MeltOf(t),
                              SampleOf(t), t.Newline_print);
}

void TProfileFileOutput::PrintParametersFile_IC(TProfileThread& t) {
    t.Newline_print.clear();
    WriteOlivineParameterFile(TOlivineRunMember::InstantCooling, t.Param, t.Mineral_Options[phOlivine], MeltOf(t),
                              SampleOf(t), t.Newline_print);
}

// ---- cooling rate -------------------------------------------------------------------------

void TProfileFileOutput::Initialise_Comp_File_CR(TProfileThread& t) {
    t.Newline_print.clear();
    const std::string prefix = Calc_Options.ExportFilePrefix;
    std::string current = prefix + "_COMP__.csv";
    try {
        for (bool element : {true, false}) {
            if (element && !Calc_Options.OutputElementsToFiles) continue;
            current = prefix + (element ? "_COMP__EL.csv" : "_COMP__.csv");
            TResultLine line = TResultLine::ForRun();
            CompositionLabels(line, element);
            for (const char* l : {"T(oC)", "Fo", "Re-eq.%", "Time(days)", "Lg(D)(sec/m^2)"}) line.Text(l);
            line.Last("Name");
            WriteHeaderFile(current, line.Str());
        }
    } catch (const EInOutError& e) {
        t.Newline_print = ResultWriteErrorText(current, "DiffProf_file_output.Initialise_Comp_File_CR", SampleOf(t), e);
        t.UnwrittenCompositionTable = std::filesystem::path(current).filename().string();
        throw;
    }
}

void TProfileFileOutput::AddCompositionToFile_CR(TProfileThread& t) {
    t.Newline_print.clear();
    const std::string prefix = Calc_Options.ExportFilePrefix;
    const std::string& name = t.Param.profile_conditions.AnName;
    const TAnalysis a = RowAnalysis(t.P, name);
    const int B = t.P.RowBase();
    auto closing = [&](TResultLine& line) {
        for (int k = 1; k <= 5; ++k) line.Number(t.P.ProfileOutputRow[B + k]);
        line.Last(name);
    };
    std::string current = prefix + "_COMP__.csv";
    try {
        if (Calc_Options.OutputElementsToFiles) {
            current = prefix + "_COMP__EL.csv";
            TResultFile f(current, TResultOpen::AppendOnly);
            TAnalysis e = a;
            TMoleConversions().wt_ppm(e);
            TResultLine line = TResultLine::ForRun();
            for (int i = 1; i <= ElementsNo; ++i) line.Number(e.Val[i]);
            AddVolatiles(line, e, TVolatileColumns::All, false);
            AddTraces(line, e);
            closing(line);
            f.WriteLine(line.Str());
            f.Close();
        }
        current = prefix + "_COMP__.csv";
        TResultFile f(current, TResultOpen::AppendOnly);
        TAnalysis c = a;
        TMoleConversions conv;
        conv.wt_atom(c);
        t.Newline_print = conv.Convert_to_Components(c, Phase_Names[phMelt]);
        TResultLine line = TResultLine::ForRun();
        OxideComposition(line, c, false);
        closing(line);
        f.WriteLine(line.Str());
        f.Close();
    } catch (const EInOutError& e) {
        t.Newline_print = ResultWriteErrorText(current, "DiffProf_file_output.AddCompositionToFile_CR", SampleOf(t), e);
        t.UnwrittenCompositionTable = std::filesystem::path(current).filename().string();
        throw;
    }
}

void TProfileFileOutput::AddProfilesToFile_CR_CR(TProfileThread& t, int Steps, bool Reheated) {
    t.Newline_print.clear();
    const std::string file = Calc_Options.ExportFilePrefix + "_PR.csv";
    const int columns = 2 * Steps + 1 + (Reheated ? 2 : 0);
    // The profile of the step just done, as its solve left it (with the melt
    // radius the step ended at). The table gets its final column only at the
    // last step, where the two agree; after any other step (an interrupted
    // run ends after one) the end of the profile comes from here.
    const int N = t.P.TotalStepsNo;
    const bool haveProfile = N >= 2 && N <= t.P.PrevProfileX.Length();
    TColumn lastX(ProfileOutputRows), lastFeO(ProfileOutputRows);
    if (haveProfile) {
        TDiffusionProfile::ResampleProfile(t.P.PrevProfileX, N, lastX);
        TDiffusionProfile::ResampleProfile(t.P.PrevProfileFeO, N, lastFeO);
    }
    try {
        TResultFile f(file, TResultOpen::Create);
        TResultLine head = TResultLine::ForRun();
        for (int k = 1; k <= Steps; ++k) {
            head.Text("Profile_X_" + std::to_string(k));
            head.Text("Profile_FeO_" + std::to_string(k));
        }
        // Every label is followed by the delimiter, as every value of the
        // rows is: the header has one (empty) field more than its labels, as
        // each row does, so that labels and values line up.
        head.Text("Profile_FeO_end");
        if (Reheated) {
            head.Text("Reheated_Profile_X");
            head.Text("Reheated_Profile_FeO");
        }
        f.WriteLine(head.Str());
        const int endColumn = 2 * Steps + 1;
        for (int r = 1; r <= ProfileOutputRows; ++r) {
            TResultLine line = TResultLine::ForRun();
            for (int c = 1; c <= columns; ++c) {
                const double v = c == endColumn && haveProfile ? lastFeO[r] : t.P.ProfileOutputTable[c][r];
                if (v == 0)
                    line.Text("");
                else
                    line.Number(v);
            }
            f.WriteLine(line.Str());
        }
        f.Close();
        if (!Reheated) t.ProfileTableSteps = Steps;
    } catch (const EInOutError& e) {
        t.Newline_print = ResultWriteErrorText(file, "DiffProf_file_output.AddProfilesToFile_CR_CR", SampleOf(t), e);
        throw;
    }
    // Without a profile (a run stopped before its first diffusion) the file
    // of the run before stays: a file of zeros could not be read back.
    if (Reheated || !haveProfile) return;
    try {
        std::string report;
        TAnalysis c = RowAnalysis(t.P, "LAST_RES.DAT");
        TMoleConversions conv;
        conv.wt_atom(c);
        report = conv.Convert_to_Components(c, Phase_Names[phMelt]);
        t.Newline_print = report;
        FoldSulfur(c);
        // Replaced whole, by a rename, with the step's tables: at the first
        // whole result in one set with them, so that a run ended at any
        // moment never leaves a new LAST_RES.DAT beside the tables of the run
        // before, nor the reverse.
        const std::unique_ptr<TTextFileWriter> f = RunResultFiles().OpenWhole(LastResultPath());
        for (int k = 1; k <= ProfileOutputRows; ++k) {
            std::string line = P(lastX[k]) + " " + P(lastFeO[k]);
            // Line 2 names the analysis again, where it reads whatever the
            // selection; line 3 records the selection.
            if (k == 1) line += FirstLineTail(c, t.Param.profile_conditions.AnName);
            if (k == 2) line += LineTail(t.Param.profile_conditions.AnName);
            if (k == 3) line += LineTail(PreviousResultSelection());
            f->WriteLine(line);
        }
        f->Close();
        t.LastResultSteps = Steps;
    } catch (const EInOutError& e) {
        t.Newline_print = WithWriteFailure(
            "An error writing to LAST_RES.DAT (from DiffProf_file_output.AddProfilesToFile_CR_CR with " + SampleOf(t) +
                "). Either the file with this name is opened in another program, or there is a disk problem. "
                "Calculation aborted.",
            e);
        throw;
    }
    t.ResultWhole();
    t.LastResultWritten = true;
}

// ---- instant cooling ------------------------------------------------------------------------

void TProfileFileOutput::PrintFileForExport_IC(TProfileThread& t) {
    t.Newline_print.clear();
    TDiffusionProfile& Pr = t.P;
    if (Pr.TotalStepsNo < Pr.RimStepsNo + 1) Pr.TotalStepsNo = Pr.RimStepsNo + 1;
    const int N = std::min(Pr.TotalStepsNo, ProfilePoints);
    const TProfileParameters& pc = t.Param.profile_conditions;
    const std::string prefix = Calc_Options.ExportFilePrefix;
    const double Tend = t.T_trap - 273.15 - pc.Cool_int;
    const bool reheatRow = pc.DoReheating && t.Reheated;

    auto writeTable = [&](bool element) {
        const std::string file = prefix + (element ? "__EL.csv" : "__.csv");
        TResultFile f(file, TResultOpen::Create);
        TResultLine head = TResultLine::ForRun();
        for (const char* l : {"OriginalRim_X", "OriginalRim_FeO", "InterpolatedRim_X", "InterpolatedRim_FeO",
                              "FullProfile_X", "FullProfile_FeO_start", "Full_Profile_FeO_end", "ReheatedProfile_X",
                              "ReheatedProfile_FeO"})
            head.Text(l);
        CompositionLabels(head, element);
        for (const char* l : {"T(oC)", "Fo", "Re-eq.%", "time(days)", "TimeStep(sec)", "DistanceStep(microns)",
                              "Lg(D)(sec/m^2)"})
            head.Text(l);
        head.Last("Name");
        f.WriteLine(head.Str());
        const TAnalysis* melts[5] = {&t.el, &t.El0, &t.El100, &t.ElReeq_Perc, &t.ElReheat};
        for (int j = 1; j <= N; ++j) {
            TResultLine line = TResultLine::ForRun();
            for (int c = 1; c <= OutputTable1Columns; ++c) {
                const double v = Pr.OutputTable1[c][j];
                if (v == 0)
                    line.Text("");
                else
                    line.Number(v);
            }
            const bool composition = j <= 4 || (j == 5 && reheatRow);
            if (composition) {
                const TAnalysis& a = *melts[j - 1];
                if (element) {
                    for (int i = 1; i <= ElementsNo; ++i) line.Number(a.Val[i]);
                    for (int v : Selected_Volatiles) line.Number(a.Volatiles[v].value);
                    for (int tr : Selected_Traces) {
                        if (j == 2)
                            line.Text(FormatFixedWidth(a.Trace_elements[tr].value, 7, 4));
                        else
                            line.Number(a.Trace_elements[tr].value);
                    }
                } else {
                    std::string report;
                    const TAnalysis c = OxideOfWtPpm(a, report);
                    t.Newline_print += report;
                    OxideComposition(line, c, true);
                }
                switch (j) {
                    case 1:
                        line.Number(t.T_trap - 273.15).Number(t.FoHost * 100).Text("");
                        line.Number(Pr.time_days).Number(Pr.TimeStep).Number(Pr.DistanceStep);
                        line.Number(std::log10(t.G / 1e12)).Last(pc.AnName);
                        break;
                    case 2: line.Number(Tend).Number(t.Fo0 * 100).Last("0"); break;
                    case 3: line.Number(Tend).Number(t.FoHost * 100).Last("100"); break;
                    case 4: line.Number(Tend).Number(t.FoReeq_Perc * 100).Last(line.Num(pc.Reeq_Perc)); break;
                    default: line.Number(t.Temperature - 273.15).Last(line.Num(t.Fo_Reheat * 100)); break;
                }
            }
            f.WriteLine(line.Str());
        }
        f.Close();
    };
    try {
        if (Calc_Options.OutputElementsToFiles) writeTable(true);
        writeTable(false);
        TAnalysis last = t.ElReeq_Perc;
        last.Name = "LAST_RES.DAT";
        std::string report;
        TAnalysis c = OxideOfWtPpm(last, report);
        t.Newline_print += report;
        FoldSulfur(c);
        // Without a profile (a run stopped before its diffusion) the file of
        // the run before stays, as after a cooling-rate run.
        int points = 0;
        for (int k = 1; k <= N; ++k)
            if (Pr.OutputTable1[5][k] != 0) ++points;
        if (points < MinProfilePoints) return;
        // Replaced whole, by a rename, in one set with the tables: a run
        // ended at any moment never leaves a new LAST_RES.DAT beside the
        // tables of the run before, nor the reverse.
        const std::unique_ptr<TTextFileWriter> f = RunResultFiles().OpenWhole(LastResultPath());
        int written = 0;
        for (int k = 1; k <= N; ++k) {
            const double X = Pr.OutputTable1[5][k];
            if (X == 0) continue;  // no point there
            std::string line = P(X) + " " + P(Pr.OutputTable1[7][k]);
            ++written;
            // Line 2 names the analysis again, where it reads whatever the
            // selection; line 3 records the selection.
            if (k == 1) line += FirstLineTail(c, pc.AnName);
            if (written == 2) line += LineTail(pc.AnName);
            if (written == 3) line += LineTail(PreviousResultSelection());
            f->WriteLine(line);
        }
        f->Close();
    } catch (const EInOutError& e) {
        t.Newline_print = ResultWriteErrorText(prefix, "DiffProf_file_output.PrintFileForExport_IC", SampleOf(t), e);
        throw;
    }
    t.ResultWhole();
    t.LastResultWritten = true;
}

// ---- reading the previous result back -----------------------------------------------------

namespace {

// The selection line 3 records, when it records one.
bool RecordsSelection(const TLastResult& Result) {
    return Result.RecordedSelection.starts_with(PreviousResultSelectionWord);
}

// The volatiles and traces of a recorded selection, in the recorded order
// (volatiles first, as they are written); false when a name is unknown,
// repeated or out of that order.
bool RecordedElements(std::string_view Recorded, std::vector<int>& Volatiles, std::vector<int>& Traces) {
    Recorded.remove_prefix(PreviousResultSelectionWord.size());
    Volatiles.clear();
    Traces.clear();
    std::size_t pos = 0;
    while (pos < Recorded.size()) {
        const std::size_t start = Recorded.find_first_not_of(' ', pos);
        if (start == std::string_view::npos) break;
        const std::size_t end = std::min(Recorded.find(' ', start), Recorded.size());
        const std::string_view name = Recorded.substr(start, end - start);
        pos = end;
        int volatile_ = 0, trace = 0;
        for (int v = 1; v <= VolatilesNo; ++v)
            if (Trim(MeltVolatile_Species[v]) == name) volatile_ = v;
        for (int t = 1; t <= TracesNo; ++t)
            if (Trim(Trace_Symbols[t]) == name) trace = t;
        if (volatile_ > 0 && Traces.empty() &&
            std::find(Volatiles.begin(), Volatiles.end(), volatile_) == Volatiles.end())
            Volatiles.push_back(volatile_);
        else if (trace > 0 && std::find(Traces.begin(), Traces.end(), trace) == Traces.end())
            Traces.push_back(trace);
        else
            return false;
    }
    return true;
}

// Line 1 read as the selection given: the line reader reads by the selection
// of the calling thread, which is put back afterwards.
class TReadingSelection {
public:
    TReadingSelection(std::vector<int>& Volatiles, std::vector<int>& Traces) : v_(Volatiles), t_(Traces) {
        Selected_Volatiles.swap(v_);
        Selected_Traces.swap(t_);
    }
    ~TReadingSelection() {
        Selected_Volatiles.swap(v_);
        Selected_Traces.swap(t_);
    }
    TReadingSelection(const TReadingSelection&) = delete;
    TReadingSelection& operator=(const TReadingSelection&) = delete;

private:
    std::vector<int>& v_;
    std::vector<int>& t_;
};

}  // namespace

bool ReadLastResult(const std::string& FileName, TLastResult& Result) {
    // Only a file that gives a profile is taken: a run from it reads it whole.
    TColumn X(ProfilePoints), FeO(ProfilePoints);
    int count = 0;
    // Which element each melt value of line 1 is: the selection that line 3
    // records. A file of an older version records none; it is read by the
    // selection a start makes now (which always holds O, as every run's did).
    std::vector<int> volatiles = Selected_Volatiles, traces = Selected_Traces;
    StartSelection(volatiles, traces);
    auto values = [&] { return ElementsNo + static_cast<int>(volatiles.size() + traces.size()); };
    Result.FileMeltValues = 0;
    Result.SelectionMeltValues = values();
    if (LoadPreviousProfile(FileName, X, FeO, count, &Result) != TPreviousResultRead::Ok) return false;
    Result.FileMeltValues = PreviousResultMeltValues(Result.FirstLine, Result.RecordedName);
    if (RecordsSelection(Result)) {
        if (!RecordedElements(Result.RecordedSelection, volatiles, traces)) return false;
        Result.SelectionMeltValues = values();
    }
    // A file that names its analysis on line 2 tells exactly how many melt
    // values line 1 holds: read by another selection, its melt would take the
    // values of other elements (and the name some of the numbers), however
    // sound it looks.
    const bool counted =
        !Result.RecordedName.empty() && FirstLineEndsWithName(Result.FirstLine, Result.RecordedName);
    if (counted && Result.FileMeltValues != Result.SelectionMeltValues) return false;
    bool read = false;
    {
        const TReadingSelection as(volatiles, traces);
        read = ReadPreviousResultLine(Result.FirstLine, Result);
    }
    return read && SoundPreviousResultMelt(Result.Melt);
}

bool LastResultOfOtherSelection(const TLastResult& Result) {
    // A file that records its selection is read by it: any mismatch is damage.
    if (RecordsSelection(Result)) return false;
    // Line 1 of any selection holds the 12 oxides at least; fewer values are a damaged line.
    return Result.FileMeltValues >= ElementsNo && Result.FileMeltValues != Result.SelectionMeltValues;
}

std::string LastResultOtherSelectionText(const TLastResult& Result) {
    // Without the record nothing tells another selection from a line cut short
    // or a damaged number: both are named.
    return "LAST_RES.DAT was written with another choice of volatiles and trace elements, or the file is damaged: its "
           "first line holds " +
           std::to_string(Result.FileMeltValues) + " melt values, the present selection reads " +
           std::to_string(Result.SelectionMeltValues) +
           ". Select the volatiles and trace elements of the run that wrote the file and try again.";
}

bool PreviousResultReadable(const std::string& InitialDir) {
    TColumn X(ProfilePoints), FeO(ProfilePoints);
    int count = 0;
    return LoadPreviousProfile(PreviousResultPath(InitialDir), X, FeO, count) == TPreviousResultRead::Ok;
}

}  // namespace klv
