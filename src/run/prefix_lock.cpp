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

std::unique_ptr<TPrefixLock> TPrefixLock::Take(const std::string& Prefix) {
    const fs::path prefix(Prefix);
    const fs::path folder = prefix.parent_path().empty() ? fs::path(".") : prefix.parent_path();
    const std::string path = (folder / LockName(prefix.filename().string(), FileNameLimit(folder))).string();
    std::lock_guard<std::mutex> guard(HeldLock);
    // A run that ends meanwhile removes the file it held: the lock is taken
    // again on the file that then has the name.
    for (int attempt = 0; attempt < 100; ++attempt) {
        struct stat named {};
        if (::lstat(path.c_str(), &named) == 0 && Held.count({named.st_dev, named.st_ino}) != 0)
            throw EPrefixInUse(Prefix);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
        if (fd < 0) return nullptr;  // no folder, a folder that cannot be written, a link in the way
        struct stat own {};
        if (::fstat(fd, &own) != 0 || !S_ISREG(own.st_mode)) {
            ::close(fd);
            return nullptr;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int code = errno;
            ::close(fd);
            if (code == EWOULDBLOCK) throw EPrefixInUse(Prefix);
            return nullptr;  // a file system without locks
        }
        if (::lstat(path.c_str(), &named) != 0 || !SameFile(named, own)) {
            ::close(fd);  // the file was removed by the run that held it
            continue;
        }
        Held.insert({own.st_dev, own.st_ino});
        return std::unique_ptr<TPrefixLock>(new TPrefixLock(path, fd));
    }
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
