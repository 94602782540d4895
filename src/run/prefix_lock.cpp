#include "run/prefix_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>
#include <utility>

#include "files/text_file.h"

namespace klv {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view LockEnding = ".klvlock";

// The lock files this program holds, by device and file number. The
// system's lock keeps two runs of one prefix apart; this keeps them apart
// within the program also where a file system gives the lock to the process
// rather than to the open file.
std::mutex HeldLock;
std::set<std::pair<dev_t, ino_t>> Held;

std::string LockName(std::string_view PrefixName, std::size_t Limit) {
    const std::size_t room = Limit > LockEnding.size() + 1 ? Limit - LockEnding.size() - 1 : 0;
    std::string name(1, '.');
    name += PrefixName.substr(0, std::min(PrefixName.size(), room));
    name += LockEnding;
    return name;
}

bool SameFile(const struct stat& A, const struct stat& B) { return A.st_dev == B.st_dev && A.st_ino == B.st_ino; }

}  // namespace

EPrefixInUse::EPrefixInUse(const std::string& Prefix)
    : EInOutError("Another run, in another window of the program, is writing the result files of " + Prefix +
                      ", so this run was not started and no file was changed. Start it again when that run has "
                      "ended, or choose another output prefix.",
                  EWOULDBLOCK) {}

std::string PrefixLockName(std::string_view PrefixName) { return LockName(PrefixName, 255); }

bool IsPrefixLockName(std::string_view Name) {
    return Name.size() > LockEnding.size() + 1 && Name.front() == '.' && Name.ends_with(LockEnding);
}

EPrefixNotLocked::EPrefixNotLocked(const std::string& Prefix, const std::string& LockFile, const std::string& Reason,
                                   int Code)
    : EInOutError("The lock file " + LockFile + ", which keeps two runs from writing the result files of " + Prefix +
                      " at once, could not be taken: " + Reason + ". This run was not started and no file was changed.",
                  Code) {}

namespace {

// What stands at the lock's name, when it is no file that can hold a lock.
std::string NotALockFile(mode_t Mode) {
    if (S_ISDIR(Mode)) return "a folder has its name";
    if (S_ISLNK(Mode)) return "a symbolic link has its name";
    if (S_ISFIFO(Mode)) return "a pipe has its name";
    if (S_ISSOCK(Mode)) return "a socket has its name";
    if (S_ISCHR(Mode) || S_ISBLK(Mode)) return "a device has its name";
    return {};
}

std::string Reason(int Code) { return std::system_category().message(Code); }

}  // namespace

std::unique_ptr<TPrefixLock> TPrefixLock::Take(const std::string& Prefix) {
    const fs::path prefix(Prefix);
    const fs::path folder = prefix.parent_path().empty() ? fs::path(".") : prefix.parent_path();
    const std::string path = (folder / LockName(prefix.filename().string(), FileNameLimit(folder))).string();
    const auto refuse = [&](const std::string& Why, int Code) { throw EPrefixNotLocked(Prefix, path, Why, Code); };
    std::lock_guard<std::mutex> guard(HeldLock);
    // A run that ends meanwhile removes the file it held: the lock is taken
    // again on the file that then has the name.
    for (int attempt = 0; attempt < 100; ++attempt) {
        struct stat named {};
        const bool there = ::lstat(path.c_str(), &named) == 0;
        if (there) {
            if (Held.count({named.st_dev, named.st_ino}) != 0) throw EPrefixInUse(Prefix);
            if (!S_ISREG(named.st_mode)) refuse(NotALockFile(named.st_mode), EEXIST);
        }
        // Never waits: a pipe put at the name meanwhile opens at once, and is refused.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
        if (fd < 0) {
            const int code = errno;
            if (code == ELOOP) refuse(NotALockFile(S_IFLNK), code);
            // No file can be made in the folder (it is missing, or cannot be
            // written): nor can the run make any, and its first file says why.
            if (code == ENOENT || code == ENOTDIR || code == EACCES || code == EPERM || code == EROFS) return nullptr;
            refuse(Reason(code), code);
        }
        struct stat own {};
        if (::fstat(fd, &own) != 0 || !S_ISREG(own.st_mode)) {
            const int code = errno;
            ::close(fd);
            const std::string what = NotALockFile(own.st_mode);
            refuse(what.empty() ? Reason(code) : what, code != 0 ? code : EEXIST);
        }
        if (const int code = FileLock(fd, path)) {
            // A lock file this attempt made goes again: a refused run leaves nothing.
            if (!there && code != EWOULDBLOCK && ::lstat(path.c_str(), &named) == 0 && SameFile(named, own))
                ::unlink(path.c_str());
            ::close(fd);
            if (code == EWOULDBLOCK) throw EPrefixInUse(Prefix);
            refuse(Reason(code), code);
        }
        if (::lstat(path.c_str(), &named) != 0 || !SameFile(named, own)) {
            ::close(fd);  // the file was removed by the run that held it
            continue;
        }
        Held.insert({own.st_dev, own.st_ino});
        return std::unique_ptr<TPrefixLock>(new TPrefixLock(path, fd));
    }
    refuse("other runs kept taking it and letting it go", EAGAIN);
    return nullptr;
}

TPrefixLock::~TPrefixLock() {
    std::lock_guard<std::mutex> guard(HeldLock);
    struct stat own {}, named {};
    if (::fstat(fd_, &own) == 0) {
        // Removed while it is held, so no other run can hold the file removed.
        if (::lstat(path_.c_str(), &named) == 0 && SameFile(named, own)) ::unlink(path_.c_str());
        Held.erase({own.st_dev, own.st_ino});
    }
    ::close(fd_);
}

}  // namespace klv
