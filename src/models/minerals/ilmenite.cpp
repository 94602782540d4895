/*
 * Computes the liquidus temperature and the composition of oxide minerals from the melt, in two
 * forms that both look for the temperature where a residual reaches zero. The redox-dependent form
 * reads the melt in SetUp, turns it into an oxygen fugacity and crystal cations at each trial
 * temperature, and can leave that fugacity in Current_LgfO2, which its composition step picks up;
 * the liquidus therefore has to be solved first for the same melt. The Nielsen form needs no
 * fugacity, and its composition step converts the melt afresh, so it does not depend on a
 * preceding solve.
 */
#include "models/minerals/ilmenite.h"

#include <cmath>
#include <string>

#include "core/assemblage.h"
#include "core/mole_conversions.h"
#include "core/program_state.h"
#include "models/melt/oxidation_state.h"

namespace klv {

namespace {

TAnalysisNumbers NoCations() {
    TAnalysisNumbers n{};
    n.fill(0.0);
    return n;
}

// Gives the crystal/melt ratio of one cation; the caller multiplies it by a melt fraction. L is
// the log of oxygen fugacity, so one log unit scales the ratio by exp(b).
double Term(const TAriskinBarminaTerm& t, const TAnalysisNumbers& X, double T, double L) {
    return std::exp(t.a / T + t.b * L + t.c + t.d * X[oNa2O] + t.e * X[oK2O] + t.f * X[oP2O5]);
}

}  // namespace

void StoreOxideMineral(TAssemblage& Assemblage, const TAnalysisNumbers& Cations, const TUndetermined& Determined,
                       int Phase) {
    TAnalysis mineral = ScaleMineral(Cations, Determined);
    mineral.Phase = Phase_Names[Phase];
    SetPhaseAnalysis(Assemblage, mineral, Phase_Names[Phase]);
}

// ---- Ariskin & Barmina 1999 ---------------------------------------------------------------------------

TAriskinBarminaOxideModel::TAriskinBarminaOxideModel(int Phase, const TAriskinBarminaTerms& Terms,
                                                     bool WritesLgfO2)
    : Phase(Phase), Terms(Terms), WritesLgfO2(WritesLgfO2) {}

TAnalysisNumbers TAriskinBarminaOxideModel::Cations(const TAnalysisNumbers& X, double T, double L) const {
    // Both iron terms multiply total iron, so the crystal's Fe3+/Fe2+ split comes from the term
    // constants, T and L, not from the split in X.
    const double Fe = X[oFeO] + X[oFe2O3];
    TAnalysisNumbers n = NoCations();
    n[oFe2O3] = Term(Terms.Fe3, X, T, L) * Fe;
    n[oFeO] = Term(Terms.Fe2, X, T, L) * Fe;
    n[oAl2O3] = Term(Terms.Al, X, T, L) * X[oAl2O3];
    n[oMgO] = Term(Terms.Mg, X, T, L) * X[oMgO];
    n[oTiO2] = Term(Terms.Ti, X, T, L) * X[oTiO2];
    return n;
}

void TAriskinBarminaOxideModel::ReadMelt(const TAssemblage& Assemblage, TMeltTerms& t) {
    t.Melt = MeltCopy(Assemblage);
    RedoxState().SumFO2Calc(t.Melt, Calc_Param);
    t.Pressure = AssemblagePressure(Assemblage);
    // A second copy is converted because Residual still needs t.Melt in its unconverted form for
    // FO2Calc.
    TAnalysis fractions = t.Melt;
    Conversions().atom_frac(fractions);
    t.X = fractions.Val;
}

void TAriskinBarminaOxideModel::SetUp(const TAssemblage& Assemblage) { ReadMelt(Assemblage, Solved); }

double TAriskinBarminaOxideModel::Residual(const TAssemblage& Assemblage, double T) {
    // Within a solve the melt is that of SetUp, whose sums the redox engine holds.
    if (Solving == &Assemblage) return Residual(Solved, T);
    TMeltTerms t;
    ReadMelt(Assemblage, t);
    return Residual(t, T);
}

double TAriskinBarminaOxideModel::Residual(const TMeltTerms& t, double T) {
    double L;
    // With one iron state absent there is no finite redox ratio to work from, so a fixed limit
    // replaces FO2Calc. A melt without any iron takes the low limit, as Fe2O3 is tested first.
    if (t.Melt.Val[oFe2O3] == 0)
        L = local_lgFo2_low;
    else if (t.Melt.Val[oFeO] == 0)
        L = local_lgFo2_high;
    else
        L = RedoxState().FO2Calc(t.Melt, T, Calc_Param, t.Pressure);
    if (WritesLgfO2) Current_LgfO2 = L;
    const TAnalysisNumbers n = Cations(t.X, T, L);
    // Zero means the crystal's cation fractions sum to one, which is saturation: a sum of 0.8
    // leaves 0.2, a sum of 1.3 leaves -0.3.
    double r = 1.0;
    for (double v : n) r -= v;
    return r;
}

void TAriskinBarminaOxideModel::Get_Mineral_Composition(TAssemblage& Assemblage, double T, double& mgn) {
    TAnalysis M = MeltCopy(Assemblage);
    if (M.Val[oFe2O3] == 0)
        Current_LgfO2 = local_lgFo2_low;
    else if (M.Val[oFeO] == 0)
        Current_LgfO2 = local_lgFo2_high;
    // When both iron states are present, this is whatever value Current_LgfO2 already holds; T
    // does not update it here.
    const double L = Current_LgfO2;
    Conversions().atom_frac(M);
    const TAnalysisNumbers n = Cations(M.Val, T, L);
    mgn = n[oMgO] / (n[oMgO] + n[oFeO]);
    StoreOxideMineral(Assemblage, n, OxideSet({oTiO2, oAl2O3, oFe2O3, oFeO, oMgO}), Phase);
}

TModelIlmenite_Ariskin_Barmina_1999::TModelIlmenite_Ariskin_Barmina_1999()
    : TAriskinBarminaOxideModel(phIlmenite, AriskinBarmina_Ilmenite, true) {
    SetUpMineralModel(*this, Name, ShortName, 0.001);
    inUseDefault = true;
    Tlow = 800;
    Thigh = 1800;
    Phases[phIlmenite] = true;
    for (int i : {oTiO2, oFeO}) Majors_Set[FullElementOfOxide(i)] = true;
    Majors_Set[FullElementOfVolatile(vO)] = true;
}

// ---- Nielsen 1985 -----------------------------------------------------------------------------------

TModelIlmenite_Nielsen1985::TModelIlmenite_Nielsen1985() {
    SetUpMineralModel(*this, Name, ShortName, 0.001);
    Tlow = 800;
    Thigh = 1800;
    Phases[phIlmenite] = true;
    for (int i : {oTiO2, oFeO}) Majors_Set[FullElementOfOxide(i)] = true;
    Majors_Set[FullElementOfVolatile(vO)] = true;
    Y.fill(0.0);
}

void TModelIlmenite_Nielsen1985::SetUp(const TAssemblage& Assemblage) {
    TAnalysis M = MeltCopy(Assemblage);
    Conversions().at_fr_aris(M, name);
    Y = M.Val;
}

double TModelIlmenite_Nielsen1985::Residual(const TAssemblage&, double T) {
    // At 1400 K the exponential is about 22.04, so FeO and TiO2 of 0.2 and MgO of 0.05 without Cr
    // leave about 0.04. The Mg and Cr terms do not vary with T. Y must come from SetUp, as the
    // assemblage is ignored.
    return 1 - std::exp(8950 / T - 3.3) * Y[oFeO] * Y[oTiO2] - 1.57 * Y[oMgO] - 11 * Y[oCr2O3];
}

void TModelIlmenite_Nielsen1985::Get_Temperature(const TAssemblage& Assemblage, std::string_view caller, double& T) {
    if (Flag_FindSolution) {
        TLiquidusSolverModel::Get_Temperature(Assemblage, caller, T);
        return;
    }
    // Without Flag_FindSolution a FatalError leaves with this fixed text in place of its own;
    // other exceptions pass unchanged.
    try {
        TLiquidusSolverModel::Get_Temperature(Assemblage, caller, T);
    } catch (const FatalError&) {
        throw FatalError("Error Message");
    }
}

void TModelIlmenite_Nielsen1985::Get_Mineral_Composition(TAssemblage& Assemblage, double, double& mgn) {
    TAnalysis M = MeltCopy(Assemblage);
    Conversions().at_fr_aris(M, name);
    const TAnalysisNumbers& y = M.Val;
    TAnalysisNumbers n = NoCations();
    n[oTiO2] = 0.5;
    n[oMgO] = 1.57 * y[oMgO] / 2;
    n[oCr2O3] = 11 * y[oCr2O3] / 2;
    // Ti fills half the cations and Fe takes what Mg and Cr leave of the other half, so Fe is
    // positive only while 1.57 MgO + 11 Cr2O3 stays below 1. MgO of 0.05 without Cr gives Mg
    // 0.039, Fe 0.461 and mgn 0.0785.
    n[oFeO] = 0.5 - n[oMgO] - n[oCr2O3];
    mgn = n[oMgO] / (n[oMgO] + n[oFeO]);
    StoreOxideMineral(Assemblage, n, OxideSet({oTiO2, oFeO, oMgO, oCr2O3}), phIlmenite);
}

// ---- the set ------------------------------------------------------------------------------------------

TModelIlmenite::TModelIlmenite()
    : TSetOfModels(std::string(Phase_Names[phIlmenite]), std::string(Phase_ShortNames[phIlmenite])) {
    emplace<TModelIlmenite_Ariskin_Barmina_1999>();
    emplace<TModelIlmenite_Nielsen1985>();
}

}  // namespace klv
