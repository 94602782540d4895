// Whole-file runs whose analyses compute side by side: the panes and every
// result file must be exactly those of the same run one analysis after
// another, boxes, questions, refusals and interruptions included.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../engine/liquidus_test_support.h"
#include "core/assemblage.h"
#include "core/model_registry.h"
#include "core/program_state.h"
#include "core/window_link_recorder.h"
#include "engine/frac_thread.h"
#include "models/minerals/olivine.h"
#include "program/model_registry.h"
#include "run/calc_thread.h"
#include "run/frac_file_output.h"
#include "controller_run_support.h"

using namespace klv;
using namespace klv::test;
using Kind = TWindowLinkRecorder::TCallKind;
using Call = TWindowLinkRecorder::TCall;

namespace {

using Files = std::map<std::string, std::string>;

struct Outcome {
    std::vector<Call> calls;
    Files files;
    bool sideBySide = false;
};

std::string SampleName(int i) { return (i < 10 ? "S0" : "S") + std::to_string(i); }

TAssemblage Basalt(const std::string& name, double MgO, double Fe2O3, double FeO) {
    TAssemblage s;
    s.Name = name;
    TAnalysis melt = BasaltMelt(name, MgO);
    melt.Val[oFe2O3] = Fe2O3;
    melt.Val[oFeO] = FeO;
    s.Data = {melt};
    return s;
}

// The first place where two runs' window calls differ, for a readable failure.
std::string FirstDifference(const std::vector<Call>& a, const std::vector<Call>& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
        if (!(a[i] == b[i]))
            return "call " + std::to_string(i) + ": \"" + a[i].text + "\" / \"" + b[i].text + "\"";
    return a.size() == b.size() ? "" : "lengths " + std::to_string(a.size()) + " / " + std::to_string(b.size());
}

void ExpectSameOutput(const Outcome& oneByOne, const Outcome& sideBySide) {
    EXPECT_FALSE(oneByOne.sideBySide);
    EXPECT_TRUE(sideBySide.sideBySide);
    EXPECT_EQ(FirstDifference(oneByOne.calls, sideBySide.calls), "");
    std::vector<std::string> a, b;
    for (const auto& f : oneByOne.files) a.push_back(f.first);
    for (const auto& f : sideBySide.files) b.push_back(f.first);
    ASSERT_EQ(a, b);
    for (const auto& [name, bytes] : oneByOne.files) EXPECT_TRUE(sideBySide.files.at(name) == bytes) << name;
}

class SideBySideRun : public ControllerRunTest {
protected:
    // Runs the calculation with Threads analyses at once and takes what the
    // window was given and every file of the folder. Both runs of a test use
    // the same folder, so that the paths in their texts agree.
    Outcome Run(const std::string& Calculation, unsigned Threads) {
        window.Clear();
        auto controller = std::make_unique<TKelvatunCalcThread>(Calculation);
        controller->Parallelism = Threads;
        EXPECT_TRUE(StartCalculations(std::move(controller)));
        WaitForCalculations();
        Outcome o;
        o.calls = window.Calls();
        o.sideBySide = CurrentCalcThread->SideBySideUsed.load();
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            o.files[e.path().filename().string()] = ReadBytes(e.path().string());
        return o;
    }
};

TEST_F(SideBySideRun, CrystallisationOfAFileWithBoxesAndARefusalEqualsOneAnalysisAfterAnother) {
    ShortOlivineRunSettings();
    // La taken up by olivine a thousandfold: a melt rich in La gives olivine
    // with more than 100 wt% of trace elements, which ends its analysis with a box.
    const int La = static_cast<int>(std::find(Trace_Symbols.begin(), Trace_Symbols.end(), "La") - Trace_Symbols.begin()) + 1;
    ASSERT_EQ(Trace_Symbols[La], "La");
    Selected_Traces = {La};
    D_Values[phOlivine][ModelElementOfTrace(La)] = 1000;
    Default_Assemblage = Basalt("OnScreen", 10, 0, 9);
    DataFile_Assemblages.clear();
    for (int i = 1; i <= 24; ++i) {
        const bool richInLa = i == 4 || i == 13;  // a box each; the series goes on
        const bool noFe = i == 21;                // refused: the series ends with it
        TAssemblage s = Basalt(SampleName(i), 8.0 + 0.2 * i, 0, noFe ? 0.0 : 9.0);
        s.Data[0].Trace_elements[La].value = richInLa ? 5000 : 2;
        DataFile_Assemblages.push_back(s);
    }

    const Outcome oneByOne = Run("Fractional", 1);
    const Outcome sideBySide = Run("Fractional", 4);

    // The reference has the two boxes and the refusal, and nothing after it.
    std::vector<std::string> boxes;
    for (const Call& c : oneByOne.calls)
        if (c.kind == Kind::LineMessage) boxes.push_back(c.text);
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_NE(boxes[0].find("S04"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[1].find("S13"), std::string::npos) << boxes[1];
    EXPECT_EQ(boxes[2], "Kelvatun does not work with compotions that do not contain Fe. Calculations aborted");
    const std::string& main = oneByOne.files.at("Klv_Otpt_FRAC__.csv");
    EXPECT_NE(main.find(";S20;"), std::string::npos);
    EXPECT_EQ(main.find(";S22;"), std::string::npos);

    ExpectSameOutput(oneByOne, sideBySide);
}

TEST_F(SideBySideRun, ReverseRunOfAFileEqualsOneAnalysisAfterAnother) {
    SmallRunParameters(Frac_Param);
    SmallRunOptions(Options, SetofMineralOptions);
    Frac_Param.CalcStep = 1;
    Frac_Param.stop_conditions.StopFrac = true;
    Frac_Param.stop_conditions.LastFrac = 3;
    Frac_Param.output_conditions.OutputFrac = true;
    Frac_Param.output_conditions.IntofFrac = 1;
    Options.WholeFile = true;
    Options.OutputElementsToFiles = true;
    Options.Initial_Dir = dir.dir();
    Options.Default_prefix = "Klv_Otpt";
    Selected_Volatiles = {vO};
    Fractionation_Models[phOlivine] = PhaseModels(phOlivine).getModelByName(TModelOlivine_Ford1983::Name);
    Default_Assemblage = Basalt("OnScreen", 7, 0, 9);
    DataFile_Assemblages.clear();
    for (int i = 1; i <= 6; ++i) DataFile_Assemblages.push_back(Basalt(SampleName(i), 6.0 + 0.3 * i, 0, 9));

    const Outcome oneByOne = Run("Reverse", 1);
    const Outcome sideBySide = Run("Reverse", 3);
    EXPECT_NE(oneByOne.files.at("Klv_Otpt_REV__.csv").find(",S06"), std::string::npos);
    ExpectSameOutput(oneByOne, sideBySide);
}

// Stops the run the moment the pane is given the first closing report, on
// whichever thread gives it: the analysis whose turn it is then ends with its
// final output, and every analysis computing beside it is stopped.
class StopAtFirstClosingReport : public TWindowLinkRecorder {
public:
    static constexpr const char* FinalLine = "                    The final composition:";
    std::atomic<bool> stopped{false};
    void AddLineToOutput(const std::string& NewLine) override {
        TWindowLinkRecorder::AddLineToOutput(NewLine);
        if (NewLine == FinalLine && !stopped.exchange(true)) TerminateCalculations();
    }
};

TEST_F(SideBySideRun, InterruptStopsEveryWorkerAndTheOutputEndsAtAWholeAnalysis) {
    ShortOlivineRunSettings();
    Frac_Param.stop_conditions.LastFrac = 40;  // long analyses
    Default_Assemblage = Basalt("OnScreen", 10, 0, 9);
    DataFile_Assemblages.clear();
    for (int i = 1; i <= 8; ++i) DataFile_Assemblages.push_back(Basalt(SampleName(i), 9.0 + 0.2 * i, 0, 9));
    StopAtFirstClosingReport pane;
    TScopedWindowLink link{pane};

    auto controller = std::make_unique<TKelvatunCalcThread>("Fractional");
    controller->Parallelism = 4;
    ASSERT_TRUE(StartCalculations(std::move(controller)));
    while (!pane.stopped.load() && CalculationsActive()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(pane.stopped.load()) << "the run ended without a closing report";
    InterruptCalculations();  // the box, as the start button shows it
    WaitForCalculations();    // returns only when every worker has stopped
    EXPECT_TRUE(CurrentCalcThread->SideBySideUsed.load());

    // Whole analyses only: S01, stopped while it gave its final output, ends
    // with it; nothing of the analyses computed beside it goes out.
    const std::vector<std::string> rows = Lines("Klv_Otpt_FRAC__.csv");
    std::vector<std::string> samples;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const std::string sample = Fields(rows[r], ';').end()[-2];
        if (samples.empty() || samples.back() != sample) samples.push_back(sample);
    }
    EXPECT_EQ(samples, std::vector<std::string>{"S01"});
    const std::vector<std::string> lines = pane.Texts(Kind::Output);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), StopAtFirstClosingReport::FinalLine), 1);
    const std::vector<std::string> boxes = pane.Texts(Kind::LineMessage);
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "Calculations terminated"), 1);
}

// ---- questions, with a scripted worker -------------------------------------------------

// Set by the answer to the question of sample S02; what the analyses after it
// report depends on it, as the solvers' questions change what later analyses ask.
std::atomic<bool> Answered{false};

class QuestionWorker : public TCalcWorker {
public:
    bool TerminateAllAnalyses = false;
    TAssemblage Current_Assemblage;
    TRunSettings Settings;
    std::atomic<int>* running = nullptr;
    std::atomic<int>* mostAtOnce = nullptr;

protected:
    void Execute() override {
        InstallRunSettings(Settings);
        struct Count {
            std::atomic<int>& running;
            Count(std::atomic<int>& r, std::atomic<int>& most) : running(r) {
                const int now = ++running;
                int seen = most.load();
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
            }
            ~Count() { --running; }
        } count(*running, *mostAtOnce);
        const std::string& name = Current_Assemblage.Name;
        const bool before = Answered.load();
        const int steps = name == "S01" ? 10 : 2;  // S01 is slow: the others run past S02's question
        for (int k = 0; k < steps; ++k) {
            CheckTerminated();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            WindowLink().AddLineToOutput(name + " step " + std::to_string(k));
            AppendRow(Calc_Options.ExportFilePrefix + "_Q.csv", "Sample;Step", name + ";" + std::to_string(k));
        }
        if (name == "S02" && !Answered.load()) {
            WindowLink().ShowLineMessage("S02 asks");
            if (WindowLink().AskAbortOrIgnore("Go on?") == TAbortIgnore::Ignore) Answered = true;
        }
        WindowLink().AddLineToOutput(name + (before ? " after the answer" : " before the answer"));
    }
};

class QuestionController : public TKelvatunCalcThread {
public:
    QuestionController(std::atomic<int>& Running, std::atomic<int>& MostAtOnce)
        : TKelvatunCalcThread("Fractional"), running_(Running), mostAtOnce_(MostAtOnce) {}

protected:
    std::unique_ptr<TRunWorker> CreateWorker(std::string_view, TSampleStart Start) override {
        auto w = std::make_unique<QuestionWorker>();
        w->Current_Assemblage = std::move(Start.Current_Assemblage);
        w->Settings = std::move(Start.Settings);
        w->running = &running_;
        w->mostAtOnce = &mostAtOnce_;
        return std::make_unique<TRunWorkerOf<QuestionWorker>>(std::move(w));
    }

private:
    std::atomic<int>& running_;
    std::atomic<int>& mostAtOnce_;
};

TEST_F(SideBySideRun, AQuestionWaitsForItsTurnAndTheAnalysesComputedBesideItUnderTheOldAnswerAreComputedAgain) {
    ShortOlivineRunSettings();
    DataFile_Assemblages.clear();
    for (int i = 1; i <= 6; ++i) DataFile_Assemblages.push_back(Basalt(SampleName(i), 10, 1.5, 8));

    const auto run = [&](unsigned threads) {
        Answered = false;
        window.Clear();
        std::atomic<int> running{0}, mostAtOnce{0};
        auto controller = std::make_unique<QuestionController>(running, mostAtOnce);
        controller->Parallelism = threads;
        EXPECT_TRUE(StartCalculations(std::move(controller)));
        WaitForCalculations();
        EXPECT_EQ(mostAtOnce.load() > 1, threads > 1);
        return std::make_pair(window.Calls(), ReadBytes(dir.file("Klv_Otpt_FRAC_Q.csv")));
    };
    const auto oneByOne = run(1);
    const auto sideBySide = run(4);

    std::vector<Call> expected;
    const auto steps = [&](const std::string& name, int n) {
        for (int k = 0; k < n; ++k) expected.push_back({Kind::Output, name + " step " + std::to_string(k)});
    };
    steps("S01", 10);
    expected.push_back({Kind::Output, "S01 before the answer"});
    steps("S02", 2);
    expected.push_back({Kind::LineMessage, "S02 asks"});
    expected.push_back({Kind::Question, "Go on?"});
    expected.push_back({Kind::Output, "S02 before the answer"});
    for (int i = 3; i <= 6; ++i) {
        steps(SampleName(i), 2);
        expected.push_back({Kind::Output, SampleName(i) + " after the answer"});
    }
    EXPECT_EQ(FirstDifference(oneByOne.first, expected), "");
    EXPECT_EQ(FirstDifference(sideBySide.first, expected), "");
    EXPECT_EQ(sideBySide.second, oneByOne.second);
}

// ---- the analysis whose turn it is goes out as it is computed ------------------------

// What the window had been given, and what the result file held, when the
// first analysis reached the middle of its calculation.
struct StreamWatch : TWindowLinkRecorder {
    std::string rowFile;
    std::mutex lock;
    std::condition_variable changed;
    bool headLineSeen = false;   // "S01 halfway" reached the pane
    bool headRowWritten = false; // ... with S01's first row already in the file
    int laterEnded = 0;          // analyses after S01 that have ended
    int running = 0, mostAtOnce = 0;

    void AddLineToOutput(const std::string& NewLine) override {
        TWindowLinkRecorder::AddLineToOutput(NewLine);
        if (NewLine != "S01 halfway") return;
        const bool row = ReadBytes(rowFile).find("S01;0") != std::string::npos;
        std::lock_guard<std::mutex> guard(lock);
        headLineSeen = true;
        headRowWritten = row;
        changed.notify_all();
    }
};
StreamWatch* Watch = nullptr;

// S01 writes a row and a line, then goes on only once the window has its line
// and the analyses after it have all ended, on the one other thread; they
// write a row and a line each.
class StreamWorker : public TCalcWorker {
public:
    TAssemblage Current_Assemblage;
    TRunSettings Settings;
    bool TerminateAllAnalyses = false;
    bool* headSawItsLine = nullptr;

protected:
    void Execute() override {
        InstallRunSettings(Settings);
        const std::string& name = Current_Assemblage.Name;
        {
            std::lock_guard<std::mutex> guard(Watch->lock);
            Watch->mostAtOnce = std::max(Watch->mostAtOnce, ++Watch->running);
        }
        AppendRow(Calc_Options.ExportFilePrefix + "_Q.csv", "Sample;Step", name + ";0");
        if (name != "S01") {
            WindowLink().AddLineToOutput(name + " computed");
            std::lock_guard<std::mutex> guard(Watch->lock);
            --Watch->running;
            ++Watch->laterEnded;
            Watch->changed.notify_all();
            return;
        }
        WindowLink().AddLineToOutput("S01 halfway");
        {
            // Bounded, so that a run that holds S01's line back fails rather than hangs.
            std::unique_lock<std::mutex> guard(Watch->lock);
            *headSawItsLine = Watch->changed.wait_for(guard, std::chrono::seconds(20), [] {
                return Watch->headLineSeen && Watch->laterEnded == 3;
            });
        }
        WindowLink().AddLineToOutput("S01 ends");
        std::lock_guard<std::mutex> guard(Watch->lock);
        --Watch->running;
    }
};

class StreamController : public TKelvatunCalcThread {
public:
    explicit StreamController(bool& HeadSawItsLine) : TKelvatunCalcThread("Fractional"), seen_(HeadSawItsLine) {}

protected:
    std::unique_ptr<TRunWorker> CreateWorker(std::string_view, TSampleStart Start) override {
        auto w = std::make_unique<StreamWorker>();
        w->Current_Assemblage = std::move(Start.Current_Assemblage);
        w->Settings = std::move(Start.Settings);
        w->headSawItsLine = &seen_;
        return std::make_unique<TRunWorkerOf<StreamWorker>>(std::move(w));
    }

private:
    bool& seen_;
};

TEST_F(SideBySideRun, TheAnalysisWhoseTurnItIsGoesOutAsItIsComputedWhileTheLaterOnesComputeBesideItAndAreHeld) {
    ShortOlivineRunSettings();
    DataFile_Assemblages.clear();
    for (int i = 1; i <= 4; ++i) DataFile_Assemblages.push_back(Basalt(SampleName(i), 10, 1.5, 8));
    StreamWatch watch;
    watch.rowFile = dir.file("Klv_Otpt_FRAC_Q.csv");
    Watch = &watch;
    bool headSawItsLine = false;
    {
        TScopedWindowLink link(watch);
        auto controller = std::make_unique<StreamController>(headSawItsLine);
        controller->Parallelism = 2;
        ASSERT_TRUE(StartCalculations(std::move(controller)));
        WaitForCalculations();
    }
    Watch = nullptr;

    // S01's line and row were out before it ended, while S02 to S04, computed
    // one after another on the second thread, were still held: they follow it
    // in the file's order.
    EXPECT_TRUE(headSawItsLine);
    EXPECT_EQ(watch.mostAtOnce, 2);
    EXPECT_TRUE(watch.headRowWritten);
    EXPECT_EQ(watch.Texts(Kind::Output),
              (std::vector<std::string>{"S01 halfway", "S01 ends", "S02 computed", "S03 computed", "S04 computed"}));
    EXPECT_EQ(ReadBytes(watch.rowFile), "Sample;Step\r\nS01;0\r\nS02;0\r\nS03;0\r\nS04;0\r\n");
}

TEST_F(SideBySideRun, AChosenModelOutsideTheProgramSetsRunsTheAnalysesOneAfterAnother) {
    ShortOlivineRunSettings();
    DataFile_Assemblages.clear();
    for (int i = 1; i <= 4; ++i) DataFile_Assemblages.push_back(Basalt(SampleName(i), 10, 1.5, 8));
    // It cannot be built for each worker from the registry.
    TModelOlivine_Ford1983 own;
    Fractionation_Models[phOlivine] = &own;
    Answered = false;
    std::atomic<int> running{0}, mostAtOnce{0};
    auto controller = std::make_unique<QuestionController>(running, mostAtOnce);
    controller->Parallelism = 4;
    ASSERT_TRUE(StartCalculations(std::move(controller)));
    WaitForCalculations();
    Fractionation_Models[phOlivine] = nullptr;
    EXPECT_FALSE(CurrentCalcThread->SideBySideUsed.load());
    EXPECT_EQ(mostAtOnce.load(), 1);
    EXPECT_EQ(window.Texts(Kind::Output).back(), "S04 after the answer");
}

}  // namespace
