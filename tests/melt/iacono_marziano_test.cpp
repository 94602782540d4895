// The melt terms of the Iacono-Marziano saturation pressure, read in place
// from the melt, against the long way round: a copy of the melt stripped of
// H2O and CO2, taken to element wt%, normalised to 100 with every element
// (traces and other volatiles included), taken back to atoms and to oxide
// moles with all iron as FeO.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "models/melt/fluid_saturation_set.h"
#include "models/melt/iacono_marziano.h"
#include "solubility_support.h"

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

}  // namespace
}  // namespace klv
