// Trace-element partition models. Expected numbers are hand calculations
// (python) of the published partition laws on the basalt below, or the worked
// values of the model descriptions.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/assemblage.h"
#include "core/exceptions.h"
#include "core/model_registry.h"
#include "program/model_registry.h"
#include "core/program_state.h"
#include "models/minerals/trace_models.h"

using namespace klv;

namespace {

// One-based places in Trace_elements. Tests walk tLa to tLu as one unbroken range, 21 to 34, which
// is fourteen elements; tY makes up the fifteen coefficients of the Wood & Blundy test.
constexpr int tCo = 6, tNi = 7, tSr = 12, tY = 13, tBa = 20, tLa = 21, tLu = 34;
constexpr double T1200 = 1473.15;

// Basalt in atom form: oxide wt% x cations per oxide / oxide molar mass.
TAnalysis Basalt() {
    const double wt[12] = {50.0, 1.0, 15.0, 1.5, 8.5, 0.15, 9.0, 11.5, 2.6, 0.4, 0.15, 0.05};
    const int cations[12] = {1, 1, 2, 2, 1, 1, 1, 1, 2, 2, 2, 2};
    TAnalysis a = NewAnalysis(Phase_Names[phMelt], "S1");
    // The cation count stands above and below the line and cancels, so the result is moles of
    // cation per 100 g: 50 wt% SiO2 over about 60.1 g/mol is 0.83. The i - 1 shift pairs the
    // zero-based tables with the one-based Val.
    for (int i = 1; i <= 12; ++i)
        a.Val[i] = wt[i - 1] * cations[i - 1] / (cations[i - 1] * (Cation_AtWt[i] + Oxygen_per_Cation[i] * 16.0));
    // Dividing by 1e4 turns ppm into wt%, and the atomic weight turns that into moles per 100 g,
    // the unit of Val: 200 ppm Ni is 0.02 wt%, or about 3.4e-4.
    a.Trace_elements[tNi].value = 200 / 1e4 / Trace_AtWt[tNi];
    a.Trace_elements[tCo].value = 60 / 1e4 / Trace_AtWt[tCo];
    return a;
}

// Fo 85 olivine, 100 g in atom form.
TAnalysis Olivine() {
    TAnalysis o = NewAnalysis(Phase_Names[phOlivine], "S1_Olivine");
    const double mass = 1.5016;  // grams of (Mg0.85Fe0.15)2SiO4 / 100
    // One formula unit is scaled to 100 g: Si 0.666, Mg 1.132, Fe 0.200, O 2.664. Mg/(Mg + Fe)
    // stays 1.7/2.0 = 0.85, which the Beattie test relies on.
    o.Val[oSiO2] = 1 / mass;
    o.Val[oMgO] = 1.7 / mass;
    o.Val[oFeO] = 0.3 / mass;
    o.Volatiles[vO].value = 4 / mass;
    return o;
}

TAnalysis Mineral(int phase, std::initializer_list<std::pair<int, double>> atoms) {
    TAnalysis m = NewAnalysis(Phase_Names[phase], "");
    for (auto [i, v] : atoms) m.Val[i] = v;
    return m;
}

// The models read their settings from global variables, so the fixture puts these into a known
// state before the test body. A test that writes to another global must restore it itself, as the
// plagioclase test does with SetofMineralOptions.
class TraceModelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        FillTemplates();
        Calc_Param = TParameters{};
        Calc_Param.Fe3accuracy = 1e-7;
        Calc_SetofMineralOptions = TSetOfMineralOptions{};
        ErrorMessage.clear();
        Selected_Traces.clear();
        Selected_Volatiles.clear();
        TraceRun_per_eq = nullptr;
    }
    // TraceRun_per_eq can hold the address of an array on a test's stack, so it must not outlive
    // the test.
    void TearDown() override {
        Selected_Traces.clear();
        Selected_Volatiles.clear();
        TraceRun_per_eq = nullptr;
    }
    static TAssemblage With(std::initializer_list<TAnalysis> entries) {
        TAssemblage s;
        s.Name = "S1";
        s.Parameters.pressure.value = 1000;  // bar
        for (const TAnalysis& a : entries) s.Data.push_back(a);
        return s;
    }
    // The method goes into the options of the run, under the model element that belongs to the
    // trace. The short name is stored with its padding blank, since the full string identifies the
    // model.
    static void UseMethod(int phase, int trace, const TModel& m) {
        Calc_SetofMineralOptions[phase].TraceCalcMethod[ModelElementOfTrace(trace)] = m.nameShort;
    }
    // The phase must be present in s. The reference points into s.Data and stays valid only while
    // that vector is not resized.
    static TAnalysis& Entry(TAssemblage& s, int phase) {
        return s.Data[static_cast<std::size_t>(GetPhaseIndex(s, Phase_Names[phase]))];
    }
};

TEST_F(TraceModelsTest, SetHoldsTheSixModelsInOrder) {
    struct Row {
        const char* name;
        const char* shortName;
        int phase;
        std::vector<int> elements;
    };
    std::vector<int> cpx{tY};
    for (int t = tLa; t <= tLu; ++t) cpx.push_back(t);
    const Row rows[] = {{"Blundy & Wood 1991", "Bl_Wo91 ", phPlagioclase, {tSr, tBa}},
                        {"Kinzler et al 1990", "Kinzl90 ", phOlivine, {tNi}},
                        {"Beattie 1991", "Beatt91 ", phOlivine, {tCo, tNi}},
                        {"Ding et al 2023", "Ding2023", phFluid, {46, 47}},
                        {"Koshlyakova et al 2022", "Koshl22 ", phOlivine, {tNi}},
                        {"Wood & Blundy 1997", "Wo_Bl97 ", phClinopyroxene, cpx}};
    TSetOfModels set;
    AddTraceModels(set);
    ASSERT_EQ(set.count(), 6);
    for (int i = 0; i < 6; ++i) {
        const TBaseModel& m = *set.item(i);
        EXPECT_EQ(m.name, rows[i].name);
        EXPECT_EQ(m.nameShort, rows[i].shortName);
        EXPECT_TRUE(m.trace_allow);
        EXPECT_EQ(m.type_id, TModel_type::Mineral_Melt);
        for (int p = 0; p <= MineralsNo; ++p) EXPECT_EQ(m.Phases[p], p == rows[i].phase) << m.name << " " << p;
        std::vector<int> flagged;
        for (int e = 1; e <= ModelElementsNo; ++e)
            if (m.Traces_Set[e]) flagged.push_back(e);
        std::vector<int> expected = rows[i].elements;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(flagged, expected) << m.name;
    }
    // The checks above used a local set; this part shows that the registry builds the same six. It
    // is freed here because the fixture does not do it.
    CreateModelRegistry();
    EXPECT_EQ(TraceModels->count(), 6);
    EXPECT_NE(TraceModels->getModelByNameShort("Beatt91 "), nullptr);
    FreeModelRegistry();
}

TEST_F(TraceModelsTest, BlundyWoodAtAnorthiteAndTheRunShares) {
    TModelTrace_Blundy_Wood1991 m;
    UseMethod(phPlagioclase, tSr, m);
    UseMethod(phPlagioclase, tBa, m);
    // Without Na, X_An is 1. With RT = 12248 J/mol, 100/RT is 0.00816 and gives D = 1.0082 for Sr,
    // while -28000/RT is -2.286 and gives 0.1017 for Ba.
    const TAnalysis an = Mineral(phPlagioclase, {{oCaO, 0.36}, {oAl2O3, 0.72}, {oSiO2, 0.72}});
    const double bulk = 1e-3;
    const double D_Sr = 1.0081977074133885, D_Ba = 0.1016722532470076;  // exp(100/RT), exp(-28000/RT)

    // Outside a run and with no plagioclase held: D x bulk; with no melt held: bulk.
    for (const char* element : {"Sr", "Ba"}) {
        const int t = std::string(element) == "Sr" ? tSr : tBa;
        const double D = t == tSr ? D_Sr : D_Ba;
        TMineralsNo0Double per_eq{};
        struct Run {
            const char* what;
            const TMineralsNo0Double* per_eq;
            double ph, m, expected;
        };
        // The last row is a mass balance: 0.3 plagioclase and 0.6 melt share 0.9 x bulk, and the
        // melt holds C/D. For Ba that is 0.9e-3/(0.3 + 0.6/0.10167) = 1.451e-4. The same
        // expression becomes D x bulk at ph = 0 and bulk at m = 0, the two rows before it.
        const Run runs[] = {{"no run", nullptr, 0, 0, D * bulk},
                            {"nothing held", &per_eq, 0.0, 0.7, D * bulk},
                            {"no melt left", &per_eq, 0.3, 0.0, bulk},
                            {"both", &per_eq, 0.3, 0.6, bulk * 0.9 / (0.3 + 0.6 / D)}};
        for (const Run& r : runs) {
            per_eq[phMelt] = r.m;
            per_eq[phPlagioclase] = r.ph;
            TraceRun_per_eq = r.per_eq;
            TAssemblage s = With({Basalt(), an});
            // Starting from 0.5 shows that the model adds its oxygen to anion and does not
            // overwrite it.
            double anion = 0.5;
            m.get_Trace(s, bulk, T1200, anion, element, 0);
            const double C = Entry(s, phPlagioclase).Trace_elements[t].value;
            EXPECT_NEAR(C, r.expected, 1e-15) << element << " " << r.what;
            EXPECT_NEAR(anion, 0.5 + C * Trace_Oxygen[t], 1e-15);
            EXPECT_EQ(Entry(s, phPlagioclase).Val[oCaO], 0.36);
        }
        TraceRun_per_eq = nullptr;
    }
}

TEST_F(TraceModelsTest, BlundyWoodGivesBackAndChecksItsMethodAndElement) {
    TModelTrace_Blundy_Wood1991 m;
    UseMethod(phPlagioclase, tSr, m);
    // X_An = 0.6
    TAnalysis plag = Mineral(phPlagioclase, {{oCaO, 0.3}, {oNa2O, 0.2}});
    TAssemblage s = With({Basalt(), plag});
    double anion = 0;
    m.get_Trace(s, 1e-3, T1200, anion, "Sr", 0);
    const double first = Entry(s, phPlagioclase).Trace_elements[tSr].value;
    EXPECT_NEAR(first, 2.4111657021390878e-3, 1e-15);
    // A second call gives the first content back to Ca and stores anew.
    m.get_Trace(s, 1e-3, T1200, anion, "Sr", 0);
    EXPECT_NEAR(Entry(s, phPlagioclase).Val[oCaO], 0.3 + first, 1e-15);
    // The content repeats although Ca has risen to 0.3024, so X_An has to be taken before the old
    // Sr is given back. Taken afterwards it would be 0.3024/0.5024 = 0.602 and D about 0.4 %
    // lower, far outside the tolerance.
    EXPECT_NEAR(Entry(s, phPlagioclase).Trace_elements[tSr].value, first, 1e-15);

    // Ba's method is "Kd" here: nothing happens for Ba; nor for Sr asked as "Ba".
    Entry(s, phPlagioclase).Trace_elements[tBa].value = 7e-5;
    // Comparing with a full copy covers the whole assemblage, including the 7e-5 Ba that would
    // vanish if old contents were cleared before the method is checked.
    const TAssemblage before = s;
    double untouched = 1;
    m.get_Trace(s, 1e-3, T1200, untouched, "Ba", 0);
    EXPECT_EQ(s, before);
    EXPECT_EQ(untouched, 1);

    // The run's own mineral options decide, not the window's.
    SetofMineralOptions[phPlagioclase].TraceCalcMethod[tBa] = m.nameShort;
    m.get_Trace(s, 1e-3, T1200, untouched, "Ba", 0);
    // SetUp renews only Calc_SetofMineralOptions, so this entry in the other table is cleared by
    // hand.
    SetofMineralOptions[phPlagioclase].TraceCalcMethod[tBa] = "";
    EXPECT_EQ(s, before);

    TAssemblage noPlag = With({Basalt()});
    m.get_Trace(noPlag, 1e-3, T1200, untouched, "Sr", 0);
    EXPECT_EQ(m.Error_Message, "Melt or plagioclase does not exist in the assemblage");
    EXPECT_EQ(noPlag.Data.size(), 1u);
}

TEST_F(TraceModelsTest, KinzlerActsOnNickelWhateverTheElementAndKeepsAnotherMethodsNickel) {
    TModelTrace_Kinzler1990 m;
    UseMethod(phOlivine, tNi, m);
    const double bulk = Basalt().Trace_elements[tNi].value;
    const double D = 24.769761123403118;
    // Asking for Co must still write Ni and leave Co at zero: the method stored for Ni decides,
    // not the element argument.
    for (const char* element : {"Ni", "Co"}) {
        TAssemblage s = With({Basalt(), Olivine()});
        double anion = 0;
        m.get_Trace(s, bulk, T1200, anion, element, 0);
        EXPECT_NEAR(Entry(s, phOlivine).Trace_elements[tNi].value, D * bulk, 1e-12 * D * bulk) << element;
        EXPECT_EQ(Entry(s, phOlivine).Trace_elements[tCo].value, 0.0);
        // One oxygen goes with one Ni, so anion rises by the Ni content itself, about 24.77 x
        // 3.4e-4 = 8.4e-3.
        EXPECT_NEAR(anion, D * bulk, 1e-12 * D * bulk);
    }

    // Ni by another method: the olivine's Ni stays where that method put it.
    Calc_SetofMineralOptions[phOlivine].TraceCalcMethod[tNi] = "Kd";
    TAssemblage s = With({Basalt(), Olivine()});
    Entry(s, phOlivine).Trace_elements[tNi].value = 0.004;
    const TAssemblage before = s;
    double anion = 0;
    m.get_Trace(s, bulk, T1200, anion, "Co", 0);
    EXPECT_EQ(s, before);

    // A melt without Ni: no change.
    UseMethod(phOlivine, tNi, m);
    TAssemblage dry = With({Basalt(), Olivine()});
    dry.Data[0].Trace_elements[tNi].value = 0;
    Entry(dry, phOlivine).Trace_elements[tNi].value = 0.004;
    const TAssemblage dryBefore = dry;
    m.get_Trace(dry, bulk, T1200, anion, "Ni", 0);
    EXPECT_EQ(dry, dryBefore);
    EXPECT_EQ(m.Error_Message, "");
}

TEST_F(TraceModelsTest, BeattieNickelAndCobalt) {
    TModelTrace_Beattie1991 m;
    struct Case {
        const char* element;
        int t;
        double D;
    };
    // No UseMethod call precedes these cases, yet the contents are expected to be stored; the
    // Kinzler model, by contrast, keeps to the method chosen for Ni.
    const Case cases[] = {{"Ni", tNi, 12.859537789452292}, {"Co", tCo, 3.5573590855430703}};
    for (const Case& c : cases) {
        TAssemblage s = With({Basalt(), Olivine()});
        const double bulk = Basalt().Trace_elements[c.t].value;
        double anion = 0;
        m.get_Trace(s, bulk, T1200, anion, c.element, 0);
        EXPECT_NEAR(Entry(s, phOlivine).Trace_elements[c.t].value, c.D * bulk, 1e-12 * c.D * bulk) << c.element;
    }
    // A previous olivine Ni goes to Mg and Fe2+ in the olivine's Mg/(Mg + Fe2+) = 0.85 first.
    TAssemblage s = With({Basalt(), Olivine()});
    Entry(s, phOlivine).Trace_elements[tNi].value = 0.002;
    double anion = 0;
    m.get_Trace(s, 1e-4, T1200, anion, "Ni", 0);
    // The 0.002 Ni splits into 0.002 x 0.85 = 0.0017 Mg and 0.002 x 0.15 = 0.0003 Fe. The two
    // shares add up to the Ni removed, so the cation total is kept.
    EXPECT_NEAR(Entry(s, phOlivine).Val[oMgO], Olivine().Val[oMgO] + 0.0017, 1e-15);
    EXPECT_NEAR(Entry(s, phOlivine).Val[oFeO], Olivine().Val[oFeO] + 0.0003, 1e-15);
    // A fayalitic olivine: D_Mg below 3.665/3.346, so D_Ni < 0 stores 0 and no anion.
    TAssemblage fa = With({Basalt(), Olivine()});
    // Mg drops from 1.132 to 0.1 while the melt holds 9/40.3 = 0.22, so the olivine/melt ratio is
    // near 0.45, well under the limit of 3.665/3.346 = 1.095.
    Entry(fa, phOlivine).Val[oMgO] = 0.1;
    double none = 0.25;
    m.get_Trace(fa, 1e-4, T1200, none, "Ni", 0);
    EXPECT_EQ(Entry(fa, phOlivine).Trace_elements[tNi].value, 0.0);
    EXPECT_EQ(none, 0.25);

    // Another element is not the model's.
    const TAssemblage before = s;
    m.get_Trace(s, 1e-4, T1200, anion, "Sr", 0);
    EXPECT_EQ(s, before);
}

TEST_F(TraceModelsTest, KoshlyakovaAndItsNotice) {
    TModelTrace_Koshlyakova2022 m;
    const double bulk = Basalt().Trace_elements[tNi].value;
    TAssemblage s = With({Basalt(), Olivine()});
    double anion = 0;
    m.get_Trace(s, bulk, T1200, anion, "Co", 0);  // acts on Ni
    // The tolerance of 1e-9 x bulk is fine enough to tell this converged D from the one after 21
    // passes below: 12.5244043 against 12.5244039, a difference of 4.1e-7.
    EXPECT_NEAR(Entry(s, phOlivine).Trace_elements[tNi].value, 12.524404341028568 * bulk, 1e-9 * bulk);
    EXPECT_EQ(m.Error_Message, "");

    Calc_Param.Fe3accuracy = -1;  // never met: 21 passes
    TAssemblage t = With({Basalt(), Olivine()});
    m.get_Trace(t, bulk, T1200, anion, "Ni", 0);
    EXPECT_NEAR(Entry(t, phOlivine).Trace_elements[tNi].value, 12.524403927611743 * bulk, 1e-12 * bulk);
    // The message is a notice, not a failure: the approximated content has been stored all the
    // same.
    EXPECT_EQ(m.Error_Message,
              "Could not determine the exact D_ol-melt for Ni (D_Ni) in 20 cycles. D_Ni value is approximated during "
              "this step. D_Ni uncertainty = 0.000 ppm");

    TAssemblage noOl = With({Basalt()});
    m.get_Trace(noOl, bulk, T1200, anion, "Ni", 0);
    EXPECT_EQ(m.Error_Message, "Melt or olivine does not exist in the assemblage");
}

TEST_F(TraceModelsTest, WoodBlundyLatticeStrain) {
    TModelTrace_Wood_Blundy1997 m;
    // La to Lu fill places 1 to 14 of m.Ds and Y has place 15, hence the i - 1 shift below and
    // Ds[14] for Y.
    const double Ds[15] = {0.051498492414428637, 0.082603454239360358, 0.12466615477992549, 0.17731586210343214,
                           0.28712823265754117,  0.33537503207943281,  0.37964326271819243, 0.41679714078835156,
                           0.44411122736389075,  0.45886742005531728,  0.46283723416894379, 0.45845701734328853,
                           0.44830337343541965,  0.43474415601980432,  0.45513423506874118};
    // The model is the method for all fifteen elements, so the zeros checked further down come
    // from asking for La alone and not from another method.
    for (int t = tLa; t <= tLu; ++t) UseMethod(phClinopyroxene, t, m);
    UseMethod(phClinopyroxene, tY, m);
    TAnalysis cpx = Mineral(phClinopyroxene, {{oAl2O3, 0.1}});
    cpx.Trace_elements[tLa].value = 1e-4;  // given back to Al when La is asked
    TAssemblage s = With({Basalt(), cpx});
    double anion = 0;
    m.get_Trace(s, 1e-5, T1200, anion, "La", 0);
    for (int i = 1; i <= 15; ++i) EXPECT_NEAR(m.Ds[i], Ds[i - 1], 1e-12 * Ds[i - 1]) << i;
    EXPECT_NEAR(m.r0, 1.0047944362022745, 1e-12);
    const TAnalysis& c = Entry(s, phClinopyroxene);
    EXPECT_NEAR(c.Trace_elements[tLa].value, Ds[0] * 1e-5, 1e-18);
    EXPECT_NEAR(c.Val[oAl2O3], 0.1 + 1e-4, 1e-15);
    // La takes 1.5 oxygens per cation, as in La2O3: 0.0515 x 1e-5 x 1.5 = 7.7e-7.
    EXPECT_NEAR(anion, Ds[0] * 1e-5 * 1.5, 1e-18);
    // Only the element asked is stored.
    for (int t = tLa + 1; t <= tLu; ++t) EXPECT_EQ(c.Trace_elements[t].value, 0.0);
    EXPECT_EQ(c.Trace_elements[tY].value, 0.0);

    m.get_Trace(s, 2e-5, T1200, anion, " Y", 0);
    // Al has grown to 0.1001 by now, yet the coefficient of Y is expected to be the one from the
    // La call: 0.4551 x 2e-5 = 9.10e-6.
    EXPECT_NEAR(Entry(s, phClinopyroxene).Trace_elements[tY].value, Ds[14] * 2e-5, 1e-18);
    EXPECT_EQ(m.Error_Message, "");
}

TEST_F(TraceModelsTest, WoodBlundyRaisesTheTemperatureUntilM2HoldsTheCalcium) {
    // A Ca-rich melt at 1373.15 K: SUM > TEST until T has risen by 0 + 5 + ... + 40 = 180 K.
    TModelTrace_Wood_Blundy1997 m;
    TAnalysis melt = NewAnalysis(Phase_Names[phMelt], "S1");
    const double wt[12] = {48.0, 1.0, 10.0, 1.5, 8.5, 0.15, 12.0, 16.0, 1.6, 0.2, 0.15, 0.05};
    const int cations[12] = {1, 1, 2, 2, 1, 1, 1, 1, 2, 2, 2, 2};
    for (int i = 1; i <= 12; ++i)
        melt.Val[i] = wt[i - 1] * cations[i - 1] / (cations[i - 1] * (Cation_AtWt[i] + Oxygen_per_Cation[i] * 16.0));
    TAssemblage s = With({melt, Mineral(phClinopyroxene, {{oAl2O3, 0.1}})});
    double anion = 0;
    // No method is assigned here, so the test reads Ds, SUM and TEST from the model object and not
    // the stored La. The nine increments end at 1373.15 + 180 = 1553.15 K.
    m.get_Trace(s, 1e-5, 1373.15, anion, "La", 0);
    EXPECT_NEAR(m.Ds[1], 0.054154126550950574, 1e-12);
    EXPECT_NEAR(m.Ds[15], 0.32217276678149803, 1e-12);
    EXPECT_LE(m.SUM, m.TEST);
    EXPECT_EQ(m.Error_Message, "");
}

TEST_F(TraceModelsTest, WoodBlundyNeverStoresAnInvalidNumber) {
    // A melt poor in Ca: the site terms may find no valid temperature.
    TModelTrace_Wood_Blundy1997 m;
    UseMethod(phClinopyroxene, tLa, m);
    TAnalysis melt = Basalt();
    melt.Val[oCaO] = 0.001;
    TAssemblage s = With({melt, Mineral(phClinopyroxene, {{oAl2O3, 0.1}})});
    double anion = 0;
    m.get_Trace(s, 1e-5, T1200, anion, "La", 0);
    // Zero is accepted like a positive content; NaN, infinity and negative values are not. The
    // anion sum is tested as well because a bad content would spread into it.
    const double C = Entry(s, phClinopyroxene).Trace_elements[tLa].value;
    EXPECT_TRUE(std::isfinite(C) && C >= 0) << C;
    EXPECT_TRUE(std::isfinite(anion));
}

// ---- Ding et al 2023 -----------------------------------------------------------------------

TEST_F(TraceModelsTest, DingFugacityCoefficients) {
    struct Case {
        double P, SO2, H2S, H2O;
    };
    // Below P = 20 the three coefficients are 1. At 20 SO2 and H2S step to 0.981 and 0.927, while
    // H2O is still 1 at 39.9. The rows 19.9 and 20 pin the side to which the limit itself belongs.
    const Case cases[] = {
        {19.9, 1, 1, 1},
        {20, 0.98118349950945383, 0.92721971220327093, 1},
        {39.9, 0.98057143791142409, 0.9152722873223248, 1},
        {500, 1.0745308010656363, 0.97488885798892622, 0.99217304000545747},
        {1000, 1.2064562376797612, 1.1024903493358713, 0.99070588163876117},
        {2000, 1.5300973466608314, 1.4316070068478763, 1.0069087135323296},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(Ding2023_PhiSO2(c.P, T1200), c.SO2, 1e-12) << c.P;
        EXPECT_NEAR(Ding2023_PhiH2S(c.P, T1200), c.H2S, 1e-12) << c.P;
        EXPECT_NEAR(Ding2023_PhiH2O(c.P, T1200), c.H2O, 1e-12) << c.P;
    }
}

class DingTest : public TraceModelsTest {
protected:
    void SetUp() override {
        // The base SetUp replaces Calc_Param as a whole, so it must run before the fugacity
        // settings are made.
        TraceModelsTest::SetUp();
        Selected_Volatiles = {vH, vCplus, vSminus, vSplus, vO};
        buffer_.aBuf = buffer_.bBuf = buffer_.cbuf = 0;  // lg fO2 = the shift
        Calc_Param.fugacity.buffer = true;
        // Only the address is kept, so the buffer is a fixture member that lives through the test
        // body. With its terms at zero and a shift of -8, lg fO2 is -8.
        Calc_Param.fugacity.NBuf = &buffer_;
        Calc_Param.fugacity.BufShift = -8;
    }
    static TAnalysis Melt() {
        TAnalysis m = Basalt();
        m.Volatiles[vH].value = 3 * 2 / 18.016;
        m.Volatiles[vSminus].value = 0.1 / 32.06;
        m.Volatiles[vSplus].value = 0.05 / 32.06;
        return m;
    }
    static TAnalysis Fluid() {
        TAnalysis f = NewAnalysis(Phase_Names[phFluid], "");
        // The fluid is 90 parts water and 10 parts CO2 by weight: H 9.991, C 0.227 and O 4.996 +
        // 0.454 = 5.450.
        f.Volatiles[vH].value = 90 / 18.016 * 2;
        f.Volatiles[vCplus].value = 10 / 44.01;
        f.Volatiles[vSminus].value = 0.01;
        f.Volatiles[vSplus].value = 0.005;
        f.Volatiles[vO].value = 90 / 18.016 + 2 * 10 / 44.01;
        return f;
    }
    TBufferModel buffer_;
};

TEST_F(DingTest, SulfurOfTheFluid) {
    TModelTrace_Ding2023 m;
    const TAnalysis melt = Melt(), fluid = Fluid();
    struct Case {
        const char* element;
        int v;
        double D;
        double boundPerS;  // H per S- or O per S+
        int boundTo;
    };
    const Case cases[] = {{"S-", vSminus, 66.026545923048516, 2, vH}, {"S+", vSplus, 320.80770791202536, 2, vO}};
    for (const Case& c : cases) {
        TAssemblage s = With({melt, fluid});
        const double bulk = melt.Volatiles[c.v].value;
        double anion = 0;
        m.get_Trace(s, bulk, T1200, anion, c.element, 0);
        const TAnalysis& f = Entry(s, phFluid);
        const double C = f.Volatiles[c.v].value;
        // S-: 66.03 x 3.12e-3 = 0.206; S+: 320.8 x 1.56e-3 = 0.500. In both cases anion then rises
        // by two per sulfur.
        EXPECT_NEAR(C, c.D * bulk, 1e-10 * c.D * bulk) << c.element;
        EXPECT_NEAR(anion, 2 * C, 1e-12) << c.element;
        // The fluid's old sulfur left with the H or O bound to it.
        EXPECT_NEAR(f.Volatiles[c.boundTo].value, fluid.Volatiles[c.boundTo].value - c.boundPerS * fluid.Volatiles[c.v].value,
                    1e-12)
            << c.element;
        EXPECT_EQ(m.Error_Message, "");
    }
}

TEST_F(DingTest, MeltWithoutSulfideOnlyEmptiesTheFluidsSulfide) {
    TModelTrace_Ding2023 m;
    TAnalysis melt = Melt();
    melt.Volatiles[vSminus].value = 0;
    TAssemblage s = With({melt, Fluid()});
    double anion = 0;
    m.get_Trace(s, 0.0, T1200, anion, "S-", 0);
    EXPECT_EQ(Entry(s, phFluid).Volatiles[vSminus].value, 0.0);
    // Removal happens even though nothing new is stored: the 0.01 S- takes two H per sulfur with
    // it, 0.02 in all.
    EXPECT_NEAR(Entry(s, phFluid).Volatiles[vH].value, Fluid().Volatiles[vH].value - 0.02, 1e-12);
    EXPECT_EQ(anion, 0.0);
    EXPECT_EQ(Entry(s, phFluid).Volatiles[vSplus].value, Fluid().Volatiles[vSplus].value);
}

TEST_F(DingTest, FluidWithoutWaterTakesNoSulfide) {
    TModelTrace_Ding2023 m;
    TAnalysis fluid = Fluid();
    fluid.Volatiles[vH].value = 0;
    // The old sulfide is cleared too, so that no H has to be taken out of a fluid that has none.
    fluid.Volatiles[vSminus].value = 0;
    TAssemblage s = With({Melt(), fluid});
    double anion = 0;
    m.get_Trace(s, Melt().Volatiles[vSminus].value, T1200, anion, "S-", 0);
    EXPECT_EQ(Entry(s, phFluid).Volatiles[vSminus].value, 0.0);
    EXPECT_EQ(anion, 0.0);
}

TEST_F(DingTest, RedoxFromAMeltWithoutFerricIronStopsTheRun) {
    TModelTrace_Ding2023 m;
    // Without a buffer the oxidation state comes from the melt's FeO and Fe2O3, and a zero in
    // either leaves no usable ratio.
    Calc_Param.fugacity.buffer = false;
    TAnalysis melt = Melt();
    melt.Val[oFe2O3] = 0;
    TAssemblage s = With({melt, Fluid()});
    double anion = 0;
    EXPECT_THROW(m.get_Trace(s, 1e-3, T1200, anion, "S-", 0), FatalError);
    // This failure throws and fills the global ErrorMessage; the missing fluid below only sets the
    // model's own Error_Message and returns normally.
    EXPECT_EQ(ErrorMessage,
              "Concentrations of either FeO or Fe2O3 are 0. Oxidation state cannot be calculated. Called from "
              "TModelTrace_Ding2023.Get_Trace\rCalculation aborted.");

    TAssemblage noFluid = With({Melt()});
    Calc_Param.fugacity.buffer = true;
    m.get_Trace(noFluid, 1e-3, T1200, anion, "S-", 0);
    EXPECT_EQ(m.Error_Message, "Melt and/or fluid do not exist in the assemblage");
}

}  // namespace
