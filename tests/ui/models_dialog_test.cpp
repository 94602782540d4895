// The mineral-model dialog and its nested dialogs: the grid, the row
// selection, Remove, the memo, OK's couplings, the additional options and the
// Kd dialog, driven through the main window's model grids.

#include <QLayout>
#include <QPlainTextEdit>

#include "dialog_test_support.h"
#include "ui/models_dialog.h"

namespace klv::test {
namespace {

// Drives the model dialog and the dialogs nested in it without a user. The tests queue handlers by
// dialog name with Script, then ClickPhaseRow opens the dialog from the main grid and the queued
// handler works on it. That click returns only when the dialog has closed, so handlers for nested
// dialogs must be queued before it, and the handlers may capture locals by reference. The checks
// afterwards read the shared records Fractionation_Models, SetofMineralOptions and Frac_Param,
// which tell whether OK or Cancel took effect.
class ModelsDialogTest : public DialogTest {
protected:
    // A click on the row of the phase in the crystallisation page's grid.
    void ClickPhaseRow(int phase, const char* grid = "lst_models_3") {
        auto* g = Control<TStringGrid>(grid);
        // The phase constant doubles as the row number. Setting the current cell does not emit
        // cellClicked, so the signal is raised by hand once the cell is current.
        g->setCurrentCell(phase, 1);
        emit g->cellClicked(phase, 1);
    }
    static TStringGrid* Grid(QDialog& d) { return In<TStringGrid>(d, "lst_calculations_models"); }
    // Starts at row 1 because row 0 holds the headings. The result is -1 for an unknown name, and
    // callers pass it on unchecked, so the model must be in the grid.
    static int RowOf(QDialog& d, const std::string& model) {
        TStringGrid* g = Grid(d);
        for (int r = 1; r < g->rowCount(); ++r)
            if (g->Cells(1, r) == QString::fromStdString(model)) return r;
        return -1;
    }
    // Selects a row as a click in column Col would.
    static void SelectRow(QDialog& d, int Row, int Col = 1) {
        TStringGrid* g = Grid(d);
        // The current cell moves first, so a handler that reads it sees the new row. Col matters:
        // a click in column 2 (P) can also open the pressure correction, while the default column
        // 1 only selects.
        g->setCurrentCell(Row, Col);
        emit g->cellClicked(Row, Col);
    }
    // Takes the column first and then the row, the reverse of SelectRow and of Qt's
    // setCurrentCell.
    static QString Cell(QDialog& d, int c, int r) { return Grid(d)->Cells(c, r); }
};

TEST_F(ModelsDialogTest, GridShowsTheSetWithItsMarksAndColours) {
    const TSetOfModels& olivine = PhaseModels(phOlivine);
    const int n = olivine.count();
    // With more than eight models the grid has to scroll, which the size checks below depend on.
    ASSERT_GT(n, 8);
    TModel* chosen = Fractionation_Models[phOlivine];
    ASSERT_NE(chosen, nullptr);
    // The correction belongs to the phase and not to a model, so its mark has to appear in the row
    // of the chosen model alone.
    SetofMineralOptions[phOlivine].H2O_correction = true;
    Script("frm_models", [&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Select a model for Olivine");
        TStringGrid* g = Grid(d);
        EXPECT_EQ(g->rowCount(), n + 1);
        // The heading and eight whole rows, the others below the scroll bar.
        EXPECT_EQ(g->width(), 253);
        // Rows are 20 pixels high and the heading is an ordinary row: 9 * 20 = 180, so the last
        // visible pixel, 179, lies in row 8.
        EXPECT_EQ(g->viewport()->height(), 9 * 20);
        EXPECT_EQ(g->rowAt(g->viewport()->height() - 1), 8);
        const QStringList head = {"x", "Model", "P", "W", "Tr"};
        for (int c = 0; c < 5; ++c) EXPECT_EQ(Cell(d, c, 0), head[c]);
        for (int r = 1; r <= n; ++r) {
            // Row 0 is the heading, so grid row r shows item r - 1 of the set.
            const auto* m = dynamic_cast<TModel*>(olivine.item(r - 1));
            EXPECT_EQ(Cell(d, 1, r).toStdString(), m->name);
            const bool selected = m == chosen;
            EXPECT_EQ(Cell(d, 0, r), selected ? "Y" : "");
            // Column 3 (W): the H2O correction is marked in the selected row only.
            const QString w = QString(m->h2o_allow ? "Y" : "") + (selected ? "c" : "");
            EXPECT_EQ(Cell(d, 3, r), w) << r;
            QTableWidgetItem* item = g->item(r, 3);
            // H2O_correction is on for this phase, so the badge role follows the selection. The
            // cell then reads "Yc" or "c" in the chosen row, and "Y" or nothing in the others.
            EXPECT_EQ(item->data(CorrectionBadgeRole).toBool(), selected);
            if (m->h2o_allow) {
                EXPECT_EQ(item->data(Qt::BackgroundRole).value<QBrush>().color(), ClSkyBlue);
            }
        }
        // isVisibleTo asks whether the widget would show if the dialog did, so the answer does not
        // depend on the dialog being on screen.
        EXPECT_TRUE(In<QWidget>(d, "Btn_Remove_Model")->isVisibleTo(&d));
        EXPECT_TRUE(In<QWidget>(d, "Btn_Open_additional_models")->isVisibleTo(&d));
        auto* memo = In<QPlainTextEdit>(d, "Memo_Additional_models");
        EXPECT_TRUE(memo->isVisibleTo(&d));
        EXPECT_TRUE(memo->toPlainText().startsWith("Choices of additional options for Olivine include:  \n"));
        EXPECT_TRUE(In<QPlainTextEdit>(d, "Memo_Help")->toPlainText().contains("P: the efffect of pressure"));
    });
    ClickPhaseRow(phOlivine);
    EXPECT_EQ(shown, QStringList{"frm_models"});
}

TEST_F(ModelsDialogTest, GridHeightFollowsTheNumberOfModels) {
    // Four members: the heading and four whole rows, 235 wide.
    TSetOfModels& quartz = PhaseModels(phQuartz);
    while (quartz.count() < 4) AddMember(phQuartz, "Quartz " + std::to_string(quartz.count()), "Qtz");
    Script("frm_models", [](QDialog& d) {
        // Every row whole and no room below the last.
        EXPECT_EQ(Grid(d)->width(), 235);
        // Four models make five rows with the heading, hence 100 pixels. The width of 235 is 18
        // less than the 253 of the scrolling olivine grid.
        EXPECT_EQ(Grid(d)->viewport()->height(), Grid(d)->rowCount() * 20);
    });
    ClickPhaseRow(phQuartz);
}

TEST_F(ModelsDialogTest, NoModelNoClickWritesOnlyThePlagioclaseFlags) {
    // A null pointer means that no model is chosen for the phase; the dialog must open with no row
    // marked and with the option controls hidden.
    Fractionation_Models[phOrthopyroxene] = nullptr;
    // Both records are copied by value, so the comparisons after OK detect a change in any field
    // that their equality covers.
    const TMineralOptions before = SetofMineralOptions[phOrthopyroxene];
    const TAdditionalOlivineModel olivine = Frac_Param.OlivModels;
    Script("frm_models", [](QDialog& d) {
        for (int r = 1; r < Grid(d)->rowCount(); ++r) EXPECT_EQ(Cell(d, 0, r), "");
        EXPECT_FALSE(In<QWidget>(d, "Btn_Open_additional_models")->isVisibleTo(&d));
        EXPECT_FALSE(In<QWidget>(d, "Memo_Additional_models")->isVisibleTo(&d));
        // A click while the header row is current selects nothing.
        static_cast<Tfrm_models&>(d).onSelectCell(1, 0);
        // Tfrm_models is the class behind "frm_models", which makes the downcast valid and gives
        // access to its selection directly.
        EXPECT_EQ(static_cast<Tfrm_models&>(d).SelectedModel(), nullptr);
        Click(d, "Btn_OK");
    });
    ClickPhaseRow(phOrthopyroxene);
    EXPECT_EQ(Fractionation_Models[phOrthopyroxene], nullptr);
    EXPECT_EQ(SetofMineralOptions[phOrthopyroxene], before);
    EXPECT_EQ(Frac_Param.OlivModels, olivine);
    // OK marks the parameters as modified even though no model was selected and the compared
    // records stayed equal.
    EXPECT_TRUE(ParametersLabel().endsWith(" modified"));
}

TEST_F(ModelsDialogTest, AnotherModelKeepsTheCorrectionsAndTakesItsTraceMethods) {
    TSetOfModels& plag = PhaseModels(phPlagioclase);
    ASSERT_GE(plag.count(), 2);
    auto* first = dynamic_cast<TModel*>(plag.item(0));
    auto* second = dynamic_cast<TModel*>(plag.item(1));
    Fractionation_Models[phPlagioclase] = first;
    SetofMineralOptions[phPlagioclase].Pressure_correction = true;
    SetofMineralOptions[phPlagioclase].Pressure_correction_coeff = 7;
    // The second model covers trace 5. Together with entries 4 and 6 below, this sets up three
    // outcomes of a model change: a fallback, a takeover and a method that is kept.
    second->Traces_Set[5] = true;
    SetofMineralOptions[phPlagioclase].TraceCalcMethod[4] = "Model";
    SetofMineralOptions[phPlagioclase].TraceCalcMethod[6] = "Arisk93 ";
    // The records were written directly, so the window is refreshed from them before the dialog
    // opens.
    window->UpdateComponents(false);
    Script("frm_models", [&](QDialog& d) {
        EXPECT_TRUE(Cell(d, 2, 1).endsWith("c"));
        SelectRow(d, 2);
        // The "c" moves with the selection from row 1 to row 2, since the pressure correction is
        // stored for the phase.
        EXPECT_FALSE(Cell(d, 2, 1).endsWith("c"));
        EXPECT_TRUE(Cell(d, 2, 2).endsWith("c"));
        EXPECT_EQ(Cell(d, 0, 1), "");
        EXPECT_EQ(Cell(d, 0, 2), "Y");
        Click(d, "Btn_OK");
    });
    ClickPhaseRow(phPlagioclase);
    EXPECT_EQ(Fractionation_Models[phPlagioclase], second);
    const TMineralOptions& o = SetofMineralOptions[phPlagioclase];
    EXPECT_TRUE(o.Pressure_correction);
    EXPECT_EQ(o.Pressure_correction_coeff, 7);
    // "Model" at 4 falls back to "Kd" under the new model, 5 becomes "Model" because that model
    // covers it, and the named method at 6 survives with its trailing space.
    EXPECT_EQ(o.TraceCalcMethod[4], "Kd");
    EXPECT_EQ(o.TraceCalcMethod[5], "Model");
    EXPECT_EQ(o.TraceCalcMethod[6], "Arisk93 ");
}

TEST_F(ModelsDialogTest, PressureColumnOpensTheCorrectionForTheWorkingOptions) {
    Fractionation_Models[phClinopyroxene] = dynamic_cast<TModel*>(PhaseModels(phClinopyroxene).item(0));
    SetofMineralOptions[phClinopyroxene].Pressure_correction = false;
    // Queued before the outer script, because the click in the P column opens this dialog while
    // the model dialog is still running.
    Script("pressure_correction", [](QDialog& d) {
        EXPECT_TRUE(In<QLabel>(d, "Lbl_Model_Name")->text().startsWith("Model: "));
        EXPECT_EQ(d.windowTitle(), "Pressure correction for the current model");
        Type(d, "deg_kbar", "12");
        Click(d, "Btn_Ok");
    });
    Script("frm_models", [](QDialog& d) {
        SelectRow(d, 1, 2);
        EXPECT_EQ(Cell(d, 2, 1).right(1), "c");
        // Cancel: nothing of it reaches the records.
    });
    ClickPhaseRow(phClinopyroxene);
    // OK in the nested dialog changed only the working options, so leaving the model dialog
    // without its own OK drops the correction.
    EXPECT_FALSE(SetofMineralOptions[phClinopyroxene].Pressure_correction);

    // The second round repeats the same steps but ends with OK in the model dialog, which is what
    // carries the flag and the 12 into the records.
    Script("pressure_correction", [](QDialog& d) {
        Type(d, "deg_kbar", "12");
        Click(d, "Btn_Ok");
    });
    Script("frm_models", [](QDialog& d) {
        SelectRow(d, 1, 2);
        Click(d, "Btn_OK");
    });
    ClickPhaseRow(phClinopyroxene);
    EXPECT_TRUE(SetofMineralOptions[phClinopyroxene].Pressure_correction);
    EXPECT_EQ(SetofMineralOptions[phClinopyroxene].Pressure_correction_coeff, 12);
    EXPECT_EQ(shown.count("pressure_correction"), 2);
}

TEST_F(ModelsDialogTest, PureCO2TakesItsSaturationModelAndClampsThePressure) {
    AddDisplayTestMembers();
    AddTestSaturationModels();
    // Starts from a different saturation model, so that the switch to the CO2 model can be seen
    // after OK.
    Frac_Param.ModFor_Fluid_Saturation = Saturation("Moore et al. 1998");
    Default_Assemblage.Data.front().Volatiles[vH].value = 1;  // the melt holds H2O
    Default_Assemblage.Parameters.pressure.value = 12;        // above the model's 10 kbar
    const std::string pure = "Pure CO2";
    ClickPhaseRow(phOlivine);  // shows the additional-options button; cancelled
    Script("frm_models", [&](QDialog& d) {
        // No correction dialog for a saturation phase.
        SelectRow(d, RowOf(d, pure), 2);
        // Columns 2 and 3 are the ones that hold the correction marks. The list of shown dialogs
        // below proves that neither click opened anything.
        SelectRow(d, RowOf(d, pure), 3);
        const QString memo = In<QPlainTextEdit>(d, "Memo_Additional_models")->toPlainText();
        EXPECT_FALSE(In<QWidget>(d, "Btn_Open_additional_models")->isVisibleTo(&d));
        EXPECT_EQ(memo, "For Fluid model Pure CO2:\n If Fluid-saturation model is Shishkina et al. 2014 (CO2),\n"
                        "   Min allowed P is 0.001 Kbar\n   Max allowed P is 10.0 Kbar");
        Click(d, "Btn_OK");
    });
    ClickPhaseRow(phFluid);
    EXPECT_EQ(shown, (QStringList{"frm_models", "frm_models"}));
    // Stops the test on a null pointer, because the next line reads the name through it.
    ASSERT_NE(Frac_Param.ModFor_Fluid_Saturation, nullptr);
    // The model's own name has two spaces before the bracket, while the memo text above has one;
    // both comparisons are exact.
    EXPECT_EQ(Frac_Param.ModFor_Fluid_Saturation->name, "Shishkina et al. 2014  (CO2)");
    EXPECT_EQ(Fractionation_Models[phFluid]->name, "Pure CO2");
    // The pressure of 12 kbar lies above the allowed range of 0.001 to 10 and is cut to the upper
    // limit.
    EXPECT_DOUBLE_EQ(Default_Assemblage.Parameters.pressure.value, 10.0);
}

TEST_F(ModelsDialogTest, TheFormKeepsItsSizeAndOkItsPlaceAsTheSelectionChanges) {
    Script("frm_models", [](QDialog& d) {
        QWidget* ok = In<QWidget>(d, "Btn_OK");
        auto place = [&] {
            // Pending layout changes are applied first; otherwise the size and position could be
            // those from before the widgets were hidden or shown.
            d.layout()->activate();
            // The position of OK is mapped to dialog coordinates, so moving the whole dialog on
            // the screen does not affect the comparison.
            return std::make_pair(d.size(), ok->mapTo(&d, QPoint(0, 0)));
        };
        const auto first = place();
        Click(d, "Btn_Remove_Model");  // the chosen olivine model: buttons and memo go
        EXPECT_FALSE(In<QWidget>(d, "Btn_Open_additional_models")->isVisibleTo(&d));
        EXPECT_EQ(place(), first);
        SelectRow(d, 2);  // and come back
        EXPECT_TRUE(In<QWidget>(d, "Btn_Remove_Model")->isVisibleTo(&d));
        EXPECT_EQ(place(), first);
    });
    ClickPhaseRow(phOlivine);
}

TEST_F(ModelsDialogTest, RemoveThenOkExcludesAndCouplesZircon) {
    AddDisplayTestMembers();
    AddTestSaturationModels();
    // Zircon and the Zr saturation both start with a model, so the test can see that removing one
    // resets the other.
    Fractionation_Models[phZircon] = Member(phZircon, "Pure Zircon");
    Frac_Param.ModFor_Zr_Saturation = Saturation("Crisp & Berry 2022");
    window->UpdateComponents(false);
    Script("frm_models", [](QDialog& d) {
        Click(d, "Btn_Remove_Model");
        Click(d, "Btn_OK");
    });
    ClickPhaseRow(phZircon);
    EXPECT_EQ(Fractionation_Models[phZircon], nullptr);
    // The coupled setting does not become null: it points to a model named "No Zr saturation",
    // whereas the phase itself has a null pointer.
    EXPECT_EQ(Frac_Param.ModFor_Zr_Saturation->name, "No Zr saturation");
}

TEST_F(ModelsDialogTest, KdDialogCancelSwitchesTheKdOff) {
    // The option starts off, so a single click on the box switches it on and thereby opens the Kd
    // dialog.
    Frac_Param.OlivModels.use_Kd_olivine = false;
    Script("frm_Kd", [](QDialog& d) { Click(d, "Btn_Cancel"); });
    Script("frm_additional_models", [](QDialog& d) {
        auto* box = In<QCheckBox>(d, "Kd_checkbox");
        EXPECT_TRUE(box->isEnabled());
        box->click();
        // click() returns after the Kd dialog has closed, and the cancel has already taken the
        // tick back by then.
        EXPECT_FALSE(box->isChecked());
        Click(d, "Btn_OK");
    });
    Script("frm_models", [](QDialog& d) {
        Click(d, "Btn_Open_additional_models");
        // The line break pins the unmarked form, with a space before the number. A chosen option
        // has an x there, as in the "x2." of the plagioclase test.
        EXPECT_TRUE(In<QPlainTextEdit>(d, "Memo_Additional_models")->toPlainText().contains(
            "\n 1. Use olivine-melt Fe-Mg-exchange Kd  \n"));
        Click(d, "Btn_OK");
    });
    ClickPhaseRow(phOlivine);
    EXPECT_EQ(shown, (QStringList{"frm_models", "frm_additional_models", "frm_Kd"}));
    EXPECT_FALSE(Frac_Param.OlivModels.use_Kd_olivine);
    // The option is off and none of the four kinds of Kd may stay selected behind it.
    EXPECT_FALSE(Frac_Param.OlivModels.KdConst || Frac_Param.OlivModels.KdFunct || Frac_Param.OlivModels.KdSD94 ||
                 Frac_Param.OlivModels.KdToplis);
}

TEST_F(ModelsDialogTest, KdValuesAreClampedAndTheChoiceIsRemembered) {
    // Opens the Kd dialog by the full route and runs the given script in it. The scripts are
    // queued from the innermost dialog outwards, and both outer dialogs end with OK so that the
    // values reach Frac_Param.
    auto openKd = [this](TScript kd) {
        Script("frm_Kd", std::move(kd));
        Script("frm_additional_models", [](QDialog& d) {
            auto* box = In<QCheckBox>(d, "Kd_checkbox");
            if (box->isChecked()) box->click();  // off, then on again: the Kd dialog opens
            box->click();
            Click(d, "Btn_OK");
        });
        Script("frm_models", [](QDialog& d) {
            Click(d, "Btn_Open_additional_models");
            Click(d, "Btn_OK");
        });
        ClickPhaseRow(phOlivine);
    };
    openKd([](QDialog& d) {
        In<QRadioButton>(d, "Kd_const")->click();
        Type(d, "Kd_value", "150");
        Click(d, "Btn_OK");
    });
    EXPECT_TRUE(Frac_Param.OlivModels.use_Kd_olivine);
    EXPECT_TRUE(Frac_Param.OlivModels.KdConst);
    // The typed 150 is above the upper limit and is stored as 100.
    EXPECT_EQ(Frac_Param.OlivModels.Kd, 100);

    openKd([](QDialog& d) {
        In<QRadioButton>(d, "Kd_equation")->click();
        EXPECT_FALSE(In<QWidget>(d, "Kd_value")->isVisibleTo(&d));
        EXPECT_TRUE(In<QWidget>(d, "Kd_C")->isVisibleTo(&d));
        Type(d, "Kd_C", "-1.204");
        Type(d, "Kd_A", "1e12");
        Click(d, "Btn_OK");
    });
    EXPECT_TRUE(Frac_Param.OlivModels.KdFunct);
    // The kinds exclude each other: choosing the equation clears the constant set in the first
    // round.
    EXPECT_FALSE(Frac_Param.OlivModels.KdConst);
    EXPECT_DOUBLE_EQ(Frac_Param.OlivModels.CForKd, -1.204);
    // 1e12 is cut to the limit of 1e9, while -1.204 lies within the range and is stored as typed.
    EXPECT_EQ(Frac_Param.OlivModels.AForKd, 1e9);

    openKd([](QDialog& d) {
        In<QRadioButton>(d, "SD94")->click();
        Click(d, "Btn_OK");
    });
    // The choice has to survive switching the option off and on again, which openKd does before
    // this dialog appears. SD94 needs no numbers, so the value fields and their labels are hidden.
    openKd([](QDialog& d) {
        EXPECT_TRUE(In<QRadioButton>(d, "SD94")->isChecked());
        for (const char* name : {"Kd_value", "Kd_A", "Kd_B", "Kd_C", "Kd_label", "Kd_C_label"})
            EXPECT_FALSE(In<QWidget>(d, name)->isVisibleTo(&d)) << name;
        Click(d, "Btn_OK");
    });
    EXPECT_TRUE(Frac_Param.OlivModels.KdSD94);
}

TEST_F(ModelsDialogTest, AKdFormClickRunsTheShowHandlerWithItsLogLine) {
    auto* pane = Control<QPlainTextEdit>("Debug_output");
    DeveloperMode = true;
    // Starts at -1 so that the test fails if the script never runs.
    int shows = -1;
    Script("frm_Kd", [&](QDialog& d) {
        // Drops the lines logged while the dialog was opening, so only those caused by the click
        // are counted.
        pane->clear();
        In<QRadioButton>(d, "Kd_equation")->click();
        // The text is split and whole lines are compared, so a longer line that merely contains
        // the words is not counted.
        shows = static_cast<int>(pane->toPlainText().split('\n').count("frm_Kd Show**"));
        Click(d, "Btn_OK");
    });
    Script("frm_additional_models", [](QDialog& d) {
        auto* box = In<QCheckBox>(d, "Kd_checkbox");
        if (box->isChecked()) box->click();
        box->click();
        Click(d, "Btn_OK");
    });
    Script("frm_models", [](QDialog& d) {
        Click(d, "Btn_Open_additional_models");
        Click(d, "Btn_OK");
    });
    ClickPhaseRow(phOlivine);
    // The flag is global and is reset before the check, so it does not leak into later tests.
    DeveloperMode = false;
    EXPECT_EQ(shows, 1);
}

TEST_F(ModelsDialogTest, PlagioclaseOptionsOnWorkingCopiesOnly) {
    Fractionation_Models[phPlagioclase] = dynamic_cast<TModel*>(PhaseModels(phPlagioclase).item(0));
    Frac_Param.PlagModels.use_LT2004_forFe_in_Plag = true;
    Frac_Param.PlagModels.use_WL2015_forAn_in_Plag = false;
    // A copy of the complete parameters, compared after Cancel to show that no field covered by
    // the equality has changed.
    const TParameters before = Frac_Param;
    const std::string model = Fractionation_Models[phPlagioclase]->name;
    Script("frm_additional_models", [&](QDialog& d) {
        EXPECT_FALSE(In<QWidget>(d, "Kd_checkbox")->isEnabled());
        EXPECT_FALSE(In<QWidget>(d, "Lbl_Olivine")->isEnabled());
        EXPECT_EQ(In<QLabel>(d, "Lbl_Plagioclase")->text().toStdString(), "Plagioclase; chosen model: " + model);
        EXPECT_TRUE(In<QCheckBox>(d, "CBox_Fe_Plag")->isChecked());
        EXPECT_FALSE(In<QCheckBox>(d, "Cbox_An_WL2015")->isChecked());
        // A doubled ampersand in a button text displays as one, and text() returns it doubled. The
        // memo is plain text and has a single one.
        EXPECT_EQ(In<QCheckBox>(d, "CBox_Fe_Plag")->text(), "Use Lundgaard && Tegner 2004 ");
        Click(d, "Cbox_An_WL2015");
        Click(d, "Btn_OK");
    });
    Script("frm_models", [](QDialog& d) {
        Click(d, "Btn_Open_additional_models");
        // The memo already shows the new choice with its x, so it is built from the working copy
        // that the Cancel below discards.
        EXPECT_TRUE(In<QPlainTextEdit>(d, "Memo_Additional_models")->toPlainText().contains(
            "x2. Use Waters & Lange (2015)   "));
        Click(d, "Btn_Cancel");
    });
    ClickPhaseRow(phPlagioclase);
    EXPECT_EQ(Frac_Param, before);
}

}  // namespace
}  // namespace klv::test
