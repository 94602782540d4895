/*
 * Tests the assemblage routines: phase lookup and storage, combining and averaging, element
 * selection, validity checks, D values, sulfide brackets, volatile exchange between melt and
 * fluid, and the splitting of iron. Most cases build small assemblages by hand with numbers that
 * can be checked on paper. Many routines read or write program-wide state, so those tests run on a
 * fixture that resets it before and after each one. The last tests go through Feratio_Calc, first
 * with a constant ratio, then with a stub olivine model and finally with models from the registry.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/assemblage.h"
#include "models/melt/fe_ratio.h"
#include "program/model_registry.h"
#include "core/program_state.h"
#include "core/window_link.h"
#include "core/window_link_recorder.h"
#include "models/melt/oxidation_state.h"

using namespace klv;

namespace {

// An analysis told apart by its SiO2 alone; whatever else it holds comes from NewAnalysis.
TAnalysis Phase(std::string_view phase, std::string_view name, double sio2) {
    TAnalysis a = NewAnalysis(phase, name);
    a.Val[oSiO2] = sio2;
    return a;
}

// Resets the globals on both sides of a test. The selections, D_Values, the model table and
// ErrorMessage outlive a test, so leftovers would otherwise change the result of the next one.
class AssemblageRoutines : public ::testing::Test {
protected:
    void SetUp() override { ResetProgramState(); }
    void TearDown() override { ResetProgramState(); }
};

}  // namespace

TEST_F(AssemblageRoutines, LookupRulesWithDuplicateEntries) {
    TAssemblage s = EmptyAssemblage;
    s.Name = "S1";
    s.Data = {Phase("Melt", "m", 50), Phase("Olivine", "o1", 40), Phase("Olivine", "o2", 41)};
    EXPECT_EQ(GetPhaseAnalysis(s, "Olivine").Name, "o1");  // first match
    EXPECT_EQ(GetPhaseIndex(s, "Olivine"), 2);               // last match
    EXPECT_EQ(GetPhaseIndex(s, "Spinel"), -1);
    // With two olivines present both entries are replaced and none is appended, so the size stays
    // 3.
    SetPhaseAnalysis(s, Phase("Olivine", "new", 39), "Olivine");  // overwrites both
    ASSERT_EQ(s.Data.size(), 3u);
    EXPECT_EQ(s.Data[1].Name, "new");
    EXPECT_EQ(s.Data[2].Name, "new");

    // A phase that is absent yields a zero analysis carrying the phase asked for and the
    // assemblage's name, not an error.
    TAnalysis spl = GetPhaseAnalysis(s, "Spinel");
    EXPECT_EQ(spl.Phase, "Spinel");
    EXPECT_EQ(spl.Name, "S1");
    for (int i = 1; i <= ElementsNo; ++i) EXPECT_EQ(spl.Val[i], 0.0);
}

// Names are matched whole: a name that differs from the one sought in one
// character only, at its start, its middle or its end, is another phase, for
// every length (short names, one word, words overlapping at the end).
TEST_F(AssemblageRoutines, PhaseNamesMatchOnlyWhenEqualInEveryCharacter) {
    // The lengths are 0, 1, 3, 4, 7, 8, 9, 13, 16 and 17, at and around 4, 8 and 16, where a
    // comparison that works in blocks of bytes changes its path.
    for (const std::string sought : {"", "A", "Abc", "Abcd", "Abcdefg", "Abcdefgh", "Abcdefghi", "Clinopyroxene",
                                     "Abcdefghijklmnop", "Abcdefghijklmnopq"}) {
        TAssemblage s = EmptyAssemblage;
        // The true match stands at index 0 and the near misses follow. GetPhaseIndex returns the
        // last match, so a single false match would move its result away from 0.
        s.Data = {Phase(sought, "same", 1)};
        for (std::size_t k = 0; k < sought.size(); ++k) {
            std::string other = sought;
            other[k] = '#';
            s.Data.push_back(Phase(other, "differs at " + std::to_string(k), 2));
        }
        s.Data.push_back(Phase(sought + "x", "longer", 3));
        // The empty name is left out because substr(1) on an empty string throws.
        if (!sought.empty()) s.Data.push_back(Phase(sought.substr(1), "shorter", 4));
        EXPECT_EQ(GetPhaseIndex(s, sought), 0) << '"' << sought << '"';
        EXPECT_EQ(GetPhaseAnalysis(s, sought).Name, "same") << '"' << sought << '"';
    }
}

// Any oxide, volatile or trace element that is infinite or not a number,
// wherever it stands, makes the analysis not finite; extreme finite values
// do not.
TEST_F(AssemblageRoutines, FiniteAnalysisFindsEveryNonFiniteNumber) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double huge = std::numeric_limits<double>::max();
    const double tiny = std::numeric_limits<double>::denorm_min();
    using Slot = std::function<double&(TAnalysis&)>;
    // Each slot returns a reference into the analysis it is given, so the loops can overwrite that
    // one number. First and last places are used because a loop bound that is off by one would
    // miss them.
    const std::vector<std::pair<std::string, Slot>> slots = {
        {"first oxide", [](TAnalysis& a) -> double& { return a.Val[1]; }},
        {"last oxide", [](TAnalysis& a) -> double& { return a.Val[ElementsNo]; }},
        {"first volatile", [](TAnalysis& a) -> double& { return a.Volatiles[1].value; }},
        {"last volatile", [](TAnalysis& a) -> double& { return a.Volatiles[VolatilesNo].value; }},
        {"first trace", [](TAnalysis& a) -> double& { return a.Trace_elements[1].value; }},
        {"last trace", [](TAnalysis& a) -> double& { return a.Trace_elements[TracesNo].value; }},
    };
    TAnalysis base = Phase("Melt", "m", 50);
    base.Volatiles[vH].value = 2;
    base.Trace_elements[7].value = 1e-3;
    // The base must pass on its own; otherwise the failures expected below would say nothing about
    // the slot.
    EXPECT_TRUE(FiniteAnalysis(base));
    for (const auto& [where, slot] : slots) {
        for (double x : {inf, -inf, nan, -nan}) {
            // A fresh copy each time, so only one number is out of the ordinary.
            TAnalysis a = base;
            slot(a) = x;
            EXPECT_FALSE(FiniteAnalysis(a)) << where << " = " << x;
        }
        // The largest double, its negative, the smallest denormal and negative zero all count as
        // finite.
        for (double x : {huge, -huge, tiny, -0.0}) {
            TAnalysis a = base;
            slot(a) = x;
            EXPECT_TRUE(FiniteAnalysis(a)) << where << " = " << x;
        }
    }
}

TEST_F(AssemblageRoutines, SetPhaseAnalysisNamesAndAppends) {
    TAssemblage s = EmptyAssemblage;
    s.Name = "S1";
    s.Data = {Phase("Melt", "m", 50)};
    // The analysis has neither phase nor name: the phase comes from the argument, and the name is
    // built from the assemblage's name as "S1_Olivine".
    SetPhaseAnalysis(s, NewAnalysis("", ""), "Olivine");
    ASSERT_EQ(s.Data.size(), 2u);
    EXPECT_EQ(s.Data.back().Phase, "Olivine");
    EXPECT_EQ(s.Data.back().Name, "S1_Olivine");

    TAssemblage e = EmptyAssemblage;  // named "EmptyAssemblage": the name stays empty
    SetPhaseAnalysis(e, NewAnalysis("", ""), "Olivine");
    ASSERT_EQ(e.Data.size(), 1u);
    EXPECT_EQ(e.Data[0].Name, "");

    // Stored as another phase: the entry takes that phase, the analysis given keeps its own.
    const TAnalysis olivine = Phase("Olivine", "", 41);
    // A melt entry exists already, so it is replaced and the size stays 2. The empty name is
    // filled from the phase it is stored under, giving "S1_Melt" and not "S1_Olivine".
    SetPhaseAnalysisAs(s, olivine, "Melt");
    ASSERT_EQ(s.Data.size(), 2u);
    EXPECT_EQ(s.Data[0].Phase, "Melt");
    EXPECT_EQ(s.Data[0].Name, "S1_Melt");
    EXPECT_EQ(s.Data[0].Val[oSiO2], 41);
    EXPECT_EQ(olivine.Phase, "Olivine");
}

TEST_F(AssemblageRoutines, CopyIsIndependentAndPhaseNumbersAreExact) {
    TAssemblage src = EmptyAssemblage;
    src.Data = {Phase("Melt", "m", 50)};
    TAssemblage dst;
    CopyAssemblage(dst, src);
    // Changing the copy must not reach the source, which would happen if the two shared their
    // analyses.
    dst.Data[0].Val[oSiO2] = 1;
    EXPECT_EQ(src.Data[0].Val[oSiO2], 50);
    // The lookup is case-sensitive, and -1 stands for an unknown name.
    EXPECT_EQ(PhaseIndexByName("melt"), -1);
    EXPECT_EQ(PhaseIndexByName("Apatite"), 17);
}

TEST_F(AssemblageRoutines, CombineAndAverageTouchOnlySelectedElements) {
    // Only hydrogen and nickel are selected. Chlorine is filled in below as well, to show what
    // becomes of an element that is not.
    SelectVolatile(" H", true);
    SelectTraceElement("Ni", true);
    TAnalysis a = Phase("Melt", "a", 50), b = Phase("Olivine", "b", 40);
    a.Volatiles[vH].value = 1;
    b.Volatiles[vH].value = 3;
    a.Volatiles[vCl].value = 5;
    b.Volatiles[vCl].value = 7;
    a.Trace_elements[7].value = 100;
    b.Trace_elements[7].value = 300;
    // The result is A plus the factor times B, not a weighted mean: SiO2 50 + 0.5 * 40 = 70, H 1 +
    // 0.5 * 3 = 2.5, Ni 100 + 0.5 * 300 = 250. The phase is taken from A.
    TAnalysis c = CombineAnalyses(a, b, 0.5);
    EXPECT_DOUBLE_EQ(c.Val[oSiO2], 70);
    EXPECT_DOUBLE_EQ(c.Volatiles[vH].value, 2.5);
    EXPECT_DOUBLE_EQ(c.Volatiles[vCl].value, 5);  // not selected: from A
    EXPECT_DOUBLE_EQ(c.Trace_elements[7].value, 250);
    EXPECT_EQ(c.Phase, "Melt");
    // A plain mean: SiO2 (50 + 40) / 2 = 45, H 2, Ni 200. Unlike the combination, an unselected
    // element becomes 0 and the phase is left empty.
    TAnalysis m = AverageAnalyses(a, b);
    EXPECT_DOUBLE_EQ(m.Val[oSiO2], 45);
    EXPECT_DOUBLE_EQ(m.Volatiles[vH].value, 2);
    EXPECT_DOUBLE_EQ(m.Volatiles[vCl].value, 0);
    EXPECT_DOUBLE_EQ(m.Trace_elements[7].value, 200);
    EXPECT_EQ(m.Phase, "");
}

TEST_F(AssemblageRoutines, SelectionLists) {
    // Selecting accepts the symbol with or without its leading blank, and selecting it twice adds
    // it once.
    SelectVolatile("H", true);
    SelectVolatile(" H", true);
    EXPECT_EQ(Selected_Volatiles, (std::vector<int>{1}));
    SelectVolatile("H", false);
    EXPECT_TRUE(Selected_Volatiles.empty());
    SelectVolatile("S+", true);
    SelectVolatile("H", true);
    SelectVolatile("C-", true);
    // The list is kept in ascending order of number, not in the order of selection: H was chosen
    // second but stands first.
    EXPECT_EQ(Selected_Volatiles, (std::vector<int>{1, 4, 7}));
    // The query is stricter than the selection and needs the stored symbol, blank included.
    EXPECT_FALSE(IsVolatileSelected("H"));
    EXPECT_TRUE(IsVolatileSelected(" H"));
    // A name that matches no symbol changes nothing (the stored symbol is " B").
    SelectTraceElement("B", true);
    EXPECT_TRUE(Selected_Traces.empty());
    SelectTraceElement(" B", true);
    SelectTraceElement("Li", true);
    EXPECT_EQ(Selected_Traces, (std::vector<int>{1, 2}));
    // An unknown volatile is ignored, so the three chosen above remain.
    SelectVolatile("Xx", true);
    EXPECT_EQ(Selected_Volatiles.size(), 3u);
}

TEST_F(AssemblageRoutines, NegativeContentsRaiseWithOrderedText) {
    // Nickel is selected before its content is made negative, so that the check covers a selected
    // trace element as well as an oxide.
    SelectTraceElement("Ni", true);
    TAnalysis a = Phase("Melt", "A1", 50);
    a.Val[oMgO] = -0.1;
    a.Trace_elements[7].value = -5;
    try {
        CheckTanalysis_NegVal(a);
        // Reached only if nothing was thrown.
        FAIL() << "no FatalError";
    } catch (const FatalError& e) {
        // The trace element is reported before the oxide, and the spacing is part of the expected
        // text. The exception carries the bare list, while ErrorMessage puts the analysis name and
        // the routine in front of it.
        EXPECT_STREQ(e.what(), "Ni content < 0 wt%,    Mg content < 0 wt% ,");
        EXPECT_EQ(ErrorMessage,
                  "Analysis A1. Assessed in CheckTanalysis_NegVal: Ni content < 0 wt%,    Mg content < 0 wt% ,");
    }
    // Zero is the limit and is still accepted.
    a.Val[oMgO] = 0;
    a.Trace_elements[7].value = 0;
    EXPECT_NO_THROW(CheckTanalysis_NegVal(a));
}

TEST_F(AssemblageRoutines, DValueLookupUsesStoredSymbols) {
    // Row 1 is olivine; column 7 answers to "Ni" and column 44 to " H".
    D_Values[1][7] = 12.5;
    D_Values[1][44] = 0.01;
    EXPECT_DOUBLE_EQ(LookupDValue("Ni", "Olivine"), 12.5);
    // A symbol without its stored blank, a phase without a row and a phase in the wrong case all
    // give 0 instead of an error.
    EXPECT_DOUBLE_EQ(LookupDValue("H", "Olivine"), 0.0);
    EXPECT_DOUBLE_EQ(LookupDValue(" H", "Olivine"), 0.01);
    EXPECT_DOUBLE_EQ(LookupDValue("Ni", "Melt"), 0.0);
    EXPECT_DOUBLE_EQ(LookupDValue("Ni", "olivine"), 0.0);

    // By phase number and the element's place: the name decides, as above.
    D_Values[1][8] = 3.0;  // Cu
    // Holds the same characters as the table's symbol at another address, so the lookup has to
    // compare the text and not just the pointer.
    const std::string ni = "Ni";
    // Each case gives a name, a phase number and the place where the element is expected. If the
    // name does not belong to that place the name wins: "Cu" with place 7 must find the 3.0 of
    // column 8. Phase numbers outside the table give 0.
    const struct {
        std::string_view element;
        int phase, trace, volatileNo;
        double d;
    } cases[] = {
        {Trace_Symbols[7], phOlivine, 7, 0, 12.5},
        {ni, phOlivine, 7, 0, 12.5},                // the same text elsewhere
        {"Cu", phOlivine, 7, 0, 3.0},               // another name than the place's
        {Volatile_Symbols[vH], phOlivine, 0, vH, 0.01},
        {"H", phOlivine, 0, vH, 0.0},
        {Trace_Symbols[7], phMelt, 7, 0, 0.0},      // the melt has no row
        {Trace_Symbols[7], MineralsNo + 1, 7, 0, 0.0},
        {Trace_Symbols[7], -1, 7, 0, 0.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(LookupDValue(c.element, c.phase, c.trace, c.volatileNo), c.d)
            << c.element << " " << c.phase;
}

TEST(SulfideBracket, InsideAndNearestBound) {
    // Builds an analysis from its iron, nickel and copper, the three metals being compared.
    auto an = [](double fe, double ni, double cu) {
        TAnalysis a = Empty_Analysis;
        a.Val[oFeO] = fe;
        a.Trace_elements[7].value = ni;
        a.Trace_elements[8].value = cu;
        return a;
    };
    std::string bracket, metal;
    // The arguments are the analysis tested, then the first and the second bound. Iron is 1 in all
    // three, and a value equal to both bounds counts as inside.
    EXPECT_TRUE(CheckSulfideBracket(an(1, 5, 5), an(1, 0, 0), an(1, 10, 10), bracket, metal));
    EXPECT_EQ(bracket, "None");
    EXPECT_EQ(metal, "None");
    // q < p: an x equal to p lies outside (open interval); distance 0 to p
    EXPECT_FALSE(CheckSulfideBracket(an(2, 5, 5), an(2, 0, 0), an(1, 10, 10), bracket, metal));
    EXPECT_EQ(bracket, "first");
    EXPECT_EQ(metal, "Fe");
    // Fe outside by 1 near the second bound, Ni outside by 3 near the first: Ni wins
    EXPECT_FALSE(CheckSulfideBracket(an(3, -3, 5), an(1, 0, 0), an(2, 10, 10), bracket, metal));
    EXPECT_EQ(bracket, "first");
    EXPECT_EQ(metal, "Ni");
    // Cu farther still, beyond the second bound
    EXPECT_FALSE(CheckSulfideBracket(an(3, -3, 20), an(1, 0, 0), an(2, 10, 10), bracket, metal));
    EXPECT_EQ(bracket, "second");
    EXPECT_EQ(metal, "Cu");
}

TEST_F(AssemblageRoutines, MoveVolatileToFluidLimitsAndBooksMass) {
    TAssemblage s = EmptyAssemblage;
    TAnalysis melt = NewAnalysis("Melt", "m");  // atoms per 100 g
    melt.Val[oSiO2] = 0.8;
    melt.Val[oMgO] = 0.4;
    melt.Volatiles[vH].value = 0.2;
    melt.Volatiles[vO].value = 2.1;
    s.Data = {melt, NewAnalysis("Fluid", "f")};
    std::string status;
    double amount = 1.0;  // more than the melt holds
    double per_melt = 1, per_fluid = 0;
    // The arguments 0 and 1 are the places of melt and fluid in s.Data. The request of 1.0 exceeds
    // 80 % of the melt's 0.2, so amount comes back as 0.8 * 0.2 = 0.16.
    MoveVolatileToFluid(status, amount, vH, 0, 1, per_melt, per_fluid, s);
    EXPECT_EQ(status, "no_element_left_Melt");
    EXPECT_NEAR(amount, 0.16, 1e-15);  // 80 % of the melt's H
    // Each H takes half an O along: 1.008 + 0.5 * 16.0 = 9.008 in weight. The moved mass is 0.16 *
    // 9.008 / 100 = 0.0144128, which the melt loses and the fluid gains.
    const double t = 0.16 * 9.008 / 100;
    EXPECT_NEAR(per_melt, 1 - t, 1e-15);
    EXPECT_NEAR(per_fluid, t, 1e-15);
    EXPECT_NEAR(s.Data[1].Volatiles[vH].value, 0.16 * 1.008 / 100, 1e-15);
    EXPECT_NEAR(s.Data[1].Volatiles[vO].value, 0.16 * 0.5 * 16.0 / 100, 1e-15);
    // the melt keeps its proportions after renormalising
    EXPECT_NEAR(s.Data[0].Volatiles[vH].value / s.Data[0].Val[oSiO2], 0.04 / 0.8, 1e-12);
    // The melt gives up 0.16 * 0.5 = 0.08 of its oxygen. Ratios to SiO2 are compared because
    // renormalising scales all contents by the same factor.
    EXPECT_NEAR(s.Data[0].Volatiles[vO].value / s.Data[0].Val[oSiO2], (2.1 - 0.08) / 0.8, 1e-12);

    // Taking back more than the fluid holds: the fluid limit applies first.
    const double fluid_h = 0.16 * 1.008 / 100;  // element weight, so the available H is the same number
    // A negative amount moves the volatile from the fluid back to the melt.
    amount = -10;
    // Saved because the call overwrites both masses, and the expected values depend on those
    // before it.
    const double pm = per_melt, pf = per_fluid;
    MoveVolatileToFluid(status, amount, vH, 0, 1, per_melt, per_fluid, s);
    EXPECT_EQ(status, "no_element_left");
    // 80 % of the fluid's H, scaled by the mass of fluid per melt, is all that may return: about
    // -1.89e-5 instead of -10.
    EXPECT_NEAR(amount, fluid_h * -0.8 * pf / pm, 1e-15);
    EXPECT_NEAR(per_fluid, pf + amount * 9.008 / 100 * pm, 1e-15);

    // A fluid rich in H but small in mass: the fluid-mass limit leaves 20 % of it.
    s.Data[1].Volatiles[vH].value = 50;
    per_melt = 1;
    per_fluid = 0.01;
    amount = -1;
    // H alone would allow 50 * 0.8 * 0.01 = 0.4, but the fluid may lose only 80 % of its mass,
    // 0.008. At 9.008 per H that is about 0.0888, so the mass limit decides the amount and the
    // status.
    MoveVolatileToFluid(status, amount, vH, 0, 1, per_melt, per_fluid, s);
    EXPECT_EQ(status, "no_fluid_left");
    EXPECT_NEAR(amount, -0.008 * 100 / 9.008, 1e-15);
    EXPECT_NEAR(per_fluid, 0.002, 1e-15);
    EXPECT_NEAR(per_melt, 1.008, 1e-15);

    // Chlorine is not handled by this routine, and place 2 lies beyond the two entries of s.Data;
    // both raise a range error.
    EXPECT_THROW(MoveVolatileToFluid(status, amount, vCl, 0, 1, per_melt, per_fluid, s), ERangeError);
    EXPECT_THROW(MoveVolatileToFluid(status, amount, vH, 0, 2, per_melt, per_fluid, s), ERangeError);
}

TEST_F(AssemblageRoutines, VolatileStatusLines) {
    // Receives what the routine logs, so the lines can be counted and read back through Calls().
    TWindowLinkRecorder rec;
    TScopedWindowLink link(rec);
    DeveloperMode = true;
    std::string line;
    LogVolatileStatus(line, "all_good", "Dixon 1997", 1.0, vH);
    EXPECT_EQ(line, "Dixon 1997.get_Melt_Volatiles_at_Sat,H2O,All good");
    // A failure with the value 0: the line is still composed for the caller but not logged, which
    // is why two calls are expected below and not three.
    LogVolatileStatus(line, "no_fluid_left", "Dixon 1997", 0.0, vCplus);
    EXPECT_EQ(line, "Dixon 1997.get_Melt_Volatiles_at_Sat,CO2,No fluid left");
    LogVolatileStatus(line, "no_element_left", "M", 0.5, vH);
    EXPECT_EQ(line, "M.get_Melt_Volatiles_at_Sat,H2O,Nothing left in fluid");
    LogVolatileStatus(line, "no_element_left_Melt", "M", 0.5, vH);
    EXPECT_EQ(line, "M.get_Melt_Volatiles_at_Sat,H2O,Nothing left in melt");
    // only the two failure lines with a value other than 0 are logged
    auto calls = rec.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].text, "M.get_Melt_Volatiles_at_Sat,H2O,Nothing left in fluid");
    DeveloperMode = false;
}

namespace {

// An olivine model whose slot 2 gives a fixed Fo.
struct FixedFoOlivine : TModel {
    double fo = 0.9;
    // Ignores the assemblage and both numbers, so a test knows Fo beforehand whatever the melt or
    // the temperature.
    void Get_Mineral_Composition(TAssemblage&, double, double& minal) override { minal = fo; }
};

// A melt whose oxides are fixed except for iron. With fe2 + fe3 = 1, as in most calls, the results
// can be read directly as fractions of the total iron.
TAssemblage IronMelt(double fe2, double fe3) {
    TAssemblage s = EmptyAssemblage;
    s.Name = "S1";
    // This number turns up in the error text about the coefficients, "cannot be used with 7".
    s.current_analysis = 7;
    TAnalysis melt = NewAnalysis("Melt", "m");
    melt.Val[oSiO2] = 0.83;
    melt.Val[oAl2O3] = 0.29;
    melt.Val[oMgO] = 0.25;
    melt.Val[oCaO] = 0.21;
    melt.Val[oNa2O] = 0.08;
    melt.Val[oFeO] = fe2;
    melt.Val[oFe2O3] = fe3;
    s.Data = {melt};
    return s;
}

}  // namespace

TEST_F(AssemblageRoutines, IronSplitByConstantRatioAndAsAnalysed) {
    TParameters p;
    p.fugacity.Fe_ratio = true;
    p.fugacity.Fe2_Fe3_const = 4;
    TAssemblage s = IronMelt(0.7, 0.3);
    // The total of 1 is split at a ratio of 4: Fe3 = 1 / (1 + 4) = 0.2 and Fe2 = 0.8, whatever the
    // split was before.
    Feratio_Calc(s, p, 1473.15);
    EXPECT_NEAR(s.Data[0].Val[oFe2O3], 0.2, 1e-15);
    EXPECT_NEAR(s.Data[0].Val[oFeO], 0.8, 1e-15);

    TParameters sep;
    sep.fugacity.Fe3_separate = true;
    TAssemblage t = IronMelt(0.7, 0.3);
    Feratio_Calc(t, sep, 1473.15);  // reproduces the given values
    EXPECT_NEAR(t.Data[0].Val[oFe2O3], 0.3, 1e-15);
    EXPECT_NEAR(t.Data[0].Val[oFeO], 0.7, 1e-15);
    // With no Fe3 the ratio Fe2/Fe3 has no finite value; both contents must come back exactly as
    // given.
    TAssemblage u = IronMelt(0.7, 0.0);
    Feratio_Calc(u, sep, 1473.15);
    EXPECT_EQ(u.Data[0].Val[oFeO], 0.7);
    EXPECT_EQ(u.Data[0].Val[oFe2O3], 0.0);

    TAssemblage none = EmptyAssemblage;  // no melt: a defined failure
    EXPECT_THROW(Feratio_Calc(none, p, 1473.15), FatalError);
}

TEST_F(AssemblageRoutines, IronSplitFollowingTheOlivine) {
    TParameters p;
    p.fugacity.Fe3Fo = true;
    p.fugacity.A_fe3Fo = 10;
    p.fugacity.B_Fe3Fo = -5;
    TAssemblage s = IronMelt(0.7, 0.3);
    EXPECT_THROW(Feratio_Calc(s, p, 1473.15), FatalError);  // no olivine model chosen
    EXPECT_EQ(ErrorMessage,
              "Inconsistent set of models. Called from Feratio_Calc with Fe3Fo option. Calculation aborted");

    FixedFoOlivine olivine;
    Calc_Fractionation_Models[phOlivine] = &olivine;
    Feratio_Calc(s, p, 1473.15);  // r = 10 * 0.9 - 5 = 4
    EXPECT_NEAR(s.Data[0].Val[oFe2O3], 0.2, 1e-15);
    EXPECT_NEAR(s.Data[0].Val[oFeO], 0.8, 1e-15);

    // With A = 0 the ratio is -1 for any Fo, and a ratio of 0 or less is refused with an error.
    p.fugacity.A_fe3Fo = 0;
    p.fugacity.B_Fe3Fo = -1;
    EXPECT_THROW(Feratio_Calc(s, p, 1473.15), FatalError);
    EXPECT_EQ(ErrorMessage,
              "The chosen coefficients (A and B) for the equation Fe2/Fe3=A*Fo+B cannot be used with 7, since the "
              "calculated Fe2/Fe3 value is <= 0. ");
    // The table holds the address of a local object, so the entry is cleared before that object
    // goes out of scope and before TearDown runs.
    Calc_Fractionation_Models[phOlivine] = nullptr;
}

TEST_F(AssemblageRoutines, IronSplitOnTheBufferGivesTheBufferFugacity) {
    // Has to come first: the lookups of the buffer and the oxidation model below use the lists it
    // sets up.
    CreateModelRegistry();
    TParameters p;
    p.fugacity.buffer = true;
    p.fugacity.NBuf = dynamic_cast<TBufferModel*>(BufferModels->getItem("QFM"));
    p.fugacity.ModFor_Fe_Oxidation =
        dynamic_cast<TOxidationModel*>(MeltOxidationModels->getByName("Kress & Carmichael 1991"));
    // dynamic_cast gives null for a missing model or one of another type; the test stops here
    // instead of running on with it.
    ASSERT_NE(p.fugacity.NBuf, nullptr);
    ASSERT_NE(p.fugacity.ModFor_Fe_Oxidation, nullptr);
    TAssemblage s = IronMelt(0.9, 0.1);
    s.Parameters.pressure.value = 1;  // bar
    // Copied before the calculation, so both calls start from the same melt.
    TAssemblage untouched = s;
    Feratio_Calc(untouched, p, 0.0);  // temperature 0: nothing changes
    EXPECT_EQ(untouched.Data[0].Val[oFeO], 0.9);

    Feratio_Calc(s, p, 1473.15);
    // The split moves iron between the two oxides, so the total of 0.9 + 0.1 stays 1.
    EXPECT_NEAR(s.Data[0].Val[oFeO] + s.Data[0].Val[oFe2O3], 1.0, 1e-14);
    // Checks the split by going the other way: the fugacity is calculated from the resulting Fe2
    // and Fe3 and must come out as that of the buffer at the same temperature and pressure.
    TOxidationState engine;
    engine.FO2Init(p);
    engine.SumFO2Calc(s.Data[0], p);
    EXPECT_NEAR(engine.FO2Calc(s.Data[0], 1473.15, p, 1), -8.3008, 5e-5);  // QFM at 1473.15 K, 1 bar
    // Comes last because p still points to models obtained from the registry.
    FreeModelRegistry();
}
