// Reading fields that do not read whole: a number field of n digits beyond
// the double range, and a data line that runs on with n empty cells. Both
// must grow linearly with n.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "core/number_utils.h"
#include "core/program_state.h"
#include "files/data_file.h"

using namespace klv;

namespace {

void BM_ReadEditNumberLongField(benchmark::State& state) {
    const std::string digits(static_cast<std::size_t>(state.range(0)), '9');
    for (auto _ : state) {
        const TEditNumber r = ReadEditNumber(digits, '.', false, 0, 100);
        benchmark::DoNotOptimize(r.value);
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ReadEditNumberLongField)->RangeMultiplier(10)->Range(1000, 1'000'000)->Complexity(benchmark::oN);

void BM_ReadDataFileWideLine(benchmark::State& state) {
    const auto path =
        std::filesystem::temp_directory_path() / ("klv_wide_line_bench_" + std::to_string(::getpid()) + ".csv");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        // Two lines with as many empty cells each: a single line with more
        // fields than the header could be a number cut at a decimal comma,
        // and is refused.
        const std::string cells(static_cast<std::size_t>(state.range(0)), ',');
        out << "Name,SiO2,FeO,MgO,CaO\r\ns1,50,9,8,11" << cells << "\r\ns2,51,9,8,12" << cells << "\r\n";
    }
    ResetProgramState();
    Options.CSV_Delimiter = ',';
    Options.DecimalSeparator = '.';
    for (auto _ : state) {
        const bool ok = ReadDataFile(path.string());
        if (!ok || DataFile_Assemblages.size() != 2) {
            state.SkipWithError("the data file was not read");
            break;
        }
    }
    state.SetComplexityN(state.range(0));
    std::remove(path.c_str());
}
BENCHMARK(BM_ReadDataFileWideLine)
    ->RangeMultiplier(10)
    ->Range(1000, 1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
