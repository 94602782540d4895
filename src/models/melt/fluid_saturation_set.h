#pragma once
// The H2O-CO2 members of the saturation set, in their place in its order.

namespace klv {

class TSetOfModels;

// Appends the twelve fluid-saturation models to Set in their order (Set is
// the saturation set: "Lesne et al. 2011 (H2O)" finds "Dixon et al. 1995" in
// it, and "Allison et al. 2019" its two partners).
void AddFluidSaturationModels(TSetOfModels& Set);

}  // namespace klv
