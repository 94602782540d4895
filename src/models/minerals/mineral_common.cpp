#include "models/minerals/mineral_common.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "core/assemblage.h"
#include "core/model_registry.h"
#include "core/mole_conversions.h"
#include "core/number_utils.h"
#include "core/program_state.h"
#include "core/shortcuts.h"
#include "core/solvers.h"

namespace klv {

// Each engine is looked up once per call (the thread's engines are found at
// every look-up).
TMoleConversions& Conversions() {
    TMoleConversions* conversions = MoleConversions;
    if (conversions == nullptr) throw std::logic_error("The shared converter of analyses has not been created");
    return *conversions;
}

TOxidationState& RedoxState() {
    TOxidationState* redox = OxidationState;
    if (redox == nullptr) throw std::logic_error("The melt redox engine has not been created");
    return *redox;
}

TAnalysis MeltCopy(const TAssemblage& Assemblage) { return GetPhaseAnalysis(Assemblage, Phase_Names[phMelt]); }

TMeltOxides MeltOxides(const TAssemblage& Assemblage) {
    for (const TAnalysis& a : Assemblage.Data)
        if (a.Phase == Phase_Names[phMelt]) return {a.Val, a.Volatiles[vSminus].value};
    const TAnalysis none = MeltCopy(Assemblage);
    return {none.Val, none.Volatiles[vSminus].value};
}

double AssemblagePressure(const TAssemblage& Assemblage) { return Assemblage.Parameters.pressure.value; }

double MeltH2O_wt(const TAnalysis& MeltAtoms) {
    return MeltAtoms.Volatiles[vH].value * (Volatile_AtWt[vH] + Volatile_Oxygen[vH] * Volatile_AtWt[vO]);
}

TUndetermined OxideSet(std::initializer_list<int> Oxides) {
    TUndetermined set{};
    set.fill(false);
    for (int i : Oxides) set[i] = true;
    return set;
}

TModel* FindPhaseModel(int Phase, std::string_view Name) {
    if (!ModelRegistryCreated()) return nullptr;
    return PhaseModels(Phase).getModelByName(Name);
}

TModel& PartnerModel(const TModel& Caller, int CallerPhase, int Phase, std::string_view PartnerName) {
    TModel* partner = FindPhaseModel(Phase, PartnerName);
    if (partner == nullptr)
        RaiseFatalError("The model " + Caller.name + " (" + std::string(Phase_Names[CallerPhase]) + ") needs the " +
                        std::string(Phase_Names[Phase]) + " model " + std::string(PartnerName) +
                        ", which is not available.\rCalculation aborted");
    return *partner;
}

void NoteInvalidLiquidus(TModel& Model, double T) {
    if (std::isfinite(T) && T > 0) return;
    std::string note = "No valid liquidus temperature from " + Model.name + ": T = " + FloatToStr(T) + " K.";
    if (Model.Error_Message.empty())
        Model.Error_Message = std::move(note);
    else
        Model.Error_Message += " " + note;
}

TAnalysis ScaleMineral(const TAnalysisNumbers& Cations, const TUndetermined& Determined) {
    TAnalysis a = NewAnalysis("", "");
    double M = 0.0;
    for (int i = 1; i <= ElementsNo; ++i) M += Cations[i] * (Cation_AtWt[i] + Oxygen_AtWt * Oxygen_per_Cation[i]);
    double O = 0.0;
    for (int i = 1; i <= ElementsNo; ++i) {
        a.Val[i] = 100.0 * Cations[i] / M;
        O += a.Val[i] * Oxygen_per_Cation[i];
    }
    a.Volatiles[vO].value = O;
    for (int i = 1; i <= ElementsNo; ++i) a.Und[i] = !Determined[i];
    return a;
}

void SetUpMineralModel(TModel& Model, std::string_view Name, std::string_view ShortName, double Taccur) {
    Model.name = std::string(Name);
    Model.nameShort = std::string(ShortName);
    Model.type_id = TModel_type::Mineral_Melt;
    Model.Taccur = Taccur;
}

void TLiquidusSolverModel::Get_Temperature(const TAssemblage& Assemblage, std::string_view caller, double& T) {
    // The solver's call for a residual is the frequent one: it is kept apart
    // from the solve, so that it costs no more than the residual's own call.
    if (Flag_FindSolution) {
        T = Residual(Assemblage, T);
        return;
    }
    Solve(Assemblage, caller, T);
}

void TLiquidusSolverModel::Solve(const TAssemblage& Assemblage, std::string_view caller, double& T) {
    struct TSolving {
        const TAssemblage*& field;
        ~TSolving() { field = nullptr; }
    } solving{Solving};
    Solving = nullptr;
    SetUp(Assemblage);
    // Shortcut: the residuals of this solve may take the melt's terms SetUp
    // found instead of reading the melt again. Premise: the melt and the
    // pressure do not change during a solve (a residual writes nothing to the
    // assemblage) and
    // the terms are what a residual would compute from it, in the same
    // operations (for the Ariskin & Barmina oxides also the redox engine's
    // sums, which the residuals only read).
    Solving = ShortcutsOn() ? &Assemblage : nullptr;
    TFindSolutionFlag flag(*this);
    SolveTemperature(caller, *this, Assemblage, Taccur, T, Tlow, Thigh);
}

}  // namespace klv
