// Stop conditions, output triggers, recharge and eruption, the pressure path
// and the step output of a crystallisation run, each on a prepared run state.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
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
#include "models/melt/oxidation_models.h"
#include "models/melt/oxidation_state.h"
#include "models/minerals/olivine.h"

using namespace klv;

namespace {

// Ordered comparisons with a NaN are false, so a limit check written as value <= limit does not
// fire on it. The cases below rely on this for a failed Fo or liquidus.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The program's default melt as entered (oxide wt%).
TAnalysis DefaultMeltAsEntered(const std::string& name) {
    TAnalysis melt = NewAnalysis("Melt", name);
    // In the order SiO2, TiO2, Al2O3, Fe2O3, FeO, MnO, MgO, CaO, Na2O, K2O, P2O5, Cr2O3. All iron
    // is entered as FeO, and the sum is 100.
    const double oxides[12] = {50.00, 1.00, 15.00, 0.00, 9.00, 0.10, 10.00, 12.00, 2.50, 0.20, 0.10, 0.10};
    // Val counts the oxides from 1 and the array from 0: the 10.00 of oxides[6] goes to Val[7].
    for (int i = 1; i <= 12; ++i) melt.Val[i] = oxides[i - 1];
    return melt;
}

// Records the calls of the result writers and what the run had computed by then.
struct RecordingWriter : TFracResultWriter {
    std::vector<std::string> calls;
    // Melt_Density as it stood at each export, which shows whether the melt properties were
    // computed before the rows were written.
    std::vector<double> densityAtCall;
    std::string notice;  // left in NewLine_Print by PrintFileForExport
    bool failExport = false;
    void PrintParametersFile_Fr(TFracThread&, const TParameters&) override { calls.push_back("parameters"); }
    void PrintFileForExport(TFracThread& t) override {
        // Logged before the possible throw, so a failed export still appears in calls.
        calls.push_back("export");
        densityAtCall.push_back(Melt_Density);
        t.NewLine_Print = notice;
        if (failExport) {
            // Replaces the notice before throwing, so that a test can check that the text is still
            // there once the exception has left OutputStep.
            t.NewLine_Print = "Could not write the result file";
            throw EInOutError("write failed");
        }
    }
    void PrintMineralFiles_Fr(TFracThread&) override { calls.push_back("minerals"); }
};

// Fixture that calls single steps of TFracThread directly, without a whole run. The settings are
// globals shared by the tests, so SetUp resets them along with the thread; table-driven tests call
// SetUp again for each case to get the same clean start.
class FracControl : public test::FracWorkerTest {
protected:
    // A fresh run state: the default melt in atoms as the run's melt, nothing
    // crystallised, olivine ("Ford et al. 1983") the liquidus mineral at 1200 C,
    // the melt's fO2 on the QFM buffer.
    void SetUp() override {
        FracWorkerTest::SetUp();
        // Assigned in place: a reference to a part of Calc_Param stays valid after another SetUp,
        // but the switches set through it are back at their defaults.
        Calc_Param = TParameters{};
        Calc_Param.fugacity.buffer = true;
        Calc_Param.fugacity.NBuf = FindBuffer("QFM");
        Calc_Param.Fe3accuracy = 1e-7;
        Calc_Param.fugacity.ModFor_Fe_Oxidation = dynamic_cast<TOxidationModel*>(
            MeltOxidationModels->getByName(TModelOxidation_Borisov2018::ModelName));
        redox.SetBufShift(Calc_Param.fugacity.NBuf, 0);
        // FO2Init is given Calc_Param, so the buffer, the accuracy and the oxidation model are
        // filled in first.
        redox.FO2Init(Calc_Param);
        Calc_Options = TOptions{};
        Calc_Options.ReferenceBuffer = "QFM";
        Calc_Fractionation_Models = TFractionationModels{};
        Calc_Fractionation_Models[phOlivine] = PhaseModels(phOlivine).getModelByName(TModelOlivine_Ford1983::Name);
        Calc_SetofMineralOptions = TSetOfMineralOptions{};
        // Cleared so that a density found after a call was computed by that call and is not left
        // from an earlier test.
        Melt_Density = 0;

        TAnalysis melt = DefaultMeltAsEntered("Sample1");
        // The melt goes from oxides to elements, is normalised to 100 and only then turned into
        // atoms. Tests that write to Val after SetUp must therefore give atoms, not wt%.
        conv.Convert_to_Elements(melt);
        conv.sum100(melt, "N/A", 0, Sum100_None);
        conv.wt_atom(melt);
        // A new thread returns counters, flags and output references to their initial values. It
        // also ends the previous object, so a reference into t() must be taken again after each
        // SetUp.
        tp = std::make_unique<TFracThread>();
        t().Current_Assemblage.Name = "Sample1";
        t().Current_Assemblage.Data = {melt};
        t().melt_index = 0;
        // Masses are in units of the starting mass: entry 0 of per_eq is the melt, here the whole
        // system, so the crystallised fraction is 1 - 1 / 1 = 0.
        t().per_eq[0] = 1;
        t().Curr_Sys = 1;
        t().Total_Sys = 1;
        t().LastOutput_MineralMass[0] = 1;
        t().CurrentMineralNumber = phOlivine;
        // In kelvin: 1200 + 273.15. The temperature stops and the T returned by CheckOutputStep
        // are compared with this same number.
        t().Temperature[phOlivine] = 1473.15;
        t().MineralHasModel[phOlivine] = true;
        t().Mineral_Options = Calc_SetofMineralOptions;
    }
};

// ---------------------------------------------------------------------------
// Stop conditions

TEST_F(FracControl, StopConditionsStopAtTheirLimitsOnly) {
    struct Case {
        const char* what;
        // Changes the fresh state and switches on the condition under test; what it leaves alone
        // keeps the values of SetUp.
        std::function<void(TFracThread&, TStopConditions&)> prepare;
        bool stops;
    };
    // A condition stops the run when the value has fallen to its limit or below; for the
    // crystallised fraction, when it has risen to it. Mineral compositions count only once that
    // mineral has crystallised.
    const std::vector<Case> cases = {
        {"Fo equal to the limit", [](TFracThread& th, TStopConditions& s) {
             s.StopFo = true; s.LastFo = 0.85; th.Crystallised[1] = true; th.MinCompParam[1] = 0.85; }, true},
        {"Fo above the limit", [](TFracThread& th, TStopConditions& s) {
             s.StopFo = true; s.LastFo = 0.85; th.Crystallised[1] = true; th.MinCompParam[1] = 0.8501; }, false},
        {"Fo before olivine crystallised", [](TFracThread& th, TStopConditions& s) {
             // 0.80 is below the limit of 0.85, so only the missing Crystallised flag keeps the
             // run going.
             s.StopFo = true; s.LastFo = 0.85; th.MinCompParam[1] = 0.80; }, false},
        {"Fo not a number", [](TFracThread& th, TStopConditions& s) {
             s.StopFo = true; s.LastFo = 0.85; th.Crystallised[1] = true; th.MinCompParam[1] = NaN; }, false},
        {"liquidus equal to the last temperature", [](TFracThread&, TStopConditions& s) {
             s.StopTemp = true; s.LastTemp = 1473.15; }, true},
        {"liquidus above the last temperature", [](TFracThread&, TStopConditions& s) {
             s.StopTemp = true; s.LastTemp = 1473.14; }, false},
        {"liquidus not a number", [](TFracThread& th, TStopConditions& s) {
             s.StopTemp = true; s.LastTemp = 1473.15; th.Temperature[1] = NaN; }, false},
        // 0.125 Mg atoms are 0.125 x 40.31 = 5.03875 wt% MgO.
        {"melt MgO equal to the limit", [](TFracThread& th, TStopConditions& s) {
             s.StopMgO = true; s.LastMgO = 5.03875; th.Current_Assemblage.Data[0].Val[oMgO] = 0.125; }, true},
        {"melt MgO above the limit", [](TFracThread& th, TStopConditions& s) {
             s.StopMgO = true; s.LastMgO = 5.038; th.Current_Assemblage.Data[0].Val[oMgO] = 0.125; }, false},
        {"crystallised fraction equal to the limit", [](TFracThread& th, TStopConditions& s) {
             // 1 - 0.75 is exactly 0.25 in binary, so this tests true equality without rounding.
             s.StopFrac = true; s.LastFrac = 0.25; th.per_eq[0] = 0.75; }, true},
        {"crystallised fraction below the limit", [](TFracThread& th, TStopConditions& s) {
             s.StopFrac = true; s.LastFrac = 0.26; th.per_eq[0] = 0.75; }, false},
        {"An", [](TFracThread& th, TStopConditions& s) {
             s.StopAn = true; s.LastAn = 0.6; th.Crystallised[2] = true; th.MinCompParam[2] = 0.6; }, true},
        {"An before plagioclase crystallised", [](TFracThread& th, TStopConditions& s) {
             s.StopAn = true; s.LastAn = 0.6; th.MinCompParam[2] = 0.5; }, false},
        {"Mg# of clinopyroxene", [](TFracThread& th, TStopConditions& s) {
             s.StopCpx = true; s.LastCpx = 0.7; th.Crystallised[3] = true; th.MinCompParam[3] = 0.69; }, true},
        {"Mg# of orthopyroxene", [](TFracThread& th, TStopConditions& s) {
             s.StopOpx = true; s.LastOpx = 0.7; th.Crystallised[4] = true; th.MinCompParam[4] = 0.7; }, true},
        {"Mg# of pigeonite", [](TFracThread& th, TStopConditions& s) {
             s.StopPig = true; s.LastPig = 0.7; th.Crystallised[5] = true; th.MinCompParam[5] = 0.7; }, true},
        {"a condition that is switched off", [](TFracThread& th, TStopConditions& s) {
             // Half crystallised is past 0.25 and 1473.15 K is below 2000 K: both limits are met,
             // but neither switch is on.
             s.LastFrac = 0.25; th.per_eq[0] = 0.5; s.LastTemp = 2000; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the switches of the case before; otherwise its condition could stop this one.
        SetUp();
        c.prepare(t(), Calc_Param.stop_conditions);
        // Lowered by hand, because CheckStopConditions does not lower a flag that is already up.
        t().StopFlag = false;
        t().CheckStopConditions();
        EXPECT_EQ(t().StopFlag, c.stops);
    }
}

// The liquidus of 1473.15 K is far above the limit of 1000 K, so this check has no reason to stop.
// A stop raised earlier must survive it.
TEST_F(FracControl, StopConditionsNeverClearTheStopFlag) {
    Calc_Param.stop_conditions.StopTemp = true;
    Calc_Param.stop_conditions.LastTemp = 1000;
    t().StopFlag = true;
    t().CheckStopConditions();
    EXPECT_TRUE(t().StopFlag);
}

// ---------------------------------------------------------------------------
// Output triggers

TEST_F(FracControl, FractionTriggerFollowsItsGridAndRestartsAfterAJump) {
    TOutput_conditions& o = Calc_Param.output_conditions;
    o.OutputFrac = true;
    o.IntofFrac = 0.05;
    struct Step {
        double melt;  // per_eq[0]
        bool fires;
        double refAfter;
    };
    // 0.051 crystallised fires and puts the reference on the grid (0.05); a
    // jump to 0.14 fires once and moves the reference to 0.14; 0.18 is less
    // than an interval further; 0.191 fires again (reference 0.19).
    const std::vector<Step> steps = {
        {0.949, true, 0.05}, {0.91, false, 0.05}, {0.86, true, 0.14}, {0.82, false, 0.14}, {0.809, true, 0.19}};
    // The steps share one run state, so their order matters: each starts from the reference that
    // the step before it left.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.melt);
        t().per_eq[0] = s.melt;
        t().OutputNow = false;
        // A marker different from the liquidus of 1473.15, which shows whether the call wrote to
        // T.
        double T = 1500;
        t().CheckOutputStep(T);
        EXPECT_EQ(t().OutputNow, s.fires);
        // The overshoot of a normal step is not carried along: from 0.14 the step at 0.191 moves
        // the reference to 0.14 + 0.05 = 0.19.
        EXPECT_NEAR(t().OutputFracRef, s.refAfter, 1e-12);
        EXPECT_EQ(T, s.fires ? 1473.15 : 1500.0);  // the liquidus only when the step is reported
    }
}

TEST_F(FracControl, FractionTriggerMeasuresThePresentSystem) {
    Calc_Param.output_conditions.OutputFrac = true;
    Calc_Param.output_conditions.IntofFrac = 0.06;
    // After recharges the system holds 2 starting masses: 0.15 of it, i.e. a
    // fraction 0.075 of the present system, has crystallised.
    t().Curr_Sys = 2;
    // 1 - 1.85 / 2 = 0.075 is past the interval of 0.06. The unscaled 0.15 would be past it too,
    // so the reference is checked as well as the flag.
    t().per_eq[0] = 1.85;
    double T = 0;
    t().CheckOutputStep(T);
    EXPECT_TRUE(t().OutputNow);
    EXPECT_NEAR(t().OutputFracRef, 0.06, 1e-12);
}

TEST_F(FracControl, OtherTriggers) {
    // This reference outlives the SetUp calls below, but they reset the switches behind it. Each
    // block therefore turns on its own trigger again.
    TOutput_conditions& o = Calc_Param.output_conditions;
    double T = 0;

    // A pending output (a new path segment) fires once.
    t().OutputPending = true;
    t().CheckOutputStep(T);
    EXPECT_TRUE(t().OutputNow);
    EXPECT_FALSE(t().OutputPending);

    // Temperature interval, measured from the last temperature that fired.
    SetUp();
    o.OutputTemp = true;
    o.IntOfTemp = 10;
    t().OutputTempRef = 1500;
    // 1491 is 9 below the reference of 1500; 1490 is 10 below, fires and becomes the reference.
    // 1481 is then only 9 below it, though 19 below the first one.
    for (auto [temperature, fires] : std::vector<std::pair<double, bool>>{{1491, false}, {1490, true}, {1481, false}}) {
        SCOPED_TRACE(temperature);
        t().Temperature[1] = temperature;
        t().OutputNow = false;
        t().CheckOutputStep(T);
        EXPECT_EQ(t().OutputNow, fires);
    }
    // The last step, which did not fire, left the reference alone.
    EXPECT_EQ(t().OutputTempRef, 1490);

    // Fo interval, only once olivine has crystallised.
    SetUp();
    o.OutputFo = true;
    o.IntofFo = 0.01;
    t().MinCompParam[1] = 0.9;
    t().CheckOutputStep(T);
    EXPECT_FALSE(t().OutputNow);
    t().Crystallised[1] = true;
    // Matches the count to one crystallised mineral. Otherwise the change from 17 to 16 would
    // cause an output by itself and hide whether the Fo trigger works.
    t().MineralsNotCrystallised = 16;
    t().CheckOutputStep(T);
    EXPECT_TRUE(t().OutputNow);
    EXPECT_EQ(t().OutputFoRef, 0.9);

    // A recharge event: output, and the fraction reference restarts from the
    // crystallised fraction of the present system.
    SetUp();
    o.OutputFrac = true;
    o.IntofFrac = 0.05;
    t().OutputFracRef = 0.05;
    t().RechargeHappened = true;
    // 1 - 0.7 = 0.3 crystallised, which becomes the new reference in place of 0.05. The event flag
    // is used up by the same call.
    t().per_eq[0] = 0.7;
    t().CheckOutputStep(T);
    EXPECT_TRUE(t().OutputNow);
    EXPECT_FALSE(t().RechargeHappened);
    EXPECT_NEAR(t().OutputFracRef, 0.3, 1e-12);
}

TEST_F(FracControl, AChangeInTheCrystallisedMineralsIsAlwaysReported) {
    double T = 0;
    t().CheckOutputStep(T);
    EXPECT_FALSE(t().OutputNow);  // all switches off, nothing changed

    t().Crystallised[phOlivine] = true;  // olivine starts crystallising
    t().CheckOutputStep(T);
    EXPECT_TRUE(t().OutputNow);
    // The call stores the number of minerals that have not crystallised, 17 at the start. The next
    // call compares with it and, with the same minerals, stays silent.
    EXPECT_EQ(t().MineralsNotCrystallised, 16);

    t().OutputNow = false;
    t().CheckOutputStep(T);
    EXPECT_FALSE(t().OutputNow);

    // The count goes back up from 16 to 17: a change in either direction is reported, not only a
    // new mineral.
    t().Crystallised[phOlivine] = false;  // excluded after its model failed
    t().CheckOutputStep(T);
    EXPECT_TRUE(t().OutputNow);
    EXPECT_EQ(t().MineralsNotCrystallised, 17);
}

// ---------------------------------------------------------------------------
// Pressure path

TEST_F(FracControl, PressurePath) {
    struct Row {
        double P, F;
    };
    struct Case {
        const char* what;
        std::vector<Row> rows;  // rows 1.., bar and fraction; the rest empty
        // The melt mass goes to per_eq[0], Pcur to the present pressure setting and previous to
        // PreviousPressure. They differ only in the case that tests the direction of the path.
        double melt, Pcur, previous;
        int segment;
        // The largest pressure change of one step on a falling path, in bar and negative: -20
        // allows a fall of 20 bar.
        double devMax;
        bool pendingBefore;
        double P;
        int segmentAfter;
        bool stepAfter, pendingAfter;
    };
    // Expected values by hand. Path 3000 bar -> 2000 bar at F 0.2 -> 1000 bar
    // at F 0.5: slope -5000 bar per unit F on the first segment, d = -5000 x
    // 0.05 / 4 = -62.5, bounded by the developer's -20 bar.
    const std::vector<Row> falling = {{3000, 0}, {2000, 0.2}, {1000, 0.5}};
    // At melt 0.75 the fraction 0.25 is past the 0.2 of the second row. From 2100 bar the bound
    // gives 2080, so segment 1 goes on; from 2010 bar the fall is cut at the row's 2000, segment 2
    // begins and an output is pending. In the case against the slope, 3000 - 20 = 2980 would lie
    // above the previous 2900, so 2900 is kept.
    const std::vector<Case> cases = {
        {"a falling path falls by at most 20 bar", falling, 0.9, 3000, 3000, 1, -20, false, 2980, 1, true, false},
        {"a steeper bound than the developer's", falling, 0.9, 3000, 3000, 1, -100, false, 2937.5, 1, true, false},
        {"a row is not entered before the pressure reached it", falling, 0.75, 2100, 2100, 1, -20, false, 2080, 1,
         true, false},
        {"the row is entered once the pressure caught up", falling, 0.75, 2010, 2010, 1, -20, false, 2000, 2, true,
         true},
        // Second segment: slope (1000 - 2000) / 0.3, 1666.67 bar on the line, 1980 after the bound.
        {"on the second segment", falling, 0.7, 2000, 2000, 2, -20, false, 1980, 2, true, false},
        {"never against the slope", falling, 0.9, 3000, 2900, 1, -20, false, 2900, 1, true, false},
        {"the last row ends the path", {{3000, 0}, {1000, 0.5}}, 0.4, 1010, 1010, 1, -20, false, 1000, 2, false, true},
        {"a path of one row switches off at once", {{3000, 0}}, 0.7, 3000, 3000, 1, -20, false, 3000, 1, false,
         false},
        // Rising: slope +4000; the end row's pressure is reached at once.
        {"a rising path jumps to the end of its segment", {{1000, 0}, {3000, 0.5}}, 0.9, 1000, 1000, 1, -20, false,
         3000, 2, false, true},
        // An empty row (no fraction) with a pressure is not part of the path.
        {"an empty row is never entered", {{3000, 0}, {5000, 0}}, 0.9, 3000, 3000, 1, -20, false, 3000, 1, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        // Sets the size of the pressure step, slope x 0.05 / 4, even though the fraction output
        // itself is not switched on.
        Calc_Param.output_conditions.IntofFrac = 0.05;
        t().Dev.Degas_Max_P_change_during_ascent = c.devMax;
        // Taken after SetUp, which replaces the thread that owns these settings.
        TPressureSettings& ps = t().Current_Assemblage.Parameters.pressure;
        for (int r = 0; r < static_cast<int>(c.rows.size()); ++r) {
            // Path rows start at 1; column 1 holds the pressure in bar and column 2 the
            // crystallised fraction. A later row with fraction 0 counts as empty.
            ps.steps[r + 1][1] = c.rows[static_cast<std::size_t>(r)].P;
            ps.steps[r + 1][2] = c.rows[static_cast<std::size_t>(r)].F;
        }
        ps.value = c.Pcur;
        ps.Pressure_step = true;
        t().per_eq[0] = c.melt;
        t().PreviousPressure = c.previous;
        t().PathSegment = c.segment;
        t().OutputPending = c.pendingBefore;
        // Changed by the call: it comes back false when the path has no further segment, and the
        // pressure then stays where it is.
        bool step = true;
        const double P = t().GetPathPressure(t().Current_Assemblage, t().PathSegment, step);
        EXPECT_NEAR(P, c.P, 1e-9);
        EXPECT_EQ(t().PathSegment, c.segmentAfter);
        EXPECT_EQ(step, c.stepAfter);
        EXPECT_EQ(t().OutputPending, c.pendingAfter);
    }
}

// ---------------------------------------------------------------------------
// Recharge and eruption

TEST_F(FracControl, OnlyTheFirstSwitchedOnTriggerIsTested) {
    TReplenishmentPrameters& r = Calc_Param.replenishment;
    r.Use_Recharge_trigger_percent = true;
    // Despite their names, the percent settings are fractions of 1: 0.1 has crystallised here,
    // against a trigger of 0.5.
    r.Recharge_trigger_percent = 0.5;      // not reached
    r.Use_Recharge_trigger_melt_percent = true;
    r.Recharge_trigger_melt_percent = 0.95;  // would be met
    t().per_eq[0] = 0.9;
    // The melt fraction of 0.9 is below 0.95, but the crystallised-fraction trigger comes first,
    // and its failure ends the test without trying the next one.
    t().DoRechargeEruption();
    EXPECT_FALSE(t().RechargeHappened);
    EXPECT_EQ(t().recharge_counter, 0);
    EXPECT_EQ(t().per_eq[0], 0.9);
}

TEST_F(FracControl, TheMgOTriggerIsStrict) {
    TReplenishmentPrameters& r = Calc_Param.replenishment;
    r.Use_Recharge_trigger_MgO = true;
    // Exactly the melt's own value: equality does not set off a recharge, whereas the MgO stop
    // condition accepts it.
    r.Recharge_trigger_MgO = Melt().Val[oMgO];
    t().DoRechargeEruption();
    EXPECT_FALSE(t().RechargeHappened);
    r.Recharge_trigger_MgO = Melt().Val[oMgO] * 1.0001;
    t().DoRechargeEruption();
    EXPECT_TRUE(t().RechargeHappened);
}

TEST_F(FracControl, AnEruptionWithoutRechargeRemovesMeltOnly) {
    TReplenishmentPrameters& r = Calc_Param.replenishment;
    r.Use_Recharge_trigger_percent = true;
    r.Recharge_trigger_percent = 0.1;
    r.Eruption_fraction = 0.2;
    r.Recharge_fraction = 0;
    t().per_eq[0] = 0.85;
    t().StartingMelt = Melt();
    // A copy taken before the call, which renormalises the melt in place.
    const TAnalysis before = Melt();

    t().DoRechargeEruption();

    // 0.15 crystallised >= 0.1: one event; 0.2 x 0.85 = 0.17 of melt erupted.
    EXPECT_TRUE(t().RechargeHappened);
    EXPECT_EQ(t().recharge_counter, 1);
    // The reference moves to the trigger value of 0.1, not to the 0.15 that had really
    // crystallised.
    EXPECT_NEAR(t().LastRechargeCrystFraction, 0.1, 1e-15);
    // 1 - 0.17 = 0.83 for the system and 0.85 - 0.17 = 0.68 for the melt; the difference is the
    // 0.15 of crystals, which an eruption leaves behind.
    EXPECT_NEAR(t().Curr_Sys, 0.83, 1e-15);
    EXPECT_NEAR(t().per_eq[0], 0.68, 1e-15);
    // Total_Sys counts the mass that has ever entered the chamber, so an eruption does not lower
    // it.
    EXPECT_EQ(t().Total_Sys, 1.0);
    EXPECT_EQ(t().recharge_total_amount, 0.0);
    EXPECT_EQ(t().EruptedMeltComposition, before);
    // The melt keeps its cation proportions (renormalised only).
    for (int i : {oTiO2, oAl2O3, oMnO, oMgO, oCaO, oNa2O, oK2O, oP2O5, oCr2O3}) {
        SCOPED_TRACE(i);
        // The ratio to SiO2 cancels the common factor of the renormalisation.
        EXPECT_NEAR(Melt().Val[i] / Melt().Val[oSiO2], before.Val[i] / before.Val[oSiO2], 1e-12);
    }
}

TEST_F(FracControl, ARechargeMixesStartingMeltIntoTheChamber) {
    TReplenishmentPrameters& r = Calc_Param.replenishment;
    r.Use_Recharge_trigger_melt_percent = true;
    r.Recharge_trigger_melt_percent = 0.8;
    r.Recharge_fraction = 0.1;
    r.Eruption_fraction = 0.05;
    t().StartingMelt = Melt();
    // The melt of the chamber has lost half of its Mg (and so differs from the
    // recharging melt).
    Melt().Val[oMgO] *= 0.5;
    const TAnalysis start = t().StartingMelt, before = Melt();
    // Equal to the trigger of 0.8: unlike the MgO trigger, the melt-fraction trigger is met at
    // equality.
    t().per_eq[0] = 0.8;

    t().DoRechargeEruption();

    // m = 0.8: 0.04 erupted, 0.08 recharged.
    EXPECT_EQ(t().recharge_counter, 1);
    EXPECT_NEAR(t().per_eq[0], 0.84, 1e-15);
    // 1 - 0.04 + 0.08 = 1.04 is what the chamber holds now, while Total_Sys adds the recharge and
    // does not subtract the eruption: 1 + 0.08 = 1.08.
    EXPECT_NEAR(t().Curr_Sys, 1.04, 1e-15);
    EXPECT_NEAR(t().Total_Sys, 1.08, 1e-15);
    EXPECT_NEAR(t().recharge_total_amount, 0.08, 1e-15);
    // The erupted melt is the chamber's melt before mixing; the recharge does not show in it.
    EXPECT_EQ(t().EruptedMeltComposition, before);
    // Each element of the mixture is (0.08 start + 0.76 melt) / 0.84; the
    // renormalisation keeps the proportions.
    auto mixed = [&](int i) { return (0.08 * start.Val[i] + 0.76 * before.Val[i]) / 0.84; };
    // With Mg halved in the chamber, the mixture holds (0.08 + 0.76 x 0.5) / 0.84 = 0.548 of the
    // starting Mg. Al and Ca are the same in both melts, so their ratios to Si must not move.
    for (int i : {oMgO, oAl2O3, oCaO}) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(Melt().Val[i] / Melt().Val[oSiO2], mixed(i) / mixed(oSiO2), 1e-12);
    }
}

TEST_F(FracControl, AnEruptionThatLeavesNoMeltStopsTheRunInstead) {
    TReplenishmentPrameters& r = Calc_Param.replenishment;
    r.Use_Recharge_trigger_melt_percent = true;
    r.Recharge_trigger_melt_percent = 0.9;
    // Eruption and recharge are fractions of the melt present: all 0.8 would leave and nothing
    // would come in.
    r.Eruption_fraction = 1;
    r.Recharge_fraction = 0;
    t().per_eq[0] = 0.8;
    const TAnalysis before = Melt();

    t().DoRechargeEruption();

    EXPECT_TRUE(t().StopFlag);
    EXPECT_EQ(ErrorMessage,
              "The eruption leaves no melt in the magma chamber (eruption 100.00 %, recharge 0.00 % of the melt). "
              "Calculations stopped");
    // The event is refused before anything is changed: masses, counter and composition stay as
    // they were, and only the stop flag and the message are set.
    EXPECT_FALSE(t().RechargeHappened);
    EXPECT_EQ(t().per_eq[0], 0.8);
    EXPECT_EQ(t().Curr_Sys, 1.0);
    EXPECT_EQ(t().recharge_counter, 0);
    EXPECT_EQ(Melt(), before);
}

// ---------------------------------------------------------------------------
// Step output

TEST_F(FracControl, OutputStepUpdatesTheMineralsInvolvedAndTheReferences) {
    t().per_eq[0] = 0.8;
    // Olivine: fractionated before, nothing since the last output.
    t().per[1] = 0.1;
    // Equal to the mass fractionated so far, so olivine has gained nothing since the last output
    // and drops out of the minerals involved.
    t().LastOutput_MineralMass[1] = 0.1;
    t().MineralInvolvedCurrent[1] = true;
    // Plagioclase: fractionated since the last output.
    t().per[2] = 0.1;
    t().LastOutput_MineralMass[2] = 0.05;
    t().MineralInvolvedCurrent[2] = true;
    // Clinopyroxene: never formed while something else crystallised.
    t().MineralInvolvedCurrent[3] = true;
    // Orthopyroxene: held in the magma.
    t().per_eq[4] = 0.01;
    // The melt's composition under a mineral's label is enough here, since the test looks at
    // masses and flags and not at the mineral's composition.
    TAnalysis opx = Melt();
    opx.Phase = "Orthopyroxene";
    t().Phenocryst_Assemblage.Data.push_back(opx);
    t().MineralInvolvedCurrent[4] = true;
    // Raised beforehand, like OutputNow and the erupted melt below, so that its reset by
    // OutputStep can be seen.
    t().Peritectic_occured[4] = true;
    t().OutputNow = true;
    t().EruptedMeltComposition = Melt();

    t().OutputStep();

    EXPECT_FALSE(t().MineralInvolvedCurrent[1]);
    EXPECT_TRUE(t().MineralInvolvedCurrent[2]);
    EXPECT_FALSE(t().MineralInvolvedCurrent[3]);
    EXPECT_TRUE(t().MineralInvolvedCurrent[4]);
    EXPECT_FALSE(t().OutputNow);
    EXPECT_FALSE(t().Peritectic_occured[4]);
    // The masses of this output become the reference for the next one, both for a fractionated
    // mineral and for one held in the magma.
    EXPECT_EQ(t().LastOutput_MineralMass[2], 0.1);
    EXPECT_EQ(t().LastOutput_MineralMass[4], 0.01);
    // Entry 0 is not the mass of melt left, which is 0.8 here.
    EXPECT_EQ(t().LastOutput_MineralMass[0], 1.0);
    EXPECT_EQ(t().EruptedMeltComposition, NewAnalysis("Melt", "EruptedMeltComposition"));
    EXPECT_GT(Melt_Density, 2.0);
    EXPECT_TRUE(std::isfinite(Melt_LnViscosity));
}

TEST_F(FracControl, NothingCrystallisedKeepsEveryMineral) {
    // The melt is still the whole system. With part of it crystallised, as in the test above, a
    // mineral without any mass would lose this flag.
    t().MineralInvolvedCurrent[3] = true;
    t().OutputStep();
    EXPECT_TRUE(t().MineralInvolvedCurrent[3]);
}

TEST_F(FracControl, OutputStepWritesTheRowsAfterTheMeltProperties) {
    // Declared before the link, so that the link is destroyed first.
    TWindowLinkRecorder window;
    TScopedWindowLink link(window);
    RecordingWriter writer;
    writer.notice = "Analysis: Mismatch in O contents for Melt in Sample1";
    t().ResultWriter = &writer;
    Melt_Density = 0;

    t().OutputStep();
    // The parameters are not written here: an output step writes the exported row and then the
    // mineral files.
    EXPECT_EQ(writer.calls, (std::vector<std::string>{"export", "minerals"}));
    ASSERT_EQ(writer.densityAtCall.size(), 1u);
    EXPECT_GT(writer.densityAtCall[0], 2.0);
    EXPECT_EQ(window.Count(TWindowLinkRecorder::TCallKind::LineMessage), 0u);  // notices only for the developer

    DeveloperMode = true;
    t().OutputStep();
    // The window was not cleared between the two outputs, so exactly one text means that the first
    // output sent none.
    EXPECT_EQ(window.Texts(TWindowLinkRecorder::TCallKind::LineMessage),
              std::vector<std::string>{"Analysis: Mismatch in O contents for Melt in Sample1"});
}

TEST_F(FracControl, AWriteFailureEndsTheOutput) {
    RecordingWriter writer;
    writer.failExport = true;
    t().ResultWriter = &writer;
    t().OutputNow = true;
    // OutputStep lets the writer's exception through to its caller.
    EXPECT_THROW(t().OutputStep(), EInOutError);
    EXPECT_EQ(t().NewLine_Print, "Could not write the result file");
    // The mineral files are not started once the export has failed.
    EXPECT_EQ(writer.calls, std::vector<std::string>{"export"});
}

}  // namespace
