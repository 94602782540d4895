#pragma once
// The melt-liquidus-assemblage worker: for one analysed melt, the liquidus
// temperature and equilibrium composition of every mineral model switched on
// for this calculation (inCalculations_MLA), the melt H2O of an
// olivine-plagioclase cotectic, the pressure of an olivine-clinopyroxene
// cotectic and the saturation pressure by every fluid-saturation model.
//
// Before it reports, the run brings the melt to its own liquidus
// (SaturationLoop): the melt's redox state belongs to the highest liquidus of
// the chosen models, and a melt that holds more fluid, sulfide, sulfate,
// apatite or zircon components than it can dissolve there is cut back to
// saturation.

#include <memory>
#include <string>
#include <vector>

#include "engine/mla_reverse_common.h"

namespace klv {

class TMLAThread;
class TModel;

// The result files of the run; the writers read the thread's fields and, on
// a write failure, leave their text in NewLine_Print and raise EInOutError.
class TMLAResultWriter {
public:
    virtual ~TMLAResultWriter() = default;
    virtual void PrintMineralFiles_MLA(TMLAThread& thread, int PhaseIndex, const TModel& Model, double T) = 0;
    virtual void PrintFileForExport_MLA(TMLAThread& thread, const std::string& ResLine) = 0;
};

// The run's models (inCalculations_MLA) in column order: (phase 1..17,
// position 1.. in the phase's set, model).
struct TMLAModelEntry {
    int Phase = 0;
    int Position = 0;
    TModel* Model = nullptr;
};
std::vector<TMLAModelEntry> MLARunModels();
// The fluid-saturation models of MeltSaturationModels, in set order.
std::vector<TModel*> MLAFluidSaturationModels();
// True when some model of a liquidus phase takes part.
bool MLAHasLiquidusModel();

class TMLAThread : public TLiquidusWorker {
public:
    TMLAThread() = default;

    TMLAResultWriter* ResultWriter = nullptr;

    // ---- fields read by the writers ----
    std::string NewLine_Min, NewLine_Mod, NewLine_T, NewLine_CompParam, NewLine_Comp;
    std::string ResLine;
    int ModelCnt = 0;
    double MinCompParam = 0;
    double H2Ocalc = -1;  // melt H (atoms) at the olivine-plagioclase cotectic
    double Pcalc = -1;    // kbar, olivine-clinopyroxene cotectic

    // ---- run variables ----
    TModel* CurrentModel = nullptr;
    double ModelT = 0, RawModelT = 0;
    // ModelChoice[i][j-1]: model j of phase i takes part.
    std::vector<std::vector<bool>> ModelChoice = std::vector<std::vector<bool>>(MineralsNo + 1);
    double LiquidusT = -10000;
    bool LiquidusFromFailedModel = false;
    bool CompositionFailed = false;
    TModel* FluidModel = nullptr;
    bool FluidSaturated = false, SulfideSaturated = false, SulfateSaturated = false, ApatiteSaturated = false,
         ZirconSaturated = false;
    TAnalysis FirstPassMelt = Empty_Analysis;
    TAnalysis SatMelt = Empty_Analysis;
    double SaturationPressure = 0;
    bool OlvFound = false, PlgFound = false, CpxFound = false;
    double TolvRaw = 0, TcpxRaw = -1;
    int SaturationPasses = 0;
    static constexpr int SaturationMaxPasses = 21;
    static constexpr int FluidMaxRounds = 51;

    // ---- routines ----
    void GetMineralT(const TAssemblage& Assemblage, int i, int j);
    void GetFe2Fe3_S6(TAssemblage& Assemblage, int i, int j);
    void CalculateMineralComposition(TAssemblage& Assemblage, int ch, double& Param, bool WithComposition);
    // Model's pair of phase ch leaves this analysis: it failed.
    void StrikePair(int ch, const TModel& Model);
    void SaturationLoop();
    // The parts of Execute, public so that a test can run them on a prepared state.
    void StartRun();
    void PrepareMelt();
    void ReportMelt();
    void ModelPass();
    void Cotectics();
    void SaturationPressures();
    void FinishAnalysis();

protected:
    void Execute() override;

    std::string_view LgfO2Caller() const override { return "MLAThread.get_LgfO2"; }
    bool CorrectionsFor(int) const override { return true; }
    bool H2OCorrectionApplies(int) const override { return true; }
    bool PressureCorrectionApplies(int) const override { return true; }
    const TSetOfMineralOptions& CorrectionOptions() const override { return Mineral_Options; }
    bool GuardedLiquidus(TAssemblage& Assemblage, int i, bool FirstCall) override;
    double IterationT(int) const override { return ModelT; }
    double IterationRawT(int) const override { return RawModelT; }
    void RedoxNotSettled(int i, double dFe, double dS2, double dS6, bool FeOpen, bool S2Open) override;

private:
    int currentPosition_ = 0;
    // A fluid-saturation run with the fluid model FluidModelInUse on the copy W;
    // false when the composition failed.
    bool FluidPressureLoop(TAssemblage& W, TModel& SaturationModel, const TAnalysis* ResetMelt, double& Ps);
    // The results-pane line of a saturation model that could not answer for
    // this analysis (its text in ErrorMessage): the model costs its own entry.
    std::string SaturationFailureLine(const TModel& SaturationModel) const;
    // The chosen fluid-saturation model swapped for one that fits Fluid.
    TModel* SaturationModelFor(const TModel& Fluid) const;
    void HandleRunException(std::exception_ptr Failure);
};

// The melt-liquidus-assemblage run in progress, for its result writers; null when none.
extern TMLAThread* MLAThread;

}  // namespace klv
