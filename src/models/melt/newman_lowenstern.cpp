#include "models/melt/newman_lowenstern.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "core/assemblage.h"
#include "core/mole_conversions.h"
#include "core/number_utils.h"
#include "core/program_state.h"
#include "core/shortcuts.h"
#include "core/window_link.h"

namespace klv {

namespace {

// Water speciation constants (Newman & Lowenstern 2002, after Dixon et al.
// 1995 for basalt and Zhang 1999 for rhyolite): F(x) = A - B (x - 1)
// - Cc (v - x) - D (u - x) + ln(x^2 / ((u - x/2)(v - x/2))), F' with E.
struct TSpeciationConstants {
    double A, B, Cc, D, E;
    double dryMass;  // molar mass of the dry melt per oxygen
    double lowA, lowN;  // below 0.6 wt%: XH2Om = exp(lowA) W^lowN
};
constexpr TSpeciationConstants BasaltSpeciation{9.143, 3.295, 12.038, 1.144, 9.887, 36.594, -5.827, 1.855};
constexpr TSpeciationConstants RhyoliteSpeciation{9.345, 4.304, 12.554, 4.656, 12.906, 32.5, -5.526, 1.977};

constexpr double R_Henry = 83.144448;  // 1.9872 x 41.84
constexpr double InvT0_Rhyolite = 0.0008903450977598917;  // 1 / 1123.16
constexpr double H2O_dH_Rhyolite = 2224.2351046698873;    // 4420 / 1.9872

// Newton iteration for the OH mole fraction; Limit steps at most; Tol on |F/F'|.
double SolveOH(double u, double v, const TSpeciationConstants& k, int Limit, double Tol) {
    double x = 0.01;
    if (u - 0.6 * x <= 0) x = (1.998 * u + 0.01) / 2;
    if (v - 0.5 * x <= 0) x = (1.998 * v + 0.01) / 2;
    if (x * x == 0) x = 0.005;
    for (int step = 0; step < Limit; ++step) {
        const double a = u - x / 2, b = v - x / 2;
        const double F = k.A - k.B * (x - 1) - k.Cc * (v - x) - k.D * (u - x) + std::log(x * x / (a * b));
        const double dF = (2 * a * b + (x / 2) * (a + b)) / (x * a * b) + k.E;
        const double dx = F / dF;
        x -= dx;
        if (!(std::fabs(dx) > Tol)) break;
    }
    return x;
}

// The molar volume of a modified Redlich-Kwong fluid at P (bar) and T (K) by
// damped Newton steps with a forward-difference slope, from V = b + 5. Kept
// for the fluid below its critical temperature, where the cubic has more
// than one root above b and this walk decides which one is taken.
double MRKVolumeByNewton(double P, double T, double sqT, double a, double b) {
    constexpr double R = 83.14321;
    auto F = [&](double V) { return R * T / (V - b) - a / ((V * V + b * V) * sqT) - P; };
    // F and the slope at the walk's point are kept: each trial point costs
    // two evaluations of F, and its F and slope serve the next step.
    double V = b + 5, h = 1;
    double FV = F(V);
    double sV = (F(V + 0.01) - FV) / 0.01;
    for (int step = 0; step < 100; ++step) {
        const double s = sV;
        double Vn = V - h * FV / s;
        double FVn = F(Vn);
        double sVn = (F(Vn + 0.01) - FVn) / 0.01;
        for (int halvings = 0; halvings < 60 && !(sVn * s > 0); ++halvings) {
            h /= 2;
            Vn = V - h * FV / s;
            FVn = F(Vn);
            sVn = (F(Vn + 0.01) - FVn) / 0.01;
        }
        const bool done = std::fabs(Vn - V) < 1e-5;
        V = Vn;
        FV = FVn;
        sV = sVn;
        if (done) break;
    }
    return V;
}

// The molar volume of the modified Redlich-Kwong fluid: P = R T / (V - b)
// - a / (sqrt(T) V (V + b)) is the cubic
//   V^3 - (R T / P) V^2 + (a / (P sqrt T) - b^2 - b R T / P) V - a b / (P sqrt T) = 0.
// Above the critical temperature it has one real root, found in closed form
// (Cardano) and polished by Newton steps on the cubic; the Newton walk alone
// loses the root above about 22 kbar at 900 K.
double MRKVolumeInClosedForm(double P, double T, double sqT, double a, double b) {
    constexpr double R = 83.14321;
    const double c2 = -R * T / P;
    const double c1 = a / (P * sqT) - b * b - b * R * T / P;
    const double c0 = -a * b / (P * sqT);
    const double p = c1 - c2 * c2 / 3;
    const double q = 2 * c2 * c2 * c2 / 27 - c2 * c1 / 3 + c0;
    const double disc = q * q / 4 + p * p * p / 27;
    double V;
    if (disc > 0) {
        const double r = std::sqrt(disc);
        V = std::cbrt(-q / 2 + r) + std::cbrt(-q / 2 - r) - c2 / 3;
    } else {
        // Three real roots, the largest first, then the middle one. When the
        // middle one is not above b, the gas is the only volume the fluid
        // can have (the walk could settle on nothing else). Otherwise (below
        // the critical temperature) the root the Newton walk settles on, or
        // the largest when it settles on none.
        const double m = 2 * std::sqrt(-p / 3);
        const double theta = std::acos(std::clamp(3 * q / (2 * p) * std::sqrt(-3 / p), -1.0, 1.0)) / 3;
        V = m * std::cos(theta) - c2 / 3;
        const double middle = m * std::cos(theta - 2.0943951023931957) - c2 / 3;
        if (middle > b) {
            const double walked = MRKVolumeByNewton(P, T, sqT, a, b);
            for (int k = 0; k < 3; ++k) {
                const double root = m * std::cos(theta - 2.0943951023931957 * k) - c2 / 3;
                if (root > b && std::fabs(walked - root) < 1e-3 * root) return walked;
            }
        }
    }
    for (int i = 0; i < 3; ++i) {
        const double f = ((V + c2) * V + c1) * V + c0;
        const double df = (3 * V + 2 * c2) * V + c1;
        if (!(df != 0)) break;
        const double dV = f / df;
        V -= dV;
        if (!(std::fabs(dV) > 1e-12 * std::fabs(V))) break;
    }
    return V;
}

// The molar volume of the modified Redlich-Kwong fluid (the cubic above).
// At b the cubic is -2 R T b^2 / P < 0, so one root or three lie above b.
// With one (always so at magmatic temperatures), it is the gas root, found by
// Newton steps from R T / P + b, a volume at which the fluid's pressure is
// below P: from there the steps approach the root without passing it while
// the cubic bends upwards, and from the other side where it bends downwards.
// Three roots above b (below the critical temperature) are left to the
// closed form and its walk, as is a search that does not settle.
double MRKVolume(double P, double T, double sqT, double a, double b) {
    constexpr double R = 83.14321;
    const double c2 = -R * T / P;
    const double c1 = a / (P * sqT) - b * b - b * R * T / P;
    const double c0 = -a * b / (P * sqT);
    auto cubic = [&](double V) { return ((V + c2) * V + c1) * V + c0; };
    const double D = c2 * c2 - 3 * c1;
    if (D > 0) {
        const double Vmax = (-c2 - std::sqrt(D)) / 3;  // the cubic's local maximum
        if (Vmax > b && cubic(Vmax) > 0) return MRKVolumeInClosedForm(P, T, sqT, a, b);
    }
    double V = R * T / P + b;
    for (int i = 0; i < 50; ++i) {
        const double df = (3 * V + 2 * c2) * V + c1;
        const double dV = cubic(V) / df;
        if (!std::isfinite(dV)) break;
        V -= dV;
        // The error after a step of relative size d is about 2 d^2.
        if (!(std::fabs(dV) > 1e-8 * V)) return V;
    }
    return MRKVolumeInClosedForm(P, T, sqT, a, b);
}

// The terms of the two fluids that depend on T (K) alone.
struct TMRKTemperatureTerms {
    double T = std::numeric_limits<double>::quiet_NaN();
    double sqT = 0, T15 = 0, aH2O = 0, aCO2 = 0;
};

// ln phi, the fugacity coefficient of the modified Redlich-Kwong fluid at
// P (bar) and T (K).
double MRKLnPhi(double P, const TMRKTemperatureTerms& t, double a, double b) {
    constexpr double R = 83.14321;
    const double T = t.T;
    const double V = MRKVolume(P, T, t.sqT, a, b);
    // ln(V / (V - b)) + b / (V - b) - 2 a ln((V + b) / V) / (R T^1.5 b)
    // + (ln((V + b) / V) - b / (V + b)) a / (R T^1.5 b) - ln(P V / (R T)),
    // with the first and last logarithms taken as one.
    const double A = a / (R * t.T15 * b);
    return std::log(R * T / (P * (V - b))) + b / (V - b) - A * (std::log((V + b) / V) + b / (V + b));
}

// Shortcut: the last pure-fluid answers of each thread, keyed by P and T,
// and the terms of its last temperature. Premise: ln phi is a function of P
// and T alone (MRKVolume and MRKLnPhi read nothing else), computed by the
// same operations whenever it is asked; the searches ask the same pressures
// at the same temperature again and again (every step of a run, every trial
// melt of a step).
struct TLnPhiEntry {
    double P = std::numeric_limits<double>::quiet_NaN(), T = 0, lnPhiCO2 = 0, lnPhiH2O = 0;
};
thread_local std::array<TLnPhiEntry, 256> KeptLnPhi;
thread_local TMRKTemperatureTerms LastTerms;

void ForgetLnPhi() {
    KeptLnPhi.fill(TLnPhiEntry{});
    LastTerms = TMRKTemperatureTerms{};
}
[[maybe_unused]] const bool LnPhiForgetRegistered = RegisterShortcutForget(&ForgetLnPhi);

// ln phi of pure CO2 and pure H2O at P (bar) and T (K).
void PureFluidLnPhi(double P, double T, double& lnPhiCO2, double& lnPhiH2O) {
    const bool shortcuts = ShortcutsOn();
    std::uint64_t key = std::bit_cast<std::uint64_t>(P) * 0x9E3779B97F4A7C15ull ^ std::bit_cast<std::uint64_t>(T);
    key ^= key >> 29;
    TLnPhiEntry& e = KeptLnPhi[static_cast<std::size_t>((key * 0xBF58476D1CE4E5B9ull) >> 56)];
    if (shortcuts && e.P == P && e.T == T) {
        lnPhiCO2 = e.lnPhiCO2;
        lnPhiH2O = e.lnPhiH2O;
        return;
    }
    TMRKTemperatureTerms ownTerms;
    TMRKTemperatureTerms& terms = shortcuts ? LastTerms : ownTerms;
    if (!(terms.T == T)) {
        const double t = T - 273.15;
        terms.T = T;
        terms.sqT = std::sqrt(T);
        terms.T15 = std::pow(T, 1.5);
        terms.aH2O = (1.668e8 - 193080 * t + 186.4 * t * t - 0.071288 * t * t * t) * 1.01325;
        terms.aCO2 = (7.303e7 - 71400 * t + 21.57 * t * t) * 1.01325;
    }
    lnPhiCO2 = MRKLnPhi(P, terms, terms.aCO2, 29.7);
    lnPhiH2O = MRKLnPhi(P, terms, terms.aH2O, 14.6);
    if (shortcuts) e = {P, T, lnPhiCO2, lnPhiH2O};
}

}  // namespace

double TModelSaturation_Newman2002::DrySilica(const TAnalysis& melt) {
    // The melt without its H2O and CO2 (and their O), as element masses
    // normalised to 100 and back to atoms, read without copying it: the same
    // operations in the same order as the converter's changeH2Ocontent,
    // changeCO2content, atom_wt, sum100 ("none") and wt_atom.
    auto vol = [&](int v) { return melt.Volatiles[v].value; };
    double O = vol(vO);
    O -= (vol(vH) - 4.0 * vol(vCminus)) * 0.5;
    const double H = 4.0 * vol(vCminus);
    O -= 2.0 * vol(vCplus);
    double oxides = 0.0;
    for (int i = 1; i <= ElementsNo; ++i) oxides += melt.Val[i] * Cation_AtWt[i];
    double volatiles = 0.0;
    for (int v = 1; v <= VolatilesNo; ++v) {
        const double x = v == vO ? O : v == vH ? H : v == vCplus ? 0.0 : vol(v);
        volatiles += x * Volatile_AtWt[v];
    }
    double traces = 0.0;
    for (int t = 1; t <= TracesNo; ++t)
        if (const double x = melt.Trace_elements[t].value; x != 0.0)
            if (const double w = x * Trace_AtWt[t]; w != 0.0) traces += w;
    const double total = oxides + volatiles + traces;
    double si = melt.Val[oSiO2] * Cation_AtWt[oSiO2];
    if (!(total <= 0.0)) si *= 100.0 / total;
    si /= Cation_AtWt[oSiO2];
    return si * (Cation_AtWt[oSiO2] + Volatile_AtWt[vO] * Oxygen_per_Cation[oSiO2]);
}

TModelSaturation_Newman2002::TModelSaturation_Newman2002() {
    SetUpMember(Newman2002_Name, Newman2002_Short, 10000.0, 0.5, {vH, vCplus});
}

bool TModelSaturation_Newman2002::get_Melt_Volatiles_at_Sat(TAssemblage& Assemblage, double T, double& per_melt,
                                                            double& per_fluid, int fluid_requested) {
    return HandToFluidModel(Newman2002_FluidModelName, Assemblage, T, per_melt, per_fluid, fluid_requested);
}

double TModelSaturation_Newman2002::EstimateSatPressure(double W, double C) {
    const double c = 0.46869397 - 0.006625 * W * W;
    const double e = 3.4e-7 * W * W + 2.965e-5;
    return (std::sqrt(c * c - 4 * e * (3.85984668 - C - 70 * W - 20.92857143 * W * W)) - c) / (2 * e);
}

void TModelSaturation_Newman2002::MeltSpeciation(double W, double C, bool isBasalt, double& XH2Om, double& XCO2) {
    const TSpeciationConstants& k = isBasalt ? BasaltSpeciation : RhyoliteSpeciation;
    const double nCO2 = C * 1e-4 / (Volatile_AtWt[vCplus] + 2 * Volatile_AtWt[vO]);
    const double nH2O = W / (Volatile_AtWt[vH] + 0.5 * Volatile_AtWt[vO]) / 2;
    const double nDry = (100 - W - C * 1e-4) / k.dryMass;
    XCO2 = nCO2 / (nCO2 + nDry + nH2O);
    if (W < 0.6) {
        XH2Om = std::exp(k.lowA) * std::pow(W, k.lowN);
        return;
    }
    const double u = nH2O / (nH2O + nDry);
    const double x = SolveOH(u, 1 - u, k, 100, 1e-6);
    XH2Om = nH2O / (nH2O + nDry + nCO2) - x / 2;
}

void TModelSaturation_Newman2002::PureFluidFugacities(double P, double T, double& fCO2, double& fH2O) {
    double lnPhiCO2 = 0, lnPhiH2O = 0;
    PureFluidLnPhi(P, T, lnPhiCO2, lnPhiH2O);
    fCO2 = std::exp(lnPhiCO2) * P;
    fH2O = std::exp(lnPhiH2O) * P;
}

void TModelSaturation_Newman2002::Henry(double XH2Om, double XCO2, double P, double T, double lnPhiCO2,
                                        double lnPhiH2O, double h2oFactor, double co2Factor, double& gH2O,
                                        double& gCO2) const {
    // X / K / f / exp(-v (P - P0) / R T ...), with f = phi P: one exponential
    // for phi and the pressure term together.
    const double RT = R_Henry * T;
    if (basalt) {
        gH2O = XH2Om / 3.28e-5 / h2oFactor / P * std::exp(12 * (P - 1) / RT - lnPhiH2O);
        gCO2 = XCO2 / 3.8e-7 / co2Factor / P * std::exp(23 * (P - 1) / RT - lnPhiCO2);
    } else {
        gH2O = XH2Om / 0.0323 * 712.2 / P *
               std::exp(5 * (P - 799) / RT - (1 / T - InvT0_Rhyolite) * H2O_dH_Rhyolite - lnPhiH2O);
        gCO2 = XCO2 / 3.97e-4 * 901.6 / P *
               std::exp(28 * (P - 750) / RT - (1 / T - InvT0_Rhyolite) * 4861 / 1.9872 - lnPhiCO2);
    }
}

bool TModelSaturation_Newman2002::ReplayWalk(double XH2Om, double XCO2, double TK, double& Press, bool& met) {
    // The walk below (steps of P/50 from the first estimate, halved at each
    // change of side, until the fluid fraction is met within 1e-4 and the
    // step is below a tenth of the precision) asks at each pass only on which
    // side of the saturation pressure P* it stands, except near its end,
    // where it reads the fractions themselves. Each fluid fraction is X K
    // exp(v P / R T) / f(P), with v the 5 to 28 cm3/mol of the Henry's-law
    // relations, and d ln f / dP = V / R T with V above b (14.6 and 29.7),
    // so G = GH2O + GCO2 falls strictly with P wherever the fluid has one
    // volume (above 710 K): P* is found first by a few secant steps on
    // ln G(ln P), the walk is then replayed, and the fractions are computed
    // only where it reads them or stands within the bracket of P*. Every
    // fraction read is computed as the walk computes it, so the result is the
    // walk's, bit for bit. Anything out of the ordinary is left to the walk.
    // This shortcut's premise is that fall, also as computed: a point more
    // than 1e-12 (relative) outside the bracket takes the side of its end.
    const double a = a_H2O_CO2;
    if (!(TK >= 800) || !(a > 0) || !std::isfinite(a) || !(XH2Om >= 0) || !(XCO2 >= 0) || !(Press >= 0.5))
        return false;
    struct TPoint {
        double P = 0, gH2O = 0, gCO2 = 0;
        int sigma = 0;
    };
    std::array<TPoint, 32> asked;  // the points asked while bracketing
    int count = 0;
    double lo = -1, hi = std::numeric_limits<double>::infinity();  // G > a up to lo, G < a from hi
    // The fractions at P as the walk computes them; False when they are not
    // finite and positive or contradict a fall of G with P.
    auto Ask = [&](double P, TPoint& e) {
        double lnPhiCO2 = 0, lnPhiH2O = 0;
        PureFluidLnPhi(P, TK, lnPhiCO2, lnPhiH2O);
        Henry(XH2Om, XCO2, P, TK, lnPhiCO2, lnPhiH2O, H2Ofactor, CO2factor, e.gH2O, e.gCO2);
        e.P = P;
        e.sigma = SignOf(a - (e.gH2O + e.gCO2));
        if (!std::isfinite(e.gH2O + e.gCO2) || !(e.gH2O + e.gCO2 > 0)) return false;
        if ((e.sigma < 0 && P >= hi) || (e.sigma > 0 && P <= lo)) return false;
        if (e.sigma <= 0) lo = std::max(lo, P);
        if (e.sigma >= 0) hi = std::min(hi, P);
        return true;
    };

    // P* bracketed to 1e-6, or shown to lie beyond the pressures the walk can reach.
    const double P0 = Press;
    const double reach = P0 * (1 + SearchPassLimit / 50.0) * 1.001;
    {
        // From the root of the last search at this temperature when there is
        // one (the searches of a melt walked towards saturation follow each
        // other closely), else from the walk's start. Where the bracketing
        // starts changes only how many points it asks, not the walk.
        const bool follow = lastRootT == TK && lastRoot >= 0.5 && lastRoot < reach;
        const double start = follow ? lastRoot : P0;
        if (!Ask(start, asked[static_cast<std::size_t>(count++)])) return false;
        double u0 = std::log(start), h0 = std::log((asked[0].gH2O + asked[0].gCO2) / a);
        // The first guess takes the slope of ln G against ln P that the last
        // search found, or -1 (G falls about as 1 / P).
        const double slope = follow && lastSlope < 0 ? lastSlope : -1.0;
        double u1 = u0 - h0 / slope * (1 + 1e-7);
        while (!(hi <= 0.5 || lo >= reach || (lo > 0 && hi <= lo * (1 + 1e-6)))) {
            if (count == static_cast<int>(asked.size())) return false;
            double P = std::exp(u1);
            if (lo > 0 && std::isfinite(hi) && !(P > lo && P < hi)) P = std::sqrt(lo * hi);
            P = std::clamp(P, 0.5, 2 * reach);
            TPoint& e = asked[static_cast<std::size_t>(count++)];
            if (!Ask(P, e)) return false;
            const double u = std::log(P), h = std::log((e.gH2O + e.gCO2) / a);
            if (u != u0 && (h - h0) / (u - u0) < 0) lastSlope = (h - h0) / (u - u0);
            double next = u - h * (u - u0) / (h - h0);
            if (!std::isfinite(next)) next = u + h;
            // A little past the estimate, so that P* is soon bracketed from both sides.
            next += (h > 0 ? 1e-7 : -1e-7);
            u0 = u;
            h0 = h;
            u1 = next;
        }
        if (lo > 0 && std::isfinite(hi)) {
            lastRoot = std::sqrt(lo * hi);
            lastRootT = TK;
        }
    }

    // The walk, replayed.
    double P = P0, delta = P0 / 50;
    int sigmaPrev = 1;
    bool done = false;
    TPoint last;
    for (int pass = 0; pass < SearchPassLimit && !done; ++pass) {
        TPoint e;
        bool known = false;
        for (int i = 0; i < count && !known; ++i)
            if (asked[static_cast<std::size_t>(i)].P == P) {
                e = asked[static_cast<std::size_t>(i)];
                known = true;
            }
        if (!known) {
            if (lo > 0 && P < lo * (1 - 1e-12)) {
                e.sigma = -1;
            } else if (P > hi * (1 + 1e-12)) {
                e.sigma = 1;
            } else {
                if (!Ask(P, e)) return false;
                known = true;
            }
        }
        const int sigma = e.sigma;
        if (sigma + sigmaPrev == 0) delta /= 2;
        const bool fine = delta < pressure_Calc_Precision_Factor / 10;
        if (fine || pass == SearchPassLimit - 1) {
            // The walk reads the fractions here.
            if (!known && !Ask(P, e)) return false;
            if (e.sigma != sigma) return false;
            done = fine && std::fabs(e.gH2O + e.gCO2 - a) < 1e-4;
            last = e;
        }
        P -= delta * sigma;
        if (P < 0.5) P = 0.5;
        sigmaPrev = sigma;
    }
    Press = P;
    met = done;
    GH2O = last.gH2O;
    GCO2 = last.gCO2;
    return true;
}

void TModelSaturation_Newman2002::BeginAnalysis() {
    TModel_FluidSaturation::BeginAnalysis();
    keptCount = keptNext = 0;
    keptHits = 0;
    lastRoot = lastRootT = lastSlope = std::numeric_limits<double>::quiet_NaN();
}

void TModelSaturation_Newman2002::Get_Sat_Pressure(TAssemblage& Assemblage, double TK, double& Press, double) {
    Press = SatPressureOf(Assemblage, TK);
}

double TModelSaturation_Newman2002::SatPressureOf(const TAssemblage& Assemblage, double TK) {
    double Press = 0;
    TMoleConversions& conv = SaturationConversions();
    a_H2O_CO2 = FluidVolatileMoleFraction(Assemblage, FluidSpecies_H2O_CO2);
    pressure_Calc_Precision_Factor = PrecisionAt(Assemblage.Parameters.pressure.value);
    const int m = GetPhaseIndex(Assemblage, Phase_Names[phMelt]);
    const TAnalysis& melt = m >= 0 ? Assemblage.Data[static_cast<std::size_t>(m)] : Empty_Analysis;
    WtH2O = conv.getH_for_H2O(melt, Phase_Names[phMelt]) * (Volatile_AtWt[vH] + Volatile_Oxygen[vH] * Volatile_AtWt[vO]);
    PPMCO2 = melt.Volatiles[vCplus].value * (Volatile_AtWt[vCplus] + Volatile_Oxygen[vCplus] * Volatile_AtWt[vO]) *
             10000;
    if (!(WtH2O > 0) && !(PPMCO2 > 0)) {
        // Neither water nor CO2: nothing saturates, the lowest pressure of the model.
        return P_model_min;
    }

    // The end of a search, found now or kept: the pass-limit line where it
    // was not met, the fluid's H2O and CO2 as shares of the two (they sum to
    // 1 also when the fluid holds other species), the pressure's check.
    auto Finish = [&](bool met) {
        if (!met)
            AddDeveloperLogLine(name + ": the saturation pressure search of " + Assemblage.Name + " ended after " +
                                std::to_string(SearchPassLimit) + " passes; d_G =," +
                                FloatToStr(GH2O + GCO2 - a_H2O_CO2) + ",P =," + FloatToStr(Press));
        const double sum = GH2O + GCO2;
        if (sum > 0) {
            GH2O = GH2O / sum;
            GCO2 = 1 - GH2O;
        }
        CheckPressure(Assemblage, Press);
        return Press;
    };

    std::array<double, SearchKeyLength> key;
    {
        std::size_t k = 0;
        key[k++] = TK;
        key[k++] = a_H2O_CO2;
        key[k++] = pressure_Calc_Precision_Factor;
        for (int i = 1; i <= ElementsNo; ++i) key[k++] = melt.Val[i];
        for (int v = 1; v <= VolatilesNo; ++v) key[k++] = melt.Volatiles[v].value;
        for (int t = 1; t <= TracesNo; ++t) key[k++] = melt.Trace_elements[t].value;
    }
    // Shortcut: a search kept with its whole input as key (see TKeptSearch).
    for (int n = 0; n < (ShortcutsOn() ? keptCount : 0); ++n) {
        // Newest first.
        const TKeptSearch& e = kept[static_cast<std::size_t>((keptNext - 1 - n + KeptSearchCount) % KeptSearchCount)];
        if (std::memcmp(e.key.data(), key.data(), sizeof key) != 0) continue;
        ++keptHits;
        Press = e.Press;
        WtH2O = e.WtH2O;
        PPMCO2 = e.PPMCO2;
        basalt = e.basalt;
        CO2factor = e.CO2factor;
        H2Ofactor = e.H2Ofactor;
        GH2O = e.GH2O;  // as the search left them
        GCO2 = e.GCO2;
        return Finish(e.met);
    }

    const double sio2 = DrySilica(melt);
    basalt = sio2 < 63;
    if (basalt) {
        const double s = std::clamp(sio2, 40.0, 49.0);
        CO2factor = (8.7e-6 - 1.698e-7 * s) / 3.8e-7;
        H2Ofactor = (1.29e-6 * s - 3.04e-5) / 3.28e-5;
    }

    Press = EstimateSatPressure(WtH2O, PPMCO2);
    if (!(Press >= 1)) Press = 1;
    double delta = Press / 50;
    double XH2Om = 0, XCO2 = 0;
    MeltSpeciation(WtH2O, PPMCO2, basalt, XH2Om, XCO2);

    bool met = false;
    // Shortcut: the walk replayed from a bracket of its root (see ReplayWalk).
    if (PlainWalkOnly || !ShortcutsOn() || !ReplayWalk(XH2Om, XCO2, TK, Press, met)) {
        int sigmaPrev = 1;
        for (int pass = 0; pass < SearchPassLimit && !met; ++pass) {
            double lnPhiCO2 = 0, lnPhiH2O = 0;
            PureFluidLnPhi(Press, TK, lnPhiCO2, lnPhiH2O);
            Henry(XH2Om, XCO2, Press, TK, lnPhiCO2, lnPhiH2O, H2Ofactor, CO2factor, GH2O, GCO2);
            const int sigma = SignOf(a_H2O_CO2 - (GH2O + GCO2));
            if (sigma + sigmaPrev == 0) delta /= 2;
            Press -= delta * sigma;
            if (Press < 0.5) Press = 0.5;
            met = std::fabs(GH2O + GCO2 - a_H2O_CO2) < 1e-4 && delta < pressure_Calc_Precision_Factor / 10;
            sigmaPrev = sigma;
        }
    }
    if (ShortcutsOn()) {
        TKeptSearch& e = kept[static_cast<std::size_t>(keptNext)];
        e = {key, Press, GH2O, GCO2, WtH2O, PPMCO2, CO2factor, H2Ofactor, basalt, met};
        keptNext = (keptNext + 1) % KeptSearchCount;
        keptCount = std::min(keptCount + 1, KeptSearchCount);
    }
    return Finish(met);
}

// ---- developer calculations -------------------------------------------------------------------------

void TModelSaturation_Newman2002::FinalReportLines(double T) const {
    TWindowLink& out = WindowLink();
    out.AddLineToOutput("H2O wt% = " + FloatToStr(WtH2O));
    out.AddLineToOutput("CO2 ppm% = " + FloatToStr(PPMCO2));
    out.AddLineToOutput("H2Om wt% = " + FloatToStr(WtH2Om));
    out.AddLineToOutput("OHm wt% = " + FloatToStr(WtOHm));
    out.AddLineToOutput("T oC = " + FloatToStr(T - 273.15));
    out.AddLineToOutput("pressure = " + FloatToStr(press));
    out.AddLineToOutput("H2O V% fl = " + FloatToStr(GH2O));
    out.AddLineToOutput("CO2 V% fl = " + FloatToStr(GCO2));
}

bool TModelSaturation_Newman2002::SatPress(double T, bool report) {
    TWindowLink& out = WindowLink();
    if (!(WtH2O > 0) && !(PPMCO2 > 0)) {
        out.AddLineToOutput("SatPress: the melt holds neither H2O nor CO2");
        return false;
    }
    CO2coeff = (8.7e-6 - 1.698e-7 * SiO2) / 3.8e-7;
    H2Ocoeff = (1.29e-6 * SiO2 - 3.04e-5) / 3.28e-5;
    double delta = 10;
    if (M == 0) {
        const double f = WtH2O + PPMCO2 / 250;
        struct TStart { double limit, p, d; };
        constexpr TStart starts[] = {{0.5, 20, 1},     {1, 40, 20},     {2, 100, 100},  {3, 500, 100},
                                     {4, 1000, 100},   {5, 1500, 100},  {6, 2000, 100}};
        press = 3000;
        delta = 100;
        for (const TStart& s : starts)
            if (f <= s.limit) {
                press = s.p;
                delta = s.d;
                break;
            }
    }

    const TSpeciationConstants& k = basalt ? BasaltSpeciation : RhyoliteSpeciation;
    const double nCO2 = PPMCO2 * 1e-4 / 44.009;
    const double nH2O = WtH2O / 18.015;
    const double nDry = (100 - WtH2O - PPMCO2 * 1e-4) / k.dryMass;
    const double XCO2 = nCO2 / (nCO2 + nDry + nH2O);
    const double XH2Ot = nH2O / (nH2O + nDry + nCO2);
    double XH2Om, x = 0;
    if (WtH2O < 0.6) {
        XH2Om = std::exp(k.lowA) * std::pow(WtH2O, k.lowN);
    } else {
        const double u = nH2O / (nH2O + nDry);
        x = SolveOH(u, 1 - u, k, SatPressPassLimit, 1e-5);
        XH2Om = XH2Ot - x / 2;
    }

    int sigmaPrev = 1;
    bool converged = false;
    for (int pass = 0; pass < SatPressPassLimit; ++pass) {
        double lnPhiCO2 = 0, lnPhiH2O = 0;
        PureFluidLnPhi(press, T, lnPhiCO2, lnPhiH2O);
        fCO2o = std::exp(lnPhiCO2) * press;
        fH2Oo = std::exp(lnPhiH2O) * press;
        Henry(XH2Om, XCO2, press, T, lnPhiCO2, lnPhiH2O, H2Ocoeff, CO2coeff, GH2O, GCO2);
        const int sigma = SignOf(1 - GH2O - GCO2);
        if (sigma + sigmaPrev == 0) delta /= 2;
        press -= delta * sigma / 2;
        sigmaPrev = sigma;
        std::string line = "XH2Om =," + FloatToStr(XH2Om) + ",XCO2m =," + FloatToStr(XCO2) + ",SiO2=," +
                           FloatToStr(SiO2) + ",CO2coeff=," + FloatToStr(CO2coeff) + ",H2Ocoeff=," +
                           FloatToStr(H2Ocoeff) + ",fH2Oo =," + FloatToStr(fH2Oo) + ",fCO2o =," + FloatToStr(fCO2o);
        if (basalt) line += ",GH2O =," + FloatToStr(GH2O) + ",GCO2 =," + FloatToStr(GCO2);
        out.AddLineToOutput(line + ",Pressure =," + FloatToStr(press));
        if (std::fabs(GH2O + GCO2 - 1) < 1e-4) {
            converged = true;
            break;
        }
    }
    if (!converged) out.AddLineToOutput("SatPress: no convergence after " + std::to_string(SatPressPassLimit) + " passes");

    const double denominator = XH2Ot * 18.015 + (1 - XH2Ot) * k.dryMass;
    WtH2Om = XH2Om * 1801.5 / denominator;
    WtOHm = x * 900.75 / denominator;
    if (WtH2O < 0.6) WtOHm = WtH2O - WtH2Om;
    if (report) {
        out.AddLineToOutput(" ");
        out.AddLineToOutput("----   SatPress   ----");
        FinalReportLines(T);
    }
    return converged;
}

void TModelSaturation_Newman2002::DegassingSteps(double T) {
    TWindowLink& out = WindowLink();
    const int N = DegassingStepCount;
    if (N < 2 || !(ExcessFluid >= 0 && ExcessFluid < 100) || !std::isfinite(PPMCO2)) {
        out.AddLineToOutput("Degassing needs at least 2 steps and an excess fluid of at least 0 and below 100 wt%");
        return;
    }
    LoopCount = 0;
    M = 0;
    if (!SatPress(T, true)) return;
    M = 1;
    double W0 = WtH2O;
    double delta = WtH2O / 1000;
    double Htot = 0, Ctot = 0, d;
    if (OpenSystem) {
        d = std::nearbyint(PPMCO2 / N);
    } else {
        const double q = GCO2 * 44.009 / (GH2O * 18.015 + GCO2 * 44.009);
        const double g = ExcessFluid / (1 - 0.01 * ExcessFluid);
        Htot = WtH2O + (1 - q) * g;
        Ctot = PPMCO2 + q * g * 10000;
        d = std::trunc(PPMCO2 / N);
    }
    for (int i = 1; i <= N - 1; ++i) {
        double C0 = Ctot, H0 = Htot;
        if (OpenSystem) C0 = PPMCO2;
        PPMCO2 -= d;
        if (OpenSystem) H0 = WtH2O;
        int sigmaPrev = 1;
        int restarts = 0;
        double X = 0;
        bool gone = false;
        do {
            ++LoopCount;
            if (!SatPress(T, false)) {
                out.AddLineToOutput("Degassing: no convergence at step " + std::to_string(i));
                return;
            }
            if (GCO2 <= 0) {
                gone = true;
                break;
            }
            X = ((C0 - PPMCO2) / 44.009) / ((C0 - PPMCO2) / 44.009 + (H0 - WtH2O) * 10000 / 18.02);
            const int sigma = SignOf(GCO2 - X);
            if (sigma + sigmaPrev == 0) delta /= 2;
            WtH2O += delta * sigma;
            sigmaPrev = sigma;
            if (LoopCount > 1000) {
                if (++restarts > DegassingRestartLimit) break;
                WtH2O = W0;
                delta = WtH2O / 1000;
                LoopCount = 0;
            }
        } while (!(std::fabs(X - GCO2) < 3e-4));
        out.AddLineToOutput(" ");
        out.AddLineToOutput(OpenSystem ? "Degasing - open system" : "Degasing - closed system");
        out.AddLineToOutput("step = " + std::to_string(i) + ";    LoopCount = " + std::to_string(LoopCount));
        FinalReportLines(T);
        if (gone || GCO2 <= 0) return;
        if (restarts > DegassingRestartLimit) {
            out.AddLineToOutput("Degassing: no convergence at step " + std::to_string(i));
            return;
        }
        if (W0 > WtH2O) delta = (W0 - WtH2O) / 30;
        W0 = WtH2O;
        LoopCount = 0;
    }
}

void TModelSaturation_Newman2002::getMeltH2O(const TAssemblage& Assemblage, double T, double& aH2O) {
    if (!std::isfinite(aH2O)) return;
    const double code = std::trunc(aH2O);
    if (code < 1 || code > 4) return;
    const TAssemblage copy = Assemblage;
    ElemLiq = GetPhaseAnalysis(copy, Phase_Names[phMelt]);
    press = copy.Parameters.pressure.value * 1000;
    const double TK = T + 273.15;
    WtH2O = ElemLiq.Volatiles[vH].value;
    PPMCO2 = ElemLiq.Volatiles[vCplus].value;
    basalt = code >= 3;
    if (basalt) SiO2 = std::clamp(ElemLiq.Val[oSiO2], 40.0, 49.0);
    M = 0;
    if (code == 1 || code == 3)
        SatPress(TK, true);
    else
        DegassingSteps(TK);
}

}  // namespace klv
