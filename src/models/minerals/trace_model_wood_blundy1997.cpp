// Wood & Blundy 1997: clinopyroxene-melt partitioning of the REE and Y.

#include <cmath>

#include "core/assemblage.h"
#include "core/program_state.h"
#include "models/minerals/trace_models.h"
#include "models/minerals/trace_models_frame.h"

namespace klv {

using namespace trace_frame;

namespace {

// The model's own element list with the ionic radius (Angstrom) of each in
// eightfold coordination.
struct TLatticeElement {
    const char* symbol;
    double r;
};
constexpr TLatticeElement LatticeElements[15] = {
    {"La", 1.16},   {"Ce", 1.143},  {"Pr", 1.126}, {"Nd", 1.109}, {"Sm", 1.079},
    {"Eu", 1.066},  {"Gd", 1.053},  {"Tb", 1.04},  {"Dy", 1.027}, {"Ho", 1.015},
    {"Er", 1.004},  {"Tm", 0.994},  {"Yb", 0.985}, {"Lu", 0.977}, {" Y", 1.019},
};

// 4 pi N_A x 1e-21: E in GPa and radii in Angstrom to J/mol.
constexpr double FourPiNA = 7567.645268199861;
constexpr int MaxSearchPasses = 1000;

}  // namespace

TModelTrace_Wood_Blundy1997::TModelTrace_Wood_Blundy1997() {
    SetUpTraceModel(*this, Name, ShortName, phClinopyroxene);
    for (int i = 1; i <= 15; ++i) {
        // Elements with number 0 are neither marked here nor stored later.
        number_in_Traces[i] = SymbolIndex(LatticeElements[i - 1].symbol);
        if (number_in_Traces[i] > 0) Traces_Set[ModelElementOfTrace(number_in_Traces[i])] = true;
    }
}

void TModelTrace_Wood_Blundy1997::get_Trace(TAssemblage& Assemblage, double bulk, double T, double& anion,
                                            std::string_view element, double calc_step) {
    int im = -1, ic = -1;
    if (!FindEntries(*this, Assemblage, phClinopyroxene, im, ic)) return;
    const double P = Assemblage.Parameters.pressure.value / 10000;  // GPa
    const TShares F = RunShares(phClinopyroxene, calc_step);

    // Melt cations on a six-oxygen basis (Al and Cr counted with 2 O here).
    TAnalysis melt = GetPhaseAnalysis(Assemblage, Phase_Names[phMelt]);
    auto& x = melt.Val;
    // Each cation is weighted by the oxygen it brings, so the factor 6 / S gives six oxygens in
    // total. A melt of Si alone with x = 1 has S = 2 and scales to 3.
    const double S = 2 * (x[oSiO2] + x[oTiO2] + x[oAl2O3] + x[oCr2O3]) +
                     (x[oFe2O3] + x[oFeO] + x[oMnO] + x[oMgO] + x[oCaO]) + 0.5 * (x[oNa2O] + x[oK2O]) +
                     2.5 * x[oP2O5];
    for (int i = 1; i <= ElementsNo; ++i) x[i] *= 6 / S;

    // Melt components.
    JD = x[oNa2O];
    KT = x[oK2O];
    CT = x[oTiO2];
    // Each component takes what the earlier ones leave, so the order matters. Al = 0.5, Na = 0.1,
    // K = 0.02 and Ti = 0.04 give CATS = 0.15, and Ca = 0.4 then gives DI = 0.21.
    CATS = (x[oAl2O3] - JD - KT - 2 * CT) / 2;
    DI = x[oCaO] - CT - CATS;
    OL = (x[oFeO] + x[oMnO] + x[oMgO] - DI) / 3;
    QZ = (x[oSiO2] - 2 * (JD + KT + DI) - CATS - 1.5 * OL) / 3;

    // The temperature at which M2 can hold the clinopyroxene's Ca: raised in
    // steps of 0, 5, 10, ... K while TEST < SUM, then lowered by a further 3 K
    // per outer pass while SUM < 0.
    double W = 0, X = 0;
    bool V = false, failed = false;
    int k = 0, j = 0;
    do {
        do {
            // V records that the inner loop has had to repeat; from then on a negative SUM ends in
            // failure instead of another outer pass.
            if (W > 0) V = true;
            // T is the method's own copy and the steps add up: 1500 K goes to 1505, 1515, 1530.
            // The D values below use this shifted T.
            T = T + W + X;
            const double KJd =
                std::exp((2100 * P + 10367 - 165 * P * P) / T - 10.27 + 0.358 * P - 0.0184 * P * P);
            X_JD = JD * KJd;
            X_Ti = CT * (1.5 * X_JD + 0.374);
            X_Cr = 0;
            MgN_Melt = x[oMgO] / (x[oMgO] + x[oFeO]);
            const double r = MgN_Melt / (1 - MgN_Melt);
            // For MgN_Melt = 0.6, r is 1.5 and the exchange term 0.302, so MgN_Cpx is 0.8325 and
            // TEST becomes 0.828.
            MgN_Cpx = r / (r + 0.108 + 0.323 * MgN_Melt);
            aCATS = (CT + CATS + DI) * (CATS + JD + KT) *
                    std::exp((76469 - 62.078 * T + 12430 * P - 870 * P * P) / (8.314 * T));
            aDI = DI * MgN_Melt * std::exp((132650 - 82.152 * T + 13860 * P - 1120 * P * P) / (8.314 * T));
            XCaM2 = (aCATS * MgN_Cpx + aDI) / MgN_Cpx / (1 - X_Cr - X_Ti);
            SUM = XCaM2 + X_JD;
            TEST = 0.92 - 0.55 * (1 - MgN_Cpx);
            W = W + 5;
            ++k;
        } while (TEST < SUM && k <= MaxSearchPasses);
        if (V && SUM < 0) {
            Error_Message =
                "Cannot calculate D values for REE and Y in Cpx using Wood and Blundy (1997) modelfor the current "
                "melt composition. D values are set to 0.";
            for (int i = 1; i <= 15; ++i) Ds[i] = 0;
            // With failed set the D formulas are skipped, but the store below still runs, with D =
            // 0.
            failed = true;
            break;
        }
        W = 0;
        X = X - 3;
        ++j;
    } while (SUM < 0 && j <= MaxSearchPasses);

    if (!failed) {
        r0 = 0.974 + 0.067 * XCaM2 - 0.051 * aCATS / XCaM2;
        KREE = std::exp((65.664 * T - 88509 - 7050 * P + 770 * P * P) / (8.314 * T));
        XMgM1 = MgN_Cpx * (1 - X_Cr - X_Ti - aCATS / XCaM2);
        Do3 = MgN_Melt / KREE / XMgM1;
        E3_M2 = 318.6 + 6.9 * P - 0.036 * T;
        for (int i = 1; i <= 15; ++i) {
            const double d = LatticeElements[i - 1].r - r0;
            // Do3 is the D of an ion of radius r0; a misfit on either side lowers it. For La with
            // r0 = 1.05, T = 1500 K and P = 0, d is 0.11, E3_M2 is 264.6 and the exponential is
            // about 0.34.
            Ds[i] = Do3 * std::exp(-FourPiNA * E3_M2 / (8.314472 * T) * (r0 / 2 * d * d + (1.0 / 3.0) * d * d * d));
        }
    }

    TAnalysis& cpx = Assemblage.Data[static_cast<std::size_t>(ic)];
    for (int i = 1; i <= 15; ++i) {
        const int el = number_in_Traces[i];
        // All 15 D values are worked out on each call, but only the requested element is stored,
        // and only if MethodIs holds for it.
        if (el == 0 || !MethodIs(*this, phClinopyroxene, el) || element != Trace_Symbols[el]) continue;
        GiveBackToHost(cpx, el, oAl2O3);
        StoreTrace(cpx, el, bulk, F, Ds[i], anion);
    }
}

}  // namespace klv
