// The Development page: the developer-options editor, the subtract switches
// and the test buttons, which print into the results pane.

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cmath>
#include <string>

#include "core/program_state.h"
#include "core/settings.h"
#include "ui_test_support.h"

namespace klv::test {
namespace {

// Fills edits and presses buttons by their object names, then checks global options and switches
// or the text a button has printed. The edits and DeveloperOptions are separate: the read buttons
// fill the edits, and only Apply carries their values into the options. Printed text is fetched
// through Lines, so a test clears the pane before the press whose output it wants to count.
class DevelopmentPageTest : public WindowTest {
protected:
    void Press(const char* name) { Control<QPushButton>(name)->click(); }
    void Type(const char* edit, const QString& text) { Control<QLineEdit>(edit)->setText(text); }
    // The flush comes first, since printed text may still be waiting in the window and not be in
    // the pane yet. Empty strings are removed because splitting an empty text gives one empty
    // string, which would count as a line.
    QStringList Lines() {
        window->FlushOutput();
        QStringList lines = Control<QPlainTextEdit>("txt_output")->toPlainText().split('\n');
        lines.removeAll(QString());
        return lines;
    }
    void ClearPane() { Control<QPlainTextEdit>("txt_output")->clear(); }
};

// 9, 0.5 and false all differ from the defaults 3, 0.03 and True, so both the reading and the
// restoring leave a visible change.
TEST_F(DevelopmentPageTest, ReadDefaultThenApplyRestoresTheDefaultsAndPrintsThem) {
    DeveloperOptions.Degas_Crystall_Steps_Counter = 9;
    DeveloperOptions.Degas_P_ratio_Max_Error = 0.5;
    DeveloperOptions.Degas_Saturation_In_Subtract_Loop = false;
    Press("Dev_Btn_Opt_ReadCurrent");
    EXPECT_EQ(Control<QLineEdit>("Dev_LEdit_Opt_CrystStepCount")->text(), "9");
    EXPECT_FALSE(Control<QCheckBox>("Dev_CBox_Opt_IncludeCheckSaturInSubtractLoop")->isChecked());

    ClearPane();
    Press("Dev_Btn_Opt_ReadDefault");
    EXPECT_EQ(DeveloperOptions.Degas_Crystall_Steps_Counter, 9);  // read only
    Press("Dev_Btn_Opt_Apply");
    // The cast limits the comparison to the TDeveloperOptionsValues part of the object.
    EXPECT_EQ(static_cast<const TDeveloperOptionsValues&>(DeveloperOptions), DeveloperOptions_Defaults);
    EXPECT_EQ(Lines(), (QStringList{"Degas_Crystall_Steps_Counter = 3", "Degas_P_ratio_Max_Error = 0.03",
                                    "Degas_C_H_ratio_Multiplier = 10", "Degas_Switch_ToStart_WithH2O = 0.45",
                                    "Degas_Difference_Increase_Threshold = 1E-6",
                                    "Degas_Max_Repeats_Get_Sat_Fluid = 200",
                                    "Degas_Saturation_In_Subtract_Loop = True",
                                    "Degas_Allow_EarlyExit_From_Subtract_Loop = False",
                                    "Degas_Allow_T_Increase_In_Output = False", "Degas_P_ratio_Exit_Threshold = 0.005",
                                    "Degas_Max_P_change_during_ascent = -20"}));
}

// Apply stores the edits one by one and takes nothing back. 5 and 0.07 are already in the options
// when "many" stops it, the 0.5 of a later edit is never reached, and no list is printed.
TEST_F(DevelopmentPageTest, AnEditThatIsNotANumberStopsApplyWhereItStands) {
    // Gives the edits valid numbers, so that "many" is the only one that cannot be read.
    Press("Dev_Btn_Opt_ReadDefault");
    Type("Dev_LEdit_Opt_CrystStepCount", "5");
    Type("Dev_LEdit_Opt_PratioMaxError", "0.07");
    Type("Dev_LEdit_Opt_C_HratioMultiplier", "many");
    Type("Dev_LEdit_Opt_PratioExitTreshold", "0.5");
    ClearPane();
    Press("Dev_Btn_Opt_Apply");
    EXPECT_EQ(DeveloperOptions.Degas_Crystall_Steps_Counter, 5);
    EXPECT_EQ(DeveloperOptions.Degas_P_ratio_Max_Error, 0.07);
    EXPECT_EQ(DeveloperOptions.Degas_P_ratio_Exit_Threshold, 0.005);  // after the faulty edit: unchanged
    ASSERT_EQ(dialogs.Information().size(), 1);
    EXPECT_EQ(dialogs.Information()[0], "'many' is not a valid floating point value");
    EXPECT_TRUE(Lines().isEmpty());
    // The global still holds 5 and 0.07 here, so a fresh object replaces it.
    DeveloperOptions = TDeveloperOptions{};
}

// A click toggles, so the test depends on the starting state: UseNewSubtract off and
// UseCombinedSubtract on.
TEST_F(DevelopmentPageTest, SubtractSwitches) {
    Control<QCheckBox>("CBox_UseNewSubtract")->click();
    EXPECT_TRUE(UseNewSubtract);
    Control<QCheckBox>("CBox_UseCombinedSubtract")->click();
    EXPECT_FALSE(UseCombinedSubtract);
}

TEST_F(DevelopmentPageTest, TestButtonsPrintTheirLines) {
    ClearPane();
    Press("Dev_Btn_Calc_fe3_fe2");  // no data file: nothing
    Press("Dev_Btn_Norm");          // nothing
    EXPECT_TRUE(Lines().isEmpty());

    Type("Edit_ERF", "0.5");
    Press("Btn_ERF");
    Type("Edit_ERF", "value");  // not a number: 0
    Press("Btn_ERF");
    QStringList lines = Lines();
    // The first expected value belongs to the truncated series, not to the exact function:
    // erf(0.5) is about 1.2e-11 larger, far outside the tolerance of 1e-14. More terms in the
    // series would therefore fail the check.
    ASSERT_EQ(lines.size(), 2);
    // The shared series of erf at x = 0.5: the terms n = 0..7, 2/sqrt(pi) sum (-1)^n x^(2n+1) / (n! (2n+1)).
    EXPECT_NEAR(lines[0].toDouble(), 0.5204998778007921, 1e-14);
    // At x = 0 every term of the series is 0, and the result is printed without decimals.
    EXPECT_EQ(lines[1], "0");

    // The plagioclase tests: two heading lines and 100 rows; the variant 101 rows.
    ClearPane();
    Press("Dev_Btn_TestModel");
    lines = Lines();
    ASSERT_EQ(lines.size(), 102);
    EXPECT_EQ(lines[0], "Ariskin et al. 1993");
    EXPECT_EQ(lines[1], "Fractionation of 0.5 melt");
    EXPECT_TRUE(lines[2].startsWith("0.5624010")) << lines[2].toStdString();
    ClearPane();
    Press("Dev_Button2");
    EXPECT_EQ(Lines().size(), 101);
}

TEST_F(DevelopmentPageTest, CarbonDioxideFugacityByBothImplementations) {
    Type("Dev_Edit_HB94_Pbar", "5000");
    Type("Dev_Edit_HB94_ToC", "1200");
    ClearPane();
    Press("Dev_Btn_HB94_fCO2");
    const QStringList lines = Lines();
    ASSERT_GE(lines.size(), 2);
    // The results are taken from the end of the list, so lines printed ahead of them do no harm.
    const QString allison = lines[lines.size() - 2], mine = lines.back();
    ASSERT_TRUE(allison.startsWith("Allison implementation; fco2 = ")) << allison.toStdString();
    EXPECT_TRUE(allison.endsWith("; Pbar = 5000; ToC =1200"));
    ASSERT_TRUE(mine.startsWith("My implementation; fco2 = "));
    // The text between the first "= " and the next is the number followed by "; Pbar ", and the
    // cut at the semicolon leaves the number alone.
    const double f1 = allison.section("= ", 1, 1).section(';', 0, 0).toDouble();
    const double f2 = mine.section("= ", 1, 1).toDouble();
    EXPECT_GT(f1, 5000);  // CO2 at 5 kbar and 1200 C is far from ideal
    // The two results may differ by at most 0.1 percent.
    EXPECT_NEAR(f2 / f1, 1.0, 1e-3);
}

TEST_F(DevelopmentPageTest, IaconoFindPLeavesTheSampleOnScreenAsItWas) {
    TAnalysis& melt = Default_Assemblage.Data.front();
    melt.Volatiles[vH].value = 2;       // wt%
    melt.Volatiles[vCplus].value = 500;  // ppm
    const TAnalysis before = melt;
    Press("Btn_Iacono_P");
    bool ok = false;
    const double P = Control<QLineEdit>("Dev_Edit_Iacono_P")->text().toDouble(&ok);
    // If the edit holds no number, the failure text lists the messages that were shown.
    ASSERT_TRUE(ok) << dialogs.Information().join("|").toStdString();
    EXPECT_GT(P, 100);
    EXPECT_LT(P, 10000);
    // The sample is fetched again instead of read through melt, because a reference would not
    // survive a replacement of the elements of Data.
    const TAnalysis& after = Default_Assemblage.Data.front();
    // Val is read from index 1. The small tolerance leaves room for rounding in values that are
    // changed and put back.
    for (int i = 1; i <= ElementsNo; ++i) EXPECT_NEAR(after.Val[i], before.Val[i], 1e-9) << i;
    EXPECT_NEAR(after.Volatiles[vCplus].value, 500, 1e-6);
}

}  // namespace
}  // namespace klv::test
