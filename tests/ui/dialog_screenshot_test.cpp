// Pictures of the settings dialogs for a person to look at: with
// KELVATUN_SCREENSHOT_DIR set, each dialog is opened as the window opens it
// and saved as a PNG file there. Without it the test is skipped.

#include <QAction>
#include <QCheckBox>
#include <cstdlib>

#include "dialog_test_support.h"
#include "ui/set_d_values_dialog.h"

namespace klv::test {
namespace {

// Goes through the dialogs in one long test, each time setting a script and then using the control
// that opens the dialog. Most scripts only save a picture; a few first select a cell or open
// further dialogs from within. The program state is built up on the way, with models, pressure
// steps and developer mode set before the dialogs that show them, so the order of the blocks
// matters. The picture helper checks that its file could be written, and the contents are left to
// the viewer.
class DialogScreenshotTest : public DialogTest {};

TEST_F(DialogScreenshotTest, EveryDialog) {
    const char* out = std::getenv("KELVATUN_SCREENSHOT_DIR");
    // An empty value counts as not set; otherwise dir would be "/" and the pictures would go to
    // the root directory.
    if (!out || !*out) GTEST_SKIP() << "KELVATUN_SCREENSHOT_DIR is not set";
    const QString dir = QString::fromUtf8(out) + "/";
    AddDisplayTestMembers();
    AddTestSaturationModels();
    Frac_Param.ModFor_Fluid_Saturation = Saturation("Moore et al. 1998");
    Fractionation_Models[phFluid] = Member(phFluid, "Pure H2O");
    window->show();
    auto shoot = [dir](QDialog& d) {
        // The condition is never true, so WaitUntil runs to its limit of 200 and acts as a plain
        // pause.
        WaitUntil([] { return false; }, 200);  // let it paint
        // The file is named after the dialog's object name, so a second picture of the same dialog
        // would replace the first. Variants further down save under names of their own for that
        // reason.
        EXPECT_TRUE(d.grab().save(dir + "dialog_" + d.objectName() + ".png")) << d.objectName().toStdString();
    };
    auto clickRow = [this](const char* grid, int row, int col) {
        auto* g = Control<TStringGrid>(grid);
        g->setCurrentCell(row, col);
        emit g->cellClicked(row, col);
    };
    // The mineral-model dialog and everything opened from it.
    Script("frm_Kd", shoot);
    // Two scripts for the same dialog are used in the order given, one for each click on
    // Btn_Open_additional_models below. The first opening clicks the checkbox that leads to
    // frm_Kd, and the second is photographed. All of them must be set before clickRow, since
    // everything happens within that one click.
    Script("frm_additional_models", [](QDialog& d) { In<QCheckBox>(d, "Kd_checkbox")->click(); });
    Script("frm_additional_models", shoot);
    Script("frm_models", [shoot](QDialog& d) {
        shoot(d);
        Click(d, "Btn_Open_additional_models");
        Click(d, "Btn_Open_additional_models");
    });
    clickRow("lst_models_3", phOlivine, 1);
    Script("frm_models", [](QDialog& d) {
        auto* g = In<TStringGrid>(d, "lst_calculations_models");
        g->setCurrentCell(1, 1);
        emit g->cellClicked(1, 1);
        QImage(d.grab().toImage()).save(QString::fromUtf8(std::getenv("KELVATUN_SCREENSHOT_DIR")) +
                                        "/dialog_frm_models_fluid.png");
    });
    clickRow("lst_models_3", phFluid, 1);
    Script("h2o_correction", shoot);
    clickRow("LMA_Corr_Grid", phPlagioclase, 2);
    Script("pressure_correction", shoot);
    clickRow("LMA_Corr_Grid", phPigeonite, 1);
    // These two dialogs are opened from inside frm_fugacity by the mouse presses in its script, so
    // their scripts have to be in place before the link is clicked.
    Script("frm_oxidation_state", shoot);
    Script("frm_oxygen_buffers", shoot);
    Script("frm_fugacity", [shoot](QDialog& d) {
        shoot(d);
        PressMouse(In<QWidget>(d, "_lst_oxydation_models"));
        PressMouse(In<QWidget>(d, "_lst_buffers_models"));
    });
    ClickLink("_lst_buffers_models_3");
    Script("frm_saturation", shoot);
    ClickLink("Lbl_SelectSaturationModels");
    for (auto [link, dialog] : {std::pair{"viscosity_model_3", "frm_viscosity"}, std::pair{"density_model_3", "frm_density"},
                                std::pair{"diffusion_model", "frm_FeMg_Ol_diffusion"},
                                std::pair{"Condition_2", "frm_Stop_conditions"}, std::pair{"Cpx_set", "Exclude_Mineral"}}) {
        Script(dialog, shoot);
        ClickLink(link);
    }
    // The same dialog as for Cpx_set, opened for another mineral, hence the separate file name.
    Script("Exclude_Mineral", [dir](QDialog& d) {
        WaitUntil([] { return false; }, 200);
        d.grab().save(dir + "dialog_Exclude_Mineral_magnetite.png");
    });
    ClickLink("Mgt_set");

    // The pressure path, recharge, output, starting composition, options, MELTS and D values.
    Default_Assemblage.Parameters.pressure.Pressure_step = true;
    // Gives the steps grid a filled second row, a pressure of 2 with an extent of 30.
    Default_Assemblage.Parameters.pressure.steps[2][1] = 2;
    Default_Assemblage.Parameters.pressure.steps[2][2] = 30;
    Frac_Param.replenishment.Do_Recharge = true;
    Frac_Param.replenishment.Use_Recharge_trigger_MgO = true;
    Frac_Param.output_conditions.OutputFrac = true;
    for (auto [link, dialog] :
         {std::pair{"Pressure_adv_3", "frm_pressure"}, std::pair{"LbL_recharge_amount", "frm_replenishment"},
          std::pair{"Lbl_Condition_Interm_Output", "Intermediate_output"}, std::pair{"trace_included_3", "TraceElementsForm"},
          std::pair{"Lbl_ChooseMELTSversion", "frm_MELTS_ver"}, std::pair{"Lbl_MELTS_DefineExclMins", "frm_MELTS_ExcludeMinerals"},
          std::pair{"Lbl_MELTS_ChooseSet", "frm_MELTS_SetParameters"}}) {
        Script(dialog, shoot);
        ClickLink(link);
    }
    DataFile_Assemblages = {Default_Assemblage, Default_Assemblage, Default_Assemblage};
    // The three entries are copies, so new names are needed to tell them apart in the list.
    DataFile_Assemblages[1].Name = "second";
    DataFile_Assemblages[2].Name = "third";
    Script("frm_analyses", shoot);
    window->Select_Analysis_2Click(Control<QWidget>("Select_Analysis_3"));
    Script("frm_about", shoot);
    window->About1Click();
    Script("Frm_Options", shoot);
    window->Options1Click();
    // Set only after the ordinary options picture has been taken, and cleared again below because
    // the flag is global.
    DeveloperMode = true;
    Script("Frm_Options", [dir](QDialog& d) {
        WaitUntil([] { return false; }, 200);
        d.grab().save(dir + "dialog_Frm_Options_developer.png");
    });
    window->Options1Click();
    DeveloperMode = false;
    Script("SetKd_Form", [dir](QDialog& d) {
        auto* g = In<TStringGrid>(d, "trace_elements");
        // Looks for the first highlighted cell in columns 1 to 5 from row 9 down and clicks it. If
        // there is none, the picture is taken without that click.
        for (int r = 9; r < g->rowCount(); ++r)
            for (int c = 1; c <= 5; ++c)
                if (static_cast<TSetKd_Form&>(d).Highlighted(c, r)) {
                    // Row first here, whereas Highlighted takes the column first.
                    g->setCurrentCell(r, c);
                    emit g->cellClicked(r, c);
                    // break leaves only the column loop; moving r to the end stops the row loop as
                    // well, so just one cell is clicked.
                    r = g->rowCount();
                    break;
                }
        WaitUntil([] { return false; }, 200);
        d.grab().save(dir + "dialog_SetKd_Form.png");
    });
    Control<QAction>("Set_Ds1")->trigger();
}

}  // namespace
}  // namespace klv::test
