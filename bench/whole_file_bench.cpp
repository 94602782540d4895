// A whole-file crystallisation run of 1,000 basalts through the controller,
// with the program's defaults (the default step of 0.01 %, olivine by the
// first model of its set) until 10 % has crystallised, writing its result
// files. The argument is the controller's count of analyses computed side by
// side: 1, one after another; 0, the machine's count of hardware threads.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "core/assemblage.h"
#include "core/program_state.h"
#include "program/program_defaults.h"
#include "run/calc_thread.h"

using namespace klv;

namespace {

constexpr int Basalts = 1000;

// Basalts from 8 to 12 wt% MgO, the rest of the program's default melt.
TSetOfAssemblages BasaltFile() {
    TSetOfAssemblages file;
    for (int i = 0; i < Basalts; ++i) {
        TAssemblage s = Default_Assemblage;
        s.Name = "B" + std::to_string(i + 1);
        TAnalysis& melt = s.Data.at(0);
        melt.Name = s.Name;
        melt.Val[oMgO] = 8.0 + 4.0 * (i % 101) / 100.0;
        file.push_back(std::move(s));
    }
    return file;
}

}  // namespace

static void BM_WholeFile_1000Basalts(benchmark::State& state) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "klv_bench_whole_file";
    std::filesystem::create_directories(folder);
    const std::string dir = folder.string() + "/";
    ResetProgramState();
    CreateProgramObjects();
    ApplyResetDefaults();
    ApplyProgramDefaults(dir);
    Frac_Param.stop_conditions.StopFrac = true;
    Frac_Param.stop_conditions.LastFrac = 10;
    Default_Assemblage.Stop_conditions = Frac_Param.stop_conditions;
    Options.WholeFile = true;
    DataFile_Assemblages = BasaltFile();
    const unsigned threads = static_cast<unsigned>(state.range(0));
    for (auto _ : state) {
        auto controller = std::make_unique<TKelvatunCalcThread>("Fractional");
        controller->Parallelism = threads;
        if (!StartCalculations(std::move(controller))) state.SkipWithError("The run did not start");
        WaitForCalculations();
    }
    state.counters["threads"] = threads != 0 ? threads : std::thread::hardware_concurrency();
    state.counters["analyses_per_s"] = benchmark::Counter(Basalts, benchmark::Counter::kIsIterationInvariantRate);
    FreeProgramObjects();
    ResetProgramState();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_WholeFile_1000Basalts)->Arg(1)->Arg(0)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
