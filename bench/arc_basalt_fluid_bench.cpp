// The hydrous, sulfur-bearing arc basalt (3 wt% H2O, 1000 ppm CO2, 1500 ppm S,
// 2 kbar) crystallising olivine, plagioclase and clinopyroxene with fluid and
// sulfide saturation, on the benchmark's own thread, without result files:
// - with "Iacono-Marziano et al. 2012" and "Smythe et al. 2017", step 0.1 %,
//   to 5 % crystallised (about 50 steps);
// - with "Newman & Lowenstern 2002", step 0.5 %, to 1 % crystallised (a few
//   steps), and step 0.1 % to 5 % (about 50 steps).
// And the pure-fluid MRK fugacities of VolatileCalc over a pressure sweep.

#include <benchmark/benchmark.h>

#include <memory>

#include "core/assemblage.h"
#include "core/model_registry.h"
#include "core/mole_conversions.h"
#include "core/program_state.h"
#include "core/window_link_recorder.h"
#include "engine/frac_thread.h"
#include "models/melt/buffers.h"
#include "models/melt/fluid_composition.h"
#include "models/melt/iacono_marziano.h"
#include "models/melt/newman_lowenstern.h"
#include "models/melt/oxidation_models.h"
#include "models/melt/oxidation_state.h"
#include "models/melt/sulfur_saturation.h"
#include "models/minerals/olivine.h"
#include "program/model_registry.h"
#include "program/program_defaults.h"

using namespace klv;

namespace {

constexpr int tNi = 7, tCu = 8;

TModel* Saturation(std::string_view name) { return MeltSaturationModels->getModelByName(name); }

TRunSettings ArcSettings(bool newman, double step, double lastFrac) {
    TRunSettings s;
    TParameters& p = s.Param;
    p.CalcStep = step;
    ApplyDefaultAccuracies(p);
    p.fugacity.buffer = true;
    p.fugacity.ModFor_Fe_Oxidation =
        dynamic_cast<TOxidationModel*>(MeltOxidationModels->getByName(TModelOxidation_Borisov2018::ModelName));
    p.fugacity.ModFor_S_Oxidation =
        dynamic_cast<TOxidationModel*>(MeltOxidationModels->getByName(TModelOxidation_Oneill2022::ModelName));
    p.fugacity.NBuf = FindBuffer("QFM");
    p.output_conditions.IntofFrac = 5;
    p.output_conditions.OutputFrac = true;
    p.stop_conditions.LastFrac = lastFrac;
    p.stop_conditions.StopFrac = true;
    p.ModFor_Fluid_Saturation = Saturation(newman ? Newman2002_Name : Iacono2012_Name);
    p.ModFor_S_Saturation = Saturation(Smythe2017_Name);
    p.ModFor_SO3_Saturation = Saturation(Zajacz2019_Name);
    s.Options.ReferenceBuffer = "QFM";
    s.Options.UseComponentsOnScreen = true;
    for (int i = 1; i <= MineralsNo; ++i) {
        s.MineralOptions[i].Frac_Percent = 100;
        for (int e = 1; e <= ModelElementsNo; ++e) s.MineralOptions[i].TraceCalcMethod[e] = "Kd";
    }
    for (int e = 1; e <= TracesNo; ++e) s.MineralOptions[phSulfide].TraceCalcMethod[e] = "Model";
    s.Models[phOlivine] = PhaseModels(phOlivine).getModelByName(TModelOlivine_Ford1983::Name);
    s.Models[phPlagioclase] = PhaseModels(phPlagioclase).getModelByName("Ariskin et al. 1993");
    s.Models[phClinopyroxene] = PhaseModels(phClinopyroxene).getModelByName("Ariskin et al. 1993");
    s.Models[phSulfide] = PhaseModels(phSulfide).getModelByName("O'Neill 2021");
    s.Models[phSulfate] = PhaseModels(phSulfate).getModelByName("Ca sulphate");
    s.Models[phFluid] =
        PhaseModels(phFluid).getModelByName(newman ? FluidVolatileCalc_Name : FluidIacono2012_Name);
    return s;
}

TAnalysis ArcBasalt() {
    TAnalysis melt = NewAnalysis("Melt", "Arc basalt");
    const double oxides[12] = {50.00, 1.00, 15.00, 1.00, 8.00, 0.10, 10.00, 12.00, 2.50, 0.20, 0.10, 0.10};
    for (int i = 1; i <= ElementsNo; ++i) melt.Val[i] = oxides[i - 1];
    melt.Volatiles[vH].value = 3.0;        // H2O wt%
    melt.Volatiles[vCplus].value = 1000;   // CO2 ppm
    melt.Volatiles[vSminus].value = 1500;  // ppm
    melt.Trace_elements[tNi].value = 150;
    melt.Trace_elements[tCu].value = 100;
    return melt;
}

void BM_ArcBasalt(benchmark::State& state, bool newman, double step, double lastFrac) {
    CreateModelRegistry();
    TMoleConversions conv;
    TOxidationState redox;
    TMoleConversions* savedConv = MoleConversions;
    TOxidationState* savedRedox = OxidationState;
    MoleConversions = &conv;
    OxidationState = &redox;
    Selected_Volatiles = {vH, vCplus, vSminus, vSplus, vO};
    Selected_Traces = {tNi, tCu};
    const TRunSettings settings = ArcSettings(newman, step, lastFrac);
    double crystallised = 0, sulfide = 0;
    TWindowLinkRecorder lines;  // the run's lines, kept out of the benchmark's output
    TScopedWindowLink link(lines);
    for (auto _ : state) {
        auto run = std::make_unique<TFracThread>();
        run->RunSettings = settings;
        run->Current_Assemblage.Name = "Arc basalt";
        run->Current_Assemblage.Data = {ArcBasalt()};
        run->Current_Assemblage.Parameters.pressure.value = 2;  // kbar
        run->RunHere();
        benchmark::DoNotOptimize(run.get());
        benchmark::ClobberMemory();
        crystallised = 1 - run->per_eq[0] - run->per_eq[phFluid] - run->per[phFluid];
        sulfide = run->per[phSulfide] + run->per_eq[phSulfide];
    }
    state.counters["crystallised"] = crystallised;
    state.counters["sulfide"] = sulfide;
    if (!ErrorMessage.empty()) state.SetLabel(ErrorMessage.substr(0, 120));
    if (crystallised > 0.9 && !lines.Calls().empty()) state.SetLabel(lines.Calls().front().text.substr(0, 120));
    MoleConversions = savedConv;
    OxidationState = savedRedox;
    FreeModelRegistry();
}

const int Registered = [] {
    benchmark::RegisterBenchmark("BM_ArcBasalt_IaconoSmythe_step0.1_to5", BM_ArcBasalt, false, 0.1, 5.0)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ArcBasalt_Newman_step0.5_to1", BM_ArcBasalt, true, 0.5, 1.0)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("BM_ArcBasalt_Newman_step0.1_to5", BM_ArcBasalt, true, 0.1, 5.0)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    return 0;
}();

void BM_VolatileCalcFugacities(benchmark::State& state) {
    double sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            double fCO2 = 0, fH2O = 0;
            TModelSaturation_Newman2002::PureFluidFugacities(50 + 50 * i, 1473.15, fCO2, fH2O);
            sum += fCO2 + fH2O;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.counters["per_call"] = benchmark::Counter(static_cast<double>(state.iterations()) * 100,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_VolatileCalcFugacities);

}  // namespace
