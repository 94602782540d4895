#pragma once
// The melt's Fe2+/Fe3+ split, by the redox option of a calculation's parameters.

#include "core/declarations.h"
#include "core/settings.h"

namespace klv {

// Splits the melt's iron into Fe2+ and Fe3+ by the redox option of Param; Temp in K.
void Feratio_Calc(TAssemblage& Assemblage, const TParameters& Param, double Temp);

}  // namespace klv
