// The "Bychkov et al. 2023" members. Expected numbers are worked by hand
// (python, with the coefficient tables read from the publication's tables) on
// the test melt of mineral_test_support.h.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "minerals/mineral_test_support.h"
#include "models/melt/oxidation_models.h"
#include "models/minerals/bychkov.h"
#include "models/minerals/plagioclase.h"

using namespace klv;
using klv::test::AndesiteAtoms;

namespace {

// Runs the Bychkov members on a melt held at the QFM buffer, with the Borisov 2018 model for the
// iron oxidation. The tests follow two paths: Liquidus finds a temperature, and
// Get_Mineral_Composition puts the mineral into the assemblage at a given temperature and hands
// back one ratio, such as An for plagioclase. With the buffer on, the first path takes no notice
// of Current_LgfO2 while the second depends on it, so the composition tests set that global before
// they call.
class BychkovTest : public test::MineralModelTest {
protected:
    void SetUp() override {
        // The base set-up comes first, so nothing it writes to Calc_Param can undo the choices
        // made below.
        MineralModelTest::SetUp();
        TFugacity_control& f = Calc_Param.fugacity;
        f.ModFor_Fe_Oxidation = dynamic_cast<TOxidationModel*>(
            MeltOxidationModels->getByName(TModelOxidation_Borisov2018::ModelName));
        f.NBuf = dynamic_cast<TBufferModel*>(BufferModels->getItem("QFM"));
        f.buffer = true;
        // Comes last because FO2Init is handed Calc_Param and must find the model, the buffer and
        // the switch in place. Tests that later turn the buffer off or clear NBuf change the
        // fields directly and do not call it again.
        redox_.FO2Init(Calc_Param);
    }
    static TModel& Bychkov(int phase) { return Member(phase, "Bychkov et al. 2023"); }
};

}  // namespace

// Spot checks against typing slips. Exact comparison is right here, because the same decimal
// literal gives the same double in the table and in the test.
TEST_F(BychkovTest, CoefficientTablesHaveTheirSizeAndTheirValues) {
    EXPECT_EQ(BychkovOlivine.A.size(), 5u);
    EXPECT_EQ(BychkovOlivine.K.size(), 5u);
    EXPECT_EQ(BychkovPlagioclase.A.size(), 5u);
    EXPECT_EQ(BychkovPlagioclase.K.size(), 5u);
    // The three pyroxene tables share one row order, so the same byPx index picks the same cation
    // in each of them.
    for (const TBychkovTable* t : {&BychkovClinopyroxene, &BychkovOrthopyroxene, &BychkovPigeonite}) {
        EXPECT_EQ(t->A.size(), 8u);
        EXPECT_EQ(t->K.size(), 8u);
    }
    // Every MnO and P2O5 coefficient is 0.
    for (const TBychkovTable* t :
         {&BychkovOlivine, &BychkovPlagioclase, &BychkovClinopyroxene, &BychkovOrthopyroxene, &BychkovPigeonite})
        for (const TBychkovComposition& row : t->A) {
            EXPECT_EQ(row[oMnO], 0.0);
            EXPECT_EQ(row[oP2O5], 0.0);
        }
    // Values typed from the tables.
    EXPECT_EQ(BychkovOlivine.A[byOlMg][oSiO2], -2.4039);
    EXPECT_EQ(BychkovOlivine.A[byOlCr][oCr2O3], 25.5586);
    EXPECT_EQ(BychkovOlivine.A[byOlCa][oK2O], 23.3178);
    EXPECT_EQ(BychkovOlivine.K[byOlCr].p, 131.997);
    EXPECT_EQ(BychkovOlivine.K[byOlFe].c, -0.00069);
    EXPECT_EQ(BychkovOlivine.K[byOlCa].m, 1.0);
    EXPECT_EQ(BychkovOlivine.K[byOlCa].n, 0.0);
    // A condition holds an oxide index. The missing-oxide test below takes such oxides out of the
    // melt and expects the matching cations to come out as exactly 0.
    EXPECT_EQ(BychkovOlivine.K[byOlMn].condition, oMnO);
    EXPECT_EQ(BychkovOlivine.K[byOlMg].logs[1].Oxide, oSiO2);
    EXPECT_EQ(BychkovOlivine.K[byOlMg].logs[1].Coefficient, 0.5);

    EXPECT_EQ(BychkovPlagioclase.A[byPlMg][oK2O], 1.443318);
    EXPECT_EQ(BychkovPlagioclase.A[byPlFe][oK2O], -13.3774);
    EXPECT_EQ(BychkovPlagioclase.K[byPlCa].k, -0.017107);
    EXPECT_EQ(BychkovPlagioclase.K[byPlMg].m, 1.0);
    EXPECT_EQ(BychkovPlagioclase.K[byPlMg].n, 0.001728);
    EXPECT_EQ(BychkovPlagioclase.K[byPlK].m, 0.971254);
    EXPECT_EQ(BychkovPlagioclase.K[byPlNa].n, 0.0);
    EXPECT_EQ(BychkovPlagioclase.K[byPlFe].condition, oFe2O3);
    EXPECT_EQ(BychkovPlagioclase.K[byPlCa].logs[2].Oxide, oAl2O3);
    EXPECT_EQ(BychkovPlagioclase.K[byPlCa].logs[2].Coefficient, 2.0);

    EXPECT_EQ(BychkovClinopyroxene.A[byPxTi][oCaO], 30.7501);
    EXPECT_EQ(BychkovClinopyroxene.A[byPxAl][oSiO2], -7.01847);
    EXPECT_EQ(BychkovClinopyroxene.K[byPxAl].a0, 0.0);
    EXPECT_EQ(BychkovClinopyroxene.K[byPxCr].p, -175.3124);
    EXPECT_EQ(BychkovClinopyroxene.K[byPxNa].logs[0].Oxide, oNa2O);
    EXPECT_EQ(BychkovClinopyroxene.K[byPxNa].logs[0].Coefficient, 0.5);
    EXPECT_EQ(BychkovClinopyroxene.K[byPxAl].logs[0].Coefficient, 2.0);
    EXPECT_EQ(BychkovClinopyroxene.K[byPxTi].condition, oTiO2);

    EXPECT_EQ(BychkovOrthopyroxene.A[byPxNa][oFe2O3], -258.381);
    EXPECT_EQ(BychkovOrthopyroxene.A[byPxCa][oFe2O3], 6.8266352);
    // A pressure coefficient is per kbar above 1 bar; the one-bar test below uses this value at
    // 2001 bar, where it counts twice.
    EXPECT_EQ(BychkovOrthopyroxene.K[byPxCr].p, -14828.0);
    EXPECT_EQ(BychkovOrthopyroxene.K[byPxFe].m, 1.0);
    EXPECT_EQ(BychkovOrthopyroxene.K[byPxFe].n, 0.0);
    EXPECT_EQ(BychkovOrthopyroxene.K[byPxTi].n, 0.000093);
    EXPECT_EQ(BychkovOrthopyroxene.K[byPxMn].condition, oMnO);

    EXPECT_EQ(BychkovPigeonite.A[byPxCr][oK2O], -69.4405);
    EXPECT_EQ(BychkovPigeonite.A[byPxFe][oFe2O3], 1.1045658);
    EXPECT_EQ(BychkovPigeonite.K[byPxNa].c, 1.2858902);
    EXPECT_EQ(BychkovPigeonite.K[byPxCa].m, 1.0);
    EXPECT_EQ(BychkovPigeonite.K[byPxCa].n, 0.0);
    EXPECT_EQ(BychkovPigeonite.K[byPxCr].condition, oCr2O3);
}

TEST_F(BychkovTest, LiquidusOnTheBufferAtTwoPressures) {
    struct Row {
        int phase;
        double P, T;
    };
    // The 5 kbar step raises the roots by about 28.5 K for olivine, 23.4 K for plagioclase, 43.6 K
    // for clinopyroxene and 45.4 K for orthopyroxene, so a lost or misscaled pressure term would
    // stand far outside the tolerance.
    const std::vector<Row> rows = {
        {phOlivine, 1, 1393.634863554707},       {phOlivine, 5000, 1422.1467845004067},
        {phPlagioclase, 1, 1450.5285454291338},  {phPlagioclase, 5000, 1473.949419734347},
        {phClinopyroxene, 1, 1396.7129648549435}, {phClinopyroxene, 5000, 1440.2899781630545},
        {phOrthopyroxene, 1, 1401.9970848716885}, {phOrthopyroxene, 5000, 1447.3600027157559},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(Phase_Names[r.phase]) + " at " + std::to_string(r.P));
        TModel& m = Bychkov(r.phase);
        const TAssemblage s = Assemblage(MeltAtoms(), r.P);
        EXPECT_NEAR(Liquidus(m, s), r.T, 2 * m.Taccur);
        // While this flag is set, Get_Temperature returns the residual in place of a temperature.
        // A solve that left it set would spoil the next caller's result.
        EXPECT_FALSE(m.Flag_FindSolution);
    }
}

TEST_F(BychkovTest, CompositionsAtTheCurrentLgfO2) {
    // Must be set before the calls: the expected compositions hold for this lg fO2 only, and the
    // base of the comparison is the global, not the buffer.
    Current_LgfO2 = -8;
    double p = 0;
    TAssemblage s = Assemblage(MeltAtoms());
    Bychkov(phClinopyroxene).Get_Mineral_Composition(s, 1400, p);
    EXPECT_NEAR(p, 0.8127676576412194, 1e-12);
    const TAnalysis cpx = GetPhaseAnalysis(s, "Clinopyroxene");
    EXPECT_NEAR(cpx.Val[oSiO2], 0.8716587443476282, 1e-12);
    EXPECT_NEAR(cpx.Val[oAl2O3], 0.07805391396791785, 1e-12);
    EXPECT_NEAR(cpx.Volatiles[vO].value, 2.7363633381296975, 1e-12);
    EXPECT_NEAR(GramsOf(cpx), 100, 1e-9);
    // Und marks an oxide the model does not calculate, which is different from a calculated value
    // of 0. This list and the next together cover the twelve oxides.
    for (int i : {oFe2O3, oK2O, oP2O5}) EXPECT_TRUE(cpx.Und[i]);
    for (int i : {oSiO2, oTiO2, oAl2O3, oFeO, oMnO, oMgO, oCaO, oNa2O, oCr2O3}) EXPECT_FALSE(cpx.Und[i]);

    // The same assemblage is used on purpose: the minerals gather in it beside the melt, and each
    // check looks its phase up by name.
    Bychkov(phOrthopyroxene).Get_Mineral_Composition(s, 1400, p);
    EXPECT_NEAR(p, 0.8334960140465126, 1e-12);
    EXPECT_EQ(GetPhaseAnalysis(s, "Orthopyroxene").Phase, "Orthopyroxene");
    Bychkov(phPigeonite).Get_Mineral_Composition(s, 1400, p);
    EXPECT_NEAR(p, 0.8117945605891026, 1e-12);

    Bychkov(phOlivine).Get_Mineral_Composition(s, 1500, p);
    EXPECT_NEAR(p, 0.8084533190477231, 1e-12);
    const TAnalysis ol = GetPhaseAnalysis(s, "Olivine");
    EXPECT_NEAR(ol.Val[oSiO2], 0.8844069688756142, 1e-12);
    EXPECT_NEAR(ol.Val[oMgO], 0.8083664564342499, 1e-12);
    EXPECT_NEAR(ol.Volatiles[vO].value, 2.77718864347297, 1e-12);

    Bychkov(phPlagioclase).Get_Mineral_Composition(s, 1400, p);
    // This An is Ca / (Ca + Na + Fe) of the corrected terms. With the hand-worked values in the
    // hygrometer test, 0.74093 / (0.74093 + 0.31136 + 0.04188) = 0.67717.
    EXPECT_NEAR(p, 0.6771663393662525, 1e-12);
    const TAnalysis pl = GetPhaseAnalysis(s, "Plagioclase");
    EXPECT_NEAR(pl.Val[oSiO2], 0.8476813572506613, 1e-12);
    EXPECT_NEAR(pl.Val[oFe2O3], 0.013645597273244098, 1e-12);
    EXPECT_NEAR(pl.Volatiles[vO].value, 2.9195665238261834, 1e-12);
    EXPECT_EQ(pl.Name, "S1");
    // The member puts its iron in plagioclase as ferric, so FeO is undetermined here; the
    // Lundgaard-Tegner option below makes FeO a determined oxide.
    EXPECT_TRUE(pl.Und[oFeO]);
    EXPECT_FALSE(pl.Und[oFe2O3]);
    EXPECT_EQ(s.Data[0], MeltAtoms());  // the melt is only read
}

TEST_F(BychkovTest, TheLiquidusDoesNotReadCurrentLgfO2AndTheCompositionDoes) {
    for (int phase : {phOlivine, phPlagioclase, phClinopyroxene, phOrthopyroxene, phPigeonite}) {
        SCOPED_TRACE(Phase_Names[phase]);
        TModel& m = Bychkov(phase);
        const TAssemblage s = Assemblage(MeltAtoms());
        Current_LgfO2 = -5;
        const double T1 = Liquidus(m, s);
        EXPECT_EQ(Current_LgfO2, -5);  // nor does it write it
        Current_LgfO2 = -11;
        // Exact equality is asked for. Six log units of fO2 lie between the two solves, so a
        // residual that read the global anywhere would move the root.
        EXPECT_EQ(Liquidus(m, s), T1);
        double p1 = 0, p2 = 0;
        TAssemblage c = s;
        Current_LgfO2 = -5;
        m.Get_Mineral_Composition(c, 1300, p1);
        // A copy, not a reference: the next call works on the same assemblage and may replace or
        // move this entry.
        const TAnalysis first = c.Data.back();
        Current_LgfO2 = -11;
        m.Get_Mineral_Composition(c, 1300, p2);
        EXPECT_NE(c.Data.back(), first);
    }
}

TEST_F(BychkovTest, MissingMinorOxidesDropTheirTermsAndGiveZeros) {
    // The array counts from 0 while the oxide constants count from 1, so lean[11] belongs to
    // oCr2O3.
    auto lean = AndesiteAtoms;
    lean[1] = 0;   // TiO2
    lean[5] = 0;   // MnO
    lean[11] = 0;  // Cr2O3
    lean[9] = 0;   // K2O
    lean[3] = 0;   // Fe2O3
    lean[4] = 0.11;
    Current_LgfO2 = -8;
    TAssemblage s = Assemblage(MeltAtoms(lean));
    for (int phase : {phClinopyroxene, phOrthopyroxene, phPigeonite}) {
        SCOPED_TRACE(Phase_Names[phase]);
        TModel& m = Bychkov(phase);
        // The logarithm of an absent oxide is minus infinity. Its term has to be left out of the
        // sum, or the liquidus would be infinite or not a number.
        EXPECT_TRUE(std::isfinite(Liquidus(m, s)));
        double p = 0;
        m.Get_Mineral_Composition(s, 1300, p);
        const TAnalysis px = GetPhaseAnalysis(s, Phase_Names[phase]);
        for (int i : {oTiO2, oMnO, oCr2O3}) {
            EXPECT_EQ(px.Val[i], 0.0);
            EXPECT_FALSE(px.Und[i]);  // still determined
        }
    }
    double p = 0;
    Bychkov(phPlagioclase).Get_Mineral_Composition(s, 1300, p);
    const TAnalysis pl = GetPhaseAnalysis(s, "Plagioclase");
    EXPECT_EQ(pl.Val[oK2O], 0.0);
    EXPECT_EQ(pl.Val[oFe2O3], 0.0);
    EXPECT_TRUE(std::isfinite(Liquidus(Bychkov(phPlagioclase), s)));
    Bychkov(phOlivine).Get_Mineral_Composition(s, 1300, p);
    const TAnalysis ol = GetPhaseAnalysis(s, "Olivine");
    EXPECT_EQ(ol.Val[oCr2O3], 0.0);
    EXPECT_EQ(ol.Val[oMnO], 0.0);
}

// The pressure part is proportional to P - 1, so at 1 bar it is exactly 0 and each a equals its a0
// bit for bit. At 2001 bar it counts (2001 - 1) / 1000 = 2 times: 11773.07 - 29656 = -17882.93 for
// chromium.
TEST_F(BychkovTest, AtOneBarEveryAIsA0) {
    const TBychkovTerms t = BychkovMeltTerms(BychkovOrthopyroxene, MeltAtoms(), 1, "Bychkov et al. 2023");
    for (std::size_t j = 0; j < t.a.size(); ++j) EXPECT_EQ(t.a[j], BychkovOrthopyroxene.K[j].a0);
    const TBychkovTerms p = BychkovMeltTerms(BychkovOrthopyroxene, MeltAtoms(), 2001, "Bychkov et al. 2023");
    EXPECT_DOUBLE_EQ(p.a[byPxCr], 11773.07 - 2 * 14828);
}

TEST_F(BychkovTest, WithLundgaardTegnerIronThePlagioclaseHasFerrousIronAndItsAnBeforeDilution) {
    Current_LgfO2 = -8;
    Calc_Param.PlagModels.use_LT2004_forFe_in_Plag = true;
    TAssemblage s = Assemblage(MeltAtoms());
    double an = 0;
    Bychkov(phPlagioclase).Get_Mineral_Composition(s, 1400, an);
    // The same An as without the option: it is taken before the ferrous iron is added and is not
    // worked out again afterwards.
    EXPECT_NEAR(an, 0.6771663393662525, 1e-12);
    const TAnalysis pl = GetPhaseAnalysis(s, "Plagioclase");
    EXPECT_FALSE(pl.Und[oFeO]);
    EXPECT_GT(pl.Val[oFeO], 0);
    EXPECT_NEAR(GramsOf(pl), 100, 1e-9);
    // Five cations per eight oxygens.
    double cations = 0;
    // Both feldspar end members keep this ratio: CaAl2Si2O8 has 1 + 2 + 2 cations and NaAlSi3O8
    // has 1 + 1 + 3, each on 8 oxygens. Iron must enter without upsetting it.
    for (int i = 1; i <= ElementsNo; ++i) cations += pl.Val[i];
    EXPECT_NEAR(cations / pl.Volatiles[vO].value, 5.0 / 8.0, 1e-12);
}

TEST_F(BychkovTest, WithoutTheBufferTheLiquidusFollowsTheMeltsRedox) {
    // The oxidation state now comes from the melt, for which no hand-worked root is given, so the
    // test asks for a plausible range and a properly finished solve.
    Calc_Param.fugacity.buffer = false;
    for (int phase : {phOlivine, phPlagioclase, phClinopyroxene, phOrthopyroxene}) {
        SCOPED_TRACE(Phase_Names[phase]);
        TModel& m = Bychkov(phase);
        const TAssemblage s = Assemblage(MeltAtoms());
        const double T = Liquidus(m, s);
        EXPECT_GT(T, 1000);
        EXPECT_LT(T, 2000);
        EXPECT_FALSE(m.Flag_FindSolution);
        EXPECT_EQ(s.Data.size(), 1u);  // the caller's assemblage is never written
    }
}

TEST_F(BychkovTest, TheBufferSwitchWithoutABufferIsRefused) {
    // SetUp left the buffer switch on, so this is the contradictory state: a buffer is asked for
    // and none is chosen. The call must stop with a message instead of reading through the null
    // pointer.
    Calc_Param.fugacity.NBuf = nullptr;
    double T = 0;
    EXPECT_THROW(Bychkov(phOlivine).Get_Temperature(Assemblage(MeltAtoms()), "Fr", T), FatalError);
    EXPECT_NE(ErrorMessage.find("oxygen buffer"), std::string::npos);
}

// The run's olivine model asked for Fo while its own liquidus is being solved
// (the melt's ferric iron follows Fo): the answer is the same as when another
// instance gives Fo.
TEST_F(BychkovTest, WithFe3FoTheOlivineLiquidusDoesNotDependOnWhichInstanceGivesFo) {
    TFugacity_control& f = Calc_Param.fugacity;
    f.buffer = false;
    f.Fe3Fo = true;
    f.A_fe3Fo = 10;
    f.B_Fe3Fo = 0;
    Current_LgfO2 = -8;
    TModel& own = Bychkov(phOlivine);
    const TAssemblage s = Assemblage(MeltAtoms());

    TModelOlivine_Bychkov2023 other;
    // The slot holds the address of a local object, so it has to be pointed elsewhere before the
    // test ends; the switch to own below does that.
    Calc_Fractionation_Models[phOlivine] = &other;
    const double separate = Liquidus(own, s);
    Calc_Fractionation_Models[phOlivine] = &own;
    // Here the member is asked for a composition in the middle of its own solve. The inner call
    // must not disturb the melt terms or the flag that the outer solve relies on, or the two roots
    // would differ.
    const double same = Liquidus(own, s);
    EXPECT_EQ(same, separate);
    EXPECT_GT(same, 1000);
    EXPECT_LT(same, 2000);
}

TEST_F(BychkovTest, WithTheHygrometerThePlagioclaseTakesItsAnAndKeepsItsOwnTerms) {
    // The corrected terms at 1400 K and lg fO2 -8, by hand.
    const double xCa = 0.7409299080259757, xNa = 0.31135671867413156, xK = 0.008241598919415435,
                 xMg = 0.0175446313350214, xFe = 0.04187571562688774;
    Current_LgfO2 = -8;
    // H is given in atoms, and 9.008 g of H2O goes with each: 0.2 gives 1.8 wt% and 0.5 gives 4.5
    // wt%.
    const auto wet = [this](double H) {
        TAnalysis melt = MeltAtoms();
        melt.Volatiles[vH].value = H;
        return Assemblage(melt);
    };
    Calc_Param.PlagModels.use_WL2015_forAn_in_Plag = true;
    // The hygrometer remembers the last An it found. The reset, repeated before the second melt,
    // keeps an earlier result from entering this one.
    ResetWatersLangeAnPrevious();
    TAssemblage s = wet(0.2);  // 1.8 wt% H2O: the hygrometer finds an An
    double an = 0;
    Bychkov(phPlagioclase).Get_Mineral_Composition(s, 1400, an);
    // The option doubles as an answer, since the member clears it when no An is found. The checks
    // below mean nothing in that case, so the test stops here.
    ASSERT_TRUE(Calc_Param.PlagModels.use_WL2015_forAn_in_Plag) << "the hygrometer found no An";
    EXPECT_EQ(an, WatersLangeModel().AnPrevious());
    const TAnalysis pl = GetPhaseAnalysis(s, "Plagioclase");
    EXPECT_NEAR(pl.Val[oCaO] / (pl.Val[oCaO] + pl.Val[oNa2O]), an, 1e-12);
    // Ca and Na share the member's Ca + Na + Fe; Si and Al follow the new Na.
    const double sum = xCa + xNa + xFe;
    const double Na = (1 - an) * sum - xFe;
    const double Si = 2 * (xCa + xMg) + 3 * (Na + xK + xFe);
    const double Al = 2 * (xCa + xMg) + Na + xK;
    // Dividing by MgO cancels the scaling to 100 g, so the stored atoms can be compared with the
    // unscaled terms. Mg serves as the yardstick because the hygrometer's An does not change it.
    EXPECT_NEAR(pl.Val[oCaO] / pl.Val[oMgO], an * sum / xMg, 1e-9);
    EXPECT_NEAR(pl.Val[oSiO2] / pl.Val[oMgO], Si / xMg, 1e-9);
    EXPECT_NEAR(pl.Val[oAl2O3] / pl.Val[oMgO], Al / xMg, 1e-9);
    EXPECT_NEAR(pl.Val[oFe2O3] / pl.Val[oMgO], xFe / xMg, 1e-9);

    // A melt for which the hygrometer has no An: the option is cleared and the
    // member's own An stands.
    ResetWatersLangeAnPrevious();
    s = wet(0.5);
    // The assemblage was built anew, so no plagioclase of the first melt is left in it, and an is
    // overwritten with the member's own value.
    Bychkov(phPlagioclase).Get_Mineral_Composition(s, 1400, an);
    EXPECT_FALSE(Calc_Param.PlagModels.use_WL2015_forAn_in_Plag);
    EXPECT_NEAR(an, 0.6771663393662525, 1e-12);
}
