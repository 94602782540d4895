// The random test of typed data files: files written as people type them and
// as spreadsheets write them (typed_files_generator.h) are read, and what
// loads is judged by four rules:
//  1. no value loads under another analysis or in another column;
//  2. a line that reads as a whole analysis by itself loads as its own
//     analysis with its own values (the last line of a name typed over lines
//     may carry the longer name);
//  3. every line loads, is refused with its reason, or belongs to a listed
//     record of several lines (blank lines pass without a word);
//  4. a file written wholly with a spreadsheet's quoting loads exactly as a
//     CSV reader reads it (a line break in a cell read as a blank), unless a
//     line inside one of its quoted cells reads as an analysis line by itself.
// A line "reads whole by itself" in its CSV reading when that reading is
// clean (every quote at a cell's start closes before the delimiter or the
// line's end, only blanks after it), else with every quote a character: it
// has at least the header's fields and nothing beyond them. Rule 2 asks for
// its own values only when that reading puts the line's values in their
// columns; a reading that shifts them must not load (rule 1). Rule 2 leaves
// alone the lines that no rule calls whole or not: blank fields beyond the
// header's, a quote that opens in a field's middle and closes in a later one
// (a name quoted in part, or two inch marks), and a line read with its quotes
// as characters whose field count is made up by a cell quoted whole, on the
// line or over the lines after it, that holds the delimiter (the row one
// field short).
//
// make test runs the seeds 1..FixedSeeds. KELVATUN_TYPED_FILES=N reads the
// files of the seeds 1..N instead (KELVATUN_TYPED_FILES_FROM=S starts at S),
// and prints every failing seed with the smallest file of its model that
// still breaks the same rule.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/exceptions.h"
#include "core/program_state.h"
#include "core/window_link_recorder.h"
#include "data_file_listing.h"
#include "files/data_file.h"
#include "support/scratch_dir.h"
#include "typed_files_generator.h"

using namespace klv;
using namespace klv::test::typed;

namespace {

constexpr std::uint64_t FixedSeeds = 400;

// ---- reading a file ----------------------------------------------------------------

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

double LoadedValue(const TAssemblage& S, int Entry) {
    if (S.Data.empty()) return 0.0;
    if (Entry <= 11) return S.Data[0].Val[Entry + 1];
    if (Entry <= 19) return S.Data[0].Volatiles[Entry - 11].value;
    return 0.0;
}

TLoad Load(const std::string& Path, const TFile& F) {
    ResetProgramState();
    ClearDataFileColumns();
    Options.CSV_Delimiter = F.csvDelimiter;
    Options.DecimalSeparator = '.';
    InstallDataFileQuestion({});
    TWindowLinkRecorder link;
    std::vector<TDataFileRepair> repairs;
    TLoad L;
    std::size_t refused = 0;
    {
        TScopedWindowLink scoped(link);
        try {
            L.outcome = ReadDataFile(Path, &repairs, &L.refusals, &refused) ? "loaded" : "refused";
        } catch (const std::exception& e) {
            L.outcome = std::string("exception: ") + e.what();
        }
    }
    for (const std::string& b : link.Texts(TWindowLinkRecorder::TCallKind::LineMessage)) L.boxes.push_back(b);
    if (L.outcome == "loaded") {
        for (const TAssemblage& s : DataFile_Assemblages) {
            TLoadedAnalysis a;
            a.name = s.Name;
            a.values.assign(F.columns.size(), 0.0);
            for (int e = 0; e <= 19; ++e) {
                const int p = DataFile_Columns[e];
                if (p >= 1 && p <= static_cast<int>(F.columns.size())) a.values[p - 1] = LoadedValue(s, e);
            }
            L.analyses.push_back(std::move(a));
        }
        for (const TDataFileRepair& r : repairs)
            if (r.LastLine > r.Line) L.records.push_back({r.Line, r.LastLine});
    }
    ResetProgramState();
    ClearDataFileColumns();
    return L;
}

// ---- the judge's own reading of a line ---------------------------------------------

std::string TrimBlanks(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return std::string(s);
}

// A name as the reader keeps it: the characters a field keeps, trimmed.
std::string NameKey(std::string_view s, bool DropQuotes) {
    std::string out;
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        const bool kept = (c >= 32 && c <= 58) || (c >= 65 && c <= 90) || c == 95 || (c >= 97 && c <= 122);
        if (kept && !(DropQuotes && ch == '"')) out += ch;
    }
    return TrimBlanks(out);
}

struct TReading {
    bool csvClean = false;            // the CSV reading is clean
    std::vector<std::string> fields;  // the reading that applies: CSV when clean, else every quote a character
    bool whole = false;               // at least the header's fields and nothing beyond
    bool ambiguous = false;           // whole or not, no rule says (see below)
};

// The CSV reading of a text: its fields, and whether it is clean; Unclosed
// when a quote at a field's start does not close.
struct TCsvCut {
    std::vector<std::string> fields;
    bool clean = true;
    bool unclosed = false;
};

TCsvCut CutCsv(std::string_view Line, char D) {
    TCsvCut c;
    for (std::size_t i = 0;;) {
        if (i < Line.size() && Line[i] == '"') {
            std::string value;
            std::size_t k = i + 1;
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
            while (k < Line.size() && Line[k] != D && (Line[k] == ' ' || Line[k] == '\t')) ++k;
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

TReading ReadLine(std::string_view Line, char D, std::size_t N) {
    TReading r;
    TCsvCut cut = CutCsv(Line, D);
    const bool clean = cut.clean;
    std::vector<std::string> csv = std::move(cut.fields);
    r.csvClean = clean;
    if (clean) {
        r.fields = csv;
    } else {
        for (std::size_t i = 0;;) {
            const std::size_t e = Line.find(D, i);
            r.fields.emplace_back(Line.substr(i, e == std::string_view::npos ? std::string_view::npos : e - i));
            if (e == std::string_view::npos) break;
            i = e + 1;
        }
    }
    // A quote in a field's middle with text after it, closed by a later field.
    bool open = false;
    std::vector<std::string> plain;
    for (std::size_t i = 0;;) {
        const std::size_t e = Line.find(D, i);
        plain.emplace_back(Line.substr(i, e == std::string_view::npos ? std::string_view::npos : e - i));
        if (e == std::string_view::npos) break;
        i = e + 1;
    }
    for (const std::string& f : plain) {
        const std::string t = TrimBlanks(f);
        if (!t.empty() && t.front() == '"') continue;
        if (std::count(t.begin(), t.end(), '"') % 2 == 0) continue;
        if (open) r.ambiguous = true;
        if (!TrimBlanks(t.substr(t.rfind('"') + 1)).empty()) open = true;
    }
    // Read with every quote a character, a cell quoted whole that holds the
    // delimiter is cut in two, which makes up for a field the row lacks: then
    // the values stand in their columns or one column off, as the missing
    // field lies before the cell or after it, and a reader that sees only the
    // line cannot always tell which. Rule 2 asks nothing of such a line; rule
    // 1 still holds for it (the same for a cell closed on a later line, see
    // TJudge::Lines).
    if (!clean) {
        for (std::size_t i = 0, start = 0; i <= Line.size(); ++i) {
            if (i < Line.size() && Line[i] != D) continue;
            if (start < Line.size() && Line[start] == '"') {
                std::size_t q = start + 1;
                for (; q < Line.size(); ++q) {
                    if (Line[q] != '"') continue;
                    if (q + 1 < Line.size() && Line[q + 1] == '"') {
                        ++q;
                        continue;
                    }
                    break;
                }
                std::size_t after = q + 1;
                while (after < Line.size() && Line[after] != D && (Line[after] == ' ' || Line[after] == '\t')) ++after;
                if (q < Line.size() && q > i && (after >= Line.size() || Line[after] == D)) r.ambiguous = true;
            }
            start = i + 1;
        }
    }
    if (r.fields.size() >= N) {
        bool text = false, blanks = false;
        for (std::size_t k = N; k < r.fields.size(); ++k) (TrimBlanks(r.fields[k]).empty() ? blanks : text) = true;
        r.whole = !text;
        if (!text && blanks) r.ambiguous = true;
    }
    return r;
}

// A value's text read back: the analysis and the column it tells, or false.
bool DecodeText(std::string_view Text, int& Id, std::size_t& Column) {
    const std::string t = TrimBlanks(Text);
    const std::size_t dot = t.find('.');
    if (dot == std::string::npos || dot == 0 || t.size() != dot + 4) return false;
    for (std::size_t k = 0; k < t.size(); ++k)
        if (k != dot && (t[k] < '0' || t[k] > '9')) return false;
    Column = static_cast<std::size_t>(std::stoul(t.substr(0, dot)));
    Id = std::stoi(t.substr(dot + 1));
    return Id > 0;
}

bool DecodeValue(double V, int& Id, std::size_t& Column) {
    const double scaled = V * 1000.0;
    const long long n = std::llround(scaled);
    if (std::fabs(scaled - static_cast<double>(n)) > 1e-6 || n <= 0) return false;
    Column = static_cast<std::size_t>(n / 1000);
    Id = static_cast<int>(n % 1000);
    return Id > 0;
}

// ---- the judge ------------------------------------------------------------------------

struct TViolation {
    int rule;
    std::string text;
};

using klv::test::listing::Escaped;

std::string Number(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

// What the judged files held, for the summary line of a run.
struct TTally {
    std::size_t sheetFiles = 0;  // judged by rule 4
    std::size_t wholeLines = 0;  // judged by rule 2
    std::size_t records = 0;     // listed records of several lines
    std::size_t refused = 0;     // refused lines
};

class TJudge {
public:
    TJudge(const TFile& F, const TLoad& L) : f_(F), l_(L), n_(F.columns.size()) {}

    std::vector<TViolation> Run(TTally* Tally = nullptr) {
        Lines();
        Loaded();
        RuleOne();
        RuleTwo();
        RuleThree();
        const bool sheet = RuleFour();
        if (Tally) {
            Tally->sheetFiles += sheet;
            Tally->wholeLines += static_cast<std::size_t>(
                std::count_if(lines_.begin(), lines_.end(), [](const TLineInfo& l) { return l.id != 0; }));
            Tally->records += l_.records.size();
            Tally->refused += l_.refusals.size();
        }
        return out_;
    }

private:
    struct TLineInfo {
        int number = 0;
        std::string text;
        TReading reading;
        int id = 0;  // the analysis the reading puts whole and in its columns, or 0
        bool blank = false;
    };

    void Add(int Rule, std::string Text) { out_.push_back({Rule, std::move(Text)}); }

    std::string Columnname(std::size_t p) const { return f_.columns[p - 1].header; }

    // The file's lines, each read by the judge, and the rows each spans.
    void Lines() {
        std::vector<TColumn> headerColumns(f_.columns.size());
        const std::string header =
            RenderCells(f_.headerCells, headerColumns, f_.headerSheet, f_.quoteText, f_.delimiter);
        int number = static_cast<int>(SplitLines(header).size());
        for (const TRow& r : f_.rows) {
            const std::string text =
                r.blank ? r.cells.front() : RenderCells(r.cells, f_.columns, r.sheet, f_.quoteText, f_.delimiter);
            const int span = std::max<int>(1, static_cast<int>(SplitLines(text).size()));
            spans_.push_back({number + 1, number + span});
            number += span;
        }
        const std::vector<std::string> all = SplitLines(RenderText(f_));
        headerLines_ = static_cast<int>(SplitLines(header).size());
        for (std::size_t k = static_cast<std::size_t>(headerLines_); k < all.size(); ++k) {
            TLineInfo li;
            li.number = static_cast<int>(k) + 1;
            li.text = all[k];
            li.blank = li.text.find_first_not_of(std::string(" \t") + f_.delimiter) == std::string::npos;
            li.reading = ReadLine(li.text, f_.delimiter, n_);
            // A cell that opens on this line and closes on a later one, in a
            // row one field short: read with its quotes as characters, the
            // cell's delimiter makes up the field (see ReadLine).
            if (li.reading.whole && !li.reading.ambiguous && CutCsv(li.text, f_.delimiter).unclosed) {
                std::string joined = li.text;
                for (std::size_t j = k + 1; j < all.size() && j < k + 50; ++j) {
                    joined += ' ';
                    joined += all[j];
                    const TCsvCut c = CutCsv(joined, f_.delimiter);
                    if (c.unclosed) continue;
                    if (c.clean && c.fields.size() < n_) li.reading.ambiguous = true;
                    break;
                }
            }
            // The values the reading puts in their columns.
            if (li.reading.whole && !li.reading.ambiguous) {
                int id = 0;
                bool aligned = true;
                for (std::size_t p = 1; p <= n_ && aligned; ++p) {
                    if (f_.columns[p - 1].kind != TColumnKind::Value) continue;
                    const std::string t = TrimBlanks(li.reading.fields[p - 1]);
                    if (t.empty()) {
                        aligned = !f_.columns[p - 1].major;
                        continue;
                    }
                    int i = 0;
                    std::size_t c = 0;
                    aligned = DecodeText(t, i, c) && c == p && (id == 0 || id == i);
                    id = i;
                }
                if (aligned) li.id = id;
            }
            // Where each analysis's values stand.
            for (std::size_t i = 0;;) {
                const std::size_t e = li.text.find(f_.delimiter, i);
                int id = 0;
                std::size_t c = 0;
                if (DecodeText(li.text.substr(i, e == std::string::npos ? std::string::npos : e - i), id, c) &&
                    c >= 1 && c <= n_ && f_.columns[c - 1].kind == TColumnKind::Value)
                    valueLine_[id] = li.number;
                if (e == std::string::npos) break;
                i = e + 1;
            }
            lines_.push_back(std::move(li));
        }
        if (all.size() != static_cast<std::size_t>(number))
            Add(0, "the generator counted " + std::to_string(number) + " lines, the text has " +
                       std::to_string(all.size()));
    }

    // The analysis each loaded one's values tell (that of its first value).
    void Loaded() {
        for (const TLoadedAnalysis& a : l_.analyses) {
            int id = 0;
            for (std::size_t p = 1; p <= n_ && id == 0; ++p) {
                std::size_t c = 0;
                if (a.values[p - 1] != 0.0) DecodeValue(a.values[p - 1], id, c);
            }
            ids_.push_back(id);
        }
    }

    std::string Describe(std::size_t k) const {
        const TLoadedAnalysis& a = l_.analyses[k];
        std::string s = "analysis " + std::to_string(k + 1) + " \"" + Escaped(a.name) + "\" (";
        bool first = true;
        for (std::size_t p = 1; p <= n_; ++p) {
            if (f_.columns[p - 1].kind != TColumnKind::Value) continue;
            s += (first ? "" : ", ") + Columnname(p) + " " + Number(a.values[p - 1]);
            first = false;
        }
        return s + ")";
    }

    void RuleOne() {
        std::map<int, std::size_t> seen;
        for (std::size_t k = 0; k < l_.analyses.size(); ++k) {
            const TLoadedAnalysis& a = l_.analyses[k];
            for (std::size_t p = 1; p <= n_; ++p) {
                if (f_.columns[p - 1].kind != TColumnKind::Value || a.values[p - 1] == 0.0) continue;
                int id = 0;
                std::size_t c = 0;
                if (!DecodeValue(a.values[p - 1], id, c)) {
                    Add(1, Describe(k) + ": its " + Columnname(p) + " " + Number(a.values[p - 1]) +
                               " is no value the file writes");
                } else if (c != p) {
                    Add(1, Describe(k) + ": its " + Columnname(p) + " is the value of column " + std::to_string(c) +
                               " (" + (c >= 1 && c <= n_ ? Columnname(c) : std::string("?")) + ")");
                } else if (id != ids_[k]) {
                    Add(1, Describe(k) + ": its " + Columnname(p) + " is analysis S" + std::to_string(id) +
                               "'s, its other values S" + std::to_string(ids_[k]) + "'s");
                }
            }
            if (ids_[k] != 0 && !seen.emplace(ids_[k], k).second)
                Add(1, Describe(k) + ": the values of S" + std::to_string(ids_[k]) + " load a second time");
        }
    }

    void RuleTwo() {
        for (const TLineInfo& li : lines_) {
            if (li.id == 0) continue;
            const auto at = std::find(ids_.begin(), ids_.end(), li.id);
            const std::string where = "line " + std::to_string(li.number) + " (" + Escaped(li.text) + ")";
            if (at == ids_.end()) {
                Add(2, where + " reads whole by itself, but no analysis loads its values (S" + std::to_string(li.id) +
                           ")" + Fate(li.number));
                continue;
            }
            const std::size_t k = static_cast<std::size_t>(at - ids_.begin());
            const TLoadedAnalysis& a = l_.analyses[k];
            for (std::size_t p = 1; p <= n_; ++p) {
                if (f_.columns[p - 1].kind != TColumnKind::Value) continue;
                const std::string t = TrimBlanks(li.reading.fields[p - 1]);
                const double want = t.empty() ? 0.0 : std::stod(t);
                if (std::fabs(a.values[p - 1] - want) > 1e-9)
                    Add(2, where + " loads as " + Describe(k) + ": its " + Columnname(p) + " should be " +
                               Number(want));
            }
            std::size_t nameColumn = 0;
            for (std::size_t p = 1; p <= n_; ++p)
                if (f_.columns[p - 1].kind == TColumnKind::Name) nameColumn = p;
            const std::string& own = li.reading.fields[nameColumn - 1];
            const std::string want = NameKey(own, true);
            const std::string got = NameKey(a.name, true);
            // A line read into a listed record may carry the record's longer
            // name: a name typed over lines that ends on it, or starts on it.
            const bool longer = got.find(want) != std::string::npos &&
                                (own.find('"') != std::string::npos || InRecord(li.number));
            if (got != want && !longer)
                Add(2, where + " loads as " + Describe(k) + ": its name should be \"" + Escaped(own) + "\"");
        }
    }

    bool InRecord(int Line) const {
        return std::any_of(l_.records.begin(), l_.records.end(),
                           [Line](const auto& r) { return Line >= r.first && Line <= r.second; });
    }

    // What became of a line: refused, or in a listed record.
    std::string Fate(int Line) const {
        for (const TDataFileRefusal& r : l_.refusals)
            if (Line >= r.Line && Line <= std::max(r.Line, r.LastLine)) return "; refused: " + r.Reason;
        for (const auto& [a, b] : l_.records)
            if (Line >= a && Line <= b)
                return "; it is in the record of lines " + std::to_string(a) + "-" + std::to_string(b);
        if (l_.outcome != "loaded") return "; the file was not loaded (" + l_.outcome + ")";
        return "";
    }

    void RuleThree() {
        std::set<int> accounted;
        for (const TDataFileRefusal& r : l_.refusals) {
            if (r.Reason.empty())
                Add(3, "line " + std::to_string(r.Line) + " is refused without a reason");
            // A record of several lines is refused as a whole.
            for (int k = r.Line; k <= std::max(r.Line, r.LastLine); ++k) accounted.insert(k);
        }
        for (const auto& [a, b] : l_.records)
            for (int k = a; k <= b; ++k) accounted.insert(k);
        for (int id : ids_)
            if (const auto v = valueLine_.find(id); v != valueLine_.end()) accounted.insert(v->second);
        for (const TLineInfo& li : lines_)
            if (!li.blank && accounted.count(li.number) == 0)
                Add(3, "line " + std::to_string(li.number) + " (" + Escaped(li.text) +
                           ") neither loads, nor is refused, nor belongs to a listed record" +
                           (l_.outcome != "loaded" ? " (the file was not loaded: " + l_.outcome + ")" : ""));
    }

    // A line that reads whole by itself inside a record of several lines,
    // other than the one line that carries the record's values as its first
    // or last line: the join rule decides, not the CSV reading.
    bool InsideWhole() const {
        for (std::size_t r = 0; r < f_.rows.size(); ++r) {
            const auto [first, last] = spans_[r];
            if (first == last || f_.rows[r].blank) continue;
            const auto v = valueLine_.find(f_.rows[r].id);
            const int values = v == valueLine_.end() ? 0 : v->second;
            for (int k = first; k <= last; ++k) {
                const TLineInfo& li = lines_[static_cast<std::size_t>(k - headerLines_ - 1)];
                if (!li.reading.whole && !li.reading.ambiguous) continue;
                if (k == values && (k == first || k == last)) continue;
                return true;
            }
        }
        return false;
    }

    // True when the file is judged by it.
    bool RuleFour() {
        if (!f_.WhollySheet() || InsideWhole()) return false;
        std::size_t nameColumn = 0;
        for (std::size_t p = 1; p <= n_; ++p)
            if (f_.columns[p - 1].kind == TColumnKind::Name) nameColumn = p;
        std::vector<const TRow*> rows;
        for (const TRow& r : f_.rows)
            if (!r.blank) rows.push_back(&r);
        if (l_.analyses.size() != rows.size() || !l_.refusals.empty()) {
            Add(4, "a file written by a spreadsheet: " + std::to_string(rows.size()) + " rows, " +
                       std::to_string(l_.analyses.size()) + " analyses loaded, " +
                       std::to_string(l_.refusals.size()) + " lines refused" +
                       (l_.refusals.empty() ? std::string()
                                            : " (line " + std::to_string(l_.refusals.front().Line) + ": " +
                                                  l_.refusals.front().Reason + ")") +
                       (l_.outcome != "loaded" ? " (" + l_.outcome + ")" : ""));
            return true;
        }
        for (std::size_t k = 0; k < rows.size(); ++k) {
            std::string name = rows[k]->cells[nameColumn - 1];
            std::string joined;
            for (std::size_t i = 0; i < name.size(); ++i) {
                if (name[i] == '\r' && i + 1 < name.size() && name[i + 1] == '\n') continue;
                joined += (name[i] == '\n' || name[i] == '\r') ? ' ' : name[i];
            }
            if (NameKey(joined, false) != NameKey(l_.analyses[k].name, false))
                Add(4, "row " + std::to_string(k + 1) + " loads as " + Describe(k) + ", named \"" + Escaped(joined) +
                           "\" in the file");
            for (std::size_t p = 1; p <= n_; ++p) {
                if (f_.columns[p - 1].kind != TColumnKind::Value) continue;
                const std::string t = TrimBlanks(rows[k]->cells[p - 1]);
                const double want = t.empty() ? 0.0 : std::stod(t);
                if (std::fabs(l_.analyses[k].values[p - 1] - want) > 1e-9)
                    Add(4, "row " + std::to_string(k + 1) + " loads as " + Describe(k) + ": its " + Columnname(p) +
                               " is " + Number(want) + " in the file");
            }
        }
        return true;
    }

    const TFile& f_;
    const TLoad& l_;
    std::size_t n_;
    int headerLines_ = 1;
    std::vector<std::pair<int, int>> spans_;  // the lines of each row
    std::vector<TLineInfo> lines_;             // the lines after the header
    std::map<int, int> valueLine_;             // analysis -> the line of its values
    std::vector<int> ids_;                     // of each loaded analysis
    std::vector<TViolation> out_;
};

// ---- running, minimising, reporting ---------------------------------------------------

class TTypedFiles : public ::testing::Test {
protected:
    klv::test::ScratchDir dir;
    int count = 0;

    std::vector<TViolation> Check(const TFile& F, TLoad* Out = nullptr, TTally* Tally = nullptr) {
        const std::string path = dir.file("typed" + std::to_string(count++ % 4) + ".csv");
        klv::test::WriteBytes(path, Encode(RenderText(F), F.encoding));
        TLoad L = Load(path, F);
        std::vector<TViolation> v = TJudge(F, L).Run(Tally);
        if (Out) *Out = std::move(L);
        return v;
    }

    static bool Breaks(const std::vector<TViolation>& V, int Rule) {
        return std::any_of(V.begin(), V.end(), [Rule](const TViolation& v) { return v.rule == Rule; });
    }

    // The smallest file of the model that still breaks Rule: rows dropped,
    // then UTF-8 and LF tried in place of the file's encoding and line ends.
    TFile Minimise(TFile F, int Rule) {
        const auto keep = [&](TFile& G) {
            TGenerator::Settle(G);
            return Breaks(Check(G), Rule);
        };
        for (bool again = true; again;) {
            again = false;
            for (std::size_t k = 0; k < F.rows.size() && F.rows.size() > 1; ++k) {
                TFile g = F;
                g.rows.erase(g.rows.begin() + static_cast<std::ptrdiff_t>(k));
                if (keep(g)) {
                    F = g;
                    again = true;
                    break;
                }
            }
        }
        if (F.encoding != TEncoding::Utf8) {
            TFile g = F;
            g.encoding = TEncoding::Utf8;
            if (keep(g)) F = g;
        }
        for (std::size_t k = 0; k <= F.rows.size(); ++k) {
            TFile g = F;
            std::string& end = k == F.rows.size() ? g.headerEnd : g.rows[k].end;
            if (end.empty() || end == "\n") continue;
            end = "\n";
            if (keep(g)) F = g;
        }
        return F;
    }

    std::string Report(std::uint64_t Seed, const TFile& F, const std::vector<TViolation>& V) {
        TLoad L;
        std::ostringstream s;
        s << "seed " << Seed << ": rule " << V.front().rule << ": " << V.front().text << "\n";
        const TFile m = Minimise(F, V.front().rule);
        const std::vector<TViolation> mv = Check(m, &L);
        s << "  smallest file: " << EncodingName(m.encoding) << ", delimiter '" << Escaped(std::string(1, m.delimiter))
          << "', CSV delimiter '" << m.csvDelimiter << "'\n";
        s << "  text:  " << Escaped(RenderText(m)) << "\n";
        if (m.encoding != TEncoding::Utf8) s << "  bytes: " << Escaped(Encode(RenderText(m), m.encoding)) << "\n";
        s << "  loaded (" << L.outcome << "):";
        for (const TLoadedAnalysis& a : L.analyses) {
            s << " [\"" << Escaped(a.name) << "\"";
            for (std::size_t p = 1; p <= m.columns.size(); ++p)
                if (m.columns[p - 1].kind == TColumnKind::Value) s << " " << Number(a.values[p - 1]);
            s << "]";
        }
        s << "\n";
        for (const TDataFileRefusal& r : L.refusals) s << "  refused line " << r.Line << ": " << r.Reason << "\n";
        for (const auto& [a, b] : L.records) s << "  record of lines " << a << "-" << b << "\n";
        for (const std::string& b : L.boxes) s << "  box: " << Escaped(b) << "\n";
        for (const TViolation& v : mv) s << "  rule " << v.rule << ": " << v.text << "\n";
        return s.str();
    }

    // Judges the files of the seeds From..To-1; the failures' reports.
    std::vector<std::string> RunSeeds(std::uint64_t From, std::uint64_t To, std::map<int, int>& ByRule,
                                      TTally& Tally) {
        std::vector<std::string> reports;
        for (std::uint64_t seed = From; seed < To; ++seed) {
            const TFile f = Generate(seed);
            const std::vector<TViolation> v = Check(f, nullptr, &Tally);
            if (v.empty()) continue;
            ++ByRule[v.front().rule];
            reports.push_back(Report(seed, f, v));
            std::cout << reports.back() << std::flush;  // a long run shows its failures as it goes
        }
        return reports;
    }
};

std::uint64_t EnvNumber(const char* Name, std::uint64_t Default) {
    const char* s = std::getenv(Name);
    return s && *s ? std::strtoull(s, nullptr, 10) : Default;
}

}  // namespace

TEST_F(TTypedFiles, EveryFileIsReadByTheFourRules) {
    const std::uint64_t n = EnvNumber("KELVATUN_TYPED_FILES", FixedSeeds);
    const std::uint64_t from = EnvNumber("KELVATUN_TYPED_FILES_FROM", 1);
    std::map<int, int> byRule;
    TTally tally;
    const std::vector<std::string> reports = RunSeeds(from, from + n, byRule, tally);
    std::cout << "typed files: " << n << " read (seeds " << from << ".." << from + n - 1 << "), " << reports.size()
              << " failed";
    for (const auto& [rule, k] : byRule) std::cout << "; rule " << rule << ": " << k;
    std::cout << ". Judged: " << tally.wholeLines << " lines whole by themselves, " << tally.sheetFiles
              << " spreadsheet files read as CSV; " << tally.records << " records of several lines listed, "
              << tally.refused << " lines refused\n";
    EXPECT_TRUE(reports.empty());
}

namespace {

// A typed file given line by line (a line may hold a line break inside a
// quoted note); its columns are told by their names.
TFile TypedFile(const std::vector<std::string>& Header, const std::vector<std::string>& Lines,
                TEncoding Encoding = TEncoding::Utf8, char Delimiter = ',') {
    TFile f;
    f.delimiter = Delimiter;
    f.encoding = Encoding;
    for (const std::string& h : Header) {
        TColumn c{h, TColumnKind::Text, false};
        if (h == "Name" || h == "Sample") c.kind = TColumnKind::Name;
        for (const char* v : {"SiO2", "TiO2", "Al2O3", "FeO", "MgO", "CaO", "Na2O", "K2O", "H2O"})
            if (h == v) c.kind = TColumnKind::Value;
        c.major = h == "SiO2" || h == "FeO" || h == "MgO" || h == "CaO";
        f.columns.push_back(c);
        f.headerCells.push_back(h);
    }
    for (const std::string& l : Lines) {
        TRow r;
        r.cells = {l};
        f.rows.push_back(r);
    }
    return f;
}

}  // namespace

// The shapes that a join of whole lines, a clean CSV line cut again, and
// UTF-32 and UTF-16 without a mark got wrong, each a file the judge reads.
TEST_F(TTypedFiles, TheKnownShapesAreReadByTheFourRules) {
    const std::string gurmukhi = Utf8Of({0x0A05, 0x0A2E, 0x0A30}), malayalam = Utf8Of({0x0D0A, 0x0D24});
    const std::string cjk = Utf8Of({0x6F22, 0x5B57});
    struct Case {
        const char* shape;
        TFile file;
    };
    const std::vector<Case> cases = {
        {"a row short by one field before ditto marks",
         TypedFile({"Name", "SiO2", "FeO", "MgO", "CaO", "Locality", "K2O"},
                   {"S1,2.001,3.001,4.001,5.001,\"", "S2,2.002,3.002,4.002,5.002,\",7.002",
                    "S3,2.003,3.003,4.003,5.003,\",7.003"})},
        {"the short row in the middle",
         TypedFile({"Name", "Locality", "SiO2", "FeO", "MgO", "CaO"},
                   {"S1,Kilauea,3.001,4.001,5.001,6.001", "S2,\",3.002,4.002,5.002", "S3,\",3.003,4.003,5.003,6.003"})},
        {"a line that closes one cell and opens another",
         TypedFile({"Name", "Locality", "SiO2", "FeO", "MgO", "CaO"},
                   {"\"MI-1,Kilauea,3.001,4.001,5.001,6.001", "S2 5\",\",3.002,4.002,5.002,6.002",
                    "S3 5\",3.003,4.003,5.003,6.003"})},
        {"a line whose own note runs over lines",
         TypedFile({"Name", "SiO2", "CaO", "Locality", "Al2O3", "MgO", "FeO", "Notes"},
                   {"A1,2.001,3.001,\"Mauna Loa,5.001,6.001,7.001,", "A2,2.002,3.002,pit 3\",5.002,6.002,7.002,\"a,b\nc,d\"",
                    "A3,2.003,3.003,Etna,5.003,6.003,7.003,"})},
        {"a clean CSV line one field short",
         TypedFile({"Name", "CaO", "TiO2", "Al2O3", "FeO", "MgO", "SiO2", "Na2O", "K2O", "H2O", "Notes"},
                   {"\"Kilauea, 1959-1\",2.001,3.001,4.001,5.001,6.001,7.001,8.001,9.001,10.001",
                    "S2,2.002,3.002,4.002,5.002,6.002,7.002,8.002,9.002,10.002,"})},
        {"UTF-32 without a mark, Gurmukhi names",
         TypedFile({"Name", "SiO2", "FeO", "MgO", "CaO", "H2O"},
                   {"S1 " + gurmukhi + ",2.001,3.001,4.001,5.001,6.001", "S2 " + gurmukhi + ",2.002,3.002,4.002,5.002,6.002"},
                   TEncoding::Utf32LE)},
        {"UTF-32BE without a mark, Malayalam names, Tab",
         TypedFile({"Name", "SiO2", "FeO", "MgO", "CaO", "H2O"},
                   {"S1 " + malayalam + "\t2.001\t3.001\t4.001\t5.001\t6.001",
                    "S2 " + malayalam + "\t2.002\t3.002\t4.002\t5.002\t6.002"},
                   TEncoding::Utf32BE, '\t')},
        {"UTF-16 without a mark, one Gurmukhi letter among CJK",
         TypedFile({"Name", "SiO2", "FeO", "MgO", "CaO", "H2O"},
                   {"S1 " + cjk + ",2.001,3.001,4.001,5.001,6.001", "S2 " + cjk + Utf8Of({0x0A0A}) + ",2.002,3.002,4.002,5.002,6.002",
                    "S3 " + cjk + ",2.003,3.003,4.003,5.003,6.003"},
                   TEncoding::Utf16LE)},
    };
    for (const Case& c : cases) {
        const std::vector<TViolation> v = Check(c.file);
        EXPECT_TRUE(v.empty()) << c.shape << "\n" << (v.empty() ? std::string() : Report(0, c.file, v));
    }
}
