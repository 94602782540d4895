#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "core/exceptions.h"
#include "core/model_registry.h"
#include "program/model_registry.h"
#include "core/program_state.h"
#include "core/settings.h"
#include "models/melt/buffers.h"
#include "models/melt/oxidation_models.h"
#include "models/melt/oxidation_state.h"

using namespace klv;

namespace {

constexpr double T1200 = 1473.15;

// A melt in atom form from its 12 cation values and its sulfide S.
TAnalysis AtomMelt(std::initializer_list<double> v, double Sminus = 0.0, double Splus = 0.0) {
    TAnalysis a = MakeEmptyAnalysis();
    int i = 1;
    for (double x : v) a.Val[i++] = x;
    a.Volatiles[vSminus].value = Sminus;
    a.Volatiles[vSplus].value = Splus;
    a.Phase = "Melt";
    return a;
}

// The worked melt of the Sun & Yao models: values that are already cation fractions.
TAnalysis WorkedMelt() { return AtomMelt({0.48, 0.01, 0.17, 0.01, 0.09, 0, 0.12, 0.10, 0.02, 0, 0, 0}); }

// A basalt in atoms (moles per 100 g) with a little sulfide S.
TAnalysis Basalt(double Sminus = 0.003) {
    return AtomMelt({0.83, 0.0125, 0.29, 0.02, 0.11, 0.0014, 0.25, 0.21, 0.08, 0.004, 0.0014, 0.0013}, Sminus);
}

// The melt with its total iron split as Fe2+/Fe3+ = R.
TAnalysis SplitIron(TAnalysis m, double R) {
    const double total = m.Val[oFe2O3] + m.Val[oFeO];
    m.Val[oFe2O3] = total / (R + 1.0);
    m.Val[oFeO] = total * R / (R + 1.0);
    return m;
}

class Redox : public ::testing::Test {
protected:
    void SetUp() override {
        CreateModelRegistry();
        ErrorMessage.clear();
        Param = TParameters{};
        Param.fugacity.NBuf = FindBuffer("QFM");
    }
    void TearDown() override { FreeModelRegistry(); }

    TOxidationModel* Model(const std::string& name) {
        return dynamic_cast<TOxidationModel*>(MeltOxidationModels->getByName(name));
    }
    void ChooseFe(const std::string& name) {
        Param.fugacity.ModFor_Fe_Oxidation = Model(name);
        ASSERT_NE(Param.fugacity.ModFor_Fe_Oxidation, nullptr) << name;
    }
    void ChooseS(const std::string& name) {
        Param.fugacity.ModFor_S_Oxidation = Model(name);
        ASSERT_NE(Param.fugacity.ModFor_S_Oxidation, nullptr) << name;
    }

    TParameters Param;
    TOxidationState Engine;
};

const std::vector<std::string> FeModels{"Borisov et al. 2018", "Kress & Carmichael 1991", "Borisov et al. 2025",
                                        "Sun & Yao 2024 (Fe)", "Borisov & Shapkin 1990", "Kress & Carmichael 1988",
                                        "Kilinc et al. 1983",  "Sack et al. 1980"};
const std::vector<std::string> SModels{"Boulliung & Wood 2023", "O'Neill & Mavrogenes 2022", "Nash et al. 2019",
                                       "Sun & Yao 2024 (S)", "Jugo 2009"};

}  // namespace

// ---- the set ----------------------------------------------------------------------------------

TEST_F(Redox, ThirteenModelsInDialogOrderWithExactKeys) {
    struct Row {
        const char* name;
        const char* shortName;
        TModel_type type;
        bool isDefault;
    } rows[] = {
        {"Borisov et al. 2018", "Boris18 ", TModel_type::Fe_Oxidation, true},
        {"Kress & Carmichael 1991", "Kress91 ", TModel_type::Fe_Oxidation, false},
        {"Borisov et al. 2025", "Boris25 ", TModel_type::Fe_Oxidation, false},
        {"Sun & Yao 2024 (Fe)", "Sun24_Fe", TModel_type::Fe_Oxidation, false},
        {"Borisov & Shapkin 1990", "Boris90 ", TModel_type::Fe_Oxidation, false},
        {"Kress & Carmichael 1988", "Kress88 ", TModel_type::Fe_Oxidation, false},
        {"Kilinc et al. 1983", "Kilinc83", TModel_type::Fe_Oxidation, false},
        {"Sack et al. 1980", "Sack80  ", TModel_type::Fe_Oxidation, false},
        {"Boulliung & Wood 2023", "Boulli23", TModel_type::S_Oxidation, false},
        {"O'Neill & Mavrogenes 2022", "ONeill22", TModel_type::S_Oxidation, true},
        {"Nash et al. 2019", "Nash19  ", TModel_type::S_Oxidation, false},
        {"Sun & Yao 2024 (S)", "Sun24_S ", TModel_type::S_Oxidation, false},
        {"Jugo 2009", "Jugo09  ", TModel_type::S_Oxidation, false},
    };
    ASSERT_EQ(MeltOxidationModels->count(), 13);
    for (int i = 0; i < 13; ++i) {
        const TBaseModel* m = MeltOxidationModels->item(i);
        EXPECT_EQ(m->name, rows[i].name);
        EXPECT_EQ(m->nameShort, rows[i].shortName);
        EXPECT_EQ(m->nameShort.size(), 8u);
        EXPECT_EQ(m->type_id, rows[i].type) << rows[i].name;
        EXPECT_EQ(m->inUseDefault, rows[i].isDefault) << rows[i].name;
        EXPECT_NE(dynamic_cast<const TOxidationModel*>(m), nullptr);
    }
}

// The eleven descriptor models answer with the empty base operations.
TEST_F(Redox, DescriptorModelsLeaveOutValuesAlone) {
    double out = 42.0;
    const TAnalysis melt = WorkedMelt();
    for (const char* name : {"Borisov et al. 2018", "Jugo 2009", "Kress & Carmichael 1988"}) {
        EXPECT_FALSE(Model(name)->GetLgFO2(melt, T1200, 1.0, out));
        EXPECT_FALSE(Model(name)->GetFeRatio(melt, T1200, 1.0, -8.0, out));
        EXPECT_FALSE(Model(name)->GetSRatio(melt, T1200, 1.0, -8.0, out));
    }
    EXPECT_EQ(out, 42.0);
}

// A model is recognised by its name, asked again and again: the same model
// asked twice, another model, and the same object under another name each get
// the kind of the name they carry at that moment.
TEST_F(Redox, ModelKindFollowsTheNameOfTheModelAskedFor) {
    TOxidationModel* kress = Model("Kress & Carmichael 1991");
    TOxidationModel* borisov = Model("Borisov et al. 2018");
    TOxidationModel* jugo = Model("Jugo 2009");
    TOxidationModel* oneill = Model("O'Neill & Mavrogenes 2022");
    const std::string kressShort = kress->nameShort, jugoName = jugo->name;
    struct Step {
        TOxidationModel* model;
        const char* renameShort;  // the short name it carries, or null for its own
        const char* rename;       // the full name it carries, or null for its own
        TFeOxidationKind fe;
        TSOxidationKind s;
    };
    const Step steps[] = {
        {kress, nullptr, nullptr, TFeOxidationKind::Kress91, TSOxidationKind::Unknown},
        {kress, nullptr, nullptr, TFeOxidationKind::Kress91, TSOxidationKind::Unknown},
        {borisov, nullptr, nullptr, TFeOxidationKind::Boris18, TSOxidationKind::Unknown},
        {kress, "Boris18 ", nullptr, TFeOxidationKind::Boris18, TSOxidationKind::Unknown},
        {kress, nullptr, nullptr, TFeOxidationKind::Kress91, TSOxidationKind::Unknown},
        {kress, "Kress91", nullptr, TFeOxidationKind::Unknown, TSOxidationKind::Unknown},
        {kress, "Kress91  ", nullptr, TFeOxidationKind::Unknown, TSOxidationKind::Unknown},
        {jugo, nullptr, "Jugo 2009 ", TFeOxidationKind::Unknown, TSOxidationKind::Unknown},
        {jugo, nullptr, nullptr, TFeOxidationKind::Unknown, TSOxidationKind::Jugo2009},
        {jugo, nullptr, "O'Neill & Mavrogenes 2022", TFeOxidationKind::Unknown, TSOxidationKind::Oneill2022},
        {oneill, nullptr, nullptr, TFeOxidationKind::Unknown, TSOxidationKind::Oneill2022},
        {jugo, nullptr, nullptr, TFeOxidationKind::Unknown, TSOxidationKind::Jugo2009},
        {nullptr, nullptr, nullptr, TFeOxidationKind::Unknown, TSOxidationKind::Unknown},
    };
    int k = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(k++);
        kress->nameShort = kressShort;
        jugo->name = jugoName;
        if (step.renameShort) step.model->nameShort = step.renameShort;
        if (step.rename) step.model->name = step.rename;
        EXPECT_EQ(FeOxidationKindOf(step.model), step.fe);
        EXPECT_EQ(SOxidationKindOf(step.model), step.s);
    }
    kress->nameShort = kressShort;
    jugo->name = jugoName;
}

// ---- Sun & Yao 2024 ------------------------------------------------------------------------------

TEST_F(Redox, SunYaoIronWorkedCase) {
    const TAnalysis melt = WorkedMelt();
    EXPECT_NEAR(TModelOxidation_Sun2024_Fe::TemperatureTerm(T1200), 9.6859, 5e-5);
    double Psi, Sigma;
    TModelOxidation_Sun2024_Fe::CompositionTerms(melt, Psi, Sigma);
    EXPECT_NEAR(Psi, -14.1239, 5e-5);
    EXPECT_NEAR(Sigma, 4.6792, 5e-5);
    // At exactly 1 bar the pressure term is 0.
    EXPECT_EQ(TModelOxidation_Sun2024_Fe::PressureTerm(T1200, 1.0), 0.0);

    double lg = 0.0;
    EXPECT_TRUE(Model("Sun & Yao 2024 (Fe)")->GetLgFO2(melt, T1200, 1.0, lg));
    EXPECT_NEAR(lg, -8.9031, 5e-5);
    EXPECT_NEAR(lg - FindBuffer("QFM")->getLgfO2FromBuffer(0.0, T1200, 1.0), -0.6023, 5e-5);
}

// The pressure term by hand (P in GPa, d = P - 1 bar) at 1200 degrees C.
TEST_F(Redox, SunYaoIronPressureTerm) {
    struct Case {
        double Pbar, V;
    } cases[] = {{1000.0, 0.037942245164200805}, {5000.0, 0.19846079538403893}, {20000.0, 0.5347075118163727}};
    for (const Case& c : cases)
        EXPECT_NEAR(TModelOxidation_Sun2024_Fe::PressureTerm(T1200, c.Pbar), c.V, 1e-12) << c.Pbar;
}

TEST_F(Redox, SunYaoIronOperationsAreInverse) {
    TOxidationModel* sun = Model("Sun & Yao 2024 (Fe)");
    for (const TAnalysis& melt : {WorkedMelt(), Basalt()})
        for (double T : {1273.15, 1473.15})
            for (double P : {1.0, 3000.0}) {
                double lg = 0.0, ratio = 0.0;
                ASSERT_TRUE(sun->GetLgFO2(melt, T, P, lg));
                ASSERT_TRUE(sun->GetFeRatio(melt, T, P, lg, ratio));
                // The converter's fractions carry Fe2+ less the sulfide S.
                const double own = (melt.Val[oFeO] - melt.Volatiles[vSminus].value) / melt.Val[oFe2O3];
                EXPECT_NEAR(ratio, own, 1e-9 * own) << T << " " << P;
            }
}

TEST_F(Redox, SunYaoIronBelowOneBarGivesNaN) {
    double ratio = 0.0;
    EXPECT_TRUE(Model("Sun & Yao 2024 (Fe)")->GetFeRatio(WorkedMelt(), T1200, 0.5, -8.0, ratio));
    EXPECT_TRUE(std::isnan(ratio));
}

TEST_F(Redox, SunYaoSulfurWorkedCase) {
    const TAnalysis melt = WorkedMelt();
    EXPECT_NEAR(TModelOxidation_Sun2024_S::Kappa(melt, T1200), -8.8500, 5e-5);
    EXPECT_NEAR(TModelOxidation_Sun2024_S::IronWustite(T1200, 1.0), -11.9551, 5e-5);

    double lg = 0.0, r = 0.0;
    ASSERT_TRUE(Model("Sun & Yao 2024 (Fe)")->GetLgFO2(melt, T1200, 1.0, lg));
    Model("Sun & Yao 2024 (S)")->GetSRatio(melt, T1200, 1.0, lg, r);
    EXPECT_NEAR(lg - TModelOxidation_Sun2024_S::IronWustite(T1200, 1.0), 3.0520, 5e-5);
    EXPECT_NEAR(r, -2.7460, 5e-5);

    // Through the engine: S6+/total S at the melt's distance from QFM.
    ChooseS("Sun & Yao 2024 (S)");
    double x2 = 0.0;
    const double dQFM = lg - FindBuffer("QFM")->getLgfO2FromBuffer(0.0, T1200, 1.0);
    const double s = Engine.SRatCalc(melt, dQFM, T1200, 1.0, Param, x2);
    EXPECT_NEAR(s, 0.0018, 5e-5);
    EXPECT_NEAR(s + x2, 1.0, 1e-15);
}

TEST_F(Redox, SunYaoSulfurSlopeAndInverse) {
    TOxidationModel* sun = Model("Sun & Yao 2024 (S)");
    const double T = 1373.15, P = 2500.0;
    const double iw = TModelOxidation_Sun2024_S::IronWustite(T, P);
    // At the iron-wustite buffer the log ratio is kappa (the worked melt's values
    // are its cation fractions); it rises by exactly 2 per log unit.
    double r0 = 0.0, r1 = 0.0;
    sun->GetSRatio(WorkedMelt(), T, P, iw, r0);
    sun->GetSRatio(WorkedMelt(), T, P, iw + 1.0, r1);
    EXPECT_NEAR(r0, TModelOxidation_Sun2024_S::Kappa(WorkedMelt(), T), 1e-12);
    EXPECT_NEAR(r1 - r0, 2.0, 1e-12);

    // A melt whose lg(S+/S-) is the r of some lg fO2 records that lg fO2.
    TAnalysis melt = Basalt(0.002);
    const double lg = iw + 3.7;
    double r = 0.0, back = 0.0;
    sun->GetSRatio(melt, T, P, lg, r);
    melt.Volatiles[vSplus].value = 0.002 * std::pow(10.0, r);
    sun->GetLgFO2(melt, T, P, back);
    EXPECT_NEAR(back, lg, 1e-9);
}

// ---- the engine: iron ------------------------------------------------------------------------------

// lg fO2 of the basalt (Fe2+/Fe3+ = 5.5, S- 0.003) at 1200 degrees C and 2000 bar,
// by a hand evaluation of each table model.
TEST_F(Redox, TableModelsGiveHandCalculatedFugacity) {
    struct Case {
        const char* name;
        double lg;
    } cases[] = {
        {"Sack et al. 1980", -7.7821967973660815},        {"Kilinc et al. 1983", -7.917116610506471},
        {"Borisov & Shapkin 1990", -6.874411416804251},   {"Kress & Carmichael 1988", -8.037211840950672},
        {"Kress & Carmichael 1991", -8.166274315411657},  {"Borisov et al. 2018", -7.925937594508233},
        {"Borisov et al. 2025", -7.857597177113236},
    };
    const TAnalysis melt = Basalt();
    for (const Case& c : cases) {
        ChooseFe(c.name);
        Engine.FO2Init(Param);
        Engine.SumFO2Calc(melt, Param);
        EXPECT_NEAR(Engine.FO2Calc(melt, T1200, Param, 2000.0), c.lg, 1e-9) << c.name;
    }
    // Kress & Carmichael 1991 at 1673 K and 1 bar (the T0 term vanishes).
    ChooseFe("Kress & Carmichael 1991");
    Engine.FO2Init(Param);
    Engine.SumFO2Calc(melt, Param);
    EXPECT_NEAR(Engine.FO2Calc(melt, 1673.0, Param, 1.0), -6.23776745238511, 1e-9);
}

// The sums of the last melt are used, whatever melt FO2Calc is given.
TEST_F(Redox, Borisov2018UsesTheSumsOfTheLastMelt) {
    ChooseFe("Borisov et al. 2018");
    Engine.FO2Init(Param);
    Engine.SumFO2Calc(AtomMelt({0.8, 0, 0.3, 0, 0, 0, 0.5, 0, 0, 0, 0, 0}), Param);
    // -1.852 - 0.445 X_Si + 1.532 X_Mg - 3.081 X_Si X_Al - 4.37 X_Si X_Mg with the
    // oxide fractions 0.8, 0.15, 0.5 over 1.45.
    EXPECT_NEAR(Engine.sumFO2(), -2.5764803804994054, 1e-12);
    const TAnalysis equalIron = AtomMelt({0.5, 0, 0.2, 0.1, 0.1, 0, 0.3, 0, 0, 0, 0, 0});
    EXPECT_NEAR(Engine.FO2Calc(equalIron, T1200, Param, 1.0), (0.0 - 4633.3 / T1200 + 2.5764803804994054) / 0.207,
                1e-9);
}

// For every iron model: the split at the buffer, put into the melt, gives the
// buffer's lg fO2 back.
TEST_F(Redox, IronSplitAtTheBufferRoundTrips) {
    struct Buffer {
        const char* name;
        double shift;
    } buffers[] = {{"QFM", 0.0}, {"Ni-NiO", 1.5}, {"QFM", -2.0}};
    for (const std::string& model : FeModels) {
        ChooseFe(model);
        Engine.FO2Init(Param);
        for (const Buffer& b : buffers)
            for (double T : {1373.15, 1473.15, 1573.15})
                for (double P : {1.0, 2000.0, 10000.0})
                    for (double Sminus : {0.0, 0.003}) {
                        Param.fugacity.NBuf = FindBuffer(b.name);
                        Param.fugacity.BufShift = b.shift;
                        const TAnalysis melt = Basalt(Sminus);
                        Engine.SumFO2Calc(melt, Param);
                        const double R = Engine.FeRatCalc(melt, T, Param, P);
                        ASSERT_TRUE(std::isfinite(R) && R > 0.0) << model;
                        TAnalysis splitMelt = SplitIron(melt, R);
                        if (model == "Sun & Yao 2024 (Fe)") {
                            // Its ratio is of Fe2+ less the sulfide S: Fe3 = x, Fe2 - S = R x.
                            const double total = melt.Val[oFe2O3] + melt.Val[oFeO];
                            splitMelt.Val[oFe2O3] = (total - Sminus) / (R + 1.0);
                            splitMelt.Val[oFeO] = total - splitMelt.Val[oFe2O3];
                        }
                        const double expected = Param.fugacity.NBuf->getLgfO2FromBuffer(b.shift, T, P);
                        EXPECT_NEAR(Engine.FO2Calc(splitMelt, T, Param, P), expected, 1e-9)
                            << model << " " << b.name << " T=" << T << " P=" << P << " S=" << Sminus;
                    }
    }
}

// The developer form takes the lg fO2 as given and has no pressure terms.
TEST_F(Redox, IronSplitAtAGivenFugacity) {
    const TAnalysis melt = Basalt();
    const double T = 1423.15, lg = -8.4;
    // Table models other than Kress 1991: the same as the buffer form at the
    // buffer's value.
    for (const char* model : {"Borisov et al. 2018", "Borisov et al. 2025", "Borisov & Shapkin 1990",
                              "Kress & Carmichael 1988", "Sack et al. 1980", "Kilinc et al. 1983"}) {
        ChooseFe(model);
        Engine.FO2Init(Param);
        Engine.SumFO2Calc(melt, Param);
        const double atBuffer = Engine.FeRatCalc(melt, T, Param, 3000.0);
        const double lgBuffer = Param.fugacity.NBuf->getLgfO2FromBuffer(0.0, T, 3000.0);
        EXPECT_NEAR(Engine.FeRatCalc(T, lgBuffer, Param), atBuffer, 1e-12 * atBuffer) << model;
    }
    // Kress & Carmichael 1991: the Sack form with its own constants.
    ChooseFe("Kress & Carmichael 1991");
    Engine.FO2Init(Param);
    Engine.SumFO2Calc(melt, Param);
    const double r = std::exp(0.196 * lg * std::log(10.0) + 11492.0 / T + Engine.sumFO2());
    EXPECT_NEAR(Engine.FeRatCalc(T, lg, Param), 1.0 / (2.0 * r), 1e-12);

    // Sun & Yao: the model object on the melt of the last SumFO2Calc, at 1 bar.
    ChooseFe("Sun & Yao 2024 (Fe)");
    Engine.FO2Init(Param);
    Engine.SumFO2Calc(melt, Param);
    double expected = 0.0;
    ASSERT_TRUE(Param.fugacity.ModFor_Fe_Oxidation->GetFeRatio(melt, T, 1.0, lg, expected));
    EXPECT_DOUBLE_EQ(Engine.FeRatCalc(T, lg, Param), expected);
}

TEST_F(Redox, SunYaoLeavesTheTableConstantsAlone) {
    ChooseFe("Kress & Carmichael 1988");
    Engine.FO2Init(Param);
    ChooseFe("Sun & Yao 2024 (Fe)");
    Engine.FO2Init(Param);
    EXPECT_EQ(Engine.a(), 0.232);
    EXPECT_EQ(Engine.b(), 11540.0);
    EXPECT_EQ(Engine.c(), -5.54);
    // Through the engine the model object answers.
    const TAnalysis melt = WorkedMelt();
    Engine.SumFO2Calc(melt, Param);
    EXPECT_NEAR(Engine.FO2Calc(melt, T1200, Param, 1.0), -8.9031, 5e-5);
}

TEST_F(Redox, BufferShiftKeepsTheShiftedConstant) {
    Engine.SetBufShift(FindBuffer("QFM"), 1.0);
    EXPECT_NEAR(Engine.bufferB(), 20.11308079 + std::log(10.0), 1e-12);
    Engine.SetBufShift(nullptr, 3.0);
    EXPECT_NEAR(Engine.bufferB(), 20.11308079 + std::log(10.0), 1e-12);
}

// A melt without one of the iron species records no fugacity: NaN, never a crash.
TEST_F(Redox, MeltWithoutIronGivesNaN) {
    const TAnalysis noIron = AtomMelt({0.83, 0.0125, 0.29, 0, 0, 0.0014, 0.25, 0.21, 0.08, 0.004, 0.0014, 0.0013});
    TAnalysis noFe3 = Basalt(0.0), noFe2 = Basalt(0.0);
    noFe3.Val[oFe2O3] = 0.0;
    noFe2.Val[oFeO] = 0.0;
    for (const std::string& model : FeModels) {
        ChooseFe(model);
        Engine.FO2Init(Param);
        for (const TAnalysis& m : {noIron, noFe3, noFe2}) {
            Engine.SumFO2Calc(m, Param);
            EXPECT_TRUE(std::isnan(Engine.FO2Calc(m, T1200, Param, 1.0))) << model;
        }
        // The split of an iron-free melt is a defined number (there is nothing to split).
        Engine.SumFO2Calc(noIron, Param);
        const double R = Engine.FeRatCalc(noIron, T1200, Param, 1.0);
        EXPECT_FALSE(std::isnan(R)) << model;
    }
    // Kress & Carmichael 1988 needs Fe2 > 0.0776 Fe3.
    ChooseFe("Kress & Carmichael 1988");
    Engine.FO2Init(Param);
    TAnalysis oxidised = Basalt(0.0);
    oxidised.Val[oFe2O3] = 0.12;
    oxidised.Val[oFeO] = 0.0776 * 0.12;
    Engine.SumFO2Calc(oxidised, Param);
    EXPECT_TRUE(std::isnan(Engine.FO2Calc(oxidised, T1200, Param, 1.0)));
}

TEST_F(Redox, UnknownIronModelIsAReportedError) {
    TModelOxidation_Jugo2009 sulfurModel;  // a model the iron dispatch does not know
    const TAnalysis melt = Basalt();
    for (TOxidationModel* m : {static_cast<TOxidationModel*>(nullptr), static_cast<TOxidationModel*>(&sulfurModel)}) {
        Param.fugacity.ModFor_Fe_Oxidation = m;
        Engine.FO2Init(Param);
        Engine.SumFO2Calc(melt, Param);
        ErrorMessage.clear();
        EXPECT_THROW(Engine.FO2Calc(melt, T1200, Param, 1.0), FatalError);
        EXPECT_NE(ErrorMessage.find("Unknown model of Fe oxidation"), std::string::npos) << ErrorMessage;
        EXPECT_NE(ErrorMessage.find("Calculation aborted."), std::string::npos);
        EXPECT_THROW(Engine.FeRatCalc(melt, T1200, Param, 1.0), FatalError);
        EXPECT_THROW(Engine.FeRatCalc(T1200, -8.0, Param), FatalError);
    }
    EXPECT_NE(ErrorMessage.find("\"Jugo09  \""), std::string::npos) << ErrorMessage;
}

// An iron model object that fails leaves no unwritten value behind: the
// engine stops the calculation with a message naming the model.
TEST_F(Redox, FailingIronModelObjectIsAReportedError) {
    struct FailingSunFe : TOxidationModel {
        FailingSunFe() {
            name = "Sun & Yao 2024 (Fe)";
            nameShort = "Sun24_Fe";
            type_id = TModel_type::Fe_Oxidation;
        }
        bool GetFeRatio(const TAnalysis&, double, double, double, double&) override { return false; }
        bool GetLgFO2(const TAnalysis&, double, double, double&) override { return false; }
    } failing;
    Param.fugacity.ModFor_Fe_Oxidation = &failing;
    const TAnalysis melt = Basalt();
    Engine.FO2Init(Param);
    Engine.SumFO2Calc(melt, Param);

    ErrorMessage.clear();
    EXPECT_THROW(Engine.FO2Calc(melt, T1200, Param, 1.0), FatalError);
    EXPECT_EQ(ErrorMessage,
              "The model Sun & Yao 2024 (Fe) failed. Oxidation state cannot be calculated. Called from "
              "TOxidationState.FO2Calc\rCalculation aborted.");
    ErrorMessage.clear();
    EXPECT_THROW(Engine.FeRatCalc(melt, T1200, Param, 1.0), FatalError);
    EXPECT_NE(ErrorMessage.find("Called from TOxidationState.FeRatCalc"), std::string::npos) << ErrorMessage;
    // The developer form only shows the ratio: not a number, never a stale value.
    EXPECT_TRUE(std::isnan(Engine.FeRatCalc(T1200, -8.0, Param)));
}

TEST_F(Redox, SplitWithoutBufferIsAReportedError) {
    ChooseFe("Borisov et al. 2018");
    Param.fugacity.NBuf = nullptr;
    Engine.FO2Init(Param);
    Engine.SumFO2Calc(Basalt(), Param);
    EXPECT_THROW(Engine.FeRatCalc(Basalt(), T1200, Param, 1.0), FatalError);
    EXPECT_NE(ErrorMessage.find("No oxygen buffer"), std::string::npos);
}

// ---- the engine: sulfur -----------------------------------------------------------------------------

// The basalt at 1200 degrees C, 2000 bar and 0.7 above QFM, by hand.
TEST_F(Redox, SulfurModelsGiveHandCalculatedShares) {
    struct Case {
        const char* name;
        double s;
    } cases[] = {
        {"O'Neill & Mavrogenes 2022", 0.3323237229379883},
        {"Boulliung & Wood 2023", 0.25719758519186053},
        {"Nash et al. 2019", 0.2726256315818596},
        {"Jugo 2009", 0.2093248250468748},
    };
    for (const Case& c : cases) {
        ChooseS(c.name);
        double x2 = -5.0;
        const double s = Engine.SRatCalc(Basalt(), 0.7, T1200, 2000.0, Param, x2);
        EXPECT_NEAR(s, c.s, 1e-9) << c.name;
        EXPECT_NEAR(x2, 1.0 - c.s, 1e-9) << c.name;
    }
}

// The temperature terms of a sulfur model are kept per thread between calls:
// a new temperature must never be served the terms of the last one, and the
// QFM reference must be the buffer set's own.
TEST_F(Redox, SulfurShareFollowsTheTemperatureAndTheBufferSet) {
    ChooseS("O'Neill & Mavrogenes 2022");
    const double T2 = 1373.15;
    double onItsOwn = 0.0;
    std::thread([&] {  // a thread that has kept nothing yet
        double x2 = 0.0;
        TOxidationState engine;
        onItsOwn = engine.SRatCalc(Basalt(), 0.7, T2, 2000.0, Param, x2);
    }).join();
    double x2 = 0.0;
    const double first = Engine.SRatCalc(Basalt(), 0.7, T1200, 2000.0, Param, x2);
    const double other = Engine.SRatCalc(Basalt(), 0.7, T2, 2000.0, Param, x2);
    EXPECT_EQ(other, onItsOwn);
    EXPECT_NE(other, first);
    EXPECT_EQ(Engine.SRatCalc(Basalt(), 0.7, T1200, 2000.0, Param, x2), first);
    for (double T : {T2, T1200})
        for (double P : {1.0, 2000.0}) EXPECT_EQ(QFMReference(T, P), FindBuffer("QFM")->getLgfO2FromBuffer(0.0, T, P));
}

TEST_F(Redox, SulfurSplitEdgeCases) {
    double x2 = -5.0;
    ChooseS("Jugo 2009");
    EXPECT_NEAR(Engine.SRatCalc(Basalt(), 2.89 / 2.23, T1200, 1.0, Param, x2), 0.5, 1e-15);
    EXPECT_NEAR(x2, 0.5, 1e-15);

    ChooseS("Nash et al. 2019");
    TAnalysis noFe3 = Basalt(), noFe2 = Basalt();
    noFe3.Val[oFe2O3] = 0.0;
    noFe2.Val[oFeO] = 0.0;
    EXPECT_EQ(Engine.SRatCalc(noFe3, 0.0, T1200, 1.0, Param, x2), 0.0);
    EXPECT_EQ(x2, 1.0);
    EXPECT_EQ(Engine.SRatCalc(noFe2, 0.0, T1200, 1.0, Param, x2), 1.0);
    EXPECT_EQ(x2, 0.0);

    // A model outside the five, or none: -1 and X_S2 untouched.
    for (TOxidationModel* m : {Model("Borisov et al. 2018"), static_cast<TOxidationModel*>(nullptr)}) {
        Param.fugacity.ModFor_S_Oxidation = m;
        x2 = -5.0;
        EXPECT_EQ(Engine.SRatCalc(Basalt(), 0.0, T1200, 1.0, Param, x2), -1.0);
        EXPECT_EQ(x2, -5.0);
        EXPECT_TRUE(std::isnan(Engine.FO2Calc_S(Basalt(0.002), T1200, 1.0, Param)));
    }

    // A split that is not a number is refused with -1.
    ChooseS("O'Neill & Mavrogenes 2022");
    EXPECT_EQ(Engine.SRatCalc(Basalt(), std::nan(""), T1200, 1.0, Param, x2), -1.0);
}

// For every sulfur model: the share at a given fugacity, put into the melt as
// S+ and S-, gives that fugacity back.
TEST_F(Redox, SulfurSplitRoundTrips) {
    ChooseFe("Borisov et al. 2018");
    Engine.FO2Init(Param);
    for (const std::string& model : SModels) {
        ChooseS(model);
        for (double T : {1323.15, 1473.15})
            for (double P : {1.0, 4000.0})
                for (double dQFM : {-0.5, 0.8}) {
                    TAnalysis melt = Basalt(0.002);
                    if (model == "Nash et al. 2019") {
                        // Nash inverts through the iron: its sums must be of this melt.
                        Engine.SumFO2Calc(melt, Param);
                        // The melt's own iron must record QFM + dQFM for the check to close.
                        const double target = QFMReference(T, P) + dQFM;
                        Param.fugacity.NBuf = FindBuffer("QFM");
                        Param.fugacity.BufShift = dQFM;
                        melt = SplitIron(melt, Engine.FeRatCalc(melt, T, Param, P));
                        ASSERT_NEAR(Engine.FO2Calc(melt, T, Param, P), target, 1e-9);
                    }
                    double x2 = 0.0;
                    const double s = Engine.SRatCalc(melt, dQFM, T, P, Param, x2);
                    ASSERT_GT(s, 0.0) << model;
                    ASSERT_LT(s, 1.0) << model;
                    melt.Volatiles[vSplus].value = 0.002 * s / x2;
                    EXPECT_NEAR(Engine.FO2Calc_S(melt, T, P, Param), QFMReference(T, P) + dQFM, 1e-8)
                        << model << " T=" << T << " P=" << P << " dQFM=" << dQFM;
                }
    }
}

TEST_F(Redox, NashInverseKeepsItsIronRatio) {
    ChooseFe("Borisov et al. 2018");
    ChooseS("Nash et al. 2019");
    Engine.FO2Init(Param);
    TAnalysis melt = Basalt(0.002);
    melt.Volatiles[vSplus].value = 0.002;  // s = 0.5
    S_Redox_Ratio = 0.0;
    Engine.SumFO2Calc(melt, Param);
    Engine.FO2Calc_S(melt, T1200, 1.0, Param);
    const double K = 8743600.0 / (T1200 * T1200) - 27703.0 / T1200 + 20.273;
    EXPECT_NEAR(S_Redox_Ratio, std::pow(10.0, -K / 8.0), 1e-12);
}
