#include "files/csv_record.h"

#include <algorithm>
#include <cstring>

#include "core/program_state.h"
#include "core/text_utils.h"
#include "files/data_file.h"
#include "files/text_file.h"

namespace klv {

namespace {

// A blank that does not separate fields.
bool Blank(char c, char Delimiter) { return static_cast<unsigned char>(c) <= ' ' && c != Delimiter; }

bool HasQuote(std::string_view s) { return s.find('"') != std::string_view::npos; }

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

}  // namespace

std::size_t ClosingQuote(std::string_view Text, std::size_t Open) {
    std::size_t k = Open + 1;
    for (;;) {
        const std::size_t q = Text.find('"', k);
        if (q == std::string_view::npos) return q;
        if (q + 1 < Text.size() && Text[q + 1] == '"') {
            k = q + 2;
            continue;
        }
        return q;
    }
}

namespace {

// CutRecord, told whether Text holds a quote.
void CutText(std::string_view Text, char Delimiter, TQuoteReading Quotes, std::size_t MaxFields, bool quotes,
             TRecordCut& Cut) {
    Cut.Fields.clear();
    Cut.Count = 0;
    Cut.TextBeyond = false;
    Cut.PartOpen = Cut.PartClose = 0;
    Cut.Status = TRecordCut::TStatus::Clean;
    Cut.ProblemField = 0;
    Cut.Unquoted.clear();
    const bool csv = quotes && Quotes == TQuoteReading::Csv;
    const std::size_t n = Text.size();
    std::size_t i = 0;
    std::size_t partOpen = 0;  // a field that opened a quote in its middle
    for (;;) {
        const std::size_t field = ++Cut.Count;
        std::string_view value;
        std::size_t end;  // the delimiter that ends the field, or n
        std::size_t j = i;
        if (quotes)
            while (j < n && Blank(Text[j], Delimiter)) ++j;
        if (csv && j < n && Text[j] == '"') {
            const std::size_t close = ClosingQuote(Text, j);
            if (close == std::string_view::npos) {
                Cut.Status = TRecordCut::TStatus::Unclosed;
                Cut.ProblemField = field;
                return;
            }
            value = Text.substr(j + 1, close - j - 1);
            if (value.find("\"\"") != std::string_view::npos) {
                // Room for every unquoted text of the record, so that no view
                // into it moves.
                if (Cut.Unquoted.capacity() < n) Cut.Unquoted.reserve(n);
                const std::size_t start = Cut.Unquoted.size();
                for (std::size_t k = 0; k < value.size(); ++k) {
                    Cut.Unquoted.push_back(value[k]);
                    if (value[k] == '"') ++k;
                }
                value = std::string_view(Cut.Unquoted).substr(start);
            }
            end = close + 1;
            while (end < n && Blank(Text[end], Delimiter)) ++end;
            if (end < n && Text[end] != Delimiter) {
                Cut.Status = TRecordCut::TStatus::TextAfterQuote;
                Cut.ProblemField = field;
                return;
            }
        } else {
            end = std::min(Text.find(Delimiter, i), n);
            value = Text.substr(i, end - i);
            // A quote in the middle of a field that a later field closes: a
            // name that holds the delimiter quoted in part. A quote at the
            // field's end (an inch mark) or at its start (a ditto mark) opens
            // nothing.
            if (quotes && Cut.PartClose == 0 && !(j < n && Text[j] == '"')) {
                const auto odd = std::count(value.begin(), value.end(), '"') % 2 != 0;
                if (odd && partOpen > 0) {
                    Cut.PartOpen = partOpen;
                    Cut.PartClose = field;
                } else if (odd) {
                    const std::string_view after = value.substr(value.rfind('"') + 1);
                    if (!Trim(after).empty()) partOpen = field;
                }
            }
        }
        if (Cut.Fields.size() < MaxFields) {
            Cut.Fields.push_back(value);
        } else if (!Cut.TextBeyond && !Trim(value).empty()) {
            Cut.TextBeyond = true;
        }
        if (end >= n) return;
        i = end + 1;
    }
}

}  // namespace

void CutRecord(std::string_view Text, char Delimiter, TQuoteReading Quotes, std::size_t MaxFields, TRecordCut& Cut) {
    CutText(Text, Delimiter, Quotes, MaxFields, HasQuote(Text), Cut);
}

std::string TRecordCut::Problem() const {
    switch (Status) {
        case TStatus::Unclosed:
            return "the quote that opens field " + std::to_string(ProblemField) + " is not closed";
        case TStatus::TextAfterQuote:
            return "text follows the quote that closes field " + std::to_string(ProblemField);
        case TStatus::Clean:
            break;
    }
    if (PartClose > 0)
        return "a quote in field " + std::to_string(PartOpen) + " closes in field " + std::to_string(PartClose) +
               " (a name that holds the delimiter is read only when it is quoted whole)";
    return {};
}

bool TRecordCut::Whole(std::size_t FieldCount) const {
    return Status == TStatus::Clean && PartClose == 0 && Count >= FieldCount && !TextBeyond;
}

void DetectHeaderDelimiter(std::string_view Header) {
    const std::string_view text = Trim(Header);
    const std::size_t close = !text.empty() && text.front() == '"' ? ClosingQuote(text, 0) : std::string_view::npos;
    if (close == std::string_view::npos) {
        DetectDelimiter(text);
        return;
    }
    // The blanks after the first name's closing quote: a Tab among them, else
    // a blank, separates it from a quoted name that follows them (whose own
    // blanks are not the delimiter), or from nothing but more blanks.
    std::size_t after = close + 1;
    while (after < text.size() && static_cast<unsigned char>(text[after]) <= ' ') ++after;
    const std::string_view blanks = text.substr(close + 1, after - close - 1);
    const char gap = blanks.find('\t') != std::string_view::npos  ? '\t'
                     : blanks.find(' ') != std::string_view::npos ? ' '
                                                                  : '\0';
    if (gap != '\0' && after < text.size() && text[after] == '"') {
        Options.Delimiter = gap;
        return;
    }
    // Else the first candidate after the blanks ("Sample no" ,SiO2 is cut at
    // the comma).
    DetectDelimiter(text.substr(after));
}

// ---- the record reader -----------------------------------------------------------------

bool TRecordReader::Peek(std::size_t Index) {
    while (ahead_.size() <= Index) {
        TLine line{std::string(), 0};
        if (!reader_.ReadLine(line.text)) return false;
        line.number = ++lineNo_;
        ahead_.push_back(std::move(line));
    }
    return true;
}

bool TRecordReader::ReadHeader(std::string& Header, int* LastLine) {
    Header.clear();
    if (LastLine) *LastLine = 0;
    if (!Peek(0)) return false;
    const int first = ahead_.front().number;
    Header = std::move(ahead_.front().text);
    ahead_.pop_front();
    // A name of several lines: the lines up to the one whose quote closes it.
    // A line inside the quote that holds as many delimiters as the header's
    // first line is a sample line: the header's quote is not closed.
    std::size_t joined = 0;  // the lines joined to the first
    const auto taken = [&] {
        if (LastLine) *LastLine = first + static_cast<int>(joined);
        return true;
    };
    std::size_t firstDelimiters = std::string_view::npos;
    for (;;) {
        DetectHeaderDelimiter(Header);
        const char delimiter = Options.Delimiter;
        if (delimiter == '\0') {
            // Only a first name that opens a quote can hide the delimiter.
            const std::string_view t = Trim(Header);
            if (t.empty() || t.front() != '"' || ClosingQuote(t, 0) != std::string_view::npos) return taken();
        } else {
            CutRecord(Header, delimiter, TQuoteReading::Csv, 0, scratch_);
            if (scratch_.Status != TRecordCut::TStatus::Unclosed) return taken();
            if (firstDelimiters == std::string_view::npos)
                firstDelimiters = DelimitersUpTo(Header, delimiter, std::string_view::npos);
        }
        if (joined >= MaxJoinedLines || Header.size() > MaxJoinedBytes || !Peek(0)) return taken();
        const std::string& next = ahead_.front().text;
        if (delimiter != '\0' && firstDelimiters > 0 && !HasQuote(next) &&
            DelimitersUpTo(next, delimiter, firstDelimiters) >= firstDelimiters)
            return taken();
        Header += ' ';
        Header += next;
        ahead_.pop_front();
        ++joined;
    }
}

void TRecordReader::SetFormat(char Delimiter, std::size_t FieldCount) {
    delimiter_ = Delimiter;
    fieldCount_ = std::max<std::size_t>(FieldCount, 1);
}

bool TRecordReader::WholeAlone(std::string_view Line) {
    // Fewer delimiters than the header's fields need: whole in no reading.
    if (DelimitersUpTo(Line, delimiter_, fieldCount_ - 1) < fieldCount_ - 1) return false;
    CutRecord(Line, delimiter_, TQuoteReading::Csv, fieldCount_, scratch_);
    if (scratch_.Whole(fieldCount_)) return true;
    if (!HasQuote(Line)) return false;
    CutRecord(Line, delimiter_, TQuoteReading::Plain, fieldCount_, scratch_);
    return scratch_.Whole(fieldCount_);
}

namespace {

// The extent in Text of each of the first MaxFields fields of a text whose
// CSV reading is clean: from its first character to the delimiter that ends
// it (or the text's end), its quotes and blanks included.
void FieldExtents(std::string_view Text, char Delimiter, std::size_t MaxFields,
                  std::vector<std::pair<std::size_t, std::size_t>>& Extents) {
    Extents.clear();
    const std::size_t n = Text.size();
    std::size_t i = 0;
    while (Extents.size() < MaxFields) {
        std::size_t j = i;
        while (j < n && Blank(Text[j], Delimiter)) ++j;
        std::size_t end;
        if (j < n && Text[j] == '"') {
            const std::size_t close = ClosingQuote(Text, j);
            end = close == std::string_view::npos ? n : std::min(Text.find(Delimiter, close), n);
        } else {
            end = std::min(Text.find(Delimiter, i), n);
        }
        Extents.emplace_back(i, end);
        if (end >= n) return;
        i = end + 1;
    }
}

}  // namespace

namespace {

// Whether the text, read with its quotes as characters, cuts a cell that
// reads in quotes: a quote at a field's start with more than blanks after
// it (a ditto mark opens nothing), whose closing quote only blanks follow
// before the delimiter or the text's end, with the delimiter between them.
bool CutsQuotedCell(std::string_view Text, char Delimiter) {
    const std::size_t n = Text.size();
    for (std::size_t i = 0;;) {
        const std::size_t end = Text.find(Delimiter, i);
        std::size_t j = i;
        while (j < n && Blank(Text[j], Delimiter)) ++j;
        if (j < n && Text[j] == '"' && end != std::string_view::npos) {
            std::size_t k = j + 1;
            while (k < n && Blank(Text[k], Delimiter)) ++k;
            const std::size_t close = k < n && Text[k] != Delimiter ? ClosingQuote(Text, j) : std::string_view::npos;
            if (close != std::string_view::npos && close > end) {
                std::size_t after = close + 1;
                while (after < n && Blank(Text[after], Delimiter)) ++after;
                if (after >= n || Text[after] == Delimiter) return true;
            }
        }
        if (end == std::string_view::npos) return false;
        i = end + 1;
    }
}

}  // namespace

void TRecordReader::SetColumns(std::span<const int> ValueColumns, int NameColumn) {
    valueColumns_ = ValueColumns;
    nameColumn_ = static_cast<std::size_t>(std::max(NameColumn, 0));
}

std::size_t TRecordReader::ValuesLine(std::string_view Text, std::size_t Lines) {
    // Where each line of the record begins in Text (the lines joined by one blank each).
    starts_.clear();
    std::size_t at = 0;
    for (std::size_t t = 0; t < Lines; ++t) {
        starts_.push_back(at);
        at += (t == 0 ? firstLength_ : ahead_[t - 1].text.size()) + 1;
    }
    FieldExtents(Text, delimiter_, fieldCount_, extents_);
    std::size_t line = Lines;
    for (const int column : valueColumns_) {
        const auto c = static_cast<std::size_t>(column);
        if (column < 1 || c > extents_.size()) continue;
        const auto [first, last] = LinesOf(c);
        if (first != last || (line != Lines && line != first)) return Lines + 1;
        line = first;
    }
    return line;
}

std::pair<std::size_t, std::size_t> TRecordReader::LinesOf(std::size_t Column) const {
    const auto lineOf = [&](std::size_t pos) {
        return static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), pos) - starts_.begin()) - 1;
    };
    const auto [from, to] = extents_[Column - 1];
    return {lineOf(from), lineOf(to > from ? to - 1 : from)};
}

bool TRecordReader::QuotedCellInValue(const TRecordCut& Plain) const {
    for (const int column : valueColumns_) {
        const auto c = static_cast<std::size_t>(column);
        if (column < 1 || c > Plain.Fields.size()) continue;
        const std::string_view field = Trim(Plain.Fields[c - 1]);
        if (field.size() > 1 && (field.front() == '"' || field.back() == '"')) return true;
    }
    return false;
}

namespace {

// A field that reads as a number: digits with a sign, the decimal separator
// or an exponent, blanks around them.
bool ReadsAsNumber(std::string_view Field) {
    const std::string_view t = Trim(Field);
    bool digit = false;
    for (const char c : t) {
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c != '.' && c != ',' && c != '+' && c != '-' && c != 'e' && c != 'E') {
            return false;
        }
    }
    return digit;
}

}  // namespace

bool TRecordReader::NumberInValue(std::string_view Line) {
    CutRecord(Line, delimiter_, TQuoteReading::Plain, fieldCount_, scratch_);
    for (const int column : valueColumns_) {
        const auto c = static_cast<std::size_t>(column);
        if (column >= 1 && c <= scratch_.Fields.size() && ReadsAsNumber(scratch_.Fields[c - 1])) return true;
    }
    return false;
}

bool TRecordReader::ValuesStand(std::string_view Text, std::size_t Lines, std::size_t Whole) {
    if (valueColumns_.empty()) return true;
    const std::size_t line = ValuesLine(Text, Lines);
    if (line > Lines) return false;
    if (Whole == Lines) return true;
    // A line at an end that reads as an analysis by itself keeps its values;
    // the last keeps its name too, which may begin on the lines above (a
    // name typed over lines).
    if (line != Lines && line != Whole) return false;
    if (Whole == 0 || nameColumn_ == 0 || nameColumn_ > extents_.size()) return true;
    const auto [first, last] = LinesOf(nameColumn_);
    return first <= Whole && Whole <= last;
}

bool TRecordReader::Join(TDataRecord& Record, bool FirstWhole) {
    // The cell that is open at the end of each line.
    std::size_t open = Record.Cut.ProblemField;
    std::size_t bytes = Record.Text.size();
    for (std::size_t k = 0; k < MaxJoinedLines && bytes <= MaxJoinedBytes; ++k) {
        if (open > fieldCount_ || !Peek(k)) return false;
        const std::string_view line = ahead_[k].text;
        bytes += line.size() + 1;
        // Inside the quote, up to the quote that closes it.
        std::size_t q = 0;
        for (;;) {
            q = line.find('"', q);
            if (q == std::string_view::npos || q + 1 >= line.size() || line[q + 1] != '"') break;
            q += 2;
        }
        // A line inside the record that reads as an analysis by itself is
        // one: the cell does not run over it.
        if (q == std::string_view::npos) {
            if (WholeAlone(line)) return false;
            continue;
        }
        // After the closing quote: blanks, then the end of the line or the
        // delimiter and the fields that follow.
        std::size_t after = q + 1;
        while (after < line.size() && Blank(line[after], delimiter_)) ++after;
        if (after < line.size() && line[after] != delimiter_) return false;
        if (after < line.size()) {
            CutRecord(line.substr(after + 1), delimiter_, TQuoteReading::Csv, 0, scratch_);
            if (scratch_.Status == TRecordCut::TStatus::TextAfterQuote) return false;
            if (scratch_.Status == TRecordCut::TStatus::Unclosed) {
                // Another cell opens on this line.
                open += scratch_.ProblemField;
                if (WholeAlone(line)) return false;
                continue;
            }
        }
        // The record ends with this line.
        const bool lastWhole = WholeAlone(line);
        if (FirstWhole && lastWhole) return false;
        std::string text;
        text.reserve(bytes);
        text = Record.Text;
        for (std::size_t t = 0; t <= k; ++t) {
            text += ' ';
            text += ahead_[t].text;
        }
        CutRecord(text, delimiter_, TQuoteReading::Csv, fieldCount_, scratch_);
        firstLength_ = Record.Text.size();
        if (!scratch_.Whole(fieldCount_)) return false;
        if (!ValuesStand(text, k + 2, FirstWhole ? 0 : lastWhole ? k + 1 : k + 2)) return false;
        // Values on a later line: the first may hold no number of its own in
        // a value column, which the cell would swallow.
        if (ValuesLine(text, k + 2) != 0 && NumberInValue(Record.Text)) return false;
        Record.Last = ahead_[k].number;
        Record.Text = std::move(text);
        // The fields are views into the record's text: cut it again where it now lies.
        CutRecord(Record.Text, delimiter_, TQuoteReading::Csv, fieldCount_, Record.Cut);
        Record.Read = true;
        ahead_.erase(ahead_.begin(), ahead_.begin() + static_cast<std::ptrdiff_t>(k + 1));
        return true;
    }
    return false;
}

bool TRecordReader::CutsCellOverLines(std::string_view Text) {
    // The first field that opens a cell holding the delimiter which does not
    // close on this line: a quote at the field's start with more than blanks
    // after it (a ditto mark opens nothing).
    const std::size_t n = Text.size();
    bool opens = false;
    std::size_t field = 0;
    for (std::size_t i = 0; !opens;) {
        ++field;
        const std::size_t end = Text.find(delimiter_, i);
        if (end == std::string_view::npos) return false;
        std::size_t j = i;
        while (j < n && Blank(Text[j], delimiter_)) ++j;
        if (j < n && Text[j] == '"') {
            std::size_t k = j + 1;
            while (k < n && Blank(Text[k], delimiter_)) ++k;
            opens = k < n && Text[k] != delimiter_ && ClosingQuote(Text, j) == std::string_view::npos;
        }
        i = end + 1;
    }
    // The cell, to the line's end, holds no number of a value column: a
    // stray quote before the values opens no cell that would swallow them.
    CutRecord(Text, delimiter_, TQuoteReading::Plain, fieldCount_, scratch_);
    for (const int column : valueColumns_) {
        const auto c = static_cast<std::size_t>(column);
        if (c >= field && c <= scratch_.Fields.size() && ReadsAsNumber(scratch_.Fields[c - 1])) return false;
    }
    // The line that closes it: its first quote (not "") with only blanks,
    // then the delimiter or the line's end, after it; neither it nor a line
    // before it reads whole by itself (an inch mark on a whole line closes
    // nothing); it opens no other cell after it (a line that closes the cell
    // and opens a note of its own may be an analysis of several lines), and
    // the record up to it, the cell read whole, is one field short: a row
    // that lacks a field, whose cut cell makes it up.
    std::size_t bytes = n;
    for (std::size_t k = 0; k < MaxJoinedLines && bytes <= MaxJoinedBytes; ++k) {
        if (!Peek(k)) return false;
        const std::string_view line = ahead_[k].text;
        bytes += line.size() + 1;
        if (WholeAlone(line)) return false;
        std::size_t q = 0;
        for (;;) {
            q = line.find('"', q);
            if (q == std::string_view::npos || q + 1 >= line.size() || line[q + 1] != '"') break;
            q += 2;
        }
        if (q == std::string_view::npos) continue;
        std::size_t after = q + 1;
        while (after < line.size() && Blank(line[after], delimiter_)) ++after;
        if (after < line.size() && line[after] != delimiter_) return false;
        // The record up to it, the cell read whole, is one field short.
        std::size_t fields = field;
        if (after < line.size()) {
            CutRecord(line.substr(after + 1), delimiter_, TQuoteReading::Csv, 0, scratch_);
            if (scratch_.Status == TRecordCut::TStatus::Unclosed) return false;
            fields += scratch_.Count;
        }
        return fields + 1 == fieldCount_;
    }
    return false;
}

bool TRecordReader::Next(TDataRecord& Record) {
    if (ahead_.empty()) {
        // The line goes straight into the record, whose room it reuses.
        if (!reader_.ReadLine(Record.Text)) return false;
        Record.First = Record.Last = ++lineNo_;
    } else {
        Record.Text = std::move(ahead_.front().text);
        Record.First = Record.Last = ahead_.front().number;
        ahead_.pop_front();
    }
    Record.Problem.clear();
    Record.Read = true;
    if (!HasQuote(Record.Text)) {
        // Both readings are one.
        CutText(Record.Text, delimiter_, TQuoteReading::Plain, fieldCount_, false, Record.Cut);
        Record.Read = Record.Cut.Whole(fieldCount_);
        return true;
    }
    CutRecord(Record.Text, delimiter_, TQuoteReading::Csv, fieldCount_, Record.Cut);
    if (Record.Cut.Whole(fieldCount_)) return true;
    if (Record.Cut.Status == TRecordCut::TStatus::Clean && Record.Cut.PartClose == 0) {
        // Its quotes are read: a line of that many fields, refused as one
        // without quotes would be. Read with its quotes as characters, a
        // quoted name that holds the delimiter would shift every later field.
        Record.Read = false;
        return true;
    }
    TRecordCut plain;
    CutRecord(Record.Text, delimiter_, TQuoteReading::Plain, fieldCount_, plain);
    const bool plainWhole = plain.Whole(fieldCount_) && !CutsQuotedCell(Record.Text, delimiter_) &&
                            !QuotedCellInValue(plain) && !CutsCellOverLines(Record.Text);
    if (Record.Cut.Status == TRecordCut::TStatus::Unclosed && Join(Record, plainWhole)) return true;
    if (plainWhole) {
        std::swap(Record.Cut, plain);
        return true;
    }
    Record.Read = false;
    Record.Problem = Record.Cut.Problem();
    return true;
}

}  // namespace klv
