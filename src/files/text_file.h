#pragma once
// Text files as the program reads and writes them.
//
// Reading: lines end with LF, CR LF or a lone CR, in any mix; the line ends
// are not part of the lines, and a line end at the very end of the file does
// not start another, empty line. The first block of the file (64 KiB) decides
// its encoding, by one rule:
//  1. A byte-order mark: UTF-8 (EF BB BF, dropped), UTF-16 (FF FE
//     little-endian, FE FF big-endian; what spreadsheets save as "Unicode
//     text") or UTF-32 (FF FE 00 00, 00 00 FE FF).
//  2. Else, when the block holds zero bytes (UTF-8 text holds none), UTF-32
//     and then UTF-16 of one byte order, when that order alone fits: zero
//     bytes stand on the top side of the line ends and delimiters (Tab, blank,
//     comma, semicolon, vertical bar; the reader knows no delimiter, and
//     another one counts as any character) and on the other side of at most a
//     few of them; when line-end bytes stand in the low place, some have a
//     zero byte beside them; zero bytes stand beside more characters than the
//     line ends, at least one more a line (a text of one byte a character
//     with a zero byte after its line ends has none); when the bytes are valid
//     UTF-8, nearly every line end and delimiter has its zero byte; and for
//     UTF-32, all but one unit in eight are code points. UTF-32 is told by its
//     three zero bytes a unit: a line end or delimiter is a unit of three zero
//     bytes and its own, and a line-end or delimiter byte in a unit whose
//     other three bytes are not all zero is part of a letter (U+0A0A, U+0D2C,
//     U+4E0A). In UTF-16 a line-end byte in a unit's top half is a letter
//     U+0A00-U+0AFF or U+0D00-U+0DFF (Gurmukhi, Malayalam) when the line ends
//     and delimiters show the order: of the line-end bytes in the low place
//     more than one in five, at least one, and of the delimiter bytes there
//     one in five at least, have their zero byte, and at least eight times as
//     many zero bytes stand on the top side as on the low side; otherwise it is a line end of a text of one byte a
//     character whose stray zero bytes stand beside some of its line ends and
//     delimiters, on either side alike, and the text is not UTF-16 of that
//     order. The share of zero bytes does not decide (a text of long notes in
//     CJK has few). Without line ends and delimiters, zero bytes in at least
//     half of the units and all on one side are UTF-16 of that order.
//  3. Else UTF-8, a byte that is not part of a valid UTF-8 sequence being read
//     as a Latin-1 character (and so becoming its UTF-8 form), so files from
//     older systems load; a stray zero byte is a control character of the
//     line. A file of many zero bytes on both sides of its units, whose order
//     cannot be told, is refused (ETextRefused).
// In UTF-16 a unit that is not part of a valid pair, and in UTF-32 a unit that
// is no code point, becomes U+FFFD, with a mark or without. The reader holds
// one line at a time: a line or a file beyond the reader's size limits is
// refused (ETextTooLarge).
//
// Writing: UTF-8, every line ended with CR LF. Every write, flush and close is
// checked; a failure raises EInOutError and is never reported as success. A
// file can be replaced safely: the text goes to a temporary file in the same
// folder, which is renamed over the target only once it is complete, so a
// failed save leaves the old file as it was.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "core/exceptions.h"
#include <string_view>
#include <vector>

namespace klv {

// A file could not be opened, read, written, flushed, closed or renamed
// (EInOutError): what() names the file and the system's reason; Code is the
// errno value (0 when there was none).

// The sizes beyond which a text file is refused. Real files of the program
// are far smaller: a data file of thousands of analyses is a few MB, its
// longest line a few KB.
struct TTextLimits {
    std::size_t MaxLineBytes = 4'000'000;      // one line without its line end, in bytes
    std::uint64_t MaxFileBytes = 256'000'000;  // the whole file as stored
};

// The file was read but cannot be taken as text: Reason says why, without
// the file name; what() is the file name, ": " and the reason. Raised as it
// is when the file holds zero bytes but is neither UTF-8 nor UTF-16 text whose
// byte order can be told (Code EILSEQ).
class ETextRefused : public EInOutError {
public:
    ETextRefused(const std::string& path, const std::string& reason, int code = EILSEQ);
    std::string Reason;
};

// A line or the file is larger than the reader's limits. Reason says which
// ("line 3 is longer than 4 MB", "it is larger than 256 MB"); Code is EFBIG.
class ETextTooLarge : public ETextRefused {
public:
    ETextTooLarge(const std::string& path, const std::string& reason);
};

// ---- decoding and line splitting -------------------------------------------------

// One UTF-8 sequence: its code point and its length in bytes (1 to 4), or
// Length 0 when the bytes are no valid sequence.
struct TUtf8Char {
    std::uint32_t CodePoint = 0;
    std::size_t Length = 0;
};

// The UTF-8 sequence that starts at Text[Pos] (Pos < Text.size()). A stray
// byte, an overlong form, a surrogate, a code point above U+10FFFF and a
// sequence cut by the end of Text are no valid sequence. The one decoder of
// UTF-8 of the program's readers.
TUtf8Char DecodeUtf8At(std::string_view Text, std::size_t Pos);

// The text with every byte that does not belong to a valid UTF-8 sequence
// replaced by the UTF-8 form of the Latin-1 character of that code. Overlong
// forms, surrogates and code points above U+10FFFF count as invalid.
std::string DecodeTextBytes(std::string_view bytes);
// The same into Out (its room reused).
void DecodeTextBytesInto(std::string_view bytes, std::string& out);

// Number of characters (code points) of a UTF-8 text; a stray byte counts as one.
std::size_t Utf8Length(std::string_view text);

// The lines of a text, split at LF, CR LF and CR (see above). No decoding.
std::vector<std::string> SplitTextLines(std::string_view text);

// ---- reading -----------------------------------------------------------------------

// Reads a text file line by line (see above for line ends and decoding).
// Only regular files are opened: a folder, a device or a pipe is refused as an
// input/output error, so reading never blocks or runs without end.
class TTextFileReader {
public:
    // Opens the file; raises EInOutError when it cannot, ETextTooLarge when it
    // is larger than the limit.
    explicit TTextFileReader(const std::filesystem::path& FileName, TTextLimits Limits = {});
    ~TTextFileReader();
    TTextFileReader(const TTextFileReader&) = delete;
    TTextFileReader& operator=(const TTextFileReader&) = delete;

    // The next line into Line (decoded, without its line end). False, with
    // Line empty, at the end of the file. Raises EInOutError on a read error,
    // ETextTooLarge on a line or a file beyond the limits.
    bool ReadLine(std::string& Line);
    // True when no line is left.
    bool Eof();
    // Lines returned so far.
    int LinesRead() const { return linesRead_; }
    // Units of a UTF-16 or UTF-32 file decoded so far that are no character
    // (a lone surrogate, a unit beyond U+10FFFF, a unit cut by the file's
    // end), each read as U+FFFD.
    std::uint64_t Replacements() const { return replacements_; }

private:
    enum class TEncoding { Unknown, Utf8, Utf16LE, Utf16BE, Utf32LE, Utf32BE };
    static TEncoding GuessEncoding(std::string_view bytes);

    bool Fill();  // reads the next block; false at the end of the file
    void AppendUtf16(std::string_view bytes);
    void AppendUtf32(std::string_view bytes);
    void AppendCodePoint(std::uint32_t cp);
    void AppendReplacement();  // U+FFFD for a unit that is no character
    [[noreturn]] void LineTooLong() const;

    std::FILE* file_ = nullptr;
    std::string path_;
    TTextLimits limits_;
    TEncoding encoding_ = TEncoding::Unknown;
    std::string block_;   // the bytes of the last block read
    std::string buffer_;  // text not yet returned (UTF-16 already turned into UTF-8)
    std::size_t pos_ = 0;
    std::uint64_t bytesRead_ = 0;
    int pendingByte_ = -1;          // first byte of a UTF-16 unit cut by the block's end
    std::uint32_t pendingHigh_ = 0; // a high surrogate waiting for its low half
    std::string pendingUnit_;       // the first bytes of a UTF-32 unit cut by the block's end
    bool atEnd_ = false;
    bool started_ = false;
    int linesRead_ = 0;
    std::uint64_t replacements_ = 0;
};

// All lines of a text file; raises EInOutError (ETextTooLarge beyond Limits).
std::vector<std::string> ReadTextFileLines(const std::filesystem::path& FileName, TTextLimits Limits = {});

// ---- writing -----------------------------------------------------------------------

enum class TWriteMode {
    Replace,              // create or truncate the file and write into it
    Append,               // create the file or add to its end
    ReplaceViaTemporary,  // write a temporary file beside it; Close renames it over the file
};

// Writes a text file with CR LF line ends. Each call either succeeds or raises
// EInOutError naming the file. Destroying a writer that was not closed closes
// it quietly; in ReplaceViaTemporary mode the temporary file is then removed
// and the target is left untouched.
//
// ReplaceViaTemporary is the one way the program replaces a file whole: a
// symbolic link is followed to the file it names, which is replaced in its own
// folder (the link stays a link); the temporary file beside it
// (ReplacementTemporaryPath) takes the mode of the file it replaces; Close
// syncs it and renames it over the file.
class TTextFileWriter {
public:
    // ReportAs: the name a failure gives the file (FileName when empty), for
    // a file written under a temporary name of its own.
    TTextFileWriter(const std::filesystem::path& FileName, TWriteMode Mode, const std::string& ReportAs = {});
    ~TTextFileWriter();
    TTextFileWriter(const TTextFileWriter&) = delete;
    TTextFileWriter& operator=(const TTextFileWriter&) = delete;

    // Writes Text as it is.
    void Write(std::string_view Text);
    // Writes Line and CR LF.
    void WriteLine(std::string_view Line);
    // Hands the written text to the system.
    void Flush();
    // Flushes and closes the file (and, in ReplaceViaTemporary mode, makes it
    // durable and renames it over the target). Raises EInOutError on failure;
    // after a failure the target keeps its old contents in that mode.
    void Close();

    // The file being written (the temporary one in ReplaceViaTemporary mode).
    const std::filesystem::path& WorkingPath() const { return working_; }
    // The open file's descriptor; -1 once it is closed (or after a failure).
    int Descriptor() const { return file_ != nullptr ? ::fileno(file_) : -1; }

private:
    [[noreturn]] void Fail(std::string_view what, int code);
    void Discard() noexcept;

    std::FILE* file_ = nullptr;
    std::string name_;  // the file as the writer was given it
    std::filesystem::path target_;
    std::filesystem::path working_;
    TWriteMode mode_;
    std::string reportAs_;  // the name a failure gives, when not target_

    std::string Shown() const { return reportAs_.empty() ? target_.string() : reportAs_; }
};

// ---- replacing files ---------------------------------------------------------------
//
// A file replaced whole is written under a name of its own beside it, "." +
// the file's name + "." + 16 hexadecimal digits + ".klvtmp" (the file's name
// cut so that the whole stays within the folder's name limit), and renamed
// over it once whole. While a set of files is replaced together, each file of
// the set before is kept under a second name, "." + the file's name + "." + 16
// hexadecimal digits + ".klvkept" (a hard link: no copy; where the folder has
// none, the file itself renamed), until every new file is in place. A program
// killed meanwhile leaves such names; older versions left temporary files
// named "." + the name + "." + 8 hexadecimal digits + ".tmp", which are
// recognised as well. None is ever removed unasked: a file of the user's may
// have such a name.

// The file a symbolic link at Path names, followed to the end (Path itself
// when it is no link); the file need not exist.
std::filesystem::path ReplacedFile(const std::filesystem::path& Path);

// A file cannot be replaced where it is: what() names it and says why in
// full, and callers pass it on as it is.
class EFileNotReplaceable : public EInOutError {
public:
    using EInOutError::EInOutError;
};
// A file to be replaced is a device, a pipe or a socket, never replaced.
// what() is the name, ": " and what it is ("it is a link to /dev/null, a
// device, not a regular file"); Code is ENOTSUP.
class ENotRegularFile : public EFileNotReplaceable {
public:
    using EFileNotReplaceable::EFileNotReplaceable;
};
// Raises ENotRegularFile when File, which Name names (a symbolic link is
// followed to File), exists and is not a regular file, and EInOutError
// (EISDIR) when it is a folder.
void CheckRegularFile(const std::string& Name, const std::filesystem::path& File);

// Creates a temporary file beside File (in File's folder), exclusively, with
// mode 0666 less the umask; Fd receives it open for writing. ReportAs is the
// name File was given by (File when empty; a symbolic link followed to File).
// Raises EInOutError naming ReportAs; for a link, EFileNotReplaceable naming
// File and its folder when the temporary file cannot be made there; and
// ENotRegularFile when File exists and is not a regular file.
std::filesystem::path CreateReplacementTemporary(const std::filesystem::path& File, int& Fd,
                                                 const std::string& ReportAs = {});
// Puts in place of the file FileName names (a link followed, as the writer
// does) a temporary file that CreateReplacementTemporary made beside it and
// that a writer of its own (a library that writes to a file name) has written
// whole by its name, Fd still open on it: the file takes the mode of the file
// it replaces, is synced and is renamed over it (the events SyncWhole and
// ReplaceWhole, for FileName). Fd is closed in any case. Raises EInOutError
// naming the file replaced and the system's reason; the temporary file is
// then removed and the file is as it was.
void CommitReplacementTemporary(const std::filesystem::path& Temporary, int Fd, const std::filesystem::path& FileName);
// File kept under a kept name beside it.
struct TKept {
    std::filesystem::path Path;  // the kept name; empty when the file could not be kept
    bool Moved = false;          // File itself took the kept name: its own name is free
    int Code = 0;                // the system's reason when it could not be kept
};
// Keeps File under a kept name beside it: a second name for it (a hard link),
// or, where the folder refuses hard links (FAT and exFAT, some network
// shares), File itself renamed to it, never over a file of that name.
// ForFile: the file of the set that File is kept for, as its writer names it.
TKept KeepUnderOwnName(const std::filesystem::path& File, const std::string& ForFile = {});

// What a name beside a file is.
enum class TBesideName { None, Temporary, Kept };
// The kind of Name and, in Stem, the name of the file it belongs to (cut when
// the whole name was too long for its folder).
TBesideName ParseBesideName(std::string_view Name, std::string& Stem);

// The longest name a file may have in Folder (255 when the system does not say).
std::size_t FileNameLimit(const std::filesystem::path& Folder);
// True when Name, a name beside a file whose Stem ParseBesideName gave,
// carries its file's name cut, as it is in a folder whose names may be
// NameLimit bytes long: a file name longer than the limit less 26 bytes is
// cut to that length.
bool CarriesCutName(std::string_view Name, std::string_view Stem, std::size_t NameLimit = 255);

// True when Name is the name of a temporary file of a replacement of a file
// named Base (of either form), in a folder of names up to NameLimit bytes: a
// writer that did not end leaves one.
bool IsReplacementTemporaryName(std::string_view Name, std::string_view Base, std::size_t NameLimit = 255);
// True when Name is a kept name of a file named Base.
bool IsKeptName(std::string_view Name, std::string_view Base, std::size_t NameLimit = 255);

// ---- file events -------------------------------------------------------------------
//
// The events by which files are replaced, each made through these routines so
// that a test can fail one or stop the program there. Each returns 0 or the
// system's error code.
enum class TFileEvent { Rename, Link, Unlink, Sync, Lock };

// The step of a replacement that an event makes: a test arms a failure by
// what it is, never by its place in the order of the events, which threads
// change, or by a temporary name, whose digits differ at every run.
enum class TFileStep {
    Other,         // none of those below
    // A file replaced whole by itself (TTextFileWriter, ReplaceViaTemporary):
    SyncWhole,     // its new file made durable
    ReplaceWhole,  // its new file renamed over it
    // A set of files replaced together (a run's result files at its first result):
    SyncNew,       // a new file made durable before it takes its file's name
    KeepOld,       // the file of the run before kept under a name of its own
    PutNew,        // a new file renamed over its file's name
    RemoveOld,     // a file of the run before that the run does not write removed
    SyncFolder,    // a folder made durable once the new files are in place
    DropKept,      // a kept name removed once the new files are in place (or, after a failed step, while the
                   // file of the run before still stands under its own name)
    PutBack,       // after a failed step, a file of the run before put back under its name
    DropNew,       // after a failed step, a new file removed
};

// What a test's hook is told of an event.
struct TFileEventInfo {
    TFileEvent Event = TFileEvent::Sync;
    TFileStep Step = TFileStep::Other;
    std::string Path;  // the file or folder acted on (the old name of a rename or a link)
    std::string To;    // the new name of a rename or a link; empty otherwise
    std::string File;  // the file the step is for, as its writer names it (SyncFolder: the folder); empty when none
};

int FileRename(const std::filesystem::path& From, const std::filesystem::path& To,
               TFileStep Step = TFileStep::Other, const std::string& File = {});
int FileLink(const std::filesystem::path& From, const std::filesystem::path& To, TFileStep Step = TFileStep::Other,
             const std::string& File = {});
int FileUnlink(const std::filesystem::path& Path, TFileStep Step = TFileStep::Other, const std::string& File = {});
// A rename that never takes the place of a file: EEXIST when To is there.
int FileRenameNoReplace(const std::filesystem::path& From, const std::filesystem::path& To,
                        TFileStep Step = TFileStep::Other, const std::string& File = {});
// fsync of an open file
int FileSync(int Fd, const std::filesystem::path& Path, TFileStep Step = TFileStep::Other,
             const std::string& File = {});
// fsync of a file or a folder by name
int FileSyncPath(const std::filesystem::path& Path, TFileStep Step = TFileStep::Other, const std::string& File = {});
// flock(LOCK_EX | LOCK_NB) of an open file (the lock of a prefix, Path its name)
int FileLock(int Fd, const std::filesystem::path& Path);
// A test's hook, called before each event; a non-zero return is the event's
// error code and the event is not made. Set it while no file is being
// replaced; an empty function removes it.
using TFileEventHook = std::function<int(const TFileEventInfo&)>;
void SetFileEventHook(TFileEventHook Hook);

// ---- a write that fails at a chosen byte --------------------------------------------
//
// A test arms a fault by a file's name and a byte: the first write, by a
// TTextFileWriter or by WriteRow, that would take a file of that name past
// Byte bytes writes the bytes up to Byte and fails with Code, as a full disk
// or a limit on the file's size would; then the fault is spent. A temporary
// or kept name beside a file (text_file.h) counts as the name it carries, so
// the fault never depends on random digits. Set it while no file is being
// written; an empty Name disarms it.
struct TWriteFault {
    std::string Name;  // a file name, without its folder
    std::uint64_t Byte = 0;
    int Code = ENOSPC;
};
void SetWriteFault(TWriteFault Fault);

// Writes Line and CR LF to Fd (a file opened to append to) in one call;
// returns 0, or the system's error code with Written the bytes the file took.
// Path: the file's name, for a test's write fault.
int WriteRow(int Fd, std::string_view Line, const std::string& Path, std::size_t& Written);

// Writes Lines (each followed by CR LF) into FileName through a temporary
// file renamed over it; raises EInOutError.
void SaveTextFileLines(const std::filesystem::path& FileName, const std::vector<std::string>& Lines);

}  // namespace klv
