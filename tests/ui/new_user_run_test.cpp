// A new user's first run, through the window and its dialogs only: models
// for plagioclase and clinopyroxene, a buffer with a shift, a stop condition,
// then Start. The run's parameter file must name exactly those settings.

#include <QPushButton>
#include <QRadioButton>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "dialog_test_support.h"

namespace klv::test {
namespace {

namespace fs = std::filesystem;

// Plays a whole session through the dialogs, runs the calculation and reads the settings back from
// the parameter file. ChooseModel queues a script for the model dialog and opens it at once, so it
// can be called repeatedly, one phase after the other. The test then sets the buffer and the stop
// condition, checks the captions on the page, and starts the run only after that.
class NewUserRunTest : public DialogTest {
protected:
    void ChooseModel(int phase, const std::string& model) {
        // The name is captured by value, so the queued script does not depend on the caller's
        // string.
        Script("frm_models", [model](QDialog& d) {
            auto* g = In<TStringGrid>(d, "lst_calculations_models");
            for (int r = 1; r < g->rowCount(); ++r)
                if (g->Cells(1, r).toStdString() == model) {
                    // Only a matching row is clicked. With an unknown name the selection stays as
                    // it was and OK is still pressed, which the check of the parameter file would
                    // reveal.
                    g->setCurrentCell(r, 1);
                    emit g->cellClicked(r, 1);
                }
            Click(d, "Btn_OK");
        });
        auto* grid = Control<TStringGrid>("lst_models_3");
        grid->setCurrentCell(phase, 1);
        emit grid->cellClicked(phase, 1);
    }
};

TEST_F(NewUserRunTest, RunUsesTheSettingsChosenInTheDialogs) {
    int finished = 0;
    QObject::connect(window.get(), &Tfrm_main::runFinished, [&finished] { ++finished; });
    window->show();
    ChooseModel(phPlagioclase, "Ariskin et al. 1993");
    ChooseModel(phClinopyroxene, "Ariskin et al. 1993");
    // Queued before the fugacity script, although it appears second: pressing the label inside the
    // fugacity dialog opens it.
    Script("frm_oxygen_buffers", [](QDialog& d) {
        CheckItem(d, "lst_buffers", "QFM");
        Type(d, "Edit1", "1");
        Click(d, "Btn_OK");
    });
    Script("frm_fugacity", [](QDialog& d) {
        PressMouse(In<QWidget>(d, "_lst_buffers_models"));
        Click(d, "Btn_OK");
    });
    ClickLink("_lst_buffers_models_3");
    Script("frm_Stop_conditions", [](QDialog& d) {
        In<QRadioButton>(d, "Frac_degree")->click();
        Type(d, "Stop_value", "50");
        Click(d, "Btn_OK");
    });
    ClickLink("Condition_2");
    EXPECT_EQ(shown, (QStringList{"frm_models", "frm_models", "frm_fugacity", "frm_oxygen_buffers",
                                  "frm_Stop_conditions"}));
    EXPECT_EQ(Control<QLabel>("_lst_buffers_models_3")->text(), "Oxygen Buffer: 'QFM'+1");
    EXPECT_EQ(Control<QLabel>("Condition_2")->text().contains("50"), true) << Control<QLabel>("Condition_2")->text().toStdString();

    PressMouse(Control<QPushButton>("start_calculations"));
    // The run reports its end through a signal, so the test waits for exactly one before it reads
    // the file; a timeout ends the test here.
    ASSERT_TRUE(WaitUntil([&finished] { return finished == 1; }, 900000));
    const std::string file = Dir() + "Klv_Otpt_FRAC___calc_param.csv";
    ASSERT_TRUE(fs::exists(file));
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string params = text.str();
    // Searches for fragments of the text, so other lines and their order do not matter. On failure
    // the whole file is printed.
    auto has = [&params](const std::string& part) { return params.find(part) != std::string::npos; };
    EXPECT_TRUE(has("The model used for Plg is:,Ariskin et al. 1993")) << params;
    EXPECT_TRUE(has("The model used for Cpx is:,Ariskin et al. 1993")) << params;
    EXPECT_TRUE(has("QFM buffer of oxygen fugacity")) << params;
    EXPECT_TRUE(has("deviation from the buffer equals:,1")) << params;
    EXPECT_TRUE(has("Final degree of fractionation:,50 wt%")) << params;
}

}  // namespace
}  // namespace klv::test
