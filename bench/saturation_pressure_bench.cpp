// The saturation pressure of 1,000 basalts (H2O 0.5-5 wt%, CO2 0-3000 ppm,
// the major oxides varied a little) by each fluid-saturation model, as a
// crystallisation run asks it at every step. "per_melt" is the time of one
// melt; the closed-form members take microseconds.

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/declarations.h"
#include "core/mole_conversions.h"
#include "core/program_state.h"
#include "models/melt/buffers.h"
#include "models/melt/fluid_saturation.h"
#include "models/melt/fluid_saturation_set.h"
#include "models/melt/fugacities.h"

using namespace klv;

namespace {

// Makes melt k from its number alone, without random draws, so each run meets the same melts. The
// result is in moles of atoms per 100 g of melt, volatiles included.
TAnalysis BasaltAtoms(int k) {
    static constexpr double base[12] = {49.5, 1.5, 15.5, 1.5, 8.5, 0.17, 8.0, 11.0, 2.8, 0.5, 0.2, 0.05};
    static constexpr int cations[12] = {1, 1, 2, 2, 1, 1, 1, 1, 2, 2, 2, 2};
    // As 37 and 71 share no factor with 1000, k from 0 to 999 meets each of the 1,000 levels once,
    // in scattered order. k = 1 gives 0.6665 % H2O and 213 ppm CO2.
    const double H2O = 0.5 + 4.5 * ((k * 37) % 1000) / 1000.0;
    const double CO2 = 3000.0 * ((k * 71) % 1000) / 1000.0;
    TAnalysis a = MakeEmptyAnalysis();
    a.Phase = "Melt";
    a.Name = "Basalt-" + std::to_string(k);
    double sum = 0, ox[12];
    for (int i = 0; i < 12; ++i) {
        // Varies each oxide by up to 5 %; adding i shifts the sine, so the oxides do not rise and
        // fall together.
        ox[i] = base[i] * (1 + 0.05 * std::sin(k * 0.7 + i));
        sum += ox[i];
    }
    // The oxides are scaled to what the volatiles leave, so the melt totals 100 %; dividing by 1e4
    // turns ppm into wt%.
    const double dry = 100 - H2O - CO2 / 1e4;
    double O = 0;
    for (int i = 1; i <= 12; ++i) {
        // The weight of the whole oxide formula: two cations of 26.98 with 1.5 oxygens each give 2
        // x 50.98 = 101.96.
        const double mw = cations[i - 1] * (Cation_AtWt[i] + Oxygen_per_Cation[i] * 16.0);
        a.Val[i] = ox[i - 1] / sum * dry * cations[i - 1] / mw;
        O += a.Val[i] * Oxygen_per_Cation[i];
    }
    // 9.008 is the weight of water per hydrogen atom, so 1.8016 % H2O gives 0.2 H.
    a.Volatiles[vH].value = H2O / 9.008;
    a.Volatiles[vCplus].value = CO2 / 1e4 / 44.01;
    // Oxygen of the oxides, one for each H2O and two for each CO2; it needs the carbon value set
    // just above.
    a.Volatiles[vO].value = O + H2O / 18.016 + 2 * a.Volatiles[vCplus].value;
    return a;
}

// The program's global pointers are set to this object's own members, so it must stay in place for
// as long as a model may run; a copy would not be what they point to.
struct TBenchWorld {
    TMoleConversions conv;
    TFugacities eos;
    TModelBuffer_QFM qfm;
    TSetOfModels set;
    std::vector<TAssemblage> melts;
    TBenchWorld() {
        FillTemplates();
        MoleConversions = &conv;
        Fugacities = &eos;
        Calc_Param.Fluid_OVerSat_Adj_factor = 0.001;
        Calc_Param.fugacity.buffer = true;
        Calc_Param.fugacity.NBuf = &qfm;
        AddFluidSaturationModels(set);
        for (int k = 0; k < 1000; ++k) {
            TAssemblage A;
            A.Name = "Basalt-" + std::to_string(k);
            A.Data.push_back(BasaltAtoms(k));
            A.Parameters.pressure.value = 1000;
            melts.push_back(std::move(A));
        }
    }
};

// Built at the first call, when a benchmark runs, and then shared by all of them.
TBenchWorld& World() {
    static TBenchWorld w;
    return w;
}

void BM_SaturationPressure(benchmark::State& state, int member) {
    TBenchWorld& w = World();
    TModel& model = *dynamic_cast<TModel*>(w.set.item(member));
    // A copy for each call, so nothing a model writes into the melts reaches the other members.
    std::vector<TAssemblage> work = w.melts;
    for (auto _ : state) {
        for (std::size_t k = 0; k < work.size(); ++k) {
            double P = 0;
            model.Get_Sat_Pressure(work[k], 1473.15, P, 0);
            benchmark::DoNotOptimize(P);
        }
    }
    // The inverted rate is time divided by melts: one pass of 2 s over 1,000 melts shows 2 ms.
    state.counters["per_melt"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(work.size()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(model.name);
}

// The constant exists for its initialiser, which registers the benchmarks before main starts. Each
// number must be a valid index into the model set; the model's name appears only as the label.
const int Registered = [] {
    for (int i = 0; i < 12; ++i) {
        auto* b = benchmark::RegisterBenchmark(("BM_SaturationPressure_1000Basalts/" + std::to_string(i)).c_str(),
                                               BM_SaturationPressure, i);
        b->Unit(benchmark::kMillisecond);
        // The pure-H2O members search over their own melt at saturation.
        if (i == 0 || i == 6 || i == 9 || i == 10) b->Iterations(1);
    }
    return 0;
}();

}  // namespace
