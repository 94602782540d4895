/*
 * Carries out the melt-fluid split for models of one volatile and holds the bookkeeping that the
 * fluid-saturation models share. A split finds or creates the fluid, takes its mole fraction of
 * the volatile and asks the member's law for the saturated content. It then either writes melt and
 * fluid directly or repeats a trial move until the melt agrees. Phases are converted in place
 * between element wt% and atoms, so each step relies on the form left by the one before. Failures
 * end through RaiseFatalError or return false with text in ErrorMessage.
 */
#include "models/melt/fluid_saturation.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "core/assemblage.h"
#include "core/model_registry.h"
#include "core/mole_conversions.h"
#include "core/number_utils.h"
#include "core/program_state.h"
#include "core/shortcuts.h"
#include "core/window_link.h"

namespace klv {

namespace {

double& Vol(TAnalysis& a, int v) { return a.Volatiles[v].value; }
double Vol(const TAnalysis& a, int v) { return a.Volatiles[v].value; }

}  // namespace

void AppendErrorMessage(const std::string& text) {
    if (ErrorMessage.empty())
        ErrorMessage = text;
    else
        ErrorMessage += "\r" + text;
}

TMoleConversions& SaturationConversions() {
    if (MoleConversions == nullptr) throw std::logic_error("The shared converter of analyses has not been created");
    return *MoleConversions;
}

// ---- the base ---------------------------------------------------------------------------------------

TModel_FluidSaturation::TModel_FluidSaturation() {
    type_id = TModel_type::Fluid_Saturation;
    H2O_limit = 0.00444;
    CO2_limit = 3.408315e-7;
    P_model_min = 1.0;
    P_model_max = 20000.0;
}

void TModel_FluidSaturation::Null_Model_Variables() {
    // These values overwrite any pending mark, so nothing is left to work out and the flag can
    // drop.
    GH2O = GH2O_atCreation;
    GCO2 = GCO2_atCreation;
    sharesPending_ = false;
}

namespace {
// The mark of a share left pending: a quiet NaN that no calculation makes.
constexpr std::uint64_t PendingMark = 0x7ff8'5a7e'd0e5'0001;
}  // namespace

void TModel_FluidSaturation::LeaveSharesPending() {
    GH2O = GCO2 = std::bit_cast<double>(PendingMark);
    sharesPending_ = true;
}

// The base returns the fields as they stand, mark included. A member that calls LeaveSharesPending
// must override this, or the NaN would remain as its share.
void TModel_FluidSaturation::PendingShares(double& H2O, double& CO2) const {
    H2O = GH2O;
    CO2 = GCO2;
}

void TModel_FluidSaturation::SettlePendingShares() const {
    // The flag drops before PendingShares runs, so an override that reads ShareH2O or ShareCO2
    // does not come back here without end.
    sharesPending_ = false;
    // The bits are compared because a NaN is unequal even to itself.
    const auto marked = [](double g) { return std::bit_cast<std::uint64_t>(g) == PendingMark; };
    if (!marked(GH2O) && !marked(GCO2)) return;
    double h = 0, c = 0;
    PendingShares(h, c);
    // Each field is tested on its own: if one share was written after both were left pending, it
    // stands and only the other is filled.
    if (marked(GH2O)) GH2O = h;
    if (marked(GCO2)) GCO2 = c;
}

void TModel_FluidSaturation::SetUpMember(std::string_view Name, std::string_view ShortName, double Pmax, double G0,
                                         std::initializer_list<int> Volatiles) {
    name = std::string(Name);
    nameShort = std::string(ShortName);
    pressure_allow = true;
    type_id = TModel_type::Fluid_Saturation;
    inUseDefault = false;
    Pressure_Calc_Precision = 3.0;
    P_model_min = 1.0;
    P_model_max = Pmax;
    GH2O = GCO2 = GH2O_atCreation = GCO2_atCreation = G0;
    // Coverage is kept by element, so volatile codes are mapped first. Flags are only raised here;
    // those already set stay set.
    for (int v : Volatiles) Majors_Set[FullElementOfVolatile(v)] = true;
    Majors_Set[FullElementOfVolatile(vO)] = true;
}

double TModel_FluidSaturation::PrecisionAt(double P) const { return PrecisionAt(P, Pressure_Calc_Precision); }

double TModel_FluidSaturation::PrecisionAt(double P, double base) const {
    const double factor = Calc_Param.Fluid_OVerSat_Adj_factor;
    // For positive P the test is the same as P * factor <= base. With base 3 and a factor of 0.01,
    // 100 bar gives 1 bar, 300 bar is the tie and 1000 bar gives 3 bar.
    return base / P >= factor ? P * factor : base;
}

bool TModel_FluidSaturation::RaiseForFirstFluid(double per_melt) {
    const TStopConditions& stop = Calc_Param.stop_conditions;
    // The comparison is exact: a per_melt of 0.999 already counts as past the first fluid.
    return per_melt == 1.0 && !(stop.LastFrac == 0 && stop.StopFrac);
}

void TModel_FluidSaturation::CheckPressure(const TAssemblage& Assemblage, double Press) const {
    // Only NaN and the infinities stop the run here; a zero or negative pressure passes.
    if (std::isfinite(Press)) return;
    RaiseFatalError("The fluid-saturation model " + name + " gives no valid saturation pressure (" +
                    FloatToStr(Press) + " bar) for " + Assemblage.Name + ". Calculation aborted");
}

void TModel_FluidSaturation::FailInResidual(const TAssemblage& Assemblage) const {
    const std::string text = "The saturation pressure of " + Assemblage.Name + " cannot be found with " + name +
                             ": the melt H2O content at saturation cannot be determined. Calculation aborted";
    RaiseFatalError(ErrorMessage.empty() ? text : ErrorMessage + "\r" + text);
}

bool TModel_FluidSaturation::HandToFluidModel(std::string_view FluidModelName, TAssemblage& Assemblage, double T,
                                              double& per_melt, double& per_fluid, int fluid_requested) {
    // Testing the registry first gives a registry not yet created the same message as a model that
    // is not in it.
    TModel* fluid = ModelRegistryCreated() ? PhaseModels(phFluid).getModelByName(FluidModelName) : nullptr;
    if (fluid == nullptr)
        RaiseFatalError("The fluid-saturation model " + name + " needs the fluid-composition model " +
                        std::string(FluidModelName) + ", which is not available.\rCalculation aborted");
    return fluid->get_Melt_Volatiles_at_Sat(Assemblage, T, per_melt, per_fluid, fluid_requested);
}

void TModel_FluidSaturation::SingleOxygenFractions(const TAnalysis& Melt, double& O_dry, double& XH2Otot,
                                                   double& XCO2tot) {
    TMoleConversions& conv = SaturationConversions();
    const double h = conv.getH_for_H2O(Melt, Phase_Names[phMelt]);
    const double c = Vol(Melt, vCplus);
    TAnalysis dry = Melt;
    conv.changeH2Ocontent(0, dry, Phase_Names[phMelt]);
    conv.changeCO2content(0, dry);
    O_dry = Vol(dry, vO);
    // Each water molecule takes two H, hence h / 2. With O_dry 2.6, h 0.2 and c 0.01, D is 2.71,
    // XH2Otot 0.0369 and XCO2tot 0.0037.
    const double D = O_dry + h / 2 + c;
    XH2Otot = (h / 2) / D;
    XCO2tot = c / D;
}

double FluidVolatileMoleFraction(const TAssemblage& Assemblage, int Mode) {
    const int i = GetPhaseIndex(Assemblage, Phase_Names[phFluid]);
    if (i < 0) return 1.0;
    const TAnalysis& fluid = Assemblage.Data[static_cast<std::size_t>(i)];
    const double hw = SaturationConversions().getH_for_H2O(fluid, Phase_Names[phFluid]);
    double S = hw / 2;
    // H and O are passed over: water is already in S as hw / 2, and the other entries count one
    // species per atom, whatever O or H they bind.
    for (int v = 1; v <= VolatilesNo; ++v)
        if (v != vH && v != vO) S += Vol(fluid, v);
    // Shortcut (off with the switch): the traces at zero are passed over.
    // Premise: a zero term leaves a sum that is not zero as it is; a sum that
    // is a zero either way may differ only in the sign of that zero, which
    // the next term of the sum or the test for zero below does not see.
    const auto addTrace = [&](int t) { S += fluid.Trace_elements[t].value; };
    if (ShortcutsOn())
        ForEachNonZeroTrace(fluid, addTrace);
    else
        for (int t = 1; t <= TracesNo; ++t) addTrace(t);
    for (int k = 1; k <= ElementsNo; ++k) S += fluid.Val[k];
    if (S == 0) return 1.0;
    const double a = Mode == FluidSpecies_CO2 ? 0.0 : 1.0;
    const double b = Mode == FluidSpecies_H2O ? 0.0 : 1.0;
    // With hw 2, C+ 1 and nothing else, S is 2: H2O alone gives 0.5, CO2 alone 0.5 and both
    // together 1.
    return (a * hw / 2 + b * Vol(fluid, vCplus)) / S;
}

void TModel_FluidSaturation::SetFluidSpeciesFraction(TAssemblage& Assemblage, int FluidIndex, double X,
                                                     int Mode) {
    if (FluidIndex < 0 || static_cast<std::size_t>(FluidIndex) >= Assemblage.Data.size())
        ThrowRangeError(FluidIndex, 0, static_cast<long>(Assemblage.Data.size()) - 1);
    TMoleConversions& conv = SaturationConversions();
    TAnalysis& f = Assemblage.Data[static_cast<std::size_t>(FluidIndex)];
    conv.wt_atom(f);
    const double hw = conv.getH_for_H2O(f, Phase_Names[phFluid]);
    double V = 0, S = 0;
    // V gathers the chosen species and S all the others. When only one of H2O and CO2 is chosen,
    // the other starts S.
    if (Mode == FluidSpecies_H2O_CO2) V = Vol(f, vCplus) + hw / 2;
    if (Mode == FluidSpecies_H2O) {
        V = hw / 2;
        S = Vol(f, vCplus);
    }
    if (Mode == FluidSpecies_CO2) {
        V = Vol(f, vCplus);
        S = hw / 2;
    }
    for (int v : {vSminus, vSplus, vCl, vCminus, vF}) S += Vol(f, v);
    for (int t = 1; t <= TracesNo; ++t) S += f.Trace_elements[t].value;
    for (int k = 1; k <= ElementsNo; ++k) S += f.Val[k];

    // A fraction that is not positive, or no chosen species to hold it, has
    // no finite scale factor: the fluid is left as it is.
    if (S > 0 && X > 0 && V > 0) {
        // Solves V / (V + k S) = X for k. With V = 1, S = 1 and X = 0.8, k is 0.25 and 1 / 1.25
        // gives 0.8 back; X = 1 gives k = 0 and empties the other species.
        const double k = V * (1 - X) / (X * S);
        double& H = Vol(f, vH);
        double& O = Vol(f, vO);
        for (int v = 1; v <= VolatilesNo; ++v) {
            if (v == vH) {
                if (Mode != FluidSpecies_CO2) continue;
                // Only the H of water is scaled, not the H bound elsewhere. hw was read before the
                // loop, so changes made to H for other species do not disturb it.
                O -= hw / 2;
                H += (k - 1) * hw;
                O += k * hw / 2;
            } else if (v == vCplus) {
                if (Mode != FluidSpecies_H2O) continue;
                // Oxygen comes off at the old amount and goes back at the new one. Scaling first
                // would take off the wrong oxygen; the groups below keep the same order.
                O -= 2 * Vol(f, vCplus);
                Vol(f, vCplus) *= k;
                O += 2 * Vol(f, vCplus);
            } else if (v == vSminus || v == vCminus) {
                // These two species bind hydrogen, so their correction goes to H instead of O.
                H -= Vol(f, v) * Volatile_Hydrogen[v];
                Vol(f, v) *= k;
                H += Vol(f, v) * Volatile_Hydrogen[v];
            } else if (v != vO) {
                O -= Vol(f, v) * FluidVolatile_Oxygen[v];
                Vol(f, v) *= k;
                O += Vol(f, v) * FluidVolatile_Oxygen[v];
            }
        }
        for (int t = 1; t <= TracesNo; ++t) {
            double& T = f.Trace_elements[t].value;
            O -= T * Trace_Oxygen[t];
            T *= k;
            O += T * Trace_Oxygen[t];
        }
        for (int i = 1; i <= ElementsNo; ++i) {
            O -= f.Val[i] * Oxygen_per_Cation[i];
            f.Val[i] *= k;
            O += f.Val[i] * Oxygen_per_Cation[i];
        }
    }
    // Stands outside the test so that a fluid left unscaled also returns to wt%.
    conv.atom_wt(f);
}

// ---- the pure-volatile members' slot 5 --------------------------------------------------------------

double TPureVolatileSaturation::MeltContent(const TAnalysis& Melt) const {
    if (Volatile == vH) return SaturationConversions().getH_for_H2O(Melt, Phase_Names[phMelt]);
    return Vol(Melt, vCplus);
}

// By default the law follows at once. An override that returns false must leave its answer in the
// flag, which the caller returns unchanged.
bool TPureVolatileSaturation::PrepareSplit(TAssemblage&, int, int, bool&) { return true; }

double TPureVolatileSaturation::FirstFluidPressure(double P, double per_melt) {
    if (!RaiseForFirstFluid(per_melt)) return P;
    // The raise is a tenth more than the pressure precision: at a precision of 3 bar, 1000 bar
    // becomes 1003.3.
    return P + 1.1 * PrecisionAt(P);
}

void TPureVolatileSaturation::LogFailedMove(const std::string& Status, double per_melt, double per_fluid,
                                            double D) const {
    if (!LogEveryMove || !DeveloperMode) return;
    std::string line;
    LogVolatileStatus(line, Status, name, 0, Volatile);
    AddDeveloperLogLine(line + ",Per_Melt," + FloatToStr(per_melt) + ",Per_Fluid," + FloatToStr(per_fluid) +
                        ",Z," + FloatToStr(D));
}

std::string TPureVolatileSaturation::LimitLine(bool byCycles, int count, double x, const TAnalysis& Melt) const {
    if (LogEveryMove) {
        // The count is already one past the limit when the loop breaks, so 201 is logged as 200
        // cycles.
        if (byCycles)
            return name + ": exit from get_Melt_Volatiles_at_Sat after " + std::to_string(count - 1) +
                   " cycles; d_H2O wt% =," + FloatToStr(9.008 * std::fabs(x - MeltContent(Melt)));
        return name + ": exit from get_Melt_Volatiles_at_Sat by number of errors," + std::to_string(count) +
               ",d_H2O wt% =," + FloatToStr(9.008 * std::fabs(x - Vol(Melt, vH)));
    }
    // The factors turn atoms into H2O wt% and CO2 ppm (44.01 x 10000): a gap of 1e-6 C+ reads as
    // 0.44 ppm.
    const std::string tail =
        Volatile == vH ? ",d_H2O wt% =," + FloatToStr(9.008 * std::fabs(x - Vol(Melt, vH)))
                       : ",d_CO2 ppm =," + FloatToStr(440100 * std::fabs(x - Vol(Melt, vCplus)));
    return name + (byCycles ? ": exit from get_Melt_Volatiles_at_Sat by number of cycles,"
                            : ": exit from get_Melt_Volatiles_at_Sat by number of errors,") +
           std::to_string(count) + tail;
}

// Mode 0 sets the melt to saturation and fills the fluid up to 100 wt% without a mass balance.
// Mode 1 shares the volatile between them and updates per_melt and per_fluid. Any other mode only
// makes sure that a fluid phase exists and runs PrepareSplit.
bool TPureVolatileSaturation::get_Melt_Volatiles_at_Sat(TAssemblage& Assemblage, double T, double& per_melt,
                                                        double& per_fluid, int fluid_requested) {
    constexpr int CycleLimit = 200;
    constexpr int ErrorLimit = 3;
    TMoleConversions& conv = SaturationConversions();
    const std::string_view MeltName = Phase_Names[phMelt];
    const std::string_view FluidName = Phase_Names[phFluid];
    const int mode = Volatile == vH ? FluidSpecies_H2O : FluidSpecies_CO2;
    const std::string_view held = Volatile == vH ? "H2O" : "CO2";
    const double floor = Volatile == vH ? H2O_limit : CO2_limit;

    const int mi = GetPhaseIndex(Assemblage, MeltName);
    if (mi < 0)
        RaiseFatalError("There is no melt in " + Assemblage.Name + ". Called from " + name +
                        ".get_Melt_Volatiles_at_Sat. Calculation aborted");
    bool result = true;
    const double P = Assemblage.Parameters.pressure.value;
    int fi = GetPhaseIndex(Assemblage, FluidName);
    if (fi < 0) {
        SetPhaseAnalysis(Assemblage, NewAnalysis("", ""), FluidName);
        fi = GetPhaseIndex(Assemblage, FluidName);
    }
    // Must be read before the fluid is altered, since the split holds this fraction. A fluid just
    // created empty gives 1, a pure volatile.
    aFluid = FluidVolatileMoleFraction(Assemblage, mode);
    if (!PrepareSplit(Assemblage, mi, fi, result)) return result;

    // The phases are reached by index at each use, so no reference is held across calls that
    // receive the whole assemblage.
    auto melt = [&]() -> TAnalysis& { return Assemblage.Data[static_cast<std::size_t>(mi)]; };
    auto fluid = [&]() -> TAnalysis& { return Assemblage.Data[static_cast<std::size_t>(fi)]; };
    auto setMeltContent = [&](double x) {
        TAnalysis& m = melt();
        if (Volatile == vH)
            conv.changeH2Ocontent(x, m, MeltName);
        else
            conv.changeCO2content(x, m);
        // The sum to 100 is made in wt%, then the melt goes back to atoms, the form MeltContent
        // reads.
        conv.atom_wt(m);
        conv.sum100(m, held, Vol(m, Volatile), Sum100_Fluid);
        conv.wt_atom(m);
    };
    // Expects atoms, which is why the degassing loop converts the fluid before and after calling
    // it.
    auto removeFromFluidAtoms = [&](TAnalysis& f) {
        if (Volatile == vH)
            conv.changeH2Ocontent(0, f, FluidName);
        else
            conv.changeCO2content(0, f);
    };
    const std::string contentText =
        Volatile == vH ? "Cannot determine melt H2O content using " : "Cannot determine melt CO2 content using ";

    if (fluid_requested == 0) {
        double x = 0;
        const double Pm = FirstFluidPressure(P, per_melt);
        // The raised pressure serves the law alone; the assemblage keeps P. On failure this
        // returns before the melt is rewritten.
        if (!SaturatedContent(Assemblage, Pm, T, x) || !std::isfinite(x)) {
            AppendErrorMessage(contentText + name + ". Fluid not required.");
            return false;
        }
        if (floor > x) x = floor;
        setMeltContent(x);

        TAnalysis& f = fluid();
        removeFromFluidAtoms(f);
        conv.atom_wt(f);
        // The volatile takes what the other species leave. If they hold 10 wt%, water gets 90:
        // 10.07 of H and 79.93 of O, added to the H and O those species bind.
        const double rest = 100 - conv.getSum(f);
        if (Volatile == vH) {
            Vol(f, vH) += rest * 2.016 / 18.016;
            Vol(f, vO) += rest * 16.0 / 18.016;
        } else {
            Vol(f, vCplus) = rest * 12.01 / 44.01;
            Vol(f, vO) += rest * 32.0 / 44.01;
        }
        conv.wt_atom(f);
    } else if (fluid_requested == 1) {
        const double x0 = MeltContent(melt());
        const double pm0 = per_melt, pf0 = per_fluid;
        double x = 0;
        if (!SaturatedContent(Assemblage, P, T, x) || !std::isfinite(x)) {
            AppendErrorMessage(contentText + name + ". Fluid required.");
            return false;
        }
        if (FloorWhenDegassing && floor > x) x = floor;
        double D = x0 - x;
        // A melt below saturation with no fluid has nothing to exchange. With fluid present the
        // split goes on, with D negative or zero.
        if (D <= 0 && per_fluid == 0) return true;

        // The fluid as masses per unit of the system's starting mass.
        {
            TAnalysis& f = fluid();
            conv.atom_wt(f);
            const bool none = !(per_fluid > 0);
            // A missing fluid is scaled down to a trace, which keeps the proportions of its
            // species, while per_fluid stays 0.
            const double k = (none ? 1e-5 : per_fluid) / 100;
            for (int v = 1; v <= VolatilesNo; ++v) Vol(f, v) *= k;
            for (int t = 1; t <= TracesNo; ++t) f.Trace_elements[t].value *= k;
            for (int i = 1; i <= ElementsNo; ++i) f.Val[i] *= k;
            if (none) per_fluid = 0;
        }
        // Copied after the scaling, so each new trial starts from the same masses.
        const TAnalysis savedFluid = fluid();

        int cycles = 0, errors = 0;
        bool byCycles = false, byErrors = false;
        std::string status;
        do {
            // When the call began without fluid, the volatile in the trace is cleared so that it
            // does not count as exsolved. The restore below brings it back, so every trial repeats
            // this.
            if (!(pf0 > 0)) {
                TAnalysis& f = fluid();
                conv.wt_atom(f);
                removeFromFluidAtoms(f);
                conv.atom_wt(f);
            }
            MoveVolatileToFluid(status, D, Volatile, mi, fi, per_melt, per_fluid, Assemblage);
            // The move changes the make-up of the fluid, so the other species are rescaled to
            // bring the fraction back to aFluid.
            SetFluidSpeciesFraction(Assemblage, fi, aFluid, mode);
            if (status != Volatile_Status_Codes[1]) {
                LogFailedMove(status, per_melt, per_fluid, D);
                // A failed move does not end the trial; the fourth one in a call ends the loop.
                if (++errors > ErrorLimit) {
                    byErrors = true;
                    break;
                }
            }
            // Both limits break before the restore, so the phases keep the outcome of the last
            // move. The call then returns as after a normal end, with only a developer line to
            // tell.
            if (++cycles > CycleLimit) {
                byCycles = true;
                break;
            }
            const double r = MeltContent(melt()) - x;
            if (std::fabs(r) >= SplitTolerance) {
                // The whole move is replayed from the start with a corrected amount. From 0.30
                // towards 0.20, D is 0.10; if the melt ends at 0.203, D becomes 0.103 for the next
                // trial.
                D += r;
                setMeltContent(x0);
                fluid() = savedFluid;
                per_melt = pm0;
                per_fluid = pf0;
            }
        } while (std::fabs(x - MeltContent(melt())) >= SplitTolerance);

        if (byCycles)
            AddDeveloperLogLine(LimitLine(true, cycles, x, melt()));
        else if (byErrors)
            AddDeveloperLogLine(LimitLine(false, errors, x, melt()));

        TAnalysis& f = fluid();
        // Turns the masses back into a composition summing to 100; the amount of fluid is carried
        // by per_fluid.
        conv.sum100(f, "N/A", 0, Sum100_None);
        conv.wt_atom(f);
        aFluid = FluidVolatileMoleFraction(Assemblage, mode);
    }
    return result;
}

}  // namespace klv
