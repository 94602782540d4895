/*
 * Computes the liquidus temperature of spinel in a melt, and the spinel's cations at a given
 * temperature, by two independent sets of equations. The Ariskin & Nikolaev path takes Fo from an
 * olivine step, splits the melt's iron by the run's redox choice, evaluates Terms and feeds each
 * new temperature back until it settles. The Nielsen path holds the melt fractions fixed and
 * searches for the temperature at which the trivalent cations balance. Both composition calls
 * build cations that sum to one and pass them to StoreOxideMineral. The first path works through
 * the run's olivine slot and Current_LgfO2, so the order of its steps matters.
 */
#include "models/minerals/spinel.h"

#include <cmath>
#include <string>

#include "core/assemblage.h"
#include "core/exceptions.h"
#include "core/mole_conversions.h"
#include "core/number_utils.h"
#include "core/program_state.h"
#include "models/melt/oxidation_state.h"
#include "models/minerals/ilmenite.h"
#include "models/minerals/mineral_common.h"
#include "models/minerals/olivine.h"

namespace klv {

namespace {

constexpr std::string_view FeFreeBufferShortName = "Fe3";

void SetSpinelCoverage(TModel& Model) {
    Model.Phases[phSpinel] = true;
    for (int i : {oAl2O3, oFe2O3, oFeO, oMgO, oCr2O3}) Model.Majors_Set[FullElementOfOxide(i)] = true;
    Model.Majors_Set[FullElementOfVolatile(vO)] = true;
}

TAnalysisNumbers NoCations() {
    TAnalysisNumbers n{};
    n.fill(0.0);
    return n;
}

}  // namespace

// ---- the temporary olivine model ------------------------------------------------------------------

TTemporaryOlivineModel::TTemporaryOlivineModel() : saved_(Calc_Fractionation_Models[phOlivine]), model_(saved_) {
    if (model_ == nullptr) {
        own_ = std::make_unique<TModelOlivine_Ford1983>();
        model_ = own_.get();
        Calc_Fractionation_Models[phOlivine] = model_;
    }
}

// The slot is given back here, before the members are destroyed, so it never points at an own_
// that is already gone.
TTemporaryOlivineModel::~TTemporaryOlivineModel() { Calc_Fractionation_Models[phOlivine] = saved_; }

// ---- Ariskin & Nikolaev 1996 ------------------------------------------------------------------------

TModelSpinel_Ariskin_Nikolaev1996::TModelSpinel_Ariskin_Nikolaev1996() {
    SetUpMineralModel(*this, Name, ShortName, 0.001);
    inUseDefault = true;
    SetSpinelCoverage(*this);
}

// Must make the same choice as the branches of RedoxSplit: where that returns early the melt has
// no Fe2O3, and Terms may not take the logarithm of the iron ratio.
bool TModelSpinel_Ariskin_Nikolaev1996::RedoxActive() {
    const TFugacity_control& f = Calc_Param.fugacity;
    return f.Fe3Fo || f.NBuf == nullptr || f.NBuf->nameShort != FeFreeBufferShortName;
}

double TModelSpinel_Ariskin_Nikolaev1996::OlivineStep(const TAssemblage& Assemblage, std::string_view caller) {
    const TTemporaryOlivineModel olivine;
    // The composition call needs an assemblage it may change, and the caller's is const. Fo
    // belongs to the olivine's own liquidus Tol, not to the spinel temperature, so it stays fixed
    // during the spinel iteration.
    TAssemblage copy;
    CopyAssemblage(copy, Assemblage);
    double Tol = 0.0, Fo = 0.0;
    olivine.Model().Get_Temperature(copy, caller, Tol);
    olivine.Model().Get_Mineral_Composition(copy, Tol, Fo);
    return Fo;
}

void TModelSpinel_Ariskin_Nikolaev1996::RedoxSplit(TAnalysis& M, double T, double Fo, double P) {
    // Pools all iron as ferrous first, so a repeated call at a new T starts from the total and not
    // from the previous split.
    M.Val[oFeO] += M.Val[oFe2O3];
    M.Val[oFe2O3] = 0;
    TOxidationState& redox = RedoxState();
    const TFugacity_control& f = Calc_Param.fugacity;
    redox.SumFO2Calc(M, Calc_Param);
    double r;
    if (f.Fe3Fo)
        r = f.A_fe3Fo * Fo + f.B_Fe3Fo;
    else if (f.NBuf == nullptr || f.NBuf->nameShort != FeFreeBufferShortName)
        r = redox.FeRatCalc(M, T, Calc_Param, P);
    else
        return;  // all iron stays ferrous
    // r is Fe2+/Fe3+ in atoms. With 10 atoms of iron and r = 4, Fe2O3 becomes 10 / 5 = 2 and FeO 2
    // * 4 = 8. The ferric value must be set first, because the next line derives FeO from it.
    M.Val[oFe2O3] = M.Val[oFeO] / (r + 1);
    M.Val[oFeO] = M.Val[oFe2O3] * r;
    Current_LgfO2 = redox.FO2Calc(M, T, Calc_Param, P);
}

// KFe3 and KMg are the spinel's Fe3+/Fe2+ and Mg/Fe2+, KCr is its Cr/Al, and Ti is an amount per
// formula of one cation. The ratios already contain the melt's own, so FeO and Al2O3 must not be
// zero.
TModelSpinel_Ariskin_Nikolaev1996::TTerms TModelSpinel_Ariskin_Nikolaev1996::Terms(const TAnalysisNumbers& X,
                                                                                   double T, double L,
                                                                                   bool Active) {
    TTerms t;
    t.rAl = X[oAl2O3] / (X[oAl2O3] + X[oNa2O] + X[oK2O]);
    t.rSi = X[oSiO2] / (X[oSiO2] + X[oAl2O3]);
    const double F = X[oSiO2] + X[oTiO2] + X[oAl2O3] + X[oFe2O3] + X[oP2O5];
    t.N = (1 - F) / F;
    if (Active) {
        t.lnFe = std::log(X[oFe2O3] / X[oFeO]);
        t.KFe3 = std::exp(58107 / T + 2.007 * L - 3.026 * t.lnFe - 3.648 * std::log(t.rAl) - 30.623);
    } else {
        // Stands in for the logarithm of a zero ferric/ferrous ratio; it adds 11.92 to the
        // exponent of KMg and 17.31 to that of Ti.
        t.lnFe = -10;
        t.KFe3 = 0;
    }
    t.KMg = std::exp(17996 / T + 0.581 * L - 1.192 * t.lnFe - 3.203 * std::log(t.rSi) - 10.832) * X[oMgO] / X[oFeO];
    t.KCr = std::exp(22278 / T + 0.267 * L - 1.115 * std::log(t.N) - 7.478) * X[oCr2O3] / X[oAl2O3];
    t.Ti = 100 * X[oTiO2] * std::exp(29209 / T + 0.84 * L - 1.731 * t.lnFe - 2.442 * std::log(t.rAl) - 21.524);
    return t;
}

std::string TModelSpinel_Ariskin_Nikolaev1996::CyclesNotice(double dT) {
    return std::string(CyclesMessage) + FormatFixed(dT, 4, 1);
}

void TModelSpinel_Ariskin_Nikolaev1996::Get_Temperature(const TAssemblage& Assemblage, std::string_view caller,
                                                        double& T) {
    TMoleConversions& conv = Conversions();
    TAnalysis M = MeltCopy(Assemblage);
    const double Fo = OlivineStep(Assemblage, caller);
    const double P = AssemblagePressure(Assemblage);
    const bool active = RedoxActive();
    // These values last only when RedoxSplit returns early; with active redox the first pass
    // overwrites them before L is read.
    if (M.Val[oFe2O3] == 0)
        Current_LgfO2 = local_lgFo2_low;
    else if (M.Val[oFeO] == 0)
        Current_LgfO2 = local_LgFo2_high;

    T = 1473;
    double Tprev = T;
    int i = 0;
    do {
        Tprev = T;
        RedoxSplit(M, T, Fo, P);
        conv.at_fr_aris(M, name);
        // The melt's FeO * Cr2O3^2 product is taken in Ariskin fractions, while Terms needs cation
        // fractions, hence the conversion back and forth. The frac_atom at the end of the pass
        // restores the atoms that RedoxSplit expects.
        const double P0 = M.Val[oFeO] * M.Val[oCr2O3] * M.Val[oCr2O3];
        conv.fr_at_aris(M);
        conv.atom_frac(M);
        const double L = Current_LgfO2;
        const TTerms t = Terms(M.Val, T, L, active);
        const double Fe2a = (t.Ti + 1.0 / 3.0) / (t.KMg + 1);
        const double q = 0.75 * t.KFe3 * Fe2a;
        // Equals 1.5 times the n[oCr2O3] that Get_Mineral_Composition derives from the same terms,
        // as 2q is 1.5 Fe3+. The test on KCr avoids dividing by zero in a melt without chromium.
        const double Cr = t.KCr == 0 ? 0.0 : (1 - 2 * q - 3 * t.Ti) / (1 / t.KCr + 1);
        const double Fe2b = (1 - 2 * q) / (t.KMg + 1);
        // The -1 marks a melt without FeO or Cr2O3 and leads to the throw below. K is also
        // negative when KFe3 * Fe2a exceeds 2/3, more ferric iron than the trivalent sites hold,
        // since Fe2b then drops below zero.
        const double K = P0 == 0 ? -1.0 : Fe2b * Cr * Cr / P0;
        if (K < 0 || t.rSi < 0) {
            Error_Message = std::string(UnrealisticMessage);
            throw EModelError_GetT("");
        }
        T = 43656 / (std::log(K) - 0.457 * L + 6.514 * std::log(t.rSi) + 14.598);
        conv.frac_atom(M);
        ++i;
    } while (!(std::fabs(Tprev - T) < 0.01 || i > MaxPasses));
    Passes = i;
    if (i > MaxPasses) Error_Message = CyclesNotice(std::fabs(Tprev - T));
    T = (Tprev + T) / 2;
}

void TModelSpinel_Ariskin_Nikolaev1996::Get_Mineral_Composition(TAssemblage& Assemblage, double T, double& Crn) {
    TAnalysis M = MeltCopy(Assemblage);
    const double Fo = OlivineStep(Assemblage, "not used");
    // Unlike in Get_Temperature, a melt lacking either iron oxide skips RedoxSplit altogether, so
    // its iron stays as given and the fixed lg fO2 is the one used.
    if (M.Val[oFe2O3] == 0)
        Current_LgfO2 = local_lgFo2_low;
    else if (M.Val[oFeO] == 0)
        Current_LgfO2 = local_LgFo2_high;
    else
        RedoxSplit(M, T, Fo, AssemblagePressure(Assemblage));
    Conversions().atom_frac(M);
    const TTerms t = Terms(M.Val, T, Current_LgfO2, RedoxActive());
    TAnalysisNumbers n = NoCations();
    n[oTiO2] = t.Ti;
    // Divalent cations fill 1/3 + Ti and trivalent ones 2/3 - 2 Ti, each Ti being paired with one
    // more divalent cation. With Ti = 0.05 that is 0.383 + 0.567 + 0.05 = 1.
    n[oFeO] = (t.Ti + 1.0 / 3.0) / (t.KMg + 1);
    n[oFe2O3] = t.KFe3 * n[oFeO];
    n[oMgO] = t.KMg * n[oFeO];
    n[oAl2O3] = (2.0 / 3.0 - n[oFe2O3] - 2 * t.Ti) / (t.KCr + 1);
    n[oCr2O3] = t.KCr * n[oAl2O3];
    Crn = n[oCr2O3] / (n[oCr2O3] + n[oAl2O3]);
    StoreOxideMineral(Assemblage, n, OxideSet({oTiO2, oAl2O3, oFe2O3, oFeO, oMgO, oCr2O3}), phSpinel);
}

// ---- Nielsen 1985 -------------------------------------------------------------------------------------

namespace {

// The factor in T reaches zero near 1005.6 K (895 / 0.89); at the search's start of 1350 K it is
// about 0.227. NielsenTi divides by the square of this result.
double NielsenMg(const TAnalysisNumbers& Y, double T) {
    return (-895 / T + 0.89) * Y[oMgO] / (Y[oMgO] + Y[oFeO]);
}
double NielsenFe3(const TAnalysisNumbers& Y, double T) { return std::exp(8800 / T - 4.95) * Y[oFe2O3]; }
double NielsenCr(const TAnalysisNumbers& Y, double T) { return std::exp(11261 / T - 1.89) * Y[oCr2O3]; }
double NielsenTi(const TAnalysisNumbers& Y, double T, double Mg) {
    return std::exp(25000 / T - 17.6) * Y[oTiO2] * Y[oMgO] * Y[oMgO] / (Mg * Mg);
}
double NielsenMn(const TAnalysisNumbers& Y, double T) { return std::exp(11521 / T - 9.17) * Y[oMnO]; }
// XAl is the plain cation fraction, not an Ariskin fraction. The two branches nearly meet at
// 1448.5 K, where both exponents are about 2.44.
double NielsenAl(double XAl, double T) {
    const bool hot = T > 1448.5;
    return std::exp((hot ? -4000.0 : -59718.0) / T + (hot ? 5.2 : 43.67)) * XAl * XAl;
}

}  // namespace

TModelSpinel_Nielsen1985::TModelSpinel_Nielsen1985() {
    SetUpMineralModel(*this, Name, ShortName, 0.0005);
    SetSpinelCoverage(*this);
}

double TModelSpinel_Nielsen1985::Residual(const TAnalysisNumbers& Y, double XAl, double T) {
    return 2.0 / 3.0 - NielsenFe3(Y, T) - NielsenCr(Y, T) - 2 * NielsenTi(Y, T, NielsenMg(Y, T)) - NielsenAl(XAl, T);
}

// R must rise with T, since a positive residual lowers T. If 1350 gives a negative residual and
// 1352 a positive one, the step halves to 1 and T goes to 1351. Without a sign change, 301 steps
// of 2 K reach at most 602 K from T0.
double TModelSpinel_Nielsen1985::StepSearch(const std::function<double(double)>& R, double T0, double Accuracy,
                                            int& Evaluations, bool& Capped) {
    double T = T0, step = 2, prev = 1;
    int i = 0;
    Capped = false;
    for (;;) {
        const double r = R(T);
        if (r > 0) {
            if (prev < 0 && i > 0) step /= 2;
            T -= step;
        } else {
            if (prev > 0 && i > 0) step /= 2;
            T += step;
        }
        ++i;
        // The second test ends a search whose residual has stopped changing, but only after more
        // than 100 evaluations.
        if (std::fabs(r) < Accuracy || (std::fabs(r - prev) < Accuracy && i > 100)) break;
        if (i > MaxEvaluations) {
            Capped = true;
            break;
        }
        prev = r;
    }
    Evaluations = i;
    return T;
}

void TModelSpinel_Nielsen1985::Get_Temperature(const TAssemblage& Assemblage, std::string_view, double& T) {
    TMoleConversions& conv = Conversions();
    TAnalysis M = MeltCopy(Assemblage);
    conv.atom_frac(M);
    const double XAl = M.Val[oAl2O3];
    // Returns to atoms after reading XAl, because at_fr_aris starts from atoms, as it does in
    // Get_Mineral_Composition.
    conv.frac_atom(M);
    conv.at_fr_aris(M, name);
    const TAnalysisNumbers Y = M.Val;
    int evaluations = 0;
    bool capped = false;
    T = StepSearch([&](double t) { return Residual(Y, XAl, t); }, 1350, Taccur, evaluations, capped);
    if (capped) Error_Message = std::string(CyclesMessage);
}

void TModelSpinel_Nielsen1985::Get_Mineral_Composition(TAssemblage& Assemblage, double T, double& Crn) {
    TAnalysis M = MeltCopy(Assemblage);
    Conversions().at_fr_aris(M, name);
    const TAnalysisNumbers& Y = M.Val;
    TAnalysisNumbers n = NoCations();
    n[oMgO] = NielsenMg(Y, T);
    n[oFe2O3] = NielsenFe3(Y, T);
    n[oCr2O3] = NielsenCr(Y, T);
    n[oTiO2] = NielsenTi(Y, T, n[oMgO]);
    n[oMnO] = NielsenMn(Y, T);
    // Fe2+, Mg and Mn together fill 1/3 + Ti. Aluminium, taken by difference, then comes to 2/3 -
    // 2 Ti - Fe3+ - Cr, which matches NielsenAl where Residual is zero.
    n[oFeO] = 1.0 / 3.0 - n[oMgO] + n[oTiO2] - n[oMnO];
    n[oAl2O3] = 1 - n[oTiO2] - n[oFe2O3] - n[oFeO] - n[oMgO] - n[oMnO] - n[oCr2O3];
    Crn = n[oCr2O3] / (n[oCr2O3] + n[oAl2O3]);
    StoreOxideMineral(Assemblage, n, OxideSet({oTiO2, oAl2O3, oFe2O3, oFeO, oMnO, oMgO, oCr2O3}), phSpinel);
}

// ---- the set ------------------------------------------------------------------------------------------

TModelSpinel::TModelSpinel()
    : TSetOfModels(std::string(Phase_Names[phSpinel]), std::string(Phase_ShortNames[phSpinel])) {
    emplace<TModelSpinel_Ariskin_Nikolaev1996>();
    emplace<TModelSpinel_Nielsen1985>();
}

}  // namespace klv
