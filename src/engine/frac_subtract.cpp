// One crystallisation step of the liquidus mineral and the peritectic reaction.
//
// The mass balance of a step is a fixed-point problem: the melt left depends on
// the mineral composition, which depends on that melt. pre_subtract relaxes the
// melt until two successive mineral compositions agree; SubtractMineral then
// closes the balance for the given mass with a secant iteration on the
// mineral's composition parameter. SubtractMineral also resorbs crystals when
// given a negative amount (peritectic reaction, dissolution).

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/assemblage.h"
#include "core/exceptions.h"
#include "core/number_utils.h"
#include "core/program_state.h"
#include "core/shortcuts.h"
#include "core/solvers.h"
#include "engine/frac_thread.h"

namespace klv {

namespace {

// Fraction of a component that a subtraction leaves in the melt when it would
// otherwise go to zero or below.
constexpr double RetentionFactor = 0.95;
constexpr double FirstRelaxationFactor = 0.005;
// Largest relative difference between successive mineral compositions.
constexpr double RelaxationTolerance = 1e-4;
// Relaxation passes after the first.
constexpr int RelaxationPassLimit = 50;
// Composition cycles that make a secant update (one more may only check).
constexpr int SecantUpdateLimit = 20;
constexpr int PeritecticCycleLimit = 1000;
// A melt Cr at or below this (atoms) is taken out of the melt.
constexpr double VanishingCr = 7.895e-5;

std::string RefusedNames(std::string_view head, const std::vector<std::string>& Names) {
    std::string s(head);
    for (const std::string& n : Names) {
        s += n;
        s += ",";
    }
    s += "melt,";
    return s;
}

// The covered components of a multiplied by f.
TAnalysis Scaled(const TAnalysis& a, double f) {
    TAnalysis r = a;
    for (int i = 1; i <= ElementsNo; ++i) r.Val[i] *= f;
    for (int t : Selected_Traces) r.Trace_elements[t].value *= f;
    for (int v : Selected_Volatiles) r.Volatiles[v].value *= f;
    return r;
}

// Every covered component of a but the one named Name multiplied by f.
void ScaleAllBut(TAnalysis& a, const std::string& Name, double f) {
    for (int t : Selected_Traces)
        if (a.Trace_elements[t].name != Name) a.Trace_elements[t].value *= f;
    for (int v : Selected_Volatiles)
        if (a.Volatiles[v].name != Name) a.Volatiles[v].value *= f;
    for (int i = 1; i <= ElementsNo; ++i)
        if (Cation_Names[i] != Name) a.Val[i] *= f;
}

// The first component of a mineral composition that is negative (its name
// and "content"), "total" when its majors sum to a negative total or to a
// total that is not a number; empty when there is none.
std::string NegativeComponent(const TAnalysis& a) {
    auto trimmed = [](std::string_view n) {
        const auto b = n.find_first_not_of(' ');
        return b == std::string_view::npos ? std::string() : std::string(n.substr(b));
    };
    double total = 0;
    for (int i = 1; i <= ElementsNo; ++i) {
        if (a.Val[i] < 0) return trimmed(Oxide_Names[i]) + " content";
        total += a.Val[i];
    }
    for (int v : Selected_Volatiles)
        if (a.Volatiles[v].value < 0) return trimmed(a.Volatiles[v].name) + " content";
    for (int t : Selected_Traces)
        if (a.Trace_elements[t].value < 0) return trimmed(a.Trace_elements[t].name) + " content";
    if (!(total >= 0)) return "total";
    return {};
}

// The same numbers (and name) in two analyses.
bool SameNumbers(const TAnalysis& A, const TAnalysis& B) {
    if (A.Val != B.Val || A.Und != B.Und || A.Name != B.Name) return false;
    for (int v = 1; v <= VolatilesNo; ++v)
        if (std::memcmp(&A.Volatiles[v].value, &B.Volatiles[v].value, sizeof(double)) != 0) return false;
    for (int t = 1; t <= TracesNo; ++t)
        if (std::memcmp(&A.Trace_elements[t].value, &B.Trace_elements[t].value, sizeof(double)) != 0) return false;
    return true;
}

}  // namespace

double TFracThread::MaxRelativeDifference(const TAnalysis& A, const TAnalysis& B, std::string& Name) {
    Name.clear();
    double best = 0.0;
    double sign = 1.0;
    // A component absent from B has no relative difference and is passed over.
    auto consider = [&](double a, double b, std::string_view name) {
        if (b == 0.0) return;
        const double r = std::fabs(a - b) / b;
        if (!std::isfinite(r) || !(r > best)) return;
        best = r;
        Name = name;
        sign = a > b ? 1.0 : -1.0;
    };
    for (int t : Selected_Traces) consider(A.Trace_elements[t].value, B.Trace_elements[t].value, A.Trace_elements[t].name);
    for (int v : Selected_Volatiles) consider(A.Volatiles[v].value, B.Volatiles[v].value, A.Volatiles[v].name);
    bool skipCr = false;
    if (CurrentMineralNumber >= 1 && CurrentMineralNumber <= MineralsNo) {
        const TModel* model = Calc_Fractionation_Models[CurrentMineralNumber];
        skipCr = model != nullptr && model->nameShort == "Danyus01";
    }
    for (int i = 1; i <= ElementsNo; ++i)
        if (!(i == oCr2O3 && skipCr)) consider(A.Val[i], B.Val[i], Cation_Names[i]);
    return best * sign;
}

void TFracThread::SubtractMineral(const TAnalysis& X, const TAnalysis& L, const TAnalysis& B, int i,
                                  const TMineralsNo0Double& Tref, const std::string& caller, double amount) {
    const double pe0 = per_eq[0];
    const double pei = per_eq[i];
    const double b = pei + amount;
    const double c = pe0 + pei;
    const double tol = Calc_Param.MinCompParam_Accuracy / pe0;
    const double threshold = Calc_Param.MinCompParamError_Threshold;
    const std::string phase(Phase_Names[i]);
    std::vector<std::string> Names;
    const TFracShortcuts::TStandingTrial standing = Shortcuts.standing;
    Shortcuts.standing.valid = false;

    TAnalysis Y = X;
    double PY = MinCompParam[i];
    GetMinCompParam(Y, i, PY);
    int n = 0;
    double d1 = 0.0, d2 = 0.0;
    TAnalysis F;  // the first direction
    TAnalysis D;

    // D := the bulk less `mineral` at mass b; a refused subtraction is made by
    // the adjusted form, which changes `mineral`.
    auto subtract = [&](TAnalysis& mineral, std::string_view stepHead) {
        D = B;
        if (!SubtractFromBulk(mineral, mineral, D, 0.0, b, c, Names)) {
            if (DeveloperMode) {
                NewLine = RefusedNames("Subtract_Mineral." + caller + std::string(stepHead), Names) +
                          FloatToStr((pe0 - amount) * 100.0) + ",counter," + std::to_string(n) + ", mineral " +
                          phase;
                AddLineToDebugOutput();
            }
            SubtractFromBulkAdjusted(mineral, mineral, D, 0.0, b, c, RetentionFactor, Names, true);
        }
    };
    // A failed subtraction step: the melt, the composition and the liquidus of
    // the mineral are put back and the run stops.
    auto fail = [&](int step) {
        const std::string stepText = " for the melt composition (step " + std::to_string(step) + ")";
        if (DeveloperMode) {
            NewLine = ErrorMessage + ". Calculation stopped. Called from SubtractMineral." + caller + stepText +
                      ", mineral " + phase;
            AddLineToDebugOutput();
        }
        ErrorMessage = ErrorMessage + ". Calculation stopped.\rCalled from SubtractMineral." + caller + stepText +
                       ". Mineral " + phase;
        StopFlag = true;
        StoreMelt(L);
        SetPhaseAnalysis(Current_Assemblage, X, phase);
        GetMinCompParam(X, i, MinCompParam[i]);
        Temperature[i] = Tref[i];
    };

    do {
        ++n;
        double P1 = MinCompParam[i], P2 = MinCompParam[i];
        try {
            subtract(Y, " (step 1),OldMinComp,from Bulk,negative:,");
            if (n == 1 && standing.valid && standing.mineral == i && SameNumbers(D, L) && ShortcutsOn()) {
                // The melt and the mineral of this trial stand in Current_Assemblage already
                // (a shortcut; see TFracShortcuts).
                P1 = standing.param;
                GetT_Counter += standing.evaluations;
            } else {
                UpdateMeltFor(D, i, P1);
            }
        } catch (const FatalError&) {
            fail(1);
            return;
        }
        const TAnalysis E1 = GetPhaseAnalysis(Current_Assemblage, phase);
        if (n == 1) {
            MineralCompositionStep[i] = CombineAnalyses(E1, X, -1.0);
            F = MineralCompositionStep[i];
        } else if ((d1 > 0.0 && d2 <= 0.0) || (d1 < 0.0 && d2 >= 0.0)) {
            MineralCompositionStep[i] = Scaled(MineralCompositionStep[i], 0.5);
        }
        TAnalysis Z = CombineAnalyses(Y, MineralCompositionStep[i], 1.0);
        double PZ = PY;
        GetMinCompParam(Z, i, PZ);
        try {
            subtract(Z, " (step 2),Some_Mineral,from Bulk,negative:,");
            UpdateMeltFor(D, i, P2);
        } catch (const FatalError&) {
            fail(2);
            return;
        }
        d1 = PY - P1;
        d2 = PZ - P2;
        if (!std::isfinite(d1)) {
            // The model gave no usable parameter: the composition stays unconverged.
            MinCompParamError[i] = 2.0 * threshold;
            break;
        }
        if (std::fabs(d1) >= tol && n <= SecantUpdateLimit) {
            const double t = d1 / (d1 - d2);
            if (!std::isfinite(t)) {
                // Equal errors give no secant: end here, not converged.
                MinCompParamError[i] = std::fabs(d1);
                break;
            }
            Y = CombineAnalyses(Y, MineralCompositionStep[i], t);
        }
        try {
            CheckTanalysis_NegVal(Y);
        } catch (const FatalError&) {
            ErrorMessage += ". Called from SubtractMineral." + caller + " for the " + phase + " composition (OldMinComp)";
            NewLine = ErrorMessage;
            if (DeveloperMode) AddLineToDebugOutput();
            MinCompParamError[i] = 2.0 * threshold;
            ErrorMessage.clear();
            break;
        }
        GetMinCompParam(Y, i, PY);
        MinCompParamError[i] = std::fabs(d1);
    } while (std::fabs(d1) >= tol && n <= SecantUpdateLimit);

    // Not converged: in developer mode the first corrected composition stands.
    if ((MinCompParamError[i] > threshold || PY > 1.0 || PY < 0.0) && DeveloperMode) {
        NewLine = "Called from SubtractMineral." + caller + ": Could not establish the exact composition of " + phase +
                  " during this step. The composition is approximated. Melt % = ," +
                  FloatToStr((pe0 - amount) * 100.0) + ", Error in " + std::string(Mineral_CompLabels[i]) +
                  "(in %) = ," + FloatToStr(std::fabs(d1) * 100.0);
        AddLineToDebugOutput();
        Y = CombineAnalyses(X, F, 1.0);
        GetMinCompParam(Y, i, PY);
    }

    // A composition with a negative component (or total) is no mineral: it is
    // never booked, and the step ends the analysis.
    if (const std::string negative = NegativeComponent(Y); !negative.empty()) {
        ErrorMessage = "The composition of " + phase + " found for this step has a negative " + negative +
                       ". Calculation stopped.\rCalled from SubtractMineral." + caller + ". Mineral " + phase;
        if (DeveloperMode) {
            NewLine = ErrorMessage;
            AddLineToDebugOutput();
        }
        StopFlag = true;
        StoreMelt(L);
        SetPhaseAnalysis(Current_Assemblage, X, phase);
        GetMinCompParam(X, i, MinCompParam[i]);
        Temperature[i] = Tref[i];
        return;
    }

    try {
        subtract(Y, " (step 3),OldMinComp,from Bulk,negative:,");
    } catch (const FatalError&) {
        fail(3);
        return;
    }
    SetPhaseAnalysis(Current_Assemblage, Y, phase);
    MinCompParam[i] = PY;
    StoreMelt(D);
}

void TFracThread::pre_subtract(TAnalysis& X0, const TAnalysis& L0, double s) {
    const int m = CurrentMineralNumber;
    const std::string phase(Phase_Names[m]);
    const double Mm = per_eq[m];
    const double M0 = per_eq[0];
    std::vector<std::string> Names;

    // The melt together with the held crystals of m, per 100 g.
    TAnalysis B = L0;
    MixAnalyses(X0, X0, B, Mm, 0.0, M0, false);
    RemoveUnmodelledTraces(X0, m);

    // result := the bulk less Mm + s of `mineral` (the adjusted form changes `mineral`).
    // Counter: the relaxation pass the developer line names, none when negative.
    auto subtract = [&](TAnalysis& mineral, TAnalysis& result, std::string_view head, int counter) {
        result = B;
        if (!SubtractFromBulk(mineral, mineral, result, 0.0, Mm + s, M0 + Mm, Names)) {
            if (DeveloperMode) {
                NewLine = RefusedNames(head, Names) + FloatToStr((per_eq[0] - s) * 100.0);
                if (counter >= 0) NewLine += ",counter_SN_1," + std::to_string(counter);
                AddLineToDebugOutput();
            }
            SubtractFromBulkAdjusted(mineral, mineral, result, 0.0, Mm + s, M0 + Mm, RetentionFactor, Names, true);
        }
    };

    // UpdateMeltFor of m; Keep records a call for SubtractMineral when the
    // same call made again would give the same bits (see TFracShortcuts).
    auto update = [&](const TAnalysis& melt, double& P, bool Keep) {
        Shortcuts.standing.valid = false;
        if (!Keep || !RedoxMemoUsable(m)) {
            UpdateMeltFor(melt, m, P);
            return;
        }
        const long notices = SolverNoticeCount(), notes = CompositionNotes, exclusions = CompositionExclusions;
        const std::size_t errorText = ErrorMessage.size();
        const int evaluations = GetT_Counter;
        TRedoxInputs read, again;
        UpdateMeltFor(melt, m, P, &read);
        if (!MineralHasModel[m] || notices != SolverNoticeCount() || notes != CompositionNotes ||
            exclusions != CompositionExclusions || ErrorMessage.size() != errorText)
            return;
        // The inputs the same call would read now, against those it read.
        RedoxInputs(Current_Assemblage, melt, m, false, again);
        if (!again.Same(read)) return;
        Shortcuts.standing = {true, m, P, GetT_Counter - evaluations};
    };
    TAnalysis T, C;
    double P1 = MinCompParam[m], P2 = MinCompParam[m];
    subtract(X0, T, "Subtract_Mineral.pre_subtract Intial step,StartMinComp,from Bulk,negative:,", -1);
    update(T, P1, false);
    TAnalysis X1 = GetPhaseAnalysis(Current_Assemblage, phase);
    subtract(X1, C, "Subtract_Mineral.pre_subtract Intial step,Mineral_1,from Bulk,negative:,", -1);
    update(C, P2, true);
    TAnalysis X2 = GetPhaseAnalysis(Current_Assemblage, phase);

    // Relaxation: the trial melt is changed, every component but the one that
    // differs most being scaled, until two successive minerals agree. The
    // factor is halved and reversed whenever the sign of the difference turns.
    std::string N;
    const double d0 = MaxRelativeDifference(X2, X1, N);
    double f = d0 < 0.0 ? -FirstRelaxationFactor : FirstRelaxationFactor;
    char signFlag = d0 < 0.0 ? '-' : '+';
    double d = 0.0;
    for (int k = 0;; ++k) {
        if (k > 0) d = MaxRelativeDifference(X2, X1, N);
        if ((k == 0 && std::fabs(d0) >= RelaxationTolerance) || (k > 0 && std::fabs(d) >= RelaxationTolerance)) {
            if (k > 0) {
                if (d < 0.0) {
                    if (signFlag != '-') f = -f / 2.0;
                    signFlag = '-';
                } else {
                    if (signFlag != '+') f = -f / 2.0;
                    signFlag = '+';
                }
            }
            ScaleAllBut(T, N, 1.0 - f);
            update(T, P1, false);
            X1 = GetPhaseAnalysis(Current_Assemblage, phase);
            subtract(X1, C, "Subtract_Mineral.pre_subtract First loop,Mineral_1,from Bulk,negative:,", k);
            update(C, P2, true);
            X2 = GetPhaseAnalysis(Current_Assemblage, phase);
            MinCompParam[m] = P2;
        }
        if (k == 0 && std::fabs(d0) < RelaxationTolerance) break;
        if (k > 0 && std::fabs(d) < RelaxationTolerance) break;
        if (std::fabs(d) >= std::fabs(d0)) break;
        if (k + 1 > RelaxationPassLimit) break;
        if (Terminated()) break;
    }

    StepStartTemperature = Temperature;
    SubtractMineral(X1, C, B, m, StepStartTemperature, "pre_subtract", s);
    const TAnalysis Bulk = B;

    // Booking, also after a failure: the step joins the held crystals, which
    // all take the newest composition; the melt is the bulk less all of them.
    per_eq[0] = per_eq[0] - s;
    per_eq[m] = per_eq[m] + s;
    CalculateMineralComposition(Current_Assemblage, m, MinCompParam[m], B);
    const TAnalysis X = GetPhaseAnalysis(Current_Assemblage, phase);
    MixAnalyses(X, X, B, 0.0, per_eq[m], per_eq[m] + per_eq[0], false);
    StoreMelt(B);
    SetPhaseAnalysis(Phenocryst_Assemblage, X, phase);
    MinCompParam_Phenocr[m] = MinCompParam[m];
    if (StopFlag) return;

    // The fractionated share of the step leaves the magma for the cumulate.
    const double fm = Mineral_Options[m].Frac_Percent;
    if (fm > 0.0) {
        TAnalysis cumulate = GetPhaseAnalysis(Cumulative_Assemblage, phase);
        MixAnalyses(X, X, cumulate, fm * s, 0.0, per[m], true);
        SetPhaseAnalysis(Cumulative_Assemblage, cumulate, phase);
        per[m] = per[m] + fm * s;
    }
    per_eq[m] = per_eq[m] - s + (1.0 - fm) * s;

    GetTCorrections(Current_Assemblage);
    GetFe2Fe3_S6(Current_Assemblage, m, false);
    RenormaliseMelt();
    if (MineralHasModel[m] && GetPhaseComposition(Current_Assemblage, m, MinCompParam[m])) {
        CalculateMineralComposition(Current_Assemblage, m, MinCompParam[m], B);
        CheckMineralSupplied(m, Bulk, Mm + s, M0 + Mm, M0);
    }
    MinCompParamError[m] = MinCompParam_Phenocr[m] - MinCompParam[m];
}

void TFracThread::PeritecticReaction(double s) {
    const int m = CurrentMineralNumber;
    PeritecticOccurred = false;
    PeritecticMineral = 0;
    PeritecticAmount = 0.0;

    // The held mineral whose liquidus fell most during the step and now lies
    // below the liquidus mineral's; the lower phase number on equal falls.
    double G = 0.0;
    for (int i = 1; i <= MineralsNo; ++i) {
        if (i == m || IsSaturationPhase(i) || !(per_eq[i] > 0.0)) continue;
        if (StepStartTemperature[i] > Temperature[i] && Temperature[m] > Temperature[i]) {
            PeritecticOccurred = true;
            if (StepStartTemperature[i] - Temperature[i] > G) {
                PeritecticMineral = i;
                G = StepStartTemperature[i] - Temperature[i];
            }
        }
    }
    if (!PeritecticOccurred) return;

    const int p = PeritecticMineral;
    StepStartTemperature = Temperature;
    PeritecticMineralComposition = GetPhaseAnalysis(Phenocryst_Assemblage, Phase_Names[p]);
    const double T0 = Temperature[m];
    PeritecticAmount = std::min(s, per_eq[p]);
    double delta = PeritecticAmount / Calc_Param.DeltaPeritectic_CalcStepScaleFactor;
    const TAnalysis S = MeltAnalysis();
    const double g0 = Temperature[m] - Temperature[p];

    auto noReaction = [&] {
        PeritecticOccurred = false;
        StoreMelt(S);
    };
    if (!(PeritecticAmount > 0.0)) {
        noReaction();
        return;
    }

    // Search for the amount of p to resorb that brings p's liquidus up to m's
    // without passing it.
    double gprev = g0;
    int j = 0;
    for (;;) {
        ++j;
        TAnalysis trial = S;
        MixAnalyses(PeritecticMineralComposition, PeritecticMineralComposition, trial, PeritecticAmount, 0.0,
                    per_eq[0], true);
        StoreMelt(trial);
        GetTCorrections(Current_Assemblage);
        GetFe2Fe3_S6(Current_Assemblage, p, false);
        GetFe2Fe3_S6(Current_Assemblage, m, false);
        if (Temperature[m] <= T0) {  // resorbing p does not raise m's liquidus
            noReaction();
            return;
        }
        const double g = Temperature[m] - Temperature[p];
        if (std::fabs(g) > std::fabs(gprev)) {  // the gap grows
            noReaction();
            return;
        }
        gprev = g;
        bool done = false;
        if (g <= 0.0) {  // too much resorbed
            PeritecticAmount = PeritecticAmount - delta;
            if (!(PeritecticAmount > 0.0)) {  // nothing left to resorb
                noReaction();
                return;
            }
        } else if (delta <= Calc_Param.DeltaPeritectic_CalcStep_Threshold * per_eq[0] ||
                   PeritecticAmount == per_eq[p]) {
            done = true;
        } else {
            delta = delta / 2.0;
            PeritecticAmount = std::min(PeritecticAmount + delta, per_eq[p]);
        }
        if (done || Terminated()) break;
        if (j == PeritecticCycleLimit) {
            if (DeveloperMode) {
                NewLine = "Exit from the peritectic loop by the number of cycles > 1000";
                AddLineToDebugOutput();
            }
            break;
        }
    }

    const TAnalysis Xp0 = PeritecticMineralComposition;
    StoreMelt(S);
    const TAnalysis L1 = S;
    TAnalysis B = S;
    MixAnalyses(Xp0, Xp0, B, per_eq[p], 0.0, per_eq[0], false);

    if (PeritecticAmount >= per_eq[p]) {
        // All of p resorbed: the melt is the melt with all its held crystals.
        MineralInvolvedCurrent[p] = false;
        per_eq[0] = per_eq[0] + per_eq[p];
        per_eq[p] = 0.0;
        Peritectic_occured[p] = true;
        StoreMelt(B);
        GetTCorrections(Current_Assemblage);
        GetFe2Fe3_S6(Current_Assemblage, m, false);
        RenormaliseMelt();
        return;
    }

    TAnalysis Xp = Xp0;
    RemoveUnmodelledTraces(Xp, p);
    SubtractMineral(Xp, L1, B, p, StepStartTemperature, "peritectic", -PeritecticAmount);
    if (StopFlag) return;
    per_eq[p] = per_eq[p] - PeritecticAmount;
    per_eq[0] = per_eq[0] + PeritecticAmount;
    Peritectic_occured[p] = true;
    CalculateMineralComposition(Current_Assemblage, p, MinCompParam[p], B);
    const TAnalysis X = GetPhaseAnalysis(Current_Assemblage, Phase_Names[p]);
    MixAnalyses(X, X, B, 0.0, per_eq[p], per_eq[p] + per_eq[0], false);
    StoreMelt(B);
    SetPhaseAnalysis(Phenocryst_Assemblage, X, Phase_Names[p]);
    MinCompParam_Phenocr[p] = MinCompParam[p];
    GetTCorrections(Current_Assemblage);
    GetFe2Fe3_S6(Current_Assemblage, p, false);
    RenormaliseMelt();
    if (MineralHasModel[p] && GetPhaseComposition(Current_Assemblage, p, MinCompParam[p]))
        CalculateMineralComposition(Current_Assemblage, p, MinCompParam[p], B);
    MinCompParamError[p] = MinCompParam_Phenocr[p] - MinCompParam[p];
    if (DeveloperMode) {
        const double step = Calc_Param.CalcStep;
        NewLine = "Peritectic occured. Dissolving: ," + std::string(Phase_ShortNames[p]) + ", Forming: ," +
                  std::string(Phase_ShortNames[m]) + ", Melt: ," + FloatToStr(per_eq[0]) +
                  ", Peritectic_CalcStep: ," + FloatToStr(PeritecticAmount) + ", CalcStep: , " +
                  FloatToStr(step * per_eq[0] / (1.0 - step)) + ", Counter: ," + std::to_string(j);
        AddLineToDebugOutput();
    }
}

void TFracThread::Subtract_Mineral_Main() {
    const int m = CurrentMineralNumber;
    const std::string phase(Phase_Names[m]);
    MineralCompositionStep[m] = Empty_Analysis;
    const TAnalysis L0 = MeltAnalysis();

    // The starting composition: the held crystals once the mineral has
    // crystallised, else its equilibrium composition with the melt.
    TAnalysis X0;
    if (per[m] > 0.0 || per_eq[m] > 0.0) {
        X0 = GetPhaseAnalysis(Phenocryst_Assemblage, phase);
        MinCompParam[m] = MinCompParam_Phenocr[m];
    } else {
        // A model that cannot give the composition excludes its mineral; the
        // driver then undoes the pass and goes on without it.
        if (!GetPhaseComposition(Current_Assemblage, m, MinCompParam[m]) && mineral_excluded[m]) return;
        CalculateMineralComposition(Current_Assemblage, m, MinCompParam[m], L0);
        X0 = GetPhaseAnalysis(Current_Assemblage, phase);
    }

    StepStartTemperature = Temperature;
    const double s = Calc_Param.CalcStep * per_eq[0];
    pre_subtract(X0, L0, s);
    if (StopFlag || mineral_excluded[m]) return;

    // A vanishing Cr content leaves the melt with its oxygen.
    {
        TAnalysis& melt = MeltAnalysis();
        const double cr = melt.Val[oCr2O3];
        if (cr > 0.0 && cr <= VanishingCr) {
            melt.Volatiles[vO].value -= cr * Oxygen_per_Cation[oCr2O3];
            melt.Val[oCr2O3] = 0.0;
            RenormaliseMelt();
        }
    }

    // The liquidus of every other mineral for the melt the step left; the
    // redox split found for each is not kept.
    WorkAnalysis = MeltAnalysis();
    for (int i = 1; i <= MineralsNo; ++i) {
        if (!MineralHasModel[i] || i == m || IsSaturationPhase(i)) continue;
        StoreMelt(WorkAnalysis);
        GetFe2Fe3_S6(Current_Assemblage, i, false);
    }
    StoreMelt(WorkAnalysis);

    PeritecticReaction(s);

    Crystallised[m] = true;
    MineralInvolvedCurrent[m] = true;
    GetTCorrections(Current_Assemblage);
    Tmax(false);
}

}  // namespace klv
