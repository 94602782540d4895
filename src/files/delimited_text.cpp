#include "files/delimited_text.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/program_state.h"
#include "core/text_utils.h"
#include "files/data_file.h"
#include "files/text_file.h"

namespace klv {

namespace {

// A quote at Quote, at a field's start, with only blanks after it and then
// the delimiter or the text's end: a ditto mark (in a header).
bool DittoAt(std::string_view Text, std::size_t Quote, char Delimiter) {
    std::size_t k = Quote + 1;
    while (k < Text.size() && FieldBlank(Text[k], Delimiter)) ++k;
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

void CutRecord(std::string_view Text, char Delimiter, TQuoteReading Quotes, TRecordCut& Cut) {
    Cut.Fields.clear();
    Cut.Status = TRecordCut::TStatus::Clean;
    Cut.ProblemField = 0;
    Cut.Unquoted.clear();
    const bool quotes = HasQuote(Text);
    const bool csv = quotes && Quotes == TQuoteReading::Csv;
    const std::size_t n = Text.size();
    for (std::size_t i = 0;;) {
        std::string_view value;
        std::size_t end;  // the delimiter that ends the field, or n
        std::size_t j = i;
        if (quotes)
            while (j < n && FieldBlank(Text[j], Delimiter)) ++j;
        if (csv && j < n && Text[j] == '"' && !DittoAt(Text, j, Delimiter)) {
            const std::size_t close = ClosingQuote(Text, j);
            if (close == std::string_view::npos) {
                Cut.Status = TRecordCut::TStatus::Unclosed;
                Cut.ProblemField = Cut.Fields.size() + 1;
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
            while (end < n && FieldBlank(Text[end], Delimiter)) ++end;
            if (end < n && Text[end] != Delimiter) {
                Cut.Status = TRecordCut::TStatus::TextAfterQuote;
                Cut.ProblemField = Cut.Fields.size() + 1;
                return;
            }
        } else {
            end = std::min(Text.find(Delimiter, i), n);
            value = Text.substr(i, end - i);
        }
        Cut.Fields.push_back(value);
        if (end >= n) return;
        i = end + 1;
    }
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
    return {};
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

bool NotDeterminedMark(std::string_view Field) {
    static constexpr std::array<std::string_view, 29> Marks{
        "n.d.", "n.d",  "nd",  "n/d",   "n.a.",   "n.a",     "na",  "n/a", "nan", "bdl",
        "b.d.l.", "b.d.l", "b.d.", "b.d", "bd",  "lod", "nm",  "n.m.", "tr",  "tr.",
        "trace", "-",   "--",  "\u2014", "\u2013", "not determined", "not analysed", "not analyzed", "n.det."};
    static constexpr std::size_t Longest = [] {
        std::size_t n = 0;
        for (const std::string_view m : Marks) n = std::max(n, m.size());
        return n;
    }();
    const std::string_view t = Trim(Field);
    if (t.empty()) return false;
    // Below a limit of detection: "<0.01", "< LOD".
    if (t.front() == '<') return true;
    // Every other mark begins with a letter or a dash: not a number, nor a
    // text longer than the longest mark.
    if ((t.front() >= '0' && t.front() <= '9') || t.front() == '.' || t.front() == ',' || t.front() == '+' ||
        t.front() == '"' || t.size() > Longest)
        return false;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    const auto same = [&](char m, char c) { return m == lower(c); };
    return std::any_of(Marks.begin(), Marks.end(), [&](std::string_view m) {
        return m.size() == t.size() && std::equal(m.begin(), m.end(), t.begin(), same);
    });
}


namespace {

bool IsUnicodeBlank(std::uint32_t cp) {
    return cp == 0x85 || cp == 0xA0 || cp == 0x1680 || cp == 0x180E || (cp >= 0x2000 && cp <= 0x200D) ||
           cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x2060 || cp == 0x3000 ||
           cp == 0xFEFF;
}

}  // namespace

std::size_t UnicodeBlankLength(std::string_view s, std::size_t i) {
    const TUtf8Char c = DecodeUtf8At(s, i);
    return c.Length > 1 && IsUnicodeBlank(c.CodePoint) ? c.Length : 0;
}

bool IsBlankLine(std::string_view Line, char Delimiter) {
    std::size_t i = 0;
    while (i < Line.size()) {
        const auto c = static_cast<unsigned char>(Line[i]);
        if (c <= ' ' || c == 0x7F || c == '"' || Line[i] == Delimiter) {
            ++i;
            continue;
        }
        const std::size_t n = UnicodeBlankLength(Line, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

}  // namespace klv
