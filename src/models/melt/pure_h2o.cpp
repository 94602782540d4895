#include "models/melt/pure_h2o.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/assemblage.h"
#include "core/mole_conversions.h"
#include "core/number_utils.h"
#include "core/program_state.h"
#include "core/solvers.h"
#include "core/window_link.h"
#include "models/melt/buffers.h"
#include "models/melt/fugacities.h"
#include "models/melt/oxidation_state.h"
#include "models/melt/solubility_mixed.h"

namespace klv {

namespace {

TOxidationState& Redox() {
    if (OxidationState != nullptr) return *OxidationState;
    static thread_local TOxidationState local;
    local.FO2Init(Calc_Param);
    return local;
}

double NNOAt(double T, double P) {
    if (BufferModels)
        if (auto* nno = dynamic_cast<const TBufferModel*>(BufferModels->getItem(TModelBuffer_NNO::ModelName)))
            return nno->getLgfO2FromBuffer(0, T, P);
    static const TModelBuffer_NNO builtIn;
    return builtIn.getLgfO2FromBuffer(0, T, P);
}

double MeltH(const TAssemblage& A) {
    return SaturationConversions().getH_for_H2O(GetPhaseAnalysis(A, Phase_Names[phMelt]), Phase_Names[phMelt]);
}

}  // namespace

// ---- Lesne et al. 2011 (H2O) --------------------------------------------------------------------------

TModelSaturation_Lesne2011_H2O::TModelSaturation_Lesne2011_H2O(const TSetOfModels& Set) {
    SetUpMember(Lesne2011_Name, Lesne2011_Short, 23000.0, 0.0, {vH});
    Volatile = vH;
    SplitTolerance = 1e-7;
    FloorWhenDegassing = true;
    LogEveryMove = true;
    Dixon1995_fluid = dynamic_cast<TModel_FluidSaturation*>(Set.getModelByName(Dixon1995_Name));
    if (Dixon1995_fluid == nullptr)
        throw std::logic_error("\"Lesne et al. 2011 (H2O)\" is created before \"Dixon et al. 1995\"");
}

void TModelSaturation_Lesne2011_H2O::SetMeltWater(TAssemblage& A, double H) {
    TMoleConversions& conv = SaturationConversions();
    const int mi = GetPhaseIndex(A, Phase_Names[phMelt]);
    TAnalysis& m = A.Data.at(static_cast<std::size_t>(mi));
    conv.changeH2Ocontent(H, m, Phase_Names[phMelt]);
    conv.atom_wt(m);
    conv.sum100(m, "H2O", m.Volatiles[vH].value, Sum100_Fluid);
    conv.wt_atom(m);
}

double TModelSaturation_Lesne2011_H2O::DixonPressure(TAssemblage& A, double T) {
    double Ps = 0;
    Dixon1995_fluid->Get_Sat_Pressure(A, T, Ps, 0);
    return Ps;
}

bool TModelSaturation_Lesne2011_H2O::use_Dixon95(double Pt, double T, double tolerance) {
    // First estimate: bring the Dixon pressure within a factor of 2 of the
    // target, then one secant step.
    double H0 = MeltH(Scratch);
    Trial = Scratch;
    double P1 = DixonPressure(Trial, T);
    for (int i = 0; i < EstimateLimit && (P1 > 2 * Pt || P1 < Pt / 2); ++i) {
        H0 *= P1 > 2 * Pt ? 0.8333333333333334 : 1.2;
        SetMeltWater(Trial, H0);
        P1 = DixonPressure(Trial, T);
    }
    Trial = Scratch;
    const double H1 = std::max(P1 > Pt ? H0 / 1.05 : H0 * 1.05, H2O_limit);
    SetMeltWater(Trial, H1);
    const double P2 = DixonPressure(Trial, T);
    double H = P1 == P2 ? H0 : H1 + (H0 - H1) / (P1 - P2) * (Pt - P2);
    H = std::max(H, H2O_limit);

    SetMeltWater(Scratch, H);
    double Ps = DixonPressure(Scratch, T);
    auto keeps = [&]() { return (Pt == 20005 && Ps > Pt) || (Pt == 0.9 && Ps == 1); };
    if (keeps()) return true;
    // The Dixon pressure rises smoothly with the water: secant steps through
    // the last two waters, bounded by the waters already found too low and
    // too high; a step that would leave those bounds halves them instead.
    double Hprev = H1, Pprev = P2;
    double below = H2O_limit, above = std::numeric_limits<double>::infinity();
    int count = 0;
    while (tolerance <= std::fabs(Ps - Pt)) {
        if (Ps > Pt)
            above = std::min(above, H);
        else
            below = std::max(below, H);
        double next = Ps != Pprev ? H + (Hprev - H) / (Pprev - Ps) * (Pt - Ps) : H;
        if (!(next > below && next < above) || next == H)
            next = std::isfinite(above) ? (below + above) / 2 : 2 * H;
        Hprev = H;
        Pprev = Ps;
        H = std::max(next, H2O_limit);
        SetMeltWater(Scratch, H);
        Ps = DixonPressure(Scratch, T);
        if (Pt == 0.9 && Ps == 1) return true;
        if (++count > WaterSearchLimit) break;
    }
    if (count > WaterSearchLimit)
        AddDeveloperLogLine("Exit from TModelFluid_" + nameShort + ".use_Dixon95 by the number of cycles. Counter = " +
                            std::to_string(count));
    if (!(std::fabs(Ps - Pt) <= 0.01 * Pt)) {
        AppendErrorMessage("Cannot determine equilibrium fluid composition using " + name);
        return false;
    }
    return true;
}

bool TModelSaturation_Lesne2011_H2O::PrepareSplit(TAssemblage& Assemblage, int MeltIndex, int, bool&) {
    Pbar = Assemblage.Parameters.pressure.value;
    melt_index = MeltIndex;
    pressure_Calc_Precision_Factor = PrecisionAt(Pbar, Pressure_Calc_Precision / 3);
    aH2O = aFluid;
    Melt = Assemblage.Data[static_cast<std::size_t>(MeltIndex)];
    return true;
}

double TModelSaturation_Lesne2011_H2O::FirstFluidPressure(double P, double per_melt) {
    if (!RaiseForFirstFluid(per_melt)) return P;
    pressure_Calc_Precision_Factor /= 5;
    return P + 1.1 * PrecisionAt(P);
}

bool TModelSaturation_Lesne2011_H2O::SaturatedContent(TAssemblage& Assemblage, double P, double T, double& x) {
    TMoleConversions& conv = SaturationConversions();
    Pbar = P;
    Scratch = Assemblage;
    {
        const int mi = GetPhaseIndex(Scratch, Phase_Names[phMelt]);
        TAnalysis& m = Scratch.Data.at(static_cast<std::size_t>(mi));
        conv.changeCO2content(0, m);
        conv.atom_wt(m);
        conv.sum100(m, "both", m.Volatiles[vH].value + m.Volatiles[vCplus].value, Sum100_Fluid);
        conv.wt_atom(m);
    }
    if (!use_Dixon95(Pbar, T, pressure_Calc_Precision_Factor)) {
        AppendErrorMessage("Cannot determine melt H2O content from Dixon etal. 1995, using " + name + ".");
        return false;
    }
    Melt = GetPhaseAnalysis(Scratch, Phase_Names[phMelt]);
    WtH2O_Dixon95 = conv.getH_for_H2O(Melt, Phase_Names[phMelt]) * 9.008 * aH2O;
    conv.changeH2Ocontent(0, Melt, Phase_Names[phMelt]);
    conv.changeCO2content(0, Melt);
    conv.atom_wt(Melt);
    conv.sum100(Melt, "N/A", 0, Sum100_None);
    conv.wt_atom(Melt);
    WtNa2O_K2O = Melt.Val[oK2O] * (39.1 + 8) + Melt.Val[oNa2O] * (22.99 + 8);
    wtSiO2 = Melt.Val[oSiO2] * (28.09 + 32);

    WtH2O = WtH2O_Dixon95;
    if (WtNa2O_K2O >= 0.1485 * wtSiO2 - 3.36 && wtSiO2 < 53) {
        Melt = GetPhaseAnalysis(Assemblage, Phase_Names[phMelt]);
        const TFugacity_control& f = Calc_Param.fugacity;
        double dNNO;
        if (f.buffer && f.NBuf != nullptr) {
            dNNO = f.NBuf->getLgfO2FromBuffer(f.BufShift, T, Pbar) - NNOAt(T, Pbar);
        } else if (!(Melt.Val[oFe2O3] > 0) || !(Melt.Val[oFeO] > 0)) {
            ErrorMessage = "Concentrations of either FeO or Fe2O3 are 0. Oxidation state cannot be calculated. "
                           "Called from TModelSaturation_Lesne2011.get_Melt_Volatiles_at_Sat\r" +
                           name + "cannopt be used in very reduced or very oxidised conditions. Calculation aborted. ";
            return false;
        } else {
            TOxidationState& redox = Redox();
            redox.SumFO2Calc(Melt, Calc_Param);
            dNNO = redox.FO2Calc(Melt, T, Calc_Param, Pbar) - NNOAt(T, Pbar);
        }
        WtH2O = WtH2O_Dixon95 + (5.84e-5 * Pbar - 0.0204) * WtNa2O_K2O + 0.0467 * dNNO - 0.229;
        if (WtH2O_Dixon95 >= WtH2O) WtH2O = WtH2O_Dixon95;
    }
    x = std::max(WtH2O / 9.008, H2O_limit);
    return std::isfinite(x);
}

double TModelSaturation_Lesne2011_H2O::WaterAtSaturation(TAssemblage& A, double P, double TK, double permelt) {
    A.Parameters.pressure.value = P;
    double per_melt = permelt;
    if (!get_Melt_Volatiles_at_Sat(A, TK, per_melt, per_fluid, 0)) FailInResidual(A);
    return MeltH(A);
}

void TModelSaturation_Lesne2011_H2O::Get_Sat_Pressure(TAssemblage& Assemblage, double TK, double& Press,
                                                      double permelt) {
    if (Flag_FindSolution) {
        Press = WaterAtSaturation(Assemblage, Press, TK, permelt) - H2O_melt;
        return;
    }
    melt_index = GetPhaseIndex(Assemblage, Phase_Names[phMelt]);
    H2O_melt = MeltH(Assemblage);
    if (!(H2O_melt > H2O_limit)) {
        Press = 1.0;
        return;
    }
    per_fluid = 0;
    const double p = PrecisionAt(Assemblage.Parameters.pressure.value);
    aH2O = FluidVolatileMoleFraction(Assemblage, FluidSpecies_H2O);
    // The flag is cleared however the search ends.
    struct TFlag {
        bool& f;
        ~TFlag() { f = false; }
    } flag{Flag_FindSolution};
    Flag_FindSolution = true;
    // The search changes the melt, the fluid and the pressure of the
    // assemblage it works on: it works on a copy.
    if (!SearchPressure(Assemblage, TK, p / 10, Press, permelt)) {
        // A residual that is not a number: the plain bisection over the
        // probed bracket, which ends with its own notice.
        double upper = P_model_max + 5;
        Work = Assemblage;
        if (WaterAtSaturation(Work, P_model_max / 2 + 5, TK, permelt) >= H2O_melt) {
            upper = P_model_max / 2 + 5;
        } else {
            Work = Assemblage;
            if (WaterAtSaturation(Work, 0.75 * P_model_max + 5, TK, permelt) >= H2O_melt)
                upper = 0.75 * P_model_max + 5;
        }
        Work = Assemblage;
        SolveSaturationPressure(*this, Work, TK, p / 10, P_model_min - 0.1, upper, Press, permelt);
    }
    Flag_FindSolution = false;
    if (RaiseForFirstFluid(permelt)) Press += 1.1 * PrecisionAt(Press);
    CheckPressure(Assemblage, Press);
}

bool TModelSaturation_Lesne2011_H2O::SearchPressure(const TAssemblage& Assemblage, double TK, double tolerance,
                                                    double& Press, double permelt) {
    // Each trial starts from the melt itself: its water is the one the
    // inner Dixon et al. 1995 search is after near the root, and the
    // residual does not depend on the trials before.
    auto residual = [&](double P) {
        Work = Assemblage;
        return WaterAtSaturation(Work, P, TK, permelt) - H2O_melt;
    };
    // The bracket: its lower end is the least pressure, its upper end the
    // first of the probes at half and three quarters of the highest pressure
    // (and the highest pressure itself) at which the melt would hold at least
    // its water. The water at saturation rises with the pressure, so a trial
    // inside the bracket with a residual of either sign stands for its end,
    // and an end is only evaluated when the search comes within the
    // tolerance of it.
    const double Pmin = P_model_min - 0.1;
    double lo = Pmin, hi = P_model_max / 2 + 5;
    bool loKnown = false, hiKnown = false;
    double f_lo = 0, f_hi = 0;
    double w_lo = 0, w_hi = 0;  // the Illinois weights of the ends
    // The probes as a bracket-closing step; false when a residual is not a number.
    bool done = false;
    auto probeUpper = [&]() {
        const double probes[] = {P_model_max / 2 + 5, 0.75 * P_model_max + 5, P_model_max + 5};
        for (double P : probes) {
            if (P <= lo) continue;
            const double f = residual(P);
            if (std::isnan(f)) return false;
            if (f >= 0 || P == probes[2]) {
                hi = P;
                f_hi = w_hi = f;
                hiKnown = true;
                if (f <= 0) {
                    // The melt holds more water than the model dissolves at its highest pressure.
                    Press = P;
                    done = true;
                }
                return true;
            }
            lo = P;
            f_lo = w_lo = f;
            loKnown = true;
        }
        return true;
    };

    // The dissolved water grows about as the square root of the pressure:
    // in the root of the pressure the residual is nearly a line. The first
    // trial takes a basalt's solubility, about 0.095 wt% times the root of
    // the pressure in bar, the second scales the first as the square root,
    // and the next are secant steps through the last two trials, or regula
    // falsi with the Illinois weighting when the secant leaves a bracket
    // whose ends are known. Two trials that do not halve the least residual
    // are followed by a halving of the bracket. A trial is kept 0.4 tolerance
    // inside either end, so that once the root is found the next trial closes
    // the bracket from the other side.
    const double margin = 0.4 * tolerance;
    double x0 = 0, f0 = 0, x1 = 0, f1 = 0;  // the last trial and the one before
    double best = std::numeric_limits<double>::infinity();
    int count = 0, side = 0, slow = 0;
    auto sqrtLine = [](double xa, double fa, double xb, double fb) {
        const double sa = std::sqrt(xa), sb = std::sqrt(xb);
        const double s = sa - fa * (sb - sa) / (fb - fa);
        return s * s;
    };
    while (count <= MaxBisectionCount) {
        if (hi - lo <= tolerance) {
            if (!hiKnown) {
                if (!probeUpper()) return false;
                if (done) return true;
                continue;
            }
            if (!loKnown) {
                f_lo = residual(lo);
                if (std::isnan(f_lo)) return false;
                if (f_lo >= 0) {
                    Press = Pmin;
                    return true;
                }
                loKnown = true;
            }
            break;
        }
        double x;
        if (count == 0) {
            const double wt = H2O_melt * 9.008;
            x = wt / 0.095 * (wt / 0.095);
        } else if (count == 1) {
            x = f0 + H2O_melt > 0 ? x0 * (H2O_melt / (f0 + H2O_melt)) * (H2O_melt / (f0 + H2O_melt)) : x0 / 4;
        } else if (slow >= 2) {
            x = (lo + hi) / 2;
            slow = 0;
        } else {
            x = sqrtLine(x0, f0, x1, f1);
            if (!(x > lo && x < hi) && loKnown && hiKnown) x = sqrtLine(lo, w_lo, hi, w_hi);
        }
        if (!std::isfinite(x)) x = (lo + hi) / 2;
        if (x >= hi - margin && !hiKnown) {
            if (!probeUpper()) return false;
            if (done) return true;
            continue;
        }
        x = std::clamp(x, lo + margin, hi - margin);
        const double f = residual(x);
        ++count;
        if (std::isnan(f)) return false;
        if (f == 0) {
            Press = x;
            return true;
        }
        if (f < 0) {
            lo = x;
            f_lo = w_lo = f;
            loKnown = true;
            if (side == -1) w_hi /= 2;
            side = -1;
        } else {
            hi = x;
            f_hi = w_hi = f;
            hiKnown = true;
            if (side == 1) w_lo /= 2;
            side = 1;
        }
        x1 = x0;
        f1 = f0;
        x0 = x;
        f0 = f;
        if (std::fabs(f) < best / 2) {
            best = std::fabs(f);
            slow = 0;
        } else {
            best = std::min(best, std::fabs(f));
            if (count > 2) ++slow;
        }
    }
    Press = (lo + hi) / 2;
    if (count > MaxBisectionCount)
        Error_Message = "Could not reach the target difference between the old and new P values for " + name +
                        " in 100 cycles. P value is approximated during this step.";
    return true;
}

// ---- water members searched by their own split ---------------------------------------------------

void TWaterSearchSaturation::LeftRangeAt(double P, std::string Text) {
    OutsideNow = true;
    if (LowestOutside > 0 && LowestOutside <= P) return;
    LowestOutside = P;
    OutsideText = std::move(Text);
}

void TWaterSearchSaturation::Get_Sat_Pressure(TAssemblage& Assemblage, double TK, double& Press, double permelt) {
    if (Flag_FindSolution) {
        Assemblage.Parameters.pressure.value = Press;
        double per_melt = permelt;
        const std::size_t said = ErrorMessage.size();
        OutsideNow = false;
        if (!get_Melt_Volatiles_at_Sat(Assemblage, TK, per_melt, local_per_fluid, 0)) {
            if (OutsideNow) {
                // Beyond the law's range: no number here, and nothing to say
                // unless the search finds no root below.
                ErrorMessage.resize(said);
                Press = std::numeric_limits<double>::quiet_NaN();
                return;
            }
            FailInResidual(Assemblage);
        }
        Press = GetPhaseAnalysis(Assemblage, Phase_Names[phMelt]).Volatiles[vH].value - H2O_Melt;
        return;
    }
    melt_index = GetPhaseIndex(Assemblage, Phase_Names[phMelt]);
    H2O_Melt = GetPhaseAnalysis(Assemblage, Phase_Names[phMelt]).Volatiles[vH].value;
    if (H2O_Melt <= H2O_limit) {
        Press = 1.0;
        return;
    }
    local_per_fluid = 0;
    const double p = PrecisionAt(Assemblage.Parameters.pressure.value);
    aH2O = FluidVolatileMoleFraction(Assemblage, FluidSpecies_H2O);
    // The search changes the melt, the fluid and the pressure of the
    // assemblage it works on: it works on a copy.
    Work = Assemblage;
    LowestOutside = 0;
    OutsideText.clear();
    Flag_FindSolution = true;
    SolveSaturationPressure(*this, Work, TK, p / 10, P_model_min - 0.1, P_model_max + 5, Press, permelt);
    Flag_FindSolution = false;
    // No root below the pressures at which the law leaves its range (the
    // search then answers with its lower bound): the melt holds more water
    // than the law dissolves within its range.
    if (LowestOutside > 0 && Press == P_model_min - 0.1) RaiseFatalError(OutsideText);
    if (RaiseForFirstFluid(permelt)) Press += 1.1 * PrecisionAt(Press);
    CheckPressure(Assemblage, Press);
}

// ---- Holloway & Blank 1994 (H2O) ----------------------------------------------------------------------

TmodelSaturation_Holloway1994_H2O::TmodelSaturation_Holloway1994_H2O() {
    SetUpMember(Holloway1994_H2O_Name, Holloway1994_H2O_Short, 28000.0, 0.0, {vH});
    Volatile = vH;
    SplitTolerance = 1e-6;
    FloorWhenDegassing = false;
    LogEveryMove = true;
}

bool TmodelSaturation_Holloway1994_H2O::PrepareSplit(TAssemblage& Assemblage, int MeltIndex, int, bool&) {
    Pbar = Assemblage.Parameters.pressure.value;
    melt_index = MeltIndex;
    Pressure_Calc_Precision_factor = PrecisionAt(Pbar, Pressure_Calc_Precision / 3);
    aH2O = aFluid;
    Melt = Assemblage.Data[static_cast<std::size_t>(MeltIndex)];
    fwl = SaturationConversions().getFW8_O(Melt) / 8;
    return true;
}

double TmodelSaturation_Holloway1994_H2O::FirstFluidPressure(double P, double per_melt) {
    if (!RaiseForFirstFluid(per_melt)) return P;
    return P + std::min(Pressure_Calc_Precision, 2 * Pressure_Calc_Precision_factor);
}

// The hydroxyl speciation (get_OH_HB94) searches the hydroxyl fraction
// between 0.01 XH2O and 0.99 (1 - XH2O): a bracket that is empty, and a
// quotient 1 - x - XH2O that turns negative inside it, from XH2O = 0.99 on.
constexpr double HollowayLargestXH2O = 0.99;

bool TmodelSaturation_Holloway1994_H2O::SaturatedContent(TAssemblage&, double P, double T, double& x) {
    const TFugacities& eos = FluidEOS();
    Pbar = P;
    fH2O_ref = eos.MRK_H2O_HB94(1, 1473.15);
    fH2O = eos.MRK_H2O_HB94(Pbar, T) * Pbar * aH2O;
    exv = std::exp(-12 * (Pbar - 1) / (R * T));
    XH2O = fH2O / fH2O_ref * 3.28e-5 * exv;
    if (!(XH2O > 0)) {
        // A fluid without water dissolves none.
        WtH2Om = 0;
        x = 0;
        return true;
    }
    if (!(XH2O < HollowayLargestXH2O)) {
        // The molecular water of the law nears the whole melt: the law has
        // left its range (with a fluid of pure water it reaches 1 below 28005
        // bar above 1536.9 C, e.g. at 25060 bar at 2000 C), and the speciation
        // has no solution. A pressure the saturation-pressure search tries
        // has no number there; at the pressure of a run the analysis ends.
        std::string text = "The melt lies outside the range of the model \"" + name + "\": at " +
                           FormatFixed(T - 273.15, 7, 1) + " oC and " + FormatFixed(Pbar, 7, 0) +
                           " bar its molecular H2O mole fraction would be " + FormatFixed(XH2O, 5, 4) +
                           ", and its speciation needs one below 0.99. No fluid calculations are possible with "
                           "this model";
        if (!Flag_FindSolution) RaiseFatalError(text);
        LeftRangeAt(Pbar, std::move(text));
        return false;
    }
    XOH = eos.get_OH_HB94(XH2O, 0.403, 15.333, 10.894);
    const double Xt = XH2O + 0.5 * XOH;
    const double r = Xt / (1 - Xt) * 18.015 / fwl;
    WtH2Om = 100 * r / (1 + r);
    if (!(WtH2Om > 0)) return false;
    x = WtH2Om / 9.008;
    return true;
}


}  // namespace klv
