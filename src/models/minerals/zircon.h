#pragma once
// The zircon composition (phase 16): the zircon that forms once the melt
// saturates in it (slot 2 only), stored as "Zircon" (100 g in atom form) with
// its Hf/(Zr + Hf) returned.

#include <string_view>

#include "core/model_base.h"

namespace klv {

// Stoichiometric ZrSiO4 without Hf.
class TModelZircon_PureZircon : public TModel {
public:
    static constexpr std::string_view Name = "Pure Zircon";
    static constexpr std::string_view ShortName = "PureZrn ";
    TModelZircon_PureZircon();
    void Get_Mineral_Composition(TAssemblage& Assemblage, double T, double& HfN) override;
};

class TModelZircon : public TSetOfModels {
public:
    TModelZircon();
};

}  // namespace klv
