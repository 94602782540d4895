#pragma once
// The sulfur content of a melt at saturation in a second sulfur phase: eight
// sulfide models (sulfur content at sulfide saturation, SCSS, one of them never
// saturating) and one sulfate model (sulfate sulfur at anhydrite saturation,
// SCAS). Members of the saturation set, slot 7 only:
//   getMeltS(assemblage, T in K, P in kbar, S) -> S in atoms per 100 g of melt
// (sulfide sulfur, or for the sulfate model one S per SO3). The melt is the
// last "Melt" entry, in atoms; the assemblage is not changed.
//
// Three sulfide models need the sulfide liquid in equilibrium with the melt and
// ask the run's chosen sulfide-composition model (Calc_Fractionation_Models of
// the calling thread) for it; when none is chosen they choose the default
// member of the sulfide set, and that choice stays for the rest of the run.
//
// Melt water enters the mole-fraction bases as H atoms beside the oxide moles,
// as the calibrations of this program have always used it.

#include <string_view>

#include "core/model_base.h"

namespace klv {

inline constexpr std::string_view Smythe2017_Name = "Smythe et al. 2017";
inline constexpr std::string_view Smythe2017_Short = "Smythe17";
inline constexpr std::string_view ONeill2021S_Name = "O'Neill 2021";
inline constexpr std::string_view ONeill2021S_Short = "ONeill21";
inline constexpr std::string_view Ding2018_Name = "Ding et al. 2018";
inline constexpr std::string_view Ding2018_Short = "Ding18  ";
inline constexpr std::string_view Fortin2015_Name = "Fortin et al. 2015";
inline constexpr std::string_view Fortin2015_Short = "Fortin15";
inline constexpr std::string_view Li2009_Name = "Li & Ripley 2009";
inline constexpr std::string_view Li2009_Short = "Li2009  ";
inline constexpr std::string_view Li2005_Name = "Li & Ripley 2005";
inline constexpr std::string_view Li2005_Short = "Li2005  ";
inline constexpr std::string_view Wallace1992_Name = "Wallace & Carmichael 1992";
inline constexpr std::string_view Wallace1992_Short = "Wallac92";
inline constexpr std::string_view NoSSaturation_Name = "No S saturation";
inline constexpr std::string_view NoSSaturation_Short = "No_S_sat";
inline constexpr std::string_view Zajacz2019_Name = "Zajacz & Tsay 2019";
inline constexpr std::string_view Zajacz2019_Short = "Zajacz19";

// The sulfide models' factor of the redissolution threshold.
constexpr double SulfideModel_DissolutionThreshold = 0.995;

// Smythe et al. 2017 (American Mineralogist 102), SCSS of their eq. 8 with the
// sulfide's a_FeS (cation fractions with H):
//   ln S(ppm) = 9.087 + (122175 - 80.28 T + 8.474 T ln T)/(8.314 T)
//               + (sum of A_i X_i + 116568 X_Si X_Fe2)/T - 269.4 P(GPa)/T
//               - ln X_Fe2 + ln a_FeS
class TModelSaturation_Smythe2017 : public TModel {
public:
    TModelSaturation_Smythe2017();
    void getMeltS(const TAssemblage& Assemblage, double T, double P, double& S) override;
};

// O'Neill 2021 (AGU Monograph 266), SCSS from the sulfide capacity ln C_S2-,
// the FeS-FeO exchange energy and the FeO activity of the melt (cation fractions).
class TModelSaturation_ONeill2021 : public TModel {
public:
    TModelSaturation_ONeill2021();
    void getMeltS(const TAssemblage& Assemblage, double T, double P, double& S) override;
};

// Ding et al. 2018 (Geochimica et Cosmochimica Acta 230), SCSS by regression on
// cation fractions, corrected for a Ni-rich sulfide above 8.5 wt% Ni.
class TModelSaturation_Ding2018 : public TModel {
public:
    TModelSaturation_Ding2018();
    void getMeltS(const TAssemblage& Assemblage, double T, double P, double& S) override;
};

// Fortin et al. 2015 (Geochimica et Cosmochimica Acta 160), hydrous SCSS
// (oxide fractions with water, all iron as FeO):
//   ln S(ppm) = 34.784 - 5772.3/T - 346.54 P(GPa)/T + sum of b_i X_i
class TModelSaturation_Fortin2015 : public TModel {
public:
    TModelSaturation_Fortin2015();
    void getMeltS(const TAssemblage& Assemblage, double T, double P, double& S) override;
};

// Li & Ripley 2009 (Economic Geology 104), mole fraction of S at sulfide
// saturation (oxide fractions with water):
//   ln X_S = -4740/T - 1.76 - 0.021 P(kbar) - 3.192 X_SiO2 + 2.565 X_TiO2
//            + 2.709 X_CaO + 5.559 X_FeO - 3.049 X_H2O
class TModelSaturation_Li2009 : public TModel {
public:
    TModelSaturation_Li2009();
    void getMeltS(const TAssemblage& Assemblage, double T, double P, double& S) override;
};

// Li & Ripley 2005 (Mineralium Deposita 40), mole fraction of S at sulfide
// saturation (oxide fractions):
//   ln X_S = 1.229 - 7400/T - 0.021 P(kbar) - 0.311 ln X_FeO - 6.166 X_SiO2
//            - 9.153 (X_Na2O + X_K2O) - 1.914 X_MgO + 6.594 X_FeO
class TModelSaturation_Li2005 : public TModel {
public:
    TModelSaturation_Li2005();
    void getMeltS(const TAssemblage& Assemblage, double T, double P, double& S) override;
};

// Wallace & Carmichael 1992 (Geochimica et Cosmochimica Acta 56), sulfur at
// sulfide saturation from the melt's fO2 and fS2 and the sulfide's a_FeS, with
// the fS2 of the FeS-FeO exchange (oxide fractions). Pressure plays no part.
class TModelSaturation_Wallace1992 : public TModel {
public:
    TModelSaturation_Wallace1992();
    void getMeltS(const TAssemblage& Assemblage, double T, double P, double& S) override;
};

// The melt never saturates in sulfide: S is that of a melt of sulfur alone.
class TModelSaturation_No_S_Saturation : public TModel {
public:
    TModelSaturation_No_S_Saturation();
    void getMeltS(const TAssemblage& Assemblage, double T, double P, double& S) override;
};

// Zajacz & Tsay 2019 (Geochimica et Cosmochimica Acta 261), sulfate sulfur at
// anhydrite saturation (oxide fractions with water, all iron as FeO):
//   X_SO3 = exp(0.079 + 1.226 ln(C e^(-7890/T) (X_H2O (2.09 - 1.65 t) + 0.42 t + 0.23))) / X_CaO
// with t the melt's excess of network modifiers and C its sulfate capacity.
// Pressure plays no part.
class TModelSaturation_Zajacz2019 : public TModel {
public:
    TModelSaturation_Zajacz2019();
    void getMeltS(const TAssemblage& Assemblage, double T, double P, double& S) override;
};

// The eight sulfide members, in their order in the saturation set.
void AddSulfideSaturationModels(TSetOfModels& Set);

}  // namespace klv
