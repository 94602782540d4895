#include "run/calc_thread.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "core/assemblage.h"
#include "core/exceptions.h"
#include "core/mole_conversions.h"
#include "core/number_utils.h"
#include "program/model_registry.h"
#include "program/program_defaults.h"
#include "core/window_link.h"
#include "engine/classif_thread.h"
#include "engine/frac_thread.h"
#include "engine/norm_thread.h"
#include "engine/mla_thread.h"
#include "engine/reverse_thread.h"
#include "files/workbook_export.h"
#include "run/melts_input.h"
#include "run/prefix_lock.h"
#include "run/result_file.h"
#include "run/result_file_set.h"
#include "run/run_parameter_files.h"

namespace klv {

namespace fs = std::filesystem;

// ---- helpers -----------------------------------------------------------------------------

std::string PrefixFileNamePart(std::string_view Prefix) {
    const std::size_t cut = Prefix.find_last_of("/\\");
    return std::string(cut == std::string_view::npos ? Prefix : Prefix.substr(cut + 1));
}

std::string OutputPrefix(const TOptions& o, std::string_view Suffix) {
    std::string folder, name = PrefixFileNamePart(o.User_prefix);
    if (!name.empty()) {
        folder = o.Saving_Dir.empty() ? o.Initial_Dir : o.Saving_Dir;
    } else {
        folder = o.Initial_Dir;
        name = PrefixFileNamePart(o.Default_prefix);
    }
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder + name + std::string(Suffix);
}

std::string MemoryCaptionText() {
    return Format("%9.3f", {static_cast<double>(AllocatedMemorySize()) / 1000000.0}) + " Mb";
}

std::string ReplaceMemoryCaption(const std::string& Caption, const std::string& Text) {
    const std::size_t keep = Caption.size() > 12 ? Caption.size() - 12 : 0;
    return Caption.substr(0, keep) + Text;
}

namespace {

// The crystallisation worker of one sample, published in FracThread while it
// lives: the global is cleared before the worker is freed.
class TFracRunWorker : public TRunWorkerOf<TFracThread> {
public:
    explicit TFracRunWorker(std::unique_ptr<TFracThread> Worker) : TRunWorkerOf(std::move(Worker)) {
        FracThread = &Get();
    }
    ~TFracRunWorker() override {
        Get().Terminate();
        Get().WaitFor();
        if (FracThread == &Get()) FracThread = nullptr;
    }
};

// The norm and classification workers of one sample; the ignore-errors
// answer goes back to the controller when the worker is freed.
template <class W>
class TNormRunWorker : public TRunWorkerOf<W> {
public:
    TNormRunWorker(std::unique_ptr<W> Worker, bool& Carried) : TRunWorkerOf<W>(std::move(Worker)), carried_(Carried) {}
    ~TNormRunWorker() override {
        this->Get().Terminate();
        this->Get().WaitFor();
        carried_ = this->Get().Ignore_Error;
    }

private:
    bool& carried_;
};

// A worker published in its global while it lives.
template <class W>
class TPublishedRunWorker : public TRunWorkerOf<W> {
public:
    TPublishedRunWorker(std::unique_ptr<W> Worker, W*& Global) : TRunWorkerOf<W>(std::move(Worker)), global_(Global) {
        global_ = &this->Get();
    }
    ~TPublishedRunWorker() override {
        this->Get().Terminate();
        this->Get().WaitFor();
        if (global_ == &this->Get()) global_ = nullptr;
    }

private:
    W*& global_;
};

}  // namespace

// The meeting point of the controller and the workers of a run whose
// analyses compute side by side (RunSamplesSideBySide).
class TSideBySideRun {
public:
    std::mutex lock;
    std::condition_variable changed;
    bool interrupted = false;
    std::vector<TCalcWorker*> workers;  // the workers started and not yet waited for

    void Interrupt() {
        std::lock_guard<std::mutex> guard(lock);
        interrupted = true;
        for (TCalcWorker* w : workers) w->Terminate();
        changed.notify_all();
    }
};

// ---- the controller ------------------------------------------------------------------

TKelvatunCalcThread::TKelvatunCalcThread(std::string Option, TRunObserver* Observer)
    : CalculationOption(std::move(Option)),
      CurrentFracParam(Frac_Param),
      CurrentOptions(Options),
      CurrentMineralOptions(SetofMineralOptions),
      CurrentModels(Fractionation_Models),
      OnScreenSample(Default_Assemblage),
      CurrentMELTSParam(MELTS_Param),
      CurrentTraces(Selected_Traces),
      CurrentVolatiles(Selected_Volatiles),
      Samples(DataFile_Assemblages),
      ProfileSample(Profile_Assemblage),
      observer_(Observer) {}

TKelvatunCalcThread::~TKelvatunCalcThread() {
    // The thread uses the members: it ends before they go.
    Interrupt();
    WaitFor();
}

TRunSettings TKelvatunCalcThread::RunSettings() const {
    return TRunSettings{CurrentFracParam, CurrentOptions, CurrentMineralOptions, CurrentModels, CurrentTraces,
                        CurrentVolatiles};
}

void TKelvatunCalcThread::OutputNewLine() { WindowLink().AddLineToOutput(NewLine); }

void TKelvatunCalcThread::ShowNewLine() { WindowLink().ShowLineMessage(NewLine); }

void TKelvatunCalcThread::TerminateThreads() {
    // The controller first: otherwise the worker could end and the next
    // sample's worker start before the window asks the controller to stop.
    // A worker published after this sees the request.
    Terminate();
    std::lock_guard<std::mutex> guard(workerLock_);
    if (current_ != nullptr) current_->Worker().Terminate();
    if (sideBySide_) sideBySide_->Interrupt();
}

void TKelvatunCalcThread::Interrupt() { TerminateThreads(); }

void TKelvatunCalcThread::Execute() {
    ErrorMessage.clear();
    try {
        if (CurrentOptions.Initial_Dir.empty()) CurrentOptions.Initial_Dir = DetermineProgramFolder();
        const std::string_view c = CalculationOption;
        if (c == Calc_Fractional)
            RunFractional();
        else if (c == Calc_MELTS)
            WriteMELTSInput();
        else if (c == Calc_Norm)
            RunNorm();
        else if (c == Calc_ClassifDiagram)
            RunClassifDiagram();
        else if (c == Calc_Reverse)
            RunReverse();
        else if (c == Calc_MLA)
            RunMLA();
        else if (c == Calc_IronLoss)
            RunIronLoss();
        else if (c == Calc_Profile_IC || c == Calc_Profile_CR)
            RunProfile(c);
        // Any other word runs nothing.
    } catch (const ETTerminate&) {
        // interrupted: nothing more to say
    } catch (const FatalError&) {
        // The text is in ErrorMessage; an abort without one still says so.
        if (ErrorMessage.empty()) ErrorMessage = "Calculation aborted.";
    } catch (const EInOutError& e) {
        ErrorMessage = ResultFilesNotWrittenText(e);
    } catch (const std::exception& e) {
        ErrorMessage = std::string("Calculation aborted: ") + e.what();
    } catch (...) {
        ErrorMessage = "Calculation aborted: unknown error";
    }
    try {
        EndResultFiles();
    } catch (...) {
        // the window is gone; the run ends all the same
    }
    FinalBlock();
}

namespace {

// The kind of run whose result files a calculation writes.
TResultRun ResultRunOf(std::string_view Calculation) {
    if (Calculation == Calc_Fractional) return TResultRun::Fractional;
    if (Calculation == Calc_Reverse) return TResultRun::Reverse;
    if (Calculation == Calc_MLA) return TResultRun::LiquidusAssemblage;
    if (Calculation == Calc_Norm) return TResultRun::Norm;
    if (Calculation == Calc_ClassifDiagram) return TResultRun::Classification;
    if (Calculation == Calc_IronLoss) return TResultRun::IronLoss;
    if (Calculation == Calc_Profile_IC) return TResultRun::InstantCooling;
    if (Calculation == Calc_Profile_CR) return TResultRun::CoolingRate;
    return TResultRun::Any;
}

}  // namespace

void TKelvatunCalcThread::BeginResultFiles(TResultCommit When) {
    TResultFileSet& set = RunResultFiles();
    set.Begin(CurrentOptions.ExportFilePrefix, When, ResultRunOf(CalculationOption));
    if (!set.PutBack().empty()) {
        NewLine = PutBackFilesText(CurrentOptions.ExportFilePrefix, set.PutBack());
        OutputNewLine();
    }
    if (!set.Kept().empty()) {
        NewLine = KeptFilesText(set.Kept());
        OutputNewLine();
    }
    const std::vector<std::string> leftovers = set.Leftovers();
    if (leftovers.empty()) return;
    NewLine = LeftoverFilesText("A run of " + CurrentOptions.ExportFilePrefix + " that did not end left temporary files",
                                leftovers);
    OutputNewLine();
}

void TKelvatunCalcThread::EndResultFiles() {
    TResultFileSet& set = RunResultFiles();
    const bool hadFiles = set.HadFilesBefore();
    const std::vector<std::string> takenBack = set.TakenBack();
    const std::string lost = set.Lost();
    const std::vector<TResultFileSet::TFileReason> notWritten = set.NotWrittenFiles();
    const TResultFileSet::TEnd end = set.End();
    if (!end.Began) return;
    if (end.Committed) {
        // Files written whole that failed: the run before's stay.
        for (const TResultFileSet::TFileReason& file : notWritten) {
            NewLine = NotWrittenFileText(file.File, file.Reason);
            OutputNewLine();
        }
        // Rows that could not be written whole, each taken back.
        for (const std::string& note : takenBack) {
            NewLine = note;
            OutputNewLine();
        }
    }
    if (!lost.empty()) {
        NewLine = lost;
        OutputNewLine();
    }
    if (!end.Committed) {
        const std::string failure = set.FailedWrite();
        if (!failure.empty() && ErrorMessage.find(failure) == std::string::npos) {
            NewLine = "Could not write " + failure + ".";
            OutputNewLine();
        }
        // The diffusion-profile workers say it themselves, with the previous result.
        if (CalculationOption != Calc_Profile_IC && CalculationOption != Calc_Profile_CR) {
            NewLine = hadFiles ? "No result was written, so no result file was replaced: the result files of the run "
                                 "before stay."
                               : "No result was written, so no result file was made.";
            OutputNewLine();
        }
    }
    for (const TResultFileSet::TFileReason& folder : end.NotSynced) {
        NewLine = FolderNotSyncedText(folder.File, folder.Reason);
        OutputNewLine();
    }
    for (const TResultFileSet::TFileReason& file : end.NotRemoved) {
        NewLine = "The temporary file " + file.File + " could not be removed: " + file.Reason + ".";
        OutputNewLine();
    }
}

std::string TKelvatunCalcThread::ResultFilesNotWrittenText(const EInOutError& Error) const {
    // Refused before any file was touched: the refusal says it all.
    if (dynamic_cast<const EPrefixInUse*>(&Error) != nullptr || dynamic_cast<const EPrefixNotLocked*>(&Error) != nullptr)
        return Error.what();
    const TResultFileSet& set = RunResultFiles();
    std::string failure = set.FailedWrite();
    if (failure.empty()) failure = Error.what();
    std::string text = "Cannot open file for export " + failure + ".";
    if (!set.Committed()) text += " The result files of the run before stay as they were.";
    return text;
}

void TKelvatunCalcThread::FinalBlock() {
    try {
        if (!ErrorMessage.empty()) {
            NewLine = ErrorMessage;
            ShowNewLine();
        }
    } catch (...) {
        // the window is gone; the run ends all the same
    }
    ErrorMessage.clear();
    ended_.store(true);
    if (observer_ != nullptr) {
        try {
            observer_->RunEnded();
        } catch (...) {
        }
    }
}

void TKelvatunCalcThread::RunProfile(std::string_view Calculation) {
    if (ProfileSample.Data.empty() || ProfileSample.Data[0].Val[oSiO2] <= 1.0) {
        NewLine = DefineStartingMelt_Text;
        OutputNewLine();
        return;
    }
    // The run computes with the melt the profile page shows: every volatile
    // and trace element it holds is carried, whatever the selection. Left
    // out, its mass would be lost, and its oxygen would stay as O.
    AddElementsOfMelt(ProfileSample.Data[0], CurrentVolatiles, CurrentTraces);
    RunProfileWorker(Calculation);
}

void TKelvatunCalcThread::WriteMELTSInput() {
    std::string folder = CurrentOptions.Initial_Dir;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    const std::string file = folder + std::string(MELTSInputFileName);
    if (MoleConversions == nullptr) RaiseFatalError("The analysis converter has not been created");
    std::vector<std::string> lines;
    {
        // The converter's developer notes go to this thread's log like any run's.
        InstallRunSettings(RunSettings());
        lines = MELTSInputLines(OnScreenSample, CurrentMELTSParam, *MoleConversions);
    }
    if (DeveloperMode) {
        const TMELTSStartComposition start =
            PrepareMELTSStartComposition(OnScreenSample, CurrentMELTSParam.MELTS_Version, *MoleConversions);
        if (std::fabs(start.UnbalancedO) > 1e-13) {
            NewLine = std::string(UnbalancedMELTSOxygen_Text);
            ShowNewLine();
        }
    }
    try {
        SaveTextFileLines(file, lines);
    } catch (const EInOutError&) {
        ErrorMessage = "Cannot open file for export " + file + ". Check if the file is open in another program.";
        return;
    }
    NewLine = std::string(MELTSInputWritten_Text);
    NewLine += file;
    OutputNewLine();
}

void TKelvatunCalcThread::MakeOutputPrefix(std::string_view Suffix) {
    CurrentOptions.ExportFilePrefix = OutputPrefix(CurrentOptions, Suffix);
}

void TKelvatunCalcThread::Publish() { InstallRunSettings(RunSettings()); }

bool TKelvatunCalcThread::ResultFormatUsable() {
    if (CurrentOptions.CSV_Delimiter != CurrentOptions.DecimalSeparator) return true;
    ErrorMessage = "The CSV delimiter and the decimal separator are the same character (" +
                   std::string(1, CurrentOptions.CSV_Delimiter) +
                   "), so the result files could not be read back. Choose different ones in the options. "
                   "Calculation aborted.";
    return false;
}

void TKelvatunCalcThread::RunFractional() {
    if (!ResultFormatUsable()) return;
    try {
        MakeOutputPrefix("_FRAC");
        Publish();
        BeginResultFiles(TResultCommit::FirstRow);
        WriteFracMainHeaders();
        RunSamples(Calc_Fractional, true);
    } catch (const EInOutError& e) {
        ErrorMessage = ResultFilesNotWrittenText(e);
    }
}

void TKelvatunCalcThread::RunReverse() {
    if (!ResultFormatUsable()) return;
    try {
        MakeOutputPrefix("_REV");
        Publish();
        BeginResultFiles(TResultCommit::FirstRow);
        WriteReverseMainHeaders();
        RunSamples(Calc_Reverse, true);
    } catch (const EInOutError& e) {
        ErrorMessage = ResultFilesNotWrittenText(e);
    }
}

void TKelvatunCalcThread::RunMLA() {
    if (!MLAHasLiquidusModel()) {
        NewLine = "Please choose at least one model for at least one silicate or oxide mineral before starting "
                  "calculations";
        ShowNewLine();
        return;
    }
    if (!ResultFormatUsable()) return;
    try {
        MakeOutputPrefix("_MLA");
        Publish();
        BeginResultFiles(TResultCommit::FirstRow);
        PrintParametersFile_MLA(OnScreenSample.Parameters.pressure.value);
        for (const std::string& line : MLARunDescriptionLines(OnScreenSample.Parameters.pressure.value)) {
            NewLine = line;
            OutputNewLine();
        }
        WriteMLAMainHeaders();
        RunSamples(Calc_MLA, false, false);
    } catch (const EInOutError& e) {
        ErrorMessage = ResultFilesNotWrittenText(e);
    }
}

TSampleStart TKelvatunCalcThread::SampleStart(std::size_t i, bool ReplaceStops) {
    TSampleStart start;
    start.FirstAnalysis = i == 0;
    start.Current_Assemblage = Samples[i];
    if (ReplaceStops && !CurrentOptions.StopParamsFromFile)
        start.Current_Assemblage.Stop_conditions = OnScreenSample.Stop_conditions;
    if (!CurrentOptions.PressureFromFile) start.Current_Assemblage.Parameters = OnScreenSample.Parameters;
    start.Settings = RunSettings();
    return start;
}

void TKelvatunCalcThread::RunSamples(std::string_view Calculation, bool NameFirstAnalysis, bool ReplaceStops) {
    if (Samples.empty()) Samples.resize(1);
    if (CurrentOptions.WholeFile) {
        const unsigned threads = Parallelism != 0 ? Parallelism : std::max(1u, std::thread::hardware_concurrency());
        const bool sideBySide = Calculation == Calc_Fractional || Calculation == Calc_Reverse;
        if (sideBySide && threads > 1 && Samples.size() > 1 &&
            RunSamplesSideBySide(Calculation, ReplaceStops,
                                 static_cast<unsigned>(std::min<std::size_t>(threads, Samples.size()))))
            return;
        for (std::size_t i = 0; i < Samples.size(); ++i) {
            Publish();
            if (RunWorker(Calculation, SampleStart(i, ReplaceStops))) break;
        }
    } else {
        TSampleStart start;
        start.FirstAnalysis = true;
        start.Current_Assemblage = OnScreenSample;
        if (NameFirstAnalysis && !start.Current_Assemblage.Data.empty() &&
            OnScreenSample.Data[0].Name == "EmptyAssemblage")
            start.Current_Assemblage.Data[0].Name = start.Current_Assemblage.Name;
        start.Settings = RunSettings();
        RunWorker(Calculation, std::move(start));
    }
}

namespace {

// The files of the run before could not be replaced: they are back, and
// nothing more of the run is written.
void EndOnFailedReplacement() {
    if (RunResultFiles().CommitFailed()) throw EInOutError(RunResultFiles().CommitFailure());
    // A table of the run was replaced or removed by another: the run ends,
    // and says so when its files are ended.
    if (!RunResultFiles().Lost().empty()) throw ETTerminate("a result table was lost");
}

}  // namespace

bool TKelvatunCalcThread::RunWorker(std::string_view Calculation, TSampleStart Start) {
    const std::string sample = Start.Current_Assemblage.Name;
    std::unique_ptr<TRunWorker> worker = CreateWorker(Calculation, std::move(Start));
    if (!worker) return false;

    // The worker is reachable by an interruption from here until it is freed.
    struct Slot {
        TKelvatunCalcThread& owner;
        Slot(TKelvatunCalcThread& c, TRunWorker* w) : owner(c) {
            std::lock_guard<std::mutex> guard(owner.workerLock_);
            owner.current_ = w;
            if (owner.Terminated()) w->Worker().Terminate();
        }
        ~Slot() {
            std::lock_guard<std::mutex> guard(owner.workerLock_);
            owner.current_ = nullptr;
        }
    };
    bool stopSeries = false;
    {
        Slot slot(*this, worker.get());
        if (observer_ != nullptr) observer_->MemoryCaption(MemoryCaptionText());
        if (!Terminated()) {
            worker->Worker().Start();
            worker->Worker().WaitFor();
        }
        stopSeries = worker->TerminateAllAnalyses();
        const std::string& failure = worker->Worker().UnhandledError();
        if (!failure.empty()) {
            NewLine = "The calculation of " + sample + " stopped on an unexpected error: " + failure +
                      ". Calculation aborted.";
            OutputNewLine();
        }
    }
    worker.reset();
    if (Terminated()) throw ETTerminate("terminating thread");
    EndOnFailedReplacement();
    return stopSeries;
}

// ---- analyses side by side -------------------------------------------------------------
//
// Each analysis of the file gets its own worker thread, which builds its own
// model sets and engines from the registry. The controller hands the output
// of the analyses to the window and the files strictly in the file's order,
// so the panes and files are those of a run one analysis after another:
//  - the analysis whose turn it is (the first of the file not yet out) goes
//    out as it is computed: when its turn comes, what it has held so far goes
//    out, and from then on its lines, boxes, questions and rows go straight to
//    the window and the files, as in a run one analysis after another;
//  - every analysis after it holds back what it reports and writes until its
//    own turn comes;
//  - a question (Abort/Ignore, Yes/Abort) waits for its analysis's turn.
//    Once the asking analysis has ended, the analyses computed beside it
//    under the old answer are computed again;
//  - an analysis that ends the series (a refusal, an Abort) ends it: the
//    analyses after it are dropped;
//  - an interruption stops every worker within a step. The analysis whose
//    turn it is ends as an interrupted analysis of a run one analysis after
//    another does; nothing of the held analyses goes out, so the output ends
//    at a whole analysis;
//  - when the rows held by an analysis cannot be written at its turn, the
//    files are put back as they were and the analysis is computed again the
//    usual way, writing as it goes, so the failure is reported as in a run
//    one analysis after another. A row that the analysis whose turn it is
//    cannot write raises in its worker, as it would there.


namespace {

enum class TCallKind { Output, DebugOutput, LineMessage, LogLine, DebugPaneShown };

struct THeldCall {
    TCallKind kind;
    std::string text;
};

// What a file was before held writes were made to it: where its bytes are
// (a temporary file while the run has no result), empty when it had none.
struct TFileBefore {
    std::string name;
    std::string path;
    bool existed = false;
    std::uintmax_t size = 0;
    dev_t dev = 0;  // the file, so that only it is cut back
    ino_t ino = 0;
};

bool SameFile(const TFileBefore& Before, const std::string& Path) {
    struct stat st {};
    return ::stat(Path.c_str(), &st) == 0 && st.st_dev == Before.dev && st.st_ino == Before.ino;
}

// Makes held writes; false when one failed: the files are then as they were.
// The run's first result, if they hold it, replaces the files of the run
// before only once every write has been made.
bool WriteHeldOrRestore(const std::vector<TResultFileWrite>& Writes) {
    TResultFileSet& set = RunResultFiles();
    std::vector<TFileBefore> before;
    for (const TResultFileWrite& w : Writes) {
        if (std::any_of(before.begin(), before.end(), [&w](const TFileBefore& b) { return b.name == w.FileName; }))
            continue;
        std::error_code ec;
        TFileBefore b{w.FileName, set.WorkingPath(w.FileName), false, 0};
        struct stat st {};
        b.existed = !b.path.empty() && ::stat(b.path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
        if (b.existed) {
            b.size = static_cast<std::uintmax_t>(st.st_size);
            b.dev = st.st_dev;
            b.ino = st.st_ino;
        }
        before.push_back(std::move(b));
    }
    const std::size_t notes = set.TakenBack().size();
    TResultFileSet::TDeferCommit deferred(set);
    try {
        WriteHeldResults(Writes);
        deferred.Finish();
    } catch (const EInOutError&) {
        // What the writes said of rows taken back no longer holds.
        set.DropTakenBack(notes);
        for (const TFileBefore& b : before) {
            std::error_code ec;
            const std::string now = set.WorkingPath(b.name);
            if (b.existed && now == b.path && SameFile(b, b.path))
                fs::resize_file(b.path, b.size, ec);
            else if (!b.existed && now != b.name)
                set.Forget(b.name);
            else if (!b.existed)
                set.Unmake(b.name, -1);  // a table the writes made, if it is still the one they made
        }
        return false;
    }
    return true;
}

// The length of the longest start of Writes after which no file is left open.
std::size_t ClosedPrefix(const std::vector<TResultFileWrite>& Writes) {
    std::size_t cut = 0;
    long open = 0;
    for (std::size_t i = 0; i < Writes.size(); ++i) {
        if (Writes[i].Kind == TResultFileWrite::TKind::Open) ++open;
        if (Writes[i].Kind == TResultFileWrite::TKind::Close) --open;
        if (open == 0) cut = i + 1;
    }
    return cut;
}

// One analysis computed beside others: its worker, the window link and the
// result-file hold of its thread, and its thread's own models.
class TAnalysisRun final : public TWindowLink, public TResultFileHold, public TWorkerThreadContext {
public:
    TAnalysisRun(TSideBySideRun& Run, std::size_t Index) : Index(Index), run_(Run) {}
    ~TAnalysisRun() override {
        // The thread uses this object to its last moment.
        if (Worker) {
            Worker->Worker().Terminate();
            Worker->Worker().WaitFor();
        }
    }

    const std::size_t Index;
    std::unique_ptr<TRunWorker> Worker;

    // Guarded by the run's lock.
    bool Done = false;             // the worker's thread has left its body
    bool QuestionPending = false;  // the worker waits for its turn to ask
    bool Abandoned = false;        // its output is not wanted: a waiting question ends the worker
    bool Asked = false;            // it asked a question
    // Its turn has come and what it held has gone out: what it reports goes
    // straight to the window. Set by the controller (under both locks).
    std::atomic<bool> Live{false};

    // ---- the controller's thread, when the analysis's turn comes ----

    // Makes the held writes (up to a file the worker still has open, which
    // goes on being held until the worker closes it); from then on the worker
    // writes its rows itself. False when a write failed: the files are then
    // as they were, nothing has gone out and the writes go on being held.
    bool WriteHeld() {
        std::lock_guard<std::mutex> guard(heldLock_);
        const std::size_t cut = ClosedPrefix(writes_);
        const std::vector<TResultFileWrite> now(writes_.begin(), writes_.begin() + static_cast<std::ptrdiff_t>(cut));
        if (!WriteHeldOrRestore(now)) return false;
        openWrites_.assign(writes_.begin() + static_cast<std::ptrdiff_t>(cut), writes_.end());
        writes_.clear();
        writesLive_ = true;
        return true;
    }
    // Hands the held calls to the window, in order, and then lets the worker
    // report straight to it. The worker goes on computing meanwhile; the log
    // lock is not held here, as a worker appending a log line holds it.
    void GoLive() {
        for (;;) {
            std::vector<THeldCall> batch;
            {
                std::lock_guard<std::mutex> guard(heldLock_);
                if (calls_.empty()) {
                    std::lock_guard<std::mutex> runGuard(run_.lock);
                    Live = true;
                    run_.changed.notify_all();
                    return;
                }
                batch.swap(calls_);
            }
            for (const THeldCall& c : batch) Deliver(c, false);
        }
    }

    // ---- the worker's thread ----
    void Enter() override {
        models_ = std::make_unique<TThreadModels>();
        installed_ = std::make_unique<TScopedThreadModels>(*models_);
        link_ = std::make_unique<TScopedThreadWindowLink>(*this);
        hold_ = std::make_unique<TScopedResultFileHold>(*this);
    }
    void Leave() noexcept override {
        // A file left open by a worker that stopped keeps what was written to it.
        try {
            std::lock_guard<std::mutex> guard(heldLock_);
            if (!openWrites_.empty()) WriteHeldResults(openWrites_);
        } catch (...) {
        }
        hold_.reset();
        link_.reset();
        installed_.reset();
        models_.reset();
        std::lock_guard<std::mutex> guard(run_.lock);
        Done = true;
        run_.changed.notify_all();
    }

    void AddLineToOutput(const std::string& NewLine) override { Pass(TCallKind::Output, NewLine); }
    void AddLineToDebugOutput(const std::string& NewLine) override { Pass(TCallKind::DebugOutput, NewLine); }
    void ShowLineMessage(const std::string& NewLine) override { Pass(TCallKind::LineMessage, NewLine); }
    void AppendLogLine(const std::string& Line) override { Pass(TCallKind::LogLine, Line); }
    void ShowDebugPane() override { Pass(TCallKind::DebugPaneShown, std::string()); }
    TAbortIgnore AskAbortOrIgnore(const std::string& Text) override {
        WaitForTurn();
        return InstalledWindowLink().AskAbortOrIgnore(Text);
    }
    TYesAbort AskYesOrAbort(const std::string& Text) override {
        WaitForTurn();
        return InstalledWindowLink().AskYesOrAbort(Text);
    }

    bool Holding() const override {
        std::lock_guard<std::mutex> guard(heldLock_);
        return !writesLive_ || !openWrites_.empty();
    }
    void Hold(TResultFileWrite Write) override {
        std::unique_lock<std::mutex> guard(heldLock_);
        if (!writesLive_) {
            writes_.push_back(std::move(Write));
            return;
        }
        // Its turn has come: the writes to a file opened before it are made
        // once the file is closed; a failure raises here, as a direct write would.
        openWrites_.push_back(std::move(Write));
        if (ClosedPrefix(openWrites_) != openWrites_.size()) return;
        std::vector<TResultFileWrite> now;
        now.swap(openWrites_);
        guard.unlock();
        WriteHeldResults(now);
    }

    // Hands a call to the window. Live: on the worker's thread, which holds
    // the log lock when it appends a log line.
    static void Deliver(const THeldCall& c, bool Live) {
        TWindowLink& w = InstalledWindowLink();
        switch (c.kind) {
            case TCallKind::Output: w.AddLineToOutput(c.text); break;
            case TCallKind::DebugOutput: w.AddLineToDebugOutput(c.text); break;
            case TCallKind::LineMessage: w.ShowLineMessage(c.text); break;
            case TCallKind::DebugPaneShown: w.ShowDebugPane(); break;
            case TCallKind::LogLine:
                if (Live)
                    w.AppendLogLine(c.text);
                else
                    AppendLogLineLocked(c.text);
                break;
        }
    }

private:
    void Pass(TCallKind Kind, const std::string& Text) {
        {
            std::lock_guard<std::mutex> guard(heldLock_);
            if (!Live.load()) {
                calls_.push_back({Kind, Text});
                return;
            }
        }
        Deliver({Kind, Text}, true);
    }

    void WaitForTurn() {
        std::unique_lock<std::mutex> guard(run_.lock);
        Asked = true;
        if (Live.load()) return;
        QuestionPending = true;
        run_.changed.notify_all();
        run_.changed.wait(guard, [this] { return Live.load() || Abandoned || run_.interrupted; });
        QuestionPending = false;
        if (!Live.load()) throw ETTerminate();
    }

    TSideBySideRun& run_;
    std::unique_ptr<TThreadModels> models_;
    std::unique_ptr<TScopedThreadModels> installed_;
    std::unique_ptr<TScopedThreadWindowLink> link_;
    std::unique_ptr<TScopedResultFileHold> hold_;

    // The held output, in order: the worker adds to it until its turn comes.
    // Taken before the run's lock when both are taken.
    mutable std::mutex heldLock_;
    std::vector<THeldCall> calls_;
    std::vector<TResultFileWrite> writes_;
    bool writesLive_ = false;                  // its turn has come for the files
    std::vector<TResultFileWrite> openWrites_;  // the writes to a file opened before that
};

}  // namespace

bool TKelvatunCalcThread::RunSamplesSideBySide(std::string_view Calculation, bool ReplaceStops, unsigned Threads) {
    // Each worker builds the run's models from the registry: every chosen
    // model must be one of the program's.
    {
        TRunSettings check = RunSettings();
        if (!ModelRegistryCreated() || !MapToOwnModels(check, ProgramModelSets(), ProgramModelSets())) return false;
    }
    SideBySideUsed = true;
    const auto run = std::make_shared<TSideBySideRun>();
    {
        std::lock_guard<std::mutex> guard(workerLock_);
        sideBySide_ = run;
        if (Terminated()) run->interrupted = true;
    }
    // The analyses started and not yet gone out, in the file's order (the
    // first is the one whose turn it is): Threads of them compute at a time,
    // and those after a slow one that have ended wait with their output held,
    // up to HeldPerThread * Threads in all.
    std::deque<std::unique_ptr<TAnalysisRun>> flight;
    constexpr std::size_t HeldPerThread = 4;
    const std::size_t inFlight = HeldPerThread * Threads;
    const std::size_t n = Samples.size();
    std::size_t next = 0;  // the next analysis of the file to start

    const auto launch = [&](std::size_t i) {
        auto a = std::make_unique<TAnalysisRun>(*run, i);
        a->Worker = CreateWorker(Calculation, SampleStart(i, ReplaceStops));
        if (!a->Worker) throw std::logic_error("No worker for the calculation " + std::string(Calculation));
        TCalcWorker& w = a->Worker->Worker();
        w.SetThreadContext(a.get());
        {
            std::lock_guard<std::mutex> guard(run->lock);
            if (run->interrupted) w.Terminate();
            run->workers.push_back(&w);
        }
        if (observer_ != nullptr) observer_->MemoryCaption(MemoryCaptionText());
        w.Start();
        return a;
    };
    // Stops a worker whose output is not wanted and waits for it.
    const auto drop = [&](TAnalysisRun& a) {
        TCalcWorker& w = a.Worker->Worker();
        {
            std::lock_guard<std::mutex> guard(run->lock);
            a.Abandoned = true;
            w.Terminate();
            run->changed.notify_all();
        }
        w.WaitFor();
    };
    const auto forget = [&](TAnalysisRun& a) {
        std::lock_guard<std::mutex> guard(run->lock);
        std::erase(run->workers, &a.Worker->Worker());
    };
    const auto dropAll = [&] {
        for (auto& a : flight) {
            drop(*a);
            forget(*a);
        }
        flight.clear();
    };
    // The workers that compute (neither ended nor waiting to ask); under the run's lock.
    const auto computing = [&] {
        return static_cast<std::size_t>(std::count_if(flight.begin(), flight.end(), [](const auto& a) {
            return !a->Done && !a->QuestionPending;
        }));
    };
    const auto canStart = [&] { return next < n && flight.size() < inFlight && computing() < Threads; };

    try {
        bool stopSeries = false;
        while (!stopSeries) {
            EndOnFailedReplacement();
            for (;;) {
                {
                    std::lock_guard<std::mutex> guard(run->lock);
                    if (!canStart()) break;
                }
                if (Terminated()) break;
                flight.push_back(launch(next++));
            }
            if (flight.empty() || Terminated()) break;
            TAnalysisRun& head = *flight.front();
            bool computedAgain = false;
            if (!head.Live.load()) {
                // Its turn has come: what it held goes out, the rest as it comes.
                if (head.WriteHeld()) {
                    head.GoLive();
                } else {
                    drop(head);
                    computedAgain = true;
                }
            }
            if (!computedAgain) {
                std::unique_lock<std::mutex> guard(run->lock);
                // A worker that ends or waits to ask frees a thread for the next analysis.
                run->changed.wait(guard, [&] { return head.Done || run->interrupted || canStart(); });
                if (run->interrupted && !head.Done) break;  // it ends while the others are dropped
                if (!head.Done) continue;                   // a thread is free for the next analysis
            }
            head.Worker->Worker().WaitFor();
            forget(head);
            bool asked = head.Asked;
            if (computedAgain) {
                // Held rows that could not be written: again, writing as it goes.
                const std::size_t index = head.Index;
                flight.pop_front();
                stopSeries = RunWorker(Calculation, SampleStart(index, ReplaceStops));
                asked = true;  // it may have asked
            } else {
                stopSeries = head.Worker->TerminateAllAnalyses();
                const std::string& failure = head.Worker->Worker().UnhandledError();
                if (!failure.empty()) {
                    NewLine = "The calculation of " + Samples[head.Index].Name +
                              " stopped on an unexpected error: " + failure + ". Calculation aborted.";
                    OutputNewLine();
                }
                flight.pop_front();
            }
            if (asked && !stopSeries && !flight.empty()) {
                // The answer may change what the later analyses do: they start again.
                next = flight.front()->Index;
                dropAll();
            }
        }
        dropAll();
        EndOnFailedReplacement();
    } catch (...) {
        dropAll();
        std::lock_guard<std::mutex> guard(workerLock_);
        sideBySide_.reset();
        throw;
    }
    {
        std::lock_guard<std::mutex> guard(workerLock_);
        sideBySide_.reset();
    }
    if (Terminated()) throw ETTerminate("terminating thread");
    return true;
}

std::unique_ptr<TRunWorker> TKelvatunCalcThread::CreateWorker(std::string_view Calculation, TSampleStart Start) {
    if (Calculation == Calc_Norm || Calculation == Calc_ClassifDiagram) return CreateNormWorker(Calculation, Start);
    if (Calculation == Calc_MLA) {
        auto thread = std::make_unique<TMLAThread>();
        thread->FirstAnalysis = Start.FirstAnalysis;
        thread->Current_Assemblage = std::move(Start.Current_Assemblage);
        thread->RunSettings = std::move(Start.Settings);
        thread->ResultWriter = &mlaOutput_;
        return std::make_unique<TPublishedRunWorker<TMLAThread>>(std::move(thread), MLAThread);
    }
    if (Calculation == Calc_Reverse) {
        auto thread = std::make_unique<TReverseThread>();
        thread->FirstAnalysis = Start.FirstAnalysis;
        thread->Current_Assemblage = std::move(Start.Current_Assemblage);
        thread->RunSettings = std::move(Start.Settings);
        thread->ResultWriter = &reverseOutput_;
        return std::make_unique<TPublishedRunWorker<TReverseThread>>(std::move(thread), ReverseThread);
    }
    if (Calculation == Calc_IronLoss) return CreateIronLossWorker(std::move(Start));
    if (Calculation == Calc_Profile_CR || Calculation == Calc_Profile_IC)
        return CreateProfileWorker(Calculation, std::move(Start));
    if (Calculation != Calc_Fractional) return nullptr;
    auto thread = std::make_unique<TFracThread>();
    thread->FirstAnalysis = Start.FirstAnalysis;
    thread->Current_Assemblage = std::move(Start.Current_Assemblage);
    thread->RunSettings = std::move(Start.Settings);
    thread->ResultWriter = &fracOutput_;
    return std::make_unique<TFracRunWorker>(std::move(thread));
}

// ---- norms and classification diagrams ------------------------------------------------------

void TKelvatunCalcThread::RunNorm() {
    TNORMModel* scheme = CurrentFracParam.Norm.ModFor_NORM;
    if (scheme == nullptr) {
        ErrorMessage = "Please select a Normative Mineralogy scheme before pressing 'Start Calculations'.";
        return;
    }
    if (!ResultFormatUsable()) return;
    try {
        MakeOutputPrefix("_NORM");
        Publish();
        BeginResultFiles(TResultCommit::FirstRow);
        PrintParametersFile_NORM();
        meltIndex_ = GetPhaseIndex(OnScreenSample, Phase_Names[phMelt]);
        SetNormActiveElements(*scheme, normVolatiles_, normTraces_);
        for (const std::string& line : NormRunDescription()) {
            NewLine = line;
            OutputNewLine();
        }
        WriteNormHeaders(*scheme, normVolatiles_, normTraces_);
        carriedIgnoreError_ = false;
        RunSamples(Calc_Norm, false);
    } catch (const EInOutError& e) {
        ErrorMessage = ResultFilesNotWrittenText(e);
    }
}

void TKelvatunCalcThread::RunClassifDiagram() {
    if (CurrentFracParam.ClassifDiagram.ModFor_ClassifDiagram.empty()) {
        NewLine = "Please select at least one Classification Diagram before pressing 'Start Calculations'.";
        ShowNewLine();
        return;
    }
    if (!ResultFormatUsable()) return;
    try {
        MakeOutputPrefix("_ClDg");
        Publish();
        BeginResultFiles(TResultCommit::FirstRow);
        PrintParametersFile_ClDg();
        meltIndex_ = GetPhaseIndex(OnScreenSample, Phase_Names[phMelt]);
        for (const std::string& line : ClassifRunDescription()) {
            NewLine = line;
            OutputNewLine();
        }
        WriteClassifHeaders();
        carriedIgnoreError_ = false;
        RunSamples(Calc_ClassifDiagram, false);
    } catch (const EInOutError& e) {
        ErrorMessage = ResultFilesNotWrittenText(e);
    }
}

std::unique_ptr<TRunWorker> TKelvatunCalcThread::CreateNormWorker(std::string_view Calculation, TSampleStart& Start) {
    // The melt of the sample at the melt's position on screen (the first
    // analysis when the sample on screen names none).
    const TAssemblage& sample = Start.Current_Assemblage;
    const int index = meltIndex_ >= 0 ? meltIndex_ : 0;
    TAnalysis melt = index < static_cast<int>(sample.Data.size()) ? sample.Data[static_cast<std::size_t>(index)]
                                                                   : NewAnalysis(Phase_Names[phMelt], sample.Name);
    if (Calculation == Calc_Norm) {
        auto thread = std::make_unique<TNORMThread>();
        thread->RunSettings = std::move(Start.Settings);
        thread->Trace_active_local = normTraces_;
        thread->Volatile_active_local = normVolatiles_;
        thread->TerminateAllAnalyses = false;
        thread->Ignore_Error = carriedIgnoreError_;
        thread->Melt = std::move(melt);
        thread->ResultWriter = &normOutput_;
        return std::make_unique<TNormRunWorker<TNORMThread>>(std::move(thread), carriedIgnoreError_);
    }
    auto thread = std::make_unique<TClassifThread>();
    thread->RunSettings = std::move(Start.Settings);
    thread->TerminateAllAnalyses = false;
    thread->Ignore_Error = carriedIgnoreError_;
    thread->Melt = std::move(melt);
    thread->ResultWriter = &classifOutput_;
    return std::make_unique<TNormRunWorker<TClassifThread>>(std::move(thread), carriedIgnoreError_);
}

// ---- the run in progress ---------------------------------------------------------------

TKelvatunCalcThread* CurrentCalcThread = nullptr;

namespace {

std::mutex RunLock;
std::unique_ptr<TKelvatunCalcThread> RunningController;
// Controllers whose final block has run but whose thread may not have
// returned yet; joined when they have.
std::vector<std::unique_ptr<TKelvatunCalcThread>> EndedControllers;

void CollectEnded() {
    std::erase_if(EndedControllers, [](const std::unique_ptr<TKelvatunCalcThread>& c) { return c->Finished(); });
}

}  // namespace

bool StartCalculations(const std::string& CalculationOption, TRunObserver* Observer) {
    if (CalculationsActive()) return false;
    SelectElementsForRun();
    return StartCalculations(std::make_unique<TKelvatunCalcThread>(CalculationOption, Observer));
}

bool StartCalculations(std::unique_ptr<TKelvatunCalcThread> Controller) {
    std::lock_guard<std::mutex> guard(RunLock);
    if (RunningController && !RunningController->Ended()) return false;
    if (RunningController) EndedControllers.push_back(std::move(RunningController));
    CollectEnded();
    RunningController = std::move(Controller);
    CurrentCalcThread = RunningController.get();
    try {
        RunningController->Start();
    } catch (...) {
        // A run that never started must not count as active for ever.
        CurrentCalcThread = nullptr;
        RunningController.reset();
        throw;
    }
    return true;
}

bool CalculationsActive() {
    std::lock_guard<std::mutex> guard(RunLock);
    return RunningController && !RunningController->Ended();
}

void TerminateCalculations() {
    std::lock_guard<std::mutex> guard(RunLock);
    if (RunningController && !RunningController->Ended()) RunningController->Interrupt();
}

void InterruptCalculations() {
    TerminateCalculations();
    WindowLink().ShowLineMessage(std::string(CalculationsTerminated_Text));
}

void WaitForCalculations() {
    TKelvatunCalcThread* running = nullptr;
    {
        std::lock_guard<std::mutex> guard(RunLock);
        running = RunningController.get();
    }
    // Only the window's thread starts runs, and it is the one waiting here.
    if (running != nullptr) running->WaitFor();
    std::lock_guard<std::mutex> guard(RunLock);
    for (auto& c : EndedControllers) c->WaitFor();
    EndedControllers.clear();
}

}  // namespace klv
