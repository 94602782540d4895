#pragma once
// The melt H2O at the olivine-plagioclase cotectic.

#include <string_view>

#include "core/model_base.h"

namespace klv {

// Danyushevsky 2001 (Journal of Volcanology and Geothermal Research 110):
// water lowers the plagioclase liquidus more than the olivine liquidus, so
// the gap between the anhydrous liquidus temperatures of plagioclase and
// olivine (by the "Danyushevsky 2001" olivine and plagioclase models) fixes
// the water at which both saturate together: Tpl - Tol = 47.3464 w^0.684861,
// w the melt H2O in wt%. It belongs to no model set: a run creates it where
// it needs the estimate.
class TModelH2O_Danyushevsky2001 : public TModel {
public:
    static constexpr std::string_view Name = "Danyushevsky 2001";
    static constexpr std::string_view ShortName = "Danyus01";
    TModelH2O_Danyushevsky2001();

    // H2O: the cotectic water as H atoms per 100 g of melt (melt in atom
    // form). T is not used; the assemblage is not changed. Cotectic_TGap is
    // set when the olivine liquidus lies less than 18 degrees above the
    // plagioclase liquidus.
    void getMeltH2O(const TAssemblage& Assemblage, double T, double& H2O) override;
};

}  // namespace klv
