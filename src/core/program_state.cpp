#include "core/program_state.h"

namespace klv {

TOptions Options;
TParameters Frac_Param;
TAssemblage Default_Assemblage;
TAssemblage Profile_Assemblage;
TSetOfAssemblages DataFile_Assemblages;
TSetOfMineralOptions SetofMineralOptions{};
TMELTS_Param MELTS_Param;
TFractionationModels Fractionation_Models{};

TMoleConversions* MoleConversions = nullptr;
TOxidationState* OxidationState = nullptr;
TFugacities* Fugacities = nullptr;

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
    if (DeveloperMode) return DeveloperOptions;
    return DeveloperOptions_Defaults;
}

void NameMineralOptionsFromModelSets() {
    for (int phase = 1; phase <= MineralsNo; ++phase)
        SetofMineralOptions[phase].Mineral_Name = PhaseModels(phase).name;
}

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

TRunSettings CaptureRunSettings() {
    return TRunSettings{Frac_Param, Options, SetofMineralOptions, Fractionation_Models, Selected_Traces,
                        Selected_Volatiles};
}

void InstallRunSettings(const TRunSettings& Settings) {
    Calc_Param = Settings.Param;
    Calc_Options = Settings.Options;
    Calc_SetofMineralOptions = Settings.MineralOptions;
    Calc_Fractionation_Models = Settings.Models;
    if (Settings.Traces) Selected_Traces = *Settings.Traces;
    if (Settings.Volatiles) Selected_Volatiles = *Settings.Volatiles;
}

void TakeRunSettings() { InstallRunSettings(CaptureRunSettings()); }

void BeginAnalysis() {
    ErrorMessage.clear();
    Cotectic_TGap = 0.0;
    BeginAnalysisOfModels();
}

void RaiseFatalError(const std::string& Text) {
    ErrorMessage = Text;
    throw FatalError(" ");
}

}  // namespace klv
