/*
 * Saves D values, methods and chosen models to a tab-separated text set, loads sets back and
 * compares tables, files and messages. Most tests save the fixture's tables, edit the resulting
 * rows as fields, write them to a second file and load that into a separate group of tables. In
 * the row vectors, index p is the value row of phase p and 19 + p its method row, while column e
 * belongs to element e because column 0 holds the mineral name. The code under test also works on
 * global state (options, mineral models, trace models, label callback, window link), so the
 * fixture sets it up before each test and clears it afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/model_registry.h"
#include "core/program_state.h"
#include "core/window_link_recorder.h"
#include "file_test_support.h"
#include "files/dvalue_file.h"
#include "files/text_file.h"

using namespace klv;
using klv::test::ReadBytes;
using klv::test::ScratchDir;
using klv::test::WriteBytes;
using Kind = TWindowLinkRecorder::TCallKind;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Keeps empty fields, since the tests count columns: "a\t\tb" gives three fields, a trailing tab
// gives a last empty one, and an empty line gives one empty field rather than none.
std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t i = line.find('\t', pos);
        out.push_back(line.substr(pos, i == std::string::npos ? std::string::npos : i - pos));
        if (i == std::string::npos) break;
        pos = i + 1;
    }
    return out;
}

// The inverse of Split: a tab goes before each field except the first, so a row that was split and
// not edited is written back with the same characters.
std::string Join(const std::vector<std::string>& fields) {
    std::string s;
    for (std::size_t i = 0; i < fields.size(); ++i) s += (i ? "\t" : "") + fields[i];
    return s;
}

class DValueFile : public ::testing::Test {
protected:
    // Builds a known starting state: mineral models first, then the label callback, then full
    // tables, so that a test only changes the cells it is about.
    void SetUp() override {
        ResetProgramState();
        // Two models for each mineral: "<Phase> A" (short "<Sht>A   ") and "<Phase> B".
        Mineral_Models.clear();
        // The sets are appended in phase order because Model finds the set of phase p at index p -
        // 1.
        for (int p = 1; p <= MineralsNo; ++p) {
            auto set = std::make_unique<TSetOfModels>(std::string(Phase_Names[p]), std::string(Phase_ShortNames[p]));
            for (const char* which : {"A", "B"}) {
                auto m = std::make_unique<TModel>();
                m->name = std::string(Phase_Names[p]) + " " + which;
                // With a three-letter phase name this gives eight characters, for example "OlvA
                // ". The padding matters, as it appears in the saved "M:" entries.
                m->nameShort = std::string(Phase_ShortNames[p]) + which + "    ";
                set->add(std::move(m));
            }
            Mineral_Models.push_back(std::move(set));
        }
        // The callback captures this fixture, so TearDown has to replace it before the fixture is
        // destroyed.
        InstallDValuesLabel([this](const std::string& text) { labels.push_back(text); });
        for (int p = 1; p <= MineralsNo; ++p)
            for (int e = 1; e <= ModelElementsNo; ++e) {
                methods[p][e] = "Kd";
                // Each cell gets its own nonzero value, for example d[2][13] = 2.13. A value read
                // into the wrong row or column is therefore noticed, and a 0 after loading cannot
                // come from an unedited cell.
                d[p][e] = p + e / 100.0;
            }
    }
    void TearDown() override {
        InstallDValuesLabel({});
        Mineral_Models.clear();
        // Only one test fills TraceModels, but it is global, so it is emptied here to keep that
        // set from changing how later tests treat unknown methods.
        TraceModels.reset();
        ResetProgramState();
    }

    // Takes a phase counted from 1 and a member counted from 0, so Model(1, 0) is "Olivine A". The
    // pointer is borrowed from Mineral_Models and is valid only until that list is cleared.
    TModel* Model(int p, int which) const {
        return static_cast<TModel*>(Mineral_Models[static_cast<std::size_t>(p - 1)]->item(which));
    }

    // The lines of a file written from the tables, as fields.
    Rows WrittenRows() {
        // Goes through the real save, so the edited rows start from true output. As a side effect
        // the save stores its file name in Options.FileWith_D_Values, so a test that watches this
        // option must set it after calling here.
        const std::string name = dir.file("w.KlvDSet");
        EXPECT_TRUE(SaveDValuesFile(name, methods, d, models));
        Rows rows;
        for (const std::string& line : ReadTextFileLines(name)) rows.push_back(Split(line));
        return rows;
    }
    // Ends each row with CR LF, and an empty list gives a file of zero bytes. The file name is the
    // same on each call, so a path from an earlier call then leads to the newer rows.
    std::string WriteRows(const Rows& rows) {
        std::string text;
        for (const auto& r : rows) text += Join(r) + "\r\n";
        const std::string name = dir.file("r.KlvDSet");
        WriteBytes(name, text);
        return name;
    }
    // Reads into the "in" tables without clearing them first. Tests use this to put in old
    // contents and see what a load replaces and what it keeps.
    bool Load(const std::string& name) { return LoadDValuesFile(name, inMethods, inD, inModels); }

    // Must stay declared before the scoped link that refers to it: members are destroyed in
    // reverse order, so the recorder outlives its user.
    TWindowLinkRecorder link;
    TScopedWindowLink scoped{link};
    ScratchDir dir;
    std::vector<std::string> labels;
    TD_Methods methods{};
    TD_Values d{};
    TFractionationModels models{};
    TD_Methods inMethods{};
    TD_Values inD{};
    TFractionationModels inModels{};
};

// The parentheses are needed: with braces the initializer-list constructor would be chosen and the
// string would hold two characters instead of 41 hyphens.
const std::string Hyphens(41, '-');

}  // namespace

TEST_F(DValueFile, WrittenFileLayout) {
    // These four values cover the number forms: zero, fractions without trailing zeros, and a
    // small value that is written with an exponent as "1E-6".
    d[1][1] = 0;
    d[1][2] = 0.25;
    d[1][3] = 12.5;
    d[2][51] = 1e-6;
    models[1] = Model(1, 0);
    methods[1][5] = "Model";
    methods[2][44] = "Wo_Bl97 ";
    methods[3][1] = "Model";  // no chosen model for Cpx
    const std::string name = dir.file("set.KlvDSet");
    ASSERT_TRUE(SaveDValuesFile(name, methods, d, models));
    EXPECT_EQ(Options.FileWith_D_Values, name);

    const std::string bytes = ReadBytes(name);
    const auto lines = SplitTextLines(bytes);
    // One header, 17 value rows, the hyphens, the header again and 17 method rows make 37.
    ASSERT_EQ(lines.size(), 37u);
    EXPECT_TRUE(bytes.ends_with("\r\n"));
    // The first line feed must be the second character of the first CR LF pair. A bare line feed
    // earlier in the file would make the left side smaller.
    EXPECT_EQ(bytes.find('\n'), bytes.find("\r\n") + 1);
    const auto header = Split(lines[0]);
    ASSERT_EQ(header.size(), 52u);
    EXPECT_EQ((std::vector<std::string>(header.begin(), header.begin() + 4)),
              (std::vector<std::string>{"Mineral", "Li", " B", "Be"}));
    EXPECT_EQ((std::vector<std::string>(header.end() - 9, header.end())),
              (std::vector<std::string>{" U", "H2O", "CO2", "S2-", " S+", " Cl", "  O", "CH4", "  F"}));
    EXPECT_EQ(lines[19], lines[0]);
    EXPECT_EQ(lines[18], Hyphens);
    const auto olv = Split(lines[1]);
    ASSERT_EQ(olv.size(), 52u);
    EXPECT_EQ((std::vector<std::string>(olv.begin(), olv.begin() + 4)),
              (std::vector<std::string>{"Olv", "0", "0.25", "12.5"}));
    EXPECT_EQ(Split(lines[2])[51], "1E-6");
    EXPECT_EQ(Split(lines[17])[0], "Apt");
    // A "Model" method is saved as "M:" followed by the padded short name of the phase's chosen
    // model. Without a chosen model there is no name to write, and the cell becomes "Kd", as the
    // last check shows.
    EXPECT_EQ(Split(lines[20])[5], "M:OlvA    ");
    EXPECT_EQ(Split(lines[20])[1], "Kd");
    EXPECT_EQ(Split(lines[21])[44], "Wo_Bl97 ");
    EXPECT_EQ(Split(lines[22])[1], "Kd");
}

TEST_F(DValueFile, RoundTrip) {
    // Nine values are dealt out over rows of 51 cells, so row 2 starts at index 6 (1e8) and row 3
    // at index 3 (1/3). 1e8 is also the upper bound of what a load accepts, so it has to come back
    // unchanged.
    const double values[] = {0, 0.25, 12.5, 1.0 / 3.0, 1e-6, 123456.789, 1e8, 2.5e-5, 7};
    int k = 0;
    for (int p = 1; p <= MineralsNo; ++p)
        for (int e = 1; e <= ModelElementsNo; ++e) d[p][e] = values[k++ % 9];
    models[1] = Model(1, 0);
    models[6] = Model(6, 1);
    for (int e = 1; e <= ModelElementsNo; ++e) methods[1][e] = e % 2 ? "Model" : "Wo_Bl97 ";
    methods[6][51] = "Model";
    methods[9][1] = "Ding2023";
    const std::string name = dir.file("round.KlvDSet");
    ASSERT_TRUE(SaveDValuesFile(name, methods, d, models));
    // The chosen models are set before loading because "M:" entries are compared with them. Here
    // they agree, so the entries become "Model" again and no message is shown.
    inModels = models;
    ASSERT_TRUE(Load(name));
    for (int p = 1; p <= MineralsNo; ++p)
        for (int e = 1; e <= ModelElementsNo; ++e) {
            // The tolerance is relative: a stored 0 must come back as exactly 0, while 1/3 may
            // lose only what lies beyond about fourteen digits of text.
            EXPECT_NEAR(inD[p][e], d[p][e], 1e-14 * std::abs(d[p][e])) << p << " " << e;
            EXPECT_EQ(inMethods[p][e], methods[p][e]) << p << " " << e;
        }
    EXPECT_EQ(inModels, models);
    EXPECT_EQ(Options.FileWith_D_Values, name);
    EXPECT_EQ(labels, std::vector<std::string>{"D values: loaded from round.KlvDSet"});
    EXPECT_EQ(link.Texts(Kind::DebugOutput),
              std::vector<std::string>{"File " + name + " with D values loaded successfully"});
    EXPECT_EQ(link.Count(Kind::LineMessage), 0u);
}

// The results show a single forward walk through header and elements: an element that does not
// match the current column is absent, and the column waits for the next element. A missing column
// thus costs one element, but an unknown column is never passed and costs all that follow.
TEST_F(DValueFile, ColumnsAreMatchedInElementOrder) {
    // No " B" column: B reads D 0 and "Kd" everywhere, the rest is read.
    Rows rows = WrittenRows();
    // The row of hyphens has a single field, so erasing its third would be out of range; the size
    // check leaves it alone.
    for (auto& r : rows)
        if (r.size() > 1) r.erase(r.begin() + 2);
    methods[4][3] = "Ding2023";
    ASSERT_TRUE(Load(WriteRows(rows)));
    for (int p = 1; p <= MineralsNo; ++p) {
        EXPECT_EQ(inD[p][2], 0) << p;
        EXPECT_EQ(inMethods[p][2], "Kd");
        EXPECT_DOUBLE_EQ(inD[p][3], d[p][3]);
        EXPECT_DOUBLE_EQ(inD[p][51], d[p][51]);
    }

    // A column "Xx" after "Sr": Y and every later element are absent.
    rows = WrittenRows();
    // Index 12 is Sr, so the new column lands at 13, where Y was. The 5 under it must not turn up
    // in the table.
    for (auto& r : rows)
        if (r.size() > 1) r.insert(r.begin() + 13, r[0] == "Mineral" ? "Xx" : "5");
    ASSERT_TRUE(Load(WriteRows(rows)));
    for (int p = 1; p <= MineralsNo; ++p) {
        EXPECT_DOUBLE_EQ(inD[p][12], d[p][12]);  // Sr
        for (int e = 13; e <= ModelElementsNo; ++e) EXPECT_EQ(inD[p][e], 0) << p << " " << e;
    }

    // "S" and "SO3" in the places of "S2-" and " S+".
    rows = WrittenRows();
    // Both names are accepted as other spellings of elements 46 and 47. The check of element 51
    // shows that the walk went on past them to the last column.
    rows[0][46] = rows[19][46] = "S";
    rows[0][47] = rows[19][47] = "SO3";
    ASSERT_TRUE(Load(WriteRows(rows)));
    EXPECT_DOUBLE_EQ(inD[17][46], d[17][46]);
    EXPECT_DOUBLE_EQ(inD[17][47], d[17][47]);
    EXPECT_DOUBLE_EQ(inD[17][51], d[17][51]);
}

// The row of hyphens, not a count of 17, ends the value block, and the method block then has just
// as many rows. Phases without a row are reset to D 0 and "Kd".
TEST_F(DValueFile, ValueBlockEndingEarly) {
    Rows rows = WrittenRows();
    // Header, phases 1..5, hyphens, header, five method rows.
    Rows cut(rows.begin(), rows.begin() + 6);
    cut.push_back({Hyphens});
    cut.push_back(rows[0]);
    cut.insert(cut.end(), rows.begin() + 20, rows.begin() + 25);
    // Old contents for the phases without rows, so that the "Kd" expected below must have been
    // written by the load.
    for (int p = 6; p <= MineralsNo; ++p) inMethods[p][1] = "Model";
    ASSERT_TRUE(Load(WriteRows(cut)));
    EXPECT_DOUBLE_EQ(inD[5][7], d[5][7]);
    for (int p = 6; p <= MineralsNo; ++p)
        for (int e = 1; e <= ModelElementsNo; ++e) {
            EXPECT_EQ(inD[p][e], 0);
            EXPECT_EQ(inMethods[p][e], "Kd");
        }
}

TEST_F(DValueFile, NumbersAndMethodTexts) {
    Rows rows = WrittenRows();
    // Matched by index with the expected values. A number is read as far as it goes ("0.5x" gives
    // 0.5), a comma serves as decimal point, and results are held between 0 and 1e8.
    const std::vector<std::string> texts = {"abc", "-3", "2E8", "0.5x", "0,25", "", "1.5e-3"};
    const std::vector<double> expected = {0, 0, 100000000, 0.5, 0.25, 0, 0.0015};
    for (std::size_t i = 0; i < texts.size(); ++i) rows[2][1 + i] = texts[i];
    rows[21][1] = " Wo_Bl97 ";   // trimmed by the splitting, padded again
    rows[21][2] = "Ding2023";
    rows[21][3] = "Kd";
    rows[21][51] = "Wo_Bl97";    // the last field
    ASSERT_TRUE(Load(WriteRows(rows)));
    for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(inD[2][1 + static_cast<int>(i)], expected[i]) << texts[i];
    // What did not read whole or lay outside the bounds is noted, before the line of the loaded file.
    const auto debug = link.Texts(Kind::DebugOutput);
    ASSERT_EQ(debug.size(), 5u);
    EXPECT_EQ(debug[0], "Line 3, mineral Plg, column Li: \"abc\" read as 0");
    EXPECT_EQ(debug[1], "Line 3, mineral Plg, column B: \"-3\" read as 0");
    EXPECT_EQ(debug[2], "Line 3, mineral Plg, column Be: \"2E8\" read as 100000000");
    EXPECT_EQ(debug[3], "Line 3, mineral Plg, column Sc: \"0.5x\" read as 0.5");
    EXPECT_EQ(debug[4].rfind("File ", 0), 0u);
    // Method names other than "Kd" are padded to eight characters: "Wo_Bl97" gains one blank, and
    // "Ding2023" already has eight. Both the first and the last field of the row must end up in
    // this form.
    EXPECT_EQ(inMethods[2][1], "Wo_Bl97 ");
    EXPECT_EQ(inMethods[2][2], "Ding2023");
    EXPECT_EQ(inMethods[2][3], "Kd");
    EXPECT_EQ(inMethods[2][51], "Wo_Bl97 ");
}

TEST_F(DValueFile, CellsAreReadWithoutBlanksOfAnyKindAroundThem) {
    // A set edited in a spreadsheet: no-break spaces and other Unicode spaces
    // beside the methods. It reads as the clean set, and saves as it.
    models[1] = Model(1, 0);
    methods[1][5] = "Model";
    methods[2][7] = "Wo_Bl97 ";
    Rows rows = WrittenRows();
    const std::string clean = ReadBytes(dir.file("w.KlvDSet"));
    // The UTF-8 forms of U+00A0, U+2003 and U+3000. They take two or three bytes each, so trimming
    // only ASCII blanks would leave them in the cell and "Kd" would no longer compare equal.
    const std::string nbsp = "\xC2\xA0", em = "\xE2\x80\x83", ideographic = "\xE3\x80\x80";
    struct Cell {
        std::size_t row, column;
        std::string text;
    };
    const std::vector<Cell> cells = {
        {20, 1, "Kd " + nbsp},          // "Kd", a blank, a no-break space
        {20, 2, nbsp + "Kd"},
        {20, 5, rows[20][5] + nbsp},    // "M:" and the chosen model's short name
        {21, 7, "Wo_Bl97" + em},
        {22, 3, ideographic + "Kd " + ideographic},
        {23, 51, "Kd " + nbsp},         // the last field of a row
        {3, 4, rows[3][4] + nbsp},      // a value
    };
    for (const Cell& c : cells) rows[c.row][c.column] = c.text;
    inModels = models;
    ASSERT_TRUE(Load(WriteRows(rows)));
    EXPECT_EQ(link.Count(Kind::LineMessage), 0u);
    for (int p = 1; p <= MineralsNo; ++p)
        for (int e = 1; e <= ModelElementsNo; ++e) {
            EXPECT_EQ(inMethods[p][e], methods[p][e]) << p << " " << e;
            EXPECT_DOUBLE_EQ(inD[p][e], d[p][e]) << p << " " << e;
        }
    const std::string saved = dir.file("saved.KlvDSet");
    ASSERT_TRUE(SaveDValuesFile(saved, inMethods, inD, inModels));
    // Comparing bytes also covers the padding of the methods, the "M:" entries and the number
    // texts, and shows that none of the added spaces survive.
    EXPECT_EQ(ReadBytes(saved), clean);
}

// If a quote opened a quoted field, the tabs after it would be swallowed and the following values
// would move to other columns; the neighbouring cells are checked for that. This test installs no
// trace models, so the odd method is kept, padded to eight characters, without a message.
TEST_F(DValueFile, AQuoteInACellIsACharacter) {
    // Quotes mean nothing in a set: a cell that begins with one keeps every
    // later cell in its column, and the file loads.
    Rows rows = WrittenRows();
    rows[2][1] = "\"2";          // a value after a stray quote reads as 0
    rows[2][3] = "5\"";
    rows[22][4] = "\"";          // a ditto mark as a method
    ASSERT_TRUE(Load(WriteRows(rows)));
    EXPECT_EQ(inD[2][1], 0);
    EXPECT_DOUBLE_EQ(inD[2][2], d[2][2]);
    EXPECT_EQ(inD[2][3], 5);
    EXPECT_DOUBLE_EQ(inD[2][4], d[2][4]);
    EXPECT_EQ(inMethods[3][4], "\"       ");
    EXPECT_EQ(inMethods[3][5], "Kd");
    EXPECT_EQ(link.Count(Kind::LineMessage), 0u);
}

// An "M:" entry is looked up among the members of its own phase. If it names a member other than
// the chosen one, or no member, the cell falls back to "Kd", its D value already read is replaced
// by 0 (2.13 for Plg and Y), and the chosen model stays as it was.
TEST_F(DValueFile, ModelEntries) {
    Rows rows = WrittenRows();
    inModels[1] = Model(1, 0);
    inModels[2] = Model(2, 0);
    rows[20][1] = "M:OlvA";     // Olv: the chosen model
    rows[21][13] = "M:PlgB";    // Plg: another member, column " Y"
    rows[22][2] = "M:CpxB";     // Cpx: no chosen model; it gets this one
    rows[23][4] = "M:Nothing";  // Opx: no such member
    rows[20][51] = "M:OlvB  ";  // the last field, untrimmed: another member
    ASSERT_TRUE(Load(WriteRows(rows)));
    EXPECT_EQ(inMethods[1][1], "Model");
    EXPECT_EQ(inMethods[2][13], "Kd");
    EXPECT_EQ(inD[2][13], 0);
    EXPECT_EQ(inMethods[3][2], "Model");
    EXPECT_EQ(inModels[3], Model(3, 1));
    EXPECT_EQ(inMethods[4][4], "Kd");
    EXPECT_EQ(inD[4][4], 0);
    EXPECT_EQ(inModels[4], nullptr);
    EXPECT_EQ(inMethods[1][51], "Kd");
    EXPECT_EQ(inModels[1], Model(1, 0));
    // Messages come in row order, one for each refused entry. The blanks before F belong to its
    // column name and are part of the expected text.
    EXPECT_EQ(link.Texts(Kind::LineMessage),
              (std::vector<std::string>{
                  "Chosen model for Olivine: \"Olivine A\" differs from the model chosen for calculating D values "
                  "for   F: \"Olivine B\".   D value for   F in Olivine will be set to 0. Either change the chosen "
                  "model for the mineral, or chose a different way to calculate D for   F.",
                  "Chosen model for Plagioclase: \"Plagioclase A\" differs from the model chosen for calculating D "
                  "values for Y: \"Plagioclase B\".   D value for Y in Plagioclase will be set to 0. Either change "
                  "the chosen model for the mineral, or chose a different way to calculate D for Y.",
                  "The model \"Nothing\" named for calculating D values for Sc is not a model of Orthopyroxene.   "
                  "D value for Sc in Orthopyroxene will be set to 0.",
              }));
}

// Once trace models exist, each method is checked against their short names. Unknown ones do not
// fail the load; they are gathered by name into a single message that gives the first place and
// the number of further uses.
TEST_F(DValueFile, MethodsThatNameNoTraceModelAreReportedAtLoad) {
    TraceModels = std::make_unique<TSetOfModels>();
    for (const char* shortName : {"Wo_Bl97 ", "Ding2023"}) {
        auto m = std::make_unique<TModel>();
        m->name = shortName;
        m->nameShort = shortName;
        TraceModels->add(std::move(m));
    }
    Rows rows = WrittenRows();
    // The method row of phase p is line 20 + p.
    rows[20][51] = "Kd   ";  // blanks after the last method of a row
    // The control character at the end must be trimmed along with the blanks, or the name would
    // not match the trace model.
    rows[21][51] = " Wo_Bl97 \x01";
    rows[22][1] = "Ding2023";
    // "Xx_99" is used in phases 3, 4 and 5, so the message names B in phase 3 "and 2 more". "Yy"
    // occurs once and gets no count.
    rows[22][2] = "Xx_99";
    rows[23][7] = "Xx_99";
    rows[23][8] = "Yy";
    rows[24][51] = "Xx_99  ";
    ASSERT_TRUE(Load(WriteRows(rows)));
    EXPECT_EQ(inMethods[1][51], "Kd");
    EXPECT_EQ(inMethods[2][51], "Wo_Bl97 ");
    EXPECT_EQ(inMethods[3][1], "Ding2023");
    // Kept as read; a run that uses one stops with its own message.
    EXPECT_EQ(inMethods[3][2], "Xx_99   ");
    EXPECT_EQ(inMethods[4][8], "Yy      ");
    EXPECT_EQ(inMethods[5][51], "Xx_99   ");
    const std::string neither = " is neither \"Kd\" nor \"Model\" nor the short name of a trace-element model.";
    EXPECT_EQ(link.Texts(Kind::LineMessage),
              std::vector<std::string>{"D values of " + dir.file("r.KlvDSet") +
                                       ":\rThe method \"Xx_99   \" chosen for B in " + std::string(Phase_Names[3]) +
                                       " (and 2 more)" + neither +
                                       "\rThe method \"Yy      \" chosen for Cu in " + std::string(Phase_Names[4]) +
                                       neither});
}

TEST_F(DValueFile, AValueOfManyDigitsReadsAsTheBound) {
    Rows rows = WrittenRows();
    // 20,000 digits are far beyond the range of a double, yet the result must be the bound 1e8.
    // The second number is too small for a double and reads as 0.
    rows[2][1] = std::string(20'000, '3');
    rows[3][51] = "0." + std::string(1'000'000, '0') + "5";
    ASSERT_TRUE(Load(WriteRows(rows)));
    EXPECT_EQ(inD[2][1], 100000000);
    EXPECT_EQ(inD[3][51], 0);
}

// Only the names in column 0 are swapped, not the values. Phase 1 still gets the first row
// although it now says "Plg", so the name does not decide where a row goes.
TEST_F(DValueFile, RowsBelongToPhasesByPosition) {
    Rows rows = WrittenRows();
    std::swap(rows[1][0], rows[2][0]);  // "Plg" first, "Olv" second
    ASSERT_TRUE(Load(WriteRows(rows)));
    EXPECT_DOUBLE_EQ(inD[2][1], d[2][1]);
    EXPECT_DOUBLE_EQ(inD[1][1], d[1][1]);
}

// A refused load does not roll back: rows read before the fault stay in the tables. The row with
// the fault is not stored in part, so with an extra field in phase 3 only phases 1 and 2 are kept.
TEST_F(DValueFile, MalformedFilesAreRefusedKeepingWhatWasRead) {
    struct Case {
        const char* what;
        Rows rows;
        int keptPhases;
    };
    const Rows full = WrittenRows();
    Rows extra = full;
    extra[3].push_back("1");  // phase 3 has one field too many
    Rows shortFile(full.begin(), full.begin() + 11);  // ends after phase 10
    // Rows 0 to 29 hold all 17 value rows but method rows for phases 1 to 10 only, so every D
    // value is kept although the load fails.
    Rows shortMethods(full.begin(), full.begin() + 30);
    const std::vector<Case> cases = {
        {"field too many", extra, 2},
        {"ends in the values", shortFile, 10},
        {"ends in the methods", shortMethods, 17},
        {"empty", {}, 0},
        {"header without elements", {{"Mineral"}, {"Olv"}}, 0},
    };
    // Set after WrittenRows, whose save would otherwise overwrite it. Finding it unchanged shows
    // that a failed load does not become the current file.
    Options.FileWith_D_Values = "before";
    for (const Case& c : cases) {
        link.Clear();
        // No written D value is negative, so -1 marks the cells that the load left untouched.
        for (int p = 1; p <= MineralsNo; ++p)
            for (int e = 1; e <= ModelElementsNo; ++e) inD[p][e] = -1;
        const std::string name = WriteRows(c.rows);
        EXPECT_FALSE(Load(name)) << c.what;
        EXPECT_EQ(link.Texts(Kind::LineMessage),
                  std::vector<std::string>{name + " Has a wrong format. Loading D values is aborted."})
            << c.what;
        for (int p = 1; p <= MineralsNo; ++p)
            EXPECT_EQ(inD[p][1], p <= c.keptPhases ? d[p][1] : -1) << c.what << " " << p;
        EXPECT_EQ(Options.FileWith_D_Values, "before");
        EXPECT_TRUE(labels.empty());
        EXPECT_EQ(link.Count(Kind::DebugOutput), 0u);
    }
}

TEST_F(DValueFile, InputOutputErrors) {
    Options.FileWith_D_Values = "before";
    // A directory exists but cannot be read as a file, and it must give the same message as a
    // missing file.
    EXPECT_FALSE(Load(dir.path().string()));
    const std::string missing = dir.file("none.KlvDSet");
    EXPECT_FALSE(Load(missing));
    // The folder "no" is not created, so the file cannot be opened for writing. The failed save
    // must leave the stored file name alone, just as a failed load does.
    const std::string unwritable = (dir.path() / "no" / "set.KlvDSet").string();
    EXPECT_FALSE(SaveDValuesFile(unwritable, methods, d));
    EXPECT_EQ(link.Texts(Kind::LineMessage),
              (std::vector<std::string>{
                  "An error reading from " + dir.path().string() +
                      ". Either the file with this name is opened in another program, or there is a disk problem. "
                      "Loading D values is aborted.",
                  "An error reading from " + missing +
                      ". Either the file with this name is opened in another program, or there is a disk problem. "
                      "Loading D values is aborted.",
                  "An error writing to " + unwritable +
                      ". Either the file with this name is opened in another program, or there is a disk problem. "
                      "Saving D values is aborted.",
              }));
    EXPECT_EQ(Options.FileWith_D_Values, "before");
}

TEST_F(DValueFile, ALineBeyondTheSizeLimitIsRefused) {
    Options.FileWith_D_Values = "before";
    const std::string name = dir.file("long.KlvDSet");
    // The second line has 4,000,004 characters, just over the limit, which therefore counts 4 MB
    // as four million bytes and not 4,194,304. The refusal has its own message with the line
    // number instead of the one for a wrong format.
    WriteBytes(name, "Mineral\tLi\r\nOlv\t" + std::string(4'000'000, '1') + "\r\n");
    EXPECT_FALSE(Load(name));
    EXPECT_EQ(link.Texts(Kind::LineMessage),
              std::vector<std::string>{name +
                                       " cannot be read: line 2 is longer than 4 MB. Loading D values is aborted."});
    EXPECT_EQ(Options.FileWith_D_Values, "before");
}
