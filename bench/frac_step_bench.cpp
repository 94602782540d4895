// The cost of one crystallisation step, at the program's default step of
// 0.01 %: a dry mid-ocean-ridge basalt with olivine, plagioclase and
// clinopyroxene, and an arc basalt (3 wt% H2O, 1000 ppm CO2, 1500 ppm S,
// 2 kbar) that saturates in fluid ("Iacono-Marziano et al. 2012") and sulfide
// ("Smythe et al. 2017") on the way. Each iteration is a whole run to 5 %; the
// "step" counter is the time per calculation step. A fixed number of
// iterations, so that the whole process can be timed too. On the benchmark's own
// thread, without result files.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/assemblage.h"
#include "core/model_registry.h"
#include "core/mole_conversions.h"
#include "core/program_state.h"
#include "engine/frac_thread.h"
#include "models/melt/buffers.h"
#include "models/melt/oxidation_models.h"
#include "models/melt/oxidation_state.h"
#include "program/model_registry.h"
#include "program/program_defaults.h"

using namespace klv;

namespace {

TModel* DefaultOf(int phase) {
    TModel* found = nullptr;
    for (const auto& m : PhaseModels(phase).models())
        if (m->inUseDefault)
            if (auto* model = dynamic_cast<TModel*>(m.get())) found = model;
    return found;
}

TRunSettings StepSettings(bool arc) {
    TRunSettings s;
    TParameters& p = s.Param;
    p.CalcStep = 0.01;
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
    p.stop_conditions.LastFrac = 5;
    p.stop_conditions.StopFrac = true;
    s.Options.ReferenceBuffer = "QFM";
    s.Options.UseComponentsOnScreen = true;
    for (int i = 1; i <= MineralsNo; ++i) {
        s.MineralOptions[i].Frac_Percent = 100;
        for (int e = 1; e <= ModelElementsNo; ++e) s.MineralOptions[i].TraceCalcMethod[e] = "Kd";
    }
    for (int phase : {phOlivine, phPlagioclase, phClinopyroxene}) s.Models[phase] = DefaultOf(phase);
    if (arc) {
        p.ModFor_Fluid_Saturation = MeltSaturationModels->getModelByName("Iacono-Marziano et al. 2012");
        p.ModFor_S_Saturation = MeltSaturationModels->getModelByName("Smythe et al. 2017");
        p.ModFor_SO3_Saturation = MeltSaturationModels->getModelByName("Zajacz & Tsay 2019");
        p.ModFor_Zr_Saturation = MeltSaturationModels->getModelByName("No Zr saturation");
        p.ModFor_Ap_Saturation = MeltSaturationModels->getModelByName("No Ap saturation");
        s.Models[phFluid] = PhaseModels(phFluid).getModelByName("Iacono-Marziano et al. 2012");
        s.Models[phSulfide] = DefaultOf(phSulfide);
        s.Models[phSulfate] = dynamic_cast<TModel*>(PhaseModels(phSulfate).item(0));
    }
    return s;
}

TAnalysis Melt(const char* name, const std::vector<double>& oxides) {
    TAnalysis melt = NewAnalysis("Melt", name);
    for (int i = 1; i <= ElementsNo; ++i) melt.Val[i] = oxides[static_cast<std::size_t>(i - 1)];
    return melt;
}

void RunSteps(benchmark::State& state, bool arc) {
    CreateModelRegistry();
    TMoleConversions conv;
    TOxidationState redox;
    TMoleConversions* savedConv = MoleConversions;
    TOxidationState* savedRedox = OxidationState;
    MoleConversions = &conv;
    OxidationState = &redox;
    Selected_Volatiles = arc ? std::vector<int>{vH, vCplus, vSminus, vSplus, vO} : std::vector<int>{vO};
    Selected_Traces.clear();
    const TRunSettings settings = StepSettings(arc);
    TAnalysis melt = arc ? Melt("ArcBasalt", {50.00, 0.90, 17.50, 1.50, 7.00, 0.17, 7.00, 10.50, 2.80, 0.80, 0.20, 0.03})
                         : Melt("MORB", {50.50, 1.40, 15.20, 1.10, 8.60, 0.17, 8.20, 11.40, 2.70, 0.15, 0.13, 0.05});
    if (arc) {
        melt.Volatiles[vH].value = 3.0;
        melt.Volatiles[vCplus].value = 1000;
        melt.Volatiles[vSminus].value = 1500;
    }
    long steps = 0;
    for (auto _ : state) {
        auto run = std::make_unique<TFracThread>();
        run->RunSettings = settings;
        run->Current_Assemblage.Name = melt.Name;
        run->Current_Assemblage.Data = {melt};
        run->Current_Assemblage.Parameters.pressure.value = arc ? 2.0 : 0.001;  // kbar
        run->RunHere();
        benchmark::DoNotOptimize(run.get());
        benchmark::ClobberMemory();
        steps = run->MainLoopCycles;
    }
    if (steps == 0) state.SkipWithError(("the run made no step: " + ErrorMessage).c_str());
    state.counters["steps"] = static_cast<double>(steps);
    state.counters["step"] = benchmark::Counter(static_cast<double>(steps),
                                                benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
    MoleConversions = savedConv;
    OxidationState = savedRedox;
    FreeModelRegistry();
}

}  // namespace

static void BM_FracStep_DryMorb(benchmark::State& state) { RunSteps(state, false); }
BENCHMARK(BM_FracStep_DryMorb)->Unit(benchmark::kMillisecond)->Iterations(5);

static void BM_FracStep_ArcBasalt(benchmark::State& state) { RunSteps(state, true); }
BENCHMARK(BM_FracStep_ArcBasalt)->Unit(benchmark::kMillisecond)->Iterations(3);
