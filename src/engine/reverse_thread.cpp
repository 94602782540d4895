/*
 * Computes how a melt changes as small portions of minerals are added back to it, one analysis per
 * Execute call. RefusalGuards vets the chosen models, SetUp converts settings to run units,
 * StartMeltAndRow prepares the melt and writes the first row, and StepLoop then repeats:
 * compositions, stop and output checks, row, mixing, pressure, saturation. The steps share
 * Current_Assemblage, the per-phase arrays indexed from 1, and MinNum, the phase added in the
 * current step. Failures travel as exceptions: a phase that fails is switched off, while one that
 * ends the analysis reaches HandleRunException.
 */
#include "engine/reverse_thread.h"

#include <cmath>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "core/assemblage.h"
#include "core/exceptions.h"
#include "core/model_base.h"
#include "core/mole_conversions.h"
#include "core/number_utils.h"
#include "core/program_state.h"
#include "engine/frac_thread.h"
#include "engine/run_units.h"
#include "models/melt/oxidation_state.h"
#include "models/melt/physical_properties.h"
#include "models/minerals/olivine_additional.h"

namespace klv {

TReverseThread* ReverseThread = nullptr;

namespace {

constexpr char CR = '\r';
constexpr double ZeroCelsiusK = 273.15;

double Vol(const TAnalysis& a, int v) { return a.Volatiles[v].value; }

}  // namespace

// ---- liquidus of one phase ------------------------------------------------------------

bool TReverseThread::H2OCorrectionApplies(int i) const {
    const TModel* m = Calc_Fractionation_Models[i];
    return Calc_Options.ApplyCorrectionsToALLModels || (m != nullptr && !m->h2o_allow);
}

bool TReverseThread::PressureCorrectionApplies(int i) const {
    const TModel* m = Calc_Fractionation_Models[i];
    return Calc_Options.ApplyCorrectionsToALLModels || (m != nullptr && !m->pressure_allow);
}

// Fills RawT[i] with the model's own temperature and Temperature[i] with the corrected one. On
// failure the phase is disabled and EModelError_GetT is thrown, or ENoMineralsLeft if nothing but
// saturation phases remains enabled. PrevT keeps the value from before the call.
void TReverseThread::GetMineralT(TAssemblage& Assemblage, int i) {
    ++GetT_Counter;
    PrevT[i] = Temperature[i];
    TModel* model = Calc_Fractionation_Models[i];
    if (model == nullptr) InconsistentModels(Phase_Names[i], true);
    bool failed = false;
    LiquidusNotFound[i] = false;
    try {
        const TAssemblage copy = Assemblage;
        model->NoRootFound = false;
        model->Get_Temperature(copy, "Rev", RawT[i]);
        // A model can fail without throwing by returning NaN or infinity, so that case is steered
        // into the same failure path and given a message if the model left none.
        if (!std::isfinite(RawT[i])) {
            if (model->Error_Message.empty())
                model->Error_Message = "No liquidus temperature for " + model->name + " (not a number).";
            failed = true;
        }
    } catch (const EModelError_GetT&) {
        failed = true;
    }
    if (failed) {
        NewLine = model->Error_Message;
        if (DeveloperMode) AddLineToDebugOutput();
        OutputNow = true;
        // The message lives on the model object, so it is cleared once handed over; otherwise the
        // next call for this phase would report it again.
        model->Error_Message.clear();
        Temperature[i] = RawT[i] = 273.15;
        ++PhasesOut;
        Enabled[i] = false;
        // No liquidus mineral left to add back.
        bool anyLeft = false;
        for (int k = 1; k <= MineralsNo; ++k)
            if (!IsSaturationPhase(k) && Enabled[k]) anyLeft = true;
        // PhasesOut counts only phases dropped during the run, not those that had no model from
        // the start, so the count alone can miss an empty set and anyLeft covers that case.
        if (PhasesOut == MineralsNo || !anyLeft) throw ENoMineralsLeft();
        throw EModelError_GetT();
    }
    // Water lowers the liquidus and pressure raises it: a raw 1500 K with dT_H2O of 60 and dT_P of
    // 12 gives 1452 K. RawT stays untouched because CalculateMineralComposition needs it.
    Temperature[i] = RawT[i] - dT_H2O[i] + dT_P[i];
    // Written as a negated comparison so that a NaN, which fails every ordering test, also counts
    // as not found.
    LiquidusNotFound[i] = model->NoRootFound || !(Temperature[i] > ZeroCelsiusK);
    if (!model->Error_Message.empty()) {
        NewLine = model->Error_Message;
        if (DeveloperMode) AddLineToDebugOutput();
        model->Error_Message.clear();
    }
}

// Turns the failure of a single phase into false, so a caller can go on with the others;
// GetMineralT has already disabled the phase by then. A bad_cast is treated as a model that does
// not fit its phase. The last argument is ignored.
bool TReverseThread::GuardedLiquidus(TAssemblage& Assemblage, int i, bool) {
    try {
        GetMineralT(Assemblage, i);
    } catch (const EModelError_GetT&) {
        return false;
    } catch (const std::bad_cast&) {
        InconsistentModels(Phase_Names[i], true);
    }
    return true;
}

// The last argument of RedoxLoop is true only when Fe3+ is tracked separately and this is not the
// initial call.
void TReverseThread::GetFe2Fe3_S6(TAssemblage& Assemblage, int i, bool Init) {
    RedoxLoop(Assemblage, i, Calc_Param.fugacity.Fe3_separate && !Init);
}

void TReverseThread::RedoxNotSettled(int i, double dFe, double dS2, double, bool FeOpen, bool S2Open) {
    NewLine = "Could not determine the exact melt oxidation state for calculating temperature for " +
              std::string(Phase_Names[i]) + " in 100 cycles.";
    const std::string melt = FormatFixed(per[0] * 100, 7, 4);
    // Iron takes precedence: if both iron and sulfur are still open, only the Fe3+ uncertainty is
    // reported. The factor 10000 in the sulfur branch turns wt.% into ppm, so 0.001 wt.% reads as
    // 10 ppm.
    if (FeOpen)
        NewLine += " Fe3+ uncertainty = " + FormatFixed(dFe * Cation_AtWt[oFe2O3], 8, 6) + " wt.%; Melt = " + melt + " %";
    else if (S2Open)
        NewLine += " S2- uncertainty = " + FormatFixed(dS2 * Volatile_AtWt[vSminus] * 10000, 8, 6) +
                   " wt.ppm; Melt = " + melt + " %";
    AddLineToDebugOutput();
}

// ---- composition of one phase ------------------------------------------------------------

void TReverseThread::CalculateMineralComposition(TAssemblage& Assemblage, int ch, double& Param, bool ElementsOnly) {
    TModel* model = Calc_Fractionation_Models[ch];
    if (model == nullptr)
        RaiseFatalError("Error in the chosen model for " + std::string(Phase_Names[ch]) + ". Calculation Aborted." + CR +
                        "Please report this error to Kelvatun Support");
    if (!ElementsOnly) {
        try {
            // The Kd option replaces the chosen olivine model for the composition only;
            // PartitionElements below still receives the chosen one. It also takes the corrected
            // temperature, where the general branch passes RawT.
            if (ch == phOlivine && Calc_Param.OlivModels.use_Kd_olivine) {
                TModelOlivine_Kd kd;
                kd.Get_Mineral_Composition(Assemblage, Temperature[phOlivine], Param);
            } else if (ch == phFluid) {
                model->get_Melt_Volatiles_at_Sat(Assemblage, Temperature[MinNum], per[0], per[phFluid], 1);
                // No fluid present: Param becomes -1, which no real ratio can be, and partitioning
                // is skipped because there is no phase to partition into.
                if (per[phFluid] == 0) {
                    Param = -1;
                    return;
                }
                const TAnalysis fluid = GetPhaseAnalysis(Assemblage, Phase_Names[phFluid]);
                const double d = Vol(fluid, vH) + Vol(fluid, vCplus);
                // Carbon share of the fluid's volatiles: 0.2 C with 0.6 H gives 0.25. When both
                // are zero, Param keeps its former value instead of becoming a division by zero.
                if (d > 0) Param = Vol(fluid, vCplus) / d;
            } else if (ch == phSulfide || ch == phSulfate) {
                model->Get_Mineral_Composition(Assemblage, Temperature[MinNum], Param);
            } else {
                // The model gets back the uncorrected temperature it produced itself, whereas the
                // fluid, sulfide and sulfate branches use the temperature of the mineral now being
                // added.
                model->Get_Mineral_Composition(Assemblage, RawT[ch], Param);
            }
        } catch (const EModelError_GetComposition&) {
            NewLine = " ";
            AddLineToOutput();
            NewLine = model->Error_Message;
            AddLineToOutput();
            Temperature[ch] *= 2;
            RawT[ch] *= 2;
            OutputNow = true;
            model->Error_Message.clear();
            ++PhasesOut;
            Enabled[ch] = false;
            if (PhasesOut == MineralsNo) throw ENoMineralsLeft();
            return;
        }
        if (!model->Error_Message.empty()) {
            NewLine = model->Error_Message;
            AddLineToDebugOutput();
            model->Error_Message.clear();
        }
    }
    TPartitionRules rules;
    rules.MLA = false;
    rules.TraceModelT = Temperature[MinNum];
    rules.NoticeSuffix = " Melt = " + FormatFixedWidth(1 / per[0], 7, 4) + "%";
    PartitionElements(Assemblage, ch, *model, rules);
    // For saturation phases the index is derived again from the stored analysis after
    // partitioning, so it reflects the final contents and replaces what the model call put in
    // Param.
    if (IsSaturationPhase(ch)) {
        const int k = GetPhaseIndex(Assemblage, Phase_Names[ch]);
        SaturationPhaseParameter(Assemblage.Data[static_cast<std::size_t>(k)], ch, false, Param);
    }
}

// ---- small routines of the loop ----------------------------------------------------------

void TReverseThread::AddPhasePercent(int i) {
    // The order matters: both lines must use the old per[0]. With per[0] at 1 and a step of 0.01,
    // the phase gains 0.01 and the total becomes 1.01.
    per[i] += per[0] * Calc_Param.CalcStep;
    per[0] += per[0] * Calc_Param.CalcStep;
}

double TReverseThread::MeltMgO() const {
    const TAnalysis& melt = Current_Assemblage.Data[static_cast<std::size_t>(MeltIndexIn(Current_Assemblage))];
    // Converts moles of cation to oxide weight by adding 16 per oxygen: 0.2 mol of Mg gives about
    // 0.2 * 40.3 = 8.06. The MgO limits are compared on this scale.
    return melt.Val[oMgO] * (Cation_AtWt[oMgO] + 16 * Oxygen_per_Cation[oMgO]);
}

// Limits are upper bounds, tested with >=, and one hit is enough. Composition limits count only
// once their mineral has been added (num). StopNow is only ever raised here; SetUp lowers it.
void TReverseThread::CheckStopConditions() {
    const TStopConditions& s = Calc_Param.stop_conditions;
    if (s.StopFo && num[1] && MinCompParam[1] >= s.LastFo) StopNow = true;
    if (s.StopTemp && Temperature[MinNum] >= s.LastTemp) StopNow = true;
    if (s.StopMgO && MeltMgO() >= s.LastMgO) StopNow = true;
    // per[0] starts at 1, the original melt, so this is the added share of the present total: 1.25
    // gives 0.25 / 1.25 = 0.2.
    if (s.StopFrac && (per[0] - 1) / per[0] >= s.LastFrac) StopNow = true;
    if (s.StopAn && num[2] && MinCompParam[2] >= s.LastAn) StopNow = true;
    if (s.StopCpx && num[3] && MinCompParam[3] >= s.LastCpx) StopNow = true;
    if (s.StopOpx && num[4] && MinCompParam[4] >= s.LastOpx) StopNow = true;
    if (s.StopPig && num[5] && MinCompParam[5] >= s.LastPig) StopNow = true;
}

// Decides whether this step gets a row. It overwrites OutputNow, so a request that must survive
// from the previous step has to come through OutputPending, as UpdatePressure does.
void TReverseThread::CheckOutputStep() {
    OutputNow = OutputPending;
    OutputPending = false;
    const TOutput_conditions& o = Calc_Param.output_conditions;
    auto interval = [&](bool on, bool added, double value, double& ref, double step) {
        // Measured from the last written value, in either direction. With a step of 10 and a row
        // at 1412, the next is due at 1422 or above, or at 1402 or below.
        if (on && added && std::fabs(value - ref) >= step) {
            OutputNow = true;
            ref = value;
        }
    };
    interval(o.OutputTemp, true, Temperature[MinNum], LastOutT, o.IntOfTemp);
    interval(o.OutputFo, num[1], MinCompParam[1], LastOutFo, o.IntofFo);
    interval(o.OutputAn, num[2], MinCompParam[2], LastOutAn, o.IntOfAn);
    interval(o.OutputCpx, num[3], MinCompParam[3], LastOutCpx, o.IntofCpx);
    interval(o.OutputOpx, num[4], MinCompParam[4], LastOutOpx, o.IntOfOpx);
    interval(o.OutputPig, num[5], MinCompParam[5], LastOutPig, o.IntOfPig);
    if (o.OutputFrac && AddedFraction() - LastOutFrac >= o.IntofFrac) {
        OutputNow = true;
        // Advances by the interval rather than to the current value, so rows stay on a regular
        // grid: with 0.05, a row written at 0.052 still leaves the next one due at 0.10.
        LastOutFrac += o.IntofFrac;
    }
    int notAdded = 0;
    for (int i = 1; i <= MineralsNo; ++i)
        if (!num[i]) ++notAdded;
    // The first appearance of a phase lowers the count and forces a row. Starting from MineralsNo,
    // the first step qualifies as soon as its mineral is marked.
    if (notAdded < FewestNotAdded) {
        OutputNow = true;
        FewestNotAdded = notAdded;
    }
}

// Latches Excluded once a limit is reached by a phase already added. The phase is not disabled
// here: StepLoop does that after the mixing, so it can still be added in the step that triggers
// the limit.
void TReverseThread::CheckExclusion(int i) {
    if (Excluded[i] || !num[i]) return;
    const TMineralOptions& O = Mineral_Options[i];
    bool fire = false;
    if (O.T_limit && Temperature[MinNum] >= O.LastT_lim) fire = true;
    if (O.Mg_limit && MeltMgO() >= O.LastMg_lim) fire = true;
    if (O.Fo_limit && num[1] && MinCompParam[1] >= O.LastFo_lim) fire = true;
    if (O.Comp_limit && MinCompParam[i] >= O.LastComp_lim) fire = true;
    if (fire) {
        Excluded[i] = true;
        OutputNow = true;
    }
}

// Moves pressure along a temperature gradient, a path of breakpoints, or neither. If both are on,
// the path wins, because its last assignment replaces P. The result never falls below 1 bar.
void TReverseThread::UpdatePressure() {
    TPressureSettings& ps = Current_Assemblage.Parameters.pressure;
    double P = ps.value;
    // Waits until the temperature has risen at least one degree since the last change, then
    // applies the whole rise: a dPdT of 20 over 1.5 degrees adds 30. A falling temperature changes
    // nothing.
    if (ps.Pressure_Grad && Temperature[MinNum] - T_LastP >= 1) {
        P += ps.dPdT * (Temperature[MinNum] - T_LastP);
        T_LastP = Temperature[MinNum];
    }
    if (ps.Pressure_step) {
        const double F = AddedFraction();
        const int k = PathSegment;
        // PathSegment is the next breakpoint to reach, and at most one is passed per call.
        // Reaching 5000 bar at 0.1, with 7000 bar at 0.2 to follow, sets dPdF to 20000, so a
        // fraction of 0.15 then gives 6000 bar.
        if (k <= MaxPressureSteps && ps.steps[k][2] > 0 && F >= ps.steps[k][2]) {
            P = ps.steps[k][1];
            dPdF = (ps.steps[k + 1][2] > 0 && ps.steps[k + 1][2] != ps.steps[k][2])
                       ? (ps.steps[k + 1][1] - ps.steps[k][1]) / (ps.steps[k + 1][2] - ps.steps[k][2])
                       : 0.0;
            ++PathSegment;
            OutputPending = true;
        }
        P = ps.steps[PathSegment - 1][1] + dPdF * (F - ps.steps[PathSegment - 1][2]);
    }
    if (P < 1) P = 1;
    ps.value = P;
}

// ---- the run -------------------------------------------------------------------------------

bool TReverseThread::RefusalGuards() {
    TerminateAllAnalyses = false;
    auto refuse = [this](std::string_view Text) {
        NewLine = Text;
        ShowLineMessage();
        TerminateAllAnalyses = true;
        return false;
    };
    bool anyMineral = false;
    for (int i = 1; i <= MineralsNo; ++i)
        if (!IsSaturationPhase(i) && Calc_Fractionation_Models[i] != nullptr) anyMineral = true;
    if (!anyMineral)
        return refuse("Please choose a model for at least one silicate or oxide mineral before starting calculations");
    melt_index = GetPhaseIndex(Current_Assemblage, Phase_Names[phMelt]);
    const TAnalysis& melt = MeltOf(Current_Assemblage);
    const bool volatiles = Calc_Param.H2OCotectic || Calc_Param.H2Osaturated;
    if ((Vol(melt, vH) > 0 || Vol(melt, vCplus) > 0 || volatiles) && Calc_Fractionation_Models[phFluid] == nullptr)
        return refuse("Please choose a model for calculating fluid composition before starting calculations");
    const TAnalysis& first = Current_Assemblage.Data[0];
    if (Vol(first, vH) > 0 || Vol(first, vCplus) > 0 || volatiles) FitPressureToFluidModel(Current_Assemblage);
    if ((Vol(melt, vSminus) > 0 || Vol(melt, vSplus) > 0 || Calc_Param.Sulfide_saturated) &&
        Calc_Fractionation_Models[phSulfide] == nullptr)
        return refuse("Please choose a model for calcualting sulfide composition before starting calculations");
    return true;
}

// Resets the per-analysis state and rescales settings in place: percent to fractions, Celsius to
// kelvin, kilobar to bar. It must run once per installed set of settings, since a second pass
// would scale the same values again.
void TReverseThread::SetUp() {
    // A fresh copy for each analysis keeps the rescaling below away from the original limits.
    Mineral_Options = Calc_SetofMineralOptions;
    if (Calc_Options.StopParamsFromFile && Calc_Options.WholeFile)
        Calc_Param.stop_conditions = Current_Assemblage.Stop_conditions;
    if (FirstAnalysis) {
        // Printed ahead of the unit conversions, so the description shows the values as entered.
        PrintRunDescription(Calc_Param);
        if (ResultWriter != nullptr) ResultWriter->PrintParametersFile_rev(*this, Calc_Param);
    }
    FluidOversaturated = SulfideOversaturated = SulfateOversaturated = ZirconOversaturated = ApatiteOversaturated =
        false;
    NoSaturatingAmountNoticed.fill(false);
    StartNotices.clear();
    S_Redox_Ratio = Melt_Density = Melt_LnViscosity = Melt_TExpansion = Cotectic_TGap = 0;

    // Pressure: bar, the path's breakpoints in bar and as fractions.
    TPressureSettings& ps = Current_Assemblage.Parameters.pressure;
    dPdF = 0;
    if (ps.Pressure_step && ps.steps[2][2] > 0 && ps.steps[2][2] > ps.steps[1][2])
        dPdF = (ps.steps[2][1] - ps.value) * 100000 / ps.steps[2][2];
    PathSegment = 2;
    ps.steps[1][1] = ps.value;
    ps.value *= 1000;
    for (int k = 1; k <= MaxPressureSteps; ++k) {
        ps.steps[k][1] *= 1000;
        ps.steps[k][2] /= 100;
    }
    OutputPending = false;
    Current_LgfO2 = dNNO = dQFM = -1000;

    // Redox.
    TFugacity_control& f = Calc_Param.fugacity;
    const TAnalysis& melt = MeltOf(Current_Assemblage);
    // Tracking Fe3+ separately needs both iron oxides. If one is missing, the run switches to a
    // buffer with no shift: "Fe3=0" without Fe2O3, also when both are absent, and "MH" without
    // FeO.
    if (f.Fe3_separate && (melt.Val[oFe2O3] <= 0 || melt.Val[oFeO] <= 0)) {
        f.NBuf = BufferModels ? dynamic_cast<TBufferModel*>(BufferModels->getItem(melt.Val[oFe2O3] <= 0 ? "Fe3=0" : "MH"))
                              : nullptr;
        f.buffer = true;
        f.Fe3_separate = false;
        f.BufShift = 0;
    }
    OxidationEngine().SetBufShift(f.NBuf, f.BufShift);
    OxidationEngine().FO2Init(Calc_Param);

    // Units.
    f.A_fe3Fo *= 100;
    ConditionsToRunUnits(Calc_Param);
    for (int i = 1; i <= MineralsNo; ++i) {
        Mineral_Options[i].LastFo_lim /= 100;
        Mineral_Options[i].LastT_lim += 273.15;
        Mineral_Options[i].LastComp_lim /= 100;
        num[i] = Excluded[i] = false;
        Enabled[i] = Calc_Fractionation_Models[i] != nullptr;
        // A value below zero marks a phase without a composition yet and stays under any
        // non-negative limit. StepLoop restores it when it disables an excluded phase.
        MinCompParam[i] = -0.01;
        dT_H2O[i] = dT_P[i] = 0;
        per[i] = 0;
    }
    Calc_Param.CalcStep /= 100;
    BaseCalcStep = Calc_Param.CalcStep;
    StopNow = false;
    per[0] = 1;
    PhasesOut = 0;
    FewestNotAdded = MineralsNo;
    LastOutT = LastOutFo = LastOutAn = LastOutCpx = LastOutOpx = LastOutPig = LastOutFrac = 0;
    Steps = 0;
}

void TReverseThread::MeltProperties() {
    const TAnalysis& melt = MeltOf(Current_Assemblage);
    const double T = Temperature[MinNum];
    MeltDensityByModel(Calc_Param.ModForDens, melt, T, Current_Assemblage.Parameters.pressure.value, Melt_Density,
                       Melt_TExpansion);
    if (Calc_Param.ModForVisc == TModelForViscosity::Bottinga)
        MeltViscosityBottinga(melt, T, Melt_LnViscosity);
    else
        MeltViscosityGiordano(melt, T, Melt_LnViscosity);
}

void TReverseThread::WriteRows() {
    if (ResultWriter == nullptr) return;
    ResultWriter->PrintFileForExport_rev(*this);
    if (DeveloperMode && !NewLine_Print.empty()) {
        NewLine = NewLine_Print;
        ShowLineMessage();
    }
    ResultWriter->PrintMineralFiles_rev(*this);
    if (DeveloperMode && !NewLine_Print.empty()) {
        NewLine = NewLine_Print;
        ShowLineMessage();
    }
}

void TReverseThread::StartMeltAndRow() {
    TAnalysis& melt = MeltOf(Current_Assemblage);
    for (int k = 1; k <= ElementsNo; ++k)
        if (melt.Und[k]) melt.Val[k] = 0;
    melt.Und[oFe2O3] = melt.Und[oFeO] = false;
    TMoleConversions& c = Conversions();
    c.Convert_to_Elements(melt);
    // Keeps the melt as converted, before the iron split and the normalisation alter it.
    StartMelt = melt;
    if (!Calc_Param.fugacity.buffer) {
        // Without a buffer neither iron oxide may be zero if the other is present. An FeO of 10
        // alone becomes 1 Fe2O3 and 9 FeO; the second block mirrors this. The new member is
        // assigned first, as it needs the undivided amount.
        if (melt.Val[oFe2O3] <= 0) {
            melt.Val[oFe2O3] = 0.1 * melt.Val[oFeO];
            melt.Val[oFeO] = 0.9 * melt.Val[oFeO];
        }
        if (melt.Val[oFeO] <= 0) {
            melt.Val[oFeO] = 0.1 * melt.Val[oFe2O3];
            melt.Val[oFe2O3] = 0.9 * melt.Val[oFe2O3];
        }
    }
    c.sum100(melt, "N/A", 0, Sum100_None);
    c.wt_atom(melt);
    GetTCorrections(Current_Assemblage);
    Tmin_Init(true);
    NormaliseAnalysis(MeltOf(Current_Assemblage));
    CheckSaturation(true);
    PrintStartComposition(MeltOf(Current_Assemblage));
    // The start row holds the starting melt's properties at its liquidus, as
    // every step row holds its melt's.
    MeltProperties();
    WriteRows();
    T_LastP = Temperature[MinNum];
}

// Each pass describes the melt as it stands and only then changes it, so a written row, including
// the last one, belongs to the melt before that pass's mixing.
void TReverseThread::StepLoop() {
    do {
        bool anyEnabled = false;
        for (int i = 1; i <= MineralsNo; ++i)
            if (Enabled[i]) anyEnabled = true;
        if (!anyEnabled) break;
        if (++Steps > MaxSteps)
            RaiseFatalError("The stop conditions were not reached in " + std::to_string(MaxSteps) +
                            " steps. Called from ReverseThread" + CR + "Calculation aborted");
        // Restored from the base value each time, so that the reduction for spinel, ilmenite and
        // magnetite does not accumulate: a base of 0.01 gives 0.0001 for them and 0.01 again for
        // the next silicate.
        Calc_Param.CalcStep = BaseCalcStep;
        if (MinNum == phSpinel || MinNum == phIlmenite || MinNum == phMagnetite) Calc_Param.CalcStep /= 100;
        num[MinNum] = true;
        // Covers every enabled mineral added so far, not just MinNum, because stop, output and
        // exclusion limits compare the indices of all of them.
        for (int i = 1; i <= MineralsNo; ++i)
            if (Enabled[i] && num[i] && !IsSaturationPhase(i))
                CalculateMineralComposition(Current_Assemblage, i, MinCompParam[i], false);
        CheckStopConditions();
        if (!StopNow) CheckOutputStep();
        // Comes after CheckOutputStep, which would otherwise wipe the OutputNow raised by an
        // exclusion. Phase 1 is not tested.
        for (int i = 2; i <= MineralsNo; ++i) CheckExclusion(i);
        if (StopNow || OutputNow) {
            MeltProperties();
            PrintStep(Current_Assemblage, MinNum);
            WriteRows();
        }
        if (!StopNow) {
            const int k = GetPhaseIndex(Current_Assemblage, Phase_Names[MinNum]);
            if (k < 0)
                RaiseFatalError("Error in the chosen model for " + std::string(Phase_Names[MinNum]) +
                                ". Calculation Aborted." + CR + "Please report this error to Kelvatun Support");
            const TAnalysis phase = Current_Assemblage.Data[static_cast<std::size_t>(k)];
            // The phase fills both mineral slots, the second with weight 0, so the weights sum to
            // 1. AddPhasePercent must follow with the same CalcStep, or the amounts would not
            // match the mixing.
            MixAnalyses(phase, phase, MeltOf(Current_Assemblage), Calc_Param.CalcStep, 0, 1 - Calc_Param.CalcStep, true);
            AddPhasePercent(MinNum);
            UpdatePressure();
            CheckSaturation(false);
            for (int i = 2; i <= MineralsNo; ++i) {
                // Phases in the range from phSulfide to phSulfate are not switched off by an
                // exclusion.
                if (i >= phSulfide && i <= phSulfate) continue;
                if (Excluded[i] && Enabled[i]) {
                    Enabled[i] = false;
                    MinCompParam[i] = -0.01;
                }
            }
            // A melt that is no longer a composition ends the analysis.
            const TAnalysis& melt = MeltOf(Current_Assemblage);
            for (int k2 = 1; k2 <= ElementsNo; ++k2)
                if (!std::isfinite(melt.Val[k2]))
                    RaiseFatalError("The melt composition of " + Current_Assemblage.Name +
                                    " is not a number after a step. Called from ReverseThread" + CR +
                                    "Calculation aborted");
        }
    } while (!StopNow && !Terminated());
}

void TReverseThread::FinishAnalysis() {
    if (!ErrorMessage.empty()) {
        NewLine = ErrorMessage + ". Analysis " + Current_Assemblage.Name;
        ShowLineMessage();
        ErrorMessage.clear();
    }
}

void TReverseThread::Execute() {
    InstallRunSettings(RunSettings);
    BeginAnalysis();
    try {
        if (RefusalGuards()) {
            SetUp();
            StartMeltAndRow();
            StepLoop();
        }
    } catch (...) {
        HandleRunException(std::current_exception());
    }
    FinishAnalysis();
}

// Rethrows the stored exception to sort it by type and show a matching message. Termination and
// EResultsNotReplaced stay silent here. A type not listed leaves Execute as well, so
// FinishAnalysis is then not reached.
void TReverseThread::HandleRunException(std::exception_ptr Failure) {
    const std::string& name = Current_Assemblage.Name;
    auto show = [this](const std::string& Text) {
        NewLine = Text;
        ShowLineMessage();
    };
    try {
        std::rethrow_exception(Failure);
    } catch (const ETTerminate&) {
    } catch (const FatalError&) {
        if (!ErrorMessage.empty()) show(ErrorMessage + ". Analysis " + name);
        // Cleared so that FinishAnalysis, which runs next, does not show the same message twice.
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
        show("A floating point math error with " + name + ". Calculation aborted.");
    } catch (const std::overflow_error&) {
        show("A floating point math error with " + name + ". Calculation aborted.");
    } catch (const std::out_of_range&) {
        show("An integer math calculation error with " + name + ". Calculation aborted.");
    } catch (const std::bad_alloc&) {
        show("A dynamic memory allocation or invalid pointer operation error with " + name + ". Calculation aborted.");
    } catch (const std::bad_cast&) {
        show("An access violation or invalid pointer operation error with " + name + ". Calculation aborted." + CR +
             "Please report to Kelvatun Support");
    } catch (const ENoMineralsLeft&) {
        show("No minerals left in calculations with " + name + ". Calculation aborted.");
    } catch (const ES6_failed&) {
        show("Calculation of S oxidation state failed with " + name + ". Calculation aborted.");
    }
}

}  // namespace klv
