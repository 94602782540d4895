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
// over. No value moves from one line to another. A line is read so:
// 1. A line whose CSV reading is clean (every quote at a field's start closes
//    before a delimiter or the line's end, only blanks after a closing quote,
//    no name quoted in part) is read so when it is whole, and is otherwise
//    refused as a line without quotes of that many fields would be; it is
//    never cut again with its quotes as characters, which would split a
//    quoted name that holds the delimiter and shift every later field.
// 2. A quoted cell that does not close on its line takes the following lines
//    up to the one whose quote closes it only when
//    - the record so joined reads clean and whole;
//    - all its values (the fields of the value columns, SetColumns) stand on
//      one of its lines, and when that is not the first, the first holds no
//      number of its own in a value column (read with its quotes as
//      characters), which the cell would swallow;
//    - no line between its first and its last reads as a whole analysis line
//      by itself in either reading, lines that close one cell and open
//      another included;
//    - when its first line reads whole by itself, the values stand on the
//      first line (a note of several lines in the last column), and when its
//      last line does, on the last, the name's cell running on into it (a
//      name typed over lines); not both.
// 3. Otherwise the line with every quote a character, when that gives a
//    whole analysis line (ditto marks, inch marks, a lone quote) that cuts
//    no cell that reads in quotes (a quote at a field's start closed before
//    a delimiter or the line's end, with the delimiter between them, or one
//    that holds the delimiter but no number of a value column and closes on
//    a later line into a record one field short, that line opening no other
//    cell, neither it nor one between reading whole by itself) and puts no
//    cell's start or end (a quote and more at a field's start or end) in a
//    value column: a row short by a field whose quoted text holds the
//    delimiter, or a line that ends a quoted name of several lines, would
//    seem whole, every value a column off;
// 4. else the line alone, refused with its reason; the next line is read as
//    a line of its own.
// A whole analysis line has at least the header's fields, nothing but blanks
// in the fields beyond them, and no name quoted in part (a field that opens
// a quote in its middle, Kilauea "1959, whose quote a later field closes,
// 1"). Each line is cut a bounded number of times: a join passes at most as
// many lines that close a cell as the header has fields (a cell that would
// open beyond the header's fields ends the join), and it ends at the first
// line inside it that reads as an analysis by itself; a line without a quote
// is cut once.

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

// The position of the quote that closes the quoted field whose opening quote
// stands at Open ("" inside is a quote); npos when none does.
std::size_t ClosingQuote(std::string_view Text, std::size_t Open);

// The delimiter of a header (Options.Delimiter): the first Tab, blank,
// vertical bar or configured CSV delimiter of the trimmed text, outside the
// quotes of a first name that begins with one ("Sample no" ,SiO2 is cut at
// the comma: the blanks between a closing quote and the delimiter are not
// it). When blanks alone stand between the first name and a quoted second
// name, a Tab among them, else a blank, is the delimiter, not a blank inside
// the second name ("Sample"<Tab>"Host Fo" is cut at the Tab). A first quote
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
    // The header's fields (1-based) that are read as numbers, and the
    // sample's name (0: none); a join keeps them where rule 2 says. The
    // reader keeps a view of ValueColumns, which must outlive its reading.
    void SetColumns(std::span<const int> ValueColumns, int NameColumn);
    // The next record; false at the end of the file.
    bool Next(TDataRecord& Record);

    // A quoted cell takes at most this many following lines, and a record at
    // most this many bytes.
    static constexpr std::size_t MaxJoinedLines = 1000;
    static constexpr std::size_t MaxJoinedBytes = 4'000'000;

private:
    struct TLine {
        std::string text;
        int number;
    };
    // The line Index places ahead of the next one to be taken (0: the next);
    // false at the end of the file.
    bool Peek(std::size_t Index);
    // Reads the line by itself as a whole analysis line.
    bool WholeAlone(std::string_view Line);
    // Step 2 of the rule for the line taken into Record (whose CSV reading
    // is Csv); true, with Record read, when the cell takes later lines.
    bool Join(TDataRecord& Record, bool FirstWhole);
    // Whether the values of Text, the record of the first line (whose length
    // is firstLength_) and the Lines - 1 lines ahead, stand on one line, and,
    // when Whole < Lines, on line Whole (0: the first; the last with a part
    // of the name).
    bool ValuesStand(std::string_view Text, std::size_t Lines, std::size_t Whole);
    // The line (0: the first) that the value fields of Text, a record of
    // Lines lines whose CSV reading is clean, stand on; Lines when it has
    // none, Lines + 1 when they stand on several or a field runs over lines.
    std::size_t ValuesLine(std::string_view Text, std::size_t Lines);
    // Whether Text, a line read with every quote a character, cuts a cell
    // that reads in quotes over lines: a quote at a field's start (not a
    // ditto mark) that does not close on the line, the delimiter and no
    // number of a value column after it, and a later line that closes it (only blanks, then the delimiter or the
    // line's end, after its first quote), with neither that line nor one
    // between reading whole by itself, no other cell opening after it, and
    // the record up to it, the cell read whole, one field short.
    bool CutsCellOverLines(std::string_view Text);
    // Whether a value field of Line, read with every quote a character,
    // reads as a number.
    bool NumberInValue(std::string_view Line);
    // Whether a value field of the line's reading with every quote a
    // character begins or ends with a quote and holds more: a quoted cell's
    // start or end, which no number is, its text cut into the columns.
    bool QuotedCellInValue(const TRecordCut& Plain) const;
    // The first and last line of the record that field Column runs over
    // (after ValuesLine).
    std::pair<std::size_t, std::size_t> LinesOf(std::size_t Column) const;

    TTextFileReader& reader_;
    std::deque<TLine> ahead_;  // lines read but not yet taken
    int lineNo_ = 0;           // the number of the last line read from the file
    char delimiter_ = ',';
    std::size_t fieldCount_ = 1;
    std::span<const int> valueColumns_;
    std::size_t nameColumn_ = 0;
    std::size_t firstLength_ = 0;
    std::vector<std::pair<std::size_t, std::size_t>> extents_;
    std::vector<std::size_t> starts_;
    TRecordCut scratch_;
};

}  // namespace klv
