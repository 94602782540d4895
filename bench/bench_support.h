// Set-up shared by the crystallisation benchmarks: the model registry and the
// global state a run needs, the usual run settings, and the starting melts.
#pragma once

#include <benchmark/benchmark.h>

#include <memory>
#include <span>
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

namespace klv::bench {

// Trace element indices used by the benchmark melts.
constexpr int tNi = 7, tCu = 8, tZr = 14;

// The basalt of the hydrous benchmarks (wt% oxides, in the program's order).
constexpr double HydrousBasaltOxides[12] = {50.00, 1.00, 15.00, 1.00, 8.00, 0.10, 10.00, 12.00, 2.50, 0.20, 0.10, 0.10};

// Builds the model registry and points the global mole conversions and
// oxidation state at objects of its own for the benchmark's lifetime; puts
// back what was there and frees the registry when it goes.
class TBenchWorld {
public:
    TBenchWorld() : created_((CreateModelRegistry(), true)) {
        savedConv_ = MoleConversions;
        savedRedox_ = OxidationState;
        MoleConversions = &conv_;
        OxidationState = &redox_;
    }
    ~TBenchWorld() {
        MoleConversions = savedConv_;
        OxidationState = savedRedox_;
        FreeModelRegistry();
    }
    TBenchWorld(const TBenchWorld&) = delete;
    TBenchWorld& operator=(const TBenchWorld&) = delete;

private:
    bool created_;
    TMoleConversions conv_;
    TOxidationState redox_;
    TMoleConversions* savedConv_ = nullptr;
    TOxidationState* savedRedox_ = nullptr;
};

inline TModel* SaturationModel(std::string_view name) { return MeltSaturationModels->getModelByName(name); }
inline TModel* PhaseModel(int phase, std::string_view name) { return PhaseModels(phase).getModelByName(name); }
inline TOxidationModel* OxidationModel(std::string_view name) {
    return dynamic_cast<TOxidationModel*>(MeltOxidationModels->getByName(name));
}

// The settings every fractional-crystallisation benchmark starts from: default
// accuracies, iron oxidation by `feOxidation` and sulfur oxidation by
// "O'Neill 2022", the given reference buffer, output every `outputEvery` %,
// a stop at `lastFrac` % crystallised, every mineral fully fractionated, and
// "Kd" partitioning of every element.
inline TRunSettings FracSettings(double step, double lastFrac, int outputEvery, std::string_view feOxidation,
                                 const char* buffer) {
    TRunSettings s;
    TParameters& p = s.Param;
    p.CalcStep = step;
    ApplyDefaultAccuracies(p);
    p.fugacity.ModFor_Fe_Oxidation = OxidationModel(feOxidation);
    p.fugacity.ModFor_S_Oxidation = OxidationModel(TModelOxidation_Oneill2022::ModelName);
    p.fugacity.NBuf = FindBuffer(buffer);
    p.output_conditions.IntofFrac = outputEvery;
    p.output_conditions.OutputFrac = true;
    p.stop_conditions.LastFrac = lastFrac;
    p.stop_conditions.StopFrac = true;
    s.Options.ReferenceBuffer = buffer;
    s.Options.UseComponentsOnScreen = true;
    for (int i = 1; i <= MineralsNo; ++i) {
        s.MineralOptions[i].Frac_Percent = 100;
        for (int e = 1; e <= ModelElementsNo; ++e) s.MineralOptions[i].TraceCalcMethod[e] = "Kd";
    }
    return s;
}

// Trace elements into sulfide by its own model rather than by Kd.
inline void SulfideTracesByModel(TRunSettings& s) {
    for (int e = 1; e <= TracesNo; ++e) s.MineralOptions[phSulfide].TraceCalcMethod[e] = "Model";
}

// "Ford et al. 1983" olivine, "Ariskin et al. 1993" plagioclase and
// clinopyroxene, "O'Neill 2021" sulfide, with its traces by its own model.
inline void UseFordAriskinWithSulfide(TRunSettings& s) {
    SulfideTracesByModel(s);
    s.Models[phOlivine] = PhaseModel(phOlivine, TModelOlivine_Ford1983::Name);
    s.Models[phPlagioclase] = PhaseModel(phPlagioclase, "Ariskin et al. 1993");
    s.Models[phClinopyroxene] = PhaseModel(phClinopyroxene, "Ariskin et al. 1993");
    s.Models[phSulfide] = PhaseModel(phSulfide, "O'Neill 2021");
}

inline TAnalysis MeltOf(std::string_view name, std::span<const double> oxides) {
    TAnalysis melt = NewAnalysis("Melt", name);
    for (int i = 1; i <= ElementsNo; ++i) melt.Val[i] = oxides[static_cast<std::size_t>(i - 1)];
    return melt;
}

inline void SetVolatiles(TAnalysis& melt, double H2O, double CO2, double S) {
    melt.Volatiles[vH].value = H2O;      // wt%
    melt.Volatiles[vCplus].value = CO2;  // ppm
    melt.Volatiles[vSminus].value = S;   // ppm
}

// One whole run of `melt` at `pressure` kbar on the calling thread, kept from
// being optimised away.
inline std::unique_ptr<TFracThread> RunFrac(const TRunSettings& settings, std::string_view name, const TAnalysis& melt,
                                            double pressure) {
    auto run = std::make_unique<TFracThread>();
    run->RunSettings = settings;
    run->Current_Assemblage.Name = name;
    run->Current_Assemblage.Data = {melt};
    run->Current_Assemblage.Parameters.pressure.value = pressure;
    run->RunHere();
    benchmark::DoNotOptimize(run.get());
    benchmark::ClobberMemory();
    return run;
}

// The share of the start crystallised, leaving out melt and fluid.
inline double Crystallised(const TFracThread& run) {
    return 1 - run.per_eq[0] - run.per_eq[phFluid] - run.per[phFluid];
}

// The run's step count and the time of one step (the iteration's time over its steps).
inline void SetStepCounters(benchmark::State& state, long steps) {
    state.counters["steps"] = static_cast<double>(steps);
    state.counters["step"] = benchmark::Counter(
        static_cast<double>(steps), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace klv::bench
