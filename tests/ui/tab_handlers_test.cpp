// The main window's tab handlers: the launchers and the four steps of
// opening a dialog, the developer log lines of the dialogs, the numeric
// edits with their limits, and the switches, lists and grids that write a
// setting at once.

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTreeWidget>
#include <QWheelEvent>

#include "dialog_test_support.h"
#include "ui/form_utils.h"

namespace klv::test {
namespace {

// Drives the main window's controls and checks that each handler changes the right global setting.
// Labels are clicked through ClickLink, which opens a dialog and adds its name to shown; edits are
// filled through Leave; switches, lists and grids are clicked, or their signals are emitted by
// hand where a program-made change would not raise them. The results are read from Frac_Param,
// Default_Assemblage, SetofMineralOptions, Options and the model sets. Since these are globals,
// steps within one test build on each other, and several checks depend on the order of the steps
// before them.
class TabHandlersTest : public DialogTest {
protected:
    // Enters the text and ends the edit, so the handler has already stored its value when the
    // caller reads the setting on the next line.
    void Leave(const char* edit, const QString& text) { TypeInto(Control<QLineEdit>(edit), text); }
};

TEST_F(TabHandlersTest, EveryDialogOnceWithItsCaption) {
    const std::pair<const char*, const char*> forms[] = {
        {"frm_models", "MINERAL models"},
        {"frm_additional_models", "Additional Options"},
        {"frm_Kd", "Choose Kd model"},
        {"Kd_choice", "Kd_choice"},
        {"h2o_correction", "Temperature correction for melt  H2O content"},
        {"pressure_correction", "Pressure correction for the current model"},
        {"frm_fugacity", "Melt oxidation state"},
        {"frm_oxidation_state", "Melt Oxidation State Models"},
        {"frm_oxygen_buffers", "Oxygen Buffers"},
        {"frm_saturation", "Melt Saturation Models"},
        {"frm_viscosity", "Models for viscosity"},
        {"frm_density", "Density models"},
        {"frm_FeMg_Ol_diffusion", "Fe-Mg olivine diffusion models"},
        {"frm_Stop_conditions", "Conditions for stopping calculations"},
        {"Exclude_Mineral", "Exclude mineral from calculations"}};
    for (auto [name, caption] : forms) {
        // Searching direct children only, with a count of one, catches a dialog that is missing,
        // created twice or given another parent. The count is an ASSERT because found[0] is read
        // next.
        const auto found = window->findChildren<QDialog*>(name, Qt::FindDirectChildrenOnly);
        ASSERT_EQ(found.size(), 1) << name;
        EXPECT_EQ(found[0]->windowTitle(), caption) << name;
    }
}

TEST_F(TabHandlersTest, LaunchersOpenTheirDialogAndCancelChangesNothing) {
    const std::pair<const char*, const char*> links[] = {
        {"_lst_buffers_models_1", "frm_fugacity"},        {"_lst_buffers_models_5", "frm_fugacity"},
        {"_lst_oxydation_models_2", "frm_oxidation_state"}, {"Lbl_SelectSaturationModels_3", "frm_saturation"},
        {"density_model_4", "frm_density"},               {"viscosity_model_2", "frm_viscosity"},
        {"diffusion_model", "frm_FeMg_Ol_diffusion"},     {"Condition_1", "frm_Stop_conditions"},
        {"Ol_melt_model_5", "frm_models"},                {"Plg_set", "Exclude_Mineral"},
        {"Apt_Set", "Exclude_Mineral"},                   {"Pressure_adv_3", "frm_pressure"},
        {"LbL_recharge_amount", "frm_replenishment"},     {"Lbl_Condition_Interm_Output", "Intermediate_output"},
        {"trace_included_3", "TraceElementsForm"}};
    // Copies, not references: they hold the state from before the first link, and after the whole
    // series of dialogs it must still be equal.
    const TParameters before = Frac_Param;
    const TSetOfMineralOptions options = SetofMineralOptions;
    const QString label = ParametersLabel();
    for (auto [link, dialog] : links) {
        // Cleared for each link so that the comparison below demands exactly one dialog. A wrong
        // dialog, a second one or none at all fails under the link's name.
        shown.clear();
        ClickLink(link);
        EXPECT_EQ(shown, QStringList{dialog}) << link;
    }
    EXPECT_EQ(Frac_Param, before);
    EXPECT_EQ(SetofMineralOptions, options);
    EXPECT_EQ(ParametersLabel(), label);
}

TEST_F(TabHandlersTest, OlivineLabelOpensTheModelsForOlivine) {
    Script("frm_models", [](QDialog& d) {
        // The grid holds one row more than olivine has models, which ties its content to the phase
        // of the clicked label.
        EXPECT_EQ(In<TStringGrid>(d, "lst_calculations_models")->rowCount(), PhaseModels(phOlivine).count() + 1);
        Click(d, "Btn_OK");
    });
    ClickLink("Ol_melt_model_5");
    // Pressing OK is enough to mark the parameters as modified, even with no other model chosen.
    EXPECT_TRUE(ParametersLabel().endsWith(" modified"));
}

TEST_F(TabHandlersTest, DeveloperLogLinesOfADialog) {
    auto* pane = Control<QPlainTextEdit>("Debug_output");
    pane->clear();
    ClickLink("Condition_2");
    // With DeveloperMode off the same click must leave the pane empty, which shows that the lines
    // below come from the switch and not from the dialog alone.
    EXPECT_EQ(pane->toPlainText(), "");
    DeveloperMode = true;
    ClickLink("Condition_2");
    // Split into lines so that contains() compares whole entries. A suffix such as "**" is then
    // part of the match, which a substring search would not enforce.
    const QStringList lines = pane->toPlainText().split('\n');
    EXPECT_TRUE(lines.contains("frm_Stop_conditions Show"));
    EXPECT_TRUE(lines.contains("frm_Stop_conditions Activate**"));
    EXPECT_TRUE(lines.contains("frm_Stop_conditions Hide"));
    pane->clear();
    ClickLink("_lst_oxydation_models_1");
    EXPECT_TRUE(pane->toPlainText().split('\n').contains("frm_oxidation_state Hida"));
    // The replenishment dialog writes only its Activate, Create and Show lines.
    pane->clear();
    ClickLink("LbL_recharge_amount");
    EXPECT_TRUE(pane->toPlainText().split('\n').contains("frm_replenishment Show**"));
    // Here the whole text is searched, not the list of lines, so a Hide line with any suffix would
    // also fail.
    EXPECT_FALSE(pane->toPlainText().contains("frm_replenishment Hide"));
    pane->clear();
    window->Options1Click();
    EXPECT_TRUE(pane->toPlainText().split('\n').contains("frm_Options Show**"));
    DeveloperMode = false;
}

TEST_F(TabHandlersTest, NumericEditsAreClampedWhenLeft) {
    // The setting is given as a function because it has to be read after the edit is left; a plain
    // value would be fixed when the table is built.
    struct TCase {
        const char* edit;
        const char* text;
        std::function<double()> stored;
        double expected;
    };
    // Rows cover both ends of a range, values inside it and empty text. For example, a step of 30
    // is cut to 25 and 0 is raised to 0.00001, while a cooling rate of -50 passes unchanged and
    // -5000 stops at -1000. An empty MI_Size becomes 1. Nothing is reset between rows, so each
    // starts from the values the earlier ones stored.
    const TCase cases[] = {
        {"CalcStepEdit1", "30", [] { return Frac_Param.CalcStep; }, 25},
        {"CalcStepEdit2", "0", [] { return Frac_Param.CalcStep; }, 0.00001},
        {"Cool_rate", "-50", [] { return Frac_Param.profile_conditions.Cool_Rate; }, -50},
        {"Cool_rate", "-5000", [] { return Frac_Param.profile_conditions.Cool_Rate; }, -1000},
        {"MI_Size", "", [] { return Frac_Param.profile_conditions.size; }, 1},
        {"T_exp_box", "3000", [] { return Frac_Param.profile_conditions.T_reheat; }, 2500},
        {"Host_Ol_5", "88.5", [] { return Default_Assemblage.MI_param.Host_comp; }, 88.5},
        {"Edit_Norm_S_ratio", "2", [] { return Frac_Param.Norm.norm_S6_Stot; }, 1},
        {"Edit_Norm_FeRatio", "50", [] { return Frac_Param.Norm.norm_Fe3_FeTot_const; }, 1},
        {"Edit_Norm_FeRatio", "0.35", [] { return Frac_Param.Norm.norm_Fe3_FeTot_const; }, 0.35},
        {"Edit_ClassifDiagram_FeRatio", "1.5", [] { return Frac_Param.ClassifDiagram.ClDg_Fe3_FeTot_const; }, 1},
        {"PressureEdit_2", "0", [] { return Default_Assemblage.Parameters.pressure.value; }, 0.001},
        {"PressureEdit_MLA", "250", [] { return Default_Assemblage.Parameters.pressure.value; }, 100},
    };
    for (const TCase& c : cases) {
        Leave(c.edit, c.text);
        EXPECT_DOUBLE_EQ(c.stored(), c.expected) << c.edit << " " << c.text;
    }
    // The last step was entered in CalcStepEdit2 as 0 and stored as 0.00001. Both edits show the
    // same setting, so this one must follow.
    EXPECT_EQ(Control<QLineEdit>("CalcStepEdit1")->text(), "1E-5");  // the display rewrites the edits
    EXPECT_TRUE(ParametersLabel().endsWith(" modified"));
}

TEST_F(TabHandlersTest, SampleNameNamesTheSampleAndItsMelt) {
    const QString label = ParametersLabel();
    // One edit writes two places: the assemblage and the first entry of its Data.
    Leave("Sample_Name_2", "MORB-1");
    EXPECT_EQ(Default_Assemblage.Name, "MORB-1");
    EXPECT_EQ(Default_Assemblage.Data.front().Name, "MORB-1");
    EXPECT_EQ(ParametersLabel(), label);  // no re-render
}

TEST_F(TabHandlersTest, PressureIsKeptInTheFluidModelRange) {
    AddTestSaturationModels();
    Frac_Param.ModFor_Fluid_Saturation = Saturation("Iacono-Marziano et al. 2012");  // up to 10000 bar
    // Set to true first so that the check below proves that typing a pressure by hand turns it
    // off.
    Options.PressureFromFile = true;
    Leave("PressureEdit_1", "15");
    EXPECT_DOUBLE_EQ(Default_Assemblage.Parameters.pressure.value, 15);  // no volatiles: no clamp
    EXPECT_FALSE(Options.PressureFromFile);
    // A volatile content brings the fluid model's range into play. The edit is in kbar and the
    // model ends at 10000 bar, so the same 15 that was accepted above is now cut to 10.
    Default_Assemblage.Data.front().Volatiles[vCplus].value = 100;
    Leave("PressureEdit_1", "15");
    EXPECT_DOUBLE_EQ(Default_Assemblage.Parameters.pressure.value, 10);
}

TEST_F(TabHandlersTest, CotecticSwitchesTheCorrectionsOffAndFixesTheModels) {
    AddDisplayTestMembers();
    // The mineral arrays are used from 1 up to and including MineralsNo. Every correction starts
    // switched on, so the loop after the click can tell that each one was turned off.
    for (int i = 1; i <= MineralsNo; ++i) {
        SetofMineralOptions[i].Pressure_correction = true;
        SetofMineralOptions[i].H2O_correction = true;
    }
    Control<QCheckBox>("Cotectic_1")->click();
    EXPECT_TRUE(Frac_Param.H2OCotectic);
    for (int i = 1; i <= MineralsNo; ++i) {
        EXPECT_FALSE(SetofMineralOptions[i].Pressure_correction) << i;
        EXPECT_FALSE(SetofMineralOptions[i].H2O_correction) << i;
    }
    // The clinopyroxene row toggles between excluded and the cotectic model;
    // other rows open nothing.
    auto* grid = Control<TStringGrid>("lst_models_2");
    // setCurrentCell only moves the selection and raises no cellClicked, so the signal is emitted
    // by hand. The row number is the phase index itself, which lets callers pass phClinopyroxene
    // directly.
    auto clickRow = [grid](int row) {
        grid->setCurrentCell(row, 1);
        emit grid->cellClicked(row, 1);
    };
    // The starting state is not assumed: one click must invert it and a second must restore it,
    // whether or not a model was set.
    const bool cpxBefore = Fractionation_Models[phClinopyroxene] != nullptr;
    clickRow(phClinopyroxene);
    EXPECT_EQ(Fractionation_Models[phClinopyroxene] != nullptr, !cpxBefore);
    clickRow(phClinopyroxene);
    EXPECT_EQ(Fractionation_Models[phClinopyroxene] != nullptr, cpxBefore);
    // A null pointer here means the mineral is excluded, so the name is read only when a model is
    // present.
    if (Fractionation_Models[phClinopyroxene] != nullptr) {
        EXPECT_EQ(Fractionation_Models[phClinopyroxene]->nameShort, "Danyus01");
    }
    clickRow(phOlivine);
    // The list is not cleared in this test, so this covers the clinopyroxene clicks as well as the
    // olivine one.
    EXPECT_TRUE(shown.isEmpty());
    // A different box from the one clicked above. A single click can turn the setting off only if
    // this box was kept in step with Cotectic_1.
    Control<QCheckBox>("Cotectic")->click();
    EXPECT_FALSE(Frac_Param.H2OCotectic);
    EXPECT_FALSE(SetofMineralOptions[phOlivine].H2O_correction);  // not switched on again
}

TEST_F(TabHandlersTest, NormIronOptionAndSchemeLists) {
    auto* group = Control<TRadioGroup>("RGroup_Norm_Ox_State");
    // SetItemIndex counts as a change by the program and raises no clicked signal, hence the emit
    // that follows. The two flags exclude each other, and the ratio edit is shown only for item 0.
    group->SetItemIndex(1);
    emit group->clicked(1);
    EXPECT_TRUE(Frac_Param.Norm.norm_fe3_0);
    EXPECT_FALSE(Frac_Param.Norm.norm_Fe_ratio);
    // isHidden() reports the widget's own state, so it works even while the window or the tab
    // around it is not on screen.
    EXPECT_TRUE(Control<QWidget>("Edit_Norm_FeRatio")->isHidden());
    group->SetItemIndex(0);
    emit group->clicked(0);
    EXPECT_TRUE(Frac_Param.Norm.norm_Fe_ratio);
    EXPECT_FALSE(Frac_Param.Norm.norm_fe3_0);
    EXPECT_FALSE(Control<QWidget>("Edit_Norm_FeRatio")->isHidden());

    // Schemes and diagrams of the test's own, when the program has none yet.
    auto addTo = [](TSetOfModels& set, QListWidget* list, const char* name, auto make) {
        if (set.getByName(name) == nullptr) {
            auto m = make();
            m->name = name;
            set.add(std::move(m));
        }
        if (list->findItems(name, Qt::MatchExactly).isEmpty()) {
            // Passing the list as parent appends the item and gives the list ownership, so nothing
            // has to delete it here.
            auto* item = new QListWidgetItem(name, list);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
        return list->findItems(name, Qt::MatchExactly).first();
    };
    auto* norms = Control<QListWidget>("ChkLBx_NORMs");
    auto norm = [] { return std::make_unique<TNORMModel>(); };
    QListWidgetItem* verma = addTo(*NORMModels, norms, "Verma et al. 2003", norm);
    QListWidgetItem* basalt = addTo(*NORMModels, norms, "Basalt Tetrahedron", norm);
    // Changing the check state makes the list report a changed item, which stands in for a user's
    // click. This list allows one choice: checking the second scheme unchecks the first and
    // replaces the model. The sulfur ratio edit is visible for the first scheme and hidden for the
    // second.
    verma->setCheckState(Qt::Checked);
    EXPECT_EQ(Frac_Param.Norm.ModFor_NORM->name, "Verma et al. 2003");
    EXPECT_FALSE(Control<QWidget>("Edit_Norm_S_ratio")->isHidden());
    basalt->setCheckState(Qt::Checked);
    EXPECT_EQ(verma->checkState(), Qt::Unchecked);
    EXPECT_EQ(Frac_Param.Norm.ModFor_NORM->name, "Basalt Tetrahedron");
    EXPECT_TRUE(Control<QWidget>("Edit_Norm_S_ratio")->isHidden());

    auto* diagrams = Control<QListWidget>("ChkLBx_CLassifDiagram");
    auto diagram = [] { return std::make_unique<TClassif_DiagramModel>(); };
    QListWidgetItem* tas = addTo(*ClassifDiagramModels, diagrams, "TAS Middlemost 1989", diagram);
    QListWidgetItem* k2o = addTo(*ClassifDiagramModels, diagrams, "K2O-SiO2 Rickwood 1989", diagram);
    // Counted before the two diagrams are checked, because the selection need not start empty.
    // Unlike the NORM list, this one takes several choices, so both are added and the first stays
    // checked.
    const std::size_t before = Frac_Param.ClassifDiagram.ModFor_ClassifDiagram.size();  // the default diagram
    tas->setCheckState(Qt::Checked);
    k2o->setCheckState(Qt::Checked);
    ASSERT_EQ(Frac_Param.ClassifDiagram.ModFor_ClassifDiagram.size(), before + 2);
    EXPECT_EQ(tas->checkState(), Qt::Checked);
}

TEST_F(TabHandlersTest, ModelTreeAndGridWheel) {
    auto* tree = Control<QTreeWidget>("tree_models_1");
    Control<QCheckBox>("ChkB_Select")->click();
    for (const auto& set : Mineral_Models)
        for (const auto& m : set->models()) EXPECT_TRUE(dynamic_cast<TModel*>(m.get())->inCalculations_MLA);
    Control<QCheckBox>("ChkB_Deselect")->click();
    EXPECT_FALSE(Control<QCheckBox>("ChkB_Select")->isChecked());
    // Kept as a pointer to the model itself, so the later checks see its flag change. The tree
    // node used below, first child of the first branch, has to stand for this same model.
    auto* first = dynamic_cast<TModel*>(PhaseModels(phOlivine).item(0));
    EXPECT_FALSE(first->inCalculations_MLA);
    QTreeWidgetItem* node = tree->topLevelItem(0)->child(0);
    tree->setCurrentItem(node);
    // setCurrentItem raises no itemClicked, so the click is emitted by hand. It turns the model
    // on, and the "deselect" box must clear because its statement no longer holds.
    emit tree->itemClicked(node, 0);
    EXPECT_TRUE(first->inCalculations_MLA);
    EXPECT_EQ(node->checkState(0), Qt::Checked);
    EXPECT_FALSE(Control<QCheckBox>("ChkB_Deselect")->isChecked());

    // The wheel scrolls the model grid a line and leaves the selected row.
    auto* grid = Control<TStringGrid>("lst_models_3");
    // The window has to be shown and its events processed before the scroll bar has a range. The
    // height of 60 pixels leaves too little room for the rows, and the ASSERT stops the test if
    // there is still nothing to scroll.
    window->show();
    grid->setFixedHeight(60);
    QCoreApplication::processEvents();
    ASSERT_GT(grid->verticalScrollBar()->maximum(), 0);
    grid->setCurrentCell(2, 1);
    const int before = grid->verticalScrollBar()->value();
    // An angle delta of -120 is one notch downwards. Qt scrolls three lines for a notch by
    // default, so the expected single line shows the grid's own handling.
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // Sent to the viewport because that is the widget in a scroll area that receives wheel events
    // from the mouse.
    QCoreApplication::sendEvent(grid->viewport(), &wheel);
    EXPECT_EQ(grid->verticalScrollBar()->value(), before + 1);
    EXPECT_EQ(grid->currentRow(), 2);
}

}  // namespace
}  // namespace klv::test
