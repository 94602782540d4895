#include "core/mole_conversions.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "core/exceptions.h"
#include "core/model_base.h"
#include "core/number_utils.h"
#include "core/program_state.h"
#include "core/settings.h"
#include "core/shortcuts.h"

namespace klv {

namespace {

constexpr double M_O = Oxygen_AtWt;
constexpr double M_H = 1.008;   // Volatile_AtWt[vH]
constexpr double M_C = 12.01;   // Volatile_AtWt[vCplus]
constexpr double M_S = 32.06;   // Volatile_AtWt[vSminus]
constexpr double M_Cl = 35.45;  // Volatile_AtWt[vCl]
constexpr double M_F = 19.0;    // Volatile_AtWt[vF]
static_assert(M_H == Volatile_AtWt.a[vH - 1] && M_C == Volatile_AtWt.a[vCplus - 1] &&
              M_S == Volatile_AtWt.a[vSminus - 1] && M_Cl == Volatile_AtWt.a[vCl - 1] &&
              M_F == Volatile_AtWt.a[vF - 1] && M_O == Volatile_AtWt.a[vO - 1]);

// A sum of zero has no fractions: the quotient is taken as 0 (no NaN or
// infinity from an empty analysis).
inline double Quot(double x, double sum) { return sum == 0.0 ? 0.0 : x / sum; }

inline double& V(TAnalysis& a, int v) { return a.Volatiles[v].value; }
inline double V(const TAnalysis& a, int v) { return a.Volatiles[v].value; }
inline double& Tr(TAnalysis& a, int t) { return a.Trace_elements[t].value; }
inline double Tr(const TAnalysis& a, int t) { return a.Trace_elements[t].value; }

// Most analyses carry few trace elements or none. A term of a zero content
// does not change a sum that starts at +0: the sums below pass zeros over,
// which gives the same numbers bit for bit. (The loops that scale every trace
// by a factor run over all of them: a pass without branches costs less.)
template <class F>
inline void ForEachTraceIndexed(const TAnalysis& a, F&& f) {
    for (int t = 1; t <= TracesNo; ++t)
        if (const double x = a.Trace_elements.a[static_cast<std::size_t>(t - 1)].value; x != 0.0) f(t, x);
}

double SumOxides(const TAnalysis& a) {
    double s = 0.0;
    for (int i = 1; i <= ElementsNo; ++i) s += a.Val[i];
    return s;
}
double SumVolatiles(const TAnalysis& a) {
    double s = 0.0;
    for (int v = 1; v <= VolatilesNo; ++v) s += V(a, v);
    return s;
}
double SumTraces(const TAnalysis& a) {
    double s = 0.0;
    for (const TElement& e : a.Trace_elements)
        if (e.value != 0.0) s += e.value;
    return s;
}

// Shortcut: the straight path of an analysis without trace elements. Most
// melts of a run carry none, and the trace loops then only pass over 43
// zeros. NoTraces reads the traces four at a time with one test for the four
// (the sign of a zero does not count; a NaN or an infinity does), and where
// it holds a trace loop that would leave each zero as it is is not run. Premise: a sum over zeros that
// starts at +0 is +0, and a zero times or over a finite factor that is not
// negative keeps its bits (the atomic weights are such factors). A factor
// that is infinite, NaN or negative turns a zero into NaN or flips its sign,
// so the loops scaling by such a factor still run.
[[gnu::always_inline]] inline bool NoTraces(const TAnalysis& a) {
    const auto bits = [&a](std::size_t i) { return std::bit_cast<std::uint64_t>(a.Trace_elements.a[i].value); };
    // Four at a time, up to the first four that hold a trace; << 1 drops the sign.
    std::size_t i = 0;
    for (; i + 4 <= a.Trace_elements.count; i += 4)
        if (((bits(i) | bits(i + 1) | bits(i + 2) | bits(i + 3)) << 1) != 0) return false;
    std::uint64_t rest = 0;
    for (; i < a.Trace_elements.count; ++i) rest |= bits(i);
    return (rest << 1) == 0 && ShortcutsOn();
}

// The trace sum of an analysis that NoTraces has been asked about.
double SumTraces(const TAnalysis& a, bool noTraces) { return noTraces ? 0.0 : SumTraces(a); }

// True when scaling a zero by k leaves it as it is.
bool KeepsZeros(double k) { return std::isfinite(k) && !std::signbit(k); }

// Every trace times k, unless there is no trace and k keeps zeros.
void ScaleTraces(TAnalysis& a, double k, bool noTraces) {
    if (noTraces && KeepsZeros(k)) return;
    for (int t = 1; t <= TracesNo; ++t) Tr(a, t) *= k;
}

// Copies the numbers of an analysis (not its texts, so nothing is allocated).
void CopyNumbers(TAnalysis& dst, const TAnalysis& src) {
    dst.Val = src.Val;
    dst.Und = src.Und;
    dst.Volatiles = src.Volatiles;
    AssignTraceElements(dst.Trace_elements, src.Trace_elements);
}

// The negative-aluminium stop of the formers-and-modifiers schemes.
[[noreturn]] void NegativeAluminium(std::string_view model_name) {
    std::string text = "Negative X(Aluminium) in the melt.\rThe chosen model ";
    text += model_name;
    text += " is not applicable for the current melt composition\rCalculation aborted";
    RaiseFatalError(text);
}

// True when x has no fractional part to 10 decimals (halves to even); NaN is
// not whole.
bool IsWholeRemainder(double x) {
    double whole = 0.0;
    const double frac = std::modf(x, &whole);
    return std::nearbyint(frac * 1e10) == 0.0;
}

}  // namespace

// ---- plain unit conversions ---------------------------------------------------

void TMoleConversions::wt_atom(TAnalysis& a) {
    for (int i = 1; i <= ElementsNo; ++i) a.Val[i] /= Cation_AtWt[i];
    if (!NoTraces(a))
        for (int t = 1; t <= TracesNo; ++t) Tr(a, t) /= Trace_AtWt[t];
    for (int v = 1; v <= VolatilesNo; ++v) V(a, v) /= Volatile_AtWt[v];
}

void TMoleConversions::atom_wt(TAnalysis& a) {
    for (int i = 1; i <= ElementsNo; ++i) a.Val[i] *= Cation_AtWt[i];
    if (!NoTraces(a))
        for (int t = 1; t <= TracesNo; ++t) Tr(a, t) *= Trace_AtWt[t];
    for (int v = 1; v <= VolatilesNo; ++v) V(a, v) *= Volatile_AtWt[v];
}

void TMoleConversions::ppm_wt(TAnalysis& a) {
    for (int t = 1; t <= TracesNo; ++t) Tr(a, t) /= 10000.0;
    for (int v = 1; v <= VolatilesNo; ++v)
        if (v != vO) V(a, v) /= 10000.0;
}

void TMoleConversions::wt_ppm(TAnalysis& a) {
    for (int t = 1; t <= TracesNo; ++t) Tr(a, t) *= 10000.0;
    for (int v = 1; v <= VolatilesNo; ++v)
        if (v != vO) V(a, v) *= 10000.0;
}

namespace {
constexpr int TwoCationOxides[] = {oAl2O3, oFe2O3, oNa2O, oK2O, oP2O5, oCr2O3};
}

void TMoleConversions::atom_mol(TAnalysisNumbers& x) {
    for (int i : TwoCationOxides) x[i] /= 2.0;
}

void TMoleConversions::mol_atom(TAnalysisNumbers& x) {
    for (int i : TwoCationOxides) x[i] *= 2.0;
}

void TMoleConversions::atom_atomO(TAnalysis& a) {
    auto& x = a.Val;
    x[oSiO2] *= 2.0;
    x[oTiO2] *= 2.0;
    x[oAl2O3] *= 1.5;
    x[oFe2O3] *= 1.5;
    x[oFeO] -= V(a, vSminus);
    x[oNa2O] /= 2.0;
    x[oK2O] /= 2.0;
    x[oP2O5] *= 2.5;
    x[oCr2O3] *= 1.5;
}

void TMoleConversions::atom_frac(TAnalysis& a) { atom_frac(a.Val, V(a, vSminus)); }

void TMoleConversions::atom_frac(TAnalysisNumbers& x, double Sulfide) {
    double sum = 0.0;
    for (int i = 1; i <= ElementsNo; ++i) sum += x[i];
    SumAtom = sum - Sulfide;
    // Quot of every number, with the test of the sum made once and the
    // quotients in one straight loop.
    const double s = SumAtom;
    if (s == 0.0) {
        x.fill(0.0);
        return;
    }
    x[oFeO] = x[oFeO] - Sulfide;
    for (double& v : x) v = v / s;
}

void TMoleConversions::frac_atom(TAnalysis& a) {
    for (int i = 1; i <= ElementsNo; ++i) a.Val[i] *= SumAtom;
    a.Val[oFeO] += V(a, vSminus);
}

double TMoleConversions::getSum(const TAnalysis& a) const {
    return SumOxides(a) + SumVolatiles(a) + SumTraces(a, NoTraces(a));
}

// ---- normalisation to 100 -------------------------------------------------------

double TMoleConversions::sum100(TAnalysis& a, std::string_view WhichVolatile, double delta, std::string_view option) {
    const bool noTraces = NoTraces(a);
    const double traces = SumTraces(a, noTraces);
    const double total0 = SumOxides(a) + SumVolatiles(a) + traces;
    if (total0 <= 0.0) return total0;

    if (option == Sum100_None) {
        const double k = 100.0 / total0;
        for (int i = 1; i <= ElementsNo; ++i) a.Val[i] *= k;
        for (int v = 1; v <= VolatilesNo; ++v) V(a, v) *= k;
        ScaleTraces(a, k, noTraces);
    } else if (option == Sum100_Fluid) {
        const bool holdH2Oonly = WhichVolatile == "H2O";
        const bool holdCO2only = WhichVolatile == "CO2";
        // c: the O of CO2; a: the H not bound in CH4; b: the O of that H2O.
        const double c = holdH2Oonly ? 0.0 : V(a, vCplus) / M_C * 2.0 * M_O;
        double h = 0.0, b = 0.0;
        if (!holdCO2only) {
            h = V(a, vH) - V(a, vCminus) / M_C * 4.0 * M_H;
            b = h / M_H * 0.5 * M_O;
        }
        const double s = SumOxides(a) + (V(a, vH) - h) + (holdH2Oonly ? V(a, vCplus) : 0.0) + V(a, vSminus) +
                         V(a, vSplus) + V(a, vCl) + (V(a, vO) - b - c) + V(a, vCminus) + V(a, vF) + traces;
        const double k = Quot(100.0 - delta - b - c, s);
        for (int i = 1; i <= ElementsNo; ++i) a.Val[i] *= k;
        V(a, vH) = (V(a, vH) - h) * k + h;
        if (holdH2Oonly) V(a, vCplus) *= k;
        V(a, vO) = (V(a, vO) - b - c) * k + b + c;
        for (int v : {vSminus, vSplus, vCl, vCminus, vF}) V(a, v) *= k;
        ScaleTraces(a, k, noTraces);
    } else if (option == Sum100_Sulfide) {
        // F: the Fe bound to the sulfide S; G: the O of SO3. The factor does not
        // take F and G out of the target, so the result sums to 100 + F + G.
        const double F = V(a, vSminus) / M_S * Sulfur_per_Cation[oFeO] * Cation_AtWt[oFeO];
        const double G = V(a, vSplus) / M_S * 3.0 * M_O;
        double others = 0.0;
        for (int v = 1; v <= VolatilesNo; ++v)
            if (v != vSminus && v != vSplus) others += V(a, v);
        const double s = SumOxides(a) - F + others - G + traces;
        const double k = Quot(100.0 - delta, s);
        for (int i = 1; i <= ElementsNo; ++i)
            if (i != oFeO) a.Val[i] *= k;
        a.Val[oFeO] = (a.Val[oFeO] - F) * k + F;
        V(a, vO) = (V(a, vO) - G) * k + G;
        for (int v : {vH, vCplus, vCl, vCminus, vF}) V(a, v) *= k;
        ScaleTraces(a, k, noTraces);
    } else if (option == Sum100_Zircon) {
        constexpr int Zr = 14;
        const double Z = Tr(a, Zr) / Trace_AtWt[Zr] * Trace_Oxygen[Zr] * M_O;
        const double s = SumOxides(a) + SumVolatiles(a) - Z + (traces - Tr(a, Zr));
        const double k = Quot(100.0 - delta - Z, s);
        for (int i = 1; i <= ElementsNo; ++i) a.Val[i] *= k;
        V(a, vO) = (V(a, vO) - Z) * k + Z;
        for (int v = 1; v <= VolatilesNo; ++v)
            if (v != vO) V(a, v) *= k;
        if (!noTraces || !KeepsZeros(k))
            for (int t = 1; t <= TracesNo; ++t)
                if (t != Zr) Tr(a, t) *= k;
    } else if (option == Sum100_Apatite) {
        const double Q = a.Val[oP2O5] / Cation_AtWt[oP2O5] * Oxygen_per_Cation[oP2O5] * M_O;
        const double s = (SumOxides(a) - a.Val[oP2O5]) + SumVolatiles(a) - Q + traces;
        const double k = Quot(100.0 - delta - Q, s);
        for (int i = 1; i <= ElementsNo; ++i)
            if (i != oP2O5) a.Val[i] *= k;
        V(a, vO) = (V(a, vO) - Q) * k + Q;
        for (int v = 1; v <= VolatilesNo; ++v)
            if (v != vO) V(a, v) *= k;
        ScaleTraces(a, k, noTraces);
    }
    return total0;
}

void TMoleConversions::Renormalise(TAnalysis& a) {
    // atom_wt, sum100(a, "N/A", 0, Sum100_None) and wt_atom in one pass over
    // the analysis: every number takes the same operations in the same order.
    TAnalysisNumbers ox;
    std::array<double, VolatilesNo> vol;
    double sumOx = 0.0, sumVol = 0.0, sumTr = 0.0;
    for (int i = 1; i <= ElementsNo; ++i) {
        ox[i] = a.Val[i] * Cation_AtWt[i];
        sumOx += ox[i];
    }
    for (int v = 1; v <= VolatilesNo; ++v) {
        vol[static_cast<std::size_t>(v - 1)] = V(a, v) * Volatile_AtWt[v];
        sumVol += vol[static_cast<std::size_t>(v - 1)];
    }
    const bool noTraces = NoTraces(a);
    if (!noTraces)
        for (int t = 1; t <= TracesNo; ++t)
            if (Tr(a, t) != 0.0) {
                Tr(a, t) *= Trace_AtWt[t];
                sumTr += Tr(a, t);
            }
    const double total0 = sumOx + sumVol + sumTr;
    if (total0 <= 0.0) {
        for (int i = 1; i <= ElementsNo; ++i) a.Val[i] = ox[i] / Cation_AtWt[i];
        for (int v = 1; v <= VolatilesNo; ++v) V(a, v) = vol[static_cast<std::size_t>(v - 1)] / Volatile_AtWt[v];
        if (!noTraces)
            for (int t = 1; t <= TracesNo; ++t)
                if (Tr(a, t) != 0.0) Tr(a, t) /= Trace_AtWt[t];
        return;
    }
    const double k = 100.0 / total0;
    for (int i = 1; i <= ElementsNo; ++i) a.Val[i] = ox[i] * k / Cation_AtWt[i];
    for (int v = 1; v <= VolatilesNo; ++v) V(a, v) = vol[static_cast<std::size_t>(v - 1)] * k / Volatile_AtWt[v];
    const bool finite = std::isfinite(k);
    if (noTraces && finite) return;
    for (int t = 1; t <= TracesNo; ++t) {
        double& x = Tr(a, t);
        if (x != 0.0)
            x = x * k / Trace_AtWt[t];
        else if (!finite)
            x = x * k;  // 0 * k is not 0 for an infinite or NaN factor
    }
}

// ---- melt-component schemes -------------------------------------------------------

void TMoleConversions::at_fr_aris(TAnalysis& a, std::string_view model_name) {
    at_fr_aris(a.Val, V(a, vSminus), model_name);
}

void TMoleConversions::at_fr_aris(TAnalysisNumbers& x, double s, std::string_view model_name) {
    SumNm = x[oTiO2] + x[oAl2O3] + x[oFe2O3] + x[oFeO] + x[oMnO] + x[oMgO] + x[oCaO] + x[oP2O5] + x[oCr2O3] -
            x[oNa2O] - x[oK2O] - s;
    SumNf = x[oSiO2] + x[oNa2O] + x[oK2O];
    x[oAl2O3] = x[oAl2O3] - x[oNa2O] - x[oK2O];
    if (x[oAl2O3] < 0.0 || SumNm < 0.0) NegativeAluminium(model_name);
    // Quot of every number, each sum tested once.
    x[oFeO] = x[oFeO] - s;
    if (SumNm == 0.0) {
        for (int i : {oTiO2, oAl2O3, oFe2O3, oFeO, oMnO, oMgO, oCaO, oP2O5, oCr2O3}) x[i] = 0.0;
    } else {
        const double m = SumNm;
        x[oTiO2] /= m;
        x[oAl2O3] /= m;
        x[oFe2O3] /= m;
        x[oFeO] /= m;
        x[oMnO] /= m;
        x[oMgO] /= m;
        x[oCaO] /= m;
        x[oP2O5] /= m;
        x[oCr2O3] /= m;
    }
    if (SumNf == 0.0) {
        x[oSiO2] = x[oNa2O] = x[oK2O] = 0.0;
    } else {
        const double f = SumNf;
        x[oSiO2] /= f;
        x[oNa2O] /= f;
        x[oK2O] /= f;
    }
}

void TMoleConversions::fr_at_aris(TAnalysis& a) {
    auto& x = a.Val;
    for (int i : {oTiO2, oFe2O3, oMnO, oMgO, oCaO, oP2O5, oCr2O3}) x[i] *= SumNm;
    x[oFeO] = x[oFeO] * SumNm + V(a, vSminus);
    for (int i : {oSiO2, oNa2O, oK2O}) x[i] *= SumNf;
    x[oAl2O3] = x[oAl2O3] * SumNm + x[oNa2O] + x[oK2O];
}

void TMoleConversions::at_fr_wl(TAnalysis& a) {
    auto& x = a.Val;
    const double s = V(a, vSminus);
    SumWL = x[oSiO2] + x[oTiO2] + x[oAl2O3] + x[oFe2O3] + x[oFeO] + x[oMgO] + x[oCaO] + x[oNa2O] - s;
    x[oTiO2] = Quot(x[oTiO2], SumWL);
    x[oCaO] = Quot((x[oCaO] - (x[oAl2O3] - x[oNa2O]) / 2.0) * 2.0, SumWL);
    x[oAl2O3] = Quot((x[oAl2O3] - x[oNa2O]) * 1.5, SumWL);
    x[oNa2O] = Quot(x[oNa2O] * 2.0, SumWL);
    x[oFeO] = Quot(x[oFeO] - s + x[oFe2O3], SumWL);
    x[oMgO] = Quot(x[oMgO], SumWL);
}

void TMoleConversions::fr_at_wl(TAnalysis& a) {
    auto& x = a.Val;
    x[oMgO] = x[oMgO] * SumWL;
    x[oFeO] = x[oFeO] * SumWL - x[oFe2O3] + V(a, vSminus);
    x[oTiO2] = x[oTiO2] * SumWL;
    x[oNa2O] = x[oNa2O] * SumWL / 2.0;
    x[oAl2O3] = x[oAl2O3] * SumWL / 1.5 + x[oNa2O];
    x[oCaO] = x[oCaO] * SumWL / 2.0 + (x[oAl2O3] - x[oNa2O]) / 2.0;
}

void TMoleConversions::at_fr_pl_Dr(TAnalysisNumbers& x) {
    SumNfPl = x[oSiO2] + (x[oAl2O3] + x[oNa2O] + x[oK2O]) / 2.0;
    x[oSiO2] = Quot(x[oSiO2], SumNfPl);
    x[oNa2O] = Quot(x[oNa2O], SumNfPl);
}

void TMoleConversions::fr_at_pl_Dr(TAnalysisNumbers& x) {
    x[oSiO2] *= SumNfPl;
    x[oNa2O] *= SumNfPl;
}

void TMoleConversions::at_fr_pl_Aris(TAnalysis& a, std::string_view model_name) {
    at_fr_pl_Aris(a.Val, V(a, vSminus), model_name);
}

void TMoleConversions::at_fr_pl_Aris(TAnalysisNumbers& x, double Sulfide, std::string_view model_name) {
    SumNfPl = x[oSiO2] + x[oAl2O3];
    SumNmPl = x[oTiO2] + x[oFe2O3] + x[oFeO] + x[oMnO] + x[oMgO] + x[oCaO] + x[oP2O5] + x[oCr2O3] - Sulfide;
    x[oAl2O3] = Quot(x[oAl2O3] - x[oNa2O] - x[oK2O], SumNfPl);
    if (x[oAl2O3] < 0.0) NegativeAluminium(model_name);
    x[oSiO2] = Quot(x[oSiO2], SumNfPl);
    x[oNa2O] = Quot(x[oNa2O], SumNfPl);
    x[oCaO] = Quot(x[oCaO], SumNmPl);
}

void TMoleConversions::fr_at_pl_Aris(TAnalysis& a) {
    auto& x = a.Val;
    x[oSiO2] *= SumNfPl;
    x[oNa2O] *= SumNfPl;
    x[oAl2O3] = x[oAl2O3] * SumNfPl + x[oNa2O] + x[oK2O];
    x[oCaO] *= SumNmPl;
}

void TMoleConversions::at_fr_p962_Aris(TAnalysisNumbers& x) {
    SumNfPl = x[oSiO2] + x[oAl2O3];
    SumNmPl = x[oTiO2] + x[oFe2O3] + x[oFeO] + x[oMnO] + x[oMgO] + x[oCaO] + x[oP2O5] + x[oCr2O3];
    x[oAl2O3] = Quot(x[oAl2O3] - x[oNa2O] - x[oK2O], SumNfPl);
    x[oSiO2] = Quot(x[oSiO2], SumNfPl);
    x[oNa2O] = Quot(x[oNa2O], SumNfPl);
    x[oCaO] = Quot(x[oCaO], SumNmPl);
    x[oFeO] = Quot(x[oFeO], SumNmPl);
    x[oMgO] = Quot(x[oMgO], SumNmPl);
}

void TMoleConversions::fr_at_p962_Aris(TAnalysisNumbers& x) {
    x[oSiO2] *= SumNfPl;
    x[oNa2O] *= SumNfPl;
    x[oAl2O3] = x[oAl2O3] * SumNfPl + x[oNa2O] + x[oK2O];
    x[oCaO] *= SumNmPl;
    x[oFeO] *= SumNmPl;
    x[oMgO] *= SumNmPl;
}

void TMoleConversions::at_fr_ol_Gaet(TAnalysis& a) {
    auto& x = a.Val;
    x[oSiO2] = x[oSiO2] + x[oP2O5];
    x[oFeO] = x[oFeO] + x[oFe2O3] - V(a, vSminus);
    x[oAl2O3] = x[oAl2O3] - x[oNa2O] - x[oK2O];
    x[oNa2O] = 2.0 * x[oNa2O];
    x[oK2O] = 2.0 * x[oK2O];
    if (x[oCaO] > x[oAl2O3] / 2.0) {
        x[oAl2O3] = 1.5 * x[oAl2O3];
        x[oCaO] = x[oCaO] - x[oAl2O3] / 3.0;
    }
    SumGaet = 0.0;
    for (int i = 1; i <= ElementsNo; ++i)
        if (i != oFe2O3 && i != oP2O5) SumGaet += x[i];
    for (int i = 1; i <= ElementsNo; ++i) x[i] = Quot(x[i], SumGaet);
}

// ---- input form to element form -----------------------------------------------------

void TMoleConversions::Convert_to_Elements(TAnalysis& a) {
    double& o = V(a, vO);
    o = 0.0;  // an O value of the input is discarded
    for (int i = 1; i <= ElementsNo; ++i) {
        const double m = Cation_AtWt[i];
        const double n = Oxygen_per_Cation[i];
        a.Val[i] = a.Val[i] / (m + n * M_O) * m;
        if (i == oFeO)
            // one O less per sulfide S atom (S- is still in ppm here)
            o += (a.Val[i] / m - V(a, vSminus) / 10000.0 / M_S) * n * M_O;
        else
            o += a.Val[i] / m * n * M_O;
    }
    for (int t = 1; t <= TracesNo; ++t) {
        Tr(a, t) /= 10000.0;
        o += Tr(a, t) / Trace_AtWt[t] * Trace_Oxygen[t] * M_O;
    }
    // H2O as H, CO2 as C+, SO3 as S+; S-, Cl, C- and F stand as elements.
    for (int v = 1; v <= VolatilesNo; ++v) {
        if (v == vO) continue;  // O keeps what it has gathered
        if (v != vH) V(a, v) /= 10000.0;
        const double m = Volatile_AtWt[v];
        V(a, v) = V(a, v) / (m + Volatile_Oxygen[v] * M_O) * m;
        o += V(a, v) / m * Volatile_Oxygen[v] * M_O;
    }
}

// ---- atom form to the output form -------------------------------------------------------

std::string TMoleConversions::Convert_to_Components(TAnalysis& a, std::string_view Phase1, double S4_in_Magma) {
    int p = PhaseIndexOf(Phase1);
    const bool isMagma = Phase1 == "Magma";
    const bool isNorm = Phase1 == "NORM_Verma2003";
    if (p == -1 && !isNorm && !isMagma) {
        std::string r = "Analysis: ";
        r += Phase1;
        r += " does not exist";
        return r;
    }
    if (p == phMelt || isMagma) p = phOlivine;  // the melt and the magma use the olivine binding

    enum class Scheme { General, Fluid, Sulfide, Norm };
    Scheme scheme = Scheme::General;
    if (Phase1 == "Fluid")
        scheme = Scheme::Fluid;
    else if (Phase1 == "Sulfide")
        scheme = Scheme::Sulfide;
    else if (isNorm)
        scheme = Scheme::Norm;

    double& VO = V(a, vO);
    double& VS = V(a, vSminus);
    double o = VO;  // oxygen left to assign
    double e = VS;  // sulfur left to assign

    // Traces to ppm of the element.
    for (int t = 1; t <= TracesNo; ++t) {
        if (scheme == Scheme::Sulfide)
            e -= Tr(a, t) * Trace_Oxygen_Comp[t];
        else
            o -= Tr(a, t) * Trace_Oxygen[t];
        Tr(a, t) *= Trace_AtWt[t] * 10000.0;
    }

    // Oxides (sulfides in the sulfide scheme).
    const int boundCation = (scheme == Scheme::General) ? Mineral_SulfideCation[p] : 0;
    const double boundRatio = (scheme == Scheme::General) ? Mineral_SulfideRatio[p] : 0.0;
    for (int i = 1; i <= ElementsNo; ++i) {
        const double m = Cation_AtWt[i];
        double x = a.Val[i];
        if (scheme == Scheme::Sulfide) {
            const double sc = Sulfur_per_Cation[i];
            if (i == oFeO) x -= VO;  // the Fe balancing the O is reported with it
            const double used = x * sc;
            e -= used;
            VS -= used;
            a.Val[i] = x * (m + sc * M_S);
            continue;
        }
        if (scheme == Scheme::General && i == boundCation && boundRatio != 0.0) x -= VS / boundRatio;
        if (scheme == Scheme::Norm) {
            if (i == oFeO) x -= VS / 2.0;       // FeS2
            if (i == oCaO) x -= V(a, vF) / 2.0; // CaF2
            if (i == oNa2O) x -= V(a, vCl);     // NaCl
        }
        const double n = Oxygen_per_Cation[i];
        const double used = x * n;
        o -= used;
        VO -= used;
        a.Val[i] = x * (m + n * M_O);
    }

    // Volatiles. Every row that takes O or S from volatile O or S- is done
    // before those two are turned into weights.
    double& VH = V(a, vH);
    double& VC = V(a, vCplus);
    double& VSp = V(a, vSplus);
    switch (scheme) {
        case Scheme::General:
        case Scheme::Fluid: {
            const double h = getH_for_H2O(a, scheme == Scheme::Fluid ? "Fluid" : "Melt");
            o -= 0.5 * h;
            VO -= 0.5 * h;
            VH = h * (M_H + 0.5 * M_O);
            o -= 2.0 * VC;
            VO -= 2.0 * VC;
            VC *= M_C + 2.0 * M_O;
            break;
        }
        case Scheme::Sulfide:
            e -= 0.5 * VH;
            VS -= 0.5 * VH;
            VH *= M_H + 0.5 * M_S;
            e -= 2.0 * VC;
            VS -= 2.0 * VC;
            VC *= M_C + 2.0 * M_S;
            break;
        case Scheme::Norm:
            o -= 0.5 * VH;
            VO -= 0.5 * VH;
            VH *= M_H + 0.5 * M_O;
            o -= 2.0 * VC;
            VO -= 2.0 * VC;
            VC *= M_C + 2.0 * M_O;
            break;
    }
    switch (scheme) {
        case Scheme::General:
            if (isMagma && S4_in_Magma > 0.0)
                o -= 3.0 * (VSp - S4_in_Magma) + 2.0 * S4_in_Magma;  // the fluid's part as SO2
            else
                o -= 3.0 * VSp;
            VO -= 3.0 * VSp;
            VSp *= M_S + 3.0 * M_O;
            break;
        case Scheme::Fluid:
            o -= 2.0 * VSp;
            VO -= 2.0 * VSp;
            VSp *= M_S + 2.0 * M_O;
            break;
        case Scheme::Sulfide:
            e -= 3.0 * VSp;
            VS -= 3.0 * VSp;
            VSp *= M_S + 3.0 * M_S;
            break;
        case Scheme::Norm:
            o -= 3.0 * VSp;
            VO -= 3.0 * VSp;
            VSp *= M_S + 3.0 * M_O;
            break;
    }
    double& VCl = V(a, vCl);
    double& VCm = V(a, vCminus);
    double& VF = V(a, vF);
    switch (scheme) {
        case Scheme::General:
            // S with its bound cation
            VS *= boundRatio != 0.0 ? M_S + Cation_AtWt[boundCation] / boundRatio : M_S;
            VCl *= M_Cl;
            VO *= M_O;
            VCm *= M_C + 4.0 * M_H;
            VF *= M_F;
            break;
        case Scheme::Fluid:
            VS *= M_S + 2.0 * M_H;  // H2S
            VCl *= M_Cl;
            VO *= M_O;
            VCm *= M_C + 4.0 * M_H;
            VF *= M_F;
            break;
        case Scheme::Sulfide:
            VS *= M_S;
            VCl *= M_Cl;
            VO *= M_O + Cation_AtWt[oFeO];  // FeO
            break;
        case Scheme::Norm:
            VS *= M_S + Cation_AtWt[oFeO] / 2.0;      // FeS2
            VCl *= M_Cl + Cation_AtWt[oNa2O];         // NaCl
            VO *= M_O;
            VF *= M_F + Cation_AtWt[oCaO] / 2.0;      // CaF2
            break;
    }
    for (int v = 1; v <= VolatilesNo; ++v) {
        bool toPpm = false;
        switch (scheme) {
            case Scheme::General:
            case Scheme::Fluid: toPpm = v != vH && v != vO; break;
            case Scheme::Sulfide: toPpm = v != vH; break;
            case Scheme::Norm: toPpm = v == vCplus || v == vSminus || v == vSplus || v == vCl || v == vF; break;
        }
        if (toPpm) V(a, v) *= 10000.0;
    }

    if (!DeveloperMode) return {};
    const double rest = scheme == Scheme::Sulfide ? e : o;
    if (IsWholeRemainder(rest)) return {};
    std::string r;
    switch (scheme) {
        case Scheme::Sulfide: r = "Analysis: Mismatch in S contents for "; break;
        case Scheme::Norm: r = "Analysis: Mismatch in O contents for conversion scheme "; break;
        default: r = "Analysis: Mismatch in O contents for "; break;
    }
    r += Phase1;
    r += " in ";
    r += a.Name;
    r += scheme == Scheme::Sulfide ? "\rUnassigned S = " : "\rUnassigned O = ";
    r += FloatToStr(rest);
    return r;
}

std::string TMoleConversions::Convert_to_Components(TAnalysis& a, std::string_view Phase1) {
    return Convert_to_Components(a, Phase1, Run_S4_in_Magma != nullptr ? *Run_S4_in_Magma : 0.0);
}

std::string TMoleConversions::Convert_to_Components(TAssemblage& s) {
    std::string result;
    for (TAnalysis& a : s.Data) {
        const std::string text = Convert_to_Components(a, a.Phase);
        if (!text.empty()) {
            result += text;
            result += ". ";
        }
    }
    return result;
}

// ---- oxygen --------------------------------------------------------------------------------

double TMoleConversions::Calculate_O_atomic(TAnalysis& a, std::string_view /*caller*/, int Phase_No, bool changeO) {
    const int p = Phase_No == phMelt ? phOlivine : Phase_No;
    // The phase must exist: an index outside 1..17 raises the range error here.
    const int boundCation = Mineral_SulfideCation[p];
    const double boundRatio = Mineral_SulfideRatio[p];
    const double saved = V(a, vO);
    V(a, vO) = 0.0;
    const bool noTraces = NoTraces(a);

    double o = 0.0;
    if (p == phFluid) {
        for (int i = 1; i <= ElementsNo; ++i) o += a.Val[i] * Oxygen_per_Cation[i];
        if (!noTraces) ForEachTraceIndexed(a, [&o](int t, double x) { o += x * Trace_Oxygen[t]; });
        o += (V(a, vH) - 4.0 * V(a, vCminus) - 2.0 * V(a, vSminus)) * 0.5;
        for (int v = 2; v <= VolatilesNo; ++v) o += V(a, v) * FluidVolatile_Oxygen[v];
    } else {
        // Each sulfide S takes the place of one O: the cation bound to it is
        // S- / r atoms, r being that cation's O per atom.
        for (int i = 1; i <= ElementsNo; ++i) {
            double x = a.Val[i];
            if (i == boundCation && boundRatio != 0.0) x -= V(a, vSminus) / boundRatio;
            o += x * Oxygen_per_Cation[i];
        }
        if (!noTraces) ForEachTraceIndexed(a, [&o](int t, double x) { o += x * Trace_Oxygen[t]; });
        for (int v = 1; v <= VolatilesNo; ++v) o += V(a, v) * Volatile_Oxygen[v];
        // A sulfide binds all its metals to S: each S takes the place of one O.
        if (p == phSulfide) o -= V(a, vSminus);
    }
    V(a, vO) = changeO ? o : saved;
    return o;
}

double TMoleConversions::getFW8_O(const TAnalysis& Analysis) {
    TAnalysis a;
    CopyNumbers(a, Analysis);
    V(a, vO) -= (V(a, vH) - 4.0 * V(a, vCminus)) * 0.5;
    V(a, vH) = 4.0 * V(a, vCminus);  // the H2O goes, the CH4 hydrogen stays
    V(a, vO) -= 2.0 * V(a, vCplus);
    V(a, vCplus) = 0.0;
    atom_wt(a);
    sum100(a, "N/A", 0.0, Sum100_None);
    wt_atom(a);
    return V(a, vO) == 0.0 ? 0.0 : 8.0 / V(a, vO) * 100.0;
}

void TMoleConversions::Atom_Frac_all(TAnalysis& a, int /*Phase_No*/) {
    double s = SumOxides(a) + SumTraces(a);
    for (int v = 1; v <= VolatilesNo; ++v)
        if (v != vO) s += V(a, v);
    for (int i = 1; i <= ElementsNo; ++i) a.Val[i] = Quot(a.Val[i], s);
    for (int v = 1; v <= VolatilesNo; ++v)
        if (v != vO) V(a, v) = Quot(V(a, v), s);
    for (int t = 1; t <= TracesNo; ++t) Tr(a, t) = Quot(Tr(a, t), s);
}

void TMoleConversions::Frac_Atom_all(TAnalysis& a, int /*Phase_No*/) {
    double w = 0.0;
    for (int i = 1; i <= ElementsNo; ++i) w += a.Val[i] * Cation_AtWt[i];
    for (int v = 1; v <= VolatilesNo; ++v)
        if (v != vO) w += V(a, v) * Volatile_AtWt[v];
    for (int t = 1; t <= TracesNo; ++t) w += Tr(a, t) * Trace_AtWt[t];
    const double k = w / 100.0;
    for (int i = 1; i <= ElementsNo; ++i) a.Val[i] *= k;
    for (int v = 1; v <= VolatilesNo; ++v)
        if (v != vO) V(a, v) *= k;
    for (int t = 1; t <= TracesNo; ++t) Tr(a, t) *= k;
}

// ---- H2O and CO2 ----------------------------------------------------------------------------

double TMoleConversions::getH_for_H2O(const TAnalysis& a, std::string_view phase) const {
    double h = V(a, vH) - 4.0 * V(a, vCminus);
    if (phase == "Fluid") h -= 2.0 * V(a, vSminus);
    return h;
}

void TMoleConversions::changeH2Ocontent(double new_H_atom, TAnalysis& a, std::string_view phase_Name) {
    if (phase_Name != Phase_Names[phFluid]) {
        V(a, vO) -= (V(a, vH) - 4.0 * V(a, vCminus)) * 0.5;
        V(a, vH) = 4.0 * V(a, vCminus) + new_H_atom;
    } else {
        V(a, vO) -= (V(a, vH) - 4.0 * V(a, vCminus) - 2.0 * V(a, vSminus)) * 0.5;
        V(a, vH) = 4.0 * V(a, vCminus) + 2.0 * V(a, vSminus) + new_H_atom;
    }
    V(a, vO) += 0.5 * new_H_atom;
}

void TMoleConversions::changeCO2content(double new_C_atom, TAnalysis& a) {
    V(a, vO) -= 2.0 * V(a, vCplus);
    V(a, vCplus) = new_C_atom;
    V(a, vO) += 2.0 * new_C_atom;
}

// ---- trace removal ------------------------------------------------------------------------------

void TMoleConversions::RemoveTracesFromComposition(const TBaseModel& Model, const TSetOfMineralOptions& Mineral_Options,
                                                   TAnalysis& c, int MinNum, std::string_view mode) {
    const TMineralOptions& opts = Mineral_Options[MinNum];
    auto removed = [&](int modelElement, int fullElement) {
        if (mode == "All") return !Model.Traces_Set[modelElement] && !Model.Majors_Set[fullElement];
        if (mode == "Kd") return opts.TraceCalcMethod[modelElement] == "Kd" && !Model.Majors_Set[fullElement];
        return false;
    };

    for (int t : Selected_Traces) {
        if (!removed(ModelElementOfTrace(t), FullElementOfTrace(t))) continue;
        if (MinNum == phSulfide)
            V(c, vSminus) -= Tr(c, t) * Trace_Oxygen_Comp[t];
        else
            V(c, vO) -= Tr(c, t) * Trace_Oxygen[t];
        Tr(c, t) = 0.0;
    }

    for (auto it = Selected_Volatiles.rbegin(); it != Selected_Volatiles.rend(); ++it) {
        const int v = *it;
        if (!removed(ModelElementOfVolatile(v), FullElementOfVolatile(v))) continue;
        if (MinNum == phSulfide) {
            if (v == vO)
                c.Val[oFeO] -= V(c, vO);  // the FeO goes with its O
            else
                V(c, vSminus) -= V(c, v) * Volatile_Oxygen_Comp[v];
            V(c, v) = 0.0;
        } else if (MinNum == phFluid) {
            if (v == vH) {
                // only the H2O goes; the CH4 and H2S hydrogen stays
                const double h = getH_for_H2O(c, "Fluid");
                V(c, vO) -= 0.5 * h;
                V(c, vH) -= h;
            } else if (v == vSminus || v == vCminus) {
                V(c, vH) -= V(c, v) * Volatile_Hydrogen[v];
                V(c, v) = 0.0;
            } else {
                V(c, vO) -= V(c, v) * FluidVolatile_Oxygen[v];
                V(c, v) = 0.0;
            }
        } else {
            V(c, vO) -= V(c, v) * Volatile_Oxygen[v];
            V(c, v) = 0.0;
        }
    }

    Calculate_O_atomic(c, "RemoveTracesFromComposition", MinNum, true);
    Renormalise(c);
}

}  // namespace klv
