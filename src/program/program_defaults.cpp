/*
 * Creates the program's shared objects and fills the global settings with their default values.
 * CreateProgramObjects builds the model registry and the three engines, and FreeProgramObjects
 * takes them down. ApplyProgramDefaults then runs one helper per group of settings, and several of
 * these pick models out of the registry, so the objects should exist first; helpers that find no
 * set leave the choice empty or unchanged. ApplyResetDefaults separately restores the element
 * selections and the default and profile assemblages.
 */
#include "program/program_defaults.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "core/assemblage.h"
#include "core/declarations.h"
#include "core/model_registry.h"
#include "program/model_registry.h"
#include "core/mole_conversions.h"
#include "core/number_utils.h"
#include "core/program_state.h"
#include "core/settings.h"
#include "models/melt/fugacities.h"
#include "models/melt/oxidation_state.h"

namespace klv {

namespace {

// These own the engines; the globals MoleConversions, OxidationState and Fugacities are plain
// pointers to the same objects and must be cleared before the owners are reset.
std::unique_ptr<TMoleConversions> OwnedMoleConversions;
std::unique_ptr<TOxidationState> OwnedOxidationState;
std::unique_ptr<TFugacities> OwnedFugacities;

// Used for both Frac_Param and the default assemblage, so that the two start alike. Only the stop
// on LastFrac is active; the other limits hold values ready for when their flags are turned on.
TStopConditions DefaultStopConditions() {
    TStopConditions s;
    s.LastFrac = 0;
    s.LastFo = 85;
    s.LastTemp = 1100;
    s.LastCpx = 80;
    s.LastPig = 80;
    s.LastAn = 80;
    s.LastOpx = 80;
    s.LastMgO = 5;
    s.StopFrac = true;
    s.StopMgO = s.StopTemp = s.StopFo = s.StopAn = s.StopCpx = s.StopOpx = s.StopPig = false;
    return s;
}

// The default member of a set; with several, the last one.
template <class M>
M* DefaultMember(const TSetOfModels* set) {
    // The result stays null when the set is missing or holds no default of type M. The set keeps
    // ownership, so the pointer is good only until the registry is freed or rebuilt.
    M* found = nullptr;
    if (!set) return found;
    for (const auto& model : set->models())
        if (model->inUseDefault)
            if (auto* m = dynamic_cast<M*>(model.get())) found = m;
    return found;
}

void ApplyDefaultOptions(const std::string& InitialDir) {
    TOptions& o = Options;
    o.Initial_Dir = InitialDir;
    o.Saving_Dir = o.Initial_Dir;
    o.Default_prefix = std::string(Default_Prefix_Text);
    o.User_prefix.clear();
    o.DatafileName.clear();
    o.ExportFilePrefix.clear();
    o.FileWith_D_Values.clear();
    o.Delimiter = '\0';
    o.CSV_Delimiter = ',';
    o.DecimalSeparator = '.';
    o.OutputElementsToFiles = false;
    o.DataFromFile = false;
    o.StopParamsFromFile = false;
    o.PressureFromFile = false;
    o.ExportFile = true;
    o.WholeFile = false;
    o.SaveDataFileNameWithParams = false;
    o.SaveDsFileNameWithParams = false;
    o.ReferenceBuffer = "QFM";
    o.ApplyCorrectionsToALLModels = false;
    o.UseComponentsOnScreen = true;
    o.OutputCumulateToFiles = false;
}

void ApplyDefaultConditions() {
    TConditions& c = Default_Assemblage.Parameters;
    c.pressure.value = 0.001;
    c.pressure.dPdT = 0;
    c.pressure.Pressure_Grad = false;
    c.pressure.Pressure_step = false;
    c.pressure.steps = {};
    c.temperature = 0;
    c.LgfO2 = 0;
    TMeltInclusions& mi = Default_Assemblage.MI_param;
    mi.Host_comp = 90.31;
    mi.Final_Fe = 9.0;
    mi.Host_mineral = std::string(Phase_Names[phOlivine]);
}

void ApplyDefaultMineralOptions() {
    for (int i = 1; i <= MineralsNo; ++i) {
        // Clears the choice for each mineral first, so that olivine alone gets a model after the
        // loop.
        Fractionation_Models[i] = nullptr;
        TMineralOptions& m = SetofMineralOptions[i];
        m.Pressure_correction = false;
        m.Pressure_correction_coeff = 0;
        m.H2O_correction = false;
        m.ModForH2O_corr = TModelForH2O_Corrections::Power_f;
        m.H2O_correction_A = 0;
        m.H2O_correction_B = 0;
        m.H2O_corr_A_poly = 0;
        m.H2O_corr_B_poly = 0;
        m.H2O_corr_C_poly = 0;
        m.Trace_correction = false;
        m.Frac_Percent = 100;
        // The limits are switched off here; the values set below take effect only once a flag is
        // turned on.
        m.T_limit = m.Mg_limit = m.Fo_limit = m.Comp_limit = false;
        // Three groups of starting limits: 1100 and 6 for these phases, 1050 and 3 for quartz,
        // orthoclase and nepheline, 1200 and 9 for the rest.
        if (i == phIlmenite || i == phMagnetite || i == phLeucite) {
            m.LastT_lim = 1100;
            m.LastMg_lim = 6;
        } else if (i == phQuartz || i == phOrthoclase || i == phNepheline) {
            m.LastT_lim = 1050;
            m.LastMg_lim = 3;
        } else {
            m.LastT_lim = 1200;
            m.LastMg_lim = 9;
        }
        m.LastFo_lim = 90;
        m.LastComp_lim = 90;
        for (int e = 1; e <= ModelElementsNo; ++e) {
            // Every element starts with the Kd method and a D of 0, so no trace model's MethodIs
            // matches until an option names it.
            m.TraceCalcMethod[e] = std::string(TraceMethod_Kd);
            D_Values[i][e] = 0;
        }
    }
    // With the defaults only olivine is calculated, by the first model of its set.
    if (ModelRegistryCreated()) {
        TSetOfModels& olivine = PhaseModels(phOlivine);
        // Takes the set's first member whether or not it is marked as default, unlike
        // DefaultModelOf; the order in which the olivine set adds its models therefore matters.
        if (olivine.count() > 0) Fractionation_Models[phOlivine] = dynamic_cast<TModel*>(olivine.item(0));
    }
}

void ApplyDefaultCalculationValues() {
    TParameters& p = Frac_Param;
    p.H2Osaturated = false;
    p.Sulfide_saturated = false;
    p.H2OCotectic = false;
    p.PlagModels.use_LT2004_forFe_in_Plag = true;
    p.PlagModels.use_WL2015_forAn_in_Plag = false;
    p.CalcStep = 0.01;
    ApplyDefaultAccuracies(p);
    p.ModFor_Olivine_FeMg_D = TModelForFeMg_Olivine_Diffusion::Chakraborty_1997;
}

// The default model of each saturation kind; a kind without one keeps its choice.
void ApplyDefaultSaturationModels() {
    if (!MeltSaturationModels) return;
    TParameters& p = Frac_Param;
    for (const auto& base : MeltSaturationModels->models()) {
        if (!base->inUseDefault) continue;
        auto* model = dynamic_cast<TModel*>(base.get());
        if (!model) continue;
        // A later default of the same kind replaces an earlier one. Models of other kinds, such as
        // fluid or sulfur models with a different type_id, fall through without effect.
        switch (model->type_id) {
            case TModel_type::Fluid_Saturation: p.ModFor_Fluid_Saturation = model; break;
            case TModel_type::S_Saturation: p.ModFor_S_Saturation = model; break;
            case TModel_type::SO3_Saturation: p.ModFor_SO3_Saturation = model; break;
            case TModel_type::Zr_Saturation: p.ModFor_Zr_Saturation = model; break;
            case TModel_type::Ap_Saturation: p.ModFor_Ap_Saturation = model; break;
            default: break;
        }
    }
}

void ApplyDefaultRedox() {
    TFugacity_control& f = Frac_Param.fugacity;
    f.Fe3Fo = false;
    f.Fe_ratio = false;
    // Among the iron settings the buffer is the one switched on; the constants for the others are
    // still set so that they hold defined values.
    f.buffer = true;
    f.Fe3_separate = false;
    f.A_fe3Fo = 0;
    f.B_Fe3Fo = 9.0;
    f.BufShift = 0;
    f.Fe2_Fe3_const = 9.0;
    if (MeltOxidationModels) {
        for (const auto& base : MeltOxidationModels->models()) {
            if (!base->inUseDefault) continue;
            auto* model = dynamic_cast<TOxidationModel*>(base.get());
            if (!model) continue;
            // Iron and sulfur oxidation models share one set, and type_id decides which of the two
            // choices a default fills.
            if (model->type_id == TModel_type::Fe_Oxidation) f.ModFor_Fe_Oxidation = model;
            if (model->type_id == TModel_type::S_Oxidation) f.ModFor_S_Oxidation = model;
        }
    }
    if (BufferModels) {
        for (int i = 0; i < BufferModels->count(); ++i) {
            TBaseModel* buffer = BufferModels->getItemByIndex(i);
            if (buffer && buffer->inUseDefault)
                f.NBuf = dynamic_cast<TBufferModel*>(BufferModels->getItem(buffer->name));
        }
    }
}

void ApplyDefaultNormAndDiagrams() {
    TNorm_Parameters& n = Frac_Param.Norm;
    n.norm_Fe_ratio = false;
    n.norm_fe3_0 = false;
    n.norm_fe3_separate = true;
    n.norm_fe3_Middlemost89 = false;
    n.norm_fe3_LeMaitre76_v = false;
    n.norm_fe3_LeMaitre76_p = false;
    n.use_CO2 = false;
    n.use_Na2CO3 = false;
    n.norm_Fe3_FeTot_const = 0.1;
    n.norm_S6_Stot = 0.5;
    // Assigned without a test, so the choice becomes null when the NORM set is missing or has no
    // default.
    n.ModFor_NORM = DefaultMember<TNORMModel>(NORMModels.get());

    TClassifDiagram_Parameters& d = Frac_Param.ClassifDiagram;
    d.ClDg_Fe_ratio = false;
    d.ClDg_fe3_0 = false;
    d.ClDg_fe3_separate = true;
    d.ClDg_fe3_Middlemost89 = false;
    d.ClDg_fe3_LeMaitre76_v = false;
    d.ClDg_fe3_LeMaitre76_p = false;
    d.ClDg_Fe3_FeTot_const = 0.1;
    // One entry, the default diagram; none while the set holds no default, so
    // that the list never carries an empty reference.
    d.ModFor_ClassifDiagram.clear();
    if (auto* diagram = DefaultMember<TClassif_DiagramModel>(ClassifDiagramModels.get()))
        d.ModFor_ClassifDiagram.push_back(diagram);
}

void ApplyDefaultRunControls() {
    TReplenishmentPrameters& r = Frac_Param.replenishment;
    r.Do_Recharge = false;
    // The amounts and triggers are only starting values: recharge itself and its three trigger
    // flags are all off.
    r.Recharge_fraction = 1.8;
    r.Recharge_trigger_MgO = 6.5;
    r.Recharge_trigger_percent = 1.65;
    r.Recharge_trigger_melt_percent = 50;
    r.Eruption_fraction = 1.8;
    r.Use_Recharge_trigger_MgO = false;
    r.Use_Recharge_trigger_percent = false;
    r.Use_Recharge_trigger_melt_percent = false;

    TOutput_conditions& o = Frac_Param.output_conditions;
    o.IntofFrac = 1;
    o.IntOfTemp = 10;
    o.IntofFo = 1;
    o.IntOfPig = 1;
    o.IntofCpx = 1;
    o.IntOfAn = 1;
    o.IntOfOpx = 1;
    // Output goes by crystallised fraction alone; the intervals of the other quantities wait for
    // their flags.
    o.OutputFrac = true;
    o.OutputFo = o.OutputAn = o.OutputCpx = o.OutputOpx = o.OutputPig = o.OutputTemp = false;

    Frac_Param.stop_conditions = DefaultStopConditions();

    TAdditionalOlivineModel& k = Frac_Param.OlivModels;  // KdToplis and use_Kd_olivine stay
    k.Kd = 0.3;
    k.AForKd = 0;
    k.BForKd = 0;
    k.CForKd = -1.204;
    k.KdConst = false;
    k.KdSD94 = false;
    k.KdFunct = false;

    TProfileParameters& pc = Frac_Param.profile_conditions;
    pc.Cool_int = 100;
    pc.size = 150;
    pc.step = 0.0003;
    pc.Reeq_Perc = 50;
    pc.Cool_Rate = 240;
    pc.T_reheat = 1250;
    pc.InstantCooling = true;
    pc.DoReheating = false;
    pc.PreviousResult = false;
    pc.traces_choice = 0;
    pc.AnName = "Default";
}

void ApplyDefaultMELTS() {
    TMELTS_Param& m = MELTS_Param;
    m.MELTS_Version = TMELTSversion::rhyolite_MELTS_1_2_0;
    // Every phase is excluded first and the chosen ones are admitted afterwards, so the list below
    // is the complete set of phases in use and the order of the two loops matters.
    for (int i = 1; i <= MELTSmineralsNo; ++i) {
        m.MELTSminerals[i] = std::string(MELTS_PhaseNames[i]);
        m.MELTSmineralsExcluded[i] = true;
    }
    // olivine, garnet, orthopyroxene, clinopyroxene, feldspar, quartz, spinel, rhm-oxide, fluid
    for (int i : {1, 3, 5, 6, 13, 14, 23, 24, 32}) m.MELTSmineralsExcluded[i] = false;
    m.MELTScalcMode = TMELTScalcMode::equilibrate;
    m.MELTSfracMode = TMELTSfracMode::fractionateSolids;
    m.MELTSparameterSet = TMELTSparameterSets::setTP;
    TMELTSsetTP& tp = m.MELTSsetTP;
    // The path is consistent with dpdt: 1200 to 1050 by 3 is 50 steps, and so is 500 to 350 by 3,
    // which makes the slope 150 / 150 = 1.
    tp.initialT = 1200;
    tp.finalT = 1050;
    tp.incT = 3;
    tp.initialP = 500;
    tp.finalP = 350;
    tp.incP = 3;
    tp.dpdt = 1.0;
    tp.fo2Path = TMELTSfo2path::fmq;
    tp.fo2Offset = 0;
}

}  // namespace

TModel* DefaultModelOf(int Phase) { return DefaultMember<TModel>(&PhaseModels(Phase)); }

// Takes the parameters as an argument, so it can reset the accuracies, density and viscosity
// choices of any TParameters without touching the rest of it.
void ApplyDefaultAccuracies(TParameters& p) {
    p.Taccuracy = 0.0001;
    p.Fe3accuracy = 1e-7;
    p.MinCompParam_Accuracy = 1e-7;
    p.Large_T_Error_Threshold = 30000;
    p.DissolveTrigger_Threshhold = 2000;
    p.DissolveStepScaleFactor = 20;
    p.OxideCalcStepScaleFactor = 0.05;
    p.MinCompParamError_Threshold = 5e-6;
    p.DeltaPeritectic_CalcStepScaleFactor = 100;
    p.DeltaPeritectic_CalcStep_Threshold = 1e-6;
    p.Fluid_OVerSat_Adj_factor = 0.001;
    p.S_Fe_Exchange_step = 1e-8;
    p.LgfO2_accuracy = 0.01;
    p.Sulfide_Dissolution_Threshold_Adjustment = 1.0;
    p.ModForDens = TModelForDensity::Iacovino;
    p.ModForVisc = TModelForViscosity::Giordano;
}

// ---- start-up objects -------------------------------------------------------------

void CreateProgramObjects() {
    // Starting from a clean state makes the call repeatable. It also leaves the three engine
    // pointers null while the registry is built, so model constructors must not rely on them here.
    FreeProgramObjects();
    CreateModelRegistry();
    // Has to follow CreateModelRegistry, since the names come from the sets built there.
    NameMineralOptionsFromModelSets();
    OwnedMoleConversions = std::make_unique<TMoleConversions>();
    MoleConversions = OwnedMoleConversions.get();
    OwnedOxidationState = std::make_unique<TOxidationState>();
    OxidationState = OwnedOxidationState.get();
    OwnedFugacities = std::make_unique<TFugacities>();
    Fugacities = OwnedFugacities.get();
    FillTemplates();
}

void FreeProgramObjects() {
    // The borrowed pointers go to null before their objects are destroyed, so none of them is left
    // dangling. The whole function also works when nothing has been created yet.
    MoleConversions = nullptr;
    OxidationState = nullptr;
    Fugacities = nullptr;
    OwnedMoleConversions.reset();
    OwnedOxidationState.reset();
    OwnedFugacities.reset();
    FreeModelRegistry();
}

// True only when the registry and all three engines are there, so a start-up that stopped half way
// reports false.
bool ProgramObjectsCreated() { return ModelRegistryCreated() && MoleConversions && OxidationState && Fugacities; }


// ---- default settings -------------------------------------------------------------

void ApplyResetDefaults() {
    Selected_Traces.clear();
    Selected_Volatiles.clear();
    // The selection was just emptied; vO is put back so that it is selected after a reset.
    SelectVolatile(Volatile_Symbols[vO], true);
    AnalysisPickMode = 7;
    UseNewSubtract = false;
    UseCombinedSubtract = true;
    ClearSolverQuestions();

    TAnalysis profileMelt = NewAnalysis("", "");
    profileMelt.Phase = std::string(Phase_Names[phMelt]);
    // Replaces whatever the assemblage held with a single empty melt entry.
    Profile_Assemblage.Data.assign(1, profileMelt);

    Default_Assemblage.Name = "KelvatunDefault";
    Default_Assemblage.current_analysis = 1;
    TAnalysis melt = Empty_Analysis;
    melt.Phase = std::string(Phase_Names[phMelt]);
    melt.Name = "KelvatunDefault";
    for (int i = 1; i <= ElementsNo; ++i) {
        double value = 0.0;
        // The dot is passed explicitly because the built-in texts use it, whatever separator the
        // user's options hold.
        TryStrToFloat(Default_Composition_Texts[i], value, '.');
        melt.Val[i] = value;
        melt.Und[i] = false;
    }
    // Leaves one analysis in the assemblage, which matches current_analysis being set to 1 above.
    Default_Assemblage.Data.assign(1, melt);
    Default_Assemblage.Stop_conditions = DefaultStopConditions();
}

void ApplyProgramDefaults(const std::string& InitialDir) {
    DataFile_Assemblages.clear();
    // These helpers write directly to the globals, so a call discards the user's current settings.
    // The helpers for minerals, saturation, redox and norm look into the model sets.
    ApplyDefaultOptions(InitialDir);
    ApplyDefaultConditions();
    ApplyDefaultMineralOptions();
    ApplyDefaultCalculationValues();
    ApplyDefaultSaturationModels();
    ApplyDefaultRedox();
    ApplyDefaultNormAndDiagrams();
    ApplyDefaultRunControls();
    ApplyDefaultMELTS();
}

// ---- version check ------------------------------------------------------------------

std::optional<std::string> VersionMismatchMessage(std::string_view VersionText, int VersionInt) {
    std::string digits;
    // Positions count from 1 and skip the dots between the digits: after a nine-character prefix,
    // 4.5.6 yields "456", which must equal the integer 456. Each part can therefore have one digit
    // only.
    for (std::size_t pos : {10u, 12u, 14u})
        if (pos <= VersionText.size()) digits.push_back(VersionText[pos - 1]);
    bool number = digits.size() == 3;
    for (char c : digits) number = number && c >= '0' && c <= '9';
    // The digit test comes first, so stoi never sees a short or non-numeric text; such a text
    // yields the message instead of an exception.
    if (number && std::stoi(digits) == VersionInt) return std::nullopt;
    return std::string("Kelvatun version number 'Version_Int' does not match Kelvatun version string "
                       "'Version'. Fix before distributing");
}

}  // namespace klv
