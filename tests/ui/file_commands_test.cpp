// The parameter-file and data-file commands of the File and Tools menus.

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "program/program_defaults.h"
#include "files/data_file.h"
#include "files/parameter_file.h"
#include "files/parameter_file_support.h"
#include "ui/form_utils.h"
#include "ui/widgets.h"
#include "ui_test_support.h"

namespace klv::test {
namespace {

namespace fs = std::filesystem;

// Runs the main window's file handlers against real files in a per-test folder and compares the
// results with the program's global settings and the text in the widgets. A test queues file names
// in dialogs.openNames or dialogs.saveNames, calls a handler, then checks Options, Frac_Param,
// Default_Assemblage and DataFile_Assemblages together with labels, grids and panes. A handler
// that asks for a name while the queue is empty sees a cancelled dialog. Message boxes gather in
// dialogs.Information() until a test clears them, so tests with several steps either clear the
// list or compare its size with an earlier one.
class FileCommandsTest : public WindowTest {
protected:
    // Model sets with the counts of the newest parameter-file version, so
    // that the files the program writes read back.
    void PrepareWindow(Tfrm_main&) override { paramtest::BuildTestModelSets(); }

    // The temporary stream is destroyed at the end of its statement, so the file is flushed and
    // closed before the path is returned and a handler can open it at once. Binary mode keeps the
    // \r\n line ends exactly as the test wrote them. The name is appended directly to Dir(), which
    // must therefore end in a separator.
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = Dir() + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Binary mode again, so that text which is read, patched and written back differs from the
    // source only in the patched bytes.
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    QString Label(const char* name) { return Control<QLabel>(name)->text(); }
    QString DebugPane() { return Control<QPlainTextEdit>("Debug_output")->toPlainText(); }
    // The row is fixed at 1, the row of the grid where these tests expect the oxide values; col
    // counts from 0.
    QString Cell(const char* grid, int col) { return Control<TStringGrid>(grid)->Cells(col, 1); }

    // Two samples whose first differs from the default melt.
    std::string DataFile() {
        // Each call rewrites the same samples.csv and returns the same path, so a test may call it
        // again to reload the file.
        return Write("samples.csv",
                     "Name,SiO2,TiO2,Al2O3,FeO,MgO,CaO,Na2O,K2O\r\n"
                     "S1,48.5,1.2,14.8,10.1,9.3,11.7,2.6,0.3\r\n"
                     "S2,51.0,0.9,16.0,8.0,7.0,10.0,3.0,0.5\r\n");
    }
};

TEST_F(FileCommandsTest, OpenDataFileShowsTheFirstSample) {
    const std::string file = DataFile();
    dialogs.openNames.push_back(QString::fromStdString(file));
    // Set beforehand so that the check below can see the handler clear it when a new file is read.
    Options.WholeFile = true;
    window->OpenDataFile();
    // Has to be an ASSERT, because the next lines index the first request.
    ASSERT_EQ(dialogs.openRequests.size(), 1u);
    EXPECT_EQ(dialogs.openRequests[0].Filter, "Data files (*.csv, *.dat)|*.csv; *dat|All files (*.*)|*.*");
    EXPECT_EQ(dialogs.openRequests[0].Directory.toStdString(), Options.Initial_Dir);
    EXPECT_TRUE(Options.DataFromFile);
    EXPECT_EQ(Options.DatafileName, file);
    EXPECT_FALSE(Options.WholeFile);
    EXPECT_EQ(DataFile_Assemblages.size(), 2u);
    // One load has to fill the composition grids of several pages, not just the one on show.
    for (const char* grid : {"edt_compos_3", "edt_compos_2", "edt_compos_1"}) {
        EXPECT_EQ(Cell(grid, 0), "48.50") << grid;
        EXPECT_EQ(Cell(grid, 1), "1.20");
        // Values are placed by oxide, not by file order: FeO is the fourth oxide in the file
        // (index 3) but belongs in grid column 4, and MgO moves from index 4 to column 6.
        EXPECT_EQ(Cell(grid, 4), "10.10");
        EXPECT_EQ(Cell(grid, 6), "9.30");
    }
}

TEST_F(FileCommandsTest, MissingOrCancelledDataFile) {
    // The name is queued but no such file is written, so the dialog succeeds and the handler
    // itself must notice that the file is absent.
    dialogs.openNames.push_back(QString::fromStdString(Dir() + "none.csv"));
    // Stands in for an earlier load. Only the two options are checked here, so no analyses need to
    // be read.
    Options.DataFromFile = true;
    Options.DatafileName = "old.csv";
    window->OpenDataFile();
    EXPECT_EQ(dialogs.Information(), QStringList{QString::fromStdString("File " + Dir() + "none.csv does not exists.")});
    // Nothing was read: the file loaded before stays.
    EXPECT_TRUE(Options.DataFromFile);
    EXPECT_EQ(Options.DatafileName, "old.csv");

    // The first call used up the only queued name, so the next one is a cancel. Unlike a refused
    // file, a cancel does clear WholeFile.
    Options.WholeFile = true;
    window->OpenDataFile();  // cancelled
    EXPECT_FALSE(Options.WholeFile);
    // Still the one box from the absent file: cancelling says nothing.
    EXPECT_EQ(dialogs.Information().size(), 1);
}

TEST_F(FileCommandsTest, RefusedLinesAreListedInTheResultsPaneAndCounted) {
    const std::string file = Write("damaged.csv",
                                   "Name,SiO2,FeO,MgO,CaO\r\n"
                                   "S1,50,9,8,11\r\n"
                                   "S2,49,5,9,8,11\r\n"       // a decimal comma
                                   "S3,50,9,-8,11\r\n"        // a negative content
                                   "S4,50,9,eight,11\r\n");   // a text in a number field
    dialogs.openNames.push_back(QString::fromStdString(file));
    window->OpenDataFile();
    EXPECT_TRUE(Options.DataFromFile);
    EXPECT_EQ(DataFile_Assemblages.size(), 1u);
    const QStringList pane = Control<QPlainTextEdit>("txt_output")->toPlainText().split('\n');
    // contains() on a string list matches whole lines, so the two leading spaces and the full
    // wording have to agree.
    for (const char* line : {"  Line 3, analysis S2: refused, it has 6 fields where the header has 5 (a number with "
                             "a decimal comma?)",
                             "  Line 4, analysis S3: refused, values for Si, Fe, Mg or Ca are missing",
                             "  Line 5, analysis S4: refused, values for Si, Fe, Mg or Ca are missing"})
        EXPECT_TRUE(pane.contains(line)) << line << "\n" << pane.join('\n').toStdString();
    // The box gives only the totals, 1 loaded and 3 refused, and points to the pane for the
    // details.
    EXPECT_EQ(dialogs.Information(),
              QStringList{QString::fromStdString(file + ": 1 analysis loaded; 3 lines were refused. The results pane "
                                                        "lists them.")});
}

TEST_F(FileCommandsTest, UnreadableDataFileLeavesNoFileChosen) {
    // A header with no line after it. Nothing was loaded before, so a failed read must leave the
    // file options in their empty state.
    const std::string file = Write("empty.csv", "Name,SiO2\r\n");
    dialogs.openNames.push_back(QString::fromStdString(file));
    window->OpenDataFile();
    EXPECT_FALSE(Options.DataFromFile);
    EXPECT_TRUE(Options.DatafileName.empty());
    ASSERT_FALSE(dialogs.Information().isEmpty());
    EXPECT_TRUE(dialogs.Information().back().startsWith(QString::fromStdString(file)));  // the reader's reason
}

// A column whose header name the reader does not know is named in the results
// pane when the file loads, so that a water column that is not read is seen.
TEST_F(FileCommandsTest, ColumnsNotReadAreNamedInTheResultsPane) {
    // The unknown column does not cause a refusal: Si, Fe, Mg and Ca are all present, so S1 loads
    // and only the last column is left out.
    const std::string file = Write("wet.csv",
                                   "Name,SiO2,FeO,MgO,CaO,H2O wt%\r\n"
                                   "S1,50,9,8,11,2.5\r\n");
    dialogs.openNames.push_back(QString::fromStdString(file));
    window->OpenDataFile();
    ASSERT_TRUE(Options.DataFromFile);
    const QStringList pane = Control<QPlainTextEdit>("txt_output")->toPlainText().split('\n');
    const QString line =
        QString::fromStdString("Data file " + file + ": header field not recognised, its column not read: H2O wt%.");
    EXPECT_TRUE(pane.contains(line)) << pane.join('\n').toStdString();
}

// A file that cannot be used changes nothing: the analyses loaded before, their
// file's name in the title, the sample on screen and the commands that work on
// the whole file stay; the box says why the new file was refused.
TEST_F(FileCommandsTest, ARefusedDataFileKeepsTheFileLoadedBefore) {
    // Loads a good file first and asserts the title and the enabled control, so that the checks in
    // the loop compare with a state known to have been reached.
    const std::string good = DataFile();
    dialogs.openNames.push_back(QString::fromStdString(good));
    window->OpenDataFile();
    ASSERT_TRUE(Options.DataFromFile);
    const QString title = window->windowTitle();
    ASSERT_TRUE(title.contains(QString::fromStdString("Input from: " + good)));
    ASSERT_TRUE(Control<QWidget>("chk_all_file_3")->isEnabled());
    struct Case {
        const char* file;
        std::string text;
        std::string why;  // in the box
    };
    // In shifted.csv the decimal comma and the empty K2O make 7 fields against 6 in the header. If
    // the empty last field were dropped, the count would match and the values would slide by one
    // column, with FeO read as 5 and MgO as 9. In header.csv the only line after the header is
    // blank, which does not count as a line.
    const std::vector<Case> cases = {
        // Quoted numbers with a decimal comma: the line is refused, not read cut short.
        {"quoted.csv", "\"Name\",\"SiO2\",\"FeO\",\"MgO\",\"CaO\"\r\n\"S9\",\"50,47\",\"9,1\",\"8\",\"11\"\r\n",
         "no line could be read"},
        {"shifted.csv", "Name,SiO2,FeO,MgO,CaO,K2O\r\nS9,50,5,9,8,11,\r\n", "no line could be read"},
        {"header.csv", "Name,SiO2,FeO,MgO,CaO,K2O\r\n\r\n", "it holds no line after its header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Cleared in each pass so that the single box expected below belongs to this case alone.
        dialogs.information.clear();
        dialogs.openNames.push_back(QString::fromStdString(Write(c.file, c.text)));
        window->OpenDataFile();
        EXPECT_TRUE(Options.DataFromFile);
        EXPECT_EQ(Options.DatafileName, good);
        EXPECT_EQ(DataFile_Assemblages.size(), 2u);
        // The sample on screen is a separate global from the loaded list, so both are checked for
        // being left alone.
        EXPECT_EQ(Default_Assemblage.Name, "S1");
        EXPECT_EQ(Cell("edt_compos_3", 0), "48.50");
        EXPECT_TRUE(window->windowTitle().contains(QString::fromStdString("Input from: " + good)));
        for (const char* name : {"chk_all_file_3", "Select_Analysis_3"})
            EXPECT_TRUE(Control<QWidget>(name)->isEnabled()) << name;
        ASSERT_EQ(dialogs.Information().size(), 1);
        const std::string box = dialogs.Information()[0].toStdString();
        EXPECT_NE(box.find(c.why), std::string::npos) << box;
        // The box must also tell the user that the 2 earlier analyses are still in use, whatever
        // the reason for the refusal was.
        EXPECT_TRUE(box.ends_with("Nothing was loaded. The 2 analyses loaded before stay loaded.")) << box;
    }
}

// A refused file changes no setting: "Calculate all analyses" stays ticked,
// so that the next run still covers every analysis loaded before; a file that
// is read starts with one analysis.
TEST_F(FileCommandsTest, ARefusedDataFileKeepsCalculateAllAnalysesTicked) {
    // Six analyses, so that the count cannot be confused with the 2 of samples.csv, which is
    // loaded at the end.
    std::string six = "Name,SiO2,TiO2,Al2O3,FeO,MgO,CaO,Na2O,K2O\r\n";
    for (int i = 1; i <= 6; ++i)
        six.append("S").append(std::to_string(i)).append(",48.5,1.2,14.8,10.1,9.3,11.7,2.6,0.3\r\n");
    dialogs.openNames.push_back(QString::fromStdString(Write("six.csv", six)));
    window->OpenDataFile();
    ASSERT_EQ(DataFile_Assemblages.size(), 6u);
    auto* all = Control<QCheckBox>("chk_all_file_3");
    // Clicks the box instead of setting the option, so that the check mark and Options.WholeFile
    // start out in agreement through the window's own handler.
    all->click();
    ASSERT_TRUE(Options.WholeFile);
    // The lines of bad_lines.csv fail in three ways: S1 has 2 fields, S2 has 5 but no SiO2, and S3
    // has 6. An empty text marks a file that is not to be written at all.
    const std::pair<const char*, std::string> refused[] = {
        {"header.csv", "Name,SiO2,FeO,MgO,CaO,K2O\r\n"},
        {"quoted.csv", "\"Name\",\"SiO2\",\"FeO\",\"MgO\",\"CaO\"\r\n\"S9\",\"50,47\",\"9,1\",\"8\",\"11\"\r\n"},
        {"bad_lines.csv", "Name,SiO2,FeO,MgO,CaO\r\nS1,50\r\nS2,,9,8,11\r\nS3,50,9,8,11,7\r\n"},
        {"missing.csv", ""},
    };
    for (const auto& [file, text] : refused) {
        SCOPED_TRACE(file);
        dialogs.information.clear();
        const std::string path = text.empty() ? Dir() + file : Write(file, text);
        dialogs.openNames.push_back(QString::fromStdString(path));
        window->OpenDataFile();
        ASSERT_EQ(dialogs.Information().size(), 1);
        // The absent file gets a box of its own with different wording, so only the number of
        // boxes is checked for it.
        if (!text.empty()) {
            EXPECT_TRUE(dialogs.Information()[0].endsWith("The 6 analyses loaded before stay loaded."))
                << dialogs.Information()[0].toStdString();
        }
        EXPECT_EQ(DataFile_Assemblages.size(), 6u);
        EXPECT_TRUE(Options.WholeFile);
        EXPECT_TRUE(all->isChecked());
        EXPECT_TRUE(all->isEnabled());
    }
    // The counterpart: a readable file replaces the 6 analyses with 2 and unticks the box, which
    // shows that the loop above kept the tick because of the refusals.
    dialogs.openNames.push_back(QString::fromStdString(DataFile()));
    window->OpenDataFile();
    EXPECT_EQ(DataFile_Assemblages.size(), 2u);
    EXPECT_FALSE(Options.WholeFile);
    EXPECT_FALSE(all->isChecked());
}

// Thousands of refused lines: both panes name the first few hundred and count
// the rest.
TEST_F(FileCommandsTest, ThousandsOfRefusedLinesAreCountedNotListed) {
    std::string text = "Name,SiO2,FeO,MgO,CaO\r\nS0,50,9,8,11\r\n";
    for (int i = 1; i <= 2000; ++i) text.append("S").append(std::to_string(i)).append(",50.25\r\n");
    const std::string file = Write("many.csv", text);
    dialogs.openNames.push_back(QString::fromStdString(file));
    window->OpenDataFile();
    EXPECT_EQ(DataFile_Assemblages.size(), 1u);
    // With the limit of 300 that the box names below, this is 2000 - 300 = 1700. The limit must
    // stay below 2000 here, since the subtraction is unsigned.
    const std::size_t more = 2000 - DataFileListedLines;
    const QString counted = QString::fromUtf8("\xE2\x80\xA6 and ") + QString::number(more) + " more lines refused";
    const QStringList results = Control<QPlainTextEdit>("txt_output")->toPlainText().split('\n');
    // filter() keeps lines that contain the text, with case respected, so the closing count line,
    // which has "lines" in lower case, is not included in the number.
    EXPECT_EQ(results.filter("  Line ").size(), static_cast<qsizetype>(DataFileListedLines));
    EXPECT_TRUE(results.contains("  Line 3, analysis S1: refused, it has 2 fields where the header has 5"));
    EXPECT_TRUE(results.contains("  " + counted)) << results.last().toStdString();
    const QStringList debug = DebugPane().split('\n');
    EXPECT_EQ(debug.filter(" does not have the expected number of columns: skipped").size(),
              static_cast<qsizetype>(DataFileListedLines));
    // The same closing line as in the results pane, but without the two-space indent.
    EXPECT_TRUE(debug.contains(counted));
    EXPECT_EQ(dialogs.Information(),
              QStringList{QString::fromStdString(file + ": 1 analysis loaded; 2000 lines were refused. The results "
                                                        "pane lists the first 300.")});
}

TEST_F(FileCommandsTest, SaveResetAndLoadParameters) {
    // The three values live in three different globals, and each differs from its program default,
    // so the round trip shows that every one of these parts is written and read.
    Frac_Param.CalcStep = 0.5;
    Default_Assemblage.Parameters.pressure.value = 2.5;
    Options.CSV_Delimiter = ';';
    const std::string file = Dir() + "mine.KlvParam";
    dialogs.saveNames.push_back(QString::fromStdString(file));
    window->SaveParameterstofile1Click();
    ASSERT_EQ(dialogs.saveRequests.size(), 1u);
    EXPECT_EQ(dialogs.saveRequests[0].Filter, "Kelvatun Parameters Files |*.KlvParam");
    EXPECT_EQ(dialogs.saveRequests[0].DefaultSuffix, "KlvParam");
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(Label("Lbl_Parameters"), "Parameters: last saved to mine.KlvParam");
    EXPECT_TRUE(DebugPane().contains(QString::fromStdString("Parameters file \"" + file + "\" saved successfuly")));

    // The reset between saving and loading is what gives the load checks their meaning: without it
    // the values would still be there even if loading did nothing.
    window->R1Click();
    EXPECT_EQ(Frac_Param.CalcStep, 0.01);
    EXPECT_EQ(Options.CSV_Delimiter, ',');
    EXPECT_EQ(Label("Lbl_Parameters"), "Parameters: Program Default Set");
    // endsWith() checks that this is the newest message, where contains() would also accept an
    // older one.
    EXPECT_TRUE(DebugPane().endsWith("Parameters have been reset to Program defaults"));

    dialogs.openNames.push_back(QString::fromStdString(file));
    window->LoadParametersfromfile1Click();
    EXPECT_EQ(Frac_Param.CalcStep, 0.5);
    EXPECT_EQ(Default_Assemblage.Parameters.pressure.value, 2.5);
    EXPECT_EQ(Options.CSV_Delimiter, ';');
    EXPECT_EQ(Label("Lbl_Parameters"), "Parameters: last loaded from mine.KlvParam");
    EXPECT_EQ(Label("Lbl_D"), "D values: not set");
    EXPECT_TRUE(DebugPane().endsWith(QString::fromStdString("Parameters file \"" + file + "\" loaded successfuly")));
    // Saving, resetting and loading all report through the label and the debug pane; a success
    // must not open a box.
    EXPECT_TRUE(dialogs.Information().isEmpty()) << dialogs.Information().join("|").toStdString();
}

TEST_F(FileCommandsTest, AParameterFileNamingADataFileShowsItsSamples) {
    dialogs.openNames.push_back(QString::fromStdString(DataFile()));
    window->OpenDataFile();
    // With this switch on, the data file's name goes into the parameter file, which is what lets
    // the later load find the samples.
    Options.SaveDataFileNameWithParams = true;
    const std::string file = Dir() + "with_data.KlvParam";
    dialogs.saveNames.push_back(QString::fromStdString(file));
    window->SaveParameterstofile1Click();
    window->R1Click();
    // The default melt is back on screen with 50.00, so the 48.50 seen later can only come from
    // reading the data file again.
    ASSERT_EQ(Cell("edt_compos_3", 0), "50.00");
    dialogs.openNames.push_back(QString::fromStdString(file));
    // Only the parameter file was queued; its data file is opened by name, with no second dialog.
    window->LoadParametersfromfile1Click();
    EXPECT_TRUE(Options.DataFromFile);
    EXPECT_EQ(DataFile_Assemblages.size(), 2u);
    EXPECT_EQ(Cell("edt_compos_3", 0), "48.50");
    EXPECT_EQ(Cell("edt_compos_4", 4), "10.10");
}

// Loading parameters saves the settings as a parameter set first, which
// forgets the names whose "save the name" switch is off: the data file the
// loaded set names is then read even though another one was loaded.
TEST_F(FileCommandsTest, LoadingParametersReadsTheirDataFileWhenTheNameIsNotKept) {
    // Three analyses starting at 45.0 SiO2, so both the count and the first cell tell this file
    // from samples.csv.
    const std::string other = Write("other.csv",
                                    "Name,SiO2,TiO2,Al2O3,FeO,MgO,CaO,Na2O,K2O\r\n"
                                    "T1,45.0,2.0,13.0,12.0,11.0,10.0,2.0,0.4\r\n"
                                    "T2,46.0,2.0,13.0,12.0,11.0,10.0,2.0,0.4\r\n"
                                    "T3,47.0,2.0,13.0,12.0,11.0,10.0,2.0,0.4\r\n");
    // The name is only set, not loaded, and the file is written by a direct call, so no dialog or
    // window handler is involved in preparing it.
    Options.DatafileName = other;
    Options.SaveDataFileNameWithParams = true;
    const std::string file = Dir() + "names_other.KlvParam";
    ASSERT_TRUE(SaveParametersFile(file));

    for (const bool keepName : {false, true}) {
        SCOPED_TRACE(keepName ? "name kept" : "name not kept");
        // Boxes are counted from here because the list is not cleared between the two passes.
        const auto shown = dialogs.Information().size();
        dialogs.openNames.push_back(QString::fromStdString(DataFile()));
        // Loaded again in each pass, since the first pass ends with other.csv in memory.
        window->OpenDataFile();
        ASSERT_EQ(DataFile_Assemblages.size(), 2u);
        // Changes only the switch in the running program; the one stored in the parameter file
        // stays on. The running switch decides whether the current data file's name is forgotten
        // before the load.
        Options.SaveDataFileNameWithParams = keepName;
        dialogs.openNames.push_back(QString::fromStdString(file));
        window->LoadParametersfromfile1Click();
        // With the name kept, the program still holds samples.csv when the set asks for other.csv:
        // the 2 loaded analyses win and one notice appears. With the name forgotten, other.csv is
        // read without a box and its 3 analyses take over.
        if (keepName) {
            // The loaded data stay, with the reader's notice.
            EXPECT_EQ(Options.DatafileName, Dir() + "samples.csv");
            EXPECT_EQ(DataFile_Assemblages.size(), 2u);
            ASSERT_EQ(dialogs.Information().size(), shown + 1);
            EXPECT_TRUE(dialogs.Information().back().contains("was not loaded automatically"));
        } else {
            EXPECT_EQ(Options.DatafileName, other);
            EXPECT_TRUE(Options.DataFromFile);
            EXPECT_EQ(DataFile_Assemblages.size(), 3u);
            EXPECT_EQ(Cell("edt_compos_3", 0), "45.00");
            EXPECT_EQ(dialogs.Information().size(), shown) << dialogs.Information().join("|").toStdString();
        }
    }
}

TEST_F(FileCommandsTest, AFailedLoadLeavesTheSettingsAsTheyWere) {
    // A file of the right kind but of an unknown version, then one that is no
    // parameter file at all.
    const std::string good = Dir() + "good.KlvParam";
    ASSERT_TRUE(SaveParametersFile(good));
    std::string text = Read(good);
    const std::string versionLine = "426</version_int>";
    // Must be an ASSERT: replace() throws when given npos as its position.
    ASSERT_NE(text.find(versionLine), std::string::npos);
    // Replaces just the three digits of 426 and leaves the rest valid, so the version is the only
    // reason for a refusal.
    text.replace(text.find(versionLine), 3, "999");
    const std::string newer = Write("newer.KlvParam", text);
    const std::string garbage = Write("garbage.KlvParam", "this is no parameter file\r\n");

    // Changed after the good file was written, so these values differ from those in the file. A
    // load that applied some settings before failing would show up as a difference.
    Frac_Param.CalcStep = 0.75;
    Options.User_prefix = "kept";
    Default_Assemblage.Data[0].Val[oMgO] = 7.77;
    SetofMineralOptions[3].Frac_Percent = 40;
    // Copies of each group of settings, taken after the edits and compared as a whole below, so a
    // change in a field the test does not name is caught too.
    const TParameters param = Frac_Param;
    const TOptions options = Options;
    const TAssemblage onScreen = Default_Assemblage;
    const TSetOfMineralOptions minerals = SetofMineralOptions;
    const TFractionationModels models = Fractionation_Models;
    const auto volatiles = Selected_Volatiles;
    // A text the program would not write itself, so any update of the label after a failed load is
    // visible.
    window->Control<QLabel>("Lbl_Parameters")->setText("Parameters: before");

    for (const std::string& file : {newer, garbage}) {
        SCOPED_TRACE(file);
        const auto shown = dialogs.Information().size();
        dialogs.openNames.push_back(QString::fromStdString(file));
        window->LoadParametersfromfile1Click();
        // Each failure adds exactly one box, counted from the start of its own pass.
        EXPECT_EQ(dialogs.Information().size(), shown + 1);  // the loader's message
        EXPECT_TRUE(Frac_Param == param);
        EXPECT_TRUE(Options == options);
        EXPECT_TRUE(Default_Assemblage == onScreen);
        EXPECT_TRUE(SetofMineralOptions == minerals);
        EXPECT_TRUE(Fractionation_Models == models);
        EXPECT_EQ(Selected_Volatiles, volatiles);
        EXPECT_EQ(Label("Lbl_Parameters"), "Parameters: before");
    }
}

TEST_F(FileCommandsTest, TheDefaultSet) {
    // Without a default file: a message, then the program defaults.
    Frac_Param.CalcStep = 0.3;
    // No default file has been saved yet in this test, so the handler has to fall back to the
    // program defaults and say so.
    window->LoadDefaultSetofParameters1Click();
    EXPECT_EQ(dialogs.Information(),
              QStringList{"File Default.KlvParam could not be loaded.\nLoading Program Default Paramaters instead"});
    EXPECT_EQ(Frac_Param.CalcStep, 0.01);

    // Differs from both the default 0.01 and the earlier 0.3, so finding 0.2 later proves that it
    // came from the file.
    Frac_Param.CalcStep = 0.2;
    window->SaveParametersasDefault1Click();
    ASSERT_TRUE(fs::exists(Dir() + "Default.KlvParam"));
    EXPECT_EQ(Label("Lbl_Parameters"), "Parameters: last saved to Default.KlvParam");
    EXPECT_TRUE(DebugPane().endsWith("Parameters file \"Default.KlvParam\" saved successfuly"));

    window->R1Click();
    EXPECT_EQ(Frac_Param.CalcStep, 0.01);
    window->LoadDefaultSetofParameters1Click();
    EXPECT_EQ(Frac_Param.CalcStep, 0.2);
    EXPECT_EQ(Label("Lbl_Parameters"), "Parameters: last loaded from Default.KlvParam");
    EXPECT_EQ(Label("Lbl_D"), "D values: not set");
    EXPECT_TRUE(DebugPane().endsWith("Parameters file \"Default.KlvParam\" loaded successfuly"));

    // The next start-up reads it too, silently.
    window->close();
    // The old window is handed over and ended before the globals are reset. The reset then removes
    // the 0.2 from memory, so the new start can only get it from Default.KlvParam.
    EndProgram(std::move(window));
    ResetProgramState();
    window = Start();
    EXPECT_EQ(Frac_Param.CalcStep, 0.2);
    EXPECT_EQ(Control<QLabel>("Lbl_Parameters")->text(), "Parameters: last loaded from Default.KlvParam");
    // The one box is still that of the first, failed load; the start-up added none.
    EXPECT_EQ(dialogs.Information().size(), 1);
}

TEST_F(FileCommandsTest, FileForOutputGivesThePrefixAndFolder) {
    fs::create_directories(Dir() + "results");
    dialogs.saveNames.push_back(QString::fromStdString(Dir() + "results/run1.csv"));
    window->SaveFileas1Click();
    ASSERT_EQ(dialogs.saveRequests.size(), 1u);
    EXPECT_EQ(dialogs.saveRequests[0].Filter, "Kelvatun Result Files |*.csv");
    EXPECT_EQ(dialogs.saveRequests[0].DefaultSuffix, "csv");
    // The chosen path is split: results/run1.csv gives the prefix run1, without its extension, and
    // the folder with its closing slash.
    EXPECT_EQ(Options.User_prefix, "run1");
    EXPECT_EQ(Options.Saving_Dir, Dir() + "results/");
    EXPECT_TRUE(Options.ExportFile);
    // The command only records where results are to go; the file itself is not created here.
    EXPECT_FALSE(fs::exists(Dir() + "results/run1.csv"));

    window->SaveFileas1Click();  // cancelled: unchanged
    EXPECT_EQ(Options.User_prefix, "run1");
}

TEST_F(FileCommandsTest, DeveloperModeUsesCalcParamsWithoutADialog) {
    // In this mode the save and load commands use a fixed file name, so no names are queued and
    // both request lists must stay empty.
    DeveloperMode = true;
    Frac_Param.CalcStep = 0.4;
    window->SaveParameterstofile1Click();
    EXPECT_TRUE(dialogs.saveRequests.empty());
    ASSERT_TRUE(fs::exists(Dir() + "CalcParams.xml"));
    EXPECT_EQ(Label("Lbl_Parameters"), "Parameters: last saved to CalcParams.xml");
    // Resets the step so that the 0.4 checked below has to come from CalcParams.xml.
    window->R1Click();
    window->LoadParametersfromfile1Click();
    EXPECT_TRUE(dialogs.openRequests.empty());
    EXPECT_EQ(Frac_Param.CalcStep, 0.4);
    EXPECT_EQ(Label("Lbl_Parameters"), "Parameters: last loaded from CalcParams.xml");
}

TEST_F(FileCommandsTest, AWorkbookNoProgramOpensIsNamedInABox) {
    // Stands in for the results of a run. The export makes its workbook from this file, and the
    // workbook's name lacks the two closing underscores.
    Write("Klv_Otpt_FRAC__.csv", "T,MgO\r\n1200,8.5\r\n");
    const std::string book = Dir() + "Klv_Otpt_FRAC.xlsx";
    for (const bool opens : {true, false}) {
        SCOPED_TRACE(opens);
        dialogs.information.clear();
        int calls = 0;
        // Replaces the call that hands the workbook to the system, so no outside program starts
        // and the test chooses whether opening succeeds. The lambda refers to locals of this pass,
        // so the former opener has to be put back before the pass ends.
        const TUrlOpener before = SetUrlOpener([&](const QUrl&) {
            ++calls;
            return opens;
        });
        // Goes through the menu action, so its connection to the handler is tested as well.
        window->findChild<QAction*>("ExportlastresultstoMSExcel1")->trigger();
        SetUrlOpener(before);
        EXPECT_TRUE(fs::exists(book));
        // The opener is called once whether or not it succeeds, so a failure is not tried again.
        EXPECT_EQ(calls, 1);
        if (opens) {
            EXPECT_TRUE(dialogs.Information().isEmpty()) << dialogs.Information().join("|").toStdString();
        } else {
            // When opening fails the workbook still exists, and the box must contain its full path
            // so that the user can find it.
            ASSERT_EQ(dialogs.Information().size(), 1);
            EXPECT_TRUE(dialogs.Information()[0].contains(QString::fromStdString(book)))
                << dialogs.Information()[0].toStdString();
        }
    }
}

}  // namespace
}  // namespace klv::test
