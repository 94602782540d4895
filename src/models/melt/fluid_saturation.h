#pragma once
// The base of the H2O-CO2 solubility models of the saturation set: the
// fluid-saturation models. Its members override the saturation pressure
// (slot 6) and, some of them, the melt and fluid volatiles at saturation
// (slot 5); they come with the solubility models themselves.

#include "core/model_base.h"

namespace klv {

class TModel_FluidSaturation : public TModel {
public:
    TModel_FluidSaturation() = default;

    // After a saturation-pressure calculation: the H2O and CO2 shares of the
    // fluid in equilibrium with the melt.
    double GH2O = 0.0;
    double GCO2 = 0.0;
    // Lowest melt H bound in H2O (atoms) that counts as water being present;
    // also a floor for computed melt water.
    double H2O_limit = 0.00444;
    // Lowest melt C+ (atoms) that counts as CO2 being present.
    double CO2_limit = 3.408315e-7;
    // The pressure range of the model (bar); each member sets its own maximum.
    double P_model_min = 1.0;
    double P_model_max = 20000.0;
};

}  // namespace klv
