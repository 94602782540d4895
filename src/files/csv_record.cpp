#include "files/csv_record.h"

#include <algorithm>
#include <cstring>

#include "core/number_utils.h"
#include "core/program_state.h"
#include "core/text_utils.h"
#include "files/data_file.h"
#include "files/text_file.h"

namespace klv {

namespace {

// The number of delimiters in s, counted up to Enough.
std::size_t DelimitersUpTo(std::string_view s, char Delimiter, std::size_t Enough) {
    std::size_t n = 0;
    for (const char* p = s.data(); n < Enough;) {
        const std::size_t left = static_cast<std::size_t>(s.data() + s.size() - p);
        p = static_cast<const char*>(std::memchr(p, Delimiter, left));
        if (p == nullptr) break;
        ++n;
        ++p;
    }
    return n;
}

// A quote at Quote, at a field's start, with only blanks after it and then
// the delimiter: a ditto mark, which opens no cell. (A quote with only blanks
// after it to the line's end opens a cell that begins with a line break.)
bool DittoMark(std::string_view Text, std::size_t Quote, char Delimiter) {
    std::size_t k = Quote + 1;
    while (k < Text.size() && FieldBlank(Text[k], Delimiter)) ++k;
    return k < Text.size() && Text[k] == Delimiter;
}

// Nothing but blanks: a field left empty.
inline bool Empty(std::string_view Field) {
    for (const char c : Field)
        if (static_cast<unsigned char>(c) > ' ') return false;
    return true;
}

// The fields of Line, every quote a character.
void CutPlain(std::string_view Line, char Delimiter, std::vector<std::string_view>& Out) {
    Out.clear();
    for (std::size_t i = 0;;) {
        const void* hit = std::memchr(Line.data() + i, Delimiter, Line.size() - i);
        if (hit == nullptr) {
            Out.push_back(Line.substr(i));
            return;
        }
        const std::size_t e = static_cast<std::size_t>(static_cast<const char*>(hit) - Line.data());
        Out.push_back(Line.substr(i, e - i));
        i = e + 1;
    }
}

// Fewer than 7 characters: too short to hold an analysis. A character takes
// at most 4 bytes, so a longer text is not counted.
bool TooShort(std::string_view s) { return s.size() < 28 && Utf8Length(s) < 7; }

// Where the blanks before position Q of Line begin.
std::size_t BlanksBefore(std::string_view Line, std::size_t Q, char Delimiter) {
    while (Q > 0 && FieldBlank(Line[Q - 1], Delimiter)) --Q;
    return Q;
}

// Whether the quote at Q stands alone in its field after a delimiter: only
// blanks between it and the delimiter before it.
bool AloneAfterDelimiter(std::string_view Line, std::size_t Q, char Delimiter) {
    const std::size_t k = BlanksBefore(Line, Q, Delimiter);
    return k > 0 && Line[k - 1] == Delimiter;
}

// Whether the quote at Q stands at a field's start: only blanks before it
// back to a delimiter or the line's start.
bool AtFieldStart(std::string_view Line, std::size_t Q, char Delimiter) {
    const std::size_t k = BlanksBefore(Line, Q, Delimiter);
    return k == 0 || Line[k - 1] == Delimiter;
}

// Whether Line holds a ditto mark: a quote at a field's start with only
// blanks after it and then the delimiter.
bool HasDitto(std::string_view Line, char Delimiter) {
    for (std::size_t q = Line.find('"'); q != std::string_view::npos; q = Line.find('"', q + 1))
        if (AtFieldStart(Line, q, Delimiter) && DittoMark(Line, q, Delimiter)) return true;
    return false;
}

// Whether every quote of Line stands in a pair (""), as on a line that lies
// wholly inside a quoted cell (any other quote would close the cell).
bool QuotesPaired(std::string_view Line) {
    for (std::size_t q = Line.find('"'); q != std::string_view::npos; q = Line.find('"', q + 2))
        if (q + 1 >= Line.size() || Line[q + 1] != '"') return false;
    return true;
}

// Whether Line may hold a cell quoted whole: a quote at a field's start (only
// blanks before it back to a delimiter or the line's start) with another quote
// after it. Where it may not, the line's cells are its fields.
bool MayQuoteWhole(std::string_view Line, char Delimiter) {
    for (std::size_t q = Line.find('"'); q != std::string_view::npos; q = Line.find('"', q + 1))
        if (AtFieldStart(Line, q, Delimiter)) return Line.find('"', q + 1) != std::string_view::npos;
    return false;
}

// Whether field k of Taken begins with a quote of a typist's (not a cell,
// IsCell telling) that may open a cell quoted by hand: a quote and more.
bool QuotedByHand(std::span<const std::string_view> Taken, std::span<const unsigned char> IsCell, std::size_t k) {
    const std::string_view t = Trim(Taken[k]);
    return t.size() >= 2 && t.front() == '"' && !(k < IsCell.size() && IsCell[k]);
}

// "it has 5 fields where the header has 6", "it has 1 field where ...".
std::string CountText(std::size_t Fields, std::size_t Header) {
    return "it has " + std::to_string(Fields) + (Fields == 1 ? " field" : " fields") + " where the header has " +
           std::to_string(Header);
}

// Head, then "with fields 3 and 4 one cell quoted by hand": a reading with
// field k (0-based) and the next joined. (Written into Head, as a reason's
// text grows in place.)
std::string JoinedText(std::string Head, std::size_t k) {
    Head += "with fields ";
    Head += std::to_string(k + 1);
    Head += " and ";
    Head += std::to_string(k + 2);
    Head += " one cell quoted by hand";
    return Head;
}

// A field's text as a reason shows it: trimmed, or "nothing".
std::string Shown(std::string_view Field) {
    const std::string_view t = Trim(Field);
    return t.empty() ? std::string("nothing") : std::string(t);
}

}  // namespace

bool TRecordReader::Peek(std::size_t Index) {
    while (end_ - head_ <= Index) {
        // A line is added at the end, and no line read moves: a record's cut
        // holds views into them while it reads further.
        if (end_ == lines_.size()) lines_.emplace_back();
        if (!reader_.ReadLine(lines_[end_].text)) return false;
        lines_[end_++].number = ++lineNo_;
    }
    return true;
}

void TRecordReader::Take(std::size_t Count) {
    // The lines taken leave their room to the next ones.
    head_ += Count;
    if (head_ == end_) {
        head_ = end_ = 0;
    } else if (head_ >= 64 && 2 * head_ >= end_) {
        std::rotate(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(head_),
                    lines_.begin() + static_cast<std::ptrdiff_t>(end_));
        end_ -= head_;
        head_ = 0;
    }
}

bool TRecordReader::ReadHeader(std::string& Header, int* LastLine) {
    Header.clear();
    if (LastLine) *LastLine = 0;
    if (!Peek(0)) return false;
    const int first = Ahead(0).number;
    Header = std::move(Ahead(0).text);
    Take(1);
    // A name of several lines: the lines up to the one whose quote closes it.
    // A line inside the quote that holds as many delimiters as the header's
    // first line is a sample line: the header's quote is not closed.
    std::size_t joined = 0;  // the lines joined to the first
    const auto taken = [&] {
        if (LastLine) *LastLine = first + static_cast<int>(joined);
        return true;
    };
    std::size_t firstDelimiters = std::string_view::npos;
    TRecordCut cut;
    for (;;) {
        DetectHeaderDelimiter(Header);
        const char delimiter = Options.Delimiter;
        if (delimiter == '\0') {
            // Only a first name that opens a quote can hide the delimiter.
            const std::string_view t = Trim(Header);
            if (t.empty() || t.front() != '"' || ClosingQuote(t, 0) != std::string_view::npos) return taken();
        } else {
            CutRecord(Header, delimiter, TQuoteReading::Csv, cut);
            if (cut.Status != TRecordCut::TStatus::Unclosed) return taken();
            if (firstDelimiters == std::string_view::npos)
                firstDelimiters = DelimitersUpTo(Header, delimiter, std::string_view::npos);
        }
        if (joined >= MaxJoinedLines || Header.size() > MaxJoinedBytes || !Peek(0)) return taken();
        const std::string& next = Ahead(0).text;
        if (delimiter != '\0' && firstDelimiters > 0 && !HasQuote(next) &&
            DelimitersUpTo(next, delimiter, firstDelimiters) >= firstDelimiters)
            return taken();
        Header += ' ';
        Header += next;
        Take(1);
        ++joined;
    }
}

void TRecordReader::SetFormat(char Delimiter, char DecimalSeparator, std::vector<std::string> HeaderNames) {
    delimiter_ = Delimiter;
    separator_ = DecimalSeparator;
    names_ = std::move(HeaderNames);
    fieldCount_ = std::max<std::size_t>(names_.size(), 1);
    // The named columns: up to the header's last name.
    named_ = names_.size();
    while (named_ > 1 && Empty(names_[named_ - 1])) --named_;
    named_ = std::max<std::size_t>(named_, 1);
}

void TRecordReader::SetColumns(std::span<const int> ValueColumns, std::span<const int> Required, int NameColumn) {
    nameColumn_ = NameColumn >= 1 ? static_cast<std::size_t>(NameColumn - 1) : std::string_view::npos;
    isValue_.assign(named_, 0);
    required_.assign(named_, 0);
    for (const int c : ValueColumns)
        if (c >= 1 && static_cast<std::size_t>(c) <= named_) isValue_[static_cast<std::size_t>(c - 1)] = 1;
    for (const int c : Required)
        if (c >= 1 && static_cast<std::size_t>(c) <= named_) required_[static_cast<std::size_t>(c - 1)] = 1;
    lastKey_ = nameColumn_ < named_ ? nameColumn_ : 0;
    for (std::size_t c = 0; c < named_; ++c)
        if (isValue_[c]) lastKey_ = std::max(lastKey_, c);
}

TRecordReader::TKind TRecordReader::ClassOf(std::string_view Field, double& Value) const {
    Value = 0.0;
    const std::string_view t = Trim(Field);
    if (t.empty()) return TKind::Empty;
    if (TryStrToFloat(t, Value, separator_)) return TKind::Number;
    Value = 0.0;
    return NotDeterminedMark(t) ? TKind::Mark : TKind::Word;
}

bool TRecordReader::HasWord(std::span<const std::string_view> Reading) const {
    double v;
    const std::size_t n = std::min(Reading.size(), named_);
    for (std::size_t c = 0; c < n; ++c)
        if (isValue_[c] && Kind(Reading[c], c, v) == TKind::Word) return true;
    return false;
}

std::size_t TRecordReader::WordAt(std::span<const std::string_view> Reading) const {
    double v;
    const std::size_t n = std::min(Reading.size(), named_);
    for (std::size_t c = 0; c < n; ++c) {
        if (!isValue_[c] || Kind(Reading[c], c, v) != TKind::Word) continue;
        // A number followed by more ("12.3(2)", "48 wt%") reads as its
        // leading number; a quote or a letter first is a word.
        const std::string_view t = Trim(Reading[c]);
        const std::size_t n = ReadableLength(t, separator_, true);
        const bool leading = t.find('"') == std::string_view::npos && n != std::string_view::npos && n > 0 &&
                             std::any_of(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(n),
                                         [](char ch) { return ch >= '0' && ch <= '9'; });
        if (!leading) return c;
    }
    return std::string_view::npos;
}

// A value column takes a number, a mark or nothing (a number above 0 where an
// analysis cannot lack it); a text column other than the name's takes no bare
// number.
inline __attribute__((always_inline)) bool TRecordReader::Fits(TKind Kind, double Value, std::size_t Column) const {
    if (!isValue_[Column]) return Column == nameColumn_ || Kind != TKind::Number;
    if (Kind == TKind::Word) return false;
    return !required_[Column] || (Kind == TKind::Number && Value > 0);
}

inline __attribute__((always_inline)) bool TRecordReader::Differs(std::string_view Field, double Value,
                                                                  std::size_t Column) const {
    return isValue_[Column] ? Value != taken_[Column]
                            : Column == nameColumn_ && nameMatters_ && Trim(Field) != takenName_;
}

template <class TFieldAt>
void TRecordReader::Note(TOther& Out, TReadingKind Reading, std::size_t TypedIn, std::size_t LeftOut,
                         TFieldAt FieldAt) const {
    if (Out.found) return;
    Out.found = true;
    Out.kind = Reading;
    Out.typedIn = TypedIn;
    Out.leftOut = LeftOut;
    // The column it gives another value, for the reason: a value column
    // where one is, else the name.
    const auto differs = [&](std::size_t c) {
        const std::string_view f = FieldAt(c);
        double v;
        ClassOf(f, v);
        const bool other = Differs(f, v, c);
        if (other) std::tie(Out.column, Out.text) = std::pair{c, f};
        return other;
    };
    for (std::size_t c = 0; c < named_; ++c)
        if (isValue_[c] && differs(c)) return;
    if (nameColumn_ < named_ && !isValue_[nameColumn_]) differs(nameColumn_);
}

void TRecordReader::Classify(std::span<const std::string_view> R) {
    kinds_.resize(R.size());
    values_.resize(R.size());
    for (std::size_t i = 0; i < R.size() && i <= named_; ++i) kinds_[i] = Kind(R[i], i, values_[i]);
}

void TRecordReader::Runs(std::span<const std::string_view> R, int Shift) {
    const std::size_t H = named_, n = R.size();
    const std::size_t gap = Shift < 0 ? 1 : 0;
    const auto on = [Shift](std::size_t c) { return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(c) + Shift); };
    preFit_.resize(H + 1);
    preDiff_.resize(H + 1);
    sufFit_.resize(H + 2);
    sufDiff_.resize(H + 2);
    preFit_[0] = sufFit_[H] = sufFit_[H + 1] = 1;
    preDiff_[0] = sufDiff_[H] = sufDiff_[H + 1] = 0;
    for (std::size_t c = 0; c < H; ++c) {
        preFit_[c + 1] = preFit_[c] && (c >= n || Fits(kinds_[c], values_[c], c));
        preDiff_[c + 1] = preDiff_[c] || (c < n && Differs(R[c], values_[c], c));
    }
    for (std::size_t c = H; c-- > gap;) {
        sufFit_[c] = sufFit_[c + 1] && Fits(kinds_[on(c)], values_[on(c)], c);
        sufDiff_[c] = sufDiff_[c + 1] || Differs(R[on(c)], values_[on(c)], c);
    }
}

bool TRecordReader::WeighOne(std::span<const std::string_view> R, TReadingKind Reading, TOther& Out) {
    const std::size_t H = named_, n = R.size();
    if (n + 1 < H) return false;
    Classify(R);
    const auto fits = [&](std::size_t i, std::size_t c) __attribute__((always_inline)) {
        return Fits(kinds_[i], values_[i], c);
    };
    const auto differs = [&](std::size_t i, std::size_t c) __attribute__((always_inline)) {
        return Differs(R[i], values_[i], c);
    };
    // Notes the first variant that gives another value: column c takes field
    // At(c) (npos for the empty field put in).
    const auto found = [&](std::size_t typedIn, std::size_t leftOut, auto At) {
        Note(Out, Reading, typedIn, leftOut, [&](std::size_t c) {
            const std::size_t i = At(c);
            return i == std::string_view::npos ? std::string_view() : R[i];
        });
    };
    if (n == H) {
        // R as it stands.
        bool fit = true, other = false;
        for (std::size_t c = 0; c < H; ++c) {
            fit = fit && fits(c, c);
            other = other || differs(c, c);
        }
        if (fit && other) found(std::string_view::npos, std::string_view::npos, [](std::size_t c) { return c; });
        return fit;
    }
    // With one field fewer, a field left out at column k (the fields before
    // k stay, an empty field stands at k, the rest shift one column on); with
    // more, a field typed in at k, k up to H (the fields before k stay, the
    // rest shift one column back).
    const bool typedIn = n > H;
    const std::size_t gap = typedIn ? 0 : 1;  // the column of the empty field
    const auto on = [typedIn](std::size_t c) { return typedIn ? c + 1 : c - 1; };
    Runs(R, typedIn ? 1 : -1);
    // The variant noted: the first that gives another value; of fields
    // typed in, for the reason, a word in a value column where one may be,
    // else text in a column of text but the name's, else the first.
    bool any = false;
    std::size_t chosen = std::string_view::npos;
    int rank = 0;
    for (std::size_t k = 0; k <= H - gap; ++k) {
        if (!preFit_[k] || !sufFit_[k + gap]) continue;
        any = true;
        if (!preDiff_[k] && !(gap && Differs({}, 0.0, k)) && !sufDiff_[k + gap]) continue;
        const int r = !typedIn                                                                ? 1
                      : k < H && isValue_[k] && kinds_[k] == TKind::Word                      ? 3
                      : k < H && !isValue_[k] && k != nameColumn_ && kinds_[k] != TKind::Empty ? 2
                                                                                              : 1;
        if (r > rank) {
            chosen = k;
            rank = r;
        }
    }
    if (chosen != std::string_view::npos)
        found(typedIn ? chosen : std::string_view::npos, typedIn ? std::string_view::npos : chosen,
              [chosen, gap, on](std::size_t c) {
                  return c < chosen ? c : gap && c == chosen ? std::string_view::npos : on(c);
              });
    return any;
}

void TRecordReader::TakeValues(std::span<const std::string_view> Taken, bool NameMatters) {
    const std::size_t H = named_;
    nameMatters_ = NameMatters && nameColumn_ < H && nameColumn_ < Taken.size();
    takenName_ = nameMatters_ ? Trim(Taken[nameColumn_]) : std::string_view();
    taken_.assign(H, 0.0);
    for (std::size_t c = 0; c < H && c < Taken.size(); ++c) {
        double& v = taken_[c];
        if (isValue_[c] && Kind(Taken[c], c, v) == TKind::Word) v = LeadingNumber(Taken[c]);
    }
}

double TRecordReader::LeadingNumber(std::string_view Word) const {
    // A word reads as its leading number, or as nothing.
    const std::string_view t = Trim(Word);
    const std::size_t n = ReadableLength(t, separator_, true);
    double v = 0.0;
    if (n == std::string_view::npos || !TryStrToFloatWithSeparator(separator_, t.substr(0, n), v)) v = 0.0;
    return v;
}

TRecordReader::TOther TRecordReader::Weigh(std::span<const std::string_view> Taken,
                                           std::span<const std::string_view> Csv,
                                           std::span<const std::string_view> Plain, bool Whole, bool Stray,
                                           bool Sign) {
    const std::size_t H = named_;
    const auto same = [](std::span<const std::string_view> a, std::span<const std::string_view> b) {
        return a.data() == b.data() && a.size() == b.size();
    };
    const bool csvTaken = same(Csv, Taken);
    // Where the reading taken cuts a cell quoted whole in two, or the line's
    // quotes are a typist's, its name too must be the other readings'.
    TakeValues(Taken, Stray || (Whole && !csvTaken));
    TOther other;
    // The reading taken is weighed with a field typed in (a line read with
    // fields beyond the named ones) only where it shows a sign of one: a word
    // in a value column, or text where other lines have none (Sign); else a
    // row whose last value is empty and whose line ends with the delimiter
    // would always read so too. Where the cells quoted whole give the reading
    // taken and the line's quotes are a spreadsheet's, every quote a
    // character cuts one of them in two: a typist's row of the same text, its
    // stray quote and inch mark in two cells and a cell typed in, no reader
    // can tell from it.
    const bool typedIn = Sign || HasWord(Taken);
    for (const auto& [r, kind] : {std::pair{Csv, TReadingKind::Whole},
                                  std::pair{Plain, Whole ? TReadingKind::Characters : TReadingKind::AsItStands}}) {
        if (r.empty() || other.found || (csvTaken && !Stray && kind == TReadingKind::Characters)) continue;
        if (same(r, Taken) && (r.size() <= H || !typedIn)) continue;
        WeighOne(r, kind, other);
    }
    // A quote of the reading taken at a field's start that is a character:
    // a typist's, or every quote where the reading taken has them so.
    if ((Stray || (Whole && !csvTaken)) && !other.found)
        WeighJoined(Taken, csvTaken ? std::span<const unsigned char>(csvCell_) : std::span<const unsigned char>(),
                    Whole ? TReadingKind::Characters : TReadingKind::AsItStands, other);
    return other;
}

void TRecordReader::WeighJoined(std::span<const std::string_view> Taken, std::span<const unsigned char> IsCell,
                                TReadingKind Reading, TOther& Other) {
    // A quote of a typist's at a field's start may open a cell quoted by hand
    // that holds the delimiter, its closing quote forgotten: the text is read
    // with that field and the next as one, as it stands, where it so still
    // has the header's fields, as a line of a typist's quotes that has them
    // is read as it stands. Where Taken has the named fields and keeps a
    // spreadsheet's cell, the line so read is a row short by one, and which
    // field it lacks no reader can tell: it reads two ways whatever it holds.
    const std::size_t H = named_;
    if (Taken.size() == H && std::any_of(IsCell.begin(), IsCell.end(), [](unsigned char c) { return c != 0; })) {
        for (std::size_t k = 0; k + 1 < H && !Other.found; ++k)
            if (QuotedByHand(Taken, IsCell, k)) {
                Other.found = true;
                Other.kind = Reading;
                Other.joined = k;
                Other.shortByOne = true;
            }
        return;
    }
    // The reading joined at k has the header's fields where Taken has one
    // more, and no text beyond the named ones (the fields beyond them are
    // Taken's, whatever k). Its column c takes field c before k, the joined
    // cell at k and field c + 1 after it, as with a field typed in at k but
    // for k itself: the runs of that reading, made at the first such k, serve
    // every k.
    if (Taken.size() <= fieldCount_) return;
    for (std::size_t p = H + 1; p < Taken.size(); ++p)
        if (!Empty(Taken[p])) return;
    bool ran = false;
    for (std::size_t k = 0; k + 1 < Taken.size() && k < H; ++k) {
        if (!QuotedByHand(Taken, IsCell, k)) continue;
        if (!ran) {
            // The runs of Taken read with a field typed in.
            Classify(Taken);
            Runs(Taken, 1);
            ran = true;
        }
        if (!preFit_[k] || !Fits(TKind::Word, 0.0, k) || !sufFit_[k + 1] ||
            !(preDiff_[k] || Differs(joinedCell_, 0.0, k) || sufDiff_[k + 1]))
            continue;
        Note(Other, Reading, std::string_view::npos, std::string_view::npos,
             [&](std::size_t c) { return c < k ? Taken[c] : c == k ? joinedCell_ : Taken[c + 1]; });
        Other.joined = k;
        if (Other.column == k) {
            joinedText_.assign(Taken[k]);
            joinedText_ += delimiter_;
            joinedText_ += Taken[k + 1];
            Other.text = joinedText_;
        }
        return;
    }
}

std::string TRecordReader::ColumnName(std::size_t Column) const {
    const std::string name = Column < names_.size() ? std::string(Trim(names_[Column])) : std::string();
    return name.empty() ? "column " + std::to_string(Column + 1) : name;
}

std::string TRecordReader::TwoWaysReason(std::span<const std::string_view> Taken, TReadingKind TakenKind,
                                         const TOther& Other) const {
    if (Other.shortByOne)
        return JoinedText("it reads two ways: as it stands, and ", Other.joined) +
               ", a row with a field too few (which one, no reader can tell)";
    const auto how = [](TReadingKind k) -> std::string {
        switch (k) {
            case TReadingKind::Whole: return "as a spreadsheet writes quotes";
            case TReadingKind::Characters: return "with every quote a character";
            default: return {};
        }
    };
    std::string other = how(Other.kind);
    const auto add = [&other](const std::string& t) { other += (other.empty() ? "" : " and ") + t; };
    if (Other.typedIn != std::string_view::npos) add("with field " + std::to_string(Other.typedIn + 1) + " typed in");
    if (Other.leftOut != std::string_view::npos) add("with a field left out");
    if (Other.joined != std::string_view::npos) add(JoinedText({}, Other.joined));
    const std::string taken = TakenKind == TReadingKind::AsItStands ? "as it stands" : how(TakenKind);
    return "it reads two ways: " + taken + ", its " + ColumnName(Other.column) + " is " +
           Shown(Other.column < Taken.size() ? Taken[Other.column] : std::string_view()) + "; " + other +
           ", it is " + Shown(Other.text);
}

std::size_t TRecordReader::ValueOverLines(std::span<const std::string_view> Fields) const {
    for (const TCell& c : cells_)
        if (c.field < named_ && isValue_[c.field]) return c.field;
    return WordAt(Fields);
}

std::string TRecordReader::WordReason(std::span<const std::string_view> Taken, std::size_t Column) const {
    return "its " + ColumnName(Column) + " value \"" + std::string(Trim(Taken[Column])) + "\" is not a number";
}

std::string TRecordReader::TypedInReason(std::span<const std::string_view> Taken, const TOther& Other) const {
    std::string text;
    if (Taken.size() > fieldCount_) text = CountText(Taken.size(), fieldCount_) + ", and ";
    text += "read with its " + ColumnName(Other.typedIn) + " \"" + std::string(Trim(Taken[Other.typedIn])) +
            "\" as a field typed in, the line is a row long by one that gives its values other columns";
    return text;
}

void TRecordReader::Alone(TLine& Line, TDataRecord& R, bool Take) {
    if (Take)
        std::swap(R.Text, Line.text);
    else
        R.Text.assign(Line.text);
    const std::string_view s = R.Text;
    R.Begin(Line.number, Line.number, HasQuote(s));
    R.Fields.clear();
    if (TooShort(s)) return R.Refuse(TDataRecord::TRefusal::TooShort, "the line is too short");
    CutPlain(s, delimiter_, plain_);
    bool whole = false;  // a cell quoted whole: two readings
    bool stray = false;  // a quote at a field's start that opens no cell: a typist's
    if (R.Quoted) {
        R.Buffer.reserve(s.size());
        whole = CutAlone(s, csv_, R.Buffer, &csvCell_, &stray);
        R.Stray = stray;
    }
    const std::vector<std::string_view>& own = whole ? csv_ : plain_;
    const std::vector<std::string_view>* taken = own.size() >= fieldCount_      ? &own
                                                 : plain_.size() >= fieldCount_ ? &plain_
                                                                                : nullptr;
    if (taken == nullptr) {
        R.Refuse(TDataRecord::TRefusal::Count, CountText(own.size(), fieldCount_));
        R.Fields.assign(own.begin(), own.end());
        if (R.Quoted) {
            // Where its quotes are not a spreadsheet's, say so.
            TRecordCut cut;
            CutRecord(s, delimiter_, TQuoteReading::Csv, cut);
            if (cut.Status != TRecordCut::TStatus::Clean) R.Reason += ", and " + cut.Problem();
        }
        return;
    }
    R.Fields.assign(taken->begin(), taken->end());
    // Lines of more fields than the header's that end with the delimiter,
    // nothing beyond the named fields, read or not, by their count; not where
    // a typist's quote may hold a delimiter, which would change the count.
    // Text beyond the named fields, where the header ends with the delimiter
    // too, may be a field typed in: such a line shows nothing.
    if (Take && !stray && taken->size() > fieldCount_ &&
        std::all_of(taken->begin() + static_cast<std::ptrdiff_t>(named_), taken->end(),
                    [](std::string_view f) { return Empty(f); }))
        ++ends_[taken->size()];
    if (R.Quoted || (taken->size() > named_ && HasWord(*taken))) {
        const TOther other =
            Weigh(*taken, whole ? std::span<const std::string_view>(csv_) : std::span<const std::string_view>(), plain_,
                  whole, stray, false);
        if (other.found) {
            const TReadingKind kind = !whole ? TReadingKind::AsItStands
                                      : taken == &csv_ ? TReadingKind::Whole
                                                       : TReadingKind::Characters;
            if (!R.Quoted && other.typedIn != std::string_view::npos)
                return R.Refuse(TDataRecord::TRefusal::TypedIn, TypedInReason(*taken, other));
            return R.Refuse(TDataRecord::TRefusal::TwoWays, TwoWaysReason(*taken, kind, other));
        }
    }
    // A line with quotes is read only where its reading fits.
    if (const std::size_t w = R.Quoted ? WordAt(*taken) : std::string_view::npos; w != std::string_view::npos)
        return R.Refuse(TDataRecord::TRefusal::Count, WordReason(*taken, w));
    R.Read = true;
}

template <class TLineAt>
std::size_t TRecordReader::CutCells(TLineAt&& LineAt, std::string_view Text, TCutOut* Out) {
    if (Out) {
        Out->fields->clear();
        if (Out->isCell) Out->isCell->clear();
        if (Out->cells) Out->cells->clear();
    }
    // A field's text, from Begin on line BeginLine to End on the line the
    // cut stands on; a cell that held "" goes into the buffer, each "" read
    // as one quote.
    const auto put = [&](std::size_t BeginBase, std::size_t Begin, std::size_t Base, std::size_t End, bool Cell,
                         bool Doubled) {
        std::string_view v = Text.substr(BeginBase + Begin, Base + End - BeginBase - Begin);
        if (Doubled) {
            // Its quotes stand in pairs.
            const std::size_t start = Out->buffer->size();
            for (std::size_t i = 0; i < v.size(); ++i) {
                Out->buffer->push_back(v[i]);
                if (v[i] == '"') ++i;
            }
            v = std::string_view(*Out->buffer).substr(start);
        }
        Out->fields->push_back(v);
        if (Out->isCell) Out->isCell->push_back(Cell);
        Out->cell = Out->cell || Cell;
    };
    std::string_view s;
    LineAt(0, s);
    std::size_t j = 0;     // the line
    std::size_t base = 0;  // where it begins in Text
    std::size_t bytes = s.size();
    std::size_t p = 0;  // where the field begins
    for (;;) {
        std::size_t k = p;
        while (k < s.size() && FieldBlank(s[k], delimiter_)) ++k;
        const bool ditto = k < s.size() && s[k] == '"' && DittoMark(s, k, delimiter_);
        if (k < s.size() && s[k] == '"' && (!ditto || (dittoOpens_ && j == 0))) {
            // A cell, where a quote closes it with only blanks after it
            // before the delimiter or the line's end (a ditto mark's of the
            // first line, on a later line).
            const std::size_t openLine = j, openBase = base, openBytes = bytes;
            const std::string_view openText = s;
            std::size_t m = k + 1;
            bool doubled = false, closed = false;
            for (;;) {
                const std::size_t q = s.find('"', m);
                if (q == std::string_view::npos) {
                    // The cell runs into the next line.
                    if (j - openLine >= MaxJoinedLines || bytes > MaxJoinedBytes || !LineAt(j + 1, s)) break;
                    ++j;
                    base = bytes + 1;
                    bytes = base + s.size();
                    m = 0;
                    continue;
                }
                if (q + 1 < s.size() && s[q + 1] == '"') {
                    doubled = true;
                    m = q + 2;
                    continue;
                }
                if (ditto && j == openLine) break;
                std::size_t t = q + 1;
                while (t < s.size() && FieldBlank(s[t], delimiter_)) ++t;
                if (t < s.size() && s[t] != delimiter_) break;
                // A quote alone in its field at the end of a later line, after
                // the delimiter, opens a cell rather than closing this one.
                if (j != openLine && t >= s.size() && AloneAfterDelimiter(s, q, delimiter_)) break;
                if (Out) {
                    if (j != openLine && Out->cells)
                        Out->cells->push_back({Out->fields->size(), openLine, k, j, q, t});
                    put(openBase, k + 1, base, q, true, doubled);
                }
                if (t >= s.size()) return j;
                p = t + 1;
                closed = true;
                break;
            }
            if (closed) continue;
            // Else the quote is a character (a typist's where more than
            // blanks follow it): the field runs to the delimiter.
            j = openLine;
            s = openText;
            base = openBase;
            bytes = openBytes;
            if (Out) {
                std::size_t after = k + 1;
                while (after < s.size() && FieldBlank(s[after], delimiter_)) ++after;
                Out->stray = Out->stray || (after < s.size() && !ditto);
            }
        }
        const std::size_t e = s.find(delimiter_, p);
        if (Out) put(base, p, base, e == std::string_view::npos ? s.size() : e, false, false);
        if (e == std::string_view::npos) return j;
        p = e + 1;
        if (!Out) {
            // Where the record ends only a quote can tell: on to the field
            // that holds the next one.
            const std::size_t q = s.find('"', p);
            if (q == std::string_view::npos) return j;
            p = s.rfind(delimiter_, q) + 1;
        }
    }
}

std::size_t TRecordReader::CutAhead(std::string_view Text, TCutOut* Out) {
    return CutCells(
        [this](std::size_t j, std::string_view& Line) {
            if (!Peek(j)) return false;
            Line = Ahead(j).text;
            return true;
        },
        Text, Out);
}

bool TRecordReader::CutAlone(std::string_view Line, std::vector<std::string_view>& Fields, std::string& Buffer,
                             std::vector<unsigned char>* IsCell, bool* Stray) {
    TCutOut out{&Fields, &Buffer, IsCell, nullptr};
    CutCells(
        [Line](std::size_t j, std::string_view& Text) {
            if (j > 0) return false;
            Text = Line;
            return true;
        },
        Line, &out);
    if (Stray) *Stray = out.stray;
    return out.cell;
}

void TRecordReader::JoinLines(TDataRecord& R, std::size_t Last) {
    R.Begin(Ahead(0).number, Ahead(Last).number, true);
    R.Text.clear();
    for (std::size_t j = 0; j <= Last; ++j) {
        if (j > 0) R.Text += ' ';
        R.Text += Ahead(j).text;
    }
    R.Buffer.reserve(R.Text.size());
    TCutOut out{&R.Fields, &R.Buffer, &scanCell_, &cells_};
    CutAhead(R.Text, &out);
}

bool TRecordReader::Next(TDataRecord& R) {
    if (!NextRecord(R)) return false;
    if (records_++ == 0) recordCount_ = R.Fields.size();
    // A record that reads two ways, or may hold a field typed in, has two
    // counts.
    recordsSame_ = recordsSame_ && R.Fields.size() == recordCount_ &&
                   R.Refusal != TDataRecord::TRefusal::TwoWays && R.Refusal != TDataRecord::TRefusal::TypedIn;
    return true;
}

bool TRecordReader::NextRecord(TDataRecord& R) {
    for (;;) {
        if (!alone_.empty()) {
            TLine line = std::move(alone_.front());
            alone_.pop_front();
            if (IsBlankLine(line.text, delimiter_) && !HasQuote(line.text)) continue;
            Alone(line, R, true);
            return true;
        }
        if (!Peek(0)) return false;
        TLine& first = Ahead(0);
        const std::size_t last = HasQuote(first.text) ? LastLine() : 0;
        if (dittoOpens_) {
            // The lines read two ways: as a spreadsheet's cell that begins
            // with the delimiter, and with its quote a ditto mark.
            JoinLines(R, last);
            dittoOpens_ = false;
            R.Refuse(TDataRecord::TRefusal::TwoWays,
                     "it reads two ways: as one record whose cell opens at the quote before the delimiter on line " +
                         std::to_string(first.number) + ", and with that quote a ditto mark");
            // Where a line without quotes loads alone with the values no
            // analysis lacks, those lines are read alone, as in any record.
            bool plainRow = false;
            for (std::size_t j = 0; j <= last && !plainRow; ++j) {
                if (HasQuote(Ahead(j).text) || IsBlankLine(Ahead(j).text, delimiter_)) continue;
                Alone(Ahead(j), scratch_, false);
                plainRow = scratch_.Read && Whole(scratch_.Fields);
            }
            if (plainRow) ReadPlainLinesAlone(last);
            Take(last + 1);
            return true;
        }
        if (last == 0) {
            // A record of one line; one of nothing but empty cells is blank.
            const bool blank = IsBlankLine(first.text, delimiter_);
            if (!blank) Alone(first, R, true);
            Take(1);
            if (!blank) return true;
        } else if (Several(R, last)) {
            return true;
        }
    }
}

std::size_t TRecordReader::LastLine() {
    const std::size_t last = CutAhead({}, nullptr);
    const std::string_view t = Ahead(0).text;
    if (last > 0 || named_ < 3 || !HasDitto(t, delimiter_) || DelimitersUpTo(t, delimiter_, named_ - 2) + 2 >= named_)
        return last;
    // On a line of too few fields to be a row, a ditto mark may be a
    // spreadsheet's cell that begins with the delimiter, where a later line
    // closes it.
    dittoOpens_ = true;
    const std::size_t cell = CutAhead({}, nullptr);
    dittoOpens_ = cell > 0;
    return cell;
}

void TRecordReader::ReadPlainLinesAlone(std::size_t Last) {
    for (std::size_t j = 0; j <= Last; ++j)
        if (!HasQuote(Ahead(j).text) && !IsBlankLine(Ahead(j).text, delimiter_)) alone_.push_back(std::move(Ahead(j)));
}

bool TRecordReader::Several(TDataRecord& R, std::size_t Last) {
    const auto neutral = [&](const std::string& t) { return IsBlankLine(t, delimiter_) && !HasQuote(t); };
    const auto take = [&] { Take(Last + 1); };
    // Its lines read alone: whether each loads, and the first without a quote
    // that does with the values no analysis lacks.
    bool blank = true, each = true;
    std::size_t plainRow = std::string_view::npos;
    for (std::size_t j = 0; j <= Last; ++j) {
        const std::string& t = Ahead(j).text;
        blank = blank && IsBlankLine(t, delimiter_);
        if (neutral(t) || (!each && (plainRow != std::string_view::npos || HasQuote(t)))) continue;
        Alone(Ahead(j), scratch_, false);
        each = each && scratch_.Read;
        if (scratch_.Read && !HasQuote(t) && plainRow == std::string_view::npos && Whole(scratch_.Fields)) plainRow = j;
    }
    if (blank) {
        take();
        return false;
    }
    if (each) {
        // Its first line loads alone, and the cutting starts again at the next.
        Alone(Ahead(0), R, true);
        Take(1);
        return true;
    }
    JoinLines(R, Last);
    // The record's fields classed once, while it is decided.
    recordFields_ = &R.Fields;
    recordKinds_.resize(std::min(R.Fields.size(), named_ + 1));
    recordValues_.resize(recordKinds_.size());
    for (std::size_t i = 0; i < recordKinds_.size(); ++i) recordKinds_[i] = ClassOf(R.Fields[i], recordValues_[i]);
    struct TClassesOff {
        std::vector<TKind>& kinds;
        ~TClassesOff() { kinds.clear(); }
    } classesOff{recordKinds_};
    if (plainRow != std::string_view::npos) {
        // That line loads, and the record's other lines are refused together.
        R.Refuse(TDataRecord::TRefusal::TwoWays, "it reads two ways: as one record, and line " +
                                                     std::to_string(Ahead(plainRow).number) +
                                                     " by itself, which has no quote");
        ReadPlainLinesAlone(Last);
    } else if (TooShort(R.Text)) {
        R.Refuse(TDataRecord::TRefusal::TooShort, "the line is too short");
    } else if (R.Fields.size() < fieldCount_) {
        R.Refuse(TDataRecord::TRefusal::Count, CountText(R.Fields.size(), fieldCount_));
    } else if (const std::size_t w = ValueOverLines(R.Fields); w != std::string_view::npos) {
        R.Refuse(TDataRecord::TRefusal::Count, WordReason(R.Fields, w));
    } else {
        std::string why = RowsOfTheirOwn(R, Last);
        if (why.empty()) why = RowFromClosingLine(R, Last);
        R.Read = why.empty();
        if (!R.Read) R.Refuse(TDataRecord::TRefusal::TwoWays, why);
    }
    take();
    return true;
}

bool TRecordReader::Whole(std::span<const std::string_view> Fields) const {
    double v;
    for (std::size_t c = 0; c < named_ && c < Fields.size(); ++c) {
        if (!required_[c]) continue;
        const TKind kind = ClassOf(Fields[c], v);
        if (!Fits(kind, v, c)) return false;
    }
    return true;
}

std::pair<std::span<const std::string_view>, std::span<const std::string_view>> TRecordReader::FieldsAfter(
    std::span<const std::string_view> Fields, std::size_t Field) const {
    const std::size_t from = std::min(Field + 1, named_);
    return {Fields.subspan(from, named_ - from), Fields.subspan(std::max(Field + 1, fieldCount_))};
}

void TRecordReader::AppendPart(std::span<const std::string_view> Fields, std::size_t Room) {
    const std::size_t n = std::min(Fields.size(), Room - std::min(Room, part_.size()));
    part_.insert(part_.end(), Fields.begin(), Fields.begin() + static_cast<std::ptrdiff_t>(n));
}

bool TRecordReader::SameName(std::string_view A, std::string_view B) {
    // Without quotes, trimmed of blanks but the delimiter: read with its
    // quotes as characters, a name a spreadsheet quoted is the same name.
    const auto bare = [this](std::string_view Name, std::string& Out) {
        Out.clear();
        for (const char c : Name)
            if (c != '"') Out += c;
        std::size_t b = 0, e = Out.size();
        while (b < e && FieldBlank(Out[b], delimiter_)) ++b;
        while (e > b && FieldBlank(Out[e - 1], delimiter_)) --e;
        return std::string_view(Out).substr(b, e - b);
    };
    return bare(A, nameA_) == bare(B, nameB_);
}

std::string TRecordReader::RowFromClosingLine(const TDataRecord& R, std::size_t Last) {
    // The line that closes a cell of several lines, read with every quote a
    // character or with the record after that cell (its fields in the columns
    // the header leaves empty after its last name aside), that is a row that
    // fits gives the record's values and name, or the record is refused.
    // Where the cell is the name's, the name it should give is the line up to
    // that closing quote.
    //
    // The column of Fields (the first Own taken from the line) that gives
    // another value; npos where none does or they do not fit. Where Aligned,
    // field Cell is the cell's last line, and those after it the record's own.
    bool fitted = false;  // whether the reading last weighed fits
    const auto other = [&](std::span<const std::string_view> Fields, std::size_t Own, bool Aligned, std::size_t Cell,
                           std::string_view Name) {
        fitted = false;
        kinds_.resize(Own);
        values_.resize(Own);
        for (std::size_t k = 0; k < named_; ++k) {
            bool fits;
            if (Aligned && k == Cell) {
                fits = !isValue_[k];
            } else if (k < Own && !isValue_[k] && (k == nameColumn_ || Fields[k].find('"') != std::string_view::npos)) {
                fits = true;  // the name takes anything, and a text with a quote is no number
            } else if (k < Own) {
                kinds_[k] = Kind(Fields[k], k, values_[k]);
                fits = Fits(kinds_[k], values_[k], k);
            } else {
                fits = Fits(recordKinds_[k], recordValues_[k], k);
            }
            if (!fits) return std::string_view::npos;
        }
        fitted = true;
        for (std::size_t k = 0; k < Own; ++k)
            if (isValue_[k] && (kinds_[k] == TKind::Word ? LeadingNumber(Fields[k]) : values_[k]) !=
                                   (recordKinds_[k] == TKind::Word ? LeadingNumber(R.Fields[k]) : recordValues_[k]))
                return k;
        const bool name = nameColumn_ < Own && !isValue_[nameColumn_];
        return name && !SameName(Fields[nameColumn_], Name) ? nameColumn_ : std::string_view::npos;
    };
    for (const TCell& c : cells_) {
        const std::string_view line = Ahead(c.closeLine).text, t = line.substr(0, c.closeEnd);
        // The name's last line, up to its closing quote (a delimiter at either
        // end kept), or the record's name.
        const auto name = [&] {
            if (c.field != nameColumn_) return nameColumn_ < R.Fields.size() ? Trim(R.Fields[nameColumn_]) : "";
            std::string_view n = t.substr(0, c.closeAt + 1);
            while (!n.empty() && FieldBlank(n.front(), delimiter_)) n.remove_prefix(1);
            return n;
        };
        const auto reason = [&](std::size_t k, std::string_view Text, bool Alone) {
            const std::string number = std::to_string(Ahead(c.closeLine).number);
            return "it reads two ways: as one record its " + ColumnName(k) + " is " + Shown(R.Fields[k]) +
                   (Alone ? "; line " + number + " by itself gives it "
                          : "; as rows of their own, lines " + number + "\u2013" +
                                std::to_string(Ahead(Last).number) + " give it ") +
                   Shown(Text);
        };
        // With the record after the cell. Where the line gives the fields up
        // to the cell's, those after it are the record's own, fitting as the
        // record's do with its values, and the cell's own field is its last
        // line: it fits, and a first field so holds the name's last line (the
        // reading is the record's).
        const auto [named, beyond] = FieldsAfter(R.Fields, c.field);
        const std::size_t delimiters = DelimitersUpTo(t, delimiter_, named_);
        bool same = c.field == 0 && delimiters == 0;  // it fits and gives the record's values, or is the record
        if (!same && delimiters + 1 + named.size() + beyond.size() >= named_) {
            CutPlain(t, delimiter_, part_);
            const bool aligned = part_.size() == c.field + 1;
            if (!aligned) {
                AppendPart(named, named_);
                AppendPart(beyond, named_);
            }
            const std::size_t k = other(part_, aligned ? std::min(c.field + 1, named_) : named_, aligned, c.field, name());
            if (k != std::string_view::npos) return reason(k, part_[k], c.closeLine == Last);
            same = fitted;
        }
        // The line with every quote a character: up to the field of its next
        // quote, it is cut as the record is, so that where no value column and
        // not the name lie from there on, it reads as the record after the
        // cell does.
        const std::size_t next = line.find('"', c.closeEnd);
        if (same && (next == std::string_view::npos ||
                     DelimitersUpTo(line.substr(0, next), delimiter_, lastKey_ + 1) > lastKey_))
            continue;
        if (DelimitersUpTo(line, delimiter_, named_) + 1 < named_) continue;
        CutPlain(line, delimiter_, part_);
        if (const std::size_t k = other(part_, named_, false, 0, name()); k != std::string_view::npos)
            return reason(k, part_[k], true);
    }
    return {};
}

std::string TRecordReader::RowsOfTheirOwn(const TDataRecord& R, std::size_t Last) {
    // The rows the record's lines may be: each line alone; the record up to
    // a line on which a cell opens, that quote a character; the record from
    // a line on which a cell closes, the quotes before its closing quote
    // characters, and the record's fields in the columns the header leaves
    // empty after its last name aside. A reading of the header's named fields
    // less one or more may be a row; where every line lies in one, each must
    // fit with the record's values, or the lines are rows of their own.
    TakeValues(R.Fields, false);
    TOther other;
    // The lines that lie in a reading that may be a row: each line weighed
    // alone, and the lines before coveredTo and from coveredFrom on.
    covered_.assign(Last + 1, 0);
    std::size_t coveredTo = 0, coveredFrom = Last + 1;
    const auto covered = [&](std::size_t j) { return covered_[j] || j < coveredTo || j >= coveredFrom; };
    std::size_t from = 0, to = 0;                    // the lines of the row that gives other values
    std::size_t unfit = std::string_view::npos, unfitTo = 0;  // a reading that may be a row and does not fit
    // A reading of fewer fields than the header's named ones less one is no
    // row (it is neither weighed nor made).
    const auto fewFields = [&](std::size_t n) { return n + 1 < named_; };
    // False where neither reading has fields enough to be a row.
    const auto weigh = [&](std::span<const std::string_view> a, TReadingKind kindA,
                           std::span<const std::string_view> b, TReadingKind kindB, std::size_t lineA,
                           std::size_t lineB) {
        if (fewFields(a.size()) && fewFields(b.size())) return false;
        const bool had = other.found;
        bool fits = !a.empty() && WeighOne(a, kindA, other);
        fits = (!b.empty() && WeighOne(b, kindB, other)) || fits;
        if (other.found && !had) std::tie(from, to) = std::pair{lineA, lineB};
        if (!fits && unfit == std::string_view::npos) std::tie(unfit, unfitTo) = std::pair{lineA, lineB};
        return true;
    };
    // A line of too few delimiters is no row read alone, in either reading
    // (its cells quoted whole give no more fields than its delimiters).
    const auto few = [&](std::string_view t) { return fewFields(DelimitersUpTo(t, delimiter_, named_) + 1); };
    const auto weighLine = [&](std::size_t j, std::string_view t) {
        CutPlain(t, delimiter_, plain_);
        lineBuffer_.clear();
        lineBuffer_.reserve(t.size());
        const bool whole = MayQuoteWhole(t, delimiter_) && CutAlone(t, csv_, lineBuffer_);
        if (weigh(whole ? std::span<const std::string_view>(csv_) : std::span<const std::string_view>(),
                  TReadingKind::Whole, plain_, whole ? TReadingKind::Characters : TReadingKind::AsItStands, j, j))
            covered_[j] = 1;
    };
    for (std::size_t j = 0; j <= Last; ++j) {
        // A line of nothing but blanks, delimiters and quotes is no row, and
        // may end one; one of too few delimiters without a quote but doubled
        // ones may stand between rows (a heading, a comment).
        const std::string& t = Ahead(j).text;
        if (IsBlankLine(t, delimiter_))
            covered_[j] = 1;
        else if (few(t))
            covered_[j] = QuotesPaired(t);
        else
            weighLine(j, t);
    }
    // A reading's fields past the one after the named ones are weighed by
    // their count alone: the parts below keep no more, and the record up to
    // a cell that opens past them reads, so kept, as up to the first such.
    const std::size_t room = named_ + 1;
    // The record up to the line on which cell c opens, that quote a character.
    const auto upTo = [&](const TCell& c) {
        CutPlain(std::string_view(Ahead(c.openLine).text).substr(c.openAt), delimiter_, plain_);
        if (fewFields(std::min(c.field, room) + plain_.size())) return false;
        part_.clear();
        AppendPart(std::span<const std::string_view>(R.Fields).first(c.field), room);
        AppendPart(plain_, room);
        return weigh({}, TReadingKind::Characters, part_, TReadingKind::Characters, 0, c.openLine);
    };
    bool pastRoom = false;  // the record up to a cell that opens past room is weighed
    for (const TCell& c : cells_) {
        if (c.openLine > 0 && c.field >= room && pastRoom) {
            coveredTo = c.openLine + 1;
        } else if (c.openLine > 0) {
            pastRoom = c.field >= room;
            if (upTo(c)) coveredTo = c.openLine + 1;
        }
        if (c.closeLine < Last) {
            CutPlain(std::string_view(Ahead(c.closeLine).text).substr(0, c.closeEnd), delimiter_, plain_);
            const auto [named, beyond] = FieldsAfter(R.Fields, c.field);
            if (fewFields(plain_.size() + named.size() + beyond.size())) continue;
            part_.clear();
            AppendPart(plain_, room);
            AppendPart(named, room);
            AppendPart(beyond, room);
            if (weigh({}, TReadingKind::Characters, part_, TReadingKind::Characters, c.closeLine, Last))
                coveredFrom = std::min(coveredFrom, c.closeLine);
        }
    }
    // Read alone, or with the record up to it, the line on which a name of
    // several lines opens must give the record's name, its opening quote with
    // it: the line from that quote on, where the name holds nothing but
    // blanks on its later lines (where it holds more, no such reading gives
    // it).
    for (const TCell& c : cells_) {
        if (c.field != nameColumn_ || other.found || !covered(c.openLine) ||
            IsBlankLine(Ahead(c.openLine).text, delimiter_))
            continue;
        bool later = false;  // the name holds more than blanks on a later line
        for (std::size_t l = c.openLine + 1; l <= c.closeLine; ++l) {
            const std::string_view t = Ahead(l).text;
            later = later || !Empty(l < c.closeLine ? t : t.substr(0, c.closeAt));
        }
        nameMatters_ = true;
        takenName_ = later ? Trim(R.Fields[nameColumn_])
                           : Trim(std::string_view(Ahead(c.openLine).text).substr(c.openAt));
        if (!few(Ahead(c.openLine).text)) weighLine(c.openLine, Ahead(c.openLine).text);
        if (c.openLine > 0) upTo(c);
        nameMatters_ = false;
    }
    bool rows = true;
    for (std::size_t j = 0; j <= Last; ++j) rows = rows && covered(j);
    if (!rows) other.found = false;
    // A typist's quote among its fields, its cell joined with the next field.
    if (!other.found) {
        WeighJoined(R.Fields, scanCell_, TReadingKind::Characters, other);
        if (other.shortByOne) return TwoWaysReason(R.Fields, TReadingKind::Characters, other);
        if (other.found)
            return JoinedText("it reads two ways: its " + ColumnName(other.column) + " is " +
                                  Shown(R.Fields[other.column]) + ", and ",
                              other.joined) +
                   ", " + Shown(other.text);
    }
    if (!other.found && !(rows && unfit != std::string_view::npos)) return {};
    if (!other.found) std::tie(from, to) = std::pair{unfit, unfitTo};
    const std::string lines = from == to ? "line " + std::to_string(Ahead(from).number)
                                         : "lines " + std::to_string(Ahead(from).number) + "\u2013" +
                                               std::to_string(Ahead(to).number);
    if (!other.found) return "it reads two ways: as one record, and as rows of their own, " + lines + " one of them";
    // A row read with a field typed in or left out says so.
    const std::string read = other.typedIn != std::string_view::npos
                                 ? ", read with field " + std::to_string(other.typedIn + 1) + " typed in,"
                             : other.leftOut != std::string_view::npos ? ", read with a field left out,"
                                                                       : "";
    return "it reads two ways: as one record its " + ColumnName(other.column) + " is " +
           Shown(R.Fields[other.column]) + "; as rows of their own, " + lines + read +
           (from == to ? " gives" : " give") + " it " + Shown(other.text);
}

// ---- lines with fields beyond the named ones ------------------------------------------------

void TRecordReader::Loaded(const TDataRecord& R) {
    const std::size_t count = R.Fields.size();
    // A line of the header's fields whose last is empty: a row, or one whose
    // cell is left out where the lines end with the delimiter.
    const bool narrowEmpty = count == fieldCount_ && Empty(R.Fields.back());
    if (narrowEmpty) {
        narrowEmpty_.push_back({R.First, R.Last});
    } else {
        if (loaded_++ == 0) firstCount_ = count;
        sameCount_ = sameCount_ && count == firstCount_;
    }
    if (loadedAll_++ == 0) minCount_ = count;
    minCount_ = std::min(minCount_, count);
    if (count <= named_) return;
    bool text = false;
    for (std::size_t p = named_; p < count; ++p) {
        if (none_.size() <= p) none_.resize(p + 1, 0);
        if (Empty(R.Fields[p]))
            none_[p] = 1;
        else
            text = true;
    }
    if (count > fieldCount_ || text) {
        const std::size_t e = BlanksBefore(R.Text, R.Text.size(), delimiter_);
        wide_.push_back({R.First, R.Last, count, text, e > 0 && R.Text[e - 1] == delimiter_ && !R.Stray,
                         text ? std::vector<std::string>(R.Fields.begin(), R.Fields.end()) : std::vector<std::string>()});
    }
}

std::vector<TWideRefusal> TRecordReader::WideRefusals() {
    std::vector<TWideRefusal> out;
    const auto refuse = [&](int First, int Last, std::string Reason, bool TypedIn) {
        out.push_back({First, Last, std::move(Reason), TypedIn});
    };
    // Where a line ends with the delimiter, a line of the header's fields
    // whose last is empty may lack a cell: every later value a column off.
    const bool trailing = std::any_of(wide_.begin(), wide_.end(),
                                      [&](const TWideLine& w) { return w.count > fieldCount_ && !w.text && w.ends; });
    bool sameCount = sameCount_;
    std::size_t loaded = loaded_;
    if (!trailing) {
        // Those lines are as any other.
        if (!narrowEmpty_.empty()) {
            sameCount = sameCount && (loaded == 0 || firstCount_ == fieldCount_);
            loaded += narrowEmpty_.size();
        }
    } else {
        for (const auto& [first, last] : narrowEmpty_)
            refuse(first, last,
                   "it has " + std::to_string(fieldCount_) +
                       " fields where another line ends with the delimiter (a cell left out?)",
                   false);
    }
    // Fields beyond the header's are read only where every line that loads
    // has as many, and two lines at least load so or end so with the
    // delimiter: a delimiter at the end of every line, or a column the header
    // does not name. Else a line with more has a field split in two (a
    // decimal comma in a comma file) or typed in.
    // Text beyond the header's fields is a column it does not name only where
    // every record of the file, loaded or not, has as many fields and reads
    // one way; else those lines are refused and lend the others no count.
    const auto ends = ends_.find(firstCount_);
    const bool endsTwice = ends != ends_.end() && ends->second >= 2;
    const bool wide = sameCount && firstCount_ > fieldCount_;
    const bool columnFile = wide && recordsSame_ && (loaded >= 2 || endsTwice);
    const auto textLines = static_cast<std::size_t>(
        std::count_if(wide_.begin(), wide_.end(), [&](const TWideLine& w) { return w.count > fieldCount_ && w.text; }));
    const bool wideFile = wide && ((columnFile ? loaded : loaded - textLines) >= 2 || endsTwice);
    const bool commaSplits = delimiter_ == ',' && separator_ != ',';
    for (TWideLine& w : wide_) {
        if (w.count > fieldCount_ && !(w.text ? columnFile : wideFile)) {
            const char* why = w.text      ? (commaSplits ? " (a number with a decimal comma?)" : "")
                              : commaSplits ? " (a number with a decimal comma, or a delimiter at the end of the line?)"
                                            : " (a delimiter at the end of the line?)";
            refuse(w.first, w.last, CountText(w.count, fieldCount_) + why, false);
            continue;
        }
        if (!w.text) continue;
        // Text where another line has none: weighed as a line with a word.
        part_.assign(w.fields.begin(), w.fields.end());
        bool sign = false;
        for (std::size_t p = named_; p < part_.size() && !sign; ++p)
            sign = !Empty(part_[p]) && (p >= minCount_ || (p < none_.size() && none_[p]));
        if (!sign) continue;
        const TOther other = Weigh(part_, {}, part_, false, false, true);
        if (other.found && other.typedIn != std::string_view::npos)
            refuse(w.first, w.last, TypedInReason(part_, other), true);
    }
    std::sort(out.begin(), out.end(), [](const TWideRefusal& a, const TWideRefusal& b) { return a.First < b.First; });
    return out;
}

}  // namespace klv
