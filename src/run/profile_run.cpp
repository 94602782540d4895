// The set-up of the two diffusion-profile runs on the controller's thread:
// the checks, the prefix "_PIC" or "_PCR", the old result files, then one
// worker on the starting melt of the profile page. The worker writes its own
// tables.
//
// The result files of the run before go only when the run has a result to put
// in their place (see TResultFileSet): the run writes its tables under
// temporary names until its first whole result (the first finished temperature
// step of a cooling-rate run, the tables of an instant-cooling run), which
// replaces them. A run that ends without one (a refusal that only the
// computation finds, a stop before the first finished step) removes what it
// wrote and leaves them byte for byte.

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/exceptions.h"
#include "core/program_state.h"
#include "engine/profile_threads.h"
#include "files/workbook_export.h"
#include "files/text_file.h"
#include "run/calc_thread.h"
#include "run/profile_file_output.h"
#include "run/result_file_set.h"

namespace klv {

namespace fs = std::filesystem;

namespace {

// The profile worker, published in CRThread or InstThread while it lives.
class TProfileRunWorker : public TRunWorkerOf<TProfileThread> {
public:
    explicit TProfileRunWorker(std::unique_ptr<TProfileThread> Worker) : TRunWorkerOf(std::move(Worker)) {
        Global() = &Get();
    }
    ~TProfileRunWorker() override {
        Get().Terminate();
        Get().WaitFor();
        if (Global() == &Get()) Global() = nullptr;
    }

private:
    TProfileThread*& Global() { return Get().Kind == TProfileRun::CoolingRate ? CRThread : InstThread; }
};

TProfileFileOutput ProfileOutput;

// The text of a FatalError that ended the worker, for the controller's
// closing message (the worker's ErrorMessage belongs to its own thread; the
// join orders the write before the read).
std::string ProfileFatalText;

}  // namespace

std::unique_ptr<TRunWorker> TKelvatunCalcThread::CreateProfileWorker(std::string_view Calculation, TSampleStart Start) {
    std::unique_ptr<TProfileThread> thread;
    if (Calculation == Calc_Profile_CR)
        thread = std::make_unique<TCRThread>();
    else
        thread = std::make_unique<TInstThread>();
    thread->Profile_Assemblage = std::move(Start.Current_Assemblage);
    thread->RunSettings = std::move(Start.Settings);
    thread->ResultWriter = &ProfileOutput;
    thread->FatalText = &ProfileFatalText;
    if (TRunObserver* o = Observer()) thread->PreviousResultUsed = [o] { o->PreviousResultUsed(); };
    thread->TablesBefore = RunResultFiles().HadFilesBefore();
    thread->ResultFollows = [worker = thread.get()] {
        try {
            RunResultFiles().Commit();
        } catch (const EInOutError& e) {
            // A composition table that could not take its place is named as
            // one that could not be written (the failure begins with its name).
            const std::string failure = e.what();
            for (const char* table : {"_COMP__EL.csv", "_COMP__.csv"})
                if (const std::string file = Calc_Options.ExportFilePrefix + table; failure.starts_with(file + ": "))
                    worker->UnwrittenCompositionTable = fs::path(file).filename().string();
            RaiseFatalError("Cannot open file for export " + failure + ". Calculation aborted.");
        }
    };
    return std::make_unique<TProfileRunWorker>(std::move(thread));
}

void TKelvatunCalcThread::NameLastResultLeftovers() {
    // A run ended while it replaced LAST_RES.DAT leaves the temporary file
    // beside it; LAST_RES.DAT itself is the one before or the new one, whole.
    const fs::path last(PreviousResultPath(CurrentOptions.Initial_Dir));
    const std::string name = last.filename().string();
    const std::vector<std::string> leftovers = MatchingFiles(
        last.parent_path(), [&name](const std::string& File) { return IsReplacementTemporaryName(File, name); });
    std::vector<std::string> kept = MatchingFiles(
        last.parent_path(), [&name](const std::string& File) { return IsKeptName(File, name); });
    // Killed inside its replacement where the folder has no hard links, a run
    // may leave LAST_RES.DAT under its kept name alone: it goes back.
    struct stat st {};
    if (kept.size() == 1 && ::lstat(last.c_str(), &st) != 0 && errno == ENOENT &&
        FileRenameNoReplace(kept[0], last, TFileStep::PutBack, last.string()) == 0) {
        NewLine = PutBackFilesText(CurrentOptions.ExportFilePrefix, {{kept[0], last.string()}});
        OutputNewLine();
        kept.clear();
    }
    if (!kept.empty()) {
        NewLine = KeptFilesText(kept);
        OutputNewLine();
    }
    if (leftovers.empty()) return;
    NewLine = LeftoverFilesText("A run that did not end left temporary files of " + last.string(), leftovers);
    OutputNewLine();
}

void TKelvatunCalcThread::RunProfileWorker(std::string_view Calculation) {
    if (!ResultFormatUsable()) return;
    // Whatever can refuse the run is checked before the files of the run
    // before are deleted: a refused run leaves them as they were.
    const TProfileRun run = Calculation == Calc_Profile_CR ? TProfileRun::CoolingRate : TProfileRun::InstantCooling;
    try {
        CheckProfileRunStart(run, CurrentFracParam, CurrentOptions.Initial_Dir);
        // The reheating check needs only the trapping temperature of the
        // page's melt, found with the run's settings on this thread.
        Publish();
        CheckReheatingTemperature(run, ProfileSample);
    } catch (const FatalError&) {
        // A refusal keeps "Load the result of the last calculation" for the
        // next start; only a previous result that no run can take clears it.
        if (CurrentFracParam.profile_conditions.PreviousResult && Observer() != nullptr &&
            !PreviousResultReadable(CurrentOptions.Initial_Dir))
            Observer()->PreviousResultUsed();
        throw;
    }
    try {
        MakeOutputPrefix(Calculation == Calc_Profile_CR ? "_PCR" : "_PIC");
        Publish();
        BeginResultFiles(TResultCommit::OnRequest);
    } catch (const EInOutError& e) {
        ErrorMessage = ResultFilesNotWrittenText(e);
        return;
    }
    NameLastResultLeftovers();
    ProfileFatalText.clear();
    TSampleStart start;
    start.FirstAnalysis = true;
    start.Current_Assemblage = ProfileSample;
    start.Settings = RunSettings();
    RunWorker(Calculation, std::move(start));
    if (!ProfileFatalText.empty()) ErrorMessage = ProfileFatalText;
}

}  // namespace klv
