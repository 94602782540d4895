// Liquidus temperatures, phase compositions and melt redox per step of a
// crystallisation run: the H2O and pressure corrections of each liquidus, one
// mineral's corrected liquidus (with the exclusion of a mineral whose model
// fails), the redox loop that makes the melt's Fe3+/Fe2+ and S6+/S2- agree
// with a mineral's liquidus, the choice of the liquidus mineral, the melt's
// lg fO2 and the composition of the phase that crystallises or saturates.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/assemblage.h"
#include "models/melt/fe_ratio.h"
#include "core/exceptions.h"
#include "core/model_base.h"
#include "core/mole_conversions.h"
#include "core/number_utils.h"
#include "core/program_state.h"
#include "core/shortcuts.h"
#include "core/solvers.h"
#include "engine/frac_thread.h"
#include "models/melt/fluid_composition.h"
#include "models/melt/oxidation_state.h"
#include "models/melt/physical_properties.h"
#include "models/minerals/olivine_additional.h"

namespace klv {

namespace {

constexpr char CR = '\r';
constexpr std::string_view QFMBufferName = "QFM";
constexpr double ZeroCelsiusK = 273.15;

double& Vol(TAnalysis& a, int v) { return a.Volatiles[v].value; }
double Vol(const TAnalysis& a, int v) { return a.Volatiles[v].value; }

// Every trace element of the analysis is +0.0 (a -0.0 is a value like any
// other): the bits of all of them together, in one unrolled expression.
template <std::size_t... I>
[[gnu::always_inline]] inline bool TraceBitsClear(const TAnalysis& a, std::index_sequence<I...>) {
    return (std::bit_cast<std::uint64_t>(a.Trace_elements.a[I].value) | ...) == 0;
}

[[gnu::always_inline]] inline bool TracesAbsent(const TAnalysis& a) {
    return TraceBitsClear(a, std::make_index_sequence<decltype(a.Trace_elements)::count>{});
}

// The undetermined flags of an analysis as the bits of one number: each flag
// is a byte of 0 or 1, and a multiplication gathers the low bits of eight
// bytes into the top byte.
inline double UndeterminedBits(const TAnalysis& a) {
    static_assert(sizeof(bool) == 1 && decltype(a.Und)::count == 12);
    constexpr std::uint64_t Gather = 0x0102040810204080ULL;
    std::uint64_t first = 0;
    std::uint32_t rest = 0;
    std::memcpy(&first, &a.Und.a[0], 8);
    std::memcpy(&rest, &a.Und.a[8], 4);
    return static_cast<double>(((first * Gather) >> 56) | (((std::uint64_t{rest} * Gather) >> 56) << 8));
}

// The numbers of a melt that a GetFe2Fe3_S6 call may write: the oxides and
// the values of the volatiles and of the trace elements (these kept only when
// not all +0.0).
// Built in place (no std::optional around it: an empty optional of this size
// is cleared on every Tmax call).
struct TMeltNumbers {
    TAnalysisNumbers Val;
    std::array<double, VolatilesNo> Volatiles;
    bool TracesAbsent;
    std::array<double, TracesNo> Traces;

    explicit TMeltNumbers(const TAnalysis& a) : Val(a.Val), TracesAbsent(klv::TracesAbsent(a)) {
        std::size_t k = 0;
        for (const TElement& e : a.Volatiles) Volatiles[k++] = e.value;
        k = 0;
        if (!TracesAbsent)
            for (const TElement& e : a.Trace_elements) Traces[k++] = e.value;
    }
    // Writes these numbers into a; trace elements that are all +0.0 on both
    // sides are left as they are. TracesAbsentNow: whether a's trace elements
    // are all +0.0, when the caller knows it (else -1: they are looked at).
    void PutBack(TAnalysis& a, int TracesAbsentNow = -1) const {
        a.Val = Val;
        std::size_t k = 0;
        for (TElement& e : a.Volatiles) e.value = Volatiles[k++];
        k = 0;
        if (!TracesAbsent)
            for (TElement& e : a.Trace_elements) e.value = Traces[k++];
        else if (TracesAbsentNow == 0 || (TracesAbsentNow < 0 && !klv::TracesAbsent(a)))
            for (TElement& e : a.Trace_elements) e.value = 0.0;
    }
};

// Sets every element of a to v with plain stores: a fill of a few hundred
// bytes otherwise becomes a `rep stos`, whose start costs more than the stores.
template <class A, class V>
[[gnu::always_inline]] inline void FillByStores(A& a, V v) {
#pragma GCC unroll 32
    for (auto& x : a) x = v;
}

// The buffer of BufferModels with that name, or null.
const TBufferModel* FindBuffer(std::string_view Name) {
    if (!BufferModels) return nullptr;
    return dynamic_cast<const TBufferModel*>(BufferModels->getItem(Name));
}

}  // namespace

int TFracThread::MeltIndexIn(const TAssemblage& Assemblage) const {
    return MeltIndexAt(Assemblage, melt_index);
}

void TFracThread::MissingMineralModel(int i, std::string_view Caller) {
    RaiseFatalError("Inconsistent set of models for " + std::string(Phase_Names[i]) + ". Called from " +
                    std::string(Caller) + ". " + CR +
                    "Calculation aborted. Please report this error to Kelvatun Support.");
}

void TFracThread::RaiseNoLiquidus(int m) const {
    const TModel* model = Calc_Fractionation_Models[m];
    throw ENoLiquidus("Sample \"" + Current_Assemblage.Name + "\": no liquidus temperature of " +
                      std::string(Phase_Names[m]) + " was found with the model \"" +
                      (model ? model->name : std::string()) + "\" at " + FormatFixed((1.0 - per_eq[0]) * 100, 6, 2) +
                      " % crystallisation: the melt can no longer crystallise " + std::string(Phase_Names[m]) +
                      ". Calculation stopped.");
}

bool TFracThread::AnyMineralLeft() const {
    for (int j = 1; j <= MineralsNo; ++j)
        if (!IsSaturationPhase(j) && MineralHasModel[j]) return true;
    return false;
}

void TFracThread::ExcludeMineral(int i, TModel& Model, double T, double R) {
    NewLine.assign(1, ' ');
    AddLineToOutput();
    NewLine = Model.Error_Message;
    AddLineToOutput();
    Temperature[i] = T / 2;
    RawModelT[i] = R / 2;
    OutputNow = true;
    Model.Error_Message.clear();
    Crystallised[i] = false;
    MineralInvolvedCurrent[i] = false;
    mineral_excluded[i] = true;
    MineralHasModel[i] = false;
    if (!AnyMineralLeft()) throw ENoMineralsLeft();
}

// ---- liquidus corrections -------------------------------------------------------

void TFracThread::GetTCorrections(const TAssemblage& Assemblage) {
    const TAnalysis& melt = Assemblage.Data[static_cast<std::size_t>(MeltIndexIn(Assemblage))];
    const double W = Conversions().getH_for_H2O(melt, Phase_Names[phMelt]) *
                     (Volatile_AtWt[vH] + 0.5 * Volatile_AtWt[vO]);
    const double dP = (Assemblage.Parameters.pressure.value - 1) / 1000;
    const bool all = Calc_Options.ApplyCorrectionsToALLModels;
    const TFractionationModels& models = Calc_Fractionation_Models;  // looked up once, not per mineral
    for (int i = 1; i <= MineralsNo; ++i) {
        if (!MineralHasModel[i] || IsSaturationPhase(i)) continue;
        if (!models[i]) MissingMineralModel(i, "GetTCorrections");
        const TModel& model = *models[i];
        const TMineralOptions& opts = Mineral_Options[i];
        dT_H2O[i] = (opts.H2O_correction && W > 0 && (all || !model.h2o_allow))
                        ? H2OTemperatureCorrection(W, i, Mineral_Options)
                        : 0.0;
        dT_P[i] = (opts.Pressure_correction && (all || !model.pressure_allow)) ? opts.Pressure_correction_coeff * dP
                                                                                : 0.0;
    }
}

// ---- one mineral's liquidus ------------------------------------------------------

bool TFracThread::GetMineralT(const TAssemblage& Assemblage, int i) {
    ++GetT_Counter;
    const double T0 = Temperature[i];
    const double R0 = RawModelT[i];
    TModel& model = RequireMineralModel(i, "GetFe2Fe3_S6");
    try {
        // The model only reads the assemblage.
        model.NoRootFound = false;
        model.Get_Temperature(Assemblage, "Fr", RawModelT[i]);
    } catch (const EModelError_GetT&) {
        ExcludeMineral(i, model, T0, R0);
        throw;
    }
    Temperature[i] = RawModelT[i] - dT_H2O[i] + dT_P[i];
    // A liquidus at or below 0 C is the model's extrapolation past the melt's
    // end, not a temperature a silicate melt crystallises at: no liquidus.
    LiquidusNotFound[i] = model.NoRootFound || Temperature[i] <= ZeroCelsiusK;
    const bool quiet = !LiquidusNotFound[i] && model.Error_Message.empty();
    if (!model.Error_Message.empty()) {
        if (DeveloperMode) {
            NewLine = model.Error_Message;
            AddLineToDebugOutput();
        }
        model.Error_Message.clear();
    }
    return quiet;
}

// ---- melt redox consistent with a mineral's liquidus ------------------------------

namespace {

// The melt's iron split is not computed from the redox engine's sums at each
// trial temperature: a liquidus that takes lg fO2 from the engine reads the
// sums that an earlier call left.
bool SumsOutliveACall(const TFugacity_control& f) { return !f.buffer && (f.Fe3Fo || f.Fe_ratio || f.Fe3_separate); }

// The state a mixed fluid model carries from one call to the next, as numbers.
using TFluidState = std::array<double, TFracThread::TRedoxInputs::FluidStateSize>;

TFluidState CarriedState(const TMixedFluidModel& m) {
    return {static_cast<double>(m.Fail_count), m.Prev_dP,       m.Prev_dP_ratio,
            m.SwitchedToPureH2O ? 1.0 : 0.0,   m.CO2_low_Limit, m.H2O_low_limit};
}

void PutBackState(TMixedFluidModel& m, const TFluidState& s) {
    m.Fail_count = static_cast<int>(s[0]);
    m.Prev_dP = s[1];
    m.Prev_dP_ratio = s[2];
    m.SwitchedToPureH2O = s[3] != 0;
    m.CO2_low_Limit = s[4];
    m.H2O_low_limit = s[5];
}

}  // namespace

TMixedFluidModel* TFracThread::RunMixedFluid() const {
    TModel* fluid = Calc_Fractionation_Models[phFluid];
    if (fluid == nullptr) return nullptr;
    if (fluid != Shortcuts.fluidKindModel) {
        Shortcuts.fluidKindModel = fluid;
        Shortcuts.mixedFluid = dynamic_cast<TMixedFluidModel*>(fluid);
    }
    return Shortcuts.mixedFluid;
}

bool TFracThread::RedoxMemoUsable(int i) const {
    if (!ShortcutsOn() || DeveloperMode) return false;
    const TFugacity_control& f = Calc_Param.fugacity;
    // With olivine-fixed Fe3+ the olivine model writes its entry as well; the
    // "Sun24_Fe" iron model keeps the last melt it was given.
    if (f.Fe3Fo || SumsOutliveACall(f)) return false;
    if (f.ModFor_Fe_Oxidation != Shortcuts.feKindModel || !Shortcuts.feKindModel) {
        Shortcuts.feKindModel = f.ModFor_Fe_Oxidation;
        Shortcuts.feKindKeepsMelt = FeOxidationKindOf(f.ModFor_Fe_Oxidation) == TFeOxidationKind::Sun24_Fe;
    }
    if (Shortcuts.feKindKeepsMelt) return false;
    return i >= 1 && i <= MineralsNo && MineralHasModel[i] && Calc_Fractionation_Models[i] != nullptr;
}

bool TFracThread::LiquidusIgnoresLgfO2(int i) const {
    // The oxides (and the minerals after them) may read the lg fO2 that the
    // last call left; a silicate's liquidus takes lg fO2 from the melt, or
    // from the sums, which are left over only where SumsOutliveACall.
    return i >= 1 && i <= phPigeonite && !SumsOutliveACall(Calc_Param.fugacity);
}

void TFracThread::RedoxInputs(const TAssemblage& Assemblage, const TAnalysis& Melt, int i, bool Init,
                              TRedoxInputs& Inputs, int MeltTracesAbsent) const {
    // A liquidus model reads the melt, the fluid beside it (the quartz's water
    // saturation does) and the pressure of the assemblage; the redox loop
    // reads the melt, the fluid it moves sulfur in when fluid is held, and
    // takes lg fO2 at the run's pressure.
    const int mi = MeltIndexIn(Assemblage);
    const int fi = GetPhaseIndex(Assemblage, Phase_Names[phFluid]);
    std::size_t k = 0;
    Inputs.Values[k++] = i;
    Inputs.Values[k++] = Init ? 1 : 0;
    Inputs.Values[k++] = static_cast<double>(Assemblage.Data.size());
    Inputs.Values[k++] = mi;
    Inputs.Values[k++] = Assemblage.Parameters.pressure.value;
    Inputs.Values[k++] = Assemblage.Parameters.temperature;
    Inputs.Values[k++] = Assemblage.Parameters.LgfO2;
    Inputs.Values[k++] = dT_H2O[i];
    Inputs.Values[k++] = dT_P[i];
    Inputs.Values[k++] = Cotectic_TGap;
    // The liquidus models of the silicate sets take their lg fO2 from the melt;
    // the oxide models may read the one the last call left.
    Inputs.Values[k++] = i <= phPigeonite ? 0.0 : Current_LgfO2;
    Inputs.Values[k++] = Current_Assemblage.Parameters.pressure.value;
    Inputs.Values[k++] = per_eq[phFluid];
    Inputs.Values[k++] = fi;
    // The water saturation a liquidus may ask for follows the run's fluid model.
    Inputs.Values[k++] = std::bit_cast<double>(reinterpret_cast<std::uintptr_t>(Calc_Param.ModFor_Fluid_Saturation));
    // Returns whether the entry's trace elements are all +0.0 (Known: that
    // answer when the caller gave it, else -1).
    const auto entry = [&](const TAnalysis& a, int Known) {
        Inputs.Values[k++] = UndeterminedBits(a);
        for (double x : a.Val) Inputs.Values[k++] = x;
        for (const TElement& e : a.Volatiles) Inputs.Values[k++] = e.value;
        const bool absent = Known < 0 ? TracesAbsent(a) : Known != 0;
        Inputs.Values[k++] = absent ? 0.0 : 1.0;
        if (!absent)
            for (const TElement& e : a.Trace_elements) Inputs.Values[k++] = e.value;
        return absent;
    };
    Inputs.MeltTracesAbsent = entry(Melt, MeltTracesAbsent);
    if (fi >= 0) entry(Assemblage.Data[static_cast<std::size_t>(fi)], -1);
    // What the run's fluid model carries to its next call, which a liquidus
    // that calls it reads and changes (see TFracShortcuts).
    if (const TMixedFluidModel* mixed = RunMixedFluid())
        for (double x : CarriedState(*mixed)) Inputs.Values[k++] = x;
    Inputs.FluidIndex = fi;
    Inputs.Size = k;
}

void TFracThread::GetFe2Fe3_S6(TAssemblage& Assemblage, int i, bool Init) {
    // What Tmax knows of the melt's trace elements is for this call alone (see TFracShortcuts).
    const int tracesAbsentBefore = Shortcuts.tracesAbsentBefore;
    Shortcuts.tracesAbsentBefore = Shortcuts.tracesAbsentAfter = -1;
    // The memo serves the run's own assemblage only (see TFracShortcuts).
    if (!RedoxMemoUsable(i) || &Assemblage != &Current_Assemblage) {
        bool quiet = true;
        SolveMeltRedox(Assemblage, i, Init, quiet);
        Shortcuts.tracesAbsentAfter = -1;
        return;
    }
    TModel* model = Calc_Fractionation_Models[i];
    TMixedFluidModel* const mixedFluid = RunMixedFluid();
    TRedoxInputs& inputs = Shortcuts.keys[static_cast<std::size_t>(Shortcuts.spareKey)];
    RedoxInputs(Assemblage, Assemblage.Data[static_cast<std::size_t>(MeltIndexIn(Assemblage))], i, Init, inputs,
                tracesAbsentBefore);
    // The redox engine's sums are those of the call's last pass, unless no
    // pass takes them (a fixed or given iron split in buffer mode).
    const TFugacity_control& f = Calc_Param.fugacity;
    const bool sumsWritten = !f.buffer || (!f.Fe_ratio && !f.Fe3_separate);
    // The slots' tags turn away, in one place, what Same would turn away
    // first: another model, another size, another melt's first major. They
    // are all looked at without a branch, and the slots they let through are
    // then tried in order.
    const TFracShortcuts::TRedoxTag tag = TFracShortcuts::TagOf(model, inputs);
    static_assert(TFracShortcuts::RedoxMemoSize <= 32);
    std::uint32_t candidates = 0;
    for (std::size_t n = 0; n < Shortcuts.tags.size(); ++n) {
        const TFracShortcuts::TRedoxTag& t = Shortcuts.tags[n];
        const bool fits = (t.model == tag.model) & (t.size == tag.size) & (t.probe == tag.probe);
        candidates |= static_cast<std::uint32_t>(fits) << n;
    }
    for (; candidates != 0; candidates &= candidates - 1) {
        const std::size_t n = static_cast<std::size_t>(std::countr_zero(candidates));
        const TFracShortcuts::TRedoxMemo& m = Shortcuts.redox[n];
        if (!m.used || m.model != model || !Shortcuts.keys[static_cast<std::size_t>(m.key)].Same(inputs)) continue;
        TAnalysis& melt = Assemblage.Data[static_cast<std::size_t>(MeltIndexIn(Assemblage))];
        std::size_t k = 0;
        for (double& x : melt.Val) x = m.melt[k++];
        for (TElement& e : melt.Volatiles) e.value = m.melt[k++];
        // Trace elements that were all +0.0 and stay so need no writing.
        if (!m.meltTracesAbsent)
            for (TElement& e : melt.Trace_elements) e.value = m.melt[k++];
        else if (!inputs.MeltTracesAbsent)
            for (TElement& e : melt.Trace_elements) e.value = 0.0;
        // Nothing has changed the assemblage since its inputs were read.
        if (const int fi = inputs.FluidIndex; fi >= 0) {
            k = 0;
            for (TElement& e : Assemblage.Data[static_cast<std::size_t>(fi)].Volatiles) e.value = m.fluid[k++];
        }
        if (sumsWritten) OxidationEngine().RestoreSums(m.sums[0], m.sums[1], m.sums[2]);
        if (mixedFluid) PutBackState(*mixedFluid, m.fluidState);
        Temperature[i] = m.T;
        RawModelT[i] = m.raw;
        LiquidusNotFound[i] = m.notFound;
        model->NoRootFound = m.noRoot;
        Current_LgfO2 = m.lgfO2;
        dNNO = m.nno;
        dQFM = m.qfm;
        GetT_Counter += m.evaluations;
        Shortcuts.tracesAbsentAfter = m.meltTracesAbsent ? 1 : 0;
        return;
    }

    TFracShortcuts::TRedoxMemo& slot = Shortcuts.redox[static_cast<std::size_t>(Shortcuts.redoxNext)];
    slot.used = false;
    Shortcuts.tags[static_cast<std::size_t>(Shortcuts.redoxNext)] = {};
    const long notices = SolverNoticeCount();
    const std::size_t errorText = ErrorMessage.size();
    // The texts the fluid models keep (a liquidus may ask for a water
    // saturation); none when a model is not chosen. Copied only when one is
    // set: most often all are empty.
    const auto fluidTexts = [] {
        static const std::string none;
        std::array<const std::string*, 4> t{&none, &none, &none, &none};
        if (const TModel* m = Calc_Fractionation_Models[phFluid]) t[0] = &m->Error_Message, t[1] = &m->Error_Message1;
        if (const TModel* m = Calc_Param.ModFor_Fluid_Saturation) t[2] = &m->Error_Message, t[3] = &m->Error_Message1;
        return t;
    };
    // On the heap, and only when a text is set: an empty std::optional of
    // four strings is cleared on every call.
    std::unique_ptr<std::array<std::string, 4>> fluidTextsBefore;
    if (const std::array<const std::string*, 4> t = fluidTexts();
        std::any_of(t.begin(), t.end(), [](const std::string* s) { return !s->empty(); })) {
        fluidTextsBefore = std::make_unique<std::array<std::string, 4>>();
        for (std::size_t k = 0; k < t.size(); ++k) (*fluidTextsBefore)[k] = *t[k];
    }
    const auto fluidTextsChanged = [&] {
        const std::array<const std::string*, 4> t = fluidTexts();
        for (std::size_t k = 0; k < t.size(); ++k)
            if (fluidTextsBefore ? *t[k] != (*fluidTextsBefore)[k] : !t[k]->empty()) return true;
        return false;
    };
    const int evaluations = GetT_Counter;
    const TOxidationState& redox = OxidationEngine();
    const std::array<double, 3> sumsBefore{redox.sumFO2(), redox.sumFO2_1(), redox.sumFO2_2()};
    bool quiet = true;
    SolveMeltRedox(Assemblage, i, Init, quiet);
    Shortcuts.tracesAbsentAfter = -1;
    // A call that left a notice or added to the error text is made again
    // next time, so that the notice or the text is given again.
    if (!quiet || notices != SolverNoticeCount() || ErrorMessage.size() != errorText || !MineralHasModel[i] ||
        !model->Error_Message.empty() || fluidTextsChanged())
        return;
    const std::array<double, 3> sumsAfter{redox.sumFO2(), redox.sumFO2_1(), redox.sumFO2_2()};
    // Where no pass takes the sums, a model that took them itself is not answered from memory.
    if (!sumsWritten && sumsAfter != sumsBefore) return;
    // The inputs read become the slot's; its old ones are the next call's spare.
    std::swap(slot.key, Shortcuts.spareKey);
    slot.model = model;
    const TAnalysis& melt = Assemblage.Data[static_cast<std::size_t>(MeltIndexIn(Assemblage))];
    std::size_t k = 0;
    for (double x : melt.Val) slot.melt[k++] = x;
    for (const TElement& e : melt.Volatiles) slot.melt[k++] = e.value;
    slot.meltTracesAbsent = TracesAbsent(melt);
    if (!slot.meltTracesAbsent)
        for (const TElement& e : melt.Trace_elements) slot.melt[k++] = e.value;
    if (const int fi = GetPhaseIndex(Assemblage, Phase_Names[phFluid]); fi >= 0) {
        k = 0;
        for (const TElement& e : Assemblage.Data[static_cast<std::size_t>(fi)].Volatiles) slot.fluid[k++] = e.value;
    }
    slot.sums = sumsAfter;
    if (mixedFluid) slot.fluidState = CarriedState(*mixedFluid);
    slot.T = Temperature[i];
    slot.raw = RawModelT[i];
    slot.notFound = LiquidusNotFound[i];
    slot.noRoot = model->NoRootFound;
    slot.lgfO2 = Current_LgfO2;
    slot.nno = dNNO;
    slot.qfm = dQFM;
    slot.evaluations = GetT_Counter - evaluations;
    slot.used = true;
    Shortcuts.tags[static_cast<std::size_t>(Shortcuts.redoxNext)] = tag;
    Shortcuts.tracesAbsentAfter = slot.meltTracesAbsent ? 1 : 0;
    Shortcuts.redoxNext = (Shortcuts.redoxNext + 1) % TFracShortcuts::RedoxMemoSize;
}

void TFracThread::SolveMeltRedox(TAssemblage& Assemblage, int i, bool Init, bool& Quiet) {
    // The liquidus of i for the melt as it stands; false when i has just been
    // excluded (its model failed), which ends the redox loop quietly.
    bool quiet = false;  // the last solve left no notice
    auto liquidus = [&]() -> bool {
        RequireMineralModel(i, "GetFe2Fe3_S6");
        try {
            quiet = GetMineralT(Assemblage, i);
        } catch (const EModelError_GetT&) {
            Quiet = false;
            return false;
        }
        if (!quiet) Quiet = false;
        return true;
    };

    const double acc = Calc_Param.Fe3accuracy;
    const double P = Assemblage.Parameters.pressure.value;
    int n = 0;
    if (!liquidus()) return;

    double Fe0 = 0, S2_0 = 0, S6_0 = 0;
    bool converged = false;
    bool ironSettled = true, sulfideSettled = true;
    do {
        const int mi = MeltIndexIn(Assemblage);
        {
            TAnalysis& melt = Assemblage.Data[static_cast<std::size_t>(mi)];
            Fe0 = melt.Val[oFe2O3];
            S2_0 = Vol(melt, vSminus);
            S6_0 = Vol(melt, vSplus);
        }
        get_LgfO2(Assemblage.Data[static_cast<std::size_t>(mi)], Temperature[i]);
        TAnalysis& melt = Assemblage.Data[static_cast<std::size_t>(mi)];
        // Nothing has changed the melt since its liquidus was solved, and the
        // liquidus reads nothing that get_LgfO2 changed: the same solve would
        // give the same bits (a shortcut; see TFracShortcuts).
        bool meltAsSolved = n == 0 && quiet && ShortcutsOn() && LiquidusIgnoresLgfO2(i);
        if (Vol(melt, vSminus) > 0 || Vol(melt, vSplus) > 0) {
            meltAsSolved = false;
            double X2 = 0;
            const double X6 = OxidationEngine().SRatCalc(melt, dQFM, Temperature[i], P, Calc_Param, X2);
            if (X6 == -1 || X6 + X2 != 1) throw ES6_failed();
            const double Stot = Vol(melt, vSminus) + Vol(melt, vSplus);
            // The fluid held beside the melt, looked up where its sulfur may change.
            const auto heldFluid = [&]() -> TAnalysis* {
                if (!(per_eq[phFluid] > 0)) return nullptr;
                const int fi = GetPhaseIndex(Assemblage, Phase_Names[phFluid]);
                return fi >= 0 ? &Assemblage.Data[static_cast<std::size_t>(fi)] : nullptr;
            };
            if (X2 * Stot < acc) {
                // Hardly any sulfide: all sulfur is sulfate, and the fluid's H2S becomes SO2.
                X2 = 0;
                S2_0 = 0;
                S6_0 = Stot;
                if (TAnalysis* fluid = heldFluid(); fluid && Vol(*fluid, vSminus) > 0) {
                    const double s = Vol(*fluid, vSminus);
                    Vol(*fluid, vSplus) += s;
                    Vol(*fluid, vH) -= Volatile_Hydrogen[vSminus] * s;
                    Vol(*fluid, vO) += FluidVolatile_Oxygen[vSplus] * s;
                    Vol(*fluid, vSminus) = 0;
                }
            } else if (X6 * Stot < acc) {
                // Hardly any sulfate: all sulfur is sulfide, and the fluid's SO2 becomes H2S.
                X2 = 1;
                S2_0 = Stot;
                S6_0 = 0;
                if (TAnalysis* fluid = heldFluid(); fluid && Vol(*fluid, vSplus) > 0) {
                    const double s = Vol(*fluid, vSplus);
                    Vol(*fluid, vSminus) += s;
                    Vol(*fluid, vH) += Volatile_Hydrogen[vSminus] * s;
                    Vol(*fluid, vO) -= FluidVolatile_Oxygen[vSplus] * s;
                    Vol(*fluid, vSplus) = 0;
                }
            }
            const double k = Init ? 4.0 : n / 20.0 + 4.0;
            Vol(melt, vSminus) = S2_0 + (X2 * Stot - S2_0) / k;
            Vol(melt, vSplus) = Stot - Vol(melt, vSminus);
            if (Calc_Param.fugacity.Fe3_separate && !Init) {
                // Sulfate formed oxidises iron: 8 Fe2+ per S turned from S2- into S6+.
                const double dS6 = Vol(melt, vSplus) - S6_0;
                melt.Val[oFe2O3] -= 8 * dS6;
                melt.Val[oFeO] += 8 * dS6;
            }
        }
        if (!meltAsSolved && !liquidus()) return;
        Feratio_Calc(Assemblage, Calc_Param, Calc_Param.fugacity.Fe3Fo ? RawModelT[i] : Temperature[i]);
        ++n;
        const TAnalysis& now = Assemblage.Data[static_cast<std::size_t>(MeltIndexIn(Assemblage))];
        ironSettled = std::fabs(Fe0 - now.Val[oFe2O3]) < acc;
        sulfideSettled = std::fabs(S2_0 - Vol(now, vSminus)) < acc;
        converged = ironSettled && sulfideSettled && std::fabs(S6_0 - Vol(now, vSplus)) < acc;
    } while (!converged && n < RedoxMaxPasses);

    const int mi = MeltIndexIn(Assemblage);
    if (!converged) Quiet = false;
    if (DeveloperMode && !converged) {
        const TAnalysis& melt = Assemblage.Data[static_cast<std::size_t>(mi)];
        const std::string meltShare = FormatFixed(per_eq[0] * 100, 7, 4);
        NewLine = "Could not determine the exact melt oxidation state for calculating temperature in " +
                  std::to_string(n) + " cycles. T = " + FormatFixed(Temperature[i] - 273.15, 7, 2) + " for " +
                  std::string(Phase_Names[i]) + ".";
        if (!ironSettled)
            NewLine += " Fe3+ uncertainty = " + FormatFixed((Fe0 - melt.Val[oFe2O3]) * Cation_AtWt[oFe2O3], 8, 6) +
                       " wt.%; Melt = " + meltShare + " %.";
        if (!sulfideSettled)
            NewLine += " S2- uncertainty = " +
                       FormatFixed((S2_0 - Vol(melt, vSminus)) * Volatile_AtWt[vSminus] * 10000, 8, 6) +
                       " wt.ppm; Melt = " + meltShare + " %.";
        AddLineToDebugOutput();
    }
    Conversions().Calculate_O_atomic(Assemblage.Data[static_cast<std::size_t>(mi)], "getFe2Fe3_S6", 0, true);
    liquidus();
}

// ---- the liquidus mineral ----------------------------------------------------------

void TFracThread::Tmax(bool Init) {
    const int mi = MeltIndexIn(Current_Assemblage);
    // Each mineral's redox loop starts from the melt as found. A shortcut (see
    // TFracShortcuts) keeps and puts back its numbers only.
    const TAnalysis& start = Current_Assemblage.Data[static_cast<std::size_t>(mi)];
    const bool numbersOnly = ShortcutsOn();
    const TMeltNumbers N0(start);
    std::unique_ptr<const TAnalysis> M0;
    if (!numbersOnly) M0 = std::make_unique<const TAnalysis>(start);
    // Whether the melt's trace elements are all +0.0 after the last redox
    // call, when that call knew it (a shortcut; see TFracShortcuts).
    int tracesAbsentAfter = -1;
    // Neither is left set for a later call, however Tmax ends.
    struct TClearTraceHints {
        TFracShortcuts& s;
        ~TClearTraceHints() { s.tracesAbsentBefore = s.tracesAbsentAfter = -1; }
    } clearTraceHints{Shortcuts};
    FillByStores(Temperature, 0.0);
    FillByStores(RawModelT, 0.0);
    FillByStores(LiquidusNotFound, false);
    double best = -10000;
    double FeBest = 0, S2Best = 0;
    bool found = false;
    bool anyEvaluated = false;
    bool meltChanged = false;  // the melt is M0 until a redox loop has run on it
    for (int i = 1; i <= MineralsNo; ++i) {
        if (IsSaturationPhase(i)) continue;
        if (meltChanged) {
            TAnalysis& melt = Current_Assemblage.Data[static_cast<std::size_t>(MeltIndexIn(Current_Assemblage))];
            if (numbersOnly)
                N0.PutBack(melt, tracesAbsentAfter);
            else
                melt = *M0;
        }
        meltChanged = false;
        if (!MineralHasModel[i]) continue;
        meltChanged = true;
        // The melt's trace elements are those of N0 here, put back or not yet changed.
        if (numbersOnly) Shortcuts.tracesAbsentBefore = N0.TracesAbsent ? 1 : 0;
        Shortcuts.tracesAbsentAfter = -1;
        GetFe2Fe3_S6(Current_Assemblage, i, Init);
        tracesAbsentAfter = numbersOnly ? Shortcuts.tracesAbsentAfter : -1;
        Shortcuts.tracesAbsentBefore = Shortcuts.tracesAbsentAfter = -1;
        if (!MineralHasModel[i]) continue;
        anyEvaluated = true;
        if (Temperature[i] > best) {
            const TAnalysis& melt = Current_Assemblage.Data[static_cast<std::size_t>(MeltIndexIn(Current_Assemblage))];
            CurrentMineralNumber = i;
            best = Temperature[i];
            FeBest = melt.Val[oFe2O3];
            S2Best = Vol(melt, vSminus);
            found = true;
        }
    }
    if (!found) {
        // Without a mineral there is no liquidus; a liquidus that is not a
        // number for every mineral cannot choose one either.
        if (!anyEvaluated) throw ENoMineralsLeft();
        RaiseFatalError(std::string("No liquidus temperature could be calculated for the melt of ") +
                        Current_Assemblage.Name + ". Called from Tmax." + CR + "Calculation aborted.");
    }

    // A liquidus mineral whose model found no liquidus would crystallise at the
    // bound of the model's bracket (far below any melt): the melt has run out of
    // what that mineral needs, and the analysis stops here.
    if (LiquidusNotFound[CurrentMineralNumber]) RaiseNoLiquidus(CurrentMineralNumber);

    TAnalysis& melt = Current_Assemblage.Data[static_cast<std::size_t>(MeltIndexIn(Current_Assemblage))];
    const double FeTotal = melt.Val[oFe2O3] + melt.Val[oFeO];
    melt.Val[oFe2O3] = FeBest;
    melt.Val[oFeO] = FeTotal - FeBest;
    const double STotal = Vol(melt, vSminus) + Vol(melt, vSplus);
    Vol(melt, vSminus) = S2Best;
    Vol(melt, vSplus) = STotal - S2Best;
    Conversions().Calculate_O_atomic(melt, Init ? "Tmax_Init" : "Tmax", 0, true);
    get_LgfO2(melt, Temperature[CurrentMineralNumber]);
}

// ---- lg fO2 of the melt ------------------------------------------------------------

void TFracThread::get_LgfO2(const TAnalysis& Melt, double T) {
    const double P = Current_Assemblage.Parameters.pressure.value;
    const TFugacity_control& f = Calc_Param.fugacity;
    if (f.buffer) {
        if (!f.NBuf)
            RaiseFatalError(std::string("No oxygen buffer is chosen for the melt. Called from FracThread.get_LgfO2") +
                            CR + "Calculation aborted.");
        Current_LgfO2 = f.NBuf->getLgfO2FromBuffer(f.BufShift, T, P);
    } else {
        if (Melt.Val[oFe2O3] <= 0 || Melt.Val[oFeO] <= 0)
            RaiseFatalError(std::string("Concentrations of either FeO or Fe2O3 are 0. Oxidation state cannot be "
                                        "calculated. Called from FracThread.get_LgfO2") +
                            CR + "Calculation aborted.");
        TOxidationState& redox = OxidationEngine();
        redox.SumFO2Calc(Melt, Calc_Param);
        Current_LgfO2 = redox.FO2Calc(Melt, T, Calc_Param, P);
    }
    // An unknown buffer name would leave the reports without a reference: say so.
    if (!ReferenceBufferModel) ReferenceBufferModel = FindBuffer(Calc_Options.ReferenceBuffer);
    const TBufferModel* reference = ReferenceBufferModel;
    if (!reference)
        RaiseFatalError("The reference oxygen buffer \"" + Calc_Options.ReferenceBuffer +
                        "\" is not known. Called from FracThread.get_LgfO2" + CR + "Calculation aborted.");
    if (!QFMBufferModel) QFMBufferModel = FindBuffer(QFMBufferName);
    const TBufferModel* qfm = QFMBufferModel;
    if (!qfm)
        RaiseFatalError(std::string("The oxygen buffer \"QFM\" is not known. Called from FracThread.get_LgfO2") +
                        CR + "Calculation aborted.");
    dNNO = Current_LgfO2 - reference->getLgfO2FromBuffer(0, T, P);
    dQFM = Current_LgfO2 - qfm->getLgfO2FromBuffer(0, T, P);
}

// ---- composition of the phase that crystallises or saturates ----------------------

bool TFracThread::GetPhaseComposition(TAssemblage& Assemblage, int i, double& Param) {
    const bool kdOlivine = i == phOlivine && Calc_Param.OlivModels.use_Kd_olivine;
    std::unique_ptr<TModelOlivine_Kd> kdModel;
    TModel* called = nullptr;
    if (kdOlivine) {
        kdModel = std::make_unique<TModelOlivine_Kd>();
        called = kdModel.get();
    } else {
        called = &RequireMineralModel(i, "GetPhaseComposition");
    }
    TModel& model = *called;
    const int CMN = CurrentMineralNumber;
    try {
        if (kdOlivine) {
            model.Get_Mineral_Composition(Assemblage, Temperature[phOlivine], Param);
        } else if (i == phFluid) {
            const bool ok =
                model.get_Melt_Volatiles_at_Sat(Assemblage, Temperature[CMN], per_eq[0], per_eq[phFluid], 1);
            if (!ok) return false;
            if (per_eq[phFluid] > 0) {
                // The fluid's CO2 number; a fluid without C and H has none.
                const TAnalysis fluid = GetPhaseAnalysis(Assemblage, Phase_Names[phFluid]);
                const double C = Vol(fluid, vCplus);
                const double H = Conversions().getH_for_H2O(fluid, Phase_Names[phMelt]);
                const double d = C + 0.5 * H;
                Param = d != 0 ? C / d : 0.0;
            }
        } else if (IsSaturationPhase(i)) {
            model.Get_Mineral_Composition(Assemblage, Temperature[CMN], Param);
        } else {
            model.Get_Mineral_Composition(Assemblage, RawModelT[i], Param);
        }
    } catch (const EModelError_GetComposition&) {
        ++CompositionExclusions;
        ExcludeMineral(i, model, Temperature[i], RawModelT[i]);
        return false;
    }
    // A mineral composition with a negative component is no composition: the
    // model failed to give one.
    if (!IsSaturationPhase(i)) {
        const int k = GetPhaseIndex(Assemblage, Phase_Names[i]);
        const std::string negative =
            k >= 0 ? FirstNegativeMajor(Assemblage.Data[static_cast<std::size_t>(k)]) : std::string();
        if (!negative.empty()) {
            if (!model.Error_Message.empty()) {
                NewLine = model.Error_Message;
                AddLineToDebugOutput();
                ++CompositionNotes;
            }
            model.Error_Message = "The model \"" + model.name + "\" gives " + std::string(Phase_Names[i]) +
                                  " a negative " + negative + " content at T = " +
                                  FormatFixed(Temperature[i] - 273.15, 6, 1) + " C. " + std::string(Phase_Names[i]) +
                                  " is excluded from the calculations";
            ++CompositionExclusions;
            ExcludeMineral(i, model, Temperature[i], RawModelT[i]);
            return false;
        }
    }
    if (!model.Error_Message.empty()) {
        NewLine = model.Error_Message;
        AddLineToDebugOutput();
        ++CompositionNotes;
        model.Error_Message.clear();
    }
    return true;
}

}  // namespace klv
