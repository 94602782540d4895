// Nathan, H.D. & VanKirk, C.K. (1978) A model of magmatic crystallization.
// Journal of Petrology 19, 66-94: the liquidus equations of their table of
// mineral-melt equilibria and the exchange coefficients of the minerals.

#include "models/minerals/nathan_vankirk.h"

#include <cmath>
#include <string>

#include "core/assemblage.h"
#include "core/mole_conversions.h"
#include "core/program_state.h"
#include "models/minerals/clinopyroxene.h"
#include "models/minerals/mineral_common.h"
#include "models/minerals/olivine.h"
#include "models/minerals/plagioclase.h"

namespace klv {

namespace {

// Majors_Set is indexed by element, so each oxide number is translated first. Oxygen sits among
// the volatiles and is therefore set separately, for every member.
void SetUpMember(TModel& Model, std::string_view Name, int Phase, std::initializer_list<int> Oxides) {
    SetUpMineralModel(Model, Name, NathanVanKirkShortName, 0.001);
    Model.Phases[Phase] = true;
    for (int i : Oxides) Model.Majors_Set[FullElementOfOxide(i)] = true;
    Model.Majors_Set[FullElementOfVolatile(vO)] = true;
}

// ScaleMineral sums every element into the 100 g total, so the positions must start at zero; a
// member then sets only the cations of its own formula.
TAnalysisNumbers NoCations() {
    TAnalysisNumbers n{};
    n.fill(0.0);
    return n;
}

// The closing steps of every member but plagioclase and quartz: the cations
// scaled to 100 g with their oxygen, the other oxides undetermined, stored as
// the phase's analysis. A mineral the melt gives no value for ends the
// calculation of the sample.
void StoreMineral(TAssemblage& Assemblage, const TAnalysisNumbers& n, const TUndetermined& Determined, int Phase,
                  const TModel& Model, double T, double Parameter) {
    // The pyroxene store step takes the phase as an argument, so it serves the other minerals here
    // as well.
    StorePyroxene(Assemblage, ScaleMineral(n, Determined), Phase, Model, T, Parameter);
}

}  // namespace

// ---- the liquidus --------------------------------------------------------------------------------

double NathanVanKirkPower(double x, double e) { return x > 0 ? std::exp(e * std::log(x)) : (x == 0 ? 0.0 : NAN); }

// The nonzero exponent a member passes is one over the number of fractions multiplied in its
// activity product, which makes ln(A^e) the log of their geometric mean. Plagioclase multiplies
// five (three Si, one Al, one Ca + Na) and passes 0.2. A change to a product needs the matching
// change here.
TNathanVanKirkModel::TNathanVanKirkModel(int Phase, const TNathanVanKirkCoefficients& Coefficients, double Exponent)
    : Phase(Phase), Coefficients(Coefficients), Exponent(Exponent) {}

// Liquidus asks for the product only when Exponent is not 0, so quartz can keep this default. A
// member with a nonzero exponent must override it, or the logarithm of zero makes its liquidus
// infinite.
double TNathanVanKirkModel::ActivityProduct(const TAnalysisNumbers&) const { return 0.0; }

double TNathanVanKirkModel::Liquidus(const TAnalysisNumbers& X) const {
    const TNathanVanKirkCoefficients& c = Coefficients;
    double T = c.c0 + c.cAl * X[oAl2O3] + c.cTi * X[oTiO2] + c.cFe3 * X[oFe2O3] + c.cFe2 * X[oFeO] +
               c.cMg * X[oMgO] + c.cCa * X[oCaO] + c.cNa * X[oNa2O] + c.cK * X[oK2O] +
               c.cQ * std::sqrt(X[oAl2O3] * (X[oNa2O] + X[oK2O]));
    // For olivine with Mg + Fe = 0.2 and Si = 0.4, A is 0.016, ln(A^(1/3)) is -1.378 and the term
    // is -68.9 degrees. A melt lacking a needed cation gives ln 0 and T = minus infinity. The test
    // on Exponent matters although the cL of quartz is 0, because 0 times minus infinity would be
    // NaN.
    if (Exponent != 0) T += c.cL * std::log(NathanVanKirkPower(ActivityProduct(X), Exponent));
    return T + 273.15;
}

void TNathanVanKirkModel::Get_Temperature(const TAssemblage& Assemblage, std::string_view, double& T) {
    // The conversion to cation fractions is done on a copy, so the assemblage keeps its atoms,
    // which the composition methods read later.
    TAnalysis melt = MeltCopy(Assemblage);
    Conversions().atom_frac(melt);
    T = Liquidus(melt.Val);
    NoteInvalidLiquidus(*this, T);
}

// ---- olivine -------------------------------------------------------------------------------------

TModelOlivine_Nathan1978::TModelOlivine_Nathan1978() : TNathanVanKirkModel(phOlivine, NVK_Olivine, 1.0 / 3.0) {
    SetUpMember(*this, Name, Phase, {oSiO2, oFeO, oMgO});
}

double TModelOlivine_Nathan1978::ActivityProduct(const TAnalysisNumbers& X) const {
    const double MF = X[oMgO] + X[oFeO];
    return MF * MF * X[oSiO2];
}

// Only the Mg/Fe ratio of the melt counts, because the factor 2/3 cancels in fo = k / (1 + k).
// With Mg = 0.2 and Fe = 0.1, k is 6.66 and fo is 0.869.
void TModelOlivine_Nathan1978::Get_Mineral_Composition(TAssemblage& Assemblage, double T, double& fo) {
    const TAnalysis melt = MeltCopy(Assemblage);
    const double k = 3.33 * melt.Val[oMgO] / melt.Val[oFeO];
    const double nFe = (2.0 / 3.0) / (1 + k);
    const double nMg = nFe * k;
    fo = nMg / (nMg + nFe);
    // A melt without FeO makes k infinite and nMg = 0 times infinity, which is NaN. The check
    // stands before the store so that no such olivine reaches the assemblage.
    if (!std::isfinite(fo)) RaiseFatalError(NoPyroxeneCompositionMessage(phOlivine, *this, Assemblage, T));
    SetOlivineComposition(Assemblage, fo, OxideSet({oSiO2, oFeO, oMgO}));
}

// ---- plagioclase ---------------------------------------------------------------------------------

TModelPlagioclase_Nathan1978::TModelPlagioclase_Nathan1978()
    : TNathanVanKirkModel(phPlagioclase, NVK_Plagioclase, 0.2) {
    SetUpMember(*this, Name, Phase, {oSiO2, oAl2O3, oCaO, oNa2O});
}

double TModelPlagioclase_Nathan1978::ActivityProduct(const TAnalysisNumbers& X) const {
    const double Si = X[oSiO2];
    return Si * Si * Si * X[oAl2O3] * (X[oCaO] + X[oNa2O]);
}

void TModelPlagioclase_Nathan1978::Get_Mineral_Composition(TAssemblage& Assemblage, double T, double& an) {
    const TAnalysis melt = MeltCopy(Assemblage);
    const TAnalysisNumbers& m = melt.Val;
    // The rule is handed over as a function because the shared plagioclase code also has a Waters
    // & Lange option. It refers to the local melt copy, so it must not be kept beyond this call.
    // With Ca = 0.1, Al = 0.2, Si = 0.5 and Na = 0.05, Ab is 1 / 3.944 = 0.254 and the result
    // 0.746.
    const auto own = [&m] {
        const double Ab = 1 / (1 + 3.68 * m[oCaO] * m[oAl2O3] / (m[oSiO2] * m[oNa2O]));
        return 1 - Ab;
    };
    SetPlagioclaseComposition(Assemblage, T, *this, melt, own, an);
}

// ---- clinopyroxene -------------------------------------------------------------------------------

TModelClinoPyroxene_Nathan1978::TModelClinoPyroxene_Nathan1978()
    : TNathanVanKirkModel(phClinopyroxene, NVK_Clinopyroxene, 0.25) {
    SetUpMember(*this, Name, Phase, {oSiO2, oFeO, oMgO, oCaO});
}

double TModelClinoPyroxene_Nathan1978::ActivityProduct(const TAnalysisNumbers& X) const {
    return X[oCaO] * (X[oMgO] + X[oFeO]) * X[oSiO2] * X[oSiO2];
}

void TModelClinoPyroxene_Nathan1978::Get_Mineral_Composition(TAssemblage& Assemblage, double T, double& mgn) {
    const TAnalysis melt = MeltCopy(Assemblage);
    const TAnalysisNumbers& m = melt.Val;
    const double S = melt.Volatiles[vSminus].value;
    // The iron bound to sulfide is taken out first, so that only the remaining Fe2+ takes part in
    // both exchange rules below.
    const double Fe2 = m[oFeO] - S;
    // r is the Fe3+ of the formula. A melt without Fe2O3 gets 0 directly, since the division by it
    // would otherwise have a zero divisor.
    const double r =
        m[oFe2O3] > 0 ? 1 / (1 + 9.8 * m[oCaO] * (m[oMgO] + Fe2) / (m[oNa2O] * m[oFe2O3])) : 0.0;
    const double k = 5.53 * m[oMgO] / Fe2;
    TAnalysisNumbers n = NoCations();
    n[oFe2O3] = r;
    // Ca and the sum Fe2+ + Mg each fill 1 - r, beside two Si. That factor cancels in mgn, which
    // is k / (1 + k): Mg = 0.2 and Fe2 = 0.1 give k = 11.06 and mgn = 0.917.
    n[oCaO] = 1 - r;
    n[oFeO] = (1 - r) / (1 + k);
    n[oMgO] = n[oFeO] * k;
    n[oSiO2] = 2;
    mgn = n[oMgO] / (n[oMgO] + n[oFeO]);
    StoreMineral(Assemblage, n, OxideSet({oSiO2, oFe2O3, oFeO, oMgO, oCaO, oNa2O}), Phase, *this, T, mgn);
}

// ---- orthopyroxene -------------------------------------------------------------------------------

TModelOrthopyroxene_Nathan1978::TModelOrthopyroxene_Nathan1978()
    : TNathanVanKirkModel(phOrthopyroxene, NVK_Orthopyroxene, 0.5) {
    SetUpMember(*this, Name, Phase, {oSiO2, oFeO, oMgO});
}

double TModelOrthopyroxene_Nathan1978::ActivityProduct(const TAnalysisNumbers& X) const {
    return (X[oMgO] + X[oFeO]) * X[oSiO2];
}

void TModelOrthopyroxene_Nathan1978::Get_Mineral_Composition(TAssemblage& Assemblage, double T, double& mgn) {
    const TAnalysis melt = MeltCopy(Assemblage);
    const double k = 4.15 * melt.Val[oMgO] / melt.Val[oFeO];
    TAnalysisNumbers n = NoCations();
    // Fe and Mg share one site per Si, so their sum is 1 and mgn equals the Mg amount. Mg = 0.2
    // and Fe = 0.1 give k = 8.3, Fe = 0.108 and Mg = 0.892.
    n[oFeO] = 1 / (1 + k);
    n[oMgO] = n[oFeO] * k;
    n[oSiO2] = 1;
    mgn = n[oMgO] / (n[oMgO] + n[oFeO]);
    StoreMineral(Assemblage, n, OxideSet({oSiO2, oFeO, oMgO}), Phase, *this, T, mgn);
}

// ---- magnetite -----------------------------------------------------------------------------------

TModelMagnetite_Nathan1978::TModelMagnetite_Nathan1978()
    : TNathanVanKirkModel(phMagnetite, NVK_Magnetite, 1.0 / 3.0) {
    SetUpMember(*this, Name, Phase, {oFe2O3, oFeO});
}

double TModelMagnetite_Nathan1978::ActivityProduct(const TAnalysisNumbers& X) const {
    return X[oFe2O3] * X[oFe2O3] * X[oFeO];
}

void TModelMagnetite_Nathan1978::Get_Mineral_Composition(TAssemblage& Assemblage, double T, double& mgn) {
    const TAnalysis melt = MeltCopy(Assemblage);
    const TAnalysisNumbers& m = melt.Val;
    // R is the Fe3+/Ti ratio of the mineral. Solving 2 Ti + Fe3+ = 2 for Ti gives x, and Fe2+ = 1
    // + x then brings the formula to three cations and a charge of 8, that of four oxygens. Fe3 =
    // 0.05, Fe2 = 0.1 and Ti = 0.02 give R = 2.3, x = 0.465, Fe3+ = 1.070 and Fe2+ = 1.465.
    const double R = 1.84 * m[oFe2O3] * m[oFe2O3] / (m[oFeO] * m[oTiO2]);
    const double x = 2 / (2 + R);
    TAnalysisNumbers n = NoCations();
    n[oTiO2] = x;
    n[oFe2O3] = x * R;
    n[oFeO] = 1 + x;
    // Without TiO2 but with both irons, R is infinite and x is 0, which passes the first test;
    // only the product x R, then NaN, reveals the case. x exceeds 1 only when R is negative.
    if (x > 1 || !std::isfinite(n[oFe2O3]) || !std::isfinite(x)) {
        // The exception carries an empty text, so the reason must be in Error_Message before the
        // throw.
        Error_Message = std::string(UnrealisticMessage);
        throw EModelError_GetComposition("");
    }
    // The formula holds no Mg, so Mg/(Mg + Fe2+) is 0 for any x.
    mgn = 0;
    StoreMineral(Assemblage, n, OxideSet({oTiO2, oFe2O3, oFeO}), Phase, *this, T, mgn);
}

// ---- orthoclase ----------------------------------------------------------------------------------

TModelK_spar_Nathan1978::TModelK_spar_Nathan1978() : TNathanVanKirkModel(phOrthoclase, NVK_Orthoclase, 0.2) {
    SetUpMember(*this, Name, Phase, {oSiO2, oAl2O3, oK2O});
    // Orthoclase, leucite and nepheline set this flag themselves; the other members of the family
    // leave it as TModel has it.
    inUseDefault = true;
}

double TModelK_spar_Nathan1978::ActivityProduct(const TAnalysisNumbers& X) const {
    const double Si = X[oSiO2];
    return Si * Si * Si * X[oAl2O3] * X[oK2O];
}

void TModelK_spar_Nathan1978::Get_Mineral_Composition(TAssemblage& Assemblage, double T, double& Kn) {
    const TAnalysis melt = MeltCopy(Assemblage);
    const double Na = melt.Val[oNa2O], K = melt.Val[oK2O];
    TAnalysisNumbers n = NoCations();
    // The guard keeps K / Na from dividing by zero, so a melt without Na gives the pure K end
    // member with Kn = 1. Na = 0.1 and K = 0.05 give 1 / 1.76 = 0.568 Na and Kn = 0.432.
    n[oNa2O] = Na > 0 ? 1 / (1 + 1.52 * K / Na) : 0.0;
    n[oK2O] = 1 - n[oNa2O];
    n[oAl2O3] = 1;
    n[oSiO2] = 3;
    Kn = n[oK2O] / (n[oK2O] + n[oNa2O]);
    StoreMineral(Assemblage, n, OxideSet({oSiO2, oAl2O3, oNa2O, oK2O}), Phase, *this, T, Kn);
}

// ---- leucite -------------------------------------------------------------------------------------

TModelLeucite_Nathan1978::TModelLeucite_Nathan1978() : TNathanVanKirkModel(phLeucite, NVK_Leucite, 0.25) {
    SetUpMember(*this, Name, Phase, {oSiO2, oAl2O3, oK2O});
    inUseDefault = true;
}

double TModelLeucite_Nathan1978::ActivityProduct(const TAnalysisNumbers& X) const {
    return X[oSiO2] * X[oSiO2] * X[oAl2O3] * X[oK2O];
}

// The formula is fixed, so the melt is not read.
void TModelLeucite_Nathan1978::Get_Mineral_Composition(TAssemblage& Assemblage, double T, double& Kn) {
    TAnalysisNumbers n = NoCations();
    n[oK2O] = 1;
    n[oAl2O3] = 1;
    n[oSiO2] = 2;
    Kn = 1;
    StoreMineral(Assemblage, n, OxideSet({oSiO2, oAl2O3, oK2O}), Phase, *this, T, Kn);
}

// ---- nepheline -----------------------------------------------------------------------------------

TModelNepheline_Nathan1978::TModelNepheline_Nathan1978()
    : TNathanVanKirkModel(phNepheline, NVK_Nepheline, 1.0 / 3.0) {
    SetUpMember(*this, Name, Phase, {oSiO2, oAl2O3, oNa2O});
    inUseDefault = true;
}

double TModelNepheline_Nathan1978::ActivityProduct(const TAnalysisNumbers& X) const {
    return X[oSiO2] * X[oAl2O3] * X[oNa2O];
}

void TModelNepheline_Nathan1978::Get_Mineral_Composition(TAssemblage& Assemblage, double T, double& Nan) {
    const TAnalysis melt = MeltCopy(Assemblage);
    const double Na = melt.Val[oNa2O], K = melt.Val[oK2O];
    TAnalysisNumbers n = NoCations();
    // Here the K share is computed first and Na takes the rest, so a melt without K gives the pure
    // Na end member. Na = 0.1 and K = 0.05 give 1 / 11.02 = 0.091 K and Nan = 0.909.
    n[oK2O] = K > 0 ? 1 / (1 + 5.01 * Na / K) : 0.0;
    n[oNa2O] = 1 - n[oK2O];
    n[oAl2O3] = 1;
    n[oSiO2] = 1;
    Nan = n[oNa2O] / (n[oNa2O] + n[oK2O]);
    StoreMineral(Assemblage, n, OxideSet({oSiO2, oAl2O3, oNa2O, oK2O}), Phase, *this, T, Nan);
}

// ---- quartz --------------------------------------------------------------------------------------

void SetQuartzComposition(TAssemblage& Assemblage) {
    TAnalysis q = NewAnalysis("", "");
    // One mole of SiO2 weighs about 60.08 g, so 100 g hold about 1.664 Si and twice as much O.
    q.Val[oSiO2] = 100.0 / (Cation_AtWt[oSiO2] + 2 * Oxygen_AtWt);
    q.Volatiles[vO].value = 2 * q.Val[oSiO2];
    for (int i = 1; i <= ElementsNo; ++i) q.Und[i] = i != oSiO2;
    // NewAnalysis was given empty names, so the phase has to be named before the analysis is
    // stored.
    q.Phase = Phase_Names[phQuartz];
    SetPhaseAnalysis(Assemblage, q, Phase_Names[phQuartz]);
}

TModelQuartz_Nathan1978::TModelQuartz_Nathan1978() : TNathanVanKirkModel(phQuartz, NVK_Quartz, 0.0) {
    SetUpMember(*this, Name, Phase, {oSiO2});
}

void TModelQuartz_Nathan1978::Get_Mineral_Composition(TAssemblage& Assemblage, double, double& SiN) {
    SetQuartzComposition(Assemblage);
    SiN = 1;
}

}  // namespace klv
