#pragma once
// The reverse-crystallisation worker: one evolved melt taken back towards its
// parent by adding small amounts of its liquidus minerals back into it, step
// by step. Each step adds the enabled mineral with the lowest liquidus
// temperature for the present melt (Tmin_Init), keeps the melt saturated in
// fluid, sulfide, sulfate, apatite and zircon (CheckSaturation), follows the
// pressure path and ends at a stop condition.
//
// The routines are spread over three files:
//   reverse_thread.cpp      driver: refusals, set-up, step loop, stop, output and exclusion checks
//   reverse_saturation.cpp  the liquidus mineral and the saturation phases
//   reverse_report.cpp      run description, start composition and step report

#include <exception>
#include <string>
#include <vector>

#include "core/declarations.h"
#include "engine/mla_reverse_common.h"

namespace klv {

class TReverseThread;
class TModel;

// The result files of the run. The writers read the thread's fields; on a
// write failure they leave their text in NewLine_Print and raise EInOutError.
class TReverseResultWriter {
public:
    virtual ~TReverseResultWriter() = default;
    virtual void PrintParametersFile_rev(TReverseThread& thread, const TParameters& Param) = 0;
    virtual void PrintFileForExport_rev(TReverseThread& thread) = 0;
    virtual void PrintMineralFiles_rev(TReverseThread& thread) = 0;
};

class TReverseThread : public TLiquidusWorker {
public:
    TReverseThread() = default;

    TReverseResultWriter* ResultWriter = nullptr;

    // ---- fields read by the writers ----
    int MinNum = 1;
    TMineralsNoBoolean num{};
    TMineralsNoBoolean Excluded{};
    TMineralsNoBoolean Enabled{};
    TMineralsNo0Double Temperature{};
    TMineralsNo0Double MinCompParam{};
    TMineralsNo0Double per{};
    // The last liquidus of phase i is no temperature: its search found no
    // root, or it lies at or below 0 C. It is never chosen, shown or written
    // as a number.
    TMineralsNoBoolean LiquidusNotFound{};
    bool LiquidusUndetermined(int i) const { return LiquidusNotFound[i] || !(Temperature[i] > 273.15); }

    // ---- run variables ----
    bool StopNow = false;
    bool OutputNow = false;
    bool OutputPending = false;
    int PhasesOut = 0;
    int FewestNotAdded = MineralsNo;
    double LastOutT = 0, LastOutFo = 0, LastOutAn = 0, LastOutCpx = 0, LastOutOpx = 0, LastOutPig = 0;
    double LastOutFrac = 0;
    double BaseCalcStep = 0;
    int PathSegment = 2;
    double dPdF = 0;
    double T_LastP = 0;
    TAnalysis StartMelt = Empty_Analysis;
    TMineralsNo0Double RawT{};
    TMineralsNo0Double PrevT{};
    bool FluidOversaturated = false, SulfideOversaturated = false, SulfateOversaturated = false,
         ZirconOversaturated = false, ApatiteOversaturated = false;
    // Zircon or apatite that no amount added back brings the melt to
    // saturation in: its notice has been given in this analysis.
    TMineralsNoBoolean NoSaturatingAmountNoticed{};
    // The notices of the starting composition's saturation check, for its report.
    std::vector<std::string> StartNotices;
    long Steps = 0;
    // A run that takes this many steps without reaching a stop condition ends with a message.
    long MaxSteps = 1000000;
    static constexpr int SaturationMaxCycles = 21;
    // The fluid sub-steps and the apatite and zircon refinements.
    static constexpr int FluidMaxSubSteps = 100000;
    static constexpr int RefineMaxSteps = 199;
    // When those steps miss where the mixture turns from under- to
    // oversaturated: the widenings of the amount towards the whole mixture and
    // the halvings of the bracket that follow.
    static constexpr int WidenMaxSteps = 64;
    static constexpr int BisectMaxSteps = 100;

    // ---- routines (public so that each can be tested on a prepared state) ----
    void GetMineralT(TAssemblage& Assemblage, int i);
    void GetFe2Fe3_S6(TAssemblage& Assemblage, int i, bool Init);
    void CalculateMineralComposition(TAssemblage& Assemblage, int ch, double& Param, bool ElementsOnly);
    void Tmin_Init(bool Init);
    void CheckSaturation(bool Initial);
    // The notice that no amount of accessory phase ch (contents in atoms per
    // 100 g: the melt's at saturation by Model, the phase's own) saturates the
    // melt; given once per analysis, in the start section for the initial check.
    // Tried: the search added the phase up to a mixture that is nearly all
    // of it and the melt stayed undersaturated (else the saturation content
    // of the melt as it is lies at or above the phase's own).
    void NoSaturatingAmount(int ch, const std::string& Model, double Saturation, double PhaseContent, bool Initial,
                            bool Tried = false);
    void AddPhasePercent(int i);
    void CheckStopConditions();
    void CheckOutputStep();
    void CheckExclusion(int i);
    void UpdatePressure();
    // The added fraction F = 1 - 1 / per[0].
    double AddedFraction() const { return 1 - 1 / per[0]; }
    double MeltMgO() const;

    bool RefusalGuards();
    void SetUp();
    void StartMeltAndRow();
    void StepLoop();
    // Melt_Density, Melt_TExpansion and Melt_LnViscosity of the melt at the
    // step temperature and the present pressure, by the chosen models.
    void MeltProperties();
    void FinishAnalysis();

    // ---- reports (reverse_report.cpp) ----
    void PrintRunDescription(const TParameters& Param);
    void PrintStartComposition(const TAnalysis& Melt);
    void PrintStep(const TAssemblage& Assemblage, int Phase);
    void PrintPhaseLine(const TAssemblage& Assemblage, int Phase, bool Components);
    void PrintMineralParam(int Phase, std::string& Line, bool WithKd);
    void PrintExclusionNotices();

protected:
    void Execute() override;

    std::string_view LgfO2Caller() const override { return "FracThread.get_LgfO2"; }
    bool CorrectionsFor(int i) const override { return Enabled[i]; }
    bool H2OCorrectionApplies(int i) const override;
    bool PressureCorrectionApplies(int i) const override;
    const TSetOfMineralOptions& CorrectionOptions() const override { return Calc_SetofMineralOptions; }
    bool GuardedLiquidus(TAssemblage& Assemblage, int i, bool FirstCall) override;
    double IterationT(int i) const override { return Temperature[i]; }
    double IterationRawT(int i) const override { return RawT[i]; }
    void RedoxNotSettled(int i, double dFe, double dS2, double dS6, bool FeOpen, bool S2Open) override;

private:
    void WriteRows();
    void HandleRunException(std::exception_ptr Failure);
};

// The reverse run in progress, for its result writers; null when none.
extern TReverseThread* ReverseThread;

}  // namespace klv
