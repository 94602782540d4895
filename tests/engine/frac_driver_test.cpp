// The crystallisation run driver: refusals, the conversion of the run's own
// settings, snapshots, the no-solution test, the messages of a failed run.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <atomic>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/assemblage.h"
#include "core/model_registry.h"
#include "program/model_registry.h"
#include "core/mole_conversions.h"
#include "core/program_state.h"
#include "core/window_link_recorder.h"
#include "engine/frac_thread.h"
#include "frac_test_support.h"
#include "models/melt/buffers.h"
#include "models/melt/fluid_saturation.h"
#include "models/melt/oxidation_models.h"
#include "models/melt/oxidation_state.h"
#include "models/minerals/olivine.h"
#include "program/program_defaults.h"

using namespace klv;

namespace {

using Kind = TWindowLinkRecorder::TCallKind;

// The program counts oxides from 1, so element i - 1 of the plain array goes to Val[i] and Val[0]
// is left alone. The twelve values add up to 100 wt%. The iron is entered as FeO alone (9.00, with
// 0.00 for Fe2O3), so a test that needs both iron species has to split it first.
TAnalysis DefaultMeltAsEntered(const std::string& name) {
    TAnalysis melt = NewAnalysis("Melt", name);
    const double oxides[12] = {50.00, 1.00, 15.00, 0.00, 9.00, 0.10, 10.00, 12.00, 2.50, 0.20, 0.10, 0.10};
    for (int i = 1; i <= 12; ++i) melt.Val[i] = oxides[i - 1];
    return melt;
}

// The settings of a run as the program defaults give them, with "Ford et al.
// 1983" olivine the only mineral calculated. Values marked "test choice"
// differ from the defaults.
TRunSettings DefaultRunSettings() {
    // Everything here is in the units of the entry form: percent, degrees Celsius and wt%.
    // SetUpRun turns these into fractions and kelvin, so a test that sets a value before the run
    // has to give it as entered, for example 10 and not 0.1 for 10 % crystallised.
    TRunSettings s;
    TParameters& p = s.Param;
    // The step is a percentage of the melt that is left, not of the starting magma: 0.5 becomes
    // 0.005, and after n full steps the melt is 0.995 to the power n. The expected melt fractions
    // of the step-limit tests rest on this.
    p.CalcStep = 0.5;  // test choice (default 0.01 %): fewer steps
    ApplyDefaultAccuracies(p);
    p.PlagModels.use_LT2004_forFe_in_Plag = true;
    p.fugacity.buffer = true;
    p.fugacity.B_Fe3Fo = 9.0;
    p.fugacity.Fe2_Fe3_const = 9.0;
    p.fugacity.ModFor_Fe_Oxidation = dynamic_cast<TOxidationModel*>(
        MeltOxidationModels->getByName(TModelOxidation_Borisov2018::ModelName));
    p.fugacity.ModFor_S_Oxidation = dynamic_cast<TOxidationModel*>(
        MeltOxidationModels->getByName(TModelOxidation_Oneill2022::ModelName));
    p.fugacity.NBuf = FindBuffer("QFM");
    p.replenishment.Recharge_fraction = 1.8;
    p.replenishment.Recharge_trigger_MgO = 6.5;
    p.replenishment.Recharge_trigger_percent = 1.65;
    p.replenishment.Recharge_trigger_melt_percent = 50;
    p.replenishment.Eruption_fraction = 1.8;
    TOutput_conditions& o = p.output_conditions;
    // One output per 1 % crystallised. Together with the stop at 10 % this gives the row count
    // that the whole-run test expects.
    o.IntofFrac = 1;
    o.IntOfTemp = 10;
    o.IntofFo = o.IntOfPig = o.IntofCpx = o.IntOfAn = o.IntOfOpx = 1;
    o.OutputFrac = true;
    TStopConditions& sc = p.stop_conditions;
    sc.LastFrac = 10;  // test choice (default 0, which stops at the start)
    sc.LastFo = 85;
    sc.LastTemp = 1100;
    sc.LastCpx = sc.LastPig = sc.LastAn = sc.LastOpx = 80;
    sc.LastMgO = 5;
    // This flag switches on the stop by extent. The limits above are values only; the tests of a
    // run without end clear this one flag and leave LastFrac as it is.
    sc.StopFrac = true;
    p.OlivModels.Kd = 0.3;
    p.OlivModels.CForKd = -1.204;

    s.Options.ReferenceBuffer = "QFM";
    s.Options.CSV_Delimiter = ',';
    s.Options.DecimalSeparator = '.';
    s.Options.UseComponentsOnScreen = true;
    s.Options.ExportFile = true;
    for (int i = 1; i <= MineralsNo; ++i) {
        // With 100 % the crystals of a step go to the cumulate (per) and nothing stays in contact
        // with the melt (per_eq). Tests that want the crystals held set this to 0.
        s.MineralOptions[i].Frac_Percent = 100;
        s.MineralOptions[i].ModForH2O_corr = TModelForH2O_Corrections::Power_f;
        for (int e = 1; e <= ModelElementsNo; ++e) s.MineralOptions[i].TraceCalcMethod[e] = "Kd";
    }
    // The other entries of Models stay null, which the driver takes as "not calculated". A test
    // that adds a mineral or a saturation phase does so by setting its entry to a model.
    s.Models[phOlivine] = PhaseModels(phOlivine).getModelByName(TModelOlivine_Ford1983::Name);
    return s;
}

// Compares the settings part by part, so that a conversion written back into the entered settings
// shows up whichever of the four parts it touches.
bool SameSettings(const TRunSettings& a, const TRunSettings& b) {
    return a.Param == b.Param && a.Options == b.Options && a.MineralOptions == b.MineralOptions &&
           a.Models == b.Models;
}

// Stands in for the result files. It keeps the names of the calls in their order, and it reads
// LastTemp at the moment the parameters are printed: 1100 there means the file was written before
// the change to kelvin, 1373.15 would mean after it.
struct RecordingWriter : TFracResultWriter {
    std::vector<std::string> calls;
    double lastTempSeen = 0;
    void PrintParametersFile_Fr(TFracThread&, const TParameters& p) override {
        calls.push_back("parameters");
        lastTempSeen = p.stop_conditions.LastTemp;
    }
    void PrintFileForExport(TFracThread&) override { calls.push_back("export"); }
    void PrintMineralFiles_Fr(TFracThread&) override { calls.push_back("minerals"); }
};

// Holds what a worker needs around it: a recorder in place of the program window, a writer in
// place of the files, and the settings as entered. SetUp makes the first worker; a test that goes
// through several cases calls Fresh for the next one, because a run leaves its results and its
// converted pressure in the worker.
class FracDriver : public test::FracWorkerTest {
protected:
    FracDriver() : link(window) {}
    void SetUp() override {
        FracWorkerTest::SetUp();
        // The settings must be filled before Fresh, which copies them into the worker.
        settings = DefaultRunSettings();
        Fresh();
    }
    // A new worker for the sample, as the controller makes one per analysis.
    void Fresh() {
        // The previous worker is destroyed here, and with it whatever a test had changed through
        // t(). Changes to RunSettings, to the melt or to ResultWriter therefore have to be made
        // again after each call, and a reference into the old worker must not be used any more.
        tp = std::make_unique<TFracThread>();
        t().RunSettings = settings;
        t().Current_Assemblage.Name = "Sample1";
        t().Current_Assemblage.Data = {DefaultMeltAsEntered("Sample1")};
        // In kbar as entered: 0.001 kbar is 1 bar, and after the set-up the same field reads 1.
        t().Current_Assemblage.Parameters.pressure.value = 0.001;
        t().ResultWriter = &writer;
    }
    // Installs the worker's settings on this thread and runs its guards and
    // set-up here.
    bool GuardsAndSetUp() {
        // The order matters: the settings are installed first, then the guards look at the values
        // as entered, and only a run that passes them is converted. SetUpRun changes the installed
        // copy, Calc_Param, which the tests read afterwards on this same thread.
        InstallRunSettings(t().RunSettings);
        if (!t().RefusalGuards()) return false;
        t().SetUpRun();
        return true;
    }
    // The texts shown as message boxes, in order. Lines of the results pane are recorded under
    // Kind::Output and do not appear here, so an empty result still allows a message in the pane.
    std::vector<std::string> Boxes() const { return window.Texts(Kind::LineMessage); }

    // The recorder has to stand before the link: members are built in the order of declaration and
    // destroyed in reverse, so the link is given a finished recorder and is gone before the
    // recorder is.
    TWindowLinkRecorder window;
    TScopedWindowLink link;
    RecordingWriter writer;
    TRunSettings settings;
};

// ---------------------------------------------------------------------------
// Refusals

TEST_F(FracDriver, RefusalsShowTheirTextEndTheSeriesAndWriteNothing) {
    TModel otherModel;  // stands for a chosen sulfide, sulfate or fluid model
    // A case changes the default run, which would pass, and names the one text it must be refused
    // with. The function gets the settings and the melt of the worker just made.
    struct Case {
        const char* what;
        std::function<void(TRunSettings&, TAnalysis&)> prepare;
        std::string text;
    };
    const std::string noMineral =
        "Please choose a model for at least one silicate or oxide mineral before starting calculations";
    const std::string noFluid = "Please choose a model for calculating fluid composition before starting calculations";
    const std::string noSulfur =
        "Please choose models for calculating sulfide and sulfate compositions before starting calculations";
    const std::string noFe = "Kelvatun does not work with compotions that do not contain Fe. Calculations aborted";
    // The cases follow the guards from minerals over fluid, sulfur and iron to the step sizes. The
    // second case breaks two rules at once, no mineral and no iron, and expects the mineral text
    // alone, which fixes the order of those two guards.
    const std::vector<Case> cases = {
        {"only saturation phases have models",
         [&](TRunSettings& s, TAnalysis&) {
             s.Models[phOlivine] = nullptr;
             s.Models[phSulfide] = s.Models[phFluid] = &otherModel;
         },
         noMineral},
        {"the first guard is tested first",
         [&](TRunSettings& s, TAnalysis& m) {
             s.Models[phOlivine] = nullptr;
             m.Val[oFeO] = 0;
         },
         noMineral},
        {"a wet melt without a fluid model", [](TRunSettings&, TAnalysis& m) { m.Volatiles[vH].value = 1.0; }, noFluid},
        {"a melt with CO2 without a fluid model", [](TRunSettings&, TAnalysis& m) { m.Volatiles[vCplus].value = 500; },
         noFluid},
        {"a start saturated with H2O without a fluid model",
         [](TRunSettings& s, TAnalysis&) { s.Param.H2Osaturated = true; }, noFluid},
        {"the cotectic start without a fluid model", [](TRunSettings& s, TAnalysis&) { s.Param.H2OCotectic = true; },
         noFluid},
        {"sulfide sulfur without a sulfate model",
         [&](TRunSettings& s, TAnalysis& m) {
             m.Volatiles[vSminus].value = 1000;
             s.Models[phSulfide] = &otherModel;
         },
         noSulfur},
        {"sulfate sulfur without a sulfide model",
         [&](TRunSettings& s, TAnalysis& m) {
             m.Volatiles[vSplus].value = 1000;
             s.Models[phSulfate] = &otherModel;
         },
         noSulfur},
        {"a sulfide-saturated start without models",
         [](TRunSettings& s, TAnalysis&) { s.Param.Sulfide_saturated = true; }, noSulfur},
        {"a melt without iron", [](TRunSettings&, TAnalysis& m) { m.Val[oFeO] = 0; }, noFe},
        {"a calculation step of 0", [](TRunSettings& s, TAnalysis&) { s.Param.CalcStep = 0; },
         "Please set a calculation step greater than 0 before starting calculations"},
        {"an oxide step of 0", [](TRunSettings& s, TAnalysis&) { s.Param.OxideCalcStepScaleFactor = 0; },
         "Please set a calculation step greater than 0 before starting calculations"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window.Clear();
        writer.calls.clear();
        // A new worker for each case, so that the change of one case cannot cause the refusal of
        // the next.
        Fresh();
        // The parameters file is written for the first analysis of a series. Without this flag the
        // check for an empty list of writer calls would say little.
        t().FirstAnalysis = true;
        c.prepare(t().RunSettings, Melt());
        t().RunHere();
        // A refusal concerns settings or input that the user has to correct, so it ends the whole
        // series. A failure within one sample leaves this flag false, as the later tests show.
        EXPECT_TRUE(t().TerminateAllAnalyses);
        EXPECT_EQ(Boxes(), std::vector<std::string>{c.text});
        EXPECT_TRUE(writer.calls.empty());
        EXPECT_EQ(window.Count(Kind::Output), 0u);
    }
}

// The counterpart of the refusals: water, sulfide sulfur and both iron oxides are present, and the
// fluid, sulfide and sulfate entries are filled. The guards look whether a model is chosen;
// SetUpRun is left out, so no model has to calculate anything here.
TEST_F(FracDriver, AMeltWithBothIronSpeciesAndItsModelsIsNotRefused) {
    TModel otherModel;
    t().RunSettings.Models[phFluid] = t().RunSettings.Models[phSulfide] = t().RunSettings.Models[phSulfate] =
        &otherModel;
    Melt().Volatiles[vH].value = 1.0;
    Melt().Volatiles[vSminus].value = 1000;
    Melt().Val[oFe2O3] = 1.0;
    InstallRunSettings(t().RunSettings);
    EXPECT_TRUE(t().RefusalGuards());
    EXPECT_FALSE(t().TerminateAllAnalyses);
    EXPECT_TRUE(Boxes().empty());
}

// Besides refusing, RefusalGuards brings the pressure of a wet melt into the range of the
// saturation model. The range is in bar and the entry in kbar: 10 kbar is cut to 5000 bar = 5
// kbar, 0.0005 kbar (0.5 bar) is raised to 1 bar = 0.001 kbar, and 2 kbar lies inside and stays.
TEST_F(FracDriver, AWetMeltStartsWithinTheFluidModelsPressureRange) {
    TModel fluidComposition;
    TModel_FluidSaturation saturation;  // range 1 bar .. 5000 bar (test choice)
    saturation.P_model_max = 5000;
    struct Case {
        double entered, kept;  // kbar
    };
    for (const Case& c : std::vector<Case>{{10, 5}, {0.0005, 0.001}, {2, 2}}) {
        SCOPED_TRACE(c.entered);
        Fresh();
        // A wet melt without a model for the fluid composition would be refused before its
        // pressure matters, so both models are set.
        t().RunSettings.Models[phFluid] = &fluidComposition;
        t().RunSettings.Param.ModFor_Fluid_Saturation = &saturation;
        Melt().Volatiles[vH].value = 0.5;
        t().Current_Assemblage.Parameters.pressure.value = c.entered;
        InstallRunSettings(t().RunSettings);
        ASSERT_TRUE(t().RefusalGuards());
        // Before the run description, which gives the pressure in kbar.
        EXPECT_DOUBLE_EQ(t().Current_Assemblage.Parameters.pressure.value, c.kept);
    }
    // A dry melt keeps its pressure.
    Fresh();
    // The same limit of 5000 bar applies to this model, but with no volatile in the melt the 10
    // kbar are kept. No fluid composition model is needed for the same reason.
    t().RunSettings.Param.ModFor_Fluid_Saturation = &saturation;
    t().Current_Assemblage.Parameters.pressure.value = 10;
    InstallRunSettings(t().RunSettings);
    ASSERT_TRUE(t().RefusalGuards());
    EXPECT_EQ(t().Current_Assemblage.Parameters.pressure.value, 10);
}

// ---------------------------------------------------------------------------
// Set-up

TEST_F(FracDriver, SetUpConvertsTheRunsSettingsToItsUnits) {
    // The pressure lives in the worker's own assemblage and is converted in place, unlike the
    // settings, of which a copy is converted. The reference therefore shows the entered values
    // before the set-up and the converted ones after it.
    TPressureSettings& ps = t().Current_Assemblage.Parameters.pressure;
    ps.value = 2;  // kbar
    ps.Pressure_step = true;
    // In a path row the first column is the pressure and the second the extent of crystallisation
    // at which it applies. Row 2 thus reads 1.5 kbar at 20 % and becomes 1500 bar at 0.2.
    ps.steps[2][1] = 1.5;
    ps.steps[2][2] = 20;
    ps.steps[3][1] = 0.5;
    ps.steps[3][2] = 50;
    ps.steps[6][1] = 7;
    ps.steps[6][2] = 70;
    TRunSettings& s = t().RunSettings;
    s.Param.fugacity.A_fe3Fo = 0.02;
    s.MineralOptions[phPlagioclase].Frac_Percent = 40;  // no model: still switches recharge off
    t().FirstAnalysis = true;
    ASSERT_TRUE(GuardsAndSetUp());

    EXPECT_EQ(ps.value, 2000);
    // Nothing was entered in row 1: the set-up fills it with the starting pressure, so the path
    // begins with 2000 bar.
    EXPECT_EQ(ps.steps[1][1], 2000);
    EXPECT_EQ(ps.steps[2][1], 1500);
    EXPECT_DOUBLE_EQ(ps.steps[2][2], 0.2);
    EXPECT_EQ(ps.steps[3][1], 500);
    EXPECT_DOUBLE_EQ(ps.steps[3][2], 0.5);
    EXPECT_EQ(ps.steps[6][1], 7);  // row 6 as stored
    EXPECT_EQ(ps.steps[6][2], 70);
    EXPECT_EQ(t().PreviousPressure, 2000);
    EXPECT_EQ(t().PathSegment, 1);

    const TParameters& p = Calc_Param;
    // This factor goes the other way from the percentages around it: 0.02 is multiplied by 100,
    // where they are divided by 100.
    EXPECT_DOUBLE_EQ(p.fugacity.A_fe3Fo, 2);
    EXPECT_DOUBLE_EQ(p.output_conditions.IntofFrac, 0.01);
    EXPECT_DOUBLE_EQ(p.output_conditions.IntofFo, 0.01);
    // An interval of temperature is the same number in degrees Celsius and in kelvin, so it stays
    // 10, while the limit LastTemp below gets 273.15 added: 1100 becomes 1373.15.
    EXPECT_EQ(p.output_conditions.IntOfTemp, 10);
    EXPECT_DOUBLE_EQ(p.stop_conditions.LastFo, 0.85);
    EXPECT_DOUBLE_EQ(p.stop_conditions.LastFrac, 0.1);
    EXPECT_DOUBLE_EQ(p.stop_conditions.LastAn, 0.8);
    EXPECT_DOUBLE_EQ(p.stop_conditions.LastTemp, 1373.15);
    // The stop limit for MgO stays in wt%. The MgO trigger for recharge, further down, is divided
    // by the molar mass 40.31 instead, so the two must not be compared with each other.
    EXPECT_EQ(p.stop_conditions.LastMgO, 5);
    EXPECT_DOUBLE_EQ(p.CalcStep, 0.005);
    // A second copy of the converted step. The base value and the step in Calc_Param start out
    // equal.
    EXPECT_DOUBLE_EQ(t().BaseCalcStep, 0.005);
    EXPECT_DOUBLE_EQ(p.replenishment.Eruption_fraction, 0.018);
    EXPECT_DOUBLE_EQ(p.replenishment.Recharge_trigger_percent, 0.0165);
    EXPECT_DOUBLE_EQ(p.replenishment.Recharge_trigger_melt_percent, 0.5);
    EXPECT_DOUBLE_EQ(p.replenishment.Recharge_trigger_MgO, 6.5 / 40.31);
    // The entered 1.8 is replaced by 0 and not converted to 0.018, because plagioclase is set to
    // 40 %. The eruption fraction, entered with the same 1.8, is converted as usual.
    EXPECT_EQ(p.replenishment.Recharge_fraction, 0);

    EXPECT_EQ(t().Mineral_Options[phOlivine].Frac_Percent, 1);
    EXPECT_DOUBLE_EQ(t().Mineral_Options[phPlagioclase].Frac_Percent, 0.4);
    EXPECT_TRUE(t().AnyMineralFractionated);
    EXPECT_EQ(t().MinCompParam[phOlivine], -0.01);
    // Index 0 of per_eq is the melt, and the minerals follow from 1. A run starts with the whole
    // magma molten, so the melt share is 1.
    EXPECT_EQ(t().per_eq[0], 1);
    EXPECT_EQ(t().MineralsNotCrystallised, 17);
    EXPECT_EQ(Current_LgfO2, -1000);
    EXPECT_EQ(t().dQFM, -1000);
    EXPECT_EQ(t().Cumulative_Assemblage.Name, "Sample1_Cumulate");
    EXPECT_EQ(t().Phenocryst_Assemblage.Name, "Sample1_Phenocryst");
    EXPECT_EQ(t().EruptedMeltComposition, NewAnalysis("Melt", "EruptedMeltComposition"));

    // The parameters file of the series is written before the conversions.
    EXPECT_EQ(writer.calls, std::vector<std::string>{"parameters"});
    // LastTemp as the writer saw it was still in degrees Celsius. A move of the write behind the
    // conversions would put kelvin and fractions into a file meant to repeat what was entered.
    EXPECT_EQ(writer.lastTempSeen, 1100);
    // The worker's own copy of the settings is untouched.
    EXPECT_EQ(t().RunSettings.Param.stop_conditions.LastTemp, 1100);
}

// Both thresholds are entered as multiples of the step in percent and come out in kelvin, with
// floors of 3 K and 0.1 K that keep a small step from making them too tight. For the last value,
// 0.5 % x 2000 gives 10 K, well above its floor. Tbig goes on into NoSolutionTest, where it sets
// the allowed temperature gap.
TEST_F(FracDriver, LargeErrorAndDissolutionThresholdsHaveFloors) {
    struct Case {
        double step, large, dissolve, Tbig, Tdiss;
    };
    // 0.5 % x 100 = 0.5 K -> 3 K; 0.5 % x 1000 = 5 K; 0.5 % x 10 = 0.05 K -> 0.1 K.
    for (const Case& c : std::vector<Case>{{0.5, 100, 10, 3, 0.1}, {0.5, 1000, 2000, 5, 10}}) {
        SCOPED_TRACE(c.large);
        Fresh();
        t().RunSettings.Param.CalcStep = c.step;
        t().RunSettings.Param.Large_T_Error_Threshold = c.large;
        t().RunSettings.Param.DissolveTrigger_Threshhold = c.dissolve;
        ASSERT_TRUE(GuardsAndSetUp());
        EXPECT_DOUBLE_EQ(t().Tbig, c.Tbig);
        EXPECT_DOUBLE_EQ(t().Tdiss, c.Tdiss);
    }
}

// The user asked for separate iron species and no buffer, which needs both oxides. With one of
// them at 0 the set-up changes to a buffer: "Fe3=0" when Fe2O3 is missing, "MH" when FeO is
// missing. The entered shift of 1.5 is dropped along with it, since it was not meant for that
// buffer.
TEST_F(FracDriver, AMeltWithoutOneIronSpeciesRunsOnABuffer) {
    struct Case {
        double Fe2O3, FeO;
        const char* buffer;
    };
    for (const Case& c : std::vector<Case>{{0, 9, "Fe3=0"}, {9, 0, "MH"}}) {
        SCOPED_TRACE(c.buffer);
        Fresh();
        TFugacity_control& f = t().RunSettings.Param.fugacity;
        f.buffer = false;
        f.Fe3_separate = true;
        f.BufShift = 1.5;
        Melt().Val[oFe2O3] = c.Fe2O3;
        // In the second case FeO is 0 and the melt still passes the iron guard, because Fe2O3 is
        // 9. The refused melt without iron has both at 0.
        Melt().Val[oFeO] = c.FeO;
        ASSERT_TRUE(GuardsAndSetUp());
        EXPECT_TRUE(Calc_Param.fugacity.buffer);
        EXPECT_FALSE(Calc_Param.fugacity.Fe3_separate);
        EXPECT_EQ(Calc_Param.fugacity.BufShift, 0);
        ASSERT_NE(Calc_Param.fugacity.NBuf, nullptr);
        EXPECT_EQ(Calc_Param.fugacity.NBuf->name, c.buffer);
    }
}

// With both options on, the stop conditions of the sample replace those of the run as a whole:
// StopFrac, true in the defaults, ends up false although the test does not clear it. The
// replacement comes before the conversion, so the sample's 1150 is converted too, to 1423.15.
TEST_F(FracDriver, TheSamplesStopConditionsWhenReadFromTheWholeFile) {
    t().RunSettings.Options.StopParamsFromFile = true;
    t().RunSettings.Options.WholeFile = true;
    t().Current_Assemblage.Stop_conditions.StopTemp = true;
    t().Current_Assemblage.Stop_conditions.LastTemp = 1150;
    ASSERT_TRUE(GuardsAndSetUp());
    EXPECT_TRUE(Calc_Param.stop_conditions.StopTemp);
    EXPECT_FALSE(Calc_Param.stop_conditions.StopFrac);
    EXPECT_DOUBLE_EQ(Calc_Param.stop_conditions.LastTemp, 1423.15);
}

TEST_F(FracDriver, EveryAnalysisOfASeriesConvertsAFreshCopyOnce) {
    // Two analyses of one series, each on its own worker with the settings as
    // entered; each stops on request right after its set-up.
    for (int analysis = 1; analysis <= 2; ++analysis) {
        SCOPED_TRACE(analysis);
        Fresh();
        t().FirstAnalysis = analysis == 1;
        // The request is made before the run begins. The set-up is still carried out, which is
        // what this test looks at, and the run then ends without a message.
        t().Terminate();
        t().RunHere();
        EXPECT_DOUBLE_EQ(Calc_Param.stop_conditions.LastTemp, 1373.15);
        EXPECT_DOUBLE_EQ(Calc_Param.stop_conditions.LastFrac, 0.1);
        EXPECT_DOUBLE_EQ(Calc_Param.CalcStep, 0.005);
        // 0.001 kbar x 1000 = 1 bar. A second conversion would give 1000 here, and LastFrac above
        // would be 0.001 instead of 0.1.
        EXPECT_EQ(t().Current_Assemblage.Parameters.pressure.value, 1);
        EXPECT_EQ(t().Mineral_Options[phOlivine].Frac_Percent, 1);
        EXPECT_TRUE(SameSettings(t().RunSettings, settings));
        EXPECT_TRUE(Boxes().empty());
    }

    // A worker on its own thread converts its own copy only.
    InstallRunSettings(settings);
    Fresh();
    t().Terminate();
    t().Start();
    t().WaitFor();
    // Still as entered, although the worker has converted its settings in the meantime: Calc_Param
    // belongs to the thread that installed it. If it were shared, LastTemp would read 1373.15
    // here.
    EXPECT_EQ(Calc_Param, settings.Param);
}

// Rows 2 and 3 both start at 30 %, so it would be open which pressure applies from there. The
// message names the extent as entered, 30 and not 0.3. FirstAnalysis is set so that the parameters
// file would be due if the run got that far.
TEST_F(FracDriver, TwoPathRowsAtOneFractionAreRefusedBeforeAnythingIsWritten) {
    TPressureSettings& ps = t().Current_Assemblage.Parameters.pressure;
    ps.value = 3;
    ps.Pressure_step = true;
    ps.steps[2][1] = 2;
    ps.steps[2][2] = 30;
    ps.steps[3][1] = 1;
    ps.steps[3][2] = 30;
    t().FirstAnalysis = true;
    t().RunHere();
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Two rows of the pressure path have the same extent of "
                                                "crystallisation (30 %). Please correct the pressure path"});
    // The series ends, and neither the run description nor the parameters file was written.
    EXPECT_TRUE(t().TerminateAllAnalyses);
    EXPECT_TRUE(writer.calls.empty());
    EXPECT_EQ(window.Count(Kind::Output), 0u);
}

// ---------------------------------------------------------------------------
// Snapshots, no-solution test, end of a run

TEST_F(FracDriver, RestoringASnapshotGivesBackTheSavedStateAndKeepsTheSnapshot) {
    // Different assemblages are filled to different lengths before saving: two phases in the
    // current one, one in the cumulate, none among the phenocrysts. The restore then has to bring
    // back sizes as well as values.
    t().Current_Assemblage.Data.push_back(NewAnalysis("Olivine", "Sample1"));
    t().Cumulative_Assemblage.Data.push_back(NewAnalysis("Olivine", "Sample1"));
    t().per_eq[0] = 0.9;
    t().per[1] = 0.1;
    t().Temperature[1] = 1500;
    t().MinCompParam[1] = 0.9;
    t().SaveStepState();
    // A separate copy made by the test, so that the comparison does not depend on the snapshot it
    // is checking.
    const TAssemblage current = t().Current_Assemblage;

    // The second round spoils the state again and restores from the same snapshot. If the restore
    // moved the data out of the snapshot instead of copying it, the first round would pass and
    // this one would fail.
    for (int round = 0; round < 2; ++round) {
        t().per_eq[0] = 0.5;
        t().per[1] = 0.5;
        t().Temperature[1] = 1400;
        t().MinCompParam[1] = 0.8;
        t().Current_Assemblage.Data[1].Val[oMgO] = 7;
        // One assemblage is emptied and another one grows, so the restore has to both refill and
        // shorten.
        t().Cumulative_Assemblage.Data.clear();
        t().Phenocryst_Assemblage.Data.push_back(NewAnalysis("Olivine", "x"));
        t().RestoreStepState();
        EXPECT_EQ(t().per_eq[0], 0.9);
        EXPECT_EQ(t().per[1], 0.1);
        EXPECT_EQ(t().Temperature[1], 1500);
        EXPECT_EQ(t().MinCompParam[1], 0.9);
        EXPECT_EQ(t().Current_Assemblage, current);
        EXPECT_EQ(t().Cumulative_Assemblage.Data.size(), 1u);
        EXPECT_TRUE(t().Phenocryst_Assemblage.Data.empty());
    }
}

// The liquidus mineral is number 1, and number 2 is held with half of the magma. A held mineral
// may lie below the liquidus by a limit that grows as the melt shrinks; beyond it the test sets
// StopFlag and leaves its text in ErrorMessage, to be shown later.
TEST_F(FracDriver, NoSolutionWhenAHeldMineralFallsFarBelowTheLiquidus) {
    TFracThread& r = t();
    r.MineralHasModel[1] = r.MineralHasModel[2] = true;
    r.CurrentMineralNumber = 1;
    r.Tbig = 3;
    r.per_eq[0] = 0.5;
    r.per_eq[2] = 0.5;
    // magma 1, melt 0.5: the limit is 2 x 3 x 1 / 0.5 = 12 K.
    r.Temperature[1] = 1473.15;
    // Exactly at the limit, which is still allowed. The next step goes 1 K further and is not.
    r.Temperature[2] = r.Temperature[1] - 12;
    EXPECT_FALSE(r.NoSolutionTest());
    EXPECT_FALSE(r.StopFlag);

    r.Temperature[2] = r.Temperature[1] - 13;
    EXPECT_TRUE(r.NoSolutionTest());
    EXPECT_TRUE(r.StopFlag);
    // The text gives temperatures in degrees Celsius: 1473.15 K is 1200.0, and 13 K less is
    // 1187.0. Olivine is listed with 0.000 % because per_eq[1] was not set.
    EXPECT_EQ(ErrorMessage,
              "Calculations stopped as there is no solution possible for this extent of fractionation with the "
              "current set of models and parameters: \r\r"
              "Olivine: 0.000 % in magma; Melt: 50.000 %; T: 1200.0\r"
              "Plagioclase: 50.000 % in magma; Melt: 50.000 %; T: 1187.0\r\r"
              "You can try to increase the extent of fractionation for Olivine or Plagioclase, if they are < 100%, "
              "or change the models");
}

// Three phases lie hundreds of kelvin below the liquidus, and each fails another condition of the
// test: number 3 is held but has no model, the fluid is held and has a model but is a saturation
// phase, and number 4 has a model but nothing of it is held. Taken into account, any of them would
// stop the run.
TEST_F(FracDriver, TheNoSolutionTestSkipsMineralsThatCannotDissolve) {
    TFracThread& r = t();
    r.CurrentMineralNumber = 1;
    r.Tbig = 3;
    r.per_eq[0] = 0.5;
    r.Temperature[1] = 1473.15;
    r.MineralHasModel[1] = true;
    r.per_eq[3] = 0.1;  // clinopyroxene held, but its model was excluded
    r.Temperature[3] = 1000;
    r.MineralHasModel[phFluid] = true;  // a saturation phase
    r.per_eq[phFluid] = 0.1;
    r.Temperature[phFluid] = 0;
    r.MineralHasModel[4] = true;  // orthopyroxene not held
    r.Temperature[4] = 1000;
    EXPECT_FALSE(r.NoSolutionTest());
    EXPECT_FALSE(r.StopFlag);
}

// The state was changed from 0.9 to 0.8 after the snapshot, as by a step that then fails.
// StopHandling shows the text with the name of the sample, empties ErrorMessage, sets StopFlag and
// goes back to 0.9, so the output that follows describes the last good state.
TEST_F(FracDriver, StopHandlingShowsTheMessageAndPutsTheSnapshotBack) {
    t().per_eq[0] = 0.9;
    t().SaveStepState();
    t().per_eq[0] = 0.8;
    ErrorMessage = "Something went wrong";
    t().StopHandling();
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Something went wrong. Analysis: \"Sample1\""});
    EXPECT_TRUE(ErrorMessage.empty());
    EXPECT_TRUE(t().StopFlag);
    EXPECT_EQ(t().per_eq[0], 0.9);
}

TEST_F(FracDriver, AMessageLeftAtTheEndIsShownWithTheSample) {
    ErrorMessage = "Note";
    t().FinishAnalysis();
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Note. Analysis Sample1"});
    EXPECT_TRUE(ErrorMessage.empty());
    // The second call finds the text already cleared and shows nothing, so the number of boxes
    // stays at 1. A message shown once must not come up again for the next sample.
    t().FinishAnalysis();
    EXPECT_EQ(Boxes().size(), 1u);
}

// HandleRunException turns whatever ended a run into message boxes. Three sources feed the text:
// the type of the exception, ErrorMessage for what the calculation left behind, and NewLine_Print
// for what a writer left behind. The table gives one row for each combination that matters.
TEST_F(FracDriver, EveryKindOfFailureHasItsMessage) {
    const std::string report = "\rPlease report to Kelvatun Support";
    struct Case {
        const char* what;
        // Stored as a function that makes the exception, because HandleRunException takes an
        // exception_ptr, the form in which a caught exception of any type can be handed on.
        std::function<std::exception_ptr()> failure;
        std::string errorMessage, newLinePrint;
        bool developer;
        std::vector<std::string> boxes;
    };
    // The fatal-error cases pin down how the closing notice is joined: it is added when the text
    // lacks it, not repeated when the text has it with or without a full stop or with another
    // capital, and stands alone when there is no text. In the overflow case the leftover text
    // comes as a second box after the general one.
    const std::vector<Case> cases = {
        {"fatal error", [] { return std::make_exception_ptr(FatalError()); }, "The melt ran out", "", false,
         {"The melt ran out. Calculation aborted. Analysis: \"Sample1\""}},
        {"fatal error in developer mode", [] { return std::make_exception_ptr(FatalError()); }, "The melt ran out", "",
         true, {"The melt ran out. Calculation aborted. Analysis: \"Sample1\"; MainLoop"}},
        // A text that already closes with the notice gets it once.
        {"fatal error whose text says it aborted", [] { return std::make_exception_ptr(FatalError()); },
         "No liquidus. Called from Tmax.\rCalculation aborted.", "", false,
         {"No liquidus. Called from Tmax.\rCalculation aborted. Analysis: \"Sample1\""}},
        {"fatal error whose text says it aborted, without the point", [] { return std::make_exception_ptr(FatalError()); },
         "The melt ran out. Calculation Aborted", "", false,
         {"The melt ran out. Calculation Aborted. Analysis: \"Sample1\""}},
        {"fatal error without a text", [] { return std::make_exception_ptr(FatalError()); }, "", "", false,
         {"Calculation aborted. Analysis: \"Sample1\""}},
        // A writer raises its text again.
        {"input/output error of a writer",
         [] { return std::make_exception_ptr(EInOutError("Could not write to Klv_Otpt_FRAC.csv")); }, "",
         "Could not write to Klv_Otpt_FRAC.csv", false, {"Could not write to Klv_Otpt_FRAC.csv"}},
        // A file without a writer's text of its own (the run-parameter file): its name and the reason follow.
        {"input/output error",
         [] {
             // The second argument is the system's error number. This case leaves NewLine_Print
             // empty, so the handler has to build its message from the exception itself.
             return std::make_exception_ptr(EInOutError("/data/Klv_Otpt_FRAC___calc_param.csv: File too large", EFBIG));
         },
         "", "", false,
         {"An Input/Output error with Sample1. Calculation aborted. Could not write "
          "/data/Klv_Otpt_FRAC___calc_param.csv: File too large."}},
        {"invalid floating point operation", [] { return std::make_exception_ptr(std::domain_error("x")); }, "", "",
         false, {"An invalid floating point operation error with Sample1. Calculation aborted." + report}},
        {"floating point overflow", [] { return std::make_exception_ptr(std::overflow_error("x")); }, "Details", "",
         false, {"A floating point math error with Sample1. Calculation aborted.", "Details"}},
        {"floating point underflow", [] { return std::make_exception_ptr(std::underflow_error("x")); }, "", "", false,
         {"A floating point math error with Sample1. Calculation aborted."}},
        {"range error", [] { return std::make_exception_ptr(ERangeError("x")); }, "", "", false,
         {"An integer math calculation error with Sample1. Calculation aborted."}},
        {"memory", [] { return std::make_exception_ptr(std::bad_alloc()); }, "", "", false,
         {"A dynamic memory allocation or invalid pointer operation error with Sample1. Calculation aborted." +
          report}},
        {"call through nothing", [] { return std::make_exception_ptr(std::bad_function_call()); }, "", "", false,
         {"An access violation or invalid pointer operation error with Sample1. Calculation aborted." + report}},
        {"no minerals left", [] { return std::make_exception_ptr(ENoMineralsLeft()); }, "", "", false,
         {"No minerals left in calculations with Sample1. Calculation aborted."}},
        {"sulfur redox", [] { return std::make_exception_ptr(ES6_failed()); }, "", "", false,
         {"Calculation of S oxidation state failed with Sample1. Calculation aborted."}},
        {"stopped on request", [] { return std::make_exception_ptr(ETTerminate()); }, "", "", false, {}},
        {"anything else", [] { return std::make_exception_ptr(std::runtime_error("odd")); }, "", "", false,
         {"An unexpected error with Sample1. Calculation aborted.\rodd"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window.Clear();
        DeveloperMode = c.developer;
        // One worker serves all the cases, so ErrorMessage and NewLine_Print are set anew for
        // each, also when they are empty. Otherwise a text from the case before could slip into
        // the next box.
        ErrorMessage = c.errorMessage;
        t().NewLine_Print = c.newLinePrint;
        t().HandleRunException(c.failure());
        EXPECT_EQ(Boxes(), c.boxes);
    }
    // DeveloperMode outlives the fixture. It is put back here so that the tests after this one do
    // not get the additional text and checks of that mode.
    DeveloperMode = false;
}

// The assemblage holds an olivine but no melt. The run ends with the range-error message for this
// sample, the series may go on, and UnhandledError stays empty because the failure was dealt with
// inside the run.
TEST_F(FracDriver, ASampleWithoutMeltEndsWithARangeError) {
    t().Current_Assemblage.Data = {NewAnalysis("Olivine", "Sample1")};
    t().RunHere();
    EXPECT_EQ(Boxes(), std::vector<std::string>{"An integer math calculation error with Sample1. Calculation aborted."});
    EXPECT_FALSE(t().TerminateAllAnalyses);
    EXPECT_EQ(t().UnhandledError(), "");
}


// ---------------------------------------------------------------------------
// Whole runs of the default melt with "Ford et al. 1983" olivine

// Counts the rows of the result files and keeps the run state of every output.
struct RunRecorder : TFracResultWriter {
    struct Row {
        double melt, olivineCumulate, olivineHeld, liquidus, Fo, density, lnViscosity;
    };
    std::vector<Row> rows;
    int minerals = 0;
    std::function<void(TFracThread&, int)> onExport;
    void PrintParametersFile_Fr(TFracThread&, const TParameters&) override {}
    void PrintFileForExport(TFracThread& t) override {
        // The liquidus is the temperature of the mineral that is on the liquidus at this moment,
        // so in runs with several minerals the column can change from one mineral to another.
        rows.push_back({t.per_eq[0], t.per[phOlivine], t.per_eq[phOlivine], t.Temperature[t.CurrentMineralNumber],
                        t.MinCompParam[phOlivine], Melt_Density, Melt_LnViscosity});
        // The hook comes after the row is stored and receives the new number of rows, so a hook
        // that throws at n == 2 leaves two rows behind. Tests use it to count, to look into the
        // worker or to make the writing fail.
        if (onExport) onExport(t, static_cast<int>(rows.size()));
    }
    void PrintMineralFiles_Fr(TFracThread&) override { ++minerals; }
};

class FracWholeRun : public FracDriver {
protected:
    void SetUp() override {
        FracDriver::SetUp();
        // Fresh sets the writer back to the plain one. A test that calls it again has to repeat
        // this assignment, or its rows stay empty.
        t().ResultWriter = &rows;
    }
    void Run() { t().RunHere(); }
    // A melt whose iron is given in both forms, kept closed for oxygen (test
    // choice: the default melt's FeO split 1.5 wt% Fe2O3 + the rest as FeO).
    void ClosedForOxygen() {
        // Both oxides have to be above 0 here, or the set-up would switch to a buffer. A buffered
        // melt can exchange oxygen with its surroundings, so a balance that includes oxygen needs
        // this closed case.
        TFugacity_control& f = t().RunSettings.Param.fugacity;
        f.buffer = false;
        f.Fe3_separate = true;
        Melt().Val[oFe2O3] = 1.5;
        // 0.8998 is the mass of FeO that holds the same iron as one unit of Fe2O3: 1.5 x 0.8998 =
        // 1.3497, which leaves 7.6503 wt% FeO.
        Melt().Val[oFeO] = 9.0 - 1.5 * 0.8998;  // the same total iron as 9 wt% FeO
    }
    RunRecorder rows;
};

// Checks the course of a complete run and not single results: the melt and the liquidus have to
// fall from row to row, and the share of crystals has to match the melt lost. This catches a step
// that is booked twice or left out.
TEST_F(FracWholeRun, TheDefaultMeltCrystallisesOlivineStepByStepUntilItsStopCondition) {
    Run();
    EXPECT_TRUE(Boxes().empty()) << (Boxes().empty() ? "" : Boxes()[0]);
    EXPECT_FALSE(t().TerminateAllAnalyses);
    EXPECT_EQ(t().CurrentMineralNumber, phOlivine);
    // The starting row, one row per 1 % crystallised, and the final row.
    ASSERT_GE(rows.rows.size(), 11u);
    EXPECT_EQ(rows.minerals, static_cast<int>(rows.rows.size()));
    EXPECT_EQ(rows.rows.front().melt, 1.0);
    // Every row, the starting one too, carries the melt's density and viscosity:
    // a basalt near its liquidus is 2.5-2.9 g/cm3 and 1-10^4 Pa s (ln of poise 2.3-11.5).
    for (const RunRecorder::Row& row : rows.rows) {
        EXPECT_GT(row.density, 2.5);
        EXPECT_LT(row.density, 2.9);
        EXPECT_GT(row.lnViscosity, 2.3);
        EXPECT_LT(row.lnViscosity, 11.5);
    }
    for (std::size_t i = 1; i < rows.rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LT(rows.rows[i].melt, rows.rows[i - 1].melt);
        EXPECT_LT(rows.rows[i].liquidus, rows.rows[i - 1].liquidus);
        if (i >= 2) {
            EXPECT_LE(rows.rows[i].Fo, rows.rows[i - 1].Fo + 1e-12);
        }
        // Olivine is fractionated in full: nothing is held, melt + cumulate = 1.
        EXPECT_EQ(rows.rows[i].olivineHeld, 0.0);
        EXPECT_NEAR(rows.rows[i].melt + rows.rows[i].olivineCumulate, 1.0, 1e-12);
    }
    // Stopped at 10 % crystallised, within one step (0.5 % of the melt).
    const double crystallised = 1 - t().per_eq[0];
    EXPECT_GE(crystallised, 0.1);
    EXPECT_LT(crystallised, 0.1 + 0.005);
    EXPECT_GT(t().MinCompParam[phOlivine], 0.8);
    EXPECT_LT(t().MinCompParam[phOlivine], 0.95);
    const std::vector<std::string> report = window.Texts(Kind::Output);
    EXPECT_NE(std::find(report.begin(), report.end(), "                    The final composition:"), report.end());
}

TEST_F(FracWholeRun, WithNothingFractionatedTheMagmaKeepsItsStartingComposition) {
    ClosedForOxygen();
    // The crystals now stay in per_eq and per remains 0. Melt and crystals together are still the
    // starting magma, which is what the rest of the test verifies.
    t().RunSettings.MineralOptions[phOlivine].Frac_Percent = 0;
    DeveloperMode = true;  // the run checks its magma after every step
    Run();
    DeveloperMode = false;
    EXPECT_TRUE(Boxes().empty()) << (Boxes().empty() ? "" : Boxes()[0]);
    EXPECT_GT(t().per_eq[phOlivine], 0.09);
    EXPECT_EQ(t().per[phOlivine], 0.0);
    // The developer check reports a drift as a line that begins with this text. rfind with
    // position 0 matches at the beginning only, so other debug lines are let through.
    for (const std::string& line : window.Texts(Kind::DebugOutput))
        EXPECT_EQ(line.rfind("MagmaComp check", 0), std::string::npos) << line;
    TAnalysis magma = t().StartingMagma;
    t().CalcMagmaComp(magma);
    for (int i = 1; i <= ElementsNo; ++i) {
        SCOPED_TRACE(i);
        // The tolerance is relative for values above 1 and absolute below: a start value of 50 may
        // differ by 5e-11, an oxide at 0 by 1e-12. A purely relative one would demand exact
        // equality for elements that are absent.
        EXPECT_NEAR(magma.Val[i], t().StartingMagma.Val[i], 1e-12 * std::max(1.0, t().StartingMagma.Val[i]));
    }
}

// With full fractionation the cumulate holds all the crystals, so melt share x melt plus cumulate
// share x cumulate has to equal the starting melt for each element. Oxygen is kept among the
// volatiles and gets its own check, which is why the run is closed for it.
TEST_F(FracWholeRun, WithEverythingFractionatedMeltAndCumulateGiveBackTheStart) {
    ClosedForOxygen();
    Run();
    EXPECT_TRUE(Boxes().empty()) << (Boxes().empty() ? "" : Boxes()[0]);
    const TAnalysis& melt = Melt();
    const TAnalysis cumulate = GetPhaseAnalysis(t().Cumulative_Assemblage, "Olivine");
    const double m = t().per_eq[0], c = t().per[phOlivine];
    EXPECT_NEAR(m + c, 1.0, 1e-12);
    for (int i = 1; i <= ElementsNo; ++i) {
        SCOPED_TRACE(i);
        const double start = t().StartingMelt.Val[i];
        EXPECT_NEAR(m * melt.Val[i] + c * cumulate.Val[i], start, 1e-12 * std::max(1.0, start));
    }
    const double startO = t().StartingMelt.Volatiles[vO].value;
    EXPECT_NEAR(m * melt.Volatiles[vO].value + c * cumulate.Volatiles[vO].value, startO, 1e-12 * startO);
}

// A limit of 0 % is met before the first step. No crystals form, so the second row still shows a
// melt share of 1.0.
TEST_F(FracWholeRun, ARunThatStartsAtItsStopConditionWritesOneOutput) {
    t().RunSettings.Param.stop_conditions.LastFrac = 0;  // the program default
    Run();
    EXPECT_TRUE(Boxes().empty());
    // The starting row and one output of the starting state.
    ASSERT_EQ(rows.rows.size(), 2u);
    EXPECT_EQ(rows.rows[1].melt, 1.0);
}

// With StopFrac cleared nothing ends the run but the limit on main loop cycles. The message comes
// as a box, yet the final output is still written, and its melt share is that of the last step:
// 0.995 x 0.995 x 0.995 = 0.985075.
TEST_F(FracWholeRun, ARunWithoutEndStopsAtTheStepLimit) {
    t().RunSettings.Param.stop_conditions.StopFrac = false;  // no stop condition
    t().MaxMainLoopCycles = 3;                                // test choice
    Run();
    EXPECT_EQ(Boxes(), std::vector<std::string>{"The run has made 3 calculation steps without reaching a stop "
                                                "condition. Calculations stopped. Analysis Sample1"});
    // Three steps of 0.5 % of the melt, then the final output.
    EXPECT_NEAR(t().per_eq[0], 0.995 * 0.995 * 0.995, 1e-12);
    EXPECT_EQ(rows.rows.back().melt, t().per_eq[0]);
}

// "Ford et al. 1983" olivine whose liquidus stays at 1200 C whatever the melt.
struct FixedLiquidusOlivine : TModelOlivine_Ford1983 {
    void Get_Temperature(const TAssemblage&, std::string_view, double& T) override { T = 1473.15; }
};

TEST_F(FracWholeRun, ALiquidusThatNeverFallsOnAPressurePathStopsAtTheStepLimit) {
    // On a pressure path the passes of a step go on while the liquidus has not
    // fallen below that of the last output: here it never does.
    FixedLiquidusOlivine olivine;
    t().RunSettings.Models[phOlivine] = &olivine;
    TPressureSettings& ps = t().Current_Assemblage.Parameters.pressure;
    ps.value = 2;
    ps.Pressure_step = true;
    // The second row applies from 50 % crystallised. Forty steps leave 0.818 of the melt, about 18
    // % crystallised, so the run ends before that row is reached.
    ps.steps[2][1] = 1;
    ps.steps[2][2] = 50;
    t().RunSettings.Param.stop_conditions.StopFrac = false;  // no stop condition
    t().MaxMainLoopCycles = 40;                               // test choice
    Run();
    EXPECT_EQ(Boxes(), std::vector<std::string>{"The run has made 40 calculation steps without reaching a stop "
                                                "condition. Calculations stopped. Analysis Sample1"});
    EXPECT_NEAR(t().per_eq[0], std::pow(0.995, 40), 1e-12);
}

// The first run leaves converted settings and results in the variables of this thread. The second
// worker must not pick up any of them, so melt and liquidus are compared for exact equality and
// not within a tolerance.
TEST_F(FracWholeRun, TheSecondAnalysisOfASeriesRunsLikeTheFirst) {
    Run();
    const std::vector<RunRecorder::Row> first = rows.rows;
    rows.rows.clear();
    Fresh();
    t().ResultWriter = &rows;
    Run();
    ASSERT_EQ(rows.rows.size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(rows.rows[i].melt, first[i].melt);
        EXPECT_EQ(rows.rows[i].liquidus, first[i].liquidus);
    }
}

TEST_F(FracWholeRun, AnInterruptionEndsTheRunWithinAStep) {
    t().RunSettings.Param.stop_conditions.LastFrac = 90;  // far away
    // Written by the worker's thread and read by this one while the run goes on, hence atomic. The
    // vector of rows is not protected like this and is read only after WaitFor.
    std::atomic<int> exported{0};
    rows.onExport = [&](TFracThread&, int n) { exported = n; };
    t().Start();
    while (exported.load() < 3 && !t().Finished()) std::this_thread::yield();
    const int before = exported.load();
    t().Terminate();
    t().WaitFor();
    EXPECT_TRUE(t().Finished());
    // At most the final output of the state before the interrupted pass.
    EXPECT_LE(static_cast<int>(rows.rows.size()), before + 1);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(t().UnhandledError(), "");
}

// A mineral model that fails in a chosen way.
struct FailingModel : TModel {
    std::function<void()> fail;
    void Get_Temperature(const TAssemblage&, std::string_view, double&) override { fail(); }
};

TEST_F(FracWholeRun, FailuresInsideTheRunEndItWithTheirMessage) {
    struct Case {
        const char* what;
        std::function<void()> fail;
        std::string box;
    };
    // The three kinds end differently. Memory failure and fatal error go straight to the handler.
    // EModelError_GetT drops the mineral from the run, and as olivine is the only one chosen, the
    // message is about no minerals being left and not about the model's own text.
    const std::vector<Case> cases = {
        {"memory", [] { throw std::bad_alloc(); },
         "A dynamic memory allocation or invalid pointer operation error with Sample1. Calculation aborted.\r"
         "Please report to Kelvatun Support"},
        {"the only model fails", [] { throw EModelError_GetT("no liquidus"); },
         "No minerals left in calculations with Sample1. Calculation aborted."},
        {"a fatal error", [] { RaiseFatalError("The model gave up"); },
         "The model gave up. Calculation aborted. Analysis: \"Sample1\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window.Clear();
        rows.rows.clear();
        // The settings hold a pointer to this local model, so it is declared before the run that
        // uses it; the next pass replaces the worker, and with it the pointer.
        FailingModel model;
        model.fail = c.fail;
        Fresh();
        t().ResultWriter = &rows;
        t().RunSettings.Models[phOlivine] = &model;
        Run();
        const std::vector<std::string> boxes = Boxes();
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.back(), c.box);
        // The model fails before the starting row is written, so there is nothing to export, and
        // no final output follows either.
        EXPECT_TRUE(rows.rows.empty());
        EXPECT_FALSE(t().TerminateAllAnalyses);
    }
}

// The recorder throws at its second call, in the middle of a run. NewLine_Print carries the text
// to the handler, which shows it alone and without the name of the sample.
TEST_F(FracWholeRun, AWriteFailureEndsTheRunWithTheWritersText) {
    rows.onExport = [](TFracThread& th, int n) {
        if (n == 2) {
            th.NewLine_Print = "Could not write to Klv_Otpt_FRAC.csv";
            throw EInOutError(th.NewLine_Print);  // as the writer raises it again
        }
    };
    Run();
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Could not write to Klv_Otpt_FRAC.csv"});
    EXPECT_EQ(rows.rows.size(), 2u);  // no final output after the failure
}

}  // namespace

// ---------------------------------------------------------------------------
// Several minerals: olivine, plagioclase and clinopyroxene chosen

namespace {

// Adds plagioclase and clinopyroxene to the default olivine. The additions go into the present
// worker and not into the fixture's settings, so a test that calls Fresh has to carry them over by
// itself.
class FracThreeMinerals : public FracWholeRun {
protected:
    void SetUp() override {
        FracWholeRun::SetUp();
        TRunSettings& s = t().RunSettings;
        s.Models[phPlagioclase] = PhaseModels(phPlagioclase).getModelByName("Ariskin et al. 1993");
        s.Models[phClinopyroxene] = PhaseModels(phClinopyroxene).getModelByName("Ariskin et al. 1993");
        // A name that is not registered would give a null entry, which the driver reads as
        // "mineral not chosen". The tests would then go on with fewer minerals and mean something
        // else; a fatal failure in SetUp keeps the test body from running.
        ASSERT_NE(s.Models[phPlagioclase], nullptr);
        ASSERT_NE(s.Models[phClinopyroxene], nullptr);
        s.Param.stop_conditions.LastFrac = 60;  // test choice: far enough for the cotectics
        s.Param.output_conditions.IntofFrac = 5;
        ClosedForOxygen();
        // Keeps the liquidus mineral at each output, which shows the order in which the minerals
        // take over.
        rows.onExport = [this](TFracThread& th, int) { liquidusMinerals.push_back(th.CurrentMineralNumber); };
    }
    std::vector<int> liquidusMinerals;
};

}  // namespace

TEST_F(FracThreeMinerals, CrystallisesMoreThanOneMineralInTurnAndConservesMass) {
    Run();
    EXPECT_TRUE(Boxes().empty()) << (Boxes().empty() ? "" : Boxes()[0]);

    // Olivine first, then at least one other mineral joins it.
    ASSERT_FALSE(liquidusMinerals.empty());
    EXPECT_EQ(liquidusMinerals.front(), phOlivine);
    // Counts the minerals with something in the cumulate. Two are enough, so the test does not
    // depend on which of the others joins olivine first.
    int crystallised = 0;
    for (int m : {phOlivine, phPlagioclase, phClinopyroxene})
        if (t().per[m] > 0) ++crystallised;
    EXPECT_GE(crystallised, 2);
    EXPECT_GE(1 - t().per_eq[0], 0.6);

    // Everything is fractionated: the melt and the cumulates give back the start.
    double total = t().per_eq[0];
    // The sum goes over all phases, held and fractionated, and not just over the three chosen, so
    // that a share booked on a wrong phase would not go unnoticed.
    for (int m = 1; m <= MineralsNo; ++m) total += t().per[m] + t().per_eq[m];
    EXPECT_NEAR(total, 1.0, 1e-12);
    for (int i = 1; i <= ElementsNo; ++i) {
        SCOPED_TRACE(i);
        // Each mineral's cumulate is one analysis that averages what has been added to it, and it
        // is weighted here with its total share. Minerals with a share of 0 are left out, since
        // they may have no analysis in the cumulate.
        double sum = t().per_eq[0] * Melt().Val[i];
        for (int m : {phOlivine, phPlagioclase, phClinopyroxene})
            if (t().per[m] > 0)
                sum += t().per[m] * GetPhaseAnalysis(t().Cumulative_Assemblage, Phase_Names[m]).Val[i];
        const double start = t().StartingMelt.Val[i];
        EXPECT_NEAR(sum, start, 1e-11 * std::max(1.0, start));
    }
}

// With nothing fractionated the magma keeps its starting composition: the
// developer check of the magma runs after every step (it runs only while no
// mineral is fractionated) and finds no drift.
TEST_F(FracThreeMinerals, WithNothingFractionatedTheMagmaCheckFindsNoDrift) {
    // One mineral with a value above 0 would switch the developer check off, and the search for
    // its lines below would then pass without meaning anything. The expectation on
    // AnyMineralFractionated guards against that.
    for (int m : {phOlivine, phPlagioclase, phClinopyroxene}) t().RunSettings.MineralOptions[m].Frac_Percent = 0;
    t().RunSettings.Param.stop_conditions.LastFrac = 30;  // test choice
    DeveloperMode = true;
    Run();
    DeveloperMode = false;
    EXPECT_TRUE(Boxes().empty()) << (Boxes().empty() ? "" : Boxes()[0]);
    EXPECT_FALSE(t().AnyMineralFractionated);
    int held = 0;
    for (int m : {phOlivine, phPlagioclase, phClinopyroxene}) {
        EXPECT_EQ(t().per[m], 0.0);
        if (t().per_eq[m] > 0) ++held;
    }
    EXPECT_GE(held, 2);
    EXPECT_GE(1 - t().per_eq[0], 0.3);
    for (const std::string& line : window.Texts(Kind::DebugOutput))
        EXPECT_EQ(line.rfind("MagmaComp check", 0), std::string::npos) << line;
    TAnalysis magma = t().StartingMagma;
    t().CalcMagmaComp(magma);
    for (int i = 1; i <= ElementsNo; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(magma.Val[i], t().StartingMagma.Val[i], 1e-12 * std::max(1.0, t().StartingMagma.Val[i]));
    }
}

// ---------------------------------------------------------------------------
// A mineral whose model cannot give its composition leaves the run

namespace {

// "Ford et al. 1983" olivine whose composition fails after a number of calls,
// by the model's exception or by a negative MgO.
struct FailingCompositionOlivine : TModelOlivine_Ford1983 {
    int callsBeforeFailure = 0;
    bool negative = false;
    int calls = 0;
    void Get_Mineral_Composition(TAssemblage& A, double T, double& fo) override {
        // The flag has to be tested first: while a solution is being sought the right side is not
        // evaluated, so the solver's trial calls neither count nor fail. The failure therefore
        // hits a composition that the run itself asked for.
        if (Flag_FindSolution || ++calls <= callsBeforeFailure) {
            TModelOlivine_Ford1983::Get_Mineral_Composition(A, T, fo);
            return;
        }
        if (negative) {
            TModelOlivine_Ford1983::Get_Mineral_Composition(A, T, fo);
            // The base model has filled in a valid composition, and just MgO is then made
            // negative. The model reports no error, so the driver has to notice the value by
            // itself.
            A.Data[static_cast<std::size_t>(GetPhaseIndex(A, "Olivine"))].Val[oMgO] = -0.002;
            return;
        }
        Error_Message = "Olivine composition cannot be calculated";
        throw EModelError_GetComposition(Error_Message);
    }
};

}  // namespace

TEST_F(FracThreeMinerals, AMineralWhoseModelGivesNoCompositionIsSkipped) {
    struct Case {
        const char* what;
        int callsBeforeFailure;
        bool negative;
    };
    const Case cases[] = {
        {"the model fails at the start", 0, false},
        {"a negative MgO at the start", 0, true},
        {"the model fails during the run", 60, false},
        {"a negative MgO during the run", 60, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window.Clear();
        rows.rows.clear();
        FailingCompositionOlivine olivine;
        olivine.callsBeforeFailure = c.callsBeforeFailure;
        olivine.negative = c.negative;
        // Taken before Fresh, which would bring back the settings with olivine alone. The copy
        // still points to the olivine of the previous pass; that entry is replaced further down,
        // before the run.
        const TRunSettings kept = t().RunSettings;
        Fresh();
        t().ResultWriter = &rows;
        t().RunSettings = kept;
        // The settings came back with the copy, but the melt is again the default one with all its
        // iron as FeO, so the split has to be repeated.
        ClosedForOxygen();
        t().RunSettings.Models[phOlivine] = &olivine;
        t().RunSettings.Param.stop_conditions.LastFrac = 30;  // test choice
        Run();
        EXPECT_TRUE(Boxes().empty()) << (Boxes().empty() ? "" : Boxes()[0]);
        EXPECT_FALSE(t().TerminateAllAnalyses);
        EXPECT_TRUE(t().mineral_excluded[phOlivine]);
        // A blank line and the model's message in the results pane.
        const std::vector<std::string> report = window.Texts(Kind::Output);
        const std::string message =
            c.negative ? "The model \"Ford et al. 1983\" gives Olivine a negative MgO content at T = "
                       : "Olivine composition cannot be calculated";
        // Compares the beginning of the line only, because a temperature or further text follows
        // the part that is known in advance.
        const auto at = std::find_if(report.begin(), report.end(),
                                     [&](const std::string& line) { return line.rfind(message, 0) == 0; });
        ASSERT_NE(at, report.end());
        EXPECT_EQ(*(at - 1), " ");
        if (c.negative) {
            EXPECT_NE(at->find(". Olivine is excluded from the calculations"), std::string::npos) << *at;
        }
        // The run goes on with plagioclase and clinopyroxene to its stop.
        EXPECT_GT(t().per[phPlagioclase] + t().per[phClinopyroxene], 0.0);
        EXPECT_GE(1 - t().per_eq[0], 0.3);
        // Olivine that fails at the start leaves no cumulate, while olivine that fails later keeps
        // what had crystallised until then. Excluding a mineral must not remove its earlier share.
        EXPECT_EQ(t().per[phOlivine] > 0, c.callsBeforeFailure > 0);
        // Nothing of a failed composition is booked: melt and cumulates give back the start.
        double total = t().per_eq[0];
        for (int m = 1; m <= MineralsNo; ++m) total += t().per[m] + t().per_eq[m];
        EXPECT_NEAR(total, 1.0, 1e-12);
        for (int i = 1; i <= ElementsNo; ++i) {
            SCOPED_TRACE(i);
            double sum = t().per_eq[0] * Melt().Val[i];
            for (int m : {phOlivine, phPlagioclase, phClinopyroxene})
                if (t().per[m] > 0) {
                    const TAnalysis cumulate = GetPhaseAnalysis(t().Cumulative_Assemblage, Phase_Names[m]);
                    // The composition with MgO at -0.002 must not have been mixed into the
                    // cumulate before the driver rejected it.
                    EXPECT_GE(cumulate.Val[i], 0.0) << Phase_Names[m];
                    sum += t().per[m] * cumulate.Val[i];
                }
            const double start = t().StartingMelt.Val[i];
            EXPECT_NEAR(sum, start, 1e-11 * std::max(1.0, start));
        }
    }
}

// The same failure that a run with three minerals survives ends this one, because no other mineral
// can take over. The default of 0 makes the first counted call fail. The sample ends with a box,
// but the series does not.
TEST_F(FracWholeRun, TheOnlyMineralWithoutACompositionLeavesNoMineral) {
    FailingCompositionOlivine olivine;
    t().RunSettings.Models[phOlivine] = &olivine;
    Run();
    EXPECT_EQ(Boxes(), std::vector<std::string>{"No minerals left in calculations with Sample1. Calculation aborted."});
    EXPECT_FALSE(t().TerminateAllAnalyses);
}

// ---------------------------------------------------------------------------
// A melt that can no longer crystallise its liquidus mineral

namespace {

// "Ford et al. 1983" olivine whose liquidus has no root once the melt's Mg has
// fallen below a share of what it was at the first call: the solver then
// returns the lower bound of its bracket (100 K).
struct ExhaustingOlivine : TModelOlivine_Ford1983 {
    double share = 0.93;
    double firstMg = 0;
    // The Mg of the first call serves as the reference, with 0 standing for "not set yet". Olivine
    // takes Mg out of the melt, so the ratio falls as the run goes on until it passes the share
    // and the search for a root fails.
    double Residual(const TAssemblage& A, double T) override {
        const double mg = GetPhaseAnalysis(A, "Melt").Val[oMgO];
        if (firstMg == 0) firstMg = mg;
        if (mg < share * firstMg) return 1.0;  // positive everywhere: no root
        return TModelOlivine_Ford1983::Residual(A, T);
    }
};

}  // namespace

TEST_F(FracWholeRun, AMeltThatCanNoLongerCrystalliseItsMineralStopsWithAMessage) {
    ExhaustingOlivine olivine;
    t().RunSettings.Models[phOlivine] = &olivine;
    t().RunSettings.Param.stop_conditions.LastFrac = 50;  // far away
    Run();
    // No box: the message is in the results pane, and the series goes on.
    EXPECT_TRUE(Boxes().empty()) << (Boxes().empty() ? "" : Boxes()[0]);
    EXPECT_FALSE(t().TerminateAllAnalyses);
    const std::vector<std::string> report = window.Texts(Kind::Output);
    const std::string head = "Sample \"Sample1\": no liquidus temperature of Olivine was found with the model \"Ford et "
                             "al. 1983\" at ";
    const std::string tail = " % crystallisation: the melt can no longer crystallise Olivine. Calculation stopped.";
    const auto at = std::find_if(report.begin(), report.end(),
                                 [&](const std::string& line) { return line.rfind(head, 0) == 0; });
    ASSERT_NE(at, report.end());
    // The number stands between the two fixed texts. Requiring the line to be longer than both
    // together makes sure that there is something for stod to read and that the length passed to
    // substr does not wrap around.
    ASSERT_GT(at->size(), head.size() + tail.size());
    EXPECT_EQ(at->substr(at->size() - tail.size()), tail);
    const double extent = std::stod(at->substr(head.size(), at->size() - head.size() - tail.size()));
    // The final output is the state before the step that found no liquidus.
    const double crystallised = 1 - t().per_eq[0];
    EXPECT_GT(crystallised, 0.01);
    EXPECT_LT(crystallised, 0.5);
    // The extent in the text and the final state may lie one step apart, at most 0.5 % or 0.005.
    // The remaining 0.0001 leaves room for the rounding of the printed number to two decimals.
    EXPECT_NEAR(extent / 100, crystallised, 0.0051);
    EXPECT_NE(std::find(report.begin(), report.end(), "                    The final composition:"), report.end());
    // Every row was written at a real liquidus, none at the solver's bound.
    ASSERT_GE(rows.rows.size(), 3u);
    // 1273.15 K is 1000 C, far above the 100 K that the solver returns without a root. A row
    // written with that bound would stand out at once.
    for (const RunRecorder::Row& row : rows.rows) EXPECT_GT(row.liquidus, 1273.15);
    EXPECT_EQ(rows.rows.back().melt, t().per_eq[0]);
}

// An olivine whose liquidus falls steeply as the melt loses MgO, past 0 C,
// while it still finds a root every time.
struct ColdOlivine : TModelOlivine_Ford1983 {
    double firstMg = 0;
    void Get_Temperature(const TAssemblage& A, std::string_view caller, double& T) override {
        TModelOlivine_Ford1983::Get_Temperature(A, caller, T);
        // The solver also calls this method while it looks for the root. The drop is kept out of
        // those calls, so the root is found as in the base model and the result alone is lowered.
        if (Flag_FindSolution) return;  // a residual for the solver
        const double mg = GetPhaseAnalysis(A, "Melt").Val[oMgO];
        if (firstMg == 0) firstMg = mg;
        // Each percent of Mg lost lowers the liquidus by 200 K. A melt that started at 1473 K
        // would be at 273 K after losing 6 %, since 20000 x 0.06 = 1200.
        T -= 20000 * (1 - mg / firstMg);
    }
};

// Here a temperature is found each time, but one at or below 0 C is treated like a missing
// liquidus and gives the same message. The run must stop before that temperature reaches a row,
// and long before the 50 % of its stop condition.
TEST_F(FracWholeRun, ALiquidusFallingToZeroCelsiusStopsTheRunBeforeItsRow) {
    ColdOlivine olivine;
    t().RunSettings.Models[phOlivine] = &olivine;
    t().RunSettings.Param.stop_conditions.LastFrac = 50;  // far away
    Run();
    EXPECT_TRUE(Boxes().empty()) << (Boxes().empty() ? "" : Boxes()[0]);
    const std::vector<std::string> report = window.Texts(Kind::Output);
    const std::string head = "Sample \"Sample1\": no liquidus temperature of Olivine was found with the model \"Ford et "
                             "al. 1983\" at ";
    EXPECT_NE(std::find_if(report.begin(), report.end(),
                           [&](const std::string& line) { return line.rfind(head, 0) == 0; }),
              report.end());
    ASSERT_GE(rows.rows.size(), 2u);
    for (const RunRecorder::Row& row : rows.rows) EXPECT_GT(row.liquidus, 273.15);
    EXPECT_LT(1 - t().per_eq[0], 0.5);
}

TEST_F(FracWholeRun, AMeltWithoutALiquidusAtTheStartStopsBeforeTheFirstStep) {
    ExhaustingOlivine olivine;
    // The first call compares the Mg with twice itself, so the residual has no root from the
    // beginning.
    olivine.share = 2;  // never a root
    t().RunSettings.Models[phOlivine] = &olivine;
    Run();
    EXPECT_TRUE(Boxes().empty()) << (Boxes().empty() ? "" : Boxes()[0]);
    EXPECT_FALSE(t().TerminateAllAnalyses);
    const std::vector<std::string> report = window.Texts(Kind::Output);
    EXPECT_NE(std::find(report.begin(), report.end(),
                        "Sample \"Sample1\": no liquidus temperature of Olivine was found with the model \"Ford et al. "
                        "1983\" at 0.00 % crystallisation: the melt can no longer crystallise Olivine. Calculation "
                        "stopped."),
              report.end());
    // Unlike a run that loses its liquidus on the way, this one has no earlier state to report:
    // neither a starting row nor a final output is written.
    EXPECT_TRUE(rows.rows.empty());
}

