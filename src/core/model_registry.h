#pragma once
// The model sets: built once at start-up, in a fixed order (some constructors
// look up members created before them), and kept until the end. The sets are
// the vocabulary every layer uses; building them needs every model family and
// is done above the models (program/model_registry.h).
//
// The models keep per-call state in their own fields, so two threads must not
// share an instance. The names below (Mineral_Models, BufferModels, ...) name
// the sets of the calling thread: the program's sets, unless the thread has
// installed sets of its own (TScopedModelSets). A calculation that runs beside
// others builds its own sets from the registry on its thread and works on them
// alone; the program's sets are then only read (for their names) while it runs.

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "core/model_base.h"

namespace klv {

// One complete group of model sets.
struct TModelSets {
    TModelSets() = default;
    TModelSets(const TModelSets&) = delete;
    TModelSets& operator=(const TModelSets&) = delete;
    ~TModelSets();

    // Position i-1 holds the set of phase i (1..17).
    std::vector<std::unique_ptr<TSetOfModels>> Mineral_Models;
    std::unique_ptr<TSetOfModels> MeltSaturationModels;  // 26 saturation models
    std::unique_ptr<TSetOfModels> MeltOxidationModels;   // 13 redox models
    std::unique_ptr<THash> BufferModels;                 // 9 oxygen buffers, keyed by name
    std::unique_ptr<TSetOfModels> TraceModels;           // 6 trace partition models
    std::unique_ptr<TSetOfModels> ClassifDiagramModels;  // 4 classification diagrams
    std::unique_ptr<TSetOfModels> NORMModels;            // 4 norm schemes

    // Frees every set, in the reverse order of creation.
    void Free();
};

// The program's sets (built at start-up, read by the window).
TModelSets& ProgramModelSets();
// The sets of the calling thread: its own when installed, else the program's.
TModelSets& ThreadModelSets();

// Makes Sets the calling thread's sets for the life of the object (not owned)
// and restores the ones before.
class TScopedModelSets {
public:
    explicit TScopedModelSets(TModelSets& Sets);
    ~TScopedModelSets();
    TScopedModelSets(const TScopedModelSets&) = delete;
    TScopedModelSets& operator=(const TScopedModelSets&) = delete;

private:
    TModelSets* previous_;
};

// ---- the names of the calling thread's sets ------------------------------------------

// One set of the calling thread's group, used like the std::unique_ptr it
// stands for.
template <class S, std::unique_ptr<S> TModelSets::*Member>
class TThreadSet {
public:
    TThreadSet() = default;
    TThreadSet(const TThreadSet&) = delete;
    TThreadSet& operator=(const TThreadSet&) = delete;
    std::unique_ptr<S>& Slot() const { return ThreadModelSets().*Member; }
    S* get() const { return Slot().get(); }
    S* operator->() const { return get(); }
    S& operator*() const { return *Slot(); }
    explicit operator bool() const { return static_cast<bool>(Slot()); }
    operator std::unique_ptr<S>&() const { return Slot(); }
    void reset(S* p = nullptr) const { Slot().reset(p); }
    TThreadSet& operator=(std::unique_ptr<S> p) {
        Slot() = std::move(p);
        return *this;
    }
    TThreadSet& operator=(std::nullptr_t) {
        Slot().reset();
        return *this;
    }
    friend bool operator==(const TThreadSet& a, std::nullptr_t) { return !a; }
    friend bool operator==(const TThreadSet& a, const S* p) { return a.get() == p; }
};

// The mineral sets of the calling thread's group, used like the vector it
// stands for.
class TThreadMineralSets {
public:
    TThreadMineralSets() = default;
    TThreadMineralSets(const TThreadMineralSets&) = delete;
    TThreadMineralSets& operator=(const TThreadMineralSets&) = delete;
    using value_type = std::unique_ptr<TSetOfModels>;
    using TList = std::vector<value_type>;
    TList& List() const { return ThreadModelSets().Mineral_Models; }
    operator TList&() const { return List(); }
    std::size_t size() const { return List().size(); }
    bool empty() const { return List().empty(); }
    value_type& operator[](std::size_t i) const { return List()[i]; }
    value_type& at(std::size_t i) const { return List().at(i); }
    TList::iterator begin() const { return List().begin(); }
    TList::iterator end() const { return List().end(); }
    void push_back(value_type s) const { List().push_back(std::move(s)); }
    void clear() const { List().clear(); }
};

extern TThreadMineralSets Mineral_Models;
extern TThreadSet<TSetOfModels, &TModelSets::MeltSaturationModels> MeltSaturationModels;
extern TThreadSet<TSetOfModels, &TModelSets::MeltOxidationModels> MeltOxidationModels;
extern TThreadSet<THash, &TModelSets::BufferModels> BufferModels;
extern TThreadSet<TSetOfModels, &TModelSets::TraceModels> TraceModels;
extern TThreadSet<TSetOfModels, &TModelSets::ClassifDiagramModels> ClassifDiagramModels;
extern TThreadSet<TSetOfModels, &TModelSets::NORMModels> NORMModels;

// Frees every set of the calling thread's group, in the reverse order of creation.
void FreeModelRegistry();
bool ModelRegistryCreated();

// The set of phase 1..17; raises ERangeError for another number and
// std::logic_error when the registry has not been built.
TSetOfModels& PhaseModels(int phase);

// Asks every model of the mineral, saturation and trace sets to forget what it
// keeps from one call to the next (see TBaseModel::BeginAnalysis).
void BeginAnalysisOfModels();

}  // namespace klv
