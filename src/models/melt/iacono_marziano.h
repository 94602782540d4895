#pragma once
// Iacono-Marziano et al. 2012 (Geochimica et Cosmochimica Acta 97): the
// solubility of H2O and of carbonate CO2 in basaltic
// melts, written with the melt's NBO/O, its agpaitic index and grouped mole
// fractions, with the coefficients of their anhydrous calibration:
//   ln H2O(wt%) = 0.521 ln pH2O - 3.244 + 2.116 NBO/O - 0.022 P/T
//   ln CO2(ppm) = ln pCO2 + sum_x + 17.3 NBO/O - 6 + 0.12 P/T
//   sum_x = 4.4 AI - 16.4 x_H2O - 17.1 (x_MgO + x_FeO) + 22.8 (x_K2O + x_Na2O)
// (partial pressures and P in bar, T in K). The program's default
// fluid-saturation model.

#include <string_view>

#include "models/melt/fluid_saturation.h"

namespace klv {

inline constexpr std::string_view Iacono2012_Name = "Iacono-Marziano et al. 2012";
inline constexpr std::string_view Iacono2012_Short = "Iacono12";

class TModelSaturation_Iacono2012 : public TModel_FluidSaturation {
public:
    TModelSaturation_Iacono2012();
    bool get_Melt_Volatiles_at_Sat(TAssemblage& Assemblage, double T, double& per_melt, double& per_fluid,
                                   int fluid_requested) override;
    void Get_Sat_Pressure(TAssemblage& Assemblage, double TK, double& Press, double permelt) override;
    // The saturation pressure (bar); the assemblage is only read, so a caller
    // that must keep it as it is needs no copy.
    double SatPressureOf(const TAssemblage& Assemblage, double TK);
    // The same with FluidFraction, the H2O + CO2 mole fraction of the
    // assemblage's fluid (FluidVolatileMoleFraction), found by the caller.
    double SatPressureOf(const TAssemblage& Assemblage, double TK, double FluidFraction);

    // The melt terms of the last saturation-pressure call.
    double NBO_O_value() const { return NBO_O; }
    double x_AI_value() const { return x_AI; }
    double sum_x_value() const { return sum_x; }
    double WtH2O_value() const { return WtH2O; }
    double PPMCO2_value() const { return PPMCO2; }

    // Also forgets the kept logarithms.
    void Null_Model_Variables() override;

protected:
    void PendingShares(double& H2O, double& CO2) const override;

private:
    // The residual of the saturation-pressure search at the trial pressure P
    // (bar), from the terms of the last SatPressureOf, at SearchTK.
    double Residual(double P) const;
    // The same residual; with Certify, Sign receives what its value certifies
    // on the bracket of the search (see VouchForResidual).
    template <bool Certify>
    double ResidualOf(double P, int& Sign) const;
    // Whether the residuals of the search on [Plow, Phigh] have the shape the
    // certificates rest on; sets their slacks.
    bool VouchForResidual(double Plow, double Phigh);

    double SearchTK = 0;
    double WtH2O = 0;   // wt%
    double PPMCO2 = 0;  // ppm
    double lnWtH2O = 0, lnPPMCO2 = 0;  // their logarithms, taken once per search
    // The contents whose logarithms lnWtH2O and lnPPMCO2 hold (a shortcut:
    // the logarithm of the same bits is the same bits); kept: they do.
    double lnOfWtH2O = 0, lnOfPPMCO2 = 0;
    bool lnWtH2OKept = false, lnPPMCO2Kept = false;
    // What the fluid shares of the last search are worked out from, when they
    // are left pending: its pressure and temperature, and its terms.
    struct TShareTerms {
        double Press = 0, TK = 0, lnPPMCO2 = 0, sum_x = 0, NBO_O_173 = 0, lnWtH2O = 0, NBO_O_2116 = 0;
    } shareTerms;
    double NBO_O = 0;
    double x_AI = 0;
    double sum_x = 0;
    // 2.116 NBO/O, 17.3 NBO/O and ln H2O + 3.244 - 2.116 NBO/O: the parts of
    // the residual that do not change with the trial pressure.
    double NBO_O_2116 = 0, NBO_O_173 = 0, lnH2OTerm = 0;
    double pressure_Calc_Precision_Factor = 0;
    double a_H2O_CO2 = 1;
    // The slacks of the sign certificates of the search under way: on the
    // residual, and on the CO2 partial pressure (bar) with both volatiles.
    double certSlack = 0, certDelta = 0;
};

}  // namespace klv
