#pragma once
// The judge of the random test of data files (typed_files_test.cpp): what a
// file written by typed_files_generator.h must load as. It knows each file's
// truth, the analyses its rows and pasted lines stand for (a value tells its
// analysis and column), and holds the reader to three rules:
//  1. No value moves. Each analysis that loads is one of the file's, once,
//     under its own name (quotes, blanks and line breaks aside), and every
//     value it loads is its own, in its own column. A value of its own that
//     loads as 0, and a mark of a value not determined, is listed as changed.
//  2. What a line or record tells, it loads (it is demanded):
//     a. a line without quotes that is a whole row (the header's fields, a
//        number, a mark or nothing in each value column, SiO2, FeO, MgO and
//        CaO numbers), where every row of the file has as many fields (two
//        such lines where they end with the delimiter), and, if its last
//        field is empty, no line ends with the delimiter;
//     b. a typed row, whole on its line with its quotes as characters, whose
//        quotes no spreadsheet writes: cut as the file is cut (below), the
//        line is a record by itself and no quote on it opens a cell; not
//        where it ends with the delimiter and a field that a quote begins,
//        joined with the next, leaves it the header's fields;
//     c. a record of a file that Python's csv module wrote whole, unless
//        rows may stand in it: each of its lines lies in a reading of the
//        header's fields less one or more (the line, or the record's lines up
//        to one on which a cell opens or from one on which a cell closes, its
//        field in the header's empty last column aside, that quote and those
//        before the closing one characters) or holds no quote but doubled
//        ones (a heading or a comment may stand between rows), or a line of
//        it without quotes is a whole row (2a), or one that closes a cell,
//        read with the record after it or its quotes characters, is a row of
//        a name or a value not the record's (a name's last line its name),
//        or its first line, of too few fields to be a row, opens its cell
//        with a quote alone before the delimiter (a typist's ditto mark).
//  3. Every line that is not blank loads, is refused with a reason, or lies
//     in a listed record of several lines.
// The file is cut as a spreadsheet writes it: a quote at a field's start (a
// quote alone before the delimiter aside, but on a record's first line of too
// few fields to be a row where a later line closes it) opens a cell where the
// next quote closes it with only blanks after it before the delimiter or the
// line's end (not alone in its field at the end of a later line), "" inside
// being a quote; every other quote is a character.

#include <algorithm>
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
    std::vector<std::pair<int, int>> records;              // listed records of several lines
    std::vector<std::pair<std::string, std::string>> changed;  // values listed as changed: sample, column
    std::vector<std::string> boxes;
};

// ---- reading the text ------------------------------------------------------------------

inline std::string TrimBlanks(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return std::string(s);
}

// A name as the reader keeps it, for comparing: the characters a field keeps
// (no Tab among them), without quotes, a line break read as a blank, runs of
// blanks one blank, trimmed.
inline std::string NameKey(std::string_view s) {
    std::string out;
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (ch == '\r' || ch == '\n') ch = ' ';
        const bool kept = ch == ' ' || (c >= 32 && c <= 58) || (c >= 65 && c <= 90) || c == 95 || (c >= 97 && c <= 122);
        if (!kept || ch == '"') continue;
        if (ch == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += ch;
    }
    return TrimBlanks(out);
}

inline bool IsBlank(char c, char D) { return static_cast<unsigned char>(c) <= ' ' && c != D; }

inline std::vector<std::string> PlainFields(std::string_view Line, char D) {
    std::vector<std::string> fields;
    for (std::size_t i = 0;;) {
        const std::size_t e = Line.find(D, i);
        fields.emplace_back(Line.substr(i, e == std::string_view::npos ? std::string_view::npos : e - i));
        if (e == std::string_view::npos) return fields;
        i = e + 1;
    }
}

inline std::size_t PlainCount(std::string_view Line, char D) {
    return static_cast<std::size_t>(std::count(Line.begin(), Line.end(), D)) + 1;
}

// Whether a quote at a field's start of Line has only blanks after it and then
// the delimiter.
inline bool HasDittoMark(std::string_view Line, char D) {
    for (std::size_t q = Line.find('"'); q != std::string_view::npos; q = Line.find('"', q + 1)) {
        std::size_t b = q, a = q + 1;
        while (b > 0 && IsBlank(Line[b - 1], D)) --b;
        while (a < Line.size() && IsBlank(Line[a], D)) ++a;
        if ((b == 0 || Line[b - 1] == D) && a < Line.size() && Line[a] == D) return true;
    }
    return false;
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

inline bool IsMark(std::string_view Field) {
    const std::string t = TrimBlanks(Field);
    for (const char* m : {"n.d.", "bdl", "<0.01", "-", "NaN", "n/d", "b.d", "N.D."})
        if (t == m) return true;
    return false;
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
    std::size_t lines = 0;         // lines after the header, not blank
    std::size_t demanded[3] = {};  // by rule 2: a, b, c
    std::size_t analyses = 0;      // analyses loaded
    std::size_t records = 0;       // listed records of several lines
    std::size_t refused = 0;       // refused lines
};

// The demands of rule 2.
enum class TDemand { None, NoQuotes, TypistQuotes, SheetRecord };

inline const char* DemandName(TDemand D) {
    switch (D) {
        case TDemand::NoQuotes: return "a line without quotes (2a)";
        case TDemand::TypistQuotes: return "a line of a typist's quotes (2b)";
        case TDemand::SheetRecord: return "a spreadsheet's record (2c)";
        case TDemand::None: break;
    }
    return "nothing";
}

class TJudge {
public:
    TJudge(const TFile& F, const TLoad& L) : f_(F), l_(L), n_(F.columns.size()) {}

    std::vector<TViolation> Run(TTally* Tally = nullptr) {
        Learn();
        RuleOne();
        RuleTwo();
        RuleThree();
        if (Tally) {
            ++Tally->files;
            for (const TLine& li : lines_) Tally->lines += !li.blank;
            for (const TTruth& t : truths_)
                if (t.demand != TDemand::None) ++Tally->demanded[static_cast<int>(t.demand) - 1];
            Tally->analyses += l_.analyses.size();
            Tally->records += l_.records.size();
            Tally->refused += l_.refusals.size();
        }
        return out_;
    }

    // The demand on each analysis of the file, in the order of its rows.
    std::vector<TDemand> Demands() {
        Learn();
        std::vector<TDemand> d;
        for (const TTruth& t : truths_) d.push_back(t.demand);
        return d;
    }

    // What the judge made of each analysis, for a report.
    std::vector<std::string> Readings() {
        Learn();
        std::vector<std::string> r;
        for (const TTruth& t : truths_)
            r.push_back("S" + std::to_string(t.id) + " (lines " + std::to_string(t.first) + "-" +
                        std::to_string(t.last) + "): " +
                        (t.demand != TDemand::None ? std::string("demanded, ") + DemandName(t.demand)
                                                   : "not demanded: " + t.why));
        return r;
    }

private:
    // An analysis of the file: a row's, or a line's pasted into a cell.
    struct TTruth {
        int id = 0;
        const TRow* row = nullptr;
        std::string name;
        bool nameKnown = true;
        std::vector<std::string> cells;  // as meant (empty when not known)
        int first = 0, last = 0;         // its lines
        TDemand demand = TDemand::None;
        std::string why;  // why it is not demanded
    };
    struct TLine {
        std::string text;
        bool blank = false;
        bool quotes = false;
        // As the file is cut: the record it begins (0: it lies inside one),
        // the line the record ends on, and whether a cell opens on it.
        bool starts = false;
        int recordLast = 0;
        bool opens = false;
    };

    void Violation(int Rule, const std::string& Text, std::string Key) {
        out_.push_back({Rule, Text, std::move(Key)});
    }

    std::string ColumnName(std::size_t P) const { return f_.columns[P].header; }

    bool IsBlankLine(const std::string& t) const {
        return std::all_of(t.begin(), t.end(), [&](char c) {
            return static_cast<unsigned char>(c) <= ' ' || c == f_.delimiter || c == '"';
        });
    }

    // The lines after the header and the truths, with where each stands.
    void Learn() {
        if (learned_) return;
        learned_ = true;
        const std::string text = RenderText(f_);
        std::vector<std::string> all = SplitLines(text);
        // The header's own lines.
        std::string header = RenderCells(f_.headerCells, std::vector<TColumn>(n_), f_.headerSheet, f_.quoteText,
                                         f_.delimiter);
        headerLines_ = static_cast<int>(SplitLines(header + "\n").size());
        for (std::size_t k = static_cast<std::size_t>(headerLines_); k < all.size(); ++k) {
            TLine li;
            li.text = all[k];
            li.quotes = li.text.find('"') != std::string::npos;
            li.blank = IsBlankLine(li.text);
            lines_.push_back(std::move(li));
        }
        // Where each row stands.
        int line = headerLines_ + 1;
        for (const TRow& r : f_.rows) {
            const std::string rt = RenderRow(f_, r);
            const int count = std::max<int>(1, static_cast<int>(SplitLines(rt + "\n").size()));
            if (!r.blank) {
                TTruth t;
                t.id = r.id;
                t.row = &r;
                t.name = r.name;
                t.nameKnown = !r.meant.empty();
                t.cells = r.meant;
                t.first = line;
                t.last = line + count - 1;
                truths_.push_back(t);
                for (std::size_t k = 0; k < r.pasted.size(); ++k) {
                    TTruth p;
                    p.id = r.pasted[k].first;
                    p.row = &r;
                    p.name = r.pasted[k].second;
                    p.nameKnown = k < r.pastedCells.size();
                    if (k < r.pastedCells.size()) p.cells = r.pastedCells[k];
                    // Its line: the one that holds its first value.
                    p.first = p.last = 0;
                    for (int j = line; j < line + count; ++j)
                        if (Holds(j, p.id)) {
                            p.first = p.last = j;
                            break;
                        }
                    truths_.push_back(p);
                }
            }
            line += count;
        }
        Cut();
        for (TTruth& t : truths_) Demand(t);
    }

    // The line J (numbered as in the file) holds a value of analysis Id.
    bool Holds(int J, int Id) const {
        const std::size_t k = static_cast<std::size_t>(J - headerLines_ - 1);
        if (J <= headerLines_ || k >= lines_.size()) return false;
        for (const std::string& piece : PlainFields(lines_[k].text, f_.delimiter)) {
            int id = 0;
            std::size_t c = 0;
            if (DecodeText(piece, id, c) && id == Id) return true;
        }
        return false;
    }

    const TLine& At(int J) const { return lines_[static_cast<std::size_t>(J - headerLines_ - 1)]; }

    // The file cut into records, as its rule says (see above).
    void Cut() {
        const char D = f_.delimiter;
        std::size_t i = 0;
        while (i < lines_.size()) {
            std::size_t j = i;  // the line the record has reached
            std::size_t p = 0;
            lines_[i].starts = true;
            records_.push_back({});
            TRecord& rec = records_.back();
            rec.first = i;
            // A ditto mark opens a cell that closes on a later line where its
            // line, a record by itself so, has too few fields to be a row.
            bool dittoOpens = false;
            for (;;) {
                const std::string& s = lines_[j].text;
                std::size_t k = p;
                while (k < s.size() && IsBlank(s[k], D)) ++k;
                bool cell = false;
                if (k < s.size() && s[k] == '"') {
                    std::size_t after = k + 1;
                    while (after < s.size() && IsBlank(s[after], D)) ++after;
                    const bool ditto = after < s.size() && s[after] == D;
                    // Its closing quote: the next quote not one of a pair.
                    std::size_t cj = j, cq = k + 1;
                    bool found = false;
                    while ((!ditto || (dittoOpens && j == i)) && cj < lines_.size() && cj - j <= 1000) {
                        const std::string& t = lines_[cj].text;
                        const std::size_t q = t.find('"', cq);
                        if (q == std::string::npos) {
                            ++cj;
                            cq = 0;
                            continue;
                        }
                        if (q + 1 < t.size() && t[q + 1] == '"') {
                            cq = q + 2;
                            continue;
                        }
                        std::size_t e = q + 1;
                        while (e < t.size() && IsBlank(t[e], D)) ++e;
                        std::size_t b = q;
                        while (b > 0 && IsBlank(t[b - 1], D)) --b;
                        const bool opens = cj > j && e >= t.size() && b > 0 && t[b - 1] == D;
                        if ((e >= t.size() || t[e] == D) && !opens && (!ditto || cj > j)) {
                            found = true;
                            cq = e;
                        }
                        break;
                    }
                    if (found) {
                        cell = true;
                        lines_[j].opens = true;
                        // A row may stand up to the line that opens a cell, or
                        // from the line that closes one.
                        if (j > i && cj > j)
                            rec.rows.push_back({i, j, rec.fields + PlainCount(std::string_view(s).substr(k), D)});
                        if (cj > j) rec.closes.push_back({cj, rec.fields});
                        ++rec.fields;
                        j = cj;
                        if (cq >= lines_[j].text.size()) break;
                        p = cq + 1;
                    }
                }
                if (!cell) {
                    const std::size_t e = s.find(D, p);
                    ++rec.fields;
                    if (e == std::string::npos) {
                        const std::string& first = lines_[i].text;
                        if (j > i || dittoOpens || PlainCount(first, D) + 1 >= n_ || !HasDittoMark(first, D)) break;
                        dittoOpens = true;
                        j = i;
                        p = 0;
                        rec = TRecord{};
                        rec.first = i;
                        continue;
                    }
                    p = e + 1;
                }
            }
            rec.last = j;
            rec.ditto = dittoOpens;
            for (const auto& [line, before] : rec.closes)
                if (line < j) {
                    // The closing line's fields up to its closing quote, then the record's after the cell
                    // but the one in the header's empty last column.
                    const std::string& t = lines_[line].text;
                    std::size_t q = t.find('"');
                    while (q != std::string::npos && q + 1 < t.size() && t[q + 1] == '"') q = t.find('"', q + 2);
                    const std::size_t upTo = q == std::string::npos ? t.size() : q;
                    const std::size_t after =
                        rec.fields - before - 1 - (f_.headerTrailing && before < n_ && n_ < rec.fields ? 1 : 0);
                    rec.rows.push_back({line, j, PlainCount(std::string_view(t).substr(0, upTo), D) + after});
                }
            for (std::size_t k = i; k <= j; ++k) lines_[k].recordLast = static_cast<int>(j);
            i = j + 1;
        }
    }

    // Whether rows may stand in the record that begins on line I (0-based).
    bool RowsMayStand(std::size_t I, const TTruth& T) const {
        for (const TRecord& r : records_) {
            if (r.first != I) continue;
            if (r.last == r.first) return false;
            if (r.ditto) return true;  // its first line, a typist's, holds a ditto mark
            std::vector<bool> covered(r.last - r.first + 1, false);
            for (std::size_t k = r.first; k <= r.last; ++k) {
                const TLine& li = lines_[k];
                const bool own = !li.blank && PlainCount(li.text, f_.delimiter) + 1 >= n_;
                // A line whose every quote is doubled lies wholly inside a cell.
                bool paired = true;
                for (std::size_t q = li.text.find('"'); q != std::string::npos && paired; q = li.text.find('"', q + 2))
                    paired = q + 1 < li.text.size() && li.text[q + 1] == '"';
                covered[k - r.first] = li.blank || own || paired;
                if (!li.quotes && !li.blank) {
                    for (const TTruth& t : truths_)
                        if (t.first == t.last && t.first == static_cast<int>(k) + headerLines_ + 1 && t.id != T.id &&
                            WholeRow(li.text, t.id))
                            return true;
                }
            }
            for (const TPart& p : r.rows)
                if (p.fields + 1 >= n_)
                    for (std::size_t k = p.first; k <= p.last; ++k) covered[k - r.first] = true;
            if (std::all_of(covered.begin(), covered.end(), [](bool c) { return c; })) return true;
            // A line that closes a cell of several lines, read with the
            // record after that cell or with every quote a character, that is
            // a row with a name or a value not the record's: where the cell is
            // the name's, its name is the line up to the closing quote.
            for (const auto& [line, before] : r.closes) {
                if (T.cells.size() < n_ || before >= n_) continue;
                const std::string& t = lines_[line].text;
                std::size_t q = t.find('"');  // the closing quote: the first not of a pair
                while (q != std::string::npos && q + 1 < t.size() && t[q + 1] == '"') q = t.find('"', q + 2);
                if (q == std::string::npos) continue;
                std::vector<std::string> part = PlainFields(std::string_view(t).substr(0, q + 1), f_.delimiter);
                part.insert(part.end(), T.cells.begin() + static_cast<std::ptrdiff_t>(before + 1), T.cells.end());
                const bool name = f_.columns[before].kind == TColumnKind::Name;
                std::size_t b = 0;  // the name's last line: its blanks aside, not the delimiter
                while (b < q && IsBlank(t[b], f_.delimiter)) ++b;
                const std::string own = name ? t.substr(b, q + 1 - b) : T.name;
                if (OtherRow(part, T, own) || OtherRow(PlainFields(t, f_.delimiter), T, own)) return true;
            }
            return false;
        }
        return false;
    }

    // Whether Fields make a row of the header's fields (or more) that fits,
    // a number or a mark or nothing in each value column and a number in
    // those no analysis lacks, with another name than Name or a value other
    // than T's.
    bool OtherRow(const std::vector<std::string>& Fields, const TTruth& T, const std::string& Name) const {
        if (Fields.size() < n_) return false;
        bool other = false;
        for (std::size_t p = 0; p < n_; ++p) {
            const TColumn& c = f_.columns[p];
            const std::string t = TrimBlanks(Fields[p]);
            if (c.kind == TColumnKind::Name) {
                // Its quotes aside: a name quoted whole is the same name.
                const auto bare = [&](std::string x) {
                    std::erase(x, '"');
                    std::size_t b = 0, e = x.size();
                    while (b < e && IsBlank(x[b], f_.delimiter)) ++b;
                    while (e > b && IsBlank(x[e - 1], f_.delimiter)) --e;
                    return x.substr(b, e - b);
                };
                other = other || bare(t) != bare(Name);
                continue;
            }
            if (c.kind != TColumnKind::Value) continue;
            const bool number = !t.empty() && t.find_first_not_of("0123456789.,") == std::string::npos &&
                                std::isdigit(static_cast<unsigned char>(t.front()));
            if (c.major ? !number : !(t.empty() || number || IsMark(t))) return false;
            other = other || p >= T.cells.size() || t != TrimBlanks(T.cells[p]);
        }
        return other;
    }

    // Whether the cells of a line (every quote a character) make a whole row
    // of analysis Id (and the empty field after the delimiter at its end).
    bool WholeRow(const std::string& Line, int Id) const {
        std::vector<std::string> fields = PlainFields(Line, f_.delimiter);
        if (f_.trailing) {
            if (fields.size() != n_ + 1 || !TrimBlanks(fields.back()).empty()) return false;
            fields.pop_back();
        }
        if (fields.size() != n_) return false;
        for (std::size_t p = 0; p < n_; ++p) {
            const TColumn& c = f_.columns[p];
            if (c.kind != TColumnKind::Value) continue;
            const std::string t = TrimBlanks(fields[p]);
            int id = 0;
            std::size_t col = 0;
            if (DecodeText(t, id, col)) {
                if (id != Id || col != p + 1) return false;
            } else if (c.major || !(t.empty() || IsMark(t))) {
                return false;
            }
        }
        return true;
    }

    // A line of the header's fields and the empty one after the delimiter at
    // its end, one of whose named fields begins with a quote: that
    // field and the next may be one cell quoted by hand that holds the
    // delimiter, its closing quote forgotten, in a row of the header's fields
    // whose last is empty. The two are the same text.
    bool QuoteJoinsToARow(const std::string& Line) const {
        const std::vector<std::string> fields = PlainFields(Line, f_.delimiter);
        for (std::size_t k = 0; k < n_ && k + 1 < fields.size(); ++k) {
            const std::string t = TrimBlanks(fields[k]);
            if (t.size() >= 2 && t.front() == '"') return true;
        }
        return false;
    }

    // Where rows end with the delimiter, the reader reads the field beyond
    // the header's only where every line is as long, and two lines at least
    // end so (two lines without quotes).
    bool SameCounts() const {
        if (!f_.trailing || f_.headerTrailing) return true;
        std::set<std::size_t> counts;
        std::size_t ends = 0;  // lines without quotes that end with the delimiter
        for (const TLine& li : lines_)
            if (!li.blank) {
                const std::vector<std::string> fields = PlainFields(li.text, f_.delimiter);
                counts.insert(fields.size());
                ends += !li.quotes && TrimBlanks(fields.back()).empty();
            }
        return counts.size() == 1 && ends >= 2;
    }

    // A line of the header's fields whose last is empty, where another line
    // has fields beyond the header's, all empty (ends with the delimiter): it
    // may be a row that ends so, a cell left out.
    bool MayLackACell(const std::string& Line) const {
        const std::size_t F = n_ + (f_.headerTrailing ? 1 : 0);
        const std::vector<std::string> fields = PlainFields(Line, f_.delimiter);
        if (fields.size() != F || !TrimBlanks(fields.back()).empty()) return false;
        for (const TLine& li : lines_) {
            if (li.blank) continue;
            const std::vector<std::string> other = PlainFields(li.text, f_.delimiter);
            if (other.size() > F && std::all_of(other.begin() + static_cast<std::ptrdiff_t>(F), other.end(),
                                                [](const std::string& x) { return TrimBlanks(x).empty(); }))
                return true;
        }
        // A record of several lines that does.
        for (const TRecord& r : records_) {
            const std::string& last = lines_[r.last].text;
            const std::size_t d = last.rfind(f_.delimiter);
            if (r.fields > F && d != std::string::npos && TrimBlanks(std::string_view(last).substr(d + 1)).empty())
                return true;
        }
        return false;
    }

    void Demand(TTruth& T) {
        if (T.first == 0) {
            T.why = "no line holds its values";
            return;
        }
        const TLine& first = At(T.first);
        const std::size_t k = static_cast<std::size_t>(T.first - headerLines_ - 1);
        if (T.first == T.last && !first.quotes) {
            if (!WholeRow(first.text, T.id)) {
                T.why = "its line is no whole row";
                return;
            }
            if (!SameCounts()) {
                T.why = "the rows that end with the delimiter are not all as long";
                return;
            }
            if (MayLackACell(first.text)) {
                T.why = "another line ends with the delimiter, and its last field is empty";
                return;
            }
            T.demand = TDemand::NoQuotes;
            return;
        }
        if (T.row == nullptr) return;
        if (!T.row->sheet && T.first == T.last) {
            if (!WholeRow(first.text, T.id)) {
                T.why = "read with its quotes as characters, its line is no whole row";
            } else if (f_.trailing && QuoteJoinsToARow(first.text)) {
                T.why = "a field a quote opens, joined with the next, leaves the header's fields";
            } else if (!first.starts || first.recordLast != static_cast<int>(k) || first.opens) {
                T.why = "a quote on its line opens or closes a cell";
            } else if (!SameCounts()) {
                T.why = "the rows that end with the delimiter are not all as long";
            } else if (MayLackACell(first.text)) {
                T.why = "another line ends with the delimiter, and its last field is empty";
            } else {
                T.demand = TDemand::TypistQuotes;
            }
            return;
        }
        if (f_.WhollySheet() && T.row->id == T.id && T.row->pasted.empty()) {
            if (!first.starts || first.recordLast != T.last - headerLines_ - 1) {
                T.why = "the file's cut does not make its lines one record";
            } else if (RowsMayStand(k, T)) {
                T.why = "rows may stand in its record";
            } else {
                T.demand = TDemand::SheetRecord;
            }
            return;
        }
        T.why = T.row->sheet ? "its row is no spreadsheet's record of a file written whole" : "a typed row over lines";
    }

    void RuleOne() {
        std::set<int> seen;
        for (const TLoadedAnalysis& a : l_.analyses) {
            int id = 0;
            bool bad = false;
            for (std::size_t p = 0; p < n_; ++p) {
                if (a.values[p] <= 0) continue;
                int vid = 0;
                std::size_t col = 0;
                if (!DecodeValue(a.values[p], vid, col)) {
                    Violation(1, Describe(a) + ": its " + ColumnName(p) + " " + Number(a.values[p]) +
                                     " is no value the file writes",
                              "moved: a number that is no value of the file");
                    bad = true;
                    continue;
                }
                if (col != p + 1) {
                    Violation(1, Describe(a) + ": its " + ColumnName(p) + " is the value of column " +
                                     std::to_string(col),
                              "moved: a value in another column");
                    bad = true;
                }
                if (id != 0 && vid != id) {
                    Violation(1, Describe(a) + " holds values of two analyses", "moved: values of two analyses");
                    bad = true;
                }
                id = id == 0 ? vid : id;
            }
            if (bad || id == 0) continue;
            const TTruth* t = Truth(id);
            if (!t) {
                Violation(1, Describe(a) + " is no analysis of the file", "moved: no analysis of the file");
                continue;
            }
            if (!seen.insert(id).second) Violation(1, Describe(a) + " loads twice", "loaded twice");
            if (t->nameKnown && NameKey(a.name) != NameKey(t->name))
                Violation(1, Describe(a) + " holds S" + std::to_string(id) + "'s values under another name than \"" +
                                 Escaped(t->name) + "\"",
                          "moved: a name not its own");
            // Its own values that load as 0, and its marks, are listed.
            for (std::size_t p = 0; p < n_; ++p) {
                if (f_.columns[p].kind != TColumnKind::Value || a.values[p] > 0) continue;
                const std::string cell = p < t->cells.size() ? TrimBlanks(t->cells[p]) : std::string();
                int vid = 0;
                std::size_t col = 0;
                const bool own = DecodeText(cell, vid, col);
                if (!own && !IsMark(cell)) continue;
                const bool listed = std::any_of(l_.changed.begin(), l_.changed.end(), [&](const auto& c) {
                    return c.first == a.name && TrimBlanks(c.second) == f_.columns[p].header;
                });
                if (!listed)
                    Violation(1, Describe(a) + ": its " + ColumnName(p) + " \"" + cell + "\" loads as 0 unlisted",
                              own ? "lost: a value of its own loads as 0" : "a mark loads without a word");
            }
        }
    }

    void RuleTwo() {
        for (const TTruth& t : truths_) {
            if (t.demand == TDemand::None) continue;
            const bool loaded = std::any_of(l_.analyses.begin(), l_.analyses.end(), [&](const TLoadedAnalysis& a) {
                for (std::size_t p = 0; p < n_; ++p) {
                    int id = 0;
                    std::size_t c = 0;
                    if (a.values[p] > 0 && DecodeValue(a.values[p], id, c)) return id == t.id;
                }
                return false;
            });
            if (!loaded)
                Violation(2, "S" + std::to_string(t.id) + " (lines " + std::to_string(t.first) + "-" +
                                 std::to_string(t.last) + "), " + DemandName(t.demand) + ", does not load" +
                                 RefusalOf(t.first),
                          std::string(DemandName(t.demand)) + " does not load");
        }
    }

    void RuleThree() {
        std::vector<bool> accounted(lines_.size(), false);
        const auto mark = [&](int a, int b) {
            for (int j = a; j <= std::max(a, b); ++j) {
                const std::size_t k = static_cast<std::size_t>(j - headerLines_ - 1);
                if (j > headerLines_ && k < accounted.size()) accounted[k] = true;
            }
        };
        for (const TDataFileRefusal& r : l_.refusals) mark(r.Line, r.LastLine);
        for (const auto& [a, b] : l_.records) mark(a, b);
        for (const TLoadedAnalysis& a : l_.analyses)
            for (std::size_t p = 0; p < n_; ++p) {
                int id = 0;
                std::size_t c = 0;
                if (a.values[p] > 0 && DecodeValue(a.values[p], id, c))
                    for (std::size_t k = 0; k < lines_.size(); ++k)
                        if (Holds(static_cast<int>(k) + headerLines_ + 1, id)) accounted[k] = true;
            }
        // A refusal list is cut short only in files far larger than these.
        if (l_.outcome != "loaded" && l_.outcome != "refused") return;
        for (std::size_t k = 0; k < lines_.size(); ++k)
            if (!lines_[k].blank && !accounted[k])
                Violation(3,
                          "line " + std::to_string(k + static_cast<std::size_t>(headerLines_) + 1) + " (" +
                              Escaped(lines_[k].text) + ") neither loads, nor is refused, nor lies in a listed record",
                          "a line not accounted for");
    }

    const TTruth* Truth(int Id) const {
        for (const TTruth& t : truths_)
            if (t.id == Id) return &t;
        return nullptr;
    }

    std::string RefusalOf(int Line) const {
        for (const TDataFileRefusal& r : l_.refusals)
            if (r.Line <= Line && Line <= std::max(r.Line, r.LastLine)) return "; refused: " + r.Reason;
        return "";
    }

    std::string Describe(const TLoadedAnalysis& A) const {
        std::string s = "analysis \"" + Escaped(A.name) + "\" (";
        bool first = true;
        for (std::size_t p = 0; p < n_; ++p) {
            if (f_.columns[p].kind != TColumnKind::Value) continue;
            s += (first ? "" : ", ") + ColumnName(p) + " " + Number(A.values[p]);
            first = false;
        }
        return s + ")";
    }

    // A reading of part of a record: its lines, and its fields.
    struct TPart {
        std::size_t first = 0, last = 0, fields = 0;
    };
    struct TRecord {
        std::size_t first = 0, last = 0;
        std::size_t fields = 0;
        std::vector<TPart> rows;  // the readings up to a line on which a cell opens, or from one on which one closes
        std::vector<std::pair<std::size_t, std::size_t>> closes;  // a cell's closing line, the fields before it
        bool ditto = false;  // a quote alone before the delimiter on its first line opens a cell
    };

    const TFile& f_;
    const TLoad& l_;
    std::size_t n_;
    bool learned_ = false;
    int headerLines_ = 1;
    std::vector<TLine> lines_;
    std::vector<TTruth> truths_;
    std::vector<TRecord> records_;
    std::vector<TViolation> out_;
};

}  // namespace klv::test::typed
