// The cost of one crystallisation step, at the program's default step of
// 0.01 %: a dry mid-ocean-ridge basalt with olivine, plagioclase and
// clinopyroxene, and an arc basalt (3 wt% H2O, 1000 ppm CO2, 1500 ppm S,
// 2 kbar) that saturates in fluid ("Iacono-Marziano et al. 2012") and sulfide
// ("Smythe et al. 2017") on the way. Each iteration is a whole run to 5 %; the
// "step" counter is the time per calculation step. A fixed number of
// iterations, so that the whole process can be timed too. On the benchmark's own
// thread, without result files.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench_support.h"

using namespace klv;
using namespace klv::bench;

namespace {

TRunSettings StepSettings(bool arc) {
    TRunSettings s = FracSettings(0.01, 5, 1, TModelOxidation_Borisov2018::ModelName, "QFM");
    TParameters& p = s.Param;
    p.fugacity.buffer = true;
    p.fugacity.B_Fe3Fo = 9.0;
    p.fugacity.Fe2_Fe3_const = 9.0;
    for (int phase : {phOlivine, phPlagioclase, phClinopyroxene}) s.Models[phase] = DefaultModelOf(phase);
    if (arc) {
        p.ModFor_Fluid_Saturation = SaturationModel("Iacono-Marziano et al. 2012");
        p.ModFor_S_Saturation = SaturationModel("Smythe et al. 2017");
        p.ModFor_SO3_Saturation = SaturationModel("Zajacz & Tsay 2019");
        p.ModFor_Zr_Saturation = SaturationModel("No Zr saturation");
        p.ModFor_Ap_Saturation = SaturationModel("No Ap saturation");
        s.Models[phFluid] = PhaseModel(phFluid, "Iacono-Marziano et al. 2012");
        s.Models[phSulfide] = DefaultModelOf(phSulfide);
        s.Models[phSulfate] = dynamic_cast<TModel*>(PhaseModels(phSulfate).item(0));
    }
    return s;
}

void RunSteps(benchmark::State& state, bool arc) {
    TBenchWorld world;
    Selected_Volatiles = arc ? std::vector<int>{vH, vCplus, vSminus, vSplus, vO} : std::vector<int>{vO};
    Selected_Traces.clear();
    const TRunSettings settings = StepSettings(arc);
    constexpr double arcOxides[12] = {50.00, 0.90, 17.50, 1.50, 7.00, 0.17, 7.00, 10.50, 2.80, 0.80, 0.20, 0.03};
    constexpr double morbOxides[12] = {50.50, 1.40, 15.20, 1.10, 8.60, 0.17, 8.20, 11.40, 2.70, 0.15, 0.13, 0.05};
    TAnalysis melt = arc ? MeltOf("ArcBasalt", arcOxides) : MeltOf("MORB", morbOxides);
    if (arc) SetVolatiles(melt, 3.0, 1000, 1500);
    long steps = 0;
    for (auto _ : state) {
        auto run = RunFrac(settings, melt.Name, melt, arc ? 2.0 : 0.001);  // kbar
        steps = run->MainLoopCycles;
    }
    if (steps == 0) state.SkipWithError(("the run made no step: " + ErrorMessage).c_str());
    SetStepCounters(state, steps);
}

}  // namespace

static void BM_FracStep_DryMorb(benchmark::State& state) { RunSteps(state, false); }
BENCHMARK(BM_FracStep_DryMorb)->Unit(benchmark::kMillisecond)->Iterations(5);

static void BM_FracStep_ArcBasalt(benchmark::State& state) { RunSteps(state, true); }
BENCHMARK(BM_FracStep_ArcBasalt)->Unit(benchmark::kMillisecond)->Iterations(3);
