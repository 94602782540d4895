// The fluid-melt equilibration routines with a scripted saturation pressure:
// a stand-in model whose saturation pressure is linear in the melt's water
// hydrogen and carbon, and a stand-in chosen saturation model whose
// equilibrium fluid is fixed. Expected numbers are worked by hand.

#include "models/melt/fluid_equilibration.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/assemblage.h"
#include "core/exceptions.h"
#include "core/mole_conversions.h"
#include "core/shortcuts.h"
#include "core/window_link_recorder.h"
#include "models/melt/fluid_saturation.h"
#include "models/melt/volatile_transfer.h"
#include "solubility_support.h"

namespace klv {
namespace {

using namespace solubility_test;

constexpr double T1200 = 1473.15;

// Saturation pressure = P0 + a h + b c of the melt (h its water H, c its C+).
class TLinearPressure : public TModel {
public:
    TLinearPressure() {
        name = "Linear test model";
        nameShort = "Linear  ";
    }
    double P0 = 0, a = 0, b = 0;
    int calls = 0;
    void Get_Sat_Pressure(TAssemblage& A, double, double& Press, double) override {
        ++calls;
        const TAnalysis m = GetPhaseAnalysis(A, "Melt");
        Press = P0 + a * MoleConversions->getH_for_H2O(m, "Melt") + b * m.Volatiles[vCplus].value;
    }
};

class FluidEquilibrationTest : public SolubilityTest {
protected:
    void SetUp() override {
        SolubilityTest::SetUp();
        sat_.SetShares(0.6, 0.4);
        Calc_Param.ModFor_Fluid_Saturation = &sat_;
        ResetFluidScratch();
    }
    TModel_FluidSaturation sat_;  // the chosen model: its fluid is 40 % CO2
    TLinearPressure model_;
};

// A melt (atom form) with H2O wt% and CO2 ppm and a fluid of per_fluid of the
// system, given in atom form per 100 g and put in the form the equilibration
// takes (element masses per unit of system).
TAssemblage WithFluid(double H2O, double CO2ppm, double P, const TAnalysis& fluidAtoms, double per_fluid) {
    TAssemblage A = WithMelt(MeltAtoms(Basalt, H2O, CO2ppm), P);
    TAnalysis f = fluidAtoms;
    MoleConversions->atom_wt(f);
    MoleConversions->sum100(f, "N/A", 0, Sum100_None);
    for (int v = 1; v <= VolatilesNo; ++v) f.Volatiles[v].value *= per_fluid / 100;
    A.Data.push_back(f);
    return A;
}

TEST_F(FluidEquilibrationTest, SpeciesShareOfH2OAndCO2) {
    // H2O and CO2 only: the share is 1 and restoring it only converts to masses.
    TAssemblage A = WithMelt(MeltAtoms(Basalt, 1, 0), 1000);
    A.Data.push_back(FluidOf(1, 1));
    EXPECT_EQ(FluidH2OCO2Fraction(A, 1), 1.0);
    TAnalysis masses = A.Data[1];
    MoleConversions->atom_wt(masses);
    TAssemblage B = A;
    MoleConversions->atom_wt(B.Data[1]);
    SetFluidH2OCO2Fraction(model_, B, 1, 1.0);
    EXPECT_EQ(B.Data[1], masses);

    // With 2 Cl: a share of 0.5; restored to 0.8 the Cl is scaled by
    // k = V (1 - X) / (X S) = 2 x 0.2 / (0.8 x 2) = 0.25.
    A.Data[1] = FluidOf(1, 1, 2);
    EXPECT_DOUBLE_EQ(FluidH2OCO2Fraction(A, 1), 0.5);
    MoleConversions->atom_wt(A.Data[1]);
    SetFluidH2OCO2Fraction(model_, A, 1, 0.8);
    MoleConversions->wt_atom(A.Data[1]);
    EXPECT_NEAR(A.Data[1].Volatiles[vCl].value, 0.5, 1e-14);
    EXPECT_NEAR(A.Data[1].Volatiles[vCplus].value, 1.0, 1e-14);
    EXPECT_NEAR(FluidH2OCO2Fraction(A, 1), 0.8, 1e-14);
}

// The one-pass renormalisation of the saturation walk gives the numbers of
// atom_wt, sum100 and wt_atom in turn, bit for bit, with the shortcuts on
// and off: a melt with traces, CH4, sulfur, Cl and F; a trace-free one; one
// whose held water exceeds 100 g (a negative factor, which turns the zero
// traces into -0); and an empty one (left unscaled).
TEST_F(FluidEquilibrationTest, OnePassRenormalisationGivesTheBitsOfTheThreeSteps) {
    TAnalysis rich = MeltAtoms(Basalt, 3, 1000);
    rich.Volatiles[vCminus].value = 0.002;
    rich.Volatiles[vSminus].value = 0.004;
    rich.Volatiles[vSplus].value = 0.001;
    rich.Volatiles[vCl].value = 0.003;
    rich.Volatiles[vF].value = 0.0005;
    rich.Trace_elements[7].value = 150e-4 / Trace_AtWt[7];
    rich.Trace_elements[14].value = 100e-4 / Trace_AtWt[14];
    rich.Trace_elements[43].value = 1e-6;
    TAnalysis flooded = MeltAtoms(Basalt, 0, 500);
    flooded.Volatiles[vH].value = 150;
    flooded.Volatiles[vO].value += 75;
    const std::vector<TAnalysis> melts = {rich, MeltAtoms(Basalt, 0.5, 0), flooded, MakeEmptyAnalysis()};

    const auto bits = [](const TAnalysis& a) {
        std::vector<std::uint64_t> b;
        for (int i = 1; i <= ElementsNo; ++i) b.push_back(std::bit_cast<std::uint64_t>(a.Val[i]));
        for (int v = 1; v <= VolatilesNo; ++v) b.push_back(std::bit_cast<std::uint64_t>(a.Volatiles[v].value));
        for (int t = 1; t <= TracesNo; ++t) b.push_back(std::bit_cast<std::uint64_t>(a.Trace_elements[t].value));
        return b;
    };
    for (bool on : {true, false}) {
        SetShortcutsOn(on);
        for (std::size_t m = 0; m < melts.size(); ++m)
            for (auto [held, name] : {std::pair{THeld::H2O, "H2O"}, {THeld::CO2, "CO2"}, {THeld::Both, "both"}}) {
                TAnalysis expected = melts[m];
                MoleConversions->atom_wt(expected);
                const double H = expected.Volatiles[vH].value, C = expected.Volatiles[vCplus].value;
                const double delta = held == THeld::H2O ? H : held == THeld::CO2 ? C : H + C;
                MoleConversions->sum100(expected, name, delta, Sum100_Fluid);
                MoleConversions->wt_atom(expected);
                TAnalysis melt = melts[m];
                NormaliseMeltHolding(melt, held);
                EXPECT_EQ(bits(melt), bits(expected)) << "melt " << m << ", held " << name << ", shortcuts " << on;
            }
    }
    SetShortcutsOn(true);
    // The flooded melt's factor is negative: its zero traces end as -0.
    TAnalysis melt = flooded;
    NormaliseMeltHolding(melt, THeld::H2O);
    EXPECT_TRUE(std::signbit(melt.Trace_elements[1].value));
}

TEST_F(FluidEquilibrationTest, NudgingTheMeltCarbonTowardsSaturation) {
    struct Case {
        const char* what;
        double P0, b, P, limit, expected;
    };
    const double C0 = 0.1 / 44.01;  // 1000 ppm CO2
    const Case cases[] = {
        // 1000 ppm at b C0 = 1000 bar, P = 800: no nudging; the secant of a
        // linear law lands on the middle, 900 bar.
        {"in range", 0, 1000 / C0, 800, 0, 900 * C0 / 1000},
        {"equal pressures", 900, 0, 800, 0, C0},
        {"below the limit", 0, 1000 / C0, 800, 0.95 * C0, 0.95 * C0},
        // 5000 bar at P = 1000: six nudges by 5/6 (1674.49 bar), then the
        // secant to the middle, 1337.245 bar.
        {"nudged", 0, 5000 / C0, 1000, 0, 1337.2449417009603 * C0 / 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model_.P0 = c.P0;
        model_.a = 0;
        model_.b = c.b;
        const TAssemblage A = WithMelt(MeltAtoms(Basalt, 0, 1000), c.P);
        const TAssemblage before = A;
        EXPECT_NEAR(ScaleMeltCO2ToSaturation(model_, A, 0, T1200, c.P, 1, c.limit, false), c.expected,
                    1e-12 * c.expected);
        EXPECT_EQ(A, before);
    }
    // Water: the secant step aims at P itself.
    const double H0 = 3 / 9.008;
    model_.b = 0;
    model_.a = 1000 / H0;
    const TAssemblage A = WithMelt(MeltAtoms(Basalt, 3, 0), 800);
    EXPECT_NEAR(ScaleMeltH2OToSaturation(model_, A, 0, T1200, 800, 1, 0, false), 0.8 * H0, 1e-12);
}

TEST_F(FluidEquilibrationTest, AFirstFluidTakesTheEquilibriumProportion) {
    model_.a = 2000;
    model_.b = 2e5;
    TAssemblage A = WithMelt(MeltAtoms(Basalt, 3, 1000), 1000);
    A.Data.push_back(NewAnalysis("Fluid", A.Name));
    TAnalysis fluid = A.Data[1];
    ASSERT_TRUE(get_to_Sat_no_fluid(model_, 0, T1200, 1000, 0.2, 0.00444, 3.408315e-7, A, fluid, 1));
    EXPECT_NEAR(GetSatPressureOnCopy(model_, A, 1, T1200, 1, false), 1000, 0.2);
    EXPECT_NEAR(fluid.Volatiles[vCplus].value / (fluid.Volatiles[vCplus].value + fluid.Volatiles[vH].value / 2), 0.4,
                1e-14);
    TAnalysis masses = fluid;
    MoleConversions->atom_wt(masses);
    EXPECT_NEAR(MoleConversions->getSum(masses), 100, 1e-12);

    // Without carbon: a water fluid of 100 g.
    TAssemblage W = WithMelt(MeltAtoms(Basalt, 3, 0), 600);
    W.Data.push_back(NewAnalysis("Fluid", W.Name));
    fluid = W.Data[1];
    ASSERT_TRUE(get_to_Sat_no_fluid(model_, 0, T1200, 600, 0.2, 0.00444, 3.408315e-7, W, fluid, 1));
    EXPECT_NEAR(GetSatPressureOnCopy(model_, W, 1, T1200, 1, false), 600, 0.2);
    EXPECT_NEAR(fluid.Volatiles[vH].value, 100 / 9.008, 1e-12);
    EXPECT_EQ(fluid.Volatiles[vCplus].value, 0.0);

    // A pressure that cannot be reached: false, with the message, and in
    // developer mode the line of the water step that ran out of passes.
    TWindowLinkRecorder recorder;
    TScopedWindowLink link(recorder);
    DeveloperMode = true;
    model_.P0 = 5000;
    TAssemblage X = WithMelt(MeltAtoms(Basalt, 3, 1000), 1000);
    X.Data.push_back(NewAnalysis("Fluid", X.Name));
    fluid = X.Data[1];
    ErrorMessage = "earlier";
    EXPECT_FALSE(get_to_Sat_no_fluid(model_, 0, T1200, 1000, 0.2, 0.00444, 3.408315e-7, X, fluid, 1));
    // The CO2-free melt's own water step failed first and said so too.
    EXPECT_EQ(ErrorMessage,
              "earlier\rCannot determine equilibrium fluid composition using Linear test model\rCannot determine "
              "equilibrium fluid composition using Linear test model");
    DeveloperMode = false;
    EXPECT_EQ(recorder.Texts(TWindowLinkRecorder::TCallKind::LogLine),
              std::vector<std::string>{
                  "Exit from TModelFluid_Linear  .get_to_Sat_no_fluid by the number of cycles. Counter = 501"});
    EXPECT_NEAR(X.Data[0].Volatiles[vCplus].value, 3.408315e-7, 1e-18);
}

TEST_F(FluidEquilibrationTest, AFluidThatIsNotANumberStopsTheSample) {
    model_.a = 2000;
    model_.b = 2e5;
    sat_.SetShares(std::nan(""), sat_.ShareCO2());
    TAssemblage A = WithMelt(MeltAtoms(Basalt, 3, 1000), 1000);
    A.Data.push_back(NewAnalysis("Fluid", A.Name));
    TAnalysis fluid = A.Data[1];
    EXPECT_THROW(get_to_Sat_no_fluid(model_, 0, T1200, 1000, 0.2, 0.00444, 3.408315e-7, A, fluid, 1), FatalError);
    EXPECT_EQ(ErrorMessage,
              "The fluid of Sample 7 is not finite after the fluid calculation of Linear test model. Calculation "
              "aborted");
}

TEST_F(FluidEquilibrationTest, ATransferSearchAboveOneHundredGoesOnWithOneDirectStep) {
    // h = 0.3, c = 1000 ppm; D = min(10 c / h, 0.005) = 0.005; with the
    // remembered scale 0.5 and counter 150: l = 1.0025, N = 0.375; the trial
    // melt h / l, c (1 - N) and the interpolation to P = 1000 bar.
    model_.a = 3000;
    model_.b = 2e5;
    TAnalysis melt = MeltAtoms(Basalt, 0.3 * 9.008, 1000);
    TAssemblage A = WithFluid(0.3 * 9.008, 1000, 1000, FluidOf(0.6, 0.4), 0.01);
    A.Data[0] = melt;
    FluidScratch().TransferScale = 0.5;
    int counter = 150;
    double dH = 0, dC = 0;
    FindVolatileTransfer(model_, A, 0, 1, 0.99, 0.01, 0.00444, 3.408315e-7, T1200, dH, dC, counter, 10, 1);
    EXPECT_NEAR(dH, 0.0015357835902817807, 1e-12);
    EXPECT_NEAR(dC, 0.001749174107313691, 1e-12);
    EXPECT_EQ(counter, 150);
    EXPECT_EQ(FluidScratch().TransferScale, 0.5);
}

TEST_F(FluidEquilibrationTest, ATransferSearchFromTheStartResetsItsScaleAndEnds) {
    model_.a = 3000;
    model_.b = 2e5;
    TAssemblage A = WithFluid(3, 1000, 1000, FluidOf(0.6, 0.4), 0.01);
    FluidScratch().TransferScale = 1e-3;
    int counter = 0;
    double dH = 0, dC = 0;
    const TAssemblage before = A;
    FindVolatileTransfer(model_, A, 0, 1, 0.99, 0.01, 0.00444, 3.408315e-7, T1200, dH, dC, counter, 10, 1);
    EXPECT_EQ(A, before);
    EXPECT_GT(counter, 0);
    EXPECT_LE(counter, 5000 + 50);
    EXPECT_TRUE(std::isfinite(dH) && std::isfinite(dC));
    EXPECT_GT(FluidScratch().TransferScale, 1e-3);  // started again from 1
}

TEST_F(FluidEquilibrationTest, FailingCallsAreCountedUnlessTheDeviationShrinks) {
    // Carbon-free melt: the water-only branch. A constant saturation pressure
    // far above P never comes within the precision.
    double Prev_dP = -1, Prev_dR = -1;
    int fails = 0;
    bool switched = false;
    struct Call {
        double Psat;
        int count;
        bool result;
    };
    const Call calls[] = {{5000, 1, true}, {4000, 1, true}, {4000, 2, true}, {4000, 3, true}, {4000, 4, false}};
    for (const Call& c : calls) {
        SCOPED_TRACE(c.count);
        model_.P0 = c.Psat;
        TAssemblage A = WithFluid(3, 0, 1000, FluidOf(1, 0), 0.01);
        double pm = 0.99, pf = 0.01;
        ErrorMessage.clear();
        const bool r = get_CO2_H2O_to_Sat_fluid(model_, 0, 1, T1200, 1, 0.00444, 3.408315e-7, A, pm, pf, Prev_dP,
                                                Prev_dR, fails, switched);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(fails, c.count);
        EXPECT_EQ(Prev_dP, c.Psat - 1000);
        // The message says why: the pressure the melt's saturation stays at.
        EXPECT_EQ(ErrorMessage, c.result ? ""
                                         : "Cannot determine equilibrium fluid composition using Linear test model. No "
                                           "fluid in equilibrium with the melt was found at 1000 bar: the melt's "
                                           "saturation pressure came to 4000 bar, the fluid's CO2 mole fraction to "
                                           "0.000 against 0.000 for the fluid in equilibrium with the melt");
        // Whatever the outcome, nothing negative or not finite is left.
        for (const TAnalysis& a : A.Data)
            for (int v = 1; v <= VolatilesNo; ++v)
                EXPECT_TRUE(std::isfinite(a.Volatiles[v].value) && a.Volatiles[v].value >= 0) << v;
    }
    // A call that succeeds clears the history.
    model_.P0 = 1000;
    TAssemblage A = WithFluid(3, 0, 1000, FluidOf(1, 0), 0.01);
    double pm = 0.99, pf = 0.01;
    EXPECT_TRUE(get_CO2_H2O_to_Sat_fluid(model_, 0, 1, T1200, 1, 0.00444, 3.408315e-7, A, pm, pf, Prev_dP, Prev_dR,
                                         fails, switched));
    EXPECT_EQ(fails, 0);
    EXPECT_EQ(Prev_dP, -1);
    EXPECT_EQ(Prev_dR, -1);
}

TEST_F(FluidEquilibrationTest, LowCarbonSwitchesToWaterOnlyForGood) {
    // Melt carbon at the limit: water only, and SwitchedToPureH2O (below 1.5 x
    // the limit) keeps a later carbon-rich melt in that branch.
    model_.a = 1000 / (3 / 9.008);  // 3 wt% H2O saturates at 1000 bar
    const double limit = 3.408315e-7;
    double Prev_dP = -1, Prev_dR = -1;
    int fails = 0;
    bool switched = false;
    TAssemblage A = WithFluid(3.3, 0, 1000, FluidOf(0.9, 0.1), 0.01);
    A.Data[0].Volatiles[vCplus].value = limit;
    A.Data[0].Volatiles[vO].value += 2 * limit;
    double pm = 0.99, pf = 0.01;
    ASSERT_TRUE(get_CO2_H2O_to_Sat_fluid(model_, 0, 1, T1200, 1, 0.00444, limit, A, pm, pf, Prev_dP, Prev_dR, fails,
                                         switched));
    EXPECT_TRUE(switched);
    EXPECT_NEAR(GetSatPressureOnCopy(model_, A, 1, T1200, pm, false), 1000, 1);
    EXPECT_NEAR(A.Data[0].Volatiles[vCplus].value * pm, limit * 0.99, 1e-6 * limit);  // no carbon moved
    // The fluid keeps its carbon: 0.01 x 0.1 mol per 100 g of fluid.
    EXPECT_NEAR(A.Data[1].Volatiles[vCplus].value * pf, 0.1 * 100 / (0.9 * 18.016 + 0.1 * 44.01) * 0.01, 1e-12);

    // A carbon-rich melt now: still only water moves.
    TAssemblage B = WithFluid(3.3, 1000, 1000, FluidOf(0.9, 0.1), 0.01);
    const double C0 = B.Data[0].Volatiles[vCplus].value;
    pm = 0.99;
    pf = 0.01;
    ASSERT_TRUE(get_CO2_H2O_to_Sat_fluid(model_, 0, 1, T1200, 1, 0.00444, limit, B, pm, pf, Prev_dP, Prev_dR, fails,
                                         switched));
    EXPECT_NEAR(B.Data[0].Volatiles[vCplus].value * pm, C0 * 0.99, 1e-15);
}

TEST_F(FluidEquilibrationTest, CarbonOnlyMeltsTakeCarbonBackFromTheFluid) {
    // Water at its limit, 500 ppm CO2 at 500 bar below P = 1000 bar, with a
    // CO2 fluid: carbon comes back into the melt until it is saturated.
    const double C500 = 0.05 / 44.01;
    model_.b = 500 / C500;
    TAssemblage A = WithFluid(0.001 * 9.008, 500, 1000, FluidOf(0, 1), 0.02);
    double pm = 0.98, pf = 0.02;
    const double Ctotal = A.Data[0].Volatiles[vCplus].value * pm + 0.02 * 100 / 44.01;
    double Prev_dP = -1, Prev_dR = -1;
    int fails = 0;
    bool switched = false;
    ASSERT_TRUE(get_CO2_H2O_to_Sat_fluid(model_, 0, 1, T1200, 1, 0.00444, 3.408315e-7, A, pm, pf, Prev_dP, Prev_dR,
                                         fails, switched));
    EXPECT_NEAR(GetSatPressureOnCopy(model_, A, 1, T1200, pm, false), 1000, 1);
    EXPECT_NEAR(A.Data[0].Volatiles[vCplus].value * pm + A.Data[1].Volatiles[vCplus].value * pf, Ctotal,
                1e-9 * Ctotal);
    EXPECT_EQ(fails, 0);

    // An oversaturated melt whose fluid has no mass yet: the fluid analysis
    // left from an earlier step (here half water) keeps none of its H2O or
    // CO2, so the new fluid is the melt's carbon alone.
    TAssemblage B = WithFluid(0.001 * 9.008, 2000, 1000, FluidOf(1, 1), 1e-5);
    pm = 1;
    pf = 0;
    const double Hmelt = B.Data[0].Volatiles[vH].value, Cmelt = B.Data[0].Volatiles[vCplus].value;
    Prev_dP = Prev_dR = -1;
    ASSERT_TRUE(get_CO2_H2O_to_Sat_fluid(model_, 0, 1, T1200, 1, 0.00444, 3.408315e-7, B, pm, pf, Prev_dP, Prev_dR,
                                         fails, switched));
    EXPECT_GT(pf, 0);
    EXPECT_NEAR(GetSatPressureOnCopy(model_, B, 1, T1200, pm, false), 1000, 1);
    EXPECT_NEAR(B.Data[0].Volatiles[vH].value * pm + B.Data[1].Volatiles[vH].value * pf, Hmelt, 1e-9 * Hmelt);
    EXPECT_NEAR(B.Data[0].Volatiles[vCplus].value * pm + B.Data[1].Volatiles[vCplus].value * pf, Cmelt,
                1e-9 * Cmelt);
}

}  // namespace
}  // namespace klv
