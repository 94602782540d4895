// A basalt with 3 wt% H2O and 1000 ppm CO2 degassed from 3 kbar to 100 bar
// in steps of 100 bar by each mixed fluid-composition model: one iteration
// is the whole path, as a crystallisation run with a falling pressure asks
// it step by step.

#include <benchmark/benchmark.h>

#include <string>

#include "core/assemblage.h"
#include "core/declarations.h"
#include "core/model_registry.h"
#include "core/mole_conversions.h"
#include "core/program_state.h"
#include "models/melt/fluid_composition.h"
#include "models/melt/fluid_equilibration.h"
#include "models/melt/fluid_saturation.h"
#include "models/melt/fugacities.h"
#include "program/model_registry.h"

using namespace klv;

namespace {

// Scales the oxides to the 96.9 wt% left beside 3 wt% H2O and 0.1 wt% CO2, then converts them to
// moles of cations per 100 g. Oxygen is summed along the way, because the total also has to cover
// the water and CO2.
TAnalysis Basalt() {
    static constexpr double ox[12] = {49.5, 1.5, 15.5, 1.5, 8.5, 0.17, 8.0, 11.0, 2.8, 0.5, 0.2, 0.05};
    static constexpr int cations[12] = {1, 1, 2, 2, 1, 1, 1, 1, 2, 2, 2, 2};
    TAnalysis a = MakeEmptyAnalysis();
    a.Phase = "Melt";
    a.Name = "Basalt";
    double sum = 0;
    for (double x : ox) sum += x;
    const double dry = 100 - 3 - 0.1;
    double O = 0;
    for (int i = 1; i <= 12; ++i) {
        // Mass of the whole oxide, so Al2O3 counts two cations with 1.5 oxygens each. Val is
        // filled from 1, the two tables from 0.
        const double mw = cations[i - 1] * (Cation_AtWt[i] + Oxygen_per_Cation[i] * 16.0);
        a.Val[i] = ox[i - 1] / sum * dry * cations[i - 1] / mw;
        O += a.Val[i] * Oxygen_per_Cation[i];
    }
    // 9.008 is half of the 18.016 for H2O, which gives moles of H: 3 wt% makes 0.333 H and, two
    // lines below, 0.167 O.
    a.Volatiles[vH].value = 3 / 9.008;
    a.Volatiles[vCplus].value = 0.1 / 44.01;
    a.Volatiles[vO].value = O + 3 / 18.016 + 2 * a.Volatiles[vCplus].value;
    return a;
}

// The global pointers are set to this object's own members, so it must outlive every model call;
// the static in BM_Degassing builds it once for all five cases.
struct TWorld {
    TMoleConversions conv;
    TFugacities eos;
    TWorld() {
        FillTemplates();
        MoleConversions = &conv;
        Fugacities = &eos;
        Calc_Param.Fluid_OVerSat_Adj_factor = 0.001;
        CreateModelRegistry();
    }
};

void BM_Degassing(benchmark::State& state, const char* name) {
    static TWorld world;
    auto* m = dynamic_cast<TMixedFluidModel*>(PhaseModels(phFluid).getModelByName(name));
    Calc_Param.ModFor_Fluid_Saturation = &m->PairedSaturationModel();
    for (auto _ : state) {
        // A new assemblage for each iteration starts the path again from the undegassed melt.
        TAssemblage A;
        A.Name = "Basalt";
        A.Data.push_back(Basalt());
        double pm = 1, pf = 0;
        for (double P = 3000; P >= 100; P -= 100) {
            A.Parameters.pressure.value = P;
            // Until A holds a fluid, pressures at or above saturation are skipped: with saturation
            // at 2350 bar, the first degassing step is at 2300. Once a fluid is present, the
            // saturation search is no longer run.
            if (GetPhaseIndex(A, "Fluid") < 0 && GetSatPressureOnCopy(*m, A, -1, 1473.15, pm, false) <= P) continue;
            benchmark::DoNotOptimize(m->get_Melt_Volatiles_at_Sat(A, 1473.15, pm, pf, 1));
        }
        benchmark::DoNotOptimize(pf);
    }
}

}  // namespace

BENCHMARK_CAPTURE(BM_Degassing, Iacono, "Iacono-Marziano et al. 2012")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Degassing, Hughes, "Hughes et al. 2024")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Degassing, Dixon1995, "Dixon et al. 1995")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Degassing, VolatileCalc, "VolatileCalc 2002")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Degassing, Holloway, "Holloway & Blank 1994")->Unit(benchmark::kMillisecond);
