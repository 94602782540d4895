// The fluid-composition models on real melts: each mixed member brings a
// basalt, an andesite and a rhyolite to saturation with a first fluid and
// then re-equilibrates them with that fluid at a lower pressure, keeping H
// and C; a basalt is degassed from 3 kbar to 100 bar.

#include "models/melt/fluid_composition.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/exceptions.h"
#include "core/model_registry.h"
#include "core/program_state.h"
#include "core/shortcuts.h"
#include "models/melt/fluid_equilibration.h"
#include "models/melt/fluid_saturation.h"
#include "program/model_registry.h"
#include "solubility_support.h"

namespace klv {
namespace {

using namespace solubility_test;

// 1200 degrees C in kelvin (1200 + 273.15), the temperature handed to the models in all tests here
// but the one that rebuilds a melt from a run.
constexpr double T1200 = 1473.15;

class FluidCompositionTest : public SolubilityTest {
protected:
    // The base fixture is set up first and the registry built on top of it. The scratch that the
    // fluid routines share is global, so it is reset here to keep one test from starting with the
    // transfer state another one left.
    void SetUp() override {
        SolubilityTest::SetUp();
        CreateModelRegistry();
        ResetFluidScratch();
    }
    // Undone in the reverse order of SetUp. The registry owns the models, so a reference from
    // Mixed or a pointer stored in Calc_Param must not be used after this.
    void TearDown() override {
        FreeModelRegistry();
        SolubilityTest::TearDown();
    }
    // Looks the member up by its full name and casts it, so the name has to belong to a mixed
    // member, as those in kMixed do. The reference points into the registry and lives as long as
    // it does.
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
// The shares turn amounts per unit of melt or fluid into amounts of the whole system, so two
// budgets can be compared only when both use the shares that belong to their own state. The fluid
// is counted only if the phase exists and its share is above zero: with shares 1 and 0 the budget
// is that of the melt alone, even beside a newly formed fluid.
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

// Mole fraction of CO2 in the fluid. Each CO2 holds one C and each H2O two H, so H is halved: C =
// 1 and H = 2 give 1 / (1 + 1) = 0.5. The assemblage must hold a fluid with some H or C, otherwise
// the quotient is 0/0.
double FluidX(const TAssemblage& A) {
    const TAnalysis f = GetPhaseAnalysis(A, "Fluid");
    const double C = f.Volatiles[vCplus].value, H = f.Volatiles[vH].value;
    return C / (C + H / 2);
}

// The same fraction as FluidX, but from the shares held by the saturation model. The tests call it
// straight after GetSatPressureOnCopy, so that the shares belong to the melt being checked and not
// to an earlier step of the iteration.
double Xsat(TModel_FluidSaturation& s) {
    return s.ShareCO2() / (s.ShareCO2() + s.ShareH2O());
}

// The members that carry both H2O and CO2, in the order of the set with the two pure ones left
// out. The tests that loop over this list rely on each name being accepted by Mixed.
const std::vector<std::string> kMixed = {"Iacono-Marziano et al. 2012", "Hughes et al. 2024", "Dixon 1997",
                                         "VolatileCalc 2002",           "Dixon et al. 1995",  "Holloway & Blank 1994",
                                         "Allison et al. 2019"};

// Order, names and flags are all compared exactly. The short names are eight characters long, the
// shorter ones filled up with a trailing space, so "Dixon97" without the space would not match.
TEST_F(FluidCompositionTest, TheSetHoldsNineMembersInOrder) {
    struct Member {
        const char* name;
        const char* shortName;
        bool H, C;
    };
    const Member members[] = {{"Iacono-Marziano et al. 2012", "Iacono12", true, true},
                              {"Pure H2O", "PureH2O ", true, false},
                              {"Pure CO2", "PureCO2 ", false, true},
                              {"Hughes et al. 2024", "Hughes24", true, true},
                              {"Dixon 1997", "Dixon97 ", true, true},
                              {"VolatileCalc 2002", "VltlCalc", true, true},
                              {"Dixon et al. 1995", "Dixon95 ", true, true},
                              {"Holloway & Blank 1994", "HolBla94", true, true},
                              {"Allison et al. 2019", "Allis19 ", true, true}};
    const TSetOfModels& set = PhaseModels(phFluid);
    EXPECT_EQ(set.name, "Fluid");
    EXPECT_EQ(set.nameShort, "Fld");
    ASSERT_EQ(set.count(), 9);
    for (int i = 0; i < 9; ++i) {
        const Member& e = members[i];
        SCOPED_TRACE(e.name);
        const auto* m = dynamic_cast<const TModel*>(set.item(i));
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->name, e.name);
        EXPECT_EQ(m->nameShort, e.shortName);
        EXPECT_TRUE(m->Phases[phFluid]);
        EXPECT_TRUE(m->pressure_allow);
        EXPECT_EQ(m->type_id, TModel_type::Fluid_Composition);
        EXPECT_EQ(m->Pressure_Calc_Precision, 3.0);
        // The volatile index is first translated to the index of the full element list, because
        // Majors_Set is addressed by the latter. H and C follow the volatiles the member handles,
        // while O is set for all nine, as both H2O and CO2 contain it.
        EXPECT_EQ(m->Majors_Set[FullElementOfVolatile(vH)], e.H);
        EXPECT_EQ(m->Majors_Set[FullElementOfVolatile(vCplus)], e.C);
        EXPECT_TRUE(m->Majors_Set[FullElementOfVolatile(vO)]);
        EXPECT_EQ(m->h2o_allow, std::string(e.name) != "Pure CO2");
        EXPECT_EQ(m->inUseDefault, i == 0);
    }
    // Each mixed member takes its pressures from the saturation model of its
    // name; VolatileCalc 2002 from Newman & Lowenstern 2002.
    for (const std::string& name : kMixed)
        EXPECT_EQ(Mixed(name).PairedSaturationModel().name,
                  name == "VolatileCalc 2002" ? "Newman & Lowenstern 2002" : name);
}

// Both pressures start from equal copies and must agree to the last bit, which shows that the
// member adds no arithmetic of its own. Only the copy given to the member is compared with A
// afterwards; what the saturation model does to its own copy is left open. The lower bound of 100
// bar rules out two equal but empty results.
TEST_F(FluidCompositionTest, MixedMembersAskTheirSaturationModelOnACopy) {
    const TAssemblage A = WithMelt(MeltAtoms(Basalt, 2, 1000), 1000);
    for (const std::string& name : kMixed) {
        SCOPED_TRACE(name);
        TMixedFluidModel& m = Mixed(name);
        TAssemblage copy = A, own = A;
        double P1 = 0, P2 = 0;
        m.Get_Sat_Pressure(copy, T1200, P1, 1);
        m.PairedSaturationModel().Get_Sat_Pressure(own, T1200, P2, 0);
        EXPECT_EQ(P1, P2);
        EXPECT_GT(P1, 100);
        EXPECT_EQ(copy, A);
    }
}

TEST_F(FluidCompositionTest, TheFirstFluidFormsALittleAboveThePressure) {
    TMixedFluidModel& m = Mixed("Hughes et al. 2024");
    Choose(m);
    // Traced for 500 bar: min(3, 0.5) = 0.5, times 1.1 is 0.55, so the target is 500.55, and the
    // tolerance is a fifth of 0.5, which is 0.1. At 5000 bar the 3 bar cap holds: 3 x 1.1 = 3.3
    // gives 5003.3, with a fifth of 1 bar as tolerance. With the stop at zero the target is the
    // pressure itself and the full 0.5 or 1 bar applies.
    struct Case {
        double P;
        bool stopAtZero;
        double target, precision;
    };
    // Raised by 1.1 x min(3 bar, P x 0.001) with a fifth of the precision,
    // unless the run stops at 0 % crystallised.
    const Case cases[] = {
        {500, false, 500.55, 0.1}, {5000, false, 5003.3, 0.2}, {500, true, 500, 0.5}, {5000, true, 5000, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.P);
        Calc_Param.stop_conditions.StopFrac = c.stopAtZero;
        Calc_Param.stop_conditions.LastFrac = 0;
        TAssemblage A = WithMelt(MeltAtoms(Basalt, 4, 3000), c.P);
        double pm = 1, pf = 0;
        ASSERT_TRUE(m.get_Melt_Volatiles_at_Sat(A, T1200, pm, pf, 0)) << ErrorMessage;
        // The raise is internal to the search: the assemblage keeps the pressure it was given. The
        // shares stay at 1 and 0 too, since the first fluid is given a composition but no mass.
        EXPECT_EQ(A.Parameters.pressure.value, c.P);
        EXPECT_NEAR(GetSatPressureOnCopy(m, A, -1, T1200, pm, false), c.target, c.precision);
        EXPECT_EQ(pm, 1.0);
        EXPECT_EQ(pf, 0.0);
    }
}

TEST_F(FluidCompositionTest, ASaturatedMeltGainsAnEmptyFluidAndStaysAsItIs) {
    TMixedFluidModel& m = Mixed("Dixon et al. 1995");
    Choose(m);
    TAssemblage A = WithMelt(MeltAtoms(Basalt, 3, 1000), 1000);
    const double Ps = GetSatPressureOnCopy(m, A, -1, T1200, 1, false);
    A.Parameters.pressure.value = Ps;
    // Copied after the new pressure is stored, and before the call appends the fluid as the second
    // phase.
    TAssemblage before = A;
    double pm = 0.99, pf = 0.01;
    EXPECT_TRUE(m.get_Melt_Volatiles_at_Sat(A, T1200, pm, pf, 1));
    ASSERT_EQ(A.Data.size(), 2u);
    EXPECT_EQ(A.Data[0], before.Data[0]);
    EXPECT_EQ(A.Data[1], NewAnalysis("Fluid", "Sample 7"));
    EXPECT_EQ(pm, 0.99);
    EXPECT_EQ(pf, 0.01);
    EXPECT_EQ(m.Fail_count, 0);
    // -1 marks a fluid that has just been created, with no earlier pressure difference to compare
    // with; Null_Model_Variables leaves 0 instead.
    EXPECT_EQ(m.Prev_dP, -1);
    EXPECT_EQ(m.CO2_low_Limit, 3.408315e-7);
    EXPECT_EQ(m.H2O_low_limit, 0.00444);
}

// The call is made once through the saturation model and once through the fluid member. The
// scratch is reset in between, because the second run would otherwise start from the transfer
// state of the first and the two assemblages could differ.
TEST_F(FluidCompositionTest, MixedSaturationModelsHandTheirMeltToTheFluidMember) {
    TMixedFluidModel& m = Mixed("VolatileCalc 2002");
    Choose(m);
    TModel* newman = MeltSaturationModels->getModelByName("Newman & Lowenstern 2002");
    TAssemblage A = WithMelt(MeltAtoms(Basalt, 3, 1500), 800), B = A;
    double pm = 1, pf = 0, pm2 = 1, pf2 = 0;
    ASSERT_TRUE(newman->get_Melt_Volatiles_at_Sat(A, T1200, pm, pf, 0));
    ResetFluidScratch();
    ASSERT_TRUE(m.get_Melt_Volatiles_at_Sat(B, T1200, pm2, pf2, 0));
    EXPECT_EQ(A, B);
}

// A pure member works with whatever model Calc_Param.ModFor_Fluid_Saturation points to, so the
// tests set that pointer before each call. The names are exact keys, including the double space in
// the Shishkina one.
TEST_F(FluidCompositionTest, PureMembersHandTheCallToTheirKindOfSaturationModel) {
    TModel& pureH2O = *PhaseModels(phFluid).getModelByName("Pure H2O");
    TModel& pureCO2 = *PhaseModels(phFluid).getModelByName("Pure CO2");
    TModel* moore = MeltSaturationModels->getModelByName("Moore et al. 1998");
    TModel* shishCO2 = MeltSaturationModels->getModelByName("Shishkina et al. 2014  (CO2)");
    TModel* iacono = MeltSaturationModels->getModelByName("Iacono-Marziano et al. 2012");
    const TAssemblage start = WithMelt(MeltAtoms(Basalt, 3, 1000), 1000);

    // The right kind: the same result as the saturation model's own.
    for (auto [fluid, sat] : {std::pair{&pureH2O, moore}, std::pair{&pureCO2, shishCO2}}) {
        SCOPED_TRACE(sat->name);
        Calc_Param.ModFor_Fluid_Saturation = sat;
        TAssemblage A = start, B = start;
        double pm = 1, pf = 0, pm2 = 1, pf2 = 0;
        const bool r1 = fluid->get_Melt_Volatiles_at_Sat(A, T1200, pm, pf, 0);
        const bool r2 = sat->get_Melt_Volatiles_at_Sat(B, T1200, pm2, pf2, 0);
        // Success itself is not demanded here, only that both routes report the same outcome and
        // leave equal assemblages.
        EXPECT_EQ(r1, r2);
        EXPECT_EQ(A, B);
    }

    // Another kind ends the calculation.
    struct Case {
        TModel* fluid;
        TModel* sat;
        // One mismatch writes two texts: own goes to the Error_Message of the saturation model,
        // global to the program-wide ErrorMessage, which also gets the closing sentence about the
        // abort.
        std::string own, global;
    };
    const std::string tail = "\rCalculation aborted. Please report to Kelvatun Support";
    const Case cases[] = {
        {&pureH2O, iacono,
         "A mismatch between the saturation model and the fluid model for Iacono-Marziano et al. 2012. No fluid "
         "calculations are possible",
         "A mismatch between the saturation model and the fluid model Iacono-Marziano et al. 2012. No fluid "
         "calculations are possible" +
             tail},
        {&pureCO2, moore,
         "A mismatch between the saturation model and the fluid model for Shishkina et al. 2014  (CO2). No fluid "
         "calculations are possible",
         "A mismatch between the saturation model and the fluid model for Shishkina et al. 2014  (CO2). No fluid "
         "calculations are possible" +
             tail}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sat->name);
        Calc_Param.ModFor_Fluid_Saturation = c.sat;
        c.sat->Error_Message.clear();
        TAssemblage A = start;
        double pm = 1, pf = 0;
        EXPECT_THROW(c.fluid->get_Melt_Volatiles_at_Sat(A, T1200, pm, pf, 0), FatalError);
        EXPECT_EQ(c.sat->Error_Message, c.own);
        EXPECT_EQ(ErrorMessage, c.global);
    }
}

// The fields are first given values that differ from their reset state, so that a reset which
// skipped one of them would show. The cast to a reference throws if the registry holds another
// type under this name.
TEST_F(FluidCompositionTest, StateOfTheMembersAndTheScratch) {
    auto& dixon97 = dynamic_cast<TModelFluid_Dixon1997&>(Mixed("Dixon 1997"));
    dixon97.Fail_count = 3;
    dixon97.SwitchedToPureH2O = true;
    dixon97.Null_Model_Variables();
    EXPECT_EQ(dixon97.Fail_count, 0);
    EXPECT_FALSE(dixon97.SwitchedToPureH2O);
    EXPECT_EQ(dixon97.Prev_dP, 0.0);  // not -1 until a fluid is created anew
    EXPECT_EQ(dixon97.Prev_dP_ratio, 0.0);

    FluidScratch().TransferScale = 0.25;
    FluidScratch().CarbonFirst = true;
    BeginAnalysisOfModels();
    EXPECT_EQ(FluidScratch().TransferScale, 1.0);
    EXPECT_FALSE(FluidScratch().CarbonFirst);
}

// Seven members, three melts and two pressures make 42 cases, each in two stages: a melt without
// fluid is brought to saturation, then melt and fluid are equilibrated again at 80 % of the
// pressure.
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
                // The tolerance is a thousandth of the pressure, at most 1 bar: 0.5 bar at 500 bar
                // and 1 bar at 2000 bar. The second stage uses the same rule, so 400 bar allows
                // 0.4 bar and 1600 bar allows 1 bar.
                const double prec = P * 0.001 < 1 ? P * 0.001 : 1;
                double Ps = GetSatPressureOnCopy(m, A, GetPhaseIndex(A, "Fluid"), T1200, pm, false);
                EXPECT_NEAR(Ps, P, prec) << "first fluid";
                // The first fluid takes its composition from the saturation model, hence the tight
                // limit. In the second stage the fluid also has to balance the H and C of the
                // system, so its composition may differ from the model's by up to 0.03.
                EXPECT_NEAR(FluidX(A), Xsat(s), 1e-9);

                // 1 % of fluid, then 20 % less pressure.
                pm = 0.99;
                pf = 0.01;
                A.Parameters.pressure.value = 0.8 * P;
                // Taken after the shares are changed, since giving the fluid 1 % of the mass
                // defines a new system with new totals. A budget from before that change would not
                // be conserved.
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

// A melt of a fourteen-phase run at 2 kbar that has given almost all its CO2
// away (atom form, as the run hands it over): near the target its saturation
// pressure moves by less than the precision per step of the CO2 walk, which
// used to end after 500 steps a third of a bar off; it now reaches the
// pressure to the walk's precision (a third of the pressure tolerance).
TEST_F(FluidCompositionTest, AMeltAlmostFreeOfCO2ReachesItsSaturationPressure) {
    TAnalysis melt = MakeEmptyAnalysis();
    melt.Phase = "Melt";
    melt.Name = "test melt";
    const double atoms[12] = {0.76719423146120169,   0.0090636599118876591, 0.36439515699071978,
                              0.027482127269471641,  0.076123163481164005,  0.0010882748494630552,
                              0.047604508538003132,  0.30266004908293875,   0.094663330654235961,
                              0.0042565681878768101, 0.0020127907003725273, 0};
    // Val is counted from 1 and the array from 0, hence the shift by one.
    for (int i = 1; i <= 12; ++i) melt.Val[i] = atoms[i - 1];
    melt.Volatiles[vH].value = 0.49885690384544967;
    melt.Volatiles[vCplus].value = 0.00011914159342293205;
    melt.Volatiles[vSminus].value = 0.0044112644205486244;
    melt.Volatiles[vSplus].value = 0.0011302881557739815;
    melt.Volatiles[vO].value = 2.8713777998065151;
    // 2002.2 is the raised target of a run at 2000 bar: min(3, 2) x 1.1 = 2.2 bar above it. The
    // precision of 0.2 used below follows the same rule, as a fifth of 1 bar.
    const double P = 2002.2, T = 1102.1058527306946;
    TMixedFluidModel& m = Mixed("Iacono-Marziano et al. 2012");
    Choose(m);
    TAssemblage A = WithMelt(melt, P);
    TAnalysis fluid = MakeEmptyAnalysis();
    fluid.Phase = "Fluid";
    fluid.Name = melt.Name;
    // The empty fluid has to be in place before the call, which takes A.Data[1] by reference
    // alongside A itself. Adding another phase while that reference is in use could move the
    // vector's storage and leave it dangling.
    A.Data.push_back(fluid);
    const double precision = 0.2;
    const TModel_FluidSaturation& s = m.PairedSaturationModel();
    ASSERT_TRUE(get_to_Sat_no_fluid(m, 0, T, P, precision, s.H2O_limit, s.CO2_limit, A, A.Data[1], 1))
        << ErrorMessage;
    const double pm = 1;
    EXPECT_NEAR(GetSatPressureOnCopy(m, A, GetPhaseIndex(A, "Fluid"), T, pm, false), P, precision);
}

// The Plechov et al 2023 quartz liquidus takes the melt's water saturation
// from the chosen fluid member: a wet rhyolite lies below the dry liquidus.
TEST_F(FluidCompositionTest, TheQuartzLiquidusFindsTheWaterSaturationWithTheFluidMember) {
    TModel* quartz = PhaseModels(phQuartz).getModelByName("Plechov et al 2023");
    ASSERT_NE(quartz, nullptr);
    TMixedFluidModel& m = Mixed("Iacono-Marziano et al. 2012");
    Choose(m);
    const TAssemblage A = WithMelt(MeltAtoms(Rhyolite, 3, 200), 2000);
    double Tdry = 0, Twet = 0;
    // The liquidus finds the fluid member through this global table. With a null entry it gives
    // the dry temperature; with m entered, the water lowers it by more than one degree for the
    // same melt.
    Calc_Fractionation_Models[phFluid] = nullptr;
    quartz->Get_Temperature(A, "Fr", Tdry);
    Calc_Fractionation_Models[phFluid] = &m;
    quartz->Get_Temperature(A, "Fr", Twet);
    // The entry is cleared because the member is destroyed with the registry in TearDown and the
    // table would keep a dangling pointer.
    Calc_Fractionation_Models[phFluid] = nullptr;
    EXPECT_TRUE(std::isfinite(Twet));
    EXPECT_LT(Twet, Tdry - 1);
    EXPECT_EQ(quartz->Error_Message, "");
}

// The quartz liquidus with each mixed member, both ways, one after another
// as in a run: the same liquidus to the bit, the same messages and failures,
// and the same state left in the fluid model for the run's own next call
// (carbon-bearing melts whose carbon-free part is under- or oversaturated,
// and a carbon-free melt; with a crystal beside the melt).
TEST_F(FluidCompositionTest, TheQuartzLiquidusIsTheSameBothWays) {
    struct Case {
        const char* name;
        TOxides ox;
        double H2O, CO2, P;
    };
    const Case cases[] = {{"basalt with CO2", Basalt, 3, 2000, 2000},
                          {"rhyolite oversaturated in water", Rhyolite, 6, 200, 1000},
                          {"basalt without CO2", Basalt, 1, 0, 2000}};
    TModel* quartz = PhaseModels(phQuartz).getModelByName("Plechov et al 2023");
    ASSERT_NE(quartz, nullptr);
    struct TOutcome {
        std::vector<double> numbers;
        std::string texts;
    };
    for (const std::string& name : kMixed) {
        SCOPED_TRACE(name);
        TMixedFluidModel& m = Mixed(name);
        Choose(m);
        Calc_Fractionation_Models[phFluid] = &m;
        // Index 0 holds the run with shortcuts on, index 1 the one with them off.
        TOutcome outcome[2];
        for (const bool on : {true, false}) {
            SetShortcutsOn(on);
            // Both ways begin from a fresh analysis. Within one way the three melts follow each
            // other without a reset, so state carried from one melt to the next is part of what is
            // compared.
            BeginAnalysis();
            TOutcome& o = outcome[on ? 0 : 1];
            for (const Case& c : cases) {
                TAssemblage A = WithMelt(MeltAtoms(c.ox, c.H2O, c.CO2), c.P);
                // The olivine goes in front, which moves the melt to index 1. Code that took the
                // first phase for the melt would be caught by this.
                A.Data.insert(A.Data.begin(), NewAnalysis("Olivine", A.Name));
                ErrorMessage.clear();
                double T = 0;
                try {
                    quartz->Get_Temperature(A, "Fr", T);
                } catch (const FatalError&) {
                    o.texts += "failed: ";
                }
                // Seven numbers per melt, 21 per way. The counter and the flag are stored as
                // doubles, which hold such small integers exactly, so one comparison loop serves
                // them all.
                o.numbers.insert(o.numbers.end(), {T, m.Prev_dP_ratio, m.Prev_dP, m.CO2_low_Limit, m.H2O_low_limit,
                                                   static_cast<double>(m.Fail_count),
                                                   static_cast<double>(m.SwitchedToPureH2O)});
                o.texts += ErrorMessage + "|" + quartz->Error_Message + "|" + m.Error_Message + "\n";
                // Cleared after being recorded, so that each entry in texts holds only the
                // messages of its own melt.
                quartz->Error_Message.clear();
                m.Error_Message.clear();
            }
        }
        // The switch is global and the last pass turned it off, so it is turned on again for
        // whatever runs next. The comparison below is on bit patterns: it tells 0.0 from -0.0 and
        // accepts a NaN that is identical in both ways, which a plain equality would not.
        SetShortcutsOn(true);
        Calc_Fractionation_Models[phFluid] = nullptr;
        ASSERT_EQ(outcome[0].numbers.size(), outcome[1].numbers.size());
        for (std::size_t k = 0; k < outcome[0].numbers.size(); ++k)
            EXPECT_EQ(std::bit_cast<std::uint64_t>(outcome[0].numbers[k]),
                      std::bit_cast<std::uint64_t>(outcome[1].numbers[k]))
                << k << ": " << outcome[0].numbers[k] << " against " << outcome[1].numbers[k];
        EXPECT_EQ(outcome[0].texts, outcome[1].texts);
    }
}

TEST_F(FluidCompositionTest, ABasaltDegassesCO2FirstAndKeepsItsHAndC) {
    for (const std::string& name : kMixed) {
        SCOPED_TRACE(name);
        TMixedFluidModel& m = Mixed(name);
        Choose(m);
        ResetFluidScratch();
        const TAnalysis start = MeltAtoms(Basalt, 3, 1000);
        TAssemblage A = WithMelt(start, 3000);
        double pm = 1, pf = 0;
        // All H and C start in the melt. Each later step is compared with this total and not with
        // the step before, so small losses that add up over the path are caught too.
        const THC total = Budget(A, pm, pf);
        // The start values are markers: 2 lies above any mole fraction, so the first fluid passes
        // the comparison with lastX, and the two values of -1 mean not yet recorded.
        double lastX = 2, firstX = -1, H2OWhenHalfCO2 = -1;
        int saturatedSteps = 0;
        // Thirty pressures from 3000 down to 100 bar. These are whole numbers that a double holds
        // exactly, so the last step at 100 is not lost to rounding.
        for (double P = 3000; P >= 100; P -= 100) {
            SCOPED_TRACE(P);
            A.Parameters.pressure.value = P;
            const bool hasFluid = GetPhaseIndex(A, "Fluid") >= 0;
            // While there is no fluid and the melt would saturate only at or below P, it is
            // undersaturated and the step is skipped. Once a fluid exists every step is
            // calculated.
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
            // Recorded once, at the first step where less than half of the initial CO2 is left in
            // the melt. If that never happens the value stays at -1 and the check after the loop
            // fails.
            if (H2OWhenHalfCO2 < 0 && melt.Volatiles[vCplus].value < 0.5 * start.Volatiles[vCplus].value)
                H2OWhenHalfCO2 = melt.Volatiles[vH].value / start.Volatiles[vH].value;
            const double Ps = GetSatPressureOnCopy(m, A, GetPhaseIndex(A, "Fluid"), T1200, pm, false);
            // At 100 bar this allows 0.1 bar, and from 1000 bar upwards 1 bar.
            EXPECT_NEAR(Ps, P, P * 0.001 < 1 ? P * 0.001 : 1);
        }
        // Guards against a path on which nearly all steps were skipped as undersaturated, where
        // the checks inside the loop would prove little.
        EXPECT_GT(saturatedSteps, 10);
        // Half of the CO2 is gone while nearly all the H2O is still in the melt.
        EXPECT_GT(H2OWhenHalfCO2, 0.8);
        // The CO2 fraction of the fluid must fall by more than 0.3 along the whole path. The check
        // within the loop tolerates a rise of up to 0.02 per step, so it could not show this trend
        // by itself.
        EXPECT_LT(lastX, firstX - 0.3);
    }
}

}  // namespace
}  // namespace klv
