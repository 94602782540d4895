#include "models/melt/fugacities.h"

#include <algorithm>
#include <cmath>

#include "core/declarations.h"
#include "core/program_state.h"
#include "core/window_link.h"

namespace klv {

namespace {

constexpr char FluidAbort[] =
    " in the RedlichKwong function. No fluid calculations are possible\rCalculation aborted. "
    "Please report to Kelvatun Support";

// A damped Newton iteration that has not settled after this many steps ends
// the calculation.
constexpr int MRK_Hughes24_MaxSteps = 10000;

}  // namespace

// Modified Redlich-Kwong equation: the compressibility factor as the largest
// real root of the cubic (Cardano's form for one real root, the trigonometric
// form for three), then ln phi = Z - 1 - ln(Z - B) - A ln(1 + B/Z).
double TFugacities::RedlichKwong(double a_RK, double b_RK, double& Z) const {
    double A = a_RK;
    const double B = b_RK;
    if (A < 1e-10) A = 0.001;
    const double c = B * (A - B - 1.0);

    // Depressed cubic in x = Z - 1/3: x^3 + p x + q = 0.
    const double p = c - 1.0 / 3.0;
    const double q = c / 3.0 - A * B * B - 0.074074;
    const double D = (q / 2.0) * (q / 2.0) + (p / 3.0) * (p / 3.0) * (p / 3.0);

    if (D > 0) {
        const double s = std::sqrt(D);
        const double u = -q / 2.0;
        Z = std::cbrt(u + s) + std::cbrt(u - s) + 1.0 / 3.0;
    } else if (D < 0) {
        const double radicand = -(q / 2.0) * (q / 2.0) / ((p / 3.0) * (p / 3.0) * (p / 3.0));
        if (radicand < 0) RaiseFatalError(std::string("Negative -XNN/XMM") + FluidAbort);
        double m = std::sqrt(radicand);
        if (q > 0) m = -m;
        // acos gives the angle in [0, pi], so cos(theta) below belongs to the
        // largest of the three roots whatever the sign of q.
        const double theta = std::acos(std::clamp(m, -1.0, 1.0)) / 3.0;
        const double g = -p / 3.0;
        if (g < 0) RaiseFatalError(std::string("Negative -XM*TH") + FluidAbort);
        Z = 2.0 * std::sqrt(g) * std::max({std::cos(theta), std::cos(theta + 2.0944), std::cos(theta + 4.18879)}) +
            1.0 / 3.0;
    } else {
        Z = 1.0;
        return 1.0;
    }

    double d = Z - B;
    if (d < 1e-6) d = 1e-6;
    const double e = 1.0 + B / Z;
    if (e <= 0) RaiseFatalError(std::string("Negative or 0 BPZ") + FluidAbort);
    double lnPhi = Z - 1.0 - std::log(d) - A * std::log(e);
    if (lnPhi < -37.0 || lnPhi > 37.0) lnPhi = 1e-6;
    return std::exp(lnPhi);
}

// Holloway & Blank 1994, pure H2O: a(T) in bar cm6 K^0.5 / mol2 (x 1e6), b in cm3/mol.
double TFugacities::MRK_H2O_HB94(double Pbar, double TK) const {
    constexpr double R = 83.14472;  // cm3 bar / (mol K)
    const double T = TK;
    const double a = 115.98 - 0.0016295 * T - 1.4984e-5 * T * T;
    const double b = 14.5;
    const double A = a / (b * R * std::pow(T, 1.5) * 1e-6);
    const double B = b * Pbar / (R * T);
    double Z = 0;
    return RedlichKwong(A, B, Z);
}

// Holloway & Blank 1994, pure CO2, in atm and degC.
double TFugacities::MRK_CO2_HB94(double Pbar, double TK) const {
    const double P = Pbar / 1.013;
    const double t = TK - 273.15;
    const double a = 73.03 - 0.0714 * t + 2.157e-5 * t * t;
    const double b = 29.7;
    const double A = a / (b * 8.205736e-5 * std::pow(TK, 1.5));
    const double B = b * P / (82.05736 * TK);
    double Z = 0;
    return RedlichKwong(A, B, Z);
}

// Saxena & Fei 1987: corresponding-states integral of the CO2 fugacity
// coefficient from 4000 bar to Pbar (Tc 304.2 K, Pc 73.9 bar).
double TFugacities::yCO2_SF87(double Pbar, double TK) const {
    const double Tr = TK / 304.2;
    const double Pc = 73.9;
    const double P = Pbar;
    const double A = 2.0614 - 2.2351 / (Tr * Tr) - 0.39411 * std::log(Tr);
    const double B = 0.055125 / Tr + 0.039344 / (Tr * Tr);
    const double C = -1.8935e-6 / Tr - 1.1092e-5 / (Tr * Tr) - 2.1892e-5 / (Tr * Tr * Tr);
    const double D = 5.0527e-11 / Tr - 6.3033e-21 / (Tr * Tr * Tr);
    return A * std::log(P / 4000.0) + B * (P - 4000.0) / Pc + C * (P * P - 4000.0 * 4000.0) / (2.0 * Pc * Pc) +
           D * (P * P * P - 4000.0 * 4000.0 * 4000.0) / (3.0 * Pc * Pc * Pc);
}

double TFugacities::fCO2_HB94(double Pbar, double TK) const {
    if (Pbar <= 4000.0) return MRK_CO2_HB94(Pbar, TK) * Pbar;
    return MRK_CO2_HB94(4000.0, TK) * 4000.0 * std::exp(yCO2_SF87(Pbar, TK));
}

// Holloway & Blank 1994: activity of H2O from the melt's water mole fraction
// on an eight-oxygen basis and the equilibrium constant K(P, T, SiO2, MgO).
double TFugacities::aH2O_fluid_HB94(double Pbar, double TK, double FW8_O, double wH2Om, double wSiO2m,
                                    double wMgOm) const {
    const double L = std::log(Pbar);
    const double T = TK;
    double x = 5.0 + L * (4.481e-8 * T * T - 0.000151 * T - 1.137) + L * L * (1.831e-8 * T * T - 4.882e-5 * T + 0.04656) +
               0.0078 * L * L * L - 0.0005012 * L * L * L * L + 0.004754 * T - 1.621e-6 * T * T;
    // Composition term; the first and third lines meet at 66.23142686519297 wt% SiO2.
    if (wSiO2m >= 66.23142686519297) {
        x = x + 0.00948139 * wSiO2m - 0.48001706;
    } else if (wSiO2m < 47.0 && wMgOm < 5.0) {
        x = x + std::max(0.15188243 * wSiO2m - 6.8946266, -0.47);
    } else {
        x = x - 0.00498655 * wSiO2m + 0.47821525;
    }
    const double K = std::exp(x);
    const double massPerH = Volatile_AtWt[vH] + Volatile_Oxygen[vH] * Volatile_AtWt[vO];
    const double y = wH2Om / (100.0 - wH2Om) * FW8_O / massPerH / 2.0;
    const double X = y / (1.0 + y);
    if (X > 0.5) return 0.25 * std::exp((X - 0.5) * (6.52 - 2667.0 / T)) * K;
    return X * X * K;
}

// Bisection of -ln(x^2 / (XH2O (1 - x - XH2O))) = aprime + bprime x + cprime XH2O
// for the hydroxyl fraction x.
double TFugacities::get_OH_HB94(double XH2O, double aprime, double bprime, double cprime) const {
    auto residual = [&](double x) {
        const double q = x * x / (XH2O * (1.0 - x - XH2O));
        if (q <= 0)
            RaiseFatalError(
                "Negative (or 0) value for X when calculting ln(X) in the AssessCurrentGuessFor_XOHm function in "
                "Tfugacities.get_OH_HB94. No fluid calculations are possible\rCalculation aborted. Please report to "
                "Kelvatun Support");
        return -std::log(q) - (aprime + bprime * x + cprime * XH2O);
    };

    double lo = 0.01 * XH2O;
    double hi = 0.99 * (1.0 - XH2O);
    double fLo = residual(lo);
    const double fHi = residual(hi);
    if (fHi == 0) return hi;

    if ((fLo > 0 && fHi < 0) || (fLo < 0 && fHi > 0)) {
        // A root inside the bracket: Newton steps on the residual, kept
        // inside the bracket that the signs narrow, to the root itself.
        const bool loPositive = fLo > 0;
        double x = (lo + hi) / 2.0;
        for (int count = 0; count <= 100; ++count) {
            const double f = residual(x);
            if (f == 0) return x;
            if ((f > 0) == loPositive)
                lo = x;
            else
                hi = x;
            const double slope = -2.0 / x - 1.0 / (1.0 - x - XH2O) - bprime;
            double next = x - f / slope;
            if (!(next > lo && next < hi)) next = (lo + hi) / 2.0;
            if (std::fabs(next - x) <= 1e-14 * x || hi - lo <= 1e-15) return next;
            x = next;
        }
        AddDeveloperLogLine("Exit from Tfugacities.get_OH_HB94 function by the number of cycles (> 100)");
        return x;
    }

    // One sign over the whole bracket: halving towards the end the signs
    // lead to (the upper one).
    int count = 0;
    do {
        const double mid = (lo + hi) / 2.0;
        const double fMid = residual(mid);
        if (fMid == 0) return mid;
        const bool moveLo = fLo <= 0 ? fMid < 0 : fMid >= 0;
        if (moveLo) {
            lo = mid;
            fLo = fMid;
        } else {
            hi = mid;
        }
        ++count;
    } while (hi - lo > 1e-6 && count <= 100);

    if (count > 100) AddDeveloperLogLine("Exit from Tfugacities.get_OH_HB94 function by the number of cycles (> 100)");
    return (lo + hi) / 2.0;
}

// Holland & Powell 1991: compensated Redlich-Kwong equation of H2O (kJ, kbar,
// K), the MRK volume by Newton's method plus the virial term above P0.
double TFugacities::y_Holland91_Hughes24(double Pbar, double TK, const std::string& species) const {
    if (species != "H2O")
        RaiseFatalError("The compensated Redlich-Kwong equation of Holland & Powell 1991 is not available for " +
                        species + "\rCalculation aborted");
    constexpr double R = 0.008314472;
    const double P = Pbar / 1000.0;
    const double T = TK;
    const double dT = T - 673.0;
    const double a = 1113.4 - 0.22291 * dT - 3.8022e-4 * dT * dT + 1.7791e-7 * dT * dT * dT;
    const double b = 1.465;
    const double c = -0.0302565 - 5.343144e-6 * T;
    const double d = -0.0032297554 + 2.2215221e-6 * T;
    const double P0 = 2.0;

    const double sqrtT = std::sqrt(T);
    const double linear = b * R * T + b * b * P - a / sqrtT;
    auto f = [&](double V) { return P * V * V * V - R * T * V * V - linear * V - a * b / sqrtT; };
    auto df = [&](double V) { return 3.0 * P * V * V - 2.0 * R * T * V - linear; };

    double V = R * T / P + b;
    int steps = 0;
    double fV = f(V);
    while (std::fabs(fV) > 1e-6 && steps <= 500) {
        V = V - fV / df(V);
        fV = f(V);
        ++steps;
    }

    double G = 0;
    if (P > P0) {
        V = V + c * std::sqrt(P - P0) + d * (P - P0);
        G = ((2.0 / 3.0) * c * std::pow(P - P0, 1.5) + (d / 2.0) * (P - P0) * (P - P0)) / (R * T);
    }
    const double z = P * V / (R * T);
    const double A = a / (b * R * std::pow(T, 1.5));
    const double B = b * P / (R * T);
    if (B > z) return 1.0;
    const double lnPhi = z - 1.0 - std::log(z - B) - A * std::log(1.0 + B / z) + G;
    return std::exp(lnPhi);
}

// Modified Redlich-Kwong equation of pure H2O or CO2 (Hughes et al. 2024),
// R T / (V - b) - a / (sqrt(T) V (V + b)) = P solved for V by a damped Newton
// iteration with a forward-difference slope.
double TFugacities::MRK_Hughes24(double Pbar, double TK, const std::string& species) const {
    constexpr double R = 83.14472;
    const double t = TK - 273.15;
    const bool water = species == "H2O";
    const double b = water ? 14.6 : 29.7;
    const double a = water ? 1.01325 * (1.668e8 - 193080.0 * t + 186.4 * t * t - 0.071288 * t * t * t)
                           : 1.01325 * (7.303e7 - 71400.0 * t + 21.57 * t * t);
    const double sqrtT = std::sqrt(TK);
    auto g = [&](double V) { return R * TK / (V - b) - a / (sqrtT * V * (V + b)) - Pbar; };
    auto slope = [&](double V) { return (g(V + 0.01) - g(V)) / 0.01; };

    double V = b + 5.0;
    double damping = 1.0;
    int steps = 0;
    while (true) {
        if (++steps > MRK_Hughes24_MaxSteps)
            RaiseFatalError("The molar volume of the modified Redlich-Kwong fluid did not converge in " +
                            std::to_string(MRK_Hughes24_MaxSteps) + " steps\rCalculation aborted");
        const double s = slope(V);
        const double Vnew = V - damping * g(V) / s;
        const double sNew = slope(Vnew);
        if (!(sNew * s > 0)) {  // opposite sign, 0 or not a number: a shorter step from V
            damping /= 2.0;
            if (damping > 0) continue;
        }
        const bool settled = std::fabs(Vnew - V) < 1e-5;
        V = Vnew;
        if (settled) break;
    }

    const double RT15b = R * std::pow(TK, 1.5) * b;
    const double lnVb = std::log((V + b) / V);
    const double lnPhi = std::log(V / (V - b)) + b / (V - b) - 2.0 * a * lnVb / RT15b + a * (lnVb - b / (V + b)) / RT15b -
                         std::log(Pbar * V / (R * TK));
    return std::exp(lnPhi);
}

// Shi & Saxena 1992: ln f of CO2 integrated piecewise from 1 bar through the
// pressure ranges below 1000, 1000-5000 and above 5000 bar (Tc 304.15 K,
// Pc 73.8659 bar).
double TFugacities::y_ShiSax92_Hughes24(double Pbar, double TK, const std::string& /*species*/) const {
    const double Tr = TK / 304.15;
    const double Pc = 73.8659;
    const double P = Pbar < 1.0 ? 1.0 : Pbar;

    struct Coefficients {
        double A, B, C, D;
    };
    const Coefficients low{1.0, 0.09827 / Tr - 0.2709 / (Tr * Tr * Tr),
                           0.01427 / (Tr * Tr * Tr * Tr) - 0.00103 * std::pow(Tr, -1.5), 0.0};
    const Coefficients middle{1.0 - 0.5917 / (Tr * Tr), 0.09122 / Tr, -0.0001416 / (Tr * Tr) - 2.835e-6 * std::log(Tr),
                              0.0};
    const Coefficients high{2.0614 - 2.235 / (Tr * Tr) - 0.3941 * std::log(Tr), 0.05513 / Tr + 0.03934 / (Tr * Tr),
                            -1.894e-6 / Tr - 1.109e-5 / (Tr * Tr) - 2.189e-5 / (Tr * Tr * Tr),
                            5.053e-11 / Tr - 6.303e-21 * Tr * Tr * Tr};

    // (1000^2 - 1) / Pc^2 and (5000^2 - 1000^2) / Pc^2
    const double L1000 = std::log(1000.0) + low.B * 999.0 / Pc + (low.C / 2.0) * 183.27852380265446;
    const double L5000 =
        L1000 + middle.A * std::log(5.0) + middle.B * 4000.0 / Pc + (middle.C / 2.0) * 4398.688969952676;

    Coefficients k{0.0, 0.0, 0.0, 0.0};
    double P0 = 1.0, lnf0 = 0.0;
    if (P < 1000.0) {
        k = low;
    } else if (P == 1000.0) {
        P0 = 1000.0;
        lnf0 = L1000;
    } else if (P < 5000.0) {
        k = middle;
        P0 = 1000.0;
        lnf0 = L1000;
    } else if (P == 5000.0) {
        P0 = 5000.0;
        lnf0 = L5000;
    } else {
        k = high;
        P0 = 5000.0;
        lnf0 = L5000;
    }
    const double Pr = P / Pc;
    const double P0r = P0 / Pc;
    const double lnf = lnf0 + k.A * std::log(P / P0) + k.B * (Pr - P0r) + (k.C / 2.0) * (Pr * Pr - P0r * P0r) +
                       (k.D / 3.0) * (Pr * Pr * Pr - P0r * P0r * P0r);
    return std::exp(lnf) / P;
}

}  // namespace klv
