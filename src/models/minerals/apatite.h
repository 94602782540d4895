#pragma once
// The apatite composition (phase 17): the apatite that forms once the melt
// saturates in it (slot 2 only), stored as "Apatite" (100 g in atom form) with
// Ca over Ca and the cations that take its place returned.

#include <string_view>

#include "core/model_base.h"

namespace klv {

// Stoichiometric oxy-apatite Ca10P6O25 (no OH, F or Cl).
class TModelZircon_PureApatite : public TModel {
public:
    static constexpr std::string_view Name = "Pure Apatite";
    static constexpr std::string_view ShortName = "PureApt ";
    TModelZircon_PureApatite();
    void Get_Mineral_Composition(TAssemblage& Assemblage, double T, double& CaN) override;
};

class TModelApatite : public TSetOfModels {
public:
    TModelApatite();
};

}  // namespace klv
