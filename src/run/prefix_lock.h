#pragma once
// One run at a time on an output prefix, in this program and in any other.
//
// A run holds its prefix by a lock on a hidden file of its own beside the
// result files: "." + the prefix's file-name part + ".klvlock" (cut to the
// folder's name limit). The lock is the system's advisory lock on the open
// file (flock), which the system drops when the program ends, however it
// ends: a lock left by a program that was killed stops no later run. The
// lock file is removed when the run ends; one left by a killed program is
// taken over and removed by the next run of the prefix. A lock file is made
// and removed only while its lock is held, and a run checks, once it holds
// the lock, that the name still holds the file it locked, so a run ending on
// another's heels never shares a prefix with it.
//
// A second run of a prefix that is held is refused (EPrefixInUse) before it
// touches any file. So is a run whose lock cannot be taken (EPrefixNotLocked):
// a folder, a link or a pipe at the lock's name, a file system whose lock
// fails; the refusal names the lock file and the reason. Nothing at the
// lock's name is opened in a way that can wait. Only where no file at all can
// be made in the folder (it is missing, or cannot be written) is there no
// lock (Take gives null): nor can the run make any file, so it changes none,
// and its first file says why.

#include <memory>
#include <string>
#include <string_view>

#include "core/exceptions.h"

namespace klv {

// A run of the prefix is in progress elsewhere: what() is the whole message.
class EPrefixInUse : public EInOutError {
public:
    explicit EPrefixInUse(const std::string& Prefix);
};

// The lock of a prefix cannot be taken: what() is the whole message.
class EPrefixNotLocked : public EInOutError {
public:
    EPrefixNotLocked(const std::string& Prefix, const std::string& LockFile, const std::string& Reason, int Code);
};

class TPrefixLock {
public:
    // Takes the lock of Prefix (a folder and a file-name part); raises
    // EPrefixInUse when another run holds it, EPrefixNotLocked when it
    // cannot be taken.
    static std::unique_ptr<TPrefixLock> Take(const std::string& Prefix);
    // Removes the lock file and drops the lock.
    ~TPrefixLock();
    TPrefixLock(const TPrefixLock&) = delete;
    TPrefixLock& operator=(const TPrefixLock&) = delete;

    const std::string& FileName() const { return path_; }

private:
    TPrefixLock(std::string Path, int Fd) : path_(std::move(Path)), fd_(Fd) {}
    std::string path_;
    int fd_;
};

// The name of the lock file of the prefix whose file-name part is PrefixName.
std::string PrefixLockName(std::string_view PrefixName);
// True when Name is the name of a lock file of a prefix (the program's own).
bool IsPrefixLockName(std::string_view Name);

}  // namespace klv
