// The MELTS version, excluded-phase and calculation-parameter dialogs.

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QPlainTextEdit>

#include "dialog_test_support.h"

namespace klv::test {
namespace {

// Works the MELTS dialogs through the links on the main window. A test first hands Script the
// steps for the dialog of a given name, and ClickLink then opens that dialog and lets the steps
// run. Script therefore has to come before ClickLink, and results are read after it.
class MeltsDialogTest : public DialogTest {
protected:
    void ChooseVersion(const QString& text) {
        Script("frm_MELTS_ver", [text](QDialog& d) {
            auto* group = In<TRadioGroup>(d, "RB_G_ChooseVersion");
            // Picks the version by its text, so the order of the entries does not matter. With no
            // match the selection stays as it was.
            for (int i = 0; i < group->Count(); ++i)
                if (group->ItemText(i) == text) group->SetItemIndex(i);
            // Sends the signal of a user's click after the selection was set from code, so that
            // the dialog reacts to the choice.
            emit group->clicked(group->ItemIndex());
            Click(d, "Btn_Ok");
        });
        ClickLink("Lbl_ChooseMELTSversion");
    }
    QStringList Listed(bool checkedOnly = false) {
        QStringList out;
        // Filled by reference while ClickLink has the dialog open, so out is complete only after
        // that call.
        Script("frm_MELTS_ExcludeMinerals", [&out, checkedOnly](QDialog& d) { out = Items(d, "ChkLBx_Minerals", checkedOnly); });
        ClickLink("Lbl_MELTS_DefineExclMins");
        return out;
    }
    // Sends the key straight to the widget, which needs no focus for it, and the effect is there
    // on return.
    static void Key(QWidget* w, int key, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(w, &press);
    }
};

TEST_F(MeltsDialogTest, VersionExclusionsAccumulate) {
    // The array is used from 1 to MELTSmineralsNo. All flags start off, so those found set later
    // come from the version choices.
    for (int i = 1; i <= MELTSmineralsNo; ++i) MELTS_Param.MELTSmineralsExcluded[i] = false;
    MELTS_Param.MELTS_Version = TMELTSversion::pMELTS_5_6_1;
    Script("frm_MELTS_ver", [](QDialog& d) {
        EXPECT_EQ(In<TRadioGroup>(d, "RB_G_ChooseVersion")->Count(), 4);
        const QString notes = In<QPlainTextEdit>(d, "Memo_ModelNotes")->toPlainText();
        EXPECT_TRUE(notes.startsWith("Element List:\nSiO2, TiO2, Al2O3, Fe2O3, Cr2O3, FeO, MgO, CaO, Na2O, K2O, P2O5, H2O\n\n"))
            << notes.toStdString();
        Click(d, "Btn_Cancel");
    });
    ClickLink("Lbl_ChooseMELTSversion");
    EXPECT_EQ(shown.size(), 1);
    ChooseVersion("rhyolite-MELTS v. 1.2.0");
    EXPECT_EQ(MELTS_Param.MELTS_Version, TMELTSversion::rhyolite_MELTS_1_2_0);
    EXPECT_TRUE(MELTS_Param.MELTSmineralsExcluded[31]);
    QStringList listed = Listed();
    EXPECT_EQ(listed.size(), 40);
    EXPECT_FALSE(listed.contains("water"));

    ChooseVersion("pMELTS v. 5.6.1");
    EXPECT_TRUE(MELTS_Param.MELTSmineralsExcluded[31]);  // stays
    // The second choice adds its own exclusions to those of the first and takes none back, which
    // is why 31 is still set.
    EXPECT_TRUE(MELTS_Param.MELTSmineralsExcluded[30]);
    for (int i = 32; i <= 41; ++i) EXPECT_TRUE(MELTS_Param.MELTSmineralsExcluded[i]) << i;
    listed = Listed();
    EXPECT_EQ(listed.size(), 30);
    EXPECT_TRUE(listed.contains("water"));
    // Listed but not checked: the version offers the phase, while the exclusion left by the
    // earlier choice still holds. A check mark means the phase is included.
    EXPECT_FALSE(Listed(true).contains("water"));
}

TEST_F(MeltsDialogTest, ExclusionListSelectsAllAndWritesOnOK) {
    MELTS_Param.MELTS_Version = TMELTSversion::rhyolite_MELTS_1_1_0;
    // One exclusion among the 40 listed phases leaves 39 checked below.
    for (int i = 1; i <= MELTSmineralsNo; ++i) MELTS_Param.MELTSmineralsExcluded[i] = i == 5;
    Script("frm_MELTS_ExcludeMinerals", [](QDialog& d) {
        EXPECT_EQ(Items(d, "ChkLBx_Minerals", true).size(), 39);
        In<QCheckBox>(d, "ChkB_Select")->click();
        EXPECT_EQ(Items(d, "ChkLBx_Minerals", true).size(), 40);
        In<QCheckBox>(d, "ChkB_Deselect")->click();
        EXPECT_FALSE(In<QCheckBox>(d, "ChkB_Select")->isChecked());
        EXPECT_TRUE(Items(d, "ChkLBx_Minerals", true).isEmpty());
        CheckItem(d, "ChkLBx_Minerals", "olivine");
        auto* list = In<QListWidget>(d, "ChkLBx_Minerals");
        // Raises the click signal by hand so the dialog sees that a phase was chosen again, which
        // must clear the "deselect all" box.
        emit list->itemClicked(list->item(0));
        EXPECT_FALSE(In<QCheckBox>(d, "ChkB_Deselect")->isChecked());
        Click(d, "Btn_Ok");
    });
    ClickLink("Lbl_MELTS_DefineExclMins");
    // Only olivine, entry 1, was checked on OK, so every other entry must be written as excluded.
    EXPECT_FALSE(MELTS_Param.MELTSmineralsExcluded[1]);
    for (int i = 2; i <= MELTSmineralsNo; ++i) EXPECT_TRUE(MELTS_Param.MELTSmineralsExcluded[i]) << i;
}

TEST_F(MeltsDialogTest, TemperaturePathFollowsTheIncrementRule) {
    MELTS_Param.MELTS_Version = TMELTSversion::rhyolite_MELTS_1_2_0;
    MELTS_Param.MELTSparameterSet = TMELTSparameterSets::setTP;
    // A reference into the shared parameters, so the checks after the dialog read what OK has
    // stored there.
    TMELTSsetTP& tp = MELTS_Param.MELTSsetTP;
    tp = TMELTSsetTP{};
    tp.initialT = 1200;
    tp.finalT = 1000;
    tp.incP = 50;
    Script("frm_MELTS_SetParameters", [](QDialog& d) {
        auto text = [&d](const char* name) { return In<QLineEdit>(d, name)->text(); };
        // A typed 0 is replaced by the temperature span over the pressure increment, 200 / 50 = 4.
        // The gradient follows as 50 / 4 = 12.5.
        Type(d, "LEdit_setTP_incT", "0");
        EXPECT_EQ(text("LEdit_setTP_incT"), "4.0");  // 200 / 50
        EXPECT_EQ(text("LEdit_setTP_dpdt"), "12.5");
        Type(d, "LEdit_setTP_finalT", "1195");
        Type(d, "LEdit_setTP_incT", "0");
        EXPECT_EQ(text("LEdit_setTP_incT"), "1.0");  // 5 / 50 is below 1
        Type(d, "LEdit_setTP_finalT", "1190");
        // The increment may not exceed the span: 30 is cut to 1200 - 1190 = 10.
        Type(d, "LEdit_setTP_incT", "30");
        EXPECT_EQ(text("LEdit_setTP_incT"), "10.0");
        Type(d, "LEdit_setTP_finalT", "2400");
        EXPECT_EQ(text("LEdit_setTP_finalT"), "2000.0");  // the rhyolite versions end at 2000
        // With no span left, the increment and the gradient both become 0, and no division by zero
        // takes place.
        Type(d, "LEdit_setTP_finalT", "1200");
        EXPECT_EQ(text("LEdit_setTP_incT"), "0.0");
        EXPECT_EQ(text("LEdit_setTP_dpdt"), "0.0");
        Type(d, "LEdit_setTP_initialP", "50000");
        EXPECT_EQ(text("LEdit_setTP_initialP"), "30000.0");
        // Keys: a comma is a point once; a second is dropped; letters are dropped.
        auto* offset = In<QLineEdit>(d, "LEdit_setTP_fO2offset");
        offset->setText("12");
        // Puts the cursor behind the 12, so the keys are added at the end and the minus is not in
        // first place.
        offset->setCursorPosition(2);
        Key(offset, Qt::Key_Comma, ",");
        Key(offset, Qt::Key_Comma, ",");
        Key(offset, Qt::Key_A, "a");
        Key(offset, Qt::Key_Minus, "-");  // not at the start
        EXPECT_EQ(offset->text(), "12.");
        In<QComboBox>(d, "Cbox_Buffers")->setCurrentIndex(3);
        Click(d, "Btn_Ok");
    });
    ClickLink("Lbl_MELTS_ChooseSet");
    EXPECT_EQ(tp.initialT, 1200);
    EXPECT_EQ(tp.finalT, 1200);
    EXPECT_EQ(tp.incT, 0);
    EXPECT_EQ(tp.initialP, 30000);
    EXPECT_EQ(tp.fo2Path, TMELTSfo2path::nno);
    // Confirming changed values must not mark the parameter set as modified.
    EXPECT_FALSE(ParametersLabel().endsWith(" modified"));
}

TEST_F(MeltsDialogTest, OnlySetTPCanBeConfirmed) {
    MELTS_Param.MELTSparameterSet = TMELTSparameterSets::setTP;
    // A copy, not a reference, so it keeps the state from before the dialog.
    const TMELTSsetTP before = MELTS_Param.MELTSsetTP;
    Script("frm_MELTS_SetParameters", [](QDialog& d) {
        auto* list = In<QListWidget>(d, "ChkLBx_ChooseSet");
        list->setCurrentRow(2);
        emit list->itemClicked(list->item(2));
        // isVisibleTo asks about the box relative to the dialog, whatever the state of the dialog
        // itself.
        EXPECT_TRUE(In<QWidget>(d, "GB_setHP")->isVisibleTo(&d));
        EXPECT_FALSE(In<QWidget>(d, "GB_SetTP")->isVisibleTo(&d));
        EXPECT_TRUE(In<QPlainTextEdit>(d, "Memo_Notes")->toPlainText().isEmpty());
        // OK with another set chosen does not close the dialog; it goes back to the first row,
        // setTP.
        Click(d, "Btn_Ok");
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(list->currentRow(), 0);
        EXPECT_TRUE(In<QWidget>(d, "GB_SetTP")->isVisibleTo(&d));
        // This entry is followed by Cancel, so it must not reach the stored parameters.
        Type(d, "LEdit_setTP_fO2offset", "-20");
        Click(d, "Btn_Cancel");
    });
    ClickLink("Lbl_MELTS_ChooseSet");
    EXPECT_EQ(MELTS_Param.MELTSsetTP, before);
}

TEST_F(MeltsDialogTest, ASetReadFromAFileGivesWayToSetTPOnOk) {
    MELTS_Param.MELTSparameterSet = TMELTSparameterSets::setSP;
    Script("frm_MELTS_SetParameters", [](QDialog& d) {
        EXPECT_TRUE(In<QWidget>(d, "GB_setSP")->isVisibleTo(&d));
        // The first OK only switches to setTP; the second one confirms it and stores the set.
        Click(d, "Btn_Ok");  // back to setTP
        EXPECT_TRUE(d.isVisible());
        Click(d, "Btn_Ok");
    });
    ClickLink("Lbl_MELTS_ChooseSet");
    EXPECT_EQ(MELTS_Param.MELTSparameterSet, TMELTSparameterSets::setTP);
}

}  // namespace
}  // namespace klv::test
