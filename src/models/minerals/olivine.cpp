/*
 * Works out which olivine a silicate melt is in equilibrium with, and at what temperature, from a
 * family of published equations. A member's Partition turns a melt and a temperature into Mg and
 * Fe contents, their partition coefficients and any minor cations. The residual built from these
 * is zero at the liquidus, which the solver finds by trial temperatures, while the composition
 * call takes Fo from the same numbers and writes the olivine into the assemblage. Ford 1983 and
 * Putirka 2007 keep temperature-free terms in fields, so SetUp must run before Residual; the other
 * members defined here reread the melt at each trial.
 */
#include "models/minerals/olivine.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "core/assemblage.h"
#include "models/minerals/bychkov.h"
#include "models/minerals/nathan_vankirk.h"
#include "core/mole_conversions.h"
#include "core/program_state.h"
#include "core/solvers.h"
#include "models/minerals/olivine_additional.h"

namespace klv {

namespace {

// Olivine has two Mg-Fe sites for one Si, so those sites hold 2/3 of its cations. The value is
// both the target of the residuals and the total shared out in SetOlivineComposition.
constexpr double TwoThirds = 2.0 / 3.0;

void SetUpMember(TModel& Model, std::string_view Name, std::string_view ShortName, double Taccur) {
    SetUpMineralModel(Model, Name, ShortName, Taccur);
    SetOlivineCoverage(Model);
}

}  // namespace

// ---- shared pieces ------------------------------------------------------------------

void SetOlivineCoverage(TBaseModel& Model) {
    Model.Phases[phOlivine] = true;
    Model.Majors_Set[FullElementOfOxide(oSiO2)] = true;
    Model.Majors_Set[FullElementOfOxide(oFeO)] = true;
    Model.Majors_Set[FullElementOfOxide(oMgO)] = true;
    Model.Majors_Set[FullElementOfVolatile(vO)] = true;
}

// Works in cation fractions that sum to 1, then rescales to 100 g. Minor must be zero at SiO2, MgO
// and FeO: a value there would be counted in m and then overwritten. With Fo 0.9 and no minor
// cations, the fractions are Si 0.3333, Mg 0.6 and Fe 0.0667.
void SetOlivineComposition(TAssemblage& Assemblage, double Fo, const TAnalysisNumbers& Minor,
                           const TUndetermined& Determined) {
    TAnalysis a = NewAnalysis("", "");
    double m = 0.0;
    for (int i = 1; i <= ElementsNo; ++i) {
        m += Minor[i];
        a.Val[i] = Minor[i];
    }
    a.Val[oSiO2] = 1.0 / 3.0;
    a.Val[oMgO] = Fo * (TwoThirds - m);
    // Fe is the remainder, not a second product with 1 - Fo, so Mg, Fe and the minor cations fill
    // the 2/3 share whatever Fo is.
    a.Val[oFeO] = (TwoThirds - m) - a.Val[oMgO];

    double s = 0.0;
    // The mass of one mole of cations, with the oxygen bound to them. For pure forsterite s is
    // about 46.9 g, so the scale 100 / s is about 2.13.
    for (int i = 1; i <= ElementsNo; ++i) s += a.Val[i] * (Cation_AtWt[i] + Oxygen_per_Cation[i] * Volatile_AtWt[vO]);
    for (int i = 1; i <= ElementsNo; ++i) {
        a.Val[i] = a.Val[i] * 100.0 / s;
        // Uses the value just rescaled on the line above, so the two steps cannot be swapped. Pure
        // forsterite ends with about 1.42 mol Mg, 0.71 mol Si and 2.84 mol O in 100 g.
        a.Volatiles[vO].value += a.Val[i] * Oxygen_per_Cation[i];
    }
    for (int i = 1; i <= ElementsNo; ++i) a.Und[i] = !Determined[i];
    SetPhaseAnalysis(Assemblage, a, Phase_Names[phOlivine]);
}

void SetOlivineComposition(TAssemblage& Assemblage, double Fo, const TUndetermined& Determined) {
    TAnalysisNumbers none{};
    none.fill(0.0);
    SetOlivineComposition(Assemblage, Fo, none, Determined);
}

double TOlivinePartition::MinorSum() const {
    double m = 0.0;
    for (double v : minor) m += v;
    return m;
}

// Positive when the melt cannot fill the olivine sites at this temperature, negative when it
// overfills them. Terms of 0.5 for Mg and 0.1 for Fe leave 2/3 - 0.6 = 0.067. The minor cations
// lie outside factor, so a member that wants them scaled must do it in Partition.
double TOlivinePartition::Residual() const {
    return constant - factor * XFe * DFe - factor * XMg * DMg - MinorSum();
}

double TOlivinePartition::Fo() const { return DMg * XMg / (DMg * XMg + DFe * XFe); }

// ---- the composition call -------------------------------------------------------------

void TOlivineSolverModel::Get_Mineral_Composition(TAssemblage& Assemblage, double T, double& fo) {
    // The temperature is taken as given and is not checked against the liquidus. The result is
    // held by value, so replacing the olivine in the assemblage below cannot disturb it.
    const TOlivinePartition p = Partition(Assemblage, T, true);
    fo = p.Fo();
    SetOlivineComposition(Assemblage, fo, p.minor, Determined);
}

// ---- Ford et al. 1983 -----------------------------------------------------------------

TModelOlivine_Ford1983::TModelOlivine_Ford1983() {
    SetUpMember(*this, Name, ShortName, 0.0001);
    inUseDefault = true;
    inCalculations_MLA = true;
    pressure_allow = true;
    ElemLiq.fill(0.0);
}

// Reduces the melt to four numbers, so that ln D = a / T + b for Mg and for Fe. None of them
// depends on temperature, which lets the solver try many temperatures without converting the melt
// again.
void TModelOlivine_Ford1983::ReadMelt(const TAssemblage& Assemblage) {
    const int index = GetPhaseIndex(Assemblage, Phase_Names[phMelt]);
    if (index < 0)
        throw ERangeError("Range check error: the assemblage " + Assemblage.Name + " has no " +
                          std::string(Phase_Names[phMelt]) + " (melt index -1) in " + name);
    const TAnalysis& melt = Assemblage.Data[static_cast<std::size_t>(index)];
    // The conversion works in place, so it is done on a copy and the assemblage's melt keeps its
    // own form.
    ElemLiq = melt.Val;
    Conversions().atom_frac(ElemLiq, melt.Volatiles[vSminus].value);

    const double P = AssemblagePressure(Assemblage);
    // The pressure term vanishes at P = 1. At P = 10001 it adds 138.04 to the Mg slope and 355.72
    // to the Fe slope.
    aMgOl = 4896.7 + 0.013804 * (P - 1);
    aFeOl = 6515.1 + 0.035572 * (P - 1);

    const TAnalysisNumbers& C = ElemLiq;
    const double NM = C[oMgO] + C[oCaO] + C[oFeO] + C[oMnO] + C[oCr2O3];
    // The sum of these cations and the silica must be above zero, or the logarithm is not finite.
    // The terms in 1 - C are gentler: an absent oxide gives ln 1 = 0 and drops out, but its
    // fraction has to stay below 1.
    const double L1 = std::log(1.5 * NM);
    const double L2 = std::log(3 * C[oSiO2]);
    const double L3 = std::log(1 - C[oAl2O3]);
    const double L4 = std::log(1 - C[oFe2O3]);
    const double L5 = std::log(1 - C[oCaO]);
    const double L6 = std::log(1 - C[oNa2O] - C[oK2O]);
    const double L7 = std::log(1 - C[oTiO2]);
    const double L8 = std::log(1 - C[oP2O5]);
    bMgOl = -2.2008 - 1.4993 * L1 - 1.2674 * L2 + 2.2394 * L3 + 4.3926 * L4 - 1.5124 * L5 + 0.2268 * L6 +
            2.4709 * L7 + 4.5012 * L8;
    bFeOl = -4.325 - 0.94621 * L1 - 0.19957 * L2 + 1.4172 * L3 + 0.64833 * L4 + 0.18455 * L5 + 0.51707 * L6 +
            3.2151 * L7 + 1.1978 * L8;
}

TOlivinePartition TModelOlivine_Ford1983::FromFields(double T) const {
    TOlivinePartition p;
    p.XMg = ElemLiq[oMgO];
    p.XFe = ElemLiq[oFeO];
    p.DMg = std::exp(aMgOl / T + bMgOl);
    p.DFe = std::exp(aFeOl / T + bFeOl);
    return p;
}

// Residual ignores the assemblage it is given and reads the fields filled here, so they must
// belong to the melt being solved.
void TModelOlivine_Ford1983::SetUp(const TAssemblage& Assemblage) { ReadMelt(Assemblage); }

double TModelOlivine_Ford1983::Residual(const TAssemblage&, double T) {
    const double fe = ElemLiq[oFeO] * std::exp(aFeOl / T + bFeOl);
    const double mg = ElemLiq[oMgO] * std::exp(aMgOl / T + bMgOl);
    // The same three terms added without cancellation. Near the root fe + mg approaches 2/3, so
    // this stays near 4/3 while the residual goes to zero, giving a scale to judge that small
    // difference by.
    ResidualMagnitude = TwoThirds + fe + mg;
    return TwoThirds - fe - mg;
}

bool TModelOlivine_Ford1983::ResidualRisesWithT(const TAssemblage&, double Tlow) const {
    // 2/3 - X_Fe exp(a_Fe / T + b_Fe) - X_Mg exp(a_Mg / T + b_Mg), from the terms SetUp read.
    return RisingExpTerm(ElemLiq[oFeO], aFeOl, bFeOl, Tlow) && RisingExpTerm(ElemLiq[oMgO], aMgOl, bMgOl, Tlow);
}

TOlivinePartition TModelOlivine_Ford1983::Partition(const TAssemblage& Assemblage, double T, bool) {
    // Rereads the melt, so a composition call needs no earlier SetUp, but it also overwrites the
    // terms of a solve in progress.
    ReadMelt(Assemblage);
    return FromFields(T);
}

// ---- Putirka et al. 2007 ----------------------------------------------------------------

TModelOlivine_Putirka2007::TModelOlivine_Putirka2007() {
    SetUpMember(*this, Name, ShortName, 0.001);
    pressure_allow = true;
    h2o_allow = true;
    Tlow = 600.0;
}

void TModelOlivine_Putirka2007::ReadMelt(const TAssemblage& Assemblage) {
    const double PG = AssemblagePressure(Assemblage) / 10000;
    melt = MeltCopy(Assemblage);
    // Water is taken before atom_frac converts the melt in place, because the equations below want
    // it by weight.
    H2O = MeltH2O_wt(melt);
    Conversions().atom_frac(melt);
    const TAnalysisNumbers& C = melt.Val;
    // The field SiO2 holds a logarithm, not a silica content: it is zero at a cation fraction of
    // 1/3. NM and NF are logarithmic terms as well.
    SiO2 = std::log(3 * C[oSiO2]);
    NM = std::log(1.5 * (C[oMgO] + C[oFeO] + C[oCaO] + C[oMnO]));
    NF = 3.5 * std::log(1 - C[oAl2O3]) + 7 * std::log(1 - C[oTiO2]);
    aMg = 15294.6 + 1318.8 * PG + 2.4834 * PG * PG;
    AFe = 461.29 + 84.9 * PG + 0.588 * PG * PG;
    // FromFields subtracts bMg and bFe, so a positive term here lowers the coefficient. One more
    // unit of H2O adds 0.222 to bMg, which lowers ln D(Mg) by 0.222 / 2.8352 = 0.078, or D(Mg) by
    // about 7.5 percent.
    bMg = 8.048 + 0.222 * H2O + 0.5 * PG + 2.575 * SiO2 - 1.41 * NF + 2.097 * NM;
    bFe = 0.355 + 0.000893 * H2O + 0.04 * PG - 0.0523 * SiO2 - 0.0217 * NF - 0.00435 * NM;
}

TOlivinePartition TModelOlivine_Putirka2007::FromFields(double T) const {
    // The equation takes degrees Celsius and divides by them, so T must stay above 273.15 K. The
    // lower bound of 600 K set in SetUp keeps t at 326.85 or more.
    const double t = T - 273.15;
    TOlivinePartition p;
    p.XMg = melt.Val[oMgO];
    p.XFe = melt.Val[oFeO];
    p.DMg = std::exp((aMg / t - bMg) / 2.8352);
    p.DFe = std::exp((AFe / t - bFe) / 0.06986);
    return p;
}

void TModelOlivine_Putirka2007::SetUp(const TAssemblage& Assemblage) {
    Tmin = 600.0;
    Tmax = 2500.0;
    ReadMelt(Assemblage);
    // The bounds are restored on each SetUp, so a range set from outside does not survive into the
    // solve.
    Tlow = Tmin;
    Thigh = Tmax;
}

double TModelOlivine_Putirka2007::Residual(const TAssemblage&, double T) {
    const TOlivinePartition p = FromFields(T);
    // Equals TOlivinePartition::Residual for this member, since factor is 1 and there are no minor
    // cations.
    return TwoThirds - p.DMg * p.XMg - p.DFe * p.XFe;
}

TOlivinePartition TModelOlivine_Putirka2007::Partition(const TAssemblage& Assemblage, double T, bool) {
    ReadMelt(Assemblage);
    return FromFields(T);
}

// ---- Ariskin et al. 1993 ------------------------------------------------------------------

TModelOlivine_Ariskin1993::TModelOlivine_Ariskin1993() {
    SetUpMember(*this, Name, ShortName, 0.001);
    pressure_allow = true;
}

TOlivinePartition TModelOlivine_Ariskin1993::Partition(const TAssemblage& Assemblage, double T, bool) {
    TAnalysis melt = MeltCopy(Assemblage);
    // Taken before at_fr_aris changes the melt in place. Both oxides must be above zero for the
    // logarithm to be finite.
    const double L = std::log(melt.Val[oAl2O3] / melt.Val[oSiO2]);
    // About 0.01444 P, added equally to the Mg and Fe slopes. Pressure therefore moves the
    // liquidus but leaves Fo unchanged at a given temperature.
    const double q = 1.2 * 0.0239 * AssemblagePressure(Assemblage) / 1.986;
    Conversions().at_fr_aris(melt, name);
    TOlivinePartition p;
    // Here the bracketed sum times the square root of silica has to reach 1 at the liquidus, not
    // 2/3, so both defaults of the struct are replaced.
    p.constant = 1.0;
    p.factor = std::sqrt(melt.Val[oSiO2]);
    p.XMg = melt.Val[oMgO];
    p.XFe = melt.Val[oFeO];
    p.DMg = std::exp((5543 + q) / T - 2.32 + 0.21 * L);
    p.DFe = std::exp((6457 + q) / T - 4.22 + 0.084 * L);
    return p;
}

// ---- Langmuir et al. 1992 -------------------------------------------------------------------

TModelOlivine_Langmuir1992::TModelOlivine_Langmuir1992() {
    SetUpMember(*this, Name, ShortName, 0.001);
    pressure_allow = true;
}

TOlivinePartition TModelOlivine_Langmuir1992::Partition(const TAssemblage& Assemblage, double T, bool) {
    TMoleConversions& conv = Conversions();
    TAnalysis melt = MeltCopy(Assemblage);
    conv.atom_frac(melt);
    const double YNa = melt.Val[oNa2O];
    const double YK = melt.Val[oK2O];
    // Na and K are needed on one basis and Mg and Fe on another. The first conversion is undone
    // here because at_fr_wl starts from the atom form, as it does in Weaver & Langmuir 1990.
    conv.frac_atom(melt);
    conv.at_fr_wl(melt);
    const double lnDMg = 6929 / T - 3.27 + 1.1155e-5 * AssemblagePressure(Assemblage) + 3.4 * YNa + 6.31 * YK;
    TOlivinePartition p;
    p.XMg = melt.Val[oMgO];
    p.XFe = melt.Val[oFeO];
    p.DMg = std::exp(lnDMg);
    // Fixes D(Fe) at exp(-1.204), about 0.30, of D(Mg). Fo then depends on the melt alone and not
    // on temperature: equal Mg and Fe in the melt give 1 / 1.3 = 0.77.
    p.DFe = std::exp(lnDMg - 1.204);
    return p;
}

// ---- Weaver & Langmuir 1990 -------------------------------------------------------------------

TModelOlivine_Weaver_Langmuir1990::TModelOlivine_Weaver_Langmuir1990() { SetUpMember(*this, Name, ShortName, 0.001); }

TOlivinePartition TModelOlivine_Weaver_Langmuir1990::Partition(const TAssemblage& Assemblage, double T, bool) {
    TAnalysis melt = MeltCopy(Assemblage);
    Conversions().at_fr_wl(melt);
    TOlivinePartition p;
    p.XMg = melt.Val[oMgO];
    p.XFe = melt.Val[oFeO];
    // Neither coefficient depends on composition or pressure. At 1500 K they are about 4.49 for Mg
    // and 1.20 for Fe.
    p.DMg = std::exp(6252 / T - 2.666);
    p.DFe = std::exp(9740 / T - 6.311);
    return p;
}

// ---- Putirka 2005 (C-D) -------------------------------------------------------------------------

TModelOlivine_Putirka2005cd::TModelOlivine_Putirka2005cd() {
    SetUpMember(*this, Name, ShortName, 0.01);
    h2o_allow = true;
    // These bounds are 100 and 2500 degrees Celsius. They keep the divisor t in Partition well
    // away from zero.
    Tlow = 373.15;
    Thigh = 2773.15;
}

TOlivinePartition TModelOlivine_Putirka2005cd::Partition(const TAssemblage& Assemblage, double T, bool) {
    TMoleConversions& conv = Conversions();
    TAnalysis melt = MeltCopy(Assemblage);
    conv.atom_wt(melt);
    const double wSi = melt.Val[oSiO2];
    const double wNaK = melt.Val[oNa2O] + melt.Val[oK2O];
    // Turns the weight of hydrogen into the weight of water, as one H carries half an oxygen: 0.1
    // becomes 0.894. It has to be read while the melt is still in weight form, before wt_atom
    // below.
    const double w = melt.Volatiles[vH].value * (1.008 + 8) / 1.008;
    const double AFe = -3.25 + 0.028 * wSi + 0.052 * wNaK - 0.028 * w;
    // Water enters with the same coefficient as for Fe, so it lowers the liquidus without changing
    // Fo at a given temperature.
    const double AMg = -2.106 + 0.019 * wSi + 0.08 * wNaK - 0.028 * w;
    conv.wt_atom(melt);
    conv.atom_frac(melt);
    const double t = T - 273.15;
    TOlivinePartition p;
    p.XMg = melt.Val[oMgO];
    p.XFe = melt.Val[oFeO];
    p.DMg = std::exp(3063.2 / t + AMg);
    p.DFe = std::exp(2556.4 / t + AFe);
    return p;
}

// ---- Putirka 2005 (A-B) -------------------------------------------------------------------------

TModelOlivine_Putirka2005ab::TModelOlivine_Putirka2005ab() {
    SetUpMember(*this, Name, ShortName, 0.001);
    Tlow = 373.15;
    Thigh = 2773.15;
}

TOlivinePartition TModelOlivine_Putirka2005ab::Partition(const TAssemblage& Assemblage, double T, bool) {
    TAnalysis melt = MeltCopy(Assemblage);
    Conversions().atom_frac(melt);
    const double t = T - 273.15;
    TOlivinePartition p;
    p.XMg = melt.Val[oMgO];
    p.XFe = melt.Val[oFeO];
    // With no composition term, melts with equal Mg and Fe fractions share one liquidus, whatever
    // else they contain.
    p.DMg = std::exp(4490.5 / t - 2.02);
    p.DFe = std::exp(3793.3 / t - 2.66);
    return p;
}

// ---- Gaetani & Watson 2002 ------------------------------------------------------------------------

TModelOlivine_Gaetani_Watson2002::TModelOlivine_Gaetani_Watson2002() {
    SetUpMember(*this, Name, ShortName, 0.001);
    pressure_allow = true;
}

TOlivinePartition TModelOlivine_Gaetani_Watson2002::Partition(const TAssemblage& Assemblage, double T, bool) {
    TAnalysis melt = MeltCopy(Assemblage);
    Conversions().at_fr_ol_Gaet(melt);
    const TAnalysisNumbers& X = melt.Val;
    const double P = AssemblagePressure(Assemblage);
    const double Si = X[oSiO2], Al = X[oAl2O3], Mg = X[oMgO], Fe = X[oFeO];
    // Sums the partners of Mg and so includes Fe but not Mg itself; SFe below is the mirror image.
    // Swapping them would count an element against itself.
    const double SMg = X[oTiO2] + X[oCr2O3] + Fe + X[oMnO] + X[oCaO];
    const double SFe = X[oTiO2] + X[oCr2O3] + Mg + X[oMnO] + X[oCaO];
    const double NaK = X[oNa2O] + X[oK2O];
    // The products Si Al, Si NaK and NaK Al carry the same coefficients here and in AFe, so they
    // cancel in the ratio of the coefficients and do not affect Fo. Pressure lowers AMg and raises
    // AFe, which lowers Fo.
    const double AMg = 1379.3 - 0.00809 * (P - 1) + 7377.7 * Si * (1 - Mg) + 3854.1 * SMg * (1 - Mg) +
                       8546.9 * Al * (1 - Mg) + 11470.1 * NaK * (1 - Mg) - 11614.0 * Si * SMg -
                       14006.4 * Si * Al - 12233.1 * Si * NaK + 9927.2 * SMg * Al - 3087.1 * SMg * NaK -
                       8048.5 * NaK * Al;
    const double AFe = 3826.4 + 0.01546 * (P - 1) + 4682.9 * Si * (1 - Fe) - 1330.6 * SFe * (1 - Fe) +
                       2450.1 * Al * (1 - Fe) + 5933.8 * NaK * (1 - Fe) - 11905.8 * Si * SFe -
                       14006.4 * Si * Al - 12233.1 * Si * NaK + 9046.2 * SFe * Al - 3150.4 * SFe * NaK -
                       8048.5 * NaK * Al;
    TOlivinePartition p;
    p.XMg = Mg;
    p.XFe = Fe;
    // The ln T term works against AMg / T, so D(Mg) falls with heating only below T = AMg /
    // 2.8095. For AMg = 6000 that is about 2136 K.
    p.DMg = std::exp(AMg / T - 22.1733 + 2.8095 * std::log(T));
    p.DFe = std::exp(AFe / T + 0.12445 - 0.3372 * std::log(T));
    return p;
}

// ---- Nielsen 1988 -----------------------------------------------------------------------------------

TModelOlivine_Nielsen1988::TModelOlivine_Nielsen1988() {
    SetUpMember(*this, Name, ShortName, 0.001);
    // Adds the four oxides that Partition fills in minor; otherwise SetOlivineComposition would
    // flag their values as undetermined.
    Determined = OxideSet({oSiO2, oTiO2, oFeO, oMnO, oMgO, oCaO, oCr2O3});
}

TOlivinePartition TModelOlivine_Nielsen1988::Partition(const TAssemblage& Assemblage, double T, bool) {
    TAnalysis melt = MeltCopy(Assemblage);
    const double Fe2 = melt.Val[oFeO], Fe3 = melt.Val[oFe2O3];
    // std::min keeps a not-a-number ratio (a melt without iron).
    const double rho = std::min(51 - 50 * Fe2 / (Fe2 + Fe3), 5.0);
    Conversions().at_fr_aris(melt, name);
    const TAnalysisNumbers& X = melt.Val;
    TOlivinePartition p;
    p.factor = std::sqrt(X[oSiO2]);
    p.XMg = X[oMgO];
    p.XFe = X[oFeO];
    p.DMg = std::exp(5511 / T - 2.96);
    p.DFe = std::exp(5609 / T - 4.22);
    p.minor.fill(0.0);
    p.minor[oMnO] = X[oMnO] * std::exp(8655 / T - 6.5);
    // Division by rho means a more oxidised melt puts less Cr into the olivine, down to a fifth.
    p.minor[oCr2O3] = X[oCr2O3] * std::exp(9242 / T - 5.47) / rho;
    p.minor[oTiO2] = 0.018 * X[oTiO2];
    // A constant, so the olivine receives this Ca even from a melt without CaO. Like the other
    // minor cations, it takes room from Mg and Fe in the 2/3 share.
    p.minor[oCaO] = 0.002;
    return p;
}

// ---- Ariskin et al. 1986 -----------------------------------------------------------------------------

TModelOlivine_Ariskin1986::TModelOlivine_Ariskin1986() { SetUpMember(*this, Name, ShortName, 0.001); }

TOlivinePartition TModelOlivine_Ariskin1986::Partition(const TAssemblage& Assemblage, double T, bool) {
    TAnalysis melt = MeltCopy(Assemblage);
    const double r = melt.Val[oAl2O3] / melt.Val[oSiO2];
    Conversions().at_fr_aris(melt, name);
    TOlivinePartition p;
    p.constant = 1.0;
    // The second part is the fourth root of Al2O3 / SiO2, taken from the melt before conversion: a
    // ratio of 0.0625 gives 0.5. Without alumina the factor is zero, so the residual stays at 1
    // and has no root.
    p.factor = std::sqrt(melt.Val[oSiO2]) * std::exp(0.25 * std::log(r));
    p.XMg = melt.Val[oMgO];
    p.XFe = melt.Val[oFeO];
    p.DMg = std::exp(5945 / T - 2.56);
    p.DFe = std::exp(7139 / T - 4.5);
    return p;
}

// ---- Nielsen 1985 -----------------------------------------------------------------------------------

TModelOlivine_Nielsen1985::TModelOlivine_Nielsen1985() {
    SetUpMember(*this, Name, ShortName, 0.001);
    Determined = OxideSet({oSiO2, oFeO, oMnO, oMgO});
}

TOlivinePartition TModelOlivine_Nielsen1985::Partition(const TAssemblage& Assemblage, double T, bool) {
    TAnalysis melt = MeltCopy(Assemblage);
    Conversions().at_fr_aris(melt, name);
    const TAnalysisNumbers& X = melt.Val;
    TOlivinePartition p;
    p.factor = std::sqrt(X[oSiO2]);
    p.XMg = X[oMgO];
    p.XFe = X[oFeO];
    p.DMg = std::exp(6700 / T - 3.73);
    p.DFe = std::exp(6874 / T - 4.97);
    p.minor.fill(0.0);
    // Carries the square root of silica itself, because Residual does not apply factor to the
    // minor cations.
    p.minor[oMnO] = std::sqrt(X[oSiO2]) * X[oMnO] * std::exp(9091 / T - 6.7);
    return p;
}

// ---- Sobolev & Slutsky 1984 ------------------------------------------------------------------------

TModelOlivine_Sobolev_Slutsky1984::TModelOlivine_Sobolev_Slutsky1984() {
    SetUpMember(*this, Name, ShortName, 0.001);
    pressure_allow = true;
}

TOlivinePartition TModelOlivine_Sobolev_Slutsky1984::Partition(const TAssemblage& Assemblage, double T, bool) {
    TAnalysis melt = MeltCopy(Assemblage);
    Conversions().atom_frac(melt);
    const double P = AssemblagePressure(Assemblage);
    TOlivinePartition p;
    p.XMg = melt.Val[oMgO];
    p.XFe = melt.Val[oFeO];
    // Pressure acts directly on ln D and more strongly for Mg. At P = 10000 it adds 0.132 here and
    // 0.062 for Fe, so Fo rises with pressure at a given temperature.
    p.DMg = std::exp(7348 / T - 3.464 + 0.0132 * P / 1000);
    p.DFe = std::exp(5150 / T - 3.158 + 0.0062 * P / 1000);
    return p;
}

// ---- Roeder & Emslie 1970 --------------------------------------------------------------------------

TModelOlivine_Roedder_Emslie1970::TModelOlivine_Roedder_Emslie1970() { SetUpMember(*this, Name, ShortName, 0.001); }

TOlivinePartition TModelOlivine_Roedder_Emslie1970::Partition(const TAssemblage& Assemblage, double T,
                                                              bool Composition) {
    TMoleConversions& conv = Conversions();
    TAnalysis melt = MeltCopy(Assemblage);
    // Oxide mole fractions; the composition call converts in the other order,
    // which leaves the ratio of MgO to FeO the same.
    if (Composition) {
        conv.atom_frac(melt);
        conv.atom_mol(melt.Val);
    } else {
        conv.atom_mol(melt.Val);
        conv.atom_frac(melt);
    }
    TOlivinePartition p;
    p.XMg = melt.Val[oMgO];
    p.XFe = melt.Val[oFeO];
    p.DMg = std::exp(8612 / T - 4.306);
    p.DFe = std::exp(9005 / T - 5.756);
    return p;
}

// ---- the set ------------------------------------------------------------------------------------------

TModelOlivine::TModelOlivine()
    : TSetOfModels(std::string(Phase_Names[phOlivine]), std::string(Phase_ShortNames[phOlivine])) {
    // The members take their places in the order of these calls. This first one is the member
    // whose constructor above sets inUseDefault.
    emplace<TModelOlivine_Ford1983>();
    emplace<TModelOlivine_Putirka2007>();
    emplace<TModelOlivine_Herzberg_OHara2002>();
    emplace<TModelOlivine_Danyushevsky2001>();
    emplace<TModelOlivine_Ariskin1993>();
    emplace<TModelOlivine_Beattie1993>();
    emplace<TModelOlivine_Langmuir1992>();
    emplace<TModelOlivine_Weaver_Langmuir1990>();
    emplace<TModelOlivine_Putirka2008>();
    emplace<TModelOlivine_Putirka2005cd>();
    emplace<TModelOlivine_Putirka2005ab>();
    emplace<TModelOlivine_Gaetani_Watson2002>();
    emplace<TModelOlivine_Nielsen1988>();
    emplace<TModelOlivine_Ariskin1986>();
    emplace<TModelOlivine_Nielsen1985>();
    emplace<TModelOlivine_Sobolev_Slutsky1984>();
    emplace<TModelOlivine_Nathan1978>();
    emplace<TModelOlivine_Roedder_Emslie1970>();
    emplace<TModelOlivine_Bychkov2023>();
}

}  // namespace klv
