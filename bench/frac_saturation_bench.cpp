// A whole crystallisation run of a hydrous, sulfur-bearing basalt (1 wt% H2O,
// 1000 ppm CO2, 1500 ppm S, 100 ppm Zr) at 2 kbar to 50 % crystallised, with
// olivine, plagioclase and clinopyroxene and every saturation phase on: fluid,
// sulfide, sulfate, zircon and apatite. On the benchmark's own thread, without
// result files.

#include <benchmark/benchmark.h>

#include <memory>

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

using namespace klv;

namespace {

constexpr int tNi = 7, tCu = 8, tZr = 14;

TModel* Saturation(std::string_view name) { return MeltSaturationModels->getModelByName(name); }

TRunSettings HydrousSettings() {
    TRunSettings s;
    TParameters& p = s.Param;
    p.CalcStep = 0.5;
    ApplyDefaultAccuracies(p);
    p.fugacity.Fe3_separate = true;  // closed for oxygen
    p.fugacity.ModFor_Fe_Oxidation =
        dynamic_cast<TOxidationModel*>(MeltOxidationModels->getByName(TModelOxidation_Borisov2018::ModelName));
    p.fugacity.ModFor_S_Oxidation =
        dynamic_cast<TOxidationModel*>(MeltOxidationModels->getByName(TModelOxidation_Oneill2022::ModelName));
    p.fugacity.NBuf = FindBuffer("QFM");
    p.output_conditions.IntofFrac = 5;
    p.output_conditions.OutputFrac = true;
    p.stop_conditions.LastFrac = 50;
    p.stop_conditions.StopFrac = true;
    p.ModFor_Fluid_Saturation = Saturation("Iacono-Marziano et al. 2012");
    p.ModFor_S_Saturation = Saturation("Smythe et al. 2017");
    p.ModFor_SO3_Saturation = Saturation("Zajacz & Tsay 2019");
    p.ModFor_Zr_Saturation = Saturation("Borisov et al. 2025");
    p.ModFor_Ap_Saturation = Saturation("Tollari et al. 2006");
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
    s.Models[phSulfate] = dynamic_cast<TModel*>(PhaseModels(phSulfate).item(0));
    s.Models[phFluid] = PhaseModels(phFluid).getModelByName("Iacono-Marziano et al. 2012");
    s.Models[phZircon] = PhaseModels(phZircon).getModelByName("Pure Zircon");
    s.Models[phApatite] = PhaseModels(phApatite).getModelByName("Pure Apatite");
    return s;
}

TAnalysis HydrousBasalt() {
    TAnalysis melt = NewAnalysis("Melt", "Basalt");
    const double oxides[12] = {50.00, 1.00, 15.00, 1.00, 8.00, 0.10, 10.00, 12.00, 2.50, 0.20, 0.10, 0.10};
    for (int i = 1; i <= ElementsNo; ++i) melt.Val[i] = oxides[i - 1];
    melt.Volatiles[vH].value = 1.0;        // H2O wt%
    melt.Volatiles[vCplus].value = 1000;   // CO2 ppm
    melt.Volatiles[vSminus].value = 1500;  // ppm
    melt.Trace_elements[tNi].value = 150;
    melt.Trace_elements[tCu].value = 100;
    melt.Trace_elements[tZr].value = 100;
    return melt;
}

}  // namespace

static void BM_FracRun_HydrousSulfurBearingBasalt(benchmark::State& state) {
    CreateModelRegistry();
    TMoleConversions conv;
    TOxidationState redox;
    TMoleConversions* savedConv = MoleConversions;
    TOxidationState* savedRedox = OxidationState;
    MoleConversions = &conv;
    OxidationState = &redox;
    Selected_Volatiles = {vH, vCplus, vSminus, vSplus, vO};
    Selected_Traces = {tNi, tCu, tZr};
    const TRunSettings settings = HydrousSettings();
    double crystallised = 0, fluid = 0, sulfide = 0;
    for (auto _ : state) {
        auto run = std::make_unique<TFracThread>();
        run->RunSettings = settings;
        run->Current_Assemblage.Name = "Basalt";
        run->Current_Assemblage.Data = {HydrousBasalt()};
        run->Current_Assemblage.Parameters.pressure.value = 2;  // kbar
        run->RunHere();
        benchmark::DoNotOptimize(run.get());
        benchmark::ClobberMemory();
        crystallised = 1 - run->per_eq[0] - run->per_eq[phFluid] - run->per[phFluid];
        fluid = run->per[phFluid] + run->per_eq[phFluid];
        sulfide = run->per[phSulfide] + run->per_eq[phSulfide];
    }
    state.counters["crystallised"] = crystallised;
    state.counters["fluid"] = fluid;
    state.counters["sulfide"] = sulfide;
    MoleConversions = savedConv;
    OxidationState = savedRedox;
    FreeModelRegistry();
}
BENCHMARK(BM_FracRun_HydrousSulfurBearingBasalt)->Unit(benchmark::kMillisecond);
