#pragma once
// The result files of a run, as one set, so that a run that has no result yet
// costs no file of the run before.
//
// While a run has no result, every file of its prefix that it writes (a file
// in the prefix's folder whose name begins with the prefix's name and ends
// with ".csv") is written under a temporary name of its own beside it: "."
// + the file's name + "." + 16 hexadecimal digits + ".klvtmp", the file's name
// cut so that the whole stays within the folder's name limit. Each temporary
// file is created exclusively, so it never takes the name of a file the run did
// not create. The files of the run before are neither opened, renamed nor
// deleted meanwhile.
//
// Once the run has its first whole result (the first row of an analysis, or,
// for the runs that say so, the moment they ask), each temporary file replaces
// its file by one rename and the other result files of the run before go:
// those that a run of its kind writes (result_file_names.h), never another
// file of the prefix.
// From then on every file is written under its own name.
//
// A run that ends without a result removes its temporary files and nothing
// else. A run that was killed leaves only its temporary files; the next run of
// the prefix names them (they are never removed unasked: a file of the user's
// may have such a name).
//
// Every result-file write of the program (TResultFile, WriteHeaderFile,
// AppendRow and the held writes of analyses run side by side) goes through
// the set of the run in progress, so no writer knows the temporary names. One
// run at a time: the set is the program's one; its calls may come from the
// controller's and the workers' threads.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/exceptions.h"
#include "files/text_file.h"
#include "run/result_file_names.h"

namespace klv {

enum class TResultOpen;

// When a run has its first whole result.
enum class TResultCommit {
    FirstRow,   // at the first row added to a table (the analyses of a data file)
    OnRequest,  // when the run calls Commit (the diffusion-profile runs)
};

class TResultFileSet {
public:
    // Begins the set of a run of Run that writes the files of Prefix. Lists
    // the result files of the run before and the temporary files that a run
    // which did not end left; touches no file. Raises EInOutError as
    // OldResultFiles does (a folder where a result file goes, a folder that
    // cannot be read).
    void Begin(const std::string& Prefix, TResultCommit When, TResultRun Run = TResultRun::Any);

    // What End found and did.
    struct TEnd {
        bool Began = false;       // a set was begun
        bool Committed = false;   // the run had a result
        std::vector<std::string> NotRemoved;  // its temporary files that could not be removed, with the reason
    };
    // Ends the set: a run without a result removes its own temporary files;
    // from then on every write goes to its own name.
    TEnd End() noexcept;

    bool Active() const;
    bool Committed() const;
    // True when the prefix had result files when the run began.
    bool HadFilesBefore() const;
    // The temporary files of a run that did not end, found by Begin.
    std::vector<std::string> Leftovers() const;
    // The first write of the run that failed: the file's name, ": " and the
    // system's reason; empty when none failed.
    std::string FailedWrite() const;

    // Opens FileName for the writes of TResultFile. Existed: the file existed
    // for the run (its temporary file, while the run has no result). Raises
    // EInOutError naming FileName.
    std::unique_ptr<TTextFileWriter> Open(const std::string& FileName, TResultOpen Mode, bool& Existed);
    // True when FileName exists for the run.
    bool Exists(const std::string& FileName) const;
    // A row was added to FileName: with TResultCommit::FirstRow the run now has a result.
    void RowWritten(const std::string& FileName);
    // The run has its first whole result: each temporary file replaces its
    // file, the other result files of the run before go. Raises EInOutError
    // when a file cannot be replaced; it checks first what it can, so that a
    // replacement that cannot be made leaves every file of the run before.
    void Commit();
    // Records a failed write of FileName (the first one is kept).
    void NoteFailure(const std::string& FileName, int Code, const std::string& What);

    // Where the bytes of FileName are now (its temporary file while the run
    // has no result); empty when the run has not written it.
    std::string WorkingPath(const std::string& FileName) const;
    // Removes the temporary file of FileName, as if the run had not written it.
    void Forget(const std::string& FileName);

    // While one lives, a result is not committed at once but at Finish: a
    // batch of writes that fails part-way is undone before any file of the
    // run before goes.
    class TDeferCommit {
    public:
        explicit TDeferCommit(TResultFileSet& Set);
        ~TDeferCommit();
        TDeferCommit(const TDeferCommit&) = delete;
        TDeferCommit& operator=(const TDeferCommit&) = delete;
        // Commits if a row was written meanwhile; raises as Commit.
        void Finish();

    private:
        TResultFileSet& set_;
        bool finished_ = false;
    };

private:
    bool Routed(const std::string& FileName) const;  // under the lock
    std::string CreateTemporary(const std::string& FileName);
    void CommitLocked();

    mutable std::mutex lock_;
    bool active_ = false;
    bool committed_ = false;
    TResultCommit when_ = TResultCommit::FirstRow;
    std::filesystem::path folder_;
    std::string name_;                           // the prefix's file-name part
    std::vector<std::filesystem::path> before_;  // the result files of the run before
    std::vector<std::string> leftovers_;
    std::map<std::string, std::string> temporary_;  // file -> its temporary file
    std::string failure_;
    int deferred_ = 0;
    bool commitDue_ = false;
};

// The result files of a run before: every file in the prefix's folder whose
// name is the prefix's file-name part followed by the ending of a file that a
// run of Run writes (matched literally, letter case counting); none when the
// folder is not there.
// Raises EInOutError naming the folder when it cannot be read, or a file
// when a folder stands in its place (no table could be written there).
std::vector<std::filesystem::path> OldResultFiles(const std::string& Prefix, TResultRun Run);

// The regular files of Folder ("." when it is empty) whose names Match
// accepts, as paths, sorted; none when the folder cannot be read.
std::vector<std::string> MatchingFiles(const std::filesystem::path& Folder,
                                       const std::function<bool(const std::string&)>& Match);

// The report line that names the temporary files a run which did not end
// left: Head + " in the folder: " + the files + what to do with them.
std::string LeftoverFilesText(const std::string& Head, const std::vector<std::string>& Files);

// The set of the run in progress (inactive between runs: every write goes to
// its own name).
TResultFileSet& RunResultFiles();

// True when Name is the name of a temporary file of a result file of the
// prefix whose file-name part is PrefixName.
bool IsTemporaryResultFileName(const std::string& Name, const std::string& PrefixName);

// The system's reason for an error code ("File too large").
std::string SystemReason(int Code);

}  // namespace klv
