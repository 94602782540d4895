// Fluid saturation: an H2O-CO2 fluid forms, grows, stays or redissolves at
// the run pressure according to the melt's saturation pressure, with melt and
// fluid in mass balance with the bulk of melt plus fluid held at entry.
//
// Trial copies of the assemblage that are thrown away work on their own copies
// of the melt and fluid masses, so that no trial changes the run's masses;
// where a trial's first fluid is taken into the run, its masses come with it.

#include <chrono>
#include <cmath>
#include <string>

#include "core/assemblage.h"
#include "core/mole_conversions.h"
#include "core/number_utils.h"
#include "engine/frac_thread.h"
#include "models/melt/cotectic_h2o.h"
#include "models/melt/fluid_saturation.h"

namespace klv {

namespace {

constexpr char CR = '\r';
constexpr double KelvinOffset = 273.15;
// The loop leaves at 21 cycles, so the later test for more than 20 is true just when this limit
// was reached.
constexpr int MaxCycles = 21;
// Bounds each pressure iteration. Running out of passes is not treated as a failure; the last
// pressure is used.
constexpr int MaxPressurePasses = 51;

// The cast drops fractions of a second, so 15.9 seconds still counts as 15 and gives false.
bool SixteenSecondsSince(std::chrono::steady_clock::time_point t) {
    const auto now = std::chrono::steady_clock::now();
    return std::chrono::duration_cast<std::chrono::seconds>(now - t).count() >= 16;
}

}  // namespace

// Brings melt and fluid to equilibrium at the run pressure, repeating with new liquidus
// temperatures until temperature and Fe2O3 settle. Errors are signalled through StopFlag and an
// early return, which skips the bookkeeping at the end. FluidGrew is only ever set to true here,
// so the caller must clear it beforehand.
void TFracThread::Do_Fluid(bool initial, bool& FluidGrew) {
    TMoleConversions& conv = Conversions();
    const std::string fluidName(Phase_Names[phFluid]);
    const std::string meltName(Phase_Names[phMelt]);
    {
        const TAnalysis& melt = MeltAnalysis();
        // A melt without hydrogen and carbon has nothing to saturate with, unless an option that
        // adds water itself is on.
        if (!(melt.Volatiles[vH].value > 0 || Calc_Param.H2OCotectic || Calc_Param.H2Osaturated ||
              melt.Volatiles[vCplus].value > 0))
            return;
    }
    // The cast gives null both when no model is chosen and when the chosen one is of another type;
    // both end in the fatal error.
    auto* satModel = dynamic_cast<TModel_FluidSaturation*>(Calc_Param.ModFor_Fluid_Saturation);
    if (satModel == nullptr)
        RaiseFatalError("No H2O-CO2 fluid saturation model is chosen. Called from CheckSaturation.Do_Fluid." +
                        std::string(1, CR) + "Calculation aborted.");
    TModel& fluidModel = RequireMineralModel(phFluid, "CheckSaturation.Do_Fluid");

    const double P = Current_Assemblage.Parameters.pressure.value;
    double tol = satModel->Pressure_Calc_Precision;
    // Caps the tolerance at a share of the run pressure, which matters at low pressure. With P =
    // 1000, a precision of 20 and a factor of 0.01, the tolerance becomes 10.
    if (tol / P > Calc_Param.Fluid_OVerSat_Adj_factor) tol = Calc_Param.Fluid_OVerSat_Adj_factor * P;
    double Ttol = 0.003;
    // The loop cannot settle more tightly than the liquidus model resolves. An accuracy of 0.01
    // gives a tolerance of 0.03; finer models keep 0.003, so the tolerance is never below that.
    if (const TModel* cm = Calc_Fractionation_Models[CurrentMineralNumber]; cm && cm->Taccur >= 0.001)
        Ttol = 3 * cm->Taccur;

    // M and F are references into per_eq: writing them changes the run's masses at once, and
    // changes that other methods make to per_eq show up in them. F0 is a plain copy and keeps the
    // entry mass.
    double& M = per_eq[0];
    double& F = per_eq[phFluid];
    const double F0 = F;
    const double H2O_limit = satModel->H2O_limit;
    const double CO2_limit = satModel->CO2_limit;
    // Looks up the current mineral at each call, because the liquidus mineral can change between
    // cycles.
    auto T = [this]() { return Temperature[CurrentMineralNumber]; };
    auto meltH = [&]() { return conv.getH_for_H2O(MeltAnalysis(), meltName); };
    auto meltC = [&]() { return MeltAnalysis().Volatiles[vCplus].value; };
    auto hasFluid = [&](const TAssemblage& a) { return GetPhaseIndex(a, fluidName) >= 0; };

    // The bulk of melt and held fluid, and the state at entry.
    const TAnalysis meltAtEntry = MeltAnalysis();
    TAnalysis fluidAtEntry = hasFluid(Current_Assemblage) ? PhaseEntry(Current_Assemblage, fluidName)
                                                          : NewAnalysis(fluidName, Current_Assemblage.Name);
    fluidAtEntry.Phase = fluidName;
    const bool fluidExistedAtEntry = hasFluid(Current_Assemblage);
    TAnalysis bulk = meltAtEntry;
    // The bulk is fixed from here on. Later steps copy it and subtract fluid, so rounding and
    // trial errors do not build up over the cycles. Water or CO2 added to the melt by the
    // saturation options is not entered in it.
    if (F0 > 0) MixAnalyses(fluidAtEntry, fluidAtEntry, bulk, F0, 0, M, true);
    bulk.Name = "Saturation_Calc_Analysis_fluid";

    double Psat = 1;
    double dP = 0;
    bool fluidChanged = false;
    TAssemblage trial;
    // The assemblage is passed by reference to the model, so callers hand in the trial copy and
    // not the run's own assemblage.
    auto satPressure = [&](TAssemblage& a, double permelt) {
        double p = 0;
        satModel->Get_Sat_Pressure(a, T(), p, permelt);
        return p;
    };
    // Slot 5 of the fluid model on a trial, with masses of its own.
    auto slot5OnTrial = [&](TAssemblage& a, double& pm, double& pf) {
        return fluidModel.get_Melt_Volatiles_at_Sat(a, T(), pm, pf, 0);
    };
    // Unlike the trial version this passes M and F themselves, so the run's masses change with the
    // call.
    auto slot5OnRun = [&]() { return fluidModel.get_Melt_Volatiles_at_Sat(Current_Assemblage, T(), M, F, 0); };
    auto copySource = [&]() { return MeltAnalysis(); };

    // The melt := the bulk less the held fluid; false when the run must stop.
    auto meltFromBulk = [&](std::string_view Caller, std::string_view Where) -> bool {
        const TAnalysis fluid = PhaseEntry(Current_Assemblage, fluidName);
        TAnalysis melt = bulk;
        melt.Phase = meltName;
        MixAnalyses(fluid, fluid, melt, 0, F, M + F, false);
        if (Calc_Param.fugacity.Fe3_separate) {
            // Any oxygen the melt holds beyond what its other components account for is taken up
            // by iron. One oxygen oxidises two Fe2+ to Fe3+, so a surplus of 0.01 moves 0.02 from
            // FeO to Fe2O3; a deficit moves iron the other way.
            const double dO = melt.Volatiles[vO].value - conv.Calculate_O_atomic(melt, Caller, 0, false);
            melt.Val[oFe2O3] += 2 * dO;
            melt.Val[oFeO] -= 2 * dO;
            // One of the two going negative means there is not enough iron to balance the oxygen.
            // The run stops before the melt is stored.
            if (melt.Val[oFe2O3] < 0 || melt.Val[oFeO] < 0) {
                ErrorMessage = "Not enough Fe3+ to enable S4+/S6+ fluid/melt equilibrium; melt: " + FloatToStr(M) +
                               " fluid: " + FloatToStr(F) + CR +
                               "Calculation aborted. Please report to Kelvatun Support";
                StopFlag = true;
                return false;
            }
        }
        melt.Name = Current_Assemblage.Name + "Melt";
        // Stored before the check for negative values, so after a failed check the run holds the
        // rejected melt.
        StoreMelt(melt);
        try {
            CheckTanalysis_NegVal(MeltAnalysis());
        } catch (const FatalError&) {
            ErrorMessage += std::string(". Called from CheckSaturation.Do_Fluid.") + std::string(Where) +
                            " for the new calculated melt";
            NewLine = ErrorMessage;
            if (DeveloperMode) AddLineToDebugOutput();
            StopFlag = true;
            return false;
        }
        return true;
    };
    auto fluidToPhenocrysts = [&]() {
        // Without a fluid in the run the phenocryst entry and its parameter stay as they were.
        if (!hasFluid(Current_Assemblage)) return;
        SetPhaseAnalysis(Phenocryst_Assemblage, PhaseEntry(Current_Assemblage, fluidName), fluidName);
        MinCompParam_Phenocr[phFluid] = MinCompParam[phFluid];
    };
    // Slot 5 on the run at P until the saturation pressure settles (at most 51
    // passes, while it moves by tolerance x Share or more, or also while it falls).
    auto saturateRun = [&](double Share, bool WhileFalling) -> bool {
        for (int pass = 0; pass < MaxPressurePasses; ++pass) {
            // The pressure is computed on a fresh copy each pass, while the solve that follows
            // changes the run itself.
            CopyAssemblage(trial, Current_Assemblage);
            const double old = Psat;
            Psat = satPressure(trial, M);
            if (!slot5OnRun()) {
                StopFlag = true;
                return false;
            }
            CalculateMineralComposition(Current_Assemblage, phFluid, MinCompParam[phFluid], copySource());
            if (StopFlag) return false;
            const bool moving = std::fabs(Psat - old) >= tol * Share || (WhileFalling && Psat < old);
            if (!moving) break;
        }
        return true;
    };

    int cycles = 0;
    for (;;) {
        if (SixteenSecondsSince(LastInnerProgressTime) || SixteenSecondsSince(LastProgressTime)) {
            NewLine = "Still working...  Melt in magma = " + FormatFixed(M * 100, 6, 3) +
                      "%; T = " + FormatFixed(T() - KelvinOffset, 7, 2) + " C";
            if (DeveloperMode) NewLine += "; DoFluid";
            AddLineToOutput();
            // Both timers restart together, so the message appears at most once in sixteen
            // seconds.
            LastInnerProgressTime = LastProgressTime = std::chrono::steady_clock::now();
        }
        ++cycles;
        // Snapshot for the convergence test at the end of the cycle, taken with the Fe2O3 value
        // before either can change.
        StepStartTemperature = Temperature;
        const double Fe3Before = MeltAnalysis().Val[oFe2O3];
        bool endCycles = false;

        // Runs again in each cycle of an initial call, so the water content follows the liquidus
        // temperature as it settles. The model lives for one cycle and is released on every way
        // out of the branch.
        if (initial && Calc_Param.H2OCotectic) {
            CotecticH2OModel = std::make_unique<TModelH2O_Danyushevsky2001>();
            TModel& cotectic = *CotecticH2OModel;
            cotectic.getMeltH2O(Current_Assemblage, 0, CotecticH2O);
            if (!cotectic.Error_Message1.empty() && !CotecticDebugShown) {
                NewLine = Current_Assemblage.Name + ": " + cotectic.Error_Message1;
                AddLineToDebugOutput();
                CotecticDebugShown = true;
            }
            // Error_Message means no usable water content, so the melt is left alone and the
            // notice is shown once. Error_Message1 above only goes to the debug output and does
            // not prevent the change.
            if (cotectic.Error_Message.empty()) {
                TAnalysis& melt = MeltAnalysis();
                conv.changeH2Ocontent(CotecticH2O, melt, meltName);
                // The total is restored in weight units with the new water held fixed, then
                // converted back. The water passed to sum100 is read after atom_wt, so it is in
                // the converted units.
                conv.atom_wt(melt);
                conv.sum100(melt, "H2O", melt.Volatiles[vH].value, Sum100_Fluid);
                conv.wt_atom(melt);
                if (meltH() > H2O_limit || meltC() > CO2_limit) {
                    CopyAssemblage(trial, Current_Assemblage);
                    double pm = M, pf = F;
                    for (int pass = 0; pass < MaxPressurePasses; ++pass) {
                        const double old = Psat;
                        Psat = satPressure(trial, M);
                        // The trial needs a fluid before its composition can be refined. It is
                        // formed at the melt's own saturation pressure, with masses that are
                        // thrown away.
                        if (!hasFluid(trial)) {
                            trial.Parameters.pressure.value = Psat;
                            if (!slot5OnTrial(trial, pm, pf)) {
                                StopFlag = true;
                                CotecticH2OModel.reset();
                                return;
                            }
                        }
                        if (hasFluid(trial)) CalculateMineralComposition(trial, phFluid, MinCompParam[phFluid], copySource());
                        if (StopFlag || std::fabs(Psat - old) < tol / 2) break;
                    }
                    // Only a melt that the run pressure cannot hold is adjusted. The adjustment
                    // can take it off the cotectic, hence the notice.
                    if (!StopFlag && Psat > P) {
                        if (!saturateRun(0.5, false)) {
                            CotecticH2OModel.reset();
                            return;
                        }
                        StartOversaturated_Fluid = true;
                        if (!CotecticNoticeShown) {
                            NewLine = Current_Assemblage.Name +
                                      " : the H2O content required for on Olv-Plg cotectic leads to fluid "
                                      "oversaturation at the chosen pressure. Melt volatiles content is adjusted to "
                                      "the saturation value." +
                                      CR + "This may move the melt off an Olv-Plg cotectic." + CR +
                                      "To keep the melt on an Olv-Plg cotectic, increase pressure.";
                            ShowLineMessage();
                            CotecticNoticeShown = true;
                        }
                    }
                }
            } else if (!CotecticNoticeShown) {
                NewLine = Current_Assemblage.Name + ": " + cotectic.Error_Message;
                ShowLineMessage();
                CotecticNoticeShown = true;
            }
            CotecticH2OModel.reset();
            if (StopFlag) return;
        } else if (initial && Calc_Param.H2Osaturated) {
            // A melt with both volatiles at or below the model's limits gets a small starting
            // amount, CO2 for the pure CO2 model and water otherwise, so that the saturation solve
            // has something to work from.
            if (meltH() <= H2O_limit && meltC() <= CO2_limit) {
                TAnalysis& melt = MeltAnalysis();
                if (fluidModel.name == "Pure CO2")
                    conv.changeCO2content(0.003, melt);
                else
                    conv.changeH2Ocontent(0.1, melt, meltName);
                conv.atom_wt(melt);
                conv.sum100(melt, "both", melt.Volatiles[vH].value + melt.Volatiles[vCplus].value, Sum100_Fluid);
                conv.wt_atom(melt);
            }
            // A falling pressure counts as movement however small the step, so the passes do not
            // stop on a slow decline.
            if (!saturateRun(0.2, true)) return;
        } else {
            // Saturation pressure of the melt.
            if (meltH() > H2O_limit || meltC() > CO2_limit) {
                CopyAssemblage(trial, Current_Assemblage);
                // Without fluid mass there is no fluid composition to start from, so one is formed
                // on the trial in the first pass. The later passes refine that composition and the
                // pressure together until the pressure moves by less than half the tolerance.
                if (F == 0) {
                    double pm = M, pf = F;
                    for (int pass = 0; pass < MaxPressurePasses; ++pass) {
                        const double old = Psat;
                        Psat = satPressure(trial, M);
                        if (pass == 0) {
                            trial.Parameters.pressure.value = Psat;
                            if (!slot5OnTrial(trial, pm, pf)) {
                                StopFlag = true;
                                return;
                            }
                        }
                        if (hasFluid(trial)) CalculateMineralComposition(trial, phFluid, MinCompParam[phFluid], bulk);
                        if (StopFlag) return;
                        if (std::fabs(Psat - old) < tol / 2) break;
                    }
                    // The trial fluid is adopted only when the melt is oversaturated by more than
                    // the tolerance. An entry left in the run with zero mass, as after complete
                    // redissolution, is kept instead. Composition and masses are taken together,
                    // and the pressure is then computed again from the run's state.
                    if (!hasFluid(Current_Assemblage) && Psat - P > tol && hasFluid(trial)) {
                        SetPhaseAnalysis(Current_Assemblage, PhaseEntry(trial, fluidName), fluidName);
                        M = pm;
                        F = pf;
                        CopyAssemblage(trial, Current_Assemblage);
                        Psat = satPressure(trial, M);
                    }
                } else {
                    // The held fluid came along with the copy, so only its composition and the
                    // pressure are iterated here; the masses stay as they are.
                    for (int pass = 0; pass < MaxPressurePasses; ++pass) {
                        CalculateMineralComposition(trial, phFluid, MinCompParam[phFluid], bulk);
                        const double old = Psat;
                        Psat = satPressure(trial, M);
                        if (StopFlag) return;
                        if (std::fabs(Psat - old) < tol / 2) break;
                    }
                }
            } else {
                // Stands for a melt with too little volatiles to model. At a run pressure above 1
                // plus the tolerance it takes the undersaturated branch.
                Psat = 1;
            }

            // A starting melt that is oversaturated gives its excess off at P
            // as any melt does: the fluid forms below from the melt's own H and
            // C, so that melt and fluid keep the hydrogen and carbon of the start.
            if (initial && Psat - P > tol) StartOversaturated_Fluid = true;
            {
                // The tolerance leaves a dead band around P. With P = 1000 and tol = 10, a
                // saturation pressure of 1015 forms fluid, 985 redissolves it and 1005 leaves the
                // masses alone.
                dP = Psat - P;
                if (dP > tol) {
                    fluidChanged = true;
                    if (!GetPhaseComposition(Current_Assemblage, phFluid, MinCompParam[phFluid])) {
                        StopFlag = true;
                        return;
                    }
                    MeltAnalysis().Name = Current_Assemblage.Name + "Melt";
                    CalculateMineralComposition(Current_Assemblage, phFluid, MinCompParam[phFluid], bulk);
                    // The fluid mass is compared with entry only after the composition solve,
                    // whose effect on the masses is seen through M and F.
                    if (F >= F0 && F > 0) {
                        if (!meltFromBulk("doFluid Form_Fluid", "form")) return;
                        CopyAssemblage(trial, Current_Assemblage);
                        Psat = satPressure(trial, M);
                        fluidToPhenocrysts();
                    } else if (F < F0) {
                        // An oversaturated melt should not end with less fluid than at entry, so
                        // the step is undone. The sum of the masses is kept: M = 0.96 and F = 0.04
                        // with F0 = 0.05 go back to 0.95 and 0.05. The entry compositions return
                        // as well, and cycling ends because another pass would start from the same
                        // state.
                        M = M + F - F0;
                        F = F0;
                        StoreMelt(meltAtEntry);
                        if (fluidExistedAtEntry) SetPhaseAnalysis(Current_Assemblage, fluidAtEntry, fluidName);
                        endCycles = true;
                    }
                } else if (-dP > tol) {
                    // Reached with this option only on later calls, as an initial call with it
                    // takes the branch above. The melt is brought back to saturation and may form
                    // a new fluid.
                    if (F == 0 && Calc_Param.H2Osaturated) {
                        if (meltH() <= H2O_limit && meltC() <= CO2_limit) {
                            TAnalysis& melt = MeltAnalysis();
                            conv.changeH2Ocontent(0.1, melt, meltName);
                            conv.atom_wt(melt);
                            conv.sum100(melt, "H2O", melt.Volatiles[vH].value, Sum100_Fluid);
                            conv.wt_atom(melt);
                        }
                        if (!slot5OnRun()) {
                            StopFlag = true;
                            return;
                        }
                    } else if (F > 0) {
                        fluidChanged = true;
                        const double M1 = M, F1 = F;
                        double Pp = 0;
                        bool probeFailed = false;
                        // Probes how much of the fluid the melt can take, adding it in tenths:
                        // with F1 = 0.05 the third probe adds 0.015. The first probe whose
                        // saturation pressure exceeds P shows that some fluid must remain.
                        for (int k = 1; k <= 10 && !probeFailed; ++k) {
                            M = M1;
                            CopyAssemblage(trial, Current_Assemblage);
                            TAnalysis trialMelt = PhaseEntry(trial, meltName);
                            const TAnalysis trialFluid = PhaseEntry(trial, fluidName);
                            MixAnalyses(trialFluid, trialFluid, trialMelt, F1 * k / 10, 0, M1, false);
                            // The run's own masses stand at the probe's values while the models
                            // are called, so they must be put back once the probing ends.
                            M = M1 + F1 * k / 10;
                            F = 0;
                            double PpOld = 0;
                            for (int pass = 0; pass < MaxPressurePasses; ++pass) {
                                PhaseEntry(trial, meltName) = trialMelt;
                                PpOld = Pp;
                                Pp = satPressure(trial, M1);
                                // Each pass starts again from the run's fluid; the enriched melt
                                // has to be put back afterwards because the copy overwrites it.
                                CopyAssemblage(trial, Current_Assemblage);
                                PhaseEntry(trial, meltName) = trialMelt;
                                trial.Parameters.pressure.value = Pp;
                                double pm = M, pf = F;
                                if (!slot5OnTrial(trial, pm, pf)) {
                                    probeFailed = true;
                                    break;
                                }
                                CalculateMineralComposition(trial, phFluid, MinCompParam[phFluid], trialMelt);
                                if (StopFlag || std::fabs(Pp - PpOld) < tol / 2) break;
                            }
                            if (Pp > P) break;
                        }
                        // Restored before the failure exit, so that a failed probe does not leave
                        // trial masses in the run.
                        M = M1;
                        F = F1;
                        if (probeFailed) {
                            StopFlag = true;
                            return;
                        }
                        // The melt becomes the whole bulk. The fluid's entry stays in the
                        // assemblage with zero mass, so F and not the entry tells whether fluid is
                        // present.
                        auto allRedissolves = [&]() {
                            TAnalysis melt = bulk;
                            melt.Phase = meltName;
                            melt.Name = Current_Assemblage.Name + "Melt";
                            StoreMelt(melt);
                            M = M + F;
                            F = 0;
                        };
                        // Even with all the fluid dissolved the melt stays at or below saturation,
                        // so none remains.
                        if (Pp <= P) {
                            allRedissolves();
                        } else {
                            // Part of the fluid survives. Each pass solves for the masses and
                            // rebuilds the melt from the bulk, up to three times or until the melt
                            // is saturated again; what is left to settle falls to the next cycle.
                            for (int pass = 0; pass < 3; ++pass) {
                                if (!GetPhaseComposition(Current_Assemblage, phFluid, MinCompParam[phFluid])) {
                                    StopFlag = true;
                                    return;
                                }
                                // The solve can still consume the last of the fluid although the
                                // probe expected some to remain.
                                if (F <= 0) {
                                    allRedissolves();
                                    break;
                                }
                                CalculateMineralComposition(Current_Assemblage, phFluid, MinCompParam[phFluid], bulk);
                                if (!meltFromBulk("doFluid Dissolve_Fluid", "dissolve")) return;
                                fluidToPhenocrysts();
                                CopyAssemblage(trial, Current_Assemblage);
                                Psat = satPressure(trial, M);
                                if (Psat > P) break;
                            }
                        }
                    }
                }
            }
        }

        if (MineralHasModel[phFluid] && !fluidModel.Error_Message1.empty()) {
            NewLine = fluidModel.Error_Message1;
            AddLineToDebugOutput();
            // Cleared once logged, otherwise the same message would be written again in each
            // following cycle.
            fluidModel.Error_Message1.clear();
        }
        // The new volatile and iron contents shift the liquidus temperatures, and the current
        // mineral may change with them. This comes before the endCycles exit so that a restored
        // melt also leaves with matching temperatures.
        GetTCorrections(Current_Assemblage);
        Tmax(false);
        RenormaliseMelt();
        if (endCycles) break;
        // Compares the present liquidus mineral with its own temperature at the start of the
        // cycle, even if another mineral was current then. Fe2O3 must settle too, since the
        // balance with the fluid can change it while the temperature hardly moves.
        const bool settled = std::fabs(T() - StepStartTemperature[CurrentMineralNumber]) <= Ttol &&
                             std::fabs(MeltAnalysis().Val[oFe2O3] - Fe3Before) <= 5 * Calc_Param.Fe3accuracy;
        if (settled || cycles >= MaxCycles || Terminated()) break;
    }

    if (cycles > 20 && DeveloperMode) {
        NewLine = "Exit from CheckSaturation fluid loop by the number of cycles," + std::to_string(cycles) +
                  ",melt % =," + FloatToStr(M * 100) + ",Liquidus Mineral:," +
                  std::string(Phase_Names[CurrentMineralNumber]);
        AddLineToDebugOutput();
    }

    if (M > 0 && meltC() > 0 && fluidModel.Majors_Set[FullElementOfVolatile(vCplus)] && meltC() < CO2_limit / 1.5) {
        // Turns the atomic limit into CO2 by weight, carbon plus its oxygens, and then percent
        // into ppm: 0.01 percent is 100 ppm.
        const double ppm = CO2_limit / 1.5 * (Volatile_AtWt[vCplus] + Volatile_AtWt[vO] * FluidVolatile_Oxygen[vCplus]) *
                           10000;
        NewLine = fluidModel.name + " is not applicable for melt CO2 < " + FormatFixed(ppm, 4, 2) +
                  " ppm at fluid saturation" + CR + "Ether increase calculation pressure" + CR +
                  "Or increase CO2 content in the starting composition" + CR +
                  "Or decrease the extent of fractionation, if it is > 0." + CR + "Or try a different fluid model." +
                  CR + "Calculations stopped.";
        ShowLineMessage();
        StopFlag = true;
    }

    // Covers fluid that stayed within the tolerance and growth that was undone: its composition is
    // brought up to the final temperature and the melt is balanced again. Initial calls are left
    // out because the options may have changed the melt's volatiles, and rebuilding from the bulk
    // would lose that.
    if (!initial && F > 0 && (!fluidChanged || (F <= F0 && dP > 0))) {
        CalculateMineralComposition(Current_Assemblage, phFluid, MinCompParam[phFluid], bulk);
        if (!meltFromBulk("doFluid End", "After_Loop")) return;
    }

    if (F <= 0) {
        // The flag is cleared only if this call changed the fluid; otherwise it keeps the value it
        // had.
        if (fluidChanged) MineralInvolvedCurrent[phFluid] = false;
    } else {
        fluidToPhenocrysts();
        Crystallised[phFluid] = true;
        MineralInvolvedCurrent[phFluid] = true;
        if (F > F0) FluidGrew = true;
    }
    // A start defined as saturated counts fluid as present even if its mass is still zero.
    if (initial && (Calc_Param.H2Osaturated || StartOversaturated_Fluid)) {
        Crystallised[phFluid] = true;
        MineralInvolvedCurrent[phFluid] = true;
        fluidToPhenocrysts();
    }
    if (DeveloperMode) DevSaturationPressure = Psat;

    const double frac = Mineral_Options[phFluid].Frac_Percent;
    if (F > F0 && frac > 0 && hasFluid(Current_Assemblage)) {
        // Only fluid gained in this call is fractionated; what was held at entry stays.
        // Frac_Percent acts as a fraction: a gain of 0.02 with 0.5 moves 0.01 to the cumulates.
        const double moved = (F - F0) * frac;
        F -= moved;
        const TAnalysis fluid = PhaseEntry(Current_Assemblage, fluidName);
        // The first fluid to reach the cumulates is copied as it is. Later ones are mixed in by
        // mass, which needs the cumulate mass from before this addition, so per is raised last.
        if (per[phFluid] <= 0) {
            SetPhaseAnalysis(Cumulative_Assemblage, fluid, fluidName);
        } else {
            TAnalysis cumulate = PhaseEntry(Cumulative_Assemblage, fluidName);
            MixAnalyses(fluid, fluid, cumulate, moved, 0, per[phFluid], true);
            SetPhaseAnalysis(Cumulative_Assemblage, cumulate, fluidName);
        }
        per[phFluid] += moved;
    }
}

}  // namespace klv
