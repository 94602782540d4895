// Reading large data files: 100,000 and 200,000 analyses without a quote, as
// ASCII and as UTF-16 LE with its byte-order mark (a spreadsheet's "Unicode
// text"); files of lines whose name opens a quote that only the inch mark of a
// later line could close; a file of lines that each close a cell and open
// another, under a header of 1,002 names; and a spreadsheet's rows whose name
// and note run over lines; a line of 1,000 fields and 100,000 lines of 40
// fields with a typist's stray quotes. The files are written to a temporary
// folder before the timed loop.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <unistd.h>

#include "core/program_state.h"
#include "files/data_file.h"

using namespace klv;

namespace {

namespace fs = std::filesystem;

// A file in a temporary folder of its own, removed with it.
class TBenchFile {
public:
    TBenchFile(std::string_view name, std::string_view bytes) {
        dir_ = fs::temp_directory_path() / ("klv_data_file_bench_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        path_ = (dir_ / name).string();
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        size_ = bytes.size();
    }
    ~TBenchFile() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    TBenchFile(const TBenchFile&) = delete;
    TBenchFile& operator=(const TBenchFile&) = delete;
    const std::string& path() const { return path_; }
    std::size_t size() const { return size_; }

private:
    fs::path dir_;
    std::string path_;
    std::size_t size_ = 0;
};

// Analyses with oxides, volatiles and a few trace elements, and no quote.
std::string AnalysesText(int samples) {
    std::string text = "Name,SiO2,TiO2,Al2O3,Fe2O3,FeO,MnO,MgO,CaO,Na2O,K2O,P2O5,Cr2O3,H2O,CO2,S,Cl,La,Ce,Nd\r\n";
    text.reserve(static_cast<std::size_t>(samples) * 110);
    for (int i = 0; i < samples; ++i) {
        const int x = i % 97;
        text += "Sample_" + std::to_string(i) + ',' + std::to_string(47 + x % 6) + '.' + std::to_string(x % 10) +
                ",1.2," + std::to_string(15 + x % 3) + ".4,1.1,8." + std::to_string(x % 10) + ",0.17," +
                std::to_string(9 - x % 3) + ".2,11.5,2.6,0.45,0.2,0.05,0.8," + std::to_string(400 + x) +
                ",1200,250,4.5,11.2,8." + std::to_string(x % 10) + "\r\n";
    }
    return text;
}

// UTF-16 LE with its mark; the text is ASCII.
std::string Utf16LE(std::string_view ascii) {
    std::string bytes = "\xFF\xFE";
    bytes.reserve(2 + 2 * ascii.size());
    for (const char c : ascii) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

// Lines that close the quote the line before left open and open another: the
// name ends with an inch mark and the note begins with a quote, as in
//   S12 core 5",51,9,8,11,"glassy rim of a clast near the crack and its margin
// Read with every quote as a character, each line is an analysis.
std::string ReopeningQuotesText(int lines) {
    std::string text = "Name,SiO2,FeO,MgO,CaO,Notes\r\n";
    for (int i = 0; i < lines; ++i)
        text.append("S").append(std::to_string(i)).append(" core 5\",5").append(std::to_string(i % 10))
            .append(",9,8,11,\"glassy rim of a clast near the crack and its margin\r\n");
    return text;
}

// Lines whose name ends with an inch mark that closes the quote the line
// before left open, and whose second field opens another, before many empty
// fields:
//   A12","n12,,,,…
// under a header of 1,002 names. Every line closes one cell and opens the
// next, so that the cell a line opens runs on over as many lines as the
// header has fields.
std::string ChainedCellsText(int lines) {
    constexpr int Fields = 1002;
    std::string text = "Name,SiO2,FeO,MgO,CaO";
    for (int k = 5; k < Fields; ++k) text += ",X" + std::to_string(k);
    text += "\r\n";
    const std::string empty(998, ',');
    text.reserve(text.size() + static_cast<std::size_t>(lines) * (empty.size() + 20));
    for (int i = 0; i < lines; ++i)
        text.append("A").append(std::to_string(i)).append("\",\"n").append(std::to_string(i)).append(empty).append("\r\n");
    return text;
}

// A spreadsheet's rows of three lines each: a name of two lines, and a note
// of two lines that holds the delimiter and a number.
std::string CellsOfLinesText(int lines) {
    std::string text = "Name,SiO2,TiO2,Al2O3,FeO,MgO,CaO,Na2O,K2O,H2O,Notes\r\n";
    text.reserve(static_cast<std::size_t>(lines) * 40);
    for (int i = 0; i < lines / 3; ++i) {
        const int x = i % 97;
        text += "\"MI\n" + std::to_string(i) + "\",4" + std::to_string(7 + x % 3) + ".5,1.2,15.1,9." +
                std::to_string(x % 10) + ",8.1,11.2,2.6,0.45,1.5,\"glassy rim\ngrain 2, 3.5 um\"\r\n";
    }
    return text;
}

// One line of Fields fields under a header of as many names, whose every
// other field opens a quote that nothing closes, as a typist's stray quotes:
//   S1,50,9,8,11,"a5,b6,"a7,b8,…
std::string StrayQuoteLine(int fields) {
    std::string text = "Name,SiO2,FeO,MgO,CaO";
    for (int k = 5; k < fields; ++k) text += ",X" + std::to_string(k);
    text += "\r\nS1,50,9,8,11";
    for (int k = 5; k < fields; ++k) text += (k % 2 ? ",\"a" : ",b") + std::to_string(k);
    return text + "\r\n";
}

// The same line with a spreadsheet's cell last, in place of its last field:
// read as it stands, it has the header's fields, and each stray quote joined
// with the next field leaves it short by one.
//   S1,50,9,8,11,"a5,b6,"a7,b8,…,"c"
std::string StrayQuoteLineWithACell(int fields) {
    std::string text = StrayQuoteLine(fields);
    text.erase(text.rfind(',') + 1);
    text += "\"c\"\r\n";
    return text;
}

// Lines of 40 fields, each with two stray quotes of a typist in its notes.
std::string StrayQuoteLines(int lines) {
    std::string text = "Name,SiO2,FeO,MgO,CaO";
    for (int k = 5; k < 38; ++k) text += ",X" + std::to_string(k);
    text += ",Notes,Host\r\n";
    text.reserve(text.size() + static_cast<std::size_t>(lines) * 160);
    for (int i = 0; i < lines; ++i) {
        text += "S" + std::to_string(i) + ",5" + std::to_string(i % 10) + ",9,8,11";
        for (int k = 5; k < 38; ++k) text += ",0." + std::to_string(k);
        text += ",\"glassy rim,\"ol\r\n";
    }
    return text;
}

// Header, then Rows rows of about PerRow bytes, row i appended by Row(i, text).
template <class TRow>
std::string RowsText(std::string text, int rows, std::size_t perRow, TRow row) {
    text.reserve(text.size() + static_cast<std::size_t>(rows) * perRow);
    for (int i = 0; i < rows; ++i) row(i, text);
    return text;
}

// A spreadsheet's rows of two lines whose last cell, the name, holds a line
// break: the line it opens on has the header's fields.
std::string NameLastOfTwoLinesText(int lines) {
    return RowsText("SiO2,TiO2,FeO,MgO,CaO,Notes,Name\r\n", lines / 2, 60, [](int i, std::string& t) {
        t += "4" + std::to_string(7 + i % 3) + ".5,1.2,9.1,8.1,11.2,glassy,\"MI\n" + std::to_string(i) + "\"\r\n";
    });
}

// A short line with a quote before the delimiter that the next line's
// closes (the two read two ways), then a row: three lines at a time.
std::string DittoMarkOpensACellText(int lines) {
    return RowsText("Name,Locality,SiO2,FeO,MgO,CaO\r\n", lines / 3, 80, [](int i, std::string& t) {
        const std::string n = std::to_string(i);
        t.append("G").append(n).append(",\",\r\nS").append(n).append("a,\",51,9,8,12\r\nS");
        t.append(n).append("b,Etna,52,9,8,13\r\n");
    });
}

// Typed lines that end with the delimiter, whose name opens a quote of a
// typist's that may hold one:
//   "S12 Etna, 40,1.1,2.1,3.1,4.1,50.1,glassy,
std::string HandQuotedNamesText(int lines) {
    return RowsText("Sample,TiO2,CaO,MgO,FeO,SiO2,Notes,\r\n", lines, 50, [](int i, std::string& t) {
        t += "\"S" + std::to_string(i) + " Etna, 40,1.1,2.1,3.1,4.1,5" + std::to_string(i % 10) + ".1,glassy,\r\n";
    });
}

// Typed lines whose name opens a quote of a typist's that a ditto mark at the
// line's end would close as a spreadsheet reads it:
//   "S12 Kilauea, 2,1.1,50.1,9.1,8.1,11.1, " ,
std::string DittoClosesHandQuoteText(int lines) {
    return RowsText("Name,TiO2,SiO2,FeO,MgO,CaO,Notes,Locality\r\n", lines, 50, [](int i, std::string& t) {
        t += "\"S" + std::to_string(i) + " Kilauea, 2,1.1,5" + std::to_string(i % 10) + ".1,9.1,8.1,11.1, \" ,\r\n";
    });
}

// A spreadsheet's rows of two lines, each with a note of two lines and a
// typist's quote: a host quoted in part and, every other row, a ditto mark
// and a locality quoted by hand whose closing quote is forgotten (joined with
// the next field, the first leaves a row short by one and the second gives
// other values: refused):
//   S12,"glassy
//   rim","ol"x,Etna,52.1,9,8,11,0.5
//   S13,"glassy
//   rim",","Kilauea, 1959,53.1,9,8,11,0.5
std::string TypistsQuoteBesideANoteText(int lines) {
    return RowsText("Name,Notes,Host,Locality,SiO2,FeO,MgO,CaO,K2O\r\n", lines / 2, 50, [](int i, std::string& t) {
        t += "S" + std::to_string(i) + (i % 2 ? ",\"glassy\nrim\",\",\"Kilauea, 1959,5" : ",\"glassy\nrim\",\"ol\"x,Etna,5") +
             std::to_string(i % 10) + ".1,9,8,11,0.5\r\n";
    });
}

// One line of Fields fields and a delimiter at its end, under a header of as
// many names, whose every other field opens a quote that nothing closes:
//   S1,50,9,8,11,"a5,b6,"a7,b8,…,
// and the same with a ditto mark last, which closes the first quote as a
// spreadsheet reads it.
std::string StrayQuoteLineEnding(int fields, bool ditto) {
    std::string text = StrayQuoteLine(fields);
    text.resize(text.size() - 2);
    return text + (ditto ? ", \" ,\r\n" : ",\r\n");
}

// One record of Cells cells of two lines after the values, under a header
// of five names:
//   S1,50,9,8,11,"a
//   b","a
//   b",…
std::string CellsOfTwoLinesInOneRecord(int cells) {
    std::string text = "Name,SiO2,FeO,MgO,CaO\r\nS1,50,9,8,11";
    text.reserve(text.size() + static_cast<std::size_t>(cells) * 8);
    for (int i = 0; i < cells; ++i) text += ",\"a\r\nb\"";
    return text + "\r\nS2,51,9,8,12\r\n";
}

// Typed lines under a header that ends with the delimiter, every line ending
// with it too; every third holds a word beyond the named fields, and every
// fifth a word typed in before the name:
//   52,9,8,11,S12,ol,
//   53,9,8,11,S13,ol,pit,
//   54,9,8,11,rim,S14,,
std::string TextBeyondTheNamedFieldsText(int lines) {
    return RowsText("SiO2,FeO,MgO,CaO,Name,Host,\r\n", lines, 30, [](int i, std::string& t) {
        t.append("5").append(std::to_string(i % 10)).append(",9,8,11,");
        t.append(i % 5 == 4 ? "rim,S" : "S").append(std::to_string(i));
        t.append(i % 5 == 4 ? ",,\r\n" : i % 3 == 2 ? ",ol,pit,\r\n" : ",ol,\r\n");
    });
}

// Typed lines whose note holds the delimiter, one field more than the
// header's, and every fifth line on a record of three lines that reads two
// ways (a stray quote on a name, closed by a ditto mark two lines on):
//   50,9,8,11,pit, rim,S10
//   51,9,8,12,glass,"S11
//   52,9,8,13,ash
//   53,9,8,14," ,S13
std::string NotesWithTheDelimiterText(int lines) {
    return RowsText("SiO2,FeO,MgO,CaO,Notes,Name\r\n", lines / 5, 110, [](int i, std::string& t) {
        const std::string n = std::to_string(i);
        t.append("50,9,8,11,pit, rim,S").append(n).append("0\r\n54,9,8,15,glass, core,S").append(n);
        t.append("1\r\n51,9,8,12,glass,\"S").append(n).append("2\r\n52,9,8,13,ash\r\n53,9,8,14,\" ,S");
        t.append(n).append("4\r\n");
    });
}

// Typed rows under headings, every fifth line a stray quote that a ditto
// mark closes past a heading (plain or quoted with doubled quotes: the three
// lines read two ways), and spreadsheet notes of three lines whose middle
// line is a heading with delimiters, which load:
//   S10,50,glassy,9,8,11
//   S11,51,"fresh glass,9,8,12
//   Andesites, 2
//   S13,53,",9,8,13
//   S14,54,"see below
//   Group 2,,,,,
//   ""Old"" flow",9,8,14
std::string HeadingsBetweenRowsText(int lines) {
    return RowsText("Name,SiO2,Notes,FeO,MgO,CaO\r\n", lines / 7, 140, [](int i, std::string& t) {
        const std::string n = std::to_string(i);
        t.append("S").append(n).append("0,50,glassy,9,8,11\r\nS").append(n).append("1,51,\"fresh glass,9,8,12\r\n");
        t.append(i % 2 ? "Andesites, 2\r\n" : "\"\"Old\"\" flow\r\n");
        t.append("S").append(n).append("3,53,\",9,8,13\r\nS").append(n);
        t.append("4,54,\"see below\r\nGroup 2,,,,,\r\n\"\"Old\"\" flow\",9,8,14\r\n");
    });
}

// One record of three lines of Fields fields: a typed row whose last cell
// opens a quote, a heading, and a row whose last cell closes it:
//   S1,50,9,8,11,a5,…,"note
//   Andesites
//   S3,52,9,8,13,a5,…,dusty"
std::string HeadingInARecordOfFields(int fields) {
    std::string text = "Name,SiO2,FeO,MgO,CaO";
    for (int k = 5; k < fields; ++k) text += ",X" + std::to_string(k);
    std::string cells;
    for (int k = 5; k + 1 < fields; ++k) cells += ",a" + std::to_string(k);
    return text + "\r\nS1,50,9,8,11" + cells + ",\"note\r\nAndesites\r\nS3,52,9,8,13" + cells + ",dusty\"\r\n";
}

// Lines left unfinished with a stray quote, each before a row whose ditto or
// inch mark would close it (records refused as reading two ways), a
// spreadsheet's note whose last line holds the delimiter and numbers, and a
// whole row:
//   S10,"fresh glass
//   S11,",51,9,8,12
//   S12,"glass
//   S13,vesicle 2",53,9,8,13
//   S14,"grain 2, 12
//   0.5,3.5",54,9,8,14
//   S15,ok,55,9,8,15
std::string UnfinishedLinesText(int lines) {
    return RowsText("Name,Notes,SiO2,FeO,MgO,CaO\r\n", lines / 7, 130, [](int i, std::string& t) {
        const std::string n = std::to_string(i);
        t.append("S").append(n).append("0,\"fresh glass\r\nS").append(n).append("1,\",51,9,8,12\r\nS");
        t.append(n).append("2,\"glass\r\nS").append(n).append("3,vesicle 2\",53,9,8,13\r\nS");
        t.append(n).append("4,\"grain 2, 12\r\n0.5,3.5\",54,9,8,14\r\nS").append(n).append("5,ok,55,9,8,15\r\n");
    });
}

// One record of two lines under a header of Fields names: a line left
// unfinished, and a row of the header's fields whose ditto mark closes it:
//   S1,"fresh glass
//   S2,",50,9,8,11,a6,…
std::string UnfinishedLineBeforeAWideRow(int fields) {
    std::string text = "Name,Notes,SiO2,FeO,MgO,CaO";
    for (int k = 6; k < fields; ++k) text += ",X" + std::to_string(k);
    std::string cells;
    for (int k = 6; k < fields; ++k) cells += ",a" + std::to_string(k);
    return text + "\r\nS1,\"fresh glass\r\nS2,\",50,9,8,11" + cells + "\r\n";
}

// A spreadsheet's records of three lines under a header whose last column is
// empty, every row ending with the delimiter: a note and a comment of two
// lines each.
//   KL-1,Etna,"fresh
//   glass",50.1,9.1,8.1,11.1,"pit
//   rim",
std::string EmptyLastColumnText(int lines) {
    return RowsText("Name,Locality,Notes,SiO2,FeO,MgO,CaO,Comment,\r\n", lines / 3, 60, [](int i, std::string& t) {
        t.append("KL-").append(std::to_string(i)).append(",Etna,\"fresh\r\nglass\",50.1,9.1,8.1,11.1,\"pit\r\nrim\",\r\n");
    });
}

// One record under a header of Fields names and an empty last column, its
// note and every column after the oxides a cell of two lines, each line but
// the first closing one cell and opening the next:
//   S1,"fresh
//   glass",50,9,8,11,"a6
//   b6","a7
//   …
//   b…",
std::string EmptyLastColumnRecord(int fields) {
    std::string text = "Name,Notes,SiO2,FeO,MgO,CaO";
    for (int k = 6; k < fields; ++k) text += ",X" + std::to_string(k);
    text += ",\r\nS1,\"fresh\r\nglass\",50,9,8,11";
    for (int k = 6; k < fields; ++k) text += ",\"a" + std::to_string(k) + "\r\nb" + std::to_string(k) + "\"";
    return text + ",\r\n";
}

std::string TypedMarksText(int lines) {
    return RowsText("Name,Locality,SiO2,TiO2,FeO,MgO,CaO,K2O,Notes,\r\n", lines, 60, [](int i, std::string& t) {
        t += "S" + std::to_string(i) + ",\",5" + std::to_string(i % 10) + ".1,n.d.,9.1,8.1,11.1,<0.01,grain 2\" wide,\r\n";
    });
}

void ReadSettings() {
    ResetProgramState();
    Options.CSV_Delimiter = ',';
    Options.DecimalSeparator = '.';
}

void ReadWholeFile(benchmark::State& state, const TBenchFile& file, std::size_t samples) {
    ReadSettings();
    for (auto _ : state) {
        const bool ok = ReadDataFile(file.path());
        benchmark::DoNotOptimize(ok);
        if (!ok || DataFile_Assemblages.size() != samples) {
            state.SkipWithError("the data file was not read whole");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * samples));
    DataFile_Assemblages.clear();
}

// Reads a file whose analyses may be refused, counting what loaded.
void ReadCountingLoaded(benchmark::State& state, const TBenchFile& file) {
    ReadSettings();
    for (auto _ : state) {
        const bool ok = ReadDataFile(file.path());
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
    state.counters["loaded"] = static_cast<double>(DataFile_Assemblages.size());
    DataFile_Assemblages.clear();
}

void BM_ReadDataFile_NoQuotesAscii(benchmark::State& state) {
    const int samples = static_cast<int>(state.range(0));
    const TBenchFile file("ascii.csv", AnalysesText(samples));
    ReadWholeFile(state, file, static_cast<std::size_t>(samples));
}
BENCHMARK(BM_ReadDataFile_NoQuotesAscii)->Arg(100'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

void BM_ReadDataFile_NoQuotesUtf16LE(benchmark::State& state) {
    const int samples = static_cast<int>(state.range(0));
    const TBenchFile file("unicode.txt", Utf16LE(AnalysesText(samples)));
    ReadWholeFile(state, file, static_cast<std::size_t>(samples));
}
BENCHMARK(BM_ReadDataFile_NoQuotesUtf16LE)->Arg(100'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

// However the quotes are read, the reading must end in time that grows with
// the file, not with the quotes in it; what loads is the corpus test's matter.
void BM_ReadDataFile_ReopeningQuotes(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    const TBenchFile file("quotes.csv", ReopeningQuotesText(lines));
    ReadCountingLoaded(state, file);
}
BENCHMARK(BM_ReadDataFile_ReopeningQuotes)->Arg(300)->Arg(2'000)->Unit(benchmark::kMillisecond);

// The reading of a file whose every line closes a cell and opens another,
// a cell running on over a thousand lines: time that grows with the file.
void BM_ReadDataFile_ChainedCells(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    const TBenchFile file("chained.csv", ChainedCellsText(lines));
    ReadCountingLoaded(state, file);
}
BENCHMARK(BM_ReadDataFile_ChainedCells)->Arg(8'000)->Arg(100'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

void BM_ReadDataFile_CellsOfSeveralLines(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    const TBenchFile file("cells.csv", CellsOfLinesText(lines));
    ReadWholeFile(state, file, static_cast<std::size_t>(lines / 3));
}
// The reader's work grows with the file; the time of a load also holds the
// fresh memory of its analyses (the list of the load before is freed only once
// the new one is whole). Between 100,000 and 200,000 lines that list passes the
// size beyond which the C library maps such memory anew at every load instead
// of reusing its own, which costs a step once: 200,000 against 400,000 lines
// shows the growth past it.
BENCHMARK(BM_ReadDataFile_CellsOfSeveralLines)
    ->Arg(100'000)
    ->Arg(200'000)
    ->Arg(400'000)
    ->Unit(benchmark::kMillisecond);

// A typist's stray quotes cost a line no more than its fields do.
void BM_ReadDataFile_StrayQuoteLine(benchmark::State& state) {
    const TBenchFile file("stray_line.csv", StrayQuoteLine(static_cast<int>(state.range(0))));
    ReadCountingLoaded(state, file);
}
BENCHMARK(BM_ReadDataFile_StrayQuoteLine)->Arg(1'000)->Arg(2'000)->Unit(benchmark::kMillisecond);

void BM_ReadDataFile_StrayQuoteLines(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    const TBenchFile file("stray_lines.csv", StrayQuoteLines(lines));
    ReadCountingLoaded(state, file);
}
BENCHMARK(BM_ReadDataFile_StrayQuoteLines)->Arg(100'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

// Typed lines that end with the delimiter, each with a ditto mark, an inch
// mark and marks of values not determined.
void BM_ReadDataFile_TypedMarksAtTheLinesEnd(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    const TBenchFile file("typed_marks.csv", TypedMarksText(lines));
    ReadWholeFile(state, file, static_cast<std::size_t>(lines));
}
BENCHMARK(BM_ReadDataFile_TypedMarksAtTheLinesEnd)->Arg(100'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

// The shapes whose typist's quotes are weighed as a cell quoted by hand, a
// name of several lines checked on the line it opens on, and lines with
// fields beyond the header's: time that grows with the file (Text(lines)
// writes it).
void BM_ReadDataFile_Lines(benchmark::State& state, std::string (*Text)(int)) {
    const TBenchFile file("lines.csv", Text(static_cast<int>(state.range(0))));
    ReadCountingLoaded(state, file);
}
// Each at 100,000 and 200,000 lines, named BM_ReadDataFile_Lines/<shape>.
const bool LinesRegistered = [] {
    const std::pair<const char*, std::string (*)(int)> shapes[] = {
        {"NameLastOfTwoLines", NameLastOfTwoLinesText},
        {"HandQuotedNames", HandQuotedNamesText},
        {"DittoClosesHandQuote", DittoClosesHandQuoteText},
        {"TypistsQuoteBesideANote", TypistsQuoteBesideANoteText},
        {"TextBeyondTheNamedFields", TextBeyondTheNamedFieldsText},
        {"NotesWithTheDelimiter", NotesWithTheDelimiterText},
        {"HeadingsBetweenRows", HeadingsBetweenRowsText},
        {"UnfinishedLines", UnfinishedLinesText},
        {"EmptyLastColumn", EmptyLastColumnText},
        {"DittoMarkOpensACell", DittoMarkOpensACellText},
    };
    for (const auto& [name, text] : shapes)
        benchmark::RegisterBenchmark((std::string("BM_ReadDataFile_Lines/") + name).c_str(), BM_ReadDataFile_Lines, text)
            ->Arg(100'000)
            ->Arg(200'000)
            ->Unit(benchmark::kMillisecond);
    return true;
}();

// A line's cost grows with its fields, whatever quotes end it.
void BM_ReadDataFile_StrayQuoteLineEnding(benchmark::State& state) {
    const TBenchFile file("stray_ending.csv",
                          StrayQuoteLineEnding(static_cast<int>(state.range(0)), state.range(1) != 0));
    ReadCountingLoaded(state, file);
}
BENCHMARK(BM_ReadDataFile_StrayQuoteLineEnding)
    ->Args({1'000, 0})
    ->Args({2'000, 0})
    ->Args({1'000, 1})
    ->Args({2'000, 1})
    ->Unit(benchmark::kMillisecond);

void BM_ReadDataFile_StrayQuoteLineWithACell(benchmark::State& state) {
    const TBenchFile file("stray_cell.csv", StrayQuoteLineWithACell(static_cast<int>(state.range(0))));
    ReadCountingLoaded(state, file);
}
BENCHMARK(BM_ReadDataFile_StrayQuoteLineWithACell)->Arg(1'000)->Arg(2'000)->Unit(benchmark::kMillisecond);

// A record's cost grows with its cells of several lines: 1,000 and 2,000
// fields, and 100,000 and 200,000 lines.
// A heading inside a record costs it no more than its fields do.
void BM_ReadDataFile_HeadingInARecordOfFields(benchmark::State& state) {
    const TBenchFile file("heading_fields.csv", HeadingInARecordOfFields(static_cast<int>(state.range(0))));
    ReadCountingLoaded(state, file);
}
BENCHMARK(BM_ReadDataFile_HeadingInARecordOfFields)->Arg(1'000)->Arg(2'000)->Unit(benchmark::kMillisecond);

// A line that closes a cell, weighed as a row, costs no more than its fields.
void BM_ReadDataFile_UnfinishedLineBeforeAWideRow(benchmark::State& state) {
    const TBenchFile file("unfinished_fields.csv", UnfinishedLineBeforeAWideRow(static_cast<int>(state.range(0))));
    ReadCountingLoaded(state, file);
}
BENCHMARK(BM_ReadDataFile_UnfinishedLineBeforeAWideRow)->Arg(1'000)->Arg(2'000)->Unit(benchmark::kMillisecond);

// The record after each cell, under a header whose last column is empty,
// costs no more than its fields.
// A short line whose quote before the delimiter a line of Fields fields
// closes.
std::string DittoMarkOpensACellRecord(int fields) {
    std::string text = "Name,Locality,SiO2,FeO,MgO,CaO";
    for (int k = 6; k < fields; ++k) text += ",X" + std::to_string(k);
    text += "\r\nS1,\",\r\nrim\",50,9,8,11";
    for (int k = 6; k < fields; ++k) text += "," + std::to_string(k);
    return text + "\r\n";
}

void BM_ReadDataFile_DittoMarkOpensACellRecord(benchmark::State& state) {
    const TBenchFile file("ditto_cell_fields.csv", DittoMarkOpensACellRecord(static_cast<int>(state.range(0))));
    ReadCountingLoaded(state, file);
}
BENCHMARK(BM_ReadDataFile_DittoMarkOpensACellRecord)->Arg(1'000)->Arg(2'000)->Unit(benchmark::kMillisecond);

void BM_ReadDataFile_EmptyLastColumnRecord(benchmark::State& state) {
    const TBenchFile file("empty_column_fields.csv", EmptyLastColumnRecord(static_cast<int>(state.range(0))));
    ReadCountingLoaded(state, file);
}
BENCHMARK(BM_ReadDataFile_EmptyLastColumnRecord)->Arg(1'000)->Arg(2'000)->Unit(benchmark::kMillisecond);

void BM_ReadDataFile_CellsOfTwoLinesInOneRecord(benchmark::State& state) {
    const TBenchFile file("cells_in_one.csv", CellsOfTwoLinesInOneRecord(static_cast<int>(state.range(0))));
    ReadCountingLoaded(state, file);
}
BENCHMARK(BM_ReadDataFile_CellsOfTwoLinesInOneRecord)->Arg(1'000)->Arg(2'000)->Arg(50'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
