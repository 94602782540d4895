// The fluid equations of state and the sulfur fugacity coefficients, as the
// saturation searches call them many times per step.

#include <benchmark/benchmark.h>

#include "models/melt/fugacities.h"
#include "models/minerals/trace_models.h"

using namespace klv;

namespace {

// One constant object serves every benchmark below that calls a member, so its construction is
// never timed.
const TFugacities Eos;

void BM_fCO2_HB94(benchmark::State& state) {
    double P = 500;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Eos.fCO2_HB94(P, 1473.15));
        // Sweeps the pressure so that the calls don't repeat a single argument: 500, 537 and so on
        // up to 9010, the first value above 9000, then back to 500. That makes 231 different
        // pressures.
        P = P > 9000 ? 500 : P + 37;
    }
}
BENCHMARK(BM_fCO2_HB94);

void BM_MRK_H2O_HB94(benchmark::State& state) {
    double P = 500;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Eos.MRK_H2O_HB94(P, 1473.15));
        P = P > 9000 ? 500 : P + 37;
    }
}
BENCHMARK(BM_MRK_H2O_HB94);

void BM_Holland91_H2O(benchmark::State& state) {
    // Built before the loop, so that making the string is not part of the timed call.
    const std::string water = "H2O";
    double P = 500;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Eos.y_Holland91_Hughes24(P, 1473.15, water));
        P = P > 9000 ? 500 : P + 37;
    }
}
BENCHMARK(BM_Holland91_H2O);

void BM_ShiSaxena_CO2(benchmark::State& state) {
    const std::string co2 = "CO2";
    double P = 500;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Eos.y_ShiSax92_Hughes24(P, 1473.15, co2));
        P = P > 9000 ? 500 : P + 37;
    }
}
BENCHMARK(BM_ShiSaxena_CO2);

void BM_OH_HB94(benchmark::State& state) {
    double X = 0.01;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Eos.get_OH_HB94(X, 0.403, 15.333, 10.894));
        // Only X varies, from 0.01 to about 0.301 in 98 values; the other three arguments stay
        // fixed.
        X = X > 0.3 ? 0.01 : X + 0.003;
    }
}
BENCHMARK(BM_OH_HB94);

void BM_Ding2023_PhiH2O(benchmark::State& state) {
    double P = 500;
    for (auto _ : state) {
        // A free function, so unlike the others it does not go through Eos.
        benchmark::DoNotOptimize(Ding2023_PhiH2O(P, 1473.15));
        P = P > 9000 ? 500 : P + 37;
    }
}
BENCHMARK(BM_Ding2023_PhiH2O);

}  // namespace
