#pragma once
// Moore, Vennemann & Carmichael 1998 (American Mineralogist 83): the
// H2O mole fraction of a melt in equilibrium with a fluid,
//   2 ln X_H2O = a/T + sum_i b_i X_i (P/T) + c ln f_H2O + d,
// a = 2565, b(Al2O3) = -1.997, b(FeOt) = -0.9275, b(Na2O) = 2.736,
// c = 1.171, d = -14.21 (T in K, P in bar, X_i anhydrous oxide mole
// fractions), with the H2O fugacity from a Redlich-Kwong equation of state.

#include <string_view>

#include "models/melt/pure_h2o.h"

namespace klv {

inline constexpr std::string_view Moore1998_Name = "Moore et al. 1998";
inline constexpr std::string_view Moore1998_Short = "Moore98 ";

class TModelSaturation_Moore1998 : public TWaterSearchSaturation {
public:
    TModelSaturation_Moore1998();

    // Fugacity of H2O (bar) in a fluid with the H2O mole fraction X at P (bar)
    // and T (K); False when the cubic has no usable root.
    static bool H2O_Fugacity_RK(double P, double T, double X, double& f);

    // Passes of the law's iteration before it keeps its last value.
    static constexpr int LawPassLimit = 501;

protected:
    bool PrepareSplit(TAssemblage& Assemblage, int MeltIndex, int FluidIndex, bool& Result) override;
    bool SaturatedContent(TAssemblage& Assemblage, double P, double T, double& x) override;

};

}  // namespace klv
