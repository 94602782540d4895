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

// The data file beside the tests, found before a test changes the working folder.
const fs::path VolcanicRocks =
    fs::absolute(fs::path(__FILE__)).parent_path().parent_path() / "data" / "files" / "volcanic_rocks.csv";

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

class NormPagesTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        QObject::connect(window.get(), &Tfrm_main::runFinished, [this] { ++finishedRuns; });
        fs::copy_file(VolcanicRocks, Dir() + "volcanic_rocks.csv");
        dialogs.openNames.push_back(QString::fromStdString(Dir() + "volcanic_rocks.csv"));
        window->OpenDataFile();
    }
    // Shows the page, ticks "Calculate all analyses" on it and starts the run.
    void RunPage(const QString& Page, const char* WholeFileBox) {
        auto* engine = Control<QTabWidget>("engine");
        for (int i = 0; i < engine->count(); ++i)
            if (engine->tabText(i) == Page) engine->setCurrentIndex(i);
        auto* whole = Control<QAbstractButton>(WholeFileBox);
        if (!whole->isChecked()) whole->click();
        const int before = finishedRuns;
        PressMouse(Control<QPushButton>("start_calculations"));
        ASSERT_TRUE(WaitUntil([&] { return finishedRuns == before + 1; }, 600000));
        // A picture of the window for a developer who asks for one.
        if (const char* shots = std::getenv("KELVATUN_SCREENSHOTS"))
            window->grab().save(QString::fromUtf8(shots) + "/" + Page + ".png");
    }
    QString Report() { return Control<QPlainTextEdit>("txt_output")->toPlainText(); }
    int finishedRuns = 0;
};

TEST_F(NormPagesTest, NormAndClassificationOfTheWholeFile) {
    ASSERT_EQ(DataFile_Assemblages.size(), 30u);
    window->show();
    RunPage("Normative Mineralogy", "chk_all_file_5");
    EXPECT_TRUE(dialogs.Information().isEmpty()) << dialogs.Information().join("|").toStdString();
    EXPECT_EQ(Report().count("Mineral             Mol_%   Weight_%"), 30) << Report().toStdString();
    EXPECT_TRUE(Report().contains("The calculation scheme is: Le Maitre et al. 2002"));
    EXPECT_EQ(FileLines(Dir() + "Klv_Otpt_NORM__.csv").size(), 31u);

    RunPage("Classifications", "chk_all_file_6");
    EXPECT_TRUE(dialogs.Information().isEmpty()) << dialogs.Information().join("|").toStdString();
    EXPECT_EQ(Report().count("Diagram: TAS Le Maitre et al. 2002; Field: "), 30);
    const std::vector<std::string> rows = FileLines(Dir() + "Klv_Otpt_ClDg__.csv");
    ASSERT_EQ(rows.size(), 31u);
    // picrobasalt-1: alkalis 1.5, MgO 19, TiO2 1.2.
    EXPECT_TRUE(rows[1].ends_with(",Meimechite,")) << rows[1];
    EXPECT_TRUE(rows[7].ends_with(",Rhyolite,")) << rows[7];
    EXPECT_TRUE(rows[8].ends_with(",Phonolite,")) << rows[8];
}

}  // namespace
}  // namespace klv::test
