#pragma once
// Pieces shared by the mineral-melt model families: the shared converter, the
// melt and pressure of an assemblage, the melt's water, determined-oxide sets,
// the member set-up and the two-mode liquidus protocol of the members that
// solve their liquidus by bisection.

#include <cmath>
#include <initializer_list>
#include <string_view>

#include "core/declarations.h"
#include "core/model_base.h"

namespace klv {

class TMoleConversions;
class TOxidationState;

// The shared converter of analyses; std::logic_error when it has not been created.
TMoleConversions& Conversions();

// The shared melt redox engine; std::logic_error when it has not been created.
TOxidationState& RedoxState();

// The member's own copy of the melt: the first melt entry, or an empty
// analysis when the assemblage has none.
TAnalysis MeltCopy(const TAssemblage& Assemblage);
// The melt's oxides (atoms) and sulfide S as MeltCopy gives them, without
// copying the whole analysis.
struct TMeltOxides {
    TAnalysisNumbers Val;
    double Sulfide;
};
TMeltOxides MeltOxides(const TAssemblage& Assemblage);

// The assemblage's pressure (bar in a run's working copy).
double AssemblagePressure(const TAssemblage& Assemblage);

// Melt H2O in wt% from the melt's H atoms (w = H (1.008 + 0.5 x 16.0) = 9.008 H).
double MeltH2O_wt(const TAnalysis& MeltAtoms);

// A determined-oxide set: True at the oxide numbers given.
TUndetermined OxideSet(std::initializer_list<int> Oxides);

// The member named Name of the model set of phase Phase (1..17); nullptr when
// the model sets have not been built or the set has no such member.
TModel* FindPhaseModel(int Phase, std::string_view Name);

// A partner of a composite model (Caller, of phase CallerPhase), found by exact
// name in the set of phase Phase. A missing partner ends the calculation with
// FatalError naming both models.
TModel& PartnerModel(const TModel& Caller, int CallerPhase, int Phase, std::string_view PartnerName);

// A closed-form liquidus that is not a positive finite temperature is still
// returned, but never silently: the model leaves a notice for the worker.
void NoteInvalidLiquidus(TModel& Model, double T);

// Cation amounts at the oxide positions scaled to 100 g of the mineral in atom
// form, its oxygen in volatile O; every oxide outside Determined is flagged
// undetermined. Phase and name are left empty.
TAnalysis ScaleMineral(const TAnalysisNumbers& Cations, const TUndetermined& Determined);

// One term w exp(y(T)) of a residual that vouches for its shape
// (TModel::ResidualRisesWithT), with y computed as A / T followed by additions
// of constants whose sum is B: true when w is a finite number from 0 to 1e6, A
// a finite number from 0 up (so that y does not rise with T) and exp(y) stays
// far from overflow down to Tlow.
inline bool RisingExpTerm(double w, double A, double B, double Tlow) {
    return w >= 0 && w <= 1e6 && A >= 0 && std::isfinite(A) && std::isfinite(B) && Tlow > 0 && A / Tlow + B <= 700;
}

// Names a mineral-melt member and sets its tolerance; the coverage flags are
// the family's.
void SetUpMineralModel(TModel& Model, std::string_view Name, std::string_view ShortName, double Taccur);

// Sets a model's Flag_FindSolution for the span of one solve and clears it
// however the solve ends.
class TFindSolutionFlag {
public:
    explicit TFindSolutionFlag(TModel& Model) : model_(Model) { model_.Flag_FindSolution = true; }
    ~TFindSolutionFlag() { model_.Flag_FindSolution = false; }
    TFindSolutionFlag(const TFindSolutionFlag&) = delete;
    TFindSolutionFlag& operator=(const TFindSolutionFlag&) = delete;

private:
    TModel& model_;
};

// The members that solve their liquidus by bisection between Tlow and Thigh
// (K). Called by an engine (Flag_FindSolution clear) slot 1 prepares, sets the
// flag and hands the model to SolveTemperature; called back by the solver
// (flag set) it turns the trial temperature in T into the residual.
class TLiquidusSolverModel : public TModel {
public:
    void Get_Temperature(const TAssemblage& Assemblage, std::string_view caller, double& T) override;

    double Tlow = 100.0;    // K
    double Thigh = 2500.0;  // K

protected:
    // Before the solver starts; the members that keep their terms in fields fill them here.
    virtual void SetUp(const TAssemblage&) {}
    // The assemblage of the solve under way (set from SetUp to the solver's
    // return), or null: a residual for it may use the terms SetUp kept, since
    // the melt does not change during a solve.
    const TAssemblage* Solving = nullptr;
    // The residual of the liquidus equation at the trial temperature T (K).
    virtual double Residual(const TAssemblage& Assemblage, double T) = 0;

private:
    // Prepares and hands the model to the solver (the engine's call).
    [[gnu::noinline]] void Solve(const TAssemblage& Assemblage, std::string_view caller, double& T);
};

}  // namespace klv
