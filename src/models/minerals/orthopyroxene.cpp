/*
 * Defines the orthopyroxene and pigeonite models and gathers them into one set per mineral. The
 * two-lattice members only pass coefficients to a shared base class and set their accuracy and
 * capability flags. Beattie's orthopyroxene is worked out directly from the melt, with D(Mg) found
 * by a site balance and then used for both temperature and composition. Nielsen's pigeonite
 * instead supplies a residual and cation amounts at a given T to its solver base, both built from
 * the same site terms.
 */
#include "models/minerals/orthopyroxene.h"

#include <cmath>
#include <string>

#include "core/mole_conversions.h"
#include "core/number_utils.h"
#include "core/program_state.h"
#include "models/minerals/bychkov.h"
#include "models/minerals/nathan_vankirk.h"

namespace klv {

namespace {

void SetUpOrthopyroxene(TModel& Model, std::string_view Name, std::string_view ShortName, double Taccur) {
    SetUpMineralModel(Model, Name, ShortName, Taccur);
    SetPyroxeneCoverage(Model, phOrthopyroxene, false);
}

void SetUpPigeonite(TModel& Model, std::string_view Name, std::string_view ShortName, double Taccur) {
    SetUpMineralModel(Model, Name, ShortName, Taccur);
    SetPyroxeneCoverage(Model, phPigeonite, true);
}

}  // namespace

// ---- orthopyroxene: two-lattice members ----------------------------------------------------

TModelOrthopyroxene_Bolikhovskaya1996::TModelOrthopyroxene_Bolikhovskaya1996()
    : TTwoLatticePyroxeneModel(phOrthopyroxene,
                               {7208, -3.71, 6386, -4.39, 11950, -10.4, 3.2, 2.4, 10.0, 0.1, false, 0, 0}, true) {
    SetUpOrthopyroxene(*this, Name, ShortName, 0.001);
    // The other two-lattice orthopyroxenes and Beattie's leave this flag alone, so a second
    // default should not be added beside it.
    inUseDefault = true;
    pressure_allow = true;
}

TModelOrthopyroxene_Ariskin1993::TModelOrthopyroxene_Ariskin1993()
    : TTwoLatticePyroxeneModel(phOrthopyroxene,
                               {8870, -4.9, 5698, -3.93, 3409, -3.69, 3.6, 3.6, 3.6, 0.1, false, 0, 0}, true) {
    SetUpOrthopyroxene(*this, Name, ShortName, 0.0001);
    pressure_allow = true;
}

// Here the flag inside the coefficient list is true and the last two numbers are in use; the other
// lists have false and two zeros. The zeros in the middle go together with pressure_allow being
// left unset.
TModelOrthopyroxene_Nielsen_Drake1979::TModelOrthopyroxene_Nielsen_Drake1979()
    : TTwoLatticePyroxeneModel(phOrthopyroxene,
                               {5351, -2.553, 4488, -3.182, 28240, -20.684, 0, 0, 0, 0, true, 29990, -23.65},
                               false) {
    SetUpOrthopyroxene(*this, Name, ShortName, 0.001);
}

// ---- orthopyroxene: Beattie 1993 --------------------------------------------------------------

TModelOrthopyroxene_Beattie1993::TModelOrthopyroxene_Beattie1993() {
    SetUpOrthopyroxene(*this, Name, ShortName, 0.001);
    pressure_allow = true;
}

// D(Mg) is chosen so that Fe, Mn, Mg and Ca fill half of the pyroxene cations. In these tables A
// is the slope and B the offset, the reverse of the olivine tables, so the two sums must not be
// swapped. With sb = 0.02 and sa = 0.15, D(Mg) = 0.48 / 0.15 = 3.2.
TModelOrthopyroxene_Beattie1993::TMelt TModelOrthopyroxene_Beattie1993::Melt(const TAssemblage& Assemblage) {
    TAnalysis melt = MeltCopy(Assemblage);
    Conversions().atom_frac(melt);
    TMelt m;
    m.X = melt.Val;
    double sa = 0.0, sb = 0.0;
    for (int i : {oFeO, oMnO, oMgO, oCaO}) {
        sa += BeattieOpxA[i] * m.X[i];
        sb += BeattieOpxB[i] * m.X[i];
    }
    m.DMg = (0.5 - sb) / sa;
    return m;
}

void TModelOrthopyroxene_Beattie1993::Get_Temperature(const TAssemblage& Assemblage, std::string_view, double& T) {
    const TMelt m = Melt(Assemblage);
    const TAnalysisNumbers& X = m.X;
    const double P = AssemblagePressure(Assemblage);
    // Pressure goes from bar to pascal: 10001 bar add 6500 J/mol to 125900. A negative D(Mg) makes
    // its logarithm, and so T, not a number; the composition method refuses such a melt instead.
    T = (125900 / R + 6.5e-6 * (P - 1) * 100000 / R) /
        (67.92 / R - 3.5 * std::log(1 - X[oAl2O3]) - 7 * std::log(1 - X[oTiO2]) +
         2 * std::log(2 * (X[oFeO] + X[oMnO] + X[oMgO] + X[oCaO])) + 2 * std::log(m.DMg));
    NoteInvalidLiquidus(*this, T);
}

void TModelOrthopyroxene_Beattie1993::Get_Mineral_Composition(TAssemblage& Assemblage, double T, double& mgn) {
    const TMelt m = Melt(Assemblage);
    const TAnalysisNumbers& X = m.X;
    // Without a positive D(Mg) the scheme gives no orthopyroxene.
    if (!(m.DMg > 0) || !std::isfinite(m.DMg))
        RaiseFatalError(NoPyroxeneCompositionMessage(phOrthopyroxene, *this, Assemblage, T));
    // Taken from the raw partition products, since the later scaling multiplies Fe and Mg alike
    // and leaves the ratio as it is.
    mgn = m.DMg * X[oMgO] / (m.DMg * X[oMgO] + (BeattieOpxA[oFeO] * m.DMg + BeattieOpxB[oFeO]) * X[oFeO]);

    TAnalysisNumbers n{};
    n.fill(0.0);
    for (int i = oTiO2; i <= oCr2O3; ++i) {
        n[i] = (BeattieOpxA[i] * m.DMg + BeattieOpxB[i]) * X[i];
        // A linear coefficient can turn negative away from its fitted range; the amount is cut to
        // 0 before it enters the site sum S.
        if (n[i] < 0) n[i] = 0;
    }
    const double S = (n[oCr2O3] + n[oAl2O3] + n[oFe2O3] - n[oNa2O]) / 2 + n[oFeO] + n[oMnO] + n[oMgO] + n[oCaO];
    // Brings the octahedral sum to 0.5. The loop starts after TiO2, which counts with Si in the
    // other half and is left as partitioned.
    for (int i = oAl2O3; i <= oCr2O3; ++i) n[i] = 0.5 * n[i] / S;
    // Si fills the rest of the tetrahedral half. With Ti 0.005, Al 0.04, Cr 0.01 and neither Fe3+
    // nor Na it is 0.5 - 0.005 - 0.025 = 0.47.
    n[oSiO2] = 0.5 - n[oTiO2] - (n[oCr2O3] + n[oAl2O3] + n[oFe2O3] - n[oNa2O]) / 2;

    const TAnalysis opx = ScaleMineral(
        n, OxideSet({oSiO2, oTiO2, oAl2O3, oFe2O3, oFeO, oMnO, oMgO, oCaO, oNa2O, oCr2O3}));
    StorePyroxene(Assemblage, opx, phOrthopyroxene, *this, T, mgn);
}

// ---- the orthopyroxene set ----------------------------------------------------------------------

TModelOrthopyroxene::TModelOrthopyroxene()
    : TSetOfModels(std::string(Phase_Names[phOrthopyroxene]), std::string(Phase_ShortNames[phOrthopyroxene])) {
    emplace<TModelOrthopyroxene_Bolikhovskaya1996>();
    emplace<TModelOrthopyroxene_Ariskin1993>();
    emplace<TModelOrthopyroxene_Beattie1993>();
    emplace<TModelOrthopyroxene_Nielsen_Drake1979>();
    emplace<TModelOrthopyroxene_Bychkov2023>();
    emplace<TModelOrthopyroxene_Nathan1978>();
}

// ---- pigeonite: two-lattice members ---------------------------------------------------------------

TModelPigeonite_Bolikhovskaya1996::TModelPigeonite_Bolikhovskaya1996()
    : TTwoLatticePyroxeneModel(phPigeonite,
                               {8448, -4.72, 5770, -3.99, 6137, -5.26, 3.1, 3.1, 3.1, 0.1, false, 0, 0}, false) {
    SetUpPigeonite(*this, Name, ShortName, 0.01);
    inUseDefault = true;
    pressure_allow = true;
}

TModelPigeonite_Ariskin1993::TModelPigeonite_Ariskin1993()
    : TTwoLatticePyroxeneModel(phPigeonite,
                               {8502, -4.74, 5865, -4.04, 4371, -4.02, 2.4, 2.4, 2.4, 0.1, false, 0, 0}, false) {
    SetUpPigeonite(*this, Name, ShortName, 0.01);
    pressure_allow = true;
}

// The first six coefficients equal those of Ariskin 1993. The three that are 2.4 there are 0 here,
// pressure_allow stays unset and the accuracy is ten times finer, so a change to the shared
// numbers concerns both.
TModelPigeonite_Ariskin1986::TModelPigeonite_Ariskin1986()
    : TTwoLatticePyroxeneModel(phPigeonite,
                               {8502, -4.74, 5865, -4.04, 4371, -4.02, 0, 0, 0, 0.1, false, 0, 0}, false) {
    SetUpPigeonite(*this, Name, ShortName, 0.001);
}

// ---- pigeonite: Nielsen 1988 ------------------------------------------------------------------------

const TNielsenSiteConstants TModelPigeonite_Nielsen1988::SiteConstants = {
    30000, -23.7,  10530, -6.3,   6250, -6.25,  // t_Al, t_Cr, t_Ti
    7180,  -2.78,  10230, -7.1,                 // a, b
    38500, -25.6,  34448, -24.71,               // g, d
    8600,  -6.42,  0,     0};                   // t_Mn; no sodium term

// The eight oxides listed are the ones that Cations fills; the two lists have to be kept in step.
TModelPigeonite_Nielsen1988::TModelPigeonite_Nielsen1988()
    : TPyroxeneSolverModel(phPigeonite, OxideSet({oSiO2, oTiO2, oAl2O3, oFeO, oMnO, oMgO, oCaO, oCr2O3}), false) {
    SetUpPigeonite(*this, Name, ShortName, 0.001);
}

void TModelPigeonite_Nielsen1988::ReadMelt(const TAssemblage& Assemblage) {
    TAnalysis melt = MeltCopy(Assemblage);
    Conversions().at_fr_aris(melt, name);
}

// Converts its own copy of the melt on each call, so Residual and Cations do not rely on ReadMelt
// having run. The sodium term is cleared afterwards, because the zero sodium constants mean that
// this pigeonite has none.
TNielsenSiteTerms TModelPigeonite_Nielsen1988::Terms(const TAssemblage& Assemblage, double T) {
    TAnalysis melt = MeltCopy(Assemblage);
    Conversions().at_fr_aris(melt, name);
    TNielsenSiteTerms t = NielsenSiteTerms(melt.Val, 1.0, SiteConstants, T);
    t.tNa = 0;
    return t;
}

double TModelPigeonite_Nielsen1988::Residual(const TAssemblage& Assemblage, double T) {
    const TNielsenSiteTerms t = Terms(Assemblage, T);
    // Mn is taken off here, on top of the common residual, and Cations counts the same tMn among
    // its cations.
    return t.CommonResidual() - t.tMn;
}

TPyroxeneCations TModelPigeonite_Nielsen1988::Cations(const TAssemblage& Assemblage, double T) {
    const TNielsenSiteTerms t = Terms(Assemblage, T);
    TPyroxeneCations c;
    TAnalysisNumbers& n = c.n;
    n.fill(0.0);
    n[oAl2O3] = t.tAl;
    n[oCr2O3] = t.tCr;
    n[oTiO2] = t.tTi;
    n[oMnO] = t.tMn;
    // With s = 0.6, b = 0.12 and d = 0.24, Fe is (0.6 + 0.2) / 4 = 0.2 and Ca is 0.2 / 2 = 0.1.
    // Both divide by s, which must not be 0.
    n[oFeO] = (t.s + t.b / t.s) / 2 / 2;
    n[oCaO] = t.d / (2 * t.s) / 2;
    n[oSiO2] = 0.5 - n[oAl2O3] / 2;
    // Mg closes the sum to 1 and so has to come after the other cations. Continuing with Al 0.02
    // and no Ti, Cr or Mn, Si is 0.49, Mg is 0.19 and mgn is 0.19 / 0.39 = 0.487.
    n[oMgO] = 1 - n[oSiO2] - n[oTiO2] - n[oAl2O3] - n[oFeO] - n[oMnO] - n[oCaO] - n[oCr2O3];
    c.mgn = n[oMgO] / (n[oMgO] + n[oFeO]);
    return c;
}

// ---- the pigeonite set --------------------------------------------------------------------------------

TModelPigeonite::TModelPigeonite()
    : TSetOfModels(std::string(Phase_Names[phPigeonite]), std::string(Phase_ShortNames[phPigeonite])) {
    // As in the orthopyroxene set, the member that sets inUseDefault is added first.
    emplace<TModelPigeonite_Bolikhovskaya1996>();
    emplace<TModelPigeonite_Ariskin1993>();
    emplace<TModelPigeonite_Nielsen1988>();
    emplace<TModelPigeonite_Ariskin1986>();
    emplace<TModelPigeonite_Bychkov2023>();
}

}  // namespace klv
