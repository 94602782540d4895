// The melt oxidation-state dialogs: the redox dialog's activation, its
// partial restore on Cancel, and the oxidation-model and buffer dialogs
// opened from it and from the main window.

#include <QRadioButton>

#include "dialog_test_support.h"
#include "ui/fugacity_dialog.h"
#include "ui/main_window_handlers.h"

namespace klv::test {
namespace {

// These tests drive the redox, oxidation-model and buffer dialogs as a user would, then read what
// was left in Frac_Param.fugacity and in the main window's captions. A script is registered under
// a dialog's name before the click that opens it, because the click returns only after the dialog
// has closed. Dialogs opened from inside another one need their own script in place before the
// outer one opens; a dialog without a script, or whose script presses no closing button, ends as
// cancelled. The assertions after the click therefore see the final settings.
class RedoxDialogsTest : public DialogTest {
protected:
    // The cast gives null for an item of another class, and the tests store the result unchecked,
    // so pass only names of buffers in the set.
    static TBufferModel* Buffer(const char* name) { return dynamic_cast<TBufferModel*>(BufferModels->getItem(name)); }
    static TOxidationModel* Oxidation(const char* name) {
        return dynamic_cast<TOxidationModel*>(MeltOxidationModels->getByName(name));
    }
    void OpenRedox() { ClickLink("_lst_buffers_models_3"); }
    static void ClickLinkIn(QDialog& d, const char* name) { PressMouse(In<QWidget>(d, name)); }
};

TEST_F(RedoxDialogsTest, ListsFollowTheSetsInOrder) {
    Script("frm_oxidation_state", [](QDialog& d) {
        const QStringList fe = Items(d, "ChkLBx_Fe_Models");
        const QStringList s = Items(d, "ChkLBx_S_Models");
        EXPECT_EQ(fe, (QStringList{"Borisov et al. 2018", "Kress & Carmichael 1991", "Borisov et al. 2025",
                                   "Sun & Yao 2024 (Fe)", "Borisov & Shapkin 1990", "Kress & Carmichael 1988",
                                   "Kilinc et al. 1983", "Sack et al. 1980"}));
        EXPECT_EQ(s, (QStringList{"Boulliung & Wood 2023", "O'Neill & Mavrogenes 2022", "Nash et al. 2019",
                                  "Sun & Yao 2024 (S)", "Jugo 2009"}));
        EXPECT_EQ(Items(d, "ChkLBx_Fe_Models", true).size(), 1);
        ExpectItemsWhole(d, "ChkLBx_Fe_Models");
        ExpectItemsWhole(d, "ChkLBx_S_Models");
        // Single choice: checking this model also clears the one checked at opening, so the list
        // of checked items below has one entry.
        CheckItem(d, "ChkLBx_Fe_Models", "Kilinc et al. 1983");
        CheckItem(d, "ChkLBx_S_Models", "Jugo 2009");
        EXPECT_EQ(Items(d, "ChkLBx_Fe_Models", true), QStringList{"Kilinc et al. 1983"});
        Click(d, "Bth_OK");
    });
    // Opens the oxidation-model dialog straight from the main window, without the redox dialog
    // around it, so its OK is final.
    ClickLink("_lst_oxydation_models_3");
    EXPECT_EQ(Frac_Param.fugacity.ModFor_Fe_Oxidation->name, "Kilinc et al. 1983");
    EXPECT_EQ(Frac_Param.fugacity.ModFor_S_Oxidation->name, "Jugo 2009");
    EXPECT_EQ(Control<QLabel>("Lbl_Current_Fe_Model")->text(), "Model for Fe: Kilinc et al. 1983");
}

TEST_F(RedoxDialogsTest, BufferCaptionAndTheFe3ZeroShift) {
    TFugacity_control& f = Frac_Param.fugacity;
    f.NBuf = Buffer("QFM");
    // A positive shift needs an added plus, a negative one brings its own sign, and zero leaves
    // the bare buffer name.
    const std::pair<double, QString> cases[] = {{0.5, "'QFM'+0.5"}, {-1, "'QFM'-1"}, {0, "'QFM'"}};
    for (const auto& [shift, caption] : cases) {
        f.BufShift = shift;
        Script("frm_fugacity", [&](QDialog& d) { EXPECT_EQ(In<QLabel>(d, "_lst_buffers_models")->text(), caption); });
        OpenRedox();
    }
    // With this buffer the shift is forced from 2 to 0, and the cancelled dialog does not bring
    // the 2 back.
    f.NBuf = Buffer("Fe3=0");
    f.BufShift = 2;
    OpenRedox();  // cancelled
    EXPECT_EQ(f.BufShift, 0);
    // Set to 2 again because the first half already zeroed it; this time the buffer dialog is
    // opened through the window's handler, with no redox dialog involved.
    f.BufShift = 2;
    Script("frm_oxygen_buffers", [](QDialog& d) { EXPECT_EQ(In<QLineEdit>(d, "Edit1")->text(), "0"); });
    window->findChild<TMainWindowHandlers*>("TabHandlers")->SelectBuffers();  // cancelled
    EXPECT_EQ(f.BufShift, 0);
    // Proves that the dialog really appeared, since the expectation inside its script would
    // otherwise pass by not running.
    EXPECT_EQ(shown.count("frm_oxygen_buffers"), 1);
}

TEST_F(RedoxDialogsTest, OlivineFunctionOnlyWithOlivineAlone) {
    AddDisplayTestMembers();
    Fractionation_Models[phOlivine] = dynamic_cast<TModel*>(PhaseModels(phOlivine).item(0));
    // Clears the other phases from plagioclase up. Sulfide and apatite are put back after the loop
    // so that it cannot remove them; their presence must not count against olivine being alone.
    for (int i = phPlagioclase; i <= MineralsNo; ++i) Fractionation_Models[i] = nullptr;
    Fractionation_Models[phSulfide] = Member(phSulfide, "O'Neill 2021");
    Fractionation_Models[phApatite] = Member(phApatite, "Pure Apatite");
    bool enabled = false;
    Script("frm_fugacity", [&](QDialog& d) { enabled = In<QWidget>(d, "Fe3Fo")->isEnabled(); });
    OpenRedox();
    EXPECT_TRUE(enabled);
    Fractionation_Models[phPlagioclase] = dynamic_cast<TModel*>(PhaseModels(phPlagioclase).item(0));
    // The flag is still true from the first opening, so the check below also fails if this script
    // does not run.
    Script("frm_fugacity", [&](QDialog& d) { enabled = In<QWidget>(d, "Fe3Fo")->isEnabled(); });
    OpenRedox();
    EXPECT_FALSE(enabled);
}

TEST_F(RedoxDialogsTest, ModesAndWorkingValues) {
    TFugacity_control& f = Frac_Param.fugacity;
    // The modes exclude one another, so the record starts with the buffer mode alone switched on.
    f.buffer = true;
    f.Fe_ratio = f.Fe3_separate = f.Fe3Fo = false;
    f.Fe2_Fe3_const = 9;
    Script("frm_fugacity", [](QDialog& d) {
        EXPECT_TRUE(In<QRadioButton>(d, "Oxigen_Buf")->isChecked());
        EXPECT_FALSE(In<QWidget>(d, "Fe2_Fe3_const")->isEnabled());
        In<QRadioButton>(d, "Fe_ratio")->click();
        EXPECT_TRUE(In<QWidget>(d, "Fe2_Fe3_const")->isEnabled());
        Type(d, "Fe2_Fe3_const", "0");  // below its minimum 0.001
        EXPECT_EQ(In<QLineEdit>(d, "Fe2_Fe3_const")->text(), "0");  // left as typed
        Click(d, "Btn_OK");
    });
    OpenRedox();
    EXPECT_TRUE(f.Fe_ratio);
    EXPECT_FALSE(f.buffer);
    // The limit shows in the stored value, not in the edit: the typed 0 becomes 0.001 here, and
    // the window's caption shows the same number.
    EXPECT_EQ(f.Fe2_Fe3_const, 0.001);
    EXPECT_EQ(Control<QLabel>("_lst_buffers_models_3")->text(), "Fe2/Fe3 = 0.001");
    EXPECT_TRUE(ParametersLabel().endsWith(" modified"));

    // A value typed before a sub-dialog is reloaded from the record when it returns.
    f.A_fe3Fo = 1;
    Script("frm_fugacity", [](QDialog& d) {
        Type(d, "A_Fe3Fo", "3");
        // The oxidation dialog has no script here and is cancelled, so the reload happens even
        // when nothing was chosen. The typed 3 is lost, and OK then stores the old 1.
        ClickLinkIn(d, "_lst_oxydation_models");
        EXPECT_EQ(In<QLineEdit>(d, "A_Fe3Fo")->text(), "1");
        Click(d, "Btn_OK");
    });
    OpenRedox();
    EXPECT_EQ(f.A_fe3Fo, 1);
}

TEST_F(RedoxDialogsTest, CancelRestoresModelsAndBufferButKeepsTheLatestMode) {
    TFugacity_control& f = Frac_Param.fugacity;
    f.ModFor_Fe_Oxidation = Oxidation("Borisov et al. 2018");
    f.NBuf = Buffer("QFM");
    f.BufShift = 0;
    // Starting outside the buffer mode makes the switch caused by the buffer link visible at the
    // end.
    f.buffer = false;
    f.Fe_ratio = true;
    Script("frm_oxidation_state", [](QDialog& d) {
        CheckItem(d, "ChkLBx_Fe_Models", "Sack et al. 1980");
        Click(d, "Bth_OK");
    });
    Script("frm_oxygen_buffers", [](QDialog& d) {
        ExpectItemsWhole(d, "lst_buffers");
        CheckItem(d, "lst_buffers", "Ni-NiO");
        Type(d, "Edit1", "12");  // clamped to 10
        Click(d, "Btn_OK");
    });
    Script("frm_fugacity", [](QDialog& d) {
        ClickLinkIn(d, "_lst_oxydation_models");
        EXPECT_EQ(In<QLabel>(d, "Lbl_Current_Fe_Model")->text(), "Model for Fe: Sack et al. 1980");
        ClickLinkIn(d, "_lst_buffers_models");
        EXPECT_EQ(In<QLabel>(d, "_lst_buffers_models")->text(), "'Ni-NiO'+10");
        // Coming back from the buffer dialog has switched the mode, without a click on the radio
        // button.
        EXPECT_TRUE(In<QRadioButton>(d, "Oxigen_Buf")->isChecked());
        Click(d, "Btn_Cancel");
    });
    OpenRedox();
    // Cancel undoes only part of the work: the Fe model and the buffer return, while the mode and
    // the shift stay. The record goes from QFM with shift 0 to QFM with shift 10, the clamped
    // value of the 12 typed for Ni-NiO.
    EXPECT_EQ(f.ModFor_Fe_Oxidation->name, "Borisov et al. 2018");
    EXPECT_EQ(f.NBuf->name, "QFM");
    EXPECT_TRUE(f.buffer);  // the mode of the latest activation
    EXPECT_FALSE(f.Fe_ratio);
    EXPECT_EQ(f.BufShift, 10);
    EXPECT_EQ(SettingsDialogs().frm_fugacity->ShowEventsCount(), 0);
}

TEST_F(RedoxDialogsTest, CancelledBufferDialogStillChoosesTheBufferMode) {
    TFugacity_control& f = Frac_Param.fugacity;
    f.NBuf = Buffer("QFM");
    f.BufShift = 0.5;
    f.buffer = false;
    f.Fe3_separate = true;
    Script("frm_fugacity", [](QDialog& d) {
        ClickLinkIn(d, "_lst_buffers_models");  // cancelled by the script frame
        EXPECT_TRUE(In<QRadioButton>(d, "Oxigen_Buf")->isChecked());
        Click(d, "Btn_OK");
    });
    OpenRedox();
    // Following the link is enough to change the mode; the cancelled dialog leaves only the buffer
    // and its shift of 0.5 untouched.
    EXPECT_TRUE(f.buffer);
    EXPECT_FALSE(f.Fe3_separate);
    EXPECT_EQ(f.NBuf->name, "QFM");
    EXPECT_EQ(f.BufShift, 0.5);
}

TEST_F(RedoxDialogsTest, BufferShiftLimits) {
    TFugacity_control& f = Frac_Param.fugacity;
    f.NBuf = Buffer("QFM");
    // The range is -10 to 10. Text that is no number ends at the lower limit, not at zero or at
    // the previous shift, which is 10 when "abc" is typed.
    for (const auto& [text, shift] : {std::pair{"12", 10.0}, std::pair{"abc", -10.0}, std::pair{"1.5", 1.5}}) {
        Script("frm_oxygen_buffers", [text](QDialog& d) {
            Type(d, "Edit1", text);
            Click(d, "Btn_OK");
        });
        Script("frm_fugacity", [](QDialog& d) {
            ClickLinkIn(d, "_lst_buffers_models");
            Click(d, "Btn_OK");
        });
        OpenRedox();
        EXPECT_EQ(f.BufShift, shift) << text;
        EXPECT_TRUE(f.buffer);
    }
}

}  // namespace
}  // namespace klv::test
