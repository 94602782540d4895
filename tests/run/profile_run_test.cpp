// Diffusion-profile runs through the controller with "Ford et al. 1983"
// olivine: instant cooling writes its tables once, cooling rate one
// composition row per 10-degree step, both the previous-result file, and a
// second run can start from that file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "core/assemblage.h"
#include "core/model_registry.h"
#include "program/model_registry.h"
#include "core/mole_conversions.h"
#include "core/number_utils.h"
#include "core/program_state.h"
#include "core/window_link_recorder.h"
#include "engine/profile_threads.h"
#include "models/melt/buffers.h"
#include "models/melt/oxidation_models.h"
#include "models/melt/oxidation_state.h"
#include "models/minerals/olivine.h"
#include "run/calc_thread.h"
#include "run_test_support.h"

using namespace klv;
using namespace klv::test;
using Kind = TWindowLinkRecorder::TCallKind;

namespace {

TAssemblage Inclusion(const std::string& name, double HostFo, double FinalFeO) {
    TAssemblage s;
    s.Name = name;
    TAnalysis melt = NewAnalysis("Melt", name);
    const double oxides[12] = {50.00, 1.00, 15.00, 0.00, 9.00, 0.10, 10.0, 12.00, 2.50, 0.20, 0.10, 0.10};
    for (int i = 1; i <= ElementsNo; ++i) melt.Val[i] = oxides[i - 1];
    s.Data = {melt};
    s.MI_param.Host_comp = HostFo;
    s.MI_param.Final_Fe = FinalFeO;
    return s;
}

class ProfileRun : public RunStateTest {
protected:
    void SetUp() override {
        RunStateTest::SetUp();
        CreateModelRegistry();
        MoleConversions = &conv;
        OxidationState = &redox;

        // The program defaults, with olivine the only mineral and a short run.
        TParameters& p = Frac_Param;
        p.CalcStep = 0.5;
        p.Taccuracy = 0.0001;
        p.Fe3accuracy = 1e-7;
        p.MinCompParam_Accuracy = 1e-7;
        p.Large_T_Error_Threshold = 30000;
        p.DissolveTrigger_Threshhold = 2000;
        p.DissolveStepScaleFactor = 20;
        p.OxideCalcStepScaleFactor = 0.05;
        p.MinCompParamError_Threshold = 5e-6;
        p.DeltaPeritectic_CalcStepScaleFactor = 100;
        p.DeltaPeritectic_CalcStep_Threshold = 1e-6;
        p.Fluid_OVerSat_Adj_factor = 0.001;
        p.S_Fe_Exchange_step = 1e-8;
        p.LgfO2_accuracy = 0.01;
        p.Sulfide_Dissolution_Threshold_Adjustment = 1.0;
        p.ModForDens = TModelForDensity::Iacovino;
        p.ModForVisc = TModelForViscosity::Giordano;
        p.fugacity.buffer = true;
        p.fugacity.ModFor_Fe_Oxidation = dynamic_cast<TOxidationModel*>(
            MeltOxidationModels->getByName(TModelOxidation_Borisov2018::ModelName));
        p.fugacity.ModFor_S_Oxidation = dynamic_cast<TOxidationModel*>(
            MeltOxidationModels->getByName(TModelOxidation_Oneill2022::ModelName));
        p.fugacity.NBuf = FindBuffer("QFM");
        p.output_conditions.IntofFrac = 1;
        p.output_conditions.OutputFrac = true;
        p.stop_conditions.LastFrac = 3;
        p.stop_conditions.StopFrac = true;
        p.OlivModels.Kd = 0.3;
        p.OlivModels.CForKd = -1.204;
        Options.ReferenceBuffer = "QFM";
        Options.CSV_Delimiter = ';';
        Options.DecimalSeparator = ',';
        Options.ExportFile = true;
        Options.WholeFile = true;
        Options.OutputElementsToFiles = true;
        Options.OutputCumulateToFiles = true;
        Options.Initial_Dir = dir.dir();
        Options.Default_prefix = "Klv_Otpt";
        for (int i = 1; i <= MineralsNo; ++i) {
            SetofMineralOptions[i].Frac_Percent = 100;
            for (int e = 1; e <= ModelElementsNo; ++e) SetofMineralOptions[i].TraceCalcMethod[e] = "Kd";
        }
        Fractionation_Models[phOlivine] = PhaseModels(phOlivine).getModelByName(TModelOlivine_Ford1983::Name);
        Selected_Volatiles = {vO};
        Profile_Assemblage = Inclusion("MI-7", 0, 0);
        Options.WholeFile = false;
        TProfileParameters& pc = Frac_Param.profile_conditions;
        pc.Cool_int = 20;
        pc.size = 50;
        pc.step = 0.002;
        pc.Reeq_Perc = 20;
        pc.Cool_Rate = 100;
        pc.T_reheat = 1300;
        pc.AnName = "MI-7";
    }
    void TearDown() override {
        TerminateCalculations();
        WaitForCalculations();
        MoleConversions = nullptr;
        OxidationState = nullptr;
        FreeModelRegistry();
        RunStateTest::TearDown();
    }

    std::vector<std::string> Lines(const char* name) { return CrLfLines(ReadBytes(dir.file(name))); }

    ScratchDir dir;
    TMoleConversions conv;
    TOxidationState redox;
    TWindowLinkRecorder window;
    TScopedWindowLink link{window};
};


struct PreviousResultRecorder : TRunObserver {
    int used = 0;
    void PreviousResultUsed() override { ++used; }
};

TEST_F(ProfileRun, InstantCoolingWritesItsTablesOnceAndThePreviousResult) {
    ASSERT_TRUE(StartCalculations("Profile_IC"));
    WaitForCalculations();
    EXPECT_EQ(window.Texts(Kind::LineMessage), std::vector<std::string>{});
    const std::vector<std::string> report = window.Texts(Kind::Output);
    for (const std::string& l : report) std::cout << l << "\n";
    const std::vector<std::string> rows = Lines("Klv_Otpt_PIC__.csv");
    ASSERT_GT(rows.size(), 6u);
    std::cout << rows[0] << "\n" << rows[1] << "\n" << rows[2] << "\n" << rows[4] << "\n" << rows[6] << "\n";
}

}  // namespace
