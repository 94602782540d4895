// Whole runs through the controller that write their result files into a
// scratch folder: a crystallisation of a data file of analyses, each written
// at every step, and a cooling-rate run of a melt inclusion. The same runs
// without result files (ExportFile off) compute the same, so the difference
// of the two is what the files cost; the "rows" counter is the lines the
// run's result files hold. Instruction counts, which are repeatable, come
// from running one of them under callgrind:
//
//   valgrind --tool=callgrind --callgrind-out-file=/dev/null \
//       build/release/bench/kelvatun_bench --benchmark_filter='BM_ResultRows_Frac/1$' --benchmark_min_time=0
//
// and the same with /0 (no files); the difference over the rows is the
// instructions a row costs.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "bench_support.h"
#include "core/window_link.h"
#include "run/calc_thread.h"

using namespace klv;
using namespace klv::bench;
namespace fs = std::filesystem;

namespace {

// A window that takes every line and answers every question with its default.
struct TQuietWindow : TWindowLink {
    void AddLineToOutput(const std::string&) override {}
    void AddLineToDebugOutput(const std::string&) override {}
    void ShowLineMessage(const std::string&) override {}
    TAbortIgnore AskAbortOrIgnore(const std::string&) override { return TAbortIgnore::Abort; }
    void AppendLogLine(const std::string&) override {}
};

// A scratch folder, removed with what it holds.
struct TScratch {
    fs::path path;
    TScratch() {
        std::string name = (fs::temp_directory_path() / "klv_bench_XXXXXX").string();
        if (::mkdtemp(name.data()) != nullptr) path = name;
    }
    ~TScratch() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    void Empty() const {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(path, ec)) fs::remove_all(entry.path(), ec);
    }
    long Lines() const {
        long lines = 0;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(path, ec)) {
            std::FILE* f = std::fopen(entry.path().c_str(), "rb");
            if (f == nullptr) continue;
            for (int c; (c = std::fgetc(f)) != EOF;) lines += c == '\n';
            std::fclose(f);
        }
        return lines;
    }
};

TAnalysis Morb(const std::string& Name) {
    constexpr double oxides[12] = {50.50, 1.40, 15.20, 1.10, 8.60, 0.17, 8.20, 11.40, 2.70, 0.15, 0.13, 0.05};
    TAnalysis melt = MeltOf(Name, oxides);
    melt.Phase = "Melt";
    return melt;
}

// Olivine ("Ford et al. 1983") the only mineral, QFM, a row at every step of
// 0.5 % to 5 %, element and cumulate tables written, in Folder.
void RunSettingsIn(const fs::path& Folder, bool Files) {
    TParameters& p = Frac_Param;
    p.CalcStep = 0.5;
    ApplyDefaultAccuracies(p);
    p.fugacity.buffer = true;
    p.fugacity.ModFor_Fe_Oxidation =
        dynamic_cast<TOxidationModel*>(MeltOxidationModels->getByName(TModelOxidation_Borisov2018::ModelName));
    p.fugacity.ModFor_S_Oxidation =
        dynamic_cast<TOxidationModel*>(MeltOxidationModels->getByName(TModelOxidation_Oneill2022::ModelName));
    p.fugacity.NBuf = FindBuffer("QFM");
    p.output_conditions.IntofFrac = 0.5;
    p.output_conditions.OutputFrac = true;
    p.stop_conditions.LastFrac = 5;
    p.stop_conditions.StopFrac = true;
    p.OlivModels.Kd = 0.3;
    p.OlivModels.CForKd = -1.204;
    Options.ReferenceBuffer = "QFM";
    Options.CSV_Delimiter = ';';
    Options.DecimalSeparator = ',';
    Options.ExportFile = Files;
    Options.WholeFile = true;
    Options.OutputElementsToFiles = true;
    Options.OutputCumulateToFiles = true;
    Options.Initial_Dir = Folder.string() + "/";
    Options.Default_prefix = "Klv_Otpt";
    for (int i = 1; i <= MineralsNo; ++i) {
        SetofMineralOptions[i].Frac_Percent = 100;
        for (int e = 1; e <= ModelElementsNo; ++e) SetofMineralOptions[i].TraceCalcMethod[e] = "Kd";
    }
    Fractionation_Models[phOlivine] = PhaseModels(phOlivine).getModelByName(TModelOlivine_Ford1983::Name);
    Selected_Volatiles = {vO};
    Selected_Traces.clear();
    Default_Assemblage.Name = "MORB";
    Default_Assemblage.Data = {Morb("MORB")};
    DataFile_Assemblages.clear();
    for (int k = 1; k <= 8; ++k) {
        TAssemblage s;
        s.Name = "S" + std::to_string(k);
        s.Data = {Morb(s.Name)};
        DataFile_Assemblages.push_back(s);
    }
    // A 50 micron inclusion cooled by 30 C in steps of 0.002 at 100 C/day.
    Profile_Assemblage.Name = "MI-7";
    Profile_Assemblage.Data = {Morb("MI-7")};
    TProfileParameters& pc = p.profile_conditions;
    pc.Cool_int = 30;
    pc.size = 50;
    pc.step = 0.002;
    pc.Reeq_Perc = 20;
    pc.Cool_Rate = 100;
    pc.T_reheat = 1300;
}

void RunOnce(const char* Calculation, unsigned Threads) {
    auto controller = std::make_unique<TKelvatunCalcThread>(Calculation, nullptr);
    controller->Parallelism = Threads;
    if (StartCalculations(std::move(controller))) WaitForCalculations();
}

void ResultRows(benchmark::State& state, const char* Calculation) {
    TBenchWorld world;
    TScratch scratch;
    TQuietWindow window;
    TScopedWindowLink link(window);
    const bool files = state.range(0) != 0;
    FillTemplates();
    ApplyResetDefaults();
    RunSettingsIn(scratch.path, files);
    long lines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        scratch.Empty();
        state.ResumeTiming();
        RunOnce(Calculation, 1);
        state.PauseTiming();
        lines = scratch.Lines();
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(lines);
}

}  // namespace

static void BM_ResultRows_Frac(benchmark::State& state) { ResultRows(state, "Fractional"); }
BENCHMARK(BM_ResultRows_Frac)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

static void BM_ResultRows_CoolingRate(benchmark::State& state) { ResultRows(state, "Profile_CR"); }
BENCHMARK(BM_ResultRows_CoolingRate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
