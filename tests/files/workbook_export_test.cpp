// The workbook export: the file set of a prefix, sheet names and order,
// numeric and text cells read back from the written .xlsx.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/exceptions.h"
#include "files/workbook_export.h"
#include "support/scratch_dir.h"
#include "support/xlsx_reader.h"

namespace klv::test {
namespace {

using Rows = std::vector<std::vector<std::string>>;

class WorkbookExport : public ::testing::Test {
protected:
    void Write(const std::string& name, const std::string& text) { WriteBytes(dir.file(name), text); }
    std::string Prefix() const { return dir.file("Klv_Otpt_FRAC"); }
    ScratchDir dir;
};

TEST_F(WorkbookExport, OneSheetPerMatchingFileWithNumbersAsNumbers) {
    Write("Klv_Otpt_FRAC__.csv", "Sample;T(C);SiO2\r\nMORB;1200,5;49,93\r\nMORB;1190;NAN\r\n");
    Write("Klv_Otpt_FRAC_Olivine.csv", "Sample;Fo\r\nMORB;-1\r\n");
    Write("Klv_Otpt_FRAC_a_very_long_name_that_exceeds.csv", "x\r\n1E-6\r\n");
    Write("Klv_Otpt_FRACX.csv", "a;;b\r\n");  // begins with the prefix: collected too
    Write("Klv_Otpt_FRAC.txt", "not a result file");
    Write("Other_FRAC__.csv", "not this run");
    std::filesystem::create_directory(dir.path() / "Klv_Otpt_FRAC_folder.csv");

    const TWorkbookExport done = ExportResultFilesToWorkbook(Prefix(), ',', ';');
    ASSERT_EQ(done.Workbook, Prefix() + ".xlsx");
    const std::vector<std::string> sheets = {"Klv_Otpt_FRAC_a_very_long_name_", "Klv_Otpt_FRAC__",
                                             "Klv_Otpt_FRAC_Olivine", "Klv_Otpt_FRACX"};
    EXPECT_EQ(done.Sheets, sheets);

    XlsxReader book(ReadBytes(done.Workbook));
    EXPECT_EQ(book.SheetNames(), sheets);
    EXPECT_EQ(book.Cells(2), (Rows{{"s:Sample", "s:T(C)", "s:SiO2"},
                                   {"s:MORB", "n:1200.5", "n:49.93"},
                                   {"s:MORB", "n:1190", "s:NAN"}}));
    EXPECT_EQ(book.Cells(3), (Rows{{"s:Sample", "s:Fo"}, {"s:MORB", "n:-1"}}));
    EXPECT_EQ(book.Cells(1), (Rows{{"s:x"}, {"n:1E-06"}}));
    EXPECT_EQ(book.Cells(4), (Rows{{"s:a", "s:b"}}));
    EXPECT_FALSE(std::filesystem::exists(Prefix() + ".xlsx.part"));
}

TEST_F(WorkbookExport, QuotedCellsKeepTheirDelimitersQuotesAndLineBreaks) {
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
    EXPECT_EQ(SheetNameOfFile("/d/run[1]:a*b?.csv"), "run_1__a_b_");
    EXPECT_EQ(SheetNameOfFile("/d/'quoted'.csv"), "_quoted_");
    // 31 characters, not bytes.
    EXPECT_EQ(SheetNameOfFile("/d/" + std::string(30, 'a') + "\xC3\xA9\xC3\xA9.csv"), std::string(30, 'a') + "\xC3\xA9");
    // Two files whose names agree in their first 31 characters.
    Write("Klv_Otpt_FRAC_" + std::string(20, 'x') + "1.csv", "1\r\n");
    Write("Klv_Otpt_FRAC_" + std::string(20, 'x') + "2.csv", "2\r\n");
    const TWorkbookExport done = ExportResultFilesToWorkbook(Prefix(), '.', ',');
    EXPECT_EQ(done.Sheets, (std::vector<std::string>{"Klv_Otpt_FRAC_" + std::string(17, 'x'),
                                                     "Klv_Otpt_FRAC_" + std::string(13, 'x') + " (2)"}));
}

TEST_F(WorkbookExport, AWorkbookThatCannotBeWrittenLeavesNoFile) {
    Write("Klv_Otpt_FRAC__.csv", "x\r\n");
    std::filesystem::create_directory(Prefix() + ".xlsx");  // a folder in the way
    EXPECT_THROW(ExportResultFilesToWorkbook(Prefix(), '.', ','), EInOutError);
    EXPECT_TRUE(std::filesystem::is_directory(Prefix() + ".xlsx"));
    EXPECT_FALSE(std::filesystem::exists(Prefix() + ".xlsx.part"));
}

TEST(ChosenResultFile, TheLastTwoCharactersNeverCutTheFolder) {
    EXPECT_EQ(PrefixOfChosenResultFile("/data/run/Klv_Otpt_FRAC__.csv"), "/data/run/Klv_Otpt_FRAC");
    EXPECT_EQ(PrefixOfChosenResultFile("/data/run/ab.csv"), "/data/run/");
    EXPECT_EQ(PrefixOfChosenResultFile("/data/run/a.csv"), "");
    EXPECT_EQ(PrefixOfChosenResultFile(""), "");
}

}  // namespace
}  // namespace klv::test
