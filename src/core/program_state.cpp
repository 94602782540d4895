/*
 * Holds the program-wide records and the per-thread working copies of a calculation, and carries
 * settings from one to the other. CaptureRunSettings gathers the records into one value,
 * InstallRunSettings spreads it over the calling thread's Calc_ variables, and MapToOwnModels
 * redirects the chosen models when that thread has model sets of its own. BeginAnalysis then
 * clears what the previous analysis left, and RaiseFatalError ends an analysis with its text kept
 * per thread.
 */
#include "core/program_state.h"

#include <algorithm>
#include <utility>

#include "core/shortcuts.h"

namespace klv {

TOptions Options;
TParameters Frac_Param;
TAssemblage Default_Assemblage;
TAssemblage Profile_Assemblage;
TSetOfAssemblages DataFile_Assemblages;
TSetOfMineralOptions SetofMineralOptions{};
TMELTS_Param MELTS_Param;
TFractionationModels Fractionation_Models{};

namespace engines_detail {
TEngines TheProgramEngines;
thread_local constinit TEngines* InstalledEngines = nullptr;
}  // namespace engines_detail
using engines_detail::InstalledEngines;
using engines_detail::TheProgramEngines;

TEngines& ProgramEngines() { return TheProgramEngines; }
// Keeping the earlier pointer lets scopes nest. They must end in reverse order and on the thread
// that made them, since the pointer is thread-local; null stands for the program's engines.
TScopedEngines::TScopedEngines(TEngines& Engines) : previous_(InstalledEngines) { InstalledEngines = &Engines; }
TScopedEngines::~TScopedEngines() { InstalledEngines = previous_; }

// These handles store no pointer: each use looks up the calling thread's slot, so an assignment
// made while other engines are installed changes those and not the program's.
TThreadEngine<TMoleConversions, &TEngines::MoleConversions> MoleConversions;
TThreadEngine<TOxidationState, &TEngines::OxidationState> OxidationState;
TThreadEngine<TFugacities, &TEngines::Fugacities> Fugacities;

std::shared_mutex LogLock;

TDeveloperOptions DeveloperOptions;
std::atomic<bool> DeveloperMode{false};
std::atomic<bool> DebugOutput{false};
std::atomic<bool> StartupFinished{false};
std::atomic<bool> ParametersChanged{false};

thread_local std::vector<int> Selected_Traces;
thread_local std::vector<int> Selected_Volatiles;
TD_Values D_Values{};

bool UseNewSubtract = false;
bool UseCombinedSubtract = false;
int AnalysisPickMode = 7;

thread_local TParameters Calc_Param;
thread_local TOptions Calc_Options;
thread_local TSetOfMineralOptions Calc_SetofMineralOptions{};
thread_local TFractionationModels Calc_Fractionation_Models{};

thread_local std::string ErrorMessage;
thread_local double Current_LgfO2 = 0.0;
thread_local double Melt_Density = 0.0;
thread_local double Melt_LnViscosity = 0.0;
thread_local double Melt_TExpansion = 0.0;
thread_local double Cotectic_TGap = 0.0;
thread_local double S_Redox_Ratio = 0.0;
thread_local int GetT_Counter = 0;
thread_local const double* Run_S4_in_Magma = nullptr;

TDeveloperOptionsValues DeveloperOptionsInEffect() {
    // The copy takes only the TDeveloperOptionsValues part, so later edits do not reach a consumer
    // that already holds its values.
    if (DeveloperMode) return DeveloperOptions;
    return DeveloperOptions_Defaults;
}

void NameMineralOptionsFromModelSets() {
    for (int phase = 1; phase <= MineralsNo; ++phase)
        SetofMineralOptions[phase].Mineral_Name = PhaseModels(phase).name;
}

// Only the calling thread's element selection is cleared, and the Calc_ variables keep their
// values. The mineral names are lost too, so NameMineralOptionsFromModelSets must run again before
// they are needed.
void ResetProgramState() {
    Options = TOptions{};
    Frac_Param = TParameters{};
    Default_Assemblage = TAssemblage{};
    Profile_Assemblage = TAssemblage{};
    DataFile_Assemblages.clear();
    SetofMineralOptions = TSetOfMineralOptions{};
    MELTS_Param = TMELTS_Param{};
    Fractionation_Models = TFractionationModels{};
    DeveloperOptions = TDeveloperOptions{};
    DeveloperMode = false;
    DebugOutput = false;
    StartupFinished = false;
    ParametersChanged = false;
    Selected_Traces.clear();
    Selected_Volatiles.clear();
    D_Values = TD_Values{};
    UseNewSubtract = false;
    UseCombinedSubtract = false;
    AnalysisPickMode = 7;
    ClearSolverQuestions();
}

// ---- the solvers' developer question -------------------------------------------

std::atomic<bool> SolveT_Asked{false};
std::atomic<bool> SolveP_Asked{false};
std::atomic<bool> SolveAn_Asked{false};

void ClearSolverQuestions() {
    SolveT_Asked = false;
    SolveP_Asked = false;
    SolveAn_Asked = false;
}

// Both selections are filled in even when the lists are empty, so installing the result on another
// thread replaces that thread's selection, if need be with an empty one.
TRunSettings CaptureRunSettings() {
    return TRunSettings{Frac_Param, Options, SetofMineralOptions, Fractionation_Models, Selected_Traces,
                        Selected_Volatiles};
}

namespace {

// The model at the place of Model in From, found at the same place in To.
class TModelMap {
public:
    TModelMap(const TModelSets& From, const TModelSets& To) : from_(From), to_(To) {}

    bool ok = true;

    // A null choice stays null and counts as success. The dynamic_cast yields null both for a
    // missing counterpart and for one of the wrong type; either clears ok for good and leaves the
    // pointer as it was.
    template <class M>
    void Map(M*& Model) {
        if (Model == nullptr) return;
        TBaseModel* found = Find(Model);
        M* mapped = dynamic_cast<M*>(found);
        if (mapped == nullptr) {
            ok = false;
            return;
        }
        Model = mapped;
    }

private:
    // Matches by address and carries the position over: the third model of From gives the third of
    // To. Positions past the end of the shorter list are not found.
    static TBaseModel* InSet(const TBaseModel* Model, const TSetOfModels* From, const TSetOfModels* To) {
        if (From == nullptr || To == nullptr) return nullptr;
        const auto& a = From->models();
        const auto& b = To->models();
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
            if (a[i].get() == Model) return b[i].get();
        return nullptr;
    }

    // Each set is compared only with the one of the same role or index, so both sides must be
    // built in the same order for a position to mean the same model.
    TBaseModel* Find(const TBaseModel* Model) const {
        for (std::size_t i = 0; i < from_.Mineral_Models.size() && i < to_.Mineral_Models.size(); ++i)
            if (TBaseModel* m = InSet(Model, from_.Mineral_Models[i].get(), to_.Mineral_Models[i].get())) return m;
        for (const auto member : {&TModelSets::MeltSaturationModels, &TModelSets::MeltOxidationModels,
                                  &TModelSets::TraceModels, &TModelSets::ClassifDiagramModels, &TModelSets::NORMModels})
            if (TBaseModel* m = InSet(Model, (from_.*member).get(), (to_.*member).get())) return m;
        if (from_.BufferModels && to_.BufferModels) {
            const int n = std::min(from_.BufferModels->count(), to_.BufferModels->count());
            for (int i = 0; i < n; ++i)
                if (from_.BufferModels->getItemByIndex(i) == Model) return to_.BufferModels->getItemByIndex(i);
        }
        return nullptr;
    }

    const TModelSets& from_;
    const TModelSets& to_;
};

}  // namespace

bool MapToOwnModels(TRunSettings& Settings, const TModelSets& From, const TModelSets& To) {
    TModelMap map(From, To);
    // The pointers are changed in a copy, so one failed lookup cannot leave Settings half mapped.
    TRunSettings s = Settings;
    for (int i = 1; i <= MineralsNo; ++i) map.Map(s.Models[i]);
    map.Map(s.Param.fugacity.ModFor_Fe_Oxidation);
    map.Map(s.Param.fugacity.ModFor_S_Oxidation);
    map.Map(s.Param.fugacity.NBuf);
    map.Map(s.Param.Norm.ModFor_NORM);
    for (TClassif_DiagramModel*& d : s.Param.ClassifDiagram.ModFor_ClassifDiagram) map.Map(d);
    map.Map(s.Param.ModFor_Fluid_Saturation);
    map.Map(s.Param.ModFor_S_Saturation);
    map.Map(s.Param.ModFor_SO3_Saturation);
    map.Map(s.Param.ModFor_Zr_Saturation);
    map.Map(s.Param.ModFor_Ap_Saturation);
    if (!map.ok) return false;
    Settings = std::move(s);
    return true;
}

void InstallRunSettings(const TRunSettings& Settings) {
    Calc_Param = Settings.Param;
    Calc_Options = Settings.Options;
    Calc_SetofMineralOptions = Settings.MineralOptions;
    Calc_Fractionation_Models = Settings.Models;
    if (&ThreadModelSets() != &ProgramModelSets()) {
        // Only Param and Models hold model pointers, so the other members stay empty. A copy is
        // mapped because Settings is const and may serve other threads too.
        TRunSettings own{Settings.Param, {}, {}, Settings.Models, {}, {}};
        if (MapToOwnModels(own, ProgramModelSets(), ThreadModelSets())) {
            Calc_Param = std::move(own.Param);
            Calc_Fractionation_Models = own.Models;
        }
    }
    if (Settings.Traces) Selected_Traces = *Settings.Traces;
    if (Settings.Volatiles) Selected_Volatiles = *Settings.Volatiles;
}

// Both steps run on one thread, so its element selection comes back unchanged. To pass a selection
// between threads, capture on the first and install on the second.
void TakeRunSettings() { InstallRunSettings(CaptureRunSettings()); }

void BeginAnalysis() {
    ErrorMessage.clear();
    Cotectic_TGap = 0.0;
    BeginAnalysisOfModels();
    ForgetShortcuts();
}

// The exception carries only a blank, so the text must be read from ErrorMessage on the same
// thread, before the next BeginAnalysis empties it.
void RaiseFatalError(const std::string& Text) {
    ErrorMessage = Text;
    throw FatalError(" ");
}

}  // namespace klv
