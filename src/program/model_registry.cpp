/*
 * Builds the program's model sets, and a private copy of sets and engines for a calculation
 * thread. CreateModelRegistry frees what is there and fills the current sets family by family.
 * TThreadModels makes its own engines, installs itself through a scoped guard and runs the same
 * builder, so the new models land in its sets and not in the program's. Its destructor installs
 * itself again before freeing them.
 */
#include "program/model_registry.h"

#include <algorithm>
#include <utility>

#include "core/mole_conversions.h"
#include "core/program_state.h"
#include "engine/classif_diagrams.h"
#include "engine/norm_models.h"
#include "models/melt/buffers.h"
#include "models/melt/fluid_composition.h"
#include "models/melt/fluid_saturation_set.h"
#include "models/melt/sulfur_saturation.h"
#include "models/melt/zircon_apatite_saturation.h"
#include "models/melt/oxidation_models.h"
#include "models/melt/fugacities.h"
#include "models/melt/oxidation_state.h"
#include "models/minerals/apatite.h"
#include "models/minerals/clinopyroxene.h"
#include "models/minerals/felsic.h"
#include "models/minerals/magnetite.h"
#include "models/minerals/olivine.h"
#include "models/minerals/orthopyroxene.h"
#include "models/minerals/plagioclase.h"
#include "models/minerals/spinel.h"
#include "models/minerals/sulfate.h"
#include "models/minerals/sulfide.h"
#include "models/minerals/trace_models.h"
#include "models/minerals/zircon.h"

namespace klv {

std::unique_ptr<TSetOfModels> CreatePhaseSet(int phase) {
    if (phase == phOlivine) return std::make_unique<TModelOlivine>();
    if (phase == phPlagioclase) return std::make_unique<TModelPlagioclase>();
    if (phase == phClinopyroxene) return std::make_unique<TModelClinopyroxene>();
    if (phase == phOrthopyroxene) return std::make_unique<TModelOrthopyroxene>();
    if (phase == phPigeonite) return std::make_unique<TModelPigeonite>();
    if (phase == phSpinel) return std::make_unique<TModelSpinel>();
    if (phase == phIlmenite) return std::make_unique<TModelIlmenite>();
    if (phase == phMagnetite) return std::make_unique<TModelMagnetite>();
    if (phase == phSulfide) return std::make_unique<TModelSulfide>();
    if (phase == phFluid) return std::make_unique<TModelFluid>();
    if (phase == phSulfate) return std::make_unique<TModelSulfate>();
    if (phase == phQuartz) return std::make_unique<TModelQuartz>();
    if (phase == phOrthoclase) return std::make_unique<TModelK_spar>();
    if (phase == phNepheline) return std::make_unique<TModelNepheline>();
    if (phase == phLeucite) return std::make_unique<TModelLeucite>();
    if (phase == phZircon) return std::make_unique<TModelZircon>();
    if (phase == phApatite) return std::make_unique<TModelApatite>();
    // A phase number that matches none of the tests above gets a set with names but no members.
    auto set = std::make_unique<TSetOfModels>(std::string(Phase_Names[phase]),
                                              std::string(Phase_ShortNames[phase]));
    // Members are added here by each mineral family, in their listed order.
    return set;
}

void CreateModelRegistry() {
    // Freeing first makes a repeated call a rebuild; otherwise the loop below would append a
    // second series of mineral sets.
    FreeModelRegistry();
    // The sets are appended from phase 1 on, so a set's place in the vector is its phase number
    // less one.
    for (int phase = 1; phase <= MineralsNo; ++phase) Mineral_Models.push_back(CreatePhaseSet(phase));
    MeltSaturationModels = std::make_unique<TSetOfModels>();
    AddSulfideSaturationModels(*MeltSaturationModels);
    AddFluidSaturationModels(*MeltSaturationModels);
    AddSulfateZirconApatiteSaturationModels(*MeltSaturationModels);
    MeltOxidationModels = std::make_unique<TSetOfModels>();
    AddOxidationModels(*MeltOxidationModels);
    BufferModels = std::make_unique<THash>();
    AddBufferModels(*BufferModels);
    TraceModels = std::make_unique<TSetOfModels>();
    AddTraceModels(*TraceModels);
    ClassifDiagramModels = std::make_unique<TSetOfModels>();
    AddClassifDiagramModels(*ClassifDiagramModels);
    NORMModels = std::make_unique<TSetOfModels>();
    AddNormModels(*NORMModels);
}

// ---- the models of one calculation thread ------------------------------------------------

TThreadModels::TThreadModels() {
    // Built on the calling thread with these sets and engines installed, so
    // that whatever a constructor looks up is found among them.
    const TEngines& program = ProgramEngines();
    // Only the presence of the program's engine is consulted; the thread gets a new object and
    // does not share the program's.
    if (program.MoleConversions != nullptr) conversions_ = std::make_unique<TMoleConversions>();
    if (program.OxidationState != nullptr) oxidation_ = std::make_unique<TOxidationState>();
    if (program.Fugacities != nullptr) fugacities_ = std::make_unique<TFugacities>();
    // Engines holds plain pointers to the objects owned above, and null for an engine that was not
    // built. It has to be filled before the guard is made from it.
    Engines = TEngines{conversions_.get(), oxidation_.get(), fugacities_.get()};
    TScopedThreadModels installed(*this);
    CreateModelRegistry();
}

// The body runs before the members are destroyed, so the thread's engines still exist and are
// installed while its models are freed.
TThreadModels::~TThreadModels() {
    TScopedThreadModels installed(*this);
    Sets.Free();
}

}  // namespace klv
