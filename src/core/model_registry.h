#pragma once
// The program's model sets: built once at start-up, in a fixed order (some
// constructors look up members created before them), and kept until the end.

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

// Builds every set in order: the 17 mineral sets in phase order, then the
// saturation, oxidation, buffer, trace, classification and norm sets.
void CreateModelRegistry();
void FreeModelRegistry();
bool ModelRegistryCreated();

// The set of phase 1..17; raises ERangeError for another number and
// std::logic_error when the registry has not been built.
TSetOfModels& PhaseModels(int phase);

// The per-phase set of one phase, named with the phase's name and short name.
// The model families register their members here.
std::unique_ptr<TSetOfModels> CreatePhaseSet(int phase);

}  // namespace klv
