#include "models/melt/physical_properties.h"

#include <array>
#include <cmath>
#include <limits>

#include "core/program_state.h"

namespace klv {

namespace {

// Oxide molar mass: k (cation weight + oxygen per cation x 16), k = 2 for the
// two-cation oxides.
constexpr bool TwoCationOxide(int i) {
    return i == oAl2O3 || i == oFe2O3 || i == oNa2O || i == oK2O || i == oP2O5 || i == oCr2O3;
}

double OxideMolarMass(int i) {
    return (TwoCationOxide(i) ? 2.0 : 1.0) * (Cation_AtWt[i] + Oxygen_per_Cation[i] * Oxygen_AtWt);
}

// Cation atoms to oxide moles: the two-cation oxides halved.
TAnalysisNumbers OxideMoles(const TAnalysisNumbers& atoms) {
    TAnalysisNumbers n = atoms;
    for (int i = 1; i <= ElementsNo; ++i)
        if (TwoCationOxide(i)) n[i] /= 2.0;
    return n;
}

// Mole fractions of the 12 values with the FeO of sulfide taken out: the sum
// counts FeO - S-, and so does the FeO fraction.
TAnalysisNumbers FractionsNetOfSulfide(const TAnalysisNumbers& n, double sMinus) {
    double sum = -sMinus;
    for (int i = 1; i <= ElementsNo; ++i) sum += n[i];
    TAnalysisNumbers x{};
    for (int i = 1; i <= ElementsNo; ++i) x[i] = n[i] / sum;
    x[oFeO] = (n[oFeO] - sMinus) / sum;
    return x;
}

// The nine oxides of the volume sums.
constexpr std::array<int, 9> VolumeOxides{oSiO2, oTiO2, oAl2O3, oFe2O3, oFeO, oMgO, oCaO, oNa2O, oK2O};

// Steps shared by the Nelson and Lange densities: M from the 12 oxide mole
// fractions net of sulfide, and X over the nine volume oxides (FeO whole).
struct MassAndFractions {
    double M = 0.0;
    TAnalysisNumbers X{};
};

MassAndFractions MeltMassAndVolumeFractions(const TAnalysis& Melt) {
    MassAndFractions r;
    const TAnalysisNumbers n = OxideMoles(Melt.Val);
    const TAnalysisNumbers x = FractionsNetOfSulfide(n, Melt.Volatiles[vSminus].value);
    for (int i = 1; i <= ElementsNo; ++i) r.M += x[i] * OxideMolarMass(i);
    double N = 0.0;
    for (int i : VolumeOxides) N += n[i];
    for (int i : VolumeOxides) r.X[i] = n[i] / N;
    return r;
}

double PowerForm(double w, double p) { return std::exp(p * std::log(w)); }

}  // namespace

// ---- melt density ------------------------------------------------------------------

void MeltDensityNelson(const TAnalysis& Melt, double T, double& Density, double& TExpansion) {
    struct Row {
        int oxide;
        double V, a, b;
    };
    static constexpr Row rows[] = {
        {oTiO2, 23.57, 0.000387, -7.07e-08}, {oAl2O3, 35.85, 0.000189, -2.24e-08},
        {oFeO, 12.38, 0.000286, -4.4e-08},   {oMgO, 12.17, 0.000198, -2.43e-08},
        {oCaO, 15.21, 0.000658, -1.54e-07},  {oNa2O, 27.54, 0.000345, -5.93e-08},
        {oK2O, 45.17, 0.000373, -6.67e-08},
    };
    const MassAndFractions mf = MeltMassAndVolumeFractions(Melt);
    double V = 0.0;
    double expansion = 0.0;
    for (const Row& r : rows) {
        const double X = mf.X[r.oxide];
        V += X * r.V * (2.0 - (r.a + r.b * T) / (r.a + r.b * 1523.0));
        expansion += X * (r.a + r.b * T);
    }
    V += 27.2 * mf.X[oSiO2] + mf.X[oFe2O3] * (50.32 + 0.00102 * T);
    TExpansion = expansion;
    Density = mf.M / V;
}

void MeltDensityLange(const TAnalysis& Melt, double T, double& Density) {
    struct Row {
        int oxide;
        double V, dVdT;
    };
    static constexpr Row rows[] = {
        {oSiO2, 26.91, 0.0},      {oTiO2, 23.89, 0.00724}, {oAl2O3, 37.37, 0.00262},
        {oFe2O3, 42.97, 0.00909}, {oFeO, 13.97, 0.00292},  {oMgO, 11.73, 0.00262},
        {oCaO, 16.85, 0.00292},   {oNa2O, 29.51, 0.00741}, {oK2O, 47.01, 0.01191},
    };
    const MassAndFractions mf = MeltMassAndVolumeFractions(Melt);
    double V = 0.0;
    for (const Row& r : rows) V += mf.X[r.oxide] * (r.V + r.dVdT * (T - 1773.0));
    V += 20.21 * mf.X[oTiO2] * mf.X[oNa2O];
    Density = mf.M / V;
}

void MeltDensityIacovino(const TAnalysis& Melt, double T, double P, double& Density) {
    struct Row {
        int oxide;
        double V, dVdT, dVdP, Tref;
    };
    static constexpr Row rows[] = {
        {oSiO2, 26.86, 0.0, -0.000189, 1773.0},       {oTiO2, 28.32, 0.00724, -0.000231, 1773.0},
        {oAl2O3, 37.42, 0.00262, -0.000226, 1773.0},  {oFe2O3, 41.5, 0.0, -0.000253, 1723.0},
        {oFeO, 12.68, 0.00369, -4.5e-05, 1723.0},     {oMgO, 12.02, 0.00327, 2.7e-05, 1773.0},
        {oCaO, 16.9, 0.00374, 3.4e-05, 1773.0},       {oNa2O, 29.65, 0.00768, -0.00024, 1773.0},
        {oK2O, 47.28, 0.01208, -0.000675, 1773.0},
    };
    static constexpr Row water{0, 22.9, 0.0095, -0.00032, 1273.0};
    // The H atoms available for H2O (those of CH4 excluded), two per molecule.
    const double nH2O = (Melt.Volatiles[vH].value - 4.0 * Melt.Volatiles[vCminus].value) / 2.0;
    const double MW_H2O = 2.0 * (Volatile_AtWt[vH] + Volatile_Oxygen[vH] * Oxygen_AtWt);
    const TAnalysisNumbers n = OxideMoles(Melt.Val);
    double N = nH2O;
    for (const Row& r : rows) N += n[r.oxide];
    double V = 0.0;
    double mass = 0.0;
    for (const Row& r : rows) {
        const double X = n[r.oxide] / N;
        V += X * (r.V + r.dVdT * (T - r.Tref) + r.dVdP * (P - 1.0));
        mass += X * OxideMolarMass(r.oxide);
    }
    const double XH2O = nH2O / N;
    V += XH2O * (water.V + water.dVdT * (T - water.Tref) + water.dVdP * (P - 1.0));
    mass += XH2O * MW_H2O;
    Density = mass / V;
}

void MeltDensityByModel(TModelForDensity Model, const TAnalysis& Melt, double T, double P, double& Density,
                        double& TExpansion) {
    switch (Model) {
        case TModelForDensity::Lange: MeltDensityLange(Melt, T, Density); break;
        case TModelForDensity::Nelson: MeltDensityNelson(Melt, T, Density, TExpansion); break;
        case TModelForDensity::Iacovino: MeltDensityIacovino(Melt, T, P, Density); break;
    }
}

// ---- olivine ----------------------------------------------------------------------

double OlivineDensity(double Fo, double T, double& Density) {
    const double t = T - 25.0;
    Density = Fo * (3.223 - 1.0353e-4 * t - 1.9697e-8 * t * t) + (1.0 - Fo) * (4.4 - 1.2124e-4 * t - 2.2511e-8 * t * t);
    return Density;
}

void OlivineFeMgDiffusivity(double T, double Fo, double& D) {
    D = std::pow(10.0, -10757.0 / T - 9.9453 + 0.8063 / Fo);
}

// ---- melt viscosity -----------------------------------------------------------------

void MeltViscosityBottinga(const TAnalysis& Melt, double T, double& LnViscosity) {
    // a (per degree C) and b of the eight components, for the three sets.
    static constexpr double a[3][8] = {
        {-0.0146, 0.0, -0.0056, 0.0, -0.0036, -0.0088, 0.0, 0.0},
        {-0.0144, 0.0, -0.0078, 0.0, 0.0, -0.0056, -0.0117, -0.0214},
        {-0.0056, 0.0144, -0.0057, 0.0048, -0.0121, -0.0068, -0.0117, -0.0156},
    };
    static constexpr double b[3][8] = {
        {29.72, -4.24, 1.37, 5.41, 1.14, 7.07, 6.29, 1.29},
        {27.56, 2.85, 5.59, 3.64, 2.78, 5.41, 25.31, 32.84},
        {12.01, -19.52, 4.75, -9.24, 17.0, 9.23, 25.31, 27.11},
    };
    const TAnalysisNumbers n = OxideMoles(Melt.Val);
    double S[8];
    S[7] = n[oAl2O3] - n[oNa2O] - n[oK2O];
    S[0] = n[oSiO2] + n[oP2O5];
    S[1] = n[oTiO2];
    S[2] = n[oFeO] + 2.0 * n[oFe2O3];
    S[3] = n[oMnO];
    S[4] = n[oMgO];
    S[5] = n[oCaO] - S[7];
    S[6] = 2.0 * (n[oNa2O] + n[oK2O]);
    double sum = 0.0;
    for (double s : S) sum += s;
    for (double& s : S) s /= sum;

    const double xSiO2 = FractionsNetOfSulfide(n, Melt.Volatiles[vSminus].value)[oSiO2];
    const int set = xSiO2 >= 0.55 ? 0 : (xSiO2 >= 0.45 ? 1 : 2);
    const double t = T - 273.15;
    double lnv = 0.0;
    for (int i = 0; i < 8; ++i) lnv += S[i] * (a[set][i] * t + b[set][i]);
    LnViscosity = lnv;
}

namespace {

// The structure-modifier form adds c2 c3 / (c3 + SM) to c1. In a melt its terms
// keep one sign: c1's denominator 1 - 0.0022869 t and c3's numerator
// 1 - 0.0016569 t and denominator 0.017954 - 6.390597e-5 t are all negative, so
// c3, the modifier content on the scale of SM (mol%, never negative), is
// positive and c3 + SM cannot vanish. They change sign at 437.3, 603.5 and
// 280.9 C: below the highest of these c3 is negative, c3 + SM passes through 0
// for some melt and c1 runs to its pole, so the form gives values no melt has
// (ln viscosity of -120 or +490 near 300-480 C). The lowest temperature of the
// form is therefore the highest of the three roots, and at or below it the
// viscosity is not determined.
constexpr double MaxOf(double a, double b) { return a > b ? a : b; }
constexpr double GiordanoLowestCelsius =
    MaxOf(MaxOf(1.0 / 0.0022869, 1.0 / 0.0016569), 0.017954 / 6.390597e-5);

// Above that temperature the form is bounded (c1 < c1(603.5 C) = 18.1 and the
// second term lies between 0 and c2 < 14.4), so only a value that is not a
// number or one below any liquid's viscosity is left to refuse: no silicate,
// carbonate or sulfide melt flows more easily than water, 1e-3 Pa s
// (log10 = -3). The form reaches that only far above any magmatic temperature.
constexpr double GiordanoLowestLog10PaS = -3.0;

}  // namespace

// An undetermined viscosity is a quiet NaN; the writers print "n.d." or "N/A".
void MeltViscosityGiordano(const TAnalysis& Melt, double T, double& LnViscosity) {
    TAnalysisNumbers atoms = Melt.Val;
    atoms[oFeO] += atoms[oFe2O3];
    atoms[oFe2O3] = 0.0;
    const TAnalysisNumbers n = OxideMoles(atoms);
    double sum = 0.0;
    for (int i = 1; i <= ElementsNo; ++i) sum += n[i];
    auto molPercent = [&](int i) { return n[i] / sum * 100.0; };
    const double SM = molPercent(oFeO) / 2.0 + molPercent(oMnO) + molPercent(oMgO) + molPercent(oCaO) +
                      molPercent(oNa2O) + molPercent(oK2O);
    const double t = T - 273.15;
    const double c1 = (-17.80106 + 0.01808103 * t) / (1.0 - 0.0022869 * t);
    const double c2 = 1.0 / (0.02532 + 2.5124 * std::exp(-0.0063679 * t) + 4.04562e-5 * t);
    const double c3 = (1.0 - 0.0016569 * t) / (0.017954 - 6.390597e-5 * t);
    const double L = c1 + c2 * c3 / (c3 + SM);
    const double lnv = std::log(10.0 * std::pow(10.0, L));
    const bool determined = t > GiordanoLowestCelsius && std::isfinite(lnv) && L >= GiordanoLowestLog10PaS;
    LnViscosity = determined ? lnv : std::numeric_limits<double>::quiet_NaN();
}

void MeltViscosityByModel(TModelForViscosity Model, const TAnalysis& Melt, double T, double& LnViscosity) {
    switch (Model) {
        case TModelForViscosity::Bottinga: MeltViscosityBottinga(Melt, T, LnViscosity); break;
        case TModelForViscosity::Giordano: MeltViscosityGiordano(Melt, T, LnViscosity); break;
    }
}

// ---- H2O corrections ------------------------------------------------------------------

double H2OCorrectionFalloon(double w) { return 74.403 * PowerForm(w, 0.352); }
double H2OCorrectionDanyushevsky(double w) { return 121.75 * PowerForm(w, 0.512); }
double H2OCorrectionAlmeev2007(double w) { return 39.69 * PowerForm(w, 0.73); }
double H2OCorrectionAlmeev2012(double w) { return 76.99 * PowerForm(w, 0.71); }
double H2OCorrectionMedard(double w) { return 40.4 * w - 2.97 * w * w + 0.0761 * w * w * w; }
double H2OCorrectionKoch2025(double w) { return 26.02 * PowerForm(w, 0.93); }
double H2OCorrectionPower(double w, double A, double B) { return A * PowerForm(w, B); }
double H2OCorrectionPolynomial(double w, double A, double B, double C) { return A * w * w * w + B * w * w + C * w; }

double H2OCorrectionDefault(double w, std::string_view MineralName) {
    if (MineralName == "Plagioclase" || MineralName == "Plg") return 121.75 * PowerForm(w, 0.512);
    if (MineralName == "Orthopyroxene" || MineralName == "Opx") return 100.0 * PowerForm(w, 0.45);
    if (MineralName == "Clinopyroxene" || MineralName == "Cpx" || MineralName == "Pigeonite" || MineralName == "Pig")
        return 80.0 * PowerForm(w, 0.37);
    return 74.403 * PowerForm(w, 0.352);
}

double H2OTemperatureCorrection(double H2O, int Mineral, const TSetOfMineralOptions& MineralOptions) {
    const TMineralOptions& o = MineralOptions[Mineral];
    if (H2O <= 0.0) return 0.0;
    switch (o.ModForH2O_corr) {
        case TModelForH2O_Corrections::Falloon: return H2OCorrectionFalloon(H2O);
        case TModelForH2O_Corrections::Danyushevsky: return H2OCorrectionDanyushevsky(H2O);
        case TModelForH2O_Corrections::Almeev2007: return H2OCorrectionAlmeev2007(H2O);
        case TModelForH2O_Corrections::Almeev2012: return H2OCorrectionAlmeev2012(H2O);
        case TModelForH2O_Corrections::Medard: return H2OCorrectionMedard(H2O);
        case TModelForH2O_Corrections::Power_f:
            return H2OCorrectionPower(H2O, o.H2O_correction_A, o.H2O_correction_B);
        case TModelForH2O_Corrections::Polynomial3_f:
            return H2OCorrectionPolynomial(H2O, o.H2O_corr_A_poly, o.H2O_corr_B_poly, o.H2O_corr_C_poly);
        case TModelForH2O_Corrections::Default: return H2OCorrectionDefault(H2O, Phase_Names[Mineral]);
        case TModelForH2O_Corrections::Koch2025: return H2OCorrectionKoch2025(H2O);
    }
    return 0.0;
}

double H2OTemperatureCorrection(double H2O, int Mineral) {
    return H2OTemperatureCorrection(H2O, Mineral, Calc_SetofMineralOptions);
}

}  // namespace klv
