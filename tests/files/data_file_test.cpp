#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <random>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/program_state.h"
#include "core/window_link_recorder.h"
#include "file_test_support.h"
#include "files/csv_record.h"
#include "files/data_file.h"
#include "files/text_file.h"

using namespace klv;
using klv::test::FixturePath;
using klv::test::ScratchDir;
using klv::test::WriteBytes;
using Kind = TWindowLinkRecorder::TCallKind;

namespace {

class DataFile : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        ClearDataFileColumns();
        Options.CSV_Delimiter = ',';
        Options.DecimalSeparator = '.';
        InstallDataFileQuestion({});
    }
    void TearDown() override {
        InstallDataFileQuestion({});
        ResetProgramState();
        ClearDataFileColumns();
    }

    struct HeaderResult {
        bool ok;
        int fieldCount = -1;
        std::string error;
        int s = -1, so2 = -1, so3 = -1;
    };
    static HeaderResult Parse(std::string_view header) {
        HeaderResult r{};
        r.ok = ParseDataFileHeader(header, r.fieldCount, r.error, r.s, r.so2, r.so3);
        return r;
    }

    TWindowLinkRecorder link;
    TScopedWindowLink scoped{link};
    ScratchDir dir;
};

const std::string NoSeparator = " does not contain a valid separator. Contact Kelvatun manual for details.";
const std::string NoMajors =
    " does not contain major elements required for performing calculations. Contact Kelvatun manual for details.";
const std::string NoIdentifier =
    " does not contain a column with analysis identifiers (either NAME or NUMBER or SAMPLE or ANALYSIS). Contact "
    "Kelvatun manual for details.";

}  // namespace

// ---- delimiter and fields -------------------------------------------------------------

TEST_F(DataFile, DelimiterIsTheFirstCandidateOfTheTrimmedText) {
    struct Case {
        const char* text;
        char csv;
        char expected;
    };
    const Case cases[] = {
        {"Sample no,SiO2,TiO2", ',', ' '},       // the blank comes first
        {"Name,SiO2 TiO2", ',', ','},
        {"Name;SiO2;TiO2;Al2O3;FeO", ',', '\0'},  // the semicolon is not configured
        {"Name;SiO2;TiO2;Al2O3;FeO", ';', ';'},
        {"  \tName|SiO2\tTiO2", ',', '|'},         // leading blanks and Tabs are trimmed away
        {"Name\tSiO2", ',', '\t'},
        {"NameSiO2", '\0', '\0'},
        {"", ',', '\0'},
    };
    for (const Case& c : cases) {
        Options.CSV_Delimiter = c.csv;
        Options.Delimiter = 'x';
        DetectDelimiter(c.text);
        EXPECT_EQ(Options.Delimiter, c.expected) << c.text;
    }
}

// A header's delimiter stands outside its quoted names: the blanks after a
// quoted name are not it while another candidate follows them, and a blank
// inside a quoted name never is.
TEST_F(DataFile, HeaderDelimiterStandsOutsideQuotedNames) {
    struct Case {
        const char* header;
        char expected;
    };
    const Case cases[] = {
        {"\"Sample\"\t\"Host Fo\"\t\"SiO2\"\t\"MgO\"", '\t'},  // as R's write.table writes it
        {"\"Sample\"\t\"Host Fo\"\tSiO2 MgO", '\t'},
        {"\"Sample\"\tHost Fo\tSiO2\tMgO", '\t'},  // the second name unquoted, with a blank
        {"\"Sample\"\t\"Host Fo", '\t'},  // the first line of a name of two lines
        {"\"Sample\" \"Host Fo\" \"SiO2\"", ' '},
        {"\"Sample no\" ,SiO2,MgO,FeO", ','},
        {"\"Sample no\"|\"Host Fo\"|SiO2", '|'},
        {"\"Sample no,SiO2,MgO,FeO", ' '},  // a first quote that does not close: the first blank
        {"Sample\t\"Host Fo\"\tSiO2", '\t'},
    };
    for (const Case& c : cases) {
        Options.Delimiter = 'x';
        DetectHeaderDelimiter(c.header);
        EXPECT_EQ(Options.Delimiter, c.expected) << c.header;
    }

    // Whole files load, their names unquoted; the name that matches no column
    // is listed.
    struct File {
        std::string text;
        std::string listed;  // the header name not read
    };
    const std::string lines = "\"MI 1\"\t88.5\t49.5\t9.1\t8.2\t11.3\t2.1\n\"MI 2\"\t87.1\t50.2\t8.7\t7.9\t11.8\t1.4\n";
    const File files[] = {
        {"\"Sample\"\t\"Host Fo\"\t\"SiO2\"\t\"FeO\"\t\"MgO\"\t\"CaO\"\t\"H2O\"\n" + lines, "Host Fo"},
        {"\"Sample\"\t\"Host Fo\n(mol%)\"\t\"SiO2\"\t\"FeO\"\t\"MgO\"\t\"CaO\"\t\"H2O\"\n" + lines, "Host Fo (mol%)"},
        {"\"Sample\"\tHost Fo\tSiO2\tFeO\tMgO\tCaO\tH2O\n" + lines, "Host Fo"},
    };
    for (const File& f : files) {
        link.Clear();
        const std::string name = dir.file("r_table.txt");
        WriteBytes(name, f.text);
        ASSERT_TRUE(ReadDataFile(name)) << link.Texts(Kind::LineMessage).at(0);
        EXPECT_EQ(Options.Delimiter, '\t');
        ASSERT_EQ(DataFile_Assemblages.size(), 2u);
        EXPECT_EQ(DataFile_Assemblages[0].Name, "MI 1");
        EXPECT_EQ(DataFile_Assemblages[0].Data[0].Val[oSiO2], 49.5);
        EXPECT_EQ(DataFile_Assemblages[1].Name, "MI 2");
        EXPECT_EQ(DataFile_Assemblages[1].Data[0].Val[oCaO], 11.8);
        EXPECT_EQ(DataFile_Assemblages[1].Data[0].Volatiles[vH].value, 1.4);
        EXPECT_EQ(link.Texts(Kind::Output),
                  std::vector<std::string>{"Data file " + name + ": header field not recognised, its column not read: " +
                                           f.listed + "."});
    }
}

TEST_F(DataFile, SplittingTrimsAndFiltersEveryFieldButTheLast) {
    struct Case {
        std::string line;
        char delimiter;
        std::vector<std::string> fields;
    };
    const std::vector<Case> cases = {
        {"a, b ,c; ", ',', {"a", "b", "c; "}},
        {"no delimiter; here ", ',', {"no delimiter; here "}},
        {"a,b,", ',', {"a", "b", ""}},
        {"", '\t', {""}},
        {",,", ',', {"", "", ""}},
        // The degree sign (UTF-8 or Latin-1 read as UTF-8) and other characters
        // outside the kept set go; the last field keeps everything.
        {"T \xC2\xB0" "C\t<0.5\t[x]{y}~^`@?>=\\;|\t<0.5", '\t', {"T C", "0.5", "xy", "<0.5"}},
        {"\x01" "a\x7F" "b\x01\t!\"#$%&'()*+,-./0123456789:_", '\t', {"ab", "!\"#$%&'()*+,-./0123456789:_"}},
        // A quote is a character, closed or not: the delimiter always
        // separates (a pasted row and a D-value line have no header to tell
        // a quoted cell from a ditto mark).
        {"\"S1,50\",9", ',', {"\"S1", "50\"", "9"}},
        {"\"MI,48.7,9.1", ',', {"\"MI", "48.7", "9.1"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> fields{"stale"};
        EXPECT_TRUE(SplitDataLine(c.line, c.delimiter, fields));
        EXPECT_EQ(fields, c.fields) << c.line;
    }
}

// ---- the header ---------------------------------------------------------------------

TEST_F(DataFile, CommaHeaderMapsOxidesAndIdentifier) {
    const HeaderResult r = Parse("Name,SiO2,TiO2,Al2O3,FeO,MgO,CaO");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(Options.Delimiter, ',');
    EXPECT_EQ(r.fieldCount, 7);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ((std::vector<int>{DataFile_Columns[0], DataFile_Columns[1], DataFile_Columns[2], DataFile_Columns[4],
                                DataFile_Columns[6], DataFile_Columns[7]}),
              (std::vector<int>{2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(DataFile_Columns[3], 0);
    EXPECT_EQ(DataFile_Columns[dcName], 1);
    for (int e = 64; e <= 76; ++e) EXPECT_EQ(DataFile_Columns[e], -1) << e;
    EXPECT_TRUE(Selected_Volatiles.empty());
    EXPECT_TRUE(Selected_Traces.empty());
    EXPECT_EQ(r.s, 0);
    EXPECT_EQ(r.so2, 0);
    EXPECT_EQ(r.so3, 0);
}

TEST_F(DataFile, RefusedHeaders) {
    struct Case {
        const char* header;
        std::string error;
    };
    const Case cases[] = {
        {"Name;SiO2;MgO;CaO;FeO", NoSeparator},     // 22 characters, no candidate
        {"Name,SiO2,MgO,CaO,F", NoSeparator},       // 19 characters
        {"", NoSeparator},
        {"Name,SiO2,MgO,Cl,H2O,La", NoMajors},
        {"Sample,SiO2,MgO,Rh,Cl_ppm", NoMajors},
        {"SiO2,TiO2,Al2O3,FeO,MnO,MgO,CaO,Na2O,K2O,P2O5", NoIdentifier},
    };
    for (const Case& c : cases) {
        ClearDataFileColumns();
        DataFile_Columns[5] = 42;  // must survive a refusal at the separator check
        const HeaderResult r = Parse(c.header);
        EXPECT_FALSE(r.ok) << c.header;
        EXPECT_EQ(r.error, c.error) << c.header;
        if (c.error == NoSeparator) {
            EXPECT_EQ(DataFile_Columns[5], 42);
        }
    }
}

TEST_F(DataFile, NamesMatchWhateverTheirCaseBlanksAndMeltSuffix) {
    for (const char* name : {"sio2_melt", "  SiO2 ", "SIO2"}) {
        ClearDataFileColumns();
        const std::string header = std::string("Name,MgO,CaO,FeO,") + name + ",La_ppm_melt";
        ASSERT_TRUE(Parse(header).ok) << header;
        EXPECT_EQ(DataFile_Columns[0], 5) << name;
        EXPECT_EQ(DataFile_Columns[DataColumnOfTrace(21)], 6);
    }
    // Two MgO columns: the last wins and both count (with FeO that makes 3).
    ASSERT_TRUE(Parse("Name,MgO,X,Y,Z,MgO,FeO").ok);
    EXPECT_EQ(DataFile_Columns[6], 6);
    // Quoted names: a blank or a delimiter inside the quotes belongs to the name.
    const HeaderResult quoted =
        Parse("\"Sample no\",\"Name\", \"SiO2\" ,\"MgO\",\"FeO, total\",FeO,\"a \"\"b\"\", c\"");
    ASSERT_TRUE(quoted.ok) << quoted.error;
    EXPECT_EQ(Options.Delimiter, ',');
    EXPECT_EQ(quoted.fieldCount, 7);
    EXPECT_EQ(DataFile_Columns[dcName], 2);
    EXPECT_EQ(DataFile_Columns[0], 3);
    EXPECT_EQ(DataFile_Columns[4], 6);
}

TEST_F(DataFile, NamedAndTraceColumns) {
    const HeaderResult r = Parse(
        "Analysis\tSiO2\tMgO\tCaO\tFeO\tFeO_fin\tFo_h\tT \xC2\xB0"
        "C\tP kbar\tlgfO2\tLast_Frac\tLastFo\tLASTTEMP\tlastcpx\tLastPig\tLastAn\tLastOpx\tLastMgO\tRd\tRh\tY_ppm\tU");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(Options.Delimiter, '\t');
    for (int e = 63; e <= 76; ++e) EXPECT_EQ(DataFile_Columns[e], e == 63 ? 1 : e - 58) << e;
    EXPECT_EQ(DataFile_Columns[DataColumnOfTrace(17)], 19);  // Rd; Rh matches nothing
    EXPECT_EQ(DataFile_Columns[DataColumnOfTrace(13)], 21);
    EXPECT_EQ(DataFile_Columns[DataColumnOfTrace(43)], 22);
    EXPECT_EQ(Selected_Traces, (std::vector<int>{13, 17, 43}));
    EXPECT_EQ(r.fieldCount, 22);
}

TEST_F(DataFile, TotalIronColumns) {
    std::vector<std::string> asked;
    bool answer = true;
    InstallDataFileQuestion([&](const std::string& text) {
        asked.push_back(text);
        return answer;
    });
    // FeO at 5, FeO* at 9: the question decides.
    const char* both = "Name,SiO2,MgO,CaO,FeO,Fe2O3,x,y,FeO*";
    ASSERT_TRUE(Parse(both).ok);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0],
              "The file contains both FeO and FeO*.\r"
              "Would you like to read values from FeO* (\"Yes\"; any Fe2O3 values will be ignored)\r"
              "or from FeO (\"No\"; any Fe2O3 values left as is; FeO* values ignored)?");
    EXPECT_EQ(DataFile_Columns[4], 9);
    EXPECT_EQ(DataFile_Columns[3], 0);
    answer = false;
    ASSERT_TRUE(Parse(both).ok);
    EXPECT_EQ(DataFile_Columns[4], 5);
    EXPECT_EQ(DataFile_Columns[3], 6);
    EXPECT_EQ(asked.size(), 2u);

    // Fe2O3 at 4, FeOT at 6 and no FeO: no question.
    ASSERT_TRUE(Parse("Name,SiO2,MgO,Fe2O3,CaO,FeOT").ok);
    EXPECT_EQ(DataFile_Columns[4], 6);
    EXPECT_EQ(DataFile_Columns[3], 0);
    EXPECT_EQ(asked.size(), 2u);

    // FeO* counts as an oxide: SiO2, MgO and FeO* are enough.
    EXPECT_TRUE(Parse("Name,SiO2,MgO,FeO*,Comment").ok);
    // FeO* before FeO and Fe2O3: the same question, the same outcome as
    // after them.
    ASSERT_TRUE(Parse("Name,SiO2,FeO*,MgO,FeO,CaO,Fe2O3").ok);
    EXPECT_EQ(asked.size(), 3u);
    EXPECT_EQ(DataFile_Columns[4], 5);
    EXPECT_EQ(DataFile_Columns[3], 7);
    answer = true;
    ASSERT_TRUE(Parse("Name,SiO2,FeO*,MgO,FeO,CaO,Fe2O3").ok);
    EXPECT_EQ(asked.size(), 4u);
    EXPECT_EQ(DataFile_Columns[4], 3);
    EXPECT_EQ(DataFile_Columns[3], 0);
    // FeO* beside FeO counts once: SiO2, FeO and FeO* are two oxides. A
    // header that is refused asks nothing.
    EXPECT_EQ(Parse("Name,SiO2,FeO*,FeO,Comment").error, NoMajors);
    EXPECT_EQ(Parse("SiO2,FeO,FeO*,MgO,CaO").error, NoIdentifier);
    EXPECT_EQ(asked.size(), 4u);

    // Without an installed question the answer is No.
    InstallDataFileQuestion({});
    ASSERT_TRUE(Parse(both).ok);
    EXPECT_EQ(DataFile_Columns[4], 5);
}

TEST_F(DataFile, SulfurColumns) {
    struct Case {
        const char* header;
        int entry14, entry15, s, so2, so3;
    };
    const Case cases[] = {
        {"Name,SiO2,MgO,FeO,SO3", 5, 5, 0, 0, 5},
        {"Name,SiO2,MgO,FeO,x,y,z,SO2,S", 9, 0, 9, 8, 0},
        {"Name,SiO2,MgO,FeO,S_ppm,SO2_ppm,SO3_ppm_melt", 5, 7, 5, 6, 7},
        {"Name,SiO2,MgO,FeO,SO3,SO2", 6, 5, 0, 6, 5},
        {"Name,SiO2,MgO,FeO,SO2_MELT", 0, 0, 0, 0, 0},  // SO2 takes no suffix
    };
    for (const Case& c : cases) {
        const HeaderResult r = Parse(c.header);
        ASSERT_TRUE(r.ok) << c.header;
        EXPECT_EQ(DataFile_Columns[DataColumnOfVolatile(vSminus)], c.entry14) << c.header;
        EXPECT_EQ(DataFile_Columns[DataColumnOfVolatile(vSplus)], c.entry15) << c.header;
        EXPECT_EQ(r.s, c.s) << c.header;
        EXPECT_EQ(r.so2, c.so2) << c.header;
        EXPECT_EQ(r.so3, c.so3) << c.header;
        const std::vector<int> both{vSminus, vSplus};
        EXPECT_EQ(Selected_Volatiles, c.entry14 ? both : std::vector<int>{}) << c.header;
    }
}

TEST_F(DataFile, TrailingDelimiterAddsAnEmptyField) {
    const HeaderResult r = Parse("Name,SiO2,MgO,CaO,FeO,");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.fieldCount, 6);
}

// ---- reading the samples -------------------------------------------------------------

TEST_F(DataFile, ReadsEveryKindOfColumnWithItsBoundsAndSulfurSum) {
    Default_Assemblage.Parameters.pressure.value = 7;
    std::vector<TDataFileRepair> repairs;
    const std::string name = FixturePath("analyses_comma_lf.csv");
    ASSERT_TRUE(ReadDataFile(name, &repairs));
    ASSERT_EQ(DataFile_Assemblages.size(), 2u);

    const TAssemblage& a = DataFile_Assemblages[0];
    ASSERT_EQ(a.Data.size(), 1u);
    const TAnalysis& m = a.Data[0];
    EXPECT_EQ(a.Name, "A1");
    EXPECT_EQ(m.Name, "A1");
    EXPECT_EQ(m.Phase, "Melt");
    EXPECT_EQ(a.current_analysis, 1);
    EXPECT_EQ(m.Val[oSiO2], 50);
    EXPECT_EQ(m.Val[oFe2O3], 1.2);
    EXPECT_EQ(m.Val[oFeO], 0);  // empty, but Fe2O3 gives iron
    EXPECT_EQ(m.Volatiles[vH].value, 100);
    EXPECT_EQ(m.Volatiles[vCplus].value, 100000);
    EXPECT_NEAR(m.Volatiles[vSminus].value, 1330.324088, 1e-6);
    EXPECT_EQ(m.Volatiles[vSplus].value, 0);
    EXPECT_EQ(m.Trace_elements[21].value, 1000000);
    EXPECT_EQ(a.Parameters.temperature, 3500);
    EXPECT_EQ(a.Parameters.pressure.value, 0.001);
    EXPECT_EQ(a.Parameters.LgfO2, -100);
    EXPECT_FALSE(a.Stop_conditions.StopFo);
    EXPECT_TRUE(a.Stop_conditions.StopTemp);
    EXPECT_EQ(a.Stop_conditions.LastTemp, 1050);
    EXPECT_EQ(a.MI_param.Final_Fe, 9.5);
    EXPECT_EQ(a.MI_param.Host_comp, 88);

    const TAssemblage& b = DataFile_Assemblages[1];
    EXPECT_EQ(b.current_analysis, 2);
    EXPECT_EQ(b.Parameters.pressure.value, 0.001);  // empty field
    EXPECT_EQ(b.Parameters.LgfO2, -8.5);
    EXPECT_EQ(b.MI_param.Final_Fe, 12.5);
    EXPECT_EQ(b.MI_param.Host_comp, 90);
    EXPECT_TRUE(b.Stop_conditions.StopFo);
    EXPECT_EQ(b.Data[0].Volatiles[vSminus].value, 0);

    EXPECT_TRUE(Options.PressureFromFile);
    EXPECT_TRUE(Options.StopParamsFromFile);
    EXPECT_EQ(Frac_Param.stop_conditions, a.Stop_conditions);
    EXPECT_EQ(Default_Assemblage, a);

    // Every clamped or repaired field is reported.
    std::vector<std::string> expected = {
        "Line 2, analysis A1, column H2O: \"150\" read as 100",
        "Line 2, analysis A1, column CO2: \"200000\" read as 100000",
        "Line 2, analysis A1, column La: \"2000000\" read as 1000000",
        "Line 2, analysis A1, column T_C: \"4000\" read as 3500",
        "Line 3, analysis B2, column FeO_fin: \"12.5abc\" read as 12.5",
        name + " loaded successfuly",
    };
    EXPECT_EQ(link.Texts(Kind::DebugOutput), expected);
    ASSERT_EQ(repairs.size(), 5u);
    EXPECT_EQ(repairs[4].Sample, "B2");
    EXPECT_EQ(repairs[4].Column, "FeO_fin");
    EXPECT_EQ(repairs[4].Text, "12.5abc");
    EXPECT_EQ(repairs[4].Line, 3);
    EXPECT_EQ(link.Count(Kind::LineMessage), 0u);
}

TEST_F(DataFile, ReadsTabCrLfLatin1File) {
    const std::string name = FixturePath("analyses_tab_crlf_latin1.txt");
    ASSERT_TRUE(ReadDataFile(name));
    ASSERT_EQ(DataFile_Assemblages.size(), 2u);
    EXPECT_EQ(Options.Delimiter, '\t');
    EXPECT_EQ(DataFile_Assemblages[0].Name, "Basalt \xC3\x89tna-1");  // no CR, Latin-1 read as UTF-8
    EXPECT_EQ(DataFile_Assemblages[1].Name, "Andes\xC3\xADte 2");
    EXPECT_EQ(DataFile_Assemblages[0].Parameters.temperature, 1200);  // the "T °C" column
    EXPECT_EQ(DataFile_Assemblages[0].Parameters.pressure.value, 2);
    EXPECT_EQ(DataFile_Assemblages[1].Parameters.pressure.value, 0.001);
    EXPECT_EQ(DataFile_Assemblages[1].Data[0].Val[oSiO2], 51.0);
    EXPECT_EQ(DataFile_Assemblages[1].Data[0].Volatiles[vH].value, 1.5);
    EXPECT_EQ(Selected_Volatiles, std::vector<int>{vH});
    EXPECT_EQ(link.Texts(Kind::DebugOutput), std::vector<std::string>{name + " loaded successfuly"});
}

TEST_F(DataFile, LineEndsAndDelimitersAreReadAlike) {
    // One file written with four delimiters, three line-end conventions and two
    // decimal separators: every combination reads the same two samples.
    struct Case {
        char delimiter;
        char csv;
        char decimal;
        const char* eol;
    };
    const Case cases[] = {
        {'\t', ',', '.', "\r\n"}, {';', ';', ',', "\n"}, {',', ',', '.', "\r"}, {' ', ',', '.', "\n"},
        {'|', ';', ',', "\r\n"},
    };
    for (const Case& c : cases) {
        Options.CSV_Delimiter = c.csv;
        Options.DecimalSeparator = c.decimal;
        const std::string d(1, c.delimiter);
        const std::string x(1, c.decimal);
        std::string text = "Sample" + d + "SiO2" + d + "FeO" + d + "MgO" + d + "CaO" + d + "K2O" + c.eol;
        text += "s1" + d + "50" + x + "5" + d + "9" + d + "8" + x + "25" + d + "11" + d + "0" + x + "1" + c.eol;
        text += "s2" + d + "48" + d + "10" + d + "7" + d + "12" + d + "1" + x + "5";  // no final line end
        const std::string name = dir.file("d.txt");
        WriteBytes(name, text);
        ASSERT_TRUE(ReadDataFile(name)) << text;
        ASSERT_EQ(DataFile_Assemblages.size(), 2u) << text;
        EXPECT_EQ(Options.Delimiter, c.delimiter);
        EXPECT_EQ(DataFile_Assemblages[0].Data[0].Val[oSiO2], 50.5) << text;
        EXPECT_EQ(DataFile_Assemblages[0].Data[0].Val[oMgO], 8.25) << text;
        EXPECT_EQ(DataFile_Assemblages[1].Data[0].Val[oK2O], 1.5) << text;
        EXPECT_EQ(DataFile_Assemblages[1].Name, "s2");
    }
}

TEST_F(DataFile, SkippedLinesAndTheirMessages) {
    const std::string name = dir.file("skips.csv");
    WriteBytes(name,
               "Name,SiO2,FeO,MgO,CaO\n"
               "abcdef\n"                  // line 2: 6 characters
               "s1,50,9,8\n"               // line 3: one field short
               "s2,50,9,8,11,,\n"          // line 4: empty fields beyond the header, on this line only
               "s3,50,9,,11\n"             // line 5: no MgO
               "\n"                        // line 6: blank, passed over
               "s4,50,9,8,11\n"            // line 7
               "s5,49,5,9,8,11\n"          // line 8: a decimal comma shifts the columns
               "s6,50,9,8,11,x\n"          // line 9: text beyond the header
               "s7,50,9,8,abc\n"           // line 10: read, CaO repaired to 0 and then refused
               " \t \n"                    // line 11: blanks only, passed over
               "s8,51,9,8,11\n");          // line 12
    std::vector<TDataFileRepair> repairs;
    std::vector<TDataFileRefusal> refusals;
    ASSERT_TRUE(ReadDataFile(name, &repairs, &refusals));
    EXPECT_EQ(link.Texts(Kind::DebugOutput),
              (std::vector<std::string>{
                  "Line 2 is too short: skipped",
                  "Line 3 does not have the expected number of columns: skipped",
                  "Analysis from line 5 cannot be loaded (values for Si, Fe, Mg or Ca are missing): Analysis s3 is "
                  "skipped",
                  "Line 10, analysis s7, column CaO: \"abc\" read as 0",
                  "Analysis from line 10 cannot be loaded (values for Si, Fe, Mg or Ca are missing): Analysis s7 is "
                  "skipped",
                  // Known only once every line is read.
                  "Line 4 has more fields than the header: skipped",
                  "Line 8 has more fields than the header: skipped",
                  "Line 9 has more fields than the header: skipped",
                  name + " loaded successfuly",
              }));
    ASSERT_EQ(DataFile_Assemblages.size(), 2u);
    EXPECT_EQ(DataFile_Assemblages[0].Name, "s4");
    EXPECT_EQ(DataFile_Assemblages[0].current_analysis, 1);
    EXPECT_EQ(DataFile_Assemblages[1].Name, "s8");
    EXPECT_EQ(DataFile_Assemblages[1].current_analysis, 2);

    // What the results pane and the closing message say.
    const std::string commas = "it has 6 fields where the header has 5 (a number with a decimal comma?)";
    EXPECT_EQ(DataFileLoadReport(name, repairs, refusals),
              (std::vector<std::string>{
                  "Data file " + name + ": 7 lines refused:",
                  "  Line 2: refused, the line is too short",
                  "  Line 3, analysis s1: refused, it has 4 fields where the header has 5",
                  "  Line 4, analysis s2: refused, it has 7 fields where the header has 5 (a number with a decimal "
                  "comma, or a delimiter at the end of the line?)",
                  "  Line 5, analysis s3: refused, values for Si, Fe, Mg or Ca are missing",
                  "  Line 8, analysis s5: refused, " + commas,
                  "  Line 9, analysis s6: refused, " + commas,
                  "  Line 10, analysis s7: refused, values for Si, Fe, Mg or Ca are missing",
              }));
    EXPECT_EQ(DataFileLoadSummary(name, repairs, refusals),
              name + ": 2 analyses loaded; 7 lines were refused. The results pane lists them.");
}

TEST_F(DataFile, ValuesChangedOnReadingAreListedWithTheRefusedLines) {
    const std::string name = dir.file("changed.csv");
    WriteBytes(name,
               "Name,SiO2,FeO,MgO,CaO,Ni\n"
               "s1,50,9,8,11,-40\n"   // a negative content: 0
               "s2,50,9,8\n"
               "s3,50,9,8,11,150\n");
    std::vector<TDataFileRepair> repairs;
    std::vector<TDataFileRefusal> refusals;
    ASSERT_TRUE(ReadDataFile(name, &repairs, &refusals));
    EXPECT_EQ(DataFileLoadReport(name, repairs, refusals),
              (std::vector<std::string>{
                  "Data file " + name + ": 1 line refused, 1 value changed on reading:",
                  "  Line 2, analysis s1, column Ni: \"-40\" read as 0",
                  "  Line 3, analysis s2: refused, it has 4 fields where the header has 6",
              }));
    EXPECT_EQ(DataFileLoadSummary(name, repairs, refusals),
              name + ": 2 analyses loaded; 1 line was refused; 1 value was changed on reading. The results pane "
                     "lists them.");
    // A clean file: nothing to say.
    WriteBytes(name, "Name,SiO2,FeO,MgO,CaO\ns1,50,9,8,11\n");
    ASSERT_TRUE(ReadDataFile(name, &repairs, &refusals));
    EXPECT_TRUE(DataFileLoadReport(name, {}, refusals).empty());
    EXPECT_EQ(DataFileLoadSummary(name, {}, refusals), "");
}

// A column whose header name names no quantity is not read; the results pane
// says which, so that a water column typed "H2O wt%" is not lost unseen.
TEST_F(DataFile, ColumnsNotReadAreListedWhenTheFileLoads) {
    const std::string one = "header field not recognised, its column not read: ";
    const std::string many = "header fields not recognised, their columns not read: ";
    struct Case {
        std::string text;
        std::string line;  // the results pane's line after the file name; empty for none
        double h2o;        // the water read
    };
    const std::vector<Case> cases = {
        {"Name,SiO2,FeO,MgO,CaO,H2O wt%,Locality\nS1,50,9,8,11,2.5,Etna\n", many + "H2O wt%, Locality.", 0},
        // The unit on a second line of the header name, as a spreadsheet writes it.
        {"Name,SiO2,FeO,MgO,CaO,\"H2O\nwt%\"\nS1,50,9,8,11,2.5\n", one + "H2O wt%.", 0},
        {"Name,SiO2,FeO,MgO,CaO,H2O_wt%\nS1,50,9,8,11,2.5\n", "", 2.5},
        // Total iron and SO2 are read; empty names at the end are trailing
        // delimiters; an empty name before a named column hides one.
        {"Name,SiO2,FeOT,MgO,CaO,SO2,H2O,,\nS1,50,9,8,11,800,2.5,,\n", "", 2.5},
        {"Name,SiO2,,FeO,MgO,CaO,H2O,\nS1,50,1.5,9,8,11,2.5,\n", one + "an empty field (column 3).", 2.5},
        // A name of letters that a field does not keep is shown as written;
        // single quotes get their word.
        {"Name,SiO2,FeO,MgO,CaO,\xE4\xBA\xA7\xE5\x9C\xB0,'H2O'\nS1,50,9,8,11,Etna,2.5\n",
         many + "\xE4\xBA\xA7\xE5\x9C\xB0, 'H2O'. Names in single quotes are not read: save the file without "
                "them, or with double quotes.",
         0},
        // A long name is cut short, where a character begins.
        {"Name,SiO2,FeO,MgO,CaO,H2O," + std::string(79, 'x') + "\xC3\xA9" + std::string(20, 'y') +
             "\nS1,50,9,8,11,2.5,Etna\n",
         one + std::string(79, 'x') + "\u2026.", 2.5},
    };
    for (const Case& c : cases) {
        link.Clear();
        const std::string name = dir.file("columns.csv");
        WriteBytes(name, c.text);
        ASSERT_TRUE(ReadDataFile(name)) << c.text;
        ASSERT_EQ(DataFile_Assemblages.size(), 1u) << c.text;
        EXPECT_EQ(DataFile_Assemblages[0].Data[0].Val[oCaO], 11) << c.text;
        EXPECT_EQ(DataFile_Assemblages[0].Data[0].Volatiles[vH].value, c.h2o) << c.text;
        const std::vector<std::string> pane = link.Texts(Kind::Output);
        EXPECT_EQ(pane, c.line.empty() ? std::vector<std::string>{}
                                       : std::vector<std::string>{"Data file " + name + ": " + c.line})
            << c.text;
    }
}

TEST_F(DataFile, RefusedFilesAndTheirMessages) {
    const std::string refusedOne = "\r\r1 line was refused; the results pane lists them.";
    struct Case {
        std::string text;
        std::string box;  // after the file name, with nothing loaded before
        std::vector<std::string> debugBefore;
    };
    const std::vector<Case> cases = {
        {"", NoSeparator + "\r\rNothing was loaded.", {}},
        {"Name,SiO2,FeO,MgO,CaO\n", " has no analyses: it holds no line after its header.\r\rNothing was loaded.", {}},
        {"Name,SiO2,FeO,MgO,CaO\r\n\r\n\r\n", " has no analyses: it holds no line after its header.\r\rNothing was loaded.",
         {}},
        {"Name,SiO2,FeO,MgO,CaO\nx\n", ": no line could be read." + refusedOne + "\r\rNothing was loaded.",
         {"Line 2 is too short: skipped"}},
        {"Name,SiO2,FeO,MgO,CaO\r\ns1,,9,8,11\r\n",
         " does not contain any valid analyses.\r\r   Nothing was loadaed." + refusedOne,
         {"Analysis from line 2 cannot be loaded (values for Si, Fe, Mg or Ca are missing): Analysis s1 is "
          "skipped"}},
        // A single line with an empty field more than the header cannot be
        // told from a decimal comma.
        {"Name,SiO2,FeO,MgO,CaO,K2O\nS1,50,5,9,8,11,\n",
         ": no line could be read.\r\r1 line was refused; the results pane lists them.\r\rNothing was loaded.",
         {"Line 2 has more fields than the header: skipped"}},
        {"SiO2,FeO,MgO,CaO,Na2O,K2O\n1,2,3,4,5,6\n", NoIdentifier + "\r\rNothing was loaded.", {}},
        // The header's unknown names are listed; single quotes get a word of
        // their own (double quotes are read as CSV reads them).
        {"'Name','SiO2','FeO','MgO','CaO',H2O,Zr,SO2,Remark\n's1','50.47','9','8','11'\n",
         NoMajors + "\r\rHeader fields not recognised: 'Name', 'SiO2', 'FeO', 'MgO', 'CaO', Remark.\r"
                    "Names in single quotes are not read: save the file without them, or with double quotes."
                    "\r\rNothing was loaded.",
         {}},
        {"Name,SiO2,\"FeO,MgO,CaO\n", " has a header whose quotes cannot be read: the quote that opens field 3 is "
                                      "not closed.\r\rNothing was loaded.", {}},
        // A stray quote before the first name: the quote that closes it, and
        // the header, are on line 2.
        {"\"Name,SiO2,FeO,MgO,CaO\n\"S1\",50,9,8,11\nS2,49,8,7,12\n",
         " has a header whose quotes cannot be read: a quote in it closes only on line 2, so the header is read as "
         "lines 1\u20132, and text follows the quote that closes field 1 on line 2.\r\rNothing was loaded.",
         {}},
        {"\"Name,SiO2,FeO,MgO,CaO\nS1\",50,9,8,11\nS2,49,8,7,12\n",
         NoMajors + "\r\rHeader fields not recognised: Name,SiO2,FeO,MgO,CaO S1, 50, 9, 8, 11.\r\rThe header is read "
                    "as lines 1\u20132, as a quote in it closes only on line 2.\r\rNothing was loaded.",
         {}},
        {"\"Name;SiO2;FeO;MgO;CaO\nS1;50;9;8;11\n",
         " has a header whose quotes cannot be read: the header is read as lines 1\u20132, and the quote that opens "
         "field 1 is not closed by line 2.\r\rNothing was loaded.",
         {}},
    };
    for (const Case& c : cases) {
        link.Clear();
        Default_Assemblage.Name = "on screen";
        Frac_Param.stop_conditions.LastFo = 77;
        const std::string name = dir.file("refused.csv");
        WriteBytes(name, c.text);
        EXPECT_FALSE(ReadDataFile(name)) << c.text;
        EXPECT_EQ(link.Texts(Kind::LineMessage), std::vector<std::string>{name + c.box}) << c.text;
        std::vector<std::string> debug = c.debugBefore;
        debug.push_back(name + " was not loaded successfuly");
        EXPECT_EQ(link.Texts(Kind::DebugOutput), debug) << c.text;
        EXPECT_TRUE(DataFile_Assemblages.empty());
        EXPECT_EQ(Default_Assemblage.Name, "on screen");
        EXPECT_EQ(Frac_Param.stop_conditions.LastFo, 77);
    }
}

TEST_F(DataFile, NoPressureColumnTakesTheOnScreenPressureForTheFirstSample) {
    Default_Assemblage.Parameters.pressure.value = 3.5;
    Default_Assemblage.Parameters.pressure.Pressure_step = true;
    Default_Assemblage.Parameters.pressure.steps[2][1] = 4;
    Frac_Param.stop_conditions.StopMgO = true;
    Frac_Param.stop_conditions.LastMgO = 4;
    const std::string name = dir.file("p.csv");
    WriteBytes(name,
               "Name,SiO2,FeO,MgO,CaO,LastMgO\n"
               "s1,50,9,8,11,0\n"
               "s2,50,9,8,11,6\n");
    ASSERT_TRUE(ReadDataFile(name));
    EXPECT_FALSE(Options.PressureFromFile);
    const TPressureSettings screen = Default_Assemblage.Parameters.pressure;
    EXPECT_EQ(screen.value, 3.5);
    EXPECT_TRUE(screen.Pressure_step);
    EXPECT_EQ(screen.steps[2][1], 4);
    EXPECT_EQ(Default_Assemblage.Name, "s1");
    EXPECT_EQ(DataFile_Assemblages[1].Parameters.pressure, EmptyAssemblage.Parameters.pressure);
    // Stop values only in the second sample: the first sample's (all off) win.
    EXPECT_TRUE(Options.StopParamsFromFile);
    EXPECT_EQ(Frac_Param.stop_conditions, TStopConditions{EmptyAssemblage.Stop_conditions});
    EXPECT_TRUE(DataFile_Assemblages[1].Stop_conditions.StopMgO);
}

TEST_F(DataFile, Utf16FileKeepsItsLastColumn) {
    // A spreadsheet's "Unicode text": UTF-16 with a byte-order mark, tabs, CR LF.
    const std::u16string units = u"Name\tSiO2\tFeO\tMgO\tCaO\tP2O5\r\nEtna-1\t50\t9\t8\t11\t0.25\r\n";
    for (bool little : {true, false}) {
        std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
        for (char16_t u : units) {
            const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
            bytes += little ? std::string{lo, hi} : std::string{hi, lo};
        }
        const std::string name = dir.file("unicode.txt");
        WriteBytes(name, bytes);
        ASSERT_TRUE(ReadDataFile(name)) << little;
        ASSERT_EQ(DataFile_Assemblages.size(), 1u);
        EXPECT_EQ(DataFile_Assemblages[0].Name, "Etna-1");
        EXPECT_EQ(DataFile_Assemblages[0].Data[0].Val[oCaO], 11);
        EXPECT_EQ(DataFile_Assemblages[0].Data[0].Val[oP2O5], 0.25);
    }
}

TEST_F(DataFile, ALineBeyondTheSizeLimitRefusesTheFile) {
    const std::string name = dir.file("long.csv");
    // A lost line break: the second sample's name runs on for more than 4 MB.
    WriteBytes(name, "Name,SiO2,FeO,MgO,CaO\ns1,50,9,8,11\ns2" + std::string(4'000'000, 'x') + ",50,9,8,11\n");
    Default_Assemblage.Name = "on screen";
    EXPECT_FALSE(ReadDataFile(name));
    EXPECT_EQ(link.Texts(Kind::LineMessage),
              std::vector<std::string>{name + " cannot be read: line 3 is longer than 4 MB. Nothing was loaded."});
    EXPECT_EQ(link.Texts(Kind::DebugOutput), std::vector<std::string>{name + " was not loaded successfuly"});
    EXPECT_TRUE(DataFile_Assemblages.empty());
    EXPECT_EQ(Default_Assemblage.Name, "on screen");
}

TEST_F(DataFile, AFieldOfMegabytesOfDigitsReadsAsItsBound) {
    const std::string name = dir.file("digits.csv");
    WriteBytes(name, "Name,SiO2,FeO,MgO,CaO,Rb\ns1," + std::string(3'000'000, '7') + ",9,8,11," +
                         std::string(20'000, '5') + "\n");
    std::vector<TDataFileRepair> repairs;
    ASSERT_TRUE(ReadDataFile(name, &repairs));
    ASSERT_EQ(DataFile_Assemblages.size(), 1u);
    EXPECT_EQ(DataFile_Assemblages[0].Data[0].Val[oSiO2], 100);
    EXPECT_EQ(DataFile_Assemblages[0].Data[0].Trace_elements[11].value, 1000000);  // Rb
    ASSERT_EQ(repairs.size(), 2u);
    EXPECT_EQ(repairs[0].Value, 100);
    EXPECT_EQ(repairs[1].Value, 1000000);
}

TEST_F(DataFile, FieldsBeyondTheHeaderAreNotKept) {
    // Spreadsheet rows that run on with a million empty cells; the field
    // under the header's last column is followed by a delimiter, so it is
    // trimmed and filtered as every field but a line's last.
    const std::string name = dir.file("wide.csv");
    const std::string cells(1'000'000, ',');
    WriteBytes(name, "Name,SiO2,FeO,MgO,CaO\ns1,50,9,8, 11.5 " + cells + "\ns2,51,9,8,12" + cells + "\n");
    ASSERT_TRUE(ReadDataFile(name));
    ASSERT_EQ(DataFile_Assemblages.size(), 2u);
    EXPECT_EQ(DataFile_Assemblages[0].Data[0].Val[oCaO], 11.5);
    EXPECT_EQ(DataFile_Assemblages[1].Data[0].Val[oCaO], 12);
}

TEST_F(DataFile, UnreadableFileRaisesForTheCaller) {
    DataFile_Assemblages.resize(3);
    Default_Assemblage.Name = "on screen";
    for (const std::string& name : {dir.path().string(), dir.file("missing.csv")}) {
        link.Clear();
        try {
            ReadDataFile(name);
            ADD_FAILURE() << "no error for " << name;
        } catch (const EInOutError& e) {
            EXPECT_STREQ(e.what(), "Repeat raise from Open_DataFiles");
        }
        EXPECT_EQ(link.Texts(Kind::LineMessage),
                  std::vector<std::string>{"An error reading from " + name +
                                           ". If the file is opened in another program, close the file and try "
                                           "again.\r\rNothing was loaded. The 3 analyses loaded before stay "
                                           "loaded."});
        EXPECT_EQ(link.Count(Kind::DebugOutput), 0u);
        EXPECT_EQ(DataFile_Assemblages.size(), 3u);
        EXPECT_EQ(Default_Assemblage.Name, "on screen");
    }
}

// ---- all or nothing -------------------------------------------------------------------

namespace {

// Everything a load may change.
struct TLoadState {
    TSetOfAssemblages samples = DataFile_Assemblages;
    TDataFileColumns columns = DataFile_Columns;
    std::vector<int> volatiles = Selected_Volatiles;
    std::vector<int> traces = Selected_Traces;
    char delimiter = Options.Delimiter;
    bool stops = Options.StopParamsFromFile;
    bool pressure = Options.PressureFromFile;
    TAssemblage onScreen = Default_Assemblage;
    TStopConditions stopConditions = Frac_Param.stop_conditions;
    friend bool operator==(const TLoadState&, const TLoadState&) = default;
};

// A Tab file with a pressure, a stop value, a volatile and a trace element:
// a later load that changed any of them would show.
const char* const BaseFile =
    "Sample\tSiO2\tFeO\tMgO\tCaO\tH2O\tLa\tP_kbar\tLastMgO\n"
    "b1\t48\t10\t7\t12\t1\t5\t2\t4\n"
    "b2\t47\t11\t6\t13\t2\t6\t3\t5\n";

// A file read over the two analyses of the base file.
struct TReadOverBase {
    std::optional<TLoadState> before;  // what the base file had loaded
    std::vector<TDataFileRefusal> refusals;
    bool read = false;
};

TReadOverBase ReadOverBase(const ScratchDir& dir, TWindowLinkRecorder& link, const std::string& bytes) {
    TReadOverBase r;
    const std::string base = dir.file("base.txt");
    WriteBytes(base, BaseFile);
    EXPECT_TRUE(ReadDataFile(base));
    r.before.emplace();
    link.Clear();
    const std::string name = dir.file("damaged.csv");
    WriteBytes(name, bytes);
    r.read = ReadDataFile(name, nullptr, &r.refusals);
    return r;
}

// A refused file changes nothing and its box says the analyses loaded before
// stay; gives the box.
std::string ExpectRefusedOverBase(const TReadOverBase& r, const TWindowLinkRecorder& link) {
    EXPECT_FALSE(r.read);
    EXPECT_TRUE(TLoadState{} == *r.before);
    const std::vector<std::string> box = link.Texts(Kind::LineMessage);
    EXPECT_EQ(box.size(), 1u);
    if (box.empty()) return {};
    EXPECT_TRUE(box[0].ends_with(" The 2 analyses loaded before stay loaded.")) << box[0];
    return box[0];
}

struct TWritten {
    std::string name;
    std::vector<std::pair<int, double>> oxides;  // oxide number, value as written
};

std::u16string Widen(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

std::string Utf32(const std::u32string& text, bool little) {
    std::string bytes;
    for (char32_t c : text)
        for (int k = 0; k < 4; ++k) bytes += static_cast<char>(c >> (8 * (little ? k : 3 - k)));
    return bytes;
}

std::string Utf16(const std::u16string& units, bool little) {
    std::string bytes;
    for (char16_t u : units) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        bytes += little ? std::string{lo, hi} : std::string{hi, lo};
    }
    return bytes;
}

}  // namespace

// Whatever a data file holds, it either loads every line it lists as read
// with the values written in it, or changes nothing at all.
TEST_F(DataFile, ADamagedFileLoadsWhatWasWrittenOrChangesNothing) {
    const std::string arcHeader =
        "Name,SiO2,TiO2,Al2O3,Fe2O3,FeO,MnO,MgO,CaO,Na2O,K2O,P2O5,Cr2O3,H2O,CO2,S,Cl,Zr,Ba,La,P_kbar,FeO_fin,"
        "Fo_host\n";
    const std::string arcLines =
        "MORB-1,50.1,1.5,15.2,1.1,8.9,0.17,7.8,11.5,2.7,0.2,0.15,0.05,0.3,100,1000,100,90,20,4,1,8.5,88\n"
        "MORB-2,49.2,1.4,15.8,1.0,9.1,0.18,8.1,11.9,2.5,0.1,0.12,0.04,0.2,90,900,80,70,15,3,2,8.6,89\n"
        "ArcBasalt-1,50,50,0.95,17,20,2.00,7.00,0.17,7.20,10.80,2.70,0.80,0.20,0.03,3.00,1000,1500,1000,70,250,"
        "8,2,,\n"
        "ArcBasalt-2,51.3,0.9,17.5,2.1,6.8,0.16,6.2,10.4,2.9,0.9,0.21,0.02,2.1,500,1200,900,60,300,9,3,7.5,85\n"
        "OIB-1,46.5,2.8,14.1,2.2,9.8,0.19,9.9,10.2,2.6,1.1,0.45,0.06,0.8,300,800,200,250,400,30,4,9.9,86\n"
        "OIB-2,47.0,2.6,14.6,2.0,9.6,0.18,9.1,10.6,2.8,1.0,0.41,0.05,0.7,280,780,190,240,380,28,5,9.7,87\n";
    const std::string shifted = "Name,SiO2,FeO,MgO,CaO,K2O\nS1,50,5,9,8,11,\n";
    const std::string quoted =
        "\"Name\",\"SiO2\",\"FeO\",\"MgO\",\"CaO\"\n\"s1\",\"50,47\",\"9,1\",\"8\",\"11,5\"\n";
    // The name, in the last column, keeps its Greek letter (a unit with no zero byte).
    const std::u16string utf16 = u"SiO2\tFeO\tMgO\tCaO\tP2O5\tName\r\n50\t9\t8\t11\t0.25\tEtna-\u03b1\r\n";

    struct Case {
        std::string label;
        std::string bytes;
        std::vector<TWritten> read;  // empty: the file is refused and nothing changes
        std::size_t refused = 0;     // lines listed as refused when the file is read
    };
    const std::vector<Case> cases = {
        {"a decimal comma leaving empty fields", arcHeader + arcLines,
         {{"MORB-1", {{oSiO2, 50.1}, {oAl2O3, 15.2}, {oFeO, 8.9}}},
          {"MORB-2", {{oSiO2, 49.2}, {oCr2O3, 0.04}}},
          {"ArcBasalt-2", {{oSiO2, 51.3}, {oAl2O3, 17.5}, {oFeO, 6.8}}},
          {"OIB-1", {{oMgO, 9.9}}},
          {"OIB-2", {{oCaO, 10.6}}}},
         1},
        {"one short decimal-comma line among others", "Name,SiO2,FeO,MgO,CaO,K2O\nS0,49,9,8,11,0.5\nS1,50,5,9,8,11,\n"
                                                      "S2,51,8,7,10,1\n",
         {{"S0", {{oSiO2, 49}, {oK2O, 0.5}}}, {"S2", {{oSiO2, 51}, {oK2O, 1}}}},
         1},
        {"the decimal-comma line alone", shifted, {}},
        {"a trailing delimiter on every line", "Name,SiO2,FeO,MgO,CaO\nS1,50.5,9,8,11,\nS2,49,8,7,12,\n",
         {{"S1", {{oSiO2, 50.5}, {oCaO, 11}}}, {"S2", {{oSiO2, 49}, {oCaO, 12}}}}},
        {"a trailing delimiter on every line read", "Name,SiO2,FeO,MgO,CaO\nS1,50.5,9,8,11,\nS2,,,,,,,,\nS3,49,8,7,12,\n",
         {{"S1", {{oSiO2, 50.5}}}, {"S3", {{oSiO2, 49}}}},
         1},
        // Marks of a value not determined, in any case, are no words typed in.
        {"a trailing delimiter on every line, and marks of a value not determined among values that come last",
         "Name,SiO2,TiO2,FeO,MgO,CaO,K2O\nS1,50.1,N.D.,9.1,8.1,11.1,0.5,\nS2,50.2,\xE2\x80\x94,9.2,8.2,11.2,0.6,\n"
         "S3,50.3,b.d.l.,9.3,8.3,11.3,0.7,\nS4,50.4,BDL,9.4,8.4,11.4,0.8,\n",
         {{"S1", {{oTiO2, 0}, {oFeO, 9.1}, {oK2O, 0.5}}},
          {"S2", {{oTiO2, 0}, {oFeO, 9.2}, {oK2O, 0.6}}},
          {"S3", {{oTiO2, 0}, {oFeO, 9.3}, {oK2O, 0.7}}},
          {"S4", {{oTiO2, 0}, {oFeO, 9.4}, {oK2O, 0.8}}}}},
        {"an unlabelled empty column on every line", "Name,SiO2,FeO,MgO,CaO\nS1,50.5,9,8,11,,\nS2,49,8,7,12,,\n",
         {{"S1", {{oCaO, 11}}}, {"S2", {{oCaO, 12}}}}},
        {"extra fields that differ from line to line", "Name,SiO2,FeO,MgO,CaO,K2O\nS0,49,9,8,11,0.5,\nS1,50,5,9,8,11,,\n",
         {}},
        {"text beyond the header", "Name,SiO2,FeO,MgO,CaO\nS1,50,5,9,8,11\nS2,49,8,7,12\n", {{"S2", {{oSiO2, 49}}}}, 1},
        {"blank lines and line ends at the end", "Name,SiO2,FeO,MgO,CaO\r\n\r\nS1,50,9,8,11\r\n  \r\n\nS2,49,8,7,12\r\n\r\n\r\n",
         {{"S1", {{oSiO2, 50}}}, {"S2", {{oCaO, 12}}}}},
        {"quoted decimal-comma numbers", quoted, {}},
        {"a header only", "Name,SiO2,FeO,MgO,CaO\r\n", {}},
        {"every line refused", "Name,SiO2,FeO,MgO,CaO\nS1,50\nS2,49,8,7\n", {}},
        {"UTF-16 without a byte-order mark, little-endian", Utf16(utf16, true),
         {{"Etna-\xCE\xB1", {{oSiO2, 50}, {oCaO, 11}, {oP2O5, 0.25}}}}},
        {"UTF-16 without a byte-order mark, big-endian", Utf16(utf16, false),
         {{"Etna-\xCE\xB1", {{oSiO2, 50}, {oCaO, 11}, {oP2O5, 0.25}}}}},
        {"UTF-16 without a byte-order mark, no line end", Utf16(Widen("Name,SiO2,FeO,MgO,CaO\nS1,50,9,8,11.5"), true),
         {{"S1", {{oCaO, 11.5}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const TReadOverBase r = ReadOverBase(dir, link, c.bytes);
        if (c.read.empty()) {
            ExpectRefusedOverBase(r, link);
            continue;
        }
        ASSERT_TRUE(r.read);
        EXPECT_EQ(r.refusals.size(), c.refused);
        ASSERT_EQ(DataFile_Assemblages.size(), c.read.size());
        for (std::size_t i = 0; i < c.read.size(); ++i) {
            const TAssemblage& sample = DataFile_Assemblages[i];
            EXPECT_EQ(sample.Name, c.read[i].name);
            EXPECT_EQ(sample.current_analysis, static_cast<int>(i) + 1);
            for (const auto& [oxide, value] : c.read[i].oxides)
                EXPECT_EQ(sample.Data[0].Val[oxide], value) << sample.Name << " oxide " << oxide;
        }
    }
}

// Random files whose lines end with the delimiter (the header's too, or
// not), with words among the values ("n.d.") and rows long by one, a word
// typed in anywhere. Every value tells its analysis and column (p + i/1000
// in the header's column p belongs to analysis i), so the judge needs no
// reader of its own: no value loads under another analysis or in another
// column, unless the word typed in is "n.d." (and is listed as a value
// changed on reading) or leaves a row that reads as one as
// it stands or, without the delimiter at its end, looks like the others (its
// last cell in the header's unnamed last column, or empty where the others
// end with the delimiter), and in a file without a word typed in every row
// loads
// (unless its header alone ends with the delimiter).
// KELVATUN_TRAILING_FILES=N reads N files from seed
// KELVATUN_TRAILING_FILES_FROM (1 when not set) instead of the usual 2,000.
TEST_F(DataFile, LinesEndingWithTheDelimiterMoveNoValueAndEveryRowWithoutAWordTypedInLoads) {
    const auto number = [](const char* name, std::uint64_t otherwise) {
        const char* v = std::getenv(name);
        return v ? std::strtoull(v, nullptr, 10) : otherwise;
    };
    const std::uint64_t count = number("KELVATUN_TRAILING_FILES", 2000);
    const std::uint64_t from = number("KELVATUN_TRAILING_FILES_FROM", 1);
    struct TColumn {
        const char* header;
        int oxide;  // 0: a text column
        bool required;
    };
    const TColumn all[] = {{"SiO2", oSiO2, true},  {"FeO", oFeO, true},   {"MgO", oMgO, true},
                           {"CaO", oCaO, true},    {"TiO2", oTiO2, false}, {"Al2O3", oAl2O3, false},
                           {"Na2O", oNa2O, false}, {"K2O", oK2O, false},   {"Name", 0, true},
                           {"Host", 0, false}};
    const char* words[] = {"\xC3\x98ster", "x", "grain", "n.d.", "bdl"};
    std::size_t failed = 0, typedFiles = 0, demanded = 0, loadedCount = 0, named = 0, listedMoves = 0;
    const std::string path = dir.file("trailing.csv");
    for (std::uint64_t seed = from; seed < from + count; ++seed) {
        std::mt19937_64 rnd(seed);
        const auto below = [&](std::size_t n) { return static_cast<std::size_t>(rnd() % n); };
        const auto chance = [&](int percent) { return below(100) < static_cast<std::size_t>(percent); };
        std::vector<TColumn> columns(all, all + 4);
        columns.push_back(all[8]);
        for (std::size_t k = 4; k < 8; ++k)
            if (chance(50)) columns.push_back(all[k]);
        if (chance(50)) columns.push_back(all[9]);
        std::shuffle(columns.begin(), columns.end(), rnd);
        const std::size_t n = columns.size();
        const bool headerEnds = chance(50), rowsEnd = chance(80);
        std::string text;
        for (std::size_t c = 0; c < n; ++c) text += std::string(c ? "," : "") + columns[c].header;
        text += headerEnds ? ",\n" : "\n";
        // Each row's cells as meant, and whether a word was typed into it.
        std::vector<std::vector<std::string>> rows;
        std::vector<bool> typed;
        std::vector<bool> typedMark;  // the word typed in is "n.d."
        // A row with a word typed in that reads as a row as it stands (below),
        // or, without the delimiter at its end, looks like the others: its
        // last cell stands in the header's unnamed column, or, empty, where
        // the others' delimiter at the end leaves an empty field.
        std::vector<bool> spills;
        std::vector<std::vector<std::string>> lines;  // the cells each row's line holds
        const std::size_t rowCount = 2 + below(6);
        for (std::size_t i = 1; i <= rowCount; ++i) {
            std::vector<std::string> cells;
            for (std::size_t c = 0; c < n; ++c) {
                const TColumn& col = columns[c];
                char value[32];
                std::snprintf(value, sizeof value, "%.3f", static_cast<double>(c + 1) + static_cast<double>(i) / 1000);
                if (col.oxide == 0)
                    cells.push_back(col.required ? "S" + std::to_string(i) : chance(40) ? "" : "Etna");
                else if (!col.required && chance(25))
                    cells.push_back(chance(50) ? "" : words[3 + below(2)]);
                else
                    cells.push_back(value);
            }
            rows.push_back(cells);
            std::vector<std::string> line = cells;
            typed.push_back(chance(20));
            const std::size_t word = below(4);
            typedMark.push_back(typed.back() && word == 3);
            if (typed.back()) line.insert(line.begin() + static_cast<std::ptrdiff_t>(below(n + 1)), words[word]);
            const bool ends = rowsEnd && !(typed.back() && chance(50));
            lines.push_back(line);
            spills.push_back(line.size() > n && !ends && (headerEnds || (rowsEnd && line.back().empty())));
            for (std::size_t c = 0; c < line.size(); ++c) text += (c ? "," : "") + line[c];
            text += ends ? ",\n" : "\n";
        }
        const bool anyTyped = std::find(typed.begin(), typed.end(), true) != typed.end();
        // Where the header ends with the delimiter and every row has text in
        // its unnamed last column, the column is an unlabelled one.
        const bool unlabelled = headerEnds && std::all_of(lines.begin(), lines.end(), [&](const auto& l) {
                                    return l.size() > n && !l[n].empty();
                                });
        // A row read as it stands: a number, a mark of a value not determined
        // or nothing in each value column, no bare number in a text column,
        // nothing after the named columns (but in an unlabelled column).
        for (std::size_t r = 0; r < rowCount; ++r) {
            bool plausible = true;
            for (std::size_t c = 0; c < lines[r].size(); ++c) {
                const std::string& f = lines[r][c];
                const bool number = !f.empty() && std::isdigit(static_cast<unsigned char>(f[0]));
                const bool mark = f == words[3] || f == words[4];
                if (c >= n ? !f.empty() && !(unlabelled && c == n)
                           : columns[c].oxide ? !(number || mark || f.empty())
                                              : number)
                    plausible = false;
            }
            spills[r] = spills[r] || plausible;
        }
        typedFiles += anyTyped ? 1 : 0;
        WriteBytes(path, text);
        ResetProgramState();
        ClearDataFileColumns();
        Options.CSV_Delimiter = ',';
        Options.DecimalSeparator = '.';
        std::vector<TDataFileRefusal> refusals;
        std::vector<TDataFileRepair> repairs;
        const bool read = ReadDataFile(path, &repairs, &refusals);
        std::vector<std::string> faults;
        std::vector<bool> loaded(rowCount + 1, false);
        std::size_t loadedHere = 0, ownName = 0;
        for (const TAssemblage& sample : read ? DataFile_Assemblages : TSetOfAssemblages{}) {
            std::vector<std::string> wrong;
            // The analysis its values tell; a name other than an analysis's
            // is a loss, not a fault, so long as it is no other analysis's.
            std::size_t i = 0;
            for (std::size_t c = 0; c < n; ++c) {
                const double got = columns[c].oxide ? sample.Data[0].Val[columns[c].oxide] : 0.0;
                if (got <= 0) continue;
                const double column = std::floor(got + 1e-9);
                const auto id = static_cast<std::size_t>(std::lround((got - column) * 1000));
                if (column != static_cast<double>(c + 1))
                    wrong.push_back(sample.Name + "'s " + columns[c].header + " is the value of column " +
                                    std::to_string(static_cast<int>(column)));
                else if (i != 0 && id != i)
                    wrong.push_back(sample.Name + " holds values of two analyses");
                i = i == 0 ? id : i;
            }
            if (i < 1 || i > rowCount) {
                faults.push_back("an analysis named \"" + sample.Name + "\" of no row");
                continue;
            }
            if (sample.Name.starts_with('S') && sample.Name != "S" + std::to_string(i) &&
                std::all_of(sample.Name.begin() + 1, sample.Name.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
                wrong.push_back("S" + std::to_string(i) + "'s values load as " + sample.Name);
            if (loaded[i]) faults.push_back("S" + std::to_string(i) + " loads twice");
            loaded[i] = true;
            for (std::size_t c = 0; c < n; ++c) {
                const std::string& cell = rows[i - 1][c];
                if (columns[c].oxide == 0 || sample.Data[0].Val[columns[c].oxide] > 0) continue;
                if (!cell.empty() && std::isdigit(static_cast<unsigned char>(cell[0])))
                    wrong.push_back("S" + std::to_string(i) + "'s " + cell + " in " + columns[c].header + " loads as 0");
            }
            // A row with "n.d." typed in, which reads as a value not
            // determined, may put every later value a column on: nothing in
            // the line tells the two apart. The values changed on reading
            // list the word, so the move is never silent. So may one
            // that reads as a row as it stands, and one without the
            // delimiter at its end whose last cell the word pushes into the
            // header's unnamed last column, which is not read, or, empty,
            // where the other rows end with the delimiter: it then reads as
            // they do.
            const bool listed = std::any_of(repairs.begin(), repairs.end(), [&](const TDataFileRepair& r) {
                return r.Sample == sample.Name && !r.Column.empty();
            });
            if (!wrong.empty() && typed[i - 1] && ((listed && typedMark[i - 1]) || spills[i - 1]))
                ++listedMoves;
            else
                faults.insert(faults.end(), wrong.begin(), wrong.end());
            ownName += sample.Name == "S" + std::to_string(i) ? 1 : 0;
            ++loadedHere;
        }
        loadedCount += loadedHere;
        named += ownName;
        // (A header that ends with the delimiter over rows that do not has a
        // column the rows lack: they are refused as short, as any short row.)
        if (!anyTyped && (rowsEnd || !headerEnds)) {
            ++demanded;
            for (std::size_t i = 1; i <= rowCount; ++i)
                if (!loaded[i]) faults.push_back("S" + std::to_string(i) + " does not load");
            if (ownName != loadedHere) faults.push_back("an analysis loads under another name");
        }
        if (!faults.empty() && ++failed <= 5) {
            std::string why;
            for (const TDataFileRefusal& r : refusals) why += "\n  refused line " + std::to_string(r.Line) + ": " + r.Reason;
            ADD_FAILURE() << "seed " << seed << ": " << faults.front() << "\n" << text << why;
        }
    }
    std::cout << "files ending with the delimiter: " << count << " read (seeds " << from << ".." << from + count - 1
              << "), " << failed << " failed; " << typedFiles << " with a word typed in, " << demanded
              << " demanded whole; " << loadedCount << " analyses loaded, " << named << " under their own name; "
              << listedMoves
              << " rows with a word typed in loaded a column off (the word \"n.d.\", or the row looking like the "
                 "others)\n";
    EXPECT_EQ(failed, 0u);
}

// What spreadsheets write and what damaged files hold: every line listed as
// read loads with the values written in it, blank rows say nothing, and a
// file that cannot be read as written changes nothing.
TEST_F(DataFile, SpreadsheetRowsAndDamagedLinesLoadAsWrittenOrNotAtAll) {
    struct TSample {
        std::string name;
        std::vector<std::pair<int, double>> oxides;  // oxide number, value as written
        double h2o = -1;                             // checked when not negative
    };
    struct Case {
        std::string label;
        std::string bytes;
        std::vector<TSample> read;  // empty: the file is refused and nothing changes
        std::size_t listed = 0;     // refused lines listed
        int firstLine = 0;          // the first listed line's number, when given
        std::string reason{};       // its reason, when given
        std::string box{};          // a part of the refusal's box, when given
        std::size_t unnamed = 0;    // refused lines the debug pane only counts
        std::optional<bool> answer{};  // the answer to the total-iron question, which is then asked once
        std::string pane{};            // a line of the results pane, when given
    };
    const std::string wideHeader = "Name,SiO2,TiO2,FeO,MgO,CaO,Na2O,K2O\n";
    const std::string bothCauses =
        "it has 9 fields where the header has 8 (a number with a decimal comma, or a delimiter at the end of the line?)";
    // Characters whose low byte is zero, in UTF-16 without a byte-order mark.
    // The name stands last, where a field keeps every character.
    const std::u16string cjk =
        u"SiO2\tFeO\tMgO\tCaO\tH2O\tName\r\n50\t9\t8\t11\t1.5\t\u4E00\u53F7\r\n49\t8\t7\t12\t2\t\u0100\u3000x\r\n"
        u"48.5\t8.5\r\n";
    const std::vector<TSample> cjkRead = {{"\xE4\xB8\x80\xE5\x8F\xB7", {{oSiO2, 50}, {oCaO, 11}}, 1.5},
                                          {"\xC4\x80\xE3\x80\x80x", {{oSiO2, 49}, {oCaO, 12}}, 2}};
    // Units with a zero byte on either side, and no line end or delimiter.
    std::string binary;
    for (int i = 0; i < 64; ++i) binary += i % 2 ? std::string("\0A", 2) : std::string("A\0", 2);
    std::string manyBad, manyBadThenOne = "Name,SiO2,FeO,MgO,CaO\nS0,49,9,8,11,\n";
    for (int i = 0; i < 3000; ++i) manyBad.append("S").append(std::to_string(i)).append(",50,9\n");
    manyBadThenOne += manyBad + "S1,50,9,8,11\n";

    // A spreadsheet's names with a comma in quotes, an empty Notes column.
    const std::string kilauea =
        "Name,SiO2,TiO2,Al2O3,FeO,MgO,CaO,Na2O,K2O,H2O,Notes\n"
        "\"Kilauea, 1959-1\",49.5,2.5,13.5,11.2,8.3,10.9,2.3,0.5,0.4,\n"
        "\"Kilauea, 1959-2\",50.1,2.4,13.8,11.0,8.0,11.1,2.4,0.5,0.5,\n";
    const std::vector<TSample> kilaueaRead = {
        {"Kilauea, 1959-1", {{oSiO2, 49.5}, {oTiO2, 2.5}, {oAl2O3, 13.5}, {oFeO, 11.2}, {oK2O, 0.5}}, 0.4},
        {"Kilauea, 1959-2", {{oSiO2, 50.1}, {oTiO2, 2.4}, {oFeO, 11.0}, {oMgO, 8.0}, {oK2O, 0.5}}, 0.5}};
    const std::vector<TSample> s2Read = {{"S2", {{oSiO2, 49}, {oCaO, 12}}}};
    // UTF-16 without a byte-order mark whose lines carry long notes beyond
    // the Latin range, in CJK of the common kind and in characters whose low
    // byte is zero.
    const std::u16string basaltNote = u"\u7384\u6B66\u5CA9\u6837\u54C1\u91C7\u81EA\u706B\u5C71\u53E3\u9644\u8FD1"
                                      u"\u7684\u7194\u5CA9\u6D41";
    std::u16string cjkNotes, zeroLowNotes;
    for (int i = 0; i < 8; ++i) cjkNotes += basaltNote;
    for (int i = 0; i < 40; ++i) zeroLowNotes += u"\u4E00\u3000\u0100";
    // Notes of 3000 CJK characters spread over every low byte, so that many
    // more of them have a line-end or delimiter byte than the line has.
    std::u16string longNotes;
    for (int i = 0; i < 3000; ++i) longNotes += static_cast<char16_t>(0x4E00 + (i * 37) % 0x5000);
    const auto notesFile = [](const std::u16string& notes) {
        return u"Name\tSiO2\tFeO\tMgO\tCaO\tH2O\tNotes\r\nS1\t50\t9\t8\t11\t1.5\t" + notes +
               u"\r\nS2\t49\t8\t7\t12\t2.5\t" + notes + u"\r\nS3\t48.5\r\n";
    };
    const std::vector<TSample> notesRead = {{"S1", {{oSiO2, 50}, {oCaO, 11}}, 1.5},
                                            {"S2", {{oSiO2, 49}, {oCaO, 12}}, 2.5}};
    const std::u32string utf32Text = U"Name,SiO2,FeO,MgO,CaO,H2O\r\nS1,50,9,8,11,1.5\r\nS2,49,8,7,12,2.5\r\n";
    const std::string fe2o3Ignored = "column Fe2O3 is ignored, as FeO is read from the total-iron column ";

    std::vector<Case> cases = {
        {"a quoted name that holds the delimiter, an empty last column", kilauea, kilaueaRead},
        {"quoted fields throughout, a quote doubled, blanks around quotes, the name last",
         "\"SiO2\",\"FeO\", \"MgO\" ,\"CaO\",\"H2O\",\"Name\"\r\n\"50.5\",\"9\",\"8\",\"11\",\"1.5\",\"Etna \"\"A\"\", 2001\"\r\n"
         "49,8,7,12,2.5,S2\r\n",
         {{"Etna \"A\", 2001", {{oSiO2, 50.5}, {oMgO, 8}, {oCaO, 11}}, 1.5}, {"S2", {{oSiO2, 49}}, 2.5}}},
        {"a quote that is not closed", "Name,SiO2,FeO,MgO,CaO\n\"Kilauea, 1959-1,50,9,8,11\nS2,49,8,7,12\n", s2Read, 1, 2,
         "it reads two ways: as it stands, its SiO2 is 1959-1; with field 2 typed in, it is 50"},
        {"a quote not closed before another quoted name",
         "Name,SiO2,FeO,MgO,CaO\n\"Kilauea, 1959-1,50,9,8,11\n\"S2\",49,8,7,12\n", s2Read, 1, 2,
         "it reads two ways: as it stands, its SiO2 is 1959-1; with field 2 typed in, it is 50"},
        // The line that closes the name and opens the note is no analysis by
        // itself: its note runs on into the lines after it.
        {"cells of several lines",
         "Name,SiO2,FeO,MgO,CaO,Notes\n\"Kilauea\n1959\",50,9,8,11,\"glassy,\n\nvesicular\"\"\"\nS2,49,8,7,12,\n"
         "S3,48.5,9\n",
         {{"Kilauea 1959", {{oSiO2, 50}, {oCaO, 11}}}, {"S2", {{oSiO2, 49}, {oCaO, 12}}}}, 1, 7,
         "it has 3 fields where the header has 6"},
        // With its quotes as characters the line is whole: read so.
        {"text after a closing quote", "Name,SiO2,FeO,MgO,CaO\n\"Kilauea\" 1959,50,9,8,11\nS2,49,8,7,12\n",
         {{"\"Kilauea\" 1959", {{oSiO2, 50}, {oCaO, 11}}}, {"S2", {{oSiO2, 49}, {oCaO, 12}}}}},
        {"text after a closing quote, the line short of a field",
         "Name,SiO2,FeO,MgO,CaO,K2O\n\"Kilauea\" 1959,50,9,8,11\nS2,49,8,7,12,1\n", {{"S2", {{oSiO2, 49}}}}, 1, 2,
         "it has 5 fields where the header has 6, and text follows the quote that closes field 1"},
        {"a name quoted in part on every line, an empty last column",
         "Name,SiO2,FeO,MgO,CaO,Notes\nKilauea \"1959, 1\",50,9,8,11,\nKilauea \"1959, 2\",49,8,7,12,\n", {}, 2, 2,
         "it reads two ways: as it stands, its SiO2 is 1\"; with field 2 typed in, it is 50"},
        {"a quoted number with a decimal comma", "Name,SiO2,FeO,MgO,CaO\nS1,\"50,5\",9,8,11\nS2,49,8,7,12\n", s2Read, 1,
         2, "its SiO2 value \"50,5\" is written with a decimal comma, and the decimal separator set in the options is a "
            "point"},
        {"UTF-16 without a byte-order mark, little-endian, long CJK notes", Utf16(notesFile(cjkNotes), true),
         notesRead, 1, 4, "it has 2 fields where the header has 7"},
        {"UTF-16 without a byte-order mark, big-endian, long CJK notes", Utf16(notesFile(cjkNotes), false),
         notesRead, 1, 4, "it has 2 fields where the header has 7"},
        {"UTF-16 without a byte-order mark, little-endian, very long CJK notes", Utf16(notesFile(longNotes), true),
         notesRead, 1, 4, "it has 2 fields where the header has 7"},
        {"UTF-16 without a byte-order mark, big-endian, very long CJK notes", Utf16(notesFile(longNotes), false),
         notesRead, 1, 4, "it has 2 fields where the header has 7"},
        {"UTF-16 without a byte-order mark, little-endian, notes of zero low bytes",
         Utf16(notesFile(zeroLowNotes), true), notesRead, 1, 4, "it has 2 fields where the header has 7"},
        {"UTF-16 without a byte-order mark, big-endian, notes of zero low bytes",
         Utf16(notesFile(zeroLowNotes), false), notesRead, 1, 4, "it has 2 fields where the header has 7"},
        {"UTF-32 little-endian with its mark", std::string("\xFF\xFE\0\0", 4) + Utf32(utf32Text, true),
         {{"S1", {{oSiO2, 50}}, 1.5}, {"S2", {{oCaO, 12}}, 2.5}}},
        {"UTF-32 big-endian with its mark", std::string("\0\0\xFE\xFF", 4) + Utf32(utf32Text, false),
         {{"S1", {{oSiO2, 50}}, 1.5}, {"S2", {{oCaO, 12}}, 2.5}}},
        {"UTF-32 little-endian without a mark", Utf32(utf32Text, true),
         {{"S1", {{oSiO2, 50}}, 1.5}, {"S2", {{oCaO, 12}}, 2.5}}},
        {"UTF-32 big-endian without a mark", Utf32(utf32Text, false),
         {{"S1", {{oSiO2, 50}}, 1.5}, {"S2", {{oCaO, 12}}, 2.5}}},
        {"Fe2O3 before total iron", "Name,SiO2,Fe2O3,FeOT,MgO,CaO\nS1,50,2,9,8,11\n",
         {{"S1", {{oFeO, 9}, {oFe2O3, 0}}}}, 0, 0, "", "", 0, std::nullopt, fe2o3Ignored + "FeOT."},
        {"Fe2O3 after total iron", "Name,SiO2,FeOT,Fe2O3,MgO,CaO\nS1,50,9,2,8,11\n",
         {{"S1", {{oFeO, 9}, {oFe2O3, 0}}}}, 0, 0, "", "", 0, std::nullopt, fe2o3Ignored + "FeOT."},
        {"FeO*, then FeO and Fe2O3, read from FeO*", "Name,SiO2,FeO*,FeO,Fe2O3,MgO,CaO\nS1,50,9.5,8,1.5,8,11\n",
         {{"S1", {{oFeO, 9.5}, {oFe2O3, 0}}}}, 0, 0, "", "", 0, true, fe2o3Ignored + "FeO*."},
        {"Fe2O3, FeO, then FeO*, read from FeO*", "Name,SiO2,Fe2O3,FeO,FeO*,MgO,CaO\nS1,50,1.5,8,9.5,8,11\n",
         {{"S1", {{oFeO, 9.5}, {oFe2O3, 0}}}}, 0, 0, "", "", 0, true, fe2o3Ignored + "FeO*."},
        {"FeO*, then Fe2O3 and FeO, read from FeO", "Name,SiO2,FeO*,Fe2O3,FeO,MgO,CaO\nS1,50,9.5,1.5,8,8,11\n",
         {{"S1", {{oFeO, 8}, {oFe2O3, 1.5}}}}, 0, 0, "", "", 0, false},
        {"a spreadsheet's empty rows of delimiters",
         "Name,SiO2,FeO,MgO,CaO\n,,,,\nS1,50,9,8,11\n,,,,,,,,,,,,\n,,,,\n",
         {{"S1", {{oSiO2, 50}, {oCaO, 11}}}}},
        {"rows of blanks of every kind",
         "Name,SiO2,FeO,MgO,CaO\nS1,50,9,8,11\n\xC2\xA0\xC2\xA0\xC2\xA0\n , \xE3\x80\x80 ,\xE2\x80\x83,\xC2\xA0,\t\n"
         "\xA0\xA0\xA0\xA0\xA0\xA0\xA0\xA0\n\xE2\x80\xAF\xEF\xBB\xBF,\xE2\x80\x8B, ,\xE2\x80\x89,\n",
         {{"S1", {{oSiO2, 50}, {oCaO, 11}}}}},
        // Both lines end with the delimiter: the one that loads reads it so.
        {"a trailing delimiter beside a line refused for want of MgO", wideHeader + "S1,50,5,1,9,8,11,2,\nS2,50,5,1,,8,11,2,\n",
         {{"S1", {{oSiO2, 50}, {oCaO, 8}}}}, 1, 3, "values for Si, Fe, Mg or Ca are missing"},
        {"a trailing delimiter beside an empty row of as many fields", wideHeader + "S1,50,5,1,9,8,11,2,\n,,,,,,,,\n",
         {}, 1, 2, bothCauses},
        // Every line ends with the delimiter, but S2's extra field may as well
        // be a word typed in before its values: read so, its SiO2 is 50.2.
        {"a trailing delimiter on every line, and a line with a word before its values",
         "K2O,Na2O,SiO2,FeO,MgO,CaO,Name,Host\n,2.4,50.1,9.1,8.1,11.1,S1,Etna,\n\xC3\x98ster,,2.5,50.2,9.2,8.2,11.2,S2,\n",
         {{"S1", {{oNa2O, 2.4}, {oSiO2, 50.1}, {oCaO, 11.1}}}}, 1, 3,
         "it has 9 fields where the header has 8, and read with its K2O \"\xC3\x98ster\" as a field typed in, the line "
         "is a row long by one that gives its values other columns"},
        // A word in a value column that no later field could stand in for.
        {"a trailing delimiter on every line, and a word among the values",
         "Name,SiO2,TiO2,FeO,MgO,CaO,Host\nS1,50.1,n.d.,9.1,8.1,11.1,Etna,\nS2,50.2,1.2,9.2,8.2,11.2,,\n",
         {{"S1", {{oSiO2, 50.1}, {oTiO2, 0}, {oCaO, 11.1}}}, {"S2", {{oTiO2, 1.2}, {oCaO, 11.2}}}}},
        // The header ends with the delimiter too: S2 has the header's count,
        // its last field empty, and read so its name is 11.2.
        {"a delimiter at the end of every line and of the header, and a line with a word before its values",
         "K2O,Na2O,SiO2,FeO,MgO,CaO,Name,Host,\n,2.4,50.1,9.1,8.1,11.1,S1,Etna,\n\xC3\x98ster,,2.5,50.2,9.2,8.2,11.2,S2,\n"
         "0.6,2.6,50.3,9.3,8.3,11.3,S3,ol,\n",
         {{"S1", {{oNa2O, 2.4}, {oSiO2, 50.1}}}, {"S3", {{oK2O, 0.6}, {oSiO2, 50.3}, {oCaO, 11.3}}}}, 1, 3,
         "read with its K2O \"\xC3\x98ster\" as a field typed in, the line is a row long by one that gives its values "
         "other columns"},
        // Read without the word, the values would take other columns too, but
        // no value would leave a text column: the word is the line's own.
        {"a trailing delimiter on every line, and a word among values that come last",
         "Name,SiO2,TiO2,FeO,MgO,CaO,K2O\nS1,50.1,n.d.,9.1,8.1,11.1,0.5,\nS2,50.2,1.2,9.2,8.2,11.2,0.6,\n",
         {{"S1", {{oTiO2, 0}, {oFeO, 9.1}, {oK2O, 0.5}}}, {"S2", {{oTiO2, 1.2}, {oK2O, 0.6}}}}},
        // A word in a value column that is no mark of a value not determined
        // ("n.d.") is a word typed in: read as it stands, S1's values would
        // each take the column after their own.
        {"a delimiter at the end of every line, and a word typed in before the values of one",
         "Name,K2O,SiO2,FeO,MgO,CaO,H2O\nS1,Kilauea,0.5,50.1,9.1,8.1,11.1,\nS2,0.6,50.2,9.2,8.2,11.2,2.1,\n",
         {{"S2", {{oK2O, 0.6}, {oSiO2, 50.2}, {oCaO, 11.2}}, 2.1}}, 1, 2,
         "it has 8 fields where the header has 7, and read with its K2O \"Kilauea\" as a field typed in, the line is a "
         "row long by one that gives its values other columns"},
        // Read without the word, no value takes another number.
        {"a delimiter at the end of every line, and a word in the last column",
         "Name,SiO2,FeO,MgO,CaO,K2O\nS1,50.1,9.1,8.1,11.1,glass,\nS2,50.2,9.2,8.2,11.2,0.6,\n",
         {{"S1", {{oSiO2, 50.1}, {oCaO, 11.1}, {oK2O, 0}}}, {"S2", {{oCaO, 11.2}, {oK2O, 0.6}}}}},
        {"a single analysis ending with the delimiter", "Name,SiO2,FeO,MgO,CaO,K2O\nS1,50.5,9,8,11,0.5,\n", {}, 1, 2,
         "it has 7 fields where the header has 6 (a number with a decimal comma, or a delimiter at the end of the line?)"},
        {"a single analysis ending with a Tab", "Name\tSiO2\tFeO\tMgO\tCaO\tK2O\nS1\t50.5\t9\t8\t11\t0.5\t\n", {}, 1, 2,
         "it has 7 fields where the header has 6 (a delimiter at the end of the line?)"},
        {"UTF-16 without a byte-order mark, little-endian, with U+4E00, U+3000 and U+0100", Utf16(cjk, true),
         cjkRead, 1, 4, "it has 2 fields where the header has 6"},
        {"UTF-16 without a byte-order mark, big-endian, with U+4E00, U+3000 and U+0100", Utf16(cjk, false),
         cjkRead, 1, 4, "it has 2 fields where the header has 6"},
        {"zero bytes on both sides and neither line ends nor delimiters", binary, {}, 0, 0, "",
         " cannot be read: it holds zero bytes but is not UTF-16 text whose byte order its line ends and delimiters "
         "show; save it as UTF-8 text or as Unicode text. Nothing was loaded."},
        {"thousands of refused lines, the first refused only once all are read", manyBadThenOne, {{"S1", {{oSiO2, 50}, {oCaO, 11}}}},
         DataFileListedLines, 2, "it has 6 fields where the header has 5 (a number with a decimal comma, or a "
                                 "delimiter at the end of the line?)", "", 3001 - DataFileListedLines},
        {"thousands of refused lines and nothing else", "Name,SiO2,FeO,MgO,CaO\n" + manyBad, {}, DataFileListedLines, 2,
         "it has 3 fields where the header has 5", ": no line could be read.\r\r3000 lines were refused; the results pane lists the first 300.",
         3000 - DataFileListedLines},
    };
    // A blank of any kind after (or before) the last header name, or around
    // another one, does not hide the column.
    const std::pair<const char*, std::string> blanks[] = {
        {"a no-break space", "\xC2\xA0"}, {"U+200B", "\xE2\x80\x8B"}, {"U+FEFF", "\xEF\xBB\xBF"},
        {"U+3000", "\xE3\x80\x80"},      {"U+2009", "\xE2\x80\x89"}, {"a Latin-1 no-break space", "\xA0"},
    };
    const std::string h2oLines = "S1,50,9,8,11,1.5\nS2,49,8,7,12,2.5\n";
    const std::vector<TSample> h2oRead = {{"S1", {{oSiO2, 50}}, 1.5}, {"S2", {{oSiO2, 49}}, 2.5}};
    for (const auto& [label, blank] : blanks) {
        cases.push_back({std::string(label) + " after the last header name",
                         "Name,SiO2,FeO,MgO,CaO,H2O" + blank + "\n" + h2oLines, h2oRead});
        cases.push_back({std::string(label) + " before the last header name",
                         "Name,SiO2,FeO,MgO,CaO," + blank + "H2O\n" + h2oLines, h2oRead});
    }
    cases.push_back({"blanks around every header name",
                     "\xC2\xA0Name\xE3\x80\x80,\xE2\x80\x8BSiO2 ,FeO\xEF\xBB\xBF,MgO,CaO, H2O\xE2\x80\x89\t\n" + h2oLines,
                     h2oRead});

    // One row's failure does not hide the next.
    const auto check = [&](const Case& c) {
        std::size_t asked = 0;
        InstallDataFileQuestion([&](const std::string&) {
            ++asked;
            return c.answer.value_or(false);
        });
        const TReadOverBase r = ReadOverBase(dir, link, c.bytes);
        InstallDataFileQuestion({});
        EXPECT_EQ(asked, c.answer ? 1u : 0u);
        // The columns a file does not read (its Notes) are listed in a line
        // of their own, which ColumnsNotReadAreListedWhenTheFileLoads checks.
        std::vector<std::string> pane = link.Texts(Kind::Output);
        std::erase_if(pane, [](const std::string& line) { return line.find(": header field") != line.npos; });
        if (c.pane.empty()) {
            EXPECT_TRUE(pane.empty()) << pane.front();
        } else {
            ASSERT_EQ(pane.size(), 1u);
            EXPECT_EQ(pane[0], "Data file " + dir.file("damaged.csv") + ": " + c.pane);
        }
        const std::vector<TDataFileRefusal>& refusals = r.refusals;
        EXPECT_EQ(refusals.size(), c.listed);
        if (c.firstLine > 0 && !refusals.empty()) {
            EXPECT_EQ(refusals[0].Line, c.firstLine);
            if (!c.reason.empty()) {
                EXPECT_EQ(refusals[0].Reason, c.reason);
            }
        }
        // The debug pane names as many lines as the list and counts the rest.
        const std::vector<std::string> debug = link.Texts(Kind::DebugOutput);
        EXPECT_LE(debug.size(), c.listed + 2);
        const std::string counted = "\xE2\x80\xA6 and " + std::to_string(c.unnamed) + " more lines refused";
        EXPECT_EQ(std::count(debug.begin(), debug.end(), counted), c.unnamed > 0 ? 1 : 0) << counted;
        if (c.read.empty()) {
            const std::string box = ExpectRefusedOverBase(r, link);
            EXPECT_NE(box.find(c.box), std::string::npos) << box;
            return;
        }
        ASSERT_TRUE(r.read);
        ASSERT_EQ(DataFile_Assemblages.size(), c.read.size());
        for (std::size_t i = 0; i < c.read.size(); ++i) {
            const TAssemblage& sample = DataFile_Assemblages[i];
            EXPECT_EQ(sample.Name, c.read[i].name);
            for (const auto& [oxide, value] : c.read[i].oxides)
                EXPECT_EQ(sample.Data[0].Val[oxide], value) << sample.Name << " oxide " << oxide;
            if (c.read[i].h2o >= 0) {
                EXPECT_EQ(sample.Data[0].Volatiles[vH].value, c.read[i].h2o) << sample.Name;
            }
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        check(c);
    }
}

namespace {

// A window link whose debug pane runs out of memory at a chosen line.
class TMemoryShortLink : public TWindowLinkRecorder {
public:
    explicit TMemoryShortLink(std::string failAt) : failAt_(std::move(failAt)) {}
    void AddLineToDebugOutput(const std::string& NewLine) override {
        if (!failAt_.empty() && NewLine.starts_with(failAt_)) throw std::bad_alloc();
        TWindowLinkRecorder::AddLineToDebugOutput(NewLine);
    }

private:
    std::string failAt_;
};

}  // namespace

TEST_F(DataFile, RunningOutOfMemoryKeepsWhatWasLoadedAndSaysSo) {
    const std::string base = dir.file("base.txt");
    WriteBytes(base, BaseFile);
    const std::string name = dir.file("big.csv");
    // Line 3 has a value that is reported as changed: memory runs out there,
    // with a sample of the new file read and its header in force.
    WriteBytes(name, "Name,SiO2,FeO,MgO,CaO,Ni\ns1,50,9,8,11,1\ns2,50,9,8,11,-1\ns3,50,9,8,11,1\n");
    struct Case {
        const char* label;
        bool atQuestion;  // at the total-iron question, before any line
    };
    for (const Case c : {Case{"while reading the lines", false}, Case{"at the header", true}}) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(ReadDataFile(base));
        const TLoadState before;
        TMemoryShortLink shortLink(c.atQuestion ? "" : "Line 3,");
        TScopedWindowLink scope(shortLink);
        if (c.atQuestion) {
            WriteBytes(name, "Name,SiO2,FeO,FeO*,MgO,CaO,Ni\ns1,50,9,9,8,11,1\n");
            InstallDataFileQuestion([](const std::string&) -> bool { throw std::bad_alloc(); });
        }
        bool read = true;
        ASSERT_NO_THROW(read = ReadDataFile(name));
        InstallDataFileQuestion({});
        EXPECT_FALSE(read);
        EXPECT_TRUE(TLoadState{} == before);
        EXPECT_EQ(shortLink.Texts(Kind::LineMessage),
                  std::vector<std::string>{name + " cannot be read: there is not enough memory to hold its analyses. "
                                                  "Nothing was loaded. The 2 analyses loaded before stay loaded."});
    }
}

// A typist marks "the same as above" with a ditto mark; a file of many such
// lines loads every one, whether its CSV reading, whose quote runs from one
// ditto mark to the next, is whole or short.
TEST_F(DataFile, EveryLineWithDittoMarksLoadsWithItsOwnValues) {
    constexpr int Lines = 100'000;
    std::string text = "Name,Locality,SiO2,FeO,MgO,CaO,Notes\n";
    for (int i = 1; i <= Lines; ++i) {
        const bool second = i % 4 < 2, last = i % 4 == 0 || i % 4 == 2;
        // Built by appending: GCC 12 warns of an overlap in "S" + text.
        text.append("S").append(std::to_string(i)).append(second ? ",\"," : ",Etna,");
        text.append(std::to_string(40 + i % 20)).append(",9,").append(std::to_string(i % 7 + 1));
        text.append(last ? ",11,\"\n" : ",11,fresh\n");
    }
    const std::string name = dir.file("ditto.csv");
    WriteBytes(name, text);
    std::vector<TDataFileRefusal> refusals;
    ASSERT_TRUE(ReadDataFile(name, nullptr, &refusals));
    EXPECT_TRUE(refusals.empty());
    ASSERT_EQ(DataFile_Assemblages.size(), static_cast<std::size_t>(Lines));
    int wrong = 0;
    for (int i = 1; i <= Lines; ++i) {
        const TAssemblage& a = DataFile_Assemblages[static_cast<std::size_t>(i - 1)];
        const TAnalysis& m = a.Data[0];
        if (a.Name != std::string("S").append(std::to_string(i)) || m.Val[oSiO2] != 40 + i % 20 ||
            m.Val[oMgO] != i % 7 + 1)
            ++wrong;
    }
    EXPECT_EQ(wrong, 0);
}

// The reading of quotes: a line whose quotes read as CSV is read so, or
// refused when that gives too few fields; else a quoted cell takes the lines
// up to the one that closes it, when the record's values stand on one line,
// no line between reads as an analysis by itself, and a first or last line
// that does keeps its values (the last its name too); else with its quotes
// as characters (ditto and inch marks); else the line alone is refused.
// Every number stays in its own column, and what the results pane lists is
// checked whole.
TEST_F(DataFile, QuotesAreReadSoThatNoNumberMovesAndNoLineIsLost) {
    constexpr int H2O = 100;  // the water column, beside the oxide numbers
    struct TLoaded {
        std::string name;
        std::vector<double> numbers;  // every number column, in the header's order
    };
    struct Case {
        std::string label;
        std::string bytes;
        std::vector<int> columns;  // the quantity of each number column
        std::vector<TLoaded> read;
        std::vector<std::string> pane;  // the results pane: its heading after the file name, then its lines
    };
    const std::vector<int> oxides = {oSiO2, oFeO, oMgO, oCaO};
    // Why lines that read both as a spreadsheet's record and as a typist's
    // rows of their own are refused.
    const std::string Rows =
        ", but read with the quotes as characters the lines are rows of their own, which give other names or values";
    // A spreadsheet's own file, as Python's csv module writes it: a header
    // name of two lines, names with the delimiter and doubled quotes, a name
    // typed over two lines, a note of four lines in the last column.
    const std::string spreadsheet =
        "Name,SiO2,FeO,MgO,CaO,H2O,\"Notes\n(free text)\"\r\n\"Kilauea, 1959-1\",49.5,11.2,8.3,10.9,0.4,glassy\r\n"
        "\"Etna \"\"A\"\"\",50.1,9,8,11,1.5,\"vesicular, \"\"fresh\"\"\"\r\n\"MI\n8\",48.7,9.5,7.5,12,2.5,\r\n"
        "S4,51,8,7,12,1,\"line one\nline two\n\nline four\"\r\n\"S5, \"\"x\"\"\",47,10,9,11,0.5,ok\r\n";
    const std::string quotedText =
        "\"S1 a\"\"b vein\"\"\" 2.001 \"grain 40 12\n0.5 40\ngrain 1959 2\" \"\" 5.001 \"\xC3\x98ster\n2 2\" 7.001 8.001\n"
        "S2 9.2 ok ol 50.2 Etna 11.2 8.2\n";
    const std::vector<Case> cases = {
        {"ditto marks under a locality",
         "Name,Locality,SiO2,FeO,MgO,CaO\nS1,Kilauea,50,9,8,11\nS2,\",51,9,8,12\nS3,\",52,9,8,13\nS4,\",53,9,8,14\n"
         "S5,\",54,9,8,15\n",
         oxides,
         {{"S1", {50, 9, 8, 11}}, {"S2", {51, 9, 8, 12}}, {"S3", {52, 9, 8, 13}}, {"S4", {53, 9, 8, 14}},
          {"S5", {54, 9, 8, 15}}},
         {}},
        {"ditto marks in the last column",
         "Name,SiO2,FeO,MgO,CaO,Locality\nS1,50,9,8,11,Kilauea\nS2,51,9,8,12,\"\nS3,52,9,8,13,\"\nS4,53,9,8,14,\"\n",
         oxides,
         {{"S1", {50, 9, 8, 11}}, {"S2", {51, 9, 8, 12}}, {"S3", {52, 9, 8, 13}}, {"S4", {53, 9, 8, 14}}},
         {}},
        {"a note left open, an inch mark four lines later",
         "Name,SiO2,FeO,MgO,CaO,H2O,Notes\nA1,50,9,8,11,1,\"glassy\nA2,51,9,8,12,2,ok\nA3,52,9,8,13,3,\nA4,53,9,8,14,4,x\n"
         "A5,54,9,8,15,5,core 5\"\n",
         {oSiO2, oFeO, oMgO, oCaO, H2O},
         {{"A1", {50, 9, 8, 11, 1}}, {"A2", {51, 9, 8, 12, 2}}, {"A3", {52, 9, 8, 13, 3}}, {"A4", {53, 9, 8, 14, 4}},
          {"A5", {54, 9, 8, 15, 5}}},
         {}},
        // A quote that opens a field and does not close may hold every later
        // field of its line: the line gives no value after it.
        {"a name left open, an inch mark in a later name",
         "Name,SiO2,FeO,MgO,CaO\n\"S1,50,9,8,11\nS2,51,9,8,12\nS3,52,9,8,13\nCore 5\",54,9,8,15\n", oxides,
         {{"\"S1", {50, 9, 8, 11}}, {"S2", {51, 9, 8, 12}}, {"S3", {52, 9, 8, 13}}, {"Core 5\"", {54, 9, 8, 15}}},
         {}},
        // A UTF-32 file without a mark whose unit is a surrogate: the file
        // stays UTF-32, the unit becomes U+FFFD and its line is listed.
        {"a UTF-32 unit that is no code point",
         Utf32(U"Name,SiO2,FeO,MgO,CaO\r\nS1,50,9,8,11\r\nS" + std::u32string(1, char32_t{0xD800}) +
                   U"2,49,8,7,12\r\n",
               true),
         oxides,
         {{"S1", {50, 9, 8, 11}}, {"S2", {49, 8, 7, 12}}},
         {"1 value changed on reading:",
          "  Line 3, analysis S2: a character that the file's encoding cannot give was read as \uFFFD"}},
        {"a name typed over two lines, its first line short",
         "Name,SiO2,FeO,MgO,CaO\nS1,50,9,8,11\n\"MI\n8\",48.7,9,8,12\nS3,52,9,8,13\n", oxides,
         {{"S1", {50, 9, 8, 11}}, {"MI 8", {48.7, 9, 8, 12}}, {"S3", {52, 9, 8, 13}}},
         {"1 analysis read from several lines:", "  Line 3, analysis MI 8: a quoted cell runs over lines 3\u20134"}},
        // A quote at a field's start closes no cell: a cell that ends with a
        // line break reads as a typist's quote at the end of a line and a
        // ditto mark that begins the next.
        {"a cell that is only a line break, an inch mark later",
         "Name,Notes,SiO2,FeO,MgO,CaO\nS1,\"\n\",50,9,8,11\nS2,ok,51,9,8,12\nS3,core 5\",52,9,8,13\n", oxides,
         {{"S1", {50, 9, 8, 11}}, {"S2", {51, 9, 8, 12}}, {"S3", {52, 9, 8, 13}}},
         {"1 analysis read from several lines:", "  Line 2, analysis S1: a quoted cell runs over lines 2\u20133"}},
        {"two inch marks on a line",
         "Name,SiO2,FeO,MgO,CaO,Notes\nCore 5\",50,9,8,11,depth 3\"\nS2,51,9,8,12,\n", oxides,
         {{"Core 5\"", {50, 9, 8, 11}}, {"S2", {51, 9, 8, 12}}},
         {}},
        {"a spreadsheet's own file", spreadsheet, {oSiO2, oFeO, oMgO, oCaO, H2O},
         {{"Kilauea, 1959-1", {49.5, 11.2, 8.3, 10.9, 0.4}},
          {"Etna \"A\"", {50.1, 9, 8, 11, 1.5}},
          {"MI 8", {48.7, 9.5, 7.5, 12, 2.5}},
          {"S4", {51, 8, 7, 12, 1}},
          {"S5, \"x\"", {47, 10, 9, 11, 0.5}}},
         {"2 analyses read from several lines:", "  Line 5, analysis MI 8: a quoted cell runs over lines 5\u20136",
          "  Line 7, analysis S4: a quoted cell runs over lines 7\u201310"}},
        // A spreadsheet's cell of several lines in any column, before,
        // between or after the values, a name or a note that holds the
        // delimiter and numbers: read as CSV reads it, whichever of its lines
        // the values stand on.
        {"a note of two lines that holds the delimiter and a number, a value after it",
         "Name,SiO2,FeO,MgO,CaO,Notes,K2O\r\nA1,50,9,8,11,\"grain 2, 3.5\r\num wide\",0.5\r\nA2,51,9,8,12,plain,0.6\r\n",
         {oSiO2, oFeO, oMgO, oCaO, oK2O},
         {{"A1", {50, 9, 8, 11, 0.5}}, {"A2", {51, 9, 8, 12, 0.6}}},
         {"1 analysis read from several lines:", "  Line 2, analysis A1: a quoted cell runs over lines 2\u20133"}},
        // A spreadsheet's header that ends with an empty column, each row
        // with the delimiter at its end: the record from the line that closes
        // the note, its field in the empty column aside, is a row short by
        // two, no row of the file.
        {"notes of two lines under a header whose last column is empty",
         "Name,Locality,Notes,SiO2,FeO,MgO,CaO,Comment,\nKL-1,Etna,\"fresh\nglass\",50.1,9.1,8.1,11.1,\"pit\nrim\",\n"
         "KL-2,Etna,glass,50.2,9.2,8.2,11.2,core,\n",
         oxides,
         {{"KL-1", {50.1, 9.1, 8.1, 11.1}}, {"KL-2", {50.2, 9.2, 8.2, 11.2}}},
         {"1 analysis read from several lines:", "  Line 2, analysis KL-1: a quoted cell runs over lines 2\u20134"}},
        // And the line that closes the locality, read with the record after
        // the cell, its field in the empty column aside: a row short by one,
        // no row that gives the record other values.
        {"a locality and a name of two lines under a header whose last column is empty",
         "Host,Locality,Name,MgO,Al2O3,FeO,SiO2,CaO,TiO2,\nol,\"Kilauea\nrim 0.5\",\"\nS3\",8.3,15.3,9.3,50.3,11.3,1.3,\n"
         "ol,Etna,S4,8.4,15.4,9.4,50.4,11.4,1.4,\n",
         oxides,
         {{"S3", {50.3, 9.3, 8.3, 11.3}}, {"S4", {50.4, 9.4, 8.4, 11.4}}},
         {"1 analysis read from several lines:", "  Line 2, analysis S3: a quoted cell runs over lines 2\u20134"}},
        // Read alone, the second line is a row named 2 with another FeO.
        {"a name of two lines after a value, its second line reading whole by itself",
         "FeO,Name,MgO,CaO,SiO2\n8.8,\"MI 3\n1,2\",8.2,11.9,48.3\n", {oFeO, oMgO, oCaO, oSiO2},
         {},
         {"1 line refused:", "  Line 2, analysis MI 3 1,2: refused, it reads two ways: as one record its FeO is 8.8; "
                             "line 3 by itself gives it 1 (a quoted cell runs over lines 2\u20133)"}},
        {"a note of two lines after a value, holding the delimiter",
         "H2O,Notes,SiO2,FeO,MgO,CaO,Name\n1.5,\"first\nsecond,third\",46.1,9,8,11,N1\n", {H2O, oSiO2, oFeO, oMgO, oCaO},
         {{"N1", {1.5, 46.1, 9, 8, 11}}},
         {"1 analysis read from several lines:", "  Line 2, analysis N1: a quoted cell runs over lines 2\u20133"}},
        {"a note of two lines between values",
         "Name,SiO2,Notes,FeO,MgO,CaO\nS1,50.1,\"glassy\nfresh\",9.1,8.1,11.1\n", {oSiO2, oFeO, oMgO, oCaO},
         {{"S1", {50.1, 9.1, 8.1, 11.1}}},
         {"1 analysis read from several lines:", "  Line 2, analysis S1: a quoted cell runs over lines 2\u20133"}},
        {"a name of two lines after a value",
         "SiO2,Name,FeO,MgO,CaO\n50.1,\"MI 3\nglass\",9.1,8.1,11.1\n", {oSiO2, oFeO, oMgO, oCaO},
         {{"MI 3 glass", {50.1, 9.1, 8.1, 11.1}}},
         {"1 analysis read from several lines:", "  Line 2, analysis MI 3 glass: a quoted cell runs over lines 2\u20133"}},
        {"a locality of two lines before the values, holding the delimiter and a number",
         "Name,Locality,SiO2,FeO,MgO,CaO\nS1,\"Kilauea, 1959\neruption\",50,9,8,11\n", oxides,
         {{"S1", {50, 9, 8, 11}}},
         {"1 analysis read from several lines:", "  Line 2, analysis S1: a quoted cell runs over lines 2\u20133"}},
        {"a name of two lines and a note of two lines on one row",
         "Name,SiO2,FeO,MgO,CaO,Notes\n\"MI\n8\",48.7,9.5,7.5,12,\"glassy\nrim\"\n", oxides,
         {{"MI 8", {48.7, 9.5, 7.5, 12}}},
         {"1 analysis read from several lines:", "  Line 2, analysis MI 8: a quoted cell runs over lines 2\u20134"}},
        // A typist's quotes: a line that reads with them as characters into
        // the header's fields, a number or nothing in every value column, is
        // an analysis, whatever a CSV reading of it makes.
        {"a typist's two and three quotes on a line",
         "Name,Locality,SiO2,FeO,MgO,CaO,Notes\nS2,\",51,9,8,12,\"\n\"S1 glassy,Etna,50.1,9.1,8.1,11.1,core 5\"\n"
         "S3, \" ,52,9,8,13,\"\nS4 5\",\",53,9,8,14,\"\n",
         oxides,
         {{"S2", {51, 9, 8, 12}}, {"\"S1 glassy", {50.1, 9.1, 8.1, 11.1}}, {"S3", {52, 9, 8, 13}},
          {"S4 5\"", {53, 9, 8, 14}}},
         {}},
        {"a ditto mark whose quote a later line closes, on a line whole by itself",
         "SiO2,FeO,MgO,CaO,Name,Locality,Notes\n50.1,9.1,8.1,11.1,S1,\",glassy\n50.2,9.2,8.2,\",S2,\n", oxides,
         {{"S1", {50.1, 9.1, 8.1, 11.1}}},
         {"1 line refused:", "  Line 3, analysis S2: refused, it has 6 fields where the header has 7"}},
        // No value under another column or another analysis's name.
        {"a note of two lines before the values, in a row long by one",
         "Name,Notes,SiO2,FeO,MgO,CaO,K2O\nA1,\"\nmore\",45.1,8.1,6.1,10.1,0.5,x\nA2,ok,46,9,7,11,0.6\n",
         {oSiO2, oFeO, oMgO, oCaO, oK2O},
         {{"A2", {46, 9, 7, 11, 0.6}}},
         {"1 line refused:",
          "  Line 2, analysis A1: refused, it has 8 fields where the header has 7 (a number with a decimal comma?) (a "
          "quoted cell runs over lines 2\u20133)"}},
        {"a line whole by itself whose note a later line closes before a name",
         "SiO2,FeO,MgO,CaO,Notes,Name\n50.1,9.1,8.1,11.1,\"glassy,S1\npit 3\",S2\n50.3,9.3,8.3,11.3,ok,S3\n", oxides,
         {{"S2", {50.1, 9.1, 8.1, 11.1}}, {"S3", {50.3, 9.3, 8.3, 11.3}}},
         {"1 analysis read from several lines:", "  Line 2, analysis S2: a quoted cell runs over lines 2\u20133"}},
        {"a short row whose quoted name holds the delimiter and does not close",
         "Name,SiO2,FeO,MgO,CaO\n\"Kilauea, 1959,50,9,8\nS2,51,9,8,12\n", oxides,
         {{"\"Kilauea", {100, 50, 9, 8}}, {"S2", {51, 9, 8, 12}}},
         {"1 value changed on reading:", "  Line 2, analysis \"Kilauea, column SiO2: \"1959\" read as 100"}},
        {"a stray quote before the values, an inch mark on the next line",
         "Name,Locality,SiO2,FeO,MgO,CaO\nS1,\"Etna,50,9,8,11\nS2,Hekla 5\",51,9,8,12\nS3,Kil,52,9,8,13\n", oxides,
         {{"S1", {50, 9, 8, 11}}, {"S2", {51, 9, 8, 12}}, {"S3", {52, 9, 8, 13}}},
         {}},
        // The quoted shapes that loaded before, and their refusals.
        {"a quoted name that holds the delimiter beside a name quoted in part",
         "Name,SiO2,FeO,MgO,CaO,Notes\n\"Kilauea, 1959-1\",50,9,8,11,\nKilauea \"1959, 2\",49,8,7,12\nS3,52,9,8,13,\n",
         oxides,
         {{"Kilauea, 1959-1", {50, 9, 8, 11}}, {"S3", {52, 9, 8, 13}}},
         {"1 line refused:", "  Line 3, analysis Kilauea \"1959: refused, its SiO2 value \"2\"\" is not a number"}},
        {"a quote that is not closed among good lines",
         "Name,SiO2,FeO,MgO,CaO\nS1,50,9,8,11\n\"Kilauea, 1959-1,50,9,8,11\nS3,52,9,8,13\n", oxides,
         {{"S1", {50, 9, 8, 11}}, {"S3", {52, 9, 8, 13}}},
         {"1 line refused:", "  Line 3, analysis \"Kilauea: refused, it reads two ways: as it stands, its SiO2 is 1959-1; with field 2 typed in, it is 50"}},
        // No value moves from one line to another: a line whose quotes read
        // as CSV is never cut again at the delimiters inside them, and a
        // quoted cell takes no line that holds an analysis of its own.
        {"a quoted name, the empty last cell left out",
         "Name,CaO,TiO2,Al2O3,FeO,MgO,SiO2,Na2O,K2O,H2O,Notes\n\"Kilauea, 1959-1\",10.9,2.5,13.5,11.2,8.3,49.5,2.3,0.5,"
         "0.4\nS2,11,2,14,10,8,50,2.5,0.6,0.5,ok\n",
         {oCaO, oTiO2, oAl2O3, oFeO, oMgO, oSiO2, oNa2O, oK2O, H2O},
         {{"S2", {11, 2, 14, 10, 8, 50, 2.5, 0.6, 0.5}}},
         {"1 line refused:", "  Line 2, analysis \"Kilauea: refused, it reads two ways: with every quote a character, its CaO is 1959-1\"; as a spreadsheet writes quotes and with a field left out, it is 10.9"}},
        {"a quoted name that holds the delimiter, a ditto mark, a value left out",
         "Name,K2O,SiO2,FeO,MgO,Locality,CaO\n\"S1, Etna\",0.5,50,9,\",11\nS2,0.6,51,9,8,Kil,12\n",
         {oK2O, oSiO2, oFeO, oMgO, oCaO},
         {{"S2", {0.6, 51, 9, 8, 12}}},
         {"1 line refused:", "  Line 2, analysis \"S1: refused, it reads two ways: with every quote a character, its Name is \"S1; as a spreadsheet writes quotes and with a field left out, it is S1, Etna"}},
        {"a ditto mark before a quoted note that holds the delimiter, a value left out",
         "Name,K2O,SiO2,TiO2,Locality,Notes,FeO,MgO,CaO\nS1,50,1.5,\",\"glassy, fresh\",9,8,11\n"
         "S2,0.5,50,1.5,Kil,ok,9,8,11\n",
         {oK2O, oSiO2, oTiO2, oFeO, oMgO, oCaO},
         {{"S2", {0.5, 50, 1.5, 9, 8, 11}}},
         {"1 line refused:", "  Line 2, analysis S1: refused, it reads two ways: with every quote a character, its K2O is 50; as a spreadsheet writes quotes and with a field left out, it is nothing"}},
        {"a row short by one whose last cell runs over lines and holds the delimiter",
         "Name,Notes,SiO2,FeO,MgO,CaO,K2O,Locality\nS1,50,9,8,11,0.5,\"Etna, summit\ncone\"\n"
         "S2,ok,51,9,8,12,0.6,Kil\n",
         {oSiO2, oFeO, oMgO, oCaO, oK2O},
         {{"S2", {51, 9, 8, 12, 0.6}}},
         {"1 line refused:",
          "  Line 2, analysis S1: refused, it has 7 fields where the header has 8 (a quoted cell runs over lines "
          "2\u20133)"}},

        {"a name of several lines whose last line, read alone, would put its values a column off",
         "Name,K2O,SiO2,FeO,MgO,CaO,Notes,Locality\n\"S2 Kilauea\nb, c\",0.5,50,9,8,11,\"note\nmore\",Etna\n"
         "S9,0.6,51,9,8,12,ok,Kil\n",
         {oK2O, oSiO2, oFeO, oMgO, oCaO},
         {{"S9", {0.6, 51, 9, 8, 12}}},
         {"1 line refused:", "  Line 2, analysis S2 Kilauea b, c: refused, it reads two ways: as one record, and as rows of their own, line 3 one of them (a quoted cell runs over lines 2\u20134)"}},
        {"two short rows, the ditto mark of the first closed by an inch mark in the second",
         "Sample,Locality,MgO,CaO,SiO2,FeO\nS5,\",3.005,4.005,6.005\nKilauea 3\",Etna,3.006,4.006,5.006\n"
         "S7,Kil,3.007,4.007,5.007,6.007\n",
         {oMgO, oCaO, oSiO2, oFeO},
         {{"S7", {3.007, 4.007, 5.007, 6.007}}},
         {"2 lines refused:", "  Line 2, analysis S5: refused, it has 5 fields where the header has 6", "  Line 3, analysis Kilauea 3\": refused, it has 5 fields where the header has 6"}},
        {"a row short by one before ditto marks",
         "Name,SiO2,FeO,MgO,CaO,Locality,K2O\nS1,50,9,8,11,\"\nS2,51,9,8,12,\",0.2\nS3,52,9,8,13,\",0.3\n",
         {oSiO2, oFeO, oMgO, oCaO, oK2O},
         {{"S3", {52, 9, 8, 13, 0.3}}},
         {"1 line refused:", "  Line 2, analysis S1: refused, it reads two ways: as one record its K2O is 0.2; as rows of their own, line 2, read with a field left out, gives it nothing (a quoted cell runs over lines 2\u20133)"}},
        {"a row short by one among ditto marks, the next row whole",
         "Name,Locality,SiO2,FeO,MgO,CaO\nS1,Kilauea,50,9,8,11\nS2,\",51,9,8\nS3,\",52,9,8,13\n", oxides,
         {{"S1", {50, 9, 8, 11}}, {"S3", {52, 9, 8, 13}}},
         {"1 line refused:", "  Line 3, analysis S2: refused, it has 5 fields where the header has 6"}},
        {"two short rows whose values a cell would put together",
         "Name,SiO2,FeO,MgO,CaO,Locality,K2O\nS1,50,9,8,11,\"\nS2,51,9,8,\",0.2\nS3,52,9,8,13,Etna,0.3\n",
         {oSiO2, oFeO, oMgO, oCaO, oK2O},
         {{"S3", {52, 9, 8, 13, 0.3}}},
         {"1 line refused:", "  Line 2, analysis S1: refused, it reads two ways: as one record its K2O is 0.2; as rows of their own, line 2, read with a field left out, gives it nothing (a quoted cell runs over lines 2\u20133)"}},
        // The name's cell that closes on a line whole by itself: read alone,
        // the line gives its values the record's name or a piece of it.
        {"a line that closes one cell and opens another",
         "Name,Locality,SiO2,FeO,MgO,CaO\n\"MI-1,Kilauea,50,9,8,11\nS2 5\",\",51,9,8,12\nS3 5\",52,9,8,13\n"
         "S4,Kil,53,9,8,14\n",
         oxides,
         {{"\"MI-1", {50, 9, 8, 11}}, {"S2 5\"", {51, 9, 8, 12}}, {"S4", {53, 9, 8, 14}}},
         {"1 line refused:", "  Line 4, analysis S3 5\": refused, it has 5 fields where the header has 6"}},
        {"a whole line that closes a name and opens a note",
         "Name,Locality,SiO2,FeO,MgO,CaO,Notes\n\"Kilauea rim\nMI 8\",Kil,50,9,8,11,\"glassy\nrim\"\n",
         {oSiO2, oFeO, oMgO, oCaO},
         {{"Kilauea rim MI 8", {50, 9, 8, 11}}},
         {"1 analysis read from several lines:", "  Line 2, analysis Kilauea rim MI 8: a quoted cell runs over lines 2\u20134"}},
        {"a line whose own note runs over lines, under a quote left open",
         "Name,SiO2,CaO,Locality,Al2O3,MgO,FeO,Notes\nA1,45.1,10.1,\"Mauna Loa,14.1,6.1,8.1,\n"
         "A2,45.2,10.2,pit 3\",14.2,6.2,8.2,\"a,b\nc,d\"\nA3,45.3,10.3,Kil,14.3,6.3,8.3,\n",
         {oSiO2, oCaO, oAl2O3, oMgO, oFeO},
         {{"A3", {45.3, 10.3, 14.3, 6.3, 8.3}}},
         {"1 line refused:", "  Line 2, analysis A1: refused, it reads two ways: as one record its Al2O3 is 14.2; as rows of their own, line 2 gives it 14.1 (a quoted cell runs over lines 2\u20134)"}},
        {"a ditto mark, then a short row with an inch mark",
         "Name,Locality,SiO2,FeO,MgO,CaO\nS1,\",51,9,8,12\ncore 5\",52,9,8,13\n", oxides,
         {{"S1", {51, 9, 8, 12}}},
         {"1 line refused:", "  Line 3, analysis core 5\": refused, it has 5 fields where the header has 6"}},
        {"a ditto mark, then an inch mark that leaves too few fields",
         "Name,Locality,SiO2,FeO,MgO,CaO\nS1,\",51,9,8,12\nS3,core 5\"\n", oxides,
         {{"S1", {51, 9, 8, 12}}},
         {"1 line refused:", "  Line 3, analysis S3: refused, it has 2 fields where the header has 6"}},
        {"a note left open above a whole line that closes it",
         "SiO2,FeO,MgO,CaO,Notes,Name\n50,9,8,11,\"glassy\n52,9,8,13,core 5\",S2\n53,9,8,14,fresh,S3\n", oxides,
         {{"S3", {53, 9, 8, 14}}},
         {"1 line refused:", "  Line 2, analysis S2: refused, it reads two ways: as one record its SiO2 is 50; as rows of their own, line 3 gives it 52 (a quoted cell runs over lines 2\u20133)"}},
        {"a note left open over a whole line",
         "Name,Notes,SiO2,FeO,MgO,CaO\nS1,\"glassy\nS2,fresh,51,9,8,12\nend\",50,9,8,11\n", oxides,
         {{"S2", {51, 9, 8, 12}}},
         {"1 line refused:", "  Line 2, analysis S1: refused, it reads two ways: as one record, and line 3 by itself, which has no quote (a quoted cell runs over lines 2\u20134)"}},
        // Which field such a row lacks the text does not tell: whether its
        // values stand in their columns (the first row) or not (the second),
        // both are refused.
        {"a row short by one whose note holds the delimiter and closes on the next line",
         "Name,SiO2,FeO,MgO,CaO,H2O,Locality,Notes\nS1,50,9,8,11,1,\"Etna, summit\ncone\"\n"
         "S2,9,8,11,1.5,Kil,\"glassy, fresh\nrim\"\nS3,51,9,8,12,1,Kil,ok\n",
         {oSiO2, oFeO, oMgO, oCaO, H2O},
         {{"S3", {51, 9, 8, 12, 1}}},
         {"2 lines refused:",
          "  Line 2, analysis S1: refused, it has 7 fields where the header has 8 (a quoted cell runs over lines "
          "2\u20133)",
          "  Line 4, analysis S2: refused, it has 7 fields where the header has 8 (a quoted cell runs over lines "
          "4\u20135)"}},
        // The stray quote closes on line 3 as a spreadsheet's cell would: the
        // record so cut has a field more than the header, and no other line
        // loads with it.
        {"a stray quote on a note, closed on a later line with a field after it",
         "Name,SiO2,FeO,MgO,CaO,Notes,Locality\nS1,50,9,8,11,\"glassy,Kil\nS2 5\",Etna,x\n", oxides,
         {},
         {"1 line refused:", "  Line 2, analysis S1: refused, it has 8 fields where the header has 7 (a number with a decimal comma?) (a quoted cell runs over lines 2\u20133)"}},
        {"a stray quote before the values, closed on a later line",
         "Name,Locality,SiO2,FeO,MgO,CaO\nS1,\"Kil,50,9,8,11\ncore 5\",a,b,c\nS2,Kil,51,9,8,12\n", oxides,
         {{"S2", {51, 9, 8, 12}}},
         {"1 line refused:",
          "  Line 2, analysis S1: refused, it has 5 fields where the header has 6 (a quoted cell runs over lines "
          "2\u20133)"}},
        // The stray quote closes on line 3 as a spreadsheet's cell would, and
        // the record so cut is short by a field.
        {"a stray quote on a name, closed by a line that opens a note of its own",
         "SiO2,FeO,MgO,CaO,Name,Locality,Notes\n50,9,8,11,\"S1,Kil,ok\nx\",\"a,b\nc\"\n", oxides,
         {},
         {"1 line refused:", "  Line 2, analysis S1,Kil,ok x: refused, it has 6 fields where the header has 7 (a quoted cell runs over lines 2\u20134)"}},
        {"a stray quote on a note above a whole line, closed after it",
         "Name,SiO2,FeO,MgO,CaO,Locality,Notes\nS1,50,9,8,11,\"glassy,Kil\nS2,51,9,8,12,Etna,ok\ncore\"\n", oxides,
         {{"S2", {51, 9, 8, 12}}},
         {"1 line refused:", "  Line 2, analysis S1: refused, it reads two ways: as one record, and line 3 by itself, which has no quote (a quoted cell runs over lines 2\u20134)"}},
        {"a ditto mark after the values, an inch mark on the next line",
         "SiO2,FeO,MgO,CaO,Name,Locality,Notes\n50,9,8,11,S1,\",ok\ncore 5\"\n", oxides,
         {{"S1", {50, 9, 8, 11}}},
         {"1 line refused:", "  Line 3: refused, it has 1 field where the header has 7"}},
        {"a record of two lines refused as a whole",
         "Name,SiO2,FeO,MgO,CaO,Notes\nS1,50,,8,11,\"glassy, fresh\nrim\"\nS2,51,9,8,12,ok\n", oxides,
         {{"S2", {51, 9, 8, 12}}},
         {"1 line refused:",
          "  Line 2, analysis S1: refused, values for Si, Fe, Mg or Ca are missing (a quoted cell runs over lines "
          "2\u20133)"}},
        // A spreadsheet's record whose lines, read with their quotes as
        // characters, are two typist's rows: the first a row whose name, a
        // stray quote before it, holds the rest of the row, the second a row
        // with an inch mark. Joined, S2's CaO and K2O would load as S1's.
        {"a cell of two lines, then a stray quote on a name and a row with an inch mark",
         "SiO2,FeO,Host,MgO,Name,CaO,K2O\n50,9,\"olivine\nrim\",8,\"S1 11,0.5\n51,9,cpx,8,S2 5\",12,0.6\n"
         "52,9,ol,8,S3,13,0.7\n",
         {oSiO2, oFeO, oMgO, oCaO, oK2O},
         {{"S3", {52, 9, 8, 13, 0.7}}},
         {"1 line refused:", "  Line 2, analysis S1 11,0.5 51,9,cpx,8,S2 5: refused, it reads two ways: as one record its SiO2 is 50; as rows of their own, line 4 gives it 51 (a quoted cell runs over lines 2\u20134)"}},
        // The record's K2O stands on a line of S4's row, which begins on the
        // line that closes the locality's cell.
        {"a stray quote holding the rest of a row, closed by an inch mark in the next row",
         "SiO2,FeO,Name,MgO,CaO,Locality,Notes,K2O\n50,9,S3,8,11,\"basalt, 3.5,pit,0.5\n51,9,S4,pit,8,12,Etna 5\",\"vein\n"
         "rim\",0.6\n52,9,S5,8,13,Hekla,ok,0.7\n",
         {oSiO2, oFeO, oMgO, oCaO, oK2O},
         {{"S5", {52, 9, 8, 13, 0.7}}},
         {"1 line refused:", "  Line 2, analysis S3: refused, it reads two ways: as one record its K2O is 0.6; as rows of their own, line 2, read with field 7 typed in, gives it 0.5 (a quoted cell runs over lines 2\u20134)"}},
        // A row with a name quoted whole and a locality quoted by hand, both
        // holding the delimiter, and a cell typed in: three fields more.
        {"a row of three fields more, its locality left open, closed by an inch mark in the next row",
         "Name,SiO2,FeO,Locality,MgO,CaO,Notes,K2O\n\"S7, rim\",50,9,\"Etna, pit,8,x,11,ok,0.5\n"
         "S8,51,9,Hekla 3\",8,12,\"a, b\",0.6\nS9,52,9,Kil,8,13,ok,0.7\n",
         {oSiO2, oFeO, oMgO, oCaO, oK2O},
         {{"S9", {52, 9, 8, 13, 0.7}}},
         {"1 line refused:", "  Line 2, analysis S7, rim: refused, it reads two ways: as one record its SiO2 is 50; as rows of their own, line 3 gives it 51 (a quoted cell runs over lines 2\u20133)"}},
        // Read with its quotes as characters, the line would put the
        // locality's second half in the name's column.
        {"a locality quoted whole that holds the delimiter, a host left open past a whole line",
         "SiO2,FeO,MgO,CaO,Locality,Name,Host,Notes\n50,9,8,11,\"Etna, pit\",S4,\"pasted:\n51,9,8,12,Kil,S5,,\n"
         "Etna\",ok\n",
         oxides,
         {{"S5", {51, 9, 8, 12}}},
         {"1 line refused:", "  Line 2, analysis S4: refused, it reads two ways: as one record, and line 3 by itself, which has no quote (a quoted cell runs over lines 2\u20134)"}},
        // Line 4 read alone is a row without its CaO: the lines may be rows
        // of their own, and are refused together.
        {"a spreadsheet's name and host of several lines in a file of blanks, the host holding numbers",
         "CaO Name Host SiO2 FeO MgO\n11 \"S1 glass\n8\" \"grain 2 2\nKilauea pit\" 50 9 8\n",
         {oCaO, oSiO2, oFeO, oMgO},
         {},
         {"1 line refused:", "  Line 2, analysis S1 glass 8: refused, it reads two ways: as one record its CaO is 11; as rows of their own, line 4, read with a field left out, gives it nothing (a quoted cell runs over lines 2\u20134)"}},
        // Lines 2 and 4 read alone are rows that give the record's SiO2
        // other values: its lines are refused together.
        {"a line inside a cell that opens another, closed on a line that reads whole",
         "Name,Notes,SiO2,FeO,MgO,CaO,Locality\nS5,ok,50,9,8,11,\"Etna\nS6 5\",\"grain 12, 1959\n2, 3.5\",51,9,8,12,glass\n",
         oxides,
         {},
         {"1 line refused:", "  Line 2, analysis S5: refused, it reads two ways: as one record its SiO2 is 50; as rows of their own, line 4 gives it 51 (a quoted cell runs over lines 2\u20134)"}},
        // A note that never closes, then a line whose inch mark would close
        // it: joined, S2's values would load under S1's name.
        {"a note left open, then a whole line whose inch mark would close it",
         "Name,Notes,SiO2,FeO,MgO,CaO\nS1,\"a note that never closes\nS2,pit 3\",50,9,8,11\nS3,ok,52,9,8,13\n",
         oxides,
         {{"S3", {52, 9, 8, 13}}},
         {"1 line refused:", "  Line 2, analysis S1: refused, it reads two ways: as one record its Name is S1; line 3 "
                             "by itself gives it S2 (a quoted cell runs over lines 2\u20133)"}},
        // The first line is a row with a stray quote before its values; the
        // record would give S1 the values of the line that closes the note.
        {"a stray quote before the values, closed on a line of no row that holds the values",
         "Name,Notes,SiO2,FeO,MgO,CaO\nS1,\"glassy,50,9,8,11\nrim, a, b, c\",51,9,8,12\nS3,ok,52,9,8,13\n", oxides,
         {{"S3", {52, 9, 8, 13}}},
         {"1 line refused:", "  Line 2, analysis S1: refused, it reads two ways: as one record its SiO2 is 51; as rows of their own, line 2 gives it 50 (a quoted cell runs over lines 2\u20133)"}},
        // The line refused inside the first cell opens a locality that the
        // last line closes in its own column, before the values and the name:
        // read alone or joined, the last line's values are S2's.
        {"a line inside a cell that opens another, closed in its own column before the values",
         "Locality,Host,Sample,MgO,CaO,SiO2,FeO\n\"pasted:\n,,S3,8,11,50,9\nEtna\",\"ol\ngrain 40, 2\",S2,8,12,51,9\n",
         {oMgO, oCaO, oSiO2, oFeO},
         {{"S3", {8, 11, 50, 9}}},
         {"1 line refused:", "  Line 2, analysis S2: refused, it reads two ways: as one record, and line 3 by itself, which has no quote (a quoted cell runs over lines 2\u20135)"}},
        // A host quoted in part, its quote a typist's, and a note of two
        // lines: joined with the next field, the host leaves a row short by
        // one, and which field it lacks no reader can tell (a cell quoted by
        // hand whose closing quote was forgotten, in a row that lacks a cell).
        {"an analysis with a host quoted in part and a note left open, a lone closing quote next",
         "Name,Host,SiO2,FeO,MgO,CaO,Notes\nS1,\"ol\"x,50,9,8,11,\"glassy\nrim\"\nS2,ol,51,9,8,12,ok\n", oxides,
         {{"S2", {51, 9, 8, 12}}},
         {"1 line refused:", "  Line 2, analysis S1: refused, it reads two ways: as it stands, and with fields 2 and 3 one cell quoted by hand, a row with a field too few (which one, no reader can tell) (a quoted cell runs over lines 2\u20133)"}},
        {"a stray quote on a note after the values, an inch mark closing it on a whole line",
         "Name,SiO2,FeO,MgO,CaO,Notes\nS1,50,9,8,11,\"glassy\nS2,51,9,8,12,core 5\"\n", oxides,
         {{"S1", {50, 9, 8, 11}}, {"S2", {51, 9, 8, 12}}},
         {}},
        {"a value quoted over two lines", "Name,SiO2,FeO,MgO,CaO\nS1,\"50\n.5\",9,8,11\nS2,51,9,8,12\n", oxides,
         {{"S2", {51, 9, 8, 12}}},
         {"1 line refused:", "  Line 2, analysis S1: refused, its SiO2 value \"50 .5\" is not a number (a quoted cell runs over lines 2\u20133)"}},
        {"a first line whose quotes cannot be read, its last cell closed on the next line",
         "Name,Host,SiO2,FeO,MgO,Notes,CaO\nS1,\"ol\"x,50,9,8,\"glassy\nrim\",11\nS2,ol,51,9,8,ok,12\n",
         {oSiO2, oFeO, oMgO, oCaO},
         {{"S2", {51, 9, 8, 12}}},
         {"1 line refused:", "  Line 2, analysis S1: refused, it reads two ways: as it stands, and with fields 2 and 3 one cell quoted by hand, a row with a field too few (which one, no reader can tell) (a quoted cell runs over lines 2\u20133)"}},
        // S1's row, a stray quote on its name, lacks its MgO; joined, S1
        // would take S2's.
        {"a locality of two lines, a row lacking a number with its name left open, then a whole row",
         "Locality,K2O,FeO,CaO,SiO2,Name,MgO\n\"Etna\nvein, pit\",0.5,9,11,50,\"S1 glass, rim\ncore,0.6,9,12,51,S2 5\",8\n"
         "Kil,0.7,9,13,52,S3,8\n",
         {oK2O, oFeO, oCaO, oSiO2, oMgO},
         {{"S3", {0.7, 9, 13, 52, 8}}},
         {"1 line refused:", "  Line 2, analysis S1 glass, rim core,0.6,9,12,51,S2 5: refused, it reads two ways: as one record its K2O is 0.5; as rows of their own, line 4 gives it 0.6 (a quoted cell runs over lines 2\u20134)"}},
        // Line 5 read alone, a cell left out, is a row of another CaO.
        {"a spreadsheet's name, host and note of several lines in a file of blanks, a note's line a row's end",
         "Sample CaO Host Notes SiO2 MgO FeO\n\"S1 a\nb c\" 11 \"grain 3.5 1959\n40 0.5\" \"grain 3.5 2\ngrain 12 2\" 50 8 9\n",
         {oCaO, oSiO2, oMgO, oFeO},
         {},
         {"1 line refused:", "  Line 2, analysis S1 a b c: refused, it reads two ways: as one record its CaO is 11; as rows of their own, line 5, read with a field left out, gives it 12 (a quoted cell runs over lines 2\u20135)"}},
        // Read with its quotes as characters, line 2 would name S3's values
        // after the second half of its host, quoted whole.
        {"a host quoted whole that holds the delimiter before a name of several lines, read to the file's end",
         "SiO2\tMgO\tFeO\tCaO\tHost\tName\tLocality\n52\t8\t9\t13\tol\tS5\tKil\n50\t8\t9\t11\t\"basalt\t rim\"\t"
         "\"S3 glass\n12\t1959\npit\"\t\"Etna\t 2\n",
         oxides,
         {{"S5", {52, 9, 8, 13}}},
         {"1 line refused:", "  Line 3, analysis S3 glass 121959 pit: refused, it has 8 fields where the header has 7 (a quoted cell runs over lines 3\u20135)"}},
        // An inch mark in the note and the host's closing quote make no name
        // quoted in part of a row: both lines may be rows.
        {"a row with an inch mark in its note and a name left open, then a row short by one",
         "Notes,SiO2,FeO,CaO,Host,Name,MgO,K2O\n3\" core,50,9,11,\"ol, cpx\",\"S4,8,0.5\n,51,9,12,5\",8,0.6\n"
         "ok,52,9,13,ol,S6,8,0.7\n",
         {oSiO2, oFeO, oCaO, oMgO, oK2O},
         {{"S6", {52, 9, 13, 8, 0.7}}},
         {"1 line refused:", "  Line 2, analysis S4,8,0.5 ,51,9,12,5: refused, it reads two ways: as one record its K2O is 0.6; as rows of their own, line 2 gives it 0.5 (a quoted cell runs over lines 2\u20133)"}},
        // The ditto mark at the end of line 2 opens no cell: line 3 is an
        // analysis whose own note runs on to line 4.
        {"a ditto mark ending a line of too many fields, then an analysis whose note runs over lines",
         "SiO2,Notes,CaO,TiO2,Locality,MgO,FeO,Name,Host\n50,\"Etna,basalt,11,1,\",8,9,S1, \"\n"
         "51,pit,12,1,Kil,8,9,S2 5\",\"glassy\nrim\"\n52,ok,13,1,Kil,8,9,S3,ol\n",
         {oSiO2, oCaO, oTiO2, oMgO, oFeO},
         {{"S3", {52, 13, 1, 8, 9}}},
         {"1 line refused:", "  Line 2: refused, it has 7 fields where the header has 9 (a quoted cell runs over lines 2\u20134)"}},
        // After the ditto mark, a locality quoted by hand, its closing quote
        // forgotten, in a row that lacks K2O: as it stands SiO2 is 1959;
        // joined, a row short by one, whose missing field no reader can tell.
        // With its K2O, joined, the row has the header's fields and its SiO2
        // is 50.
        {"a note of two lines, then a ditto mark and a locality quoted by hand in a row short by one",
         "Name,Notes,Host,Locality,SiO2,FeO,MgO,CaO,K2O\nS1,\"glassy\nrim\",\",\"Kilauea, 1959,50,9,8,11\n"
         "S2,ok,ol,Etna,51,9,8,12,0.6\n",
         {oSiO2, oFeO, oMgO, oCaO, oK2O},
         {{"S2", {51, 9, 8, 12, 0.6}}},
         {"1 line refused:", "  Line 2, analysis S1: refused, it reads two ways: as it stands, and with fields 4 and 5 one cell quoted by hand, a row with a field too few (which one, no reader can tell) (a quoted cell runs over lines 2\u20133)"}},
        {"a note of two lines, then a ditto mark and a locality quoted by hand, its closing quote forgotten",
         "Name,Notes,Host,Locality,SiO2,FeO,MgO,CaO,K2O\nS1,\"glassy\nrim\",\",\"Kilauea, 1959,50,9,8,11,0.5\n"
         "S2,ok,ol,Etna,51,9,8,12,0.6\n",
         {oSiO2, oFeO, oMgO, oCaO, oK2O},
         {{"S2", {51, 9, 8, 12, 0.6}}},
         {"1 line refused:", "  Line 2, analysis S1: refused, it reads two ways: its SiO2 is 1959, and with fields 4 and 5 one cell quoted by hand, 50 (a quoted cell runs over lines 2\u20133)"}},
        // Read alone, the row lacks its host and is named S1; joined, the
        // locality quoted whole makes S1 the host and the note the name.
        {"a row short by one with a locality quoted whole, its note left open and closed on the next line",
         "SiO2,FeO,MgO,CaO,Locality,Host,Name,Notes\n50,9,8,11,\"Etna, pit\",S1,\"glassy\nrim\",ok\n"
         "51,9,8,12,Kil,ol,S2,ok\n",
         oxides,
         {{"glassy rim", {50, 9, 8, 11}}, {"S2", {51, 9, 8, 12}}},
         {"1 analysis read from several lines:", "  Line 2, analysis glassy rim: a quoted cell runs over lines 2\u20133"}},
        // A stray quote on S1's name, then S2's row with an inch mark on its
        // name and a note left open: joined, S1's name would take S2's row.
        {"a stray quote on a name, closed by an inch mark in the next row, which opens a note",
         "SiO2,FeO,MgO,CaO,Name,Notes\n50,9,8,11,\"S1 glass,ok\n51,9,8,12,S2 5\",\"glassy\nrim\"\n52,9,8,13,S3,ok\n",
         oxides,
         {{"S3", {52, 9, 8, 13}}},
         {"1 line refused:", "  Line 2, analysis S1 glass,ok 51,9,8,12,S2 5: refused, it reads two ways: as one record its SiO2 is 50; as rows of their own, line 3 gives it 51 (a quoted cell runs over lines 2\u20134)"}},
        // A quote alone at a line's end opens a cell that begins with a line
        // break, and the inch mark closes it; line 2 read alone is a row short
        // by one: the two readings give K2O apart, and both lines are refused.
        {"a ditto mark ending a row short by one, then a row with an inch mark",
         "Name,SiO2,FeO,MgO,CaO,Notes,K2O\nS1,50,9,8,11,\"\nS2,51,9,8,12,core 5\",0.6\n",
         {oSiO2, oFeO, oMgO, oCaO, oK2O},
         {},
         {"1 line refused:", "  Line 2, analysis S1: refused, it reads two ways: as one record its K2O is 0.6; as rows of their own, line 2, read with a field left out, gives it nothing (a quoted cell runs over lines 2\u20133)"}},
        // S1's row lacks its host; the line that closes its note is S2's
        // whole row, its host left open: joined, S2's row would be S1's note.
        {"a stray quote on a note, closed by the next row, which opens a host",
         "Name,SiO2,FeO,MgO,CaO,Notes,Host\nS1,50,9,8,11,\"glassy\nS2,51,9,8,12,rim\",\"ol\ncpx\"\n"
         "S3,52,9,8,13,ok,ol\n",
         oxides,
         {{"S3", {52, 9, 8, 13}}},
         {"1 line refused:", "  Line 2, analysis S1: refused, it reads two ways: as one record its SiO2 is 50; as rows of their own, line 3 gives it 51 (a quoted cell runs over lines 2\u20134)"}},
        // A ditto mark ends a row short by one; a whole row later, an inch
        // mark on a name closes nothing.
        {"a ditto mark ending a row short by one, a whole row, then an inch mark on a name",
         "Name,SiO2,FeO,MgO,CaO,Notes,K2O\nS1,50,9,8,11,\"\nS2,51,9,8,12,ok,0.6\nS3 5\",52,9,8,13,ok,0.7\n",
         {oSiO2, oFeO, oMgO, oCaO, oK2O},
         {{"S2", {51, 9, 8, 12, 0.6}}},
         {"1 line refused:", "  Line 2, analysis S1: refused, it reads two ways: as one record, and line 3 by itself, which has no quote (a quoted cell runs over lines 2\u20134)"}},
        // A second analysis of S1, its name a ditto mark at the line's end,
        // then a row short by one with an inch mark on its name.
        {"a ditto mark for a name at the line's end, then a short row with an inch mark",
         "SiO2,FeO,MgO,CaO,K2O,Sample\n50,9,8,11,0.5,S1\n51,9,8,12,0.6,\"\n52,9,8,13,S2 5\"\n",
         {oSiO2, oFeO, oMgO, oCaO, oK2O},
         {{"S1", {50, 9, 8, 11, 0.5}}},
         {"1 line refused:", "  Line 3, analysis 52,9,8,13,S2 5: refused, it reads two ways: as one record its SiO2 is 51; as rows of their own, line 4, read with a field left out, gives it nothing (a quoted cell runs over lines 3\u20134)"}},
        // The locality quoted whole leaves the row a cell short, its name
        // running over two lines: refused, as every short record is.
        {"a locality quoted whole in a row short by one, its name over two lines",
         "Locality,Host,SiO2,FeO,MgO,CaO,Name\n\"Etna, pit\",50,9,8,11,\"S1 glass\nrim\"\nKil,ol,51,9,8,12,S2\n",
         oxides,
         {{"S2", {51, 9, 8, 12}}},
         {"1 line refused:",
          "  Line 2: refused, it has 6 fields where the header has 7 (a quoted cell runs over lines 2\u20133)"}},
        // A locality quoted by hand, its closing quote forgotten, in a row
        // that lacks K2O, an inch mark at its end: 1959 is no SiO2.
        {"a locality quoted by hand in a row short by one, an inch mark at the end",
         "Name,Locality,SiO2,FeO,MgO,CaO,K2O,Notes\nS1,\"Kilauea, 1959,50,9,8,11,core 5\"\nS2,Etna,51,9,8,12,0.6,ok\n",
         {oSiO2, oFeO, oMgO, oCaO, oK2O},
         {{"S1", {100, 50, 9, 8, 11}}, {"S2", {51, 9, 8, 12, 0.6}}},
         {"1 value changed on reading:", "  Line 2, analysis S1, column SiO2: \"1959\" read as 100"}},
        // Cells that hold the delimiter in a blank-delimited file: no line
        // has the numbers of a row, so the record is one analysis.
        {"a spreadsheet's quoted cells that hold blanks, in a file of blanks",
         "Sample Host Notes MgO SiO2 FeO CaO\n\"S5 a\" \"b c\" \"d e\nf\" 8 50 9 11\n",
         {oMgO, oSiO2, oFeO, oCaO},
         {{"S5 a", {8, 50, 9, 11}}},
         {"1 analysis read from several lines:", "  Line 2, analysis S5 a: a quoted cell runs over lines 2\u20133"}},
        // Line 3 has the fields of a row short by one that no reading fits:
        // it may be a typist's row with a slip, and the lines are refused
        // together.
        {"a spreadsheet's name and note of several lines that hold blanks and numbers, in a file of blanks",
         "CaO SiO2 Locality MgO FeO Sample Notes\n11 50 \"grain 0.5\npit 3\" 8 9 \"S4 a\nb c d\" \"e f g\"\n",
         {oCaO, oSiO2, oMgO, oFeO},
         {},
         {"1 line refused:", "  Line 2, analysis S4 a b c d: refused, it reads two ways: as one record its Sample is S4 a b c d; "
                             "as rows of their own, lines 2\u20133 give it \"S4 (a quoted cell runs over lines 2\u20134)"}},
        // Read alone, the last line is a row named 2 whose values stand a
        // column off: a typist's line left unfinished before it reads so.
        {"a name of two lines that holds the delimiter, an empty last cell",
         "Name,Notes,H2O,SiO2,FeO,MgO,CaO,K2O\n\"S3 glass\n2, 3.5\",,0.5,50,9,8,11,\n",
         {H2O, oSiO2, oFeO, oMgO, oCaO},
         {},
         {"1 line refused:", "  Line 2, analysis S3 glass 2, 3.5: refused, it reads two ways: as one record its H2O is "
                             "0.5; line 3 by itself gives it nothing (a quoted cell runs over lines 2\u20133)"}},
        // Whether the note's cell runs over lines or the line is a row with
        // an inch mark, the line gives its values the same name.
        {"a note left open, closed by an inch mark in a row whose name holds a lone quote",
         "Host,Notes,Name,SiO2,FeO,MgO,CaO\nol\"s rim,\"grain 3.5, 2\n1959,40\",S2 pit\"s,50,9,8,11\n",
         oxides,
         {{"S2 pit\"s", {50, 9, 8, 11}}},
         {"1 analysis read from several lines:", "  Line 2, analysis S2 pit\"s: a quoted cell runs over lines 2\u20133"}},
        // Each line's inch mark cannot close the note the line before left
        // open: the record would run far beyond the header's fields.
        {"inch marks on names after notes left open",
         "Name,SiO2,FeO,MgO,CaO,Notes\nS0 core 5\",50,9,8,11,\"glassy rim near the crack\n"
         "S1 core 5\",51,9,8,11,\"glassy rim near the crack\nS2 core 5\",52,9,8,12,\"rim\n",
         oxides,
         {{"S0 core 5\"", {50, 9, 8, 11}}, {"S1 core 5\"", {51, 9, 8, 11}}, {"S2 core 5\"", {52, 9, 8, 12}}},
         {}},
        // Read with its name over two lines the row is long by one, a cell
        // typed in; read alone, the first line gives K2O nothing and SiO2
        // the K2O value.
        {"a row long by one whose name quoted by hand runs over two lines",
         "Locality,K2O,SiO2,FeO,MgO,CaO,Sample,Host\nEtna,,0.5,50,9,8,11,\"S1 pit\n1959,12\",ol\n"
         "Etna,0.6,51,9,8,12,S2,ol\n",
         {oK2O, oSiO2, oFeO, oMgO, oCaO},
         {{"S2", {0.6, 51, 9, 8, 12}}},
         {"1 line refused:",
          "  Line 2, analysis 11: refused, it has 9 fields where the header has 8 (a number with a decimal comma?) "
          "(a quoted cell runs over lines 2\u20133)"}},
        // The closing quote of a cell after the values, which holds the
        // delimiter, is forgotten and no later line closes it: read with the
        // cell quoted by hand it has another name, and is refused. The line
        // that ends with a ditto mark opens nothing.
        {"a name after the values quoted by hand, holding the delimiter, its closing quote forgotten",
         "SiO2,FeO,MgO,CaO,Name\n50,9,8,11,\"S4 Kilauea, 12\n51,9,8,12,\"\n", oxides,
         {{"\"", {51, 9, 8, 12}}},
         {"1 line refused:", "  Line 2, analysis \"S4 Kilauea: refused, it reads two ways: as it stands, its Name is \"S4 Kilauea; with fields 5 and 6 one cell quoted by hand, it is \"S4 Kilauea, 12"}},
        {"a note after the values quoted by hand, holding the delimiter twice, its closing quote forgotten",
         "Name,SiO2,FeO,MgO,CaO,Notes\nS1 3\" ol,50,9,8,11,\"grain, rim, 5 um\nS2,51,9,8,12,ok\n", oxides,
         {{"S2", {51, 9, 8, 12}}},
         {"1 line refused:", "  Line 2, analysis S1 3\" ol: refused, it has 8 fields where the header has 6 (a number with a decimal comma?)"}},
        // Read with a cell typed in before the values, the row would give
        // every value another column: the line is refused.
        {"a note quoted by hand after the values, holding the delimiter, in a row whose empty cell may be typed in",
         "Name,K2O,SiO2,FeO,MgO,CaO,Locality,Notes\nS1,,0.5,50,9,8,11,\"grain, rim\nS2,0.6,51,9,8,12,Kil,ok\n",
         {oK2O, oSiO2, oFeO, oMgO, oCaO},
         {{"S2", {0.6, 51, 9, 8, 12}}},
         {"1 line refused:", "  Line 2, analysis S1: refused, it has 9 fields where the header has 8 (a number with a decimal comma?)"}},
        // Read as CSV reads it, the record gives S3's name S4's values; read
        // as a typist's, line 3 ends S3's row and line 4 is S4's, short by
        // one.
        {"a note quoted by hand over two lines, then a stray quote and a row short by one with an inch mark",
         "Name,Notes,Locality,SiO2,FeO,MgO,CaO\nS3 3\" pit,\"40,2\nbasalt 12\",\"Etna,50,9,8,11\n"
         "S4 x,5\",51,9,8,12\nS5,ok,Kil,52,9,8,13\n",
         oxides,
         {{"S5", {52, 9, 8, 13}}},
         {"1 line refused:", "  Line 2, analysis S3 3\" pit: refused, it reads two ways: as one record its SiO2 is 51; as rows of their own, line 3, read with a field left out, gives it 50 (a quoted cell runs over lines 2\u20134)"}},
        // Read alone, line 2 is a row without its host, of another FeO: the
        // lines are refused together.
        {"a spreadsheet's host and name of several lines in a file of blanks, the first line a row short by one",
         "CaO SiO2 Host Sample FeO MgO\n11 50 \"grain 12 0.5\ngrain 12 40\" \"S2 pit\nrim 2\" 9 8\n",
         {oCaO, oSiO2, oFeO, oMgO},
         {},
         {"1 line refused:", "  Line 2, analysis S2 pit rim 2: refused, it reads two ways: as one record its FeO is 9; as rows of their own, line 2, read with a field left out, gives it 12 (a quoted cell runs over lines 2\u20134)"}},
        // The quote ending line 2 opens a cell that the inch mark on line 3
        // closes; line 2 read alone is a row without SiO2 and line 3 one of
        // its own: the lines are refused together.
        {"a short line ending with a ditto mark, then an analysis whose host runs over lines",
         "SiO2,FeO,MgO,CaO,Sample,Host\n50,9,8,11,\"\n51,9,8,12,S2 5\",\"olivine\n0.5 3.5\nrim 2\"\n", oxides,
         {},
         {"1 line refused:", "  Line 2, analysis 51,9,8,12,S2 5: refused, it reads two ways: as one record its SiO2 is 50; as rows of their own, line 2, read with a field left out, gives it nothing (a quoted cell runs over lines 2\u20135)"}},
        // As CSV reads line 2, its ditto mark opens a cell to the inch mark;
        // read as a typist's, the line is whole and the stray quote on its
        // host closes on no row's line.
        {"a ditto mark for a name, an inch mark, a stray quote on the host closed by a line of two fields",
         "Sample,Notes,K2O,SiO2,FeO,MgO,CaO,Host\n\",rim 3\",,50,9,8,11,\"basalt\n2,2\"\n",
         {oK2O, oSiO2, oFeO, oMgO, oCaO},
         {{"\"", {0, 50, 9, 8, 11}}},
         {"1 analysis read from several lines:", "  Line 2, analysis \": a quoted cell runs over lines 2\u20133"}},
        // The locality is quoted whole; the name after the values is quoted
        // by hand, its closing quote forgotten: read so it is another name
        // than the one the line has as it stands, and the line is refused.
        {"a locality quoted whole before a name quoted by hand after the values, its closing quote forgotten",
         "SiO2,FeO,Locality,MgO,CaO,Name\n50,9,\"Kilauea, Hawaii\",8,11,\"S3 pit, rim\n", oxides,
         {},
         {"1 line refused:", "  Line 2, analysis \"S3 pit: refused, it reads two ways: as a spreadsheet writes quotes, its Name is \"S3 pit; with every quote a character and with fields 6 and 7 one cell quoted by hand, it is \"S3 pit, rim"}},
        // A ditto mark for the name opens no cell: the note is quoted whole.
        {"a ditto mark for a name, a note quoted whole that holds the delimiter",
         "Name,SiO2,FeO,MgO,CaO,Notes\nS1,50,9,8,11,ok\n\",51,9,8,12,\"glassy, rim\"\n", oxides,
         {{"S1", {50, 9, 8, 11}}, {"\"", {51, 9, 8, 12}}},
         {}},
        // Read as CSV reads it, the record gives S1 S2's SiO2 and MgO; read as
        // a typist's, line 2 is S1's row and line 3 begins S2's, its CaO left
        // out and its host quoted by hand over two lines.
        {"a stray quote on a note before the values, then a row without its CaO whose host runs over lines",
         "Sample FeO CaO Notes SiO2 Host MgO\nS1 9 11 \"glassy 50 ol 8\nS2 9.1 rim_3\" 51 \"Etna\npit\" 8.1\n"
         "S3 9.2 12 ok 52 ol 8.2\n",
         oxides,
         {{"S3", {52, 9.2, 8.2, 12}}},
         {"1 line refused:", "  Line 2, analysis S1: refused, it reads two ways: as one record its SiO2 is 51; as rows of their own, line 2 gives it 50 (a quoted cell runs over lines 2\u20134)"}},
        // Read with its quotes as characters, the host quoted whole takes two
        // fields: the name's cell, its closing quote forgotten, cannot be
        // placed by counting them.
        {"a stray quote on a name after a host quoted whole that holds the delimiter",
         "Locality,SiO2,FeO,MgO,CaO,Host,Sample,Notes\n\",50,9,8,11,\"Kil, core\",\"S7,core\n"
         "Etna,51,9,8,12,ol,S8,ok\n",
         oxides,
         {{"S8", {51, 9, 8, 12}}},
         {"1 line refused:", "  Line 2, analysis \"S7: refused, it reads two ways: as a spreadsheet writes quotes, its Sample is \"S7; with every quote a character and with field 8 typed in, it is core\""}},
        // Read alone, line 2 is a row without its locality, of another CaO:
        // the lines are refused together.
        {"a spreadsheet's locality of two lines before a name quoted whole with a quote in it, in a file of blanks",
         "MgO FeO Locality Name CaO SiO2\n8 9 \"grain 3.5 12\n1959 3.5\" \"S1 3\"\" pit\" 11 50\n",
         {oMgO, oFeO, oCaO, oSiO2},
         {},
         {"1 line refused:", "  Line 2, analysis S1 3\" pit: refused, it reads two ways: as one record its CaO is 11; as rows of their own, line 2, read with a field left out, gives it 3.5 (a quoted cell runs over lines 2\u20133)"}},
        // The host's quote closes only after a pasted analysis line: read so,
        // the row is long by one, an empty cell typed in, and line 2 alone
        // would give K2O nothing and FeO the K2O value.
        {"a host quoted over a pasted analysis line in a row long by one",
         "CaO,SiO2,Locality,K2O,FeO,MgO,Host,Sample\n11,50,Etna,,0.5,9,8,\"pasted:\n12,51,Etna,0.6,9,8,ol,S5\n"
         "glass\",S4\n",
         {oK2O, oSiO2, oFeO, oMgO, oCaO},
         {{"S5", {0.6, 51, 9, 8, 12}}},
         {"1 line refused:", "  Line 2, analysis pasted: 12,51,Etna,0.6,9,8,ol,S5 glass: refused, it reads two ways: as one record, and line 3 by itself, which has no quote (a quoted cell runs over lines 2\u20134)"}},
        // S3's name, quoted by hand, holds the delimiter in a row long by
        // one; S4's, a row short by one, ends with an inch mark. Read as CSV,
        // the record would give S3 S4's FeO and TiO2.
        {"a row long by one whose quoted name the next row's inch mark closes",
         "MgO|SiO2|CaO|Sample|Host|FeO|Locality|TiO2\n1.003|2.003|3.003|\"S3 vein| 12|ol|6.003|Etna|8.003|x\n"
         "1.004|3.004|S4 5\"|\"grain 1959| 12\r\nnote 40\"|6.004|Hekla|8.004\n8.1|50.1|11.1|S5|ol|9.1|Etna|1.5\n",
         {oMgO, oSiO2, oCaO, oFeO, oTiO2},
         {{"S5", {8.1, 50.1, 11.1, 9.1, 1.5}}},
         {"1 line refused:", "  Line 2, analysis S3 vein 12ol6.003Etna8.003x 1.0043.004S4 5: refused, it reads two ways: as one record its FeO is 6.004; as rows of their own, line 2, read with field 5 typed in, gives it 6.003 (a quoted cell runs over lines 2\u20134)"}},
        // A stray quote opens S6's note; S7's line closes it with an inch
        // mark and opens a locality of three lines. Line 2 read alone, a
        // field typed in, is a row of other values: all four are refused.
        {"a line that closes a note and opens a locality after its values and name",
         "Notes K2O SiO2 Host MgO H2O FeO CaO Na2O Name Locality\n\"glass 1959 2.006 3.006 Etna 5.006 6.006 7.006 8.006 "
         "9.006 S6 Aso\n5\" 2.007 3.007 Kil 5.007 6.007 7.007 8.007 9.007 S7 \"Aso\nvent\n40 40\"\n",
         {oK2O, oSiO2, oMgO, H2O, oFeO, oCaO, oNa2O},
         {},
         {"1 line refused:", "  Line 2, analysis S7: refused, it reads two ways: as one record its K2O is 2.007; as rows of their own, line 2, read with field 4 typed in, gives it 1959 (a quoted cell runs over lines 2\u20135)"}},
        // S5's line closes S4's name, left open, then holds a ditto mark for
        // the host and opens a note of three lines quoted by hand: the note's
        // last line, read alone, would name S5's values "grain".
        {"a ditto mark, then a note quoted by hand over lines, on a line that closes a name",
         "Sample Host Notes K2O TiO2 FeO MgO Locality CaO SiO2 Na2O H2O\n\"S4_Aso Aso basalt lava 4.004 5.004 6.004 "
         "7.004  9.004 10.004 11.004 12.004\nS5_5\" \" \"Aso 2\n40 2\ngrain 2 1959\" 4.005 5.005 6.005 7.005  9.005 "
         "10.005 11.005 12.005\nS6 ol ok 4.1 5.1 9.1 8.1 Etna 11.1 50.1 2.1 0.5\n",
         {oK2O, oTiO2, oFeO, oMgO, oCaO, oSiO2, oNa2O, H2O},
         {{"S6", {4.1, 5.1, 9.1, 8.1, 11.1, 50.1, 2.1, 0.5}}},
         {"1 line refused:", "  Line 2, analysis S4_Aso Aso basalt lava 4.004 5.004 6.004 7.004  9.004 10.004 11.004 12.004 S5_5: refused, it reads two ways: as one record its K2O is 4.005; as rows of their own, line 2, read with field 4 typed in, gives it 4.004 (a quoted cell runs over lines 2\u20135)"}},
        // Between blanks, a quoted blank may be two ditto marks: counted so,
        // the locality's quote opens in field 3, where S1's line closes it,
        // and S1's line, whole by itself, loads alone.
        {"two ditto marks that read as a quoted blank, then a locality quoted by hand",
         "Host Notes Locality Na2O SiO2 Sample MgO CaO FeO K2O\n\" \" \"40 2\r\ngrain 40 1959\" 4.001 5.001 S1_basalt "
         "7.001 8.001 9.001 10.001\nol ok Etna 2.1 50.1 S2 8.1 11.1 9.1 0.5\n",
         {oNa2O, oSiO2, oMgO, oCaO, oFeO, oK2O},
         {{"S1_basalt", {4.001, 5.001, 7.001, 8.001, 9.001, 10.001}}, {"S2", {2.1, 50.1, 8.1, 11.1, 9.1, 0.5}}},
         {"1 analysis read from several lines:", "  Line 2, analysis S1_basalt: a quoted cell runs over lines 2\u20133"}},
        // The locality quoted by hand holds the delimiter: counted as one
        // cell, the note's quote opens in field 3, where S6's line, whole by
        // itself, closes it.
        {"a quoted blank, a locality quoted by hand, then a note that the next line closes",
         "Host Locality Notes SiO2 K2O FeO MgO Sample CaO\n\" \"Aso vent\" \"Kil Hekla\ngrain 1959 0.5\" 4.006 5.006 "
         "6.006 7.006 S6 9.006\nol Etna ok 50.1 0.5 9.1 8.1 S7 11.1\n",
         {oSiO2, oK2O, oFeO, oMgO, oCaO},
         {{"S6", {4.006, 5.006, 6.006, 7.006, 9.006}}, {"S7", {50.1, 0.5, 9.1, 8.1, 11.1}}},
         {"1 analysis read from several lines:", "  Line 2, analysis S6: a quoted cell runs over lines 2\u20133"}},
        // S3's host opens with a stray quote, its name quoted by hand runs
        // over two lines, and a cell typed in makes the row long by one: the
        // line that closes the name would open the locality beyond the
        // header's fields, but read alone it would give CaO 0.5, a piece of
        // the name.
        {"a name quoted by hand over two lines after a stray quote, in a row long by one, in a file of blanks",
         "CaO Host Sample MgO FeO H2O SiO2 Al2O3 Notes Locality\n1.003 \"Etna vent \"S3 glass\r\n0.5 0.5\" ol 4.003 "
         "5.003 6.003 7.003 8.003 \"pit 3\" \"vein Etna\n11.1 Etna S4 8.1 9.1 0.5 50.1 15.1 ok Kil\n",
         {oCaO, oMgO, oFeO, H2O, oSiO2, oAl2O3},
         {{"S4", {11.1, 8.1, 9.1, 0.5, 50.1, 15.1}}},
         {"1 line refused:", "  Line 2, analysis vent: refused, its MgO value \"S3 glass 0.5 0.5\" is not a number (a quoted cell runs over lines 2\u20133)"}},
        // S2's host and locality, quoted by hand, run over lines; the record
        // up to the line that opens the locality is S2's row, short by its
        // note, and S3's line begins a row of its own: read as CSV, the
        // record would give S2's values S3's CaO, MgO and name.
        {"a row that ends where its locality opens, then a row that a later line begins",
         "H2O\tK2O\tSiO2\tFeO\tAl2O3\tHost\tLocality\tSample\tNotes\tCaO\tMgO\n1.002\t 2.002\t3.002\t4.002\t5.002\t\"Hohe\r\n"
         "pit\r\nHekla 3.5\"\t\"vein\tHekla\t10.002\t11.002\n 1.003\t2.003\t3.003\t4.003\t5.003\t\t5\"\t\"S3 Etna\n"
         "grain 40\t 0.5\"\tHekla\t10.003\t11.003\n0.5\t0.2\t50.1\t9.1\t15.1\tol\tEtna\tS4\tok\t11.1\t8.1\n",
         {H2O, oK2O, oSiO2, oFeO, oAl2O3, oCaO, oMgO},
         {{"S4", {0.5, 0.2, 50.1, 9.1, 15.1, 11.1, 8.1}}},
         {"1 line refused:", "  Line 2, analysis S3 Etna grain 40 0.5: refused, it reads two ways: as one record its CaO is 10.003; as rows of their own, lines 2\u20134, read with a field left out, give it 10.002 (a quoted cell runs over lines 2\u20136)"}},
        // A program that quotes every text cell wrote S1's record, in a file
        // of blanks; but its note's middle line holds no quote, and may be a
        // comment between a typist's rows: its first line, every quote a
        // character and a field left out, is a row whose FeO is empty. It
        // reads two ways, whether or not the header quotes its names.
        {"every text cell quoted, a record whose lines read as rows",
         "\"Sample\" \"FeO\" \"Notes\" \"Host\" \"SiO2\" \"Locality\" \"CaO\" \"MgO\"\n" + quotedText,
         {oFeO, oSiO2, oCaO, oMgO},
         {{"S2", {9.2, 50.2, 11.2, 8.2}}},
         {"1 line refused:", "  Line 2, analysis S1 a\"b vein\": refused, it reads two ways: as one record its FeO is 2.001; as rows of their own, line 2, read with a field left out, gives it nothing (a quoted cell runs over lines 2\u20135)"}},
        {"the same record under a header of bare names", "Sample FeO Notes Host SiO2 Locality CaO MgO\n" + quotedText,
         {oFeO, oSiO2, oCaO, oMgO},
         {{"S2", {9.2, 50.2, 11.2, 8.2}}},
         {"1 line refused:", "  Line 2, analysis S1 a\"b vein\": refused, it reads two ways: as one record its FeO is 2.001; as rows of their own, line 2, read with a field left out, gives it nothing (a quoted cell runs over lines 2\u20135)"}},
        // The ditto mark opens no cell: read so, the record of lines 2 and 3
        // gives line 2's values.
        {"a ditto mark for a name, an inch mark in a note, a locality quoted by hand over two lines, in a file of Tabs",
         "Sample\tNotes\tSiO2\tFeO\tMgO\tCaO\tLocality\tHost\n \" \t5\"\t50\t9\t8\t11\t\"2\t1959\npit 40\"\tol\n",
         oxides,
         {{"\"", {50, 9, 8, 11}}},
         {"1 analysis read from several lines:", "  Line 2, analysis \": a quoted cell runs over lines 2\u20133"}},
        // Line 3 read alone, a cell left out, is a row named grain without
        // MgO: the lines are refused together.
        {"a spreadsheet's name, locality and note of several lines in a file of blanks, a middle line a row",
         "Name MgO Na2O Locality SiO2 FeO Notes CaO TiO2\n\"S7 pit\ngrain 0.5 3.5\" 8 3 \"grain 2 1959\n"
         "grain 3.5 1959\" 50 9 \"3.5 40\ngrain 12 1959\" 11 1\n",
         oxides,
         {},
         {"1 line refused:", "  Line 2, analysis S7 pit grain 0.5 3.5: refused, it reads two ways: as one record its MgO is 8; as rows of their own, line 3, read with a field left out, gives it nothing (a quoted cell runs over lines 2\u20135)"}},
        // The ditto mark at the line's end opens no cell; the host and the
        // name are quoted whole as a spreadsheet quotes them.
        {"a host or a name quoted whole that holds the delimiter, a ditto mark for the last note",
         "FeO,SiO2,MgO,CaO,Name,Host,Notes\n9,50,8,11,S2,\"ol, rim\",\"\n9.1,51,8.1,12,\"S3, pit\",ol,\"\n",
         {oSiO2, oFeO, oMgO, oCaO},
         {{"S2", {50, 9, 8, 11}}, {"S3, pit", {51, 9.1, 8.1, 12}}},
         {}},
        // Line 2 is a whole row with a locality quoted by hand, its closing
        // quote forgotten; line 3 begins S4's row, without its MgO, whose
        // note runs over two lines. Read as CSV reads it, S3 takes S4's CaO.
        {"a whole row with a locality quoted by hand, then a row without its MgO whose note runs over lines",
         "Name,FeO,SiO2,MgO,Locality,Notes,CaO\nS3,9,50,8,\"Kil, Haw,glassy,11\nS4 x,9.1,51,5\",\"Kil\npit 12\",12\n"
         "S5,9.2,52,8.2,Etna,ok,13\n",
         oxides,
         {{"S5", {52, 9.2, 8.2, 13}}},
         {"1 line refused:", "  Line 2, analysis S3: refused, it reads two ways: as one record its CaO is 12; as rows of their own, line 2, read with field 7 typed in, gives it 11 (a quoted cell runs over lines 2\u20134)"}},
        {"a quoted number with a decimal comma", "Name,SiO2,FeO,MgO,CaO\nS1,\"50,5\",9,8,11\nS2,49,8,7,12\n", oxides,
         {{"S2", {49, 8, 7, 12}}},
         {"1 line refused:", "  Line 2, analysis S1: refused, its SiO2 value \"50,5\" is written with a decimal comma, and the decimal separator set in the options is a point"}},
    };
    // One row's failure does not hide the next.
    const auto check = [&](const Case& c) {
        link.Clear();
        const std::string name = dir.file("quotes.csv");
        WriteBytes(name, c.bytes);
        std::vector<TDataFileRepair> repairs;
        std::vector<TDataFileRefusal> refusals;
        std::size_t refused = 0;
        const bool read = ReadDataFile(name, &repairs, &refusals, &refused);
        ASSERT_EQ(read, !c.read.empty());
        // Where nothing loads, the pane lists why.
        if (read) {
            ASSERT_EQ(DataFile_Assemblages.size(), c.read.size());
        }
        for (std::size_t i = 0; read && i < c.read.size(); ++i) {
            const TAnalysis& melt = DataFile_Assemblages[i].Data[0];
            EXPECT_EQ(DataFile_Assemblages[i].Name, c.read[i].name);
            ASSERT_EQ(c.read[i].numbers.size(), c.columns.size());
            for (std::size_t k = 0; k < c.columns.size(); ++k) {
                const int q = c.columns[k];
                EXPECT_EQ(q == H2O ? melt.Volatiles[vH].value : melt.Val[q], c.read[i].numbers[k])
                    << c.read[i].name << " column " << k + 1;
            }
        }
        std::vector<std::string> pane = c.pane;
        if (!pane.empty()) pane[0] = "Data file " + name + ": " + pane[0];
        EXPECT_EQ(DataFileLoadReport(name, repairs, refusals, refused), pane);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        check(c);
    }
}
