// The reading corpus: every data file the tests hold, and one small file per
// shape that spreadsheets, editors and damaged copies give a data file
// (tests/data/files/corpus, written by make_corpus.py there), is read, and
// what loads is compared with a stored listing (data_file_listing.h), so
// that any change in how a file is read shows as a difference to review.
//
// After a deliberate change of reading, rewrite the stored listings and review
// their diff before committing it:
//   KELVATUN_WRITE_LISTINGS=1 KELVATUN_TEST_DATA=$PWD/tests/data build/sanitize/tests/test_files
//     --gtest_filter='DataFileCorpus.*'
// (one command line, run from the worktree's top folder).
// KELVATUN_LISTINGS_DIR=<folder> writes the listings into that folder instead
// of the stored one (to keep the listings of another build for comparison).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "data_file_listing.h"
#include "file_test_support.h"
#include "files/data_file.h"

using namespace klv;
using klv::test::DataFileListing;
using klv::test::ReadBytes;
using klv::test::WriteBytes;
namespace fs = std::filesystem;

namespace {

fs::path DataRoot() {
    const char* root = std::getenv("KELVATUN_TEST_DATA");
    return root ? root : "tests/data";
}

// The data files the other tests read, beside the corpus's own.
const char* const FixtureFiles[] = {
    "files/analyses_comma_lf.csv", "files/analyses_tab_crlf_latin1.txt", "files/volcanic_rocks.csv",
    "run/fourteen_phase_file.csv", "run/golden_mla.csv",                 "run/golden_ten_basalts.csv",
};

// Every file of the corpus, as paths relative to the data folder, in order.
std::vector<std::string> CorpusFiles() {
    std::vector<std::string> files(std::begin(FixtureFiles), std::end(FixtureFiles));
    std::vector<std::string> own;
    for (const fs::directory_entry& e : fs::directory_iterator(DataRoot() / "files/corpus"))
        if (e.is_regular_file() && e.path().extension() != ".py")
            own.push_back("files/corpus/" + e.path().filename().string());
    std::sort(own.begin(), own.end());
    files.insert(files.end(), own.begin(), own.end());
    return files;
}

std::string ListingName(std::string file) {
    std::replace(file.begin(), file.end(), '/', '_');
    return file + ".txt";
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// A line diff of the stored listing (-) and the new one (+), with two lines of
// context around each change and at most MaxLines lines.
std::string Diff(const std::string& stored, const std::string& now, std::size_t MaxLines = 120) {
    const std::vector<std::string> a = Lines(stored), b = Lines(now);
    const std::size_t n = a.size(), m = b.size();
    std::vector<std::vector<unsigned>> lcs(n + 1, std::vector<unsigned>(m + 1, 0));
    for (std::size_t i = n; i-- > 0;)
        for (std::size_t j = m; j-- > 0;)
            lcs[i][j] = a[i] == b[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
    std::vector<std::string> marked;  // every line with its mark
    std::size_t i = 0, j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && a[i] == b[j]) {
            marked.push_back("  " + a[i++]);
            ++j;
        } else if (i < n && (j == m || lcs[i + 1][j] >= lcs[i][j + 1])) {
            marked.push_back("- " + a[i++]);
        } else {
            marked.push_back("+ " + b[j++]);
        }
    }
    std::vector<bool> shown(marked.size(), false);
    for (std::size_t k = 0; k < marked.size(); ++k)
        if (marked[k][0] != ' ')
            for (std::size_t c = (k >= 2 ? k - 2 : 0); c <= std::min(k + 2, marked.size() - 1); ++c) shown[c] = true;
    std::string out;
    std::size_t written = 0;
    for (std::size_t k = 0; k < marked.size() && written < MaxLines; ++k) {
        if (!shown[k]) continue;
        if (k > 0 && !shown[k - 1]) out += "  ...\n";
        out += marked[k] + "\n";
        ++written;
    }
    if (written == MaxLines) out += "  ... (diff cut short)\n";
    return out;
}

}  // namespace

TEST(DataFileCorpus, EveryFileLoadsAsItsStoredListingSays) {
    const fs::path stored = DataRoot() / "files/corpus/listings";
    const char* writeEnv = std::getenv("KELVATUN_WRITE_LISTINGS");
    const char* dirEnv = std::getenv("KELVATUN_LISTINGS_DIR");
    const bool write = (writeEnv && std::string(writeEnv) == "1") || dirEnv;
    const fs::path target = dirEnv ? fs::path(dirEnv) : stored;
    if (write) fs::create_directories(target);

    const std::vector<std::string> files = CorpusFiles();
    ASSERT_GT(files.size(), std::size(FixtureFiles));
    std::set<std::string> listed;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const char csv = file.find(".semicolon.") != std::string::npos ? ';' : ',';
        const char decimal = csv == ';' ? ',' : '.';
        const std::string now = DataFileListing((DataRoot() / file).string(), file, csv, decimal);
        const std::string name = ListingName(file);
        listed.insert(name);
        if (write) {
            WriteBytes((target / name).string(), now);
            continue;
        }
        const fs::path path = stored / name;
        if (!fs::exists(path)) {
            ADD_FAILURE() << "no stored listing " << path << "; write it with KELVATUN_WRITE_LISTINGS=1:\n" << now;
            continue;
        }
        const std::string before = ReadBytes(path.string());
        EXPECT_TRUE(before == now) << "the file reads otherwise than its stored listing " << path
                                   << " says (- stored, + now):\n"
                                   << Diff(before, now);
    }
    // A stored listing without its file is a file that went missing.
    if (!write && fs::exists(stored)) {
        for (const fs::directory_entry& e : fs::directory_iterator(stored)) {
            EXPECT_TRUE(listed.count(e.path().filename().string()))
                << "stored listing " << e.path() << " has no file in the corpus";
        }
    }
}

// The listing names what a reading changes: a value, a sample or a refusal.
TEST(DataFileCorpus, TheListingShowsEveryNumberAndEveryRefusal) {
    klv::test::ScratchDir dir;
    const std::string name = dir.file("two.csv");
    WriteBytes(name, "Name,SiO2,FeO,MgO,CaO,H2O,La\nS1,50.25,9,8,11,150,0.1\nS2,49,8\n");
    const std::string listing = DataFileListing(name, "two.csv");
    for (const char* expected : {
             "file: two.csv\n", "result: loaded\n", "columns: SiO2=2 FeO=3 MgO=4 CaO=5 H2O=6 La=7 Name=1\n",
             "analysis 1 \"S1\"\n", "  SiO2 [2] = 50.25\n", "  H2O [6] = 100\n", "  La [7] = 0.10000000000000001\n",
             "  line 3, \"S2\": ", "  line 2, \"S1\", column H2O: \"150\" read as 100\n"}) {
        EXPECT_NE(listing.find(expected), std::string::npos) << expected << "\nin\n" << listing;
    }
    EXPECT_EQ(listing.find(name), std::string::npos) << "the path is shown by its name only";
}
