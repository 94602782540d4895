// The melt H2O of the olivine-plagioclase cotectic, with olivine and
// plagioclase liquidus temperatures of the test's own.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/assemblage.h"
#include "core/model_registry.h"
#include "core/program_state.h"
#include "models/melt/cotectic_h2o.h"

using namespace klv;

namespace {

// A "Danyushevsky 2001" member whose liquidus is fixed (K).
class FixedLiquidus : public TModel {
public:
    explicit FixedLiquidus(double T) : T_(T) { name = "Danyushevsky 2001"; }
    void Get_Temperature(const TAssemblage&, std::string_view, double& T) override { T = T_; }
    double T_;
};

class CotecticH2O : public ::testing::Test {
protected:
    void SetUp() override {
        FillTemplates();
        FreeModelRegistry();
        for (int phase = 1; phase <= MineralsNo; ++phase) Mineral_Models.push_back(std::make_unique<TSetOfModels>());
        olivine = Mineral_Models[phOlivine - 1]->emplace<FixedLiquidus>(1500.0);
        plagioclase = Mineral_Models[phPlagioclase - 1]->emplace<FixedLiquidus>(1500.0);
        Calc_Param = TParameters{};
        Calc_Param.fugacity.Fe3_separate = true;  // the iron split as given
        Cotectic_TGap = -1;
        TAnalysis melt = NewAnalysis("Melt", "M");
        melt.Val[oSiO2] = 0.8;
        melt.Val[oFe2O3] = 0.02;
        melt.Val[oFeO] = 0.12;
        melt.Volatiles[vH].value = 0.05;
        sample.Name = "M";
        sample.Data.push_back(melt);
    }
    void TearDown() override {
        FreeModelRegistry();
        Calc_Param = TParameters{};
    }
    FixedLiquidus* olivine = nullptr;
    FixedLiquidus* plagioclase = nullptr;
    TAssemblage sample;
    TModelH2O_Danyushevsky2001 model;
};

TEST_F(CotecticH2O, TheLiquidusGapGivesTheWater) {
    const struct {
        double Tol, Tpl, H, gap;
        bool message;
    } cases[] = {
        {1500, 1547.3464, 1 / 9.008, -1, false},  // 47.3464 degrees: 1 wt% H2O
        {1500, 1500, 0, 0, false},                // no gap
        {1517.9, 1500, 0, 17.9, false},           // olivine first by less than 18 degrees
        {1518, 1500, 0.05, -1, true},             // 18 degrees: the melt's own water
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Tol - c.Tpl);
        olivine->T_ = c.Tol;
        plagioclase->T_ = c.Tpl;
        Cotectic_TGap = -1;
        double H = -1;
        model.getMeltH2O(sample, 0, H);
        EXPECT_NEAR(H, c.H, 1e-12);
        EXPECT_NEAR(Cotectic_TGap, c.gap, 1e-9);
        EXPECT_EQ(model.Error_Message,
                  c.message ? " Could not estimate cotectic melt H2O content because Tol > Tpl. Melt H2O content "
                              "was not changed. "
                            : "");
        EXPECT_EQ(model.Error_Message1, "");
    }
    EXPECT_EQ(sample.Data[0].Volatiles[vH].value, 0.05);  // the caller's melt is not changed
}

}  // namespace
