// Trace elements and volatiles of a crystallising mineral: after the
// mineral's own model has given its majors, each selected trace element and
// volatile is added by its method ("Kd": the D value of the current set;
// "Model": what the mineral's model already gave; otherwise a trace-element
// model named by its short name), the anions these elements bind are kept in
// balance, the minor elements are scaled against the majors, and the result is
// normalised. The saturation phases also get their composition parameter.

#include <algorithm>
#include <cmath>
#include <string>

#include "core/assemblage.h"
#include "core/exceptions.h"
#include "core/model_base.h"
#include "core/mole_conversions.h"
#include "core/number_utils.h"
#include "core/program_state.h"
#include "engine/frac_thread.h"

namespace klv {

namespace {

constexpr char CR = '\r';
// The one trace model whose failure on a volatile ends the run.
constexpr std::string_view FatalTraceModelName = "Ding et al 2023";

// Trace numbers used by the composition parameters.
constexpr int tNi = 7, tSr = 12, tZr = 14, tBa = 20, tLa = 21, tLu = 34, tHf = 35;

double& Vol(TAnalysis& a, int v) { return a.Volatiles[v].value; }
double& Tr(TAnalysis& a, int t) { return a.Trace_elements[t].value; }

// The amount in crystals in equilibrium with the melt when the bulk amount c
// is shared between mMelt of melt and mMin of crystals with D = crystal/melt.
double DPartition(double c, double D, double mMin, double mMelt) {
    if (mMin == 0) return D * c;   // no crystals held yet
    if (mMelt == 0) return c;      // no melt left: the crystals hold it all
    return c * (mMin + mMelt) / (mMin + mMelt / D);
}

}  // namespace

TModel& TFracThread::RequireTraceModel(std::string_view Method, int Mineral, std::string_view Element) const {
    TModel* model = TraceModels ? TraceModels->getModelByNameShort(Method) : nullptr;
    if (!model)
        RaiseFatalError("The method \"" + std::string(Method) + "\" chosen for " + std::string(Element) + " in " +
                        std::string(Phase_Names[Mineral]) +
                        " is neither \"Kd\" nor \"Model\" nor the short name of a trace-element model. Called from "
                        "Fr. CalculateMineralComposition." +
                        CR + " Calculation Aborted.");
    return *model;
}

void TFracThread::CalculateMineralComposition(TAssemblage& Assemblage, int Mineral, double& CompParam,
                                              const TAnalysis& Bulk) {
    const std::string phase(Phase_Names[Mineral]);
    if (GetPhaseIndex(Assemblage, phase) < 0)
        RaiseFatalError("Composition of " + phase + "is not defined. Called from Fr. CalculateMineralComposition." +
                        CR + " Calculation Aborted." + CR + "Please report this error to Kelvatun Support");
    const TModel& model = RequireMineralModel(Mineral, "CalculateMineralComposition");
    const TMineralOptions& opts = Mineral_Options[Mineral];
    const double mMelt = per_eq[0];
    const double mMin = per_eq[Mineral];
    const double T = Temperature[Mineral];
    const bool sulfide = Mineral == phSulfide;
    const bool fluid = Mineral == phFluid;
    const bool sulfate = Mineral == phSulfate;
    const bool cationCarrier = !sulfide && !fluid;  // a cation of the mineral carries its sulfide S
    TMoleConversions& conv = Conversions();

    // The mineral's analysis; a trace model may rewrite the assemblage, so it is found anew each time.
    auto mineral = [&]() -> TAnalysis& {
        const int k = GetPhaseIndex(Assemblage, phase);
        if (k < 0) ThrowRangeError(k, 0, static_cast<long>(Assemblage.Data.size()) - 1);
        return Assemblage.Data[static_cast<std::size_t>(k)];
    };

    conv.RemoveTracesFromComposition(model, Mineral_Options, mineral(), Mineral, TraceMethod_Kd);

    double BoundO = 0, BoundS = 0, BoundH = 0, SulfideO = 0, CationForS = 0;

    // A trace model's message: one debug line, then cleared.
    auto traceModelMessage = [&](TModel& tm, bool volatileElement) {
        if (tm.Error_Message.empty()) return;
        NewLine = tm.Error_Message + " Melt = " + FormatFixedWidth(mMelt, 7, 4) + "%";
        AddLineToDebugOutput();
        if (volatileElement && tm.name == FatalTraceModelName) {
            const std::string text =
                tm.Error_Message + ".Calculation Aborted." + CR + "Please report this error to Kelvatun Support";
            tm.Error_Message.clear();
            RaiseFatalError(text);
        }
        tm.Error_Message.clear();
    };

    // ---- volatiles
    for (int v : Selected_Volatiles) {
        if (model.Majors_Set[FullElementOfVolatile(v)]) continue;
        const std::string& method = opts.TraceCalcMethod[ModelElementOfVolatile(v)];
        if (method == TraceMethod_Kd) {
            const double c = v == vH ? conv.getH_for_H2O(Bulk, Phase_Names[phMelt]) : Bulk.Volatiles[v].value;
            TAnalysis& m = mineral();
            const double D = LookupDValue(m.Volatiles[v].name, Mineral, 0, v);
            const double x = DPartition(c, D, mMin, mMelt);
            Vol(m, v) = x;
            if (sulfide) {
                if (v == vO)
                    SulfideO = x;
                else
                    BoundS += x * Volatile_Oxygen_Comp[v];
            } else if (fluid) {
                if (v == vSminus)
                    BoundH += x * Volatile_Hydrogen[vSminus];
                else if (v == vH)
                    BoundO += conv.getH_for_H2O(m, Phase_Names[phFluid]) * FluidVolatile_Oxygen[vH];
                else
                    BoundO += x * FluidVolatile_Oxygen[v];
            } else {
                if (v == vSminus)
                    CationForS = x / Mineral_SulfideRatio[Mineral];
                else if (!(v == vSplus && sulfate))
                    BoundO += x * Volatile_Oxygen[v];
            }
        } else if (method == TraceMethod_Model) {
            // The model gave the element; its anion moves from the composition into the sums.
            TAnalysis& m = mineral();
            const double x = Vol(m, v);
            if (sulfide) {
                if (v == vO) {
                    SulfideO += x;
                    m.Val[oFeO] -= x;
                } else {
                    const double s = x * Volatile_Oxygen_Comp[v];
                    BoundS += s;
                    Vol(m, vSminus) -= s;
                }
            } else if (fluid) {
                if (v == vSminus) {
                    const double h = x * Volatile_Hydrogen[vSminus];
                    BoundH += h;
                    Vol(m, vH) -= h;
                } else {
                    const double o = x * FluidVolatile_Oxygen[v];
                    BoundO += o;
                    Vol(m, vO) -= o;
                }
            } else {
                if (v == vSminus) {
                    // Cations per S: the inverse of the sulfide's S per cation, as for "Kd".
                    CationForS = x / Mineral_SulfideRatio[Mineral];
                    m.Val[Mineral_SulfideCation[Mineral]] -= CationForS;
                } else {
                    const double o = x * Volatile_Oxygen[v];
                    BoundO += o;
                    Vol(m, vO) -= o;
                }
            }
        } else {
            TModel& tm = RequireTraceModel(method, Mineral, Volatile_Symbols[v]);
            double* sum;
            if (sulfide)
                sum = v == vO ? &SulfideO : &BoundS;
            else if (fluid)
                sum = v == vSminus ? &BoundH : &BoundO;
            else if (sulfate || Mineral == phZircon || Mineral == phApatite)
                sum = &BoundO;
            else
                sum = v == vSminus ? &CationForS : &BoundO;
            tm.get_Trace(Assemblage, Bulk.Volatiles[v].value, T, *sum, Volatile_Symbols[v], 0);
            traceModelMessage(tm, true);
        }
    }

    // ---- trace elements
    for (int t : Selected_Traces) {
        if (model.Majors_Set[FullElementOfTrace(t)]) continue;
        const std::string& method = opts.TraceCalcMethod[ModelElementOfTrace(t)];
        if (method == TraceMethod_Kd) {
            TAnalysis& m = mineral();
            const double D = LookupDValue(m.Trace_elements[t].name, Mineral, t, 0);
            const double x = DPartition(Bulk.Trace_elements[t].value, D, mMin, mMelt);
            Tr(m, t) = x;
            if (sulfide)
                BoundS += x * Trace_Oxygen_Comp[t];
            else
                BoundO += x * Trace_Oxygen[t];
        } else if (method == TraceMethod_Model) {
            TAnalysis& m = mineral();
            const double x = Tr(m, t);
            if (sulfide) {
                const double s = x * Trace_Oxygen_Comp[t];
                BoundS += s;
                Vol(m, vSminus) -= s;
            } else {
                const double o = x * Trace_Oxygen[t];
                BoundO += o;
                Vol(m, vO) -= o;
            }
        } else {
            TModel& tm = RequireTraceModel(method, Mineral, Trace_Symbols[t]);
            tm.get_Trace(Assemblage, Bulk.Trace_elements[t].value, T, sulfide ? BoundS : BoundO, Trace_Symbols[t],
                         0);
            traceModelMessage(tm, false);
        }
    }

    TAnalysis& m = mineral();

    // ---- major mass
    double MajorMass = 0;
    for (int i = 1; i <= ElementsNo; ++i) MajorMass += m.Val[i] * Cation_AtWt[i];
    MajorMass += Vol(m, vO) * Volatile_AtWt[vO];
    if (sulfide) MajorMass += Vol(m, vSminus) * Volatile_AtWt[vSminus];
    if (fluid) {
        if (model.Majors_Set[FullElementOfVolatile(vH)]) MajorMass += Vol(m, vH) * Volatile_AtWt[vH];
        if (model.Majors_Set[FullElementOfVolatile(vCplus)]) MajorMass += Vol(m, vCplus) * Volatile_AtWt[vCplus];
    }
    if (sulfate) MajorMass += Vol(m, vSplus) * Volatile_AtWt[vSplus];

    // ---- minor mass
    double MinorMass = 0;
    for (int t : Selected_Traces) MinorMass += Tr(m, t) * Trace_AtWt[t];
    for (int v : Selected_Volatiles) {
        if (v == vO) continue;
        if (sulfide && v == vSminus) continue;
        if (sulfate && v == vSplus) continue;
        if (fluid && v == vH) {
            if (model.Majors_Set[FullElementOfVolatile(vH)]) continue;
            MinorMass += conv.getH_for_H2O(m, Phase_Names[phFluid]) * Volatile_AtWt[vH];
            continue;
        }
        if (fluid && v == vCplus && model.Majors_Set[FullElementOfVolatile(vCplus)]) continue;
        MinorMass += Vol(m, v) * Volatile_AtWt[v];
    }
    if (sulfide && std::find(Selected_Volatiles.begin(), Selected_Volatiles.end(), int(vO)) != Selected_Volatiles.end()) MinorMass += SulfideO * Cation_AtWt[oFeO];
    MinorMass += BoundO * Volatile_AtWt[vO] + BoundS * Volatile_AtWt[vSminus] + BoundH * Volatile_AtWt[vH];
    if (cationCarrier) MinorMass += CationForS * Cation_AtWt[Mineral_SulfideCation[Mineral]];

    // ---- scale of the minor elements against the majors
    if (!(MinorMass < 100))
        RaiseFatalError("The sum of concentrations of trace elements in " + phase +
                        " is > 100 wt%. Calculation Aborted. Melt = " + FormatFixedWidth(mMelt, 7, 4) + "%." + CR +
                        "Please report this error to Kelvatun Support");
    const double F = MajorMass / (100 - MinorMass);
    BoundO *= F;
    BoundS *= F;
    BoundH *= F;
    SulfideO *= F;
    CationForS *= F;
    for (int t : Selected_Traces)
        if (!model.Majors_Set[FullElementOfTrace(t)]) Tr(m, t) *= F;
    for (int v : Selected_Volatiles)
        if (!model.Majors_Set[FullElementOfVolatile(v)]) Vol(m, v) *= F;

    // ---- the anions back into the composition
    Vol(m, vO) += BoundO;
    Vol(m, vSminus) += BoundS;
    Vol(m, vH) += BoundH;
    if (sulfide) m.Val[oFeO] += SulfideO;
    if (cationCarrier) m.Val[Mineral_SulfideCation[Mineral]] += CationForS;

    conv.atom_wt(m);
    conv.sum100(m, "N/A", 0, Sum100_None);
    conv.wt_atom(m);

    // ---- composition parameter of the saturation phases
    switch (Mineral) {
        case phSulfide:
            if (Tr(m, tNi) > 0) CompParam = m.Val[oFeO] / (m.Val[oFeO] + Tr(m, tNi));
            break;
        case phFluid: {
            const double d = Vol(m, vH) / 2 + Vol(m, vCplus);
            CompParam = d != 0 ? Vol(m, vCplus) / d : 0.0;  // a fluid without C and H has no CO2
            break;
        }
        case phSulfate:
            if (Tr(m, tBa) > 0) CompParam = m.Val[oCaO] / (m.Val[oCaO] + Tr(m, tBa));
            break;
        case phZircon:
            if (Tr(m, tHf) > 0) CompParam = Tr(m, tHf) / (Tr(m, tZr) + Tr(m, tHf));
            break;
        case phApatite: {
            // Cations that take the place of Ca: Ba, Sr and the lanthanides La..Lu (not Y).
            double sum = Tr(m, tBa) + Tr(m, tSr);
            for (int t = tLa; t <= tLu; ++t) sum += Tr(m, t);
            if (sum > 0) CompParam = m.Val[oCaO] / (m.Val[oCaO] + sum);
            break;
        }
        default: break;
    }
}

}  // namespace klv
