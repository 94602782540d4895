#pragma once
// What the main window's refresh does without the window: the consistency
// rules it enforces on the settings, and every text, number and state that it
// shows. The window (src/ui/settings_display.cpp) puts these into its controls.
//
// The rules and texts read the program-wide records of program_state.h
// (Frac_Param, Options, Fractionation_Models, SetofMineralOptions,
// Default_Assemblage, Profile_Assemblage, MELTS_Param, the selections) and the
// model sets. A model that is not chosen (nullptr) is shown by an empty name
// and takes part in no rule.
//
// Label texts are returned as stored: a doubled "&&" stands for one "&" on
// screen (DisplayText turns them into what a label shows).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/checked_array.h"
#include "core/declarations.h"
#include "core/settings.h"

namespace klv {

class TBaseModel;

// ---- consistency rules ---------------------------------------------------------
// The refresh applies them in this order (NormaliseSettings). They change the
// settings for good: nothing is undone when the cause goes away.

// Phases 1..17 with a chosen model, saturation phases included.
int CountChosenModels();

// The Fe3+/Fo redox option lasts only while olivine is the one and only phase
// with a model; otherwise the buffer takes over.
void ApplyFe3FoRule();

// The forced olivine-plagioclase cotectic (H2OCotectic): olivine and
// plagioclase take their "Danyushevsky 2001" members (short name "Danyus01"),
// clinopyroxene too unless it is excluded; of phases 4..17 only sulfide, fluid
// and sulfate stay, an empty one of them taking "ONeill21", "Iacono12" or
// "CaSO4   " of its set; H2O is selected. The models are the members of the
// phase sets, which own them, so no model object is ever created or freed
// here. A member missing from its set leaves that phase's entry as it was.
void ApplyCotecticRule();

// The selections of H2O, CO2, S- and S+ follow the melt of the sample on
// screen and the fluid and sulfide saturation switches. With the whole data
// file chosen, a volatile the data file has a column for counts as held.
void ApplyVolatileRules();

// In cotectic mode the melt is not fluid-saturated.
void ApplyFluidSaturationSwitchRule();

// A phase that fractionates less than 100 % of its crystals switches magma
// recharge off. True when some phase does (the recharge labels are then disabled).
bool ApplyRechargeRule();

// The fluid, zircon and apatite models follow the chosen saturation models,
// and the pressure is kept within the fluid-saturation model's range when the
// melt's volatiles matter.
void ApplySaturationModelRules();

// The Fluid model (of the set of phase 10) that goes with a fluid-saturation
// model in the refresh: "Newman & Lowenstern 2002" takes "VolatileCalc 2002",
// the two Holloway & Blank models "Pure H2O" and "Holloway & Blank 1994",
// "Shishkina et al. 2014  (CO2)" "Pure CO2", the other mixed models their own
// name, and any other model "Pure H2O".
std::string_view RefreshFluidModelName(std::string_view saturationModelName);

// All rules in the refresh's order; the result of ApplyRechargeRule.
bool NormaliseSettings();

// ---- window header ----------------------------------------------------------------

// The caption: the original one, the data file when one is loaded, and the
// memory in use (MB of 10^6 bytes, "%9.3f").
std::string WindowCaptionText(std::string_view originalCaption, std::string_view dataFileName,
                              std::int64_t allocatedBytes);
// "Output to: " + the user prefix (else the default prefix) + "_*.csv".
std::string OutputFileText(std::string_view userPrefix);
// The parameters label with " modified" added once after a change made
// after start-up.
std::string ParametersLabelText(std::string_view caption, bool paramChanged, bool startupFinished);

// ---- labels ---------------------------------------------------------------------------

// A stored label text as the label shows it: "&&" becomes "&".
std::string DisplayText(std::string_view stored);

// The general number form of the display.
std::string GeneralText(double x);

std::string TraceIncludedText();
std::string RedoxText(const TFugacity_control& fugacity);
// The name of an oxidation model as the labels store it.
std::string OxidationModelDisplayName(const TBaseModel* model);
std::string FeModelText(const TFugacity_control& fugacity);
std::string SModelText(const TFugacity_control& fugacity);

struct TSaturationTexts {
    std::string Sulfide, Fluid, Sulfate, Zircon, Apatite;
};
TSaturationTexts SaturationTexts(const TParameters& param);

std::string DensityModelText(TModelForDensity model);
std::string ViscosityModelText(TModelForViscosity model);
std::string DiffusionModelText(TModelForFeMg_Olivine_Diffusion model);

// The pressure labels of the Crystallisation and Reverse pages, and of the
// liquidus-assemblage page.
struct TPressureLabelTexts {
    std::string Initial, Single;
};
TPressureLabelTexts PressureLabelTexts(bool pressureFromFile);
std::string PressureBehaviourText(const TPressureSettings& pressure);

// The last intermediate-output condition switched on, and the count.
struct TOutputConditionTexts {
    std::string Condition;
    int Count = 0;
    std::string CountText;
};
TOutputConditionTexts OutputConditionTexts(const TOutput_conditions& output);

// The last stop condition that holds; none: the label keeps its text.
std::optional<std::string> StopConditionText(const TStopConditions& stop, const TOptions& options);

struct TRechargeTexts {
    std::string Amount, Eruption;
    std::optional<std::string> Trigger;  // none: the label keeps its text
};
TRechargeTexts RechargeTexts(const TReplenishmentPrameters& replenishment);

// The limits of one mineral: "Fo, T, Mg, Comp limit(s)" or "press to set".
std::string MineralLimitText(const TMineralOptions& options);
// The limit label of each phase 2..17 but spinel (6): its name, "" for phases without one.
std::string_view MineralLimitLabelName(int phase);

// Melt-inclusion texts.
std::string InclusionSizeText(double size);          // "%3.0f"
std::string CoolingIntervalText(double interval);    // "%3.0f"
std::string ReheatingTemperatureText(double T);      // "%6.1f"

// Norm and classification oxidation state: the item index of the radio group.
int NormOxStateIndex(const TNorm_Parameters& norm);
int ClassifDiagramOxStateIndex(const TClassifDiagram_Parameters& diagrams);
std::string RatioText(double ratio);  // fixed(6, 4)

// How the option controls of the norm page follow the chosen scheme.
enum class TVisibility { Shown, Hidden, Unchanged };
struct TNormOptionStates {
    TVisibility UseCO2 = TVisibility::Unchanged;
    TVisibility UseNa2CO3 = TVisibility::Unchanged;
    TVisibility SRatio = TVisibility::Unchanged;  // the edit and its label
};
TNormOptionStates NormOptionStates(std::string_view schemeName, bool useCO2Checked);

// MELTS page.
std::string MELTSVersionText(TMELTSversion version);
std::string MELTSIncludedMineralsText(const TMELTS_Param& melts);
std::string MELTSParameterSetText(TMELTSparameterSets set);
// The seven temperature-pressure labels, in the order initialT, finalT, incT,
// initialP, finalP, incP, dpdt.
inline constexpr std::array<std::string_view, 7> MELTS_TP_LabelNames{
    "Lbl_MELTS_initialT", "Lbl_MELTS_finalT", "Lbl_MELTS_incT", "Lbl_MELTS_initialP",
    "Lbl_MELTS_finalP",   "Lbl_MELTS_incP",   "Lbl_MELTS_dpdt"};
std::array<std::string, 7> MELTSTemperaturePressureTexts(const TMELTS_Param& melts);
std::string MELTSfo2PathText(TMELTSfo2path path);
std::string MELTSfo2OffsetText(double offset);

// ---- grids ------------------------------------------------------------------------------

// Row 1 of a composition grid: "0" for an undetermined oxide, else fixed(5, 2).
std::array<std::string, ElementsNo> CompositionRowTexts(const TAnalysis& melt);
// The H2O cell of the composition blocks.
std::string H2OCellText(const TAnalysis& melt);
// Row 1 of the profile melt's volatile grid.
std::array<std::string, VolatilesNo> VolatileRowTexts(const TAnalysis& melt);

// A correction flag added to a model-grid cell: "Yc" on "Y", else "c".
std::string CorrectionCellText(std::string_view cell);

// The cells of row `phase` (1..17) of the model grids: phase, model, P, W, Tr.
std::array<std::string, 5> ModelGridRow(int phase);
// The cells of row `phase` of the fraction grid: phase name, percentage.
std::array<std::string, 2> FractionGridRow(int phase);
// The cells of row `phase` of the correction grid: mineral, P, W.
std::array<std::string, 3> CorrectionGridRow(int phase);

}  // namespace klv
