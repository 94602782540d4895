#pragma once
// The run controller: one thread per run that sets up the result files of the
// chosen calculation and runs its worker on the sample on screen, or on every
// sample of the data file. A whole-file crystallisation or reverse run
// computes its samples side by side (Parallelism), each worker with its own
// model sets and engines, and hands their output on in the file's order, so
// that the panes and files are those of a run one sample after another (the
// sample whose turn it is goes out as it is computed, the later ones are held
// until their turn); the other calculations run one worker at a time.
//
// Starting a run (StartCalculations, on the window's thread) takes the run's
// own copies of the settings, the chosen models, the mineral options and the
// samples there and then, so nothing the window does later reaches the run.
// The controller's thread then
//   1. builds the output prefix (the user's prefix in the saving folder, else
//      the default prefix in the initial folder, plus the calculation's
//      suffix, such as "_FRAC"),
//   2. installs the run's settings on its own thread,
//   3. begins the run's set of result files: the old result files of the
//      prefix (the names that a run of its kind writes, matched literally;
//      result_file_names.h) stay until the run has its first result, which
//      replaces them (TResultFileSet),
//   4. writes the header lines of the main tables,
//   5./6. runs one worker per sample; every worker gets the run's settings to
//      install on its own thread and a copy of its sample; only the first has
//      FirstAnalysis set; a worker that sets TerminateAllAnalyses ends the
//      series (the samples after it computed side by side are dropped),
//   7. turns a file that cannot be prepared into the message "Cannot open file
//      for export " + the file + ": " + the system's reason, adding that the
//      result files of the run before stay,
//   8. shows the run's error message, if any, in an information box and tells
//      the window that the run has ended.
// Interrupting (InterruptCalculations) stops the controller and its workers
// together; each worker stops at its next check, within a step. No new run can
// start until the old one has ended.
//
// The controller reaches the window only through the window link and its
// run observer.

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/declarations.h"
#include "core/program_state.h"
#include "engine/calc_worker.h"
#include "run/classif_file_output.h"
#include "run/frac_file_output.h"
#include "run/norm_file_output.h"
#include "run/mla_file_output.h"
#include "run/result_file_set.h"
#include "run/reverse_file_output.h"
#include "run/run_selection.h"

namespace klv {

// ---- the calculation words ------------------------------------------------------------
inline constexpr std::string_view Calc_Fractional = "Fractional";
inline constexpr std::string_view Calc_IronLoss = "IronLoss";
inline constexpr std::string_view Calc_Reverse = "Reverse";
inline constexpr std::string_view Calc_Norm = "Norm";
inline constexpr std::string_view Calc_ClassifDiagram = "ClassifDiagram";
inline constexpr std::string_view Calc_MLA = "MLA";
inline constexpr std::string_view Calc_MELTS = "MELTS";
inline constexpr std::string_view Calc_Profile_IC = "Profile_IC";
inline constexpr std::string_view Calc_Profile_CR = "Profile_CR";

// The texts of the controller.
inline constexpr std::string_view StartCaption_Text = "Start calculations";
inline constexpr std::string_view InterruptCaption_Text = "Interrupt calculations";
inline constexpr std::string_view CalculationsTerminated_Text = "Calculations terminated";
inline constexpr std::string_view DefineStartingMelt_Text = "Define the starting melt composition for calulation, please";

// ---- what the window learns besides the window link ----------------------------------

class TRunObserver {
public:
    virtual ~TRunObserver() = default;
    // The 12-character memory text that ends the window caption has a new
    // value (before each sample's worker starts).
    virtual void MemoryCaption(const std::string& Text) { (void)Text; }
    // The run's final block has run: the start button reads "Start
    // calculations" again and the model lists are enabled. Called on the
    // controller's thread once per run; it must not wait for the run.
    virtual void RunEnded() {}
    // An iron-loss run has corrected an inclusion: its melt (oxide form) and
    // name become the starting melt of the diffusion-profile runs, with
    // reheating switched on. Called on the worker's thread; must not wait.
    virtual void ProfileHandOver(const TAnalysis& Melt, const std::string& Name) {
        (void)Melt;
        (void)Name;
    }
    // A diffusion-profile run that started from the previous result has
    // ended: that setting goes off again. Called on the worker's thread.
    virtual void PreviousResultUsed() {}
};

// ---- one worker of a series -------------------------------------------------------------

// What the controller hands the worker of one sample.
struct TSampleStart {
    bool FirstAnalysis = false;      // the first sample of the run
    TAssemblage Current_Assemblage;  // the worker's own copy of the sample
    TRunSettings Settings;           // the run's settings, output prefix included
};

// A worker as the controller drives it: created with its sample, started,
// waited for, asked whether the series ends, then freed.
class TRunWorker {
public:
    virtual ~TRunWorker() = default;
    virtual TCalcWorker& Worker() = 0;
    // Read after the worker has ended: true stops the series.
    virtual bool TerminateAllAnalyses() const = 0;
};

// The usual worker: a TCalcWorker with the fields TerminateAllAnalyses (and
// FirstAnalysis, Current_Assemblage, filled by the set-up).
template <class W>
class TRunWorkerOf : public TRunWorker {
public:
    explicit TRunWorkerOf(std::unique_ptr<W> Worker) : worker_(std::move(Worker)) {}
    ~TRunWorkerOf() override {
        worker_->Terminate();
        worker_->WaitFor();
    }
    TCalcWorker& Worker() override { return *worker_; }
    bool TerminateAllAnalyses() const override { return worker_->TerminateAllAnalyses; }
    W& Get() { return *worker_; }

private:
    std::unique_ptr<W> worker_;
};

// ---- the controller ------------------------------------------------------------------

class TSideBySideRun;

class TKelvatunCalcThread : public TCalcWorker {
public:
    // Takes the run's copies of Frac_Param, Options, SetofMineralOptions,
    // Fractionation_Models, Default_Assemblage, DataFile_Assemblages and
    // Profile_Assemblage: construct it on the window's thread.
    explicit TKelvatunCalcThread(std::string CalculationOption, TRunObserver* Observer = nullptr);
    ~TKelvatunCalcThread() override;

    // The calculation to run (one of the words above).
    const std::string CalculationOption;

    // Asks the running worker to stop; neither waits nor frees (window's thread).
    // The series ends with it: no further sample starts, whether or not the
    // controller itself is asked to stop afterwards.
    void TerminateThreads();
    // Asks the controller and its worker to stop together.
    void Interrupt();
    // True once the final block has run.
    bool Ended() const { return ended_.load(); }

    // The text handed to OutputNewLine and ShowNewLine.
    std::string NewLine;
    // Appends NewLine to the results pane / shows it in an information box.
    void OutputNewLine();
    void ShowNewLine();

    // The run's own copies, taken when the run was started.
    TParameters CurrentFracParam;
    TOptions CurrentOptions;  // its ExportFilePrefix is set by the set-up
    TSetOfMineralOptions CurrentMineralOptions{};
    TFractionationModels CurrentModels{};
    TAssemblage OnScreenSample;        // Default_Assemblage
    TMELTS_Param CurrentMELTSParam;    // MELTS_Param
    std::vector<int> CurrentTraces;     // the element selection of the window
    std::vector<int> CurrentVolatiles;
    TSetOfAssemblages Samples;         // DataFile_Assemblages
    TAssemblage ProfileSample;         // Profile_Assemblage

    // The run's settings with its current options.
    TRunSettings RunSettings() const;

    // How many analyses of a whole-file crystallisation or reverse run are
    // computed side by side: 0, the machine's count of hardware threads; 1,
    // one after another. Set before the start.
    unsigned Parallelism = 0;
    // Set when the run's analyses were computed side by side.
    std::atomic<bool> SideBySideUsed{false};

protected:
    void Execute() override;

    // The worker of one sample of the calculation: the crystallisation worker
    // for "Fractional". Published in its worker global while it lives.
    virtual std::unique_ptr<TRunWorker> CreateWorker(std::string_view Calculation, TSampleStart Start);

    // Set-ups of the calculations.
    void RunFractional();
    void RunNorm();
    void RunClassifDiagram();
    void RunReverse();
    void RunMLA();
    void RunProfile(std::string_view Calculation);
    // The iron-loss correction (iron_loss_run.cpp).
    void RunIronLoss();
    std::unique_ptr<TRunWorker> CreateIronLossWorker(TSampleStart Start);
    // The two diffusion-profile runs (profile_run.cpp).
    void RunProfileWorker(std::string_view Calculation);
    std::unique_ptr<TRunWorker> CreateProfileWorker(std::string_view Calculation, TSampleStart Start);
    // Names in the report the temporary files of LAST_RES.DAT that a run
    // ended while it replaced the file left.
    void NameLastResultLeftovers();
    TRunObserver* Observer() const { return observer_; }
    // The MELTS input file of the sample on screen, in the program's folder.
    void WriteMELTSInput();
    // False, with the message in ErrorMessage, when the CSV delimiter equals
    // the decimal separator: nothing is written then.
    bool ResultFormatUsable();

    // Steps of the run set-up (prefix, publish, old files, sample loop).
    void MakeOutputPrefix(std::string_view Suffix);
    void Publish();
    // Begins the run's set of result files (see TResultFileSet) and names in
    // the report the temporary files a run of the prefix that did not end left.
    void BeginResultFiles(TResultCommit When);
    // Ends it: a run without a result removes its own temporary files and says
    // that the result files of the run before stay.
    void EndResultFiles();
    // The message of a run whose result files could not be written: the file
    // and the system's reason.
    std::string ResultFilesNotWrittenText(const EInOutError& Error) const;
    // ReplaceStops: the on-screen stop conditions replace a sample's unless
    // StopParamsFromFile (the melt liquidus assemblage keeps each sample's).
    void RunSamples(std::string_view Calculation, bool NameFirstAnalysis, bool ReplaceStops = true);
    // Runs one worker to its end; returns its TerminateAllAnalyses.
    bool RunWorker(std::string_view Calculation, TSampleStart Start);
    // What the worker of sample i of the data file starts with.
    TSampleStart SampleStart(std::size_t i, bool ReplaceStops);
    // The analyses of the data file side by side on Threads threads, their
    // output delivered in the file's order. False, with nothing run, when
    // the run's models cannot be built for each worker.
    bool RunSamplesSideBySide(std::string_view Calculation, bool ReplaceStops, unsigned Threads);

private:
    void FinalBlock();

    TRunObserver* observer_;
    std::mutex workerLock_;
    TRunWorker* current_ = nullptr;
    std::shared_ptr<TSideBySideRun> sideBySide_;  // while analyses run side by side
    std::atomic<bool> ended_{false};
    TFracFileOutput fracOutput_;
    // The norm and classification runs: their writers, the melt's position in
    // each sample, the norm's active elements and the ignore-errors answer
    // carried from one worker to the next.
    std::unique_ptr<TRunWorker> CreateNormWorker(std::string_view Calculation, TSampleStart& Start);
    TNormFileOutput normOutput_;
    TClassifFileOutput classifOutput_;
    int meltIndex_ = 0;
    std::vector<int> normVolatiles_, normTraces_;
    bool carriedIgnoreError_ = false;
    TMLAFileOutput mlaOutput_;
    TReverseFileOutput reverseOutput_;
};

// ---- the run in progress ---------------------------------------------------------------

// The controller of the last run started (null before the first); it stays
// valid until the next run starts, so the trace models may ask it which
// calculation is running.
extern TKelvatunCalcThread* CurrentCalcThread;

// Starts a run of the calculation: selects the run's elements and starts a
// controller. False, and nothing started or changed, while a run is active or
// ending. Call it on the window's thread.
bool StartCalculations(const std::string& CalculationOption, TRunObserver* Observer = nullptr);
// Starts a prepared controller (tests give one of their own). A thread that
// cannot be started raises its error and leaves no run active.
bool StartCalculations(std::unique_ptr<TKelvatunCalcThread> Controller);
// True from a successful start until the run's final block has run.
bool CalculationsActive();
// Stops the run (the controller and its worker together) without waiting.
void TerminateCalculations();
// The start button's interruption: stops the run and shows "Calculations
// terminated".
void InterruptCalculations();
// Waits until the controller's thread has ended (tests, programs without a
// window). The window must not block in it while the run may still call the
// window: it stops the run and processes its events until CalculationsActive()
// is false, then calls it.
void WaitForCalculations();

// The memory text of the window caption: the allocated memory in Mb,
// "%9.3f" + " Mb" (12 characters).
std::string MemoryCaptionText();
// Caption with its last 12 characters replaced by Text.
std::string ReplaceMemoryCaption(const std::string& Caption, const std::string& Text);

// The part after the last '/' or '\' (a prefix read from a file).
std::string PrefixFileNamePart(std::string_view Prefix);

// The output prefix of a run with the options o: the user's prefix in the
// saving folder (the initial folder when that is empty), else the default
// prefix in the initial folder; then Suffix (such as "_FRAC").
std::string OutputPrefix(const TOptions& o, std::string_view Suffix);

}  // namespace klv
