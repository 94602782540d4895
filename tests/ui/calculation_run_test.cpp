// Runs of the program's own calculation controller started from the window.

#include <QAction>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <filesystem>
#include <fstream>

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
    EXPECT_EQ(Samples(), samplesAtInterrupt);  // no further sample after the press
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
