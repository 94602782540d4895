// Sulfide saturation: an immiscible sulfide liquid forms, grows or
// redissolves so that the melt's sulfide sulfur stays at the saturation value
// of the chosen sulfide-saturation model.
//
// Every trial of a step is computed from one bulk, the melt and the held
// sulfide as they were when the step began, and only the amount of the last
// trial is booked: the sulfur of melt, held sulfide and cumulate is conserved
// however many cycles the step takes.

#include <algorithm>
#include <cmath>
#include <string>

#include "core/assemblage.h"
#include "core/mole_conversions.h"
#include "core/number_utils.h"
#include "engine/frac_thread.h"

namespace klv {

namespace {

// Positions of Ni and Cu in Trace_elements. Iron is read from the oxide array Val instead, so the
// three metals of a sulfide come from two different arrays of the same analysis.
constexpr int tNi = 7, tCu = 8;

double Fe(const TAnalysis& a) { return a.Val[oFeO]; }
double Ni(const TAnalysis& a) { return a.Trace_elements[tNi].value; }
double Cu(const TAnalysis& a) { return a.Trace_elements[tCu].value; }
double& NiRef(TAnalysis& a) { return a.Trace_elements[tNi].value; }
double& CuRef(TAnalysis& a) { return a.Trace_elements[tCu].value; }
double Sm(const TAnalysis& a) { return a.Volatiles[vSminus].value; }
// Fe / (Fe + Ni), the one number kept for the sulfide's composition in MinCompParam. 0.9 Fe with
// 0.1 Ni gives 0.9; copper plays no part, and an analysis holding neither metal gives 0 instead of
// a division by zero.
double FeNumber(const TAnalysis& a) {
    const double d = Fe(a) + Ni(a);
    return d != 0 ? Fe(a) / d : 0.0;
}

}  // namespace

// Decides once, at entry, whether sulfide forms or redissolves, searches for the amount on a copy
// of the assemblage, and changes the masses only after the loop. With initial set no amount is
// booked: at most the melt's sulfide sulfur is reset to just above saturation and the matching
// sulfide is described.
void TFracThread::Do_Sulfide(bool initial) {
    TMoleConversions& conv = Conversions();
    const std::string sulfideName(Phase_Names[phSulfide]);
    {
        const TAnalysis& melt = MeltAnalysis();
        if (!Calc_Param.Sulfide_saturated && melt.Volatiles[vSminus].value <= 0 &&
            melt.Volatiles[vSplus].value <= 0)
            return;
    }
    TModel& satModel = RequireSaturationModel(Calc_Param.ModFor_S_Saturation, "sulfide saturation");
    const int CMN = CurrentMineralNumber;
    // T, Pk and CMN are read once, so each trial of each cycle is judged at the entry conditions
    // even though Tmax renews the liquidus at the end of a cycle. The run holds pressure in bar
    // and the saturation model is given a thousandth of it: 2000 becomes 2.
    const double T = Temperature[CMN];
    const double Pk = Current_Assemblage.Parameters.pressure.value / 1000;
    auto saturation = [&](const TAssemblage& a) {
        double s = 0;
        satModel.getMeltS(a, T, Pk, s);
        return s;
    };

    const double M = per_eq[0];
    const double Fs0 = per_eq[phSulfide];
    // Tolerance for two sulfides having the same iron content. The stages below use it whole,
    // doubled or divided by 40, so changing the factor shifts all of their exits together.
    const double thr = 800 * Calc_Param.Fe3accuracy;
    // E is the sulfide already held in the magma and stays the reference of the mass balance.
    // Without held sulfide it is a new entry whose amount Fs0 is 0, so it adds nothing to the
    // bulk.
    TAnalysis E = Fs0 > 0 ? PhaseEntry(Phenocryst_Assemblage, sulfideName) : NewAnalysis(sulfideName, "Sulfide_Start");
    E.Phase = sulfideName;
    const double factor = satModel.Sulfide_Dissolution_Threshold * Calc_Param.Sulfide_Dissolution_Threshold_Adjustment;
    const TAnalysis meltAtEntry = MeltAnalysis();
    const double S0 = Sm(meltAtEntry);
    double Ssat = saturation(Current_Assemblage);

    bool forming = false, redissolving = false;
    if (!initial) {
        // Between factor * Ssat and 1.000125 * Ssat nothing happens, which keeps round-off from
        // starting a step. With Ssat = 0.04, sulfide forms only above 0.040005; redissolving also
        // needs some sulfide to be held.
        if (S0 > 1.000125 * Ssat)
            forming = true;
        else if (S0 < Ssat * factor && Fs0 > 0)
            redissolving = true;
    }
    if (!forming && !redissolving && !initial) return;

    // The one bulk of the step: the melt and the held sulfide at entry.
    TAnalysis bulk = meltAtEntry;
    if (!initial) {
        bulk.Name = "Bulk_CheckSaturation.Do_Sulfide";
        MixAnalyses(E, E, bulk, Fs0, 0, M, true);
        // Comes after the mix, so whatever leaves E here has already been counted in the bulk.
        if (Fs0 > 0) RemoveUnmodelledTraces(E, phSulfide);
    }

    TAssemblage trial;
    // Shared by the lambdas below together with Ssat: each trialRemoval overwrites both, so after
    // the search they belong to the last trial, and dF is what gets booked.
    double dF = 0;
    double param = 0;
    auto trialMelt = [&]() -> TAnalysis& { return trial.Data[static_cast<std::size_t>(MeltIndexIn(trial))]; };
    // The trial melt: the bulk less Fs0 + amount of sulfide X (mixing only).
    // Made in the trial's melt entry: the bulk's numbers under the trial's
    // name (a failure ends the step, and the trial with it).
    auto meltLess = [&](double amount, const TAnalysis& X) {
        TAnalysis& m = trialMelt();
        m.Val = bulk.Val;
        m.Und = bulk.Und;
        m.Volatiles = bulk.Volatiles;
        AssignTraceElements(m.Trace_elements, bulk.Trace_elements);
        m.Name = trial.Name;
        m.Phase = Phase_Names[phMelt];
        MixAnalyses(E, X, m, 0, Fs0 + amount, M + Fs0, true);
    };
    // A trial removal of amount of X: the melt left, re-split and renormalised, and its saturation.
    auto trialRemoval = [&](double amount, const TAnalysis& X) {
        // The order matters: the amount is noted, the melt is rebuilt from the bulk, iron and
        // sulfur are split again for that melt, and only then is its saturation asked for, since
        // that depends on the finished composition.
        dF = amount;
        meltLess(amount, X);
        GetFe2Fe3_S6(trial, CMN, false);
        RenormaliseAnalysis(trialMelt());
        Ssat = saturation(trial);
    };
    auto sulfurBalance = [&](const TAnalysis& X) {
        // Solves S0*M + Sm(E)*Fs0 = Ssat*(M - dF) + Sm(X)*(Fs0 + dF) for dF, the growth that
        // leaves the melt at saturation. With M = 0.9, S0 = 0.05, Ssat = 0.04 and both sulfides at
        // 1.0 it gives 0.009 / 0.96 = 0.009375.
        return ((S0 - Ssat) * M + (Sm(E) - Sm(X)) * Fs0) / (Sm(X) - Ssat);
    };
    TAnalysis D = E;
    // Puts into D the sulfide in equilibrium with the trial's present melt. D keeps its former
    // value when the trial has no sulfide entry.
    auto equilibriumSulfide = [&]() {
        GetPhaseComposition(trial, phSulfide, param);
        const int k = GetPhaseIndex(trial, sulfideName);
        if (k >= 0) D = trial.Data[static_cast<std::size_t>(k)];
    };
    auto tenths = [&](const TAnalysis& X) {
        // The balance is solved once and then backed off: for 0.01 the trials remove 0.01, 0.009,
        // 0.008 and so on, until the saturation value lies below S0 again. The eleventh trial
        // removes nothing, so the search ends in any case; a negative balance is tried once.
        const double dFs = sulfurBalance(X);
        for (int m = 0; m <= 10; ++m) {
            const double amount = dFs * (10 - m) / 10;
            trialRemoval(amount, X);
            if (S0 - Ssat > 0 || amount <= 0) break;
        }
    };
    auto newTrial = [&]() { CopyAssemblage(trial, Current_Assemblage); };

    constexpr int MaxCycles = 21;
    int cycles = 0;
    double dS6 = 0;
    TAnalysis A = E;
    // Storing a result moves the liquidus and the redox state, and with them the melt's S6+, so
    // the search is repeated until S6+ settles. Each cycle starts again from the same bulk, S0 and
    // E, which is why dF is replaced from cycle to cycle and not summed.
    do {
        const double S6Before = MeltAnalysis().Volatiles[vSplus].value;
        if (!initial) A = E;

        if (initial) {
            TAnalysis& melt = MeltAnalysis();
            // A run set to be sulfide-saturated gets this sulfur value whether the melt held more
            // or less; otherwise only an excess is cut. For Ssat = 0.04 the melt is left with
            // 0.04001.
            const bool cut = Calc_Param.Sulfide_saturated || melt.Volatiles[vSminus].value > 1.00025 * Ssat;
            if (cut) {
                melt.Volatiles[vSminus].value = 1.00025 * Ssat;
                conv.Calculate_O_atomic(melt, "DoSulfide", 0, true);
                conv.atom_wt(melt);
                conv.sum100(melt, "N/A", melt.Volatiles[vSminus].value + melt.Volatiles[vSplus].value, Sum100_Sulfide);
                conv.wt_atom(melt);
                // Records that the excess was found in the sample and not imposed by the setting;
                // the block for the starting sulfide at the end accepts either reason.
                if (!Calc_Param.Sulfide_saturated) StartOversaturated_Sulfide = true;
            }
        }

        if (forming) {
            // Stage 1: stepping towards the sulfide in equilibrium with the melt left.
            newTrial();
            equilibriumSulfide();
            bool bracket = false;
            double prevGap = 0;
            bool done = false;
            // A is the sulfide being removed and D the one in equilibrium with the melt left.
            // During the first pass a held sulfide keeps its own composition; after that, or with
            // none held, A follows D, and the pass ends once their iron agrees within thr.
            for (int n = 0; n < 10 && !bracket && !done;) {
                if (Fs0 == 0) A = D;
                if (std::fabs(Ni(A) - Ni(D)) * Trace_AtWt[tNi] > 0.05 ||
                    std::fabs(Cu(A) - Cu(D)) * Trace_AtWt[tCu] > 0.05 ||
                    std::fabs(Fe(A) - Fe(D)) * Cation_AtWt[oFeO] > 0.05)
                    bracket = true;
                Ssat = saturation(trial);
                if (n > 0) A = D;
                const double dFs = sulfurBalance(A);
                if (bracket) break;
                for (int k = 1; k <= 100; ++k) {
                    // Steps of 2 % of the balance, up to twice its value: for dFs = 0.01 the
                    // amounts are 0.0002, 0.0004 and so on to 0.02.
                    double amount = k * dFs / 50;
                    if (n > 0 || Fs0 == 0) A = D;
                    trialRemoval(amount, A);
                    if (S0 < Ssat) {
                        // The step went too far, as saturation now lies above S0. The amount
                        // shrinks by a tenth at a time until that is reversed, and the search
                        // passes to the bracketing stage.
                        for (int b = 0; b < 100; ++b) {
                            bracket = true;
                            amount *= 0.9;
                            trialRemoval(amount, A);
                            if (Ssat < S0) break;
                        }
                    }
                    equilibriumSulfide();
                    if (bracket || Sm(trialMelt()) <= Ssat) break;
                }
                ++n;
                const double gap = std::fabs(Fe(A) - Fe(D));
                // From the second pass on, a gap of at least 0.2 that has not shrunk means that
                // following D does not converge. Gaps of 0.25 and then 0.30 lead to bracketing;
                // 0.30 and then 0.25 do not.
                if (n >= 2 && gap >= prevGap && gap >= 0.2) bracket = true;
                prevGap = gap;
                if (bracket) break;
                if (gap <= thr || n == 10 || S0 <= Ssat) done = true;
            }

            if (bracket) {
                // Stage 2: bracketing the sulfide between the held one and the equilibrium one.
                newTrial();
                // Stage 1 may have left A anywhere, so the bracket is laid out afresh: A is the
                // held sulfide, Q the equilibrium one, and B, the sulfide tried, is their average.
                A = E;
                equilibriumSulfide();
                TAnalysis Q = D;
                TAnalysis B = D;
                TAnalysis kept = D;
                bool hasKept = false;
                for (int n = 0; n < 10;) {
                    std::string side = "not used", metal = "not used";
                    const double dAQ = (Fe(A) - Fe(Q)) + (Ni(A) - Ni(Q)) + (Cu(A) - Cu(Q));
                    B = AverageAnalyses(Q, A);
                    B.Phase = sulfideName;
                    Ssat = saturation(trial);
                    tenths(B);
                    equilibriumSulfide();
                    if (CheckSulfideBracket(D, A, Q, side, metal)) {
                        const double dBD = (Fe(B) - Fe(D)) + (Ni(B) - Ni(D)) + (Cu(B) - Cu(D));
                        // The signed differences in Fe, Ni and Cu are summed before the absolute
                        // value is taken, so opposite shifts offset each other. The bracket is
                        // replaced only when the pair B and D lies closer together than A and Q
                        // did.
                        if (std::fabs(dBD) < std::fabs(dAQ)) {
                            Q = D;
                            A = B;
                        }
                    } else {
                        for (int tries = 0; tries < 10; ++tries) {
                            // The side reported by CheckSulfideBracket says which end B replaces,
                            // and the next B is the average with the end that stays. With iron of
                            // 50 in A and 40 in Q, B is 45; "first" makes Q 45 and the next B
                            // 47.5.
                            if (side == "first") Q = B;
                            if (side == "second") A = B;
                            Ssat = saturation(trial);
                            const double dFs = sulfurBalance(B);
                            if (S0 - Ssat > 0 && dFs > 0) {
                                if (side == "first")
                                    B = AverageAnalyses(B, A);
                                else if (side == "second")
                                    B = AverageAnalyses(Q, B);
                                B.Phase = sulfideName;
                                tenths(B);
                                // The previous equilibrium sulfide is kept before the new one is
                                // computed, so that two successive results can be compared.
                                // hasKept guards the comparison until such a pair exists.
                                kept = D;
                                hasKept = true;
                                equilibriumSulfide();
                            }
                            if (CheckSulfideBracket(D, A, Q, side, metal) || std::fabs(Fe(B) - Fe(D)) <= thr ||
                                (hasKept && std::fabs(Fe(kept) - Fe(D)) <= thr) || S0 - Ssat <= 0 || dFs <= 0)
                                break;
                        }
                    }
                    ++n;
                    if (std::fabs(Fe(B) - Fe(Q)) <= thr / 40 || std::fabs(Fe(B) - Fe(D)) <= thr ||
                        (hasKept && std::fabs(Fe(kept) - Fe(D)) <= thr))
                        break;
                }

                // Stage 3: fine adjustment of the sulfide's Ni and Cu.
                if (std::fabs(Fe(B) - Fe(D)) > 2 * thr && Cu(B) != Cu(D) && Ni(B) != Ni(D)) {
                    const double dNi = Ni(B) - Ni(D);
                    const double dCu = Cu(B) - Cu(D);
                    // Each step is 1/500 of the smaller of the two differences, so 200 steps move
                    // nickel by at most 40 % of it. The directions come from dNi and dCu as they
                    // were before the loop.
                    const double s = std::min(std::fabs(dNi), std::fabs(dCu)) / 500;
                    for (int k = 1; k <= 200; ++k) {
                        // Copies for undoing a step that leaves no sulfide to form. dF needs no
                        // copy, because the first trial of a step repeats the amount already in
                        // it.
                        const TAnalysis keptB = B;
                        const TAnalysis keptMelt = trialMelt();
                        const double keptSsat = Ssat;
                        if (dNi > 0) {
                            NiRef(B) -= s;
                            if (dCu > 0) {
                                CuRef(B) -= s;
                                B.Val[oFeO] += 1.5 * s;
                            } else {
                                CuRef(B) += 2 * s;
                            }
                        } else {
                            NiRef(B) += s;
                            if (dCu <= 0) {
                                CuRef(B) += s;
                                B.Val[oFeO] -= 1.5 * s;
                            } else {
                                CuRef(B) -= 2 * s;
                            }
                        }
                        RenormaliseAnalysis(B);
                        trialRemoval(dF, B);
                        equilibriumSulfide();
                        Ssat = saturation(trial);
                        const double dFs = sulfurBalance(B);
                        if (!(S0 - Ssat > 0 && dFs > 0)) {
                            B = keptB;
                            trialMelt() = keptMelt;
                            Ssat = keptSsat;
                            break;
                        }
                        tenths(B);
                        equilibriumSulfide();
                        if (std::fabs(Fe(B) - Fe(D)) < thr) break;
                    }
                }
                A = B;
            }

            SetPhaseAnalysis(Current_Assemblage, A, sulfideName);
            StoreMelt(trialMelt());
            MinCompParam[phSulfide] = FeNumber(A);
            MinCompParamError[phSulfide] = std::fabs(MinCompParam[phSulfide] - FeNumber(D));
        } else if (redissolving) {
            // The balance of sulfurBalance with X = E, where the term in Fs0 drops out. With S0 =
            // 0.03, Ssat = 0.04, M = 0.9 and Sm(E) = 1.0 the result is -0.009375; the negative
            // sign means sulfide returning to the melt.
            const double dFs = (S0 - Ssat) * M / (Sm(E) - Ssat);
            newTrial();
            for (int k = 1; k <= 100; ++k) {
                double amount = k * dFs / 100;
                // No more can dissolve than is held. Assigning exactly -Fs0 also makes the
                // equality test below, and the later test for a remaining amount of 0, exact.
                if (std::fabs(amount) > Fs0) amount = -Fs0;
                trialRemoval(amount, E);
                if (S0 > Ssat || amount == -Fs0) break;
            }
            // The melt is stored from the mixing alone, without the new split and renormalisation
            // of the trial; RenormaliseMelt follows below.
            meltLess(dF, E);
            SetPhaseAnalysis(Current_Assemblage, E, sulfideName);
            StoreMelt(trialMelt());
        }

        GetTCorrections(Current_Assemblage);
        Tmax(false);
        RenormaliseMelt();
        ++cycles;
        dS6 = MeltAnalysis().Volatiles[vSplus].value - S6Before;
    } while (!(std::fabs(dS6) < 2 * Calc_Param.Fe3accuracy || cycles >= MaxCycles));

    if (cycles >= MaxCycles && DeveloperMode) {
        NewLine = "Exit from CheckSaturation sulfide loop by the number of cycles (21), melt % =, " +
                  FloatToStr(per_eq[0] * 100) + ", dS_6+ (atom) = , " + FloatToStr(dS6) +
                  ",Liquidus Mineral:," + std::string(Phase_Names[CurrentMineralNumber]);
        AddLineToDebugOutput();
    }

    if (forming || redissolving) {
        // The only place where the step's growth enters the masses. What the sulfide gains the
        // melt loses, so the sum of the two stays M + Fs0, and a negative dF works the same way.
        per_eq[phSulfide] += dF;
        per_eq[0] -= dF;
        // The sulfide takes its contents from the bulk, and the melt is then rebuilt as that bulk
        // less the whole sulfide. Both therefore share one source, and the melt left by the trials
        // is replaced.
        CalculateMineralComposition(Current_Assemblage, phSulfide, MinCompParam[phSulfide], bulk);
        const TAnalysis sulfide = PhaseEntry(Current_Assemblage, sulfideName);
        TAnalysis melt = bulk;
        melt.Name = Current_Assemblage.Name + "_melt";
        MixAnalyses(sulfide, sulfide, melt, 0, per_eq[phSulfide], per_eq[0] + per_eq[phSulfide], true);
        StoreMelt(melt);
        if (per_eq[phSulfide] > 0) {
            SetPhaseAnalysis(Phenocryst_Assemblage, sulfide, sulfideName);
            MinCompParam_Phenocr[phSulfide] = MinCompParam[phSulfide];
            Crystallised[phSulfide] = true;
            MineralInvolvedCurrent[phSulfide] = true;
        }
        if (redissolving && per_eq[phSulfide] == 0) MineralInvolvedCurrent[phSulfide] = false;
        const double frac = Mineral_Options[phSulfide].Frac_Percent;
        if (per_eq[phSulfide] > Fs0 && frac > 0) {
            // Only the growth of this step is fractionated; sulfide held before stays. With Fs0 =
            // 0.01, 0.014 now and a fraction of 0.5, 0.002 moves to the cumulate and 0.012
            // remains.
            const double moved = (per_eq[phSulfide] - Fs0) * frac;
            per_eq[phSulfide] -= moved;
            if (per[phSulfide] <= 0) {
                SetPhaseAnalysis(Cumulative_Assemblage, sulfide, sulfideName);
            } else {
                TAnalysis cumulate = PhaseEntry(Cumulative_Assemblage, sulfideName);
                MixAnalyses(sulfide, sulfide, cumulate, moved, 0, per[phSulfide], true);
                SetPhaseAnalysis(Cumulative_Assemblage, cumulate, sulfideName);
            }
            // Raised only after the mix above, which needs the cumulate's mass as it was before
            // this addition.
            per[phSulfide] += moved;
        }
    }

    if (initial && (Calc_Param.Sulfide_saturated || StartOversaturated_Sulfide)) {
        Crystallised[phSulfide] = true;
        MineralInvolvedCurrent[phSulfide] = true;
        GetPhaseComposition(Current_Assemblage, phSulfide, MinCompParam[phSulfide]);
        // The sulfide comes from the melt it is in equilibrium with.
        const TAnalysis source = MeltAnalysis();
        CalculateMineralComposition(Current_Assemblage, phSulfide, MinCompParam[phSulfide], source);
        SetPhaseAnalysis(Phenocryst_Assemblage, PhaseEntry(Current_Assemblage, sulfideName), sulfideName);
        MinCompParam_Phenocr[phSulfide] = MinCompParam[phSulfide];
    }

    // A sulfide that took more iron than the melt holds is no result: the
    // analysis stops before the step is booked.
    CheckMeltContents();

    if (!initial) {
        const std::string what = forming       ? "MagmaComp check after CheckSaturation.Sulfide.Forming; CMN "
                                 : redissolving ? "MagmaComp check after CheckSaturation.Sulfide.Dissolving; CMN "
                                                : "MagmaComp check after CheckSaturation.Sulfide.Initialisation; CMN ";
        DeveloperMagmaCheck(what + std::string(Phase_ShortNames[CurrentMineralNumber]));
    }
}

}  // namespace klv
