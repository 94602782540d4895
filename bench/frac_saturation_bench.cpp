// A whole crystallisation run of a hydrous, sulfur-bearing basalt (1 wt% H2O,
// 1000 ppm CO2, 1500 ppm S, 100 ppm Zr) at 2 kbar to 50 % crystallised, with
// olivine, plagioclase and clinopyroxene and every saturation phase on: fluid,
// sulfide, sulfate, zircon and apatite. On the benchmark's own thread, without
// result files.

#include <benchmark/benchmark.h>

#include "bench_support.h"

using namespace klv;
using namespace klv::bench;

namespace {

TRunSettings HydrousSettings() {
    TRunSettings s = FracSettings(0.5, 50, 5, TModelOxidation_Borisov2018::ModelName, "QFM");
    TParameters& p = s.Param;
    p.fugacity.Fe3_separate = true;  // closed for oxygen
    p.ModFor_Fluid_Saturation = SaturationModel("Iacono-Marziano et al. 2012");
    p.ModFor_S_Saturation = SaturationModel("Smythe et al. 2017");
    p.ModFor_SO3_Saturation = SaturationModel("Zajacz & Tsay 2019");
    p.ModFor_Zr_Saturation = SaturationModel("Borisov et al. 2025");
    p.ModFor_Ap_Saturation = SaturationModel("Tollari et al. 2006");
    UseFordAriskinWithSulfide(s);
    s.Models[phSulfate] = dynamic_cast<TModel*>(PhaseModels(phSulfate).item(0));
    s.Models[phFluid] = PhaseModel(phFluid, "Iacono-Marziano et al. 2012");
    s.Models[phZircon] = PhaseModel(phZircon, "Pure Zircon");
    s.Models[phApatite] = PhaseModel(phApatite, "Pure Apatite");
    return s;
}

TAnalysis HydrousBasalt() {
    TAnalysis melt = MeltOf("Basalt", HydrousBasaltOxides);
    SetVolatiles(melt, 1.0, 1000, 1500);
    melt.Trace_elements[tNi].value = 150;
    melt.Trace_elements[tCu].value = 100;
    melt.Trace_elements[tZr].value = 100;
    return melt;
}

}  // namespace

static void BM_FracRun_HydrousSulfurBearingBasalt(benchmark::State& state) {
    TBenchWorld world;
    Selected_Volatiles = {vH, vCplus, vSminus, vSplus, vO};
    Selected_Traces = {tNi, tCu, tZr};
    const TRunSettings settings = HydrousSettings();
    double crystallised = 0, fluid = 0, sulfide = 0;
    for (auto _ : state) {
        auto run = RunFrac(settings, "Basalt", HydrousBasalt(), 2);  // kbar
        crystallised = Crystallised(*run);
        fluid = run->per[phFluid] + run->per_eq[phFluid];
        sulfide = run->per[phSulfide] + run->per_eq[phSulfide];
    }
    state.counters["crystallised"] = crystallised;
    state.counters["fluid"] = fluid;
    state.counters["sulfide"] = sulfide;
}
BENCHMARK(BM_FracRun_HydrousSulfurBearingBasalt)->Unit(benchmark::kMillisecond);
