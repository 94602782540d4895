// The reverse-crystallisation worker: the round trip of a basalt crystallised
// with olivine and taken back to its starting MgO, the refusals, the stop,
// output and exclusion checks, the pressure path and the step report.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/number_utils.h"
#include "core/window_link_recorder.h"
#include "engine/frac_thread.h"
#include "engine/reverse_thread.h"
#include "liquidus_test_support.h"
#include "models/melt/oxidation_state.h"
#include "models/minerals/olivine.h"
#include "program/model_registry.h"
#include "program/program_defaults.h"

using namespace klv;
using namespace klv::test;
using Kind = TWindowLinkRecorder::TCallKind;

namespace {

struct FracStartWriter : TFracResultWriter {
    double startT = 0;
    int rows = 0;
    void PrintParametersFile_Fr(TFracThread&, const TParameters&) override {}
    void PrintFileForExport(TFracThread& t) override {
        if (rows++ == 0) startT = t.Temperature[t.CurrentMineralNumber];
    }
    void PrintMineralFiles_Fr(TFracThread&) override {}
};

struct RecordingReverseWriter : TReverseResultWriter {
    std::vector<std::string> calls;
    std::vector<double> temperatures;
    std::vector<double> fractions;
    void PrintParametersFile_rev(TReverseThread&, const TParameters&) override { calls.push_back("parameters"); }
    void PrintFileForExport_rev(TReverseThread& t) override {
        calls.push_back("row");
        temperatures.push_back(t.Temperature[t.MinNum]);
        fractions.push_back(t.AddedFraction());
    }
    void PrintMineralFiles_rev(TReverseThread&) override { calls.push_back("minerals"); }
};

class ReverseWorker : public LiquidusWorkerTest {
protected:
    void SetUp() override {
        LiquidusWorkerTest::SetUp();
        settings.Models[phOlivine] = PhaseModels(phOlivine).getModelByName(TModelOlivine_Ford1983::Name);
    }
    std::unique_ptr<TReverseThread> Worker(const TAnalysis& melt) {
        auto t = std::make_unique<TReverseThread>();
        t->RunSettings = settings;
        t->ResultWriter = &writer;
        t->FirstAnalysis = true;
        t->Current_Assemblage.Name = melt.Name;
        t->Current_Assemblage.Data = {melt};
        t->Current_Assemblage.Parameters.pressure.value = 0.001;
        return t;
    }
    std::vector<std::string> Boxes() const { return window.Texts(Kind::LineMessage); }

    RecordingReverseWriter writer;
};

// Oxide wt% with all iron as FeO, normalised to 100.
std::vector<double> OxidesFeOTotal(TAnalysis atoms) {
    TMoleConversions c;
    c.atom_wt(atoms);
    // element wt% to oxide wt%
    std::vector<double> ox(13, 0.0);
    double sum = 0;
    for (int k = 1; k <= ElementsNo; ++k) {
        const double oxideWeight = Cation_AtWt[k] + 16.0 * Oxygen_per_Cation[k];
        double w = atoms.Val[k] / Cation_AtWt[k] * oxideWeight;
        if (k == oFe2O3) w = atoms.Val[k] / Cation_AtWt[k] * (Cation_AtWt[oFeO] + 16.0);  // as FeO
        const int to = k == oFe2O3 ? oFeO : k;
        ox[static_cast<std::size_t>(to)] += w;
        sum += w;
    }
    for (double& x : ox) x *= 100 / sum;
    return ox;
}

TEST_F(ReverseWorker, RoundTripOfAnOlivineBasalt) {
    // Forward: olivine only, to 10 % crystallised in steps of 0.05 %.
    TRunSettings fs = settings;
    TParameters& p = fs.Param;
    p.CalcStep = 0.05;
    ApplyDefaultAccuracies(p);  // the crystallisation run reads them all
    p.output_conditions.IntofFrac = 1;
    p.output_conditions.OutputFrac = true;
    p.stop_conditions.LastFrac = 10;
    p.stop_conditions.StopFrac = true;
    FracStartWriter fracWriter;
    TFracThread frac;
    frac.RunSettings = fs;
    frac.ResultWriter = &fracWriter;
    frac.Current_Assemblage.Name = "B1";
    frac.Current_Assemblage.Data = {BasaltMelt("B1")};
    frac.Current_Assemblage.Parameters.pressure.value = 0.001;
    frac.RunHere();
    ASSERT_TRUE(Boxes().empty()) << Boxes()[0];
    ASSERT_GT(fracWriter.rows, 1);
    TAnalysis evolved = GetPhaseAnalysis(frac.Current_Assemblage, "Melt");
    conv.atom_wt(evolved);  // element wt%
    // The evolved melt as an analysis in oxide wt%.
    TAnalysis entered = NewAnalysis("Melt", "B1");
    for (int k = 1; k <= ElementsNo; ++k)
        entered.Val[k] = evolved.Val[k] / Cation_AtWt[k] * (Cation_AtWt[k] + 16.0 * Oxygen_per_Cation[k]);

    // Reverse: the same models and settings, stopped at the starting MgO.
    settings.Param.CalcStep = 0.05;
    settings.Param.stop_conditions.StopMgO = true;
    settings.Param.stop_conditions.LastMgO = 10.0;
    auto t = Worker(entered);
    t->RunHere();
    ASSERT_TRUE(Boxes().empty()) << Boxes()[0];
    ASSERT_TRUE(t->StopNow);
    const std::vector<double> back = OxidesFeOTotal(GetPhaseAnalysis(t->Current_Assemblage, "Melt"));
    const double start[13] = {0, 50.00, 1.00, 15.00, 0.00, 9.00, 0.10, 10.00, 12.00, 2.50, 0.20, 0.10, 0.10};
    for (int k = 1; k <= ElementsNo; ++k) EXPECT_NEAR(back[static_cast<std::size_t>(k)], start[k], 0.1) << k;
    EXPECT_NEAR(t->Temperature[t->MinNum], fracWriter.startT, 2.0);
    // About a tenth of the final melt was added back.
    EXPECT_NEAR(t->AddedFraction(), 0.1, 0.01);
}

TEST_F(ReverseWorker, RefusalsEndTheSeriesAndWriteNothing) {
    struct Case {
        const char* what;
        void (*prepare)(TRunSettings&, TAnalysis&);
        const char* text;
    };
    const Case cases[] = {
        {"no liquidus model", [](TRunSettings& s, TAnalysis&) { s.Models[phOlivine] = nullptr; },
         "Please choose a model for at least one silicate or oxide mineral before starting calculations"},
        {"water without a fluid model", [](TRunSettings&, TAnalysis& m) { m.Volatiles[vH].value = 1; },
         "Please choose a model for calculating fluid composition before starting calculations"},
        {"sulfur without a sulfide model", [](TRunSettings&, TAnalysis& m) { m.Volatiles[vSminus].value = 100; },
         "Please choose a model for calcualting sulfide composition before starting calculations"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window.Clear();
        writer.calls.clear();
        TRunSettings keep = settings;
        TAnalysis melt = BasaltMelt("R1");
        c.prepare(settings, melt);
        auto t = Worker(melt);
        settings = keep;
        t->RunHere();
        EXPECT_TRUE(t->TerminateAllAnalyses);
        EXPECT_EQ(Boxes(), std::vector<std::string>{c.text});
        EXPECT_TRUE(writer.calls.empty());
        EXPECT_EQ(window.Count(Kind::Output), 0u);
    }
}

TEST_F(ReverseWorker, AStopMetByTheStartingMeltGivesTheStartRowAndOneStepRow) {
    settings.Param.stop_conditions.StopMgO = true;
    settings.Param.stop_conditions.LastMgO = 5;
    auto t = Worker(BasaltMelt("R1"));
    t->RunHere();
    EXPECT_EQ(writer.calls, (std::vector<std::string>{"parameters", "row", "minerals", "row", "minerals"}));
    EXPECT_EQ(t->per[0], 1);
    const std::vector<std::string> out = window.Texts(Kind::Output);
    EXPECT_NE(std::find(out.begin(), out.end(), "                    The final composition:"), out.end());
    EXPECT_NE(std::find(out.begin(), out.end(), "Proportions (wt%) : The starting melt 100.000"), out.end());
}

TEST_F(ReverseWorker, FractionOutputEveryFivePercentMovesByTheInterval) {
    settings.Param.CalcStep = 2;
    settings.Param.output_conditions.OutputFrac = true;
    settings.Param.output_conditions.IntofFrac = 5;
    settings.Param.stop_conditions.StopFrac = true;
    settings.Param.stop_conditions.LastFrac = 20;
    auto t = Worker(BasaltMelt("R1"));
    t->RunHere();
    ASSERT_TRUE(Boxes().empty()) << Boxes()[0];
    // Each step adds 2 % of the melt: after n steps F = 1 - 1/1.02^n. Rows: the
    // start, the first step (olivine added first), F past 0.05, 0.10 and 0.15
    // (after 3, 6 and 9 steps), and the stop at F >= 0.20 (12 steps).
    auto F = [](int n) { return 1 - 1 / std::pow(1.02, n); };
    const std::vector<double> want = {0, 0, F(3), F(6), F(9), F(12)};
    ASSERT_EQ(writer.fractions.size(), want.size());
    for (std::size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(writer.fractions[k], want[k], 1e-12) << k;
    EXPECT_NEAR(t->LastOutFrac, 0.15, 1e-12);
}

TEST_F(ReverseWorker, PressurePathWithBreakpoints) {
    TReverseThread t;
    t.per[0] = 1;
    t.MinNum = 1;
    TPressureSettings& ps = t.Current_Assemblage.Parameters.pressure;
    ps.Pressure_step = true;
    // As set up: 1 kbar at F = 0, 2 kbar at 10 %, 4 kbar at 20 %, in bar and fractions.
    ps.value = 1000;
    ps.steps[1][1] = 1000;
    ps.steps[2][1] = 2000;
    ps.steps[2][2] = 0.10;
    ps.steps[3][1] = 4000;
    ps.steps[3][2] = 0.20;
    t.dPdF = (2 - 1) * 100000 / 10.0;  // bar per unit of F
    t.PathSegment = 2;
    t.per[0] = 1 / (1 - 0.05);  // F = 0.05
    t.UpdatePressure();
    EXPECT_NEAR(ps.value, 1500, 1e-9);
    EXPECT_FALSE(t.OutputPending);
    t.per[0] = 1 / (1 - 0.12);  // past the first breakpoint: the next segment
    t.UpdatePressure();
    EXPECT_TRUE(t.OutputPending);
    EXPECT_EQ(t.PathSegment, 3);
    EXPECT_NEAR(ps.value, 2000 + 20000 * 0.02, 1e-6);
    // Below 1 bar the pressure is 1 bar.
    TReverseThread u;
    u.per[0] = 1;
    u.Current_Assemblage.Parameters.pressure.value = 0.2;
    u.UpdatePressure();
    EXPECT_EQ(u.Current_Assemblage.Parameters.pressure.value, 1);
}

TEST_F(ReverseWorker, SpinelStepsAddAHundredthOfTheStep) {
    TReverseThread t;
    t.per[0] = 1;
    Calc_Param.CalcStep = 0.0001;  // a spinel step of a 1 % run
    t.AddPhasePercent(phSpinel);
    EXPECT_DOUBLE_EQ(t.per[phSpinel], 0.0001);
    EXPECT_DOUBLE_EQ(t.per[0], 1.0001);
    Calc_Param = TParameters{};
}

}  // namespace

namespace {

// A sulfide of 1 Fe and 1 S atom, and a sulfide-saturation law with a fixed limit.
struct StandInSulfide : TModel {
    StandInSulfide() {
        name = "Stand-in sulfide";
        nameShort = "SSlf    ";
        for (int k = 1; k <= ElementsNo; ++k) Majors_Set[k] = true;
        Majors_Set[FullElementOfVolatile(vSminus)] = true;
        Majors_Set[FullElementOfVolatile(vO)] = true;
    }
    void Get_Mineral_Composition(TAssemblage& A, double, double& minal) override {
        TAnalysis s = NewAnalysis("Sulfide", A.Name);
        s.Val[oFeO] = 1.0;
        s.Volatiles[vSminus].value = 1.0;
        SetPhaseAnalysis(A, s, "Sulfide");
        minal = 1;
    }
};
struct FixedLimit : TModel {
    double limit = 0;
    void getMeltS(const TAssemblage&, double, double, double& S) override { S = limit; }
};

TEST_F(ReverseWorker, ASulfideSaturatedRunAddsSulfideBackToKeepTheMeltAtTheLimit) {
    StandInSulfide sulfide;
    FixedLimit scss;
    scss.limit = 0.002;  // atoms of S- per 100 g: 641 ppm
    Selected_Volatiles = {vSminus, vSplus, vO};
    settings.Models[phSulfide] = &sulfide;
    settings.Param.ModFor_S_Saturation = &scss;
    settings.Param.Sulfide_saturated = true;
    settings.Param.CalcStep = 1;
    settings.Param.stop_conditions.StopFrac = true;
    settings.Param.stop_conditions.LastFrac = 5;
    TAnalysis melt = BasaltMelt("S1");
    melt.Volatiles[vSminus].value = 2000;  // ppm
    auto t = Worker(melt);
    t->RunHere();
    ASSERT_TRUE(Boxes().empty()) << Boxes()[0];
    EXPECT_TRUE(t->SulfideOversaturated);
    EXPECT_TRUE(t->num[phSulfide]);
    EXPECT_GT(t->per[phSulfide], 0);
    // The olivine added back dilutes the melt's S; the sulfide added with it keeps it at the
    // limit, less the little that the redox split puts into S6+.
    const TAnalysis end = GetPhaseAnalysis(t->Current_Assemblage, "Melt");
    EXPECT_NEAR(end.Volatiles[vSminus].value, 0.002, 5e-5);
    const std::vector<std::string> out = window.Texts(Kind::Output);
    EXPECT_NE(std::find(out.begin(), out.end(),
                        "Since \"Sulfide saturated\" option is selected, S content in the starting composition has "
                        "been adjusted to match sulfide saturation."),
              out.end());
}

TEST_F(ReverseWorker, APhaseReachingItsCompositionLimitIsAnnouncedAndLeavesTheRun) {
    StandInMineral* plag =
        PhaseModels(phPlagioclase).emplace<StandInMineral>(phPlagioclase, "Stand-in plag", "SPlg    ", 1300, 0.8);
    settings.Models[phPlagioclase] = plag;
    settings.MineralOptions[phPlagioclase].Comp_limit = true;
    settings.MineralOptions[phPlagioclase].LastComp_lim = 70;  // An 70 %: the first plagioclase passes it
    settings.Param.CalcStep = 1;
    settings.Param.stop_conditions.StopFrac = true;
    settings.Param.stop_conditions.LastFrac = 3;
    auto t = Worker(BasaltMelt("S1"));
    t->RunHere();
    ASSERT_TRUE(Boxes().empty()) << Boxes()[0];
    EXPECT_TRUE(t->Excluded[phPlagioclase]);
    EXPECT_FALSE(t->Enabled[phPlagioclase]);
    EXPECT_EQ(t->MinCompParam[phPlagioclase], -0.01);
    EXPECT_TRUE(t->Enabled[phOlivine]);
    const std::vector<std::string> out = window.Texts(Kind::Output);
    EXPECT_EQ(std::count(out.begin(), out.end(),
                         "         Plagioclase will be excluded from calculations after this step"),
              1);
}

}  // namespace

namespace {

TEST_F(ReverseWorker, WhenTheOnlyMineralFailsNoMineralIsLeft) {
    StandInMineral* olivine =
        PhaseModels(phOlivine).emplace<StandInMineral>(phOlivine, "Failing olivine", "FailOlv ", 1400, 0.9);
    olivine->FailLiquidus = true;
    settings.Models[phOlivine] = olivine;
    auto t = Worker(BasaltMelt("S1"));
    t->RunHere();
    EXPECT_EQ(Boxes(), std::vector<std::string>{"No minerals left in calculations with S1. Calculation aborted."});
    EXPECT_EQ(writer.calls, std::vector<std::string>{"parameters"});
    EXPECT_FALSE(t->TerminateAllAnalyses);
}

TEST_F(ReverseWorker, ARedoxLoopThatDoesNotSettleStopsAfterAHundredPassesWithANotice) {
    // A liquidus that jumps between two values moves the melt's Fe3+ at every pass.
    StandInMineral* olivine = PhaseModels(phOlivine).emplace<StandInMineral>(phOlivine, "Jumping olivine", "JumpOlv ", 0, 0.9);
    int calls = 0;
    olivine->Liquidus = [&](const TAssemblage&) { return ++calls % 2 ? 1400.0 : 1500.0; };
    settings.Models[phOlivine] = olivine;
    settings.Param.stop_conditions.StopFrac = true;
    settings.Param.stop_conditions.LastFrac = 0;
    auto t = Worker(BasaltMelt("S1"));
    t->RunHere();
    const std::vector<std::string> debug = window.Texts(Kind::DebugOutput);
    ASSERT_FALSE(debug.empty());
    const std::string prefix =
        "Could not determine the exact melt oxidation state for calculating temperature for Olivine in 100 cycles. "
        "Fe3+ uncertainty = ";
    EXPECT_EQ(debug[0].rfind(prefix, 0), 0u) << debug[0];
    EXPECT_NE(debug[0].find(" wt.%; Melt = 100.0000 %"), std::string::npos) << debug[0];
}

}  // namespace

namespace {

// Apatite Ca5(PO4)3(OH) and a phosphorus-saturation law with a fixed limit.
struct StandInApatite : TModel {
    StandInApatite() {
        name = "Stand-in apatite";
        nameShort = "SAp     ";
        for (int k = 1; k <= ElementsNo; ++k) Majors_Set[k] = true;
        Majors_Set[FullElementOfVolatile(vO)] = true;
    }
    void Get_Mineral_Composition(TAssemblage& A, double, double& minal) override {
        TAnalysis a = NewAnalysis("Apatite", A.Name);
        a.Val[oCaO] = 5;
        a.Val[oP2O5] = 3;
        a.Volatiles[vO].value = 12.5;
        SetPhaseAnalysis(A, a, "Apatite");
        minal = 1;
    }
};

TEST_F(ReverseWorker, AnApatiteUndersaturatedMeltGetsApatiteBackFromTheStart) {
    StandInApatite apatite;
    FixedLimit law;
    law.limit = 0.003;  // P atoms per 100 g; the melt holds 0.0014
    settings.Models[phApatite] = &apatite;
    settings.Param.ModFor_Ap_Saturation = &law;
    settings.Param.CalcStep = 1;
    settings.Param.stop_conditions.StopFrac = true;
    settings.Param.stop_conditions.LastFrac = 0;  // stop at the start
    auto t = Worker(BasaltMelt("S1"));
    t->RunHere();
    ASSERT_TRUE(Boxes().empty()) << Boxes()[0];
    EXPECT_TRUE(t->num[phApatite]);
    // x = (limit - m) / (s - m) of apatite with s = 3 x 100 / 493.31 P atoms.
    const double s = 300 / 493.31;
    const double m = 0.1 * 2 / (2 * 30.97 + 5 * 16.0);  // P atoms of 0.1 wt% P2O5, before normalising
    EXPECT_NEAR(t->per[phApatite], (0.003 - m) / (s - m), 2e-4);
    EXPECT_NEAR(GetPhaseAnalysis(t->Current_Assemblage, "Melt").Val[oP2O5], 0.003, 3e-5);
}

// A phosphorus law that gives 0.001 P atoms per 100 g while the melt holds
// less than 10.2 wt% MgO (the basalt as it starts), and 1.0 once olivine
// added back has raised it.
struct LimitByMgO : TModel {
    void getMeltS(const TAssemblage& A, double, double, double& S) override {
        const double MgO = GetPhaseAnalysis(A, "Melt").Val[oMgO] * (Cation_AtWt[oMgO] + 16.0);
        S = MgO < 10.2 ? 0.001 : 1.0;
    }
};

TEST_F(ReverseWorker, ApatiteThatNoAmountBringsToSaturationIsNotAddedAndTheRunGoesOn) {
    // The apatite holds 3 x 100 / 493.31 = 0.608 P atoms per 100 g (43.16 wt% P2O5);
    // a saturation content of 1.0 P atoms (70.97 wt% P2O5) is reached by no mixture
    // of melt and apatite: the share of apatite would be above 1 and the melt's
    // other contents below 0.
    const std::string notice =
        "Apatite is not added back to S1: by Law the melt would be saturated in apatite only at 70.97 wt% P2O5 "
        "(apatite itself holds 43.16 wt% P2O5): no mixture of the melt with apatite reaches saturation. The run "
        "goes on without apatite while this holds.";
    StandInApatite apatite;
    FixedLimit fixed;
    fixed.limit = 1.0;
    LimitByMgO later;
    struct Case {
        const char* what;
        TModel* law;
        bool atStart;
    };
    for (const Case& c : {Case{"from the start", &fixed, true}, Case{"from a later step", &later, false}}) {
        SCOPED_TRACE(c.what);
        window.Clear();
        c.law->name = "Law";
        settings.Models[phApatite] = &apatite;
        settings.Param.ModFor_Ap_Saturation = c.law;
        settings.Param.CalcStep = 1;
        settings.Param.stop_conditions.StopFrac = true;
        settings.Param.stop_conditions.LastFrac = 3;
        auto t = Worker(BasaltMelt("S1"));
        t->RunHere();
        ASSERT_TRUE(Boxes().empty()) << Boxes()[0];
        EXPECT_TRUE(t->StopNow);
        EXPECT_FALSE(t->num[phApatite]);
        EXPECT_EQ(t->per[phApatite], 0);
        EXPECT_EQ(t->MinCompParam[phApatite], -0.01);  // no apatite of the run: its column reads -1
        const std::vector<std::string> out = window.Texts(Kind::Output);
        EXPECT_EQ(std::count(out.begin(), out.end(), notice), 1);
        const auto at = std::find(out.begin(), out.end(), notice);
        ASSERT_NE(at, out.end());
        EXPECT_EQ(at[-1], "");
        // In the start section (before the column header of the start line), or after a step report.
        const auto header = std::find_if(out.begin(), out.end(), [](const std::string& l) {
            return l.rfind("Start    ", 0) == 0;
        });
        EXPECT_EQ(at < header, c.atStart);
    }
}

// Saturation laws whose amount the steps of a two-hundredth of the first
// amount x0 (down to x0 / 200, up to 2 x0) do not reach. JumpAbove: the melt
// as it is while it holds less than 10.2 wt% MgO (the basalt as it starts);
// once olivine added back has raised it, 0.003 P atoms per 100 g until the
// melt holds 4e-6 atoms more P than the law then first saw, and 0.0001 from
// there on (a law whose value jumps, as Tollari et al. 2006 does between its
// 1st and 16th pass on a melt with sulfide sulfur). Rising: 0.0006 + 0.8 x the
// melt's P, saturated at 0.003.
struct JumpAbove : TModel {
    double first = -1;
    void getMeltS(const TAssemblage& A, double, double, double& S) override {
        const TAnalysis& melt = GetPhaseAnalysis(A, "Melt");
        const double P = melt.Val[oP2O5];
        if (melt.Val[oMgO] * (Cation_AtWt[oMgO] + 16.0) < 10.2) {
            S = P;
            return;
        }
        if (first < 0) first = P;
        S = P < first + 4e-6 ? 0.003 : 0.0001;
    }
};
struct Rising : TModel {
    double first = -1;
    void getMeltS(const TAssemblage& A, double, double, double& S) override {
        const double P = GetPhaseAnalysis(A, "Melt").Val[oP2O5];
        if (first < 0) first = P;
        S = 0.0006 + 0.8 * P;
    }
};

TEST_F(ReverseWorker, TheApatiteAmountIsFoundWhereTheRefinementStepsMissIt) {
    // The mixture's P is (1 - x) m + x s, with m the melt's and s = 3 x 100 /
    // 493.31 the apatite's. The first amount x0 = (sat - m) / (s - m) takes the
    // law's value for the melt as it is.
    const double s = 300 / 493.31;
    JumpAbove jump;
    Rising rising;
    struct Case {
        const char* what;
        TModel* law;
        const double* m;  // the melt's P as the law first saw it
        double (*amount)(double m, double s);
        double lastFrac;  // %
        double tolerance;  // relative
    };
    const Case cases[] = {
        // After the first step of olivine: any mixture from x0 / 200 = 1.3e-5
        // (P up by 8e-6) on is past the jump, the amount is where it lies,
        // x = 4e-6 / (s - m) of the melt, which is then 1.01 of the start. The
        // later cycles add the little that the melt's redox and normalising
        // take back below the jump.
        {"a jump below the smallest step", &jump, &jump.first,
         [](double m, double s) { return 1.01 * 4e-6 / (s - m); }, 0.5, 0.02},
        // At the start: saturated where P = 0.0006 + 0.8 P, P = 0.003,
        // x = (0.003 - m) / (s - m), about 5 x0 (x0 = (0.0006 - 0.2 m) / (s - m)).
        {"an amount beyond twice the first", &rising, &rising.first,
         [](double m, double s) { return (0.003 - m) / (s - m); }, 0, 1e-6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window.Clear();
        StandInApatite apatite;
        TModel* law = c.law;
        settings.Models[phApatite] = &apatite;
        settings.Param.ModFor_Ap_Saturation = law;
        settings.Param.CalcStep = 1;
        settings.Param.stop_conditions.StopFrac = true;
        settings.Param.stop_conditions.LastFrac = c.lastFrac;
        auto t = Worker(BasaltMelt("S1"));
        t->RunHere();
        ASSERT_TRUE(Boxes().empty()) << Boxes()[0];
        EXPECT_TRUE(t->num[phApatite]);
        const double x = c.amount(*c.m, s);
        EXPECT_NEAR(t->per[phApatite], x, c.tolerance * x);
    }
}

// A law whose saturation content rises faster than the melt's own as apatite
// is added: 0.001 + 2 x the melt's P (atoms per 100 g). The mixture's P is
// (1 - x) m + x s, never at or above 0.001 + 2 ((1 - x) m + x s): no amount
// saturates the melt, while the melt as it is would be saturated at
// 0.001 + 2 m, below the apatite's own s.
struct TwiceThePhosphorus : TModel {
    void getMeltS(const TAssemblage& A, double, double, double& S) override {
        S = 0.001 + 2 * GetPhaseAnalysis(A, "Melt").Val[oP2O5];
    }
};

TEST_F(ReverseWorker, ApatiteThatNoAmountUpToTheWholeMixtureSaturatesIsNotAddedAndTheNoticeSaysSo) {
    // m = 0.1 wt% P2O5 = 0.1 x 2 / 141.94 = 0.001409 P atoms; 0.001 + 2 m =
    // 0.003818 atoms x 70.97 = 0.27 wt% P2O5; s = 300 / 493.31 = 0.6081
    // atoms = 43.16 wt% P2O5.
    const std::string notice =
        "Apatite is not added back to S1: by Law no mixture of the melt with apatite is saturated in apatite, up to "
        "one that is nearly all apatite (the melt as it is would be saturated at 0.27 wt% P2O5; apatite itself "
        "holds 43.16 wt% P2O5). The run goes on without apatite while this holds.";
    StandInApatite apatite;
    TwiceThePhosphorus law;
    law.name = "Law";
    settings.Models[phApatite] = &apatite;
    settings.Param.ModFor_Ap_Saturation = &law;
    settings.Param.CalcStep = 1;
    settings.Param.stop_conditions.StopFrac = true;
    settings.Param.stop_conditions.LastFrac = 1;
    auto t = Worker(BasaltMelt("S1"));
    t->RunHere();
    ASSERT_TRUE(Boxes().empty()) << Boxes()[0];
    EXPECT_FALSE(t->num[phApatite]);
    EXPECT_EQ(t->per[phApatite], 0);
    const std::vector<std::string> out = window.Texts(Kind::Output);
    EXPECT_EQ(std::count(out.begin(), out.end(), notice), 1) << testing::PrintToString(out);
}

// "No Zr saturation" gives the Zr content of a melt of nothing but Zr (100 /
// 91.22 atoms per 100 g, 10^6 ppm): no mixture of a Zr-bearing melt with
// zircon reaches it, and the zircon is left out as the apatite above.
TEST_F(ReverseWorker, ZirconWithASaturationThatIsNeverReachedIsNotAdded) {
    constexpr int tZr = 14;
    Selected_Traces = {tZr};
    settings.Models[phZircon] = PhaseModels(phZircon).getModelByName("Pure Zircon");
    settings.Param.ModFor_Zr_Saturation = MeltSaturationModels->getModelByName("No Zr saturation");
    ASSERT_NE(settings.Models[phZircon], nullptr);
    ASSERT_NE(settings.Param.ModFor_Zr_Saturation, nullptr);
    settings.Param.CalcStep = 1;
    settings.Param.stop_conditions.StopFrac = true;
    settings.Param.stop_conditions.LastFrac = 2;
    TAnalysis melt = BasaltMelt("S1");
    melt.Trace_elements[tZr].value = 100;  // ppm
    auto t = Worker(melt);
    t->RunHere();
    ASSERT_TRUE(Boxes().empty()) << Boxes()[0];
    EXPECT_TRUE(t->StopNow);
    EXPECT_FALSE(t->num[phZircon]);
    EXPECT_EQ(t->per[phZircon], 0);
    const std::vector<std::string> out = window.Texts(Kind::Output);
    const auto notice = std::find_if(out.begin(), out.end(), [](const std::string& l) {
        return l.rfind("Zircon is not added back to S1: by No Zr saturation the melt would be saturated in zircon "
                       "only at 1000000 ppm Zr (zircon itself holds ",
                       0) == 0;
    });
    EXPECT_NE(notice, out.end());
}

}  // namespace

namespace {

TEST_F(ReverseWorker, TheRunDescriptionEndsWithTheTableOfPartitionCoefficients) {
    Selected_Traces = {7};  // Ni
    D_Values[phOlivine][7] = 0.5;
    auto t = Worker(BasaltMelt("S1"));
    InstallRunSettings(t->RunSettings);
    t->Mineral_Options = settings.MineralOptions;
    t->PrintRunDescription(Calc_Param);
    const std::vector<std::string> out = window.Texts(Kind::Output);
    ASSERT_GE(out.size(), 3u);
    EXPECT_EQ(out.end()[-3], "Ds for phases:");
    EXPECT_EQ(out.end()[-2], "     Phase        O       Ni");
    const std::string& row = out.end()[-1];
    EXPECT_EQ(row.rfind("   Olv     ", 0), 0u) << row;
    EXPECT_EQ(row.size(), 11u + 18u) << row;
    EXPECT_EQ(row.substr(row.size() - 9), "      0.5");
}

}  // namespace

namespace {

TEST_F(ReverseWorker, PressureGradientFollowsTheLiquidusRise) {
    TReverseThread t;
    t.per[0] = 1;
    t.MinNum = 1;
    TPressureSettings& ps = t.Current_Assemblage.Parameters.pressure;
    ps.Pressure_Grad = true;
    ps.dPdT = 20;  // bar per K
    ps.value = 1000;
    t.T_LastP = 1500;
    t.Temperature[1] = 1500.5;  // less than 1 K: no change
    t.UpdatePressure();
    EXPECT_EQ(ps.value, 1000);
    t.Temperature[1] = 1503;
    t.UpdatePressure();
    EXPECT_DOUBLE_EQ(ps.value, 1060);
    EXPECT_EQ(t.T_LastP, 1503);
}

TEST_F(ReverseWorker, StopConditionsCompareValueAndLimitUpwards) {
    struct Case {
        const char* what;
        void (*set)(TStopConditions&);
        bool stops;
    };
    // The state: olivine Fo 0.88 added, plagioclase An 0.6 not added, T 1500 K, F = 0.2.
    const Case cases[] = {
        {"Fo reached", [](TStopConditions& s) { s.StopFo = true; s.LastFo = 0.88; }, true},
        {"Fo not reached", [](TStopConditions& s) { s.StopFo = true; s.LastFo = 0.89; }, false},
        {"An of a phase not added", [](TStopConditions& s) { s.StopAn = true; s.LastAn = 0.1; }, false},
        {"temperature reached", [](TStopConditions& s) { s.StopTemp = true; s.LastTemp = 1500; }, true},
        {"fraction reached", [](TStopConditions& s) { s.StopFrac = true; s.LastFrac = 0.2; }, true},
        {"fraction not reached", [](TStopConditions& s) { s.StopFrac = true; s.LastFrac = 0.21; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TReverseThread t;
        t.Current_Assemblage.Data = {BasaltMelt("S1")};
        t.MinNum = 1;
        t.num[1] = true;
        t.MinCompParam[1] = 0.88;
        t.MinCompParam[2] = 0.6;
        t.Temperature[1] = 1500;
        t.per[0] = 1.25;
        Calc_Param = TParameters{};
        c.set(Calc_Param.stop_conditions);
        t.CheckStopConditions();
        EXPECT_EQ(t.StopNow, c.stops);
    }
    Calc_Param = TParameters{};
}

}  // namespace
