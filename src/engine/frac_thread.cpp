// The crystallisation run driver: refusals, set-up of the run's settings and
// state, the start of the run, the main loop of temperature steps, the
// snapshots that make a failed step undoable, and the end of a run.

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <variant>

#include "core/assemblage.h"
#include "core/solvers.h"
#include "core/exceptions.h"
#include "core/mole_conversions.h"
#include "core/number_utils.h"
#include "core/program_state.h"
#include "core/text_utils.h"
#include "engine/frac_thread.h"
#include "engine/run_units.h"
#include "models/melt/buffers.h"
#include "models/melt/fluid_saturation.h"
#include "models/melt/oxidation_state.h"
#include "models/minerals/trace_models.h"

namespace klv {

namespace {

constexpr char CR = '\r';

// The fixed forms of the run's texts: 6 significant digits, 7 for the
// temperatures of the progress lines.
std::string Fixed(double x, int decimals) { return FormatFixed(x, 6, decimals); }
std::string FixedProgressT(double x, int decimals) { return FormatFixed(x, 7, decimals); }

constexpr double KelvinOffset = 273.15;

// More than Seconds whole seconds have passed since Since.
bool WholeSecondsPassed(std::chrono::steady_clock::time_point Since, long Seconds) {
    const auto now = std::chrono::steady_clock::now();
    return std::chrono::duration_cast<std::chrono::seconds>(now - Since).count() > Seconds;
}

// The text of a failed run followed by the notice that the calculation was
// aborted, given once: a text that already closes with it keeps its own.
std::string WithAbortNotice(const std::string& Text) {
    // Trailing blanks and line ends are ignored in the comparison, which also ignores case. "Bad
    // model" becomes "Bad model. Calculation aborted."; a text ending in "calculation aborted"
    // only gains the full stop.
    std::string_view body(Text);
    while (!body.empty() && (body.back() == ' ' || body.back() == CR || body.back() == '\n')) body.remove_suffix(1);
    auto endsWith = [&body](std::string_view tail) {
        if (body.size() < tail.size()) return false;
        const std::string_view end = body.substr(body.size() - tail.size());
        for (std::size_t i = 0; i < tail.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(end[i])) != std::tolower(static_cast<unsigned char>(tail[i])))
                return false;
        return true;
    };
    if (endsWith("calculation aborted.")) return std::string(body);
    if (endsWith("calculation aborted")) return std::string(body) + ".";
    return Text + ". Calculation aborted.";
}

}  // namespace

TFracThread* FracThread = nullptr;

// ---------------------------------------------------------------------------
// Execute

void TFracThread::Execute() {
    // A fresh copy of the settings as entered: the set-up converts it in place.
    InstallRunSettings(RunSettings);
    BeginAnalysis();
    // The conversions of the magma on this thread read the run's S4+.
    struct TS4Context {
        // The destructor clears the pointer however Execute is left, so Run_S4_in_Magma cannot go
        // on pointing at the S4+ of a run that is over.
        explicit TS4Context(const double* value) { Run_S4_in_Magma = value; }
        ~TS4Context() { Run_S4_in_Magma = nullptr; }
    } s4_context(&S4_in_Magma);
    const TScopedTraceRun traceRun(per_eq);  // the trace models read the masses held in the magma
    try {
        // A refusal has already shown its own message, so the run is skipped without an exception
        // and control goes straight to FinishAnalysis.
        if (RefusalGuards()) {
            SetUpRun();
            CheckTerminated();
            StartRun();
            MainLoop();
        }
    } catch (...) {
        // Catches anything thrown by set-up, start or loop and hands it on as an exception_ptr, so
        // that a single method sorts failures into messages. FinishAnalysis then runs as it does
        // after a run that succeeded.
        HandleRunException(std::current_exception());
    }
    FinishAnalysis();
}

// Gives a reference into Current_Assemblage.Data, valid only while that vector keeps its storage.
// melt_index must have been set by RefusalGuards; an index outside the vector raises a range error
// instead of reading past it.
TAnalysis& TFracThread::MeltAnalysis() {
    const int n = static_cast<int>(Current_Assemblage.Data.size());
    if (melt_index < 0 || melt_index >= n) ThrowRangeError(melt_index, 0, n - 1);
    return Current_Assemblage.Data[static_cast<std::size_t>(melt_index)];
}

TMoleConversions& TFracThread::Conversions() {
    if (MoleConversions == nullptr) RaiseFatalError("The analysis converter has not been created");
    return *MoleConversions;
}

TOxidationState& TFracThread::OxidationEngine() {
    if (OxidationState == nullptr) RaiseFatalError("The oxidation-state engine has not been created");
    return *OxidationState;
}

// ---------------------------------------------------------------------------
// Refusals

bool TFracThread::RefusalGuards() {
    TerminateAllAnalyses = false;
    StopFlag = false;
    for (int i = 1; i <= MineralsNo; ++i) MineralHasModel[i] = Calc_Fractionation_Models[i] != nullptr;
    // Has to come before the first call of MeltAnalysis, which depends on this index.
    melt_index = GetPhaseIndex(Current_Assemblage, Phase_Names[phMelt]);
    const TAnalysis& melt = MeltAnalysis();

    // Shows the reason, sets TerminateAllAnalyses and gives false, so that a check can report and
    // leave in one return statement.
    auto refuse = [this](std::string_view Text) {
        NewLine = Text;
        ShowLineMessage();
        TerminateAllAnalyses = true;
        return false;
    };

    // Saturation phases do not count here: a run with models for fluid or sulfide alone has no
    // mineral to follow down the liquidus.
    bool anyMineral = false;
    for (int i = 1; i <= MineralsNo; ++i)
        if (!IsSaturationPhase(i) && MineralHasModel[i]) anyMineral = true;
    if (!anyMineral)
        return refuse("Please choose a model for at least one silicate or oxide mineral before starting calculations");

    if (melt.Volatiles[vH].value > 0 || melt.Volatiles[vCplus].value > 0 || Calc_Param.H2OCotectic ||
        Calc_Param.H2Osaturated) {
        if (Calc_Fractionation_Models[phFluid] == nullptr)
            return refuse("Please choose a model for calculating fluid composition before starting calculations");
        // The starting pressure (kbar) into the range of the fluid-saturation model (bar).
        if (const auto* fluidModel = dynamic_cast<const TModel_FluidSaturation*>(Calc_Param.ModFor_Fluid_Saturation)) {
            // The pressure is still in kbar at this point and the model limits are in bar. With a
            // lower limit of 500 bar, a start at 0.3 kbar is raised to 0.5. SetUpRun converts to
            // bar later, so this check must stay ahead of it.
            double& P = Current_Assemblage.Parameters.pressure.value;
            if (fluidModel->P_model_min > 1000 * P)
                P = fluidModel->P_model_min / 1000;
            else if (1000 * P > fluidModel->P_model_max)
                P = fluidModel->P_model_max / 1000;
        }
    }

    if ((melt.Volatiles[vSminus].value > 0 || melt.Volatiles[vSplus].value > 0 || Calc_Param.Sulfide_saturated) &&
        (Calc_Fractionation_Models[phSulfide] == nullptr || Calc_Fractionation_Models[phSulfate] == nullptr))
        return refuse("Please choose models for calculating sulfide and sulfate compositions before starting calculations");

    if (melt.Val[oFe2O3] <= 0 && melt.Val[oFeO] <= 0)
        return refuse("Kelvatun does not work with compotions that do not contain Fe. Calculations aborted");

    // Two breakpoints of the pressure path at one fraction would make a
    // segment of no width.
    const TPressureSettings& ps = Current_Assemblage.Parameters.pressure;
    // Compares neighbouring rows only, and a row whose extent is 0 is passed over as unused. The
    // values are still the percentages as entered.
    if (ps.Pressure_step)
        for (int row = 2; row < MaxPressureSteps; ++row)
            if (ps.steps[row][2] > 0 && ps.steps[row + 1][2] > 0 && ps.steps[row][2] == ps.steps[row + 1][2])
                return refuse("Two rows of the pressure path have the same extent of crystallisation (" +
                              FloatToStr(ps.steps[row][2]) + " %). Please correct the pressure path");

    // A step of no size never moves the run on.
    if (!(Calc_Param.CalcStep > 0) || !(Calc_Param.CalcStep * Calc_Param.OxideCalcStepScaleFactor > 0))
        return refuse("Please set a calculation step greater than 0 before starting calculations");

    return true;
}

// ---------------------------------------------------------------------------
// Set-up

void TFracThread::SetUpRun() {
    // 1. Working values of the run.
    S_Redox_Ratio = 0;
    Melt_Density = 0;
    Melt_LnViscosity = 0;
    Melt_TExpansion = 0;
    Cotectic_TGap = 0;
    Current_LgfO2 = 0;
    GetT_Counter = 0;
    ReferenceBufferModel = QFMBufferModel = nullptr;  // found again for this run's options
    Shortcuts.Reset();
    if (Calc_Param.ModFor_Fluid_Saturation != nullptr) Calc_Param.ModFor_Fluid_Saturation->Null_Model_Variables();

    // 2. The run's mineral options and developer settings.
    Mineral_Options = Calc_SetofMineralOptions;
    MagmaCheckTolerance = 1e-12;
    const TDeveloperOptionsValues dev = DeveloperOptionsInEffect();
    Dev.Degas_Crystall_Steps_Counter = dev.Degas_Crystall_Steps_Counter;
    Dev.Degas_Saturation_In_Subtract_Loop = dev.Degas_Saturation_In_Subtract_Loop;
    Dev.Degas_Allow_EarlyExit_From_Subtract_Loop = dev.Degas_Allow_EarlyExit_From_Subtract_Loop;
    Dev.Degas_Allow_T_Increase_In_Output = dev.Degas_Allow_T_Increase_In_Output;
    Dev.Degas_Max_P_change_during_ascent = dev.Degas_Max_P_change_during_ascent;

    // 3. Stop conditions of the sample.
    if (Calc_Options.StopParamsFromFile && Calc_Options.WholeFile)
        Calc_Param.stop_conditions = Current_Assemblage.Stop_conditions;

    // 4. The description of the series, in the settings' own units.
    if (FirstAnalysis) {
        PrintRunDescription(Calc_Param);
        if (ResultWriter != nullptr) ResultWriter->PrintParametersFile_Fr(*this, Calc_Param);
    }

    // 5.
    StartOversaturated_Fluid = false;
    StartOversaturated_Sulfide = false;
    StartOversaturated_Sulfate = false;
    StartOversaturated_Zircon = false;
    StartOversaturated_Apatite = false;
    DevSaturationPressure = 0;

    // 6. Pressure in bar; the path rows in bar and fractions.
    TPressureSettings& ps = Current_Assemblage.Parameters.pressure;
    // From here on the run works in bar. Row 1 of the path is given the starting pressure, and the
    // rows after it are the breakpoints, with pressure in column 1 and extent in column 2: 2 kbar
    // at 30 % becomes 2000 and 0.3.
    ps.value = ps.value * 1000;
    ps.steps[1][1] = ps.value;
    for (int row = 2; row <= MaxPressureSteps; ++row) {
        ps.steps[row][1] = ps.steps[row][1] * 1000;
        ps.steps[row][2] = ps.steps[row][2] / 100;
    }
    PreviousPressure = ps.value;
    PathSegment = 1;

    // 7.
    OutputPending = false;
    // Copied after the conversion, so that the cumulate and the phenocrysts carry the same
    // pressure units as the melt's assemblage.
    Cumulative_Assemblage.Parameters = Current_Assemblage.Parameters;
    Phenocryst_Assemblage.Parameters = Current_Assemblage.Parameters;
    Cumulative_Assemblage.Name = Current_Assemblage.Name + "_Cumulate";
    Phenocryst_Assemblage.Name = Current_Assemblage.Name + "_Phenocryst";
    CumulateComposition.Name = "CumulateComposition";

    // 8. Redox control; a melt without Fe3+ or without Fe2+ runs on a buffer.
    TFugacity_control& fc = Calc_Param.fugacity;
    // Called again below, because switchToBuffer may replace both the buffer and its shift in
    // between.
    OxidationEngine().SetBufShift(fc.NBuf, fc.BufShift);
    Current_LgfO2 = -1000;
    dNNO = -1000;
    dQFM = -1000;
    const TAnalysis& melt = MeltAnalysis();
    // Changes the run's redox settings in place: buffer control on, separate iron species off, no
    // shift. A buffer that cannot be found ends the run instead of leaving NBuf null.
    auto switchToBuffer = [&fc](std::string_view Name) {
        TBufferModel* buffer = FindBuffer(Name);
        if (buffer == nullptr) RaiseFatalError("The oxygen buffer " + std::string(Name) + " is not available");
        fc.buffer = true;
        fc.Fe3_separate = false;
        fc.BufShift = 0;
        fc.NBuf = buffer;
    };
    // At most one of the two switches applies, since RefusalGuards has refused a melt with neither
    // iron species.
    if (fc.Fe3_separate && melt.Val[oFe2O3] <= 0)
        switchToBuffer(TModelBuffer_Fe3::ModelName);
    else if (fc.Fe3_separate && melt.Val[oFeO] <= 0)
        switchToBuffer(TModelBuffer_MH::ModelName);
    OxidationEngine().SetBufShift(fc.NBuf, fc.BufShift);
    OxidationEngine().FO2Init(Calc_Param);

    // 9. Percentages to fractions, Celsius to kelvin.
    fc.A_fe3Fo = fc.A_fe3Fo * 100;
    ConditionsToRunUnits(Calc_Param);

    // 10. Per mineral.
    AnyMineralFractionated = false;
    for (int i = 1; i <= MineralsNo; ++i) {
        // Percent to fraction, on Mineral_Options, which was filled from Calc_SetofMineralOptions
        // at the start of set-up. The division is therefore done once for each set-up and does not
        // build up over a series.
        Mineral_Options[i].Frac_Percent /= 100;
        // Once a mineral with a model leaves the magma, even in part, the magma's composition is
        // expected to drift; DeveloperMagmaCheck uses this flag to skip its comparison.
        if (Mineral_Options[i].Frac_Percent > 0 && MineralHasModel[i]) AnyMineralFractionated = true;
        per[i] = 0;
        per_eq[i] = 0;
        Temperature[i] = 0;
        dT_P[i] = 0;
        dT_H2O[i] = 0;
        RawModelT[i] = 0;
        LiquidusNotFound[i] = false;
        MinCompParamError[i] = 0;
        LastOutput_MineralMass[i] = 0;
        Crystallised[i] = false;
        MineralInvolvedCurrent[i] = false;
        Peritectic_occured[i] = false;
        mineral_excluded[i] = false;
        MinCompParam[i] = -0.01;
        MineralCompositionStep[i] = Empty_Analysis;
    }
    PeritecticOccurred = false;
    MineralsNotCrystallised = MineralsNo;

    // 11. Step size and the temperature thresholds.
    Calc_Param.CalcStep /= 100;
    // The step as a fraction and without the oxide scaling. CalcStep is derived from it again at
    // each step, so the scale factor never multiplies itself.
    BaseCalcStep = Calc_Param.CalcStep;
    // Both thresholds are in degrees and use the step already turned into a fraction. A 1 % step
    // with a factor of 100 gives 1, so the floor of 3 applies; a factor of 500 gives 5. Tdiss
    // below has a floor of 0.1.
    Tbig = std::max(Calc_Param.CalcStep * Calc_Param.Large_T_Error_Threshold, 3.0);
    Tdiss = std::max(Calc_Param.CalcStep * Calc_Param.DissolveTrigger_Threshhold, 0.1);

    // 12. Masses and references.
    per_eq[0] = 1;
    // Index 0 of the mass arrays is the melt. The magma starts as melt alone, with a mass of 1,
    // and the other masses are fractions of that starting amount.
    LastOutput_MineralMass[0] = 1;
    Curr_Sys = 1;
    Total_Sys = 1;
    OutputFracRef = OutputFoRef = OutputAnRef = OutputCpxRef = OutputOpxRef = OutputPigRef = OutputTempRef = 0;
    S4_in_Magma = 0;
    CurrentMineralNumber = 0;
    CotecticH2O = 0;
    recharge_counter = 0;
    recharge_total_amount = 0;
    LastRechargeCrystFraction = 0;
    RechargeHappened = false;
    MainLoopCycles = 0;

    // 13. Recharge and eruption; the MgO trigger in Mg atoms of the melt.
    TReplenishmentPrameters& rp = Calc_Param.replenishment;
    rp.Recharge_fraction /= 100;
    rp.Eruption_fraction /= 100;
    rp.Recharge_trigger_percent /= 100;
    rp.Recharge_trigger_melt_percent /= 100;
    // Turns wt% MgO into Mg atoms per 100 g, the unit of the melt during a run. The divisor is the
    // oxide mass per cation, about 40.30, so a trigger of 8 % becomes about 0.198.
    rp.Recharge_trigger_MgO /= Cation_AtWt[oMgO] + Volatile_AtWt[vO] * Oxygen_per_Cation[oMgO];
    // One mineral fractionated by less than 100 % is enough to turn recharge off. Frac_Percent is
    // a fraction by now, so full removal is 1 and 95 % is 0.95; the loop must follow the division
    // above.
    for (int i = 1; i <= MineralsNo; ++i)
        if (Mineral_Options[i].Frac_Percent < 1) rp.Recharge_fraction = 0;

    // 14.
    EruptedMeltComposition = NewAnalysis(Phase_Names[phMelt], "EruptedMeltComposition");
}

// ---------------------------------------------------------------------------
// Start

void TFracThread::StartRun() {
    TMoleConversions& conv = Conversions();
    const bool bufferMode = Calc_Param.fugacity.buffer;
    {
        // 1. Undetermined oxides count as 0; the iron species as determined.
        TAnalysis& melt = MeltAnalysis();
        // An undetermined oxide may still hold a number, which would otherwise enter the
        // conversions and the sum.
        for (int i = 1; i <= ElementsNo; ++i)
            if (melt.Und[i]) melt.Val[i] = 0;
        // The two iron species are marked as determined even at 0, since the split below may give
        // them a value.
        melt.Und[oFe2O3] = false;
        melt.Und[oFeO] = false;

        // 2.
        conv.Convert_to_Elements(melt);
        StartingMelt = melt;

        // 3. Both iron species present.
        if (!bufferMode) {
            // The missing species takes a tenth of the other, so the iron total stays the same: 10
            // and 0 become 9 and 1. The new species is computed first, because the next line
            // reduces the value it is taken from.
            if (melt.Val[oFe2O3] <= 0) {
                melt.Val[oFe2O3] = 0.1 * melt.Val[oFeO];
                melt.Val[oFeO] = 0.9 * melt.Val[oFeO];
            }
            if (melt.Val[oFeO] <= 0) {
                melt.Val[oFeO] = 0.1 * melt.Val[oFe2O3];
                melt.Val[oFe2O3] = 0.9 * melt.Val[oFe2O3];
            }
        } else if (melt.Val[oFeO] <= 0) {
            // On a buffer only a melt without FeO is adjusted, and most of the iron goes to FeO:
            // 10 of Fe2O3 become 9 of FeO and 1 of Fe2O3.
            melt.Val[oFeO] = 0.9 * melt.Val[oFe2O3];
            melt.Val[oFe2O3] = 0.1 * melt.Val[oFe2O3];
        }

        // 4.
        conv.sum100(melt, "N/A", 0, Sum100_None);
        conv.wt_atom(melt);
    }
    // The temperatures must be known before saturation is tested: Tmax picks the liquidus mineral,
    // and the saturation step reads its number and temperature.
    GetTCorrections(Current_Assemblage);
    Tmax(true);
    RenormaliseMelt();

    // 5.
    LastProgressTime = LastInnerProgressTime = std::chrono::steady_clock::now();
    CheckSaturation(true);

    // 6.
    const int cmn = CurrentMineralNumber;
    // Oxides crystallise in steps scaled by their own factor. With a base step of 0.01 and a
    // factor of 0.1 spinel, ilmenite and magnetite advance by 0.001.
    Calc_Param.CalcStep =
        (cmn == phSpinel || cmn == phIlmenite || cmn == phMagnetite) ? BaseCalcStep * Calc_Param.OxideCalcStepScaleFactor
                                                                    : BaseCalcStep;

    // 7.
    PrintStartComposition(Current_Assemblage);
    // Replaces the copy taken before the iron split, so the reference is now the melt after
    // saturation.
    StartingMelt = MeltAnalysis();

    // 8. The saturation phases removed while saturating the starting melt.
    const double removed = per[phSulfide] + per[phFluid] + per[phSulfate];
    if (per[phSulfide] > 0 || per[phFluid] > 0 || per[phSulfate] > 0) {
        CumulateComposition = Empty_Analysis;
        CumulateComposition.Name = "CumulateComposition";
        // Averages the removed phases by their share of the mass: 0.001 of sulfide and 0.003 of
        // fluid weigh 0.25 and 0.75. Each analysis is a copy, turned into weight units before it
        // is added, and a phase with nothing removed is not looked up in the cumulate.
        for (int i : {int(phSulfide), int(phFluid), int(phSulfate)}) {
            if (!(per[i] > 0)) continue;
            TAnalysis a = GetPhaseAnalysis(Cumulative_Assemblage, Phase_Names[i]);
            conv.atom_wt(a);
            const double w = per[i] / removed;
            for (int k = 1; k <= ElementsNo; ++k) CumulateComposition.Val[k] += w * a.Val[k];
            for (int v = 1; v <= VolatilesNo; ++v) CumulateComposition.Volatiles[v].value += w * a.Volatiles[v].value;
            for (int t = 1; t <= TracesNo; ++t)
                CumulateComposition.Trace_elements[t].value += w * a.Trace_elements[t].value;
        }
        conv.wt_ppm(CumulateComposition);
    }

    // 9.
    CalcMagmaComp(MagmaComposition);
    // Kept as the reference of the whole magma at the start, taken after the saturation phases
    // have been removed and before any crystal forms.
    StartingMagma = MagmaComposition;
    CheckFiniteState("the start of the run");

    // 10. The starting rows, with the starting melt's properties.
    MeltProperties();
    PrintResultRows();

    // 11. The first liquidus mineral.
    Crystallised[CurrentMineralNumber] = true;
    MineralInvolvedCurrent[CurrentMineralNumber] = true;
    // The marks are set before the call on purpose: if the mineral's model fails and it is
    // excluded, the method passes them on to the mineral that takes its place.
    NewLiquidusMineralComposition();

    // 12.
    CheckStopConditions();

    // 13.
    LastPressureUpdateT = LastOutputLiquidusT = Temperature[CurrentMineralNumber];
    // Both references begin at the temperatures of the starting melt. SaturationTest compares
    // against LoopStartTemperature to tell whether the liquidus has risen.
    LoopStartTemperature = Temperature;
    StepStartTemperature = Temperature;
    LastProgressTime = std::chrono::steady_clock::now();
}

// The composition of the liquidus mineral in equilibrium with the melt, with its
// trace elements and volatiles, taken as the composition of its crystals.
void TFracThread::NewLiquidusMineralComposition() {
    // Each failure excludes a mineral for good, and the last one's raises
    // ENoMineralsLeft: the loop ends within the number of minerals.
    for (int tries = 0; tries <= MineralsNo; ++tries) {
        const int m = CurrentMineralNumber;
        const bool marked = Crystallised[m];
        // Only exclusion moves the loop on. When GetPhaseComposition reports failure but the
        // mineral is still in the run, its composition is used as it stands.
        if (GetPhaseComposition(Current_Assemblage, m, MinCompParam[m]) || !mineral_excluded[m]) {
            // A copy, not a reference: the call below is given the assemblage that owns this melt,
            // and the source must stay the same while the mineral is worked out.
            const TAnalysis melt = MeltAnalysis();
            CalculateMineralComposition(Current_Assemblage, m, MinCompParam[m], melt);
            PhenocrystUpdate(m);
            return;
        }
        // m left the run: the next liquidus mineral of the melt takes its place.
        // (No renormalisation: the melt's mass stays as booked.)
        GetTCorrections(Current_Assemblage);
        Tmax(false);
        const int next = CurrentMineralNumber;
        // The replacement inherits the marks only if the mineral that dropped out carried them.
        if (marked) {
            Crystallised[next] = true;
            MineralInvolvedCurrent[next] = true;
        }
        if (per_eq[next] > 0) return;  // held crystals: their composition stands
    }
}

// Goes back to the last snapshot but keeps the exclusion, since mineral_excluded is not part of
// it. The liquidus is then worked out again, because the restored temperatures and the current
// mineral number may still refer to the mineral that left.
void TFracThread::UndoAfterExclusion() {
    RestoreStepState();
    // What failed after the exclusion belongs to the step that is undone.
    StopFlag = false;
    ErrorMessage.clear();
    PeritecticOccurred = false;
    GetTCorrections(Current_Assemblage);
    Tmax(false);
}

// Copies composition and parameter together, so that the crystals held in the magma and
// MinCompParam_Phenocr describe the same mineral. The mineral must already have an entry in
// Current_Assemblage.
void TFracThread::PhenocrystUpdate(int Mineral) {
    const int index = GetPhaseIndex(Current_Assemblage, Phase_Names[Mineral]);
    const int n = static_cast<int>(Current_Assemblage.Data.size());
    if (index < 0 || index >= n) ThrowRangeError(index, 0, n - 1);
    SetPhaseAnalysis(Phenocryst_Assemblage, Current_Assemblage.Data[static_cast<std::size_t>(index)],
                     Phase_Names[Mineral]);
    MinCompParam_Phenocr[Mineral] = MinCompParam[Mineral];
}

// ---------------------------------------------------------------------------
// Main loop

bool TFracThread::SaturationTest() {
    // Permission for a rising liquidus starts from TMayRise and survives only if fluid was
    // released and the liquidus now lies above the loop's start temperature. The mineral may
    // change in CheckSaturation, hence the comparison with the one the pass began with.
    TIncreaseAllowed = TMayRise;
    const bool fluidGrew = CheckSaturation(false);
    if (!fluidGrew)
        TIncreaseAllowed = false;
    else if (TIncreaseAllowed)
        TIncreaseAllowed = Temperature[CurrentMineralNumber] > LoopStartTemperature[PassStartMineral] &&
                           Temperature[CurrentMineralNumber] >= Temperature[PassStartMineral];
    return fluidGrew;
}

// The bulk can be compared with the start only while nothing leaves the magma and the iron species
// are not set by a buffer; in other runs the check is skipped. CheckMagmaComp leaves its findings
// in NewLine, and the text is put in front of them.
void TFracThread::DeveloperMagmaCheck(const std::string& Text) {
    if (!DeveloperMode || AnyMineralFractionated || !Calc_Param.fugacity.Fe3_separate) return;
    if (!CheckMagmaComp()) {
        NewLine = Text + "," + NewLine;
        AddLineToDebugOutput();
    }
}

void TFracThread::ProgressLine(bool InnerLoop) {
    const double T = Temperature[CurrentMineralNumber] - KelvinOffset;
    NewLine = "Still working...  Melt in magma = " + Fixed(per_eq[0] * 100, 3) + "%; T = " + FixedProgressT(T, 2) +
              " C";
    if (DeveloperMode) {
        if (InnerLoop)
            NewLine += "; Last_OutPut_T = " + FixedProgressT(LastOutputLiquidusT - KelvinOffset, 2) +
                       "; InnerLoop cause";
        else
            NewLine += "; MainLoop";
    }
    AddLineToOutput();
}

// Sets StopFlag and a message when a held mineral lies too far below the liquidus to coexist with
// the melt. MainLoop ignores the result and looks at StopFlag.
bool TFracThread::NoSolutionTest() {
    double magma = 0;
    for (int i = 0; i <= MineralsNo; ++i) magma += per_eq[i];
    const int cmn = CurrentMineralNumber;
    auto line = [this](int m) {
        return std::string(Phase_Names[m]) + ": " + Fixed(per_eq[m] * 100, 3) + " % in magma; Melt: " +
               Fixed(per_eq[0] * 100, 3) + " %; T: " + Fixed(Temperature[m] - KelvinOffset, 1);
    };
    for (int i = 1; i <= MineralsNo; ++i) {
        if (i == cmn || IsSaturationPhase(i) || per_eq[i] == 0 || !MineralHasModel[i]) continue;
        // The tolerance grows as melt runs short. With Tbig = 3, a magma of 1 and a melt of 0.5 it
        // is 2 * 3 * 1 / 0.5 = 12 degrees; with melt alone it would be 6.
        if (Temperature[cmn] - Temperature[i] > 2 * Tbig * magma / per_eq[0]) {
            StopFlag = true;
            ErrorMessage = "Calculations stopped as there is no solution possible for this extent of fractionation "
                           "with the current set of models and parameters: " +
                           std::string(2, CR) + line(cmn) + CR + line(i) + std::string(2, CR) +
                           "You can try to increase the extent of fractionation for " + std::string(Phase_Names[cmn]) +
                           " or " + std::string(Phase_Names[i]) + ", if they are < 100%, or change the models";
            return true;
        }
    }
    return false;
}

bool TFracThread::DissolutionStage() {
    double magma = 0;
    for (int i = 0; i <= MineralsNo; ++i) magma += per_eq[i];
    const int cmn = CurrentMineralNumber;
    // Scaled like the no-solution limit: Tdiss = 0.1 with half of the magma molten gives 0.2
    // degrees.
    const double threshold = Tdiss * magma / per_eq[0];
    int candidate = 0;
    // Starting at the threshold lets one comparison do two jobs: a gap must exceed it to count,
    // and the widest gap wins. Only one mineral is dissolved per call.
    double largestGap = threshold;
    for (int i = 1; i <= MineralsNo; ++i) {
        // The partner of a peritectic reaction is left out while PeritecticOccurred is set, as are
        // minerals not held, saturation phases and minerals without a model.
        if (i == cmn || (PeritecticOccurred && i == PeritecticMineral) || per_eq[i] == 0 || IsSaturationPhase(i) ||
            !MineralHasModel[i])
            continue;
        const double gap = Temperature[cmn] - Temperature[i];
        if (gap > largestGap) {
            largestGap = gap;
            candidate = i;
        }
    }
    if (candidate == 0) return false;
    // The counter catches the exclusion of any mineral during the dissolution, including one that
    // is neither the liquidus mineral nor the candidate.
    const long exclusionsBefore = CompositionExclusions;
    DissolveMineral(candidate, threshold);
    if (mineral_excluded[cmn] || mineral_excluded[candidate] || CompositionExclusions != exclusionsBefore) {
        // The attempt is undone, yet the result is still true, so MainLoop takes a new snapshot of
        // the state reached here before it goes on.
        UndoAfterExclusion();
        return true;
    }
    DeveloperMagmaCheck("MagmaComp check after DissolveMineral; CMN " + std::string(Phase_ShortNames[cmn]) +
                        "; Dissolving " + std::string(Phase_ShortNames[candidate]));
    return true;
}

// Shows the pending message, returns to the last snapshot and leaves StopFlag set, so the output
// that follows prints the last state that held. Clearing ErrorMessage keeps FinishAnalysis from
// showing it again.
void TFracThread::StopHandling() {
    if (!ErrorMessage.empty()) {
        NewLine = ErrorMessage + ". Analysis: \"" + Current_Assemblage.Name + "\"";
        ShowLineMessage();
        ErrorMessage.clear();
    }
    RestoreStepState();
    StopFlag = true;
}

// One turn is a calculation step: pressure, saturation, one or more subtraction passes, tests,
// dissolution, recharge, output. Each risky stage has a snapshot before it; once stopped is set
// the later stages are skipped, but the output at the bottom still runs.
void TFracThread::MainLoop() {
    do {
        const bool skipToOutput = StopFlag || Terminated();
        bool stopped = skipToOutput;
        if (!skipToOutput) {
            try {
                // The count grows with each subtraction pass. Reaching the limit does not go
                // through StopHandling: nothing is rewound, and the message waits in ErrorMessage
                // for FinishAnalysis.
                if (MainLoopCycles >= MaxMainLoopCycles) {
                    ErrorMessage = "The run has made " + std::to_string(MaxMainLoopCycles) +
                                   " calculation steps without reaching a stop condition. Calculations stopped";
                    StopFlag = true;
                    stopped = true;
                }
                TPressureSettings& ps = Current_Assemblage.Parameters.pressure;
                const int cmnAtStart = CurrentMineralNumber;
                if (!stopped) {
                    // 1. Step size.
                    Calc_Param.CalcStep = (cmnAtStart == phSpinel || cmnAtStart == phIlmenite ||
                                           cmnAtStart == phMagnetite)
                                              ? BaseCalcStep * Calc_Param.OxideCalcStepScaleFactor
                                              : BaseCalcStep;

                    // 2. Pressure.
                    if (ps.Pressure_Grad || ps.Pressure_step) {
                        const double T = Temperature[CurrentMineralNumber];
                        // Cooling adds up until it amounts to at least 1 degree, as
                        // LastPressureUpdateT moves only when the pressure does. With dPdT = 20, a
                        // drop of 1.5 degrees lowers the pressure by 30 bar.
                        if (ps.Pressure_Grad && LastPressureUpdateT - T >= 1) {
                            ps.value = ps.value - ps.dPdT * (LastPressureUpdateT - T);
                            LastPressureUpdateT = T;
                            if ((ps.dPdT > 0 && ps.value > PreviousPressure) ||
                                (ps.dPdT < 0 && ps.value < PreviousPressure))
                                ps.value = PreviousPressure;
                        }
                        // Comes after the gradient, so with both switched on the path decides the
                        // pressure. pathOn is handed to GetPathPressure and written back, which
                        // lets that call end the path.
                        if (ps.Pressure_step) {
                            bool pathOn = ps.Pressure_step;
                            const double P = GetPathPressure(Current_Assemblage, PathSegment, pathOn);
                            ps.value = P;
                            ps.Pressure_step = pathOn;
                        }
                        if (ps.value < 1) ps.value = 1;
                    }
                    // The liquidus may rise only on a step where pressure has just fallen and
                    // fluid is or was present. The test needs the old PreviousPressure, so it has
                    // to stand before the next assignment.
                    TMayRise = PreviousPressure > ps.value && (per_eq[phFluid] > 0 || per[phFluid] > 0) &&
                               MinCompParam[phFluid] < 0.5;
                    PreviousPressure = ps.value;

                    // 3. Saturation once per step.
                    std::string fluidLine;
                    if (!Dev.Degas_Saturation_In_Subtract_Loop) {
                        PassStartMineral = CurrentMineralNumber;
                        // Covers the saturation stage: if it throws ENoResult, StopHandling
                        // returns to this state.
                        SaveStepState();
                        NewLine.clear();
                        if (SaturationTest())
                            fluidLine = FloatToStr(per_eq[0]) + ",per_fluid," + FloatToStr(per_eq[phFluid]) +
                                        ",P," + FloatToStr(ps.value) + ",T," +
                                        FloatToStr(Temperature[CurrentMineralNumber] - KelvinOffset) + ",T_out," +
                                        FloatToStr(LastOutputLiquidusT - KelvinOffset);
                    }

                    // 4.
                    StepStartMelt = per_eq[0];
                    PassCount = 0;
                    LastInnerProgressTime = std::chrono::steady_clock::now();

                    // 5. Inner loop.
                    bool anotherPass = true;
                    // Without a pressure path EarlyExit is set and the loop makes one pass. On a
                    // path it repeats while the liquidus stays at or above that of the last
                    // output, and with early exit allowed it ends at Degas_Crystall_Steps_Counter
                    // passes.
                    while (anotherPass) {
                        if (Dev.Degas_Saturation_In_Subtract_Loop) {
                            PassStartMineral = CurrentMineralNumber;
                            SaturationTest();
                        }
                        if (!StopFlag && !Terminated()) {
                            // Taken after saturation, so undoing a failed pass keeps the sulfide
                            // or fluid that was just separated.
                            SaveStepState();
                            PassStartMineral = CurrentMineralNumber;
                            if (!fluidLine.empty() && !Dev.Degas_Saturation_In_Subtract_Loop) {
                                NewLine = "Made fluid. i," + std::to_string(PassCount) + ",per_Melt," + fluidLine;
                                AddLineToDebugOutput();
                                fluidLine.clear();
                            }
                            const long exclusionsBefore = CompositionExclusions;
                            Subtract_Mineral_Main();
                            // A pass that is undone below is counted as well, so repeated
                            // exclusions cannot keep the run going past the limit.
                            ++MainLoopCycles;
                            // A mineral whose model failed during the pass left
                            // the run: the pass is undone and goes on without it.
                            if (mineral_excluded[PassStartMineral] || CompositionExclusions != exclusionsBefore)
                                UndoAfterExclusion();
                            CheckMeltContents();
                            // A change of liquidus mineral in the first pass withdraws the
                            // permission to rise, which also brings the no-solution and
                            // dissolution tests back for this step.
                            if (CurrentMineralNumber != PassStartMineral && PassCount == 0) TIncreaseAllowed = false;
                            const std::string cmnShort(Phase_ShortNames[CurrentMineralNumber]);
                            if (PeritecticOccurred)
                                DeveloperMagmaCheck("MagmaComp check after subtract and peritectic; CMN " + cmnShort +
                                                    "; PMN " + std::string(Phase_ShortNames[PeritecticMineral]));
                            else
                                DeveloperMagmaCheck("MagmaComp check after subtract; CMN " + cmnShort);
                            if (WholeSecondsPassed(LastInnerProgressTime, 15) ||
                                WholeSecondsPassed(LastProgressTime, 15)) {
                                ProgressLine(true);
                                LastProgressTime = LastInnerProgressTime = std::chrono::steady_clock::now();
                            }
                        }
                        PassCount += 1;

                        // d. The liquidus rose above that of the last output.
                        const int cmn = CurrentMineralNumber;
                        if (TIncreaseAllowed && Temperature[cmn] > LastOutputLiquidusT) {
                            Crystallised[cmn] = true;
                            MineralInvolvedCurrent[cmn] = true;
                            if (per_eq[cmn] == 0) NewLiquidusMineralComposition();
                            CheckStopConditions();
                            if (Dev.Degas_Allow_T_Increase_In_Output) {
                                if (!StopFlag) {
                                    // CheckOutputStep works on a copy that is then dropped, so an
                                    // output made while the liquidus rises does not move
                                    // LastOutputLiquidusT here.
                                    double unused = LastOutputLiquidusT;
                                    CheckOutputStep(unused);
                                }
                                // Besides a due output, losing more than 0.02 of melt since the
                                // last mark forces one: from 0.80 to 0.775 is 0.025 and prints.
                                // Moving StepStartMelt starts the count again.
                                if (OutputNow || StepStartMelt - per_eq[0] > 0.02) {
                                    StepStartMelt = per_eq[0];
                                    CheckFiniteState("an intermediate output");
                                    OutputStep();
                                    LastProgressTime = LastInnerProgressTime = std::chrono::steady_clock::now();
                                }
                            }
                        }

                        // e.
                        if (!Dev.Degas_Allow_EarlyExit_From_Subtract_Loop)
                            EarlyExit = !ps.Pressure_step;
                        else
                            EarlyExit = !ps.Pressure_step || PassCount >= Dev.Degas_Crystall_Steps_Counter;

                        // f.
                        anotherPass = Temperature[CurrentMineralNumber] >= LastOutputLiquidusT && !StopFlag &&
                                      !Terminated() && !EarlyExit && MainLoopCycles < MaxMainLoopCycles;
                    }

                    // 6.
                    if (StopFlag || Terminated()) {
                        StopHandling();
                        stopped = true;
                    }
                }

                // 7. No-solution test.
                if (!stopped && !TIncreaseAllowed) NoSolutionTest();
                // 8.
                if (!stopped && (StopFlag || Terminated())) {
                    // The last snapshot is the one taken before the final subtraction pass, so the
                    // pass that led to a state without solution is undone before the output.
                    StopHandling();
                    stopped = true;
                }

                // 9. Dissolution of a mineral held far below the liquidus.
                bool dissolved = false;
                if (!stopped) {
                    // Accepts the pass: from here on, a failure while dissolving loses only the
                    // dissolution.
                    SaveStepState();
                    if (!TIncreaseAllowed) dissolved = DissolutionStage();
                    // 10.
                    if (StopFlag || Terminated()) {
                        StopHandling();
                        stopped = true;
                    }
                }

                // 11. Recharge, the new liquidus mineral, stop and output checks.
                if (!stopped) {
                    // The state saved before the dissolution stage still holds when it dissolved nothing.
                    if (dissolved) SaveStepState();
                    if (Calc_Param.replenishment.Do_Recharge) DoRechargeEruption();
                    // Set after a possible recharge, so that the next step measures a rise of the
                    // liquidus from the temperatures that recharge left behind.
                    StepStartTemperature = Temperature;
                    LoopStartTemperature = Temperature;
                    if (per_eq[CurrentMineralNumber] == 0) NewLiquidusMineralComposition();
                    if (!StopFlag) CheckStopConditions();
                    if (!OutputNow) {
                        // The reference temperature is only ever lowered here. If CheckOutputStep
                        // hands back a higher one, the old value stays and the outputs keep going
                        // down in temperature.
                        double T = LastOutputLiquidusT;
                        CheckOutputStep(T);
                        if (T <= LastOutputLiquidusT) LastOutputLiquidusT = T;
                    }
                    // Raises a fatal error for a value that is not finite. The handlers below do
                    // not catch that, so it leaves the loop and is reported by HandleRunException.
                    CheckFiniteState("the calculation step");
                }
            } catch (const ETTerminate&) {
                // Stopped on request inside a stage: as an interruption noticed
                // after it.
                StopHandling();
            } catch (const ENoResult& e) {
                // The melt can no longer crystallise its liquidus mineral: the
                // state before the stage stands, and its output ends the analysis.
                NewLine = e.what();
                AddLineToOutput();
                StopHandling();
            }
        }

        // 12. Output.
        if (OutputNow || StopFlag) {
            // Checked again because StopHandling may have put back an older state since the last
            // check. This stands outside the try block, so a failure ends the run without printing
            // the row.
            CheckFiniteState("the calculation step");
            OutputStep();
            LastProgressTime = std::chrono::steady_clock::now();
        }
        if (WholeSecondsPassed(LastProgressTime, 15)) {
            ProgressLine(false);
            LastProgressTime = std::chrono::steady_clock::now();
        }
    } while (!StopFlag && !Terminated());
}

// ---------------------------------------------------------------------------
// Snapshots

void TFracThread::SaveStepState() {
    // There is one snapshot, and each save replaces the one before. It holds masses, temperatures,
    // composition parameters and the three assemblages, but not flags such as Crystallised, the
    // exclusions or the current mineral number. A field added here must be added to
    // RestoreStepState too.
    StepSnapshot.per_eq = per_eq;
    StepSnapshot.per = per;
    StepSnapshot.Temperature = Temperature;
    StepSnapshot.MinCompParam = MinCompParam;
    StepSnapshot.MinCompParam_Cumulate = MinCompParam_Cumulate;
    StepSnapshot.MinCompParam_Phenocr = MinCompParam_Phenocr;
    CopyAssemblage(StepSnapshot.Current_Assemblage, Current_Assemblage);
    CopyAssemblage(StepSnapshot.Cumulative_Assemblage, Cumulative_Assemblage);
    CopyAssemblage(StepSnapshot.Phenocryst_Assemblage, Phenocryst_Assemblage);
}

// Copies without using up the snapshot, so two stops in a row return to the same state. Callers
// that need the liquidus mineral to match the temperatures must call GetTCorrections and Tmax
// afterwards, as UndoAfterExclusion does.
void TFracThread::RestoreStepState() {
    per_eq = StepSnapshot.per_eq;
    per = StepSnapshot.per;
    Temperature = StepSnapshot.Temperature;
    MinCompParam = StepSnapshot.MinCompParam;
    MinCompParam_Cumulate = StepSnapshot.MinCompParam_Cumulate;
    MinCompParam_Phenocr = StepSnapshot.MinCompParam_Phenocr;
    CopyAssemblage(Current_Assemblage, StepSnapshot.Current_Assemblage);
    CopyAssemblage(Cumulative_Assemblage, StepSnapshot.Cumulative_Assemblage);
    CopyAssemblage(Phenocryst_Assemblage, StepSnapshot.Phenocryst_Assemblage);
}

// ---------------------------------------------------------------------------
// Non-finite values

void TFracThread::CheckFiniteState(std::string_view Where) {
    // Holds the first problem found. The later checks run only while it is empty, so the message
    // names one cause.
    std::string what;
    for (int i = 0; i <= MineralsNo && what.empty(); ++i)
        if (!std::isfinite(per_eq[i])) what = "the amount of " + std::string(Phase_Names[i]) + " in the magma";
    for (int i = 1; i <= MineralsNo && what.empty(); ++i)
        if (!std::isfinite(per[i])) what = "the amount of " + std::string(Phase_Names[i]) + " in the cumulate";
    if (what.empty() && !std::isfinite(Temperature[CurrentMineralNumber])) what = "the liquidus temperature";
    auto checkAssemblage = [&what](const TAssemblage& a, std::string_view of) {
        for (const TAnalysis& x : a.Data) {
            if (!what.empty()) return;
            if (!FiniteAnalysis(x)) what = "the composition of " + x.Phase + std::string(of);
        }
    };
    checkAssemblage(Current_Assemblage, "");
    // Follows the test for finite numbers on purpose: a NaN is not below the limit and would pass
    // the content check unnoticed. A negative content throws ENoResult, which MainLoop can undo
    // when the call comes from inside its try block.
    if (what.empty()) CheckMeltContents();
    checkAssemblage(Phenocryst_Assemblage, " crystals in the magma");
    checkAssemblage(Cumulative_Assemblage, " in the cumulate");
    if (what.empty()) return;
    RaiseFatalError("The calculation gave a value that is not a finite number for " + what + " after " +
                    std::string(Where));
}

// Throws ENoResult when an oxide, a volatile or the iron left beside FeS is negative by more than
// round-off. 0.10 atoms of FeO with 0.12 of sulfide sulfur leave -0.02 and fail, although both
// contents are positive. Without a melt entry it returns quietly.
void TFracThread::CheckMeltContents() const {
    // Contents are atoms per 100 g; a remainder of 1e-12 of them is round-off.
    constexpr double RoundOff = 1e-12;
    const int n = static_cast<int>(Current_Assemblage.Data.size());
    if (melt_index < 0 || melt_index >= n) return;
    const TAnalysis& melt = Current_Assemblage.Data[static_cast<std::size_t>(melt_index)];
    std::string what;
    for (int i = 1; i <= ElementsNo && what.empty(); ++i)
        if (melt.Val[i] < -RoundOff) what = std::string(Trim(Oxide_Names[i])) + " content";
    for (int v = 1; v <= VolatilesNo && what.empty(); ++v)
        if (melt.Volatiles[v].value < -RoundOff) what = std::string(Trim(melt.Volatiles[v].name)) + " content";
    // The melt's sulfide sulfur is held as FeS: the FeO left is the iron beyond it.
    if (what.empty() && melt.Val[oFeO] - melt.Volatiles[vSminus].value < -RoundOff)
        what = "FeO content (its iron is less than the sulfur it holds as FeS)";
    if (what.empty()) return;
    throw ENoResult("Sample \"" + Current_Assemblage.Name + "\": the melt would hold a negative " + what +
                    " at " + FormatFixed((1.0 - per_eq[0]) * 100, 6, 2) +
                    " % crystallisation. Calculation stopped.");
}

void TFracThread::CheckMineralSupplied(int m, const TAnalysis& Bulk, double b, double c, double Melt) const {
    // Where the melt runs out of an oxide, a subtraction keeps part of it in the
    // melt and takes less of it into the mineral. While the model's mineral
    // holds little of that oxide the difference is round-off; once the model's
    // mineral needs more of it than the melt holds, the step would book
    // something else (olivine that is mostly silica) in the cumulate.
    constexpr double ShortfallLimit = 0.01;  // g per 100 g of the mineral
    const TAnalysis mineral = GetPhaseAnalysis(Current_Assemblage, Phase_Names[m]);
    double shortfall = 0.0, largest = 0.0;
    int oxide = 0;
    for (int k = 1; k <= ElementsNo; ++k) {
        // Compares what the mineral takes, its content times its mass b, with what the bulk of
        // mass c supplies. Both are amounts of atoms and can be subtracted directly.
        const double need = mineral.Val[k] * b;
        const double held = Bulk.Val[k] * c;
        // Oxides in sufficient supply are skipped. With b = 0 the need is 0, so any supply of 0 or
        // more also avoids the division by b.
        if (!(need > held)) continue;
        // Back to grams per 100 g of mineral. A need of 0.008 Mg against 0.007 with b = 0.01 lacks
        // 0.1 atoms, about 2.4 g, far over the limit of 0.01.
        const double mass = (need - held) / b * Cation_AtWt[k];
        shortfall += mass;
        // The shortfalls are summed for the decision, while the message names only the oxide with
        // the largest one.
        if (mass > largest) {
            largest = mass;
            oxide = k;
        }
    }
    if (!(shortfall > ShortfallLimit)) return;
    const std::string phase(Phase_Names[m]);
    throw ENoResult("Sample \"" + Current_Assemblage.Name + "\": the melt holds too little " +
                    std::string(Trim(Oxide_Names[oxide])) + " for " + phase + " at " +
                    FormatFixed((1.0 - Melt) * 100, 6, 2) +
                    " % crystallisation: the melt can no longer crystallise " + phase + ". Calculation stopped.");
}

// ---------------------------------------------------------------------------
// Failures and the end of a run

void TFracThread::HandleRunException(std::exception_ptr Failure) {
    const std::string& name = Current_Assemblage.Name;
    auto show = [this](const std::string& Text) {
        NewLine = Text;
        ShowLineMessage();
    };
    const std::string report = std::string(1, CR) + "Please report to Kelvatun Support";
    try {
        // Throwing again inside this try lets the handlers sort the failure by type. The first
        // match wins, so a more specific type must stay above std::exception, which would
        // otherwise take it with the general message.
        std::rethrow_exception(Failure);
    } catch (const ETTerminate&) {
        // Stopped on request: no message.
    } catch (const ENoResult& e) {
        // Before the first step: the message in the results pane, no output.
        NewLine = e.what();
        AddLineToOutput();
    } catch (const FatalError&) {
        // The raised text waits in ErrorMessage. It is shown once with the abort notice and then
        // cleared, or FinishAnalysis would show it a second time.
        if (!ErrorMessage.empty())
            show(WithAbortNotice(ErrorMessage) + " Analysis: \"" + name + "\"" +
                 (DeveloperMode ? "; MainLoop" : ""));
        else
            show("Calculation aborted. Analysis: \"" + name + "\"");
        ErrorMessage.clear();
    } catch (const EResultsNotReplaced&) {
        // The controller tells it once the run has ended: the file, the
        // reason, and that the result files of the run before stay.
    } catch (const EInOutError& e) {
        // The writer's text, or the worker's own; either way the file and the reason.
        const std::string text =
            !NewLine_Print.empty() ? NewLine_Print : "An Input/Output error with " + name + ". Calculation aborted.";
        show(WithWriteFailure(text, e));
    } catch (const std::domain_error&) {
        show("An invalid floating point operation error with " + name + ". Calculation aborted." + report);
    } catch (const std::overflow_error&) {
        FloatingPointMathError();
    } catch (const std::underflow_error&) {
        FloatingPointMathError();
    } catch (const std::range_error&) {
        FloatingPointMathError();
    } catch (const std::out_of_range&) {
        show("An integer math calculation error with " + name + ". Calculation aborted.");
    } catch (const std::bad_alloc&) {
        show("A dynamic memory allocation or invalid pointer operation error with " + name + ". Calculation aborted." +
             report);
    } catch (const std::bad_cast&) {
        // This and the next five handlers share one message: a failed cast or typeid, an empty
        // function, an expired weak pointer, and an optional or variant read without the expected
        // value are reported alike.
        AccessViolation();
    } catch (const std::bad_typeid&) {
        AccessViolation();
    } catch (const std::bad_function_call&) {
        AccessViolation();
    } catch (const std::bad_weak_ptr&) {
        AccessViolation();
    } catch (const std::bad_optional_access&) {
        AccessViolation();
    } catch (const std::bad_variant_access&) {
        AccessViolation();
    } catch (const ENoMineralsLeft&) {
        show("No minerals left in calculations with " + name + ". Calculation aborted.");
    } catch (const ES6_failed&) {
        show("Calculation of S oxidation state failed with " + name + ". Calculation aborted.");
    } catch (const std::exception& e) {
        // An exception that escaped the run otherwise unreported.
        std::string text = "An unexpected error with " + name + ". Calculation aborted.";
        if (e.what() != nullptr && *e.what() != '\0') text += std::string(1, CR) + e.what();
        show(text);
    } catch (...) {
        show("An unexpected error with " + name + ". Calculation aborted.");
    }
}

// Shows the general line first and then any text a stage had left in ErrorMessage, so the cause is
// not lost behind the generic wording.
void TFracThread::FloatingPointMathError() {
    NewLine = "A floating point math error with " + Current_Assemblage.Name + ". Calculation aborted.";
    ShowLineMessage();
    if (!ErrorMessage.empty()) {
        NewLine = ErrorMessage;
        ShowLineMessage();
        ErrorMessage.clear();
    }
}

void TFracThread::AccessViolation() {
    NewLine = "An access violation or invalid pointer operation error with " + Current_Assemblage.Name +
              ". Calculation aborted." + CR + "Please report to Kelvatun Support";
    ShowLineMessage();
}

// Runs after success, refusal and reported failure alike. It releases the cotectic water model and
// shows a message nobody has shown yet, such as the one for the step limit; the handlers that show
// ErrorMessage themselves clear it first.
void TFracThread::FinishAnalysis() {
    CotecticH2OModel.reset();
    if (!ErrorMessage.empty()) {
        NewLine = ErrorMessage + ". Analysis " + Current_Assemblage.Name;
        ShowLineMessage();
        ErrorMessage.clear();
    }
}

}  // namespace klv
