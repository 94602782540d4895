#pragma once
// Physical properties of the melt and of olivine, and the decrease of mineral
// liquidus temperatures caused by melt H2O.
//
// The melt is given in atom form (moles of each element per 100 g); every
// function works on its own copy and none checks its input: a melt whose oxide
// sum is 0 gives not-a-number or an infinity, which flows on.

#include <string_view>

#include "core/declarations.h"
#include "core/settings.h"

namespace klv {

// ---- melt density (g/cm3) ----------------------------------------------------

// Nelson: partial molar volumes with their thermal expansion; T in K.
// TExpansion := the thermal-expansion sum of the melt.
void MeltDensityNelson(const TAnalysis& Melt, double T, double& Density, double& TExpansion);
// Lange: partial molar volumes at 1773 K with dV/dT; T in K.
void MeltDensityLange(const TAnalysis& Melt, double T, double& Density);
// Iacovino: volumes of the hydrous melt with dV/dT and dV/dP; T in K, P in bar.
void MeltDensityIacovino(const TAnalysis& Melt, double T, double P, double& Density);

// The density model chosen by ModForDens: Lange, Nelson (also writes
// TExpansion; the other models leave it) or Iacovino (at P bar).
void MeltDensityByModel(TModelForDensity Model, const TAnalysis& Melt, double T, double P, double& Density,
                        double& TExpansion);

// ---- olivine -----------------------------------------------------------------

// Olivine density (g/cm3) of forsterite fraction Fo at T in degrees C; written to
// Density and returned.
double OlivineDensity(double Fo, double T, double& Density);
// Fe-Mg interdiffusion coefficient of olivine in m2/s at T in K.
void OlivineFeMgDiffusivity(double T, double Fo, double& D);

// ---- melt viscosity (natural logarithm of the viscosity in poise) ----------------

// Bottinga: eight components, three coefficient sets by the SiO2 mole fraction;
// T in K.
void MeltViscosityBottinga(const TAnalysis& Melt, double T, double& LnViscosity);
// Giordano: the structure-modifier form; T in K. At or below 603.5 C, where the
// form's terms change sign, or for a result no melt can have (not finite, or
// below 1e-3 Pa s) the viscosity is not determined and LnViscosity is NaN.
void MeltViscosityGiordano(const TAnalysis& Melt, double T, double& LnViscosity);

// The viscosity model chosen by ModForVisc.
void MeltViscosityByModel(TModelForViscosity Model, const TAnalysis& Melt, double T, double& LnViscosity);

// ---- H2O corrections of liquidus temperatures ------------------------------------
// w is the melt H2O in wt%; the result is the decrease in degrees. Powers are
// computed as exp(p ln w), so callers pass w > 0.

double H2OCorrectionFalloon(double w);        // 74.403 w^0.352
double H2OCorrectionDanyushevsky(double w);   // 121.75 w^0.512
double H2OCorrectionAlmeev2007(double w);     // 39.69 w^0.73
double H2OCorrectionAlmeev2012(double w);     // 76.99 w^0.71
double H2OCorrectionMedard(double w);         // 40.4 w - 2.97 w^2 + 0.0761 w^3
double H2OCorrectionKoch2025(double w);       // 26.02 w^0.93
double H2OCorrectionPower(double w, double A, double B);                 // A w^B
double H2OCorrectionPolynomial(double w, double A, double B, double C);  // A w^3 + B w^2 + C w
// By the mineral's full or three-letter name (exact): plagioclase 121.75 w^0.512,
// orthopyroxene 100 w^0.45, clinopyroxene and pigeonite 80 w^0.37, any other
// 74.403 w^0.352.
double H2OCorrectionDefault(double w, std::string_view MineralName);

// The decrease of the liquidus of Mineral (1..17) for H2O wt% in the melt, by
// the correction chosen in that mineral's options (ModForH2O_corr and its
// coefficients). 0 when H2O <= 0. A mineral number outside 1..17 raises
// ERangeError.
double H2OTemperatureCorrection(double H2O, int Mineral, const TSetOfMineralOptions& MineralOptions);
// The same with the calling run's mineral options (Calc_SetofMineralOptions).
double H2OTemperatureCorrection(double H2O, int Mineral);

}  // namespace klv
