#include "run/result_file_set.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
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
bool BesideResultFile(const std::string& Name, const std::string& PrefixName, TBesideName Kind,
                      std::size_t NameLimit) {
    std::string stem;
    if (ParseBesideName(Name, stem) != Kind) return false;
    // A name beside a long file name carries it cut.
    return IsResultFileOfPrefix(stem, PrefixName) ||
           (CarriesCutName(Name, stem, NameLimit) && (stem.starts_with(PrefixName) || PrefixName.starts_with(stem)));
}

}  // namespace

bool IsTemporaryResultFileName(const std::string& Name, const std::string& PrefixName, std::size_t NameLimit) {
    return BesideResultFile(Name, PrefixName, TBesideName::Temporary, NameLimit);
}

bool IsKeptResultFileName(const std::string& Name, const std::string& PrefixName, std::size_t NameLimit) {
    return BesideResultFile(Name, PrefixName, TBesideName::Kept, NameLimit);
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

std::string PutBackFilesText(const std::string& Prefix, const std::vector<TResultFileSet::TFileReason>& Files) {
    std::string text = "A run of " + Prefix + " that did not end while it replaced the files of the run before had left "
                       "some of them under names of their own, with no file under their own names; they were put back "
                       "before this run began: ";
    for (std::size_t i = 0; i < Files.size(); ++i) text += (i > 0 ? ", " : "") + Files[i].File + " as " + Files[i].Reason;
    return text + ".";
}

std::string NotWrittenFileText(const std::string& File, const std::string& Reason) {
    return File + " could not be written (" + Reason + "), so it was not replaced: it holds the file of the run "
           "before, as it was.";
}

std::string FolderNotSyncedText(const std::string& Folder, const std::string& Reason) {
    return "The folder " + Folder + " could not be synced to its disk once this run's result files had replaced those "
           "of the run before: " + Reason + ". The folder shows this run's files; but should the system stop before "
           "it has written the folder to the disk (a power cut, a crash), some files of the run before may be back "
           "in their places.";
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

namespace {

// Every name a run of Run writes for Prefix must fit its folder, before any
// file is touched: a name too long would be refused by the system only when
// the run comes to it, after the files whose names fit had replaced the run
// before's. The temporary and kept names beside a file carry its name cut to
// fit the folder (text_file.h), and so does the lock's.
void CheckResultFileNames(const std::string& Prefix, TResultRun Run) {
    const fs::path prefix(Prefix);
    const std::string name = prefix.filename().string();
    const std::size_t limit = FileNameLimit(prefix.parent_path());
    for (const std::string& ending : ResultFileEndings(Run))
        if (name.size() + ending.size() > limit || Prefix.size() + ending.size() >= PATH_MAX)
            Raise(Prefix + ending, ENAMETOOLONG);
}

// The file a kept name holds, found by its name: the name it carries, or,
// where it carries it cut, the one name of a result file of the prefix that
// begins so; empty when it cannot be told.
std::string KeptFor(const std::string& Kept, const std::string& PrefixName, std::size_t Limit) {
    std::string stem;
    const std::string name = fs::path(Kept).filename().string();
    if (ParseBesideName(name, stem) != TBesideName::Kept) return {};
    if (!CarriesCutName(name, stem, Limit)) return stem;
    std::string found;
    for (const std::string& ending : ResultFileEndings(TResultRun::Any)) {
        const std::string file = PrefixName + ending;
        if (file.size() <= stem.size() || !file.starts_with(stem)) continue;
        if (!found.empty()) return {};
        found = file;
    }
    return found;
}

}  // namespace

void TResultFileSet::Begin(const std::string& Prefix, TResultCommit When, TResultRun Run) {
    {
        // A set that cannot begin says nothing of the run before.
        std::lock_guard<std::mutex> guard(lock_);
        active_ = committed_ = false;
        pending_.store(false, std::memory_order_release);
        failure_.clear();
        commitFailure_.clear();
        temporary_.clear();
        whole_.clear();
        readOnly_.clear();
        keptNotRemoved_.clear();
        notSynced_.clear();
        before_.clear();
        leftovers_.clear();
        kept_.clear();
        putBack_.clear();
        notWritten_.clear();
        placed_.clear();
        removed_.clear();
        relink_.clear();
        takenBack_.clear();
        lost_.clear();
        prefixLock_.reset();
    }
    CheckResultFileNames(Prefix, Run);
    // Before anything else: a prefix another run holds, or whose lock cannot
    // be taken, is refused untouched.
    std::unique_ptr<TPrefixLock> prefixLock = TPrefixLock::Take(Prefix);
    const fs::path prefix(Prefix);
    const std::string name = prefix.filename().string();
    const std::size_t limit = FileNameLimit(prefix.parent_path());
    // What a run killed inside its replacement left under a kept name, where
    // no file has the name, goes back under it, as a journal is rolled back.
    std::vector<TFileReason> putBack;
    std::vector<std::string> kept;
    for (const std::string& file : MatchingFiles(prefix.parent_path(), [&name, limit](const std::string& File) {
             return IsKeptResultFileName(File, name, limit);
         })) {
        const std::string holds = KeptFor(file, name, limit);
        struct stat st {};
        if (!holds.empty()) {
            const std::string target = (prefix.parent_path() / holds).string();
            if (::lstat(target.c_str(), &st) != 0 && errno == ENOENT &&
                FileRenameNoReplace(file, target, TFileStep::PutBack, target) == 0) {
                putBack.push_back({file, target});
                continue;
            }
        }
        kept.push_back(file);
    }
    std::vector<fs::path> before = OldResultFiles(Prefix, Run);
    // A pipe, a device or a socket at a name the run writes is never written
    // into, replaced or removed: the run is refused before any file moves.
    for (const fs::path& old : before) {
        struct stat st {};
        if (::stat(old.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
            CheckRegularFile(old.string(), ReplacedFile(old));
    }
    std::vector<std::string> leftovers = MatchingFiles(prefix.parent_path(), [&name, limit](const std::string& File) {
        return IsTemporaryResultFileName(File, name, limit);
    });
    std::lock_guard<std::mutex> guard(lock_);
    active_ = true;
    committed_ = false;
    pending_.store(true, std::memory_order_release);
    when_ = When;
    folder_ = prefix.parent_path();
    name_ = name;
    before_ = std::move(before);
    leftovers_ = std::move(leftovers);
    kept_ = std::move(kept);
    putBack_ = std::move(putBack);
    prefixLock_ = std::move(prefixLock);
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
                end.NotRemoved.push_back({added.temporary, SystemReason(errno)});
        }
    }
    if (active_) {
        end.NotRemoved.insert(end.NotRemoved.end(), keptNotRemoved_.begin(), keptNotRemoved_.end());
        end.NotSynced = notSynced_;
    }
    temporary_.clear();
    whole_.clear();
    readOnly_.clear();
    keptNotRemoved_.clear();
    notSynced_.clear();
    placed_.clear();
    removed_.clear();
    relink_.clear();
    active_ = false;
    pending_.store(false, std::memory_order_release);
    prefixLock_.reset();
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

std::vector<TResultFileSet::TFileReason> TResultFileSet::PutBack() const {
    std::lock_guard<std::mutex> guard(lock_);
    return putBack_;
}

std::vector<TResultFileSet::TFileReason> TResultFileSet::NotWrittenFiles() const {
    std::lock_guard<std::mutex> guard(lock_);
    return notWritten_;
}

void TResultFileSet::NotWritten(const std::string& FileName, int Code) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!Routed(FileName)) return;
    const auto it = temporary_.find(FileName);
    if (it != temporary_.end()) {
        ::unlink(it->second.temporary.c_str());
        temporary_.erase(it);
    }
    // The file of the run before of that name is neither replaced nor removed.
    const fs::path file(FileName);
    std::erase_if(before_, [&](const fs::path& old) {
        return file.parent_path() == old.parent_path() && file.filename() == old.filename();
    });
    std::erase_if(notWritten_, [&](const TFileReason& f) { return f.File == FileName; });
    notWritten_.push_back({FileName, Code != 0 ? SystemReason(Code) : std::string("it was not written whole")});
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

void TResultFileSet::NoteNotReplaceable(const EFileNotReplaceable& Error) {
    // The text says all: it is the failure the run names.
    if (active_ && failure_.empty()) failure_ = Error.what();
    throw;
}

std::unique_ptr<TTextFileWriter> TResultFileSet::ReplacingWriter(const std::string& FileName) {
    try {
        return std::make_unique<TTextFileWriter>(FileName, TWriteMode::ReplaceViaTemporary);
    } catch (const EFileNotReplaceable& e) {
        NoteNotReplaceable(e);
    }
}

bool TResultFileSet::Routed(const std::string& FileName) const {
    if (!active_ || committed_) return false;
    if (std::find(whole_.begin(), whole_.end(), FileName) != whole_.end()) return true;
    return OfPrefix(FileName);
}

bool TResultFileSet::OfPrefix(const std::string& FileName) const {
    const fs::path path(FileName);
    return path.parent_path() == folder_ && IsResultFileOfPrefix(path.filename().string(), name_);
}

TResultFileSet::TNew TResultFileSet::CreateTemporary(const std::string& FileName) {
    // A link is followed: the file it names is replaced in its own folder.
    const fs::path target = ReplacedFile(FileName);
    // The file itself must be able to take its name when the result comes.
    if (target.filename().string().size() > FileNameLimit(target.parent_path())) Raise(FileName, ENAMETOOLONG);
    int fd = -1;
    fs::path temporary;
    try {
        temporary = CreateReplacementTemporary(target, fd, FileName);
    } catch (const EFileNotReplaceable& e) {
        NoteNotReplaceable(e);
    } catch (const EInOutError& e) {
        Raise(FileName, e.Code);
    }
    ::close(fd);
    return {temporary.string(), target.string()};
}

TResultFileSet::TOpened TResultFileSet::Open(const std::string& FileName, TResultOpen Mode) {
    std::lock_guard<std::mutex> guard(lock_);
    if (active_ && !commitFailure_.empty()) RaiseFailed();
    if (active_ && !lost_.empty())
        throw EInOutError(FileName + ": the run writes no more, as " + lost_ + " no longer holds its table", 0);
    TOpened opened;
    if (!Routed(FileName)) {
        if (Mode != TResultOpen::Create) return OpenRows(FileName, Mode);
        std::error_code ec;
        opened.Existed = fs::exists(FileName, ec);
        if (active_ && committed_) CheckStillOurs(FileName, opened.Existed);
        // Written whole: replaced by a rename when the writer closes.
        opened.Writer = ReplacingWriter(FileName);
        opened.Whole = true;
        return opened;
    }
    // The file of the run before does not count: the run replaces it.
    auto it = temporary_.find(FileName);
    opened.Existed = it != temporary_.end();
    if (!opened.Existed) {
        if (Mode == TResultOpen::AppendOnly) Raise(FileName, ENOENT);
        it = temporary_.emplace(FileName, CreateTemporary(FileName)).first;
        std::erase_if(notWritten_, [&](const TFileReason& f) { return f.File == FileName; });
    }
    // Opened under the lock: a commit on another thread cannot move the
    // temporary file between finding and opening it.
    if (Mode == TResultOpen::Create) {
        try {
            opened.Writer = std::make_unique<TTextFileWriter>(it->second.temporary, TWriteMode::Replace);
        } catch (const EInOutError& e) {
            Raise(FileName, e.Code);
        }
        opened.InSet = true;
        return opened;
    }
    opened.Fd = ::open(it->second.temporary.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY);
    struct stat st {};
    if (opened.Fd < 0 || ::fstat(opened.Fd, &st) != 0) {
        const int code = errno;
        if (opened.Fd >= 0) ::close(opened.Fd);
        Raise(FileName, code);
    }
    opened.Size = static_cast<long long>(st.st_size);
    return opened;
}

TResultFileSet::TOpened TResultFileSet::OpenRows(const std::string& FileName, TResultOpen Mode) {
    TOpened opened;
    // One open by the name and one fstat of what it opened: the rows go to
    // the file the descriptor holds, which is checked to be the run's own, so
    // that a file another program puts under the name between the check and
    // the write never takes a row. No open waits on a pipe.
    const auto readOnly = readOnly_.find(FileName);
    std::string target;
    if (readOnly != readOnly_.end()) {
        // A table the run replaced whose mode refuses its owner's writes: opened
        // for the moment that it lets them, as the run before's file could be
        // replaced in its writable folder.
        target = ReplacedFile(FileName).string();
        ::chmod(target.c_str(), readOnly->second | S_IWUSR);
    }
    int fd = ::open(FileName.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    const int openCode = fd < 0 ? errno : 0;
    if (readOnly != readOnly_.end()) ::chmod(target.c_str(), readOnly->second);
    struct stat st {};
    if (fd >= 0) {
        if (::fstat(fd, &st) != 0) {
            const int code = errno;
            ::close(fd);
            Raise(FileName, code);
        }
        if (active_ && !S_ISREG(st.st_mode)) {
            ::close(fd);
            try {
                CheckRegularFile(FileName, ReplacedFile(FileName));
            } catch (const ENotRegularFile& e) {
                NoteNotReplaceable(e);
            }
            Raise(FileName, EISDIR);
        }
        opened.Existed = true;
        opened.Size = static_cast<long long>(st.st_size);
        if (active_ && committed_) {
            const auto placed = placed_.find(FileName);
            const bool ours = placed != placed_.end() ? st.st_dev == placed->second.dev && st.st_ino == placed->second.ino
                                                      : !OfPrefix(FileName);
            if (!ours) {
                ::close(fd);
                Lose(FileName);
            }
        }
        opened.Fd = fd;
        return opened;
    }
    if (openCode == ENXIO && active_) {
        // A pipe without a reader.
        try {
            CheckRegularFile(FileName, ReplacedFile(FileName));
        } catch (const ENotRegularFile& e) {
            NoteNotReplaceable(e);
        }
    }
    const auto cannotOpen = [&FileName](int Code) {
        throw EInOutError(FileName + ": cannot open the file for writing: " + SystemReason(Code), Code);
    };
    if (openCode != ENOENT) cannotOpen(openCode);
    if (Mode == TResultOpen::AppendOnly) Raise(FileName, ENOENT);
    if (active_ && committed_) {
        CheckStillOurs(FileName, false);
        // A table the replacement removed is made again as it was.
        const auto removed = removed_.find(fs::path(FileName).filename().string());
        if (removed != removed_.end() && OfPrefix(FileName)) return MakeAgain(FileName, removed->second);
    }
    // A new table: made by this open, never one another program made
    // meanwhile; a link that leads nowhere is followed to where it leads.
    struct stat link {};
    const bool dangling = ::lstat(FileName.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
    fd = ::open(FileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | (dangling ? 0 : O_EXCL) | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        const int code = errno;
        if (code == EEXIST && active_ && committed_ && OfPrefix(FileName)) Lose(FileName);
        cannotOpen(code);
    }
    // A table the run makes after its first result is the run's.
    if (active_ && committed_) {
        const std::string own = "/proc/self/fd/" + std::to_string(fd);
        TPlaced placed = Place(::open(own.c_str(), O_PATH | O_CLOEXEC), fd);
        if (placed.ino != 0) placed_[FileName] = std::move(placed);
    }
    opened.Fd = fd;
    return opened;
}

namespace {

// What a name of the prefix holds that the run did not put there.
constexpr const char* NotOursReason =
    "this name no longer holds the table this run wrote there (another run or program replaced or removed it)";

}  // namespace

void TResultFileSet::CheckStillOurs(const std::string& FileName, bool Exists) {
    const auto placed = placed_.find(FileName);
    bool ours = true;
    if (placed != placed_.end()) {
        struct stat st {};
        ours = ::stat(FileName.c_str(), &st) == 0 && st.st_dev == placed->second.dev && st.st_ino == placed->second.ino;
    } else {
        // Every table of the prefix that is left after the replacement is the
        // run's; one that the run has not made is not there, or is a pipe or
        // a device that the replacement left, which takes no table.
        if (Exists && OfPrefix(FileName)) {
            try {
                CheckRegularFile(FileName, ReplacedFile(FileName));
            } catch (const ENotRegularFile& e) {
                NoteNotReplaceable(e);
            }
        }
        ours = !Exists || !OfPrefix(FileName);
    }
    if (!ours) Lose(FileName);
}

void TResultFileSet::Lose(const std::string& FileName) {
    lost_ = FileName;
    const std::string text = FileName + ": " + NotOursReason;
    if (failure_.empty()) failure_ = text;
    throw EInOutError(text, 0);
}

TResultFileSet::TOpened TResultFileSet::MakeAgain(const std::string& FileName, const TRemoved& Old) {
    TOpened opened;
    opened.Whole = true;
    // A link's file takes the new table through the one way a file is
    // replaced (beside it, with its mode, renamed over it).
    const bool follow = FollowedWhenMadeAgain(Old);
    const std::string into = follow ? Old.target : FileName;
    struct stat st {};
    const bool there = ::stat(into.c_str(), &st) == 0;
    try {
        opened.Writer = std::make_unique<TTextFileWriter>(into, TWriteMode::ReplaceViaTemporary);
    } catch (const EInOutError& e) {
        Raise(FileName, e.Code != 0 ? e.Code : EIO);
    }
    mode_t mode = there ? st.st_mode & 07777 : Old.mode;
    if (!there && mode != 0) ::fchmod(opened.Writer->Descriptor(), mode);
    if (mode != 0 && (mode & S_IWUSR) == 0) readOnly_[FileName] = mode;
    if (follow) relink_[FileName] = Old.link;
    return opened;
}

bool TResultFileSet::FollowedWhenMadeAgain(const TRemoved& Old) const {
    // A link to a table of the prefix is not followed, as that name is the run's own.
    std::error_code ec;
    const fs::path target(Old.target);
    return !Old.link.empty() &&
           !(fs::equivalent(target.parent_path(), folder_.empty() ? fs::path(".") : folder_, ec) &&
             IsResultFileOfPrefix(target.filename().string(), name_));
}

void TResultFileSet::Closed(const std::string& FileName) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!active_ || !committed_) return;
    const auto relink = relink_.find(FileName);
    if (relink != relink_.end()) {
        const std::string link = relink->second;
        relink_.erase(relink);
        if (::symlink(link.c_str(), FileName.c_str()) != 0) Raise(FileName, errno);
    }
    TPlaced placed = Place(::open(FileName.c_str(), O_PATH | O_CLOEXEC));
    if (placed.ino != 0) placed_[FileName] = std::move(placed);
}

void TResultFileSet::Unmake(const std::string& FileName, int Fd) {
    std::lock_guard<std::mutex> guard(lock_);
    if (Routed(FileName)) {
        const auto it = temporary_.find(FileName);
        if (it == temporary_.end()) return;
        ::unlink(it->second.temporary.c_str());
        temporary_.erase(it);
        return;
    }
    struct stat own {}, named {};
    const auto placed = placed_.find(FileName);
    if (Fd >= 0) {
        if (::fstat(Fd, &own) != 0) return;
    } else if (placed != placed_.end()) {
        own.st_dev = placed->second.dev;
        own.st_ino = placed->second.ino;
    } else {
        return;  // not the run's
    }
    if (::stat(FileName.c_str(), &named) == 0 && own.st_dev == named.st_dev && own.st_ino == named.st_ino &&
        ::unlink(FileName.c_str()) == 0)
        placed_.erase(FileName);
}

void TResultFileSet::NoteTakenBack(const std::string& Text) {
    std::lock_guard<std::mutex> guard(lock_);
    if (active_) takenBack_.push_back(Text);
}

std::vector<std::string> TResultFileSet::TakenBack() const {
    std::lock_guard<std::mutex> guard(lock_);
    return takenBack_;
}

void TResultFileSet::DropTakenBack(std::size_t Count) {
    std::lock_guard<std::mutex> guard(lock_);
    if (takenBack_.size() > Count) takenBack_.resize(Count);
}

std::string TResultFileSet::Lost() const {
    std::lock_guard<std::mutex> guard(lock_);
    if (lost_.empty()) return {};
    return "The run ended early: " + lost_ + " no longer holds the table this run wrote there (another run or "
           "program replaced or removed it), so no more rows were written to any table.";
}

std::unique_ptr<TTextFileWriter> TResultFileSet::OpenWhole(const std::string& FileName) {
    std::lock_guard<std::mutex> guard(lock_);
    if (active_ && !commitFailure_.empty()) RaiseFailed();
    if (active_ && !lost_.empty())
        throw EInOutError(FileName + ": the run writes no more, as " + lost_ + " no longer holds its table", 0);
    if (!active_ || committed_) return ReplacingWriter(FileName);
    if (std::find(whole_.begin(), whole_.end(), FileName) == whole_.end()) whole_.push_back(FileName);
    auto it = temporary_.find(FileName);
    if (it == temporary_.end()) it = temporary_.emplace(FileName, CreateTemporary(FileName)).first;
    try {
        return std::make_unique<TTextFileWriter>(it->second.temporary, TWriteMode::Replace, FileName);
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
    if (!pending_.load(std::memory_order_acquire)) return;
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
    bool keptMoved = false;  // the file of the run before itself took the kept name (a folder without hard links)
    bool moved = false;      // renamed over the file, or removed
};

// The file a step of the replacement reaches: the file a new file replaces
// (a link followed, as the new file takes its place), or the name an old
// file of the run's that goes has (a link goes itself).
std::string ReachedFile(const TStep& Step) {
    std::error_code ec;
    const fs::path target(Step.target);
    if (!Step.temporary.empty()) {
        const fs::path file = fs::weakly_canonical(target, ec);
        return ec ? target.string() : file.string();
    }
    const fs::path folder = fs::weakly_canonical(target.parent_path().empty() ? "." : target.parent_path(), ec);
    return ec ? target.string() : (folder / target.filename()).string();
}

// Why two names of a run that reach one file are refused: the one that is a
// link is named first, with the file it leads to.
std::string OneFileText(const TStep& A, const TStep& B, const std::string& Reached) {
    std::error_code ec;
    const bool aLink = fs::is_symlink(A.file, ec), bLink = fs::is_symlink(B.file, ec);
    const std::string both = ", and one file cannot hold both";
    if (aLink && !bLink) return A.file + ": it is a link to " + B.file + ", another result file of the run" + both;
    if (bLink && !aLink) return B.file + ": it is a link to " + A.file + ", another result file of the run" + both;
    return A.file + ": it is a link to " + Reached + ", as is " + B.file + both;
}

}  // namespace

void TResultFileSet::CommitLocked() {
    if (!commitFailure_.empty()) RaiseFailed();
    NoteFilesAtCommit();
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
    for (const auto& [file, added] : temporary_) steps.push_back({file, added.target, added.temporary, {}});
    for (const fs::path& old : before_) {
        // A file of the prefix's folder that the run writes is replaced, not removed.
        const bool written = std::any_of(temporary_.begin(), temporary_.end(), [&](const auto& t) {
            const fs::path file(t.first);
            return file.parent_path() == folder_ && file.filename() == old.filename();
        });
        if (written) continue;
        const std::string file = (folder_ / old.filename()).string();
        // Only a regular file, or a link to one, goes: a pipe, a device, a
        // socket or a folder of such a name is no table of a run.
        std::error_code ec;
        if (!fs::is_regular_file(fs::status(old, ec))) continue;
        steps.push_back({file, old.string(), {}, {}});
    }

    std::string failed;  // the file and the system's reason
    int code = 0;
    const auto fail = [&](const std::string& File, int Code) {
        failed = File + ": " + SystemReason(Code);
        code = Code;
    };
    // A new file goes only where a regular file is, or none; and no two names
    // of the run may reach one file, as the new file of one would take the
    // place of the other's, or go with it.
    for (const TStep& step : steps) {
        if (step.temporary.empty() || !failed.empty()) continue;
        try {
            CheckRegularFile(step.file, step.target);
        } catch (const ENotRegularFile& e) {
            failed = e.what();
            code = e.Code;
        } catch (const EInOutError& e) {
            fail(step.file, e.Code);
        }
    }
    std::vector<std::string> reached;
    for (const TStep& step : steps) {
        reached.push_back(ReachedFile(step));
        // A table that goes but that the run may make again later: where it is
        // a link that is then made again, the new table goes to its file.
        const auto removed = removed_.find(fs::path(step.target).filename().string());
        if (step.temporary.empty() && removed != removed_.end() && FollowedWhenMadeAgain(removed->second)) {
            std::error_code ec;
            const fs::path file = fs::weakly_canonical(removed->second.target, ec);
            reached.back() = ec ? removed->second.target : file.string();
        }
    }
    for (std::size_t i = 0; i < steps.size() && failed.empty(); ++i)
        for (std::size_t j = i + 1; j < steps.size() && failed.empty(); ++j)
            if (reached[i] == reached[j]) {
                failed = OneFileText(steps[i], steps[j], reached[i]);
                code = EINVAL;
            }
    // Each new file is made durable and takes the mode of the file it replaces.
    for (TStep& step : steps) {
        if (step.temporary.empty() || !failed.empty()) continue;
        const int fd = ::open(step.temporary.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        int c = fd < 0 ? errno : FileSync(fd, step.temporary, TFileStep::SyncNew, step.file);
        struct stat st {}, now {};
        if (c == 0 && ::stat(step.target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            const mode_t mode = st.st_mode & 07777;
            // A file system that keeps no modes of its own (FAT through FUSE)
            // gives every file one mode and may refuse to be asked.
            if ((::fstat(fd, &now) != 0 || (now.st_mode & 07777) != mode) && ::fchmod(fd, mode) != 0 &&
                errno != ENOSYS && errno != ENOTSUP && errno != EOPNOTSUPP)
                c = errno;
            if ((mode & S_IWUSR) == 0) readOnly_[step.file] = mode;
        }
        if (fd >= 0) ::close(fd);
        if (c != 0) fail(step.file, c);
    }
    // File by file, the file of the run before is kept under a name of its
    // own, and the new file takes its place (or the old file goes). Where the
    // folder has no hard links the old file itself takes the kept name, and
    // its own name is free only until the new file's rename that follows at
    // once: a run killed there leaves one name free, whose kept file the next
    // run puts back.
    for (TStep& step : steps) {
        if (!failed.empty()) break;
        struct stat st {};
        // A link of the prefix that the run does not write is kept, and goes,
        // itself: its target is no file of the run's.
        if (::lstat(step.target.c_str(), &st) == 0) {
            const TKept kept = KeepUnderOwnName(step.target, step.file);
            step.kept = kept.Path.string();
            step.keptMoved = kept.Moved;
            if (step.kept.empty()) {
                fail(step.file, kept.Code);
                break;
            }
            // A file the run does not write went with its rename.
            if (kept.Moved && step.temporary.empty()) step.moved = true;
        }
        if (!step.temporary.empty()) {
            if (const int c = FileRename(step.temporary, step.target, TFileStep::PutNew, step.file)) fail(step.file, c);
            else step.moved = true;
        } else if (!step.kept.empty() && !step.keptMoved) {
            if (const int c = FileUnlink(step.target, TFileStep::RemoveOld, step.file)) fail(step.file, c);
            else step.moved = true;
        }
    }
    temporary_.clear();
    commitDue_ = false;
    if (failed.empty()) {
        committed_ = true;
        pending_.store(false, std::memory_order_release);
        before_.clear();
        // The renames themselves made durable, then the kept names go.
        std::vector<fs::path> folders;
        for (const TStep& step : steps) {
            const fs::path f = fs::path(step.target).parent_path();
            if (std::find(folders.begin(), folders.end(), f) == folders.end()) folders.push_back(f);
        }
        for (const fs::path& f : folders) {
            const std::string name = f.empty() ? std::string(".") : f.string();
            if (const int c = FileSyncPath(f, TFileStep::SyncFolder, name))
                notSynced_.push_back({name, SystemReason(c)});
        }
        for (const TStep& step : steps)
            if (!step.kept.empty())
                if (const int c = FileUnlink(step.kept, TFileStep::DropKept, step.file))
                    keptNotRemoved_.push_back({step.kept, SystemReason(c)});
        return;
    }
    // Every file of the run before is put back, the new files go.
    std::string notBack;
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
        if (!step->temporary.empty() && !step->moved) FileUnlink(step->temporary, TFileStep::DropNew, step->file);
        // A file kept under a second name is still in place unless the new one took it.
        if (!step->kept.empty() && !step->keptMoved && !step->moved) {
            if (const int c = FileUnlink(step->kept, TFileStep::DropKept, step->file))
                keptNotRemoved_.push_back({step->kept, SystemReason(c)});
            continue;
        }
        if (step->kept.empty() && !step->moved) continue;
        const int c = step->kept.empty() ? FileUnlink(step->target, TFileStep::DropNew, step->file)
                                          : FileRename(step->kept, step->target, TFileStep::PutBack, step->file);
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

TResultFileSet::TPlaced TResultFileSet::Place(int Fd, int Open) {
    TPlaced placed;
    struct stat st {};
    if (Fd < 0) {
        // Not held: known by its numbers alone.
        if (Open >= 0 && ::fstat(Open, &st) == 0) {
            placed.dev = st.st_dev;
            placed.ino = st.st_ino;
        }
        return placed;
    }
    if (::fstat(Fd, &st) != 0) {
        ::close(Fd);
        return placed;
    }
    placed.dev = st.st_dev;
    placed.ino = st.st_ino;
    placed.held = std::shared_ptr<const int>(new int(Fd), [](const int* held) {
        ::close(*held);
        delete held;
    });
    return placed;
}

void TResultFileSet::NoteFilesAtCommit() {
    // The new files keep their file numbers through their renames.
    placed_.clear();
    for (const auto& [file, added] : temporary_) {
        TPlaced placed = Place(::open(added.temporary.c_str(), O_PATH | O_CLOEXEC));
        if (placed.ino != 0) placed_[file] = std::move(placed);
    }
    // The tables of the run before that no new file replaces go: what they
    // were is kept for when the run makes them again.
    removed_.clear();
    for (const fs::path& old : before_) {
        const std::string name = old.filename().string();
        if (std::any_of(temporary_.begin(), temporary_.end(),
                        [&](const auto& t) { return fs::path(t.first).filename() == name; }))
            continue;
        // What is no regular file (a pipe, a link that leads nowhere) the replacement leaves.
        std::error_code regular;
        if (!fs::is_regular_file(fs::status(old, regular))) continue;
        struct stat own {}, st {};
        if (::lstat(old.c_str(), &own) != 0) continue;
        TRemoved removed;
        if (S_ISLNK(own.st_mode)) {
            std::error_code ec;
            removed.link = fs::read_symlink(old, ec).string();
            if (ec || removed.link.empty()) continue;
            removed.target = ReplacedFile(old).string();
            if (::stat(removed.target.c_str(), &st) == 0) {
                if (!S_ISREG(st.st_mode)) continue;
                removed.mode = st.st_mode & 07777;
            }
        } else if (S_ISREG(own.st_mode)) {
            removed.mode = own.st_mode & 07777;
        } else {
            continue;
        }
        removed_[name] = removed;
    }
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
