#pragma once
// Danyushevsky 2001 (Journal of Volcanology and Geothermal Research 110): the
// melt H2O at which olivine and plagioclase saturate together. Water lowers
// the plagioclase liquidus more than the olivine liquidus:
//   Tpl - Tol = 47.3464 w^0.684861   (anhydrous liquidus temperatures, w in wt% H2O)
// so the gap between the anhydrous liquidus temperatures gives the cotectic
// water. The liquidus temperatures come from the olivine and plagioclase
// members named "Danyushevsky 2001", the iron split from the run's redox settings.
// Slot 4 only; belongs to no model set.

#include <string_view>

#include "core/model_base.h"

namespace klv {

class TModelH2O_Danyushevsky2001 : public TModel {
public:
    static constexpr std::string_view Name = "Danyushevsky 2001";
    static constexpr std::string_view ShortName = "Danyus01";
    // Passes of the outer iteration and of each redox loop.
    static constexpr int MaxPasses = 101;
    TModelH2O_Danyushevsky2001();
    // H2O: the cotectic water of the assemblage's melt (atoms), as H atoms per
    // 100 g of melt; T is not used.
    void getMeltH2O(const TAssemblage& Assemblage, double T, double& H2O) override;
};

}  // namespace klv
