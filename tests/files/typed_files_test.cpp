// The random test of typed data files: files written as people type them and
// as spreadsheets write them (typed_files_generator.h) are read, and what
// loads is judged (typed_files_judge.h says by which rules).
//
// make test reads the files of the seeds 1..FixedSeeds and FoundSeeds.
// KELVATUN_TYPED_FILES=N reads N files instead, from the seed
// KELVATUN_TYPED_FILES_FROM (1 when not set; "clock" takes the first seed
// from the clock and prints it). Every failing seed is printed with the
// smallest file of its model that still fails the same way
// (KELVATUN_TYPED_FILES_REPORTS=K prints the first K of each kind of failure
// and counts the rest), and the run ends with a summary: the failures by
// rule and by kind, and what the judged files held.
// KELVATUN_TYPED_FILES_KIND=sheet reads only files a spreadsheet wrote whole,
// =plain only typed files without a quote; KELVATUN_TYPED_FILES_WHOLE=1
// prints a failing file whole too.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/exceptions.h"
#include "core/program_state.h"
#include "core/window_link_recorder.h"
#include "files/data_file.h"
#include "support/scratch_dir.h"
#include "typed_files_judge.h"

using namespace klv;
using namespace klv::test::typed;

namespace {

// The default of KELVATUN_TYPED_FILES, so the default run reads the seeds 1..1500. The smallest of
// FoundSeeds lies above it, so that run reads no seed twice.
constexpr std::uint64_t FixedSeeds = 1500;

// Seeds of the long runs whose files a reader of before read against a rule:
// each is read again by make test.
constexpr std::uint64_t FoundSeeds[] = {427288,  678360,  699465,  722393,  740881,  899105,
                                        1303042, 4067353, 4164914, 4431232, 4490872, 4745315,
                                        4758724, 4820380, 8004348, 8029148, 10070387, 11008842,
                                        13013808, 13025911, 13049931};

// ---- reading a file ----------------------------------------------------------------

double LoadedValue(const TAssemblage& S, int Entry) {
    // An assemblage without data counts as 0.0, the same as a value that was not given. Otherwise
    // its first data point alone is looked at.
    if (S.Data.empty()) return 0.0;
    // Entry counts from 0, while the two arrays are read from index 1: entries 0..11 are
    // Val[1]..Val[12] and entries 12..19 are Volatiles[1]..Volatiles[8]. So entry 11 reads
    // Val[12], and entry 12 reads Volatiles[1].
    if (Entry <= 11) return S.Data[0].Val[Entry + 1];
    if (Entry <= 19) return S.Data[0].Volatiles[Entry - 11].value;
    return 0.0;
}

// Reads Path as the program would, through the global options and the global lists of columns and
// assemblages, and copies what came of it into a TLoad. F gives only the CSV delimiter and the
// number of columns; what its rows mean is left to the judge.
TLoad Load(const std::string& Path, const TFile& F) {
    // The reset and the clearing come first, so that neither can undo the options set below and no
    // column of an earlier file is taken for one of this file.
    ResetProgramState();
    ClearDataFileColumns();
    // This is the reader's setting, not the delimiter the file is written with: a Tab file may
    // well be read with a comma set here.
    Options.CSV_Delimiter = F.csvDelimiter;
    Options.DecimalSeparator = '.';
    InstallDataFileQuestion({});
    // Declared outside the block below, because the recorded messages are read after the scoped
    // link has ended.
    TWindowLinkRecorder link;
    std::vector<TDataFileRepair> repairs;
    TLoad L;
    std::size_t refused = 0;
    {
        TScopedWindowLink scoped(link);
        try {
            // The judge gets one of three outcomes: "loaded", "refused" or "exception: " with its
            // text. A std::exception thrown by the reader so becomes a result to judge and does
            // not end the run at that seed.
            L.outcome = ReadDataFile(Path, &repairs, &L.refusals, &refused) ? "loaded" : "refused";
        } catch (const std::exception& e) {
            L.outcome = std::string("exception: ") + e.what();
        }
    }
    // The message boxes are kept whatever the outcome, as are the refusals the reader put straight
    // into L.
    for (const std::string& b : link.Texts(TWindowLinkRecorder::TCallKind::LineMessage)) L.boxes.push_back(b);
    // After a refusal or an exception the analyses, records and changes stay empty, so whatever a
    // broken-off read left in the global lists is not judged.
    if (L.outcome == "loaded") {
        for (const TAssemblage& s : DataFile_Assemblages) {
            TLoadedAnalysis a;
            a.name = s.Name;
            // The values are ordered by the file's columns, not by the program's entries. A column
            // no entry is read from, such as a name or a note, keeps 0.0.
            a.values.assign(F.columns.size(), 0.0);
            for (int e = 0; e <= 19; ++e) {
                // DataFile_Columns tells for each entry its column in the file, counted from 1. An
                // entry whose column is 2 goes to values[1]; the range check below passes over
                // entries without a column in this file and keeps the index inside values.
                const int p = DataFile_Columns[e];
                if (p >= 1 && p <= static_cast<int>(F.columns.size())) a.values[p - 1] = LoadedValue(s, e);
            }
            L.analyses.push_back(std::move(a));
        }
        for (const TDataFileRepair& r : repairs) {
            // A repair is listed as a record only when it spans more than one line, and as a
            // change only when it names a column. One repair may give both.
            if (r.LastLine > r.Line) L.records.push_back({r.Line, r.LastLine});
            if (!r.Column.empty()) L.changed.emplace_back(r.Sample, r.Column);
        }
    }
    // This must stay below the loops above, which read the global lists. It keeps this file's
    // state from reaching the next one.
    ResetProgramState();
    ClearDataFileColumns();
    return L;
}

// ---- running, minimising, reporting ---------------------------------------------------

bool Breaks(const std::vector<TViolation>& V, const std::string& Key) {
    // Looks through the whole list and not just at its first violation: once rows are dropped,
    // another violation may come before the one being followed.
    return std::any_of(V.begin(), V.end(), [&Key](const TViolation& v) { return v.key == Key; });
}

// A long run's failures: files by the kind of their first failure.
struct TFailures {
    // RunSeeds adds to these counts, so several calls can share one TFailures. Each failed file
    // counts once in byRule and once in byKey, under its first violation, and the numbers in
    // either map therefore sum to files.
    std::size_t files = 0;
    std::map<int, std::size_t> byRule;
    std::map<std::string, std::size_t> byKey;
    // Failures seen so far by the bare key, without the rule that byKey puts before it. Those
    // beyond the limit of full reports are counted here too.
    std::map<std::string, std::size_t> reported;
};

// Check is the one way from a model to a verdict: rendered to text, encoded, written, loaded,
// judged. RunSeeds, Minimise and Report all go through it, so a shrunk file is judged just as the
// first one was.
class TTypedFiles : public ::testing::Test {
protected:
    klv::test::ScratchDir dir;
    // Files written so far by this test; Check makes the file name from it.
    int count = 0;

    // Returns the violations, empty when the file was read by the rules. Only RunSeeds hands in a
    // Tally, so the many tries of Minimise and the second reading in Report do not swell the
    // summary.
    std::vector<TViolation> Check(const TFile& F, TLoad* Out = nullptr, TTally* Tally = nullptr) {
        // The names go round from typed0.csv to typed3.csv, so the fifth call writes typed0.csv
        // again and a long run does not fill the directory. That is possible because each call has
        // finished with its file before it returns.
        const std::string path = dir.file("typed" + std::to_string(count++ % 4) + ".csv");
        klv::test::WriteBytes(path, Encode(RenderText(F), F.encoding));
        TLoad L = Load(path, F);
        std::vector<TViolation> v = TJudge(F, L).Run(Tally);
        // The load is moved out only after the judge has run, since the judge works on L.
        if (Out) *Out = std::move(L);
        return v;
    }

    // The smallest file of the model that still fails the same way: rows
    // dropped, then UTF-8 and LF tried in place of the file's encoding and
    // line ends.
    TFile Minimise(TFile F, const std::string& Key) {
        // G is taken by reference, so whatever Settle changes is in the very copy that then
        // replaces F. A dropped row may leave the model out of order, hence Settle before each
        // reading.
        const auto keep = [&](TFile& G) {
            TGenerator::Settle(G);
            return Breaks(Check(G), Key);
        };
        // Each row dropped with success starts the search again from the first, until a whole pass
        // drops none; no single row can then be left out. With rows A, B and C of which C alone
        // fails, A goes, then B, and the search stops, as the last row is never dropped.
        for (bool again = true; again;) {
            again = false;
            for (std::size_t k = 0; k < F.rows.size() && F.rows.size() > 1; ++k) {
                TFile g = F;
                g.rows.erase(g.rows.begin() + static_cast<std::ptrdiff_t>(k));
                if (keep(g)) {
                    F = g;
                    again = true;
                    // F has just lost a row, so k no longer points where it did; the outer loop
                    // begins again.
                    break;
                }
            }
        }
        if (F.encoding != TEncoding::Utf8) {
            TFile g = F;
            g.encoding = TEncoding::Utf8;
            // Tried once. When the failure needs the file's own encoding, F stays as it was.
            if (keep(g)) F = g;
        }
        // One step more than there are rows: the last one, k == F.rows.size(), stands for the
        // header line. Each line end is tried by itself, so a failure that hangs on one CR LF
        // keeps that one and gets LF elsewhere.
        for (std::size_t k = 0; k <= F.rows.size(); ++k) {
            TFile g = F;
            std::string& end = k == F.rows.size() ? g.headerEnd : g.rows[k].end;
            // A line without an end, as the last of a file may be, is left so: giving it one would
            // add to the file instead of simplifying it.
            if (end.empty() || end == "\n") continue;
            end = "\n";
            if (keep(g)) F = g;
        }
        return F;
    }

    // V must hold at least one violation, as its first gives the headline and the key that
    // Minimise follows. RunSeeds calls this only for files that failed.
    std::string Report(std::uint64_t Seed, const TFile& F, const std::vector<TViolation>& V) {
        TLoad L;
        std::ostringstream s;
        s << "seed " << Seed << ": rule " << V.front().rule << " [" << V.front().key << "]: " << V.front().text << "\n";
        if (std::getenv("KELVATUN_TYPED_FILES_WHOLE")) s << "  whole file: " << Escaped(RenderText(F)) << "\n";
        const TFile m = Minimise(F, V.front().key);
        // Minimise returns only the model, so the smallest file is read once more for its load and
        // violations. Everything printed from here on describes that file, not F.
        const std::vector<TViolation> mv = Check(m, &L);
        s << "  smallest file: " << EncodingName(m.encoding) << ", delimiter '" << Escaped(std::string(1, m.delimiter))
          << "', CSV delimiter '" << m.csvDelimiter << "'" << (m.WhollySheet() ? ", a spreadsheet's file" : "") << "\n";
        s << "  text:  " << Escaped(RenderText(m)) << "\n";
        // The text above is shown as it was before encoding, so for the other encodings the bytes
        // the reader met are printed as well.
        if (m.encoding != TEncoding::Utf8) s << "  bytes: " << Escaped(Encode(RenderText(m), m.encoding)) << "\n";
        s << "  loaded (" << L.outcome << "):";
        for (const TLoadedAnalysis& a : L.analyses) {
            s << " [\"" << Escaped(a.name) << "\"";
            for (std::size_t p = 1; p <= m.columns.size(); ++p)
                if (m.columns[p - 1].kind == TColumnKind::Value) s << " " << Number(a.values[p - 1]);
            s << "]";
        }
        s << "\n";
        for (const TDataFileRefusal& r : L.refusals)
            s << "  refused line " << r.Line << (r.LastLine > r.Line ? "-" + std::to_string(r.LastLine) : "") << ": "
              << r.Reason << "\n";
        for (const auto& [a, b] : L.records) s << "  record of lines " << a << "-" << b << "\n";
        for (const std::string& b : L.boxes) s << "  box: " << Escaped(b) << "\n";
        // These are all the violations of the smallest file, so rules other than the one in the
        // headline may appear.
        for (const TViolation& v : mv) s << "  rule " << v.rule << ": " << v.text << "\n";
        for (const std::string& r : TJudge(m, L).Readings()) s << "  judge: " << r << "\n";
        return s.str();
    }

    // Judges the files of the seeds From..To-1, printing each failure (the
    // first Reports of each kind in full) as it goes; the number that failed.
    std::size_t RunSeeds(std::uint64_t From, std::uint64_t To, std::size_t Reports, TFailures& Failures,
                         TTally& Tally) {
        // To itself is not read: From 5 and To 6 read seed 5 alone.
        for (std::uint64_t seed = From; seed < To; ++seed) {
            // The file follows from the seed and the kind set in the environment. To get a
            // reported file again, run its seed with the same KELVATUN_TYPED_FILES_KIND.
            const TFile f = Generate(seed, KindFromEnvironment());
            // The tally is handed in before the outcome is known, so the summary covers the files
            // that passed as well as those that failed.
            const std::vector<TViolation> v = Check(f, nullptr, &Tally);
            if (v.empty()) continue;
            ++Failures.files;
            ++Failures.byRule[v.front().rule];
            ++Failures.byKey["rule " + std::to_string(v.front().rule) + ": " + v.front().key];
            // The comparison uses the count before this failure. With Reports = 2 the first and
            // second failure of a key, at counts 0 and 1, are reported in full, and the third gets
            // one line. This also saves time, as a full report reads the file many times over to
            // shrink it.
            if (Failures.reported[v.front().key]++ < Reports)
                std::cout << Report(seed, f, v) << std::flush;
            else
                std::cout << "seed " << seed << ": rule " << v.front().rule << " [" << v.front().key << "]\n" << std::flush;
        }
        // Counts the failures of earlier calls too, when they were given the same Failures.
        return Failures.files;
    }
};

// A variable that is unset or empty gives Default. Text that does not begin with a number gives 0,
// as strtoull does.
std::uint64_t EnvNumber(const char* Name, std::uint64_t Default) {
    const char* s = std::getenv(Name);
    return s && *s ? std::strtoull(s, nullptr, 10) : Default;
}

}  // namespace

// A failing file does not stop the run: failures are gathered and printed as they come, and the
// test fails once, at the end, after the summary.
TEST_F(TTypedFiles, EveryFileIsReadByTheRulesOfTheJudge) {
    const std::uint64_t n = EnvNumber("KELVATUN_TYPED_FILES", FixedSeeds);
    const char* fromText = std::getenv("KELVATUN_TYPED_FILES_FROM");
    // For "clock" this gives 0, which the branch below replaces.
    std::uint64_t from = EnvNumber("KELVATUN_TYPED_FILES_FROM", 1);
    if (fromText && std::string(fromText) == "clock") {
        // Seeds of a billion and more: never among the fixed ones.
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        // The microseconds are cut to below 10^12, so the first seed lies from 10^9 up to just
        // under 10^9 + 10^12. The same seeds come round again after 10^6 seconds, about eleven and
        // a half days. FoundSeeds lie below this range as well.
        from = 1'000'000'000 + static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()) %
                                   1'000'000'000'000ULL;
        std::cout << "typed files: the first seed, from the clock, is " << from << "\n";
    }
    // Without a limit set this is the largest number there is, so each failure is reported in
    // full.
    const std::size_t reports = EnvNumber("KELVATUN_TYPED_FILES_REPORTS", static_cast<std::uint64_t>(-1));
    TFailures failures;
    TTally tally;
    RunSeeds(from, from + n, reports, failures, tally);
    // FoundSeeds are added only when neither variable is set. Setting KELVATUN_TYPED_FILES=1500
    // reads the same first seeds but leaves them out, and so does a variable set to nothing,
    // although EnvNumber treats that as unset.
    const bool fixed = std::getenv("KELVATUN_TYPED_FILES") == nullptr && fromText == nullptr;
    std::size_t found = 0;
    if (fixed)
        for (const std::uint64_t seed : FoundSeeds)
            if (seed != 0) {
                // One seed as a range of one. The same failures and tally are passed on, so the
                // summary covers both runs together.
                RunSeeds(seed, seed + 1, reports, failures, tally);
                ++found;
            }
    std::cout << "typed files: " << n << " read (seeds " << from << ".." << from + n - 1 << ")"
              << (fixed ? " and " + std::to_string(found) + " found by long runs" : std::string()) << ", "
              << failures.files << " failed";
    for (const auto& [rule, k] : failures.byRule) std::cout << "; rule " << rule << ": " << k;
    std::cout << "\n  judged: " << tally.lines << " lines; demanded: " << tally.demanded[0]
              << " lines without quotes, " << tally.demanded[1] << " lines of a typist's quotes, "
              << tally.demanded[2] << " spreadsheet records; " << tally.analyses << " analyses loaded, "
              << tally.records << " records of several lines listed, " << tally.refused << " lines refused\n";
    for (const auto& [key, k] : failures.byKey) std::cout << "  " << k << " failed: " << key << "\n";
    EXPECT_EQ(failures.files, 0u);
}

namespace {

// The analyses a row's text tells, in the order of their first values.
std::vector<int> IdsOf(const std::string& Text, char Delimiter) {
    // Cuts the text at each delimiter and line break without regard to quotes, so a line pasted
    // inside a quoted note still gives up its values and their analysis.
    std::vector<int> ids;
    std::string piece;
    // Runs one step past the end, so that the last piece is handled by the same code as the
    // others. The test of i must stay first in the condition below, as it guards Text[i].
    for (std::size_t i = 0; i <= Text.size(); ++i) {
        if (i < Text.size() && Text[i] != Delimiter && Text[i] != '\n' && Text[i] != '\r') {
            piece += Text[i];
            continue;
        }
        int id = 0;
        std::size_t c = 0;
        // Pieces that are no value, such as names and notes, are passed over, and an analysis
        // already listed is not added again.
        if (DecodeText(piece, id, c) && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
        piece.clear();
    }
    return ids;
}

// Names are compared exactly once their quotes are taken off, so "Sample" in quotes still counts
// as a name column, while the column keeps its heading as written. A heading not listed here, such
// as "Host Fo", is a text column.
std::vector<TColumn> ColumnsOf(const std::vector<std::string>& Header) {
    std::vector<TColumn> columns;
    for (const std::string& h : Header) {
        std::string name;
        for (char c : h)
            if (c != '"') name += c;
        TColumn c{h, TColumnKind::Text, false};
        if (name == "Name" || name == "Sample") c.kind = TColumnKind::Name;
        for (const char* v : {"SiO2", "TiO2", "Al2O3", "FeO", "MgO", "CaO", "Na2O", "K2O", "H2O"})
            if (name == v) c.kind = TColumnKind::Value;
        // These four value columns are marked as major; TiO2, Al2O3, Na2O, K2O and H2O are value
        // columns without the mark.
        c.major = name == "SiO2" || name == "FeO" || name == "MgO" || name == "CaO";
        columns.push_back(c);
    }
    return columns;
}

// A typed file given line by line (a row may hold a line break inside a
// quoted cell), its header as written; its columns are told by their names.
// Each row's analysis is that of its first value, and the values of other
// analyses it holds are lines pasted into it; no name is known.
TFile TypedFile(const std::vector<std::string>& Header, const std::vector<std::string>& Lines,
                TEncoding Encoding = TEncoding::Utf8, char Delimiter = ',') {
    TFile f;
    f.delimiter = Delimiter;
    f.encoding = Encoding;
    f.columns = ColumnsOf(Header);
    f.headerCells = Header;
    for (const std::string& l : Lines) {
        TRow r;
        // The whole line is one cell, so its quotes and delimiters stay exactly as the case typed
        // them, even where their number does not fit the header.
        r.cells = {l};
        // A row whose note holds a pasted line with values of analysis 2 gives the ids 1 and 2:
        // the row becomes analysis 1, and 2 goes to pasted with an empty name.
        const std::vector<int> ids = IdsOf(l, Delimiter);
        for (std::size_t k = 0; k < ids.size(); ++k)
            if (k == 0)
                r.id = ids[k];
            else
                r.pasted.emplace_back(ids[k], std::string());
        f.rows.push_back(r);
    }
    return f;
}

// A file a spreadsheet writes: each row's cells, quoted where they hold the
// delimiter, a quote or a line break; each line ending in End.
TFile SheetFile(const std::vector<std::string>& Header, const std::vector<std::vector<std::string>>& Rows,
                const std::string& End = "\n", char Delimiter = ',') {
    TFile f;
    f.delimiter = Delimiter;
    // Only a semicolon file is read with the semicolon set as CSV delimiter. A Tab file is read
    // with the comma set.
    f.csvDelimiter = Delimiter == ';' ? ';' : ',';
    f.columns = ColumnsOf(Header);
    f.headerCells = Header;
    f.headerSheet = true;
    f.headerEnd = End;
    for (const std::vector<std::string>& cells : Rows) {
        TRow r;
        r.sheet = true;
        r.cells = cells;
        r.end = End;
        // A row must not have more cells than the header, since each cell looks up its column
        // here.
        for (std::size_t c = 0; c < cells.size(); ++c)
            if (f.columns[c].kind == TColumnKind::Name) r.name = cells[c];
        // The cells as they were meant are kept with the row, and its name above. TypedFile sets
        // neither, having only the text of the line.
        r.meant = cells;
        // The first cell that holds a value gives the row its analysis; an id of 0 means none has
        // been found yet. A text cell before the values must therefore not hold anything that
        // DecodeText takes for a value of another analysis.
        for (const std::string& c : cells)
            if (const std::vector<int> ids = IdsOf(c, Delimiter); r.id == 0 && !ids.empty()) r.id = ids.front();
        f.rows.push_back(r);
    }
    return f;
}

}  // namespace

// Shapes that readers got wrong, each a file the judge reads: the join of
// whole lines, a clean CSV line cut again, UTF-32 and UTF-16 without a mark;
// cells of several lines in every column, a typist's quotes, a Tab header
// with a quoted first name, and the conditions of the join rule.
TEST_F(TTypedFiles, TheKnownShapesAreReadByTheRulesOfTheJudge) {
    // Letters chosen for their bytes: in UTF-16 and UTF-32 each of the Gurmukhi ones holds the
    // byte 0A, a line feed, and the first Malayalam one is 0D 0A, a CR LF, when written
    // big-endian. A reader that looks for line breaks byte by byte would cut the names apart.
    const std::string gurmukhi = Utf8Of({0x0A05, 0x0A2E, 0x0A30}), malayalam = Utf8Of({0x0D0A, 0x0D24});
    // Neither of these two has a byte 0A or 0D. The one letter U+0A0A added to them in a case
    // below is 0A 0A in either byte order.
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
        // A spreadsheet's note of two lines before a value column, holding the
        // delimiter and a number: the number is no value.
        {"a note of several lines that holds a number, before a value column",
         SheetFile({"Name", "SiO2", "FeO", "MgO", "CaO", "Notes", "K2O"},
                   {{"S1", "2.001", "3.001", "4.001", "5.001", "grain 2, 3.5\num wide", "7.001"},
                    {"S2", "2.002", "3.002", "4.002", "5.002", "plain", "7.002"}},
                   "\r\n")},
        {"a spreadsheet's name of two lines after a value column, holding the delimiter",
         SheetFile({"FeO", "Name", "MgO", "CaO", "SiO2"}, {{"1.001", "S1 MI 3\n1,2", "3.001", "4.001", "5.001"}})},
        {"a spreadsheet's note of two lines after a value column, holding the delimiter",
         SheetFile({"H2O", "Notes", "SiO2", "FeO", "MgO", "CaO", "Name"},
                   {{"1.001", "first\nsecond,third", "3.001", "4.001", "5.001", "6.001", "S1"},
                    {"1.002", "plain", "3.002", "4.002", "5.002", "6.002", "S2"}})},
        {"a note of two lines, its first empty, before the values of a row long by one",
         TypedFile({"Name", "Notes", "SiO2", "FeO", "MgO", "CaO", "K2O"},
                   {"S1,\"\nmore\",3.001,4.001,5.001,6.001,7.001,x", "S2,ok,3.002,4.002,5.002,6.002,7.002"})},
        {"a line whole by itself, then a line that closes its note and names another analysis",
         TypedFile({"SiO2", "FeO", "MgO", "CaO", "Notes", "Name"},
                   {"1.001,2.001,3.001,4.001,\"glassy,S1", "pit 3\",S2", "1.003,2.003,3.003,4.003,ok,S3"})},
        {"two and three quotes of a typist on a line",
         TypedFile({"Name", "Locality", "SiO2", "FeO", "MgO", "CaO", "Notes"},
                   {"\"S1 glassy,Etna,3.001,4.001,5.001,6.001,core 5\"", "S2,\",3.002,4.002,5.002,6.002,\"",
                    "S3, \" ,3.003,4.003,5.003,6.003,\"", "S4 5\",\",3.004,4.004,5.004,6.004,\"",
                    "\"S5 glassy,Etna,3.005,4.005,5.005,6.005,\""})},
        {"a spreadsheet's note of two lines between value columns",
         SheetFile({"Name", "SiO2", "Notes", "FeO", "MgO", "CaO"},
                   {{"S1", "2.001", "glassy\nfresh", "4.001", "5.001", "6.001"}})},
        {"a spreadsheet's name of two lines after a value column",
         SheetFile({"SiO2", "Name", "FeO", "MgO", "CaO"}, {{"1.001", "S1 MI 3\nglass", "3.001", "4.001", "5.001"}})},
        {"a spreadsheet's locality of two lines holding the delimiter and a number",
         SheetFile({"Name", "Locality", "SiO2", "FeO", "MgO", "CaO"},
                   {{"S1", "Kilauea, 1959\neruption", "3.001", "4.001", "5.001", "6.001"}})},
        {"a spreadsheet's name of two lines and a note of two lines in one row",
         SheetFile({"Name", "SiO2", "FeO", "MgO", "CaO", "Notes"},
                   {{"S1 Kilauea\n1959", "2.001", "3.001", "4.001", "5.001", "glassy\nfresh"},
                    {"S2", "2.002", "3.002", "4.002", "5.002", "ok"}})},
        {"the same, Tab",
         SheetFile({"Name", "SiO2", "FeO", "MgO", "CaO", "Notes"},
                   {{"S1 Kilauea\n1959", "2.001", "3.001", "4.001", "5.001", "glassy\nfresh"}}, "\n", '\t')},
        {"a ditto mark on a line whole by itself, a joined record one field longer",
         TypedFile({"SiO2", "FeO", "MgO", "CaO", "Name", "Locality", "Notes"},
                   {"1.001,2.001,3.001,4.001,S1,\",glassy", "1.002,2.002,3.002,\",S2,"})},
        {"lines that close one cell and open another, every line short",
         TypedFile({"Name", "SiO2", "FeO", "MgO", "CaO", "Notes", "Locality", "Host", "TiO2", "Al2O3", "Na2O", "K2O"},
                   {"A1\",\"n1,,,,,,,,", "A2\",\"n2,,,,,,,,", "A3\",\"n3,,,,,,,,",
                    "S4,2.004,3.004,4.004,5.004,,,,9.004,10.004,11.004,12.004"})},
        {"a Tab header with a quoted first name and a second name holding a blank",
         TypedFile({"\"Sample\"", "Host Fo", "SiO2", "FeO", "MgO", "CaO"},
                   {"S1\tpit\t3.001\t4.001\t5.001\t6.001", "S2\tvein\t3.002\t4.002\t5.002\t6.002"}, TEncoding::Utf8, '\t')},
        {"a stray quote and an inch mark in text columns next to each other, one field fewer as CSV",
         TypedFile({"TiO2", "FeO", "K2O", "Sample", "Locality", "SiO2", "MgO", "CaO"},
                   {"1.001\t2.001\t3.001\t\"S1\tEtna 5\"\t6.001\t7.001\t8.001"},
                   TEncoding::Utf8, '\t')},
        {"a stray quote in the name and an inch mark in the locality before the values",
         TypedFile({"Name", "Locality", "SiO2", "FeO", "MgO", "CaO", "Notes"},
                   {"\"S1,Etna 5\",3.001,4.001,5.001,6.001,ok", "\"S2,\",3.002,4.002,5.002,6.002,\""})},
        {"a ditto mark at the end of a short line, then a name with an inch mark",
         TypedFile({"Sample", "Na2O", "FeO", "CaO", "K2O", "SiO2", "MgO", "Locality"},
                   {"S1 2.001 3.001 4.001 5.001 6.001 \"", "S2_5\" 2.002 3.002 4.002 5.002 6.002 7.002 Etna"},
                   TEncoding::Utf8, ' ')},
        {"a note that never closes, then a line whose inch mark would close it",
         TypedFile({"Name", "Notes", "SiO2", "FeO", "MgO", "CaO"},
                   {"S1,\"a note that never closes", "S2,pit 3\",3.002,4.002,5.002,6.002"})},
    };
    // A case that fails does not stop the others. The files are small already, so they are not
    // shrunk, and the shape's description stands in for a seed.
    for (const Case& c : cases) {
        TLoad load;
        const std::vector<TViolation> v = Check(c.file, &load);
        std::string failures;
        for (const TViolation& x : v) failures += "  rule " + std::to_string(x.rule) + ": " + x.text + "\n";
        // The judge's readings are worked out again from the same file and load, and only for a
        // case that failed.
        if (!v.empty())
            for (const std::string& r : TJudge(c.file, load).Readings()) failures += "  judge: " + r + "\n";
        EXPECT_TRUE(v.empty()) << c.shape << "\n  text: " << Escaped(RenderText(c.file)) << "\n" << failures;
    }
}

// What the judge demands of each analysis: the lines and records it holds to
// a load, and the shapes two truths of whose text want different loads,
// which it must not demand.
TEST(TypedFilesJudge, DemandsALoadOnlyWhereTheTextTellsOneAnalysis) {
    using D = TDemand;
    // Seven fields, shared by all the typed cases below; whether a line is short, whole or long is
    // measured against it.
    const std::vector<std::string> header = {"Name", "Locality", "SiO2", "FeO", "MgO", "CaO", "Notes"};
    struct Case {
        const char* shape;
        std::vector<std::string> lines;
        // One for each analysis, not for each line: the pasted line in the last case makes two
        // analyses out of one row, so two demands are expected.
        std::vector<D> demands;  // of each analysis, in the file's order
    };
    // In the case of the next line's inch mark, the quote before Etna can close after "Hekla 5".
    // S1, that long cell, four values of S2 and ok then make seven fields, as many as the header
    // has. The text so allows one record as well as two rows, and neither analysis may be
    // demanded.
    const std::vector<Case> cases = {
        {"no quotes", {"S1,Etna,3.001,4.001,5.001,6.001,ok"}, {D::NoQuotes}},
        {"marks of values not determined", {"S1,Etna,3.001,4.001,5.001,6.001,n.d."}, {D::NoQuotes}},
        {"an empty field beyond the header's (or a decimal comma)", {"S1,Etna,3.001,4.001,5.001,6.001,ok,"}, {D::None}},
        {"a stray quote before the values, not closed", {"S1,\"Etna,3.001,4.001,5.001,6.001,ok"}, {D::TypistQuotes}},
        {"two quotes of a typist, the first closed with text after it",
         {"\"S1 glassy,Etna,3.001,4.001,5.001,6.001,\"glassy"},
         {D::TypistQuotes}},
        {"an inch mark inside a name", {"S1 2\" rim,Etna,3.001,4.001,5.001,6.001,ok"}, {D::TypistQuotes}},
        {"a ditto mark", {"S1,\",3.001,4.001,5.001,6.001,ok"}, {D::TypistQuotes}},
        {"a cell quoted whole", {"\"S1, x\",Etna,3.001,4.001,5.001,6.001,ok"}, {D::None}},
        {"a stray quote and an inch mark over the values, a clean cell", {"S1,\"Etna,3.001,4.001,5.001,6.001,5\""},
         {D::None}},
        {"a stray quote closed by the next line's inch mark",
         {"S1,\"Etna,3.001,4.001,5.001,6.001,ok", "S2,Hekla 5\",3.002,4.002,5.002,6.002,ok"},
         {D::None, D::None}},
        {"a pasted line inside a note",
         {"S1,Etna,3.001,4.001,5.001,6.001,\"pasted:\nS2,,3.002,4.002,5.002,6.002,\nok\""},
         {D::None, D::NoQuotes}},
    };
    for (const Case& c : cases) {
        // An empty load will do, because the demands are to follow from the file's text and not
        // from what a reader made of it.
        const TLoad none;
        EXPECT_EQ(TJudge(TypedFile(header, c.lines), none).Demands(), c.demands) << c.shape;
    }
    // A spreadsheet's record: demanded unless a row may stand in it.
    struct Record {
        const char* shape;
        TFile file;
        // A single demand, as each of these files has one row and one analysis.
        D demand;
    };
    const std::vector<Record> records = {
        {"a name of two lines whose last line holds the header's fields less one",
         SheetFile({"Name", "Notes", "SiO2", "FeO", "MgO", "CaO"}, {{"S1\nrim", "ok", "3.001", "4.001", "5.001", "6.001"}}),
         D::SheetRecord},
        {"a name of two lines whose lines both hold the header's fields less one",
         SheetFile({"Name", "SiO2", "FeO", "MgO", "CaO"}, {{"S1,x,y,z\nrim", "3.001", "4.001", "5.001", "6.001"}}),
         D::None},
        {"a note of two lines in the middle",
         SheetFile({"Name", "SiO2", "Notes", "FeO", "MgO", "CaO", "K2O"},
                   {{"S1", "2.001", "glassy\nrim", "4.001", "5.001", "6.001", "7.001"}}),
         D::SheetRecord},
        {"a cell that ends with a line break",
         SheetFile({"Name", "Notes", "Locality", "SiO2", "FeO", "MgO", "CaO"},
                   {{"S1", "glassy\n", "Etna", "4.001", "5.001", "6.001", "7.001"}}),
         D::SheetRecord},
        {"a record whose lines up to one that opens a cell may be a row",
         SheetFile({"Name", "SiO2", "FeO", "MgO", "CaO", "Host", "Notes", "K2O"},
                   {{"S1\nrim", "2.001", "3.001", "4.001", "5.001", "ol", "glassy\nfresh", "8.001"}}),
         D::None},
    };
    for (const Record& r : records) {
        const TLoad none;
        // Compared with a list of exactly one, so a judge that found no analysis, or a second one,
        // would fail here as well. The rendered text is printed because the quotes around cells
        // are not in the case itself.
        EXPECT_EQ(TJudge(r.file, none).Demands(), std::vector<D>{r.demand})
            << r.shape << "\n  text: " << Escaped(RenderText(r.file));
    }
}
