/*
 * Finds how much of a trace element plagioclase or olivine takes up beside the melt. A get_Trace
 * call looks up the melt and mineral entries, reads the run's mass shares, returns the mineral's
 * previous content to its host cations, works out a partition coefficient, and stores the
 * mass-balanced content while raising the caller's anion sum. The shares come through a per-thread
 * pointer, which a crystallisation run has to set before the calls. The Blundy & Wood and Kinzler
 * models check that the run's options name them; the Beattie and Koshlyakova models compute
 * without that test.
 */
#include "models/minerals/trace_models.h"

#include <cmath>
#include <string>

#include "core/assemblage.h"
#include "core/mole_conversions.h"
#include "core/number_utils.h"
#include "core/program_state.h"
#include "models/minerals/trace_models_frame.h"

namespace klv {

// The pointer only borrows the table, so the table must outlive the TScopedTraceRun that publishes
// it. Each thread starts with null and so gets the shares 0 and 1 from RunShares.
thread_local const TMineralsNo0Double* TraceRun_per_eq = nullptr;

// ---- the common frame ------------------------------------------------------------------------

namespace trace_frame {

int SymbolIndex(std::string_view Symbol) {
    // Positions count from 1, which leaves 0 free to mean "not found".
    for (int t = 1; t <= TracesNo; ++t)
        if (Trace_Symbols[t] == Symbol) return t;
    return 0;
}

void SetUpTraceModel(TModel& Model, std::string_view Name, std::string_view ShortName, int Phase) {
    Model.name = Name;
    Model.nameShort = ShortName;
    Model.trace_allow = true;
    Model.Phases[Phase] = true;
}

// Expects a symbol that Trace_Symbols holds, because the position found is used at once to mark
// the model element.
int ModelTrace(TModel& Model, std::string_view Symbol) {
    const int t = SymbolIndex(Symbol);
    Model.Traces_Set[ModelElementOfTrace(t)] = true;
    return t;
}

TShares RunShares(int Phase, double calc_step) {
    // The step moves mass from the melt to the phase, so the sum of the shares stays the same:
    // with 0.10 of the phase, 0.90 of melt and a step of 0.01 the result is 0.11 and 0.89.
    if (TraceRun_per_eq != nullptr)
        return {(*TraceRun_per_eq)[Phase] + calc_step, (*TraceRun_per_eq)[phMelt] - calc_step};
    return {0.0, 1.0};
}

double MassBalance(double bulk, const TShares& F, double D) {
    // Written as a negated test so that a NaN coefficient also gives 0; it also keeps the division
    // by D below away from zero.
    if (!(D > 0)) return 0.0;
    // With bulk 100, F_ph 0.2, F_m 0.8 and D 2 the phase gets 100 / (0.2 + 0.4) = 166.7 and the
    // melt keeps half of that, 83.3; 0.2 x 166.7 + 0.8 x 83.3 gives back 100.
    return bulk * (F.ph + F.m) / (F.ph + F.m / D);
}

// Both indices are written even when the result is false, so a caller may use them only after
// true. A success leaves any older Error_Message in place.
bool FindEntries(TModel& Model, TAssemblage& Assemblage, int Phase, int& MeltIndex, int& PhaseIndex) {
    MeltIndex = GetPhaseIndex(Assemblage, Phase_Names[phMelt]);
    PhaseIndex = GetPhaseIndex(Assemblage, Phase_Names[Phase]);
    if (MeltIndex >= 0 && PhaseIndex >= 0) return true;
    switch (Phase) {
        case phFluid: Model.Error_Message = "Melt and/or fluid do not exist in the assemblage"; break;
        default:
            std::string phase(Phase_Names[Phase]);
            // The cast to unsigned char is needed because tolower is undefined for negative char
            // values other than EOF.
            for (char& c : phase) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            Model.Error_Message = "Melt or " + phase + " does not exist in the assemblage";
            break;
    }
    return false;
}

bool MethodIs(const TModel& Model, int Phase, int Trace) {
    // The match is exact, including the blank that pads short names such as "Bl_Wo91 "; an option
    // stored without it would not select the model.
    return Calc_SetofMineralOptions[Phase].TraceCalcMethod[ModelElementOfTrace(Trace)] == Model.nameShort;
}

void GiveBackToOlivine(TAnalysis& Olivine, int Trace) {
    double& v = Olivine.Trace_elements[Trace].value;
    if (!(v > 0)) return;
    // The ratio is taken before either oxide changes, so the return leaves Mg/(Mg + Fe) as it was.
    // With MgO 45, FeO 5 and a content of 0.2, Mg gets 0.18 and Fe 0.02.
    const double mg = Olivine.Val[oMgO] / (Olivine.Val[oMgO] + Olivine.Val[oFeO]);
    Olivine.Val[oMgO] += v * mg;
    Olivine.Val[oFeO] += v * (1.0 - mg);
    // Clearing the content through the reference keeps a second call from returning the same atoms
    // twice.
    v = 0;
}

void GiveBackToHost(TAnalysis& Mineral, int Trace, int HostOxide) {
    double& v = Mineral.Trace_elements[Trace].value;
    if (!(v > 0)) return;
    Mineral.Val[HostOxide] += v;
    v = 0;
}

void StoreTrace(TAnalysis& Mineral, int Trace, double bulk, const TShares& F, double D, double& anion) {
    const double C = MassBalance(bulk, F, D);
    Mineral.Trace_elements[Trace].value = C;
    // The oxygen is added to what the caller has summed so far; nothing is reset here, so the
    // caller must start the sum itself.
    anion += C * Trace_Oxygen[Trace];
}

}  // namespace trace_frame

using namespace trace_frame;

namespace {

// Takes an index that FindEntries has accepted; the cast would turn -1 into a huge position.
TAnalysis& EntryAt(TAssemblage& Assemblage, int Index) { return Assemblage.Data[static_cast<std::size_t>(Index)]; }

// Covers the major oxides only, so callers that need the trace element in the total add it
// themselves.
double OxideSum(const TAnalysis& a) {
    double s = 0;
    for (int i = 1; i <= ElementsNo; ++i) s += a.Val[i];
    return s;
}

// Grams of one mole of each oxide's cation with its oxygen.
double OxideWeight(int i) { return Cation_AtWt[i] + Oxygen_per_Cation[i] * Oxygen_AtWt; }

}  // namespace

// ---- Blundy & Wood 1991 ----------------------------------------------------------------------

TModelTrace_Blundy_Wood1991::TModelTrace_Blundy_Wood1991() {
    SetUpTraceModel(*this, Name, ShortName, phPlagioclase);
    Sr = ModelTrace(*this, "Sr");
    Ba = ModelTrace(*this, "Ba");
}

void TModelTrace_Blundy_Wood1991::get_Trace(TAssemblage& Assemblage, double bulk, double T, double& anion,
                                            std::string_view element, double calc_step) {
    int im = -1, ip = -1;
    if (!FindEntries(*this, Assemblage, phPlagioclase, im, ip)) return;
    const TShares F = RunShares(phPlagioclase, calc_step);
    TAnalysis& plag = EntryAt(Assemblage, ip);

    constexpr double R = 8.314472;  // J/(mol K)
    // X_An is read before GiveBackToHost raises the Ca, so the Sr or Ba returned to Ca in this
    // call does not count as anorthite. At X_An 0.5 and 1473 K the two lines below give D_Sr of
    // about 3.0 and D_Ba of about 0.48.
    const double XAn = plag.Val[oCaO] / (plag.Val[oCaO] + plag.Val[oNa2O]);
    const double D_Sr = std::exp((26800.0 - 26700.0 * XAn) / (R * T));
    const double D_Ba = std::exp((10200.0 - 38200.0 * XAn) / (R * T));

    for (auto [el, D] : {std::pair{Sr, D_Sr}, std::pair{Ba, D_Ba}}) {
        // An element is handled only when it is both the one asked for and assigned to this model
        // in the options; otherwise the plagioclase and the anion sum stay untouched.
        if (!MethodIs(*this, phPlagioclase, el) || element != Trace_Symbols[el]) continue;
        GiveBackToHost(plag, el, oCaO);
        StoreTrace(plag, el, bulk, F, D, anion);
    }
}

// ---- Kinzler et al 1990 ----------------------------------------------------------------------

TModelTrace_Kinzler1990::TModelTrace_Kinzler1990() {
    SetUpTraceModel(*this, Name, ShortName, phOlivine);
    Ni = ModelTrace(*this, "Ni");
}

// Acts on olivine Ni whatever element it is called for.
void TModelTrace_Kinzler1990::get_Trace(TAssemblage& Assemblage, double bulk, double T, double& anion,
                                        std::string_view /*element*/, double calc_step) {
    int im = -1, io = -1;
    if (!FindEntries(*this, Assemblage, phOlivine, im, io)) return;
    // Without Ni in the melt the olivine keeps its content, and the division by the melt's Ni at
    // the end is never reached with zero.
    if (!(EntryAt(Assemblage, im).Trace_elements[Ni].value > 0)) return;
    const TShares F = RunShares(phOlivine, calc_step);
    // Ni of another method stays as that method gave it.
    if (!MethodIs(*this, phOlivine, Ni)) return;
    GiveBackToOlivine(EntryAt(Assemblage, io), Ni);

    // Melt components, as fractions of their sum.
    const TAnalysis melt = GetPhaseAnalysis(Assemblage, Phase_Names[phMelt]);
    const auto& x = melt.Val;
    double K = x[oK2O], Na = x[oNa2O], CaAl, Caex;
    // Ca pairs with the Al left over by Na and K, and any surplus goes to Caex. With Al2O3 15,
    // Na2O 3, K2O 1 and CaO 10 the Al allows 5.5, so CaAl is 5.5 and Caex 4.5; with CaO 4 all the
    // Ca fits and Caex is 0.
    if (!(x[oCaO] < (x[oAl2O3] - Na - K) / 2)) {
        CaAl = (x[oAl2O3] - Na - K) / 2;
        Caex = x[oCaO] - CaAl;
    } else {
        CaAl = x[oCaO];
        Caex = 0;
    }
    double FeT = x[oFe2O3] + x[oFeO], Mg = x[oMgO], Si = x[oSiO2], Ti = x[oTiO2];
    double NiM = melt.Trace_elements[Ni].value;
    const double sum = K + Na + CaAl + FeT + Mg + Caex + Si + Ti + NiM;
    // The sum includes Ni, so the nine fractions add up to 1 before they enter the interaction
    // terms.
    K /= sum, Na /= sum, CaAl /= sum, FeT /= sum, Mg /= sum, Caex /= sum, Si /= sum, Ti /= sum, NiM /= sum;

    // Free energy of the Ni exchange (J/mol): constant, then the Ni and Si
    // interaction terms, then the binary terms of the melt components.
    const double G = 13084 - 6.008 * T
                     // Ni interactions
                     - 1795951 * (K - 1.5 * K * NiM) - 91922 * (Na - 1.5 * Na * NiM) +
                     90694 * (CaAl - 1.5 * CaAl * NiM) - 2925 * (FeT - 1.5 * FeT * NiM) +
                     3248 * (Mg - 1.5 * Mg * NiM) + 88377 * (Caex - 1.5 * Caex * NiM) + 59129 * (Ti - 1.5 * Ti * NiM)
                     // Si interactions
                     - 2643166 * (0.5 * K - 1.5 * K * Si) - 156906 * (0.5 * Na - 1.5 * Na * Si) +
                     141548 * (0.5 * CaAl - 1.5 * CaAl * Si) - 13720 * (0.5 * FeT - 1.5 * FeT * Si) +
                     170869 * (0.5 * Caex - 1.5 * Caex * Si)
                     // binary terms
                     + 4316783 * K * Na + 2882611 * K * CaAl + 3674760 * K * FeT + 1907653 * K * Mg +
                     114716 * Na * FeT + 133978 * Na * Mg + 230068 * Na * Caex - 2321498 * Na * Ti -
                     150814 * CaAl * FeT - 154312 * CaAl * Mg - 228789 * CaAl * Caex - 159844 * Mg * Caex;
    const double XNi = (2.0 / 3.0) * NiM * std::sqrt(Si) * std::exp(G / T);

    // The olivine's Ni in atoms per 100 g.
    TAnalysis ol = GetPhaseAnalysis(Assemblage, Phase_Names[phOlivine]);
    TMoleConversions conv;
    // The conversion works on a local copy, so the assemblage's olivine keeps its atoms per 100 g.
    conv.atom_frac(ol);
    double h = XNi * (Trace_AtWt[Ni] + Oxygen_AtWt);
    // h is the weight that goes with one mole of cations, so 100 / h turns a cation fraction into
    // atoms per 100 g. With 2/3 Mg and 1/3 Si, h is about 46.9, and an XNi of 0.003 becomes about
    // 0.0064.
    for (int j = 1; j <= ElementsNo; ++j) h += ol.Val[j] * OxideWeight(j);
    TAnalysis& olivine = EntryAt(Assemblage, io);
    olivine.Trace_elements[Ni].value = XNi * 100 / h;

    // The olivine content written just above is provisional: it serves to form D in matching
    // units, and StoreTrace then replaces it with the mass-balance result.
    const double D = olivine.Trace_elements[Ni].value / EntryAt(Assemblage, im).Trace_elements[Ni].value;
    StoreTrace(olivine, Ni, bulk, F, D, anion);
}

// ---- Beattie 1991 ----------------------------------------------------------------------------

TModelTrace_Beattie1991::TModelTrace_Beattie1991() {
    SetUpTraceModel(*this, Name, ShortName, phOlivine);
    Ni = ModelTrace(*this, "Ni");
    Co = ModelTrace(*this, "Co");
}

void TModelTrace_Beattie1991::get_Trace(TAssemblage& Assemblage, double bulk, double /*T*/, double& anion,
                                        std::string_view element, double calc_step) {
    int im = -1, io = -1;
    if (!FindEntries(*this, Assemblage, phOlivine, im, io)) return;
    const TShares F = RunShares(phOlivine, calc_step);

    // D_x = A D_Mg + B
    struct Line {
        double A, B;
    };
    int el;
    Line line;
    if (element == Trace_Symbols[Ni]) {
        el = Ni;
        line = {3.346, -3.665};
    } else if (element == Trace_Symbols[Co]) {
        el = Co;
        line = {0.786, -0.385};
    } else {
        return;
    }

    const TAnalysis melt = GetPhaseAnalysis(Assemblage, Phase_Names[phMelt]);
    TAnalysis& olivine = EntryAt(Assemblage, io);
    const double meltC = melt.Trace_elements[el].value;
    if (el == Co && meltC < 0) return;
    if (olivine.Trace_elements[el].value >= 0 && (el == Co || meltC >= 0)) GiveBackToOlivine(olivine, el);

    const double t = OxideSum(melt) + meltC;
    // The olivine total is taken after the previous content has gone back to Mg and Fe, so D_Mg
    // sees the refilled Mg.
    const double w = OxideSum(olivine) + olivine.Trace_elements[el].value;
    const double D_Mg = (olivine.Val[oMgO] / w) / (melt.Val[oMgO] / t);
    // For D_Mg 5 this gives D_Ni 13.065 and D_Co 3.545. The Ni line falls below zero under a D_Mg
    // of about 1.095; with Ni in the melt D is then negative and MassBalance stores 0.
    const double D_x = line.A * D_Mg + line.B;
    const double X = D_x * meltC / t;
    double E = X * (Trace_AtWt[el] + Oxygen_AtWt);
    for (int j = 1; j <= ElementsNo; ++j) E += (olivine.Val[j] / w) * OxideWeight(j);
    // Same conversion as in the Kinzler model: E is the weight per mole of cations, and the value
    // stands only until StoreTrace overwrites it.
    olivine.Trace_elements[el].value = X * 100 / E;

    const double D = olivine.Trace_elements[el].value / EntryAt(Assemblage, im).Trace_elements[el].value;
    StoreTrace(olivine, el, bulk, F, D, anion);
}

// ---- Koshlyakova et al 2022 ------------------------------------------------------------------

namespace {
// Bounds the fixed-point loop, so that a case that does not settle still ends.
constexpr int KoshlyakovaMaxPasses = 21;
}

TModelTrace_Koshlyakova2022::TModelTrace_Koshlyakova2022() {
    SetUpTraceModel(*this, Name, ShortName, phOlivine);
    Ni = ModelTrace(*this, "Ni");
}

// Acts on olivine Ni whatever element it is called for.
void TModelTrace_Koshlyakova2022::get_Trace(TAssemblage& Assemblage, double bulk, double T, double& anion,
                                            std::string_view /*element*/, double calc_step) {
    int im = -1, io = -1;
    if (!FindEntries(*this, Assemblage, phOlivine, im, io)) return;
    const TShares F = RunShares(phOlivine, calc_step);
    GiveBackToOlivine(EntryAt(Assemblage, io), Ni);

    // Mole fractions of the melt's oxides (SiO2 on a one-oxygen basis) and Ni.
    TAnalysis melt = GetPhaseAnalysis(Assemblage, Phase_Names[phMelt]);
    TAnalysis ol = GetPhaseAnalysis(Assemblage, Phase_Names[phOlivine]);
    TMoleConversions conv;
    conv.atom_mol(melt.Val);
    conv.atom_mol(ol.Val);
    melt.Val[oSiO2] *= 2;
    const double S = OxideSum(melt) + melt.Trace_elements[Ni].value;
    for (int i = 1; i <= ElementsNo; ++i) melt.Val[i] /= S;
    const double NiM = melt.Trace_elements[Ni].value / S;
    const auto& x = melt.Val;
    // The divalent cations that share the site with Ni; the sum stays fixed during the iteration
    // while olNi varies.
    const double S_ol = ol.Val[oFeO] + ol.Val[oMnO] + ol.Val[oMgO] + ol.Val[oCaO];

    // A positive previous content has just been given back, so the iteration then starts from zero
    // Ni.
    double olNi = ol.Trace_elements[Ni].value;
    double prev = olNi;
    int passes = 0;
    do {
        prev = olNi;
        const double XMg = ol.Val[oMgO] / (S_ol + olNi);
        const double lnD = 3551 / T - 2.308 + 1.421 * x[oSiO2] - 1.368 * x[oNa2O] - 4.806 * x[oK2O] -
                           1.465 * x[oCaO] - 3.074 * x[oTiO2] - std::log(x[oMgO] / XMg);
        const double X = std::exp(lnD) * NiM;
        // Solves X = Ni / (S_ol + Ni) for Ni: with X 0.01 and S_ol 0.99 the result is 0.01. The
        // new Ni lowers XMg in the next pass, which is why the loop is needed.
        olNi = X * S_ol / (1 - X);
        ++passes;
    } while (!(std::fabs(prev - olNi) < Calc_Param.Fe3accuracy) && passes < KoshlyakovaMaxPasses);

    const double D = olNi > 0 ? olNi / EntryAt(Assemblage, im).Trace_elements[Ni].value : 0.0;
    StoreTrace(EntryAt(Assemblage, io), Ni, bulk, F, D, anion);
    if (passes == KoshlyakovaMaxPasses)
        Error_Message =
            "Could not determine the exact D_ol-melt for Ni (D_Ni) in 20 cycles. D_Ni value is approximated during "
            "this step. D_Ni uncertainty = " +
            FormatFixed(std::fabs(prev - olNi) * Trace_AtWt[Ni] * 10000, 5, 3) + " ppm";
}

// ---- the set ---------------------------------------------------------------------------------

void AddTraceModels(TSetOfModels& Set) {
    Set.emplace<TModelTrace_Blundy_Wood1991>();
    Set.emplace<TModelTrace_Kinzler1990>();
    Set.emplace<TModelTrace_Beattie1991>();
    Set.emplace<TModelTrace_Ding2023>();
    Set.emplace<TModelTrace_Koshlyakova2022>();
    Set.emplace<TModelTrace_Wood_Blundy1997>();
}

}  // namespace klv
