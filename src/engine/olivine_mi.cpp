/*
 * Brings a melt and its olivine into balance. getFe2Fe3 iterates the oxidation state of iron and
 * sulfur with the olivine liquidus temperature, MinorsAndTraces completes the olivine with minor
 * and trace elements and volatiles, and GetMeltAndOlivTdown takes a given share of olivine out of
 * the melt, repeating both until Fo stands still. The steps hand results on through members:
 * RawModelT, Temperature, Fo and dQFM must be current before the step that reads them. The
 * IronLoss variant keeps its olivine in the assemblage, while the others work on the member
 * mineral.
 */
#include "engine/olivine_mi.h"

#include <cmath>
#include <memory>
#include <string>

#include "core/assemblage.h"
#include "core/exceptions.h"
#include "core/model_base.h"
#include "core/model_registry.h"
#include "core/mole_conversions.h"
#include "core/number_utils.h"
#include "core/program_state.h"
#include "models/melt/fe_ratio.h"
#include "models/melt/oxidation_state.h"
#include "models/melt/physical_properties.h"
#include "models/minerals/olivine_additional.h"

namespace klv {

namespace {

constexpr char CR = '\r';
constexpr double FeOWeight = 71.85;  // Cation_AtWt[5] + Oxygen_per_Cation[5] × 16.0

double& Vol(TAnalysis& a, int v) { return a.Volatiles[v].value; }
double Vol(const TAnalysis& a, int v) { return a.Volatiles[v].value; }

// Gives a readable fatal error where the converter is missing, instead of a null dereference;
// Redox does the same for its engine.
TMoleConversions& Conv() {
    if (MoleConversions == nullptr) RaiseFatalError("The analysis converter has not been created");
    return *MoleConversions;
}

TOxidationState& Redox() {
    if (OxidationState == nullptr) RaiseFatalError("The melt redox engine has not been created");
    return *OxidationState;
}

const TBufferModel* FindBuffer(std::string_view Name) {
    if (!BufferModels) return nullptr;
    // The result is null for an unknown name as well as for a model that is not a buffer, so the
    // caller has to test it.
    return dynamic_cast<const TBufferModel*>(BufferModels->getItem(Name));
}

}  // namespace

// Counts Fe3+ as if it were FeO: 0.01 Fe3+ and 0.09 Fe2+ give 0.1 x 71.85 = 7.185.
double FeOStar(const TAnalysis& a) { return (a.Val[oFe2O3] + a.Val[oFeO]) * FeOWeight; }

double RimFeO(const TAnalysis& Olivine) { return Olivine.Val[oFeO] * FeOWeight; }

double MeltH2O(const TAnalysis& Melt) {
    // The melt stores H atoms, so the weight per atom is that of H plus its share of oxygen.
    return Vol(Melt, vH) * (Volatile_AtWt[vH] + Volatile_AtWt[vO] * Volatile_Oxygen[vH]);
}

void AddToMelt(TAnalysis& Melt, const TAnalysis& Other, double x) {
    // x is the share of Other in the mixture: 10 in the melt and 50 in Other give 14 at x = 0.1.
    // Volatiles and traces that are not selected keep the melt's value.
    for (int i = 1; i <= ElementsNo; ++i) Melt.Val[i] = (1 - x) * Melt.Val[i] + x * Other.Val[i];
    for (int v : Selected_Volatiles) Vol(Melt, v) = (1 - x) * Vol(Melt, v) + x * Vol(Other, v);
    for (int t : Selected_Traces)
        Melt.Trace_elements[t].value = (1 - x) * Melt.Trace_elements[t].value + x * Other.Trace_elements[t].value;
}

void RemoveFromMelt(TAnalysis& Melt, const TAnalysis& M0, const TAnalysis& Other, double x) {
    // The inverse of AddToMelt: 14 in M0 and 50 in Other give (14 - 5) / 0.9 = 10 at x = 0.1. x
    // must stay below 1. Nothing is clamped, so a value turns negative when Other holds more than
    // M0 can give.
    for (int i = 1; i <= ElementsNo; ++i) Melt.Val[i] = (M0.Val[i] - Other.Val[i] * x) / (1 - x);
    for (int v : Selected_Volatiles) Vol(Melt, v) = (Vol(M0, v) - Vol(Other, v) * x) / (1 - x);
    for (int t : Selected_Traces)
        Melt.Trace_elements[t].value = (M0.Trace_elements[t].value - Other.Trace_elements[t].value * x) / (1 - x);
}

// The values are shares of all cations. A field that no branch sets keeps what the caller put into
// m, and so do all three when Choice is unknown.
void SetOlivineMinors(int Choice, double Fo, bool MeltHasMnO, bool MeltHasCr2O3, TOlivineMinors& m) {
    switch (Choice) {
        case 1:  // komatiites
            m.CaO = 0.001873;
            if (MeltHasCr2O3) m.Cr2O3 = 0.001348;
            if (MeltHasMnO) m.MnO = 0.000918;
            break;
        case 2:  // high-Ca boninites
            m.CaO = 0.001273;
            if (MeltHasCr2O3) m.Cr2O3 = 0.001048;
            if (MeltHasMnO) m.MnO = 0.000918;
            break;
        case 3:  // MORB or BABB
            // The division by 3 goes from cations per formula unit, of which olivine has three, to
            // a share of all cations: Fo = 0.9 gives 0.002851 / 3 = 0.00095.
            if (MeltHasMnO) m.MnO = (0.0406831 - 0.0420356 * Fo) / 3;
            if (MeltHasCr2O3) {
                m.Cr2O3 = Fo >= 0.77 ? (0.00894163 * Fo - 0.006568) / 3 : 0.00017;
                // The constant is the value of the parabola at Fo = 0.77, so CaO has no jump
                // there.
                m.CaO = Fo >= 0.77 ? (-0.835775 * Fo * Fo + 1.43271 * Fo - 0.604499) / 3 : 0.00105223;
            }
            break;
        default:
            break;
    }
}

TOlivineMelt::TOlivineMelt(TOlivineVariant v) : Variant(v) { mineral = NewAnalysis(Phase_Names[phOlivine], ""); }

TModel& TOlivineMelt::OlivineModel(std::string_view Caller) const {
    TModel* model = Calc_Fractionation_Models[phOlivine];
    if (!model)
        RaiseFatalError("Inconsistent set of models for Olivine. Called from " + std::string(Caller) + ". " +
                        "Calculation aborted. Please report this error to Kelvatun Support.");
    return *model;
}

int TOlivineMelt::MeltIndex(const TAssemblage& Assemblage) {
    // The position is looked up anew at each call, and a phase that is absent raises a range error
    // before a negative index can be used.
    const int m = GetPhaseIndex(Assemblage, Phase_Names[phMelt]);
    if (m < 0) ThrowRangeError(m, 0, static_cast<long>(Assemblage.Data.size()) - 1);
    return m;
}

int TOlivineMelt::OlivineIndex(const TAssemblage& Assemblage) {
    const int m = GetPhaseIndex(Assemblage, Phase_Names[phOlivine]);
    if (m < 0) ThrowRangeError(m, 0, static_cast<long>(Assemblage.Data.size()) - 1);
    return m;
}

void TOlivineMelt::Normalise(TAnalysis& Melt) {
    // Puts the melt back on a basis of 100 g, on which the x of RemoveFromMelt is a share by
    // weight. The detour through weights is needed because the sum of 100 applies to wt%.
    TMoleConversions& c = Conv();
    c.atom_wt(Melt);
    c.sum100(Melt, "N/A", 0, "none");
    c.wt_atom(Melt);
}

// ---- lg fO2 --------------------------------------------------------------------

void TOlivineMelt::get_LgfO2(TAnalysis Melt, double T) {
    const TFugacity_control& f = Param.fugacity;
    // Here and in the next line the function returns with Current_LgfO2, dNNO and dQFM as the last
    // call left them; without both Fe3+ and Fe2+ there is no ratio to calculate from.
    if (f.buffer && f.NBuf && f.NBuf->name == "Fe3=0") return;
    if (Melt.Val[oFe2O3] == 0 || Melt.Val[oFeO] == 0) return;
    const double P = IronLoss() ? AssemblagePressure : 1.0;
    if (!f.buffer) Redox().SumFO2Calc(Melt, Param);
    Current_LgfO2 = Redox().FO2Calc(Melt, T, Param, P);
    const TBufferModel* reference = FindBuffer(Calc_Options.ReferenceBuffer);
    const TBufferModel* qfm = FindBuffer("QFM");
    if (!reference || !qfm)
        RaiseFatalError("The oxygen buffer \"" + (reference ? std::string("QFM") : Calc_Options.ReferenceBuffer) +
                        "\" is not known. Called from get_LgfO2" + CR + "Calculation aborted.");
    // dNNO is the distance from the reference buffer chosen in the options, whichever that is.
    // dQFM is kept apart because the sulfur speciation in getFe2Fe3 needs it.
    dNNO = Current_LgfO2 - reference->getLgfO2FromBuffer(0, T, AssemblagePressure);
    dQFM = Current_LgfO2 - qfm->getLgfO2FromBuffer(0, T, AssemblagePressure);
}

// ---- liquidus ------------------------------------------------------------------------

void TOlivineMelt::GetTCorrections(const TAssemblage& Assemblage) {
    const TAnalysis& melt = Assemblage.Data[static_cast<std::size_t>(MeltIndex(Assemblage))];
    const TModel& M = OlivineModel("GetTCorrections");
    const TMineralOptions& O = Mineral_Options[phOlivine];
    const bool all = Calc_Options.ApplyCorrectionsToALLModels;
    const double H2O = MeltH2O(melt);
    // A pressure of 2001 gives dP = 2, so a coefficient of 5 raises the temperature by 10.
    const double dP = (Assemblage.Parameters.pressure.value - 1) / 1000;
    // A model with h2o_allow set gets no water correction unless the options extend the
    // corrections to all models; pressure follows the same rule. Both terms must be current when
    // GetMineralT applies them.
    dT_H2O = (O.H2O_correction && H2O > 0 && (all || !M.h2o_allow))
                 ? H2OTemperatureCorrection(H2O, phOlivine, Mineral_Options)
                 : 0.0;
    dT_P = (O.Pressure_correction && (all || !M.pressure_allow)) ? O.Pressure_correction_coeff * dP : 0.0;
}

void TOlivineMelt::ModelNotice(TModel& Model) {
    if (Model.Error_Message.empty()) return;
    if (IronLoss()) {
        if (DeveloperMode && Debug) Debug(Model.Error_Message);
    } else if (Output) {
        Output(Model.Error_Message);
    }
    // Cleared even when nobody has shown it, so that an old notice is not taken for one of the
    // next call.
    Model.Error_Message.clear();
}

void TOlivineMelt::GetMineralT(const TAssemblage& Assemblage) {
    TModel& M = OlivineModel("getFe2Fe3");
    if (IronLoss()) {
        ++GetT_Counter;
    } else {
        // Removing olivine can drive a melt component below zero. The error is left in
        // ErrorMessage without an exception, and RawModelT and Temperature keep their former
        // values.
        CheckTanalysis_NegVal(Assemblage.Data[static_cast<std::size_t>(MeltIndex(Assemblage))]);
        if (!ErrorMessage.empty()) {
            ErrorMessage += "in the melt. (Called by the " + M.name + " model for  Olivine). Calculation aborted.";
            return;
        }
    }
    const char* caller = IronLoss() ? "IronLoss" : Variant == TOlivineVariant::CoolingRate ? "Profile_CR" : "Profile_IC";
    M.Get_Temperature(Assemblage, caller, RawModelT);
    // Water lowers the liquidus and pressure raises it: 1250 with dT_H2O = 60 and dT_P = 10 gives
    // 1200. RawModelT is kept because the olivine model is called with its own uncorrected
    // temperature.
    Temperature = RawModelT - dT_H2O + dT_P;
    ModelNotice(M);
}

void TOlivineMelt::GetOlivineComposition(TAssemblage& Assemblage, double& FoOut) {
    if (Param.OlivModels.use_Kd_olivine) {
        TModelOlivine_Kd kd;
        // The Kd route takes the corrected temperature, while the model below takes the one it
        // calculated itself.
        kd.Get_Mineral_Composition(Assemblage, Temperature, FoOut);
        ModelNotice(kd);
    } else {
        TModel& M = OlivineModel("GetOlivineComposition");
        M.Get_Mineral_Composition(Assemblage, RawModelT, FoOut);
        ModelNotice(M);
    }
}

// ---- minor elements, traces and volatiles of the olivine ---------------------------------

void TOlivineMelt::GetOlivMinorAndTraces(TAssemblage& Assemblage) {
    // Refreshes Fo and the olivine before the minor elements are set. The work is done on a copy
    // that is written back at the end.
    GetOlivineComposition(Assemblage, Fo);
    const TAnalysis melt = Assemblage.Data[static_cast<std::size_t>(MeltIndex(Assemblage))];
    TAnalysis olivine = Assemblage.Data[static_cast<std::size_t>(OlivineIndex(Assemblage))];
    MinorsAndTraces(olivine, melt, Assemblage);
    Assemblage.Data[static_cast<std::size_t>(OlivineIndex(Assemblage))] = olivine;
}

void TOlivineMelt::GetOlivMinorAndTraces(const TAnalysis& Melt, const TAssemblage& Assemblage) {
    // This form does not calculate the olivine: Fo and mineral must already belong to the melt
    // passed in, and the assemblage stays unchanged.
    MinorsAndTraces(mineral, Melt, Assemblage);
}

void TOlivineMelt::MinorsAndTraces(TAnalysis& ol, const TAnalysis& melt, const TAssemblage& Assemblage) {
    TMoleConversions& conv = Conv();
    const int choice = Param.profile_conditions.traces_choice;
    if (choice != 0) {
        // The old minor elements are removed before the conversion, so that the Si share is taken
        // without them.
        ol.Val[oMnO] = 0;
        ol.Val[oCaO] = 0;
        ol.Val[oCr2O3] = 0;
        conv.Atom_Frac_all(ol, phOlivine);
        const double s = ol.Val[oSiO2];
        TOlivineMinors m{ol.Val[oMnO], ol.Val[oCaO], ol.Val[oCr2O3]};
        SetOlivineMinors(choice, Fo, melt.Val[oMnO] > 0, melt.Val[oCr2O3] > 0, m);
        ol.Val[oMnO] = m.MnO;
        ol.Val[oCaO] = m.CaO;
        ol.Val[oCr2O3] = m.Cr2O3;
        // A is what the cations other than Si, Mg and Fe2+ take up. Cr counts half here because
        // its other half comes out of Si further down, which keeps the sum at 1.
        double A = m.MnO + m.CaO + m.Cr2O3 / 2 + ol.Val[oTiO2] + ol.Val[oAl2O3] + ol.Val[oFe2O3] + ol.Val[oNa2O] +
                   ol.Val[oK2O] + ol.Val[oP2O5];
        for (int v = 1; v <= VolatilesNo; ++v)
            if (v != vO) A += Vol(ol, v);
        for (int t = 1; t <= TracesNo; ++t) A += ol.Trace_elements[t].value;
        // With s = 0.333, A = 0.005 and Fo = 0.9, 0.662 is left for Mg and Fe2+: 0.5958 and
        // 0.0662. Taking Fe2+ as the remainder keeps Mg / (Mg + Fe2+) at Fo.
        ol.Val[oMgO] = Fo * (1 - s - A);
        ol.Val[oFeO] = (1 - s - A) - ol.Val[oMgO];
        ol.Val[oSiO2] = s - m.Cr2O3 / 2;
        conv.Frac_Atom_all(ol, phOlivine);
        // The cations have changed, so the oxygen is counted again before the olivine is brought
        // to 100 wt%.
        conv.Calculate_O_atomic(ol, IronLoss() ? "olComp1" : "olcomp", 0, true);
        conv.atom_wt(ol);
        conv.sum100(ol, "N/A", 0, "none");
        conv.wt_atom(ol);
    }

    if (IronLoss() && Selected_Volatiles.empty() && Selected_Traces.empty()) return;
    const TModel& M = OlivineModel("GetOlivMinorAndTraces");
    const TMineralOptions& opts = Mineral_Options[phOlivine];
    // Ox collects the oxygen that comes with the trace elements and volatiles, and Ss the sulfide
    // sulfur. Both are held back from the olivine until the scaling factor k is known.
    double Ox = 0, Ss = 0;
    auto traceModel = [&](std::string_view method, double bulk, std::string_view symbol, double& acc) {
        TModel* tm = TraceModels ? TraceModels->getModelByNameShort(method) : nullptr;
        if (!tm)
            RaiseFatalError("The method \"" + std::string(method) + "\" chosen for " + std::string(symbol) +
                            " in Olivine is neither \"Kd\" nor \"Model\" nor the short name of a trace-element "
                            "model. Calculation aborted.");
        // The trace model works on a copy of the assemblage that holds the olivine as filled so
        // far, so an element sees those calculated before it.
        TAssemblage work = Assemblage;
        SetPhaseAnalysis(work, ol, Phase_Names[phOlivine]);
        tm->get_Trace(work, bulk, Temperature, acc, symbol, 0);
        ol = GetPhaseAnalysis(work, Phase_Names[phOlivine]);
        if (!tm->Error_Message.empty()) {
            if (Debug) Debug(tm->Error_Message + " Melt = " + FormatFixedWidth(MeltFraction, 7, 4) + "%");
            tm->Error_Message.clear();
        }
    };
    for (int t : Selected_Traces) {
        // Elements that the olivine model itself sets as majors are left alone here, and again
        // where k is applied.
        if (M.Majors_Set[FullElementOfTrace(t)]) continue;
        const std::string& method = opts.TraceCalcMethod[ModelElementOfTrace(t)];
        double& c = ol.Trace_elements[t].value;
        if (method == TraceMethod_Kd) {
            // D times the melt's value: D = 0.01 and 0.2 in the melt give 0.002.
            c = LookupDValue(ol.Trace_elements[t].name, Phase_Names[phOlivine]) * melt.Trace_elements[t].value;
            Ox += c * Trace_Oxygen[t];
        } else if (method == TraceMethod_Model) {
            Ox += c * Trace_Oxygen[t];
            // The olivine model has already set this element. Its oxygen moves from the olivine
            // into Ox, which is scaled and added back at the end; otherwise it would count twice.
            Vol(ol, vO) -= c * Trace_Oxygen[t];
        } else {
            traceModel(method, melt.Trace_elements[t].value, Trace_Symbols[t], Ox);
        }
    }
    for (int v : Selected_Volatiles) {
        if (M.Majors_Set[FullElementOfVolatile(v)]) continue;
        const std::string& method = opts.TraceCalcMethod[ModelElementOfVolatile(v)];
        if (method == TraceMethod_Kd) {
            Vol(ol, v) = LookupDValue(ol.Volatiles[v].name, Phase_Names[phOlivine]) * Vol(melt, v);
            if (v == vSminus)
                Ss = Vol(ol, vSminus);
            else
                Ox += Vol(ol, v) * Volatile_Oxygen[v];
        } else if (method == TraceMethod_Model) {
            if (v == vSminus) {
                Ss = Vol(ol, vSminus);
                // The cation bound to sulfide leaves the majors in the same way; after the scaling
                // Ss is added to Fe2+.
                ol.Val[Mineral_SulfideCation[phOlivine]] -= Ss;
            } else {
                const double o = Vol(ol, v) * Volatile_Oxygen[v];
                Ox += o;
                Vol(ol, vO) -= o;
            }
        } else {
            traceModel(method, Vol(melt, v), Volatile_Symbols[v], v == vSminus ? Ss : Ox);
        }
    }

    double Mmaj = 0;
    for (int i = 1; i <= ElementsNo; ++i) Mmaj += ol.Val[i] * (Cation_AtWt[i] + Oxygen_per_Cation[i] * Oxygen_AtWt);
    const double MO = Vol(ol, vO) * Oxygen_AtWt;
    double Mtr = Ox * Oxygen_AtWt + Ss * Cation_AtWt[oFeO];
    for (int t : Selected_Traces) Mtr += ol.Trace_elements[t].value * Trace_AtWt[t];
    for (int v : Selected_Volatiles)
        if (v != vO) Mtr += Vol(ol, v) * Volatile_AtWt[v];
    // Without trace mass there is nothing to make room for, and the olivine stays as it is.
    if (!IronLoss() && !(Mtr > 0)) return;
    double k = 1;
    if (Mtr > 100)
        RaiseFatalError(std::string("The sum of concentrations of trace elements in ") + "Olivine" + " after " +
                        M.name + " is > 100 wt%. Calculation Aborted." + CR +
                        "Please report this error to Kelvatun Support");
    // The trace contents are meant per 100 g of the finished olivine. With majors of 100 g and Mtr
    // = 0.5, k = 100 / 99.5 = 1.005; after sum100 divides by 100.5025 / 100, the traces are back
    // at their intended contents. At exactly 100 k stays 1, which avoids a division by zero.
    if (Mtr < 100) k = (Mmaj + MO) / (100 - Mtr);
    Ox *= k;
    Ss *= k;
    for (int t : Selected_Traces)
        if (!M.Majors_Set[FullElementOfTrace(t)]) ol.Trace_elements[t].value *= k;
    for (int v : Selected_Volatiles)
        if (!M.Majors_Set[FullElementOfVolatile(v)]) Vol(ol, v) *= k;
    Vol(ol, vO) += Ox;
    ol.Val[oFeO] += Ss;
    conv.atom_wt(ol);
    conv.sum100(ol, "N/A", 0, "none");
    conv.wt_atom(ol);
}

// ---- redox iterated with the liquidus --------------------------------------------------------

void TOlivineMelt::GuardedLiquidus(TAssemblage& Assemblage, bool& Stop) {
    // A missing olivine model is an inconsistent set of models.
    OlivineModel("getFe2Fe3");
    try {
        // The corrections come first because GetMineralT adds them to the model's temperature.
        // Just the failure to find a temperature becomes Stop; Stop is not reset here, so the
        // caller starts it at false.
        GetTCorrections(Assemblage);
        GetMineralT(Assemblage);
    } catch (const EModelError_GetT&) {
        Stop = true;
    }
}

void TOlivineMelt::getFe2Fe3(TAssemblage& Assemblage) {
    const double acc = Param.Fe3accuracy;
    const double P = Assemblage.Parameters.pressure.value;
    bool stop = false;
    // The oxygen fugacity depends on temperature, so a first liquidus is needed before the loop.
    // On a stop, here or later, the melt stays as it is at that moment and is not normalised.
    GuardedLiquidus(Assemblage, stop);
    if (stop) return;
    int n = 0;
    double Fe_old = 0, S2_old = 0, S6_old = 0;
    bool ironOk = true, s2Ok = true, converged = false;
    do {
        {
            const TAnalysis& melt = Assemblage.Data[static_cast<std::size_t>(MeltIndex(Assemblage))];
            Fe_old = melt.Val[oFe2O3];
            S2_old = Vol(melt, vSminus);
            S6_old = Vol(melt, vSplus);
            get_LgfO2(melt, Temperature);
        }
        TAnalysis& melt = Assemblage.Data[static_cast<std::size_t>(MeltIndex(Assemblage))];
        if (Vol(melt, vSminus) > 0 || Vol(melt, vSplus) > 0) {
            double X2 = 0;
            const double X6 = Redox().SRatCalc(melt, dQFM, Temperature, P, Param, X2);
            // The speciation has failed when it returns -1 or when the two shares do not add up to
            // 1. This exception is not turned into a stop and goes on to the caller.
            if (X6 == -1 || X6 + X2 != 1) throw ES6_failed(" ");
            const double Stot = Vol(melt, vSminus) + Vol(melt, vSplus);
            // A species below the accuracy is set to zero at once. With Stot = 0.01, acc = 0.00001
            // and X2 = 0.0005, S2- would be 0.000005, so all sulfur becomes S6+. The old values
            // move along, so the quarter step below lands exactly on the end member.
            if (acc > X2 * Stot) {
                X2 = 0;
                S2_old = 0;
                S6_old = Stot;
            } else if (acc > X6 * Stot) {
                X2 = 1;
                S2_old = Stot;
                S6_old = 0;
            }
            // Goes just a quarter of the way to the target to damp the iteration: from 0.008
            // towards 0.004 gives 0.007. S6+ is the remainder, so total sulfur is preserved.
            Vol(melt, vSminus) = S2_old + (X2 * Stot - S2_old) / 4;
            Vol(melt, vSplus) = Stot - Vol(melt, vSminus);
            if (Param.fugacity.Fe3_separate && !SkipSFeExchange) {
                const double dS6 = Vol(melt, vSplus) - S6_old;
                // Oxidising S2- to S6+ frees eight electrons, which reduce eight Fe3+: dS6 = 0.001
                // turns 0.008 Fe3+ into Fe2+. Total iron stays the same.
                melt.Val[oFe2O3] -= 8 * dS6;
                melt.Val[oFeO] += 8 * dS6;
            }
        }
        GuardedLiquidus(Assemblage, stop);
        if (stop) return;
        // The new sulfur and iron have shifted the liquidus, so the temperature is calculated
        // again before the iron ratio is set from it.
        Feratio_Calc(Assemblage, Param, Param.fugacity.Fe3Fo ? RawModelT : Temperature);
        ++n;
        const TAnalysis& now = Assemblage.Data[static_cast<std::size_t>(MeltIndex(Assemblage))];
        // Compares with the values at the start of the pass, so iron and both sulfur species must
        // stand still together.
        ironOk = std::fabs(Fe_old - now.Val[oFe2O3]) < acc;
        s2Ok = std::fabs(S2_old - Vol(now, vSminus)) < acc;
        converged = ironOk && s2Ok && std::fabs(S6_old - Vol(now, vSplus)) < acc;
    } while (!converged && n < RedoxMaxPasses);

    TAnalysis& melt = Assemblage.Data[static_cast<std::size_t>(MeltIndex(Assemblage))];
    // Running out of passes is no error: the values of the last pass are used, and the debug text
    // names the first of the three quantities that has not settled.
    if (!converged && Debug) {
        const std::string share = FormatFixed(MeltFraction * 100, 7, 4);
        std::string text = "Could not determine the exact melt oxidation state for calculating temperature for "
                           "Olivine after " +
                           OlivineModel("getFe2Fe3").name + " in 100 cycles.";
        if (!ironOk)
            text += " Fe3+ uncertainty = " + FormatFixed((Fe_old - melt.Val[oFe2O3]) * Cation_AtWt[oFe2O3], 8, 6) +
                    " wt.%; Melt = " + share + " %";
        else if (!s2Ok)
            text += " S2- uncertainty = " + FormatFixed((S2_old - Vol(melt, vSminus)) * Volatile_AtWt[vSminus] * 10000, 8, 6) +
                    " wt.ppm; Melt = " + share + " %";
        else
            text += " S6+ uncertainty = " + FormatFixed((S6_old - Vol(melt, vSplus)) * Volatile_AtWt[vSplus] * 10000, 8, 6) +
                    " wt.ppm; Melt = " + share + " %";
        Debug(text);
    }
    // The oxygen follows the final valences, and temperature and fugacity are calculated once more
    // from that melt, so that the members the caller reads belong to it.
    Conv().Calculate_O_atomic(melt, IronLoss() ? "getFe2Fe3_S6" : "getFe2Fe3_S6_and_Tol", 0, true);
    GuardedLiquidus(Assemblage, stop);
    if (stop) return;
    TAnalysis& m2 = Assemblage.Data[static_cast<std::size_t>(MeltIndex(Assemblage))];
    get_LgfO2(m2, Temperature);
    Normalise(m2);
}

// ---- olivine taken out of the melt ---------------------------------------------------------

void TOlivineMelt::GetMeltAndOlivTdown(TAssemblage& Assemblage, double x) {
    // Looks the melt up at each use, since the steps below change the assemblage.
    auto meltOf = [&]() -> TAnalysis& { return Assemblage.Data[static_cast<std::size_t>(MeltIndex(Assemblage))]; };
    int n = 0;
    bool done = false;
    if (IronLoss()) {
        getFe2Fe3(Assemblage);
        GetOlivMinorAndTraces(Assemblage);
        // Every pass subtracts the olivine from this fixed melt. Subtracting from the melt of the
        // last pass would remove x again and again.
        const TAnalysis M0 = meltOf();
        do {
            const double FoPrev = Fo;
            const TAnalysis ol = Assemblage.Data[static_cast<std::size_t>(OlivineIndex(Assemblage))];
            RemoveFromMelt(meltOf(), M0, ol, x);
            getFe2Fe3(Assemblage);
            GetOlivMinorAndTraces(Assemblage);
            ++n;
            // Fo is a fraction, so the limit applies to mol%. Removing olivine changes the melt,
            // which changes the olivine, hence the loop.
            done = std::fabs(FoPrev - Fo) * 100 <= 1e-8;
        } while (!done && n < RemovalMaxPasses);
        if (n == RemovalMaxPasses && DeveloperMode && Debug)
            Debug("Exit from GetMeltAndOlivTdown procedure by # of cycles");
        return;
    }
    auto olivineEntry = [&]() -> const TAnalysis& {
        // This entry is found by Min_Index, not by the phase name, so the index must have been set
        // for this assemblage.
        if (Min_Index < 0 || Min_Index >= static_cast<int>(Assemblage.Data.size()))
            ThrowRangeError(Min_Index, 0, static_cast<long>(Assemblage.Data.size()) - 1);
        return Assemblage.Data[static_cast<std::size_t>(Min_Index)];
    };
    getFe2Fe3(Assemblage);
    // getFe2Fe3 may have stopped before its own normalisation; M0 must be on the 100 g basis in
    // either case.
    Normalise(meltOf());
    GetOlivineComposition(Assemblage, Fo);
    mineral = olivineEntry();
    const TAnalysis M0 = meltOf();
    do {
        const double FoPrev = Fo;
        // The minor and trace elements are filled in before the subtraction, so that the melt
        // loses them too.
        GetOlivMinorAndTraces(meltOf(), Assemblage);
        RemoveFromMelt(meltOf(), M0, mineral, x);
        getFe2Fe3(Assemblage);
        GetOlivineComposition(Assemblage, Fo);
        mineral = olivineEntry();
        Normalise(meltOf());
        ++n;
        done = std::fabs(FoPrev - Fo) * 100 <= 1e-8;
    } while (!done && n < RemovalMaxPasses);
    // The last pass has overwritten mineral with the bare entry of the assemblage, so the minor
    // and trace elements are set again for the final melt.
    GetOlivMinorAndTraces(meltOf(), Assemblage);
    if (n == RemovalMaxPasses) {
        const std::string text = "Exit from GetMeltAndOlivTdown procedure by # of cycles.";
        if (Variant == TOlivineVariant::CoolingRate) {
            if (Output) Output(text);
        } else if (Debug) {
            Debug(text);
        }
    }
}

}  // namespace klv
