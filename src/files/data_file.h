#pragma once
// The data file of analyses: a delimited text file whose first line names the
// columns and whose every later line is one sample.
//
// DetectDelimiter finds the delimiter, SplitDataLine cuts a line into fields,
// ParseDataFileHeader maps the column names onto the quantities they supply
// (DataFile_Columns) and ReadDataFile reads the samples into
// DataFile_Assemblages. All of it runs on the window's thread.
//
// How text is cut into records and fields, quotes included: files/
// delimited_text.h (CutRecord) and files/csv_record.h (TRecordReader). The header, the detection
// of its delimiter and the sample lines read quotes as CSV does where that
// gives whole lines; SplitDataLine (the D-value file, the paste of a row)
// reads every quote as a character.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/checked_array.h"
#include "core/declarations.h"

namespace klv {

// ---- the column map ----------------------------------------------------------------
// DataFile_Columns[entry] is the 1-based position in the header of the field
// that supplies the quantity of that entry. Entries 0..62 hold 0 when the file
// has no such column, entries 63..76 hold -1.
using TDataFileColumns = RArray<int, 0, 76>;
extern TDataFileColumns DataFile_Columns;

// Entry of oxide 1..12, volatile 1..8 and trace element 1..43.
constexpr int DataColumnOfOxide(int oxide) { return oxide - 1; }
constexpr int DataColumnOfVolatile(int volatileNo) { return 11 + volatileNo; }
constexpr int DataColumnOfTrace(int trace) { return 19 + trace; }
// The named columns.
enum TDataFileNamedColumn : int {
    dcName = 63,         // sample identifier (required)
    dcFinalFeO = 64,     // final FeO of a melt inclusion
    dcHostFo = 65,       // Fo of the host olivine
    dcTemperature = 66,  // degrees C
    dcPressure = 67,     // kbar
    dcLgfO2 = 68,
    dcLastFrac = 69,
    dcLastFo = 70,
    dcLastTemp = 71,
    dcLastCpx = 72,
    dcLastPig = 73,
    dcLastAn = 74,
    dcLastOpx = 75,
    dcLastMgO = 76,
};

// Puts the column map in its state before any header was read: 0 for the
// entries 0..62, -1 for 63..76.
void ClearDataFileColumns();

// ---- the question about total iron ---------------------------------------------------
// A file with both a FeO and a FeO* (or FeOT) column makes the reader ask the
// user which to use. The window installs the question (a modal Yes/No box with
// the given text; true for Yes). Without one the answer is No: the FeO column
// is kept.
using TYesNoQuestion = std::function<bool(const std::string& Text)>;
// Installs Ask (an empty function restores the default answer No) and returns
// the one installed before.
TYesNoQuestion InstallDataFileQuestion(TYesNoQuestion Ask);

// The text of that question: three lines joined by carriage returns.
extern const std::string FeOStarQuestionText;

// ---- delimiter, fields, header -------------------------------------------------------

// Options.Delimiter := the first Tab, blank, vertical bar or Options.CSV_Delimiter
// of the trimmed text, or '\0' when there is none. A CSV delimiter of '\0' or
// of a code above 127 is not a candidate.
void DetectDelimiter(std::string_view Text);

// Cuts Line at every Delimiter, a quote being a character like any other.
// Every field but the last is trimmed and then keeps only the characters " "
// to ":", "A" to "Z", "_" and "a" to "z"; the last field is kept unchanged.
// Always true, with at least one field.
bool SplitDataLine(std::string_view Line, char Delimiter, std::vector<std::string>& Fields);

// What SplitDataLine makes of every field but the last: trimmed, then only the
// characters it keeps.
std::string CleanDataField(std::string_view Field);

// What a header parse tells besides the column map.
struct TDataFileHeaderNotes {
    // The header's names that name no quantity (empty ones left out).
    std::vector<std::string> Unrecognised;
    // The header's names as they stand, without the blanks at their ends,
    // and the columns (1-based) that are not read because their names name
    // no quantity, the columns without a name before the header's last name
    // among them (those after it are trailing delimiters).
    std::vector<std::string> Names;
    std::vector<int> NotRead;
    // The total-iron column that FeO is read from, and the Fe2O3 column that
    // is therefore ignored; empty when there is none.
    std::string TotalIron;
    std::string IgnoredFe2O3;
};

// Reads the header line: sets Options.Delimiter, DataFile_Columns,
// Selected_Volatiles and Selected_Traces, and may ask the total-iron question.
// False, with the reason in ErrorText (beginning with a blank, to follow the
// file name), when the file cannot be read.
// The header is cut as CSV reads it (files/csv_record.h), and a delimiter
// inside the quotes of the first name does not count as the file's; a header
// whose quotes cannot be read (a quote at a name's start that does not close,
// text after a closing quote) is refused. A name of several lines reaches
// this routine joined by blanks (the record reader joins the lines of a
// header whose quote does not close on its first line). Every name, the last one
// as the others, is read without the blanks of any kind at its ends (the no-
// break space, U+200B, U+3000 and the other blanks of a spreadsheet's empty
// row) and with only the characters SplitDataLine keeps.
// Total iron (a column FeO* or FeOT) is decided once the whole header is
// read, whatever the order of the columns: without a FeO column FeO is read
// from it; with one the user is asked which to read (the question is asked
// only of a header that is not refused). When FeO is read from total iron,
// the Fe2O3 column is ignored. A total-iron column counts as one of the three
// oxides a file needs only when there is no FeO column.
bool ParseDataFileHeader(std::string_view Header, int& FieldCount, std::string& ErrorText, int& SColumn,
                         int& SO2Column, int& SO3Column, TDataFileHeaderNotes* Notes = nullptr);

// ---- the samples ----------------------------------------------------------------------

// A field whose text did not read whole as a number, or whose value lay
// outside its bounds.
struct TDataFileRepair {
    int Line = 0;             // line number in the file, the header being 1
    std::string Sample;       // the sample's name
    std::string Column;       // the column's name in the header
    std::string Text;         // the field's text in the file (trimmed)
    double Value = 0.0;       // what was read
    // Above Line: no value was changed, but the line's record ran over the
    // lines Line to LastLine (a quoted cell of several lines); Column and
    // Text are empty.
    int LastLine = 0;
    // True: no value was changed, but the line held a character that the
    // file's encoding could not give (a damaged UTF-16 or UTF-32 unit), read
    // as U+FFFD; Column and Text are empty.
    bool Unreadable = false;
};

// A sample line that was not read.
struct TDataFileRefusal {
    int Line = 0;         // line number in the file, the header being 1
    std::string Sample;   // the sample's name, empty when the line does not reach it
    std::string Reason;   // why, as the user reads it ("the line is too short")
    // Above Line: the refused record ran over the lines Line to LastLine (a
    // quoted cell of several lines).
    int LastLine = 0;
};

// How many refused lines, and how many changed values, a load lists one by
// one in the results pane and in the debug pane; the rest are counted.
constexpr std::size_t DataFileListedLines = 300;

// Reads the samples of FileName into DataFile_Assemblages and makes the first
// the on-screen sample. True when at least one sample was read. Skipped lines,
// repaired fields and the outcome go to the debug pane; a refused file gets an
// information box that says why and that nothing was loaded.
// A load is all or nothing: the file is read into a list of its own, and only
// a file that gives at least one sample replaces the loaded samples, the
// column map, the selected volatiles and trace elements, the delimiter, the
// on-screen sample and the stop conditions. A file refused for any reason (its
// header, no line read, a line or a file too large, a file that is not text,
// memory running out, an input/output error) leaves all of them as they were.
// When the file cannot be opened or read, the information box says so and
// EInOutError("Repeat raise from Open_DataFiles") is raised.
// Repairs, when given, receives every repaired or clamped field of the lines
// that were read, and a note (LastLine) of every record of several lines.
// Refusals, when given, receives the first DataFileListedLines lines that were
// not read, in file order, and RefusedCount how many lines were not read in
// all. The debug pane names as many of each and counts the rest ("… and 12
// more lines refused"), so that a file of millions of bad lines is refused in
// bounded memory.
// Blank lines are passed over without a word: lines of nothing but blanks (of
// any kind, the no-break space and the other Unicode spaces included),
// control characters and delimiters, as a spreadsheet writes its empty rows.
// Lines are read into records by the rule of files/csv_record.h: as CSV
// reads them where that gives the header's fields (a quoted name may hold the
// delimiter, "" is a quote inside it); a spreadsheet's quoted cell of several
// lines, in any column, as CSV reads it (each line break read as a blank),
// unless a line inside it reads as an analysis by itself or the lines may be
// a typist's rows of their own, such a record being listed in the results
// pane (Repairs, LastLine); a line of a typist's quotes (ditto marks, inch
// marks, a stray opening quote after the values) with its quotes as
// characters; else the line, or the lines a quoted cell runs over, are
// refused with their reason (a quote that is not closed, text after a closing
// quote, a name quoted in part, two readings that give other names or
// values). The blank-line and too-short tests apply to records, a line that
// is only a quote not being blank. A line read as CSV whose field read
// as a number holds the delimiter inside quotes ("50,5" in a comma file) is
// refused: read, the number would be cut short at the comma. No line is
// read with its columns shifted.
// When FeO is read from a total-iron column and the file has a Fe2O3 column,
// the results pane gets a line that says the Fe2O3 column is ignored; when
// header names name no quantity, a line that lists them (their columns are
// not read; an empty name before the last name is listed by its column).
// A header refused whose quote runs it over several lines says on which line
// it ends.
// A line is refused when it is too short, has fewer fields than the header,
// has text in fields beyond the header's (a field split in two would shift
// every later column), or lacks SiO2, MgO, CaO or iron. Empty fields beyond
// the header's are read only when every line that is otherwise read has the
// same number of them and there are at least two such lines (a trailing
// delimiter on every line, an unlabelled empty column); otherwise a line that
// has them is refused, as a decimal comma in a comma file can leave the
// fields after the split empty. A refused file's information box says how
// many lines were refused.
bool ReadDataFile(const std::string& FileName, std::vector<TDataFileRepair>* Repairs = nullptr,
                  std::vector<TDataFileRefusal>* Refusals = nullptr, std::size_t* RefusedCount = nullptr);

// What a load refused and changed, for the results pane: a heading line and
// one line per refused line (its number, the sample's name, the reason) and
// per value changed on a line that was read, in file order, the first
// DataFileListedLines of each, then how many more there were; nothing when
// the load refused and changed nothing. RefusedCount is the number of lines
// refused in all (when smaller than Refusals, Refusals' size).
std::vector<std::string> DataFileLoadReport(const std::string& FileName, const std::vector<TDataFileRepair>& Repairs,
                                            const std::vector<TDataFileRefusal>& Refusals,
                                            std::size_t RefusedCount = 0);
// The closing message of a load that refused or changed something: how many
// analyses were loaded, lines refused and values changed; empty otherwise.
std::string DataFileLoadSummary(const std::string& FileName, const std::vector<TDataFileRepair>& Repairs,
                                const std::vector<TDataFileRefusal>& Refusals, std::size_t RefusedCount = 0);

}  // namespace klv
