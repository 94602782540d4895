#pragma once
// Building the program's model sets (core/model_registry.h): this is the one
// place that knows every model family.

#include <memory>

#include "core/model_registry.h"

namespace klv {

// Builds every set in order: the 17 mineral sets in phase order, then the
// saturation, oxidation, buffer, trace, classification and norm sets.
void CreateModelRegistry();

// The per-phase set of one phase, named with the phase's name and short name.
// The model families register their members here.
std::unique_ptr<TSetOfModels> CreatePhaseSet(int phase);

}  // namespace klv
