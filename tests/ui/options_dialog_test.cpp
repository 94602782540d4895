// The options dialog and the about box.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <cstdlib>
#include <optional>

#include "dialog_test_support.h"
#include "ui/form_utils.h"
#include "ui/options_dialog.h"

namespace klv::test {
namespace {

// Sends the key press straight to the widget, whether or not it has the focus, and returns once
// its handlers have run, so callers can read the result on the next line. sendEvent takes no
// ownership, which is why the event can live on the stack.
void PressEnter(QWidget* w) {
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &enter);
}

// Each test scripts what is done inside the dialog and then checks the global settings that the
// dialog left behind. Several tests change the environment variable holding the developer code,
// which belongs to the whole process, so the fixture saves it before a test and puts it back
// afterwards.
class OptionsDialogTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        // The value is copied because a later setenv may invalidate the pointer from getenv. An
        // unset variable leaves saved_ empty, which TearDown must tell apart from a variable set
        // to an empty text.
        if (const char* old = std::getenv(DeveloperCodeVariable)) saved_ = old;
    }
    void TearDown() override {
        if (saved_)
            setenv(DeveloperCodeVariable, saved_->c_str(), 1);
        else
            unsetenv(DeveloperCodeVariable);
        DialogTest::TearDown();
    }
    // The script has to be registered before the click that opens the dialog.
    void Open(TScript script) {
        Script("Frm_Options", std::move(script));
        window->Options1Click();
    }
    // Types into the edit and presses Enter in it.
    static QString Enter(QDialog& d, const char* name, const QString& text) {
        auto* e = In<QLineEdit>(d, name);
        e->setText(text);
        PressEnter(e);
        return e->text();
    }
    std::optional<std::string> saved_;
};

TEST_F(OptionsDialogTest, DelimiterAndSeparatorFollowTheirRules) {
    Options.CSV_Delimiter = ',';
    Options.DecimalSeparator = '.';
    Open([](QDialog& d) {
        EXPECT_EQ(d.width(), 399);
        struct TCase {
            const char* edit;
            QString typed, shown;
        };
        // The rows share one open dialog and build on each other. "ab" has two characters and "."
        // is the decimal separator in force, so the delimiter stays ",". Once ";" is accepted the
        // comma is free, and the last row can make it the decimal separator.
        const TCase cases[] = {{"Edit_CSV_Delimiter", "ab", ","},     {"Edit_CSV_Delimiter", "", ","},
                               {"Edit_CSV_Delimiter", ".", ","},      {"Edit_CSV_Delimiter", ";", ";"},
                               {"Edit_Decimal_Separator", ",.", "."}, {"Edit_Decimal_Separator", ",", ","}};
        for (const TCase& c : cases) {
            Type(d, c.edit, c.typed);
            EXPECT_EQ(In<QLineEdit>(d, c.edit)->text(), c.shown) << c.typed.toStdString();
        }
        Click(d, "Btn_Ok");
    });
    EXPECT_EQ(Options.CSV_Delimiter, ';');
    EXPECT_EQ(Options.DecimalSeparator, ',');
    // A comma as both would split every number: refused.
    Open([](QDialog& d) {
        // The decimal separator is "," since the first dialog, so this entry makes the two equal.
        // OK then leaves the dialog open, and Cancel is needed to close it.
        Type(d, "Edit_CSV_Delimiter", ",");
        Click(d, "Btn_Ok");
        EXPECT_TRUE(d.isVisible());
        Click(d, "Btn_Cancel");
    });
    EXPECT_EQ(boxes, QStringList{TFrm_Options::SameSeparatorsText});
    EXPECT_EQ(Options.CSV_Delimiter, ';');
}

TEST_F(OptionsDialogTest, ThresholdsAreCheckedAndWrittenOnlyByOK) {
    Frac_Param.Taccuracy = 0.01;
    const TParameters before = Frac_Param;
    // Set directly, without a code, so that the dialog opens at its wide size with the threshold
    // edits in use.
    DeveloperMode = true;
    Open([](QDialog& d) {
        EXPECT_EQ(d.width(), 800);
        EXPECT_EQ(In<QLineEdit>(d, "Edit_T_accuracy")->text(), "0.01000");
        // Entries out of range move to the nearest bound: 0 becomes 0.00001 and 5 becomes 1.
        EXPECT_EQ(Enter(d, "Edit_T_accuracy", "0"), "0.00001");
        EXPECT_EQ(Enter(d, "Edit_T_accuracy", "5"), "1.00000");
        Click(d, "Btn_Cancel");
    });
    // The whole parameter set is compared, so a value written to any other threshold before OK
    // would show up too.
    EXPECT_EQ(Frac_Param, before);
    Open([](QDialog& d) {
        // The edits are filled again from Frac_Param at each opening: 0.01, not the 1 left in the
        // edit when the dialog was cancelled.
        EXPECT_EQ(In<QLineEdit>(d, "Edit_T_accuracy")->text(), "0.01000");
        EXPECT_EQ(Enter(d, "Edit_Sulfide_Dissolution_Threshold_Adjustment", "2"), "1.5000");
        Type(d, "Edit_Fluid_OVerSat_Adj_factor", "0,5");  // left by a click: checked like Enter
        EXPECT_EQ(In<QLineEdit>(d, "Edit_Fluid_OVerSat_Adj_factor")->text(), "0.50000000");
        EXPECT_EQ(Enter(d, "Edit_S_Fe_exchnage_step", "0"), "0.00000001");
        // The same 0 ends at 0.00000001 after Enter but at 0.000000001 when the edit is left by a
        // click. The later entry is the one OK stores.
        Type(d, "Edit_S_Fe_exchnage_step", "0");
        EXPECT_EQ(In<QLineEdit>(d, "Edit_S_Fe_exchnage_step")->text(), "0.000000001");
        // Text that is only partly a number is not read as its leading 12: the edit shows 1000.0,
        // and OK stores 1000.
        EXPECT_EQ(Enter(d, "Edit_LargeT_error", "12abc"), "1000.0");
        Click(d, "Btn_Ok");
    });
    EXPECT_EQ(Frac_Param.Sulfide_Dissolution_Threshold_Adjustment, 1.5);
    EXPECT_EQ(Frac_Param.Fluid_OVerSat_Adj_factor, 0.5);
    EXPECT_EQ(Frac_Param.S_Fe_Exchange_step, 0.000000001);
    EXPECT_EQ(Frac_Param.Large_T_Error_Threshold, 1000);
    EXPECT_EQ(Frac_Param.Taccuracy, 0.01);
    EXPECT_TRUE(ParametersLabel().endsWith(" modified"));
}

TEST_F(OptionsDialogTest, DeveloperModeOpensOnlyWithTheConfiguredCode) {
    // Opens the dialog, reveals the code field by pressing a label, and enters a code that must be
    // refused: the field then shows its prompt text again. The flag picks the button that closes
    // the dialog.
    auto tryCode = [this](const QString& code, bool ok) {
        Open([code, ok](QDialog& d) {
            auto* field = In<QLineEdit>(d, "Edit1");
            EXPECT_FALSE(field->isVisibleTo(&d));
            PressMouse(In<QWidget>(d, "LbL_CSV_Delimiter"));
            EXPECT_TRUE(field->isVisibleTo(&d));
            field->setText(code);
            PressEnter(field);
            EXPECT_EQ(field->text(), "Developer Password");
            Click(d, ok ? "Btn_Ok" : "Btn_Cancel");
        });
    };
    // Without the variable there is no configured code, so the entry is refused and OK leaves the
    // mode off.
    unsetenv(DeveloperCodeVariable);
    tryCode("", true);
    EXPECT_FALSE(DeveloperMode);
    setenv(DeveloperCodeVariable, "let-me-in", 1);
    // One character short of the code: a matching beginning is not enough.
    tryCode("let-me-i", true);
    EXPECT_FALSE(DeveloperMode);
    Open([](QDialog& d) {
        PressMouse(In<QWidget>(d, "Lbl_ReferenceBufffer"));
        auto* field = In<QLineEdit>(d, "Edit1");
        field->setText("let-me-in");
        PressEnter(field);
        // An accepted code hides the field and widens the dialog at once, but the global flag
        // waits for OK.
        EXPECT_FALSE(field->isVisibleTo(&d));
        EXPECT_EQ(d.width(), 800);
        Click(d, "Btn_Cancel");
    });
    EXPECT_FALSE(DeveloperMode);  // Cancel keeps it off
    // Cleared first, so that the true expected below can only come from this dialog.
    DebugOutput = false;
    Open([](QDialog& d) {
        PressMouse(In<QWidget>(d, "LbL_CSV_Delimiter"));
        In<QLineEdit>(d, "Edit1")->setText("let-me-in");  // checked by OK
        Click(d, "Btn_Ok");
    });
    EXPECT_TRUE(DeveloperMode);
    EXPECT_TRUE(DebugOutput);
    EXPECT_EQ(Control<QAction>("DebugOutput1")->text(), "&DebugOutput On");
    // Any label but that of the dissolve step leaves developer mode.
    Open([](QDialog& d) {
        PressMouse(In<QWidget>(d, "Lbl_DeltaDissolveStep"));
        EXPECT_EQ(d.width(), 800);
        PressMouse(In<QWidget>(d, "Lbl_T_accuracy"));
        EXPECT_EQ(d.width(), 399);
        Click(d, "Btn_Ok");
    });
    EXPECT_FALSE(DeveloperMode);
}

// The debug pane comes with developer mode and goes with it.
TEST_F(OptionsDialogTest, LeavingDeveloperModeHidesTheDebugPane) {
    setenv(DeveloperCodeVariable, "let-me-in", 1);
    auto* pane = Control<QWidget>("Debug_output");
    // The height before developer mode is the reference for both checks: the pane must grow beyond
    // it and later return to exactly this value.
    const int hidden = pane->height();
    Open([](QDialog& d) {
        PressMouse(In<QWidget>(d, "LbL_CSV_Delimiter"));
        In<QLineEdit>(d, "Edit1")->setText("let-me-in");
        Click(d, "Btn_Ok");
    });
    ASSERT_TRUE(DeveloperMode);
    EXPECT_GT(pane->height(), hidden);
    Open([](QDialog& d) {
        // The dialog opens in developer mode this time, so pressing a label leaves the mode
        // instead of revealing the code field.
        PressMouse(In<QWidget>(d, "Lbl_T_accuracy"));
        Click(d, "Btn_Ok");
    });
    EXPECT_FALSE(DeveloperMode);
    EXPECT_FALSE(DebugOutput);
    EXPECT_EQ(Control<QAction>("DebugOutput1")->text(), "&DebugOutput Off");
    EXPECT_EQ(pane->height(), hidden);
}

TEST_F(OptionsDialogTest, FlagsAndReferenceBuffer) {
    // The two flags start opposite and each is clicked once, so both directions of the change are
    // covered.
    Options.SaveDsFileNameWithParams = false;
    Options.OutputCumulateToFiles = true;
    Options.ReferenceBuffer = "no such buffer";
    Open([](QDialog& d) {
        auto* list = In<QComboBox>(d, "Cbox_Buffers");
        // A failed assertion returns only from the script, not from the test. It comes first
        // because the loop uses the list's indices to look up the buffers.
        ASSERT_EQ(list->count(), BufferModels->count());
        for (int i = 0; i < list->count(); ++i) EXPECT_EQ(list->itemText(i).toStdString(), BufferModels->getItemByIndex(i)->name);
        EXPECT_TRUE(In<QCheckBox>(d, "ChkB_OutputCumulateToFiles")->isChecked());
        In<QCheckBox>(d, "ChkB_SaveDsFileName")->click();
        In<QCheckBox>(d, "ChkB_OutputCumulateToFiles")->click();
        Click(d, "Btn_Ok");
    });
    EXPECT_TRUE(Options.SaveDsFileNameWithParams);
    EXPECT_FALSE(Options.OutputCumulateToFiles);
    // A stored name that names no buffer is shown and kept; a buffer chosen replaces it.
    EXPECT_EQ(Options.ReferenceBuffer, "no such buffer");
    Open([](QDialog& d) {
        auto* list = In<QComboBox>(d, "Cbox_Buffers");
        EXPECT_EQ(list->currentIndex(), -1);
        EXPECT_EQ(list->placeholderText(), "no such buffer");
        list->setCurrentIndex(1);
        Click(d, "Btn_Ok");
    });
    EXPECT_EQ(Options.ReferenceBuffer, BufferModels->getItemByIndex(1)->name);
    // The stored name must lead back to the same list entry, and an OK without a new choice must
    // keep it.
    Open([](QDialog& d) {
        EXPECT_EQ(In<QComboBox>(d, "Cbox_Buffers")->currentIndex(), 1);
        Click(d, "Btn_Ok");
    });
    EXPECT_EQ(Options.ReferenceBuffer, BufferModels->getItemByIndex(1)->name);
}

TEST_F(OptionsDialogTest, AboutBoxShowsTheVersionAndLinks) {
    QStringList opened;
    // Records the addresses instead of opening them.
    const TUrlOpener previous = SetUrlOpener([&opened](const QUrl& url) {
        opened << url.toString();
        return true;
    });
    Script("frm_about", [](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Kelvatun 4.2.6.3");
        EXPECT_EQ(In<QLabel>(d, "Kelvatun_version")->text(), "Kelvatun 4.2.6.3; October 2026");
        PressMouse(In<QWidget>(d, "Lbl_Support"));
        PressMouse(In<QWidget>(d, "Lbl_Website"));
    });
    window->About1Click();
    // The opener refers to the local list, so the previous one must be back before the test
    // returns. That is why the assertion that can end the test early comes after this line.
    SetUrlOpener(previous);
    EXPECT_EQ(shown, QStringList{"frm_about"});
    ASSERT_EQ(opened.size(), 2);
    EXPECT_TRUE(opened[0].startsWith("mailto:"));
    EXPECT_TRUE(opened[1].startsWith("https://"));
}

}  // namespace
}  // namespace klv::test
