// Expected numbers below come from hand calculations (chemistry written out
// independently in python), not from the converter.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "core/declarations.h"
#include "core/exceptions.h"
#include "core/model_base.h"
#include "core/mole_conversions.h"
#include "core/program_state.h"
#include "core/settings.h"
#include "core/shortcuts.h"
#include "engine/frac_thread.h"
#include "support/analysis_bits.h"

using namespace klv;

namespace {

// Positions in the trace tables, which count from 1.
constexpr int Ni = 7, Cu = 8, Sr = 12, Zr = 14, Ba = 20, La = 21, Li = 1;

// Returns a reference, so the same helper reads a value and assigns it.
double& Vol(TAnalysis& a, int v) { return a.Volatiles[v].value; }
double& Tr(TAnalysis& a, int t) { return a.Trace_elements[t].value; }

// Adds up all the numbers, oxygen included, without using the converter's own sum. It makes sense
// as a weight total only when all values share one unit.
double Total(const TAnalysis& a) {
    double s = 0;
    for (double x : a.Val) s += x;
    for (const auto& e : a.Volatiles) s += e.value;
    for (const auto& e : a.Trace_elements) s += e.value;
    return s;
}

bool AllFinite(const TAnalysis& a) {
    for (double x : a.Val)
        if (!std::isfinite(x)) return false;
    for (const auto& e : a.Volatiles)
        if (!std::isfinite(e.value)) return false;
    for (const auto& e : a.Trace_elements)
        if (!std::isfinite(e.value)) return false;
    return true;
}

// The tolerance is relative to b. Where b is zero it is zero too, so a must then be exactly zero,
// and rel = 0 asks for equality throughout.
void ExpectSameNumbers(const TAnalysis& a, const TAnalysis& b, double rel) {
    for (int i = 1; i <= ElementsNo; ++i) EXPECT_NEAR(a.Val[i], b.Val[i], rel * std::abs(b.Val[i])) << "oxide " << i;
    for (int v = 1; v <= VolatilesNo; ++v)
        EXPECT_NEAR(a.Volatiles[v].value, b.Volatiles[v].value, rel * std::abs(b.Volatiles[v].value)) << "volatile " << v;
    for (int t = 1; t <= TracesNo; ++t)
        EXPECT_NEAR(a.Trace_elements[t].value, b.Trace_elements[t].value, rel * std::abs(b.Trace_elements[t].value))
            << "trace " << t;
}

// Expands expected twice, so the argument must have no side effects. An expected value of 0 leaves
// no tolerance at all.
#define EXPECT_REL(actual, expected, rel) EXPECT_NEAR((actual), (expected), (rel) * std::abs(expected))

// A basalt in input form: oxides wt%, H2O wt%, the other volatiles and the traces in ppm.
TAnalysis InputBasalt() {
    TAnalysis a = MakeEmptyAnalysis();
    a.Name = "Basalt-1";
    a.Phase = "Melt";
    const double ox[] = {49.5, 1.8, 15.2, 1.5, 8.9, 0.17, 8.1, 11.3, 2.6, 0.35, 0.22, 0.05};
    for (int i = 1; i <= ElementsNo; ++i) a.Val[i] = ox[i - 1];
    Vol(a, vH) = 1.2;      // H2O wt%
    Vol(a, vCplus) = 800;  // CO2 ppm
    Vol(a, vSminus) = 1200;
    Vol(a, vSplus) = 300;  // SO3 ppm
    Vol(a, vCl) = 400;
    Vol(a, vO) = 3.0;      // discarded by the conversion
    Vol(a, vCminus) = 20;
    Vol(a, vF) = 250;
    Tr(a, Ni) = 150;
    Tr(a, Zr) = 120;
    Tr(a, Sr) = 300;
    Tr(a, Ba) = 200;
    Tr(a, La) = 10;
    Tr(a, Li) = 5;
    return a;
}

// Sets a program-wide value for one test and puts it back afterwards.
template <class T>
class Scoped {
public:
    // The old value is moved out before the new one goes in. The guard keeps only a reference, so
    // the variable must outlive it. The destructor also runs when an ASSERT leaves the test early.
    Scoped(T& ref, T value) : ref_(ref), old_(std::move(ref)) { ref_ = std::move(value); }
    ~Scoped() { ref_ = std::move(old_); }

private:
    T& ref_;
    T old_;
};

class DeveloperModeOn {
public:
    // Reads the flag through load() instead of moving it out as Scoped does, and otherwise
    // restores it in the same way.
    DeveloperModeOn() : old_(DeveloperMode.load()) { DeveloperMode = true; }
    ~DeveloperModeOn() { DeveloperMode = old_; }

private:
    bool old_;
};

}  // namespace

// ---- plain conversions ------------------------------------------------------------

TEST(PlainConversions, RoundTripsRestoreTheValues) {
    TMoleConversions mc;
    TAnalysis a = InputBasalt();
    mc.Convert_to_Elements(a);
    // The element form in wt% is the common starting point that the round trips below have to
    // return to.
    const TAnalysis elements = a;

    mc.wt_atom(a);
    // Weight over atomic weight. Oxygen is divided as well, by 16, unlike in the ppm conversion
    // further down.
    EXPECT_REL(a.Val[oSiO2], elements.Val[oSiO2] / 28.09, 1e-15);
    EXPECT_REL(Tr(a, Ni), elements.Trace_elements[Ni].value / 58.69, 1e-15);
    EXPECT_REL(Vol(a, vO), elements.Volatiles[vO].value / 16.0, 1e-15);
    mc.atom_wt(a);
    ExpectSameNumbers(a, elements, 1e-12);

    a = elements;
    mc.wt_ppm(a);
    EXPECT_EQ(Vol(a, vO), elements.Volatiles[vO].value);  // O is never scaled
    // 1 wt% is 10000 ppm.
    EXPECT_REL(Vol(a, vH), elements.Volatiles[vH].value * 10000, 1e-15);
    EXPECT_REL(Tr(a, Zr), elements.Trace_elements[Zr].value * 10000, 1e-15);
    mc.ppm_wt(a);
    ExpectSameNumbers(a, elements, 1e-12);

    TAnalysisNumbers n = elements.Val;
    mc.atom_mol(n);
    // Al2O3 and Cr2O3 hold two cations, so their moles are half the atoms, while SiO2 holds one.
    // Halving and doubling are exact in binary, which allows the plain equality here and after the
    // way back.
    EXPECT_EQ(n[oAl2O3], elements.Val[oAl2O3] / 2);
    EXPECT_EQ(n[oSiO2], elements.Val[oSiO2]);
    EXPECT_EQ(n[oCr2O3], elements.Val[oCr2O3] / 2);
    mc.mol_atom(n);
    for (int i = 1; i <= ElementsNo; ++i) EXPECT_EQ(n[i], elements.Val[i]);
}

TEST(PlainConversions, CationFractionsLeaveTheSulfideIronOut) {
    TMoleConversions mc;
    TAnalysis a = InputBasalt();
    mc.Convert_to_Elements(a);
    mc.wt_atom(a);
    const TAnalysis atoms = a;
    // Sulfide S binds the same number of Fe atoms, so this is also the amount of iron that drops
    // out of the fractions.
    const double s = Vol(a, vSminus);
    ASSERT_GT(s, 0);

    mc.atom_frac(a);
    double sum = 0;
    for (double x : a.Val) sum += x;
    EXPECT_NEAR(sum, 1.0, 1e-15);
    double atomSum = 0;
    for (double x : atoms.Val) atomSum += x;
    // The bound iron leaves both the numerator and the sum. Leaving it in the sum would make the
    // fractions add up to less than 1.
    EXPECT_REL(a.Val[oFeO], (atoms.Val[oFeO] - s) / (atomSum - s), 1e-14);
    mc.frac_atom(a);
    // The comparison includes FeO, so the inverse must also put the bound iron back.
    ExpectSameNumbers(a, atoms, 1e-12);
}

// A group whose sum is zero gets zeros (never NaN or -0) while the other
// group is divided as usual; the sulfide iron that leaves no cations gives a
// zero sum as well.
TEST(PlainConversions, FractionsOfAZeroSumAreZero) {
    TMoleConversions mc;
    // Only +0.0 has all bits clear. A comparison with == would let -0.0 through.
    const auto zeroBits = [](double x) { return std::bit_cast<std::uint64_t>(x) == 0; };
    {
        // Modifiers only: Al 0.2, Fe2+ 0.3, Mg 0.5 over 1; no Si, Na, K.
        TAnalysisNumbers x{};
        x[oAl2O3] = 0.2;
        x[oFeO] = 0.3;
        x[oMgO] = 0.5;
        // The second argument is the sulfide S, here none. The third is the model name, which goes
        // into the error text when the aluminium turns negative.
        mc.at_fr_aris(x, 0.0, "m");
        EXPECT_EQ(x[oAl2O3], 0.2);
        EXPECT_EQ(x[oFeO], 0.3);
        EXPECT_EQ(x[oMgO], 0.5);
        for (int i : {oSiO2, oNa2O, oK2O, oTiO2, oCaO}) EXPECT_TRUE(zeroBits(x[i])) << i;
    }
    {
        // Si only: the formers are 1, every modifier 0.
        TAnalysisNumbers x{};
        x[oSiO2] = 0.5;
        mc.at_fr_aris(x, 0.0, "m");
        EXPECT_EQ(x[oSiO2], 1.0);
        for (int i = 2; i <= ElementsNo; ++i) EXPECT_TRUE(zeroBits(x[i])) << i;
    }
    {
        // All iron bound to the sulfide S: nothing to divide by.
        TAnalysisNumbers x{};
        x[oFeO] = 0.1;
        mc.atom_frac(x, 0.1);
        for (int i = 1; i <= ElementsNo; ++i) EXPECT_TRUE(zeroBits(x[i])) << i;
        x = {};
        x[oFeO] = 0.25;
        x[oMgO] = 0.5;
        // Fe is 0.25 - 0.25 = 0, which leaves a sum of 0.5, so Mg becomes 0.5 / 0.5 = 1.
        mc.atom_frac(x, 0.25);
        EXPECT_TRUE(zeroBits(x[oFeO]));
        EXPECT_EQ(x[oMgO], 1.0);
    }
}

TEST(PlainConversions, AtomsToOxygenAtoms) {
    TMoleConversions mc;
    TAnalysis a = MakeEmptyAnalysis();
    for (int i = 1; i <= ElementsNo; ++i) a.Val[i] = 1.0;
    Vol(a, vSminus) = 0.25;
    mc.atom_atomO(a);
    // One atom of each cation gives its oxygen number. Fe2+ alone is lower, 1 - 0.25, because the
    // sulfide S has taken a quarter of it.
    const double expected[] = {2, 2, 1.5, 1.5, 0.75, 1, 1, 1, 0.5, 0.5, 2.5, 1.5};
    for (int i = 1; i <= ElementsNo; ++i) EXPECT_EQ(a.Val[i], expected[i - 1]) << i;
    EXPECT_EQ(Vol(a, vSminus), 0.25);
}

// ---- input form <-> element form <-> output form -------------------------------------

TEST(Forms, ElementFormOfTheBasalt) {
    TMoleConversions mc;
    TAnalysis a = InputBasalt();
    mc.Convert_to_Elements(a);
    // 49.5 x 28.09 / 60.09, the share of Si in SiO2.
    EXPECT_REL(a.Val[oSiO2], 23.139540688966548, 1e-14);
    EXPECT_REL(a.Val[oFeO], 6.9180932498260281, 1e-14);
    // Water is counted per hydrogen: 1.2 x 1.008 / 9.008, where 9.008 is H with half an O.
    EXPECT_REL(Vol(a, vH), 0.13428063943161636, 1e-14);
    // 800 ppm is 0.08 wt%, times 12.01 / 44.01 for the C in CO2. The SO3 goes the same way with
    // 32.06 / 80.06.
    EXPECT_REL(Vol(a, vCplus), 0.02183140195410134, 1e-14);
    EXPECT_REL(Vol(a, vSplus), 0.012013489882588059, 1e-14);
    EXPECT_REL(Vol(a, vO), 45.116692928269124, 1e-14);  // the input O is not counted
    // Traces are entered as elements, so only the unit changes: 150 ppm is 0.015 wt%.
    EXPECT_REL(Tr(a, Ni), 0.015, 1e-14);
    EXPECT_EQ(Vol(a, vSminus), 0.12);
    EXPECT_EQ(Vol(a, vCminus), 0.002);
    EXPECT_EQ(Vol(a, vCl), 0.04);
    EXPECT_EQ(a.Name, "Basalt-1");
}

TEST(Forms, MeltBackToOutputFormBindsSulfideToIron) {
    TMoleConversions mc;
    const TAnalysis input = InputBasalt();
    TAnalysis a = input;
    mc.Convert_to_Elements(a);
    // The component conversion works on atoms, so the weights must be divided first. An empty text
    // from it means there is nothing to report.
    mc.wt_atom(a);
    EXPECT_EQ(mc.Convert_to_Components(a, "Melt"), "");

    for (int i = 1; i <= ElementsNo; ++i)
        if (i != oFeO) { EXPECT_REL(a.Val[i], input.Val[i], 1e-12) << i; }
    // FeO loses the Fe of the sulfide S, which is reported with its Fe.
    EXPECT_REL(a.Val[oFeO], 8.6310667498440434, 1e-12);
    // S is reported as FeS: 1200 x (32.06 + 55.85) / 32.06 = 3290.46. The iron it takes lowers the
    // FeO by 0.12 / 32.06 x 71.85 = 0.269.
    EXPECT_REL(Vol(a, vSminus), 3290.4553961322513, 1e-12);
    // H2O without the CH4 hydrogen; C- as CH4.
    EXPECT_REL(Vol(a, vH), 1.193999666944213, 1e-12);
    // 20 ppm C times 16.042 / 12.01 gives CH4. Its four H per C are no longer available for water,
    // which lowers the H2O from 1.2 to 1.194.
    EXPECT_REL(Vol(a, vCminus), 26.714404662781018, 1e-12);
    for (int v : {vCplus, vSplus, vCl, vF}) EXPECT_REL(Vol(a, v), input.Volatiles[v].value, 1e-12) << v;
    // The O left over: that of the CH4 hydrogen and of the traces.
    EXPECT_REL(Vol(a, vO), 0.02218579757768966, 1e-10);
    for (int t = 1; t <= TracesNo; ++t) EXPECT_REL(Tr(a, t), input.Trace_elements[t].value, 1e-12) << t;
}

TEST(Forms, MagmaTakesTheMeltBinding) {
    TMoleConversions mc;
    TAnalysis melt = InputBasalt();
    mc.Convert_to_Elements(melt);
    mc.wt_atom(melt);
    // The copy must be taken while the values are still atoms, because the conversion overwrites
    // its argument.
    TAnalysis magma = melt;
    mc.Convert_to_Components(melt, "Melt");
    EXPECT_EQ(mc.Convert_to_Components(magma, "Magma"), "");
    // Zero tolerance: both names must lead to the same arithmetic.
    ExpectSameNumbers(magma, melt, 0);
}

// One analysis in atom form per scheme, built so that all its O (or S) is assigned.
TEST(Forms, ComponentSchemesOfThePhases) {
    TMoleConversions mc;
    DeveloperModeOn dev;  // a remainder would show as a report text

    {  // quartz: half a Si per sulfide S
        TAnalysis q = MakeEmptyAnalysis();
        q.Val[oSiO2] = 1.0;
        Vol(q, vSminus) = 0.1;
        // 0.1 S takes 0.05 Si, and the 0.95 Si left needs 1.9 O, so no oxygen remains.
        Vol(q, vO) = 1.9;
        EXPECT_EQ(mc.Convert_to_Components(q, "Quartz"), "");
        EXPECT_REL(q.Val[oSiO2], 0.95 * 60.09, 1e-14);
        // The S column carries the bound half Si as well and is given in ppm.
        EXPECT_REL(Vol(q, vSminus), 0.1 * (32.06 + 28.09 / 2) * 10000, 1e-14);
        EXPECT_NEAR(Vol(q, vO), 0.0, 1e-14);
    }
    {  // plagioclase: two Na per sulfide S
        TAnalysis p = MakeEmptyAnalysis();
        p.Val[oSiO2] = 2.0;
        p.Val[oAl2O3] = 2.0;
        p.Val[oCaO] = 1.0;
        p.Val[oNa2O] = 0.5;
        Vol(p, vSminus) = 0.125;
        // Si takes 2 x 2 and Al 2 x 1.5. The sulfide takes 2 x 0.125 Na and leaves 0.25, which
        // needs 0.125 O.
        Vol(p, vO) = 4 + 3 + 1 + 0.125;  // Na2O of 0.25 Na
        EXPECT_EQ(mc.Convert_to_Components(p, "Plagioclase"), "");
        EXPECT_REL(p.Val[oNa2O], 0.25 * (22.99 + 8), 1e-14);
        EXPECT_REL(Vol(p, vSminus), 0.125 * (32.06 + 2 * 22.99) * 10000, 1e-14);
    }
    {  // fluid: H2S, SO2, CH4; H2O from the H left
        TAnalysis f = MakeEmptyAnalysis();
        Vol(f, vH) = 2.0;
        Vol(f, vSminus) = 0.1;
        Vol(f, vCminus) = 0.05;
        Vol(f, vCplus) = 0.3;
        Vol(f, vSplus) = 0.02;
        // H2S takes 0.2 H and CH4 another 0.2, so 1.6 H are left for water with 0.8 O. CO2 needs
        // 0.3 x 2 and SO2 0.02 x 2.
        Vol(f, vO) = 0.8 + 0.6 + 0.04;
        EXPECT_EQ(mc.Convert_to_Components(f, "Fluid"), "");
        EXPECT_REL(Vol(f, vH), 1.6 * 9.008, 1e-14);
        EXPECT_REL(Vol(f, vCplus), 0.3 * 44.01 * 10000, 1e-14);
        // 34.076 is H2S, 32.06 + 2 x 1.008. The S+ below is weighed as SO2 with 64.06, not as SO3.
        EXPECT_REL(Vol(f, vSminus), 0.1 * 34.076 * 10000, 1e-14);
        EXPECT_REL(Vol(f, vSplus), 0.02 * 64.06 * 10000, 1e-14);
        EXPECT_REL(Vol(f, vCminus), 0.05 * 16.042 * 10000, 1e-14);
        EXPECT_NEAR(Vol(f, vO), 0.0, 1e-13);
    }
    {  // sulfide: S in place of O, FeO reported in the O column
        TAnalysis s = MakeEmptyAnalysis();
        s.Val[oFeO] = 0.875;
        Vol(s, vO) = 0.125;
        Tr(s, Ni) = 0.125;
        Tr(s, Cu) = 0.25;
        Vol(s, vSplus) = 0.0625;
        // Of the 0.875 Fe, 0.125 goes with the O and 0.75 needs S. Ni takes 0.125 S, Cu half its
        // 0.25 atoms, and S+ three S in place of the three O of SO3.
        Vol(s, vSminus) = 0.75 + 0.125 + 0.125 + 3 * 0.0625;
        EXPECT_EQ(mc.Convert_to_Components(s, "Sulfide"), "");
        // One S+ and its three S are weighed together, hence the factor 4.
        EXPECT_REL(Vol(s, vSplus), 0.0625 * 4 * 32.06 * 10000, 1e-14);
        EXPECT_REL(s.Val[oFeO], 0.75 * (55.85 + 32.06), 1e-14);
        // The oxygen column holds FeO, so the iron bound to O is found here and not in the oxide
        // column.
        EXPECT_REL(Vol(s, vO), 0.125 * (16 + 55.85) * 10000, 1e-14);
        // less the S of the oxides and of S+ (in atoms), not that of the traces
        EXPECT_REL(Vol(s, vSminus), 0.25 * 32.06 * 10000, 1e-14);
        EXPECT_REL(Tr(s, Ni), 0.125 * 58.69 * 10000, 1e-14);
    }
    {  // norm scheme: FeS2, CaF2, NaCl
        TAnalysis n = MakeEmptyAnalysis();
        n.Val[oSiO2] = 1.0;
        n.Val[oFeO] = 0.5;
        n.Val[oCaO] = 0.3;
        n.Val[oNa2O] = 0.2;
        Vol(n, vSminus) = 0.2;
        Vol(n, vF) = 0.1;
        Vol(n, vCl) = 0.05;
        Vol(n, vCminus) = 0.01;
        // FeS2 takes 0.1 Fe, CaF2 0.05 Ca and NaCl 0.05 Na. The rest needs 2 for Si, 0.4 for Fe,
        // 0.25 for Ca and 0.15 x 0.5 = 0.075 for Na.
        Vol(n, vO) = 2 + 0.4 + 0.25 + 0.075;
        EXPECT_EQ(mc.Convert_to_Components(n, "NORM_Verma2003"), "");
        EXPECT_REL(n.Val[oFeO], 0.4 * 71.85, 1e-14);
        EXPECT_REL(n.Val[oCaO], 0.25 * 56.08, 1e-14);
        EXPECT_REL(n.Val[oNa2O], 0.15 * 30.99, 1e-14);
        EXPECT_REL(Vol(n, vSminus), 0.2 * (32.06 + 55.85 / 2) * 10000, 1e-14);
        EXPECT_REL(Vol(n, vCl), 0.05 * (35.45 + 22.99) * 10000, 1e-14);
        EXPECT_REL(Vol(n, vF), 0.1 * (19 + 40.08 / 2) * 10000, 1e-14);
        EXPECT_EQ(Vol(n, vCminus), 0.01);  // neither weighted nor in ppm
        EXPECT_NEAR(Vol(n, vO), 0.0, 1e-13);
    }
}

TEST(Forms, UnknownPhaseIsReportedAndLeftAlone) {
    TMoleConversions mc;
    TAnalysis a = InputBasalt();
    const TAnalysis before = a;
    // Phase names are case-sensitive. The returned text is the only sign of the failure: nothing
    // is thrown and the values stay in atoms.
    EXPECT_EQ(mc.Convert_to_Components(a, "melt"), "Analysis: melt does not exist");
    EXPECT_EQ(a, before);
}

TEST(Forms, RemaindersAreReportedInDeveloperModeOnly) {
    TMoleConversions mc;
    auto oxygenOnly = [](double o) {
        // Without cations the whole amount of O remains unassigned, so the argument is the
        // remainder itself.
        TAnalysis a = MakeEmptyAnalysis();
        a.Name = "S7";
        Vol(a, vO) = o;
        return a;
    };
    {
        TAnalysis a = oxygenOnly(1e-9);
        // Has to run before the guard below switches developer mode on for the rest of the test.
        EXPECT_EQ(mc.Convert_to_Components(a, "Olivine"), "");  // developer mode off
    }
    DeveloperModeOn dev;
    {
        TAnalysis a = oxygenOnly(1e-9);
        EXPECT_EQ(mc.Convert_to_Components(a, "Olivine"), "Analysis: Mismatch in O contents for Olivine in S7\rUnassigned O = 1E-9");
    }
    {
        TAnalysis a = oxygenOnly(1.0);  // a whole remainder passes
        EXPECT_EQ(mc.Convert_to_Components(a, "Olivine"), "");
    }
    {
        TAnalysis a = oxygenOnly(-0.5);
        EXPECT_EQ(mc.Convert_to_Components(a, "NORM_Verma2003"),
                  "Analysis: Mismatch in O contents for conversion scheme NORM_Verma2003 in S7\rUnassigned O = -0.5");
    }
    {
        TAnalysis a = MakeEmptyAnalysis();
        a.Name = "S7";
        // The sulfide scheme balances S instead of O, so the remainder here is sulfur that no
        // metal takes.
        Vol(a, vSminus) = 0.0625;
        EXPECT_EQ(mc.Convert_to_Components(a, "Sulfide"), "Analysis: Mismatch in S contents for Sulfide in S7\rUnassigned S = 0.0625");
    }
    {  // the magma counts the fluid's share of S+ with two O
        TAnalysis a = MakeEmptyAnalysis();
        a.Name = "S7";
        Vol(a, vSplus) = 0.125;
        // SO3 for 0.125 S+ needs exactly 0.375 O, so the melt balances. The magma counts that S+
        // with two O, 0.25 in all, and reports the other 0.125.
        Vol(a, vO) = 0.375;
        const TAnalysis src = a;
        TAnalysis b = a;
        EXPECT_EQ(mc.Convert_to_Components(a, "Melt", 0.125), "");
        EXPECT_EQ(mc.Convert_to_Components(b, "Magma", 0.125), "Analysis: Mismatch in O contents for Magma in S7\rUnassigned O = 0.125");
        EXPECT_EQ(a, b);  // the values are the same

        // Starts again from the atoms, since a and b already hold components.
        TAnalysis c = src;  // without a crystallisation run there is no such part
        // Guards the premise of the next check: with a pointer left by an earlier run, the default
        // share would not be zero.
        ASSERT_EQ(Run_S4_in_Magma, nullptr);
        EXPECT_EQ(mc.Convert_to_Components(c, "Magma"), "");
        const double s4 = 0.125;  // the run in progress on this thread gives it
        // Declared after s4 and therefore destroyed first, so the global pointer is reset before
        // the value it points to goes away.
        Scoped<const double*> running(Run_S4_in_Magma, &s4);
        // The previous call converted c, so the atoms have to be restored first.
        c = src;
        EXPECT_EQ(mc.Convert_to_Components(c, "Magma"), "Analysis: Mismatch in O contents for Magma in S7\rUnassigned O = 0.125");
    }
    {  // the assemblage joins the texts
        TAssemblage s = MakeEmptyAssemblage();
        s.Data.push_back(oxygenOnly(1e-9));
        s.Data.back().Phase = "Melt";
        s.Data.push_back(oxygenOnly(1.0));
        s.Data.back().Phase = "Olivine";
        s.Data.push_back(oxygenOnly(0));
        s.Data.back().Phase = "Rock";
        // The texts come in the order of Data, each followed by a full stop and a blank. The
        // olivine with its whole remainder adds nothing.
        EXPECT_EQ(mc.Convert_to_Components(s),
                  "Analysis: Mismatch in O contents for Melt in S7\rUnassigned O = 1E-9. Analysis: Rock does not exist. ");
    }
}

// ---- normalisation ------------------------------------------------------------------

namespace {
// Element wt%, CH4-free, summing to 99.897.
TAnalysis ElementBasalt() {
    TAnalysis a = MakeEmptyAnalysis();
    const double x[] = {23, 1, 8, 1, 7, 0.1, 5, 8, 2, 0.3, 0.1, 0.05};
    for (int i = 1; i <= ElementsNo; ++i) a.Val[i] = x[i - 1];
    const double v[] = {0.1, 0.02, 0.12, 0.01, 0.04, 44, 0, 0.03};
    for (int k = 1; k <= VolatilesNo; ++k) Vol(a, k) = v[k - 1];
    Tr(a, Ni) = 0.015;
    Tr(a, Zr) = 0.012;
    return a;
}
}  // namespace

TEST(Sum100, EveryOption) {
    TMoleConversions mc;
    const TAnalysis e = ElementBasalt();
    const double total0 = 99.897000000000006;
    struct Case {
        const char* option;
        const char* which;
        double delta;
        double si;
        double sum;
    };
    // The listed delta is the weight to hold. For Zr and P the oxygen of the oxide is held with
    // it: P 0.1 needs 0.129 O, and the remaining 99.668 is scaled to 99.771, a factor of 1.001033.
    const Case cases[] = {
        {"none", "N/A", 0, 23.023714425858632, 100},
        {"fluid", "both", e.Volatiles[vH].value + e.Volatiles[vCplus].value, 23.023946210012248, 100},
        {"fluid", "H2O", e.Volatiles[vH].value, 0, 100},
        {"fluid", "CO2", e.Volatiles[vCplus].value, 0, 100},
        {"sulfide", "N/A", e.Volatiles[vSminus].value + e.Volatiles[vSplus].value, 23.075559336834722,
         100.22401746724891},  // 100 + F + G
        {"zircon", "N/A", e.Trace_elements[Zr].value, 23.023718274460862, 100},
        {"Apatite", "N/A", e.Val[oP2O5], 23.023768950291394, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.which);
        TAnalysis a = e;
        // The return value is the total before scaling, so it is the same for the known options.
        EXPECT_REL(mc.sum100(a, c.which, c.delta, c.option), total0, 1e-15);
        EXPECT_NEAR(Total(a), c.sum, 1e-12);
        // A zero in the table marks the cases without a hand value for Si.
        if (c.si != 0) { EXPECT_REL(a.Val[oSiO2], c.si, 1e-14); }
        const std::string opt = c.option, which = c.which;
        if (opt == "fluid" && which != "CO2") { EXPECT_EQ(a.Volatiles[vH].value, e.Volatiles[vH].value); }
        if (opt == "fluid" && which != "H2O") { EXPECT_EQ(a.Volatiles[vCplus].value, e.Volatiles[vCplus].value); }
        // The O of the held H2O and CO2, about 0.847, is not scaled: (44 - 0.847) x 1.001041 +
        // 0.847.
        if (opt == "fluid" && which == "both") { EXPECT_REL(Vol(a, vO), 44.044928358441169, 1e-14); }
        // The rest is scaled to 100 - 0.13. The Fe of the sulfide S (0.209) and the O of the SO3
        // (0.015) then come on top, so the sum ends at 100.224.
        if (opt == "sulfide") {
            EXPECT_EQ(a.Volatiles[vSminus].value, e.Volatiles[vSminus].value);
            EXPECT_EQ(a.Volatiles[vSplus].value, e.Volatiles[vSplus].value);
            EXPECT_REL(a.Val[oFeO], 7.0223095658913746, 1e-14);  // keeps the Fe of the sulfide S
            EXPECT_REL(Vol(a, vO), 44.144499110948018, 1e-14);   // keeps the O of the SO3
        }
        if (opt == "zircon") { EXPECT_EQ(a.Trace_elements[Zr].value, e.Trace_elements[Zr].value); }
        if (opt == "Apatite") { EXPECT_EQ(a.Val[oP2O5], e.Val[oP2O5]); }
    }
}

TEST(Sum100, NothingChangesWithoutAPositiveTotalOrAKnownOption) {
    TMoleConversions mc;
    for (const char* option : {"none", "fluid", "sulfide", "zircon", "Apatite", "None"}) {
        TAnalysis zero = MakeEmptyAnalysis();
        EXPECT_EQ(mc.sum100(zero, "both", 0, option), 0.0) << option;
        // A zero total must not reach the division, which would fill the record with NaN.
        EXPECT_EQ(zero, MakeEmptyAnalysis()) << option;
    }
    TAnalysis a = ElementBasalt();
    // With an unknown option the total is still returned although nothing was scaled, so the
    // return value does not show whether the option was recognised.
    EXPECT_REL(mc.sum100(a, "N/A", 0, "apatite"), 99.897, 1e-15);  // options are case-sensitive
    EXPECT_EQ(a, ElementBasalt());
}

// ---- melt-component schemes -----------------------------------------------------------

namespace {
TAnalysis MeltAtoms() {
    TAnalysis a = MakeEmptyAnalysis();
    // Na + K is 0.09 against 0.3 Al, so the aluminium left after the alkalis, 0.21, stays positive
    // as the schemes below need.
    const double x[] = {0.8, 0.02, 0.3, 0.02, 0.12, 0.002, 0.2, 0.2, 0.08, 0.01, 0.003, 0.001};
    for (int i = 1; i <= ElementsNo; ++i) a.Val[i] = x[i - 1];
    Vol(a, vSminus) = 0.004;
    return a;
}
}  // namespace

TEST(ComponentSchemes, FractionsAgainstHandValuesAndInverses) {
    TMoleConversions mc;
    const TAnalysis atoms = MeltAtoms();
    {
        TAnalysis a = atoms;
        mc.at_fr_aris(a, "Ariskin Barmina 1990");
        // Al less Na and K is 0.21, and Fe less the sulfide S is 0.116. The modifiers then sum to
        // 0.772, and 0.21 / 0.772 = 0.27202.
        EXPECT_REL(a.Val[oAl2O3], 0.27202072538860095, 1e-14);
        EXPECT_REL(a.Val[oFeO], 0.1502590673575129, 1e-14);
        // Si, Na and K form the other group: 0.8 / (0.8 + 0.08 + 0.01).
        EXPECT_REL(a.Val[oSiO2], 0.89887640449438211, 1e-14);
        EXPECT_REL(a.Val[oMgO], 0.25906735751295334, 1e-14);
        mc.fr_at_aris(a);
        ExpectSameNumbers(a, atoms, 1e-13);
    }
    {
        TAnalysis a = atoms;
        mc.at_fr_wl(a);
        EXPECT_REL(a.Val[oCaO], 0.10368663594470047, 1e-14);
        EXPECT_REL(a.Val[oAl2O3], 0.19009216589861747, 1e-14);
        EXPECT_REL(a.Val[oNa2O], 0.09216589861751151, 1e-14);
        EXPECT_REL(a.Val[oFeO], 0.078341013824884773, 1e-14);
        EXPECT_EQ(a.Val[oSiO2], 0.8);  // stays in atoms
        mc.fr_at_wl(a);
        ExpectSameNumbers(a, atoms, 1e-13);
    }
    {
        TAnalysis a = atoms;
        mc.at_fr_pl_Aris(a, "Ariskin Barmina 1990");
        // Here the reduced Al joins Si, Na and K, so the first group sums to 0.89 + 0.21 = 1.1.
        // The second sums to 0.562 and gives Ca 0.2 / 0.562.
        EXPECT_REL(a.Val[oAl2O3], 0.19090909090909086, 1e-14);
        EXPECT_REL(a.Val[oSiO2], 0.72727272727272729, 1e-14);
        EXPECT_REL(a.Val[oNa2O], 0.072727272727272724, 1e-14);
        EXPECT_REL(a.Val[oCaO], 0.35587188612099641, 1e-14);
        mc.fr_at_pl_Aris(a);
        ExpectSameNumbers(a, atoms, 1e-13);
    }
    {
        TAnalysisNumbers n = atoms.Val;
        mc.at_fr_pl_Dr(n);
        // Si and Na share one divisor: 0.8 / 0.995 and 0.08 / 0.995.
        EXPECT_REL(n[oSiO2], 0.80402010050251249, 1e-14);
        EXPECT_REL(n[oNa2O], 0.080402010050251244, 1e-14);
        mc.fr_at_pl_Dr(n);
        for (int i = 1; i <= ElementsNo; ++i) EXPECT_REL(n[i], atoms.Val[i], 1e-14);

        // The previous pair restored n only within rounding, so the next scheme starts from the
        // original atoms.
        n = atoms.Val;
        mc.at_fr_p962_Aris(n);
        EXPECT_REL(n[oCaO], 0.35335689045936391, 1e-14);
        // The call gets the oxide numbers alone and cannot know the sulfide S, so the iron counts
        // in full: 0.12 / 0.566 instead of 0.116 / 0.562.
        EXPECT_REL(n[oFeO], 0.21201413427561835, 1e-14);
        EXPECT_REL(n[oMgO], 0.35335689045936391, 1e-14);
        mc.fr_at_p962_Aris(n);
        for (int i = 1; i <= ElementsNo; ++i) EXPECT_REL(n[i], atoms.Val[i], 1e-14);
    }
    {
        TAnalysis a = atoms;  // Ca 0.2 above half the reduced Al 0.21
        mc.at_fr_ol_Gaet(a);
        // Half the reduced Al is 0.105, below Ca 0.2, so Al becomes 0.21 x 1.5 = 0.315 and Ca 0.2
        // - 0.105 = 0.095, both over 1.752.
        EXPECT_REL(a.Val[oAl2O3], 0.17979452054794523, 1e-13);
        EXPECT_REL(a.Val[oCaO], 0.054223744292237475, 1e-13);
        // 0.136 / 1.752, where 0.136 is Fe2+ and Fe3+ together less the sulfide S: 0.12 + 0.02 -
        // 0.004.
        EXPECT_REL(a.Val[oFeO], 0.077625570776255717, 1e-13);
        EXPECT_REL(a.Val[oSiO2], 0.45833333333333348, 1e-13);
    }
}

// The converter remembers the sums of its last forward call, so a forward call and its inverse
// must not be interleaved with another analysis on the same object.
TEST(ComponentSchemes, InverseUsesTheSumsOfTheLatestForwardCall) {
    TMoleConversions mc;
    TAnalysis a = MeltAtoms();
    TAnalysis b = MeltAtoms();
    for (int i = 1; i <= ElementsNo; ++i) b.Val[i] *= 2;
    Vol(b, vSminus) *= 2;  // all sums double
    mc.at_fr_wl(a);
    mc.at_fr_wl(b);
    mc.fr_at_wl(a);  // restored with the sums of b
    // The fraction of a is 0.2 over its own sum. Multiplied by the doubled sum it gives 0.4
    // instead of 0.2.
    EXPECT_REL(a.Val[oMgO], 0.4, 1e-13);
    EXPECT_REL(a.Val[oTiO2], 0.04, 1e-13);
}

TEST(ComponentSchemes, NegativeAluminiumStopsTheCalculation) {
    TMoleConversions mc;
    const std::string expected =
        "Negative X(Aluminium) in the melt.\rThe chosen model Ariskin Barmina 1990 is not applicable for the current "
        "melt composition\rCalculation aborted";
    {
        TAnalysis a = MeltAtoms();
        // 0.3 Na + 0.01 K exceeds the 0.3 Al, so the reduced aluminium is -0.01.
        a.Val[oNa2O] = 0.3;  // Na + K > Al
        // The text is passed through a global, so it is cleared first. Otherwise a message from an
        // earlier failure could satisfy the comparison.
        ErrorMessage.clear();
        EXPECT_THROW(mc.at_fr_aris(a, "Ariskin Barmina 1990"), FatalError);
        EXPECT_EQ(ErrorMessage, expected);
    }
    {
        TAnalysis a = MeltAtoms();
        a.Val[oNa2O] = 0.3;
        ErrorMessage.clear();
        EXPECT_THROW(mc.at_fr_pl_Aris(a, "Ariskin Barmina 1990"), FatalError);
        EXPECT_EQ(ErrorMessage, expected);
    }
    {
        TAnalysis a = MeltAtoms();
        // These values are exact in binary, so the difference is a true zero. Only a negative
        // amount stops the run; zero is accepted.
        a.Val[oAl2O3] = 0.375;
        a.Val[oNa2O] = 0.25;
        a.Val[oK2O] = 0.125;  // Na + K = Al
        EXPECT_NO_THROW(mc.at_fr_aris(a, "Ariskin Barmina 1990"));
        EXPECT_EQ(a.Val[oAl2O3], 0.0);
    }
}

TEST(ComponentSchemes, GaetaniWatsonCalciumThreshold) {
    TMoleConversions mc;
    auto olivineMelt = [](double ca) {
        TAnalysis a = MakeEmptyAnalysis();
        a.Val[oSiO2] = 1.0;
        a.Val[oAl2O3] = 1.0;
        a.Val[oNa2O] = 0.25;
        a.Val[oK2O] = 0.25;  // reduced Al 0.5
        a.Val[oCaO] = ca;
        return a;
    };
    // Half the reduced Al is 0.25, equal to Ca, and the adjustment applies only when Ca is larger.
    TAnalysis equal = olivineMelt(0.25);
    mc.at_fr_ol_Gaet(equal);
    // A ratio of two results cancels their common divisor, so the amounts before the division can
    // be checked.
    EXPECT_EQ(equal.Val[oAl2O3] / equal.Val[oCaO], 0.5 / 0.25);  // unchanged before the division
    TAnalysis above = olivineMelt(0.5);
    mc.at_fr_ol_Gaet(above);
    EXPECT_DOUBLE_EQ(above.Val[oAl2O3] / above.Val[oCaO], 0.75 / 0.25);  // Al x 1.5, Ca less half the reduced Al
    // Si has no adjustment, so its ratio to Ca changes only through the lowered Ca.
    EXPECT_DOUBLE_EQ(above.Val[oSiO2] / above.Val[oCaO], 1.0 / 0.25);
}

// ---- oxygen -------------------------------------------------------------------------------

TEST(Oxygen, CountOfSulfideBearingPhases) {
    TMoleConversions mc;
    // Each sulfide S takes the place of one O whatever the bound cation.
    TAnalysis plg = MakeEmptyAnalysis();
    plg.Val[oSiO2] = 2.5;
    plg.Val[oAl2O3] = 1.5;
    plg.Val[oCaO] = 0.5;
    plg.Val[oNa2O] = 0.5;
    Vol(plg, vSminus) = 0.02;
    Vol(plg, vH) = 0.01;
    Vol(plg, vCplus) = 0.001;
    Vol(plg, vSplus) = 0.002;
    Tr(plg, Ni) = 0.001;
    // A marker value: with the last argument false the count is only returned, and with true it
    // also replaces this number.
    Vol(plg, vO) = 99;
    // 5 + 2.25 + 0.5 + (0.5 - 0.02 / 0.5) x 0.5 + 0.001 + 0.005 + 0.002 + 0.006
    EXPECT_NEAR(mc.Calculate_O_atomic(plg, "test", phPlagioclase, false), 7.994, 1e-14);
    EXPECT_EQ(Vol(plg, vO), 99);  // kept
    EXPECT_NEAR(mc.Calculate_O_atomic(plg, "test", phPlagioclase, true), 7.994, 1e-14);
    EXPECT_NEAR(Vol(plg, vO), 7.994, 1e-14);

    TAnalysis qtz = MakeEmptyAnalysis();
    qtz.Val[oSiO2] = 1.0;
    Vol(qtz, vSminus) = 0.1;
    // 0.1 S binds 0.05 Si, which no longer takes its 0.1 O: 2 - 0.1 = 1.9. Zircon binds its sulfur
    // to Si too.
    EXPECT_NEAR(mc.Calculate_O_atomic(qtz, "test", phQuartz, false), 1.9, 1e-15);
    EXPECT_NEAR(mc.Calculate_O_atomic(qtz, "test", phZircon, false), 1.9, 1e-15);

    TAnalysis ol = MakeEmptyAnalysis();
    ol.Val[oSiO2] = 1.0;
    ol.Val[oMgO] = 1.8;
    ol.Val[oFeO] = 0.2;
    Vol(ol, vSminus) = 0.01;
    // 2 + 1.8 + 0.2 is 4 O, less one for each of the 0.01 sulfide S.
    EXPECT_NEAR(mc.Calculate_O_atomic(ol, "test", phMelt, false), 3.99, 1e-15);
    // A sulfide binds all its metals to S: each S takes the place of one O.
    EXPECT_NEAR(mc.Calculate_O_atomic(ol, "test", phSulfide, false), 3.99, 1e-15);

    TAnalysis fl = MakeEmptyAnalysis();
    Vol(fl, vH) = 2.0;
    Vol(fl, vSminus) = 0.1;
    Vol(fl, vCminus) = 0.05;
    Vol(fl, vCplus) = 0.3;
    Vol(fl, vSplus) = 0.02;
    Tr(fl, Cu) = 0.002;
    // H2S and CH4 take 0.4 of the 2.0 H, so water needs 1.6 x 0.5 = 0.8 O. The last term is the
    // Cu, 0.002 x 0.5.
    EXPECT_NEAR(mc.Calculate_O_atomic(fl, "test", phFluid, false), 0.8 + 0.6 + 0.04 + 0.001, 1e-15);

    // 17 is the last phase index.
    EXPECT_THROW(mc.Calculate_O_atomic(fl, "test", 18, false), ERangeError);
}

TEST(Oxygen, FormulaWeightPerEightOxygens) {
    TMoleConversions mc;
    // Forsterite with water and CO2, which are taken out.
    TAnalysis fo = MakeEmptyAnalysis();
    fo.Val[oMgO] = 2.0;
    fo.Val[oSiO2] = 1.0;
    Vol(fo, vH) = 0.2;
    Vol(fo, vCplus) = 0.05;
    // The mineral has 4 O. The water adds 0.2 x 0.5 and the carbon dioxide 0.05 x 2, and this O
    // must leave together with them.
    Vol(fo, vO) = 4.0 + 0.1 + 0.1;
    // The weight is scaled to 8 oxygens and the formula has 4, hence the factor 2.
    EXPECT_NEAR(mc.getFW8_O(fo), 2 * (2 * 24.31 + 28.09 + 4 * 16.0), 1e-11);
    EXPECT_EQ(Vol(fo, vH), 0.2);  // the argument is not changed
    // Without oxygen there is nothing to scale by, and the result is 0 instead of a division by
    // zero.
    EXPECT_EQ(mc.getFW8_O(MakeEmptyAnalysis()), 0.0);
}

TEST(Oxygen, WaterAndCarbonDioxideContents) {
    TMoleConversions mc;
    TAnalysis a = MakeEmptyAnalysis();
    Vol(a, vH) = 1.0;
    Vol(a, vCminus) = 0.05;
    Vol(a, vSminus) = 0.1;
    Vol(a, vCplus) = 0.2;
    Vol(a, vO) = 3.0;
    // CH4 takes 4 x 0.05 H, leaving 0.8. In the fluid H2S takes a further 2 x 0.1, leaving 0.6.
    EXPECT_NEAR(mc.getH_for_H2O(a, "Melt"), 0.8, 1e-15);
    EXPECT_NEAR(mc.getH_for_H2O(a, "Fluid"), 0.6, 1e-15);
    EXPECT_NEAR(mc.getH_for_H2O(a, "fluid"), 0.8, 1e-15);  // not the fluid case

    TAnalysis m = a;
    mc.changeH2Ocontent(0.5, m, "Melt");
    // The first argument is the new amount of water hydrogen, not the total: 0.5 plus the 0.2 that
    // stays in CH4.
    EXPECT_NEAR(Vol(m, vH), 0.7, 1e-15);
    // Oxygen follows at half an atom per H: the old 0.8 H release 0.4 O and the new 0.5 bind 0.25.
    EXPECT_NEAR(Vol(m, vO), 3.0 - 0.4 + 0.25, 1e-15);
    TAnalysis f = a;
    mc.changeH2Ocontent(0.5, f, "Fluid");
    EXPECT_NEAR(Vol(f, vH), 0.9, 1e-15);
    EXPECT_NEAR(Vol(f, vO), 3.0 - 0.3 + 0.25, 1e-15);
    // Works on the already changed record, which is why the next check starts from 2.95 O.
    mc.changeCO2content(0.05, f);
    EXPECT_EQ(Vol(f, vCplus), 0.05);
    // The old 0.2 C release 0.4 O and the new 0.05 bind 0.1.
    EXPECT_NEAR(Vol(f, vO), 2.95 - 0.4 + 0.1, 1e-15);
}

TEST(Oxygen, AllElementFractions) {
    TMoleConversions mc;
    TAnalysis a = MakeEmptyAnalysis();
    a.Val[oSiO2] = 1.0;
    a.Val[oMgO] = 1.5;
    Vol(a, vH) = 0.25;
    Tr(a, Ni) = 0.25;
    Vol(a, vO) = 4.0;
    mc.Atom_Frac_all(a, 1);
    // The sum is 1 + 1.5 + 0.25 + 0.25 = 3. Oxygen is neither counted nor divided.
    EXPECT_EQ(a.Val[oSiO2], 1.0 / 3.0);
    EXPECT_EQ(a.Val[oMgO], 0.5);
    EXPECT_EQ(Tr(a, Ni), 0.25 / 3.0);
    EXPECT_EQ(Vol(a, vO), 4.0);
    mc.Frac_Atom_all(a, 1);
    const double w = (28.09 + 1.5 * 24.31 + 0.25 * 1.008 + 0.25 * 58.69) / 3.0;  // weight of the fractions
    // The way back does not restore the original 1.5: it multiplies each fraction by the weight of
    // the fractions over 100. Only the proportions between elements survive the round trip.
    EXPECT_REL(a.Val[oMgO], 0.5 * w / 100, 1e-14);
    EXPECT_REL(a.Val[oSiO2] / a.Val[oMgO], 1.0 / 1.5, 1e-14);
}

// ---- trace removal ----------------------------------------------------------------------

TEST(TraceRemoval, KdAndModelCoverage) {
    TMoleConversions mc;
    // The lists of selected elements are program-wide, so they are replaced for this test alone.
    Scoped<std::vector<int>> traces(Selected_Traces, {Ni, Zr});
    Scoped<std::vector<int>> volatiles(Selected_Volatiles, {});
    TModel model;
    model.Majors_Set[oSiO2] = model.Majors_Set[oMgO] = model.Majors_Set[oFeO] = true;
    TSetOfMineralOptions options{};
    options[phOlivine].TraceCalcMethod[Ni] = "Kd";

    TAnalysis ol = MakeEmptyAnalysis();
    ol.Val[oSiO2] = 1.0;
    ol.Val[oMgO] = 1.8;
    ol.Val[oFeO] = 0.2;
    Tr(ol, Ni) = 0.01;
    Tr(ol, Zr) = 0.001;
    // 4 O for the olivine, 0.01 for NiO and 0.002 for ZrO2.
    Vol(ol, vO) = 4.012;

    TAnalysis kd = ol;
    // In this mode a trace goes when its method for the phase is "Kd". Ni is marked so above and
    // Zr is not.
    mc.RemoveTracesFromComposition(model, options, kd, phOlivine, "Kd");
    EXPECT_EQ(Tr(kd, Ni), 0.0);
    EXPECT_GT(Tr(kd, Zr), 0.0);
    // The result is rescaled to 100 wt%, so only ratios to Si can be compared with the input: 4 +
    // 0.002 O per Si.
    EXPECT_REL(Vol(kd, vO) / kd.Val[oSiO2], 4.002, 1e-13);  // recomputed without the NiO
    EXPECT_REL(Tr(kd, Zr) / kd.Val[oSiO2], 0.001, 1e-13);
    TAnalysis w = kd;
    mc.atom_wt(w);
    EXPECT_NEAR(Total(w), 100.0, 1e-12);

    model.Traces_Set[Ni] = true;
    TAnalysis all = ol;
    // In this mode the model's coverage decides: what it supplies stays and the other selected
    // traces go, whatever method the options name.
    mc.RemoveTracesFromComposition(model, options, all, phOlivine, "All");
    EXPECT_REL(Tr(all, Ni) / all.Val[oSiO2], 0.01, 1e-13);  // the model supplies Ni
    EXPECT_EQ(Tr(all, Zr), 0.0);
    // The oxygen now keeps the 0.01 of NiO and loses the 0.002 of ZrO2.
    EXPECT_REL(Vol(all, vO) / all.Val[oSiO2], 4.01, 1e-13);
}

TEST(TraceRemoval, VolatilesOfTheFluid) {
    TMoleConversions mc;
    Scoped<std::vector<int>> traces(Selected_Traces, {});
    Scoped<std::vector<int>> volatiles(Selected_Volatiles, {vH, vSminus, vCplus});
    TModel model;
    // Volatiles follow the traces in the model numbering, so the flag must be set through the
    // translation and not with vCplus itself.
    model.Traces_Set[ModelElementOfVolatile(vCplus)] = true;
    TSetOfMineralOptions options{};

    TAnalysis f = MakeEmptyAnalysis();
    Vol(f, vH) = 2.0;
    Vol(f, vSminus) = 0.1;
    Vol(f, vCminus) = 0.05;
    Vol(f, vCplus) = 0.3;
    Vol(f, vO) = 0.8 + 0.6;
    mc.RemoveTracesFromComposition(model, options, f, phFluid, "All");
    // S- goes with its H2S hydrogen, then the H2O goes; the CH4 hydrogen stays.
    EXPECT_EQ(Vol(f, vSminus), 0.0);
    // Of the 2.0 H, 0.2 leave with the S and 1.6 with the water. The 0.2 left over 0.05 C gives 4.
    EXPECT_REL(Vol(f, vH) / Vol(f, vCminus), 4.0, 1e-13);
    // The 0.8 O of the water is gone, which leaves 0.6 O for 0.3 C.
    EXPECT_REL(Vol(f, vO) / Vol(f, vCplus), 2.0, 1e-13);
    TAnalysis w = f;
    mc.atom_wt(w);
    EXPECT_NEAR(Total(w), 100.0, 1e-12);
}

// ---- the empty analysis ----------------------------------------------------------------

TEST(EmptyAnalysis, EveryOperationGivesFiniteValues) {
    TMoleConversions mc;
    const TAnalysis zero = MakeEmptyAnalysis();
    auto check = [&](const char* what, auto op) {
        // A fresh copy for each operation, so what one leaves behind cannot hide what another
        // does.
        TAnalysis a = zero;
        op(a);
        EXPECT_TRUE(AllFinite(a)) << what;
    };
    check("elements", [&](TAnalysis& a) { mc.Convert_to_Elements(a); });
    // The inverse runs straight after its forward call, so it works with a remembered sum of zero,
    // where 0 / 0 would show up as NaN.
    check("atom_frac", [&](TAnalysis& a) { mc.atom_frac(a); mc.frac_atom(a); });
    check("aris", [&](TAnalysis& a) { mc.at_fr_aris(a, "m"); mc.fr_at_aris(a); });
    check("wl", [&](TAnalysis& a) { mc.at_fr_wl(a); mc.fr_at_wl(a); });
    check("pl", [&](TAnalysis& a) { mc.at_fr_pl_Aris(a, "m"); mc.fr_at_pl_Aris(a); });
    check("dr", [&](TAnalysis& a) { mc.at_fr_pl_Dr(a.Val); mc.fr_at_pl_Dr(a.Val); });
    check("p962", [&](TAnalysis& a) { mc.at_fr_p962_Aris(a.Val); mc.fr_at_p962_Aris(a.Val); });
    check("gaet", [&](TAnalysis& a) { mc.at_fr_ol_Gaet(a); });
    check("all", [&](TAnalysis& a) { mc.Atom_Frac_all(a, 0); mc.Frac_Atom_all(a, 0); });
    // The schemes are picked by name, and with zero content they must neither divide by zero nor
    // report a remainder.
    for (const char* phase : {"Melt", "Quartz", "Fluid", "Sulfide", "NORM_Verma2003", "Magma"})
        check(phase, [&](TAnalysis& a) { EXPECT_EQ(mc.Convert_to_Components(a, phase), ""); });
    check("oxygen", [&](TAnalysis& a) { EXPECT_EQ(mc.Calculate_O_atomic(a, "t", 0, true), 0.0); });
    EXPECT_EQ(mc.getSum(zero), 0.0);
}

// ---- the straight path of an analysis without traces ---------------------------------------

namespace {

// Every number of an analysis and the operation's result, as bits.
std::vector<std::uint64_t> Bits(const TAnalysis& a, double result) {
    // Comparing bits tells 0 from -0 and lets two NaN of the same pattern count as equal, which a
    // comparison of doubles would reject.
    std::vector<std::uint64_t> bits{std::bit_cast<std::uint64_t>(result)};
    const std::vector<std::uint64_t> numbers = test::AnalysisBits(a);
    bits.insert(bits.end(), numbers.begin(), numbers.end());
    return bits;
}

// The test flips a program-wide switch many times. This guard remembers the first setting and
// restores it on the way out, even after an exception.
class ShortcutsSwitch {
public:
    ShortcutsSwitch() : old_(ShortcutsOn()) {}
    ~ShortcutsSwitch() { SetShortcutsOn(old_); }

private:
    bool old_;
};

}  // namespace

// The conversions skip the trace loops of an analysis that holds no trace; with
// the shortcuts off they take the general path. Both must give the same bits,
// also where a factor turns a zero into NaN (a total so small that 100 / total
// is infinite) or flips its sign (a held weight over 100).
TEST(TraceFreePath, SameBitsAsTheGeneralPath) {
    ShortcutsSwitch restore;
    TMoleConversions mc;
    const double tiny = 5e-324;  // the smallest denormal
    struct Composition {
        const char* name;
        TAnalysis a;
    };
    std::vector<Composition> table;
    const TAnalysis basalt = ElementBasalt();
    TAnalysis noTraces = basalt;
    for (auto& e : noTraces.Trace_elements) e.value = 0.0;
    table.push_back({"no traces", noTraces});
    TAnalysis negativeZeros = noTraces;
    // These compare equal to zero, so a check for traces may overlook them, but their sign still
    // has to come out as on the general path.
    for (int t : {1, 14, 40, 43}) Tr(negativeZeros, t) = -0.0;
    table.push_back({"traces of -0", negativeZeros});
    table.push_back({"two traces", basalt});
    TAnalysis lastTrace = noTraces;
    // The smallest possible trace in the last position: a check that stops early or applies a
    // threshold would take this analysis for trace-free.
    Tr(lastTrace, TracesNo) = tiny;
    table.push_back({"a denormal last trace", lastTrace});
    TAnalysis allTraces = basalt;
    for (int t = 1; t <= TracesNo; ++t) Tr(allTraces, t) = 1e-3 * t;
    table.push_back({"every trace", allTraces});
    TAnalysis denormal = MakeEmptyAnalysis();
    // Thirteen such values sum to about 1.3e-309, and 100 over that exceeds the largest double.
    // The factor becomes infinite, and a zero trace times infinity is NaN.
    for (int i = 1; i <= ElementsNo; ++i) denormal.Val[i] = 1e-310;
    Vol(denormal, vO) = 1e-310;
    table.push_back({"a denormal total", denormal});
    TAnalysis zeroOxides = noTraces;
    for (double& x : zeroOxides.Val) x = 0.0;
    table.push_back({"volatiles only", zeroOxides});
    table.push_back({"empty", MakeEmptyAnalysis()});

    struct Operation {
        const char* name;
        std::function<double(TAnalysis&)> run;
    };
    // Operations without a result return 0.0, so that all of them fit one signature and one
    // comparison.
    const std::vector<Operation> operations = {
        {"wt_atom", [&](TAnalysis& a) { mc.wt_atom(a); return 0.0; }},
        {"atom_wt", [&](TAnalysis& a) { mc.atom_wt(a); return 0.0; }},
        {"getSum", [&](TAnalysis& a) { return mc.getSum(a); }},
        {"Renormalise", [&](TAnalysis& a) { mc.Renormalise(a); return 0.0; }},
        {"getFW8_O", [&](TAnalysis& a) { return mc.getFW8_O(a); }},
        {"O of the melt", [&](TAnalysis& a) { return mc.Calculate_O_atomic(a, "t", phMelt, true); }},
        {"O of the fluid", [&](TAnalysis& a) { return mc.Calculate_O_atomic(a, "t", phFluid, true); }},
        {"O of the sulfide", [&](TAnalysis& a) { return mc.Calculate_O_atomic(a, "t", phSulfide, false); }},
    };
    std::vector<Operation> all = operations;
    // Adds each option with each choice and held weight, including combinations that do not belong
    // together. With 150 the rest is scaled towards 100 - 150, which makes the factor negative.
    for (const char* option : {"none", "fluid", "sulfide", "zircon", "Apatite"})
        for (const char* which : {"N/A", "H2O", "CO2"})
            for (double delta : {0.0, 2.0, 150.0})
                all.push_back({option, [&mc, option, which, delta](TAnalysis& a) {
                                   // The loop variables are captured by value, since the function
                                   // runs after these loops have ended. The converter is captured
                                   // by reference and outlives the list.
                                   return mc.sum100(a, which, delta, option);
                               }});

    for (const Composition& c : table)
        for (std::size_t n = 0; n < all.size(); ++n) {
            // The variants of one sum100 option share a name, so the index is needed to tell which
            // of them failed.
            SCOPED_TRACE(std::string(c.name) + ", " + all[n].name + " #" + std::to_string(n));
            // Both runs start from equal copies, because the operations can overwrite their
            // argument.
            TAnalysis straight = c.a, general = c.a;
            SetShortcutsOn(true);
            const double r1 = all[n].run(straight);
            SetShortcutsOn(false);
            const double r2 = all[n].run(general);
            // Covers the returned number as well as the changed record, so a difference in either
            // one fails.
            EXPECT_EQ(Bits(straight, r1), Bits(general, r2));
        }
}
