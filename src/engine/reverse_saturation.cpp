// The reverse run's choice of the phase to add back (the enabled liquidus
// mineral with the lowest liquidus for the present melt) and its saturation
// checks: fluid, sulfide, sulfate, apatite and zircon, in cycles until the
// liquidus and the melt's redox values settle.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "core/assemblage.h"
#include "core/exceptions.h"
#include "core/model_base.h"
#include "core/mole_conversions.h"
#include "core/number_utils.h"
#include "core/program_state.h"
#include "engine/frac_thread.h"
#include "engine/reverse_thread.h"
#include "models/melt/fluid_saturation.h"

namespace klv {

namespace {

constexpr char CR = '\r';
// Index of Zr in both Trace_elements and Trace_AtWt, so the two must share one order.
constexpr int tZr = 14;

// Returns a reference, so the callers can assign through it as well as read.
double& Vol(TAnalysis& a, int v) { return a.Volatiles[v].value; }

}  // namespace

// Runs the liquidus calculation for each enabled mineral in turn, keeps the lowest result in
// MinNum and then puts back the redox split that belongs to that mineral. The calculation leaves
// its Fe and S split in the shared melt, so after the loop the melt holds the values of the last
// mineral tried, not of the chosen one. Throws ENoMineralsLeft when no mineral qualifies, and
// MinNum then keeps its former value.
void TReverseThread::Tmin_Init(bool Init) {
    Temperature.fill(0.0);
    RawT.fill(0.0);
    LiquidusNotFound.fill(false);
    double lowest = 1e10;
    double keptFe = 0, keptS = 0;
    bool found = false;
    for (int i = 1; i <= MineralsNo; ++i) {
        if (IsSaturationPhase(i) || !Enabled[i]) continue;
        // Must come before the test below, which reads Temperature, LiquidusNotFound and Enabled
        // again for this mineral. The comparison there is strict: on equal temperatures the lower
        // index stays chosen, and a temperature that is not a number fails it.
        GetFe2Fe3_S6(Current_Assemblage, i, Init);
        // A liquidus that is no temperature leaves the phase out of the choice.
        if (Enabled[i] && !LiquidusNotFound[i] && Temperature[i] != 0 && Temperature[i] < lowest) {
            const TAnalysis& melt = MeltOf(Current_Assemblage);
            lowest = Temperature[i];
            MinNum = i;
            // Taken now, because the next mineral's calculation overwrites the melt's split.
            keptFe = melt.Val[oFe2O3];
            keptS = melt.Volatiles[vSminus].value;
            found = true;
        }
    }
    // No mineral to add back: the melt keeps its redox state and the analysis ends.
    if (!found) throw ENoMineralsLeft();
    TAnalysis& melt = MeltOf(Current_Assemblage);
    // The totals are read before either half is overwritten, so iron and sulfur are conserved and
    // only their split changes. With Fe2O3 0.03 and FeO 0.07 left by the last mineral and 0.02
    // kept for the chosen one, the melt ends with 0.02 and 0.08.
    const double Fe = melt.Val[oFe2O3] + melt.Val[oFeO];
    melt.Val[oFe2O3] = keptFe;
    melt.Val[oFeO] = Fe - keptFe;
    const double S = Vol(melt, vSminus) + Vol(melt, vSplus);
    Vol(melt, vSminus) = keptS;
    Vol(melt, vSplus) = S - keptS;
    // Oxygen depends on the valence of Fe and S, so it is recalculated once both splits are in
    // place, and fO2 is then taken at the chosen mineral's temperature.
    Conversions().Calculate_O_atomic(melt, "Tmin_Init", 0, true);
    get_LgfO2(melt, Temperature[MinNum]);
}

// Tells the user once per phase that it cannot be added back. ch has to be phApatite or phZircon,
// since anything other than apatite is reported as ppm Zr. Saturation and PhaseContent are in
// atomic units, and Tried selects between the two wordings.
void TReverseThread::NoSaturatingAmount(int ch, const std::string& Model, double Saturation, double PhaseContent,
                                        bool Initial, bool Tried) {
    if (NoSaturatingAmountNoticed[ch]) return;
    // Set before the text is built. Further cycles and steps that meet the same phase stay silent
    // for as long as the flag holds.
    NoSaturatingAmountNoticed[ch] = true;
    // Contents as a user reads them: P2O5 in wt%, Zr in ppm.
    const bool apatite = ch == phApatite;
    // Atomic amounts become weights here. For P the oxide weight per cation is used, P plus 2.5 O,
    // so 0.01 gives about 0.01 * (30.97 + 40.00) = 0.71 wt%. For Zr the weight per cent is
    // multiplied by 10000 to give ppm, so 0.0001 gives about 91 ppm.
    auto shown = [&](double atoms) {
        return apatite ? FormatFixed(atoms * (Cation_AtWt[oP2O5] + Oxygen_per_Cation[oP2O5] * Volatile_AtWt[vO]), 15, 2) +
                             " wt% P2O5"
                       : FormatFixed(atoms * Trace_AtWt[tZr] * 10000, 15, 0) + " ppm Zr";
    };
    const std::string phase(Phase_Names[ch]);
    std::string lower = phase;
    // The cast to unsigned char is needed because std::tolower is undefined for negative char
    // values.
    lower[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[0])));
    // Tried: the search reached the whole mixture. The saturation content of
    // the melt as it is lies below the phase's own then, so it is no bound.
    const std::string text =
        Tried ? phase + " is not added back to " + Current_Assemblage.Name + ": by " + Model +
                    " no mixture of the melt with " + lower + " is saturated in " + lower +
                    ", up to one that is nearly all " + lower + " (the melt as it is would be saturated at " +
                    shown(Saturation) + "; " + lower + " itself holds " + shown(PhaseContent) +
                    "). The run goes on without " + lower + " while this holds."
              : phase + " is not added back to " + Current_Assemblage.Name + ": by " + Model +
                    " the melt would be saturated in " + lower + " only at " + shown(Saturation) + " (" + lower +
                    " itself holds " + shown(PhaseContent) + "): no mixture of the melt with " + lower +
                    " reaches saturation. The run goes on without " + lower + " while this holds.";
    // Notices from the initial check are collected in StartNotices; later ones go straight to the
    // output, after an empty line.
    if (Initial) {
        StartNotices.push_back(text);
    } else {
        NewLine.clear();
        AddLineToOutput();
        NewLine = text;
        AddLineToOutput();
    }
}

// Brings melt and phases to mutual saturation by fixed-point cycles, because each phase added or
// content capped shifts the liquidus and the redox split that the other checks use. With Initial
// set, volatile contents above saturation are cut to the saturation value and the matching flags
// are raised; otherwise fluid or sulfide is added back to a melt that has fallen below saturation.
// Apatite and zircon can be added back in both modes.
void TReverseThread::CheckSaturation(bool Initial) {
    TAssemblage& A = Current_Assemblage;
    TMoleConversions& conv = Conversions();
    GetTCorrections(A);
    Tmin_Init(false);
    CalculateMineralComposition(A, MinNum, MinCompParam[MinNum], false);

    const TParameters& p = Calc_Param;
    TModel* fluidSat = p.ModFor_Fluid_Saturation;
    // Gives null both for a missing model and for one of another class. The limits below are then
    // infinite, so no melt counts as wet, and the fluid step is skipped altogether.
    const auto* limits = dynamic_cast<const TModel_FluidSaturation*>(fluidSat);
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double H2Olimit = limits ? limits->H2O_limit : inf;
    const double CO2limit = limits ? limits->CO2_limit : inf;
    const double P = A.Parameters.pressure.value;
    const std::string& name = A.Name;

    {
        const TAnalysis& melt = MeltOf(A);
        // Leaves early when the melt holds nothing to saturate and no option asks for saturation.
        // MinNum and the composition of the chosen mineral are already up to date by then.
        if (!(melt.Volatiles[vH].value > H2Olimit || p.H2OCotectic || p.H2Osaturated ||
              melt.Volatiles[vCplus].value > CO2limit || p.Sulfide_saturated || melt.Volatiles[vSminus].value > 0 ||
              melt.Volatiles[vSplus].value > 0 || melt.Val[oP2O5] > 0 || melt.Trace_elements[tZr].value > 0))
            return;
    }

    // Kept across cycles. It is renewed only through satPressure, which several branches call only
    // for a wet melt, so a dry melt is judged by the previous value, at first 1.
    double Psat = 1;
    bool debugShown = false;
    const TAnalysis entryMelt = MeltOf(A);
    int cycle = 0;
    // Lets through one message per call of CheckSaturation, as the flag lives outside the cycle
    // loop.
    auto debugOnce = [&](const std::string& text) {
        if (debugShown) return;
        NewLine = text;
        AddLineToDebugOutput();
        debugShown = true;
    };
    auto satPressure = [&]() {
        // The model works on a copy, so only Psat comes back and the run's assemblage is
        // untouched.
        TAssemblage W = A;
        fluidSat->Get_Sat_Pressure(W, Temperature[MinNum], Psat, 0);
    };
    auto normaliseMelt = [&] { NormaliseAnalysis(MeltOf(A)); };

    // Adds phase ch back until the melt's content (Value of a melt) reaches the
    // saturation value of Model; Limit: the saturation value now.
    auto addBack = [&](int ch, TModel* model, std::string_view caller, std::string_view option,
                       double& (*value)(TAnalysis&), double& param) {
        const double T = Temperature[MinNum];
        // The melt before any addition. Each trial mixture starts from it, so a trial amount is a
        // total and not an increment.
        TAnalysis restore = MeltOf(A);
        double sat = 0;
        {
            TAssemblage W = A;
            model->getMeltS(W, T, P, sat);
        }
        // Written as a negation so that a saturation value that is not a number also means nothing
        // is added.
        if (!(sat > value(MeltOf(A)))) return;
        // The phase in equilibrium with a saturated melt.
        const double paramBefore = param;
        TAssemblage W = A;
        // Sets the melt in W to the content s, renormalises it by way of weights and computes the
        // phase from it. This overwrites W's melt, so a mixWith call has to follow before that
        // melt is compared with sat.
        auto phaseFor = [&](double s) {
            TAnalysis& wm = MeltOf(W);
            value(wm) = s;
            conv.Calculate_O_atomic(wm, caller, 0, true);
            conv.atom_wt(wm);
            conv.sum100(wm, "N/A", value(wm), option);
            conv.wt_atom(wm);
            CalculateMineralComposition(W, ch, param, false);
            return GetPhaseAnalysis(W, Phase_Names[ch]);
        };
        TAnalysis phase = phaseFor(sat);
        const double m = value(MeltOf(A));
        const double s = value(phase);
        const double e = m - s;
        // Solves the mass balance (1 - x) * m + x * s = sat for x. With per[0] = 1, m = 0.1, sat =
        // 0.3 and s = 4.1, e is -4, a is 0.0526 and x is 0.05; the check is 0.95 * 0.1 + 0.05 *
        // 4.1 = 0.3.
        const double a = per[0] * (e / (sat - s) - 1);
        double x = a / (a + per[0]);
        // x is the phase's share of the mixture, so only 0 < x < 1 is an amount.
        // A saturation content at or above the phase's own content (a model
        // far outside its range, or one that never saturates) is reached by
        // no mixture: the melt is not saturated in the phase, none is added.
        const double firstSat = sat;
        // Tried: the amounts searched reached the whole mixture.
        auto noAmount = [&](bool Tried) {
            // The trial phase was no phase of the run: its parameter stays as it was.
            param = paramBefore;
            NoSaturatingAmount(ch, model->name, firstSat, s, Initial, Tried);
        };
        // The positive form of the test also rejects an x that is not a number, which arises when
        // sat equals s and the division above is by zero.
        if (!(x > 0 && x < 1)) return noAmount(false);
        // Mixes share of the phase with 1 - share of the original melt, then renews sat for that
        // mixture. The second phase slot gets weight 0.
        auto mixWith = [&](double share) {
            TAnalysis wm = restore;
            MixAnalyses(phase, phase, wm, share, 0, 1 - share, true);
            SetPhaseAnalysis(W, wm, Phase_Names[phMelt]);
            model->getMeltS(W, T, P, sat);
        };
        mixWith(x);
        // The first x assumed a fixed saturation content, but the mixture has its own. The
        // difference decides whether the amount has to grow or shrink.
        const bool under = sat > value(MeltOf(W));
        const bool over = sat < value(MeltOf(W));
        if (under || over) {
            const double x0 = x;
            bool settled = false;
            // The largest amount seen to leave the melt undersaturated (none
            // at all does: the check above) and the smallest seen not to.
            double below = under ? x0 : 0, above = x0;
            for (int k = 1; k <= RefineMaxSteps && !settled; ++k) {
                CheckTerminated();
                phase = phaseFor(sat);
                // Steps of half a per cent of x0: from 0.05 upwards the trials are 0.05025, 0.0505
                // and so on. The phase is recalculated before each one from the latest saturation
                // content.
                const double xk = under ? x0 * (1 + k / 200.0) : x0 * (1 - k / 200.0);
                // Can only trip while the amount grows, since the shrinking branch starts below 1.
                if (!(xk < 1)) return noAmount(true);
                mixWith(xk);
                x = xk;
                // The search stops at the first amount on the other side of saturation, so the
                // result is off by no more than one step.
                settled = under ? value(MeltOf(W)) > sat : sat > value(MeltOf(W));
                (under ? below : above) = xk;
            }
            if (!settled) {
                // The steps of x0 / 200 missed where the mixture turns from
                // under- to oversaturated: the law's saturation content can
                // jump between melts that differ by a trace of the phase (the
                // passes of Tollari et al. 2006 end at a change below 1e-6 or
                // after 21 passes, per cents apart on a melt with sulfide
                // sulfur), or the first amount was far short. An amount that
                // does not leave the melt undersaturated is sought towards the
                // whole mixture, then the bracket is halved.
                auto undersaturated = [&] { return sat > value(MeltOf(W)); };
                if (under) {
                    bool bracketed = false;
                    for (int n = 0; n < WidenMaxSteps && !bracketed; ++n) {
                        CheckTerminated();
                        // Doubles the amount while it is below 1/3, then halves the distance to 1:
                        // 0.2, 0.4, 0.7, 0.85. The amount stays below 1 until rounding makes it 1,
                        // which ends the search.
                        const double xn = std::min(2 * below, (1 + below) / 2);
                        if (!(xn < 1)) break;
                        phase = phaseFor(sat);
                        mixWith(xn);
                        if (undersaturated()) {
                            below = xn;
                        } else {
                            above = xn;
                            bracketed = true;
                        }
                    }
                    if (!bracketed) return noAmount(true);
                }
                // W holds the mixture of the amount above; a saturation
                // content that is no number counts as not undersaturated.
                TAnalysis abovePhase = phase, aboveMelt = MeltOf(W);
                // Phase, melt, saturation content and parameter are saved as a set, because they
                // describe one and the same mixture, that of the upper bound.
                double aboveSat = sat, aboveParam = param;
                for (int n = 0; n < BisectMaxSteps && above - below > 1e-12 * above; ++n) {
                    CheckTerminated();
                    const double mid = below + (above - below) / 2;
                    // Stops when no double lies between the bounds any more.
                    if (!(mid > below && mid < above)) break;
                    phase = phaseFor(sat);
                    mixWith(mid);
                    if (undersaturated()) {
                        below = mid;
                    } else {
                        // The upper bound and its saved set move together. If the bound moved
                        // alone, the amount returned would not match the phase and melt returned.
                        above = mid;
                        abovePhase = phase;
                        aboveMelt = MeltOf(W);
                        aboveSat = sat;
                        aboveParam = param;
                    }
                }
                // A value that is not a number counts as not undersaturated and can therefore
                // become the upper bound, so it has to be caught before the result is used.
                if (!std::isfinite(aboveSat))
                    RaiseFatalError("The amount of " + std::string(Phase_Names[ch]) + " that saturates the melt of " +
                                    A.Name + " was not found: by " + model->name +
                                    " the melt with " + std::string(Phase_Names[ch]) +
                                    " added has a saturation content that is no number. Choose another saturation "
                                    "model or leave " + std::string(Phase_Names[ch]) +
                                    " out of the run. Called from CheckSaturation" + CR + "Calculation aborted");
                // The last trial may have ended on the undersaturated side, so everything is taken
                // back from the saved set and not from W as it stands.
                x = above;
                phase = abovePhase;
                SetPhaseAnalysis(W, aboveMelt, Phase_Names[phMelt]);
                sat = aboveSat;
                param = aboveParam;
            }
        }
        // First change to the run's assemblage in this search. The earlier returns through
        // noAmount leave its melt and phases as they were.
        SetPhaseAnalysis(A, phase, Phase_Names[ch]);
        SetPhaseAnalysis(A, MeltOf(W), Phase_Names[phMelt]);
        per[ch] += x * per[0];
        per[0] += x * per[0];
        num[ch] = true;
    };

    bool converged = false;
    do {
        ++cycle;
        // The fluid search of every cycle starts from the melt at entry unless the initial
        // branches replace it.
        TAnalysis restoreMelt = entryMelt;
        // The whole array is copied because MinNum may change at the end of the cycle; the new
        // mineral is then compared with its own temperature at the start.
        const TMineralsNo0Double cycleStartT = Temperature;
        const TAnalysis start = MeltOf(A);
        // Fixed for the whole cycle, so the saturation models below work at one temperature.
        const double T = Temperature[MinNum];

        // ---- fluid
        {
            const TAnalysis& melt = MeltOf(A);
            const bool wet = melt.Volatiles[vH].value > H2Olimit || melt.Volatiles[vCplus].value > CO2limit;
            if (Enabled[phFluid] && fluidSat != nullptr && limits != nullptr &&
                (wet || p.H2OCotectic || p.H2Osaturated)) {
                // Cotectic water is imposed only in the initial check. Later calls reach the fluid
                // addition below only if H2Osaturated is set.
                if (Initial && p.H2OCotectic) {
                    std::unique_ptr<TModel> h2o = CotecticH2OModelMaker ? CotecticH2OModelMaker() : nullptr;
                    if (h2o) {
                        double H2O = 0;
                        h2o->getMeltH2O(A, 0, H2O);
                        if (!h2o->Error_Message1.empty()) debugOnce(name + ": " + h2o->Error_Message);
                        if (!h2o->Error_Message.empty()) {
                            debugOnce(name + ": " + h2o->Error_Message);
                        } else {
                            TAnalysis& m = MeltOf(A);
                            Vol(m, vH) = H2O;
                            conv.atom_wt(m);
                            conv.sum100(m, "H2O", H2O, "fluid");
                            conv.wt_atom(m);
                            if (Vol(m, vH) > H2Olimit || Vol(m, vCplus) > CO2limit) {
                                satPressure();
                                // A saturation pressure above the run's pressure means that the
                                // melt holds more volatiles than it can dissolve, so the contents
                                // are cut to saturation.
                                if (Psat > P) {
                                    fluidSat->get_Melt_Volatiles_at_Sat(A, T, per[0], per[phFluid], 0);
                                    debugOnce(name +
                                              " : H2O content required for the Olv-Plg cotectic leads to fluid "
                                              "oversaturation at the chosen pressure. Melt volatiles content is "
                                              "adjusted to the saturation value." +
                                              CR +
                                              "This may move the melt off the cotectic. To keep the melt on the "
                                              "Olv-Plg cotectic, increase pressure");
                                }
                            }
                            restoreMelt = MeltOf(A);
                        }
                    }
                } else if (Initial) {
                    if (wet) satPressure();
                    if (p.H2Osaturated || Psat > P) {
                        TAnalysis& m = MeltOf(A);
                        // Only a run set as H2O saturated gets here with both contents within the
                        // limits. The melt is given some H before its volatiles are set to
                        // saturation.
                        if (Vol(m, vH) <= H2Olimit && Vol(m, vCplus) <= CO2limit) Vol(m, vH) = 0.1;
                        Calc_Fractionation_Models[phFluid]->get_Melt_Volatiles_at_Sat(A, T, per[0], per[phFluid], 0);
                        FluidOversaturated = true;
                        restoreMelt = MeltOf(A);
                    }
                } else if (p.H2Osaturated) {
                    if (wet) satPressure();
                    // Fluid is added only when the melt is undersaturated by at least the
                    // precision of the pressure calculation; a smaller gap counts as saturated.
                    if (P - Psat >= fluidSat->Pressure_Calc_Precision) {
                        // The equilibrium fluid is computed from a saturated copy, so the real
                        // melt keeps its undersaturated contents until fluid is mixed in.
                        TAssemblage W = A;
                        Calc_Fractionation_Models[phFluid]->get_Melt_Volatiles_at_Sat(W, T, per[0], per[phFluid], 0);
                        CalculateMineralComposition(W, phFluid, MinCompParam[phFluid], true);
                        const TAnalysis fluid = GetPhaseAnalysis(W, Phase_Names[phFluid]);
                        SetPhaseAnalysis(A, fluid, Phase_Names[phFluid]);
                        double x = 0;
                        for (int j = 1;; ++j) {
                            if (j > FluidMaxSubSteps)
                                RaiseFatalError("Adding fluid did not bring the melt of " + name +
                                                " to fluid saturation. Called from CheckSaturation" + CR +
                                                "Calculation aborted");
                            CheckTerminated();
                            // Resets the melt before each trial, since x is the total fluid
                            // amount. With CalcStep 1 the trials are 0.005, 0.01, 0.015 and so on.
                            SetPhaseAnalysis(A, restoreMelt, Phase_Names[phMelt]);
                            x = p.CalcStep * j / 200;
                            MixAnalyses(fluid, fluid, MeltOf(A), x, 0, 1 / per[0], true);
                            satPressure();
                            // Also ends the search when Psat has passed P, as the difference is
                            // then negative.
                            if (P - Psat < fluidSat->Pressure_Calc_Precision) break;
                        }
                        if (p.fugacity.Fe3_separate) {
                            TAnalysis& m = MeltOf(A);
                            // The last factor is the fluid's share of the mixture. Each S4+
                            // oxidised to S6+ in the melt gives up two electrons and so reduces
                            // two Fe3+. With per[0] = 1, x = 0.01 and 0.5 S in the fluid, dFe is
                            // 0.5 * 2 * 0.01 / 1.01, about 0.0099.
                            const double dFe = fluid.Volatiles[vSplus].value * 2 * x / (1 / per[0] + x);
                            if (m.Val[oFe2O3] < dFe)
                                RaiseFatalError("Not enough Fe3+ to enable S4+/S6+ fluid/melt equilibrium; melt: " +
                                                FloatToStr(1 / per[0]) + " fluid: " + FloatToStr(x) + CR +
                                                "Calculation aborted. Please report to Kelvatun Support");
                            // The same amount moves from Fe2O3 to FeO, which keeps total iron
                            // unchanged; the test above keeps Fe2O3 from going negative.
                            m.Val[oFe2O3] -= dFe;
                            m.Val[oFeO] += dFe;
                        }
                        per[phFluid] += x;
                        per[0] += x;
                        num[phFluid] = true;
                    }
                }
            }
        }

        // ---- sulfide and sulfate
        {
            const TAnalysis& melt = MeltOf(A);
            if ((Enabled[phSulfide] || Enabled[phSulfate]) &&
                (melt.Volatiles[vSminus].value > 0 || melt.Volatiles[vSplus].value > 0 || p.Sulfide_saturated)) {
                if (TModel* sm = p.ModFor_S_Saturation) {
                    double SCSS = 0;
                    {
                        TAssemblage W = A;
                        // The sulfide and sulfate models are called with the pressure divided by
                        // 1000, whereas those for apatite and zircon get P itself.
                        sm->getMeltS(W, T, P / 1000, SCSS);
                    }
                    if (Initial) {
                        // With Sulfide_saturated set, the content is put at the saturation value
                        // from either side, so it may rise as well as fall. Without the option it
                        // can only be cut.
                        if (p.Sulfide_saturated || Vol(MeltOf(A), vSminus) > SCSS) {
                            Vol(MeltOf(A), vSminus) = SCSS;
                            conv.Calculate_O_atomic(MeltOf(A), "CheckSaturation_sulfide", 0, true);
                            normaliseMelt();
                            SulfideOversaturated = true;
                        }
                    } else if (p.Sulfide_saturated && SCSS > Vol(MeltOf(A), vSminus) && Enabled[phSulfide]) {
                        CalculateMineralComposition(A, phSulfide, MinCompParam[phSulfide], false);
                        const TAnalysis sulfide = GetPhaseAnalysis(A, Phase_Names[phSulfide]);
                        const double s = sulfide.Volatiles[vSminus].value;
                        const double e = Vol(MeltOf(A), vSminus) - s;
                        // Same mass balance as in addBack, but solved once for the present
                        // saturation content. A remaining gap is taken up by the next cycle, if
                        // there is one.
                        const double a = per[0] * (e / (SCSS - s) - 1);
                        const double x = a / (a + per[0]);
                        MixAnalyses(sulfide, sulfide, MeltOf(A), x, 0, 1 - x, true);
                        restoreMelt = MeltOf(A);
                        per[phSulfide] += x * per[0];
                        per[0] += x * per[0];
                        num[phSulfide] = true;
                    }
                }
                // Sulfate is only ever cut here, in the initial check; unlike sulfide it is not
                // added back.
                if (TModel* so3 = p.ModFor_SO3_Saturation; so3 != nullptr && Initial) {
                    double SO3sat = 0;
                    TAssemblage W = A;
                    so3->getMeltS(W, T, P / 1000, SO3sat);
                    if (Vol(MeltOf(A), vSplus) > SO3sat) {
                        Vol(MeltOf(A), vSplus) = SO3sat;
                        conv.Calculate_O_atomic(MeltOf(A), "CheckSaturation_Sulfate", 0, true);
                        normaliseMelt();
                        SulfateOversaturated = true;
                    }
                }
            }
        }

        // ---- apatite and zircon
        struct Accessory {
            int phase;
            TModel* model;
            std::string_view caller, option;
            // A function pointer that returns a reference, so one loop can read and set either P
            // or Zr.
            double& (*value)(TAnalysis&);
            bool* notice;
        };
        const Accessory accessories[] = {
            {phApatite, p.ModFor_Ap_Saturation, "CheckSaturation_Apatite", "Apatite",
             [](TAnalysis& a) -> double& { return a.Val[oP2O5]; }, &ApatiteOversaturated},
            {phZircon, p.ModFor_Zr_Saturation, "CheckSaturation_Zircon", "Zircon",
             [](TAnalysis& a) -> double& { return a.Trace_elements[tZr].value; }, &ZirconOversaturated},
        };
        for (const Accessory& acc : accessories) {
            // A melt with none of the element is skipped, so the phase is never added to a melt
            // that lacks it.
            if (acc.model == nullptr || !(acc.value(MeltOf(A)) > 0)) continue;
            restoreMelt = MeltOf(A);
            if (Initial) {
                double sat = 0;
                TAssemblage W = A;
                acc.model->getMeltS(W, T, P, sat);
                if (acc.value(MeltOf(A)) > sat) {
                    acc.value(MeltOf(A)) = sat;
                    conv.Calculate_O_atomic(MeltOf(A), acc.caller, 0, true);
                    normaliseMelt();
                    *acc.notice = true;
                }
            }
            // Runs after the cut as well. addBack asks the model again and returns at once if the
            // melt is not below saturation.
            if (Enabled[acc.phase]) addBack(acc.phase, acc.model, acc.caller, acc.option, acc.value, MinCompParam[acc.phase]);
        }

        // ---- end of cycle
        GetTCorrections(A);
        // The melt has changed during the cycle, so the liquidus mineral is chosen afresh, and
        // MinNum may differ from here on.
        Tmin_Init(false);
        normaliseMelt();

        const TAnalysis& now = MeltOf(A);
        const double acc = p.Fe3accuracy;
        const TModel* mm = Calc_Fractionation_Models[MinNum];
        // Without a model for the chosen mineral, 0.01 is the temperature accuracy, which makes
        // the tolerance below 0.03.
        const double Taccur = mm ? mm->Taccur : 0.01;
        // Temperature, Fe2O3 and both sulfur species must all have settled within one cycle. A
        // mineral whose temperature was still 0 at the start of the cycle fails the first test,
        // which forces another cycle.
        converged = std::fabs(Temperature[MinNum] - cycleStartT[MinNum]) < 3 * Taccur &&
                    std::fabs(start.Val[oFe2O3] - now.Val[oFe2O3]) < 5 * acc &&
                    std::fabs(start.Volatiles[vSminus].value - now.Volatiles[vSminus].value) < 20 * acc &&
                    std::fabs(start.Volatiles[vSplus].value - now.Volatiles[vSplus].value) < 2 * acc;
    } while (!converged && cycle < SaturationMaxCycles && !Terminated());

    // Running out of cycles is not an error: the state of the last cycle is kept and only a debug
    // line is written.
    if (!converged && cycle >= SaturationMaxCycles) {
        NewLine = "Exit from CheckSaturation by the number of cycles (21), staring melt % =, " + FloatToStr(100 / per[0]);
        AddLineToDebugOutput();
    }
}

}  // namespace klv
