// Plagioclase-melt models. Expected numbers come from the published equations
// worked by hand (python) on a basalt and an andesite, or from the worked
// values of the model descriptions.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/assemblage.h"
#include "core/model_registry.h"
#include "program/model_registry.h"
#include "core/mole_conversions.h"
#include "core/program_state.h"
#include "core/window_link_recorder.h"
#include "models/minerals/plagioclase.h"

using namespace klv;

namespace {

// Oxide wt% (SiO2 ... Cr2O3).
using Oxides = std::array<double, 12>;
const Oxides kBasalt = {49.5, 1.2, 16.0, 1.5, 8.0, 0.17, 8.5, 11.5, 2.6, 0.3, 0.15, 0.05};
const Oxides kAndesite = {59.0, 0.8, 17.0, 2.0, 4.5, 0.12, 3.5, 6.5, 3.8, 1.6, 0.2, 0.0};

const std::vector<std::string> kMemberOrder = {
    "Danyushevsky 2001",    "Pletchov & Gerya 1998",  "Ariskin et al. 1993", "Langmuir et al. 1992",
    "Ariskin Barmina 1990", "Weaver & Langmuir 1990", "Nielsen 1985",        "Nielsen & Dungan 1983",
    "Drake 1976",           "Nathan & VanKirk 1978",  "Bychkov et al. 2023"};

// The melt in atom form: the oxides and H2O normalised to 100 g, each oxide
// turned into its cations, the H of the H2O and the oxygen of both.
TAnalysis Melt(const Oxides& ox, double H2O = 0.0) {
    TAnalysis a = NewAnalysis(Phase_Names[phMelt], "S1");
    double total = H2O;
    for (double v : ox) total += v;
    double O = 0;
    for (int i = 1; i <= ElementsNo; ++i) {
        a.Val[i] = ox[i - 1] * 100 / total / (Cation_AtWt[i] + 16.0 * Oxygen_per_Cation[i]);
        O += a.Val[i] * Oxygen_per_Cation[i];
    }
    a.Volatiles[vH].value = H2O * 100 / total / 9.008;
    a.Volatiles[vO].value = O + a.Volatiles[vH].value / 2;
    return a;
}

TAssemblage Assemblage(const TAnalysis& melt, double Pbar = 1.0) {
    TAssemblage s;
    s.Name = "S1";
    s.Parameters.pressure.value = Pbar;
    s.Data.push_back(melt);
    return s;
}

// The stored plagioclase per eight oxygens.
TAnalysisNumbers PerEightOxygens(const TAnalysis& p) {
    TAnalysisNumbers n = p.Val;
    for (double& v : n) v *= 8 / p.Volatiles[vO].value;
    return n;
}

double GramsOf(const TAnalysis& p) {
    double g = p.Volatiles[vO].value * 16.0;
    for (int i = 1; i <= ElementsNo; ++i) g += p.Val[i] * Cation_AtWt[i];
    return g;
}

double OxygenOf(const TAnalysis& p) {
    double o = 0;
    for (int i = 1; i <= ElementsNo; ++i) o += p.Val[i] * Oxygen_per_Cation[i];
    return o;
}

const TAnalysis& StoredPlagioclase(const TAssemblage& s) {
    const int i = GetPhaseIndex(s, Phase_Names[phPlagioclase]);
    if (i < 0) throw std::logic_error("no plagioclase stored");
    return s.Data[static_cast<std::size_t>(i)];
}

// Checks what every stored plagioclase shares: its name, 100 g with the
// oxygen of its oxides, the tetrahedral (Si, Al, Fe3+) and the large-cation
// (Ca, Na, Mg, Fe2+) sites full, and the oxides no member determines flagged.
void ExpectPlagioclaseShape(const TAnalysis& p) {
    EXPECT_EQ(p.Phase, "Plagioclase");
    EXPECT_EQ(p.Name, "S1");
    EXPECT_NEAR(GramsOf(p), 100.0, 1e-10);
    EXPECT_NEAR(p.Volatiles[vO].value, OxygenOf(p), 1e-12);
    const TAnalysisNumbers n = PerEightOxygens(p);
    EXPECT_NEAR(n[oSiO2] + n[oAl2O3] + n[oFe2O3], 4.0, 1e-12);
    EXPECT_NEAR(n[oCaO] + n[oNa2O] + n[oMgO] + n[oFeO], 1.0, 1e-12);
    for (int i : {oTiO2, oMnO, oK2O, oP2O5, oCr2O3}) {
        EXPECT_TRUE(p.Und[i]) << i;
        EXPECT_EQ(p.Val[i], 0.0) << i;
    }
    for (int i : {oSiO2, oAl2O3, oCaO, oNa2O}) EXPECT_FALSE(p.Und[i]) << i;
}

class PlagioclaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        FillTemplates();
        previous_ = MoleConversions;
        MoleConversions = &conversions_;
        CreateModelRegistry();
        Calc_Param = TParameters{};
        Calc_Options = TOptions{};
        Calc_SetofMineralOptions = TSetOfMineralOptions{};
        BeginAnalysis();
    }
    void TearDown() override {
        FreeModelRegistry();
        MoleConversions = previous_;
    }

    TModel& Member(const std::string& name) {
        TModel* m = PhaseModels(phPlagioclase).getModelByName(name);
        if (m == nullptr) throw std::logic_error("no member " + name);
        return *m;
    }

    static double Liquidus(TModel& m, const TAssemblage& s, std::string_view caller = "Fr") {
        double T = 0;
        m.Get_Temperature(s, caller, T);
        return T;
    }

    TMoleConversions conversions_;
    TMoleConversions* previous_ = nullptr;
};

}  // namespace

// ---- the set ------------------------------------------------------------------------------

TEST_F(PlagioclaseTest, SetHoldsItsMembersInOrderWithTheirNamesAndFlags) {
    TSetOfModels& set = PhaseModels(phPlagioclase);
    EXPECT_NE(dynamic_cast<TModelPlagioclase*>(&set), nullptr);
    EXPECT_EQ(set.name, "Plagioclase");
    EXPECT_EQ(set.nameShort, "Plg");
    // Every member present keeps its place in the full list.
    std::size_t next = 0;
    for (const auto& m : set.models()) {
        while (next < kMemberOrder.size() && kMemberOrder[next] != m->name) ++next;
        ASSERT_LT(next, kMemberOrder.size()) << m->name << " out of order";
        ++next;
    }
    EXPECT_EQ(set.item(0)->name, "Danyushevsky 2001");

    struct Row {
        std::string name, shortName;
        bool def, p, h2o;
        double Taccur;
    };
    const std::vector<Row> rows = {{"Danyushevsky 2001", "Danyus01", false, true, true, 0.001},
                                   {"Pletchov & Gerya 1998", "Plech98 ", false, false, true, 0.001},
                                   {"Ariskin et al. 1993", "Arisk93 ", true, true, false, 0.001},
                                   {"Langmuir et al. 1992", "Langm92 ", false, true, false, 0.001},
                                   {"Ariskin Barmina 1990", "Arisk90 ", false, false, false, 0.001},
                                   {"Weaver & Langmuir 1990", "Weaver90", false, false, false, 0.001},
                                   {"Nielsen 1985", "Niels85 ", false, false, false, 0.01},
                                   {"Nielsen & Dungan 1983", "Niels83 ", false, false, false, 0.001},
                                   {"Drake 1976", "Drake76 ", false, false, false, 0.001},
                                   {"Waters & Lange 2015", "Waters15", false, false, false, 0.01}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TModel& m = r.name == "Waters & Lange 2015" ? WatersLangeModel() : Member(r.name);
        EXPECT_EQ(m.name, r.name);
        EXPECT_EQ(m.nameShort, r.shortName);
        EXPECT_EQ(m.inUseDefault, r.def);
        EXPECT_FALSE(m.inCalculations_MLA);
        EXPECT_EQ(m.pressure_allow, r.p);
        EXPECT_EQ(m.h2o_allow, r.h2o);
        EXPECT_FALSE(m.trace_allow);
        EXPECT_DOUBLE_EQ(m.Taccur, r.Taccur);
        EXPECT_EQ(m.type_id, TModel_type::Mineral_Melt);
        for (int p = 0; p <= MineralsNo; ++p) EXPECT_EQ(m.Phases[p], p == phPlagioclase);
        for (int e = 1; e <= FullElementsNo; ++e)
            EXPECT_EQ(m.Majors_Set[e], e == 1 || e == 3 || e == 8 || e == 9 || e == 61) << e;
    }
    // The hygrometer is never listed, and its slot 1 leaves T alone.
    EXPECT_EQ(set.getByName("Waters & Lange 2015"), nullptr);
    EXPECT_EQ(set.getByNameShort("Waters15"), nullptr);
    double T = 1234.5;
    WatersLangeModel().Get_Temperature(Assemblage(Melt(kBasalt)), "Fr", T);
    EXPECT_EQ(T, 1234.5);
}

TEST_F(PlagioclaseTest, EachSetCreatesAFreshHygrometer) {
    TModelPlagioclase_Waters_Lange_2015* before = &WatersLangeModel();
    EXPECT_EQ(before->AnPrevious(), -1.0);
    TModelPlagioclase another;
    EXPECT_NE(&another.Hygrometer(), before);
    EXPECT_EQ(another.Hygrometer().AnPrevious(), -1.0);
}

// ---- every member on a basalt and an andesite, dry and with 2 wt% H2O -------------------

TEST_F(PlagioclaseTest, EveryMemberGivesItsLiquidusAndStoresItsPlagioclase) {
    // The wet An rests on the melt's water saturation, tested with every
    // saturation model in PletchovWetAnWithEverySaturationModel.
    constexpr double kWaterSaturation = -1;
    struct Case {
        std::string name;
        Oxides melt;
        double H2O, T, An;
    };
    // Liquidus (K) and An at that liquidus, 1 bar.
    const std::vector<Case> cases = {
        {"Danyushevsky 2001", kBasalt, 0, 1487.315969, 0.76280499},
        {"Pletchov & Gerya 1998", kBasalt, 0, 1487.187446, 0.71835395},
        {"Ariskin et al. 1993", kBasalt, 0, 1487.187446, 0.77725767},
        {"Langmuir et al. 1992", kBasalt, 0, 1481.254654, 0.77683343},
        {"Ariskin Barmina 1990", kBasalt, 0, 1487.183420, 0.77726014},
        {"Weaver & Langmuir 1990", kBasalt, 0, 1490.262180, 0.75918431},
        {"Nielsen 1985", kBasalt, 0, 1468.792954, 0.68274085},
        {"Nielsen & Dungan 1983", kBasalt, 0, 1460.307227, 0.68539986},
        {"Drake 1976", kBasalt, 0, 1468.642788, 0.72699063},
        {"Danyushevsky 2001", kBasalt, 2, 1317.485144, 0.76280499},
        {"Pletchov & Gerya 1998", kBasalt, 2, 1388.636150, kWaterSaturation},
        {"Ariskin et al. 1993", kBasalt, 2, 1487.187446, 0.77725767},
        {"Langmuir et al. 1992", kBasalt, 2, 1481.254654, 0.77683343},
        {"Ariskin Barmina 1990", kBasalt, 2, 1487.183420, 0.77726014},
        {"Weaver & Langmuir 1990", kBasalt, 2, 1490.262180, 0.75918431},
        {"Nielsen 1985", kBasalt, 2, 1468.792954, 0.68274085},
        {"Nielsen & Dungan 1983", kBasalt, 2, 1460.307227, 0.68539986},
        {"Drake 1976", kBasalt, 2, 1468.642788, 0.72699063},
        {"Danyushevsky 2001", kAndesite, 0, 1500.942840, 0.69082579},
        {"Pletchov & Gerya 1998", kAndesite, 0, 1430.780640, 0.45749693},
        {"Ariskin et al. 1993", kAndesite, 0, 1430.780640, 0.59238720},
        {"Langmuir et al. 1992", kAndesite, 0, 1507.976186, 0.73110712},
        {"Ariskin Barmina 1990", kAndesite, 0, 1430.776260, 0.59239073},
        {"Weaver & Langmuir 1990", kAndesite, 0, 1519.145349, 0.71130456},
        {"Nielsen 1985", kAndesite, 0, 1509.363845, 0.72433243},
        {"Nielsen & Dungan 1983", kAndesite, 0, 1499.660869, 0.72494652},
        {"Drake 1976", kAndesite, 0, 1473.026573, 0.67384115},
        {"Danyushevsky 2001", kAndesite, 2, 1330.734361, 0.69082579},
        {"Pletchov & Gerya 1998", kAndesite, 2, 1331.790341, kWaterSaturation},
        {"Ariskin et al. 1993", kAndesite, 2, 1430.780640, 0.59238720},
        {"Langmuir et al. 1992", kAndesite, 2, 1507.976186, 0.73110712},
        {"Ariskin Barmina 1990", kAndesite, 2, 1430.776260, 0.59239073},
        {"Weaver & Langmuir 1990", kAndesite, 2, 1519.145349, 0.71130456},
        {"Nielsen 1985", kAndesite, 2, 1509.363845, 0.72433243},
        {"Nielsen & Dungan 1983", kAndesite, 2, 1499.660869, 0.72494652},
        {"Drake 1976", kAndesite, 2, 1473.026573, 0.67384115}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + (c.melt == kBasalt ? " basalt " : " andesite ") + std::to_string(c.H2O));
        TModel& m = Member(c.name);
        TAssemblage s = Assemblage(Melt(c.melt, c.H2O));
        const TAssemblage before = s;
        m.Error_Message.clear();
        const double T = Liquidus(m, s);
        EXPECT_NEAR(T, c.T, c.name == "Danyushevsky 2001" ? 0.002 : m.Taccur);
        EXPECT_FALSE(m.Flag_FindSolution);
        EXPECT_EQ(s, before);  // slot 1 only reads

        double an = 0;
        m.Get_Mineral_Composition(s, T, an);
        if (c.An == kWaterSaturation) {
            EXPECT_GT(an, 0.0);
            EXPECT_LT(an, 1.0);
        } else {
            EXPECT_NEAR(an, c.An, 2e-5);
        }
        EXPECT_EQ(m.Error_Message, "");
        ASSERT_EQ(s.Data.size(), 2u);
        EXPECT_EQ(s.Data[0], before.Data[0]);  // the melt is never changed
        const TAnalysis& p = s.Data[1];
        ExpectPlagioclaseShape(p);
        const TAnalysisNumbers n = PerEightOxygens(p);
        if (c.name == "Danyushevsky 2001") {
            // Ca and Na share the site with Mg; Fe3+ sits beside Si and Al.
            const double Mg = -0.180179 * an * an + 0.27914 * an - 0.08949;
            const double Fe3 = 0.147251 * an * an - 0.29122 * an + 0.1568;
            EXPECT_NEAR(n[oMgO], Mg, 1e-12);
            EXPECT_NEAR(n[oFe2O3], Fe3, 1e-12);
            EXPECT_NEAR(n[oCaO], an * (1 - Mg), 1e-12);
            EXPECT_FALSE(p.Und[oMgO]);
            EXPECT_FALSE(p.Und[oFe2O3]);
        } else {
            EXPECT_NEAR(n[oCaO], an, 1e-12);
            EXPECT_NEAR(n[oNa2O], 1 - an, 1e-12);
            EXPECT_NEAR(n[oSiO2], 3 - an, 1e-12);
            EXPECT_TRUE(p.Und[oMgO]);
            EXPECT_TRUE(p.Und[oFe2O3]);
        }
        EXPECT_TRUE(p.Und[oFeO]);  // no iron option
        EXPECT_EQ(p.Val[oFeO], 0.0);

        // A second call replaces the plagioclase.
        m.Get_Mineral_Composition(s, T - 30, an);
        EXPECT_EQ(s.Data.size(), 2u);
    }
}

TEST_F(PlagioclaseTest, PressureReachesOnlyTheMembersWithPressureTerms) {
    // Basalt, dry, 5 kbar: liquidus (K) and An at it.
    struct Case {
        std::string name;
        double T, An;
    };
    const std::vector<Case> cases = {{"Ariskin et al. 1993", 1507.399428, 0.76482780},
                                     {"Pletchov & Gerya 1998", 1507.399428, -1},
                                     {"Langmuir et al. 1992", 1493.725358, 0.75256139},
                                     {"Weaver & Langmuir 1990", 1490.262180, 0.75918431},
                                     {"Danyushevsky 2001", 1512.310969, 0.67641801}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TModel& m = Member(c.name);
        TAssemblage s = Assemblage(Melt(kBasalt), 5000);
        const double T = Liquidus(m, s);
        EXPECT_NEAR(T, c.T, 0.002);
        if (c.An < 0) continue;
        double an = 0;
        m.Get_Mineral_Composition(s, T, an);
        EXPECT_NEAR(an, c.An, 2e-5);
    }
}

// The Ariskin members keep their melt terms for the residuals of one solve
// only: terms asked for another melt afterwards are that melt's own.
TEST_F(PlagioclaseTest, MeltTermsKeptForASolveServeOnlyThatSolve) {
    for (const std::string name : {"Ariskin et al. 1993", "Pletchov & Gerya 1998"}) {
        SCOPED_TRACE(name);
        auto& m = dynamic_cast<TPlagioclaseSolverModel&>(Member(name));
        const TAssemblage basalt = Assemblage(Melt(kBasalt), 5000);
        const TAssemblage andesite = Assemblage(Melt(kAndesite), 5000);
        const TPlagioclaseTerms before = m.Terms(andesite, 1400);
        Liquidus(m, basalt);
        const TPlagioclaseTerms after = m.Terms(andesite, 1400);
        EXPECT_EQ(after.an, before.an);
        EXPECT_EQ(after.ab, before.ab);
        EXPECT_NE(m.Terms(basalt, 1400).an, before.an);
    }
}

TEST_F(PlagioclaseTest, NielsenResidualsCompareWithOneFifth) {
    // At the liquidus the two terms of the Nielsen members sum to 0.2, not 1.
    for (const std::string name : {"Nielsen 1985", "Nielsen & Dungan 1983"}) {
        SCOPED_TRACE(name);
        auto& m = dynamic_cast<TPlagioclaseSolverModel&>(Member(name));
        const TAssemblage s = Assemblage(Melt(kBasalt));
        const TPlagioclaseTerms t = m.Terms(s, Liquidus(m, s));
        EXPECT_DOUBLE_EQ(t.constant, 0.2);
        EXPECT_NEAR(t.an + t.ab, 0.2, 1e-4);
    }
}

// ---- the Waters & Lange hygrometer -------------------------------------------------------

TEST_F(PlagioclaseTest, HygrometerSolvedForAn) {
    struct Case {
        Oxides melt;
        double H2O, T, P, An;
    };
    const std::vector<Case> cases = {{kBasalt, 0, 1473.15, 1, 0.63238328},
                                     {kBasalt, 2, 1373.15, 1, 0.92494562},
                                     {kBasalt, 2, 1273.15, 1, 0.09559916},
                                     {kAndesite, 2, 1373.15, 1, 0.82632564},
                                     {kBasalt, 2, 1373.15, 2000, 0.91467103}};
    TModelPlagioclase_Waters_Lange_2015& wl = WatersLangeModel();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.T) + " K, " + std::to_string(c.H2O) + " wt% H2O, " + std::to_string(c.P));
        TAssemblage s = Assemblage(Melt(c.melt, c.H2O), c.P);
        const TAssemblage before = s;
        double an = 0.5;
        wl.Get_Mineral_Composition(s, c.T, an);
        EXPECT_NEAR(an, c.An, 1e-6);
        EXPECT_EQ(wl.AnPrevious(), an);
        EXPECT_FALSE(wl.Flag_FindSolution);
        EXPECT_EQ(s, before);  // it stores nothing
    }
}

TEST_F(PlagioclaseTest, MembersTakeTheHygrometerAnWhenAsked) {
    Calc_Param.PlagModels.use_WL2015_forAn_in_Plag = true;
    TModel& ariskin = Member("Ariskin et al. 1993");
    TAssemblage s = Assemblage(Melt(kBasalt, 2));
    double an = 0;
    ariskin.Get_Mineral_Composition(s, 1373.15, an);
    EXPECT_NEAR(an, 0.92494562, 1e-6);
    EXPECT_EQ(WatersLangeModel().AnPrevious(), an);
    EXPECT_TRUE(Calc_Param.PlagModels.use_WL2015_forAn_in_Plag);
    const TAnalysis& p = StoredPlagioclase(s);
    ExpectPlagioclaseShape(p);
    EXPECT_NEAR(PerEightOxygens(p)[oCaO], an, 1e-12);

    // The H2O correction of the plagioclase liquidus moves the hygrometer's
    // temperature for members without their own water term, or for all when
    // the corrections apply to all models: dT = 10 w = 19.710259 K here.
    TMineralOptions& o = Calc_SetofMineralOptions[phPlagioclase];
    o.H2O_correction = true;
    o.ModForH2O_corr = TModelForH2O_Corrections::Power_f;
    o.H2O_correction_A = 10;
    o.H2O_correction_B = 1;
    struct Case {
        std::string name;
        bool all;
        double An;
    };
    for (const Case& c : {Case{"Ariskin et al. 1993", false, 0.81710043},
                          Case{"Danyushevsky 2001", false, 0.92494562},
                          Case{"Danyushevsky 2001", true, 0.81710043}}) {
        SCOPED_TRACE(c.name + (c.all ? " all" : ""));
        Calc_Options.ApplyCorrectionsToALLModels = c.all;
        Member(c.name).Get_Mineral_Composition(s, 1373.15, an);
        EXPECT_NEAR(an, c.An, 1e-6);
    }
    // A dry melt takes no correction.
    TAssemblage dry = Assemblage(Melt(kBasalt));
    Calc_Options.ApplyCorrectionsToALLModels = false;
    ariskin.Get_Mineral_Composition(dry, 1473.15, an);
    EXPECT_NEAR(an, 0.63238328, 1e-6);
}

TEST_F(PlagioclaseTest, HygrometerFallbacks) {
    TWindowLinkRecorder recorder;
    TScopedWindowLink link(recorder);
    TModel& ariskin = Member("Ariskin et al. 1993");
    TModelPlagioclase_Waters_Lange_2015& wl = WatersLangeModel();
    // Basalt with 2 wt% H2O at 1200 C: the hygrometer finds no An.
    const TAssemblage wet = Assemblage(Melt(kBasalt, 2));
    double an = 0;

    // The first failure: the option is off for the rest of the analysis and
    // the member's own An is taken in the same call.
    Calc_Param.PlagModels.use_WL2015_forAn_in_Plag = true;
    TAssemblage s = wet;
    ariskin.Get_Mineral_Composition(s, 1473.15, an);
    EXPECT_NEAR(an, 0.75994393, 1e-8);
    EXPECT_FALSE(Calc_Param.PlagModels.use_WL2015_forAn_in_Plag);
    EXPECT_EQ(wl.AnPrevious(), -1.0);
    EXPECT_NEAR(PerEightOxygens(StoredPlagioclase(s))[oCaO], an, 1e-12);
    const auto notices = recorder.Texts(TWindowLinkRecorder::TCallKind::LogLine);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].rfind("No solution found for An content of Plagioclase. Model Waters & Lange 2015.", 0), 0u);
    // With the option off the hygrometer is not asked.
    ariskin.Get_Mineral_Composition(s, 1373.15, an);
    EXPECT_NEAR(an, 0.57229887, 1e-8);

    // After a success a failure returns the An found before and the option stays on.
    Calc_Param.PlagModels.use_WL2015_forAn_in_Plag = true;
    ariskin.Get_Mineral_Composition(s, 1373.15, an);
    EXPECT_NEAR(an, 0.92494562, 1e-6);
    const double found = an;
    ariskin.Get_Mineral_Composition(s, 1473.15, an);
    EXPECT_EQ(an, found);
    EXPECT_TRUE(Calc_Param.PlagModels.use_WL2015_forAn_in_Plag);
    EXPECT_EQ(wl.AnPrevious(), found);

    // A new analysis forgets that An: the next failure falls back to the member again.
    BeginAnalysis();
    EXPECT_EQ(wl.AnPrevious(), -1.0);
    ariskin.Get_Mineral_Composition(s, 1473.15, an);
    EXPECT_NEAR(an, 0.75994393, 1e-8);
    EXPECT_FALSE(Calc_Param.PlagModels.use_WL2015_forAn_in_Plag);
}

// ---- iron after Lundgaard & Tegner 2004 ------------------------------------------------------

TEST_F(PlagioclaseTest, IronPartitionCoefficients) {
    TAnalysis m = Melt(kBasalt);
    conversions_.atom_wt(m);
    const TAnalysis copy = m;
    double DFe3 = 0, DFe2 = 0;
    GetPlagFeD_LT2004(m, DFe3, DFe2);
    EXPECT_NEAR(DFe3, 0.39009862016387403, 1e-13);
    EXPECT_NEAR(DFe2, 0.03764163439432295, 1e-14);
    EXPECT_EQ(m, copy);
}

TEST_F(PlagioclaseTest, StoredPlagioclaseWithAndWithoutIron) {
    TModel& ariskin = Member("Ariskin et al. 1993");
    // Basalt, dry, 1450 K: An 0.72754062 from the albite term.
    TAssemblage s = Assemblage(Melt(kBasalt));
    double an = 0;
    ariskin.Get_Mineral_Composition(s, 1450, an);
    EXPECT_NEAR(an, 0.7275406156500196, 1e-12);
    const TAnalysis& p = StoredPlagioclase(s);
    EXPECT_NEAR(p.Val[oSiO2], 0.829770238934883, 1e-12);
    EXPECT_NEAR(p.Val[oAl2O3], 0.6307975400086908, 1e-12);
    EXPECT_NEAR(p.Val[oCaO], 0.26565559527279736, 1e-12);
    EXPECT_NEAR(p.Val[oNa2O], 0.09948634946309609, 1e-12);
    EXPECT_NEAR(p.Volatiles[vO].value, 2.9211355578871476, 1e-12);
    EXPECT_TRUE(p.Und[oFe2O3]);
    EXPECT_TRUE(p.Und[oFeO]);

    // With the iron option and 0.1 wt% sulfide S in the melt: the An returned
    // stays the model's, the Ca is diluted by the ferrous iron.
    Calc_Param.PlagModels.use_LT2004_forFe_in_Plag = true;
    s.Data[0].Volatiles[vSminus].value = 0.1 / 32.06;
    ariskin.Get_Mineral_Composition(s, 1450, an);
    EXPECT_NEAR(an, 0.7275406156500196, 1e-12);
    const TAnalysis& q = StoredPlagioclase(s);
    ExpectPlagioclaseShape(q);
    const RArray<double, 1, 12> expected{{0.8278932354015718, 0.0, 0.6265258924258753, 0.003879068552402349,
                                          0.0021567250687287904, 0.0, 0.0, 0.2636736868145864,
                                          0.09874413721164711, 0.0, 0.0, 0.0}};
    for (int i = 1; i <= ElementsNo; ++i) EXPECT_NEAR(q.Val[i], expected[i], 1e-12) << i;
    EXPECT_NEAR(q.Volatiles[vO].value, 2.916596392759699, 1e-12);
    EXPECT_FALSE(q.Und[oFe2O3]);
    EXPECT_FALSE(q.Und[oFeO]);
    const TAnalysisNumbers n = PerEightOxygens(q);
    EXPECT_NEAR(n[oFeO], 0.005915731293044866, 1e-12);
    EXPECT_NEAR(n[oFe2O3], 0.010639987245494613, 1e-12);
    EXPECT_NEAR(n[oCaO], an * (1 - n[oFeO]), 1e-12);
}

// ---- Danyushevsky 2001 ------------------------------------------------------------------

TEST_F(PlagioclaseTest, DanyushevskyLiquidusTerms) {
    TModel& m = Member("Danyushevsky 2001");
    // A dry melt takes the cotectic gap; a wet one its water terms instead.
    Cotectic_TGap = 7.5;
    EXPECT_NEAR(Liquidus(m, Assemblage(Melt(kBasalt))), 1494.815969, 0.002);
    EXPECT_NEAR(Liquidus(m, Assemblage(Melt(kBasalt, 2))), 1317.485144, 0.002);
    BeginAnalysis();
    EXPECT_EQ(Cotectic_TGap, 0.0);
    EXPECT_NEAR(Liquidus(m, Assemblage(Melt(kBasalt))), 1487.315969, 0.002);
}

TEST_F(PlagioclaseTest, DanyushevskyHasNoLiquidusWhenItsOlivinePartnerHasNone) {
    TWindowLinkRecorder recorder;
    TScopedWindowLink link(recorder);
    TModel& m = Member("Danyushevsky 2001");
    m.NoRootFound = true;  // left from an earlier call
    Liquidus(m, Assemblage(Melt(kBasalt)));
    EXPECT_FALSE(m.NoRootFound);
    // Without Mg and Fe the olivine partner finds no liquidus.
    Liquidus(m, Assemblage(Melt({49.5, 1.2, 16.0, 0, 0, 0, 0, 11.5, 2.6, 0.3, 0.15, 0})));
    EXPECT_TRUE(m.NoRootFound);
}

TEST_F(PlagioclaseTest, DanyushevskyStoredPlagioclase) {
    TModel& m = Member("Danyushevsky 2001");
    struct Case {
        bool iron;
        RArray<double, 1, 12> Val;
        double O;
    };
    const std::vector<Case> cases = {
        {false,
         {{0.8125300945853731, 0.0, 0.6357051594408951, 0.0074008485435213345, 0.0, 0.0, 0.0067681141250174525,
           0.2724288682169516, 0.08471204330047834, 0.0, 0.0, 0.0}},
         2.9112722051395794},
        {true,
         {{0.8124777856807636, 0.0, 0.6401272469283741, 0.003880416959105989, 0.002219316938989284, 0.0,
           0.006772063242112811, 0.2708949213143171, 0.08423506089664173, 0.0, 0.0, 0.0}},
         2.9129708991364875}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.iron);
        Calc_Param.PlagModels.use_LT2004_forFe_in_Plag = c.iron;
        TAssemblage s = Assemblage(Melt(kBasalt));
        double an = 0;
        // The T given does not enter its own An.
        m.Get_Mineral_Composition(s, 1000, an);
        EXPECT_NEAR(an, 0.7628049865792426, 1e-6);
        ASSERT_EQ(s.Data.size(), 2u);  // the Weaver & Langmuir plagioclase was replaced
        const TAnalysis& p = s.Data[1];
        ExpectPlagioclaseShape(p);
        for (int i = 1; i <= ElementsNo; ++i) EXPECT_NEAR(p.Val[i], c.Val[i], 1e-6) << i;
        EXPECT_NEAR(p.Volatiles[vO].value, c.O, 1e-6);
        EXPECT_FALSE(p.Und[oMgO]);
        EXPECT_FALSE(p.Und[oFe2O3]);
        EXPECT_EQ(p.Und[oFeO], !c.iron);
    }
}

TEST_F(PlagioclaseTest, DanyushevskyEdgeCases) {
    TModel& m = Member("Danyushevsky 2001");
    double an = 0;

    // Its transform of a calcic Weaver & Langmuir plagioclase is cut to 0.99.
    const Oxides troctolite = {47.0, 0.3, 19.0, 0.5, 6.0, 0.1, 11.0, 14.5, 0.8, 0.02, 0.02, 0.05};
    TAssemblage s = Assemblage(Melt(troctolite));
    m.Get_Mineral_Composition(s, 1500, an);
    EXPECT_EQ(an, 0.99);

    // Below An 0.4531 the Mg polynomial is negative: Mg 0, still determined.
    Calc_Param.PlagModels.use_WL2015_forAn_in_Plag = true;
    s = Assemblage(Melt(kBasalt, 2));
    m.Get_Mineral_Composition(s, 1273.15, an);
    EXPECT_NEAR(an, 0.09559916, 1e-6);
    EXPECT_EQ(StoredPlagioclase(s).Val[oMgO], 0.0);
    EXPECT_FALSE(StoredPlagioclase(s).Und[oMgO]);
    ExpectPlagioclaseShape(StoredPlagioclase(s));
    Calc_Param.PlagModels.use_WL2015_forAn_in_Plag = false;

    // A melt without MgO or without Fe2O3 gives none to the plagioclase.
    for (int oxide : {oMgO, oFe2O3}) {
        SCOPED_TRACE(oxide);
        TAnalysis melt = Melt(kBasalt);
        melt.Val[oxide] = 0;
        s = Assemblage(melt);
        m.Get_Mineral_Composition(s, 1500, an);
        const TAnalysis& p = StoredPlagioclase(s);
        EXPECT_EQ(p.Val[oxide], 0.0);
        EXPECT_FALSE(p.Und[oxide]);
        ExpectPlagioclaseShape(p);
    }
}

TEST_F(PlagioclaseTest, DanyushevskyWithoutItsPartnersStopsTheSample) {
    FreeModelRegistry();
    TModelPlagioclase_Danyushevsky2001 m;  // as created for the forced cotectic
    TAssemblage s = Assemblage(Melt(kBasalt));
    double T = 0, an = 0;
    ErrorMessage.clear();
    EXPECT_THROW(m.Get_Temperature(s, "Fr", T), FatalError);
    EXPECT_EQ(ErrorMessage,
              "The model Danyushevsky 2001 (Plagioclase) needs the Plagioclase model Weaver & Langmuir 1990, which is "
              "not available.\rCalculation aborted");
    ErrorMessage.clear();
    EXPECT_THROW(m.Get_Mineral_Composition(s, 1400, an), FatalError);
    EXPECT_FALSE(ErrorMessage.empty());
    EXPECT_EQ(s.Data.size(), 1u);
}

// ---- Pletchov & Gerya 1998 ------------------------------------------------------------------

TEST_F(PlagioclaseTest, PletchovAnFromTheExchangeEquilibrium) {
    auto& m = dynamic_cast<TModelPlagioclase_Pletchov1998&>(Member("Pletchov & Gerya 1998"));
    const TAssemblage dry = Assemblage(Melt(kBasalt));
    EXPECT_NEAR(m.Pletchov1998_CalcAn(dry, 1200), 0.7563781700667025, 1e-7);
    EXPECT_EQ(m.Pletchov1998_CalcAn(dry, 400), 0.99);  // cut to 0.99

    // The wet liquidus is the root less 50 degrees per wt% H2O.
    const TAssemblage wet = Assemblage(Melt(kBasalt, 2));
    const double w = 2 * 100 / (99.47 + 2);
    EXPECT_NEAR(Liquidus(m, wet), 1487.187446 - 50 * w, 0.001);

    // With no saturation model chosen a wet melt takes its water saturation
    // from Moore et al. 1998; the hygrometer's An does without it.
    TAssemblage s = wet;
    double an = 0;
    ErrorMessage.clear();
    EXPECT_NO_THROW(m.Get_Mineral_Composition(s, 1373.15, an));
    EXPECT_TRUE(ErrorMessage.empty());
    Calc_Param.PlagModels.use_WL2015_forAn_in_Plag = true;
    m.Get_Mineral_Composition(s, 1373.15, an);
    EXPECT_NEAR(an, 0.92494562, 1e-6);
}

// A stand-in for the chosen pure-H2O saturation model, to which the fluid
// model "Pure H2O" hands the call: it sets the melt's H to Hsat and keeps
// what it was asked.
class TFakePureH2O : public TModel {
public:
    TFakePureH2O() { name = "Moore et al. 1998"; }
    bool get_Melt_Volatiles_at_Sat(TAssemblage& s, double T, double& per_melt, double& per_fluid,
                                   int fluid_requested) override {
        T_asked = T;
        per_melt_asked = per_melt;
        per_fluid_asked = per_fluid;
        requested = fluid_requested;
        s.Data[static_cast<std::size_t>(GetPhaseIndex(s, Phase_Names[phMelt]))].Volatiles[vH].value = Hsat;
        return true;
    }
    double Hsat = 0, T_asked = 0, per_melt_asked = -1, per_fluid_asked = -1;
    int requested = -1;
};

TEST_F(PlagioclaseTest, PletchovWetAnFromTheWaterSaturationRatio) {
    auto& m = dynamic_cast<TModelPlagioclase_Pletchov1998&>(Member("Pletchov & Gerya 1998"));
    auto fake = std::make_unique<TFakePureH2O>();
    TFakePureH2O* fluid = fake.get();
    Calc_Param.ModFor_Fluid_Saturation = fluid;
    const TAssemblage wet = Assemblage(Melt(kBasalt, 2));
    const double H = wet.Data[0].Volatiles[vH].value;
    struct Case {
        double Hsat, An;
    };
    // Below saturation r = H / H_sat (here 0.5); at or above it r = 1.
    for (const Case& c : {Case{2 * H, 0.8528013944651681}, Case{H / 2, 0.9213485070385349}}) {
        SCOPED_TRACE(c.Hsat);
        fluid->Hsat = c.Hsat;
        TAssemblage s = wet;
        double an = 0;
        m.Get_Mineral_Composition(s, 1373.15, an);
        EXPECT_NEAR(an, c.An, 1e-9);
        EXPECT_EQ(s.Data[0], wet.Data[0]);  // the saturation is found on a copy
        EXPECT_NEAR(PerEightOxygens(StoredPlagioclase(s))[oCaO], an, 1e-12);
    }
    EXPECT_EQ(fluid->T_asked, 1373.15);
    EXPECT_EQ(fluid->per_melt_asked, 1.0);
    EXPECT_EQ(fluid->per_fluid_asked, 0.0);
    EXPECT_EQ(fluid->requested, 0);
}

// With Moore et al. 1998 chosen, "Pure H2O" hands the melt's water saturation
// to it: the An is that of the saturation ratio H / H_sat of the Moore melt.
TEST_F(PlagioclaseTest, PletchovWetAnWithTheMooreWaterSaturation) {
    auto& m = dynamic_cast<TModelPlagioclase_Pletchov1998&>(Member("Pletchov & Gerya 1998"));
    TModel* moore = MeltSaturationModels->getModelByName("Moore et al. 1998");
    ASSERT_NE(moore, nullptr);
    Calc_Param.ModFor_Fluid_Saturation = moore;
    Calc_Param.Fluid_OVerSat_Adj_factor = 0.001;
    const TAssemblage wet = Assemblage(Melt(kBasalt, 2), 2000);

    TAssemblage probe = wet;
    double pm = 1, pf = 0;
    ASSERT_TRUE(moore->get_Melt_Volatiles_at_Sat(probe, 1373.15, pm, pf, 0));
    const double Hsat = GetPhaseAnalysis(probe, "Melt").Volatiles[vH].value;
    ASSERT_GT(Hsat, wet.Data[0].Volatiles[vH].value);

    TAssemblage s = wet;
    double an = 0;
    m.Get_Mineral_Composition(s, 1373.15, an);
    EXPECT_EQ(s.Data[0], wet.Data[0]);

    TFakePureH2O fake;
    fake.Hsat = Hsat;
    Calc_Param.ModFor_Fluid_Saturation = &fake;
    TAssemblage s2 = wet;
    double an2 = 0;
    m.Get_Mineral_Composition(s2, 1373.15, an2);
    EXPECT_NEAR(an, an2, 1e-12);
    EXPECT_GT(an, 0.0);
    EXPECT_LT(an, 1.0);
}

// Every saturation model the user can choose gives the wet An. A pure-H2O
// model answers through "Pure H2O"; every other choice takes the water
// saturation of Moore et al. 1998, with water alone: a CO2-bearing fluid held
// in the assemblage does not lower it.
TEST_F(PlagioclaseTest, PletchovWetAnWithEverySaturationModel) {
    auto& m = dynamic_cast<TModelPlagioclase_Pletchov1998&>(Member("Pletchov & Gerya 1998"));
    Calc_Param.Fluid_OVerSat_Adj_factor = 0.001;
    const TAssemblage wet = Assemblage(Melt(kBasalt, 2), 2000);
    TAssemblage withFluid = wet;
    TAnalysis fluid = NewAnalysis(Phase_Names[phFluid], "S1");
    fluid.Volatiles[vH].value = 2 * 40 / 18.015;  // 40 g H2O and 60 g CO2 per 100 g
    fluid.Volatiles[vCplus].value = 60 / 44.01;
    fluid.Volatiles[vO].value = 40 / 18.015 + 2 * 60 / 44.01;
    withFluid.Data.push_back(fluid);

    auto wetAn = [&](std::string_view chosen, const TAssemblage& a) {
        Calc_Param.ModFor_Fluid_Saturation = MeltSaturationModels->getModelByName(chosen);
        EXPECT_NE(Calc_Param.ModFor_Fluid_Saturation, nullptr) << chosen;
        TAssemblage s = a;
        double an = 0;
        ErrorMessage.clear();
        EXPECT_NO_THROW(m.Get_Mineral_Composition(s, 1373.15, an)) << chosen;
        EXPECT_TRUE(ErrorMessage.empty()) << ErrorMessage;
        EXPECT_EQ(GetPhaseAnalysis(s, Phase_Names[phMelt]), wet.Data[0]);
        return an;
    };
    const double moore = wetAn("Moore et al. 1998", wet);
    const double dry = m.Pletchov1998_CalcAn(Assemblage(Melt(kBasalt)), 1373.15);
    EXPECT_GT(moore, 0.0);
    EXPECT_GT(moore, dry);  // water raises the An

    for (std::string_view chosen :
         {"Iacono-Marziano et al. 2012", "Newman & Lowenstern 2002", "Hughes et al. 2024", "Allison et al. 2019",
          "Dixon et al. 1995", "Dixon 1997", "Holloway & Blank 1994", "Shishkina et al. 2014  (CO2)"}) {
        SCOPED_TRACE(chosen);
        EXPECT_EQ(wetAn(chosen, wet), moore);
        EXPECT_EQ(wetAn(chosen, withFluid), moore);
    }
    for (std::string_view chosen :
         {"Shishkina et al. 2014  (H2O)", "Holloway & Blank 1994 (H2O)", "Lesne et al. 2011 (H2O)"}) {
        SCOPED_TRACE(chosen);
        const double an = wetAn(chosen, wet);
        EXPECT_GT(an, 0.0);
        EXPECT_GT(an, dry);
    }
}

// ---- failures ------------------------------------------------------------------------------

TEST_F(PlagioclaseTest, AlkalisAboveAluminiumStopTheSample) {
    const Oxides peralkaline = {60.0, 0.5, 6.0, 2.0, 5.0, 0.1, 1.0, 3.0, 9.0, 5.0, 0.1, 0.0};
    for (const std::string name : {"Ariskin et al. 1993", "Pletchov & Gerya 1998", "Ariskin Barmina 1990",
                                   "Nielsen 1985", "Nielsen & Dungan 1983"}) {
        SCOPED_TRACE(name);
        TModel& m = Member(name);
        TAssemblage s = Assemblage(Melt(peralkaline));
        double T = 0, an = 0;
        ErrorMessage.clear();
        EXPECT_THROW(m.Get_Temperature(s, "Fr", T), FatalError);
        EXPECT_EQ(ErrorMessage, "Negative X(Aluminium) in the melt.\rThe chosen model " + name +
                                    " is not applicable for the current melt composition\rCalculation aborted");
        EXPECT_FALSE(m.Flag_FindSolution);
        ErrorMessage.clear();
        if (name == "Pletchov & Gerya 1998") {
            // Its own An reads the melt atoms without converting them.
            EXPECT_NO_THROW(m.Get_Mineral_Composition(s, 1400, an));
            continue;
        }
        EXPECT_THROW(m.Get_Mineral_Composition(s, 1400, an), FatalError);
        EXPECT_FALSE(ErrorMessage.empty());
    }
}

TEST_F(PlagioclaseTest, MissingMeltNeverPassesSilently) {
    TWindowLinkRecorder recorder;
    TScopedWindowLink link(recorder);
    TModel& m = Member("Weaver & Langmuir 1990");
    TAssemblage s;
    s.Name = "S1";
    s.Parameters.pressure.value = 1;
    EXPECT_EQ(Liquidus(m, s, "Fr"), 100.0);
    EXPECT_EQ(Liquidus(m, s, "MLA Plg"), 2500.0);
    const auto notices = recorder.Texts(TWindowLinkRecorder::TCallKind::LogLine);
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].rfind("No solution found for Temperature. Model Weaver & Langmuir 1990.", 0), 0u);
}
