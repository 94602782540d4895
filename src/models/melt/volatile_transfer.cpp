/*
 * Finds how much H and C must pass between a melt and its fluid so that the melt's saturation
 * pressure meets the actual pressure and the fluid's CO2 share meets the one at saturation. A
 * trial melt with changed water and carbon gives a second saturation pressure, and a straight line
 * through the two points gives the moves. The moves are then tried on copies, and the trial is
 * enlarged cycle by cycle until the CO2 shares agree. Local_Counter and the scratch TransferScale
 * outlive the call, so a long search is continued by a single step next time.
 */
#include "models/melt/volatile_transfer.h"

#include <cmath>
#include <string>

#include "core/assemblage.h"
#include "core/model_base.h"
#include "core/mole_conversions.h"
#include "core/number_utils.h"
#include "core/program_state.h"
#include "core/window_link.h"
#include "models/melt/fluid_equilibration.h"
#include "models/melt/fluid_saturation.h"

namespace klv {

namespace {

const std::string_view MeltName = Phase_Names[phMelt];
const std::string_view FluidName = Phase_Names[phFluid];

// Reads shares held by the model object and computes none itself, so both uses stand directly
// after a Psat call. Keep that order.
double Xsat_OfChosen() {
    auto* s = dynamic_cast<TModel_FluidSaturation*>(Calc_Param.ModFor_Fluid_Saturation);
    if (s == nullptr)
        RaiseFatalError("No H2O-CO2 saturation model is chosen, so the fluid in equilibrium with the melt cannot be "
                        "found.\rCalculation aborted");
    return s->ShareCO2() / (s->ShareCO2() + s->ShareH2O());
}

// The CO2 mole fraction of the fluid (element-mass form) of A.
double FluidRatio(const TAssemblage& A, int F) {
    // A copy, because wt_atom converts in place. Two H make one H2O: C = 0.02 and H = 0.16 give
    // 0.02 / (0.02 + 0.08) = 0.2.
    TAnalysis f = A.Data[static_cast<std::size_t>(F)];
    TMoleConversions& conv = SaturationConversions();
    conv.wt_atom(f);
    const double Cf = f.Volatiles[vCplus].value;
    const double Hf = conv.getH_for_H2O(f, FluidName);
    return Cf / (Cf + Hf / 2);
}

// Changing water or carbon breaks the total of 100, so the melt goes from atoms to weights, is
// summed to 100 and returns to atoms. Only then can its H and C be compared with those of the
// starting melt.
void NormaliseTrialMelt(TAnalysis& melt) {
    TMoleConversions& conv = SaturationConversions();
    conv.atom_wt(melt);
    conv.sum100(melt, "both", melt.Volatiles[vH].value + melt.Volatiles[vCplus].value, Sum100_Fluid);
    conv.wt_atom(melt);
}

}  // namespace

// The melt is expected in atoms and the fluid in element weights. Positive dH and dC leave the
// melt for the fluid, negative ones go back. The assemblage is not changed; the caller gets the
// moves and the updated Local_Counter.
void FindVolatileTransfer(TModel& Model, const TAssemblage& Assemblage, int MeltIndex, int FluidIndex,
                          double per_melt, double per_fluid, double H2O_low_limit, double CO2_low_limit, double T,
                          double& dH, double& dC, int& Local_Counter, double CH_Multiplier, double Xhc) {
    TMoleConversions& conv = SaturationConversions();
    TFluidScratch& scratch = FluidScratch();
    double& TransferScale = scratch.TransferScale;
    bool& CarbonFirst = scratch.CarbonFirst;
    const int M = MeltIndex, F = FluidIndex;
    if (M < 0 || F < 0 || static_cast<std::size_t>(M) >= Assemblage.Data.size() ||
        static_cast<std::size_t>(F) >= Assemblage.Data.size())
        ThrowRangeError(M < 0 ? M : F, 0, static_cast<long>(Assemblage.Data.size()) - 1);

    const TAssemblage& A0 = Assemblage;
    const double per_melt0 = per_melt, per_fluid0 = per_fluid;
    auto melt = [&](TAssemblage& A) -> TAnalysis& { return A.Data[static_cast<std::size_t>(M)]; };
    auto fluid = [&](TAssemblage& A) -> TAnalysis& { return A.Data[static_cast<std::size_t>(F)]; };
    // Captures per_melt by reference, so it sees the value current at each call: the starting one
    // for trial melts, the moved one for the check at the end of a cycle.
    auto Psat = [&](const TAssemblage& A) { return GetSatPressureOnCopy(Model, A, F, T, per_melt, true); };
    const TAnalysis& m0 = A0.Data[static_cast<std::size_t>(M)];
    const double Ha = conv.getH_for_H2O(m0, MeltName);
    const double Ca = m0.Volatiles[vCplus].value;

    CarbonFirst = false;
    bool AddCounter = true, UseScale = true, E = false;
    int n = 0;
    dH = dC = 0;
    double l = -1, g = 1;
    const double P = A0.Parameters.pressure.value;
    const double Psat0 = Psat(A0);
    double Xsat = Xsat_OfChosen();
    double Xfl;
    int r;
    if (per_fluid > 0) {
        Xfl = FluidRatio(A0, F);
        r = 1;
    } else {
        // Without fluid there is no ratio; -1 marks that, and the counter starts with big steps of
        // 50.
        Xfl = -1;
        r = 50;
    }
    // D is the relative change per count. With D = 0.005, scale 1 and counter 20, the trial lowers
    // carbon by N = 10% while water is divided by 1.005. A very carbon-poor melt would hardly move
    // its water this way, so below 0.0005 a fixed factor of 1.1 is used.
    double D = Ca / Ha * CH_Multiplier;
    if (D < 0.0005) {
        l = 1.1;
        UseScale = false;
    }
    if (D > 0.005) D = 0.005;
    if (Xsat - Xfl > 0.01 && per_fluid > 0) CarbonFirst = true;
    // A short earlier search starts afresh. Above 100 both counter and scale are kept, which leads
    // to the direct step below.
    if (Local_Counter <= 100) {
        Local_Counter = 0;
        TransferScale = 1.0;
    }

    auto setWater = [&](TAssemblage& A, double h) { conv.changeH2Ocontent(h, melt(A), MeltName); };
    auto setCarbon = [&](TAssemblage& A, double c) { conv.changeCO2content(c, melt(A)); };
    // Linear in pressure between the starting melt and the trial. With Ha 0.30 at 2000, Hn 0.28 at
    // 1500 and P 1800, the water at P is 0.28 + 300 * 0.02 / 500 = 0.292, so dH = 0.008. Equal
    // pressures would divide by zero, and the trial itself is then taken.
    auto interpolate = [&](double Hn, double Cn, double L) {
        if (Psat0 != L) {
            dH = Ha - (Hn + (P - L) * (Ha - Hn) / (Psat0 - L));
            dC = Ca - (Cn + (P - L) * (Ca - Cn) / (Psat0 - L));
        } else {
            dH = Ha - Hn;
            dC = Ca - Cn;
        }
    };
    auto trialPoint = [&](TAssemblage& A, double& Hn, double& Cn) {
        NormaliseTrialMelt(melt(A));
        Hn = conv.getH_for_H2O(melt(A), MeltName);
        Cn = melt(A).Volatiles[vCplus].value;
        return Psat(A);
    };

    // A search that ended above 100 on an earlier call: one direct step.
    if (Local_Counter != 0) {
        // No back-off and no check of the fluid ratio happens here, and the counter stays as it
        // is, so later calls with the same counter take this way too.
        TAssemblage A;
        CopyAssemblage(A, A0);
        if (UseScale) l = D * TransferScale + 1;
        const double N = D * TransferScale * Local_Counter;
        if (CarbonFirst) {
            setWater(A, Ha * l);
            // Raised to the low limit (which a trial melt never goes below).
            double c = Ca - Ca * N;
            if (c < CO2_low_limit) c = CO2_low_limit;
            setCarbon(A, c);
        } else if (Psat0 > P) {
            double h = Ha / l;
            if (h < H2O_low_limit) h = H2O_low_limit;
            double c = Ca - Ca * N;
            if (c < CO2_low_limit) c = CO2_low_limit;
            setWater(A, h);
            setCarbon(A, c);
        } else {
            // The melt is undersaturated: adding both volatiles raises its saturation pressure
            // toward P, which makes the interpolated moves negative.
            setWater(A, Ha * l);
            setCarbon(A, Ca + Ca * N);
        }
        double Hn = 0, Cn = 0;
        const double L = trialPoint(A, Hn, Cn);
        interpolate(Hn, Cn, L);
        return;
    }

    // Otherwise cycles until the fluid reaches the equilibrium ratio.
    double dH1 = 0, dC1 = 0;
    for (int cycle = 0;; ++cycle) {
        // Back-offs repeat a cycle without advancing the counter, so the counter limit of 5000
        // alone would not bound the loop.
        if (cycle >= VolatileTransfer_MaxCycles)
            RaiseFatalError("The search of the H2O and CO2 to move into the fluid by " + Model.name + " for " +
                            A0.Name + " did not end in " + std::to_string(VolatileTransfer_MaxCycles) +
                            " cycles. Calculation aborted");
        // The moves of the last cycle changed these amounts, while each cycle starts again from
        // A0.
        per_melt = per_melt0;
        per_fluid = per_fluid0;
        bool Settled = true;
        if (AddCounter)
            Local_Counter += r;
        else
            AddCounter = true;
        // Kept so that an overshoot can be answered with the mean of two successive results.
        dH1 = dH;
        dC1 = dC;
        TAssemblage A;
        CopyAssemblage(A, A0);
        if (UseScale) l = D * TransferScale + 1;
        const double N = D * TransferScale * Local_Counter;

        auto backOff = [&]() {
            AddCounter = false;
            Settled = false;
        };
        // Shrinks the trial. With UseScale, halving the scale halves both the water and the carbon
        // change; otherwise the fixed factor is pulled toward 1 separately, 1.1 becoming 1.067.
        auto scaleBackOff = [&]() {
            if (UseScale) {
                TransferScale /= 2;
            } else {
                l = 1 + (l - 1) / 1.5;
                TransferScale /= 1.1;
            }
            backOff();
        };
        // Lowers the trial melt's carbon, or backs off when that would take it
        // below the low limit; true when it backed off.
        auto lowerCarbon = [&]() {
            // The bound on the scale ends the halving: from 1, twenty halvings give 9.5e-7, and
            // the trial is then accepted as it is.
            if (Ca - Ca * N < CO2_low_limit && TransferScale > 1e-6) {
                TransferScale /= 2;
                backOff();
                return true;
            }
            setCarbon(A, Ca - Ca * N);
            return false;
        };

        // The trial melt, with the back-offs.
        bool backedOff = false;
        if (CarbonFirst) {
            setWater(A, Ha * l);
            if (Psat0 > P) {
                backedOff = lowerCarbon();
            } else {
                // A trial melt never holds less carbon than the low limit.
                double c = Ca - Ca * N;
                if (c < CO2_low_limit) c = CO2_low_limit;
                setCarbon(A, c);
            }
        } else if (Psat0 > P) {
            // Lowering the water must not pass its limit either; l close to 1 means there is
            // nothing left to shrink.
            if (Ha / l < H2O_low_limit && l > 1.000001 && TransferScale > 1e-6) {
                scaleBackOff();
                backedOff = true;
            } else {
                setWater(A, Ha / l);
                backedOff = lowerCarbon();
            }
        } else {
            setWater(A, Ha * l);
            setCarbon(A, Ca + Ca * N);
        }
        if (backedOff) continue;

        double Hn = 0, Cn = 0;
        const double L = trialPoint(A, Hn, Cn);
        // A straight line is only good near the start. If Psat0 is 10 away from P, a trial more
        // than 50 away is refused and repeated smaller; differences up to 2 pass, unless the fixed
        // factor has sent the trial over 50 below P.
        if (((std::fabs(L - P) > 5 * std::fabs(Psat0 - P) && std::fabs(L - P) > 2) || (!UseScale && P - L > 50)) &&
            l > 1.000001 && TransferScale > 1e-6) {
            scaleBackOff();
            continue;
        }
        interpolate(Hn, Cn, L);
        // Carbon would leave the fluid that was to be enriched in CO2, so the cycle is repeated
        // with the ordinary directions.
        if (CarbonFirst && dC < 0) {
            CarbonFirst = false;
            backOff();
            continue;
        }
        // An absent fluid has nothing to give back, so both moves are turned toward it.
        if (per_fluid == 0) {
            if (dH < 0) dH = -dH;
            if (dC < 0) dC = -dC;
        }
        // The water move on a trial.
        std::string status;
        TAssemblage A1;
        CopyAssemblage(A1, A0);
        if (per_fluid0 <= 0) {
            TAnalysis& f = fluid(A1);
            conv.wt_atom(f);
            conv.changeH2Ocontent(0, f, FluidName);
            conv.changeCO2content(0, f);
            conv.atom_wt(f);
        }
        MoveVolatileToFluid(status, dH, vH, M, F, per_melt, per_fluid, A1);
        int k = 0;
        while (status != Volatile_Status_Codes[1] && k <= 50) {
            AddDeveloperLogLine("Counter_H2O," + std::to_string(k) + ",Local_Counter," +
                                std::to_string(Local_Counter) + ",P_ratio_calc - P_ratio," + FloatToStr(Xsat - Xfl) +
                                ",per_melt," + FloatToStr(per_melt) + ",Pbar," + FloatToStr(P));
            // Every retry starts from the same amounts and assemblage, with dH smaller by 1.1;
            // after the 51 retries allowed it is about 129 times smaller.
            per_melt = per_melt0;
            per_fluid = per_fluid0;
            ++k;
            CopyAssemblage(A1, A0);
            dH = dH / 1.1;
            conv.changeH2Ocontent(dH, melt(A1), MeltName);
            NormaliseTrialMelt(melt(A1));
            MoveVolatileToFluid(status, dH, vH, M, F, per_melt, per_fluid, A1);
        }
        const double per_melt1 = per_melt, per_fluid1 = per_fluid;
        // Carbon is reduced by the same factor as water, keeping their proportion: three retries
        // divide both by 1.331.
        if (k >= 1) dC = dC / std::pow(1.1, k);
        // The carbon move.
        TAssemblage A2;
        // The water move stays in A1, so a refused carbon move can be repeated without redoing it.
        CopyAssemblage(A2, A1);
        MoveVolatileToFluid(status, dC, vCplus, M, F, per_melt, per_fluid, A2);
        int q = 0;
        while (status != Volatile_Status_Codes[1]) {
            AddDeveloperLogLine("Counter_CO2," + std::to_string(q) + ",Local_Counter," +
                                std::to_string(Local_Counter) + ",P_ratio_calc - P_ratio," + FloatToStr(Xsat - Xfl) +
                                ",per_melt," + FloatToStr(per_melt) + ",Pbar," + FloatToStr(P));
            per_melt = per_melt1;
            per_fluid = per_fluid1;
            ++q;
            CopyAssemblage(A2, A1);
            dC = dC / 1.1;
            conv.changeCO2content(dC, melt(A2));
            NormaliseTrialMelt(melt(A2));
            MoveVolatileToFluid(status, dC, vCplus, M, F, per_melt, per_fluid, A2);
            if (q > 2) break;
        }
        SetFluidH2OCO2Fraction(Model, A2, F, Xhc);
        // Must come before Xsat is read, and uses the melt amount left after both moves.
        const double Ps = Psat(A2);
        Xsat = Xsat_OfChosen();
        Xfl = FluidRatio(A2, F);
        // Decisions.
        if (n > 0 && !E && Xfl >= Xsat + 0.005 && r > 2) {
            AddCounter = false;
            Settled = false;
            r = static_cast<int>(std::nearbyint(r / 2.0));
            Local_Counter -= r;
            continue;
        }
        // Too much CO2 in the fluid while the melt is still oversaturated: the answer lies between
        // the last two cycles, so their mean is returned.
        if (Xfl - 0.005 > Xsat && Ps > P && Local_Counter > 1) {
            dH = (dH + dH1) / 2;
            dC = (dC + dC1) / 2;
            Local_Counter -= r;
            return;
        }
        // Three carbon retries were needed, so further carbon steps promise nothing and the
        // reduced moves stand.
        if (q > 2) return;
        // The gap has grown since the last cycle, so going on would lead away from the target.
        if (Local_Counter > 1 && std::fabs(Xsat - Xfl) > g && Xsat > Xfl) return;
        // Close to the target the step shrinks with the gap: r = 20 and a gap falling from 0.02 to
        // 0.008 give r = 8. Farther away the step grows with the counter, to keep long searches
        // short.
        if (r > 1 && Local_Counter > 1 && Xsat > Xfl && Xsat - Xfl < g / 1.5 && Xsat - Xfl < 0.01) {
            r = static_cast<int>(std::nearbyint(r * std::fabs(Xsat - Xfl) / g));
        } else if (Local_Counter >= 2000) {
            r = 50;
        } else if (Local_Counter >= 1000) {
            r = 40;
        } else if (Local_Counter >= 500) {
            r = 30;
        } else if (Local_Counter >= 100) {
            r = 20;
        } else if (Local_Counter >= 50) {
            r = 10;
        } else if (Local_Counter >= 10) {
            r = 5;
        }
        E = Xfl > Xsat;
        g = std::fabs(Xsat - Xfl);
        ++n;
        // Ends within 0.005 of the saturation share, once the fluid has passed it, or at the
        // counter limit, in which case the last moves are returned although the shares may still
        // differ.
        if (Settled && (std::fabs(Xsat - Xfl) < 0.005 || Xfl > Xsat || Local_Counter >= 5000)) return;
    }
}

}  // namespace klv
