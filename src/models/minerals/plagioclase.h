#pragma once
// The plagioclase-melt models (phase 2). Every member answers two questions
// about the melt of an assemblage: the plagioclase liquidus (slot 1, K) and the
// anorthite fraction An of the plagioclase in equilibrium with the melt at a
// given temperature (slot 2), which it also stores in the assemblage as
// "Plagioclase" (100 g in atom form, oxygen in volatile O).
//
// Beside the listed members the set keeps one unlisted model, the Waters &
// Lange 2015 hygrometer solved for An (WatersLangeModel()), which slot 2 of
// every member consults when the run's option use_WL2015_forAn_in_Plag is set.
// The option use_LT2004_forFe_in_Plag adds ferric and ferrous iron to the
// plagioclase after Lundgaard & Tegner 2004.
//
// The members keep the terms of the call in progress in their own fields and
// write the run's Calc_Param: they are not re-entrant, and one calculation at
// a time may use them.

#include <functional>
#include <memory>
#include <string_view>

#include "core/declarations.h"
#include "core/model_base.h"
#include "models/minerals/mineral_common.h"

namespace klv {

// ---- shared pieces of the plagioclase members ------------------------------------

// The coverage flags every plagioclase model sets: phase 2; SiO2, Al2O3, CaO, Na2O and O.
void SetPlagioclaseCoverage(TBaseModel& Model);

// The plagioclase-melt partition coefficients of ferric and ferrous iron
// (Lundgaard & Tegner 2004) from the melt in element weights (atoms after
// atom_wt).
void GetPlagFeD_LT2004(const TAnalysis& Melt, double& DFe3, double& DFe2);

// Iron of the plagioclase after Lundgaard & Tegner 2004: the partition
// coefficients of ferric and ferrous iron applied to the melt (atoms) beside
// the plagioclase of cations Formula (per five), which gives the ferric and
// ferrous iron per formula unit.
void PlagioclaseIron_LT2004(const TAnalysis& MeltAtoms, const TAnalysisNumbers& Formula, double& Fe3, double& Fe2);

// The An that the Waters & Lange hygrometer gives for a member's melt at T (K),
// when the run's use_WL2015_forAn_in_Plag is set. The hygrometer is consulted
// at T - dT, dT the mineral's H2O correction when that is switched on, the melt
// holds water (w wt%) and the correction applies to the member. Returns false
// when the option is off, or when the hygrometer has never found an An: the
// option is then cleared in Calc_Param for the rest of the analysis.
bool WatersLangeAn(TAssemblage& Assemblage, double T, const TModel& Member, double w, double& An);

// The member's own An, computed only when it is needed.
using TOwnAn = std::function<double()>;

// The shared end of the plagioclase composition calls. An is the hygrometer's
// (WatersLangeAn) or else OwnAn(); the plagioclase of five cations and eight
// oxygens (Si 2 + Ab, Al 2 - Ab, Ca An, Na Ab, with Ab = 1 - An) gets iron
// after Lundgaard & Tegner when the run's use_LT2004_forFe_in_Plag is set, is
// scaled to 100 g in atom form with its oxygen in volatile O and replaces the
// assemblage's plagioclase. MeltAtoms is the member's melt in atoms, before
// any component conversion. an returns the An.
void SetPlagioclaseComposition(TAssemblage& Assemblage, double T, const TModel& Member, const TAnalysis& MeltAtoms,
                               const TOwnAn& OwnAn, double& an);

// What the members of the residual form give at one temperature: the
// anorthite and albite terms of the liquidus equation and its constant. The
// liquidus is where constant - an - ab = 0; the member's own An is
// 1 - ab / constant.
struct TPlagioclaseTerms {
    double constant = 1.0;
    double an = 0.0;
    double ab = 0.0;

    double Residual() const { return constant - an - ab; }
    double OwnAn() const { return 1.0 - ab / constant; }
};

// The members that solve their liquidus by bisection on the residual of their
// two terms, and take their own An from the albite term.
class TPlagioclaseSolverModel : public TLiquidusSolverModel {
public:
    void Get_Mineral_Composition(TAssemblage& Assemblage, double T, double& an) override;

    // The member's terms for the melt of the assemblage at T (K).
    virtual TPlagioclaseTerms Terms(const TAssemblage& Assemblage, double T) = 0;

    // The melt in the Ariskin plagioclase components, with ln r, r = Al (Na + K) / Si^2 in atoms.
    struct TAriskinPlagMelt {
        double Si = 0, Al = 0, Ca = 0, Na = 0, lnr = 0;
    };

    // The Ariskin et al. 1993 terms an = wAn exp(AAn / T - 1.32 + cAn) and
    // ab = wAb exp(AAb / T - 6.16 - cAb): the pieces that do not change with T.
    struct TAriskin1993Factors {
        double wAn = 0, AAn = 0, cAn = 0, wAb = 0, AAb = 0, cAb = 0;
    };

protected:
    // The Ariskin melt of the solve under way, for the members that use it,
    // and its Ariskin et al. 1993 factors at the assemblage's pressure.
    TAriskinPlagMelt SolvingAriskinMelt;
    TAriskin1993Factors SolvingAriskin1993;
    // Reads both for the solve under way.
    void SetUpAriskin1993(const TAssemblage& Assemblage);

    double Residual(const TAssemblage& Assemblage, double T) override;
    // The Ariskin et al. 1993 terms of the melt SetUp read: the shape the
    // temperature solver may certify signs of.
    bool AriskinTermsRise(const TAssemblage& Assemblage, double Tlow) const;
};

// ---- the Waters & Lange 2015 hygrometer ----------------------------------------

// Never listed nor chosen. Slot 2 solves the hygrometer for the An at which it
// gives the melt's H2O: called with Flag_FindSolution clear it prepares its
// terms and solves with SolvePlagioclaseAn; called back by the solver (flag
// set) it turns the trial An in an into the residual. Slot 1 leaves T alone.
class TModelPlagioclase_Waters_Lange_2015 : public TModel {
public:
    static constexpr std::string_view Name = "Waters & Lange 2015";
    static constexpr std::string_view ShortName = "Waters15";
    TModelPlagioclase_Waters_Lange_2015();

    void Get_Temperature(const TAssemblage& Assemblage, std::string_view caller, double& T) override;
    void Get_Mineral_Composition(TAssemblage& Assemblage, double T, double& an) override;

    // The last positive An returned, -1 while none has been found.
    double AnPrevious() const { return An_previous; }
    // Forgets the last An; every calculation worker does so when it starts an analysis.
    void ResetAnPrevious() { An_previous = -1.0; }

protected:
    double An_previous = -1.0;

private:
    void Prepare(const TAssemblage& Assemblage, double T);
    // The H2O (wt%) the hygrometer gives for An = x at T (K), less the melt's.
    double Residual(double x, double T);

    TAnalysis Melt{};  // the melt as normalised oxide mole fractions
    double sum = 0, TC = 0, P = 0, intdeltaV = 0, lnK = 0, volterm = 0, wtH2O = 0, AnTerm1 = 0, AnTerm2 = 0,
           AnTerm3 = 0, AnTerm4 = 0, AnConstant = 0, Aan = 0, VolAnxtal = 0, VliqAn = 0, dVdPliqAn = 0,
           deltaVanorthite_J = 0, deltaVanorthite2_J = 0, intdeltaVAn = 0, AbTerm1 = 0, AbTerm2 = 0, AbTerm3 = 0,
           AbTerm4 = 0, AbConstant = 0, Aab = 0, VolAbxtal = 0, VliqAb = 0, dVdPliqAb = 0, deltaValbite_J = 0,
           deltaValbite2_J = 0, intdeltaVAb = 0, XAbliq = 0, XAnliq = 0, XAn_AnAb_liquid = 0, intdeltaCp_An = 0,
           intdeltaCp_Ab = 0, deltaHfus_An = 0, deltaHfus_Ab = 0, Cap_deltaH_AnAb = 0, Cap_deltaH_RT = 0,
           intCp_divdedTfus_An = 0, deltaSfus_An = 0, intCp_divdedTfus_Ab = 0, deltaSfus_Ab = 0, CapDeltaS_R = 0,
           H_TdeltaS_An = 0, H_TdeltaS_Ab = 0, Gibbs_exchange = 0, Gibbs_exchange_RT = 0, H_RTminusS_R = 0;
};

// The hygrometer of the calling thread's plagioclase set (each set has its
// own); one per thread where the thread has no plagioclase set.
TModelPlagioclase_Waters_Lange_2015& WatersLangeModel();

// Forgets the last An of the calling thread's hygrometer (see ResetAnPrevious).
void ResetWatersLangeAnPrevious();

// ---- the members ----------------------------------------------------------------

// A composite of "Weaver & Langmuir 1990" (plagioclase) and "Ford et al. 1983"
// (olivine), found by name in the model sets; no equation of its own.
class TModelPlagioclase_Danyushevsky2001 : public TModel {
public:
    static constexpr std::string_view Name = "Danyushevsky 2001";
    static constexpr std::string_view ShortName = "Danyus01";
    TModelPlagioclase_Danyushevsky2001();

    void Get_Temperature(const TAssemblage& Assemblage, std::string_view caller, double& T) override;
    void Get_Mineral_Composition(TAssemblage& Assemblage, double T, double& an) override;
};

// The Ariskin 1993 liquidus less 50 degrees per wt% H2O; its own An after
// Pletchov & Gerya 1998.
class TModelPlagioclase_Pletchov1998 : public TPlagioclaseSolverModel {
public:
    static constexpr std::string_view Name = "Pletchov & Gerya 1998";
    static constexpr std::string_view ShortName = "Plech98 ";
    TModelPlagioclase_Pletchov1998();

    void Get_Temperature(const TAssemblage& Assemblage, std::string_view caller, double& T) override;
    void Get_Mineral_Composition(TAssemblage& Assemblage, double T, double& an) override;
    TPlagioclaseTerms Terms(const TAssemblage& Assemblage, double T) override;
    bool ResidualRisesWithT(const TAssemblage& Assemblage, double Tlow) const override {
        return AriskinTermsRise(Assemblage, Tlow);
    }

    // An of the melt of Assemblage at T (K), from the exchange equilibrium.
    double Pletchov1998_CalcAn(const TAssemblage& Assemblage, double T);

protected:
    void SetUp(const TAssemblage& Assemblage) override;
};

class TModelPlagioclase_Ariskin1993 : public TPlagioclaseSolverModel {
public:
    static constexpr std::string_view Name = "Ariskin et al. 1993";
    static constexpr std::string_view ShortName = "Arisk93 ";
    TModelPlagioclase_Ariskin1993();
    TPlagioclaseTerms Terms(const TAssemblage& Assemblage, double T) override;
    bool ResidualRisesWithT(const TAssemblage& Assemblage, double Tlow) const override {
        return AriskinTermsRise(Assemblage, Tlow);
    }

protected:
    void SetUp(const TAssemblage& Assemblage) override;
};

class TModelPlagioclase_Langmuir1992 : public TPlagioclaseSolverModel {
public:
    static constexpr std::string_view Name = "Langmuir et al. 1992";
    static constexpr std::string_view ShortName = "Langm92 ";
    TModelPlagioclase_Langmuir1992();
    TPlagioclaseTerms Terms(const TAssemblage& Assemblage, double T) override;
    bool ResidualRisesWithT(const TAssemblage& Assemblage, double Tlow) const override;
};

class TModelPlagioclase_Ariskin_Barmina1990 : public TPlagioclaseSolverModel {
public:
    static constexpr std::string_view Name = "Ariskin Barmina 1990";
    static constexpr std::string_view ShortName = "Arisk90 ";
    TModelPlagioclase_Ariskin_Barmina1990();
    TPlagioclaseTerms Terms(const TAssemblage& Assemblage, double T) override;
    bool ResidualRisesWithT(const TAssemblage& Assemblage, double Tlow) const override;
};

class TModelPlagioclase_Weaver_Langmuir1990 : public TPlagioclaseSolverModel {
public:
    static constexpr std::string_view Name = "Weaver & Langmuir 1990";
    static constexpr std::string_view ShortName = "Weaver90";
    TModelPlagioclase_Weaver_Langmuir1990();
    TPlagioclaseTerms Terms(const TAssemblage& Assemblage, double T) override;
    bool ResidualRisesWithT(const TAssemblage& Assemblage, double Tlow) const override;
};

class TModelPlagioclase_Nielsen1985 : public TPlagioclaseSolverModel {
public:
    static constexpr std::string_view Name = "Nielsen 1985";
    static constexpr std::string_view ShortName = "Niels85 ";
    TModelPlagioclase_Nielsen1985();
    TPlagioclaseTerms Terms(const TAssemblage& Assemblage, double T) override;
};

class TModelPlagioclase_Nielsen_Dungan1983 : public TPlagioclaseSolverModel {
public:
    static constexpr std::string_view Name = "Nielsen & Dungan 1983";
    static constexpr std::string_view ShortName = "Niels83 ";
    TModelPlagioclase_Nielsen_Dungan1983();
    TPlagioclaseTerms Terms(const TAssemblage& Assemblage, double T) override;
};

class TModelPlagioclase_Drake1976 : public TPlagioclaseSolverModel {
public:
    static constexpr std::string_view Name = "Drake 1976";
    static constexpr std::string_view ShortName = "Drake76 ";
    TModelPlagioclase_Drake1976();
    TPlagioclaseTerms Terms(const TAssemblage& Assemblage, double T) override;
};

// ---- the set ------------------------------------------------------------------------

// The plagioclase set, "Plagioclase" / "Plg", with its members in their fixed
// order; creating it creates a fresh Waters & Lange hygrometer.
class TModelPlagioclase : public TSetOfModels {
public:
    TModelPlagioclase();
    // The members, and the hygrometer's last An.
    void BeginAnalysis() override;
    // The set's own Waters & Lange 2015 hygrometer (see WatersLangeModel).
    TModelPlagioclase_Waters_Lange_2015& Hygrometer() { return *hygrometer_; }

private:
    std::unique_ptr<TModelPlagioclase_Waters_Lange_2015> hygrometer_;
};

}  // namespace klv
