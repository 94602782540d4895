// The workbook export: the file set of a prefix, sheet names and order,
// numeric and text cells read back from the written .xlsx.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/exceptions.h"
#include "files/text_file.h"
#include "files/workbook_export.h"
#include "support/scratch_dir.h"
#include "support/xlsx_reader.h"

namespace klv::test {
namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

// Exports result tables from scratch folders into a workbook and checks both what comes back from
// the .xlsx and what is left on disk. A test writes CSV files under a common prefix, calls the
// export with the decimal separator and then the cell delimiter, and reads the workbook back with
// cells marked "s:" for text and "n:" for numbers. Folder listings are sorted because directory
// iteration has no fixed order, so a leftover temporary file shows up as a plain mismatch. Later
// tests cover sheet naming, replacement through a link and steps made to fail.
std::vector<std::string> NamesIn(const fs::path& Folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// GoogleTest builds a new fixture for each test, so no test sees files that another wrote into
// dir.
class WorkbookExport : public ::testing::Test {
protected:
    void Write(const std::string& name, const std::string& text) { WriteBytes(dir.file(name), text); }
    std::string Prefix() const { return dir.file("Klv_Otpt_FRAC"); }
    ScratchDir dir;
};

TEST_F(WorkbookExport, OneSheetPerMatchingFileWithNumbersAsNumbers) {
    // With ',' as the decimal separator and ';' as the delimiter, "1200,5" must come back as the
    // number 1200.5, while NAN stays text.
    Write("Klv_Otpt_FRAC__.csv", "Sample;T(C);SiO2\r\nMORB;1200,5;49,93\r\nMORB;1190;NAN\r\n");
    Write("Klv_Otpt_FRAC_Olivine.csv", "Sample;Fo\r\nMORB;-1\r\n");
    Write("Klv_Otpt_FRAC_a_very_long_name_that_exceeds.csv", "x\r\n1E-6\r\n");
    Write("Klv_Otpt_FRACX.csv", "a;;b\r\n");  // begins with the prefix: collected too
    Write("Klv_Otpt_FRAC.txt", "not a result file");
    Write("Other_FRAC__.csv", "not this run");
    // A folder whose name fits both the prefix and the extension; the expected sheet list has no
    // entry for it.
    std::filesystem::create_directory(dir.path() / "Klv_Otpt_FRAC_folder.csv");

    const TWorkbookExport done = ExportResultFilesToWorkbook(Prefix(), ',', ';');
    ASSERT_EQ(done.Workbook, Prefix() + ".xlsx");
    // The order is descending by byte: after the shared "Klv_Otpt_FRAC_", 'a' (0x61) precedes '_'
    // (0x5F) and 'O' (0x4F), and FRACX comes last because 'X' (0x58) is below '_'. The long name
    // is cut to 31 characters, 14 of prefix and 17 of the rest.
    const std::vector<std::string> sheets = {"Klv_Otpt_FRAC_a_very_long_name_", "Klv_Otpt_FRAC__",
                                             "Klv_Otpt_FRAC_Olivine", "Klv_Otpt_FRACX"};
    EXPECT_EQ(done.Sheets, sheets);

    XlsxReader book(ReadBytes(done.Workbook));
    EXPECT_EQ(book.SheetNames(), sheets);
    // Cells counts sheets from 1, so 2 is the second entry of the list above.
    EXPECT_EQ(book.Cells(2), (Rows{{"s:Sample", "s:T(C)", "s:SiO2"},
                                   {"s:MORB", "n:1200.5", "n:49.93"},
                                   {"s:MORB", "n:1190", "s:NAN"}}));
    EXPECT_EQ(book.Cells(3), (Rows{{"s:Sample", "s:Fo"}, {"s:MORB", "n:-1"}}));
    EXPECT_EQ(book.Cells(1), (Rows{{"s:x"}, {"n:1E-06"}}));
    // The empty middle cell of "a;;b" is absent from the row read back, so a position in a row is
    // not always its column.
    EXPECT_EQ(book.Cells(4), (Rows{{"s:a", "s:b"}}));
    EXPECT_FALSE(std::filesystem::exists(Prefix() + ".xlsx.part"));
}

TEST_F(WorkbookExport, QuotedCellsKeepTheirDelimitersQuotesAndLineBreaks) {
    // Inside quotes the delimiter is plain text, a doubled quote is one quote, and CR LF is
    // expected back as a single \n. The empty last cell of B3 yields no cell.
    Write("Klv_Otpt_FRAC_NORM__.csv",
          "Sample,SiO2,Comments\r\n"
          "\"B1, rim\",49.5,\"Not enough Ca, \"\"B1\"\"\"\r\n"
          "B2,50,\"two\r\nlines\"\r\n"
          "B3,51,\r\n");
    const TWorkbookExport done = ExportResultFilesToWorkbook(Prefix(), '.', ',');
    XlsxReader book(ReadBytes(done.Workbook));
    EXPECT_EQ(book.Cells(1), (Rows{{"s:Sample", "s:SiO2", "s:Comments"},
                                   {"s:B1, rim", "n:49.5", "s:Not enough Ca, \"B1\""},
                                   {"s:B2", "n:50", "s:two\nlines"},
                                   {"s:B3", "n:51"}}));
}

TEST_F(WorkbookExport, NoMatchingFileWritesNothing) {
    Write("Klv_Otpt_MLA__.csv", "x\r\n");
    const TWorkbookExport done = ExportResultFilesToWorkbook(Prefix(), '.', ',');
    EXPECT_TRUE(done.Workbook.empty());
    EXPECT_FALSE(std::filesystem::exists(Prefix() + ".xlsx"));
}

TEST_F(WorkbookExport, SheetNamesASpreadsheetAccepts) {
    // Each of the five characters [ ] : * ? becomes its own underscore, which is why "]:" gives
    // two.
    EXPECT_EQ(SheetNameOfFile("/d/run[1]:a*b?.csv"), "run_1__a_b_");
    EXPECT_EQ(SheetNameOfFile("/d/'quoted'.csv"), "_quoted_");
    // 31 characters, not bytes.
    EXPECT_EQ(SheetNameOfFile("/d/" + std::string(30, 'a') + "\xC3\xA9\xC3\xA9.csv"), std::string(30, 'a') + "\xC3\xA9");
    // Two files whose names agree in their first 31 characters.
    Write("Klv_Otpt_FRAC_" + std::string(20, 'x') + "1.csv", "1\r\n");
    Write("Klv_Otpt_FRAC_" + std::string(20, 'x') + "2.csv", "2\r\n");
    const TWorkbookExport done = ExportResultFilesToWorkbook(Prefix(), '.', ',');
    // The suffix counts towards the limit: 14 + 17 = 31 for the first name, 14 + 13 + 4 for " (2)"
    // in the second.
    EXPECT_EQ(done.Sheets, (std::vector<std::string>{"Klv_Otpt_FRAC_" + std::string(17, 'x'),
                                                     "Klv_Otpt_FRAC_" + std::string(13, 'x') + " (2)"}));
}

TEST_F(WorkbookExport, AWorkbookThatCannotBeWrittenLeavesNoFile) {
    Write("Klv_Otpt_FRAC__.csv", "x\r\n");
    std::filesystem::create_directory(Prefix() + ".xlsx");  // a folder in the way
    EXPECT_THROW(ExportResultFilesToWorkbook(Prefix(), '.', ','), EInOutError);
    EXPECT_TRUE(std::filesystem::is_directory(Prefix() + ".xlsx"));
    // The listing includes folders, so the blocking one is expected here; a temporary file left by
    // the failed export would be a third name.
    EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"Klv_Otpt_FRAC.xlsx", "Klv_Otpt_FRAC__.csv"}));
}

// A workbook behind a link is replaced where it is: the link stays a link,
// the new workbook takes the mode of the one before, and a file of the
// user's beside it (named as older versions named their temporary workbook)
// stays.
TEST_F(WorkbookExport, AWorkbookBehindALinkKeepsTheLinkItsModeAndTheFilesBesideIt) {
    Write("Klv_Otpt_FRAC__.csv", "Sample,SiO2\r\nMORB,50.5\r\n");
    Write("Klv_Otpt_FRAC.xlsx.part", "the user's");
    ScratchDir elsewhere;
    const std::string book = elsewhere.file("book.xlsx");
    // The link dangles until the first pass of the loop writes its target.
    fs::create_symlink(book, Prefix() + ".xlsx");
    // The second mode has no write bit, yet the export must succeed: a rename needs write
    // permission on the folder, not on the file it replaces.
    for (const fs::perms mode : {fs::perms::owner_read | fs::perms::owner_write,
                                 fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read}) {
        SCOPED_TRACE(static_cast<int>(mode));
        // Gives the owner write access back before the book is overwritten. In the present order
        // the earlier pass leaves 0600, so the bit is already set; it matters once a read-only
        // mode comes before another.
        if (fs::exists(book)) fs::permissions(book, fs::perms::owner_write, fs::perm_options::add);
        WriteBytes(book, "the workbook before");
        fs::permissions(book, mode);

        const TWorkbookExport done = ExportResultFilesToWorkbook(Prefix(), '.', ',');
        EXPECT_EQ(done.Workbook, Prefix() + ".xlsx");
        ASSERT_TRUE(fs::is_symlink(Prefix() + ".xlsx"));
        EXPECT_EQ(fs::read_symlink(Prefix() + ".xlsx").string(), book);
        EXPECT_EQ(fs::status(book).permissions(), mode);
        EXPECT_EQ(XlsxReader(ReadBytes(book)).Cells(1), (Rows{{"s:Sample", "s:SiO2"}, {"s:MORB", "n:50.5"}}));
        EXPECT_EQ(ReadBytes(Prefix() + ".xlsx.part"), "the user's");
        EXPECT_EQ(NamesIn(dir.path()),
                  (std::vector<std::string>{"Klv_Otpt_FRAC.xlsx", "Klv_Otpt_FRAC.xlsx.part", "Klv_Otpt_FRAC__.csv"}));
        // The link's target has its own folder, so a temporary file left beside the target would
        // show here.
        EXPECT_EQ(NamesIn(elsewhere.path()), std::vector<std::string>{"book.xlsx"});
    }
}

// The new workbook is synced, then renamed over the one before. Either step
// failing leaves the workbook before as it was and no temporary file, and
// names the workbook and the system's reason.
TEST_F(WorkbookExport, AReplacementThatFailsLeavesTheWorkbookBeforeWhole) {
    Write("Klv_Otpt_FRAC__.csv", "x\r\n1\r\n");
    Write("Klv_Otpt_FRAC.xlsx", "the workbook before");
    const std::string book = Prefix() + ".xlsx";
    const std::vector<std::string> names = NamesIn(dir.path());
    std::vector<TFileEventInfo> events;
    TFileStep failing = TFileStep::Other;
    // Records each event and returns the error code that the step is to fail with, 0 letting it
    // proceed. The lambda holds references to events, failing and book.
    SetFileEventHook([&](const TFileEventInfo& e) {
        events.push_back(e);
        return e.Step == failing && e.File == book ? EPERM : 0;
    });
    // Removes the hook even when an ASSERT returns early. Being declared after the locals that the
    // hook refers to, it is destroyed before them.
    struct TUnhook {
        ~TUnhook() { SetFileEventHook({}); }
    } unhook;

    // Both passes share one folder, so the second also relies on the first having left everything
    // unchanged.
    for (const TFileStep step : {TFileStep::SyncWhole, TFileStep::ReplaceWhole}) {
        SCOPED_TRACE(static_cast<int>(step));
        failing = step;
        try {
            ExportResultFilesToWorkbook(Prefix(), '.', ',');
            ADD_FAILURE() << "the export did not fail";
        } catch (const EInOutError& e) {
            const std::string what = e.what();
            EXPECT_TRUE(what.starts_with(book + ": ")) << what;
            EXPECT_TRUE(what.ends_with(": Operation not permitted")) << what;
        }
        EXPECT_EQ(ReadBytes(book), "the workbook before");
        EXPECT_EQ(NamesIn(dir.path()), names);
    }

    // Other makes nothing fail here, as the export reports just the two steps checked below;
    // clearing drops the events of the failed passes.
    failing = TFileStep::Other;
    events.clear();
    ExportResultFilesToWorkbook(Prefix(), '.', ',');
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].Event, TFileEvent::Sync);
    EXPECT_EQ(events[0].Step, TFileStep::SyncWhole);
    EXPECT_EQ(events[1].Event, TFileEvent::Rename);
    EXPECT_EQ(events[1].Step, TFileStep::ReplaceWhole);
    // The file renamed must be the very one that was synced, otherwise unsynced contents could
    // replace the workbook.
    EXPECT_EQ(events[1].Path, events[0].Path);
    EXPECT_EQ(events[1].To, book);
    EXPECT_EQ(XlsxReader(ReadBytes(book)).Cells(1), (Rows{{"s:x"}, {"n:1"}}));
    EXPECT_EQ(NamesIn(dir.path()), names);
}

// The extension and the last two characters of the name are dropped. "ab" leaves just the folder,
// while "a" is too short and gives an empty prefix instead of losing the slash.
TEST(ChosenResultFile, TheLastTwoCharactersNeverCutTheFolder) {
    EXPECT_EQ(PrefixOfChosenResultFile("/data/run/Klv_Otpt_FRAC__.csv"), "/data/run/Klv_Otpt_FRAC");
    EXPECT_EQ(PrefixOfChosenResultFile("/data/run/ab.csv"), "/data/run/");
    EXPECT_EQ(PrefixOfChosenResultFile("/data/run/a.csv"), "");
    EXPECT_EQ(PrefixOfChosenResultFile(""), "");
}

}  // namespace
}  // namespace klv::test
