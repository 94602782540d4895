#pragma once
// The one reader of delimited records: how the data file of analyses (its
// header, the detection of its delimiter and its sample lines), the D-value
// file and the paste of a row cut decoded text into fields.
//
// CutRecord cuts one text into fields in one of two readings:
// - Csv: a field whose first character other than a blank is a double quote
//   runs to the quote that closes it, may hold the delimiter, and has "" for
//   a quote inside it; only blanks may stand between the closing quote and
//   the delimiter. A quote inside a field that does not begin with one is a
//   character.
// - Plain: every quote is a character, and the delimiter always separates.
//
// TRecordReader reads the sample lines of a data file into records, a record
// being one line or, for a quoted cell of several lines, the lines it runs
// over (each line break read as a blank). No value moves from one line to
// another or loads under another analysis's name; a line not read is refused
// with its reason, and every record of several lines is listed. A line with
// quotes is weighed in two readings: as CSV reads it from the start of its
// record, and with every quote a character. Words of the rule:
// - A ditto mark is a quote at a field's start with only blanks after it up
//   to the delimiter or the line's end. It opens no cell.
// - A line is an analysis by itself when, its quotes read as characters, it
//   gives the header's fields (nothing but blanks beyond them), a number or
//   nothing in each value column (SetColumns; a number in those an analysis
//   cannot lack), every quote in a text column, no name quoted in part, and
//   its quotes are a typist's: no quote that opens a field (not a ditto mark)
//   and does not close on the line, or closes with text after it over the
//   delimiter, stands before a value column or the name (it may hold every
//   later field: a name quoted by hand that holds the delimiter, its closing
//   quote forgotten, in a row short by one); and no two fields may be one
//   cell quoted by hand that holds the delimiter in a row short by one that,
//   so read, gives a value column another value or none (ShortRowMoves).
// - A line may be a typist's row (Row) when, its quotes read as characters,
//   its fields stand in the header's columns, a cell left out or one typed
//   in and a cell quoted by hand that holds the delimiter taking two fields,
//   with a number or nothing in each value column (a number in those an
//   analysis cannot lack, unless a cell left out is theirs) and no bare
//   number in a text column. Inside a record, a line may also end such a
//   row the record begins (the record up to the cell the line opens, then
//   the line's fields from that cell's quote on: a stray quote before the
//   rest of a row), or begin one the record ends (the line's fields up to
//   its closing quote, then the record's fields after that cell: an inch
//   mark that closes a cell); how such rows pair up, see 3b.
// - Inside a quoted cell that an earlier line opened, a line's first quote
//   (not "") closes the cell when text stands before it in its field and
//   only blanks after it, then the delimiter or the line's end. The fields
//   after it read as CSV up to a ditto mark, from which every quote is a
//   character; a quote among them that opens a field and does not close
//   opens the next cell. Any other first quote closes nothing: the cell does
//   not run into that line.
// A line is read so:
// 1. A line whose CSV reading is whole is read so.
// 2. A line that is an analysis by itself, whose quotes close on it as CSV
//    reads them or whose open quote is a ditto mark, is read with its quotes
//    as characters; not one whose CSV reading has text after a quote where,
//    read with its ditto marks as characters, a cell quoted whole before the
//    name holds the delimiter and a quote at or before the name opens a cell
//    that the next line closes (it is refused: so read, the name is another).
// 3. A line whose quote at a field's start (not a ditto mark before the
//    delimiter, nor one at its end where the line reads whole as 4. reads
//    it) does not close on it opens a cell; so does the last quote at
//    a field's start of a line whose CSV reading has text after a closing
//    quote (a closing quote forgotten before it). The cell is followed over
//    the lines after it: a line inside it that reads whole by itself stops
//    it, as do a line whose first quote closes nothing, a cell beyond the
//    header's fields and the limits; a line that would open a cell beyond
//    the header's fields and one more (no record, not even a row long by
//    one) is not inside it: its quote closes nothing, unless a value column
//    stands before that quote (read alone, the line would give it the cell's
//    last words): it is then refused as beginning inside the cell. When a
//    line closes it, and every cell a closing line opens, the lines make a
//    record, read as CSV reads them:
//    a. when the first line's own quotes cannot be read (text after a
//       closing quote), the first line is refused alone;
//    b. when the record is whole, with a number or nothing in each value
//       column, no value in a cell of several lines, and no two fields after
//       a ditto mark that may be one cell of a row short by one:
//       - when the first line is an analysis by itself: both lines are read
//         alone when the last one is too (a typist's stray quote and inch
//         mark); else the record is read when it keeps the first line's
//         values and name (no value and not the name after the cell, or after
//         a cell quoted whole before it that holds the delimiter; the name's
//         own cell may run on: a note of several lines after the values, a
//         name typed over lines), unless two of the lines its values and
//         name begin or end on may be rows (below); else the lines are
//         refused together;
//       - else, when the first line ends with a ditto mark and the last line
//         reads as an analysis by itself in either reading, the first is
//         refused and the last read alone; when the line that closes its cell
//         and opens another does, the mark opens no cell: the first line is
//         refused alone and the lines after it are read from their own starts;
//       - when the last line is an analysis by itself, the record must give
//         it its name, or a longer form, and, unless the cell is the name's
//         (whose quotes enclose what the line alone would read as its name
//         and later fields), the value columns after the cell what the last
//         line gives them; else the lines are refused together
//         (S1,"a note / S2,pit 3",50,9,8,11 would give S2's values S1's name);
//       - the lines are refused together, a typist's rows or a spreadsheet's
//         one as the text does not tell, when the first line reads as a row
//         and the record takes none of its values, or a line that closes one
//         cell and opens another begins, read alone, a record of the header's
//         fields with a number or nothing in each value column (a number in
//         those an analysis cannot lack); when the first line is whole, a
//         number in each value column, and the record takes its name from a
//         later line; or when two of the lines the record's values and name
//         begin or end on may be rows,
//         or the record takes values or its name from a row that ends on
//         one line (the line, or the record up to it) and from one that
//         begins on a later line (the line, or the record from it): a
//         line's row pairs with any, a row the record ends on a line (on
//         one that gives it a value or its name) with one where either lacks
//         no number an analysis cannot lack, a row it begins on a later line
//         only with the first line's row or the record's up to an earlier
//         line where neither does (or where the first line is a row with no
//         cell left out or typed in, or one of the header's fields or more
//         that may give a value column other than the record does), and a
//         row it ends on
//         a line that gives it nothing, after one that does, only with a
//         later line's row, or one a later line begins, where neither does.
//         Then a last line that is an analysis by itself, its closing quote in
//         the cell's column, with no value before the cell and the name in or
//         after it, is read alone instead, the first refused: both readings
//         give its values its name, or a piece of it; so, from its own
//         start, is such a line that closes the first cell and opens another;
//       - else the record is read (a spreadsheet's cell of several lines in
//         any column, with values on any of its lines);
//    c. else the first line is read alone when it is an analysis by itself
//       and, as CSV reads it (a ditto mark opening no cell), no value and not
//       the name stand after its open quote, unless the record (counted with
//       ditto marks as characters where one before the cell opens a cell as
//       CSV reads the line) is one field short and the first line's cell,
//       the record's only one, holds the delimiter on it, or the record (where no ditto mark before the cell
//       opens one as CSV reads the line), read as a row with a cell typed in
//       or left out, may give a value column another value than the line
//       does (a row long by one whose name quoted by hand runs over
//       lines); else, when the first line ends with a ditto mark and
//       the line that closes its cell reads as an analysis by itself in either
//       reading, the mark opens no cell: the first line is refused alone and
//       the lines after it are read from their own starts; else the last line
//       is read alone, the first refused, when its closing quote stands in the
//       cell's column (counted as CSV reads the first line, or with its
//       quotes as characters: between blank delimiters a quoted blank may be
//       two ditto marks) with no value before the cell and the name in or
//       after it (both readings give its values its name, or a piece of it);
//       else the lines are refused together.
//    When no line closes the cell, the first line is read alone when it is an
//    analysis by itself (where a line after a whole line closes the cell, or
//    one closes it and opens another that runs to the file's end after a
//    cell quoted whole before the open quote that holds the delimiter: and,
//    as CSV reads it, no value and not the name stand after its open quote,
//    nor after such a cell, or it ends with a ditto mark), unless a line
//    after a whole line closes the cell and the record up to it may give a
//    value column another value as c. weighs it (an analysis line pasted
//    into a note of a row long by one): the lines are rows of their own
//    then; else, when its
//    cell stands after the values and the name (or is the name's) and holds
//    the delimiter, its closing quote forgotten, it is read with the fields
//    before the cell as they read with the quotes as characters (as CSV reads
//    them where a cell quoted whole among them holds the delimiter) and the
//    cell taking as many fields as make the header's, when so read each
//    value column holds a number or nothing, its other quotes are a
//    typist's, and no row it may be, a cell typed in or left out, gives a
//    value column another value (ReadForgotten); else it is refused alone.
// 4. Else the line is read as CSV reads it with its ditto marks as
//    characters, when so read it is whole, a number or nothing in each value
//    column, its name holds no delimiter (a name quoted whole so may be a
//    stray quote and an inch mark), and no row it may be, read with its
//    quotes as characters, gives a value column another value (a ditto mark
//    for the name, a note quoted whole that holds the delimiter); else it is
//    refused with its reason.
// A line that closes a cell of a first line read or refused alone begins
// inside that cell and is refused, unless it reads as an analysis by itself
// in either reading and the first line ends with a ditto mark, or its
// closing quote stands in the cell's column and the first line is an
// analysis by itself, or no value and not the name stand before the cell
// (where the first line's quotes cannot be read, the cell's column may count
// each cell quoted by hand before it, from a quote at a field's start to one
// at a later field's end, as one).
// A cell that such a line opens after its closing quote is followed too:
// the lines that close it begin inside it, unless one reads as an analysis
// by itself with its closing quote in the cell's column (counted from the
// refused line's start), no value before it and the name in or after it.
// So is a cell that the last line of a record opens, after a ditto mark
// that follows its closing quote, with a quote at a field's start that does
// not close on the line: the line that closes it in the cell's column, before
// any line that reads whole by itself, begins inside it, with the same
// exception.
// Each line is cut a bounded number of times: what a line is in either
// reading, and where a quote that an earlier line opened closes on it, is
// worked out once, when the line is first looked at, and kept with it; a
// cell is followed past at most as many lines that close one cell and open
// another as the header has fields (a cell that would open beyond the
// header's fields ends it) and at most MaxJoinedLines lines in all. A line
// without a quote is cut once.

#include <array>
#include <cstddef>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace klv {

class TTextFileReader;

enum class TQuoteReading { Csv, Plain };

// A text cut into fields.
struct TRecordCut {
    enum class TStatus { Clean, Unclosed, TextAfterQuote };

    // The first MaxFields fields, each as it stands in the text (its blanks
    // kept); for a field read in quotes, the text between them with "" read
    // as one quote. Views into the text, or into Unquoted.
    std::vector<std::string_view> Fields;
    // All fields of the text: n delimiters outside quotes give n + 1. When
    // the quotes cannot be read, the fields up to the one that fails.
    std::size_t Count = 0;
    // A field beyond MaxFields holds more than blanks.
    bool TextBeyond = false;
    // A name quoted in part: the field whose quote opens in its middle, and
    // the later field whose quote closes it (1-based; 0 when there is none).
    std::size_t PartOpen = 0, PartClose = 0;
    TStatus Status = TStatus::Clean;
    std::size_t ProblemField = 0;  // the field whose quotes cannot be read
    std::size_t OpenAt = 0;        // Unclosed: where the quote that opens it stands in the text
    std::string Unquoted;          // the quoted fields that held ""

    // The last stored field is the text's last (it is kept as it stands).
    bool EndsInFields() const { return Status == TStatus::Clean && Count == Fields.size(); }
    // Why the quotes cannot be read, or the name quoted in part; empty when
    // neither.
    std::string Problem() const;
    // A whole analysis line of FieldCount fields (see above).
    bool Whole(std::size_t FieldCount) const;
};

// Cuts Text at Delimiter in the given reading into Cut, keeping at most
// MaxFields fields (the rest are only counted and looked at for text).
void CutRecord(std::string_view Text, char Delimiter, TQuoteReading Quotes, std::size_t MaxFields, TRecordCut& Cut);

// A field that holds a number or nothing: no quote, and no letter before
// anything else ("48.7", "<0.01", "-"; not a name or a word).
bool NumberOrNothing(std::string_view Field);
// A field that is a bare number: digits with at most one decimal separator.
bool BareNumber(std::string_view Field);

// The position of the quote that closes the quoted field whose opening quote
// stands at Open ("" inside is a quote); npos when none does.
std::size_t ClosingQuote(std::string_view Text, std::size_t Open);

// The delimiter of a header (Options.Delimiter): the first Tab, blank,
// vertical bar or configured CSV delimiter of the trimmed text, outside the
// quotes of a first name that begins with one ("Sample no" ,SiO2 is cut at
// the comma: the blanks between a closing quote and the delimiter are not
// it). A Tab among the blanks after the first name is the delimiter, not a
// blank inside the second name, quoted or not ("Sample"<Tab>"Host Fo" and
// "Sample"<Tab>Host Fo are cut at the Tab); blanks alone between the first
// name and a quoted second name make the blank the delimiter. A first quote
// that does not close leaves the rule without quotes.
void DetectHeaderDelimiter(std::string_view Header);

// A record of the sample lines.
struct TDataRecord {
    int First = 0, Last = 0;  // its first and last line (the header being 1)
    std::string Text;         // its line, or its lines joined by a blank each
    // Read: Cut is the reading chosen. Refused: Cut is the CSV reading of
    // the line, for the name and the count of its fields, and Problem says
    // what its quotes do wrong (empty when they are read but the fields do
    // not make a whole line).
    bool Read = false;
    TRecordCut Cut;
    std::string Problem;
};

// Reads the lines of a data file into records (see above).
class TRecordReader {
public:
    explicit TRecordReader(TTextFileReader& Reader) : reader_(Reader) {}

    // The header: its first line and, when a quoted name holds line breaks,
    // the lines up to the one whose quote closes it, joined by a blank each
    // (a spreadsheet writes a name of several lines so). False at the end of
    // the file (Header empty). LastLine, when given, receives the line the
    // header ends on (1 for a header of one line; 0 for none).
    bool ReadHeader(std::string& Header, int* LastLine = nullptr);
    // The delimiter and the header's field count of the sample lines.
    void SetFormat(char Delimiter, std::size_t FieldCount);
    // The header's fields (1-based) that are read as numbers, the sample's
    // name (0: none), and the value columns an analysis cannot lack (SiO2,
    // FeO, MgO, CaO). The reader keeps a view of ValueColumns, which must
    // outlive its reading.
    void SetColumns(std::span<const int> ValueColumns, int NameColumn, std::span<const int> Required = {});
    // The next record; false at the end of the file.
    bool Next(TDataRecord& Record);

    // A quoted cell takes at most this many following lines, and a record at
    // most this many bytes.
    static constexpr std::size_t MaxJoinedLines = 1000;
    static constexpr std::size_t MaxJoinedBytes = 4'000'000;

private:
    // How a line reads when a quoted cell that an earlier line opened runs
    // into it: the cell runs on over the whole line; or its first quote (not
    // "") closes it, and then the line ends or other fields follow (that read
    // clean, or not), or another cell opens among them; or that quote closes
    // nothing (it stands at a field's start, or text follows it), and the
    // cell does not run into the line.
    enum class TInside : unsigned char { Within, Closes, Reopens, Ends };
    // What a line is, worked out once (see above).
    struct TFacts {
        bool quote = false;
        // Read from the start of a record.
        bool csvWhole = false;     // its CSV reading is whole
        bool unclosed = false;     // a quote at a field's start does not close on the line
        std::size_t open = 0;      // that field, as CSV reads the line
        std::size_t openPlain = 0; // that field, read with every quote a character
        std::size_t openCell = 0;  // that field, as CSV reads the line with a ditto mark opening no cell
        std::size_t aligned = 0;   // the first field (CSV) before it of a cell quoted whole that holds the delimiter, else it
        std::size_t alignedCell = std::string_view::npos;  // the same, counted as openCell is, else openCell
        bool dittoMark = false;    // only blanks and the delimiter follow that quote: a ditto mark, which opens nothing
        bool openDitto = false;    // only blanks follow it to the line's end: a ditto mark, or a cell that begins with a line break
        bool openHolds = false;    // the delimiter follows that quote on the line
        std::size_t opener = 0;    // text follows a closing quote: the field (quotes as characters) whose quote, the line's last, opens a cell
        bool whole = false;        // with its quotes as characters: whole, a number or nothing in each value column
        bool analysis = false;     // and so an analysis line by itself (see above)
        bool own = false;          // an analysis by itself, or whole as CSV reads it with a number or nothing in each value column
        bool wholeAlone = false;   // whole in either reading
        std::size_t plainCount = 0;
        // Read inside a cell that an earlier line opened.
        TInside inside = TInside::Within;
        std::size_t rest = 0;  // Closes: the fields after the closing quote; Reopens: which of them opens a cell
        std::size_t closeField = 0;  // Closes, Reopens: the field (quotes as characters) of the closing quote
        std::size_t plainFrom = std::string_view::npos;  // Closes: where a ditto mark after the closing quote stands
        std::size_t plainField = 0;  // and which of the fields after the closing quote it is
        std::size_t reopenAt = std::string_view::npos;  // Reopens: where the quote that opens a cell stands
    };
    struct TLine {
        std::string text;
        int number = 0;
        bool knownStart = false, knownInside = false;  // facts worked out
        TFacts facts;
    };
    // How the lines after a line whose quote does not close read as CSV.
    struct TScan {
        enum class TEnd : unsigned char { Closed, Stopped } end = TEnd::Stopped;
        std::size_t last = 0;         // Closed: the line (in the look-ahead) that closes the cell
        std::size_t cell = 0;         // the field of the cell that closes there
        std::size_t plainFrom = std::string_view::npos;  // where on that line a ditto mark stands (TFacts)
        std::size_t plainField = std::string_view::npos;  // its field in the record
        std::size_t lastReopen = std::string_view::npos;  // the last line on the way that closed one cell and opened another
        // Stopped: the line whose quote would close the cell and open another
        // beyond the header's fields, and the cell's field.
        std::size_t farLine = std::string_view::npos, farCell = 0;
        bool valueOverLines = false;  // a cell of several lines stands in a value column
    };

    // The line Index places ahead of the next one to be taken (0: the next);
    // false at the end of the file.
    bool Peek(std::size_t Index);
    // The facts of the line Index places ahead (after Peek): as it reads from
    // the start of a record, and inside a cell an earlier line opened.
    const TFacts& Start(std::size_t Index);
    const TFacts& Inside(std::size_t Index);
    void LearnStart(std::string_view Line, TFacts& Facts);
    void LearnInside(std::string_view Line, TFacts& Facts);
    // Follows the cell that opens in field Open of the line taken (of Bytes
    // bytes) over the lines ahead. When a line that reads whole by itself
    // stops it, the lines after that one that close the cell are still
    // followed (tail_): they begin inside it.
    TScan Scan(std::size_t Open, std::size_t Bytes);
    // Notes the lines Scan followed that close a cell, other than the last
    // line of a closed one unless Last, as lines that begin inside a cell
    // that line OpenLine (First) opens: read alone, their first fields are
    // pieces of it. A line that is an analysis by itself is no such line when
    // the first line's quote is a ditto mark at its end, or when its closing
    // quote stands in the cell's own column, so that read alone every field
    // stands in its column, and the first line is an analysis by itself too
    // (a typist's stray quote and inch mark) or no value and not the name
    // stands before the cell (a name typed over lines; a note of several
    // lines before the values and the name): read alone, it gives the
    // values the record's name, or a piece of it.
    void MarkInside(const TScan& Scan, const TFacts& First, int OpenLine, bool Last);
    // joined_ := the record's text up to and including the line Last ahead,
    // and joinedCut_ its CSV reading (a ditto mark at PlainFrom on the last
    // line a character).
    void JoinUpTo(const std::string& First, std::size_t Last, std::size_t PlainFrom);
    // Every value column of Cut holds a number or nothing.
    bool ValuesRead(const TRecordCut& Cut) const;
    // Every value column of Fields holds a number or nothing, and a number
    // those an analysis cannot lack.
    bool ValuesWhole(std::span<const std::string_view> Fields) const;
    // Whether the quotes of Line, read with every quote a character into
    // Plain (the header's fields), are a typist's (see above).
    bool TypistQuotes(std::string_view Line, const TRecordCut& Plain) const;
    // Whether plain fields C and C+1 may be one cell quoted by hand that holds
    // the delimiter (its opening quote at C's start, its closing quote at the
    // end of C+1 or none) in a row short by one cell, which read so gives a
    // value column another value than the line does, or none: read as every
    // row is, a number or nothing in each value column (a number in those an
    // analysis cannot lack, unless the cell left out is theirs), no bare
    // number in a text column, the quoted cell in a text column.
    bool ShortRowMoves(const TRecordCut& Plain, std::size_t C) const;
    // Whether the record that Scan followed up to the line Last takes its
    // values and name from two lines of which the first may end a typist's
    // row (Row, RowUpTo) and the second begin one (Row, RowFrom).
    bool TwoRows(std::size_t Last);
    // Whether Fields (a line read with every quote a character, all its
    // fields) may be a typist's row: its fields so placed in the header's
    // columns, a cell left out or one typed in (not both), and a text cell
    // quoted by hand that holds the delimiter, its closing quote forgotten,
    // taking two fields, that every value column holds a number or nothing
    // (a number in those an analysis cannot lack, unless it is the cell left
    // out; a ditto mark opens no such cell) and no text column a bare
    // number: 0 when it may not, 1 when only with such a cell left out, 2
    // when it lacks no such number. Given
    // Reference (a line's fields in the header's columns): 1 when it may be
    // such a row that gives a value column other than Reference
    // does, else 0.
    // Notes in rowExact_ whether, without Reference, it may be such a row
    // with no cell left out or typed in.
    int CouldBeRow(std::span<const std::string_view> Fields, std::span<const std::string_view> Reference = {}) const;
    // Whether the line Line ahead (npos: the first line of the record), read
    // with its quotes as characters, may be a typist's row (CouldBeRow's
    // answer).
    int Row(std::size_t Line);
    // Whether the record Scan followed, up to the cell that the line Line
    // ahead opens, followed by that line's fields from the cell's quote on
    // read with its quotes as characters, may be a typist's row (a row whose
    // stray quote the record took for a cell's).
    int RowUpTo(std::size_t Line);
    // Whether the line Line ahead, read with its quotes as characters up to
    // the quote that closes the record's cell Cell on it, followed by the
    // record's fields after that cell, may be a typist's row (a row whose
    // inch mark closed a cell an earlier line left open).
    int RowFrom(std::size_t Line, std::size_t Cell);
    // Record, taken, begins inside a cell an earlier line opened (inside_):
    // it is refused so; false when it does not.
    bool Inside(TDataRecord& Record);
    // Record becomes the line alone, read with its quotes as characters.
    void ReadAlone(TDataRecord& Record);
    // Record becomes the line alone, refused with its CSV reading's reason.
    void RefuseAlone(TDataRecord& Record);
    // Record becomes the lines up to the line Last ahead (Joined_), read as
    // CSV reads them, or refused with Problem (empty: as its fields tell).
    void TakeJoined(TDataRecord& Record, std::size_t Last, bool Read, std::string Problem);
    // Where the record's last line (Last ahead) has, after the cell that
    // closes on it, a ditto mark and then a quote at a field's start that
    // does not close on the line, notes the line that closes that cell in
    // its column (before a line whole by itself) as one that begins inside
    // it, as MarkInside does.
    void MarkAfterDitto(std::size_t Last);
    // Notes Line, whose quote in Field closes a cell that OpenLine opens, as
    // one that begins inside that cell (once, in line order).
    void NoteInside(int Line, std::size_t Field, int OpenLine);
    // Whether the last line of the record Scan followed, read alone with its
    // quotes as characters, gives the value columns after the cell that closes
    // on it what the record gives them, and a name that is the record's or a
    // piece of it.
    bool LastAgrees(const TScan& Scan);
    // A line whose cell, opened after its values and name by a quote that no
    // later line closes, holds the delimiter, its closing quote forgotten:
    // Record becomes the line read with that cell taking as many fields as
    // make the header's, when so read it is an analysis and no row the line
    // may be gives a value column another value. False when it is not read so.
    bool ReadForgotten(TDataRecord& Record, const TFacts& First);
    // Record becomes the line read as CSV reads it with its ditto marks as
    // characters, when so read it is whole, a number or nothing in each value
    // column, its name holds no delimiter, and no row the line may be gives a
    // value column another value. False when it is not read so.
    bool ReadDittoMarks(TDataRecord& Record);
    // Whether the record joined up to a line (joined_), read as a typist's
    // row with a cell typed in or left out, may give a value column another
    // value than the line taken (First) gives it alone.
    bool JoinedRowMoves(const TFacts& First);
    // A line whose quote that opens field Open does not close on it (see the
    // rule, 3).
    void ReadOpenCell(TDataRecord& Record, const TFacts& First, std::size_t Open);

    TTextFileReader& reader_;
    std::deque<TLine> ahead_;  // lines read but not yet taken
    int lineNo_ = 0;           // the number of the last line read from the file
    char delimiter_ = ',';
    std::size_t fieldCount_ = 1;
    std::span<const int> valueColumns_;
    std::vector<bool> isValue_, required_;  // by field (1-based)
    std::size_t firstValue_ = 0, lastValue_ = 0;  // the first and last value columns
    std::size_t nameColumn_ = 0;
    TRecordCut scratch_, plain_;
    // The cells Scan followed: the line that opens each (npos: the first) and
    // its field in the record; the lines after a whole line that close them.
    std::vector<std::pair<std::size_t, std::size_t>> cells_;
    std::vector<std::pair<std::size_t, std::size_t>> tail_;
    // Lines ahead that begin inside a cell an earlier line opens, in order:
    // each is refused when it is taken.
    struct TInsideLine {
        int line = 0;
        std::size_t field = 0;  // of its closing quote
        int openLine = 0;
    };
    std::deque<TInsideLine> inside_;
    TFacts first_;  // of the line taken
    std::string_view firstText_;  // its text, while a record is read
    std::vector<std::size_t> rowLines_, rowOrder_;
    std::vector<std::string_view> rowFields_;
    TRecordCut rowCut_, restCut_, forgotten_;
    mutable std::vector<unsigned char> kinds_;
    mutable bool rowExact_ = false;
    // CouldBeRow's states by field: four ways a row so far may stand (as
    // read, a cell left out, one typed in, one left out that an analysis
    // cannot lack), against a reference each with or without a value other
    // than the reference's.
    mutable std::vector<std::array<char, 4>> reach4_, next4_;
    mutable std::vector<std::array<char, 8>> reach8_, next8_;
    std::string joined_;
    std::size_t joinedPlainFrom_ = std::string_view::npos;  // in joined_
    TRecordCut joinedCut_;
};

}  // namespace klv
