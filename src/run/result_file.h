#pragma once
// The common ground of every result file of a run: delimited text with CR LF
// line ends, one row per write, named from the run's output prefix.
//
//  - TResultLine builds one line: each field is followed by the run's CSV
//    delimiter unless it is the last of its line; a text field that holds
//    the delimiter, a double quote or a line break is quoted as CSV quotes it,
//    so that free text (sample names, comments, error texts) never spills
//    into the next column; numbers are written in the general form with the
//    run's decimal separator; an undetermined oxide is "0", a value that does
//    not exist "-1", an undetermined oxygen fugacity and any number that is
//    not finite "n.d.", a content that is zero within round-off "0", a flag
//    "Y" or "N".
//  - TResultFile opens a file (created anew, appended to or created, or
//    appended to only), writes whole lines and checks every write, flush and
//    close: a failure raises EInOutError naming the file. A table's rows go
//    to the system one call a row; a file created anew is written under a
//    name of its own through a buffer, and takes its name only once closed.
//    A line is handed to the system in one piece (a table's rows without a
//    buffer of their own: one call a row), so a file never holds part of a
//    row written by a call that succeeded; a row that the system takes
//    only in part (a full disk, a limit on the file's size) is taken back,
//    the table cut back to its last whole row, and the run's set notes the
//    table and where it ends (a table whose first line fails is not left
//    behind).
//    Every open goes through the run's set of result files
//    (result_file_set.h): while the run has no result, a file of its prefix
//    is written under a temporary name of its own; after it, a file created
//    anew replaces the old one by a rename when it is closed, so that a file
//    rewritten whole is never left cut; a failure names the result file and
//    the system's reason.
//  - The label and value helpers write the composition fields (majors,
//    selected volatiles, selected trace elements) the same way in every table,
//    and convert private copies of the worker's analyses (held as atomic
//    amounts) to element form or to oxide (component) form.
//  - ResultWriteErrorText is the text a row writer leaves in its worker's
//    report when a write fails.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/declarations.h"
#include "core/exceptions.h"
#include "files/text_file.h"

namespace klv {

// ---- one line ------------------------------------------------------------------------

class TResultLine {
public:
    TResultLine(char Delimiter, char DecimalSeparator) : delimiter_(Delimiter), separator_(DecimalSeparator) {}
    // The delimiter and separator of the run (Calc_Options of the calling thread).
    static TResultLine ForRun();

    // A text field (quoted when it must be) followed by the delimiter.
    TResultLine& Text(std::string_view Field);
    // A number (general form, the run's decimal separator) followed by the
    // delimiter; a value that is not a finite number is "n.d." (it cannot be
    // determined), so that no result file holds NAN or INF.
    TResultLine& Number(double Value);
    // A content in wt% or in ppm: a value that is zero within round-off (see
    // ZeroContent_Fraction) is written "0", any other as Number.
    TResultLine& ContentWt(double Value);
    TResultLine& ContentPpm(double Value);
    // An integer followed by the delimiter.
    TResultLine& Integer(long long Value);
    // Value when Exists, else "-1".
    TResultLine& NumberOrAbsent(bool Exists, double Value);
    // Value when it is a finite number, else "n.d." (it cannot be determined).
    TResultLine& NumberOrNotDetermined(double Value);
    // A mineral's liquidus (TK in kelvin) in °C: "-1" when the mineral is not
    // evaluated (excluded, or it left the run), "n.d." when its liquidus
    // cannot be (no root, or at or below 0 C).
    TResultLine& Liquidus(bool Evaluated, bool Undetermined, double TK);
    // "Y" or "N".
    TResultLine& Flag(bool Value);
    // A text field (quoted when it must be) without a delimiter after it (the
    // end of a line).
    TResultLine& Last(std::string_view Field);
    // Text exactly as given, no delimiter: fields already joined, each quoted
    // by its maker.
    TResultLine& Raw(std::string_view Text);

    // The number as this line writes it.
    std::string Num(double Value) const;

    char Delimiter() const { return delimiter_; }
    char DecimalSeparator() const { return separator_; }
    const std::string& Str() const { return line_; }

private:
    char delimiter_;
    char separator_;
    std::string line_;
};

// A content is a share of an analysis whose total is 100 wt% (10^6 ppm). The
// mass balances of a run leave, where a content is truly 0, a remainder of
// the order of 1e-16 of the total per operation; over the thousands of steps
// of a run it stays well below 1e-12 of the total, while no content that an
// analysis could resolve comes near it. A content smaller in magnitude than
// ZeroContent_Fraction of the total (1e-10 wt%, 1e-6 ppm) is written as 0.
inline constexpr double ZeroContent_Fraction = 1e-12;

// The texts written for absent and undetermined values.
inline constexpr std::string_view Absent_Text = "-1";
inline constexpr std::string_view NotDetermined_Text = "n.d.";

// ---- one file --------------------------------------------------------------------------

enum class TResultOpen {
    Create,          // a new file in place of the file: written beside it and renamed over it at Close
    AppendOrCreate,  // add to the end, creating the file when it does not exist
    AppendOnly,      // add to the end; a missing file is an input/output error
};

// A write of a result file as a calculation that runs beside others holds it
// back until its turn (see TResultFileHold).
struct TResultFileWrite {
    enum class TKind { Header, Row, Open, Line, Close };
    TKind Kind = TKind::Row;
    std::string FileName;
    std::string Header;  // Header: the header line; Row: the header of a file the row creates
    std::string Text;    // Row, Line: the line
    TResultOpen Mode = TResultOpen::AppendOrCreate;  // Open
};

// While a hold is installed on a thread, the result-file writes of that thread
// (WriteHeaderFile, AppendRow, TResultFile) are handed to it instead of being
// made; the run's controller makes them later, in the data file's order, with
// WriteHeldResults. A hold that returns false from Holding lets them through.
class TResultFileHold {
public:
    virtual ~TResultFileHold() = default;
    virtual bool Holding() const = 0;
    virtual void Hold(TResultFileWrite Write) = 0;
};

class TScopedResultFileHold {
public:
    explicit TScopedResultFileHold(TResultFileHold& Hold);
    ~TScopedResultFileHold();
    TScopedResultFileHold(const TScopedResultFileHold&) = delete;
    TScopedResultFileHold& operator=(const TScopedResultFileHold&) = delete;

private:
    TResultFileHold* previous_;
};

// Makes held writes, in order, as they would have been made; raises
// EInOutError at the first that fails.
void WriteHeldResults(const std::vector<TResultFileWrite>& Writes);

class TResultFile {
public:
    // Opens the file; raises EInOutError when it cannot.
    TResultFile(const std::string& FileName, TResultOpen Mode);
    // Closes the file without reporting (after a failure).
    ~TResultFile();
    TResultFile(const TResultFile&) = delete;
    TResultFile& operator=(const TResultFile&) = delete;

    // True when this open created the file (a new file gets its header line).
    bool Created() const { return created_; }
    // Writes Line and CR LF, and flushes; raises EInOutError.
    void WriteLine(std::string_view Line);
    // Closes the file; raises EInOutError when the close fails.
    void Close();

    const std::string& FileName() const { return name_; }

private:
    std::unique_ptr<TTextFileWriter> writer_;  // a file written whole
    TResultFileHold* hold_ = nullptr;  // set: the writes are held
    std::string name_;
    int fd_ = -1;             // a table rows are added to, written to without a buffer
    long long size_ = 0;      // its size: where a row that fails is taken back to
    bool created_ = false;
    bool row_ = false;        // opened to add rows to a table
    bool whole_ = false;      // written beside the file and put in place at Close
    bool inSet_ = false;      // written whole under a temporary name of the run's set
    bool closed_ = false;
    bool firstLine_ = true;   // no line written yet

    void TakeBack(long long Size, const EInOutError& e);
    [[noreturn]] void Failed(const EInOutError& e);
};

// A test's hook, called before each line that a result file takes (a held
// line when it is written), with the result file's name, the file its bytes
// go to and the line with its line end; an empty function removes it. Set it
// while no run is active.
using TResultLineHook =
    std::function<void(const std::string& FileName, const std::string& WorkingPath, std::string_view Line)>;
void SetResultLineHook(TResultLineHook Hook);

// Creates (or empties) FileName and writes Header as its only line.
void WriteHeaderFile(const std::string& FileName, std::string_view Header);

// Adds Row to FileName (created when missing); Header, when not empty, is
// written first into a file that this call creates.
void AppendRow(const std::string& FileName, std::string_view Header, std::string_view Row);

// ---- texts -----------------------------------------------------------------------------

// The report text of a row writer that failed:
// "An error writing to " + FileText + " (from " + Routine + " with " + SampleName +
// "). Either the file with this name is opened in another program, or there is a
// disk problem. Calculation aborted."
// Routine is the unit and routine the writer names, such as
// "Fr_file_output.PrintFileForExport".
std::string ResultWriteErrorText(std::string_view FileText, std::string_view Routine, std::string_view SampleName);
// The same text, followed by the file and the system's reason of Cause
// (WriteFailureText).
std::string ResultWriteErrorText(std::string_view FileText, std::string_view Routine, std::string_view SampleName,
                                 const EInOutError& Cause);
// Raises EResultsNotReplaced with Cause's text and code when the run's result
// could not replace the result files of the run before. A row writer calls it
// first when a write fails: its worker then leaves the telling to the
// controller, which names the file, the reason and that the files stay.
void RaiseWhenResultsNotReplaced(const EInOutError& Cause);

// The time of day written in the "Time" column (HH:MM:SS, 24 hours, local time).
std::string ResultTimeOfDay();
// Replaces the clock of the "Time" column (tests give a fixed text); an empty
// function restores the system clock. Set it while no run is active.
void SetResultTimeSource(std::function<std::string()> Source);

// ---- composition fields ------------------------------------------------------------------

// Which selected volatiles a composition block writes.
enum class TVolatileColumns {
    All,        // every selected volatile
    NoSminus,   // every selected volatile but S- (volatile 3)
    NoOxygen,   // every selected volatile but O (volatile 6)
};

// Labels: each entry of a label table (1..12 or the selected volatiles or
// traces) followed by Suffix and the delimiter.
void AddMajorLabels(TResultLine& Line, const RArray<SV, 1, 12>& Labels, std::string_view Suffix = {});
void AddMajorLabels(TResultLine& Line, const RArray<SV, 1, 13>& Labels, std::string_view Suffix = {});
void AddVolatileLabels(TResultLine& Line, const RArray<SV, 1, 8>& Labels, TVolatileColumns Which,
                       std::string_view Suffix = {});
void AddTraceLabels(TResultLine& Line, std::string_view Suffix = {});

// Values: the 12 majors ("0" for an undetermined oxide); the selected
// volatiles (with OxideForm, an O entry below 1e-12 is written "0"; with
// TinyOxygenOnly as well, only one whose absolute value is below 1e-12, so
// that a negative oxygen shows); the
// selected trace elements.
void AddMajors(TResultLine& Line, const TAnalysis& Analysis);
void AddVolatiles(TResultLine& Line, const TAnalysis& Analysis, TVolatileColumns Which, bool OxideForm,
                  bool TinyOxygenOnly = false);
void AddTraces(TResultLine& Line, const TAnalysis& Analysis);

// True when volatile v (1..8) is among the selected volatiles.
bool VolatileSelected(int v);

// Private copies of a worker's analysis (atomic amounts) in element form
// (element wt% for the majors, ppm for the volatiles and traces, O in wt%)
// and in oxide form (converted as Phase; Report receives the conversion's
// report text). For the phase "Magma", S4_in_Magma is the part of its S+
// that the fluid carries as SO2.
TAnalysis ElementForm(const TAnalysis& Analysis);
TAnalysis OxideForm(const TAnalysis& Analysis, std::string_view Phase, std::string& Report,
                    double S4_in_Magma = 0.0);
// A copy of every analysis of an assemblage in oxide form, each under its own phase.
TAssemblage OxideForm(const TAssemblage& Assemblage, std::string& Report);

// The analysis of the phase in Assemblage (the first one), null when there is none.
const TAnalysis* FindPhase(const TAssemblage& Assemblage, std::string_view Phase);

// Appends Text to Report, after a carriage return when Report is not empty.
void AddReport(std::string& Report, std::string_view Text);

}  // namespace klv
