// The base of the fluid-saturation models, the saturation set's fluid
// members, and the behaviours every member shares: dry melts, round trips
// between the saturation pressure and the melt at saturation, conservation
// of H and C in degassing, and the queries that must not change their input.

#include "models/melt/fluid_saturation.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/exceptions.h"
#include "core/model_registry.h"
#include "program/program_defaults.h"
#include "core/shortcuts.h"
#include "core/solvers.h"
#include "models/melt/buffers.h"
#include "models/melt/fluid_saturation_set.h"
#include "models/melt/iacono_marziano.h"
#include "models/melt/moore.h"
#include "models/melt/pure_h2o.h"
#include "models/melt/shishkina.h"
#include "models/melt/solubility_mixed.h"
#include "solubility_support.h"
#include "support/scoped_shortcuts.h"

namespace klv {
namespace {

using namespace solubility_test;

constexpr double T1200 = 1473.15;

class FluidSaturationTest : public SolubilityTest {
protected:
    void SetUp() override {
        SolubilityTest::SetUp();
        AddFluidSaturationModels(set_);
    }
    TModel_FluidSaturation& Model(std::string_view name) {
        auto* m = dynamic_cast<TModel_FluidSaturation*>(set_.getModelByName(name));
        EXPECT_NE(m, nullptr) << name;
        return *m;
    }
    TSetOfModels set_;
};

TEST_F(FluidSaturationTest, TheSetHoldsTheTwelveMembersInOrderWithIaconoMarzianoTheDefault) {
    const std::vector<std::string> names = {"Moore et al. 1998",
                                            "Iacono-Marziano et al. 2012",
                                            "Dixon 1997",
                                            "Hughes et al. 2024",
                                            "Dixon et al. 1995",
                                            "Newman & Lowenstern 2002",
                                            "Allison et al. 2019",
                                            "Shishkina et al. 2014  (H2O)",
                                            "Shishkina et al. 2014  (CO2)",
                                            "Lesne et al. 2011 (H2O)",
                                            "Holloway & Blank 1994 (H2O)",
                                            "Holloway & Blank 1994"};
    const std::vector<std::string> shorts = {"Moore98 ", "Iacono12", "Dixon97 ", "Hughes24", "Dixon95 ", "Newman02",
                                             "Allis19 ", "Shish14H", "Shish14C", "Lesne11 ", "Hol94H2O", "HolBla94"};
    const std::vector<double> pmax = {10000, 10000, 25000, 20000, 25000, 10000,
                                      20000, 10000, 10000, 23000, 28000, 28000};
    ASSERT_EQ(set_.count(), 12);
    for (int i = 0; i < 12; ++i) {
        auto* m = dynamic_cast<TModel_FluidSaturation*>(set_.item(i));
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->name, names[static_cast<std::size_t>(i)]);
        EXPECT_EQ(m->nameShort, shorts[static_cast<std::size_t>(i)]);
        EXPECT_EQ(m->nameShort.size(), 8u);
        EXPECT_EQ(m->P_model_max, pmax[static_cast<std::size_t>(i)]) << m->name;
        EXPECT_EQ(m->P_model_min, 1.0);
        EXPECT_EQ(m->Pressure_Calc_Precision, 3.0);
        EXPECT_EQ(m->type_id, TModel_type::Fluid_Saturation);
        EXPECT_TRUE(m->pressure_allow);
        EXPECT_EQ(m->inUseDefault, m->name == "Iacono-Marziano et al. 2012");
        EXPECT_TRUE(m->Majors_Set[FullElementOfVolatile(vO)]);
    }
    EXPECT_EQ(Model("Hughes et al. 2024").ShareH2O(), 0.5);
    EXPECT_EQ(Model("Holloway & Blank 1994").ShareH2O(), 0.0);
    EXPECT_FALSE(Model("Shishkina et al. 2014  (CO2)").Majors_Set[FullElementOfVolatile(vH)]);
    EXPECT_TRUE(Model("Shishkina et al. 2014  (CO2)").Majors_Set[FullElementOfVolatile(vCplus)]);
}

TEST(FluidSaturationRegistry, ProgramDefaultsChooseIaconoMarziano) {
    CreateProgramObjects();
    ApplyProgramDefaults("");
    ASSERT_NE(Frac_Param.ModFor_Fluid_Saturation, nullptr);
    EXPECT_EQ(Frac_Param.ModFor_Fluid_Saturation->name, "Iacono-Marziano et al. 2012");
    // "Lesne et al. 2011 (H2O)" was built after the member it looks up.
    EXPECT_NE(MeltSaturationModels->getByName("Lesne et al. 2011 (H2O)"), nullptr);
    // A new analysis starts without the fluid shares of the last one.
    auto* iacono = dynamic_cast<TModel_FluidSaturation*>(Frac_Param.ModFor_Fluid_Saturation);
    auto* hughes = dynamic_cast<TModel_FluidSaturation*>(MeltSaturationModels->getByName("Hughes et al. 2024"));
    iacono->SetShares(0.3, iacono->ShareCO2());
    hughes->SetShares(0.3, hughes->ShareCO2());
    BeginAnalysis();
    EXPECT_EQ(iacono->ShareH2O(), 0.0);
    EXPECT_EQ(hughes->ShareH2O(), 0.5);
    FreeProgramObjects();
    ResetProgramState();
}

// A fluid-composition model that records what it is handed.
class TRecordingFluidModel : public TModel {
public:
    explicit TRecordingFluidModel(std::string Name) { name = std::move(Name); }
    bool get_Melt_Volatiles_at_Sat(TAssemblage& A, double T, double& per_melt, double& per_fluid,
                                   int fluid_requested) override {
        calls.push_back({A.Name, T, per_melt, per_fluid, fluid_requested});
        per_melt = 0.8;
        per_fluid = 0.2;
        return answer;
    }
    struct Call {
        std::string sample;
        double T, per_melt, per_fluid;
        int mode;
    };
    std::vector<Call> calls;
    bool answer = true;
};

TEST(FluidSaturationRegistry, MixedMembersHandTheirMeltAtSaturationToTheFluidModelOfTheirName) {
    CreateProgramObjects();
    // A fluid set of recorders only, whatever fluid models the program has.
    Mineral_Models[phFluid - 1] = std::make_unique<TSetOfModels>("Fluid", "Fld");
    struct Pair {
        const char* saturation;
        const char* fluid;
    };
    const Pair pairs[] = {{"Iacono-Marziano et al. 2012", "Iacono-Marziano et al. 2012"},
                          {"Dixon et al. 1995", "Dixon et al. 1995"},
                          {"Dixon 1997", "Dixon 1997"},
                          {"Allison et al. 2019", "Allison et al. 2019"},
                          {"Holloway & Blank 1994", "Holloway & Blank 1994"},
                          {"Newman & Lowenstern 2002", "VolatileCalc 2002"}};
    for (const Pair& p : pairs) {
        auto* fluid = PhaseModels(phFluid).emplace<TRecordingFluidModel>(p.fluid);
        TModel* m = MeltSaturationModels->getModelByName(p.saturation);
        ASSERT_NE(m, nullptr);
        for (bool answer : {true, false}) {
            fluid->answer = answer;
            TAssemblage A;
            A.Name = "Sample 9";
            double per_melt = 0.9, per_fluid = 0.1;
            EXPECT_EQ(m->get_Melt_Volatiles_at_Sat(A, 1400, per_melt, per_fluid, 1), answer) << p.saturation;
            EXPECT_EQ(per_melt, 0.8);
            EXPECT_EQ(per_fluid, 0.2);
        }
        ASSERT_EQ(fluid->calls.size(), 2u) << p.saturation;
        EXPECT_EQ(fluid->calls[0].sample, "Sample 9");
        EXPECT_EQ(fluid->calls[0].T, 1400);
        EXPECT_EQ(fluid->calls[0].per_melt, 0.9);
        EXPECT_EQ(fluid->calls[0].per_fluid, 0.1);
        EXPECT_EQ(fluid->calls[0].mode, 1);
    }
    FreeProgramObjects();
    ResetProgramState();
}

TEST_F(FluidSaturationTest, FluidSpeciesMoleFractions) {
    struct Case {
        const char* what;
        bool withFluid;
        TAnalysis fluid;
        double all, h2o, co2;
    };
    const Case cases[] = {
        {"no fluid", false, TAnalysis{}, 1, 1, 1},
        {"empty fluid", true, FluidOf(0, 0), 1, 1, 1},
        {"H2O only", true, FluidOf(2, 0), 1, 1, 0},
        {"equal H2O and CO2", true, FluidOf(1, 1), 1, 0.5, 0.5},
        {"with Cl", true, FluidOf(1, 1, 2), 0.5, 0.25, 0.25},
    };
    for (const Case& c : cases) {
        TAssemblage A = WithMelt(MeltAtoms(Basalt, 1, 0), 1000);
        if (c.withFluid) A.Data.push_back(c.fluid);
        EXPECT_DOUBLE_EQ(FluidVolatileMoleFraction(A, FluidSpecies_H2O_CO2), c.all) << c.what;
        EXPECT_DOUBLE_EQ(FluidVolatileMoleFraction(A, FluidSpecies_H2O), c.h2o) << c.what;
        EXPECT_DOUBLE_EQ(FluidVolatileMoleFraction(A, FluidSpecies_CO2), c.co2) << c.what;
    }
}

TEST_F(FluidSaturationTest, SettingTheSpeciesFractionScalesTheOtherSpeciesWithTheirOxygen) {
    TModel_FluidSaturation& m = Model("Moore et al. 1998");
    auto fluidAt = [&](const TAnalysis& atoms) {
        TAssemblage A = WithMelt(MeltAtoms(Basalt, 1, 0), 1000);
        TAnalysis f = atoms;
        conv_.atom_wt(f);  // the routine takes and gives element wt%
        A.Data.push_back(f);
        return A;
    };
    // H2O 1 mol, CO2 1 mol, Cl 2 atoms: H2O to 0.5 scales CO2 and Cl by 1/3.
    TAssemblage A = fluidAt(FluidOf(1, 1, 2));
    m.SetFluidSpeciesFraction(A, 1, 0.5, FluidSpecies_H2O);
    conv_.wt_atom(A.Data[1]);
    EXPECT_NEAR(A.Data[1].Volatiles[vCplus].value, 1.0 / 3, 1e-12);
    EXPECT_NEAR(A.Data[1].Volatiles[vCl].value, 2.0 / 3, 1e-12);
    EXPECT_NEAR(A.Data[1].Volatiles[vO].value, 1 + 2.0 / 3, 1e-12);
    EXPECT_NEAR(FluidVolatileMoleFraction(A, FluidSpecies_H2O), 0.5, 1e-12);

    // X = 1 removes every other species and the oxygen they bind.
    A = fluidAt(FluidOf(1, 1, 2));
    m.SetFluidSpeciesFraction(A, 1, 1.0, FluidSpecies_CO2);
    conv_.wt_atom(A.Data[1]);
    EXPECT_NEAR(A.Data[1].Volatiles[vH].value, 0, 1e-15);
    EXPECT_NEAR(A.Data[1].Volatiles[vCl].value, 0, 1e-15);
    EXPECT_NEAR(A.Data[1].Volatiles[vO].value, 2, 1e-12);
    EXPECT_NEAR(A.Data[1].Volatiles[vCplus].value, 1, 1e-12);

    // A fluid of the chosen species alone comes back as it was.
    A = fluidAt(FluidOf(3, 0));
    const TAnalysis before = A.Data[1];
    m.SetFluidSpeciesFraction(A, 1, 0.7, FluidSpecies_H2O);
    for (int v = 1; v <= VolatilesNo; ++v)
        EXPECT_NEAR(A.Data[1].Volatiles[v].value, before.Volatiles[v].value, 1e-12) << v;
}

TEST_F(FluidSaturationTest, DryMeltsAreSaturatedAtOneBarAndKeepTheirFluidShares) {
    const TAnalysis dry = MeltAtoms(Basalt, 0.03, 0.1);  // below both limits
    for (const auto& base : set_.models()) {
        auto& m = dynamic_cast<TModel_FluidSaturation&>(*base);
        m.SetShares(0.25, 0.75);
        TAssemblage A = WithMelt(dry, 2000);
        double P = -5;
        m.Get_Sat_Pressure(A, T1200, P, 0);
        // Newman & Lowenstern and the Shishkina water law have no such limit:
        // their own laws give tiny contents a pressure below 1 bar.
        const bool limits = m.name != "Newman & Lowenstern 2002" && m.name != "Shishkina et al. 2014  (H2O)";
        if (limits) {
            EXPECT_EQ(P, 1.0) << m.name;
        }
        if (limits && m.name != "Shishkina et al. 2014  (CO2)") {
            EXPECT_EQ(m.ShareH2O(), 0.25) << m.name;
            EXPECT_EQ(m.ShareCO2(), 0.75) << m.name;
        }
        // A new analysis starts from the shares of creation.
        m.Null_Model_Variables();
        EXPECT_EQ(m.ShareH2O(), m.ShareCO2()) << m.name;
    }
}

// The Iacono-Marziano shares left to be worked out when read: the bits of
// the plain calculation, for the last melt searched; a dry melt after it
// keeps them; shares set before the read stand; a new analysis starts
// from the shares of creation.
TEST_F(FluidSaturationTest, IaconoMarzianoSharesWorkedOutWhenReadAreThoseOfTheLastSearch) {
    TModel_FluidSaturation& m = Model("Iacono-Marziano et al. 2012");
    TAssemblage wet = WithMelt(MeltAtoms(Basalt, 2, 1000), 1000);
    TAssemblage other = WithMelt(MeltAtoms(Andesite, 4, 300), 1000);
    TAssemblage dry = WithMelt(MeltAtoms(Basalt, 0.03, 0.1), 1000);
    const auto shares = [&](bool on, bool written) {
        SetShortcutsOn(on);
        m.Null_Model_Variables();
        double P = 0;
        m.Get_Sat_Pressure(other, T1200, P, 0);
        m.Get_Sat_Pressure(wet, T1200, P, 0);
        m.Get_Sat_Pressure(dry, T1200, P, 0);
        if (written) m.SetShares(0.5, 0.125);
        return std::array<double, 2>{m.ShareH2O(), m.ShareCO2()};
    };
    for (const bool written : {false, true}) {
        const auto plain = shares(false, written);
        const auto kept = shares(true, written);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(kept[0]), std::bit_cast<std::uint64_t>(plain[0])) << written;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(kept[1]), std::bit_cast<std::uint64_t>(plain[1])) << written;
        if (written)
            EXPECT_EQ(kept, (std::array<double, 2>{0.5, 0.125}));
        else
            EXPECT_NEAR(kept[0] + kept[1], 1.0, 1e-12);
    }
    double P = 0;
    m.Get_Sat_Pressure(wet, T1200, P, 0);
    m.Null_Model_Variables();
    EXPECT_EQ(m.ShareH2O(), m.ShareCO2());
    EXPECT_FALSE(std::isnan(m.ShareH2O()));
    SetShortcutsOn(true);
}

// A caller that reads the fluid shares right after a saturation pressure,
// with the shortcuts on as off, gets the shares of that calculation: those of
// the law of Iacono-Marziano et al. at the pressure found, with the melt's
// terms, never the mark that the field holds while they are left pending.
TEST_F(FluidSaturationTest, SharesReadRightAfterTheSaturationPressureAreTheSettledOnes) {
    struct TIaconoWithField : TModelSaturation_Iacono2012 {
        double FieldH2O() const { return GH2O; }
    };
    const TAssemblage A = WithMelt(MeltAtoms(Basalt, 2, 1000), 1000);
    std::array<double, 2> read[2];
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "shortcuts on" : "shortcuts off");
        const test::TScopedShortcuts shortcuts(on);
        TIaconoWithField m;
        TAssemblage B = A;
        double P = 0;
        m.Get_Sat_Pressure(B, T1200, P, 0);
        // With the shortcuts the field holds the mark until the shares are read.
        EXPECT_EQ(std::isnan(m.FieldH2O()), on);
        read[on ? 0 : 1] = {m.ShareH2O(), m.ShareCO2()};
        // ln H2O = 0.521 ln pH2O - 3.244 + 2.116 NBO/O - 0.022 P/T and
        // ln CO2 = ln pCO2 + sum_x + 17.3 NBO/O - 6 + 0.12 P/T, solved for the
        // partial pressures.
        const double nbo = m.NBO_O_value();
        const double pH2O =
            std::exp((std::log(m.WtH2O_value()) + 3.244 - 2.116 * nbo + 0.022 * P / T1200) / 0.521);
        const double pCO2 = std::exp(std::log(m.PPMCO2_value()) - m.sum_x_value() - 17.3 * nbo + 6 - 0.12 * P / T1200);
        EXPECT_NEAR(pH2O + pCO2, P, 1.0);  // saturated with a fluid of H2O and CO2 alone
        EXPECT_NEAR(read[on ? 0 : 1][0], pH2O / (pH2O + pCO2), 1e-12);
        EXPECT_NEAR(read[on ? 0 : 1][1], pCO2 / (pH2O + pCO2), 1e-12);
        EXPECT_GT(read[on ? 0 : 1][0], 0.0);
        EXPECT_GT(read[on ? 0 : 1][1], 0.0);
    }
    EXPECT_EQ(std::bit_cast<std::uint64_t>(read[0][0]), std::bit_cast<std::uint64_t>(read[1][0]));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(read[0][1]), std::bit_cast<std::uint64_t>(read[1][1]));
}

// Every member that searches for its pressure: the residual changes sign at
// the pressure it returns, and the fluid shares behave as the model says.
TEST_F(FluidSaturationTest, TheResidualChangesSignAtTheSaturationPressure) {
    // (Allison et al. 2019 hands these sub-alkaline melts to Dixon et al. 1995.)
    const char* members[] = {"Moore et al. 1998",       "Iacono-Marziano et al. 2012", "Dixon 1997",
                             "Hughes et al. 2024",      "Dixon et al. 1995",           "Lesne et al. 2011 (H2O)",
                             "Holloway & Blank 1994 (H2O)", "Holloway & Blank 1994"};
    struct Melt {
        const TOxides* ox;
        double H2O, CO2;
    };
    const Melt melts[] = {{&Basalt, 2, 1000}, {&Andesite, 4, 300}, {&Rhyolite, 5, 100}, {&Basalt, 0.5, 2500}};
    for (const char* name : members) {
        TModel_FluidSaturation& m = Model(name);
        for (const Melt& mt : melts) {
            const bool co2Model = std::string(name).find("(H2O)") == std::string::npos && std::string(name) != "Moore et al. 1998";
            if (!co2Model && mt.H2O < 1) continue;
            TAssemblage A = WithMelt(MeltAtoms(*mt.ox, mt.H2O, co2Model ? mt.CO2 : 0), 1000);
            double P = 0;
            m.Get_Sat_Pressure(A, T1200, P, 0);
            ASSERT_TRUE(std::isfinite(P)) << name;
            EXPECT_GT(P, 1.0) << name << " " << mt.H2O;
            EXPECT_LT(P, m.P_model_max) << name << " " << mt.H2O;
            const double G = m.ShareH2O() + m.ShareCO2();
            const bool shares = std::string(name) == "Hughes et al. 2024" ||
                                std::string(name) == "Iacono-Marziano et al. 2012";
            if (co2Model) {
                EXPECT_NEAR(G, 1.0, shares ? 1e-12 : 2e-3) << name;
            }
            auto residual = [&](double p) {
                TAssemblage B = A;
                m.Flag_FindSolution = true;
                m.Get_Sat_Pressure(B, T1200, p, 0);
                m.Flag_FindSolution = false;
                return p;
            };
            const double d = 1.0;
            EXPECT_LE(residual(P - d), 0) << name << " " << mt.H2O;
            EXPECT_GE(residual(P + d), 0) << name << " " << mt.H2O;
        }
    }
}

// The pure members: the melt at saturation at its own saturation pressure is
// the melt itself.
TEST_F(FluidSaturationTest, PureMembersRoundTripBetweenPressureAndMeltAtSaturation) {
    struct Member {
        const char* name;
        int volatile_;
        double tolerance;  // relative, from the pressure precision
    };
    const Member members[] = {{"Shishkina et al. 2014  (H2O)", vH, 1e-5},
                              {"Shishkina et al. 2014  (CO2)", vCplus, 1e-12},
                              {"Moore et al. 1998", vH, 1e-4},
                              {"Lesne et al. 2011 (H2O)", vH, 1e-3},
                              {"Holloway & Blank 1994 (H2O)", vH, 1e-4}};
    const TOxides* rocks[] = {&Basalt, &Andesite, &Rhyolite};
    for (const Member& mm : members) {
        TModel_FluidSaturation& m = Model(mm.name);
        for (const TOxides* ox : rocks)
            for (double amount : {1.0, 3.0, 6.0}) {
                const TAnalysis melt =
                    mm.volatile_ == vH ? MeltAtoms(*ox, amount, 0) : MeltAtoms(*ox, 0, 500 * amount);
                TAssemblage A = WithMelt(melt, 1000);
                double P = 0;
                m.Get_Sat_Pressure(A, T1200, P, 0);
                ASSERT_TRUE(std::isfinite(P)) << mm.name;
                A.Parameters.pressure.value = P;
                double per_melt = 0.9, per_fluid = 0;
                ASSERT_TRUE(m.get_Melt_Volatiles_at_Sat(A, T1200, per_melt, per_fluid, 0)) << mm.name << ErrorMessage;
                const double before = melt.Volatiles[mm.volatile_].value;
                const double after = GetPhaseAnalysis(A, "Melt").Volatiles[mm.volatile_].value;
                EXPECT_NEAR(after, before, mm.tolerance * before) << mm.name << " " << amount << " at " << P;
                EXPECT_EQ(per_melt, 0.9);
                EXPECT_EQ(per_fluid, 0);
                // Mode 0 makes the fluid the pure volatile.
                EXPECT_NEAR(FluidVolatileMoleFraction(A, mm.volatile_ == vH ? FluidSpecies_H2O : FluidSpecies_CO2),
                            1.0, 1e-12);
            }
    }
}

TEST_F(FluidSaturationTest, DegassingMovesTheExcessAndConservesHAndC) {
    const char* members[] = {"Shishkina et al. 2014  (H2O)", "Shishkina et al. 2014  (CO2)", "Moore et al. 1998",
                             "Lesne et al. 2011 (H2O)", "Holloway & Blank 1994 (H2O)"};
    for (const char* name : members) {
        TModel_FluidSaturation& m = Model(name);
        const bool water = std::string(name).find("CO2") == std::string::npos;
        const TAnalysis melt = MeltAtoms(Basalt, water ? 4 : 0.5, water ? 800 : 3000);
        TAssemblage A = WithMelt(melt, 1000);
        double Psat = 0;
        m.Get_Sat_Pressure(A, T1200, Psat, 0);
        A.Parameters.pressure.value = 0.5 * Psat;

        // What the melt holds at saturation at that pressure.
        TAssemblage S = A;
        double pm = 0.9, pf = 0;
        ASSERT_TRUE(m.get_Melt_Volatiles_at_Sat(S, T1200, pm, pf, 0));

        double per_melt = 1, per_fluid = 0;
        ASSERT_TRUE(m.get_Melt_Volatiles_at_Sat(A, T1200, per_melt, per_fluid, 1)) << name;
        EXPECT_GT(per_fluid, 0) << name;
        EXPECT_NEAR(per_melt + per_fluid, 1.0, 1e-12) << name;
        const TAnalysis meltAfter = GetPhaseAnalysis(A, "Melt");
        const TAnalysis fluid = GetPhaseAnalysis(A, "Fluid");
        for (int v : {vH, vCplus}) {
            const double total = per_melt * meltAfter.Volatiles[v].value + per_fluid * fluid.Volatiles[v].value;
            EXPECT_NEAR(total, melt.Volatiles[v].value, 1e-9 * melt.Volatiles[v].value) << name << " " << v;
        }
        const int v = water ? vH : vCplus;
        EXPECT_NEAR(meltAfter.Volatiles[v].value, GetPhaseAnalysis(S, "Melt").Volatiles[v].value,
                    2e-6)
            << name;
        // The fluid: the volatile alone, normalised to 100 g.
        EXPECT_NEAR(conv_.getSum([&] {
                        TAnalysis f = fluid;
                        conv_.atom_wt(f);
                        return f;
                    }()),
                    100.0, 1e-9)
            << name;

        // An undersaturated melt without fluid: nothing changes.
        TAssemblage U = WithMelt(melt, 2 * Psat);
        per_melt = 1;
        per_fluid = 0;
        ASSERT_TRUE(m.get_Melt_Volatiles_at_Sat(U, T1200, per_melt, per_fluid, 1));
        EXPECT_EQ(GetPhaseAnalysis(U, "Melt"), melt) << name;
        EXPECT_EQ(per_melt, 1.0);
        EXPECT_EQ(per_fluid, 0.0);
        EXPECT_EQ(GetPhaseIndex(U, "Fluid"), 1) << "an empty fluid is added first";
    }
}

TEST_F(FluidSaturationTest, AFirstFluidIsSoughtALittleAboveThePressure) {
    // With no fluid yet (per_melt exactly 1) the melt takes the water of
    // P + 1.1 min(3 bar, P x 0.001): 1001.1 bar at 1000 bar.
    TModel_FluidSaturation& m = Model("Shishkina et al. 2014  (H2O)");
    auto meltH = [&](double P, double per_melt) {
        TAssemblage A = WithMelt(MeltAtoms(Basalt, 5, 0), P);
        double pf = 0;
        EXPECT_TRUE(m.get_Melt_Volatiles_at_Sat(A, T1200, per_melt, pf, 0));
        return MeltH(A);
    };
    EXPECT_DOUBLE_EQ(meltH(1000, 1.0), meltH(1001.1, 0.9));
    EXPECT_DOUBLE_EQ(meltH(100, 1.0), meltH(100.11, 0.9));
    Calc_Param.stop_conditions.StopFrac = true;
    Calc_Param.stop_conditions.LastFrac = 0;
    EXPECT_DOUBLE_EQ(meltH(1000, 1.0), meltH(1000, 0.9));

    // The saturation pressure of Moore et al. 1998 with per_melt 1: the
    // search runs at the raised pressures and the raise is added back, so the
    // melt's own saturation pressure comes out (within the precision).
    TModel_FluidSaturation& moore = Model("Moore et al. 1998");
    TAssemblage A = WithMelt(MeltAtoms(Basalt, 3, 0), 1000);
    double P0 = 0, P1 = 0, P2 = 0;
    moore.Get_Sat_Pressure(A, T1200, P0, 1);
    Calc_Param.stop_conditions.StopFrac = false;
    moore.Get_Sat_Pressure(A, T1200, P1, 1);
    moore.Get_Sat_Pressure(A, T1200, P2, 0.5);
    EXPECT_NEAR(P1, P0, 0.3);
    EXPECT_EQ(P2, P0);
}

// A query does not change the assemblage it is given, though the search runs
// the model's own melt at saturation on it.
TEST_F(FluidSaturationTest, SaturationPressureLeavesTheAssemblageAsItWas) {
    for (const char* name : {"Moore et al. 1998", "Lesne et al. 2011 (H2O)", "Holloway & Blank 1994 (H2O)"}) {
        TAssemblage A = WithMelt(MeltAtoms(Andesite, 3, 0), 700);
        const TAssemblage before = A;
        double P = 0;
        Model(name).Get_Sat_Pressure(A, T1200, P, 0);
        EXPECT_GT(P, 10.0) << name;
        EXPECT_EQ(A, before) << name;
    }
}

// An alkali basalt without Fe2O3 gives Lesne et al. 2011 no oxidation state.
TEST_F(FluidSaturationTest, LesneWithoutFerricIronFailsWithItsMessagesInOrder) {
    const TOxides alkali{47, 2, 16, 0, 10, 0.2, 7, 10, 4.5, 2.5, 0.5, 0};
    TModel_FluidSaturation& m = Model("Lesne et al. 2011 (H2O)");
    TAssemblage A = WithMelt(MeltAtoms(alkali, 2, 0), 1000);
    double per_melt = 0.9, per_fluid = 0;
    EXPECT_FALSE(m.get_Melt_Volatiles_at_Sat(A, T1200, per_melt, per_fluid, 0));
    EXPECT_EQ(ErrorMessage,
              "Concentrations of either FeO or Fe2O3 are 0. Oxidation state cannot be calculated. Called from "
              "TModelSaturation_Lesne2011.get_Melt_Volatiles_at_Sat\rLesne et al. 2011 (H2O)cannopt be used in very "
              "reduced or very oxidised conditions. Calculation aborted. \rCannot determine melt H2O content using "
              "Lesne et al. 2011 (H2O). Fluid not required.");

    // The saturation pressure then ends the sample instead of giving the
    // lower bound of the search as if it had been found.
    ErrorMessage.clear();
    TAssemblage B = WithMelt(MeltAtoms(alkali, 2, 0), 1000);
    double P = 0;
    EXPECT_THROW(m.Get_Sat_Pressure(B, T1200, P, 0), FatalError);
    EXPECT_NE(ErrorMessage.find("Concentrations of either FeO or Fe2O3 are 0"), std::string::npos);
    EXPECT_NE(ErrorMessage.find("Sample 7"), std::string::npos);
    EXPECT_NE(ErrorMessage.find("Lesne et al. 2011 (H2O)"), std::string::npos);
    EXPECT_FALSE(m.Flag_FindSolution);
}

TEST_F(FluidSaturationTest, LesneGivesTheDixonWaterForSubalkalineMeltsAndNeverLessForAlkaline) {
    TModel_FluidSaturation& lesne = Model("Lesne et al. 2011 (H2O)");
    TModel_FluidSaturation& dixon = Model("Dixon et al. 1995");
    const TOxides alkali{47, 2, 16, 2, 8.5, 0.2, 7, 10, 4.5, 2.5, 0.5, 0};
    TModelBuffer_QFM qfm;
    Calc_Param.fugacity.buffer = true;
    Calc_Param.fugacity.NBuf = &qfm;
    for (const TOxides* ox : {&Basalt, &alkali}) {
        TAssemblage A = WithMelt(MeltAtoms(*ox, 1, 0), 1500);
        double pm = 0.9, pf = 0;
        ASSERT_TRUE(lesne.get_Melt_Volatiles_at_Sat(A, T1200, pm, pf, 0)) << ErrorMessage;
        // The Dixon et al. 1995 pressure of that melt (without its fluid).
        TAssemblage B = WithMelt(GetPhaseAnalysis(A, "Melt"), 1500);
        double P = 0;
        dixon.Get_Sat_Pressure(B, T1200, P, 0);
        if (ox == &Basalt)
            EXPECT_NEAR(P, 1500, 15) << "within 1 % of the target";
        else
            EXPECT_GE(P, 1500 - 15);
    }
}

}  // namespace
}  // namespace klv

namespace klv {
namespace {

// The Lesne et al. 2011 saturation pressure lands where a plain bisection of
// its residual to a far finer width does, within the search's own width (a
// tenth of the pressure precision at the assemblage's pressure): for sub-
// alkaline and alkali melts, and for water-rich melts saturated above half
// and above three quarters of the model's highest pressure.
TEST_F(FluidSaturationTest, LesnePressureAgreesWithAFineBisectionOfItsResidual) {
    TModel_FluidSaturation& m = Model("Lesne et al. 2011 (H2O)");
    const TOxides alkali{47, 2, 16, 2, 8.5, 0.2, 7, 10, 4.5, 2.5, 0.5, 0};
    TModelBuffer_QFM qfm;
    Calc_Param.fugacity.buffer = true;
    Calc_Param.fugacity.NBuf = &qfm;
    struct Case {
        const TOxides* ox;
        double H2O;
    };
    const Case cases[] = {{&Basalt, 0.5}, {&Basalt, 3}, {&Andesite, 6}, {&Rhyolite, 2},
                          {&alkali, 1},   {&alkali, 4}, {&Basalt, 11},  {&Basalt, 25}, {&Basalt, 40}};
    for (const Case& c : cases) {
        const TAssemblage A = WithMelt(MeltAtoms(*c.ox, c.H2O, 0), 1000);
        double P = 0;
        TAssemblage Q = A;
        m.Get_Sat_Pressure(Q, T1200, P, 0);
        // At 1000 bar the precision is 1 bar (0.001 of the pressure, below
        // the 3-bar default); the search stops at a tenth of it.
        const double width = 0.1;

        auto residual = [&](double p) {
            TAssemblage B = A;
            m.Flag_FindSolution = true;
            m.Get_Sat_Pressure(B, T1200, p, 0);
            m.Flag_FindSolution = false;
            return p;
        };
        // The model's residual is taken relative to the water it read last.
        double unused = 0;
        TAssemblage R = A;
        m.Get_Sat_Pressure(R, T1200, unused, 0);
        double lo = m.P_model_min - 0.1, hi = m.P_model_max + 5;
        ASSERT_LT(residual(lo), 0) << c.H2O;
        double reference = hi;
        if (residual(hi) > 0) {
            while (hi - lo > 1e-4) {
                const double mid = (lo + hi) / 2;
                (residual(mid) < 0 ? lo : hi) = mid;
            }
            reference = (lo + hi) / 2;
        }
        EXPECT_NEAR(P, reference, width) << c.H2O << " wt% H2O";
    }
}

}  // namespace
}  // namespace klv

namespace klv {
namespace {

using namespace solubility_test;

// Above 1536.9 C the Holloway & Blank law's molecular water reaches 1 within
// the pressures its search tries (at 25060 bar at 2000 C with pure water),
// and its speciation has no solution from 0.99 on:
// those pressures have no number and the search finds the root below them; a
// melt whose saturation lies beyond them ends the analysis naming the model.
TEST_F(FluidSaturationTest, HollowayWaterLawBeyondItsRangeIsNoNumberToTheSearch) {
    constexpr double T2000 = 2273.15;
    TModel_FluidSaturation& m = Model("Holloway & Blank 1994 (H2O)");
    TAssemblage wet = WithMelt(MeltAtoms(Basalt, 3, 0), 1000);
    double P = 0;
    ErrorMessage.clear();
    ASSERT_NO_THROW(m.Get_Sat_Pressure(wet, T2000, P, 0));
    EXPECT_GT(P, 100.0);
    EXPECT_LT(P, 25060.0);
    EXPECT_EQ(ErrorMessage, "");
    // The answer is the root: the residual the search reads (the melt's water
    // after the split at a pressure, less its water) changes sign across it
    // within the search's precision, a tenth of at most 3 bar.
    const auto residual = [&](double Pt) {
        TAssemblage w = wet;
        m.Flag_FindSolution = true;
        double r = Pt;
        m.Get_Sat_Pressure(w, T2000, r, 0);
        m.Flag_FindSolution = false;
        return r;
    };
    EXPECT_LT(residual(P - 0.3), 0.0) << P;
    EXPECT_GT(residual(P + 0.3), 0.0) << P;

    // A melt of 99 wt% water saturates beyond the law's range.
    TAssemblage flooded = WithMelt(MeltAtoms(Basalt, 99, 0), 1000);
    ErrorMessage.clear();
    try {
        m.Get_Sat_Pressure(flooded, T2000, P, 0);
        ADD_FAILURE() << "no error; P = " << P;
    } catch (const FatalError&) {
        const std::string start = "The melt lies outside the range of the model \"Holloway & Blank 1994 (H2O)\": at "
                                  "2000.0 oC and ";
        EXPECT_EQ(ErrorMessage.rfind(start, 0), 0u) << ErrorMessage;
        EXPECT_NE(ErrorMessage.find(", and its speciation needs one below 0.99. No fluid calculations are possible "
                                    "with this model"),
                  std::string::npos)
            << ErrorMessage;
        EXPECT_EQ(ErrorMessage.find("Cannot determine"), std::string::npos) << ErrorMessage;
        EXPECT_EQ(ErrorMessage.find("Please report"), std::string::npos) << ErrorMessage;
    }
    EXPECT_FALSE(m.Flag_FindSolution);
}

}  // namespace
}  // namespace klv
