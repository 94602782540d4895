#pragma once
// How much Zr (zircon saturation) or P (apatite saturation) a melt holds at
// saturation. Members of the saturation set, slot 7 only:
//   getMeltS(assemblage, T in K, P in bar, S) -> S in atoms per 100 g of melt
// (atoms of Zr, or of P). The melt is the last "Melt" entry, in atoms; the
// assemblage is not changed.

#include <string_view>

#include "core/model_base.h"

namespace klv {

inline constexpr std::string_view Tollari2006_Name = "Tollari et al. 2006";
inline constexpr std::string_view Tollari2006_Short = "Tollar06";
inline constexpr std::string_view NoApSaturation_Name = "No Ap saturation";
inline constexpr std::string_view NoApSaturation_Short = "No_Ap_st";
inline constexpr std::string_view NoZrSaturation_Name = "No Zr saturation";
inline constexpr std::string_view NoZrSaturation_Short = "No_Zr_st";
inline constexpr std::string_view Crisp2022_Name = "Crisp & Berry 2022";
inline constexpr std::string_view Crisp2022_Short = "Crisp22 ";
inline constexpr std::string_view Borisov2025Zr_Name = "Borisov et al. 2025";
inline constexpr std::string_view Borisov2025Zr_Short = "Boris25 ";

// Tollari et al. 2006 (Geochimica et Cosmochimica Acta 70), the P2O5 mole
// fraction of a melt at apatite saturation, eq. 7 (mole per cent):
//   ln X_P2O5 = (2/3) (T (0.0247 - 1.2868/(139 - X_SiO2)) - 5 ln X_CaO) - ln 100
// with the melt's fractions recomputed with that P2O5 until they settle; T is
// taken in kelvin, as the program has always applied it.
class TModelSaturation_Tollari2006 : public TModel {
public:
    TModelSaturation_Tollari2006();
    void getMeltS(const TAssemblage& Assemblage, double T, double P, double& S) override;

    // At most this many passes of the fixed-point iteration.
    static constexpr int MaxPasses = 21;
    // The passes the last call made.
    int counter = 0;
};

// The melt never saturates in apatite: S is the P of a melt of P alone.
class TModelSaturation_No_Ap_Saturation : public TModel {
public:
    TModelSaturation_No_Ap_Saturation();
    void getMeltS(const TAssemblage& Assemblage, double T, double P, double& S) override;
};

// The melt never saturates in zircon: S is the Zr of a melt of Zr alone.
class TModelSaturation_No_Zr_Saturation : public TModel {
public:
    TModelSaturation_No_Zr_Saturation();
    void getMeltS(const TAssemblage& Assemblage, double T, double P, double& S) override;
};

// Crisp & Berry 2022 (Contributions to Mineralogy and Petrology 177), zircon
// saturation from the melt's optical basicity (P in GPa):
//   log Zr(ppm) = 0.96 - 5790/T - 1.28 P + 12.39 Lambda + 0.83 X_H2O + 2.06 P Lambda
class TModelSaturation_Crisp2022 : public TModel {
public:
    TModelSaturation_Crisp2022();
    void getMeltS(const TAssemblage& Assemblage, double T, double P, double& S) override;
};

// Borisov et al. 2025, zircon saturation from the melt's basicity index BL
// (oxide moles):
//   BL = (TiO2 - 1.2 Al2O3 + 2.4 CaO + 3.4 Na2O + 1.5 K2O)/SiO2
//   log Zr(ppm) = 5.326 + 2.0898 BL - 3347.13/T
class TModelSaturation_Borisov2025 : public TModel {
public:
    TModelSaturation_Borisov2025();
    void getMeltS(const TAssemblage& Assemblage, double T, double P, double& S) override;
};

// The sulfate model, then the zircon and apatite members, in their order in
// the saturation set (after the fluid members).
void AddSulfateZirconApatiteSaturationModels(TSetOfModels& Set);

}  // namespace klv
