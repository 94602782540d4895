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

constexpr std::string_view TemporaryEnding = ".klvtmp";
constexpr std::size_t TemporaryDigits = 16;
// "." before the name, then "." + the digits + the ending after it.
constexpr std::size_t TemporaryExtra = 1 + 1 + TemporaryDigits + TemporaryEnding.size();

std::size_t NameLimit(const fs::path& Folder) {
    const long limit = ::pathconf(Folder.empty() ? "." : Folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : 255;
}

// The part of a file's name that its temporary file carries.
std::string TemporaryStem(const std::string& Name, std::size_t Limit) {
    const std::size_t room = Limit > TemporaryExtra ? Limit - TemporaryExtra : 0;
    return Name.substr(0, std::min(Name.size(), room));
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

[[noreturn]] void Raise(const std::string& File, int Code) {
    throw EInOutError(File + ": " + SystemReason(Code), Code);
}

}  // namespace

std::string SystemReason(int Code) { return std::system_category().message(Code); }

bool IsTemporaryResultFileName(const std::string& Name, const std::string& PrefixName) {
    std::string stem(1, '.');  // built by appending: GCC 12 warns of an overlap in "." + text
    stem += TemporaryStem(PrefixName, 255);
    if (Name.size() < stem.size() + TemporaryExtra - 1 || !Name.starts_with(stem) || !Name.ends_with(TemporaryEnding))
        return false;
    const std::size_t digits = Name.size() - TemporaryEnding.size() - TemporaryDigits;
    if (Name[digits - 1] != '.') return false;
    for (std::size_t i = digits; i < digits + TemporaryDigits; ++i)
        if (!IsHexDigit(Name[i])) return false;
    return true;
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
        temporary_.clear();
        before_.clear();
        leftovers_.clear();
    }
    std::vector<fs::path> before = OldResultFiles(Prefix, Run);
    const fs::path prefix(Prefix);
    const std::string name = prefix.filename().string();
    std::vector<std::string> leftovers = MatchingFiles(
        prefix.parent_path(), [&name](const std::string& File) { return IsTemporaryResultFileName(File, name); });
    std::lock_guard<std::mutex> guard(lock_);
    active_ = true;
    committed_ = false;
    when_ = When;
    folder_ = prefix.parent_path();
    name_ = name;
    before_ = std::move(before);
    leftovers_ = std::move(leftovers);
    temporary_.clear();
    failure_.clear();
    deferred_ = 0;
    commitDue_ = false;
}

TResultFileSet::TEnd TResultFileSet::End() noexcept {
    std::lock_guard<std::mutex> guard(lock_);
    TEnd end;
    end.Began = active_;
    end.Committed = committed_;
    if (active_ && !committed_) {
        for (const auto& [file, temporary] : temporary_) {
            if (::unlink(temporary.c_str()) != 0 && errno != ENOENT)
                end.NotRemoved.push_back(temporary + ": " + SystemReason(errno));
        }
    }
    temporary_.clear();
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

std::string TResultFileSet::FailedWrite() const {
    std::lock_guard<std::mutex> guard(lock_);
    return failure_;
}

bool TResultFileSet::Routed(const std::string& FileName) const {
    if (!active_ || committed_) return false;
    const fs::path path(FileName);
    return path.parent_path() == folder_ && IsResultFileOfPrefix(path.filename().string(), name_);
}

std::string TResultFileSet::CreateTemporary(const std::string& FileName) {
    const fs::path target(FileName);
    const std::string name = target.filename().string();
    const std::size_t limit = NameLimit(folder_);
    // The file itself must be able to take its name when the result comes.
    if (name.size() > limit) Raise(FileName, ENAMETOOLONG);
    std::string stem(1, '.');
    stem += TemporaryStem(name, limit);
    stem += '.';
    std::random_device device;
    std::mt19937_64 random((static_cast<std::uint64_t>(device()) << 32) ^ device() ^
                           static_cast<std::uint64_t>(::getpid()));
    for (int attempt = 0; attempt < 100; ++attempt) {
        static constexpr char hex[] = "0123456789abcdef";
        std::string digits;
        std::uint64_t r = random();
        for (std::size_t k = 0; k < TemporaryDigits; ++k, r >>= 4) digits.push_back(hex[r & 15u]);
        const fs::path temporary = target.parent_path() / (stem + digits + std::string(TemporaryEnding));
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0) {
            ::close(fd);
            return temporary.string();
        }
        if (errno != EEXIST) Raise(FileName, errno);
    }
    Raise(FileName, EEXIST);
}

std::unique_ptr<TTextFileWriter> TResultFileSet::Open(const std::string& FileName, TResultOpen Mode, bool& Existed) {
    const TWriteMode mode = Mode == TResultOpen::Create ? TWriteMode::Replace : TWriteMode::Append;
    std::lock_guard<std::mutex> guard(lock_);
    std::error_code ec;
    if (!Routed(FileName)) {
        Existed = fs::exists(FileName, ec);
        if (Mode == TResultOpen::AppendOnly && !Existed) Raise(FileName, ENOENT);
        return std::make_unique<TTextFileWriter>(FileName, mode);
    }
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
        return std::make_unique<TTextFileWriter>(it->second, mode);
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

void TResultFileSet::CommitLocked() {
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
    for (const auto& [file, temporary] : temporary_) check(file);
    for (const fs::path& old : before_) check(old.string());
    std::vector<std::string> replaced;
    for (auto it = temporary_.begin(); it != temporary_.end(); it = temporary_.erase(it)) {
        if (std::rename(it->second.c_str(), it->first.c_str()) != 0) {
            const int code = errno;
            // The files replaced so far hold the run's result; the others
            // stay as they were and their temporary files go.
            for (auto rest = it; rest != temporary_.end(); ++rest) ::unlink(rest->second.c_str());
            temporary_.clear();
            before_.clear();
            committed_ = true;
            commitDue_ = false;
            Raise(it->first, code);
        }
        replaced.push_back(it->first);
    }
    committed_ = true;
    commitDue_ = false;
    // The other result files of the run before go.
    for (const fs::path& old : before_) {
        if (std::find(replaced.begin(), replaced.end(), old.string()) != replaced.end()) continue;
        std::error_code ec;
        if (fs::is_directory(fs::symlink_status(old, ec))) continue;
        fs::remove(old, ec);
    }
    before_.clear();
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
    return it != temporary_.end() ? it->second : std::string();
}

void TResultFileSet::Forget(const std::string& FileName) {
    std::lock_guard<std::mutex> guard(lock_);
    const auto it = temporary_.find(FileName);
    if (it == temporary_.end()) return;
    ::unlink(it->second.c_str());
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
