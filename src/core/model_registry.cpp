/*
 * Builds and frees the model sets and hands out the set of one phase. CreateModelRegistry clears
 * what is there, then fills the mineral list through CreatePhaseSet and lets the oxidation,
 * buffer, diagram and norm families add their members. PhaseModels reads that list by phase
 * number, so it works only after the build.
 */
#include "core/model_registry.h"

#include <stdexcept>

#include "engine/classif_diagrams.h"
#include "engine/norm_models.h"
#include "models/melt/buffers.h"
#include "models/melt/oxidation_models.h"
#include "models/minerals/clinopyroxene.h"
#include "models/minerals/olivine.h"
#include "models/minerals/orthopyroxene.h"
#include "models/minerals/plagioclase.h"

namespace klv {

std::vector<std::unique_ptr<TSetOfModels>> Mineral_Models;
std::unique_ptr<TSetOfModels> MeltSaturationModels;
std::unique_ptr<TSetOfModels> MeltOxidationModels;
std::unique_ptr<THash> BufferModels;
std::unique_ptr<TSetOfModels> TraceModels;
std::unique_ptr<TSetOfModels> ClassifDiagramModels;
std::unique_ptr<TSetOfModels> NORMModels;

// Five phases have a set class of their own; another phase gets a plain TSetOfModels that carries
// its long and short name. The caller owns the result.
std::unique_ptr<TSetOfModels> CreatePhaseSet(int phase) {
    if (phase == phOlivine) return std::make_unique<TModelOlivine>();
    if (phase == phPlagioclase) return std::make_unique<TModelPlagioclase>();
    if (phase == phClinopyroxene) return std::make_unique<TModelClinopyroxene>();
    if (phase == phOrthopyroxene) return std::make_unique<TModelOrthopyroxene>();
    if (phase == phPigeonite) return std::make_unique<TModelPigeonite>();
    auto set = std::make_unique<TSetOfModels>(std::string(Phase_Names[phase]),
                                              std::string(Phase_ShortNames[phase]));
    // Members are added here by each mineral family, in their listed order.
    return set;
}

void CreateModelRegistry() {
    // Without this a second call would append to the mineral list, and its size would no longer
    // equal MineralsNo.
    FreeModelRegistry();
    // Ascending order matters: phase p must land at position p - 1, where PhaseModels looks for
    // it.
    for (int phase = 1; phase <= MineralsNo; ++phase) Mineral_Models.push_back(CreatePhaseSet(phase));
    MeltSaturationModels = std::make_unique<TSetOfModels>();
    MeltOxidationModels = std::make_unique<TSetOfModels>();
    AddOxidationModels(*MeltOxidationModels);
    BufferModels = std::make_unique<THash>();
    AddBufferModels(*BufferModels);
    TraceModels = std::make_unique<TSetOfModels>();
    ClassifDiagramModels = std::make_unique<TSetOfModels>();
    AddClassifDiagramModels(*ClassifDiagramModels);
    NORMModels = std::make_unique<TSetOfModels>();
    AddNormModels(*NORMModels);
}

void FreeModelRegistry() {
    // Free in the reverse order of creation.
    NORMModels.reset();
    ClassifDiagramModels.reset();
    TraceModels.reset();
    BufferModels.reset();
    MeltOxidationModels.reset();
    MeltSaturationModels.reset();
    Mineral_Models.clear();
}

// Judges by the mineral list alone, so it already holds once the loop in CreateModelRegistry ends,
// before the other sets exist.
bool ModelRegistryCreated() { return Mineral_Models.size() == static_cast<std::size_t>(MineralsNo); }

TSetOfModels& PhaseModels(int phase) {
    // The number is checked first, so a bad phase is reported as a range error even when nothing
    // is built.
    if (phase < 1 || phase > MineralsNo) ThrowRangeError(phase, 1, MineralsNo);
    if (!ModelRegistryCreated()) throw std::logic_error("The model sets have not been created");
    return *Mineral_Models[static_cast<std::size_t>(phase - 1)];
}

}  // namespace klv
