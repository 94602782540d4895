// The "Normative Mineralogy" and "Classifications" pages run their
// calculations over a data file of volcanic rocks, as a user starts them.

#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ui_test_support.h"

namespace klv::test {
namespace {

namespace fs = std::filesystem;

// Thirty volcanic rocks, picrobasalt to rhyolite (tests/data/files/volcanic_rocks.csv).
const char* const VolcanicRocks = R"(Name,SiO2,TiO2,Al2O3,Fe2O3,FeO,MnO,MgO,CaO,Na2O,K2O,P2O5,Cr2O3,H2O
picrobasalt-1,42.85,1.21,8.88,2.02,9.62,0.17,19.03,9.30,1.17,0.29,0.16,0.20,1.27
basalt-1,49.38,1.83,14.48,2.03,8.81,0.17,8.19,11.19,2.49,0.51,0.25,0.05,0.14
basanite-1,45.09,2.79,13.80,3.11,8.68,0.21,10.88,11.85,3.48,1.57,0.83,0.04,0.29
hawaiite-1,46.64,2.62,16.39,3.04,7.35,0.18,5.44,8.37,4.44,1.51,0.73,0.01,1.40
andesite-1,61.10,0.94,17.29,2.42,4.14,0.13,3.33,6.54,3.57,1.55,0.21,0.01,0.50
dacite-1,63.12,0.62,16.78,1.73,2.27,0.08,1.45,3.92,4.11,2.39,0.14,0.00,0.16
rhyolite-1,75.62,0.25,13.70,0.94,1.10,0.05,0.29,1.05,3.84,4.38,0.05,0.00,0.95
phonolite-1,55.04,0.57,21.25,2.26,1.88,0.21,0.49,1.79,9.02,5.58,0.10,0.00,0.97
trachyte-1,65.78,0.60,17.38,2.56,1.95,0.15,0.73,2.00,6.53,5.23,0.15,0.00,0.13
latite-1,58.67,1.01,16.25,3.04,3.49,0.12,2.96,5.61,3.89,4.09,0.48,0.00,1.45
picrobasalt-2,42.90,1.19,9.08,1.96,9.37,0.18,19.74,9.09,1.18,0.30,0.15,0.19,0.90
basalt-2,50.66,1.77,14.58,2.06,8.28,0.16,7.95,11.22,2.50,0.49,0.25,0.05,0.71
basanite-2,45.05,2.71,13.28,3.05,8.83,0.20,10.70,11.06,3.51,1.45,0.82,0.04,0.36
hawaiite-2,46.94,2.58,16.73,3.09,7.38,0.17,5.39,8.75,4.30,1.48,0.69,0.01,0.67
andesite-2,61.48,0.87,16.16,2.61,4.15,0.13,3.18,6.79,3.65,1.56,0.20,0.01,1.03
dacite-2,66.13,0.59,15.75,1.75,2.10,0.08,1.47,4.12,3.82,2.39,0.15,0.00,1.36
rhyolite-2,76.96,0.25,12.56,0.92,1.06,0.05,0.30,1.10,3.77,4.80,0.05,0.00,0.45
phonolite-2,59.06,0.60,21.08,2.27,1.75,0.20,0.52,1.74,9.26,5.73,0.10,0.00,0.11
trachyte-2,63.81,0.62,16.71,2.44,1.95,0.15,0.69,1.99,6.68,5.23,0.14,0.00,0.27
latite-2,55.50,1.05,17.60,2.88,3.50,0.12,2.94,5.42,3.86,4.34,0.49,0.00,0.56
picrobasalt-3,42.34,1.21,9.19,1.98,9.10,0.17,19.75,9.09,1.23,0.30,0.15,0.20,0.70
basalt-3,48.87,1.80,15.30,1.98,8.67,0.17,7.80,11.04,2.65,0.48,0.25,0.05,1.33
basanite-3,45.40,2.76,14.04,3.09,8.30,0.20,10.59,11.86,3.56,1.56,0.82,0.04,1.13
hawaiite-3,48.31,2.40,16.64,2.85,7.23,0.18,5.25,8.15,4.22,1.56,0.68,0.01,1.28
andesite-3,56.77,0.93,17.30,2.58,4.18,0.12,3.30,6.20,3.59,1.60,0.20,0.00,1.15
dacite-3,68.87,0.57,15.72,1.81,2.27,0.08,1.45,3.90,4.05,2.36,0.15,0.00,0.66
rhyolite-3,72.89,0.25,12.65,0.90,1.15,0.05,0.31,1.06,3.87,4.72,0.05,0.00,0.78
phonolite-3,57.81,0.62,19.78,2.21,1.84,0.21,0.50,1.79,9.20,5.33,0.10,0.00,0.92
trachyte-3,61.83,0.58,17.83,2.61,1.96,0.15,0.69,2.07,6.56,5.37,0.15,0.00,0.77
latite-3,57.32,0.97,16.76,2.95,3.60,0.12,3.15,5.49,3.84,4.29,0.52,0.00,0.88
)";

// The file is read in binary mode, so the "\r" of a Windows line end stays and is cut off here:
// "a\r\nb\r\n" gives "a" and "b". A final line end adds no empty line, and a file that cannot be
// opened gives an empty list.
std::vector<std::string> FileLines(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Loads the rock table into a fresh window and lets a test run one page after another over it.
// RunPage starts the calculation and waits for its signal; the results are then read from the
// output pane through Report and from the result files through FileLines.
class NormPagesTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // The base class has to be set up first, because it provides the window whose signal is
        // connected here.
        QObject::connect(window.get(), &Tfrm_main::runFinished, [this] { ++finishedRuns; });
        std::ofstream(Dir() + "volcanic_rocks.csv", std::ios::binary) << VolcanicRocks;
        // The queued name answers the file dialog, so it must be in place before OpenDataFile asks
        // for it.
        dialogs.openNames.push_back(QString::fromStdString(Dir() + "volcanic_rocks.csv"));
        window->OpenDataFile();
    }
    // Shows the page, ticks "Calculate all analyses" on it and starts the run.
    void RunPage(const QString& Page, const char* WholeFileBox) {
        auto* engine = Control<QTabWidget>("engine");
        // The page is found by its visible title; if no title matches, the current page stays.
        for (int i = 0; i < engine->count(); ++i)
            if (engine->tabText(i) == Page) engine->setCurrentIndex(i);
        auto* whole = Control<QAbstractButton>(WholeFileBox);
        // A click toggles the box, so it is pressed only when it is off.
        if (!whole->isChecked()) whole->click();
        // The counter runs on across pages. Waiting for before + 1 makes the second run wait for
        // its own end and not for that of the first.
        const int before = finishedRuns;
        PressMouse(Control<QPushButton>("start_calculations"));
        // A failed ASSERT leaves only this helper, so after a timeout the test goes on to its own
        // checks.
        ASSERT_TRUE(WaitUntil([&] { return finishedRuns == before + 1; }, 600000));
        // A picture of the window for a developer who asks for one.
        if (const char* shots = std::getenv("KELVATUN_SCREENSHOTS"))
            window->grab().save(QString::fromUtf8(shots) + "/" + Page + ".png");
    }
    QString Report() { return Control<QPlainTextEdit>("txt_output")->toPlainText(); }
    int finishedRuns = 0;
};

TEST_F(NormPagesTest, NormAndClassificationOfTheWholeFile) {
    // Confirms that all thirty rocks were loaded, since the counts below are built on that number.
    ASSERT_EQ(DataFile_Assemblages.size(), 30u);
    window->show();
    RunPage("Normative Mineralogy", "chk_all_file_5");
    EXPECT_TRUE(dialogs.Information().isEmpty()) << dialogs.Information().join("|").toStdString();
    // Each analysis prints one norm table with this heading, so thirty headings mean that none was
    // skipped or repeated.
    EXPECT_EQ(Report().count("Mineral             Mol_%   Weight_%"), 30) << Report().toStdString();
    EXPECT_TRUE(Report().contains("The calculation scheme is: Le Maitre et al. 2002"));
    // One heading line and thirty rows.
    EXPECT_EQ(FileLines(Dir() + "Klv_Otpt_NORM__.csv").size(), 31u);

    RunPage("Classifications", "chk_all_file_6");
    EXPECT_TRUE(dialogs.Information().isEmpty()) << dialogs.Information().join("|").toStdString();
    EXPECT_EQ(Report().count("Diagram: TAS Le Maitre et al. 2002; Field: "), 30);
    const std::vector<std::string> rows = FileLines(Dir() + "Klv_Otpt_ClDg__.csv");
    // Has to stop the test on a wrong size, because the rows below are accessed by index.
    ASSERT_EQ(rows.size(), 31u);
    // picrobasalt-1: alkalis 1.5, MgO 19, TiO2 1.2.
    EXPECT_TRUE(rows[1].ends_with(",Meimechite,")) << rows[1];
    // Row 0 is the heading, so rows[7] is the seventh rock, rhyolite-1, and rows[8] is
    // phonolite-1. The commas on both sides make sure that the whole last field is compared.
    EXPECT_TRUE(rows[7].ends_with(",Rhyolite,")) << rows[7];
    EXPECT_TRUE(rows[8].ends_with(",Phonolite,")) << rows[8];
}

}  // namespace
}  // namespace klv::test
