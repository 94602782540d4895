// The fluid-composition models on real melts: each mixed member brings a
// basalt, an andesite and a rhyolite to saturation with a first fluid and
// then re-equilibrates them with that fluid at a lower pressure, keeping H
// and C; a basalt is degassed from 3 kbar to 100 bar.

#include "models/melt/fluid_composition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/model_registry.h"
#include "models/melt/fluid_equilibration.h"
#include "models/melt/fluid_saturation.h"
#include "program/model_registry.h"
#include "solubility_support.h"

namespace klv {
namespace {

using namespace solubility_test;

constexpr double T1200 = 1473.15;

class FluidCompositionTest : public SolubilityTest {
protected:
    void SetUp() override {
        SolubilityTest::SetUp();
        CreateModelRegistry();
        ResetFluidScratch();
    }
    void TearDown() override {
        FreeModelRegistry();
        SolubilityTest::TearDown();
    }
    TMixedFluidModel& Mixed(std::string_view name) {
        auto* m = dynamic_cast<TMixedFluidModel*>(PhaseModels(phFluid).getModelByName(name));
        EXPECT_NE(m, nullptr) << name;
        return *m;
    }
    // Chooses the member's paired saturation model for the run.
    void Choose(TMixedFluidModel& m) { Calc_Param.ModFor_Fluid_Saturation = &m.PairedSaturationModel(); }
};

// H and C atoms of melt and fluid, each weighted by its mass share.
struct THC {
    double H = 0, C = 0;
};
THC Budget(const TAssemblage& A, double per_melt, double per_fluid) {
    const TAnalysis m = GetPhaseAnalysis(A, "Melt");
    THC b{m.Volatiles[vH].value * per_melt, m.Volatiles[vCplus].value * per_melt};
    if (GetPhaseIndex(A, "Fluid") >= 0 && per_fluid > 0) {
        const TAnalysis f = GetPhaseAnalysis(A, "Fluid");
        b.H += f.Volatiles[vH].value * per_fluid;
        b.C += f.Volatiles[vCplus].value * per_fluid;
    }
    return b;
}

double FluidX(const TAssemblage& A) {
    const TAnalysis f = GetPhaseAnalysis(A, "Fluid");
    const double C = f.Volatiles[vCplus].value, H = f.Volatiles[vH].value;
    return C / (C + H / 2);
}

double Xsat(const TModel_FluidSaturation& s) { return s.GCO2 / (s.GCO2 + s.GH2O); }

const std::vector<std::string> kMixed = {"Iacono-Marziano et al. 2012", "Hughes et al. 2024", "Dixon 1997",
                                         "VolatileCalc 2002",           "Dixon et al. 1995",  "Holloway & Blank 1994",
                                         "Allison et al. 2019"};

TEST_F(FluidCompositionTest, EveryMixedMemberSaturatesMeltsAndKeepsHAndC) {
    struct Melt {
        const char* name;
        TOxides ox;
        double H2O, CO2;
    };
    const Melt melts[] = {{"basalt", Basalt, 3, 2000}, {"andesite", Andesite, 4, 1500}, {"rhyolite", Rhyolite, 5, 800}};
    for (const std::string& name : kMixed) {
        for (const Melt& mc : melts) {
            for (double P : {500.0, 2000.0}) {
                SCOPED_TRACE(name + " " + mc.name + " " + std::to_string(P));
                TMixedFluidModel& m = Mixed(name);
                Choose(m);
                TModel_FluidSaturation& s = m.PairedSaturationModel();
                TAssemblage A = WithMelt(MeltAtoms(mc.ox, mc.H2O, mc.CO2), P);
                double pm = 1, pf = 0;
                // A first fluid at P (stopping at 0 % crystallised: no raise).
                Calc_Param.stop_conditions.StopFrac = true;
                Calc_Param.stop_conditions.LastFrac = 0;
                const bool first = m.get_Melt_Volatiles_at_Sat(A, T1200, pm, pf, 0);
                EXPECT_TRUE(first) << ErrorMessage;
                const double prec = P * 0.001 < 1 ? P * 0.001 : 1;
                double Ps = GetSatPressureOnCopy(m, A, GetPhaseIndex(A, "Fluid"), T1200, pm, false);
                EXPECT_NEAR(Ps, P, prec) << "first fluid";
                EXPECT_NEAR(FluidX(A), Xsat(s), 1e-9);

                // 1 % of fluid, then 20 % less pressure.
                pm = 0.99;
                pf = 0.01;
                A.Parameters.pressure.value = 0.8 * P;
                const THC before = Budget(A, pm, pf);
                ErrorMessage.clear();
                const bool ok = m.get_Melt_Volatiles_at_Sat(A, T1200, pm, pf, 1);
                EXPECT_TRUE(ok) << ErrorMessage;
                const THC after = Budget(A, pm, pf);
                EXPECT_NEAR(after.H, before.H, 1e-9 * before.H);
                EXPECT_NEAR(after.C, before.C, 1e-9 * before.C);
                EXPECT_NEAR(pm + pf, 1.0, 1e-12);
                Ps = GetSatPressureOnCopy(m, A, GetPhaseIndex(A, "Fluid"), T1200, pm, false);
                const double P2 = 0.8 * P;
                const double prec2 = P2 * 0.001 < 1 ? P2 * 0.001 : 1;
                EXPECT_NEAR(Ps, P2, prec2);
                EXPECT_NEAR(FluidX(A), Xsat(s), 0.03);
            }
        }
    }
}

TEST_F(FluidCompositionTest, ABasaltDegassesCO2FirstAndKeepsItsHAndC) {
    TMixedFluidModel& m = Mixed("Iacono-Marziano et al. 2012");
    Choose(m);
    const TAnalysis start = MeltAtoms(Basalt, 3, 1000);
    TAssemblage A = WithMelt(start, 3000);
    double pm = 1, pf = 0;
    const THC total = Budget(A, pm, pf);
    double lastX = 2, firstX = -1, H2OWhenHalfCO2 = -1;
    int saturatedSteps = 0;
    for (double P = 3000; P >= 100; P -= 100) {
        SCOPED_TRACE(P);
        A.Parameters.pressure.value = P;
        const bool hasFluid = GetPhaseIndex(A, "Fluid") >= 0;
        if (!hasFluid && GetSatPressureOnCopy(m, A, -1, T1200, pm, false) <= P) continue;
        const double C0 = GetPhaseAnalysis(A, "Melt").Volatiles[vCplus].value;
        ASSERT_TRUE(m.get_Melt_Volatiles_at_Sat(A, T1200, pm, pf, 1)) << ErrorMessage;
        ++saturatedSteps;
        const THC now = Budget(A, pm, pf);
        EXPECT_NEAR(now.H, total.H, 1e-9 * total.H);
        EXPECT_NEAR(now.C, total.C, 1e-9 * total.C);
        EXPECT_NEAR(pm + pf, 1.0, 1e-12);
        const TAnalysis melt = GetPhaseAnalysis(A, "Melt");
        EXPECT_LE(melt.Volatiles[vCplus].value, C0 * (1 + 1e-9));  // the melt never takes CO2 back
        const double X = FluidX(A);
        if (firstX < 0) firstX = X;
        EXPECT_LT(X, lastX + 0.02);  // the fluid grows richer in H2O
        lastX = X;
        if (H2OWhenHalfCO2 < 0 && melt.Volatiles[vCplus].value < 0.5 * start.Volatiles[vCplus].value)
            H2OWhenHalfCO2 = melt.Volatiles[vH].value / start.Volatiles[vH].value;
        const double Ps = GetSatPressureOnCopy(m, A, GetPhaseIndex(A, "Fluid"), T1200, pm, false);
        EXPECT_NEAR(Ps, P, P * 0.001 < 1 ? P * 0.001 : 1);
    }
    EXPECT_GT(saturatedSteps, 10);
    // Half of the CO2 is gone while nearly all the H2O is still in the melt.
    EXPECT_GT(H2OWhenHalfCO2, 0.8);
    EXPECT_LT(lastX, firstX - 0.3);
}

}  // namespace
}  // namespace klv
