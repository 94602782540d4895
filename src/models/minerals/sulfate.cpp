/*
 * Builds a fixed CaSO4 analysis and stores it as the assemblage's sulfate phase, whatever the
 * temperature or the melt; the set class holds this one model.
 */
#include "models/minerals/sulfate.h"

#include <string>

#include "core/assemblage.h"
#include "models/minerals/fixed_stoichiometry.h"

namespace klv {

TModelSulfate_CaSO4::TModelSulfate_CaSO4() {
    name = Name;
    nameShort = ShortName;
    type_id = TModel_type::Sulfate_Composition;
    inCalculations_MLA = false;
    Majors_Set[FullElementOfOxide(oCaO)] = true;
    Majors_Set[FullElementOfVolatile(vSplus)] = true;
    Majors_Set[FullElementOfVolatile(vO)] = true;
}

void TModelSulfate_CaSO4::Get_Mineral_Composition(TAssemblage& Assemblage, double /*T*/, double& CaN) {
    // CaSO4 has 1 Ca, 1 S and 4 O, six atoms in all, so the shares are 1/6, 1/6 and 4/6 and sum to
    // 1.
    TAnalysis s = FixedPhase(
        {{TSlot::Oxide, oCaO, 1.0 / 6.0}, {TSlot::Volatile, vSplus, 1.0 / 6.0}, {TSlot::Volatile, vO, 4.0 / 6.0}});
    s.Phase = Phase_Names[phSulfate];
    SetPhaseAnalysis(Assemblage, s, Phase_Names[phSulfate]);
    CaN = 1;
}

TModelSulfate::TModelSulfate()
    : TSetOfModels(std::string(Phase_Names[phSulfate]), std::string(Phase_ShortNames[phSulfate])) {
    emplace<TModelSulfate_CaSO4>();
}

}  // namespace klv
