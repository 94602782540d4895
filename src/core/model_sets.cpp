#include <stdexcept>

#include "core/model_registry.h"

namespace klv {

std::vector<std::unique_ptr<TSetOfModels>> Mineral_Models;
std::unique_ptr<TSetOfModels> MeltSaturationModels;
std::unique_ptr<TSetOfModels> MeltOxidationModels;
std::unique_ptr<THash> BufferModels;
std::unique_ptr<TSetOfModels> TraceModels;
std::unique_ptr<TSetOfModels> ClassifDiagramModels;
std::unique_ptr<TSetOfModels> NORMModels;

void FreeModelRegistry() {
    NORMModels.reset();
    ClassifDiagramModels.reset();
    TraceModels.reset();
    BufferModels.reset();
    MeltOxidationModels.reset();
    MeltSaturationModels.reset();
    Mineral_Models.clear();
}

bool ModelRegistryCreated() { return Mineral_Models.size() == static_cast<std::size_t>(MineralsNo); }

TSetOfModels& PhaseModels(int phase) {
    if (phase < 1 || phase > MineralsNo) ThrowRangeError(phase, 1, MineralsNo);
    if (!ModelRegistryCreated()) throw std::logic_error("The model sets have not been created");
    return *Mineral_Models[static_cast<std::size_t>(phase - 1)];
}

void BeginAnalysisOfModels() {
    for (const auto& set : Mineral_Models)
        if (set) set->BeginAnalysis();
    if (MeltSaturationModels) MeltSaturationModels->BeginAnalysis();
    if (TraceModels) TraceModels->BeginAnalysis();
}

}  // namespace klv
