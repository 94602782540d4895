/*
 * Finds the pressure at which a melt holding H2O and CO2 becomes saturated, by several published
 * laws. Get_Sat_Pressure plays two parts: the outer call stores the melt's volatile contents,
 * raises Flag_FindSolution and hands the model to SolveSaturationPressure, whose trial calls then
 * take a pressure in Press and give back a residual there. That state lives in members, so it must
 * be filled before the search starts. During a search GH2O and GCO2 are rewritten at each trial.
 * The closing section stands apart: it computes a CO2 fugacity step by step and prints the
 * intermediates.
 */
#include "models/melt/solubility_mixed.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

#include "core/assemblage.h"
#include "core/mole_conversions.h"
#include "core/number_utils.h"
#include "core/program_state.h"
#include "core/shortcuts.h"
#include "core/solvers.h"
#include "core/window_link.h"
#include "models/melt/fugacities.h"
#include "models/melt/pure_h2o.h"

namespace klv {

namespace {

constexpr double R_bar = 83.14472;  // cm3 bar / (mol K)
const std::string H2O_Species = "H2O";
const std::string CO2_Species = "CO2";

// Speciation constants of Holloway & Blank 1994 (a', b', c').
constexpr double OH_a = 0.403, OH_b = 15.333, OH_c = 10.894;

// The dry melt of Dixon 1997 and Allison 2019: H2O and CO2 removed (O_dry its
// oxygen), normalised to 100 g; SiO2 and Na2O + K2O in wt%.
struct TDryMelt {
    TAnalysis melt;
    double O_dry = 0, wtSiO2 = 0, WtNa2O_K2O = 0;
    bool alkaline = false;
};

// Works on its own copy, so the caller's melt keeps its volatiles. The trip through weights and
// back leaves moles per 100 g of dry melt, which is what lets a plain product with a molar weight
// give wt% further down.
TDryMelt DryMelt(const TAnalysis& Melt) {
    TMoleConversions& conv = SaturationConversions();
    TDryMelt d;
    d.melt = Melt;
    conv.changeH2Ocontent(0, d.melt, Phase_Names[phMelt]);
    conv.changeCO2content(0, d.melt);
    // Read before the normalisation on purpose: callers add H / 2 and CO2 of the original melt to
    // this oxygen, so it has to stay on that melt's scale.
    d.O_dry = d.melt.Volatiles[vO].value;
    conv.atom_wt(d.melt);
    conv.sum100(d.melt, "N/A", 0, Sum100_None);
    conv.wt_atom(d.melt);
    d.wtSiO2 = d.melt.Val[oSiO2] * (28.09 + 2 * 16);
    // The entries count K and Na atoms, hence the weights of KO0.5 and NaO0.5 rather than of the
    // full oxides.
    d.WtNa2O_K2O = d.melt.Val[oK2O] * (39.1 + 0.5 * 16) + d.melt.Val[oNa2O] * (22.99 + 0.5 * 16);
    // At 50 wt% SiO2 the dividing line lies at 0.1485 * 50 - 3.36 = 4.065 wt% alkalis. From 53 wt%
    // SiO2 upwards no melt counts as alkaline, whatever its alkalis.
    d.alkaline = d.WtNa2O_K2O >= 0.1485 * d.wtSiO2 - 3.36 && d.wtSiO2 < 53;
    return d;
}

// Both contents must be at or under their limits; a single volatile above its own is enough to
// start a search. The limits are compared with moles as the analysis stores them, not with wt%.
bool BelowLimits(const TModel_FluidSaturation& m, const TAnalysis& Melt) {
    const double h = SaturationConversions().getH_for_H2O(Melt, Phase_Names[phMelt]);
    return h <= m.H2O_limit && Melt.Volatiles[vCplus].value <= m.CO2_limit;
}

}  // namespace

// The shared object wins whenever it is set. The fallback is built once, on first need, and lives
// until the program ends, so the reference stays valid.
const TFugacities& FluidEOS() {
    if (Fugacities != nullptr) return *Fugacities;
    static const TFugacities local;
    return local;
}

// Splits total water into molecular H2O, which is returned, and OH, which goes out through XOHm.
// XH2Otot must be above zero: at zero the first midpoint is zero and the slope divides by it,
// which is why callers test first.
double Solve_XH2Om(double XH2Otot, double& XOHm) {
    // g(x) = XH2Otot - x - XOH(x) / 2 falls from XH2Otot at x = 0 to -XOH / 2
    // at x = XH2Otot: Newton steps kept inside the bracket the signs narrow,
    // with XOH'(x) from the speciation law
    // -ln(XOH^2 / (x (1 - XOH - x))) = a' + b' XOH + c' x.
    const TFugacities& eos = FluidEOS();
    // Each evaluation also overwrites XOHm, and slope reads it, so g(x) has to run before slope(x)
    // for the same x.
    auto g = [&](double x) {
        XOHm = eos.get_OH_HB94(x, OH_a, OH_b, OH_c);
        return XH2Otot - x - XOHm / 2;
    };
    auto slope = [&](double x) {
        const double w = 1 - XOHm - x;
        // Implicit derivative of the speciation law: differentiating both sides by x and
        // collecting the XOH'(x) terms gives this quotient, with w the share left to the unreacted
        // oxygens.
        const double dOH = -(1 / x - 1 / w - OH_c) / (-2 / XOHm - 1 / w - OH_b);
        return -1 - dOH / 2;
    };
    double lo = 0, hi = XH2Otot;
    double x = (lo + hi) / 2;
    for (int count = 0; count <= 100; ++count) {
        const double gx = g(x);
        if (gx == 0) return x;
        // The root stays between lo and hi: a positive residual means too little water is
        // accounted for, so x becomes the lower end.
        if (gx > 0)
            lo = x;
        else
            hi = x;
        double next = x - gx / slope(x);
        // Written as a negation so that a NaN step falls back to bisection as well.
        if (!(next > lo && next < hi)) next = (lo + hi) / 2;
        if (std::fabs(next - x) <= 1e-13 * x || hi - lo <= 1e-15 * XH2Otot) {
            // Evaluated once more so that XOHm belongs to the value returned and not to the step
            // before it.
            g(next);
            return next;
        }
        x = next;
    }
    // After the last allowed step x has already moved on, so XOHm is brought into line with it
    // here too.
    g(x);
    return x;
}

// ---- Hughes et al. 2024 -----------------------------------------------------------------------------

TModelSaturation_Hughes2024::TModelSaturation_Hughes2024() {
    SetUpMember(Hughes2024_Name, Hughes2024_Short, 20000.0, 0.5, {vH, vCplus});
}

void TModelSaturation_Hughes2024::Get_Sat_Pressure(TAssemblage& Assemblage, double TK, double& Press, double) {
    if (Flag_FindSolution) {
        const double P = Press;
        const TFugacities& eos = FluidEOS();
        // The temperature in this exponent is fixed, not TK. At 1 bar the constant is 3.8e-7; at
        // 5001 bar the factor is exp(-0.939) = 0.391, giving about 1.49e-7.
        C_CO3 = 3.8e-7 * std::exp(-23 * (P - 1) / 122513.74492);  // 83.14472 x 1473.5
        // Dissolved water enters as a square, and dividing by the fugacity coefficient leaves a
        // partial pressure in bar. XH2Otot = 0.03 with a coefficient of 1 gives 9e-4 / 4.6114e-6,
        // about 195 bar.
        GH2O = XH2Otot * XH2Otot / 4.6114e-6 / eos.y_Holland91_Hughes24(P, TK, H2O_Species);
        GCO2 = XCO2tot / C_CO3 / eos.y_ShiSax92_Hughes24(P, TK, CO2_Species);
        // Here the balance is between pressures: the trial pressure times the fluid's H2O + CO2
        // fraction against the two partial pressures.
        Press = P * a_H2O_CO2 - GH2O - GCO2;
        return;
    }
    pressure_Calc_Precision_Factor = PrecisionAt(Assemblage.Parameters.pressure.value);
    Melt = GetPhaseAnalysis(Assemblage, Phase_Names[phMelt]);
    if (BelowLimits(*this, Melt)) {
        Press = 1.0;
        return;
    }
    a_H2O_CO2 = FluidVolatileMoleFraction(Assemblage, FluidSpecies_H2O_CO2);
    double O_dry = 0;
    SingleOxygenFractions(Melt, O_dry, XH2Otot, XCO2tot);
    Flag_FindSolution = true;
    SolveSaturationPressure(*this, Assemblage, TK, pressure_Calc_Precision_Factor / 10, P_model_min - 0.1,
                            P_model_max + 5, Press, 0);
    Flag_FindSolution = false;
    CheckPressure(Assemblage, Press);
    // Until now both members held partial pressures in bar from the last trial; they become shares
    // of their sum. 300 and 100 bar turn into 0.75 and 0.25. GCO2 has to come second, since it
    // uses the new GH2O.
    GH2O = GH2O / (GH2O + GCO2);
    GCO2 = 1 - GH2O;
}

// ---- Dixon et al. 1995 and Dixon 1997 ------------------------------------------------------------------

namespace {

// The pure-fluid terms of the Dixon residual at P and TK: the H2O fugacity
// coefficient and the CO2 fugacity, and their values at 1 bar and 1473.15 K,
// the references of the law.
// Shortcut: each thread keeps the last answers, keyed by P and TK. Premise:
// the terms are functions of P and TK alone, computed by the same operations
// whenever asked (the searches of one melt after another pass the same
// pressures at the same temperature: the bisection's first midpoints are
// always the same).
struct TDixonFluidTerms {
    // NaN equals nothing, itself included, so an unused slot can't pass the key test in
    // DixonFluidTerms.
    double P = std::numeric_limits<double>::quiet_NaN(), TK = 0, phiH2O = 0, fCO2 = 0;
};

// One table per thread, so lookups need no lock. The size is tied to the shift in DixonFluidTerms.
thread_local std::array<TDixonFluidTerms, 512> KeptDixonTerms;

// Clears the table of the thread it runs on. The two reference values at 1 bar are held elsewhere
// and stay.
void ForgetDixonTerms() { KeptDixonTerms.fill(TDixonFluidTerms{}); }
// The initialiser runs for its side effect, the registration at start-up.
[[maybe_unused]] const bool DixonForgetRegistered = RegisterShortcutForget(&ForgetDixonTerms);

TDixonFluidTerms DixonFluidTerms(double P, double TK) {
    if (!ShortcutsOn()) {
        const TFugacities& eos = FluidEOS();
        return {P, TK, eos.MRK_H2O_HB94(P, TK), eos.fCO2_HB94(P, TK)};
    }
    std::array<TDixonFluidTerms, 512>& kept = KeptDixonTerms;
    std::uint64_t key = std::bit_cast<std::uint64_t>(P) * 0x9E3779B97F4A7C15ull ^ std::bit_cast<std::uint64_t>(TK);
    key ^= key >> 29;
    // Shifting a 64-bit value right by 55 leaves 9 bits, an index from 0 to 511, which just fits
    // the 512 slots. Another table size needs another shift.
    TDixonFluidTerms& e = kept[static_cast<std::size_t>((key * 0xBF58476D1CE4E5B9ull) >> 55)];
    // Different keys can share a slot, so P and TK are compared exactly before an entry is used;
    // on a mismatch the new terms replace the old ones.
    if (e.P == P && e.TK == TK) return e;
    const TFugacities& eos = FluidEOS();
    e = {P, TK, eos.MRK_H2O_HB94(P, TK), eos.fCO2_HB94(P, TK)};
    return e;
}

// Worked out on the first call and then kept for the whole run, with the equation of state that
// FluidEOS returned at that moment. DixonReferenceFCO2 does the same.
double DixonReferencePhiH2O() {
    static const double phi = FluidEOS().MRK_H2O_HB94(1, 1473.15);
    return phi;
}

double DixonReferenceFCO2() {
    static const double f = FluidEOS().fCO2_HB94(1, 1473.15);
    return f;
}

}  // namespace

// Each share is the melt's content divided by what it would hold at P under the pure volatile. If
// the shares come to 0.3 and 0.5 with a_H2O_CO2 = 1, the residual is 0.2: the melt could take up
// more at this pressure, so it is undersaturated.
double TDixonSaturationBase::DixonResidual(double P, double TK) {
    const TDixonFluidTerms f = DixonFluidTerms(P, TK);
    const double RT = R_bar * TK;
    // The exponentials correct for the volume of the dissolved species, 12 for H2O and 23 for CO2,
    // and equal 1 at 1 bar. At 1473.15 K and 5001 bar they are about 0.613 and 0.391.
    GH2O = XH2Om / (XH2Om_0 * f.phiH2O * P / DixonReferencePhiH2O() * std::exp(-12 * (P - 1) / RT));
    GCO2 = XCO2tot / (XCO3m_0 * f.fCO2 / DixonReferenceFCO2() * std::exp(-23 * (P - 1) / RT));
    return a_H2O_CO2 - GH2O - GCO2;
}

// Callers first set XH2Otot, XCO2tot, XH2Om_0, XCO3m_0, a_H2O_CO2 and the precision factor, all of
// which the trials or the search read.
void TDixonSaturationBase::SolveDixon(TAssemblage& Assemblage, double TK, double& Press) {
    // Speciation is taken as independent of pressure, so it is solved once, ahead of the trials. A
    // melt without water skips it and gets a zero H2O share.
    XH2Om = XH2Otot > 0 ? Solve_XH2Om(XH2Otot, XOHm) : 0;
    Flag_FindSolution = true;
    SolveSaturationPressure(*this, Assemblage, TK, pressure_Calc_Precision_Factor / 10, P_model_min - 0.1,
                            P_model_max + 5, Press, 0);
    Flag_FindSolution = false;
    CheckPressure(Assemblage, Press);
}

TModelSaturation_Dixon1995::TModelSaturation_Dixon1995() {
    SetUpMember(Dixon1995_Name, Dixon1995_Short, 25000.0, 0.5, {vH, vCplus});
}

// Dividing the volatiles between melt and fluid is left to HandToFluidModel, which receives this
// model's name and whose result is passed on unchanged.
bool TModelSaturation_Dixon1995::get_Melt_Volatiles_at_Sat(TAssemblage& Assemblage, double T, double& per_melt,
                                                           double& per_fluid, int fluid_requested) {
    return HandToFluidModel(name, Assemblage, T, per_melt, per_fluid, fluid_requested);
}

void TModelSaturation_Dixon1995::Get_Sat_Pressure(TAssemblage& Assemblage, double TK, double& Press,
                                                  double permelt) {
    if (Flag_FindSolution) {
        Press = DixonResidual(Press, TK);
        return;
    }
    pressure_Calc_Precision_Factor = PrecisionAt(Assemblage.Parameters.pressure.value);
    Melt = GetPhaseAnalysis(Assemblage, Phase_Names[phMelt]);
    per_Melt_local = permelt;
    if (BelowLimits(*this, Melt)) {
        Press = 1.0;
        return;
    }
    a_H2O_CO2 = FluidVolatileMoleFraction(Assemblage, FluidSpecies_H2O_CO2);
    const double h = SaturationConversions().getH_for_H2O(Melt, Phase_Names[phMelt]);
    // Moles per 100 g become wt% for H2O and ppm for CO2: 0.5 mol of H is 4.504 wt%, and 0.001 mol
    // of CO2 is 440.1 ppm.
    WtH2O = h * 9.008;
    PPMCO2 = Melt.Volatiles[vCplus].value * 44.01 * 10000;
    // Both reference solubilities are constants here, whatever the melt's composition; the 1997
    // law below varies them for alkaline melts.
    XCO3m_0 = 3.8e-7;
    XH2Om_0 = 3.28e-5;
    double O_dry = 0;
    SingleOxygenFractions(Melt, O_dry, XH2Otot, XCO2tot);
    SolveDixon(Assemblage, TK, Press);
}

TModelSaturation_Dixon1997::TModelSaturation_Dixon1997() {
    SetUpMember(Dixon1997_Name, Dixon1997_Short, 25000.0, 0.5, {vH, vCplus});
}

// The base class clears its own part first, then the values that Get_Sat_Pressure keeps in members
// go back to zero and the melt to a blank analysis.
void TModelSaturation_Dixon1997::Null_Model_Variables() {
    TModel_FluidSaturation::Null_Model_Variables();
    Melt = NewAnalysis("", "");
    LoopCount = 0;
    PI_Dixon97 = WtH2O = PPMCO2 = wtSiO2 = WtNa2O_K2O = 0;
    XCO3m_0 = XH2Om_0 = XH2Otot = XCO2tot = XH2Om = XOHm = 0;
    pressure_Calc_Precision_Factor = a_H2O_CO2 = 0;
}

bool TModelSaturation_Dixon1997::get_Melt_Volatiles_at_Sat(TAssemblage& Assemblage, double T, double& per_melt,
                                                           double& per_fluid, int fluid_requested) {
    return HandToFluidModel(name, Assemblage, T, per_melt, per_fluid, fluid_requested);
}

void TModelSaturation_Dixon1997::Get_Sat_Pressure(TAssemblage& Assemblage, double TK, double& Press,
                                                  double) {
    if (Flag_FindSolution) {
        Press = DixonResidual(Press, TK);
        return;
    }
    pressure_Calc_Precision_Factor = PrecisionAt(Assemblage.Parameters.pressure.value);
    Melt = GetPhaseAnalysis(Assemblage, Phase_Names[phMelt]);
    a_H2O_CO2 = FluidVolatileMoleFraction(Assemblage, FluidSpecies_H2O_CO2);
    if (BelowLimits(*this, Melt)) {
        Press = P_model_min;
        return;
    }
    const double h = SaturationConversions().getH_for_H2O(Melt, Phase_Names[phMelt]);
    WtH2O = h * 9.008;
    PPMCO2 = Melt.Volatiles[vCplus].value * 44.01 * 10000;
    TDryMelt dry = DryMelt(Melt);
    wtSiO2 = dry.wtSiO2;
    WtNa2O_K2O = dry.WtNa2O_K2O;
    if (dry.alkaline) {
        // Turns the dry melt into cation fractions in place. The wt% values were copied out of the
        // structure beforehand and are not affected.
        SaturationConversions().atom_frac(dry.melt);
        const auto& X = dry.melt.Val;
        PI_Dixon97 = -6.5 * (X[oSiO2] + X[oAl2O3]) +
                     20.17 * (X[oCaO] + 0.8 * X[oK2O] + 0.7 * X[oNa2O] + 0.4 * X[oMgO] + 0.4 * X[oFeO]);
        // An index of 1 gives 7.94e-7 + 4.11e-8 = 8.351e-7; at 0.39 or less the constant of the
        // non-alkaline branch applies.
        XCO3m_0 = PI_Dixon97 > 0.39 ? 7.94e-7 * PI_Dixon97 + 4.11e-8 : 3.8e-7;
        // 48 wt% SiO2 gives 6.192e-5 - 3.04e-5 = 3.152e-5, close to the constant 3.28e-5 used for
        // other melts.
        XH2Om_0 = 1.29e-6 * wtSiO2 - 3.04e-5;
    } else {
        XCO3m_0 = 3.8e-7;
        XH2Om_0 = 3.28e-5;
    }
    // Fractions on a one-oxygen basis: h counts H atoms, two to a water, so h / 2 is moles of H2O.
    // With O_dry = 2.7, h = 0.2 and 0.01 mol of CO2, D is 2.81, XH2Otot 0.0356 and XCO2tot
    // 0.00356.
    const double D = dry.O_dry + h / 2 + Melt.Volatiles[vCplus].value;
    XH2Otot = (h / 2) / D;
    XCO2tot = Melt.Volatiles[vCplus].value / D;
    SolveDixon(Assemblage, TK, Press);
}

// ---- Allison et al. 2019 ----------------------------------------------------------------------------

TModelSaturation_Allison2019::TModelSaturation_Allison2019(const TSetOfModels& Set) : OwnSet(Set) {
    SetUpMember(Allison2019_Name, Allison2019_Short, 20000.0, 0.5, {vH, vCplus});
}

// Looks the helper model up by name at each use; if the set has none, the calculation ends with a
// fatal error that names both models.
TModel& TModelSaturation_Allison2019::Member(std::string_view Name) const {
    TModel* m = OwnSet.getModelByName(Name);
    if (m == nullptr)
        RaiseFatalError("The fluid-saturation model " + name + " needs the model " + std::string(Name) +
                        ", which is not available.\rCalculation aborted");
    return *m;
}

bool TModelSaturation_Allison2019::get_Melt_Volatiles_at_Sat(TAssemblage& Assemblage, double T, double& per_melt,
                                                             double& per_fluid, int fluid_requested) {
    return HandToFluidModel(name, Assemblage, T, per_melt, per_fluid, fluid_requested);
}

void TModelSaturation_Allison2019::Get_Sat_Pressure(TAssemblage& Assemblage, double TK, double& Press,
                                                    double) {
    TMoleConversions& conv = SaturationConversions();
    if (Flag_FindSolution) {
        const double P = Press;
        if (XH2Otot > 0) {
            // The trial works on a copy because the fluid, the pressure and the melt's water are
            // all changed below, and the caller's assemblage has to come through the search
            // intact.
            Temp_Assemblage = Assemblage;
            if (fluid_index >= 0) {
                TAnalysis& entry = Temp_Assemblage.Data[static_cast<std::size_t>(fluid_index)];
                // The fluid's water is read before its entry is blanked, then written back alone,
                // so the water model meets a fluid without CO2.
                const double w = conv.getH_for_H2O(entry, Phase_Names[phFluid]);
                entry = NewAnalysis("", "");
                conv.changeH2Ocontent(w, entry, Phase_Names[phMelt]);
            }
            Temp_Assemblage.Parameters.pressure.value = P;
            double per_melt = 0.99, per_fluid = 0;
            if (!Member(Lesne2011_Name).get_Melt_Volatiles_at_Sat(Temp_Assemblage, TK, per_melt,
                                                                             per_fluid, 0))
                FailInResidual(Assemblage);
            const double hs =
                conv.getH_for_H2O(GetPhaseAnalysis(Temp_Assemblage, Phase_Names[phMelt]), Phase_Names[phMelt]);
            // The water content after the split, on the same dry-oxygen basis as the melt's own
            // fraction but without a CO2 term in the sum.
            const double Xsat = (hs / 2) / (O_atom_For_X_calc + hs / 2);
            double xoh = 0;
            // Molecular water in the melt over molecular water at saturation with H2O. The OH of
            // the saturated case goes into a local, leaving the member XOHm as the outer call set
            // it.
            GH2O = XH2Om / Solve_XH2Om(Xsat, xoh);
        } else {
            GH2O = 0;
        }
        if (XCO2tot > 0) {
            const double K = std::exp(LnK0 - dV * (P - 1) / (R_bar * TK)) * FluidEOS().fCO2_HB94(P, TK);
            // K / (1 + K) is the CO2 fraction at saturation with pure CO2. K = 0.001 gives
            // 0.000999, so XCO2tot = 0.0005 is a share of about 0.5005.
            GCO2 = XCO2tot / (K / (1 + K));
        } else {
            GCO2 = 0;
        }
        Press = a_H2O_CO2 - GH2O - GCO2;
        return;
    }

    pressure_Calc_Precision_Factor = PrecisionAt(Assemblage.Parameters.pressure.value);
    // Assumed until the melt proves alkaline; only that branch fills dV and LnK0, which the
    // residual needs.
    SwitchToDixon95 = true;
    // Kept for the trials, which change the fluid entry only if the index is not negative, that
    // is, if a fluid phase is present.
    fluid_index = GetPhaseIndex(Assemblage, Phase_Names[phFluid]);
    Melt = GetPhaseAnalysis(Assemblage, Phase_Names[phMelt]);
    if (BelowLimits(*this, Melt)) {
        Press = 1.0;
        return;
    }
    a_H2O_CO2 = FluidVolatileMoleFraction(Assemblage, FluidSpecies_H2O_CO2);
    TDryMelt dry = DryMelt(Melt);
    O_atom_For_X_calc = dry.O_dry;
    wtSiO2 = dry.wtSiO2;
    WtNa2O_K2O = dry.WtNa2O_K2O;
    if (dry.alkaline) {
        conv.atom_frac(dry.melt);
        const auto& X = dry.melt.Val;
        SwitchToDixon95 = false;
        const double Fe = X[oFeO] + X[oFe2O3];
        PI_dV = -20 * (1.5 * X[oSiO2] + 6.589169 * X[oAl2O3]) +
                13.75231 * (-0.94612 * X[oCaO] - 2.14591 * X[oK2O] - 2.13814 * X[oNa2O] - 4.96569 * X[oMgO] -
                            1.0209 * Fe);
        Pi_LnK = -6.80466 * (17.9946 * X[oSiO2] + 59.7945 * X[oAl2O3]) +
                 26.71589 * (0.464585 * X[oCaO] - 1.68727 * X[oK2O] - 3.42135 * X[oNa2O] - 8.5618 * X[oMgO] -
                             0.01062 * Fe);
        dV = 4.282851 * PI_dV + 225.598;
        LnK0 = 0.0727047 * Pi_LnK - 3.26724;
        // The fitted volume change has to lie within 12 to 30 and the logarithm of the constant
        // within -16 to -13. PI_dV = -48 gives dV = 20.0 and Pi_LnK = -150 gives LnK0 = -14.2, so
        // such a melt passes; outside these ranges the run stops rather than extrapolate.
        if (dV > 30 || dV < 12 || LnK0 > -13 || LnK0 < -16)
            RaiseFatalError("The chosen model of fluid saturation " + name +
                            " is not applicable for the current melt composition.\rChoose a different "
                            "fluid-saturation model for alkaline compositions");
    }
    const double h = conv.getH_for_H2O(Melt, Phase_Names[phMelt]);
    const double c = Melt.Volatiles[vCplus].value;
    const double D = O_atom_For_X_calc + h / 2 + c;
    XH2Otot = (h / 2) / D;
    XCO2tot = c / D;
    XH2Om = XH2Otot > 0 ? Solve_XH2Om(XH2Otot, XOHm) : 0;

    if (SwitchToDixon95) {
        // The cast is unchecked, so whatever is registered under this name must be a
        // TModel_FluidSaturation.
        auto& dixon = static_cast<TModel_FluidSaturation&>(Member(Dixon1995_Name));
        dixon.Get_Sat_Pressure(Assemblage, TK, Press, 0);
        // The other model ran its own search and kept the split in its own members, so the shares
        // are copied over for those who ask this model.
        GH2O = dixon.ShareH2O();
        GCO2 = dixon.ShareCO2();
        return;
    }
    Flag_FindSolution = true;
    SolveSaturationPressure(*this, Assemblage, TK, pressure_Calc_Precision_Factor / 10, P_model_min - 0.1,
                            P_model_max + 5, Press, 0);
    Flag_FindSolution = false;
    CheckPressure(Assemblage, Press);
}

// ---- Holloway & Blank 1994 --------------------------------------------------------------------------

TmodelSaturation_Holloway1994::TmodelSaturation_Holloway1994() {
    SetUpMember(Holloway1994_Name, Holloway1994_Short, 28000.0, 0.0, {vH, vCplus});
}

bool TmodelSaturation_Holloway1994::get_Melt_Volatiles_at_Sat(TAssemblage& Assemblage, double T, double& per_melt,
                                                              double& per_fluid, int fluid_requested) {
    return HandToFluidModel(name, Assemblage, T, per_melt, per_fluid, fluid_requested);
}

void TmodelSaturation_Holloway1994::MeltVolatiles_HB94(double P, double T, const TAnalysis& M, double& wH2O,
                                                       double& wCO2) {
    const TFugacities& eos = FluidEOS();
    const double f = eos.fCO2_HB94(P, T);
    // The constant equals 3.6259e-7 at 1 bar and 1123.15 K, where both terms of the exponent
    // vanish; the first corrects for pressure, the second for temperature.
    const double K = 3.6259e-7 * std::exp(-22.87 * (P - 1) / (83.28 * T) -
                                          650.7297433316558 * (1 / T - 1 / 1123.15));  // 1293 / 1.987
    wH2O = SaturationConversions().getH_for_H2O(M, Phase_Names[phMelt]) * 9.008;
    const double aH2O =
        eos.aH2O_fluid_HB94(P, T, FW8_O, wH2O, M.Val[oSiO2] * (28.09 + 2 * 16), M.Val[oMgO] * (24.31 + 16));
    // Water takes its activity's part of the fluid and CO2 the remainder, so the two shares add up
    // to a_H2O_CO2 at any trial pressure.
    GH2O = a_H2O_CO2 * aH2O;
    GCO2 = a_H2O_CO2 - GH2O;
    const double X = K * f * GCO2 / (1 + K * f * GCO2);
    // From a fraction per oxygen to wt%, with FW1_O the melt's weight per oxygen. For K * f * GCO2
    // = 0.002 and FW1_O = 36.6, X is 0.001996 and the result about 0.24 wt%.
    wCO2 = 100 * 44.01 * X / (FW1_O + 44.01 * X);
}

void TmodelSaturation_Holloway1994::Get_Sat_Pressure(TAssemblage& Assemblage, double TK, double& Press,
                                                     double) {
    if (Flag_FindSolution) {
        MeltVolatiles_HB94(Press, TK, Melt, H2O_Melt_curr, CO2_Melt_curr);
        // Only CO2 is matched. Water needs no residual of its own, as the melt's content already
        // fixed the H2O share.
        Press = CO2_Melt_curr - CO2_Melt;
        return;
    }
    a_H2O_CO2 = FluidVolatileMoleFraction(Assemblage, FluidSpecies_H2O_CO2);
    Pbar = Assemblage.Parameters.pressure.value;
    Pressure_Calc_Precision_factor = PrecisionAt(Pbar);
    Melt = GetPhaseAnalysis(Assemblage, Phase_Names[phMelt]);
    H2O_Melt = SaturationConversions().getH_for_H2O(Melt, Phase_Names[phMelt]) * 9.008;
    // Left in wt%, not ppm, because MeltVolatiles_HB94 reports its CO2 in wt% and the residual
    // subtracts the two.
    CO2_Melt = Melt.Volatiles[vCplus].value * 44.01;
    if (BelowLimits(*this, Melt)) {
        Press = 1.0;
        return;
    }
    // Needed before the search: the trials use the eight-oxygen weight for the water activity and
    // the one-oxygen weight for the CO2 content.
    FW8_O = SaturationConversions().getFW8_O(Melt);
    FW1_O = FW8_O / 8;
    Flag_FindSolution = true;
    SolveSaturationPressure(*this, Assemblage, TK, Pressure_Calc_Precision_factor / 10, P_model_min - 0.1,
                            P_model_max + 5, Press, 0);
    Flag_FindSolution = false;
    CheckPressure(Assemblage, Press);
}

}  // namespace klv

// ---- developer check of the CO2 fugacity --------------------------------------------------------------

namespace klv {

namespace {

void AllisonLine(const char* label, double value) {
    WindowLink().AddLineToOutput(std::string("Allison implementation; ") + label + " = " + FloatToStr(value));
}

// The modified Redlich-Kwong cubic of Holloway & Blank 1994: ln phi for the
// reduced constants BP and A2B.
double FNA(double BP, double A2B) {
    constexpr double TH = 1.0 / 3;
    AllisonLine("TH", TH);
    // A vanishing or negative ratio is replaced by 0.001, a small positive value, and not by the
    // threshold itself.
    if (A2B < 1e-10) A2B = 0.001;
    AllisonLine("A2B", A2B);
    const double RR = -A2B * BP * BP;
    AllisonLine("RR", RR);
    const double QQ = BP * (A2B - BP - 1);
    AllisonLine("QQ", QQ);
    // The cubic is Z^3 - Z^2 + QQ Z + RR = 0. Putting Z = y + 1/3 removes the square term and
    // leaves y^3 + XM y + XN = 0, where 0.074074 stands for 2/27. TH is added back at the end.
    const double XN = QQ / 3 + RR - 0.074074;
    AllisonLine("XN", XN);
    const double XM = QQ - TH;
    AllisonLine("XM", XM);
    const double XNN = XN * XN / 4;
    AllisonLine("XNN", XNN);
    const double XMM = XM * XM * XM / 27;
    AllisonLine("XMM", XMM);
    const double ARG = XNN + XMM;
    AllisonLine("ARG", ARG);
    double Z;
    // A positive discriminant means one real root, found as the sum of two real cube roots
    // (Cardano's formula).
    if (ARG > 0) {
        const double X = std::sqrt(ARG);
        AllisonLine("X", X);
        double F = 1;
        AllisonLine("F", F);
        const double XN2 = -XN / 2;
        AllisonLine("XN2", XN2);
        double root1 = XN2 + X;
        AllisonLine("XMM", root1);
        // The sign is split off so that the root is taken of a magnitude and then given its sign
        // back.
        F = root1 < 0 ? -1 : 1;
        AllisonLine("F", F);
        root1 = F * std::cbrt(std::fabs(root1));
        AllisonLine("XMM", root1);
        F = 1;
        AllisonLine("F", F);
        double root2 = XN2 - X;
        AllisonLine("XNN", root2);
        F = root2 < 0 ? -1 : 1;
        AllisonLine("F", F);
        root2 = F * std::cbrt(std::fabs(root2));
        AllisonLine("XNN", root2);
        Z = root1 + root2 + TH;
        AllisonLine("Z", Z);
    } else if (ARG < 0) {
        // Three real roots: the largest, by the arccosine.
        double COSPHI = std::sqrt(-XNN / XMM);
        // The square root above has lost the sign of XN, so it is restored here. ARG < 0 with XNN
        // >= 0 forces XMM and XM below zero, which keeps the ratio under 1 and both square roots
        // real.
        if (XN > 0) COSPHI = -COSPHI;
        const double PHI = std::acos(COSPHI) / 3;
        Z = 2 * std::sqrt(-XM / 3) * std::max({std::cos(PHI), std::cos(PHI + 2.0944), std::cos(PHI + 4.18879)}) + TH;
    } else {
        return 1;
    }
    // The floor keeps the logarithm finite when Z comes down to BP or below it.
    const double ZBP = std::max(Z - BP, 1e-6);
    const double BPZ = 1 + BP / Z;
    if (BPZ <= 0) {
        AddDeveloperLogLine("Negative BPZ");
        // Zero is the failure signal: MRK passes it on, and fCO2_HB94_Allison then leaves the
        // fugacity at zero.
        return 0;
    }
    double lnPhi = Z - 1 - std::log(ZBP) - A2B * std::log(BPZ);
    // A result beyond 37 either way becomes 1e-6, a coefficient of practically 1. It is not
    // exactly zero, so it does not read as a failure.
    if (lnPhi < -37 || lnPhi > 37) lnPhi = 1e-6;
    return lnPhi;
}

// ln f (bar) of pure CO2 at TK and Pa (atm).
double MRK(double TK, double Pa) {
    AllisonLine("R", 82.05736);
    AllisonLine("RR", 6732.2);
    // Two pressure units run side by side: bar for the logarithm added at the end, atm for BP,
    // because the gas constant 82.05736 is in cm3 atm.
    const double Pb = 1.013 * Pa;
    AllisonLine("Pb", Pb);
    const double PBLN = std::log(Pb);
    AllisonLine("PBLN", PBLN);
    const double TCEL = TK - 273.15;
    AllisonLine("TCEL", TCEL);
    const double RXT = 82.05736 * TK;
    AllisonLine("RXT", RXT);
    const double RT = 82.05736 * std::pow(TK, 1.5) * 1e-6;
    AllisonLine("RT", RT);
    // The attraction term is a quadratic in degrees Celsius: 1200 gives 73.03 - 85.68 + 31.06 =
    // 18.41.
    const double ACO2M = 73.03 - 0.0714 * TCEL + 2.157e-5 * TCEL * TCEL;
    AllisonLine("ACO2M", ACO2M);
    AllisonLine("BSUM", 29.7);
    const double ASUM = ACO2M / (29.7 * RT);
    AllisonLine("ASUM", ASUM);
    // At 1000 atm and 1473.15 K this is 29700 / 120883, about 0.246.
    const double BP = Pa * 29.7 / RXT;
    AllisonLine("BSUM", BP);
    const double lnPhi = FNA(BP, ASUM);
    AllisonLine("yCO2", std::exp(lnPhi));
    AllisonLine("PBLN", Pb);
    return lnPhi == 0 ? 0 : lnPhi + PBLN;
}

// The Saxena & Fei 1987 increment of ln f from 4000 bar to P (bar).
double Saxena(double TK, double P) {
    AllisonLine("PO", 4000);
    // Temperature and pressure are reduced by the critical values of CO2, 304.2 K and 73.9 bar.
    const double TR = TK / 304.2;
    AllisonLine("TR", TR);
    const double PR = P / 73.9;
    AllisonLine("PR", PR);
    AllisonLine("PC", 73.9);
    const double A = 2.0614 - 2.2351 / (TR * TR) - 0.39411 * std::log(TR);
    AllisonLine("A", A);
    const double B = 0.055125 / TR + 0.039344 / (TR * TR);
    AllisonLine("B", B);
    const double C = -1.8935e-6 / TR - 1.1092e-5 / (TR * TR) - 2.1892e-5 / (TR * TR * TR);
    AllisonLine("C", C);
    const double D = 5.0527e-11 / TR - 6.3033e-21 / (TR * TR * TR);
    AllisonLine("D", D);
    // Z and the volume printed after it are for display; the increment below uses the coefficients
    // directly.
    const double Z = A + B * PR + C * PR * PR + D * PR * PR * PR;
    AllisonLine("Z", Z);
    AllisonLine("V", Z * 83.0117 * TK / P);
    // Integral of Z / P from 4000 bar to P, built up term by term. Each term vanishes at P = 4000,
    // so the increment starts from zero where the cubic hands over.
    double LNF = A * std::log(P / 4000);
    AllisonLine("LNF", LNF);
    LNF += B / 73.9 * (P - 4000);
    AllisonLine("LNF", LNF);
    LNF += C / (2 * 73.9 * 73.9) * (P * P - 4000.0 * 4000.0);
    AllisonLine("LNF", LNF);
    LNF += D / (3 * 73.9 * 73.9 * 73.9) * (P * P * P - 4000.0 * 4000.0 * 4000.0);
    AllisonLine("LNF", LNF);
    return LNF;
}

}  // namespace

// T is in degrees Celsius and P in bar. The output is zeroed first, so an early return reports
// zero for a failed cubic.
void fCO2_HB94_Allison(double T, double P, double& fCO2) {
    constexpr double PO = 3948.6673247778876;  // 4000 bar in atm
    fCO2 = 0;
    AllisonLine("PO", PO);
    const double PA = P / 1.013;
    AllisonLine("PA", PA);
    const double TK = T + 273.15;
    AllisonLine("TK", TK);
    double L;
    // Up to 4000 bar the cubic is used alone. Above that it is evaluated at 4000 bar, and the
    // increment carries the logarithm of the fugacity on to P.
    if (P > 4000) {
        const double L0 = MRK(TK, PO);
        AllisonLine("iPUREG", L0);
        if (L0 == 0) return;
        const double S = Saxena(TK, P);
        AllisonLine("Saxena", S);
        L = L0 + S;
        AllisonLine("PUREG", L);
    } else {
        L = MRK(TK, PA);
        AllisonLine("PUREG", L);
        if (L == 0) return;
    }
    fCO2 = std::exp(L);
}

}  // namespace klv
