/*
 * Checks the saving and loading of parameter files with real files in a temporary folder. The
 * usual path is to fill the settings with one seed, save, edit lines of the file, fill with the
 * other seed, load, and compare the globals. A file that cannot be read makes LoadParametersFile
 * return false with an empty error, while a refused file makes it return true with the reason in
 * the error; both leave the settings as they were. The last suite loads fixture files of versions
 * 400 to 425.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "program/program_defaults.h"
#include "core/window_link_recorder.h"
#include "files/parameter_file.h"
#include "parameter_file_support.h"

using namespace klv;
using namespace klv::paramtest;
using Kind = TWindowLinkRecorder::TCallKind;

namespace {

// Starts a test from reset globals and fresh model sets, and records what the loader reports to
// the user interface: messages in link, D-table refreshes in refreshed and label texts in labels.
// Tests share one process, so TearDown clears the globals again.
class ParameterFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        BuildTestModelSets();
        // Renews the run-time copy of the version table. TableRowsAndTheirCopy overwrites a cell
        // of that copy, so this keeps the tests independent of the order in which they run.
        CopyParamFileVersionTable();
        ClearDataFileColumns();
        // Both callbacks capture this and must not be called once the fixture is gone.
        InstallDTableRefresh([this] { ++refreshed; });
        InstallDValuesLabel([this](const std::string& text) { labels.push_back(text); });
    }
    void TearDown() override {
        // Empty callbacks go in first, because the installed ones point to this fixture, which is
        // destroyed soon after.
        InstallDTableRefresh({});
        InstallDValuesLabel({});
        ClearDataFileColumns();
        FreeModelRegistry();
        ResetProgramState();
    }

    // Saves the current settings and returns the file's lines.
    std::vector<std::string> SaveLines(const std::string& path) {
        // EXPECT is used because a gtest ASSERT can only stand in a function that returns void.
        EXPECT_TRUE(SaveParametersFile(path));
        return SplitCrLf(ReadFileBytes(path));
    }

    // Index of the first line equal to text; -1 when none.
    static int IndexOf(const std::vector<std::string>& lines, const std::string& text) {
        // Compares whole lines, indentation included, so the result can serve to check the content
        // as well as the position.
        auto it = std::find(lines.begin(), lines.end(), text);
        return it == lines.end() ? -1 : static_cast<int>(it - lines.begin());
    }

    // Replaces the first line that starts with prefix (after its indentation).
    static void Replace(std::vector<std::string>& lines, const std::string& startsWith, const std::string& line) {
        // A blank at the end of the searched text marks the end of the tag name: "<Fe3Fo " cannot
        // hit a longer name, "<TraceModels" could. The new line is stored as given, so it brings
        // its own indentation. Without a match the test is marked as failed but runs on with
        // unchanged lines.
        for (auto& l : lines) {
            const std::size_t b = l.find_first_not_of(' ');
            if (b != std::string::npos && l.compare(b, startsWith.size(), startsWith) == 0) {
                l = line;
                return;
            }
        }
        ADD_FAILURE() << "no line starts with " << startsWith;
    }

    // A data file of two samples, tab-separated.
    std::string WriteDataFile(const std::string& name) {
        // The numbers use a decimal point. Seed 2 sets a comma as decimal separator, so a test
        // that reads this file directly after seed 2 has to change the separator first.
        const std::string path = dir / name;
        WriteFileBytes(path, "Name\tSiO2\tTiO2\tAl2O3\tFeO\tMgO\tCaO\tNa2O\tK2O\r\n"
                             "S1\t50\t1\t15\t9\t8\t11\t2.5\t0.2\r\n"
                             "S2\t52\t1.2\t16\t8\t6\t10\t3\t0.4\r\n");
        return path;
    }

    TTempDir dir;
    TWindowLinkRecorder link;
    // Declared after link because it is built from it; members are destroyed in reverse order, so
    // it is gone before link.
    TScopedWindowLink scoped{link};
    // Calls of the D-table refresh hook since the test began or last set it to 0. A load that
    // takes D values makes one, and one that has to undo them makes two.
    int refreshed = 0;
    // Texts sent to the D-values label, in order; a load that is rolled back sends none.
    std::vector<std::string> labels;
};

// ---------------------------------------------------------------------------
// The writer

TEST_F(ParameterFileTest, WrittenFileHasTheLayoutOfTheNewestVersion) {
    FillSettings(1);
    // These two show the number format: the expected lines have 0.5 as it is and 1e-6 as 1E-6.
    Frac_Param.CalcStep = 0.5;
    Frac_Param.Taccuracy = 1e-6;
    // Filled with text to show that the writer leaves these three elements empty in the file
    // whatever the settings hold.
    Options.FileToExcel = "book";
    Options.ExportFilePrefix = "/tmp/run";
    Options.Initial_Dir = "/opt/kelvatun/";
    const std::string path = dir / "a.KlvParam";
    const auto lines = SaveLines(path);

    const std::string bytes = ReadFileBytes(path);
    EXPECT_EQ(bytes.substr(0, 8), "<root>\r\n");  // no signature, CR LF
    EXPECT_EQ(bytes.substr(bytes.size() - 9), "</root>\r\n");
    // 30 header lines, seven blocks and the closing line: 30 + 143 + 19 + 113 + 1277 + 24 + 6 + 24
    // + 1 = 1637. A field added to a block changes this total and the positions checked further
    // down.
    ASSERT_EQ(lines.size(), 1637u);

    // Header: 30 lines, equal to the newest row of the version table.
    const std::vector<std::string> header = {
        "<root>", "<version_int>426</version_int>", "<VersionNo>16</VersionNo>", "<ElementsNo>12</ElementsNo>",
        "<MineralsNo>17</MineralsNo>"};
    for (std::size_t i = 0; i < header.size(); ++i) EXPECT_EQ(lines[i], header[i]);
    const int mineralModels[] = {19, 11, 10, 6, 5, 2, 2, 2, 3, 9, 1, 2, 1, 1, 1, 1, 1};
    for (int i = 1; i <= 17; ++i)
        EXPECT_EQ(lines[4 + i], "<MineralModels_" + std::to_string(i) + " type=\"TSetOfModels\">" +
                                    std::to_string(mineralModels[i - 1]) + "</MineralModels_" + std::to_string(i) + ">");
    const std::vector<std::string> tail = {"<TracesNo>43</TracesNo>",
                                           "<TraceModels type=\"TSetOfModels\">6</TraceModels>",
                                           "<VolatilesNo>8</VolatilesNo>",
                                           "<MeltOxidationModels type=\"TSetOfModels\">13</MeltOxidationModels>",
                                           "<MeltSaturationModels type=\"TSetOfModels\">26</MeltSaturationModels>",
                                           "<BufferModels type=\"THash\">9</BufferModels>",
                                           "<ClassifDiagramModels type=\"TSetOfModels\">4</ClassifDiagramModels>",
                                           "<NORMModels type=\"TSetOfModels\">4</NORMModels>"};
    for (std::size_t i = 0; i < tail.size(); ++i) EXPECT_EQ(lines[22 + i], tail[i]);

    // Block sizes: 143, 19, 113, 1277, 24, 6, 24, then the closing line.
    EXPECT_EQ(IndexOf(lines, "<Frac_Param type=\"TParameters\">"), 30);
    // A closing line lies at the start of its block plus the block size minus one. Frac_Param runs
    // from 30 to 172, so the next block starts at 173, and so on down the list.
    EXPECT_EQ(IndexOf(lines, "</Frac_Param>"), 30 + 142);
    EXPECT_EQ(IndexOf(lines, "</Fractionation_Models>"), 173 + 18);
    // The 113 lines are 77 model lines, an opening and a closing line for each of the 17 minerals,
    // and the two lines of the block itself.
    EXPECT_EQ(IndexOf(lines, "</Mineral_Models>"), 192 + 112);
    // 17 minerals of 75 lines and the outer pair give 1277. The 75 are 20 single values, 51 trace
    // methods inside their own pair of lines, and the pair around the mineral.
    EXPECT_EQ(IndexOf(lines, "</SetofMineralOptions>"), 305 + 1276);
    EXPECT_EQ(IndexOf(lines, "</Default_Assemblage.Parameters>"), 1582 + 23);
    EXPECT_EQ(IndexOf(lines, "</Default_Assemblage.MI_param>"), 1606 + 5);
    EXPECT_EQ(IndexOf(lines, "</Options>"), 1612 + 23);

    // Lines of every form.
    for (const char* expected : {
             "  <fugacity type=\"Tfugacity_control\">",
             "    <ModFor_Fe_Oxidation type=\"TObject\">FeOx03  </ModFor_Fe_Oxidation>",
             "    <NBuf type=\"TObject\">Ni-NiO</NBuf>",
             "    <B_fe3Fo type=\"double\">1003.25</B_fe3Fo>",
             "    <ModFor_NORM type=\"TObject\">NORM_V03</ModFor_NORM>",
             "    <traces_choice type=\"integer\">3</traces_choice>",
             "  <ModFor_Fluid_Saturation type=\"TObject\">Fl07    </ModFor_Fluid_Saturation>",
             "    <ModFor_ClassifDiagram type=\"array of TObject\">CD02    </ModFor_ClassifDiagram>",
             "  <ModForDens type=\"TModelForDensity\">Iacovino</ModForDens>",
             "  <CalcStep type=\"double\">0.5</CalcStep>",
             "  <Taccuracy type=\"double\">1E-6</Taccuracy>",
             "  <Replenishment type=\"TReplenishmentPrameters\">",
             "<Fractionation_Models type=\"array [1..MineralsNo] of TModel\">",
             "  <Fractionation_Models_4>nil</Fractionation_Models_4>",
             "  <Fractionation_Models_1>Olv19   </Fractionation_Models_1>",
             "  <Sulfide type=\"SetOfModels\">",
             "</Sulfide>",
             "  <SetofMineralOptions_17 type=\"TMineralOptions\">",
             "    <Mineral_Name type=\"String\">Olivine &lt;one> &amp; co</Mineral_Name>",
             "    <TraceCalcMethod type=\"array [1..TracesNo+VolatilesNo] of string\">",
             "    <steps type=\"array [1..MaxPressureSteps+1,1..2] of double\">",
             "  <Comments type=\"string\">line one&#13;&#10;line &lt;two> &amp; \"three\" > four</Comments>",
             "  <Initial_Dir type=\"string\"></Initial_Dir>",
             "  <FileToExcel type=\"string\"></FileToExcel>",
             "  <ExportFilePrefix type=\"string\"></ExportFilePrefix>",
             "  <Delimitor type=\"char\">9</Delimitor>",
             "  <CSV_Delimiter type=\"char\">44</CSV_Delimiter>",
             "  <DecimalSeparator type=\"char\">46</DecimalSeparator>",
             "  <ApplyCorrectionsToAllModels type=\"boolean\">0</ApplyCorrectionsToAllModels>",
         })
        EXPECT_GE(IndexOf(lines, expected), 0) << expected;

    // The eight diagram lines: short name, then whether it is chosen.
    const int cd = IndexOf(lines, "    <ClDg_Fe3_FeTot_const type=\"double\">0.103675</ClDg_Fe3_FeTot_const>");
    // The line found by its value is the last one before the diagrams. If it were missing, the
    // index arithmetic below would start from -1, so the test has to stop here.
    ASSERT_GT(cd, 0);
    // FillSettings(1) chooses CD01, CD03 and CD04. The file writes true as -1 and false as 0.
    const char* chosen[] = {"-1", "0", "-1", "-1"};
    // A diagram takes two lines: for k = 2 the name CD03 is at cd + 5 and its flag at cd + 6.
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(lines[cd + 1 + 2 * k], "    <ModFor_ClassifDiagram type=\"array of TObject\">CD0" +
                                             std::to_string(k + 1) + "    </ModFor_ClassifDiagram>");
        EXPECT_EQ(lines[cd + 2 + 2 * k], std::string("    <ModFor_ClassifDiagram type=\"array of TObject\">") +
                                             chosen[k] + "</ModFor_ClassifDiagram>");
    }
    // A short name with trailing blanks keeps them inside both tags.
    const std::string fes = "    <FeS      type=\"TModel\" property=\"InCalculations_MLA\">";
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
        // The size is tested first because l.size() - 11 would wrap around for a shorter line.
        // Eleven is the length of the closing tag: two characters, the eight of the name and one
        // more.
        return l.rfind(fes, 0) == 0 && l.size() > 11 && l.substr(l.size() - 11) == "</FeS     >";
    }));
    // The same settings give the same file.
    EXPECT_EQ(SaveLines(dir / "b.KlvParam"), lines);
}

// With a switch off, saving has a side effect: the name is emptied in Options as well, not merely
// left out of the file. A caller that still needs the name after such a save has to keep a copy.
TEST_F(ParameterFileTest, SaveNameSwitchesEmptyTheNamesInFileAndSettings) {
    for (bool save : {false, true}) {
        FillSettings(1);
        Options.DatafileName = "/data/samples.csv";
        Options.FileWith_D_Values = "/data/set.KlvDSet";
        // FillSettings turns both switches on, so they have to be set after it.
        Options.SaveDataFileNameWithParams = save;
        Options.SaveDsFileNameWithParams = save;
        const auto lines = SaveLines(dir / "s.KlvParam");
        const std::string data = save ? "/data/samples.csv" : "";
        const std::string ds = save ? "/data/set.KlvDSet" : "";
        EXPECT_GE(IndexOf(lines, "  <DatafileName type=\"string\">" + data + "</DatafileName>"), 0);
        EXPECT_GE(IndexOf(lines, "  <FileWith_D_Values type=\"string\">" + ds + "</FileWith_D_Values>"), 0);
        EXPECT_EQ(Options.DatafileName, data);
        EXPECT_EQ(Options.FileWith_D_Values, ds);
    }
}

// Covers a missing folder, a folder in the place of the file, and a write that breaks off. In each
// of them the save returns false and shows a single message that names the target.
TEST_F(ParameterFileTest, FailedSaveReportsAndLeavesTheOldFile) {
    FillSettings(1);
    const std::string message_tail =
        ". Either the file with this name is opened in another program, or there is a disk problem. Saving "
        "parameters is aborted.";
    // A folder that does not exist, and a folder in the place of the file.
    for (const std::string& target : {dir / "missing/x.KlvParam", dir.path().string()}) {
        link.Clear();
        EXPECT_FALSE(SaveParametersFile(target));
        EXPECT_EQ(link.Texts(Kind::LineMessage), std::vector<std::string>{"An error writing to " + target + message_tail});
    }

    // A write that fails part-way (file size limit): the old file stays whole.
    const std::string path = dir / "keep.KlvParam";
    // Has to exist before the failing save. Its text is compared afterwards to show that a partial
    // write does not reach the target file.
    WriteFileBytes(path, "old contents");
    Options.DatafileName = "/data/samples.csv";
    Options.SaveDataFileNameWithParams = true;
    link.Clear();
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Writing beyond RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process. With the
    // signal ignored the write call fails with an error instead, and that error is what the save
    // has to handle.
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Lowering only the soft limit lets the process raise it again afterwards. 4096 bytes hold a
    // small part of a file of more than 1600 lines, so the write stops part-way.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked only after the limit and the signal handler are restored, so
    // that the test's own output does not run under the limit.
    const bool saved = SaveParametersFile(path);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(saved);
    EXPECT_EQ(link.Texts(Kind::LineMessage), std::vector<std::string>{"An error writing to " + path + message_tail});
    EXPECT_EQ(ReadFileBytes(path), "old contents");
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1);  // no temporary file left behind
}

// ---------------------------------------------------------------------------
// Reading back

TEST_F(ParameterFileTest, SavedSettingsReadBackFieldByField) {
    // Runs in both directions, so a boolean filled from the counter is read once as true and once
    // as false. A loader that skipped it would fail in one of the passes.
    for (int seed : {1, 2}) {
        SCOPED_TRACE(seed);
        FillSettings(seed);
        const std::string dset = dir / "set.KlvDSet";
        // No line of this test assigns Options.FileWith_D_Values, yet the load is expected to find
        // set.KlvDSet. The test therefore relies on SaveDValuesFile recording the path it wrote.
        ASSERT_TRUE(SaveDValuesFile(dset, CurrentDMethods(), D_Values));
        Options.DatafileName.clear();
        Options.FileToExcel = "book";
        Options.ExportFilePrefix = "/tmp/run";
        const std::string path = dir / "r.KlvParam";
        ASSERT_TRUE(SaveParametersFile(path));

        // Taken after the save, since saving can change Options itself. The lines that follow list
        // where a load is meant to differ from what was saved: export is switched on, the default
        // prefix is fixed, the Excel name and export prefix are emptied, and both folders keep
        // their values from memory.
        TLoadState expected = TLoadState::Take();
        expected.options.ExportFile = true;
        expected.options.Default_prefix = "Klv_Otpt";
        expected.options.FileToExcel.clear();
        expected.options.ExportFilePrefix.clear();
        expected.options.Initial_Dir = "/opt/kelvatun/";
        expected.options.Saving_Dir = "/home/user/results/";

        // Different values in every field (D values and methods included) before the load.
        FillSettings(3 - seed);
        // FillSettings does not touch the folders, so they are set here to the values that
        // expected holds.
        Options.Initial_Dir = "/opt/kelvatun/";
        Options.Saving_Dir = "/home/user/results/";
        Options.DatafileName.clear();
        // Copied from the settings now in memory, which hold the other seed, because the load
        // leaves these two as they are.
        expected.options.StopParamsFromFile = Options.StopParamsFromFile;  // not taken from the file
        expected.options.PressureFromFile = Options.PressureFromFile;
        link.Clear();
        refreshed = 0;
        labels.clear();

        bool dsLoaded = false;
        // Starts as "x" to show that a successful load empties it.
        std::string error = "x";
        EXPECT_TRUE(LoadParametersFile(path, dsLoaded, error));
        EXPECT_EQ(error, "");
        EXPECT_TRUE(dsLoaded);
        EXPECT_EQ(refreshed, 1);
        EXPECT_EQ(labels, std::vector<std::string>{"D values: loaded from set.KlvDSet"});
        EXPECT_TRUE(link.Texts(Kind::LineMessage).empty());

        const TLoadState got = TLoadState::Take();
        // The parts are compared before the whole, so a failure names its block. The comparison of
        // the whole frac_param then covers the fields outside these blocks.
        EXPECT_EQ(got.frac_param.fugacity, expected.frac_param.fugacity);
        EXPECT_EQ(got.frac_param.Norm, expected.frac_param.Norm);
        EXPECT_EQ(got.frac_param.output_conditions, expected.frac_param.output_conditions);
        EXPECT_EQ(got.frac_param.profile_conditions, expected.frac_param.profile_conditions);
        EXPECT_EQ(got.frac_param.stop_conditions, expected.frac_param.stop_conditions);
        EXPECT_EQ(got.frac_param.OlivModels, expected.frac_param.OlivModels);
        EXPECT_EQ(got.frac_param.PlagModels, expected.frac_param.PlagModels);
        EXPECT_EQ(got.frac_param.replenishment, expected.frac_param.replenishment);
        EXPECT_EQ(got.frac_param.ClassifDiagram, expected.frac_param.ClassifDiagram);
        EXPECT_EQ(got.frac_param, expected.frac_param);
        for (int i = 1; i <= MineralsNo; ++i) {
            EXPECT_EQ(got.mineral_options[i], expected.mineral_options[i]) << i;
            EXPECT_EQ(got.models[i], expected.models[i]) << i;
        }
        EXPECT_EQ(got.mla, expected.mla);
        EXPECT_EQ(got.default_assemblage.Parameters, expected.default_assemblage.Parameters);
        EXPECT_EQ(got.default_assemblage.MI_param, expected.default_assemblage.MI_param);
        EXPECT_EQ(got.options, expected.options);
        EXPECT_EQ(got.d_values, expected.d_values);
    }
}

// Every refusal: the result is true with the reason as the error text, the
// reason is shown once, and nothing has changed.
TEST_F(ParameterFileTest, RefusalsNameTheirReasonAndChangeNothing) {
    // edit spoils a copy of a good file's lines, and message is the beginning of the error text
    // that should result.
    struct Case {
        const char* name;
        std::function<void(std::vector<std::string>&)> edit;
        std::string message;
    };
    // v is the version quoted in the message. It is 426 except for the case that rewrites the
    // header to 410.
    auto count = [](const char* what, const char* v = "426") {
        return std::string("Number of ") + what +
               " specified in the Parameters file does not match their number in version \"" + v +
               "\". Loading aborted.";
    };
    auto set = [](const std::string& startsWith, const std::string& line) {
        // The copies made by [=] matter: both parameters are references, mostly to temporaries
        // that are gone by the time the case runs.
        return [=](std::vector<std::string>& l) { Replace(l, startsWith, line); };
    };
    const std::string newer =
        "Kelvatun version specified in the Parameters file is newer that the Software version. Loading aborted.";
    const std::string mismatch = "Version and Version Number do not match in the Parameters file. Loading aborted.";
    // Header counts come first, then version and row, then damage inside the blocks. The table has
    // rows 1 to 16 and row 16 belongs to 426, so rows 0 and 17 and the pair 426 with 15 give the
    // same mismatch text.
    const std::vector<Case> cases = {
        {"elements", set("<ElementsNo", "<ElementsNo>13</ElementsNo>"), count("major elements")},
        {"minerals of 410",
         [](std::vector<std::string>& l) {
             // The header now claims version 410 in row 8, while the MineralsNo line still says
             // 17. The count is checked against the row that the file claims, so the message
             // quotes 410.
             l[1] = "<version_int>410</version_int>";
             l[2] = "<VersionNo>8</VersionNo>";
         },
         count("minerals", "410")},
        {"mineral models", set("<MineralModels_3 ", "<MineralModels_3 type=\"TSetOfModels\">9</MineralModels_3>"),
         count("minerals models for MineralModels_3")},
        {"traces", set("<TracesNo", "<TracesNo>37</TracesNo>"), count("trace elements")},
        {"trace models", set("<TraceModels", "<TraceModels>5</TraceModels>"),
         count("trace element patitioning models")},
        {"volatiles", set("<VolatilesNo", "<VolatilesNo>7</VolatilesNo>"), count("volatile elements")},
        {"oxidation", set("<MeltOxidationModels", "<MeltOxidationModels>12</MeltOxidationModels>"),
         count("melt oxidation models")},
        {"saturation", set("<MeltSaturationModels", "<MeltSaturationModels>25</MeltSaturationModels>"),
         count("melt saturation models")},
        {"buffers", set("<BufferModels", "<BufferModels>8</BufferModels>"), count("buffer models")},
        {"diagrams", set("<ClassifDiagramModels", "<ClassifDiagramModels>3</ClassifDiagramModels>"),
         count("Classification diagrams")},
        {"norms", set("<NORMModels", "<NORMModels>3</NORMModels>"), count("norm calculation schemes")},
        {"newer", set("<version_int", "<version_int>427</version_int>"), newer},
        {"row 0", set("<VersionNo", "<VersionNo>0</VersionNo>"), mismatch},
        {"row 17", set("<VersionNo", "<VersionNo>17</VersionNo>"), mismatch},
        {"426 as 15", set("<VersionNo", "<VersionNo>15</VersionNo>"), mismatch},
        {"wrong tag", set("<Fe3Fo ", "    <Fe3Fx type=\"boolean\">-1</Fe3Fx>"),
         "Parameters file has a wrong format; \"Fe3Fo\" expected, whereas \"Fe3Fx\" found. Loading aborted."},
        {"no value", set("<Fe_ratio ", "    <Fe_ratio type=\"boolean\">-1"),
         "Parameters file has a wrong format; parameter value for \"Fe_ratio\" is not found. Loading aborted."},
        {"double", set("<A_fe3Fo ", "    <A_fe3Fo type=\"double\">abc</A_fe3Fo>"),
         "Incorrect Parameter format for \"A_fe3Fo\". Loading aborted."},
        {"boolean", set("<buffer ", "    <buffer type=\"boolean\">yes</buffer>"),
         "Incorrect Parameter format for \"buffer\". Loading aborted."},
        {"integer", set("<traces_choice", "    <traces_choice type=\"integer\">2.5</traces_choice>"),
         "Incorrect Parameter format for \"traces_choice\". Loading aborted."},
        {"model line", set("<Olv03 ", "    <Olv03>-1</Olv03>"),
         "Parameters file has a wrong format; parameter value in \"    <Olv03>-1</Olv03>\" is not found. Loading "
         "aborted."},
        {"ends early",
         [](std::vector<std::string>& l) {
             // Cuts the file at the first match, which lies in mineral 1. Method 51 is the last
             // one of a mineral: 43 traces plus 8 volatiles.
             for (std::size_t i = 0; i < l.size(); ++i)
                 if (l[i].rfind("      <TraceCalcMethod_51>", 0) == 0) return l.resize(i);
         },
         "Parameters file has a wrong format; \"TraceCalcMethod_51\" expected, whereas \"\" found. Loading aborted."},
        {"empty", [](std::vector<std::string>& l) { l.clear(); },
         "Parameters file has a wrong format; \"version_int\" expected, whereas \"\" found. Loading aborted."},
        {"delimiter code", set("<Delimitor", "  <Delimitor type=\"char\">300</Delimitor>"),
         "Incorrect Parameter format for \"Delimitor\". Loading aborted."},
        {"separator equals delimiter", set("<DecimalSeparator", "  <DecimalSeparator type=\"char\">44</DecimalSeparator>"),
         "Incorrect Parameter format for \"DecimalSeparator\". Loading aborted."},
        {"separator a digit", set("<DecimalSeparator", "  <DecimalSeparator type=\"char\">48</DecimalSeparator>"),
         "Incorrect Parameter format for \"DecimalSeparator\". Loading aborted."},
        {"separator a letter", set("<DecimalSeparator", "  <DecimalSeparator type=\"char\">101</DecimalSeparator>"),
         "Incorrect Parameter format for \"DecimalSeparator\". Loading aborted."},
        {"separator a Latin-1 letter",
         set("<DecimalSeparator", "  <DecimalSeparator type=\"char\">233</DecimalSeparator>"),
         "Incorrect Parameter format for \"DecimalSeparator\". Loading aborted."},
        {"separator a tab", set("<DecimalSeparator", "  <DecimalSeparator type=\"char\">9</DecimalSeparator>"),
         "Incorrect Parameter format for \"DecimalSeparator\". Loading aborted."},
        {"separator a C1 control",
         set("<DecimalSeparator", "  <DecimalSeparator type=\"char\">133</DecimalSeparator>"),
         "Incorrect Parameter format for \"DecimalSeparator\". Loading aborted."},
        {"delimiter a line feed", set("<CSV_Delimiter", "  <CSV_Delimiter type=\"char\">10</CSV_Delimiter>"),
         "Incorrect Parameter format for \"CSV_Delimiter\". Loading aborted."},
        {"delimiter a carriage return",
         set("<CSV_Delimiter", "  <CSV_Delimiter type=\"char\">13</CSV_Delimiter>"),
         "Incorrect Parameter format for \"CSV_Delimiter\". Loading aborted."},
        {"late failure", set("<OutputCumulateToFiles", "  <OutputCumulateToFiles type=\"boolean\">no</OutputCumulateToFiles>"),
         "Incorrect Parameter format for \"OutputCumulateToFiles\". Loading aborted."},
    };

    FillSettings(1);
    // The case "separator equals delimiter" writes code 44, a comma, as the decimal separator, so
    // the CSV delimiter in the good file has to be a comma too.
    Options.CSV_Delimiter = ',';
    const auto good = SaveLines(dir / "good.KlvParam");
    // From here memory holds seed 2 while the files hold seed 1. A value that slips through from a
    // refused file then shows up in the comparison with before.
    FillSettings(2);
    // A loaded data file and D values that a bad file must not disturb.
    DataFile_Assemblages.resize(3);
    DataFile_Assemblages[1].Name = "second";
    D_Values[4][7] = 0.5;
    const TLoadState before = TLoadState::Take();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so that the edits do not add up.
        auto lines = good;
        c.edit(lines);
        const std::string path = dir / "bad.KlvParam";
        WriteLines(path, lines);
        link.Clear();
        // Starts as true, so finding false means that the loader has set it.
        bool ds = true;
        std::string error;
        // A refusal still returns true. A caller has to look at the error text to learn that
        // nothing was loaded.
        EXPECT_TRUE(LoadParametersFile(path, ds, error));
        EXPECT_FALSE(ds);
        // Compares only the beginning, which leaves room for details after the expected text.
        EXPECT_EQ(error.substr(0, c.message.size()), c.message);
        EXPECT_EQ(link.Texts(Kind::LineMessage), std::vector<std::string>{error});
        EXPECT_TRUE(TLoadState::Take() == before);
    }
}

TEST_F(ParameterFileTest, FileEndingEarlyNamesTheFirstMissingElement) {
    FillSettings(1);
    auto lines = SaveLines(dir / "t.KlvParam");
    // The block has to start in the first column. If the indented form were found, at would become
    // -1 and the next assertion would stop the test.
    const int at = IndexOf(lines, "  <Default_Assemblage.MI_param type=\"TMeltInclusions\">") >= 0
                       ? -1
                       : IndexOf(lines, "<Default_Assemblage.MI_param type=\"TMeltInclusions\">");
    ASSERT_GT(at, 0);
    lines.resize(static_cast<std::size_t>(at) + 2);  // the opening line and Host_comp
    WriteLines(dir / "t.KlvParam", lines);
    bool ds = false;
    std::string error;
    // After Host_comp the loader asks for Final_Fe and gets no line; the message shows this as an
    // empty name in the place of the tag found.
    EXPECT_TRUE(LoadParametersFile(dir / "t.KlvParam", ds, error));
    EXPECT_EQ(error, "Parameters file has a wrong format; \"Final_Fe\" expected, whereas \"\" found. Loading aborted.");
}

// A file that cannot be read at all gives false and an empty error, in contrast to a refusal. The
// user is still told, with one text for a missing file and another for a path that is a folder.
TEST_F(ParameterFileTest, MissingOrUnreadableFileIsNotLoaded) {
    FillSettings(2);
    const TLoadState before = TLoadState::Take();
    bool ds = true;
    std::string error = "x";
    EXPECT_FALSE(LoadParametersFile(dir / "none.KlvParam", ds, error));
    EXPECT_FALSE(ds);
    EXPECT_EQ(error, "");
    EXPECT_FALSE(LoadParametersFile(dir.path().string(), ds, error));
    EXPECT_EQ(error, "");
    // link is not cleared between the two loads, so both messages are expected here, in the order
    // of the calls.
    EXPECT_EQ(link.Texts(Kind::LineMessage),
              (std::vector<std::string>{"File " + (dir / "none.KlvParam") + " does not exist",
                                        "An error reading from " + dir.path().string() +
                                            ". Either the file with this name is opened in another program, or "
                                            "there is a disk problem. Loading aborted."}));
    EXPECT_TRUE(TLoadState::Take() == before);
}

// A line that is too long counts as a read failure, not as a refusal: the result is false, the
// error text is empty, and the message gives the number of the line.
TEST_F(ParameterFileTest, ALineBeyondTheSizeLimitStopsTheLoadAndChangesNothing) {
    FillSettings(1);
    auto lines = SaveLines(dir / "long.KlvParam");
    // The text alone has 4,000,001 characters, which is past four million before the tags are
    // counted.
    Replace(lines, "<Comments", "    <Comments type=\"string\">" + std::string(4'000'001, 'c') + "</Comments>");
    WriteLines(dir / "long.KlvParam", lines);
    FillSettings(2);
    const TLoadState before = TLoadState::Take();
    bool ds = true;
    std::string error = "x";
    EXPECT_FALSE(LoadParametersFile(dir / "long.KlvParam", ds, error));
    EXPECT_FALSE(ds);
    EXPECT_EQ(error, "");
    // Finds the line again by its tag. at counts from 0 and the message from 1, hence the at + 1
    // below.
    std::size_t at = 0;
    while (lines[at].find("<Comments") == std::string::npos) ++at;
    EXPECT_EQ(link.Texts(Kind::LineMessage),
              std::vector<std::string>{(dir / "long.KlvParam") + " cannot be read: line " + std::to_string(at + 1) +
                                       " is longer than 4 MB. Loading aborted."});
    EXPECT_TRUE(TLoadState::Take() == before);
}

// Bytes the process has read from files so far; -1 where the system does not say.
static long long BytesReadByProcess() {
    // The file has a name and a number on each line, which the loop reads in pairs. rchar counts
    // the bytes returned by read calls, also those served from the page cache, so the result does
    // not depend on whether a file is cached.
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = -1;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return -1;
}

// Shows that the loader stops reading once it has the closing lines instead of taking in the whole
// file first.
TEST_F(ParameterFileTest, ReadsOnlyTheLinesTheWalkNeeds) {
    FillSettings(1);
    // With both names empty the load has no data file or D-value file to open, whose bytes would
    // be counted as well.
    Options.DatafileName.clear();
    Options.FileWith_D_Values.clear();
    auto lines = SaveLines(dir / "tail.KlvParam");
    // 20 MB after the closing lines, which the reader never looks at.
    lines.insert(lines.end(), 20'000, std::string(1'000, 'x'));
    // The 20,000 extra lines of 1,002 bytes with their CR LF come to about 20 MB, some twenty
    // times the limit checked at the end.
    WriteLines(dir / "tail.KlvParam", lines);
    lines.clear();
    FillSettings(2);
    // Taken as late as possible, so that the reading done by SaveLines is not counted.
    const long long start = BytesReadByProcess();
    if (start < 0) GTEST_SKIP() << "no /proc/self/io";
    bool ds = false;
    std::string error;
    EXPECT_TRUE(LoadParametersFile(dir / "tail.KlvParam", ds, error));
    EXPECT_EQ(error, "");
    // The limit leaves room for read buffers and for the reading of /proc/self/io itself, but not
    // for the tail.
    EXPECT_LT(BytesReadByProcess() - start, 1'000'000);
}

TEST_F(ParameterFileTest, LenientReadingOfTagsBooleansAndText) {
    FillSettings(1);
    auto lines = SaveLines(dir / "l.KlvParam");
    // Tag letters in any case, no indentation, no attributes, longer names.
    Replace(lines, "<Fe3Fo ", "<fE3fO>2</fE3fO>");
    // A tag is accepted when it begins with the expected name, so Fe_ratioXYZ is read as Fe_ratio.
    // A tab is allowed in the indentation, and the attribute's text does not matter.
    Replace(lines, "<Fe_ratio ", "\t  <Fe_ratioXYZ type=\"whatever\">true</Fe_ratioXYZ>");
    Replace(lines, "<Fe3_separate ", "<Fe3_separate>FALSE</Fe3_separate>");
    // Booleans may be numbers or words: 0.0 is false and the 2 above is true, just as the words
    // true and FALSE are understood in either case.
    Replace(lines, "<buffer ", "<buffer>0.0</buffer>");
    Replace(lines, "<BufShift ", "<BufShift>-0,5</BufShift>");  // comma decimal separator
    // Text ends at the first "<"; a ">" inside stays.
    Replace(lines, "<Comments ", "  <Comments type=\"string\">a > b<c</Comments>");
    // &amp; is decoded, the unknown &x; stays as plain text, and &#10; becomes a line feed.
    Replace(lines, "<Host_mineral ", "  <Host_mineral type=\"string\">Ol &amp; Sp &x; &#10;</Host_mineral>");
    WriteLines(dir / "l.KlvParam", lines);
    FillSettings(2);
    bool ds = false;
    std::string error;
    EXPECT_TRUE(LoadParametersFile(dir / "l.KlvParam", ds, error));
    EXPECT_EQ(error, "");
    // Seed 2 had left Fe3Fo false (1 + 2 is odd) and buffer true (4 + 2 is even), so for these two
    // the expected values can only come from the file.
    EXPECT_TRUE(Frac_Param.fugacity.Fe3Fo);
    EXPECT_TRUE(Frac_Param.fugacity.Fe_ratio);
    EXPECT_FALSE(Frac_Param.fugacity.Fe3_separate);
    EXPECT_FALSE(Frac_Param.fugacity.buffer);
    EXPECT_EQ(Frac_Param.fugacity.BufShift, -0.5);
    EXPECT_EQ(Default_Assemblage.MI_param.Comments, "a > b");
    EXPECT_EQ(Default_Assemblage.MI_param.Host_mineral, "Ol & Sp &x; \n");
}

// The inclusion radius is taken as the profile page's box takes it (1 to
// 1000 microns): a run of a larger inclusion would leave a previous result
// that the program refuses.
TEST_F(ParameterFileTest, InclusionRadiusIsClampedAsItsEditBoxClampsIt) {
    // One value above the range, one below it, one on the upper limit and one inside. The last
    // also shows that a fraction is not rounded away.
    const std::pair<const char*, double> cases[] = {{"1500", 1000}, {"0.5", 1}, {"1000", 1000}, {"37.5", 37.5}};
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        // Sets size back to 101.725, so a limit reached in one pass cannot be mistaken for the
        // result of the next.
        FillSettings(1);
        auto lines = SaveLines(dir / "r.KlvParam");
        Replace(lines, "<size ", std::string("      <size type=\"double\">") + text + "</size>");
        WriteLines(dir / "r.KlvParam", lines);
        bool ds = false;
        std::string error;
        ASSERT_TRUE(LoadParametersFile(dir / "r.KlvParam", ds, error)) << error;
        EXPECT_EQ(Frac_Param.profile_conditions.size, expected);
    }
}

TEST_F(ParameterFileTest, AnyLineEndAndLatin1TextRead) {
    FillSettings(1);
    auto lines = SaveLines(dir / "e.KlvParam");
    // E9 is the accented e as a single Latin-1 byte and is not valid UTF-8 on its own. The load is
    // expected to turn it into the UTF-8 pair C3 A9.
    Replace(lines, "<Comments ", "  <Comments type=\"string\">caf\xE9</Comments>");
    std::string lf, cr;
    // Builds the same file with LF alone and with CR alone as line end; the other tests cover CR
    // LF.
    for (const auto& l : lines) lf += l + "\n", cr += l + "\r";
    for (const std::string& bytes : {lf, cr}) {
        WriteFileBytes(dir / "e.KlvParam", bytes);
        // Emptied so that the second pass cannot succeed on the text left by the first.
        Default_Assemblage.MI_param.Comments.clear();
        bool ds = false;
        std::string error;
        EXPECT_TRUE(LoadParametersFile(dir / "e.KlvParam", ds, error));
        EXPECT_EQ(error, "");
        EXPECT_EQ(Default_Assemblage.MI_param.Comments, "caf\xC3\xA9");
    }
}

TEST_F(ParameterFileTest, Utf16FileReads) {
    FillSettings(1);
    auto lines = SaveLines(dir / "u.KlvParam");
    Replace(lines, "<Comments ", "  <Comments type=\"string\">caf\xC3\xA9</Comments>");
    // The comment is edited in the lines only, so the same text is put into the settings before
    // the copy that serves as the expected state.
    const TLoadState saved = [&] {
        Default_Assemblage.MI_param.Comments = "caf\xC3\xA9";
        return TLoadState::Take();
    }();
    // Every character of the file is below U+0100: one UTF-16 unit each.
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    std::string units;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // C3 is the UTF-8 lead byte for U+00C0 to U+00FF, and the low six bits come from the next
        // byte: A9 & 3F = 29, and C0 | 29 = E9. ++i steps over the byte just used.
        if (c == 0xC3) c = static_cast<unsigned char>(0xC0 | (static_cast<unsigned char>(text[++i]) & 0x3F));
        // The braces make a string of exactly two characters, the low byte and a zero high byte.
        // Built from a C string, the zero would end it.
        units += std::string{static_cast<char>(c), '\0'};  // little-endian
    }
    // FF FE is the byte order mark of little-endian UTF-16, by which a reader can recognise the
    // encoding.
    WriteFileBytes(dir / "u.KlvParam", "\xFF\xFE" + units);
    FillSettings(2);
    bool ds = false;
    std::string error;
    EXPECT_TRUE(LoadParametersFile(dir / "u.KlvParam", ds, error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(Default_Assemblage.MI_param.Comments, "caf\xC3\xA9");
    EXPECT_EQ(Options.User_prefix, saved.options.User_prefix);
    EXPECT_EQ(Frac_Param, saved.frac_param);
}

// ---------------------------------------------------------------------------
// Model names

TEST_F(ParameterFileTest, NamesAreResolvedAgainstTheModelSets) {
    // The rule shown here is that an unknown name leaves the choice in memory as it was and is
    // noted in the debug pane, while the load itself succeeds. nil is a known value and clears the
    // choice of mineral 3.
    FillSettings(1);
    auto lines = SaveLines(dir / "n.KlvParam");
    Replace(lines, "<Fractionation_Models_3>", "  <Fractionation_Models_3>nil</Fractionation_Models_3>");
    Replace(lines, "<Fractionation_Models_2>", "  <Fractionation_Models_2>Nothing </Fractionation_Models_2>");
    // FeOx01 is in the same set as the S models but has the Fe type, so it is not accepted here.
    Replace(lines, "<ModFor_S_Oxidation ", "    <ModFor_S_Oxidation type=\"TObject\">FeOx01  </ModFor_S_Oxidation>");
    Replace(lines, "<NBuf ", "    <NBuf type=\"TObject\">qfm</NBuf>");  // exact names only
    Replace(lines, "<ModFor_NORM ", "    <ModFor_NORM type=\"TObject\">NORM_XX </ModFor_NORM>");
    Replace(lines, "<ModForVisc ", "  <ModForVisc type=\"TModelForViscosity\">giordano</ModForVisc>");
    // Only the name line of the pair is replaced; the flag line after it still says -1. The
    // unknown diagram drops out, and CD01 and CD04 remain chosen.
    Replace(lines, "<ModFor_ClassifDiagram type=\"array of TObject\">CD03",
            "    <ModFor_ClassifDiagram type=\"array of TObject\">CD99    </ModFor_ClassifDiagram>");
    // Olv99 takes the place of Olv02, so one line names an unknown model and Olv02 is left without
    // a line.
    Replace(lines, "<Olv02 ", "    <Olv99    type=\"TModel\" property=\"InCalculations_MLA\">-1</Olv99   >");
    Replace(lines, "<ReferenceBuffer", "  <ReferenceBuffer type=\"string\">Unknown</ReferenceBuffer>");
    WriteLines(dir / "n.KlvParam", lines);

    FillSettings(2);
    const TLoadState before = TLoadState::Take();
    // The note about an unknown model line appears only in this mode, as the second load below
    // shows.
    DeveloperMode = true;
    bool ds = false;
    std::string error;
    EXPECT_TRUE(LoadParametersFile(dir / "n.KlvParam", ds, error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(Fractionation_Models[3], nullptr);
    EXPECT_EQ(Fractionation_Models[2], before.models[2]);  // unchanged
    EXPECT_EQ(Fractionation_Models[1], MineralModel(1, 19));
    EXPECT_EQ(Frac_Param.fugacity.ModFor_S_Oxidation, before.frac_param.fugacity.ModFor_S_Oxidation);  // wrong role
    EXPECT_EQ(Frac_Param.fugacity.NBuf, before.frac_param.fugacity.NBuf);
    EXPECT_EQ(Frac_Param.Norm.ModFor_NORM, before.frac_param.Norm.ModFor_NORM);
    EXPECT_EQ(Frac_Param.ModForVisc, before.frac_param.ModForVisc);
    EXPECT_EQ(Frac_Param.ClassifDiagram.ModFor_ClassifDiagram,
              (std::vector<TClassif_DiagramModel*>{ByShort<TClassif_DiagramModel>(ClassifDiagramModels, "CD01"),
                                                   ByShort<TClassif_DiagramModel>(ClassifDiagramModels, "CD04")}));
    EXPECT_FALSE(MineralModel(1, 2)->inCalculations_MLA);  // cleared, and no line names it
    // The reference buffer is an exception to the rule: an unknown name is replaced by QFM, and
    // the Co-CoO that seed 2 had set is not kept.
    EXPECT_EQ(Options.ReferenceBuffer, "QFM");
    // Every name that was not taken is named in the debug pane.
    const auto notLoaded = [&](const std::string& tag, const std::string& value) {
        return tag + " \"" + value + "\" in " + (dir / "n.KlvParam") + " is not known and was not loaded.";
    };
    // The notes come in the order of the walk through the file: redox, norm, diagrams, viscosity,
    // fractionation models, model flags, options.
    std::vector<std::string> notes = {notLoaded("ModFor_S_Oxidation", "FeOx01  "),
                                      notLoaded("NBuf", "qfm"),
                                      notLoaded("ModFor_NORM", "NORM_XX "),
                                      notLoaded("ModFor_ClassifDiagram", "CD99    "),
                                      notLoaded("ModForVisc", "giordano"),
                                      notLoaded("Fractionation_Models_2", "Nothing "),
                                      "Recovered model name not recognised: Olivine; Model: Olv99",
                                      "Reference buffer \"Unknown\" is not known; QFM is used instead."};
    EXPECT_EQ(link.Texts(Kind::DebugOutput), notes);

    // Without developer mode the unknown model line is not reported.
    DeveloperMode = false;
    link.Clear();
    EXPECT_TRUE(LoadParametersFile(dir / "n.KlvParam", ds, error));
    // Entry 6 is the note about Olv99. The other seven appear in either mode.
    notes.erase(notes.begin() + 6);
    EXPECT_EQ(link.Texts(Kind::DebugOutput), notes);
}

TEST_F(ParameterFileTest, EmptyChoicesTakeTheSetsDefault) {
    FillSettings(1);
    auto lines = SaveLines(dir / "d.KlvParam");
    Replace(lines, "<ModFor_NORM ", "    <ModFor_NORM type=\"TObject\">NORM_XX </ModFor_NORM>");
    Replace(lines, "<ModFor_Zr_Saturation ", "  <ModFor_Zr_Saturation type=\"TObject\"></ModFor_Zr_Saturation>");
    WriteLines(dir / "d.KlvParam", lines);
    // With a choice in memory, an unknown name would keep it, as the test above shows. With null
    // there is nothing to keep and the set's default steps in. NORM_KD and NORM_LM are both
    // flagged, and the first one is taken.
    Frac_Param.Norm.ModFor_NORM = nullptr;
    Frac_Param.ModFor_Zr_Saturation = nullptr;
    bool ds = false;
    std::string error;
    EXPECT_TRUE(LoadParametersFile(dir / "d.KlvParam", ds, error));
    EXPECT_EQ(Frac_Param.Norm.ModFor_NORM, ByShort<TNORMModel>(NORMModels, "NORM_KD"));
    EXPECT_EQ(Frac_Param.ModFor_Zr_Saturation, ByShort(MeltSaturationModels, "ZrS02"));
}

// Names are searched only among as many models as the file's version counts. For olivine that is
// 19, so Olv20, though present in the set at place 20, is treated as unknown and the choice in
// memory stays.
TEST_F(ParameterFileTest, OnlyTheFirstModelsOfTheCountAreSearched) {
    FillSettings(1);
    auto lines = SaveLines(dir / "c.KlvParam");
    // A model added to the set after the file was written is beyond its count.
    AddModel<TModel>(*Mineral_Models[0], "Late olivine", "Olv20", TModel_type::Mineral_Melt, false);
    Replace(lines, "<Fractionation_Models_1>", "  <Fractionation_Models_1>Olv20   </Fractionation_Models_1>");
    WriteLines(dir / "c.KlvParam", lines);
    // Model 5 is not the choice the file first held, which was Olv19, so finding it after the load
    // shows that the pointer was left alone.
    Fractionation_Models[1] = MineralModel(1, 5);
    bool ds = false;
    std::string error;
    EXPECT_TRUE(LoadParametersFile(dir / "c.KlvParam", ds, error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(Fractionation_Models[1], MineralModel(1, 5));
}

// ---------------------------------------------------------------------------
// Options rules

TEST_F(ParameterFileTest, OptionsRulesForFoldersPrefixesAndExport) {
    FillSettings(1);
    Options.ExportFile = false;
    // Mixes both kinds of slash. The load is expected to keep what follows the last of either,
    // here "name".
    Options.User_prefix = "../../elsewhere/run\\name";
    auto lines = SaveLines(dir / "o.KlvParam");
    // The folder named in the file is ignored; the expected folder below is the working directory,
    // not this one.
    Replace(lines, "<Initial_Dir", "  <Initial_Dir type=\"string\">C:\\Old\\</Initial_Dir>");
    WriteLines(dir / "o.KlvParam", lines);

    FillSettings(2);
    Options.Initial_Dir.clear();
    Options.Saving_Dir.clear();
    // Destroyed at the end of the test body, before the fixture removes the folder, so the process
    // does not stay in a deleted directory.
    TWorkingDir cwd(dir.path());
    bool ds = false;
    std::string error;
    EXPECT_TRUE(LoadParametersFile("o.KlvParam", ds, error));
    EXPECT_EQ(error, "");
    EXPECT_TRUE(Options.ExportFile);
    // Asked from the system after the change. The temporary folder's path may contain a symbolic
    // link, and then its text differs from dir.path().
    const std::string here = std::filesystem::current_path().string() + "/";
    EXPECT_EQ(Options.Initial_Dir, here);
    EXPECT_EQ(Options.Saving_Dir, here);
    EXPECT_EQ(Options.Default_prefix, "Klv_Otpt");
    EXPECT_EQ(Options.User_prefix, "name");  // only the file-name part of a prefix

    // A program folder set before the load stays.
    Options.Initial_Dir = "/opt/kelvatun/";
    EXPECT_TRUE(LoadParametersFile("o.KlvParam", ds, error));
    EXPECT_EQ(Options.Initial_Dir, "/opt/kelvatun/");
    EXPECT_EQ(Options.Saving_Dir, here);
}

// When a program folder has been chosen, it decides both folders after a load, whatever
// Initial_Dir held before. The test above sets none, and there a value set before the load stays.
TEST_F(ParameterFileTest, FoldersAreTheProgramFolderChosenAtStartUp) {
    FillSettings(1);
    SaveLines(dir / "o.KlvParam");
    // Start-up chose the per-user data folder (the working folder was not writable).
    struct TFolderGuard {
        // Read when guard is created, before the folder is changed below, and put back on any exit
        // from the test.
        std::string previous = ProgramFolder();
        ~TFolderGuard() { SetProgramFolder(previous); }
    } guard;
    // The test does not create this folder; only its text is compared.
    const std::string chosen = dir / "user data/";
    SetProgramFolder(chosen);
    TWorkingDir cwd(dir.path());
    bool ds = false;
    std::string error;
    for (const std::string held : {"", "/left/from/before/"}) {
        SCOPED_TRACE(held);
        FillSettings(2);
        Options.Initial_Dir = held;  // empty as at start-up, before the defaults
        Options.Saving_Dir.clear();
        EXPECT_TRUE(LoadParametersFile("o.KlvParam", ds, error));
        EXPECT_EQ(error, "");
        EXPECT_EQ(Options.Initial_Dir, chosen);
        EXPECT_EQ(Options.Saving_Dir, chosen);
    }
}

TEST_F(ParameterFileTest, SeparatorsOfEveryUsableKindLoad) {
    // The two characters of a pair differ, as the loader requires. The last pair shows that a
    // slash is accepted as decimal separator, unlike the letters, the digit, the tab and the
    // control code in the list of refusals; the second shows that a tab is allowed as CSV
    // delimiter.
    const std::pair<char, char> pairs[] = {{';', ','}, {'\t', '.'}, {',', '.'}, {' ', '/'}};
    for (auto [csv, decimal] : pairs) {
        FillSettings(1);
        Options.CSV_Delimiter = csv;
        Options.DecimalSeparator = decimal;
        SaveLines(dir / "s.KlvParam");
        FillSettings(2);
        bool ds = false;
        std::string error;
        EXPECT_TRUE(LoadParametersFile(dir / "s.KlvParam", ds, error));
        EXPECT_EQ(error, "") << int(csv) << " " << decimal;
        EXPECT_EQ(Options.CSV_Delimiter, csv);
        EXPECT_EQ(Options.DecimalSeparator, decimal);
    }
}

// A data file that cannot be used does not make the parameter load fail. The helper load expects
// true and an empty error in each case; the problem shows as a message, and the name and
// DataFromFile are cleared.
TEST_F(ParameterFileTest, DataFileNamedInTheFile) {
    const std::string data = WriteDataFile("samples.txt");
    const std::string other = WriteDataFile("other.txt");
    const std::string notData = dir / "notes.txt";
    // Can be read, but is not laid out as a data file. The folder made below gives a read error
    // instead, and gone.txt is a missing file, so the three causes can be told apart by their
    // messages.
    WriteFileBytes(notData, "just some text\r\n");
    const std::string folder = dir / "folder.txt";
    std::filesystem::create_directory(folder);
    const std::string gone = dir / "gone.txt";

    // One parameter file per data-file name.
    FillSettings(1);
    Options.SaveDataFileNameWithParams = true;
    Options.FileWith_D_Values.clear();
    // Between the calls only the data-file name changes, so the four parameter files differ in
    // nothing else.
    auto saveNaming = [&](const std::string& dataName, const std::string& file) {
        Options.DatafileName = dataName;
        Options.DataFromFile = true;
        EXPECT_TRUE(SaveParametersFile(file));
        return file;
    };
    const std::string good = saveNaming(data, dir / "good.KlvParam");
    const std::string bad = saveNaming(notData, dir / "bad.KlvParam");
    const std::string unreadable = saveNaming(folder, dir / "unreadable.KlvParam");
    const std::string missing = saveNaming(gone, dir / "missing.KlvParam");

    auto load = [&](const std::string& file) {
        // Cleared before the load, so the checks after a call see the messages of that load alone.
        link.Clear();
        bool ds = false;
        std::string error;
        EXPECT_TRUE(LoadParametersFile(file, ds, error));
        EXPECT_EQ(error, "");
    };
    auto reset = [&] {
        // FillSettings leaves the data-file name and the samples alone, so they are emptied
        // separately. Left in place, they would count as data already loaded and the named file
        // would not be read.
        FillSettings(2);
        Options.DatafileName.clear();
        DataFile_Assemblages.clear();
    };

    // No data loaded: the named file is read.
    reset();
    load(good);
    EXPECT_TRUE(Options.DataFromFile);
    EXPECT_EQ(Options.DatafileName, data);
    ASSERT_EQ(DataFile_Assemblages.size(), 2u);
    EXPECT_EQ(Default_Assemblage.Name, "S1");
    EXPECT_TRUE(link.Texts(Kind::LineMessage).empty());

    // Not a data file: the data-file reader's box, then this notice.
    reset();
    load(bad);
    EXPECT_FALSE(Options.DataFromFile);
    EXPECT_EQ(Options.DatafileName, "");
    ASSERT_FALSE(link.Texts(Kind::LineMessage).empty());
    EXPECT_EQ(link.Texts(Kind::LineMessage).back(),
              "File " + notData + " listed in the " + bad +
                  " does not conform to Kelvatun specification for data files. Please modify the file as described "
                  "in the Kelvatun Manual and load it from the File Menu");

    // An input/output error: only the data-file reader's own box.
    reset();
    load(unreadable);
    EXPECT_FALSE(Options.DataFromFile);
    EXPECT_EQ(Options.DatafileName, "");
    EXPECT_EQ(link.Texts(Kind::LineMessage).size(), 1u);
    // rfind with position 0 tests whether the text begins with the folder's message; the rest of
    // the text is not checked.
    EXPECT_EQ(link.Texts(Kind::LineMessage)[0].rfind("An error reading from " + folder, 0), 0u);

    // The named file is missing.
    reset();
    load(missing);
    EXPECT_FALSE(Options.DataFromFile);
    EXPECT_EQ(Options.DatafileName, "");
    EXPECT_EQ(link.Texts(Kind::LineMessage),
              std::vector<std::string>{"File " + gone + " cannot be found at the location saved in the parameters file " +
                                       missing + ". Please locate the file and load it from the File Menu"});

    // Data already loaded: kept, with a notice; the rollback copy reads its file anyway.
    // (The data file writes its numbers with a decimal point.)
    reset();
    Options.DecimalSeparator = '.';
    ASSERT_TRUE(ReadDataFile(other));
    // Samples, name and flag together make up the state of a program with another data file open.
    Options.DatafileName = other;
    Options.DataFromFile = true;
    const TLoadState loaded = TLoadState::Take();
    load(good);
    EXPECT_EQ(Options.DatafileName, other);
    EXPECT_TRUE(Options.DataFromFile);
    EXPECT_TRUE(DataFile_Assemblages == loaded.samples);
    EXPECT_EQ(link.Texts(Kind::LineMessage),
              std::vector<std::string>{"File " + data + " listed in the " + good +
                                       " was not loaded automatically, as a different file with data is already "
                                       "loaded.\rIf required, use the 'Open Data File' menu option to load this data "
                                       "file."});
    // The content is the same as good, so the name Paramtemp.xml alone makes the difference: the
    // data file is now read although other data is loaded, and no notice appears.
    std::filesystem::copy_file(good, dir / "Paramtemp.xml");
    TWorkingDir cwd(dir.path());
    load("Paramtemp.xml");
    EXPECT_EQ(Options.DatafileName, data);
    EXPECT_EQ(Default_Assemblage.Name, "S1");
    EXPECT_TRUE(link.Texts(Kind::LineMessage).empty());
}

// The data file a parameter file names is read with the delimiter and the
// decimal separator that the same file sets, not with those in force before.
TEST_F(ParameterFileTest, DataFileIsReadWithTheSeparatorsOfTheFile) {
    const std::string data = dir / "comma.csv";
    // The commas are decimal commas, so 50,5 stands for 50.5. With the comma delimiter in force
    // before the load this row would be split inside its numbers, so right values show that the
    // separators were set before the data file was read.
    WriteFileBytes(data, "Name;SiO2;TiO2;Al2O3;FeO;MgO;CaO\r\n"
                         "S1;50,5;1,25;15;9,75;8;11\r\n");
    FillSettings(2);  // semicolon and comma
    Options.DatafileName = data;
    Options.SaveDataFileNameWithParams = true;
    Options.FileWith_D_Values.clear();
    const std::string path = dir / "sep.KlvParam";
    ASSERT_TRUE(SaveParametersFile(path));

    FillSettings(1);  // comma and point
    Options.DatafileName.clear();
    DataFile_Assemblages.clear();
    link.Clear();
    bool ds = false;
    std::string error;
    EXPECT_TRUE(LoadParametersFile(path, ds, error));
    EXPECT_EQ(error, "");
    EXPECT_TRUE(link.Texts(Kind::LineMessage).empty());
    EXPECT_EQ(Options.DatafileName, data);
    EXPECT_TRUE(Options.DataFromFile);
    // Neither seed puts a semicolon here (they use a tab and |), so the value comes from reading
    // the data file during the load.
    EXPECT_EQ(Options.Delimiter, ';');
    ASSERT_EQ(DataFile_Assemblages.size(), 1u);
    const TAnalysis& melt = DataFile_Assemblages[0].Data[0];
    EXPECT_EQ(melt.Val[oSiO2], 50.5);
    EXPECT_EQ(melt.Val[oTiO2], 1.25);
    EXPECT_EQ(melt.Val[oFeO], 9.75);
}

// Data and D values are taken over while the file is still being walked, so a refusal that comes
// after them has to undo both. One file names a D-value file that does not load; the other breaks
// at ReferenceBuffer, after a good one.
TEST_F(ParameterFileTest, FailedLoadAfterDataAndDValuesRestoresEverything) {
    const std::string data = WriteDataFile("samples.txt");
    const std::string dset = dir / "set.KlvDSet";
    FillSettings(1);
    ASSERT_TRUE(SaveDValuesFile(dset, CurrentDMethods(), D_Values));
    Options.DatafileName = data;
    Options.SaveDataFileNameWithParams = true;
    const std::string path = dir / "f.KlvParam";
    auto lines = SaveLines(path);
    // A D-value file that does not load.
    const std::string badSet = dir / "bad.KlvDSet";
    // The header has two columns and the row has four.
    WriteFileBytes(badSet, "Mineral\tLi\r\nOlv\t1\t2\t3\r\n");
    Replace(lines, "<FileWith_D_Values", "  <FileWith_D_Values type=\"string\">" + badSet + "</FileWith_D_Values>");
    WriteLines(dir / "badset.KlvParam", lines);
    // A refusal after the D values loaded.
    Replace(lines, "<FileWith_D_Values", "  <FileWith_D_Values type=\"string\">" + dset + "</FileWith_D_Values>");
    // The closing tag is missing, so no value is found. As lines was edited in place, the Replace
    // before this one first had to put the good D-value file back.
    Replace(lines, "<ReferenceBuffer", "  <ReferenceBuffer type=\"string\">QFM");
    WriteLines(dir / "late.KlvParam", lines);

    FillSettings(2);
    Options.DatafileName.clear();
    // One blank sample, which can be told from an emptied list and from the two samples of
    // samples.txt.
    DataFile_Assemblages.assign(1, TAssemblage{});
    const TLoadState before = TLoadState::Take();

    bool ds = true;
    std::string error;
    link.Clear();
    EXPECT_TRUE(LoadParametersFile(dir / "badset.KlvParam", ds, error));
    EXPECT_EQ(error, "Could not load the D set from file " + badSet + ". Loading parameters is aborted.");
    EXPECT_EQ(link.Texts(Kind::LineMessage).back(), error);
    EXPECT_FALSE(ds);
    // The D values were not taken over, so there was nothing to refresh.
    EXPECT_EQ(refreshed, 0);
    EXPECT_TRUE(TLoadState::Take() == before);

    // The data file and the D values had loaded; both are undone, the dialog
    // is refreshed again, and the D-value label is left alone.
    EXPECT_TRUE(LoadParametersFile(dir / "late.KlvParam", ds, error));
    EXPECT_EQ(error, "Parameters file has a wrong format; parameter value for \"ReferenceBuffer\" is not found. "
                     "Loading aborted.");
    EXPECT_FALSE(ds);
    // The count has run since the start of the test: 0 from the first load, one refresh when the D
    // values came in and one when they were taken back.
    EXPECT_EQ(refreshed, 2);
    EXPECT_TRUE(labels.empty());
    EXPECT_TRUE(TLoadState::Take() == before);
}

// ---------------------------------------------------------------------------
// Older versions

struct OldVersion {
    // The number as in the file's version_int element and in the fixture's name, for example 403.
    int version;
    // Row of that version in ParamFileVersionTable, for example 4 for version 403. The
    // expectations depend on it, so the two have to match.
    int no;
};

// gtest finds this by argument-dependent lookup and prints the version instead of the bytes of the
// struct.
void PrintTo(const OldVersion& v, std::ostream* os) { *os << v.version; }

// Takes set-up, helpers and records from ParameterFileTest and adds the version as parameter.
class OldVersionTest : public ParameterFileTest, public ::testing::WithParamInterface<OldVersion> {};

// Most checks depend on the row number: from the stated row on the expected value is the fixture's
// own. Below it the value is either a default or what memory held before the load, and which of
// the two applies differs from field to field, as the branches show.
TEST_P(OldVersionTest, LoadsWithItsValuesAndTheDefaultsOfWhatItLacks) {
    const int v = GetParam().version;
    const int no = GetParam().no;
    const int minerals = ParamFileVersionTable[no][pvMineralsNo];
    // Trace methods per mineral in this version. The newest row has 43 + 8 = 51; the first has 37
    // traces.
    const int methods = ParamFileVersionTable[no][pvTracesNo] + ParamFileVersionTable[no][pvVolatilesNo];
    // The numbers of seed 2 lie mostly above 2000, far from those of the fixtures, so it is plain
    // whether a field was kept, read or set to a default.
    FillSettings(2);
    Options.Initial_Dir = "/opt/kelvatun/";
    const TLoadState before = TLoadState::Take();
    bool ds = true;
    std::string error;
    // Stops on failure, because the checks below mean nothing if the fixture was not loaded.
    ASSERT_TRUE(LoadParametersFile(TestDataDir() + "/params/v" + std::to_string(v) + ".KlvParam", ds, error));
    ASSERT_EQ(error, "");
    EXPECT_FALSE(ds);
    const TParameters& P = Frac_Param;
    const TParameters& B = before.frac_param;

    // Redox.
    EXPECT_EQ(P.fugacity.ModFor_Fe_Oxidation, ByShort<TOxidationModel>(MeltOxidationModels, "FeOx04"));
    // Before row 4 no S model is taken from the file, and the first of the two flagged models,
    // SOx02, is used.
    EXPECT_EQ(P.fugacity.ModFor_S_Oxidation, ByShort<TOxidationModel>(MeltOxidationModels, no >= 4 ? "SOx03" : "SOx02"));
    EXPECT_EQ(P.fugacity.NBuf, Buffer("MH"));
    EXPECT_TRUE(P.fugacity.Fe3Fo && !P.fugacity.Fe_ratio && !P.fugacity.Fe3_separate && P.fugacity.buffer);
    EXPECT_EQ(P.fugacity.A_fe3Fo, 0.25);
    EXPECT_EQ(P.fugacity.BufShift, -0.75);
    EXPECT_EQ(P.fugacity.Fe2_Fe3_const, 3.5);

    // Norm.
    const TNorm_Parameters& n = P.Norm;
    if (no < 14) {
        EXPECT_FALSE(n.norm_Fe_ratio || n.norm_fe3_0 || n.norm_fe3_Middlemost89 || n.norm_fe3_LeMaitre76_v ||
                     n.norm_fe3_LeMaitre76_p || n.use_CO2 || n.use_Na2CO3);
        // Before row 14 the norm settings are not kept from memory but set to fixed defaults, with
        // separate iron as the flag that is on.
        EXPECT_TRUE(n.norm_fe3_separate);
        EXPECT_EQ(n.norm_Fe3_FeTot_const, 0.1);
        EXPECT_EQ(n.norm_S6_Stot, 0.5);
        EXPECT_EQ(n.ModFor_NORM, ByShort<TNORMModel>(NORMModels, "NORM_LM"));  // the last default
    } else {
        EXPECT_TRUE(n.norm_Fe_ratio && !n.norm_fe3_0 && !n.norm_fe3_separate && n.use_CO2);
        EXPECT_EQ(n.norm_S6_Stot, 0.3);
        if (no == 14) {
            // Row 14 holds Fe2/Fe3, which is converted to the share of Fe3 in total iron: 1 / (1 +
            // 3) = 0.25.
            EXPECT_EQ(n.norm_Fe3_FeTot_const, 0.25);  // Fe2/Fe3 = 3
            // These two are read from row 15 on. A row 14 file leaves them as they were in memory,
            // in contrast to the defaults used for still older files.
            EXPECT_EQ(n.norm_fe3_Middlemost89, B.Norm.norm_fe3_Middlemost89);
            EXPECT_EQ(n.use_Na2CO3, B.Norm.use_Na2CO3);
            EXPECT_EQ(n.ModFor_NORM, ByShort<TNORMModel>(NORMModels, "NORM_V03"));
        } else {
            EXPECT_EQ(n.norm_Fe3_FeTot_const, 0.2);
            EXPECT_TRUE(n.norm_fe3_Middlemost89 && !n.norm_fe3_LeMaitre76_v && n.norm_fe3_LeMaitre76_p && n.use_Na2CO3);
            EXPECT_EQ(n.ModFor_NORM, ByShort<TNORMModel>(NORMModels, "NORM_BT"));
        }
    }

    // Blocks present in every version.
    EXPECT_EQ(P.output_conditions.IntofFrac, 2.5);
    EXPECT_TRUE(P.output_conditions.OutputTemp && !P.output_conditions.OutputPig);
    EXPECT_EQ(P.profile_conditions.T_reheat, 1150);
    EXPECT_EQ(P.profile_conditions.traces_choice, 2);
    EXPECT_EQ(P.stop_conditions.LastMgO, 3.5);
    EXPECT_TRUE(P.stop_conditions.StopFrac && P.stop_conditions.StopPig && !P.stop_conditions.StopMgO);
    EXPECT_TRUE(P.OlivModels.KdConst && P.OlivModels.use_Kd_olivine && !P.OlivModels.KdSD94);
    EXPECT_EQ(P.ModForDens, TModelForDensity::Nelson);
    EXPECT_EQ(P.ModForVisc, TModelForViscosity::Giordano);
    EXPECT_EQ(P.CalcStep, 0.1);
    EXPECT_TRUE(P.H2OCotectic);
    EXPECT_FALSE(P.H2Osaturated);

    // Olivine Kd: in the olivine block from 402; after CalcStep in a 400 file
    // without accuracy elements; unchanged in a 401 file that has them.
    const double kd = no >= 3 ? 0.31 : v == 400 ? 0.29 : B.OlivModels.Kd;
    const double cKd = no >= 3 ? -0.5 : v == 400 ? -0.6 : B.OlivModels.CForKd;
    EXPECT_EQ(P.OlivModels.Kd, kd);
    EXPECT_EQ(P.OlivModels.CForKd, cKd);

    // Accuracy elements.
    if (v == 400) {
        // Version 400 has no accuracy elements, and the values in memory are kept.
        EXPECT_EQ(P.Taccuracy, B.Taccuracy);
        EXPECT_EQ(P.Fluid_OVerSat_Adj_factor, B.Fluid_OVerSat_Adj_factor);
        EXPECT_EQ(P.Sulfide_Dissolution_Threshold_Adjustment, B.Sulfide_Dissolution_Threshold_Adjustment);
    } else {
        EXPECT_EQ(P.Taccuracy, 0.011);
        EXPECT_EQ(P.Fluid_OVerSat_Adj_factor, 11);
        EXPECT_EQ(P.LgfO2_accuracy, 0.0013);
        // Not kept from memory when the file lacks it: rows 2 to 9 give 1.0, and later files give
        // their own 14.
        EXPECT_EQ(P.Sulfide_Dissolution_Threshold_Adjustment, no >= 10 ? 14.0 : 1.0);
    }

    // Saturation models.
    EXPECT_EQ(P.ModFor_Fluid_Saturation, ByShort(MeltSaturationModels, no >= 5 ? "Fl06" : "Fl05"));
    // Below the stated row a default applies, but which of two flagged models is taken differs:
    // fluid and S end with the last (Fl05, SSat04), SO3 with the first (SO3S02). Zr and Ap have a
    // single default.
    EXPECT_EQ(P.ModFor_S_Saturation, ByShort(MeltSaturationModels, no >= 5 ? "SSat02" : "SSat04"));
    EXPECT_EQ(P.ModFor_SO3_Saturation, ByShort(MeltSaturationModels, no >= 8 ? "SO3S04" : "SO3S02"));
    EXPECT_EQ(P.ModFor_Zr_Saturation, ByShort(MeltSaturationModels, no >= 12 ? "ZrS03" : "ZrS02"));
    EXPECT_EQ(P.ModFor_Ap_Saturation, ByShort(MeltSaturationModels, no >= 12 ? "ApS02" : "ApS03"));
    EXPECT_EQ(P.Sulfide_saturated, no >= 5);

    // Classification.
    const TClassifDiagram_Parameters& c = P.ClassifDiagram;
    using Diagrams = std::vector<TClassif_DiagramModel*>;
    if (no < 15) {
        // Before row 15 the classification settings become defaults: separate iron, a ratio of 0.1
        // and the set's flagged diagram, CD02.
        EXPECT_TRUE(!c.ClDg_Fe_ratio && !c.ClDg_fe3_0 && c.ClDg_fe3_separate && !c.ClDg_fe3_LeMaitre76_v);
        EXPECT_EQ(c.ClDg_Fe3_FeTot_const, 0.1);
        EXPECT_EQ(c.ModFor_ClassifDiagram, Diagrams{ByShort<TClassif_DiagramModel>(ClassifDiagramModels, "CD02")});
    } else {
        EXPECT_TRUE(c.ClDg_Fe_ratio && !c.ClDg_fe3_separate && c.ClDg_fe3_LeMaitre76_v);
        EXPECT_EQ(c.ClDg_Fe3_FeTot_const, 0.15);
        EXPECT_EQ(c.ModFor_ClassifDiagram, (Diagrams{ByShort<TClassif_DiagramModel>(ClassifDiagramModels, "CD01"),
                                                     ByShort<TClassif_DiagramModel>(ClassifDiagramModels, "CD03")}));
    }

    // Plagioclase options and recharge.
    EXPECT_EQ(P.PlagModels.use_LT2004_forFe_in_Plag, no >= 8);
    // Seed 2 had switched the LT2004 flag above on (its counter is 92, and 92 + 2 is even), and a
    // file before row 8 still ends with false, so it is reset. The recharge block, by contrast, is
    // kept from memory for such files.
    EXPECT_EQ(P.PlagModels.use_WL2015_forAn_in_Plag, no >= 12);
    if (no >= 8) {
        EXPECT_TRUE(P.replenishment.Do_Recharge && P.replenishment.Use_Recharge_trigger_percent);
        EXPECT_EQ(P.replenishment.Eruption_fraction, 5);
    } else {
        EXPECT_EQ(P.replenishment, B.replenishment);
    }

    // Minerals: those of the file from it, the others without a model, their flags cleared and options kept.
    for (int i = 1; i <= MineralsNo; ++i) {
        SCOPED_TRACE(i);
        const TMineralOptions& o = SetofMineralOptions[i];
        const TSetOfModels& set = *Mineral_Models[static_cast<std::size_t>(i - 1)];
        if (i > minerals) {
            EXPECT_EQ(Fractionation_Models[i], nullptr);
            for (int k = 1; k <= set.count(); ++k) EXPECT_FALSE(MineralModel(i, k)->inCalculations_MLA);
            EXPECT_EQ(o, before.mineral_options[i]);
            continue;
        }
        // The model counts stand side by side in the row, so mineral 10 is found at
        // pvMineralModels1 + 9.
        const int inFile = ParamFileVersionTable[no][pvMineralModels1 + i - 1];
        // The fixtures choose model 2, or model 1 where the mineral has just one, and nil for
        // mineral 3.
        EXPECT_EQ(Fractionation_Models[i], i == 3 ? nullptr : MineralModel(i, std::min(2, inFile)));
        // In the fixtures the odd-numbered models are switched on. Models beyond the file's count
        // have no line there and end up off, whatever they were before.
        for (int k = 1; k <= set.count(); ++k)
            EXPECT_EQ(MineralModel(i, k)->inCalculations_MLA, k <= inFile && k % 2 == 1) << k;
        EXPECT_EQ(o.Mineral_Name, Phase_Names[i]);
        EXPECT_TRUE(o.Pressure_correction && !o.H2O_correction && o.Trace_correction && o.Comp_limit);
        EXPECT_EQ(o.Pressure_correction_coeff, 5 + i);
        EXPECT_EQ(o.H2O_correction_B, 0.75);
        // Before row 3 the polynomial terms become 0 and the correction becomes the power form;
        // the numbers that seed 2 had put there are not kept.
        EXPECT_EQ(o.H2O_corr_A_poly, no >= 3 ? 1.25 : 0.0);
        EXPECT_EQ(o.H2O_corr_C_poly, no >= 3 ? 3.75 : 0.0);
        EXPECT_EQ(o.ModForH2O_corr, no >= 3 ? TModelForH2O_Corrections::Almeev2012 : TModelForH2O_Corrections::Power_f);
        EXPECT_EQ(o.LastT_lim, 900 + i);
        EXPECT_EQ(o.Frac_Percent, 100 - i);
        // Goes through the elements the program has now. Those beyond the file's count keep the
        // method from memory; within it the odd ones are Kd and the even ones Tr03, padded to
        // eight characters.
        for (int j = 1; j <= ModelElementsNo; ++j)
            EXPECT_EQ(o.TraceCalcMethod[j], j > methods      ? before.mineral_options[i].TraceCalcMethod[j]
                                            : j % 2 == 1 ? "Kd"
                                                         : "Tr03    ")
                << j;
    }

    // The sample on the main window.
    const TConditions& cd = Default_Assemblage.Parameters;
    EXPECT_EQ(cd.pressure.value, 2.5);
    EXPECT_TRUE(cd.pressure.Pressure_Grad && !cd.pressure.Pressure_step);
    EXPECT_EQ(cd.pressure.steps[6][1], 9.0);
    EXPECT_EQ(cd.pressure.steps[6][2], 60.0);
    EXPECT_EQ(cd.LgfO2, -8.5);
    EXPECT_EQ(Default_Assemblage.MI_param.Host_comp, 88.5);
    EXPECT_EQ(Default_Assemblage.MI_param.Comments, "old file " + std::to_string(v));

    // Options.
    const TOptions& o = Options;
    EXPECT_FALSE(o.DataFromFile);
    // These two switches are left alone by a load of any version here, as in the read-back test.
    EXPECT_EQ(o.StopParamsFromFile, before.options.StopParamsFromFile);
    EXPECT_EQ(o.PressureFromFile, before.options.PressureFromFile);
    EXPECT_TRUE(o.ExportFile);
    EXPECT_TRUE(o.WholeFile);
    EXPECT_EQ(o.Initial_Dir, "/opt/kelvatun/");
    EXPECT_EQ(o.Default_prefix, "Klv_Otpt");
    EXPECT_EQ(o.User_prefix, "myrun");
    EXPECT_EQ(o.Delimiter, '\t');
    EXPECT_EQ(o.SaveDataFileNameWithParams, no >= 4);
    EXPECT_FALSE(o.SaveDsFileNameWithParams);
    // Files before row 6 end with a comma as CSV delimiter and QFM as reference buffer, although
    // seed 2 had set a semicolon and Co-CoO.
    EXPECT_EQ(o.CSV_Delimiter, no >= 6 ? ';' : ',');
    EXPECT_EQ(o.DecimalSeparator, '.');
    EXPECT_EQ(o.ReferenceBuffer, no >= 6 ? "Ni-NiO" : "QFM");
    // Here the older files end with true and the newer fixtures hold false. The two output
    // switches below follow the same pattern with row 10 as the border, and UseComponentsOnScreen
    // runs the opposite way.
    EXPECT_EQ(o.ApplyCorrectionsToALLModels, no < 8);
    EXPECT_EQ(o.UseComponentsOnScreen, no >= 10);
    EXPECT_EQ(o.OutputElementsToFiles, no < 10);
    EXPECT_EQ(o.OutputCumulateToFiles, no < 10);
}

// Covers rows 1 to 15. Version 426 in row 16 is covered by the tests above, which write their own
// files. A further version needs a pair here and a fixture file named v and its number.
INSTANTIATE_TEST_SUITE_P(Versions, OldVersionTest,
                         ::testing::Values(OldVersion{400, 1}, OldVersion{401, 2}, OldVersion{402, 3},
                                           OldVersion{403, 4}, OldVersion{404, 5}, OldVersion{405, 6},
                                           OldVersion{406, 7}, OldVersion{410, 8}, OldVersion{411, 9},
                                           OldVersion{420, 10}, OldVersion{421, 11}, OldVersion{422, 12},
                                           OldVersion{423, 13}, OldVersion{424, 14}, OldVersion{425, 15}),
                         [](const ::testing::TestParamInfo<OldVersion>& info) {
                             // Names the tests v400 to v425 instead of by index; gtest accepts
                             // only letters, digits and underscores in such a name.
                             return std::string("v").append(std::to_string(info.param.version));
                         });

// Uses plain TEST, since it needs neither model sets nor files, only the table and its copy.
TEST(ParameterFileVersions, TableRowsAndTheirCopy) {
    // Spot values of the table, and the run-time copy after a change.
    EXPECT_EQ(ParamFileVersionTable[1][pvVersion_int], 400);
    EXPECT_EQ(ParamFileVersionTable[1][pvTracesNo], 37);
    EXPECT_EQ(ParamFileVersionTable[8][pvVersion_int], 410);
    EXPECT_EQ(ParamFileVersionTable[16][pvMeltSaturationModels], 26);
    // Offset 9 is mineral 10, whose nine models match the count that BuildTestModelSets uses.
    EXPECT_EQ(ParamFileVersionTable[16][pvMineralModels1 + 9], 9);
    // Spoils one cell, so that the comparison can succeed only if the copy is made anew. It also
    // leaves the copy right for whatever runs next.
    ParamFileVersions[16][pvVersion_int] = 0;
    CopyParamFileVersionTable();
    EXPECT_TRUE(ParamFileVersions == ParamFileVersionTable);
}

}  // namespace
