// Runs of the program's own calculation controller started from the window.

#include <QAction>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include "files/text_file.h"
#include "support/scratch_dir.h"
#include "support/xlsx_reader.h"
#include "ui/form_utils.h"
#include "ui_test_support.h"

namespace klv::test {
namespace {

namespace fs = std::filesystem;

class CalculationRunTest : public WindowTest {
protected:
    // Forty samples, each crystallised until Percent % of it has crystallised.
    void LoadManySamples(double Percent) {
        {
            std::ofstream out(Dir() + "many.csv", std::ios::binary);
            out << "Name,SiO2,TiO2,Al2O3,FeO,MgO,CaO,Na2O,K2O\r\n";
            for (int i = 1; i <= 40; ++i) out << "M" << i << ",50.0,1.0,15.0,9.0,10.0,12.0,2.5,0.2\r\n";
        }
        dialogs.openNames.push_back(QString::fromStdString(Dir() + "many.csv"));
        window->OpenDataFile();
        ASSERT_EQ(DataFile_Assemblages.size(), 40u);
        Options.WholeFile = true;
        Default_Assemblage.Stop_conditions.LastFrac = Percent;
        Frac_Param.stop_conditions.LastFrac = Percent;
    }
    int Samples() { return Report().count("The starting composition"); }
    void SetUp() override {
        WindowTest::SetUp();
        QObject::connect(window.get(), &Tfrm_main::runFinished, [this] { ++finishedRuns; });
    }
    QPushButton* Start() { return Control<QPushButton>("start_calculations"); }
    QString Report() { return Control<QPlainTextEdit>("txt_output")->toPlainText(); }
    int finishedRuns = 0;
};

TEST_F(CalculationRunTest, CrystallisationOfTheSampleOnScreen) {
    window->show();
    PressMouse(Start());
    EXPECT_EQ(Start()->text(), "Interrupt calculations");
    ASSERT_TRUE(WaitUntil([this] { return finishedRuns == 1; }, 600000));
    EXPECT_EQ(Start()->text(), "Start calculations");
    EXPECT_TRUE(Start()->isEnabled());
    EXPECT_TRUE(Report().contains("Modelling Crystallisation"));
    EXPECT_TRUE(Report().contains("The model used for Olv is: Ford et al. 1983"));
    EXPECT_TRUE(Report().contains("\"KelvatunDefault\""));
    // The result files with the default prefix in the program's folder.
    EXPECT_TRUE(fs::exists(Dir() + "Klv_Otpt_FRAC__.csv")) << Report().toStdString();
    EXPECT_TRUE(fs::exists(Dir() + "Klv_Otpt_FRAC___calc_param.csv"));
    EXPECT_TRUE(dialogs.Information().isEmpty()) << dialogs.Information().join("|").toStdString();
}

// A crystallisation whose result cannot replace the tables of the run before
// (the rename of its new main table fails) tells it in one box: the file, the
// reason and what it means for the files.
TEST_F(CalculationRunTest, AResultThatCannotReplaceTheRunBeforesTablesIsToldInOneBox) {
    Default_Assemblage.Stop_conditions.LastFrac = 5;
    Frac_Param.stop_conditions.LastFrac = 5;
    window->show();
    PressMouse(Start());
    ASSERT_TRUE(WaitUntil([this] { return finishedRuns == 1; }, 600000));
    ASSERT_TRUE(dialogs.Information().isEmpty()) << dialogs.Information().join("|").toStdString();
    const std::string table = Dir() + "Klv_Otpt_FRAC__.csv";
    SetFileEventHook(
        [&table](const TFileEventInfo& e) { return e.Step == TFileStep::PutNew && e.File == table ? EPERM : 0; });
    PressMouse(Start());
    const bool ended = WaitUntil([this] { return finishedRuns == 2; }, 600000);
    SetFileEventHook({});
    ASSERT_TRUE(ended);
    EXPECT_EQ(dialogs.Information(),
              QStringList{QString::fromStdString("Cannot open file for export " + table +
                                                 ": Operation not permitted. The result files of the run before "
                                                 "stay as they were.")});
}

TEST_F(CalculationRunTest, ExportOfTheResultsToAWorkbook) {
    std::vector<QUrl> opened;
    const TUrlOpener before = SetUrlOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    window->show();
    PressMouse(Start());
    ASSERT_TRUE(WaitUntil([this] { return finishedRuns == 1; }, 600000));

    // The last results of the page shown: every Klv_Otpt_FRAC*.csv, one sheet each.
    window->findChild<QAction*>("ExportlastresultstoMSExcel1")->trigger();
    const std::string book = Dir() + "Klv_Otpt_FRAC.xlsx";
    ASSERT_TRUE(fs::exists(book)) << dialogs.Information().join("|").toStdString();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toLocalFile().toStdString(), book);
    std::vector<std::string> csv;
    for (const auto& e : fs::directory_iterator(Dir()))
        if (e.path().extension() == ".csv" && e.path().filename().string().starts_with("Klv_Otpt_FRAC"))
            csv.push_back(e.path().stem().string());
    XlsxReader reader(ReadBytes(book));
    const std::vector<std::string> sheets = reader.SheetNames();
    EXPECT_EQ(sheets.size(), csv.size());
    for (const std::string& name : csv)
        EXPECT_NE(std::find(sheets.begin(), sheets.end(), name.substr(0, 31)), sheets.end()) << name;
    // The main table: a text header, then numbers as numeric cells.
    const auto main = std::find(sheets.begin(), sheets.end(), "Klv_Otpt_FRAC__");
    ASSERT_NE(main, sheets.end());
    const auto rows = reader.Cells(static_cast<int>(main - sheets.begin()) + 1);
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0][0].substr(0, 2), "s:");
    EXPECT_TRUE(std::any_of(rows[1].begin(), rows[1].end(), [](const std::string& c) { return c.starts_with("n:"); }));

    // Previous results: the run's main table names its prefix.
    fs::remove(book);
    dialogs.openNames.push_back(QString::fromStdString(Dir() + "Klv_Otpt_FRAC__.csv"));
    window->findChild<QAction*>("ExportoldresultstoMSExcel1")->trigger();
    EXPECT_EQ(Options.FileToExcel, Dir() + "Klv_Otpt_FRAC");
    EXPECT_TRUE(fs::exists(book));

    // A page whose files do not exist: nothing written, and the box says so.
    window->findChild<QTabWidget*>("engine")->setCurrentIndex(5);  // "Normative Mineralogy"
    window->findChild<QAction*>("ExportlastresultstoMSExcel1")->trigger();
    EXPECT_FALSE(fs::exists(Dir() + "Klv_Otpt_NORM.xlsx"));
    ASSERT_FALSE(dialogs.Information().isEmpty());
    EXPECT_EQ(dialogs.Information().back().toStdString(),
              "No result files match " + Dir() + "Klv_Otpt_NORM*.csv. Nothing was exported.");
    SetUrlOpener(before);
}

TEST_F(CalculationRunTest, InterruptingAWholeFileRun) {
    LoadManySamples(20);
    window->show();
    PressMouse(Start());
    ASSERT_TRUE(WaitUntil([this] { return Samples() >= 2; }, 600000)) << Report().toStdString();
    ASSERT_TRUE(window->RunActive());

    PressMouse(Start());  // interrupt
    const int samplesAtInterrupt = Samples();
    EXPECT_EQ(dialogs.Information().count("Calculations terminated"), 1);
    // Until the controller has ended the button stays off and no run starts.
    bool startedMeanwhile = false;
    while (window->RunActive()) {
        EXPECT_FALSE(Start()->isEnabled());
        window->start_calculationsMouseDown();
        startedMeanwhile = startedMeanwhile || Start()->text() == "Interrupt calculations";
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    EXPECT_FALSE(startedMeanwhile);
    ASSERT_TRUE(WaitUntil([this] { return finishedRuns == 1; }));
    EXPECT_TRUE(Start()->isEnabled());
    EXPECT_EQ(Start()->text(), "Start calculations");
    // No further sample after the press; the analyses of a whole file compute
    // side by side and go out whole, so one whose output was going out at the
    // press still ends.
    EXPECT_LE(Samples(), samplesAtInterrupt + 1);
    EXPECT_LT(Samples(), 40);
    EXPECT_TRUE(Control<QAction>("OpenDataFile1")->isEnabled());
}

TEST_F(CalculationRunTest, ClosingDuringARunEndsItCleanly) {
    LoadManySamples(20);
    window->show();
    PressMouse(Start());
    ASSERT_TRUE(WaitUntil([this] { return Samples() >= 1; }, 600000));
    window->close();
    EXPECT_FALSE(window->RunActive());
    EndProgram(std::move(window));
}

}  // namespace
}  // namespace klv::test
