// The solubility laws of the fluid-saturation models against hand
// calculations (python, double precision, from the published equations as
// the models write them; cubic roots and speciation solved by bisection).

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <ostream>
#include <string>
#include <vector>

#include "core/exceptions.h"
#include "core/shortcuts.h"
#include "core/window_link_recorder.h"
#include "models/melt/buffers.h"
#include "models/melt/fluid_saturation_set.h"
#include "models/melt/iacono_marziano.h"
#include "models/melt/moore.h"
#include "models/melt/newman_lowenstern.h"
#include "models/melt/shishkina.h"
#include "models/melt/solubility_mixed.h"
#include "solubility_support.h"

namespace klv {
namespace {

using namespace solubility_test;

constexpr double T1200 = 1473.15;

class SolubilityLawsTest : public SolubilityTest {
protected:
    void SetUp() override {
        SolubilityTest::SetUp();
        AddFluidSaturationModels(set_);
    }
    void TearDown() override {
        SolubilityTest::TearDown();
    }
    TModel_FluidSaturation& Model(std::string_view name) {
        return dynamic_cast<TModel_FluidSaturation&>(*set_.getModelByName(name));
    }
    double SatPressure(std::string_view name, const TAnalysis& melt, double P = 1000, double T = T1200) {
        TAssemblage A = WithMelt(melt, P);
        double Press = 0;
        Model(name).Get_Sat_Pressure(A, T, Press, 0);
        return Press;
    }
    TSetOfModels set_;
};

// ---- Shishkina et al. 2014 ----------------------------------------------------------------------------

TEST_F(SolubilityLawsTest, ShishkinaWaterIsContinuousAt25MPa) {
    // Basalt: X(Na) + X(K) = 0.05656056761697021, W(25 MPa) = 1.6408323733419006 wt%.
    const double W25 = 1.6408323733419006;
    EXPECT_NEAR(TmodelSaturation_Shishkina2014_H2O::W(25, 0.05656056761697021, 1), W25, 1e-14);
    const char* name = "Shishkina et al. 2014  (H2O)";
    EXPECT_NEAR(SatPressure(name, MeltAtoms(Basalt, W25, 0)), 250, 0.02);
    EXPECT_NEAR(SatPressure(name, MeltAtoms(Basalt, W25 * (1 - 1e-7), 0)), 250, 0.02);  // power law
    EXPECT_NEAR(SatPressure(name, MeltAtoms(Basalt, W25 * (1 + 1e-7), 0)), 250, 0.02);  // solver
    // Below 25 MPa: 250 (W / W25)^(1 / 0.4426412415) bar.
    EXPECT_NEAR(SatPressure(name, MeltAtoms(Basalt, W25 / 2, 0)), 52.22317917731954, 1e-9);
    EXPECT_EQ(SatPressure(name, MeltAtoms(Basalt, 0, 0)), 1.0);
}

TEST_F(SolubilityLawsTest, ShishkinaCarbonDioxideInClosedForm) {
    // Pi* and P = exp((ln 1000 + 1.345 - 6.71 Pi*) / 1.15) x 10 bar for 1000 ppm.
    struct Case {
        const TOxides* ox;
        double P;
    };
    const Case cases[] = {{&Basalt, 1633.6385235340103}, {&Andesite, 3462.7624145319696},
                          {&Rhyolite, 6311.752638491443}};
    const char* name = "Shishkina et al. 2014  (CO2)";
    for (const Case& c : cases) EXPECT_NEAR(SatPressure(name, MeltAtoms(*c.ox, 1, 1000)), c.P, 1e-9 * c.P);
    // No CO2: the lowest pressure; no upper clamp.
    EXPECT_EQ(SatPressure(name, MeltAtoms(Basalt, 1, 0)), 1.0);
    EXPECT_GT(SatPressure(name, MeltAtoms(Rhyolite, 0, 3000)), 10000.0);

    // Half the fluid is something else: twice the pressure.
    TAssemblage A = WithMelt(MeltAtoms(Basalt, 0, 1000), 1000);
    TAnalysis fluid = MakeEmptyAnalysis();
    fluid.Phase = "Fluid";
    fluid.Volatiles[vCplus].value = 1;
    fluid.Volatiles[vCl].value = 1;
    fluid.Volatiles[vO].value = 2;
    A.Data.push_back(fluid);
    double P = 0;
    Model(name).Get_Sat_Pressure(A, T1200, P, 0);
    EXPECT_NEAR(P, 2 * 1633.6385235340103, 1e-9 * P);
}

TEST_F(SolubilityLawsTest, ShishkinaRefusesContentsBeyondItsRange) {
    TModel_FluidSaturation& m = Model("Shishkina et al. 2014  (H2O)");
    TAssemblage A = WithMelt(MeltAtoms(Basalt, 2, 0), 1e6);
    double pm = 0.9, pf = 0;
    EXPECT_FALSE(m.get_Melt_Volatiles_at_Sat(A, T1200, pm, pf, 1));
    EXPECT_EQ(ErrorMessage,
              "The H2O solubility model of Shishkina et al. 2014  (H2O) cannot be used at such a high pressure with "
              "the current melt composition\rCannot determine melt H2O content using Shishkina et al. 2014  (H2O). "
              "Fluid required.");
    EXPECT_EQ(GetPhaseIndex(A, "Fluid"), 1) << "the fluid was added before the law failed";
}

// ---- Iacono-Marziano et al. 2012 ---------------------------------------------------------------------

TEST_F(SolubilityLawsTest, IaconoMarzianoWithOneVolatileFollowsItsLawAlone) {
    TModel_FluidSaturation& m = Model("Iacono-Marziano et al. 2012");
    auto& iacono = dynamic_cast<TModelSaturation_Iacono2012&>(m);
    // Basalt with 3 wt% H2O: NBO/O 0.41223534493186675, AI 0.6163853510386911.
    EXPECT_NEAR(SatPressure("Iacono-Marziano et al. 2012", MeltAtoms(Basalt, 3, 0)), 799.3508701477704, 0.1);
    EXPECT_NEAR(iacono.NBO_O_value(), 0.41223534493186675, 1e-12);
    EXPECT_NEAR(iacono.x_AI_value(), 0.6163853510386911, 1e-12);
    EXPECT_NEAR(iacono.sum_x_value(), -1.476548308628682, 1e-12);
    EXPECT_EQ(m.ShareH2O(), 1.0);
    EXPECT_EQ(m.ShareCO2(), 0.0);
    // Dry basalt with 1000 ppm CO2: NBO/O 0.31590827154536.
    EXPECT_NEAR(SatPressure("Iacono-Marziano et al. 2012", MeltAtoms(Basalt, 0, 1000)), 1795.8470366129554, 0.1);
    EXPECT_NEAR(iacono.NBO_O_value(), 0.31590827154536, 1e-12);
    EXPECT_EQ(m.ShareH2O(), 0.0);
    EXPECT_EQ(m.ShareCO2(), 1.0);
}

TEST_F(SolubilityLawsTest, IaconoMarzianoAtTheEndsOfItsRange) {
    const char* name = "Iacono-Marziano et al. 2012";
    // Saturated already at 0.9 bar: 1 bar. Not yet at 10005 bar: 10005 bar.
    EXPECT_EQ(SatPressure(name, MeltAtoms(Basalt, 0.05, 0)), 1.0);
    EXPECT_EQ(SatPressure(name, MeltAtoms(Basalt, 0, 50000)), 10005.0);

    // Mixed: where the water alone needs all of P, CO2 gets 0.1 bar.
    auto& m = dynamic_cast<TModelSaturation_Iacono2012&>(Model(name));
    TAssemblage A = WithMelt(MeltAtoms(Basalt, 3, 1000), 1000);
    double P = 0;
    m.Get_Sat_Pressure(A, T1200, P, 0);
    EXPECT_NEAR(m.ShareH2O() + m.ShareCO2(), 1.0, 1e-15);
    double r = 10;
    m.Flag_FindSolution = true;
    m.Get_Sat_Pressure(A, T1200, r, 0);
    m.Flag_FindSolution = false;
    EXPECT_NEAR(r, std::log(0.1) + m.sum_x_value() + 17.3 * m.NBO_O_value() - 6 + 0.12 * 10 / T1200 - std::log(1000.0),
                1e-9);

    // An assemblage at 0 bar: no precision, every halving is made.
    EXPECT_NEAR(SatPressure(name, MeltAtoms(Basalt, 3, 0), 0), 799.3508701477704, 1e-6);
}

// ---- Newman & Lowenstern 2002 ------------------------------------------------------------------------

TEST_F(SolubilityLawsTest, NewmanSpeciationAndFirstEstimate) {
    double XH2Om = 0, XCO2 = 0;
    TModelSaturation_Newman2002::MeltSpeciation(0.59, 0, true, XH2Om, XCO2);
    EXPECT_NEAR(XH2Om, 0.0011073796428668744, 1e-15);  // exp(-5.827) W^1.855
    TModelSaturation_Newman2002::MeltSpeciation(0.59, 0, false, XH2Om, XCO2);
    EXPECT_NEAR(XH2Om, 0.001403017603221676, 1e-15);  // exp(-5.526) W^1.977
    TModelSaturation_Newman2002::MeltSpeciation(0.6, 0, true, XH2Om, XCO2);
    EXPECT_NEAR(XH2Om, 0.0010595357633224958, 1e-7);  // the OH speciation from 0.6 wt%
    TModelSaturation_Newman2002::MeltSpeciation(4, 800, false, XH2Om, XCO2);
    EXPECT_NEAR(XH2Om, 0.040930476564068084, 1e-7);
    EXPECT_NEAR(XCO2, 0.0005724845956908379, 1e-15);
    EXPECT_NEAR(TModelSaturation_Newman2002::EstimateSatPressure(3, 1000), 2787.5942315219268, 1e-9);
}

TEST(NewmanFugacities, PureFluidsFromTheGasRootOfTheirCubic) {
    // The root of R T / (V - b) - a / (sqrt(T) V (V + b)) = P by bisection,
    // then ln phi of the modified Redlich-Kwong fluid.
    struct Case {
        double P, T, fCO2, fH2O;
    };
    const Case cases[] = {
        {0.5, 1473.15, 0.50005252560930716, 0.49999446048572309},  // the search's lowest pressure
        {1, 1473.15, 1.000210119100978, 0.9999778497080277},
        {50, 1123.15, 50.561301391149832, 49.584485818521496},
        {1000, 1173.15, 1280.8144869816182, 898.25573326008559},
        {2000, 1473.15, 3127.1050715153874, 2031.960225888663},
        {3000, 773.15, 8193.4686336903123, 1049.3598333411586},
        {5000, 973.15, 24928.315453122314, 3850.3634632094974},
        {5000, 1273.15, 18456.84735948113, 5460.231330965176},
        {10000, 1073.15, 228791.40777804909, 16382.619201695958},  // the model's highest pressure
        {25000, 900, 355144126.8762232, 480546.06566722126},  // far above the model's range, still the root
    };
    for (int pass = 0; pass < 2; ++pass)  // the second pass answers from what the first kept
        for (const Case& c : cases) {
            double fCO2 = 0, fH2O = 0;
            TModelSaturation_Newman2002::PureFluidFugacities(c.P, c.T, fCO2, fH2O);
            EXPECT_NEAR(fCO2, c.fCO2, 1e-12 * c.fCO2) << c.P << " bar " << c.T << " K";
            EXPECT_NEAR(fH2O, c.fH2O, 1e-12 * c.fH2O) << c.P << " bar " << c.T << " K";
        }
    {
        // Water at 500 K and 20 bar lies below its critical temperature: three
        // volumes above b (19.06, 117.8 and 1942 cm3/mol). The walk from b + 5
        // settles on the liquid-like one, to its 1e-5 cm3/mol; CO2 has one.
        double fCO2 = 0, fH2O = 0;
        TModelSaturation_Newman2002::PureFluidFugacities(20, 500, fCO2, fH2O);
        EXPECT_NEAR(fCO2, 19.684496405698577, 1e-12 * 19.684496405698577);
        EXPECT_NEAR(fH2O, 12.867160237410878, 1e-7 * 12.867160237410878);
    }
    // Same pressure, another temperature: not the kept answer.
    double fCO2 = 0, fH2O = 0;
    TModelSaturation_Newman2002::PureFluidFugacities(2000, 1273.15, fCO2, fH2O);
    EXPECT_NEAR(fH2O, 1855.127206617242, 1e-9 * 1855.127206617242);
}

// The dry silica that chooses the basalt or rhyolite relations is the one the
// converter gives the melt without H2O and CO2, normalised, bit for bit.
TEST_F(SolubilityLawsTest, NewmanDrySilicaAsTheConverterGivesIt) {
    auto Converted = [&](TAnalysis dry) {
        conv_.changeH2Ocontent(0, dry, "Melt");
        conv_.changeCO2content(0, dry);
        conv_.atom_wt(dry);
        conv_.sum100(dry, "N/A", 0, Sum100_None);
        conv_.wt_atom(dry);
        return dry.Val[oSiO2] * (Cation_AtWt[oSiO2] + 16.0 * 2);
    };
    TAnalysis withAll = MeltAtoms(Basalt, 2.5, 3000);
    withAll.Volatiles[vSminus].value = 0.004;
    withAll.Volatiles[vCminus].value = 0.0002;
    withAll.Volatiles[vCl].value = 0.001;
    withAll.Trace_elements[1].value = 0.003;
    withAll.Trace_elements[9].value = 1e-310;  // subnormal, counted as the converter counts it
    const TAnalysis melts[] = {MeltAtoms(Basalt, 0, 0), MeltAtoms(Andesite, 5, 100), MeltAtoms(Rhyolite, 0.2, 8000),
                               withAll, MakeEmptyAnalysis()};
    for (const TAnalysis& m : melts) {
        const double expected = Converted(m), got = TModelSaturation_Newman2002::DrySilica(m);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(expected)) << got << " " << expected;
    }
    // Built from oxides summing to 99.03: 75 wt% SiO2 normalised.
    EXPECT_NEAR(TModelSaturation_Newman2002::DrySilica(MeltAtoms(Rhyolite, 4, 1000)), 7500 / 99.03, 1e-9);
}

TEST_F(SolubilityLawsTest, NewmanBasaltAndRhyoliteMeetAt63PercentSilica) {
    auto& m = dynamic_cast<TModelSaturation_Newman2002&>(Model("Newman & Lowenstern 2002"));
    const TOxides below{62.9, 0, 17, 0, 5, 0, 4, 6, 4, 1.1, 0, 0};
    const TOxides at{63.0, 0, 17, 0, 5, 0, 4, 6, 4, 1.0, 0, 0};
    for (const TOxides* ox : {&below, &at}) {
        TAssemblage A = WithMelt(MeltAtoms(*ox, 2, 500), 1000);
        double P = 0;
        m.Get_Sat_Pressure(A, T1200, P, 0);
        EXPECT_EQ(m.IsBasalt(), ox == &below);
        EXPECT_TRUE(std::isfinite(P));
        EXPECT_GT(P, 100.0);
        EXPECT_NEAR(m.ShareH2O() + m.ShareCO2(), 1.0, 1e-15);
    }
}

// What a Newman & Lowenstern saturation-pressure search answers.
struct NewmanAnswer {
    double P, GH2O, GCO2;
    bool basalt;
    bool operator==(const NewmanAnswer&) const = default;
    friend void PrintTo(const NewmanAnswer& a, std::ostream* os) {
        *os << std::setprecision(17) << a.P << " bar, GH2O " << a.GH2O << ", GCO2 " << a.GCO2
            << (a.basalt ? ", basalt" : ", rhyolite");
    }
};

// A search is kept with every input it reads as its key: each input changed
// alone gives what a fresh instance gives, not the kept answer.
TEST_F(SolubilityLawsTest, NewmanKeptSearchesAnswerOnlyTheSameInput) {
    constexpr TOxides Picrobasalt{46, 2, 15, 2, 9, 0.2, 10, 11, 3, 1, 0.5, 0.05};  // silica factor not held
    const TAssemblage base = WithMelt(MeltAtoms(Picrobasalt, 2, 800), 1000);
    const test::TScopedShortcuts shortcuts(true);
    auto Ask = [](TModelSaturation_Newman2002& m, TAssemblage A, double T) {
        double P = 0;
        m.Get_Sat_Pressure(A, T, P, 0);
        return NewmanAnswer{P, m.ShareH2O(), m.ShareCO2(), m.IsBasalt()};
    };
    struct Variant {
        const char* what;
        double T;
        void (*change)(TAssemblage&);
    };
    const Variant variants[] = {
        {"temperature", T1200 + 1, [](TAssemblage&) {}},
        {"pressure precision", T1200, [](TAssemblage& A) { A.Parameters.pressure.value = 2000; }},
        {"fluid H2O + CO2 fraction", T1200, [](TAssemblage& A) { A.Data.push_back(FluidOf(1, 0.2, 0.3)); }},
        {"oxide", T1200, [](TAssemblage& A) { A.Data[0].Val[oMgO] *= 1.01; }},
        {"water", T1200, [](TAssemblage& A) { A.Data[0].Volatiles[vH].value *= 1.01; }},
        {"CO2", T1200, [](TAssemblage& A) { A.Data[0].Volatiles[vCplus].value *= 1.01; }},
        {"other volatile", T1200, [](TAssemblage& A) { A.Data[0].Volatiles[vCl].value = 0.01; }},
        {"trace", T1200, [](TAssemblage& A) { A.Data[0].Trace_elements[1].value = 0.01; }},
    };
    TModelSaturation_Newman2002 kept;
    const NewmanAnswer first = Ask(kept, base, T1200);
    EXPECT_EQ(Ask(kept, base, T1200), first);
    EXPECT_EQ(kept.KeptSearchHits(), 1);
    for (const Variant& v : variants) {
        TAssemblage A = base;
        v.change(A);
        TModelSaturation_Newman2002 fresh;
        const NewmanAnswer expected = Ask(fresh, A, v.T);
        EXPECT_NE(expected.P, first.P) << v.what << " does not change the answer";
        EXPECT_EQ(Ask(kept, A, v.T), expected) << v.what;
        EXPECT_EQ(Ask(kept, A, v.T), expected) << v.what << ", kept";
    }
    EXPECT_EQ(kept.KeptSearchHits(), 1 + static_cast<long>(std::size(variants)));
    // The next analysis starts with nothing kept.
    kept.BeginAnalysis();
    EXPECT_EQ(Ask(kept, base, T1200), first);
    EXPECT_EQ(kept.KeptSearchHits(), 0);
}

// The saturation-pressure walk replayed from a bracket of its root ends where
// the plain walk ends, with the same fractions, bit for bit: over melts from
// basalt to rhyolite, contents from nearly dry to very wet, with and without
// a fluid holding other species, coarse and fine precisions, a root below the
// walk's floor of 0.5 bar and one it cannot reach in its passes. One instance
// answers them all, each bracketing starting where the last one ended.
TEST_F(SolubilityLawsTest, NewmanReplayedWalkEndsWhereTheWalkEnds) {
    int cases = 0;
    TModelSaturation_Newman2002 replayed;
    for (const TOxides* ox : {&Basalt, &Andesite, &Rhyolite})
        for (double H2O : {0.0, 0.001, 0.3, 3.0, 7.0})
            for (double CO2 : {0.0, 30.0, 1000.0, 8000.0})
                for (double T : {973.15, 1473.15})
                    for (int fluid : {0, 1, 2})
                        for (double P : {100.0, 3000.0}) {
                            if (H2O == 0 && CO2 == 0) continue;
                            TAssemblage A = WithMelt(MeltAtoms(*ox, H2O, CO2), P);
                            if (fluid == 1) A.Data.push_back(FluidOf(1, 0.3, 0.5));
                            if (fluid == 2) A.Data.push_back(FluidOf(0.001, 0.001, 10));  // out of the walk's reach
                            TModelSaturation_Newman2002 walked;
                            walked.PlainWalkOnly = true;
                            double Pr = 0, Pw = 0;
                            replayed.Get_Sat_Pressure(A, T, Pr, 0);
                            walked.Get_Sat_Pressure(A, T, Pw, 0);
                            const std::string where = std::to_string(H2O) + " wt% H2O, " + std::to_string(CO2) +
                                                      " ppm CO2, " + std::to_string(T) + " K, fluid " +
                                                      std::to_string(fluid) + ", " + std::to_string(P) + " bar";
                            EXPECT_EQ(std::bit_cast<std::uint64_t>(Pr), std::bit_cast<std::uint64_t>(Pw))
                                << where << ": " << Pr << " against " << Pw;
                            EXPECT_EQ(std::bit_cast<std::uint64_t>(replayed.ShareH2O()),
                                      std::bit_cast<std::uint64_t>(walked.ShareH2O()))
                                << where;
                            EXPECT_EQ(std::bit_cast<std::uint64_t>(replayed.ShareCO2()),
                                      std::bit_cast<std::uint64_t>(walked.ShareCO2()))
                                << where;
                            ++cases;
                        }
    EXPECT_EQ(cases, 3 * (5 * 4 - 1) * 2 * 3 * 2);
}

// The saturation pressures of the mixed-fluid models, asked for a run of
// melts one after another and then again (the stores of kept answers full),
// are the same to the bit with the shortcuts on as off; off, no search is
// answered from those kept.
TEST_F(SolubilityLawsTest, MixedSaturationPressuresAreTheSameBothWays) {
    const std::string_view models[] = {Newman2002_Name, Dixon1995_Name, Dixon1997_Name, Holloway1994_Name,
                                       Hughes2024_Name, Allison2019_Name};
    struct Melt {
        const TOxides* ox;
        double H2O, CO2, T, P;
        int fluid;  // 0 none, 1 a mixed fluid, 2 one almost free of H2O and CO2
    };
    const Melt melts[] = {{&Basalt, 3, 1000, T1200, 2000, 0},   {&Basalt, 3, 1000, T1200 - 20, 2000, 1},
                          {&Basalt, 0.5, 30, T1200, 300, 0},    {&Andesite, 5, 2000, 1273.15, 3000, 1},
                          {&Rhyolite, 6, 200, 1073.15, 1000, 0}, {&Rhyolite, 4, 1000, 1073.15, 1000, 2},
                          {&Basalt, 3, 1000, T1200, 2000, 0}};
    for (const std::string_view name : models) {
        SCOPED_TRACE(std::string(name));
        std::vector<double> numbers[2];
        for (const bool on : {true, false}) {
            SetShortcutsOn(on);
            ForgetShortcuts();
            TModel_FluidSaturation& m = Model(name);
            m.BeginAnalysis();
            for (int round = 0; round < 2; ++round)
                for (const Melt& x : melts) {
                    TAssemblage A = WithMelt(MeltAtoms(*x.ox, x.H2O, x.CO2), x.P);
                    if (x.fluid == 1) A.Data.push_back(FluidOf(1, 0.3, 0.5));
                    if (x.fluid == 2) A.Data.push_back(FluidOf(0.001, 0.001, 10));
                    double P = 0;
                    m.Get_Sat_Pressure(A, x.T, P, 0);
                    numbers[on ? 0 : 1].insert(numbers[on ? 0 : 1].end(), {P, m.ShareH2O(), m.ShareCO2()});
                }
            if (auto* newman = dynamic_cast<TModelSaturation_Newman2002*>(&m)) {
                EXPECT_EQ(newman->KeptSearchHits() > 0, on);
            }
        }
        SetShortcutsOn(true);
        ASSERT_EQ(numbers[0].size(), numbers[1].size());
        for (std::size_t k = 0; k < numbers[0].size(); ++k)
            EXPECT_EQ(std::bit_cast<std::uint64_t>(numbers[0][k]), std::bit_cast<std::uint64_t>(numbers[1][k]))
                << k << ": " << numbers[0][k] << " against " << numbers[1][k];
    }
}

// A search that ends by its pass limit leaves its developer line also when
// its answer is kept.
TEST_F(SolubilityLawsTest, NewmanKeptSearchRepeatsItsPassLimitLine) {
    const test::TScopedShortcuts shortcuts(true);
    TWindowLinkRecorder lines;
    TScopedWindowLink link(lines);
    const bool wasDeveloper = DeveloperMode;
    DeveloperMode = true;
    // A fluid almost free of H2O and CO2: the search cannot walk far enough.
    TAssemblage A = WithMelt(MeltAtoms(Rhyolite, 4, 1000), 1000);
    A.Data.push_back(FluidOf(0.001, 0.001, 10));
    TModelSaturation_Newman2002 m;
    double P1 = 0, P2 = 0;
    m.Get_Sat_Pressure(A, T1200, P1, 0);
    m.Get_Sat_Pressure(A, T1200, P2, 0);
    DeveloperMode = wasDeveloper;
    EXPECT_EQ(m.KeptSearchHits(), 1);
    EXPECT_EQ(P1, P2);
    const auto& calls = lines.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_NE(calls[0].text.find("ended after 501 passes"), std::string::npos) << calls[0].text;
    EXPECT_EQ(calls[1].text, calls[0].text);
}

TEST_F(SolubilityLawsTest, NewmanDeveloperCalculationsEndAndRefuseBadInput) {
    auto& m = dynamic_cast<TModelSaturation_Newman2002&>(Model("Newman & Lowenstern 2002"));
    TAssemblage A = WithMelt(MakeEmptyAnalysis(), 1);  // pressure in kbar, melt as entered
    A.Data[0].Phase = "Melt";
    A.Data[0].Val[oSiO2] = 49;
    A.Data[0].Volatiles[vH].value = 2;       // H2O wt%
    A.Data[0].Volatiles[vCplus].value = 500;  // CO2 ppm
    double code = 3;
    m.getMeltH2O(A, 1200, code);
    EXPECT_NEAR(m.ShareH2O() + m.ShareCO2(), 1.0, 1e-4);
    m.DegassingStepCount = 0;
    code = 4;
    m.getMeltH2O(A, 1200, code);  // refused: no division by zero steps
    m.DegassingStepCount = 3;
    m.OpenSystem = true;
    m.getMeltH2O(A, 1200, code);
    EXPECT_NEAR(m.ShareH2O() + m.ShareCO2(), 1.0, 1e-4);
    const double G = m.ShareH2O();
    code = 5;
    m.getMeltH2O(A, 1200, code);  // does nothing
    EXPECT_EQ(m.ShareH2O(), G);
    // A melt without volatiles stops at once.
    A.Data[0].Volatiles[vH].value = 0;
    A.Data[0].Volatiles[vCplus].value = 0;
    code = 4;
    m.getMeltH2O(A, 1200, code);
    EXPECT_EQ(m.ShareH2O(), G);
}

// ---- Moore et al. 1998 ---------------------------------------------------------------------------------

TEST_F(SolubilityLawsTest, MooreWaterFugacityFromItsRedlichKwongEquation) {
    double f = 0;
    // Evaluated at T + 0.15; the cubic's constants 0.333333 and 0.074074 as
    // the model has them shift the root by about 1e-7.
    ASSERT_TRUE(TModelSaturation_Moore1998::H2O_Fugacity_RK(2000, 1473.15, 1, f));
    EXPECT_NEAR(f, 2029.7575186066906, 1e-5 * f);
    ASSERT_TRUE(TModelSaturation_Moore1998::H2O_Fugacity_RK(500, 1273.15, 0.7, f));
    EXPECT_NEAR(f, 336.97083779460905, 1e-5 * f);
}

TEST_F(SolubilityLawsTest, MooreWaterContentAtSaturation) {
    // The law's fixed point: n = c / (1 + 0.18016 c), c = Xm N0 / (1 - Xm),
    // N0 the oxide moles of 100 g of dry melt (all iron as FeO).
    TModel_FluidSaturation& m = Model("Moore et al. 1998");
    struct Case {
        const TOxides* ox;
        double P, T, W;
    };
    const Case cases[] = {{&Basalt, 1000, 1473.15, 3.2361380701820837}, {&Andesite, 2000, 1373.15, 4.941712704223327}};
    for (const Case& c : cases) {
        TAssemblage A = WithMelt(MeltAtoms(*c.ox, 1, 0), c.P);
        double pm = 0.9, pf = 0;
        ASSERT_TRUE(m.get_Melt_Volatiles_at_Sat(A, c.T, pm, pf, 0));
        EXPECT_NEAR(MeltH(A) * 9.008, c.W, 1e-4) << c.P;
    }
}

TEST_F(SolubilityLawsTest, MooreWithAFluidWithoutWaterTakesAllWaterOut) {
    TModel_FluidSaturation& m = Model("Moore et al. 1998");
    for (int mode : {0, 1, 2}) {
        TAssemblage A = WithMelt(MeltAtoms(Basalt, 3, 0), 1000);
        TAnalysis fluid = MakeEmptyAnalysis();
        fluid.Phase = "Fluid";
        fluid.Volatiles[vCplus].value = 1;
        fluid.Volatiles[vO].value = 2;
        A.Data.push_back(fluid);
        double pm = 0.9, pf = 0.1;
        EXPECT_TRUE(m.get_Melt_Volatiles_at_Sat(A, T1200, pm, pf, mode));
        EXPECT_EQ(MeltH(A), 0.0);
        EXPECT_NEAR(conv_.getSum([&] {
                        TAnalysis melt = GetPhaseAnalysis(A, "Melt");
                        conv_.atom_wt(melt);
                        return melt;
                    }()),
                    100, 1e-9);
    }
}

// ---- Dixon, Allison, Hughes, Holloway & Blank -------------------------------------------------------

TEST_F(SolubilityLawsTest, DixonWaterAndCarbonateAgainstTheirLaws) {
    // Basalt, 2 wt% H2O, 1000 ppm CO2: XH2Otot 0.039366962909036296, XCO2tot
    // 0.0008057659665635059, molecular XH2Om 0.012307628953635623 (the
    // bisection of the model stops at 1e-4 of it).
    TModel_FluidSaturation& m = Model("Dixon et al. 1995");
    TAssemblage A = WithMelt(MeltAtoms(Basalt, 2, 1000), 1000);
    double P = 0;
    m.Get_Sat_Pressure(A, T1200, P, 0);
    EXPECT_NEAR(P, 2399.8216185628644, 1.0);
    EXPECT_NEAR(m.ShareH2O(), 0.19188347308791848, 1e-3);
    EXPECT_NEAR(m.ShareCO2(), 0.8081165269120817, 1e-3);
    double r = 1000;
    m.Flag_FindSolution = true;
    m.Get_Sat_Pressure(A, T1200, r, 0);
    m.Flag_FindSolution = false;
    EXPECT_NEAR(r, -1.472956158052075, 1e-4);
}

TEST_F(SolubilityLawsTest, HollowayBlankWaterContentAtSaturation) {
    // Dry basalt: 36.17011546653864 g per oxygen; pure-H2O fluid.
    TModel_FluidSaturation& m = Model("Holloway & Blank 1994 (H2O)");
    for (auto [P, W] : {std::pair{1000.0, 3.2594351179541916}, std::pair{3000.0, 6.137594535821768}}) {
        TAssemblage A = WithMelt(MeltAtoms(Basalt, 1, 0), P);
        double pm = 0.9, pf = 0;
        ASSERT_TRUE(m.get_Melt_Volatiles_at_Sat(A, T1200, pm, pf, 0));
        EXPECT_NEAR(MeltH(A) * 9.008, W, 1e-4) << P;
    }
}

TEST_F(SolubilityLawsTest, DixonAndAllisonAgreeOnSubalkalineMelts) {
    auto& d95 = Model("Dixon et al. 1995");
    auto& d97 = Model("Dixon 1997");
    auto& all = dynamic_cast<TModelSaturation_Allison2019&>(Model("Allison et al. 2019"));
    for (const TOxides* ox : {&Basalt, &Andesite, &Rhyolite}) {
        const TAnalysis melt = MeltAtoms(*ox, 2, 800);
        const double P95 = SatPressure("Dixon et al. 1995", melt);
        const double G95[2] = {d95.ShareH2O(), d95.ShareCO2()};
        EXPECT_EQ(SatPressure("Dixon 1997", melt), P95);
        EXPECT_EQ(d97.ShareH2O(), G95[0]);
        EXPECT_EQ(SatPressure("Allison et al. 2019", melt), P95);
        EXPECT_TRUE(all.UsesDixon1995());
        EXPECT_EQ(all.ShareH2O(), G95[0]);
        EXPECT_EQ(all.ShareCO2(), G95[1]);
        EXPECT_NEAR(G95[0] + G95[1], 1.0, 2e-3);
    }
}

TEST_F(SolubilityLawsTest, AllisonOnAlkalineMelts) {
    TModelBuffer_QFM qfm;
    Calc_Param.fugacity.buffer = true;
    Calc_Param.fugacity.NBuf = &qfm;
    auto& all = dynamic_cast<TModelSaturation_Allison2019&>(Model("Allison et al. 2019"));
    // Cation fractions give dV 21.721418078796262 and ln K0 -14.292828695068078.
    const TOxides alkali{47, 2, 16, 2, 8.5, 0.2, 7, 10, 4.5, 2.5, 0.5, 0};
    const double P = SatPressure("Allison et al. 2019", MeltAtoms(alkali, 1.5, 1500));
    EXPECT_FALSE(all.UsesDixon1995());
    EXPECT_NEAR(all.dV_value(), 21.721418078796262, 1e-9);
    EXPECT_NEAR(all.LnK0_value(), -14.292828695068078, 1e-9);
    EXPECT_GT(P, 100.0);
    EXPECT_LT(P, 20000.0);
    EXPECT_NEAR(all.ShareH2O() + all.ShareCO2(), 1.0, 5e-3);
    // Dixon 1997 differs from Dixon 1995 on it.
    EXPECT_NE(SatPressure("Dixon 1997", MeltAtoms(alkali, 1.5, 1500)),
              SatPressure("Dixon et al. 1995", MeltAtoms(alkali, 1.5, 1500)));

    // dV 35.79: outside 12..30, the model refuses the melt.
    const TOxides picritic{42, 3, 10, 3, 10, 0.2, 15, 12, 3, 1.5, 0.5, 0};
    EXPECT_THROW(SatPressure("Allison et al. 2019", MeltAtoms(picritic, 1.5, 1500)), FatalError);
    EXPECT_EQ(ErrorMessage,
              "The chosen model of fluid saturation Allison et al. 2019 is not applicable for the current melt "
              "composition.\rChoose a different fluid-saturation model for alkaline compositions");
}

TEST_F(SolubilityLawsTest, HollowayBlankMeltVolatilesAgainstTheirLaw) {
    // Basalt, 2 wt% H2O: at 1500 bar the fluid's H2O activity is
    // 0.39759988181250777 and the melt holds 0.04817515644928534 wt% CO2.
    auto& m = dynamic_cast<TmodelSaturation_Holloway1994&>(Model("Holloway & Blank 1994"));
    const TAnalysis melt = MeltAtoms(Basalt, 2, 1000);
    SatPressure("Holloway & Blank 1994", melt);  // takes the melt's formula weight
    double wH2O = 0, wCO2 = 0;
    m.MeltVolatiles_HB94(1500, T1200, melt, wH2O, wCO2);
    EXPECT_NEAR(wH2O, 2.0, 1e-12);
    EXPECT_NEAR(m.ShareH2O(), 0.39759988181250777, 1e-9);
    EXPECT_NEAR(m.ShareCO2(), 1 - 0.39759988181250777, 1e-9);
    EXPECT_NEAR(wCO2, 0.04817515644928534, 1e-9 * wCO2);
}

TEST_F(SolubilityLawsTest, HughesResidualWithItsFixedCarbonateTemperature) {
    // Basalt, 2 wt% H2O, 1000 ppm CO2: XH2Otot 0.039366962909036296 and
    // XCO2tot 0.0008057659665635059 (single oxygen). The carbonate constant
    // is taken at 1473.5 K whatever the temperature; T enters through the
    // fugacity coefficients only.
    TModel_FluidSaturation& m = Model("Hughes et al. 2024");
    TAssemblage A = WithMelt(MeltAtoms(Basalt, 2, 1000), 1000);
    double P = 0;
    m.Get_Sat_Pressure(A, T1200, P, 0);
    for (double T : {1273.15, 1473.15}) {
        double r = 1000;
        m.Flag_FindSolution = true;
        m.Get_Sat_Pressure(A, T, r, 0);
        m.Flag_FindSolution = false;
        const double Xw = 0.039366962909036296, Xc = 0.0008057659665635059;
        const double pH2O = Xw * Xw / 4.6114e-6 / eos_.y_Holland91_Hughes24(1000, T, "H2O");
        const double pCO2 =
            Xc / (3.8e-7 * std::exp(-23 * 999 / (83.14472 * 1473.5))) / eos_.y_ShiSax92_Hughes24(1000, T, "CO2");
        EXPECT_NEAR(r, 1000 - pH2O - pCO2, 1e-9 * 1000) << T;
    }
}

TEST_F(SolubilityLawsTest, HughesAndHollowayFluidShares) {
    for (const TOxides* ox : {&Basalt, &Rhyolite}) {
        SatPressure("Hughes et al. 2024", MeltAtoms(*ox, 2, 800));
        EXPECT_NEAR(Model("Hughes et al. 2024").ShareH2O() + Model("Hughes et al. 2024").ShareCO2(), 1.0, 1e-15);
        SatPressure("Holloway & Blank 1994", MeltAtoms(*ox, 2, 800));
        EXPECT_EQ(Model("Holloway & Blank 1994").ShareH2O() + Model("Holloway & Blank 1994").ShareCO2(), 1.0);
    }
}

TEST_F(SolubilityLawsTest, MixedMembersHandTheirMeltAtSaturationToTheirFluidModel) {
    // Without the fluid-composition set the hand-over ends the sample with a message.
    TAssemblage A = WithMelt(MeltAtoms(Basalt, 2, 800), 1000);
    double pm = 1, pf = 0;
    EXPECT_THROW(Model("Iacono-Marziano et al. 2012").get_Melt_Volatiles_at_Sat(A, T1200, pm, pf, 0), FatalError);
    EXPECT_NE(ErrorMessage.find("Iacono-Marziano et al. 2012"), std::string::npos);
    EXPECT_FALSE(Model("Hughes et al. 2024").get_Melt_Volatiles_at_Sat(A, T1200, pm, pf, 0));
}

}  // namespace
}  // namespace klv

namespace klv {
namespace {

TEST(FugacityDeveloperCheck, TheAllisonImplementationGivesTheFugacityOfTheFluidModels) {
    TWindowLinkRecorder recorder;
    TScopedWindowLink link(recorder);
    const TFugacities eos;
    for (double P : {1000.0, 4000.0, 6000.0}) {
        double f = 0;
        fCO2_HB94_Allison(1200, P, f);
        EXPECT_NEAR(f, eos.fCO2_HB94(P, 1473.15), 1e-9 * f) << P;
    }
    const auto lines = recorder.Texts(TWindowLinkRecorder::TCallKind::Output);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Allison implementation; PO = 3948.66732477789");
    EXPECT_EQ(lines.back().rfind("Allison implementation; PUREG = ", 0), 0u);
}

}  // namespace
}  // namespace klv
