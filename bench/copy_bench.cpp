/*
 * Times copy-assignment of an assemblage, with six named analyses added, onto one already equal to
 * it.
 */
#include <benchmark/benchmark.h>

#include "core/declarations.h"

using namespace klv;

static void BM_CopyAssemblage(benchmark::State& state) {
    TAssemblage src = EmptyAssemblage;
    for (int p = 0; p < 6; ++p) {
        TAnalysis a = Empty_Analysis;
        a.Phase = std::string(Phase_Names[p]);
        src.Data.push_back(a);
    }
    // Filled before timing starts, so the first pass doesn't pay for growing dst.
    TAssemblage dst = src;
    for (auto _ : state) {
        dst = src;  // reuses dst's storage: no allocation per element
        benchmark::DoNotOptimize(dst);
    }
}
BENCHMARK(BM_CopyAssemblage);
