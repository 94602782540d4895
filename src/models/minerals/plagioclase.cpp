/*
 * Finds the liquidus of plagioclase and the plagioclase in equilibrium with a melt, by a set of
 * interchangeable models. Most members supply Terms, an anorthite and an albite term at a trial
 * temperature; the residual built from them gives the liquidus, and the same terms at a given
 * temperature give the member's own An. SetPlagioclaseComposition then turns An into a five-cation
 * formula, letting the Waters & Lange hygrometer replace the member's An and the Lundgaard &
 * Tegner coefficients add iron, and stores the phase. Danyushevsky 2001 instead combines the
 * results of partner models. The hygrometer remembers its last good An between calls, so that
 * memory has to be reset when an analysis begins.
 */
#include "models/minerals/plagioclase.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "core/assemblage.h"
#include "models/minerals/bychkov.h"
#include "models/minerals/nathan_vankirk.h"
#include "core/mole_conversions.h"
#include "core/program_state.h"
#include "core/solvers.h"
#include "core/model_registry.h"
#include "models/melt/fluid_composition.h"
#include "models/melt/moore.h"
#include "models/melt/physical_properties.h"

namespace klv {

namespace {

constexpr double W_O = Volatile_AtWt[vO];

// Shared by the constructors here, so that the members declare the same plagioclase coverage.
// Flags such as pressure_allow, h2o_allow and inUseDefault are set afterwards by the members that
// need them.
void SetUpMember(TModel& Model, std::string_view Name, std::string_view ShortName, double Taccur) {
    SetUpMineralModel(Model, Name, ShortName, Taccur);
    SetPlagioclaseCoverage(Model);
}

// Grams of oxide of n cations at oxide position i.
double OxideGrams(int i, double n) { return n * (Cation_AtWt[i] + Oxygen_per_Cation[i] * W_O); }

// The formula builders assign just the oxides they contain, so the remaining positions must start
// at zero or they would enter the sums over the oxides.
TAnalysisNumbers NoCations() {
    TAnalysisNumbers n{};
    n.fill(0.0);
    return n;
}

}  // namespace

// Iron of the plagioclase after Lundgaard & Tegner 2004: the formula Formula
// (cations per five) turned into oxide weights, the partition coefficients
// applied to the melt's iron, and the ferric and ferrous iron per formula
// unit read back from the cation fractions.
// The melt is in element weights (atom_wt), so the coefficients are taken from
// element weights and the two iron positions hold element weights beside the
// oxide weights of the other cations; all twelve are then divided by cation
// weights alike. This mix is the model's established form and is kept: it
// gives about half the iron that oxide weights throughout would give.
void PlagioclaseIron_LT2004(const TAnalysis& MeltAtoms, const TAnalysisNumbers& Formula, double& Fe3, double& Fe2) {
    TMoleConversions& conv = Conversions();
    // The conversions work in place, so they run on a copy and the caller's melt stays in atoms.
    TAnalysis melt = MeltAtoms;
    conv.atom_wt(melt);
    double DFe3 = 0.0, DFe2 = 0.0;
    GetPlagFeD_LT2004(melt, DFe3, DFe2);

    TAnalysis m = NewAnalysis("", "");
    double total = 0.0;
    for (int i = 1; i <= ElementsNo; ++i) {
        m.Val[i] = OxideGrams(i, Formula[i]);
        total += m.Val[i];
    }
    // The oxides must total 100 before the iron is inserted, because the scale factor below treats
    // the two iron values as parts of 100. The total cannot be zero, since the formula passed in
    // holds at least 2 Si.
    for (int i = 1; i <= ElementsNo; ++i) m.Val[i] = m.Val[i] * 100.0 / total;

    m.Val[oFe2O3] = DFe3 * melt.Val[oFe2O3];
    // Iron bound to sulfide sulfur is taken off first, one Fe per S: the sulfur weight times Fe/S
    // in atomic weights. With 0.1 of sulfur that is about 0.1 * 55.85 / 32.06 = 0.17 of iron that
    // does not partition into the plagioclase.
    m.Val[oFeO] = DFe2 * (melt.Val[oFeO] - melt.Volatiles[vSminus].value * Cation_AtWt[oFeO] / Volatile_AtWt[vSminus]);
    // Shrinks the other oxides to make room for the iron, so that the total stays 100. With 0.6 in
    // the ferric and 0.2 in the ferrous position the others are multiplied by 0.992.
    const double scale = (100.0 - m.Val[oFe2O3] - m.Val[oFeO]) / 100.0;
    for (int i = 1; i <= ElementsNo; ++i)
        if (i != oFe2O3 && i != oFeO) m.Val[i] *= scale;

    conv.wt_atom(m);
    conv.atom_frac(m);
    // The formula has five cations, so a cation fraction of 0.004 is 0.02 ferric iron per formula
    // unit.
    Fe3 = 5.0 * m.Val[oFe2O3];
    Fe2 = 5.0 * m.Val[oFeO];
}

namespace {

// Scales the plagioclase of cations n to 100 g in atom form with its oxygen in
// volatile O, flags the oxides outside Determined and replaces the
// assemblage's plagioclase.
void StorePlagioclase(TAssemblage& Assemblage, const TAnalysisNumbers& n, const TUndetermined& Determined) {
    TAnalysis plg = ScaleMineral(n, Determined);
    plg.Phase = Phase_Names[phPlagioclase];
    plg.Name = Assemblage.Name;
    SetPhaseAnalysis(Assemblage, plg, Phase_Names[phPlagioclase]);
}

// The model that gives the melt's H2O at water saturation. With a pure-H2O
// saturation model chosen, the fluid model "Pure H2O" hands the call to it.
// Any other choice (an H2O-CO2 model, the CO2 model, none) has no water-only
// answer of its own: Moore et al. 1998 gives it, calibrated on natural melts
// from basalt to rhyolite, the range in which plagioclase crystallises, and
// found in closed form from T, P and the melt alone.
constexpr std::string_view PureH2O_FluidModelName = "Pure H2O";

// The H of the melt of Assemblage at water saturation at T, found on a copy.
double WaterSaturatedMeltH(const TModel& Caller, const TAssemblage& Assemblage, double T) {
    const TModel* chosen = Calc_Param.ModFor_Fluid_Saturation;
    // A null pointer means that no saturation model is chosen; it must be tested before the name
    // is read, and it leads to the Moore model like the other choices without a water-only answer.
    const bool pureWater = chosen != nullptr && IsPureH2OSaturationModel(chosen->name);
    const std::string_view wanted = pureWater ? PureH2O_FluidModelName : Moore1998_Name;
    TModel* model = pureWater ? FindPhaseModel(phFluid, wanted)
                              : (MeltSaturationModels ? MeltSaturationModels->getModelByName(wanted) : nullptr);
    // The pointer is used further down, so a null one must not get past this point.
    if (model == nullptr)
        RaiseFatalError("The plagioclase model " + Caller.name + " needs the model \"" + std::string(wanted) +
                        "\" for a melt with H2O, and that model is not available.\rCalculation aborted");
    TAssemblage copy;
    CopyAssemblage(copy, Assemblage);
    // Saturation with water alone: a fluid that holds CO2 as well lowers the
    // water activity and has no place in the copy.
    if (!pureWater)
        std::erase_if(copy.Data, [](const TAnalysis& a) { return a.Phase == Phase_Names[phFluid]; });
    double per_melt = 1.0, per_fluid = 0.0;
    model->get_Melt_Volatiles_at_Sat(copy, T, per_melt, per_fluid, 0);
    // The result is read from the copy that the saturation model has just worked on; the caller's
    // assemblage keeps its own H.
    return MeltCopy(copy).Volatiles[vH].value;
}

using TAriskinPlagMelt = TPlagioclaseSolverModel::TAriskinPlagMelt;

TAriskinPlagMelt AriskinPlagMelt(const TAssemblage& Assemblage, std::string_view ModelName) {
    TMeltOxides melt = MeltOxides(Assemblage);
    const TAnalysisNumbers& x = melt.Val;
    TAriskinPlagMelt m;
    // Has to come before the conversion below, because x refers to melt.Val, which is converted in
    // place. The ratio has two factors above and two below, so it does not depend on the total: Al
    // 10, Na + K 3 and Si 50 give ln(30 / 2500) = -4.42. A finite result needs Si, Al and at least
    // one alkali above zero.
    m.lnr = std::log(x[oAl2O3] * (x[oNa2O] + x[oK2O]) / (x[oSiO2] * x[oSiO2]));
    Conversions().at_fr_pl_Aris(melt.Val, melt.Sulfide, ModelName);
    m.Si = melt.Val[oSiO2];
    m.Al = melt.Val[oAl2O3];
    m.Ca = melt.Val[oCaO];
    m.Na = melt.Val[oNa2O];
    return m;
}

// The Ariskin et al. 1993 terms, with their pressure terms.
double Ariskin1993AnNumerator(double P) { return 10641 + 2.0 * 0.0239 * P / 1.986; }
// The albite numerator grows twice as fast with pressure as the anorthite one: P = 1000 adds about
// 48.1 here and 24.1 there. A larger numerator raises the term at a given T, and with it the
// liquidus.
double Ariskin1993AbNumerator(double P) { return 11683 + 4.0 * 0.0239 * P / 1.986; }

using TAriskin1993Factors = TPlagioclaseSolverModel::TAriskin1993Factors;

// Splits off what does not depend on temperature, so that a solve evaluates just two exponentials
// per trial. The products follow the cations of the end members, Ca Al2 Si2 and Na Si3; aluminium
// does not enter the albite product.
TAriskin1993Factors Ariskin1993Factors(const TAriskinPlagMelt& m, double P) {
    TAriskin1993Factors f;
    f.wAn = m.Ca * m.Al * m.Al * m.Si * m.Si;
    f.AAn = Ariskin1993AnNumerator(P);
    f.cAn = 0.369 * m.lnr;
    f.wAb = m.Na * m.Si * m.Si * m.Si;
    f.AAb = Ariskin1993AbNumerator(P);
    f.cAb = 0.119 * m.lnr;
    return f;
}

// The ln r parts enter with opposite signs: cAn is added and cAb subtracted. With ln r = -4, cAn =
// -1.476 lowers the anorthite exponent, while cAb = -0.476 raises the albite exponent by 0.476.
// AriskinTermsRise repeats these constants and signs and must change together with them.
TPlagioclaseTerms Ariskin1993Terms(const TAriskin1993Factors& f, double T) {
    TPlagioclaseTerms t;
    t.an = f.wAn * std::exp(f.AAn / T - 1.32 + f.cAn);
    t.ab = f.wAb * std::exp(f.AAb / T - 6.16 - f.cAb);
    return t;
}

// The route for calls outside a solve, when no factors have been kept: it builds them from the
// melt and pressure of the assemblage handed in.
TPlagioclaseTerms Ariskin1993Terms(const TAssemblage& Assemblage, double T, const TAriskinPlagMelt& m) {
    return Ariskin1993Terms(Ariskin1993Factors(m, AssemblagePressure(Assemblage)), T);
}

// The melt in the Weaver & Langmuir components, with x = Al / (Al + 1.5 Na).
struct TWeaverLangmuirMelt {
    double Al = 0, Na = 0, x = 0;
};

TWeaverLangmuirMelt WeaverLangmuirMelt(const TAssemblage& Assemblage) {
    TAnalysis melt = MeltCopy(Assemblage);
    Conversions().at_fr_wl(melt);
    TWeaverLangmuirMelt m;
    m.Al = melt.Val[oAl2O3];
    m.Na = melt.Val[oNa2O];
    // Aluminium against sodium, between 0 and 1: Al = 0.15 and Na = 0.05 give 0.15 / 0.225 =
    // 0.667. At least one of the two must be above zero, or the division is 0/0.
    m.x = m.Al / (m.Al + 1.5 * m.Na);
    return m;
}

// The melt in the Ariskin network-former and modifier fractions.
TAnalysisNumbers AriskinMelt(const TAssemblage& Assemblage, std::string_view ModelName) {
    TMeltOxides melt = MeltOxides(Assemblage);
    Conversions().at_fr_aris(melt.Val, melt.Sulfide, ModelName);
    return melt.Val;
}

}  // namespace

// ---- shared pieces ------------------------------------------------------------------

void SetPlagioclaseCoverage(TBaseModel& Model) {
    // Flags are switched on here and none is cleared, so whatever the general mineral setup marked
    // before stays marked.
    Model.Phases[phPlagioclase] = true;
    Model.Majors_Set[FullElementOfOxide(oSiO2)] = true;
    Model.Majors_Set[FullElementOfOxide(oAl2O3)] = true;
    Model.Majors_Set[FullElementOfOxide(oCaO)] = true;
    Model.Majors_Set[FullElementOfOxide(oNa2O)] = true;
    Model.Majors_Set[FullElementOfVolatile(vO)] = true;
}

void GetPlagFeD_LT2004(const TAnalysis& Melt, double& DFe3, double& DFe2) {
    const TAnalysisNumbers& x = Melt.Val;
    const double W_Fe = Cation_AtWt[oFeO];
    // Total iron as ferrous oxide. The factor is FeO over FeO1.5, about 71.85 / 79.85 = 0.90, so 2
    // of ferric and 8 of ferrous oxide count as 9.8.
    const double FeOt = x[oFe2O3] * (W_Fe + 16) / (W_Fe + 24) + x[oFeO];
    // The coefficients apply to the numbers of Melt as they come, with no conversion here, so the
    // caller's choice of unit decides the result. Being exponentials, both coefficients are
    // positive.
    DFe3 = std::exp(-0.211 + 0.0167 * x[oSiO2] - 0.0578 * x[oTiO2] - 0.0394 * x[oAl2O3] - 0.0779 * FeOt -
                    0.0295 * x[oMgO] - 0.000558 * x[oCaO] - 0.0292 * x[oNa2O] + 0.13 * x[oK2O]);
    DFe2 = std::exp(-1.555 + 0.0029 * x[oSiO2] - 0.0201 * x[oTiO2] - 0.0589 * x[oAl2O3] - 0.0559 * FeOt -
                    0.107 * x[oMgO] - 0.00484 * x[oCaO] - 0.14 * x[oNa2O] - 0.043 * x[oK2O]);
}

// Returns true when the hygrometer supplied An. On false An is left untouched and the caller has
// to use the member's own value.
bool WatersLangeAn(TAssemblage& Assemblage, double T, const TModel& Member, double w, double& An) {
    if (!Calc_Param.PlagModels.use_WL2015_forAn_in_Plag) return false;
    double dT = 0.0;
    // The temperature is shifted for water only when the melt has some, the correction is switched
    // on, and the member has no water term of its own or corrections are forced on every model.
    // The hygrometer itself takes the melt's H2O as a separate input.
    if (Calc_SetofMineralOptions[phPlagioclase].H2O_correction && w > 0 &&
        (Calc_Options.ApplyCorrectionsToALLModels || !Member.h2o_allow))
        dT = H2OTemperatureCorrection(w, phPlagioclase);
    TModelPlagioclase_Waters_Lange_2015& hygrometer = WatersLangeModel();
    double an = 0.0;
    hygrometer.Get_Mineral_Composition(Assemblage, T - dT, an);
    // A zero reaches this test only when there is no earlier solution to fall back on, because the
    // hygrometer otherwise returns its last positive An.
    if (an == 0 && hygrometer.AnPrevious() == -1) {
        // Never found an An: the members use their own for the rest of the analysis.
        Calc_Param.PlagModels.use_WL2015_forAn_in_Plag = false;
        return false;
    }
    An = an;
    return true;
}

// OwnAn is passed as a callable so that it runs only if the hygrometer gives no answer. MeltAtoms
// must be the melt in atoms, before any member's component conversion, since both the H2O and the
// iron are worked out from it.
void SetPlagioclaseComposition(TAssemblage& Assemblage, double T, const TModel& Member, const TAnalysis& MeltAtoms,
                               const TOwnAn& OwnAn, double& an) {
    const double w = MeltH2O_wt(MeltAtoms);
    double An = 0.0;
    if (!WatersLangeAn(Assemblage, T, Member, w, An)) An = OwnAn();
    const double Ab = 1.0 - An;

    TAnalysisNumbers n = NoCations();
    // Ca and Na share one site and Si and Al share four, so the formula always sums to five. An =
    // 0.6 gives Si 2.4, Al 1.6, Ca 0.6 and Na 0.4.
    n[oSiO2] = 2 + Ab;
    n[oAl2O3] = 2 - Ab;
    n[oCaO] = An;
    n[oNa2O] = Ab;

    TUndetermined determined = OxideSet({oSiO2, oAl2O3, oCaO, oNa2O});
    if (Calc_Param.PlagModels.use_LT2004_forFe_in_Plag) {
        // The member's melt in atoms: what the inverse of its component
        // conversion gives back, taken from before the conversion.
        double Fe3 = 0.0, Fe2 = 0.0;
        PlagioclaseIron_LT2004(MeltAtoms, n, Fe3, Fe2);
        // Ferrous iron takes room from Ca and Na in equal proportion, while ferric iron replaces
        // Al. With An = 0.6, Fe2 = 0.01 and Fe3 = 0.02: Na 0.396, Ca 0.594, Al 1.584, Si 2.396,
        // still five cations, and Ca / (Ca + Na) is still 0.6.
        const double AbFe = (1 - An) * (1 - Fe2);
        n = NoCations();
        n[oCaO] = An * (1 - Fe2);
        n[oNa2O] = AbFe;
        n[oAl2O3] = 2 - AbFe - Fe3;
        n[oSiO2] = 2 + AbFe;
        n[oFe2O3] = Fe3;
        n[oFeO] = Fe2;
        // Iron counts as determined only on this path; without the iron option its positions are
        // flagged instead of being passed off as a computed zero.
        determined[oFe2O3] = true;
        determined[oFeO] = true;
    }
    StorePlagioclase(Assemblage, n, determined);
    an = An;
}

void TPlagioclaseSolverModel::Get_Mineral_Composition(TAssemblage& Assemblage, double T, double& an) {
    const TAnalysis melt = MeltCopy(Assemblage);
    // Evaluated up front, even if the hygrometer then supplies An, and before the assemblage's
    // plagioclase is replaced.
    const double own = Terms(Assemblage, T).OwnAn();
    SetPlagioclaseComposition(Assemblage, T, *this, melt, [own] { return own; }, an);
}

// ---- Waters & Lange 2015 ----------------------------------------------------------------

TModelPlagioclase_Waters_Lange_2015::TModelPlagioclase_Waters_Lange_2015() {
    SetUpMember(*this, Name, ShortName, 0.01);
}

// This model solves for An at a given temperature and offers no liquidus, so T is returned
// unchanged.
void TModelPlagioclase_Waters_Lange_2015::Get_Temperature(const TAssemblage&, std::string_view, double&) {}

// Computes once per solve what depends on temperature, pressure and melt but not on An. Residual
// reads these fields, so it is meaningful only after Prepare has run for the same melt and
// temperature.
void TModelPlagioclase_Waters_Lange_2015::Prepare(const TAssemblage& Assemblage, double T) {
    Melt = MeltCopy(Assemblage);
    // Taken before the lines below rewrite Melt in place.
    wtH2O = MeltH2O_wt(Melt);
    TAnalysisNumbers& x = Melt.Val;
    x[oFeO] = x[oFeO] + x[oFe2O3];
    Conversions().atom_mol(x);
    sum = x[oSiO2] + x[oTiO2] + x[oAl2O3] + x[oFeO] + x[oMgO] + x[oCaO] + x[oNa2O];
    // Kept aside because the loop divides the K2O position by sum, while the aluminium line needs
    // the undivided value.
    const double K2O = x[oK2O];
    for (int i : {oSiO2, oTiO2, oFeO, oMgO, oCaO, oNa2O, oK2O}) x[i] = x[i] / sum;
    // Each K2O claims one Al2O3, and what is left is the aluminium component. As sum leaves out
    // K2O, the components add up to 1 again: Al2O3 10 and K2O 1 with sum 100 give 0.09 and 0.01.
    // Al2O3 must not be below K2O, since this value goes under a square root.
    x[oAl2O3] = (x[oAl2O3] - K2O) / sum;

    TC = T - 273.15;
    P = AssemblagePressure(Assemblage);
    const double t = TC, t2 = t * t, t3 = t2 * t, t4 = t3 * t, t5 = t4 * t, t6 = t5 * t;

    // The An terms are the coefficients of a fourth-degree polynomial in An, highest power first,
    // each itself a polynomial in degrees Celsius. Residual evaluates it for the anorthite
    // activity.
    AnTerm1 = -1.0696e-11 * t4 + 4.945054e-8 * t3 - 8.207491e-5 * t2 + 0.05275448 * t - 7.914622;
    AnTerm2 = 2.19441e-13 * t5 - 1.06298e-9 * t4 + 2.00317e-6 * t3 - 0.00182716 * t2 + 0.811309 * t - 146.951;
    AnTerm3 = -2.443527e-16 * t6 + 1.3185282e-12 * t5 - 2.8995878e-9 * t4 + 3.3377181e-6 * t3 -
              0.0021408319 * t2 + 0.73454132 * t - 104.25573;
    AnTerm4 = 9.642821e-17 * t6 - 5.482202e-13 * t5 + 1.280331e-9 * t4 - 1.57613e-6 * t3 + 0.001084872 * t2 -
              0.3997902 * t + 63.39784;
    AnConstant = -6.798238e-18 * t6 + 4.008407e-14 * t5 - 9.72437e-11 * t4 + 1.242399e-7 * t3 -
                 8.824071e-5 * t2 + 0.03310392 * t - 5.136283;
    // The same scheme for albite, but these coefficients multiply powers of 1 - An.
    AbTerm1 = 3.11852e-11 * t4 - 1.24156e-7 * t3 + 0.000181664 * t2 - 0.110128 * t + 19.9603;
    AbTerm2 = -6.683324e-11 * t4 + 2.64682e-7 * t3 - 0.0003813719 * t2 + 0.2230349 * t - 35.75847;
    AbTerm3 = 4.5560722e-11 * t4 - 1.7904633e-7 * t3 + 0.00025203154 * t2 - 0.13902056 * t + 17.479424;
    AbTerm4 = -1.038026e-11 * t4 + 4.046137e-8 * t3 - 5.510837e-5 * t2 + 0.02766904 * t - 0.9465208;
    AbConstant = 3.664241e-17 * t6 - 2.106807e-13 * t5 + 4.975989e-10 * t4 - 6.178773e-7 * t3 +
                 0.000425293 * t2 - 0.1537074 * t + 22.74359;

    VolAbxtal = 100.57 * std::exp(2.68e-5 * (T - 298));
    VolAnxtal = 100.61 * std::exp(1.41e-5 * (T - 298));
    VliqAb = 112.715 + 0.00382 * (T - 1373);
    VliqAn = 106.3 + 0.003708 * (T - 1673);
    dVdPliqAb = 4 * (0.125 * (0.685 + 0.0024 * (T - 1673)) - 1.38225 + 0.125 * (-2.384 - 0.0035 * (T - 1673))) /
                10000;
    dVdPliqAn = 4 * (0.25 * (0.295 - 0.00101 * (T - 1673)) - 1.36925) / 10000;

    // The factor 0.1 turns cm3 times bar into joules, and P - 1 counts from one bar. For albite at
    // T = 1373 the liquid has 112.7 and the crystal about 103.5, so P = 1001 gives about 920 J.
    // The terms with P * P below add the effect of compressibility.
    deltaValbite_J = 0.1 * (VliqAb - VolAbxtal) * (P - 1);
    deltaValbite2_J = 0.1 * P * P * (dVdPliqAb - 1.67e-5) / 2;
    deltaVanorthite_J = 0.1 * (VliqAn - VolAnxtal) * (P - 1);
    deltaVanorthite2_J = 0.1 * P * P * (dVdPliqAn - 1.16e-5) / 2;
    intdeltaVAn = deltaVanorthite_J + deltaVanorthite2_J;
    intdeltaVAb = deltaValbite_J + deltaValbite2_J;
    intdeltaV = intdeltaVAn - intdeltaVAb;
    volterm = intdeltaV / (8.3144 * T);

    // The factors make each product 1 for a melt of the pure end member. Albite melt has oxide
    // fractions 0.75, 0.125 and 0.125, and 1 / (0.75^3 * 0.125) = 18.963; anorthite melt has 0.5,
    // 0.25 and 0.25, which gives 64.
    XAbliq = 18.963 * x[oSiO2] * x[oSiO2] * x[oSiO2] * std::sqrt(x[oNa2O]) * std::sqrt(x[oAl2O3]);
    XAnliq = 64 * x[oSiO2] * x[oSiO2] * x[oCaO] * x[oAl2O3];
    XAn_AnAb_liquid = 100 * XAnliq / (XAbliq + XAnliq);

    const double R = 8.314472;
    // The heat-capacity integral runs from the reference temperature to T and vanishes at 1830,
    // where the enthalpy of fusion is exactly 142406. Albite below has 1373 and 64500 in the same
    // roles.
    intdeltaCp_An = -5.77 * (T - 1830) + 7468 * (std::sqrt(T) - std::sqrt(1830.0)) +
                    1.5851e8 * (1 / (T * T) - 1 / (1830.0 * 1830.0));
    deltaHfus_An = intdeltaCp_An + 142406;
    intdeltaCp_Ab = -35.64 * (T - 1373) + 4831 * (std::sqrt(T) - std::sqrt(1373.0)) - 789280 * (1 / T - 1 / 1373.0) +
                    5.3532e8 * (1 / (T * T) - 1 / (1373.0 * 1373.0));
    deltaHfus_Ab = intdeltaCp_Ab + 64500;
    Cap_deltaH_AnAb = deltaHfus_An - deltaHfus_Ab;
    Cap_deltaH_RT = Cap_deltaH_AnAb / R / T;
    // The integral of the same anorthite heat capacity divided by T, so its coefficients are tied
    // to those of intdeltaCp_An: 1.5851e8 times 2/3 gives 105673333. A change to one belongs in
    // the other as well.
    intCp_divdedTfus_An = -5.77 * (std::log(T) - std::log(1830.0)) -
                          7468 * (1 / std::sqrt(T) - 1 / std::sqrt(1830.0)) +
                          105673333.333333 * (1 / (T * T * T) - 1 / (1830.0 * 1830.0 * 1830.0));
    deltaSfus_An = intCp_divdedTfus_An + 77.82;
    intCp_divdedTfus_Ab = -35.64 * (std::log(T) - std::log(1373.0)) -
                          4831 * (1 / std::sqrt(T) - 1 / std::sqrt(1373.0)) -
                          3.9464e6 * (1 / (T * T) - 1 / (1373.0 * 1373.0)) +
                          3.5688e8 * (1 / (T * T * T) - 1 / (1373.0 * 1373.0 * 1373.0));
    deltaSfus_Ab = intCp_divdedTfus_Ab + 47;
    CapDeltaS_R = (deltaSfus_An - deltaSfus_Ab) / R;
    // The Gibbs energy of fusion in kJ, hence the factor 1000 in Gibbs_exchange_RT. It is close to
    // zero at the reference temperature: for anorthite at 1830, 142406 - 1830 * 77.82 is about
    // -4.6 J.
    H_TdeltaS_An = (deltaHfus_An - T * deltaSfus_An) / 1000;
    H_TdeltaS_Ab = (deltaHfus_Ab - T * deltaSfus_Ab) / 1000;
    Gibbs_exchange = H_TdeltaS_An - H_TdeltaS_Ab;
    Gibbs_exchange_RT = 1000 * Gibbs_exchange / (R * T);
    H_RTminusS_R = Cap_deltaH_RT - CapDeltaS_R;
}

// x is a trial An. The result is the H2O that the hygrometer equation gives for this An minus the
// H2O of the melt, so it is zero at the equilibrium An.
double TModelPlagioclase_Waters_Lange_2015::Residual(double x, double T) {
    const double y = 1 - x;
    Aan = (((AnTerm1 * x + AnTerm2) * x + AnTerm3) * x + AnTerm4) * x + AnConstant;
    Aab = (((AbTerm1 * y + AbTerm2) * y + AbTerm3) * y + AbTerm4) * y + AbConstant;
    // The logarithm of the exchange constant. Both activities and both melt products must be
    // positive here, so the melt needs Si, Ca, Na and Al.
    lnK = std::log(Aab) - std::log(Aan) + std::log(XAnliq) - std::log(XAbliq);
    const TAnalysisNumbers& m = Melt.Val;
    return -0.389218669342048 * (lnK + volterm + Gibbs_exchange_RT) - 17.3204203938587 + 29858.8693659695 / T -
           7.8289140199477 * m[oSiO2] + 50.1063951084878 * m[oAl2O3] - 14.114740308799 * m[oFeO] -
           23.9996276026497 * m[oMgO] + 15.9003801663855 * m[oCaO] - 18.6326909831708 * m[oNa2O] -
           24.0180473651546 * m[oK2O] - wtH2O;
}

void TModelPlagioclase_Waters_Lange_2015::Get_Mineral_Composition(TAssemblage& Assemblage, double T, double& an) {
    // While the flag is set, the call comes from the solver: an brings in a trial An and takes
    // back the residual. Prepare is skipped then, as its fields already hold for this T.
    if (Flag_FindSolution) {
        an = Residual(an, T);
        return;
    }
    Prepare(Assemblage, T);
    {
        // The flag is confined to this block, so the code after it and later outside calls are not
        // taken for solver trials.
        TFindSolutionFlag flag(*this);
        SolvePlagioclaseAn(*this, Assemblage, T, 1e-6, 0, 1, an);
    }
    // A solve without a positive An falls back on the last good one: after 0.62, a result of 0 is
    // returned as 0.62. With no earlier success the value stays as it is, which WatersLangeAn
    // looks for.
    if (an > 0)
        An_previous = an;
    else if (An_previous > 0)
        an = An_previous;
}

TModelPlagioclase_Waters_Lange_2015& WatersLangeModel() {
    // The hygrometer of the calling thread's plagioclase set: a worker that
    // computes beside others has its own sets, and so its own hygrometer.
    std::vector<std::unique_ptr<TSetOfModels>>& sets = ThreadModelSets().Mineral_Models;
    // Sets are stored at phase number minus one, so this size check makes the index valid. An
    // empty slot or a set of another type gives a null cast and leads to the per-thread instance
    // below.
    if (sets.size() >= static_cast<std::size_t>(phPlagioclase))
        if (auto* plagioclase = dynamic_cast<TModelPlagioclase*>(sets[phPlagioclase - 1].get()))
            return plagioclase->Hygrometer();
    // No plagioclase set on this thread (a member used on its own): one per thread.
    thread_local TModelPlagioclase_Waters_Lange_2015 own;
    return own;
}

// Affects the calling thread's hygrometer alone; other threads keep their last An.
void ResetWatersLangeAnPrevious() { WatersLangeModel().ResetAnPrevious(); }

// ---- Danyushevsky 2001 --------------------------------------------------------------------

TModelPlagioclase_Danyushevsky2001::TModelPlagioclase_Danyushevsky2001() {
    SetUpMember(*this, Name, ShortName, 0.001);
    pressure_allow = true;
    // The liquidus below has its own H2O term. WatersLangeAn reads this flag so that the water
    // correction is not applied a second time, unless corrections are forced on every model.
    h2o_allow = true;
}

// Starts from the Weaver & Langmuir plagioclase liquidus and adjusts it by a quadratic in the
// olivine liquidus of Ford, then by water and pressure. The work is done on a copy because the
// pressure is changed on the way.
void TModelPlagioclase_Danyushevsky2001::Get_Temperature(const TAssemblage& Assemblage, std::string_view caller,
                                                         double& T) {
    TModel& weaver =
        PartnerModel(*this, phPlagioclase, phPlagioclase, TModelPlagioclase_Weaver_Langmuir1990::Name);
    TModel& ford = PartnerModel(*this, phPlagioclase, phOlivine, "Ford et al. 1983");

    TAssemblage copy;
    CopyAssemblage(copy, Assemblage);
    // A partner that finds no liquidus leaves this model without one.
    double T_WL = T;
    // The partners keep this flag between calls, so it is cleared first; otherwise an earlier
    // failure would be taken for one of this melt.
    weaver.NoRootFound = false;
    weaver.Get_Temperature(copy, caller, T_WL);
    const double P = AssemblagePressure(copy);
    // The olivine liquidus enters the quadratic at a pressure of 1; the pressure effect is added
    // separately at the end from the saved P.
    copy.Parameters.pressure.value = 1.0;
    double T_ol = T;
    ford.NoRootFound = false;
    ford.Get_Temperature(copy, caller, T_ol);
    NoRootFound = weaver.NoRootFound || ford.NoRootFound;
    copy.Parameters.pressure.value = P;

    const double t = T_ol - 273.15;
    // The quadratic takes the olivine liquidus in degrees Celsius. At t = 1200 it amounts to
    // -5131.37 + 10242.04 - 5113.09 = -2.42, so T ends 2.42 below the Weaver & Langmuir liquidus.
    T = T_WL - 0.00356345 * t * t + 8.53503 * t - 5113.09;
    const TAnalysis melt = MeltCopy(Assemblage);
    if (melt.Volatiles[vH].value > 0) {
        const double w = MeltH2O_wt(melt);
        // At 1 wt% H2O both powers are 1 and the liquidus drops by 121.75. A melt without H takes
        // the other branch and gets Cotectic_TGap instead.
        T = T - 74.403 * std::pow(w, 0.352) - 47.3464 * std::pow(w, 0.684861);
    } else {
        T = T + Cotectic_TGap;
    }
    // Adds 5 degrees per 1000 units of pressure above 1, so P = 5001 raises T by 25.
    T = T + 5 * (P - 1) / 1000;
}

void TModelPlagioclase_Danyushevsky2001::Get_Mineral_Composition(TAssemblage& Assemblage, double T, double& an) {
    const TAnalysis melt = MeltCopy(Assemblage);
    const double P = AssemblagePressure(Assemblage);
    double An = 0.0;
    if (!WatersLangeAn(Assemblage, T, *this, MeltH2O_wt(melt), An)) {
        // Its own An: the Weaver & Langmuir plagioclase at that model's
        // liquidus, transformed; the T given does not enter.
        TModel& weaver =
        PartnerModel(*this, phPlagioclase, phPlagioclase, TModelPlagioclase_Weaver_Langmuir1990::Name);
        double T_W = T;
        weaver.Get_Temperature(Assemblage, "not used", T_W);
        double An_W = 0.0;
        weaver.Get_Mineral_Composition(Assemblage, T_W, An_W);
        // An_W = 0.6 gives exp(193.466 / 48.3074) / 100, about 0.549. The cap of 0.99 starts to
        // act for An_W above about 0.885.
        An = std::exp((100 * An_W + 133.466) / 48.3074) / 100;
        if (An > 0.99) An = 0.99;
        // The pressure term comes after the cap and uses the Weaver & Langmuir liquidus, not the T
        // given. P = 5001 and T_W = 1473 lower An by about 0.087.
        An = An - (P - 1) * 2575.3 / 1000 / T_W / 100;
    }

    double Mg = 0.0;
    // The parabola is negative below An of about 0.453, where Mg is held at zero, and peaks at
    // about 0.019 near An = 0.775. A melt without Mg gives none.
    if (melt.Val[oMgO] > 0) Mg = std::max(0.0, -0.180179 * An * An + 0.27914 * An - 0.08949);

    TAnalysisNumbers n = NoCations();
    TUndetermined determined = OxideSet({oSiO2, oAl2O3, oFe2O3, oMgO, oCaO, oNa2O});
    if (!Calc_Param.PlagModels.use_LT2004_forFe_in_Plag) {
        // Needs no lower limit: between An 0 and 1 the parabola stays positive, with its minimum
        // of about 0.013 near An = 0.989.
        const double Fe3 = melt.Val[oFe2O3] > 0 ? 0.147251 * An * An - 0.29122 * An + 0.1568 : 0.0;
        // Mg shares the Ca-Na site and Fe3 replaces Al, so Na + Ca + Mg is 1, Al + Si + Fe3 is 4,
        // and the formula keeps five cations.
        const double AbMg = (1 - An) * (1 - Mg);
        n[oMgO] = Mg;
        n[oFe2O3] = Fe3;
        n[oNa2O] = AbMg;
        n[oCaO] = An * (1 - Mg);
        n[oAl2O3] = 2 - AbMg - Fe3;
        n[oSiO2] = 2 + AbMg;
    } else {
        n[oMgO] = Mg;
        n[oNa2O] = (1 - An) * (1 - Mg);
        n[oCaO] = An * (1 - Mg);
        n[oAl2O3] = 2 - n[oNa2O];
        n[oSiO2] = 2 + n[oNa2O];
        double Fe3 = 0.0, Fe2 = 0.0;
        // The iron scheme needs a complete formula to turn into weights, so an iron-free one is
        // built first and then rebuilt with the iron. The melt passed in is still in atoms, as
        // required.
        PlagioclaseIron_LT2004(melt, n, Fe3, Fe2);
        // Mg and Fe2 both reduce the room for Ca and Na: Mg = 0.013 and Fe2 = 0.01 leave 0.977 to
        // be split by An.
        const double AbFe = (1 - An) * (1 - Mg - Fe2);
        n = NoCations();
        n[oMgO] = Mg;
        n[oFe2O3] = Fe3;
        n[oFeO] = Fe2;
        n[oNa2O] = AbFe;
        n[oCaO] = An * (1 - Mg - Fe2);
        n[oAl2O3] = 2 - AbFe - Fe3;
        n[oSiO2] = 2 + AbFe;
        determined[oFeO] = true;
    }
    StorePlagioclase(Assemblage, n, determined);
    an = An;
}

// ---- Pletchov & Gerya 1998 ----------------------------------------------------------------

TModelPlagioclase_Pletchov1998::TModelPlagioclase_Pletchov1998() {
    SetUpMember(*this, Name, ShortName, 0.001);
    h2o_allow = true;
}

TPlagioclaseTerms TModelPlagioclase_Pletchov1998::Terms(const TAssemblage& Assemblage, double T) {
    // During a solve the factors kept by SetUp are reused. The test compares addresses, so the
    // melt must not change while Solving points at this assemblage.
    if (Solving == &Assemblage) return Ariskin1993Terms(SolvingAriskin1993, T);
    return Ariskin1993Terms(Assemblage, T, AriskinPlagMelt(Assemblage, name));
}

void TModelPlagioclase_Pletchov1998::SetUp(const TAssemblage& Assemblage) {
    SetUpAriskin1993(Assemblage);
}

void TModelPlagioclase_Pletchov1998::Get_Temperature(const TAssemblage& Assemblage, std::string_view caller,
                                                     double& T) {
    // With the flag set, T carries a residual back to the solver and must not get the water term.
    // The finished liquidus is lowered by 50 per wt% H2O, so 2 wt% takes off 100.
    const bool residual = Flag_FindSolution;
    TPlagioclaseSolverModel::Get_Temperature(Assemblage, caller, T);
    if (!residual) T = T - 50 * MeltH2O_wt(MeltCopy(Assemblage));
}

double TModelPlagioclase_Pletchov1998::Pletchov1998_CalcAn(const TAssemblage& Assemblage, double T) {
    const TAnalysis melt = MeltCopy(Assemblage);
    const double P = AssemblagePressure(Assemblage);
    const double H = melt.Volatiles[vH].value;
    double r = 0.0;
    if (H > 0) {
        // The melt's H2O over its H2O at water saturation.
        const double H_sat = WaterSaturatedMeltH(*this, Assemblage, T);
        // The water saturation, from 0 for a dry melt to 1. A melt holding more H than at
        // saturation counts as saturated, and since the division happens only when H_sat exceeds
        // H, H_sat is never zero in it.
        r = H_sat > H ? H / H_sat : 1.0;
    }
    const double G0 = 21.9196 - 0.08073 * T - 0.03922 * (P - 1) + r * (-4610.785 + 1.0847 * T + 0.18246 * (P - 1));
    const double W1 = 6860 - 3.877 * T;
    const double W2 = 1980 - 1.526 * T;
    const double Ca = melt.Val[oCaO], Na = melt.Val[oNa2O];
    const double q = Ca / (Ca + Na);
    // Equals Ca / Na of the melt: Ca 0.10 and Na 0.05 give q = 0.667 and c = 2. The melt must
    // contain Na, or c is not finite.
    const double c = q / (1 - q);

    constexpr int MaxEvaluations = 41;
    double x = 0.7;
    double change = 0.0;
    int evaluations = 0;
    // Fixed-point iteration: the mixing energy depends on the crystal's own An, so each pass
    // computes K from the last x. K * c is the An to Ab ratio of the crystal, and 1.5 becomes 1.5
    // / 2.5 = 0.6. If the change is still 1e-6 or more after 41 passes, the last value is used.
    do {
        const double y = 1 - x;
        const double G = G0 + 2 * W1 * x * y * y + W2 * (y * y * y - x * y * y) - 2 * W2 * x * x * y -
                         W1 * (x * x * x - x * x * y);
        const double K = std::exp(-G / (1.987 * T));
        const double next = K * c / (K * c + 1);
        change = std::fabs(next - x);
        x = next;
        ++evaluations;
    } while (change >= 1e-6 && evaluations < MaxEvaluations);
    if (x > 0.99) x = 0.99;
    return x;
}

// Replaces the base version because this model's An comes from the iteration above and not from
// its liquidus terms.
void TModelPlagioclase_Pletchov1998::Get_Mineral_Composition(TAssemblage& Assemblage, double T, double& an) {
    const TAnalysis melt = MeltCopy(Assemblage);
    SetPlagioclaseComposition(
        Assemblage, T, *this, melt, [&] { return Pletchov1998_CalcAn(Assemblage, T); }, an);
}

// ---- Ariskin et al. 1993 ------------------------------------------------------------------

TModelPlagioclase_Ariskin1993::TModelPlagioclase_Ariskin1993() {
    SetUpMember(*this, Name, ShortName, 0.001);
    inUseDefault = true;
    pressure_allow = true;
}

TPlagioclaseTerms TModelPlagioclase_Ariskin1993::Terms(const TAssemblage& Assemblage, double T) {
    if (Solving == &Assemblage) return Ariskin1993Terms(SolvingAriskin1993, T);
    return Ariskin1993Terms(Assemblage, T, AriskinPlagMelt(Assemblage, name));
}

double TPlagioclaseSolverModel::Residual(const TAssemblage& Assemblage, double T) {
    const TPlagioclaseTerms t = Terms(Assemblage, T);
    // Keeps the summed size of the parts beside their difference, which shows how much cancels: 1
    // - 0.7 - 0.3 is 0 out of a magnitude of 2.
    ResidualMagnitude = std::fabs(t.constant) + std::fabs(t.an) + std::fabs(t.ab);
    return t.Residual();
}

// Keeps both forms, because Terms needs the factors while AriskinTermsRise also checks the melt
// fractions they came from.
void TPlagioclaseSolverModel::SetUpAriskin1993(const TAssemblage& Assemblage) {
    SolvingAriskinMelt = AriskinPlagMelt(Assemblage, name);
    SolvingAriskin1993 = Ariskin1993Factors(SolvingAriskinMelt, AssemblagePressure(Assemblage));
}

bool TPlagioclaseSolverModel::AriskinTermsRise(const TAssemblage& Assemblage, double Tlow) const {
    // 1 - Ca Al^2 Si^2 exp(A_an / T - 1.32 + 0.369 ln r) - Na Si^3 exp(A_ab / T - 6.16 - 0.119 ln r),
    // the melt's factors as SetUp kept them.
    if (Solving != &Assemblage) return false;
    const TAriskinPlagMelt& m = SolvingAriskinMelt;
    // Written as a negated range test so that a NaN fraction is rejected too.
    for (double x : {m.Si, m.Al, m.Ca, m.Na})
        if (!(x >= 0 && x <= 1)) return false;
    const TAriskin1993Factors& f = SolvingAriskin1993;
    return RisingExpTerm(f.wAn, f.AAn, -1.32 + f.cAn, Tlow) && RisingExpTerm(f.wAb, f.AAb, -6.16 - f.cAb, Tlow);
}

void TModelPlagioclase_Ariskin1993::SetUp(const TAssemblage& Assemblage) {
    SetUpAriskin1993(Assemblage);
}

// ---- Langmuir et al. 1992 ------------------------------------------------------------------

TModelPlagioclase_Langmuir1992::TModelPlagioclase_Langmuir1992() {
    SetUpMember(*this, Name, ShortName, 0.001);
    pressure_allow = true;
}

TPlagioclaseTerms TModelPlagioclase_Langmuir1992::Terms(const TAssemblage& Assemblage, double T) {
    const TWeaverLangmuirMelt m = WeaverLangmuirMelt(Assemblage);
    const double P = AssemblagePressure(Assemblage);
    TPlagioclaseTerms t;
    // Pressure enters the albite term alone: P = 1000 adds 50.6 to the numerator.
    t.ab = 2.5 * m.Na * std::exp((7357 + 7559 * m.x + 0.0506 * P) / T - (5.461 + 4.34 * m.x));
    t.an = 1.67 * m.Al * std::exp(5632 / T - (2.584 + 0.5899 * m.x));
    return t;
}

bool TModelPlagioclase_Langmuir1992::ResidualRisesWithT(const TAssemblage& Assemblage, double Tlow) const {
    // 1 - 2.5 Na exp((7357 + 7559 x + 0.0506 P) / T - b_ab) - 1.67 Al exp(5632 / T - b_an), the melt read
    // again at each trial temperature.
    const TWeaverLangmuirMelt m = WeaverLangmuirMelt(Assemblage);
    const double P = AssemblagePressure(Assemblage);
    // Repeats the constants of Terms, so a change to one has to be made in the other, or the
    // answer would describe a different curve.
    return RisingExpTerm(2.5 * m.Na, 7357 + 7559 * m.x + 0.0506 * P, -(5.461 + 4.34 * m.x), Tlow) &&
           RisingExpTerm(1.67 * m.Al, 5632, -(2.584 + 0.5899 * m.x), Tlow);
}

// ---- Ariskin & Barmina 1990 ---------------------------------------------------------------

TModelPlagioclase_Ariskin_Barmina1990::TModelPlagioclase_Ariskin_Barmina1990() {
    SetUpMember(*this, Name, ShortName, 0.001);
}

TPlagioclaseTerms TModelPlagioclase_Ariskin_Barmina1990::Terms(const TAssemblage& Assemblage, double T) {
    // The constants below equal those of the Ariskin 1993 terms at P = 0. Here the melt is
    // converted on each call, with nothing kept between trials.
    const TAriskinPlagMelt m = AriskinPlagMelt(Assemblage, name);
    TPlagioclaseTerms t;
    t.an = m.Ca * m.Al * m.Al * m.Si * m.Si * std::exp(10641 / T - 1.32 + 0.369 * m.lnr);
    t.ab = m.Na * m.Si * m.Si * m.Si * std::exp(11683 / T - 6.16 - 0.119 * m.lnr);
    return t;
}

bool TModelPlagioclase_Ariskin_Barmina1990::ResidualRisesWithT(const TAssemblage& Assemblage,
                                                               double Tlow) const {
    // 1 - Ca Al^2 Si^2 exp(10641 / T - 1.32 + 0.369 ln r) - Na Si^3 exp(11683 / T - 6.16 - 0.119 ln r),
    // the melt read again at each trial temperature.
    const TAriskinPlagMelt m = AriskinPlagMelt(Assemblage, name);
    for (double x : {m.Si, m.Al, m.Ca, m.Na})
        if (!(x >= 0 && x <= 1)) return false;
    return RisingExpTerm(m.Ca * m.Al * m.Al * m.Si * m.Si, 10641, -1.32 + 0.369 * m.lnr, Tlow) &&
           RisingExpTerm(m.Na * m.Si * m.Si * m.Si, 11683, -6.16 - 0.119 * m.lnr, Tlow);
}

// ---- Weaver & Langmuir 1990 ---------------------------------------------------------------

TModelPlagioclase_Weaver_Langmuir1990::TModelPlagioclase_Weaver_Langmuir1990() {
    SetUpMember(*this, Name, ShortName, 0.001);
}

// Unlike Langmuir 1992 it has no pressure term, and its albite constant is 5.337 instead of 5.461.
// Danyushevsky 2001 looks this model up by name and builds on its results, so a change here shifts
// that model too.
TPlagioclaseTerms TModelPlagioclase_Weaver_Langmuir1990::Terms(const TAssemblage& Assemblage, double T) {
    const TWeaverLangmuirMelt m = WeaverLangmuirMelt(Assemblage);
    TPlagioclaseTerms t;
    t.ab = 2.5 * m.Na * std::exp((7357 + 7559 * m.x) / T - (5.337 + 4.34 * m.x));
    t.an = 1.67 * m.Al * std::exp(5632 / T - (2.584 + 0.5899 * m.x));
    return t;
}

bool TModelPlagioclase_Weaver_Langmuir1990::ResidualRisesWithT(const TAssemblage& Assemblage,
                                                                double Tlow) const {
    // 1 - 2.5 Na exp((7357 + 7559 x) / T - b_ab) - 1.67 Al exp(5632 / T - b_an), the melt read again at
    // each trial temperature.
    const TWeaverLangmuirMelt m = WeaverLangmuirMelt(Assemblage);
    return RisingExpTerm(2.5 * m.Na, 7357 + 7559 * m.x, -(5.337 + 4.34 * m.x), Tlow) &&
           RisingExpTerm(1.67 * m.Al, 5632, -(2.584 + 0.5899 * m.x), Tlow);
}

// ---- Nielsen 1985 -------------------------------------------------------------------------

TModelPlagioclase_Nielsen1985::TModelPlagioclase_Nielsen1985() { SetUpMember(*this, Name, ShortName, 0.01); }

TPlagioclaseTerms TModelPlagioclase_Nielsen1985::Terms(const TAssemblage& Assemblage, double T) {
    const TAnalysisNumbers X = AriskinMelt(Assemblage, name);
    const double Si = X[oSiO2], Al = X[oAl2O3];
    TPlagioclaseTerms t;
    // At the liquidus the two terms add up to 0.2, for example 0.12 + 0.08, and not to 1 as in the
    // Ariskin and Weaver & Langmuir members.
    t.constant = 0.2;
    t.an = X[oCaO] * Al * Al * Si * Si * std::exp(16200 / T - 8.94);
    t.ab = X[oNa2O] * Si * Si * Si * std::exp(9206 / T - 6.325);
    return t;
}

// ---- Nielsen & Dungan 1983 ----------------------------------------------------------------

TModelPlagioclase_Nielsen_Dungan1983::TModelPlagioclase_Nielsen_Dungan1983() {
    SetUpMember(*this, Name, ShortName, 0.001);
}

TPlagioclaseTerms TModelPlagioclase_Nielsen_Dungan1983::Terms(const TAssemblage& Assemblage, double T) {
    const TAnalysisNumbers X = AriskinMelt(Assemblage, name);
    const double Si = X[oSiO2], Al = X[oAl2O3];
    TPlagioclaseTerms t;
    t.constant = 0.2;
    // Same form as Nielsen 1985 with other constants: at T = 1500 the anorthite exponential is
    // about 6.0 here and 6.4 there.
    t.an = X[oCaO] * Al * Al * Si * Si * std::exp(16667 / T - 9.32);
    t.ab = X[oNa2O] * Si * Si * Si * std::exp(9031 / T - 6.25);
    return t;
}

// ---- Drake 1976 -----------------------------------------------------------------------------

TModelPlagioclase_Drake1976::TModelPlagioclase_Drake1976() { SetUpMember(*this, Name, ShortName, 0.001); }

TPlagioclaseTerms TModelPlagioclase_Drake1976::Terms(const TAssemblage& Assemblage, double T) {
    TMoleConversions& conv = Conversions();
    TAnalysis cations = MeltCopy(Assemblage);
    // Copied before cations is normalised, because the terms use different melt fractions: plain
    // cation fractions for anorthite, and those of at_fr_pl_Dr for albite.
    TAnalysisNumbers drake = cations.Val;
    conv.atom_frac(cations);
    conv.at_fr_pl_Dr(drake);
    const TAnalysisNumbers& X = cations.Val;
    TPlagioclaseTerms t;
    t.an = X[oCaO] * X[oAl2O3] * X[oAl2O3] * X[oSiO2] * X[oSiO2] * std::exp(12900 / T - 1.89);
    t.ab = drake[oNa2O] * drake[oSiO2] * drake[oSiO2] * drake[oSiO2] * std::exp(6100 / T - 2.29);
    return t;
}

// ---- the set ------------------------------------------------------------------------------------

TModelPlagioclase::TModelPlagioclase()
    : TSetOfModels(std::string(Phase_Names[phPlagioclase]), std::string(Phase_ShortNames[phPlagioclase])) {
    emplace<TModelPlagioclase_Danyushevsky2001>();
    emplace<TModelPlagioclase_Pletchov1998>();
    emplace<TModelPlagioclase_Ariskin1993>();
    emplace<TModelPlagioclase_Langmuir1992>();
    emplace<TModelPlagioclase_Ariskin_Barmina1990>();
    emplace<TModelPlagioclase_Weaver_Langmuir1990>();
    emplace<TModelPlagioclase_Nielsen1985>();
    emplace<TModelPlagioclase_Nielsen_Dungan1983>();
    emplace<TModelPlagioclase_Drake1976>();
    emplace<TModelPlagioclase_Nathan1978>();
    emplace<TModelPlagioclase_Bychkov2023>();
    // Held apart from the members because it has no liquidus to offer; it is reached through
    // Hygrometer().
    hygrometer_ = std::make_unique<TModelPlagioclase_Waters_Lange_2015>();
}

void TModelPlagioclase::BeginAnalysis() {
    TSetOfModels::BeginAnalysis();
    // Without this reset, a failed hygrometer solve could return the An of the previous analysis,
    // and results would depend on the order of the samples.
    hygrometer_->ResetAnPrevious();
}

}  // namespace klv
