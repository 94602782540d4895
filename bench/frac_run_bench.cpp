// A whole crystallisation run of the program's default melt with "Ford et al.
// 1983" olivine, on the benchmark's own thread, without result files.

#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "models/minerals/olivine.h"

using namespace klv;
using namespace klv::bench;

namespace {

// The program defaults of a run, with olivine crystallised until 20 % of the
// melt has crystallised in steps of 0.5 %.
TRunSettings BenchSettings() {
    TRunSettings s = FracSettings(0.5, 20, 1, TModelOxidation_Borisov2018::ModelName, "QFM");
    TParameters& p = s.Param;
    p.fugacity.buffer = true;
    p.fugacity.B_Fe3Fo = 9.0;
    p.fugacity.Fe2_Fe3_const = 9.0;
    s.Models[phOlivine] = PhaseModel(phOlivine, TModelOlivine_Ford1983::Name);
    return s;
}

TAnalysis DefaultMelt() {
    constexpr double oxides[12] = {50.00, 1.00, 15.00, 0.00, 9.00, 0.10, 10.00, 12.00, 2.50, 0.20, 0.10, 0.10};
    return MeltOf("Default", oxides);
}

}  // namespace

static void BM_FracRun_DefaultMelt(benchmark::State& state) {
    TBenchWorld world;
    Selected_Volatiles = {vO};
    Selected_Traces.clear();
    const TRunSettings settings = BenchSettings();
    double melt = 0;
    for (auto _ : state) {
        auto run = RunFrac(settings, "Default", DefaultMelt(), 0.001);
        melt = run->per_eq[0];
    }
    state.counters["melt_left"] = melt;
}
BENCHMARK(BM_FracRun_DefaultMelt)->Unit(benchmark::kMillisecond);
