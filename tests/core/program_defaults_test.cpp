/*
 * Checks the values that the reset and default routines write into the program's global state: the
 * default melt, options, mineral settings, calculation parameters and MELTS settings. The fixture
 * creates the program objects before each of its tests and frees them afterwards, because the
 * tests share these globals. Several tests first put other values into them, then apply the
 * defaults and look at what was overwritten and what was kept. The last two tests stand apart from
 * the fixture and check the version text and the program folder.
 */
#include "core/program_defaults.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "core/assemblage.h"
#include "core/model_registry.h"
#include "core/program_state.h"

namespace klv {
namespace {

class ProgramDefaultsTest : public ::testing::Test {
protected:
    // The state is reset before the objects are created, so a test does not start with values left
    // by an earlier one. TearDown goes the other way: it frees the objects first and then resets.
    void SetUp() override {
        ResetProgramState();
        CreateProgramObjects();
    }
    void TearDown() override {
        FreeProgramObjects();
        ResetProgramState();
    }
    // Applies both routines in the order the tests rely on, the reset first. The folder is handed
    // on to the second one, which stores it in the options.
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
    // TearDown frees the objects again after this test, so FreeProgramObjects has to cope with a
    // second call when nothing is left to free.
    FreeProgramObjects();
    EXPECT_FALSE(ProgramObjectsCreated());
    EXPECT_EQ(MoleConversions, nullptr);
    EXPECT_EQ(OxidationState, nullptr);
}

TEST_F(ProgramDefaultsTest, DefaultMeltAndStopConditions) {
    ApplyAll();
    // An ASSERT, because the next line takes the first element and would be invalid on an empty
    // list.
    ASSERT_EQ(Default_Assemblage.Data.size(), 1u);
    const TAnalysis& melt = Default_Assemblage.Data[0];
    EXPECT_EQ(Default_Assemblage.Name, "KelvatunDefault");
    // This number counts from one: the single analysis is at Data[0] while the current one is 1.
    EXPECT_EQ(Default_Assemblage.current_analysis, 1);
    EXPECT_EQ(melt.Name, "KelvatunDefault");
    EXPECT_EQ(melt.Phase, "Melt");
    // The oxides are numbered from 1 and this array from 0, so expected[0] = 50 belongs to Val[1].
    // The twelve values add up to 100; whoever changes one has to adjust another to keep that
    // total.
    const double expected[12] = {50.0, 1.0, 15.0, 0.0, 9.0, 0.1, 10.0, 12.0, 2.5, 0.2, 0.1, 0.1};
    for (int i = 1; i <= 12; ++i) {
        EXPECT_DOUBLE_EQ(melt.Val[i], expected[i - 1]) << "oxide " << i;
        EXPECT_FALSE(melt.Und[i]);
    }
    for (int v = 1; v <= 8; ++v) EXPECT_EQ(melt.Volatiles[v].value, 0.0);
    for (int t = 1; t <= 43; ++t) EXPECT_EQ(melt.Trace_elements[t].value, 0.0);

    // The same defaults have to reach both places that hold stop conditions. The limits are filled
    // in even though StopFrac is the only condition switched on.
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

    // The profile assemblage also gets one melt analysis, but its SiO2 is zero, unlike the filled
    // default melt above.
    ASSERT_EQ(Profile_Assemblage.Data.size(), 1u);
    EXPECT_EQ(Profile_Assemblage.Data[0].Phase, "Melt");
    EXPECT_EQ(Profile_Assemblage.Data[0].Val[oSiO2], 0.0);
}

TEST_F(ProgramDefaultsTest, ResetSelectsOnlyOxygenAndArmsTheQuestions) {
    // Fills the state with other values first; otherwise the checks could pass without the reset
    // having done anything. ApplyResetDefaults is then called alone, so these results do not
    // depend on ApplyProgramDefaults.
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
    // Two values set beforehand with opposite fates: the defaults keep the export prefix and empty
    // the list of assemblages.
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
    // No delimiter is chosen by default, which is stored as the NUL character, while the CSV
    // delimiter is a comma from the start.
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
    // Entries changed beforehand, so that the loop at the end checks values the defaults had to
    // write again.
    D_Values[4][7] = 2.5;
    SetofMineralOptions[5].TraceCalcMethod[44] = "Model";
    ApplyAll();
    EXPECT_NE(Fractionation_Models[phOlivine], nullptr);
    // Compares pointers: the selected model has to be the very object in the registry, the first
    // in its list, not a copy. The list counts from zero, while minerals count from one.
    EXPECT_EQ(Fractionation_Models[phOlivine], PhaseModels(phOlivine).item(0));
    EXPECT_EQ(Fractionation_Models[phOlivine]->name, "Ford et al. 1983");
    struct Limits {
        double T, Mg;
    };
    for (int i = 1; i <= MineralsNo; ++i) {
        // Adds the mineral number to any failure message inside the loop.
        SCOPED_TRACE(i);
        if (i != phOlivine) {
            EXPECT_EQ(Fractionation_Models[i], nullptr);
        }
        const TMineralOptions& m = SetofMineralOptions[i];
        EXPECT_EQ(m.Frac_Percent, 100);
        EXPECT_EQ(m.ModForH2O_corr, TModelForH2O_Corrections::Power_f);
        EXPECT_FALSE(m.Pressure_correction || m.H2O_correction || m.Trace_correction);
        EXPECT_FALSE(m.T_limit || m.Mg_limit || m.Fo_limit || m.Comp_limit);
        // The limits come in three groups: mineral 8 gets 1100 and 6, mineral 13 gets 1050 and 3,
        // and mineral 1 falls through to 1200 and 9. The matching flags are off, so these are
        // preset numbers, not active limits.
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
    // Both switches are set before the defaults are applied and have to be still on in the checks
    // further down, so neither routine may clear them.
    Frac_Param.OlivModels.KdToplis = true;
    Frac_Param.OlivModels.use_Kd_olivine = true;
    ApplyAll();
    const TParameters& p = Frac_Param;
    // EXPECT_EQ compares doubles exactly, so a default has to be the same double as the literal
    // here. One computed from other values could differ in the last bit and fail.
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
    // The buffer is the only one of these four switches that is on. The numbers for the others are
    // set all the same and are checked below.
    EXPECT_TRUE(f.buffer);
    EXPECT_FALSE(f.Fe3Fo || f.Fe_ratio || f.Fe3_separate);
    EXPECT_EQ(f.A_fe3Fo, 0);
    EXPECT_EQ(f.B_Fe3Fo, 9.0);
    EXPECT_EQ(f.BufShift, 0);
    EXPECT_EQ(f.Fe2_Fe3_const, 9.0);
    // The null check has to stop the test, since the next line reads through the pointer.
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
    // Covers the whole array, so each diagram needs a model by default.
    for (auto* diagram : p.ClassifDiagram.ModFor_ClassifDiagram) EXPECT_NE(diagram, nullptr);

    // Recharge is off, yet its fractions and triggers already hold values.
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
    // Instant cooling is on although a cooling rate is set as well.
    EXPECT_TRUE(pc.InstantCooling);
    EXPECT_FALSE(pc.DoReheating || pc.PreviousResult);
    EXPECT_EQ(pc.AnName, "Default");
}

TEST_F(ProgramDefaultsTest, MELTSSettings) {
    ApplyAll();
    const TMELTS_Param& m = MELTS_Param;
    EXPECT_EQ(m.MELTS_Version, TMELTSversion::rhyolite_MELTS_1_2_0);
    int included = 0;
    for (int i = 1; i <= MELTSmineralsNo; ++i)
        if (!m.MELTSmineralsExcluded[i]) ++included;
    // The count and the list below work together: nine minerals are included and the nine listed
    // ones are among them, so no other can be.
    EXPECT_EQ(included, 9);
    for (int i : {1, 3, 5, 6, 13, 14, 23, 24, 32}) EXPECT_FALSE(m.MELTSmineralsExcluded[i]) << i;
    EXPECT_EQ(m.MELTSminerals[1], "olivine");
    EXPECT_EQ(m.MELTSminerals[32], "fluid");
    EXPECT_EQ(m.MELTSminerals[41], "graphite");
    EXPECT_EQ(m.MELTScalcMode, TMELTScalcMode::equilibrate);
    EXPECT_EQ(m.MELTSfracMode, TMELTSfracMode::fractionateSolids);
    EXPECT_EQ(m.MELTSparameterSet, TMELTSparameterSets::setTP);
    // Temperature falls by 1200 - 1050 = 150 and pressure by 500 - 350 = 150, which is 50
    // increments of 3 for both. The increments are positive although the values go down, and the
    // ratio of the two falls matches dpdt = 1.0.
    EXPECT_EQ(m.MELTSsetTP.initialT, 1200);
    EXPECT_EQ(m.MELTSsetTP.finalT, 1050);
    EXPECT_EQ(m.MELTSsetTP.incT, 3);
    EXPECT_EQ(m.MELTSsetTP.initialP, 500);
    EXPECT_EQ(m.MELTSsetTP.finalP, 350);
    EXPECT_EQ(m.MELTSsetTP.incP, 3);
    EXPECT_EQ(m.MELTSsetTP.dpdt, 1.0);
    EXPECT_EQ(m.MELTSsetTP.fo2Path, TMELTSfo2path::fmq);
}

TEST_F(ProgramDefaultsTest, TheLaterDefaultOfOneSaturationKindWins) {
    // Ownership moves into the model list; the test keeps just the plain pointer that add returns,
    // for comparison later.
    auto add = [](const char* name, TModel_type type, bool isDefault) {
        auto m = std::make_unique<TModel>();
        m->name = name;
        m->type_id = type;
        m->inUseDefault = isDefault;
        return MeltSaturationModels->add(std::move(m));
    };
    // The order of these calls is what is tested: the second default fluid model has to replace
    // the first, and the one added after it must not win because it is no default. They are added
    // before ApplyAll, which makes the choice.
    add("first fluid", TModel_type::Fluid_Saturation, true);
    TModel* second = add("second fluid", TModel_type::Fluid_Saturation, true);
    add("not default", TModel_type::Fluid_Saturation, false);
    TModel* sulfide = add("sulfide", TModel_type::S_Saturation, true);
    TModel apatiteBefore;
    Frac_Param.ModFor_Ap_Saturation = &apatiteBefore;
    ApplyAll();
    EXPECT_EQ(Frac_Param.ModFor_Fluid_Saturation, second);
    EXPECT_EQ(Frac_Param.ModFor_S_Saturation, sulfide);
    EXPECT_EQ(Frac_Param.ModFor_Ap_Saturation, &apatiteBefore);  // no default of that kind
    // The global points to a local object, so it is cleared before that object goes out of scope
    // and TearDown runs.
    Frac_Param.ModFor_Ap_Saturation = nullptr;
}

TEST(VersionCheck, DigitsTenTwelveAndFourteenSpellTheVersion) {
    EXPECT_FALSE(VersionMismatchMessage("Kelvatun 4.2.6.3", 426).has_value());
    EXPECT_FALSE(VersionMismatchMessage(Version_Text, Version_Int).has_value());
    const std::string box =
        "Kelvatun version number 'Version_Int' does not match Kelvatun version string 'Version'. Fix before "
        "distributing";
    EXPECT_EQ(VersionMismatchMessage("Kelvatun 4.2.7.0", 426), box);
    EXPECT_EQ(VersionMismatchMessage("Kelvatun 4.x.6.3", 426), box);
    // This text ends before the tenth character, so it has to count as a mismatch instead of being
    // read past its end.
    EXPECT_EQ(VersionMismatchMessage("Kelvatun", 426), box);
}

TEST(ProgramFolder, WritableWorkingDirectoryIsTheProgramFolder) {
    namespace fs = std::filesystem;
    // The working directory belongs to the whole process, so it is remembered here and restored
    // before the check; other tests would otherwise run in a deleted folder.
    const fs::path before = fs::current_path();
    // The process number in the name keeps test runs going on at the same time out of each other's
    // folder.
    const fs::path dir = fs::temp_directory_path() / ("klv_folder_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::current_path(dir);
    const std::string folder = DetermineProgramFolder();
    fs::current_path(before);
    fs::remove_all(dir);
    // The check comes after the cleanup, so a failure leaves no folder behind. The result has to
    // end in a slash.
    EXPECT_EQ(folder, dir.string() + "/");
}

}  // namespace
}  // namespace klv
