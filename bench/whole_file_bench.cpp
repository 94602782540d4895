// A whole-file crystallisation run of basalts through the controller, with
// the program's defaults (the default step of 0.01 %, olivine by the first
// model of its set), writing its result files.
//
//  - BM_WholeFile_1000Basalts/<threads>: 1,000 basalts until 10 % has
//    crystallised;
//  - BM_WholeFile_To50Percent/<threads>/<basalts>: until 50 % has
//    crystallised, over the first 1,000 or 100 basalts of the same file (the
//    100 give a shorter run of a code that computes one analysis at a time).
//    With olivine the only mineral, these basalts cannot reach 50 %: each
//    analysis ends between about 27 and 33 %, where olivine can no longer
//    crystallise, as it does in the window.
//  - BM_WholeFile_OlPlCpx_To50Percent/<threads>/<basalts>: the same with
//    olivine, plagioclase and clinopyroxene, each by its default model, until
//    50 % has crystallised.
//
// <threads> is the controller's count of analyses computed side by side: 1,
// one after another; 0, the machine's count of hardware threads. Run one
// benchmark at a time with --benchmark_filter, for instance
//   kelvatun_bench --benchmark_filter='BM_WholeFile_To50Percent/0/1000$'

#include <benchmark/benchmark.h>

#include <charconv>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "core/assemblage.h"
#include "core/program_state.h"
#include "program/program_defaults.h"
#include "bench_support.h"
#include "run/calc_thread.h"

using namespace klv;

namespace {

constexpr int FileBasalts = 1000;

// Basalts from 8 to 12 wt% MgO, the rest of the program's default melt.
TSetOfAssemblages BasaltFile(int Count) {
    TSetOfAssemblages file;
    for (int i = 0; i < Count; ++i) {
        TAssemblage s = Default_Assemblage;
        char name[16] = "B";
        s.Name.assign(name, std::to_chars(name + 1, name + sizeof name, i + 1).ptr);
        TAnalysis& melt = s.Data.at(0);
        melt.Name = s.Name;
        melt.Val[oMgO] = 8.0 + 4.0 * (i % 101) / 100.0;
        file.push_back(std::move(s));
    }
    return file;
}

// Runs the first Basalts of the file until LastFrac % has crystallised, with
// plagioclase and clinopyroxene beside olivine when ThreeSilicates is set.
void RunWholeFile(benchmark::State& state, unsigned Threads, double LastFrac, int Basalts,
                  bool ThreeSilicates = false) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "klv_bench_whole_file";
    std::filesystem::create_directories(folder);
    const std::string dir = folder.string() + "/";
    ResetProgramState();
    CreateProgramObjects();
    ApplyResetDefaults();
    ApplyProgramDefaults(dir);
    Frac_Param.stop_conditions.StopFrac = true;
    Frac_Param.stop_conditions.LastFrac = LastFrac;
    Default_Assemblage.Stop_conditions = Frac_Param.stop_conditions;
    Options.WholeFile = true;
    if (ThreeSilicates)
        for (int phase : {phPlagioclase, phClinopyroxene}) Fractionation_Models[phase] = DefaultModelOf(phase);
    DataFile_Assemblages = BasaltFile(Basalts);
    for (auto _ : state) {
        auto controller = std::make_unique<TKelvatunCalcThread>("Fractional");
        controller->Parallelism = Threads;
        if (!StartCalculations(std::move(controller))) state.SkipWithError("The run did not start");
        WaitForCalculations();
    }
    state.counters["threads"] = Threads != 0 ? Threads : std::thread::hardware_concurrency();
    state.counters["analyses"] = Basalts;
    state.counters["analyses_per_s"] = benchmark::Counter(Basalts, benchmark::Counter::kIsIterationInvariantRate);
    FreeProgramObjects();
    ResetProgramState();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

}  // namespace

static void BM_WholeFile_1000Basalts(benchmark::State& state) {
    RunWholeFile(state, static_cast<unsigned>(state.range(0)), 10, FileBasalts);
}
BENCHMARK(BM_WholeFile_1000Basalts)->Arg(1)->Arg(0)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

static void BM_WholeFile_To50Percent(benchmark::State& state) {
    RunWholeFile(state, static_cast<unsigned>(state.range(0)), 50, static_cast<int>(state.range(1)));
}
BENCHMARK(BM_WholeFile_To50Percent)
    ->ArgsProduct({{1, 0}, {FileBasalts, 100}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

static void BM_WholeFile_OlPlCpx_To50Percent(benchmark::State& state) {
    RunWholeFile(state, static_cast<unsigned>(state.range(0)), 50, static_cast<int>(state.range(1)), true);
}
BENCHMARK(BM_WholeFile_OlPlCpx_To50Percent)
    ->ArgsProduct({{1, 0}, {FileBasalts, 100}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
