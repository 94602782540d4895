#pragma once
// The base of the H2O-CO2 solubility models of the saturation set: the
// fluid-saturation models. Each member answers two questions about a melt
// (atom form) that holds dissolved H2O and CO2:
//  - slot 6, Get_Sat_Pressure: at what pressure (bar) is it saturated with a
//    fluid; called by an engine with Flag_FindSolution clear, and called back
//    by SolveSaturationPressure with the flag set, a trial pressure in and the
//    residual out (negative below the saturation pressure, positive above);
//  - slot 5, get_Melt_Volatiles_at_Sat: the melt (and fluid) at saturation at
//    the assemblage's pressure. The mixed members hand it to the
//    fluid-composition model of their name; the pure members do it
//    themselves (TPureVolatileSaturation below).
//
// Units: melt H2O wt% = 9.008 h with h the H bound in H2O (atoms per 100 g),
// CO2 wt% = 44.01 c with c the C+ atoms; T in K, P in bar.
//
// The members keep the terms of one calculation in their own fields (the
// solver calls them back), so one calculation at a time may use a member.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/model_base.h"

namespace klv {

class TMoleConversions;

// Modes of the fluid-species fraction routines.
constexpr int FluidSpecies_H2O_CO2 = 0;
constexpr int FluidSpecies_H2O = 1;
constexpr int FluidSpecies_CO2 = 2;

class TModel_FluidSaturation : public TModel {
public:
    TModel_FluidSaturation();

    // After a saturation-pressure calculation: the H2O and CO2 shares of the
    // fluid in equilibrium with the melt. A member may leave them to be worked
    // out when they are read; these work them out first.
    double ShareH2O() const {
        SettleShares();
        return GH2O;
    }
    double ShareCO2() const {
        SettleShares();
        return GCO2;
    }
    // Sets both shares, as a calculation leaves them (a fluid given by hand).
    void SetShares(double H2O, double CO2) {
        GH2O = H2O;
        GCO2 = CO2;
        sharesPending_ = false;
    }
    // Lowest melt H bound in H2O (atoms) that counts as water being present;
    // also a floor for computed melt water.
    double H2O_limit = 0.00444;
    // Lowest melt C+ (atoms) that counts as CO2 being present.
    double CO2_limit = 3.408315e-7;
    // The pressure range of the model (bar); each member sets its own maximum.
    double P_model_min = 1.0;
    double P_model_max = 20000.0;

    // Puts GH2O and GCO2 back to their values at creation, so that the fluid
    // shares of one analysis never reach the next.
    void Null_Model_Variables() override;
    // The fluid shares belong to one analysis.
    void BeginAnalysis() override { Null_Model_Variables(); }

    // Rescales the fluid at FluidIndex (element wt% in, element wt% out) so
    // that the chosen species (Mode 0 H2O + CO2, 1 H2O, 2 CO2) make up the
    // mole fraction X of the fluid species; every other species is scaled
    // together with the O or H it binds. X must be positive.
    static void SetFluidSpeciesFraction(TAssemblage& Assemblage, int FluidIndex, double X, int Mode);

protected:
    // The shares as the member's own calculation writes and reads them. They
    // may hold the mark of shares left pending (see LeaveSharesPending):
    // outside the member they are read through ShareH2O and ShareCO2 alone.
    mutable double GH2O = 0.0;
    mutable double GCO2 = 0.0;

    // Works out the shares that the last calculation left to be worked out,
    // so that GH2O and GCO2 hold its shares.
    void SettleShares() const {
        if (sharesPending_) SettlePendingShares();
    }

    // Leaves the shares of the calculation just made to be worked out by
    // PendingShares when SettleShares is called, instead of at once (a
    // shortcut, taken only while the shortcuts are on). Premise: PendingShares
    // gives the bits the calculation would have stored, from what the member
    // kept of it; SettleShares comes before every read of the shares (the
    // readers outside the member cannot read them otherwise). Until then GH2O
    // and GCO2 hold a mark (a NaN, so that a read without it shows); a value
    // written over the mark stands, as it would over the shares, and a later
    // calculation, SetShares or Null_Model_Variables forgets what is pending.
    void LeaveSharesPending();
    // The shares left pending, as the calculation that left them would have
    // stored them.
    virtual void PendingShares(double& H2O, double& CO2) const;

    // Names a member and sets what every member shares: pressure_allow,
    // type_id, the 3-bar precision, the range maximum, the shares at creation
    // and the coverage flags of the volatiles given (1..8; O is always added).
    void SetUpMember(std::string_view Name, std::string_view ShortName, double Pmax, double G0,
                     std::initializer_list<int> Volatiles);

    // The pressure precision of a call at pressure P (bar): the model's
    // Pressure_Calc_Precision, or P x Fluid_OVerSat_Adj_factor of the run's
    // parameters when that is the smaller (a tie gives the product).
    double PrecisionAt(double P) const;
    double PrecisionAt(double P, double base) const;

    // True when a call with per_melt exactly 1 must raise the pressure a
    // little (the first fluid), i.e. unless the run stops at a crystallised
    // fraction of 0.
    static bool RaiseForFirstFluid(double per_melt);

    // Ends the calculation of the sample when Press is not a finite pressure.
    void CheckPressure(const TAssemblage& Assemblage, double Press) const;

    // Ends the calculation of the sample after the model's own slot 5 failed
    // inside a residual evaluation: the messages gathered in ErrorMessage are
    // kept and the model and the sample are named.
    [[noreturn]] void FailInResidual(const TAssemblage& Assemblage) const;

    // Slot 5 of the mixed members: the fluid-composition model of the set of
    // phase "Fluid" named FluidModelName does the work with the same arguments.
    bool HandToFluidModel(std::string_view FluidModelName, TAssemblage& Assemblage, double T, double& per_melt,
                          double& per_fluid, int fluid_requested);

    // The single-oxygen mole fractions of total H2O and CO2 of a melt (atoms):
    // O_dry is the oxygen of the melt without its H2O and CO2.
    static void SingleOxygenFractions(const TAnalysis& Melt, double& O_dry, double& XH2Otot, double& XCO2tot);

private:
    void SettlePendingShares() const;

    double GH2O_atCreation = 0.0;
    double GCO2_atCreation = 0.0;
    mutable bool sharesPending_ = false;
};

// The mole fraction of the chosen species (Mode 0 H2O + CO2, 1 H2O, 2 CO2)
// among the species of the assemblage's fluid (atom form); 1 when there is no
// fluid phase or the fluid is empty.
double FluidVolatileMoleFraction(const TAssemblage& Assemblage, int Mode);

// Calls f(t) for every trace element t of the analysis whose content is not
// a zero (of either sign), in the order of the list. The contents are read
// four at a time, with one test for the four.
template <class F>
void ForEachNonZeroTrace(const TAnalysis& a, F&& f) {
    const auto bits = [&a](std::size_t i) {
        return std::bit_cast<std::uint64_t>(a.Trace_elements.a[i].value) << 1;  // << 1 drops the sign
    };
    constexpr std::size_t n = TracesNo;
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4)
        if ((bits(i) | bits(i + 1) | bits(i + 2) | bits(i + 3)) != 0)
            for (std::size_t j = i; j < i + 4; ++j)
                if (bits(j) != 0) f(static_cast<int>(j) + 1);
    for (; i < n; ++i)
        if (bits(i) != 0) f(static_cast<int>(i) + 1);
}

// Appends a text to ErrorMessage, after a carriage return when it holds one.
void AppendErrorMessage(const std::string& text);

// The shared converter of analyses; std::logic_error before it is created.
TMoleConversions& SaturationConversions();

// The members that hold one volatile (H2O or CO2) with the fluid's mole
// fraction of it held at its value when a call starts. Slot 5 is the same
// melt-fluid split for all of them; each member gives its solubility law.
class TPureVolatileSaturation : public TModel_FluidSaturation {
public:
    bool get_Melt_Volatiles_at_Sat(TAssemblage& Assemblage, double T, double& per_melt, double& per_fluid,
                                   int fluid_requested) override;

protected:
    // The volatile: vH (water) or vCplus (CO2).
    int Volatile = 1;
    // Tolerance of the melt content in the degassing loop (atoms).
    double SplitTolerance = 1e-6;
    // The floor (H2O_limit or CO2_limit) also holds in the degassing mode.
    bool FloorWhenDegassing = true;
    // The mole fraction of the volatile in the fluid at the start of the call.
    double aFluid = 1.0;
    // The developer lines of the water models with their own equation of
    // state: every failed move is logged, and the limit lines name the limit.
    bool LogEveryMove = false;

    // Before the law: after the fluid is present and aFluid taken. Returns
    // False when the call ends here (the member has finished it).
    virtual bool PrepareSplit(TAssemblage& Assemblage, int MeltIndex, int FluidIndex, bool& Result);
    // The pressure (bar) at which mode 0 evaluates the law; the assemblage's
    // pressure P, raised a little for the first fluid.
    virtual double FirstFluidPressure(double P, double per_melt);
    // The saturated content x (atoms per 100 g of melt) at pressure P and T;
    // False when the law fails (its text then in ErrorMessage).
    virtual bool SaturatedContent(TAssemblage& Assemblage, double P, double T, double& x) = 0;
    // The developer line of a failed move, logged before it is counted.
    void LogFailedMove(const std::string& Status, double per_melt, double per_fluid, double D) const;
    // The developer line when the loop ends by a limit.
    std::string LimitLine(bool byCycles, int count, double x, const TAnalysis& Melt) const;

    // The melt's content of the volatile (atoms).
    double MeltContent(const TAnalysis& Melt) const;
};

}  // namespace klv
