#pragma once
// Data files of analyses as people type them and as spreadsheets write them,
// made from a seed, for the random test of the reader (typed_files_test.cpp).
//
// A file is a model (columns, rows, line ends, encoding) rendered to text and
// then to bytes, so that a failing file can be made smaller by dropping rows
// of the model and rendering it again.
//
// Every value tells its analysis and its column: the value of analysis i
// (1..999) in the header's column p is the number p + i/1000, written with
// three decimals ("4.012" is analysis 12's value in column 4). Names begin
// with "S" and the analysis's number where they name it at all.

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace klv::test::typed {

// A small generator of its own, so that a seed gives the same file with every
// standard library.
class TRandom {
public:
    explicit TRandom(std::uint64_t Seed) : state_(Seed * 0x9E3779B97F4A7C15ULL + 0x632BE59BD9B4E019ULL) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // 0 .. N-1.
    std::size_t Below(std::size_t N) { return N == 0 ? 0 : static_cast<std::size_t>(Next() % N); }
    // True with the chance Percent in a hundred.
    bool Chance(int Percent) { return Below(100) < static_cast<std::size_t>(Percent); }
    template <class T>
    const T& Pick(const std::vector<T>& From) {
        return From[Below(From.size())];
    }

private:
    std::uint64_t state_;
};

enum class TEncoding { Utf8, Utf8Bom, Latin1, Utf16LE, Utf16LEBom, Utf16BE, Utf16BEBom, Utf32LE, Utf32LEBom, Utf32BE, Utf32BEBom };

inline const char* EncodingName(TEncoding E) {
    switch (E) {
        case TEncoding::Utf8: return "UTF-8";
        case TEncoding::Utf8Bom: return "UTF-8 with its mark";
        case TEncoding::Latin1: return "Latin-1";
        case TEncoding::Utf16LE: return "UTF-16LE without a mark";
        case TEncoding::Utf16LEBom: return "UTF-16LE with its mark";
        case TEncoding::Utf16BE: return "UTF-16BE without a mark";
        case TEncoding::Utf16BEBom: return "UTF-16BE with its mark";
        case TEncoding::Utf32LE: return "UTF-32LE without a mark";
        case TEncoding::Utf32LEBom: return "UTF-32LE with its mark";
        case TEncoding::Utf32BE: return "UTF-32BE without a mark";
        case TEncoding::Utf32BEBom: return "UTF-32BE with its mark";
    }
    return "?";
}

enum class TColumnKind { Name, Value, Text };

struct TColumn {
    std::string header;  // the name as the header gives it
    TColumnKind kind = TColumnKind::Text;
    bool major = false;  // SiO2, FeO, MgO, CaO: a line without one is no analysis
};

struct TRow {
    bool blank = false;              // an empty row: Cells[0] is its whole text
    int id = 0;                      // the analysis (0 for a blank row)
    std::vector<std::string> cells;  // as written; a typed row may have one more or one fewer than meant
    std::vector<std::string> meant;  // the cells as meant, one a column
    bool sheet = false;              // written with a spreadsheet's quoting
    std::string end = "\n";          // the line end after the row ("" at the file's end)
    int change = 0;                  // -1: a cell left out, +1: a cell typed in, 0: as meant
    std::string name;                // the name's cell as meant (a line break in it read as a blank)
    // The analyses pasted into its cells (a note that holds an analysis line):
    // their numbers and names, and their cells.
    std::vector<std::pair<int, std::string>> pasted;
    std::vector<std::vector<std::string>> pastedCells;
};

struct TFile {
    char delimiter = ',';
    char csvDelimiter = ',';  // the configured CSV delimiter the file is read with
    std::vector<TColumn> columns;
    std::vector<std::string> headerCells;  // the header's names as meant (one may hold a line break)
    bool headerSheet = false;              // the header written with a spreadsheet's quoting
    bool quoteText = false;                // the spreadsheet quotes every text cell (as R's write.table does)
    bool trailing = false;                 // every row ends with the delimiter
    bool headerTrailing = false;           // and so does the header
    std::string headerEnd = "\n";
    std::vector<TRow> rows;
    TEncoding encoding = TEncoding::Utf8;

    std::size_t FieldCount() const { return columns.size(); }
    // Every row written with a spreadsheet's quoting and as meant, the header
    // too: the file a spreadsheet writes.
    bool WhollySheet() const {
        if (!headerSheet) return false;
        for (const TRow& r : rows)
            if (!r.blank && (!r.sheet || r.change != 0)) return false;
        return true;
    }
};

// ---- text ----------------------------------------------------------------------------

inline void AppendUtf8(std::string& Out, std::uint32_t Cp) {
    if (Cp < 0x80) {
        Out += static_cast<char>(Cp);
    } else if (Cp < 0x800) {
        Out += static_cast<char>(0xC0 | (Cp >> 6));
        Out += static_cast<char>(0x80 | (Cp & 0x3F));
    } else if (Cp < 0x10000) {
        Out += static_cast<char>(0xE0 | (Cp >> 12));
        Out += static_cast<char>(0x80 | ((Cp >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (Cp & 0x3F));
    } else {
        Out += static_cast<char>(0xF0 | (Cp >> 18));
        Out += static_cast<char>(0x80 | ((Cp >> 12) & 0x3F));
        Out += static_cast<char>(0x80 | ((Cp >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (Cp & 0x3F));
    }
}

// The code points of a UTF-8 text (the generator writes only valid UTF-8).
inline std::vector<std::uint32_t> CodePoints(std::string_view Text) {
    std::vector<std::uint32_t> cps;
    for (std::size_t i = 0; i < Text.size();) {
        const auto c = static_cast<unsigned char>(Text[i]);
        std::uint32_t cp;
        std::size_t n;
        if (c < 0x80) {
            cp = c;
            n = 1;
        } else if (c < 0xE0) {
            cp = c & 0x1F;
            n = 2;
        } else if (c < 0xF0) {
            cp = c & 0x0F;
            n = 3;
        } else {
            cp = c & 0x07;
            n = 4;
        }
        for (std::size_t k = 1; k < n && i + k < Text.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(Text[i + k]) & 0x3F);
        cps.push_back(cp);
        i += n;
    }
    return cps;
}

inline std::string Utf8Of(std::initializer_list<std::uint32_t> Cps) {
    std::string s;
    for (std::uint32_t cp : Cps) AppendUtf8(s, cp);
    return s;
}

// The bytes of a text in an encoding; Latin-1 only for a text that it can hold.
inline std::string Encode(std::string_view Text, TEncoding E) {
    std::string out;
    const auto unit16 = [&out](std::uint32_t u, bool be) {
        if (be) {
            out += static_cast<char>(u >> 8);
            out += static_cast<char>(u & 0xFF);
        } else {
            out += static_cast<char>(u & 0xFF);
            out += static_cast<char>(u >> 8);
        }
    };
    const auto unit32 = [&out](std::uint32_t u, bool be) {
        for (int k = 0; k < 4; ++k) {
            const int shift = be ? 24 - 8 * k : 8 * k;
            out += static_cast<char>((u >> shift) & 0xFF);
        }
    };
    switch (E) {
        case TEncoding::Utf8Bom: out = "\xEF\xBB\xBF"; [[fallthrough]];
        case TEncoding::Utf8: out += Text; return out;
        case TEncoding::Latin1:
            for (std::uint32_t cp : CodePoints(Text)) out += static_cast<char>(cp);
            return out;
        default: break;
    }
    const bool be = E == TEncoding::Utf16BE || E == TEncoding::Utf16BEBom || E == TEncoding::Utf32BE ||
                    E == TEncoding::Utf32BEBom;
    const bool wide = E == TEncoding::Utf32LE || E == TEncoding::Utf32LEBom || E == TEncoding::Utf32BE ||
                      E == TEncoding::Utf32BEBom;
    const bool bom = E == TEncoding::Utf16LEBom || E == TEncoding::Utf16BEBom || E == TEncoding::Utf32LEBom ||
                     E == TEncoding::Utf32BEBom;
    if (bom) {
        if (wide)
            unit32(0xFEFF, be);
        else
            unit16(0xFEFF, be);
    }
    for (std::uint32_t cp : CodePoints(Text)) {
        if (wide) {
            unit32(cp, be);
        } else if (cp >= 0x10000) {
            unit16(0xD800 + ((cp - 0x10000) >> 10), be);
            unit16(0xDC00 + ((cp - 0x10000) & 0x3FF), be);
        } else {
            unit16(cp, be);
        }
    }
    return out;
}

// The lines of a text, split at LF, CR LF and CR; a line end at the very end
// starts no line.
inline std::vector<std::string> SplitLines(std::string_view Text) {
    std::vector<std::string> lines;
    std::string line;
    bool open = false;
    for (std::size_t i = 0; i < Text.size(); ++i) {
        const char c = Text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
            lines.push_back(line);
            line.clear();
            open = false;
        } else {
            line += c;
            open = true;
        }
    }
    if (open) lines.push_back(line);
    return lines;
}

// The text of a value: analysis Id in the header's column Column.
inline std::string ValueText(int Id, std::size_t Column) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%zu.%03d", Column, Id);
    return buf;
}

// ---- rendering -----------------------------------------------------------------------

inline bool NeedsQuotes(std::string_view Cell, char Delimiter) {
    return Cell.find_first_of(std::string{Delimiter, '"', '\n', '\r'}) != std::string_view::npos;
}

inline std::string Quoted(std::string_view Cell) {
    std::string out = "\"";
    for (char c : Cell) {
        out += c;
        if (c == '"') out += '"';
    }
    return out + "\"";
}

// A row as text: typed, its cells joined as they are; written by a
// spreadsheet, each cell that holds the delimiter, a quote or a line break
// quoted (every text cell when the spreadsheet quotes text).
inline std::string RenderCells(const std::vector<std::string>& Cells, const std::vector<TColumn>& Columns, bool Sheet,
                               bool QuoteText, char Delimiter) {
    std::string out;
    for (std::size_t c = 0; c < Cells.size(); ++c) {
        if (c > 0) out += Delimiter;
        const bool text = c < Columns.size() && Columns[c].kind != TColumnKind::Value;
        if (Sheet && (NeedsQuotes(Cells[c], Delimiter) || (QuoteText && text)))
            out += Quoted(Cells[c]);
        else
            out += Cells[c];
    }
    return out;
}

inline std::string RenderRow(const TFile& F, const TRow& R) {
    if (R.blank) return R.cells.front();
    std::string text = RenderCells(R.cells, F.columns, R.sheet, F.quoteText, F.delimiter);
    if (F.trailing) text += F.delimiter;
    return text;
}

inline std::string RenderText(const TFile& F) {
    std::vector<TColumn> headerColumns(F.columns.size());  // every header name is text
    std::string text = RenderCells(F.headerCells, headerColumns, F.headerSheet, F.quoteText, F.delimiter);
    if (F.headerTrailing) text += F.delimiter;
    text += F.headerEnd;
    for (const TRow& r : F.rows) text += RenderRow(F, r) + r.end;
    return text;
}

// The number of fields of a text read as CSV (a quote at a field's start,
// after blanks, opens a cell that "" does not close, and only blanks may
// follow its closing quote); 0 when its quotes cannot be read so.
inline std::size_t CsvFieldCount(std::string_view Text, char Delimiter) {
    const auto blank = [Delimiter](char c) { return static_cast<unsigned char>(c) <= ' ' && c != Delimiter; };
    std::size_t count = 0;
    for (std::size_t i = 0;;) {
        ++count;
        std::size_t j = i;
        while (j < Text.size() && blank(Text[j])) ++j;
        std::size_t end;
        if (j < Text.size() && Text[j] == '"') {
            std::size_t close = j + 1;
            for (;; close += 2) {
                close = Text.find('"', close);
                if (close == std::string_view::npos) return 0;
                if (close + 1 >= Text.size() || Text[close + 1] != '"') break;
            }
            end = close + 1;
            while (end < Text.size() && blank(Text[end])) ++end;
            if (end < Text.size() && Text[end] != Delimiter) return 0;
        } else {
            end = std::min(Text.find(Delimiter, i), Text.size());
        }
        if (end >= Text.size()) return count;
        i = end + 1;
    }
}

// The fields of a text cut as the reader cuts a record: a quote at a field's
// start (not one alone before the delimiter, unless on the first line, of
// fewer than Named less one fields, where a later line closes it) opens a cell where a
// later quote closes it with only blanks after it before the delimiter or a
// line's end ("" inside a quote); every other quote is a character. Line
// breaks outside a cell end the cut (the fields of the first line). A cell's
// text is kept without its quotes.
inline std::vector<std::string> CutCells(std::string_view Text, char Delimiter, std::size_t Named) {
    const auto blank = [Delimiter](char c) { return static_cast<unsigned char>(c) <= ' ' && c != Delimiter; };
    const auto lineEnd = [](char c) { return c == '\n' || c == '\r'; };
    const std::size_t firstLine = std::min(Text.find('\n'), Text.find('\r'));
    const std::string_view first = Text.substr(0, firstLine);
    const bool few = static_cast<std::size_t>(std::count(first.begin(), first.end(), Delimiter)) + 2 < Named;
    std::vector<std::string> cells;
    for (std::size_t i = 0;;) {
        std::size_t j = i;
        while (j < Text.size() && blank(Text[j]) && !lineEnd(Text[j])) ++j;
        std::size_t end = std::string_view::npos;
        if (j < Text.size() && Text[j] == '"') {
            std::size_t k = j + 1;
            while (k < Text.size() && blank(Text[k]) && !lineEnd(Text[k])) ++k;
            const bool ditto = k < Text.size() && Text[k] == Delimiter;
            const bool opens = few && j < firstLine;  // a ditto mark of the first line may open a cell
            std::size_t q = j + 1;
            while (!ditto || opens) {
                q = Text.find('"', q);
                if (q == std::string_view::npos || q + 1 >= Text.size() || Text[q + 1] != '"') break;
                q += 2;
            }
            const bool across = q != std::string_view::npos && Text.substr(j, q - j).find_first_of("\r\n") != std::string_view::npos;
            if ((!ditto || (opens && across)) && q != std::string_view::npos) {
                std::size_t e = q + 1;
                while (e < Text.size() && blank(Text[e]) && !lineEnd(Text[e])) ++e;
                if (e >= Text.size() || Text[e] == Delimiter || lineEnd(Text[e])) {
                    end = e;
                    std::string cell;
                    for (std::size_t p = j + 1; p < q; ++p) {
                        cell += Text[p];
                        if (Text[p] == '"') ++p;
                    }
                    cells.push_back(cell);
                }
            }
        }
        if (end == std::string_view::npos) {
            end = i;
            while (end < Text.size() && Text[end] != Delimiter && !lineEnd(Text[end])) ++end;
            cells.emplace_back(Text.substr(i, end - i));
        }
        if (end >= Text.size() || lineEnd(Text[end])) return cells;
        i = end + 1;
    }
}

inline std::size_t CutCount(std::string_view Text, char Delimiter, std::size_t Named) {
    return CutCells(Text, Delimiter, Named).size();
}

// The number of fields of each line of a text read with every quote a
// character.
inline std::vector<std::size_t> PlainCounts(std::string_view Text, char Delimiter) {
    std::vector<std::size_t> counts{1};
    for (std::size_t i = 0; i < Text.size(); ++i) {
        if (Text[i] == Delimiter) ++counts.back();
        if (Text[i] == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
        if (Text[i] == '\r' || Text[i] == '\n') counts.push_back(1);
    }
    return counts;
}

// ---- the generator -------------------------------------------------------------------
//
// What is written, and where:
// - Typed rows, with up to three quote marks of a typist in their text
//   columns (the name among them): ditto marks (alone or between blanks),
//   inch marks inside a cell or at its end, stray opening quotes, lone quotes,
//   cells that hold the delimiter quoted by hand (and such a cell whose
//   closing quote is forgotten), and a cell of several lines quoted by hand
//   in any text column. A typed row may be short or long by one cell.
// - Rows a spreadsheet writes: cells that hold the delimiter, quotes and line
//   breaks, cells of several lines in any text column (before, between or
//   after the value columns, before or after the name), notes of several
//   lines that hold the delimiter and numbers, and notes that hold a pasted
//   analysis line. In a spreadsheet's file typed into, such a row may be
//   short or long by one cell.
// - Blank lines, and every line end.
//
// Numbers that notes and names hold never have three decimals, so they are
// never a value of the file.
//
// One shape is not written: a row long by one cell whose CSV reading takes
// two of its cells for one (a stray opening quote at a cell's start, an inch
// mark at a later cell's end, the delimiter between them) has the header's
// count of fields. Its text is that of a right row whose quoted cell holds the
// delimiter, as a spreadsheet writes it, and which of its cells is the one
// too many no reader can tell: it may be the name, or lie among the values.
// The row stays as meant.
//
// Shapes that are written but of which the judge asks only that no value
// moves, since two truths give their text (typed_files_judge.h says why for
// each):
// - a line with empty fields beyond the header's (a delimiter at its end, or
//   a number with a decimal comma cut in two);
// - a quote that opens a cell and does not close on its line, before a value
//   column or the name (a stray opening quote, or a cell quoted by hand that
//   holds the delimiter and whose closing quote was forgotten, its row short
//   by one);
// - a cell of several lines (a stray quote and a later inch mark, or a
//   spreadsheet's cell), on the lines it runs over, on the line that opens
//   it before a value column or the name, and on the line that closes it
//   after one or outside the cell's own column;
// - a quote at a field's start that may open a cell quoted by hand holding
//   the delimiter, in a row short by one that so read gives a value column
//   another value;
// - a name quoted in part (a quote in a cell's middle that a later cell's
//   quote closes, or a lone quote and a later inch mark);
// - a spreadsheet's record a line of which reads by itself as a typist's
//   whole line under another name, or two of whose lines on which its
//   values and name begin or end may each end a typed row, short, whole or
//   long by one, of other lines (the text of two typed rows, a stray quote
//   or a cell of several lines quoted by hand on the first, an inch mark on
//   the second: the record would mix their values, or take the second row's
//   text into the first one's name).

struct TWords {
    std::vector<std::string> latin, cjk, gurmukhi, malayalam;
};

inline const TWords& Words() {
    static const TWords w = [] {
        TWords t;
        t.latin = {"Kilauea", "Etna", "Hekla", "basalt", "core", "Ch\xC3\xA1ine", "H\xC3\xB6he", "\xC3\x98ster",
                   "Se\xC3\xB1" "al", "pit", "vein", "glass", "Ca\xC3\xA7" "a"};
        t.cjk = {Utf8Of({0x6F22, 0x5B57}), Utf8Of({0x7384, 0x6B66, 0x5CA9}), Utf8Of({0x685C, 0x5CF6}),
                 Utf8Of({0x706B, 0x5C71}), Utf8Of({0x20B9F, 0x5CA9})};
        // Letters whose low byte is 0A or 0D among them: in UTF-16 and UTF-32 the
        // unit holds a byte that is a line end in 8-bit text.
        t.gurmukhi = {Utf8Of({0x0A0A, 0x0A28}), Utf8Of({0x0A2A, 0x0A70, 0x0A1C}), Utf8Of({0x0A38, 0x0A3F, 0x0A71}),
                      Utf8Of({0x0A05, 0x0A2E, 0x0A30})};
        t.malayalam = {Utf8Of({0x0D0A, 0x0D24}), Utf8Of({0x0D2E, 0x0D32}), Utf8Of({0x0D15, 0x0D47, 0x0D30}),
                       Utf8Of({0x0D05, 0x0D1F, 0x0D3F})};
        return t;
    }();
    return w;
}

// The files a generator writes: of every kind, or only those a spreadsheet
// writes whole, or only typed files without a quote.
enum class TFileKind { Any, Sheet, Plain };

struct TGenerator {
    TRandom rnd;
    // The headings' own draws, so that the other rows of a seed's file stay
    // as they were before files had headings.
    TRandom headings;
    // And those of a line left unfinished, and of a spreadsheet's empty last
    // column.
    TRandom unfinished;
    TRandom emptyColumn;
    // And those of a spreadsheet's cell that begins with the delimiter.
    TRandom delimiterFirst;
    TFileKind kind = TFileKind::Any;
    TFile f;
    int nextId = 1;
    int script = 0;  // the script of the file's words: 0 Latin, 1 CJK, 2 Gurmukhi, 3 Malayalam, 4 all
    bool plainOnly = false;  // a file of typed rows without a quote
    bool wholeRow = false;   // the row being made is one as meant (no word in a value column)

    explicit TGenerator(std::uint64_t Seed, TFileKind Kind = TFileKind::Any)
        : rnd(Seed),
          headings(Seed ^ 0x5DEECE66DULL),
          unfinished(Seed ^ 0x2545F4914F6CDD1DULL),
          emptyColumn(Seed ^ 0x9E3779B97F4A7C15ULL),
          delimiterFirst(Seed ^ 0xD1B54A32D192ED03ULL),
          kind(Kind) {}

    std::string Word() {
        const TWords& w = Words();
        int s = script == 4 ? static_cast<int>(rnd.Below(4)) : script;
        if (rnd.Chance(30)) s = 0;
        const std::vector<std::string>& from = s == 1 ? w.cjk : s == 2 ? w.gurmukhi : s == 3 ? w.malayalam : w.latin;
        return rnd.Pick(from);
    }
    // A text without the delimiter, a quote or a line break.
    std::string Phrase() {
        std::string p = Word();
        if (rnd.Chance(40)) p += " " + Word();
        return Plain(p);
    }
    // In a blank-delimited file a typed cell holds no blank.
    std::string Plain(std::string s) const {
        if (f.delimiter == ' ')
            for (char& c : s)
                if (c == ' ') c = '_';
        return s;
    }
    std::string NameOf(int Id) {
        std::string n = "S" + std::to_string(Id);
        if (rnd.Chance(50)) n += " " + Word();
        return Plain(n);
    }
    std::string LineEnd() {
        const std::size_t k = rnd.Below(10);
        return k < 5 ? "\n" : k < 8 ? "\r\n" : "\r";
    }
    std::string Delimiter() const { return std::string(1, f.delimiter); }
    // The delimiter inside a cell, as a person writes it (with a blank after
    // it, unless the blank is the delimiter).
    std::string InnerDelimiter() const { return f.delimiter == ' ' ? " " : Delimiter() + " "; }

    // A number a note or a name holds: never three decimals.
    std::string TextNumber() {
        static const std::vector<std::string> n = {"2", "3.5", "1959", "12", "0.5", "40"};
        return rnd.Pick(n);
    }
    // A line of a note: words, the delimiter and numbers, never a quote, and
    // at most two delimiters (fewer fields than any header has).
    std::string NoteLine() {
        switch (rnd.Below(5)) {
            case 0: return Word();
            case 1: return Word() + InnerDelimiter() + Word();
            case 2: return "grain " + TextNumber() + InnerDelimiter() + TextNumber();
            case 3: return TextNumber() + Delimiter() + TextNumber();
            default: return Word() + " " + TextNumber();
        }
    }
    // The text of a cell of two or three lines (LF or CR LF inside it); a
    // name's begins with Head.
    std::string CellOfLines(const std::string& Head, bool Name) {
        const std::string br = rnd.Chance(70) ? "\n" : "\r\n";
        std::string s = Head + (Name ? Word() : NoteLine());
        const int more = rnd.Chance(75) ? 1 : 2;
        for (int k = 0; k < more; ++k) s += br + NoteLine();
        return s;
    }

    void Columns() {
        f.columns.clear();
        std::vector<TColumn> cols = {{"SiO2", TColumnKind::Value, true},
                                     {"FeO", TColumnKind::Value, true},
                                     {"MgO", TColumnKind::Value, true},
                                     {"CaO", TColumnKind::Value, true}};
        const std::vector<TColumn> optional = {{"TiO2", TColumnKind::Value, false},
                                               {"Al2O3", TColumnKind::Value, false},
                                               {"Na2O", TColumnKind::Value, false},
                                               {"K2O", TColumnKind::Value, false},
                                               {"H2O", TColumnKind::Value, false},
                                               {"Locality", TColumnKind::Text, false},
                                               {"Notes", TColumnKind::Text, false},
                                               {"Host", TColumnKind::Text, false}};
        for (const TColumn& c : optional)
            if (rnd.Chance(45)) cols.push_back(c);
        // Shuffled, the name first more often than not.
        for (std::size_t i = cols.size(); i > 1; --i) std::swap(cols[i - 1], cols[rnd.Below(i)]);
        const TColumn name{rnd.Chance(50) ? "Name" : "Sample", TColumnKind::Name, false};
        const std::size_t at = rnd.Chance(60) ? 0 : rnd.Below(cols.size() + 1);
        cols.insert(cols.begin() + static_cast<std::ptrdiff_t>(at), name);
        f.columns = cols;
    }

    // A mark written in place of a value not determined.
    std::string Mark() {
        static const std::vector<std::string> marks = {"n.d.", "bdl", "<0.01", "-", "NaN", "n/d", "b.d", "N.D."};
        return rnd.Pick(marks);
    }

    // The values of a row, and its text cells. A value not given is left
    // empty or written as a mark; a typist writes a word now and then.
    std::vector<std::string> Cells(int Id, bool Sheet) {
        std::vector<std::string> cells;
        for (std::size_t p = 1; p <= f.columns.size(); ++p) {
            const TColumn& c = f.columns[p - 1];
            if (c.kind == TColumnKind::Value) {
                std::string v = ValueText(Id, p);
                if (!c.major) {
                    const std::size_t k = rnd.Below(100);
                    if (k < 8)
                        v.clear();
                    else if (k < 13)
                        v = Mark();
                    else if (k < 14 && !Sheet && !plainOnly && !wholeRow)
                        v = Plain(Word());
                }
                // Blanks typed after the delimiter.
                if (!Sheet && f.delimiter != ' ' && rnd.Chance(10)) v = " " + v;
                cells.push_back(v);
            } else if (c.kind == TColumnKind::Name) {
                cells.push_back(NameOf(Id));
            } else {
                cells.push_back(rnd.Chance(20) ? std::string() : Phrase());
            }
        }
        return cells;
    }

    std::size_t NameColumn() const {
        for (std::size_t c = 0; c < f.columns.size(); ++c)
            if (f.columns[c].kind == TColumnKind::Name) return c;
        return 0;
    }

    std::vector<std::size_t> TextColumns() const {
        std::vector<std::size_t> t;
        for (std::size_t c = 0; c < f.columns.size(); ++c)
            if (f.columns[c].kind != TColumnKind::Value) t.push_back(c);
        return t;
    }

    // A pasted analysis line: a typed row of its own, without quotes, whose
    // analysis Host records.
    std::string PastedLine(TRow& Host) {
        const int id = nextId++;
        std::vector<std::string> cells = Cells(id, false);
        for (std::size_t c = 0; c < cells.size(); ++c)
            if (f.columns[c].kind == TColumnKind::Text) cells[c] = "";
        Host.pasted.emplace_back(id, cells[NameColumn()]);
        Host.pastedCells.push_back(cells);
        return RenderCells(cells, f.columns, false, false, f.delimiter);
    }
    // A note that holds a pasted analysis line between two lines of words.
    std::string PastedNote(TRow& Host) {
        const std::string br = rnd.Chance(70) ? "\n" : "\r\n";
        return "pasted:" + br + PastedLine(Host) + br + Word();
    }

    // A quote mark of a typist in a cell of analysis Id (its name when Name).
    void TypistQuote(std::string& Cell, bool Name, int Id) {
        const std::string id = "S" + std::to_string(Id);
        const std::string head = Name ? Plain(id + " ") : std::string();
        switch (rnd.Below(8)) {
            case 0: Cell = "\""; break;                                       // a ditto mark
            case 1: Cell = f.delimiter == ' ' ? "\"" : " \" "; break;        // a ditto mark between blanks
            case 2: Cell = head + Plain("3\" " + Word()); break;             // an inch mark inside
            case 3: Cell = Name ? head + "5\"" : rnd.Chance(50) ? "5\"" : Plain(Word() + " 3\""); break;  // at the end
            case 4: Cell = "\"" + (Name ? id : Phrase()); break;             // a stray opening quote
            case 5: Cell = head + Plain(Word() + "\"s"); break;              // a lone quote
            case 6:  // a cell that holds the delimiter, quoted by hand
                Cell = "\"" + (Name ? id : Word()) + InnerDelimiter() + Word() + "\"";
                break;
            default:  // the same, its closing quote forgotten (a number after the delimiter, at times)
                Cell = "\"" + head + Plain(Word()) + InnerDelimiter() + (rnd.Chance(50) ? TextNumber() : Plain(Word()));
                break;
        }
    }

    // Whether a typist's quotes make of a row a clean one of another meaning:
    // cut as the reader cuts it, the header's count of fields, its name or a
    // value other than typed (cells quoted by hand that join typed cells).
    // No reader can tell such a row from the one it reads as.
    bool QuotesMakeAnotherRow(const std::vector<std::string>& Cells) const {
        const std::vector<std::string> cut = CutCells(RenderCells(Cells, f.columns, false, false, f.delimiter), f.delimiter, f.columns.size());
        if (cut.size() != f.columns.size()) return false;
        const auto bare = [](std::string s) {
            std::erase(s, '"');
            const std::size_t b = s.find_first_not_of(" \t");
            return b == std::string::npos ? std::string() : s.substr(b, s.find_last_not_of(" \t") - b + 1);
        };
        for (std::size_t c = 0; c < cut.size(); ++c)
            if (f.columns[c].kind != TColumnKind::Text && bare(cut[c]) != bare(Cells[c])) return true;
        return false;
    }

    bool EveryRowLong() const {
        bool any = false;
        for (const TRow& r : f.rows) {
            if (r.blank) continue;
            const std::string text = RenderCells(r.cells, f.columns, r.sheet, f.quoteText, f.delimiter);
            const std::vector<std::size_t> plain = PlainCounts(text, f.delimiter);
            const bool plainLong = plain.size() == 1 && plain.front() > f.columns.size();
            if (!plainLong && CutCount(text, f.delimiter, f.columns.size()) <= f.columns.size()) return false;
            any = true;
        }
        return any;
    }

    // A row short by one cell, or long by one, now and then (Short and Long
    // in a hundred), but not when its CSV reading, or its reading with every
    // quote a character, would then have the header's count of fields (see
    // above).
    void ChangeCount(TRow& R, int Short, int Long) {
        const std::vector<std::string> meant = R.cells;
        if (rnd.Chance(Short)) {
            R.cells.erase(R.cells.begin() + static_cast<std::ptrdiff_t>(rnd.Below(R.cells.size())));
            R.change = -1;
        } else if (rnd.Chance(Long)) {
            R.cells.insert(R.cells.begin() + static_cast<std::ptrdiff_t>(rnd.Below(R.cells.size() + 1)), Plain(Word()));
            R.change = 1;
        }
        if (R.change == 0) return;
        const std::string text = RenderCells(R.cells, f.columns, R.sheet, f.quoteText, f.delimiter);
        const std::size_t n = f.columns.size();
        const std::vector<std::size_t> plain = PlainCounts(text, f.delimiter);
        // A line of one field more whose last is empty reads as a row that
        // ends with the delimiter.
        const bool ends = !text.empty() && text.back() == f.delimiter;
        const bool lineRow = plain.size() == 1 ? plain.front() == n || (ends && plain.front() == n + 1)
                                               : std::find(plain.begin() + 1, plain.end(), n) != plain.end();
        // A row whose first line is a quote alone: that quote may close a cell
        // a line before left open, and the row then reads from its next line.
        const std::size_t lead = text.find_first_not_of(" \t");
        const bool loneQuote = lead != std::string::npos && text[lead] == '"' &&
                               text.find_first_not_of(" \t", lead + 1) == text.find_first_of("\r\n");
        if (CsvFieldCount(text, f.delimiter) == n || CutCount(text, f.delimiter, n) == n || lineRow || loneQuote) {
            R.cells = meant;
            R.change = 0;
        }
    }

    // A typed row: as a person types it, with the quotes they type (a row of
    // one line as meant, without quotes, when Whole).
    TRow Typed(int Id, bool Whole = false) {
        TRow r;
        r.id = Id;
        wholeRow = Whole;
        r.cells = Cells(Id, false);
        wholeRow = false;
        const std::vector<std::string> plainCells = r.cells;
        std::vector<std::size_t> text = TextColumns();
        for (std::size_t i = text.size(); i > 1; --i) std::swap(text[i - 1], text[rnd.Below(i)]);
        const std::size_t k = rnd.Below(100);
        const std::size_t quotes = plainOnly || Whole ? 0 : k < 40 ? 0 : k < 70 ? 1 : k < 88 ? 2 : 3;
        for (std::size_t s = 0; s < quotes && s < text.size(); ++s)
            TypistQuote(r.cells[text[s]], f.columns[text[s]].kind == TColumnKind::Name, Id);
        if (quotes > 0 && QuotesMakeAnotherRow(r.cells)) r.cells = plainCells;
        // A cell of several lines, quoted by hand as a spreadsheet quotes it.
        if (!plainOnly && !Whole && rnd.Chance(14)) {
            const std::size_t c = text[rnd.Below(text.size())];
            const bool name = f.columns[c].kind == TColumnKind::Name;
            const std::string body = !name && rnd.Chance(15) ? PastedNote(r)
                                                             : CellOfLines(name ? "S" + std::to_string(Id) + " " : "", name);
            r.cells[c] = "\"" + body + "\"";
        }
        r.name = r.cells[NameColumn()];
        r.meant = r.cells;
        if (!Whole) ChangeCount(r, 12, 6);
        return r;
    }

    // A row written by a spreadsheet: cells may hold the delimiter, quotes and
    // line breaks, in any text column. In a spreadsheet's file typed into
    // (Edited), a person may have left out a cell or typed one too many.
    TRow Sheet(int Id, bool Edited) {
        TRow r;
        r.id = Id;
        r.sheet = true;
        r.cells = Cells(Id, true);
        std::vector<std::pair<std::size_t, std::string>> leads;
        for (std::size_t c : TextColumns()) {
            std::string& cell = r.cells[c];
            if (kind == TFileKind::Sheet && f.delimiter != ' ' && delimiterFirst.Chance(8))
                leads.emplace_back(c, Delimiter() + (delimiterFirst.Chance(50) ? " " : ""));
            if (!rnd.Chance(45)) continue;
            const bool name = f.columns[c].kind == TColumnKind::Name;
            const std::string head = name ? "S" + std::to_string(Id) + " " : std::string();
            const std::string br = rnd.Chance(70) ? "\n" : "\r\n";
            switch (rnd.Below(10)) {
                case 0: cell = head + Word() + InnerDelimiter() + Word(); break;
                case 1: cell = head + "3\" " + Word(); break;
                case 2: cell = head + "a\"b " + Word() + "\""; break;
                case 3:
                case 4: cell = CellOfLines(head, name); break;
                case 5: cell = name ? head + Word() + "\n8" : PastedNote(r); break;
                // A line break at the cell's start or end, or an empty line in it.
                case 6: cell = name ? br + head + Word() : br + NoteLine(); break;
                case 7: cell = head + (name ? Word() : NoteLine()) + br; break;
                case 8: cell = head + Word() + br + br + Word(); break;
                // A quote at the cell's start.
                default: cell = "\"" + head + Word() + (rnd.Chance(50) ? "\"" : std::string()); break;
            }
        }
        // In a spreadsheet's file, a cell of several lines that begins with
        // the delimiter, on the row's first line where it has too few fields
        // to be a row: its quote, to a typist a ditto mark, makes the lines
        // read two ways (elsewhere it reads as a ditto mark).
        for (const auto& [c, first] : leads) {
            std::string& cell = r.cells[c];
            const auto oneLine = [](const std::string& t) { return t.find_first_of("\r\n") == std::string::npos; };
            if (oneLine(cell) || !std::all_of(r.cells.begin(), r.cells.begin() + static_cast<std::ptrdiff_t>(c), oneLine))
                continue;
            cell.insert(0, first);
            const std::string text = RenderCells(r.cells, f.columns, true, f.quoteText, f.delimiter);
            const std::string_view line = std::string_view(text).substr(0, text.find_first_of("\r\n"));
            if (static_cast<std::size_t>(std::count(line.begin(), line.end(), f.delimiter)) + 2 >= f.columns.size())
                cell.erase(0, first.size());
        }
        r.name = r.cells[NameColumn()];
        r.meant = r.cells;
        if (Edited) ChangeCount(r, 6, 3);
        return r;
    }

    // One or two headings between rows, or before the first.
    void Headings() {
        const std::size_t n = 1 + headings.Below(2);
        for (std::size_t k = 0; k < n && !f.rows.empty(); ++k) {
            const std::size_t at = headings.Below(f.rows.size());
            TRow r;
            r.blank = true;
            std::string t = headings.Pick(Words().latin);
            const std::size_t more = headings.Below(4);
            if (more == 1 && f.delimiter != ' ') t += " " + std::to_string(1 + headings.Below(9));
            // A comment that holds the delimiter, though too few to be a row.
            if (more == 2) t += std::string(1, f.delimiter) + " " + headings.Pick(Words().latin);
            // A heading that quotes a word as a spreadsheet does inside a cell.
            if (more == 3) t = "\"\"" + t + "\"\"" + (f.delimiter != ' ' ? " flow" : "");
            r.cells = {t};
            r.end = at > 0 && !f.rows[at - 1].end.empty() ? f.rows[at - 1].end : f.headerEnd;
            f.rows.insert(f.rows.begin() + static_cast<std::ptrdiff_t>(at), r);
        }
    }

    // A typist's line left unfinished, no row: a name, and a note that a
    // stray quote opens and nothing on the line closes. Only before a typed
    // row whole on its line, so that the row its quote would join tells its
    // name (a row with a cell left out or typed in, a cell over lines or one
    // quoted by hand around the delimiter reads no way as itself), and not
    // before one whose name is a ditto mark ("as above" names the unfinished
    // line).
    void Unfinished() {
        if (f.delimiter == ' ') return;
        const std::size_t at = unfinished.Below(f.rows.size());
        for (std::size_t k = at; k < f.rows.size(); ++k) {
            const TRow& r = f.rows[k];
            if (std::none_of(r.cells.begin(), r.cells.end(),
                             [](const std::string& c) { return c.find('"') != std::string::npos; }))
                continue;
            const bool lines = std::any_of(r.cells.begin(), r.cells.end(), [&](const std::string& c) {
                return c.find_first_of("\r\n") != std::string::npos || c.find(f.delimiter) != std::string::npos;
            });
            const std::size_t b = r.name.find_first_not_of(" \t"), e = r.name.find_last_not_of(" \t");
            if (r.blank || r.sheet || r.change != 0 || lines || (b != std::string::npos && b == e && r.name[b] == '"'))
                return;
            break;
        }
        TRow r;
        r.blank = true;
        r.cells = {unfinished.Pick(Words().latin) + std::string(1, f.delimiter) + "\"" +
                   unfinished.Pick(Words().latin)};
        r.end = at > 0 && !f.rows[at - 1].end.empty() ? f.rows[at - 1].end : f.headerEnd;
        f.rows.insert(f.rows.begin() + static_cast<std::ptrdiff_t>(at), r);
    }

    TRow Blank() {
        TRow r;
        r.blank = true;
        const std::size_t k = rnd.Below(3);
        std::string t;
        if (k == 1) t = std::string(f.columns.size() - 1, f.delimiter);
        if (k == 2) t = f.delimiter == ' ' ? "  " : " \t ";
        r.cells = {t};
        return r;
    }

    TFile Make() {
        const char delimiters[] = {',', ',', '\t', ';', ' ', '|'};
        f.delimiter = delimiters[rnd.Below(sizeof delimiters)];
        f.csvDelimiter = f.delimiter == ';' ? ';' : ',';
        script = static_cast<int>(rnd.Below(5));
        Columns();
        std::size_t mode = rnd.Below(20);  // typed, spreadsheet, or a spreadsheet's file typed into
        if (kind == TFileKind::Sheet) mode = 7 + mode % 8;
        if (kind == TFileKind::Plain) mode %= 7;
        const bool sheetFile = mode >= 7 && mode < 15;
        const bool mixed = mode >= 15;
        plainOnly = !sheetFile && !mixed && (rnd.Chance(30) || kind == TFileKind::Plain);
        // Typed files whose every row ends with the delimiter (the header too, at times).
        f.trailing = !sheetFile && !mixed && f.delimiter != ' ' && rnd.Chance(15);
        f.headerTrailing = f.trailing && rnd.Chance(50);
        // A spreadsheet's file whose header ends with an empty column: the
        // header and every row end with the delimiter.
        if (sheetFile && f.delimiter != ' ' && emptyColumn.Chance(15)) f.trailing = f.headerTrailing = true;
        f.headerSheet = sheetFile || mixed;
        f.quoteText = f.headerSheet && rnd.Chance(25);
        for (const TColumn& c : f.columns) f.headerCells.push_back(c.header);
        if (f.headerSheet && rnd.Chance(30)) {
            // A header name of several lines (a column the reader does not know).
            for (std::size_t c = 0; c < f.columns.size(); ++c)
                if (f.columns[c].kind == TColumnKind::Text) {
                    f.headerCells[c] = f.columns[c].header + "\n(" + Word() + ")";
                    break;
                }
        }
        f.headerEnd = LineEnd();
        const std::size_t n = 2 + rnd.Below(8);
        for (std::size_t k = 0; k < n; ++k) {
            if (rnd.Chance(10)) {
                f.rows.push_back(Blank());
            } else {
                const int id = nextId++;
                const bool sheet = sheetFile || (mixed && rnd.Chance(60));
                // Where rows end with the delimiter, the first shows it.
                const bool shows = f.trailing && std::none_of(f.rows.begin(), f.rows.end(),
                                                              [](const TRow& r) { return !r.blank; });
                f.rows.push_back(sheet ? Sheet(id, mixed) : Typed(id, shows));
            }
            f.rows.back().end = LineEnd();
        }
        // A file whose every row is long (a delimiter typed into a cell of
        // each) reads as one with a column the header does not name; a whole
        // row shows the header's count.
        if (!sheetFile && EveryRowLong()) {
            f.rows.push_back(Typed(nextId++, true));
            f.rows.back().end = LineEnd();
        }
        if (rnd.Chance(30)) f.rows.back().end.clear();
        // A typed file may group its rows under headings: a line of a word or
        // two that is no row.
        if (!sheetFile && headings.Chance(25)) Headings();
        if (!sheetFile && !plainOnly && !f.rows.empty() && unfinished.Chance(20)) Unfinished();
        static const TEncoding encodings[] = {TEncoding::Utf8,    TEncoding::Utf8,       TEncoding::Utf8Bom,
                                              TEncoding::Latin1,  TEncoding::Utf16LE,    TEncoding::Utf16LEBom,
                                              TEncoding::Utf16BE, TEncoding::Utf16BEBom, TEncoding::Utf32LE,
                                              TEncoding::Utf32LEBom, TEncoding::Utf32BE, TEncoding::Utf32BEBom};
        f.encoding = encodings[rnd.Below(sizeof encodings / sizeof encodings[0])];
        Settle(f);
        return f;
    }

    // What every file must keep after a change of its model: Latin-1 only for
    // Latin text, and no CR line end followed by an empty line's LF (the two
    // would be one line end).
    static void Settle(TFile& F) {
        if (F.encoding == TEncoding::Latin1)
            for (std::uint32_t cp : CodePoints(RenderText(F)))
                if (cp > 0xFF) {
                    F.encoding = TEncoding::Utf8;
                    break;
                }
        std::string prev = F.headerEnd;
        for (TRow& r : F.rows) {
            const bool empty = r.blank && r.cells.front().empty();
            if (prev == "\r" && empty && r.end == "\n") r.end = "\r\n";
            if (prev == "\r" && empty && r.end.empty()) r.end = "\r";
            prev = r.end;
        }
        if (!F.rows.empty() && F.rows.back().end.empty() && F.rows.back().blank) F.rows.back().end = "\n";
    }
};

inline TFile Generate(std::uint64_t Seed, TFileKind Kind = TFileKind::Any) { return TGenerator(Seed, Kind).Make(); }

// The kind that KELVATUN_TYPED_FILES_KIND names: "sheet", "plain", or any.
inline TFileKind KindFromEnvironment() {
    const char* k = std::getenv("KELVATUN_TYPED_FILES_KIND");
    const std::string kind = k ? k : "";
    return kind == "sheet" ? TFileKind::Sheet : kind == "plain" ? TFileKind::Plain : TFileKind::Any;
}

}  // namespace klv::test::typed
