// Conversions of one analysis, as the workers run them at every step. The
// loops must not touch the heap: the "allocs/iter" counter is the number of
// heap allocations per iteration and must read 0.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "core/declarations.h"
#include "core/mole_conversions.h"

using namespace klv;

namespace {

// The basalt with every trace element at 10 ppm times its number, or with
// none (as most melts of a run).
TAnalysis InputBasalt(bool Traces = true) {
    TAnalysis a = MakeEmptyAnalysis();
    a.Name = "Basalt-1";
    a.Phase = "Melt";
    const double ox[] = {49.5, 1.8, 15.2, 1.5, 8.9, 0.17, 8.1, 11.3, 2.6, 0.35, 0.22, 0.05};
    for (int i = 1; i <= ElementsNo; ++i) a.Val[i] = ox[i - 1];
    const double vol[] = {1.2, 800, 1200, 300, 400, 0, 20, 250};
    for (int v = 1; v <= VolatilesNo; ++v) a.Volatiles[v].value = vol[v - 1];
    if (Traces)
        for (int t = 1; t <= TracesNo; ++t) a.Trace_elements[t].value = 10.0 * t;
    return a;
}

std::atomic<long> HeapAllocations{0};

}  // namespace

// The benchmark program counts its heap allocations (this is the program's one
// replacement of the global allocation functions). GCC cannot see that the
// replaced new hands out malloc'ed memory.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    HeapAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

// Input form -> element form -> atoms -> output form of the melt, on a copy
// of the analysis that reuses its storage.
static void BM_WtAtomWtRoundTrip(benchmark::State& state, bool Traces) {
    TMoleConversions mc;
    const TAnalysis input = InputBasalt(Traces);
    TAnalysis a = input;
    const long before = HeapAllocations.load();
    for (auto _ : state) {
        a = input;
        mc.Convert_to_Elements(a);
        mc.sum100(a, "N/A", 0.0, "none");
        mc.wt_atom(a);
        const std::string report = mc.Convert_to_Components(a, "Melt");
        benchmark::DoNotOptimize(report.data());
        benchmark::DoNotOptimize(a);
    }
    const long allocations = HeapAllocations.load() - before;
    state.counters["allocs/iter"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    if (allocations != 0) state.SkipWithError("the round trip allocated on the heap");
}
BENCHMARK_CAPTURE(BM_WtAtomWtRoundTrip, Traces, true);
BENCHMARK_CAPTURE(BM_WtAtomWtRoundTrip, NoTraces, false);

// The normalisation every model step runs: atoms -> wt% -> sum 100 -> atoms.
static void BM_Renormalise(benchmark::State& state, bool Traces) {
    TMoleConversions mc;
    TAnalysis a = InputBasalt(Traces);
    mc.Convert_to_Elements(a);
    mc.wt_atom(a);
    const long before = HeapAllocations.load();
    for (auto _ : state) {
        mc.atom_wt(a);
        mc.sum100(a, "N/A", 0.0, "none");
        mc.wt_atom(a);
        benchmark::DoNotOptimize(a);
    }
    const long allocations = HeapAllocations.load() - before;
    state.counters["allocs/iter"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    if (allocations != 0) state.SkipWithError("the normalisation allocated on the heap");
}
BENCHMARK_CAPTURE(BM_Renormalise, Traces, true);
BENCHMARK_CAPTURE(BM_Renormalise, NoTraces, false);

// Element wt% to atoms and back, the conversion each model call starts and
// ends with.
static void BM_WtAtom(benchmark::State& state, bool Traces) {
    TMoleConversions mc;
    TAnalysis a = InputBasalt(Traces);
    mc.Convert_to_Elements(a);
    for (auto _ : state) {
        mc.wt_atom(a);
        benchmark::DoNotOptimize(a);
        mc.atom_wt(a);
        benchmark::DoNotOptimize(a);
    }
}
BENCHMARK_CAPTURE(BM_WtAtom, Traces, true);
BENCHMARK_CAPTURE(BM_WtAtom, NoTraces, false);
