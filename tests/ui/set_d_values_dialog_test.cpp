// The D-value dialog.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFrame>
#include <QKeyEvent>
#include <filesystem>

#include "core/model_base.h"
#include "core/model_registry.h"
#include "files/dvalue_file.h"
#include "files/text_file.h"
#include "dialog_test_support.h"
#include "ui/set_d_values_dialog.h"

namespace klv::test {
namespace {

// These tests work the D-value grid through its side panel, direct typing, paste and files, then
// compare the global D values and trace methods with what the grid held. Columns are phases and
// rows are elements, but the two sides number elements differently: the grid shows volatiles first
// and traces from row 9, while the arrays hold traces first and volatiles after TracesNo, so rows
// are converted before a lookup. Edits stay in the dialog until OK, whereas saving or loading a
// file changes the main window's label even if the dialog is then cancelled.
class SetDValuesTest : public DialogTest {
protected:
    void Open(TScript script) {
        Script("SetKd_Form", std::move(script));
        Control<QAction>("Set_Ds1")->trigger();
    }
    // Unchecked cast, valid only for the dialog scripted as "SetKd_Form".
    static TSetKd_Form& Form(QDialog& d) { return static_cast<TSetKd_Form&>(d); }
    static TStringGrid* Grid(QDialog& d) { return In<TStringGrid>(d, "trace_elements"); }
    // Takes column before row, like Cells, while the Qt calls inside want row first. The signal is
    // emitted by hand because setting the current cell does not send cellClicked.
    static void ClickCell(QDialog& d, int col, int row) {
        Grid(d)->setCurrentCell(row, col);
        emit Grid(d)->cellClicked(row, col);
    }
    // Delivers the key press directly to the widget and returns once it is handled, so the result
    // can be checked on the next line.
    static void Key(QWidget* w, int key, const QString& text, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QCoreApplication::sendEvent(w, &press);
    }
    // A cell of phases 1..5 that a trace model covers (highlighted = true) or not.
    static std::pair<int, int> Cell(QDialog& d, bool highlighted) {
        // Searches the trace rows only, column by column, and returns the first match as column
        // and row.
        for (int c = 1; c <= 5; ++c)
            for (int r = 9; r <= 51; ++r)
                if (Form(d).Highlighted(c, r) == highlighted) return {c, r};
        // Records the failure without stopping; the pair returned after it only gives the caller a
        // valid cell to go on with.
        ADD_FAILURE() << "no such cell";
        return {1, 9};
    }
    QString DLabel() { return Control<QLabel>("Lbl_D")->text(); }
};

TEST_F(SetDValuesTest, PanelSetsACoveredCellAndOKWritesTheGrid) {
    // Kept for comparison at the end: OK may change values and methods but not the chosen phase
    // models.
    const TFractionationModels models = Fractionation_Models;
    int col = 0, row = 0, plainCol = 0, plainRow = 0;
    Open([&](QDialog& d) {
        auto* g = Grid(d);
        EXPECT_EQ(g->columnCount(), 18);
        EXPECT_EQ(g->rowCount(), 52);
        EXPECT_EQ(g->Cells(1, 0), "Olv");
        EXPECT_EQ(g->Cells(0, 1), "H2O");
        EXPECT_EQ(g->Cells(0, 9), "Li");
        EXPECT_EQ(g->Cells(0, 51), "U");
        std::tie(col, row) = Cell(d, true);
        ClickCell(d, col, row);
        auto* panel = In<QFrame>(d, "TraceSet");
        EXPECT_TRUE(panel->isVisibleTo(&d));
        EXPECT_TRUE(In<QLabel>(d, "STLabel")->text().startsWith("Set D for "));
        EXPECT_GE(In<TStringGrid>(d, "TraceStringGrid")->rowCount(), 2);
        auto* kd = In<QLineEdit>(d, "Kd_value");
        // The panel writes to the grid at each change of its text and caps the value, so 2000000
        // arrives as 1000000.
        kd->setText("2000000");
        EXPECT_EQ(g->Cells(col, row), "1000000");
        kd->setText("0");
        // Both separator keys together leave a single period, so "0" becomes "0." and not "0..".
        Key(kd, Qt::Key_Comma, ",");
        Key(kd, Qt::Key_Period, ".");
        EXPECT_EQ(kd->text(), "0.");
        kd->setText("0.25");
        // A click on O leaves the panel as it was but points it at the O cell.
        ClickCell(d, 2, 6);
        EXPECT_TRUE(panel->isVisibleTo(&d));
        kd->setText("3");
        EXPECT_EQ(g->Cells(2, 6), "3");
        // A cell no model covers is typed into directly.
        std::tie(plainCol, plainRow) = Cell(d, false);
        // A cell without a covering model hides the panel, so the value is set in the grid itself.
        ClickCell(d, plainCol, plainRow);
        EXPECT_FALSE(panel->isVisibleTo(&d));
        g->SetCells(plainCol, plainRow, "7.5");
        Click(d, "Btn_OK");
    });
    const int e = TSetKd_Form::ElementOfRow(row);
    EXPECT_EQ(D_Values[col][e], 0.25);
    // Typing a number for a cell that a trace model covers makes its method "Kd".
    EXPECT_EQ(SetofMineralOptions[col].TraceCalcMethod[e], "Kd");
    // Grid row 6 is oxygen, stored after the traces at TracesNo + vO.
    EXPECT_EQ(D_Values[2][TracesNo + vO], 3);
    EXPECT_EQ(D_Values[plainCol][TSetKd_Form::ElementOfRow(plainRow)], 7.5);
    EXPECT_EQ(Fractionation_Models, models);
    EXPECT_EQ(DLabel(), "D Values: modified in this session");
}

TEST_F(SetDValuesTest, ModelsSetAllZeroAndCancel) {
    // Pressing the zero button changes only the grid, so Cancel must leave the stored values equal
    // to this copy.
    const TD_Values before = D_Values;
    Open([](QDialog& d) {
        Click(d, "Btn_Set_D_To_0");
        Click(d, "Btn_Cancel");
    });
    EXPECT_EQ(D_Values, before);
    const QString label = DLabel();
    Open([](QDialog& d) { Click(d, "Btn_OK"); });
    EXPECT_EQ(DLabel(), label);  // nothing typed: the label stays

    std::string model;
    int col = 0, row = 0;
    Open([&](QDialog& d) {
        // Zeroing first gives a uniform start, so an entry with another method afterwards can come
        // only from the model assigned below.
        Click(d, "Btn_Set_D_To_0");
        std::tie(col, row) = Cell(d, true);
        ClickCell(d, col, row);
        auto* list = In<TStringGrid>(d, "TraceStringGrid");
        // Ticked before the list is clicked, since that click is what assigns the model, here to
        // the whole column.
        In<QCheckBox>(d, "ChkBx_AllElements")->setChecked(true);
        list->setCurrentCell(1, 0);
        emit list->cellClicked(1, 0);
        model = list->Cells(0, 1).toStdString();
        Click(d, "Btn_OK");
    });
    const TBaseModel* m = TraceModels->getByNameShort(model);
    ASSERT_NE(m, nullptr);
    for (int e = 1; e <= ModelElementsNo; ++e) {
        const std::string& method = SetofMineralOptions[col].TraceCalcMethod[e];
        // Elements the model covers carry its short name and the rest stay on "Kd"; the stored
        // number is 0 in both cases.
        EXPECT_EQ(method, m->Traces_Set[e] ? model : "Kd") << e;
        EXPECT_EQ(D_Values[col][e], 0);
        const int other = col == 1 ? 2 : 1;  // only the clicked column
        EXPECT_EQ(SetofMineralOptions[other].TraceCalcMethod[e], "Kd");
    }
    EXPECT_EQ(DLabel(), "D Values: modified in this session");
}

TEST_F(SetDValuesTest, ModelMethodShowsTheChosenModelAndIsKeptByOK) {
    ASSERT_NE(Fractionation_Models[phOlivine], nullptr);
    const std::string shortName = Fractionation_Models[phOlivine]->nameShort;
    // "Model" refers to whichever model the phase has chosen. The grid shows that model's short
    // name, yet OK must write "Model" back, not the name, and the unused number 3 becomes 0.
    SetofMineralOptions[phOlivine].TraceCalcMethod[5] = "Model";
    D_Values[phOlivine][5] = 3;
    Open([&shortName](QDialog& d) {
        EXPECT_EQ(Grid(d)->Cells(phOlivine, TSetKd_Form::RowOfElement(5)).toStdString(), shortName);
        Click(d, "Btn_OK");
    });
    EXPECT_EQ(SetofMineralOptions[phOlivine].TraceCalcMethod[5], "Model");
    EXPECT_EQ(D_Values[phOlivine][5], 0);
}

TEST_F(SetDValuesTest, PasteSaveAndLoad) {
    QApplication::clipboard()->setText("1.5\t2.5\t300");
    const std::string file = Dir() + "set.KlvDSet";
    dialogs.saveNames.push_back(QString::fromStdString(file));
    Open([](QDialog& d) {
        auto* g = Grid(d);
        // The current cell is row 5, column 3, but the paste starts at row 1, column 0 all the
        // same. Of the three values, 1.5 meets the heading and is dropped, 2.5 lands in column 1,
        // and 300 is capped to 100 in column 2.
        g->setCurrentCell(5, 3);
        Key(g, Qt::Key_V, "\x16", Qt::ControlModifier);
        EXPECT_EQ(g->Cells(0, 1), "H2O");  // row 1 from column 0: the heading is left as it is
        EXPECT_EQ(g->Cells(1, 1), "2.5");
        EXPECT_EQ(g->Cells(2, 1), "100");
        Click(d, "SaveSet");
        Click(d, "Btn_Cancel");
    });
    EXPECT_TRUE(std::filesystem::exists(file));
    // Saving sets the label although the dialog was cancelled; the pasted 2.5 reaches the file but
    // not the settings.
    EXPECT_EQ(DLabel(), "D values: saved to set.KlvDSet");
    EXPECT_NE(D_Values[1][TracesNo + vH], 2.5);  // cancelled

    dialogs.openNames.push_back(QString::fromStdString(file));
    Open([](QDialog& d) {
        Click(d, "Load_Kd");
        EXPECT_EQ(Grid(d)->Cells(1, 1), "2.5");
        Click(d, "Btn_Cancel");
    });
    EXPECT_NE(D_Values[1][TracesNo + vH], 2.5);
    EXPECT_EQ(DLabel(), "D values: loaded from set.KlvDSet");
    Open([](QDialog& d) {
        EXPECT_NE(Grid(d)->Cells(1, 1), "2.5");  // every showing starts from the settings
        dynamic_cast<QDialog&>(d).reject();
    });
}

TEST_F(SetDValuesTest, SaveWritesTheModelsOfTheLoadedSet) {
    // A set whose plagioclase Li comes from a model, loaded while plagioclase
    // has no chosen model: the set brings its model along.
    const TFractionationModels models = Fractionation_Models;
    auto* model = dynamic_cast<TModel*>(PhaseModels(phPlagioclase).models().back().get());
    ASSERT_NE(model, nullptr);
    // A separate copy lets the file name a plagioclase model without changing the program's own
    // choice.
    TFractionationModels fileModels = Fractionation_Models;
    fileModels[phPlagioclase] = model;
    TD_Methods methods = CurrentDMethods();
    // Element 1 is Li, the first trace.
    methods[phPlagioclase][1] = "Model";
    const std::string loaded = Dir() + "with_model.KlvDSet", saved = Dir() + "saved.KlvDSet";
    ASSERT_TRUE(SaveDValuesFile(loaded, methods, D_Values, fileModels));
    // With no model chosen in the program, the name shown in the grid can come only from the
    // loaded file.
    Fractionation_Models[phPlagioclase] = nullptr;

    dialogs.openNames.push_back(QString::fromStdString(loaded));
    dialogs.saveNames.push_back(QString::fromStdString(saved));
    Open([&](QDialog& d) {
        Click(d, "Load_Kd");
        EXPECT_EQ(Grid(d)->Cells(phPlagioclase, TSetKd_Form::RowOfElement(1)).toStdString(), model->nameShort);
        Click(d, "SaveSet");
        Click(d, "Btn_Cancel");
    });
    const std::vector<std::string> lines = ReadTextFileLines(saved);
    ASSERT_EQ(lines.size(), 37u);
    // Phase 1 is at index 20 of the lines, hence the minus one.
    const std::string& row = lines[20 + phPlagioclase - 1];
    // The field between the first two tabs belongs to element 1. With tabs at positions 3 and 7,
    // the call below takes 3 characters from position 4.
    const std::size_t first = row.find('\t'), second = row.find('\t', first + 1);
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(row.substr(first + 1, second - first - 1), "M:" + model->nameShort);
    EXPECT_EQ(Fractionation_Models[phPlagioclase], nullptr);  // cancelled
    Fractionation_Models = models;
}

}  // namespace
}  // namespace klv::test
