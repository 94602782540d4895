#pragma once
// The program's model sets: built once at start-up, in a fixed order (some
// constructors look up members created before them), and kept until the end.
// The sets are the vocabulary every layer uses; building them needs every
// model family and is done above the models (program/model_registry.h).

#include <memory>
#include <vector>

#include "core/model_base.h"

namespace klv {

// Position i-1 holds the set of phase i (1..17).
extern std::vector<std::unique_ptr<TSetOfModels>> Mineral_Models;
extern std::unique_ptr<TSetOfModels> MeltSaturationModels;  // 26 saturation models
extern std::unique_ptr<TSetOfModels> MeltOxidationModels;   // 13 redox models
extern std::unique_ptr<THash> BufferModels;                 // 9 oxygen buffers, keyed by name
extern std::unique_ptr<TSetOfModels> TraceModels;           // 6 trace partition models
extern std::unique_ptr<TSetOfModels> ClassifDiagramModels;  // 4 classification diagrams
extern std::unique_ptr<TSetOfModels> NORMModels;            // 4 norm schemes

// Frees every set, in the reverse order of creation.
void FreeModelRegistry();
bool ModelRegistryCreated();

// The set of phase 1..17; raises ERangeError for another number and
// std::logic_error when the registry has not been built.
TSetOfModels& PhaseModels(int phase);

// Asks every model of the mineral, saturation and trace sets to forget what it
// keeps from one call to the next (see TBaseModel::BeginAnalysis).
void BeginAnalysisOfModels();

}  // namespace klv
