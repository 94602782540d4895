/*
 * Supplies zircon as a fixed ZrSiO4 composition: the one model of the set writes the same analysis
 * into the assemblage at every call, whatever the temperature, and reports no Hf.
 */
#include "models/minerals/zircon.h"

#include <string>

#include "core/assemblage.h"
#include "models/minerals/fixed_stoichiometry.h"

namespace klv {

namespace {
constexpr int tZr = 14;
}

TModelZircon_PureZircon::TModelZircon_PureZircon() {
    name = Name;
    nameShort = ShortName;
    inUseDefault = true;
    type_id = TModel_type::Zircon_Composition;
    Taccur = 0;
    inCalculations_MLA = false;
    Phases[phZircon] = true;
    Majors_Set[FullElementOfOxide(oSiO2)] = true;
    // Zr is a trace element in the program's tables, so it is marked here through the trace
    // mapping although it is a main constituent of zircon.
    Majors_Set[FullElementOfTrace(tZr)] = true;
    Majors_Set[FullElementOfVolatile(vO)] = true;
}

void TModelZircon_PureZircon::Get_Mineral_Composition(TAssemblage& Assemblage, double /*T*/, double& HfN) {
    // One Si, one Zr and four O make six atoms, hence the sixths, which add up to 1.
    TAnalysis z = FixedPhase(
        {{TSlot::Oxide, oSiO2, 1.0 / 6.0}, {TSlot::Trace, tZr, 1.0 / 6.0}, {TSlot::Volatile, vO, 4.0 / 6.0}});
    z.Phase = Phase_Names[phZircon];
    z.Name = Assemblage.Name;
    SetPhaseAnalysis(Assemblage, z, Phase_Names[phZircon]);
    HfN = 0;
}

TModelZircon::TModelZircon()
    : TSetOfModels(std::string(Phase_Names[phZircon]), std::string(Phase_ShortNames[phZircon])) {
    emplace<TModelZircon_PureZircon>();
}

}  // namespace klv
