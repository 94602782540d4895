/*
 * Provides the apatite phase as a set with one default member, which writes a fixed composition
 * into the assemblage whatever the temperature or melt.
 */
#include "models/minerals/apatite.h"

#include <string>

#include "core/assemblage.h"
#include "models/minerals/fixed_stoichiometry.h"

namespace klv {

TModelZircon_PureApatite::TModelZircon_PureApatite() {
    name = Name;
    nameShort = ShortName;
    inUseDefault = true;
    type_id = TModel_type::Apatite_Composition;
    Taccur = 0;
    inCalculations_MLA = false;
    Phases[phApatite] = true;
    Majors_Set[FullElementOfOxide(oCaO)] = true;
    Majors_Set[FullElementOfOxide(oP2O5)] = true;
    Majors_Set[FullElementOfVolatile(vO)] = true;
}

void TModelZircon_PureApatite::Get_Mineral_Composition(TAssemblage& Assemblage, double /*T*/, double& CaN) {
    // The shares are atoms out of 10 + 6 + 25 = 41, so the oxide slots count Ca and P, not CaO and
    // P2O5.
    TAnalysis a = FixedPhase({{TSlot::Oxide, oCaO, 10.0 / 41.0},
                              {TSlot::Oxide, oP2O5, 6.0 / 41.0},
                              {TSlot::Volatile, vO, 25.0 / 41.0}});
    a.Phase = Phase_Names[phApatite];
    a.Name = Assemblage.Name;
    SetPhaseAnalysis(Assemblage, a, Phase_Names[phApatite]);
    // No other cation takes the place of Ca here, so its share is exactly 1.
    CaN = 1;
}

TModelApatite::TModelApatite()
    : TSetOfModels(std::string(Phase_Names[phApatite]), std::string(Phase_ShortNames[phApatite])) {
    emplace<TModelZircon_PureApatite>();
}

}  // namespace klv
