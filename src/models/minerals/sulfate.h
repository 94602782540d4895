#pragma once
// The sulfate composition (phase 11): the sulfate that forms once the melt
// saturates in it (slot 2 only), stored as "Sulfate" (100 g in atom form) with
// its Ca/(Ca + Ba) returned.

#include <string_view>

#include "core/model_base.h"

namespace klv {

// Stoichiometric anhydrite, CaSO4 (sulfur as S+, oxygen in volatile O).
class TModelSulfate_CaSO4 : public TModel {
public:
    static constexpr std::string_view Name = "Ca sulphate";
    static constexpr std::string_view ShortName = "CaSO4   ";
    TModelSulfate_CaSO4();
    void Get_Mineral_Composition(TAssemblage& Assemblage, double T, double& CaN) override;
};

class TModelSulfate : public TSetOfModels {
public:
    TModelSulfate();
};

}  // namespace klv
