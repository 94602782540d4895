#pragma once
// Building the program's model sets (core/model_registry.h): this is the one
// place that knows every model family.

#include <memory>

#include "core/model_registry.h"
#include "core/program_state.h"

namespace klv {

// Builds every set in order: the 17 mineral sets in phase order, then the
// saturation, oxidation, buffer, trace, classification and norm sets.
void CreateModelRegistry();

// The per-phase set of one phase, named with the phase's name and short name.
// The model families register their members here.
std::unique_ptr<TSetOfModels> CreatePhaseSet(int phase);

}  // namespace klv

namespace klv {

// The model sets and engines of one calculation thread, built from the
// registry, so that it shares no model instance or engine with another
// thread. An engine is built only when the program has one.
class TThreadModels {
public:
    TThreadModels();
    ~TThreadModels();
    TThreadModels(const TThreadModels&) = delete;
    TThreadModels& operator=(const TThreadModels&) = delete;

    TModelSets Sets;
    TEngines Engines;

private:
    std::unique_ptr<TMoleConversions> conversions_;
    std::unique_ptr<TOxidationState> oxidation_;
    std::unique_ptr<TFugacities> fugacities_;
};

// Makes Models the calling thread's sets and engines for the life of the object.
class TScopedThreadModels {
public:
    explicit TScopedThreadModels(TThreadModels& Models) : sets_(Models.Sets), engines_(Models.Engines) {}

private:
    TScopedModelSets sets_;
    TScopedEngines engines_;
};

}  // namespace klv
