#include "models/melt/iacono_marziano.h"

#include <bit>
#include <cmath>
#include <cstdint>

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
    int sign = 0;
    return ResidualOf<false>(P, sign);
}

// Sign certificates of the pressure search (a shortcut, off with the switch;
// see SolveSaturationPressure). With T = SearchTK and a = a_H2O_CO2, write G
// for a residual below in exact arithmetic on the stored terms and constants,
// F for it as computed, u = 2^-53, and take the libm's exp and log within one
// unit in the last place. VouchForResidual vouches only where a > 0 and T > 0
// are finite, every stored term is finite, P a is a normal number on
// [Plow, Phigh] (so |fl(P a) - P a| <= u P a) and, with H2O,
// 0.022 Phigh < 0.5 T.
//
// H2O alone: G(P) = 0.521 ln(P a) - 3.244 + 2.116 NBO/O - 0.022 P/T - ln H2O;
// dG/dP = 0.521/P - 0.022/T > 0 for P < 23.68 T, so G rises on the bracket.
// CO2 alone: G(P) = ln(P a) + K(P), K(P) = sum_x + 17.3 NBO/O - 6 + 0.12 P/T
// - ln CO2, rising. Each is F by at most nine roundings of partial sums no
// larger than 1000 + the sum of the magnitudes of the other terms, m (|ln v|
// <= 745 for every positive double v), so |F - G| <= E = 2^-49 m. With
// s = 2^-40 m >= 2E plus the rounding of the tests: F(x) < -s gives, for
// P <= x, F(P) <= G(P) + E <= G(x) + E <= F(x) + 2E < 0; F(x) > s likewise
// gives F(P) > 0 for P >= x. Both are finite.
//
// Both: h(P) = exp((lnH2OTerm + 0.022 P/T)/0.521) is the exact pH2O, convex
// and rising, and f(P) = P a - h(P) is concave. Where f > 0, h < P a so
// h' = h 0.022/(0.521 T) < a, and f' > 0: the set where f > 0 is empty or an
// interval that runs up to Phigh, on which f rises. So for x in the bracket,
// f(P) <= max(f(x), 0) for P <= x, and f(P) >= f(x) for P >= x when f(x) > 0.
// The exact residual is C(P) = ln 0.1 + K(P) (the clamp, rising) up to where
// f turns positive, then ln f + K, rising from -infinity: it falls at that
// point and may change sign twice. As computed, the argument of exp is
// within D = 2^-50 (|lnH2OTerm| + Q + 1)/0.521 of the exact one
// (Q = 0.022 Phigh/T; four roundings), so pH2O is within 1.01 (D + 2u) h of
// h. Where h < P a (so h <= Phigh a), fl(P a) - pH2O and its rounding are
// therefore within delta = 2 Phigh a (D + 4u) of f (P a rounds by u P a, the
// subtraction by u P a); where h >= P a, f <= 0. Hence where the clamp is
// taken (pH2O >= fl(P a)) f <= delta, where f > delta the other branch is
// taken, and there its pCO2, c, is within delta of f. F is then ln c + K as
// computed, within E = 2^-49 m of the exact ln c + K (m as above, with
// |ln c| <= 745), and with the clamp the computed C. At x:
// - clamp taken, F(x) < -s: below x the clamp gives F <= C(x) + E <= F(x)
//   + 2E < 0; the other branch gives c <= 2 delta < 0.1, so
//   F <= ln(2 delta) + K(x) + E < C(x) + E <= F(x) + 2E < 0.
// - branch taken, F(x) + 2 delta/c < -s and ln 0.1 - ln c + F(x) < -s: below
//   x, c(P) <= f(P) + delta <= c(x) + 2 delta, so
//   F(P) <= ln c(x) + 2 delta/c(x) + K(x) + E <= F(x) + 2 delta/c(x) + 2E < 0;
//   the clamp gives F(P) <= C(x) + E <= ln 0.1 - ln c(x) + F(x) + 2E < 0.
// - branch taken, c > 4 delta and F(x) - 4 delta/c > s: above x, f(P) >=
//   f(x) >= c(x) - delta > 0 so the branch is taken and
//   c(P) >= f(P) - delta >= c(x) - 2 delta >= c(x)/2, so
//   F(P) >= ln c(x) - 4 delta/c(x) + K(x) - E >= F(x) - 4 delta/c(x) - 2E > 0.
// Nothing is certified elsewhere: a positive clamp level below the point
// where f turns positive is left to the evaluations.
template <bool Certify>
double TModelSaturation_Iacono2012::ResidualOf(double P, [[maybe_unused]] int& Sign) const {
    // The terms that do not depend on P come from SatPressureOf, formed by the
    // operations (and in the order) of the laws written out:
    //   H2O alone: (0.521 ln(P a) - 3.244 + 2.116 NBO/O - 0.022 P/T) - ln H2O
    //   CO2 alone: (ln(P a) + sum_x + 17.3 NBO/O - 6 + 0.12 P/T) - ln CO2
    //   both:      pH2O = exp((ln H2O + 3.244 - 2.116 NBO/O + 0.022 P/T) / 0.521),
    //              pCO2 = P a - pH2O (0.1 when that is not positive),
    //              (ln pCO2 + sum_x + 17.3 NBO/O - 6 + 0.12 P/T) - ln CO2
    const double TK = SearchTK;
    const double a = a_H2O_CO2;
    [[maybe_unused]] const auto sign = [this](double r) { return r < -certSlack ? -1 : (r > certSlack ? 1 : 0); };
    if (PPMCO2 <= 0) {
        const double r = (0.521 * std::log(P * a) - 3.244 + NBO_O_2116 - 0.022 * P / TK) - lnWtH2O;
        if constexpr (Certify) Sign = sign(r);
        return r;
    }
    if (WtH2O <= 0) {
        const double r = (std::log(P * a) + sum_x + NBO_O_173 - 6 + 0.12 * P / TK) - lnPPMCO2;
        if constexpr (Certify) Sign = sign(r);
        return r;
    }
    const double pH2O = std::exp((lnH2OTerm + 0.022 * P / TK) / 0.521);
    const bool fluidBranch = pH2O < P * a;
    const double pCO2 = fluidBranch ? P * a - pH2O : 0.1;
    const double lnpCO2 = std::log(pCO2);
    const double r = (lnpCO2 + sum_x + NBO_O_173 - 6 + 0.12 * P / TK) - lnPPMCO2;
    if constexpr (Certify) {
        constexpr double Ln01 = -2.302585092994046;  // ln 0.1
        Sign = 0;
        if (!fluidBranch) {
            if (r < -certSlack) Sign = -1;
        } else if (r + 2 * certDelta / pCO2 < -certSlack && (Ln01 - lnpCO2) + r < -certSlack) {
            Sign = -1;
        } else if (pCO2 > 4 * certDelta && r - 4 * certDelta / pCO2 > certSlack) {
            Sign = 1;
        }
    }
    return r;
}

bool TModelSaturation_Iacono2012::VouchForResidual(double Plow, double Phigh) {
    const double TK = SearchTK;
    const double a = a_H2O_CO2;
    if (!(std::isfinite(TK) && TK > 0 && std::isfinite(a) && a > 0 && Plow > 0 && Phigh > Plow &&
          Plow * a > 1e-300 && Phigh * a < 1e300))
        return false;
    const double Q = 0.022 * Phigh / TK;
    if (PPMCO2 <= 0) {
        if (!(std::isfinite(NBO_O_2116) && std::isfinite(lnWtH2O) && 0.022 * Phigh < 0.5 * TK)) return false;
        certSlack = 0x1p-40 * (1000 + std::fabs(NBO_O_2116) + 3.244 + Q + std::fabs(lnWtH2O));
        certDelta = 0;
        return true;
    }
    if (!(std::isfinite(sum_x) && std::isfinite(NBO_O_173) && std::isfinite(lnPPMCO2))) return false;
    certSlack = 0x1p-40 * (1000 + std::fabs(sum_x) + std::fabs(NBO_O_173) + 6 + 0.12 * Phigh / TK +
                           std::fabs(lnPPMCO2));
    certDelta = 0;
    if (WtH2O <= 0) return true;
    if (!(std::isfinite(lnH2OTerm) && 0.022 * Phigh < 0.5 * TK)) return false;
    const double D = 0x1p-50 * (std::fabs(lnH2OTerm) + Q + 1) / 0.521;
    certDelta = 2 * Phigh * a * (D + 0x1p-51);
    return D < 1e-3 && certDelta < 0.01;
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
    // The logarithm of a content of the same bits as the last one is kept.
    const bool keep = ShortcutsOn();
    const auto sameBits = [](double a, double b) {
        return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
    };
    if (!(keep && lnWtH2OKept && sameBits(WtH2O, lnOfWtH2O))) lnWtH2O = std::log(WtH2O);
    if (!(keep && lnPPMCO2Kept && sameBits(PPMCO2, lnOfPPMCO2))) lnPPMCO2 = std::log(PPMCO2);
    lnOfWtH2O = WtH2O;
    lnOfPPMCO2 = PPMCO2;
    lnWtH2OKept = lnPPMCO2Kept = keep;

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
    const TCertifiedPressureResidual CertifiedResidualOf = [](const void* self, double P, int& Sign) {
        return static_cast<const TModelSaturation_Iacono2012*>(self)->ResidualOf<true>(P, Sign);
    };
    const double Plow = P_model_min - 0.1, Phigh = P_model_max + 5;
    const bool vouch = ShortcutsOn() && VouchForResidual(Plow, Phigh);
    SolveSaturationPressure(
        *this, Assemblage, pressure_Calc_Precision_Factor / 10, Plow, Phigh, Press,
        [](const void* self, double P) { return static_cast<const TModelSaturation_Iacono2012*>(self)->Residual(P); },
        this, vouch ? CertifiedResidualOf : nullptr);
    Flag_FindSolution = false;
    if (Press < 1) Press = 1;
    CheckPressure(Assemblage, Press);

    // The fluid shares, from ln CO2 and ln H2O as taken above (the contents
    // have not changed since); most calls are not followed by a read of them,
    // so with the shortcuts they are worked out when read.
    shareTerms = TShareTerms{Press, TK, lnPPMCO2, sum_x, NBO_O_173, lnWtH2O, NBO_O_2116};
    if (ShortcutsOn())
        LeaveSharesPending();
    else
        PendingShares(GH2O, GCO2);
    return Press;
}

void TModelSaturation_Iacono2012::PendingShares(double& H2O, double& CO2) const {
    const TShareTerms& t = shareTerms;
    const double pCO2 = std::exp(t.lnPPMCO2 - t.sum_x - t.NBO_O_173 + 6 - 0.12 * t.Press / t.TK);
    const double pH2O = std::exp((t.lnWtH2O - t.NBO_O_2116 + 3.244 + 0.022 * t.Press / t.TK) / 0.521);
    H2O = pH2O / (pH2O + pCO2);
    CO2 = pCO2 / (pH2O + pCO2);
}

void TModelSaturation_Iacono2012::Null_Model_Variables() {
    TModel_FluidSaturation::Null_Model_Variables();
    lnWtH2OKept = lnPPMCO2Kept = false;
}

}  // namespace klv
