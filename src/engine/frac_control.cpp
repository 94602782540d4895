// Once-per-step decisions of a crystallisation run: the user's stop
// conditions, the output triggers, magma recharge and eruption, the pressure of
// a polybaric path, and the step output (report and result rows).

#include <cmath>
#include <string>

#include "core/assemblage.h"
#include "core/number_utils.h"
#include "core/program_state.h"
#include "engine/frac_thread.h"
#include "models/melt/physical_properties.h"

namespace klv {

namespace {

// Formula weight of MgO per Mg cation (24.31 + 1 x 16.0): the melt's MgO wt%
// from its Mg atoms.
double MgOPerMgAtom() { return Cation_AtWt[oMgO] + Oxygen_per_Cation[oMgO] * Volatile_AtWt[vO]; }

// Rows of the pressure path: P (bar) in column 1, crystallised fraction in
// column 2. Rows beyond the fifth are never filled by the pressure settings and
// count as empty.
double PathP(const TPressureSettings& p, int row) { return p.steps[row][1]; }
double PathF(const TPressureSettings& p, int row) { return row <= MaxPressureSteps ? p.steps[row][2] : 0.0; }

}  // namespace

// ---------------------------------------------------------------------------
// Stop conditions

void TFracThread::CheckStopConditions() {
    const TStopConditions& s = Calc_Param.stop_conditions;
    // Every condition is tested; a comparison with a value that is not a
    // number is false and so never stops the run.
    if (s.StopFo && Crystallised[phOlivine] && s.LastFo >= MinCompParam[phOlivine]) StopFlag = true;
    if (s.StopTemp && s.LastTemp >= Temperature[CurrentMineralNumber]) StopFlag = true;
    if (s.StopMgO && s.LastMgO >= MeltAnalysis().Val[oMgO] * MgOPerMgAtom()) StopFlag = true;
    if (s.StopFrac && 1.0 - per_eq[0] >= s.LastFrac) StopFlag = true;
    if (s.StopAn && Crystallised[phPlagioclase] && s.LastAn >= MinCompParam[phPlagioclase]) StopFlag = true;
    if (s.StopCpx && Crystallised[phClinopyroxene] && s.LastCpx >= MinCompParam[phClinopyroxene])
        StopFlag = true;
    if (s.StopOpx && Crystallised[phOrthopyroxene] && s.LastOpx >= MinCompParam[phOrthopyroxene])
        StopFlag = true;
    if (s.StopPig && Crystallised[phPigeonite] && s.LastPig >= MinCompParam[phPigeonite]) StopFlag = true;
}

// ---------------------------------------------------------------------------
// Output triggers

void TFracThread::CheckOutputStep(double& T) {
    const TOutput_conditions& o = Calc_Param.output_conditions;
    const double TLiquidus = Temperature[CurrentMineralNumber];

    if (OutputPending) {
        OutputNow = true;
        OutputPending = false;
    }
    if (o.OutputTemp && std::fabs(TLiquidus - OutputTempRef) >= o.IntOfTemp) {
        OutputNow = true;
        OutputTempRef = TLiquidus;
    }
    // A composition trigger of a mineral that has crystallised.
    auto compositionTrigger = [&](bool on, int mineral, double& ref, double interval) {
        if (on && Crystallised[mineral] && std::fabs(MinCompParam[mineral] - ref) >= interval) {
            OutputNow = true;
            ref = MinCompParam[mineral];
        }
    };
    compositionTrigger(o.OutputFo, phOlivine, OutputFoRef, o.IntofFo);
    compositionTrigger(o.OutputAn, phPlagioclase, OutputAnRef, o.IntOfAn);
    compositionTrigger(o.OutputCpx, phClinopyroxene, OutputCpxRef, o.IntofCpx);
    compositionTrigger(o.OutputOpx, phOrthopyroxene, OutputOpxRef, o.IntOfOpx);
    compositionTrigger(o.OutputPig, phPigeonite, OutputPigRef, o.IntOfPig);

    // The crystallised fraction of the present system; the reference moves on a
    // grid of IntofFrac and restarts from the present value after a jump of
    // more than one and a half intervals.
    if (o.OutputFrac) {
        const double f = (Curr_Sys - per_eq[0]) / Curr_Sys;
        if (f - OutputFracRef >= o.IntofFrac) {
            OutputNow = true;
            if (f - OutputFracRef > 1.5 * o.IntofFrac)
                OutputFracRef = f;
            else
                OutputFracRef = OutputFracRef + o.IntofFrac;
        }
    }
    if (RechargeHappened) {
        OutputNow = true;
        RechargeHappened = false;
        OutputFracRef = (Curr_Sys - per_eq[0]) / Curr_Sys;
    }
    // A mineral that starts or stops crystallising always gives an output.
    int notCrystallised = 0;
    for (int i = 1; i <= MineralsNo; ++i)
        if (!Crystallised[i]) ++notCrystallised;
    if (notCrystallised != MineralsNotCrystallised) {
        OutputNow = true;
        MineralsNotCrystallised = notCrystallised;
    }
    if (OutputNow) T = TLiquidus;
}

// ---------------------------------------------------------------------------
// Recharge and eruption

void TFracThread::DoRechargeEruption() {
    const TReplenishmentPrameters& r = Calc_Param.replenishment;
    TAnalysis& melt = MeltAnalysis();

    bool event = false;
    if (r.Use_Recharge_trigger_percent) {
        if ((Curr_Sys - per_eq[0]) / Curr_Sys - LastRechargeCrystFraction >= r.Recharge_trigger_percent) {
            event = true;
            LastRechargeCrystFraction = LastRechargeCrystFraction + r.Recharge_trigger_percent;
        }
    } else if (r.Use_Recharge_trigger_melt_percent) {
        event = r.Recharge_trigger_melt_percent >= per_eq[0] / Curr_Sys;
    } else if (r.Use_Recharge_trigger_MgO) {
        event = r.Recharge_trigger_MgO > melt.Val[oMgO];
    }
    if (!event) return;

    const double m = per_eq[0];
    const double R = r.Recharge_fraction;
    const double E = r.Eruption_fraction;
    const double remaining = m - E * m;
    // An event that would leave the chamber without melt (the whole melt
    // erupted and nothing recharged) has no defined mixture: the run stops
    // before it, on the state it has reached.
    if (!(remaining + R * m > 0.0)) {
        ErrorMessage = "The eruption leaves no melt in the magma chamber (eruption " +
                       FormatFixed(E * 100.0, 6, 2) + " %, recharge " + FormatFixed(R * 100.0, 6, 2) +
                       " % of the melt). Calculations stopped";
        StopFlag = true;
        return;
    }

    RechargeHappened = true;
    Curr_Sys = Curr_Sys - E * m;
    EruptedMeltComposition = melt;
    MixAnalyses(StartingMelt, StartingMelt, melt, R * m, 0.0, remaining, true);
    recharge_total_amount += R * m;
    Curr_Sys += R * m;
    Total_Sys += R * m;
    recharge_counter += 1;
    per_eq[0] = remaining + R * m;

    GetTCorrections(Current_Assemblage);
    Tmax(false);
    RenormaliseMelt();
}

// ---------------------------------------------------------------------------
// Pressure path

double TFracThread::GetPathPressure(const TAssemblage& Assemblage, int& Segment, bool& Pressure_step) {
    const TPressureSettings& ps = Assemblage.Parameters.pressure;
    const double F = 1.0 - per_eq[0];
    const double Pcur = ps.value;

    // The row of the path reached: both its fraction crystallised and the
    // pressure fallen to its pressure or below (the last such row wins).
    const int oldSegment = Segment;
    Segment = 1;
    for (int i = 2; i <= MaxPressureSteps; ++i)
        if (PathF(ps, i) <= F && PathF(ps, i) > 0.0 && PathP(ps, i) >= Pcur) Segment = i;
    int s = Segment;

    double slope = 0.0;
    if (PathF(ps, s + 1) > 0.0) slope = (PathP(ps, s + 1) - PathP(ps, s)) / (PathF(ps, s + 1) - PathF(ps, s));

    // The largest fall per call.
    double d = slope * Calc_Param.output_conditions.IntofFrac / 4.0;
    if (Dev.Degas_Max_P_change_during_ascent > d) d = Dev.Degas_Max_P_change_during_ascent;

    double P = PathP(ps, s) + slope * (F - PathF(ps, s));
    if (Pcur + d > P) P = Pcur + d;

    // Only a row of the path (one with a fraction) can be reached; an empty
    // row ends the path.
    if (s + 1 <= MaxPressureSteps && PathF(ps, s + 1) > 0.0 && PathP(ps, s + 1) >= P) {
        s = s + 1;
        Segment = s;
        P = PathP(ps, s);
    }
    if (PathF(ps, s + 1) <= 0.0) Pressure_step = false;
    if (Segment != oldSegment) OutputPending = true;

    // The pressure never moves against the slope of its segment.
    if (!OutputPending && slope < 0.0 && P > PreviousPressure) P = PreviousPressure;
    if (slope > 0.0 && PreviousPressure > P) P = PreviousPressure;
    return P;
}

// ---------------------------------------------------------------------------
// Step output

void TFracThread::MeltProperties() {
    const TAnalysis& melt = MeltAnalysis();
    const double T = Temperature[CurrentMineralNumber];
    MeltDensityByModel(Calc_Param.ModForDens, melt, T, Current_Assemblage.Parameters.pressure.value,
                       Melt_Density, Melt_TExpansion);
    MeltViscosityByModel(Calc_Param.ModForVisc, melt, T, Melt_LnViscosity);
}

void TFracThread::OutputStep() {
    MeltProperties();

    for (int i = 1; i <= MineralsNo; ++i) {
        if (per_eq[i] != 0.0) continue;
        // Fractionated before but not since the last output.
        if (per[i] > 0.0 && per[i] + per_eq[i] == LastOutput_MineralMass[i]) MineralInvolvedCurrent[i] = false;
        // Something has crystallised, but never this mineral.
        if (per[i] == 0.0 && per_eq[0] < 1.0) MineralInvolvedCurrent[i] = false;
    }

    PrintStep(Current_Assemblage, CurrentMineralNumber);

    PrintResultRows();

    // The erupted melt is reported at the first output after its event only.
    if (EruptedMeltComposition.Val[oSiO2] != 0.0)
        EruptedMeltComposition = NewAnalysis(Phase_Names[phMelt], "EruptedMeltComposition");

    OutputNow = false;
    for (int i = 1; i <= MineralsNo; ++i) {
        Peritectic_occured[i] = false;
        LastOutput_MineralMass[i] = per[i] + per_eq[i];
    }
}

void TFracThread::PrintResultRows() {
    if (ResultWriter == nullptr) return;
    NewLine_Print.clear();
    ResultWriter->PrintFileForExport(*this);
    ShowWriterNotice();
    NewLine_Print.clear();
    ResultWriter->PrintMineralFiles_Fr(*this);
    ShowWriterNotice();
}

void TFracThread::ShowWriterNotice() {
    if (DeveloperMode && !NewLine_Print.empty()) {
        NewLine = NewLine_Print;
        ShowLineMessage();
    }
}

}  // namespace klv
