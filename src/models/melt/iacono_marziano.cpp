#include "models/melt/iacono_marziano.h"

#include <cmath>

#include "core/assemblage.h"
#include "core/mole_conversions.h"
#include "core/program_state.h"
#include "core/shortcuts.h"
#include "core/solvers.h"

namespace klv {

TModelSaturation_Iacono2012::TModelSaturation_Iacono2012() {
    SetUpMember(Iacono2012_Name, Iacono2012_Short, 10000.0, 0.0, {vH, vCplus});
    inUseDefault = true;
}

bool TModelSaturation_Iacono2012::get_Melt_Volatiles_at_Sat(TAssemblage& Assemblage, double T, double& per_melt,
                                                            double& per_fluid, int fluid_requested) {
    return HandToFluidModel(name, Assemblage, T, per_melt, per_fluid, fluid_requested);
}

void TModelSaturation_Iacono2012::Get_Sat_Pressure(TAssemblage& Assemblage, double TK, double& Press, double) {
    if (Flag_FindSolution) {
        SearchTK = TK;
        Press = Residual(Press);
        return;
    }
    Press = SatPressureOf(Assemblage, TK);
}

double TModelSaturation_Iacono2012::Residual(double P) const {
    // The terms that do not depend on P come from SatPressureOf, formed by the
    // operations (and in the order) of the laws written out:
    //   H2O alone: (0.521 ln(P a) - 3.244 + 2.116 NBO/O - 0.022 P/T) - ln H2O
    //   CO2 alone: (ln(P a) + sum_x + 17.3 NBO/O - 6 + 0.12 P/T) - ln CO2
    //   both:      pH2O = exp((ln H2O + 3.244 - 2.116 NBO/O + 0.022 P/T) / 0.521),
    //              pCO2 = P a - pH2O (0.1 when that is not positive),
    //              (ln pCO2 + sum_x + 17.3 NBO/O - 6 + 0.12 P/T) - ln CO2
    const double TK = SearchTK;
    const double a = a_H2O_CO2;
    if (PPMCO2 <= 0) return (0.521 * std::log(P * a) - 3.244 + NBO_O_2116 - 0.022 * P / TK) - lnWtH2O;
    if (WtH2O <= 0) return (std::log(P * a) + sum_x + NBO_O_173 - 6 + 0.12 * P / TK) - lnPPMCO2;
    const double pH2O = std::exp((lnH2OTerm + 0.022 * P / TK) / 0.521);
    const double pCO2 = pH2O < P * a ? P * a - pH2O : 0.1;
    return (std::log(pCO2) + sum_x + NBO_O_173 - 6 + 0.12 * P / TK) - lnPPMCO2;
}

double TModelSaturation_Iacono2012::SatPressureOf(const TAssemblage& Assemblage, double TK) {
    return SatPressureOf(Assemblage, TK, FluidVolatileMoleFraction(Assemblage, FluidSpecies_H2O_CO2));
}

double TModelSaturation_Iacono2012::SatPressureOf(const TAssemblage& Assemblage, double TK, double FluidFraction) {
    double Press = 0;
    a_H2O_CO2 = FluidFraction;
    pressure_Calc_Precision_Factor = PrecisionAt(Assemblage.Parameters.pressure.value);
    // The first melt entry, read in place (an absent melt reads as empty).
    const TAnalysis* found = &Empty_Analysis;
    for (const TAnalysis& a : Assemblage.Data)
        if (a.Phase == Phase_Names[phMelt]) {
            found = &a;
            break;
        }
    const TAnalysis& melt = *found;
    const auto vol = [&melt](int v) { return melt.Volatiles[v].value; };
    const double H = SaturationConversions().getH_for_H2O(melt, Phase_Names[phMelt]);
    const double C = vol(vCplus);
    if (H <= H2O_limit && C <= CO2_limit) return 1.0;
    WtH2O = H * (Volatile_AtWt[vH] + Volatile_Oxygen[vH] * Volatile_AtWt[vO]);
    PPMCO2 = C * (Volatile_AtWt[vCplus] + Volatile_Oxygen[vCplus] * Volatile_AtWt[vO]) * 10000;
    lnWtH2O = std::log(WtH2O);
    lnPPMCO2 = std::log(PPMCO2);

    // Oxide moles of the dry melt normalised to 100 wt%, all iron as FeO, with
    // the moles of H2O of the hydrous melt beside them. The dry melt keeps the
    // H of CH4, loses the O of H2O and CO2, and its mass counts every element,
    // the traces included. A mass that is not positive leaves it unscaled.
    const auto& x = melt.Val;
    double oxides = 0, volatiles = 0, traces = 0;
    for (int i = 1; i <= ElementsNo; ++i) oxides += x[i] * Cation_AtWt[i];
    for (int v = 1; v <= VolatilesNo; ++v) {
        double atoms = vol(v);
        if (v == vH) atoms = 4.0 * vol(vCminus);
        if (v == vCplus) atoms = 0.0;
        if (v == vO) atoms = vol(vO) - H * 0.5 - 2.0 * C;
        volatiles += atoms * Volatile_AtWt[v];
    }
    // Shortcut (off with the switch): the traces at zero are passed over.
    // Premise: a zero times an atomic weight is a zero, and a zero term
    // leaves the sum, which starts at +0, as it is.
    const auto addTrace = [&](int t) { traces += melt.Trace_elements[t].value * Trace_AtWt[t]; };
    if (ShortcutsOn())
        ForEachNonZeroTrace(melt, addTrace);
    else
        for (int t = 1; t <= TracesNo; ++t) addTrace(t);
    const double total = oxides + volatiles + traces;
    const double k = total <= 0.0 ? 1.0 : 100.0 / total;
    const double mSi = x[oSiO2] * k, mTi = x[oTiO2] * k, mAl = x[oAl2O3] * k / 2, mFe = (x[oFeO] + x[oFe2O3]) * k,
                 mMg = x[oMgO] * k, mCa = x[oCaO] * k, mNa = x[oNa2O] * k / 2, mK = x[oK2O] * k / 2;
    const double S = mSi + mTi + mAl + mFe + mMg + mCa + mNa + mK + 0.5 * H;
    const double xSi = mSi / S, xTi = mTi / S, xAl = mAl / S, xFe = mFe / S, xMg = mMg / S, xCa = mCa / S,
                 xNa = mNa / S, xK = mK / S;
    const double xH2O = 0.5 * H / S;

    NBO_O = 2 * (xH2O + xK + xNa + xCa + xMg + xFe - xAl) /
            (2 * (xSi + xTi) + 3 * xAl + xCa + xMg + xFe + xH2O + xK + xNa);
    x_AI = xAl / (xCa + xNa + xK);
    sum_x = 4.4 * x_AI - 16.4 * xH2O - 17.1 * (xMg + xFe) + 22.8 * (xK + xNa);
    NBO_O_2116 = 2.116 * NBO_O;
    NBO_O_173 = 17.3 * NBO_O;
    lnH2OTerm = lnWtH2O + 3.244 - NBO_O_2116;

    Flag_FindSolution = true;
    // The residual reads only the terms set above: the assemblage is handed
    // to the search for its name alone.
    SearchTK = TK;
    SolveSaturationPressure(
        *this, Assemblage, pressure_Calc_Precision_Factor / 10, P_model_min - 0.1, P_model_max + 5, Press,
        [](const void* self, double P) { return static_cast<const TModelSaturation_Iacono2012*>(self)->Residual(P); },
        this);
    Flag_FindSolution = false;
    if (Press < 1) Press = 1;
    CheckPressure(Assemblage, Press);

    // ln CO2 and ln H2O as taken above (the contents have not changed since).
    const double pCO2 = std::exp(lnPPMCO2 - sum_x - NBO_O_173 + 6 - 0.12 * Press / TK);
    const double pH2O = std::exp((lnWtH2O - NBO_O_2116 + 3.244 + 0.022 * Press / TK) / 0.521);
    GH2O = pH2O / (pH2O + pCO2);
    GCO2 = pCO2 / (pH2O + pCO2);
    return Press;
}

}  // namespace klv
