// Dissolution of crystals held in the magma whose liquidus fell too far below
// the melt's temperature.
//
// Every cycle starts again from the state at the call and asks SubtractMineral
// for the whole amount tried, so the cycles search the total amount to dissolve;
// the amount grows linearly, and faster while the mineral's liquidus hardly moves.

#include <cmath>
#include <limits>
#include <string>

#include "core/assemblage.h"
#include "core/number_utils.h"
#include "core/program_state.h"
#include "engine/frac_thread.h"

namespace klv {

namespace {

// A search that reaches this limit is not an error: the last accepted state is booked as usual.
constexpr int DissolveCycleLimit = 500;
// The multiplier doubles while the remaining gap exceeds this share of the initial gap.
constexpr double SlowProgressShare = 0.98;

std::string Fixed(double x, int decimals) { return FormatFixed(x, 15, decimals); }

}  // namespace

// Searches for the amount of mineral k to return to the melt so that its liquidus comes within x
// degrees of that of the mineral current at entry. With x = 5 and that liquidus at 1200, the
// search ends once k reaches 1195. Cycles only try amounts; the masses in per_eq change when all
// of k dissolves or when the last accepted state is booked after the loop.
void TFracThread::DissolveMineral(int k, double x) {
    const int m0 = CurrentMineralNumber;
    const int m = m0;
    const std::string phase(Phase_Names[k]);
    const double Tk0 = Temperature[k];
    const double g0 = Temperature[m] - Tk0;
    if (DeveloperMode) {
        NewLine = "Dissolve triggered. Mineral to dissolve: " + std::string(Phase_ShortNames[k]) + ": ," +
                  FloatToStr(per_eq[k] * 100.0) + ", % in magma; Melt: ," + FloatToStr(per_eq[0] * 100.0) +
                  ", %; Threshold: ," + Fixed(x, 4) + ", oC; dT= ," + FloatToStr(g0) + ", oC; Current Mineral: " +
                  std::string(Phase_Names[m]);
        AddLineToDebugOutput();
    }

    // The step is a share of the present melt mass, so a larger DissolveStepScaleFactor gives
    // finer steps.
    double q = BaseCalcStep * per_eq[0] / Calc_Param.DissolveStepScaleFactor;
    if (k == phSpinel || k == phIlmenite || k == phMagnetite) q *= Calc_Param.OxideCalcStepScaleFactor;

    const TAnalysis L = MeltAnalysis();
    const TAnalysis held = GetPhaseAnalysis(Phenocryst_Assemblage, phase);
    // B becomes the bulk of melt plus held crystals. It serves as the melt if everything
    // dissolves, and as the total from which the remaining crystals are taken at booking.
    TAnalysis B = L;
    MixAnalyses(held, held, B, per_eq[k], 0.0, per_eq[0], false);
    TAnalysis H = held;
    RemoveUnmodelledTraces(H, k);

    struct TAccepted {
        TAnalysis melt;
        TAnalysis composition;
        double param;
        TMineralsNo0Double T;
        double amount;
    };
    // Starts as the entry state with amount 0, so a search that fails in its first cycle books no
    // dissolution.
    TAccepted last{L, H, MinCompParam[k], Temperature, 0.0};
    GetMinCompParam(H, k, last.param);

    double M = 1.0;
    int n = 0;
    double a = 0.0;
    // An amount that is not a number (a zero scale factor) dissolves nothing.
    const bool searchable = std::isfinite(q) && q >= 0.0;
    if (searchable) {
        double target = 0.0;
        do {
            // Taken before the trial, so the target follows the liquidus left by the previous
            // cycle, not the one this cycle is about to produce.
            target = Temperature[m] - x;
            ++n;
            // The multiplier acts on the whole count, not on one step: if M doubles after each of
            // the first two cycles, the amounts tried are q, 4q and 12q.
            a = q * n * M;
            if (a > per_eq[k]) {
                // All held crystals dissolve: the melt becomes the bulk.
                StoreMelt(B);
                per_eq[0] = per_eq[0] + per_eq[k];
                per_eq[k] = 0.0;
                // With per_eq[k] at zero the booking block below is skipped, so the bulk stored
                // here stays as the melt.
                MineralInvolvedCurrent[k] = false;
                break;
            }
            // The negative amount adds crystal to the melt instead of removing it. H and L are the
            // entry compositions, so amounts do not accumulate from cycle to cycle.
            SubtractMineral(H, L, B, k, StepStartTemperature, "DissolveMineral", -a);
            if (StopFlag) {
                if (DeveloperMode) {
                    NewLine = "Dissolve aborted: Stop was set in Subtract_Mineral_Main. Dissolve cycles: ," +
                              std::to_string(n);
                    AddLineToDebugOutput();
                }
                break;
            }
            GetTCorrections(Current_Assemblage);
            Tmax(false);
            RenormaliseMelt();

            // The largest liquidus gap of the magma now, k itself included.
            const int cmn = CurrentMineralNumber;
            // If no held mineral qualifies, G stays at minus infinity and the test against g0
            // cannot abort the search.
            double G = -std::numeric_limits<double>::infinity();
            int jG = 0;
            for (int j = 1; j <= MineralsNo; ++j) {
                if (!MineralHasModel[j] || j == cmn || !(per_eq[j] > 0.0) || IsSaturationPhase(j)) continue;
                const double gap = Temperature[cmn] - Temperature[j];
                if (gap > G) {
                    G = gap;
                    jG = j;
                }
            }
            // Put back so that the next trial starts with the same current mineral as the first.
            CurrentMineralNumber = m0;
            // Dissolving has widened the worst gap beyond the initial one, so this trial is
            // dropped; last still holds the cycle before it.
            if (G > g0) {
                if (DeveloperMode) {
                    NewLine = "Dissolve aborted: Max dT increased. Max T: " + std::string(Phase_ShortNames[m0]) +
                              "; Min T : " + std::string(Phase_ShortNames[jG]) + ". Dissolve cycles: ," +
                              std::to_string(n) + ", DissolveStepScaleFactor: ," +
                              FloatToStr(Calc_Param.DissolveStepScaleFactor) + ", Initial_T: ," + FloatToStr(Tk0) +
                              ", Current dT: ," + FloatToStr(G) + ", Dissolve_CalcStep: ," + FloatToStr(a) +
                              ", Initial_CalcStep: ," + FloatToStr(BaseCalcStep * per_eq[0]);
                    AddLineToDebugOutput();
                }
                break;
            }
            last = TAccepted{MeltAnalysis(), GetPhaseAnalysis(Current_Assemblage, phase), MinCompParam[k],
                             Temperature, a};
            // The target already has x taken off. With g0 = 10 and x = 0.1, M doubles when k is
            // more than 9.8 below the target, which is 9.9 below the liquidus it was set from.
            if (target - Temperature[k] > SlowProgressShare * g0) M = 2.0 * M;
        } while (Temperature[k] < target && !Terminated() && a != per_eq[k] && n != DissolveCycleLimit);
    }

    if (per_eq[k] > 0.0) {
        // Book the last accepted state.
        Temperature = last.T;
        StoreMelt(last.melt);
        SetPhaseAnalysis(Current_Assemblage, last.composition, phase);
        MinCompParam[k] = last.param;
        const double d = last.amount;
        per_eq[k] = per_eq[k] - d;
        per_eq[0] = per_eq[0] + d;
        CalculateMineralComposition(Current_Assemblage, k, MinCompParam[k], B);
        const TAnalysis X = GetPhaseAnalysis(Current_Assemblage, phase);
        // Takes the remaining crystals out of the bulk, which turns B into the melt. The masses
        // must be updated first, since their sum is the mass of B.
        MixAnalyses(X, X, B, 0.0, per_eq[k], per_eq[k] + per_eq[0], false);
        StoreMelt(B);
        SetPhaseAnalysis(Phenocryst_Assemblage, X, phase);
        MinCompParam_Phenocr[k] = MinCompParam[k];
        GetTCorrections(Current_Assemblage);
        GetFe2Fe3_S6(Current_Assemblage, k, false);
        RenormaliseMelt();
        if (MineralHasModel[k] && GetPhaseComposition(Current_Assemblage, k, MinCompParam[k]))
            CalculateMineralComposition(Current_Assemblage, k, MinCompParam[k], B);
        // Records how far the composition parameter moved between the booked crystals and the
        // recalculation at the renormalised melt.
        MinCompParamError[k] = MinCompParam_Phenocr[k] - MinCompParam[k];
        if (DeveloperMode) {
            NewLine = "Dissolve cycles: ," + std::to_string(n) + ", dT= ," +
                      Fixed(Temperature[m] - Temperature[k], 4) + ", oC; Calc_step: ," +
                      Fixed(q * Calc_Param.DissolveStepScaleFactor * 100.0, 6) + ",%; Adjustment Maultiplier: ," +
                      Fixed(M, 0) + ", Total dissolved amount: ," + Fixed(a * 100.0, 4) + ",%";
            AddLineToDebugOutput();
        }
    }

    // Needed on every path: when all crystals dissolved, the melt was replaced without its
    // liquidus temperatures being recalculated.
    GetTCorrections(Current_Assemblage);
    Tmax(false);
    RenormaliseMelt();
}

}  // namespace klv
