/*
 * Does the chemistry shared by the liquidus workers: oxygen fugacity of the melt, water and
 * pressure corrections, the loop that settles iron and sulfur redox, and the uptake of minor
 * elements by one phase. RedoxLoop alternates fugacity, liquidus and iron ratio; get_LgfO2 leaves
 * its result in member fields, and the sulfur split reads dQFM from there. PartitionElements is a
 * separate step that fills a phase already in the assemblage from the melt and normalises it. Both
 * work in atom units, which the normalisation leaves only for a moment.
 */
#include "engine/mla_reverse_common.h"

#include <cmath>
#include <string>
#include <typeinfo>

#include "core/assemblage.h"
#include "core/exceptions.h"
#include "core/model_base.h"
#include "core/mole_conversions.h"
#include "core/number_utils.h"
#include "core/window_link.h"
#include "models/melt/cotectic_h2o.h"
#include "models/melt/fe_ratio.h"
#include "models/melt/fluid_saturation.h"
#include "models/melt/oxidation_state.h"
#include "models/melt/physical_properties.h"

namespace klv {

namespace {
std::unique_ptr<TModel> MakeDanyushevsky2001H2O() { return std::make_unique<TModelH2O_Danyushevsky2001>(); }
}  // namespace

TCotecticH2OModelMaker CotecticH2OModelMaker = MakeDanyushevsky2001H2O;

namespace {

constexpr char CR = '\r';
// SaturationPhaseParameter sums from tLa to tLu, so entries 21 to 34 must stay one unbroken run.
constexpr int tNi = 7, tSr = 12, tZr = 14, tBa = 20, tLa = 21, tLu = 34, tHf = 35;
constexpr std::string_view FatalTraceModelName = "Ding et al 2023";

double& Vol(TAnalysis& a, int v) { return a.Volatiles[v].value; }
double Vol(const TAnalysis& a, int v) { return a.Volatiles[v].value; }
double& Tr(TAnalysis& a, int t) { return a.Trace_elements[t].value; }
double Tr(const TAnalysis& a, int t) { return a.Trace_elements[t].value; }

// Gives null when there is no buffer list or the entry found is not a TBufferModel; get_LgfO2
// makes a fatal error of that.
const TBufferModel* FindBuffer(std::string_view Name) {
    if (!BufferModels) return nullptr;
    return dynamic_cast<const TBufferModel*>(BufferModels->getItem(Name));
}

}  // namespace

// Adds to each H the mass of the oxygen it brings along. With 1.008 for H, half an O and 16 for O
// the factor is 9.008, so H = 0.2 gives 1.8 wt%.
double MeltH2OWtPercent(double H) { return H * (Volatile_AtWt[vH] + Volatile_Oxygen[vH] * Volatile_AtWt[vO]); }

// Names are compared letter by letter, so spacing counts, as in the two blanks before (CO2). A
// name without a row gets the pure-water model. The table holds literals, so the returned view
// stays valid.
std::string_view FluidModelNameFor(std::string_view SaturationModelName) {
    struct Pair {
        std::string_view saturation, fluid;
    };
    static constexpr Pair table[] = {
        {"Newman & Lowenstern 2002", "VolatileCalc 2002"},
        {"Holloway & Blank 1994 (H2O)", "Pure H2O"},
        {"Holloway & Blank 1994", "Holloway & Blank 1994"},
        {"Iacono-Marziano et al. 2012", "Iacono-Marziano et al. 2012"},
        {"Dixon 1997", "Dixon 1997"},
        {"Allison et al. 2019", "Allison et al. 2019"},
        {"Hughes et al. 2024", "Hughes et al. 2024"},
        {"Dixon et al. 1995", "Dixon et al. 1995"},
        {"Shishkina et al. 2014  (CO2)", "Pure CO2"},
    };
    for (const Pair& p : table)
        if (p.saturation == SaturationModelName) return p.fluid;
    return "Pure H2O";
}

// ---- channel -----------------------------------------------------------------------

void TLiquidusWorker::AddLineToOutput() { WindowLink().AddLineToOutput(NewLine); }
void TLiquidusWorker::AddLineToDebugOutput() { WindowLink().AddLineToDebugOutput(NewLine); }
void TLiquidusWorker::ShowLineMessage() { WindowLink().ShowLineMessage(NewLine); }

TMoleConversions& TLiquidusWorker::Conversions() {
    if (MoleConversions == nullptr) RaiseFatalError("The analysis converter has not been created");
    return *MoleConversions;
}

TOxidationState& TLiquidusWorker::OxidationEngine() {
    if (OxidationState == nullptr) RaiseFatalError("The oxidation-state engine has not been created");
    return *OxidationState;
}

int TLiquidusWorker::MeltIndexIn(const TAssemblage& Assemblage) const {
    return MeltIndexAt(Assemblage, melt_index);
}

TAnalysis& TLiquidusWorker::MeltOf(TAssemblage& Assemblage) const {
    return Assemblage.Data[static_cast<std::size_t>(MeltIndexIn(Assemblage))];
}

// Expects atom units and returns them: the sum to 100 is made by weight, so the analysis goes
// there and back.
void TLiquidusWorker::NormaliseAnalysis(TAnalysis& Analysis) {
    TMoleConversions& c = Conversions();
    c.atom_wt(Analysis);
    c.sum100(Analysis, "N/A", 0, Sum100_None);
    c.wt_atom(Analysis);
}

void TLiquidusWorker::FitPressureToFluidModel(TAssemblage& Assemblage) {
    // A null pointer or a model of another class fails this cast, and the pressure stays as it is.
    const auto* fluid = dynamic_cast<const TModel_FluidSaturation*>(Calc_Param.ModFor_Fluid_Saturation);
    if (fluid == nullptr) return;
    double& P = Assemblage.Parameters.pressure.value;
    if (fluid->P_model_min > P * 1000)
        P = fluid->P_model_min / 1000;
    else if (P * 1000 > fluid->P_model_max)
        P = fluid->P_model_max / 1000;
}

// ---- lg fO2 ------------------------------------------------------------------------

void TLiquidusWorker::get_LgfO2(TAnalysis Melt, double T) {
    // The pressure is that of Current_Assemblage, not an argument, so it has to be set there
    // before the call. Melt arrives as a copy, so the redox engine cannot alter the caller's
    // analysis.
    const double P = Current_Assemblage.Parameters.pressure.value;
    const TFugacity_control& f = Calc_Param.fugacity;
    // With a buffer the fugacity follows from temperature, pressure and shift alone. Without one
    // it is worked out from the melt's own iron, which needs both FeO and Fe2O3 to be present.
    if (f.buffer) {
        if (!f.NBuf)
            RaiseFatalError("No oxygen buffer is chosen for the melt. Called from " + std::string(LgfO2Caller()) + CR +
                            "Calculation aborted.");
        Current_LgfO2 = f.NBuf->getLgfO2FromBuffer(f.BufShift, T, P);
    } else {
        if (Melt.Val[oFe2O3] == 0 || Melt.Val[oFeO] == 0)
            RaiseFatalError("Concentrations of either FeO or Fe2O3 are 0. Oxidation state cannot be calculated. "
                            "Called from " +
                            std::string(LgfO2Caller()) + CR + "Calculation aborted.");
        TOxidationState& redox = OxidationEngine();
        redox.SumFO2Calc(Melt, Calc_Param);
        Current_LgfO2 = redox.FO2Calc(Melt, T, Calc_Param, P);
    }
    // Both offsets are taken against unshifted buffers. dNNO refers to whatever ReferenceBuffer
    // names, so that need not be NNO; dQFM is fixed to QFM because RedoxLoop passes it to
    // SRatCalc. A fugacity of -8.0 where QFM lies at -8.5 gives dQFM = 0.5.
    const TBufferModel* reference = FindBuffer(Calc_Options.ReferenceBuffer);
    if (!reference)
        RaiseFatalError("The reference oxygen buffer \"" + Calc_Options.ReferenceBuffer + "\" is not known. Called from " +
                        std::string(LgfO2Caller()) + CR + "Calculation aborted.");
    const TBufferModel* qfm = FindBuffer("QFM");
    if (!qfm)
        RaiseFatalError("The oxygen buffer \"QFM\" is not known. Called from " + std::string(LgfO2Caller()) + CR +
                        "Calculation aborted.");
    dNNO = Current_LgfO2 - reference->getLgfO2FromBuffer(0, T, P);
    dQFM = Current_LgfO2 - qfm->getLgfO2FromBuffer(0, T, P);
}

// ---- corrections -----------------------------------------------------------------------

void TLiquidusWorker::GetTCorrections(const TAssemblage& Assemblage) {
    const TAnalysis& melt = Assemblage.Data[static_cast<std::size_t>(MeltIndexIn(Assemblage))];
    const double H2O = MeltH2OWtPercent(Vol(melt, vH));
    // Pressure counts from 1, so a value of 1 gives no correction. At 2001 dP is 2, and a
    // coefficient of 5 yields dT_P = 10.
    const double dP = (Assemblage.Parameters.pressure.value - 1) / 1000;
    const TSetOfMineralOptions& options = CorrectionOptions();
    for (int i = 1; i <= MineralsNo; ++i) {
        // A skipped phase keeps the values it had, whereas a correction that is switched off is
        // set to 0 below.
        if (IsSaturationPhase(i) || !CorrectionsFor(i)) continue;
        const TMineralOptions& o = options[i];
        dT_H2O[i] = (o.H2O_correction && H2O > 0 && H2OCorrectionApplies(i))
                        ? H2OTemperatureCorrection(H2O, i, options)
                        : 0.0;
        dT_P[i] = (o.Pressure_correction && PressureCorrectionApplies(i)) ? o.Pressure_correction_coeff * dP : 0.0;
    }
}

// ---- redox loop --------------------------------------------------------------------------

void TLiquidusWorker::InconsistentModels(std::string_view Name, bool FinalPeriod) {
    RaiseFatalError("Inconsistent set of models for " + std::string(Name) + ". Called from GetFe2Fe3_S6. " + CR +
                    "Calculation aborted. Please report this error to Kelvatun Support" + (FinalPeriod ? "." : ""));
}

// Seeks iron and sulfur states that agree with the temperature they themselves influence. Each
// pass takes the fugacity at the present temperature, moves sulfur towards its split, computes the
// liquidus again and resets the iron ratio. It ends when Fe2O3 and both sulfur species change by
// less than Fe3accuracy, or after RedoxMaxPasses. A liquidus call that returns false leaves at
// once, with the melt as far as it got.
void TLiquidusWorker::RedoxLoop(TAssemblage& Assemblage, int i, bool Exchange) {
    const double acc = Calc_Param.Fe3accuracy;
    const double P = Assemblage.Parameters.pressure.value;
    if (!GuardedLiquidus(Assemblage, i, true)) return;

    int n = 0;
    double Fe0 = 0, S2_0 = 0, S6_0 = 0;
    bool feOpen = false, s2Open = false, s6Open = false;
    do {
        {
            const TAnalysis& melt = MeltOf(Assemblage);
            Fe0 = melt.Val[oFe2O3];
            S2_0 = Vol(melt, vSminus);
            S6_0 = Vol(melt, vSplus);
        }
        get_LgfO2(MeltOf(Assemblage), IterationT(i));
        TAnalysis& melt = MeltOf(Assemblage);
        if (Vol(melt, vSminus) > 0 || Vol(melt, vSplus) > 0) {
            double X2 = 0;
            const double X6 = OxidationEngine().SRatCalc(melt, dQFM, IterationT(i), P, Calc_Param, X2);
            // -1 marks a failed split. The shares must add up to exactly 1, without tolerance, and
            // a share that is not a number fails too.
            if (X6 == -1 || X6 + X2 != 1) throw ES6_failed(" ");
            const double Stot = Vol(melt, vSminus) + Vol(melt, vSplus);
            // A species below the accuracy is dropped and all sulfur put into the other in one go.
            // The starting values are overwritten as well, so the quarter step below lands exactly
            // on the end member.
            if (X2 * Stot < acc) {
                X2 = 0;
                S2_0 = 0;
                S6_0 = Stot;
            } else if (X6 * Stot < acc) {
                X2 = 1;
                S2_0 = Stot;
                S6_0 = 0;
            }
            // Only a quarter of the way is taken per pass, which damps the loop. From S2_0 = 0.04
            // with Stot = 0.05 and X2 = 0.4 the goal is 0.02 and the new value 0.035, leaving
            // 0.015 for vSplus.
            Vol(melt, vSminus) = S2_0 + (X2 * Stot - S2_0) / 4;
            Vol(melt, vSplus) = Stot - Vol(melt, vSminus);
            if (Exchange) {
                // Sulfide turning to sulfate gives up eight electrons, each reducing one ferric
                // iron: 0.001 more vSplus moves 0.008 from Fe2O3 to FeO. Total iron stays the
                // same.
                const double dS6 = Vol(melt, vSplus) - S6_0;
                melt.Val[oFe2O3] -= 8 * dS6;
                melt.Val[oFeO] += 8 * dS6;
            }
        }
        if (!GuardedLiquidus(Assemblage, i, false)) return;
        Feratio_Calc(Assemblage, Calc_Param, Calc_Param.fugacity.Fe3Fo ? IterationRawT(i) : IterationT(i));
        ++n;
        const TAnalysis& now = MeltOf(Assemblage);
        // The negated form makes a difference that is not a number count as open, so it is
        // reported below instead of passing for settled.
        feOpen = !(std::fabs(Fe0 - now.Val[oFe2O3]) < acc);
        s2Open = !(std::fabs(S2_0 - Vol(now, vSminus)) < acc);
        s6Open = !(std::fabs(S6_0 - Vol(now, vSplus)) < acc);
    } while ((feOpen || s2Open || s6Open) && n < RedoxMaxPasses);

    if (feOpen || s2Open || s6Open) {
        const TAnalysis& now = MeltOf(Assemblage);
        RedoxNotSettled(i, Fe0 - now.Val[oFe2O3], S2_0 - Vol(now, vSminus), S6_0 - Vol(now, vSplus), feOpen, s2Open);
    }
    // Iron and sulfur have changed their charge, so oxygen is recomputed before the last liquidus
    // call.
    Conversions().Calculate_O_atomic(MeltOf(Assemblage), "getFe2Fe3_S6 " + std::to_string(i), 0, true);
    GuardedLiquidus(Assemblage, i, false);
}

// ---- elements of a phase -------------------------------------------------------------------

void TLiquidusWorker::PartitionElements(TAssemblage& Assemblage, int ch, const TModel& Model,
                                        const TPartitionRules& Rules) {
    // Works in three stages. Minor elements are set as amounts per 100 g of phase, while the
    // budgets collect the oxygen, sulfur, hydrogen or metal that goes with them; one factor then
    // scales both to the mass of the host; last the partners join the host and the whole is
    // normalised.
    const std::string phase(Phase_Names[ch]);
    const bool sulfide = ch == phSulfide, fluid = ch == phFluid, sulfate = ch == phSulfate;
    const bool cationCarrier = !sulfide && !fluid;
    TMoleConversions& conv = Conversions();

    if (GetPhaseIndex(Assemblage, phase) < 0) {
        if (Rules.MLA)
            RaiseFatalError("Error in model " + Model.name + " for " + phase + ". Calculation Aborted." + CR +
                            "Please report this error to Kelvatun Support");
        RaiseFatalError("Error in the chosen model for " + phase + ". Calculation Aborted." + CR +
                        "Please report this error to Kelvatun Support");
    }
    // Looked up at each use because a trace model may rewrite the assemblage; keep no reference to
    // the phase across a get_Trace call.
    auto mineral = [&]() -> TAnalysis& {
        const int k = GetPhaseIndex(Assemblage, phase);
        if (k < 0) ThrowRangeError(k, 0, static_cast<long>(Assemblage.Data.size()) - 1);
        return Assemblage.Data[static_cast<std::size_t>(k)];
    };
    // The melt as it stands at entry (a trace model may rewrite the assemblage).
    const TAnalysis L = Assemblage.Data[static_cast<std::size_t>(MeltIndexIn(Assemblage))];
    const TMineralOptions& opts = Mineral_Options[ch];
    if (Rules.MLA) conv.RemoveTracesFromComposition(Model, Mineral_Options, mineral(), ch, TraceMethod_Kd);

    // H of an analysis as the rules count it.
    auto Hof = [&](const TAnalysis& a, std::string_view asPhase) {
        return Rules.MLA ? conv.getH_for_H2O(a, asPhase) : Vol(a, vH);
    };

    double BudgetO = 0, BudgetS = 0, BudgetH = 0, BudgetCation = 0, BudgetFe = 0;

    auto traceModel = [&](std::string_view Method, std::string_view Element) -> TModel& {
        TModel* tm = TraceModels ? TraceModels->getModelByNameShort(Method) : nullptr;
        if (!tm)
            RaiseFatalError("The method \"" + std::string(Method) + "\" chosen for " + std::string(Element) + " in " +
                            phase + " is neither \"Kd\" nor \"Model\" nor the short name of a trace-element model." +
                            CR + "Calculation Aborted.");
        return *tm;
    };
    // The message is cleared once reported, so the next element does not report it again. For one
    // named model, and only for volatiles under the MLA rules, it ends the calculation; the text
    // is copied first because clearing precedes the raise.
    auto notice = [&](TModel& tm, bool volatileElement) {
        if (tm.Error_Message.empty()) return;
        NewLine = tm.Error_Message + Rules.NoticeSuffix;
        AddLineToDebugOutput();
        if (Rules.MLA && volatileElement && tm.name == FatalTraceModelName) {
            const std::string text =
                tm.Error_Message + ".Calculation Aborted." + CR + "Please report this error to Kelvatun Support";
            tm.Error_Message.clear();
            RaiseFatalError(text);
        }
        tm.Error_Message.clear();
    };

    // ---- volatiles
    for (int v : Selected_Volatiles) {
        // Elements the phase model solves as majors belong to the host already and would be
        // counted twice here.
        if (Model.Majors_Set[FullElementOfVolatile(v)]) continue;
        const std::string& method = opts.TraceCalcMethod[ModelElementOfVolatile(v)];
        if (method == TraceMethod_Kd) {
            TAnalysis& M = mineral();
            const double D = LookupDValue(M.Volatiles[v].name, phase);
            const double melt = v == vH ? Hof(L, Phase_Names[phMelt]) : Vol(L, v);
            Vol(M, v) = melt * D;
            // The partner depends on the phase. In a sulfide, oxygen goes with iron and the rest
            // with sulfur; in a fluid, sulfide sulfur needs hydrogen and the rest oxygen;
            // elsewhere sulfide sulfur takes a metal. The vSplus of a sulfate phase is its own
            // major and adds no oxygen.
            if (sulfide) {
                if (v == vO)
                    BudgetFe = Vol(M, vO);
                else
                    BudgetS += Vol(M, v) * Volatile_Oxygen_Comp[v];
            } else if (fluid) {
                if (v == vSminus)
                    BudgetH += Vol(M, vSminus) * Volatile_Hydrogen[vSminus];
                else if (v == vH)
                    BudgetO += Hof(M, Phase_Names[phFluid]) * FluidVolatile_Oxygen[vH];
                else
                    BudgetO += Vol(M, v) * FluidVolatile_Oxygen[v];
            } else {
                if (v == vSminus)
                    BudgetCation = Vol(M, vSminus) / Mineral_SulfideRatio[ch];
                else if (!(v == vSplus && sulfate))
                    BudgetO += Vol(M, v) * Volatile_Oxygen[v];
            }
        } else if (method == TraceMethod_Model) {
            // The phase model has already put in the element and its partner. The partner is taken
            // out of the host while it sits in a budget, or it would weigh in both Mh and Mt; the
            // additions at the end return it in scaled form.
            TAnalysis& M = mineral();
            if (sulfide) {
                if (v == vO) {
                    BudgetFe += Vol(M, vO);
                    M.Val[oFeO] -= Vol(M, vO);
                } else {
                    const double s = Vol(M, v) * Volatile_Oxygen_Comp[v];
                    BudgetS += s;
                    Vol(M, vSminus) -= s;
                }
            } else if (fluid) {
                if (v == vSminus) {
                    const double h = Vol(M, vSminus) * Volatile_Hydrogen[vSminus];
                    BudgetH += h;
                    Vol(M, vH) -= h;
                } else {
                    const double o = Vol(M, v) * FluidVolatile_Oxygen[v];
                    BudgetO += o;
                    Vol(M, vO) -= o;
                }
            } else {
                if (v == vSminus) {
                    // The cations that the sulfide sulfur takes, by stoichiometry.
                    BudgetCation = Vol(M, vSminus) / Mineral_SulfideRatio[ch];
                    M.Val[Mineral_SulfideCation[ch]] -= BudgetCation;
                } else {
                    const double o = Vol(M, v) * Volatile_Oxygen[v];
                    BudgetO += o;
                    Vol(M, vO) -= o;
                }
            }
        } else {
            TModel& tm = traceModel(method, Volatile_Symbols[v]);
            double* anion = &BudgetO;
            if (sulfide)
                anion = v == vO ? &BudgetFe : &BudgetS;
            else if (fluid)
                anion = v == vSminus ? &BudgetH : &BudgetO;
            else if (!IsSaturationPhase(ch) && v == vSminus)
                anion = &BudgetCation;
            // The amount comes from L, so it does not depend on what earlier trace models did to
            // the melt.
            tm.get_Trace(Assemblage, Vol(L, v), Rules.TraceModelT, *anion, Volatile_Symbols[v], 0);
            notice(tm, true);
        }
    }

    // ---- trace elements
    for (int t : Selected_Traces) {
        if (Model.Majors_Set[FullElementOfTrace(t)]) continue;
        const std::string& method = opts.TraceCalcMethod[ModelElementOfTrace(t)];
        if (method == TraceMethod_Kd) {
            TAnalysis& M = mineral();
            Tr(M, t) = Tr(L, t) * LookupDValue(M.Trace_elements[t].name, phase);
            if (sulfide)
                BudgetS += Tr(M, t) * Trace_Oxygen_Comp[t];
            else
                BudgetO += Tr(M, t) * Trace_Oxygen[t];
        } else if (method == TraceMethod_Model) {
            TAnalysis& M = mineral();
            if (sulfide) {
                const double s = Tr(M, t) * Trace_Oxygen_Comp[t];
                BudgetS += s;
                Vol(M, vSminus) -= s;
            } else {
                const double o = Tr(M, t) * Trace_Oxygen[t];
                BudgetO += o;
                Vol(M, vO) -= o;
            }
        } else {
            TModel& tm = traceModel(method, Trace_Symbols[t]);
            tm.get_Trace(Assemblage, Tr(L, t), Rules.TraceModelT, sulfide ? BudgetS : BudgetO, Trace_Symbols[t], 0);
            notice(tm, false);
        }
    }

    TAnalysis& M = mineral();
    const bool ownH = Model.Majors_Set[FullElementOfVolatile(vH)];
    const bool ownC = Model.Majors_Set[FullElementOfVolatile(vCplus)];

    // ---- mass of the host
    double Mh = 0;
    // Mh weighs what the phase model itself supplied. H and C of a fluid belong here only when the
    // model solves them as majors; otherwise Mt takes them.
    for (int k = 1; k <= ElementsNo; ++k) Mh += M.Val[k] * Cation_AtWt[k];
    Mh += Vol(M, vO) * 16.0;
    if (sulfide) Mh += Vol(M, vSminus) * 32.06;
    if (fluid) {
        if (ownH) Mh += Vol(M, vH) * 1.008;
        if (ownC) Mh += Vol(M, vCplus) * 12.01;
    }
    if (sulfate) Mh += Vol(M, vSplus) * 32.06;

    // ---- mass of the taken-up part
    double Mt = 0;
    for (int t : Selected_Traces) Mt += Tr(M, t) * Trace_AtWt[t];
    for (int v : Selected_Volatiles) {
        // Oxygen itself is already in Mh, but in a sulfide the iron bound to it still has to be
        // weighed.
        if (v == vO) {
            if (sulfide) Mt += BudgetFe * 55.85;
            continue;
        }
        if (sulfide && v == vSminus) continue;
        if (sulfate && v == vSplus) continue;
        if (fluid && v == vH) {
            if (!ownH) Mt += Hof(M, Phase_Names[phFluid]) * 1.008;
            continue;
        }
        if (fluid && v == vCplus && ownC) continue;
        Mt += Vol(M, v) * Volatile_AtWt[v];
    }
    Mt += BudgetO * 16.0 + BudgetS * 32.06 + BudgetH * 1.008;
    if (cationCarrier) Mt += BudgetCation * Cation_AtWt[Mineral_SulfideCation[ch]];

    // ---- scale
    double f = 1;
    // Mt is the weight per cent of the minor part, so the host must make up 100 - Mt. With Mh =
    // 200 and Mt = 2, f = 200 / 98 = 2.041; the minor part then weighs 4.08, which is 2 % of
    // 204.08. Exactly 100 would divide by zero and gets f = 1; more, or a value that is not a
    // number, raises.
    if (Mt == 100)
        f = 1;
    else if (Mt < 100)
        f = Mh / (100 - Mt);
    else
        RaiseFatalError("The sum of concentrations of trace elements in " + phase + " is > 100 wt%. Calculation Aborted." +
                        CR + "Please report this error to Kelvatun Support");
    BudgetO *= f;
    BudgetS *= f;
    BudgetH *= f;
    BudgetCation *= f;
    BudgetFe *= f;
    // Majors of the model stay unscaled, since their mass went into Mh.
    for (int t : Selected_Traces)
        if (!Model.Majors_Set[FullElementOfTrace(t)]) Tr(M, t) *= f;
    for (int v : Selected_Volatiles)
        if (!Model.Majors_Set[FullElementOfVolatile(v)]) Vol(M, v) *= f;

    Vol(M, vO) += BudgetO;
    Vol(M, vSminus) += BudgetS;
    Vol(M, vH) += BudgetH;
    if (sulfide) M.Val[oFeO] += BudgetFe;
    if (cationCarrier) M.Val[Mineral_SulfideCation[ch]] += BudgetCation;
    NormaliseAnalysis(M);
}

// Param is written only when the minor component is there; otherwise the caller's value survives.
// Always widens this for fluid and zircon: a share of 0 is then stored too, provided the sum is
// above zero.
void TLiquidusWorker::SaturationPhaseParameter(const TAnalysis& M, int ch, bool Always, double& Param) {
    switch (ch) {
        case phSulfide:
            if (Tr(M, tNi) > 0) Param = M.Val[oFeO] / (M.Val[oFeO] + Tr(M, tNi));
            break;
        case phFluid: {
            // A fluid without H and C has no CO2 share: the model's value stays.
            const double d = Vol(M, vH) / 2 + Vol(M, vCplus);
            // Two H make one H2O, so H = 0.2 and C = 0.1 give d = 0.2 and Param = 0.5.
            if ((Always && d > 0) || Vol(M, vCplus) > 0) Param = Vol(M, vCplus) / d;
            break;
        }
        case phSulfate:
            if (Tr(M, tBa) > 0) Param = M.Val[oCaO] / (M.Val[oCaO] + Tr(M, tBa));
            break;
        case phZircon: {
            const double d = Tr(M, tZr) + Tr(M, tHf);
            if ((Always && d > 0) || Tr(M, tHf) > 0) Param = Tr(M, tHf) / d;
            break;
        }
        case phApatite: {
            // Ba, Sr and the run from tLa to tLu are weighed together against Ca; without them
            // Param stays.
            double s = Tr(M, tBa) + Tr(M, tSr);
            for (int t = tLa; t <= tLu; ++t) s += Tr(M, t);
            if (s > 0) Param = M.Val[oCaO] / (M.Val[oCaO] + s);
            break;
        }
        default: break;
    }
}

}  // namespace klv
