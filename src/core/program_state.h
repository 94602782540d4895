#pragma once
// The program's state, in one place.
//
// Program-wide: the records the window and the settings dialogs edit, the
// sample list, the chosen model of each mineral, the shared engines, the debug
// log lock, the developer switches. They live for the whole process. The model
// sets themselves are in model_registry.h, included here.
//
// Per run: the settings a calculation works on and the values it shares with
// the models while it runs (Calc_Param, Current_LgfO2, ErrorMessage, ...).
// They are thread_local: every calculation worker is one thread, so each run
// has its own and nothing written by a worker is seen by the window or by
// another run. A worker takes its settings on its own thread with
// TakeRunSettings (or assigns Calc_Param and the others itself) and calls
// BeginAnalysis at the start of every analysis. A value a worker must hand on
// (ErrorMessage for the controller's closing message) it copies before its
// thread ends.
//
// The window changes the program-wide records only while no run is active.

#include <atomic>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "core/checked_array.h"
#include "core/declarations.h"
#include "core/exceptions.h"
#include "core/model_registry.h"
#include "core/settings.h"

namespace klv {

class TMoleConversions;
class TOxidationState;
class TFugacities;

// Partition coefficient per mineral 1..17 and model element 1..51.
using TD_Values = RArray2<double, 1, MineralsNo, 1, ModelElementsNo>;

// ---- program-wide -------------------------------------------------------------

extern TOptions Options;                       // program options (parameter-file element "Options")
extern TParameters Frac_Param;                 // calculation parameters ("Frac_Param")
extern TAssemblage Default_Assemblage;         // the sample edited on the main window
extern TAssemblage Profile_Assemblage;         // starting melt of the diffusion-profile runs
extern TSetOfAssemblages DataFile_Assemblages; // the samples read from the data file
extern TSetOfMineralOptions SetofMineralOptions;
extern TMELTS_Param MELTS_Param;
extern TFractionationModels Fractionation_Models;  // chosen model of each mineral; nullptr: excluded

// The engines: the program's are created at start-up and freed when the main
// window closes (null before); not owned here. They keep per-call state, so
// the names below name the calling thread's engines: the program's, unless
// the thread has installed engines of its own (TScopedEngines), as a
// calculation that runs beside others does.
struct TEngines {
    TMoleConversions* MoleConversions = nullptr;
    TOxidationState* OxidationState = nullptr;
    TFugacities* Fugacities = nullptr;
};

TEngines& ProgramEngines();
namespace engines_detail {
extern TEngines TheProgramEngines;
extern thread_local constinit TEngines* InstalledEngines;
}  // namespace engines_detail
// Asked at every use of an engine: inline, and without a thread-local wrapper
// call (the pointer has no dynamic initialisation).
inline TEngines& ThreadEngines() {
    TEngines* installed = engines_detail::InstalledEngines;
    return installed != nullptr ? *installed : engines_detail::TheProgramEngines;
}

// Makes Engines the calling thread's engines for the life of the object (not
// owned) and restores the ones before.
class TScopedEngines {
public:
    explicit TScopedEngines(TEngines& Engines);
    ~TScopedEngines();
    TScopedEngines(const TScopedEngines&) = delete;
    TScopedEngines& operator=(const TScopedEngines&) = delete;

private:
    TEngines* previous_;
};

// One engine of the calling thread, used like the pointer it stands for.
template <class E, E* TEngines::*Member>
class TThreadEngine {
public:
    TThreadEngine() = default;
    TThreadEngine(const TThreadEngine&) = delete;
    E*& Slot() const { return ThreadEngines().*Member; }
    operator E*() const { return Slot(); }
    E* operator->() const { return Slot(); }
    E& operator*() const { return *Slot(); }
    TThreadEngine& operator=(E* p) {
        Slot() = p;
        return *this;
    }
    TThreadEngine& operator=(const TThreadEngine&) = delete;
};

extern TThreadEngine<TMoleConversions, &TEngines::MoleConversions> MoleConversions;
extern TThreadEngine<TOxidationState, &TEngines::OxidationState> OxidationState;
extern TThreadEngine<TFugacities, &TEngines::Fugacities> Fugacities;

// Serialises appends to the debug pane.
extern std::shared_mutex LogLock;

extern TDeveloperOptions DeveloperOptions;  // edited on the developer tab
extern std::atomic<bool> DeveloperMode;     // False at start; switched by the options dialog
extern std::atomic<bool> DebugOutput;       // the debug pane is shown
extern std::atomic<bool> StartupFinished;   // set just before the window's event loop starts
extern std::atomic<bool> ParametersChanged; // set by a settings dialog's OK

// The elements of the calculations: trace numbers 1..43 and volatile numbers
// 1..8, ascending. Each thread has its own: the window's thread holds the
// selection the window edits; a run's threads hold the copy the run took when
// it started (installed with its settings), so a run never sees the window
// change it.
extern thread_local std::vector<int> Selected_Traces;
extern thread_local std::vector<int> Selected_Volatiles;
extern TD_Values D_Values;

extern bool UseNewSubtract;       // developer switches of the crystallisation engine
extern bool UseCombinedSubtract;

// Which analyses the analysis picker offers: 3 on the "Olivine MI" page, 7 otherwise.
extern int AnalysisPickMode;

// The developer tuning values a consumer uses: the edited instance in
// developer mode, otherwise always the defaults. Read once when a consumer starts.
TDeveloperOptionsValues DeveloperOptionsInEffect();

// Copies the name of each per-phase model set into the Mineral_Name of that
// phase's entry of SetofMineralOptions (the sets must exist).
void NameMineralOptionsFromModelSets();

// Puts every program-wide record back to its state at process start (the
// engine pointers excepted). For start-up and tests.
void ResetProgramState();

// ---- the solvers' developer question -------------------------------------------
// Set when the developer answered the Abort/Ignore question of the temperature,
// pressure or An solver with Ignore: that solver does not ask again until the
// program defaults are applied (ClearSolverQuestions).

extern std::atomic<bool> SolveT_Asked;
extern std::atomic<bool> SolveP_Asked;
extern std::atomic<bool> SolveAn_Asked;

// Clears the three flags; part of applying the program defaults.
void ClearSolverQuestions();

// ---- per run (per calculation thread) ---------------------------------------------

extern thread_local TParameters Calc_Param;  // the run's parameters; some models write it
extern thread_local TOptions Calc_Options;   // the run's options
extern thread_local TSetOfMineralOptions Calc_SetofMineralOptions;  // the run's mineral options
extern thread_local TFractionationModels Calc_Fractionation_Models; // the run's chosen models

extern thread_local std::string ErrorMessage;  // text of the last fatal error of the analysis
extern thread_local double Current_LgfO2;      // lg fO2 of the melt at the current step
extern thread_local double Melt_Density;       // g/cm3
extern thread_local double Melt_LnViscosity;   // ln of the viscosity in poise
extern thread_local double Melt_TExpansion;
extern thread_local double Cotectic_TGap;      // olivine minus plagioclase liquidus at the cotectic
extern thread_local double S_Redox_Ratio;      // working ratio of the sulfur redox calculation
extern thread_local int GetT_Counter;          // liquidus evaluations in the run
// The part of the magma's S+ that its fluid carries as SO2, of the
// crystallisation run on this thread (the worker points it at its own value
// while it runs); null outside such a run.
extern thread_local const double* Run_S4_in_Magma;

// The settings a run works on, as one value the controller can take when the
// run starts and hand to each worker.
struct TRunSettings {
    TParameters Param;
    TOptions Options;
    TSetOfMineralOptions MineralOptions{};
    TFractionationModels Models{};
    // The run's element selection; none: the installing thread keeps its own.
    std::optional<std::vector<int>> Traces;
    std::optional<std::vector<int>> Volatiles;
};

// Copies of the program-wide Frac_Param, Options, SetofMineralOptions and
// Fractionation_Models, and of the calling thread's element selection.
TRunSettings CaptureRunSettings();

// Makes Settings the calling thread's Calc_Param, Calc_Options,
// Calc_SetofMineralOptions and Calc_Fractionation_Models, and its element
// selection when Settings carries one. On a thread with model sets of its own
// the chosen models are those of its own sets (MapToOwnModels).
void InstallRunSettings(const TRunSettings& Settings);

// Points every model that Settings chooses (the models per mineral, the redox,
// buffer, saturation, norm and classification choices) at the model in the
// same place of To as it has in From. False, and Settings unchanged, when a
// chosen model is not a member of From.
bool MapToOwnModels(TRunSettings& Settings, const TModelSets& From, const TModelSets& To);

// InstallRunSettings(CaptureRunSettings()).
void TakeRunSettings();

// Resets the state that belongs to one analysis: ErrorMessage, Cotectic_TGap,
// what the models keep from call to call (BeginAnalysisOfModels: the last
// An of the Waters & Lange plagioclase hygrometer among others, and the
// models' own shortcuts) and the calling thread's stored shortcut answers
// (ForgetShortcuts). The one reset a worker makes at the start of an analysis.
void BeginAnalysis();

// Ends the calculation of the sample: ErrorMessage := Text, then FatalError.
[[noreturn]] void RaiseFatalError(const std::string& Text);

}  // namespace klv
