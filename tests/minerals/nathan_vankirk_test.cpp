// The closed-form models of Nathan & VanKirk 1978 and the felsic sets with the
// Plechov et al. 2023 quartz. Expected numbers are worked by hand (python) on
// the test melt of mineral_test_support.h, whose cation fractions are its
// atoms over their sum.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/shortcuts.h"
#include "models/minerals/felsic.h"
#include "minerals/mineral_test_support.h"
#include "models/minerals/nathan_vankirk.h"

using namespace klv;
using klv::test::AndesiteAtoms;

namespace {

class NathanVanKirkTest : public test::MineralModelTest {};

struct Who {
    int phase;
    std::string name;
};

}  // namespace

TEST_F(NathanVanKirkTest, LiquidusOfEveryMemberIsItsClosedFormula) {
    struct Row {
        Who m;
        double T;  // K
    };
    const std::vector<Row> rows = {
        {{phOlivine, "Nathan & VanKirk 1978"}, 1439.8208045223892},
        {{phPlagioclase, "Nathan & VanKirk 1978"}, 1459.0468403522286},
        {{phClinopyroxene, "Nathan & VanKirk 1978"}, 1448.047272932492},
        {{phOrthopyroxene, "Natan & VanKirk 1978"}, 1438.9195635730048},
        {{phMagnetite, "Nathan & VanKirk 1978"}, 1381.8530900011842},
        {{phOrthoclase, "Nathan & VanKirk 1978"}, 1306.2041447109632},
        {{phLeucite, "Nathan & VanKirk 1978"}, 1353.0303723715642},
        {{phNepheline, "Nathan & VanKirk 1978"}, 1071.1364536415203},
        {{phQuartz, "Nathan & VanKirk 1978"}, 1279.0118029153964},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.m.name + " " + std::string(Phase_Names[r.m.phase]));
        TModel& m = Member(r.m.phase, r.m.name);
        const TAssemblage s = Assemblage(MeltAtoms(), 5000);  // pressure plays no part
        double T = 12345;  // ignored
        m.Get_Temperature(s, "MLA", T);
        EXPECT_NEAR(T, r.T, 1e-9);
        EXPECT_FALSE(m.Flag_FindSolution);
        EXPECT_TRUE(m.Error_Message.empty());
        EXPECT_FALSE(m.pressure_allow);
        EXPECT_FALSE(m.h2o_allow);
    }
}

TEST_F(NathanVanKirkTest, AMeltWithoutAnOxideOfTheActivityProductGetsANoticeNotASilentValue) {
    auto atoms = AndesiteAtoms;
    atoms[9] = 0;  // no K2O: no orthoclase activity
    TModel& m = Member(phOrthoclase, "Nathan & VanKirk 1978");
    const double T = Liquidus(m, Assemblage(MeltAtoms(atoms)));
    EXPECT_FALSE(std::isfinite(T));
    EXPECT_NE(m.Error_Message.find("No valid liquidus temperature from Nathan & VanKirk 1978"), std::string::npos);
}

// GCC 12 at -O3 warns that the strings of a row of the table below may be
// destroyed uninitialised on the unwinding path of its initialiser list; they
// cannot be, and the warning is known to be false for such tables.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
TEST_F(NathanVanKirkTest, CompositionsFollowTheExchangeRulesAndWeighOneHundredGrams) {
    struct Row {
        Who m;
        double parameter;
        std::string phase;
    };
    const std::vector<Row> rows = {
        {{phOlivine, "Nathan & VanKirk 1978"}, 0.8161764705882353, "Olivine"},
        {{phPlagioclase, "Nathan & VanKirk 1978"}, 0.6468704877895662, "Plagioclase"},
        {{phClinopyroxene, "Nathan & VanKirk 1978"}, 0.8805732484076433, "Clinopyroxene"},
        {{phOrthopyroxene, "Natan & VanKirk 1978"}, 0.8469387755102041, "Orthopyroxene"},
        {{phMagnetite, "Nathan & VanKirk 1978"}, 0.0, "Magnetite"},
        {{phOrthoclase, "Nathan & VanKirk 1978"}, 0.2331288343558282, "Orthoclase"},
        {{phLeucite, "Nathan & VanKirk 1978"}, 1.0, "Leucite"},
        {{phNepheline, "Nathan & VanKirk 1978"}, 0.9616122840690979, "Nepheline"},
        {{phQuartz, "Nathan & VanKirk 1978"}, 1.0, "Quartz"},
        {{phQuartz, "Plechov et al 2023"}, 1.0, "Quartz"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.m.name + " " + r.phase);
        TModel& m = Member(r.m.phase, r.m.name);
        TAssemblage s = Assemblage(MeltAtoms());
        const TAnalysis melt = s.Data[0];
        double p = -1;
        m.Get_Mineral_Composition(s, 1300, p);
        EXPECT_NEAR(p, r.parameter, 1e-12);
        double same = -1;
        TAssemblage s2 = Assemblage(MeltAtoms());
        m.Get_Mineral_Composition(s2, 900, same);  // the temperature plays no part
        EXPECT_EQ(same, p);
        ASSERT_EQ(s.Data.size(), 2u);
        EXPECT_EQ(s.Data[0], melt);
        const TAnalysis& mineral = s.Data[1];
        EXPECT_EQ(mineral.Phase, r.phase);
        EXPECT_NEAR(GramsOf(mineral), 100.0, 1e-9);
        EXPECT_NEAR(mineral.Volatiles[vO].value, OxygenOf(mineral), 1e-12);
        // Storing again replaces the mineral.
        m.Get_Mineral_Composition(s, 1300, p);
        EXPECT_EQ(s.Data.size(), 2u);
    }
}
#pragma GCC diagnostic pop

TEST_F(NathanVanKirkTest, StoredMineralsAgainstHandCalculations) {
    TAssemblage s = Assemblage(MeltAtoms());
    double p = 0;
    Member(phClinopyroxene, "Nathan & VanKirk 1978").Get_Mineral_Composition(s, 1300, p);
    const TAnalysis cpx = GetPhaseAnalysis(s, "Clinopyroxene");
    EXPECT_NEAR(cpx.Val[oCaO], 0.4510086479712302, 1e-12);
    EXPECT_NEAR(cpx.Val[oFe2O3], 0.0031307000414496047, 1e-14);
    EXPECT_NEAR(cpx.Volatiles[vO].value, 2.723270738055354, 1e-12);
    EXPECT_EQ(cpx.Val[oNa2O], 0.0);
    EXPECT_FALSE(cpx.Und[oNa2O]);  // determined, and 0
    EXPECT_FALSE(cpx.Und[oFe2O3]);
    EXPECT_TRUE(cpx.Und[oAl2O3]);

    Member(phMagnetite, "Nathan & VanKirk 1978").Get_Mineral_Composition(s, 1300, p);
    const TAnalysis mt = GetPhaseAnalysis(s, "Magnetite");
    EXPECT_NEAR(mt.Val[oTiO2], 0.33060198948930564, 1e-12);
    EXPECT_NEAR(mt.Val[oFe2O3], 0.22529913357789721, 1e-12);
    EXPECT_NEAR(mt.Val[oFeO], 0.7738535457675599, 1e-12);
    EXPECT_NEAR(mt.Volatiles[vO].value, 1.773006225113017, 1e-12);
    for (int i : {oSiO2, oAl2O3, oMgO}) EXPECT_TRUE(mt.Und[i]);

    Member(phOrthoclase, "Nathan & VanKirk 1978").Get_Mineral_Composition(s, 1300, p);
    const TAnalysis ort = GetPhaseAnalysis(s, "Orthoclase");
    EXPECT_NEAR(ort.Val[oSiO2], 1.127837757424932, 1e-12);
    EXPECT_NEAR(ort.Val[oK2O], 0.0876438339103219, 1e-12);
    EXPECT_NEAR(ort.Volatiles[vO].value, 3.0075673531331524, 1e-12);

    Member(phLeucite, "Nathan & VanKirk 1978").Get_Mineral_Composition(s, 1300, p);
    EXPECT_NEAR(GetPhaseAnalysis(s, "Leucite").Val[oSiO2], 0.916338312104829, 1e-12);

    // Quartz: 100 g of SiO2, 100 / 60.09 mol, twice that in O; the rest undetermined.
    Member(phQuartz, "Nathan & VanKirk 1978").Get_Mineral_Composition(s, 1300, p);
    const TAnalysis q = GetPhaseAnalysis(s, "Quartz");
    EXPECT_NEAR(q.Val[oSiO2], 1.6641704110500914, 1e-13);
    EXPECT_NEAR(q.Volatiles[vO].value, 2 * 1.6641704110500914, 1e-13);
    for (int i = 2; i <= ElementsNo; ++i) EXPECT_TRUE(q.Und[i]);
    EXPECT_FALSE(q.Und[oSiO2]);
}

TEST_F(NathanVanKirkTest, EndMembersOfTheExchangeRules) {
    double p = 0;
    auto noNa = AndesiteAtoms;
    noNa[8] = 0;
    TAssemblage s = Assemblage(MeltAtoms(noNa));
    Member(phOrthoclase, "Nathan & VanKirk 1978").Get_Mineral_Composition(s, 1300, p);
    EXPECT_EQ(p, 1.0);  // pure potassium feldspar
    EXPECT_EQ(GetPhaseAnalysis(s, "Orthoclase").Val[oNa2O], 0.0);

    auto noK = AndesiteAtoms;
    noK[9] = 0;
    s = Assemblage(MeltAtoms(noK));
    Member(phNepheline, "Nathan & VanKirk 1978").Get_Mineral_Composition(s, 1300, p);
    EXPECT_EQ(p, 1.0);
    EXPECT_EQ(GetPhaseAnalysis(s, "Nepheline").Val[oK2O], 0.0);

    // Clinopyroxene without ferric iron: no ferric component, one Ca per formula unit.
    auto noFe3 = AndesiteAtoms;
    noFe3[3] = 0;
    s = Assemblage(MeltAtoms(noFe3));
    Member(phClinopyroxene, "Nathan & VanKirk 1978").Get_Mineral_Composition(s, 1300, p);
    const TAnalysis cpx = GetPhaseAnalysis(s, "Clinopyroxene");
    EXPECT_EQ(cpx.Val[oFe2O3], 0.0);
    EXPECT_NEAR(cpx.Val[oCaO] * 2, cpx.Val[oSiO2], 1e-15);  // Ca 1 : Si 2
}

TEST_F(NathanVanKirkTest, MagnetiteWithoutTitaniumIsExcludedWithItsMessageAndNothingStored) {
    auto noTi = AndesiteAtoms;
    noTi[1] = 0;
    TModel& m = Member(phMagnetite, "Nathan & VanKirk 1978");
    TAssemblage s = Assemblage(MeltAtoms(noTi));
    double p = -1;
    EXPECT_THROW(m.Get_Mineral_Composition(s, 1300, p), EModelError_GetComposition);
    EXPECT_EQ(m.Error_Message,
              "Unrealistic magnetite composition in the Nathan & VanKirk 1978 model. Magnetite is excluded from "
              "calculations");
    EXPECT_EQ(s.Data.size(), 1u);
}

// GCC 12 at -O3 warns that the strings of a row of the table below may be
// destroyed uninitialised on the unwinding path of its initialiser list; they
// cannot be, and the warning is known to be false for such tables.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
TEST_F(NathanVanKirkTest, SetsAndMembersCarryTheirSettings) {
    struct Row {
        Who m;
        bool def;
        double Taccur;
        std::vector<int> majors;  // full element numbers
    };
    const int O = FullElementOfVolatile(vO);
    const std::vector<Row> rows = {
        {{phOlivine, "Nathan & VanKirk 1978"}, false, 0.001, {1, 5, 7, O}},
        {{phPlagioclase, "Nathan & VanKirk 1978"}, false, 0.001, {1, 3, 8, 9, O}},
        {{phClinopyroxene, "Nathan & VanKirk 1978"}, false, 0.001, {1, 5, 7, 8, O}},
        {{phOrthopyroxene, "Natan & VanKirk 1978"}, false, 0.001, {1, 5, 7, O}},
        {{phMagnetite, "Nathan & VanKirk 1978"}, false, 0.001, {4, 5, O}},
        {{phOrthoclase, "Nathan & VanKirk 1978"}, true, 0.001, {1, 3, 10, O}},
        {{phLeucite, "Nathan & VanKirk 1978"}, true, 0.001, {1, 3, 10, O}},
        {{phNepheline, "Nathan & VanKirk 1978"}, true, 0.001, {1, 3, 9, O}},
        {{phQuartz, "Nathan & VanKirk 1978"}, false, 0.001, {1, O}},
        {{phQuartz, "Plechov et al 2023"}, true, 0.01, {1, O}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.m.name + " " + std::string(Phase_Names[r.m.phase]));
        const TModel& m = Member(r.m.phase, r.m.name);
        EXPECT_EQ(m.inUseDefault, r.def);
        EXPECT_EQ(m.Taccur, r.Taccur);
        EXPECT_FALSE(m.inCalculations_MLA);
        EXPECT_EQ(m.type_id, TModel_type::Mineral_Melt);
        for (int p = 0; p <= MineralsNo; ++p) EXPECT_EQ(m.Phases[p], p == r.m.phase);
        for (int e = 1; e <= FullElementsNo; ++e)
            EXPECT_EQ(m.Majors_Set[e], std::find(r.majors.begin(), r.majors.end(), e) != r.majors.end()) << e;
    }
    const TModel& plechov = Member(phQuartz, "Plechov et al 2023");
    EXPECT_TRUE(plechov.pressure_allow);
    EXPECT_TRUE(plechov.h2o_allow);
}
#pragma GCC diagnostic pop

// ---------------------------------------------------------------------------
// Plechov et al. 2023 quartz

namespace {

// A fluid model that saturates the melt it finds by name with a fixed H, or
// with the H of a list in turn; it records the H of the melt and of the first
// analysis it was handed.
class FakeFluid : public TModel {
public:
    std::vector<double> Hsat = {0.5};
    int calls = 0;
    std::string message;  // appended to ErrorMessage at every call
    std::vector<double> meltH, firstH, T;
    std::vector<std::vector<std::string>> phases;  // of the assemblage handed over
    bool get_Melt_Volatiles_at_Sat(TAssemblage& A, double t, double&, double&, int) override {
        const int m = GetPhaseIndex(A, "Melt");
        meltH.push_back(A.Data[static_cast<std::size_t>(m)].Volatiles[vH].value);
        firstH.push_back(A.Data[0].Volatiles[vH].value);
        phases.emplace_back();
        for (const TAnalysis& a : A.Data) phases.back().push_back(a.Phase);
        T.push_back(t);
        A.Data[static_cast<std::size_t>(m)].Volatiles[vH].value = Hsat[static_cast<std::size_t>(calls) % Hsat.size()];
        ++calls;
        ErrorMessage += message;
        return true;
    }
};

class PlechovTest : public test::MineralModelTest {
protected:
    void SetUp() override {
        MineralModelTest::SetUp();
        Calc_Fractionation_Models[phFluid] = &fluid;
    }
    void TearDown() override {
        MineralModelTest::TearDown();
    }
    TModelQuartz_Plechov2023& Model() {
        return dynamic_cast<TModelQuartz_Plechov2023&>(Member(phQuartz, "Plechov et al 2023"));
    }
    TAssemblage Melt(double H) {
        TAnalysis melt = MeltAtoms();
        melt.Volatiles[vH].value = H;
        return Assemblage(melt, 2000);
    }
    static constexpr double T0 = 1125.028972804819;  // at 2000 bar, by hand
    FakeFluid fluid;
};

}  // namespace

TEST_F(PlechovTest, WithoutAFluidModelTheLiquidusIsTheDryFormula) {
    Calc_Fractionation_Models[phFluid] = nullptr;
    EXPECT_NEAR(Liquidus(Model(), Melt(0.3)), T0, 1e-9);
    EXPECT_EQ(fluid.calls, 0);
}

TEST_F(PlechovTest, AFluidSaturatedRunTakesTheFullLoweringInTwoPasses) {
    Calc_Param.H2Osaturated = true;
    EXPECT_NEAR(Liquidus(Model(), Melt(0.1)), T0 - 342.73031, 1e-9);
    EXPECT_EQ(fluid.calls, 2);  // G is fixed at 1, and still each pass saturates the copy
    EXPECT_EQ(Model().Passes, 2);
    EXPECT_TRUE(Model().Error_Message.empty());
}

TEST_F(PlechovTest, ADryMeltStaysAtTheDryLiquidusAfterOnePass) {
    EXPECT_NEAR(Liquidus(Model(), Melt(0)), T0, 1e-9);
    EXPECT_EQ(fluid.calls, 1);
    // The fluid model got a melt with the floor of H.
    EXPECT_EQ(fluid.meltH[0], 0.01);
}

TEST_F(PlechovTest, AHalfSaturatedMeltConverges) {
    // G = 0.25 / 0.5 from the first pass on.
    EXPECT_NEAR(Liquidus(Model(), Melt(0.25)), T0 - 342.73031 * 0.5, 1e-9);
    EXPECT_EQ(fluid.calls, 2);
    EXPECT_NEAR(fluid.T[0], T0, 1e-9);
}

TEST_F(PlechovTest, ALoopThatDoesNotSettleIsSaturatedInItsTwelfthPassAndSaysSo) {
    fluid.Hsat = {1.0, 0.5};  // G alternates between 0.3 and 0.6
    EXPECT_NEAR(Liquidus(Model(), Melt(0.3)), T0 - 342.73031, 1e-9);
    EXPECT_EQ(Model().Passes, 13);
    EXPECT_EQ(Model().Error_Message, "Exit from TModelQuartz_Plechov2023.Get_Temperature by the number of cycles 13.");
}

// Every pass saturates the copy, also once G is 1: the fluid model's call
// may change its state or fail, and the same assemblage asked again is
// saturated again, with its messages. Both ways alike; a crystal the
// saturation never reads changes nothing.
TEST_F(PlechovTest, EveryPassOfEveryCallSaturatesBothWays) {
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "shortcuts on" : "shortcuts off");
        SetShortcutsOn(on);
        TModelQuartz_Plechov2023& m = Model();
        fluid.calls = 0;
        fluid.Hsat = {0.5};
        // G = 0.6 / 0.5 >= 1 in the first pass, and the second pass saturates too.
        EXPECT_NEAR(Liquidus(m, Melt(0.6)), T0 - 342.73031, 1e-9);
        EXPECT_EQ(m.Passes, 2);
        EXPECT_EQ(fluid.calls, 2);
        // A loop forced to G = 1 after its tenth pass saturates in all 13 passes.
        fluid.calls = 0;
        fluid.Hsat = {1.0, 0.5};
        fluid.message = "Cannot determine;";
        ErrorMessage.clear();
        const TAssemblage s = Melt(0.3);
        const double first = Liquidus(m, s);
        EXPECT_EQ(m.Passes, 13);
        EXPECT_EQ(fluid.calls, 13);
        m.Error_Message.clear();
        TAssemblage withOlivine = s;
        withOlivine.Data.push_back(NewAnalysis("Olivine", "S1"));
        EXPECT_EQ(Liquidus(m, withOlivine), first);
        EXPECT_EQ(fluid.calls, 26);
        EXPECT_EQ(m.Error_Message, "Exit from TModelQuartz_Plechov2023.Get_Temperature by the number of cycles 13.");
        std::string messages;
        for (int k = 0; k < 26; ++k) messages += "Cannot determine;";
        EXPECT_EQ(ErrorMessage, messages);
        fluid.message.clear();
        ErrorMessage.clear();
    }
    SetShortcutsOn(true);
}

TEST_F(PlechovTest, TheWaterFloorGoesToTheMeltWhereverItStands) {
    TAssemblage s = Melt(0);
    TAnalysis olivine = NewAnalysis("Olivine", "S1");
    olivine.Volatiles[vH].value = 0;
    s.Data.insert(s.Data.begin(), olivine);  // the melt is not the first analysis
    TAnalysis water = NewAnalysis("Fluid", "S1");
    s.Data.insert(s.Data.begin(), water);  // nor the second, after the fluid
    const test::TScopedShortcuts shortcuts(true);
    Liquidus(Model(), s);
    ASSERT_GE(fluid.calls, 1);
    EXPECT_EQ(fluid.meltH[0], 0.01);
    EXPECT_EQ(fluid.firstH[0], 0.0);  // the fluid keeps its H
    // Shortcut on, the saturation is handed the fluid and the melt, in their
    // order, and no crystal; off, the whole copy.
    EXPECT_EQ(fluid.phases[0], (std::vector<std::string>{"Fluid", "Melt"}));
    shortcuts.Set(false);
    fluid.phases.clear();
    Liquidus(Model(), s);
    EXPECT_EQ(fluid.meltH[0], 0.01);
    EXPECT_EQ(fluid.phases[0], (std::vector<std::string>{"Fluid", "Olivine", "Melt"}));
}

TEST_F(NathanVanKirkTest, AMeltTheExchangeRuleGivesNoValueForEndsTheCalculationOfTheSample) {
    auto noFeO = AndesiteAtoms;
    noFeO[4] = 0;
    for (const Who& w : {Who{phOlivine, "Nathan & VanKirk 1978"}, Who{phOrthopyroxene, "Natan & VanKirk 1978"},
                         Who{phClinopyroxene, "Nathan & VanKirk 1978"}}) {
        SCOPED_TRACE(w.name);
        ErrorMessage.clear();
        TAssemblage s = Assemblage(MeltAtoms(noFeO));
        double p = 0;
        EXPECT_THROW(Member(w.phase, w.name).Get_Mineral_Composition(s, 1300, p), FatalError);
        EXPECT_EQ(ErrorMessage.rfind("Get_Mineral_Composition: the " + std::string(Phase_Names[w.phase]) + " model " +
                                         w.name + " gives no valid composition for the melt of sample S1",
                                     0),
                  0u);
        EXPECT_EQ(s.Data.size(), 1u);
    }
}
