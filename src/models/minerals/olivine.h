#pragma once
// The olivine-melt models (phase 1). Every member answers two questions about
// the melt of an assemblage: the olivine liquidus (slot 1, K) and the
// forsterite fraction of the olivine in equilibrium with the melt at a given
// temperature (slot 2), which it also stores in the assemblage as "Olivine"
// (100 g in atom form, oxygen in volatile O).
//
// Most members solve their liquidus by bisection in two modes of slot 1: called
// by an engine (Flag_FindSolution false) they set the flag and hand themselves
// to SolveTemperature; called back by the solver (flag set) they turn the trial
// temperature in T into the residual of their liquidus equation.
//
// The members keep the terms of the call in progress in their own fields: they
// are not re-entrant, and one calculation at a time may use them.

#include <initializer_list>
#include <string_view>

#include "core/declarations.h"
#include "core/model_base.h"
#include "models/minerals/mineral_common.h"

namespace klv {

// ---- shared pieces of the olivine members -----------------------------------

// The coverage flags every olivine member sets: phase 1; SiO2, FeO, MgO and O.
void SetOlivineCoverage(TBaseModel& Model);

// The shared end of the olivine composition calls: builds the olivine from Fo
// and the minor cations (cations per three-cation formula unit, at their oxide
// positions; zero for most members), scales it to 100 g in atom form with its
// oxygen in volatile O, flags every oxide outside Determined as undetermined
// and replaces the assemblage's olivine (or appends one).
void SetOlivineComposition(TAssemblage& Assemblage, double Fo, const TAnalysisNumbers& Minor,
                           const TUndetermined& Determined);
void SetOlivineComposition(TAssemblage& Assemblage, double Fo, const TUndetermined& Determined);

// What a member's equations give at one temperature: the melt's Mg and Fe2+ in
// the member's basis, their partition coefficients, the factor common to both
// terms, the minor cations of the olivine and the residual's constant.
struct TOlivinePartition {
    double XMg = 0.0, XFe = 0.0;
    double DMg = 0.0, DFe = 0.0;
    double factor = 1.0;
    TAnalysisNumbers minor{};
    double constant = 2.0 / 3.0;

    double MinorSum() const;
    // constant - factor (X_Fe D(Fe) + X_Mg D(Mg)) - minor cations.
    double Residual() const;
    // D(Mg) X_Mg / (D(Mg) X_Mg + D(Fe) X_Fe).
    double Fo() const;
};

// The members that solve their liquidus by bisection between Tlow and Thigh
// (the two-mode protocol of TLiquidusSolverModel) and take Fo from two
// partition coefficients.
class TOlivineSolverModel : public TLiquidusSolverModel {
public:
    void Get_Mineral_Composition(TAssemblage& Assemblage, double T, double& fo) override;

    TUndetermined Determined = OxideSet({oSiO2, oFeO, oMgO});

protected:
    TOlivinePartition Evaluate(const TAssemblage& Assemblage, double T) { return Partition(Assemblage, T, false); }
    // The residual at the trial temperature T (K); by default from Partition.
    double Residual(const TAssemblage& Assemblage, double T) override { return Evaluate(Assemblage, T).Residual(); }
    // The member's equations at T (K); Composition is true in slot 2.
    virtual TOlivinePartition Partition(const TAssemblage& Assemblage, double T, bool Composition) = 0;
};

// ---- the members ----------------------------------------------------------------

// The default olivine model. It reads the last melt entry of the assemblage and
// computes its composition terms once per call.
class TModelOlivine_Ford1983 : public TOlivineSolverModel {
public:
    static constexpr std::string_view Name = "Ford et al. 1983";
    static constexpr std::string_view ShortName = "Ford83  ";
    TModelOlivine_Ford1983();

    // The terms of the current call (read by tests and by the residual).
    double aMgOl = 0.0, bMgOl = 0.0, aFeOl = 0.0, bFeOl = 0.0;
    TAnalysisNumbers ElemLiq{};

    bool ResidualRisesWithT(const TAssemblage& Assemblage, double Tlow) const override;

protected:
    void SetUp(const TAssemblage& Assemblage) override;
    double Residual(const TAssemblage& Assemblage, double T) override;
    TOlivinePartition Partition(const TAssemblage& Assemblage, double T, bool Composition) override;

private:
    void ReadMelt(const TAssemblage& Assemblage);
    TOlivinePartition FromFields(double T) const;
};

class TModelOlivine_Putirka2007 : public TOlivineSolverModel {
public:
    static constexpr std::string_view Name = "Putirka et al. 2007";
    static constexpr std::string_view ShortName = "Putir07 ";
    TModelOlivine_Putirka2007();

    TAnalysis melt{};  // the melt as cation fractions
    double NF = 0.0, H2O = 0.0, SiO2 = 0.0, NM = 0.0, Tmin = 0.0, Tmax = 0.0, aMg = 0.0, bMg = 0.0, AFe = 0.0,
           bFe = 0.0;

protected:
    void SetUp(const TAssemblage& Assemblage) override;
    double Residual(const TAssemblage& Assemblage, double T) override;
    TOlivinePartition Partition(const TAssemblage& Assemblage, double T, bool Composition) override;

private:
    void ReadMelt(const TAssemblage& Assemblage);
    TOlivinePartition FromFields(double T) const;
};

class TModelOlivine_Ariskin1993 : public TOlivineSolverModel {
public:
    static constexpr std::string_view Name = "Ariskin et al. 1993";
    static constexpr std::string_view ShortName = "Arisk93 ";
    TModelOlivine_Ariskin1993();

protected:
    TOlivinePartition Partition(const TAssemblage& Assemblage, double T, bool Composition) override;
};

class TModelOlivine_Langmuir1992 : public TOlivineSolverModel {
public:
    static constexpr std::string_view Name = "Langmuir et al. 1992";
    static constexpr std::string_view ShortName = "Langm92 ";
    TModelOlivine_Langmuir1992();

protected:
    TOlivinePartition Partition(const TAssemblage& Assemblage, double T, bool Composition) override;
};

class TModelOlivine_Weaver_Langmuir1990 : public TOlivineSolverModel {
public:
    static constexpr std::string_view Name = "Weaver & Langmuir 1990";
    static constexpr std::string_view ShortName = "Weaver90";
    TModelOlivine_Weaver_Langmuir1990();

protected:
    TOlivinePartition Partition(const TAssemblage& Assemblage, double T, bool Composition) override;
};

class TModelOlivine_Putirka2005cd : public TOlivineSolverModel {
public:
    static constexpr std::string_view Name = "Putirka 2005 (C-D)";
    static constexpr std::string_view ShortName = "Put05cd ";
    TModelOlivine_Putirka2005cd();

protected:
    TOlivinePartition Partition(const TAssemblage& Assemblage, double T, bool Composition) override;
};

class TModelOlivine_Putirka2005ab : public TOlivineSolverModel {
public:
    static constexpr std::string_view Name = "Putirka 2005 (A-B)";
    static constexpr std::string_view ShortName = "Put05ab ";
    TModelOlivine_Putirka2005ab();

protected:
    TOlivinePartition Partition(const TAssemblage& Assemblage, double T, bool Composition) override;
};

class TModelOlivine_Gaetani_Watson2002 : public TOlivineSolverModel {
public:
    static constexpr std::string_view Name = "Gaetani & Watson 2002";
    static constexpr std::string_view ShortName = "Gaetan02";
    TModelOlivine_Gaetani_Watson2002();

protected:
    TOlivinePartition Partition(const TAssemblage& Assemblage, double T, bool Composition) override;
};

class TModelOlivine_Nielsen1988 : public TOlivineSolverModel {
public:
    static constexpr std::string_view Name = "Nielsen 1988";
    static constexpr std::string_view ShortName = "Niels88 ";
    TModelOlivine_Nielsen1988();

protected:
    TOlivinePartition Partition(const TAssemblage& Assemblage, double T, bool Composition) override;
};

class TModelOlivine_Ariskin1986 : public TOlivineSolverModel {
public:
    static constexpr std::string_view Name = "Ariskin et al. 1986";
    static constexpr std::string_view ShortName = "Arisk86 ";
    TModelOlivine_Ariskin1986();

protected:
    TOlivinePartition Partition(const TAssemblage& Assemblage, double T, bool Composition) override;
};

class TModelOlivine_Nielsen1985 : public TOlivineSolverModel {
public:
    static constexpr std::string_view Name = "Nielsen 1985";
    static constexpr std::string_view ShortName = "Niels85 ";
    TModelOlivine_Nielsen1985();

protected:
    TOlivinePartition Partition(const TAssemblage& Assemblage, double T, bool Composition) override;
};

class TModelOlivine_Sobolev_Slutsky1984 : public TOlivineSolverModel {
public:
    static constexpr std::string_view Name = "Sobolev & Slutsky 1984";
    static constexpr std::string_view ShortName = "Sobol84 ";
    TModelOlivine_Sobolev_Slutsky1984();

protected:
    TOlivinePartition Partition(const TAssemblage& Assemblage, double T, bool Composition) override;
};

// The class keeps its historical spelling; the model's name has one "d".
class TModelOlivine_Roedder_Emslie1970 : public TOlivineSolverModel {
public:
    static constexpr std::string_view Name = "Roeder & Emslie 1970";
    static constexpr std::string_view ShortName = "RoEms70 ";
    TModelOlivine_Roedder_Emslie1970();

protected:
    TOlivinePartition Partition(const TAssemblage& Assemblage, double T, bool Composition) override;
};

// ---- the set ------------------------------------------------------------------------

// The olivine set, "Olivine" / "Olv", with its members in their fixed order.
class TModelOlivine : public TSetOfModels {
public:
    TModelOlivine();
};

}  // namespace klv
