#pragma once
// The program's start-up objects and its default settings, without the window.
//
// CreateProgramObjects builds, once and in order, what lives for the whole
// process: the model sets, the shared engines (installed in the pointers of
// program_state.h) and the templates of an empty analysis and assemblage.
// FreeProgramObjects undoes it; nothing may run a calculation then.
//
// The default settings come in two parts, as the window's reset applies them:
// ApplyResetDefaults runs first on every reset (also when the default
// parameter file is then read), ApplyProgramDefaults fills every setting with
// the program's own values when no default parameter file was loaded.

#include <optional>
#include <string>
#include <string_view>

#include "core/program_folder.h"
#include "core/settings.h"

namespace klv {

class TModel;

// The default parameter set, read from the working directory.
inline constexpr std::string_view DefaultParamFileName = "Default.KlvParam";

// ---- start-up objects -------------------------------------------------------------

// Model sets, MoleConversions, OxidationState, Fugacities, the
// templates, and the mineral names of SetofMineralOptions. Calling it again
// rebuilds everything.
void CreateProgramObjects();
// Clears the engine pointers, then frees the engines and the model sets.
void FreeProgramObjects();
bool ProgramObjectsCreated();

// ---- default settings -------------------------------------------------------------

// Always first on a reset: only the volatile " O" selected and no trace
// element; AnalysisPickMode 7; UseNewSubtract false, UseCombinedSubtract true;
// the solvers' questions armed again; the profile melt an empty "Melt"
// analysis; the on-screen sample "KelvatunDefault" with the default melt and
// the default stop conditions.
void ApplyResetDefaults();

// The program defaults: options (InitialDir as Initial_Dir and Saving_Dir),
// conditions of the on-screen sample, mineral options, chosen models (only
// olivine, the first model of its set), D values, calculation parameters,
// saturation, redox, norm and diagram choices (the defaults of their sets),
// recharge, output, stop, olivine Kd, profile and MELTS settings. Empties the
// data-file sample list. Leaves Options.FileToExcel, OlivModels.KdToplis and
// OlivModels.use_Kd_olivine as they are.
void ApplyProgramDefaults(const std::string& InitialDir);

// The part of the program defaults that steers the solvers: the accuracies,
// thresholds and step factors of the calculation, and the density and
// viscosity models. ApplyProgramDefaults applies it to Frac_Param; tests and
// benchmarks that start from the defaults apply it to their own copy.
void ApplyDefaultAccuracies(TParameters& p);

// The default member of a phase's set of models (with several, the last), or null.
TModel* DefaultModelOf(int Phase);

// ---- version check ------------------------------------------------------------------

// The characters 10, 12 and 14 (counted from 1) of VersionText spell the
// integer version. Empty when they spell VersionInt; otherwise the text of the
// box the window shows (also when they are not digits).
std::optional<std::string> VersionMismatchMessage(std::string_view VersionText, int VersionInt);

}  // namespace klv
