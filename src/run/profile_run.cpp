// The set-up of the two diffusion-profile runs on the controller's thread:
// the checks, the prefix "_PIC" or "_PCR", the old result files, then one
// worker on the starting melt of the profile page. The worker writes its own
// tables.
//
// The result files of the run before go only when the run has a result to put
// in their place: they are set aside (renamed) before the worker starts, and
// deleted when it writes its first result. A run that ends without one (a
// refusal that only the computation finds, a stop before the first finished
// step) deletes what it wrote and puts them back, byte for byte.

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/exceptions.h"
#include "engine/profile_threads.h"
#include "files/workbook_export.h"
#include "run/calc_thread.h"
#include "run/profile_file_output.h"

namespace klv {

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

namespace fs = std::filesystem;

// The result files of the run before, under another name while the run has
// no result.
class TKeptResultFiles {
public:
    // Renames every file of OldResultFiles(Prefix) to its name + KeptEnding.
    // EInOutError as OldResultFiles raises it, or naming the file that cannot
    // be moved; the files moved before it are put back.
    void SetAside(const std::string& Prefix) {
        kept_.clear();
        prefix_ = Prefix;
        dropped_ = false;
        for (const fs::path& path : OldResultFiles(Prefix)) {
            fs::path aside = path;
            aside += KeptEnding;
            std::error_code ec;
            fs::rename(path, aside, ec);
            if (ec) {
                PutBack();
                throw EInOutError(path.string());
            }
            kept_.emplace_back(path, aside);
        }
    }
    // The run writes its result: the files of the run before go.
    void Drop() noexcept {
        dropped_ = true;
        std::error_code ec;
        for (const auto& k : kept_) fs::remove(k.second, ec);
        kept_.clear();
    }
    bool Dropped() const { return dropped_; }
    // The run ends without a result: the files it wrote go and the files of
    // the run before return. False when one could not be put back (it stays
    // under its other name).
    bool PutBack() noexcept {
        std::error_code ec;
        const fs::path folder = Folder();
        std::vector<fs::path> written;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (IsResultFileOfPrefix(it->path().filename().string(), Name()) &&
                fs::is_regular_file(it->symlink_status(ec)))
                written.push_back(it->path());
        for (const fs::path& path : written) fs::remove(path, ec);
        bool all = true;
        for (const auto& k : kept_) {
            fs::rename(k.second, k.first, ec);
            if (ec) all = false;
        }
        kept_.clear();
        return all;
    }

    static constexpr const char* KeptEnding = ".kept";

private:
    fs::path Folder() const {
        const fs::path folder = fs::path(prefix_).parent_path();
        return folder.empty() ? fs::path(".") : folder;
    }
    std::string Name() const { return fs::path(prefix_).filename().string(); }

    std::string prefix_;
    std::vector<std::pair<fs::path, fs::path>> kept_;
    bool dropped_ = false;
};

TProfileFileOutput ProfileOutput;
TKeptResultFiles KeptFiles;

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
    thread->ResultFollows = [] { KeptFiles.Drop(); };
    return std::make_unique<TProfileRunWorker>(std::move(thread));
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
        KeptFiles.SetAside(CurrentOptions.ExportFilePrefix);
    } catch (const EInOutError&) {
        ErrorMessage = CannotOpenExportText(CurrentOptions.ExportFilePrefix);
        return;
    }
    // Also when the run is interrupted (RunWorker then raises ETTerminate).
    struct TPutBackWithoutResult {
        std::string& Message;
        ~TPutBackWithoutResult() {
            if (KeptFiles.Dropped() || KeptFiles.PutBack()) return;
            if (!Message.empty()) Message += " ";
            Message += "The result files of the run before could not all be put back: they keep the ending \"" +
                       std::string(TKeptResultFiles::KeptEnding) + "\".";
        }
    } putBack{ErrorMessage};
    ProfileFatalText.clear();
    TSampleStart start;
    start.FirstAnalysis = true;
    start.Current_Assemblage = ProfileSample;
    start.Settings = RunSettings();
    RunWorker(Calculation, std::move(start));
    if (!ProfileFatalText.empty()) ErrorMessage = ProfileFatalText;
}

}  // namespace klv
