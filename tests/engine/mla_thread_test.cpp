// The melt-liquidus-assemblage worker on stand-in mineral models: the result
// fields of each model, the liquidus corrections by model ability, the
// olivine-clinopyroxene cotectic pressure, a failing model, the pass limit of
// the saturation loop and an analysis without any working model.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/number_utils.h"
#include "core/window_link_recorder.h"
#include "engine/mla_thread.h"
#include "liquidus_test_support.h"
#include "models/melt/fluid_saturation.h"
#include "models/melt/oxidation_state.h"
#include "program/model_registry.h"

using namespace klv;
using namespace klv::test;
using Kind = TWindowLinkRecorder::TCallKind;

namespace {

struct RecordingMLAWriter : TMLAResultWriter {
    std::vector<std::string> rows;
    std::vector<std::string> minerals;
    std::vector<double> temperatures;
    void PrintMineralFiles_MLA(TMLAThread&, int PhaseIndex, const TModel& Model, double T) override {
        minerals.push_back(std::to_string(PhaseIndex) + ":" + Model.name);
        temperatures.push_back(T);
    }
    void PrintFileForExport_MLA(TMLAThread&, const std::string& ResLine) override { rows.push_back(ResLine); }
};

class MLAWorker : public LiquidusWorkerTest {
protected:
    void SetUp() override {
        LiquidusWorkerTest::SetUp();
        // The stand-ins are the only models of the run.
        for (const auto& set : Mineral_Models)
            for (const auto& m : set->models())
                if (auto* model = dynamic_cast<TModel*>(m.get())) model->inCalculations_MLA = false;
        olivine = PhaseModels(phOlivine).emplace<StandInMineral>(phOlivine, "Stand-in olivine", "SOlv    ", 1473.15, 0.9);
        plagioclase =
            PhaseModels(phPlagioclase).emplace<StandInMineral>(phPlagioclase, "Stand-in plag", "SPlg    ", 1453.15, 0.7);
        cpx = PhaseModels(phClinopyroxene)
                  .emplace<StandInMineral>(phClinopyroxene, "Stand-in cpx", "SCpx    ", 1423.15, 0.8);
        for (StandInMineral* m : {olivine, plagioclase, cpx}) m->inCalculations_MLA = true;
    }
    std::unique_ptr<TMLAThread> Worker(double Pkbar = 0.001) {
        auto t = std::make_unique<TMLAThread>();
        t->RunSettings = settings;
        t->ResultWriter = &writer;
        t->FirstAnalysis = true;
        t->Current_Assemblage.Name = "S1";
        t->Current_Assemblage.Data = {BasaltMelt("S1")};
        t->Current_Assemblage.Parameters.pressure.value = Pkbar;
        return t;
    }
    // The first 2n fields of a ResLine.
    static std::vector<std::string> Fields(const std::string& line) {
        std::vector<std::string> f;
        std::size_t pos = 0;
        while (pos < line.size()) {
            const std::size_t end = line.find(',', pos);
            f.push_back(line.substr(pos, end - pos));
            pos = end + 1;
        }
        return f;
    }
    std::size_t FluidSaturationFields() const { return MLAFluidSaturationModels().size(); }

    RecordingMLAWriter writer;
    StandInMineral* olivine = nullptr;
    StandInMineral* plagioclase = nullptr;
    StandInMineral* cpx = nullptr;
};

TEST_F(MLAWorker, EveryModelGivesItsLiquidusAndParameterAndAFailingModelGivesNA) {
    plagioclase->FailLiquidus = true;
    auto t = Worker();
    t->RunHere();
    ASSERT_EQ(writer.rows.size(), 1u) << (window.Texts(Kind::LineMessage).empty() ? "" : window.Texts(Kind::LineMessage)[0]);
    const std::vector<std::string> f = Fields(writer.rows[0]);
    ASSERT_EQ(f.size(), 6 + FluidSaturationFields());
    EXPECT_EQ(std::vector<std::string>(f.begin(), f.begin() + 6),
              (std::vector<std::string>{"1200", "90", "N/A", "N/A", "1150", "80"}));
    // A melt without H and C: every fluid-saturation model "N/A".
    for (std::size_t k = 6; k < f.size(); ++k) EXPECT_EQ(f[k], "N/A");
    EXPECT_EQ(writer.minerals, (std::vector<std::string>{"0:Stand-in olivine", "2:Stand-in cpx"}));
    // The failing model's text is in the results pane; the screen lines name the two others.
    const std::vector<std::string> out = window.Texts(Kind::Output);
    EXPECT_NE(std::find(out.begin(), out.end(), "Stand-in plag found no liquidus"), out.end());
    EXPECT_NE(std::find(out.begin(), out.end(), "SOlv     SCpx     "), out.end());
    EXPECT_NE(std::find(out.begin(), out.end(), " 1200.0   1150.0  "), out.end());
    // 50 K between the 1-bar olivine and clinopyroxene liquidus: 50 x 0.182 kbar.
    EXPECT_NEAR(t->Pcalc, 9.1, 1e-9);
    EXPECT_NE(std::find(out.begin(), out.end(), " Estimated Pressure for an Olv-Cpx cotectic = 9.100 kbar"), out.end());
    // Without a plagioclase there is no H2O estimate.
    EXPECT_EQ(t->H2Ocalc, -1);
    EXPECT_FALSE(t->FirstAnalysis);
    EXPECT_TRUE(window.Texts(Kind::LineMessage).empty());
}

TEST_F(MLAWorker, ThePressureCorrectionGoesToModelsThatDoNotAccountForPressure) {
    cpx->pressure_allow = true;
    for (int i : {phOlivine, phClinopyroxene}) {
        settings.MineralOptions[i].Pressure_correction = true;
        settings.MineralOptions[i].Pressure_correction_coeff = 10;
    }
    plagioclase->inCalculations_MLA = false;
    auto t = Worker(5.0);
    t->RunHere();
    ASSERT_EQ(writer.rows.size(), 1u);
    const std::vector<std::string> f = Fields(writer.rows[0]);
    // (5000 - 1) / 1000 kbar x 10 K/kbar = 49.99 K for the olivine only.
    double T = 0;
    ASSERT_TRUE(TryStrToFloat(f[0], T, '.'));
    EXPECT_NEAR(T, 1249.99, 1e-9);
    EXPECT_EQ(f[2], "1150");

    // With the corrections applied to all models the clinopyroxene gets it too.
    settings.Options.ApplyCorrectionsToALLModels = true;
    writer.rows.clear();
    auto u = Worker(5.0);
    u->RunHere();
    ASSERT_EQ(writer.rows.size(), 1u);
    ASSERT_TRUE(TryStrToFloat(Fields(writer.rows[0])[2], T, '.'));
    EXPECT_NEAR(T, 1199.99, 1e-9);
}

TEST_F(MLAWorker, TheSaturationLoopStopsAfterTwentyOnePasses) {
    // An olivine liquidus that rises by 10 K whenever it is asked never settles.
    double next = 1400;
    olivine->Liquidus = [&](const TAssemblage&) { return next += 10; };
    plagioclase->inCalculations_MLA = cpx->inCalculations_MLA = false;
    auto t = Worker();
    t->RunHere();
    EXPECT_EQ(t->SaturationPasses, 21);
    const std::vector<std::string> debug = window.Texts(Kind::DebugOutput);
    EXPECT_NE(std::find(debug.begin(), debug.end(),
                        "Exit from the Saturation loop by the number of cycles (21). Model : Stand-in olivine"),
              debug.end());
    EXPECT_EQ(writer.rows.size(), 1u);
}

TEST_F(MLAWorker, ASettledMeltNeedsTwoPassesAndNoNotice) {
    auto t = Worker();
    t->RunHere();
    EXPECT_EQ(t->SaturationPasses, 2);
    EXPECT_TRUE(window.Texts(Kind::DebugOutput).empty());
}

TEST_F(MLAWorker, AnAnalysisWithoutAWorkingModelEndsWithAMessageAndNoRow) {
    for (StandInMineral* m : {olivine, plagioclase, cpx}) m->FailLiquidus = true;
    auto t = Worker();
    t->RunHere();
    EXPECT_TRUE(writer.rows.empty());
    EXPECT_TRUE(writer.minerals.empty());
    const std::vector<std::string> boxes = window.Texts(Kind::LineMessage);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("No liquidus temperature could be calculated for the melt of S1", 0), 0u) << boxes[0];
    EXPECT_FALSE(t->TerminateAllAnalyses);
}

TEST_F(MLAWorker, AMeltWithoutIronOutsideBufferModeIsAFatalErrorOfTheAnalysis) {
    settings.Param.fugacity.buffer = false;
    settings.Param.fugacity.Fe_ratio = true;
    settings.Param.fugacity.Fe2_Fe3_const = 9;
    auto t = Worker();
    t->Current_Assemblage.Data[0].Val[oFeO] = 0;
    t->RunHere();
    EXPECT_TRUE(writer.rows.empty());
    const std::vector<std::string> boxes = window.Texts(Kind::LineMessage);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0],
              "Concentrations of either FeO or Fe2O3 are 0. Oxidation state cannot be calculated. Called from "
              "MLAThread.get_LgfO2\rCalculation aborted.. Calculation aborted. Analysis: \"S1\"");
}

TEST(MLAHelpers, FluidModelOfEachSaturationModel) {
    EXPECT_EQ(FluidModelNameFor("Newman & Lowenstern 2002"), "VolatileCalc 2002");
    EXPECT_EQ(FluidModelNameFor("Holloway & Blank 1994 (H2O)"), "Pure H2O");
    EXPECT_EQ(FluidModelNameFor("Dixon et al. 1995"), "Dixon et al. 1995");
    EXPECT_EQ(FluidModelNameFor("Shishkina et al. 2014  (CO2)"), "Pure CO2");
    EXPECT_EQ(FluidModelNameFor("Moore et al. 1998"), "Pure H2O");
    // H = 0.111 atom units is 1.000 wt% H2O (9.008 g per H).
    EXPECT_NEAR(MeltH2OWtPercent(0.111), 0.999888, 1e-12);
}

}  // namespace

namespace {

// ---- elements of a phase and the fluid-model swap ------------------------------------

class MLAComposition : public MLAWorker {
protected:
    // An olivine of 1.0 Mg, 0.5 Si and 2.0 O atoms (70.355 g) beside a melt
    // holding NiMelt atoms of Ni, with D(Ni) = D and the run's settings installed.
    TAssemblage Prepare(double NiMelt, double D) {
        InstallRunSettings(settings);
        Selected_Traces = {7};  // Ni
        D_Values[phOlivine][7] = D;
        TAssemblage A;
        A.Name = "S1";
        TAnalysis melt = NewAnalysis("Melt", "S1");
        melt.Val[oSiO2] = 0.8;
        melt.Trace_elements[7].value = NiMelt;
        TAnalysis ol = NewAnalysis("Olivine", "S1");
        ol.Val[oMgO] = 1.0;
        ol.Val[oSiO2] = 0.5;
        ol.Volatiles[vO].value = 2.0;
        A.Data = {melt, ol};
        return A;
    }
};

TEST_F(MLAComposition, TakenUpElementsKeepTheirMassPerHundredGrams) {
    // D = 2: 0.02 Ni atoms (1.1738 g) and its 0.02 O per 100 g of olivine,
    // whatever the host's own mass: the host is scaled to the rest.
    TAssemblage A = Prepare(0.01, 2);
    TMLAThread t;
    t.CurrentModel = olivine;
    t.Mineral_Options = settings.MineralOptions;
    double param = 0.9;
    t.CalculateMineralComposition(A, phOlivine, param, false);
    const TAnalysis ol = GetPhaseAnalysis(A, "Olivine");
    EXPECT_NEAR(ol.Trace_elements[7].value, 0.02, 1e-12);
    // Host: 70.355 g scaled to 100 - 1.1738 - 0.32 = 98.5062 g; Mg 1.0 x 98.5062 / 70.355.
    const double host = 98.5062 / 70.355;
    EXPECT_NEAR(ol.Val[oMgO], 1.0 * host, 1e-9);
    EXPECT_NEAR(ol.Volatiles[vO].value, 2.0 * host + 0.02, 1e-9);
    EXPECT_EQ(param, 0.9);  // an olivine keeps its model's parameter

    // D = 0: no Ni, the olivine unchanged.
    A = Prepare(0.01, 0);
    t.CalculateMineralComposition(A, phOlivine, param, false);
    const TAnalysis bare = GetPhaseAnalysis(A, "Olivine");
    EXPECT_EQ(bare.Trace_elements[7].value, 0);
    EXPECT_NEAR(bare.Val[oMgO], 100 / 70.355, 1e-9);
}

TEST_F(MLAComposition, SulfideSulfurFromTheModelTakesItsCationsByStoichiometry) {
    // Plagioclase whose model gives 0.01 S- atoms: as Na2S they hold 0.02 Na
    // of the 0.25, which leaves 0.23 Na in the host beside its 0.9 Si. Sr by
    // "Kd" (D = 10 from 0.01 atoms in the melt) is weighed with the S and its
    // Na against the host, so the taken-up part is scaled by another factor
    // than the host; still the Na beyond the host's share is twice the S.
    constexpr int tSr = 12;
    InstallRunSettings(settings);
    Selected_Traces = {tSr};
    Selected_Volatiles = {vSminus};
    D_Values[phPlagioclase][tSr] = 10;
    TAssemblage A;
    A.Name = "S1";
    A.Data = {NewAnalysis("Melt", "S1")};
    A.Data[0].Val[oSiO2] = 0.8;
    A.Data[0].Trace_elements[tSr].value = 0.01;
    TAnalysis pl = NewAnalysis("Plagioclase", "S1");
    pl.Val[oSiO2] = 0.9;
    pl.Val[oAl2O3] = 0.55;
    pl.Val[oCaO] = 0.2;
    pl.Val[oNa2O] = 0.25;
    pl.Volatiles[vO].value = 2.95;
    pl.Volatiles[vSminus].value = 0.01;
    A.Data.push_back(pl);
    TMLAThread t;
    t.CurrentModel = plagioclase;
    t.Mineral_Options = settings.MineralOptions;
    t.Mineral_Options[phPlagioclase].TraceCalcMethod[ModelElementOfVolatile(vSminus)] = "Model";
    double param = 0;
    t.CalculateMineralComposition(A, phPlagioclase, param, false);
    const TAnalysis r = GetPhaseAnalysis(A, "Plagioclase");
    const double k = r.Val[oSiO2] / 0.9;  // the normalisation's factor
    ASSERT_GT(r.Volatiles[vSminus].value, 0);
    EXPECT_NEAR((r.Val[oNa2O] - 0.23 * k) / r.Volatiles[vSminus].value, 2.0, 1e-9);
    EXPECT_NEAR(r.Val[oAl2O3] / k, 0.55, 1e-12);
    // The taken-up part is scaled apart from the host: S per Si differs from the model's 0.01 / 0.9.
    EXPECT_GT(r.Trace_elements[tSr].value, 0);
    EXPECT_GT(std::fabs(r.Volatiles[vSminus].value / r.Val[oSiO2] - 0.01 / 0.9), 1e-4);
}

TEST_F(MLAComposition, TakenUpElementsAboveAHundredGramsEndTheAnalysis) {
    TAssemblage A = Prepare(1.0, 2);  // 2 Ni atoms: 117.38 g
    TMLAThread t;
    t.CurrentModel = olivine;
    t.Mineral_Options = settings.MineralOptions;
    double param = 0;
    ErrorMessage.clear();
    EXPECT_THROW(t.CalculateMineralComposition(A, phOlivine, param, false), FatalError);
    EXPECT_EQ(ErrorMessage,
              "The sum of concentrations of trace elements in Olivine is > 100 wt%. Calculation Aborted.\r"
              "Please report this error to Kelvatun Support");
    ErrorMessage.clear();
}

// A fluid model that notes the fluid-saturation model chosen while it works.
struct StandInFluid : TModel {
    std::string seen;
    bool fail = false;
    StandInFluid() { name = "Pure H2O"; nameShort = "PureH2O "; }
    bool get_Melt_Volatiles_at_Sat(TAssemblage& A, double, double&, double&, int) override {
        seen = Calc_Param.ModFor_Fluid_Saturation ? Calc_Param.ModFor_Fluid_Saturation->name : "";
        if (fail) RaiseFatalError("fluid failed");
        SetPhaseAnalysis(A, NewAnalysis("Fluid", "S1"), "Fluid");
        return true;
    }
};

TEST_F(MLAComposition, PureH2OIsEvaluatedWithMooreAndTheChosenModelComesBack) {
    TModel* moore = MeltSaturationModels->emplace<TModel>();
    moore->name = "Moore et al. 1998";
    TModel* dixon = MeltSaturationModels->emplace<TModel>();
    dixon->name = "Dixon et al. 1995";
    TAssemblage A = Prepare(0, 0);
    Selected_Traces.clear();
    Calc_Param.ModFor_Fluid_Saturation = dixon;
    StandInFluid fluid;
    TMLAThread t;
    t.Mineral_Options = settings.MineralOptions;
    t.CurrentModel = &fluid;
    double param = 0;
    t.CalculateMineralComposition(A, phFluid, param, true);
    EXPECT_EQ(fluid.seen, "Moore et al. 1998");
    EXPECT_EQ(Calc_Param.ModFor_Fluid_Saturation, dixon);
    EXPECT_FALSE(t.CompositionFailed);
    // A fluid without H and C has no CO2 share: the parameter is left as it was, not 0/0.
    EXPECT_EQ(param, 0);

    fluid.fail = true;
    t.CalculateMineralComposition(A, phFluid, param, true);
    EXPECT_TRUE(t.CompositionFailed);
    EXPECT_EQ(Calc_Param.ModFor_Fluid_Saturation, dixon);
    EXPECT_EQ(window.Texts(Kind::LineMessage),
              std::vector<std::string>{"fluid failed. Calculation aborted. Analysis: \"\""});
}

// A sulfide-saturation law with a fixed limit (atoms of S- per 100 g).
struct FixedSulfideLimit : TModel {
    double limit = 0;
    void getMeltS(const TAssemblage&, double, double, double& S) override { S = limit; }
};

TEST_F(MLAComposition, AMeltOversaturatedInSulfideIsCutBackToTheLimit) {
    FixedSulfideLimit law;
    law.limit = 0.001;  // 320.6 ppm S
    settings.Param.ModFor_S_Saturation = &law;
    Selected_Volatiles = {vSminus, vSplus, vO};
    plagioclase->inCalculations_MLA = cpx->inCalculations_MLA = false;
    auto t = Worker();
    t->Current_Assemblage.Data[0].Volatiles[vSminus].value = 2000;  // ppm S as entered: 0.00624 atoms
    t->RunHere();
    ASSERT_EQ(writer.rows.size(), 1u);
    EXPECT_TRUE(t->SulfideSaturated);
    EXPECT_FALSE(t->SulfateSaturated);  // no sulfate law: no cut
    // The cut is the last change of each pass; the normalisation after it moves it by far less than 1 %.
    EXPECT_NEAR(t->SatMelt.Volatiles[vSminus].value, 0.001, 1e-5);
    EXPECT_LT(t->SatMelt.Volatiles[vSminus].value + t->SatMelt.Volatiles[vSplus].value, 0.2 / 32.06);
}

}  // namespace

namespace {

// A fluid-saturation law with a fixed saturation pressure, handling H only.
struct FixedPressureLaw : TModel_FluidSaturation {
    explicit FixedPressureLaw(std::string n) {
        name = std::move(n);
        nameShort = "FixP    ";
        type_id = TModel_type::Fluid_Saturation;
        Majors_Set[FullElementOfVolatile(vH)] = true;
    }
    void Get_Sat_Pressure(TAssemblage&, double, double& Press, double) override { Press = 2000; }
};
struct FluidOfTheLaw : TModel {
    explicit FluidOfTheLaw(std::string n) {
        name = std::move(n);
        nameShort = "FluidSI ";
        Majors_Set[FullElementOfVolatile(vO)] = true;
    }
    bool get_Melt_Volatiles_at_Sat(TAssemblage& A, double, double&, double&, int) override {
        TAnalysis f = NewAnalysis("Fluid", A.Name);
        f.Volatiles[vH].value = 1;
        f.Volatiles[vO].value = 0.5;
        SetPhaseAnalysis(A, f, "Fluid");
        return true;
    }
};

TEST_F(MLAWorker, SaturationPressureOfEachFluidSaturationModel) {
    // The stand-in law and its fluid model are the only members of their sets.
    MeltSaturationModels = std::make_unique<TSetOfModels>();
    Mineral_Models[phFluid - 1] = std::make_unique<TSetOfModels>("Fluid", "Fld");
    MeltSaturationModels->emplace<FixedPressureLaw>("Dixon et al. 1995");
    PhaseModels(phFluid).emplace<FluidOfTheLaw>("Dixon et al. 1995");
    plagioclase->inCalculations_MLA = cpx->inCalculations_MLA = false;
    const std::size_t n = MLAFluidSaturationModels().size();
    ASSERT_GE(n, 1u);

    // A wet melt: 1 wt% H2O as entered.
    auto t = Worker();
    t->Current_Assemblage.Data[0].Volatiles[vH].value = 10000;
    t->RunHere();
    ASSERT_EQ(writer.rows.size(), 1u) << (window.Texts(Kind::LineMessage).empty() ? "" : window.Texts(Kind::LineMessage)[0]);
    const std::vector<std::string> f = Fields(writer.rows[0]);
    ASSERT_EQ(f.size(), 2 + n);
    EXPECT_EQ(f.back(), "2.000");
    const std::vector<std::string> out = window.Texts(Kind::Output);
    const auto line = std::find_if(out.begin(), out.end(),
                                   [](const std::string& s) { return s.rfind("Saturation pressure (Kbar): ", 0) == 0; });
    ASSERT_NE(line, out.end());
    EXPECT_NE(line->find("Dixon et al. 1995: 2.000; "), std::string::npos) << *line;

    // A melt with CO2 and little H: the law knows no CO2.
    writer.rows.clear();
    window.Clear();
    auto u = Worker();
    u->Current_Assemblage.Data[0].Volatiles[vCplus].value = 5000;
    u->RunHere();
    ASSERT_EQ(writer.rows.size(), 1u);
    EXPECT_EQ(Fields(writer.rows[0]).back(), "N/A");
    const std::vector<std::string> out2 = window.Texts(Kind::Output);
    const auto line2 = std::find_if(out2.begin(), out2.end(),
                                    [](const std::string& s) { return s.rfind("Saturation pressure (Kbar): ", 0) == 0; });
    ASSERT_NE(line2, out2.end());
    EXPECT_NE(line2->find("Dixon et al. 1995: N/A; "), std::string::npos) << *line2;
}

}  // namespace

namespace {

// The cotectic H2O model: 0.111 H atoms (1.00 wt% H2O), or a failure text.
struct StandInCotecticH2O : TModel {
    static inline std::string failure;
    void getMeltH2O(const TAssemblage&, double, double& H2O) override {
        H2O = 0.111;
        Error_Message = failure;
    }
};
std::unique_ptr<TModel> MakeStandInCotecticH2O() { return std::make_unique<StandInCotecticH2O>(); }

TEST_F(MLAWorker, CotecticH2OOfOlivineAndPlagioclase) {
    const TCotecticH2OModelMaker saved = CotecticH2OModelMaker;
    CotecticH2OModelMaker = &MakeStandInCotecticH2O;
    cpx->inCalculations_MLA = false;
    StandInCotecticH2O::failure.clear();
    auto t = Worker();
    t->RunHere();
    EXPECT_EQ(t->H2Ocalc, 0.111);
    std::vector<std::string> out = window.Texts(Kind::Output);
    EXPECT_NE(std::find(out.begin(), out.end(), " Estimated H2O content for an Olv-Plg cotectic = 1.00 wt%"), out.end());
    EXPECT_EQ(t->Pcalc, -1);  // no clinopyroxene

    StandInCotecticH2O::failure = "No cotectic";
    window.Clear();
    auto u = Worker();
    u->RunHere();
    EXPECT_EQ(u->H2Ocalc, -1);
    out = window.Texts(Kind::Output);
    EXPECT_NE(std::find(out.begin(), out.end(), "No cotectic"), out.end());
    CotecticH2OModelMaker = saved;
}

}  // namespace

namespace {

TEST_F(MLAWorker, ALiquidusThatIsNotANumberCountsAsAFailedModel) {
    plagioclase->Liquidus = [](const TAssemblage&) { return std::nan(""); };
    auto t = Worker();
    t->RunHere();
    ASSERT_EQ(writer.rows.size(), 1u);
    const std::vector<std::string> f = Fields(writer.rows[0]);
    EXPECT_EQ(f[2], "N/A");
    EXPECT_EQ(f[3], "N/A");
    const std::vector<std::string> out = window.Texts(Kind::Output);
    EXPECT_NE(std::find(out.begin(), out.end(), "No liquidus temperature for Stand-in plag (not a number)."), out.end());
}

}  // namespace

namespace {

// A liquidus that is no result costs its pair only: the solver's bound (its
// no-root flag) and any liquidus at or below 0 C.
TEST_F(MLAWorker, ALiquidusWithoutARootOrAtOrBelowZeroCelsiusIsNA) {
    struct Case {
        const char* what;
        double T;
        bool noRoot;
    };
    for (const Case& c : {Case{"no root", 100, true}, Case{"no root above 0 C", 1400, true}, Case{"0 C", 273.15, false},
                          Case{"-73 C", 200, false}}) {
        SCOPED_TRACE(c.what);
        writer.rows.clear();
        window.Clear();
        plagioclase->Liquidus = [&](const TAssemblage&) {
            plagioclase->NoRootFound = c.noRoot;
            return c.T;
        };
        auto t = Worker();
        t->RunHere();
        ASSERT_EQ(writer.rows.size(), 1u);
        const std::vector<std::string> f = Fields(writer.rows[0]);
        EXPECT_EQ(std::vector<std::string>(f.begin(), f.begin() + 6),
                  (std::vector<std::string>{"1200", "90", "N/A", "N/A", "1150", "80"}));
        const std::vector<std::string> out = window.Texts(Kind::Output);
        EXPECT_NE(std::find(out.begin(), out.end(),
                            "Sample \"S1\": no liquidus temperature of Plagioclase was found with the model \"Stand-in "
                            "plag\"."),
                  out.end());
        EXPECT_TRUE(window.Texts(Kind::LineMessage).empty());
    }
    plagioclase->Liquidus = nullptr;
}

// A clinopyroxene model whose composition has a negative alumina.
class NegativeAluminaCpx : public StandInMineral {
public:
    using StandInMineral::StandInMineral;
    void Get_Mineral_Composition(TAssemblage& A, double T, double& minal) override {
        StandInMineral::Get_Mineral_Composition(A, T, minal);
        A.Data[static_cast<std::size_t>(GetPhaseIndex(A, "Clinopyroxene"))].Val[oAl2O3] = -0.01;
    }
};

TEST_F(MLAWorker, ACompositionWithANegativeComponentIsNA) {
    cpx->inCalculations_MLA = false;
    NegativeAluminaCpx* bad = PhaseModels(phClinopyroxene)
                                  .emplace<NegativeAluminaCpx>(phClinopyroxene, "Negative cpx", "NegCpx  ", 1423.15, 0.8);
    bad->inCalculations_MLA = true;
    auto t = Worker();
    t->RunHere();
    ASSERT_EQ(writer.rows.size(), 1u);
    const std::vector<std::string> f = Fields(writer.rows[0]);
    EXPECT_EQ(std::vector<std::string>(f.begin(), f.begin() + 6),
              (std::vector<std::string>{"1200", "90", "1180", "70", "N/A", "N/A"}));
    EXPECT_EQ(writer.minerals, (std::vector<std::string>{"0:Stand-in olivine", "1:Stand-in plag"}));
    const std::vector<std::string> out = window.Texts(Kind::Output);
    EXPECT_NE(std::find(out.begin(), out.end(),
                        "The model \"Negative cpx\" gives Clinopyroxene a negative Al2O3 content at T = 1150.0 C."),
              out.end());
    // Without its clinopyroxene there is no olivine-clinopyroxene cotectic.
    EXPECT_EQ(t->Pcalc, -1);
}

TEST_F(MLAWorker, ACotecticPressureBelowZeroIsNotDetermined) {
    // The clinopyroxene 50 K above the olivine at 1 bar: -9.1 kbar.
    cpx->Liquidus = [](const TAssemblage&) { return 1523.15; };
    auto t = Worker();
    t->RunHere();
    ASSERT_EQ(writer.rows.size(), 1u);
    EXPECT_EQ(t->Pcalc, -1);
    const std::vector<std::string> out = window.Texts(Kind::Output);
    EXPECT_NE(std::find(out.begin(), out.end(),
                        " Estimated Pressure for an Olv-Cpx cotectic: N/A (the models give -9.100 kbar)"),
              out.end());
}

}  // namespace

namespace {

// A plagioclase whose liquidus needs a fluid model that does not pair with
// the chosen solubility model.
class MismatchedPlagioclase : public StandInMineral {
public:
    using StandInMineral::StandInMineral;
    void Get_Temperature(const TAssemblage&, std::string_view, double&) override {
        RaiseFatalError("A mismatch between the saturation model and the fluid model X");
    }
};

TEST_F(MLAWorker, AModelThatCannotBeComputedWithTheRunsOtherModelsCostsItsPairOnly) {
    plagioclase->inCalculations_MLA = false;
    PhaseModels(phPlagioclase)
        .emplace<MismatchedPlagioclase>(phPlagioclase, "Mismatched plag", "MisPlg  ", 1453.15, 0.7)
        ->inCalculations_MLA = true;
    auto t = Worker();
    t->RunHere();
    ASSERT_EQ(writer.rows.size(), 1u);
    const std::vector<std::string> f = Fields(writer.rows[0]);
    EXPECT_EQ(std::vector<std::string>(f.begin(), f.begin() + 6),
              (std::vector<std::string>{"1200", "90", "N/A", "N/A", "1150", "80"}));
    EXPECT_TRUE(window.Texts(Kind::LineMessage).empty());
    const std::vector<std::string> out = window.Texts(Kind::Output);
    EXPECT_NE(std::find(out.begin(), out.end(),
                        "The model \"Mismatched plag\" gives no liquidus for this analysis: A mismatch between the "
                        "saturation model and the fluid model X"),
              out.end());
    EXPECT_TRUE(ErrorMessage.empty());
}

}  // namespace
