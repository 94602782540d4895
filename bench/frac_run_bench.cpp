// A whole crystallisation run of the program's default melt with "Ford et al.
// 1983" olivine, on the benchmark's own thread, without result files.

#include <benchmark/benchmark.h>

#include <memory>

#include "core/assemblage.h"
#include "core/model_registry.h"
#include "program/model_registry.h"
#include "core/mole_conversions.h"
#include "core/program_state.h"
#include "engine/frac_thread.h"
#include "models/melt/buffers.h"
#include "models/melt/oxidation_models.h"
#include "models/melt/oxidation_state.h"
#include "models/minerals/olivine.h"
#include "program/program_defaults.h"

using namespace klv;

namespace {

// The program defaults of a run, with olivine crystallised until 20 % of the
// melt has crystallised in steps of 0.5 %.
TRunSettings BenchSettings() {
    TRunSettings s;
    TParameters& p = s.Param;
    p.CalcStep = 0.5;
    ApplyDefaultAccuracies(p);
    p.fugacity.buffer = true;
    p.fugacity.B_Fe3Fo = 9.0;
    p.fugacity.Fe2_Fe3_const = 9.0;
    p.fugacity.ModFor_Fe_Oxidation =
        dynamic_cast<TOxidationModel*>(MeltOxidationModels->getByName(TModelOxidation_Borisov2018::ModelName));
    p.fugacity.ModFor_S_Oxidation =
        dynamic_cast<TOxidationModel*>(MeltOxidationModels->getByName(TModelOxidation_Oneill2022::ModelName));
    p.fugacity.NBuf = FindBuffer("QFM");
    p.output_conditions.IntofFrac = 1;
    p.output_conditions.OutputFrac = true;
    p.stop_conditions.LastFrac = 20;
    p.stop_conditions.StopFrac = true;
    s.Options.ReferenceBuffer = "QFM";
    s.Options.UseComponentsOnScreen = true;
    for (int i = 1; i <= MineralsNo; ++i) {
        s.MineralOptions[i].Frac_Percent = 100;
        for (int e = 1; e <= ModelElementsNo; ++e) s.MineralOptions[i].TraceCalcMethod[e] = "Kd";
    }
    s.Models[phOlivine] = PhaseModels(phOlivine).getModelByName(TModelOlivine_Ford1983::Name);
    return s;
}

TAnalysis DefaultMelt() {
    TAnalysis melt = NewAnalysis("Melt", "Default");
    const double oxides[12] = {50.00, 1.00, 15.00, 0.00, 9.00, 0.10, 10.00, 12.00, 2.50, 0.20, 0.10, 0.10};
    for (int i = 1; i <= ElementsNo; ++i) melt.Val[i] = oxides[i - 1];
    return melt;
}

}  // namespace

static void BM_FracRun_DefaultMelt(benchmark::State& state) {
    CreateModelRegistry();
    TMoleConversions conv;
    TOxidationState redox;
    TMoleConversions* savedConv = MoleConversions;
    TOxidationState* savedRedox = OxidationState;
    MoleConversions = &conv;
    OxidationState = &redox;
    Selected_Volatiles = {vO};
    Selected_Traces.clear();
    const TRunSettings settings = BenchSettings();
    double melt = 0;
    for (auto _ : state) {
        auto run = std::make_unique<TFracThread>();
        run->RunSettings = settings;
        run->Current_Assemblage.Name = "Default";
        run->Current_Assemblage.Data = {DefaultMelt()};
        run->Current_Assemblage.Parameters.pressure.value = 0.001;
        run->RunHere();
        benchmark::DoNotOptimize(run.get());
        benchmark::ClobberMemory();
        melt = run->per_eq[0];
    }
    state.counters["melt_left"] = melt;
    MoleConversions = savedConv;
    OxidationState = savedRedox;
    FreeModelRegistry();
}
BENCHMARK(BM_FracRun_DefaultMelt)->Unit(benchmark::kMillisecond);
