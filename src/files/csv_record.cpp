#include "files/csv_record.h"

#include <algorithm>
#include <array>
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

// A quote at Quote, at a field's start, with only blanks after it up to the
// delimiter or the text's end: a ditto mark, which opens nothing.
bool DittoAt(std::string_view Text, std::size_t Quote, char Delimiter) {
    std::size_t k = Quote + 1;
    while (k < Text.size() && Blank(Text[k], Delimiter)) ++k;
    return k >= Text.size() || Text[k] == Delimiter;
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
// From PlainFrom on, a quote at a field's start is a character; so is a ditto
// mark anywhere when DittoMarks.
void CutText(std::string_view Text, char Delimiter, TQuoteReading Quotes, std::size_t MaxFields, bool quotes,
             TRecordCut& Cut, std::size_t PlainFrom = std::string_view::npos, bool DittoMarks = false) {
    Cut.Fields.clear();
    Cut.Count = 0;
    Cut.TextBeyond = false;
    Cut.PartOpen = Cut.PartClose = 0;
    Cut.Status = TRecordCut::TStatus::Clean;
    Cut.ProblemField = 0;
    Cut.OpenAt = 0;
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
        if (csv && j < n && j < PlainFrom && Text[j] == '"' && !(DittoMarks && DittoAt(Text, j, Delimiter))) {
            const std::size_t close = ClosingQuote(Text, j);
            if (close == std::string_view::npos) {
                Cut.Status = TRecordCut::TStatus::Unclosed;
                Cut.ProblemField = field;
                Cut.OpenAt = j;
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
    // The blanks after the first name's closing quote: a Tab among them
    // separates it from the next name, quoted or not (whose own blanks are
    // not the delimiter); else a blank separates it from a quoted name that
    // follows, or from nothing but more blanks.
    std::size_t after = close + 1;
    while (after < text.size() && static_cast<unsigned char>(text[after]) <= ' ') ++after;
    const std::string_view blanks = text.substr(close + 1, after - close - 1);
    if (blanks.find('\t') != std::string_view::npos) {
        Options.Delimiter = '\t';
        return;
    }
    if (blanks.find(' ') != std::string_view::npos && (after >= text.size() || text[after] == '"')) {
        Options.Delimiter = ' ';
        return;
    }
    // Else the first candidate after the blanks ("Sample no" ,SiO2 is cut at
    // the comma).
    DetectDelimiter(text.substr(after));
}

// ---- the record reader -----------------------------------------------------------------

bool TRecordReader::Peek(std::size_t Index) {
    while (ahead_.size() <= Index) {
        TLine line;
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

void TRecordReader::SetColumns(std::span<const int> ValueColumns, int NameColumn, std::span<const int> Required) {
    valueColumns_ = ValueColumns;
    required_.clear();
    for (const int c : Required)
        if (c >= 1) {
            if (required_.size() <= static_cast<std::size_t>(c)) required_.resize(static_cast<std::size_t>(c) + 1, false);
            required_[static_cast<std::size_t>(c)] = true;
        }
    nameColumn_ = static_cast<std::size_t>(std::max(NameColumn, 0));
    lastValue_ = 0;
    firstValue_ = std::string_view::npos;
    for (const int c : ValueColumns)
        if (c >= 1) {
            lastValue_ = std::max(lastValue_, static_cast<std::size_t>(c));
            firstValue_ = std::min(firstValue_, static_cast<std::size_t>(c));
        }
    isValue_.assign(lastValue_ + 1, false);
    for (const int c : ValueColumns)
        if (c >= 1) isValue_[static_cast<std::size_t>(c)] = true;
}

bool NumberOrNothing(std::string_view Field) {
    const std::string_view t = Trim(Field);
    if (t.empty()) return true;
    if (HasQuote(t)) return false;
    const auto c = static_cast<unsigned char>(t.front());
    return !((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80);
}

bool BareNumber(std::string_view Field) {
    const std::string_view t = Trim(Field);
    const char point = Options.DecimalSeparator != '\0' ? Options.DecimalSeparator : '.';
    bool digit = false, separator = false;
    for (const char c : t) {
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == point && !separator) {
            separator = true;
        } else {
            return false;
        }
    }
    return digit;
}

namespace {

// The first quote at or after From that is not one of a pair ("" inside a
// quoted cell); npos when there is none.
std::size_t LoneQuote(std::string_view Text, std::size_t From) {
    for (std::size_t q = From;; q += 2) {
        q = Text.find('"', q);
        if (q == std::string_view::npos || q + 1 >= Text.size() || Text[q + 1] != '"') return q;
    }
}

// A quote at Quote, at a field's start, with only blanks after it and then
// the delimiter: a ditto mark among the fields, which no cell opens.
bool DittoMark(std::string_view Text, std::size_t Quote, char Delimiter) {
    std::size_t k = Quote + 1;
    while (k < Text.size() && Blank(Text[k], Delimiter)) ++k;
    return k < Text.size() && Text[k] == Delimiter;
}

// A name as a person reads it: without its quotes, each run of blanks one
// blank, trimmed.
std::string NameText(std::string_view Name) {
    std::string out;
    for (const char c : Name) {
        if (c == '"') continue;
        const bool blank = static_cast<unsigned char>(c) <= ' ';
        if (blank && (out.empty() || out.back() == ' ')) continue;
        out += blank ? ' ' : c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// "the quote that opens field 5 closes on line 3" and what follows.
std::string ClosesOn(std::size_t Field, int Line, std::string_view Then) {
    return "the quote that opens field " + std::to_string(Field) + " closes on line " + std::to_string(Line) +
           std::string(Then);
}

}  // namespace

bool TRecordReader::ShortRowMoves(const TRecordCut& Plain, std::size_t C) const {
    const std::size_t n = fieldCount_;
    const std::string_view first = Trim(Plain.Fields[C - 1]), second = Trim(Plain.Fields[C]);
    if (first.size() < 2 || first.front() != '"' || LoneQuote(first, 1) != std::string_view::npos) return false;
    const std::size_t q = LoneQuote(second, 0);
    if (second.empty() || (q != std::string_view::npos && q + 1 != second.size())) return false;
    const auto value = [&](std::size_t p) { return p < isValue_.size() && isValue_[p]; };
    const auto required = [&](std::size_t p) { return p < required_.size() && required_[p]; };
    // The row as meant, its cell Missing left out and fields C and C+1 one
    // cell: the field it gives column P (npos for the cell left out).
    const auto meant = [&](std::size_t Missing, std::size_t P) -> std::size_t {
        if (P == Missing) return std::string_view::npos;
        const std::size_t j = P < Missing ? P : P - 1;  // in the row of one cell fewer
        return j <= C ? j : j + 1;                      // in the line; C stands for the cell
    };
    for (std::size_t m = 1; m <= n; ++m) {
        const std::size_t cell = m <= C ? C + 1 : C;
        if (value(cell)) continue;
        bool valid = true, differs = false;
        for (std::size_t p = 1; p <= n && valid; ++p) {
            const std::size_t from = meant(m, p);
            const std::string_view own = Trim(Plain.Fields[p - 1]);
            if (value(p)) {
                const std::string_view t = from == std::string_view::npos ? std::string_view() : Trim(Plain.Fields[from - 1]);
                if (from == std::string_view::npos || t.empty()) {
                    valid = from == std::string_view::npos || !required(p);
                    differs = differs || !own.empty();
                } else {
                    valid = BareNumber(t) && from != C;
                    differs = differs || t != own;
                }
            } else if (p != cell && from != std::string_view::npos && BareNumber(Plain.Fields[from - 1])) {
                valid = false;
            }
        }
        if (valid && differs) return true;
    }
    return false;
}

bool TRecordReader::TypistQuotes(std::string_view Line, const TRecordCut& Plain) const {
    // A quote that opens a field (not a ditto mark) and does not close on the
    // line, or closes with text after it over the delimiter, before a value
    // column or the name.
    const std::size_t n = Line.size();
    std::size_t field = 1;
    for (std::size_t i = 0;;) {
        std::size_t j = i;
        while (j < n && Blank(Line[j], delimiter_)) ++j;
        std::size_t end = std::min(Line.find(delimiter_, i), n);
        if (j < n && Line[j] == '"' && !DittoAt(Line, j, delimiter_)) {
            const std::size_t close = LoneQuote(Line, j + 1);
            std::size_t after = close == std::string_view::npos ? n : close + 1;
            while (after < n && Blank(Line[after], delimiter_)) ++after;
            const std::size_t inside =
                close == std::string_view::npos
                    ? 0
                    : DelimitersUpTo(Line.substr(j, close - j), delimiter_, std::string_view::npos);
            if (close == std::string_view::npos || (after < n && Line[after] != delimiter_ && inside > 0)) {
                if (lastValue_ > field || nameColumn_ > field) return false;
                break;
            }
            if (after >= n || Line[after] == delimiter_) {
                field += inside;
                end = after;
            }
        }
        if (end >= n) break;
        i = end + 1;
        ++field;
    }
    // Two fields that may be one cell quoted by hand in a row short by one.
    for (std::size_t c = 1; c < fieldCount_; ++c)
        if (ShortRowMoves(Plain, c)) return false;
    return true;
}

void TRecordReader::LearnStart(std::string_view Line, TFacts& F) {
    const std::size_t n = fieldCount_;
    F.quote = HasQuote(Line);
    const std::size_t fields = DelimitersUpTo(Line, delimiter_, n) + 1;
    if (!F.quote) {
        // Both readings are one.
        if (fields >= n) {
            CutText(Line, delimiter_, TQuoteReading::Plain, n, false, plain_);
            F.wholeAlone = F.csvWhole = plain_.Whole(n);
        }
        return;
    }
    CutText(Line, delimiter_, TQuoteReading::Csv, n, true, scratch_);
    F.csvWhole = scratch_.Whole(n);
    F.own = F.csvWhole && ValuesRead(scratch_);
    if (scratch_.Status == TRecordCut::TStatus::Unclosed) {
        F.unclosed = true;
        F.open = scratch_.ProblemField;
        const std::size_t at = scratch_.OpenAt;
        F.openPlain = DelimitersUpTo(Line.substr(0, at), delimiter_, std::string_view::npos) + 1;
        std::size_t k = at + 1;
        while (k < Line.size() && Blank(Line[k], delimiter_)) ++k;
        F.dittoMark = DittoMark(Line, at, delimiter_);
        F.openDitto = k >= Line.size();
        F.openHolds = Line.find(delimiter_, at) != std::string_view::npos;
        // That field as CSV reads the line, a ditto mark opening no cell;
        // and, as CSV reads it, the first cell quoted whole before it that
        // holds the delimiter (read with every quote a character, the fields
        // from it on stand a column off).
        const std::size_t ln = Line.size();
        F.openCell = 1;
        F.aligned = F.open;
        for (std::size_t i = 0, field = 1; i < at; ++F.openCell, ++field) {
            std::size_t j = i;
            while (j < ln && Blank(Line[j], delimiter_)) ++j;
            std::size_t end = std::min(Line.find(delimiter_, i), ln);
            if (j < ln && j < at && Line[j] == '"') {
                const std::size_t close = LoneQuote(Line, j + 1);
                if (close != std::string_view::npos && close < at) {
                    const std::size_t past = std::min(Line.find(delimiter_, close), ln);
                    if (!DittoAt(Line, j, delimiter_)) {
                        if (past > end) {
                            F.aligned = std::min(F.aligned, field);
                            F.alignedCell = std::min(F.alignedCell, field);
                        }
                        end = past;
                    }
                }
            }
            if (end >= at) break;
            i = end + 1;
        }
        F.alignedCell = std::min(F.alignedCell, F.openCell);
    } else if (scratch_.Status == TRecordCut::TStatus::TextAfterQuote) {
        // A typist's closing quote forgotten before it, the line's last quote
        // at a field's start opens a cell.
        std::size_t last = std::string_view::npos;
        for (std::size_t q = LoneQuote(Line, 0); q != std::string_view::npos; q = LoneQuote(Line, q + 1)) last = q;
        std::size_t before = last;
        while (before > 0 && Blank(Line[before - 1], delimiter_)) --before;
        if ((before == 0 || Line[before - 1] == delimiter_) && !DittoAt(Line, last, delimiter_))
            F.opener = DelimitersUpTo(Line.substr(0, last), delimiter_, std::string_view::npos) + 1;
    }
    CutText(Line, delimiter_, TQuoteReading::Plain, n, true, plain_);
    F.plainCount = plain_.Count;
    bool plainWhole = plain_.PartClose == 0 && plain_.Count >= n && !plain_.TextBeyond;
    for (std::size_t k = n; plainWhole && k < plain_.Fields.size(); ++k) plainWhole = Trim(plain_.Fields[k]).empty();
    F.wholeAlone = F.csvWhole || plainWhole;
    F.whole = plainWhole;
    F.whole = F.whole && ValuesWhole(plain_.Fields);
    F.analysis = F.whole && TypistQuotes(Line, plain_);
    F.own = F.own || F.analysis;
}

void TRecordReader::LearnInside(std::string_view Line, TFacts& F) {
    F.inside = TInside::Within;
    F.rest = 0;
    // The first quote that is not "" closes the cell, when text stands before
    // it in its field (no spreadsheet's cell ends with the delimiter or a
    // line break) and only blanks after it, then the delimiter or the line's
    // end. Any other quote there closes nothing: the cell does not run into
    // the line.
    const std::size_t q = LoneQuote(Line, 0);
    if (q == std::string_view::npos) return;
    F.inside = TInside::Ends;
    F.closeField = DelimitersUpTo(Line.substr(0, q), delimiter_, std::string_view::npos) + 1;
    std::size_t before = q;
    while (before > 0 && Blank(Line[before - 1], delimiter_)) --before;
    if (before == 0 || Line[before - 1] == delimiter_) return;
    std::size_t after = q + 1;
    while (after < Line.size() && Blank(Line[after], delimiter_)) ++after;
    if (after >= Line.size()) {
        F.inside = TInside::Closes;
        return;
    }
    if (Line[after] != delimiter_) return;
    // The fields after it, as CSV reads them up to a ditto mark, from which
    // every quote is a character (a ditto mark opens no cell). A quote that
    // opens a field and does not close opens the next cell; text after a
    // closing quote the record's reading will tell.
    F.inside = TInside::Closes;
    const std::size_t n = Line.size();
    for (std::size_t i = after + 1;;) {
        ++F.rest;
        std::size_t j = i;
        while (j < n && Blank(Line[j], delimiter_)) ++j;
        std::size_t end = std::min(Line.find(delimiter_, i), n);
        if (j < n && Line[j] == '"') {
            if (DittoAt(Line, j, delimiter_)) {
                F.plainFrom = j;
                F.plainField = F.rest;
                F.rest += DelimitersUpTo(Line.substr(j), delimiter_, std::string_view::npos);
                return;
            }
            const std::size_t close = LoneQuote(Line, j + 1);
            if (close == std::string_view::npos) {
                F.inside = TInside::Reopens;
                F.reopenAt = j;
                return;
            }
            end = close + 1;
            while (end < n && Blank(Line[end], delimiter_)) ++end;
            if (end < n && Line[end] != delimiter_) return;
        }
        if (end >= n) return;
        i = end + 1;
    }
}

const TRecordReader::TFacts& TRecordReader::Start(std::size_t Index) {
    TLine& line = ahead_[Index];
    if (!line.knownStart) {
        LearnStart(line.text, line.facts);
        line.knownStart = true;
    }
    return line.facts;
}

const TRecordReader::TFacts& TRecordReader::Inside(std::size_t Index) {
    TLine& line = ahead_[Index];
    if (!line.knownInside) {
        LearnInside(line.text, line.facts);
        line.knownInside = true;
    }
    return line.facts;
}

TRecordReader::TScan TRecordReader::Scan(std::size_t Open, std::size_t Bytes) {
    TScan s;
    std::size_t open = Open;
    const auto valueCell = [&] { return open < isValue_.size() && isValue_[open]; };
    s.valueOverLines = valueCell();
    cells_.assign(1, {std::string_view::npos, open});
    tail_.clear();
    for (std::size_t k = 0; k < MaxJoinedLines && Bytes <= MaxJoinedBytes; ++k) {
        // A cell that opens beyond the header's fields makes no whole record.
        if (open > fieldCount_ || !Peek(k)) return s;
        const TFacts& f = Inside(k);
        Bytes += ahead_[k].text.size() + 1;
        switch (f.inside) {
            case TInside::Within:
                // A line inside the cell that reads as an analysis by itself
                // is one: the cell does not run over it.
                if (Start(k).wholeAlone) {
                    for (std::size_t t = k + 1; t < MaxJoinedLines && Bytes <= MaxJoinedBytes && Peek(t); ++t) {
                        const TFacts& g = Inside(t);
                        Bytes += ahead_[t].text.size() + 1;
                        if (g.inside == TInside::Ends) break;
                        if (g.inside == TInside::Within) continue;
                        if (g.inside == TInside::Reopens && open + g.rest > fieldCount_ + 1) break;
                        tail_.emplace_back(t, open);
                        if (g.inside == TInside::Closes) break;
                        open += g.rest;
                    }
                    return s;
                }
                break;
            case TInside::Reopens:
                // A cell opened that far beyond the header's fields makes no
                // record, not even a row long by one: the quote that would
                // close the cell on this line closes nothing.
                if (open + f.rest > fieldCount_ + 1) {
                    s.farLine = k;
                    s.farCell = open;
                    return s;
                }
                open += f.rest;
                s.lastReopen = k;
                cells_.emplace_back(k, open);
                s.valueOverLines = s.valueOverLines || valueCell();
                break;
            case TInside::Ends: return s;
            case TInside::Closes:
                s.end = TScan::TEnd::Closed;
                s.last = k;
                s.cell = open;
                s.plainFrom = f.plainFrom;
                if (f.plainFrom != std::string_view::npos) s.plainField = open + f.plainField;
                return s;
        }
    }
    return s;
}

void TRecordReader::MarkInside(const TScan& S, const TFacts& First, int OpenLine, bool Last) {
    const auto mark = [&](std::size_t k, std::size_t cell) {
        const std::size_t field = ahead_[k].facts.closeField;
        if (Start(k).own &&
            (First.openDitto ||
             (field == cell && (First.analysis || (nameColumn_ >= cell && firstValue_ > cell)))))
            return;
        NoteInside(ahead_[k].number, field, OpenLine);
    };
    for (std::size_t t = 1; t < cells_.size(); ++t) mark(cells_[t].first, cells_[t - 1].second);
    // A first line whose own quotes cannot be read (text after a closing
    // quote): its cell's column counts each cell quoted by hand before it, a
    // quote at a field's start to one at a later field's end, as one.
    bool lastInPlace = false;
    if (S.end == TScan::TEnd::Closed && Last && cells_.size() == 1 && First.opener > 0 && S.cell == First.opener) {
        CutText(firstText_, delimiter_, TQuoteReading::Plain, First.opener, true, plain_);
        std::size_t column = First.opener;
        for (std::size_t i = 1; i + 1 < First.opener && i <= plain_.Fields.size(); ++i) {
            const std::string_view f = Trim(plain_.Fields[i - 1]);
            if (f.size() < 2 || f.front() != '"' || f.back() == '"') continue;
            for (std::size_t j = i + 1; j < First.opener && j <= plain_.Fields.size(); ++j) {
                const std::string_view g = Trim(plain_.Fields[j - 1]);
                if (g.find('"') == std::string_view::npos) continue;
                if (g.back() == '"' && g.find('"') + 1 == g.size()) {
                    column -= j - i;
                    i = j;
                }
                break;
            }
        }
        lastInPlace = column != S.cell && Start(S.last).own && ahead_[S.last].facts.closeField == column &&
                      nameColumn_ >= column && firstValue_ > column;
    }
    if (S.end == TScan::TEnd::Closed && Last && !lastInPlace) mark(S.last, S.cell);
    for (const auto& [k, cell] : tail_) mark(k, cell);
    // A line whose quote, closing the cell, would open another beyond the
    // header's fields closes nothing, as a row: but where a value column
    // stands before that quote, its first fields may be the cell's last
    // words, and read alone they would give the values.
    if (S.end == TScan::TEnd::Stopped && S.farLine != std::string_view::npos) {
        const std::size_t close = ahead_[S.farLine].facts.closeField;
        for (std::size_t c = 1; c < close && c < isValue_.size(); ++c)
            if (isValue_[c]) return mark(S.farLine, S.farCell);
    }
}

void TRecordReader::JoinUpTo(const std::string& First, std::size_t Last, std::size_t PlainFrom) {
    std::size_t bytes = First.size();
    for (std::size_t t = 0; t <= Last; ++t) bytes += ahead_[t].text.size() + 1;
    joined_.clear();
    joined_.reserve(bytes);
    joined_ = First;
    for (std::size_t t = 0; t <= Last; ++t) {
        joined_ += ' ';
        joined_ += ahead_[t].text;
    }
    joinedPlainFrom_ = PlainFrom == std::string_view::npos
                           ? PlainFrom
                           : joined_.size() - ahead_[Last].text.size() + PlainFrom;
    CutText(joined_, delimiter_, TQuoteReading::Csv, fieldCount_, true, joinedCut_, joinedPlainFrom_);
}

bool TRecordReader::ValuesRead(const TRecordCut& Cut) const {
    for (const int c : valueColumns_)
        if (c >= 1 && static_cast<std::size_t>(c) <= Cut.Fields.size() &&
            !NumberOrNothing(Cut.Fields[static_cast<std::size_t>(c) - 1]))
            return false;
    return true;
}

bool TRecordReader::ValuesWhole(std::span<const std::string_view> Fields) const {
    for (const int c : valueColumns_) {
        const auto p = static_cast<std::size_t>(c);
        if (c < 1 || p > Fields.size()) continue;
        const std::string_view t = Trim(Fields[p - 1]);
        if (!NumberOrNothing(t) || (p < required_.size() && required_[p] && t.empty())) return false;
    }
    return true;
}

int TRecordReader::CouldBeRow(std::span<const std::string_view> Fields,
                             std::span<const std::string_view> Reference) const {
    const std::size_t n = fieldCount_, count = Fields.size();
    // Each cell quoted by hand takes one field more (a ditto mark, a field
    // that is only a quote, opens none).
    const auto opens = [](std::string_view f) { return f.size() > 1 && f.front() == '"'; };
    std::size_t quoted = 0;
    for (const std::string_view f : Fields) quoted += opens(Trim(f)) ? 1 : 0;
    if (count + 1 < n || count > n + 1 + quoted) return 0;
    const auto value = [&](std::size_t c) { return c < isValue_.size() && isValue_[c]; };
    const auto required = [&](std::size_t c) { return c < required_.size() && required_[c]; };
    // What each field is: empty, a number (a bare one or not), text, and
    // whether it begins with a quote.
    enum : unsigned char { Empty = 1, Number = 2, Bare = 4, Quote = 8 };
    std::vector<unsigned char>& kind = kinds_;
    kind.assign(count + 1, 0);
    for (std::size_t f = 1; f <= count; ++f) {
        const std::string_view t = Trim(Fields[f - 1]);
        kind[f] = static_cast<unsigned char>((t.empty() ? Empty : 0) | (!t.empty() && NumberOrNothing(t) ? Number : 0) |
                                             (BareNumber(t) ? Bare : 0) | (opens(t) ? Quote : 0));
    }
    // Field F of the line in column C.
    const auto fits = [&](std::size_t F, std::size_t C) {
        if (value(C)) return (kind[F] & Number) != 0 || ((kind[F] & Empty) != 0 && !required(C));
        return (kind[F] & Bare) == 0;
    };
    // Against a reference: whether value column C, given Taken fields from
    // field F on, holds other than the reference gives it.
    const bool against = !Reference.empty();
    const auto differs = [&](std::size_t C, std::size_t F, std::size_t Taken) {
        if (!value(C)) return false;
        const std::string_view ref = C <= Reference.size() ? Trim(Reference[C - 1]) : std::string_view();
        if (Taken == 0) return !ref.empty();
        return Taken != 1 || Trim(Fields[F - 1]) != ref;
    };
    // reach[f][k + 4 d]: the columns so far take the first f fields, k
    // telling whether a cell was left out (1), typed in (2), or left out
    // where an analysis cannot lack a number (3), d whether a column so far
    // holds other than the reference gives it (without a reference, d is
    // always 0 and its states are not kept).
    const auto run = [&]<std::size_t States>(std::vector<std::array<char, States>>& reach,
                                             std::vector<std::array<char, States>>& next) {
        constexpr bool Against = States > 4;
        reach.assign(count + 1, {});
        next.resize(count + 1);
        reach[0][0] = 1;
        const auto typedIn = [&](std::vector<std::array<char, States>>& R) {
            for (std::size_t f = 0; f < count; ++f)
                for (std::size_t d = 0; 4 * d < States; ++d)
                    if (R[f][4 * d]) R[f + 1][2 + 4 * d] = 1;
        };
        typedIn(reach);
        for (std::size_t c = 1; c <= n; ++c) {
            for (auto& r : next) r.fill(0);
            for (std::size_t f = 0; f <= count; ++f)
                for (std::size_t s = 0; s < States; ++s) {
                    if (!reach[f][s]) continue;
                    const std::size_t k = s % 4, d = s / 4;
                    // To field F in state K, the column given Taken fields.
                    const auto to = [&](std::size_t F, std::size_t K, std::size_t Taken) {
                        if constexpr (Against)
                            next[F][K + 4 * (d != 0 || differs(c, f + 1, Taken) ? 1 : 0)] = 1;
                        else
                            next[F][K] = 1;
                    };
                    if (f + 1 <= count && fits(f + 1, c)) to(f + 1, k, 1);
                    // A cell quoted by hand that holds the delimiter, its
                    // closing quote forgotten: two fields in a text column.
                    if (!value(c) && f + 2 <= count && (kind[f + 1] & Quote) != 0) to(f + 2, k, 2);
                    if (k == 0) to(f, required(c) ? 3 : 1, 0);  // the cell left out
                }
            typedIn(next);
            reach.swap(next);
        }
        return reach[count];
    };
    if (against) {
        const std::array<char, 8> last = run(reach8_, next8_);
        return last[4] || last[5] || last[6] || last[7] ? 1 : 0;
    }
    const std::array<char, 4> last = run(reach4_, next4_);
    rowExact_ = last[0] != 0;
    if (last[0] || last[1] || last[2]) return 2;
    return last[3] ? 1 : 0;
}

int TRecordReader::Row(std::size_t Line) {
    const std::string_view text = Line == std::string_view::npos ? firstText_ : ahead_[Line].text;
    const std::size_t n = fieldCount_;
    if (DelimitersUpTo(text, delimiter_, n + 2) + 2 < n) return 0;
    CutText(text, delimiter_, TQuoteReading::Plain, 2 * n + 2, HasQuote(text), rowCut_);
    return rowCut_.Count <= rowCut_.Fields.size() ? CouldBeRow(rowCut_.Fields) : 0;
}

int TRecordReader::RowUpTo(std::size_t Line) {
    std::size_t reopens = 0;
    for (std::size_t t = 1; t < cells_.size() && reopens == 0; ++t)
        if (cells_[t].first == Line) reopens = cells_[t].second;
    const std::size_t at = ahead_[Line].facts.reopenAt;
    const std::string_view text = ahead_[Line].text;
    if (reopens == 0 || reopens > joinedCut_.Fields.size() || at >= text.size()) return 0;
    rowFields_.assign(joinedCut_.Fields.begin(), joinedCut_.Fields.begin() + static_cast<std::ptrdiff_t>(reopens - 1));
    CutText(text.substr(at), delimiter_, TQuoteReading::Plain, 2 * fieldCount_ + 2, true, rowCut_);
    rowFields_.insert(rowFields_.end(), rowCut_.Fields.begin(), rowCut_.Fields.end());
    return rowCut_.Count <= rowCut_.Fields.size() ? CouldBeRow(rowFields_) : 0;
}

int TRecordReader::RowFrom(std::size_t Line, std::size_t Cell) {
    const std::string_view text = ahead_[Line].text;
    const std::size_t field = ahead_[Line].facts.closeField;
    if (field == 0 || field > fieldCount_ + 2) return 0;
    CutText(text, delimiter_, TQuoteReading::Plain, field, true, rowCut_);
    if (rowCut_.Count < field) return 0;
    rowFields_.assign(rowCut_.Fields.begin(), rowCut_.Fields.end());
    const std::size_t after = std::min(joinedCut_.Count, joinedCut_.Fields.size());
    for (std::size_t c = Cell; c < after; ++c) rowFields_.push_back(joinedCut_.Fields[c]);
    return CouldBeRow(rowFields_);
}

bool TRecordReader::TwoRows(std::size_t Last) {
    constexpr std::size_t FirstLine = std::string_view::npos;
    // The lines on which the record's values (those not empty) and its name
    // begin and end: fields before the first cell on the first line; a cell
    // from the line that opens it to the one that closes it; the fields after
    // a cell on the line that closes it.
    std::vector<std::size_t>& lines = rowLines_;
    lines.clear();
    const auto on = [&](std::size_t Line) {
        if (std::find(lines.begin(), lines.end(), Line) == lines.end()) lines.push_back(Line);
    };
    const auto column = [&](std::size_t c) {
        std::size_t begins = FirstLine, ends = FirstLine;
        for (std::size_t t = 0; t < cells_.size() && c >= cells_[t].second; ++t) {
            const std::size_t closes = t + 1 < cells_.size() ? cells_[t + 1].first : Last;
            begins = c == cells_[t].second ? cells_[t].first : closes;
            ends = closes;
        }
        on(begins);
        on(ends);
    };
    const TRecordCut& joined = joinedCut_;
    for (const int c : valueColumns_) {
        const auto p = static_cast<std::size_t>(c);
        if (c >= 1 && p <= joined.Fields.size() && !Trim(joined.Fields[p - 1]).empty()) column(p);
    }
    if (nameColumn_ > 0) column(nameColumn_);
    // The record's lines that hold its fields, in order: the first (npos),
    // each that closes a cell and opens another, the last.
    std::vector<std::size_t>& order = rowOrder_;
    order.assign(1, FirstLine);
    for (std::size_t t = 1; t < cells_.size(); ++t) order.push_back(cells_[t].first);
    if (order.back() != Last) order.push_back(Last);
    const auto gives = [&](std::size_t Line) { return std::find(lines.begin(), lines.end(), Line) != lines.end(); };
    std::size_t lastGiver = 0;
    for (std::size_t i = 0; i < order.size(); ++i)
        if (gives(order[i])) lastGiver = i;
    // A row that ends on an earlier line and gives the record a value or its
    // name (the line itself, or the record up to it), then one that begins
    // on a later line and gives it another (the line itself, or the record
    // from it, the cell that closes on it being cells_[i - 1]'s).
    // Two lines that may each be a row pair up; a row the record ends on a
    // line pairs up only where one of the two lacks no number an analysis
    // cannot lack (CouldBeRow's 2), one it begins on a line only where
    // neither does.
    int endedLine = 0, endedRecord = 0;  // the best row ended so far: a line's, the record's up to a line
    bool given = false;                  // a line so far gives the record a value or its name
    int firstRow = 0;                    // the first line's row
    bool firstExact = false;             // with no cell left out or typed in
    // The record up to a later line that gives it nothing is a row that lacks
    // no number an analysis cannot lack: it pairs with a line's such row.
    bool endedQuiet = false;
    // The first line, read as a typist's row of the header's fields or more,
    // may give a value column other than the record does (a value of its own
    // that the record takes from a later line).
    int firstMoves = -1;
    const auto firstDiffers = [&] {
        if (firstMoves < 0) {
            CutText(firstText_, delimiter_, TQuoteReading::Plain, 2 * fieldCount_ + 2, true, plain_);
            firstMoves = plain_.Count <= plain_.Fields.size() && CouldBeRow(plain_.Fields, joinedCut_.Fields) > 0;
        }
        return firstMoves > 0;
    };
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::size_t line = order[i];
        const bool giver = gives(line);
        given = given || giver;
        const int row = giver ? Row(line) : 0;
        if (row > 0 && (endedLine > 0 || (endedRecord > 0 && std::max(row, endedRecord) == 2))) return true;
        if (row == 2 && endedQuiet) return true;
        const int ended = std::max(endedLine, endedRecord);
        if ((ended > 0 || endedQuiet) && i <= lastGiver && line != FirstLine) {
            const int from = RowFrom(line, cells_[std::min(i, cells_.size()) - 1].second);
            // A row a later line begins pairs with the first line's or with
            // the record's up to an earlier line (not with a row of a line
            // inside the record): where it lacks a number an analysis cannot
            // lack, only with a first line that is a row with no cell left
            // out or typed in.
            if ((firstRow == 2 || endedRecord == 2) && from == 2) return true;
            if (firstRow == 2 && from > 0 && (firstExact || (first_.plainCount >= fieldCount_ && firstDiffers())))
                return true;
            // The record up to a line that gives it nothing pairs with the
            // row a later line begins, where neither lacks such a number.
            if (endedQuiet && from == 2) return true;
        }
        endedLine = std::max(endedLine, row);
        if (line == FirstLine) {
            firstRow = row;
            firstExact = row == 2 && rowExact_;
        }
        if (line != FirstLine && i < cells_.size()) {
            if (giver)
                endedRecord = std::max(endedRecord, RowUpTo(line));
            else if (given && !endedQuiet)
                endedQuiet = RowUpTo(line) == 2;
        }
    }
    return false;
}

bool TRecordReader::Inside(TDataRecord& Record) {
    while (!inside_.empty() && inside_.front().line < Record.First) inside_.pop_front();
    if (inside_.empty() || inside_.front().line != Record.First) return false;
    // It begins inside a cell that an earlier line opened.
    const TInsideLine m = inside_.front();
    inside_.pop_front();
    CutRecord(Record.Text, delimiter_, TQuoteReading::Csv, fieldCount_, Record.Cut);
    Record.Read = false;
    Record.Problem = "the quote in field " + std::to_string(m.field) + " closes a cell that line " +
                     std::to_string(m.openLine) + " opens";
    // A cell that opens on it after that quote is no record's either: the
    // lines that close it begin inside it too.
    // As with any cell, a line that closes it in its own column (counted
    // from this line's start), with no value before it and the name in or
    // after it, gives its values its name either way.
    TFacts own;
    LearnInside(Record.Text, own);
    if (own.inside != TInside::Reopens) return true;
    std::size_t cell = own.closeField + own.rest;
    for (std::size_t k = 0; k < MaxJoinedLines && Peek(k); ++k) {
        const TFacts& f = Inside(k);
        if (f.inside == TInside::Ends || (f.inside == TInside::Within && Start(k).wholeAlone)) break;
        if (f.inside == TInside::Within) continue;
        if (f.inside == TInside::Reopens && cell + f.rest > fieldCount_ + 1) break;
        const int line = ahead_[k].number;
        const auto at = std::find_if(inside_.begin(), inside_.end(), [&](const TInsideLine& i) { return i.line >= line; });
        // Marked already: it is followed when it is taken.
        if (at != inside_.end() && at->line == line) break;
        const bool inPlace = Start(k).own && f.closeField == cell && nameColumn_ >= cell && firstValue_ > cell;
        if (!inPlace) inside_.insert(at, {line, f.closeField, Record.First});
        if (f.inside == TInside::Closes) break;
        cell = f.closeField + f.rest;
    }
    return true;
}

void TRecordReader::ReadAlone(TDataRecord& Record) {
    CutRecord(Record.Text, delimiter_, TQuoteReading::Plain, fieldCount_, Record.Cut);
    Record.Read = true;
    Record.Problem.clear();
}

void TRecordReader::RefuseAlone(TDataRecord& Record) {
    Record.Read = false;
    Record.Problem = Record.Cut.Problem();
}

void TRecordReader::NoteInside(int Line, std::size_t Field, int OpenLine) {
    const auto at = std::find_if(inside_.begin(), inside_.end(), [&](const TInsideLine& m) { return m.line >= Line; });
    if (at == inside_.end() || at->line != Line) inside_.insert(at, {Line, Field, OpenLine});
}

void TRecordReader::MarkAfterDitto(std::size_t Last) {
    const TLine& last = ahead_[Last];
    const std::string_view text = last.text;
    const std::size_t n = text.size(), from = last.facts.plainFrom;
    if (!last.knownInside || from == std::string_view::npos) return;
    // A quote at a later field's start that no quote after it on the line
    // closes: a cell quoted by hand beside the ditto mark.
    std::size_t column = 0;
    for (std::size_t k = text.find(delimiter_, from); k < n && column == 0; k = text.find(delimiter_, k + 1)) {
        std::size_t f = k + 1;
        while (f < n && Blank(text[f], delimiter_)) ++f;
        if (f < n && text[f] == '"' && !DittoAt(text, f, delimiter_) && LoneQuote(text, f + 1) == std::string_view::npos)
            column = DelimitersUpTo(text.substr(0, f), delimiter_, std::string_view::npos) + 1;
    }
    if (column == 0) return;
    // The line that closes it in its own column, before any line that reads
    // whole by itself, begins inside it, unless, read alone, it gives the
    // values its own name (no value and not the name before the cell).
    for (std::size_t k = Last + 1; k - Last <= MaxJoinedLines && Peek(k); ++k) {
        const TFacts& in = Inside(k);
        if (in.inside == TInside::Within) {
            if (Start(k).wholeAlone) return;
            continue;
        }
        if (in.inside == TInside::Ends || in.closeField != column) return;
        if (Start(k).own && nameColumn_ >= column && firstValue_ > column) return;
        NoteInside(ahead_[k].number, in.closeField, last.number);
        return;
    }
}

void TRecordReader::TakeJoined(TDataRecord& Record, std::size_t Last, bool Read, std::string Problem) {
    MarkAfterDitto(Last);
    Record.Last = ahead_[Last].number;
    Record.Text = std::move(joined_);
    joined_ = std::string();
    ahead_.erase(ahead_.begin(), ahead_.begin() + static_cast<std::ptrdiff_t>(Last + 1));
    // The fields are views into the record's text: cut it again where it now lies.
    CutText(Record.Text, delimiter_, TQuoteReading::Csv, fieldCount_, true, Record.Cut, joinedPlainFrom_);
    Record.Read = Read;
    Record.Problem = Read ? std::string() : Problem.empty() ? Record.Cut.Problem() : std::move(Problem);
}


bool TRecordReader::LastAgrees(const TScan& S) {
    CutRecord(ahead_[S.last].text, delimiter_, TQuoteReading::Plain, fieldCount_, scratch_);
    const TRecordCut& joined = joinedCut_;
    for (const int c : valueColumns_) {
        const auto p = static_cast<std::size_t>(c);
        if (S.cell != nameColumn_ && p > S.cell && p <= joined.Fields.size() && p <= scratch_.Fields.size() &&
            Trim(joined.Fields[p - 1]) != Trim(scratch_.Fields[p - 1]))
            return false;
    }
    if (nameColumn_ == 0 || nameColumn_ > scratch_.Fields.size() || nameColumn_ > joined.Fields.size()) return true;
    return NameText(joined.Fields[nameColumn_ - 1]).find(NameText(scratch_.Fields[nameColumn_ - 1])) !=
           std::string::npos;
}

bool TRecordReader::ReadForgotten(TDataRecord& Record, const TFacts& First) {
    const std::size_t n = fieldCount_;
    const std::size_t open = First.unclosed ? First.openPlain : First.opener;
    if (open == 0 || First.openDitto || First.plainCount <= n) return false;
    const std::string_view text = Record.Text;
    CutText(text, delimiter_, TQuoteReading::Plain, First.plainCount, true, rowCut_);
    if (rowCut_.Fields.size() != First.plainCount || rowCut_.PartClose != 0) return false;
    // The fields before the cell: read with the quotes as characters or,
    // where a cell quoted whole before it holds the delimiter, as CSV reads
    // them (no ditto mark among them opening a cell so read).
    TRecordCut& cut = forgotten_;
    std::size_t quote = 0;
    if (First.unclosed && First.aligned != First.open) {
        const TRecordCut& csv = Record.Cut;
        if (First.openCell != First.open || csv.Status != TRecordCut::TStatus::Unclosed || !csv.Unquoted.empty() ||
            csv.Fields.size() + 1 != csv.ProblemField)
            return false;
        cut.Fields.assign(csv.Fields.begin(), csv.Fields.end());
        quote = csv.OpenAt;
    } else {
        const std::string_view from = rowCut_.Fields[open - 1];
        cut.Fields.assign(rowCut_.Fields.begin(), rowCut_.Fields.begin() + static_cast<std::ptrdiff_t>(open - 1));
        quote = static_cast<std::size_t>(from.data() - text.data()) + from.find('"');
        // They read so as CSV reads them too, ditto marks as characters: no
        // cell quoted whole among them holds the delimiter.
        CutText(text.substr(0, quote), delimiter_, TQuoteReading::Csv, n + 1, true, restCut_, std::string_view::npos,
                true);
        if (restCut_.Status != TRecordCut::TStatus::Clean || restCut_.Count != open) return false;
    }
    // The cell takes as many of the fields from its quote on, read with the
    // quotes as characters, as make the header's; it stands after the values
    // and the name, or is the name.
    const std::size_t column = cut.Fields.size() + 1;
    CutText(text.substr(quote), delimiter_, TQuoteReading::Plain, n + 1, true, restCut_);
    if (restCut_.Count != restCut_.Fields.size() || column + restCut_.Count <= n + 1) return false;
    const std::size_t extra = column - 1 + restCut_.Count - n;
    if (column > n || lastValue_ >= column || nameColumn_ > column) return false;
    const std::string_view to = restCut_.Fields[extra];
    const std::size_t end = static_cast<std::size_t>(to.data() - text.data()) + to.size();
    cut.Fields.push_back(text.substr(quote + 1, end - quote - 1));
    cut.Fields.insert(cut.Fields.end(), restCut_.Fields.begin() + static_cast<std::ptrdiff_t>(extra + 1),
                      restCut_.Fields.end());
    cut.Count = cut.Fields.size();
    cut.TextBeyond = false;
    cut.PartOpen = cut.PartClose = cut.ProblemField = cut.OpenAt = 0;
    cut.Status = TRecordCut::TStatus::Clean;
    cut.Unquoted.clear();
    // A number or nothing in each value column (a number in those an analysis
    // cannot lack), the other quotes a typist's, and no row the line may be,
    // a cell typed in or left out, that gives a value column another value.
    if (!ValuesWhole(cut.Fields) || !TypistQuotes(text, cut)) return false;
    if (CouldBeRow(rowCut_.Fields, cut.Fields) > 0) return false;
    std::swap(Record.Cut, cut);
    Record.Read = true;
    Record.Problem.clear();
    return true;
}

bool TRecordReader::ReadDittoMarks(TDataRecord& Record) {
    const std::size_t n = fieldCount_;
    TRecordCut& cut = forgotten_;
    CutText(Record.Text, delimiter_, TQuoteReading::Csv, n, true, cut, std::string_view::npos, true);
    if (!cut.Whole(n) || !ValuesRead(cut)) return false;
    // A name quoted whole that holds the delimiter may be a stray quote and
    // an inch mark: the name of a row long by one.
    if (nameColumn_ > 0 && nameColumn_ <= n && cut.Fields[nameColumn_ - 1].find(delimiter_) != std::string_view::npos)
        return false;
    // No row the line may be, read with its quotes as characters, gives a
    // value column another value.
    CutText(Record.Text, delimiter_, TQuoteReading::Plain, 2 * n + 2, true, rowCut_);
    if (rowCut_.Count != rowCut_.Fields.size() || CouldBeRow(rowCut_.Fields, cut.Fields) > 0) return false;
    // The fields may be views into the cut's own room: cut it where it stays.
    CutText(Record.Text, delimiter_, TQuoteReading::Csv, n, true, Record.Cut, std::string_view::npos, true);
    Record.Read = true;
    Record.Problem.clear();
    return true;
}

bool TRecordReader::JoinedRowMoves(const TFacts& First) {
    const std::size_t n = fieldCount_;
    const TRecordCut& joined = joinedCut_;
    // (Where a ditto mark before the cell's quote opens a cell as CSV reads
    // the line, the record's reading is no row's.)
    if (joined.Status != TRecordCut::TStatus::Clean || joined.Count + 1 < n || First.openCell != First.open)
        return false;
    CutText(joined_, delimiter_, TQuoteReading::Csv, 2 * n + 2, true, rowCut_, joinedPlainFrom_);
    if (rowCut_.Count > rowCut_.Fields.size()) return false;
    CutRecord(firstText_, delimiter_, TQuoteReading::Plain, n, plain_);
    return CouldBeRow(rowCut_.Fields, plain_.Fields) > 0;
}

void TRecordReader::ReadOpenCell(TDataRecord& Record, const TFacts& First, std::size_t Open) {
    const std::size_t n = fieldCount_;
    firstText_ = Record.Text;
    const std::size_t open = Open;
    const int firstLine = Record.First;
    const TScan s = Scan(open, Record.Text.size());
    // The line alone, read or refused; the lines that close its cells begin
    // inside them (the last one of a closed cell too, unless FreshLast).
    const auto alone = [&](bool Read, bool FreshLast) {
        MarkInside(s, First, firstLine, !FreshLast);
        if (Read)
            ReadAlone(Record);
        else
            RefuseAlone(Record);
    };
    // Where a later line closes the cell, past a whole line or before one
    // that opens another cell the file does not close, the first line is read
    // alone only when no value and not the name stand after its open quote,
    // nor after a cell quoted whole before it that holds the delimiter (read
    // with its quotes as characters, the fields from that cell on stand a
    // column off).
    const std::size_t held = First.alignedCell;
    const bool notHeld = lastValue_ <= held && nameColumn_ <= held;
    if (s.end == TScan::TEnd::Stopped) {
        if (!First.analysis && ReadForgotten(Record, First)) return MarkInside(s, First, firstLine, true);
        // Where a line after a whole line closes the cell (an analysis line
        // pasted into a note), the record up to it is weighed as any record.
        const auto tailMoves = [&] {
            if (tail_.empty() || First.openDitto || Inside(tail_.back().first).inside != TInside::Closes) return false;
            JoinUpTo(Record.Text, tail_.back().first, Inside(tail_.back().first).plainFrom);
            return JoinedRowMoves(First);
        };
        const bool read = First.analysis &&
                          (First.openDitto || notHeld ||
                           (tail_.empty() && (cells_.size() == 1 || First.alignedCell == First.openCell)));
        if (read && tailMoves()) {
            alone(false, false);
            Record.Problem = ClosesOn(open, ahead_[tail_.back().first].number,
                                      ", but read with the quotes as characters the lines are rows of their own, "
                                      "which give other names or values");
            return;
        }
        return alone(read, false);
    }
    const int lastLine = ahead_[s.last].number;
    JoinUpTo(Record.Text, s.last, s.plainFrom);
    // The line's own quotes cannot be read: it is refused alone, and the
    // cell's last line begins inside the cell.
    if (Record.Cut.Status == TRecordCut::TStatus::TextAfterQuote) return alone(false, false);
    const bool lastAnalysis = Start(s.last).analysis;
    // The last line reads as an analysis by itself in either reading.
    const bool lastOwn = Start(s.last).own;
    // The last line alone puts the fields after its closing quote in the
    // columns the record does.
    const bool lastInPlace = lastAnalysis && ahead_[s.last].facts.closeField == s.cell;
    const TRecordCut& joined = joinedCut_;
    const auto ambiguous = [&] {
        return ClosesOn(open, lastLine, ", but read with the quotes as characters the lines are rows of their own, "
                                        "which give other names or values");
    };
    // Read with a ditto mark's quote and those after it as characters, the
    // fields from it on must be a typist's (see TypistQuotes).
    bool typistTail = true;
    for (std::size_t c = s.plainField; c < n && typistTail && joined.Fields.size() >= n; ++c)
        typistTail = !ShortRowMoves(joined, c);
    // A line that closes one cell and opens another and, read from its start,
    // begins a record of the header's fields.
    // (Its fields up to its closing quote, read with the quotes as
    // characters, then the record's fields after that cell, with a number or
    // nothing in each value column and a number in those an analysis cannot
    // lack.)
    const auto beginsRecord = [&](std::size_t t) {
        const TLine& line = ahead_[cells_[t].first];
        const std::size_t closed = cells_[t - 1].second, own = line.facts.closeField;
        if (joined.Count - closed + own != n) return false;
        CutText(line.text, delimiter_, TQuoteReading::Plain, own, true, rowCut_);
        if (rowCut_.Fields.size() < own) return false;
        rowFields_.assign(rowCut_.Fields.begin(), rowCut_.Fields.end());
        for (std::size_t f = closed; f < std::min(joined.Fields.size(), n - own + closed); ++f)
            rowFields_.push_back(joined.Fields[f]);
        return rowFields_.size() >= lastValue_ && ValuesWhole(rowFields_);
    };
    const auto laterRow = [&] {
        for (std::size_t t = 1; t < cells_.size(); ++t)
            if (beginsRecord(t)) return true;
        return false;
    };
    // As CSV reads the first line, the quote that opens the cell may hold a
    // value or the name after it, even where read with its quotes as
    // characters that line is an analysis (a quoted cell cut before it).
    const bool heldByCsv = !First.openDitto && (lastValue_ > First.openCell || nameColumn_ > First.openCell);
    if (joined.Whole(n) && !s.valueOverLines && ValuesRead(joined) && typistTail) {
        if (First.analysis) {
            if (lastAnalysis) return alone(true, true);
            // A note of several lines after the values and the name, or a
            // name that runs on over lines: the record keeps the line's values
            // and name.
            const bool keeps = lastValue_ < std::min(open, First.aligned) &&
                               nameColumn_ <= First.aligned &&
                               joined.Count <= std::max(n, First.plainCount);
            if (keeps && !TwoRows(s.last)) return TakeJoined(Record, s.last, true, {});
            return TakeJoined(Record, s.last, false, ambiguous());
        }
        if (lastOwn && First.openDitto) return alone(false, true);
        // A ditto mark at the first line's end, where the line that closes its
        // cell and opens another reads as an analysis by itself: the mark
        // opens no cell, and the lines after it are read from their own
        // starts.
        if (First.openDitto && cells_.size() > 1 && Start(cells_[1].first).own) return RefuseAlone(Record);
        // The last line alone gives the values after the cell and the name
        // its own reading does: the record must give them the same, the name
        // or a longer form (the name's cell closing on it).
        if (lastAnalysis && !LastAgrees(s)) return TakeJoined(Record, s.last, false, ambiguous());
        // A first line that reads as a row whose values the record takes none
        // of (they lie inside the cell), or before a line that begins a record
        // of its own; a first line whole whose name the record takes from a
        // later line; values and name from two lines that read as rows: a
        // typist's rows, or a spreadsheet's one. The last line alone gives its
        // values its name, or a piece of it, when it puts them in the
        // record's columns, no value stands before the cell and the name in
        // or after it: it is read alone then.
        const auto row = [&] { return First.whole || Row(std::string_view::npos) > 0; };
        if (((firstValue_ >= open || laterRow()) && row()) || (First.whole && nameColumn_ > open) || TwoRows(s.last)) {
            if (lastInPlace && nameColumn_ >= s.cell && firstValue_ > s.cell) return alone(false, true);
            // So is a line that closes the first cell and opens another, read
            // from its start (its own cell a later line closes).
            if (cells_.size() > 1) {
                const std::size_t cell = cells_[0].second, middle = cells_[1].first;
                if (Start(middle).own && Inside(middle).closeField == cell && nameColumn_ >= cell && firstValue_ > cell)
                    return alone(false, false);
            }
            return TakeJoined(Record, s.last, false, ambiguous());
        }
        return TakeJoined(Record, s.last, true, {});
    }
    // The record is not whole, or not one of values.
    // (Where a ditto mark before the cell's quote opens a cell as CSV reads
    // the line, the record is counted with ditto marks as characters.)
    const auto shortByOne = [&] {
        if (First.openCell == First.open)
            return joined.Status == TRecordCut::TStatus::Clean && joined.Count + 1 == n;
        CutText(joined_, delimiter_, TQuoteReading::Csv, n, true, rowCut_, joinedPlainFrom_, true);
        return rowCut_.Status == TRecordCut::TStatus::Clean && rowCut_.Count + 1 == n;
    };
    const bool shortByCut = cells_.size() == 1 && First.openHolds && !First.openDitto && shortByOne();
    // Read as a typist's row, a cell typed in or left out, the record may
    // give a value or the name other than the first line alone does (a row
    // long by one whose name, quoted by hand, runs over two lines).
    if (First.analysis && !shortByCut && !heldByCsv && !JoinedRowMoves(First)) return alone(true, lastAnalysis);
    // A ditto mark at the first line's end, where the line that would close
    // its cell reads as an analysis by itself: the mark opens no cell, and
    // the lines after it are read from their own starts.
    const std::size_t closer = cells_.size() > 1 ? cells_[1].first : s.last;
    if (First.openDitto && Start(closer).own) return RefuseAlone(Record);
    if (lastOwn && lastInPlace && nameColumn_ >= s.cell && firstValue_ > s.cell) return alone(false, true);
    // So where the cell's column is counted with the first line's quotes as
    // characters (quoted blanks between blank delimiters may be two ditto
    // marks).
    const std::size_t plainCell = First.openPlain;
    if (lastOwn && lastAnalysis && plainCell != s.cell && ahead_[s.last].facts.closeField == plainCell &&
        nameColumn_ >= plainCell && firstValue_ > plainCell)
        return alone(false, true);
    std::string problem;
    if (joined.Whole(n)) {
        problem = ClosesOn(open, lastLine,
                           s.valueOverLines      ? ", and a value would run over lines"
                           : !ValuesRead(joined) ? ", and the record so read has text where a number belongs"
                                                 : ", but read with the quotes as characters after its ditto mark the "
                                                   "record is a row short by one that gives its values other columns");
    }
    TakeJoined(Record, s.last, false, std::move(problem));
}

bool TRecordReader::Next(TDataRecord& Record) {
    bool known = false;
    if (ahead_.empty()) {
        // The line goes straight into the record, whose room it reuses.
        if (!reader_.ReadLine(Record.Text)) return false;
        Record.First = Record.Last = ++lineNo_;
    } else {
        TLine& front = ahead_.front();
        Record.Text = std::move(front.text);
        Record.First = Record.Last = front.number;
        known = front.knownStart;
        if (known) first_ = front.facts;
        ahead_.pop_front();
    }
    Record.Problem.clear();
    Record.Read = true;
    if (!inside_.empty() && inside_.front().line <= Record.First && Inside(Record)) return true;
    if (!HasQuote(Record.Text)) {
        // Both readings are one.
        CutText(Record.Text, delimiter_, TQuoteReading::Plain, fieldCount_, false, Record.Cut);
        Record.Read = Record.Cut.Whole(fieldCount_);
        return true;
    }
    CutRecord(Record.Text, delimiter_, TQuoteReading::Csv, fieldCount_, Record.Cut);
    if (Record.Cut.Whole(fieldCount_)) return true;
    TFacts& first = first_;
    if (!known) {
        first = TFacts();
        LearnStart(Record.Text, first);
    }
    if (first.analysis && Record.Cut.Status != TRecordCut::TStatus::Unclosed) {
        // Its quotes are a typist's, unless, read as CSV reads it with its
        // ditto marks as characters, a cell quoted whole before the name
        // holds the delimiter and a quote opens at or before the name a cell
        // that the next line closes: so read, the name is another.
        if (Record.Cut.Status == TRecordCut::TStatus::TextAfterQuote && nameColumn_ > 0) {
            CutText(Record.Text, delimiter_, TQuoteReading::Csv, fieldCount_, true, rowCut_, std::string_view::npos,
                    true);
            if (rowCut_.Status == TRecordCut::TStatus::Unclosed && rowCut_.ProblemField <= nameColumn_ &&
                DelimitersUpTo(std::string_view(Record.Text).substr(0, rowCut_.OpenAt), delimiter_,
                               std::string_view::npos) +
                        1 !=
                    rowCut_.ProblemField &&
                Peek(0) && Inside(0).inside != TInside::Within && Inside(0).inside != TInside::Ends) {
                RefuseAlone(Record);
                return true;
            }
        }
        ReadAlone(Record);
        return true;
    }
    if (Record.Cut.Status == TRecordCut::TStatus::Unclosed && !first.dittoMark &&
        !(first.openDitto && first.analysis)) {
        // A ditto mark at its end opens no cell where the line, read with its
        // ditto marks as characters, is whole.
        if (first.openDitto && ReadDittoMarks(Record)) return true;
        ReadOpenCell(Record, first, Record.Cut.ProblemField);
        return true;
    }
    if (Record.Cut.Status == TRecordCut::TStatus::TextAfterQuote && first.opener > 0) {
        ReadOpenCell(Record, first, first.opener);
        return true;
    }
    // Its quotes close on it, or the quote that does not is a ditto mark:
    // read with them as characters, or refused as its CSV reading tells (a
    // quoted name that holds the delimiter would otherwise shift every later
    // field).
    // A line whose ditto marks read as characters and its other quotes as
    // CSV reads them is whole: read so.
    if (first.analysis)
        ReadAlone(Record);
    else if (!ReadDittoMarks(Record))
        RefuseAlone(Record);
    return true;
}

}  // namespace klv
