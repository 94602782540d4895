// Trace elements and volatiles of a crystallising mineral: the D-value
// partition, the elements the mineral's model supplies, the trace models named
// by their short names, the anion bookkeeping, the scaling against the majors,
// the composition parameters of the saturation phases and the failures.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/assemblage.h"
#include "core/exceptions.h"
#include "core/model_registry.h"
#include "program/model_registry.h"
#include "core/mole_conversions.h"
#include "core/program_state.h"
#include "core/window_link_recorder.h"
#include "engine/frac_thread.h"

using namespace klv;

namespace {

using Kind = TWindowLinkRecorder::TCallKind;

constexpr int tNi = 7, tSr = 12, tZr = 14, tBa = 20, tHf = 35;

// A mineral model that lists the given elements as its own components.
class TracesTestMineral : public TModel {
public:
    TracesTestMineral(std::initializer_list<int> oxides, std::initializer_list<int> volatiles,
                      std::initializer_list<int> traces) {
        name = "Test mineral";
        for (int i : oxides) Majors_Set[FullElementOfOxide(i)] = true;
        for (int v : volatiles) Majors_Set[FullElementOfVolatile(v)] = true;
        for (int t : traces) Majors_Set[FullElementOfTrace(t)] = true;
    }
};

// A trace model that puts half the bulk amount into the mineral and binds one
// anion per atom; it may leave a note.
class TracesTestTraceModel : public TModel {
public:
    TracesTestTraceModel(std::string fullName, std::string shortName) {
        name = std::move(fullName);
        nameShort = std::move(shortName);
    }
    int phase = phOlivine;
    std::string note;
    struct Call {
        double bulk, T, step;
        std::string element;
    };
    std::vector<Call> calls;

    void get_Trace(TAssemblage& Assemblage, double bulk, double T, double& anion, std::string_view element,
                   double calc_step) override {
        calls.push_back({bulk, T, calc_step, std::string(element)});
        TAnalysis& m = Assemblage.Data[static_cast<std::size_t>(GetPhaseIndex(Assemblage, Phase_Names[phase]))];
        for (int t = 1; t <= TracesNo; ++t)
            if (Trace_Symbols[t] == element) m.Trace_elements[t].value = bulk / 2;
        for (int v = 1; v <= VolatilesNo; ++v)
            if (Volatile_Symbols[v] == element) m.Volatiles[v].value = bulk / 2;
        anion += bulk / 2;
        if (!note.empty()) Error_Message = note;
    }
};

class FracTracesTest : public ::testing::Test {
protected:
    TWindowLinkRecorder link;
    TScopedWindowLink scopedLink{link};
    TMoleConversions conversions;
    TFracThread fr;
    std::vector<std::unique_ptr<TModel>> models;
    TAnalysis bulk;

    void SetUp() override {
        FillTemplates();
        CreateModelRegistry();
        MoleConversions = &conversions;
        Calc_Fractionation_Models.fill(nullptr);
        Selected_Traces.clear();
        Selected_Volatiles.clear();
        D_Values = TD_Values{};
        DeveloperMode = false;
        ErrorMessage.clear();
        fr.Current_Assemblage.Name = "S1";
        bulk = NewAnalysis("Melt", "S1");
        bulk.Trace_elements[tNi].value = 0.0003;
        bulk.Trace_elements[tSr].value = 0.0004;
        bulk.Volatiles[vO].value = 2.0;
        fr.per_eq[0] = 0.9;
    }

    void TearDown() override {
        Calc_Fractionation_Models.fill(nullptr);
        MoleConversions = nullptr;
        FreeModelRegistry();
        Selected_Traces.clear();
        Selected_Volatiles.clear();
        D_Values = TD_Values{};
        ErrorMessage.clear();
    }

    TracesTestMineral& SetModel(int phase, std::unique_ptr<TracesTestMineral> m) {
        TracesTestMineral& ref = *m;
        Calc_Fractionation_Models[phase] = m.get();
        fr.MineralHasModel[phase] = true;
        models.push_back(std::move(m));
        return ref;
    }

    // Olivine Mg1.8 Fe0.2 SiO4 in atoms per 100 g: normalised, oxygen balanced.
    void PutOlivine() {
        const double mass = 28.09 + 1.8 * 24.31 + 0.2 * 55.85 + 4 * 16.0;
        TAnalysis ol = NewAnalysis("Olivine", "S1");
        ol.Val[oSiO2] = 100 / mass;
        ol.Val[oMgO] = 180 / mass;
        ol.Val[oFeO] = 20 / mass;
        ol.Volatiles[vO].value = 400 / mass;
        SetPhaseAnalysis(fr.Current_Assemblage, ol, "Olivine");
    }

    TAnalysis Phase(std::string_view name) const { return GetPhaseAnalysis(fr.Current_Assemblage, name); }

    static double WtTotal(const TAnalysis& a) {
        double s = 0;
        for (int i = 1; i <= ElementsNo; ++i) s += a.Val[i] * Cation_AtWt[i];
        for (int v = 1; v <= VolatilesNo; ++v) s += a.Volatiles[v].value * Volatile_AtWt[v];
        for (int t = 1; t <= TracesNo; ++t) s += a.Trace_elements[t].value * Trace_AtWt[t];
        return s;
    }
};

// ---- the D-value partition ------------------------------------------------------------

TEST_F(FracTracesTest, DValuePartitionAgainstAHandCalculation) {
    // Ni (D = 10) and Sr (D = 0.001) by "Kd". Once scaled against the majors and
    // normalised, the mineral holds exactly the partitioned amounts x, each with
    // one O (NiO, SrO), and its majors shrink by F = 100 / (100 - MinorMass):
    //   x = c (m_min + m_melt) / (m_min + m_melt / D), D c without crystals held;
    //   MinorMass = x_Ni 58.69 + x_Sr 87.62 + (x_Ni + x_Sr) 16.
    Selected_Traces = {tNi, tSr};
    Selected_Volatiles = {vO};  // the model's own component: left alone
    SetModel(phOlivine, std::make_unique<TracesTestMineral>(std::initializer_list<int>{oSiO2, oFeO, oMgO},
                                                            std::initializer_list<int>{vO},
                                                            std::initializer_list<int>{}));
    fr.Mineral_Options[phOlivine].TraceCalcMethod[tNi] = "Kd";
    fr.Mineral_Options[phOlivine].TraceCalcMethod[tSr] = "Kd";
    D_Values[phOlivine][tNi] = 10;
    D_Values[phOlivine][tSr] = 0.001;
    struct Case {
        double mMin, mMelt, xNi, xSr;
    };
    const Case cases[] = {
        {0, 0.9, 10 * 0.0003, 0.001 * 0.0004},
        {0.1, 0.9, 0.0003 * 1.0 / (0.1 + 0.9 / 10), 0.0004 * 1.0 / (0.1 + 0.9 / 0.001)},
    };
    const double mass = 28.09 + 1.8 * 24.31 + 0.2 * 55.85 + 4 * 16.0;
    for (const Case& c : cases) {
        PutOlivine();
        fr.per_eq[phOlivine] = c.mMin;
        fr.per_eq[0] = c.mMelt;
        double param = 0.77;
        fr.CalculateMineralComposition(fr.Current_Assemblage, phOlivine, param, bulk);
        const TAnalysis ol = Phase("Olivine");
        const double minor = c.xNi * 58.69 + c.xSr * 87.62 + (c.xNi + c.xSr) * 16.0;
        const double shrink = (100 - minor) / 100;
        EXPECT_NEAR(ol.Trace_elements[tNi].value, c.xNi, 1e-15);
        EXPECT_NEAR(ol.Trace_elements[tSr].value, c.xSr, 1e-18);
        EXPECT_NEAR(ol.Val[oSiO2], 100 / mass * shrink, 1e-14);
        EXPECT_NEAR(ol.Val[oMgO], 180 / mass * shrink, 1e-14);
        EXPECT_NEAR(ol.Volatiles[vO].value, 400 / mass * shrink + c.xNi + c.xSr, 1e-14);
        EXPECT_NEAR(WtTotal(ol), 100, 1e-12);
        EXPECT_EQ(param, 0.77);  // a silicate's parameter is not touched
    }
}

TEST_F(FracTracesTest, NothingSelectedOnlyNormalises) {
    SetModel(phOlivine, std::make_unique<TracesTestMineral>(std::initializer_list<int>{oSiO2, oFeO, oMgO},
                                                            std::initializer_list<int>{vO},
                                                            std::initializer_list<int>{}));
    PutOlivine();
    TAnalysis& ol = fr.Current_Assemblage.Data[0];
    for (int i : {oSiO2, oMgO, oFeO}) ol.Val[i] *= 1.25;
    ol.Volatiles[vO].value *= 1.25;
    double param = 0.77;
    fr.CalculateMineralComposition(fr.Current_Assemblage, phOlivine, param, bulk);
    const double mass = 28.09 + 1.8 * 24.31 + 0.2 * 55.85 + 4 * 16.0;
    EXPECT_NEAR(Phase("Olivine").Val[oSiO2], 100 / mass, 1e-14);
    EXPECT_NEAR(WtTotal(Phase("Olivine")), 100, 1e-12);
    EXPECT_EQ(param, 0.77);
}

TEST_F(FracTracesTest, ModelComponentKeepsItsValueButCountsAsMinorMass) {
    // Ni comes from the model (in its components), Sr by "Kd" with D = 0.5.
    Selected_Traces = {tNi, tSr};
    SetModel(phOlivine, std::make_unique<TracesTestMineral>(std::initializer_list<int>{oSiO2, oFeO, oMgO},
                                                            std::initializer_list<int>{vO},
                                                            std::initializer_list<int>{tNi}));
    fr.Mineral_Options[phOlivine].TraceCalcMethod[tNi] = "Kd";
    fr.Mineral_Options[phOlivine].TraceCalcMethod[tSr] = "Kd";
    D_Values[phOlivine][tSr] = 0.5;
    PutOlivine();
    fr.Current_Assemblage.Data[0].Trace_elements[tNi].value = 0.002;
    // The removal of the "Kd" elements renormalises first; its result is the starting point.
    TAnalysis start = Phase("Olivine");
    conversions.RemoveTracesFromComposition(*Calc_Fractionation_Models[phOlivine], fr.Mineral_Options, start,
                                            phOlivine, "Kd");
    double param = 0;
    fr.CalculateMineralComposition(fr.Current_Assemblage, phOlivine, param, bulk);
    const TAnalysis ol = Phase("Olivine");
    // Ni stays in proportion to the majors; Sr (x = 0.5 c) is scaled so that the
    // minor elements, Ni among them, take MinorMass of the 100 g.
    const double ni = start.Trace_elements[tNi].value, xSr = 0.5 * 0.0004;
    const double major = 100 - ni * 58.69;  // the rest of the normalised start
    const double minor = ni * 58.69 + xSr * 87.62 + xSr * 16.0;
    const double F = major / (100 - minor);
    const double total = major + ni * 58.69 + F * (xSr * 87.62 + xSr * 16.0);
    EXPECT_NEAR(ol.Trace_elements[tNi].value / ol.Val[oSiO2], ni / start.Val[oSiO2], 1e-13);
    EXPECT_NEAR(ol.Trace_elements[tSr].value, F * xSr * 100 / total, 1e-16);
    EXPECT_NEAR(ol.Val[oSiO2], start.Val[oSiO2] * 100 / total, 1e-14);
}

TEST_F(FracTracesTest, SulfideOxygenByKdIsBalancedByFe2) {
    // The sulfide's O (D = 0.01 from 2.0 atoms of melt O: x = 0.02) is held as
    // FeO: an equal amount of Fe2+ comes back with it, weighed as Fe.
    Selected_Volatiles = {vO};
    SetModel(phSulfide, std::make_unique<TracesTestMineral>(std::initializer_list<int>{oFeO},
                                                            std::initializer_list<int>{vSminus},
                                                            std::initializer_list<int>{}));
    fr.Mineral_Options[phSulfide].TraceCalcMethod[ModelElementOfVolatile(vO)] = "Kd";
    D_Values[phSulfide][ModelElementOfVolatile(vO)] = 0.01;
    TAnalysis s = NewAnalysis("Sulfide", "S1");
    s.Val[oFeO] = s.Volatiles[vSminus].value = 100 / (55.85 + 32.06);
    SetPhaseAnalysis(fr.Current_Assemblage, s, "Sulfide");
    conversions.RemoveTracesFromComposition(*Calc_Fractionation_Models[phSulfide], fr.Mineral_Options, s, phSulfide,
                                            "Kd");
    double param = 0.4;
    fr.CalculateMineralComposition(fr.Current_Assemblage, phSulfide, param, bulk);
    const TAnalysis r = Phase("Sulfide");
    const double x = 0.02;
    const double major = s.Val[oFeO] * 55.85 + x * 16.0 + s.Volatiles[vSminus].value * 32.06;
    const double F = major / (100 - x * 55.85);
    EXPECT_NEAR((r.Val[oFeO] - r.Volatiles[vO].value) / r.Volatiles[vSminus].value,
                s.Val[oFeO] / s.Volatiles[vSminus].value, 1e-13);
    EXPECT_NEAR(r.Volatiles[vO].value / r.Volatiles[vSminus].value, x * F / s.Volatiles[vSminus].value, 1e-13);
    EXPECT_NEAR(WtTotal(r), 100, 1e-12);
    EXPECT_EQ(param, 0.4);  // no Ni: the sulfide keeps its parameter
}

TEST_F(FracTracesTest, ElementsFromTheModelLeaveANormalisedMineralAsItIs) {
    // Plagioclase with S- (carried on Na, two Na per S) and Ni from its model:
    // their anions move out, the minor elements are weighed against the rest
    // (F = 1 for a mineral already at 100 g) and everything goes back in place.
    Selected_Traces = {tNi};
    Selected_Volatiles = {vSminus};
    SetModel(phPlagioclase,
             std::make_unique<TracesTestMineral>(
                 std::initializer_list<int>{oSiO2, oAl2O3, oCaO, oNa2O}, std::initializer_list<int>{vO},
                 std::initializer_list<int>{}));
    fr.Mineral_Options[phPlagioclase].TraceCalcMethod[tNi] = "Model";
    fr.Mineral_Options[phPlagioclase].TraceCalcMethod[ModelElementOfVolatile(vSminus)] = "Model";
    TAnalysis pl = NewAnalysis("Plagioclase", "S1");
    pl.Val[oSiO2] = 0.9;
    pl.Val[oAl2O3] = 0.55;
    pl.Val[oCaO] = 0.2;
    pl.Val[oNa2O] = 0.25;
    pl.Volatiles[vSminus].value = 0.01;
    pl.Trace_elements[tNi].value = 0.001;
    conversions.Calculate_O_atomic(pl, "test", phPlagioclase, true);
    SetPhaseAnalysis(fr.Current_Assemblage, pl, "Plagioclase");
    conversions.RemoveTracesFromComposition(*Calc_Fractionation_Models[phPlagioclase], fr.Mineral_Options, pl,
                                            phPlagioclase, "Kd");
    double param = 0;
    fr.CalculateMineralComposition(fr.Current_Assemblage, phPlagioclase, param, bulk);
    const TAnalysis r = Phase("Plagioclase");
    for (int i = 1; i <= ElementsNo; ++i) EXPECT_NEAR(r.Val[i], pl.Val[i], 1e-14) << i;
    EXPECT_NEAR(r.Volatiles[vSminus].value, pl.Volatiles[vSminus].value, 1e-15);
    EXPECT_NEAR(r.Volatiles[vO].value, pl.Volatiles[vO].value, 1e-14);
    EXPECT_NEAR(r.Trace_elements[tNi].value, pl.Trace_elements[tNi].value, 1e-16);
}

TEST_F(FracTracesTest, SulfideSulfurFromTheModelTakesItsCationsByStoichiometry) {
    // Plagioclase whose model gives S- (Na2S: the 0.01 S atoms take 0.02 Na out of
    // Na2O), with Sr by "Kd" (D = 10, 0.1 atoms of SrO) so that the minor
    // elements are scaled by F = 1.11660 against the majors. The Na bound to S
    // is scaled with them (hand calculation after the normalisation to 100 g).
    Selected_Traces = {tSr};
    Selected_Volatiles = {vSminus};
    SetModel(phPlagioclase,
             std::make_unique<TracesTestMineral>(
                 std::initializer_list<int>{oSiO2, oAl2O3, oCaO, oNa2O}, std::initializer_list<int>{vO},
                 std::initializer_list<int>{}));
    fr.Mineral_Options[phPlagioclase].TraceCalcMethod[tSr] = "Kd";
    fr.Mineral_Options[phPlagioclase].TraceCalcMethod[ModelElementOfVolatile(vSminus)] = "Model";
    D_Values[phPlagioclase][tSr] = 10;
    bulk.Trace_elements[tSr].value = 0.01;
    TAnalysis pl = NewAnalysis("Plagioclase", "S1");
    pl.Val[oSiO2] = 0.9;
    pl.Val[oAl2O3] = 0.55;
    pl.Val[oCaO] = 0.2;
    pl.Val[oNa2O] = 0.25;
    pl.Volatiles[vSminus].value = 0.01;
    SetPhaseAnalysis(fr.Current_Assemblage, pl, "Plagioclase");
    double param = 0;
    fr.CalculateMineralComposition(fr.Current_Assemblage, phPlagioclase, param, bulk);
    const TAnalysis r = Phase("Plagioclase");
    EXPECT_NEAR(r.Val[oNa2O], 0.2232053708243503, 1e-12);
    EXPECT_NEAR(r.Val[oSiO2], 0.7961131302788031, 1e-12);
    EXPECT_NEAR(r.Volatiles[vO].value, 2.7006362255774246, 1e-12);
    EXPECT_NEAR(r.Volatiles[vSminus].value, 0.009877118765439171, 1e-14);
    EXPECT_NEAR(r.Trace_elements[tSr].value, 0.1, 1e-14);
}

// ---- composition parameters of the saturation phases ----------------------------------

TEST_F(FracTracesTest, SaturationPhasesGetTheirCompositionParameter) {
    // Each model lists the elements of its parameter as components, so the
    // normalisation keeps their ratios.
    struct Case {
        int phase;
        std::vector<std::pair<int, double>> majors, volatiles, traces;
        double before, expected;
    };
    const Case cases[] = {
        {phSulfide, {{oFeO, 1.0}}, {{vSminus, 1.0}}, {{tNi, 0.25}}, 0.4, 1.0 / 1.25},
        {phSulfide, {{oFeO, 1.0}}, {{vSminus, 1.0}}, {}, 0.4, 0.4},
        {phFluid, {}, {{vH, 1.0}, {vCplus, 0.5}}, {}, 0.1, 0.5 / (0.5 + 0.5)},
        {phFluid, {}, {{vH, 1.0}}, {}, 0.1, 0.0},  // always rewritten: no C, no CO2
        {phSulfate, {{oCaO, 0.7}}, {{vSplus, 0.7}}, {{tBa, 0.1}}, 0.3, 0.7 / 0.8},
        {phSulfate, {{oCaO, 0.7}}, {{vSplus, 0.7}}, {}, 0.3, 0.3},
        {phZircon, {{oSiO2, 0.5}}, {}, {{tZr, 0.5}, {tHf, 0.01}}, 0.3, 0.01 / 0.51},
        // Apatite: Ca over Ca and its substitutes Ba, Sr and La..Lu; Sr counts once, Y not at all.
        {phApatite, {{oCaO, 1.0}, {oP2O5, 0.6}}, {}, {{tSr, 0.1}, {13, 0.2}, {21, 0.05}}, 0.3, 1.0 / 1.15},
    };
    for (const Case& c : cases) {
        std::vector<int> ox, vo, tr;
        for (auto& [i, x] : c.majors) ox.push_back(i);
        for (auto& [v, x] : c.volatiles) vo.push_back(v);
        for (auto& [t, x] : c.traces) tr.push_back(t);
        auto model = std::make_unique<TracesTestMineral>(std::initializer_list<int>{}, std::initializer_list<int>{},
                                                         std::initializer_list<int>{});
        for (int i : ox) model->Majors_Set[FullElementOfOxide(i)] = true;
        for (int v : vo) model->Majors_Set[FullElementOfVolatile(v)] = true;
        for (int t : tr) model->Majors_Set[FullElementOfTrace(t)] = true;
        SetModel(c.phase, std::move(model));
        Selected_Traces = tr;
        Selected_Volatiles = vo;
        TAnalysis a = NewAnalysis(Phase_Names[c.phase], "S1");
        for (auto& [i, x] : c.majors) a.Val[i] = x;
        for (auto& [v, x] : c.volatiles) a.Volatiles[v].value = x;
        for (auto& [t, x] : c.traces) a.Trace_elements[t].value = x;
        SetPhaseAnalysis(fr.Current_Assemblage, a, Phase_Names[c.phase]);
        double param = c.before;
        fr.CalculateMineralComposition(fr.Current_Assemblage, c.phase, param, bulk);
        EXPECT_NEAR(param, c.expected, 1e-14) << Phase_Names[c.phase];
    }
}

// ---- trace models -------------------------------------------------------------------------

TEST_F(FracTracesTest, TraceModelComputesTheElementAndItsNoteGoesToTheDebugPane) {
    Selected_Traces = {tNi};
    Selected_Volatiles = {vCl};
    SetModel(phOlivine, std::make_unique<TracesTestMineral>(std::initializer_list<int>{oSiO2, oFeO, oMgO},
                                                            std::initializer_list<int>{vO},
                                                            std::initializer_list<int>{}));
    auto* tm = TraceModels->add(std::make_unique<TracesTestTraceModel>("Test traces 2020", "TestTr20"));
    tm->note = "outside calibration";
    fr.Mineral_Options[phOlivine].TraceCalcMethod[tNi] = "TestTr20";
    fr.Mineral_Options[phOlivine].TraceCalcMethod[ModelElementOfVolatile(vCl)] = "TestTr20";
    fr.Temperature[phOlivine] = 1500;
    bulk.Volatiles[vCl].value = 0.001;
    PutOlivine();
    double param = 0;
    fr.CalculateMineralComposition(fr.Current_Assemblage, phOlivine, param, bulk);
    ASSERT_EQ(tm->calls.size(), 2u);
    EXPECT_EQ(tm->calls[0].element, "Cl");
    EXPECT_EQ(tm->calls[0].bulk, 0.001);
    EXPECT_EQ(tm->calls[1].element, "Ni");
    EXPECT_EQ(tm->calls[1].bulk, 0.0003);
    EXPECT_EQ(tm->calls[1].T, 1500);
    EXPECT_EQ(tm->calls[1].step, 0);
    // One line per failing element, whatever the mode; the run goes on.
    EXPECT_EQ(link.Texts(Kind::DebugOutput),
              (std::vector<std::string>{"outside calibration Melt =  0.9000%", "outside calibration Melt =  0.9000%"}));
    EXPECT_TRUE(tm->Error_Message.empty());
    EXPECT_GT(Phase("Olivine").Trace_elements[tNi].value, 0);
}

TEST_F(FracTracesTest, DingModelFailingOnAVolatileEndsTheRunButNotOnATrace) {
    SetModel(phSulfide, std::make_unique<TracesTestMineral>(std::initializer_list<int>{oFeO},
                                                            std::initializer_list<int>{vSminus},
                                                            std::initializer_list<int>{}));
    // A stand-in of that name in place of the program's own trace models.
    TraceModels = std::make_unique<TSetOfModels>();
    auto* ding = TraceModels->add(std::make_unique<TracesTestTraceModel>("Ding et al 2023", "Ding2023"));
    ding->phase = phSulfide;
    ding->note = "no convergence";
    TAnalysis s = NewAnalysis("Sulfide", "S1");
    s.Val[oFeO] = s.Volatiles[vSminus].value = 1.0;
    SetPhaseAnalysis(fr.Current_Assemblage, s, "Sulfide");
    double param = 0;

    Selected_Traces = {tNi};
    fr.Mineral_Options[phSulfide].TraceCalcMethod[tNi] = "Ding2023";
    EXPECT_NO_THROW(fr.CalculateMineralComposition(fr.Current_Assemblage, phSulfide, param, bulk));

    Selected_Traces.clear();
    Selected_Volatiles = {vCl};
    fr.Mineral_Options[phSulfide].TraceCalcMethod[ModelElementOfVolatile(vCl)] = "Ding2023";
    EXPECT_THROW(fr.CalculateMineralComposition(fr.Current_Assemblage, phSulfide, param, bulk), FatalError);
    EXPECT_EQ(ErrorMessage, "no convergence.Calculation Aborted.\rPlease report this error to Kelvatun Support");
    EXPECT_TRUE(ding->Error_Message.empty());
    EXPECT_EQ(link.Count(Kind::DebugOutput), 2u);
}

// ---- failures -------------------------------------------------------------------------------

TEST_F(FracTracesTest, UnknownMethodTextEndsTheRunWithAMessageNamingIt) {
    Selected_Traces = {tNi};
    SetModel(phOlivine, std::make_unique<TracesTestMineral>(std::initializer_list<int>{oSiO2, oFeO, oMgO},
                                                            std::initializer_list<int>{vO},
                                                            std::initializer_list<int>{}));
    fr.Mineral_Options[phOlivine].TraceCalcMethod[tNi] = "Nobody99";
    PutOlivine();
    double param = 0;
    EXPECT_THROW(fr.CalculateMineralComposition(fr.Current_Assemblage, phOlivine, param, bulk), FatalError);
    EXPECT_EQ(ErrorMessage,
              "The method \"Nobody99\" chosen for Ni in Olivine is neither \"Kd\" nor \"Model\" nor the short name of "
              "a trace-element model. Called from Fr. CalculateMineralComposition.\r Calculation Aborted.");
}

TEST_F(FracTracesTest, MissingMineralAndExcessMinorElementsAreFatal) {
    SetModel(phOlivine, std::make_unique<TracesTestMineral>(std::initializer_list<int>{oSiO2, oFeO, oMgO},
                                                            std::initializer_list<int>{vO},
                                                            std::initializer_list<int>{}));
    double param = 0;
    EXPECT_THROW(fr.CalculateMineralComposition(fr.Current_Assemblage, phOlivine, param, bulk), FatalError);
    EXPECT_EQ(ErrorMessage,
              "Composition of Olivineis not defined. Called from Fr. CalculateMineralComposition.\r Calculation "
              "Aborted.\rPlease report this error to Kelvatun Support");

    Selected_Traces = {tNi};
    fr.Mineral_Options[phOlivine].TraceCalcMethod[tNi] = "Kd";
    D_Values[phOlivine][tNi] = 1e5;  // 30 atoms of Ni per 100 g
    PutOlivine();
    EXPECT_THROW(fr.CalculateMineralComposition(fr.Current_Assemblage, phOlivine, param, bulk), FatalError);
    EXPECT_EQ(ErrorMessage,
              "The sum of concentrations of trace elements in Olivine is > 100 wt%. Calculation Aborted. Melt =  "
              "0.9000%.\rPlease report this error to Kelvatun Support");
}

}  // namespace
