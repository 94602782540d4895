#pragma once
// TRecordReader, the reader of the sample lines of a data file, whose rule
// is this:
//
// Records are cut as a spreadsheet writes them: a quote at a field's start
// opens a cell that runs, over line breaks, to the next quote not doubled, if
// that quote has only blanks after it before the delimiter or the line's end
// (and, on a later line, does not stand alone in its field after a delimiter at
// the line's end, where it opens a cell); a quote alone in its field before the
// delimiter (but on a record's first line of fewer fields than the header's
// named ones less one, where a later line would close it as a spreadsheet's
// cell that begins with the delimiter, the lines up to there read two ways and
// are refused together), and every quote that so opens no cell, is a
// character (a ditto mark, an inch mark, a typist's stray quote). A reading fits
// when it has the header's named fields, a number, a mark of a value not
// determined or nothing in each value column, a number above 0 in those an
// analysis cannot lack
// (SiO2, MgO, CaO, and FeO where no Fe2O3 column may give the iron), and no
// bare number in a text column but the name's; the record after a cell, in a
// reading of a line with it, takes none of its fields in the columns the header
// leaves empty after its last name (a spreadsheet writes nothing there). A line
// read alone has two readings, its cells quoted whole on it and every quote a
// character; it takes the first with the header's fields or more (else it is
// refused), and loads so unless another reading fits and gives a value column
// another value (the name too, where a quote of the line is a typist's or the
// taken reading cuts a cell in two): the other reading, either with a field
// typed in or left out, or the taken one with a typist's quoted cell joined to
// the next field, as it stands, where it so has the header's fields and no text
// beyond the named ones (where the taken one has the named fields and keeps a
// spreadsheet's cell, a row short by one: refused); a line with quotes must
// hold no word in a value column. A record of several lines: where each of its
// lines loads alone, its first line does and the cutting starts again on the
// next line; where a line without quotes loads alone with the values no
// analysis lacks, that line does and the others are refused together; else the
// record loads as cut, unless it lacks fields, holds a word or a cell of
// several lines in a value column, reads with a typist's quoted cell joined to
// the next field with another value (as a line alone does), has a line that
// closes a cell of several lines and, read with every quote a character or with
// the record after that cell, is a row that fits and gives a value column or
// the name another value (a name's quotes aside; where the cell is the name's,
// the name it should give is the line up to its closing quote), or has every
// line with a quote not doubled in a reading with the header's named fields
// less one or more (a line alone, or the record up to a line where a cell opens
// or from one where a cell closes, those quotes characters; a line of only
// blanks, delimiters and quotes ends any) and one such reading does not fit or
// gives a value column another value (or, of the line on which a name of
// several lines opens, alone or with the record up to it, another name than the
// record's: not the line from the name's quote on, or any where the name holds
// more than blanks on a later line). Fields beyond the header's load only where
// every line that loads has as many and two lines at least load so or end so
// with the delimiter, nothing beyond the named fields (and, where they hold
// text, every record has as many and reads one way, or those lines count for
// none); where a line that fits ends with the delimiter beyond the header's
// fields (one no typist's quote of it may hold), a line of the header's fields
// whose last is empty is refused (it may lack a cell); and the reading taken is
// weighed with a field typed in where it shows a sign of one: a word in a value
// column, or text beyond the named fields where another line has none.
//
// A quoted cell runs over at most MaxJoinedLines lines. A line is cut a
// bounded number of times, and each weighing is linear in its fields up to
// the one after the named ones.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/delimited_text.h"

namespace klv {

class TTextFileReader;

// A record of the sample lines, as the reader takes it.
struct TDataRecord {
    // Why a record is not read.
    enum class TRefusal {
        None,
        TooShort,    // fewer than 7 characters
        Count,       // too few fields
        TwoWays,     // two readings of its text give other values
        TypedIn,     // a line without quotes that may hold a field typed in
    };
    int First = 0, Last = 0;  // its first and last line (the header being 1)
    std::string Text;         // its line, or its lines joined by a blank each
    bool Read = false;
    // Read: the fields of the reading taken, each as it stands (a cell
    // quoted whole without its quotes, "" read as one quote, a line break
    // inside it read as a blank). Refused: the fields of its first reading,
    // which name it where they reach the name.
    std::vector<std::string_view> Fields;
    TRefusal Refusal = TRefusal::None;
    std::string Reason;  // why it is refused, as the user reads it
    bool Quoted = false;  // its text holds a quote
    bool Stray = false;   // a typist's quote at a field's start may hold a delimiter

    std::string Buffer;  // the text of cells that are not views into Text

    // Begins the record of lines First to Last, not yet read or refused.
    void Begin(int FirstLine, int LastLine, bool TextQuoted) {
        First = FirstLine;
        Last = LastLine;
        Read = false;
        Refusal = TRefusal::None;
        Reason.clear();
        Quoted = TextQuoted;
        Stray = false;
        Buffer.clear();
    }
    void Refuse(TRefusal Why, std::string_view Text) {
        Refusal = Why;
        Reason.assign(Text);  // into the room of the last reason
    }
};

// A line read with fields beyond the header's that is refused once every
// line is read (see the rule).
struct TWideRefusal {
    int First = 0, Last = 0;
    std::string Reason;
    bool TypedIn = false;  // it may hold a field typed in; else the fields beyond do not match
};

// Reads the lines of a data file into records by the rule above.
class TRecordReader {
public:
    explicit TRecordReader(TTextFileReader& Reader) : reader_(Reader) {}

    // The header: its first line and, when a quoted name holds line breaks,
    // the lines up to the one whose quote closes it, joined by a blank each
    // (a spreadsheet writes a name of several lines so). False at the end of
    // the file (Header empty). LastLine, when given, receives the line the
    // header ends on (1 for a header of one line; 0 for none).
    bool ReadHeader(std::string& Header, int* LastLine = nullptr);
    // The delimiter, the decimal separator and the header's names (all its
    // fields, for the field count and the reasons).
    void SetFormat(char Delimiter, char DecimalSeparator, std::vector<std::string> HeaderNames);
    // The header's fields (1-based) read as numbers, those an analysis cannot
    // lack (SiO2, MgO, CaO, and FeO where no Fe2O3 column may give the iron),
    // and the name's.
    void SetColumns(std::span<const int> ValueColumns, std::span<const int> Required, int NameColumn);
    // The next record; false at the end of the file. Blank records (blanks
    // of any kind, delimiters and empty quoted cells) are passed over.
    bool Next(TDataRecord& Record);

    // Told of every record that loads, in line order; after the last,
    // WideRefusals gives the lines read with fields beyond the header's that
    // are refused, in line order.
    void Loaded(const TDataRecord& Record);
    std::vector<TWideRefusal> WideRefusals();

    // A quoted cell takes at most this many following lines, and a record at
    // most this many bytes.
    static constexpr std::size_t MaxJoinedLines = 1000;
    static constexpr std::size_t MaxJoinedBytes = 4'000'000;

private:
    bool NextRecord(TDataRecord& Record);
    // The line ahead on which the record that begins on the next line ends,
    // that line holding a quote; dittoOpens_ where it ends there only as a
    // spreadsheet's cell that a ditto mark opens (see the rule).
    std::size_t LastLine();
    // The lines up to Last ahead that hold no quote and are not blank are
    // read alone, each in its turn (where one of them is a row by itself).
    void ReadPlainLinesAlone(std::size_t Last);
    // Whether a ditto mark opens a cell: the lines of a record whose first
    // line has too few fields to be a row (see the rule), which read two ways.
    bool dittoOpens_ = false;
    // The record of the lines up to Last ahead (see the rule); false where
    // they are blank (they are passed over).
    bool Several(TDataRecord& Record, std::size_t Last);
    // Why the record Record, of the lines up to Last ahead, is refused as
    // rows of their own; empty where it is not.
    std::string RowsOfTheirOwn(const TDataRecord& Record, std::size_t Last);
    // Why the record Record, of the lines up to Last ahead, is refused for a
    // line that closes a cell and, with the record after it, is a row of other
    // values or another name (see the rule); empty where it is not.
    std::string RowFromClosingLine(const TDataRecord& Record, std::size_t Last);
    // The fields of a record after field Field, those in the columns the
    // header leaves empty after its last name aside (a spreadsheet writes
    // nothing there): those up to the named ones, and those beyond the
    // header's.
    std::pair<std::span<const std::string_view>, std::span<const std::string_view>> FieldsAfter(
        std::span<const std::string_view> Fields, std::size_t Field) const;
    // Appends to part_ the first of Fields, up to Room fields in all.
    void AppendPart(std::span<const std::string_view> Fields, std::size_t Room);
    // Whether Fields hold the values no analysis lacks.
    bool Whole(std::span<const std::string_view> Fields) const;
    // Whether two names are the same, their quotes and blanks aside.
    bool SameName(std::string_view A, std::string_view B);
    std::string nameA_, nameB_;

    struct TLine {
        std::string text;
        int number = 0;
    };
    // What a value field holds.
    enum class TKind : unsigned char { Empty, Number, Mark, Word };
    // A reading of a line: its cells quoted whole on it, every quote a
    // character, or, where no cell is quoted whole, the line as it stands.
    enum class TReadingKind : unsigned char { Whole, Characters, AsItStands };
    // A reading weighed against the one taken: which one, and how it was
    // changed (npos: not changed).
    struct TOther {
        bool found = false;
        TReadingKind kind = TReadingKind::AsItStands;
        std::size_t typedIn = std::string_view::npos;  // the field left out of it (0-based)
        std::size_t leftOut = std::string_view::npos;  // the column where an empty field is put in
        std::size_t joined = std::string_view::npos;   // the field read as one cell with the next
        bool shortByOne = false;       // so read, a row short by one, whatever it holds
        std::size_t column = 0;        // a value column it gives another value (0-based)
        std::string_view text;         // what it reads there
    };
    // A line read with fields beyond the header's, loaded.
    struct TWideLine {
        int first = 0, last = 0;
        std::size_t count = 0;
        bool text = false;  // text in a field beyond the named ones
        bool ends = false;  // its text ends with the delimiter, which no typist's quote may hold
        std::vector<std::string> fields;  // of a line with such text, to be weighed again
    };

    // The line Index places ahead of the next one to be taken (0: the next);
    // false at the end of the file.
    bool Peek(std::size_t Index);
    // Takes the next Count lines.
    void Take(std::size_t Count);
    // A cell of several lines: its field, the line that opens it and where
    // on it its quote stands, the line that closes it and where on it the
    // delimiter after the closing quote stands.
    struct TCell {
        std::size_t field = 0, openLine = 0, openAt = 0, closeLine = 0, closeAt = 0, closeEnd = 0;
    };
    // Where a cut goes: its fields, as views into the text of its lines
    // joined by one character each; the cells that held "", each "" read as
    // one quote (room for all of that text, so that no view moves); which
    // fields are cells; the cells of several lines; whether any field is a
    // cell; and whether a quote at a field's start opens no cell with more
    // than blanks after it (a typist's).
    struct TCutOut {
        std::vector<std::string_view>* fields = nullptr;
        std::string* buffer = nullptr;
        std::vector<unsigned char>* isCell = nullptr;
        std::vector<TCell>* cells = nullptr;
        bool cell = false, stray = false;
    };
    // Cuts the record that begins on line 0 of LineAt (LineAt(j, Line): the
    // text of line j, false where there is none) as the rule cuts it, into
    // Out when given (Text: its lines joined): the line it ends on.
    template <class TLineAt>
    std::size_t CutCells(TLineAt&& LineAt, std::string_view Text, TCutOut* Out);
    // The same for the lines ahead.
    std::size_t CutAhead(std::string_view Text, TCutOut* Out);
    // Line read alone with its cells quoted whole on it (IsCell, when given,
    // telling which fields are cells; Stray, whether a typist's quote opens
    // none); false where no cell is so quoted (the reading is then that with
    // every quote a character).
    bool CutAlone(std::string_view Line, std::vector<std::string_view>& Fields, std::string& Buffer,
                  std::vector<unsigned char>* IsCell = nullptr, bool* Stray = nullptr);
    // Record := the lines up to the line Last ahead as one record, as
    // CutAhead cuts them.
    void JoinLines(TDataRecord& Record, std::size_t Last);
    // Record := Line read alone (see the rule); its text is taken from Line
    // when Take, else copied.
    void Alone(TLine& Line, TDataRecord& Record, bool Take);
    // The kind of a field standing at Index (0-based) of a reading, and its
    // number: ClassOf, or the class of the record's own field there.
    TKind Kind(std::string_view Field, std::size_t Index, double& Value) const {
        // While a record of several lines is weighed, its readings share most
        // of its fields, each where the record has it: a field of the record's
        // text at its place takes the class the record's field was given.
        if (Index < recordKinds_.size()) {
            const std::string_view own = (*recordFields_)[Index];
            if (own.size() == Field.size() &&
                (own.data() == Field.data() || std::memcmp(own.data(), Field.data(), Field.size()) == 0)) {
                Value = recordValues_[Index];
                return recordKinds_[Index];
            }
        }
        return ClassOf(Field, Value);
    }
    TKind ClassOf(std::string_view Field, double& Value) const;
    // A word's leading number ("12.3(2)", "48 wt%"), or 0.
    double LeadingNumber(std::string_view Word) const;
    // Whether a field of the given kind and value fits Column (0-based), and
    // whether it gives it another value than the reading taken.
    bool Fits(TKind Kind, double Value, std::size_t Column) const;
    bool Differs(std::string_view Field, double Value, std::size_t Column) const;
    // Out := a reading of the given kind, changed so (npos: not), that gives
    // another value than the reading taken, column c taking FieldAt(c), unless
    // Out holds one already.
    template <class TFieldAt>
    void Note(TOther& Out, TReadingKind Reading, std::size_t TypedIn, std::size_t LeftOut, TFieldAt FieldAt) const;
    // Whether Reading, taken, holds a word in a value column (not a number,
    // a mark or nothing).
    bool HasWord(std::span<const std::string_view> Reading) const;
    // The first value column (0-based) of Reading that holds a word and not
    // even a leading number; npos when none does.
    std::size_t WordAt(std::span<const std::string_view> Reading) const;
    // taken_ := the values Taken gives the value columns (a word its leading
    // number, or 0), and its name when NameMatters (then a reading with
    // another name gives other values too).
    void TakeValues(std::span<const std::string_view> Taken, bool NameMatters);
    // A reading of Csv or Plain (of the header's named fields, or one more or
    // one fewer) that fits and gives a value column another value than Taken.
    // Whole: Csv has a cell quoted whole (else Plain is the line as it stands);
    // Stray: a quote at a field's start opens no cell; Sign: the reading taken
    // shows a sign of a field typed in.
    TOther Weigh(std::span<const std::string_view> Taken, std::span<const std::string_view> Csv,
                 std::span<const std::string_view> Plain, bool Whole, bool Stray, bool Sign);
    // The reading of Taken with the cell that a typist's quote at a field's
    // start opens (a field not a cell, IsCell telling) joined with the next
    // field, of the given kind, as it stands; where Taken has the named fields
    // and keeps a spreadsheet's cell, so joined a row short by one, noted
    // whatever it holds.
    void WeighJoined(std::span<const std::string_view> Taken, std::span<const unsigned char> IsCell,
                     TReadingKind Reading, TOther& Other);
    // kinds_ and values_ := the class and number of each field of R, up to
    // the one after the named ones.
    void Classify(std::span<const std::string_view> R);
    // The runs of R (classified) over the columns, read with a field typed in
    // at k (Shift 1), left out at k (-1) or as it stands (0): pre over those
    // before k, each taking its own field; suf over those from k on (after k
    // where a field is left out), each taking the field Shift on.
    void Runs(std::span<const std::string_view> R, int Shift);
    // The same for one reading R of the given kind, noted in Out unless Out
    // holds one already; true when R, or R with a field typed in or left
    // out, fits.
    bool WeighOne(std::span<const std::string_view> R, TReadingKind Reading, TOther& Out);
    // The header's name of a column (0-based), or its number.
    std::string ColumnName(std::size_t Column) const;
    // Why Taken (a reading of the given kind) is refused, Other being the
    // reading that gives other values.
    std::string TwoWaysReason(std::span<const std::string_view> Taken, TReadingKind TakenKind,
                              const TOther& Other) const;
    // The first value column of the record Scan cut into Fields that holds a
    // cell of several lines or a word; npos when none does.
    std::size_t ValueOverLines(std::span<const std::string_view> Fields) const;
    // A reading refused for the word in a value column.
    std::string WordReason(std::span<const std::string_view> Taken, std::size_t Column) const;
    // A line without quotes, read as it stands with a field typed in: the
    // reason it is refused.
    std::string TypedInReason(std::span<const std::string_view> Taken, const TOther& Other) const;

    TTextFileReader& reader_;
    // The lines read but not yet taken: lines_ from head_ to end_ (the
    // others keep their room for the lines to come).
    std::deque<TLine> lines_;
    std::size_t head_ = 0, end_ = 0;
    TLine& Ahead(std::size_t Index) { return lines_[head_ + Index]; }
    std::deque<TLine> alone_;    // lines to be read alone, in order
    int lineNo_ = 0;             // the number of the last line read from the file
    char delimiter_ = ',';
    char separator_ = '.';
    std::vector<std::string> names_;  // the header's, trimmed
    std::size_t fieldCount_ = 1;  // the header's fields
    std::size_t named_ = 1;       // up to its last name
    std::size_t nameColumn_ = std::string_view::npos;  // 0-based
    std::vector<unsigned char> isValue_, required_;  // by field (0-based), up to named_
    std::size_t lastKey_ = 0;  // the last value column or the name's (0-based)
    // Scratch of the readings, reused from line to line.
    std::vector<std::string_view> csv_, plain_;
    // Which fields of csv_, and of the record of several lines, are cells.
    std::vector<unsigned char> csvCell_, scanCell_;
    std::string lineBuffer_;
    TDataRecord scratch_;
    // Weighing: by column, whether the field that would stand there fits,
    // and whether it gives another value; prefix and suffix runs of both.
    std::vector<double> taken_, values_;
    bool nameMatters_ = false;
    std::string_view takenName_;
    std::vector<TKind> kinds_;
    std::vector<unsigned char> preFit_, preDiff_, sufFit_, sufDiff_;
    // The fields of the record of several lines being decided, and their
    // classes up to the one after the named fields (none: no such record).
    const std::vector<std::string_view>* recordFields_ = nullptr;
    std::vector<TKind> recordKinds_;
    std::vector<double> recordValues_;
    std::vector<TCell> cells_;  // of the record of several lines
    std::vector<std::string_view> part_;
    std::vector<unsigned char> covered_;
    // Lines that load: how many, whether all have as many fields as the
    // first, the fewest fields; which fields beyond the named ones some line
    // leaves empty; the lines with fields beyond the header's or text beyond
    // the named ones.
    std::size_t loaded_ = 0, loadedAll_ = 0, firstCount_ = 0, minCount_ = 0;
    std::vector<std::pair<int, int>> narrowEmpty_;  // lines of the header's fields, the last empty
    // A typist's quoted cell joined to the next field, as weighed: text (a
    // word), whatever it holds.
    static constexpr std::string_view joinedCell_ = "\"";
    std::string joinedText_;                         // a cell read as quoted by hand, for a reason
    std::map<std::size_t, std::size_t> ends_;        // lines read alone that end with the delimiter, by count
    bool sameCount_ = true;
    // Every record, loaded or not: how many, and whether all have as many
    // fields as the first.
    std::size_t records_ = 0, recordCount_ = 0;
    bool recordsSame_ = true;
    std::vector<unsigned char> none_;
    std::vector<TWideLine> wide_;
};

}  // namespace klv
