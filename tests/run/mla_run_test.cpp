// Whole melt-liquidus-assemblage runs through the controller: the refusal
// without a silicate or oxide model, and a data file of 100 analyses with
// every olivine, plagioclase and clinopyroxene model of the program.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../engine/liquidus_test_support.h"
#include "core/assemblage.h"
#include "core/model_registry.h"
#include "core/mole_conversions.h"
#include "core/program_state.h"
#include "core/window_link_recorder.h"
#include "models/melt/oxidation_state.h"
#include "program/model_registry.h"
#include "run/calc_thread.h"
#include "run/mla_file_output.h"
#include "run_test_support.h"

using namespace klv;
using namespace klv::test;
using Kind = TWindowLinkRecorder::TCallKind;

namespace {

class MLARun : public RunStateTest {
protected:
    void SetUp() override {
        RunStateTest::SetUp();
        CreateModelRegistry();
        MoleConversions = &conv;
        OxidationState = &redox;
        SmallRunParameters(Frac_Param);
        SmallRunOptions(Options, SetofMineralOptions);
        Options.WholeFile = true;
        Options.OutputElementsToFiles = true;
        Options.Initial_Dir = dir.dir();
        Options.Default_prefix = "Klv_Otpt";
        Selected_Volatiles = {vO};
        for (const auto& set : Mineral_Models)
            for (const auto& m : set->models())
                if (auto* model = dynamic_cast<TModel*>(m.get())) model->inCalculations_MLA = false;
        TAssemblage onScreen;
        onScreen.Name = "OnScreen";
        onScreen.Data = {BasaltMelt("OnScreen")};
        Default_Assemblage = onScreen;
    }
    void TearDown() override {
        TerminateCalculations();
        WaitForCalculations();
        MoleConversions = nullptr;
        OxidationState = nullptr;
        FreeModelRegistry();
        RunStateTest::TearDown();
    }
    std::vector<std::string> Lines(const std::string& name) { return CrLfLines(ReadBytes(dir.file(name))); }

    ScratchDir dir;
    TMoleConversions conv;
    TOxidationState redox;
    TWindowLinkRecorder window;
    TScopedWindowLink link{window};
};

TEST_F(MLARun, WithoutASilicateOrOxideModelTheRunIsRefusedAndOldFilesStay) {
    const std::string old = dir.file("Klv_Otpt_MLA__.csv");
    WriteHeaderFile(old, "old");
    ASSERT_TRUE(StartCalculations("MLA"));
    WaitForCalculations();
    EXPECT_EQ(window.Texts(Kind::LineMessage),
              std::vector<std::string>{"Please choose at least one model for at least one silicate or oxide mineral "
                                       "before starting calculations"});
    EXPECT_EQ(Lines("Klv_Otpt_MLA__.csv"), std::vector<std::string>{"old"});
}

TEST_F(MLARun, OneHundredAnalysesWithEveryOlivinePlagioclaseAndClinopyroxeneModel) {
    int models = 0;
    for (int phase : {phOlivine, phPlagioclase, phClinopyroxene})
        for (const auto& m : PhaseModels(phase).models())
            if (auto* model = dynamic_cast<TModel*>(m.get())) {
                model->inCalculations_MLA = true;
                ++models;
            }
    // A model that never finds a liquidus.
    StandInMineral* failing =
        PhaseModels(phOlivine).emplace<StandInMineral>(phOlivine, "Failing olivine", "FailOlv ", 1400, 0.9);
    failing->FailLiquidus = true;
    failing->inCalculations_MLA = true;
    ++models;

    DataFile_Assemblages.clear();
    for (int k = 0; k < 100; ++k) {
        TAssemblage s;
        s.Name = "S" + std::to_string(k + 1);
        s.Data = {BasaltMelt(s.Name, 6.0 + 0.06 * k)};
        DataFile_Assemblages.push_back(s);
    }
    ASSERT_TRUE(StartCalculations("MLA"));
    WaitForCalculations();

    const std::size_t fluidModels = MLAFluidSaturationModels().size();
    for (const char* table : {"Klv_Otpt_MLA__.csv", "Klv_Otpt_MLA__EL.csv"}) {
        SCOPED_TRACE(table);
        const std::vector<std::string> rows = Lines(table);
        ASSERT_EQ(rows.size(), 101u);
        const std::vector<std::string> header = Fields(rows[0], ',');
        EXPECT_EQ(header.back(), "Sample");
        // The melt, 4 fields of pressure, redox and cotectics, two per model, one per fluid model, the name.
        const std::size_t melt = header.size() - 5 - 2 * static_cast<std::size_t>(models) - fluidModels;
        for (std::size_t r = 1; r < rows.size(); ++r) {
            const std::vector<std::string> f = Fields(rows[r], ',');
            ASSERT_EQ(f.size(), header.size()) << rows[r];
            EXPECT_EQ(f.back(), "S" + std::to_string(r));
            // The failing model is the last of the olivine set.
            const std::size_t at = melt + 4 + 2 * static_cast<std::size_t>(PhaseModels(phOlivine).count() - 1);
            EXPECT_EQ(header[at], "T FailOlv ");
            EXPECT_EQ(f[at], "N/A");
            EXPECT_EQ(f[at + 1], "N/A");
        }
    }
    // The run-parameter file and the olivine table.
    EXPECT_EQ(Lines("Klv_Otpt_MLA___calc_param.csv").at(1), "Estimation of Melt liquidus assemblage");
    EXPECT_TRUE(std::filesystem::exists(dir.file("Klv_Otpt_MLA_Olv.csv")));
    const std::vector<std::string> out = window.Texts(Kind::Output);
    ASSERT_GE(out.size(), 4u);
    EXPECT_EQ(out[1], "****************** New calculation ********************");
}

}  // namespace
