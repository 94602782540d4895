// The melt terms of the Iacono-Marziano saturation pressure, read in place
// from the melt, against the long way round: a copy of the melt stripped of
// H2O and CO2, taken to element wt%, normalised to 100 with every element
// (traces and other volatiles included), taken back to atoms and to oxide
// moles with all iron as FeO.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/shortcuts.h"
#include "core/solvers.h"

#include "models/melt/fluid_saturation_set.h"
#include "models/melt/iacono_marziano.h"
#include "solubility_support.h"
#include "support/same_solves.h"

namespace klv {
namespace {

using namespace solubility_test;

constexpr double T1200 = 1473.15;

struct Terms {
    double WtH2O, PPMCO2, NBO_O, x_AI, sum_x;
};

Terms ReferenceTerms(TMoleConversions& conv, const TAssemblage& A) {
    TAnalysis dry = GetPhaseAnalysis(A, "Melt");
    const double H = conv.getH_for_H2O(dry, "Melt");
    const double C = dry.Volatiles[vCplus].value;
    conv.changeH2Ocontent(0, dry, "Melt");
    conv.changeCO2content(0, dry);
    conv.atom_wt(dry);
    conv.sum100(dry, "N/A", 0, Sum100_None);
    conv.wt_atom(dry);
    dry.Val[oFeO] += dry.Val[oFe2O3];
    dry.Val[oFe2O3] = 0;
    conv.atom_mol(dry.Val);
    const auto& m = dry.Val;
    const double S = m[oSiO2] + m[oTiO2] + m[oAl2O3] + m[oFeO] + m[oMgO] + m[oCaO] + m[oNa2O] + m[oK2O] + 0.5 * H;
    const double xSi = m[oSiO2] / S, xTi = m[oTiO2] / S, xAl = m[oAl2O3] / S, xFe = m[oFeO] / S, xMg = m[oMgO] / S,
                 xCa = m[oCaO] / S, xNa = m[oNa2O] / S, xK = m[oK2O] / S, xH2O = 0.5 * H / S;
    Terms t{};
    t.WtH2O = H * 9.008;  // H atoms as H2O
    t.PPMCO2 = C * 44.01 * 10000;
    t.NBO_O = 2 * (xH2O + xK + xNa + xCa + xMg + xFe - xAl) /
              (2 * (xSi + xTi) + 3 * xAl + xCa + xMg + xFe + xH2O + xK + xNa);
    t.x_AI = xAl / (xCa + xNa + xK);
    t.sum_x = 4.4 * t.x_AI - 16.4 * xH2O - 17.1 * (xMg + xFe) + 22.8 * (xK + xNa);
    return t;
}

// The pressure at which the fluid of H2O mole fraction a holds these contents,
// by bisection to round-off.
double ReferencePressure(const Terms& t, double a, double TK) {
    const auto residual = [&](double P) {
        const double pH2O = std::exp((std::log(t.WtH2O) + 3.244 - 2.116 * t.NBO_O + 0.022 * P / TK) / 0.521);
        const double pCO2 = pH2O < P * a ? P * a - pH2O : 0.1;
        return std::log(pCO2) + t.sum_x + 17.3 * t.NBO_O - 6 + 0.12 * P / TK - std::log(t.PPMCO2);
    };
    double lo = 1, hi = 10000;
    for (int i = 0; i < 200 && hi - lo > 1e-12 * hi; ++i) (residual(0.5 * (lo + hi)) < 0 ? lo : hi) = 0.5 * (lo + hi);
    return 0.5 * (lo + hi);
}

// Adds wt% of an element held by a volatile (with the O it carries) to a melt in atom form.
void AddVolatile(TAnalysis& melt, int v, double wt, double oxygenPerAtom = 0) {
    const double atoms = wt / Volatile_AtWt[v];
    melt.Volatiles[v].value += atoms;
    melt.Volatiles[vO].value += oxygenPerAtom * atoms;
}

class IaconoMarzianoTermsTest : public SolubilityTest {};

TEST_F(IaconoMarzianoTermsTest, TermsReadInPlaceEqualTheNormalisedDryMelt) {
    TSetOfModels set;
    AddFluidSaturationModels(set);
    auto& model = dynamic_cast<TModelSaturation_Iacono2012&>(*set.getModelByName("Iacono-Marziano et al. 2012"));

    struct Case {
        std::string name;
        TAnalysis melt;
        double a;  // H2O + CO2 share of the fluid beside the melt (1: no fluid)
    };
    TAnalysis basalt = MeltAtoms(Basalt, 3, 1000);
    for (int t = 1; t <= TracesNo; ++t) basalt.Trace_elements[t].value = (50.0 + 10 * t) / 1e4 / Trace_AtWt[t];
    AddVolatile(basalt, vSminus, 0.15);
    AddVolatile(basalt, vSplus, 0.05, 3);
    AddVolatile(basalt, vCl, 0.1);
    AddVolatile(basalt, vF, 0.05);
    AddVolatile(basalt, vCminus, 0.01);
    basalt.Volatiles[vH].value += 4 * basalt.Volatiles[vCminus].value;  // the H of CH4

    TAnalysis andesite = MeltAtoms(Andesite, 4, 500);
    for (int t : {1, 10, 12, 14, 20, 42}) andesite.Trace_elements[t].value = 0.03 / Trace_AtWt[t];
    andesite.Val[oFe2O3] *= 3;  // more ferric iron, all counted as FeO
    AddVolatile(andesite, vSminus, 0.05);

    TAnalysis rhyolite = MeltAtoms(Rhyolite, 5, 200);
    for (int t : {5, 14, 40}) rhyolite.Trace_elements[t].value = 0.05 / Trace_AtWt[t];
    AddVolatile(rhyolite, vCl, 0.3);
    AddVolatile(rhyolite, vF, 0.2);

    const Case cases[] = {{"basalt with traces, S, Cl, F and CH4", basalt, 1},
                          {"andesite with ferric iron and a fluid with Cl", andesite, 1.0 / 1.05},
                          {"rhyolite with Cl and F", rhyolite, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TAssemblage A = WithMelt(c.melt, 2000);
        if (c.a != 1) A.Data.push_back(FluidOf(0.7, 0.3, 0.05));
        // A second melt entry is not read: the first one is the melt.
        TAnalysis other = MeltAtoms(Basalt, 1, 100);
        A.Data.push_back(other);
        const Terms ref = ReferenceTerms(conv_, A);

        double P = 0;
        model.Get_Sat_Pressure(A, T1200, P, 0);
        EXPECT_NEAR(model.WtH2O_value(), ref.WtH2O, 1e-12 * ref.WtH2O);
        EXPECT_NEAR(model.PPMCO2_value(), ref.PPMCO2, 1e-12 * ref.PPMCO2);
        EXPECT_NEAR(model.NBO_O_value(), ref.NBO_O, 1e-12 * ref.NBO_O);
        EXPECT_NEAR(model.x_AI_value(), ref.x_AI, 1e-12 * ref.x_AI);
        EXPECT_NEAR(model.sum_x_value(), ref.sum_x, 1e-12 * std::abs(ref.sum_x));
        // The solver stops within a ten-thousandth of the pressure.
        const double Pref = ReferencePressure(ref, c.a, T1200);
        EXPECT_GT(Pref, 100);
        EXPECT_LT(Pref, 9000);
        EXPECT_NEAR(P, Pref, 1e-4 * Pref);
        EXPECT_EQ(A.Data.front().Volatiles[vH].value, c.melt.Volatiles[vH].value) << "the melt is left as it was";
    }
}


// The saturation-pressure search with signs certified by the shape of the
// residual against the plain search: the same pressure, bit for bit, and the
// same notices, over a run of melts whose roots creep, jump and alternate
// (the hints of the certified search far from the new root), with H2O alone,
// CO2 alone and both, roots at either end of the bracket or beyond it, and
// melts so poor in CO2 that the clamped CO2 pressure gives a positive
// residual below the root (two sign changes: the plain search answers with
// the lowest pressure at once).
class IaconoSearchTest : public SolubilityTest {
protected:
    void TearDown() override {
        SolubilityTest::TearDown();
    }
};

TEST_F(IaconoSearchTest, CertifiedSignsGiveThePlainPressureBitForBit) {
    struct Search {
        const TOxides* ox;
        double H2O, CO2ppm, a, TK;
    };
    std::vector<Search> searches;
    for (int i = 0; i < 20; ++i) searches.push_back({&Basalt, 3 + 0.002 * i, 1000 + 2.5 * i, 1, T1200});
    for (int i = 0; i < 8; ++i) {
        searches.push_back({&Basalt, 2 + 0.01 * i, 400, 0.9, T1200});
        searches.push_back({&Andesite, 1, 3000.0 + 20 * i, 0.7, T1200});
        searches.push_back({&Rhyolite, 5, 0, 1, 1100});
    }
    for (int i = 0; i < 6; ++i) searches.push_back({&Rhyolite, 4 + 0.02 * i, 0, 0.8 - 0.1 * i, 1100});  // H2O alone
    for (int i = 0; i < 6; ++i) searches.push_back({&Basalt, 0, 2000 + 7.0 * i, 0.95, T1200});           // CO2 alone
    // Roots near the lowest pressure, near the highest and beyond it.
    for (const double co2 : {30.0, 3.0, 0.5}) searches.push_back({&Basalt, 0.02, co2, 1, T1200});
    for (const double co2 : {9000.0, 12000.0, 13000.0, 20000.0}) searches.push_back({&Basalt, 1, co2, 1, T1200});
    // Less and less CO2 beside little H2O in a fluid poor in both: the root
    // moves down to where the CO2 pressure turns positive (some 500 bar),
    // and the clamp level below it turns positive. Near that point the
    // residual is negative over a few bar.
    const std::size_t firstPoor = searches.size();
    for (double co2 = 20; co2 > 0.01; co2 *= 0.8) searches.push_back({&Basalt, 0.3, co2, 0.02, T1200});
    const std::size_t endPoor = searches.size();
    // Too cold for the shape the certificates rest on.
    searches.push_back({&Basalt, 3, 1000, 1, 400});
    searches.push_back({&Basalt, 3, 1000, 1, T1200});
    // A fluid without H2O and CO2.
    searches.push_back({&Basalt, 3, 1000, 0, T1200});

    using Result = test::TSolveResult;
    std::vector<double> clampAtPlow;
    const auto run = [&](bool on) {
        SetShortcutsOn(on);
        TSetOfModels set;
        AddFluidSaturationModels(set);
        auto& model = dynamic_cast<TModelSaturation_Iacono2012&>(*set.getModelByName("Iacono-Marziano et al. 2012"));
        std::vector<Result> out;
        clampAtPlow.clear();
        for (const Search& s : searches) {
            const TAssemblage A = WithMelt(MeltAtoms(*s.ox, s.H2O, s.CO2ppm), 2000);
            model.Error_Message.clear();
            const long notices = SolverNoticeCount();
            const double P = model.SatPressureOf(A, s.TK, s.a);
            out.push_back({P, false, model.Error_Message, SolverNoticeCount() - notices});
            // ln 0.1 + sum_x + 17.3 NBO/O - 6 + 0.12 P/T - ln CO2 at the lowest pressure, 0.9 bar.
            clampAtPlow.push_back(std::log(0.1) + model.sum_x_value() + 17.3 * model.NBO_O_value() - 6 +
                                  0.12 * 0.9 / s.TK - std::log(model.PPMCO2_value()));
        }
        if (on) {
            EXPECT_FALSE(std::isnan(model.PressureHints[0])) << "no certified search";
        }
        return out;
    };
    const std::vector<Result> plain = run(false);
    const std::vector<Result> certified = run(true);
    test::ExpectSameSolves(plain, certified);

    // The cases are what they are meant to be.
    EXPECT_LT(clampAtPlow[firstPoor], 0);
    EXPECT_GT(plain[firstPoor].T, 100);
    EXPECT_GT(clampAtPlow[endPoor - 1], 0) << "no melt with a positive clamp level";
    EXPECT_EQ(plain[endPoor - 1].T, 1) << "the lowest pressure (0.9 bar, raised to 1)";
}

}  // namespace
}  // namespace klv
