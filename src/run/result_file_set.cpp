#include "run/result_file_set.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <system_error>

#include "files/workbook_export.h"
#include "run/result_file.h"

namespace klv {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Raise(const std::string& File, int Code) {
    throw EInOutError(File + ": " + SystemReason(Code), Code);
}

}  // namespace

std::string SystemReason(int Code) { return std::system_category().message(Code); }

namespace {

// Name is a name beside a result file of the prefix, of the kind Kind.
bool BesideResultFile(const std::string& Name, const std::string& PrefixName, TBesideName Kind) {
    std::string stem;
    if (ParseBesideName(Name, stem) != Kind) return false;
    // A name at the folder's limit carries its file's name cut.
    return IsResultFileOfPrefix(stem, PrefixName) || (Name.size() >= 255 && stem.starts_with(PrefixName)) ||
           (Name.size() >= 255 && PrefixName.starts_with(stem));
}

}  // namespace

bool IsTemporaryResultFileName(const std::string& Name, const std::string& PrefixName) {
    return BesideResultFile(Name, PrefixName, TBesideName::Temporary);
}

bool IsKeptResultFileName(const std::string& Name, const std::string& PrefixName) {
    return BesideResultFile(Name, PrefixName, TBesideName::Kept);
}

std::vector<std::string> MatchingFiles(const fs::path& Folder, const std::function<bool(const std::string&)>& Match) {
    std::vector<std::string> files;
    std::error_code ec;
    for (fs::directory_iterator it(Folder.empty() ? fs::path(".") : Folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code sec;
        if (Match(it->path().filename().string()) && fs::is_regular_file(it->symlink_status(sec)))
            files.push_back(it->path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string LeftoverFilesText(const std::string& Head, const std::vector<std::string>& Files) {
    std::string text = Head + " in the folder: ";
    for (std::size_t i = 0; i < Files.size(); ++i) text += (i > 0 ? ", " : "") + Files[i];
    return text + ". They hold no finished result and were left as they are; delete them when they are not needed.";
}

std::string KeptFilesText(const std::vector<std::string>& Files) {
    std::string text = "A run that did not end while it replaced the files of the run before kept them under names of "
                       "their own in the folder: ";
    for (std::size_t i = 0; i < Files.size(); ++i) {
        std::string stem;
        ParseBesideName(fs::path(Files[i]).filename().string(), stem);
        if (i > 0) text += ", ";
        text += Files[i];
        text += " (";
        text += stem;
        text += ')';
    }
    return text + ". Each holds the file in brackets as the run before left it; they were left as they are: rename "
                  "one to its file's name to have that file back, delete them when they are not needed.";
}

std::vector<fs::path> OldResultFiles(const std::string& Prefix, TResultRun Run) {
    const fs::path prefix(Prefix);
    fs::path folder = prefix.parent_path();
    if (folder.empty()) folder = ".";
    const std::string name = prefix.filename().string();
    std::vector<fs::path> matches;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return matches;  // creating the tables will say what is wrong
    try {
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            const std::string file = entry.path().filename().string();
            if (IsResultFileOfRun(file, name, Run)) matches.push_back(entry.path());
        }
    } catch (const fs::filesystem_error& e) {
        throw EInOutError(folder.string() + ": " + SystemReason(e.code().value()), e.code().value());
    }
    // A folder in the way of a result file cannot be replaced by one.
    for (const fs::path& path : matches)
        if (fs::is_directory(fs::symlink_status(path, ec)))
            throw EInOutError(path.string() + ": a folder has the name of a result file", EISDIR);
    return matches;
}

// ---- the set ------------------------------------------------------------------------------

void TResultFileSet::Begin(const std::string& Prefix, TResultCommit When, TResultRun Run) {
    {
        // A set that cannot begin says nothing of the run before.
        std::lock_guard<std::mutex> guard(lock_);
        active_ = committed_ = false;
        failure_.clear();
        commitFailure_.clear();
        temporary_.clear();
        whole_.clear();
        readOnly_.clear();
        keptNotRemoved_.clear();
        before_.clear();
        leftovers_.clear();
        kept_.clear();
    }
    std::vector<fs::path> before = OldResultFiles(Prefix, Run);
    const fs::path prefix(Prefix);
    const std::string name = prefix.filename().string();
    std::vector<std::string> leftovers = MatchingFiles(
        prefix.parent_path(), [&name](const std::string& File) { return IsTemporaryResultFileName(File, name); });
    std::vector<std::string> kept = MatchingFiles(
        prefix.parent_path(), [&name](const std::string& File) { return IsKeptResultFileName(File, name); });
    std::lock_guard<std::mutex> guard(lock_);
    active_ = true;
    committed_ = false;
    when_ = When;
    folder_ = prefix.parent_path();
    name_ = name;
    before_ = std::move(before);
    leftovers_ = std::move(leftovers);
    kept_ = std::move(kept);
    deferred_ = 0;
    commitDue_ = false;
    commitCode_ = 0;
}

TResultFileSet::TEnd TResultFileSet::End() noexcept {
    std::lock_guard<std::mutex> guard(lock_);
    TEnd end;
    end.Began = active_;
    end.Committed = committed_;
    if (active_ && !committed_) {
        for (const auto& [file, added] : temporary_) {
            if (::unlink(added.temporary.c_str()) != 0 && errno != ENOENT)
                end.NotRemoved.push_back(added.temporary + ": " + SystemReason(errno));
        }
    }
    if (active_) end.NotRemoved.insert(end.NotRemoved.end(), keptNotRemoved_.begin(), keptNotRemoved_.end());
    temporary_.clear();
    whole_.clear();
    readOnly_.clear();
    keptNotRemoved_.clear();
    active_ = false;
    return end;
}

bool TResultFileSet::Active() const {
    std::lock_guard<std::mutex> guard(lock_);
    return active_;
}

bool TResultFileSet::Committed() const {
    std::lock_guard<std::mutex> guard(lock_);
    return committed_;
}

bool TResultFileSet::HadFilesBefore() const {
    std::lock_guard<std::mutex> guard(lock_);
    return !before_.empty();
}

std::vector<std::string> TResultFileSet::Leftovers() const {
    std::lock_guard<std::mutex> guard(lock_);
    return leftovers_;
}

std::vector<std::string> TResultFileSet::Kept() const {
    std::lock_guard<std::mutex> guard(lock_);
    return kept_;
}

bool TResultFileSet::CommitFailed() const {
    std::lock_guard<std::mutex> guard(lock_);
    return !commitFailure_.empty();
}

std::string TResultFileSet::CommitFailure() const {
    std::lock_guard<std::mutex> guard(lock_);
    return commitFailure_;
}

std::string TResultFileSet::FailedWrite() const {
    std::lock_guard<std::mutex> guard(lock_);
    return failure_;
}

void TResultFileSet::RaiseFailed() const { throw EInOutError(commitFailure_, commitCode_); }

bool TResultFileSet::Routed(const std::string& FileName) const {
    if (!active_ || committed_) return false;
    if (std::find(whole_.begin(), whole_.end(), FileName) != whole_.end()) return true;
    const fs::path path(FileName);
    return path.parent_path() == folder_ && IsResultFileOfPrefix(path.filename().string(), name_);
}

TResultFileSet::TNew TResultFileSet::CreateTemporary(const std::string& FileName) {
    // A link is followed: the file it names is replaced in its own folder.
    const fs::path target = ReplacedFile(FileName);
    // The file itself must be able to take its name when the result comes.
    if (target.filename().string().size() > NameLimit(target.parent_path())) Raise(FileName, ENAMETOOLONG);
    int fd = -1;
    fs::path temporary;
    try {
        temporary = CreateReplacementTemporary(target, fd, FileName);
    } catch (const EInOutError& e) {
        Raise(FileName, e.Code);
    }
    ::close(fd);
    return {temporary.string(), target.string()};
}

std::unique_ptr<TTextFileWriter> TResultFileSet::Open(const std::string& FileName, TResultOpen Mode, bool& Existed) {
    std::lock_guard<std::mutex> guard(lock_);
    if (active_ && !commitFailure_.empty()) RaiseFailed();
    std::error_code ec;
    if (!Routed(FileName)) {
        Existed = fs::exists(FileName, ec);
        if (Mode == TResultOpen::AppendOnly && !Existed) Raise(FileName, ENOENT);
        // Written whole: replaced by a rename when the writer closes.
        if (Mode == TResultOpen::Create) return std::make_unique<TTextFileWriter>(FileName, TWriteMode::ReplaceViaTemporary);
        const auto readOnly = readOnly_.find(FileName);
        if (readOnly == readOnly_.end()) return std::make_unique<TTextFileWriter>(FileName, TWriteMode::Append);
        // A table the run replaced whose mode refuses its owner's writes: opened
        // for the moment that it lets them, as the run before's file could be
        // replaced in its writable folder.
        const std::string target = ReplacedFile(FileName).string();
        ::chmod(target.c_str(), readOnly->second | S_IWUSR);
        try {
            auto writer = std::make_unique<TTextFileWriter>(FileName, TWriteMode::Append);
            ::chmod(target.c_str(), readOnly->second);
            return writer;
        } catch (...) {
            ::chmod(target.c_str(), readOnly->second);
            throw;
        }
    }
    const TWriteMode mode = Mode == TResultOpen::Create ? TWriteMode::Replace : TWriteMode::Append;
    // The file of the run before does not count: the run replaces it.
    auto it = temporary_.find(FileName);
    Existed = it != temporary_.end();
    if (!Existed) {
        if (Mode == TResultOpen::AppendOnly) Raise(FileName, ENOENT);
        it = temporary_.emplace(FileName, CreateTemporary(FileName)).first;
    }
    // Opened under the lock: a commit on another thread cannot move the
    // temporary file between finding and opening it.
    try {
        return std::make_unique<TTextFileWriter>(it->second.temporary, mode);
    } catch (const EInOutError& e) {
        Raise(FileName, e.Code);
    }
}

std::unique_ptr<TTextFileWriter> TResultFileSet::OpenWhole(const std::string& FileName) {
    std::lock_guard<std::mutex> guard(lock_);
    if (active_ && !commitFailure_.empty()) RaiseFailed();
    if (!active_ || committed_) return std::make_unique<TTextFileWriter>(FileName, TWriteMode::ReplaceViaTemporary);
    if (std::find(whole_.begin(), whole_.end(), FileName) == whole_.end()) whole_.push_back(FileName);
    auto it = temporary_.find(FileName);
    if (it == temporary_.end()) it = temporary_.emplace(FileName, CreateTemporary(FileName)).first;
    try {
        return std::make_unique<TTextFileWriter>(it->second.temporary, TWriteMode::Replace);
    } catch (const EInOutError& e) {
        Raise(FileName, e.Code);
    }
}

bool TResultFileSet::Exists(const std::string& FileName) const {
    std::lock_guard<std::mutex> guard(lock_);
    if (Routed(FileName)) return temporary_.count(FileName) != 0;
    std::error_code ec;
    return fs::exists(FileName, ec);
}

void TResultFileSet::RowWritten(const std::string& FileName) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!active_ || committed_ || when_ != TResultCommit::FirstRow || !Routed(FileName)) return;
    if (deferred_ > 0) {
        commitDue_ = true;
        return;
    }
    CommitLocked();
}

void TResultFileSet::Commit() {
    std::lock_guard<std::mutex> guard(lock_);
    if (!active_ || committed_) return;
    CommitLocked();
}

namespace {

// One file of the replacement: the new file that takes its place (none for a
// file of the run before that the run does not write), the name the file of
// the run before is kept under while the new one takes its place (none when
// there was no file), and how far it went.
struct TStep {
    std::string file;       // the file as the writers name it
    std::string target;     // the file replaced (a link followed)
    std::string temporary;  // the new file; empty: the file of the run before goes
    std::string kept;
    bool moved = false;     // renamed over the file, or removed
};

}  // namespace

void TResultFileSet::CommitLocked() {
    if (!commitFailure_.empty()) RaiseFailed();
    // What the system would refuse is found before any file moves: a folder
    // where a file goes, or, in a folder with the sticky bit, a file of
    // another user.
    const fs::path folder = folder_.empty() ? fs::path(".") : folder_;
    struct stat dirStat {};
    const bool sticky = ::stat(folder.c_str(), &dirStat) == 0 && (dirStat.st_mode & S_ISVTX) != 0;
    const uid_t me = ::geteuid();
    const auto check = [&](const std::string& File) {
        struct stat st {};
        if (::lstat(File.c_str(), &st) != 0) return;
        if (S_ISDIR(st.st_mode)) Raise(File, EISDIR);
        if (sticky && me != 0 && st.st_uid != me && dirStat.st_uid != me) Raise(File, EPERM);
    };
    for (const auto& [file, added] : temporary_) check(added.target);
    for (const fs::path& old : before_) check(old.string());

    std::vector<TStep> steps;
    for (const auto& [file, added] : temporary_) steps.push_back({file, added.target, added.temporary, {}, false});
    for (const fs::path& old : before_) {
        // A file of the prefix's folder that the run writes is replaced, not removed.
        const bool written = std::any_of(temporary_.begin(), temporary_.end(), [&](const auto& t) {
            const fs::path file(t.first);
            return file.parent_path() == folder_ && file.filename() == old.filename();
        });
        if (written) continue;
        const std::string file = (folder_ / old.filename()).string();
        std::error_code ec;
        if (fs::is_directory(fs::symlink_status(old, ec))) continue;
        steps.push_back({file, old.string(), {}, {}, false});
    }

    std::string failed;  // the file and the system's reason
    int code = 0;
    const auto fail = [&](const std::string& File, int Code) {
        failed = File + ": " + SystemReason(Code);
        code = Code;
    };
    // Each new file is made durable and takes the mode of the file it replaces.
    for (TStep& step : steps) {
        if (step.temporary.empty() || !failed.empty()) continue;
        const int fd = ::open(step.temporary.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        int c = fd < 0 ? errno : FileSync(fd, step.temporary);
        struct stat st {};
        if (c == 0 && ::stat(step.target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            const mode_t mode = st.st_mode & 07777;
            if (::fchmod(fd, mode) != 0) c = errno;
            if ((mode & S_IWUSR) == 0) readOnly_[step.file] = mode;
        }
        if (fd >= 0) ::close(fd);
        if (c != 0) fail(step.file, c);
    }
    // Each file of the run before is kept under a name of its own.
    for (TStep& step : steps) {
        if (!failed.empty()) break;
        struct stat st {};
        // A link of the prefix that the run does not write is kept, and goes,
        // itself: its target is no file of the run's.
        if (::lstat(step.target.c_str(), &st) != 0) continue;
        int c = 0;
        step.kept = KeepUnderOwnName(step.target, c).string();
        if (step.kept.empty()) fail(step.file, c);
    }
    // The new files take the place of the old; the others of the run before go.
    for (TStep& step : steps) {
        if (!failed.empty()) break;
        if (!step.temporary.empty()) {
            if (const int c = FileRename(step.temporary, step.target)) fail(step.file, c);
            else step.moved = true;
        }
    }
    for (TStep& step : steps) {
        if (!failed.empty()) break;
        if (step.temporary.empty() && !step.kept.empty()) {
            if (const int c = FileUnlink(step.target)) fail(step.file, c);
            else step.moved = true;
        }
    }
    temporary_.clear();
    commitDue_ = false;
    if (failed.empty()) {
        committed_ = true;
        before_.clear();
        // The renames themselves made durable, then the kept names go.
        std::vector<fs::path> folders;
        for (const TStep& step : steps) {
            const fs::path f = fs::path(step.target).parent_path();
            if (std::find(folders.begin(), folders.end(), f) == folders.end()) folders.push_back(f);
        }
        for (const fs::path& f : folders) FileSyncPath(f);
        for (const TStep& step : steps)
            if (!step.kept.empty())
                if (const int c = FileUnlink(step.kept))
                    keptNotRemoved_.push_back(step.kept + ": " + SystemReason(c));
        return;
    }
    // Every file of the run before is put back, the new files go.
    std::string notBack;
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
        if (!step->moved) {
            if (!step->temporary.empty()) ::unlink(step->temporary.c_str());
            if (!step->kept.empty())
                if (const int c = FileUnlink(step->kept)) keptNotRemoved_.push_back(step->kept + ": " + SystemReason(c));
            continue;
        }
        const int c = step->kept.empty() ? FileUnlink(step->target) : FileRename(step->kept, step->target);
        if (c != 0) {
            notBack += "; ";
            notBack += step->kept.empty() ? step->target + " could not be removed: " + SystemReason(c)
                                          : step->target + " could not be put back (" + SystemReason(c) +
                                                "): the run before's file is kept as " + step->kept;
        }
    }
    commitFailure_ = failed + notBack;
    commitCode_ = code;
    if (failure_.empty()) failure_ = commitFailure_;
    RaiseFailed();
}

void TResultFileSet::NoteFailure(const std::string& FileName, int Code, const std::string& What) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!active_ || !failure_.empty()) return;
    failure_ = FileName + ": " + (Code != 0 ? SystemReason(Code) : What);
}

std::string TResultFileSet::WorkingPath(const std::string& FileName) const {
    std::lock_guard<std::mutex> guard(lock_);
    if (!Routed(FileName)) return FileName;
    const auto it = temporary_.find(FileName);
    return it != temporary_.end() ? it->second.temporary : std::string();
}

void TResultFileSet::Forget(const std::string& FileName) {
    std::lock_guard<std::mutex> guard(lock_);
    const auto it = temporary_.find(FileName);
    if (it == temporary_.end()) return;
    ::unlink(it->second.temporary.c_str());
    temporary_.erase(it);
}

TResultFileSet::TDeferCommit::TDeferCommit(TResultFileSet& Set) : set_(Set) {
    std::lock_guard<std::mutex> guard(set_.lock_);
    ++set_.deferred_;
}

TResultFileSet::TDeferCommit::~TDeferCommit() {
    if (finished_) return;
    std::lock_guard<std::mutex> guard(set_.lock_);
    --set_.deferred_;
    set_.commitDue_ = false;
}

void TResultFileSet::TDeferCommit::Finish() {
    finished_ = true;
    std::lock_guard<std::mutex> guard(set_.lock_);
    --set_.deferred_;
    if (set_.deferred_ == 0 && set_.commitDue_ && set_.active_ && !set_.committed_) set_.CommitLocked();
}

TResultFileSet& RunResultFiles() {
    static TResultFileSet set;
    return set;
}

}  // namespace klv
