// The stop-condition and mineral-exclusion dialogs.

#include <QCheckBox>
#include <QKeyEvent>
#include <QRadioButton>

#include "dialog_test_support.h"
#include "ui/form_utils.h"

namespace klv::test {
namespace {

// Exercises both dialogs through the main window, as a user would reach them. A test first
// registers a script under a dialog's object name with Script, then calls ClickLink on the label
// that opens it, so the script runs while the dialog is up. The script works the controls and
// presses OK or leaves without it; the assertions after ClickLink then read what reached the
// globals Frac_Param and SetofMineralOptions. Where a test opens a dialog twice, it relies on the
// order, because the second opening starts from what the first one left.
class StopDialogTest : public DialogTest {
protected:
    // The radio button is clicked before the value is typed because the limit belongs to the
    // chosen row: 3500 ends as 3000 for the temperature, 150 as 100 for the fraction.
    void Stop(const char* radio, const char* value) {
        Script("frm_Stop_conditions", [radio, value](QDialog& d) {
            In<QRadioButton>(d, radio)->click();
            Type(d, "Stop_value", value);
            Click(d, "Btn_OK");
        });
        ClickLink("Condition_2");
    }
};

TEST_F(StopDialogTest, ValuesAreClampedPerRowAndOneFlagIsSet) {
    // Two flags start as true, so OK has to clear the other rows and not merely set its own.
    Frac_Param.stop_conditions.StopFrac = true;
    Frac_Param.stop_conditions.StopMgO = true;
    Stop("Last_Temp", "3500");
    // A reference, so each later check sees what the latest OK stored.
    const TStopConditions& s = Frac_Param.stop_conditions;
    EXPECT_EQ(s.LastTemp, 3000);
    EXPECT_TRUE(s.StopTemp);
    EXPECT_FALSE(s.StopFrac || s.StopFo || s.StopAn || s.StopCpx || s.StopOpx || s.StopPig || s.StopMgO);
    Stop("Frac_degree", "150");
    EXPECT_EQ(s.LastFrac, 100);
    EXPECT_TRUE(s.StopFrac);
    EXPECT_FALSE(s.StopTemp);
    // Enter in the value moves to OK.
    Script("frm_Stop_conditions", [](QDialog& d) {
        d.activateWindow();
        auto* value = In<QLineEdit>(d, "Stop_value");
        value->setFocus();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // The key goes straight to the edit, and the dialog is then asked for its own focus
        // widget. The dialog must stay open: Enter here only moves the focus and does not accept.
        QCoreApplication::sendEvent(value, &enter);
        EXPECT_EQ(d.focusWidget(), In<QWidget>(d, "Btn_OK"));
        EXPECT_TRUE(d.isVisible());
    });
    ClickLink("Condition_2");
    // Only the leading number of the text counts, so "12abc" is stored as 12.
    Stop("Last_Melt", "12abc");
    EXPECT_EQ(s.LastMgO, 12);
    EXPECT_EQ(s.LastFrac, 100);  // the other values stay
}

TEST_F(StopDialogTest, ActivationShowsTheFlagAndKeepsTheLastStateWithoutOne) {
    TStopConditions& s = Frac_Param.stop_conditions;
    s = TStopConditions{};
    // Exactly one flag is set, which decides both the checked button and the value shown on
    // activation.
    s.StopFo = true;
    s.LastFo = 85;
    Script("frm_Stop_conditions", [](QDialog& d) {
        EXPECT_EQ(In<QRadioButton>(d, "Last_Temp")->text(), "Final Temperature; \u00B0C");
        EXPECT_TRUE(In<QRadioButton>(d, "Stop_ol")->isChecked());
        EXPECT_EQ(In<QLineEdit>(d, "Stop_value")->text(), "85");
        // Typed but not confirmed: the stored 85 must survive, while the edit itself keeps 77 for
        // the next opening.
        Type(d, "Stop_value", "77");
    });
    ClickLink("Condition_1");
    EXPECT_EQ(s.LastFo, 85);  // cancelled
    s.StopFo = false;
    // A full copy taken with no flag set, so the comparison at the end covers every field that the
    // type's equality looks at.
    const TStopConditions none = s;
    Script("frm_Stop_conditions", [](QDialog& d) {
        EXPECT_TRUE(In<QRadioButton>(d, "Stop_ol")->isChecked());
        EXPECT_EQ(In<QLineEdit>(d, "Stop_value")->text(), "77");
        // No button checked: OK writes no stop field.
        SetCheckedSilently(In<QRadioButton>(d, "Stop_ol"), false);
        Click(d, "Btn_OK");
    });
    ClickLink("Condition_1");
    EXPECT_EQ(s, none);
    // OK marks the parameters as modified even when no stop field has changed.
    EXPECT_TRUE(ParametersLabel().endsWith(" modified"));
}

class ExcludeDialogTest : public DialogTest {};

TEST_F(ExcludeDialogTest, RowsByPhaseAndLimits) {
    // The references and flags are prepared before the click because the dialog fills its boxes
    // from these options when it opens.
    TMineralOptions& cpx = SetofMineralOptions[phClinopyroxene];
    cpx.LastT_lim = 1000;
    cpx.T_limit = false;
    cpx.Fo_limit = true;
    cpx.LastFo_lim = 80;
    Script("Exclude_Mineral", [](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Conditions for exclusion of Clinopyroxene");
        EXPECT_EQ(In<QCheckBox>(d, "Composition")->text(), "Mg#Cpx");
        for (const char* row : {"Fo_content", "Temperature", "MeltMgO", "Composition"})
            EXPECT_TRUE(In<QWidget>(d, row)->isVisibleTo(&d)) << row;
        EXPECT_TRUE(In<QWidget>(d, "LastFo")->isEnabled());
        EXPECT_FALSE(In<QWidget>(d, "LastT")->isEnabled());
        In<QCheckBox>(d, "Temperature")->click();
        EXPECT_TRUE(In<QWidget>(d, "LastT")->isEnabled());
        // The limit is applied while the dialog is still open: 50 is raised to 100 and the edit
        // shows the new number before OK stores it.
        Type(d, "LastT", "50");
        EXPECT_EQ(In<QLineEdit>(d, "LastT")->text(), "100");
        In<QCheckBox>(d, "Fo_content")->click();  // off: its value stays
        Click(d, "Btn_OK");
    });
    ClickLink("Cpx_set");
    EXPECT_TRUE(cpx.T_limit);
    EXPECT_EQ(cpx.LastT_lim, 100);
    EXPECT_FALSE(cpx.Fo_limit);
    EXPECT_EQ(cpx.LastFo_lim, 80);
    // The label lists the limits that are on. Fo was switched off and T on, so only T remains.
    EXPECT_EQ(Control<QLabel>("Cpx_set")->text(), "T limit(s)");

    Script("Exclude_Mineral", [](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Conditions for exclusion of Magnetite");
        EXPECT_FALSE(In<QWidget>(d, "Fo_content")->isVisibleTo(&d));
        EXPECT_FALSE(In<QWidget>(d, "FinalComp")->isVisibleTo(&d));
        EXPECT_TRUE(In<QWidget>(d, "Temperature")->isVisibleTo(&d));
        EXPECT_TRUE(In<QWidget>(d, "MeltMgO")->isVisibleTo(&d));
        In<QCheckBox>(d, "MeltMgO")->click();
        Click(d, "Btn_OK");
    });
    // Setting this after Script is early enough, since the script runs only once ClickLink opens
    // the dialog.
    SetofMineralOptions[phMagnetite].Fo_limit = true;  // its row is hidden, its box keeps the flag
    ClickLink("Mgt_set");
    EXPECT_TRUE(SetofMineralOptions[phMagnetite].Mg_limit);
    EXPECT_TRUE(SetofMineralOptions[phMagnetite].Fo_limit);
    // Fo comes from the flag set above and Mg from the box clicked in the script, so a hidden row
    // still counts in the label.
    EXPECT_EQ(Control<QLabel>("Mgt_set")->text(), "Fo, Mg limit(s)");
}

}  // namespace
}  // namespace klv::test
