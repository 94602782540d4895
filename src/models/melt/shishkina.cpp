/*
 * Calculates how much H2O or CO2 a melt holds at a given pressure and, in reverse, the pressure at
 * which its present content saturates it. Each law reduces the melt to one composition term and
 * takes the fluid's mole fraction, and its content and pressure formulas share both. PrepareSplit
 * therefore has to run before SaturatedContent, while Get_Sat_Pressure gathers its own inputs. CO2
 * inverts in closed form; H2O does so only below the 25 MPa switch and otherwise needs a root
 * search that calls Get_Sat_Pressure back.
 */
#include "models/melt/shishkina.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/assemblage.h"
#include "core/mole_conversions.h"
#include "core/program_state.h"
#include "core/solvers.h"

namespace klv {

namespace {

// The melt with all iron as Fe2+, in cation fractions.
TAnalysis MeltFractions(const TAssemblage& Assemblage) {
    TAnalysis m = GetPhaseAnalysis(Assemblage, Phase_Names[phMelt]);
    // The two iron entries are added without a factor of two, so both count iron atoms. The merge
    // comes before atom_frac so that the fractions are taken over the combined iron.
    m.Val[oFeO] += m.Val[oFe2O3];
    m.Val[oFe2O3] = 0;
    SaturationConversions().atom_frac(m);
    return m;
}

}  // namespace

// ---- H2O --------------------------------------------------------------------------------------------

TmodelSaturation_Shishkina2014_H2O::TmodelSaturation_Shishkina2014_H2O() {
    SetUpMember(Shishkina2014_H2O_Name, Shishkina2014_H2O_Short, 10000.0, 0.0, {vH});
    Volatile = vH;
}

// With s = 0.05 and a = 1 at 25 MPa, the factor of s is 0.506 and the remainder 1.612, so the
// result is about 1.64 wt%.
double TmodelSaturation_Shishkina2014_H2O::W(double P, double s, double a) {
    return ((3.36e-7 * P * P * P - 2.33e-4 * P * P + 0.0711 * P - 1.1309) * s + (-1.2e-5 * P * P + 0.0196 * P + 1.1297)) *
           a;
}

void TmodelSaturation_Shishkina2014_H2O::MeltParameters(const TAssemblage& Assemblage) {
    Melt = MeltFractions(Assemblage);
    K_Na_melt = Melt.Val[oNa2O] + Melt.Val[oK2O];
}

bool TmodelSaturation_Shishkina2014_H2O::PrepareSplit(TAssemblage& Assemblage, int, int, bool&) {
    aH2O = aFluid;
    MeltParameters(Assemblage);
    return true;
}

bool TmodelSaturation_Shishkina2014_H2O::SaturatedContent(TAssemblage&, double P, double, double& x) {
    const double W25 = W(25, K_Na_melt, aH2O);
    const double Pm = P / 10;
    // Dividing W25 by 25^PowerBelow25MPa makes the power law equal the polynomial at 25 MPa, so
    // the content has no jump there.
    const double w = Pm >= 25 ? W(Pm, K_Na_melt, aH2O)
                              : W25 / std::pow(25.0, PowerBelow25MPa) * std::pow(Pm, PowerBelow25MPa);
    if (w > 99) {
        ErrorMessage = "The H2O solubility model of " + name +
                       " cannot be used at such a high pressure with the current melt composition";
        return false;
    }
    // 9.008 g of water carry one mole of H, so x is moles of H per 100 g: 4.504 wt% gives 0.5.
    x = w / 9.008;
    return true;
}

void TmodelSaturation_Shishkina2014_H2O::Get_Sat_Pressure(TAssemblage& Assemblage, double TK, double& Press,
                                                          double permelt) {
    // The solver's trial calls end here: Press comes in as a pressure and goes out as a mismatch
    // in wt%, using the values the outer call stored.
    if (Flag_FindSolution) {
        // Trial pressure in MPa; the polynomial without the 25 MPa switch.
        Press = W(Press, K_Na_melt, aH2O) - Melt_H2O;
        return;
    }
    Pressure_Calc_Precision_factor = PrecisionAt(Assemblage.Parameters.pressure.value);
    melt_index = GetPhaseIndex(Assemblage, Phase_Names[phMelt]);
    aH2O = FluidVolatileMoleFraction(Assemblage, FluidSpecies_H2O);
    Melt_H2O = 9.008 * SaturationConversions().getH_for_H2O(GetPhaseAnalysis(Assemblage, Phase_Names[phMelt]),
                                                            Phase_Names[phMelt]);
    MeltParameters(Assemblage);
    const double h = W(25, K_Na_melt, aH2O);
    // h is the content at 25 MPa and decides which law to invert. If aH2O is zero, h is zero too,
    // so a melt with non-negative water goes to the search and the division by a is not reached.
    if (Melt_H2O >= h) {
        Flag_FindSolution = true;
        SolveSaturationPressure(*this, Assemblage, TK, Pressure_Calc_Precision_factor / 100000, P_model_min - 0.1,
                                P_model_max + 5, Press, permelt);
        Flag_FindSolution = false;
        Press *= 10;
    } else if (Melt_H2O > 0) {
        const double a = aH2O;
        // Inverse of the power law, in which a cancels: P = 25 (Melt_H2O / h)^(1 /
        // PowerBelow25MPa) MPa. Half of h gives about 5.2 MPa, which the factor 10 turns into 52
        // bar.
        Press = std::exp((std::log(Melt_H2O / a) - std::log(h / a / std::pow(25.0, PowerBelow25MPa))) /
                         PowerBelow25MPa) *
                10;
    } else {
        // No water at all: the lowest pressure of the model.
        Press = P_model_min;
    }
    CheckPressure(Assemblage, Press);
}

// ---- CO2 --------------------------------------------------------------------------------------------

TmodelSaturation_Shishkina2014_CO2::TmodelSaturation_Shishkina2014_CO2() {
    SetUpMember(Shishkina2014_CO2_Name, Shishkina2014_CO2_Short, 10000.0, 0.0, {vCplus});
    Volatile = vCplus;
}

void TmodelSaturation_Shishkina2014_CO2::MeltParameters(const TAssemblage& Assemblage) {
    Melt = MeltFractions(Assemblage);
    const auto& X = Melt.Val;
    PP = (X[oCaO] + 0.8 * X[oK2O] + 0.7 * X[oNa2O] + 0.4 * X[oMgO] + 0.4 * X[oFeO]) / (X[oSiO2] + X[oAl2O3]);
}

bool TmodelSaturation_Shishkina2014_CO2::PrepareSplit(TAssemblage& Assemblage, int, int, bool&) {
    aCO2 = aFluid;
    MeltParameters(Assemblage);
    return true;
}

bool TmodelSaturation_Shishkina2014_CO2::SaturatedContent(TAssemblage&, double P, double, double& x) {
    // P / 10 turns bar into MPa, and the division by 10000 turns ppm into wt%. With PP = 0.3 and
    // aCO2 = 1, 1000 bar gives about 389 ppm, or 0.0389 wt%.
    const double C = std::exp(1.15 * std::log(P / 10 * aCO2) + 6.71 * PP - 1.345) / 10000;
    if (C > 90) {
        ErrorMessage = "The CO2 solubility model of " + name +
                       " cannot be used at such a high pressure with the current melt composition";
        return false;
    }
    x = C / 44.01;
    return true;
}

void TmodelSaturation_Shishkina2014_CO2::Get_Sat_Pressure(TAssemblage& Assemblage, double, double& Press, double) {
    aCO2 = FluidVolatileMoleFraction(Assemblage, FluidSpecies_CO2);
    MeltParameters(Assemblage);
    Melt_CO2 = 440100 * GetPhaseAnalysis(Assemblage, Phase_Names[phMelt]).Volatiles[vCplus].value;
    // The negated tests send NaN the same way as zero, so neither reaches the logarithm or the
    // division.
    if (!(Melt_CO2 > 0))
        Press = P_model_min;
    else if (!(aCO2 > 0))
        // A fluid without CO2 leaves the melt oversaturated at any pressure:
        // the top of the model's range stands for that.
        Press = P_model_max + 5;
    else
        Press = std::exp((std::log(Melt_CO2) + 1.345 - 6.71 * PP) / 1.15) * 10 / aCO2;
    Press = std::max(Press, P_model_min);
    CheckPressure(Assemblage, Press);
}

}  // namespace klv
