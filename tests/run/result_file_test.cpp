// The shared result-file kit: fields, opening modes, checked writes.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/assemblage.h"
#include "core/number_utils.h"
#include "core/program_state.h"

#include "run/result_file.h"
#include "run_test_support.h"

using namespace klv;
using namespace klv::test;

// Each field call puts the delimiter after its value, and Last ends the line without one, so the
// order of the calls is the order of the columns. NumberOrAbsent with false writes -1 and drops
// the 7 it was given.
TEST(ResultLine, FieldsFollowTheDelimiterAndSeparator) {
    TResultLine comma(',', '.');
    comma.Number(12.5).Number(-0.5).Number(1e-6).Integer(3).NumberOrAbsent(false, 7).Flag(true).Text("n.d.").Last("S1");
    EXPECT_EQ(comma.Str(), "12.5,-0.5,1E-6,3,-1,Y,n.d.,S1");
    TResultLine semicolon(';', ',');
    // With a decimal comma the delimiter has to be another character, or 12,5 would read as two
    // fields. A third comes out with 15 digits.
    semicolon.Number(12.5).Number(-0.5).Number(1.0 / 3).Flag(false).Last("12:00:00");
    EXPECT_EQ(semicolon.Str(), "12,5;-0,5;0,333333333333333;N;12:00:00");
}

// Quotes are needed for the line's own delimiter, a double quote, CR or LF. A comma therefore
// stays bare in a semicolon line, and an inner quote is doubled.
TEST(ResultLine, FreeTextIsQuotedWhereItWouldSpillIntoTheNextColumn) {
    struct TCase {
        char delimiter;
        const char* text;
        const char* written;
    };
    const TCase cases[] = {
        {',', "plain text", "plain text"},
        {',', "Error, not enough Fe", "\"Error, not enough Fe\""},
        {';', "Error, not enough Fe", "Error, not enough Fe"},
        {';', "a;b", "\"a;b\""},
        {',', "Analysis: \"S1\"", "\"Analysis: \"\"S1\"\"\""},
        {',', "two\rlines", "\"two\rlines\""},
        {'\t', "two\nlines", "\"two\nlines\""},
    };
    for (const TCase& c : cases) {
        TResultLine line(c.delimiter, '.');
        // The same text goes through both calls because each must quote by itself; only the first
        // adds a delimiter.
        line.Text(c.text).Last(c.text);
        EXPECT_EQ(line.Str(), std::string(c.written) + c.delimiter + c.written) << c.text;
    }
}

TEST(ResultLine, ANumberThatIsNotFiniteIsNoResult) {
    for (double x : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        TResultLine line(',', '.');
        // The throw must come before anything is appended, so the line stays empty and holds no
        // half-made field.
        EXPECT_THROW(line.Number(x), FatalError);
        EXPECT_EQ(line.Str(), "");
    }
    TResultLine line(',', '.');
    line.NumberOrNotDetermined(std::nan(""));
    EXPECT_EQ(line.Str(), "n.d.,");
}

TEST(ResultLine, OxygenIsZeroOnlyWhereItIsTiny) {
    // The selection is global state, so it is kept here and put back at the end for the tests that
    // follow.
    const std::vector<int> volatiles = Selected_Volatiles;
    Selected_Volatiles = {vO};
    TAnalysis a = NewAnalysis("Melt", "S1");
    struct TCase {
        double o;
        const char* tinyOnly;  // the iron-loss and profile tables
        const char* anyBelow;  // the other oxide tables
    };
    // The case -0.25 tells the two rules apart: it is far from tiny, so the first keeps it, while
    // the second turns any negative value into 0.
    for (const TCase c : {TCase{5e-13, "0,", "0,"}, TCase{-5e-13, "0,", "0,"}, TCase{-0.25, "-0.25,", "0,"},
                          TCase{0.5, "0.5,", "0.5,"}}) {
        a.Volatiles[vO].value = c.o;
        TResultLine tiny(',', '.'), below(',', '.'), element(',', '.');
        AddVolatiles(tiny, a, TVolatileColumns::All, true, true);
        AddVolatiles(below, a, TVolatileColumns::All, true);
        // With false as the fourth argument nothing is zeroed, and even 5e-13 is written as it is.
        AddVolatiles(element, a, TVolatileColumns::All, false);
        EXPECT_EQ(tiny.Str(), c.tinyOnly) << c.o;
        EXPECT_EQ(below.Str(), c.anyBelow) << c.o;
        EXPECT_EQ(element.Str(), FloatToStrWithSeparator('.', c.o) + ",") << c.o;
    }
    Selected_Volatiles = volatiles;
}

TEST(ResultFile, OpeningModes) {
    ScratchDir dir;
    const std::string name = dir.file("t.csv");
    {
        TResultFile f(name, TResultOpen::AppendOrCreate);
        EXPECT_TRUE(f.Created());
        f.WriteLine("a,b");
        f.Close();
    }
    AppendRow(name, "header", "c,d");  // an existing file gets no header
    EXPECT_EQ(ReadBytes(name), "a,b\r\nc,d\r\n");
    // The two lines written before are gone afterwards: this call replaces the content, where
    // AppendRow adds to it.
    WriteHeaderFile(name, "h");
    EXPECT_EQ(ReadBytes(name), "h\r\n");
    AppendRow(dir.file("new.csv"), "header", "row");
    EXPECT_EQ(ReadBytes(dir.file("new.csv")), "header\r\nrow\r\n");

    // AppendOnly must fail on a missing file without leaving an empty one behind.
    EXPECT_THROW(TResultFile(dir.file("missing.csv"), TResultOpen::AppendOnly), EInOutError);
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing.csv")));
    std::filesystem::create_directory(dir.file("folder.csv"));
    EXPECT_THROW(TResultFile(dir.file("folder.csv"), TResultOpen::AppendOrCreate), EInOutError);
    EXPECT_THROW(TResultFile(dir.file("no/such/folder.csv"), TResultOpen::Create), EInOutError);
}

TEST(ResultFile, AFullDiskIsAnErrorNotASuccess) {
    // On Linux this device opens normally and refuses each write with a no-space error, so
    // WriteLine itself has to throw, without waiting for Close.
    TResultFile f("/dev/full", TResultOpen::AppendOrCreate);
    try {
        f.WriteLine("row");
        ADD_FAILURE() << "the write was reported as done";
    } catch (const EInOutError& e) {
        EXPECT_NE(std::string(e.what()).find("/dev/full"), std::string::npos);
    }
}

TEST(ResultFile, WriteErrorText) {
    EXPECT_EQ(ResultWriteErrorText("/out/Klv_Otpt_FRAC", "Fr_file_output.PrintFileForExport", "S1_Melt"),
              "An error writing to /out/Klv_Otpt_FRAC (from Fr_file_output.PrintFileForExport with S1_Melt). Either "
              "the file with this name is opened in another program, or there is a disk problem. Calculation aborted.");
}
