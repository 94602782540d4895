// Prints what the data reader makes of data files, so that the readers of two
// commits can be compared (compare_readers.py builds this program against the
// reader of each commit and compares what they print).
//
//   kelvatun_reader_dump listings DATA_ROOT OUT_DIR FILE...
//       Writes the corpus listing (data_file_listing.h) of each FILE, a path
//       relative to DATA_ROOT, into OUT_DIR under the corpus test's name for
//       it. Files whose name holds ".semicolon." are read with ';' as the CSV
//       delimiter and ',' as the decimal separator, as the corpus test reads
//       them.
//   kelvatun_reader_dump pack PACK_FILE
//       Reads every file of a pack (entries "@@ NAME CSV DECIMAL LENGTH\n",
//       the two characters given by their codes, then LENGTH bytes and a line
//       end) and prints for each, in a few lines:
//         @ NAME
//         result loaded|refused|exception: TEXT
//         A "NAME" COLUMN=VALUE ...   one line an analysis, every melt value
//                                     other than 0 at its header column
//         R LINE LAST "SAMPLE" REASON one line a refused line or record (LAST
//                                     its last line, LINE where the reader
//                                     does not tell it)
//         J LINE LAST "SAMPLE"        one line a record of several lines
//       Names and reasons are escaped as in a corpus listing, and the quotes
//       of a name as \x22, so that each entry is one line.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/exceptions.h"
#include "core/program_state.h"
#include "core/window_link_recorder.h"
#include "data_file_listing.h"
#include "files/data_file.h"

using namespace klv;
namespace fs = std::filesystem;

namespace {

bool WriteFile(const fs::path& Path, const std::string& Bytes) {
    std::ofstream out(Path, std::ios::binary | std::ios::trunc);
    out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
    return static_cast<bool>(out);
}

int Listings(const fs::path& Root, const fs::path& OutDir, const std::vector<std::string>& Files) {
    fs::create_directories(OutDir);
    for (const std::string& file : Files) {
        const char csv = file.find(".semicolon.") != std::string::npos ? ';' : ',';
        const char decimal = csv == ';' ? ',' : '.';
        const std::string listing = klv::test::DataFileListing((Root / file).string(), file, csv, decimal);
        std::string name = file;
        for (char& c : name)
            if (c == '/') c = '_';
        if (!WriteFile(OutDir / (name + ".txt"), listing)) {
            std::cerr << "cannot write the listing of " << file << "\n";
            return 1;
        }
    }
    return 0;
}

// A text on one line, its quotes escaped too.
std::string Quotable(const std::string& Text) {
    std::string out;
    for (const char c : klv::test::listing::Escaped(Text)) out += c == '"' ? std::string("\\x22") : std::string(1, c);
    return out;
}

// The last line of a refused record, where the reader tells it.
template <class Refusal>
int LastLine(const Refusal& R) {
    if constexpr (requires { R.LastLine; })
        return R.LastLine > R.Line ? R.LastLine : R.Line;
    else
        return R.Line;
}

// The compact reading of one file.
std::string Reading(const std::string& Path, const std::string& Name, char Csv, char Decimal) {
    using namespace klv::test::listing;
    ResetProgramState();
    ClearDataFileColumns();
    Options.CSV_Delimiter = Csv;
    Options.DecimalSeparator = Decimal;
    InstallDataFileQuestion([](const std::string&) { return false; });
    TWindowLinkRecorder link;
    std::vector<TDataFileRepair> repairs;
    std::vector<TDataFileRefusal> refusals;
    std::size_t refused = 0;
    std::string outcome;
    {
        TScopedWindowLink scoped(link);
        try {
            outcome = ReadDataFile(Path, &repairs, &refusals, &refused) ? "loaded" : "refused";
        } catch (const std::exception& e) {
            outcome = std::string("exception: ") + e.what();
        }
    }
    InstallDataFileQuestion({});
    std::string out = "@ " + Name + "\nresult " + Escaped(outcome) + "\n";
    if (outcome == "loaded") {
        for (const TAssemblage& s : DataFile_Assemblages) {
            out += "A \"" + Quotable(s.Name) + "\"";
            for (int e = 0; e <= 62; ++e) {
                const int column = DataFile_Columns[e];
                if (column <= 0 || s.Data.empty()) continue;
                const std::string value = EntryValue(s, e);
                if (value == "0") continue;
                out += ' ';
                out += std::to_string(column);
                out += '=';
                out += value;
            }
            out += "\n";
        }
        for (const TDataFileRepair& r : repairs)
            if (r.LastLine > r.Line)
                out += "J " + std::to_string(r.Line) + " " + std::to_string(r.LastLine) + " \"" + Quotable(r.Sample) +
                       "\"\n";
    }
    for (const TDataFileRefusal& r : refusals)
        out += "R " + std::to_string(r.Line) + " " + std::to_string(LastLine(r)) + " \"" + Quotable(r.Sample) + "\" " +
               Escaped(r.Reason) + "\n";
    return out;
}

int Pack(const fs::path& PackFile) {
    std::ifstream in(PackFile, std::ios::binary);
    if (!in) {
        std::cerr << "cannot open " << PackFile << "\n";
        return 1;
    }
    const fs::path scratch = fs::temp_directory_path() / ("kelvatun_reader_dump." + std::to_string(::getpid()));
    fs::create_directories(scratch);
    const fs::path file = scratch / "file.txt";
    std::string head;
    int status = 0;
    while (std::getline(in, head)) {
        if (head.empty()) continue;
        std::istringstream fields(head);
        std::string mark, name;
        int csv = 0, decimal = 0;
        std::size_t length = 0;
        if (!(fields >> mark >> name >> csv >> decimal >> length) || mark != "@@") {
            std::cerr << "not a pack entry: " << head << "\n";
            status = 1;
            break;
        }
        std::string bytes(length, '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(length));
        if (static_cast<std::size_t>(in.gcount()) != length || !WriteFile(file, bytes)) {
            std::cerr << "cut short at " << name << "\n";
            status = 1;
            break;
        }
        std::cout << Reading(file.string(), name, static_cast<char>(csv), static_cast<char>(decimal));
    }
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 3 && args[0] == "listings")
        return Listings(args[1], args[2], std::vector<std::string>(args.begin() + 3, args.end()));
    if (args.size() == 2 && args[0] == "pack") return Pack(args[1]);
    std::cerr << "usage: kelvatun_reader_dump listings DATA_ROOT OUT_DIR FILE...\n"
                 "       kelvatun_reader_dump pack PACK_FILE\n";
    return 2;
}
