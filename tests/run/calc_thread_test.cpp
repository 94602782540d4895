// The run controller, driven with a scripted worker that writes the
// crystallisation result files through the real writers.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/model_base.h"
#include "core/program_state.h"
#include "core/window_link_recorder.h"
#include "engine/frac_thread.h"
#include "files/data_file.h"
#include "run/calc_thread.h"
#include "run/frac_file_output.h"
#include "run_test_support.h"

using namespace klv;
using namespace klv::test;
using Kind = TWindowLinkRecorder::TCallKind;

namespace {

// What a sample's worker does.
struct Script {
    // Two rows per sample is what the row counts in the tests rest on: three samples with default
    // scripts give 3 x 2 = 6 rows plus the header.
    int steps = 2;
    bool untilStopped = false;  // writes rows until it is asked to stop
    bool terminateAll = false;
    // The throw comes before the row loop, so a failing sample is logged as started but leaves no
    // rows, whatever steps says.
    bool fail = false;          // an exception escapes it
};

// What a worker was given, copied before it changes anything, so a test can tell which source each
// setting came from.
struct Started {
    std::string sample;
    bool first;
    double calcStep;
    TStopConditions stop;
    double pressure;
    std::string prefix;
};

// Shared by the test thread and the workers. The vector is written under the lock; the tests read
// it without the lock, which holds only once WaitForCalculations has returned. The atomics may be
// polled while a run is going.
struct RunLog {
    std::mutex lock;
    std::vector<Started> started;
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
    // Raised after a row has been written, so a test that sees 3 knows that three rows of the
    // endless script already exist.
    std::atomic<int> rowsUntilStopped{0};
};

// The analysis name gets the suffix _Melt while the sample keeps the bare name, so the two cannot
// be confused in a result row. SiO2 stays below 1 here; the profile test sets it to exactly 1 to
// get an analysis that is no starting melt.
TAnalysis MeltAtoms(const std::string& name) {
    TAnalysis a{};
    a.Phase = "Melt";
    a.Name = name + "_Melt";
    a.Val[oSiO2] = 0.75;
    a.Val[oFe2O3] = 0.015625;
    a.Val[oFeO] = 0.125;
    a.Val[oMgO] = 0.25;
    a.Volatiles[vO].value = 1.9;
    return a;
}

// Stands in for a real calculation: it installs its settings, logs what it received, then writes
// rows as its script says. The log and the writer are borrowed from the controller, so both have
// to outlive the worker, and the fields have to be filled in before it starts.
class ScriptWorker : public TCalcWorker {
public:
    bool FirstAnalysis = false;
    bool TerminateAllAnalyses = false;
    TAssemblage Current_Assemblage;
    TRunSettings Settings;
    Script script;
    RunLog* log = nullptr;
    TFracResultWriter* writer = nullptr;

    // The thread has to end here, in the most derived class. Execute uses the members declared
    // above, and they are destroyed before a base destructor could wait for it.
    ~ScriptWorker() override {
        Terminate();
        WaitFor();
    }

protected:
    void Execute() override {
        // Goes first because the log entry, the writers and the rescaling below read Calc_Param,
        // Calc_Options and Calc_SetofMineralOptions, which hold this run's values only after the
        // settings are installed.
        InstallRunSettings(Settings);
        // Counts the worker as running for the length of Execute. The destructor does the counting
        // down, so the number is right also when an exception leaves Execute, as with a failing
        // script or a stop request.
        struct Count {
            RunLog& log;
            explicit Count(RunLog& l) : log(l) {
                const int now = ++log.running;
                int most = log.mostAtOnce.load();
                // Raises the maximum without a lock. A failed exchange reloads most, so the test
                // is made again with the newer value: with now = 2 and most = 1 it stores 2, but
                // if another thread has stored 3 meanwhile, 2 > 3 ends the loop and the 3 stays.
                while (now > most && !log.mostAtOnce.compare_exchange_weak(most, now)) {
                }
            }
            ~Count() { --log.running; }
        } count(*log);
        {
            // The inner block releases the lock before the row loop, so a long script does not
            // hold it while it writes.
            std::lock_guard<std::mutex> guard(log->lock);
            log->started.push_back({Current_Assemblage.Name, FirstAnalysis, Calc_Param.CalcStep,
                                    Current_Assemblage.Stop_conditions,
                                    Current_Assemblage.Parameters.pressure.value, Calc_Options.ExportFilePrefix});
        }
        // Has to follow the log entry, which must show the value as delivered. With a step of 0.5
        // this leaves 0.005; if the change leaked into the shared settings, the next sample would
        // log 0.005 and the whole-file test would fail.
        Calc_Param.CalcStep /= 100;  // a worker rescales its own copy

        TFracThread state;  // the fields the writers read
        state.Current_Assemblage = Current_Assemblage;
        state.melt_index = 0;
        state.CurrentMineralNumber = phOlivine;
        state.Mineral_Options = Calc_SetofMineralOptions;
        state.per_eq[0] = 1;
        // One parameters file serves the whole series, so later workers leave it alone. It is
        // written before the scripted failure.
        if (FirstAnalysis) writer->PrintParametersFile_Fr(state, Calc_Param);
        if (script.fail) throw std::runtime_error("boom");
        // With untilStopped the step count is ignored and the loop has no end of its own; the only
        // way out is the exception from CheckTerminated.
        for (int k = 0; script.untilStopped || k < script.steps; ++k) {
            // Asked between steps and not within one, so a stop request cannot cut a row in half
            // or separate the export row from its mineral files. The interrupt test relies on this
            // when it counts the fields of the rows.
            CheckTerminated();
            state.Temperature[phOlivine] = 1473.15 - 10 * k;
            writer->PrintFileForExport(state);
            writer->PrintMineralFiles_Fr(state);
            WindowLink().AddLineToOutput(Current_Assemblage.Name + " step " + std::to_string(k));
            if (script.untilStopped) {
                ++log->rowsUntilStopped;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        // Reached only when the script runs to its end; a worker that failed or was stopped does
        // not ask for the series to end through this flag.
        TerminateAllAnalyses = script.terminateAll;
    }
};

// Replaces just the creation of workers; sample order, file preparation, messages and stopping
// remain those of the real controller. The one writer is shared by the workers of a run, so rows
// of successive samples go through the same object.
class ScriptedController : public TKelvatunCalcThread {
public:
    ScriptedController(std::string option, TRunObserver* observer, RunLog& log, std::map<std::string, Script> scripts)
        : TKelvatunCalcThread(std::move(option), observer), log_(log), scripts_(std::move(scripts)) {}

protected:
    std::unique_ptr<TRunWorker> CreateWorker(std::string_view Calculation, TSampleStart Start) override {
        // Also guards the tests with an unknown option: if the controller asked for a worker
        // there, this check would fail.
        EXPECT_EQ(Calculation, "Fractional");
        auto w = std::make_unique<ScriptWorker>();
        w->FirstAnalysis = Start.FirstAnalysis;
        w->Current_Assemblage = std::move(Start.Current_Assemblage);
        w->Settings = std::move(Start.Settings);
        // The name is read from the worker, so this has to come after the assemblage is moved in.
        // A sample missing from the map gets a default Script from operator[], that is, two rows
        // and a normal end.
        w->script = scripts_[w->Current_Assemblage.Name];
        w->log = &log_;
        w->writer = &writer_;
        return std::make_unique<TRunWorkerOf<ScriptWorker>>(std::move(w));
    }

private:
    RunLog& log_;
    std::map<std::string, Script> scripts_;
    TFracFileOutput writer_;
};

class Observer : public TRunObserver {
public:
    void MemoryCaption(const std::string& Text) override {
        // The caption overwrites a tail of fixed width in the window title, so a text of another
        // length would leave old characters behind or eat into the title.
        EXPECT_EQ(Text.size(), 12u);
        ++captions;
    }
    void RunEnded() override { ++ended; }
    // Atomic because the callbacks can come from the run's thread while the test thread goes on.
    std::atomic<int> captions{0};
    std::atomic<int> ended{0};
};

// Sets up an on-screen sample and three file samples whose conditions differ, and makes sure no
// run outlives the test.
class Controller : public RunStateTest {
protected:
    void SetUp() override {
        RunStateTest::SetUp();
        olivine.name = "Ford et al. 1983";
        olivine.nameShort = "Ford83  ";
        // The table keeps the address of a fixture member, so no worker may still be running when
        // the fixture is destroyed.
        Fractionation_Models[phOlivine] = &olivine;
        SetofMineralOptions[phSulfide].Frac_Percent = 100;
        SetofMineralOptions[phFluid].Frac_Percent = 100;
        Options.Initial_Dir = dir.dir();
        Options.Default_prefix = "Klv_Otpt";
        Options.CSV_Delimiter = ',';
        Options.DecimalSeparator = '.';
        Options.ReferenceBuffer = "QFM";
        Frac_Param.CalcStep = 0.5;
        // The on-screen sample and the file samples differ in each setting a run can take from
        // either: pressure 2 against 5, a stop at temperature 999 against a stop at Fo 80. One
        // logged number therefore shows the source.
        Default_Assemblage.Name = "OnScreen";
        Default_Assemblage.Data = {MeltAtoms("OnScreen")};
        Default_Assemblage.Stop_conditions.StopTemp = true;
        Default_Assemblage.Stop_conditions.LastTemp = 999;
        Default_Assemblage.Parameters.pressure.value = 2;
        for (const char* name : {"S1", "S2", "S3"}) {
            TAssemblage s;
            s.Name = name;
            s.Data = {MeltAtoms(name)};
            s.Stop_conditions.StopFo = true;
            s.Stop_conditions.LastFo = 80;
            s.Parameters.pressure.value = 5;
            DataFile_Assemblages.push_back(s);
        }
    }
    // Stop, wait, then reset. A test that returns early on a failed assertion may leave a run
    // going, and its threads would still use the log, the observer and the shared state that are
    // about to go away.
    void TearDown() override {
        TerminateCalculations();
        WaitForCalculations();
        RunStateTest::TearDown();
    }

    // Expects exactly one RunEnded, so a test that calls this twice has to set observer.ended back
    // to 0 in between. A failed ASSERT leaves this helper only, not the calling test.
    void Run(std::map<std::string, Script> scripts = {}, const std::string& option = "Fractional") {
        ASSERT_TRUE(StartCalculations(
            std::make_unique<ScriptedController>(option, &observer, log, std::move(scripts))));
        WaitForCalculations();
        EXPECT_FALSE(CalculationsActive());
        EXPECT_EQ(observer.ended.load(), 1);
    }

    std::vector<std::string> Samples() {
        std::vector<std::string> names;
        for (const Started& s : log.started) names.push_back(s.sample);
        return names;
    }
    std::vector<std::string> MainRows() { return CrLfLines(ReadBytes(dir.file("Klv_Otpt_FRAC__.csv"))); }

    ScratchDir dir;
    TModel olivine;
    TWindowLinkRecorder recorder;
    // Built from the recorder and therefore declared after it; members are destroyed in reverse
    // order, so the link goes before the recorder.
    TScopedWindowLink link{recorder};
    Observer observer;
    RunLog log;
};

// The sample name is the last field but one, so the row needs at least two fields. The result is a
// copy, made before the temporary vector of fields is destroyed.
std::string SampleOf(const std::string& row) { return Fields(row, ',').end()[-2]; }

TEST_F(Controller, WholeFileRunOfThreeSamples) {
    Options.WholeFile = true;
    Options.PressureFromFile = true;  // pressures from the file, stop conditions from the screen
    // The tables of the run before go; any other file stays, also one of the
    // prefix that no crystallisation writes.
    for (const char* name : {"Klv_Otpt_FRAC_Olv_MAG.csv", "Klv_Otpt_FRAC.csv", "Klv_Otpt_FRACx.txt", "Other_FRAC__.csv",
                             "klv_otpt_FRAC__.csv", "Klv_Otpt_FRAC__.csv.bak"})
        WriteBytes(dir.file(name), "old\r\n");
    Run();

    EXPECT_EQ(Samples(), (std::vector<std::string>{"S1", "S2", "S3"}));
    EXPECT_EQ(log.mostAtOnce.load(), 1);
    for (std::size_t i = 0; i < log.started.size(); ++i) {
        const Started& s = log.started[i];
        EXPECT_EQ(s.first, i == 0);
        EXPECT_EQ(s.calcStep, 0.5);  // a fresh copy of the settings each time
        EXPECT_EQ(s.stop, Default_Assemblage.Stop_conditions);
        EXPECT_EQ(s.pressure, 5);
        EXPECT_EQ(s.prefix, dir.file("Klv_Otpt_FRAC"));
    }
    EXPECT_EQ(observer.captions.load(), 3);
    // The finished controller is still reachable after the wait; it is not cleared when its run
    // ends.
    EXPECT_EQ(CurrentCalcThread->CalculationOption, "Fractional");

    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    // A directory is listed in no fixed order. Sorting by bytes puts '.' before '_' before 'x',
    // and capitals before small letters.
    std::sort(names.begin(), names.end());
    // Klv_Otpt_FRAC_Olv_MAG.csv is gone, while the near misses stay: no underscore after the
    // prefix, another ending, another prefix. The name in small letters counts as a different
    // file, which needs a file system that tells case apart.
    EXPECT_EQ(names, (std::vector<std::string>{"Klv_Otpt_FRAC.csv", "Klv_Otpt_FRAC__.csv",
                                               "Klv_Otpt_FRAC__.csv.bak", "Klv_Otpt_FRAC___calc_param.csv",
                                               "Klv_Otpt_FRACx.txt", "Other_FRAC__.csv", "klv_otpt_FRAC__.csv"}));
    const std::vector<std::string> rows = MainRows();
    ASSERT_EQ(rows.size(), 7u);
    TakeRunSettings();  // the header of these settings
    EXPECT_EQ(rows[0], FracMainHeader(false));
    // Two rows per sample: (r + 1) / 2 gives 1 for rows 1 and 2, 2 for rows 3 and 4, and 3 for
    // rows 5 and 6.
    for (std::size_t r = 1; r < rows.size(); ++r) EXPECT_EQ(SampleOf(rows[r]), "S" + std::to_string((r + 1) / 2));
    EXPECT_EQ(CrLfLines(ReadBytes(dir.file("Klv_Otpt_FRAC___calc_param.csv")))[1], "Modelling Crystallisation");

    EXPECT_EQ(recorder.Texts(Kind::Output), (std::vector<std::string>{"S1 step 0", "S1 step 1", "S2 step 0",
                                                                      "S2 step 1", "S3 step 0", "S3 step 1"}));
    EXPECT_EQ(recorder.Count(Kind::LineMessage), 0u);
}

TEST_F(Controller, SeriesEndsWhenAWorkerAsksAndGoesOnAfterAFailure) {
    Options.WholeFile = true;
    Options.StopParamsFromFile = true;
    // S1 throws and the series goes on; S2 finishes its one row and then asks for the end, so S3
    // is never started.
    Run({{"S1", Script{.steps = 1, .fail = true}}, {"S2", Script{.steps = 1, .terminateAll = true}}});
    EXPECT_EQ(Samples(), (std::vector<std::string>{"S1", "S2"}));
    EXPECT_EQ(log.started[1].stop, DataFile_Assemblages[1].Stop_conditions);
    EXPECT_EQ(log.started[1].pressure, 2);  // the on-screen pressure
    // A failed sample is reported among the output lines, in its place between the samples, and
    // not as a line message.
    EXPECT_EQ(recorder.Texts(Kind::Output),
              (std::vector<std::string>{"The calculation of S1 stopped on an unexpected error: boom. Calculation "
                                        "aborted.",
                                        "S2 step 0"}));
}

TEST_F(Controller, OneWorkerForTheSampleOnScreenOrAnEmptyFile) {
    // Not the whole file: the on-screen sample; an untouched first analysis takes its name.
    Default_Assemblage.Data[0].Name = "EmptyAssemblage";
    Run();
    ASSERT_EQ(Samples(), (std::vector<std::string>{"OnScreen"}));
    EXPECT_TRUE(log.started[0].first);
    EXPECT_EQ(SampleOf(MainRows()[1]), "OnScreen");

    // The whole file of no samples: one worker on an empty sample.
    WaitForCalculations();
    observer.ended = 0;
    // The log is not cleared by a new run; without this the list below would still begin with
    // OnScreen.
    log.started.clear();
    Options.WholeFile = true;
    DataFile_Assemblages.clear();
    ASSERT_TRUE(StartCalculations(std::make_unique<ScriptedController>("Fractional", &observer, log,
                                                                       std::map<std::string, Script>{{"", {.steps = 0}}})));
    WaitForCalculations();
    EXPECT_EQ(Samples(), (std::vector<std::string>{""}));
}

TEST_F(Controller, InterruptStopsTheSeriesWithinAStep) {
    Options.WholeFile = true;
    ASSERT_TRUE(StartCalculations(std::make_unique<ScriptedController>(
        "Fractional", &observer, log, std::map<std::string, Script>{{"S2", {.untilStopped = true}}})));
    while (log.rowsUntilStopped.load() < 3) std::this_thread::yield();
    EXPECT_TRUE(CalculationsActive());
    // The refused start must leave the current run untouched, which the interrupt below then ends
    // as usual.
    EXPECT_FALSE(StartCalculations("Fractional"));  // one run at a time
    InterruptCalculations();
    WaitForCalculations();

    EXPECT_EQ(Samples(), (std::vector<std::string>{"S1", "S2"}));
    EXPECT_EQ(recorder.Texts(Kind::LineMessage), (std::vector<std::string>{"Calculations terminated"}));
    EXPECT_EQ(observer.ended.load(), 1);
    // Every row is whole.
    const std::vector<std::string> rows = MainRows();
    const std::size_t fields = Fields(rows[0], ',').size();
    // The header, two rows of S1 and at least the three rows of S2 waited for above make six; more
    // may be written before the stop arrives.
    ASSERT_GE(rows.size(), 6u);
    for (const std::string& row : rows) EXPECT_EQ(Fields(row, ',').size(), fields) << row;
    EXPECT_EQ(SampleOf(rows.back()), "S2");
    // Now a new run may start.
    EXPECT_TRUE(StartCalculations(std::make_unique<ScriptedController>("Unknown", &observer, log,
                                                                       std::map<std::string, Script>{})));
}

// A window that stops the worker first and the controller after it: the
// controller must not start the next sample in between.
TEST_F(Controller, StoppingTheWorkerEndsTheSeries) {
    Options.WholeFile = true;
    ASSERT_TRUE(StartCalculations(std::make_unique<ScriptedController>(
        "Fractional", &observer, log, std::map<std::string, Script>{{"S1", {.untilStopped = true}}})));
    while (log.rowsUntilStopped.load() < 1) std::this_thread::yield();
    // Stops through the controller object itself, not through InterruptCalculations, while S1 is
    // in its endless loop. S2 in the log would mean that the controller took the stopped worker
    // for a finished one.
    CurrentCalcThread->TerminateThreads();
    WaitForCalculations();
    EXPECT_EQ(Samples(), std::vector<std::string>{"S1"});
    EXPECT_EQ(observer.ended.load(), 1);
}

// The message names the file that could not be prepared and the system's reason.
TEST_F(Controller, ResultFilesThatCannotBePrepared) {
    // A folder where a result file of the prefix goes.
    std::filesystem::create_directory(dir.file("Klv_Otpt_FRAC_Cpx_MAG.csv"));
    // Preparation fails before any worker is created, yet the run still has to report its end
    // once, which Run checks.
    Run();
    EXPECT_TRUE(log.started.empty());
    EXPECT_EQ(recorder.Texts(Kind::LineMessage),
              std::vector<std::string>{"Cannot open file for export " + dir.file("Klv_Otpt_FRAC_Cpx_MAG.csv") +
                                       ": a folder has the name of a result file. The result files of the run "
                                       "before stay as they were."});

    // A header file that cannot be created: the prefix's folder is missing.
    std::filesystem::remove(dir.file("Klv_Otpt_FRAC_Cpx_MAG.csv"));
    recorder.Clear();
    observer.ended = 0;
    Options.Initial_Dir = dir.file("missing") + "/";
    Run();
    EXPECT_TRUE(log.started.empty());
    EXPECT_EQ(recorder.Texts(Kind::LineMessage),
              std::vector<std::string>{"Cannot open file for export " + dir.file("missing/Klv_Otpt_FRAC__.csv") +
                                       ": No such file or directory. The result files of the run before stay as "
                                       "they were."});
}

TEST_F(Controller, ADelimiterEqualToTheDecimalSeparatorIsRefused) {
    Options.CSV_Delimiter = ',';
    // With a comma for both, a number such as 0,5 would read back as two fields.
    Options.DecimalSeparator = ',';
    Run();
    EXPECT_TRUE(log.started.empty());
    // The refusal has to come before the files are prepared, or the results of an earlier run
    // would be lost for nothing.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    EXPECT_EQ(recorder.Texts(Kind::LineMessage),
              std::vector<std::string>{"The CSV delimiter and the decimal separator are the same character (,), so the "
                                       "result files could not be read back. Choose different ones in the options. "
                                       "Calculation aborted."});
}

TEST_F(Controller, PrefixFromAFileKeepsItsFileName) {
    Options.Saving_Dir = dir.dir();
    // Only run1 is kept from this path; the folder part is dropped and the files go to Saving_Dir.
    Options.User_prefix = "../elsewhere/run1";
    Run();
    EXPECT_EQ(log.started.at(0).prefix, dir.file("run1_FRAC"));
    EXPECT_TRUE(std::filesystem::exists(dir.file("run1_FRAC__.csv")));
}

TEST_F(Controller, AProfileRunWithoutAStartingMeltAndAnUnknownWordRunNothing) {
    struct Case {
        const char* option;
        std::vector<std::string> output, messages;
    };
    Profile_Assemblage.Data = {MeltAtoms("P")};
    Profile_Assemblage.Data[0].Val[oSiO2] = 1;  // no starting melt
    const Case cases[] = {
        {"Profile_IC", {"Define the starting melt composition for calulation, please"}, {}},
        {"Nonsense", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        recorder.Clear();
        observer.ended = 0;
        Run({}, c.option);
        EXPECT_EQ(recorder.Texts(Kind::Output), c.output);
        EXPECT_EQ(recorder.Texts(Kind::LineMessage), c.messages);
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));  // no file touched
        EXPECT_TRUE(log.started.empty());
    }
}

// An unexpected failure of the controller itself is reported, not taken for success.
TEST_F(Controller, AnUnexpectedFailureIsShown) {
    // Throws on the controller's side, where no worker exists yet to catch and report the error.
    struct Failing : TKelvatunCalcThread {
        using TKelvatunCalcThread::TKelvatunCalcThread;
        bool fatal = false;
        std::unique_ptr<TRunWorker> CreateWorker(std::string_view, TSampleStart) override {
            if (fatal) throw FatalError();  // raised without a text in ErrorMessage
            throw std::runtime_error("no worker");
        }
    };
    for (const bool fatal : {false, true}) {
        SCOPED_TRACE(fatal);
        recorder.Clear();
        observer.ended = 0;
        auto failing = std::make_unique<Failing>("Fractional", &observer);
        // Set before the start, since the controller is handed over and may already be running
        // once StartCalculations returns.
        failing->fatal = fatal;
        ASSERT_TRUE(StartCalculations(std::move(failing)));
        WaitForCalculations();
        EXPECT_EQ(recorder.Texts(Kind::LineMessage),
                  std::vector<std::string>{fatal ? "Calculation aborted." : "Calculation aborted: no worker"});
        EXPECT_EQ(observer.ended.load(), 1);
        EXPECT_FALSE(CalculationsActive());
    }
}

// A controller whose thread cannot be started: the error reaches the caller
// and the next run can still start.
TEST_F(Controller, AControllerThatCannotStartLeavesNoRunBehind) {
    struct Spent : TKelvatunCalcThread {
        using TKelvatunCalcThread::TKelvatunCalcThread;
        void Execute() override {}
    };
    // Gets no observer, so the single RunEnded expected at the end comes from the second
    // controller alone.
    auto spent = std::make_unique<Spent>("Nonsense");
    spent->RunHere();  // a worker is started once: Start now fails
    EXPECT_THROW(StartCalculations(std::move(spent)), std::logic_error);
    EXPECT_FALSE(CalculationsActive());
    EXPECT_TRUE(StartCalculations(std::make_unique<ScriptedController>("Nonsense", &observer, log,
                                                                       std::map<std::string, Script>{})));
    WaitForCalculations();
    EXPECT_EQ(observer.ended.load(), 1);
}

TEST_F(Controller, StartSelectsTheElementsOfTheDataFile) {
    ClearDataFileColumns();
    DataFile_Columns[DataColumnOfVolatile(vH)] = 14;
    DataFile_Columns[DataColumnOfVolatile(vSplus)] = 15;
    DataFile_Columns[DataColumnOfTrace(7)] = 16;
    // Elements without a column in the data file: a whole-file run has to replace this selection,
    // not add to it.
    Selected_Volatiles = {vCplus};
    Selected_Traces = {21};
    SelectElementsForRun();  // not the whole file: only O is added
    EXPECT_EQ(Selected_Volatiles, (std::vector<int>{vCplus, vO}));
    EXPECT_EQ(Selected_Traces, std::vector<int>{21});
    Options.WholeFile = true;
    // An unknown option runs no calculation, but the selection is made at the start all the same,
    // so its result can be seen alone.
    ASSERT_TRUE(StartCalculations("Nonsense"));
    WaitForCalculations();
    // The single column for vSplus brings in vSminus as well, and vO is added though it has no
    // column; vCplus is gone.
    EXPECT_EQ(Selected_Volatiles, (std::vector<int>{vH, vSminus, vSplus, vO}));
    EXPECT_EQ(Selected_Traces, std::vector<int>{7});
    ClearDataFileColumns();
}

TEST(MemoryCaption, LastTwelveCharactersAreReplaced) {
    const std::string text = MemoryCaptionText();
    ASSERT_EQ(text.size(), 12u);
    // Nine characters for the number and three for the unit make up the twelve.
    EXPECT_EQ(text.substr(9), " Mb");
    EXPECT_EQ(ReplaceMemoryCaption("Kelvatun 4.2.6.3     1.234 Mb", "    5.678 Mb"), "Kelvatun 4.2.6.3     5.678 Mb");
    // A title shorter than twelve characters is replaced as a whole, so the cut cannot start
    // before its beginning.
    EXPECT_EQ(ReplaceMemoryCaption("short", "    5.678 Mb"), "    5.678 Mb");
}

}  // namespace
