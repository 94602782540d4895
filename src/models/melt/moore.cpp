/*
 * Finds how much H2O a melt holds at saturation with a fluid at given P and T. The fugacity of H2O
 * comes first, from the compressibility root of a Redlich-Kwong cubic, and is fixed for the whole
 * search. The melt law is then iterated on a private copy of the melt, because adding water and
 * rescaling the analysis changes the oxide amounts the law reads. PrepareSplit sets the member
 * aH2O, which SaturatedContent reads, so it has to run first.
 */
#include "models/melt/moore.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/assemblage.h"
#include "core/mole_conversions.h"
#include "core/number_utils.h"
#include "core/program_state.h"
#include "core/solvers.h"
#include "core/window_link.h"

namespace klv {

namespace {

// The coefficients of Moore et al. 1998.
struct TMooreCoefficients {
    double a, bAl2O3, bFeOt, bNa2O, c, d;
};
constexpr TMooreCoefficients Moore{2565, -1.997, -0.9275, 2.736, 1.171, -14.21};

// The constants of the cubic, as the model's equation of state has them.
constexpr double Third = 0.333333;
constexpr double TwoOver27 = 0.074074;

// The rounded Third makes the root slightly inexact: 8 gives about 1.9999986.
double SignedCubeRoot(double x) { return (x < 0 ? -1.0 : 1.0) * std::exp(Third * std::log(std::fabs(x))); }

}  // namespace

TModelSaturation_Moore1998::TModelSaturation_Moore1998() {
    SetUpMember(Moore1998_Name, Moore1998_Short, 10000.0, 0.0, {vH});
    H2O_limit = 0.00444;
    CO2_limit = 3.408315e-7;
    Volatile = vH;
    FloorWhenDegassing = false;
    LogEveryMove = true;
}

bool TModelSaturation_Moore1998::H2O_Fugacity_RK(double P, double T, double X, double& f) {
    const double Tp = T + 0.15;
    const double RT = 83.14 * Tp;
    const double aT = 115.98 - 0.0016295 * Tp - 1.4984e-5 * Tp * Tp;
    double A = aT / (std::pow(Tp, 1.5) * 8.314e-5 * 14.5);
    // aT turns negative above about 2730 K; the small positive A keeps the cubic usable there.
    if (A < 1e-10) A = 0.001;
    const double B = 14.5 * P / RT;
    const double c1 = B * (A - B - 1);
    // With Z = y + 1/3, the cubic Z^3 - Z^2 + c1 Z - A B^2 = 0 becomes y^3 + p y + q = 0.
    const double p = c1 - Third;
    const double q = Third * c1 - A * B * B - TwoOver27;
    const double D = q * q / 4 + p * p * p / 27;
    double Z;
    if (D > 0) {
        const double s = std::sqrt(D), r = -q / 2;
        const double u = r + s, v = r - s;
        if (u == 0 || v == 0) return false;
        Z = SignedCubeRoot(u) + SignedCubeRoot(v) + Third;
    } else {
        const double quotient = (q * q / 4) / (-p * p * p / 27);
        // Written negated so that the NaN of 0/0, when p and q are both zero, is refused too.
        if (!(quotient >= 0)) return false;
        double t = std::sqrt(quotient);
        if (q > 0) t = -t;
        if (1 - t * t < 0) return false;
        const double phi = Third * std::acos(t);
        const double m = 2 * std::sqrt(-Third * p);
        // Of three real roots the largest is taken, the most voluminous fluid; the shifts are 2
        // pi/3 and 4 pi/3.
        Z = m * std::max({std::cos(phi), std::cos(phi + 2.0944), std::cos(phi + 4.18879)}) + Third;
    }
    if (!std::isfinite(Z)) return false;
    const double d = std::max(Z - B, 1e-6);
    const double w = 1 + B / Z;
    if (w <= 0) return false;
    double lnPhi = Z - 1 - std::log(d) - A * std::log(w);
    // An extreme coefficient is replaced by practically 1, leaving f close to X P.
    if (lnPhi < -37 || lnPhi > 37) lnPhi = 1e-6;
    f = std::exp(lnPhi) * X * P;
    return true;
}

bool TModelSaturation_Moore1998::PrepareSplit(TAssemblage& Assemblage, int MeltIndex, int, bool& Result) {
    aH2O = aFluid;
    if (aH2O > 0) return true;
    // A fluid without H2O holds the melt's water at nothing.
    TMoleConversions& conv = SaturationConversions();
    TAnalysis& melt = Assemblage.Data[static_cast<std::size_t>(MeltIndex)];
    conv.changeH2Ocontent(0, melt, Phase_Names[phMelt]);
    conv.atom_wt(melt);
    conv.sum100(melt, "N/A", 0, Sum100_None);
    conv.wt_atom(melt);
    Result = true;
    return false;
}

bool TModelSaturation_Moore1998::SaturatedContent(TAssemblage& Assemblage, double P, double T, double& x) {
    TMoleConversions& conv = SaturationConversions();
    TAnalysis E = GetPhaseAnalysis(Assemblage, Phase_Names[phMelt]);
    double f = 0;
    if (!H2O_Fugacity_RK(P, T, aH2O, f) || !(f > 0)) return false;
    double n = 0, nPrev = 0;
    int passes = 0;
    do {
        nPrev = n;
        const double fe3 = E.Val[oFe2O3];
        // The law's iron term wants total iron as FeO; the split is restored below before water is
        // added.
        E.Val[oFeO] += fe3;
        E.Val[oFe2O3] = 0;
        conv.atom_mol(E.Val);
        double N = 0;
        for (int i = 1; i <= ElementsNo; ++i) N += E.Val[i];
        conv.atom_frac(E);
        const double twoLnXm = Moore.a / T +
                               (P / T) * (Moore.bAl2O3 * E.Val[oAl2O3] + Moore.bFeOt * E.Val[oFeO] +
                                          Moore.bNa2O * E.Val[oNa2O]) +
                               Moore.c * std::log(f) + Moore.d;
        const double Xm = std::exp(twoLnXm / 2);
        if (!(1 - Xm > 0)) return false;
        // Solves Xm = n / (N + n): Xm = 0.1 and N = 1.8 give n = 0.2, hence 0.4 H.
        n = Xm * N / (1 - Xm);
        conv.frac_atom(E);
        conv.mol_atom(E.Val);
        E.Val[oFe2O3] = fe3;
        E.Val[oFeO] -= fe3;
        conv.changeH2Ocontent(2 * n, E, Phase_Names[phMelt]);
        conv.atom_wt(E);
        conv.sum100(E, "H2O", E.Volatiles[vH].value, Sum100_Fluid);
        conv.wt_atom(E);
        ++passes;
    } while (!(2 * std::fabs(n - nPrev) < 1e-6) && passes < LawPassLimit);
    // Running out of passes is only logged; the last value is still returned.
    if (!(2 * std::fabs(n - nPrev) < 1e-6))
        AddDeveloperLogLine("Moore1998 exit from Get_H2O_Melt_Value by number of cycles (" +
                            std::to_string(LawPassLimit) + "); d_H2O wt% =," +
                            FloatToStr(9.008 * 2 * std::fabs(n - nPrev)));
    x = 2 * n;
    return std::isfinite(x);
}

}  // namespace klv
