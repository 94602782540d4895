#pragma once
// The fractional-crystallisation worker: one analysis stepped down in
// temperature, removing the liquidus mineral by mass balance at each step.
//
// All the run's routines are members and share the run state below. The
// routines are spread over several source files by topic:
//   frac_thread.cpp      driver: refusals, set-up, start, main loop, snapshots, failures
//   frac_magma.cpp       magma and bulk composition arithmetic
//   frac_liquidus.cpp    liquidus temperatures, phase compositions, melt redox per step
//   frac_traces.cpp      trace elements and volatiles of crystallising minerals
//   frac_subtract.cpp    fractionation step and peritectic reaction
//   frac_dissolve.cpp    dissolution of minerals held in the magma
//   frac_saturation.cpp  saturation driver (fluid, sulfide, sulfate, zircon, apatite)
//   frac_control.cpp     stop conditions, output triggers, recharge and eruption, pressure path, step output
//   frac_report.cpp      log channel, run description, starting-composition and step reports

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/declarations.h"
#include "core/exceptions.h"
#include "core/model_base.h"
#include "core/program_state.h"
#include "core/settings.h"
#include "engine/calc_worker.h"

namespace klv {

class TModel;
class TMixedFluidModel;
class TFracThread;
class TMoleConversions;
class TOxidationState;

// The liquidus mineral's model found no liquidus for the melt (its solver
// returned the bound of its bracket): the melt can no longer crystallise that
// mineral and the analysis stops. The text names the sample, the model, the
// extent of crystallisation and the reason.
// A state that cannot be a result (no liquidus, a negative content of the
// melt): the analysis stops with the text, and that state is never written.
class ENoResult : public std::runtime_error {
public:
    explicit ENoResult(const std::string& message) : std::runtime_error(message) {}
};

class ENoLiquidus : public ENoResult {
public:
    explicit ENoLiquidus(const std::string& message) : ENoResult(message) {}
};

// The result files of a crystallisation run. The writers read the thread's
// fields; on a write failure they leave their text in NewLine_Print and raise
// EInOutError.
class TFracResultWriter {
public:
    virtual ~TFracResultWriter() = default;
    virtual void PrintParametersFile_Fr(TFracThread& thread, const TParameters& Param) = 0;
    virtual void PrintFileForExport(TFracThread& thread) = 0;
    virtual void PrintMineralFiles_Fr(TFracThread& thread) = 0;
};

using TMineralsNo0Boolean = RArray<bool, 0, MineralsNo>;
using TMineralAnalyses = RArray<TAnalysis, 1, MineralsNo>;

// The copy made by SaveStepState.
struct TStepSnapshot {
    TMineralsNo0Double per_eq{};
    TMineralsNoDouble per{};
    TMineralsNo0Double Temperature{};
    TMineralsNoDouble MinCompParam{};
    TMineralsNoDouble MinCompParam_Cumulate{};
    TMineralsNoDouble MinCompParam_Phenocr{};
    TAssemblage Current_Assemblage;
    TAssemblage Cumulative_Assemblage;
    TAssemblage Phenocryst_Assemblage;
};

// The run copies of the developer settings of the degassing steps.
struct TFracDeveloperCopies {
    int Degas_Crystall_Steps_Counter = 3;
    bool Degas_Saturation_In_Subtract_Loop = true;
    bool Degas_Allow_EarlyExit_From_Subtract_Loop = false;
    bool Degas_Allow_T_Increase_In_Output = false;
    double Degas_Max_P_change_during_ascent = -20.0;
};

class TFracThread : public TCalcWorker {
public:
    TFracThread() = default;

    // The result files; null writes nothing (a run without files, as in tests).
    TFracResultWriter* ResultWriter = nullptr;

    // The settings of this analysis as entered (CaptureRunSettings), set by the
    // controller before the start. Execute installs a copy of them as its
    // thread's Calc_Param, Calc_Options, Calc_SetofMineralOptions and
    // Calc_Fractionation_Models and converts that copy to the run's units, so
    // every analysis of a series starts from the settings as entered.
    TRunSettings RunSettings;

    // ---- fields read by the controller and the result-file writers ----
    int CurrentMineralNumber = 0;
    int melt_index = -1;
    int recharge_counter = 0;
    double dNNO = -1000;
    double dQFM = -1000;
    double Curr_Sys = 1;
    double Total_Sys = 1;
    double recharge_total_amount = 0;
    double S4_in_Magma = 0;
    bool FirstAnalysis = false;
    bool TerminateAllAnalyses = false;
    std::string NewLine_Print;
    TMineralsNoBoolean Peritectic_occured{};
    TMineralsNoBoolean mineral_excluded{};
    TMineralsNoBoolean MineralInvolvedCurrent{};
    TMineralsNoDouble MinCompParam{};
    TMineralsNoDouble MinCompParam_Cumulate{};
    TMineralsNoDouble MinCompParam_Phenocr{};
    TMineralsNoDouble per{};
    TMineralsNo0Double per_eq{};
    TMineralsNo0Double Temperature{};
    TSetOfMineralOptions Mineral_Options{};
    TAnalysis CumulateComposition = Empty_Analysis;
    TAnalysis EruptedMeltComposition = Empty_Analysis;
    TAnalysis MagmaComposition = Empty_Analysis;
    TAssemblage Current_Assemblage;
    TAssemblage Cumulative_Assemblage;
    TAssemblage Phenocryst_Assemblage;

    // ---- magma and bulk composition arithmetic (frac_magma.cpp) ----
    bool CalcMagmaComp(TAnalysis& SysComp);
    bool CheckMagmaComp();
    // The last entry of a phase; ERangeError when the assemblage has none.
    static TAnalysis& PhaseEntry(TAssemblage& Assemblage, std::string_view PhaseName);
    // Stores an analysis as the melt of Current_Assemblage.
    void StoreMelt(const TAnalysis& Melt);
    // The melt to element wt%, normalised to 100, back to atoms.
    void RenormaliseMelt();
    // Stores the melt, re-solves the liquidus and redox of Mineral for it,
    // renormalises it and, when the mineral has a model, puts the mineral's
    // equilibrium composition into Current_Assemblage and its parameter into Param.
    // ENoLiquidus when Mineral is the liquidus mineral and its model finds no
    // liquidus for the melt.
    // The state a GetFe2Fe3_S6 call reads (see RedoxInputs): its first Size
    // numbers (the fluid's part only when a fluid is held, which the fluid's
    // index among the first numbers tells). An analysis's trace elements are
    // most often all +0.0: they are then written as one flag, else as the flag
    // and every trace element, so that equal numbers are still equal states.
    struct TRedoxInputs {
        static constexpr std::size_t EntrySize = 2 + ElementsNo + VolatilesNo + TracesNo;
        // The state a mixed fluid model carries from call to call (see
        // TFracShortcuts), after the entries.
        static constexpr std::size_t FluidStateSize = 6;
        std::array<double, 15 + 2 * EntrySize + FluidStateSize> Values;
        std::size_t Size = 0;
        // The melt's trace elements are all +0.0 (they take no room in Values).
        bool MeltTracesAbsent = false;
        // The fluid's index in the assemblage read, -1 when it holds none.
        int FluidIndex = -1;
        // The same numbers, bit for bit. The melt's first major (after the
        // call's 15 numbers and the melt's flags) tells most melts apart, and
        // is looked at first.
        static constexpr std::size_t Probe = 16;
        bool Same(const TRedoxInputs& Other) const {
            if (Size != Other.Size) return false;
            if (Size > Probe && std::memcmp(&Values[Probe], &Other.Values[Probe], sizeof(double)) != 0) return false;
            return std::memcmp(Values.data(), Other.Values.data(), Size * sizeof(double)) == 0;
        }
    };
    // Read, when given, receives the inputs its GetFe2Fe3_S6 call reads.
    void UpdateMeltFor(const TAnalysis& Melt, int Mineral, double& Param, TRedoxInputs* Read = nullptr);
    // Takes out of a mineral composition the selected elements that the
    // mineral's model does not supply.
    void RemoveUnmodelledTraces(TAnalysis& Composition, int Mineral);

protected:
    void Execute() override;

public:
    // The routines below are public so that each can be tested on a prepared
    // run state; only Execute calls them during a run.

    // ---- run state of one Execute call ----
    bool StopFlag = false;
    TMineralsNoBoolean MineralHasModel{};
    bool AnyMineralFractionated = false;
    TMineralsNoBoolean Crystallised{};
    int MineralsNotCrystallised = MineralsNo;
    bool OutputNow = false;
    bool OutputPending = false;
    bool RechargeHappened = false;
    double OutputFracRef = 0, OutputFoRef = 0, OutputAnRef = 0, OutputCpxRef = 0, OutputOpxRef = 0,
           OutputPigRef = 0, OutputTempRef = 0;
    TMineralsNo0Double LastOutput_MineralMass{};
    double LastOutputLiquidusT = 0;
    double LastPressureUpdateT = 0;
    double PreviousPressure = 0;
    int PathSegment = 1;
    double LastRechargeCrystFraction = 0;
    double BaseCalcStep = 0;
    double Tbig = 0, Tdiss = 0;
    TMineralsNo0Double StepStartTemperature{};
    TMineralsNo0Double LoopStartTemperature{};
    bool TMayRise = false, TIncreaseAllowed = false, EarlyExit = false;
    int PassStartMineral = 0;
    int PassCount = 0;
    TMineralsNoDouble dT_P{};
    TMineralsNoDouble dT_H2O{};
    TMineralsNoDouble RawModelT{};
    // The last liquidus of each mineral was its solver's no-root bound.
    TMineralsNoBoolean LiquidusNotFound{};
    // The liquidus held for mineral i is no temperature: its search found no
    // root, or it lies at or below 0 C. Such a value is never shown as a number.
    bool LiquidusUndetermined(int i) const { return LiquidusNotFound[i] || !(Temperature[i] > 273.15); }
    TMineralsNoDouble MinCompParamError{};
    TMineralAnalyses MineralCompositionStep{};
    bool StartOversaturated_Fluid = false, StartOversaturated_Sulfide = false,
         StartOversaturated_Sulfate = false, StartOversaturated_Zircon = false,
         StartOversaturated_Apatite = false;
    double DevSaturationPressure = 0;
    std::unique_ptr<TModel> CotecticH2OModel;
    double CotecticH2O = 0;
    TAnalysis StartingMelt = Empty_Analysis;
    TAnalysis StartingMagma = Empty_Analysis;
    double MagmaCheckTolerance = 1e-12;
    TAnalysis WorkAnalysis = Empty_Analysis;
    std::chrono::steady_clock::time_point LastProgressTime{}, LastInnerProgressTime{};
    TStepSnapshot StepSnapshot;
    TFracDeveloperCopies Dev;
    // Peritectic reaction of the current step (frac_subtract.cpp).
    int PeritecticMineral = 0;
    bool PeritecticOccurred = false;
    double PeritecticAmount = 0;
    TAnalysis PeritecticMineralComposition = Empty_Analysis;

    // The text handed to the log channel.
    std::string NewLine;

    // ---- driver (frac_thread.cpp) ----
    void SaveStepState();
    void RestoreStepState();
    void FinishAnalysis();
    // The parts of Execute, in order, on the settings installed on the calling
    // thread. RefusalGuards returns false when it refused the run (message
    // shown, TerminateAllAnalyses set).
    bool RefusalGuards();
    void SetUpRun();
    void StartRun();
    void MainLoop();
    // Shows the message of a failure that ended the run.
    void HandleRunException(std::exception_ptr Failure);
    void FloatingPointMathError();
    void AccessViolation();
    // The melt of Current_Assemblage (ERangeError when there is none).
    TAnalysis& MeltAnalysis();
    // The shared converter (FatalError when the program has not created it).
    static TMoleConversions& Conversions();
    // The shared redox engine (FatalError when the program has not created it).
    static TOxidationState& OxidationEngine();
    // Ends the analysis with a FatalError when a mass, the liquidus or a
    // composition of the run is not a finite number.
    void CheckFiniteState(std::string_view Where);
    // The steps of the main loop that have names of their own.
    void PhenocrystUpdate(int Mineral);
    // The composition of the liquidus mineral; when its model cannot give one
    // the mineral has left the run and the next liquidus mineral takes its place.
    void NewLiquidusMineralComposition();
    // A mineral left the run during a pass or the dissolution stage: the state
    // saved before it is put back and the liquidus mineral is chosen again.
    void UndoAfterExclusion();
    bool SaturationTest();
    void DeveloperMagmaCheck(const std::string& Text);
    bool NoSolutionTest();
    // True when it dissolved a mineral (or undid a pass after an exclusion).
    bool DissolutionStage();
    void StopHandling();
    void ProgressLine(bool InnerLoop);
    // The melt mass at the start of the current step.
    double StepStartMelt = 0;
    // A run that makes this many crystallisation steps (passes of the inner
    // loop, which a pressure path may repeat within one cycle) ends with a
    // message: the stop conditions of the user are then out of reach.
    long MaxMainLoopCycles = 1000000;
    long MainLoopCycles = 0;

    // ---- liquidus, composition and melt redox per step (frac_liquidus.cpp) ----
    // The per-step services are virtual so that a test can script the liquidus
    // and the mineral compositions under the mass-balance routines.
    virtual void GetTCorrections(const TAssemblage& Assemblage);
    // True when the solve left no notice (a root found, no message from the model).
    bool GetMineralT(const TAssemblage& Assemblage, int i);
    virtual void GetFe2Fe3_S6(TAssemblage& Assemblage, int i, bool Init);
    // The redox loop of GetFe2Fe3_S6 itself; Quiet is cleared when a solve left
    // a notice or the loop did not converge.
    void SolveMeltRedox(TAssemblage& Assemblage, int i, bool Init, bool& Quiet);
    // The state a GetFe2Fe3_S6 call of mineral i reads, in a fixed order (the
    // melt given apart, so that the state of a call still to come can be read).
    // MeltTracesAbsent: whether the melt's trace elements are all +0.0 when
    // the caller knows it for certain (1 or 0), else -1 (they are looked at).
    void RedoxInputs(const TAssemblage& Assemblage, const TAnalysis& Melt, int i, bool Init,
                     TRedoxInputs& Inputs, int MeltTracesAbsent = -1) const;
    // The run's fluid model when it is a mixed one (it carries state from
    // call to call), else null.
    TMixedFluidModel* RunMixedFluid() const;

    // ---- shortcuts ----
    // The speed shortcuts of this worker, all in one place. Each answers a
    // call from one already made in this analysis, and only where the plain
    // computation would give the same bits; the premise each rests on is
    // written beside it, and the comparison of whole runs with the shortcuts
    // on and off holds it. All are off when ShortcutsOn() is false
    // (KELVATUN_PLAIN=1); Reset forgets them at the start of every analysis.
    struct TFracShortcuts {
        // (1) The redox memo. A step asks for the liquidus and redox of a
        // mineral for the same melt more than once (the liquidus mineral's
        // melt before and after the step's relaxation, every other mineral's
        // after the step and again in Tmax). The answers of the last few
        // GetFe2Fe3_S6 calls on the run's own assemblage are kept with what
        // they read (TRedoxInputs) and what they leave (the melt,
        // the fluid's volatiles, the liquidus, lg fO2, the redox engine's
        // sums, the evaluation count). Calls on a trial copy (the sulfide and
        // sulfate searches) have a new melt at every trial: they are made
        // plainly, and not kept, since keeping them costs more than the few
        // later calls they would answer.
        // Premise: such a call is a function of its inputs. It holds only
        // where the liquidus reads nothing else of the run: not where the
        // melt's iron split is not computed from the redox engine's sums
        // (closed for oxygen, a fixed ratio, olivine-fixed Fe3+: a liquidus
        // that takes lg fO2 from the engine then reads the sums an earlier
        // call left), not with the "Sun24_Fe" model (it keeps the last melt
        // it was given), and only for a call that left no notice, note,
        // exclusion or error text, its own or the fluid models' (a repeat must
        // give them again). The models' own kept answers (the solvers' last
        // roots, the quartz's answers) must be exact themselves.
        // A liquidus may also call the run's fluid model on a copy of the
        // assemblage (the quartz's water saturation), and a mixed fluid model
        // carries state from call to call: its failure count, the last
        // deviations, the switch to pure H2O and its low limits. Such a call
        // reads the limits and may change all of them (it starts them afresh
        // on a copy without a fluid), without a text. That state is read
        // with the call's inputs, and the state the call left is kept and put
        // back with its answer.
        // Developer mode keeps the memo off, so that every trace line is shown.
        struct TRedoxMemo {
            bool used = false;
            const TModel* model = nullptr;
            int key = 0;  // its inputs: keys[key]
            std::array<double, ElementsNo + VolatilesNo + TracesNo> melt{};  // after the call
            bool meltTracesAbsent = false;  // all +0.0 after the call (and not in melt)
            std::array<double, VolatilesNo> fluid{};                          // the fluid's volatiles after it
            std::array<double, 3> sums{};                                     // the redox engine's sums after it
            std::array<double, TRedoxInputs::FluidStateSize> fluidState{};  // the mixed fluid model's, after it
            double T = 0, raw = 0, lgfO2 = 0, nno = 0, qfm = 0;
            bool notFound = false, noRoot = false;
            int evaluations = 0;  // GetT_Counter's advance
        };
        static constexpr int RedoxMemoSize = 8;
        std::array<TRedoxMemo, RedoxMemoSize> redox{};
        // What TRedoxInputs::Same and the model test look at first, for every
        // slot side by side; an unused slot's tag has no model and matches no
        // call. A tag that matches says nothing: the whole test is made.
        struct TRedoxTag {
            const TModel* model = nullptr;
            std::size_t size = 0;
            std::uint64_t probe = 0;  // the bits of Values[TRedoxInputs::Probe], 0 when Size is not past it
        };
        static TRedoxTag TagOf(const TModel* Model, const TRedoxInputs& Inputs) {
            constexpr std::size_t Probe = TRedoxInputs::Probe;
            return {Model, Inputs.Size,
                    Inputs.Size > Probe ? std::bit_cast<std::uint64_t>(Inputs.Values[Probe]) : std::uint64_t{0}};
        }
        std::array<TRedoxTag, RedoxMemoSize> tags{};
        int redoxNext = 0;
        // The inputs of the kept calls and, at spareKey, those of the call
        // being made, which become a slot's when the call is kept.
        std::array<TRedoxInputs, RedoxMemoSize + 1> keys;
        int spareKey = RedoxMemoSize;

        // (2) The standing trial. SubtractMineral's first trial of a step
        // subtracts the same mineral from the same bulk as pre_subtract's last
        // trial, and so often gives the same melt bit for bit; UpdateMeltFor
        // of that melt has then just been made and its result still stands in
        // Current_Assemblage.
        // Premise: UpdateMeltFor is a function of the melt and of the inputs
        // of its GetFe2Fe3_S6 call (those of the memo). A trial is kept only
        // when the call it would repeat would read the same inputs as the one
        // made (the call itself changes lg fO2, which an oxide's liquidus
        // reads, and may move a fluid's sulfur), the redox memo's premise
        // holds for it, and it left no notice, note, exclusion or error text.
        struct TStandingTrial {
            bool valid = false;
            int mineral = 0;
            double param = 0;
            int evaluations = 0;  // GetT_Counter's advance
        } standing;

        // (3) The first liquidus of the redox loop is not solved twice (see
        // SolveMeltRedox); it keeps nothing.

        // (4) The kind of the run's iron redox model, which RedoxMemoUsable
        // asks at every call, found by its name once for each model object.
        // Premise: a model object keeps its short name.
        mutable const TOxidationModel* feKindModel = nullptr;
        mutable bool feKindKeepsMelt = false;  // the "Sun24_Fe" model
        // The same for the run's fluid model: the mixed fluid model it is, or
        // null. Premise: a model object keeps its class.
        mutable const TModel* fluidKindModel = nullptr;
        mutable TMixedFluidModel* mixedFluid = nullptr;

        // (6) Tmax knows whether the melt's trace elements are all +0.0 at
        // each of its GetFe2Fe3_S6 calls (it has put back numbers whose trace
        // elements it looked at), and a memo answer or a kept call knows it
        // after the call: they tell each other, and the trace elements are
        // not looked at again. 1 or 0 when known, -1 when not. Tmax sets
        // tracesAbsentBefore just before its call, the call takes it (and
        // clears it) at its start and sets tracesAbsentAfter at its end, and
        // Tmax clears both around the call.
        // Premise: nothing writes the melt between Tmax's putting back or
        // finding of the melt and the call, nor between the call's end and
        // Tmax's putting back.
        int tracesAbsentBefore = -1;
        int tracesAbsentAfter = -1;

        // (5) Tmax starts the redox loop of each mineral from the melt as it
        // found it: it puts back the melt's numbers only (TMeltNumbers), not
        // the whole analysis.
        // Premise: a GetFe2Fe3_S6 call writes of the melt no more than its
        // oxides and the values of its volatiles and trace elements (the
        // redox loop writes the iron split, the sulfur species and the
        // oxygen; the liquidus models only read the assemblage; the redox
        // memo writes back those numbers), never its phase, name,
        // undetermined flags or element names. It keeps nothing.

        TFracShortcuts() { Reset(); }
        void Reset() {
            for (std::size_t k = 0; k < redox.size(); ++k) {
                redox[k].used = false;
                redox[k].key = static_cast<int>(k);
                tags[k] = {};
            }
            spareKey = RedoxMemoSize;
            redoxNext = 0;
            standing = {};
            feKindModel = nullptr;
            feKindKeepsMelt = false;
            fluidKindModel = nullptr;
            mixedFluid = nullptr;
            tracesAbsentBefore = tracesAbsentAfter = -1;
        }
    };
    TFracShortcuts Shortcuts;
    // The redox memo may answer for mineral i (the switch, the run's redox
    // control and developer mode permitting).
    bool RedoxMemoUsable(int i) const;
    // The liquidus of mineral i reads nothing that get_LgfO2 changes (lg fO2,
    // the distances from the buffers, the redox engine's sums).
    bool LiquidusIgnoresLgfO2(int i) const;
    virtual void Tmax(bool Init);
    void get_LgfO2(const TAnalysis& Melt, double T);
    // The saturation checks settle the melt after each of their steps: the
    // liquidus corrections, Tmax(false) and the melt renormalised.
    void SettleMelt();
    // The reference buffer and QFM of get_LgfO2, found at its first call.
    const TBufferModel* ReferenceBufferModel = nullptr;
    const TBufferModel* QFMBufferModel = nullptr;
    virtual bool GetPhaseComposition(TAssemblage& Assemblage, int i, double& Param);
    // At most this many passes of the redox loop of GetFe2Fe3_S6.
    static constexpr int RedoxMaxPasses = 100;
    // Index of the melt in an assemblage (the run's melt_index when it holds
    // there); a missing melt raises ERangeError.
    int MeltIndexIn(const TAssemblage& Assemblage) const;
    // The chosen model of mineral i; FatalError naming Caller when there is none.
    TModel& RequireMineralModel(int i, std::string_view Caller) const {
        if (TModel* model = Calc_Fractionation_Models[i]) return *model;
        MissingMineralModel(i, Caller);
    }
    [[noreturn]] static void MissingMineralModel(int i, std::string_view Caller);
    // The melt can no longer crystallise mineral m, the liquidus mineral: its
    // model found no liquidus. Raises ENoLiquidus.
    [[noreturn]] void RaiseNoLiquidus(int m) const;
    // Some mineral other than the saturation phases still has a model.
    bool AnyMineralLeft() const;
    // Mineral i leaves the run after its model failed (T and R: the temperatures
    // to halve); raises ENoMineralsLeft when it was the last.
    void ExcludeMineral(int i, TModel& Model, double T, double R);
    // Minerals excluded because their model could not give a composition.
    long CompositionExclusions = 0;

    // ---- trace elements and volatiles of minerals (frac_traces.cpp) ----
    virtual void CalculateMineralComposition(TAssemblage& Assemblage, int Mineral, double& CompParam,
                                             const TAnalysis& Bulk);
    // The trace model named by a method text; FatalError when TraceModels holds none of that short name.
    TModel& RequireTraceModel(std::string_view Method, int Mineral, std::string_view Element) const;

    // ---- fractionation step and peritectic reaction (frac_subtract.cpp) ----
    void Subtract_Mineral_Main();
    // The mass balance of one step of the liquidus mineral: X0 its starting
    // composition (changed), L0 the melt at the step start, s the step mass.
    void pre_subtract(TAnalysis& X0, const TAnalysis& L0, double s);
    void SubtractMineral(const TAnalysis& X, const TAnalysis& L, const TAnalysis& B, int i,
                         const TMineralsNo0Double& Tref, const std::string& caller, double amount);
    // Notes of composition models sent to the debug pane.
    long CompositionNotes = 0;
    // Largest relative difference of A from B, signed as A - B there; Name its component.
    double MaxRelativeDifference(const TAnalysis& A, const TAnalysis& B, std::string& Name);
    // Resorption of a held mineral whose liquidus fell below the liquidus mineral's.
    void PeritecticReaction(double s);

    // ---- dissolution (frac_dissolve.cpp) ----
    void DissolveMineral(int k, double x);

    // ---- saturation phases (frac_saturation.cpp, frac_sulfide.cpp, frac_fluid.cpp) ----
    // Brings the melt into equilibrium with fluid, sulfide, sulfate, apatite
    // and zircon; true when a fluid pass ended with more fluid held than it began with.
    bool CheckSaturation(bool initial);
    // Fluid forms, grows or redissolves at the run pressure; FluidGrew is set
    // when the pass ends with more fluid held than it began with.
    void Do_Fluid(bool initial, bool& FluidGrew);
    void Do_Sulfide(bool initial);
    void DoSulfate(bool initial);
    void DoZircon(bool initial);
    void DoApatite(bool initial);
    // The chosen model of a saturation role; FatalError naming the role when none is chosen.
    static TModel& RequireSaturationModel(TModel* Model, std::string_view Role);
    // An analysis in atoms to element wt%, normalised to 100, back to atoms.
    static void RenormaliseAnalysis(TAnalysis& Analysis);
    // The two notices of the cotectic start reach the user once per CheckSaturation call.
    bool CotecticNoticeShown = false, CotecticDebugShown = false;
    // The apatite amount is refined in at most this many passes.
    static constexpr int ApatiteRefinementMaxPasses = 200;

    // ---- stop, output, recharge, pressure path (frac_control.cpp) ----
    void CheckStopConditions();
    void CheckOutputStep(double& T);
    void DoRechargeEruption();
    double GetPathPressure(const TAssemblage& Assemblage, int& Segment, bool& Pressure_step);
    void OutputStep();
    // The rows of the export file and the mineral files, when a writer is set.
    void PrintResultRows();
    // Raises ENoResult when a content of the melt is negative beyond
    // round-off: an oxide, a volatile, or the FeO left beside the melt's FeS.
    void CheckMeltContents() const;
    // Raises ENoResult when the bulk of a step (Bulk, mass c) cannot supply the
    // mass b of mineral m as its model gives it for the melt the step left:
    // the step took what the melt had in place of that mineral. Melt: the
    // melt's mass before the step, where the analysis then stops.
    void CheckMineralSupplied(int m, const TAnalysis& Bulk, double b, double c, double Melt) const;
    // Density, thermal expansion and ln viscosity of the melt at the liquidus.
    void MeltProperties();
    void ShowWriterNotice();

    // ---- log channel and reports (frac_report.cpp) ----
    void AddLineToOutput();
    void AddLineToDebugOutput();
    void ShowLineMessage();
    void PrintRunDescription(const TParameters& Param);
    void PrintStartComposition(const TAssemblage& Assemblage);
    void PrintPhaseLine(const TAssemblage& Assemblage, int Phase, bool InComponents);
    void PrintMineralParam(const TMineralsNoDouble& Params, int Mineral, std::string& Line, bool WithKd,
                           bool WithError);
    void PrintStep(TAssemblage Assemblage, int CMN);
    void PrintFinalCompositionHeader();
};

// The crystallisation run in progress, for the result-file writers and the
// trace models; null when none.
extern TFracThread* FracThread;

// Magma and bulk composition arithmetic shared by the engine (frac_magma.cpp).
void MixAnalyses(const TAnalysis& A, const TAnalysis& Q, TAnalysis& S, double x, double a, double b, bool check);
bool SubtractFromBulk(const TAnalysis& A, const TAnalysis& B, TAnalysis& Data, double a, double b, double c,
                      std::vector<std::string>& Names);
void SubtractFromBulkAdjusted(const TAnalysis& A, TAnalysis& B, TAnalysis& Data, double a, double b, double c,
                              double e, std::vector<std::string>& Names, bool check);
void GetMinCompParam(const TAnalysis& Composition, int Mineral, double& Param);

}  // namespace klv
