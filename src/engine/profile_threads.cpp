/*
 * Carries out a diffusion-profile run on its own thread, from the check of the settings to the
 * messages at its end. Start copies the settings and prepares melt and redox state; then either
 * the cooling-rate loop or the single instant-cooling pass drives GetMeltAtReeq through its
 * states: cooling without exchange (0), full re-equilibration (100), the partial state and
 * reheating (-1). These states share Current_Assemblage, Ol and the arrays of P, so their order
 * matters: the diffusion grid needs the first two. Stage marks work cut short by a stop, so that
 * unfinished results are not written. Reading and checking LAST_RES.DAT also lives here.
 */
#include "engine/profile_threads.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "core/assemblage.h"
#include "core/exceptions.h"
#include "core/model_base.h"
#include "core/mole_conversions.h"
#include "core/number_utils.h"
#include "core/text_utils.h"
#include "core/window_link.h"
#include "models/melt/oxidation_state.h"
#include "models/melt/physical_properties.h"

namespace klv {

TProfileThread* CRThread = nullptr;
TProfileThread* InstThread = nullptr;

namespace {

// Raises a FatalError instead of handing out a null converter, so callers can use the reference
// without a test of their own.
TMoleConversions& Conv() {
    if (MoleConversions == nullptr) RaiseFatalError("The analysis converter has not been created");
    return *MoleConversions;
}

// The value is returned unscaled. The runs multiply it by 1e12 for the diffusion grid but take
// log10 of the unscaled value for the output row, so a scale added here would change both.
double Diffusivity(double T, double Fo) {
    double D = 0;
    OlivineFeMgDiffusivity(T, Fo, D);
    return D;
}

double OlDensity(double Fo, double T) {
    double d = 0;
    return OlivineDensity(Fo, T, d);
}

const char* const IntegerErrorText =
    "An integer math calculation error occurred. Current calculation aborted. Please report to Kelvatun Support.";

}  // namespace

const char* const ReheatingBelowIntervalText =
    " The experimental reheating temperature is lower than the temperature at the end of the cooling interval. "
    "Increase the value of the cooling interval and restart calculations.";

// ---- the previous result ----------------------------------------------------------------

namespace {

// The first two blank-separated tokens of a line.
void FirstTwoTokens(std::string_view line, std::string_view& a, std::string_view& b) {
    // The tokens are views into the line, not copies, and a missing one is an empty view.
    // LoadPreviousProfile relies on this: it subtracts line.data() from the end of the second
    // token to find where the name starts.
    auto token = [&](std::size_t& pos) {
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
        const std::size_t from = pos;
        while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t') ++pos;
        return line.substr(from, pos - from);
    };
    std::size_t pos = 0;
    a = token(pos);
    b = token(pos);
}

// Empty tokens, tokens above 64 characters and values that are infinite or not a number are
// refused, so the range tests of the callers deal with finite numbers.
bool ProfileNumber(std::string_view token, double& v) {
    // The file is written with a point; files of older runs may carry a comma.
    const std::string t(token);
    return !t.empty() && t.size() <= 64 && (TryStrToFloat(t, v, '.') || TryStrToFloat(t, v, ',')) && std::isfinite(v);
}

}  // namespace

// The fields are read in the order size, one skipped number, the majors, then the volatiles and
// traces selected now. The selection must therefore be the one the line was written with, or
// values land in the wrong elements. On false the Result is partly filled and must not be used.
bool ReadPreviousResultLine(std::string_view Line, TLastResult& Result) {
    std::size_t pos = 0;
    auto next = [&](double& v) {
        while (pos < Line.size() && (Line[pos] == ' ' || Line[pos] == '\t')) ++pos;
        std::size_t end = pos;
        while (end < Line.size() && Line[end] != ' ' && Line[end] != '\t') ++end;
        const std::string_view token = Line.substr(pos, end - pos);
        pos = end;
        return ProfileNumber(token, v);
    };
    double skip = 0;
    Result.Melt = NewAnalysis(Phase_Names[phMelt], "");
    if (!next(Result.Size) || !next(skip)) return false;
    for (int i = 1; i <= ElementsNo; ++i)
        if (!next(Result.Melt.Val[i])) return false;
    for (int v : Selected_Volatiles)
        if (!next(Result.Melt.Volatiles[v].value)) return false;
    for (int t : Selected_Traces)
        if (!next(Result.Melt.Trace_elements[t].value)) return false;
    // One separator, then the name to the end of the line.
    Result.Name = pos + 1 <= Line.size() ? std::string(Line.substr(pos + 1)) : std::string();
    Result.Melt.Name = Result.Name;
    return true;
}

// Checks that the analysis adds up to 100 wt%. H2O counts as it stands, other volatiles and the
// traces as ppm: 2 % H2O adds 2, and 1000 ppm of a trace adds 0.1. A value that is not a number
// fails the comparison in `within`, so it is refused too.
bool SoundPreviousResultMelt(const TAnalysis& Melt) {
    auto within = [](double v, double hi) { return v >= 0 && v <= hi; };
    double total = 0;
    for (int i = 1; i <= ElementsNo; ++i) {
        if (!within(Melt.Val[i], 100)) return false;
        total += Melt.Val[i];
    }
    for (int v = 1; v <= VolatilesNo; ++v) {
        const double x = Melt.Volatiles[v].value;
        if (v == vO) {
            // What is left of the oxygen after the oxides: a rounding remainder.
            if (!std::isfinite(x)) return false;
            // Oxygen is left out of both the range test and the total, so a small negative
            // remainder does not condemn a good melt.
            continue;
        }
        if (!within(x, v == vH ? 100 : 100000)) return false;
        total += v == vH ? x : x / 10000;
    }
    for (int t = 1; t <= TracesNo; ++t) {
        const double x = Melt.Trace_elements[t].value;
        if (!within(x, 1000000)) return false;
        total += x / 10000;
    }
    return std::fabs(total - 100) <= PreviousMeltTotalTolerance;
}

// Fills the columns from index 1. Count stays 0 and Lines stays untouched unless the result is Ok,
// but X and FeO may already hold some points of a refused file, so callers must look at the result
// first.
TPreviousResultRead LoadPreviousProfile(const std::string& FileName, TColumn& X, TColumn& FeO, int& Count,
                                        TLastResult* Lines) {
    Count = 0;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(FileName, ec)) return TPreviousResultRead::Missing;
    std::ifstream in(FileName, std::ios::binary);
    if (!in) return TPreviousResultRead::Missing;
    // 40,000 lines of a profile take about 2 MB; a file far larger is no such file.
    constexpr std::uintmax_t MaxBytes = 16u << 20;
    const std::uintmax_t size = std::filesystem::file_size(FileName, ec);
    if (ec || size > MaxBytes) return TPreviousResultRead::Unreadable;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (in.bad()) return TPreviousResultRead::Unreadable;
    // The file may have shrunk since its size was asked for; cutting to the bytes really read
    // keeps the zero filling out of the parser.
    bytes.resize(static_cast<std::size_t>(in.gcount()));

    const int limit = std::min(X.Length(), FeO.Length());
    int n = 0, lines = 0;
    bool firstLine = true;
    std::string_view line1, name2, selection3;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t end = bytes.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = bytes.size();
        const std::string_view line(bytes.data() + pos, end - pos);
        pos = end;
        // Steps over one line end, whether CR LF, a lone CR or a lone LF. For "a\r\nb" the line
        // ends at 1 and the next starts at 3. A last line without a terminator leaves pos at the
        // end and closes the loop.
        if (pos < bytes.size()) pos += bytes[pos] == '\r' && pos + 1 < bytes.size() && bytes[pos + 1] == '\n' ? 2 : 1;
        if (firstLine) line1 = line;
        firstLine = false;

        std::string_view a, b;
        FirstTwoTokens(line, a, b);
        if (a.empty()) continue;
        // Counted before repeated points are dropped, so a file padded with copies of one point
        // also meets the limit.
        if (++lines > ProfilePoints) return TPreviousResultRead::Unreadable;
        double r = 0, feo = 0;
        if (!ProfileNumber(a, r) || !ProfileNumber(b, feo)) return TPreviousResultRead::Unreadable;
        if (lines == 2 || lines == 3) {
            // After the point: one separator, then the name (line 2) or the
            // selection (line 3) to the end of the line.
            const std::size_t afterPair = static_cast<std::size_t>(b.data() + b.size() - line.data());
            if (afterPair + 1 < line.size()) (lines == 2 ? name2 : selection3) = line.substr(afterPair + 1);
        }
        if (!(r >= MinProfileRadius) || !(feo >= 0 && feo <= 100)) return TPreviousResultRead::Unreadable;
        // Radii must rise. After the point 50 / 10, a second 50 / 10 is dropped, while 50 / 11 or
        // a radius of 49 makes the file unreadable. Strict rise also keeps the grid step computed
        // below above zero.
        if (n >= 1 && r <= X[n]) {
            if (r == X[n] && feo == FeO[n]) continue;  // the same point once more
            return TPreviousResultRead::Unreadable;
        }
        if (++n > limit) return TPreviousResultRead::Unreadable;
        X[n] = r;
        FeO[n] = feo;
    }
    if (n < MinProfilePoints || X[1] > MaxInclusionRadius) return TPreviousResultRead::Unreadable;
    // The span in steps of the grid the profile was written on: its points
    // lie a whole number of grid steps apart, the nearest two at least one.
    double step = X[2] - X[1];
    // The smallest gap stands for the grid step. Radii 100, 102 and 106 give a step of 2 and a
    // span of 3 steps. The next test refuses a span that needs more than ProfilePoints points,
    // with a small allowance for rounding in the division.
    for (int k = 3; k <= n; ++k) step = std::min(step, X[k] - X[k - 1]);
    if ((X[n] - X[1]) / step > (ProfilePoints - 1) * (1 + 1e-9)) return TPreviousResultRead::Unreadable;
    if (Lines) {
        Lines->FirstLine = std::string(line1);
        Lines->RecordedName = std::string(name2);
        Lines->RecordedSelection = std::string(selection3);
    }
    Count = n;
    return TPreviousResultRead::Ok;
}

// Symbols follow in the order of the selection, volatiles first, so the same elements selected in
// another order give a different text.
std::string PreviousResultSelection() {
    std::string s(PreviousResultSelectionWord);
    for (int v : Selected_Volatiles) (s += ' ') += Trim(MeltVolatile_Species[v]);
    for (int t : Selected_Traces) (s += ' ') += Trim(Trace_Symbols[t]);
    return s;
}

// LAST_RES.DAT is read line by line, so a line break inside a name would split it. Each break
// character becomes one blank and the length stays the same.
std::string PreviousResultName(std::string_view Name) {
    std::string s(Name);
    for (char& ch : s)
        if (ch == '\r' || ch == '\n') ch = ' ';
    return s;
}

// The blank before the name is required so that a longer name with the same ending does not match:
// "A1" is not found in a line that ends in "BA1".
bool FirstLineEndsWithName(std::string_view FirstLine, std::string_view Name) {
    return FirstLine.size() > Name.size() && FirstLine.ends_with(Name) &&
           FirstLine[FirstLine.size() - Name.size() - 1] == ' ';
}

int PreviousResultMeltValues(std::string_view FirstLine, const std::string& RecordedName) {
    std::string_view numbers = FirstLine;
    const bool named = !RecordedName.empty() && FirstLineEndsWithName(numbers, RecordedName);
    if (named) numbers.remove_suffix(RecordedName.size() + 1);
    int count = 0;
    std::size_t pos = 0;
    while (true) {
        while (pos < numbers.size() && (numbers[pos] == ' ' || numbers[pos] == '\t')) ++pos;
        if (pos >= numbers.size()) break;
        std::size_t end = pos;
        while (end < numbers.size() && numbers[end] != ' ' && numbers[end] != '\t') ++end;
        double v = 0;
        if (!named && !ProfileNumber(numbers.substr(pos, end - pos), v)) break;
        ++count;
        pos = end;
    }
    return std::max(0, count - 2);  // the point is no melt value
}

// Turns the two failing results into a FatalError with a text for the user; a normal return means
// that the columns and Count are filled.
void ReadPreviousProfile(const std::string& FileName, TColumn& X, TColumn& FeO, int& Count, TLastResult* Lines) {
    // Only the profile is read: the run takes its melt from the profile page,
    // so a change of the selected volatiles and traces since the file was
    // written does not matter here.
    switch (LoadPreviousProfile(FileName, X, FeO, Count, Lines)) {
        case TPreviousResultRead::Ok: return;
        case TPreviousResultRead::Missing:
            RaiseFatalError("File LAST_RES.DAT with the results of the previous calculation does not exist. You must "
                            "perfrom calculations  at least once to use this option.");
        case TPreviousResultRead::Unreadable: RaiseFatalError(PreviousResultUnreadableText);
    }
}

// ---- the worker ----------------------------------------------------------------------------

TProfileThread::TProfileThread(TProfileRun Run)
    : Kind(Run),
      P(Run),
      Ol(Run == TProfileRun::CoolingRate ? TOlivineVariant::CoolingRate : TOlivineVariant::InstantCooling),
      StepFraction(RimStepsLimit + 1, 0.0),
      StepFo(RimStepsLimit + 1, 0.0) {}

void TProfileThread::Line(const std::string& Text) {
    NewLine = Text;
    WindowLink().AddLineToOutput(NewLine);
}

void TProfileThread::Debug(const std::string& Text) {
    NewLine = Text;
    WindowLink().AddLineToDebugOutput(NewLine);
}

void TProfileThread::Box(const std::string& Text) {
    NewLine = Text;
    WindowLink().ShowLineMessage(NewLine);
}

void TProfileThread::WriterNotice() {
    if (DeveloperMode && !Newline_print.empty()) Box(Newline_print);
}

// The lambdas hold `this`, so the hooks must not be kept longer than the thread object. Through
// them the grid writes its lines and learns of a stop.
TProfileHooks TProfileThread::Hooks() {
    return {[this](const std::string& t) { Line(t); }, [this]() { return Terminated(); }};
}

// The pressure comes from Current_Assemblage, which Start sets to 1 bar. A call before that would
// use the pressure of the sample.
double TProfileThread::MeltDensity(const TAnalysis& Melt, double T) const {
    double d = 0;
    MeltDensityByModel(Param.ModForDens, Melt, T, Current_Assemblage.Parameters.pressure.value, d, Melt_TExpansion);
    return d;
}

// The run settings are installed first because the models read them from the calling thread. A
// fatal error is handed over through FatalText, a stop passes without a box, and other failures
// get a box with their text. The specific standard exceptions are caught before std::exception,
// which they derive from and which would otherwise take them.
void TProfileThread::Execute() {
    InstallRunSettings(RunSettings);
    BeginAnalysis();
    try {
        if (CR())
            RunCoolingRate();
        else
            RunInstantCooling();
    } catch (const FatalError&) {
        // The controller shows the text when the run has ended.
        if (FatalText) *FatalText = ErrorMessage.empty() ? std::string("Calculation aborted.") : ErrorMessage;
    } catch (const ETTerminate&) {
    } catch (const ETimeSteps&) {
        Box(CR() ? "The number of time steps exceeded 8,000,000. Either increase the cooling rate or increase the "
                   "inclusion radius, and start again. Current calculation aborted."
                 : "The number of time steps exceeded 8,000,000. Either decrease the final re-equilibration (%) or "
                   "increase the cooling interval, and start again. Current calculation aborted.");
    } catch (const ERimSteps&) {
        // A rim step of the parameter file or a long cooling interval reaches the limit.
        static_assert(RimStepsLimit == 25000, "the text names the limit");
        Box("The number of rim steps exceeded 25,000. Either increase the rim step (\"step\" of the parameter "
            "file) or decrease the cooling interval, and start again. Current calculation aborted.");
    } catch (const EInOutError& e) {
        const std::string fixed =
            "Either the output file is opened in another program, or the file name contains illegal characters, or "
            "there is a disk problem.  Current calculation aborted.";
        // An instant-cooling run prefers the text in Newline_print when there is one; otherwise
        // the fixed text is shown, with the details of the failure added.
        Box(WithWriteFailure(!CR() && !Newline_print.empty() ? Newline_print : fixed, e));
    } catch (const std::out_of_range&) {
        Box(IntegerErrorText);
    } catch (const std::bad_alloc&) {
        Box("A dynamic memory allocation or invalid pointer operation error occurred. Current calculation aborted. "
            "Please report to Kelvatun Support.");
    } catch (const std::range_error&) {
        Box("A floating point math error occurred. Current calculation aborted. Please report to Kelvatun Support.");
    } catch (const std::overflow_error&) {
        Box("A floating point math error occurred. Current calculation aborted. Please report to Kelvatun Support.");
    } catch (const std::underflow_error&) {
        Box("A floating point math error occurred. Current calculation aborted. Please report to Kelvatun Support.");
    } catch (const std::domain_error&) {
        Box("A floating point math error occurred. Current calculation aborted. Please report to Kelvatun Support.");
    } catch (const ES6_failed&) {
        Box("Calculation of S oxidation state failed. Current calculation aborted.");
    } catch (const std::exception& e) {
        Box(std::string("The calculation failed: ") + e.what() + ". Current calculation aborted.");
    }
    try {
        // Reached after a handled failure as well as after a normal end, since a failed run is the
        // one that has to say which files still hold older results. It has its own try block
        // because writing a line can itself raise.
        SayWhenNoPreviousResult();
    } catch (...) {
        // the window is gone; the run ends all the same
    }
    // The previous result serves one run only: the one that wrote a result
    // from it. A run that wrote none (stopped, or ended on a limit) leaves it
    // for the next start; a file that cannot give a profile serves none.
    if (PreviousResultUsed && ((Param.profile_conditions.PreviousResult && resultWhole_) || previousRefused_))
        PreviousResultUsed();
}

void TProfileThread::NamePreviousResult() {
    // Compares names and tells the user of a difference; the run goes on with the old profile
    // either way. Start must have put the sample's name into AnName before this, or the wrong name
    // is compared.
    if (!Param.profile_conditions.PreviousResult) return;
    // The file holds the name as its writer maps it.
    const std::string sample = PreviousResultName(Param.profile_conditions.AnName);
    const std::string& recorded = previous_.RecordedName;
    // Files of older versions name the analysis only at the end of line 1.
    const bool same = !recorded.empty() ? recorded == sample : FirstLineEndsWithName(previous_.FirstLine, sample);
    if (same) return;
    if (!recorded.empty())
        Line("The previous result in LAST_RES.DAT was calculated for " + recorded + ", not for " + sample +
             ", the analysis of the profile page: the profile of " + recorded + " is continued.");
    else
        Line("The previous result in LAST_RES.DAT was not calculated for " + sample +
             ", the analysis of the profile page: the profile of another analysis is continued.");
    Line("");
}

namespace {

// "the result of an earlier run", with the analysis that LAST_RES.DAT at Path
// names; empty when there is no such file.
std::string EarlierLastResult(const std::string& Path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(Path, ec)) return {};
    TColumn X(ProfilePoints), FeO(ProfilePoints);
    int count = 0;
    TLastResult lines;
    // A file that cannot be read as a profile still counts as an earlier result, but no name is
    // given for it. An empty return is kept for "no such file", and the callers choose their
    // wording by it.
    const bool named = LoadPreviousProfile(Path, X, FeO, count, &lines) == TPreviousResultRead::Ok &&
                       !lines.RecordedName.empty();
    return "the result of an earlier run" + (named ? ", calculated for " + lines.RecordedName : std::string());
}

}  // namespace

void TProfileThread::SayWhenNoPreviousResult() {
    // A run that wrote no result leaves the files of an earlier run: its
    // tables, and LAST_RES.DAT, which the next run from the previous result
    // would continue.
    if (!started_ || ResultWriter == nullptr) return;
    // A whole result means that files were replaced, so the question changes from what was kept to
    // which step each file holds.
    if (resultWhole_) {
        SayWhichStepEachFileHolds();
        return;
    }
    const std::string earlier = EarlierLastResult(PreviousResultPath(Calc_Options.Initial_Dir));
    Line("");
    // The run's own files are removed when it has ended; those of the run
    // before are never touched until a result replaces them. A run that
    // began to write its result failed to; a composition table that could
    // not be written, before or at the first result, is named.
    std::string head = !UnwrittenCompositionTable.empty()
                           ? "The composition table " + UnwrittenCompositionTable + " could not be written"
                       : resultBegun_ ? "The diffusion profile could not be written"
                                      : "No diffusion profile was calculated";
    head += ", so no result file was replaced";
    const std::string tables = TablesBefore ? ": the tables of the run before stay" : "";
    if (!earlier.empty())
        Line(head + tables + (TablesBefore ? ", and " : ": ") + "LAST_RES.DAT still holds " + earlier + ".");
    else
        Line(head + tables + ".");
}

// Instant cooling writes one result, so LastResultWritten answers the question. A cooling-rate run
// compares three step counts: 5, 5 and 4 give "the composition tables and the profile table hold T
// step 5, and LAST_RES.DAT T step 4".
void TProfileThread::SayWhichStepEachFileHolds() {
    // The run's result replaced the files of the run before; a write that
    // failed after that leaves files of different steps, or of two runs.
    // LAST_RES.DAT is read back only for a text that names what it holds: a
    // run whose files all hold one step says nothing.
    const auto earlier = [] { return EarlierLastResult(PreviousResultPath(Calc_Options.Initial_Dir)); };
    if (!CR()) {
        if (LastResultWritten) return;
        const std::string before = earlier();
        Line("");
        Line(!before.empty() ? "The tables hold the result of this run, but LAST_RES.DAT could not be rewritten: it "
                               "still holds " + before + "."
                             : std::string("The tables hold the result of this run, but LAST_RES.DAT could not be "
                                           "written."));
        return;
    }
    const int k = compositionSteps_, p = ProfileTableSteps, l = LastResultSteps;
    if (k == p && p == l) return;
    const auto step = [](int s) { return "T step " + std::to_string(s); };
    std::string text = k == p ? "the composition tables and the profile table hold " + step(k)
                              : "the composition tables hold " + step(k) + ", the profile table " + step(p);
    std::string last;
    if (l > 0) {
        last = "LAST_RES.DAT " + step(l);
    } else if (!LastResultWritten) {
        const std::string before = earlier();
        last = !before.empty() ? "LAST_RES.DAT still holds " + before : "LAST_RES.DAT could not be written";
    }
    text += ", and " + last;
    Line("");
    Line("The run ended before all its result files were written: " + text + ".");
}

// Set before the writer is called. If writing fails, the closing text then says that the profile
// could not be written, not that none was calculated.
void TProfileThread::BeginResult() { resultBegun_ = true; }

// Called after each finished T step, but the work is done once. The flag is set last, so an
// exception from ResultFollows leaves the result marked as not whole and the previous result
// unspent.
void TProfileThread::ResultWhole() {
    if (resultWhole_) return;
    // Whole once the result has replaced the run before's (ResultFollows
    // raises when it could not).
    if (ResultFollows) ResultFollows();
    resultWhole_ = true;
}

// Runs one piece of work and tells whether it was completed. It returns false when a stop is
// already pending, or when the body set cut_ because it left its loop early. A stop that arrives
// after the body has finished its work does not count: the piece is kept and the next Stage
// refuses to start.
template <class F>
bool TProfileThread::Stage(F&& Body) {
    if (Terminated()) return false;
    cut_ = false;
    Body();
    return !cut_;
}

void TProfileThread::SayWhereStopped(int Finished) {
    const TProfileParameters& pc = Param.profile_conditions;
    const bool reheatingLeft = pc.DoReheating && !Reheated;
    // A temperature of 0 means that no liquidus has been found yet, and the phrase is then left
    // out. 1473.15 K gives " at 1200 oC".
    auto at = [](double TK) { return TK > 0 ? " at " + FormatFixed(TK - 273.15, 4, 0) + " oC" : std::string(); };
    std::string text;
    if (CR()) {
        const std::string of = " of " + std::to_string(P.NoOfTSteps);
        // Finished counts complete T steps in a cooling-rate run and is 0 or 1 for instant
        // cooling. The temperature shown is finishedT_, since Temperature may already belong to
        // the step that was cut.
        if (Finished >= 1)
            text = "Calculation stopped" + at(finishedT_) + ", after T step " + std::to_string(Finished) + of +
                   (Finished == P.NoOfTSteps && reheatingLeft ? ", before the reheating experiment" : "") +
                   ": the result files and LAST_RES.DAT hold the T steps finished until then.";
        else
            text = "Calculation stopped" + at(T_trap) + ", before T step 1" + of +
                   " was finished: no result was written.";
    } else if (Finished >= 1) {
        text = "Calculation stopped before the reheating experiment: the result files and LAST_RES.DAT hold the "
               "profile" + at(Temperature) + " without it.";
    } else {
        text = "Calculation stopped" + at(Temperature) + ", before the diffusion profile was complete: no result "
               "was written.";
    }
    Line("");
    Line(text);
}

// The conditions are written as negated comparisons so that a value that is not a number fails as
// well. Start calls this again, so the run does not depend on the check made before it.
void CheckProfileSettings(TProfileRun Run, const TProfileParameters& pc) {
    if (!(pc.step > 0 && pc.step < 1))
        RaiseFatalError("The crystallisation step of the rim must lie between 0 and 1. Calculation aborted.");
    if (!(pc.size > 0)) RaiseFatalError("The inclusion radius must be above 0. Calculation aborted.");
    // A larger inclusion would leave a previous result that no run takes back.
    if (pc.size > MaxInclusionRadius)
        RaiseFatalError("The inclusion radius of " + FloatToStr(pc.size) +
                        " microns is larger than the largest the profile page accepts, 1000 microns. Decrease the "
                        "inclusion radius and start again. Calculation aborted.");
    if (Run == TProfileRun::CoolingRate) {
        if (!(pc.Cool_Rate > 0)) RaiseFatalError("The cooling rate must be above 0 oC/day. Calculation aborted.");
        // With 40 slots the limit is 10 × 41 = 410: an interval of 409 gives 40 whole steps and
        // still fits the slot tables, while 410 would need slot 41.
        if (pc.Cool_int >= 10.0 * (CoolingSlots + 1))
            RaiseFatalError("The cooling interval of a cooling-rate run must be below 410 oC (at most 40 steps of 10 "
                            "degrees). Calculation aborted.");
        // The run cools in whole steps of 10 degrees: a shorter interval makes none.
        if (!(pc.Cool_int >= 10))
            RaiseFatalError("The cooling interval of " + FloatToStr(pc.Cool_int) +
                            " oC is shorter than the temperature step of a cooling-rate run, 10 oC: no profile would "
                            "be calculated. Increase the cooling interval to at least 10 oC and start again. "
                            "Calculation aborted.");
    } else if (!(pc.Reeq_Perc < 100)) {
        RaiseFatalError("The extent of re-equilibration must be below 100 %: full re-equilibration is reached only "
                        "after an infinite time. Calculation aborted.");
    }
}

// An empty folder gives the bare file name, which the system looks up in the current directory.
std::string PreviousResultPath(const std::string& InitialDir) {
    std::string folder = InitialDir;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder + std::string(LastResultFileName);
}

void CheckProfileRunStart(TProfileRun Run, const TParameters& Param, const std::string& InitialDir) {
    CheckProfileSettings(Run, Param.profile_conditions);
    if (Param.profile_conditions.PreviousResult) {
        // The columns are scratch space. The read is a trial whose FatalError stops the start
        // early; Start reads the file again into the arrays of P.
        TColumn X(ProfilePoints), FeO(ProfilePoints);
        int count = 0;
        ReadPreviousProfile(PreviousResultPath(InitialDir), X, FeO, count);
    }
}

double ProfileTrappingTemperature(TProfileRun Run, const TAssemblage& Sample) {
    // As the run finds it (Start and state 0 of GetMeltAtReeq): the melt of
    // the page in element form and back in atoms, at 1 bar, with the redox
    // set-up of the run, and the liquidus of the first redox iteration.
    TAssemblage CA = Sample;
    const int meltIndex = GetPhaseIndex(CA, Phase_Names[phMelt]);
    // Returns 0 K when there is no melt or no redox engine. In CheckReheatingTemperature a
    // trapping temperature of 0 lies far below a normal reheating temperature, so the comparison
    // there lets the run go on.
    if (meltIndex < 0 || OxidationState == nullptr) return 0;
    TMoleConversions& conv = Conv();
    TAnalysis melt = CA.Data[static_cast<std::size_t>(meltIndex)];
    conv.Convert_to_Elements(melt);
    CA.Parameters.pressure.value = 1.0;
    TParameters param = Calc_Param;
    OxidationState->SetBufShift(param.fugacity.NBuf, param.fugacity.BufShift);
    // Fo is held as a fraction here, and 100 × A × 0.9 equals A × 90. The factor goes into the
    // local copy; applied to Calc_Param it would build up with each call.
    param.fugacity.A_fe3Fo *= 100;
    OxidationState->FO2Init(param);
    TOlivineMelt ol(Run == TProfileRun::CoolingRate ? TOlivineVariant::CoolingRate : TOlivineVariant::InstantCooling);
    ol.Param = param;
    ol.Mineral_Options = Calc_SetofMineralOptions;
    ol.AssemblagePressure = 1.0;
    conv.wt_atom(melt);
    SetPhaseAnalysis(CA, melt, Phase_Names[phMelt]);
    ol.SkipSFeExchange = true;
    ol.getFe2Fe3(CA);
    return ol.Temperature;
}

void CheckReheatingTemperature(TProfileRun Run, const TAssemblage& Sample) {
    const TProfileParameters& pc = Calc_Param.profile_conditions;
    if (!pc.DoReheating) return;
    double T_trap = 0;
    try {
        T_trap = ProfileTrappingTemperature(Run, Sample);
    } catch (...) {
        // The run meets the same failure and reports it its own way.
        ErrorMessage.clear();
        // Returning without an error lets the run start. The message is cleared first so that the
        // failure of this trial is not taken for one of the run.
        return;
    }
    ErrorMessage.clear();
    // Compares in °C. A trapping temperature of 1523.15 K is 1250, and an interval of 100 ends at
    // 1150: reheating to 1150 is refused, to 1151 is accepted.
    if (T_trap - 273.15 - pc.Cool_int >= pc.T_reheat) RaiseFatalError(ReheatingBelowIntervalText);
}

// The order matters. The arrays of P are cleared before the previous profile is read into them,
// the sample's name is settled before anything is printed, and the description and parameter files
// come before A_fe3Fo is scaled for the calculation.
void TProfileThread::Start() {
    Param = Calc_Param;
    P.ClearProfileArrays();
    Fo_Reheat = 0;
    for (int c = 1; c <= 5; ++c) P.RimTable[c].Zero();
    CheckProfileSettings(Kind, Param.profile_conditions);
    if (Param.profile_conditions.PreviousResult) {
        try {
            ReadPreviousProfile(PreviousResultPath(Calc_Options.Initial_Dir), P.PrevProfileX, P.PrevProfileFeO,
                                P.TotalStepsNo, &previous_);
        } catch (const FatalError&) {
            // Switched off in the run's copy, and the refusal is remembered, so that Execute
            // reports the previous result as used up although no result was written from it.
            Param.profile_conditions.PreviousResult = false;
            previousRefused_ = true;
            throw;
        }
    }
    // From here on the run owes the user a closing text about its files.
    started_ = true;
    Mineral_Options = Calc_SetofMineralOptions;
    Current_Assemblage = Profile_Assemblage;
    melt_index = GetPhaseIndex(Current_Assemblage, Phase_Names[phMelt]);
    if (melt_index < 0) ThrowRangeError(melt_index, 0, static_cast<long>(Current_Assemblage.Data.size()) - 1);
    // el is the run's melt in element wt%. GetMeltAtReeq works on copies of it, such as El0, and
    // converts those to atoms and back.
    el = Current_Assemblage.Data[static_cast<std::size_t>(melt_index)];
    Conv().Convert_to_Elements(el);
    // The result files name the analysis that was run (the settings' own
    // name only labels an analysis that has none).
    const std::string& sample = !Current_Assemblage.Name.empty() ? Current_Assemblage.Name : el.Name;
    if (!sample.empty()) Param.profile_conditions.AnName = sample;
    PrintRunDescription();
    NamePreviousResult();
    if (ResultWriter) {
        if (CR())
            ResultWriter->PrintFileForExport_CR(*this);
        else
            ResultWriter->PrintParametersFile_IC(*this);
    }
    Current_Assemblage.Parameters.pressure.value = 1.0;
    if (OxidationState == nullptr) RaiseFatalError("The melt redox engine has not been created");
    OxidationState->SetBufShift(Param.fugacity.NBuf, Param.fugacity.BufShift);
    // Scaled once, in the run's copy, and before FO2Init receives it. GetMeltAtReeq passes this
    // copy on to Ol, so the factor must not be applied there again.
    Param.fugacity.A_fe3Fo *= 100;
    OxidationState->FO2Init(Param);
    Ol.dT_H2O = Ol.dT_P = Ol.RawModelT = 0;
    Temperature = 0;
    G = 1.0;
    Ol.Mineral_Options = Mineral_Options;
    Ol.AssemblagePressure = 1.0;
    Ol.Output = [this](const std::string& t) { Line(t); };
    Ol.Debug = [this](const std::string& t) { Debug(t); };
    const TProfileParameters& pc = Param.profile_conditions;
    P.Size = pc.size;
    P.Cool_Rate = pc.Cool_Rate;
    P.Reeq_Perc = pc.Reeq_Perc;
    P.PreviousResult = pc.PreviousResult;
    P.SelectedCount = static_cast<int>(Selected_Volatiles.size() + Selected_Traces.size());
}

namespace {

// The majors are checked before anything is stored, so a melt that has become NaN stops the run
// and leaves the old row intact. The order is majors, selected volatiles, selected traces; the
// callers add temperature, Fo and the rest from RowBase() + 1 on.
void FillRow(TColumn& Row, const TAnalysis& a) {
    for (int i = 1; i <= ElementsNo; ++i)
        if (!std::isfinite(a.Val[i]))
            RaiseFatalError("The composition of the melt of " + a.Name +
                            " is no longer a number: the profile cannot be calculated. Calculation aborted.");
    int k = 0;
    for (int i = 1; i <= ElementsNo; ++i) Row[++k] = a.Val[i];
    for (int v : Selected_Volatiles) Row[++k] = a.Volatiles[v].value;
    for (int t : Selected_Traces) Row[++k] = a.Trace_elements[t].value;
}

}  // namespace

// A first pass over the whole interval finds the trapping temperature and records rim and melt
// values at each 10-degree mark. The loop then treats each T step in four stages: cool by 10
// degrees without exchange, re-equilibrate fully, let the grid diffuse between these limits, and
// bring the melt to the rim FeO that the grid found. The melt so reached starts the next step.
void TProfileThread::RunCoolingRate() {
    Start();
    const TProfileParameters& pc = Param.profile_conditions;
    P.melt_radius = pc.size;
    // Whole steps of 10 degrees: an interval of 25 gives 2 steps, and the last 5 degrees are not
    // modelled.
    P.NoOfTSteps = static_cast<int>(std::trunc(pc.Cool_int / 10));
    // The first pass changes the copy, so el still holds the trapped melt when the loop begins.
    El0 = el;
    FillRow(P.ProfileOutputRow, el);
    const int B = P.RowBase();

    // Key 1 makes state 0 fill the slot tables of the whole interval; key 2 makes it record the
    // rim geometry of a single step. ReequilibrateMelt later reads the slots by T step number, so
    // the pass with key 1 has to come first.
    KeyForFeo_CR = 1;
    Line("Start initial instant cooling calculations for all steps;");
    Line("");
    // The result grows by whole temperature steps: a step stopped before its
    // end is not written, and a run stopped before its first has none.
    if (!Stage([&] { GetMeltAtReeq(Param, 1, 0, pc.Cool_int, El0, Temperature); })) {
        SayWhereStopped(0);
        Line("End calculations");
        return;
    }
    // The trapping temperature is known for certain only now, so the test is made here too, before
    // the long part of the run.
    if (pc.DoReheating && T_trap - 273.15 - pc.Cool_int >= pc.T_reheat) RaiseFatalError(ReheatingBelowIntervalText);
    Line("");
    Line("Trapping temperature: " + FormatFixed(T_trap - 273.15, 4, 0) + ",");
    if (ResultWriter) ResultWriter->Initialise_Comp_File_CR(*this);
    Line("");
    G = Diffusivity(T_trap, FoHost);
    P.ProfileOutputRow[B + 1] = T_trap - 273.15;
    P.ProfileOutputRow[B + 2] = FoHost * 100;
    P.ProfileOutputRow[B + 3] = 0;
    P.ProfileOutputRow[B + 4] = 0;
    P.ProfileOutputRow[B + 5] = std::log10(G);
    if (ResultWriter) ResultWriter->AddCompositionToFile_CR(*this);

    KeyForFeo_CR = 2;
    int finished = 0;
    bool stopped = false;
    for (int u = 1; u <= P.NoOfTSteps; ++u) {
        El0 = el;
        Line("Start instant cooling calculations for T step " + std::to_string(u) + ";");
        Line("");
        if (!Stage([&] { GetMeltAtReeq(Param, u, 0, 10, El0, Temperature); })) {
            stopped = true;
            break;
        }
        Line("");
        // The mean rim density is weighted by volume: shells of volume 2 and 1 with densities 3.3
        // and 3.4 give (6.6 + 3.4) / 3 = 3.33, not 3.35.
        double vol = 0, mass = 0;
        for (int i = 1; i <= P.RimStepsNo; ++i) {
            vol += P.RimTable[3][i];
            mass += P.RimTable[3][i] * P.RimTable[4][i];
        }
        P.dens_rim_cold = mass / vol;
        // Full and partial re-equilibration both start from the melt that was cooled without
        // exchange; neither starts from the other.
        El100 = El0;
        ElReeq_Perc = El0;
        if (!Stage([&] { GetMeltAtReeq(Param, u, 100, 10, El100, Temperature); })) {
            stopped = true;
            break;
        }
        const double D = Diffusivity(Temperature, FoHost) * 1e12;
        G = D;
        P.Temperature = Temperature;
        if (!Stage([&] {
                P.SetupDiffusionGrid(u, D, Hooks());
                // The grid returns normally after a stop, so its flag is passed to cut_; otherwise
                // Stage would take a half-finished profile for a complete one.
                if (P.Interrupted) cut_ = true;
            })) {
            stopped = true;
            break;
        }
        // The first profile point is the rim at the melt contact. Its FeO after diffusion is the
        // target of the partial state below, so this line belongs between the two.
        P.FeO_Ol_Reeq_Perc = P.PrevProfileFeO[1];
        if (!Stage([&] { GetMeltAtReeq(Param, u, 0.5, 10, ElReeq_Perc, Temperature); })) {
            stopped = true;
            break;
        }
        FillRow(P.ProfileOutputRow, ElReeq_Perc);
        P.ProfileOutputRow[B + 1] = Temperature - 273.15;
        P.ProfileOutputRow[B + 2] = FoReeq_Perc * 100;
        // el changes here, after the last stage. A step stopped earlier therefore leaves the melt
        // of the last finished step in place.
        el = ElReeq_Perc;
        Line("Finish calculations for T step " + std::to_string(u) + ";");
        Line("");
        BeginResult();
        if (ResultWriter) {
            ResultWriter->AddCompositionToFile_CR(*this);
            // Set after the call has returned, so a failed write leaves the count at the step that
            // the tables still hold.
            compositionSteps_ = u;
            WriterNotice();
            ResultWriter->AddProfilesToFile_CR_CR(*this, u, false);
            WriterNotice();
        }
        ResultWhole();
        finished = u;
        finishedT_ = Temperature;
        // Tested after the step is written: a stop during writing keeps this step and ends the
        // loop.
        if (Terminated()) {
            stopped = true;
            break;
        }
    }

    // A stop skips the reheating, and SayWhereStopped mentions that when the last T step was
    // finished.
    if (pc.DoReheating && !Terminated() && P.NoOfTSteps >= 1) {
        GetMeltAtReeq(Param, P.NoOfTSteps, -1, 10, el, Temperature);
        Reheated = true;
        FillRow(P.ProfileOutputRow, el);
        P.ProfileOutputRow[B + 1] = Temperature - 273.15;
        P.ProfileOutputRow[B + 2] = Fo_Reheat * 100;
        P.ProfileOutputRow[B + 3] = 0;
        P.ProfileOutputRow[B + 4] = 0;
        P.ProfileOutputRow[B + 5] = std::log10(Diffusivity(Temperature, FoHost));
        if (ResultWriter) {
            ResultWriter->AddCompositionToFile_CR(*this);
            WriterNotice();
            ResultWriter->AddProfilesToFile_CR_CR(*this, P.NoOfTSteps, true);
            WriterNotice();
        }
    }
    if (stopped) SayWhereStopped(finished);
    Line("End calculations");
}

// One interval is cooled at once, and the melt is then brought to full and to the chosen
// re-equilibration. The rim geometry is worked out afterwards, because the partial state rescales
// the rim fractions it is built from. Nothing is written unless the diffusion was completed.
void TProfileThread::RunInstantCooling() {
    Start();
    const TProfileParameters& pc = Param.profile_conditions;
    El0 = el;
    Line("Start instant cooling calculations");
    Line("");
    // The result is the profile at the chosen re-equilibration: a run stopped
    // before its diffusion ends has none.
    bool whole = Stage([&] { GetMeltAtReeq(Param, 1, 0, pc.Cool_int, El0, Temperature); });
    if (pc.DoReheating && T_trap - 273.15 - pc.Cool_int >= pc.T_reheat) RaiseFatalError(ReheatingBelowIntervalText);
    Line("");
    Line("Trapping temperature: " + FormatFixed(T_trap - 273.15, 4, 0) + ",");
    Line("");
    Line("Start complete requilibration calculations");
    Line("");
    El100 = El0;
    ElReeq_Perc = El0;
    // Stage stands on the left of && so that it is called whatever `whole` holds; a pending stop
    // makes it return at once. One cut stage keeps `whole` false to the end.
    whole = Stage([&] { GetMeltAtReeq(Param, 1, 100, pc.Cool_int, El100, Temperature); }) && whole;
    whole = Stage([&] { GetMeltAtReeq(Param, 1, pc.Reeq_Perc, pc.Cool_int, ElReeq_Perc, Temperature); }) && whole;

    // Densities and the rim geometry.
    const int RS = P.RimStepsNo;
    bool diffused = false;
    if (RS >= 1 && whole && !Terminated()) {
        dens_host_trap = OlDensity(FoHost, T_trap);
        TAnalysis elAtoms = el;
        dens_m_trap = MeltDensity(el, T_trap);
        // pc.size is the radius in the cold host. The cavity was larger at trapping by the ratio
        // of the host densities: 3.30 cold against 3.20 hot gives 1.031 times the volume, and the
        // melt mass is taken from that.
        const double rho_c = OlDensity(FoHost, Temperature);
        const double V = FourThirdsPi * pc.size * pc.size * pc.size;
        const double Mm = V * rho_c / dens_host_trap * dens_m_trap / 1e12;
        TColumn& c1 = P.RimTable[1];
        TColumn& c3 = P.RimTable[3];
        TColumn& c4 = P.RimTable[4];
        TColumn& c5 = P.RimTable[5];
        // Must come before the next loop: the last entry is still the total olivine fraction here,
        // and afterwards it is the share of the last shell.
        const double remaining = 1 - c5[RS];
        // Turns running totals into shares of single shells, from the end backwards so that the
        // lower neighbour is still a total: 0.1, 0.19, 0.271 become 0.1, 0.09, 0.081.
        for (int i = RS; i >= 2; --i) c5[i] = c5[i] - c5[i - 1];
        double r = pc.size;
        for (int i = 1; i <= RS; ++i) {
            // Mass divided by density. Both carry the factor 1/1e12, which cancels, so the volume
            // is in cubic microns like V.
            c3[i] = Mm * c5[i] / c4[i];
            if (i == 1) {
                // The shell's thickness is the outer radius less the radius of the volume left
                // inside. At a radius of 50, a shell of 30792 cubic microns leaves a sphere of
                // radius 49, so the thickness is 1.
                c1[1] = pc.size - std::cbrt((V - c3[1]) * 3 / FourPi);
            } else {
                // r is the outer radius of the shell in hand, so the thickness of the one before
                // is taken off first.
                r = r - c1[i - 1];
                c1[i] = r - std::cbrt((FourThirdsPi * r * r * r - c3[i]) * 3 / FourPi);
            }
        }
        // After the last shell, r is the radius of the melt that remains; its mass over this
        // volume is the density of the cold melt.
        r = r - c1[RS];
        P.dens_m_cold = Mm * remaining / (FourThirdsPi * r * r * r);
        Line("");
        Line("Four rim parameters recorded;");
        double vol = 0, mass = 0;
        for (int i = 1; i <= RS; ++i) {
            vol += c3[i];
            mass += c3[i] * c4[i];
        }
        P.dens_rim_cold = mass / vol;
        (void)elAtoms;

        G = Diffusivity(Temperature, FoHost) * 1e12;
        P.Temperature = Temperature;
        diffused = Stage([&] {
            P.SetupDiffusionGrid(1, G, Hooks());
            if (P.Interrupted) cut_ = true;
        });
    }
    // Reheating starts from the finished partial state and works on a copy, so the result at the
    // chosen re-equilibration is kept for the output.
    if (diffused && pc.DoReheating && !Terminated()) {
        ElReheat = ElReeq_Perc;
        GetMeltAtReeq(Param, 1, -1, pc.Cool_int, ElReheat, Temperature);
        Reheated = true;
    }
    if (Terminated() && (!diffused || (pc.DoReheating && !Reheated))) SayWhereStopped(diffused ? 1 : 0);
    Line("");
    Line("End calculations");
    // Leaves before BeginResult, so the result files of the run before are not replaced.
    if (!diffused) return;

    TMoleConversions& conv = Conv();
    for (TAnalysis* a : {&el, &El0, &El100, &ElReeq_Perc}) conv.wt_ppm(*a);
    // ElReheat is filled by the reheating alone; without it there is nothing to convert.
    if (Reheated) conv.wt_ppm(ElReheat);
    el.Name += "_El";
    El0.Name += "_El0";
    El100.Name += "_El100";
    ElReeq_Perc.Name += "_ElReeq_Perc";
    ElReheat.Name += "_Reheat";
    BeginResult();
    if (ResultWriter) {
        ResultWriter->PrintFileForExport_IC(*this);
        WriterNotice();
    }
    ResultWhole();
}

// ---- the states of the melt ------------------------------------------------------------------

void TProfileThread::GetMeltAtReeq(const TParameters& Params, int TStepNo, double ReeqState,
                                   double RimCoolingInterval, TAnalysis& Melt, double& T) {
    // Melt comes in as element wt%, is worked on in atoms and goes out as wt% again. T is the
    // temperature to start from and returns the one reached. State 0 sets the reference values
    // that 100 and the partial state measure themselves against, so it must run before them for
    // the same step.
    TMoleConversions& conv = Conv();
    stateParam_ = Params;
    Ol.Param = stateParam_;
    Ol.Temperature = T;
    Ol.Fo = 0;
    conv.wt_atom(Melt);
    TAssemblage& CA = Current_Assemblage;
    const double step = stateParam_.profile_conditions.step;
    // An exact comparison of doubles works here because the caller passes the same number: the
    // literal 0.5 in a cooling-rate run, Reeq_Perc itself for instant cooling.
    const double xCode = CR() ? 0.5 : stateParam_.profile_conditions.Reeq_Perc;
    const double interval = CR() ? RimCoolingInterval : stateParam_.profile_conditions.Cool_int;
    auto meltEntry = [&]() -> TAnalysis& {
        return CA.Data[static_cast<std::size_t>(TOlivineMelt::MeltIndex(CA))];
    };

    if (ReeqState == 0) {
        SetPhaseAnalysis(CA, Melt, Phase_Names[phMelt]);
        // Trapping is set up for instant cooling and for T step 1. Later T steps continue from the
        // liquidus and olivine already held in Ol. The whole-interval pass also carries number 1,
        // so in a cooling-rate run the set-up is done twice, the second time for the real first
        // step.
        if (!CR() || TStepNo == 1) {
            Ol.SkipSFeExchange = true;
            Ol.getFe2Fe3(CA);
            Ol.SkipSFeExchange = false;
            Melt = GetPhaseAnalysis(CA, Phase_Names[phMelt]);
            if (CR()) {
                T_trap = Ol.Temperature;
                TOlivineMelt::Normalise(Melt);
            }
            // Taken before crystallisation begins; FeoMassTrap is later computed from it.
            FeO_melt_trap = FeOStar(Melt);
            if (CR()) SetPhaseAnalysis(CA, Melt, Phase_Names[phMelt]);
            Ol.GetOlivineComposition(CA, Ol.Fo);
            Ol.Min_Index = GetPhaseIndex(CA, Phase_Names[phOlivine]);
            if (Ol.Min_Index < 0) ThrowRangeError(Ol.Min_Index, 0, static_cast<long>(CA.Data.size()) - 1);
            Ol.mineral = CA.Data[static_cast<std::size_t>(Ol.Min_Index)];
            Ol.GetOlivMinorAndTraces(Melt, CA);
            SetPhaseAnalysis(CA, Ol.mineral, Phase_Names[phOlivine]);
            FoHost = Ol.Fo;
            P.FeO_rim100 = RimFeO(Ol.mineral);
            if (CR()) {
                dens_host_trap = OlDensity(FoHost, T_trap);
                // The density is taken from el, which is in wt%, while Melt is in atoms at this
                // point.
                dens_m_trap = MeltDensity(el, T_trap);
            }
        }
        // The cooling interval is measured from here. In later T steps of a cooling-rate run this
        // is the temperature at which the step starts, not the original trapping temperature.
        T_trap = Ol.Temperature;
        OlivineFraction = 0;
        MeltFraction = 1;
        Ol.MeltFraction = MeltFraction;
        P.RimStepsNo = 0;
        int last = 0, slot = 1;
        // The clamp keeps k within the step vectors, which have RimStepsLimit + 1 entries, and
        // allows at least one step.
        const int rimLimit = std::clamp(MaxRimSteps, 1, RimStepsLimit);
        while (interval > T_trap - Ol.Temperature && P.RimStepsNo < rimLimit && !Terminated()) {
            const int k = ++P.RimStepsNo;
            Ol.GetMeltAndOlivTdown(CA, step);
            // Each pass crystallises `step` of the melt still left. With a step of 0.01 the
            // olivine fraction goes 0.01, 0.0199 and the melt 0.99, 0.9801. The olivine is added
            // first because it needs the melt fraction from before the pass; the two then always
            // sum to 1.
            OlivineFraction += step * MeltFraction;
            MeltFraction -= step * MeltFraction;
            Ol.MeltFraction = MeltFraction;
            P.RimTable[2][k] = RimFeO(Ol.mineral);
            if (CR()) {
                StepFraction[static_cast<std::size_t>(k)] = OlivineFraction;
                StepFo[static_cast<std::size_t>(k)] = Ol.Fo;
            } else {
                P.RimTable[5][k] = OlivineFraction;
                P.RimTable[4][k] = OlDensity(Ol.Fo, Ol.Temperature) / 1e12;
            }
            if (k - last > 200) {
                Line(Format("Calculating melt at 0%s re-equilibration;  Step %5d completed", {'%', k}));
                last = k;
            }
            if (!CR() && k == rimLimit) throw ERimSteps();
            // The first pass at or beyond each 10-degree mark fills the next slot: a drop of 10.02
            // fills slot 1. The slots serve later as the values without exchange for the T step of
            // the same number.
            if (CR() && KeyForFeo_CR == 1 && T_trap - Ol.Temperature >= 10.0 * slot) {
                if (slot > CoolingSlots) ThrowRangeError(slot, 1, CoolingSlots);
                P.FeO_rim0_CR[slot] = RimFeO(Ol.mineral);
                P.FeO_Fo0_CR[slot] = Ol.Fo;
                P.FeO_melt0_CR[slot] = FeOStar(meltEntry());
                ++slot;
            }
        }
        // A stop counts as a cut when the interval was not reached; one that arrives on the last
        // pass leaves a complete state.
        if (interval > T_trap - Ol.Temperature && Terminated()) cut_ = true;
        Melt = GetPhaseAnalysis(CA, Phase_Names[phMelt]);
        if (CR() && P.RimStepsNo == rimLimit) throw ERimSteps();
        // In the first pass of a cooling-rate run these would describe the end of the whole
        // interval, so they are left alone until the single steps set them.
        if (!CR() || KeyForFeo_CR == 2) {
            Fo0 = Ol.Fo;
            P.FeO_rim0 = RimFeO(Ol.mineral);
            P.FeO_melt0 = FeOStar(Melt);
        }
        if (CR() && KeyForFeo_CR == 2 && P.RimStepsNo >= 1) {
            const int N = P.RimStepsNo;
            const double V = FourThirdsPi * P.melt_radius * P.melt_radius * P.melt_radius;
            const double rho = OlDensity(FoHost, Ol.Temperature);
            const double TrappedMeltMass = V * rho / dens_host_trap * dens_m_trap / 1e12;
            // Multiplying by 1e12 undoes the division in the mass. It is stored at step 1 alone,
            // so later steps keep the amount that was trapped.
            if (TStepNo == 1) P.FeoMassTrap = TrappedMeltMass * FeO_melt_trap * 1e12;
            // Running totals become shares of single shells, last one first, because each
            // subtraction needs its lower neighbour unchanged.
            for (int j = N; j >= 2; --j)
                StepFraction[static_cast<std::size_t>(j)] -= StepFraction[static_cast<std::size_t>(j - 1)];
            double r = P.melt_radius;
            for (int j = 1; j <= N; ++j) {
                const double rho_j = OlDensity(StepFo[static_cast<std::size_t>(j)], Ol.Temperature) / 1e12;
                const double w = TrappedMeltMass * StepFraction[static_cast<std::size_t>(j)] / rho_j;
                P.RimTable[3][j] = w;
                P.RimTable[4][j] = rho_j;
                if (j == 1) {
                    P.RimTable[1][1] = P.melt_radius - std::cbrt((V - w) * 3 / FourPi);
                } else {
                    // The shells are stacked inwards from melt_radius, which shrinks from one T
                    // step to the next, where instant cooling starts from the given size.
                    r = r - P.RimTable[1][j - 1];
                    P.RimTable[1][j] = r - std::cbrt((FourThirdsPi * r * r * r - w) * 3 / FourPi);
                }
            }
            r = r - P.RimTable[1][N];
            P.dens_m_cold = TrappedMeltMass * MeltFraction / (FourThirdsPi * r * r * r);
            Line("Four rim parameters recorded.");
        }
    }
    if (ReeqState == 100) {
        SetPhaseAnalysis(CA, Melt, Phase_Names[phMelt]);
        // Full re-equilibration aims at the Fo of the host with the temperature held at the end of
        // cooling. The FeO left in the melt becomes the 100 % mark for the partial state.
        ReequilibrateMelt(CA, FoHost, Ol.Temperature, 100, TStepNo);
        Melt = GetPhaseAnalysis(CA, Phase_Names[phMelt]);
        P.FeO_melt100 = FeOStar(Melt);
    }
    if (ReeqState == xCode) {
        SetPhaseAnalysis(CA, Melt, Phase_Names[phMelt]);
        // The two runs aim at different quantities: the FeO of the rim from the diffusion grid, or
        // a percentage of the change in melt FeO.
        const double target = CR() ? P.FeO_Ol_Reeq_Perc : stateParam_.profile_conditions.Reeq_Perc;
        ReequilibrateMelt(CA, target, Ol.Temperature, ReeqState, TStepNo);
        Melt = GetPhaseAnalysis(CA, Phase_Names[phMelt]);
        FoReeq_Perc = Ol.Fo;
    }
    if (ReeqState == -1) {
        SetPhaseAnalysis(CA, Melt, Phase_Names[phMelt]);
        SimulateReheating(CA);
        Melt = GetPhaseAnalysis(CA, Phase_Names[phMelt]);
        Fo_Reheat = Ol.Fo;
    }
    conv.atom_wt(Melt);
    T = Ol.Temperature;
}

// Swaps dC atoms of Fe for Mg one for one, which raises the liquidus, then takes out olivine in
// portions of x until the liquidus is back at TFixed. At least one portion is removed. The loop
// condition is negated so that a temperature that is not a number keeps it going until the portion
// limit raises an error.
void TProfileThread::ExchangeStep(TAssemblage& A, double dC, double x, double TFixed, bool CountFractions) {
    TAnalysis& melt = A.Data[static_cast<std::size_t>(TOlivineMelt::MeltIndex(A))];
    melt.Val[oFeO] -= dC;
    melt.Val[oMgO] += dC;
    long portions = 0;
    do {
        if (++portions > MaxExchangeSteps)
            RaiseFatalError("The melt could not be brought back to its liquidus temperature after an Fe-Mg exchange "
                            "step. Calculation aborted.");
        Ol.GetMeltAndOlivTdown(A, x);
        // Counted in the partial state, whose growth feeds the rim and the radius; the full state
        // is a reference and leaves the fractions alone.
        if (CountFractions) {
            OlivineFraction += x * MeltFraction;
            MeltFraction -= x * MeltFraction;
            Ol.MeltFraction = MeltFraction;
        }
    } while (!(TFixed >= Ol.Temperature));
}

// Repeats small exchange steps until the target is reached, in coarse steps far from it and in
// steps of a twentieth close to it. A stop ends the loops early and sets cut_; running out of
// steps raises a FatalError.
void TProfileThread::ReequilibrateMelt(TAssemblage& A, double Target, double TFixed, double ReeqState, int TStepNo) {
    const double step = stateParam_.profile_conditions.step;
    long n = 0, lastLine = 0;
    auto count = [&]() {
        if (++n > MaxExchangeSteps)
            RaiseFatalError("The re-equilibration of the melt did not reach its target in " +
                            std::to_string(MaxExchangeSteps) + " exchange steps. Calculation aborted.");
    };
    auto meltFeO = [&]() { return FeOStar(A.Data[static_cast<std::size_t>(TOlivineMelt::MeltIndex(A))]); };

    if (ReeqState == 100) {
        if (CR())
            Line(Format("Calculating melt at 100%s re-equilibration for T step %2d;", {'%', TStepNo}));
        const double F0 = CR() ? P.FeO_Fo0_CR[TStepNo] : Fo0;
        auto progress = [&](long every) {
            if (n - lastLine != every) return;
            lastLine = n;
            // The share of the way from the olivine without exchange to the host: from 0.85
            // towards 0.90, an Fo of 0.88 gives 60 %.
            const double E = (Ol.Fo - F0) * 100 / (FoHost - F0);
            if (CR())
                Line(Format("Step %7d completed; Estimated %s of re-equilibration = %5.2f", {n, '%', E}));
            else
                Line(Format("Calculating melt at 100%s re-equilibration;  Step %7d completed; Estimated "
                            "re-equilibration %s = %5.2f",
                            {'%', n, '%', E}));
        };
        // With a crystallisation step of 0.01, a coarse pass moves 0.0015625 atoms and a fine one
        // 0.000078125. Coarse passes end within 0.002 of the target, so the final overshoot is
        // that of a fine pass.
        while (Target - 0.002 > Ol.Fo && !Terminated()) {
            count();
            ExchangeStep(A, step * 20 / 128, step * 20 / 512, TFixed, false);
            progress(200);
        }
        while (Target > Ol.Fo && !Terminated()) {
            count();
            ExchangeStep(A, step / 128, step / 512, TFixed, false);
            progress(1000);
        }
        if (Target > Ol.Fo) cut_ = true;
        if (CR()) {
            Line(Format("Step %7d completed; Re-equilibration %s = 100.00", {n, '%'}));
            Line("");
        } else {
            Line(Format("Calculating melt at 100%s re-equilibration;  Step %7d completed; Re-equilibration %s = 100.00",
                        {'%', n, '%'}));
        }
        return;
    }

    // The x state.
    Ol.mineral.Val[oFeO] = 100 / 71.85;
    const int RS = P.RimStepsNo;
    const int B = P.RowBase();
    // Serves the texts alone; the loops of the cooling-rate run are steered by Target.
    const double Pcent = CR() ? P.ProfileOutputRow[B + 3] : 0;
    if (CR()) {
        Line(Format("Calculating melt at %5.2f%s of re-equilibration for T step %2d;", {Pcent, '%', TStepNo}));
        // The cooling-rate run starts from zero, so the fraction at the end covers the olivine
        // grown by this exchange. Instant cooling starts from the rim already crystallised and
        // ends with the total.
        OlivineFraction = 0;
        MeltFraction = 1;
    } else {
        Line("");
        OlivineFraction = RS >= 1 ? P.RimTable[5][RS] : 0;
        MeltFraction = 1 - OlivineFraction;
    }
    Ol.MeltFraction = MeltFraction;
    // Percent of the way from the melt without exchange to the fully re-equilibrated one: with 8
    // and 6 wt% FeO as the ends, 7 gives 50.
    auto R = [&]() { return (P.FeO_melt0 - meltFeO()) * 100 / (P.FeO_melt0 - P.FeO_melt100); };
    auto progressLine = [&](double value) {
        if (CR()) {
            Line(Format("Step %7d completed; Estimated %s of re-equilibration = %5.2f", {n, '%', value}));
        } else {
            Line(Format("Calculating melt at %5.2f%s re-equilibration.  Step %7d completed; Re-equilibration %s = %5.2f",
                        {Target, '%', n, '%', value}));
        }
    };
    auto progress = [&](long every) {
        if (n - lastLine != every) return;
        lastLine = n;
        if (CR()) {
            const double M0 = P.FeO_melt0_CR[TStepNo];
            progressLine((M0 - meltFeO()) * 100 / (M0 - P.FeO_melt100));
        } else {
            progressLine(R());
        }
    };
    // A cooling-rate run lowers the rim's FeO to Target and goes fine within 0.1 wt%; instant
    // cooling raises R and goes fine within 5 %. The FeO of 100 wt% put into the olivine above
    // makes the first test hold for an ordinary target, so a real olivine is computed before its
    // FeO is judged.
    auto coarse = [&]() { return CR() ? RimFeO(Ol.mineral) - 0.1 > Target : Target - 5 > R(); };
    auto fine = [&]() { return CR() ? RimFeO(Ol.mineral) > Target : Target > R(); };
    while (coarse() && !Terminated()) {
        count();
        ExchangeStep(A, step * 20 / 128, step * 20 / 512, TFixed, true);
        progress(200);
    }
    while (fine() && !Terminated()) {
        count();
        ExchangeStep(A, step / 128, step / 512, TFixed, true);
        progress(1000);
    }
    if (fine()) cut_ = true;
    if (CR()) {
        progressLine(Pcent);
        Line("");
        const double rho_m = MeltDensity(el, Ol.Temperature);
        const double rho_o = OlDensity(Ol.Fo, Ol.Temperature);
        const double V = FourThirdsPi * P.melt_radius * P.melt_radius * P.melt_radius;
        // Converts the crystallised mass share into olivine volume. A fraction of 0.02 with
        // densities 2.7 and 3.3 takes 1.64 % of the volume, and a radius of 50 becomes 49.73.
        P.melt_radius = std::cbrt((V - OlivineFraction * V * rho_m / rho_o) * 3 / FourPi);
        // The profile now begins at the new melt edge, as the next T step expects. At the last
        // step the output table gets the same radius.
        P.PrevProfileX[1] = P.melt_radius;
        if (TStepNo == P.NoOfTSteps) P.ProfileOutputTable[2 * P.NoOfTSteps - 1][1] = P.melt_radius;
    } else {
        if (RS >= 1 && P.RimTable[5][RS] != 0) {
            // Stretches the running totals so that the last equals the final fraction: 0.10 grown
            // to 0.12 multiplies them by 1.2. RunInstantCooling builds its shells from the scaled
            // values. The guard above avoids a division by zero.
            const double scale = OlivineFraction / P.RimTable[5][RS];
            for (int i = 1; i <= RS; ++i) P.RimTable[5][i] *= scale;
        }
        P.FeO_Ol_Reeq_Perc = RimFeO(Ol.mineral);
        progressLine(Target);
    }
}

}  // namespace klv
