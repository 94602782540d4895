/*
 * Checks the rules that bring the settings into agreement with one another, and the texts and grid
 * cells that display them. Tests on the fixture go through the program's global settings: setup
 * builds small model sets and default choices, a test changes a few globals, calls one rule or
 * NormaliseSettings, and reads the same globals back. The plain tests hand local records to
 * formatting functions and so need no model registry. Expected texts are compared character by
 * character, padding blanks and doubled ampersands included. Many tests change one record step by
 * step, so the order of their blocks matters.
 */
#include "program/settings_rules.h"

#include <gtest/gtest.h>

#include "core/assemblage.h"
#include "core/program_state.h"
#include "program/settings_rules_support.h"
#include "files/data_file.h"
#include "models/melt/buffers.h"

namespace klv {
namespace {

using test::Member;

// The settings are globals shared by the whole test program, so the fixture rebuilds them before
// each test and clears them afterwards.
class SettingsRulesTest : public ::testing::Test {
protected:
    // The model sets must exist first, because the settings step looks up "Olivine A" in the
    // olivine set and stores the pointer it gets.
    void SetUp() override {
        test::BuildDisplayTestModels();
        test::ResetDisplayTestSettings(sat);
    }
    // Runs while sat still exists, since the fixture is destroyed only afterwards. The settings
    // hold raw pointers into the registry, so they are reset before the registry is freed. The
    // column table is cleared too, so that columns marked by one test cannot keep volatiles
    // selected in the next.
    void TearDown() override {
        ResetProgramState();
        FreeModelRegistry();
        DataFile_Columns.fill(0);
    }
    // Gives a reference into the global default assemblage, so a value written through it is what
    // the rules read on their next call.
    static TAnalysis& Melt() { return Default_Assemblage.Data[0]; }
    // Symbols are two characters wide: hydrogen is " H" with a leading blank, next to "C+" and
    // "S-".
    static bool Selected(std::string_view symbol) { return IsVolatileSelected(symbol); }

    // Owns the models that Frac_Param points to. Changing a name here changes the chosen
    // saturation model at once, without setting the pointer again.
    test::TTestSaturationModels sat;
};

// ---- consistency rules ---------------------------------------------------------

TEST_F(SettingsRulesTest, Fe3FoOptionLastsOnlyWithOlivineAlone) {
    // The first three switches say which phases get a model; fe3Fo is the state expected after the
    // rule has run.
    struct Case {
        const char* what;
        bool olivine, fluid, cpx;
        bool fe3Fo;
    };
    // Fe3Fo is on before the rule runs in every case, so an expected false means that the rule
    // switched it off. Adding a fluid to olivine is already enough for that.
    const Case cases[] = {
        {"olivine alone", true, false, false, true},
        {"olivine and fluid", true, true, false, false},
        {"clinopyroxene alone", false, false, true, false},
        {"no model at all", false, false, false, false},
    };
    for (const Case& c : cases) {
        // Setup has chosen "Olivine A", which would otherwise still be there in the cases meant to
        // have no olivine.
        Fractionation_Models = TFractionationModels{};
        if (c.olivine) Fractionation_Models[phOlivine] = Member(phOlivine, "Olivine A");
        if (c.fluid) Fractionation_Models[phFluid] = Member(phFluid, "Pure H2O");
        if (c.cpx) Fractionation_Models[phClinopyroxene] = Member(phClinopyroxene, "Clinopyroxene A");
        // Both switches are set again for each case because the rule changes them. The buffer
        // starts off, so finding it on afterwards is the work of the rule.
        Frac_Param.fugacity.Fe3Fo = true;
        Frac_Param.fugacity.buffer = false;
        ApplyFe3FoRule();
        EXPECT_EQ(Frac_Param.fugacity.Fe3Fo, c.fe3Fo) << c.what;
        // The buffer comes on exactly when the option is dropped: "olivine and fluid" ends with
        // Fe3Fo off and buffer on, "olivine alone" with the reverse.
        EXPECT_EQ(Frac_Param.fugacity.buffer, !c.fe3Fo) << c.what;
    }
    // Without the option nothing is switched.
    Frac_Param.fugacity.Fe3Fo = false;
    // The last case left no phase with a model, which would have dropped the option had it been
    // on. With the option already off, the buffer must not be touched.
    Frac_Param.fugacity.buffer = false;
    ApplyFe3FoRule();
    EXPECT_FALSE(Frac_Param.fugacity.buffer);
}

// Runs the rules together through NormaliseSettings, starting from chosen models that the cotectic
// has to replace (plagioclase, clinopyroxene) or remove (orthopyroxene, magnetite).
TEST_F(SettingsRulesTest, CotecticForcesTheDanyushevskyModelsAndTheSaturationPhases) {
    Frac_Param.H2OCotectic = true;
    Frac_Param.H2Osaturated = true;
    // This name goes with a fluid model other than the cotectic's own first choice, so the fluid
    // check below can tell that the saturation-model rule ran after the cotectic one.
    sat.Fluid->name = "Dixon 1997";
    // With water in the melt, H2O ends up selected although fluid saturation is switched off. A
    // dry melt under the same rules loses it.
    Melt().Volatiles[vH].value = 0.5;
    for (int p : {phPlagioclase, phClinopyroxene, phOrthopyroxene, phMagnetite})
        Fractionation_Models[p] = PhaseModels(p).getModelByName(std::string(Phase_Names[p]) + " A");

    NormaliseSettings();

    for (int p : {phOlivine, phPlagioclase, phClinopyroxene}) {
        // A lookup that finds no member gives null, and two nulls would compare equal below, so
        // null is ruled out first.
        ASSERT_NE(Fractionation_Models[p], nullptr);
        EXPECT_EQ(Fractionation_Models[p], Member(p, "Danyushevsky 2001")) << p;
    }
    // Relies on olivine, plagioclase and clinopyroxene being numbered before orthopyroxene. From
    // there on, all phases but the three saturation phases must be empty, and their grid row must
    // give the reason in place of the prompt to select.
    for (int p = phOrthopyroxene; p <= MineralsNo; ++p) {
        if (p == phSulfide || p == phFluid || p == phSulfate) continue;
        EXPECT_EQ(Fractionation_Models[p], nullptr) << p;
        EXPECT_EQ(ModelGridRow(p)[1], "Not in cotectic") << p;
    }
    EXPECT_EQ(Fractionation_Models[phSulfide]->nameShort, "ONeill21");
    // Short names are padded with blanks to eight characters, so "CaSO4" is compared with three
    // trailing blanks, while "ONeill21" already fills the width.
    EXPECT_EQ(Fractionation_Models[phSulfate]->nameShort, "CaSO4   ");
    // "Iacono12" first, then the model that goes with the fluid-saturation model.
    EXPECT_EQ(Fractionation_Models[phFluid], Member(phFluid, "Dixon 1997"));
    EXPECT_TRUE(Selected(" H"));
    EXPECT_FALSE(Frac_Param.H2Osaturated);
}

// The cotectic fills a saturation phase only when it has no model: sulfide keeps "Sulfide A",
// while the empty fluid gets the Iacono-Marziano member. Clinopyroxene has no model at the start
// and is not forced in, unlike in the test above, where it had one to be replaced.
TEST_F(SettingsRulesTest, CotecticKeepsChosenSaturationModelsAndAnExcludedClinopyroxene) {
    Frac_Param.H2OCotectic = true;
    Fractionation_Models[phSulfide] = Member(phSulfide, "Sulfide A");
    ApplyCotecticRule();
    EXPECT_EQ(Fractionation_Models[phClinopyroxene], nullptr);
    EXPECT_EQ(Fractionation_Models[phSulfide], Member(phSulfide, "Sulfide A"));
    EXPECT_EQ(Fractionation_Models[phFluid], Member(phFluid, "Iacono-Marziano et al. 2012"));
}

// The default melt holds no volatiles, so once all the rules have run nothing keeps H2O and only
// oxygen is left.
TEST_F(SettingsRulesTest, CotecticWithoutWaterOrFluidSaturationEndsWithH2ODeselected) {
    Frac_Param.H2OCotectic = true;
    Frac_Param.H2Osaturated = false;
    NormaliseSettings();
    EXPECT_FALSE(Selected(" H"));
    EXPECT_EQ(Selected_Volatiles, std::vector<int>{vO});
}

// The blocks share one state, and each starts from the selection the previous one left, so they
// cannot be reordered freely.
TEST_F(SettingsRulesTest, VolatileSelectionsFollowTheSaturationSwitches) {
    // Fluid saturation with a pure-CO2 fluid and a dry, CO2-free melt: CO2 only.
    SelectVolatile(" H", true);
    // H2O was selected just before, so its absence below shows that the rule removes a selection
    // as well as adding one.
    Frac_Param.H2Osaturated = true;
    Fractionation_Models[phFluid] = Member(phFluid, "Pure CO2");
    ApplyVolatileRules();
    EXPECT_TRUE(Selected("C+"));
    EXPECT_FALSE(Selected(" H"));

    // Another fluid model: CO2 off again, H2O on.
    Fractionation_Models[phFluid] = Member(phFluid, "Pure H2O");
    ApplyVolatileRules();
    EXPECT_FALSE(Selected("C+"));
    EXPECT_TRUE(Selected(" H"));

    // A melt that holds CO2 keeps it selected.
    Melt().Volatiles[vCplus].value = 0.1;
    // The previous block left CO2 deselected. It is selected again here because the check is that
    // the rule keeps it, not that it adds it.
    SelectVolatile("C+", true);
    ApplyVolatileRules();
    EXPECT_TRUE(Selected("C+"));

    // Fluid saturation without a fluid model: H2O when neither is selected.
    Selected_Volatiles = {vO};
    // The CO2 of the previous block is taken out, so that the melt gives no reason of its own to
    // select a volatile.
    Melt().Volatiles[vCplus].value = 0;
    Fractionation_Models[phFluid] = nullptr;
    ApplyVolatileRules();
    // H2O was added after oxygen yet comes before it, so the list is not in the order of
    // selection. The comparison depends on this order.
    EXPECT_EQ(Selected_Volatiles, (std::vector<int>{vH, vO}));

    // No fluid saturation: the dry melt loses H2O and CO2.
    SelectVolatile("C+", true);
    Frac_Param.H2Osaturated = false;
    ApplyVolatileRules();
    EXPECT_EQ(Selected_Volatiles, std::vector<int>{vO});
}

TEST_F(SettingsRulesTest, SulfurSelectionsFollowSulfideSaturationAndTheMelt) {
    // Sulfide saturation alone selects both forms of sulfur, though the melt holds none.
    Frac_Param.Sulfide_saturated = true;
    ApplyVolatileRules();
    EXPECT_EQ(Selected_Volatiles, (std::vector<int>{vSminus, vSplus, vO}));

    Frac_Param.Sulfide_saturated = false;
    // Only S+ gets a value, and S- is the one checked: the two forms are kept or dropped together.
    Melt().Volatiles[vSplus].value = 100;
    ApplyVolatileRules();
    EXPECT_TRUE(Selected("S-"));  // the melt holds sulfur: both stay

    Melt().Volatiles[vSplus].value = 0;
    ApplyVolatileRules();
    EXPECT_EQ(Selected_Volatiles, std::vector<int>{vO});
}

TEST_F(SettingsRulesTest, WholeFileKeepsTheVolatilesOfTheDataFile) {
    // The data file has H2O and S- columns; the sample on screen holds neither.
    DataFile_Columns.fill(0);
    // Zero, as filled in above, stands for a volatile without a column; H2O and S- get one.
    DataFile_Columns[DataColumnOfVolatile(vH)] = 3;
    // S+ has no column of its own, yet it stays selected below, because a column for one form of
    // sulfur counts for both.
    DataFile_Columns[DataColumnOfVolatile(vSminus)] = 4;
    Selected_Volatiles = {vH, vSminus, vSplus, vO};
    Options.WholeFile = true;
    ApplyVolatileRules();
    EXPECT_EQ(Selected_Volatiles, (std::vector<int>{vH, vSminus, vSplus, vO}));

    // Only for the whole file: one sample is the one on screen.
    Options.WholeFile = false;
    // The columns are still marked, but without WholeFile they no longer count, and the dry,
    // sulfur-free melt decides.
    ApplyVolatileRules();
    EXPECT_EQ(Selected_Volatiles, std::vector<int>{vO});
}

TEST_F(SettingsRulesTest, FluidModelFollowsTheFluidSaturationModel) {
    struct Case {
        const char* saturation;
        const char* fluid;
    };
    // Names are told apart by their whole text: "Holloway & Blank 1994 (H2O)" gives pure H2O,
    // while the same name without the suffix gives the member of that name. A name without a
    // partner, such as "Moore et al. 1998", falls back to pure H2O.
    const Case cases[] = {
        {"Newman & Lowenstern 2002", "VolatileCalc 2002"},
        {"Holloway & Blank 1994 (H2O)", "Pure H2O"},
        {"Holloway & Blank 1994", "Holloway & Blank 1994"},
        {"Hughes et al. 2024", "Hughes et al. 2024"},
        {"Shishkina et al. 2014  (CO2)", "Pure CO2"},
        {"Shishkina et al. 2014 (CO2)", "Pure H2O"},  // one blank: any other
        {"Moore et al. 1998", "Pure H2O"},
    };
    for (const Case& c : cases) {
        sat.Fluid->name = c.saturation;
        // No case expects this member, so a rule that left the choice unchanged would fail in each
        // of them.
        Fractionation_Models[phFluid] = Member(phFluid, "Iacono-Marziano et al. 2012");
        ApplySaturationModelRules();
        EXPECT_EQ(Fractionation_Models[phFluid], Member(phFluid, c.fluid)) << c.saturation;
    }
    // An excluded fluid stays excluded.
    Fractionation_Models[phFluid] = nullptr;
    // This name would give "Pure CO2" if a fluid were chosen, so the null that remains shows that
    // exclusion comes first.
    sat.Fluid->name = "Shishkina et al. 2014  (CO2)";
    ApplySaturationModelRules();
    EXPECT_EQ(Fractionation_Models[phFluid], nullptr);
}

TEST_F(SettingsRulesTest, PressureIsKeptInTheFluidModelsRangeWhenVolatilesMatter) {
    // A reference to the global setting, so that each assignment changes the pressure the rule
    // reads and possibly corrects.
    double& P = Default_Assemblage.Parameters.pressure.value;
    // The model's limits are a thousand times the unit of the setting: 20000 stands for 20 and 1.0
    // for 0.001.
    sat.Fluid->P_model_min = 1.0;
    sat.Fluid->P_model_max = 20000.0;

    P = 25;  // no H2O or CO2 selected, no switch: left alone
    ApplySaturationModelRules();
    EXPECT_EQ(P, 25);

    // Selecting H2O is enough to make the range count: 25 is above 20000 / 1000 = 20 and is
    // brought down to 20.
    SelectVolatile(" H", true);
    ApplySaturationModelRules();
    EXPECT_EQ(P, 20);

    // The lower limit works the same way: 0.0005 is below 1.0 / 1000 and is raised to 0.001.
    P = 0.0005;
    ApplySaturationModelRules();
    EXPECT_EQ(P, 0.001);

    // With H2O deselected again, the fluid-saturation switch alone must bring the range into
    // force. The upper limit is now 10000 / 1000 = 10, so 15 becomes 10.
    Selected_Volatiles = {vO};
    Frac_Param.H2Osaturated = true;
    sat.Fluid->P_model_max = 10000.0;
    P = 15;
    ApplySaturationModelRules();
    EXPECT_EQ(P, 10);

    // A chosen model that is not a fluid-saturation model has no range.
    TModel other;
    // The saturation switch is still on from the block above, so it is the type of the chosen
    // model that leaves 50 unchanged.
    Frac_Param.ModFor_Fluid_Saturation = &other;
    P = 50;
    ApplySaturationModelRules();
    EXPECT_EQ(P, 50);
}

// The default names, "No Zr saturation" and "No Ap saturation", leave the chosen members alone;
// naming a real saturation model replaces them with the pure phases.
TEST_F(SettingsRulesTest, ZirconAndApatiteFollowTheirSaturationModels) {
    Fractionation_Models[phZircon] = Member(phZircon, "Zircon A");
    Fractionation_Models[phApatite] = Member(phApatite, "Apatite A");
    ApplySaturationModelRules();
    EXPECT_EQ(Fractionation_Models[phZircon], Member(phZircon, "Zircon A"));
    EXPECT_EQ(Fractionation_Models[phApatite], Member(phApatite, "Apatite A"));

    sat.Zircon->name = "Borisov et al. 2025";
    sat.Apatite->name = "Tollari et al. 2006";
    ApplySaturationModelRules();
    EXPECT_EQ(Fractionation_Models[phZircon], Member(phZircon, "Pure Zircon"));
    EXPECT_EQ(Fractionation_Models[phApatite], Member(phApatite, "Pure Apatite"));

    // As with the fluid, a phase that was excluded is not brought back by choosing a saturation
    // model for it.
    Fractionation_Models[phZircon] = nullptr;
    sat.Zircon->name = "Crisp & Berry 2022";
    ApplySaturationModelRules();
    EXPECT_EQ(Fractionation_Models[phZircon], nullptr);
}

// The rule returns true when it has switched recharge off. Setup gives each mineral 100 percent,
// so the first call changes nothing.
TEST_F(SettingsRulesTest, PartialFractionationSwitchesRechargeOff) {
    Frac_Param.replenishment.Do_Recharge = true;
    EXPECT_FALSE(ApplyRechargeRule());
    EXPECT_TRUE(Frac_Param.replenishment.Do_Recharge);
    // One mineral below 100 percent is enough, even one for which the test has chosen no model.
    SetofMineralOptions[phSpinel].Frac_Percent = 90;
    EXPECT_TRUE(ApplyRechargeRule());
    EXPECT_FALSE(Frac_Param.replenishment.Do_Recharge);
    // With recharge off, all three texts fall back to their prompts, whatever amounts the record
    // holds.
    const TRechargeTexts texts = RechargeTexts(Frac_Param.replenishment);
    EXPECT_EQ(texts.Amount, "Recharge: Press to set...");
    EXPECT_EQ(texts.Eruption, "Eruption:   Press to set...");
    EXPECT_EQ(texts.Trigger, "Trigger:     Press to set...");
}

// ---- header and labels -------------------------------------------------------------

TEST(SettingsTextsTest, CaptionOutputLabelAndModifiedSuffix) {
    // Memory is given in bytes and shown in millions of bytes, with three decimals in a field of
    // nine: 1234567 becomes 1.235 with four blanks before it, and 12345678901 becomes 12345.679,
    // which fills the field.
    EXPECT_EQ(WindowCaptionText("Kelvatun 4.2.6.3", "", 1234567), "Kelvatun 4.2.6.3   Memory Usage:     1.235 Mb");
    EXPECT_EQ(WindowCaptionText("Kelvatun 4.2.6.3", "/data/a.csv", 12345678901),
              "Kelvatun 4.2.6.3    Input from: /data/a.csv   Memory Usage: 12345.679 Mb");
    // An empty name gives the default prefix; any other name is used as it stands, with the same
    // ending.
    EXPECT_EQ(OutputFileText(""), "Output to: Klv_Otpt_*.csv");
    EXPECT_EQ(OutputFileText("run7"), "Output to: run7_*.csv");

    // The result is passed in again below: a label that already ends in "modified" must not gain a
    // second suffix when the display is refreshed.
    const std::string once = ParametersLabelText("Parameters: Program Default Set", true, true);
    EXPECT_EQ(once, "Parameters: Program Default Set modified");
    EXPECT_EQ(ParametersLabelText(once, true, true), once);
    // The suffix needs both flags; with either one false the label comes back unchanged.
    EXPECT_EQ(ParametersLabelText("Parameters: Program Default Set", true, false), "Parameters: Program Default Set");
    EXPECT_EQ(ParametersLabelText("Parameters: Program Default Set", false, true), "Parameters: Program Default Set");
    // A caption that happens to end with "d" gets no suffix either.
    EXPECT_EQ(ParametersLabelText("Parameters: last loaded from Default.KlvParam", true, true),
              "Parameters: last loaded from Default.KlvParam modified");
    EXPECT_EQ(ParametersLabelText("Parameters: loaded", true, true), "Parameters: loaded");
}

TEST(SettingsTextsTest, DisplayTextShowsADoubledAmpersandOnce) {
    EXPECT_EQ(DisplayText("Borisov && Shapkin 1990"), "Borisov & Shapkin 1990");
    EXPECT_EQ(DisplayText("Li & Ripley"), "Li & Ripley");
    // Ampersands are taken in pairs: the four in the middle become two and the final two become
    // one. A lone ampersand, as in "Li & Ripley", stays.
    EXPECT_EQ(DisplayText("a&&&&b&&"), "a&&b&");
}

// One record goes through the redox modes in turn. Where two modes are on at once, the text shows
// which one comes first.
TEST(SettingsTextsTest, RedoxLabelByTheRedoxMode) {
    TModelBuffer_QFM qfm;
    TFugacity_control f;
    f.NBuf = &qfm;
    f.buffer = true;
    f.BufShift = 1.5;
    EXPECT_EQ(RedoxText(f), "Oxygen Buffer: 'QFM'+1.5");
    // A shift is written with its sign directly after the buffer name, and a shift of zero is left
    // out altogether.
    f.BufShift = -1.5;
    EXPECT_EQ(RedoxText(f), "Oxygen Buffer: 'QFM'-1.5");
    f.BufShift = 0;
    EXPECT_EQ(RedoxText(f), "Oxygen Buffer: 'QFM'");

    f.buffer = false;
    f.Fe_ratio = true;
    f.Fe2_Fe3_const = 9;
    // The constant ratio and separate Fe3 are both on here, and the ratio wins. The closed-system
    // text appears only once the ratio is off.
    f.Fe3_separate = true;
    EXPECT_EQ(RedoxText(f), "Fe2/Fe3 = 9");
    f.Fe_ratio = false;
    EXPECT_EQ(RedoxText(f), "Closed system for Oxygen ");
    f.Fe3_separate = false;
    f.Fe3Fo = true;
    f.A_fe3Fo = -0.25;
    f.B_Fe3Fo = 9;
    // The second coefficient is written with its sign, so 9 appears as "+9" and completes the
    // formula.
    EXPECT_EQ(RedoxText(f), "Fe2/Fe3 =-0.25*Fo(%)+9");
    f.Fe3Fo = false;
    EXPECT_EQ(RedoxText(f), "press to select");
    // A buffer mode without a buffer object gives the prompt, so a null NBuf is accepted.
    f.NBuf = nullptr;
    f.buffer = true;
    EXPECT_EQ(RedoxText(f), "press to select");
}

TEST(SettingsTextsTest, ModelLabelsUseTheirDisplayNames) {
    TOxidationModel fe, s;
    TFugacity_control f;
    f.ModFor_Fe_Oxidation = &fe;
    f.ModFor_S_Oxidation = &s;
    fe.name = "Sun & Yao 2024 (Fe)";
    s.name = "O'Neill & Mavrogenes 2022";
    // The "(Fe)" tag is dropped from the label, and the ampersand is doubled, which is the form
    // DisplayText turns back into a single one.
    EXPECT_EQ(FeModelText(f), "Model for Fe: Sun && Yao 2024");
    EXPECT_EQ(SModelText(f), "Model for S:   O'Neill && Mavrogenes 2022");
    fe.name = "Borisov et al. 2018";
    EXPECT_EQ(FeModelText(f), "Model for Fe: Borisov et al. 2018");

    TModel fluid, sulfide, sulfate, zircon, apatite;
    TParameters p;
    p.ModFor_Fluid_Saturation = &fluid;
    p.ModFor_S_Saturation = &sulfide;
    p.ModFor_SO3_Saturation = &sulfate;
    p.ModFor_Zr_Saturation = &zircon;
    p.ModFor_Ap_Saturation = &apatite;
    fluid.name = "Holloway & Blank 1994 (H2O)";
    sulfide.name = "Wallace & Carmichael 1992";
    sulfate.name = "Zajacz & Tsay 2019";
    zircon.name = "Crisp & Berry 2022";
    apatite.name = "Tollari et al. 2006";
    TSaturationTexts t = SaturationTexts(p);
    // Unlike the "(Fe)" tag above, "(H2O)" stays in the label, as it tells this model from the one
    // with the same authors and year.
    EXPECT_EQ(t.Fluid, "Fluid :   Holloway && Blank 1994 (H2O)");
    EXPECT_EQ(t.Sulfide, "Sulfide : Wallace && Carmichael 1992");
    EXPECT_EQ(t.Sulfate, "Sulfate : Zajacz && Tsay 2019");
    EXPECT_EQ(t.Zircon, "Zircon : Crisp && Berry 2022");
    EXPECT_EQ(t.Apatite, "Apatite : Tollari et al. 2006");
    fluid.name = "Iacono-Marziano et al. 2012";
    EXPECT_EQ(SaturationTexts(p).Fluid, "Fluid :   Iacono-Marziano et al. 2012");

    EXPECT_EQ(DensityModelText(TModelForDensity::Iacovino), "Iacovino && Till 2019");
    EXPECT_EQ(DensityModelText(TModelForDensity::Nelson), "Nelson && Carmichael 1979");
    EXPECT_EQ(ViscosityModelText(TModelForViscosity::Giordano), "Giordano && Dingwell 2003");
    EXPECT_EQ(ViscosityModelText(TModelForViscosity::Bottinga), "Bottinga && Weill 1972");
    EXPECT_EQ(DiffusionModelText(TModelForFeMg_Olivine_Diffusion::Chakraborty_1997), "Chakraborty 1997");
}

TEST(SettingsTextsTest, PressureLabels) {
    EXPECT_EQ(PressureLabelTexts(false).Initial, "Initial P (kbar):");
    EXPECT_EQ(PressureLabelTexts(false).Single, "P (kbar):");
    EXPECT_EQ(PressureLabelTexts(true).Initial, "Initial P (kbar); read from data file");
    EXPECT_EQ(PressureLabelTexts(true).Single, "P (kbar); read from data file");
    TPressureSettings p;
    EXPECT_EQ(PressureBehaviourText(p), "Keep constant");
    p.Pressure_step = true;
    EXPECT_EQ(PressureBehaviourText(p), "dP/dF");
    // Pressure_step is still on, so this also shows that the gradient with temperature takes
    // precedence over dP/dF.
    p.Pressure_Grad = true;
    p.dPdT = 0.25;
    EXPECT_EQ(PressureBehaviourText(p), "dP/dT = 0.25");
}

TEST(SettingsTextsTest, OutputConditionsShowTheLastOneSwitchedOn) {
    TOutput_conditions o;
    // Step sizes alone choose nothing: with all switches off the condition is empty and the count
    // is 0.
    o.IntofFrac = 1;
    o.IntOfTemp = 10;
    o.IntofFo = 1;
    o.IntOfPig = 2.5;
    TOutputConditionTexts t = OutputConditionTexts(o);
    EXPECT_EQ(t.Condition, "");
    EXPECT_EQ(t.CountText, "A total of 0 output condition(s) chosen");

    // Two conditions are on and both are counted, but only one is shown: temperature takes
    // precedence over Fo.
    o.OutputFo = o.OutputTemp = true;
    t = OutputConditionTexts(o);
    // The literal is split before "C" because C is a hexadecimal digit and would otherwise be read
    // as part of the escape for the degree sign.
    EXPECT_EQ(t.Condition, "Temperature step = 10.0 \xC2\xB0" "C");
    EXPECT_EQ(t.CountText, "A total of 2 output condition(s) chosen");

    o.OutputTemp = false;
    EXPECT_EQ(OutputConditionTexts(o).Condition, "Olivne Fo step = 1.00 at %");
    o.OutputPig = true;
    o.OutputFo = false;
    EXPECT_EQ(OutputConditionTexts(o).Condition, "Pigeonite Mg# step = 2.5 at %");
    // Pigeonite is still on, so crystallisation takes precedence over it, and the count of 2
    // covers both.
    o.OutputFrac = true;
    t = OutputConditionTexts(o);
    EXPECT_EQ(t.Condition, "Crystallisation step = 1.0 %");
    EXPECT_EQ(t.Count, 2);
}

TEST(SettingsTextsTest, StopConditionsShowTheLastThatHolds) {
    TStopConditions s;
    // Zero is a valid limit: once its switch is on it is displayed like any other value.
    s.LastFrac = 0;
    s.LastMgO = 5;
    s.LastTemp = 1100;
    TOptions o;
    // No text at all, rather than an empty one, when no stop condition is on.
    EXPECT_FALSE(StopConditionText(s, o).has_value());
    s.StopFrac = true;
    EXPECT_EQ(StopConditionText(s, o), "Extent of crystallisation = 0 %");
    s.StopTemp = true;
    EXPECT_EQ(StopConditionText(s, o), "Temperature = 1100\xC2\xB0" "C");
    // The switches are added without clearing the earlier ones, so each new text shows precedence:
    // temperature over crystallisation, then MgO over temperature.
    s.StopMgO = true;
    EXPECT_EQ(StopConditionText(s, o), "Melt MgO content = 5 wt%");
    // Taking the conditions from the file has no effect until the whole file is run, so the MgO
    // text stays for now.
    o.StopParamsFromFile = true;
    EXPECT_EQ(StopConditionText(s, o), "Melt MgO content = 5 wt%");
    o.WholeFile = true;
    EXPECT_EQ(StopConditionText(s, o), "Use stop conditions from data file");
}

TEST(SettingsTextsTest, RechargeTextsWithTriggers) {
    TReplenishmentPrameters r;
    r.Do_Recharge = true;
    r.Recharge_fraction = 1.8;
    r.Eruption_fraction = 12.5;
    r.Recharge_trigger_percent = 1.65;
    r.Recharge_trigger_melt_percent = 50;
    r.Recharge_trigger_MgO = 6.5;
    TRechargeTexts t = RechargeTexts(r);
    // Amounts have two decimals in a field of five, so 1.80 gets one more blank before it than
    // 12.50 and the two lines stay aligned.
    EXPECT_EQ(t.Amount, "Recharge:  1.80 wt% of the melt amount");
    EXPECT_EQ(t.Eruption, "Eruption: 12.50 wt% of the melt amount");
    // Recharge is on but no trigger is chosen, so there is no trigger text; the prompt belongs to
    // the state with recharge off.
    EXPECT_FALSE(t.Trigger.has_value());
    r.Use_Recharge_trigger_percent = true;
    EXPECT_EQ(RechargeTexts(r).Trigger, "Trigger: every  1.65 wt% of Xtls");
    // Triggers stay on as others are added: the melt percentage takes precedence over the crystal
    // percentage, and MgO over both.
    r.Use_Recharge_trigger_melt_percent = true;
    EXPECT_EQ(RechargeTexts(r).Trigger, "Trigger: at 50.00 wt% of Melt");
    r.Use_Recharge_trigger_MgO = true;
    EXPECT_EQ(RechargeTexts(r).Trigger, "Trigger: at melt MgO 6.50 wt%");
}

TEST(SettingsTextsTest, MineralLimits) {
    TMineralOptions m;
    EXPECT_EQ(MineralLimitText(m), "press to set");
    m.Fo_limit = m.Mg_limit = true;
    EXPECT_EQ(MineralLimitText(m), "Fo, Mg limit(s)");
    // The names come in a fixed order, Fo, T, Mg, Comp, whatever the order in which the limits
    // were set.
    m.T_limit = m.Comp_limit = true;
    EXPECT_EQ(MineralLimitText(m), "Fo, T, Mg, Comp limit(s)");
    // Olivine and spinel have no label name and give an empty string, which a caller must allow
    // for.
    EXPECT_EQ(MineralLimitLabelName(phOlivine), "");
    EXPECT_EQ(MineralLimitLabelName(phSpinel), "");
    EXPECT_EQ(MineralLimitLabelName(phOrthoclase), "Ort_Set");
    EXPECT_EQ(MineralLimitLabelName(phSulfide), "Slf_set");
}

TEST(SettingsTextsTest, NormAndDiagramOxidationStates) {
    TNorm_Parameters n;
    // With no switch on, the index is 5. The switches are then added one by one, and each new one
    // takes precedence over those before it: 4, 2, 0.
    EXPECT_EQ(NormOxStateIndex(n), 5);
    n.norm_fe3_LeMaitre76_v = true;
    EXPECT_EQ(NormOxStateIndex(n), 4);
    n.norm_fe3_separate = true;
    EXPECT_EQ(NormOxStateIndex(n), 2);
    n.norm_Fe_ratio = true;
    EXPECT_EQ(NormOxStateIndex(n), 0);
    TClassifDiagram_Parameters d;
    // The diagrams number their states separately from the norm: here the last switch added gives
    // 1 in place of 3.
    d.ClDg_fe3_Middlemost89 = true;
    EXPECT_EQ(ClassifDiagramOxStateIndex(d), 3);
    d.ClDg_fe3_0 = true;
    EXPECT_EQ(ClassifDiagramOxStateIndex(d), 1);
    EXPECT_EQ(RatioText(0.1), "0.1000");
    EXPECT_EQ(RatioText(0.5), "0.5000");

    using V = TVisibility;
    struct Case {
        const char* scheme;
        bool co2;
        V useCO2, na2co3, sRatio;
    };
    // Na2CO3 is shown only where the scheme shows the CO2 option and CO2 is in use; the second "Le
    // Maitre" case differs from the first in that alone. An empty scheme name asks for the
    // controls to be left as they are.
    const Case cases[] = {
        {"Le Maitre et al. 2002", false, V::Shown, V::Hidden, V::Hidden},
        {"Le Maitre et al. 2002", true, V::Shown, V::Shown, V::Hidden},
        {"Verma et al. 2003", false, V::Shown, V::Hidden, V::Shown},
        {"Kelvatun Default", true, V::Hidden, V::Hidden, V::Hidden},
        {"Basalt Tetrahedron", false, V::Hidden, V::Hidden, V::Hidden},
        {"", true, V::Unchanged, V::Unchanged, V::Unchanged},
    };
    for (const Case& c : cases) {
        const TNormOptionStates s = NormOptionStates(c.scheme, c.co2);
        EXPECT_EQ(s.UseCO2, c.useCO2) << c.scheme;
        EXPECT_EQ(s.UseNa2CO3, c.na2co3) << c.scheme;
        EXPECT_EQ(s.SRatio, c.sRatio) << c.scheme;
    }
}

TEST(SettingsTextsTest, MELTSLabels) {
    TMELTS_Param m;
    m.MELTS_Version = TMELTSversion::rhyolite_MELTS_1_2_0;
    EXPECT_EQ(MELTSVersionText(m.MELTS_Version), "rhyolite-MELTS v. 1.2.0");
    EXPECT_EQ(MELTSVersionText(TMELTSversion::pMELTS_5_6_1), "pMELTS v. 5.6.1");
    // Everything is excluded first, so the count comes only from the nine entries cleared in the
    // next line.
    m.MELTSmineralsExcluded.fill(true);
    for (int i : {1, 3, 5, 6, 13, 14, 23, 24, 32}) m.MELTSmineralsExcluded[i] = false;
    EXPECT_EQ(MELTSIncludedMineralsText(m), "9 included minerals");

    // The braces fill the members in order, and the rows follow it: the fifth value, 350, appears
    // in row 4 and the seventh, 1.0, in row 6.
    m.MELTSsetTP = {1200, 1050, 3, 500, 350, 3, 1.0, TMELTSfo2path::fmq, -0.5};
    const auto tp = MELTSTemperaturePressureTexts(m);
    // Each line is padded with blanks to 43 characters, so that values and units stand in columns;
    // a changed unit text must keep that width.
    EXPECT_EQ(tp[0], "Initial T          :  1200.0 oC            ");
    EXPECT_EQ(tp[4], "Final P            :   350.0 bar           ");
    EXPECT_EQ(tp[6], "dP / dT            :   1.000 bar/degree    ");
    EXPECT_EQ(MELTSfo2PathText(TMELTSfo2path::fmq), "fO2 follows        :  QFM oxygen buffer    ");
    EXPECT_EQ(MELTSfo2PathText(TMELTSfo2path::none_), "fO2 follows        :  not buffered         ");
    EXPECT_EQ(MELTSfo2OffsetText(-0.5), "Offset from buffer :    -0.5 log10 units   ");

    m.MELTSparameterSet = TMELTSparameterSets::setHP;
    EXPECT_EQ(MELTSParameterSetText(m.MELTSparameterSet), "setHP");
    // For this parameter set the rows are kept but hold a single blank, not an empty string.
    for (const std::string& t : MELTSTemperaturePressureTexts(m)) EXPECT_EQ(t, " ");
}

// ---- grids ------------------------------------------------------------------------------

TEST_F(SettingsRulesTest, CompositionCellsShowUndeterminedOxidesAsZero) {
    Melt().Val[oSiO2] = 50;
    Melt().Val[oTiO2] = 1;
    Melt().Val[oMgO] = 0;
    Melt().Und[oCr2O3] = true;
    // The oxide is marked undetermined and still holds a value. The mark wins: the cell shows "0",
    // not "0.10", and so differs from the "0.00" of the measured zero in MgO.
    Melt().Val[oCr2O3] = 0.1;
    Melt().Volatiles[vH].value = 0.456;
    const auto row = CompositionRowTexts(Melt());
    EXPECT_EQ(row[0], "50.00");
    EXPECT_EQ(row[1], "1.00");
    EXPECT_EQ(row[6], "0.00");
    EXPECT_EQ(row[11], "0");
    EXPECT_EQ(H2OCellText(Melt()), "0.46");
    EXPECT_EQ(VolatileRowTexts(Melt())[0], "0.46");
}

// The cells are phase, model, pressure, H2O and traces. "Y" means that the model allows the
// correction and "c" that it is switched on, so olivine shows "Yc" for pressure and "c" alone for
// H2O.
TEST_F(SettingsRulesTest, ModelGridRowsShowModelsAllowancesAndCorrections) {
    // Olivine A allows pressure and traces, not H2O.
    SetofMineralOptions[phOlivine].Pressure_correction = true;
    SetofMineralOptions[phOlivine].H2O_correction = true;
    EXPECT_EQ(ModelGridRow(phOlivine), (std::array<std::string, 5>{"Olivine", "Olivine A", "Yc", "c", "Y"}));
    EXPECT_EQ(ModelGridRow(phPlagioclase), (std::array<std::string, 5>{"Plagioclase", "Press to Select", "", "", ""}));

    Fractionation_Models[phFluid] = Member(phFluid, "Fluid A");
    SetofMineralOptions[phFluid].Pressure_correction = true;
    // Both corrections are on, but the fluid row shows no "c": only what the model allows appears.
    SetofMineralOptions[phFluid].H2O_correction = true;
    EXPECT_EQ(ModelGridRow(phFluid), (std::array<std::string, 5>{"Fluid", "Fluid A", "Y", "", "Y"}));

    // Clinopyroxene belongs to the cotectic, so without a model it still offers a choice, while
    // orthopyroxene is barred.
    Frac_Param.H2OCotectic = true;
    EXPECT_EQ(ModelGridRow(phClinopyroxene)[1], "Press to Select");
    EXPECT_EQ(ModelGridRow(phOrthopyroxene)[1], "Not in cotectic");

    SetofMineralOptions[phSpinel].Frac_Percent = 62.5;
    EXPECT_EQ(FractionGridRow(phSpinel), (std::array<std::string, 2>{"Spinel", "62.5"}));
    EXPECT_EQ(FractionGridRow(phOlivine), (std::array<std::string, 2>{"Olivine", "100"}));

    // This grid shows only the switches, not what the model allows. For the fluid it gives "n/a"
    // although both switches are on.
    EXPECT_EQ(CorrectionGridRow(phOlivine), (std::array<std::string, 3>{"Olivine", "c", "c"}));
    EXPECT_EQ(CorrectionGridRow(phPlagioclase), (std::array<std::string, 3>{"Plagioclase", "", ""}));
    EXPECT_EQ(CorrectionGridRow(phFluid), (std::array<std::string, 3>{"Fluid", "n/a", "n/a"}));
}

// Oxygen is selected from the start and earns no asterisk; it takes another volatile or a trace
// element.
TEST_F(SettingsRulesTest, TraceLabelMarksChosenElements) {
    EXPECT_EQ(TraceIncludedText(), "Set volatile and trace elements");
    SelectVolatile(" H", true);
    EXPECT_EQ(TraceIncludedText(), "Set volatile and trace elements*");
    // H2O is taken out again, so that the trace element alone must bring the asterisk.
    Selected_Volatiles = {vO};
    SelectTraceElement("Zr", true);
    EXPECT_EQ(TraceIncludedText(), "Set volatile and trace elements*");
}

}  // namespace
}  // namespace klv
