#pragma once
// The equations of state of the H2O-CO2 fluid that the volatile-saturation
// models use: fugacity coefficients and fugacities of pure H2O and CO2, the
// activity of H2O and the hydroxyl speciation of melt water.
//
// Every operation is a function of its arguments alone: pressures in bar and
// temperatures in K on entry (each converts to atm, degC or kbar inside where
// its equation needs it). The only effects are the error path (ErrorMessage
// and FatalError) and one developer log line of the hydroxyl solver.
//
// One instance, Fugacities (program_state.h), is created at start-up.

#include <string>

namespace klv {

class TFugacities {
public:
    TFugacities() = default;

    // The fugacity coefficient of a Redlich-Kwong fluid with the reduced
    // constants a_RK (A) and b_RK (B); Z the compressibility factor, the
    // largest real root of Z^3 - Z^2 + B(A - B - 1) Z - A B^2 = 0.
    double RedlichKwong(double a_RK, double b_RK, double& Z) const;

    // Fugacity coefficients of pure H2O and pure CO2, modified Redlich-Kwong
    // equation with the coefficients of Holloway & Blank 1994.
    double MRK_H2O_HB94(double Pbar, double TK) const;
    double MRK_CO2_HB94(double Pbar, double TK) const;

    // ln of the ratio of the CO2 fugacity coefficient at Pbar to that at
    // 4000 bar (Saxena & Fei 1987).
    double yCO2_SF87(double Pbar, double TK) const;

    // Fugacity of pure CO2 in bar: the modified Redlich-Kwong equation up to
    // 4000 bar, corrected by Saxena & Fei 1987 above.
    double fCO2_HB94(double Pbar, double TK) const;

    // Activity of H2O (Holloway & Blank 1994). FW8_O: the melt's formula
    // weight per eight oxygens; wH2Om, wSiO2m, wMgOm: the melt's H2O, SiO2 and
    // MgO in wt%.
    double aH2O_fluid_HB94(double Pbar, double TK, double FW8_O, double wH2Om, double wSiO2m,
                           double wMgOm) const;

    // The hydroxyl mole fraction that solves the speciation equation for the
    // water mole fraction XH2O and the constants aprime, bprime, cprime.
    double get_OH_HB94(double XH2O, double aprime, double bprime, double cprime) const;

    // Fugacity coefficient by the compensated Redlich-Kwong equation of
    // Holland & Powell 1991 (as used by Hughes et al. 2024). Only "H2O".
    double y_Holland91_Hughes24(double Pbar, double TK, const std::string& species) const;

    // Fugacity coefficient of pure "H2O" or (any other name) CO2 by a modified
    // Redlich-Kwong equation solved for the molar volume (Hughes et al. 2024).
    double MRK_Hughes24(double Pbar, double TK, const std::string& species) const;

    // Fugacity coefficient of CO2 by Shi & Saxena 1992 (as used by Hughes et
    // al. 2024); species does not enter the result.
    double y_ShiSax92_Hughes24(double Pbar, double TK, const std::string& species) const;
};

}  // namespace klv
