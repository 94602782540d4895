// The hydrous, sulfur-bearing arc basalt (3 wt% H2O, 1000 ppm CO2, 1500 ppm S,
// 2 kbar) crystallising olivine, plagioclase and clinopyroxene with fluid and
// sulfide saturation, on the benchmark's own thread, without result files:
// - with "Iacono-Marziano et al. 2012" and "Smythe et al. 2017", step 0.1 %,
//   to 5 % crystallised (about 50 steps);
// - with "Newman & Lowenstern 2002", step 0.5 %, to 1 % crystallised (a few
//   steps), and step 0.1 % to 5 % (about 50 steps).
// The slowest set-ups found with "Newman & Lowenstern 2002" and these three
// minerals (melts from basalt to rhyolite, 0.5 to 6 wt% H2O, 100 to 5000 ppm
// CO2, 0.5 to 5 kbar): a rhyolite (VolatileCalc's rhyolite relations) with
// 6 wt% H2O and 5000 ppm CO2 at 5 kbar, and the arc basalt with 5000 ppm CO2
// at 5 kbar, step 0.1 % to 2 %.
// The slowest of all: the fourteen-phase set-up of fourteen_phase_bench.cpp
// with "Newman & Lowenstern 2002" and "VolatileCalc 2002" in place of
// Iacono-Marziano, for the arc basalt and the olivine-hosted melt inclusion,
// step 0.1 % to 2 %: the quartz liquidus saturates the water of each trial
// melt, thousands of saturation-pressure searches a step.
// And the pure-fluid MRK fugacities of VolatileCalc over a pressure sweep.

#include <benchmark/benchmark.h>

#include <array>
#include <utility>

#include "bench_support.h"
#include "core/window_link_recorder.h"
#include "models/melt/fluid_composition.h"
#include "models/melt/iacono_marziano.h"
#include "models/melt/newman_lowenstern.h"
#include "models/melt/sulfur_saturation.h"
#include "models/melt/zircon_apatite_saturation.h"

using namespace klv;
using namespace klv::bench;

namespace {

TRunSettings ArcSettings(bool newman, double step, double lastFrac) {
    TRunSettings s = FracSettings(step, lastFrac, 5, TModelOxidation_Borisov2018::ModelName, "QFM");
    TParameters& p = s.Param;
    p.fugacity.buffer = true;
    p.ModFor_Fluid_Saturation = SaturationModel(newman ? Newman2002_Name : Iacono2012_Name);
    p.ModFor_S_Saturation = SaturationModel(Smythe2017_Name);
    p.ModFor_SO3_Saturation = SaturationModel(Zajacz2019_Name);
    UseFordAriskinWithSulfide(s);
    s.Models[phSulfate] = PhaseModel(phSulfate, "Ca sulphate");
    s.Models[phFluid] = PhaseModel(phFluid, newman ? FluidVolatileCalc_Name : FluidIacono2012_Name);
    return s;
}

// A rhyolite, wt% oxides in the program's order.
constexpr double RhyoliteOxides[12] = {74.0, 0.2, 13.5, 0.5, 1.2, 0.05, 0.3, 1.2, 4.0, 4.5, 0.05, 0.0};

struct TMeltSetUp {
    const double* oxides = HydrousBasaltOxides;
    double H2O = 3.0, CO2 = 1000, pressure = 2;  // wt%, ppm, kbar
};

TAnalysis ArcBasalt(const TMeltSetUp& m = {}) {
    TAnalysis melt = MeltOf("Arc basalt", std::span<const double>(m.oxides, 12));
    SetVolatiles(melt, m.H2O, m.CO2, 1500);
    melt.Trace_elements[tNi].value = 150;
    melt.Trace_elements[tCu].value = 100;
    return melt;
}

void BM_ArcBasalt(benchmark::State& state, bool newman, double step, double lastFrac, TMeltSetUp m) {
    TBenchWorld world;
    Selected_Volatiles = {vH, vCplus, vSminus, vSplus, vO};
    Selected_Traces = {tNi, tCu};
    const TRunSettings settings = ArcSettings(newman, step, lastFrac);
    double crystallised = 0, sulfide = 0;
    long steps = 0;
    TWindowLinkRecorder lines;  // the run's lines, kept out of the benchmark's output
    TScopedWindowLink link(lines);
    for (auto _ : state) {
        auto run = RunFrac(settings, "Arc basalt", ArcBasalt(m), m.pressure);
        crystallised = Crystallised(*run);
        sulfide = run->per[phSulfide] + run->per_eq[phSulfide];
        steps = run->MainLoopCycles;
    }
    SetStepCounters(state, steps);
    state.counters["crystallised"] = crystallised;
    state.counters["sulfide"] = sulfide;
    if (!ErrorMessage.empty()) state.SetLabel(ErrorMessage.substr(0, 120));
    if (crystallised > 0.9 && !lines.Calls().empty()) state.SetLabel(lines.Calls().front().text.substr(0, 120));
}

const int Registered = [] {
    benchmark::RegisterBenchmark("BM_ArcBasalt_IaconoSmythe_step0.1_to5", BM_ArcBasalt, false, 0.1, 5.0, TMeltSetUp{})
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ArcBasalt_Newman_step0.5_to1", BM_ArcBasalt, true, 0.5, 1.0, TMeltSetUp{})
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("BM_ArcBasalt_Newman_step0.1_to5", BM_ArcBasalt, true, 0.1, 5.0, TMeltSetUp{})
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("BM_ArcBasalt_Newman_step0.1_to50", BM_ArcBasalt, true, 0.1, 50.0, TMeltSetUp{})
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("BM_Rhyolite_Newman_6H2O_5000CO2_5kbar_step0.1_to2", BM_ArcBasalt, true, 0.1, 2.0,
                                 TMeltSetUp{RhyoliteOxides, 6.0, 5000, 5})
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("BM_ArcBasalt_Newman_5000CO2_5kbar_step0.1_to2", BM_ArcBasalt, true, 0.1, 2.0,
                                 TMeltSetUp{HydrousBasaltOxides, 3.0, 5000, 5})
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    return 0;
}();

// The fourteen-phase set-up (as in fourteen_phase_bench.cpp) with the
// VolatileCalc fluid.
TRunSettings FourteenPhaseNewmanSettings() {
    TRunSettings s = FracSettings(0.1, 2.0, 5, TModelOxidation_Kress1991::ModelName, "Ni-NiO");
    TParameters& p = s.Param;
    p.fugacity.buffer = true;
    p.ModFor_Fluid_Saturation = SaturationModel(Newman2002_Name);
    p.ModFor_S_Saturation = SaturationModel(Fortin2015_Name);
    p.ModFor_SO3_Saturation = SaturationModel(Zajacz2019_Name);
    p.ModFor_Zr_Saturation = SaturationModel(Crisp2022_Name);
    p.ModFor_Ap_Saturation = SaturationModel(Tollari2006_Name);
    SulfideTracesByModel(s);
    const std::pair<int, const char*> models[] = {
        {phOlivine, "Danyushevsky 2001"},       {phPlagioclase, "Danyushevsky 2001"},
        {phClinopyroxene, "Danyushevsky 2001"}, {phOrthopyroxene, "Beattie 1993"},
        {phSpinel, "Ariskin & Nikolaev 1996"},  {phIlmenite, "Ariskin & Barmina 1999"},
        {phMagnetite, "Ariskin & Barmina 1999"}, {phSulfide, "O'Neill 2021"},
        {phFluid, "VolatileCalc 2002"},         {phSulfate, "Ca sulphate"},
        {phQuartz, "Plechov et al 2023"},       {phOrthoclase, "Nathan & VanKirk 1978"},
        {phZircon, "Pure Zircon"},              {phApatite, "Pure Apatite"}};
    for (const auto& [phase, name] : models) s.Models[phase] = PhaseModel(phase, name);
    return s;
}

// H2O wt%, CO2, S, Ni, Cu, Zr ppm; pressure kbar.
void BM_FourteenPhasesNewman(benchmark::State& state, const char* name, std::array<double, 12> oxides,
                             std::array<double, 6> contents, double pressure) {
    TBenchWorld world;
    Selected_Volatiles = {vH, vCplus, vSminus, vSplus, vO};
    Selected_Traces = {tNi, tCu, tZr};
    const TRunSettings settings = FourteenPhaseNewmanSettings();
    TAnalysis melt = MeltOf(name, oxides);
    SetVolatiles(melt, contents[0], contents[1], contents[2]);
    melt.Trace_elements[tNi].value = contents[3];
    melt.Trace_elements[tCu].value = contents[4];
    melt.Trace_elements[tZr].value = contents[5];
    long steps = 0;
    double crystallised = 0;
    TWindowLinkRecorder lines;
    TScopedWindowLink link(lines);
    for (auto _ : state) {
        auto run = RunFrac(settings, name, melt, pressure);
        crystallised = Crystallised(*run);
        steps = run->MainLoopCycles;
    }
    SetStepCounters(state, steps);
    state.counters["crystallised"] = crystallised;
    if (!ErrorMessage.empty()) state.SetLabel(ErrorMessage.substr(0, 120));
}

const int RegisteredFourteen = [] {
    benchmark::RegisterBenchmark("BM_FourteenPhases_Newman/Arc basalt_to2", BM_FourteenPhasesNewman, "Arc basalt",
                                 std::array<double, 12>{50.0, 1.0, 15.0, 1.0, 8.0, 0.10, 10.0, 12.0, 2.5, 0.20, 0.10,
                                                        0.10},
                                 std::array<double, 6>{3.0, 1000, 1500, 150, 100, 100}, 2.0)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("BM_FourteenPhases_Newman/Olivine MI_to2", BM_FourteenPhasesNewman, "Olivine MI",
                                 std::array<double, 12>{48.0, 0.9, 16.0, 1.5, 7.5, 0.15, 9.0, 12.5, 2.6, 0.5, 0.25,
                                                        0.06},
                                 std::array<double, 6>{3.5, 3000, 2500, 120, 150, 60}, 1.5)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    return 0;
}();

void BM_VolatileCalcFugacities(benchmark::State& state) {
    // Each pass shifts the sweep a little, so that no answer is kept from before.
    double sum = 0, shift = 0;
    for (auto _ : state) {
        shift += 1e-6;
        for (int i = 0; i < 100; ++i) {
            double fCO2 = 0, fH2O = 0;
            TModelSaturation_Newman2002::PureFluidFugacities(50 + 50 * i + shift, 1473.15, fCO2, fH2O);
            sum += fCO2 + fH2O;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.counters["per_call"] = benchmark::Counter(static_cast<double>(state.iterations()) * 100,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_VolatileCalcFugacities);

}  // namespace
