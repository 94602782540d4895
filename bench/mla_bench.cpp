// The melt liquidus assemblage of 1,000 analyses (basalts of 6 to 12 % MgO),
// each with three models: "Ford et al. 1983" olivine, "Ariskin et al. 1993"
// plagioclase and "Ariskin et al. 1993" clinopyroxene; one worker per
// analysis as the controller runs them, on the benchmark's thread, without
// result files.

#include <benchmark/benchmark.h>

#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "bench_support.h"
#include "engine/mla_thread.h"

using namespace klv;
using namespace klv::bench;

namespace {

// Puts the settings together by hand instead of capturing them from the program's state. The
// buffer is looked up by name, so call this only once the TBenchWorld exists.
TRunSettings BenchSettings() {
    TRunSettings s;
    TParameters& p = s.Param;
    p.CalcStep = 0.5;
    p.Taccuracy = 0.0001;
    p.Fe3accuracy = 1e-7;
    p.MinCompParam_Accuracy = 1e-7;
    p.Fluid_OVerSat_Adj_factor = 0.001;
    p.LgfO2_accuracy = 0.01;
    p.fugacity.buffer = true;
    p.fugacity.ModFor_Fe_Oxidation = OxidationModel(TModelOxidation_Borisov2018::ModelName);
    p.fugacity.ModFor_S_Oxidation = OxidationModel(TModelOxidation_Oneill2022::ModelName);
    p.fugacity.NBuf = FindBuffer("QFM");
    p.OlivModels.Kd = 0.3;
    s.Options.ReferenceBuffer = "QFM";
    s.Options.CSV_Delimiter = ',';
    s.Options.DecimalSeparator = '.';
    // Minerals and elements both count from 1 with the upper bound included.
    for (int i = 1; i <= MineralsNo; ++i)
        for (int e = 1; e <= ModelElementsNo; ++e) s.MineralOptions[i].TraceCalcMethod[e] = "Kd";
    return s;
}

// MgO replaces nothing else: the other oxides stay fixed at 90 % together, so the total runs from
// 96 % to just under 102 % and is not brought to 100 here.
TAnalysis Basalt(const std::string& name, double MgO) {
    const double oxides[12] = {50.00, 1.00, 15.00, 0.00, 9.00, 0.10, MgO, 12.00, 2.50, 0.20, 0.10, 0.10};
    return MeltOf(name, oxides);
}

void BM_MeltLiquidusAssemblage1000(benchmark::State& state) {
    TBenchWorld world;
    Selected_Volatiles = {vO};
    // Every model is switched off first, so that the three chosen below are the only ones marked
    // for this calculation.
    for (const auto& set : Mineral_Models)
        for (const auto& m : set->models())
            if (auto* model = dynamic_cast<TModel*>(m.get())) model->inCalculations_MLA = false;
    // The phase has to go with the name, since two of the models share theirs.
    for (auto [phase, name] : {std::pair{phOlivine, "Ford et al. 1983"}, std::pair{phPlagioclase, "Ariskin et al. 1993"},
                               std::pair{phClinopyroxene, "Ariskin et al. 1993"}}) {
        TModel* model = PhaseModel(phase, name);
        if (model == nullptr) {
            state.SkipWithError((std::string("no model ") + name).c_str());
            return;
        }
        model->inCalculations_MLA = true;
    }
    const TRunSettings settings = BenchSettings();
    std::vector<TAssemblage> samples(1000);
    // k = 0 gives 6 % MgO and k = 999 gives 11.994 %; the names run one ahead, S1 to S1000.
    for (int k = 0; k < 1000; ++k) {
        samples[static_cast<std::size_t>(k)].Name = "S" + std::to_string(k + 1);
        samples[static_cast<std::size_t>(k)].Data = {Basalt(samples[static_cast<std::size_t>(k)].Name, 6.0 + 0.006 * k)};
    }
    for (auto _ : state) {
        // A new worker for each sample; filling it with settings and sample is part of the
        // measured time.
        for (const TAssemblage& s : samples) {
            TMLAThread t;
            t.RunSettings = settings;
            t.Current_Assemblage = s;
            t.RunHere();
            benchmark::DoNotOptimize(t.ResLine);
        }
    }
}

}  // namespace

// One pass already covers 1,000 analyses, so a figure in ms reads as microseconds per analysis.
BENCHMARK(BM_MeltLiquidusAssemblage1000)->Unit(benchmark::kMillisecond)->Iterations(1);
