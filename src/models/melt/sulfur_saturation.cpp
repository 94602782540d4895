/*
 * Turns a melt's composition, temperature and pressure into the sulfur it holds at saturation, by
 * one published fit per model. A fit usually takes the melt from the assemblage, puts it on the
 * basis of its calibration (cation or oxide fractions, with or without hydrogen), evaluates a
 * logarithm of the sulfur content and converts that to atoms per 100 g. Two routes lead back to
 * atoms: ppm by weight, or a mole fraction that needs the mole sum of the same basis. Smythe, Ding
 * and Wallace first obtain a sulfide liquid, which can set the chosen sulfide model as a side
 * effect. Wallace also reads the current oxygen fugacity from program state.
 */
#include "models/melt/sulfur_saturation.h"

#include <cmath>
#include <typeinfo>

#include "core/assemblage.h"
#include "core/checked_array.h"
#include "core/model_registry.h"
#include "core/mole_conversions.h"
#include "core/number_utils.h"
#include "core/program_state.h"
#include "models/melt/fluid_saturation.h"
#include "models/minerals/sulfide.h"

namespace klv {

namespace {

constexpr int tNi = 7, tCu = 8;
constexpr double S_AtWt = 32.06;  // Volatile_AtWt of sulfur

double Vol(const TAnalysis& a, int v) { return a.Volatiles[v].value; }
double Trc(const TAnalysis& a, int t) { return a.Trace_elements[t].value; }

// The melt: the last "Melt" entry; an assemblage without one is a range error.
const TAnalysis& Melt(const TAssemblage& Assemblage) {
    // The reference returned below points into Assemblage.Data, so it holds only while that vector
    // is left alone. Callers keep using it after SulfideLiquid, which therefore lets models write
    // to a copy only.
    const int k = GetPhaseIndex(Assemblage, Phase_Names[phMelt]);
    if (k < 0) ThrowRangeError(k, 0, static_cast<long>(Assemblage.Data.size()) - 1);
    return Assemblage.Data[static_cast<std::size_t>(k)];
}

void SetUp(TModel& m, std::string_view name, std::string_view shortName, TModel_type type) {
    m.name = name;
    m.nameShort = shortName;
    m.type_id = type;
    m.pressure_allow = true;
    // The sulfate model keeps whatever threshold TModel gives it, since the factor belongs to
    // sulfide redissolution alone.
    if (type == TModel_type::S_Saturation) m.Sulfide_Dissolution_Threshold = SulfideModel_DissolutionThreshold;
}

// Expects atoms, where each Fe3+ becomes one Fe2+. In moles of Fe2O3 the same addition would lose
// half of the ferric iron, so FractionsWithWater calls this before atom_mol.
void IronAsFeO(TAnalysis& a) {
    a.Val[oFeO] += a.Val[oFe2O3];
    a.Val[oFe2O3] = 0;
}

double SumOf(const TAnalysisNumbers& x) {
    double s = 0;
    for (int i = 1; i <= ElementsNo; ++i) s += x[i];
    return s;
}

// Oxide moles and H, each divided by their common sum; Sigma receives the sum
// of the oxide moles and X_H2O the H share.
TAnalysisNumbers FractionsWithWater(TAnalysis m, bool ironAsFeO, double& Sigma, double& X_H2O) {
    if (ironAsFeO) IronAsFeO(m);
    SaturationConversions().atom_mol(m.Val);
    Sigma = SumOf(m.Val);
    const double H = Vol(m, vH);
    TAnalysisNumbers x = m.Val;
    // Hydrogen is in the divisor, so the oxide fractions and X_H2O add up to 1. A caller that
    // turns a mole fraction of sulfur back into atoms must pass Sigma + H, not Sigma alone.
    for (int i = 1; i <= ElementsNo; ++i) x[i] /= Sigma + H;
    X_H2O = H / (Sigma + H);
    return x;
}

// Oxide moles, then fractions by atom_frac (sulfide sulfur taken off FeO);
// Sigma receives the sum of the oxide moles.
TAnalysisNumbers OxideFractions(TAnalysis m, double& Sigma) {
    SaturationConversions().atom_mol(m.Val);
    // Taken before atom_frac, which overwrites m.Val with fractions; after that the number of
    // moles in 100 g of melt could no longer be found.
    Sigma = SumOf(m.Val);
    SaturationConversions().atom_frac(m);
    return m.Val;
}

// Cation fractions by atom_frac.
TAnalysisNumbers CationFractions(TAnalysis m) {
    SaturationConversions().atom_frac(m);
    return m.Val;
}

// S in atoms from ln S(ppm).
double FromPpm(double L) { return std::exp(L) / 10000.0 / S_AtWt; }

// S in atoms from a mole fraction E of sulfur among Sigma moles. A fraction of
// 1 or more is a melt of sulfur alone: the melt never saturates.
double FromMoleFraction(double E, double Sigma) {
    // The cap is 100 g of sulfur, 100 / 32.06 = 3.119 atoms. The test also keeps the division
    // below from reaching zero or turning negative, and it catches an infinite E.
    if (E >= 1.0) return 100.0 / S_AtWt;
    // Solves E = S / (S + Sigma) for S. With Sigma = 1.6 and E = 0.002, S = 0.0032 / 0.998 =
    // 0.003206 atoms, or about 1030 ppm.
    return E * Sigma / (1.0 - E);
}

// The run's chosen sulfide-composition model; when none is chosen (or
// ReplaceFeS and it is "Fe Sulfide"), the default member of the sulfide set,
// which then stays chosen.
TModel& SulfideModel(bool ReplaceFeS) {
    // A reference to the table's own pointer, so the assignment below changes the choice for later
    // callers too.
    TModel*& chosen = Calc_Fractionation_Models[phSulfide];
    if (chosen == nullptr || (ReplaceFeS && chosen->name == TModelSulfide_FeS::Name)) {
        TModel* found = nullptr;
        // The loop does not stop at a match: if several members are marked as default, the last
        // one is taken.
        for (const auto& member : PhaseModels(phSulfide).models())
            if (member->inUseDefault)
                if (auto* m = dynamic_cast<TModel*>(member.get())) found = m;
        if (found) chosen = found;
    }
    // Reached with null only when nothing was chosen and the set has no default. A chosen "Fe
    // Sulfide" that finds no replacement is kept and used.
    if (chosen == nullptr)
        RaiseFatalError("No model of the sulfide composition is available to the sulfide saturation models.\r"
                        "Calculation aborted");
    return *chosen;
}

// The sulfide liquid in equilibrium with the melt at T: whether the model
// gave one, its Fe (FeO place), Ni and Cu, and the model's composition
// parameter.
struct TSulfideLiquid {
    bool Present = false;
    double FeO = 0, Ni = 0, Cu = 0;
    double Param = 0;
    // a_FeS = FeO/(Ni + Cu + FeO) of the sulfide.
    double aFeS() const { return FeO / (Ni + Cu + FeO); }
};

// Gives the sulfide in one of two ways, by a direct formula for the O'Neill model or by running
// the chosen model on a copy. Present stays false when the model stores no sulfide; FeO, Ni and Cu
// are then 0 and aFeS() would be 0 / 0, so callers test Present first.
TSulfideLiquid SulfideLiquid(const TAssemblage& Assemblage, const TAnalysis& Melt, double T, bool ReplaceFeS) {
    TModel& model = SulfideModel(ReplaceFeS);
    TSulfideLiquid liquid;
    // The comparison is exact: a class derived from TModelSulfide_ONeill2021 goes the general way
    // below, where its own Get_Mineral_Composition is used. It also makes the static_cast valid.
    if (typeid(model) == typeid(TModelSulfide_ONeill2021)) {
        // A closed form of the melt alone: the same numbers the model would
        // store in a copy of the assemblage, without the copy.
        const TModelSulfide_ONeill2021::TSulfide s =
            static_cast<const TModelSulfide_ONeill2021&>(model).SulfideOf(Melt, Assemblage.Name);
        liquid.Present = true;
        liquid.FeO = s.Fe;
        liquid.Ni = s.Ni;
        liquid.Cu = s.Cu;
        liquid.Param = s.FeN;
        return liquid;
    }
    // Any other model stores its sulfide: in a copy, so that the assemblage
    // is left as it came.
    TAssemblage copy;
    CopyAssemblage(copy, Assemblage);
    // Param is filled by this call even if no sulfide entry is found afterwards, so it can carry a
    // value while Present is false.
    model.Get_Mineral_Composition(copy, T, liquid.Param);
    const int k = GetPhaseIndex(copy, Phase_Names[phSulfide]);
    if (k >= 0) {
        const TAnalysis& s = copy.Data[static_cast<std::size_t>(k)];
        liquid.Present = true;
        liquid.FeO = s.Val[oFeO];
        liquid.Ni = Trc(s, tNi);
        liquid.Cu = Trc(s, tCu);
    }
    return liquid;
}

}  // namespace

// ---- Smythe et al. 2017 --------------------------------------------------------------------

TModelSaturation_Smythe2017::TModelSaturation_Smythe2017() {
    SetUp(*this, Smythe2017_Name, Smythe2017_Short, TModel_type::S_Saturation);
    inUseDefault = true;
}

void TModelSaturation_Smythe2017::getMeltS(const TAssemblage& Assemblage, double T, double P, double& S) {
    S = 0;
    const TAnalysis& melt = Melt(Assemblage);
    // With Ni or Cu in the melt, a chosen "Fe Sulfide" model is exchanged for the set's default,
    // so that these metals can lower a_FeS. Without them the chosen model stays.
    const bool hasNiCu = Trc(melt, tNi) > 0 || Trc(melt, tCu) > 0;
    const TSulfideLiquid liquid = SulfideLiquid(Assemblage, melt, T, hasNiCu);

    // Cation fractions with hydrogen, no sulfide correction.
    const double H = Vol(melt, vH);
    // The melt is already in atoms, so dividing by all atoms plus H gives cation fractions
    // directly. Ferric iron counts in the sum but has no term of its own in the fit.
    const double sum = SumOf(melt.Val) + H;
    auto X = [&](int i) { return melt.Val[i] / sum; };
    const double X_H = H / sum;
    const double X_Fe2 = X(oFeO);
    double L = 9.087 + (122175 - 80.28 * T + 8.474 * T * std::log(T)) / (8.314 * T) +
               (-27561 * X(oSiO2) - 11220 * X(oTiO2) - 18450 * X(oAl2O3) - 13970 * X(oMgO) - 7831 * X(oCaO) -
                34274 * X_Fe2 - 13247 * X(oNa2O) - 29015 * X(oK2O) - 17495 * X_H + 116568 * X(oSiO2) * X_Fe2) /
                   T -
               269.4 * (P / 10) / T;
    // Skipped for a melt without FeO, where the logarithm would be minus infinity and S infinite.
    if (X_Fe2 > 0) L -= std::log(X_Fe2);
    // A sulfide with FeO 0.90, Ni 0.06 and Cu 0.04 has a_FeS = 0.9, which adds ln 0.9 = -0.105 and
    // lowers S by 10%. With no sulfide the term is left out, the same as a_FeS = 1.
    if (liquid.Present && liquid.FeO > 0) L += std::log(liquid.aFeS());
    // L = 0 is 1 ppm; a fit at or below that leaves S at the 0 set on entry.
    if (L > 0) S = FromPpm(L);
}

// ---- O'Neill 2021 --------------------------------------------------------------------------

TModelSaturation_ONeill2021::TModelSaturation_ONeill2021() {
    SetUp(*this, ONeill2021S_Name, ONeill2021S_Short, TModel_type::S_Saturation);
}

void TModelSaturation_ONeill2021::getMeltS(const TAssemblage& Assemblage, double T, double P, double& S) {
    const TAnalysis& melt = Melt(Assemblage);
    // The analysis holds atoms per 100 g, so atomic weight gives wt% for FeO, and the further
    // factor 10000 gives ppm for Ni and Cu. The coefficients of A below need just these mixed
    // units.
    const double FeO_wt = melt.Val[oFeO] * 71.85;
    const double Ni = Trc(melt, tNi) * 58.69 * 10000;
    const double Cu = Trc(melt, tCu) * 63.55 * 10000;
    const TAnalysisNumbers X = CationFractions(melt);
    const double F = X[oFe2O3] + X[oFeO] + X[oMnO];
    const double XFe = X[oFeO];
    const double lnC = 8.77 - 23590 / T +
                       (1673 / T) * (6.7 * (X[oNa2O] + X[oK2O]) + 4.9 * X[oMgO] + 8.1 * X[oCaO] + 8.9 * F +
                                     5 * X[oTiO2] + 1.8 * X[oAl2O3] - 22.2 * X[oTiO2] * F + 7.2 * F * X[oSiO2]) -
                       2.06 * Erf(-7.2 * F);
    // Exchange energy over RT plus the pressure term. T is in K and P / 10 turns kbar into GPa.
    const double G = (137778 - 91.666 * T + 8.474 * T * std::log(T)) / (8.31441 * T) +
                     (-291 * (P / 10) + 351 * Erf(P / 10)) / T;
    // Ni and Cu of the sulfide are estimated from the melt here, so no sulfide model is asked.
    // With 10 wt% FeO, 200 ppm Ni and 100 ppm Cu the divisor is 1 + 0.26 + 0.25 = 1.51, which
    // lowers S by a third. FeO must be above 0 for this division and for the logarithm in Gamma.
    const double A = std::log((1 - XFe) / (1 + 0.013 * Ni / FeO_wt + 0.025 * Cu / FeO_wt));
    // The logarithm of the FeO activity: ln XFe plus interaction terms that fade as XFe nears 1.
    // It is subtracted below, because FeO held more loosely by the melt favours sulfide and so
    // lowers S.
    const double Gamma =
        std::log(XFe) + ((1 - XFe) * (1 - XFe) *
                             (28870 - 14710 * X[oMgO] + 1960 * X[oCaO] + 43300 * X[oNa2O] + 95380 * X[oK2O] -
                              76880 * X[oTiO2]) +
                         (1 - XFe) * (-62190 * X[oSiO2] + 31520 * X[oSiO2] * X[oSiO2])) /
                            (8.31441 * T);
    S = FromPpm(lnC + G + A - Gamma);
}

// ---- Ding et al. 2018 ----------------------------------------------------------------------

TModelSaturation_Ding2018::TModelSaturation_Ding2018() {
    SetUp(*this, Ding2018_Name, Ding2018_Short, TModel_type::S_Saturation);
}

void TModelSaturation_Ding2018::getMeltS(const TAssemblage& Assemblage, double T, double P, double& S) {
    S = 0;
    const TAnalysis& melt = Melt(Assemblage);
    const TSulfideLiquid liquid = SulfideLiquid(Assemblage, melt, T, false);
    // The model's parameter serves as h unless the sulfide itself brings Ni, which then replaces
    // it as wt% (atoms times 58.69).
    double h = liquid.Param;
    const TAnalysisNumbers X = CationFractions(melt);
    const double L = 12.1002381735966 - 4951.22051711387 / T - 273.484476365894 * (P / 10) / T -
                     3.64386507307915 * X[oSiO2] + 4.02527184950489 * X[oTiO2] - 3.93600020247686 * X[oAl2O3] +
                     4.17363260858042 * X[oCaO] + 5.57489267822404 * X[oFeO] -
                     40.6776384099725 * X[oTiO2] * X[oFeO];
    if (liquid.Present && liquid.Ni > 0) h = liquid.Ni * 58.69;
    if (L > 0) S = FromPpm(L);
    // The divisor is 1.001 at h = 8.5, so S passes the threshold almost without a step; at h = 20
    // it is 0.52 - 0.218 + 1 = 1.302. The condition matters because below about 8.4 the same
    // polynomial is under 1 and would raise S.
    if (h > 8.5) S /= 0.0013 * h * h - 0.0109 * h + 1;
}

// ---- Fortin et al. 2015 --------------------------------------------------------------------

TModelSaturation_Fortin2015::TModelSaturation_Fortin2015() {
    SetUp(*this, Fortin2015_Name, Fortin2015_Short, TModel_type::S_Saturation);
    h2o_allow = true;
}

void TModelSaturation_Fortin2015::getMeltS(const TAssemblage& Assemblage, double T, double P, double& S) {
    double Sigma = 0, X_H = 0;
    // Sigma is filled but not needed, as this fit gives ppm by weight and not a mole fraction.
    const TAnalysisNumbers X = FractionsWithWater(Melt(Assemblage), true, Sigma, X_H);
    const double L = 34.784 - 5772.3 / T - 346.54 * (P / 10) / T - 25.499 * X[oSiO2] - 18.344 * X[oTiO2] -
                     27.381 * X[oAl2O3] - 17.275 * X[oFeO] - 22.398 * X[oMgO] - 20.378 * X[oCaO] -
                     18.954 * X[oNa2O] - 32.194 * X[oK2O] - 20.393 * X_H;
    S = FromPpm(L);
}

// ---- Li & Ripley 2009 ----------------------------------------------------------------------

TModelSaturation_Li2009::TModelSaturation_Li2009() {
    SetUp(*this, Li2009_Name, Li2009_Short, TModel_type::S_Saturation);
}

void TModelSaturation_Li2009::getMeltS(const TAssemblage& Assemblage, double T, double P, double& S) {
    const TAnalysis& melt = Melt(Assemblage);
    double Sigma = 0, X_H2O = 0;
    const TAnalysisNumbers X = FractionsWithWater(melt, false, Sigma, X_H2O);
    const double lnE = -4740 / T - 1.76 - 0.021 * P - 3.192 * X[oSiO2] + 2.565 * X[oTiO2] + 2.709 * X[oCaO] +
                       5.559 * X[oFeO] - 3.049 * X_H2O;
    // The H of the unchanged melt is the same H that FractionsWithWater put in its divisor, so E
    // and this sum share one basis.
    S = FromMoleFraction(std::exp(lnE), Sigma + Vol(melt, vH));
}

// ---- Li & Ripley 2005 ----------------------------------------------------------------------

TModelSaturation_Li2005::TModelSaturation_Li2005() {
    SetUp(*this, Li2005_Name, Li2005_Short, TModel_type::S_Saturation);
}

void TModelSaturation_Li2005::getMeltS(const TAssemblage& Assemblage, double T, double P, double& S) {
    double Sigma = 0;
    const TAnalysisNumbers X = OxideFractions(Melt(Assemblage), Sigma);
    // P stays in kbar, unlike in the ppm fits. An FeO fraction of 0 makes lnE plus infinity, and
    // FromMoleFraction then answers with its cap, so a melt without iron never saturates.
    const double lnE = 1.229 - 7400 / T - 0.021 * P - 0.311 * std::log(X[oFeO]) - 6.166 * X[oSiO2] -
                       9.153 * (X[oNa2O] + X[oK2O]) - 1.914 * X[oMgO] + 6.594 * X[oFeO];
    S = FromMoleFraction(std::exp(lnE), Sigma);
}

// ---- Wallace & Carmichael 1992 -------------------------------------------------------------

TModelSaturation_Wallace1992::TModelSaturation_Wallace1992() {
    SetUp(*this, Wallace1992_Name, Wallace1992_Short, TModel_type::S_Saturation);
}

void TModelSaturation_Wallace1992::getMeltS(const TAssemblage& Assemblage, double T, double, double& S) {
    S = 0;
    double Sigma = 0;
    const TAnalysis& melt = Melt(Assemblage);
    const TAnalysisNumbers X = OxideFractions(melt, Sigma);
    // Log10 of the oxygen fugacity, read from program state and not from the arguments: it must be
    // set for this melt before the call.
    const double lambda = Current_LgfO2;
    const double r = std::exp(1.0449 * (6099.2373 / T - 2.3308 + 0.1719 * lambda - 4.0247 * X[oSiO2] +
                                        3.2556 * X[oFeO] + 10.2634 * (X[oNa2O] + X[oK2O])));
    const TSulfideLiquid liquid = SulfideLiquid(Assemblage, melt, T, false);
    // Without a sulfide from the model, pure FeS is assumed.
    const double a = liquid.Present ? liquid.aFeS() : 1.0;
    const double K = std::pow(10.0, -6471.7 / T + 0.706);
    // The square root of fS2 from the exchange FeO + 1/2 S2 = FeS + 1/2 O2, with K its constant
    // and r in the place of the FeO activity.
    const double q = a * std::sqrt(std::pow(10.0, lambda)) / K / r;
    // The factor ln 10 turns lambda into a natural logarithm. At fixed composition and a, one more
    // log unit of fO2 changes lnE by 0.691 - 0.412 - 0.108 = 0.171 (through q, the direct term and
    // r), so E grows by about 19%. Each Fe2O3 counts twice because it holds two Fe.
    const double lnE = 0.3 * std::log(q * q) - 0.179 * lambda * std::log(10.0) + 0.388 * std::log(X[oFeO]) -
                       17500 / T + 0.744 + 1.56 * X[oSiO2] + 8.69 * (X[oFeO] + 2 * X[oFe2O3]) + 8.07 * X[oCaO] +
                       6.37 * (X[oNa2O] + X[oK2O]);
    S = FromMoleFraction(std::exp(lnE), Sigma);
}

// ---- No S saturation -----------------------------------------------------------------------

TModelSaturation_No_S_Saturation::TModelSaturation_No_S_Saturation() {
    SetUp(*this, NoSSaturation_Name, NoSSaturation_Short, TModel_type::S_Saturation);
}

void TModelSaturation_No_S_Saturation::getMeltS(const TAssemblage&, double, double, double& S) {
    // About 3.119 atoms, the same cap that FromMoleFraction gives.
    S = 100.0 / S_AtWt;
}

// ---- Zajacz & Tsay 2019 --------------------------------------------------------------------

TModelSaturation_Zajacz2019::TModelSaturation_Zajacz2019() {
    // The different type keeps this model out of the sulfide group, so it can be a default beside
    // Smythe et al. 2017.
    SetUp(*this, Zajacz2019_Name, Zajacz2019_Short, TModel_type::SO3_Saturation);
    inUseDefault = true;
}

void TModelSaturation_Zajacz2019::getMeltS(const TAssemblage& Assemblage, double T, double, double& S) {
    const TAnalysis& melt = Melt(Assemblage);
    double Sigma = 0, X_H2O = 0;
    const TAnalysisNumbers X = FractionsWithWater(melt, true, Sigma, X_H2O);
    const double Si = X[oSiO2], Al = X[oAl2O3], Ca = X[oCaO], Mg = X[oMgO], Fe = X[oFeO], Na = X[oNa2O],
                 K = X[oK2O];
    // With Si 0.5, Al 0.1, Ca, Mg and Fe 0.1 each and Na + K 0.05, t = 2 * 0.25 / 0.7 = 0.714. A
    // melt with more Al than modifiers would give a negative t and is held at 0.
    double t = 2 * (Na + K + Ca + Mg + Fe - Al) / (Si + 2 * Al);
    if (t < 0) t = 0;
    // Both branches are zero where K + Na + Ca equals Al, so u has no jump there, and neither is
    // negative. In the example above u = 3.11 * 0.05 = 0.156.
    const double u = K + Na + Ca > Al ? 3.11 * (K + Na + Ca - Al) : 1.54 * (Al - K - Na - Ca);
    const double C = (u + 251 * Ca * Ca + 57 * Mg * Mg + 154 * Fe * Fe) / (Si + 2 * Al) / (1 + 4.8 * t);
    // Dividing by Ca expresses the solubility product of anhydrite: more CaO, less sulfate at a
    // given product. As Ca goes to 0 with C above 0, E passes 1 and the cap of FromMoleFraction
    // applies.
    const double E =
        std::exp(0.079 + 1.226 * std::log(C * std::exp(-7890 / T) * (X_H2O * (2.09 - 1.65 * t) + 0.42 * t + 0.23))) /
        Ca;
    S = FromMoleFraction(E, Sigma + Vol(melt, vH));
}

// The sulfate model is not added here. Of these eight only Smythe et al. 2017 marks itself as
// default.
void AddSulfideSaturationModels(TSetOfModels& Set) {
    Set.emplace<TModelSaturation_Smythe2017>();
    Set.emplace<TModelSaturation_ONeill2021>();
    Set.emplace<TModelSaturation_Ding2018>();
    Set.emplace<TModelSaturation_Fortin2015>();
    Set.emplace<TModelSaturation_Li2009>();
    Set.emplace<TModelSaturation_Li2005>();
    Set.emplace<TModelSaturation_Wallace1992>();
    Set.emplace<TModelSaturation_No_S_Saturation>();
}

}  // namespace klv
