#include "models/melt/oxidation_state.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "core/model_base.h"
#include "core/mole_conversions.h"
#include "core/number_utils.h"
#include "core/program_state.h"
#include "core/shortcuts.h"
#include "models/melt/buffers.h"
#include "models/melt/oxidation_models.h"

namespace klv {

namespace {

const double Ln10 = std::log(10.0);
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

using TOxideCoefficients = RArray<double, 1, 12>;

// Constants a, b, c of the table models.
struct TFeConstants {
    double a, b, c;
};

TFeConstants ConstantsOf(TFeOxidationKind k) {
    switch (k) {
        case TFeOxidationKind::Sack80: return {0.21813, 13184.7, -4.49933};
        case TFeOxidationKind::Kilinc83: return {0.2185, 12670.0, -7.54};
        case TFeOxidationKind::Boris90: return {0.1735, 771.7, 1.914};
        case TFeOxidationKind::Kress88: return {0.232, 11540.0, -5.54};
        case TFeOxidationKind::Kress91: return {0.196, 11492.0, -6.675};
        case TFeOxidationKind::Boris18: return {0.207, 4633.3, -1.852};
        case TFeOxidationKind::Boris25: return {0.2059612, 5469.46168, -1.4297835};
        default: return {0, 0, 0};
    }
}

// Oxide coefficients d_i, in the oxide order SiO2 ... Cr2O3.
constexpr TOxideCoefficients D_Sack80{
    {-2.15036, 0, -8.35163, -8.99016, -4.49508, 0, -5.43639, 0.073113, 3.54148, 4.18688, 0, 0}};
constexpr TOxideCoefficients D_Kilinc83{{0, 0, -2.24, 0, 1.55, 0, 0, 2.96, 8.42, 9.59, 0, 0}};
constexpr TOxideCoefficients D_Kress88{{0, 0, -5900.0, 0, 0, 0, 0, 5880.0, 12760.0, 13290.0, 0, 0}};
constexpr TOxideCoefficients D_Kress91{{0, 0, -2.243, 0, -1.828, 0, 0, 3.201, 5.854, 6.215, 0, 0}};
constexpr TOxideCoefficients D_Boris90{
    {0.01647, -0.5359, -0.119, 0, -0.252, 0, 0.0552, -0.01685, -0.1844, -0.2514, 0, 0}};
constexpr TOxideCoefficients E_Boris90{{-70.91, 816.3, 132.8, 0, 448.4, 0, -112.0, 3.876, 408.7, 491.6, 0, 0}};
constexpr TOxideCoefficients F_Boris90{
    {-0.001511, 0.0007999, 0.001424, 0, 0.00692, 0, 0.002478, -0.001097, 0.009416, 0.006207, 0, 0}};
constexpr TOxideCoefficients D_Boris18{{-0.445, -0.9, 0, 0, 0, 0, 1.532, 0.314, 2.03, 3.355, -4.851, 0}};
constexpr TOxideCoefficients D_Boris25{
    {-1.801134, -2.67778, -5.782947, 0, 0, 0, 0, -10.512497, 4.652995, 6.9460324, 0, 0}};

const TOxideCoefficients* CoefficientsOf(TFeOxidationKind k) {
    switch (k) {
        case TFeOxidationKind::Sack80: return &D_Sack80;
        case TFeOxidationKind::Kilinc83: return &D_Kilinc83;
        case TFeOxidationKind::Kress88: return &D_Kress88;
        case TFeOxidationKind::Kress91: return &D_Kress91;
        case TFeOxidationKind::Boris18: return &D_Boris18;
        case TFeOxidationKind::Boris25: return &D_Boris25;
        default: return nullptr;
    }
}

// Kress & Carmichael 1991 pressure and temperature terms.
constexpr double K91_e = -3.36, K91_f = -7.01e-7, K91_g = -1.54e-10, K91_h = 3.85e-17, K91_T0 = 1673.0;

// (b + f P' + g P' (T - T0) + h P'^2) / T + e (1 - T0/T - ln(T/T0)), P' in Pa.
double Kress91Terms(double b, double T, double Pbar) {
    const double Pp = 1e5 * Pbar;
    return (b + K91_f * Pp + K91_g * Pp * (T - K91_T0) + K91_h * Pp * Pp) / T +
           K91_e * (1.0 - K91_T0 / T - std::log(T / K91_T0));
}

// Fe2+/Fe3+ from the raw ratio r of each model family.
double FeRatioFromRaw(TFeOxidationKind k, double r) {
    switch (k) {
        case TFeOxidationKind::Boris90:
        case TFeOxidationKind::Boris18:
        case TFeOxidationKind::Boris25: return 1.0 / r;  // r = Fe3/Fe2
        case TFeOxidationKind::Kress88: return ((r + 1.0) * 0.0776 + 1.0) / r;
        default: return 1.0 / (2.0 * r);  // r = Fe2O3/FeO
    }
}

const char CR = '\r';

std::string ModelLabel(const TOxidationModel* m) {
    return m ? "\"" + m->nameShort + "\"" : std::string("(none)");
}

// Cation fractions over the 12 oxides, Fe2+ without the iron of the sulfide
// S (the sum and quotients of the converter's atom_frac, on the oxides alone,
// so that neither the whole analysis is copied nor the shared converter's
// running sum touched).
TAnalysisNumbers CationFractions(const TAnalysisNumbers& Val, double Sminus) {
    double sum = 0.0;
    for (int i = 1; i <= ElementsNo; ++i) sum += Val[i];
    sum -= Sminus;
    TAnalysisNumbers y;
    for (int i = 1; i <= ElementsNo; ++i) {
        const double x = i == oFeO ? Val[i] - Sminus : Val[i];
        y[i] = sum == 0.0 ? 0.0 : x / sum;
    }
    return y;
}

// Shortcut: B of O'Neill & Mavrogenes 2022 at the last T on this thread.
// Premise: B depends on T alone, computed by the same operations (the redox
// passes of a liquidus ask the same T again and again).
thread_local double lastT = std::numeric_limits<double>::quiet_NaN(), lastB = 0.0;

void ForgetRedoxShortcuts() {
    lastT = std::numeric_limits<double>::quiet_NaN();
    lastB = 0.0;
}
[[maybe_unused]] const bool RedoxForgetRegistered = RegisterShortcutForget(&ForgetRedoxShortcuts);

// O'Neill & Mavrogenes 2022: the three terms of ln(S6+/S2-) = 2 ln10 lgfO2 + C + B - A.
void Oneill2022Terms(const TAnalysis& Melt, double T, double& A, double& B, double& C) {
    const TAnalysisNumbers y = CationFractions(Melt.Val, Melt.Volatiles[vSminus].value);
    const double Si = y[oSiO2], Ti = y[oTiO2], Al = y[oAl2O3], Fe3 = y[oFe2O3], Fe2 = y[oFeO], Mn = y[oMnO],
                 Mg = y[oMgO], Ca = y[oCaO], Na = y[oNa2O], K = y[oK2O];
    const double F = Fe2 + Fe3 + Mn;
    A = 8.77 - 23590.0 / T +
        (1673.0 / T) * (6.7 * (Na + K) + 4.9 * Mg + 8.1 * Ca + 8.9 * F + 5.0 * Ti + 1.8 * Al - 22.2 * Ti * F +
                        7.2 * F * Si) -
        2.06 * Erf(-7.2 * F);
    if (!ShortcutsOn()) {
        B = 55921.0 / T - 25.07 + 0.6465 * std::log(T);
    } else {
        if (!(T == lastT)) {
            lastT = T;
            lastB = 55921.0 / T - 25.07 + 0.6465 * std::log(T);
        }
        B = lastB;
    }
    C = (21100.0 + 44000.0 * Na + 18700.0 * Mg + 4300.0 * Al + 35600.0 * Ca + 44200.0 * K + 16500.0 * Fe2 +
         12600.0 * Mn) /
            T -
        8.02;
}

// Boulliung & Wood 2023: lg(S6+/S2-) = 2 lgfO2 + A - B. The fractions are taken
// from the oxygen atoms of the cations, and each of the two conversions takes
// the sulfide S off Fe2+.
void Boulliung2023Terms(const TAnalysis& Melt, double T, double& A, double& B) {
    TAnalysis z = Melt;
    TMoleConversions conv;
    conv.atom_atomO(z);
    conv.atom_frac(z);
    const double Si = z.Val[oSiO2], Al = z.Val[oAl2O3], Fe2 = z.Val[oFeO], Mn = z.Val[oMnO], Mg = z.Val[oMgO],
                 Ca = z.Val[oCaO], Na = z.Val[oNa2O], K = z.Val[oK2O];
    A = (-1109.0 * Si + 25237.0 * Fe2 + 12705.0 * Mn + 5214.0 * Ca + 19829.0 * K - 8879.108) / T + 0.225;
    B = 55.029 * std::log10(T) - 213.645 +
        (15076.0 * Ca + 25696.0 * Na + 9543.0 * Mg + 4316.0 * Al + 16158.0 * Mn + 68254.0) / T;
}

constexpr double Nash_K(double T) { return 8743600.0 / (T * T) - 27703.0 / T + 20.273; }

}  // namespace

// ---- model recognition --------------------------------------------------------------------

// A model's kind is read from its name at every call (a name is a field that
// can change), but cheaply: the iron models' short names are all eight
// characters, so one length test turns every other name away, and a
// comparison of two names of unequal length stops at the lengths.
static_assert(TModelOxidation_Sack1980::ModelNameShort.size() == 8 &&
              TModelOxidation_Kilinc1983::ModelNameShort.size() == 8 &&
              TModelOxidation_Borisov1990::ModelNameShort.size() == 8 &&
              TModelOxidation_Kress1988::ModelNameShort.size() == 8 &&
              TModelOxidation_Kress1991::ModelNameShort.size() == 8 &&
              TModelOxidation_Borisov2018::ModelNameShort.size() == 8 &&
              TModelOxidation_Borisov2025::ModelNameShort.size() == 8 &&
              TModelOxidation_Sun2024_Fe::ModelNameShort.size() == 8);

TFeOxidationKind FeOxidationKindOf(const TOxidationModel* Model) {
    if (!Model) return TFeOxidationKind::Unknown;
    return FeOxidationKindByName(Model->nameShort);
}

TSOxidationKind SOxidationKindOf(const TOxidationModel* Model) {
    if (!Model) return TSOxidationKind::Unknown;
    return SOxidationKindByName(Model->name);
}

TFeOxidationKind FeOxidationKindByName(std::string_view s) {
    if (s.size() != 8) return TFeOxidationKind::Unknown;
    if (s == TModelOxidation_Sack1980::ModelNameShort) return TFeOxidationKind::Sack80;
    if (s == TModelOxidation_Kilinc1983::ModelNameShort) return TFeOxidationKind::Kilinc83;
    if (s == TModelOxidation_Borisov1990::ModelNameShort) return TFeOxidationKind::Boris90;
    if (s == TModelOxidation_Kress1988::ModelNameShort) return TFeOxidationKind::Kress88;
    if (s == TModelOxidation_Kress1991::ModelNameShort) return TFeOxidationKind::Kress91;
    if (s == TModelOxidation_Borisov2018::ModelNameShort) return TFeOxidationKind::Boris18;
    if (s == TModelOxidation_Borisov2025::ModelNameShort) return TFeOxidationKind::Boris25;
    if (s == TModelOxidation_Sun2024_Fe::ModelNameShort) return TFeOxidationKind::Sun24_Fe;
    return TFeOxidationKind::Unknown;
}

TSOxidationKind SOxidationKindByName(std::string_view n) {
    if (n == TModelOxidation_Jugo2009::ModelName) return TSOxidationKind::Jugo2009;
    if (n == TModelOxidation_Oneill2022::ModelName) return TSOxidationKind::Oneill2022;
    if (n == TModelOxidation_Nash2019::ModelName) return TSOxidationKind::Nash2019;
    if (n == TModelOxidation_Boulliung2023::ModelName) return TSOxidationKind::Boulliung2023;
    if (n == TModelOxidation_Sun2024_S::ModelName) return TSOxidationKind::Sun2024_S;
    return TSOxidationKind::Unknown;
}

double QFMReference(double T, double P) {
    // The "QFM" of the buffer set is this same buffer with the same constants
    // (a buffer's coefficients are fixed when it is made), so the equation is
    // taken from one instance rather than looked up by name at every call.
    static const TModelBuffer_QFM builtIn;
    return builtIn.getLgfO2FromBuffer(0.0, T, P);
}

// ---- constants and sums ---------------------------------------------------------------------

void TOxidationState::FO2Init(const TParameters& Param) {
    const TFeOxidationKind k = FeOxidationKindOf(Param.fugacity.ModFor_Fe_Oxidation);
    if (k == TFeOxidationKind::Unknown || k == TFeOxidationKind::Sun24_Fe) return;
    const TFeConstants c = ConstantsOf(k);
    aFO2 = c.a;
    bFO2 = c.b;
    cFO2 = c.c;
}

void TOxidationState::SetBufShift(const TBufferModel* Nbuf, double BufShift) {
    if (!Nbuf) return;
    bBuf1 = Nbuf->bBuf + BufShift * Ln10;
}

void TOxidationState::SumFO2Calc(const TAnalysis& ElLiq, const TParameters& Param) {
    const TFeOxidationKind k = FeOxidationKindOf(Param.fugacity.ModFor_Fe_Oxidation);
    // Only the developer form of FeRatCalc with "Sun24_Fe" reads the melt again.
    if (k == TFeOxidationKind::Sun24_Fe) LastMelt = ElLiq;

    if (k == TFeOxidationKind::Kress88 || k == TFeOxidationKind::Boris90)
        SumFO2 = 0.0;
    else
        SumFO2 = cFO2;
    if (k == TFeOxidationKind::Boris90) {
        SumFO2_1 = 0.0;
        SumFO2_2 = 0.0;
    }

    // Oxide mole fractions with all iron as FeO (less one Fe per sulfide S).
    TAnalysisNumbers moles = ElLiq.Val;
    moles[oFeO] = moles[oFeO] + moles[oFe2O3];
    moles[oFe2O3] = 0.0;
    TMoleConversions().atom_mol(moles);
    const TAnalysisNumbers x = CationFractions(moles, ElLiq.Volatiles[vSminus].value);

    if (k == TFeOxidationKind::Boris90) {
        for (int i = 1; i <= ElementsNo; ++i) {
            SumFO2 += 100.0 * D_Boris90[i] * x[i];
            SumFO2_1 += 100.0 * E_Boris90[i] * x[i];
            SumFO2_2 += 100.0 * F_Boris90[i] * x[i];
        }
    } else if (const TOxideCoefficients* d = CoefficientsOf(k)) {
        for (int i = 1; i <= ElementsNo; ++i) SumFO2 += (*d)[i] * x[i];
    }

    if (k == TFeOxidationKind::Boris18)
        SumFO2 += -3.081 * x[oSiO2] * x[oAl2O3] - 4.37 * x[oSiO2] * x[oMgO];
    else if (k == TFeOxidationKind::Boris25)
        SumFO2 += 18.82688 * x[oSiO2] * x[oCaO] + 0.1555564 * (x[oNa2O] + x[oK2O]) / x[oAl2O3];
}

namespace {

// The failure for an unknown iron model, kept out of the callers' way.
[[noreturn]] [[gnu::cold]] [[gnu::noinline]] void UnknownFeModel(const TOxidationModel* m, std::string_view Caller) {
    RaiseFatalError("Unknown model of Fe oxidation " + ModelLabel(m) +
                    ". Oxidation state cannot be calculated. Called from TOxidationState." + std::string(Caller) + CR +
                    "Calculation aborted.");
}

}  // namespace

TFeOxidationKind TOxidationState::RequireFeModel(const TParameters& Param, std::string_view Caller) {
    const TOxidationModel* m = Param.fugacity.ModFor_Fe_Oxidation;
    const TFeOxidationKind k = FeOxidationKindOf(m);
    if (k == TFeOxidationKind::Unknown) UnknownFeModel(m, Caller);
    return k;
}

// ---- lg fO2 from the iron ----------------------------------------------------------------------

double TOxidationState::FO2Calc(const TAnalysis& ElLiq, double Temp, const TParameters& Param, double P) {
    const TFeOxidationKind k = RequireFeModel(Param, "FO2Calc");
    const double Fe3 = ElLiq.Val[oFe2O3];
    const double Fe2 = ElLiq.Val[oFeO];
    // Without both iron species the melt records no oxygen fugacity.
    if (!(Fe3 > 0.0) || !(Fe2 > 0.0)) return NaN;
    const double T = Temp, a = aFO2, b = bFO2, c = cFO2;

    switch (k) {
        case TFeOxidationKind::Boris90:
            return (std::log10(Fe3 / Fe2) - SumFO2 - SumFO2_1 / T - b / T - c) / (SumFO2_2 + a);
        case TFeOxidationKind::Kress88: {
            const double denominator = Fe2 - 0.0776 * Fe3;
            if (!(denominator > 0.0)) return NaN;
            return (std::log(1.0776 * Fe3 / denominator) - (b + SumFO2) / T - c) / a / Ln10;
        }
        case TFeOxidationKind::Boris18:
        case TFeOxidationKind::Boris25: return (std::log10(Fe3 / Fe2) - b / T - SumFO2) / a;
        case TFeOxidationKind::Kress91:
            return (std::log(Fe3 / (2.0 * Fe2)) - Kress91Terms(b, T, P) - SumFO2) / a / Ln10;
        case TFeOxidationKind::Sun24_Fe: {
            double lg = NaN;
            if (!Param.fugacity.ModFor_Fe_Oxidation->GetLgFO2(ElLiq, T, P, lg))
                RaiseFatalError("The model " + Param.fugacity.ModFor_Fe_Oxidation->name +
                                " failed. Oxidation state cannot be calculated. Called from TOxidationState.FO2Calc" +
                                CR + "Calculation aborted.");
            return lg;
        }
        default:  // Sack et al. 1980, Kilinc et al. 1983
            return (std::log(Fe3 / (2.0 * Fe2)) - b / T - SumFO2) / a / Ln10;
    }
}

// ---- the iron split -------------------------------------------------------------------------------

double TOxidationState::TableFeRatio(TFeOxidationKind k, double T, double lg, double P, bool Full) const {
    const double a = aFO2, b = bFO2, c = cFO2;
    const double L = lg * Ln10;
    double r;
    switch (k) {
        case TFeOxidationKind::Boris90:
            r = std::pow(10.0, a * lg + b / T + c + SumFO2 + SumFO2_1 / T + SumFO2_2 * lg);
            break;
        case TFeOxidationKind::Kress88: r = std::exp(a * L + (b + SumFO2) / T + c); break;
        case TFeOxidationKind::Boris18:
        case TFeOxidationKind::Boris25: r = std::pow(10.0, a * lg + b / T + SumFO2); break;
        case TFeOxidationKind::Kress91:
            if (Full) {
                r = std::exp(a * L + Kress91Terms(b, T, P) + SumFO2);
                break;
            }
            [[fallthrough]];
        default: r = std::exp(a * L + b / T + SumFO2); break;
    }
    return FeRatioFromRaw(k, r);
}

double TOxidationState::FeRatCalc(const TAnalysis& ElLiq, double Temp, const TParameters& Param, double P) {
    const TFeOxidationKind k = RequireFeModel(Param, "FeRatCalc");
    const TBufferModel* buffer = Param.fugacity.NBuf;
    if (!buffer)
        RaiseFatalError(std::string("No oxygen buffer is chosen. Oxidation state cannot be calculated. Called from "
                                    "TOxidationState.FeRatCalc") +
                        CR + "Calculation aborted.");
    const double lg = buffer->getLgfO2FromBuffer(Param.fugacity.BufShift, Temp, P);

    if (k == TFeOxidationKind::Sun24_Fe) {
        double ratio = NaN;
        if (!Param.fugacity.ModFor_Fe_Oxidation->GetFeRatio(ElLiq, Temp, P, lg, ratio))
            RaiseFatalError("The model " + Param.fugacity.ModFor_Fe_Oxidation->name +
                            " failed. Oxidation state cannot be calculated. Called from TOxidationState.FeRatCalc" +
                            CR + "Calculation aborted.");
        return ratio;
    }
    return TableFeRatio(k, Temp, lg, P, true);
}

double TOxidationState::FeRatCalc(double Temp, double lgFo2_loc, const TParameters& Param) {
    const TFeOxidationKind k = RequireFeModel(Param, "FeRatCalc");
    if (k == TFeOxidationKind::Sun24_Fe) {
        // The constants of the table hold nothing of this model: ask the model
        // for the melt of the last SumFO2Calc (no pressure is given: 1 bar).
        double ratio = NaN;
        Param.fugacity.ModFor_Fe_Oxidation->GetFeRatio(LastMelt, Temp, 1.0, lgFo2_loc, ratio);
        return ratio;
    }
    return TableFeRatio(k, Temp, lgFo2_loc, 1.0, false);
}

// ---- sulfur ----------------------------------------------------------------------------------------------

double TOxidationState::SRatCalc(const TAnalysis& Melt, double dQFM, double T, double P, const TParameters& Param,
                                 double& X_S2) {
    TOxidationModel* model = Param.fugacity.ModFor_S_Oxidation;
    double s, x2;
    switch (SOxidationKindOf(model)) {
        case TSOxidationKind::Jugo2009:
            s = 1.0 / (1.0 + std::exp(2.89 - 2.23 * dQFM));
            x2 = 1.0 - s;
            break;
        case TSOxidationKind::Oneill2022: {
            double A, B, C;
            Oneill2022Terms(Melt, T, A, B, C);
            x2 = 1.0 / (1.0 + std::exp(2.0 * Ln10 * (QFMReference(T, P) + dQFM) + C + B - A));
            s = 1.0 - x2;
            break;
        }
        case TSOxidationKind::Nash2019: {
            const double Fe3 = Melt.Val[oFe2O3], Fe2 = Melt.Val[oFeO];
            if (Fe3 <= 0.0)
                x2 = 1.0;
            else if (Fe2 <= 0.0)
                x2 = 0.0;
            else
                x2 = 1.0 / (1.0 + std::pow(10.0, 8.0 * std::log10(Fe3 / Fe2) + Nash_K(T)));
            s = 1.0 - x2;
            break;
        }
        case TSOxidationKind::Boulliung2023: {
            double A, B;
            Boulliung2023Terms(Melt, T, A, B);
            x2 = 1.0 / (1.0 + std::pow(10.0, B - A + 2.0 * (QFMReference(T, P) + dQFM)));
            s = 1.0 - x2;
            break;
        }
        case TSOxidationKind::Sun2024_S: {
            double v = NaN;
            model->GetSRatio(Melt, T, P, QFMReference(T, P) + dQFM, v);
            x2 = 1.0 / (1.0 + std::pow(10.0, v));
            s = 1.0 - x2;
            break;
        }
        default: return -1.0;
    }
    X_S2 = x2;
    // s + x2 rounded to three decimals must not pass 1: round(v)/1000 <= 1
    // holds exactly when round(v) <= 1000, that is when v < 1000.5 (halves
    // round away from zero). NaN fails every comparison and so gives -1.
    if (s >= 0.0 && s <= 1.0 && x2 >= 0.0 && x2 <= 1.0 && (s + x2) * 1000.0 < 1000.5) return s;
    return -1.0;
}

double TOxidationState::FO2Calc_S(const TAnalysis& Melt, double T, double P, const TParameters& Param) {
    TOxidationModel* model = Param.fugacity.ModFor_S_Oxidation;
    const double Splus = Melt.Volatiles[vSplus].value, Sminus = Melt.Volatiles[vSminus].value;
    const double s = Splus / (Sminus + Splus);
    switch (SOxidationKindOf(model)) {
        case TSOxidationKind::Jugo2009: return QFMReference(T, P) + (2.89 - std::log(1.0 / s - 1.0)) / 2.23;
        case TSOxidationKind::Nash2019: {
            const double R = std::pow(10.0, (std::log10(s / (1.0 - s)) - Nash_K(T)) / 8.0);
            S_Redox_Ratio = R;
            TAnalysis copy = Melt;
            copy.Val[oFeO] = (Melt.Val[oFeO] + Melt.Val[oFe2O3]) / (R + 1.0);
            copy.Val[oFe2O3] = R * copy.Val[oFeO];
            return FO2Calc(copy, T, Param, P);
        }
        case TSOxidationKind::Oneill2022: {
            double A, B, C;
            Oneill2022Terms(Melt, T, A, B, C);
            return (std::log(s / (1.0 - s)) - (C + B - A)) / (2.0 * Ln10);
        }
        case TSOxidationKind::Boulliung2023: {
            double A, B;
            Boulliung2023Terms(Melt, T, A, B);
            return (std::log10(s / (1.0 - s)) - B + A) / 2.0;
        }
        case TSOxidationKind::Sun2024_S: {
            double lg = NaN;
            model->GetLgFO2(Melt, T, P, lg);
            return lg;
        }
        default: return NaN;
    }
}

}  // namespace klv
