// Ding et al. 2023: sulfur between melt and fluid.

#include <cmath>
#include <string>

#include "core/assemblage.h"
#include "core/mole_conversions.h"
#include "core/program_state.h"
#include "models/melt/oxidation_state.h"
#include "models/minerals/trace_models.h"
#include "models/minerals/trace_models_frame.h"

namespace klv {

using namespace trace_frame;

namespace {

// ---- fugacity coefficients -------------------------------------------------------------------

// Corresponding states: each of A, B, C = c0 + c1 Tr + c2/Tr + c3/Tr^2 + c4/Tr^3 + c5 ln Tr.
struct TStateTerm {
    // Coefficients in the order of the sum in at(); the table rows below are filled by position.
    // At Tr = 1 the logarithm drops out and the value is the plain sum of c0 to c4.
    double c0, c1, c2, c3, c4, c5;
    double at(double Tr) const {
        return c0 + c1 * Tr + c2 / Tr + c3 / (Tr * Tr) + c4 / (Tr * Tr * Tr) + c5 * std::log(Tr);
    }
};
struct TCorrespondingStates {
    double Tc;  // K
    double Pc;  // bar
    TStateTerm A, B, C;
};

constexpr TCorrespondingStates SO2{430.95,
                                   78.7295,
                                   //   c0           c1          c2           c3           c4          c5
                                   {0.92854, 0.043269, -0.24671, 0.24999, -0.53182, -0.016461},
                                   {0.00084866, -0.0018379, 0.066787, -0.029427, 0.029003, 0.0054808},
                                   {-0.00035456, 2.3316e-5, 0.00094159, -0.00081653, 0.00023154, 5.5542e-5}};
constexpr TCorrespondingStates H2S{373.55,
                                   90.0779,
                                   //   c0           c1          c2           c3           c4          c5
                                   {0.59941, -0.001557, 0.04525, 0.36687, -0.79248, 0.26058},
                                   {0.022545, 0.0017473, 0.048253, -0.01989, 0.032794, -0.010985},
                                   {0.00057375, -2.0944e-6, -0.0011894, 0.0014661, -0.00075605, -0.00027985}};

// Integrates the compressibility over pressure from 1 bar (Pr0) to P. Since Pr / Pr0 equals P, the
// first and last terms join to (A - 1) ln P, so A = 1 with B = C = 0 gives exactly 1, an ideal
// gas. Below 20 bar that value is returned outright.
double PhiCorrespondingStates(const TCorrespondingStates& g, double P, double T) {
    if (P < 20) return 1.0;
    const double Tr = T / g.Tc, Pr = P / g.Pc, Pr0 = 1 / g.Pc;
    const double A = g.A.at(Tr), B = g.B.at(Tr), C = g.C.at(Tr);
    const double lnPhi = A * std::log(Pr / Pr0) + B * (Pr - Pr0) + (C / 2) * (Pr * Pr - Pr0 * Pr0) - std::log(P);
    return std::exp(lnPhi);
}

// Duan, Moller & Weare 1992, the parameters a1..a15 of H2O.
constexpr double DMW[16] = {0,
                            0.029517729893,    -6337.56452413,   -275265.428882,   0.00129128089283,
                            -145.797416153,    76593.8947237,    2.58661493537e-6, 0.52126532146,
                            -139.839523753,    -2.36335007175e-8, 0.00535026383543, -0.27110649951,
                            25038.7836486,     0.73226726041,    0.015483335997};
constexpr int DMW_MaxPasses = 100;

}  // namespace

double Ding2023_PhiSO2(double P, double T) { return PhiCorrespondingStates(SO2, P, T); }
double Ding2023_PhiH2S(double P, double T) { return PhiCorrespondingStates(H2S, P, T); }

// Fugacity coefficient of H2O: scales P and T to the equation's own units, searches for the
// reduced volume whose pressure matches, then evaluates the integrated equation at that volume.
// Below 40 bar it returns 1.
double Ding2023_PhiH2O(double P, double T) {
    if (P < 40) return 1.0;
    // DMW[0] is a filler, so that a[1] to a[15] match the parameter numbers a1 to a15.
    const double* a = DMW;
    const double sigma = 2.88, epsilon = 510;
    // Reduced pressure and temperature: P = 2000 bar gives a Pm of about 287, and T = 1473.15 K
    // gives a Tm of about 444.8.
    const double Pm = 3.0636 * sigma * sigma * sigma * P / epsilon;
    const double Tm = 154 * T / epsilon;
    const double R = 0.08314467;
    const double Tm2 = Tm * Tm, Tm3 = Tm2 * Tm;
    const double B = a[1] + a[2] / Tm2 + a[3] / Tm3;
    const double C = a[4] + a[5] / Tm2 + a[6] / Tm3;
    const double D = a[7] + a[8] / Tm2 + a[9] / Tm3;
    const double E = a[10] + a[11] / Tm2 + a[12] / Tm3;
    const double F = a[13] / Tm3;
    auto Z = [&](double V) {
        const double V2 = V * V;
        return 1 + B / V + C / V2 + D / (V2 * V2) + E / (V2 * V2 * V) +
               (F / V2) * (a[14] + a[15] / V2) * std::exp(-a[15] / V2);
    };

    // The reduced volume by bisection on [0, 5].
    double lower = 0, upper = 5, V = 0, PV = 0;
    // P is at least 40 bar here, which makes Pm at least about 5.7. With PV starting at 0 the loop
    // therefore runs at least once, and V is above zero when it is divided by below.
    int passes = 0;
    while (std::fabs(Pm - PV) > 0.01 && passes < DMW_MaxPasses) {
        V = std::fabs(upper + lower) / 2;
        PV = Z(V) * R * Tm / V;
        // The equation's pressure falls as the volume grows: a PV that is too low means V is too
        // large, so the upper bound comes down. The first trial is V = 2.5, the next 1.25 or 3.75.
        if (Pm > PV)
            upper = V;
        else
            lower = V;
        ++passes;
    }
    const double z = Pm * V / (R * Tm);
    const double V2 = V * V;
    const double lnPhi = z - 1 - std::log(z) + B / V + C / (2 * V2) + D / (4 * V2 * V2) + E / (5 * V2 * V2 * V) +
                         (F / (2 * a[15])) * (a[14] + 1 - (a[14] + 1 + a[15] / V2) * std::exp(-a[15] / V2));
    return std::exp(lnPhi);
}

// ---- the model -------------------------------------------------------------------------------

namespace {

constexpr int DingMaxPasses = 21;

// Moles of the analysis as the model counts them: the 12 oxide values, the
// selected volatiles but O and C- (H as H2O molecules) and the selected traces.
double MoleSum(const TAnalysis& a, std::string_view Phase, const TMoleConversions& conv) {
    double n = 0;
    for (int i = 1; i <= ElementsNo; ++i) n += a.Val[i];
    for (int v : Selected_Volatiles) {
        if (v == vO || v == vCminus) continue;
        n += v == vH ? conv.getH_for_H2O(a, Phase) * Volatile_Oxygen[vH] : a.Volatiles[v].value;
    }
    for (int t : Selected_Traces) n += a.Trace_elements[t].value;
    return n;
}

}  // namespace

TModelTrace_Ding2023::TModelTrace_Ding2023() {
    SetUpTraceModel(*this, Name, ShortName, phFluid);
    Traces_Set[ModelElementOfVolatile(vSminus)] = true;
    Traces_Set[ModelElementOfVolatile(vSplus)] = true;
}

void TModelTrace_Ding2023::get_Trace(TAssemblage& Assemblage, double bulk_S, double T, double& anion,
                                     std::string_view element, double calc_step) {
    // Each call works out both sulfur species but writes only the one named by element; any other
    // name leaves the stored fluid's contents as they were.
    int im = -1, ifl = -1;
    if (!FindEntries(*this, Assemblage, phFluid, im, ifl)) return;
    const double P = Assemblage.Parameters.pressure.value;  // bar
    // Working copies: the fluid's sulfur is stripped and recalculated in them, and the stored
    // fluid is changed only at the end, through entry.
    TAnalysis melt = GetPhaseAnalysis(Assemblage, Phase_Names[phMelt]);
    TAnalysis fluid = GetPhaseAnalysis(Assemblage, Phase_Names[phFluid]);
    const TMoleConversions conv;

    // lg fO2 of the melt.
    double L;
    // The oxygen fugacity comes from the chosen buffer with its shift, or else from the melt's
    // Fe2O3 and FeO, which must then both be nonzero. L is a base-10 logarithm.
    const TFugacity_control& fc = Calc_Param.fugacity;
    if (fc.buffer) {
        if (fc.NBuf == nullptr)
            RaiseFatalError("No oxygen buffer is chosen. Called from TModelTrace_Ding2023.Get_Trace\rCalculation aborted.");
        L = fc.NBuf->getLgfO2FromBuffer(fc.BufShift, T, P);
    } else {
        if (melt.Val[oFe2O3] == 0 || melt.Val[oFeO] == 0)
            RaiseFatalError(
                "Concentrations of either FeO or Fe2O3 are 0. Oxidation state cannot be calculated. Called from "
                "TModelTrace_Ding2023.Get_Trace\rCalculation aborted.");
        if (OxidationState == nullptr)
            RaiseFatalError("The oxidation-state engine has not been created. Called from "
                            "TModelTrace_Ding2023.Get_Trace\rCalculation aborted.");
        OxidationState->SumFO2Calc(melt, Calc_Param);
        L = OxidationState->FO2Calc(melt, T, Calc_Param, P);
    }

    const TShares F = RunShares(phFluid, calc_step);

    // Mole fractions of the melt, Fe2+ without its sulfide iron.
    const double Sm = melt.Volatiles[vSminus].value;
    const double h = conv.getH_for_H2O(melt, Phase_Names[phMelt]);
    // Sm leaves the total as well as the FeO, so XH and the values of X add up to 1. H is counted
    // here as atoms, not as H2O molecules.
    double n = h - Sm;
    for (int i = 1; i <= ElementsNo; ++i) n += melt.Val[i];
    RArray<double, 1, ElementsNo> X{};
    for (int i = 1; i <= ElementsNo; ++i) X[i] = melt.Val[i] / n;
    X[oFeO] = (melt.Val[oFeO] - Sm) / n;
    const double XH = h / n;
    const double XFeT = X[oFeO] + X[oFe2O3];

    const double phiSO2 = Ding2023_PhiSO2(P, T);
    const double phiH2S = Ding2023_PhiH2S(P, T);
    const double phiH2O = Ding2023_PhiH2O(P, T);

    // Sulfide: H2S of the fluid against S2- of the melt.
    constexpr double R = 8.3145;
    const double FFe = 1 - XFeT;
    const double Q = (FFe * FFe *
                          (28870 - 14710 * X[oMgO] + 1960 * X[oCaO] + 43300 * X[oNa2O] + 95380 * X[oK2O] -
                           76880 * X[oTiO2]) +
                      FFe * (-62190 * X[oSiO2] + 31520 * X[oSiO2] * X[oSiO2])) /
                     (R * T);
    // P / 10 turns bar into MPa. The pressure term vanishes at 2000 bar and the temperature term
    // at 1273.15 K. P cancels between the H2O and H2S logarithms, leaving the ratio of their
    // coefficients. The fluid's H2O fraction is not in here; it enters later as ln u. XFeT must be
    // above zero for its logarithm.
    const double lnK2 = 20.844 * XH * XH - 8.7151 * XFeT + 0.616843 + 9.42 * (P / 10 - 200) / (R * T) -
                        5391.50330326538 * (1 / T - 1 / 1273.15) + std::log(P * phiH2O) - std::log(XFeT) - Q -
                        std::log(P * phiH2S);
    // Sulfate: SO2 of the fluid against S6+ of the melt.
    const double formers = X[oSiO2] + X[oTiO2] + X[oAl2O3] + X[oP2O5];
    const double NB = (2 * (2 * (X[oSiO2] + X[oTiO2]) + 1.5 * X[oAl2O3] + XFeT + X[oMnO] + X[oCaO] +
                            0.5 * (X[oNa2O] + X[oK2O] + XH) + 2.5 * X[oP2O5]) -
                       4 * formers) /
                      formers;
    // In this fit the pressure and temperature terms vanish at 1000 bar and 1373.15 K.
    const double lnK6 = -0.2556 + 49.5 * (P / 10 - 100) / (R * T) - 32379 * (1 / T - 1 / 1373.15) -
                        std::log(phiSO2) - std::log(P) - 9.88817 * (2 * X[oCaO] - X[oAl2O3]) -
                        24.76395 * (X[oNa2O] - X[oAl2O3]) - 0.97078 * NB;
    // The last term divides by the square root of fO2: one lg unit more of oxygen fugacity makes
    // a6 smaller by a factor of 3.16, which favours sulfate in the melt over SO2 in the fluid.
    const double a6 = std::exp(lnK6 - 0.5 * L * std::log(10.0));

    // The melt's sulfur as mole fractions.
    melt = GetPhaseAnalysis(Assemblage, Phase_Names[phMelt]);
    const double N = MoleSum(melt, Phase_Names[phMelt], conv);
    const double x2 = melt.Volatiles[vSminus].value / N;
    const double x6 = melt.Volatiles[vSplus].value / N;

    // The fluid without its present sulfur.
    double& fS2 = fluid.Volatiles[vSminus].value;
    // fS2 and fS6 refer to the local fluid copy, so MoleSum sees a new value at once while the
    // assemblage stays as it is.
    double& fS6 = fluid.Volatiles[vSplus].value;
    if (fS2 > 0) {
        fluid.Volatiles[vH].value -= fS2 * Volatile_Hydrogen[vSminus];
        fS2 = 0;
    }
    if (fS6 > 0) {
        fluid.Volatiles[vO].value -= fS6 * FluidVolatile_Oxygen[vSplus];
        fS6 = 0;
    }
    double u = conv.getH_for_H2O(fluid, Phase_Names[phFluid]) * 0.5 / MoleSum(fluid, Phase_Names[phFluid], conv);

    // The fluid's sulfur with the H2O fraction it leaves.
    int passes = 0;
    double prev = u;
    do {
        prev = u;
        const double Nf = MoleSum(fluid, Phase_Names[phFluid], conv);
        u = conv.getH_for_H2O(fluid, Phase_Names[phFluid]) * 0.5 / Nf;
        const double w = Nf - fS2 - fS6;
        const double a2 = u > 0 ? std::exp(lnK2 + std::log(u)) : 0.0;
        const double A = a2 * x2;
        const double B = a6 * x6;
        // A and B are the mole fractions the two species are to have in the whole fluid, whose
        // total is then w / (1 - A - B), with w the moles without sulfur. With w = 5 and A = B =
        // 0.1 the total is 6.25 and each species gets 0.625, which is 0.1 of it.
        fS2 = w * A / (1 - A - B);
        fS6 = w * B / (1 - A - B);
        ++passes;
    } while (!(std::fabs(prev - u) < Calc_Param.Fe3accuracy) && passes < DingMaxPasses);

    // The store, into the assemblage's fluid.
    melt = GetPhaseAnalysis(Assemblage, Phase_Names[phMelt]);
    TAnalysis& entry = Assemblage.Data[static_cast<std::size_t>(ifl)];
    if (element == Volatile_Symbols[vSminus]) {
        const double m2 = melt.Volatiles[vSminus].value;
        // The H of the old S- comes off while the old value is still there to count it. The H of
        // the new S- is not added to the entry here but to anion, which keeps what it already
        // held.
        entry.Volatiles[vH].value -= Volatile_Hydrogen[vSminus] * entry.Volatiles[vSminus].value;
        entry.Volatiles[vSminus].value = 0;
        if (m2 > 0) {
            const double D = fS2 / m2;
            // A zero or negative D, the latter from an A + B above 1, leaves the content at zero.
            if (D > 0) {
                entry.Volatiles[vSminus].value = MassBalance(bulk_S, F, D);
                anion += entry.Volatiles[vSminus].value * Volatile_Hydrogen[vSminus];
            }
        }
    } else if (element == Volatile_Symbols[vSplus]) {
        const double m6 = melt.Volatiles[vSplus].value;
        entry.Volatiles[vO].value -= FluidVolatile_Oxygen[vSplus] * entry.Volatiles[vSplus].value;
        entry.Volatiles[vSplus].value = 0;
        if (m6 > 0) {
            const double D = fS6 / m6;
            if (D > 0) {
                entry.Volatiles[vSplus].value = MassBalance(bulk_S, F, D);
                anion += entry.Volatiles[vSplus].value * FluidVolatile_Oxygen[vSplus];
            }
            // The sulfur is weighed as SO2, one S with two O. Passing 100 wt% only sets the
            // message; the value stays stored.
            if (entry.Volatiles[vSplus].value * (Volatile_AtWt[vSplus] + 2 * Volatile_AtWt[vO]) > 100)
                Error_Message = "Calculated Sulfate content in fluid > 100 wt%. Called from TModelTrace_Ding2023.Get_Trace.";
        }
    }
}

}  // namespace klv
