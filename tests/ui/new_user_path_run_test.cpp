// A new user's run with a data file, through the window and its dialogs only:
// the third analysis picked, a pressure path from 3 to 1 kbar, an output every
// 5 % of crystallisation, then Start. The result files must follow them.

#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "dialog_test_support.h"

namespace klv::test {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class NewUserPathRunTest : public DialogTest {};

TEST_F(NewUserPathRunTest, RunFollowsThePickedSamplePressurePathAndOutputInterval) {
    int finished = 0;
    QObject::connect(window.get(), &Tfrm_main::runFinished, [&finished] { ++finished; });
    window->show();
    const std::string data = Dir() + "basalts.csv";
    std::ofstream(data, std::ios::binary) << "Name,SiO2,TiO2,Al2O3,FeO,MnO,MgO,CaO,Na2O,K2O\r\n"
                                             "first,48.5,1.2,15.5,9.5,0.15,9.5,11.5,2.5,0.3\r\n"
                                             "second,49.5,1.4,15.0,10.0,0.16,8.0,11.0,2.7,0.4\r\n"
                                             "third,50.2,1.1,16.1,8.9,0.15,8.8,11.9,2.6,0.25\r\n";
    dialogs.openNames.push_back(QString::fromStdString(data));
    window->OpenDataFile();

    Script("frm_analyses", [](QDialog& d) {
        auto* g = In<TStringGrid>(d, "AnalyseGrid");
        g->setCurrentCell(3, 0);
        emit g->cellDoubleClicked(3, 0);
    });
    ClickLink("Select_Analysis_3");
    Script("frm_pressure", [](QDialog& d) {
        In<QRadioButton>(d, "pressure_steps_check")->click();
        auto* g = In<TStringGrid>(d, "Pressure_step_Grid");
        g->SetCells(1, 1, "3");
        g->SetCells(1, 2, "1");
        g->SetCells(2, 2, "30");
        Click(d, "Btn_OK");
    });
    ClickLink("Pressure_adv_3");
    Script("Intermediate_output", [](QDialog& d) {
        for (QCheckBox* box : d.findChildren<QCheckBox*>())
            if (box->isChecked() != (box->objectName() == "OutputFrac")) box->click();
        Type(d, "IntofFrac", "5");
        Click(d, "Btn_OK");
    });
    ClickLink("Lbl_Condition_Interm_Output");
    Script("frm_Stop_conditions", [](QDialog& d) {
        In<QRadioButton>(d, "Frac_degree")->click();
        Type(d, "Stop_value", "30");
        Click(d, "Btn_OK");
    });
    ClickLink("Condition_2");
    EXPECT_EQ(shown, (QStringList{"frm_analyses", "frm_pressure", "Intermediate_output", "frm_Stop_conditions"}));
    EXPECT_EQ(Control<QLineEdit>("Sample_Name_3")->text(), "third");

    PressMouse(Control<QPushButton>("start_calculations"));
    ASSERT_TRUE(WaitUntil([&finished] { return finished == 1; }, 900000));
    const std::string params = ReadText(Dir() + "Klv_Otpt_FRAC___calc_param.csv");
    auto has = [&params](const std::string& part) { return params.find(part) != std::string::npos; };
    EXPECT_TRUE(has("Initial Pressure is:,3 kbar")) << params;
    EXPECT_TRUE(has("1 kbars at 30 % crystallisation")) << params;

    // The main table: one row per 5 % of crystallisation, for the third sample.
    const std::string table = ReadText(Dir() + "Klv_Otpt_FRAC__.csv");
    std::istringstream lines(table);
    std::string header, line;
    std::getline(lines, header);
    std::vector<std::string> names;
    {
        std::istringstream h(header);
        std::string field;
        while (std::getline(h, field, ',')) names.push_back(field);
    }
    const auto column = [&names](const std::string& name) {
        return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
    };
    const std::size_t fraction = column("Melt_%_magma");
    const std::size_t sample = column("Sample");
    const std::size_t pressure = column("Pressure(kbar)");
    ASSERT_LT(std::max({fraction, sample, pressure}), names.size()) << header;
    std::vector<double> melt, kbar;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> f;
        std::istringstream row(line);
        std::string field;
        while (std::getline(row, field, ',')) f.push_back(field);
        if (f.size() <= sample) continue;
        EXPECT_EQ(f[sample], "third") << line;
        melt.push_back(std::stod(f[fraction]));
        kbar.push_back(std::stod(f[pressure]));
    }
    // The liquidus row and the first step's row, then one row every 5 %: 95, 90, ... 70.
    ASSERT_EQ(melt.size(), 8u) << table;
    EXPECT_EQ(melt[0], 100);
    // The olivine of this basalt uses up the melt's MgO just before 30 %: its
    // liquidus falls to 0 C there, and the run stops with its message before
    // writing that step; its last row is the step before, past 25 %.
    for (std::size_t i = 2; i + 1 < melt.size(); ++i)
        EXPECT_NEAR(melt[i], 100 - 5.0 * static_cast<double>(i - 1), 0.05)
            << table << Control<QPlainTextEdit>("txt_output")->toPlainText().right(3000).toStdString();
    EXPECT_GT(melt.back(), 70) << table;
    EXPECT_LT(melt.back(), 75) << table;
    // From 3 kbar down towards 1 kbar at 30 % crystallisation.
    EXPECT_NEAR(kbar.front(), 3, 1e-6) << table;
    EXPECT_NEAR(kbar[4], 2, 0.01) << table;  // half way at 15 %
    EXPECT_NEAR(kbar.back(), 3 - 2 * (100 - melt.back()) / 30, 0.01) << table;
    EXPECT_TRUE(std::is_sorted(kbar.rbegin(), kbar.rend())) << table;
}

}  // namespace
}  // namespace klv::test
