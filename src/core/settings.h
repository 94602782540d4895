#pragma once
// The settings records of a calculation (TParameters and its sub-records), the
// program options (TOptions), the per-mineral options, the MELTS settings and
// the developer tuning values of the degassing calculation, with the
// enumerations that name model choices.
//
// The records are plain values: a run copies them by assignment. A model
// reference in a record points into a model set, which owns the model; copying
// a record copies the reference only, and an empty reference (nullptr) means
// that no model is chosen for that role. The program's default values are
// applied by the main window's default-settings routine; the member
// initialisers below are only the empty state before it (zero, false, empty,
// first enumeration value), except for the developer options, whose defaults
// are DeveloperOptions_Defaults.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/checked_array.h"
#include "core/declarations.h"

namespace klv {

class TModel;
class TOxidationModel;
class TBufferModel;
class TClassif_DiagramModel;
class TNORMModel;

// ---- model choice enumerations ------------------------------------------

enum class TModelForDensity { Lange, Nelson, Iacovino };
enum class TModelForViscosity { Bottinga, Giordano };
enum class TModelForFeMg_Olivine_Diffusion { Chakraborty_1997 };
// H2O corrections of a liquidus:
//   Falloon       Falloon & Danyushevsky 2000 (olivine)
//   Danyushevsky  Danyushevsky 2001 (plagioclase)
//   Almeev2007    Almeev et al. 2007 (olivine)
//   Almeev2012    Almeev et al. 2012 (plagioclase)
//   Medard        Medard & Grove 2008 (olivine)
//   Power_f       dT = A*H2O^B
//   Polynomial3_f dT = A*H2O^3 + B*H2O^2 + C*H2O (H2O in wt%)
//   Default       the program's default correction of the mineral
//   Koch2025      Koch et al. 2025 (orthopyroxene)
enum class TModelForH2O_Corrections {
    Falloon, Danyushevsky, Almeev2007, Almeev2012, Medard, Power_f, Polynomial3_f, Default, Koch2025
};

enum class TMELTSversion { pMELTS_5_6_1, rhyolite_MELTS_1_0_2, rhyolite_MELTS_1_1_0, rhyolite_MELTS_1_2_0 };
enum class TMELTScalcMode { equilibrate, findLiquidus, findWetLiquidus };
enum class TMELTSfracMode { fractionateSolids, fractionateNone, fractionateFluids, fractionateLiquids };
enum class TMELTSparameterSets { setTP, setTV, setHP, setSP };
enum class TMELTSfo2path { none_, fmq, coh, nno, iw, hm };

// ---- enumeration <-> identifier text ------------------------------------
// The identifiers as the parameter file writes them ("Lange", "Power_f", ...),
// in the order of the enumeration. Lookups are exact (letter case counts).

template <class E>
struct EnumTexts;

template <>
struct EnumTexts<TModelForDensity> {
    static constexpr std::array<std::string_view, 3> names{"Lange", "Nelson", "Iacovino"};
};
template <>
struct EnumTexts<TModelForViscosity> {
    static constexpr std::array<std::string_view, 2> names{"Bottinga", "Giordano"};
};
template <>
struct EnumTexts<TModelForFeMg_Olivine_Diffusion> {
    static constexpr std::array<std::string_view, 1> names{"Chakraborty_1997"};
};
template <>
struct EnumTexts<TModelForH2O_Corrections> {
    static constexpr std::array<std::string_view, 9> names{
        "Falloon", "Danyushevsky", "Almeev2007", "Almeev2012", "Medard",
        "Power_f", "Polynomial3_f", "Default", "Koch2025"};
};
template <>
struct EnumTexts<TMELTSversion> {
    static constexpr std::array<std::string_view, 4> names{
        "pMELTS_5_6_1", "rhyolite_MELTS_1_0_2", "rhyolite_MELTS_1_1_0", "rhyolite_MELTS_1_2_0"};
};
template <>
struct EnumTexts<TMELTScalcMode> {
    static constexpr std::array<std::string_view, 3> names{"equilibrate", "findLiquidus", "findWetLiquidus"};
};
template <>
struct EnumTexts<TMELTSfracMode> {
    static constexpr std::array<std::string_view, 4> names{
        "fractionateSolids", "fractionateNone", "fractionateFluids", "fractionateLiquids"};
};
template <>
struct EnumTexts<TMELTSparameterSets> {
    static constexpr std::array<std::string_view, 4> names{"setTP", "setTV", "setHP", "setSP"};
};
template <>
struct EnumTexts<TMELTSfo2path> {
    static constexpr std::array<std::string_view, 6> names{"none_", "fmq", "coh", "nno", "iw", "hm"};
};

// Number of values of an enumeration that has a text table.
template <class E>
constexpr int EnumCount() {
    return static_cast<int>(EnumTexts<E>::names.size());
}

// The identifier of a value; a value outside the enumeration raises ERangeError.
template <class E>
constexpr std::string_view EnumName(E value) {
    const int i = static_cast<int>(value);
    if (i < 0 || i >= EnumCount<E>()) ThrowRangeError(i, 0, EnumCount<E>() - 1);
    return EnumTexts<E>::names[static_cast<std::size_t>(i)];
}

// The value whose identifier equals the text exactly; empty when none does.
template <class E>
constexpr std::optional<E> EnumFromName(std::string_view text) {
    for (int i = 0; i < EnumCount<E>(); ++i)
        if (EnumTexts<E>::names[static_cast<std::size_t>(i)] == text) return static_cast<E>(i);
    return std::nullopt;
}

// The value of an ordinal (a radio group's index); empty outside the enumeration.
template <class E>
constexpr std::optional<E> EnumFromOrdinal(int ordinal) {
    if (ordinal < 0 || ordinal >= EnumCount<E>()) return std::nullopt;
    return static_cast<E>(ordinal);
}

// ---- redox control --------------------------------------------------------
// Exactly one of the four switches is set by the dialog: Fe2/Fe3 follows the
// olivine (A_fe3Fo * Fo% + B_Fe3Fo), a constant Fe2/Fe3 ratio, FeO and Fe2O3 as
// analysed (closed for oxygen), or lg fO2 on the buffer NBuf shifted by BufShift.
struct TFugacity_control {
    TOxidationModel* ModFor_Fe_Oxidation = nullptr;  // Fe3+/Fe2+ model of MeltOxidationModels
    TOxidationModel* ModFor_S_Oxidation = nullptr;   // S6+/total S model of MeltOxidationModels
    bool Fe3Fo = false;
    bool Fe_ratio = false;
    bool Fe3_separate = false;
    bool buffer = false;
    double A_fe3Fo = 0.0;
    double B_Fe3Fo = 0.0;
    double BufShift = 0.0;  // log units
    double Fe2_Fe3_const = 0.0;
    TBufferModel* NBuf = nullptr;  // buffer of BufferModels
    friend bool operator==(const TFugacity_control&, const TFugacity_control&) = default;
};

// ---- output frequency -----------------------------------------------------
// An output step is written whenever a switched-on quantity has changed by its
// interval since the last output.
struct TOutput_conditions {
    double IntofFrac = 0.0;  // extent of crystallisation, %
    double IntOfTemp = 0.0;  // degrees C
    double IntofFo = 0.0;    // composition parameters, at%
    double IntOfPig = 0.0;
    double IntofCpx = 0.0;
    double IntOfAn = 0.0;
    double IntOfOpx = 0.0;
    bool OutputFrac = false;
    bool OutputFo = false;
    bool OutputAn = false;
    bool OutputCpx = false;
    bool OutputOpx = false;
    bool OutputPig = false;
    bool OutputTemp = false;
    friend bool operator==(const TOutput_conditions&, const TOutput_conditions&) = default;
};

// ---- diffusion-profile runs -------------------------------------------------
struct TProfileParameters {
    double Cool_int = 0.0;   // cooling interval, degrees C
    double size = 0.0;       // inclusion radius, micrometres
    double step = 0.0;       // temperature step of the rim building
    double Reeq_Perc = 0.0;  // final degree of re-equilibration of an instant-cooling run, %
    double Cool_Rate = 0.0;  // degrees C per day
    double T_reheat = 0.0;   // temperature of a simulated reheating, degrees C
    bool DoReheating = false;
    bool PreviousResult = false;  // start from the result of the last calculation
    bool InstantCooling = false;
    int traces_choice = 0;  // minor elements of olivine, see Traces_Choice_Texts
    std::string AnName;
    friend bool operator==(const TProfileParameters&, const TProfileParameters&) = default;
};

// The sets of minor elements (Ca, Mn, Cr) of olivine, by traces_choice.
inline constexpr RArray<std::string_view, 0, 3> Traces_Choice_Texts{
    {"Follow model", "Komatiites", "High-Ca boninites", "MORB or BABB"}};

// ---- magma recharge and eruption ------------------------------------------
struct TReplenishmentPrameters {
    double Recharge_fraction = 0.0;              // wt% of the melt at each recharge event
    double Recharge_trigger_MgO = 0.0;           // melt MgO, wt%
    double Recharge_trigger_percent = 0.0;       // crystals formed since the last recharge, wt%
    double Recharge_trigger_melt_percent = 0.0;  // amount of melt, wt%
    double Eruption_fraction = 0.0;              // wt% of the melt at each recharge event
    bool Use_Recharge_trigger_percent = false;
    bool Use_Recharge_trigger_MgO = false;
    bool Use_Recharge_trigger_melt_percent = false;
    bool Do_Recharge = false;
    friend bool operator==(const TReplenishmentPrameters&, const TReplenishmentPrameters&) = default;
};

// ---- norms ------------------------------------------------------------------
struct TNorm_Parameters {
    double norm_Fe3_FeTot_const = 0.0;  // fixed Fe3+/total Fe
    double norm_S6_Stot = 0.0;          // S6+/total S
    bool norm_Fe_ratio = false;         // "Fixed Fe3+/Total Fe ratio"
    bool norm_fe3_0 = false;            // "All Fe as FeO"
    bool norm_fe3_separate = false;     // "As defined in the composition"
    bool norm_fe3_Middlemost89 = false; // "Middlemost 1989"
    bool norm_fe3_LeMaitre76_v = false; // "LeMaitre 1976; volcanic"
    bool norm_fe3_LeMaitre76_p = false; // "LeMaitre 1976; plutonic"
    bool use_CO2 = false;
    bool use_Na2CO3 = false;
    TNORMModel* ModFor_NORM = nullptr;  // norm scheme of NORMModels
    friend bool operator==(const TNorm_Parameters&, const TNorm_Parameters&) = default;
};

// ---- classification diagrams ---------------------------------------------
struct TClassifDiagram_Parameters {
    double ClDg_Fe3_FeTot_const = 0.0;
    bool ClDg_Fe_ratio = false;
    bool ClDg_fe3_0 = false;
    bool ClDg_fe3_separate = false;
    bool ClDg_fe3_Middlemost89 = false;
    bool ClDg_fe3_LeMaitre76_v = false;
    bool ClDg_fe3_LeMaitre76_p = false;
    std::vector<TClassif_DiagramModel*> ModFor_ClassifDiagram;  // chosen diagrams, in order
    friend bool operator==(const TClassifDiagram_Parameters&, const TClassifDiagram_Parameters&) = default;
};

// ---- olivine and plagioclase options --------------------------------------
// How the olivine-melt Fe-Mg exchange coefficient is obtained when
// use_Kd_olivine is set: "Kd = const" (Kd), "Sobolev && Danyushevsky 1994",
// "Ln(Kd) =A/T(K)+B*P(kb)/T(K)+C" (AForKd, BForKd, CForKd) or "Toplis 2005".
struct TAdditionalOlivineModel {
    bool KdConst = false;
    bool KdSD94 = false;
    bool KdFunct = false;
    bool KdToplis = false;
    bool use_Kd_olivine = false;
    double Kd = 0.0;
    double AForKd = 0.0;
    double BForKd = 0.0;
    double CForKd = 0.0;
    friend bool operator==(const TAdditionalOlivineModel&, const TAdditionalOlivineModel&) = default;
};

struct TAdditionalPlagModel {
    bool use_LT2004_forFe_in_Plag = false;  // Fe and Mg of plagioclase by Lundgaard & Tegner 2004
    bool use_WL2015_forAn_in_Plag = false;  // An of plagioclase by Waters & Lange 2015
    friend bool operator==(const TAdditionalPlagModel&, const TAdditionalPlagModel&) = default;
};

// ---- calculation parameters -------------------------------------------------
struct TParameters {
    TFugacity_control fugacity;
    TOutput_conditions output_conditions;
    TProfileParameters profile_conditions;
    TStopConditions stop_conditions;
    TReplenishmentPrameters replenishment;
    TNorm_Parameters Norm;
    TClassifDiagram_Parameters ClassifDiagram;
    double CalcStep = 0.0;          // calculation step of a crystallisation run
    double Taccuracy = 0.0;         // temperature accuracy threshold
    double Fe3accuracy = 0.0;       // accuracy of the Fe3+ iteration, also of S6+ and S2-
    double LgfO2_accuracy = 0.0;
    double MinCompParam_Accuracy = 0.0;
    double Large_T_Error_Threshold = 0.0;     // factor on CalcStep
    double DissolveTrigger_Threshhold = 0.0;  // factor on CalcStep
    double DissolveStepScaleFactor = 0.0;
    double OxideCalcStepScaleFactor = 0.0;
    double MinCompParamError_Threshold = 0.0;
    double DeltaPeritectic_CalcStepScaleFactor = 0.0;
    double DeltaPeritectic_CalcStep_Threshold = 0.0;
    double Fluid_OVerSat_Adj_factor = 0.0;
    double S_Fe_Exchange_step = 0.0;
    double Sulfide_Dissolution_Threshold_Adjustment = 0.0;
    bool H2OCotectic = false;        // "Force Pl-Ol cotectic (for MORB and BABB only)"
    bool H2Osaturated = false;       // "Fluid saturated"
    bool Sulfide_saturated = false;  // "Sulfide saturated"
    TAdditionalOlivineModel OlivModels;
    TAdditionalPlagModel PlagModels;
    TModel* ModFor_Fluid_Saturation = nullptr;  // models of MeltSaturationModels, by role
    TModel* ModFor_S_Saturation = nullptr;
    TModel* ModFor_SO3_Saturation = nullptr;
    TModel* ModFor_Zr_Saturation = nullptr;
    TModel* ModFor_Ap_Saturation = nullptr;
    TModelForDensity ModForDens = TModelForDensity::Lange;
    TModelForViscosity ModForVisc = TModelForViscosity::Bottinga;
    TModelForFeMg_Olivine_Diffusion ModFor_Olivine_FeMg_D = TModelForFeMg_Olivine_Diffusion::Chakraborty_1997;
    friend bool operator==(const TParameters&, const TParameters&) = default;
};

// ---- program options ----------------------------------------------------------
struct TOptions {
    std::string Initial_Dir;       // the program's working directory; empty: the program's own folder
    std::string Saving_Dir;        // directory of the user's output prefix
    std::string Default_prefix;    // default output prefix
    std::string User_prefix;       // when not empty, used in Saving_Dir instead of the default prefix
    std::string DatafileName;      // the data file of analyses
    std::string FileToExcel;       // prefix of the result files to collect into a workbook
    std::string ExportFilePrefix;  // output prefix of the run in progress
    std::string FileWith_D_Values; // the partition-coefficient file
    char Delimiter = '\0';         // field separator of the data file, taken from its header
    char CSV_Delimiter = '\0';     // field separator of result files
    char DecimalSeparator = '\0';  // decimal separator of result files
    bool DataFromFile = false;
    bool StopParamsFromFile = false;
    bool PressureFromFile = false;
    bool ExportFile = false;
    bool WholeFile = false;
    bool SaveDataFileNameWithParams = false;
    bool SaveDsFileNameWithParams = false;
    std::string ReferenceBuffer;  // name of the reference oxygen buffer of the lg fO2 output
    bool ApplyCorrectionsToALLModels = false;  // "Apply H2O and P Corrections to All Models"
    bool UseComponentsOnScreen = false;        // "Use Components for Screen Output"
    bool OutputElementsToFiles = false;        // "Add export of elemental concentrations to files"
    bool OutputCumulateToFiles = false;        // "Add export of cumulus phases to files"
    friend bool operator==(const TOptions&, const TOptions&) = default;
};

// ---- per-mineral options ------------------------------------------------------
// TraceCalcMethod texts: "Kd" (the partition coefficient of D_Values), "Model"
// (the mineral's chosen model) or the short name of a trace-element model.
inline constexpr std::string_view TraceMethod_Kd = "Kd";
inline constexpr std::string_view TraceMethod_Model = "Model";

struct TMineralOptions {
    std::string Mineral_Name;
    bool Pressure_correction = false;        // "Correct for Pressure"
    double Pressure_correction_coeff = 0.0;  // degrees per kbar
    bool H2O_correction = false;
    TModelForH2O_Corrections ModForH2O_corr = TModelForH2O_Corrections::Falloon;
    double H2O_correction_A = 0.0;  // power function
    double H2O_correction_B = 0.0;
    double H2O_corr_A_poly = 0.0;   // polynomial
    double H2O_corr_B_poly = 0.0;
    double H2O_corr_C_poly = 0.0;
    bool Trace_correction = false;
    double LastT_lim = 0.0;     // degrees C
    double LastMg_lim = 0.0;    // melt MgO, wt%
    double LastFo_lim = 0.0;    // Fo, at%
    double LastComp_lim = 0.0;  // composition parameter, at%
    bool T_limit = false;
    bool Mg_limit = false;
    bool Fo_limit = false;
    bool Comp_limit = false;
    double Frac_Percent = 0.0;  // % of the crystallised mineral removed from the magma
    RArray<std::string, 1, ModelElementsNo> TraceCalcMethod{};
    friend bool operator==(const TMineralOptions&, const TMineralOptions&) = default;
};

// Indexed by phase number 1..17.
using TSetOfMineralOptions = RArray<TMineralOptions, 1, MineralsNo>;

// The chosen mineral-melt model of each phase 1..17; nullptr when the mineral
// is excluded.
using TFractionationModels = RArray<TModel*, 1, MineralsNo>;

// ---- MELTS settings -------------------------------------------------------------
constexpr int MELTSmineralsNo = 41;
using TMELTSminerals = RArray<std::string, 1, MELTSmineralsNo>;
using TMELTSmineralsExcluded = RArray<bool, 1, MELTSmineralsNo>;

struct TMELTSsetTP {
    double initialT = 0.0, finalT = 0.0, incT = 0.0;  // degrees C
    double initialP = 0.0, finalP = 0.0, incP = 0.0;  // bar
    double dpdt = 0.0;                                // bar per degree
    TMELTSfo2path fo2Path = TMELTSfo2path::none_;
    double fo2Offset = 0.0;  // log10 units from the buffer
    friend bool operator==(const TMELTSsetTP&, const TMELTSsetTP&) = default;
};

struct TMELTS_Param {
    TMELTSversion MELTS_Version = TMELTSversion::pMELTS_5_6_1;
    TMELTSminerals MELTSminerals{};
    TMELTSmineralsExcluded MELTSmineralsExcluded{};
    TMELTScalcMode MELTScalcMode = TMELTScalcMode::equilibrate;
    TMELTSfracMode MELTSfracMode = TMELTSfracMode::fractionateSolids;
    TMELTSsetTP MELTSsetTP;
    TMELTSparameterSets MELTSparameterSet = TMELTSparameterSets::setTP;
    friend bool operator==(const TMELTS_Param&, const TMELTS_Param&) = default;
};

// ---- developer tuning of the degassing calculation ------------------------------
struct TDeveloperOptionsValues {
    int Degas_Crystall_Steps_Counter = 3;
    int Degas_Max_Repeats_Get_Sat_Fluid = 200;
    double Degas_P_ratio_Max_Error = 0.03;
    double Degas_C_H_ratio_Multiplier = 10.0;
    double Degas_Switch_ToStart_WithH2O = 0.45;
    double Degas_Difference_Increase_Threshold = 1e-6;
    bool Degas_Saturation_In_Subtract_Loop = true;
    bool Degas_Allow_EarlyExit_From_Subtract_Loop = false;
    bool Degas_Allow_T_Increase_In_Output = false;
    double Degas_P_ratio_Exit_Threshold = 0.005;
    double Degas_Max_P_change_during_ascent = -20.0;  // bar
    friend bool operator==(const TDeveloperOptionsValues&, const TDeveloperOptionsValues&) = default;
};

inline constexpr TDeveloperOptionsValues DeveloperOptions_Defaults{};

// The one editable instance (the developer tab edits it). It starts as a copy
// of DeveloperOptions_Defaults. Consumers take their values from
// DeveloperOptionsInEffect() (program_state.h), never from the instance directly.
class TDeveloperOptions : public TDeveloperOptionsValues {
public:
    TDeveloperOptions() : TDeveloperOptionsValues(DeveloperOptions_Defaults) {}
};

// Labels of the developer tab, in the order of the fields.
inline constexpr RArray<std::string_view, 1, 11> DeveloperOptions_Labels{{
    "Counter of Crystall Steps During H2O Degassing",
    "Max number of repeats inside get_to_Sat_fluid_gen",
    "Max allowed difference P_ratio - P_ratio_calc",
    "Multiplier for C_H_ratio for H2O+CO2 steps calculation",
    "P_ratio_calc value to switch to start with H2O",
    "Max diference threshold inside get_to_Sat_fluid_gen",
    "Include CheckSaturation in the Subtract Loop",
    "Allow Early Exit from the Subtract Loop",
    "Allow T increase during intermediate output",
    "Exit threshold for difference P_ratio - P_ratio_calc",
    "Maximum P change in bars during ascent",
}};

// ---- fluid model paired with the saturation model ----------------------------------
// The fluid-composition model (set of phase 10) that goes with the chosen
// H2O-CO2 saturation model, by full names: "Newman & Lowenstern 2002" takes
// "VolatileCalc 2002"; the mixed models with a fluid model of their own take
// the model of the same name; the pure-H2O models take "Pure H2O"; any other
// takes "Pure CO2".
std::string_view PairedFluidModelName(std::string_view saturationModelName);

// ---- developer access code --------------------------------------------------------
// No code is built into the program: it comes from the environment variable
// KELVATUN_DEVELOPER_CODE. Without it (unset or empty) developer mode cannot be
// switched on.
inline constexpr const char* DeveloperCodeVariable = "KELVATUN_DEVELOPER_CODE";

// The configured code; empty when none is set.
std::optional<std::string> DeveloperAccessCode();

// True only when a code is configured and the typed text equals it exactly.
bool DeveloperAccessCodeMatches(std::string_view typed);

}  // namespace klv
