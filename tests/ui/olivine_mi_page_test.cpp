// The "Olivine MI" page: the box that reloads the starting melt of the
// profile runs from the previous result, and what the runs hand over.

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <string>

#include "core/assemblage.h"
#include "dialog_test_support.h"
#include "support/scratch_dir.h"
#include "ui/olivine_mi_hooks.h"

namespace klv::test {
namespace {

class OlivineMIPageTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        Options.Initial_Dir = dir.dir();
        Selected_Volatiles = {vO};
        Selected_Traces = {};
    }
    ScratchDir dir;
};

TEST_F(OlivineMIPageTest, UseLastReloadsTheStartingMeltFromThePreviousResult) {
    // Written with a point; the name runs to the end of line 1.
    std::string bytes = "48.5 12.25 50.1 1 15.2 1.3 7.7 0.1 9.2 12.2 2.5 0.2 0.1 0.1 44.5 MI 7 rim\r\n";
    for (int k = 1; k <= 10; ++k) bytes += std::to_string(48.5 + 0.5 * k) + " 12.1\r\n";
    WriteBytes(dir.file("LAST_RES.DAT"), bytes);
    auto* box = Control<QAbstractButton>("UseLast");
    ASSERT_NE(box, nullptr);
    Control<QAbstractButton>("ironloss_profile")->click();  // the page shows the profile runs
    ASSERT_TRUE(box->isEnabled());
    box->click();
    EXPECT_TRUE(Frac_Param.profile_conditions.PreviousResult);
    EXPECT_DOUBLE_EQ(Frac_Param.profile_conditions.size, 48.5);
    ASSERT_FALSE(Profile_Assemblage.Data.empty());
    EXPECT_DOUBLE_EQ(Profile_Assemblage.Data[0].Val[oSiO2], 50.1);
    EXPECT_DOUBLE_EQ(Profile_Assemblage.Data[0].Val[oCr2O3], 0.1);
    EXPECT_DOUBLE_EQ(Profile_Assemblage.Data[0].Volatiles[vO].value, 44.5);
    EXPECT_EQ(Profile_Assemblage.Name, "MI 7 rim");
    EXPECT_EQ(Control<QLineEdit>("Sample_Name_5")->text(), "MI 7 rim");  // the page's Sample box
    EXPECT_TRUE(box->isChecked());

    box->click();  // unchecked: the runs start afresh, the melt stays
    EXPECT_FALSE(Frac_Param.profile_conditions.PreviousResult);
    EXPECT_DOUBLE_EQ(Profile_Assemblage.Data[0].Val[oSiO2], 50.1);
}

// The Sample box of the profile group names the starting melt it shows, not
// the sample of the other pages.
TEST_F(OlivineMIPageTest, TheProfileSampleBoxNamesTheStartingMelt) {
    Control<QAbstractButton>("ironloss_profile")->click();
    Default_Assemblage.Name = "on screen";
    auto* edit = Control<QLineEdit>("Sample_Name_5");
    edit->setText("MI-Ol-1");
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(edit, &out);
    EXPECT_EQ(Profile_Assemblage.Name, "MI-Ol-1");
    EXPECT_EQ(Profile_Assemblage.Data.at(0).Name, "MI-Ol-1");
    EXPECT_EQ(Default_Assemblage.Name, "on screen");
    window->UpdateComponents(false);
    EXPECT_EQ(edit->text(), "MI-Ol-1");
}

TEST_F(OlivineMIPageTest, AMissingPreviousResultChangesNothing) {
    const TAssemblage before = Profile_Assemblage;
    Control<QAbstractButton>("ironloss_profile")->click();
    Control<QAbstractButton>("UseLast")->click();
    EXPECT_FALSE(Frac_Param.profile_conditions.PreviousResult);
    EXPECT_EQ(Profile_Assemblage, before);
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard<std::mutex> guard(dialogs.mutex);
        return dialogs.information.size() == 1;
    }));
}

TEST_F(OlivineMIPageTest, TheIronLossHandOverBecomesTheStartingMelt) {
    TAnalysis melt = NewAnalysis("Melt", "S1");
    melt.Val[oSiO2] = 49.4;
    ApplyProfileHandOver(window.get(), melt, "S1");
    EXPECT_EQ(Profile_Assemblage.Name, "S1");
    EXPECT_DOUBLE_EQ(Profile_Assemblage.Data.at(0).Val[oSiO2], 49.4);
    EXPECT_TRUE(Frac_Param.profile_conditions.DoReheating);
    Frac_Param.profile_conditions.PreviousResult = true;
    ApplyPreviousResultUsed(window.get());
    EXPECT_FALSE(Frac_Param.profile_conditions.PreviousResult);
}

}  // namespace
}  // namespace klv::test
