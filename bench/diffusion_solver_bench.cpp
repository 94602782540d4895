// The diffusion solver on the largest grid: 39,999 points, 10,000 time steps
// per iteration; reports grid-point updates per second.

#include <benchmark/benchmark.h>

#include "engine/diffusion_profile.h"

namespace {

void BM_DiffusionSolver(benchmark::State& state) {
    using namespace klv;
    const int N = 39999;
    const long steps = 10000;
    TDiffusionSolver s;
    s.N = N;
    s.dx = 0.25;
    s.D = 1.0;
    // With dx 0.25 and D 1 this is 0.03125, so D*dt/dx^2 is exactly 0.5, the stability limit of a
    // simple explicit scheme.
    s.dt = s.dx * s.dx / (2 * s.D);
    s.R = 50;
    s.DensMelt = 2.7;
    s.DensRim = 3.3;
    s.FeO_rim0 = 14;
    s.FeO_rim100 = 10;
    s.FeO_melt0 = 9;
    s.FeO_melt100 = 7;
    s.M0 = s.MeltMass(9);
    s.M100 = s.MeltMass(7);
    for (int k = 1; k <= N; ++k) {
        s.x[k] = s.R + (k - 1) * s.dx;
        // Falls from 13.6 at the first point to 10 at the tenth, so it meets the flat part without
        // a jump.
        s.y[k] = k < 11 ? 14 - 0.4 * k : 10;
    }
    for (auto _ : state) {
        state.PauseTiming();
        // Set up with the clock stopped, so that only the steps are timed.
        s.Prepare(s.MeltMass(9), s.HostMass(s.y));
        state.ResumeTiming();
        for (long i = 0; i < steps; ++i) s.Step();
        benchmark::DoNotOptimize(s.H);
    }
    // About 400 million updates per iteration; the 64-bit iteration count comes first and keeps
    // the product from overflowing a 32-bit long.
    state.SetItemsProcessed(state.iterations() * steps * N);
}

BENCHMARK(BM_DiffusionSolver)->Unit(benchmark::kMillisecond);

}  // namespace
