#pragma once
// The judge of the random test of typed data files (typed_files_test.cpp):
// what a file written by typed_files_generator.h must load as.
//
// The judge reads each line of the file's text by itself, as a person reads
// it, and holds the reader to five rules:
//  1. No value moves: every value an analysis loads is a value of the file,
//     of its own column and of one analysis, which loads once; and an
//     analysis carries its own row's name, a piece of it or a longer form
//     joined over lines, never another row's (a row short or long by one
//     cell may carry any piece of its own text, but no other row's name).
//  2. Where a line tells one analysis and nothing else, that analysis loads
//     with the line's values and name. Such a line is "demanded":
//     - a line without quotes that has the header's fields;
//     - a line whose CSV reading is clean and has the header's fields;
//     - a line whose quotes are a typist's (ditto marks, inch marks, stray
//       opening quotes, lone quotes): read with every quote a character it
//       has the header's fields and every quote in a text column;
//     and every value column holds a number or nothing, SiO2, FeO, MgO and
//     CaO a number. A ditto mark (a field that is only a quote) opens no
//     cell. A line is not demanded where two truths of its text want
//     different loads (see Demand below):
//     (w) it has empty fields beyond the header's (see Whole);
//     (a) a quote that opens a cell at a field's start does not close on the
//         line, and a value column or the name stands after it;
//     (b) a cell of several lines runs over the line, opens on it before a
//         value column or the name, or closes on it after one or in a field
//         other than the cell's own;
//     (c) a quote at a field's start may open a cell quoted by hand that
//         holds the delimiter, in a row short by one that so read gives a
//         value column another value, or none;
//     (d) a name quoted in part.
//  3. Every line loads, is refused with its reason, or belongs to a listed
//     record of several lines (blank lines pass without a word); an analysis
//     whose values stand on several lines comes from a listed record.
//  4. A file written wholly by a spreadsheet loads as Python's csv module
//     reads it (a line break in a cell read as a blank): each record as one
//     analysis with its name and values, unless a line inside the record is
//     demanded by itself (a pasted analysis line in a note), a line of it
//     reads by itself as a typist's whole line whose name field is not in
//     the record's name cell, or two of the lines on which its values and
//     name begin or end may each end a typist's row of other lines, or one
//     end such a row and a later one begin one (its fields, read with the
//     quotes as characters, fit the header's columns with a cell left out or
//     typed in, a cell quoted by hand taking two fields; a line that closes a
//     cell and opens another read with the record's cells before it; a line
//     that closes a cell opened on an earlier line read up to that cell's
//     end, then with the record's cells after it).
//  0. The judge's own check: the reading a demanded line is held to tells
//     one analysis, every value in its column, and a name rule 1 allows;
//     else another truth of the same text wants another load, and the judge
//     must not demand it.
//
// The judge demands from the text alone (the header's columns known): a
// reader sees no more. It knows the truth (the generator's model) only to
// name each value's analysis and each analysis's row, for rules 0, 1 and 4.
// Where it weighs the truths a text may have, a row's text cell is words,
// never a bare number (a note's number stands beside its words).

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data_file_listing.h"
#include "files/data_file.h"
#include "typed_files_generator.h"

namespace klv::test::typed {

using klv::test::listing::Escaped;

// ---- what a file loaded as ------------------------------------------------------------

struct TLoadedAnalysis {
    std::string name;
    std::vector<double> values;  // by the header's column (0 where the column holds no value)
};

struct TLoad {
    std::string outcome;  // "loaded", "refused" or the exception's text
    std::vector<TLoadedAnalysis> analyses;
    std::vector<TDataFileRefusal> refusals;
    std::vector<std::pair<int, int>> records;  // listed records of several lines
    std::vector<std::string> boxes;
};

// ---- the judge's own reading of a line ---------------------------------------------

inline std::string TrimBlanks(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return std::string(s);
}

// A name as the reader keeps it, for comparing: the characters a field keeps,
// a line break read as a blank, runs of blanks one blank, trimmed; without
// its quote marks unless KeepQuotes.
inline std::string NameKey(std::string_view s, bool KeepQuotes = false) {
    std::string out;
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (ch == '\r' || ch == '\n') ch = ' ';
        const bool kept = ch == ' ' || (c >= 32 && c <= 58) || (c >= 65 && c <= 90) || c == 95 || (c >= 97 && c <= 122);
        if (!kept || (ch == '"' && !KeepQuotes)) continue;
        if (ch == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += ch;
    }
    return TrimBlanks(out);
}

inline bool IsBlank(char c, char D) { return static_cast<unsigned char>(c) <= ' ' && c != D; }

// The fields of a text cut at every delimiter, every quote a character.
inline std::vector<std::string> PlainFields(std::string_view Line, char D) {
    std::vector<std::string> fields;
    for (std::size_t i = 0;;) {
        const std::size_t e = Line.find(D, i);
        fields.emplace_back(Line.substr(i, e == std::string_view::npos ? std::string_view::npos : e - i));
        if (e == std::string_view::npos) return fields;
        i = e + 1;
    }
}

// The CSV reading of a text, as the reader reads it: a field whose first
// character other than a blank is a quote runs to the quote that closes it
// ("" inside it a quote), and only blanks may follow that one.
struct TCsvCut {
    std::vector<std::string> fields;
    bool clean = true;
    bool unclosed = false;  // a quote at a field's start does not close
};

inline bool DittoAt(std::string_view Line, std::size_t Quote, char D);

// DittoIsText: a ditto mark (a field that is only a quote) is read as text.
inline TCsvCut CutCsv(std::string_view Line, char D, bool DittoIsText = false) {
    TCsvCut c;
    for (std::size_t i = 0;;) {
        std::size_t j = i;
        while (j < Line.size() && IsBlank(Line[j], D)) ++j;
        if (j < Line.size() && Line[j] == '"' && !(DittoIsText && DittoAt(Line, j, D))) {
            std::string value;
            std::size_t k = j + 1;
            bool closed = false;
            while (k < Line.size()) {
                if (Line[k] == '"') {
                    if (k + 1 < Line.size() && Line[k + 1] == '"') {
                        value += '"';
                        k += 2;
                        continue;
                    }
                    closed = true;
                    break;
                }
                value += Line[k++];
            }
            if (!closed) {
                c.clean = false;
                c.unclosed = true;
                return c;
            }
            ++k;
            while (k < Line.size() && IsBlank(Line[k], D)) ++k;
            if (k < Line.size() && Line[k] != D) {
                c.clean = false;
                return c;
            }
            c.fields.push_back(value);
            if (k >= Line.size()) return c;
            i = k + 1;
        } else {
            const std::size_t e = Line.find(D, i);
            c.fields.emplace_back(Line.substr(i, e == std::string_view::npos ? std::string_view::npos : e - i));
            if (e == std::string_view::npos) return c;
            i = e + 1;
        }
    }
}

// A quote at Quote, at a field's start, with only blanks after it up to the
// delimiter or the line's end: a ditto mark.
inline bool DittoAt(std::string_view Line, std::size_t Quote, char D) {
    std::size_t k = Quote + 1;
    while (k < Line.size() && IsBlank(Line[k], D)) ++k;
    return k >= Line.size() || Line[k] == D;
}

// The first quote at or after From that is not one of a pair (a quote inside
// a quoted cell); npos when there is none.
inline std::size_t LoneQuote(std::string_view Text, std::size_t From) {
    for (std::size_t q = From;; q += 2) {
        q = Text.find('"', q);
        if (q == std::string_view::npos || q + 1 >= Text.size() || Text[q + 1] != '"') return q;
    }
}

// The first field of a line, read as CSV, whose quote at its start (not a
// ditto mark) does not close on the line, or closes with text after its
// closing quote; 0 when there is none.
inline std::size_t UnclosedField(std::string_view Line, char D) {
    const std::size_t n = Line.size();
    std::size_t i = 0, field = 1;
    for (;;) {
        std::size_t j = i;
        while (j < n && IsBlank(Line[j], D)) ++j;
        std::size_t end = std::min(Line.find(D, i), n);
        if (j < n && Line[j] == '"' && !DittoAt(Line, j, D)) {
            const std::size_t close = LoneQuote(Line, j + 1);
            if (close == std::string_view::npos) return field;
            std::size_t after = close + 1;
            while (after < n && IsBlank(Line[after], D)) ++after;
            if (after < n && Line[after] != D) return field;
            field += static_cast<std::size_t>(std::count(Line.begin() + static_cast<std::ptrdiff_t>(j),
                                                         Line.begin() + static_cast<std::ptrdiff_t>(close), D));
            end = after;
        }
        if (end >= n) return 0;
        i = end + 1;
        ++field;
    }
}

// The last quote of a text from From on that is not one of a pair; npos when
// there is none.
inline std::size_t LastLoneQuote(std::string_view Text, std::size_t From) {
    std::size_t last = std::string_view::npos;
    for (std::size_t q = LoneQuote(Text, From); q != std::string_view::npos; q = LoneQuote(Text, q + 1)) last = q;
    return last;
}

// Whether only blanks stand between the quote at Quote and the delimiter
// before it (or the text's start): a quote at a field's start.
inline bool AtFieldStart(std::string_view Text, std::size_t Quote, char D) {
    for (std::size_t k = Quote; k > 0; --k) {
        if (Text[k - 1] == D) return true;
        if (!IsBlank(Text[k - 1], D)) return false;
    }
    return true;
}

// The plain field (1-based) that position At of a text stands in.
inline std::size_t FieldAt(std::string_view Text, std::size_t At, char D) {
    return static_cast<std::size_t>(std::count(Text.begin(), Text.begin() + static_cast<std::ptrdiff_t>(At), D)) + 1;
}

// Whether a text cut at every delimiter and read as CSV gives as many fields,
// the CSV reading clean (no cell quoted whole holds the delimiter).
inline bool ReadingsAgree(std::string_view Text, char D) {
    const TCsvCut c = CutCsv(Text, D, true);
    return c.clean && c.fields.size() == static_cast<std::size_t>(std::count(Text.begin(), Text.end(), D)) + 1;
}

// How cells of several lines, as a spreadsheet writes them (or a person
// quoting one by hand), could run over a line: the last lone quote of a line, at a field's start and not a ditto
// mark, opens a cell that no quote after it closes on the line (read from
// the line's start as CSV, it may be the closing quote of an earlier one,
// but a typist's forgotten closing quote before it makes it an opening); the
// first lone quote on a later line closes it, when text stands before it in
// its field (no spreadsheet's cell ends with the delimiter) and only blanks,
// then the delimiter or the line's end, after it; and the closing line may
// open the record's next cell. Scanned from every line's start.
struct TCellLines {
    // A cell opens in this field (0: none) that line closesOn (0-based)
    // closes; Agree: the line before it reads the same with its quotes as
    // characters and as CSV, so that the field is the cell's column in its
    // record.
    std::size_t opensAt = 0;
    int closesOn = 0;
    bool opensAgree = true;
    // Cells opened on earlier lines close on this line in field closeField:
    // each one's column in its record (0: not known); CloseAgree: the line after the closing
    // quote (up to a cell it opens) reads the same both ways.
    std::size_t closeField = 0;
    std::vector<std::size_t> closesColumns;
    bool closeAgree = true;
    bool through = false;  // a cell runs over the whole line
    // Every record of such cells the line is in reads, as CSV, into the
    // header's count of fields (FieldCount).
    bool recordsWhole = true;
};

inline std::vector<TCellLines> CellsOverLines(const std::vector<std::string>& Lines, char D, std::size_t FieldCount) {
    std::vector<TCellLines> cells(Lines.size());
    for (std::size_t k = 0; k < Lines.size(); ++k) {
        std::size_t line = k, from = 0, column = 0;
        bool whole = false;  // the record ends with the rest of its last line, and has the header's count
        for (;;) {
            const std::string& o = Lines[line];
            const std::size_t open = LastLoneQuote(o, from);
            if (open == std::string_view::npos || !AtFieldStart(o, open, D) || DittoAt(o, open, D)) break;
            std::size_t m = line + 1, q = std::string_view::npos;
            for (; m < Lines.size(); ++m)
                if ((q = LoneQuote(Lines[m], 0)) != std::string_view::npos) break;
            if (q == std::string_view::npos) break;
            const std::string& t = Lines[m];
            if (AtFieldStart(t, q, D)) break;
            std::size_t after = q + 1;
            while (after < t.size() && IsBlank(t[after], D)) ++after;
            if (after < t.size() && t[after] != D) break;
            // The cell's column in its record: the fields before it on the
            // record's first line, or after the cell before it, read as CSV
            // (a ditto mark among them is a typist's, and opens nothing).
            // A stray quote of a typist among those fields leaves the column
            // unknown (0).
            const std::string_view before = std::string_view(o).substr(from, open - from);
            const TCsvCut csv = CutCsv(before, D, true);
            const bool agree = csv.clean && ReadingsAgree(before, D);
            column = !csv.clean || (line != k && column == 0) ? 0 : (line == k ? 0 : column) + csv.fields.size();
            if (line == k) {
                cells[k].opensAt = column;
                cells[k].closesOn = static_cast<int>(m);
                cells[k].opensAgree = agree;
            } else {
                cells[line].closeAgree = cells[line].closeAgree && agree;
            }
            for (std::size_t x = line + 1; x < m; ++x) cells[x].through = true;
            cells[m].closeField = FieldAt(t, q, D);
            cells[m].closesColumns.push_back(column);
            line = m;
            if (after >= t.size()) {
                whole = column == FieldCount;
                break;
            }
            // The rest of the closing line, when it opens no cell.
            const std::size_t next = LastLoneQuote(t, after + 1);
            if (next == std::string_view::npos || !AtFieldStart(t, next, D) || DittoAt(t, next, D)) {
                const std::string_view rest = std::string_view(t).substr(after + 1);
                cells[m].closeAgree = cells[m].closeAgree && ReadingsAgree(rest, D);
                const TCsvCut c = CutCsv(rest, D, true);
                whole = column != 0 && c.clean && column + c.fields.size() == FieldCount;
                break;
            }
            from = after + 1;
        }
        if (line != k && !whole)
            for (std::size_t x = k; x <= line; ++x) cells[x].recordsWhole = false;
    }
    return cells;
}

// Where each cell of a text's CSV reading stands in it: from its first
// character to the delimiter that ends it (its quotes and blanks included).
inline std::vector<std::pair<std::size_t, std::size_t>> CsvCells(std::string_view Text, char D) {
    std::vector<std::pair<std::size_t, std::size_t>> cells;
    const std::size_t n = Text.size();
    for (std::size_t i = 0;;) {
        std::size_t j = i;
        while (j < n && IsBlank(Text[j], D)) ++j;
        std::size_t end = std::min(Text.find(D, i), n);
        if (j < n && Text[j] == '"') {
            const std::size_t close = LoneQuote(Text, j + 1);
            end = close == std::string_view::npos ? n : std::min(Text.find(D, close), n);
        }
        cells.emplace_back(i, end);
        if (end >= n) return cells;
        i = end + 1;
    }
}

// A quote in a field's middle with text after it, and a later field that
// does not begin with a quote holding an odd number of them: a name quoted in
// part ("Kilauea "1959, 1""), or a lone quote and an inch mark.
inline bool QuotedInPart(const std::vector<std::string>& Plain) {
    bool open = false;
    for (const std::string& f : Plain) {
        const std::string t = TrimBlanks(f);
        if (!t.empty() && t.front() == '"') continue;
        if (std::count(t.begin(), t.end(), '"') % 2 == 0) continue;
        if (open) return true;
        if (!TrimBlanks(t.substr(t.rfind('"') + 1)).empty()) open = true;
    }
    return false;
}

// A field that reads as a number: digits and at most one point, blanks around.
inline bool IsNumber(std::string_view Field) {
    const std::string t = TrimBlanks(Field);
    bool digit = false, point = false;
    for (const char c : t) {
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digit;
}

// A value's text read back: the analysis and the column it tells, or false.
inline bool DecodeText(std::string_view Text, int& Id, std::size_t& Column) {
    const std::string t = TrimBlanks(Text);
    const std::size_t dot = t.find('.');
    if (dot == std::string::npos || dot == 0 || t.size() != dot + 4) return false;
    for (std::size_t k = 0; k < t.size(); ++k)
        if (k != dot && (t[k] < '0' || t[k] > '9')) return false;
    Column = static_cast<std::size_t>(std::stoul(t.substr(0, dot)));
    Id = std::stoi(t.substr(dot + 1));
    return Id > 0;
}

inline bool DecodeValue(double V, int& Id, std::size_t& Column) {
    const double scaled = V * 1000.0;
    const long long n = std::llround(scaled);
    if (std::fabs(scaled - static_cast<double>(n)) > 1e-6 || n <= 0) return false;
    Column = static_cast<std::size_t>(n / 1000);
    Id = static_cast<int>(n % 1000);
    return Id > 0;
}

inline std::string Number(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

// ---- the judge ------------------------------------------------------------------------

struct TViolation {
    int rule;
    std::string text;
    std::string key;  // the kind of failure, for counting a long run's failures
};

// What the judged files held, for the summary line of a run.
struct TTally {
    std::size_t files = 0;
    std::size_t lines = 0;          // lines after the header, not blank
    std::size_t demanded[3] = {};   // by rule 2: without quotes, clean CSV, a typist's quotes
    std::size_t loadedRight = 0;    // demanded lines that loaded with their values and name
    std::size_t sheetFiles = 0;     // judged by rule 4
    std::size_t sheetRecords = 0;   // records rule 4 demanded
    std::size_t records = 0;        // listed records of several lines
    std::size_t refused = 0;        // refused lines
    std::size_t analyses = 0;       // analyses loaded
};

enum class TDemand { None, NoQuotes, CleanCsv, TypistQuotes };

inline const char* DemandName(TDemand D) {
    switch (D) {
        case TDemand::NoQuotes: return "a line without quotes";
        case TDemand::CleanCsv: return "a clean CSV line";
        case TDemand::TypistQuotes: return "a line of a typist's quotes";
        case TDemand::None: break;
    }
    return "a line";
}

class TJudge {
public:
    TJudge(const TFile& F, const TLoad& L) : f_(F), l_(L), n_(F.columns.size()) {}

    std::vector<TViolation> Run(TTally* Tally = nullptr) {
        Truths();
        Lines();
        Loaded();
        RuleOne();
        RuleTwo();
        RuleThree();
        const bool sheet = RuleFour();
        if (Tally) {
            ++Tally->files;
            Tally->sheetFiles += sheet;
            Tally->sheetRecords += sheetRecords_;
            for (const TLineInfo& li : lines_) {
                Tally->lines += !li.blank;
                if (li.demand == TDemand::None) continue;
                ++Tally->demanded[static_cast<int>(li.demand) - 1];
            }
            Tally->loadedRight += loadedRight_;
            Tally->records += l_.records.size();
            Tally->refused += l_.refusals.size();
            Tally->analyses += l_.analyses.size();
        }
        return out_;
    }

    // The demand on each line after the header, for tests of the judge.
    std::vector<TDemand> Demands() {
        Truths();
        Lines();
        std::vector<TDemand> d;
        for (const TLineInfo& li : lines_) d.push_back(li.demand);
        return d;
    }

    // What the judge made of each line that is not blank, for a report.
    std::vector<std::string> Readings() {
        Truths();
        Lines();
        std::vector<std::string> r;
        for (const TLineInfo& li : lines_)
            if (!li.blank)
                r.push_back("line " + std::to_string(li.number) + " (" + li.shape + "): " +
                            (li.demand != TDemand::None ? std::string("demanded, ") + DemandName(li.demand)
                                                        : "not demanded, " + li.why));
        return r;
    }

private:
    struct TLineInfo {
        int number = 0;
        std::string text;
        bool blank = false;
        bool quotes = false;
        std::vector<std::string> plain;  // every quote a character
        TCsvCut csv;
        TCellLines cells;  // how cells of several lines could run over it
        TDemand demand = TDemand::None;
        std::vector<std::string> fields;  // the reading demanded
        int id = 0;                       // the analysis it tells
        std::string shape;                // its quotes, in words
        std::string why;                  // why nothing is demanded of it
    };

    // An analysis of the model: its row's name as meant and its text.
    struct TTruth {
        std::string name;
        std::string text;
        bool asMeant = true;  // its row is neither short nor long
        bool known = true;    // the name is known (a row of a table test may not say)
    };

    void Add(int Rule, std::string Text, std::string Key) { out_.push_back({Rule, std::move(Text), std::move(Key)}); }

    std::string ColumnName(std::size_t p) const { return f_.columns[p - 1].header; }
    bool IsValue(std::size_t p) const { return f_.columns[p - 1].kind == TColumnKind::Value; }
    std::size_t NameColumn() const {
        for (std::size_t p = 1; p <= n_; ++p)
            if (f_.columns[p - 1].kind == TColumnKind::Name) return p;
        return 1;
    }

    void Truths() {
        truths_.clear();
        for (const TRow& r : f_.rows) {
            if (r.blank || r.id == 0) continue;
            TTruth t;
            t.name = r.name;
            t.text = RenderCells(r.cells, f_.columns, r.sheet, f_.quoteText, f_.delimiter);
            t.asMeant = r.change == 0;
            t.known = !r.name.empty();
            truths_[r.id] = t;
            for (const auto& [id, name] : r.pasted) truths_[id] = {name, name, true, !name.empty()};
        }
    }

    // Whether Name may name analysis Id's values (rule 1); else why not.
    std::string NameFits(int Id, std::string_view Name) const {
        const std::string key = NameKey(Name);
        for (std::size_t i = 0; i < key.size(); ++i) {
            if (key[i] != 'S' || (i > 0 && std::isalnum(static_cast<unsigned char>(key[i - 1]))) || i + 1 >= key.size() ||
                !std::isdigit(static_cast<unsigned char>(key[i + 1])))
                continue;
            std::size_t e = i + 1;
            while (e < key.size() && std::isdigit(static_cast<unsigned char>(key[e]))) ++e;
            const std::string token = key.substr(i, e - i);
            if (token != "S" + std::to_string(Id)) return "it carries the name of " + token;
        }
        const auto t = truths_.find(Id);
        if (t == truths_.end() || !t->second.known) return {};
        const std::string hay = NameKey(t->second.asMeant ? t->second.name : t->second.text);
        if (hay.find(key) == std::string::npos)
            return "its name is no piece of S" + std::to_string(Id) + "'s " +
                   (t->second.asMeant ? "name \"" + Escaped(t->second.name) + "\""
                                      : "row \"" + Escaped(t->second.text) + "\"");
        return {};
    }

    // A reading with the header's fields. One with empty fields beyond them
    // is not demanded: its line ends with the delimiter, or, in a comma
    // file, a number with a decimal comma is cut in two and the row's last
    // field is empty, every value after the cut a column off; the reader
    // tells them apart over the whole file, not by the line.
    bool Whole(const std::vector<std::string>& Fields) const { return Fields.size() == n_; }

    // Every value column a number or nothing, the major ones a number.
    bool ValuesRead(const std::vector<std::string>& Fields) const {
        for (std::size_t p = 1; p <= n_; ++p) {
            if (!IsValue(p)) continue;
            const std::string t = TrimBlanks(Fields[p - 1]);
            if (t.empty() ? f_.columns[p - 1].major : !IsNumber(t)) return false;
        }
        return true;
    }

    // Where a column stands: the name, a value column, or a text column
    // before, between or after the value columns.
    std::string Where(std::size_t p) const {
        if (p > n_) return "beyond";
        if (f_.columns[p - 1].kind == TColumnKind::Name) return "name";
        if (IsValue(p)) return "value";
        bool before = false, after = false;
        for (std::size_t q = 1; q <= n_; ++q)
            if (IsValue(q)) (q < p ? before : after) = true;
        return !before ? "before" : after ? "between" : "after";
    }

    // A line's quotes in words: each quote's kind and where it stands.
    std::string Shape(const TLineInfo& li) const {
        if (!li.quotes) return "no quotes";
        std::string s;
        for (std::size_t p = 1; p <= li.plain.size(); ++p) {
            const std::string t = TrimBlanks(li.plain[p - 1]);
            const auto q = std::count(t.begin(), t.end(), '"');
            if (q == 0) continue;
            std::string kind = t == "\"" ? "ditto" : t.front() == '"' && t.back() == '"' && t.size() > 1 ? "quoted"
                                                     : t.front() == '"'                                ? "stray"
                                                     : t.back() == '"'                                 ? "inch"
                                                                                                       : "lone";
            if (q > 1 && kind != "quoted") kind += "x" + std::to_string(q);
            s += (s.empty() ? "" : "+") + kind + "(" + Where(p) + ")";
        }
        if (li.cells.through) s += ", inside a cell";
        if (!li.cells.closesColumns.empty()) s += ", closes a cell";
        if (li.cells.opensAt != 0) s += ", opens a cell";
        return s;
    }

    // Whether plain fields C and C+1 of a line may be one cell quoted by hand
    // that holds the delimiter once (its opening quote at C's start, not a
    // ditto mark; its closing quote, if any, at C+1's end), in a row short by
    // one cell, read so that a value column holds another value than the
    // line's, or none. Such a row's cells are read as every row's: a number
    // or nothing in a value column (a number in SiO2, FeO, MgO and CaO unless
    // the missing cell is theirs), a text in a text column that is not a
    // bare number (a note's number stands beside its words), the cell quoted
    // by hand in a text column.
    bool ShortRowReads(const std::vector<std::string>& Plain, std::size_t C) const {
        // The cell's opening quote, "" inside it, and its closing quote at
        // the second field's end or none.
        const std::string first = TrimBlanks(Plain[C - 1]), second = TrimBlanks(Plain[C]);
        if (first.size() < 2 || first.front() != '"' || LoneQuote(first, 1) != std::string::npos) return false;
        const std::size_t q = LoneQuote(second, 0);
        if (second.empty() || (q != std::string::npos && q + 1 != second.size())) return false;
        static const std::string missing = "\x01";
        std::vector<std::string> joined = Plain;
        joined[C - 1] += f_.delimiter + joined[C];
        joined.erase(joined.begin() + static_cast<std::ptrdiff_t>(C));
        for (std::size_t m = 1; m <= n_; ++m) {
            std::vector<std::string> meant = joined;
            meant.insert(meant.begin() + static_cast<std::ptrdiff_t>(m - 1), missing);
            const std::size_t cell = m <= C ? C + 1 : C;
            if (IsValue(cell)) continue;
            bool valid = true, differs = false;
            for (std::size_t p = 1; p <= n_ && valid; ++p) {
                const std::string t = meant[p - 1] == missing ? missing : TrimBlanks(meant[p - 1]);
                const std::string own = TrimBlanks(Plain[p - 1]);
                if (IsValue(p)) {
                    if (t == missing || t.empty()) {
                        valid = t == missing || !f_.columns[p - 1].major;
                        differs = differs || !own.empty();
                    } else {
                        valid = IsNumber(t);
                        differs = differs || t != own;
                    }
                } else if (p != cell && t != missing && IsNumber(t)) {
                    valid = false;
                }
            }
            if (valid && differs) return true;
        }
        return false;
    }

    // Whether a line's fields, read with its quotes as characters, may be a
    // typist's row: placed in the header's columns with one cell left out or
    // one typed in (not both), and a cell quoted by hand that holds the
    // delimiter taking two fields in a text column, they give every value
    // column a number or nothing (SiO2, FeO, MgO and CaO a number unless the
    // cell left out is theirs) and no text column a bare number.
    bool MayBeTypedRow(const std::vector<std::string>& Plain) const {
        const std::size_t count = Plain.size();
        if (count + 1 < n_ || count > n_ + 2) return false;
        const auto fits = [&](std::size_t F, std::size_t C) {
            const std::string t = TrimBlanks(Plain[F - 1]);
            if (!IsValue(C)) return !IsNumber(t);
            return t.empty() ? !f_.columns[C - 1].major : IsNumber(t);
        };
        const auto quoted = [&](std::size_t F) {
            const std::string t = TrimBlanks(Plain[F - 1]);
            return !t.empty() && t.front() == '"';
        };
        // reach[f][k]: the columns so far take the first f fields; k = 0 as
        // typed, 1 with a cell left out, 2 with a cell typed in.
        std::vector<std::array<bool, 3>> reach(count + 1, {false, false, false}), next = reach;
        const auto typedIn = [&](std::vector<std::array<bool, 3>>& R) {
            for (std::size_t f = 0; f < count; ++f)
                if (R[f][0]) R[f + 1][2] = true;
        };
        reach[0][0] = true;
        typedIn(reach);
        for (std::size_t c = 1; c <= n_; ++c) {
            for (auto& r : next) r = {false, false, false};
            for (std::size_t f = 0; f <= count; ++f)
                for (std::size_t k = 0; k < 3; ++k) {
                    if (!reach[f][k]) continue;
                    if (f + 1 <= count && fits(f + 1, c)) next[f + 1][k] = true;
                    if (!IsValue(c) && f + 2 <= count && quoted(f + 1)) next[f + 2][k] = true;
                    if (k == 0) next[f][1] = true;
                }
            typedIn(next);
            reach.swap(next);
        }
        return reach[count][0] || reach[count][1] || reach[count][2];
    }

    // What is demanded of a line, and why nothing is where nothing is.
    void Demand(TLineInfo& li) const {
        if (li.blank) return;
        if (!li.quotes) {
            if (!Whole(li.plain)) {
                li.why = "it has " + std::to_string(li.plain.size()) + " fields";
            } else if (!ValuesRead(li.plain)) {
                li.why = "a value column holds no number";
            } else {
                li.demand = TDemand::NoQuotes;
                li.fields = li.plain;
            }
            return;
        }
        // (b) A spreadsheet's cell of several lines: whether the line is a
        // typist's whole line or a line of a record whose cell runs over it,
        // no reader can tell. Only where both give it the same values and
        // name is it demanded:
        // - a line the cell runs over whole is not (its text is the cell's);
        // - a line that opens the cell, when every value column and the name
        //   stand before the cell (a note of several lines after them; else
        //   the cell may hold the later fields, S1,2.001,…,"glassy,S2 /
        //   pit 3",S3 being the note of S3, whose name is S3), and the record
        //   has the header's fields (a row long by one may end in such a
        //   note, its first line whole and every value a column off);
        // - a line that closes it, when its closing quote stands in the
        //   cell's own column (so that the fields after it are the record's)
        //   and every value column and the name after it (else its first
        //   fields are pieces of the cell: 8.8,"MI 3 / 1,2",8.2,… is the
        //   name MI 3 1,2, not an analysis 2" of FeO 1).
        if (li.cells.through) {
            li.why = "a cell opened on an earlier line runs over it";
            return;
        }
        const auto before = [&](std::size_t Column) {
            for (std::size_t p = 1; p <= n_; ++p)
                if ((IsValue(p) || p == NameColumn()) && p >= Column) return false;
            return true;
        };
        for (const std::size_t c : li.cells.closesColumns)
            if (c != li.cells.closeField || !li.cells.closeAgree ||
                !std::all_of(f_.columns.begin(), f_.columns.begin() + static_cast<std::ptrdiff_t>(c),
                             [](const TColumn& x) { return x.kind == TColumnKind::Text; })) {
                li.why = "it closes, in field " + std::to_string(li.cells.closeField) + ", a cell of column " +
                         std::to_string(c) + " that an earlier line opens";
                return;
            }
        if (li.cells.opensAt != 0 && (!li.cells.opensAgree || !li.cells.recordsWhole || !before(li.cells.opensAt))) {
            li.why = "it opens, in field " + std::to_string(li.cells.opensAt) + ", a cell that line " +
                     std::to_string(headerLines_ + li.cells.closesOn + 1) + " closes";
            return;
        }
        // (d) A name quoted in part: whether the name holds the delimiter
        // (its row one field short) or the quotes are a lone quote and an
        // inch mark, no rule says.
        if (QuotedInPart(li.plain)) {
            li.why = "a name quoted in part";
            return;
        }
        if (li.csv.clean && Whole(li.csv.fields)) {
            if (ValuesRead(li.csv.fields)) {
                li.demand = TDemand::CleanCsv;
                li.fields = li.csv.fields;
            } else {
                li.why = "its CSV reading has a value column without a number";
            }
            return;
        }
        if (!Whole(li.plain)) {
            li.why = "read with its quotes as characters it has " + std::to_string(li.plain.size()) + " fields";
            return;
        }
        for (std::size_t p = 1; p <= n_; ++p)
            if (IsValue(p) && li.plain[p - 1].find('"') != std::string::npos) {
                li.why = "a quote stands in a value column";
                return;
            }
        if (!ValuesRead(li.plain)) {
            li.why = "a value column holds no number";
            return;
        }
        // (a) A quote that opens a cell and does not close on its line (or
        // text follows its closing quote) may hold every later field of the
        // line: a typist's stray quote, the row whole (S1,"Etna,50,9,8,11),
        // reads as a name quoted by hand that holds the delimiter, its
        // closing quote forgotten, in a row short by one ("Kilauea,
        // 1959,50,9,8), every value after the quote a column off.
        if (const std::size_t open = UnclosedField(li.text, f_.delimiter); open != 0)
            for (std::size_t p = open + 1; p <= n_; ++p)
                if (IsValue(p) || p == NameColumn()) {
                    li.why = "the quote that opens field " + std::to_string(open) +
                             " does not close on the line, before a value column or the name";
                    return;
                }
        // (c) A quote at a field's start may open a cell quoted by hand that
        // holds the delimiter, in a row short by one: "basalt, 0.5 in a row
        // without its CaO reads as a stray quote before CaO 0.5. Where such a
        // reading gives a value column another value, or none, the line is
        // not demanded.
        for (std::size_t c = 1; c < n_; ++c)
            if (ShortRowReads(li.plain, c)) {
                li.why = "fields " + std::to_string(c) + " and " + std::to_string(c + 1) +
                         " may be one cell quoted by hand in a row short by one, its values a column off";
                return;
            }
        li.demand = TDemand::TypistQuotes;
        li.fields = li.plain;
    }

    // A line that reads with its quotes as characters into the header's
    // fields, every quote in a text column and a number or nothing in every
    // value column (SiO2, FeO, MgO, CaO a number): a typist's whole line by
    // its look, whatever runs over it. Empty fields beyond the header's (a
    // delimiter at the line's end) leave it whole.
    bool ReadsAsTypistLine(const TLineInfo& Li) const {
        if (Li.blank || Li.plain.size() < n_ || !ValuesRead(Li.plain)) return false;
        for (std::size_t p = n_ + 1; p <= Li.plain.size(); ++p)
            if (!TrimBlanks(Li.plain[p - 1]).empty()) return false;
        for (std::size_t p = 1; p <= n_; ++p)
            if (IsValue(p) && Li.plain[p - 1].find('"') != std::string::npos) return false;
        return true;
    }

    // Rule 0: the demanded reading tells one analysis in its columns, with a
    // name rule 1 allows.
    void SelfCheck(TLineInfo& li) {
        int id = 0;
        std::string wrong;
        for (std::size_t p = 1; p <= n_ && wrong.empty(); ++p) {
            if (!IsValue(p)) continue;
            const std::string t = TrimBlanks(li.fields[p - 1]);
            if (t.empty()) continue;
            int i = 0;
            std::size_t c = 0;
            if (!DecodeText(t, i, c) || c != p || (id != 0 && i != id) || truths_.count(i) == 0)
                wrong = "its " + ColumnName(p) + " reads " + t;
            id = i;
        }
        const std::string where = "line " + std::to_string(li.number) + " (" + Escaped(li.text) + ")";
        if (wrong.empty() && id == 0) wrong = "it holds no value";
        if (wrong.empty()) {
            const std::string why = NameFits(id, li.fields[NameColumn() - 1]);
            if (!why.empty()) wrong = "its name \"" + Escaped(li.fields[NameColumn() - 1]) + "\": " + why;
        }
        if (!wrong.empty()) {
            Add(0,
                where + ", " + DemandName(li.demand) + " (" + li.shape +
                    "), would be demanded, but another truth of its text wants another load: " + wrong,
                std::string("judge: ") + DemandName(li.demand) + ": " + li.shape);
            li.demand = TDemand::None;
            return;
        }
        li.id = id;
    }

    // The file's lines, each read by the judge, and the rows each spans.
    void Lines() {
        lines_.clear();
        spans_.clear();
        valueLine_.clear();
        std::vector<TColumn> headerColumns(f_.columns.size());
        const std::string header =
            RenderCells(f_.headerCells, headerColumns, f_.headerSheet, f_.quoteText, f_.delimiter);
        headerLines_ = static_cast<int>(SplitLines(header).size());
        int number = headerLines_;
        for (const TRow& r : f_.rows) {
            const std::string text =
                r.blank ? r.cells.front() : RenderCells(r.cells, f_.columns, r.sheet, f_.quoteText, f_.delimiter);
            const int span = std::max<int>(1, static_cast<int>(SplitLines(text).size()));
            spans_.push_back({number + 1, number + span});
            number += span;
        }
        const std::vector<std::string> all = SplitLines(RenderText(f_));
        if (all.size() != static_cast<std::size_t>(number))
            Add(0, "the generator counted " + std::to_string(number) + " lines, the text has " + std::to_string(all.size()),
                "judge: line count");
        const std::vector<std::string> body(all.begin() + std::min<std::ptrdiff_t>(headerLines_, all.size()), all.end());
        const std::vector<TCellLines> cells = CellsOverLines(body, f_.delimiter, n_);
        for (std::size_t k = 0; k < body.size(); ++k) {
            TLineInfo li;
            li.number = headerLines_ + static_cast<int>(k) + 1;
            li.text = body[k];
            li.blank = li.text.find_first_not_of(std::string(" \t") + f_.delimiter) == std::string::npos;
            li.quotes = li.text.find('"') != std::string::npos;
            li.plain = PlainFields(li.text, f_.delimiter);
            li.csv = CutCsv(li.text, f_.delimiter);
            li.cells = cells[k];
            li.shape = Shape(li);
            Demand(li);
            if (li.demand != TDemand::None) SelfCheck(li);
            // Where each analysis's values stand.
            for (const std::string& piece : li.plain) {
                int id = 0;
                std::size_t c = 0;
                if (DecodeText(piece, id, c) && c >= 1 && c <= n_ && IsValue(c)) valueLine_[{id, c}] = li.number;
            }
            lines_.push_back(std::move(li));
        }
    }

    // The analysis each loaded one's values tell (that of its first value of
    // the file).
    void Loaded() {
        ids_.clear();
        for (const TLoadedAnalysis& a : l_.analyses) {
            int id = 0;
            for (std::size_t p = 1; p <= n_ && id == 0; ++p) {
                std::size_t c = 0;
                int i = 0;
                if (a.values[p - 1] != 0.0 && DecodeValue(a.values[p - 1], i, c) && truths_.count(i)) id = i;
            }
            ids_.push_back(id);
        }
    }

    std::string Describe(std::size_t k) const {
        const TLoadedAnalysis& a = l_.analyses[k];
        std::string s = "analysis " + std::to_string(k + 1) + " \"" + Escaped(a.name) + "\" (";
        bool first = true;
        for (std::size_t p = 1; p <= n_; ++p) {
            if (!IsValue(p)) continue;
            s += (first ? "" : ", ") + ColumnName(p) + " " + Number(a.values[p - 1]);
            first = false;
        }
        return s + ")";
    }

    void RuleOne() {
        std::map<int, std::size_t> seen;
        for (std::size_t k = 0; k < l_.analyses.size(); ++k) {
            const TLoadedAnalysis& a = l_.analyses[k];
            for (std::size_t p = 1; p <= n_; ++p) {
                if (!IsValue(p) || a.values[p - 1] == 0.0) continue;
                int id = 0;
                std::size_t c = 0;
                if (!DecodeValue(a.values[p - 1], id, c) || truths_.count(id) == 0) {
                    Add(1, Describe(k) + ": its " + ColumnName(p) + " " + Number(a.values[p - 1]) +
                               " is no value the file writes",
                        "moved: a number that is no value of the file");
                } else if (c != p) {
                    Add(1,
                        Describe(k) + ": its " + ColumnName(p) + " is the value of column " + std::to_string(c) + " (" +
                            (c >= 1 && c <= n_ ? ColumnName(c) : std::string("?")) + ")",
                        "moved: a value in another column");
                } else if (id != ids_[k]) {
                    Add(1,
                        Describe(k) + ": its " + ColumnName(p) + " is analysis S" + std::to_string(id) +
                            "'s, its other values S" + std::to_string(ids_[k]) + "'s",
                        "moved: values of two analyses");
                }
            }
            if (ids_[k] == 0) continue;
            if (!seen.emplace(ids_[k], k).second)
                Add(1, Describe(k) + ": the values of S" + std::to_string(ids_[k]) + " load a second time",
                    "moved: an analysis loaded twice");
            const std::string why = NameFits(ids_[k], a.name);
            if (!why.empty()) Add(1, Describe(k) + " holds S" + std::to_string(ids_[k]) + "'s values, but " + why,
                                  "moved: " + std::string(why.rfind("it carries", 0) == 0 ? "another row's name"
                                                                                          : "a name not its own"));
        }
    }

    // What became of a line: refused, or in a listed record.
    std::string Fate(int Line) const {
        for (const TDataFileRefusal& r : l_.refusals)
            if (Line >= r.Line && Line <= std::max(r.Line, r.LastLine)) return "refused: " + r.Reason;
        for (const auto& [a, b] : l_.records)
            if (Line >= a && Line <= b) return "it is in the record of lines " + std::to_string(a) + "-" + std::to_string(b);
        if (l_.outcome != "loaded") return "the file was not loaded (" + l_.outcome + ")";
        return "nothing is said of it";
    }
    // The same, without its numbers, for counting.
    std::string FateKey(int Line) const {
        std::string s = Fate(Line), out;
        for (char c : s)
            if (!(c >= '0' && c <= '9') || out.empty() || out.back() != 'N') out += (c >= '0' && c <= '9') ? 'N' : c;
        return out.substr(0, std::min(out.size(), std::size_t{90}));
    }

    void RuleTwo() {
        loadedRight_ = 0;
        for (const TLineInfo& li : lines_) {
            if (li.demand == TDemand::None || li.id == 0) continue;
            const auto at = std::find(ids_.begin(), ids_.end(), li.id);
            const std::string where = "line " + std::to_string(li.number) + " (" + Escaped(li.text) + "), " +
                                      DemandName(li.demand) + " (" + li.shape + "),";
            const std::string key = std::string(DemandName(li.demand)) + " (" + li.shape + ")";
            if (at == ids_.end()) {
                Add(2, where + " tells S" + std::to_string(li.id) + ", which does not load; " + Fate(li.number),
                    key + ": not loaded; " + FateKey(li.number));
                continue;
            }
            const std::size_t k = static_cast<std::size_t>(at - ids_.begin());
            const TLoadedAnalysis& a = l_.analyses[k];
            bool right = true;
            for (std::size_t p = 1; p <= n_; ++p) {
                if (!IsValue(p)) continue;
                const std::string t = TrimBlanks(li.fields[p - 1]);
                const double want = t.empty() ? 0.0 : std::stod(t);
                if (std::fabs(a.values[p - 1] - want) > 1e-9) {
                    Add(2, where + " loads as " + Describe(k) + ": its " + ColumnName(p) + " should be " + Number(want),
                        key + ": a value lost");
                    right = false;
                }
            }
            const std::string& own = li.fields[NameColumn() - 1];
            if (NameKey(own) != NameKey(a.name)) {
                Add(2, where + " loads as " + Describe(k) + ": its name should be \"" + Escaped(own) + "\"",
                    key + ": another name");
                right = false;
            }
            loadedRight_ += right;
        }
    }

    void RuleThree() {
        std::set<int> accounted;
        for (const TDataFileRefusal& r : l_.refusals) {
            if (r.Reason.empty())
                Add(3, "line " + std::to_string(r.Line) + " is refused without a reason", "a refusal without a reason");
            for (int k = r.Line; k <= std::max(r.Line, r.LastLine); ++k) accounted.insert(k);
        }
        for (const auto& [a, b] : l_.records)
            for (int k = a; k <= b; ++k) accounted.insert(k);
        // The lines an analysis takes its values from.
        for (std::size_t k = 0; k < ids_.size(); ++k) {
            std::set<int> from;
            for (std::size_t p = 1; p <= n_; ++p) {
                int id = 0;
                std::size_t c = 0;
                if (!IsValue(p) || !DecodeValue(l_.analyses[k].values[p - 1], id, c)) continue;
                if (const auto v = valueLine_.find({id, c}); v != valueLine_.end()) from.insert(v->second);
            }
            if (from.empty()) continue;
            accounted.insert(from.begin(), from.end());
            const int first = *from.begin(), last = *from.rbegin();
            const bool listed = std::any_of(l_.records.begin(), l_.records.end(),
                                            [&](const auto& r) { return r.first <= first && last <= r.second; });
            if (first != last && !listed)
                Add(3,
                    Describe(k) + " takes values from lines " + std::to_string(first) + " and " + std::to_string(last) +
                        ", but no record of those lines is listed",
                    "a record of several lines not listed");
        }
        for (const TLineInfo& li : lines_)
            if (!li.blank && accounted.count(li.number) == 0)
                Add(3,
                    "line " + std::to_string(li.number) + " (" + Escaped(li.text) +
                        ") neither loads, nor is refused, nor belongs to a listed record" +
                        (l_.outcome != "loaded" ? " (the file was not loaded: " + l_.outcome + ")" : ""),
                    "a line not accounted for");
    }

    // True when the file is judged by it.
    bool RuleFour() {
        sheetRecords_ = 0;
        if (!f_.WhollySheet()) return false;
        const std::size_t nameColumn = NameColumn();
        for (std::size_t r = 0; r < f_.rows.size(); ++r) {
            const TRow& row = f_.rows[r];
            if (row.blank) continue;
            const auto [first, last] = spans_[r];
            // A line inside one of the record's cells that is demanded by
            // itself (a pasted analysis line) is an analysis: the record is
            // not one. And a line of the record that reads by itself as a
            // typist's whole line under a name that is not the record's (nor
            // a piece of it) may be a row of its own: S1,"Etna /
            // Kilauea, Hekla",3.001,… is S1's note of two lines, or the line
            // of Kilauea after a note of S1 that never closes, whose values
            // S1 must not take. No reader can tell; nothing is demanded.
            // Whether a line's name is the record's, or a piece of it: its
            // name field lies in the record's name cell.
            bool notOne = false;
            const std::string text = RenderCells(row.cells, f_.columns, row.sheet, f_.quoteText, f_.delimiter);
            const std::vector<std::pair<std::size_t, std::size_t>> csv = CsvCells(text, f_.delimiter);
            const auto [nameFrom, nameTo] = csv[NameColumn() - 1];
            std::size_t from = 0;  // where the line starts in the record's text
            for (int k = first; k <= last && first != last; ++k) {
                const TLineInfo& li = lines_[static_cast<std::size_t>(k - headerLines_ - 1)];
                std::size_t field = from;
                for (std::size_t p = 1; p < NameColumn() && p <= li.plain.size(); ++p) field += li.plain[p - 1].size() + 1;
                const std::size_t fieldEnd = field + (NameColumn() <= li.plain.size() ? li.plain[NameColumn() - 1].size() : 0);
                const bool ownName = nameFrom <= field && fieldEnd <= nameTo;
                notOne = notOne || (li.cells.through && li.demand != TDemand::None) || (ReadsAsTypistLine(li) && !ownName);
                from += li.text.size();
                from += from + 1 < text.size() && text[from] == '\r' && text[from + 1] == '\n' ? 2 : 1;
            }
            if (notOne) continue;
            // And a record whose values and name come from two of its lines
            // that may each be a typist's row (MayBeTypedRow) is also the
            // text of two rows of a typist's (a stray quote on the first, an
            // inch mark on the second), whose values the record would mix,
            // or whose name would take the second row's text: no reader can
            // tell. The lines are those on which a value or the name begins
            // or ends (a name of several lines may end on such a row).
            const auto lineAt = [&](std::size_t At) {
                int line = first;
                for (std::size_t x = 0; x < At && x < text.size(); ++x)
                    if (text[x] == '\n' || (text[x] == '\r' && (x + 1 >= text.size() || text[x + 1] != '\n'))) ++line;
                return line;
            };
            // The lines a typed row may take, ending on a line: the line by
            // itself, or, where it closes a cell and opens another, the
            // record's lines up to it, read as the record's cells before that
            // one and the line's own fields from the opening quote on (a typed
            // row whose cell quoted by hand runs over lines, a stray quote
            // after it); or beginning on it (below). Two such rows must take
            // different lines.
            std::set<std::pair<int, int>> rows;
            const auto mayBeRow = [&](int Line) {
                if (MayBeTypedRow(lines_[static_cast<std::size_t>(Line - headerLines_ - 1)].plain))
                    rows.insert({Line, Line});
                for (std::size_t q = 2; q <= n_ && q <= csv.size(); ++q) {
                    std::size_t at = csv[q - 1].first;
                    while (at < text.size() && IsBlank(text[at], f_.delimiter)) ++at;
                    if (at >= text.size() || text[at] != '"' || lineAt(at) != Line || Line == first)
                        continue;
                    std::size_t stop = at;
                    while (stop < text.size() && text[stop] != '\n' && text[stop] != '\r') ++stop;
                    std::vector<std::string> fields(row.cells.begin(), row.cells.begin() + static_cast<std::ptrdiff_t>(q - 1));
                    for (std::string& rest : PlainFields(std::string_view(text).substr(at, stop - at), f_.delimiter))
                        fields.push_back(std::move(rest));
                    if (MayBeTypedRow(fields)) rows.insert({first, Line});
                }
                // Or, beginning on the line where it closes a cell opened on
                // an earlier line, the record's lines from it, read as the
                // line's own fields up to the cell's end and the record's
                // cells after it (a typed row whose cell quoted by hand runs
                // over lines, after a row of its own).
                for (std::size_t q = 1; q < n_ && q < csv.size() && Line != first; ++q) {
                    const auto [start, end] = csv[q - 1];
                    if (end == start || lineAt(end - 1) != Line || lineAt(start) >= Line) continue;
                    std::size_t from = end;
                    while (from > 0 && text[from - 1] != '\n' && text[from - 1] != '\r') --from;
                    std::vector<std::string> fields = PlainFields(std::string_view(text).substr(from, end - from), f_.delimiter);
                    fields.insert(fields.end(), row.cells.begin() + static_cast<std::ptrdiff_t>(q), row.cells.end());
                    if (MayBeTypedRow(fields)) rows.insert({Line, last});
                }
            };
            for (std::size_t p = 1; p <= n_ && first != last; ++p) {
                if (!(IsValue(p) && !TrimBlanks(row.cells[p - 1]).empty()) && p != NameColumn()) continue;
                const auto [start, end] = csv[p - 1];
                for (const int line : {lineAt(start), lineAt(end > start ? end - 1 : start)}) mayBeRow(line);
            }
            bool twoRows = false;
            for (const auto& [a1, b1] : rows)
                for (const auto& [a2, b2] : rows) twoRows = twoRows || b1 < a2;
            if (twoRows) continue;
            ++sheetRecords_;
            const std::string where = "the spreadsheet's record of lines " + std::to_string(first) + "-" +
                                      std::to_string(last) + " (S" + std::to_string(row.id) + ")";
            const std::string key = std::string("spreadsheet record of ") + (first == last ? "one line" : "several lines");
            const auto at = std::find(ids_.begin(), ids_.end(), row.id);
            if (at == ids_.end()) {
                Add(4, where + " does not load; " + Fate(first), key + ": not loaded; " + FateKey(first));
                continue;
            }
            const std::size_t k = static_cast<std::size_t>(at - ids_.begin());
            const std::string& name = row.cells[nameColumn - 1];
            if (NameKey(name, true) != NameKey(l_.analyses[k].name, true))
                Add(4, where + " loads as " + Describe(k) + ", named \"" + Escaped(name) + "\" in the file",
                    key + ": another name");
            for (std::size_t p = 1; p <= n_; ++p) {
                if (!IsValue(p)) continue;
                const std::string t = TrimBlanks(row.cells[p - 1]);
                const double want = t.empty() ? 0.0 : std::stod(t);
                if (std::fabs(l_.analyses[k].values[p - 1] - want) > 1e-9)
                    Add(4, where + " loads as " + Describe(k) + ": its " + ColumnName(p) + " is " + Number(want) +
                               " in the file",
                        key + ": a value lost");
            }
        }
        return true;
    }

    const TFile& f_;
    const TLoad& l_;
    std::size_t n_;
    int headerLines_ = 1;
    std::map<int, TTruth> truths_;
    std::vector<std::pair<int, int>> spans_;  // the lines of each row
    std::vector<TLineInfo> lines_;             // the lines after the header
    std::map<std::pair<int, std::size_t>, int> valueLine_;  // (analysis, column) -> the line of its value
    std::vector<int> ids_;                     // of each loaded analysis
    std::size_t loadedRight_ = 0, sheetRecords_ = 0;
    std::vector<TViolation> out_;
};

}  // namespace klv::test::typed
