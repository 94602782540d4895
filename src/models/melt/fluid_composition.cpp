/*
 * Registers the nine fluid models and runs the procedure that the mixed H2O-CO2 members share. A
 * call of get_Melt_Volatiles_at_Sat finds the paired saturation model, makes a fluid entry if the
 * assemblage has none, and compares the melt's saturation pressure with the assemblage's. It then
 * hands over to get_to_Sat_no_fluid or get_CO2_H2O_to_Sat_fluid, which ask this same object for
 * pressures through SatPressureOf. Failure counts and low limits live in the member between calls,
 * so an assemblage has to be followed in sequence by one object. The two pure members keep no such
 * state and forward the call.
 */
#include "models/melt/fluid_composition.h"

#include <cmath>
#include <string>

#include "core/assemblage.h"
#include "core/model_registry.h"
#include "core/mole_conversions.h"
#include "core/program_state.h"
#include "models/melt/fluid_equilibration.h"
#include "models/melt/fluid_saturation.h"
#include "models/melt/iacono_marziano.h"
#include "models/melt/moore.h"
#include "models/melt/newman_lowenstern.h"
#include "models/melt/pure_h2o.h"
#include "models/melt/shishkina.h"

namespace klv {

// ---- the set --------------------------------------------------------------------------------------

TModelFluid::TModelFluid() : TSetOfModels(std::string(Phase_Names[phFluid]), std::string(Phase_ShortNames[phFluid])) {
    emplace<TModelFluid_Iacono2012>();
    emplace<TModelFluid_pureH2O>();
    emplace<TModelFluid_pureCO2>();
    emplace<TModelFluid_Hughes24>();
    emplace<TModelFluid_Dixon1997>();
    emplace<TModelFluid_VolatileCalc>();
    emplace<TModelFluid_Dixon1995>();
    emplace<TModelFluid_Holloway94>();
    emplace<TModelFluid_Allison2019>();
}

// The scratch is thread_local, so this clears the copy of the calling thread alone; it has to run
// on the thread that does the analysis.
void TModelFluid::BeginAnalysis() {
    TSetOfModels::BeginAnalysis();
    ResetFluidScratch();
}

TFluidCompositionModel::TFluidCompositionModel(std::string_view Name, std::string_view ShortName, bool Water,
                                               bool Carbon) {
    name = std::string(Name);
    nameShort = std::string(ShortName);
    Phases[phFluid] = true;
    pressure_allow = true;
    type_id = TModel_type::Fluid_Composition;
    // In bar. Saturate divides it by 3 for its tolerance and uses it whole for the first fluid's
    // over-saturation.
    Pressure_Calc_Precision = 3.0;
    if (Water) Majors_Set[FullElementOfVolatile(vH)] = true;
    if (Carbon) Majors_Set[FullElementOfVolatile(vCplus)] = true;
    // Oxygen is set whichever flags are given, since H2O and CO2 both carry it.
    Majors_Set[FullElementOfVolatile(vO)] = true;
    h2o_allow = Water;
    inUseDefault = false;
}

// ---- the mixed members ------------------------------------------------------------------------------

TMixedFluidModel::TMixedFluidModel(std::string_view Name, std::string_view ShortName,
                                   std::string_view SaturationName, bool PassPermelt)
    : TFluidCompositionModel(Name, ShortName, true, true), SaturationName(SaturationName), PassPermelt(PassPermelt) {}

// A missing set, an unknown name and a model of another type all give a null pointer here and end
// the calculation, so callers can use the reference without a test. The set keeps the model;
// nothing is handed over to the caller.
TModel_FluidSaturation& TMixedFluidModel::PairedSaturationModel() const {
    auto* s = MeltSaturationModels ? dynamic_cast<TModel_FluidSaturation*>(
                                         MeltSaturationModels->getModelByName(SaturationName))
                                   : nullptr;
    if (s == nullptr)
        RaiseFatalError("The fluid-composition model " + name + " needs the saturation model " + SaturationName +
                        ", which is not available.\rCalculation aborted");
    return *s;
}

void TMixedFluidModel::Get_Sat_Pressure(TAssemblage& Assemblage, double TK, double& Press, double permelt) {
    Press = SatPressureOf(Assemblage, TK, permelt);
}

// Inside Saturate the cached pointers spare a lookup and casts at every pressure of an iteration;
// a call from elsewhere finds Paired null and looks the model up itself.
double TMixedFluidModel::SatPressureOf(const TAssemblage& Assemblage, double TK, double permelt,
                                       const double* FluidFraction) {
    // The Iacono-Marziano and Newman & Lowenstern pressures only read the
    // assemblage: no scratch copy.
    if (Paired != nullptr) {
        // The fraction goes to the Iacono-Marziano model alone and is passed on unchecked, so the
        // caller must find it again after any change to the fluid.
        if (PairedIacono != nullptr)
            return FluidFraction != nullptr ? PairedIacono->SatPressureOf(Assemblage, TK, *FluidFraction)
                                            : PairedIacono->SatPressureOf(Assemblage, TK);
        if (PairedNewman != nullptr) return PairedNewman->SatPressureOf(Assemblage, TK);
    } else {
        TModel_FluidSaturation* paired = &PairedSaturationModel();
        if (auto* iacono = dynamic_cast<TModelSaturation_Iacono2012*>(paired))
            return FluidFraction != nullptr ? iacono->SatPressureOf(Assemblage, TK, *FluidFraction)
                                            : iacono->SatPressureOf(Assemblage, TK);
        if (auto* newman = dynamic_cast<TModelSaturation_Newman2002*>(paired))
            return newman->SatPressureOf(Assemblage, TK);
    }
    // There is one scratch assemblage per thread: its content holds until the next pressure that
    // takes this path, so keep no reference into it.
    TAssemblage& scratch = FluidScratch().FluidScratchAssemblage;
    CopyAssemblage(scratch, Assemblage);
    return SatPressureOfDisposable(scratch, TK, permelt);
}

// The saturation model may alter Copy. It receives permelt where PassPermelt is set and 0
// otherwise.
double TMixedFluidModel::SatPressureOfDisposable(TAssemblage& Copy, double TK, double permelt) {
    TModel_FluidSaturation& s = Paired ? *Paired : PairedSaturationModel();
    double Press = 0;
    s.Get_Sat_Pressure(Copy, TK, Press, PassPermelt ? permelt : 0);
    return Press;
}

bool TMixedFluidModel::get_Melt_Volatiles_at_Sat(TAssemblage& Assemblage, double T, double& per_melt,
                                                 double& per_fluid, int fluid_requested) {
    return Saturate(Assemblage, T, per_melt, per_fluid, fluid_requested);
}

// fluid_requested 0 brings the melt to saturation and forms a first fluid, 1 exchanges volatiles
// with the existing fluid, and any other value returns true after the pressure check without
// moving anything.
bool TMixedFluidModel::Saturate(TAssemblage& Assemblage, double T, double& per_melt, double& per_fluid,
                                int fluid_requested) {
    // The destructor clears the cached pointers on every return and when an exception unwinds the
    // call, so no later pressure uses a pointer from an earlier call.
    struct TPairedFound {
        TMixedFluidModel& model;
        ~TPairedFound() {
            model.Paired = nullptr;
            model.PairedIacono = nullptr;
            model.PairedNewman = nullptr;
        }
    } paired{*this};
    Paired = &PairedSaturationModel();
    PairedIacono = dynamic_cast<TModelSaturation_Iacono2012*>(Paired);
    PairedNewman = dynamic_cast<TModelSaturation_Newman2002*>(Paired);
    TMoleConversions& conv = SaturationConversions();
    Pbar = Assemblage.Parameters.pressure.value;
    const double factor = Calc_Param.Fluid_OVerSat_Adj_factor;
    // The tolerance is the smaller of 1 bar and Pbar * factor. Were the factor 0.01, 1000 bar
    // would give 1 bar and 50 bar would give 0.5 bar.
    Pressure_Calc_Precision_factor = Pressure_Calc_Precision / 3;
    if (Pressure_Calc_Precision_factor / Pbar >= factor) Pressure_Calc_Precision_factor = Pbar * factor;
    P_current = 0;
    int F = GetPhaseIndex(Assemblage, Phase_Names[phFluid]);
    // No fluid entry means a new fluid history: the failure record restarts, with -1 standing for
    // no earlier deviation, and the low limits are read from the paired model. With a fluid
    // present these values carry over from the previous call.
    if (F == -1) {
        Fail_count = 0;
        Prev_dP_ratio = -1;
        Prev_dP = -1;
        SwitchedToPureH2O = false;
        const TModel_FluidSaturation& s = PairedSaturationModel();
        CO2_low_Limit = s.CO2_limit;
        H2O_low_limit = s.H2O_limit;
        Fluid = NewAnalysis(Phase_Names[phFluid], Assemblage.Name);
        SetPhaseAnalysis(Assemblage, Fluid, Phase_Names[phFluid]);
        // F still holds -1 here, and the exchange below uses it as an index into Data.
        F = GetPhaseIndex(Assemblage, Phase_Names[phFluid]);
    }
    // Fluid is a copy held by the member; changes to it reach the assemblage through
    // SetPhaseAnalysis.
    Fluid = GetPhaseAnalysis(Assemblage, Phase_Names[phFluid]);
    const int M = GetPhaseIndex(Assemblage, Phase_Names[phMelt]);
    if (M < 0)
        RaiseFatalError("There is no melt in " + Assemblage.Name + ". Called from " + name +
                        ".get_Melt_Volatiles_at_Sat. Calculation aborted");

    P_current = GetSatPressureOnCopy(*this, Assemblage, F, T, per_melt, false);
    // At per_melt = 1 a matching pressure does not end the call, because the first fluid may still
    // have to be formed.
    if (Pressure_Calc_Precision_factor > std::fabs(P_current - Pbar) && per_melt < 1) return true;

    if (fluid_requested == 0) {
        const TStopConditions& stop = Calc_Param.stop_conditions;
        // Raises the target, not the assemblage's own pressure. With a factor of 0.01 at 1000 bar,
        // d is 3, the target 1003.3 bar and the tolerance 1 / 5 = 0.2 bar. The tolerance is cut so
        // that it stays well below the offset; a converged walk then ends above the real pressure.
        if (per_melt == 1 && !(stop.StopFrac && stop.LastFrac == 0)) {
            // The first fluid forms slightly over-saturated.
            double d = Pressure_Calc_Precision;
            if (Pressure_Calc_Precision / Pbar >= factor) d = Pbar * factor;
            Pbar = Pbar + 1.1 * d;
            Pressure_Calc_Precision_factor = Pressure_Calc_Precision_factor / 5;
        }
        // False comes back when the pressure reached misses the target by more than both 1 % and
        // 0.5 bar. The fluid is stored in either case.
        const bool Result = get_to_Sat_no_fluid(*this, M, T, Pbar, Pressure_Calc_Precision_factor, H2O_low_limit,
                                                CO2_low_Limit, Assemblage, Fluid, per_melt);
        SetPhaseAnalysis(Assemblage, Fluid, Phase_Names[phFluid]);
        return Result;
    }
    if (fluid_requested == 1) {
        TAnalysis& f = Assemblage.Data[static_cast<std::size_t>(F)];
        conv.atom_wt(f);
        // Written as a negation so that a per_fluid that is not a number also counts as no fluid.
        const bool none = !(per_fluid > 0);
        // A per_fluid of 2 scales the fluid by 0.02. Without fluid the factor is 1e-7, which keeps
        // the proportions of the analysis where a factor of 0 would wipe them out.
        const double k = (none ? 1e-5 : per_fluid) / 100;
        for (int v = 1; v <= VolatilesNo; ++v) f.Volatiles[v].value *= k;
        for (int t = 1; t <= TracesNo; ++t) f.Trace_elements[t].value *= k;
        for (int i = 1; i <= ElementsNo; ++i) f.Val[i] *= k;
        // The exchange tests per_fluid == 0 to recognise a fluid without mass, so it needs an
        // exact zero.
        if (none) per_fluid = 0;
        // Aims at the assemblage's pressure, not Pbar. The last four arguments are updated in
        // place: a poor result is tolerated until Fail_count passes 3, and a good one resets the
        // count.
        return get_CO2_H2O_to_Sat_fluid(*this, M, F, T, Pressure_Calc_Precision_factor, H2O_low_limit, CO2_low_Limit,
                                        Assemblage, per_melt, per_fluid, Prev_dP, Prev_dP_ratio, Fail_count,
                                        SwitchedToPureH2O);
    }
    return true;
}

TModelFluid_Iacono2012::TModelFluid_Iacono2012()
    : TMixedFluidModel(FluidIacono2012_Name, "Iacono12", FluidIacono2012_Name, false) {
    // The common constructor has already set this to false; among the nine members this one alone
    // turns it on.
    inUseDefault = true;
}

bool TModelFluid_Iacono2012::get_Melt_Volatiles_at_Sat(TAssemblage& Assemblage, double T, double& per_melt,
                                                       double& per_fluid, int fluid_requested) {
    p_ratio = -1;
    return TMixedFluidModel::get_Melt_Volatiles_at_Sat(Assemblage, T, per_melt, per_fluid, fluid_requested);
}

TModelFluid_Hughes24::TModelFluid_Hughes24()
    : TMixedFluidModel(FluidHughes24_Name, "Hughes24", FluidHughes24_Name, false) {}

// The trailing blank brings the short name to eight characters, the length the other members use.
TModelFluid_Dixon1997::TModelFluid_Dixon1997()
    : TMixedFluidModel(FluidDixon1997_Name, "Dixon97 ", FluidDixon1997_Name, false) {}

// A previous deviation of 0 acts like the -1 used elsewhere: no deviation is below 0, so the next
// failure is counted.
void TModelFluid_Dixon1997::Null_Model_Variables() {
    Pbar = P_current = Pressure_Calc_Precision_factor = 0;
    Prev_dP_ratio = Prev_dP = 0;
    CO2_low_Limit = H2O_low_limit = 0;
    Fail_count = 0;
    SwitchedToPureH2O = false;
    Fluid = NewAnalysis("", "");
}

TModelFluid_VolatileCalc::TModelFluid_VolatileCalc()
    : TMixedFluidModel(FluidVolatileCalc_Name, "VltlCalc", Newman2002_Name, false) {}

// The one member that passes permelt on to its saturation model; the others send 0.
TModelFluid_Dixon1995::TModelFluid_Dixon1995()
    : TMixedFluidModel(FluidDixon1995_Name, "Dixon95 ", FluidDixon1995_Name, true) {}

TModelFluid_Holloway94::TModelFluid_Holloway94()
    : TMixedFluidModel(FluidHolloway94_Name, "HolBla94", FluidHolloway94_Name, false) {}

TModelFluid_Allison2019::TModelFluid_Allison2019()
    : TMixedFluidModel(FluidAllison2019_Name, "Allis19 ", FluidAllison2019_Name, false) {}

// ---- the pure members ----------------------------------------------------------------------------------

namespace {

// S may be null, in which case only the global message is raised. As it does not return, the
// callers can end without a return value.
[[noreturn]] void Mismatch(TModel* S, const std::string& modelText, const std::string& globalText) {
    if (S != nullptr) S->Error_Message = modelText;
    RaiseFatalError(globalText + "\rCalculation aborted. Please report to Kelvatun Support");
}

}  // namespace

// Matches exact names, so a further H2O-only saturation model has to be added here before "Pure
// H2O" accepts it.
bool IsPureH2OSaturationModel(std::string_view SaturationName) {
    return SaturationName == Moore1998_Name || SaturationName == Shishkina2014_H2O_Name ||
           SaturationName == Holloway1994_H2O_Name || SaturationName == Lesne2011_Name;
}

TModelFluid_pureH2O::TModelFluid_pureH2O() : TFluidCompositionModel(FluidPureH2O_Name, "PureH2O ", true, false) {}

bool TModelFluid_pureH2O::get_Melt_Volatiles_at_Sat(TAssemblage& Assemblage, double T, double& per_melt,
                                                    double& per_fluid, int fluid_requested) {
    TModel* S = Calc_Param.ModFor_Fluid_Saturation;
    const std::string sName = S ? S->name : std::string();
    // A null or unlisted model falls through to Mismatch, which ends the calculation instead of
    // returning false.
    if (S != nullptr && IsPureH2OSaturationModel(sName))
        return S->get_Melt_Volatiles_at_Sat(Assemblage, T, per_melt, per_fluid, fluid_requested);
    Mismatch(S, "A mismatch between the saturation model and the fluid model for " + sName +
                    ". No fluid calculations are possible",
             "A mismatch between the saturation model and the fluid model " + sName +
                 ". No fluid calculations are possible");
}

TModelFluid_pureCO2::TModelFluid_pureCO2() : TFluidCompositionModel(FluidPureCO2_Name, "PureCO2 ", false, true) {}

bool TModelFluid_pureCO2::get_Melt_Volatiles_at_Sat(TAssemblage& Assemblage, double T, double& per_melt,
                                                    double& per_fluid, int fluid_requested) {
    TModel* S = Calc_Param.ModFor_Fluid_Saturation;
    // One saturation model is accepted here, by its exact name; any other choice, or none, ends
    // the calculation.
    if (S != nullptr && S->name == Shishkina2014_CO2_Name)
        return S->get_Melt_Volatiles_at_Sat(Assemblage, T, per_melt, per_fluid, fluid_requested);
    const std::string text =
        "A mismatch between the saturation model and the fluid model for Shishkina et al. 2014  (CO2). No fluid "
        "calculations are possible";
    Mismatch(S, text, text);
}

}  // namespace klv
