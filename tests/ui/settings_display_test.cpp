// The settings display of the main window: what UpdateComponents shows after
// the settings records change, the consistency rules seen through the window,
// and the enabled, visible and checked states of the controls.

#include <fstream>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTreeWidget>

#include "core/model_registry.h"
#include "core/program_state.h"
#include "program/settings_rules_support.h"
#include "models/melt/buffers.h"
#include "ui/form_utils.h"
#include "ui/widgets.h"
#include "ui_test_support.h"

namespace klv::test {
namespace {

// The tests here share one pattern: change the global settings records, call Refresh so that the
// window reads them, then look controls up by object name and compare what they show. Some tests
// also read the records back, because a refresh corrects settings that contradict each other. The
// helpers below keep that lookup in one place.
class SettingsDisplayTest : public WindowTest {
protected:
    // The base set-up runs first and the display-test members are added on top of it, before the
    // body of each test.
    void SetUp() override {
        WindowTest::SetUp();
        AddDisplayTestMembers();
    }
    // A null label gives an empty string, so a comparison with a non-empty text fails as an
    // ordinary expectation instead of crashing the test program.
    QString Text(const char* name) {
        auto* label = Control<QLabel>(name);
        return label ? label->text() : QString();
    }
    QString EditText(const char* name) {
        auto* edit = Control<QLineEdit>(name);
        return edit ? edit->text() : QString();
    }
    // Returns one string per column, so comparing with a whole list also checks the number of
    // columns. Row 0 holds the headers, and in the phase grids the row number equals the phase
    // number. A null grid gives an empty list, so front() and [1] on the result need an existing
    // grid. Cells takes the column before the row.
    QStringList GridRow(const char* name, int row) {
        QStringList cells;
        if (auto* grid = Control<TStringGrid>(name))
            for (int c = 0; c < grid->columnCount(); ++c) cells << grid->Cells(c, row);
        return cells;
    }
    // The pointer is used without a test, so the name must belong to an existing control.
    // QAbstractButton covers check boxes and radio buttons alike.
    bool Checked(const char* name) { return Control<QAbstractButton>(name)->isChecked(); }
    // Qt reports the effective state here: a control inside a disabled group box counts as
    // disabled even if nobody disabled the control itself.
    bool Enabled(const char* name) { return Control<QWidget>(name)->isEnabled(); }
    // Shown unless hidden itself (its page may be in the background).
    bool Shown(const char* name) { return !Control<QWidget>(name)->isHidden(); }
    // Passing true tells the window that parameters were changed, which puts "modified" after the
    // name of the parameter set. The default redraws without that mark.
    void Refresh(bool changed = false) { window->UpdateComponents(changed); }
    // A list item the window fills from a model set, when the set lacks it.
    void EnsureListItem(const char* list, const QString& text) {
        // Creating the item with the list as its parent also inserts it and gives the list
        // ownership. It starts unchecked, so a check mark seen later must come from a refresh. An
        // item with exactly the same text is left as it is, which avoids duplicates.
        auto* w = Control<QListWidget>(list);
        if (!w->findItems(text, Qt::MatchExactly).isEmpty()) return;
        auto* item = new QListWidgetItem(text, w);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // value(0) is null when no item has this text, so call EnsureListItem first for names that the
    // list may lack.
    Qt::CheckState ItemCheck(const char* list, const QString& text) {
        return Control<QListWidget>(list)->findItems(text, Qt::MatchExactly).value(0)->checkState();
    }

    // Handed to ResetDisplayTestSettings. Tests then rename or limit these models and see the
    // change in the window, so the object has to live as long as the test, which a fixture member
    // does.
    TTestSaturationModels sat;
};

TEST_F(SettingsDisplayTest, TheProgramDefaultsOnStart) {
    // The memory figure differs from run to run, so only its layout is fixed: five places padded
    // with spaces, a point and three decimals, as in "  123.456".
    const QRegularExpression caption("^Kelvatun 4\\.2\\.6\\.3   Memory Usage: [ 0-9]{4}[0-9]\\.[0-9]{3} Mb$");
    EXPECT_TRUE(caption.match(window->windowTitle()).hasMatch()) << window->windowTitle().toStdString();
    EXPECT_EQ(Text("Output_File_Name"), "Output to: Klv_Otpt_*.csv");
    EXPECT_EQ(Text("Lbl_Parameters"), "Parameters: Program Default Set");

    // The default melt on every page, and an empty profile melt.
    EXPECT_EQ(GridRow("edt_compos_3", 1), (QStringList{"50.00", "1.00", "15.00", "0.00", "9.00", "0.10", "10.00",
                                                       "12.00", "2.50", "0.20", "0.10", "0.10"}));
    // Spaces in the expected headers and labels are part of the text the window writes, so they
    // must match exactly.
    EXPECT_EQ(GridRow("edt_compos_6", 0).front(), " SiO2");
    EXPECT_EQ(GridRow("edit_H2O_1", 0), QStringList{"H2O"});
    EXPECT_EQ(GridRow("edit_H2O", 1), QStringList{"0.00"});
    EXPECT_EQ(GridRow("profile_compos_6", 1).front(), "0.00");
    EXPECT_EQ(GridRow("profile_H2O_6", 0),
              (QStringList{"H2O", "CO2", "  S", "SO3", " Cl", "  O", "CH4", "  F"}));
    for (const char* name : {"Sample_Name_3", "Sample_Name_8", "Sample_Name_4", "Sample_Name_7"})
        EXPECT_EQ(EditText(name), "KelvatunDefault") << name;

    // Only olivine is calculated, with the first model of its set.
    EXPECT_EQ(GridRow("lst_models_3", 0), (QStringList{"Phase", "Model", "P", "W", "Tr"}));
    // The comparison stops after the phase and the model name, because the P, W and Tr cells
    // depend on which model comes first in the set.
    EXPECT_EQ(GridRow("lst_models_2", 1).mid(0, 2),
              (QStringList{"Olivine", QString::fromStdString(PhaseModels(phOlivine).item(0)->name)}));
    EXPECT_EQ(GridRow("lst_models_3", 2), (QStringList{"Plagioclase", "Press to Select", "", "", ""}));
    EXPECT_EQ(GridRow("FracPerGrid", 0), (QStringList{"Phase", "%fr"}));
    EXPECT_EQ(GridRow("FracPerGrid", 17), (QStringList{"Apatite", "100"}));
    EXPECT_EQ(GridRow("LMA_Corr_Grid", 10), (QStringList{"Fluid", "n/a", "n/a"}));
    EXPECT_EQ(GridRow("LMA_Corr_Grid", 4), (QStringList{"Orthopyroxene", "", ""}));

    EXPECT_EQ(Text("_lst_buffers_models_3"), "Oxygen Buffer: 'QFM'");
    EXPECT_EQ(Text("_lst_buffers_models_5"), "Oxygen Buffer: 'QFM'");
    EXPECT_EQ(Text("Lbl_Current_Fe_Model_2"), "Model for Fe: Borisov et al. 2018");
    EXPECT_EQ(Text("Lbl_Current_S_Model"), "Model for S:   O'Neill & Mavrogenes 2022");
    EXPECT_EQ(Text("density_model_4"), "Iacovino & Till 2019");
    EXPECT_EQ(Text("viscosity_model_2"), "Giordano & Dingwell 2003");
    EXPECT_EQ(Text("diffusion_model"), "Chakraborty 1997");
    EXPECT_EQ(EditText("PressureEdit_MLA"), "0.001");
    EXPECT_EQ(Text("Lbl_PressureValue1"), "Initial P (kbar):");
    EXPECT_EQ(Text("Lbl_PressureValue3"), "P (kbar):");
    EXPECT_EQ(Text("Pressure_adv_3"), "Keep constant");
    EXPECT_EQ(EditText("CalcStepEdit2"), "0.01");
    EXPECT_EQ(Text("Lbl_Condition_Interm_Output_2"), "Crystallisation step = 1.0 %");
    EXPECT_EQ(Text("Lbl_No_of_Interm_conditions"), "A total of 1 output condition(s) chosen");
    EXPECT_EQ(Text("Condition_1"), "Extent of crystallisation = 0 %");
    EXPECT_EQ(Text("LbL_recharge_amount"), "Recharge: Press to set...");
    EXPECT_EQ(Text("Lbl_Eruption_Amount"), "Eruption:   Press to set...");
    EXPECT_EQ(Text("LbL_recharge_trigger"), "Trigger:     Press to set...");
    EXPECT_EQ(Text("Apt_Set"), "press to set");
    EXPECT_EQ(Text("trace_included_5"), "Set volatile and trace elements");

    EXPECT_EQ(EditText("Fe_final_5"), "9");
    EXPECT_EQ(EditText("Host_Ol_5"), "90.31");
    EXPECT_EQ(EditText("MI_Size"), "150");
    EXPECT_EQ(EditText("MI_Cool_Interval"), "100");
    EXPECT_EQ(EditText("T_exp_box"), "1250.0");
    EXPECT_EQ(EditText("reeq_perc"), "50");
    EXPECT_EQ(EditText("Cool_rate"), "240");
    EXPECT_TRUE(Checked("MI_instant_cooling"));
    EXPECT_EQ(Control<TRadioGroup>("Set_of_Olivine_Traces")->ItemIndex(), 0);

    EXPECT_EQ(EditText("Edit_Norm_S_ratio"), "0.5000");
    EXPECT_EQ(Control<TRadioGroup>("RGroup_Norm_Ox_State")->ItemIndex(), 2);
    // The ratio box belongs to the first choice of the radio group. With index 2 selected it stays
    // hidden, while NormSchemeAndDiagramChoices selects index 0 and finds it shown.
    EXPECT_FALSE(Shown("Edit_Norm_FeRatio"));
    EXPECT_EQ(Control<TRadioGroup>("RGroup_ClassifDiagram_Ox_State")->ItemIndex(), 2);

    EXPECT_EQ(Text("Lbl_ChooseMELTSversion"), "rhyolite-MELTS v. 1.2.0");
    EXPECT_EQ(Text("Lbl_MELTS_DefineExclMins"), "9 included minerals");
    EXPECT_EQ(Text("Lbl_MELTS_ChooseSet"), "setTP");
    // The padding before the colon and after the value keeps these lines in columns, so shortening
    // a text in the window without refilling the spaces breaks the match.
    EXPECT_EQ(Text("Lbl_MELTS_initialT"), "Initial T          :  1200.0 oC            ");
    EXPECT_EQ(Text("Lbl_MELTS_fo2Path"), "fO2 follows        :  QFM oxygen buffer    ");
    EXPECT_EQ(Text("Lbl_MELTS_fo2Offset"), "Offset from buffer :     0.0 log10 units   ");

    // Developer pages hidden; the iron-loss mode of the melt-inclusion page.
    auto* engine = Control<QTabWidget>("engine");
    EXPECT_FALSE(engine->isTabVisible(1));
    EXPECT_FALSE(engine->isTabVisible(7));
    EXPECT_TRUE(Shown("Incl_comp_GroupBox"));
    EXPECT_FALSE(Shown("Profile_comp_groupbox"));
    // The inclusion size was filled with 150 above even though the box is disabled: values are
    // written whatever the mode, and the mode decides just whether they can be edited.
    EXPECT_FALSE(Enabled("MI_Size"));
}

// Checks that the first two columns are wide enough for the worst case, with the longest model
// name of each set selected at once.
TEST_F(SettingsDisplayTest, ModelGridsShowEveryPhaseAndTheLongestModelNameWhole) {
    // Each phase takes the member with the longest name of its set.
    for (int phase = 1; phase <= MineralsNo && phase <= static_cast<int>(Mineral_Models.size()); ++phase) {
        // Stays null if the set has no TModel, and the phase then has no model selected. On equal
        // lengths the first one found is kept, since the comparison is strict.
        TModel* longest = nullptr;
        for (const auto& m : Mineral_Models[static_cast<std::size_t>(phase - 1)]->models())
            if (auto* model = dynamic_cast<TModel*>(m.get()); model && (!longest || model->name.size() > longest->name.size()))
                longest = model;
        // Two index bases meet here: Fractionation_Models is indexed by the phase number from 1,
        // while Mineral_Models starts at 0, hence the phase - 1 above.
        Fractionation_Models[phase] = longest;
    }
    window->UpdateComponents(false);
    for (const char* name : {"lst_models_3", "lst_models_2", "FracPerGrid", "LMA_Corr_Grid"}) {
        auto* g = Control<TStringGrid>(name);
        // Widths are measured with the grid's own font, so the test holds on platforms with
        // different fonts. The 6 pixels added below are room beside the text: a text of 94 pixels
        // needs a column of at least 100.
        const QFontMetrics fm(g->font());
        // Starts at 1 to leave out the header row.
        for (int r = 1; r < g->rowCount(); ++r)
            for (int c = 0; c < std::min(2, g->columnCount()); ++c)
                EXPECT_LE(fm.horizontalAdvance(g->Cells(c, r)) + 6, g->columnWidth(c))
                    << name << ": " << g->Cells(c, r).toStdString();
    }
}

TEST_F(SettingsDisplayTest, ProfileVolatileCellsShowTheirValuesWhole) {
    // ppm values of four digits and more beside wt% H2O.
    TAnalysis& melt = Profile_Assemblage.Data.front();
    // The first entry is the H2O value in wt%, the others are ppm. The order follows the grid
    // headers, and the array needs at least VolatilesNo entries. Volatiles counts from 1 and the
    // array from 0, so Volatiles[2] takes 1935.3, which appears in grid column 1.
    const double ppm[] = {3.25, 1935.3, 2080.45, 870.25, 1234.5, 99999.99, 12.5, 15000};
    for (int v = 1; v <= VolatilesNo; ++v) melt.Volatiles[v].value = ppm[v - 1];
    window->UpdateComponents(false);
    auto* g = Control<TStringGrid>("profile_H2O_6");
    const QFontMetrics fm(g->font());
    int total = 0;
    for (int c = 0; c < VolatilesNo; ++c) {
        total += g->columnWidth(c);
        for (int r = 0; r < 2; ++r)
            EXPECT_LE(fm.horizontalAdvance(g->Cells(c, r)) + 6, g->columnWidth(c)) << g->Cells(c, r).toStdString();
    }
    // Compares the beginning only, which leaves the number of decimals open while proving that the
    // value reached the CO2 column.
    EXPECT_TRUE(g->Cells(1, 1).startsWith("1935.3"));
    // The grid is as wide as its cells.
    EXPECT_GE(g->width(), total);
}

TEST_F(SettingsDisplayTest, HeaderDataFileModifiedSuffixAndDeveloperPages) {
    Options.DatafileName = "/data/samples.csv";
    Options.User_prefix = "run7";
    Refresh(true);
    // With a data file loaded its path stands between the version and the memory figure. The
    // changing figure is left out by comparing the beginning of the title.
    EXPECT_TRUE(window->windowTitle().startsWith("Kelvatun 4.2.6.3    Input from: /data/samples.csv   Memory Usage: "));
    EXPECT_EQ(Text("Output_File_Name"), "Output to: run7_*.csv");
    EXPECT_EQ(Text("Lbl_Parameters"), "Parameters: Program Default Set modified");
    // A second refresh with the changed flag must not append "modified" again.
    Refresh(true);
    EXPECT_EQ(Text("Lbl_Parameters"), "Parameters: Program Default Set modified");

    // The developer pages follow this flag at the next refresh; no new window is needed.
    DeveloperMode = true;
    Refresh();
    EXPECT_TRUE(Control<QTabWidget>("engine")->isTabVisible(1));
    EXPECT_TRUE(Control<QTabWidget>("engine")->isTabVisible(7));
}

TEST_F(SettingsDisplayTest, LabelsAfterTheSettingsChange) {
    ResetDisplayTestSettings(sat);
    // The settings records take plain pointers to these local models, so the models must be
    // declared in the test body and outlive its last Refresh.
    TModelBuffer_NNO nno;
    Frac_Param.fugacity.NBuf = &nno;
    Frac_Param.fugacity.buffer = true;
    // The shift is written straight after the quoted buffer name with its own sign, giving
    // 'Ni-NiO'-1.5.
    Frac_Param.fugacity.BufShift = -1.5;
    TOxidationModel fe, s;
    fe.name = "Borisov & Shapkin 1990";
    s.name = "Boulliung & Wood 2023";
    Frac_Param.fugacity.ModFor_Fe_Oxidation = &fe;
    Frac_Param.fugacity.ModFor_S_Oxidation = &s;
    sat.Fluid->name = "Newman & Lowenstern 2002";
    sat.Sulfide->name = "Li & Ripley 2009";
    sat.Zircon->name = "Crisp & Berry 2022";
    // Cleared first so that exactly two conditions are on. The count label then says 2, while the
    // step label has room for one and shows the temperature step of 10.0 rather than the Fo step.
    Frac_Param.output_conditions = {};
    Frac_Param.output_conditions.IntofFo = 1;
    Frac_Param.output_conditions.IntOfTemp = 10;
    Frac_Param.output_conditions.OutputFo = true;
    Frac_Param.output_conditions.OutputTemp = true;
    // The stop label needs the general switch and a particular condition; LastMgO = 5 then appears
    // as "Melt MgO content = 5 wt%".
    Frac_Param.stop_conditions.StopFrac = true;
    Frac_Param.stop_conditions.StopMgO = true;
    Frac_Param.stop_conditions.LastMgO = 5;
    // Filled by position, so a change in the order of the fields changes the meaning of this line
    // without a compile error. The labels print two decimals: 1.8 becomes "1.80 wt%" and 50
    // becomes "50.00 wt% of Melt".
    Frac_Param.replenishment = {1.8, 6.5, 1.65, 50, 1.8, false, false, true, true};
    // Two limits on one phase are joined into a single text, "Fo, Mg limit(s)". Plagioclase gets
    // none here and keeps "press to set".
    SetofMineralOptions[phOrthopyroxene].Fo_limit = true;
    SetofMineralOptions[phOrthopyroxene].Mg_limit = true;
    Default_Assemblage.Parameters.pressure.Pressure_Grad = true;
    Default_Assemblage.Parameters.pressure.dPdT = 2.5;
    Options.PressureFromFile = true;
    // Under setHP the initial temperature, pressure increment and dP/dT lines do not apply. They
    // are set to a single space, not to an empty string, and the oxygen path reads "not buffered".
    MELTS_Param.MELTSparameterSet = TMELTSparameterSets::setHP;
    Refresh();

    EXPECT_EQ(Text("_lst_buffers_models_2"), "Oxygen Buffer: 'Ni-NiO'-1.5");
    EXPECT_EQ(Text("Lbl_Current_Fe_Model_1"), "Model for Fe: Borisov & Shapkin 1990");
    EXPECT_EQ(Text("Lbl_Current_S_Model_2"), "Model for S:   Boulliung & Wood 2023");
    for (const char* name : {"Lbl_Fluid_Model", "Lbl_Fluid_Model_2", "Lbl_Fluid_Model_3"})
        EXPECT_EQ(Text(name), "Fluid :   Newman & Lowenstern 2002") << name;
    EXPECT_EQ(Text("Lbl_S_Model_3"), "Sulfide : Li & Ripley 2009");
    // The sulfate and apatite texts are not set in this test; they show what the settings held
    // after the reset.
    EXPECT_EQ(Text("Lbl_SO3_Model2"), "Sulfate : Zajacz & Tsay 2019");
    EXPECT_EQ(Text("Lbl_Zr_Model"), "Zircon : Crisp & Berry 2022");
    EXPECT_EQ(Text("Lbl_Ap_Model3"), "Apatite : No Ap saturation");
    for (const char* name : {"Lbl_Condition_Interm_Output", "Lbl_Condition_Interm_Output_2"})
        EXPECT_EQ(Text(name), QString::fromUtf8("Temperature step = 10.0 \u00B0C")) << name;
    EXPECT_EQ(Text("Lbl_No_of_Interm_conditions_2"), "A total of 2 output condition(s) chosen");
    EXPECT_EQ(Text("Condition_2"), "Melt MgO content = 5 wt%");
    EXPECT_EQ(Text("LbL_recharge_amount"), "Recharge:  1.80 wt% of the melt amount");
    EXPECT_EQ(Text("Lbl_Eruption_Amount"), "Eruption:  1.80 wt% of the melt amount");
    EXPECT_EQ(Text("LbL_recharge_trigger"), "Trigger: at 50.00 wt% of Melt");
    EXPECT_EQ(Text("Opx_set"), "Fo, Mg limit(s)");
    EXPECT_EQ(Text("Plg_set"), "press to set");
    EXPECT_EQ(Text("Pressure_adv_2"), "dP/dT = 2.5");
    EXPECT_EQ(Text("Lbl_PressureValue2"), "Initial P (kbar); read from data file");
    EXPECT_EQ(Text("Lbl_PressureValue3"), "P (kbar); read from data file");
    EXPECT_EQ(Text("Lbl_MELTS_ChooseSet"), "setHP");
    for (const char* name : {"Lbl_MELTS_initialT", "Lbl_MELTS_incP", "Lbl_MELTS_dpdt"}) EXPECT_EQ(Text(name), " ");
    EXPECT_EQ(Text("Lbl_MELTS_fo2Path"), "fO2 follows        :  not buffered         ");

    // A stop condition that no longer holds leaves the label as it was.
    Frac_Param.stop_conditions = {};
    Refresh();
    EXPECT_EQ(Text("Condition_1"), "Melt MgO content = 5 wt%");
}

// Covers the rule that a cotectic calculation overrides other choices: the phases outside it lose
// their models in the grids, and water saturation is switched off.
TEST_F(SettingsDisplayTest, CotecticAsTheWindowShowsIt) {
    ResetDisplayTestSettings(sat);
    Frac_Param.H2OCotectic = true;
    // Set against the cotectic on purpose, so that the refresh has a contradiction to resolve.
    Frac_Param.H2Osaturated = true;
    Default_Assemblage.Data[0].Volatiles[vH].value = 0.5;
    // Gives these phases a selected model beforehand. Without that, "Not in cotectic" for
    // orthopyroxene and magnetite would not prove that a real choice is overridden.
    for (int p : {phPlagioclase, phClinopyroxene, phOrthopyroxene, phMagnetite})
        Fractionation_Models[p] = Member(p, std::string(Phase_Names[p]) + " A");
    Refresh(true);

    for (int row = phOrthopyroxene; row <= MineralsNo; ++row) {
        // Sulfide, fluid and sulfate are not part of the cotectic rule and may keep their models;
        // the fluid row is checked below.
        if (row == phSulfide || row == phFluid || row == phSulfate) continue;
        EXPECT_EQ(GridRow("lst_models_3", row)[1], "Not in cotectic") << row;
        EXPECT_EQ(GridRow("lst_models_2", row)[1], "Not in cotectic") << row;
    }
    // Clinopyroxene was given the test model ending in " A" above, so this name shows that the
    // cotectic brings its own model.
    EXPECT_EQ(GridRow("lst_models_3", phClinopyroxene)[1], "Danyushevsky 2001");
    EXPECT_EQ(GridRow("lst_models_3", phFluid)[1], "Iacono-Marziano et al. 2012");
    for (const char* name : {"H2Osaturated", "H2Osaturated_rev"}) {
        EXPECT_FALSE(Enabled(name)) << name;
        EXPECT_FALSE(Checked(name)) << name;
    }
    EXPECT_TRUE(Checked("Cotectic_1"));
    EXPECT_TRUE(Checked("Cotectic"));
    EXPECT_EQ(Text("trace_included_3"), "Set volatile and trace elements*");
    // The record itself is corrected, not just the check boxes, so a calculation started
    // afterwards sees the same state as the user.
    EXPECT_FALSE(Frac_Param.H2Osaturated);
}

TEST_F(SettingsDisplayTest, PressureIsClampedToTheFluidModelsRange) {
    ResetDisplayTestSettings(sat);
    // The model limit and the pressure setting differ by a factor of 1000: 20000 here corresponds
    // to 20 kbar, so the 25 kbar set below lies above the range and is cut to 20.
    sat.Fluid->P_model_max = 20000;
    Default_Assemblage.Parameters.pressure.value = 25;
    Default_Assemblage.Data[0].Volatiles[vH].value = 1;
    // The key is written with its leading space.
    SelectVolatile(" H", true);
    Refresh();
    // The clamp changes the stored pressure before the edits are filled, and the edits on
    // different pages all show the new value.
    EXPECT_EQ(Default_Assemblage.Parameters.pressure.value, 20);
    for (const char* name : {"PressureEdit_2", "PressureEdit_1", "PressureEdit_MLA"}) EXPECT_EQ(EditText(name), "20");
}

TEST_F(SettingsDisplayTest, PartialFractionationStopsRecharge) {
    Frac_Param.replenishment.Do_Recharge = true;
    Refresh();
    EXPECT_TRUE(Enabled("LbL_recharge_amount"));
    EXPECT_EQ(Text("LbL_recharge_amount"), "Recharge:  1.80 wt% of the melt amount");

    // Less than 100 % fractionation of a single phase is enough to rule out recharge. The refresh
    // clears Do_Recharge in the record, disables the three labels and returns their texts to the
    // unset state.
    SetofMineralOptions[phPlagioclase].Frac_Percent = 90;
    Refresh();
    EXPECT_EQ(GridRow("FracPerGrid", phPlagioclase), (QStringList{"Plagioclase", "90"}));
    EXPECT_FALSE(Frac_Param.replenishment.Do_Recharge);
    for (const char* name : {"LbL_recharge_amount", "LbL_recharge_trigger", "Lbl_Eruption_Amount"})
        EXPECT_FALSE(Enabled(name)) << name;
    EXPECT_EQ(Text("LbL_recharge_amount"), "Recharge: Press to set...");
    EXPECT_EQ(Text("Lbl_Eruption_Amount"), "Eruption:   Press to set...");

    // Full fractionation makes the labels available again. The test checks that they are enabled,
    // not that recharge is switched back on.
    SetofMineralOptions[phPlagioclase].Frac_Percent = 100;
    Refresh();
    EXPECT_TRUE(Enabled("Lbl_Eruption_Amount"));
}

TEST_F(SettingsDisplayTest, ModelGridShowsAllowancesAndCorrections) {
    Fractionation_Models[phOlivine] = Member(phOlivine, "Olivine A");
    // The fluid model follows the fluid-saturation model (none chosen: "Pure H2O").
    Frac_Param.ModFor_Fluid_Saturation = nullptr;
    TModel* fluid = Member(phFluid, "Pure H2O");
    // The fluid gets pressure and trace allowances but none for water, so its cells should read
    // "Y", "" and "Y".
    fluid->pressure_allow = fluid->trace_allow = true;
    fluid->h2o_allow = false;
    Fractionation_Models[phFluid] = fluid;
    // Corrections are switched on for both phases to show the difference. For olivine a "c" joins
    // the allowance, giving "Yc" for pressure, and stands alone as "c" for water, where the model
    // has no allowance. The fluid row shows no "c" at all.
    for (int p : {phOlivine, phFluid}) {
        SetofMineralOptions[p].Pressure_correction = true;
        SetofMineralOptions[p].H2O_correction = true;
    }
    Refresh();
    EXPECT_EQ(GridRow("lst_models_3", phOlivine), (QStringList{"Olivine", "Olivine A", "Yc", "c", "Y"}));
    EXPECT_EQ(GridRow("lst_models_2", phFluid), (QStringList{"Fluid", "Pure H2O", "Y", "", "Y"}));
    EXPECT_EQ(GridRow("LMA_Corr_Grid", phOlivine), (QStringList{"Olivine", "c", "c"}));
}

TEST_F(SettingsDisplayTest, DataFileControlsByTheNumberOfSamples) {
    Options.WholeFile = true;
    // With one sample there is nothing to choose between, so the whole-file boxes are disabled,
    // yet they still show the stored value of the option.
    DataFile_Assemblages.assign(1, Default_Assemblage);
    Refresh();
    for (const char* name : {"chk_all_file_3", "chk_all_file_1", "chk_all_file_7"}) {
        EXPECT_FALSE(Enabled(name)) << name;
        EXPECT_TRUE(Checked(name)) << name;
    }
    EXPECT_FALSE(Enabled("Select_Analysis_2"));

    // Three samples make the choice meaningful and the controls become available; the check mark
    // keeps following Options.WholeFile.
    DataFile_Assemblages.assign(3, Default_Assemblage);
    Options.WholeFile = false;
    Refresh();
    EXPECT_TRUE(Enabled("chk_all_file_6"));
    EXPECT_FALSE(Checked("chk_all_file_6"));
    EXPECT_TRUE(Enabled("Select_Analysis_5"));
    EXPECT_TRUE(Enabled("Select_Analysis_4"));  // iron-loss mode

    // Profile mode of the melt-inclusion page.
    SetCheckedSilently(Control<QAbstractButton>("ironloss_profile"), true);
    Refresh();
    EXPECT_FALSE(Enabled("Select_Analysis_4"));
    EXPECT_FALSE(Enabled("chk_all_file_4"));
    EXPECT_TRUE(Enabled("Select_Analysis_3"));
}

TEST_F(SettingsDisplayTest, MeltInclusionPageFollowsItsMode) {
    // The profile has a name of its own, which goes to Sample_Name_5. Sample_Name_4 keeps the name
    // of the default melt, so the two records must not be mixed up.
    Profile_Assemblage.Name = "Inclusion 7";
    // The two cooling buttons are opposites: clearing this flag checks MI_Cooling_check and clears
    // MI_instant_cooling.
    Frac_Param.profile_conditions.InstantCooling = false;
    Frac_Param.profile_conditions.DoReheating = false;
    Frac_Param.profile_conditions.traces_choice = 3;
    SetCheckedSilently(Control<QAbstractButton>("ironloss_profile"), true);
    Refresh();
    EXPECT_EQ(EditText("Sample_Name_5"), "Inclusion 7");
    EXPECT_EQ(EditText("Sample_Name_4"), "KelvatunDefault");
    EXPECT_TRUE(Checked("MI_Cooling_check"));
    EXPECT_FALSE(Checked("MI_instant_cooling"));
    EXPECT_EQ(Control<TRadioGroup>("Set_of_Olivine_Traces")->ItemIndex(), 3);
    for (const char* name : {"Profiles_groupBox", "MI_Size", "reeq_perc", "Cool_rate", "UseLast", "Sample_Name_5"})
        EXPECT_TRUE(Enabled(name)) << name;
    for (const char* name : {"Profile_comp_groupbox", "Cooling_groupBox", "profile_compos_6", "profile_H2O_6"})
        EXPECT_TRUE(Shown(name)) << name;
    for (const char* name : {"Fe_lossGroupBox", "Host_Ol_5", "Fe_final_5", "Sample_Name_4", "trace_included_4"})
        EXPECT_FALSE(Enabled(name)) << name;
    for (const char* name : {"Incl_comp_GroupBox", "edt_compos_5", "edit_H2O_5"}) EXPECT_FALSE(Shown(name)) << name;
    // No reheating: its temperature is enabled but hidden.
    EXPECT_TRUE(Enabled("T_exp_box"));
    EXPECT_FALSE(Shown("T_exp_box"));
    EXPECT_FALSE(Shown("Lbl_T_exp"));

    Frac_Param.profile_conditions.DoReheating = true;
    Refresh();
    EXPECT_TRUE(Checked("ReheatingBox"));
    EXPECT_TRUE(Shown("T_exp_box"));

    // Going back to iron loss reverses the enabled and shown states, but DoReheating is still
    // true, so the reheating temperature stays shown. Its visibility follows the reheating flag
    // and not the mode.
    SetCheckedSilently(Control<QAbstractButton>("ironloss"), true);
    Refresh();
    EXPECT_FALSE(Enabled("MI_Size"));
    EXPECT_FALSE(Shown("Cooling_groupBox"));
    EXPECT_TRUE(Shown("Incl_comp_GroupBox"));
    EXPECT_TRUE(Enabled("Host_Ol_5"));
    EXPECT_TRUE(Shown("T_exp_box"));
}

TEST_F(SettingsDisplayTest, NormSchemeAndDiagramChoices) {
    // These local models are not in the program's sets, so their names have to be put into the
    // lists first. A refresh then checks the item whose text equals the name of the chosen model.
    TNORMModel verma, leMaitre;
    verma.name = "Verma et al. 2003";
    leMaitre.name = "Le Maitre et al. 2002";
    for (const TNORMModel* m : {&verma, &leMaitre}) EnsureListItem("ChkLBx_NORMs", QString::fromStdString(m->name));
    TClassif_DiagramModel tas, k2o;
    tas.name = "TAS Le Maitre et al. 2002";
    k2o.name = "K2O-SiO2 Rickwood 1989";
    for (const auto* m : {&tas, &k2o}) EnsureListItem("ChkLBx_CLassifDiagram", QString::fromStdString(m->name));

    Frac_Param.Norm.ModFor_NORM = &verma;
    Frac_Param.Norm.use_CO2 = false;
    // A fixed iron ratio selects index 0 and reveals the ratio box, where 0.15 is written with
    // four decimals as "0.1500".
    Frac_Param.Norm.norm_Fe_ratio = true;
    Frac_Param.Norm.norm_Fe3_FeTot_const = 0.15;
    // Holds a collection, unlike the norm, which has a single model. Listing just one diagram must
    // leave the other item unchecked.
    Frac_Param.ClassifDiagram.ModFor_ClassifDiagram = {&k2o};
    // With the ratio and the separate Fe3 option both off, the Le Maitre flag decides and gives
    // index 4, so the ratio box stays hidden.
    Frac_Param.ClassifDiagram.ClDg_Fe_ratio = false;
    Frac_Param.ClassifDiagram.ClDg_fe3_separate = false;
    Frac_Param.ClassifDiagram.ClDg_fe3_LeMaitre76_v = true;
    Refresh();
    EXPECT_EQ(ItemCheck("ChkLBx_NORMs", "Verma et al. 2003"), Qt::Checked);
    EXPECT_EQ(ItemCheck("ChkLBx_NORMs", "Le Maitre et al. 2002"), Qt::Unchecked);
    EXPECT_TRUE(Shown("CBox_Norm_useCO2"));
    EXPECT_FALSE(Shown("CBox_Norm_useNa2CO3"));
    EXPECT_TRUE(Shown("Edit_Norm_S_ratio"));
    EXPECT_TRUE(Shown("Lbl_Norm_S_ratio"));
    EXPECT_EQ(Control<TRadioGroup>("RGroup_Norm_Ox_State")->ItemIndex(), 0);
    EXPECT_TRUE(Shown("Edit_Norm_FeRatio"));
    EXPECT_EQ(EditText("Edit_Norm_FeRatio"), "0.1500");
    EXPECT_EQ(ItemCheck("ChkLBx_CLassifDiagram", "K2O-SiO2 Rickwood 1989"), Qt::Checked);
    EXPECT_EQ(ItemCheck("ChkLBx_CLassifDiagram", "TAS Le Maitre et al. 2002"), Qt::Unchecked);
    EXPECT_EQ(Control<TRadioGroup>("RGroup_ClassifDiagram_Ox_State")->ItemIndex(), 4);
    EXPECT_FALSE(Shown("Edit_ClassifDiagram_FeRatio"));

    // Changes the scheme and the CO2 option together: the Na2CO3 box appears and the sulfur ratio
    // box goes.
    Frac_Param.Norm.ModFor_NORM = &leMaitre;
    Frac_Param.Norm.use_CO2 = true;
    Refresh();
    EXPECT_TRUE(Checked("CBox_Norm_useCO2"));
    EXPECT_TRUE(Shown("CBox_Norm_useNa2CO3"));
    EXPECT_FALSE(Shown("Edit_Norm_S_ratio"));
}

TEST_F(SettingsDisplayTest, SilentControlsAndControlsSetAsByTheUser) {
    // Two counters for two kinds of control: those a refresh must set without emitting signals,
    // and those it sets as if the user had clicked, so that their handlers run.
    int silent = 0, userLike = 0;
    for (const char* name : {"H2Osaturated", "Sulfide_saturated_rev", "Cotectic", "ReheatingBox", "chk_all_file_2"}) {
        auto* box = Control<QAbstractButton>(name);
        // Both signals are counted because setting a button from code emits toggled without
        // clicked, so watching clicked alone would miss a plain setChecked.
        QObject::connect(box, &QAbstractButton::toggled, [&] { ++silent; });
        QObject::connect(box, &QAbstractButton::clicked, [&] { ++silent; });
    }
    auto* norm = Control<TRadioGroup>("RGroup_Norm_Ox_State");
    auto* useLast = Control<QAbstractButton>("UseLast");
    QObject::connect(norm, &TRadioGroup::clicked, [&] { ++userLike; });
    QObject::connect(useLast, &QAbstractButton::clicked, [&] { ++userLike; });

    Frac_Param.H2Osaturated = true;
    Frac_Param.Sulfide_saturated = true;
    Frac_Param.H2OCotectic = false;
    Frac_Param.profile_conditions.DoReheating = true;
    Options.WholeFile = true;
    // Moves the norm group from its default index 2 to 1, one of the two changes that should run a
    // handler. The other is PreviousResult below.
    Frac_Param.Norm.norm_fe3_separate = false;
    Frac_Param.Norm.norm_fe3_0 = true;
    Frac_Param.profile_conditions.PreviousResult = true;
    {
        // The box's handler loads the last result: give it one to load.
        // Line 1: a profile point, a melt of 100 wt% and nothing of the
        // selected volatiles and traces; then ten more points.
        std::ofstream last(Options.Initial_Dir + "LAST_RES.DAT");
        // After the two leading numbers come twelve oxides: 50 + 1 + 15 + 1 + 8 + 0.1 + 9 + 11 +
        // 2.5 + 0.3 + 0.1 + 2 = 100. The loop then writes a zero for each volatile and trace, so
        // the line keeps its length if those constants change.
        last << "1 1 50 1 15 1 8 0.1 9 11 2.5 0.3 0.1 2 ";
        for (int i = 0; i < VolatilesNo + TracesNo; ++i) last << "0 ";
        last << "sample\r\n";
        for (int k = 2; k <= 11; ++k) last << k << " 1\r\n";
    }
    Refresh();
    EXPECT_TRUE(Checked("H2Osaturated"));
    EXPECT_TRUE(Checked("Sulfide_saturated_rev"));
    EXPECT_TRUE(Checked("ReheatingBox"));
    EXPECT_TRUE(Checked("chk_all_file_2"));
    EXPECT_EQ(silent, 0);
    EXPECT_EQ(norm->ItemIndex(), 1);
    EXPECT_TRUE(useLast->isChecked());
    // One click from the norm group and one from UseLast.
    EXPECT_EQ(userLike, 2);

    Refresh();  // nothing changes: no handler runs
    EXPECT_EQ(userLike, 2);
}

TEST_F(SettingsDisplayTest, MELTSModesAreShownOnlyAfterStartUp) {
    auto* calc = Control<TRadioGroup>("RG_MELTS_calcType");
    auto* frac = Control<TRadioGroup>("RG_MELTS_fracType");
    int clicks = 0;
    QObject::connect(calc, &TRadioGroup::clicked, [&] { ++clicks; });
    MELTS_Param.MELTScalcMode = TMELTScalcMode::findWetLiquidus;
    MELTS_Param.MELTSfracMode = TMELTSfracMode::fractionateLiquids;
    StartupFinished = false;
    // Remembered instead of assuming a fixed start value; before start-up has finished, a refresh
    // must leave the group where it was.
    const int before = calc->ItemIndex();
    Refresh();
    EXPECT_EQ(calc->ItemIndex(), before);
    StartupFinished = true;
    Refresh();
    EXPECT_EQ(calc->ItemIndex(), 2);
    EXPECT_EQ(frac->ItemIndex(), 3);
    // The mode is shown silently, unlike the norm group in the previous test.
    EXPECT_EQ(clicks, 0);
}

TEST_F(SettingsDisplayTest, ModelTreeIsBuiltAtStartUpAndOnlyCheckedLater) {
    auto* tree = Control<QTreeWidget>("tree_models_1");
    // Makes the refresh behave as during start-up, when the tree is filled from the model sets.
    StartupFinished = false;
    Refresh();
    // An assertion, because the lines below use the items directly and would fail on null pointers
    // if the tree were empty.
    ASSERT_EQ(tree->topLevelItemCount(), MineralsNo);
    // This pointer is used again after later refreshes. That works because they change check marks
    // and keep the items; rebuilding the tree would delete them.
    QTreeWidgetItem* olivine = tree->topLevelItem(0);
    EXPECT_EQ(olivine->text(0), "Olivine");
    ASSERT_EQ(olivine->childCount(), PhaseModels(phOlivine).count());
    EXPECT_EQ(olivine->child(0)->text(0), QString::fromStdString(PhaseModels(phOlivine).item(0)->name));
    EXPECT_TRUE(olivine->isExpanded());

    auto* first = static_cast<TModel*>(PhaseModels(phOlivine).item(0));
    auto* apatite = static_cast<TModel*>(PhaseModels(phApatite).item(PhaseModels(phApatite).count() - 1));
    first->inCalculations_MLA = true;
    apatite->inCalculations_MLA = false;
    StartupFinished = true;
    Refresh();
    EXPECT_EQ(tree->topLevelItemCount(), MineralsNo);
    EXPECT_EQ(olivine->child(0)->checkState(0), Qt::Checked);
    // Top-level items count from 0 and phases from 1, so apatite, the last phase, is at MineralsNo
    // - 1. Its last child matches the last model of the set taken above.
    QTreeWidgetItem* apatiteSet = tree->topLevelItem(MineralsNo - 1);
    EXPECT_EQ(apatiteSet->child(apatiteSet->childCount() - 1)->checkState(0), Qt::Unchecked);
    first->inCalculations_MLA = false;
    Refresh();
    EXPECT_EQ(olivine->child(0)->checkState(0), Qt::Unchecked);

    // A tree that no longer matches the sets: developer mode says so and the
    // rest of the display goes on.
    DeveloperMode = true;
    // The apatite set is now one model longer than its branch in the tree, which still has the
    // items built at start-up.
    AddMember(phApatite, "Late apatite", "LateAp");
    Options.User_prefix = "after_tree";
    Refresh();
    EXPECT_EQ(dialogs.Information().back(), "TreeView display error \"List out of Bounds (0)\"");
    // The new prefix proves that the refresh continued after the tree message.
    EXPECT_EQ(Text("Output_File_Name"), "Output to: after_tree_*.csv");
    // Deletes the items, so olivine and apatiteSet must not be used after this line.
    tree->clear();
    Refresh();
    EXPECT_EQ(dialogs.Information().back(), "Length of TreeVeiw is 0");
}

TEST_F(SettingsDisplayTest, DialogsOfTheWindowAreLeftAlone) {
    // The dialog is a child of the window and is deleted with it. A recursive search from the
    // window would also find the controls inside it.
    auto* dialog = new QDialog(window.get());
    auto* edit = new QLineEdit(QStringLiteral("typed"), dialog);
    // Both names are chosen to collide: this one shares the start of the pressure edits, and the
    // label below has exactly the name of a label in the main window.
    edit->setObjectName("PressureEdit_dialog");
    auto* label = new QLabel(QStringLiteral("kept"), dialog);
    label->setObjectName("Lbl_Fluid_Model");
    Options.PressureFromFile = true;
    Refresh();
    EXPECT_EQ(edit->text(), "typed");
    EXPECT_EQ(label->text(), "kept");
    // Confirms that the refresh did update the window's own labels, so the unchanged dialog texts
    // are not just the result of nothing happening.
    EXPECT_EQ(Text("Lbl_PressureValue1"), "Initial P (kbar); read from data file");
}

}  // namespace
}  // namespace klv::test
