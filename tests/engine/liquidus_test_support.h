#pragma once
// Shared by the tests of the melt-liquidus-assemblage and reverse workers: a
// stand-in mineral model with a liquidus and a composition of the test's
// choosing, the run settings of a small run, a basalt melt, and the fixture
// that sets up the program state a worker reads.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "core/assemblage.h"
#include "core/exceptions.h"
#include "core/model_base.h"
#include "core/model_registry.h"
#include "core/mole_conversions.h"
#include "core/program_state.h"
#include "core/window_link_recorder.h"
#include "models/melt/buffers.h"
#include "models/melt/oxidation_models.h"
#include "models/melt/oxidation_state.h"
#include "program/model_registry.h"

namespace klv::test {

// A mineral model whose liquidus (K) and composition parameter are set by the
// test; Liquidus may depend on the call. Its composition is the melt's with
// the given parameter, so the phase's analysis exists in atom units.
class StandInMineral : public TModel {
public:
    StandInMineral(int Phase, std::string Name, std::string Short, double T, double Param)
        : phase_(Phase), T_(T), param_(Param) {
        name = std::move(Name);
        nameShort = std::move(Short);
        Phases[Phase] = true;
        Taccur = 0.01;
        // The model gives the oxides and the oxygen of its phase itself.
        for (int k = 1; k <= ElementsNo; ++k) Majors_Set[k] = true;
        Majors_Set[FullElementOfVolatile(vO)] = true;
    }
    std::function<double(const TAssemblage&)> Liquidus;
    bool FailLiquidus = false;
    int Calls = 0;

    void Get_Temperature(const TAssemblage& A, std::string_view, double& T) override {
        ++Calls;
        if (FailLiquidus) {
            Error_Message = name + " found no liquidus";
            throw EModelError_GetT();
        }
        T = Liquidus ? Liquidus(A) : T_;
    }
    void Get_Mineral_Composition(TAssemblage& A, double, double& minal) override {
        TAnalysis m = GetPhaseAnalysis(A, Phase_Names[0]);
        m.Phase = std::string(Phase_Names[phase_]);
        SetPhaseAnalysis(A, m, Phase_Names[phase_]);
        minal = param_;
    }

private:
    int phase_;
    double T_;
    double param_;
};

// A basalt as entered (wt%).
inline TAnalysis BasaltMelt(const std::string& name, double MgO = 10.0) {
    TAnalysis melt = NewAnalysis("Melt", name);
    const double oxides[12] = {50.00, 1.00, 15.00, 0.00, 9.00, 0.10, MgO, 12.00, 2.50, 0.20, 0.10, 0.10};
    for (int i = 1; i <= ElementsNo; ++i) melt.Val[i] = oxides[i - 1];
    return melt;
}

// The program defaults that a liquidus run reads, with a QFM buffer.
inline void SmallRunParameters(TParameters& p) {
    p.CalcStep = 0.5;
    p.Taccuracy = 0.0001;
    p.Fe3accuracy = 1e-7;
    p.MinCompParam_Accuracy = 1e-7;
    p.Fluid_OVerSat_Adj_factor = 0.001;
    p.LgfO2_accuracy = 0.01;
    p.ModForDens = TModelForDensity::Iacovino;
    p.ModForVisc = TModelForViscosity::Giordano;
    p.fugacity.buffer = true;
    p.fugacity.ModFor_Fe_Oxidation =
        dynamic_cast<TOxidationModel*>(MeltOxidationModels->getByName(TModelOxidation_Borisov2018::ModelName));
    p.fugacity.ModFor_S_Oxidation =
        dynamic_cast<TOxidationModel*>(MeltOxidationModels->getByName(TModelOxidation_Oneill2022::ModelName));
    p.fugacity.NBuf = FindBuffer("QFM");
    p.OlivModels.Kd = 0.3;
    p.OlivModels.CForKd = -1.204;
}

inline void SmallRunOptions(TOptions& o, TSetOfMineralOptions& m) {
    o.ReferenceBuffer = "QFM";
    o.CSV_Delimiter = ',';
    o.DecimalSeparator = '.';
    for (int i = 1; i <= MineralsNo; ++i) {
        m[i].Frac_Percent = 100;
        for (int e = 1; e <= ModelElementsNo; ++e) m[i].TraceCalcMethod[e] = "Kd";
    }
}

// The model sets and engines a worker reads, only the volatile " O" and no
// trace element selected, a recorder in place of the window, and `settings`
// of a small run for the test to change before it builds its worker.
class LiquidusWorkerTest : public ::testing::Test {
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
    }
    void TearDown() override {
        MoleConversions = nullptr;
        OxidationState = nullptr;
        InstallRunSettings(TRunSettings{});
        FreeModelRegistry();
        ResetProgramState();
    }

    TMoleConversions conv;
    TOxidationState redox;
    TWindowLinkRecorder window;
    TScopedWindowLink link{window};
    TRunSettings settings;
};

}  // namespace klv::test
