// The norm schemes: mass and cation balance over a suite of rocks, the
// silica-deficiency conversions, the result-line look-up, the iron options and
// the worked cases of each scheme.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "engine/classif_diagrams.h"
#include "engine/norm_models.h"
#include "engine/norm_test_support.h"

namespace klv::test {
namespace {

struct TRock {
    const char* name;
    TOxides oxides;
};

// From quartz-normative to nepheline-, leucite- and larnite-normative rocks;
// between them they take every scheme through its main allocation branches.
const std::vector<TRock> Suite = {
    {"rhyolite", {75, 0.2, 13, 0.5, 1.0, 0.05, 0.3, 1.0, 3.8, 4.5, 0.05, 0}},
    {"peraluminous granite", {72, 0.3, 15.5, 0.5, 1.5, 0.05, 0.6, 0.8, 3.0, 5.0, 0.2, 0}},
    {"andesite", {60, 0.8, 17, 2, 4, 0.1, 3, 6, 3.5, 1.5, 0.2, 0.01}},
    {"tholeiite", {50, 1.5, 14, 1.5, 9.5, 0.18, 8, 11, 2.3, 0.3, 0.15, 0.05}},
    {"komatiite", {45, 0.3, 7, 1, 10, 0.18, 28, 7, 0.5, 0.1, 0.02, 0.4}},
    {"alkali basalt", {45, 2.5, 15, 3, 8.5, 0.2, 9, 10, 3.8, 1.5, 0.6, 0.05}},
    {"nephelinite", {40, 3, 12, 4, 8, 0.2, 10, 14, 5, 2, 1, 0.03}},
    {"phonolite", {56, 0.5, 21, 2, 1.5, 0.2, 0.4, 1.5, 9, 6, 0.1, 0}},
    {"leucitite", {45, 1, 16, 4, 5, 0.15, 5, 11, 1.5, 9, 0.5, 0}},
    {"melilitite", {36, 3, 10, 5, 7, 0.2, 14, 18, 3, 1.5, 1.2, 0.05}},
    {"comendite", {72, 0.3, 9, 3, 3, 0.1, 0.1, 0.3, 6, 4.5, 0.02, 0}},
    {"oxidised andesite", {55, 1, 14, 10, 0.5, 0.1, 4, 8, 3, 2, 0.2, 0}},
    {"kimberlite", {30, 5, 3, 6, 5, 0.2, 30, 15, 0.2, 1, 1, 0.2}},
};

double CationSum(const TAnalysis& a) {
    double s = 0;
    for (int i = 1; i <= ElementsNo; ++i) s += a.Val[i];
    return s;
}

TNORMModel& Scheme(std::string_view name) {
    auto* m = dynamic_cast<TNORMModel*>(NORMModels->getByName(name));
    if (m == nullptr) throw std::logic_error("no scheme");
    return *m;
}

// The rocks a scheme cannot norm, with the start of its message.
const std::map<std::string, std::map<std::string, std::string>> Shortages = {
    {"Kelvatun Default",
     {{"phonolite", "Not enough Al to bound Na forming Albite / Nepheline. Sample phonolite"},
      {"comendite", "Not enough Al to bound Na forming Albite / Nepheline. Sample comendite"},
      {"oxidised andesite", "Not enough Fe2+ + Mn to bound Fe3+ forming Magnetite (Mn,Fe)Fe2O4. Sample oxidised"},
      {"kimberlite", "Not enough Fe2+ + Mn to bound Fe3+ forming Magnetite (Mn,Fe)Fe2O4. Sample kimberlite"}}}};

class NormBalanceTest : public NormStateTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(NormBalanceTest, WeightsMakeTheAnalysisAndCationsBalance) {
    TNORMModel& scheme = Scheme(GetParam());
    int computed = 0;
    for (const TRock& rock : Suite) {
        SCOPED_TRACE(rock.name);
        TAnalysis a = Atoms(rock.oxides, rock.name);
        std::string message;
        link_.Clear();
        const auto scheme_shortages = Shortages.find(GetParam());
        const bool short_of = scheme_shortages != Shortages.end() && scheme_shortages->second.contains(rock.name);
        try {
            ASSERT_TRUE(scheme.Compute_Norm(a, message));
            EXPECT_FALSE(short_of);
        } catch (const FatalError&) {
            ASSERT_TRUE(short_of) << ErrorMessage;
            EXPECT_TRUE(ErrorMessage.starts_with(scheme_shortages->second.at(rock.name))) << ErrorMessage;
            EXPECT_TRUE(ErrorMessage.ends_with(". Calculations Aborted.")) << ErrorMessage;
            continue;
        }
        ++computed;
        EXPECT_TRUE(message.empty()) << message;
        EXPECT_EQ(link_.Count(TWindowLinkRecorder::TCallKind::LogLine), 0u)
            << (link_.CallCount() ? link_.Calls().front().text : "");
        double cations = 0, formed = 0, weights = 0;
        cations = CationSum(a);
        for (int i = 0; i < scheme.Norm_Min_Numb; ++i) {
            formed += scheme.NormResult[i].Mol_Total;
            weights += scheme.NormResult[i].Wt;
            EXPECT_GE(scheme.NormResult[i].Mol, -1e-12) << scheme.NormResult[i].Name;
        }
        EXPECT_NEAR(formed, cations, 1e-12);
        if (!scheme.HasProjections()) {
            EXPECT_NEAR(weights, 100.0, 1e-9);
        }
    }
    EXPECT_GT(computed, 0);
}

// Random rocks far beyond the suite reach the rarer branches (the feldspathoid,
// larnite, corundum and magnesiowustite ends); whatever a scheme norms must
// balance.
// The random rocks in order: SiO2 20 to 80, alkalis up to 12 wt% each.
class TRandomRocks {
public:
    TOxides Next() {
        static constexpr double high[12] = {80, 8, 30, 10, 15, 0.5, 35, 30, 12, 12, 3, 1};
        static constexpr double low[12] = {20, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        TOxides oxides;
        for (int i = 0; i < 12; ++i) oxides[i] = std::uniform_real_distribution<double>(low[i], high[i])(random_);
        return oxides;
    }
    TOxides At(int n) {
        for (int i = 0; i < n; ++i) Next();
        return Next();
    }

private:
    std::mt19937 random_{7};
};

TEST_P(NormBalanceTest, RandomRocksBalance) {
    TNORMModel& scheme = Scheme(GetParam());
    TRandomRocks rocks;
    int computed = 0;
    for (int n = 0; n < 4000; ++n) {
        const TOxides oxides = rocks.Next();
        TAnalysis a = Atoms(oxides, std::string("R").append(std::to_string(n)));
        std::string message;
        link_.Clear();
        try {
            scheme.Compute_Norm(a, message);
        } catch (const FatalError&) {
            ASSERT_TRUE(ErrorMessage.starts_with("Not enough ")) << ErrorMessage;
            continue;
        }
        ++computed;
        ASSERT_EQ(link_.Count(TWindowLinkRecorder::TCallKind::LogLine), 0u) << link_.Calls().front().text;
        double weights = 0;
        for (int i = 0; i < scheme.Norm_Min_Numb; ++i) weights += scheme.NormResult[i].Wt;
        ASSERT_NEAR(weights, 100.0, 1e-9) << n;
    }
    EXPECT_GT(computed, 400);
}

// Two random rocks that once formed olivine from silica that was not there:
// R9 (Le Maitre, Verma), whose Kspr on all of K was counted both as a Kspr and
// as a leucite reserve once nepheline had taken the Kspr's silica; and R1470
// (all three), whose leucite fell short of its reserve by rounding alone and so
// never turned into kaliophilite.
TEST_F(NormStateTest, ReservesFreeOnlyTheSilicaThatIsThere) {
    for (int n : {9, 1470}) {
        const TOxides oxides = TRandomRocks().At(n);
        for (std::string_view name : {NormName_LeMaitre, NormName_Verma, NormName_KelvatunDefault}) {
            SCOPED_TRACE(std::string(name) + " R" + std::to_string(n));
            TNORMModel& scheme = Scheme(name);
            TAnalysis a = Atoms(oxides, "R");
            std::string message;
            link_.Clear();
            try {
                scheme.Compute_Norm(a, message);
            } catch (const FatalError&) {
                continue;  // beyond this scheme
            }
            EXPECT_EQ(link_.Count(TWindowLinkRecorder::TCallKind::LogLine), 0u);
            double weights = 0, formed = 0;
            for (int i = 0; i < scheme.Norm_Min_Numb; ++i) {
                weights += scheme.NormResult[i].Wt;
                formed += scheme.NormResult[i].Mol_Total;
            }
            EXPECT_NEAR(weights, 100, 1e-9);
            EXPECT_NEAR(formed, CationSum(a), 1e-12);
        }
    }
}

// The two ends the random rocks do not reach: potassium beyond the silica
// (K-silicate) and ferromagnesian cations with no silica left (magnesiowustite).
TEST_F(NormStateTest, SilicaExhaustedEnds) {
    auto atoms = [](double Si, double Al, double Mg, double Na, double K) {
        TAnalysis a = NewAnalysis("Melt", "E");
        a.Val[oSiO2] = Si;
        a.Val[oAl2O3] = Al;
        a.Val[oMgO] = Mg;
        a.Val[oNa2O] = Na;
        a.Val[oK2O] = K;
        return a;
    };
    struct TCase {
        std::string_view scheme;
        TAnalysis a;
        std::vector<const char*> formed;
    };
    const TCase cases[] = {
        {NormName_LeMaitre, atoms(0.1, 0.2, 0.1, 0, 0.15), {"Kaliophilite", "K-silicate", "MagnesioWustite"}},
        {NormName_KelvatunDefault, atoms(0.1, 0.1, 0.2, 0.1, 0), {"Nepheline", "MagnesioWustite"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.scheme);
        TNORMModel& scheme = Scheme(c.scheme);
        TAnalysis a = c.a;
        std::string message;
        link_.Clear();
        ASSERT_TRUE(scheme.Compute_Norm(a, message));
        EXPECT_EQ(link_.Count(TWindowLinkRecorder::TCallKind::LogLine), 0u);
        double weights = 0, formed = 0;
        for (int i = 0; i < scheme.Norm_Min_Numb; ++i) {
            weights += scheme.NormResult[i].Wt;
            formed += scheme.NormResult[i].Mol_Total;
        }
        EXPECT_NEAR(weights, 100, 1e-9);
        EXPECT_NEAR(formed, CationSum(a), 1e-12);
        for (const char* mineral : c.formed) EXPECT_GT(scheme.Line(mineral).Mol, 0) << mineral;
    }
}

TEST_F(NormStateTest, RandomRocksBalanceInTheTetrahedron) {
    TNORMModel& bt = Scheme(NormName_Tetrahedron);
    std::mt19937 random(11);
    const double high[12] = {80, 4, 25, 5, 15, 0.5, 25, 25, 6, 6, 1, 0.5};
    int computed = 0;
    for (int n = 0; n < 4000; ++n) {
        TOxides oxides;
        for (int i = 0; i < 12; ++i) oxides[i] = std::uniform_real_distribution<double>(0, high[i])(random);
        oxides[0] += 20;
        TAnalysis a = Atoms(oxides, std::string("R").append(std::to_string(n)));
        std::string message;
        link_.Clear();
        try {
            bt.Compute_Norm(a, message);
        } catch (const FatalError&) {
            ASSERT_TRUE(ErrorMessage.starts_with("Not enough ")) << ErrorMessage;
            continue;
        }
        ++computed;
        ASSERT_EQ(link_.Count(TWindowLinkRecorder::TCallKind::LogLine), 0u) << link_.Calls().front().text;
        double formed = 0;
        for (int i = 0; i < bt.Norm_Min_Numb; ++i) formed += bt.NormResult[i].Mol_Total;
        ASSERT_NEAR(formed, CationSum(a), 1e-12);
        for (const TNORM_Mineral& m : bt.NormResult) ASSERT_TRUE(std::isfinite(m.Mol)) << m.Name;
    }
    EXPECT_GT(computed, 200);
}

INSTANTIATE_TEST_SUITE_P(Schemes, NormBalanceTest,
                         ::testing::Values("Le Maitre et al. 2002", "Verma et al. 2003", "Kelvatun Default"));

using NormSchemeTest = NormStateTest;

TEST_F(NormSchemeTest, TheSetHoldsTheFourSchemesInOrder) {
    ASSERT_EQ(NORMModels->count(), 4);
    const char* names[] = {"Le Maitre et al. 2002", "Kelvatun Default", "Verma et al. 2003", "Basalt Tetrahedron"};
    const char* shorts[] = {"LeMait02", "NORM_KD ", "Verma03 ", "NORM_BT "};
    const int minerals[] = {35, 19, 33, 8};
    for (int i = 0; i < 4; ++i) {
        auto* m = dynamic_cast<TNORMModel*>(NORMModels->item(i));
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->name, names[i]);
        EXPECT_EQ(m->nameShort, shorts[i]);
        EXPECT_EQ(m->inUseDefault, i == 0);
        EXPECT_EQ(m->Norm_Min_Numb, minerals[i]);
        EXPECT_EQ(m->Formula_List.size(), static_cast<std::size_t>(minerals[i]));
        EXPECT_EQ(m->NormResult.size(), static_cast<std::size_t>(minerals[i] + (i == 3 ? 12 : 0)));
        EXPECT_TRUE(m->Traces_Set[ModelElementOfVolatile(vO)]);
    }
    // The elements the schemes take: Le Maitre with H, Verma with Cs and Li, the others oxygen alone.
    const TNORMModel& lm = Scheme(NormName_LeMaitre);
    const TNORMModel& verma = Scheme(NormName_Verma);
    EXPECT_TRUE(lm.Traces_Set[ModelElementOfVolatile(vH)]);
    EXPECT_FALSE(verma.Traces_Set[ModelElementOfVolatile(vH)]);
    EXPECT_TRUE(verma.Traces_Set[1] && verma.Traces_Set[19]);  // Li, Cs
    EXPECT_FALSE(lm.Traces_Set[1] || lm.Traces_Set[19]);
    int kdFlags = 0;
    for (int e = 1; e <= ModelElementsNo; ++e) kdFlags += Scheme(NormName_KelvatunDefault).Traces_Set[e];
    EXPECT_EQ(kdFlags, 1);
}

TEST_F(NormSchemeTest, LinesAreFoundByTheirExactName) {
    TNORMModel& lm = Scheme(NormName_LeMaitre);
    std::string message;
    int no = -1;
    EXPECT_TRUE(lm.Get_NORM_Min_No("Olivine", message, no));
    EXPECT_EQ(no, 33);
    EXPECT_THROW(lm.Get_NORM_Min_No("olivine", message, no), FatalError);
    EXPECT_EQ(ErrorMessage, "olivine is not part of Le Maitre et al. 2002 normalisation scheme");
    EXPECT_FALSE(lm.Set_NORM_Mineral("Garnet", message, 1, 1, 1, 1));
    EXPECT_EQ(message, "Garnet is not part of Le Maitre et al. 2002 normalisation scheme");

    // Sums over the minerals only; the projections of the tetrahedron never count.
    TNORMModel& bt = Scheme(NormName_Tetrahedron);
    bt.SetNormResultTo0();
    bt.NormResult[0].Mol = 2;
    bt.NormResult[0].Mol_Total = 3;
    bt.NormResult[10].Mol = 50;
    EXPECT_EQ(bt.GetSumFormed_calc("Mol"), 2);
    EXPECT_EQ(bt.GetSumFormed_calc("All"), 3);
    EXPECT_EQ(bt.GetSumFormed_calc("Wt"), 0);
    EXPECT_EQ(bt.GetSumFormed_calc("x"), 0);
    EXPECT_EQ(bt.NormResult[10].Name, "From_Di_Ol");
}

TEST_F(NormSchemeTest, SilicaDeficiencyConversions) {
    TNORMModel& lm = Scheme(NormName_LeMaitre);
    auto set = [&](const char* n, double total, double mol) {
        lm.Line(n).Mol_Total = total;
        lm.Line(n).Mol = mol;
    };
    lm.SetNormResultTo0();
    set("Kspr", 5, 1);
    set("Leucite", 4, 1);
    double sum = 9;
    lm.Adjust_K_phases(0.25, sum);  // within the Kspr
    EXPECT_DOUBLE_EQ(lm.Line("Kspr").Mol, 0.75);
    EXPECT_DOUBLE_EQ(lm.Line("Leucite").Mol_Total, 5);
    EXPECT_DOUBLE_EQ(sum, 8.75);
    lm.Adjust_K_phases(1.5, sum);  // all Kspr to leucite, then 0.75 leucite to kaliophilite
    EXPECT_DOUBLE_EQ(lm.Line("Kspr").Mol, 0);
    EXPECT_DOUBLE_EQ(lm.Line("Leucite").Mol, 1.25 + 0.75 - 0.75);
    EXPECT_DOUBLE_EQ(lm.Line("Kaliophilite").Mol, 0.75);
    EXPECT_DOUBLE_EQ(sum, 7.25);
    EXPECT_DOUBLE_EQ(sum, lm.GetSumFormed_calc("All"));
    lm.Adjust_K_phases(10, sum);  // more than Kspr and leucite: Kspr (none) to leucite, no kaliophilite
    EXPECT_DOUBLE_EQ(lm.Line("Kaliophilite").Mol, 0.75);
    EXPECT_DOUBLE_EQ(lm.Line("Leucite").Mol, 1.25);

    set("Albite", 5, 1);
    set("Nepheline", 0, 0);
    sum = lm.GetSumFormed_calc("All");
    lm.Adjust_Albite(1, sum);  // two Si per albite: half of it
    EXPECT_DOUBLE_EQ(lm.Line("Albite").Mol, 0.5);
    EXPECT_DOUBLE_EQ(lm.Line("Nepheline").Mol, 0.5);
    lm.Adjust_Albite(5, sum);  // more than twice the albite: all of it, nothing more
    EXPECT_DOUBLE_EQ(lm.Line("Albite").Mol, 0);
    EXPECT_DOUBLE_EQ(lm.Line("Nepheline").Mol, 1);
    EXPECT_DOUBLE_EQ(lm.Line("Nepheline").Mol_Total, 3);
    EXPECT_DOUBLE_EQ(sum, lm.GetSumFormed_calc("All"));

    set("Wollastonite", 4, 2);
    set("Sphene", 3, 1);
    set("Cpx", 4, 1);
    sum = lm.GetSumFormed_calc("All");
    lm.Adjust_Wo(0.5, sum);
    lm.Adjust_Sphene(0.5, sum);
    lm.Adjust_Cpx(0.5, sum);
    EXPECT_DOUBLE_EQ(lm.Line("Wollastonite").Mol, 1);
    EXPECT_DOUBLE_EQ(lm.Line("Larnite").Mol, 0.5 + 0.25);
    EXPECT_DOUBLE_EQ(lm.Line("Perovskite").Mol, 0.5);
    EXPECT_DOUBLE_EQ(lm.Line("Olivine").Mol, 0.25);
    EXPECT_DOUBLE_EQ(sum, lm.GetSumFormed_calc("All"));
}

TEST_F(NormSchemeTest, AnEmptyCompositionGivesAnEmptyNorm) {
    TNORMModel& lm = Scheme(NormName_LeMaitre);
    TAnalysis a = Atoms({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    std::string message;
    EXPECT_TRUE(lm.Compute_Norm(a, message));
    for (int i = 0; i < lm.Norm_Min_Numb; ++i) {
        EXPECT_EQ(lm.NormResult[i].Mol, 0) << lm.NormResult[i].Name;
        EXPECT_EQ(lm.NormResult[i].Wt, 0) << lm.NormResult[i].Name;
    }
    EXPECT_EQ(lm.MnN, -1);
    EXPECT_EQ(lm.MgN, -1);
    EXPECT_EQ(link_.Count(TWindowLinkRecorder::TCallKind::LogLine), 0u);
}

TEST_F(NormSchemeTest, FerricIronWithoutFerrousIronGivesFiniteWeights) {
    // All iron ferric, no Mn, Ni or Co: the Fe2+ site is empty, its weight is Fe's.
    auto& lm = dynamic_cast<TNORM_LeMaitre02&>(Scheme(NormName_LeMaitre));
    TAnalysis a = Atoms({60, 0, 17, 6, 0, 0, 3, 6, 4, 2, 0, 0});
    std::string message;
    ASSERT_TRUE(lm.Compute_Norm(a, message));
    EXPECT_EQ(lm.FeMnWeight, 55.85);
    double weights = 0;
    for (int i = 0; i < lm.Norm_Min_Numb; ++i) {
        EXPECT_TRUE(std::isfinite(lm.NormResult[i].MolWt)) << lm.NormResult[i].Name;
        weights += lm.NormResult[i].Wt;
    }
    EXPECT_NEAR(weights, 100, 1e-9);
    EXPECT_GT(lm.Line("Hematite").Mol, 0);
}

TEST_F(NormSchemeTest, LumpedWeightsDoNotCarryOverToTheNextSample) {
    auto& lm = dynamic_cast<TNORM_LeMaitre02&>(Scheme(NormName_LeMaitre));
    const TOxides basalt{50, 1.5, 14, 1.5, 9.5, 0.18, 8, 11, 2.3, 0.3, 0.15, 0.05};
    const TOxides noMn{50, 1.5, 14, 1.5, 9.5, 0, 8, 11, 2.3, 0.3, 0.15, 0.05};
    std::string message;
    TAnalysis alone = Atoms(noMn);
    lm.Compute_Norm(alone, message);
    const double ilmenite = lm.Line("Ilmenite").MolWt;
    TAnalysis first = Atoms(basalt);
    lm.Compute_Norm(first, message);
    EXPECT_NE(lm.Line("Ilmenite").MolWt, ilmenite);
    TAnalysis second = Atoms(noMn);
    lm.Compute_Norm(second, message);
    EXPECT_EQ(lm.Line("Ilmenite").MolWt, ilmenite);
    EXPECT_DOUBLE_EQ(ilmenite, 55.85 + 16 + 47.88 + 32);
}

TEST_F(NormSchemeTest, TraceElementsAndVolatilesBalance) {
    // Le Maitre and Verma with their accessory minerals: F, Cl, S, CO2, H2O and
    // the lumped traces, with every element active.
    // The run hands each scheme the selected elements it flags: here all are selected.
    const std::vector<int> traces{1, 5, 6, 7, 11, 12, 14, 19, 20};
    const std::vector<int> volatiles{vH, vCplus, vSminus, vSplus, vCl, vO, vF};
    Calc_Param.Norm.use_CO2 = true;
    Calc_Param.Norm.use_Na2CO3 = true;
    Calc_Param.Norm.norm_S6_Stot = 0.3;
    const TOxides basalt{48, 2, 15, 3, 8, 0.18, 8, 10, 3.5, 1.5, 0.8, 0.05};
    for (std::string_view name : {NormName_LeMaitre, NormName_Verma}) {
        SCOPED_TRACE(name);
        TNORMModel& scheme = Scheme(name);
        TNormActiveElements active;
        for (int t : traces)
            if (scheme.Traces_Set[ModelElementOfTrace(t)]) active.Traces.push_back(t);
        for (int v : volatiles)
            if (scheme.Traces_Set[ModelElementOfVolatile(v)]) active.Volatiles.push_back(v);
        NormActiveElements = &active;
        // H2O 0.02 wt% is less than the apatite left by the fluorapatite can take; the
        // other volatiles in ppm.
        TAnalysis a = Atoms(basalt, "T1", {{vH, 0.02}, {vCplus, 2000}, {vSminus, 1000}, {vSplus, 500}, {vCl, 800}, {vF, 100}},
                            {{1, 20}, {5, 250}, {6, 50}, {7, 150}, {11, 30}, {12, 600}, {14, 250}, {19, 1}, {20, 500}});
        std::string message;
        link_.Clear();
        ASSERT_TRUE(scheme.Compute_Norm(a, message));
        EXPECT_EQ(link_.Count(TWindowLinkRecorder::TCallKind::LogLine), 0u)
            << (link_.CallCount() ? link_.Calls().front().text : "");
        for (const char* mineral : {"Zircon", "Apatite_F", "Halite", "Pyrite", "Na Carbonate"})
            EXPECT_GT(scheme.Line(mineral).Mol, 0) << mineral;
        double weights = 0;
        for (int i = 0; i < scheme.Norm_Min_Numb; ++i) weights += scheme.NormResult[i].Wt;
        EXPECT_NEAR(weights, 100, 1e-9);
    }
    // Verma: the sulfate sulfur is thenardite, 30 % of the sulfur.
    TNORMModel& verma = Scheme(NormName_Verma);
    EXPECT_NEAR(verma.Line("Thenardite").Mol / (verma.Line("Thenardite").Mol + 2 * verma.Line("Pyrite").Mol), 0.3, 1e-12);
    NormActiveElements = nullptr;
}

TEST_F(NormSchemeTest, AClassificationCopyIsNormedOnItsMajorsAlone) {
    TNormActiveElements active{{7, 12, 14, 20}, {vH, vSminus, vO, vF}};
    NormActiveElements = &active;
    TNORMModel& lm = Scheme(NormName_LeMaitre);
    const TOxides basalt{48, 2, 15, 3, 8, 0.18, 8, 10, 3.5, 1.5, 0.8, 0.05};
    TAnalysis plain = Atoms(basalt, "ClsfA");
    TAnalysis rich = Atoms(basalt, "ClsfA", {{vH, 0.5}, {vSminus, 1000}, {vF, 600}}, {{7, 150}, {12, 600}, {14, 250}});
    std::string message;
    lm.Compute_Norm(plain, message);
    const TNORM_result first = lm.NormResult;
    lm.Compute_Norm(rich, message);
    for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(lm.NormResult[i].Mol, first[i].Mol) << first[i].Name;
    EXPECT_EQ(lm.Line("Zircon").Mol, 0);
    // The same analysis under its own name takes them.
    TAnalysis named = Atoms(basalt, "A", {{vH, 0.5}, {vSminus, 1000}, {vF, 600}}, {{7, 150}, {12, 600}, {14, 250}});
    lm.Compute_Norm(named, message);
    EXPECT_GT(lm.Line("Zircon").Mol, 0);
    NormActiveElements = nullptr;
}

TEST_F(NormSchemeTest, IronOptions) {
    TNORMModel& kd = Scheme(NormName_KelvatunDefault);
    const TOxides basalt{50, 1.5, 14, 1.5, 9.5, 0.18, 8, 11, 2.3, 0.3, 0.15, 0.05};
    TNorm_Parameters& n = Calc_Param.Norm;
    n.norm_fe3_separate = false;
    std::string message;

    // A fixed ratio, and all iron as FeO (the first option set wins).
    n.norm_Fe_ratio = true;
    n.norm_fe3_0 = true;
    n.norm_Fe3_FeTot_const = 0.25;
    TAnalysis a = Atoms(basalt);
    kd.Compute_Norm(a, message);
    EXPECT_NEAR(a.Val[oFe2O3] / (a.Val[oFe2O3] + a.Val[oFeO]), 0.25, 1e-14);
    n.norm_Fe_ratio = false;
    a = Atoms(basalt);
    kd.Compute_Norm(a, message);
    EXPECT_EQ(a.Val[oFe2O3], 0);
    EXPECT_EQ(kd.Line("Magnetite").Mol, 0);
    n.norm_fe3_0 = false;

    // Le Maitre 1976: converged without a note; five iterations with one.
    n.norm_fe3_LeMaitre76_v = true;
    a = Atoms(basalt);
    kd.Compute_Norm(a, message);
    EXPECT_EQ(message, "");
    // FeO/(FeO + Fe2O3) by weight = 0.93 - 0.0042 SiO2 - 0.022 alkalis of the result.
    const double SiO2 = a.Val[oSiO2] * 60.09, alk = a.Val[oNa2O] * 30.99 + a.Val[oK2O] * 47.1;
    EXPECT_NEAR(a.Val[oFeO] * 71.85 / (a.Val[oFeO] * 71.85 + a.Val[oFe2O3] * 79.85), 0.93 - 0.0042 * SiO2 - 0.022 * alk,
                1e-6);
    Calc_Param.Fe3accuracy = 0;
    a = Atoms(basalt);
    EXPECT_TRUE(kd.Compute_Norm(a, message));
    const std::string start = "Could not determine Fe2+/Fe_total ratio following Le Maitre 1976 - volcanic. Sample S1.\r"
                              "The chosen ratio is: 0.";
    EXPECT_TRUE(message.starts_with(start)) << message;
    EXPECT_EQ(message.size(), start.size() + 4);
    n.norm_fe3_LeMaitre76_v = false;

    // Middlemost: the ratio of the field; outside the diagram the norm stops.
    n.norm_fe3_Middlemost89 = true;
    a = Atoms(basalt);
    kd.Compute_Norm(a, message);
    EXPECT_NEAR(a.Val[oFe2O3] * 79.85 / (a.Val[oFeO] * 71.85), 0.2, 1e-12);
    a = Atoms({36, 0, 15, 0, 14, 0, 14, 15, 4, 2, 0, 0});
    EXPECT_THROW(kd.Compute_Norm(a, message), FatalError);
    EXPECT_EQ(ErrorMessage, "The composition is outside the diagram TAS Middlemost 1989. Calculations aborted");
}

TEST_F(NormSchemeTest, KelvatunDefaultPotassiumCases) {
    // K and Si in atoms straight: K = 0.1 with Si = 0.3, 0.2 and 0.1.
    TNORMModel& kd = Scheme(NormName_KelvatunDefault);
    DeveloperMode = false;
    auto norm = [&](double Si, double K, double Al) {
        TAnalysis a = NewAnalysis("Melt", "K");
        a.Val[oSiO2] = Si;
        a.Val[oK2O] = K;
        a.Val[oAl2O3] = Al;
        std::string message;
        kd.Compute_Norm(a, message);
        return a;
    };
    // After normalisation the ratios stay: Si = 3K gives Kspr only, 2K leucite only, K kaliophilite only.
    norm(0.3, 0.1, 0.1);
    EXPECT_GT(kd.Line("Kspr").Mol, 0);
    EXPECT_NEAR(kd.Line("Leucite").Mol, 0, 1e-15);
    norm(0.2, 0.1, 0.1);
    EXPECT_NEAR(kd.Line("Kspr").Mol, 0, 1e-15);
    EXPECT_GT(kd.Line("Leucite").Mol, 0);
    norm(0.1, 0.1, 0.1);
    EXPECT_GT(kd.Line("Kaliophilite").Mol, 0);
    EXPECT_NEAR(kd.Line("Leucite").Mol, 0, 1e-15);
    // K > Al fails even with plenty of Si; K <= Al but K > Si fails on Si.
    EXPECT_THROW(norm(1, 0.2, 0.1), FatalError);
    EXPECT_EQ(ErrorMessage, "Not enough Al to bound K forming Kspr / K-Feldspatoids. Sample K. Calculations Aborted.");
    EXPECT_THROW(norm(0.05, 0.1, 0.2), FatalError);
    EXPECT_EQ(ErrorMessage, "Not enough Si to bound K forming Kaliophilite. Sample K. Calculations Aborted.");
    // Corundum's Mol is half its cations.
    norm(1, 0.1, 0.5);
    EXPECT_DOUBLE_EQ(kd.Line("Corundum").Mol * 2, kd.Line("Corundum").Mol_Total);
}

TEST_F(NormSchemeTest, VermaWeights) {
    auto& verma = dynamic_cast<TNORM_LeMaitre02&>(Scheme(NormName_Verma));
    TNormActiveElements active{{5}, {vO}};
    NormActiveElements = &active;
    TAnalysis a = Atoms({50, 1.5, 14, 1.5, 9.5, 0.18, 8, 11, 2.3, 0.3, 0.15, 0}, "V1", {}, {{5, 300}});
    std::string message;
    ASSERT_TRUE(verma.Compute_Norm(a, message));
    NormActiveElements = nullptr;
    EXPECT_DOUBLE_EQ(verma.CrVWeight, 50.94);  // V without Cr counts as Cr
    EXPECT_GT(verma.Line("Chromite").Mol, 0);
    EXPECT_DOUBLE_EQ(verma.Line("Thenardite").MolWt, 2 * 22.99 + 32.06 + 4 * 16.0);
    EXPECT_DOUBLE_EQ(verma.Line("Hematite").MolWt, 2 * (55.85 + 24));
}

TEST_F(NormSchemeTest, VermaSulfateTakesTwoSodiumsOrStopsTheNorm) {
    // All sulfur sulfate; Na2O 0.02 wt% is 3.23e-4 Na atoms, room for 1.61e-4 S6+.
    // SO3 100 ppm is 1.25e-4 S (fits), 500 ppm 6.25e-4 (does not).
    auto& verma = Scheme(NormName_Verma);
    TNormActiveElements active{{}, {vSplus, vO}};
    NormActiveElements = &active;
    Calc_Param.Norm.norm_S6_Stot = 1;
    const TOxides basalt{50, 1.5, 14, 1.5, 9.5, 0.18, 8, 11, 0.02, 0.3, 0.15, 0};
    struct TCase {
        double so3_ppm;
        bool formed;
    };
    for (const TCase c : {TCase{100, true}, TCase{500, false}}) {
        SCOPED_TRACE(c.so3_ppm);
        TAnalysis a = Atoms(basalt, "Sul", {{vSplus, c.so3_ppm}});
        // The scheme normalises the atoms: thenardite is checked against apatite (P / 6).
        const double S_per_P = a.Volatiles[vSplus].value / a.Val[oP2O5];
        std::string message;
        ErrorMessage.clear();
        if (c.formed) {
            ASSERT_TRUE(verma.Compute_Norm(a, message)) << ErrorMessage;
            const TNORM_Mineral& th = verma.Line("Thenardite");
            EXPECT_NEAR(th.Mol / (6 * verma.Line("Apatite").Mol), S_per_P, 1e-12);
            EXPECT_DOUBLE_EQ(th.Mol_Total, 3 * th.Mol);
            EXPECT_EQ(verma.Line("Pyrite").Mol, 0);
        } else {
            EXPECT_THROW(verma.Compute_Norm(a, message), FatalError);
            EXPECT_EQ(ErrorMessage, "Not enough Na to bound S6+ forming Thenardite Na2SO4. Sample Sul. Calculations Aborted.");
        }
    }
    NormActiveElements = nullptr;
}

TEST_F(NormSchemeTest, TetrahedronComponentsAndProjections) {
    TNORMModel& bt = Scheme(NormName_Tetrahedron);
    TAnalysis a = Atoms({50, 1.5, 14, 1.5, 9.5, 0.18, 8, 11, 2.3, 0.3, 0.15, 0.05});
    std::string message;
    ASSERT_TRUE(bt.Compute_Norm(a, message));
    EXPECT_EQ(link_.Count(TWindowLinkRecorder::TCallKind::LogLine), 0u);
    auto mol = [&](const char* n) {
        for (const TNORM_Mineral& m : bt.NormResult)
            if (m.Name == n) return m.Mol;
        return -1.0;
    };
    // Apatite takes P/3 formula units; jadeite-leucite all the alkalis.
    EXPECT_DOUBLE_EQ(mol("Ap"), a.Val[oP2O5] / 3);
    EXPECT_DOUBLE_EQ(mol("JdLc"), a.Val[oNa2O] + a.Val[oK2O]);
    const double Q = mol("Qz"), J = mol("JdLc"), C = mol("CaTs"), D = mol("Di"), O = mol("Ol");
    EXPECT_NEAR(mol("From_Di_Qz") + mol("From_Di_JCL") + mol("From_Di_Ol"), 100, 1e-12);
    EXPECT_DOUBLE_EQ(mol("From_Plag_Qz"), (Q - J - C) * 100 / (std::fabs(Q - J - C) + O + D));
    for (const TNORM_Mineral& m : bt.NormResult) EXPECT_EQ(m.Wt, 0);

    // Only diopside: the projection from diopside has nothing to project.
    TAnalysis di = NewAnalysis("Melt", "Di");
    di.Val[oSiO2] = 2;
    di.Val[oCaO] = 1;
    di.Val[oMgO] = 1;
    ASSERT_TRUE(bt.Compute_Norm(di, message));
    EXPECT_EQ(mol("From_Di_Qz"), 0);
    EXPECT_EQ(mol("From_Di_Ol"), 0);
    EXPECT_DOUBLE_EQ(mol("From_Ol_Di"), 100);

    // Al beyond twice the Ca left after apatite: the Chermakite Ca message.
    TAnalysis al = Atoms({50, 0, 30, 0, 5, 0, 5, 5, 0, 0, 0, 0}, "Al");
    EXPECT_THROW(bt.Compute_Norm(al, message), FatalError);
    EXPECT_EQ(ErrorMessage, "Not enough Ca to bound Al forming Chermakite. Sample Al. Calculations Aborted.");
}

TEST_F(NormSchemeTest, LeMaitreWaterAndCarbon) {
    TNormActiveElements active{{}, {vH, vCplus, vO}};
    NormActiveElements = &active;
    TNORMModel& lm = Scheme(NormName_LeMaitre);
    Calc_Param.Norm.use_CO2 = true;
    const TOxides basalt{48, 2, 15, 3, 8, 0.18, 8, 10, 3.5, 1.5, 0.8, 0.05};
    // 1 wt% H2O is far more H than the apatite takes: the rest leaves the composition.
    TAnalysis a = Atoms(basalt, "W", {{vH, 1.0}, {vCplus, 180000}});
    std::string message;
    ASSERT_TRUE(lm.Compute_Norm(a, message));
    EXPECT_NEAR(a.Volatiles[vH].value / a.Val[oP2O5], 1.0 / 3, 1e-14);
    EXPECT_EQ(lm.Line("Apatite").Mol, 0);
    // 18 % CO2 without Na2CO3: calcite takes the Ca, magnesite the Mg, siderite the rest.
    EXPECT_EQ(lm.Line("Na Carbonate").Mol, 0);
    EXPECT_GT(lm.Line("Siderite").Mol, 0);
    // Without water the composition is not changed after the preparation: all its C is in carbonates.
    TAnalysis dry = Atoms(basalt, "D", {{vCplus, 180000}});
    ASSERT_TRUE(lm.Compute_Norm(dry, message));
    EXPECT_NEAR(lm.Line("Calcite").Mol + lm.Line("Magnesite").Mol + lm.Line("Siderite").Mol,
                dry.Volatiles[vCplus].value, 1e-15);
    EXPECT_EQ(link_.Count(TWindowLinkRecorder::TCallKind::LogLine), 0u)
        << (link_.CallCount() ? link_.Calls().front().text : "");
    NormActiveElements = nullptr;
}

}  // namespace
}  // namespace klv::test
