/*
 * Brings the global settings into agreement with one another and turns them into the texts the
 * window shows. NormaliseSettings runs the rules in a fixed order; they share
 * Fractionation_Models, Frac_Param, the volatile selection and Default_Assemblage, and a later
 * rule relies on what an earlier one wrote. The functions after it change no setting: they build
 * strings, indexes and visibility states for labels and grids. Labels get model names with doubled
 * ampersands, while the model grid gets the names as stored.
 */
#include "program/settings_rules.h"

#include <algorithm>

#include "core/assemblage.h"
#include "core/model_base.h"
#include "core/model_registry.h"
#include "core/number_utils.h"
#include "core/program_state.h"
#include "engine/mla_reverse_common.h"
#include "files/data_file.h"
#include "models/melt/fluid_saturation.h"

namespace klv {

namespace {

// One short name serves the olivine, plagioclase and clinopyroxene sets; ApplyCotecticRule looks
// it up in each of them.
constexpr std::string_view Cotectic_ShortName = "Danyus01";
constexpr std::string_view DegreeSign = "\xC2\xB0";  // the degree sign, UTF-8

// The melt of the sample on screen; a sample without analyses counts as a
// melt without volatiles.
const TAnalysis& ScreenMelt() {
    // Static, so that the returned reference stays valid after the call. The other result refers
    // into Default_Assemblage.Data and lasts only until that list changes.
    static const TAnalysis empty = MakeEmptyAnalysis();
    return Default_Assemblage.Data.empty() ? empty : Default_Assemblage.Data.front();
}

// Whether the melt holds a volatile. In a whole-file run the samples of the
// data file count too: a volatile the file has a column for stays selected,
// or the whole series would lose it because the sample on screen lacks it.
bool MeltHolds(int v) {
    if (ScreenMelt().Volatiles[v].value != 0) return true;
    // A column number of 0 or below means that the file has no column for this volatile.
    return Options.WholeFile && DataFile_Columns[DataColumnOfVolatile(v)] > 0;
}

// The view points into the model's own name, so it must not outlive the model. Null gives an empty
// name, which matches none of the names compared below.
std::string_view ModelName(const TBaseModel* model) {
    return model == nullptr ? std::string_view() : std::string_view(model->name);
}

// The member of a phase set by short or full name; null when the sets are not
// built or the member is absent.
TModel* PhaseMemberByShortName(int phase, std::string_view shortName) {
    // The sets may be asked for only once the registry exists, so this test must come before
    // PhaseModels.
    if (!ModelRegistryCreated()) return nullptr;
    return PhaseModels(phase).getModelByNameShort(shortName);
}

TModel* PhaseMemberByName(int phase, std::string_view name) {
    if (!ModelRegistryCreated()) return nullptr;
    return PhaseModels(phase).getModelByName(name);
}

// Puts a set member into the phase's entry; a missing member changes nothing.
void ChooseIfFound(int phase, TModel* model) {
    // The entry only points at a member of the set and does not own it. Keeping the old entry when
    // the lookup fails means that a rule never clears a phase by accident.
    if (model != nullptr) Fractionation_Models[phase] = model;
}

std::string PhaseSetName(int phase) {
    if (ModelRegistryCreated()) return PhaseModels(phase).name;
    return std::string(Phase_Names[phase]);
}

struct TDisplayName {
    std::string_view name, display;
};

// Compares whole names and returns a name without a row unchanged. A new model with an ampersand
// in its name therefore needs a row of its own, or the label receives the single ampersand.
std::string DisplayNameFrom(std::string_view name, std::initializer_list<TDisplayName> table) {
    for (const TDisplayName& entry : table)
        if (entry.name == name) return std::string(entry.display);
    return std::string(name);
}

}  // namespace

// ---- consistency rules ---------------------------------------------------------

int CountChosenModels() {
    int count = 0;
    // Phases are numbered from 1, so entry 0 is left out of the count.
    for (int i = 1; i <= MineralsNo; ++i)
        if (Fractionation_Models[i] != nullptr) ++count;
    return count;
}

// The Fe3Fo option computes Fe2/Fe3 from the Fo of olivine, so it holds only while olivine is the
// one chosen phase. With olivine and plagioclase the count is 2, and the redox choice falls back
// to the buffer.
void ApplyFe3FoRule() {
    TFugacity_control& fugacity = Frac_Param.fugacity;
    if (fugacity.Fe3Fo && (Fractionation_Models[phOlivine] == nullptr || CountChosenModels() != 1)) {
        fugacity.Fe3Fo = false;
        fugacity.buffer = true;
    }
}

// Fixes the phases of a cotectic run: olivine and plagioclase get the cotectic models,
// clinopyroxene only if it was already chosen. Of the phases from orthopyroxene up, only sulfide,
// fluid and sulfate may stay. A model missing from its set leaves the present choice in place.
void ApplyCotecticRule() {
    if (!Frac_Param.H2OCotectic) return;
    ChooseIfFound(phOlivine, PhaseMemberByShortName(phOlivine, Cotectic_ShortName));
    ChooseIfFound(phPlagioclase, PhaseMemberByShortName(phPlagioclase, Cotectic_ShortName));
    if (Fractionation_Models[phClinopyroxene] != nullptr)
        ChooseIfFound(phClinopyroxene, PhaseMemberByShortName(phClinopyroxene, Cotectic_ShortName));
    for (int i = phOrthopyroxene; i <= MineralsNo; ++i) {
        switch (i) {
            case phSulfide:
                // An existing choice is kept; the named model only fills an empty entry. The same
                // holds for fluid and sulfate below.
                if (Fractionation_Models[i] == nullptr) ChooseIfFound(i, PhaseMemberByShortName(i, "ONeill21"));
                break;
            case phFluid:
                if (Fractionation_Models[i] == nullptr) ChooseIfFound(i, PhaseMemberByShortName(i, "Iacono12"));
                break;
            case phSulfate:
                // The trailing blanks are part of the name handed to the lookup.
                if (Fractionation_Models[i] == nullptr) ChooseIfFound(i, PhaseMemberByShortName(i, "CaSO4   "));
                break;
            default:
                // Phases outside the cotectic are dropped even if the user chose them;
                // ModelGridRow then shows them as "Not in cotectic".
                Fractionation_Models[i] = nullptr;
        }
    }
    SelectVolatile(Volatile_Symbols[vH], true);
}

// Matches the selected volatiles to what the melt holds and to the saturation switches. It reads
// the fluid entry, so it has to follow ApplyCotecticRule, which may fill that entry.
void ApplyVolatileRules() {
    const SV H2O = Volatile_Symbols[vH], CO2 = Volatile_Symbols[vCplus];
    const SV Sulfide = Volatile_Symbols[vSminus], Sulfate = Volatile_Symbols[vSplus];
    const bool noH2O = !MeltHolds(vH);
    const bool noCO2 = !MeltHolds(vCplus);

    // Done before the saturation branch because the case without a fluid model tests the
    // selection: for a melt without H2O, only a selected CO2 then counts there, and if that is off
    // too, H2O is switched on again.
    if (!Frac_Param.H2OCotectic && noH2O) SelectVolatile(H2O, false);

    if (Frac_Param.H2Osaturated) {
        if (const TModel* fluid = Fractionation_Models[phFluid]; fluid != nullptr) {
            const bool pureCO2 = fluid->name == "Pure CO2";
            // Only a volatile the melt lacks is forced; one it holds keeps the user's selection.
            // With neither in the melt and no cotectic, "Pure CO2" ends with CO2 on and H2O off,
            // any other fluid model with H2O on and CO2 off.
            if (noCO2) SelectVolatile(CO2, pureCO2);
            if (noH2O && !pureCO2) SelectVolatile(H2O, true);
        } else if (!IsVolatileSelected(H2O) && !IsVolatileSelected(CO2)) {
            // Fluid saturation needs at least one fluid component; H2O is the fallback when
            // neither is selected.
            SelectVolatile(H2O, true);
        }
    } else {
        // Without fluid saturation this branch only deselects. A volatile the melt holds is not
        // switched on here, so the user may leave it out.
        if (noH2O) SelectVolatile(H2O, false);
        if (noCO2) SelectVolatile(CO2, false);
    }

    if (Frac_Param.Sulfide_saturated) {
        // Sulfide saturation needs both sulfur species, whatever the melt holds. Without it both
        // are dropped only if the melt has neither; one of them is enough to leave both selections
        // alone.
        SelectVolatile(Sulfide, true);
        SelectVolatile(Sulfate, true);
    } else if (!MeltHolds(vSminus) && !MeltHolds(vSplus)) {
        SelectVolatile(Sulfide, false);
        SelectVolatile(Sulfate, false);
    }
}

void ApplyFluidSaturationSwitchRule() {
    if (Frac_Param.H2OCotectic) Frac_Param.H2Osaturated = false;
}

// Recharge is allowed only when every phase fractionates fully. One Frac_Percent of 99 is enough
// to switch it off, and phases without a chosen model count too. The result reports partial
// fractionation even if recharge was already off; the rule never switches recharge on.
bool ApplyRechargeRule() {
    bool partial = false;
    for (int i = 1; i <= MineralsNo; ++i)
        if (SetofMineralOptions[i].Frac_Percent < 100) partial = true;
    if (partial) Frac_Param.replenishment.Do_Recharge = false;
    return partial;
}

std::string_view RefreshFluidModelName(std::string_view saturationModelName) {
    return FluidModelNameFor(saturationModelName);
}

// Fits the fluid, zircon and apatite entries and the pressure of the on-screen sample to the
// chosen saturation models. It reads the volatile selection, so it belongs after
// ApplyVolatileRules.
void ApplySaturationModelRules() {
    const TModel* fluidSaturation = Frac_Param.ModFor_Fluid_Saturation;

    // Only a fluid phase already in use follows the saturation model; an empty entry stays empty.
    // If the set has no member of the derived name, the old one remains.
    if (Fractionation_Models[phFluid] != nullptr)
        ChooseIfFound(phFluid, PhaseMemberByName(phFluid, RefreshFluidModelName(ModelName(fluidSaturation))));

    // The pressure range of the fluid model is enforced only when H2O or CO2 can play a part in
    // the run; otherwise the user's pressure stands.
    const bool volatilesMatter = IsVolatileSelected(Volatile_Symbols[vH]) ||
                                 IsVolatileSelected(Volatile_Symbols[vCplus]) || Frac_Param.H2OCotectic ||
                                 Frac_Param.H2Osaturated;
    // The cast gives null both for no model and for a model of another class, and the pressure is
    // then left alone.
    if (const auto* range = dynamic_cast<const TModel_FluidSaturation*>(fluidSaturation);
        range != nullptr && volatilesMatter) {
        // A reference, so the limits below write straight into the on-screen sample. The model's
        // limits are 1000 times smaller units than kbar: with P_model_min 500, a pressure of 0.2
        // compares as 200 and is raised to 0.5.
        double& pressure = Default_Assemblage.Parameters.pressure.value;  // kbar
        if (pressure * 1000 < range->P_model_min)
            pressure = range->P_model_min / 1000;
        else if (pressure * 1000 > range->P_model_max)
            pressure = range->P_model_max / 1000;
    }

    // These two saturation models go with the pure zircon phase, so another zircon choice is
    // replaced. The names must match exactly; renaming a model in its set would silently disable
    // the rule. Apatite below works the same way.
    if (Fractionation_Models[phZircon] != nullptr) {
        const std::string_view zircon = ModelName(Frac_Param.ModFor_Zr_Saturation);
        if (zircon == "Crisp & Berry 2022" || zircon == "Borisov et al. 2025")
            ChooseIfFound(phZircon, PhaseMemberByName(phZircon, "Pure Zircon"));
    }
    if (Fractionation_Models[phApatite] != nullptr &&
        ModelName(Frac_Param.ModFor_Ap_Saturation) == "Tollari et al. 2006")
        ChooseIfFound(phApatite, PhaseMemberByName(phApatite, "Pure Apatite"));
}

// The order matters. The cotectic rule may fill the fluid entry that the volatile rules read, and
// those rules must see H2Osaturated before ApplyFluidSaturationSwitchRule clears it. The
// saturation rules come last because they use the settled volatile selection. Returns true when
// some phase fractionates by less than 100 percent.
bool NormaliseSettings() {
    ApplyFe3FoRule();
    ApplyCotecticRule();
    ApplyVolatileRules();
    ApplyFluidSaturationSwitchRule();
    const bool partial = ApplyRechargeRule();
    ApplySaturationModelRules();
    return partial;
}

// ---- window header ----------------------------------------------------------------

std::string WindowCaptionText(std::string_view originalCaption, std::string_view dataFileName,
                              std::int64_t allocatedBytes) {
    std::string caption(originalCaption);
    if (!dataFileName.empty()) caption += std::string("    Input from: ") + std::string(dataFileName);
    // Counts a megabyte as 1000000 bytes, so 12500000 bytes show as 12.500.
    caption += "   Memory Usage: " + FormatFixedWidth(static_cast<double>(allocatedBytes) / 1000000.0, 9, 3) +
               " Mb";
    return caption;
}

std::string OutputFileText(std::string_view userPrefix) {
    return "Output to: " + std::string(userPrefix.empty() ? Default_Prefix_Text : userPrefix) + "_*.csv";
}

// The last letter of "modified" serves as the mark that the word is already there, so repeated
// calls on the same label do not add it twice. Nothing is added before start-up has finished, when
// changes do not come from the user.
std::string ParametersLabelText(std::string_view caption, bool paramChanged, bool startupFinished) {
    std::string text(caption);
    if (paramChanged && startupFinished && (text.empty() || text.back() != 'd')) text += " modified";
    return text;
}

// ---- labels ---------------------------------------------------------------------------

std::string DisplayText(std::string_view stored) {
    // Undoes the doubling used for labels: each pair of ampersands becomes one and a single one
    // stays. "A && B" gives "A & B", and three in a row give two.
    std::string shown;
    shown.reserve(stored.size());
    for (std::size_t i = 0; i < stored.size(); ++i) {
        shown += stored[i];
        // The length test comes first, so an ampersand at the very end does not read past the
        // text.
        if (stored[i] == '&' && i + 1 < stored.size() && stored[i + 1] == '&') ++i;
    }
    return shown;
}

std::string GeneralText(double x) { return FloatToStr(x); }

std::string TraceIncludedText() {
    // The asterisk marks a selection beyond the default. One selected volatile is the state after
    // a reset, so volatiles count only from the second on.
    return !Selected_Traces.empty() || Selected_Volatiles.size() > 1 ? "Set volatile and trace elements*"
                                                                      : "Set volatile and trace elements";
}

std::string RedoxText(const TFugacity_control& fugacity) {
    // The first matching option wins, with the buffer ahead of the rest. A buffer switch without a
    // chosen buffer falls through to the other options and, if none is set, to the prompt.
    if (fugacity.NBuf != nullptr && fugacity.buffer) {
        // A negative shift brings its own sign, so only a positive one needs the plus: 0.5 gives
        // "+0.5", -1 gives "-1", and 0 adds nothing.
        std::string text = "Oxygen Buffer: '" + fugacity.NBuf->name + "'";
        if (fugacity.BufShift > 0)
            text += "+" + GeneralText(fugacity.BufShift);
        else if (fugacity.BufShift < 0)
            text += GeneralText(fugacity.BufShift);
        return text;
    }
    if (fugacity.Fe_ratio) return "Fe2/Fe3 = " + GeneralText(fugacity.Fe2_Fe3_const);
    if (fugacity.Fe3_separate) return "Closed system for Oxygen ";
    if (fugacity.Fe3Fo)
        return "Fe2/Fe3 =" + GeneralText(fugacity.A_fe3Fo) + "*Fo(%)+" + GeneralText(fugacity.B_Fe3Fo);
    return "press to select";
}

// Window labels take a single ampersand as the mark of a shortcut key, so it is doubled to be
// shown. The row with "(Fe)" also drops that suffix. No model gives an empty name.
std::string OxidationModelDisplayName(const TBaseModel* model) {
    return DisplayNameFrom(ModelName(model), {
                                                 {"Borisov & Shapkin 1990", "Borisov && Shapkin 1990"},
                                                 {"Kress & Carmichael 1988", "Kress && Carmichael 1988"},
                                                 {"Kress & Carmichael 1991", "Kress && Carmichael 1991"},
                                                 {"Sun & Yao 2024 (Fe)", "Sun && Yao 2024"},
                                                 {"O'Neill & Mavrogenes 2022", "O'Neill && Mavrogenes 2022"},
                                                 {"Boulliung & Wood 2023", "Boulliung && Wood 2023"},
                                             });
}

std::string FeModelText(const TFugacity_control& fugacity) {
    return "Model for Fe: " + OxidationModelDisplayName(fugacity.ModFor_Fe_Oxidation);
}

std::string SModelText(const TFugacity_control& fugacity) {
    return "Model for S:   " + OxidationModelDisplayName(fugacity.ModFor_S_Oxidation);
}

// Builds one line per saturation model; a model that is not set leaves just the heading.
TSaturationTexts SaturationTexts(const TParameters& param) {
    TSaturationTexts texts;
    texts.Sulfide = "Sulfide : " + DisplayNameFrom(ModelName(param.ModFor_S_Saturation),
                                                   {
                                                       {"Li & Ripley 2005", "Li && Ripley 2005"},
                                                       {"Li & Ripley 2009", "Li && Ripley 2009"},
                                                       {"Wallace & Carmichael 1992", "Wallace && Carmichael 1992"},
                                                   });
    texts.Fluid = "Fluid :   " + DisplayNameFrom(ModelName(param.ModFor_Fluid_Saturation),
                                                 {
                                                     {"Newman & Lowenstern 2002", "Newman && Lowenstern 2002"},
                                                     {"Holloway & Blank 1994 (H2O)", "Holloway && Blank 1994 (H2O)"},
                                                     {"Holloway & Blank 1994", "Holloway && Blank 1994"},
                                                 });
    texts.Sulfate = "Sulfate : " + DisplayNameFrom(ModelName(param.ModFor_SO3_Saturation),
                                                   {{"Zajacz & Tsay 2019", "Zajacz && Tsay 2019"}});
    texts.Zircon = "Zircon : " + DisplayNameFrom(ModelName(param.ModFor_Zr_Saturation),
                                                 {{"Crisp & Berry 2022", "Crisp && Berry 2022"}});
    // Has no table, so the name is shown exactly as stored.
    texts.Apatite = "Apatite : " + std::string(ModelName(param.ModFor_Ap_Saturation));
    return texts;
}

std::string DensityModelText(TModelForDensity model) {
    switch (model) {
        case TModelForDensity::Lange: return "Lange && Carmichael 1987";
        case TModelForDensity::Nelson: return "Nelson && Carmichael 1979";
        case TModelForDensity::Iacovino: return "Iacovino && Till 2019";
    }
    // Reached only for a value outside the listed ones. Leaving out a default case lets the
    // compiler warn when a new model has no text.
    return {};
}

std::string ViscosityModelText(TModelForViscosity model) {
    switch (model) {
        case TModelForViscosity::Bottinga: return "Bottinga && Weill 1972";
        case TModelForViscosity::Giordano: return "Giordano && Dingwell 2003";
    }
    return {};
}

std::string DiffusionModelText(TModelForFeMg_Olivine_Diffusion model) {
    return model == TModelForFeMg_Olivine_Diffusion::Chakraborty_1997 ? "Chakraborty 1997" : "";
}

TPressureLabelTexts PressureLabelTexts(bool pressureFromFile) {
    if (pressureFromFile) return {"Initial P (kbar); read from data file", "P (kbar); read from data file"};
    return {"Initial P (kbar):", "P (kbar):"};
}

// The gradient takes precedence if both switches are on; with neither, the pressure is constant.
std::string PressureBehaviourText(const TPressureSettings& pressure) {
    if (pressure.Pressure_Grad) return "dP/dT = " + GeneralText(pressure.dPdT);
    if (pressure.Pressure_step) return "dP/dF";
    return "Keep constant";
}

TOutputConditionTexts OutputConditionTexts(const TOutput_conditions& output) {
    TOutputConditionTexts texts;
    // Each active condition raises the count but overwrites the text, so the last active one in
    // the order below is shown. With the pigeonite and temperature steps on, the count is 2 and
    // the text is the temperature's.
    auto take = [&texts](bool on, std::string text) {
        if (!on) return;
        ++texts.Count;
        texts.Condition = std::move(text);
    };
    take(output.OutputPig, "Pigeonite Mg# step = " + FormatFixed(output.IntOfPig, 4, 1) + " at %");
    take(output.OutputOpx, "Opx Mg# step = " + FormatFixed(output.IntOfOpx, 4, 1) + " at %");
    take(output.OutputCpx, "Cpx Mg# step = " + FormatFixed(output.IntofCpx, 5, 2) + " at %");
    take(output.OutputAn, "Plagioclase An step = " + FormatFixed(output.IntOfAn, 5, 2) + " at %");
    take(output.OutputFo, "Olivne Fo step = " + FormatFixed(output.IntofFo, 5, 2) + " at %");
    take(output.OutputTemp,
         "Temperature step = " + FormatFixed(output.IntOfTemp, 4, 1) + " " + std::string(DegreeSign) + "C");
    take(output.OutputFrac, "Crystallisation step = " + FormatFixed(output.IntofFrac, 4, 1) + " %");
    texts.CountText = "A total of " + std::to_string(texts.Count) + " output condition(s) chosen";
    return texts;
}

// Returns the last condition that holds, in the order below, or nothing when none does.
std::optional<std::string> StopConditionText(const TStopConditions& stop, const TOptions& options) {
    std::optional<std::string> text;
    auto take = [&text](bool holds, std::string t) {
        if (holds) text = std::move(t);
    };
    take(stop.StopFrac, "Extent of crystallisation = " + GeneralText(stop.LastFrac) + " %");
    take(stop.StopTemp, "Temperature = " + GeneralText(stop.LastTemp) + std::string(DegreeSign) + "C");
    take(stop.StopFo, "Fo in Olivine = " + GeneralText(stop.LastFo) + " at%");
    take(stop.StopAn, "An in Plagioclase = " + GeneralText(stop.LastAn) + " at%");
    take(stop.StopCpx, "Mgn in Clinopyroxene = " + GeneralText(stop.LastCpx) + " at%");
    take(stop.StopOpx, "Mg# in Orthopyroxene = " + GeneralText(stop.LastOpx) + " at%");
    take(stop.StopPig, "Mgn in Pigeonite = " + GeneralText(stop.LastPig) + " at%");
    take(stop.StopMgO, "Melt MgO content = " + GeneralText(stop.LastMgO) + " wt%");
    // Comes last so that it replaces the single conditions, but only in a whole-file run, where
    // the data file supplies them.
    take(options.StopParamsFromFile && options.WholeFile, "Use stop conditions from data file");
    return text;
}

TRechargeTexts RechargeTexts(const TReplenishmentPrameters& r) {
    TRechargeTexts texts;
    if (!r.Do_Recharge) {
        texts.Amount = "Recharge: Press to set...";
        texts.Eruption = "Eruption:   Press to set...";
        texts.Trigger = "Trigger:     Press to set...";
        return texts;
    }
    // The width of 5 pads short numbers on the left: 2.5 becomes " 2.50".
    texts.Amount = "Recharge: " + Format("%5.2f", {r.Recharge_fraction}) + " wt% of the melt amount";
    texts.Eruption = "Eruption: " + Format("%5.2f", {r.Eruption_fraction}) + " wt% of the melt amount";
    // The three tests are independent, so a later trigger replaces an earlier one, and with none
    // set the text stays empty.
    if (r.Use_Recharge_trigger_percent)
        texts.Trigger = "Trigger: every " + Format("%5.2f", {r.Recharge_trigger_percent}) + " wt% of Xtls";
    if (r.Use_Recharge_trigger_melt_percent)
        texts.Trigger = "Trigger: at " + Format("%5.2f", {r.Recharge_trigger_melt_percent}) + " wt% of Melt";
    if (r.Use_Recharge_trigger_MgO)
        texts.Trigger = "Trigger: at melt MgO" + Format("%5.2f", {r.Recharge_trigger_MgO}) + " wt%";
    return texts;
}

std::string MineralLimitText(const TMineralOptions& options) {
    std::string text;
    // The comma is written before a name, and only if one is already there: Fo and T give "Fo, T
    // limit(s)".
    auto add = [&text](bool on, std::string_view name) {
        if (!on) return;
        if (!text.empty()) text += ", ";
        text += name;
    };
    add(options.Fo_limit, "Fo");
    add(options.T_limit, "T");
    add(options.Mg_limit, "Mg");
    add(options.Comp_limit, "Comp");
    return text.empty() ? "press to set" : text + " limit(s)";
}

std::string_view MineralLimitLabelName(int phase) {
    // Indexed by phase number, so the order must follow the phases. Entries 0, 1 and 6 are empty
    // because they have no such label.
    static constexpr RArray<std::string_view, 0, MineralsNo> names{
        {"", "", "Plg_set", "Cpx_set", "Opx_set", "Pig_set", "", "Ilm_set", "Mgt_set", "Slf_set", "Fld_set",
         "Sft_set", "Qtz_set", "Ort_Set", "Nph_Set", "Lct_Set", "Zrn_Set", "Apt_Set"}};
    return names[phase];
}

std::string InclusionSizeText(double size) { return Format("%3.0f", {size}); }
std::string CoolingIntervalText(double interval) { return Format("%3.0f", {interval}); }
std::string ReheatingTemperatureText(double T) { return Format("%6.1f", {T}); }

// Turns the separate switches into one list position. The first one set wins, and 5 stands for
// none of them. ClassifDiagramOxStateIndex uses the same order of positions.
int NormOxStateIndex(const TNorm_Parameters& norm) {
    if (norm.norm_Fe_ratio) return 0;
    if (norm.norm_fe3_0) return 1;
    if (norm.norm_fe3_separate) return 2;
    if (norm.norm_fe3_Middlemost89) return 3;
    if (norm.norm_fe3_LeMaitre76_v) return 4;
    return 5;
}

int ClassifDiagramOxStateIndex(const TClassifDiagram_Parameters& d) {
    if (d.ClDg_Fe_ratio) return 0;
    if (d.ClDg_fe3_0) return 1;
    if (d.ClDg_fe3_separate) return 2;
    if (d.ClDg_fe3_Middlemost89) return 3;
    if (d.ClDg_fe3_LeMaitre76_v) return 4;
    return 5;
}

std::string RatioText(double ratio) { return FormatFixed(ratio, 6, 4); }

TNormOptionStates NormOptionStates(std::string_view schemeName, bool useCO2Checked) {
    // In the two schemes that offer it, this option appears only while the CO2 box is checked.
    const TVisibility na2co3 = useCO2Checked ? TVisibility::Shown : TVisibility::Hidden;
    if (schemeName == "Le Maitre et al. 2002") return {TVisibility::Shown, na2co3, TVisibility::Hidden};
    if (schemeName == "Verma et al. 2003") return {TVisibility::Shown, na2co3, TVisibility::Shown};
    if (schemeName == "Kelvatun Default" || schemeName == "Basalt Tetrahedron")
        return {TVisibility::Hidden, TVisibility::Hidden, TVisibility::Hidden};
    // A scheme not named above gets the default values of the structure.
    return {};
}

std::string MELTSVersionText(TMELTSversion version) {
    switch (version) {
        case TMELTSversion::pMELTS_5_6_1: return "pMELTS v. 5.6.1";
        case TMELTSversion::rhyolite_MELTS_1_0_2: return "rhyolite-MELTS v. 1.0.2";
        case TMELTSversion::rhyolite_MELTS_1_1_0: return "rhyolite-MELTS v. 1.1.0";
        case TMELTSversion::rhyolite_MELTS_1_2_0: return "rhyolite-MELTS v. 1.2.0";
    }
    return {};
}

std::string MELTSIncludedMineralsText(const TMELTS_Param& melts) {
    int included = 0;
    for (int i = 1; i <= MELTSmineralsNo; ++i)
        if (!melts.MELTSmineralsExcluded[i]) ++included;
    return std::to_string(included) + " included minerals";
}

std::string MELTSParameterSetText(TMELTSparameterSets set) { return std::string(EnumName(set)); }

std::array<std::string, 7> MELTSTemperaturePressureTexts(const TMELTS_Param& melts) {
    std::array<std::string, 7> texts;
    if (melts.MELTSparameterSet != TMELTSparameterSets::setTP) {
        // Without temperature and pressure settings all seven lines become a blank, not an empty
        // text.
        texts.fill(" ");
        return texts;
    }
    const TMELTSsetTP& tp = melts.MELTSsetTP;
    auto line = [](std::string_view title, double value, std::string_view unit) {
        // The fields make columns of 18, 3, 7 and 15 characters, 43 in all, so the lines align in
        // a fixed-width font.
        return Format("%-18s%3s%7.1f%-15s", {title, " : ", value, unit});
    };
    texts[0] = line("Initial T", tp.initialT, " oC");
    texts[1] = line("Final T", tp.finalT, " oC");
    texts[2] = line("Increment of T", tp.incT, " oC");
    texts[3] = line("Initial P", tp.initialP, " bar");
    texts[4] = line("Final P", tp.finalP, " bar");
    texts[5] = line("Increment of P", tp.incP, " bar");
    // Uses three decimals where the others use one, because a slope such as 0.025 would otherwise
    // lose its digits.
    texts[6] = Format("%-18s%3s%7.3f%-15s", {"dP / dT", " : ", tp.dpdt, " bar/degree"});
    return texts;
}

std::string MELTSfo2PathText(TMELTSfo2path path) {
    // Stays empty for a value not listed; the line is then still built, with a blank name.
    std::string_view name;
    switch (path) {
        case TMELTSfo2path::none_: name = " not buffered"; break;
        case TMELTSfo2path::fmq: name = " QFM oxygen buffer"; break;
        case TMELTSfo2path::coh: name = " C-O-H oxygen buffer"; break;
        case TMELTSfo2path::nno: name = " Ni-NiO oxygen buffer"; break;
        case TMELTSfo2path::iw: name = " Fe-W oxygen buffer"; break;
        case TMELTSfo2path::hm: name = " MH oxygen buffer"; break;
    }
    // The width of 22 equals the number and unit columns of the other lines together, 7 and 15,
    // which keeps the total at 43.
    return Format("%-18s%3s%-22s", {"fO2 follows", " : ", name});
}

std::string MELTSfo2OffsetText(double offset) {
    return Format("%-18s%3s%7.1f%-15s", {"Offset from buffer", " : ", offset, " log10 units"});
}

// ---- grids ------------------------------------------------------------------------------

std::array<std::string, ElementsNo> CompositionRowTexts(const TAnalysis& melt) {
    std::array<std::string, ElementsNo> row;
    // Elements count from 1 and the row from 0, so element 1 goes to cell 0. An element with its
    // Und flag set shows a bare "0" instead of a number with two decimals.
    for (int i = 1; i <= ElementsNo; ++i)
        row[static_cast<std::size_t>(i - 1)] = melt.Und[i] ? "0" : FormatFixed(melt.Val[i], 5, 2);
    return row;
}

std::string H2OCellText(const TAnalysis& melt) { return FormatFixed(melt.Volatiles[vH].value, 5, 2); }

std::array<std::string, VolatilesNo> VolatileRowTexts(const TAnalysis& melt) {
    std::array<std::string, VolatilesNo> row;
    for (int i = 1; i <= VolatilesNo; ++i)
        row[static_cast<std::size_t>(i - 1)] = FormatFixed(melt.Volatiles[i].value, 5, 2);
    return row;
}

// "Y" says the model itself allows for the effect and "c" that a correction is switched on; both
// together give "Yc".
std::string CorrectionCellText(std::string_view cell) { return cell == "Y" ? "Yc" : "c"; }

// The cells are the phase set, the model, and then pressure, H2O and trace elements. The letters
// of the model must be written first, because CorrectionCellText extends what is already in the
// cell.
std::array<std::string, 5> ModelGridRow(int phase) {
    std::array<std::string, 5> row;
    row[0] = PhaseSetName(phase);
    const TModel* model = Fractionation_Models[phase];
    if (model != nullptr) {
        row[1] = model->name;
        if (model->pressure_allow) row[2] = "Y";
        if (model->h2o_allow) row[3] = "Y";
        if (model->trace_allow) row[4] = "Y";
        // Saturation phases take no corrections, so their options are not consulted;
        // CorrectionGridRow shows "n/a" for them.
        if (!IsSaturationPhase(phase)) {
            const TMineralOptions& options = SetofMineralOptions[phase];
            if (options.Pressure_correction) row[2] = CorrectionCellText(row[2]);
            if (options.H2O_correction) row[3] = CorrectionCellText(row[3]);
            if (options.Trace_correction) row[4] = CorrectionCellText(row[4]);
        }
    } else {
        // The bound matches the loop of ApplyCotecticRule. An empty clinopyroxene lies below it
        // and still invites a choice, since the cotectic can include it.
        row[1] = Frac_Param.H2OCotectic && phase >= phOrthopyroxene ? "Not in cotectic" : "Press to Select";
    }
    return row;
}

std::array<std::string, 2> FractionGridRow(int phase) {
    return {std::string(Phase_Names[phase]), GeneralText(SetofMineralOptions[phase].Frac_Percent)};
}

std::array<std::string, 3> CorrectionGridRow(int phase) {
    if (IsSaturationPhase(phase)) return {PhaseSetName(phase), "n/a", "n/a"};
    const TMineralOptions& options = SetofMineralOptions[phase];
    // An empty cell is passed on purpose: this grid shows only whether a correction is on, never
    // the "Y" of the model.
    return {PhaseSetName(phase), options.Pressure_correction ? CorrectionCellText("") : "",
            options.H2O_correction ? CorrectionCellText("") : ""};
}

}  // namespace klv
