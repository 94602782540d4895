#pragma once
// Shishkina et al. 2014 (Chemical Geology 388): the solubility of H2O and of
// CO2 in mafic melts, each with a pure fluid of its own (the fluid's mole
// fraction of the volatile held at its value when a call starts).

#include <string_view>

#include "models/melt/fluid_saturation.h"

namespace klv {

inline constexpr std::string_view Shishkina2014_H2O_Name = "Shishkina et al. 2014  (H2O)";
inline constexpr std::string_view Shishkina2014_H2O_Short = "Shish14H";
inline constexpr std::string_view Shishkina2014_CO2_Name = "Shishkina et al. 2014  (CO2)";
inline constexpr std::string_view Shishkina2014_CO2_Short = "Shish14C";

// Shishkina et al. 2014, the H2O law: H2O (wt%) against pressure (MPa) and the
// Na + K cation fraction, as a cubic in P above 25 MPa and a power law that
// meets it at 25 MPa below.
class TmodelSaturation_Shishkina2014_H2O : public TPureVolatileSaturation {
public:
    TmodelSaturation_Shishkina2014_H2O();
    void Get_Sat_Pressure(TAssemblage& Assemblage, double TK, double& Press, double permelt) override;

    // Exponent of the power law below 25 MPa.
    static constexpr double PowerBelow25MPa = 0.4426412415;
    // The polynomial law at P in MPa (wt%), for s = X(Na) + X(K) and the
    // fluid's H2O mole fraction a.
    static double W(double P_MPa, double s, double a);

protected:
    bool PrepareSplit(TAssemblage& Assemblage, int MeltIndex, int FluidIndex, bool& Result) override;
    bool SaturatedContent(TAssemblage& Assemblage, double P, double T, double& x) override;

private:
    double Melt_H2O = 0;        // melt H2O, wt%
    double K_Na_melt = 0;       // X(Na) + X(K) of the melt
    double Pressure_Calc_Precision_factor = 0;
    double local_per_fluid = 0;
    double aH2O = 1;            // H2O mole fraction of the fluid
    TAnalysis Melt{};
    int melt_index = -1;

    void MeltParameters(const TAssemblage& Assemblage);
};

// Shishkina et al. 2014, the CO2 law: CO2 (ppm) = exp(1.15 ln P(MPa) + 6.71 Pi* - 1.345),
// Pi* = (Ca + 0.8 K + 0.7 Na + 0.4 Mg + 0.4 Fe) / (Si + Al) in cation fractions.
class TmodelSaturation_Shishkina2014_CO2 : public TPureVolatileSaturation {
public:
    TmodelSaturation_Shishkina2014_CO2();
    void Get_Sat_Pressure(TAssemblage& Assemblage, double TK, double& Press, double permelt) override;

protected:
    bool PrepareSplit(TAssemblage& Assemblage, int MeltIndex, int FluidIndex, bool& Result) override;
    bool SaturatedContent(TAssemblage& Assemblage, double P, double T, double& x) override;

private:
    double Melt_CO2 = 0;  // melt CO2, ppm
    double PP = 0;        // Pi*
    double Pressure_Calc_Precision_factor = 0;
    double local_per_fluid = 0;
    double aCO2 = 1;      // CO2 mole fraction of the fluid
    TAnalysis Melt{};
    int melt_index = -1;

    void MeltParameters(const TAssemblage& Assemblage);
};

}  // namespace klv
