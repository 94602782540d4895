/*
 * Checks the arithmetic that moves mass between analyses: mixing into and subtracting from a
 * composition, the composition parameter of a mineral, and the magma as the mass-weighted mean of
 * melt and held crystals. The first fixture resets global state and selects H, O, Ni and Cu, since
 * the mixing and subtraction calls depend on those global lists. The second adds a run object
 * whose melt and held masses a test sets before asking for the magma. Refusals show up as a false
 * return with element names or a report line, or as an exception, for FatalError with its text in
 * ErrorMessage.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/assemblage.h"
#include "core/exceptions.h"
#include "core/program_state.h"
#include "engine/frac_thread.h"

using namespace klv;

namespace {

class MagmaArithmetic : public ::testing::Test {
protected:
    // Selections, parameters and the error text are globals, so they are set afresh before a test
    // and cleared after it; a selection left over from another test would change which components
    // get mixed.
    void SetUp() override {
        ResetProgramState();
        FillTemplates();
        ErrorMessage.clear();
        Calc_Param = TParameters{};
        Selected_Volatiles = {vH, vO};
        Selected_Traces = {7, 8};  // Ni, Cu
    }
    void TearDown() override {
        ResetProgramState();
        ErrorMessage.clear();
        Calc_Param = TParameters{};
    }
};

// Sets just the components the mixing tests compare. The name is built from the phase ("Melt"
// gives "Melt_test"), which lets later tests check that an operation kept the identity of its
// target.
TAnalysis Composition(std::string_view phase, double si, double mg, double o, double h = 0.0, double ni = 0.0) {
    TAnalysis a = NewAnalysis(phase, std::string(phase) + "_test");
    a.Val[oSiO2] = si;
    a.Val[oMgO] = mg;
    a.Volatiles[vO].value = o;
    a.Volatiles[vH].value = h;
    a.Trace_elements[7].value = ni;
    return a;
}

}  // namespace

TEST_F(MagmaArithmetic, MixingIsTheMassWeightedMeanOfTheCoveredComponents) {
    const TAnalysis A = Composition("Olivine", 0.5, 1.2, 2.2, 0.3, 0.004);
    TAnalysis S = Composition("Melt", 0.8, 0.25, 2.7, 0.1, 0.001);
    S.Volatiles[vCl].value = 0.07;       // not selected: kept
    S.Trace_elements[20].value = 0.05;  // not selected: kept
    const TAnalysis start = S;

    // The arguments after the three analyses are the mass of the first added, the mass of the
    // second removed and the mass of the target. The result is divided by 0.3 - 0 + 0.7 = 1, so Si
    // is 0.5 x 0.3 + 0.8 x 0.7 = 0.71.
    MixAnalyses(A, A, S, 0.3, 0.0, 0.7, true);
    // (A 0.3 + S 0.7) / 1
    EXPECT_NEAR(S.Val[oSiO2], 0.71, 1e-15);
    EXPECT_NEAR(S.Val[oMgO], 0.535, 1e-15);
    EXPECT_NEAR(S.Volatiles[vO].value, 2.55, 1e-15);
    EXPECT_NEAR(S.Volatiles[vH].value, 0.16, 1e-15);
    EXPECT_NEAR(S.Trace_elements[7].value, 0.0019, 1e-15);
    EXPECT_EQ(S.Volatiles[vCl].value, 0.07);
    EXPECT_EQ(S.Trace_elements[20].value, 0.05);
    EXPECT_EQ(S.Name, "Melt_test");

    // Taking the same mass out again gives back the start.
    MixAnalyses(A, A, S, 0.0, 0.3, 1.0, true);
    // Removal divides by the remaining 0.7: Si is (0.71 - 0.5 x 0.3) / 0.7 = 0.8 again. The
    // tolerance is wider than above because the rounding of two mixes and a division adds up.
    for (int i = 1; i <= ElementsNo; ++i) EXPECT_NEAR(S.Val[i], start.Val[i], 1e-12) << i;
    for (int v : Selected_Volatiles) EXPECT_NEAR(S.Volatiles[v].value, start.Volatiles[v].value, 1e-12);
    for (int t : Selected_Traces) EXPECT_NEAR(S.Trace_elements[t].value, start.Trace_elements[t].value, 1e-12);
}

TEST_F(MagmaArithmetic, MixingIntoAnAnalysisThatIsAlsoAnOperandReadsItAsItWas) {
    const TAnalysis A = Composition("Olivine", 0.4, 0.8, 2.0);
    const TAnalysis start = Composition("Melt", 0.8, 0.4, 2.7);
    // Q is S: (A 0.5 + S - S 0.5) / 1 = (A + S) / 2.
    TAnalysis S = start;
    // Guards against storing a partial sum in the target before the second operand is read. For Si
    // that would give 0.2 + 0.8 = 1.0 and then 1.0 - 0.5 = 0.5, where the right answer is 0.2 +
    // 0.8 - 0.4 = 0.6.
    MixAnalyses(A, S, S, 0.5, 0.5, 1.0, true);
    EXPECT_NEAR(S.Val[oSiO2], 0.6, 1e-15);
    EXPECT_NEAR(S.Val[oMgO], 0.6, 1e-15);
    EXPECT_NEAR(S.Volatiles[vO].value, 2.35, 1e-15);
    // A and Q are S: (S 0.5 + S - S 0.5) / 1 = S.
    S = start;
    MixAnalyses(S, S, S, 0.5, 0.5, 1.0, true);
    EXPECT_NEAR(S.Val[oSiO2], 0.8, 1e-15);
    EXPECT_NEAR(S.Val[oMgO], 0.4, 1e-15);
    EXPECT_NEAR(S.Volatiles[vO].value, 2.7, 1e-15);
}

TEST_F(MagmaArithmetic, MixingChecksNegativesAndRefusesANonPositiveRemainingMass) {
    const TAnalysis A = Composition("Olivine", 1.0, 2.0, 4.0);
    TAnalysis S = Composition("Melt", 0.8, 0.1, 2.7);
    // Removing 0.1 of A from 1 of S leaves Mg (0.1 - 0.2) / 0.9 < 0.
    TAnalysis unchecked = S;
    // With the last argument false the negative value is stored and returned to the caller. The
    // work is done on a copy so that the checked call below starts from the same S.
    MixAnalyses(A, A, unchecked, 0.0, 0.1, 1.0, false);
    EXPECT_LT(unchecked.Val[oMgO], 0.0);
    EXPECT_THROW(MixAnalyses(A, A, S, 0.0, 0.1, 1.0, true), FatalError);
    EXPECT_NE(ErrorMessage.find("Mg content < 0 wt%"), std::string::npos);

    // Emptied so that the text found below must come from the next call and not from the Mg
    // failure above.
    ErrorMessage.clear();
    TAnalysis T = Composition("Melt", 0.8, 0.1, 2.7);
    const TAnalysis before = T;
    // The remaining mass is 0 + 1 - 1 = 0. The call passes false for the negative check, which
    // shows that this refusal does not depend on that flag.
    EXPECT_THROW(MixAnalyses(A, A, T, 0.0, 1.0, 1.0, false), FatalError);
    EXPECT_EQ(T, before);  // nothing was divided by zero
    EXPECT_NE(ErrorMessage.find("MixAnalyses"), std::string::npos);
}

TEST_F(MagmaArithmetic, SubtractFromBulkLeavesTheRestOfTheBulk) {
    TAnalysis bulk = Composition("Melt", 0.8, 0.4, 2.7, 0.2, 0.002);
    bulk.Volatiles[vCl].value = 0.3;       // not selected: 0 afterwards
    bulk.Trace_elements[20].value = 0.05;  // not selected: 0 afterwards
    bulk.Und[oP2O5] = true;
    const TAnalysis mineral = Composition("Olivine", 1.0, 2.0, 4.0, 0.0, 0.01);
    // The stale entry proves that the list is emptied by the call itself, so a caller may reuse
    // one list for several attempts.
    std::vector<std::string> names{"old"};

    // The mass left is 1 - 0.1 = 0.9, and each kept component is (bulk - 0.1 x mineral) / 0.9. Mg,
    // for example, is (0.4 - 0.2) / 0.9.
    ASSERT_TRUE(SubtractFromBulk(mineral, mineral, bulk, 0.0, 0.1, 1.0, names));
    EXPECT_TRUE(names.empty());
    EXPECT_NEAR(bulk.Val[oSiO2], 0.7 / 0.9, 1e-15);
    EXPECT_NEAR(bulk.Val[oMgO], 0.2 / 0.9, 1e-15);
    EXPECT_NEAR(bulk.Volatiles[vO].value, 2.3 / 0.9, 1e-15);
    EXPECT_NEAR(bulk.Volatiles[vH].value, 0.2 / 0.9, 1e-15);
    EXPECT_NEAR(bulk.Trace_elements[7].value, 0.001 / 0.9, 1e-15);
    EXPECT_EQ(bulk.Volatiles[vCl].value, 0.0);
    EXPECT_EQ(bulk.Trace_elements[20].value, 0.0);
    EXPECT_FALSE(bulk.Und[oP2O5]);
    EXPECT_EQ(bulk.Phase, "Melt");
    EXPECT_EQ(bulk.Name, "Melt_test");
}

TEST_F(MagmaArithmetic, SubtractFromBulkRefusesAComponentThatWouldReachZero) {
    // Mg 0.2 - 0.1 x 2 = 0 exactly: refused, nothing stored.
    TAnalysis bulk = Composition("Melt", 0.8, 0.2, 2.7);
    const TAnalysis mineral = Composition("Olivine", 1.0, 2.0, 4.0, 0.0, 0.05);
    std::vector<std::string> names;
    // With Ni alone selected, the second name expected below can come from no other trace. Ni
    // fails because 0.001 - 0.1 x 0.05 = -0.004.
    Selected_Traces = {7};
    bulk.Trace_elements[7].value = 0.001;
    const TAnalysis withNi = bulk;
    EXPECT_FALSE(SubtractFromBulk(mineral, mineral, bulk, 0.0, 0.1, 1.0, names));
    // Both failures are listed, so the test of components goes on after the first one. Names of
    // major elements carry three leading blanks, trace names none.
    EXPECT_EQ(names, (std::vector<std::string>{"   Mg", "Ni"}));
    EXPECT_EQ(bulk, withNi);

    // A component absent from the bulk is not tested: it simply goes negative.
    TAnalysis noCr = Composition("Melt", 0.8, 0.4, 2.7);
    TAnalysis chromite = Composition("Spinel", 0.0, 0.5, 4.0);
    chromite.Val[oCr2O3] = 0.1;
    EXPECT_TRUE(SubtractFromBulk(chromite, chromite, noCr, 0.0, 0.1, 1.0, names));
    EXPECT_NEAR(noCr.Val[oCr2O3], -0.01 / 0.9, 1e-15);
}

TEST_F(MagmaArithmetic, AdjustedSubtractionKeepsComponentsPositive) {
    Selected_Volatiles = {vSminus, vO};
    TAnalysis bulk = Composition("Melt", 0.8, 0.2, 2.7, 0.0, 0.001);
    bulk.Trace_elements[8].value = 0.002;
    bulk.Volatiles[vSminus].value = 0.004;
    TAnalysis mineral = Composition("Olivine", 1.0, 2.0, 4.0, 0.0, 0.02);
    mineral.Trace_elements[8].value = 0.03;
    mineral.Volatiles[vSminus].value = 0.05;
    std::vector<std::string> names;

    // Mg, Ni, Cu and S- would all end at or below zero: Mg 0.2 - 0.2, Ni 0.001 - 0.002, Cu 0.002 -
    // 0.003, S- 0.004 - 0.005. Unlike SubtractFromBulk, this call changes the mineral as well as
    // the bulk, so both are passed as modifiable objects.
    SubtractFromBulkAdjusted(mineral, mineral, bulk, 0.0, 0.1, 1.0, 0.95, names, true);
    EXPECT_EQ(names, (std::vector<std::string>{"   Mg", "Ni", "Cu", "S-"}));
    // The failing components keep e (majors, volatiles) or e, e^2 (traces in turn).
    EXPECT_NEAR(bulk.Val[oMgO], 0.19, 1e-15);
    EXPECT_NEAR(bulk.Trace_elements[7].value, 0.00095, 1e-17);
    EXPECT_NEAR(bulk.Trace_elements[8].value, 0.002 * 0.9025, 1e-17);
    EXPECT_NEAR(bulk.Volatiles[vSminus].value, 0.0038, 1e-17);
    EXPECT_NEAR(bulk.Val[oSiO2], 0.7 / 0.9, 1e-15);  // the others as usual
    // The mineral takes exactly what balances the mass: (K - R g) / b.
    EXPECT_NEAR(mineral.Val[oMgO], (0.2 - 0.19 * 0.9) / 0.1, 1e-13);
    EXPECT_NEAR(mineral.Trace_elements[8].value, (0.002 - 0.002 * 0.9025 * 0.9) / 0.1, 1e-15);
    EXPECT_EQ(mineral.Val[oSiO2], 1.0);
    for (int i = 1; i <= ElementsNo; ++i) EXPECT_GE(bulk.Val[i], 0.0);
}

TEST_F(MagmaArithmetic, AdjustedSubtractionThatCannotStayPositiveEndsTheAnalysis) {
    // With a former value of 0 (K coming from A alone) no retained share can be positive.
    Selected_Traces.clear();
    TAnalysis bulk = Composition("Melt", 0.8, 0.0, 2.7);
    const TAnalysis A = Composition("Olivine", 1.0, 2.0, 4.0);
    TAnalysis B = Composition("Olivine", 1.0, 30.0, 4.0);
    std::vector<std::string> names;
    // Mg is 0 + 0.1 x 2 - 0.1 x 30 = -2.8, and any share of the former 0 is still 0. The call has
    // to end with an error here rather than go on looking for a smaller share.
    EXPECT_THROW(SubtractFromBulkAdjusted(A, B, bulk, 0.1, 0.1, 1.0, 0.95, names, true), FatalError);
    EXPECT_NE(ErrorMessage.find("   Mg"), std::string::npos);
    // Even on the failing path the mineral must not be left with an infinite or NaN value.
    EXPECT_TRUE(std::isfinite(B.Val[oMgO]));
}

TEST_F(MagmaArithmetic, CompositionParameterOfEachMineral) {
    TAnalysis c = NewAnalysis("X", "x");
    c.Val[oSiO2] = 1.0;
    c.Val[oAl2O3] = 0.5;
    c.Val[oFe2O3] = 0.7;  // Fe3+ never counts
    c.Val[oFeO] = 0.3;
    c.Val[oMgO] = 0.9;
    c.Val[oCaO] = 0.4;
    c.Val[oNa2O] = 0.1;
    c.Val[oK2O] = 0.2;
    c.Val[oCr2O3] = 0.25;
    c.Trace_elements[7].value = 0.1;   // Ni
    c.Trace_elements[20].value = 0.6;  // Ba
    c.Volatiles[vCplus].value = 0.2;
    c.Volatiles[vH].value = 0.6;

    // The inputs are picked so that the ratios can be told apart from their near misses: olivine
    // 0.9 / (0.9 + 0.3) = 0.75 would be 0.47 if Fe3+ counted, spinel is 0.25 / (0.25 + 0.5) and
    // fluid 0.2 / (0.2 + 0.6).
    const struct {
        int mineral;
        double expected;
    } cases[] = {
        {phOlivine, 0.75},        {phPlagioclase, 0.8},    {phClinopyroxene, 0.75}, {phOrthopyroxene, 0.75},
        {phPigeonite, 0.75},      {phSpinel, 1.0 / 3.0},   {phIlmenite, 0.75},      {phMagnetite, 0.75},
        {phSulfide, 0.75},        {phFluid, 0.25},         {phSulfate, 0.4},        {phQuartz, 2.0 / 3.0},
        {phOrthoclase, 2.0 / 3.0}, {phNepheline, 1.0 / 3.0}, {phLeucite, 2.0 / 3.0}, {phZircon, -7.0},
        {phApatite, -7.0},
    };
    for (const auto& k : cases) {
        // Set again for each case, because zircon and apatite are expected to leave the argument
        // untouched; -7 is no possible ratio, so it shows that nothing was written.
        double p = -7.0;
        GetMinCompParam(c, k.mineral, p);
        EXPECT_NEAR(p, k.expected, 1e-15) << Phase_Names[k.mineral];
    }
    // A composition holding neither element gives 0, never NaN.
    double p = -7.0;
    GetMinCompParam(NewAnalysis("Olivine", "empty"), phOlivine, p);
    EXPECT_EQ(p, 0.0);
}

namespace {

class MagmaComposition : public MagmaArithmetic {
protected:
    // The base set-up has to run first, since it resets the global selections that are replaced
    // here.
    void SetUp() override {
        MagmaArithmetic::SetUp();
        Selected_Volatiles = {vSminus, vSplus, vO};
        Selected_Traces.clear();
        t.Current_Assemblage.Name = "S1";
        t.Current_Assemblage.Data = {Composition("Melt", 0.8, 0.25, 2.7)};
        t.melt_index = 0;
        t.per_eq[0] = 1.0;
    }
    // A held phase needs both its analysis and its mass; a mass alone makes the magma calculation
    // throw. The analysis is taken by value, so a test can hold one composition under several
    // phase names.
    void Hold(int phase, double mass, TAnalysis a) {
        a.Phase = Phase_Names[phase];
        SetPhaseAnalysis(t.Phenocryst_Assemblage, a, Phase_Names[phase]);
        t.per_eq[phase] = mass;
    }
    TFracThread t;
};

}  // namespace

TEST_F(MagmaComposition, NothingHeldGivesTheMeltItself) {
    // A nonzero start value shows that the calculation resets the field even when no fluid is
    // held.
    t.S4_in_Magma = 5.0;
    TAnalysis magma;
    EXPECT_TRUE(t.CalcMagmaComp(magma));
    EXPECT_EQ(magma.Phase, "Magma");
    EXPECT_EQ(magma.Name, "Melt_test");
    EXPECT_EQ(magma.Val, t.Current_Assemblage.Data[0].Val);
    EXPECT_EQ(t.S4_in_Magma, 0.0);
}

TEST_F(MagmaComposition, MeltAndHeldCrystalsWeightedByMass) {
    t.per_eq[0] = 0.9;
    Hold(phOlivine, 0.1, Composition("Olivine", 0.5, 1.2, 2.2));
    TAnalysis magma;
    EXPECT_TRUE(t.CalcMagmaComp(magma));
    EXPECT_NEAR(magma.Val[oSiO2], 0.9 * 0.8 + 0.1 * 0.5, 1e-15);
    EXPECT_NEAR(magma.Val[oMgO], 0.9 * 0.25 + 0.1 * 1.2, 1e-15);
    EXPECT_NEAR(magma.Volatiles[vO].value, 0.9 * 2.7 + 0.1 * 2.2, 1e-15);

    // A held phase missing from the crystals' assemblage is a range error, not a read past the end.
    t.per_eq[phSpinel] = 0.01;
    EXPECT_THROW(t.CalcMagmaComp(magma), ERangeError);
}

TEST_F(MagmaComposition, SulfideSulfurInHeldCrystalsOtherThanSulfideAndFluid) {
    TAnalysis withS = Composition("Olivine", 0.5, 1.2, 2.2);
    withS.Volatiles[vSminus].value = 0.001;
    t.per_eq[0] = 0.9;
    TAnalysis magma;

    Hold(phSulfide, 0.05, withS);
    Hold(phFluid, 0.05, withS);
    EXPECT_TRUE(t.CalcMagmaComp(magma));
    Hold(phOlivine, 0.05, withS);
    // The sulfur is the same in all three phases; adding it in olivine is what turns the result to
    // false.
    EXPECT_FALSE(t.CalcMagmaComp(magma));
}

TEST_F(MagmaComposition, ShareOfTheMagmaSulfateCarriedByTheFluid) {
    t.Current_Assemblage.Data[0].Volatiles[vSplus].value = 0.001;
    t.per_eq[0] = 0.95;
    TAnalysis fluid = NewAnalysis("Fluid", "f");
    fluid.Volatiles[vSplus].value = 0.02;
    Hold(phFluid, 0.05, fluid);
    TAnalysis magma;
    t.CalcMagmaComp(magma);
    EXPECT_NEAR(magma.Volatiles[vSplus].value, 0.95 * 0.001 + 0.05 * 0.02, 1e-15);
    // The expected value is the S+ brought by the fluid per mass of magma, 0.001. It is not
    // divided by the S+ of the whole magma, 0.00195.
    EXPECT_NEAR(t.S4_in_Magma, 0.02 * 0.05 / 1.0, 1e-15);
}

TEST_F(MagmaComposition, MassCheckAgainstTheStartingMagma) {
    Calc_Param.fugacity.Fe3_separate = true;
    // A reference into the run, so the edits below change the current melt while StartingMagma
    // keeps the copy taken before them.
    TAnalysis& melt = t.Current_Assemblage.Data[0];
    melt.Val[oFe2O3] = 0.02;
    melt.Val[oFeO] = 0.12;
    melt.Volatiles[vSminus].value = 0.003;
    t.StartingMagma = melt;

    // Iron moved between Fe3+ and Fe2+, sulfur between S- and S+: nothing to report.
    melt.Val[oFe2O3] = 0.03;
    melt.Val[oFeO] = 0.11;
    melt.Volatiles[vSminus].value = 0.001;
    melt.Volatiles[vSplus].value = 0.002;
    EXPECT_TRUE(t.CheckMagmaComp());
    EXPECT_EQ(t.NewLine, "");

    melt.Val[oMgO] = 0.5;
    // Mg went from 0.25 to 0.5, hence the difference of 0.25; with no crystals held the melt is
    // 100 % of the magma. The text is left in NewLine for the caller to send.
    EXPECT_FALSE(t.CheckMagmaComp());
    EXPECT_EQ(t.NewLine, "   Mg, diff=,0.25,Melt (%):,100");

    Calc_Param.fugacity.Fe3_separate = false;  // only checked when the melt is closed for oxygen
    EXPECT_TRUE(t.CheckMagmaComp());
}
