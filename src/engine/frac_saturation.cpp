// Saturation of the melt in fluid, sulfide, sulfate, zircon and apatite: the
// driver, and the sulfate, zircon and apatite steps. Each of the three asks
// its saturation model for the saturation value of one element of the melt
// (sulfate S+, Zr, P), forms the phase from an oversaturated melt by a mass
// balance on the bulk of melt and held crystals, redissolves held crystals
// into an undersaturated melt, cuts an oversaturated starting melt back to
// saturation and moves the fractionated share of new crystals to the cumulate.

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/assemblage.h"
#include "core/mole_conversions.h"
#include "core/number_utils.h"
#include "engine/frac_thread.h"

namespace klv {

namespace {

constexpr int tZr = 14;
constexpr char CR = '\r';

// One member of the family.
struct TMember {
    // Index of the phase in per_eq, Phase_Names, MinCompParam and the other per-phase arrays;
    // index 0 of per_eq is the melt.
    int Phase;
    TModel* Model;
    double Pressure;  // as the model takes it
    // Returns a reference so that one accessor serves both to read the element and to set it to
    // saturation.
    double& (*X)(TAnalysis&);
    std::string_view CopyName;
    std::string_view StartName;
    std::string_view BulkName;
    // Both check texts end in "CMN " because BookMember appends the short name of the current
    // mineral to them.
    std::string_view CheckForming;
    std::string_view CheckDissolving;
};

double& SulfateSulfur(TAnalysis& a) { return a.Volatiles[vSplus].value; }
double& Zirconium(TAnalysis& a) { return a.Trace_elements[tZr].value; }
double& Phosphorus(TAnalysis& a) { return a.Val[oP2O5]; }
// The accessors take a non-const analysis; the value is returned as a copy, so the const analysis
// is not written to.
double XOf(const TMember& m, const TAnalysis& a) { return m.X(const_cast<TAnalysis&>(a)); }

// The state of one call of a member.
struct TMemberStep {
    TAnalysis E;     // the phase at entry
    TAnalysis Bulk;  // melt and held phase at entry
    // Amount of melt, amount of held crystals and the element's value in the melt, all as they
    // stood at entry. They stay fixed through the step, since each trial amount is worked out from
    // them.
    double M = 0, F0 = 0, X0 = 0;
    bool forming = false, redissolving = false;
    // Change in the held amount, counted from F0 and not from the previous cycle: positive for
    // crystals formed, negative for crystals redissolved.
    double dF = 0;
};

TMemberStep BeginMember(TFracThread& t, const TMember& m) {
    TMemberStep s;
    const std::string phase(Phase_Names[m.Phase]);
    s.M = t.per_eq[0];
    s.F0 = t.per_eq[m.Phase];
    // With nothing held, a blank analysis stands in for the phase; its weight in the mix below is
    // then F0 = 0.
    s.E = s.F0 > 0 ? TFracThread::PhaseEntry(t.Phenocryst_Assemblage, phase) : NewAnalysis(phase, m.StartName);
    s.E.Phase = phase;
    s.Bulk = t.MeltAnalysis();
    // Must be read before MixAnalyses: here Bulk is still the plain melt, while afterwards it
    // includes the held crystals and would give a wrong excess.
    s.X0 = XOf(m, s.Bulk);
    s.Bulk.Name = m.BulkName;
    MixAnalyses(s.E, s.E, s.Bulk, s.F0, 0, s.M, true);
    // Runs after the mix, so whatever is taken out of E here is still counted in Bulk.
    if (s.F0 > 0) t.RemoveUnmodelledTraces(s.E, m.Phase);
    return s;
}

// The trial melt less an amount of Y (mixing only).
void TrialMeltLess(TFracThread& t, TAssemblage& trial, const TMemberStep& s, const TAnalysis& Y, double amount,
                   int Phase) {
    // Starts from the bulk each time, so trial amounts do not pile up. With M = 0.9, 0.1 held and
    // amount = -0.02, 0.08 of Y is taken from 1.0 and 0.92 of melt remains. This needs
    // per_eq[Phase] to be still the entry amount, so it has to run before BookMember changes it.
    TAnalysis melt = s.Bulk;
    melt.Name = trial.Name + "_melt";
    melt.Phase = Phase_Names[phMelt];
    MixAnalyses(s.E, Y, melt, 0, t.per_eq[Phase] + amount, s.M + t.per_eq[Phase], true);
    trial.Data[static_cast<std::size_t>(t.MeltIndexIn(trial))] = melt;
}

// The end of a member's call: the amount booked, the phase and the melt from
// the bulk, the fractionated share to the cumulate.
void BookMember(TFracThread& t, const TMember& m, const TMemberStep& s, bool initial) {
    const int i = m.Phase;
    const std::string phase(Phase_Names[i]);
    if (s.forming || s.redissolving) {
        // What the phase gains the melt loses, so the sum of the two stays M + F0, the mass that
        // Bulk stands for and that the mix below relies on.
        t.per_eq[i] += s.dF;
        t.per_eq[0] -= s.dF;
        // The crystals are recalculated against the bulk for the booked amount, and the melt is
        // then what remains of the bulk without them. The trial compositions stored earlier are
        // thus replaced by a pair that closes the balance.
        t.CalculateMineralComposition(t.Current_Assemblage, i, t.MinCompParam[i], s.Bulk);
        const TAnalysis crystals = TFracThread::PhaseEntry(t.Current_Assemblage, phase);
        TAnalysis melt = s.Bulk;
        melt.Name = t.Current_Assemblage.Name + "_melt";
        MixAnalyses(crystals, crystals, melt, 0, t.per_eq[i], t.per_eq[0] + t.per_eq[i], true);
        t.StoreMelt(melt);
        if (t.per_eq[i] > 0) {
            SetPhaseAnalysis(t.Phenocryst_Assemblage, crystals, phase);
            t.MinCompParam_Phenocr[i] = t.MinCompParam[i];
        }
        const double frac = t.Mineral_Options[i].Frac_Percent;
        // Only growth is fractionated; crystals held at entry stay with the melt. Frac_Percent is
        // applied as a fraction: with F0 = 0.02, per_eq = 0.05 and 0.5, moved is 0.015 and 0.035
        // stays held. This comes after the melt is stored, because the melt balance needs the full
        // amount.
        if (t.per_eq[i] > s.F0 && frac > 0) {
            const double moved = (t.per_eq[i] - s.F0) * frac;
            t.per_eq[i] -= moved;
            // An empty cumulate takes the crystals' analysis as it is; otherwise old and new are
            // mixed by weight.
            if (t.per[i] <= 0) {
                SetPhaseAnalysis(t.Cumulative_Assemblage, crystals, phase);
            } else {
                TAnalysis cumulate = TFracThread::PhaseEntry(t.Cumulative_Assemblage, phase);
                MixAnalyses(crystals, crystals, cumulate, moved, 0, t.per[i], true);
                SetPhaseAnalysis(t.Cumulative_Assemblage, cumulate, phase);
            }
            // Added only after the mix, which needs the cumulate's old amount as its weight.
            t.per[i] += moved;
            t.Crystallised[i] = true;
            t.MineralInvolvedCurrent[i] = true;
        }
        // F0 > 0 also covers a phase that has just dissolved completely: it did take part in this
        // step.
        if (t.per_eq[i] > 0 || s.F0 > 0) {
            t.Crystallised[i] = true;
            t.MineralInvolvedCurrent[i] = true;
        }
    }
    // Must follow the block above, which sets the flag whenever F0 > 0. The exact test against
    // zero works because a capped dF is precisely -per_eq[i], so the sum is zero without rounding.
    if (s.redissolving && t.per_eq[i] == 0) t.MineralInvolvedCurrent[i] = false;
    if (!initial)
        t.DeveloperMagmaCheck(std::string(s.forming ? m.CheckForming : m.CheckDissolving) +
                              std::string(Phase_ShortNames[t.CurrentMineralNumber]));
}

double TemperatureTolerance(const TFracThread& t) {
    const TModel* model = Calc_Fractionation_Models[t.CurrentMineralNumber];
    const double taccur = model ? model->Taccur : 0.0;
    // Three times the model's own accuracy, with 0.003 as the floor: 0.01 gives 0.03, while 0.0005
    // or a missing model gives 0.003.
    return taccur < 0.001 ? 0.003 : 3 * taccur;
}

}  // namespace

TModel& TFracThread::RequireSaturationModel(TModel* Model, std::string_view Role) {
    if (Model == nullptr)
        RaiseFatalError("No model of " + std::string(Role) + " is chosen. Called from CheckSaturation." + CR +
                        "Calculation aborted.");
    return *Model;
}

void TFracThread::RenormaliseAnalysis(TAnalysis& Analysis) {
    // atom_wt, sum100 with no volatile held, wt_atom: in one pass.
    Conversions().Renormalise(Analysis);
}

// ---------------------------------------------------------------------------
// The driver

void TFracThread::SettleMelt() {
    // Always settled anew: Tmax on a melt that nothing changed does not give
    // back the same bits, since its redox loop stops within its tolerance.
    GetTCorrections(Current_Assemblage);
    Tmax(false);
    RenormaliseMelt();
}

bool TFracThread::CheckSaturation(bool initial) {
    TMoleConversions& conv = Conversions();
    auto settle = [this]() { SettleMelt(); };
    if (!initial) settle();
    // H2O and CO2 are noted before Do_Fluid can change the melt, so that the second fluid pass
    // below can put them back.
    const double H0 = conv.getH_for_H2O(MeltAnalysis(), Phase_Names[phMelt]);
    const double C0 = MeltAnalysis().Volatiles[vCplus].value;
    bool result = false;
    CotecticNoticeShown = CotecticDebugShown = false;
    const std::string cmn(Phase_ShortNames[CurrentMineralNumber]);

    Do_Fluid(initial, result);
    // A stop leaves at once, with the sulfur, apatite and zircon steps not run and the melt not
    // settled again.
    if (StopFlag) return result;
    if (!initial) DeveloperMagmaCheck("MagmaComp check 1 after CheckSaturation.Fluid; CMN " + cmn);

    Do_Sulfide(initial);
    // Each step changes the melt, so it is settled again before the next step tests its
    // saturation.
    settle();
    DoSulfate(initial);
    settle();

    if (initial && (Calc_Param.H2Osaturated || StartOversaturated_Fluid) &&
        (Calc_Param.Sulfide_saturated || StartOversaturated_Sulfide || StartOversaturated_Sulfate)) {
        // Volatiles that an option set are set again; a melt that gave its
        // excess off to a fluid keeps melt and fluid as they are, and the fluid
        // is brought into equilibrium with the melt that sulfur left.
        if (Calc_Param.H2Osaturated || Calc_Param.H2OCotectic) {
            TAnalysis& melt = MeltAnalysis();
            conv.changeH2Ocontent(H0, melt, Phase_Names[phMelt]);
            conv.changeCO2content(C0, melt);
        }
        Do_Fluid(initial, result);
        if (StopFlag) return result;
    }

    // Apatite goes first, so zircon is tested on the melt that apatite left. Each runs only if its
    // phase has a fractionation model; the saturation model is a separate setting that the step
    // itself demands.
    if (Calc_Fractionation_Models[phApatite] != nullptr) DoApatite(initial);
    if (Calc_Fractionation_Models[phZircon] != nullptr) DoZircon(initial);
    settle();
    return result;
}

// ---------------------------------------------------------------------------
// Sulfate and zircon: cycles until the melt settles

namespace {

struct TCycleMember {
    TMember Member;
    bool Sulfate;  // sulfate re-splits the melt's redox; zircon leaves it as mixed
};

void CycleMember(TFracThread& t, const TCycleMember& c, bool initial) {
    const TMember& m = c.Member;
    const int i = m.Phase;
    const int CMN = t.CurrentMineralNumber;
    // Taken once at entry: the saturation model gets this same temperature in each cycle, although
    // Tmax may move Temperature meanwhile.
    const double T = t.Temperature[CMN];
    TMoleConversions& conv = TFracThread::Conversions();
    auto saturation = [&](const TAssemblage& a) {
        double x = 0;
        m.Model->getMeltS(a, T, m.Pressure, x);
        return x;
    };
    double Xsat = saturation(t.Current_Assemblage);
    const double Xm0 = XOf(m, t.MeltAnalysis());
    // Nothing to do for a melt exactly at saturation, or for an undersaturated one with no held
    // crystals to dissolve.
    if (!(Xm0 > Xsat || (t.per_eq[i] > 0 && Xm0 < Xsat))) return;

    TAnalysis meltCopy = t.MeltAnalysis();
    meltCopy.Name = m.CopyName;
    const double Ttol = TemperatureTolerance(t);
    TMemberStep s = BeginMember(t, m);
    const double acc = Calc_Param.Fe3accuracy;

    // The debug text after the loop spells out 21, so the two have to be changed together.
    constexpr int MaxCycles = 21;
    int cycles = 0;
    TAssemblage trial;
    TAnalysis D = s.E;
    double param = 0;
    for (;;) {
        t.StepStartTemperature = t.Temperature;
        // A copy, not a reference: the melt is overwritten below and the test for settling
        // compares against this state.
        const TAnalysis before = t.MeltAnalysis();
        // A fresh copy each cycle, so the trial edits leave Current_Assemblage alone until the
        // result is stored.
        CopyAssemblage(trial, t.Current_Assemblage);
        Xsat = saturation(trial);
        const double Xm = XOf(m, t.MeltAnalysis());
        auto trialMelt = [&]() -> TAnalysis& { return trial.Data[static_cast<std::size_t>(t.MeltIndexIn(trial))]; };
        bool changed = false;
        if (Xm < Xsat && s.F0 > 0) {
            // Crystals formed in an earlier cycle and the melt has now swung below saturation.
            // Stopping keeps the last dF instead of switching between forming and dissolving; the
            // branch below does the same the other way round.
            if (s.forming) break;
            s.redissolving = true;
            const double excess = s.X0 - Xsat;
            // Solves (M * X0 - dF * XE) / (M - dF) = Xsat for dF, XE being the value in the
            // crystals. With M = 0.8, X0 = 1, Xsat = 2 and XE = 42, dF = -0.8 / 40 = -0.02: that
            // much dissolves.
            s.dF = excess * s.M / (XOf(m, s.E) - Xsat);
            // No more can dissolve than is held. With 0.01 held, the -0.02 above becomes -0.01 and
            // the melt stays undersaturated.
            if (std::fabs(s.dF) > t.per_eq[i]) s.dF = -t.per_eq[i];
            TrialMeltLess(t, trial, s, s.E, s.dF, i);
            if (c.Sulfate) {
                t.GetFe2Fe3_S6(trial, CMN, false);
                TFracThread::RenormaliseAnalysis(trialMelt());
            }
            changed = true;
        }
        if (Xm > Xsat && !initial) {
            if (s.redissolving) break;
            s.forming = true;
            const double excess = s.X0 - Xsat;
            // The trial melt is set to saturation first, because the crystals' composition D is
            // wanted in equilibrium with the saturated melt and not with the oversaturated one.
            m.X(trialMelt()) = Xsat;
            if (c.Sulfate) t.GetFe2Fe3_S6(trial, CMN, false);
            TAnalysis& tm = trialMelt();
            conv.atom_wt(tm);
            if (c.Sulfate)
                conv.sum100(tm, "N/A", tm.Volatiles[vSminus].value + tm.Volatiles[vSplus].value, Sum100_Sulfide);
            else
                conv.sum100(tm, "N/A", Zirconium(tm), Sum100_Zircon);
            conv.wt_atom(tm);
            t.GetPhaseComposition(trial, i, param);
            // If the phase is not found in the trial, D keeps its last value, which at the start
            // is the entry composition.
            if (const int k = GetPhaseIndex(trial, Phase_Names[i]); k >= 0) D = trial.Data[static_cast<std::size_t>(k)];
            // New crystals and held ones all take composition D, so the balance is M * X0 + F0 *
            // XE = (F0 + dF) * XD + (M - dF) * Xsat. With M = 0.8, F0 = 0.1, X0 = 3, Xsat = 2, XE
            // = 41 and XD = 42, dF = (0.8 - 0.1) / 40 = 0.0175.
            s.dF = (excess * s.M + (XOf(m, s.E) - XOf(m, D)) * s.F0) / (XOf(m, D) - Xsat);
            TrialMeltLess(t, trial, s, D, s.dF, i);
            if (c.Sulfate) {
                t.GetFe2Fe3_S6(trial, CMN, false);
                TFracThread::RenormaliseAnalysis(trialMelt());
            }
            changed = true;
        }
        if (Xm > Xsat && initial) {
            TAnalysis& melt = t.MeltAnalysis();
            // A starting melt is cut back without forming crystals: the excess is dropped, neither
            // flag is set here and this branch gives BookMember nothing to book.
            m.X(melt) = Xsat;
            conv.Calculate_O_atomic(melt, c.Sulfate ? "DoSulfate" : "DoZircon", 0, true);
            t.RenormaliseMelt();
            if (c.Sulfate)
                t.StartOversaturated_Sulfate = true;
            else
                t.StartOversaturated_Zircon = true;
        }
        if (changed) {
            // Dissolving crystals keep their entry composition; forming ones take the new
            // equilibrium composition.
            SetPhaseAnalysis(t.Current_Assemblage, s.forming ? D : s.E, Phase_Names[i]);
            t.StoreMelt(trialMelt());
        }
        t.GetTCorrections(t.Current_Assemblage);
        t.Tmax(false);
        t.RenormaliseMelt();
        ++cycles;

        const TAnalysis& after = t.MeltAnalysis();
        bool settled;
        // Sulfate waits for temperature, ferric iron and both sulfur species to come to rest, as
        // its redox split links them; zircon needs only a steady Zr.
        if (c.Sulfate)
            settled = std::fabs(t.Temperature[CMN] - t.StepStartTemperature[CMN]) <= Ttol &&
                      std::fabs(after.Val[oFe2O3] - before.Val[oFe2O3]) <= 5 * acc &&
                      std::fabs(after.Volatiles[vSminus].value - before.Volatiles[vSminus].value) <= 20 * acc &&
                      std::fabs(after.Volatiles[vSplus].value - before.Volatiles[vSplus].value) <= 2 * acc;
        else
            settled = std::fabs(after.Trace_elements[tZr].value - before.Trace_elements[tZr].value) <= acc;
        if (settled || cycles >= MaxCycles || t.Terminated()) break;
    }
    if (cycles >= MaxCycles && DeveloperMode) {
        t.NewLine = std::string(c.Sulfate ? "Exit from CheckSaturation sulfate loop by the number of cycles (21), melt % =, "
                                          : "Exit from CheckSaturation zircon loop by the number of cycles (21), melt % =, ") +
                    FloatToStr(t.per_eq[0] * 100);
        if (c.Sulfate) t.NewLine += ",Liquidus Mineral:," + std::string(Phase_Names[CMN]);
        t.AddLineToDebugOutput();
    }
    BookMember(t, m, s, initial);
}

}  // namespace

void TFracThread::DoSulfate(bool initial) {
    {
        const TAnalysis& melt = MeltAnalysis();
        // Leaves only if both species are absent: a melt whose sulfur is all S- still goes on to
        // the saturation test.
        if (melt.Volatiles[vSminus].value <= 0 && melt.Volatiles[vSplus].value <= 0) return;
    }
    // Asked for after the early return, so a melt without sulfur needs no sulfate model.
    TModel& model = RequireSaturationModel(Calc_Param.ModFor_SO3_Saturation, "sulfate saturation");
    // This model takes the pressure divided by 1000, so 2000 goes in as 2; zircon and apatite pass
    // the assemblage's value unchanged.
    const TCycleMember c{{phSulfate, &model, Current_Assemblage.Parameters.pressure.value / 1000, &SulfateSulfur,
                          "Saturation_Calc_Analysis for sulphate", "Sulfate_Start", "Bulk for sulfate",
                          "MagmaComp check after CheckSaturation.Sulfate; forming; CMN ",
                          "MagmaComp check after CheckSaturation.Sulfate; dissolving; CMN "},
                         true};
    CycleMember(*this, c, initial);
}

void TFracThread::DoZircon(bool initial) {
    if (MeltAnalysis().Trace_elements[tZr].value <= 0) return;
    TModel& model = RequireSaturationModel(Calc_Param.ModFor_Zr_Saturation, "zircon saturation");
    const TCycleMember c{{phZircon, &model, Current_Assemblage.Parameters.pressure.value, &Zirconium,
                          "Saturation_Calc_Analysis for zircon", "zircon_Start", "Bulk for zircon",
                          "MagmaComp check after CheckSaturation.Zircon; forming; CMN ",
                          "MagmaComp check after CheckSaturation.Zircon; dissolving; CMN "},
                         false};
    CycleMember(*this, c, initial);
}

// ---------------------------------------------------------------------------
// Apatite: one pass with a refined amount

void TFracThread::DoApatite(bool initial) {
    if (MeltAnalysis().Val[oP2O5] <= 0) return;
    TModel& model = RequireSaturationModel(Calc_Param.ModFor_Ap_Saturation, "apatite saturation");
    const TMember m{phApatite,
                    &model,
                    Current_Assemblage.Parameters.pressure.value,
                    &Phosphorus,
                    "Saturation_Calc_Analysis for Apatite",
                    "Apatite_Start",
                    "Bulk for Apatite",
                    "MagmaComp check after CheckSaturation.Zircon; forming; CMN ",
                    "MagmaComp check after CheckSaturation.Zircon; dissolving; CMN "};
    const int i = phApatite;
    const double T = Temperature[CurrentMineralNumber];
    TMoleConversions& conv = Conversions();
    auto saturation = [&](const TAssemblage& a) {
        double x = 0;
        model.getMeltS(a, T, m.Pressure, x);
        return x;
    };
    double Xsat = saturation(Current_Assemblage);
    const double Xm = MeltAnalysis().Val[oP2O5];
    if (!(Xm > Xsat || (per_eq[i] > 0 && Xm < Xsat))) return;

    TMemberStep s = BeginMember(*this, m);
    TAssemblage trial;
    CopyAssemblage(trial, Current_Assemblage);
    Xsat = saturation(trial);
    auto trialMelt = [&]() -> TAnalysis& { return trial.Data[static_cast<std::size_t>(MeltIndexIn(trial))]; };
    TAnalysis D = s.E;
    double param = 0;
    // The trial melt at saturation, and D in equilibrium with it.
    auto atSaturation = [&]() {
        // Overwrites the trial melt, so each use that goes on to a new amount is followed by
        // TrialMeltLess, which rebuilds that melt from the bulk.
        TAnalysis& tm = trialMelt();
        tm.Val[oP2O5] = Xsat;
        conv.Calculate_O_atomic(tm, "Apatite", 0, true);
        conv.atom_wt(tm);
        conv.sum100(tm, "N/A", tm.Val[oP2O5], Sum100_Apatite);
        conv.wt_atom(tm);
        GetPhaseComposition(trial, i, param);
        if (const int k = GetPhaseIndex(trial, Phase_Names[i]); k >= 0) D = trial.Data[static_cast<std::size_t>(k)];
    };
    auto amountFor = [&](double excess) {
        // The same balance as for forming crystals in CycleMember, used here for dissolving too,
        // since held apatite is also brought to composition D.
        return (excess * s.M + (s.E.Val[oP2O5] - D.Val[oP2O5]) * s.F0) / (D.Val[oP2O5] - Xsat);
    };
    double f = 0;
    if (Xm < Xsat && s.F0 > 0) {
        s.redissolving = true;
        const double excess = s.X0 - Xsat;
        atSaturation();
        double amount = amountFor(excess);
        bool capped = false;
        if (std::fabs(amount) > per_eq[i]) {
            amount = -per_eq[i];
            capped = true;
        }
        TrialMeltLess(*this, trial, s, D, amount, i);
        // Saturation is asked again because the trial melt has changed; the refinement below then
        // works against this value without renewing it.
        Xsat = saturation(trial);
        f = amount;
        if (trialMelt().Val[oP2O5] < Xsat && !capped) {
            // Not enough dissolved: the amount grows by half a per cent a pass.
            for (int k = 1; k <= ApatiteRefinementMaxPasses; ++k) {
                atSaturation();
                // Grows from the first amount, not from the last pass: -0.02 becomes -0.0201, then
                // -0.0202. The passes end once the melt is above saturation, all held apatite is
                // used up or the pass limit is reached.
                f = amount * (1 + k / 200.0);
                if (std::fabs(f) > per_eq[i]) {
                    f = -per_eq[i];
                    capped = true;
                }
                TrialMeltLess(*this, trial, s, D, f, i);
                if (capped || trialMelt().Val[oP2O5] > Xsat) break;
            }
        } else if (trialMelt().Val[oP2O5] > Xsat) {
            atSaturation();
            // Too much dissolved: one step back by half a per cent, -0.02 to -0.0199, with no
            // further check.
            f = amount * (1 - 1 / 200.0);
            TrialMeltLess(*this, trial, s, D, f, i);
        }
    } else if (Xm > Xsat && !initial) {
        s.forming = true;
        const double excess = s.X0 - Xsat;
        atSaturation();
        const double amount = amountFor(excess);
        TrialMeltLess(*this, trial, s, D, amount, i);
        Xsat = saturation(trial);
        f = amount;
        const double left = trialMelt().Val[oP2O5];
        if (left != Xsat) {
            atSaturation();
            // A single correction towards saturation: 0.02 becomes 0.0201 if too much P2O5 is left
            // in the melt, 0.0199 if too little.
            f = amount * (left > Xsat ? 1 + 1 / 200.0 : 1 - 1 / 200.0);
            TrialMeltLess(*this, trial, s, D, f, i);
        }
    } else if (Xm > Xsat && initial) {
        TAnalysis& melt = MeltAnalysis();
        melt.Val[oP2O5] = Xsat;
        conv.Calculate_O_atomic(melt, "Apatite", 0, true);
        conv.atom_wt(melt);
        conv.sum100(melt, "N/A", melt.Val[oP2O5], Sum100_Apatite);
        conv.wt_atom(melt);
        StartOversaturated_Apatite = true;
    }
    if (s.forming || s.redissolving) {
        // D is stored for dissolving as well, unlike in CycleMember, because the amount was worked
        // out with D.
        SetPhaseAnalysis(Current_Assemblage, D, Phase_Names[i]);
        StoreMelt(trialMelt());
    }
    GetTCorrections(Current_Assemblage);
    Tmax(false);
    RenormaliseMelt();
    // BookMember reads the amount from s.dF, so the refined value has to be handed over first; it
    // is still 0 when a starting melt was only cut back.
    s.dF = f;
    BookMember(*this, m, s, initial);
}

}  // namespace klv
