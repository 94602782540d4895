#pragma once
// The clinopyroxene-melt models (phase 3), and the pyroxene pieces that the
// orthopyroxene and pigeonite models share with them.
//
// Every member answers two questions about the melt of an assemblage: the
// liquidus of its pyroxene (slot 1, K) and the pyroxene in equilibrium with the
// melt at a given temperature (slot 2). Slot 2 returns the Mg number
// Mg/(Mg + Fe2+) as a fraction and stores the pyroxene in the assemblage under
// its phase's name: 100 g in atom form, with its oxygen in volatile O.
//
// The members come in four kinds: the two-lattice exchange form, the Weaver &
// Langmuir component form, the Nielsen site form (each solving its liquidus by
// bisection, in the two modes of TLiquidusSolverModel) and the composite
// "Danyushevsky 2001", which combines the clinopyroxene "Ariskin et al. 1986"
// with the olivine "Ford et al. 1983", both found by name in the model sets.
//
// The members keep the state of the call in progress in their own fields and
// use the shared converter: they are not re-entrant, and one calculation at a
// time may use them.

#include <string_view>

#include "core/declarations.h"
#include "core/model_base.h"
#include "models/minerals/mineral_common.h"

namespace klv {

// ---- shared pyroxene pieces ---------------------------------------------------------

// The coverage flags of a pyroxene member: its phase; SiO2, FeO, MgO and O, and
// CaO when WithCaO.
void SetPyroxeneCoverage(TBaseModel& Model, int Phase, bool WithCaO);

// Adds 0.7 wt% Al2O3 per kbar (P in bar) to a mineral of 100 g in atom form and
// dilutes the rest, so that it stays 100 g.
void AddPressureAlumina(TAnalysis& Mineral, double Pbar);

// Stores the mineral under the name of Phase (replacing the one present). A
// mineral or Mg number that is not finite (a melt the model's equations give
// no value for) ends the calculation of the sample with FatalError instead.
void StorePyroxene(TAssemblage& Assemblage, TAnalysis Mineral, int Phase, const TModel& Model, double T,
                   double mgn);

// The text of that failure.
std::string NoPyroxeneCompositionMessage(int Phase, const TModel& Model, const TAssemblage& Assemblage, double T);

// The cations of a pyroxene before scaling, and its Mg number.
struct TPyroxeneCations {
    TAnalysisNumbers n{};
    double mgn = 0.0;
};

// The members that solve their liquidus by bisection and take their pyroxene
// from cation amounts at a temperature. Slot 2 scales the cations to 100 g,
// takes the alumina step when AluminaStep is set, and stores the mineral.
class TPyroxeneSolverModel : public TLiquidusSolverModel {
public:
    TPyroxeneSolverModel(int Phase, const TUndetermined& Determined, bool AluminaStep);

    void Get_Mineral_Composition(TAssemblage& Assemblage, double T, double& mgn) override;

    // The pyroxene's cations at T (K).
    virtual TPyroxeneCations Cations(const TAssemblage& Assemblage, double T) = 0;

    const int Phase;
    const TUndetermined Determined;
    const bool AluminaStep;

protected:
    // Reads and converts the melt once before the solver starts, so that a melt
    // the conversion refuses stops the calculation before any trial.
    void SetUp(const TAssemblage& Assemblage) override;
    virtual void ReadMelt(const TAssemblage& Assemblage) = 0;
};

// ---- the two-lattice exchange form --------------------------------------------------

// K_j = exp((A_j + dV_j 0.0239 P / 1.986) / T + B_j) for Mg, Fe and Ca (dV in
// cm3, P in bar, 0.0239 cal per bar cm3, R = 1.986 cal/(mol K)); K_Al is
// constant, or exp(AAl / T + BAl) when AlFromT is set.
struct TTwoLatticeConstants {
    double AMg, BMg, AFe, BFe, ACa, BCa;
    double dVMg, dVFe, dVCa;
    double KAl;
    bool AlFromT;
    double AAl, BAl;
};

// The two-lattice terms of a melt (network-former and -modifier fractions) at T.
struct TTwoLatticeTerms {
    double XSi = 0, XAl = 0, XMg = 0, XFe = 0, XCa = 0;
    double KMg = 0, KFe = 0, KCa = 0, KAl = 0;

    // 0.5 - (K_Mg X_Mg + K_Fe X_Fe + K_Ca X_Ca) X_Si / 2 - K_Al X_Al / 2.
    double Residual() const;
    // 0.5 + |(K_Mg X_Mg + K_Fe X_Fe + K_Ca X_Ca) X_Si / 2| + |K_Al X_Al / 2|.
    double Magnitude() const;
    TPyroxeneCations Cations() const;
};

TTwoLatticeTerms TwoLatticeTerms(const TAnalysis& MeltFractions, const TTwoLatticeConstants& C, double Pbar,
                                 double T);
TTwoLatticeTerms TwoLatticeTerms(const TAnalysisNumbers& MeltFractions, const TTwoLatticeConstants& C, double Pbar,
                                 double T);

// The numerators A_j + dV_j 0.0239 P / 1.986 of K_Mg, K_Fe and K_Ca at P (bar):
// what the terms at every T of one melt and pressure share.
struct TTwoLatticeNumerators {
    double Mg = 0, Fe = 0, Ca = 0;
};
TTwoLatticeNumerators TwoLatticeNumerators(const TTwoLatticeConstants& C, double Pbar);
// The terms at T with the numerators of the pressure found before.
TTwoLatticeTerms TwoLatticeTerms(const TAnalysisNumbers& MeltFractions, const TTwoLatticeConstants& C,
                                 const TTwoLatticeNumerators& N, double T);

// The members of the two-lattice form: determined oxides SiO2, Al2O3, FeO, MgO
// and CaO.
class TTwoLatticePyroxeneModel : public TPyroxeneSolverModel {
public:
    TTwoLatticePyroxeneModel(int Phase, const TTwoLatticeConstants& Constants, bool AluminaStep);

    TTwoLatticeTerms Terms(const TAssemblage& Assemblage, double T);
    TPyroxeneCations Cations(const TAssemblage& Assemblage, double T) override;

    const TTwoLatticeConstants Constants;

protected:
    void ReadMelt(const TAssemblage& Assemblage) override;
    double Residual(const TAssemblage& Assemblage, double T) override;
    bool ResidualRisesWithT(const TAssemblage& Assemblage, double Tlow) const override;

private:
    TAnalysisNumbers MeltFractions(const TAssemblage& Assemblage);
    TAnalysisNumbers Fractions{};  // of the melt ReadMelt read
    TTwoLatticeNumerators Numerators;  // at the pressure of the assemblage ReadMelt read
};

// ---- the Nielsen site form ------------------------------------------------------------

// exp(A / T + B) pairs of the site terms.
struct TNielsenSiteConstants {
    double AAl, BAl, ACr, BCr, ATi, BTi;
    double Aa, Ba, Ab, Bb, Ag, Bg, Ad, Bd;
    double AMn, BMn, ANa, BNa;
};

// The site terms of a melt (network-former and -modifier fractions) at T; c is
// the redox factor that divides into the chromium term (1 when it has none).
struct TNielsenSiteTerms {
    double tAl = 0, tCr = 0, tTi = 0, a = 0, b = 0, g = 0, d = 0, s = 0, tMn = 0, tNa = 0;

    // 1 - b/s - a / (1 - s - t_Al - t_Ti - t_Cr) - d/s.
    double CommonResidual() const;
};

TNielsenSiteTerms NielsenSiteTerms(const TAnalysisNumbers& X, double c, const TNielsenSiteConstants& C, double T);

// The redox factor c = 51 - 50 Fe2 / (Fe2 + Fe3) of the melt atoms, at most 5.
double NielsenRedoxFactor(const TAnalysis& MeltAtoms);

// ---- the members ------------------------------------------------------------------------

class TModelClinoPyroxene_Danyushevsky2001 : public TModel {
public:
    static constexpr std::string_view Name = "Danyushevsky 2001";
    static constexpr std::string_view ShortName = "Danyus01";

    TModelClinoPyroxene_Danyushevsky2001();

    void Get_Temperature(const TAssemblage& Assemblage, std::string_view caller, double& T) override;
    // T is not used: the clinopyroxene is the one of "Ariskin et al. 1986" at
    // its own liquidus, with minor cations added.
    void Get_Mineral_Composition(TAssemblage& Assemblage, double T, double& mgn) override;
};

class TModelClinoPyroxene_Ariskin1993 : public TTwoLatticePyroxeneModel {
public:
    static constexpr std::string_view Name = "Ariskin et al. 1993";
    static constexpr std::string_view ShortName = "Arisk93 ";
    TModelClinoPyroxene_Ariskin1993();
};

// The Weaver & Langmuir component form: D_j = exp((A_j + p_j P) / T + B_j).
struct TWeaverLangmuirConstants {
    double pMg, pNa, pTi, pCa, pAl;
    // D_Fe = 0.24 D_Mg, or else exp((8745 + p_Mg P) / T - 5.25 - 1.43).
    bool FeFromMg;
};

class TWeaverLangmuirPyroxeneModel : public TPyroxeneSolverModel {
public:
    explicit TWeaverLangmuirPyroxeneModel(const TWeaverLangmuirConstants& Constants);

    struct TTerms {
        double XMg = 0, XFe = 0, XNa = 0, XTi = 0, XCa = 0, XAl = 0;
        double DMg = 0, DFe = 0, DNa = 0, DTi = 0, DCa = 0, DAl = 0;
    };
    TTerms Terms(const TAssemblage& Assemblage, double T);
    TPyroxeneCations Cations(const TAssemblage& Assemblage, double T) override;

    const TWeaverLangmuirConstants Constants;

protected:
    void ReadMelt(const TAssemblage& Assemblage) override;
    double Residual(const TAssemblage& Assemblage, double T) override;

private:
    TAnalysis MeltComponents(const TAssemblage& Assemblage);
};

class TModelClinoPyroxene_Langmuir1992 : public TWeaverLangmuirPyroxeneModel {
public:
    static constexpr std::string_view Name = "Langmuir et al. 1992";
    static constexpr std::string_view ShortName = "Langm92 ";
    TModelClinoPyroxene_Langmuir1992();
};

class TModelClinoPyroxene_Weaver_Langmuir1990 : public TWeaverLangmuirPyroxeneModel {
public:
    static constexpr std::string_view Name = "Weaver & Langmuir 1990";
    static constexpr std::string_view ShortName = "Weaver90";
    TModelClinoPyroxene_Weaver_Langmuir1990();
};

// The clinopyroxene Nielsen site form: Nielsen 1985, and Nielsen 1988 with its
// manganese and sodium terms.
class TNielsenClinopyroxeneModel : public TPyroxeneSolverModel {
public:
    explicit TNielsenClinopyroxeneModel(bool WithMnNa);

    TNielsenSiteTerms Terms(const TAssemblage& Assemblage, double T);
    TPyroxeneCations Cations(const TAssemblage& Assemblage, double T) override;

    const bool WithMnNa;
    static const TNielsenSiteConstants SiteConstants;

protected:
    void ReadMelt(const TAssemblage& Assemblage) override;
    double Residual(const TAssemblage& Assemblage, double T) override;
};

class TModelClinoPyroxene_Nielsen1988 : public TNielsenClinopyroxeneModel {
public:
    static constexpr std::string_view Name = "Nielsen 1988";
    static constexpr std::string_view ShortName = "Niels88 ";
    TModelClinoPyroxene_Nielsen1988();
};

class TModelClinoPyroxene_Ariskin1986 : public TTwoLatticePyroxeneModel {
public:
    static constexpr std::string_view Name = "Ariskin et al. 1986";
    static constexpr std::string_view ShortName = "Arisk86 ";
    TModelClinoPyroxene_Ariskin1986();
};

class TModelClinoPyroxene_Nielsen1985 : public TNielsenClinopyroxeneModel {
public:
    static constexpr std::string_view Name = "Nielsen 1985";
    static constexpr std::string_view ShortName = "Niels85 ";
    TModelClinoPyroxene_Nielsen1985();
};

class TModelClinoPyroxene_Nielsen_Drake1979 : public TTwoLatticePyroxeneModel {
public:
    static constexpr std::string_view Name = "Nielsen & Drake 1979";
    static constexpr std::string_view ShortName = "Niels79 ";
    TModelClinoPyroxene_Nielsen_Drake1979();
};

// ---- the set ------------------------------------------------------------------------------

// The clinopyroxene set, "Clinopyroxene" / "Cpx", with its members in their fixed order.
class TModelClinopyroxene : public TSetOfModels {
public:
    TModelClinopyroxene();
};

}  // namespace klv
