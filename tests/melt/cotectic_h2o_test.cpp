// The melt H2O at the olivine-plagioclase cotectic, with stand-in olivine and
// plagioclase "Danyushevsky 2001" models whose liquidus temperatures are set
// by the test. Tpl - Tol = 47.3464 w^0.684861 is inverted by hand.

#include "models/melt/cotectic_h2o.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/exceptions.h"
#include "core/model_registry.h"
#include "core/program_state.h"
#include "models/melt/fe_ratio.h"
#include "program/model_registry.h"
#include "solubility_support.h"

namespace klv {
namespace {

using namespace solubility_test;

// A liquidus model of the given name: Tdry for a dry melt, Tdry - 50 per
// wt% H2O otherwise; it records the melt H of every call.
class TFakeLiquidus : public TModel {
public:
    TFakeLiquidus() { name = "Danyushevsky 2001"; }
    double Tdry = 1400;
    std::vector<double> H_seen;
    void Get_Temperature(const TAssemblage& A, std::string_view caller, double& T) override {
        EXPECT_EQ(caller, "getMeltH2O");
        const double H = GetPhaseAnalysis(A, "Melt").Volatiles[vH].value;
        H_seen.push_back(H);
        T = Tdry - 50 * 9.008 * H;
    }
};

class CotecticH2OTest : public SolubilityTest {
protected:
    void SetUp() override {
        SolubilityTest::SetUp();
        FreeModelRegistry();
        for (int p = 1; p <= MineralsNo; ++p)
            Mineral_Models.push_back(
                std::make_unique<TSetOfModels>(std::string(Phase_Names[p]), std::string(Phase_ShortNames[p])));
        olivine_ = PhaseModels(phOlivine).emplace<TFakeLiquidus>();
        plagioclase_ = PhaseModels(phPlagioclase).emplace<TFakeLiquidus>();
        // A fixed Fe2+/Fe3+ split.
        Calc_Param.fugacity.Fe_ratio = true;
        Calc_Param.fugacity.Fe2_Fe3_const = 9;
        Cotectic_TGap = -1;
    }
    void TearDown() override {
        FreeModelRegistry();
        SolubilityTest::TearDown();
    }
    TFakeLiquidus* olivine_ = nullptr;
    TFakeLiquidus* plagioclase_ = nullptr;
    TModelH2O_Danyushevsky2001 model_;
};

TEST_F(CotecticH2OTest, TheGapBetweenTheDryLiquidusesGivesTheWater) {
    struct Case {
        double Tol, Tpl, H, TGap;
        bool kept;
    };
    const double H0 = 2.5 / 9.008;
    const Case cases[] = {
        {1400, 1400 + 47.3464, 1 / 9.008, -1, false},  // exactly 1 wt% H2O
        {1400, 1400 + 100, 2.9794070504729437 / 9.008, -1, false},
        {1400, 1400, 0, 0, false},
        {1417.9, 1400, 0, 17.9, false},
        {1418, 1400, H0, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Tpl - c.Tol);
        olivine_->Tdry = c.Tol;
        plagioclase_->Tdry = c.Tpl;
        Cotectic_TGap = -1;
        const TAssemblage A = WithMelt(MeltAtoms(Basalt, 2.5, 0), 1000);
        const TAssemblage before = A;
        double H = -1;
        model_.getMeltH2O(A, 0, H);
        EXPECT_NEAR(H, c.H, 1e-12);
        EXPECT_NEAR(Cotectic_TGap, c.TGap, 1e-9);
        EXPECT_EQ(model_.Error_Message,
                  c.kept ? " Could not estimate cotectic melt H2O content because Tol > Tpl. Melt H2O content was not "
                           "changed. "
                         : "");
        EXPECT_EQ(model_.Error_Message1, "");
        EXPECT_EQ(A, before);
    }
}

TEST_F(CotecticH2OTest, TheMeltsOwnWaterSplitsTheIronOnly) {
    olivine_->Tdry = 1400;
    plagioclase_->Tdry = 1400 + 47.3464;
    const TAssemblage A = WithMelt(MeltAtoms(Basalt, 4, 0), 1000);
    double H = 0;
    model_.getMeltH2O(A, 0, H);
    EXPECT_NEAR(H, 1 / 9.008, 1e-12);
    // The first cycle runs dry (two passes of the iron split, then the dry
    // liquidus); the second splits the iron with the estimate (one pass: the
    // split is fixed) and takes the liquidus dry again; the estimate stays.
    const double w = 1 / 9.008;
    const std::vector<double> expected = {0, 0, 0, w, 0};
    ASSERT_EQ(olivine_->H_seen.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(olivine_->H_seen[i], expected[i], 1e-15) << i;
    EXPECT_EQ(model_.name, "Danyushevsky 2001");
    EXPECT_EQ(model_.nameShort, "Danyus01");
    EXPECT_EQ(model_.type_id, TModel_type::H2O_Content);
}

TEST_F(CotecticH2OTest, WithoutItsPartnersTheSampleStops) {
    FreeModelRegistry();
    for (int p = 1; p <= MineralsNo; ++p)
        Mineral_Models.push_back(std::make_unique<TSetOfModels>(std::string(Phase_Names[p]), "X"));
    const TAssemblage A = WithMelt(MeltAtoms(Basalt, 1, 0), 1000);
    double H = 0;
    ErrorMessage.clear();
    EXPECT_THROW(model_.getMeltH2O(A, 0, H), FatalError);
    EXPECT_EQ(ErrorMessage,
              "The cotectic H2O model Danyushevsky 2001 needs the Olivine model Danyushevsky 2001, which is not "
              "available.\rCalculation aborted");
}

}  // namespace
}  // namespace klv

namespace klv {
namespace {

// With the program's own olivine and plagioclase models and a fixed iron
// split: the water closes the gap of their dry liquidus temperatures.
TEST(CotecticH2OWithTheModels, TheWaterClosesTheGapOfTheDryLiquidus) {
    FillTemplates();
    TMoleConversions conv;
    TMoleConversions* saved = MoleConversions;
    MoleConversions = &conv;
    CreateModelRegistry();
    Calc_Param = TParameters{};
    Calc_Param.fugacity.Fe_ratio = true;
    Calc_Param.fugacity.Fe2_Fe3_const = 9;
    Cotectic_TGap = 0;
    TModelH2O_Danyushevsky2001 model;
    const TAssemblage A = solubility_test::WithMelt(solubility_test::MeltAtoms(solubility_test::Basalt, 0.3, 0), 1);
    double H = -1;
    model.getMeltH2O(A, 0, H);
    EXPECT_EQ(model.Error_Message, "");
    EXPECT_EQ(model.Error_Message1, "");

    TAssemblage dry = A;
    dry.Data[0].Volatiles[vO].value -= dry.Data[0].Volatiles[vH].value / 2;
    dry.Data[0].Volatiles[vH].value = 0;
    Feratio_Calc(dry, Calc_Param, 1400);
    double Tol = 0, Tpl = 0;
    PhaseModels(phOlivine).getModelByName("Danyushevsky 2001")->Get_Temperature(dry, "test", Tol);
    PhaseModels(phPlagioclase).getModelByName("Danyushevsky 2001")->Get_Temperature(dry, "test", Tpl);
    ASSERT_GT(Tpl, Tol);
    EXPECT_NEAR(H, std::pow((Tpl - Tol) / 47.3464, 1 / 0.684861) / 9.008, 1e-9);
    FreeModelRegistry();
    MoleConversions = saved;
}

}  // namespace
}  // namespace klv
