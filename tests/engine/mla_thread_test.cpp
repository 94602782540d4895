// The melt-liquidus-assemblage worker on stand-in mineral models: the result
// fields of each model, the liquidus corrections by model ability, the
// olivine-clinopyroxene cotectic pressure, a failing model, the pass limit of
// the saturation loop and an analysis without any working model.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/number_utils.h"
#include "core/window_link_recorder.h"
#include "engine/mla_thread.h"
#include "liquidus_test_support.h"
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

class MLAWorker : public ::testing::Test {
protected:
    void SetUp() override {
        CreateModelRegistry();
        ResetProgramState();
        MoleConversions = &conv;
        OxidationState = &redox;
        Selected_Volatiles = {vO};
        Selected_Traces.clear();
        ErrorMessage.clear();
        SmallRunParameters(settings.Param);
        SmallRunOptions(settings.Options, settings.MineralOptions);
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
    void TearDown() override {
        MoleConversions = nullptr;
        OxidationState = nullptr;
        InstallRunSettings(TRunSettings{});
        FreeModelRegistry();
        ResetProgramState();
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

    TMoleConversions conv;
    TOxidationState redox;
    TWindowLinkRecorder window;
    TScopedWindowLink link{window};
    RecordingMLAWriter writer;
    TRunSettings settings;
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
