/*
 * Checks the start-up state of the program: the global objects, the default melt, options, mineral
 * settings, calculation parameters and chosen models, plus the version check and the program
 * folder. The fixture clears the globals and creates the objects, a test then puts stale values
 * into some globals, applies the defaults and reads the globals back. Defaults are applied in two
 * stages, the reset first and the program defaults second. A table-driven test spoils a long list
 * of fields at once, so a field that is skipped fails just like one that gets a wrong value.
 */
#include "program/program_defaults.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>
#include <filesystem>
#include <unistd.h>

#include "core/assemblage.h"
#include "core/model_registry.h"
#include "core/program_state.h"

namespace klv {
namespace {

class ProgramDefaultsTest : public ::testing::Test {
protected:
    // The state is cleared before the objects are created, so leftovers from an earlier test
    // cannot reach them.
    void SetUp() override {
        ResetProgramState();
        CreateProgramObjects();
    }
    // Objects are freed before the state is reset, the reverse of SetUp. One test frees them
    // itself, so FreeProgramObjects has to accept a second call.
    void TearDown() override {
        FreeProgramObjects();
        ResetProgramState();
    }
    // Both stages run in the order reset, then program defaults. The folder is passed with its
    // trailing slash and is expected back unchanged in Initial_Dir and Saving_Dir.
    static void ApplyAll(const std::string& dir = "/tmp/klv/") {
        ApplyResetDefaults();
        ApplyProgramDefaults(dir);
    }
};

TEST_F(ProgramDefaultsTest, ObjectsAreCreatedAndFreed) {
    EXPECT_TRUE(ProgramObjectsCreated());
    ASSERT_NE(MoleConversions, nullptr);
    ASSERT_NE(OxidationState, nullptr);
    EXPECT_EQ(SetofMineralOptions[phOlivine].Mineral_Name, "Olivine");
    EXPECT_EQ(SetofMineralOptions[phApatite].Mineral_Name, "Apatite");
    EXPECT_EQ(EmptyAssemblage.Name, "EmptyAssemblage");
    FreeProgramObjects();
    EXPECT_FALSE(ProgramObjectsCreated());
    EXPECT_EQ(MoleConversions, nullptr);
    EXPECT_EQ(OxidationState, nullptr);
}

TEST_F(ProgramDefaultsTest, DefaultMeltAndStopConditions) {
    ApplyAll();
    // Data[0] is read next, so a wrong size must end the test here and not merely be reported.
    ASSERT_EQ(Default_Assemblage.Data.size(), 1u);
    const TAnalysis& melt = Default_Assemblage.Data[0];
    EXPECT_EQ(Default_Assemblage.Name, "KelvatunDefault");
    // current_analysis counts from 1: the only entry, Data[0], is number 1.
    EXPECT_EQ(Default_Assemblage.current_analysis, 1);
    EXPECT_EQ(melt.Name, "KelvatunDefault");
    EXPECT_EQ(melt.Phase, "Melt");
    // The twelve oxides add up to exactly 100 wt%, with all iron in the fifth value and zero in
    // the fourth. A changed value should keep that total.
    const double expected[12] = {50.0, 1.0, 15.0, 0.0, 9.0, 0.1, 10.0, 12.0, 2.5, 0.2, 0.1, 0.1};
    for (int i = 1; i <= 12; ++i) {
        EXPECT_DOUBLE_EQ(melt.Val[i], expected[i - 1]) << "oxide " << i;
        EXPECT_FALSE(melt.Und[i]);
    }
    // Loops over the 8 volatiles and 43 trace elements, which together make the 51 model elements
    // used elsewhere in these tests.
    for (int v = 1; v <= 8; ++v) EXPECT_EQ(melt.Volatiles[v].value, 0.0);
    for (int t = 1; t <= 43; ++t) EXPECT_EQ(melt.Trace_elements[t].value, 0.0);

    // The stop conditions exist twice, in the default assemblage and in the calculation
    // parameters, and both copies must start equal. The limits are filled in even though StopFrac
    // is the one switch turned on, so they are ready when another is enabled.
    for (const TStopConditions* s : {&Default_Assemblage.Stop_conditions, &Frac_Param.stop_conditions}) {
        EXPECT_EQ(s->LastFrac, 0);
        EXPECT_EQ(s->LastFo, 85);
        EXPECT_EQ(s->LastTemp, 1100);
        EXPECT_EQ(s->LastCpx, 80);
        EXPECT_EQ(s->LastPig, 80);
        EXPECT_EQ(s->LastAn, 80);
        EXPECT_EQ(s->LastOpx, 80);
        EXPECT_EQ(s->LastMgO, 5);
        EXPECT_TRUE(s->StopFrac);
        EXPECT_FALSE(s->StopMgO || s->StopTemp || s->StopFo || s->StopAn || s->StopCpx || s->StopOpx ||
                     s->StopPig);
    }

    // The profile assemblage also starts with one melt entry, but without a composition; the
    // default melt is not copied into it.
    ASSERT_EQ(Profile_Assemblage.Data.size(), 1u);
    EXPECT_EQ(Profile_Assemblage.Data[0].Phase, "Melt");
    EXPECT_EQ(Profile_Assemblage.Data[0].Val[oSiO2], 0.0);
}

TEST_F(ProgramDefaultsTest, ResetSelectsOnlyOxygenAndArmsTheQuestions) {
    // These values differ from the defaults on purpose, so the checks below cannot pass on
    // untouched globals. Only ApplyResetDefaults is called, which shows that this stage sets them
    // without help from the second one.
    Selected_Traces = {3, 14};
    Selected_Volatiles = {1, 2, 6};
    SolveT_Asked = true;
    SolveAn_Asked = true;
    AnalysisPickMode = 3;
    ApplyResetDefaults();
    EXPECT_TRUE(Selected_Traces.empty());
    EXPECT_EQ(Selected_Volatiles, std::vector<int>{vO});
    EXPECT_FALSE(SolveT_Asked || SolveP_Asked || SolveAn_Asked);
    EXPECT_EQ(AnalysisPickMode, 7);
    EXPECT_FALSE(UseNewSubtract);
    EXPECT_TRUE(UseCombinedSubtract);
}

TEST_F(ProgramDefaultsTest, OptionsAndConditions) {
    // FileToExcel is the exception among the options: the old prefix must survive both stages. The
    // three loaded assemblages, in contrast, must be gone afterwards.
    Options.FileToExcel = "/old/prefix";
    DataFile_Assemblages.resize(3);
    ApplyAll("/home/user/work/");
    const TOptions& o = Options;
    EXPECT_EQ(o.Initial_Dir, "/home/user/work/");
    EXPECT_EQ(o.Saving_Dir, "/home/user/work/");
    EXPECT_EQ(o.Default_prefix, "Klv_Otpt");
    EXPECT_EQ(o.User_prefix, "");
    EXPECT_EQ(o.DatafileName, "");
    EXPECT_EQ(o.FileWith_D_Values, "");
    EXPECT_EQ(o.Delimiter, '\0');
    EXPECT_EQ(o.CSV_Delimiter, ',');
    EXPECT_EQ(o.DecimalSeparator, '.');
    EXPECT_EQ(o.ReferenceBuffer, "QFM");
    EXPECT_TRUE(o.ExportFile);
    EXPECT_TRUE(o.UseComponentsOnScreen);
    EXPECT_FALSE(o.WholeFile || o.DataFromFile || o.StopParamsFromFile || o.PressureFromFile ||
                 o.SaveDataFileNameWithParams || o.SaveDsFileNameWithParams || o.ApplyCorrectionsToALLModels ||
                 o.OutputElementsToFiles || o.OutputCumulateToFiles);
    EXPECT_EQ(o.FileToExcel, "/old/prefix");
    EXPECT_TRUE(DataFile_Assemblages.empty());

    const TConditions& c = Default_Assemblage.Parameters;
    EXPECT_EQ(c.pressure.value, 0.001);
    EXPECT_FALSE(c.pressure.Pressure_Grad || c.pressure.Pressure_step);
    EXPECT_EQ(Default_Assemblage.MI_param.Host_comp, 90.31);
    EXPECT_EQ(Default_Assemblage.MI_param.Final_Fe, 9.0);
    EXPECT_EQ(Default_Assemblage.MI_param.Host_mineral, "Olivine");
}

TEST_F(ProgramDefaultsTest, MineralOptionsAndModels) {
    // One stale D value and one stale method are planted in different minerals; the double loop at
    // the end must find both back at 0 and Kd.
    D_Values[4][7] = 2.5;
    SetofMineralOptions[5].TraceCalcMethod[44] = "Model";
    ApplyAll();
    EXPECT_NE(Fractionation_Models[phOlivine], nullptr);
    // The chosen model is the same object as the first one in the olivine set, not a copy, so the
    // set must stay alive while the pointer is in use.
    EXPECT_EQ(Fractionation_Models[phOlivine], PhaseModels(phOlivine).item(0));
    EXPECT_EQ(Fractionation_Models[phOlivine]->name, "Ford et al. 1983");
    struct Limits {
        double T, Mg;
    };
    for (int i = 1; i <= MineralsNo; ++i) {
        // Adds the mineral number to the failure text, since the checks in the loop read alike for
        // all minerals.
        SCOPED_TRACE(i);
        if (i != phOlivine) {
            EXPECT_EQ(Fractionation_Models[i], nullptr);
        }
        const TMineralOptions& m = SetofMineralOptions[i];
        EXPECT_EQ(m.Frac_Percent, 100);
        EXPECT_EQ(m.ModForH2O_corr, TModelForH2O_Corrections::Power_f);
        EXPECT_FALSE(m.Pressure_correction || m.H2O_correction || m.Trace_correction);
        EXPECT_FALSE(m.T_limit || m.Mg_limit || m.Fo_limit || m.Comp_limit);
        // Minerals fall into three groups by their limits: 7, 8 and 15 end at 1100 and 6, 12 to 14
        // at 1050 and 3, and the others at 1200 and 9. Mineral 13, for example, fails the first
        // test, matches the second and expects T 1050 and Mg 3.
        const Limits want = (i == 7 || i == 8 || i == 15)    ? Limits{1100, 6}
                            : (i == 12 || i == 13 || i == 14) ? Limits{1050, 3}
                                                              : Limits{1200, 9};
        EXPECT_EQ(m.LastT_lim, want.T);
        EXPECT_EQ(m.LastMg_lim, want.Mg);
        EXPECT_EQ(m.LastFo_lim, 90);
        EXPECT_EQ(m.LastComp_lim, 90);
        for (int e = 1; e <= ModelElementsNo; ++e) {
            EXPECT_EQ(m.TraceCalcMethod[e], "Kd");
            EXPECT_EQ(D_Values[i][e], 0.0);
        }
    }
}

TEST_F(ProgramDefaultsTest, CalculationParameters) {
    // These two switches are not part of the defaults. They are turned on first and must still be
    // on at the end, so a reset of the whole olivine block would fail here.
    Frac_Param.OlivModels.KdToplis = true;
    Frac_Param.OlivModels.use_Kd_olivine = true;
    ApplyAll();
    const TParameters& p = Frac_Param;
    EXPECT_EQ(p.CalcStep, 0.01);
    EXPECT_EQ(p.Taccuracy, 0.0001);
    EXPECT_EQ(p.Fe3accuracy, 1e-7);
    EXPECT_EQ(p.MinCompParam_Accuracy, 1e-7);
    EXPECT_EQ(p.Large_T_Error_Threshold, 30000);
    EXPECT_EQ(p.DissolveTrigger_Threshhold, 2000);
    EXPECT_EQ(p.DissolveStepScaleFactor, 20);
    EXPECT_EQ(p.OxideCalcStepScaleFactor, 0.05);
    EXPECT_EQ(p.MinCompParamError_Threshold, 5e-6);
    EXPECT_EQ(p.DeltaPeritectic_CalcStepScaleFactor, 100);
    EXPECT_EQ(p.DeltaPeritectic_CalcStep_Threshold, 1e-6);
    EXPECT_EQ(p.Fluid_OVerSat_Adj_factor, 0.001);
    EXPECT_EQ(p.S_Fe_Exchange_step, 1e-8);
    EXPECT_EQ(p.LgfO2_accuracy, 0.01);
    EXPECT_EQ(p.Sulfide_Dissolution_Threshold_Adjustment, 1.0);
    EXPECT_TRUE(p.PlagModels.use_LT2004_forFe_in_Plag);
    EXPECT_FALSE(p.PlagModels.use_WL2015_forAn_in_Plag || p.H2Osaturated || p.Sulfide_saturated ||
                 p.H2OCotectic);
    EXPECT_EQ(p.ModForDens, TModelForDensity::Iacovino);
    EXPECT_EQ(p.ModForVisc, TModelForViscosity::Giordano);

    const TFugacity_control& f = p.fugacity;
    EXPECT_TRUE(f.buffer);
    EXPECT_FALSE(f.Fe3Fo || f.Fe_ratio || f.Fe3_separate);
    EXPECT_EQ(f.A_fe3Fo, 0);
    EXPECT_EQ(f.B_Fe3Fo, 9.0);
    EXPECT_EQ(f.BufShift, 0);
    EXPECT_EQ(f.Fe2_Fe3_const, 9.0);
    // The pointers must be set before their names can be read, so these three checks end the test
    // when one is null.
    ASSERT_NE(f.NBuf, nullptr);
    EXPECT_EQ(f.NBuf->name, "QFM");
    ASSERT_NE(f.ModFor_Fe_Oxidation, nullptr);
    EXPECT_EQ(f.ModFor_Fe_Oxidation->name, "Borisov et al. 2018");
    ASSERT_NE(f.ModFor_S_Oxidation, nullptr);
    EXPECT_EQ(f.ModFor_S_Oxidation->name, "O'Neill & Mavrogenes 2022");

    EXPECT_TRUE(p.Norm.norm_fe3_separate);
    EXPECT_EQ(p.Norm.norm_Fe3_FeTot_const, 0.1);
    EXPECT_EQ(p.Norm.norm_S6_Stot, 0.5);
    EXPECT_TRUE(p.ClassifDiagram.ClDg_fe3_separate);
    EXPECT_EQ(p.ClassifDiagram.ClDg_Fe3_FeTot_const, 0.1);
    for (auto* diagram : p.ClassifDiagram.ModFor_ClassifDiagram) EXPECT_NE(diagram, nullptr);

    EXPECT_FALSE(p.replenishment.Do_Recharge);
    EXPECT_EQ(p.replenishment.Recharge_fraction, 1.8);
    EXPECT_EQ(p.replenishment.Recharge_trigger_MgO, 6.5);
    EXPECT_EQ(p.replenishment.Recharge_trigger_percent, 1.65);
    EXPECT_EQ(p.replenishment.Recharge_trigger_melt_percent, 50);
    EXPECT_EQ(p.replenishment.Eruption_fraction, 1.8);

    EXPECT_EQ(p.output_conditions.IntofFrac, 1);
    EXPECT_EQ(p.output_conditions.IntOfTemp, 10);
    EXPECT_TRUE(p.output_conditions.OutputFrac);
    EXPECT_FALSE(p.output_conditions.OutputTemp || p.output_conditions.OutputFo);

    EXPECT_EQ(p.OlivModels.Kd, 0.3);
    // exp(-1.204) is 0.30, so this constant agrees with the Kd of 0.3 above; change the two
    // together.
    EXPECT_EQ(p.OlivModels.CForKd, -1.204);
    EXPECT_TRUE(p.OlivModels.KdToplis);
    EXPECT_TRUE(p.OlivModels.use_Kd_olivine);

    const TProfileParameters& pc = p.profile_conditions;
    EXPECT_EQ(pc.Cool_int, 100);
    EXPECT_EQ(pc.size, 150);
    EXPECT_EQ(pc.step, 0.0003);
    EXPECT_EQ(pc.Reeq_Perc, 50);
    EXPECT_EQ(pc.Cool_Rate, 240);
    EXPECT_EQ(pc.T_reheat, 1250);
    EXPECT_TRUE(pc.InstantCooling);
    EXPECT_FALSE(pc.DoReheating || pc.PreviousResult);
    EXPECT_EQ(pc.AnName, "Default");
}

TEST_F(ProgramDefaultsTest, MELTSSettings) {
    ApplyAll();
    const TMELTS_Param& m = MELTS_Param;
    EXPECT_EQ(m.MELTS_Version, TMELTSversion::rhyolite_MELTS_1_2_0);
    // The count and the list belong together: nine minerals are included, and the nine listed ones
    // are among them, so no other mineral can be. Numbering starts at 1.
    int included = 0;
    for (int i = 1; i <= MELTSmineralsNo; ++i)
        if (!m.MELTSmineralsExcluded[i]) ++included;
    EXPECT_EQ(included, 9);
    for (int i : {1, 3, 5, 6, 13, 14, 23, 24, 32}) EXPECT_FALSE(m.MELTSmineralsExcluded[i]) << i;
    EXPECT_EQ(m.MELTSminerals[1], "olivine");
    EXPECT_EQ(m.MELTSminerals[32], "fluid");
    EXPECT_EQ(m.MELTSminerals[41], "graphite");
    EXPECT_EQ(m.MELTScalcMode, TMELTScalcMode::equilibrate);
    EXPECT_EQ(m.MELTSfracMode, TMELTSfracMode::fractionateSolids);
    EXPECT_EQ(m.MELTSparameterSet, TMELTSparameterSets::setTP);
    // The path is consistent in itself: T falls by 1200 - 1050 = 150 in 50 steps of 3, P by 500 -
    // 350 = 150 in 50 steps of 3, and 150/150 is the dpdt of 1.0.
    EXPECT_EQ(m.MELTSsetTP.initialT, 1200);
    EXPECT_EQ(m.MELTSsetTP.finalT, 1050);
    EXPECT_EQ(m.MELTSsetTP.incT, 3);
    EXPECT_EQ(m.MELTSsetTP.initialP, 500);
    EXPECT_EQ(m.MELTSsetTP.finalP, 350);
    EXPECT_EQ(m.MELTSsetTP.incP, 3);
    EXPECT_EQ(m.MELTSsetTP.dpdt, 1.0);
    EXPECT_EQ(m.MELTSsetTP.fo2Path, TMELTSfo2path::fmq);
}

TEST_F(ProgramDefaultsTest, EverySaturationRoleStartsWithItsDefaultMember) {
    ApplyAll();
    // A null role reads as "none", so a missing model shows up as a text mismatch and does not
    // crash the test.
    auto name = [](const TModel* m) { return m ? m->name : std::string("none"); };
    EXPECT_EQ(name(Frac_Param.ModFor_S_Saturation), "Smythe et al. 2017");
    EXPECT_EQ(name(Frac_Param.ModFor_SO3_Saturation), "Zajacz & Tsay 2019");
    // A role that is switched off still points to a model, one whose name says so; the pointer
    // itself is not null.
    EXPECT_EQ(name(Frac_Param.ModFor_Zr_Saturation), "No Zr saturation");
    EXPECT_EQ(name(Frac_Param.ModFor_Ap_Saturation), "No Ap saturation");
    EXPECT_NE(Frac_Param.ModFor_Fluid_Saturation, nullptr);
}

TEST_F(ProgramDefaultsTest, TheLaterDefaultOfOneSaturationKindWins) {
    // A set of this test's own, without an apatite default.
    MeltSaturationModels = std::make_unique<TSetOfModels>();
    // The set takes ownership, and the returned raw pointer stays good for as long as the set
    // holds the model. The tests below compare these addresses, not the names.
    auto add = [](const char* name, TModel_type type, bool isDefault) {
        auto m = std::make_unique<TModel>();
        m->name = name;
        m->type_id = type;
        m->inUseDefault = isDefault;
        return MeltSaturationModels->add(std::move(m));
    };
    add("first fluid", TModel_type::Fluid_Saturation, true);
    TModel* second = add("second fluid", TModel_type::Fluid_Saturation, true);
    // This one comes last but is not marked as default, so position alone must not win. Of the two
    // marked fluid models, the later one is expected.
    add("not default", TModel_type::Fluid_Saturation, false);
    TModel* sulfide = add("sulfide", TModel_type::S_Saturation, true);
    // A marker object stands in the apatite role. As the set offers no default of that kind, the
    // role must keep this address and not be set to null.
    TModel apatiteBefore;
    Frac_Param.ModFor_Ap_Saturation = &apatiteBefore;
    ApplyAll();
    EXPECT_EQ(Frac_Param.ModFor_Fluid_Saturation, second);
    EXPECT_EQ(Frac_Param.ModFor_S_Saturation, sulfide);
    EXPECT_EQ(Frac_Param.ModFor_Ap_Saturation, &apatiteBefore);  // no default of that kind
    // The marker is a local variable, so the global pointer is cleared before it goes away.
    Frac_Param.ModFor_Ap_Saturation = nullptr;
}

// Every single value of the program defaults, each first set to something
// else, so that a value the reset forgets shows as well as a wrong one.
struct TDefaultValue {
    std::string name;
    // Writes a value that differs from the expected default into the field.
    std::function<void()> spoil;
    // Tells whether the field equals the expected default again. Both functions refer to the live
    // field, which must outlast the table.
    std::function<bool()> holds;
};

template <class T>
T Spoiled(const T& value) {
    // Bool needs its own branch: true + 1 converts back to true and would spoil nothing. Enums go
    // through their underlying type, and the result need not be a named value because it is only
    // compared. Text gets a letter added, so an empty string becomes "x"; numbers and characters
    // go up by one, such as 85 to 86.
    if constexpr (std::is_same_v<T, bool>)
        return !value;
    else if constexpr (std::is_enum_v<T>)
        return static_cast<T>(static_cast<std::underlying_type_t<T>>(value) + 1);
    else if constexpr (std::is_same_v<T, std::string>)
        return value + "x";
    else
        return static_cast<T>(value + 1);
}

template <class T, class V>
TDefaultValue Is(const char* name, T& field, V expected) {
    // The expected value takes the type of the field first, so a plain 0 can be given for a
    // double. The spoiled value is built from this value and not from the field's present content,
    // which makes it differ whatever the field holds. Exact comparison is right here, because a
    // default is assigned and not computed.
    const T want = static_cast<T>(expected);
    return {name, [&field, want] { field = Spoiled(want); }, [&field, want] { return field == want; }};
}

TEST_F(ProgramDefaultsTest, EveryDefaultValueIsSetAgain) {
    // These are references to the globals; copies would leave the real state untouched, and the
    // test would say nothing about it.
    TOptions& o = Options;
    TConditions& c = Default_Assemblage.Parameters;
    TMeltInclusions& mi = Default_Assemblage.MI_param;
    TParameters& p = Frac_Param;
    TFugacity_control& f = p.fugacity;
    TNorm_Parameters& n = p.Norm;
    TClassifDiagram_Parameters& d = p.ClassifDiagram;
    TReplenishmentPrameters& r = p.replenishment;
    TOutput_conditions& out = p.output_conditions;
    TStopConditions& stop = p.stop_conditions;
    TAdditionalOlivineModel& ol = p.OlivModels;
    TProfileParameters& pc = p.profile_conditions;
    TMELTS_Param& m = MELTS_Param;
    // Building the table changes no field, it only binds names, fields and expected values. Arrays
    // are sampled and not listed in full: the pressure steps, for example, at [1][1] and at row
    // MaxPressureSteps + 1.
    std::vector<TDefaultValue> values = {
        Is("Initial_Dir", o.Initial_Dir, std::string("/work/here/")),
        Is("Saving_Dir", o.Saving_Dir, std::string("/work/here/")),
        Is("Default_prefix", o.Default_prefix, std::string("Klv_Otpt")),
        Is("User_prefix", o.User_prefix, std::string()),
        Is("DatafileName", o.DatafileName, std::string()),
        Is("ExportFilePrefix", o.ExportFilePrefix, std::string()),
        Is("FileWith_D_Values", o.FileWith_D_Values, std::string()),
        Is("Delimiter", o.Delimiter, '\0'),
        Is("CSV_Delimiter", o.CSV_Delimiter, ','),
        Is("DecimalSeparator", o.DecimalSeparator, '.'),
        Is("OutputElementsToFiles", o.OutputElementsToFiles, false),
        Is("DataFromFile", o.DataFromFile, false),
        Is("StopParamsFromFile", o.StopParamsFromFile, false),
        Is("PressureFromFile", o.PressureFromFile, false),
        Is("ExportFile", o.ExportFile, true),
        Is("WholeFile", o.WholeFile, false),
        Is("SaveDataFileNameWithParams", o.SaveDataFileNameWithParams, false),
        Is("SaveDsFileNameWithParams", o.SaveDsFileNameWithParams, false),
        Is("ReferenceBuffer", o.ReferenceBuffer, std::string("QFM")),
        Is("ApplyCorrectionsToALLModels", o.ApplyCorrectionsToALLModels, false),
        Is("UseComponentsOnScreen", o.UseComponentsOnScreen, true),
        Is("OutputCumulateToFiles", o.OutputCumulateToFiles, false),

        Is("pressure.value", c.pressure.value, 0.001),
        Is("pressure.dPdT", c.pressure.dPdT, 0),
        Is("Pressure_Grad", c.pressure.Pressure_Grad, false),
        Is("Pressure_step", c.pressure.Pressure_step, false),
        Is("steps[1][1]", c.pressure.steps[1][1], 0),
        Is("steps[6][2]", c.pressure.steps[MaxPressureSteps + 1][2], 0),
        Is("temperature", c.temperature, 0),
        Is("LgfO2", c.LgfO2, 0),
        Is("Host_comp", mi.Host_comp, 90.31),
        Is("Final_Fe", mi.Final_Fe, 9.0),
        Is("Host_mineral", mi.Host_mineral, std::string("Olivine")),

        Is("H2Osaturated", p.H2Osaturated, false),
        Is("Sulfide_saturated", p.Sulfide_saturated, false),
        Is("H2OCotectic", p.H2OCotectic, false),
        Is("use_LT2004_forFe_in_Plag", p.PlagModels.use_LT2004_forFe_in_Plag, true),
        Is("use_WL2015_forAn_in_Plag", p.PlagModels.use_WL2015_forAn_in_Plag, false),
        Is("CalcStep", p.CalcStep, 0.01),
        Is("Taccuracy", p.Taccuracy, 0.0001),
        Is("Fe3accuracy", p.Fe3accuracy, 1e-7),
        Is("MinCompParam_Accuracy", p.MinCompParam_Accuracy, 1e-7),
        Is("Large_T_Error_Threshold", p.Large_T_Error_Threshold, 30000),
        Is("DissolveTrigger_Threshhold", p.DissolveTrigger_Threshhold, 2000),
        Is("DissolveStepScaleFactor", p.DissolveStepScaleFactor, 20),
        Is("OxideCalcStepScaleFactor", p.OxideCalcStepScaleFactor, 0.05),
        Is("MinCompParamError_Threshold", p.MinCompParamError_Threshold, 5e-6),
        Is("DeltaPeritectic_CalcStepScaleFactor", p.DeltaPeritectic_CalcStepScaleFactor, 100),
        Is("DeltaPeritectic_CalcStep_Threshold", p.DeltaPeritectic_CalcStep_Threshold, 1e-6),
        Is("Fluid_OVerSat_Adj_factor", p.Fluid_OVerSat_Adj_factor, 0.001),
        Is("S_Fe_Exchange_step", p.S_Fe_Exchange_step, 1e-8),
        Is("LgfO2_accuracy", p.LgfO2_accuracy, 0.01),
        Is("Sulfide_Dissolution_Threshold_Adjustment", p.Sulfide_Dissolution_Threshold_Adjustment, 1.0),
        Is("ModForDens", p.ModForDens, TModelForDensity::Iacovino),
        Is("ModForVisc", p.ModForVisc, TModelForViscosity::Giordano),
        Is("ModFor_Olivine_FeMg_D", p.ModFor_Olivine_FeMg_D, TModelForFeMg_Olivine_Diffusion::Chakraborty_1997),

        Is("Fe3Fo", f.Fe3Fo, false),
        Is("Fe_ratio", f.Fe_ratio, false),
        Is("buffer", f.buffer, true),
        Is("Fe3_separate", f.Fe3_separate, false),
        Is("A_fe3Fo", f.A_fe3Fo, 0),
        Is("B_Fe3Fo", f.B_Fe3Fo, 9.0),
        Is("BufShift", f.BufShift, 0),
        Is("Fe2_Fe3_const", f.Fe2_Fe3_const, 9.0),

        Is("norm_Fe_ratio", n.norm_Fe_ratio, false),
        Is("norm_fe3_0", n.norm_fe3_0, false),
        Is("norm_fe3_separate", n.norm_fe3_separate, true),
        Is("norm_fe3_Middlemost89", n.norm_fe3_Middlemost89, false),
        Is("norm_fe3_LeMaitre76_v", n.norm_fe3_LeMaitre76_v, false),
        Is("norm_fe3_LeMaitre76_p", n.norm_fe3_LeMaitre76_p, false),
        Is("use_CO2", n.use_CO2, false),
        Is("use_Na2CO3", n.use_Na2CO3, false),
        Is("norm_Fe3_FeTot_const", n.norm_Fe3_FeTot_const, 0.1),
        Is("norm_S6_Stot", n.norm_S6_Stot, 0.5),

        Is("ClDg_Fe_ratio", d.ClDg_Fe_ratio, false),
        Is("ClDg_fe3_0", d.ClDg_fe3_0, false),
        Is("ClDg_fe3_separate", d.ClDg_fe3_separate, true),
        Is("ClDg_fe3_Middlemost89", d.ClDg_fe3_Middlemost89, false),
        Is("ClDg_fe3_LeMaitre76_v", d.ClDg_fe3_LeMaitre76_v, false),
        Is("ClDg_fe3_LeMaitre76_p", d.ClDg_fe3_LeMaitre76_p, false),
        Is("ClDg_Fe3_FeTot_const", d.ClDg_Fe3_FeTot_const, 0.1),

        Is("Do_Recharge", r.Do_Recharge, false),
        Is("Recharge_fraction", r.Recharge_fraction, 1.8),
        Is("Recharge_trigger_MgO", r.Recharge_trigger_MgO, 6.5),
        Is("Recharge_trigger_percent", r.Recharge_trigger_percent, 1.65),
        Is("Recharge_trigger_melt_percent", r.Recharge_trigger_melt_percent, 50),
        Is("Eruption_fraction", r.Eruption_fraction, 1.8),
        Is("Use_Recharge_trigger_MgO", r.Use_Recharge_trigger_MgO, false),
        Is("Use_Recharge_trigger_percent", r.Use_Recharge_trigger_percent, false),
        Is("Use_Recharge_trigger_melt_percent", r.Use_Recharge_trigger_melt_percent, false),

        Is("IntofFrac", out.IntofFrac, 1),
        Is("IntOfTemp", out.IntOfTemp, 10),
        Is("IntofFo", out.IntofFo, 1),
        Is("IntOfPig", out.IntOfPig, 1),
        Is("IntofCpx", out.IntofCpx, 1),
        Is("IntOfAn", out.IntOfAn, 1),
        Is("IntOfOpx", out.IntOfOpx, 1),
        Is("OutputFrac", out.OutputFrac, true),
        Is("OutputFo", out.OutputFo, false),
        Is("OutputAn", out.OutputAn, false),
        Is("OutputCpx", out.OutputCpx, false),
        Is("OutputOpx", out.OutputOpx, false),
        Is("OutputPig", out.OutputPig, false),
        Is("OutputTemp", out.OutputTemp, false),

        Is("LastFrac", stop.LastFrac, 0),
        Is("LastFo", stop.LastFo, 85),
        Is("LastTemp", stop.LastTemp, 1100),
        Is("LastCpx", stop.LastCpx, 80),
        Is("LastPig", stop.LastPig, 80),
        Is("LastAn", stop.LastAn, 80),
        Is("LastOpx", stop.LastOpx, 80),
        Is("LastMgO", stop.LastMgO, 5),
        Is("StopFrac", stop.StopFrac, true),
        Is("StopMgO", stop.StopMgO, false),
        Is("StopTemp", stop.StopTemp, false),
        Is("StopFo", stop.StopFo, false),
        Is("StopAn", stop.StopAn, false),
        Is("StopCpx", stop.StopCpx, false),
        Is("StopOpx", stop.StopOpx, false),
        Is("StopPig", stop.StopPig, false),

        Is("Kd", ol.Kd, 0.3),
        Is("AForKd", ol.AForKd, 0),
        Is("BForKd", ol.BForKd, 0),
        Is("CForKd", ol.CForKd, -1.204),
        Is("KdConst", ol.KdConst, false),
        Is("KdSD94", ol.KdSD94, false),
        Is("KdFunct", ol.KdFunct, false),

        Is("Cool_int", pc.Cool_int, 100),
        Is("size", pc.size, 150),
        Is("step", pc.step, 0.0003),
        Is("Reeq_Perc", pc.Reeq_Perc, 50),
        Is("Cool_Rate", pc.Cool_Rate, 240),
        Is("T_reheat", pc.T_reheat, 1250),
        Is("InstantCooling", pc.InstantCooling, true),
        Is("DoReheating", pc.DoReheating, false),
        Is("PreviousResult", pc.PreviousResult, false),
        Is("traces_choice", pc.traces_choice, 0),
        Is("AnName", pc.AnName, std::string("Default")),

        Is("MELTS_Version", m.MELTS_Version, TMELTSversion::rhyolite_MELTS_1_2_0),
        Is("MELTSminerals[24]", m.MELTSminerals[24], std::string("rhm-oxide")),
        Is("MELTSmineralsExcluded[2]", m.MELTSmineralsExcluded[2], true),
        Is("MELTSmineralsExcluded[24]", m.MELTSmineralsExcluded[24], false),
        Is("MELTSmineralsExcluded[41]", m.MELTSmineralsExcluded[41], true),
        Is("MELTScalcMode", m.MELTScalcMode, TMELTScalcMode::equilibrate),
        Is("MELTSfracMode", m.MELTSfracMode, TMELTSfracMode::fractionateSolids),
        Is("MELTSparameterSet", m.MELTSparameterSet, TMELTSparameterSets::setTP),
        Is("initialT", m.MELTSsetTP.initialT, 1200),
        Is("finalT", m.MELTSsetTP.finalT, 1050),
        Is("incT", m.MELTSsetTP.incT, 3),
        Is("initialP", m.MELTSsetTP.initialP, 500),
        Is("finalP", m.MELTSsetTP.finalP, 350),
        Is("incP", m.MELTSsetTP.incP, 3),
        Is("dpdt", m.MELTSsetTP.dpdt, 1.0),
        Is("fo2Path", m.MELTSsetTP.fo2Path, TMELTSfo2path::fmq),
        Is("fo2Offset", m.MELTSsetTP.fo2Offset, 0),
    };
    // The five minerals cover the three groups of limits: magnetite has 1100 and 6, quartz 1050
    // and 3, and the other three 1200 and 9.
    for (int i : {phOlivine, phSpinel, phMagnetite, phQuartz, phApatite}) {
        TMineralOptions& mo = SetofMineralOptions[i];
        values.push_back(Is("Pressure_correction", mo.Pressure_correction, false));
        values.push_back(Is("Pressure_correction_coeff", mo.Pressure_correction_coeff, 0));
        values.push_back(Is("H2O_correction", mo.H2O_correction, false));
        values.push_back(Is("ModForH2O_corr", mo.ModForH2O_corr, TModelForH2O_Corrections::Power_f));
        values.push_back(Is("H2O_correction_A", mo.H2O_correction_A, 0));
        values.push_back(Is("H2O_correction_B", mo.H2O_correction_B, 0));
        values.push_back(Is("H2O_corr_A_poly", mo.H2O_corr_A_poly, 0));
        values.push_back(Is("H2O_corr_B_poly", mo.H2O_corr_B_poly, 0));
        values.push_back(Is("H2O_corr_C_poly", mo.H2O_corr_C_poly, 0));
        values.push_back(Is("Trace_correction", mo.Trace_correction, false));
        values.push_back(Is("Frac_Percent", mo.Frac_Percent, 100));
        values.push_back(Is("T_limit", mo.T_limit, false));
        values.push_back(Is("Mg_limit", mo.Mg_limit, false));
        values.push_back(Is("Fo_limit", mo.Fo_limit, false));
        values.push_back(Is("Comp_limit", mo.Comp_limit, false));
        const bool low = i == phMagnetite, lowest = i == phQuartz;
        values.push_back(Is("LastT_lim", mo.LastT_lim, low ? 1100 : lowest ? 1050 : 1200));
        values.push_back(Is("LastMg_lim", mo.LastMg_lim, low ? 6 : lowest ? 3 : 9));
        values.push_back(Is("LastFo_lim", mo.LastFo_lim, 90));
        values.push_back(Is("LastComp_lim", mo.LastComp_lim, 90));
        // The last element is the one checked, so a fill loop that stops one short of
        // ModelElementsNo fails.
        values.push_back(Is("TraceCalcMethod[51]", mo.TraceCalcMethod[ModelElementsNo], std::string("Kd")));
        values.push_back(Is("D_Values[51]", D_Values[i][ModelElementsNo], 0));
    }

    // All fields are spoiled before the defaults are applied once, and only then compared. Doing
    // this field by field would miss a default that overwrites another field of the table later
    // on. EXPECT lets the loop go on and name each field that fails.
    for (const TDefaultValue& v : values) v.spoil();
    ApplyAll("/work/here/");
    for (const TDefaultValue& v : values) EXPECT_TRUE(v.holds()) << v.name;
}

TEST(VersionCheck, DigitsTenTwelveAndFourteenSpellTheVersion) {
    // Counting from 1, places 10, 12 and 14 of this text hold 4, 2 and 6, which read as 426. The
    // last digit, 3, takes no part, so it may change without a new number.
    EXPECT_FALSE(VersionMismatchMessage("Kelvatun 4.2.6.3", 426).has_value());
    EXPECT_FALSE(VersionMismatchMessage(Version_Text, Version_Int).has_value());
    const std::string box =
        "Kelvatun version number 'Version_Int' does not match Kelvatun version string 'Version'. Fix before "
        "distributing";
    EXPECT_EQ(VersionMismatchMessage("Kelvatun 4.2.7.0", 426), box);
    // A letter in a digit place counts as a mismatch. So does the next text, which with eight
    // characters ends before place 10, so its length has to be respected.
    EXPECT_EQ(VersionMismatchMessage("Kelvatun 4.x.6.3", 426), box);
    EXPECT_EQ(VersionMismatchMessage("Kelvatun", 426), box);
}

TEST(ProgramFolder, WritableWorkingDirectoryIsTheProgramFolder) {
    namespace fs = std::filesystem;
    // The working directory belongs to the whole process, so it is remembered and put back for the
    // tests that follow.
    const fs::path before = fs::current_path();
    // The process number in the name keeps test runs that go on at the same time out of each
    // other's folder.
    const fs::path dir = fs::temp_directory_path() / ("klv_folder_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::current_path(dir);
    const std::string folder = DetermineProgramFolder();
    // The old directory is restored before the temporary one is removed, so the process never
    // stands in a deleted folder. The comparison comes last, after the cleanup, and expects the
    // path with a slash added.
    fs::current_path(before);
    fs::remove_all(dir);
    EXPECT_EQ(folder, dir.string() + "/");
}

}  // namespace
}  // namespace klv
