#pragma once
// The result files of a run, as one set, so that a run that has no result yet
// costs no file of the run before.
//
// While a run has no result, every file of its prefix that it writes (a file
// in the prefix's folder whose name begins with the prefix's name and ends
// with ".csv"), and every other file it replaces with its result
// (LAST_RES.DAT, see OpenWhole), is written under a temporary name of its own
// beside it (text_file.h: "." + the file's name + "." + 16 hexadecimal digits
// + ".klvtmp"). Each temporary file is created exclusively, so it never takes
// the name of a file the run did not create. The files of the run before are
// neither opened, renamed nor deleted meanwhile.
//
// Once the run has its first whole result (the first row of an analysis, or,
// for the runs that say so, the moment they ask), the new files replace the
// set of the run before, all together or not at all: each new file is synced
// and takes the mode of the file it replaces; each file of the run before is
// kept under a name of its own (a hard link: no copy; in a folder without
// hard links, such as one on a FAT or exFAT stick, the file itself renamed to
// it); the new files are renamed over the old, and the other result files of
// the run before are removed (those that a run of its kind writes,
// result_file_names.h; never another file of the prefix); once all is done,
// the kept names go. When any step fails, every
// file of the run before is put back, the new files go, and the set counts as
// failed: nothing more of the run is written. A symbolic link is followed to
// its file, which is replaced in its own folder.
//
// From then on every file is written under its own name: a row is added to
// its table, and a file written whole is replaced by a rename (through a
// temporary file, synced first), so that a run ended at any moment leaves
// each file whole, as before its step or after it.
//
// A table that the replacement removed (one the run had not written yet, such
// as the table of a phase that appears later in the run) keeps, when the run
// makes it again, the mode it had, and a symbolic link stays a link: the new
// table is written whole beside the file the link points to, renamed over it,
// and the link is made again. A table that the run makes after its first
// result, or rewrites whole, appears under its name only once it is whole.
//
// A run writes rows only into the tables it put in place: before each write
// after the first result, the name must still hold the file the run put there
// (or none, for a table the run has yet to make). When another program has
// replaced or removed a table, or put a file of its own under a name the run
// writes, nothing more is written and the run ends (Lost). A second run of the
// same prefix cannot begin while one holds it (prefix_lock.h).
//
// A run that ends without a result removes its temporary files and nothing
// else. A run that was killed leaves only its temporary files, or, killed
// inside the replacement, the kept names of the files of the run before. The
// next run of the prefix puts a kept file back under its own name where no
// file has that name (in a folder without hard links, the name of the one
// file whose two renames the kill cut apart), and names the rest; none is
// removed unasked: a file of the user's may have such a name. A file written
// whole that could not be written (NotWritten) leaves the run before's file
// of that name as it is.
//
// Every result-file write of the program (TResultFile, WriteHeaderFile,
// AppendRow and the held writes of analyses run side by side) goes through
// the set of the run in progress, so no writer knows the temporary names. One
// run at a time: the set is the program's one; its calls may come from the
// controller's and the workers' threads.

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <sys/types.h>

#include "core/exceptions.h"
#include "files/text_file.h"
#include "run/prefix_lock.h"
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
    // Begins the set of a run of Run that writes the files of Prefix. Takes
    // the prefix's lock (raises EPrefixInUse, touching no file, when another
    // run holds it); lists the result files of the run before and the
    // temporary files that a run which did not end left; touches no other
    // file. Raises EInOutError as OldResultFiles does (a folder where a result
    // file goes, a folder that cannot be read).
    void Begin(const std::string& Prefix, TResultCommit When, TResultRun Run = TResultRun::Any);

    // A file or a folder, and the system's reason why a step on it failed.
    struct TFileReason {
        std::string File;
        std::string Reason;
    };
    // What End found and did.
    struct TEnd {
        bool Began = false;       // a set was begun
        bool Committed = false;   // the run had a result
        std::vector<TFileReason> NotRemoved;  // its temporary files that could not be removed
        std::vector<TFileReason> NotSynced;   // folders not synced once the new files were in place
    };
    // Ends the set: a run without a result removes its own temporary files;
    // from then on every write goes to its own name. NotRemoved also names
    // the kept names of a replacement that could not be removed.
    TEnd End() noexcept;

    bool Active() const;
    bool Committed() const;
    // True when the prefix had result files when the run began.
    bool HadFilesBefore() const;
    // The temporary files of a run that did not end, found by Begin.
    std::vector<std::string> Leftovers() const;
    // The kept names of the files of a run before, left by a run that did not
    // end inside its replacement, found by Begin.
    std::vector<std::string> Kept() const;
    // True when the replacement of the run before's files failed: the run
    // writes nothing more. CommitFailure says which file and why.
    bool CommitFailed() const;
    std::string CommitFailure() const;
    // The first write of the run that failed: the file's name, ": " and the
    // system's reason; empty when none failed.
    std::string FailedWrite() const;

    // A file opened for the writes of TResultFile: a file written whole has
    // a writer; a table that takes rows, a descriptor opened to append to.
    struct TOpened {
        std::unique_ptr<TTextFileWriter> Writer;
        int Fd = -1;           // a table's rows (the caller closes it)
        long long Size = 0;    // the table's size when opened
        bool Existed = false;  // the file existed for the run (its temporary file, while the run has no result)
        bool Whole = false;    // written beside its file and put in place when the writer closes
        bool InSet = false;    // written whole under a temporary name that the run's result puts in place
    };
    // Opens FileName for the writes of TResultFile. Once the run has a
    // result, a file created anew replaces its file by a rename when the
    // writer closes (Whole), and so does a table made again that the
    // replacement removed (see above). Raises EInOutError naming FileName;
    // after a failed replacement or a lost table, always.
    TOpened Open(const std::string& FileName, TResultOpen Mode);
    // FileName, a file written whole under a temporary name while the run
    // has no result, could not be written whole (Code: the system's reason,
    // 0 when it was given up): its temporary file goes, and the file of the
    // run before of that name stays as it is when the result replaces the rest.
    void NotWritten(const std::string& FileName, int Code);
    // The files of the run before that stay because the run could not write
    // them (NotWritten), each with the system's reason.
    std::vector<TFileReason> NotWrittenFiles() const;
    // The kept names that Begin put back under their own names (a run that
    // did not end inside its replacement left them where no file had the name).
    std::vector<TFileReason> PutBack() const;
    // The writer of FileName that Open gave has closed: a file put in place
    // whole is the run's (a link removed by the replacement is made again).
    // Raises EInOutError naming FileName when the link cannot be made.
    void Closed(const std::string& FileName);
    // Removes FileName, a table the run made (its temporary file while the
    // run has no result), as long as it is still the file open at Fd (with Fd
    // -1: the file the run put there): an open whose first line failed leaves
    // no table without its header, and a batch of writes undone no table it
    // made.
    void Unmake(const std::string& FileName, int Fd);
    // A row of a table that could not be written whole was taken back: Text
    // says which table, why, and where it now ends.
    void NoteTakenBack(const std::string& Text);
    // The notes of rows taken back, in order; DropTakenBack(n) forgets those
    // after the first n (a batch of writes that was undone).
    std::vector<std::string> TakenBack() const;
    void DropTakenBack(std::size_t Count);
    // The report line of a run that ended because a name of its prefix no
    // longer held its table; empty when none did.
    std::string Lost() const;
    // Opens FileName, a file outside the prefix that the run's result
    // replaces (LAST_RES.DAT), to be written whole: while the run has no
    // result under a temporary name that the replacement renames with the
    // tables, after it through a temporary file renamed over it when the
    // writer closes; without a run in progress, as the latter. Raises
    // EInOutError naming FileName.
    std::unique_ptr<TTextFileWriter> OpenWhole(const std::string& FileName);
    // True when FileName exists for the run.
    bool Exists(const std::string& FileName) const;
    // A row was added to FileName: with TResultCommit::FirstRow the run now has a result.
    void RowWritten(const std::string& FileName);
    // The run has its first whole result: the new files replace the run
    // before's, all together or not at all (see above). Raises EInOutError
    // naming the file and the system's reason when they cannot; every file of
    // the run before is then as it was (what could not be put back is named,
    // with the name it is kept under).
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
    struct TNew {
        std::string temporary;  // where its bytes are
        std::string target;     // the file it replaces (a link followed)
    };
    // A file the run put in place, by device and file number. The file is
    // held open (without access) for the run: a file system that numbers its
    // files only while they are in memory (FAT, exFAT) could otherwise give
    // the same file another number between two rows.
    struct TPlaced {
        dev_t dev = 0;
        ino_t ino = 0;
        std::shared_ptr<const int> held;
    };
    // Fd: a descriptor to hold (taken over); Open: the file's open descriptor, whose numbers
    // are taken when Fd could not be had.
    static TPlaced Place(int Fd, int Open = -1);
    // A table of the run before that the replacement removed.
    struct TRemoved {
        mode_t mode = 0;     // its mode (of the file a link points to); 0 when unknown
        std::string link;    // a symbolic link: what it held
        std::string target;  // a symbolic link: the file it points to
    };
    bool Routed(const std::string& FileName) const;  // under the lock
    bool OfPrefix(const std::string& FileName) const;
    TNew CreateTemporary(const std::string& FileName);
    void CommitLocked();
    void NoteFilesAtCommit();                         // under the lock, before the replacement
    void CheckStillOurs(const std::string& FileName, bool Exists);  // under the lock; raises when lost
    [[noreturn]] void Lose(const std::string& FileName);            // under the lock: the name no longer holds the table
    TOpened MakeAgain(const std::string& FileName, const TRemoved& Old);
    // True when a table made again goes to the file its removed link pointed to.
    bool FollowedWhenMadeAgain(const TRemoved& Old) const;
    [[noreturn]] void RaiseFailed() const;  // under the lock
    // A table opened to add rows to, after the first result (under the lock).
    TOpened OpenRows(const std::string& FileName, TResultOpen Mode);
    // Under the lock, in a handler of Error: notes it as the run's failure and raises it again.
    [[noreturn]] void NoteNotReplaceable(const EFileNotReplaceable& Error);
    // A writer that replaces FileName whole by a rename when it closes (under the lock).
    std::unique_ptr<TTextFileWriter> ReplacingWriter(const std::string& FileName);

    mutable std::mutex lock_;
    // Set while a run has no result: read first by RowWritten, so that a row
    // after the first result takes no lock.
    std::atomic<bool> pending_{false};
    bool active_ = false;
    bool committed_ = false;
    TResultCommit when_ = TResultCommit::FirstRow;
    std::filesystem::path folder_;
    std::string name_;                           // the prefix's file-name part
    std::vector<std::filesystem::path> before_;  // the result files of the run before
    std::vector<std::string> leftovers_;
    std::vector<std::string> kept_;                 // kept names found by Begin
    std::vector<TFileReason> putBack_;              // kept names Begin put back (File: the kept name, Reason: its file)
    std::vector<TFileReason> notWritten_;           // files of the run before kept as they are: the run could not write them
    std::map<std::string, TNew> temporary_;         // file -> its new bytes
    std::vector<std::string> whole_;                // files outside the prefix the result replaces
    std::map<std::string, mode_t> readOnly_;        // replaced files whose mode refuses their owner's writes
    std::vector<TFileReason> keptNotRemoved_;       // kept names the replacement could not remove
    std::vector<TFileReason> notSynced_;            // folders the replacement could not sync
    std::string failure_;
    std::string commitFailure_;
    int commitCode_ = 0;
    int deferred_ = 0;
    bool commitDue_ = false;
    std::unique_ptr<TPrefixLock> prefixLock_;       // held from Begin to End
    std::map<std::string, TPlaced> placed_;         // the run's files after its first result
    std::map<std::string, TRemoved> removed_;       // by file name: old tables the replacement removed
    std::map<std::string, std::string> relink_;     // tables made again whose link is made at close
    std::vector<std::string> takenBack_;
    std::string lost_;                              // the file whose name no longer held the run's table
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
// The report line that names the kept names a replacement that did not end
// left, each with the file it holds the run before's bytes of.
std::string KeptFilesText(const std::vector<std::string>& Files);
// The report line that names the kept names Begin put back under their own
// names (File: the kept name; Reason: the file it went back to).
std::string PutBackFilesText(const std::string& Prefix, const std::vector<TResultFileSet::TFileReason>& Files);
// The report line of a file written whole that a run could not write after
// its first result came: the file of the run before stays.
std::string NotWrittenFileText(const std::string& File, const std::string& Reason);
// The report line that says that Folder could not be synced once the run's
// files had replaced those of the run before, and what that means for them.
std::string FolderNotSyncedText(const std::string& Folder, const std::string& Reason);

// The set of the run in progress (inactive between runs: every write goes to
// its own name).
TResultFileSet& RunResultFiles();

// True when Name is the name of a temporary file of a result file of the
// prefix whose file-name part is PrefixName (either form, text_file.h), in a
// folder of names up to NameLimit bytes.
bool IsTemporaryResultFileName(const std::string& Name, const std::string& PrefixName, std::size_t NameLimit = 255);
// True when Name is a kept name of a result file of the prefix.
bool IsKeptResultFileName(const std::string& Name, const std::string& PrefixName, std::size_t NameLimit = 255);

// The system's reason for an error code ("File too large").
std::string SystemReason(int Code);

}  // namespace klv
