// The spinel, ilmenite and magnetite models. Expected numbers are worked by
// hand (python) on the test melt of mineral_test_support.h.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/shortcuts.h"
#include "minerals/mineral_test_support.h"
#include "models/melt/buffers.h"
#include "models/melt/oxidation_models.h"
#include "models/minerals/ilmenite.h"
#include "models/minerals/magnetite.h"
#include "models/minerals/spinel.h"

using namespace klv;
using klv::test::AndesiteAtoms;

namespace {

class OxideTest : public test::MineralModelTest {
protected:
    void SetUp() override {
        MineralModelTest::SetUp();
        TFugacity_control& f = Calc_Param.fugacity;
        f.ModFor_Fe_Oxidation = dynamic_cast<TOxidationModel*>(
            MeltOxidationModels->getByName(TModelOxidation_Borisov2018::ModelName));
        f.NBuf = Buffer("QFM");
        redox_.FO2Init(Calc_Param);
    }
    void TearDown() override {
        MineralModelTest::TearDown();
    }
    static TBufferModel* Buffer(std::string_view name) {
        return dynamic_cast<TBufferModel*>(BufferModels->getItem(name));
    }
    static std::array<double, 12> WithoutFerricIron() {
        auto a = AndesiteAtoms;
        a[4] += a[3];
        a[3] = 0;
        return a;
    }
};

// An olivine model whose liquidus call fails.
class FailingOlivine : public TModel {
public:
    void Get_Temperature(const TAssemblage&, std::string_view, double&) override {
        throw std::runtime_error("olivine failed");
    }
};

}  // namespace

// ---- Ariskin & Barmina 1999 ------------------------------------------------------

TEST_F(OxideTest, AriskinBarminaMagnetiteCompositionAtTheCurrentLgfO2) {
    TModel& m = Member(phMagnetite, "Ariskin & Barmina 1999");
    TAssemblage s = Assemblage(MeltAtoms());
    Current_LgfO2 = -9;
    double mgn = 0;
    m.Get_Mineral_Composition(s, 1400, mgn);
    EXPECT_NEAR(mgn, 0.30729001102551007, 1e-12);
    const TAnalysis mt = GetPhaseAnalysis(s, "Magnetite");
    EXPECT_NEAR(mt.Val[oFe2O3], 0.3079312381456133, 1e-12);
    EXPECT_NEAR(mt.Val[oTiO2], 0.08187189020231489, 1e-12);
    EXPECT_NEAR(mt.Volatiles[vO].value, 1.899711180549758, 1e-12);
    EXPECT_NEAR(GramsOf(mt), 100, 1e-9);
    for (int i : {oSiO2, oMnO, oCaO, oNa2O, oK2O, oP2O5, oCr2O3}) EXPECT_TRUE(mt.Und[i]) << i;
    for (int i : {oTiO2, oAl2O3, oFe2O3, oFeO, oMgO}) EXPECT_FALSE(mt.Und[i]) << i;
    EXPECT_EQ(Current_LgfO2, -9);  // read, not written
    // Another lg fO2, another magnetite.
    Current_LgfO2 = -7;
    double other = 0;
    m.Get_Mineral_Composition(s, 1400, other);
    EXPECT_NE(other, mgn);
}

TEST_F(OxideTest, AriskinBarminaWithoutFerricIronTakesTheLowLgfO2AndFerrousIronForBothTerms) {
    TAssemblage s = Assemblage(MeltAtoms(WithoutFerricIron()));
    Current_LgfO2 = -9;
    double mgn = 0;
    Member(phMagnetite, "Ariskin & Barmina 1999").Get_Mineral_Composition(s, 1300, mgn);
    EXPECT_EQ(Current_LgfO2, -30);
    EXPECT_NEAR(mgn, 0.048294440854087545, 1e-12);
    const TAnalysis mt = GetPhaseAnalysis(s, "Magnetite");
    EXPECT_GT(mt.Val[oFe2O3], 0);  // from the ferrous iron alone
}

TEST_F(OxideTest, AriskinBarminaLiquidiAndTheirLgfO2) {
    // Without ferric iron the lg fO2 is -30 at every trial: the liquidus is the
    // root of a closed residual.
    const TAssemblage dry = Assemblage(MeltAtoms(WithoutFerricIron()));
    EXPECT_NEAR(Liquidus(Member(phIlmenite, "Ariskin & Barmina 1999"), dry), 1078.1149325774336, 0.002);
    EXPECT_NEAR(Liquidus(Member(phMagnetite, "Ariskin & Barmina 1999"), dry), 1344.4007794950153, 0.0002);

    // With both iron species: the ilmenite leaves the lg fO2 of its last trial
    // in Current_LgfO2, the magnetite leaves it alone.
    const TAssemblage s = Assemblage(MeltAtoms());
    Current_LgfO2 = 123;
    TModel& mt = Member(phMagnetite, "Ariskin & Barmina 1999");
    const double Tmt = Liquidus(mt, s);
    EXPECT_EQ(Current_LgfO2, 123);
    EXPECT_FALSE(mt.Flag_FindSolution);
    EXPECT_GT(Tmt, 1000);
    EXPECT_LT(Tmt, 1800);
    const double Til = Liquidus(Member(phIlmenite, "Ariskin & Barmina 1999"), s);
    TAnalysis melt = s.Data[0];
    redox_.SumFO2Calc(melt, Calc_Param);
    EXPECT_NEAR(Current_LgfO2, redox_.FO2Calc(melt, Til, Calc_Param, 1), 1e-4);
}

TEST_F(OxideTest, AriskinBarminaSolveUsesTheTermsOfItsOwnMeltOnly) {
    // The melt's terms are taken once per solve: each liquidus is the root of
    // the residual of its own melt, whatever melt was solved before.
    const TAssemblage s = Assemblage(MeltAtoms());
    auto other = AndesiteAtoms;
    other[4] *= 1.5;  // more FeO
    const TAssemblage s2 = Assemblage(MeltAtoms(other));
    for (const char* phase : {"Ilmenite", "Magnetite"}) {
        SCOPED_TRACE(phase);
        TModel& m = Member(std::string(phase) == "Ilmenite" ? phIlmenite : phMagnetite, "Ariskin & Barmina 1999");
        const double T1 = Liquidus(m, s);
        const double T2 = Liquidus(m, s2);
        EXPECT_NE(T1, T2);
        EXPECT_EQ(Liquidus(m, s), T1);
        // The residual asked for outside a solve reads the melt it is given.
        for (const auto& [A, T] : {std::pair{&s, T1}, std::pair{&s2, T2}}) {
            double below = T - 0.01, above = T + 0.01;
            m.Flag_FindSolution = true;
            m.Get_Temperature(*A, "Fr", below);
            m.Get_Temperature(*A, "Fr", above);
            m.Flag_FindSolution = false;
            EXPECT_LT(below * above, 0);  // the root lies between
        }
    }
}

// Every mineral-melt member, one after another on two melts at two
// pressures, gives the same liquidus, lg fO2 left behind, messages and
// mineral to the bit with the shortcuts on (the melt's terms taken once per
// solve) as off (the melt read at every trial temperature).
TEST_F(OxideTest, EveryMineralMemberIsTheSameBothWays) {
    auto ferrous = AndesiteAtoms;
    ferrous[4] *= 1.5;  // more FeO
    const TAssemblage melts[] = {Assemblage(MeltAtoms(), 1), Assemblage(MeltAtoms(ferrous), 5000)};
    std::vector<double> numbers[2];
    std::string texts[2];
    for (const bool on : {true, false}) {
        SetShortcutsOn(on);
        BeginAnalysis();
        std::vector<double>& n = numbers[on ? 0 : 1];
        std::string& t = texts[on ? 0 : 1];
        for (int phase = 1; phase <= MineralsNo; ++phase)
            for (const auto& member : PhaseModels(phase).models()) {
                auto* m = dynamic_cast<TModel*>(member.get());
                if (m == nullptr) continue;
                for (const TAssemblage& s : melts) {
                    t += m->name + ": ";
                    Current_LgfO2 = -8;
                    ErrorMessage.clear();
                    try {
                        const double T = Liquidus(*m, s);
                        n.insert(n.end(), {T, Current_LgfO2, static_cast<double>(m->NoRootFound)});
                        TAssemblage copy = s;
                        double x = 0;
                        m->Get_Mineral_Composition(copy, T, x);
                        n.push_back(x);
                        for (const TAnalysis& a : copy.Data) {
                            n.insert(n.end(), a.Val.begin(), a.Val.end());
                            n.push_back(a.Volatiles[vO].value);
                        }
                    } catch (const std::exception& e) {
                        t += std::string("failed: ") + e.what() + " ";
                    }
                    t += ErrorMessage + "|" + m->Error_Message + "\n";
                    m->Error_Message.clear();
                }
            }
    }
    SetShortcutsOn(true);
    ASSERT_EQ(numbers[0].size(), numbers[1].size());
    for (std::size_t k = 0; k < numbers[0].size(); ++k)
        if (!(std::isnan(numbers[0][k]) && std::isnan(numbers[1][k]))) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(numbers[0][k]), std::bit_cast<std::uint64_t>(numbers[1][k]))
                << k << ": " << numbers[0][k] << " against " << numbers[1][k];
        }
    EXPECT_EQ(texts[0], texts[1]);
}

// ---- Nielsen 1985 ilmenite ---------------------------------------------------------------

TEST_F(OxideTest, NielsenIlmenite) {
    TModel& m = Member(phIlmenite, "Nielsen 1985");
    TAssemblage s = Assemblage(MeltAtoms());
    EXPECT_NEAR(Liquidus(m, s), 1033.4729320800243, 0.002);
    double mgn = 0, again = 0;
    m.Get_Mineral_Composition(s, 1000, mgn);
    const TAnalysis il = GetPhaseAnalysis(s, "Ilmenite");
    m.Get_Mineral_Composition(s, 1500, again);
    EXPECT_EQ(again, mgn);  // the temperature plays no part
    EXPECT_NEAR(mgn, 0.3245478036175711, 1e-12);
    // Ti is half the formula, Fe2 + Mg + Cr the other half.
    EXPECT_NEAR(il.Val[oTiO2], il.Val[oFeO] + il.Val[oMgO] + il.Val[oCr2O3], 1e-14);
    EXPECT_NEAR(GramsOf(il), 100, 1e-9);
}

TEST_F(OxideTest, NielsenIlmeniteReplacesAFatalErrorOfItsSolve) {
    auto alkaline = AndesiteAtoms;
    alkaline[8] = 0.4;  // Na + K above Al: the Ariskin fractions refuse the melt
    TModel& m = Member(phIlmenite, "Nielsen 1985");
    try {
        Liquidus(m, Assemblage(MeltAtoms(alkaline)));
        FAIL() << "no FatalError";
    } catch (const FatalError& e) {
        EXPECT_STREQ(e.what(), "Error Message");
    }
    EXPECT_FALSE(m.Flag_FindSolution);
    EXPECT_NE(ErrorMessage.find("Negative X(Aluminium) in the melt."), std::string::npos);
}

// ---- Nielsen 1985 spinel -----------------------------------------------------------------

TEST_F(OxideTest, NielsenSpinelStepSearch) {
    TModel& m = Member(phSpinel, "Nielsen 1985");
    TAssemblage s = Assemblage(MeltAtoms());
    EXPECT_EQ(Liquidus(m, s), 1586);  // 118 residuals, by hand
    EXPECT_TRUE(m.Error_Message.empty());
    double Crn = 0;
    m.Get_Mineral_Composition(s, 1586, Crn);
    EXPECT_NEAR(Crn, 0.2618917078210267, 1e-12);
    const TAnalysis spl = GetPhaseAnalysis(s, "Spinel");
    EXPECT_NEAR(GramsOf(spl), 100, 1e-9);
    for (int i : {oSiO2, oCaO, oNa2O, oK2O, oP2O5}) EXPECT_TRUE(spl.Und[i]) << i;
}

TEST_F(OxideTest, NielsenSpinelSearchWithASteadySignEndsAfter301Residuals) {
    int evaluations = 0;
    bool capped = false;
    const auto rising = [](double T) { return 1 + 0.001 * T; };     // positive: steps down
    const auto falling = [](double T) { return -1 - 0.001 * T; };  // negative: steps up
    EXPECT_EQ(TModelSpinel_Nielsen1985::StepSearch(rising, 1350, 0.0005, evaluations, capped), 748);
    EXPECT_EQ(evaluations, 301);
    EXPECT_TRUE(capped);
    EXPECT_EQ(TModelSpinel_Nielsen1985::StepSearch(falling, 1350, 0.0005, evaluations, capped), 1952);
    EXPECT_TRUE(capped);
    // A residual that stops changing ends the search after its 101st evaluation.
    EXPECT_EQ(TModelSpinel_Nielsen1985::StepSearch([](double) { return 1.0; }, 1350, 0.0005, evaluations, capped),
              1350 - 2 * 101);
    EXPECT_EQ(evaluations, 101);
    EXPECT_FALSE(capped);
}

// ---- Ariskin & Nikolaev 1996 spinel -------------------------------------------------------

TEST_F(OxideTest, AriskinNikolaevWithoutChromiumIsExcludedWithItsMessage) {
    auto noCr = AndesiteAtoms;
    noCr[11] = 0;
    TModel& m = Member(phSpinel, "Ariskin & Nikolaev 1996");
    double T = 0;
    EXPECT_THROW(m.Get_Temperature(Assemblage(MeltAtoms(noCr)), "Fr", T), EModelError_GetT);
    EXPECT_EQ(m.Error_Message,
              "Unrealistic spinel composition in the Ariskin & Nikolaev 1996 model. Spinel is excluded from "
              "calculations.");
    EXPECT_EQ(Calc_Fractionation_Models[phOlivine], nullptr);
}

TEST_F(OxideTest, AriskinNikolaevOnTheIronFreeBufferKeepsItsIronFerrous) {
    Calc_Param.fugacity.NBuf = Buffer("Fe3=0");
    TModel& m = Member(phSpinel, "Ariskin & Nikolaev 1996");
    TAssemblage s = Assemblage(MeltAtoms(WithoutFerricIron()));
    Current_LgfO2 = 5;
    EXPECT_NEAR(Liquidus(m, s), 1705.1963767050347, 1e-9);  // 16 passes at lg fO2 -20, by hand
    EXPECT_EQ(Current_LgfO2, -20);
    EXPECT_TRUE(m.Error_Message.empty());
    double Crn = 0;
    m.Get_Mineral_Composition(s, 1400, Crn);
    EXPECT_NEAR(Crn, 0.08775764335391974, 1e-12);
    EXPECT_EQ(Current_LgfO2, -20);
    const TAnalysis spl = GetPhaseAnalysis(s, "Spinel");
    EXPECT_EQ(spl.Val[oFe2O3], 0.0);
    EXPECT_NEAR(GramsOf(spl), 100, 1e-9);
    EXPECT_EQ(Calc_Fractionation_Models[phOlivine], nullptr);
    EXPECT_EQ(GetPhaseIndex(s, "Olivine"), -1);  // the olivine step works on a copy
}

TEST_F(OxideTest, AriskinNikolaevAfter101PassesTakesTheMeanOfItsLastTwoIteratesWithANotice) {
    // A slowly settling melt (by hand: 101 passes, last change 0.0104 K).
    Calc_Param.fugacity.NBuf = Buffer("Fe3=0");
    auto atoms = WithoutFerricIron();
    atoms[1] = 0.03;
    TModelSpinel_Ariskin_Nikolaev1996& m =
        dynamic_cast<TModelSpinel_Ariskin_Nikolaev1996&>(Member(phSpinel, "Ariskin & Nikolaev 1996"));
    EXPECT_NEAR(Liquidus(m, Assemblage(MeltAtoms(atoms))), 325.7194475942424, 1e-6);
    EXPECT_EQ(m.Passes, 101);
    EXPECT_EQ(m.Error_Message,
              "Could not reach the target difference between the old and new T values for Spinel (Ariskin & Nikolaev "
              "1996 model) in 100 cycles. The T value is approximated during this step. dT(oC) =0.0");
}

TEST(AriskinNikolaevNotice, GivesTheLastChangeToFourDigitsAndOneDecimal) {
    const std::string head(TModelSpinel_Ariskin_Nikolaev1996::CyclesMessage);
    const struct {
        double dT;
        const char* shown;
    } cases[] = {{1234.56, "1235.0"}, {0.0104, "0.0"}, {12.34, "12.3"}};
    for (const auto& c : cases)
        EXPECT_EQ(TModelSpinel_Ariskin_Nikolaev1996::CyclesNotice(c.dT), head + c.shown) << c.dT;
}

TEST_F(OxideTest, AriskinNikolaevWithRedoxWritesTheLgfO2OfItsLastPass) {
    TModel& m = Member(phSpinel, "Ariskin & Nikolaev 1996");
    TAssemblage s = Assemblage(MeltAtoms());
    Current_LgfO2 = 5;
    const double T = Liquidus(m, s);
    EXPECT_TRUE(std::isfinite(T));
    EXPECT_NE(Current_LgfO2, 5);
    // The lg fO2 of the QFM buffer at about that temperature.
    EXPECT_NEAR(Current_LgfO2, Buffer("QFM")->getLgfO2FromBuffer(0, T, 1), 0.01);
}

TEST_F(OxideTest, TheRunsOlivineSlotIsGivenBackWhateverTheOlivineStepDoes) {
    TModel& m = Member(phSpinel, "Ariskin & Nikolaev 1996");
    double T = 0, Crn = 0;

    // No olivine chosen, and the temporary one fails (the assemblage has no melt).
    TAssemblage noMelt;
    noMelt.Name = "S1";
    noMelt.Data.push_back(NewAnalysis("Olivine", "S1"));
    EXPECT_THROW(m.Get_Temperature(noMelt, "Fr", T), ERangeError);
    EXPECT_EQ(Calc_Fractionation_Models[phOlivine], nullptr);
    EXPECT_THROW(m.Get_Mineral_Composition(noMelt, 1400, Crn), ERangeError);
    EXPECT_EQ(Calc_Fractionation_Models[phOlivine], nullptr);

    // The run's chosen olivine model fails: its exception reaches the caller
    // unchanged and the model stays chosen.
    FailingOlivine failing;
    Calc_Fractionation_Models[phOlivine] = &failing;
    TAssemblage s = Assemblage(MeltAtoms());
    try {
        m.Get_Temperature(s, "Fr", T);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "olivine failed");
    }
    EXPECT_EQ(Calc_Fractionation_Models[phOlivine], &failing);
    EXPECT_THROW(m.Get_Mineral_Composition(s, 1400, Crn), std::runtime_error);
    EXPECT_EQ(Calc_Fractionation_Models[phOlivine], &failing);

    // The temporary model is in the slot only during the olivine step.
    Calc_Fractionation_Models[phOlivine] = nullptr;
    {
        const TTemporaryOlivineModel olivine;
        EXPECT_EQ(Calc_Fractionation_Models[phOlivine], &olivine.Model());
        EXPECT_EQ(olivine.Model().name, "Ford et al. 1983");
    }
    EXPECT_EQ(Calc_Fractionation_Models[phOlivine], nullptr);
}

TEST_F(OxideTest, SetsAndMembersCarryTheirSettings) {
    struct Row {
        int phase;
        std::string name;
        bool def;
        double Taccur;
    };
    const std::vector<Row> rows = {
        {phSpinel, "Ariskin & Nikolaev 1996", true, 0.001}, {phSpinel, "Nielsen 1985", false, 0.0005},
        {phIlmenite, "Ariskin & Barmina 1999", true, 0.001}, {phIlmenite, "Nielsen 1985", false, 0.001},
        {phMagnetite, "Ariskin & Barmina 1999", true, 0.0001},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const TModel& m = Member(r.phase, r.name);
        EXPECT_EQ(m.inUseDefault, r.def);
        EXPECT_EQ(m.Taccur, r.Taccur);
        EXPECT_FALSE(m.pressure_allow);
        EXPECT_FALSE(m.h2o_allow);
        EXPECT_FALSE(m.trace_allow);
        EXPECT_FALSE(m.inCalculations_MLA);
        for (int p = 0; p <= MineralsNo; ++p) EXPECT_EQ(m.Phases[p], p == r.phase);
        const bool spinel = r.phase == phSpinel;
        EXPECT_EQ(m.Majors_Set[FullElementOfOxide(oCr2O3)], spinel);
        EXPECT_EQ(m.Majors_Set[FullElementOfOxide(oTiO2)], r.phase == phIlmenite);
        EXPECT_TRUE(m.Majors_Set[FullElementOfOxide(oFeO)]);
        EXPECT_TRUE(m.Majors_Set[FullElementOfVolatile(vO)]);
    }
}
