/*
 * Works out how much Zr or P a melt can hold before zircon or apatite forms. In the members that
 * use the melt, getMeltS copies the melt entry, turns its cation atoms into oxide moles, applies
 * the equation and converts the answer back to atoms per 100 g. The two never-saturating members
 * ignore the melt and return the amount in 100 g of the pure element. Only the Tollari member
 * keeps a result between calls, its pass counter.
 */
#include "models/melt/zircon_apatite_saturation.h"

#include <cmath>

#include "core/assemblage.h"
#include "core/checked_array.h"
#include "core/mole_conversions.h"
#include "models/melt/fluid_saturation.h"
#include "models/melt/sulfur_saturation.h"

namespace klv {

namespace {

constexpr int tZr = 14;

// Throws when the assemblage has no melt. The result refers into the caller's assemblage, so it
// must be copied before its units are converted in place.
const TAnalysis& Melt(const TAssemblage& Assemblage) {
    const int k = GetPhaseIndex(Assemblage, Phase_Names[phMelt]);
    if (k < 0) ThrowRangeError(k, 0, static_cast<long>(Assemblage.Data.size()) - 1);
    return Assemblage.Data[static_cast<std::size_t>(k)];
}

void SetUp(TModel& m, std::string_view name, std::string_view shortName, TModel_type type, bool pressure,
           bool byDefault) {
    m.name = name;
    m.nameShort = shortName;
    m.type_id = type;
    m.pressure_allow = pressure;
    m.inUseDefault = byDefault;
}

// Zr in atoms from log10 Zr(ppm).
double ZrFromLog10Ppm(double lg) { return std::pow(10.0, lg) / 10000.0 / Trace_AtWt[tZr]; }

// Molar mass of each oxide (one cation for SiO2, TiO2, FeO, MnO, MgO and CaO;
// two for the others).
double OxideMolarMass(int i) {
    const double oneCation = Cation_AtWt[i] + Volatile_AtWt[vO] * Oxygen_per_Cation[i];
    // Al2O3, for example, is twice AlO1.5: 2 x (26.98 + 1.5 x 16.00) = 101.96 g.
    const bool two = i == oAl2O3 || i == oFe2O3 || i == oNa2O || i == oK2O || i == oP2O5 || i == oCr2O3;
    return two ? 2 * oneCation : oneCation;
}

double OxideMass(const TAnalysisNumbers& x) {
    double s = 0;
    for (int i = 1; i <= ElementsNo; ++i) s += x[i] * OxideMolarMass(i);
    return s;
}

// The saturation mole fraction of P2O5 for the melt's mole fractions.
double TollariP2O5(double T, double SiO2_mol, double CaO_Mol) {
    // With T = 1500, SiO2 = 0.5 and CaO = 0.1 the exponent is 2/3 x (15.36 - 11.51) = 2.57, which
    // gives a fraction of 0.13.
    return std::exp(0.6666666666666666 * (T * (0.0247 - 1.2868 / (139 - 100 * SiO2_mol)) -
                                          5 * std::log(100 * CaO_Mol))) /
           100;
}

}  // namespace

// ---- Tollari et al. 2006 -----------------------------------------------------------------------

TModelSaturation_Tollari2006::TModelSaturation_Tollari2006() {
    SetUp(*this, Tollari2006_Name, Tollari2006_Short, TModel_type::Ap_Saturation, false, false);
}

void TModelSaturation_Tollari2006::getMeltS(const TAssemblage& Assemblage, double T, double, double& S) {
    TMoleConversions& conv = SaturationConversions();
    TAnalysis ElemLiq = Melt(Assemblage);
    conv.atom_mol(ElemLiq.Val);
    conv.atom_frac(ElemLiq);
    double P2O5_mol = TollariP2O5(T, ElemLiq.Val[oSiO2], ElemLiq.Val[oCaO]);
    counter = 0;
    double P2O5_old = 0;
    // More P2O5 dilutes the SiO2 and CaO it was estimated from, so each pass inserts the estimate,
    // renormalises and estimates again. A NaN fails both comparisons and stops only at the pass
    // limit.
    do {
        P2O5_old = P2O5_mol;
        ElemLiq.Val[oP2O5] = P2O5_mol;
        const double k = 100 / OxideMass(ElemLiq.Val);
        for (int i = 1; i <= ElementsNo; ++i) ElemLiq.Val[i] *= k;
        conv.atom_frac(ElemLiq);
        P2O5_mol = TollariP2O5(T, ElemLiq.Val[oSiO2], ElemLiq.Val[oCaO]);
        ++counter;
    } while (!(std::fabs(P2O5_old - P2O5_mol) < 1e-6 || P2O5_mol > 0.2 || counter >= MaxPasses));
    ElemLiq.Val[oP2O5] = P2O5_mol;
    const double Sum = 100 / OxideMass(ElemLiq.Val);
    // Sum is the moles of oxide in 100 g, and each P2O5 carries two P: at 65 g per mole, a
    // fraction of 0.01 gives about 0.031 atoms.
    S = P2O5_mol * Sum * 2;
}

// ---- the members that never saturate ---------------------------------------------------------

TModelSaturation_No_Ap_Saturation::TModelSaturation_No_Ap_Saturation() {
    SetUp(*this, NoApSaturation_Name, NoApSaturation_Short, TModel_type::Ap_Saturation, false, true);
}

void TModelSaturation_No_Ap_Saturation::getMeltS(const TAssemblage&, double, double, double& S) {
    S = 100 / Cation_AtWt[oP2O5];
}

TModelSaturation_No_Zr_Saturation::TModelSaturation_No_Zr_Saturation() {
    SetUp(*this, NoZrSaturation_Name, NoZrSaturation_Short, TModel_type::Zr_Saturation, false, true);
}

void TModelSaturation_No_Zr_Saturation::getMeltS(const TAssemblage&, double, double, double& S) {
    S = 100 / Trace_AtWt[tZr];
}

// ---- Crisp & Berry 2022 ----------------------------------------------------------------------

TModelSaturation_Crisp2022::TModelSaturation_Crisp2022() {
    SetUp(*this, Crisp2022_Name, Crisp2022_Short, TModel_type::Zr_Saturation, true, false);
}

void TModelSaturation_Crisp2022::getMeltS(const TAssemblage& Assemblage, double T, double P, double& S) {
    // Optical basicity of each oxide:
    //                                        SiO2  TiO2  Al2O3 Fe2O3 FeO  MnO   MgO   CaO  Na2O  K2O  P2O5  Cr2O3
    static constexpr RArray<double, 1, 12> Lambda{{0.48, 0.75, 0.6, 0.77, 1.0, 0.96, 0.78, 1.0, 1.15, 1.4, 0.33, 0.0}};
    // Oxygens per formula unit.
    static constexpr RArray<double, 1, 12> Oxygens{{2, 2, 3, 3, 1, 1, 1, 1, 1, 1, 5, 3}};
    TAnalysis ElemLiq = Melt(Assemblage);
    // Cr2O3 has a basicity of 0.0 in the table; left in, its oxygens would pull the mean down.
    ElemLiq.Val[oCr2O3] = 0;
    const double PGPa = P / 10000;
    SaturationConversions().atom_mol(ElemLiq.Val);
    const double H2O = ElemLiq.Volatiles[vH].value / 2;
    // Lamb first holds the total moles, water included, and only later the basicity.
    double Lamb = H2O;
    for (int i = 1; i <= ElementsNo; ++i) Lamb += ElemLiq.Val[i];
    for (int i = 1; i <= ElementsNo; ++i) ElemLiq.Val[i] /= Lamb;
    const double X_H2O = H2O / Lamb;
    double Sum_O = 0, weighted = 0;
    for (int i = 1; i <= ElementsNo; ++i) {
        const double o = ElemLiq.Val[i] * Oxygens[i];
        Sum_O += o;
        weighted += o * Lambda[i];
    }
    // The mean is weighted by oxygen, without water's: equal moles of SiO2 and CaO give (0.48 x 2
    // + 1.0 x 1) / 3 = 0.653.
    Lamb = weighted / Sum_O;
    // The two pressure terms cancel at Lambda = 1.28 / 2.06 = 0.62; above that, Zr rises with
    // pressure.
    S = ZrFromLog10Ppm(0.96 - 5790 / T - 1.28 * PGPa + 12.39 * Lamb + 0.83 * X_H2O + 2.06 * PGPa * Lamb);
}

// ---- Borisov et al. 2025 ---------------------------------------------------------------------

TModelSaturation_Borisov2025::TModelSaturation_Borisov2025() {
    SetUp(*this, Borisov2025Zr_Name, Borisov2025Zr_Short, TModel_type::Zr_Saturation, true, false);
}

void TModelSaturation_Borisov2025::getMeltS(const TAssemblage& Assemblage, double T, double, double& S) {
    TAnalysisNumbers n = Melt(Assemblage).Val;
    SaturationConversions().atom_mol(n);
    // A ratio of moles, so the amounts need no normalising first, but SiO2 must not be zero.
    const double BL_value =
        (1.0 * n[oTiO2] - 1.2 * n[oAl2O3] + 2.4 * n[oCaO] + 3.4 * n[oNa2O] + 1.5 * n[oK2O]) / n[oSiO2];
    // BL = 0.4 at 1500 K gives 5.326 + 0.836 - 2.231 = 3.931, about 8500 ppm.
    S = ZrFromLog10Ppm(5.326 + 2.0898 * BL_value - 3347.13 / T);
}

void AddSulfateZirconApatiteSaturationModels(TSetOfModels& Set) {
    Set.emplace<TModelSaturation_Zajacz2019>();
    Set.emplace<TModelSaturation_No_Zr_Saturation>();
    Set.emplace<TModelSaturation_Borisov2025>();
    Set.emplace<TModelSaturation_Crisp2022>();
    Set.emplace<TModelSaturation_No_Ap_Saturation>();
    Set.emplace<TModelSaturation_Tollari2006>();
}

}  // namespace klv
