#include "models/melt/fluid_equilibration.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "core/assemblage.h"
#include "core/checked_array.h"
#include "core/model_base.h"
#include "core/mole_conversions.h"
#include "core/number_utils.h"
#include "core/program_state.h"
#include "core/shortcuts.h"
#include "core/window_link.h"
#include "models/melt/fluid_composition.h"
#include "models/melt/fluid_saturation.h"
#include "models/melt/volatile_transfer.h"

namespace klv {

namespace {

thread_local TFluidScratch Scratch;

const std::string_view MeltName = Phase_Names[phMelt];
const std::string_view FluidName = Phase_Names[phFluid];

double& Vol(TAnalysis& a, int v) { return a.Volatiles[v].value; }

TAnalysis& Entry(TAssemblage& A, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= A.Data.size())
        ThrowRangeError(index, 0, static_cast<long>(A.Data.size()) - 1);
    return A.Data[static_cast<std::size_t>(index)];
}

// The chosen fluid-saturation model of the run: the equilibrium fluid of its
// last pressure evaluation is the target of the exchange.
TModel_FluidSaturation& ChosenSaturationModel() {
    auto* s = dynamic_cast<TModel_FluidSaturation*>(Calc_Param.ModFor_Fluid_Saturation);
    if (s == nullptr)
        RaiseFatalError("No H2O-CO2 saturation model is chosen, so the fluid in equilibrium with the melt cannot be "
                        "found.\rCalculation aborted");
    return *s;
}

// Xsat and the atomic C/(C+H) of the equilibrium fluid.
void ReadSaturationRatio(double& Xsat, double& CHsat, bool clamp) {
    TModel_FluidSaturation& s = ChosenSaturationModel();
    Xsat = s.ShareCO2() / (s.ShareCO2() + s.ShareH2O());
    CHsat = Xsat / (Xsat + 2 * (1 - Xsat));
    if (clamp && Xsat < 0) Xsat = CHsat = 0;
}

void NormaliseMeltNone(TAnalysis& melt) { SaturationConversions().Renormalise(melt); }

bool IsFinite(const TAnalysis& a) {
    bool finite = true;
    for (int k = 1; k <= ElementsNo; ++k) finite = finite && std::isfinite(a.Val[k]);
    for (int v = 1; v <= VolatilesNo; ++v) finite = finite && std::isfinite(a.Volatiles[v].value);
    for (int t = 1; t <= TracesNo; ++t) finite = finite && std::isfinite(a.Trace_elements[t].value);
    return finite;
}

// Ends the calculation of the sample when its melt or fluid holds a value
// that is not a number or infinite.
void CheckFinite(const TModel& Model, const std::string& Sample, const TAnalysis& melt, const TAnalysis* fluid) {
    const char* which = !IsFinite(melt) ? "melt" : (fluid && !IsFinite(*fluid)) ? "fluid" : nullptr;
    if (which)
        RaiseFatalError(std::string("The ") + which + " of " + Sample +
                        " is not finite after the fluid calculation of " + Model.name + ". Calculation aborted");
}

}  // namespace

// Two passes over the analysis (the weighted numbers are kept, so that a
// melt left unscaled is divided back as wt_atom divides it).
//
// Shortcut (off with the switch): a trace content of zero is left as it is.
// Premise: a zero times or over an atomic weight (finite, positive) keeps its
// bits, a sum that starts at +0 does not change by a zero term, and a zero
// times the factor keeps its bits when the factor is finite and not negative
// (where it is not, the zeros are scaled as the plain pass scales them).
void NormaliseMeltHolding(TAnalysis& melt, THeld held) {
    auto& x = melt.Val;
    auto& tr = melt.Trace_elements;
    const bool skipZeros = ShortcutsOn();

    double oxides = 0.0, volatiles = 0.0, traces = 0.0;
    for (int i = 1; i <= ElementsNo; ++i) {
        x[i] *= Cation_AtWt[i];
        oxides += x[i];
    }
    for (int v = 1; v <= VolatilesNo; ++v) {
        Vol(melt, v) *= Volatile_AtWt[v];
        volatiles += Vol(melt, v);
    }
    // The traces that the second pass has to visit (with the shortcut).
    std::array<int, TracesNo> visit;
    int visits = 0;
    const auto first = [&](int t) {
        double& w = tr[t].value;
        w *= Trace_AtWt[t];
        if (w != 0.0) traces += w;
    };
    if (skipZeros) {
        ForEachNonZeroTrace(melt, [&](int t) {
            first(t);
            visit[static_cast<std::size_t>(visits++)] = t;
        });
    } else {
        for (int t = 1; t <= TracesNo; ++t) first(t);
    }
    double delta = Vol(melt, vH) + Vol(melt, vCplus);
    if (held == THeld::H2O) delta = Vol(melt, vH);
    if (held == THeld::CO2) delta = Vol(melt, vCplus);

    const double total0 = oxides + volatiles + traces;
    const bool scaled = !(total0 <= 0.0);
    double k = 1.0;
    if (scaled) {
        constexpr double MH = Volatile_AtWt[vH], MC = Volatile_AtWt[vCplus], MO = Volatile_AtWt[vO];
        const bool holdH2Oonly = held == THeld::H2O;
        const bool holdCO2only = held == THeld::CO2;
        // c: the O of CO2; h: the H not bound in CH4; b: the O of that H2O.
        const double c = holdH2Oonly ? 0.0 : Vol(melt, vCplus) / MC * 2.0 * MO;
        double h = 0.0, b = 0.0;
        if (!holdCO2only) {
            h = Vol(melt, vH) - Vol(melt, vCminus) / MC * 4.0 * MH;
            b = h / MH * 0.5 * MO;
        }
        const double s = oxides + (Vol(melt, vH) - h) + (holdH2Oonly ? Vol(melt, vCplus) : 0.0) +
                         Vol(melt, vSminus) + Vol(melt, vSplus) + Vol(melt, vCl) + (Vol(melt, vO) - b - c) +
                         Vol(melt, vCminus) + Vol(melt, vF) + traces;
        const double num = 100.0 - delta - b - c;
        k = s == 0.0 ? 0.0 : num / s;
        for (int i = 1; i <= ElementsNo; ++i) x[i] *= k;
        Vol(melt, vH) = (Vol(melt, vH) - h) * k + h;
        if (holdH2Oonly) Vol(melt, vCplus) *= k;
        Vol(melt, vO) = (Vol(melt, vO) - b - c) * k + b + c;
        for (int v : {vSminus, vSplus, vCl, vCminus, vF}) Vol(melt, v) *= k;
    }
    for (int i = 1; i <= ElementsNo; ++i) x[i] /= Cation_AtWt[i];
    for (int v = 1; v <= VolatilesNo; ++v) Vol(melt, v) /= Volatile_AtWt[v];
    const auto second = [&](int t) {
        double& w = tr[t].value;
        if (scaled) w *= k;
        w /= Trace_AtWt[t];
    };
    if (skipZeros && (!scaled || (std::isfinite(k) && !std::signbit(k)))) {
        for (int j = 0; j < visits; ++j) second(visit[static_cast<std::size_t>(j)]);
    } else {
        for (int t = 1; t <= TracesNo; ++t) second(t);
    }
}

TFluidScratch& FluidScratch() { return Scratch; }

void ResetFluidScratch() { Scratch = TFluidScratch{}; }

std::string CannotDetermineFluidText(const TModel& Model) {
    return "Cannot determine equilibrium fluid composition using " + Model.name;
}

double GetSatPressureOnCopy(TModel& Model, const TAssemblage& Assemblage, int FluidIndex, double T, double permelt,
                            bool ToAtoms) {
    return GetSatPressureOnCopy(TSaturationSource{Model, dynamic_cast<TMixedFluidModel*>(&Model)}, Assemblage,
                                FluidIndex, T, permelt, ToAtoms);
}

TSaturationSource SaturationSourceOf(TModel& Model, const TAssemblage& Assemblage) {
    return TSaturationSource{Model, dynamic_cast<TMixedFluidModel*>(&Model), true,
                             FluidVolatileMoleFraction(Assemblage, FluidSpecies_H2O_CO2)};
}

double GetSatPressureOnCopy(const TSaturationSource& Source, const TAssemblage& Assemblage, int FluidIndex, double T,
                            double permelt, bool ToAtoms) {
    TModel& Model = Source.Model;
    TMixedFluidModel* const Mixed = Source.Mixed;
    // The mixed fluid models take their pressure on a scratch copy of their
    // own: a second copy is needed only to change the fluid's units.
    if (!(ToAtoms && FluidIndex != -1))
        if (Mixed != nullptr)
            return Mixed->SatPressureOf(Assemblage, T, permelt, Source.FractionKnown ? &Source.FluidFraction : nullptr);
    TAssemblage copy;
    CopyAssemblage(copy, Assemblage);
    if (ToAtoms && FluidIndex != -1) SaturationConversions().wt_atom(Entry(copy, FluidIndex));
    if (Mixed != nullptr) return Mixed->SatPressureOfDisposable(copy, T, permelt);
    double Press = 0;
    Model.Get_Sat_Pressure(copy, T, Press, permelt);
    return Press;
}

double FluidH2OCO2Fraction(const TAssemblage& Assemblage, int FluidIndex) {
    if (FluidIndex < 0 || static_cast<std::size_t>(FluidIndex) >= Assemblage.Data.size())
        ThrowRangeError(FluidIndex, 0, static_cast<long>(Assemblage.Data.size()) - 1);
    const TAnalysis& f = Assemblage.Data[static_cast<std::size_t>(FluidIndex)];
    const double w = SaturationConversions().getH_for_H2O(f, FluidName) / 2;
    double S = w;
    for (int v : {vCplus, vSminus, vSplus, vCl, vCminus, vF}) S += f.Volatiles[v].value;
    for (int t = 1; t <= TracesNo; ++t) S += f.Trace_elements[t].value;
    for (int k = 1; k <= ElementsNo; ++k) S += f.Val[k];
    if (S == 0) return 1.0;
    return (w + f.Volatiles[vCplus].value) / S;
}

void SetFluidH2OCO2Fraction(TModel&, TAssemblage& Assemblage, int FluidIndex, double X) {
    TMoleConversions& conv = SaturationConversions();
    TAnalysis& f = Entry(Assemblage, FluidIndex);
    conv.wt_atom(f);
    const double V = Vol(f, vCplus) + conv.getH_for_H2O(f, FluidName) / 2;
    double S = 0;
    for (int v : {vSminus, vSplus, vCl, vCminus, vF}) S += Vol(f, v);
    for (int t = 1; t <= TracesNo; ++t) S += f.Trace_elements[t].value;
    for (int k = 1; k <= ElementsNo; ++k) S += f.Val[k];
    if (S > 0) {
        const double k = V * (1 - X) / (X * S);
        double& H = Vol(f, vH);
        double& O = Vol(f, vO);
        for (int v : {vSminus, vCminus}) {
            H -= Vol(f, v) * Volatile_Hydrogen[v];
            Vol(f, v) *= k;
            H += Vol(f, v) * Volatile_Hydrogen[v];
        }
        for (int v : {vSplus, vCl, vF}) {
            O -= Vol(f, v) * FluidVolatile_Oxygen[v];
            Vol(f, v) *= k;
            O += Vol(f, v) * FluidVolatile_Oxygen[v];
        }
        for (int t = 1; t <= TracesNo; ++t) {
            double& x = f.Trace_elements[t].value;
            O -= x * Trace_Oxygen[t];
            x *= k;
            O += x * Trace_Oxygen[t];
        }
        for (int i = 1; i <= ElementsNo; ++i) {
            O -= f.Val[i] * Oxygen_per_Cation[i];
            f.Val[i] *= k;
            O += f.Val[i] * Oxygen_per_Cation[i];
        }
    }
    conv.atom_wt(f);
}

// ---- nudging the melt towards saturation ----------------------------------------------------------

namespace {

// The shared procedure of the two nudges: Get and Set read and write the
// melt's content, Held names it for sum100.
template <class GetF, class SetF>
double NudgeToSaturation(const TSaturationSource& Source, const TAssemblage& Assemblage, int MeltIndex, double T,
                         double P, double permelt, double low_limit, bool ToAtoms, GetF Get, SetF Set, bool water) {
    constexpr int NudgeLimit = 100;
    TAssemblage W;
    CopyAssemblage(W, Assemblage);
    double x = Get(Entry(W, MeltIndex));
    const int F = GetPhaseIndex(Assemblage, FluidName);
    double Ps = GetSatPressureOnCopy(Source, W, F, T, permelt, ToAtoms);
    for (int n = 0; (Ps > 2 * P || Ps < P / 2) && n < NudgeLimit; ++n) {
        const double f = Ps > 2 * P ? 0.8333333333333334 : 1.2;
        Set(Entry(W, MeltIndex), x * f);
        Ps = GetSatPressureOnCopy(Source, W, F, T, permelt, ToAtoms);
        x = Get(Entry(W, MeltIndex));
    }
    // A second point, then one secant step.
    const double aim = water ? P : P + (Ps - P) / 2;
    double x2;
    if (water)
        x2 = Ps > P ? x / 1.05 : x * 1.05;
    else
        x2 = Ps > aim ? x / 1.2 : x * 1.2;
    if (x2 < low_limit) x2 = low_limit;
    Set(Entry(W, MeltIndex), x2);
    const double Ps2 = GetSatPressureOnCopy(Source, W, F, T, permelt, ToAtoms);
    if (Ps - Ps2 != 0)
        x2 = x2 + (x - x2) * (aim - Ps2) / (Ps - Ps2);
    else
        x2 = x;
    if (x2 < low_limit) x2 = low_limit;
    return x2;
}

}  // namespace

double ScaleMeltCO2ToSaturation(TModel& Model, const TAssemblage& Assemblage, int MeltIndex, double T, double P,
                                double permelt, double CO2_low_limit, bool ToAtoms) {
    return ScaleMeltCO2ToSaturation(SaturationSourceOf(Model, Assemblage), Assemblage, MeltIndex, T, P, permelt,
                                    CO2_low_limit, ToAtoms);
}

double ScaleMeltCO2ToSaturation(const TSaturationSource& Source, const TAssemblage& Assemblage, int MeltIndex,
                                double T, double P, double permelt, double CO2_low_limit, bool ToAtoms) {
    return NudgeToSaturation(
        Source, Assemblage, MeltIndex, T, P, permelt, CO2_low_limit, ToAtoms,
        [](TAnalysis& m) { return Vol(m, vCplus); },
        [](TAnalysis& m, double c) {
            SaturationConversions().changeCO2content(c, m);
            NormaliseMeltHolding(m, THeld::CO2);
        },
        false);
}

double ScaleMeltH2OToSaturation(TModel& Model, const TAssemblage& Assemblage, int MeltIndex, double T, double P,
                                double permelt, double H2O_low_limit, bool ToAtoms) {
    return ScaleMeltH2OToSaturation(SaturationSourceOf(Model, Assemblage), Assemblage, MeltIndex, T, P, permelt,
                                    H2O_low_limit, ToAtoms);
}

double ScaleMeltH2OToSaturation(const TSaturationSource& Source, const TAssemblage& Assemblage, int MeltIndex,
                                double T, double P, double permelt, double H2O_low_limit, bool ToAtoms) {
    return NudgeToSaturation(
        Source, Assemblage, MeltIndex, T, P, permelt, H2O_low_limit, ToAtoms,
        [](TAnalysis& m) { return SaturationConversions().getH_for_H2O(m, MeltName); },
        [](TAnalysis& m, double h) {
            SaturationConversions().changeH2Ocontent(h, m, MeltName);
            NormaliseMeltHolding(m, THeld::H2O);
        },
        true);
}

// ---- saturation without a fluid ---------------------------------------------------------------------

namespace {

// The walk of a melt volatile towards the content at which the melt is just
// saturated at the target pressure: a step against the sign of the pressure
// error, halved whenever the sign turns. The first step is a tenth of the
// linear correction, so a walk normally crosses the target within about ten
// steps; where the saturation pressure hardly moves with the content (a melt
// almost free of CO2 beside plenty of water), a walk that has gone the same
// way for SameWayBeforeGrowth steps doubles its step each further step, so
// it reaches and brackets the target instead of running out of steps short
// of it.
class TSaturationStepper {
public:
    explicit TSaturationStepper(double first) : step(first) {}

    // The signed change of the next step; `count` is the number of steps taken.
    double Next(double sign, int count) {
        if (count > 0 && sign != prev) {
            step /= 2;
            sameWay = 0;
            grown = 0;
        } else if (count > 0 && ++sameWay >= SameWayBeforeGrowth) {
            step *= 2;
            ++grown;
        }
        prev = sign;
        return sign * step;
    }

    // A grown step that would leave the content's range is taken back one
    // doubling at a time, down to the size the plain walk would have taken.
    bool CanShrink() const { return grown > 0; }
    double Shrink() {
        step /= 2;
        --grown;
        return prev * step;
    }

private:
    static constexpr int SameWayBeforeGrowth = 16;
    double step;
    double prev = 1;
    int sameWay = 0;
    int grown = 0;
};

}  // namespace


bool get_to_Sat_no_fluid(TModel& Model, int MeltIndex, double T, double P_target, double Precision,
                         double H2O_low_limit, double CO2_low_limit, TAssemblage& Assemblage, TAnalysis& Fluid,
                         double per_melt) {
    constexpr int StepLimit = 500;
    TMoleConversions& conv = SaturationConversions();
    const int F = GetPhaseIndex(Assemblage, FluidName);
    bool Result = true;
    auto melt = [&]() -> TAnalysis& { return Entry(Assemblage, MeltIndex); };
    // The walk changes the melt alone: the fluid of the assemblage stays as it
    // is (a Fluid that were one of its entries would have its fraction found
    // at every pressure).
    const bool fluidApart =
        std::none_of(Assemblage.Data.begin(), Assemblage.Data.end(), [&](const TAnalysis& a) { return &a == &Fluid; });
    const TSaturationSource source =
        fluidApart ? SaturationSourceOf(Model, Assemblage)
                   : TSaturationSource{Model, dynamic_cast<TMixedFluidModel*>(&Model)};
    auto Psat = [&]() { return GetSatPressureOnCopy(source, Assemblage, F, T, per_melt, false); };
    auto fluidRest = [&]() {
        conv.atom_wt(Fluid);
        const double s = conv.getSum(Fluid);
        conv.wt_atom(Fluid);
        return s;
    };
    double e = 0;
    int count = 0;

    if (Vol(melt(), vCplus) > CO2_low_limit) {
        conv.changeH2Ocontent(0, Fluid, FluidName);
        conv.changeCO2content(0, Fluid);
        const double Sf = fluidRest();
        const double C0 = Vol(melt(), vCplus);

        if (Vol(melt(), vH) > H2O_low_limit) {
            const TAnalysis before = melt();
            conv.changeCO2content(0, melt());
            NormaliseMeltNone(melt());
            const double Pw = Psat();
            if (Pw > P_target) {
                // The CO2-free melt is oversaturated already: its water first.
                TAssemblage copy;
                CopyAssemblage(copy, Assemblage);
                TAnalysis fluidCopy = Fluid;
                get_to_Sat_no_fluid(Model, MeltIndex, T, P_target, Precision, H2O_low_limit, CO2_low_limit, copy,
                                    fluidCopy, per_melt);
                conv.changeH2Ocontent(0.5 * Vol(Entry(copy, MeltIndex), vH), melt(), MeltName);
                conv.changeCO2content(C0, melt());
                NormaliseMeltHolding(melt(), THeld::Both);
            } else {
                melt() = before;
            }
        }
        double C = ScaleMeltCO2ToSaturation(source, Assemblage, MeltIndex, T, P_target, per_melt, CO2_low_limit, false);
        conv.changeCO2content(C, melt());
        NormaliseMeltHolding(melt(), THeld::Both);
        e = Psat();

        if (std::fabs(e - P_target) >= Precision) {
            TSaturationStepper stepper(C * std::fabs(e - P_target) / e / 10);
            do {
                double d = stepper.Next(e > P_target ? -1 : 1, count);
                while (C + d < CO2_low_limit && stepper.CanShrink()) d = stepper.Shrink();
                C += d;
                if (C < CO2_low_limit) {
                    conv.changeCO2content(CO2_low_limit, melt());
                    NormaliseMeltHolding(melt(), THeld::Both);
                    break;
                }
                conv.changeCO2content(C, melt());
                NormaliseMeltHolding(melt(), THeld::Both);
                e = Psat();
                ++count;
            } while (!(std::fabs(e - P_target) < Precision || count > StepLimit));
        }

        // The first fluid: H2O and CO2 in the proportion of the equilibrium fluid.
        TModel_FluidSaturation& s = ChosenSaturationModel();
        const double GH2O = s.ShareH2O(), GCO2 = s.ShareCO2();
        const double MH = Volatile_AtWt[vH], MC = Volatile_AtWt[vCplus], MO = Volatile_AtWt[vO];
        const double B = 2 * GH2O * (MH + Volatile_Oxygen[vH] * MO) + GCO2 * (MC + Volatile_Oxygen[vCplus] * MO);
        const double n = (100 - Sf) / B;
        Vol(Fluid, vO) += 0.5 * 2 * GH2O * n;
        Vol(Fluid, vH) += 2 * GH2O * n;
        Vol(Fluid, vCplus) = GCO2 * n;
        Vol(Fluid, vO) += 2 * Vol(Fluid, vCplus);
    } else {
        conv.changeH2Ocontent(0, Fluid, FluidName);
        const double Sf = fluidRest();
        double H = ScaleMeltH2OToSaturation(source, Assemblage, MeltIndex, T, P_target, per_melt, H2O_low_limit, false);
        conv.changeH2Ocontent(H, melt(), MeltName);
        NormaliseMeltHolding(melt(), THeld::H2O);
        e = Psat();

        if (std::fabs(e - P_target) >= Precision) {
            TSaturationStepper stepper(H * std::fabs(e - P_target) / P_target);
            do {
                H += stepper.Next(e > P_target ? -1 : 1, count);
                if (H < H2O_low_limit) H = H2O_low_limit;
                conv.changeH2Ocontent(H, melt(), MeltName);
                NormaliseMeltHolding(melt(), THeld::H2O);
                e = Psat();
                ++count;
            } while (!(std::fabs(e - P_target) < Precision || count > StepLimit));
        }

        const double n = (100 - Sf) / (Volatile_AtWt[vH] + 0.5 * Volatile_AtWt[vO]);
        Vol(Fluid, vO) += 0.5 * n;
        Vol(Fluid, vH) += n;
    }

    CheckFinite(Model, Assemblage.Name, melt(), &Fluid);
    if (count > StepLimit)
        AddDeveloperLogLine("Exit from TModelFluid_" + Model.nameShort +
                            ".get_to_Sat_no_fluid by the number of cycles. Counter = " + std::to_string(count));
    if (!(std::fabs(e - P_target) <= 0.01 * P_target) && !(std::fabs(e - P_target) <= 0.5)) {
        AppendErrorMessage(CannotDetermineFluidText(Model));
        Result = false;
    }
    return Result;
}

// ---- equilibration with an existing fluid -----------------------------------------------------------

namespace {

// One call of get_CO2_H2O_to_Sat_fluid: the assemblage, the indices and the
// working quantities, with the steps every branch repeats.
class TEquilibration {
public:
    TEquilibration(TModel& Model, TAssemblage& A, int M, int F, double T, double& per_melt, double& per_fluid)
        : Model(Model), A(A), M(M), F(F), T(T), per_melt(per_melt), per_fluid(per_fluid),
          conv(SaturationConversions()) {}

    TModel& Model;
    TAssemblage& A;
    const int M, F;
    const double T;
    double& per_melt;
    double& per_fluid;
    TMoleConversions& conv;

    std::string Status;
    double Xhc = 1;
    double Xsat = 0, CHsat = 0, Xfl = 0, Pcalc = 0;

    TAnalysis& melt() { return Entry(A, M); }
    TAnalysis& fluid() { return Entry(A, F); }
    double Cm() { return Vol(melt(), vCplus); }
    double Hm() { return conv.getH_for_H2O(melt(), MeltName); }

    // Moves Amount of volatile v (1 H, 2 C+) from melt to fluid; returns the
    // amount moved. An amount that is not a number is not moved.
    double Move(double Amount, int v) {
        if (!std::isfinite(Amount)) {
            Status = Volatile_Status_Codes[1];
            return 0;
        }
        MoveVolatileToFluid(Status, Amount, v, M, F, per_melt, per_fluid, A);
        return Amount;
    }
    void Restore() { SetFluidH2OCO2Fraction(Model, A, F, Xhc); }
    void Psat() { Pcalc = GetSatPressureOnCopy(Model, A, F, T, per_melt, true); }
    void Sat(bool clamp) { ReadSaturationRatio(Xsat, CHsat, clamp); }
    void SatOnlyX() {
        double ch = 0;
        ReadSaturationRatio(Xsat, ch, false);
    }
    void ReadXfl() {
        conv.wt_atom(fluid());
        const double Cf = Vol(fluid(), vCplus);
        const double Hf = conv.getH_for_H2O(fluid(), FluidName);
        Xfl = Cf / (Cf + Hf / 2);
        conv.atom_wt(fluid());
    }
    // The fluid's carbon and water hydrogen (atoms of its mass form).
    void FluidAtoms(double& Cf, double& Hf) {
        conv.wt_atom(fluid());
        Cf = Vol(fluid(), vCplus);
        Hf = conv.getH_for_H2O(fluid(), FluidName);
    }
    void EmptyFluid(bool water, bool carbon) {
        conv.wt_atom(fluid());
        if (water) conv.changeH2Ocontent(0, fluid(), FluidName);
        if (carbon) conv.changeCO2content(0, fluid());
        conv.atom_wt(fluid());
    }
    void Log(int v, double value) {
        std::string line;
        LogVolatileStatus(line, Status, Model.name, value, v);
    }
    bool Good() const { return Status == Volatile_Status_Codes[1]; }
};

}  // namespace

bool get_CO2_H2O_to_Sat_fluid(TModel& Model, int MeltIndex, int FluidIndex, double T, double Precision,
                              double H2O_low_limit, double CO2_low_limit, TAssemblage& Assemblage, double& per_melt,
                              double& per_fluid, double& Prev_dP, double& Prev_dP_ratio, int& Fail_count,
                              bool& SwitchedToPureH2O) {
    // The most passes of the undo-and-shrink of an overshooting carbon step.
    constexpr int MaxCarbonStepShrinks = 40;
    const TDeveloperOptionsValues opt = DeveloperOptionsInEffect();
    const double MaxError = opt.Degas_P_ratio_Max_Error;
    const double CH_Multiplier = opt.Degas_C_H_ratio_Multiplier;
    const double Switch = opt.Degas_Switch_ToStart_WithH2O;
    const int MaxRepeats = opt.Degas_Max_Repeats_Get_Sat_Fluid;
    const double Increase = opt.Degas_Difference_Increase_Threshold;
    const double Exit = opt.Degas_P_ratio_Exit_Threshold;

    TEquilibration q(Model, Assemblage, MeltIndex, FluidIndex, T, per_melt, per_fluid);
    bool Result = true, WaterFirst = false, DefaultSeen = false, Failed = false;
    int i = 0, Local_Counter = 0;
    const double per_melt0 = per_melt, per_fluid0 = per_fluid;
    double dH = 0, dC = 0, dPprev = 0, dRprev = 0;
    double& Pcalc = q.Pcalc;
    double& Xsat = q.Xsat;
    double& Xfl = q.Xfl;

    const double P = Assemblage.Parameters.pressure.value;
    {
        TMoleConversions& conv = q.conv;
        conv.wt_atom(q.fluid());
        q.Xhc = FluidH2OCO2Fraction(Assemblage, FluidIndex);
        conv.atom_wt(q.fluid());
    }
    auto converged = [&]() { return std::fabs(Xsat - Xfl) < Exit && std::fabs(Pcalc - P) < Precision; };

    // The water-only exchange: the melt's carbon counts as none, the fluid
    // takes water alone. emptyFluid: the fluid has no mass, and whatever its
    // analysis holds of an earlier fluid goes.
    auto waterOnly = [&](bool emptyFluid) {
        Xsat = Xfl = 0;
        SwitchedToPureH2O = q.Cm() < 1.5 * CO2_low_limit;
        const double Hnew =
            ScaleMeltH2OToSaturation(Model, Assemblage, MeltIndex, T, P, per_melt, H2O_low_limit, true);
        double step = q.conv.getH_for_H2O(q.melt(), FluidName) - Hnew;
        if (per_fluid == 0 && step < 0) step = -step;
        if (emptyFluid) {
            q.conv.wt_atom(q.fluid());
            q.conv.changeH2Ocontent(0, q.fluid(), MeltName);
            q.conv.atom_wt(q.fluid());
        }
        q.Move(step, vH);
        q.Restore();
        q.Psat();
        dH = step / 10;
        double prev = 1;
        if (!(std::fabs(Pcalc - P) < Precision)) {
            do {
                const double s = Pcalc > P ? 1 : -1;
                if (dH < 0 && i == 0) dH = -dH;
                if (i > 0 && s != prev) dH /= 2;
                q.Move(s * dH, vH);
                q.Restore();
                q.Psat();
                if (!q.Good() && i > 10) {
                    Failed = true;
                    break;
                }
                q.Log(vH, Pcalc);
                prev = s;
                ++i;
                if (i > 50 && std::fabs(Pcalc - P) > 1e-12) {
                    Failed = true;
                    break;
                }
            } while (!(std::fabs(Pcalc - P) < Precision || i > MaxRepeats));
        }
        // A fluid that had no mass keeps none of its earlier carbon; the carbon
        // of a fluid with mass stays in it.
        if (emptyFluid) q.EmptyFluid(false, true);
    };

    const bool mixed = q.Cm() > CO2_low_limit && !SwitchedToPureH2O && q.Hm() > H2O_low_limit;
    if (mixed) {
        // ---- mixed branch
        q.Psat();
        q.Sat(false);
        if (per_fluid > 0)
            q.ReadXfl();
        else
            Xfl = -1;

        for (;;) {
            if (i > 0) {
                dPprev = std::fabs(P - Pcalc);
                dRprev = std::fabs(Xfl - Xsat);
            }
            const bool waterFirst =
                Xsat <= Switch && (q.Cm() / q.Hm() < 0.01 || WaterFirst || (i > 0 && Xfl < Switch - 0.05)) &&
                !DefaultSeen;
            if (waterFirst) {
                WaterFirst = true;
                if (i == 0) Local_Counter = 0;
                if (Xfl > Xsat && P > Pcalc && per_fluid > 0) {
                    const double step = -q.Cm() / 300;
                    for (int j = 1;; ++j) {
                        q.Move(step * j, vCplus);
                        q.Restore();
                        q.Psat();
                        q.SatOnlyX();
                        q.ReadXfl();
                        if (Pcalc > P || Xsat > Xfl || !q.Good() || j >= 50) break;
                    }
                }
                if (converged()) break;
                FindVolatileTransfer(Model, Assemblage, MeltIndex, FluidIndex, per_melt, per_fluid, H2O_low_limit,
                                     CO2_low_limit, T, dH, dC, Local_Counter, CH_Multiplier, q.Xhc);
                if (per_fluid == 0 || Pcalc > P) {
                    if (dH < 0) dH = -0.5 * dH;
                    if (dC < 0) dC = -0.5 * dC;
                }
                if (per_fluid <= 0) q.EmptyFluid(true, true);
                dH = q.Move(dH, vH);
                q.Restore();
                q.Psat();
                q.SatOnlyX();
                q.ReadXfl();
                if (!q.Good() && i > 10) {
                    Failed = true;
                    break;
                }
                q.Log(vH, Pcalc);
                if (converged() && i > 0) break;
                dC = q.Move(dC, vCplus);
                q.Restore();
                q.Psat();
                if (!q.Good() && i > 10) {
                    Failed = true;
                    break;
                }
                q.Log(vCplus, Pcalc);
                q.Sat(true);
                q.ReadXfl();
                dC = dH = 0;
                if (converged()) break;
            } else {
                if (i == 0) DefaultSeen = true;
                if (P > Pcalc && Xsat < Switch + 0.4 && per_fluid > 0 && Xfl > Xsat) {
                    const double step = -q.Cm() / 300;
                    for (int j = 1;; ++j) {
                        const double amount = step * j;
                        q.Move(amount, vCplus);
                        q.Restore();
                        q.Psat();
                        q.Sat(false);
                        q.ReadXfl();
                        const bool crossed = amount < 0 ? Xsat > Xfl : Xfl > Xsat;
                        if (Pcalc > P || crossed || !q.Good() || j >= 100) break;
                    }
                }
                if (converged()) break;
                dC = q.Cm() -
                     ScaleMeltCO2ToSaturation(Model, Assemblage, MeltIndex, T, P, per_melt, CO2_low_limit, true);
                double Cf = 0, Hf = 0;
                if (per_fluid <= 0) {
                    dC = std::fabs(dC);
                    q.EmptyFluid(true, true);
                    if (Model.name == "Allison et al. 2019") {
                        const double Pbefore = Pcalc;
                        q.Move(dC, vCplus);
                        q.Log(vCplus, Pbefore);
                        q.FluidAtoms(Cf, Hf);
                        const double r = (q.CHsat + 1) / 2;
                        dH = (1 - r) * Cf / r;
                        dH = dH * 100 / per_melt;
                        q.conv.atom_wt(q.fluid());
                        q.Move(dH, vH);
                        q.Restore();
                    } else {
                        q.Move(dC, vCplus);
                        q.Restore();
                        q.Psat();
                        q.Log(vCplus, Pcalc);
                        q.Sat(false);
                        q.FluidAtoms(Cf, Hf);
                        const double r = (Cf / (Cf + Hf) + q.CHsat) / 2;
                        dH = (1 - r) * Cf / r - Hf;
                        dH = dH * 100 / per_melt;
                        q.conv.atom_wt(q.fluid());
                        q.Move(dH, vH);
                        q.Restore();
                    }
                    q.Psat();
                    q.Log(vH, Pcalc);
                    q.Sat(true);
                    q.ReadXfl();
                    dH = dC = 0;
                    if (converged()) break;
                } else {
                    q.Move(dC, vCplus);
                    q.Restore();
                    q.Psat();
                    q.Log(vCplus, Pcalc);
                    q.Sat(false);
                    q.FluidAtoms(Cf, Hf);
                    Xfl = Cf / (Cf + Hf / 2);
                    const double r = (Cf / (Cf + Hf) + q.CHsat) / 2;
                    dH = ((1 - r) * Cf / r - Hf) * 100 / per_melt;
                    q.conv.atom_wt(q.fluid());
                    if (Xfl < 1 && converged() && i > 0) break;
                    q.Move(dH, vH);
                    q.Restore();
                    q.Psat();
                    q.Log(vH, Pcalc);
                    q.Sat(true);
                    q.ReadXfl();
                    dH = dC = 0;
                    if (converged()) break;
                }
            }

            // Carbon corrections.
            const bool slow = WaterFirst && per_fluid0 == 0;
            if (Xfl - Xsat > 0.01 && P - Pcalc > 0.005 * P && std::fabs(Pcalc - P) > 0.5) {
                const double step = slow ? -q.Cm() / 1000 : -q.Cm() / 300;
                for (int j = 1; j <= 151; ++j) {
                    q.Move(step, vCplus);
                    q.Restore();
                    q.Psat();
                    q.Sat(true);
                    q.ReadXfl();
                    if (Pcalc > P || Xsat > Xfl) break;
                }
                dC = 0;
            }
            if (converged()) break;
            if (Xsat > Xfl && Pcalc > P) {
                double step = slow ? q.Cm() / 1000 : q.Cm() / 300;
                const double dR0 = Xsat - Xfl;
                int j = 0, shrinks = 0;
                if (std::fabs(Xsat - Xfl) > 0.0005) {
                    do {
                        ++j;
                        const double moved = q.Move(step, vCplus);
                        q.Restore();
                        q.Psat();
                        q.Sat(true);
                        q.ReadXfl();
                        if (j == 1 && Xfl - Xsat > dR0) {
                            if (++shrinks > MaxCarbonStepShrinks)
                                RaiseFatalError("The carbon step of " + Model.name + " for " + Assemblage.Name +
                                                " does not come below the gap of the fluid ratios. Calculation aborted");
                            step /= 50;
                            q.Move(-moved, vCplus);
                            q.Restore();
                            q.Psat();
                            q.Sat(true);
                            q.ReadXfl();
                            j = 0;
                        }
                    } while (!(P > Pcalc || Xfl > Xsat || j > 150));
                }
                dC = 0;
            }

            ++i;
            if (i > 5 && (std::fabs(Pcalc - P) - dPprev > Increase || std::fabs(Xsat - Xfl) - dRprev > Increase)) {
                Failed = true;
                break;
            }
            if (converged() || i > MaxRepeats ||
                (std::fabs(Pcalc - P) < 0.01 && std::fabs(Xsat - Xfl) < MaxError / 2))
                break;
        }
    } else if (q.Cm() > CO2_low_limit && !SwitchedToPureH2O) {
        // ---- carbon-only branch: the melt water is at its limit
        Xsat = Xfl = 1;
        const double Cnew =
            ScaleMeltCO2ToSaturation(Model, Assemblage, MeltIndex, T, P, per_melt, CO2_low_limit, true);
        double step = q.Cm() - Cnew;
        if (per_fluid == 0 && step < 0) step = -step;
        // A fluid without mass on entry keeps nothing of its earlier H2O and CO2.
        if (per_fluid0 == 0) q.EmptyFluid(true, true);
        q.Move(step, vCplus);
        q.Restore();
        q.Psat();
        q.Log(vCplus, Pcalc);
        // The correction steps move carbon out when the melt is oversaturated
        // and back when it is not, whichever way the first move went.
        dC = std::fabs(step) / 10;
        double prev = 1;
        if (!(std::fabs(Pcalc - P) < Precision)) {
            do {
                const double s = Pcalc > P ? 1 : -1;
                if (i > 0 && s != prev) dC /= 2;
                q.Move(s * dC, vCplus);
                q.Restore();
                q.Psat();
                q.Log(vCplus, Pcalc);
                prev = s;
                ++i;
                if (i > 50 && std::fabs(Pcalc - P) > 1e-12) {
                    Failed = true;
                    break;
                }
            } while (!(std::fabs(Pcalc - P) < Precision || i > MaxRepeats));
        }
    } else {
        // ---- water-only branch
        waterOnly(per_fluid0 == 0);
    }
    // A melt whose carbon has come down to its low limit cannot give the fluid
    // the CO2 share that the mixed exchange aims at: the equilibrium lies
    // below the limit, where the melt counts as free of CO2 (as at 1 bar,
    // where the melt keeps almost no CO2 and the fluid is almost pure H2O).
    // Such a melt is equilibrated as the water-only case, from the state the
    // mixed exchange reached, so that every atom it moved stays moved.
    if (mixed && q.Cm() < 1.5 * CO2_low_limit &&
        (Failed || !(std::fabs(Xsat - Xfl) <= MaxError) || !(std::fabs(Pcalc - P) <= Precision))) {
        Failed = false;
        i = 0;
        waterOnly(!(per_fluid > 0));
    }

    // ---- finish
    {
        TMoleConversions& conv = q.conv;
        conv.sum100(q.fluid(), "N/A", 0, Sum100_None);
        conv.wt_atom(q.fluid());
    }
    CheckFinite(Model, Assemblage.Name, q.melt(), &q.fluid());
    if (i > MaxRepeats)
        AddDeveloperLogLine("Exit from TModelFluid_" + Model.nameShort +
                            ".get_CO2_H2O_to_Sat_fluid by number of cycles ,P_ratio_fluid_mol:," + FloatToStr(Xfl) +
                            ",P_ratio_calc," + FloatToStr(Xsat) + ",counter:," + std::to_string(i) + ",Pressure:," +
                            FloatToStr(P) + ",Pressure_calc:," + FloatToStr(Pcalc) + ",per_melt," +
                            FloatToStr(100 * per_melt) + ",per_fluid," + FloatToStr(100 * per_fluid) +
                            ",C_at_melt," + FloatToStr(q.Cm()) + ",per_melt_st," + FloatToStr(100 * per_melt0) +
                            ",per_fluid_st," + FloatToStr(100 * per_fluid0));

    // Failure accounting: a deviation that is not a number counts as failing.
    const double dP = std::fabs(Pcalc - P);
    const double dX = std::fabs(Xsat - Xfl);
    const bool pFails = !(dP <= 0.01 * P) && !(dP <= 0.5) && (i > MaxRepeats || Failed);
    const bool xFails = !(dX <= MaxError);
    if (pFails || xFails) {
        bool counted = false;
        if (!(dP <= 0.01 * P)) {
            if (Prev_dP == -1 || !(dP < Prev_dP)) {
                ++Fail_count;
                counted = true;
            }
            Prev_dP = dP;
        }
        if (xFails) {
            if ((Prev_dP_ratio == -1 || !(dX < Prev_dP_ratio)) && !counted) ++Fail_count;
            Prev_dP_ratio = dX;
        }
        AddDeveloperLogLine("Cannot determine equilibrium fluid composition using," + Model.name + ",Count:," +
                            std::to_string(Fail_count) + ",per_melt," + FloatToStr(per_melt) + ",Pbar," +
                            FloatToStr(P) + ",dP(curr-bar)," + FloatToStr(Pcalc - P) + ",P_ratio_calc," +
                            FloatToStr(Xsat) + ",dRatio(calc-fl)," + FloatToStr(Xsat - Xfl));
        if (Fail_count > 3) {
            // Why: the state the last search reached, against its two aims.
            AppendErrorMessage(CannotDetermineFluidText(Model) + ". No fluid in equilibrium with the melt was found at " +
                               FormatGeneral(P, 6) + " bar: the melt's saturation pressure came to " +
                               FormatGeneral(Pcalc, 6) + " bar, the fluid's CO2 mole fraction to " +
                               FormatFixed(Xfl, 4, 3) + " against " + FormatFixed(Xsat, 4, 3) +
                               " for the fluid in equilibrium with the melt");
            Result = false;
        }
    } else {
        Fail_count = 0;
        Prev_dP = -1;
        Prev_dP_ratio = -1;
    }
    return Result;
}

}  // namespace klv
