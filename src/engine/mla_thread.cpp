/*
 * Takes one melt analysis and finds which chosen model gives the highest liquidus, how the melt's
 * iron and sulfur split at that temperature, and which saturation phases hold back part of it. A
 * first loop repeats liquidus, redox, fluid and solubility steps until the melt stops changing,
 * and freezes the result in SatMelt. A second pass restores SatMelt for each phase and model pair
 * and writes its temperature and composition; cotectic estimates and saturation pressures follow.
 * The steps talk through shared members: CurrentModel, ModelT, RawModelT, LiquidusT,
 * CompositionFailed and ModelChoice, where a failing pair is switched off for the rest of the
 * analysis.
 */
#include "engine/mla_thread.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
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
#include "models/melt/fluid_saturation.h"
#include "models/melt/oxidation_state.h"
#include "models/minerals/olivine_additional.h"

namespace klv {

TMLAThread* MLAThread = nullptr;

namespace {

// Separates the lines of a message. SaturationFailureLine cuts a model's text at the first one.
constexpr char CR = '\r';
constexpr char DQ = '"';
constexpr std::string_view Danyushevsky2001 = "Danyushevsky 2001";
// Besides being 0 C, this is the value left in ModelT and RawModelT for a failed liquidus. A
// working liquidus must lie strictly above it, so any working pair beats a failed one in the
// search for the maximum.
constexpr double ZeroCelsiusK = 273.15;
// The text the solver leaves when the developer chose Abort.
constexpr std::string_view SolverAbortText = "Aborted as requested";

double& Vol(TAnalysis& a, int v) { return a.Volatiles[v].value; }
double Vol(const TAnalysis& a, int v) { return a.Volatiles[v].value; }

// A null model gives null here, as does a model of another class, so callers need only test the
// result.
const TModel_FluidSaturation* AsFluidSaturation(const TModel* m) {
    return dynamic_cast<const TModel_FluidSaturation*>(m);
}

// The model handles volatile v itself.
bool HandlesVolatile(const TModel& m, int v) {
    // A volatile counts as handled whether the model treats it as a major or as a trace component.
    return m.Majors_Set[FullElementOfVolatile(v)] || m.Traces_Set[ModelElementOfVolatile(v)];
}

// Sets the run's fluid-saturation model back when it leaves scope.
struct TSaturationModelRestore {
    // The old pointer is taken when the object is created, so it must be declared before the run's
    // model is replaced. The destructor also runs when an exception leaves the scope, so a failing
    // model cannot leave the substitute installed.
    TModel* saved = Calc_Param.ModFor_Fluid_Saturation;
    ~TSaturationModelRestore() { Calc_Param.ModFor_Fluid_Saturation = saved; }
};

// The name of the first component of phase ch in Assemblage that is negative;
// empty when none is.
std::string NegativeComponent(const TAssemblage& Assemblage, int ch) {
    const int k = GetPhaseIndex(Assemblage, Phase_Names[ch]);
    // A phase that is not in the assemblage counts as having no negative component.
    if (k < 0) return {};
    return FirstNegativeMajor(Assemblage.Data[static_cast<std::size_t>(k)]);
}

}  // namespace

// Phases and positions count from 1 while the containers count from 0: phase 1, position 1 is
// Mineral_Models[0], item(0). The entries keep the 1-based numbers, and StartRun subtracts 1 from
// the position again when it fills ModelChoice.
std::vector<TMLAModelEntry> MLARunModels() {
    std::vector<TMLAModelEntry> list;
    for (int i = 1; i <= MineralsNo && i <= static_cast<int>(Mineral_Models.size()); ++i) {
        const TSetOfModels& set = *Mineral_Models[static_cast<std::size_t>(i - 1)];
        for (int j = 1; j <= set.count(); ++j) {
            auto* m = dynamic_cast<TModel*>(set.item(j - 1));
            if (m != nullptr && m->inCalculations_MLA) list.push_back({i, j, m});
        }
    }
    return list;
}

// The pointers are borrowed from MeltSaturationModels, which must outlive the list. Without that
// set the list is empty, and SaturationPressures then writes no columns.
std::vector<TModel*> MLAFluidSaturationModels() {
    std::vector<TModel*> list;
    if (!MeltSaturationModels) return list;
    for (const auto& base : MeltSaturationModels->models()) {
        auto* m = dynamic_cast<TModel*>(base.get());
        if (m != nullptr && m->type_id == TModel_type::Fluid_Saturation) list.push_back(m);
    }
    return list;
}

// Saturation phases do not count, because SaturationLoop skips them when it looks for the
// liquidus. A run with nothing but such phases would end there with a fatal error.
bool MLAHasLiquidusModel() {
    for (const TMLAModelEntry& e : MLARunModels())
        if (!IsSaturationPhase(e.Phase)) return true;
    return false;
}

// ---- liquidus of one pair ---------------------------------------------------------

void TMLAThread::GetMineralT(const TAssemblage& Assemblage, int i, int j) {
    // Leaves the model's own liquidus in RawModelT and the corrected one in ModelT. Pressure
    // raises it and H2O lowers it: raw 1500 K with dT_P 10 and dT_H2O 40 gives 1470 K. A model
    // that already allows for pressure or H2O skips that correction unless the option applies
    // corrections to all models.
    TModel& m = *CurrentModel;
    const bool all = Calc_Options.ApplyCorrectionsToALLModels;
    bool failed = false;
    try {
        // The model works on a copy, so whatever it changes in the assemblage does not reach the
        // redox loop of the caller.
        TAssemblage copy = Assemblage;
        // The model object serves many calls, so a flag left by an earlier one would fail this
        // call too.
        m.NoRootFound = false;
        m.Get_Temperature(copy, "MLA", RawModelT);
        ModelT = RawModelT;
        if (all || !m.pressure_allow) ModelT += dT_P[i];
        if (all || !m.h2o_allow) ModelT -= dT_H2O[i];
        // This test has to come first: a comparison with a NaN is false, so the test against 0 C
        // below would let it through as a valid liquidus.
        if (!std::isfinite(RawModelT)) {
            // A liquidus that is not a number is no liquidus.
            if (m.Error_Message.empty())
                m.Error_Message = "No liquidus temperature for " + m.name + " (not a number).";
            // The corrected value is tested below, not the raw one: raw 300 K with an H2O
            // correction of 40 K gives 260 K and fails.
            failed = true;
        } else if (m.NoRootFound || ModelT <= ZeroCelsiusK) {
            // The solver's bound, or a liquidus at or below 0 C (the model's
            // extrapolation past the melt's end), is no liquidus either.
            if (!m.Error_Message.empty() && DeveloperMode) {
                // The model's own text goes to the debug channel before the general message
                // replaces it.
                NewLine = m.Error_Message;
                AddLineToDebugOutput();
            }
            m.Error_Message = "Sample \"" + Current_Assemblage.Name + "\": no liquidus temperature of " +
                              std::string(Phase_Names[i]) + " was found with the model \"" + m.name + "\".";
            failed = true;
        }
    } catch (const EModelError_GetT&) {
        failed = true;
    } catch (const FatalError&) {
        // A model that cannot give its liquidus with this run's other models
        // (such as a fluid model that does not pair with the chosen solubility
        // model) costs its pair only. The developer's Abort ends the analysis.
        if (ErrorMessage == SolverAbortText) throw;
        // The right-hand side is built before the assignment, so the model's old text can still be
        // used when the global ErrorMessage is empty.
        m.Error_Message = "The model \"" + m.name + "\" gives no liquidus for this analysis: " +
                          (ErrorMessage.empty() ? m.Error_Message : ErrorMessage);
        // The failure has been turned into a message of this pair. Left in place, the text would
        // be shown again by FinishAnalysis as an error of the whole analysis.
        ErrorMessage.clear();
        failed = true;
    }
    // The common end of the failure paths: the message is logged, the temperatures get the 0 C
    // marker, the pair is struck and the exception tells GuardedLiquidus. Since ModelChoice is
    // refilled only by StartRun, the pair stays out of later passes and shows as N/A in the result
    // line.
    if (failed) {
        NewLine = m.Error_Message;
        AddLineToOutput();
        m.Error_Message.clear();
        ModelT = RawModelT = ZeroCelsiusK;
        ModelChoice[static_cast<std::size_t>(i)][static_cast<std::size_t>(j - 1)] = false;
        throw EModelError_GetT();
    }
    // A message left by a successful call is only a remark. It is cleared in either mode so that
    // it is not taken for the reason of a later failure.
    if (!m.Error_Message.empty()) {
        NewLine = m.Error_Message;
        if (DeveloperMode) AddLineToDebugOutput();
        m.Error_Message.clear();
    }
}

// Turns a failed liquidus into false, so that the redox loop can stop without an exception. A
// bad_cast means that the models do not fit each other; InconsistentModels does not return, so
// that path never reaches the final true.
bool TMLAThread::GuardedLiquidus(TAssemblage& Assemblage, int i, bool FirstCall) {
    try {
        GetMineralT(Assemblage, i, currentPosition_);
    } catch (const EModelError_GetT&) {
        return false;
    } catch (const std::bad_cast&) {
        InconsistentModels(CurrentModel->name, !FirstCall);
    }
    return true;
}

void TMLAThread::GetFe2Fe3_S6(TAssemblage& Assemblage, int i, int j) {
    // The hook GuardedLiquidus is given only the phase, so the position must be stored before the
    // loop starts. Afterwards the results are in ModelT and RawModelT, and the redox state in the
    // melt of Assemblage; a failure shows as a struck pair.
    currentPosition_ = j;
    RedoxLoop(Assemblage, i, false);
}

void TMLAThread::RedoxNotSettled(int, double dFe, double dS2, double dS6, bool FeOpen, bool S2Open) {
    NewLine = "Could not determine the exact melt oxidation state for calculating temperature for " +
              CurrentModel->name + " in 100 cycles.";
    // Only the first quantity still open is named, in the order Fe3+, S2-, S6+. The sulfur values
    // are turned from wt% into ppm by the factor 10000: a difference of 0.001 at an atomic weight
    // of 32 is shown as 320.
    if (FeOpen)
        NewLine += " Fe3+ uncertainty = " + FormatFixed(dFe * Cation_AtWt[oFe2O3], 8, 6);
    else if (S2Open)
        NewLine += " S2- uncertainty = " + FormatFixed(dS2 * Volatile_AtWt[vSminus] * 10000, 8, 6);
    else
        NewLine += " S6+ uncertainty = " + FormatFixed(dS6 * Volatile_AtWt[vSplus] * 10000, 8, 6);
    AddLineToDebugOutput();
}

// ---- composition of one pair -----------------------------------------------------------

void TMLAThread::StrikePair(int ch, const TModel& Model) {
    // Used when a liquidus was found but no valid composition. The position is not passed in, so
    // the pair is looked up by the model's name in the phase's set, and the first match is
    // switched off.
    ModelT = RawModelT = ZeroCelsiusK;
    const TSetOfModels& set = PhaseModels(ch);
    for (int k = 1; k <= set.count(); ++k)
        if (set.item(k - 1)->name == Model.name) {
            ModelChoice[static_cast<std::size_t>(ch)][static_cast<std::size_t>(k - 1)] = false;
            break;
        }
}

// Finds the solubility model that can work with a given fluid model, roughly the reverse of
// FluidModelNameFor. The names are compared exactly, including the double spaces in the Shishkina
// names. If the wanted model is not in the set, the run's own choice is returned, which may be
// null.
TModel* TMLAThread::SaturationModelFor(const TModel& Fluid) const {
    TModel* chosen = Calc_Param.ModFor_Fluid_Saturation;
    const std::string chosenName = chosen ? chosen->name : std::string();
    std::string_view want;
    if (Fluid.name == "Pure H2O") {
        // Several solubility models go with pure H2O, so a choice among these is respected; any
        // other choice is replaced by the default.
        if (chosenName == "Moore et al. 1998" || chosenName == "Shishkina et al. 2014  (H2O)" ||
            chosenName == "Holloway & Blank 1994 (H2O)" || chosenName == "Lesne et al. 2011 (H2O)")
            return chosen;
        want = "Moore et al. 1998";
    } else if (Fluid.name == "Pure CO2") {
        want = "Shishkina et al. 2014  (CO2)";
    } else if (Fluid.name == "VolatileCalc 2002") {
        want = "Newman & Lowenstern 2002";
    } else {
        // A mixed fluid model shares its name with its solubility model.
        want = Fluid.name;
    }
    TModel* found = MeltSaturationModels ? MeltSaturationModels->getModelByName(want) : nullptr;
    return found != nullptr ? found : chosen;
}

// Puts the composition of phase ch into Assemblage and its composition parameter into Param, using
// the temperatures that an earlier liquidus call left. With WithComposition false the phase's
// model is not asked again and only the elements are partitioned. Failure is reported through
// CompositionFailed, which is set here but never reset, so callers must clear it before a new
// pair.
void TMLAThread::CalculateMineralComposition(TAssemblage& Assemblage, int ch, double& Param, bool WithComposition) {
    if (CurrentModel == nullptr) {
        CompositionFailed = true;
        return;
    }
    TModel& model = *CurrentModel;
    if (WithComposition) {
        try {
            if (ch == phOlivine && Calc_Param.OlivModels.use_Kd_olivine) {
                TModelOlivine_Kd kd;
                // The Kd olivine takes the corrected liquidus, whereas a mineral model below is
                // asked at its own uncorrected one.
                kd.Get_Mineral_Composition(Assemblage, ModelT, Param);
            } else if (ch == phFluid) {
                TSaturationModelRestore restore;
                Calc_Param.ModFor_Fluid_Saturation = SaturationModelFor(model);
                // The two numbers are not read afterwards; the call is made for what it does to
                // Assemblage.
                double melt = 1.0, fluid = 0.0;
                model.get_Melt_Volatiles_at_Sat(Assemblage, LiquidusT, melt, fluid, 0);
            } else if (IsSaturationPhase(ch)) {
                // A saturation phase has no liquidus of its own and is calculated at the liquidus
                // of the melt.
                model.Get_Mineral_Composition(Assemblage, LiquidusT, Param);
            } else {
                model.Get_Mineral_Composition(Assemblage, RawModelT, Param);
            }
        } catch (const FatalError&) {
            if (!ErrorMessage.empty()) {
                NewLine = ErrorMessage + ". Calculation aborted. Analysis: " + DQ + Current_Assemblage.Name + DQ;
                ShowLineMessage();
                ErrorMessage.clear();
            }
            CompositionFailed = true;
            return;
        } catch (const std::exception& e) {
            // A model that gives no composition costs only its pair.
            if (dynamic_cast<const EModelError_GetT*>(&e) == nullptr &&
                dynamic_cast<const EModelError_GetComposition*>(&e) == nullptr)
                throw;
            NewLine = model.Error_Message;
            AddLineToOutput();
            model.Error_Message.clear();
            // The struck pair is skipped in later passes, and ModelPass fills its columns with
            // N/A.
            StrikePair(ch, model);
            CompositionFailed = true;
            return;
        }
        if (!model.Error_Message.empty()) {
            NewLine = model.Error_Message;
            if (DeveloperMode) AddLineToDebugOutput();
            model.Error_Message.clear();
        }
        // A mineral with a negative component is no mineral: the model failed
        // to give one, and its pair is N/A.
        const std::string negative = IsSaturationPhase(ch) ? std::string() : NegativeComponent(Assemblage, ch);
        if (!negative.empty()) {
            NewLine = "The model \"" + model.name + "\" gives " + std::string(Phase_Names[ch]) + " a negative " +
                      negative + " content at T = " + FormatFixed(ModelT - 273.15, 6, 1) + " C.";
            AddLineToOutput();
            StrikePair(ch, model);
            CompositionFailed = true;
            return;
        }
    }
    TPartitionRules rules;
    rules.MLA = true;
    // The trace models get the corrected temperature, although the mineral model above was asked
    // at the raw one.
    rules.TraceModelT = IsSaturationPhase(ch) ? LiquidusT : ModelT;
    PartitionElements(Assemblage, ch, model, rules);
    if (IsSaturationPhase(ch)) {
        const int k = GetPhaseIndex(Assemblage, Phase_Names[ch]);
        SaturationPhaseParameter(Assemblage.Data[static_cast<std::size_t>(k)], ch, true, Param);
    }
}

// ---- saturation loop ---------------------------------------------------------------------

std::string TMLAThread::SaturationFailureLine(const TModel& SaturationModel) const {
    // The model's own text up to its first line break: what follows there is
    // meant for a run that ends, and this one goes on.
    const std::string text = ErrorMessage.substr(0, ErrorMessage.find(CR));
    return "The model \"" + SaturationModel.name + "\" gives no saturation pressure for the analysis " + DQ +
           Current_Assemblage.Name + DQ + ": " + text;
}

// Alternates between the saturation pressure of the melt in W and the fluid that goes with it,
// since each depends on the other. The phase's model gives the composition in the first round
// only; later rounds redo just the partitioning. True means that no step failed, not that the
// pressure settled: the loop may also end at FluidMaxRounds. On false, CompositionFailed is set.
bool TMLAThread::FluidPressureLoop(TAssemblage& W, TModel& SaturationModel, const TAnalysis* ResetMelt, double& Ps) {
    Ps = 0;
    for (int m = 0; m < FluidMaxRounds; ++m) {
        // With ResetMelt given, each round starts from the same melt and only the fluid carries
        // over; without it, changes made to the melt of W add up.
        if (ResetMelt != nullptr) SetPhaseAnalysis(W, *ResetMelt, Phase_Names[phMelt]);
        const double old = Ps;
        try {
            SaturationModel.Get_Sat_Pressure(W, LiquidusT, Ps, 1.0);
        } catch (const FatalError&) {
            if (!ErrorMessage.empty()) {
                // The line being built in NewLine is kept.
                const std::string keep = NewLine;
                if (ErrorMessage == SolverAbortText) {
                    NewLine = ErrorMessage + ". Analysis: " + DQ + Current_Assemblage.Name + DQ;
                    ShowLineMessage();
                } else {
                    NewLine = SaturationFailureLine(SaturationModel);
                    AddLineToOutput();
                }
                ErrorMessage.clear();
                NewLine = keep;
            }
            CompositionFailed = true;
            return false;
        }
        CalculateMineralComposition(W, phFluid, MinCompParam, m == 0);
        if (CompositionFailed) return false;
        // Stops when the pressure changed by less than 0.1 % and did not fall: 2000 to 2001 bar
        // stops, 2001 to 2000 goes on. At a pressure of 0 the strict comparison is false, so the
        // rounds run to their limit.
        if (std::fabs(old - Ps) < 0.001 * Ps && Ps >= old) break;
    }
    return true;
}

// Each pass finds the highest liquidus, gives the melt the redox state of that model, removes what
// the fluid and the other saturation phases take, and starts again with the changed melt.
// PrepareMelt must have converted the melt to atoms and the pressure to bar. An early return with
// CompositionFailed leaves SatMelt without the result of that pass, so Execute reports nothing
// then.
void TMLAThread::SaturationLoop() {
    TAssemblage& A = Current_Assemblage;
    const double P = A.Parameters.pressure.value;
    TModel* fluidSat = Calc_Param.ModFor_Fluid_Saturation;
    const TModel_FluidSaturation* fluidLimits = AsFluidSaturation(fluidSat);
    double prec = fluidSat != nullptr ? fluidSat->Pressure_Calc_Precision : 0;
    // The tighter of the model's own precision and a share of the pressure is used: precision 10
    // bar, factor 0.01 and 500 bar give 5 bar. The pressure loops of this method stop at half of
    // that, 2.5 bar.
    if (Calc_Param.Fluid_OVerSat_Adj_factor * P < prec) prec = Calc_Param.Fluid_OVerSat_Adj_factor * P;
    double Tacc = 1.0;
    double FeW = 0, S2W = 0, OW = 0;
    // Stands for no liquidus yet. It also becomes Tprev in the first pass, where the huge
    // difference keeps that pass from counting as converged.
    LiquidusT = -10000;
    SaturationPasses = 0;
    bool converged = false;

    auto normaliseMelt = [&] { NormaliseAnalysis(MeltOf(A)); };
    // W: the working copy taken before the cuts.
    auto capBy = [&](const TAssemblage& W, TModel* model, double pressure, double& value, bool& flag,
                     std::string_view caller) {
        if (model == nullptr) return;  // no model: no cap
        double limit = 0;
        model->getMeltS(W, LiquidusT, pressure, limit);
        if (value > limit) {
            value = limit;
            flag = true;
            Conversions().Calculate_O_atomic(MeltOf(A), caller, 0, true);
            normaliseMelt();
        }
    };

    do {
        ++SaturationPasses;
        // Taken before the redox steps change the melt, so the test at the end of the pass sees
        // the change of the whole pass.
        const TAnalysis start = MeltOf(A);
        const double Tprev = LiquidusT;
        LiquidusT = -10000;
        LiquidusFromFailedModel = false;

        // 2. the highest liquidus over the chosen pairs
        for (int i = 1; i <= MineralsNo; ++i) {
            if (IsSaturationPhase(i)) continue;
            const TSetOfModels& set = PhaseModels(i);
            for (int j = 1; j <= set.count(); ++j) {
                if (!ModelChoice[static_cast<std::size_t>(i)][static_cast<std::size_t>(j - 1)]) continue;
                ModelT = 0;
                RawModelT = 0;
                CurrentModel = dynamic_cast<TModel*>(set.item(j - 1));
                // The redox loop works directly on A, so each pair starts from the Fe and S split
                // that the pair before it left. Only the split matters here, as the winner's is
                // put back after the search.
                GetFe2Fe3_S6(A, i, j);
                const bool failed = !ModelChoice[static_cast<std::size_t>(i)][static_cast<std::size_t>(j - 1)];
                // A failed pair leaves 273.15 K, which is above -10000 and can lead for a while.
                // With results of 273.15 (failed) and 1480, the second wins and clears the failed
                // mark. The mark stays only if no pair worked.
                if (ModelT != 0 && ModelT > LiquidusT) {
                    LiquidusT = ModelT;
                    LiquidusFromFailedModel = failed;
                    Tacc = CurrentModel->Taccur;
                    const TAnalysis& melt = MeltOf(A);
                    // The redox state belongs to this model's temperature and is overwritten by
                    // the next pair, so it is saved at once.
                    FeW = melt.Val[oFe2O3];
                    S2W = Vol(melt, vSminus);
                    OW = Vol(melt, vO);
                }
            }
        }
        // Without a working liquidus model there is nothing to report.
        if (LiquidusT == -10000 || LiquidusFromFailedModel)
            RaiseFatalError("No liquidus temperature could be calculated for the melt of " + A.Name +
                            " by the chosen models. Called from SaturationLoop" + CR + "Calculation aborted");

        // 3. the winner's redox state, totals kept
        {
            TAnalysis& melt = MeltOf(A);
            // The reduced form takes up the difference, so total iron is unchanged: FeO 8 and
            // Fe2O3 2 with a winner's 1.5 become 8.5 and 1.5. This line needs the old Fe2O3, so it
            // must come before the next one; the sulfur lines follow the same order.
            melt.Val[oFeO] = melt.Val[oFeO] + melt.Val[oFe2O3] - FeW;
            melt.Val[oFe2O3] = FeW;
            Vol(melt, vSplus) = Vol(melt, vSplus) + Vol(melt, vSminus) - S2W;
            Vol(melt, vSminus) = S2W;
            Vol(melt, vO) = OW;
        }
        // 4.
        get_LgfO2(MeltOf(A), LiquidusT);
        normaliseMelt();
        // 5.
        if (SaturationPasses == 1) FirstPassMelt = MeltOf(A);

        // 6. fluid
        if (fluidSat != nullptr && fluidLimits != nullptr && FluidModel != nullptr) {
            // The first pressure loop runs on a copy, because it is not yet known whether the melt
            // is saturated. If the pressure found is not above P, A keeps its volatiles.
            TAssemblage W = A;
            const TAnalysis& wm = MeltOf(W);
            if (Vol(wm, vH) > fluidLimits->H2O_limit || Vol(wm, vCplus) > fluidLimits->CO2_limit) {
                CurrentModel = FluidModel;
                double Ps = 0;
                for (int m = 0; m < FluidMaxRounds; ++m) {
                    const double old = Ps;
                    fluidSat->Get_Sat_Pressure(W, LiquidusT, Ps, 1.0);
                    CalculateMineralComposition(W, phFluid, MinCompParam, true);
                    if (CompositionFailed) return;
                    if (std::fabs(old - Ps) < prec / 2) break;
                }
                SaturationPressure = Ps;
                // The melt would need more pressure than it has to keep its volatiles, such as
                // 1500 bar at a P of 1000. The fluid found on the copy becomes the starting point,
                // and the second loop now changes A itself while the pressure is calculated on a
                // fresh copy each round.
                if (Ps > P) {
                    FluidSaturated = true;
                    SetPhaseAnalysis(A, GetPhaseAnalysis(W, Phase_Names[phFluid]), Phase_Names[phFluid]);
                    for (int m = 0; m < FluidMaxRounds; ++m) {
                        TAssemblage W2 = A;
                        const double old = Ps;
                        fluidSat->Get_Sat_Pressure(W2, LiquidusT, Ps, 1.0);
                        CalculateMineralComposition(A, phFluid, MinCompParam, true);
                        if (CompositionFailed) return;
                        if (std::fabs(old - Ps) < prec / 2) break;
                    }
                    SaturationPressure = Ps;
                    normaliseMelt();
                }
            }
        }

        // 7.-9. sulfide, sulfate, apatite, zircon
        {
            // Copied after the fluid step, so the limits apply to the melt that the fluid has left
            // behind. The tests below read this copy and are not affected by the cuts in A.
            TAssemblage W = A;
            const TAnalysis& melt = MeltOf(W);
            if (Vol(melt, vSminus) > 0 || Vol(melt, vSplus) > 0) {
                // The sulfur models are given the pressure in kbar, the apatite and zircon models
                // below in bar.
                capBy(W, Calc_Param.ModFor_S_Saturation, P / 1000, Vol(MeltOf(A), vSminus), SulfideSaturated,
                      "T_max_Sulfide");
                capBy(W, Calc_Param.ModFor_SO3_Saturation, P / 1000, Vol(MeltOf(A), vSplus), SulfateSaturated,
                      "T_max_Sulfate");
            }
            if (melt.Val[oP2O5] > 0)
                capBy(W, Calc_Param.ModFor_Ap_Saturation, P, MeltOf(A).Val[oP2O5], ApatiteSaturated, "T_max_Apatite");
            if (melt.Trace_elements[14].value > 0)
                capBy(W, Calc_Param.ModFor_Zr_Saturation, P, MeltOf(A).Trace_elements[14].value, ZirconSaturated,
                      "T_max_Zircon");
        }

        // 10.
        SatMelt = MeltOf(A);
        // The melt has changed, so the corrections for the next pass must be recalculated from it.
        GetTCorrections(A);

        // 11.
        const TAnalysis& now = MeltOf(A);
        const double acc = Calc_Param.Fe3accuracy;
        // Temperature may move by three times the winner's own accuracy: 3 K for an accuracy of 1.
        // The composition limits are multiples of the Fe3+ accuracy, widest for S2- at 20 and
        // narrowest for S6+ at 2.
        converged = std::fabs(Tprev - LiquidusT) < 3 * Tacc && std::fabs(start.Val[oFe2O3] - now.Val[oFe2O3]) < 5 * acc &&
                    std::fabs(Vol(start, vSminus) - Vol(now, vSminus)) < 20 * acc &&
                    std::fabs(Vol(start, vSplus) - Vol(now, vSplus)) < 2 * acc;
    } while (!converged && SaturationPasses < SaturationMaxPasses && !Terminated());

    // Running out of passes is not a failure: the last melt is used and only a debug notice is
    // written.
    if (!converged && SaturationPasses >= SaturationMaxPasses) {
        NewLine = "Exit from the Saturation loop by the number of cycles (21). Model : " +
                  (CurrentModel ? CurrentModel->name : std::string());
        AddLineToDebugOutput();
    }
}

// ---- the run -------------------------------------------------------------------------------

void TMLAThread::StartRun() {
    TerminateAllAnalyses = false;
    CompositionFailed = false;
    // The table is indexed by phase number and position minus 1; slot 0 stays empty. All pairs
    // start as false and only the models of this run are switched on, so results of an earlier
    // analysis do not carry over.
    for (int i = 0; i <= MineralsNo; ++i) ModelChoice[static_cast<std::size_t>(i)].clear();
    for (int i = 1; i <= MineralsNo && i <= static_cast<int>(Mineral_Models.size()); ++i)
        ModelChoice[static_cast<std::size_t>(i)].assign(static_cast<std::size_t>(PhaseModels(i).count()), false);
    for (const TMLAModelEntry& e : MLARunModels())
        ModelChoice[static_cast<std::size_t>(e.Phase)][static_cast<std::size_t>(e.Position - 1)] = true;

    // Stays null for a melt without H and C, which makes SaturationLoop skip its fluid step.
    FluidModel = nullptr;
    if (!Current_Assemblage.Data.empty() &&
        (Vol(Current_Assemblage.Data[0], vH) > 0 || Vol(Current_Assemblage.Data[0], vCplus) > 0)) {
        // Must come before PrepareMelt, as the pressure is still in kbar here.
        FitPressureToFluidModel(Current_Assemblage);
        // A fluid model chosen for the run comes first. Otherwise the one that pairs by name with
        // the solubility model is looked up.
        FluidModel = Calc_Fractionation_Models[phFluid];
        if (FluidModel == nullptr && Calc_Param.ModFor_Fluid_Saturation != nullptr && Mineral_Models.size() >= phFluid)
            FluidModel = PhaseModels(phFluid).getModelByName(FluidModelNameFor(Calc_Param.ModFor_Fluid_Saturation->name));
    }

    Mineral_Options = Calc_SetofMineralOptions;
    Calc_Param.stop_conditions.LastFrac = 0;
    Calc_Param.stop_conditions.StopFrac = true;
    melt_index = GetPhaseIndex(Current_Assemblage, Phase_Names[phMelt]);
    // A value of -1 marks an estimate that was not made. The two raw temperatures are read only
    // when their Found flags are set, so their starting values do not enter a result.
    H2Ocalc = -1;
    Pcalc = -1;
    TcpxRaw = -1;
    TolvRaw = 0;
    OlvFound = PlgFound = CpxFound = false;
    FluidSaturated = SulfideSaturated = SulfateSaturated = ApatiteSaturated = ZirconSaturated = false;
    CurrentModel = nullptr;
    S_Redox_Ratio = Melt_Density = Melt_LnViscosity = Melt_TExpansion = Cotectic_TGap = 0;
}

// Brings the melt into the state that the calculations expect: no undetermined values, atoms
// instead of wt%, pressure in bar and a usable fO2 control. Then it calculates the corrections and
// runs the saturation loop. It must run only once per analysis, since the pressure is multiplied
// in place.
void TMLAThread::PrepareMelt() {
    TAnalysis& melt = MeltOf(Current_Assemblage);
    for (int k = 1; k <= ElementsNo; ++k)
        if (melt.Und[k]) melt.Val[k] = 0;
    // The redox loop divides the iron between both oxides, so both must count as determined even
    // if only one was entered.
    melt.Und[oFe2O3] = melt.Und[oFeO] = false;
    // From kbar to bar: 5 becomes 5000.
    Current_Assemblage.Parameters.pressure.value *= 1000;
    Current_LgfO2 = dQFM = dNNO = -1000;

    TFugacity_control& f = Calc_Param.fugacity;
    // A measured Fe3+/Fe2+ ratio is of no use when one side is zero, so a buffer takes over.
    // Without Fe2O3 it is "Fe3=0", otherwise, without FeO, "MH"; if both are zero the first is
    // taken.
    if (f.Fe3_separate && (melt.Val[oFe2O3] <= 0 || melt.Val[oFeO] <= 0)) {
        f.NBuf = BufferModels ? dynamic_cast<TBufferModel*>(BufferModels->getItem(melt.Val[oFe2O3] <= 0 ? "Fe3=0" : "MH"))
                              : nullptr;
        f.buffer = true;
        f.Fe3_separate = false;
        f.BufShift = 0;
    }
    // Has to follow the replacement above, so that the engine is set up with the buffer that is
    // really used.
    OxidationEngine().SetBufShift(f.NBuf, f.BufShift);
    OxidationEngine().FO2Init(Calc_Param);
    // This changes the run's own copy of the settings, so the factor does not build up from one
    // analysis to the next.
    f.A_fe3Fo *= 100;
    Calc_Param.stop_conditions.LastFrac = 0;
    Calc_Param.stop_conditions.StopFrac = true;

    TMoleConversions& c = Conversions();
    c.Convert_to_Elements(melt);
    c.sum100(melt, "N/A", 0, Sum100_None);
    c.wt_atom(melt);
    // The first liquidus of SaturationLoop already reads dT_P and dT_H2O, so they must be
    // calculated before it starts.
    GetTCorrections(Current_Assemblage);
    SaturationLoop();
    // A terminated loop simply ends, perhaps before it converged. The exception prevents its melt
    // from being reported.
    if (Terminated()) throw ETTerminate();
}

void TMLAThread::ReportMelt() {
    auto out = [this](std::string s) {
        NewLine = std::move(s);
        AddLineToOutput();
    };
    out(std::string(133, '_'));
    out("");
    out(Current_Assemblage.Name);
    std::string header(9, ' '), values(9, ' ');
    TMoleConversions& c = Conversions();
    // The conversions below work in place. SatMelt must stay in atoms, because ModelPass puts it
    // back into the assemblage for each pair.
    TAnalysis melt = SatMelt;
    if (!Calc_Options.UseComponentsOnScreen) {
        for (int k = 1; k <= ElementsNo; ++k) header += " " + std::string(Cation_Names[k]);
        for (int v : Selected_Volatiles) header += "  " + std::string(Volatile_Labels[v]);
        for (int t : Selected_Traces) header += "   " + std::string(Trace_Labels[t]);
        c.atom_wt(melt);
        c.wt_ppm(melt);
        for (int k = 1; k <= ElementsNo; ++k) values += melt.Und[k] ? "  n.d." : FormatFixedWidth(melt.Val[k], 6, 2);
        for (int v : Selected_Volatiles) values += FormatFixedWidth(Vol(melt, v), 9, v == vO ? 3 : 1);
        for (int t : Selected_Traces) values += FormatFixedWidth(melt.Trace_elements[t].value, 9, 1);
    } else {
        // In the component form S2- has its own column right after the oxides, and its place among
        // the volatiles is left blank so that it is not printed twice and the columns keep their
        // positions.
        const bool sm = IsVolatileSelected(Volatile_Symbols[vSminus]);
        const int nV = static_cast<int>(Selected_Volatiles.size());
        // A single selected volatile gets the volatile columns only when trace elements are
        // selected too; two or more always get them.
        const bool volCols = nV > 1 || (nV == 1 && !Selected_Traces.empty());
        for (int k = 1; k <= ElementsNo; ++k) header += " " + std::string(Oxide_Labels[k]);
        if (sm) header += " " + std::string(Oxide_Labels[13]);
        if (volCols)
            for (int v : Selected_Volatiles) header += "  " + std::string(MeltVolatile_Labels[v]);
        for (int t : Selected_Traces) header += "   " + std::string(Trace_Labels[t]);
        const std::string report = c.Convert_to_Components(melt, Phase_Names[phMelt]);
        if (DeveloperMode && !report.empty()) {
            NewLine = report;
            ShowLineMessage();
        }
        for (int k = 1; k <= ElementsNo; ++k) values += melt.Und[k] ? "  n.d." : FormatFixedWidth(melt.Val[k], 6, 2);
        if (sm) values += Vol(melt, vSminus) == 0 ? std::string(9, ' ') : FormatFixedWidth(Vol(melt, vSminus), 9, 1);
        if (volCols)
            for (int v : Selected_Volatiles) {
                if (v == vSminus)
                    values += std::string(9, ' ');
                else
                    values += FormatFixedWidth(Vol(melt, v), 9, (v == vH || v == vO) ? 3 : 1);
            }
        for (int t : Selected_Traces) values += FormatFixedWidth(melt.Trace_elements[t].value, 9, 1);
    }
    out(header);
    out(values);
}

// Recalculates each pair for the frozen SatMelt and writes its temperature and composition
// parameter. The screen lines take only the pairs that succeed, while ResLine gets two fields for
// every pair of the run, so the columns of different analyses stay aligned. ModelCnt counts the
// successes.
void TMLAThread::ModelPass() {
    const std::string delim(1, Calc_Options.CSV_Delimiter);
    const char sep = Calc_Options.DecimalSeparator;
    ModelCnt = 0;
    ResLine.clear();
    NewLine_Min.clear();
    NewLine_Mod.clear();
    NewLine_T.clear();
    NewLine_CompParam.clear();
    NewLine_Comp.clear();
    TAssemblage& A = Current_Assemblage;
    const std::string na = "N/A" + delim + "N/A" + delim;

    // Minerals are always calculated. A saturation phase appears only if SaturationLoop found the
    // melt saturated with it.
    auto flagOf = [this](int i) {
        switch (i) {
            case phFluid: return FluidSaturated;
            case phSulfide: return SulfideSaturated;
            case phSulfate: return SulfateSaturated;
            case phZircon: return ZirconSaturated;
            case phApatite: return ApatiteSaturated;
            default: return true;
        }
    };

    for (int i = 1; i <= MineralsNo; ++i) {
        const TSetOfModels& set = PhaseModels(i);
        for (int j = 1; j <= set.count(); ++j) {
            if (!ModelChoice[static_cast<std::size_t>(i)][static_cast<std::size_t>(j - 1)]) {
                // A pair struck during the saturation loop still has its columns.
                auto* m = dynamic_cast<TModel*>(set.item(j - 1));
                if (m != nullptr && m->inCalculations_MLA) ResLine += na;
                continue;
            }
            CheckTerminated();
            CurrentModel = dynamic_cast<TModel*>(set.item(j - 1));
            // The pair before may have changed the melt, so each one starts again from the same
            // composition.
            SetPhaseAnalysis(A, SatMelt, Phase_Names[phMelt]);
            CompositionFailed = false;
            if (!IsSaturationPhase(i)) {
                ModelT = 0;
                RawModelT = 0;
                GetFe2Fe3_S6(A, i, j);
            }
            // ModelChoice is tested a second time because the liquidus call just above may have
            // struck this pair.
            if (!ModelChoice[static_cast<std::size_t>(i)][static_cast<std::size_t>(j - 1)] || !flagOf(i)) {
                ResLine += na;
                continue;
            }
            if (i == phFluid) {
                SetPhaseAnalysis(A, NewAnalysis(Phase_Names[phFluid], A.Name), Phase_Names[phFluid]);
                TSaturationModelRestore restore;
                Calc_Param.ModFor_Fluid_Saturation = SaturationModelFor(*CurrentModel);
                TModel* sat = Calc_Param.ModFor_Fluid_Saturation;
                // The pressure loop works on a copy and only the fluid is taken back, so the melt
                // in A stays at SatMelt.
                TAssemblage W = A;
                double Ps = 0;
                if (sat == nullptr)
                    CompositionFailed = true;
                else
                    FluidPressureLoop(W, *sat, nullptr, Ps);
                SetPhaseAnalysis(A, GetPhaseAnalysis(W, Phase_Names[phFluid]), Phase_Names[phFluid]);
            } else {
                CalculateMineralComposition(A, i, MinCompParam, true);
            }
            // A saturation phase is reported at the liquidus of the melt, as it has none of its
            // own.
            if (IsSaturationPhase(i)) ModelT = LiquidusT;
            const double TC = ModelT - 273.15;
            const double x = MinCompParam * 100;
            // A NaN or infinite number would otherwise be written into the result file as if it
            // were a value.
            if (CompositionFailed || !std::isfinite(TC) || !std::isfinite(x)) {
                ResLine += na;
                continue;
            }
            NewLine_Min += "  " + std::string(set.nameShort) + "    ";
            NewLine_Mod += CurrentModel->nameShort + " ";
            NewLine_T += (TC <= 1000 ? "  " : " ") + FormatFixed(TC, 6, 1) + "  ";
            NewLine_CompParam.append(" ").append(Mineral_CompLabels[i]).append("  ");
            NewLine_Comp += (x <= 10 ? "  " : " ") + FormatFixed(x, 5, 2) + "   ";
            // The writer may leave a text here for the developer's display, so the text of the
            // pair before must go first.
            NewLine_Print.clear();
            if (ResultWriter != nullptr) ResultWriter->PrintMineralFiles_MLA(*this, i - 1, *CurrentModel, ModelT);
            if (DeveloperMode && !NewLine_Print.empty()) {
                NewLine = NewLine_Print;
                ShowLineMessage();
            }
            ResLine += FloatToStrWithSeparator(sep, TC) + delim + FloatToStrWithSeparator(sep, x) + delim;
            ++ModelCnt;
            FirstAnalysis = false;
            const bool notD01 = CurrentModel->name != Danyushevsky2001;
            // Gives the uncorrected liquidus at 1 bar for the cotectic pressure, then restores the
            // pressure. The call overwrites ModelT and RawModelT and may strike the pair, so it
            // must come after the results have been written. The changed melt does no harm, as the
            // next pair restores it.
            auto rawAtOneBar = [&]() {
                const double keep = A.Parameters.pressure.value;
                A.Parameters.pressure.value = 1;
                GetFe2Fe3_S6(A, i, j);
                A.Parameters.pressure.value = keep;
                return RawModelT;
            };
            // A model without a liquidus at 1 bar gives no cotectic.
            auto stillChosen = [&]() { return ModelChoice[static_cast<std::size_t>(i)][static_cast<std::size_t>(j - 1)]; };
            // With several olivine models the last one that works supplies TolvRaw, and the same
            // holds for clinopyroxene below. Plagioclase needs no temperature, only the fact that
            // it was found.
            if (i == phOlivine && notD01) {
                const double raw = rawAtOneBar();
                if (stillChosen()) {
                    OlvFound = true;
                    TolvRaw = raw;
                }
            } else if (i == phPlagioclase && notD01) {
                PlgFound = true;
            } else if (i == phClinopyroxene && notD01) {
                const double raw = rawAtOneBar();
                if (stillChosen()) {
                    CpxFound = true;
                    TcpxRaw = raw;
                }
            }
        }
    }
    for (const std::string* line : {&NewLine_Min, &NewLine_Mod, &NewLine_T, &NewLine_CompParam, &NewLine_Comp}) {
        NewLine = *line;
        AddLineToOutput();
    }
}

void TMLAThread::Cotectics() {
    if (OlvFound && PlgFound && CotecticH2OModelMaker != nullptr) {
        std::unique_ptr<TModel> model = CotecticH2OModelMaker();
        if (model) {
            // The result is in atom units of H and is converted only for display: 0.1 x 9.008 is
            // shown as 0.90 wt%. H2Ocalc itself keeps the H value.
            model->getMeltH2O(Current_Assemblage, 0, H2Ocalc);
            if (model->Error_Message.empty() && std::isfinite(H2Ocalc)) {
                NewLine = " Estimated H2O content for an Olv-Plg cotectic = " +
                          FormatFixed(MeltH2OWtPercent(H2Ocalc), 5, 2) + " wt%";
            } else {
                NewLine = model->Error_Message;
                H2Ocalc = -1;
            }
            AddLineToOutput();
        }
    }
    if (OlvFound && CpxFound) {
        // The difference of the two 1-bar liquidus temperatures is turned into kbar: 1500 K for
        // olivine and 1450 K for clinopyroxene give 50 x 0.182 = 9.1 kbar. Equal temperatures give
        // 0, which is still reported.
        Pcalc = (TolvRaw - TcpxRaw) * 0.182;
        if (Pcalc >= 0) {
            NewLine = " Estimated Pressure for an Olv-Cpx cotectic = " + FormatFixed(Pcalc, 6, 3) + " kbar";
        } else {
            // A pressure below 0 is no pressure: the models have no cotectic for this melt.
            NewLine = " Estimated Pressure for an Olv-Cpx cotectic: N/A (the models give " + FormatFixed(Pcalc, 6, 3) +
                      " kbar)";
            Pcalc = -1;
        }
        AddLineToOutput();
    }
}

// Calculates a saturation pressure with each fluid-saturation model, not only the one chosen for
// the run, from the melt of the first pass. Each model adds exactly one field to ResLine on every
// path, so the columns stay in place. The log line is built in NewLine, with some N/A entries
// collected in NewLine_Mod and appended at the end.
void TMLAThread::SaturationPressures() {
    const std::string delim(1, Calc_Options.CSV_Delimiter);
    const char sep = Calc_Options.DecimalSeparator;
    NewLine = "Saturation pressure (Kbar): ";
    NewLine_Mod.clear();
    TAssemblage& A = Current_Assemblage;
    for (TModel* M : MLAFluidSaturationModels()) {
        CheckTerminated();
        try {
            const TModel_FluidSaturation* limits = AsFluidSaturation(M);
            // A model without stated limits gets 0, so any H or C above zero counts as a volatile
            // to be handled.
            const double H2Olimit = limits ? limits->H2O_limit : 0.0;
            const double CO2limit = limits ? limits->CO2_limit : 0.0;
            const double H = Conversions().getH_for_H2O(FirstPassMelt, Phase_Names[phMelt]);
            const double C = Vol(FirstPassMelt, vCplus);
            const bool wet = H > H2Olimit, carbonic = C > CO2limit;
            if (!wet && !carbonic) {
                ResLine += "N/A" + delim;
                continue;
            }
            // A model that cannot treat a volatile present above its limit would give a pressure
            // for only part of the volatiles, so it gets N/A.
            if ((wet && !HandlesVolatile(*M, vH)) || (carbonic && !HandlesVolatile(*M, vCplus))) {
                NewLine_Mod += M->name + ": N/A; ";
                ResLine += "N/A" + delim;
                continue;
            }
            CurrentModel = Mineral_Models.size() >= phFluid
                               ? PhaseModels(phFluid).getModelByName(FluidModelNameFor(M->name))
                               : nullptr;
            // Starts with an empty fluid, so the result of the model before does not influence
            // this one.
            SetPhaseAnalysis(A, NewAnalysis(Phase_Names[phFluid], A.Name), Phase_Names[phFluid]);
            TAssemblage W = A;
            double Ps = 0;
            CompositionFailed = CurrentModel == nullptr;
            if (!CompositionFailed) FluidPressureLoop(W, *M, &FirstPassMelt, Ps);
            if (!CompositionFailed && std::isfinite(Ps)) {
                const double kbar = Ps / 1000;
                NewLine += M->name + ": " + FormatFixed(kbar, 6, 3) + "; ";
                std::string field = FormatFixed(kbar, 6, 3);
                // Only the field for the result file takes the chosen decimal separator, so 1.234
                // may become 1,234; the log line keeps the point.
                for (char& ch : field)
                    if (ch == '.') ch = sep;
                ResLine += field + delim;
            } else {
                NewLine += M->name + ": " + "N/A ; ";
                ResLine += "N/A" + delim;
            }
        } catch (const FatalError&) {
            NewLine_Mod += M->name + ": N/A; ";
            ResLine += "N/A" + delim;
            if (!ErrorMessage.empty()) {
                // The line under construction is put back after the failure has been written, so
                // the results of earlier models are kept.
                const std::string keep = NewLine;
                if (ErrorMessage == SolverAbortText) {
                    NewLine = ErrorMessage + ". Calculation aborted. Analysis: " + DQ + A.Name + DQ;
                    ShowLineMessage();
                } else {
                    NewLine = SaturationFailureLine(*M);
                    AddLineToOutput();
                }
                ErrorMessage.clear();
                NewLine = keep;
            }
        }
    }
    NewLine += NewLine_Mod;
    AddLineToOutput();
    NewLine = " ";
    AddLineToOutput();
}

void TMLAThread::FinishAnalysis() {
    // Shows an error text that no earlier handler has used up, and clears it so that the next
    // analysis does not start with it.
    if (!ErrorMessage.empty()) {
        NewLine = ErrorMessage + ". Analysis " + Current_Assemblage.Name;
        ShowLineMessage();
        ErrorMessage.clear();
    }
}

void TMLAThread::Execute() {
    // Must come first: StartRun and all later steps read the settings of this thread.
    InstallRunSettings(RunSettings);
    BeginAnalysis();
    StartRun();
    try {
        PrepareMelt();
        // A failed fluid step ends SaturationLoop without an exception, so the flag has to be
        // tested before anything is reported.
        if (!CompositionFailed) {
            ReportMelt();
            ModelPass();
            Cotectics();
            SaturationPressures();
            // The steps before leave other melts in the assemblage; the export must see the
            // converged one.
            SetPhaseAnalysis(Current_Assemblage, SatMelt, Phase_Names[phMelt]);
            NewLine_Print.clear();
            if (ResultWriter != nullptr) ResultWriter->PrintFileForExport_MLA(*this, ResLine);
            if (DeveloperMode && !NewLine_Print.empty()) {
                NewLine = NewLine_Print;
                ShowLineMessage();
            }
        }
    } catch (...) {
        // Types that HandleRunException does not know leave it again and pass FinishAnalysis by.
        HandleRunException(std::current_exception());
    }
    FinishAnalysis();
}

// Throws the stored exception again to sort it by type and turn it into a message for the user. A
// requested stop is silent. The known failures end only this analysis.
void TMLAThread::HandleRunException(std::exception_ptr Failure) {
    const std::string& name = Current_Assemblage.Name;
    auto show = [this](const std::string& Text) {
        NewLine = Text;
        ShowLineMessage();
    };
    try {
        std::rethrow_exception(Failure);
    } catch (const ETTerminate&) {
    } catch (const FatalError&) {
        if (!ErrorMessage.empty()) show(ErrorMessage + ". Calculation aborted. Analysis: " + DQ + name + DQ);
        // Cleared here so that FinishAnalysis does not show the same text a second time.
        ErrorMessage.clear();
    } catch (const EModelError_GetT&) {
        if (CurrentModel != nullptr) {
            NewLine = CurrentModel->Error_Message;
            if (DeveloperMode) AddLineToDebugOutput();
            CurrentModel->Error_Message.clear();
        }
    } catch (const EResultsNotReplaced&) {
        // The controller tells it once the run has ended: the file, the
        // reason, and that the result files of the run before stay.
    } catch (const EInOutError& e) {
        // The writer's text, or the worker's own; either way the file and the reason.
        const std::string text = !NewLine_Print.empty()
                                     ? NewLine_Print
                                     : "An Input/Output error with Analysis " + name + ". Calculation aborted.";
        show(WithWriteFailure(text, e));
    } catch (const ES6_failed&) {
        show("Calculation of S oxidation state failed with " + name + ". Calculation aborted.");
    } catch (const std::domain_error&) {
        show("An invalid floating point operation error with " + name + ". Calculation aborted." + CR +
             "Please report to Kelvatun Support");
    } catch (const ENoMineralsLeft&) {
        show("No minerals left in calculations with " + name + ". Calculation aborted.");
    } catch (const std::out_of_range&) {
        show("An integer math calculation error with " + name + ". Calculation aborted.");
    }
    // Anything else passes to the worker's own handler.
}

}  // namespace klv
