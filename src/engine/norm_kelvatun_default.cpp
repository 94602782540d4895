// The "Kelvatun Default" norm scheme (declared in norm_models.h).

#include <string_view>

#include "core/program_state.h"
#include "engine/norm_models.h"

namespace klv {

namespace {

constexpr double wO = Oxygen_AtWt;
constexpr double w(int cation) { return Cation_AtWt[cation] + wO * Oxygen_per_Cation[cation]; }

// Line numbers of the scheme's minerals.
enum KdLine : int {
    // These values index NormResult, so their order must match the names and formulas given to
    // SetLists and the weights array in SetMineralWeights. A mineral inserted here has to be
    // inserted at the same place in all three.
    kApatite, kChromite, kIlmenite, kKspr, kLeucite, kKaliophilite, kAlbite, kNepheline, kAnorthite, kCorundum,
    kRutile, kMagnetite, kWollastonite, kLarnite, kQuartz, kCpx, kOpx, kOlivine, kMagnesioWustite
};

}  // namespace

TNORM_KelvatunDefault::TNORM_KelvatunDefault() : TNormScheme("TNORM_Kelvatun_Default.Compute_Norm") {
    name = NormName_KelvatunDefault;
    nameShort = "NORM_KD ";
    inUseDefault = false;
    SetLists({"Apatite", "Chromite", "Ilmenite", "Kspr", "Leucite", "Kaliophilite", "Albite", "Nepheline",
              "Anorthite", "Corundum", "Rutile", "Magnetite", "Wollastonite", "Larnite", "Quartz", "Cpx", "Opx",
              "Olivine", "MagnesioWustite"},
             {"Ca10P6O25", "FeCr2O4", "FeTiO3", "KAlSi3O8", "KAlSi2O6", "KAlSiO4", "NaAlSi3O8", "NaAlSiO4",
              "CaAl2Si2O8", "Al2O3", "TiO2", "FeFe2O4", "CaSiO3", "Ca2SiO4", "SiO2", "Ca(MgFe)Si2O6", "(MgFe)SiO3",
              "(MgFe)2SiO4", "(MgFe)O"},
             19);
    Traces_Set[ModelElementOfVolatile(vO)] = true;
}

// Works through the cations in a fixed order, each step taking its share out of Work and booking a
// mineral. Potassium, sodium and calcium first get their silica-rich minerals where silicon
// allows. When a later step runs short, silicon is won back by turning Kspr, albite and the other
// silicates into silica-poorer ones, and the reserves track how much can still be freed that way.
bool TNORM_KelvatunDefault::Compute_Norm(TAnalysis& Composition, std::string& Method_ErrorMessage) {
    CountActive = true;
    // The lumps start from their host, so no sample takes the weights of the one before.
    FeMnWeight = Cation_AtWt[oFeO];
    FeMnMgWeight = Cation_AtWt[oFeO];
    // Each reserve is in silicon atoms, not formulas: Kspr to leucite frees one per formula,
    // leucite to kaliophilite one, albite to nepheline two, wollastonite to larnite half, and Cpx
    // is counted as one.
    double RK = 0, RL = 0, RA = 0, RWo = 0, RCpx = 0;  // silica reserves of Kspr, leucite, albite, Wo, Cpx
    Prepare(Composition, Method_ErrorMessage, true);

    TAnalysis& W = Work;
    // These are references into Work, so every subtraction below changes the stored composition
    // directly.
    double& Si = W.Val[oSiO2];
    double& Ti = W.Val[oTiO2];
    double& Al = W.Val[oAl2O3];
    double& Fe3 = W.Val[oFe2O3];
    double& Fe2 = W.Val[oFeO];
    double& Mn = W.Val[oMnO];
    double& Ca = W.Val[oCaO];
    double& Na = W.Val[oNa2O];
    double& K = W.Val[oK2O];
    double& P = W.Val[oP2O5];
    double& Cr = W.Val[oCr2O3];

    // Mn joins Fe2+.
    if (Fe2 + Mn > 0) {
        // The mean weight and the Mn share need the separate amounts, so both come before Mn is
        // added to Fe2. With Fe2 = 9 and Mn = 1 the lump weighs 0.9 Fe + 0.1 Mn and MnN is 0.1.
        FeMnWeight = (Cation_AtWt[oFeO] * Fe2 + Cation_AtWt[oMnO] * Mn) / (Fe2 + Mn);
        if (Mn > 0) MnN = Mn / (Fe2 + Mn);
        Fe2 += Mn;
    }
    Mn = 0;
    // Ref gets the same lumping as Work, with all Mn booked under FeO.
    Ref.Val[oFeO] = Fe2;
    Ref.Val[oMnO] = 0;

    const char* LarniteShort = "Not enough Si to bound Ca forming Larnite Ca2SiO4. Sample ";
    // Silicon at hand plus what Kspr and albite can free. Leucite's reserve RL is left out because
    // only larnite and the last olivine steps draw on it. The value follows the current Si, RK and
    // RA, so callers keep a copy before they change these.
    auto Sp = [&] { return Si + RK + RA; };

    // 1. Apatite
    if (P * 10 / 6 > Ca) Shortage("Not enough Ca to bound P forming Apatite Ca10P6O25 / Ca10P6O24(OH)2. Sample ");
    if (P > 0) {
        const double p = P;
        Ca -= p * 10 / 6;
        P = 0;
        // Put takes the cations bound and then the formula units. For P = 0.6, apatite binds 1.0
        // Ca, which makes 1.6 cations in 0.1 formulas of Ca10P6O25.
        Put(kApatite, p * 2.666666666666667, p / 6);
        LogSumMismatch("Apatite");
    }
    // 2. Chromite
    if (Cr / 2 > Fe2) Shortage("Not enough Fe2+ +Mn to bound Cr forming Chromite (Fe,Mn)Cr2O4. Sample ");
    if (Cr > 0) {
        const double n = Cr / 2;
        Fe2 -= n;
        Cr = 0;
        Put(kChromite, 3 * n, n);
        LogSumMismatch("Chromite");
    }
    // 3. Ilmenite
    if (Ti > 0) {
        // The scarcer of Ti and Fe2+ sets the amount. Ti left over becomes rutile in step 7, but
        // then no Fe2+ remains, and any Fe3+ ends in the shortage of step 8.
        const double n = Ti >= Fe2 ? Fe2 : Ti;
        Ti -= n;
        Fe2 -= n;
        Put(kIlmenite, 2 * n, n);
        LogSumMismatch("Ilmenite");
    }
    // 4. Potassium
    if (K > Al) Shortage("Not enough Al to bound K forming Kspr / K-Feldspatoids. Sample ");
    if (K > Si) Shortage("Not enough Si to bound K forming Kaliophilite. Sample ");
    if (Si > 3 * K) {
        const double n = K;
        Al -= n;
        Si -= 3 * n;
        K = 0;
        Put(kKspr, 5 * n, n);
        LogSumMismatch("Kspr");
        RK = n;
        // The same Kspr counts in both reserves: it can give one silicon on its way to leucite and
        // a second on its way to kaliophilite.
        RL = n;
    } else if (Si > 2 * K) {
        // Solves leucite + Kspr = K and 2 leucite + 3 Kspr = Si. With K = 1 and Si = 2.4 this
        // gives 0.6 leucite and 0.4 Kspr, which use up all the silicon.
        const double l = 3 * K - Si;
        K -= l;
        Al -= l;
        Si -= 2 * l;
        Put(kLeucite, 4 * l, l);
        LogSumMismatch("Leucite");
        const double n = K;
        Al -= n;
        Si = 0;
        K = 0;
        Put(kKspr, 5 * n, n);
        LogSumMismatch("Kspr");
        RK = n;
        RL = l;
    } else {
        // Same balance one step poorer in silica: kaliophilite + leucite = K and kaliophilite + 2
        // leucite = Si. K = 1 and Si = 1.4 give 0.6 kaliophilite and 0.4 leucite.
        const double kp = 2 * K - Si;
        K -= kp;
        Al -= kp;
        Si -= kp;
        Put(kKaliophilite, 3 * kp, kp);
        LogSumMismatch("Kaliophilite");
        const double n = K;
        Al -= n;
        Si = 0;
        K = 0;
        Put(kLeucite, 4 * n, n);
        LogSumMismatch("Leucite");
        RL = n;
    }
    // 5. Sodium
    if (Na > Al) Shortage("Not enough Al to bound Na forming Albite / Nepheline. Sample ");
    // Kspr's reserve counts here because nepheline may draw on it in the last branch below; this
    // test keeps that draw within RK.
    if (Na > Si + RK) Shortage("Not enough Si to bound Na forming Nepheline. Sample ");
    if (Si > 3 * Na) {
        const double n = Na;
        Al -= n;
        Si -= 3 * n;
        Na = 0;
        Put(kAlbite, 5 * n, n);
        LogSumMismatch("Albite");
        RA = 2 * n;
    } else if (Na < Si) {
        // Solves nepheline + albite = Na and nepheline + 3 albite = Si. Na = 1 and Si = 2 give 0.5
        // of each, and the albite then holds a reserve of 1.0 Si.
        const double ne = 1.5 * Na - Si / 2;
        Na -= ne;
        Al -= ne;
        Si -= ne;
        Put(kNepheline, 3 * ne, ne);
        LogSumMismatch("Nepheline");
        const double n = Na;
        Al -= n;
        Si = 0;
        Na = 0;
        Put(kAlbite, 5 * n, n);
        LogSumMismatch("Albite");
        RA = 2 * n;
    } else {
        // Nepheline needs one Si per Na, so the missing part is freed from Kspr. With Na = 1 and
        // Si = 0.7, 0.3 comes from Kspr and RK drops by as much. No albite forms, so RA stays
        // zero.
        const double d = Na - Si;
        RK -= d;
        Adjust_K_phases(d, SumFormed);
        const double n = Na;
        Al -= n;
        Si = 0;
        Na = 0;
        Put(kNepheline, 3 * n, n);
        LogSumMismatch("Nepheline");
    }
    // 6. Calcium and aluminium
    auto anorthiteOnCa = [&] {
        const double n = Ca;
        Al -= 2 * n;
        Ca = 0;
        Put(kAnorthite, 5 * n, n);
        LogSumMismatch("Anorthite");
    };
    auto anorthiteOnAl = [&] {
        const double a = Al;
        Ca -= a / 2;
        Al = 0;
        Put(kAnorthite, 2.5 * a, a / 2);
        LogSumMismatch("Anorthite");
    };
    // Larnite on all Ca, its silica from every reserve down to leucite.
    auto larniteOnly = [&] {
        const double s = Sp();
        Adjust_K_phases(RK, SumFormed);
        Adjust_Albite(RA, SumFormed);
        const double r = Ca / 2 - s;
        Adjust_K_phases(r, SumFormed);
        RL -= r;
        const double n = Ca / 2;
        Si = 0;
        Ca = 0;
        Put(kLarnite, 3 * n, n);
        LogSumMismatch("Larnite");
        RK = RA = 0;
    };
    // Al suffices to put all Ca into anorthite, so silicon decides the outcome. The branches go
    // from rich to poor: free Si, then albite, then Kspr, then anorthite with wollastonite,
    // wollastonite with larnite, and larnite alone. All of them leave Ca at zero, so step 10 is
    // skipped.
    if (Ca <= Al / 2) {
        if (Ca / 2 > Sp() + RL) Shortage(LarniteShort);
        const double s = Sp();
        if (Si >= 2 * Ca) {
            Si -= 2 * Ca;
            anorthiteOnCa();
        } else if (2 * Ca <= Si + RA) {
            Adjust_Albite(2 * Ca - Si, SumFormed);
            // The draw is worked out from Si twice, so Si may be cleared only afterwards.
            RA -= 2 * Ca - Si;
            Si = 0;
            anorthiteOnCa();
        } else if (2 * Ca <= s) {
            Adjust_Albite(RA, SumFormed);
            const double k = 2 * Ca - Si - RA;
            Adjust_K_phases(k, SumFormed);
            RK -= k;
            RA = 0;
            Si = 0;
            anorthiteOnCa();
        } else if (Ca <= s) {
            Adjust_K_phases(RK, SumFormed);
            Adjust_Albite(RA, SumFormed);
            // Solves an + wo = Ca and 2 an + wo = s. Ca = 1 and s = 1.4 give 0.4 anorthite and 0.6
            // wollastonite; the Al that anorthite could not take goes to corundum below.
            const double an = s - Ca, wo = 2 * Ca - s;
            Put(kAnorthite, 5 * an, an);
            Put(kWollastonite, 2 * wo, wo);
            Al -= 2 * an;
            Si = 0;
            Ca = 0;
            LogSumMismatch("Anorthite", "Wollastonite");
            RK = RA = 0;
        } else if (s > Ca / 2) {
            Adjust_K_phases(RK, SumFormed);
            Adjust_Albite(RA, SumFormed);
            // Solves wo + 2 la = Ca and wo + la = s. Ca = 1 and s = 0.7 give 0.4 wollastonite and
            // 0.3 larnite.
            const double wo = 2 * s - Ca, la = Ca - s;
            Put(kWollastonite, 2 * wo, wo);
            Put(kLarnite, 3 * la, la);
            Si = 0;
            Ca = 0;
            LogSumMismatch("Wollastonite", "Larnite");
            RK = RA = 0;
        } else {
            larniteOnly();
        }
        if (Al > 0) {
            const double a = Al;
            Al = 0;
            Put(kCorundum, a, a / 2);
            LogSumMismatch("Corundum");
        }
    } else {
        const double s = Sp();
        // Here Ca is in excess, and anorthite needs one Si per Al. If even the reserves fall
        // short, anorthite takes s atoms of Al and corundum the rest: Al = 1 and s = 0.6 give 0.3
        // anorthite and 0.2 corundum. The Ca left over passes to step 10.
        if (Al > s) {
            Adjust_K_phases(RK, SumFormed);
            Adjust_Albite(RA, SumFormed);
            RK = RA = 0;
            Put(kCorundum, Al - s, (Al - s) / 2);
            Put(kAnorthite, 2.5 * s, s / 2);
            Ca -= s / 2;
            Si = 0;
            Al = 0;
            LogSumMismatch("Anorthite", "Corundum");
        } else if (Si > Al) {
            Si -= Al;
            anorthiteOnAl();
        } else if (Al < Si + RA) {
            Adjust_Albite(Al - Si, SumFormed);
            RA -= Al - Si;
            Si = 0;
            anorthiteOnAl();
        } else {
            Adjust_Albite(RA, SumFormed);
            const double k = Al - Si - RA;
            Adjust_K_phases(k, SumFormed);
            RK -= k;
            RA = 0;
            Si = 0;
            anorthiteOnAl();
        }
    }
    // 7. Rutile
    if (Ti > 0) {
        const double n = Ti;
        Ti = 0;
        Put(kRutile, n, n);
        LogSumMismatch("Rutile");
    }
    // 8. Magnetite
    if (Fe3 > 0) {
        // This has to come before Mg joins Fe2+, or Mg would be counted as iron available to
        // magnetite.
        if (Fe3 / 2 > Fe2) Shortage("Not enough Fe2+ + Mn to bound Fe3+ forming Magnetite (Mn,Fe)Fe2O4. Sample ");
        const double n = Fe3 / 2;
        Fe2 -= n;
        Fe3 = 0;
        Put(kMagnetite, 3 * n, n);
        LogSumMismatch("Magnetite");
    }
    // 9. Mg joins Fe2+ + Mn.
    JoinMgToFe2(FeMnWeight, FeMnMgWeight);
    double& FeMg = Fe2;

    // Frees the silicon that Si lacks from the albite, then the Kspr reserve.
    auto shortfall = [&] {
        if (Si >= 0) return;
        const double d = -Si;
        if (RA >= d) {
            Adjust_Albite(d, SumFormed);
            RA -= d;
        } else {
            Adjust_Albite(RA, SumFormed);
            Adjust_K_phases(d - RA, SumFormed);
            RK -= d - RA;
            RA = 0;
        }
        Si = 0;
    };
    // 10. Calcium silicates
    if (Ca > 0) {
        if (Ca / 2 > Sp() + RL) Shortage(LarniteShort);
        const double s = Sp();
        // Below one Si per Ca not even wollastonite can hold all the calcium, so no Cpx forms and
        // Fe and Mg stay whole for step 11.
        if (s < Ca) {
            if (s > Ca / 2) {
                Adjust_Albite(RA, SumFormed);
                Adjust_K_phases(RK, SumFormed);
                const double wo = 2 * s - Ca, la = Ca - s;
                Put(kWollastonite, 2 * wo, wo);
                Put(kLarnite, 3 * la, la);
                // Two wollastonites turn into one larnite and free one silicon, hence half the
                // amount.
                RWo = wo / 2;
                Si = 0;
                Ca = 0;
                RK = RA = 0;
                LogSumMismatch("Wollastonite", "Larnite", "After Cpx");
            } else {
                larniteOnly();
            }
        } else if (FeMg >= Ca) {
            const double n = Ca;
            if (Si >= 2 * n) {
                Si -= 2 * n;
                FeMg -= n;
                Ca = 0;
                Put(kCpx, 4 * n, n);
                LogSumMismatch("Cpx");
            } else if (2 * n <= Si + RA) {
                Adjust_Albite(2 * n - Si, SumFormed);
                RA -= 2 * n - Si;
                FeMg -= n;
                Si = 0;
                Ca = 0;
                Put(kCpx, 4 * n, n);
                LogSumMismatch("Cpx", "Using Albite");
            } else if (2 * n <= s) {
                Adjust_Albite(RA, SumFormed);
                const double k = 2 * n - Si - RA;
                Adjust_K_phases(k, SumFormed);
                RK -= k;
                RA = 0;
                FeMg -= n;
                Si = 0;
                Ca = 0;
                Put(kCpx, 4 * n, n);
                LogSumMismatch("Cpx", "Using all of Albite, and Kspr");
            } else {
                Adjust_Albite(RA, SumFormed);
                Adjust_K_phases(RK, SumFormed);
                // Solves cpx + wo = Ca and 2 cpx + wo = s. Ca = 1 and s = 1.5 give 0.5 of each.
                const double cpx = s - n, wo = 2 * n - s;
                Put(kCpx, 4 * cpx, cpx);
                Put(kWollastonite, 2 * wo, wo);
                FeMg -= cpx;
                RWo = wo / 2;
                Si = 0;
                Ca = 0;
                RK = RA = 0;
                LogSumMismatch("Cpx", "Wollastonite", "Using all of Albite, Sphene, Kspr");
            }
            RCpx = NormResult[kCpx].Mol;
        } else {
            if (s >= 2 * Ca) {
                // Says that free silicon alone is below 2 Ca, not that a draw is certain, as the
                // real demand is only Ca + FeMg. With Ca = 1, FeMg = 0.4, Si = 1.2 and RA = 1, Si
                // ends at -0.2 and shortfall frees 0.2 from albite.
                const bool extra = Si < 2 * Ca;
                const double cpx = FeMg;
                Ca -= cpx;
                Si -= 2 * cpx;
                FeMg = 0;
                Put(kCpx, 4 * cpx, cpx);
                LogSumMismatch("Cpx", extra ? "After Cpx on Fe and using Extra Si" : "After Cpx on Fe");
                const double wo = Ca;
                Si -= wo;
                Ca = 0;
                Put(kWollastonite, 2 * wo, wo);
                if (extra) shortfall();
                LogSumMismatch("Wollastonite", extra ? "After Cpx on Fe and using extra Si" : "After Cpx on Fe");
            } else if (FeMg + Ca <= s) {
                const double cpx = FeMg, wo = Ca - FeMg;
                Put(kCpx, 4 * cpx, cpx);
                Put(kWollastonite, 2 * wo, wo);
                // Cpx takes 2 FeMg and wollastonite Ca - FeMg, together FeMg + Ca. Both must still
                // hold their old values at this point.
                Si -= FeMg + Ca;
                Ca = 0;
                FeMg = 0;
                shortfall();
                LogSumMismatch("Cpx", "Wollastonite");
            } else {
                Adjust_Albite(RA, SumFormed);
                Adjust_K_phases(RK, SumFormed);
                // Too little silicon to use up FeMg, so some is left for step 11. Ca = 1, FeMg =
                // 0.8 and s = 1.5 give 0.5 Cpx, 0.5 wollastonite and 0.3 FeMg left.
                const double cpx = s - Ca, wo = 2 * Ca - s;
                Put(kCpx, 4 * cpx, cpx);
                Put(kWollastonite, 2 * wo, wo);
                FeMg -= cpx;
                Si = 0;
                Ca = 0;
                RK = RA = 0;
                LogSumMismatch("Cpx", "Wollastonite");
            }
            RCpx = NormResult[kCpx].Mol;
            RWo = NormResult[kWollastonite].Mol / 2;
        }
    }
    // 11. Ferromagnesian minerals and quartz
    if (FeMg <= 0) {
        if (Si > 0) {
            const double q = Si;
            Si = 0;
            Put(kQuartz, q, q);
            LogSumMismatch("Quartz");
        }
    } else {
        // All the silicon that olivine could ever get, free or still bound in a reserve.
        const double T = Si + RK + RA + RWo + RCpx + RL;
        if (T <= 0) {
            const double n = FeMg;
            FeMg = 0;
            Put(kMagnesioWustite, n, n);
            LogSumMismatch("MagnesioWustite");
        } else if (Si >= FeMg) {
            const double n = FeMg, q = Si - FeMg;
            Put(kOpx, 2 * n, n);
            Put(kQuartz, q, q);
            FeMg = 0;
            Si = 0;
            LogSumMismatch("Opx", "Quartz");
        } else if (FeMg / 2 <= Si) {
            // Solves opx + 2 ol = FeMg and opx + ol = Si. FeMg = 1 and Si = 0.7 give 0.4 Opx and
            // 0.3 olivine. The reserves are left alone, as they are drawn on only when free
            // silicon cannot make olivine of all FeMg.
            const double opx = 2 * Si - FeMg, ol = FeMg - Si;
            Put(kOpx, 2 * opx, opx);
            Put(kOlivine, 3 * ol, ol);
            FeMg = 0;
            Si = 0;
            LogSumMismatch("Opx", "Olivine", "after Opx");
        } else if (FeMg / 2 <= T) {
            const double n = FeMg;
            Put(kOlivine, 1.5 * n, n / 2);
            // Reserves are used in the order albite, Kspr, wollastonite, Cpx, leucite, each
            // emptied before the next. With FeMg = 1, Si = 0.2, RA = 0.1, RK = 0.05 and RWo = 0.3,
            // the need of 0.3 takes 0.1, 0.05 and then 0.15 from wollastonite. The reserves are
            // not reduced afterwards because nothing later reads them.
            const double need = n / 2 - Si;
            std::string_view label;
            if (RA >= need) {
                Adjust_Albite(need, SumFormed);
                label = "after Albite";
            } else if (RA + RK >= need) {
                Adjust_Albite(RA, SumFormed);
                Adjust_K_phases(need - RA, SumFormed);
                label = "after Leucite";
            } else if (RA + RK + RWo >= need) {
                Adjust_Albite(RA, SumFormed);
                Adjust_K_phases(RK, SumFormed);
                Adjust_Wo(need - RA - RK, SumFormed);
                label = "after Wollastonite";
            } else if (RA + RK + RWo + RCpx >= need) {
                Adjust_Albite(RA, SumFormed);
                Adjust_K_phases(RK, SumFormed);
                Adjust_Wo(RWo, SumFormed);
                Adjust_Cpx(need - RA - RK - RWo, SumFormed);
                label = "after Cpx";
            } else {
                Adjust_Albite(RA, SumFormed);
                Adjust_K_phases(RK, SumFormed);
                Adjust_Wo(RWo, SumFormed);
                Adjust_Cpx(RCpx, SumFormed);
                Adjust_K_phases(need - RA - RK - RWo - RCpx, SumFormed);
                label = "after Kaloiphilite";
            }
            FeMg = 0;
            Si = 0;
            LogSumMismatch("Olivine", label);
        } else {
            // Every reserve is spent and FeMg is still in excess. Olivine takes T silicon and 2 T
            // FeMg, and the rest stays silica-free: FeMg = 1 and T = 0.3 give 0.3 olivine and 0.4
            // magnesiowustite.
            const double ol = T, mw = FeMg - 2 * T;
            Put(kOlivine, 3 * ol, ol);
            Put(kMagnesioWustite, mw, mw);
            Adjust_Albite(RA, SumFormed);
            Adjust_K_phases(RK + RL, SumFormed);
            Adjust_Wo(RWo, SumFormed);
            Adjust_Cpx(RCpx, SumFormed);
            FeMg = 0;
            Si = 0;
            LogSumMismatch("Olivine", "MagnesioWustite");
        }
    }
    // Comes last because it needs both mean weights and the amounts left after the final Put and
    // Adjust_ calls.
    SetMineralWeights();
    return true;
}

void TNORM_KelvatunDefault::SetMineralWeights() {
    const double wFeMn = FeMnWeight + wO * Oxygen_per_Cation[oFeO];
    // Mn and Mg carry one oxygen per cation just as Fe2+ does, so the FeO oxygen count serves both
    // lumps.
    const double wFeMg = FeMnMgWeight + wO * Oxygen_per_Cation[oFeO];
    const double wSi = w(oSiO2), wTi = w(oTiO2), wAl = w(oAl2O3), wFe3 = w(oFe2O3), wCa = w(oCaO);
    const double wNa = w(oNa2O), wK = w(oK2O), wP = w(oP2O5), wCr = w(oCr2O3);
    // One formula weight per mineral in KdLine order, built from per-cation oxide weights. The
    // array holds 19 entries, so Norm_Min_Numb must not exceed that in the loop below.
    const double weights[19] = {6 * wP + 10 * wCa,       wFeMn + 2 * wCr,     wFeMn + wTi,
                                wK + wAl + 3 * wSi,      wK + wAl + 2 * wSi,  wK + wAl + wSi,
                                wNa + wAl + 3 * wSi,     wNa + wAl + wSi,     wCa + 2 * wAl + 2 * wSi,
                                2 * wAl,                 wTi,                 wFeMn + 2 * wFe3,
                                wSi + wCa,               wSi + 2 * wCa,       wSi,
                                wCa + wFeMg + 2 * wSi,   wFeMg + wSi,         2 * wFeMg + wSi,
                                wFeMg};
    for (int i = 0; i < Norm_Min_Numb; ++i) {
        TNORM_Mineral& m = NormResult[static_cast<std::size_t>(i)];
        m.MolWt = weights[i];
        m.Wt = m.Mol * m.MolWt;
    }
}

}  // namespace klv
