#pragma once
// The mixed H2O-CO2 solubility models whose laws are written with the fluid
// equations of state of TFugacities: Hughes et al. 2024, Dixon et al. 1995,
// Dixon 1997, Allison et al. 2019 and Holloway & Blank 1994. Each gives the
// saturation pressure by bisection on its own residual; their melt and fluid
// at saturation come from the fluid-composition model of their name
// (Hughes et al. 2024 has none).

#include <string_view>

#include "models/melt/fluid_saturation.h"

namespace klv {

class TFugacities;
class TSetOfModels;

inline constexpr std::string_view Hughes2024_Name = "Hughes et al. 2024";
inline constexpr std::string_view Hughes2024_Short = "Hughes24";
inline constexpr std::string_view Allison2019_Name = "Allison et al. 2019";
inline constexpr std::string_view Allison2019_Short = "Allis19 ";
inline constexpr std::string_view Dixon1995_Name = "Dixon et al. 1995";
inline constexpr std::string_view Dixon1995_Short = "Dixon95 ";
inline constexpr std::string_view Dixon1997_Name = "Dixon 1997";
inline constexpr std::string_view Dixon1997_Short = "Dixon97 ";
inline constexpr std::string_view Holloway1994_Name = "Holloway & Blank 1994";
inline constexpr std::string_view Holloway1994_Short = "HolBla94";

// The fluid equations of state: the program's instance, or a local one
// before start-up has made it (they keep no state).
const TFugacities& FluidEOS();

// Molecular water mole fraction x of a melt with the total water mole
// fraction XH2Otot > 0 (single-oxygen basis): XH2Otot = x + XOH(x) / 2 with
// the hydroxyl fraction of Holloway & Blank 1994 (a' 0.403, b' 15.333,
// c' 10.894), by bisection. XOHm receives the last hydroxyl fraction.
double Solve_XH2Om(double XH2Otot, double& XOHm);

// Hughes et al. 2024: the H2O fugacity f = XH2Otot^2 / 4.6114e-6 and the
// carbonate X_CO2 = 3.8e-7 exp(-23 (P - 1) / (R 1473.5)) f_CO2, with the H2O fugacity coefficient of Holland & Powell
// 1991 and that of CO2 of Shi & Saxena 1992.
class TModelSaturation_Hughes2024 : public TModel_FluidSaturation {
public:
    TModelSaturation_Hughes2024();
    void Get_Sat_Pressure(TAssemblage& Assemblage, double TK, double& Press, double permelt) override;

private:
    double XH2Otot = 0, XCO2tot = 0;
    double C_CO3 = 0;
    double pressure_Calc_Precision_Factor = 0;
    double a_H2O_CO2 = 1;
    TAnalysis Melt{};
};

// The residual shared by Dixon et al. 1995 (Journal of Petrology 36) and
// Dixon 1997: molecular H2O X = X0_H2O f_H2O exp(-12 (P - 1) / (R T)) and
// carbonate X = X0_CO3 f_CO2 exp(-23 (P - 1) / (R T)), fugacities relative to
// those at 1 bar and 1473.15 K, with the modified Redlich-Kwong equations of
// Holloway & Blank 1994.
class TDixonSaturationBase : public TModel_FluidSaturation {
protected:
    TAnalysis Melt{};
    int LoopCount = 0;
    double WtH2O = 0, PPMCO2 = 0;
    double XCO3m_0 = 3.8e-7, XH2Om_0 = 3.28e-5;
    double XH2Otot = 0, XCO2tot = 0, XH2Om = 0, XOHm = 0;
    double pressure_Calc_Precision_Factor = 0;
    double a_H2O_CO2 = 1;

    // GH2O and GCO2 at P and TK; the residual a_H2O_CO2 - GH2O - GCO2.
    double DixonResidual(double P, double TK);
    // The fields of one melt with the reference fractions set; runs the search.
    void SolveDixon(TAssemblage& Assemblage, double TK, double& Press);
};

class TModelSaturation_Dixon1995 : public TDixonSaturationBase {
public:
    TModelSaturation_Dixon1995();
    bool get_Melt_Volatiles_at_Sat(TAssemblage& Assemblage, double T, double& per_melt, double& per_fluid,
                                   int fluid_requested) override;
    void Get_Sat_Pressure(TAssemblage& Assemblage, double TK, double& Press, double permelt) override;

private:
    double per_Melt_local = 0;
};

// Dixon 1997 (American Mineralogist 82): Dixon et al. 1995 with reference
// fractions that depend on the composition of alkaline melts: X0_CO3 =
// 7.94e-7 Pi + 4.11e-8 (Pi > 0.39), Pi = -6.5 (Si + Al) + 20.17 (Ca + 0.8 K
// + 0.7 Na + 0.4 Mg + 0.4 Fe2), and X0_H2O = 1.29e-6 SiO2 - 3.04e-5.
class TModelSaturation_Dixon1997 : public TDixonSaturationBase {
public:
    TModelSaturation_Dixon1997();
    void Null_Model_Variables() override;
    bool get_Melt_Volatiles_at_Sat(TAssemblage& Assemblage, double T, double& per_melt, double& per_fluid,
                                   int fluid_requested) override;
    void Get_Sat_Pressure(TAssemblage& Assemblage, double TK, double& Press, double permelt) override;

private:
    double PI_Dixon97 = 0;
    double wtSiO2 = 0, WtNa2O_K2O = 0;
};

// Allison et al. 2019 (Contributions to Mineralogy and Petrology 174), with
// their compositional fits of dV and ln K0 for alkaline melts: CO2 as
// carbonate, K = exp(ln K0 - dV (P - 1) / (R T)) f_CO2, X_CO3 = K / (1 + K);
// H2O from the pure-H2O solubility of Lesne et al. 2011. Melts that are not
// alkaline are handed to Dixon et al. 1995.
class TModelSaturation_Allison2019 : public TModel_FluidSaturation {
public:
    // Set is the saturation set that holds "Dixon et al. 1995" and
    // "Lesne et al. 2011 (H2O)" (looked up when first used).
    explicit TModelSaturation_Allison2019(const TSetOfModels& Set);
    bool get_Melt_Volatiles_at_Sat(TAssemblage& Assemblage, double T, double& per_melt, double& per_fluid,
                                   int fluid_requested) override;
    void Get_Sat_Pressure(TAssemblage& Assemblage, double TK, double& Press, double permelt) override;

    bool UsesDixon1995() const { return SwitchToDixon95; }
    double dV_value() const { return dV; }
    double LnK0_value() const { return LnK0; }

private:
    const TSetOfModels& OwnSet;
    TAnalysis Melt{};
    int LoopCount = 0, fluid_index = -1;
    double PI_dV = 0, Pi_LnK = 0, dV = 0, LnK0 = 0;
    double wtSiO2 = 0, WtNa2O_K2O = 0;
    double XCO3m_0 = 0, XH2Om_0 = 0;
    double XH2Otot = 0, XCO2tot = 0, XH2Om = 0, XOHm = 0;
    double pressure_Calc_Precision_Factor = 0;
    double O_atom_For_X_calc = 0;
    double a_H2O_CO2 = 1;
    bool SwitchToDixon95 = true;
    TAssemblage Temp_Assemblage;

    TModel& Member(std::string_view Name) const;
};

// Holloway & Blank 1994 (Reviews in Mineralogy 30): carbonate on a
// single-oxygen basis X = K f_CO2 / (1 + K f_CO2), K = 3.6259e-7
// exp(-22.87 (P - 1) / (83.28 T) - 1293 / 1.987 (1/T - 1/1123.15)), with the
// fluid's H2O activity of their fit for the melt's water.
class TmodelSaturation_Holloway1994 : public TModel_FluidSaturation {
public:
    TmodelSaturation_Holloway1994();
    bool get_Melt_Volatiles_at_Sat(TAssemblage& Assemblage, double T, double& per_melt, double& per_fluid,
                                   int fluid_requested) override;
    void Get_Sat_Pressure(TAssemblage& Assemblage, double TK, double& Press, double permelt) override;

    // Melt H2O and CO2 (wt%) in equilibrium with the model's fluid at P, T.
    void MeltVolatiles_HB94(double P, double T, const TAnalysis& Melt, double& wH2O, double& wCO2);

private:
    double Pbar = 0;
    double CO2_Melt = 0, CO2_Melt_curr = 0;
    double H2O_Melt_curr = 0, H2O_Melt = 0;
    double FW8_O = 0, FW1_O = 0;
    double Pressure_Calc_Precision_factor = 0;
    double a_H2O_CO2 = 1;
    TAnalysis Melt{};
};

// Developer check: the CO2 fugacity (bar) of Holloway & Blank 1994 at T (degC)
// and P (bar), every intermediate value written to the results pane.
void fCO2_HB94_Allison(double T, double P, double& fCO2);

}  // namespace klv
