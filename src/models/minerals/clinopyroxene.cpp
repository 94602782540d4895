/*
 * Computes the temperature at which clinopyroxene starts to crystallise from a melt, and the
 * composition of that crystal, by several published calibrations. The solver-based members share
 * one path: SetUp reads the melt, Residual is zero at the liquidus, and Cations turns the same
 * terms into mineral cations, which are scaled, optionally given pressure alumina, checked and
 * stored. Three families supply those terms: two-lattice exchange, Nielsen sites, and Weaver and
 * Langmuir components. The Danyushevsky member has no terms of its own but corrects the results of
 * partner models. Shared pyroxene helpers and the list of members complete the code.
 */
#include "models/minerals/clinopyroxene.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/assemblage.h"
#include "models/minerals/bychkov.h"
#include "models/minerals/nathan_vankirk.h"
#include "core/mole_conversions.h"
#include "core/number_utils.h"
#include "core/program_state.h"
#include "models/minerals/olivine.h"

namespace klv {

namespace {

// bar cm3 to cal, and R in cal/(mol K), of the pressure terms.
constexpr double CalPerBarCm3 = 0.0239;
constexpr double RCal = 1.986;

// Expressed in kelvin, because the result is added to a numerator A that is later divided by T.
// With dV = 2.8 at 1000 bar it is 2.8 x 0.0239 x 1000 / 1.986 = 33.7 K.
double PressureTerm(double dV, double Pbar) { return dV * CalPerBarCm3 * Pbar / RCal; }

// Must name the same oxides that TTwoLatticeTerms::Cations fills, since ScaleMineral receives this
// set together with those cations.
const TUndetermined TwoLatticeDetermined = OxideSet({oSiO2, oAl2O3, oFeO, oMgO, oCaO});

void SetUpClinopyroxene(TModel& Model, std::string_view Name, std::string_view ShortName) {
    SetUpMineralModel(Model, Name, ShortName, 0.001);
    SetPyroxeneCoverage(Model, phClinopyroxene, true);
}

}  // namespace

// ---- shared pyroxene pieces ---------------------------------------------------------

void SetPyroxeneCoverage(TBaseModel& Model, int Phase, bool WithCaO) {
    // Flags are switched on here and none is cleared, so a caller can add to the coverage before
    // or after this call.
    Model.Phases[Phase] = true;
    Model.Majors_Set[FullElementOfOxide(oSiO2)] = true;
    Model.Majors_Set[FullElementOfOxide(oFeO)] = true;
    Model.Majors_Set[FullElementOfOxide(oMgO)] = true;
    if (WithCaO) Model.Majors_Set[FullElementOfOxide(oCaO)] = true;
    Model.Majors_Set[FullElementOfVolatile(vO)] = true;
}

// Adds 0.7 wt% Al2O3 per kbar while keeping a 100 wt% total: everything present is first diluted
// by k, then the alumina is added. At 10000 bar u = 7 and k = 0.93. The dilution acts on all
// cations alike, so Mg/Fe, and with it mgn, is unchanged. The analysis comes in as atoms and
// leaves as atoms.
void AddPressureAlumina(TAnalysis& Mineral, double Pbar) {
    TMoleConversions& conv = Conversions();
    conv.atom_wt(Mineral);
    const double u = 0.7 * Pbar / 1000;  // wt% Al2O3
    const double k = (100 - u) / 100;
    for (int i = 1; i <= ElementsNo; ++i) Mineral.Val[i] *= k;
    Mineral.Volatiles[vO].value *= k;
    // Weights are per one Al atom, so oxygen counts 1.5 atoms; about 0.53 of u goes to Al and the
    // remaining 0.47 to oxygen.
    const double WAl = Cation_AtWt[oAl2O3];
    const double WO = Oxygen_per_Cation[oAl2O3] * Oxygen_AtWt;
    Mineral.Val[oAl2O3] += u * WAl / (WAl + WO);
    Mineral.Volatiles[vO].value += u * WO / (WAl + WO);
    conv.wt_atom(Mineral);
}

std::string NoPyroxeneCompositionMessage(int Phase, const TModel& Model, const TAssemblage& Assemblage, double T) {
    return "Get_Mineral_Composition: the " + std::string(Phase_Names[Phase]) + " model " + Model.name +
           " gives no valid composition for the melt of sample " + Assemblage.Name + " at T = " + FloatToStr(T) +
           " K.\rCalculation aborted";
}

// Checks come before SetPhaseAnalysis so that a NaN or infinity is reported instead of being
// written into the assemblage. A NaN mgn arises, for example, when the Mg and Fe terms are both
// zero. Mineral is taken by value because its phase label is set here.
void StorePyroxene(TAssemblage& Assemblage, TAnalysis Mineral, int Phase, const TModel& Model, double T,
                   double mgn) {
    bool finite = std::isfinite(mgn) && std::isfinite(Mineral.Volatiles[vO].value);
    for (int i = 1; i <= ElementsNo; ++i) finite = finite && std::isfinite(Mineral.Val[i]);
    if (!finite) RaiseFatalError(NoPyroxeneCompositionMessage(Phase, Model, Assemblage, T));
    Mineral.Phase = Phase_Names[Phase];
    SetPhaseAnalysis(Assemblage, Mineral, Phase_Names[Phase]);
}

TPyroxeneSolverModel::TPyroxeneSolverModel(int Phase, const TUndetermined& Determined, bool AluminaStep)
    : Phase(Phase), Determined(Determined), AluminaStep(AluminaStep) {}

// Runs before a liquidus solve; what ReadMelt keeps, if anything, is decided by the family.
void TPyroxeneSolverModel::SetUp(const TAssemblage& Assemblage) { ReadMelt(Assemblage); }

// Works from the assemblage and T given, through the family's Cations. The mgn returned is the one
// from before the alumina step, which leaves that ratio alone.
void TPyroxeneSolverModel::Get_Mineral_Composition(TAssemblage& Assemblage, double T, double& mgn) {
    const TPyroxeneCations c = Cations(Assemblage, T);
    mgn = c.mgn;
    TAnalysis mineral = ScaleMineral(c.n, Determined);
    if (AluminaStep) AddPressureAlumina(mineral, AssemblagePressure(Assemblage));
    StorePyroxene(Assemblage, mineral, Phase, *this, T, mgn);
}

// ---- the two-lattice exchange form --------------------------------------------------

double TTwoLatticeTerms::Residual() const {
    // Zero when the cations built by Cations() sum to 1. For positive numerators the K values fall
    // as T rises, so the residual is negative below the liquidus and positive above it.
    return 0.5 - (KMg * XMg + KFe * XFe + KCa * XCa) * XSi / 2 - KAl * XAl / 2;
}

// Adds the sizes of the parts that Residual() subtracts from one another, which gives a scale for
// judging how close to zero a residual really is.
double TTwoLatticeTerms::Magnitude() const {
    return 0.5 + std::fabs((KMg * XMg + KFe * XFe + KCa * XCa) * XSi / 2) + std::fabs(KAl * XAl / 2);
}

// Silicon fills what aluminium leaves of its half, with half of the Al counted there. With Al =
// 0.05, Si is 0.475; at the liquidus Mg + Fe + Ca is then 0.475 as well, and the total is 1. Away
// from the liquidus the total differs from 1. XSi cancels out of mgn.
TPyroxeneCations TTwoLatticeTerms::Cations() const {
    TPyroxeneCations c;
    c.n.fill(0.0);
    c.n[oMgO] = KMg * XMg * XSi / 2;
    c.n[oFeO] = KFe * XFe * XSi / 2;
    c.n[oCaO] = KCa * XCa * XSi / 2;
    c.n[oAl2O3] = KAl * XAl;
    c.n[oSiO2] = 0.5 - c.n[oAl2O3] / 2;
    c.mgn = KMg * XMg / (KMg * XMg + KFe * XFe);
    return c;
}

TTwoLatticeTerms TwoLatticeTerms(const TAnalysis& MeltFractions, const TTwoLatticeConstants& C, double Pbar,
                                 double T) {
    return TwoLatticeTerms(MeltFractions.Val, C, Pbar, T);
}

// Holds the part of each exponent that does not depend on T, so a solve can compute it once.
// Aluminium has no entry: its K takes no pressure term.
TTwoLatticeNumerators TwoLatticeNumerators(const TTwoLatticeConstants& C, double Pbar) {
    TTwoLatticeNumerators n;
    n.Mg = C.AMg + PressureTerm(C.dVMg, Pbar);
    n.Fe = C.AFe + PressureTerm(C.dVFe, Pbar);
    n.Ca = C.ACa + PressureTerm(C.dVCa, Pbar);
    return n;
}

// Each K is exp(N / T + B); a numerator of 8521 with B = -5.16 at 1500 K gives exp(0.521) = 1.68.
// Aluminium is either a fixed K or its own function of T, as AlFromT selects.
TTwoLatticeTerms TwoLatticeTerms(const TAnalysisNumbers& X, const TTwoLatticeConstants& C,
                                 const TTwoLatticeNumerators& N, double T) {
    TTwoLatticeTerms t;
    t.XSi = X[oSiO2];
    t.XAl = X[oAl2O3];
    t.XMg = X[oMgO];
    t.XFe = X[oFeO];
    t.XCa = X[oCaO];
    t.KMg = std::exp(N.Mg / T + C.BMg);
    t.KFe = std::exp(N.Fe / T + C.BFe);
    t.KCa = std::exp(N.Ca / T + C.BCa);
    t.KAl = C.AlFromT ? std::exp(C.AAl / T + C.BAl) : C.KAl;
    return t;
}

TTwoLatticeTerms TwoLatticeTerms(const TAnalysisNumbers& X, const TTwoLatticeConstants& C, double Pbar, double T) {
    return TwoLatticeTerms(X, C, TwoLatticeNumerators(C, Pbar), T);
}

TTwoLatticePyroxeneModel::TTwoLatticePyroxeneModel(int Phase, const TTwoLatticeConstants& Constants,
                                                   bool AluminaStep)
    : TPyroxeneSolverModel(Phase, TwoLatticeDetermined, AluminaStep), Constants(Constants) {}

// Converts a separate oxide copy, so the assemblage's melt stays as it was; name is passed on for
// the conversion's messages.
TAnalysisNumbers TTwoLatticePyroxeneModel::MeltFractions(const TAssemblage& Assemblage) {
    TMeltOxides melt = MeltOxides(Assemblage);
    Conversions().at_fr_aris(melt.Val, melt.Sulfide, name);
    return melt.Val;
}

// Fractions and Numerators belong to the assemblage seen here and go stale if its melt or pressure
// changes, so SetUp has to run again after such a change.
void TTwoLatticePyroxeneModel::ReadMelt(const TAssemblage& Assemblage) {
    Fractions = MeltFractions(Assemblage);
    Numerators = TwoLatticeNumerators(Constants, AssemblagePressure(Assemblage));
}

// Recomputes everything from the assemblage rather than from the stored fractions, so a
// composition call does not depend on an earlier SetUp.
TTwoLatticeTerms TTwoLatticePyroxeneModel::Terms(const TAssemblage& Assemblage, double T) {
    return TwoLatticeTerms(MeltFractions(Assemblage), Constants, AssemblagePressure(Assemblage), T);
}

double TTwoLatticePyroxeneModel::Residual(const TAssemblage& Assemblage, double T) {
    // The stored values are used only when this very object is being solved, compared by address;
    // a different assemblage, even one with equal contents, is converted afresh.
    const TTwoLatticeTerms t = Solving == &Assemblage
                                   ? TwoLatticeTerms(Fractions, Constants, Numerators, T)
                                   : Terms(Assemblage, T);
    // Left behind as a side result, so it describes the latest Residual call and has to be read
    // before the next one.
    ResidualMagnitude = t.Magnitude();
    return t.Residual();
}

// Answers true only if each term subtracted in the residual passes its test from Tlow upwards;
// false means that the rise is not established, not that the residual falls.
bool TTwoLatticePyroxeneModel::ResidualRisesWithT(const TAssemblage& Assemblage, double Tlow) const {
    // 0.5 - (K_Mg X_Mg + K_Fe X_Fe + K_Ca X_Ca) X_Si / 2 - K_Al X_Al / 2 with
    // K = exp((A + pressure term) / T + B), the melt's fractions and the
    // numerators at its pressure as SetUp found them.
    if (Solving != &Assemblage) return false;
    const TAnalysisNumbers& X = Fractions;
    const TTwoLatticeConstants& C = Constants;
    const TTwoLatticeNumerators& N = Numerators;
    const double half = X[oSiO2] / 2;
    // Written as a negated test so that a NaN fraction also returns false.
    if (!(X[oSiO2] >= 0 && X[oAl2O3] >= 0)) return false;
    // A fixed aluminium K adds a constant to the residual, so it needs no slope test, just a
    // finite, non-negative value and a bounded fraction.
    const bool aluminium = C.AlFromT ? RisingExpTerm(X[oAl2O3] / 2, C.AAl, C.BAl, Tlow)
                                     : C.KAl >= 0 && std::isfinite(C.KAl) && X[oAl2O3] <= 1e6;
    return aluminium && RisingExpTerm(X[oMgO] * half, N.Mg, C.BMg, Tlow) &&
           RisingExpTerm(X[oFeO] * half, N.Fe, C.BFe, Tlow) && RisingExpTerm(X[oCaO] * half, N.Ca, C.BCa, Tlow);
}

TPyroxeneCations TTwoLatticePyroxeneModel::Cations(const TAssemblage& Assemblage, double T) {
    return Terms(Assemblage, T).Cations();
}

// ---- the Nielsen site form ------------------------------------------------------------

double TNielsenSiteTerms::CommonResidual() const { return 1 - b / s - a / (1 - s - tAl - tTi - tCr) - d / s; }

// The share s equals d / (g + d): g three times d gives s = 0.25. The melt must hold both calcium
// and iron, since without either one the divisions by d and s end in NaN. The factor c acts on the
// chromium term alone.
TNielsenSiteTerms NielsenSiteTerms(const TAnalysisNumbers& X, double c, const TNielsenSiteConstants& C, double T) {
    const double Si2 = X[oSiO2] * X[oSiO2];
    TNielsenSiteTerms t;
    t.tAl = std::exp(C.AAl / T + C.BAl) * X[oAl2O3];
    t.tCr = std::exp(C.ACr / T + C.BCr) * X[oCr2O3] * c;
    t.tTi = std::exp(C.ATi / T + C.BTi) * X[oTiO2];
    t.a = std::exp(C.Aa / T + C.Ba) * X[oMgO] * X[oMgO] * Si2;
    t.b = std::exp(C.Ab / T + C.Bb) * X[oFeO] * X[oFeO] * Si2;
    t.g = std::exp(C.Ag / T + C.Bg) * X[oCaO] * X[oMgO] * Si2;
    t.d = std::exp(C.Ad / T + C.Bd) * X[oCaO] * X[oFeO] * Si2;
    t.s = 1 / (t.g / t.d + 1);
    t.tMn = std::exp(C.AMn / T + C.BMn) * X[oMnO];
    t.tNa = std::exp(C.ANa / T + C.BNa) * X[oNa2O];
    return t;
}

// Runs from 1 for all-ferrous iron up to a cap of 5. A ferrous share of 0.95 gives 51 - 47.5 =
// 3.5; the cap is reached at 0.92. The order of the std::min arguments matters: swapped, a NaN
// would come out as 5.
double NielsenRedoxFactor(const TAnalysis& MeltAtoms) {
    const double Fe2 = MeltAtoms.Val[oFeO], Fe3 = MeltAtoms.Val[oFe2O3];
    // std::min keeps a not-a-number factor (a melt without iron).
    return std::min(51 - 50 * Fe2 / (Fe2 + Fe3), 5.0);
}

// Each pair is A in kelvin, then B, of exp(A / T + B). Both Nielsen variants share this table, so
// a change here moves the two together.
const TNielsenSiteConstants TNielsenClinopyroxeneModel::SiteConstants = {
    23350, -18.54, 36000, -24.7, 12550, -10.2,  // t_Al, t_Cr, t_Ti
    22719, -15.18, 12711, -10.0,                // a, b
    11737, -5.45,  8317,  -5.01,                // g, d
    9600,  -7.55,  6800,  -7.4};                // t_Mn, t_Na

// The oxide set has to follow WithMnNa, as Cations fills Mn and Na only in that case.
TNielsenClinopyroxeneModel::TNielsenClinopyroxeneModel(bool WithMnNa)
    : TPyroxeneSolverModel(phClinopyroxene,
                           WithMnNa ? OxideSet({oSiO2, oTiO2, oAl2O3, oFeO, oMnO, oMgO, oCaO, oNa2O, oCr2O3})
                                    : OxideSet({oSiO2, oTiO2, oAl2O3, oFeO, oMgO, oCaO, oCr2O3}),
                           false),
      WithMnNa(WithMnNa) {}

// The converted copy is dropped; the call serves to let the conversion reject a melt at set-up.
// Terms converts again on each call.
void TNielsenClinopyroxeneModel::ReadMelt(const TAssemblage& Assemblage) {
    TAnalysis melt = MeltCopy(Assemblage);
    Conversions().at_fr_aris(melt, name);
}

TNielsenSiteTerms TNielsenClinopyroxeneModel::Terms(const TAssemblage& Assemblage, double T) {
    TAnalysis melt = MeltCopy(Assemblage);
    // Taken before at_fr_aris overwrites the melt, because the factor is defined on the ferrous
    // and ferric atoms.
    const double c = NielsenRedoxFactor(melt);
    Conversions().at_fr_aris(melt, name);
    TNielsenSiteTerms t = NielsenSiteTerms(melt.Val, c, SiteConstants, T);
    if (!WithMnNa) t.tMn = t.tNa = 0;
    return t;
}

double TNielsenClinopyroxeneModel::Residual(const TAssemblage& Assemblage, double T) {
    const TNielsenSiteTerms t = Terms(Assemblage, T);
    double f = t.CommonResidual();
    if (WithMnNa) f = f - 2 * t.tMn - 4 * t.tNa;
    return f;
}

// Magnesium is found by difference, so errors in the other cations collect in it, and it can turn
// negative far from the liquidus.
TPyroxeneCations TNielsenClinopyroxeneModel::Cations(const TAssemblage& Assemblage, double T) {
    const TNielsenSiteTerms t = Terms(Assemblage, T);
    TPyroxeneCations c;
    TAnalysisNumbers& n = c.n;
    n.fill(0.0);
    n[oAl2O3] = t.tAl;
    n[oCr2O3] = t.tCr;
    n[oTiO2] = t.tTi;
    n[oFeO] = (t.s + t.b / t.s) / 2;
    n[oCaO] = t.d / (2 * t.s);
    n[oMgO] = 1 - n[oAl2O3] - n[oCaO] - n[oTiO2] - n[oCr2O3] - n[oFeO];
    n[oSiO2] = 0.5 - n[oAl2O3] / 2;
    if (!WithMnNa) {
        // Before halving, these five sum to 1 - Al. With Al = 0.1 they go from 0.9 to 0.45; Si is
        // 0.45, and the total is 1. Al and Si must therefore not be halved.
        for (int i : {oFeO, oCaO, oMgO, oTiO2, oCr2O3}) n[i] /= 2;
    } else {
        n[oMnO] = t.tMn;
        n[oNa2O] = t.tNa;
        for (int i : {oFeO, oCaO, oCr2O3}) n[i] /= 2;
        // Replaces the earlier difference, now that Mn and Na are present and Fe, Ca and Cr are
        // halved. It must come after those steps for the sum to be 1.
        n[oMgO] = 1 - n[oNa2O] - n[oSiO2] - n[oTiO2] - n[oAl2O3] - n[oFeO] - n[oMnO] - n[oCaO] - n[oCr2O3];
    }
    // Has to follow the branches, since one of them recomputes Mg.
    c.mgn = n[oMgO] / (n[oMgO] + n[oFeO]);
    return c;
}

// ---- the Weaver & Langmuir component form -----------------------------------------------

TWeaverLangmuirPyroxeneModel::TWeaverLangmuirPyroxeneModel(const TWeaverLangmuirConstants& Constants)
    : TPyroxeneSolverModel(phClinopyroxene, OxideSet({oSiO2, oTiO2, oAl2O3, oFeO, oMgO, oCaO, oNa2O}), false),
      Constants(Constants) {}

TAnalysis TWeaverLangmuirPyroxeneModel::MeltComponents(const TAssemblage& Assemblage) {
    TAnalysis melt = MeltCopy(Assemblage);
    Conversions().at_fr_wl(melt);
    return melt;
}

// Keeps nothing: it just runs the conversion once at set-up, and Terms repeats it for each
// temperature.
void TWeaverLangmuirPyroxeneModel::ReadMelt(const TAssemblage& Assemblage) { MeltComponents(Assemblage); }

// Each D is exp((A + p P) / T + B) with P in bar. The two iron forms nearly agree, as exp(-1.43) =
// 0.239 against the factor 0.24.
TWeaverLangmuirPyroxeneModel::TTerms TWeaverLangmuirPyroxeneModel::Terms(const TAssemblage& Assemblage, double T) {
    const TAnalysis melt = MeltComponents(Assemblage);
    const TAnalysisNumbers& X = melt.Val;
    const double P = AssemblagePressure(Assemblage);
    const TWeaverLangmuirConstants& C = Constants;
    TTerms t;
    t.XMg = X[oMgO];
    t.XFe = X[oFeO];
    t.XNa = X[oNa2O];
    t.XTi = X[oTiO2];
    t.XCa = X[oCaO];
    t.XAl = X[oAl2O3];
    t.DMg = std::exp((8745 + C.pMg * P) / T - 5.25);
    t.DFe = C.FeFromMg ? 0.24 * t.DMg : std::exp((8745 + C.pMg * P) / T - 5.25 - 1.43);
    t.DNa = std::exp((11713 + C.pNa * P) / T - 10.3);
    t.DTi = std::exp((2381 + C.pTi * P) / T - 2.92);
    t.DCa = std::exp((4106 + C.pCa * P) / T - 1.73);
    t.DAl = std::exp((5568 + C.pAl * P) / T - 5.3);
    return t;
}

// The weights are the cations each component brings to the mineral in Cations: two per unit for
// Mg, Fe and Na, one for Ti and Ca, and 4/3, rounded to 1.33, for Al. A zero residual thus means a
// cation sum of 1 to within that rounding.
double TWeaverLangmuirPyroxeneModel::Residual(const TAssemblage& Assemblage, double T) {
    const TTerms t = Terms(Assemblage, T);
    return 1 - 2 * (t.XMg * t.DMg + t.XFe * t.DFe + t.XNa * t.DNa) - t.XTi * t.DTi - t.XCa * t.DCa -
           1.33 * t.XAl * t.DAl;
}

// Splits the components into cations: the Na one gives Na, Al and Si as 1:1:2, the Al one gives
// Ca, Al and Si as 1:2:1, and the Ca one gives equal Ca and Si. The weights here and in Residual
// have to change together.
TPyroxeneCations TWeaverLangmuirPyroxeneModel::Cations(const TAssemblage& Assemblage, double T) {
    const TTerms t = Terms(Assemblage, T);
    TPyroxeneCations c;
    TAnalysisNumbers& n = c.n;
    n.fill(0.0);
    n[oMgO] = t.XMg * t.DMg;
    n[oFeO] = t.XFe * t.DFe;
    n[oTiO2] = t.XTi * t.DTi;
    n[oNa2O] = 0.5 * t.XNa * t.DNa;
    n[oAl2O3] = 0.5 * t.XNa * t.DNa + (2.0 / 3.0) * t.XAl * t.DAl;
    n[oCaO] = 0.5 * t.XCa * t.DCa + (1.0 / 3.0) * t.XAl * t.DAl;
    // One Si for each Mg, Fe and Ca, plus two per Na atom, which is the whole Na term; the Ti term
    // brings none. Ca must already be set.
    n[oSiO2] = n[oMgO] + n[oFeO] + n[oCaO] + t.XNa * t.DNa;
    c.mgn = t.XMg * t.DMg / (t.XMg * t.DMg + t.XFe * t.DFe);
    return c;
}

// ---- Danyushevsky 2001 ------------------------------------------------------------------------

TModelClinoPyroxene_Danyushevsky2001::TModelClinoPyroxene_Danyushevsky2001() {
    SetUpClinopyroxene(*this, Name, ShortName);
    pressure_allow = true;
    h2o_allow = true;
}

// Starts from the Ariskin1986 liquidus and adds corrections from the Ford olivine liquidus,
// pressure and water. An olivine liquidus of 1200 C at 1 bar adds 0.09523 x 1200 - 108.81 = 5.5 K.
void TModelClinoPyroxene_Danyushevsky2001::Get_Temperature(const TAssemblage& Assemblage, std::string_view caller,
                                                           double& T) {
    const TAnalysis melt = MeltCopy(Assemblage);
    {
        // Converted on a scratch copy, so that a melt the conversion refuses is reported under
        // this model's name while melt itself stays in atoms for the water step below.
        TAnalysis check = melt;
        Conversions().at_fr_aris(check, name);
    }
    TModel& ariskin =
        PartnerModel(*this, phClinopyroxene, phClinopyroxene, TModelClinoPyroxene_Ariskin1986::Name);
    TModel& ford = PartnerModel(*this, phClinopyroxene, phOlivine, TModelOlivine_Ford1983::Name);
    // A private copy is needed because the pressure is changed below and the caller's assemblage
    // is const.
    TAssemblage copy;
    CopyAssemblage(copy, Assemblage);
    // The partners' liquidus temperatures make this one: a partner that finds
    // no root leaves this model without one.
    ariskin.NoRootFound = false;
    ariskin.Get_Temperature(copy, caller, T);
    bool noRoot = ariskin.NoRootFound;
    double TF = 0.0, TF1 = 0.0;
    ford.NoRootFound = false;
    ford.Get_Temperature(copy, caller, TF);
    noRoot = noRoot || ford.NoRootFound;
    // Must come after the olivine call at the run's pressure: TF - TF1 is the olivine liquidus
    // shift from 1 bar to that pressure.
    copy.Parameters.pressure.value = 1;
    // Cleared again because the same partner is called twice; the first result is already kept in
    // noRoot.
    ford.NoRootFound = false;
    ford.Get_Temperature(copy, caller, TF1);
    NoRootFound = noRoot || ford.NoRootFound;
    T = T + 0.09523 * (TF1 - 273.15) - 108.81;
    // One kelvin per 182 bar above 1 bar, on top of the olivine shift.
    T = T + (AssemblagePressure(Assemblage) - 1) / 182 + (TF - TF1);
    // The drop grows more slowly than the water content: 1 wt% H2O lowers T by 74.4 K, 2 wt% by
    // about 95 K.
    if (melt.Volatiles[vH].value > 0) T = T - 74.403 * std::pow(MeltH2O_wt(melt), 0.352);
}

// The caller's T is ignored. Major cations come from the Ariskin1986 pyroxene at that model's own
// liquidus TA; minor cations are then set from its mgn, and the majors shrink to make room.
void TModelClinoPyroxene_Danyushevsky2001::Get_Mineral_Composition(TAssemblage& Assemblage, double, double& mgn) {
    // The melt is converted before the partner is called, so that a melt the
    // conversion refuses is reported under this model's name.
    TMoleConversions& conv = Conversions();
    TAnalysis melt = MeltCopy(Assemblage);
    conv.at_fr_aris(melt, name);
    const TAnalysisNumbers& X = melt.Val;

    TModel& ariskin =
        PartnerModel(*this, phClinopyroxene, phClinopyroxene, TModelClinoPyroxene_Ariskin1986::Name);
    double TA = 0.0;
    ariskin.Get_Temperature(Assemblage, "not used", TA);
    // Stores the partner's pyroxene in the assemblage, where it is read back below and finally
    // replaced by the completed one.
    ariskin.Get_Mineral_Composition(Assemblage, TA, mgn);

    TAnalysis cpx = GetPhaseAnalysis(Assemblage, Phase_Names[phClinopyroxene]);
    conv.atom_frac(cpx);
    // A reference into cpx, so the edits below act on the analysis itself. Ti falls with mgn down
    // to a floor of 0.004 per formula unit: mgn 0.8 gives 0.0177, while 0.9 would give 0.00375 and
    // takes the floor.
    TAnalysisNumbers& n = cpx.Val;
    // Minor cations per four-cation formula unit, as fractions.
    if (X[oTiO2] > 0) n[oTiO2] = std::max(0.004, -0.13941 * mgn + 0.12922) / 4;
    if (X[oNa2O] > 0) n[oNa2O] = (-0.027342 * mgn + 0.037723) / 4;
    if (X[oMnO] > 0) n[oMnO] = (-0.019554 * mgn + 0.021829) / 4;
    if (X[oCr2O3] > 0) {
        // The melt's chromium fraction times the oxide weight per Cr atom. Below 0.05 the
        // mineral's Cr is scaled by 20 q, so it fades to zero with the melt's: q = 0.02 keeps 0.4
        // of it. At 0.05 the factor is 1, so there is no jump.
        const double q = X[oCr2O3] * (Cation_AtWt[oCr2O3] + Oxygen_per_Cation[oCr2O3] * Oxygen_AtWt);
        n[oCr2O3] = 3.8495e-9 * std::exp(17.837 * mgn) / 4;
        if (q <= 0.05) n[oCr2O3] = n[oCr2O3] * 20 * q;
    }
    // Minor cations adding up to 0.02 leave 0.98 for the five majors. Scaling them alike keeps
    // their ratios, so the partner's mgn still holds.
    const double rest = 1 - n[oTiO2] - n[oMnO] - n[oNa2O] - n[oCr2O3];
    for (int i : {oSiO2, oAl2O3, oFeO, oMgO, oCaO}) n[i] *= rest;

    const TAnalysis scaled = ScaleMineral(n, OxideSet({oSiO2, oTiO2, oAl2O3, oFeO, oMnO, oMgO, oCaO, oNa2O, oCr2O3}));
    // Copies just the values, the determined flags and the oxygen; the other fields of cpx stay as
    // they were read back.
    cpx.Val = scaled.Val;
    cpx.Und = scaled.Und;
    cpx.Volatiles[vO].value = scaled.Volatiles[vO].value;
    // Passes TA, not the caller's temperature, so a failure message names the temperature the
    // composition was computed at.
    StorePyroxene(Assemblage, cpx, phClinopyroxene, *this, TA, mgn);
}

// ---- the two-lattice members ------------------------------------------------------------------

TModelClinoPyroxene_Ariskin1993::TModelClinoPyroxene_Ariskin1993()
    : TTwoLatticePyroxeneModel(phClinopyroxene,
                               {8521, -5.16, 13535, -9.87, 2408, -1.24, 2.8, 2.8, 2.8, 0.2, false, 0, 0}, true) {
    // Shares its A and B pairs with Ariskin1986 and differs by the volume terms of 2.8 and the
    // alumina step, both of which nearly vanish at 1 bar.
    SetUpClinopyroxene(*this, Name, ShortName);
    inUseDefault = true;
    pressure_allow = true;
}

TModelClinoPyroxene_Ariskin1986::TModelClinoPyroxene_Ariskin1986()
    : TTwoLatticePyroxeneModel(phClinopyroxene,
                               {8521, -5.16, 13535, -9.87, 2408, -1.24, 0, 0, 0, 0.2, false, 0, 0}, false) {
    // Zero volume terms and no alumina step make this liquidus independent of pressure. The
    // Danyushevsky member builds on it and adds its own pressure correction, so new constants here
    // would shift that member too.
    SetUpClinopyroxene(*this, Name, ShortName);
}

TModelClinoPyroxene_Nielsen_Drake1979::TModelClinoPyroxene_Nielsen_Drake1979()
    : TTwoLatticePyroxeneModel(phClinopyroxene,
                               {6360, -3.59, 4709, -3.904, 4194, -2.53, 0, 0, 0, 0, true, 23350, -18.54}, false) {
    // Aluminium's K comes from T here, so the fixed K of 0 is not read; its two constants equal
    // the t_Al pair of the Nielsen site table.
    SetUpClinopyroxene(*this, Name, ShortName);
}

// ---- the Weaver & Langmuir members ---------------------------------------------------------------

TModelClinoPyroxene_Langmuir1992::TModelClinoPyroxene_Langmuir1992()
    : TWeaverLangmuirPyroxeneModel({0.0484, 0.168, 0.122, 0.00875, 0.157, false}) {
    SetUpClinopyroxene(*this, Name, ShortName);
    pressure_allow = true;
}

TModelClinoPyroxene_Weaver_Langmuir1990::TModelClinoPyroxene_Weaver_Langmuir1990()
    : TWeaverLangmuirPyroxeneModel({0, 0, 0, 0, 0, true}) {
    // With zero pressure coefficients P drops out of each D, and iron's D is taken as 0.24 of
    // magnesium's.
    SetUpClinopyroxene(*this, Name, ShortName);
}

// ---- the Nielsen members ----------------------------------------------------------------------------

TModelClinoPyroxene_Nielsen1988::TModelClinoPyroxene_Nielsen1988() : TNielsenClinopyroxeneModel(true) {
    SetUpClinopyroxene(*this, Name, ShortName);
}

TModelClinoPyroxene_Nielsen1985::TModelClinoPyroxene_Nielsen1985() : TNielsenClinopyroxeneModel(false) {
    // This variant leaves Mn and Na out of the terms, the residual and the mineral.
    SetUpClinopyroxene(*this, Name, ShortName);
}

// ---- the set ------------------------------------------------------------------------------------------

TModelClinopyroxene::TModelClinopyroxene()
    : TSetOfModels(std::string(Phase_Names[phClinopyroxene]), std::string(Phase_ShortNames[phClinopyroxene])) {
    emplace<TModelClinoPyroxene_Danyushevsky2001>();
    emplace<TModelClinoPyroxene_Ariskin1993>();
    emplace<TModelClinoPyroxene_Langmuir1992>();
    emplace<TModelClinoPyroxene_Weaver_Langmuir1990>();
    emplace<TModelClinoPyroxene_Nielsen1988>();
    emplace<TModelClinoPyroxene_Ariskin1986>();
    emplace<TModelClinoPyroxene_Nielsen1985>();
    emplace<TModelClinoPyroxene_Nielsen_Drake1979>();
    // Does not derive from TPyroxeneSolverModel: it has its own liquidus solve and depends on the
    // melt's oxygen fugacity.
    emplace<TModelClinoPyroxene_Bychkov2023>();
    emplace<TModelClinoPyroxene_Nathan1978>();
}

}  // namespace klv
