// The norm schemes: mass and cation balance over a suite of rocks, the
// silica-deficiency conversions, the result-line look-up, the iron options and
// the worked cases of each scheme.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numeric>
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

INSTANTIATE_TEST_SUITE_P(Schemes, NormBalanceTest,
                         ::testing::Values("Le Maitre et al. 2002", "Verma et al. 2003", "Kelvatun Default"));

}  // namespace
}  // namespace klv::test
