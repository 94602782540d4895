/*
 * Computes the composition of a sulfide for an assemblage by one of three models and stores it
 * there as the sulfide phase. Two of them read the last melt entry: one turns its FeO, Ni and Cu
 * into a sulfide in closed form, the other iterates on the sulfide's Fe with temperature-dependent
 * partition coefficients for six trace metals. The third writes a fixed FeS and needs no melt. The
 * models return Fe/(Fe + Ni), and the two that use the melt stop with a fatal error when it has no
 * FeO to offer.
 */
#include "models/minerals/sulfide.h"

#include <cmath>
#include <string>

#include "core/assemblage.h"
#include "core/checked_array.h"
#include "core/number_utils.h"
#include "core/program_state.h"
#include "models/minerals/fixed_stoichiometry.h"

namespace klv {

namespace {

constexpr int tV = 5, tCo = 6, tNi = 7, tCu = 8, tZn = 9, tPb = 41;

// Molar weights of FeS, FeO and of the sulfide of a trace metal (as many S
// per metal atom as its oxide has O).
double W_FeS() { return Cation_AtWt[oFeO] + Volatile_AtWt[vSminus]; }
double W_FeO() { return Cation_AtWt[oFeO] + Oxygen_per_Cation[oFeO] * Oxygen_AtWt; }
double W_TraceSulfide(int t) { return Trace_AtWt[t] + Volatile_AtWt[vSminus] * Trace_Oxygen[t]; }

// The melt the sulfide forms from: the last melt entry. An assemblage without
// melt cannot give a sulfide.
const TAnalysis& LastMelt(const TAssemblage& Assemblage) {
    const int k = GetPhaseIndex(Assemblage, Phase_Names[phMelt]);
    // A negative index means that no melt was found; the cast below would turn it into a huge
    // unsigned position, so it must be stopped here.
    if (k < 0) ThrowRangeError(k, 0, static_cast<long>(Assemblage.Data.size()) - 1);
    return Assemblage.Data[static_cast<std::size_t>(k)];
}

void SetUpSulfideModel(TModel& m, std::string_view name, std::string_view shortName) {
    m.name = name;
    m.nameShort = shortName;
    m.type_id = TModel_type::Sufide_Composition;
    m.Phases[phSulfide] = true;
    m.Majors_Set[FullElementOfOxide(oFeO)] = true;
    m.Majors_Set[FullElementOfVolatile(vSminus)] = true;
}

// A melt without FeO (after its sulfide sulfur) gives no sulfide by these laws.
void RequireMeltFeO(double FeO, const std::string& ModelName, const std::string& AssemblageName) {
    // Written as a positive test so that a NaN also falls through to the error; the callers go on
    // to divide by this FeO or take its logarithm.
    if (FeO > 0) return;
    RaiseFatalError("The melt of " + AssemblageName + " holds no FeO to form a sulfide with (FeO = " +
                    FloatToStr(FeO) + " wt%). Called from the sulfide model " + ModelName +
                    ".\rCalculation aborted");
}

// The Kiseeva iteration can end in NaN or infinity, for example when the argument of a logarithm
// is not positive. Such a result is fatal, while mere lack of convergence only leaves a message.
void RequireFiniteSulfide(const TAnalysis& s, const std::string& ModelName, const TAssemblage& Assemblage) {
    bool finite = std::isfinite(s.Val[oFeO]) && std::isfinite(s.Volatiles[vSminus].value) &&
                  std::isfinite(s.Volatiles[vO].value);
    for (int t = 1; t <= TracesNo; ++t) finite = finite && std::isfinite(s.Trace_elements[t].value);
    if (!finite)
        RaiseFatalError("The sulfide model " + ModelName + " gives no valid sulfide for the melt of " +
                        Assemblage.Name + ".\rCalculation aborted");
}

}  // namespace

// ---- O'Neill 2021 ------------------------------------------------------------------

TModelSulfide_ONeill2021::TModelSulfide_ONeill2021() {
    SetUpSulfideModel(*this, Name, ShortName);
    inUseDefault = true;
    trace_allow = true;
    Traces_Set[ModelElementOfTrace(tNi)] = true;
    Traces_Set[ModelElementOfTrace(tCu)] = true;
}

TModelSulfide_ONeill2021::TSulfide TModelSulfide_ONeill2021::SulfideOf(const TAnalysis& melt,
                                                                      const std::string& AssemblageName) const {
    const double FeO = melt.Val[oFeO] * W_FeO();                            // wt%
    const double Ni = melt.Trace_elements[tNi].value * Trace_AtWt[tNi] * 10000;  // ppm
    const double Cu = melt.Trace_elements[tCu].value * Trace_AtWt[tCu] * 10000;  // ppm
    RequireMeltFeO(FeO, name, AssemblageName);

    // Atomic ratios to Fe. With FeO = 8 wt%, Ni = 200 ppm and Cu = 100 ppm, rNi = 0.325 and rCu =
    // 0.3125, so xFe = 0.611, xNi = 0.198, xCu = 0.191, xS = 0.905 and FeN = 0.755.
    const double rNi = 0.013 * Ni / FeO;
    const double rCu = 0.025 * Cu / FeO;
    const double xFe = 1.0 / (1.0 + rNi + rCu);
    const double xNi = rNi * xFe;
    const double xCu = rCu * xFe;
    const double xS = xFe + xNi + xCu / 2.0;  // FeS, NiS, Cu2S
    // The x values are atoms per metal atom; k is 100 g over the weight of that formula unit,
    // which turns them into moles per 100 g.
    const double k = 100.0 / (xFe * Cation_AtWt[oFeO] + xNi * Trace_AtWt[tNi] + xCu * Trace_AtWt[tCu] +
                              xS * Volatile_AtWt[vSminus]);
    return {xFe * k, xS * k, xNi * k, xCu * k, xFe / (xFe + xNi)};
}

void TModelSulfide_ONeill2021::Get_Mineral_Composition(TAssemblage& Assemblage, double /*T*/, double& FeN) {
    TAnalysis s = NewAnalysis("", "");
    for (int i = 1; i <= ElementsNo; ++i) s.Und[i] = true;
    s.Und[oFeO] = false;

    // LastMelt returns a reference into this assemblage, so the sulfide is worked out in full
    // before anything is stored.
    const TSulfide sulfide = SulfideOf(LastMelt(Assemblage), Assemblage.Name);
    s.Val[oFeO] = sulfide.Fe;
    s.Volatiles[vSminus].value = sulfide.S;
    s.Trace_elements[tNi].value = sulfide.Ni;
    s.Trace_elements[tCu].value = sulfide.Cu;
    FeN = sulfide.FeN;

    s.Phase = Phase_Names[phSulfide];
    SetPhaseAnalysis(Assemblage, s, Phase_Names[phSulfide]);
}

// ---- Kiseeva & Wood 2015 ---------------------------------------------------------------

namespace {

// log D = a/T + b + cA A + cO theta LO + cN theta LN + cC theta LC, with
// A = log(FeO/xFe), theta = 1673/T, LO = log(1 - xO), LN = log(1 - xNi),
// LC = log(1 - xCu).
struct TKiseevaCoefficients {
    int trace;
    double a, b, cA, cO, cN, cC;
};
constexpr TKiseevaCoefficients KiseevaD[] = {
    //  el   a/T     b      A      LO     LN      LC
    {tNi, 3300, 1.869, -1.0, 0.0, -0.9, 0.0},
    {tCu, 4200, 0.7, -0.5, 2.2, 0.0, -1.03},
    {tCo, 1280, 1.964, -1.0, 0.6, -0.28, 0.0},
    {tZn, -990, 1.915, -1.0, -0.67, 0.69, -1.02},
    {tPb, 1260, 1.834, -1.0, 0.45, 0.0, 0.0},
    {tV, -2840, 2.524, -1.5, -5.34, 0.0, 0.0},
};

constexpr int KiseevaMaxCycles = 100;

}  // namespace

TModelSulfide_Kiseeva2015::TModelSulfide_Kiseeva2015() {
    SetUpSulfideModel(*this, Name, ShortName);
    trace_allow = true;
    for (int t : {tV, tCo, tNi, tCu, tZn, tPb}) Traces_Set[ModelElementOfTrace(t)] = true;
    Traces_Set[ModelElementOfVolatile(vO)] = true;
}

void TModelSulfide_Kiseeva2015::Get_Mineral_Composition(TAssemblage& Assemblage, double T, double& FeN) {
    Error_Message.clear();
    TAnalysis s = NewAnalysis("", "");
    for (int i = 1; i <= ElementsNo; ++i) s.Und[i] = true;
    s.Und[oFeO] = false;
    int n = 0;

    const TAnalysis& melt = LastMelt(Assemblage);
    auto meltTrace = [&](int t) { return melt.Trace_elements[t].value; };

    // Contents in moles per 100 g of sulfide, indexed by trace number.
    RArray<double, 1, TracesNo> c{};
    c[tNi] = meltTrace(tNi) > 0 ? 500 * meltTrace(tNi) : 0.0;
    c[tCu] = meltTrace(tCu) > 0 ? 500 * meltTrace(tCu) : 0.0;
    // Pure FeS would hold 100 / W_FeS moles of Fe; each guessed Ni or Cu atom takes the place of
    // one.
    double Fe = 100.0 / W_FeS() - c[tNi] - c[tCu];
    double FePrev = Fe;
    double O = 0, S = 0;

    // The melt's FeO (wt%) without the iron of its sulfide sulfur.
    const double FeO_m = (melt.Val[oFeO] - melt.Volatiles[vSminus].value) * W_FeO();
    RequireMeltFeO(FeO_m, name, Assemblage.Name);
    const double theta = 1673.0 / T;

    double dPrev = 0, delta = 0;
    while (true) {
        // Fe is the result of the last pass and FePrev the value that pass started from, so dPrev
        // is its change. Going on from their mean damps swings between passes.
        dPrev = std::fabs(FePrev - Fe);
        Fe = (Fe + FePrev) / 2.0;
        FePrev = Fe;

        const double tot = Fe + c[tNi] + c[tCu];
        const double xFe = Fe / tot, xNi = c[tNi] / tot, xCu = c[tCu] / tot;
        const double cO = FeO_m < 13 ? 0.97 : 0.92;
        // 0.24 FeO_m is the O in wt%, lowered by Ni. For FeO_m = 10 and xNi = 0 it is 2.4 wt%, or
        // 0.15 mol per 100 g.
        O = 0.24 * FeO_m / Volatile_AtWt[vO] * (1.0 - cO * xNi) * (1.0 - cO * xNi);
        const double xO = O / tot;

        const double A = std::log10(FeO_m / xFe);
        const double LO = std::log10(1.0 - xO), LN = std::log10(1.0 - xNi), LC = std::log10(1.0 - xCu);
        for (const TKiseevaCoefficients& k : KiseevaD) {
            // For Ni at T = 1673 K with FeO_m = 10, xFe near 1 and little Ni, logD = 1.97 + 1.87 -
            // 1 = 2.84, a D near 690 and of the same order as the 500 of the first guess.
            const double logD =
                k.a / T + k.b + k.cA * A + k.cO * theta * LO + k.cN * theta * LN + k.cC * theta * LC;
            c[k.trace] = meltTrace(k.trace) * std::pow(10.0, logD);
        }

        // M is the weight of everything but FeS: the O as FeO, and each trace metal with its S.
        double M = O * W_FeO();
        S = 0;
        for (const TKiseevaCoefficients& k : KiseevaD) {
            M += c[k.trace] * W_TraceSulfide(k.trace);
            S += c[k.trace] * Trace_Oxygen[k.trace];
        }
        if (n == 0 && M >= 100) {
            // The first guess of Ni and Cu can be far too high: cut them to leave 50 g of FeS.
            S = S - c[tNi] * 50 / M - (c[tCu] * 50 / M) / 2;
            c[tNi] = c[tNi] - c[tNi] * 50 / M;
            c[tCu] = c[tCu] - c[tCu] * 50 / M;
            M = 50;
        }
        // At more than 100 g no FeS would be left and Fe could turn negative, so all parts shrink
        // by one factor to 95 g; M = 190 gives f = 0.5. The cut above sets M to 50, so this acts
        // from the second pass on.
        if (M >= 100) {
            const double f = 95 / M;
            for (int t : {tNi, tCu, tCo, tZn, tV, tPb}) c[t] *= f;
            S *= f;
            O *= f;
            M = 95;
        }
        // One S per Fe of the FeS part; the Fe that goes with O carries none.
        Fe = (100 - M) / W_FeS() + O;
        S = S + Fe - O;

        ++n;
        delta = std::fabs(Fe - FePrev);
        // n is raised before the test, so up to 101 passes can run; a NaN delta never meets the
        // tolerance and runs to that limit.
        if (delta <= 10 * Calc_Param.MinCompParam_Accuracy || n > KiseevaMaxCycles) break;
    }

    // Reaching the limit, or a last change no smaller than the one before, only sets the message;
    // the result is still checked for finite values and stored.
    if (n > KiseevaMaxCycles || delta >= dPrev)
        Error_Message = "Could not solve for sulfide composition for the Kiseeva (2015) model. Cycles = " +
                        std::to_string(n) + " ." + " The composition is approximated at this step. dFe content = " +
                        FloatToStr(delta * Cation_AtWt[oFeO]) + " wt%";

    s.Val[oFeO] = Fe;
    s.Volatiles[vSminus].value = S;
    s.Volatiles[vO].value = O;
    for (int t : {tV, tCo, tNi, tCu, tZn, tPb}) s.Trace_elements[t].value = c[t];
    RequireFiniteSulfide(s, name, Assemblage);
    FeN = Fe / (Fe + c[tNi]);

    s.Phase = Phase_Names[phSulfide];
    SetPhaseAnalysis(Assemblage, s, Phase_Names[phSulfide]);
}

// ---- Fe sulfide ------------------------------------------------------------------------

TModelSulfide_FeS::TModelSulfide_FeS() { SetUpSulfideModel(*this, Name, ShortName); }

void TModelSulfide_FeS::Get_Mineral_Composition(TAssemblage& Assemblage, double /*T*/, double& FeN) {
    TAnalysis s = FixedPhase({{TSlot::Oxide, oFeO, 0.5}, {TSlot::Volatile, vSminus, 0.5}});
    s.Phase = Phase_Names[phSulfide];
    SetPhaseAnalysis(Assemblage, s, Phase_Names[phSulfide]);
    FeN = 1;
}

// ---- the set -------------------------------------------------------------------------------

TModelSulfide::TModelSulfide()
    : TSetOfModels(std::string(Phase_Names[phSulfide]), std::string(Phase_ShortNames[phSulfide])) {
    emplace<TModelSulfide_ONeill2021>();
    emplace<TModelSulfide_Kiseeva2015>();
    emplace<TModelSulfide_FeS>();
}

}  // namespace klv
