#pragma once
// Shared by the tests of the crystallisation worker: the fixture that sets up
// the program state a worker reads and puts the program's engines back after.

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

#include "core/assemblage.h"
#include "core/model_registry.h"
#include "core/mole_conversions.h"
#include "core/program_state.h"
#include "engine/frac_thread.h"
#include "models/melt/buffers.h"
#include "models/melt/oxidation_models.h"
#include "models/melt/oxidation_state.h"
#include "models/minerals/olivine.h"
#include "program/model_registry.h"
#include "program/program_defaults.h"

namespace klv::test {

// The model sets, this fixture's engines, only the volatile " O" and no trace
// element selected. The test makes its worker in `tp`.
class FracWorkerTest : public ::testing::Test {
protected:
    FracWorkerTest() : savedConversions(MoleConversions), savedRedox(OxidationState) {}
    ~FracWorkerTest() override {
        MoleConversions = savedConversions;
        OxidationState = savedRedox;
        Calc_Param = TParameters{};
        Calc_Fractionation_Models.fill(nullptr);
        FreeModelRegistry();
        ResetProgramState();
    }
    void SetUp() override {
        CreateModelRegistry();
        ResetProgramState();
        MoleConversions = &conv;
        OxidationState = &redox;
        Selected_Volatiles = {vO};
        Selected_Traces.clear();
        ErrorMessage.clear();
    }
    TFracThread& t() { return *tp; }
    TAnalysis& Melt() { return t().Current_Assemblage.Data[0]; }

    TMoleConversions* savedConversions;
    TOxidationState* savedRedox;
    TMoleConversions conv;
    TOxidationState redox;
    std::unique_ptr<TFracThread> tp;
};

// Program defaults with "Ford et al. 1983" olivine, the QFM buffer with the
// Borisov 2018 and O'Neill 2022 models, an output every 1 %, a stop at
// LastFrac %, the fluid saturation model named and the program's other
// saturation models; the phase models of the saturation phases each test sets.
inline TRunSettings SaturationRunSettings(std::string_view FluidSaturation, double LastFrac) {
    TRunSettings s;
    TParameters& p = s.Param;
    p.CalcStep = 0.5;  // test choice (default 0.01 %): fewer steps
    ApplyDefaultAccuracies(p);
    p.fugacity.buffer = true;
    p.fugacity.ModFor_Fe_Oxidation = dynamic_cast<TOxidationModel*>(
        MeltOxidationModels->getByName(TModelOxidation_Borisov2018::ModelName));
    p.fugacity.ModFor_S_Oxidation = dynamic_cast<TOxidationModel*>(
        MeltOxidationModels->getByName(TModelOxidation_Oneill2022::ModelName));
    p.fugacity.NBuf = FindBuffer("QFM");
    p.output_conditions.IntofFrac = 1;
    p.output_conditions.OutputFrac = true;
    p.stop_conditions.LastFrac = LastFrac;
    p.stop_conditions.StopFrac = true;
    p.OlivModels.Kd = 0.3;
    p.OlivModels.CForKd = -1.204;
    p.ModFor_Fluid_Saturation = MeltSaturationModels->getModelByName(FluidSaturation);
    p.ModFor_S_Saturation = MeltSaturationModels->getModelByName("Smythe et al. 2017");
    p.ModFor_SO3_Saturation = MeltSaturationModels->getModelByName("Zajacz & Tsay 2019");
    p.ModFor_Zr_Saturation = MeltSaturationModels->getModelByName("No Zr saturation");
    p.ModFor_Ap_Saturation = MeltSaturationModels->getModelByName("No Ap saturation");
    s.Options.ReferenceBuffer = "QFM";
    s.Options.CSV_Delimiter = ',';
    s.Options.DecimalSeparator = '.';
    s.Options.UseComponentsOnScreen = true;
    for (int i = 1; i <= MineralsNo; ++i) {
        s.MineralOptions[i].Frac_Percent = 100;
        s.MineralOptions[i].ModForH2O_corr = TModelForH2O_Corrections::Power_f;
        for (int e = 1; e <= ModelElementsNo; ++e) s.MineralOptions[i].TraceCalcMethod[e] = "Kd";
    }
    s.Models[phOlivine] = PhaseModels(phOlivine).getModelByName(TModelOlivine_Ford1983::Name);
    return s;
}

}  // namespace klv::test
