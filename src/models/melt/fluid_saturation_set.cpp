/*
 * Builds the fluid-saturation models in place inside the set, in an order that matters because two
 * of them receive the set to find partners in it.
 */
#include "models/melt/fluid_saturation_set.h"

#include "core/model_base.h"
#include "models/melt/iacono_marziano.h"
#include "models/melt/moore.h"
#include "models/melt/newman_lowenstern.h"
#include "models/melt/pure_h2o.h"
#include "models/melt/shishkina.h"
#include "models/melt/solubility_mixed.h"

namespace klv {

void AddFluidSaturationModels(TSetOfModels& Set) {
    Set.emplace<TModelSaturation_Moore1998>();
    Set.emplace<TModelSaturation_Iacono2012>();
    Set.emplace<TModelSaturation_Dixon1997>();
    Set.emplace<TModelSaturation_Hughes2024>();
    Set.emplace<TModelSaturation_Dixon1995>();
    Set.emplace<TModelSaturation_Newman2002>();
    Set.emplace<TModelSaturation_Allison2019>(Set);
    Set.emplace<TmodelSaturation_Shishkina2014_H2O>();
    Set.emplace<TmodelSaturation_Shishkina2014_CO2>();
    // The Dixon 1995 model it looks up is already in the set at this point; moving this line above
    // that one would break the search.
    Set.emplace<TModelSaturation_Lesne2011_H2O>(Set);
    Set.emplace<TmodelSaturation_Holloway1994_H2O>();
    Set.emplace<TmodelSaturation_Holloway1994>();
}

}  // namespace klv
