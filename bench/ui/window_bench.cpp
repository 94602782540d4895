// The main window under load, offscreen:
//  - the results pane fed by a calculation thread: 100,000 report lines
//    handed over from a thread of their own, until the last is in the pane;
//  - a whole-file crystallisation run of five basalts (olivine, plagioclase
//    and clinopyroxene, to 50 % in steps of 0.1 %) started from the window,
//    and the same run without a window.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

#include "core/model_registry.h"
#include "core/program_state.h"
#include "core/window_link.h"
#include "files/data_file.h"
#include "run/calc_thread.h"
#include "ui/main_window.h"
#include "ui/startup.h"

using namespace klv;

namespace {

namespace fs = std::filesystem;

// The window of the benchmarks, started as the program starts, in a scratch
// folder that receives the result files.
struct TBenchWindow {
    fs::path home = fs::current_path();
    fs::path dir;
    std::unique_ptr<Tfrm_main> window;

    TBenchWindow() {
        dir = fs::temp_directory_path() / ("klv_window_bench_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::current_path(dir);
        window = StartProgram([](Tfrm_main& w) {
            TWindowDialogs quiet;
            quiet.Information = [](const QString&) {};
            quiet.AbortOrIgnore = [](const QString&) { return false; };
            quiet.YesNo = [](const QString&) { return false; };
            quiet.OpenFileName = [](const TFileDialogRequest&) { return QString(); };
            quiet.SaveFileName = [](const TFileDialogRequest&) { return QString(); };
            w.SetDialogs(quiet);
        });
        window->show();
        QCoreApplication::processEvents();
    }
    ~TBenchWindow() {
        window->close();
        EndProgram(std::move(window));
        fs::current_path(home);
        fs::remove_all(dir);
    }
    QPlainTextEdit* Results() const { return window->Control<QPlainTextEdit>("txt_output"); }
};

TBenchWindow* BenchWindow = nullptr;  // started by the first benchmark, ended by main

TBenchWindow& Window() {
    if (BenchWindow == nullptr) BenchWindow = new TBenchWindow;
    return *BenchWindow;
}

// Serves the window's events until Done() holds.
template <class F>
void ServeUntil(F&& Done) {
    while (!Done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

}  // namespace

// ---- the results pane ---------------------------------------------------------------------

// Arg 1: the pane follows the output; 0: it keeps its place.
static void BM_ResultsPane_100000LinesFromAThread(benchmark::State& state) {
    TBenchWindow& w = Window();
    constexpr int Lines = 100000;
    // A report line of usual length.
    const std::string line =
        "  12.300   1183.45   0.0123   50.123  1.234  15.678  1.234   8.901  0.178   9.876  11.234  2.345";
    w.window->follow_output = state.range(0) != 0;
    QPlainTextEdit* pane = w.Results();
    for (auto _ : state) {
        state.PauseTiming();
        w.window->Clear_ResultsClick();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        std::atomic<bool> done{false};
        std::thread worker([&] {
            for (int i = 0; i < Lines; ++i) WindowLink().AddLineToOutput(line);
            done = true;
        });
        ServeUntil([&] { return done.load() && pane->blockCount() >= Lines; });
        worker.join();
    }
    state.counters["lines_per_s"] =
        benchmark::Counter(static_cast<double>(Lines), benchmark::Counter::kIsIterationInvariantRate);
    w.window->Clear_ResultsClick();
    w.window->follow_output = true;
}
BENCHMARK(BM_ResultsPane_100000LinesFromAThread)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- a whole-file run from the window and without it ----------------------------------------

namespace {

// Five basalts, crystallising olivine, plagioclase and clinopyroxene until
// 50 % of the melt has crystallised, in steps of 0.1 %.
void PrepareFiveBasalts(TBenchWindow& w) {
    const fs::path file = w.dir / "basalts.csv";
    {
        std::ofstream out(file, std::ios::binary);
        out << "Name,SiO2,TiO2,Al2O3,FeO,MnO,MgO,CaO,Na2O,K2O,P2O5\r\n"
               "MORB,50.50,1.40,15.50,9.60,0.17,8.20,11.40,2.60,0.15,0.13\r\n"
               "Tholeiite,49.80,2.40,13.50,11.20,0.17,8.60,10.80,2.30,0.45,0.25\r\n"
               "HighAl,49.20,0.90,17.80,8.90,0.16,8.00,11.60,2.70,0.30,0.14\r\n"
               "Picritic,48.20,1.10,13.20,10.80,0.18,13.50,10.20,2.00,0.25,0.12\r\n"
               "AlkaliBasalt,47.50,2.80,15.20,11.00,0.18,7.80,10.20,3.30,1.20,0.60\r\n";
    }
    if (!ReadDataFile(file.string())) throw std::runtime_error("the basalts did not load");
    Options.DataFromFile = true;
    Options.DatafileName = file.string();
    Options.WholeFile = true;
    Frac_Param.CalcStep = 0.1;
    Frac_Param.stop_conditions.LastFrac = 50;
    Frac_Param.stop_conditions.StopFrac = true;
    Default_Assemblage.Stop_conditions.LastFrac = 50;
    Default_Assemblage.Stop_conditions.StopFrac = true;
    Fractionation_Models[phPlagioclase] = PhaseModels(phPlagioclase).getModelByName("Ariskin et al. 1993");
    Fractionation_Models[phClinopyroxene] = PhaseModels(phClinopyroxene).getModelByName("Ariskin et al. 1993");
    w.window->UpdateComponents(false);
}

}  // namespace

// One run with the window and one without in each iteration, in turn, so
// that both meet the same machine; the figures are their mean times and the
// ratio of the two (the window's time runs from the press of the start
// button until the window is idle again with every line in the pane).
static void BM_FiveBasalts_WindowAgainstNoWindow(benchmark::State& state) {
    TBenchWindow& w = Window();
    PrepareFiveBasalts(w);

    // Without a window: the library with a link that only counts the lines.
    struct TCountingLink final : TWindowLink {
        std::atomic<int> lines{0};
        void AddLineToOutput(const std::string&) override { ++lines; }
        void AddLineToDebugOutput(const std::string&) override {}
        void ShowLineMessage(const std::string&) override {}
        TAbortIgnore AskAbortOrIgnore(const std::string&) override { return TAbortIgnore::Ignore; }
        void AppendLogLine(const std::string&) override {}
    } counting;
    const auto withoutWindow = [&] {
        TWindowLink* windowLink = InstallWindowLink(&counting);
        counting.lines = 0;
        if (!StartCalculations("Fractional")) throw std::runtime_error("no run");
        WaitForCalculations();
        InstallWindowLink(windowLink);
        return counting.lines.load();
    };
    // From the window: the start button's press, then the window's own event
    // loop, as the program runs it, until the run has ended.
    const auto fromWindow = [&] {
        w.window->Clear_ResultsClick();
        QEventLoop loop;
        const auto quit = QObject::connect(w.window.get(), &Tfrm_main::runFinished, &loop, &QEventLoop::quit);
        w.window->start_calculationsMouseDown();
        if (w.window->RunActive()) loop.exec();
        QObject::disconnect(quit);
        return w.Results()->blockCount();
    };

    std::vector<double> windowMs, plainMs;
    int windowLines = 0, plainLines = 0;
    for (auto _ : state) {
        const bool windowFirst = windowMs.size() % 2 == 0;
        for (int k = 0; k < 2; ++k) {
            const bool window = (k == 0) == windowFirst;
            const auto t0 = std::chrono::steady_clock::now();
            if (window)
                windowLines = fromWindow();
            else
                plainLines = withoutWindow();
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            (window ? windowMs : plainMs).push_back(ms);
        }
    }
    const auto mean = [](const std::vector<double>& v, std::size_t from) {
        double sum = 0;
        for (std::size_t i = from; i < v.size(); ++i) sum += v[i];
        return v.size() > from ? sum / static_cast<double>(v.size() - from) : 0.0;
    };
    // The first run from the window after start-up is reported apart: it
    // has been seen to take several times as long as the later ones.
    state.counters["window_ms"] = mean(windowMs, 0);
    state.counters["no_window_ms"] = mean(plainMs, 0);
    state.counters["ratio"] = mean(windowMs, 0) / mean(plainMs, 0);
    state.counters["first_window_ms"] = windowMs.front();
    state.counters["ratio_after_first"] = mean(windowMs, 1) / mean(plainMs, 1);
    state.counters["report_lines"] = windowLines;
    if (windowLines != plainLines) state.SkipWithError("the two runs reported different line counts");
    w.window->Clear_ResultsClick();
}
BENCHMARK(BM_FiveBasalts_WindowAgainstNoWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete BenchWindow;
    return 0;
}
