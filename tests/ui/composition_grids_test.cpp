// The main window's composition, fraction and profile grids, their key
// filters, the clipboard row and the previous-result loader.

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QKeyEvent>
#include <QPushButton>
#include <fstream>
#include <string>

#include "ui/composition_grids.h"
#include "ui/form_utils.h"
#include "dialog_test_support.h"

namespace klv::test {
namespace {

class CompositionGridsTest : public DialogTest {
protected:
    TCompositionGrids* Grids() { return window->findChild<TCompositionGrids*>(); }
    static void Key(QWidget* w, int key, const QString& text, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QCoreApplication::sendEvent(w, &press);
    }
    TAnalysis& Melt() { return Default_Assemblage.Data.front(); }
    // As the user's click on the unchecked box.
    void CheckUseLast() {
        auto* box = Control<QCheckBox>("UseLast");
        SetCheckedSilently(box, true);
        emit box->clicked(true);
    }
};

TEST_F(CompositionGridsTest, CellsAreCommittedWithTheUndeterminedRule) {
    auto* g = Control<TStringGrid>("edt_compos_3");
    g->SetCells(0, 1, "0");     // a determined zero
    g->SetCells(1, 1, "");      // not determined
    g->SetCells(2, 1, "150");   // out of range: not determined
    g->SetCells(3, 1, "12,5");  // a comma reads as the decimal mark
    g->SetCells(4, 1, "-1");
    g->setCurrentCell(1, 5);  // selecting a cell commits the grid
    const TAnalysis& m = Melt();
    EXPECT_EQ(m.Val[1], 0);
    EXPECT_FALSE(m.Und[1]);
    EXPECT_TRUE(m.Und[2] && m.Und[3] && m.Und[5]);
    EXPECT_EQ(m.Val[3], 0);
    EXPECT_EQ(m.Val[4], 12.5);
    EXPECT_EQ(g->Cells(0, 1), "0.00");
    EXPECT_EQ(g->Cells(1, 1), "0");
    EXPECT_EQ(g->Cells(3, 1), "12.50");
    EXPECT_EQ(Control<TStringGrid>("edt_compos_2")->Cells(3, 1), "12.50");  // every page shows it

    // H2O: 0 deselects the volatile, anything else selects it.
    auto* h = Control<TStringGrid>("edit_H2O_3");
    h->SetCells(0, 1, "2");
    Grids()->ComposCommit(h);
    EXPECT_EQ(Melt().Volatiles[vH].value, 2);
    EXPECT_NE(std::find(Selected_Volatiles.begin(), Selected_Volatiles.end(), vH), Selected_Volatiles.end());
    h->SetCells(0, 1, "0");
    Grids()->ComposCommit(h);
    EXPECT_EQ(std::find(Selected_Volatiles.begin(), Selected_Volatiles.end(), vH), Selected_Volatiles.end());

    // Enter stores the current cell and moves one column to the right.
    g->setCurrentCell(1, 6);
    g->SetCells(6, 1, "7.5");
    Key(g, Qt::Key_Return, "\r");
    EXPECT_EQ(Melt().Val[7], 7.5);
    EXPECT_EQ(g->currentColumn(), 7);
}

TEST_F(CompositionGridsTest, KeyRulesOfTheGridsAndEdits) {
    struct TCase {
        QChar key;
        QString text;
        TKeyAction action;
    };
    const TCase cases[] = {{'5', "12", TKeyAction::Pass},  {'.', "12", TKeyAction::Pass},
                           {'.', "1.2", TKeyAction::Drop}, {',', "12", TKeyAction::Point},
                           {',', "1.2", TKeyAction::Drop}, {'-', "-1", TKeyAction::Drop},
                           {'-', "1", TKeyAction::Pass},   {'a', "1", TKeyAction::Drop}};
    for (const TCase& c : cases) EXPECT_EQ(GridKeyAction(c.key, c.text), c.action) << QString(c.key).toStdString();

    auto* e = Control<QLineEdit>("CalcStepEdit1");
    e->setText("12");
    e->setCursorPosition(2);
    Key(e, Qt::Key_Comma, ",");
    Key(e, Qt::Key_Comma, ",");
    Key(e, Qt::Key_Minus, "-");  // only at the start
    Key(e, Qt::Key_A, "a");
    EXPECT_EQ(e->text(), "12.");
}

// Ctrl+A selects the whole number in the pages' edits and in a grid cell
// being edited, so that what is typed next replaces it.
TEST_F(CompositionGridsTest, CtrlASelectsTheNumberSoThatTypingReplacesIt) {
    const auto selectAllAndType = [](QLineEdit* e) {
        e->setCursorPosition(e->text().size());
        Key(e, Qt::Key_A, QString(QChar(1)), Qt::ControlModifier);
        EXPECT_EQ(e->selectedText(), e->text());
        Key(e, Qt::Key_1, "1");
        Key(e, Qt::Key_0, "0");
        EXPECT_EQ(e->text(), "10");
    };
    auto* step = Control<QLineEdit>("CalcStepEdit1");
    ASSERT_TRUE(step->isEnabled());
    step->setText("147");
    selectAllAndType(step);
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(step, &out);
    EXPECT_EQ(Frac_Param.CalcStep, 10);

    auto* g = Control<TStringGrid>("edt_compos_3");
    g->SetCells(0, 1, "48.50");
    g->setCurrentCell(1, 0);
    g->editItem(g->item(1, 0));
    auto* editor = g->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    selectAllAndType(editor);
}

TEST_F(CompositionGridsTest, PastingARowFillsTheGrid) {
    QApplication::clipboard()->setText("50\t1.5\t15\r\n");
    auto* g = Control<TStringGrid>("edt_compos_3");
    g->setCurrentCell(1, 0);
    Key(g, Qt::Key_V, "\x16", Qt::ControlModifier);
    EXPECT_EQ(Melt().Val[1], 50);
    EXPECT_EQ(Melt().Val[2], 1.5);
    EXPECT_EQ(Melt().Val[3], 15);
    EXPECT_EQ(g->Cells(1, 1), "1.50");
    EXPECT_EQ(QApplication::clipboard()->text(), "50\t1.5\t15\r\n");  // the user's clipboard stays

    // Blanks: a run of them is one delimiter; a long row fills only the grid.
    QApplication::clipboard()->setText("  47   2.5");
    Key(g, Qt::Key_V, "\x16", Qt::ControlModifier);
    EXPECT_EQ(Melt().Val[1], 47);
    EXPECT_EQ(Melt().Val[2], 2.5);
    EXPECT_EQ(Melt().Val[3], 15);
    QApplication::clipboard()->setText("1;2;3;4;5;6;7;8;9;10;11;12;13;14");
    Options.CSV_Delimiter = ';';
    Key(g, Qt::Key_V, "\x16", Qt::ControlModifier);
    EXPECT_EQ(Melt().Val[12], 12);
    // Not in the first column: nothing.
    g->setCurrentCell(1, 2);
    QApplication::clipboard()->setText("30\t30\t30");
    Key(g, Qt::Key_V, "\x16", Qt::ControlModifier);
    EXPECT_EQ(Melt().Val[1], 1);
}

TEST_F(CompositionGridsTest, FractionGridClampsWhenLeftAndZeroesOnSelection) {
    auto* g = Control<TStringGrid>("FracPerGrid");
    g->SetCells(1, phOlivine, "150");
    Grids()->FracPerGridExit(g);
    EXPECT_EQ(SetofMineralOptions[phOlivine].Frac_Percent, 100);
    g->SetCells(1, phOlivine, "150");
    Grids()->FracPerGridSelectCell(g);
    EXPECT_EQ(SetofMineralOptions[phOlivine].Frac_Percent, 0);
    EXPECT_TRUE(ParametersLabel().endsWith(" modified"));
}

TEST_F(CompositionGridsTest, ProfileCellsThatAreNoNumberAreNotDetermined) {
    auto* g = Control<TStringGrid>("profile_compos_6");
    g->SetCells(0, 1, "abc");  // no error: not determined, like "n.d."
    g->SetCells(1, 1, "-1");
    g->SetCells(2, 1, "12,5");
    Grids()->ProfileCommit(g);
    const TAnalysis& m = Profile_Assemblage.Data.front();
    EXPECT_TRUE(m.Und[1] && m.Und[2]);
    EXPECT_FALSE(m.Und[3]);
    EXPECT_EQ(m.Val[3], 12.5);
    auto* h = Control<TStringGrid>("profile_H2O_6");
    h->SetCells(0, 1, "0");
    Grids()->ProfileCommit(h);  // the window then shows the grids as its display does
    EXPECT_EQ(m.Volatiles[vH].value, 0);
}

TEST_F(CompositionGridsTest, LastResultIsLoadedWholeOrNotAtAll) {
    Options.Initial_Dir = Dir();
    Selected_Volatiles = {vH};
    Selected_Traces = {};
    Profile_Assemblage.Data.front().Val[1] = 44;
    CheckUseLast();
    EXPECT_EQ(dialogs.Information(), QStringList{TCompositionGrids::NoLastResultText});
    EXPECT_FALSE(Frac_Param.profile_conditions.PreviousResult);
    EXPECT_EQ(Profile_Assemblage.Data.front().Val[1], 44);  // kept

    std::string points;  // ten more profile points
    for (int k = 1; k <= 10; ++k) points += std::to_string(40 + k) + " 9.4\r\n";
    // A file of an older version records no selection: line 1 is read by the
    // selection a start makes, H2O and O. Another count of values is refused,
    // and the box names both causes it may have.
    std::ofstream(Dir() + "LAST_RES.DAT") << "40 9.1 50 1 15 1 8 0.1 9 11 2.5 0.3 0.1 0.05\r\n" + points;  // no H2O, no O
    Selected_Volatiles = {vH};
    CheckUseLast();
    EXPECT_EQ(dialogs.Information().size(), 2);
    EXPECT_EQ(dialogs.Information().back(),
              "LAST_RES.DAT was written with another choice of volatiles and trace elements, or the file is damaged: "
              "its first line holds 12 melt values, the present selection reads 14. Select the volatiles and trace "
              "elements of the run that wrote the file and try again.");
    EXPECT_EQ(Profile_Assemblage.Data.front().Val[1], 44);

    // A melt that cannot be (P2O5 1281 wt%) is not taken either.
    std::ofstream(Dir() + "LAST_RES.DAT") << "40 9.1 50 1 15 1 8 0.1 1.31 11 2.5 0.3 1281 0.05 1.5 0 bad\r\n" + points;
    Selected_Volatiles = {vH};
    CheckUseLast();
    EXPECT_EQ(dialogs.Information().size(), 3);
    EXPECT_EQ(dialogs.Information().back(), TCompositionGrids::BadLastResultText);
    EXPECT_EQ(Profile_Assemblage.Data.front().Val[1], 44);
    EXPECT_FALSE(Frac_Param.profile_conditions.PreviousResult);

    std::ofstream(Dir() + "LAST_RES.DAT") << "40 9.1 50 1 15 1 8 0.1 9 11 2.5 0.3 0.1 0.05 1.5 0 my sample\r\n" + points;
    Selected_Volatiles = {vH};
    CheckUseLast();
    EXPECT_TRUE(Frac_Param.profile_conditions.PreviousResult);
    EXPECT_EQ(Frac_Param.profile_conditions.size, 40);
    EXPECT_EQ(Profile_Assemblage.Data.front().Val[1], 50);
    EXPECT_EQ(Profile_Assemblage.Data.front().Val[12], 0.05);
    EXPECT_EQ(Profile_Assemblage.Data.front().Volatiles[vH].value, 1.5);
    EXPECT_EQ(Profile_Assemblage.Name, "my sample");
}

// A file of an older version (no selection recorded, the analysis named on
// line 2, so that line 1's count is exact) is read by the selection a start
// makes, which always holds O as every run's did: after the data file is
// opened again (its columns select no O) the file loads. Read by another
// selection, or cut short, it is refused, and the box says either may be the
// cause.
TEST_F(CompositionGridsTest, AnOlderLastResultIsReadByTheSelectionOfAStart) {
    Options.Initial_Dir = Dir();
    std::string points = "40.5 9.4 MI 7\r\n";
    for (int k = 1; k <= 10; ++k) points += std::to_string(40 + k) + " 9.4\r\n";
    // 12 oxides, H2O, CO2, S, Cl, O and F: 18 melt values; the name begins with a number.
    const std::string line1 = "40 9.1 48 1 15 1 8 0.1 9 11 2.5 0.3 0.1 0.05 3 1000 1000 500 0 500";
    Selected_Traces = {};
    struct Case {
        std::string line1;
        std::vector<int> volatiles;
        int holds, reads;
    };
    // Read with H2O and O alone, the melt would look sound (O is any
    // remainder) and the name would take the numbers of CO2, S, Cl and F.
    for (const Case& c : {Case{line1, {vO}, 18, 13}, Case{line1, {}, 18, 13}, Case{line1, {vH}, 18, 14},
                          Case{line1, {vH, vCplus, vSminus, vCl, vF, vCminus}, 18, 19},
                          Case{line1.substr(0, line1.size() - 4), {vH, vCplus, vSminus, vCl, vF}, 17, 18}}) {
        SCOPED_TRACE(c.line1);
        Selected_Volatiles = c.volatiles;
        Profile_Assemblage.Data.front().Val[1] = 44;
        std::ofstream(Dir() + "LAST_RES.DAT") << c.line1 + " MI 7\r\n" + points;
        CheckUseLast();
        EXPECT_EQ(dialogs.Information().back(),
                  QString::fromStdString(
                      "LAST_RES.DAT was written with another choice of volatiles and trace elements, or the file is "
                      "damaged: its first line holds " +
                      std::to_string(c.holds) + " melt values, the present selection reads " + std::to_string(c.reads) +
                      ". Select the volatiles and trace elements of the run that wrote the file and try again."));
        EXPECT_EQ(Profile_Assemblage.Data.front().Val[1], 44);
        EXPECT_FALSE(Frac_Param.profile_conditions.PreviousResult);
    }
    // The selection of the data file that the run had, without the O that
    // the run's start added.
    std::ofstream(Dir() + "LAST_RES.DAT") << line1 + " MI 7\r\n" + points;
    Selected_Volatiles = {vH, vCplus, vSminus, vCl, vF};
    const int boxes = static_cast<int>(dialogs.Information().size());
    CheckUseLast();
    EXPECT_EQ(dialogs.Information().size(), boxes);
    EXPECT_TRUE(Frac_Param.profile_conditions.PreviousResult);
    EXPECT_EQ(Profile_Assemblage.Data.front().Val[1], 48);
    EXPECT_EQ(Profile_Assemblage.Data.front().Volatiles[vF].value, 500);
    EXPECT_EQ(Profile_Assemblage.Name, "MI 7");
}

// A file that records its selection on line 3 is read by that selection,
// whatever the present one: after a restart, after the data file is opened
// again (no O, which every run selects), or after another data file. The
// page's melt is the file's whole: what the file holds no value of is 0. A
// record that names no element of the program, or does not fit line 1, is a
// damaged file.
TEST_F(CompositionGridsTest, LastResultRecordingItsSelectionIsReadByIt) {
    Options.Initial_Dir = Dir();
    auto write = [this](const std::string& line1, const std::string& record) {
        std::string bytes = line1 + " MI 7\r\n40.5 9.4 MI 7\r\n41 9.4 selection: " + record + "\r\n";
        for (int k = 2; k <= 10; ++k) bytes += std::to_string(40 + k) + " 9.4\r\n";
        std::ofstream(Dir() + "LAST_RES.DAT") << bytes;
    };
    // 12 oxides, H2O 3 wt%, CO2, S, SO3, Cl 500 ppm, O, F and La 20 ppm, as a run writes them.
    const std::string line1 = "40 9.1 48 1 15 1 8 0.1 9 11 2.5 0.3 0.1 0.05 3 1000 1000 0 500 0.01 400 20";
    write(line1, "H2O CO2 S SO3 Cl O F La");
    const std::vector<int> selections[] = {{vH, vCplus, vSminus, vSplus, vCl, vF}, {}, {vH, vCminus}, {vF, vO}};
    for (const std::vector<int>& selection : selections) {
        SCOPED_TRACE(selection.size());
        Selected_Volatiles = selection;
        Selected_Traces = {22};  // Ce
        TAnalysis& melt = Profile_Assemblage.Data.front();
        melt.Val[1] = 44;
        melt.Volatiles[vCminus].value = 7;
        melt.Trace_elements[22].value = 9;
        CheckUseLast();
        EXPECT_TRUE(dialogs.Information().isEmpty()) << dialogs.Information().join("|").toStdString();
        EXPECT_TRUE(Frac_Param.profile_conditions.PreviousResult);
        EXPECT_EQ(melt.Val[1], 48);
        EXPECT_EQ(melt.Volatiles[vH].value, 3);
        EXPECT_EQ(melt.Volatiles[vCl].value, 500);
        EXPECT_EQ(melt.Volatiles[vF].value, 400);
        EXPECT_EQ(melt.Trace_elements[21].value, 20);  // La
        EXPECT_EQ(melt.Volatiles[vCminus].value, 0);
        EXPECT_EQ(melt.Trace_elements[22].value, 0);
        EXPECT_EQ(Profile_Assemblage.Name, "MI 7");
    }
    for (const char* record : {"H2O CO2 S SO3 Cl O Fx La", "H2O CO2 S SO3 Cl O La F", "H2O CO2 S SO3 Cl O F"}) {
        SCOPED_TRACE(record);
        write(line1, record);
        Profile_Assemblage.Data.front().Val[1] = 44;
        CheckUseLast();
        EXPECT_EQ(dialogs.Information().back(), TCompositionGrids::BadLastResultText);
        EXPECT_EQ(Profile_Assemblage.Data.front().Val[1], 44);
        EXPECT_FALSE(Frac_Param.profile_conditions.PreviousResult);
    }
}

}  // namespace
}  // namespace klv::test
