// The norm and the classification of 10,000 analyses: each norm scheme and
// each diagram on its own, and the two workers (report lines to a window
// link that drops them, no result files) as a run drives them per analysis.

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "core/assemblage.h"
#include "core/mole_conversions.h"
#include "program/program_defaults.h"
#include "core/program_state.h"
#include "engine/classif_diagrams.h"
#include "engine/classif_thread.h"
#include "engine/norm_models.h"
#include "engine/norm_thread.h"

using namespace klv;

namespace {

// Sizes the input and also scales the item counts, so the reported items per second are analyses
// per second.
constexpr int Analyses = 10000;

// Volcanic rocks from picrobasalt to rhyolite: a basalt and a rhyolite mixed
// in random proportions, with some scatter of the alkalis.
std::vector<TAnalysis> InputAnalyses() {
    const double basalt[12] = {48, 2, 15, 3, 8, 0.18, 9, 11, 2.8, 0.8, 0.3, 0.05};
    const double rhyolite[12] = {74, 0.2, 13, 0.6, 1.2, 0.05, 0.3, 1.1, 3.9, 4.6, 0.05, 0};
    // The fixed seed gives every benchmark the same rocks. Each analysis takes three draws in a
    // fixed order (mixing share, Na2O, K2O); adding or moving a draw changes all the analyses
    // after it.
    std::mt19937 random(42);
    std::uniform_real_distribution<double> mix(0, 1), scatter(0.8, 1.2);
    std::vector<TAnalysis> list;
    list.reserve(Analyses);
    for (int n = 0; n < Analyses; ++n) {
        TAnalysis a = NewAnalysis("Melt", std::string("R").append(std::to_string(n)));
        const double f = mix(random);
        // Val counts from 1 and the two arrays from 0, and ElementsNo must not exceed their 12
        // values. A share of f = 0.5 turns the first values, 48 and 74, into 61.
        for (int i = 1; i <= ElementsNo; ++i) a.Val[i] = basalt[i - 1] * (1 - f) + rhyolite[i - 1] * f;
        // Applied after mixing, each alkali with its own factor, up to 20 % either way; the total
        // is not normalised again, so it shifts a little.
        a.Val[oNa2O] *= scatter(random);
        a.Val[oK2O] *= scatter(random);
        list.push_back(a);
    }
    return list;
}

// Takes the list by value and converts that copy, first to elements and then to atoms; keep the
// two calls in this order. The scheme and diagram benchmarks call it before their loops, so the
// conversion is not in their times.
std::vector<TAnalysis> InAtoms(std::vector<TAnalysis> list) {
    TMoleConversions conv;
    for (TAnalysis& a : list) {
        conv.Convert_to_Elements(a);
        conv.wt_atom(a);
    }
    return list;
}

// Sets the program up for the length of one benchmark and takes it down at the end. Declare it
// before anything that looks up a model: the sets must exist by then, and as the first local it is
// destroyed last. The volatiles are chosen after the defaults are applied, so the defaults cannot
// replace them.
struct TProgram {
    TProgram() {
        CreateProgramObjects();
        ApplyProgramDefaults("./");
        Selected_Volatiles = {vO};
        TakeRunSettings();
    }
    ~TProgram() { FreeProgramObjects(); }
};

// Times one scheme over the whole list. The model computes on a copy, which leaves the input the
// same for every pass; the copying is inside the measured time. An analysis that ends in
// FatalError is passed over but still counts as an item.
void BM_NormScheme(benchmark::State& state, std::string_view scheme) {
    TProgram program;
    auto* model = dynamic_cast<TNORMModel*>(NORMModels->getByName(scheme));
    const std::vector<TAnalysis> atoms = InAtoms(InputAnalyses());
    std::string message;
    TAnalysis work;
    for (auto _ : state) {
        for (const TAnalysis& a : atoms) {
            work = a;
            try {
                model->Compute_Norm(work, message);
            } catch (const FatalError&) {
            }
        }
        benchmark::DoNotOptimize(model->NormResult.data());
    }
    // A pass of 20 ms, for example, shows as 500,000 items per second.
    state.SetItemsProcessed(state.iterations() * Analyses);
}
// The second argument only names the benchmark, as in BM_NormScheme/LeMaitre; the third is the
// name by which the scheme is looked up.
BENCHMARK_CAPTURE(BM_NormScheme, LeMaitre, NormName_LeMaitre)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NormScheme, KelvatunDefault, NormName_KelvatunDefault)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NormScheme, Verma, NormName_Verma)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NormScheme, Tetrahedron, NormName_Tetrahedron)->Unit(benchmark::kMillisecond);

// Unlike the norm, a diagram is handed the listed analysis itself, with no copy made first; class,
// message and result go to variables reused from one analysis to the next.
void BM_Diagram(benchmark::State& state, std::string_view diagram) {
    TProgram program;
    auto* model = dynamic_cast<TClassif_DiagramModel*>(ClassifDiagramModels->getByName(diagram));
    const std::vector<TAnalysis> atoms = InAtoms(InputAnalyses());
    std::string cls, message;
    TAnalysis res;
    for (auto _ : state) {
        for (const TAnalysis& a : atoms) benchmark::DoNotOptimize(model->Get_Name(a, cls, message, res));
    }
    state.SetItemsProcessed(state.iterations() * Analyses);
}
BENCHMARK_CAPTURE(BM_Diagram, TAS_Middlemost, DiagramName_TAS_Middlemost)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Diagram, TAS_LeMaitre, DiagramName_TAS_LeMaitre)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Diagram, K2O_LeMaitre, DiagramName_K2O_LeMaitre)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Diagram, K2O_Rickwood, DiagramName_K2O_Rickwood)->Unit(benchmark::kMillisecond);

// The workers on the calling thread, one per analysis as a run makes them.
void BM_NormWorkers(benchmark::State& state) {
    TProgram program;
    const std::vector<TAnalysis> input = InputAnalyses();
    // Captured once, after TProgram has applied the defaults, and handed to each worker alike.
    const TRunSettings settings = CaptureRunSettings();
    for (auto _ : state) {
        // The workers get the analyses as InputAnalyses makes them, without InAtoms. Creating and
        // destroying each worker is part of the measured time.
        for (const TAnalysis& a : input) {
            TNORMThread worker;
            worker.RunSettings = settings;
            worker.Volatile_active_local = {vO};
            worker.Melt = a;
            worker.RunHere();
        }
    }
    state.SetItemsProcessed(state.iterations() * Analyses);
}
BENCHMARK(BM_NormWorkers)->Unit(benchmark::kMillisecond);

void BM_ClassifWorkers(benchmark::State& state) {
    TProgram program;
    // Takes every diagram of the set except the one at index 1. The list has to be filled before
    // CaptureRunSettings below, so that the captured settings hold it.
    for (int i = 0; i < ClassifDiagramModels->count(); ++i)
        if (i != 1)
            Frac_Param.ClassifDiagram.ModFor_ClassifDiagram.push_back(
                dynamic_cast<TClassif_DiagramModel*>(ClassifDiagramModels->item(i)));
    const std::vector<TAnalysis> input = InputAnalyses();
    const TRunSettings settings = CaptureRunSettings();
    for (auto _ : state) {
        for (const TAnalysis& a : input) {
            TClassifThread worker;
            worker.RunSettings = settings;
            worker.Melt = a;
            worker.RunHere();
        }
    }
    state.SetItemsProcessed(state.iterations() * Analyses);
}
BENCHMARK(BM_ClassifWorkers)->Unit(benchmark::kMillisecond);

}  // namespace
