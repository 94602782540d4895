// The shared result-file kit: fields, opening modes, checked writes.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

#include "run/result_file.h"
#include "run_test_support.h"

using namespace klv;
using namespace klv::test;

TEST(ResultLine, FieldsFollowTheDelimiterAndSeparator) {
    TResultLine comma(',', '.');
    comma.Number(12.5).Number(-0.5).Number(1e-6).Integer(3).NumberOrAbsent(false, 7).Flag(true).Text("n.d.").Last("S1");
    EXPECT_EQ(comma.Str(), "12.5,-0.5,1E-6,3,-1,Y,n.d.,S1");
    TResultLine semicolon(';', ',');
    semicolon.Number(12.5).Number(-0.5).Number(1.0 / 3).Flag(false).Last("12:00:00");
    EXPECT_EQ(semicolon.Str(), "12,5;-0,5;0,333333333333333;N;12:00:00");
}

TEST(ResultLine, NumbersThatAreNotFiniteAreNotDetermined) {
    const double inf = std::numeric_limits<double>::infinity();
    TResultLine line(',', '.');
    line.Number(std::nan("")).Number(inf).Number(-inf).NumberOrAbsent(true, std::nan("")).ContentWt(inf).Last("S1");
    EXPECT_EQ(line.Str(), "n.d.,n.d.,n.d.,n.d.,n.d.,S1");
}

TEST(ResultLine, ContentsThatAreZeroWithinRoundOffAreWrittenAsZero) {
    // Below 1e-12 of the whole: 1e-10 wt%, 1e-6 ppm.
    struct Case {
        double value;
        bool ppm;
        const char* text;
    };
    const Case cases[] = {
        {-7.1e-11, true, "0"},  {9e-7, true, "0"},      {-9e-7, true, "0"},  {2e-6, true, "2E-6"},
        {-2e-6, true, "-2E-6"}, {-3e-11, false, "0"},   {5e-11, false, "0"}, {2e-10, false, "2E-10"},
        {-0.21, false, "-0.21"}, {0.0, false, "0"},      {1e-6, false, "1E-6"}, {45.5, false, "45.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        TResultLine line(',', '.');
        if (c.ppm)
            line.ContentPpm(c.value);
        else
            line.ContentWt(c.value);
        EXPECT_EQ(line.Str(), std::string(c.text) + ",");
    }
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
    WriteHeaderFile(name, "h");
    EXPECT_EQ(ReadBytes(name), "h\r\n");
    AppendRow(dir.file("new.csv"), "header", "row");
    EXPECT_EQ(ReadBytes(dir.file("new.csv")), "header\r\nrow\r\n");

    EXPECT_THROW(TResultFile(dir.file("missing.csv"), TResultOpen::AppendOnly), EInOutError);
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing.csv")));
    std::filesystem::create_directory(dir.file("folder.csv"));
    EXPECT_THROW(TResultFile(dir.file("folder.csv"), TResultOpen::AppendOrCreate), EInOutError);
    EXPECT_THROW(TResultFile(dir.file("no/such/folder.csv"), TResultOpen::Create), EInOutError);
}

TEST(ResultFile, AFullDiskIsAnErrorNotASuccess) {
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
