// The pressure, replenishment and output-frequency dialogs.

#include <QCheckBox>
#include <QListWidget>
#include <QRadioButton>

#include "dialog_test_support.h"
#include "ui/replenishment_dialog.h"

namespace klv::test {
namespace {

// Each test fills a global settings record, opens a dialog through its link in the main window,
// lets a script act on it, and then compares the record with what should have been stored. The
// Open helpers hand the script over before they click, because the click brings the dialog up and
// the checks after Open count on the script having run. The records outlive a dialog, so each test
// resets its own first. In the pressure and replenishment tests Cancel leaves the record alone,
// while in the output test a checkbox writes to it at once.
class PressureDialogTest : public DialogTest {
protected:
    void Open(TScript script) {
        Script("frm_pressure", std::move(script));
        ClickLink("Pressure_adv_3");
    }
    // Column comes before row, as in Cells and SetCells; Qt's own setCurrentCell takes the row
    // first.
    static void SetCell(QDialog& d, int col, int row, const QString& text) {
        In<TStringGrid>(d, "Pressure_step_Grid")->SetCells(col, row, text);
    }
};

// Grid row n shows steps[n], pressure in column 1 and extent in column 2, except that the pressure
// of row 1 comes from p.value. OK writes row 1 back to both p.value and steps[1][1]. A later row
// with an extent of 0 is cleared.
TEST_F(PressureDialogTest, StepsAreReadFromTheGridAndUnusedRowsAreCleared) {
    TPressureSettings& p = Default_Assemblage.Parameters.pressure;
    p = TPressureSettings{};
    p.value = 2;
    p.Pressure_step = true;
    p.steps[2][1] = 1.5;
    p.steps[2][2] = 20;
    p.steps[3][1] = 9;  // unused: its extent is 0
    p.steps[6][1] = 7;  // never shown, passes through
    p.steps[6][2] = 3;
    Open([](QDialog& d) {
        auto* g = In<TStringGrid>(d, "Pressure_step_Grid");
        EXPECT_TRUE(g->isVisibleTo(&d));
        EXPECT_FALSE(In<QLineEdit>(d, "Pressure_const")->isEnabled());
        EXPECT_EQ(g->Cells(1, 0), "P,kb");
        EXPECT_EQ(g->Cells(1, 1), "2");
        EXPECT_EQ(g->Cells(2, 1), "0");
        EXPECT_EQ(g->Cells(1, 2), "1.5");
        EXPECT_EQ(g->Cells(2, 2), "20");
        EXPECT_EQ(g->Cells(0, 3), "3");
        EXPECT_EQ(g->Cells(1, 3), "");  // not the 9 of an earlier sample
        SetCell(d, 1, 1, "0");          // the first pressure cannot be 0
        // What makes a step used is its extent: row 4 gets 60 next, so its pressure of 0 is raised
        // to 0.001 and the row is kept.
        SetCell(d, 1, 4, "0");          // nor that of a used step
        SetCell(d, 2, 4, "60");
        // A decimal comma is accepted: "0,5" is stored as 0.5.
        SetCell(d, 1, 5, "0,5");
        // Each extent is limited by itself: 150 becomes 100, although rows 4 and 5 then add up to
        // 160.
        SetCell(d, 2, 5, "150");
        Click(d, "Btn_OK");
    });
    EXPECT_DOUBLE_EQ(p.value, 0.001);
    EXPECT_DOUBLE_EQ(p.steps[1][1], 0.001);
    EXPECT_EQ(p.steps[1][2], 0);
    EXPECT_EQ(p.steps[3][1], 0);
    EXPECT_EQ(p.steps[3][2], 0);
    EXPECT_DOUBLE_EQ(p.steps[4][1], 0.001);
    EXPECT_EQ(p.steps[4][2], 60);
    EXPECT_EQ(p.steps[5][1], 0.5);
    EXPECT_EQ(p.steps[5][2], 100);
    EXPECT_EQ(p.steps[6][1], 7);
    EXPECT_EQ(p.steps[6][2], 3);
    EXPECT_TRUE(p.Pressure_step);
    EXPECT_TRUE(ParametersLabel().endsWith(" modified"));
}

// Three openings work on one record in turn: the first is cancelled, the second chooses the
// gradient, the third returns to constant pressure. The third starts from what the second stored.
TEST_F(PressureDialogTest, ModesAndLimitsOnAWorkingCopy) {
    TPressureSettings& p = Default_Assemblage.Parameters.pressure;
    p = TPressureSettings{};
    p.value = 3;
    // p refers to the live record, so the state to compare with must be a copy taken before the
    // dialog opens.
    const TPressureSettings before = p;
    // Typed values and a mode change are lost with Cancel.
    Open([](QDialog& d) {
        EXPECT_TRUE(In<QRadioButton>(d, "Pressure_const_check")->isChecked());
        EXPECT_FALSE(In<TStringGrid>(d, "Pressure_step_Grid")->isVisibleTo(&d));
        Type(d, "Pressure_const", "7");
        In<QRadioButton>(d, "dPdT_check")->click();
        Click(d, "Btn_Cancel");
    });
    EXPECT_EQ(p, before);
    Open([](QDialog& d) {
        Type(d, "Pressure_const", "0");
        // This mode disables the pressure field, but the 0 typed there still counts: OK stores it
        // as 0.001.
        In<QRadioButton>(d, "dPdT_check")->click();
        EXPECT_TRUE(In<QLineEdit>(d, "dPdT_Edit")->isEnabled());
        EXPECT_FALSE(In<QLineEdit>(d, "Pressure_const")->isEnabled());
        // Beyond the lower limit, so -1000 is stored.
        Type(d, "dPdT_Edit", "-2000");
        Click(d, "Btn_OK");
    });
    EXPECT_DOUBLE_EQ(p.value, 0.001);
    EXPECT_EQ(p.dPdT, -1000);
    EXPECT_TRUE(p.Pressure_Grad);
    EXPECT_FALSE(p.Pressure_step);
    // Back to constant, through the steps grid: a row-1 pressure of 5 is the constant pressure.
    Open([](QDialog& d) {
        In<QRadioButton>(d, "pressure_steps_check")->click();
        SetCell(d, 1, 1, "5");
        In<QRadioButton>(d, "Pressure_const_check")->click();
        EXPECT_EQ(In<QLineEdit>(d, "Pressure_const")->text(), "5");
        Click(d, "Btn_OK");
    });
    EXPECT_EQ(p.value, 5);
    EXPECT_FALSE(p.Pressure_Grad || p.Pressure_step);
}

class ReplenishmentDialogTest : public DialogTest {
protected:
    void Open(TScript script) {
        Script("frm_replenishment", std::move(script));
        ClickLink("LbL_recharge_amount");
    }
    // setCurrentRow does not emit itemClicked, which a real click would, so the signal is sent by
    // hand.
    static void ChooseTrigger(QDialog& d, int row) {
        auto* list = In<QListWidget>(d, "ChkLBx_Recharge_Triger");
        list->setCurrentRow(row);
        emit list->itemClicked(list->item(row));
    }
};

// The first opening has no trigger: OK shows a message and leaves the dialog open, and Cancel then
// drops the typed 10. The second opening chooses two triggers one after the other and must end
// with the later one alone.
TEST_F(ReplenishmentDialogTest, RechargeNeedsATriggerAndKeepsOnlyOne) {
    TReplenishmentPrameters& r = Frac_Param.replenishment;
    r = TReplenishmentPrameters{};
    r.Recharge_fraction = 5;
    const TReplenishmentPrameters before = r;
    Open([](QDialog& d) {
        EXPECT_FALSE(In<QLineEdit>(d, "Edit_recharge")->isEnabled());
        In<QCheckBox>(d, "ChkB_do_recharge")->click();
        EXPECT_TRUE(In<QLineEdit>(d, "Edit_recharge")->isEnabled());
        Type(d, "Edit_recharge", "10");
        Click(d, "Btn_OK");
        EXPECT_TRUE(d.isVisible());
        Click(d, "Btn_Cancel");
    });
    EXPECT_EQ(boxes, QStringList{Tfrm_replenishment::NoTriggerText});
    EXPECT_EQ(r, before);
    EXPECT_TRUE(ParametersLabel().endsWith(" modified"));  // the flag was set before the check

    Open([](QDialog& d) {
        In<QCheckBox>(d, "ChkB_do_recharge")->click();
        ChooseTrigger(d, 0);
        EXPECT_TRUE(In<QLineEdit>(d, "Edit_Xtls")->isEnabled());
        Type(d, "Edit_Xtls", "90");
        // The limit is already applied when Type returns, before OK: 90 has become 80.
        EXPECT_EQ(In<QLineEdit>(d, "Edit_Xtls")->text(), "80");
        // Row 1 takes the choice away from row 0 and disables its field, yet the 80 entered there
        // is still stored on OK.
        ChooseTrigger(d, 1);
        EXPECT_FALSE(In<QLineEdit>(d, "Edit_Xtls")->isEnabled());
        EXPECT_EQ(Items(d, "ChkLBx_Recharge_Triger", true),
                  QStringList{"When the amount of melt equals this value (wt%) :"});
        // The three values typed from here on are outside their limits: 2 is stored as 5, 0.5 as 1
        // and 150 as 100.
        Type(d, "Edit_melt", "2");
        Type(d, "Edit_MgO", "0.5");  // disabled for the user, but its limits hold
        Type(d, "Edit_Eruption", "150");
        Click(d, "Btn_OK");
    });
    EXPECT_TRUE(r.Do_Recharge);
    EXPECT_TRUE(r.Use_Recharge_trigger_melt_percent);
    EXPECT_FALSE(r.Use_Recharge_trigger_percent || r.Use_Recharge_trigger_MgO);
    EXPECT_EQ(r.Recharge_trigger_percent, 80);
    EXPECT_EQ(r.Recharge_trigger_melt_percent, 5);
    EXPECT_EQ(r.Recharge_trigger_MgO, 1);
    EXPECT_EQ(r.Eruption_fraction, 100);
    // The 10 went with the cancelled opening and the second one never touched this field, so the
    // starting 5 remains.
    EXPECT_EQ(r.Recharge_fraction, 5);
}

// No trigger is set here either, but no message appears: an amount of 0 turns recharge off instead
// of asking for a trigger.
TEST_F(ReplenishmentDialogTest, AZeroRechargeSwitchesReplenishmentOff) {
    TReplenishmentPrameters& r = Frac_Param.replenishment;
    r = TReplenishmentPrameters{};
    r.Do_Recharge = true;
    Open([](QDialog& d) {
        EXPECT_EQ(In<QLineEdit>(d, "Edit_recharge")->text(), " 0.00");
        Click(d, "Btn_OK");
    });
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_FALSE(r.Do_Recharge);
}

class OutputDialogTest : public DialogTest {
protected:
    void Open(TScript script) {
        Script("Intermediate_output", std::move(script));
        ClickLink("Lbl_Condition_Interm_Output");
    }
};

TEST_F(OutputDialogTest, FlagsAreWrittenOnClickAndIntervalsOnOK) {
    TOutput_conditions& o = Frac_Param.output_conditions;
    o = TOutput_conditions{};
    o.IntOfTemp = 20;
    o.IntofFo = 1;
    o.OutputFo = true;
    o.IntofFrac = 3;
    Open([](QDialog& d) {
        EXPECT_EQ(In<QLabel>(d, "Lbl_Temperature")->text(), "interval in \u00B0C");
        EXPECT_TRUE(In<QCheckBox>(d, "OutputFo")->isChecked());
        // Edits and record fields differ in letter case, and object names are case-sensitive: the
        // edit IntofTemp belongs to IntOfTemp, the edit IntOfFo to IntofFo.
        EXPECT_FALSE(In<QLineEdit>(d, "IntofTemp")->isEnabled());
        In<QCheckBox>(d, "OutputTemp")->click();
        Type(d, "IntofTemp", "8000");
        EXPECT_EQ(In<QLineEdit>(d, "IntofTemp")->text(), "7000");
        Click(d, "Btn_Cancel");
    });
    EXPECT_TRUE(o.OutputTemp);  // written by the click
    EXPECT_EQ(o.IntOfTemp, 20);
    // OutputTemp is still set from the cancelled opening, so this script types its interval
    // without clicking the box again.
    Open([](QDialog& d) {
        Type(d, "IntOfFo", "0");
        EXPECT_EQ(In<QLineEdit>(d, "IntOfFo")->text(), "0.0001");
        In<QCheckBox>(d, "OutputFrac")->click();  // rebuilds the rows from the record
        EXPECT_EQ(In<QLineEdit>(d, "IntOfFo")->text(), "1");
        In<QCheckBox>(d, "OutputFo")->click();  // unchecked: flag cleared, interval kept
        // This comes after the checkbox clicks because a rebuild of the rows discards text not yet
        // stored, as it did with the 0.0001 above.
        Type(d, "IntofTemp", "8000");
        Click(d, "Btn_OK");
    });
    EXPECT_TRUE(o.OutputTemp && o.OutputFrac);
    EXPECT_FALSE(o.OutputFo);
    EXPECT_EQ(o.IntOfTemp, 7000);
    EXPECT_EQ(o.IntofFo, 1);
    EXPECT_EQ(o.IntofFrac, 3);
}

}  // namespace
}  // namespace klv::test
