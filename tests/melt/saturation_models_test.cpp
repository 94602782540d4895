// The sulfide, sulfate, zircon and apatite saturation models. Expected numbers
// are hand calculations (python) of the published equations on one melt.

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>

#include "core/assemblage.h"
#include "core/model_registry.h"
#include "core/mole_conversions.h"
#include "core/program_state.h"
#include "models/melt/sulfur_saturation.h"
#include "models/melt/zircon_apatite_saturation.h"
#include "models/minerals/sulfide.h"
#include "program/model_registry.h"

using namespace klv;

namespace {

// Positions of Ni and Cu in Trace_elements; they have to agree with the program's own element
// order.
constexpr int tNi = 7, tCu = 8;

// A sulfide of given Fe2+ and Ni (atoms) and the parameter it returns.
class FixedSulfide : public TModel {
public:
    FixedSulfide(double Fe, double Ni, double Param) : Fe_(Fe), Ni_(Ni), Param_(Param) { name = "Fixed"; }
    // Ignores temperature and melt, so a test fixes the sulfide exactly. One S is stored per metal
    // atom, and the sulfide is added to the assemblage it is given, as a real model would do.
    void Get_Mineral_Composition(TAssemblage& Assemblage, double, double& minal) override {
        TAnalysis s = NewAnalysis(Phase_Names[phSulfide], "sulfide");
        s.Val[oFeO] = Fe_;
        s.Trace_elements[tNi].value = Ni_;
        s.Volatiles[vSminus].value = Fe_ + Ni_;
        SetPhaseAnalysis(Assemblage, s, Phase_Names[phSulfide]);
        minal = Param_;
        ++calls;
    }
    int calls = 0;

private:
    double Fe_, Ni_, Param_;
};

// Gives each test a fresh registry, its own mole conversions and no chosen mineral models. Tests
// pick a sulfide by storing a pointer in the global Calc_Fractionation_Models, which the sulfur
// models read and may also change.
class SaturationModelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        FillTemplates();
        CreateModelRegistry();
        saved_ = MoleConversions;
        // The global points into this fixture object, so TearDown must put the saved pointer back
        // before the object is destroyed.
        MoleConversions = &conv_;
        for (int i = 1; i <= MineralsNo; ++i) Calc_Fractionation_Models[i] = nullptr;
        // The expected sulfur contents hold for this oxygen fugacity; it is global, so it is set
        // anew for each test.
        Current_LgfO2 = -8.0;
    }
    void TearDown() override {
        MoleConversions = saved_;
        // By now the entries may point to sulfides that were local to the test body, or to
        // registry members about to be freed. They are overwritten without being followed, and
        // before the registry goes.
        for (int i = 1; i <= MineralsNo; ++i) Calc_Fractionation_Models[i] = nullptr;
        FreeModelRegistry();
    }

    // The worked melt, in atoms per 100 g.
    static TAssemblage WorkedMelt() {
        TAnalysis m = NewAnalysis(Phase_Names[phMelt], "W");
        const double v[12] = {0.8, 0.0125, 0.3, 0.02, 0.125, 0, 0.25, 0.21, 0.08, 0.004, 0, 0};
        for (int i = 1; i <= 12; ++i) m.Val[i] = v[i - 1];
        // 0.1 mol of H is 0.05 mol of H2O, about 0.9 wt%.
        m.Volatiles[vH].value = 0.1;
        TAssemblage a;
        a.Name = "W";
        a.Data.push_back(m);
        return a;
    }
    static TModel& Model(std::string_view name) {
        TModel* m = MeltSaturationModels->getModelByName(name);
        // A misspelled name stops the test with that name in the message instead of dereferencing
        // null. The returned reference belongs to the registry and is valid until TearDown.
        if (!m) throw std::logic_error(std::string(name));
        return *m;
    }
    static double S(std::string_view name, const TAssemblage& a, double T, double P) {
        // No expected content is negative, so -1 reveals a model that wrote nothing. The result is
        // in moles per 100 g of melt: 0.0045846 mol of S is 0.147 wt%. P is passed on as given, in
        // kbar for the sulfur tests but in thousands for the zircon and apatite ones.
        double s = -1;
        Model(name).getMeltS(a, T, P, s);
        return s;
    }

    TMoleConversions conv_;
    TMoleConversions* saved_ = nullptr;
};

TEST_F(SaturationModelsTest, SetHoldsTheTwentySixMembersInOrderWithTheirNames) {
    const char* names[26][2] = {{"Smythe et al. 2017", "Smythe17"},
                                {"O'Neill 2021", "ONeill21"},
                                {"Ding et al. 2018", "Ding18  "},
                                {"Fortin et al. 2015", "Fortin15"},
                                {"Li & Ripley 2009", "Li2009  "},
                                {"Li & Ripley 2005", "Li2005  "},
                                {"Wallace & Carmichael 1992", "Wallac92"},
                                {"No S saturation", "No_S_sat"},
                                {nullptr, nullptr}, {nullptr, nullptr}, {nullptr, nullptr}, {nullptr, nullptr},
                                {nullptr, nullptr}, {nullptr, nullptr}, {nullptr, nullptr}, {nullptr, nullptr},
                                {nullptr, nullptr}, {nullptr, nullptr}, {nullptr, nullptr}, {nullptr, nullptr},
                                {"Zajacz & Tsay 2019", "Zajacz19"},
                                {"No Zr saturation", "No_Zr_st"},
                                {"Borisov et al. 2025", "Boris25 "},
                                {"Crisp & Berry 2022", "Crisp22 "},
                                {"No Ap saturation", "No_Ap_st"},
                                {"Tollari et al. 2006", "Tollar06"}};
    // ASSERT rather than EXPECT, because the loop below would ask for items that a shorter set
    // does not have.
    ASSERT_EQ(MeltSaturationModels->count(), 26);
    for (int i = 0; i < 26; ++i) {
        const TBaseModel* m = MeltSaturationModels->item(i);
        // The twelve null rows, 8 to 19, are fluid saturation models; only their type is checked
        // here, which still pins the position of the six members after them.
        if (names[i][0] == nullptr) {
            EXPECT_EQ(m->type_id, TModel_type::Fluid_Saturation) << i;
            continue;
        }
        EXPECT_EQ(m->name, names[i][0]) << i;
        EXPECT_EQ(m->nameShort, names[i][1]) << i;
    }
    // The defaults of each role and the flags of the sulfur models.
    std::string defaults;
    // Joining the names in registry order checks in one comparison which models are defaults, that
    // there are no others, and their sequence.
    for (const auto& m : MeltSaturationModels->models())
        if (m->inUseDefault && m->type_id != TModel_type::Fluid_Saturation) defaults += m->name + ";";
    EXPECT_EQ(defaults, "Smythe et al. 2017;Zajacz & Tsay 2019;No Zr saturation;No Ap saturation;");
    for (int i = 0; i < 8; ++i) {
        auto* m = dynamic_cast<TModel*>(MeltSaturationModels->item(i));
        EXPECT_EQ(m->Sulfide_Dissolution_Threshold, 0.995);
        EXPECT_TRUE(m->pressure_allow);
        // Of the eight sulfur models only index 3, Fortin, has the water flag set.
        EXPECT_EQ(m->h2o_allow, i == 3);
    }
    EXPECT_EQ(Model("Zajacz & Tsay 2019").Sulfide_Dissolution_Threshold, 0);
    EXPECT_FALSE(Model("Tollari et al. 2006").pressure_allow);
    EXPECT_FALSE(Model("No Zr saturation").pressure_allow);
    EXPECT_TRUE(Model("Crisp & Berry 2022").pressure_allow);
    EXPECT_TRUE(Model("Borisov et al. 2025").pressure_allow);
}

// The worked melt at 1473.15 K and 1 kbar; Smythe, Ding and Wallace with a
// pure FeS sulfide (a_FeS = 1) and lg fO2 = -8.
TEST_F(SaturationModelsTest, SulfurModelsOnTheWorkedMelt) {
    TModelSulfide_FeS fes;
    Calc_Fractionation_Models[phSulfide] = &fes;
    const TAssemblage a = WorkedMelt();
    // Hand values rounded to seven decimals get half a unit of the last place, 5e-8, and the
    // six-decimal Zajacz value gets 5e-7. The long ones are held to 1e-12. "No S saturation"
    // returns 100 g of pure sulfur, 3.119 mol, a content no melt can reach.
    const struct {
        const char* name;
        double S;
        double tol;
    } cases[] = {{"Li & Ripley 2009", 0.0045846, 5e-8},     {"Li & Ripley 2005", 0.0034869, 5e-8},
                 {"Fortin et al. 2015", 0.0053884, 5e-8},   {"O'Neill 2021", 0.0056377, 5e-8},
                 {"Zajacz & Tsay 2019", 0.026424, 5e-7},    {"Smythe et al. 2017", 0.005254411817337932, 1e-12},
                 {"Ding et al. 2018", 0.004752117580614095, 1e-12},
                 {"Wallace & Carmichael 1992", 0.004841436657300095, 1e-12},
                 {"No S saturation", 100 / 32.06, 1e-15}};
    for (const auto& c : cases) EXPECT_NEAR(S(c.name, a, 1473.15, 1), c.S, c.tol) << c.name;
    // The assemblage is left as it came.
    EXPECT_EQ(a.Data.size(), 1u);
}

TEST_F(SaturationModelsTest, PressureTermsAndIronSplit) {
    TModelSulfide_FeS fes;
    Calc_Fractionation_Models[phSulfide] = &fes;
    const TAssemblage a = WorkedMelt();
    // Exact equality is right here: a model without a pressure term does the same arithmetic at 0
    // and at 7 kbar.
    for (const char* name : {"Wallace & Carmichael 1992", "Zajacz & Tsay 2019", "No S saturation"})
        EXPECT_EQ(S(name, a, 1473.15, 0), S(name, a, 1473.15, 7)) << name;
    for (const char* name : {"Li & Ripley 2009", "Fortin et al. 2015", "O'Neill 2021", "Smythe et al. 2017"})
        EXPECT_NE(S(name, a, 1473.15, 0), S(name, a, 1473.15, 7)) << name;
    // All iron as Fe2+: Fortin and Zajacz do not move, O'Neill does.
    TAssemblage reduced = a;
    // Val counts atoms, so ferric iron moves over one to one, without the factor 2 of the oxide
    // formula, and total iron is unchanged.
    reduced.Data[0].Val[oFeO] += reduced.Data[0].Val[oFe2O3];
    reduced.Data[0].Val[oFe2O3] = 0;
    EXPECT_DOUBLE_EQ(S("Fortin et al. 2015", reduced, 1473.15, 1), S("Fortin et al. 2015", a, 1473.15, 1));
    EXPECT_DOUBLE_EQ(S("Zajacz & Tsay 2019", reduced, 1473.15, 1), S("Zajacz & Tsay 2019", a, 1473.15, 1));
    EXPECT_NE(S("O'Neill 2021", reduced, 1473.15, 1), S("O'Neill 2021", a, 1473.15, 1));
}

TEST_F(SaturationModelsTest, DingCorrectsForNiRichSulfideAboveEightAndAHalfPercent) {
    const TAssemblage a = WorkedMelt();
    const double plain = 0.004752117580614095;
    // Ni atoms x 58.69 gives exactly the 8.5 wt% limit, which must still count as uncorrected. The
    // result equals that of pure FeS, so the 0.5 returned as parameter plays no part in it.
    FixedSulfide at85(1.0, 8.5 / 58.69, 0.5);
    Calc_Fractionation_Models[phSulfide] = &at85;
    EXPECT_NEAR(S("Ding et al. 2018", a, 1473.15, 1), plain, 1e-12);
    FixedSulfide at10(1.0, 10.0 / 58.69, 0.5);
    Calc_Fractionation_Models[phSulfide] = &at10;
    // At 10 wt% Ni, 1.5 above the limit, the content is divided by 1.021, from 0.0047521 to
    // 0.0046544.
    EXPECT_NEAR(S("Ding et al. 2018", a, 1473.15, 1), plain / 1.021, 1e-12);
    // a_FeS of Smythe: FeO/(Ni + FeO) of the sulfide.
    FixedSulfide half(1.0, 1.0, 0.5);
    Calc_Fractionation_Models[phSulfide] = &half;
    // Here a_FeS = 1 / (1 + 1) = 0.5, and the content is proportional to it, so half of the pure
    // FeS value is due, 0.0026272.
    EXPECT_NEAR(S("Smythe et al. 2017", a, 1473.15, 1), 0.005254411817337932 * 0.5, 1e-12);
}

TEST_F(SaturationModelsTest, SmytheReplacesFeSulfideForAMeltWithNiOrCu) {
    TModel* fes = PhaseModels(phSulfide).getModelByName("Fe Sulfide");
    TAssemblage a = WorkedMelt();
    Calc_Fractionation_Models[phSulfide] = fes;
    double s = 0;
    Model("Smythe et al. 2017").getMeltS(a, 1473.15, 1, s);
    // The worked melt has neither Ni nor Cu, so the chosen model must survive the call. The Cu
    // added next makes getMeltS replace the global choice, a side effect that outlasts the call.
    EXPECT_EQ(Calc_Fractionation_Models[phSulfide], fes);
    a.Data[0].Trace_elements[tCu].value = 1e-4;
    Model("Smythe et al. 2017").getMeltS(a, 1473.15, 1, s);
    EXPECT_EQ(Calc_Fractionation_Models[phSulfide]->name, "O'Neill 2021");
    // With none chosen, the Ding model chooses the default member too.
    Calc_Fractionation_Models[phSulfide] = nullptr;
    Model("Ding et al. 2018").getMeltS(a, 1473.15, 1, s);
    // ASSERT, since the next line follows the pointer.
    ASSERT_NE(Calc_Fractionation_Models[phSulfide], nullptr);
    EXPECT_EQ(Calc_Fractionation_Models[phSulfide]->name, "O'Neill 2021");
}

// The models take the O'Neill 2021 sulfide straight from the melt; a model of
// another class with the same laws is asked through a copy of the assemblage
// that it stores its sulfide in. Both ways give the same bits, on both sides
// of Ding's Ni-rich correction, and the same failure for a melt without FeO.
TEST_F(SaturationModelsTest, ONeillSulfideFromTheMeltEqualsTheStoredOne) {
    // Adds nothing but a different dynamic type, which is what sends the models through the stored
    // copy.
    struct StoredONeill : TModelSulfide_ONeill2021 {};
    TModelSulfide_ONeill2021 direct;
    StoredONeill stored;
    // In weight these are about 12 and 352 ppm Ni, and 6 and 191 ppm Cu.
    const struct {
        double Ni, Cu;  // atoms per 100 g of melt
    } melts[] = {{2e-5, 1e-5}, {6e-4, 3e-4}};
    for (const auto& m : melts) {
        TAssemblage a = WorkedMelt();
        a.Data[0].Trace_elements[tNi].value = m.Ni;
        a.Data[0].Trace_elements[tCu].value = m.Cu;
        for (const char* name : {"Smythe et al. 2017", "Ding et al. 2018", "Wallace & Carmichael 1992"}) {
            Calc_Fractionation_Models[phSulfide] = &direct;
            const double fromMelt = S(name, a, 1473.15, 2);
            Calc_Fractionation_Models[phSulfide] = &stored;
            const double fromCopy = S(name, a, 1473.15, 2);
            // Smythe and Ding return 0 below 1 ppm, and two zeros would satisfy the equality below
            // without testing anything.
            EXPECT_GT(fromMelt, 0.0) << name;
            EXPECT_EQ(fromMelt, fromCopy) << name << " Ni " << m.Ni;
        }
        EXPECT_EQ(a.Data.size(), 1u);
    }
    // Ni = 6e-4 gives a sulfide above 8.5 wt% Ni, 2e-5 one below.
    double FeN = 0;
    TAssemblage rich = WorkedMelt();
    rich.Data[0].Trace_elements[tNi].value = 6e-4;
    // Called directly, the model stores its sulfide in the assemblage it is given, so Data[1]
    // exists only after this call.
    direct.Get_Mineral_Composition(rich, 1473.15, FeN);
    EXPECT_GT(rich.Data[1].Trace_elements[tNi].value * 58.69, 8.5);

    TAssemblage noFe = WorkedMelt();
    noFe.Data[0].Val[oFeO] = 0;
    // The list type is spelled out because the two pointers have different types and none could be
    // deduced from the braces.
    for (TModel* model : std::initializer_list<TModel*>{&direct, &stored}) {
        Calc_Fractionation_Models[phSulfide] = model;
        // The message is global; without this, text left by the first model would satisfy the
        // search for the second.
        ErrorMessage.clear();
        EXPECT_THROW(S("Smythe et al. 2017", noFe, 1473.15, 2), FatalError);
        EXPECT_NE(ErrorMessage.find("The melt of W holds no FeO"), std::string::npos) << ErrorMessage;
    }
}

TEST_F(SaturationModelsTest, SmytheAndDingGiveZeroBelowOnePpm) {
    TModelSulfide_FeS fes;
    Calc_Fractionation_Models[phSulfide] = &fes;
    const TAssemblage a = WorkedMelt();
    // At 300 K the computed content is below the limit and must come back as exactly 0, hence no
    // tolerance.
    EXPECT_EQ(S("Smythe et al. 2017", a, 300, 1), 0.0);
    EXPECT_EQ(S("Ding et al. 2018", a, 300, 1), 0.0);
}

TEST_F(SaturationModelsTest, ZajaczTakesThePeraluminousBranch) {
    TAssemblage a = WorkedMelt();
    // Al2O3 moles equal to Na2O + K2O + CaO moles: u = 0 and a finite result.
    TAnalysis& m = a.Data[0];
    // Halving Na and K turns atoms into moles of oxide, and the outer 2 turns moles of Al2O3 back
    // into Al atoms: 2 x (0.04 + 0.002 + 0.21) = 0.504, up from 0.3.
    m.Val[oAl2O3] = 2 * (m.Val[oNa2O] / 2 + m.Val[oK2O] / 2 + m.Val[oCaO]);
    double s = 0;
    Model("Zajacz & Tsay 2019").getMeltS(a, 1473.15, 1, s);
    EXPECT_TRUE(std::isfinite(s));
    EXPECT_GT(s, 0);
}

// A mole fraction of 1 or more cannot be turned into a sulfur content, so the model returns 100 /
// 32.06 = 3.119, the same number as "No S saturation".
TEST_F(SaturationModelsTest, MoleFractionOfOneOrMoreNeverSaturates) {
    TAssemblage a = WorkedMelt();
    // A very hot melt gives a Li & Ripley 2009 mole fraction above 1.
    EXPECT_DOUBLE_EQ(S("Li & Ripley 2009", a, -200, 1), 100 / 32.06);
}

TEST_F(SaturationModelsTest, ZirconAndApatiteModels) {
    const TAssemblage a = WorkedMelt();
    // The models that never saturate return 100 g of the pure element: 3.229 mol of P, and 1.096
    // mol of Zr below.
    EXPECT_DOUBLE_EQ(S("No Ap saturation", a, 1000, 3000), 100 / 30.97);
    EXPECT_DOUBLE_EQ(S("No Zr saturation", a, 1000, 3000), 100 / 91.22);
    // Moles of Zr per 100 g: 0.0030836 x 91.22 = 0.281 wt%, against 0.128 wt% from Crisp & Berry
    // on the same melt.
    EXPECT_NEAR(S("Borisov et al. 2025", a, 1073.15, 2000), 0.003083599476180212, 1e-15);
    EXPECT_NEAR(S("Crisp & Berry 2022", a, 1073.15, 2000), 0.0013998425437325027, 1e-15);
    // Borisov does not see pressure, Fe, Mn, Mg, P or Cr.
    TAssemblage b = a;
    // Equality after this change also means that these oxides stay out of any sum the model
    // normalises by; otherwise the fractions of the remaining ones would shift.
    for (int i : {oFe2O3, oFeO, oMnO, oMgO, oP2O5, oCr2O3}) b.Data[0].Val[i] = 0.05;
    EXPECT_DOUBLE_EQ(S("Borisov et al. 2025", b, 1073.15, 9000), S("Borisov et al. 2025", a, 1073.15, 2000));
    // Crisp: Cr2O3 takes no part; a dry melt has no water term.
    TAssemblage c = a;
    c.Data[0].Val[oCr2O3] = 0.05;
    EXPECT_DOUBLE_EQ(S("Crisp & Berry 2022", c, 1073.15, 2000), S("Crisp & Berry 2022", a, 1073.15, 2000));
}

TEST_F(SaturationModelsTest, TollariIteratesAtMostTwentyOneTimes) {
    const TAssemblage a = WorkedMelt();
    // The cast gives access to counter, and on a reference it throws if the registry holds another
    // class under this name.
    auto& tollari = dynamic_cast<TModelSaturation_Tollari2006&>(Model("Tollari et al. 2006"));
    // The four rows cover each way the iteration ends. At the cap the expected number is simply
    // the value after pass 21, so changing the limit changes it.
    const struct {
        double T, S;
        int passes;
    } cases[] = {{1273.15, 0.04011669066146931, 5},   // settles
                 {1430.15, 0.20443375175268286, 21},  // the cap
                 {1473.15, 0.5343112826943642, 5},    // the fraction passes 0.2
                 {1673.15, 1.0201706252114415, 1}};   // above 0.2 at the first pass
    for (const auto& c : cases) {
        EXPECT_NEAR(S("Tollari et al. 2006", a, c.T, 1000), c.S, 1e-12 * c.S) << c.T;
        // counter holds the passes of the latest call, so it has to be read after S() for the same
        // case.
        EXPECT_EQ(tollari.counter, c.passes) << c.T;
    }
}

}  // namespace
