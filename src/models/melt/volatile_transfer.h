#pragma once
// The search of how many H and C atoms to move from the melt to an existing
// fluid in one water-first step of the fluid-melt equilibration. It tries
// growing changes of the melt's water and carbon on copies, moves trial
// amounts into the fluid and watches the saturation pressure and the fluid's
// CO2 mole fraction; its answer (dH, dC) is interpolated to the assemblage
// pressure. Local_Counter, kept by the caller, lets a search go on in the
// caller's next iteration; TransferScale and CarbonFirst live in the
// thread's fluid scratch (fluid_equilibration.h).

#include "core/declarations.h"

namespace klv {

class TModel;

// The most cycles of one search; reaching it ends the analysis.
constexpr int VolatileTransfer_MaxCycles = 20000;

// Assemblage is a copy (element-mass fluid, atom-form melt); the caller's is
// not changed. dH and dC: atoms per 100 g of melt, positive from melt to fluid.
void FindVolatileTransfer(TModel& Model, const TAssemblage& Assemblage, int MeltIndex, int FluidIndex,
                          double per_melt, double per_fluid, double H2O_low_limit, double CO2_low_limit, double T,
                          double& dH, double& dC, int& Local_Counter, double CH_Multiplier, double Xhc);

}  // namespace klv
