/*
 * Decides which group of model sets a thread works on. A thread-local pointer names the installed
 * group, and null means the program's group. The global names hold no sets themselves: each use
 * goes through ThreadModelSets, so the same name can reach different sets on different threads.
 */
#include <stdexcept>

#include "core/model_registry.h"

namespace klv {

namespace {

TModelSets ProgramSets;
thread_local TModelSets* InstalledSets = nullptr;

}  // namespace

TModelSets::~TModelSets() { Free(); }

void TModelSets::Free() {
    NORMModels.reset();
    ClassifDiagramModels.reset();
    TraceModels.reset();
    BufferModels.reset();
    MeltOxidationModels.reset();
    MeltSaturationModels.reset();
    Mineral_Models.clear();
}

TModelSets& ProgramModelSets() { return ProgramSets; }

TModelSets& ThreadModelSets() { return InstalledSets != nullptr ? *InstalledSets : ProgramSets; }

// Keeps the earlier pointer, so scopes nest: the inner one gives way to the outer group, and the
// outermost to null. Sets must outlive the scope, which has to end on the thread that began it.
TScopedModelSets::TScopedModelSets(TModelSets& Sets) : previous_(InstalledSets) { InstalledSets = &Sets; }

TScopedModelSets::~TScopedModelSets() { InstalledSets = previous_; }

TThreadMineralSets Mineral_Models;
TThreadSet<TSetOfModels, &TModelSets::MeltSaturationModels> MeltSaturationModels;
TThreadSet<TSetOfModels, &TModelSets::MeltOxidationModels> MeltOxidationModels;
TThreadSet<THash, &TModelSets::BufferModels> BufferModels;
TThreadSet<TSetOfModels, &TModelSets::TraceModels> TraceModels;
TThreadSet<TSetOfModels, &TModelSets::ClassifDiagramModels> ClassifDiagramModels;
TThreadSet<TSetOfModels, &TModelSets::NORMModels> NORMModels;

void FreeModelRegistry() { ThreadModelSets().Free(); }

bool ModelRegistryCreated() { return Mineral_Models.size() == static_cast<std::size_t>(MineralsNo); }

// The reference belongs to the calling thread's group and dangles once that group is freed.
TSetOfModels& PhaseModels(int phase) {
    if (phase < 1 || phase > MineralsNo) ThrowRangeError(phase, 1, MineralsNo);
    if (!ModelRegistryCreated()) throw std::logic_error("The model sets have not been created");
    return *Mineral_Models[static_cast<std::size_t>(phase - 1)];
}

void BeginAnalysisOfModels() {
    // Empty slots are skipped, so calling this before the sets are built does nothing.
    for (const auto& set : Mineral_Models)
        if (set) set->BeginAnalysis();
    if (MeltSaturationModels) MeltSaturationModels->BeginAnalysis();
    if (TraceModels) TraceModels->BeginAnalysis();
}

}  // namespace klv
