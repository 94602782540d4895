/*
 * Computes normative minerals for a rock analysis: cations are handed out to minerals in a fixed
 * order until they are used up. Compute_Norm runs the steps: Prepare builds the normalised working
 * copy Work and its reference Ref, LumpMinorCations merges minor cations into major hosts,
 * Allocate and AllocateCaAlTiFeMg form the minerals, and SetMineralWeights turns moles into
 * weights. Put and Plus record the minerals and keep SumFormed, which LogSumMismatch compares with
 * the atoms missing from Work relative to Ref. When silicon runs short, minerals already formed
 * give some back through the Adjust_ calls, limited by the res..._ reserves. One class serves two
 * schemes, with verma_ switching the differences.
 */
#include "engine/norm_models.h"

#include <cmath>
#include <span>

#include "core/assemblage.h"
#include "core/number_utils.h"
#include "core/program_state.h"
#include "core/window_link.h"

namespace klv {

// Held per thread, so a thread that wants traces and volatiles copied must set its own pointer.
// Null means no active elements: CopyActiveElements then leaves Work with its majors alone.
thread_local const TNormActiveElements* NormActiveElements = nullptr;

namespace {

constexpr double wO = Oxygen_AtWt;

// Weight of a major cation with its oxide oxygen.
constexpr double w(int cation) { return Cation_AtWt[cation] + wO * Oxygen_per_Cation[cation]; }

// FeO and Fe2O3 per iron cation.
constexpr double M2 = Cation_AtWt[oFeO] + Oxygen_per_Cation[oFeO] * Oxygen_AtWt;
// Counted per iron cation, so M3 is the weight of FeO1.5, half of an Fe2O3 formula. Atoms times M2
// or M3 therefore give oxide weight directly.
constexpr double M3 = Cation_AtWt[oFe2O3] + Oxygen_per_Cation[oFe2O3] * Oxygen_AtWt;

constexpr char CR = '\r';

// Indices run from 1, which leaves 0 free to mean "not found". The match is exact, so one-letter
// symbols must be given with their leading space, as in " V".
int TraceNo(std::string_view Symbol) {
    for (int i = 1; i <= TracesNo; ++i)
        if (Trace_Symbols[i] == Symbol) return i;
    return 0;
}

// Same convention as TraceNo: 1-based, 0 when the symbol is absent, and the padding counts, as in
// " H" and " F".
int VolatileNo(std::string_view Symbol) {
    for (int i = 1; i <= VolatilesNo; ++i)
        if (Volatile_Symbols[i] == Symbol) return i;
    return 0;
}

// Index 0 reads as an amount of 0, so an element absent from the tables simply adds nothing to a
// sum. SetTrace and Vol follow the same rule.
double Trace(const TAnalysis& A, int t) { return t > 0 ? A.Trace_elements[t].value : 0.0; }
void SetTrace(TAnalysis& A, int t, double v) {
    if (t > 0) A.Trace_elements[t].value = v;
}
double Vol(const TAnalysis& A, int v) { return v > 0 ? A.Volatiles[v].value : 0.0; }

}  // namespace

// ---- shared steps ------------------------------------------------------------------------

void TNormScheme::SetLists(const std::vector<std::string>& Names, const std::vector<std::string>& Formulas,
                           int Minerals) {
    // Minerals must equal the number of names: ResolveLines walks Norm_Min_List up to
    // Norm_Min_Numb, while NormResult is sized from the names.
    Norm_Min_Numb = Minerals;
    Norm_Min_List = Names;
    Formula_List = Formulas;
    NormResult.assign(Names.size(), TNORM_Mineral{});
    SetNormResultTo0();
}

// Reads from Ref and writes to Work, so Ref must already hold the input analysis. Numbers outside
// the tables are skipped. Volatiles are copied when at least two are listed; a single one is left
// out.
void TNormScheme::CopyActiveElements() {
    const TNormActiveElements* active = NormActiveElements;
    if (active == nullptr) return;
    for (int t : active->Traces)
        if (t >= 1 && t <= TracesNo) Work.Trace_elements[t] = Ref.Trace_elements[t];
    if (active->Volatiles.size() >= 2)
        for (int v : active->Volatiles)
            if (v >= 1 && v <= VolatilesNo) Work.Volatiles[v] = Ref.Volatiles[v];
}

// Goes from atoms to weights, scales the sum to 100 and goes back to atoms. Oxygen has to be
// worked out and corrected first, because it is part of the weight being scaled. Any change to the
// iron split or the anions alters that oxygen, which is why callers run this again afterwards.
void TNormScheme::Normalise(TAnalysis& A) {
    Conv.Calculate_O_atomic(A, caller_, 0, true);
    CorrectOxygen(A);
    Conv.atom_wt(A);
    Conv.sum100(A, "N/A", 0, Sum100_None);
    Conv.wt_atom(A);
}

// Finds the FeO share of the iron oxides from silica and alkalis by repeated substitution, at most
// five passes. A is changed in place, and Message is left alone when the loop ends before its
// fifth pass.
void SplitIronLeMaitre76(TAnalysis& A, bool Volcanic, const std::function<void(TAnalysis&)>& Normalise,
                         std::string& Message) {
    double& Fe3 = A.Val[oFe2O3];
    double& Fe2 = A.Val[oFeO];
    // The share is a - b * SiO2 - c * alkalis, in weight percent. A volcanic rock with 50 SiO2 and
    // 4 alkalis gets 0.93 - 0.21 - 0.088 = 0.632, so 63.2 % of the iron oxide weight becomes FeO.
    const double a = Volcanic ? 0.93 : 0.88;
    const double b = Volcanic ? 0.0042 : 0.0016;
    const double c = Volcanic ? 0.022 : 0.027;
    int k = 0;
    while (k < 5) {
        ++k;
        const double old = Fe2;
        // Changing the Fe2/Fe3 split changes the oxygen and so every weight percent the formula
        // reads. The analysis is therefore normalised anew in each pass before the share is
        // computed.
        Normalise(A);
        // W is the combined weight of both iron oxides. Dividing the two parts by M2 and M3
        // afterwards returns them to atoms and keeps the number of iron atoms consistent with
        // their oxide weights.
        const double W = Fe2 * M2 + Fe3 * M3;
        const double SiO2 = A.Val[oSiO2] * w(oSiO2);
        const double alkalis = A.Val[oNa2O] * w(oNa2O) + A.Val[oK2O] * w(oK2O);
        const double FeO = W * (a - b * SiO2 - c * alkalis);
        Fe2 = FeO / M2;
        Fe3 = (W - FeO) / M3;
        if (std::fabs(old - Fe2) < Calc_Param.Fe3accuracy) break;
    }
    if (k == 5) {
        Message = std::string("Could not determine Fe2+/Fe_total ratio following Le Maitre 1976 - ") +
                  (Volcanic ? "volcanic" : "plutonic") + ". Sample " + A.Name + "." + CR +
                  "The chosen ratio is: " + FormatFixed(Fe2 / (Fe2 + Fe3), 6, 4);
    }
}

// Applies the first option that is set, so the order of the tests decides when several are on.
// With none set the iron stays as analysed. Problems are reported through the message, and Prepare
// decides from its first word whether to stop.
void TNormScheme::SetNormFeRatio(std::string& Method_ErrorMessage) {
    const TNorm_Parameters& p = Calc_Param.Norm;
    double& Fe3 = Work.Val[oFe2O3];
    double& Fe2 = Work.Val[oFeO];
    if (p.norm_Fe_ratio) {
        const double T = Fe2 + Fe3;
        // Total iron atoms are kept: with T = 0.1 and a constant of 0.15, Fe3 becomes 0.015 and
        // Fe2 0.085.
        Fe3 = T * p.norm_Fe3_FeTot_const;
        Fe2 = T - Fe3;
    } else if (p.norm_fe3_0) {
        Fe2 += Fe3;
        Fe3 = 0;
    } else if (p.norm_fe3_separate) {
        // as analysed
    } else if (p.norm_fe3_Middlemost89) {
        // The lookup can fail in three ways, no set of diagrams, no diagram of that name, or one
        // of another type, and each ends as nullptr here.
        auto* diagram = ClassifDiagramModels
                            ? dynamic_cast<TClassif_DiagramModel*>(ClassifDiagramModels->getByName("TAS Middlemost 1989"))
                            : nullptr;
        if (diagram == nullptr) {
            // The leading "The" matters: Prepare takes a message that begins so as a reason to
            // abort.
            Method_ErrorMessage = "The diagram TAS Middlemost 1989 is not available";
            return;
        }
        double ratio = 0;
        std::string field, text;
        if (diagram->Get_DoubleParameter(Work, ratio, field, text)) {
            const double T = Fe2 + Fe3;
            // The ratio is Fe2O3/FeO by weight, so Fe3/Fe2 in atoms is ratio * M2 / M3, and this
            // line is that relation solved for Fe3. With a ratio of 0.5, M3 / (0.5 * M2) is about
            // 2.22 and Fe3 gets about 0.31 of T.
            Fe3 = T / (M3 / (ratio * M2) + 1);
            Fe2 = T - Fe3;
            // A text starting with "Could" is passed on as a warning; the ratio is still used and
            // the calculation goes on.
            if (text.starts_with("Could")) Method_ErrorMessage = text;
        } else {
            Method_ErrorMessage = text;
        }
    } else if (p.norm_fe3_LeMaitre76_v || p.norm_fe3_LeMaitre76_p) {
        SplitIronLeMaitre76(Work, p.norm_fe3_LeMaitre76_v, [this](TAnalysis& A) { Normalise(A); },
                            Method_ErrorMessage);
    }
}

// Rebuilds all per-sample state and must run before any mineral is formed. The caller's
// Composition is overwritten with the normalised analysis, including the new iron and sulfur
// split. With CopyActive false, traces and volatiles of the input do not reach Work.
void TNormScheme::Prepare(TAnalysis& Composition, std::string& Method_ErrorMessage, bool CopyActive) {
    SetNormResultTo0();
    SumFormed = 0;
    Method_ErrorMessage.clear();
    Work = NewAnalysis("", "");
    for (int i = 1; i <= ElementsNo; ++i) Work.Val[i] = Composition.Val[i];
    // For the moment Ref holds the raw input, because CopyActiveElements takes its values from
    // there. It is replaced below by the prepared analysis.
    Ref = Composition;
    if (CopyActive) CopyActiveElements();
    Work.Name = Composition.Name;
    Work.Phase = Composition.Phase;
    // Sulfur and iron are split before the final Normalise, since both splits affect the oxygen
    // and with it the sum of 100.
    SplitSulfur(Work);
    SetNormFeRatio(Method_ErrorMessage);
    // Messages with another beginning, such as the "Could not determine" one, remain warnings for
    // the caller and do not stop the run.
    if (Method_ErrorMessage.starts_with("The")) {
        Method_ErrorMessage += ". Calculations aborted";
        RaiseFatalError(Method_ErrorMessage);
    }
    Normalise(Work);
    Composition = Work;
    // From here on Ref is the starting balance: whatever Work has less than Ref must have gone
    // into minerals.
    Ref = Work;
}

// Turns Fe2 into the sum of both cations and gives it a mean atomic weight by mole fraction. With
// Fe2 = 0.02 and Mg = 0.06, MgN is 0.75. If both are zero, the weight and MgN keep their earlier
// values, which avoids a division by zero.
void TNormScheme::JoinMgToFe2(double FeMnWeight, double& FeMnMgWeight) {
    double& Fe2 = Work.Val[oFeO];
    double& Mg = Work.Val[oMgO];
    if (Mg + Fe2 > 0) {
        FeMnMgWeight = (FeMnWeight * Fe2 + Cation_AtWt[oMgO] * Mg) / (Mg + Fe2);
        MgN = Mg / (Mg + Fe2);
    }
    Fe2 += Mg;
    Mg = 0;
    // Ref gets the same move, so the two records still match element by element when their
    // difference is taken.
    Ref.Val[oFeO] += Ref.Val[oMgO];
    Ref.Val[oMgO] = 0;
}

// MolTotal counts the atoms taken from Work without oxygen, Mol the formula units. KAlSi3O8 on
// 0.01 K gives Mol 0.01 and MolTotal 0.05. The mineral's entry is overwritten while SumFormed
// grows, so a second Put on a filled line would break the balance; use Plus there. Line must be a
// valid index, not the -1 of ResolveLines.
void TNormScheme::Put(int Line, double MolTotal, double Mol) {
    TNORM_Mineral& m = NormResult[static_cast<std::size_t>(Line)];
    m.Mol_Total = MolTotal;
    m.Mol = Mol;
    SumFormed += MolTotal;
}

// For minerals that more than one step can form. Entries start at zero in Prepare, so it also
// works as the first entry for a line.
void TNormScheme::Plus(int Line, double MolTotal, double Mol) {
    TNORM_Mineral& m = NormResult[static_cast<std::size_t>(Line)];
    m.Mol_Total += MolTotal;
    m.Mol += Mol;
    SumFormed += MolTotal;
}

void TNormScheme::LogSumMismatch(std::string_view Label1, std::string_view Label2, std::string_view Label3) {
    if (!DeveloperMode) return;  // the check only writes to the developer log
    // Everything consumed so far, as the difference between Ref and Work. It holds because each
    // step lowers Work by the atoms it reports through Put or Plus.
    double used = 0;
    for (int i = 1; i <= ElementsNo; ++i) used += Ref.Val[i] - Work.Val[i];
    // Traces and volatiles take part only if this run counts them; for a classification copy
    // CountActive is false.
    if (CountActive && NormActiveElements != nullptr) {
        for (int v : NormActiveElements->Volatiles)
            if (v >= 1 && v <= VolatilesNo) used += Ref.Volatiles[v].value - Work.Volatiles[v].value;
        for (int t : NormActiveElements->Traces)
            if (t >= 1 && t <= TracesNo) used += Ref.Trace_elements[t].value - Work.Trace_elements[t].value;
    }
    // Two independent checks: the minerals added up anew against the running SumFormed, and the
    // atoms consumed against SumFormed. Differences up to 1e-10 pass as rounding.
    const double formedCalc = GetSumFormed_calc("All");
    const bool calcCounts = std::fabs(formedCalc - SumFormed) * 1e10 > 1;
    const bool usedCounts = std::fabs(used - SumFormed) * 1e10 > 1;
    if (!calcCounts && !usedCounts) return;
    std::string line = "After," + std::string(Label1) + ",";
    if (!Label2.empty()) line += std::string(Label2) + ",";
    if (!Label3.empty()) line += std::string(Label3) + ",";
    if (calcCounts) line += "Mismatch, between, SumFormed_calc -, SumFormed :," + FloatToStr(formedCalc - SumFormed) + ",";
    if (usedCounts) line += "Mismatch, between, SumUsed -, SumFormed :, " + FloatToStr(used - SumFormed);
    line += ", Model: ," + name + ", Sample: ," + Work.Name;
    AddDeveloperLogLine(line);
}

// The sample name is appended directly, so Text has to end with "Sample ". Callers have no return
// after this call and go on as if the amount sufficed, so they count on the fatal error ending the
// calculation.
void TNormScheme::Shortage(std::string_view Text) const {
    RaiseFatalError(std::string(Text) + Work.Name + ". Calculations Aborted.");
}

// ---- Le Maitre et al. 2002 and Verma et al. 2003 ----------------------------------------------

namespace {

// name, formula
const std::vector<std::pair<std::string, std::string>> LeMaitreMinerals = {
    {"Zircon", "ZrSiO4"},          {"Apatite_F", "Ca10P6O24F2"},    {"Fluorite", "CaF2"},
    {"Apatite_H", "Ca10P6O24(OH)2"}, {"Apatite", "Ca10P6O25"},      {"Halite", "NaCl"},
    {"Pyrite", "FeS2"},            {"Na Carbonate", "Na2CO3"},      {"Calcite", "CaCO3"},
    {"Magnesite", "MgCO3"},        {"Siderite", "FeCO3"},           {"Chromite", "FeCr2O4"},
    {"Ilmenite", "FeTiO3"},        {"Kspr", "KAlSi3O8"},            {"Leucite", "KAlSi2O6"},
    {"Kaliophilite", "KAlSiO4"},   {"K-silicate", "K2SiO3"},        {"Albite", "NaAlSi3O8"},
    {"Nepheline", "NaAlSiO4"},     {"Acmite", "NaFeSi2O6"},         {"Na-Silicate", "Na2SiO3"},
    {"Anorthite", "CaAl2Si2O8"},   {"Corundum", "Al2O3"},           {"Sphene", "CaTiSiO5"},
    {"Perovskite", "CaTiO3"},      {"Rutile", "TiO2"},              {"Magnetite", "FeFe2O4"},
    {"Hematite", "Fe2O3"},         {"Wollastonite", "CaSiO3"},      {"Larnite", "Ca2SiO4"},
    {"Quartz", "SiO2"},            {"Cpx", "Ca(MgFe)Si2O6"},        {"Opx", "(MgFe)SiO3"},
    {"Olivine", "(MgFe)2SiO4"},    {"MagnesioWustite", "(MgFe)O"}};

// Compared with the Le Maitre table this one has Thenardite but no Apatite_H, Magnesite or
// Siderite. Those lines resolve to -1 here, as Thenardite does in the other scheme, so steps that
// write them must be guarded by verma_. The names are lookup keys for ResolveLines and have to
// match its strings.
const std::vector<std::pair<std::string, std::string>> VermaMinerals = {
    {"Zircon", "ZrSiO4"},        {"Apatite_F", "Ca10P6O24F2"}, {"Fluorite", "CaF2"},
    {"Apatite", "Ca10P6O25"},    {"Halite", "NaCl"},           {"Thenardite", "Na2SO4"},
    {"Pyrite", "FeS2"},          {"Na Carbonate", "Na2CO3"},   {"Calcite", "CaCO3"},
    {"Chromite", "FeCr2O4"},     {"Ilmenite", "FeTiO3"},       {"Kspr", "KAlSi3O8"},
    {"Leucite", "KAlSi2O6"},     {"Kaliophilite", "KAlSiO4"},  {"K-silicate", "K2SiO3"},
    {"Albite", "NaAlSi3O8"},     {"Nepheline", "NaAlSiO4"},    {"Acmite", "NaFeSi2O6"},
    {"Na-Silicate", "Na2SiO3"},  {"Anorthite", "CaAl2Si2O8"},  {"Corundum", "Al2O3"},
    {"Sphene", "CaTiSiO5"},      {"Perovskite", "CaTiO3"},     {"Rutile", "TiO2"},
    {"Magnetite", "FeFe2O4"},    {"Hematite", "Fe2O3"},        {"Wollastonite", "CaSiO3"},
    {"Larnite", "Ca2SiO4"},      {"Quartz", "SiO2"},           {"Cpx", "Ca(MgFe)Si2O6"},
    {"Opx", "(MgFe)SiO3"},       {"Olivine", "(MgFe)2SiO4"},   {"MagnesioWustite", "(MgFe)O"}};

// Appends in table order, so index i in both lists belongs to the same mineral. The output vectors
// are expected to be empty.
void SplitLists(const std::vector<std::pair<std::string, std::string>>& Table, std::vector<std::string>& Names,
                std::vector<std::string>& Formulas) {
    for (const auto& [n, f] : Table) {
        Names.push_back(n);
        Formulas.push_back(f);
    }
}

}  // namespace

// Each symbol is resolved to an index once, here, and 0 marks an absent one. SetLists must come
// before ResolveLines, which searches the list it stores.
TNORM_LeMaitre02::TNORM_LeMaitre02() : TNormScheme("TNORM_LeMaitre02.Compute_Norm") {
    name = NormName_LeMaitre;
    nameShort = "LeMait02";
    inUseDefault = true;
    std::vector<std::string> names, formulas;
    SplitLists(LeMaitreMinerals, names, formulas);
    SetLists(names, formulas, 35);
    for (const char* s : {"Ni", "Co", "Sr", "Ba", "Rb", "Zr", " V"}) {
        const int i = TraceNo(s);
        if (i == 0) continue;
        Traces_Set[ModelElementOfTrace(i)] = true;
    }
    Ni = TraceNo("Ni"), Co = TraceNo("Co"), Sr = TraceNo("Sr"), Ba = TraceNo("Ba"), Rb = TraceNo("Rb");
    Zr = TraceNo("Zr"), V = TraceNo(" V");
    Traces_Set[ModelElementOfVolatile(vO)] = true;
    H = VolatileNo(" H"), C = VolatileNo("C+"), S2 = VolatileNo("S-"), Cl = VolatileNo("Cl"), F = VolatileNo(" F");
    S6 = VolatileNo("S+");
    for (int v : {H, C, S2, Cl, F, S6})
        if (v > 0) Traces_Set[ModelElementOfVolatile(v)] = true;
    ResolveLines();
}

// The tag selects the Verma variant of the same class: other mineral table, Cs and Li added to the
// traces, and sulfur split into two forms.
TNORM_LeMaitre02::TNORM_LeMaitre02(TVerma) : TNormScheme("TNORM_Verma_2003.Compute_Norm") {
    verma_ = true;
    name = NormName_Verma;
    nameShort = "Verma03 ";
    inUseDefault = false;
    std::vector<std::string> names, formulas;
    SplitLists(VermaMinerals, names, formulas);
    SetLists(names, formulas, 33);
    for (const char* s : {"Ni", "Co", "Sr", "Ba", "Rb", "Zr", " V", "Cs", "Li"}) {
        const int i = TraceNo(s);
        if (i > 0) Traces_Set[ModelElementOfTrace(i)] = true;
    }
    Ni = TraceNo("Ni"), Co = TraceNo("Co"), Sr = TraceNo("Sr"), Ba = TraceNo("Ba"), Rb = TraceNo("Rb");
    Zr = TraceNo("Zr"), V = TraceNo(" V"), Cs = TraceNo("Cs"), Li = TraceNo("Li");
    Traces_Set[ModelElementOfVolatile(vO)] = true;
    // With H at 0 the allocation works on a dummy for hydrogen, so no hydroxyl apatite can form in
    // this scheme.
    H = 0;
    C = VolatileNo("C+"), S2 = VolatileNo("S-"), Cl = VolatileNo("Cl"), F = VolatileNo(" F"), S6 = VolatileNo("S+");
    for (int v : {C, S2, Cl, F, S6})
        if (v > 0) Traces_Set[ModelElementOfVolatile(v)] = true;
    ResolveLines();
}

TNORM_Verma2003::TNORM_Verma2003() : TNORM_LeMaitre02(TVerma{}) {}

// Looks the minerals up by name once, so that the allocation can use plain indices. A name missing
// from the active table gives -1. The list is positional: its order has to follow the fields of
// TLines, or amounts would land on the wrong mineral.
void TNORM_LeMaitre02::ResolveLines() {
    auto at = [this](const char* n) {
        for (int i = 0; i < Norm_Min_Numb; ++i)
            if (Norm_Min_List[static_cast<std::size_t>(i)] == n) return i;
        return -1;
    };
    L = TLines{at("Zircon"),     at("Apatite_F"),   at("Fluorite"),   at("Apatite_H"),    at("Apatite"),
               at("Halite"),     at("Thenardite"),  at("Pyrite"),     at("Na Carbonate"), at("Calcite"),
               at("Magnesite"),  at("Siderite"),    at("Chromite"),   at("Ilmenite"),     at("Kspr"),
               at("Leucite"),    at("Kaliophilite"), at("K-silicate"), at("Albite"),      at("Nepheline"),
               at("Acmite"),     at("Na-Silicate"), at("Anorthite"),  at("Corundum"),     at("Sphene"),
               at("Perovskite"), at("Rutile"),      at("Magnetite"),  at("Hematite"),     at("Wollastonite"),
               at("Larnite"),    at("Quartz"),      at("Cpx"),        at("Opx"),          at("Olivine"),
               at("MagnesioWustite")};
}

// Called from Prepare before the iron split. The total sulfur is the same afterwards in both
// schemes.
void TNORM_LeMaitre02::SplitSulfur(TAnalysis& W) {
    double& sulfide = W.Volatiles[vSminus].value;
    double& sulfate = W.Volatiles[vSplus].value;
    if (!verma_) {
        // all sulfur as sulfide
        sulfide += sulfate;
        sulfate = 0;
        return;
    }
    if (sulfide + sulfate > 0) {
        const double T = sulfide + sulfate;
        // With 0.01 sulfur in total and a fraction of 0.2, 0.002 becomes sulfate for Thenardite
        // and 0.008 stays sulfide for Pyrite.
        sulfate = T * Calc_Param.Norm.norm_S6_Stot;
        sulfide = T - sulfate;
    }
}

// Works on atoms, so it has to run after the oxygen calculation and before the change to weights.
// A halogen has one negative charge and stands for half an oxygen: 0.02 of Cl plus F lowers O by
// 0.01. The sulfide term adds half an oxygen per atom.
void TNORM_LeMaitre02::CorrectOxygen(TAnalysis& A) const {
    double& O = A.Volatiles[vO].value;
    O = O - (Vol(A, Cl) + Vol(A, F)) / 2 + Vol(A, S2) / 2;
}

// Must run before LumpMinorCations, which replaces a weight only when its site is not empty.
void TNORM_LeMaitre02::ResetWeights() {
    // Each lump starts from its host, so that a sample without the lumped
    // cations never takes the weights of the sample before it.
    FeMnWeight = Cation_AtWt[oFeO];
    CaBaSrWeight = Cation_AtWt[oCaO];
    KRbWeight = Cation_AtWt[oK2O];
    Fe3VWeight = Cation_AtWt[oFe2O3];
    FeMnMgWeight = Cation_AtWt[oFeO];
    CrVWeight = Cation_AtWt[oCr2O3];
    NaLiWeight = Cation_AtWt[oNa2O];
}

// The order of the calls is fixed: lumping relies on Ref and Work being equal after Prepare,
// allocation on the lumped hosts, and the weights on the final moles. The object keeps the state
// of one sample, so the reserves and weights are reset for each call.
bool TNORM_LeMaitre02::Compute_Norm(TAnalysis& Composition, std::string& Method_ErrorMessage) {
    // A copy made by a classification diagram is normed on its majors alone.
    const bool clsf = !verma_ && Composition.Name.starts_with("Clsf");
    CountActive = !clsf;
    ResetWeights();
    resKspr_ = resLeucite_ = resAlbite_ = resSphene_ = resWo_ = resCpx_ = 0;
    Prepare(Composition, Method_ErrorMessage, !clsf);
    LumpMinorCations();
    Allocate(Composition);
    SetMineralWeights();
    return true;
}

// Adds minor cations to the major cation they replace and gives each host a mean atomic weight.
// Atom numbers are simply summed; the weights matter later, in SetMineralWeights. Zr is left out
// because it forms its own mineral.
void TNORM_LeMaitre02::LumpMinorCations() {
    auto lump = [this](TAnalysis& A) {
        double& Fe2 = A.Val[oFeO];
        double& Fe3 = A.Val[oFe2O3];
        double& Mn = A.Val[oMnO];
        const double ni = Trace(A, Ni), co = Trace(A, Co), v = Trace(A, V);
        if (!verma_) {
            if (Fe2 + Fe3 + Mn + co + ni + v > 0) {
                // In the Le Maitre scheme V goes with Fe3 if there is any, otherwise with the Fe2
                // site. With Fe3 = 0.01 and V = 0.001, Fe3 becomes 0.011 and its weight is ten
                // parts Fe to one part V.
                if (Fe3 > 0) {
                    Fe3VWeight = (Cation_AtWt[oFe2O3] * Fe3 + Trace_AtWt[V] * v) / (Fe3 + v);
                    Fe3 += v;
                    const double site = Fe2 + Mn + co + ni;
                    if (site > 0) {
                        FeMnWeight =
                            (Cation_AtWt[oFeO] * Fe2 + Cation_AtWt[oMnO] * Mn + Trace_AtWt[Ni] * ni + Trace_AtWt[Co] * co) /
                            site;
                        // MnN is the share of Mn on the site, taken before Mn is merged and
                        // cleared. It is left unchanged when there is no Mn.
                        if (Mn > 0) MnN = Mn / site;
                    }
                    Fe2 = site;
                } else {
                    const double site = Fe2 + Mn + co + ni + v;
                    FeMnWeight = (Cation_AtWt[oFeO] * Fe2 + Cation_AtWt[oMnO] * Mn + Trace_AtWt[Ni] * ni +
                                  Trace_AtWt[Co] * co + Trace_AtWt[V] * v) /
                                 site;
                    if (Mn > 0) MnN = Mn / site;
                    Fe2 = site;
                }
                SetTrace(A, V, 0);
            }
        } else {
            const double site = Fe2 + Mn + co + ni;
            if (site > 0) {
                FeMnWeight =
                    (Cation_AtWt[oFeO] * Fe2 + Cation_AtWt[oMnO] * Mn + Trace_AtWt[Ni] * ni + Trace_AtWt[Co] * co) / site;
                if (Mn > 0) MnN = Mn / site;
                Fe2 = site;
            }
        }
        // The atoms now sit in the host, so the sources are cleared to keep them from being
        // counted in two places.
        Mn = 0;
        SetTrace(A, Co, 0);
        SetTrace(A, Ni, 0);

        double& Ca = A.Val[oCaO];
        const double ba = Trace(A, Ba), sr = Trace(A, Sr);
        if (Ca + ba + sr > 0) {
            CaBaSrWeight = (Cation_AtWt[oCaO] * Ca + Trace_AtWt[Ba] * ba + Trace_AtWt[Sr] * sr) / (Ca + ba + sr);
            Ca += ba + sr;
        }
        SetTrace(A, Ba, 0);
        SetTrace(A, Sr, 0);

        double& K = A.Val[oK2O];
        const double rb = Trace(A, Rb), cs = verma_ ? Trace(A, Cs) : 0.0;
        if (K + rb + cs > 0) {
            KRbWeight = (Cation_AtWt[oK2O] * K + Trace_AtWt[Rb] * rb + (verma_ ? Trace_AtWt[Cs] * cs : 0.0)) /
                        (K + rb + cs);
            K += rb + cs;
        }
        SetTrace(A, Rb, 0);
        // What follows belongs to the Verma scheme alone: V joins Cr instead of iron, and Li joins
        // Na.
        if (!verma_) return;
        SetTrace(A, Cs, 0);

        double& Cr = A.Val[oCr2O3];
        if (Cr + v > 0) {
            CrVWeight = (Cation_AtWt[oCr2O3] * Cr + Trace_AtWt[V] * v) / (Cr + v);
            Cr += v;
        }
        SetTrace(A, V, 0);
        double& Na = A.Val[oNa2O];
        const double li = Trace(A, Li);
        if (Na + li > 0) {
            NaLiWeight = (Cation_AtWt[oNa2O] * Na + Trace_AtWt[Li] * li) / (Na + li);
            Na += li;
        }
        SetTrace(A, Li, 0);
    };
    // The reference copy equals the working copy here: the same lumping keeps
    // the balance exact. The weights and ratios are those of the working copy.
    const double mnN = MnN;
    lump(Ref);
    MnN = mnN;
    lump(Work);
}

// Consumes Work from zircon to Na-silicate and leaves the rest to AllocateCaAlTiFeMg. The order is
// part of the method: a mineral gets what the earlier ones left over. Composition is changed only
// where surplus hydrogen is dropped.
void TNORM_LeMaitre02::Allocate(TAnalysis& Composition) {
    TAnalysis& W = Work;
    double& Si = W.Val[oSiO2];
    double& Al = W.Val[oAl2O3];
    double& Fe2 = W.Val[oFeO];
    double& Mg = W.Val[oMgO];
    double& Ca = W.Val[oCaO];
    double& Na = W.Val[oNa2O];
    double& K = W.Val[oK2O];
    double& P = W.Val[oP2O5];
    double& Cr = W.Val[oCr2O3];
    double& Ti = W.Val[oTiO2];
    // The names below are references into Work, so changing one changes the balance. An element
    // without an index is bound to a local zero instead, which makes its step do nothing.
    double dummy = 0;
    double& zr = Zr > 0 ? W.Trace_elements[Zr].value : dummy;
    double dF = 0, dH = 0, dCl = 0, dS = 0, dS6 = 0, dC = 0;
    double& f = F > 0 ? W.Volatiles[F].value : dF;
    double& h = H > 0 ? W.Volatiles[H].value : dH;
    double& cl = Cl > 0 ? W.Volatiles[Cl].value : dCl;
    double& s = S2 > 0 ? W.Volatiles[S2].value : dS;
    double& s6 = S6 > 0 ? W.Volatiles[S6].value : dS6;
    double& c = C > 0 ? W.Volatiles[C].value : dC;

    // 1. Zircon
    if (zr > Si) Shortage("Not enough Si to bound Zr forming Zircon ZrSiO4. Sample ");
    if (zr > 0) {
        // The amount is copied first because zr refers to Work and is set to 0 before Put needs
        // it. The steps below follow the same pattern.
        const double n = zr;
        Si -= n;
        zr = 0;
        Put(L.Zircon, 2 * n, n);
        LogSumMismatch("Zircon");
    }
    // 2. Apatite_F and Fluorite
    if (f > 0) {
        if (Ca < f / 2) Shortage("Not enough Ca to bound F forming Apatite-F Ca10P6O24F2 or Fluorite CaF2. Sample ");
        // Fluorapatite takes Ca, P and F as 10 : 6 : 2, so F needs three times its amount of P.
        // Below that, P is the limit and the surplus F goes to fluorite.
        if (P < 3 * f) {
            const double p = P;
            // With P = 0.006 and F = 0.01, apatite takes 0.01 Ca and 0.002 F. The other 0.008 F
            // takes 0.004 Ca as fluorite.
            Ca -= 10 * p / 6;
            f -= 2 * p / 6;
            P = 0;
            Put(L.Apatite_F, p * 3.0000000000000004, p / 6);
            LogSumMismatch("Apatite_F");
            const double ff = f;
            Ca -= ff / 2;
            f = 0;
            Put(L.Fluorite, 1.5 * ff, ff / 2);
            LogSumMismatch("Fluorite");
        } else {
            const double ff = f;
            // Here F is the limit: it takes five times its amount of Ca and three times of P, nine
            // atoms per F in all. Remaining P is left for the other apatites.
            Ca -= 30 * ff / 6;
            P -= 3 * ff;
            f = 0;
            Put(L.Apatite_F, ff * 9.000000000000002, ff / 2);
            LogSumMismatch("Apatite_F");
        }
    }
    // 3. Phosphorus check
    if (Ca < 10 * P / 6)
        Shortage("Not enough Ca to bound P forming Apatite Ca10P6O25 / Ca10P6O24(OH)2. Sample ");
    // 4. Apatite_H (not in the Verma scheme)
    if (!verma_ && h > 0) {
        // Hydroxyl apatite also needs three P per H. With less P, part of the hydrogen has no
        // mineral to go to and is dropped from the analysis.
        if (P < 3 * h) {
            const double p = P;
            const double kept = 2 * p / 6;
            // Ref gets the reduced amount too, otherwise the dropped hydrogen would look consumed
            // without a mineral formed. With P = 0.006 just 0.002 H is kept; with no P, none.
            Ref.Volatiles[H].value = kept;
            h = kept;
            Composition.Volatiles[H].value = kept;
            // Dropping hydrogen changes the total, so the analysis handed back to the caller is
            // brought to 100 again.
            Normalise(Composition);
            Ca -= 10 * p / 6;
            P = 0;
            h = 0;
            Put(L.Apatite_H, p * 3.0000000000000004, p / 6);
            LogSumMismatch("Apatite_H");
        } else {
            const double hh = h;
            Ca -= 30 * hh / 6;
            P -= 3 * hh;
            h = 0;
            Put(L.Apatite_H, hh * 9.000000000000002, hh / 2);
            LogSumMismatch("Apatite_H");
        }
    }
    // 5. Apatite
    if (P > 0) {
        // Takes the phosphorus that found neither F nor H. Per P this is 10/6 Ca plus the P
        // itself, hence the factor 2.667.
        const double p = P;
        Ca -= 10 * p / 6;
        P = 0;
        Put(L.Apatite, p * 2.666666666666667, p / 6);
        LogSumMismatch("Apatite");
    }
    // 6. Halite
    if (cl > Na) Shortage("Not enough Na to bound Cl forming Halite NaCl. Sample ");
    if (cl > 0) {
        const double n = cl;
        Na -= n;
        cl = 0;
        Put(L.Halite, 2 * n, n);
        LogSumMismatch("Halite");
    }
    // Verma: the sulfate sulfur with sodium.
    if (verma_ && s6 > 0) {
        if (s6 > Na / 2) Shortage("Not enough Na to bound S6+ forming Thenardite Na2SO4. Sample ");
        // Two Na per sulfate sulfur, three counted atoms per formula unit; the check above
        // compares with Na / 2 for that reason.
        const double n = s6;
        Na -= 2 * n;
        s6 = 0;
        Put(L.Thenardite, 3 * n, n);
        LogSumMismatch("Thenardite");
    }
    // 7. Pyrite
    if (s > Fe2 / 2) Shortage("Not enough Fe to bound S forming Pyrite FeS2. Sample ");
    if (s > 0) {
        // FeS2 holds two S for one Fe, so the formula units are half the sulfur and 1.5 atoms are
        // counted per S.
        const double n = s;
        Fe2 -= n / 2;
        s = 0;
        Put(L.Pyrite, 1.5 * n, n / 2);
        LogSumMismatch("Pyrite");
    }
    // 8. Carbonates
    const TNorm_Parameters& np = Calc_Param.Norm;
    // With use_CO2 off, carbon stays in Work and no carbonate forms, which leaves Ca, Mg, Fe and
    // Na free for silicates.
    if (np.use_CO2 && c > 0) {
        if (!verma_) {
            // The check covers the whole chain of carbonates at once. Na counts half because
            // Na2CO3 needs two Na per C, and it counts only if that carbonate is enabled.
            const double limit = Ca + Mg + Fe2 + (np.use_Na2CO3 ? Na / 2 : 0.0);
            if (c > limit)
                Shortage("Not enough Ca, Mg, Fe (and Na) to bound C forming carbonates (Ca,Mg,Fe,Na)CO3. Sample ");
        } else {
            const double limit = Ca + (np.use_Na2CO3 ? Na / 2 : 0.0);
            if (c > limit) Shortage("Not enough Ca (and Na) to bound C forming carbonates (Ca,Na)CO3. Sample ");
        }
        if (np.use_Na2CO3) {
            if (c > Na / 2) {
                const double n = Na;
                c -= n / 2;
                Na = 0;
                Put(L.NaCarbonate, 1.5 * n, n / 2);
            } else {
                const double n = c;
                Na -= 2 * n;
                c = 0;
                Put(L.NaCarbonate, 3 * n, n);
            }
            LogSumMismatch("Na Carbonate");
        }
        // Binds cation and carbon one to one until either runs out. With C = 0.05, Ca = 0.03 and
        // Mg = 0.04, calcite takes 0.03 and magnesite 0.02. Once C is 0, a further call records 0.
        auto carbonate = [&](double& cation, int line, const char* label) {
            if (c > cation) {
                const double n = cation;
                c -= n;
                cation = 0;
                Put(line, 2 * n, n);
            } else {
                const double n = c;
                cation -= n;
                c = 0;
                Put(line, 2 * n, n);
            }
            LogSumMismatch(label);
        };
        carbonate(Ca, L.Calcite, "Calcite");
        if (!verma_) {
            carbonate(Mg, L.Magnesite, "Magnesite");
            // No comparison with Fe2 is needed: the limit test above ensures that the carbon left
            // after Na, Ca and Mg is no more than Fe2.
            const double n = c;
            Fe2 -= n;
            c = 0;
            Put(L.Siderite, 2 * n, n);
            LogSumMismatch("Siderite");
        }
    }
    // 9. Chromite
    if (Fe2 < Cr / 2) Shortage("Not enough Fe2+ (+ Mn, Ni, Co) to bound Cr forming Chromite (Ni,Co,Mn,Fe)Cr2O4. Sample ");
    if (Cr > 0) {
        // One Fe2 per two Cr, so half of the Cr is taken from Fe2. Fe2 already includes Mn, Ni and
        // Co after the lumping.
        const double n = Cr;
        Fe2 -= n / 2;
        Cr = 0;
        Put(L.Chromite, 1.5 * n, n / 2);
        LogSumMismatch("Chromite");
    }
    // 10. Ilmenite
    if (Ti >= 0) {
        // Whichever of Ti and Fe2 is smaller is used up. Left-over Ti goes on to sphene,
        // perovskite or rutile, left-over Fe2 to magnetite and the Fe-Mg silicates.
        if (Ti >= Fe2) {
            const double n = Fe2;
            Ti -= n;
            Fe2 = 0;
            Put(L.Ilmenite, 2 * n, n);
        } else {
            const double n = Ti;
            Fe2 -= n;
            Ti = 0;
            Put(L.Ilmenite, 2 * n, n);
        }
        LogSumMismatch("Ilmenite");
    }
    // The limiting one of two cations is taken from the other and set to 0.
    auto takeLimiting = [](double& X, double& Al_) {
        if (Al_ >= X) {
            Al_ -= X;
            X = 0;
        } else {
            X -= Al_;
            Al_ = 0;
        }
    };
    // 11. K minerals
    if (Si < K / 2) Shortage("Not enough Si to bound K forming K2SiO3. Sample ");
    {
        // n is the smaller of K and Al, the most K-Al silicate that can form. The branches go down
        // in silica: 3 Si per Kspr, 2 per leucite, 1 per kaliophilite.
        const double n = Al >= K ? K : Al;
        if (Si > 3 * K || Si > 3 * Al) {
            K -= n;
            Al -= n;
            Si -= 3 * n;
            Put(L.Kspr, 5 * n, n);
            LogSumMismatch("Kspr");
            // The reserves are silicon that can be won back later: one Si for each Kspr that
            // becomes leucite, and one more for each leucite that becomes kaliophilite. That is
            // why both are n here.
            resKspr_ = n;
            resLeucite_ = n;
        } else if (Si > 2 * K || Si > 2 * Al) {
            // Solves for a mix that uses exactly all Si. With n = 0.01 and Si = 0.026, leucite y
            // is 0.004 and Kspr x is 0.006, which needs 0.008 + 0.018 = 0.026 Si.
            const double y = 3 * n - Si;
            K -= y;
            Al -= y;
            Si -= 2 * y;
            Put(L.Leucite, 4 * y, y);
            LogSumMismatch("Leucite");
            const double x = n - y;
            takeLimiting(K, Al);
            Si = 0;
            Put(L.Kspr, 5 * x, x);
            LogSumMismatch("Kspr");
            resKspr_ = x;
            resLeucite_ = y;
        } else if (Si > K || Si > Al) {
            // The same idea one step lower. With n = 0.01 and Si = 0.014, kaliophilite m is 0.006
            // and leucite b is 0.004, using 0.006 + 0.008 Si.
            const double m = 2 * n - Si;
            K -= m;
            Al -= m;
            Si -= m;
            Put(L.Kaliophilite, 3 * m, m);
            LogSumMismatch("Kaliophilite");
            const double b = n - m;
            takeLimiting(K, Al);
            Si = 0;
            Put(L.Leucite, 4 * b, b);
            LogSumMismatch("Leucite");
            resKspr_ = 0;
            resLeucite_ = b;
        } else {
            // Some K goes without Al into K2SiO3, which needs half a Si per K. With K = 0.01 and
            // Si = 0.008, x is 0.006 kaliophilite and the other 0.004 K makes 0.002 K-silicate.
            const double x = 2 * Si - K;
            K -= x;
            Al -= x;
            Si -= x;
            Put(L.Kaliophilite, 3 * x, x);
            LogSumMismatch("Kaliophilite");
            const double r = K;
            K = 0;
            Si = 0;
            Put(L.Ksilicate, 1.5 * r, r / 2);
            LogSumMismatch("K-silicate");
            resKspr_ = 0;
            resLeucite_ = 0;
        }
        if (K > 0) {
            // K is left here when Al was the limit. It takes half its amount of Si without any Al.
            const double r = K;
            Si -= r / 2;
            K = 0;
            Plus(L.Ksilicate, 1.5 * r, r / 2);
            LogSumMismatch("K-silicate");
        }
    }
    // 12. Na minerals
    if (Na / 2 > resKspr_ + Si) Shortage("Not enough Si to bound Na forming Na2SiO3. Sample ");
    {
        // Na repeats the pattern of K with albite at 3 Si and nepheline at 1 Si. The Al used is
        // what the K minerals left.
        const double n = Al >= Na ? Na : Al;
        if (Si > 3 * Na || Si > 3 * Al) {
            Na -= n;
            Al -= n;
            Si -= 3 * n;
            Put(L.Albite, 5 * n, n);
            LogSumMismatch("Albite");
            // Albite turning into nepheline frees two Si, so the reserve is twice the albite.
            resAlbite_ = 2 * n;
        } else if (Si > Na || Si > Al) {
            // Splits n so that Si comes out at 0. With n = 0.02 and Si = 0.05, nepheline o is
            // 0.005 and albite m is 0.015, which needs 0.005 + 0.045 Si.
            const double o = 1.5 * n - Si / 2;
            Na -= o;
            Al -= o;
            Si -= o;
            Put(L.Nepheline, 3 * o, o);
            LogSumMismatch("Nepheline");
            const double m = n - o;
            takeLimiting(Na, Al);
            Si = 0;
            Put(L.Albite, 5 * m, m);
            LogSumMismatch("Albite");
            resAlbite_ = 2 * m;
        } else {
            resAlbite_ = 0;
            // Free Si cannot supply nepheline for all of n, so the Kspr reserve is drawn on. With
            // n = 0.02 and Si = 0.015, the missing 0.005 comes from the K minerals, and the
            // reserve shrinks by the same amount.
            if (Na <= resKspr_ + Si || Al <= resKspr_ + Si) {
                const double q = n;
                Adjust_K_phases(q - Si, SumFormed);
                resKspr_ -= q - Si;
                takeLimiting(Na, Al);
                Si = 0;
                Put(L.Nepheline, 3 * q, q);
                LogSumMismatch("Nepheline");
            } else {
                Si += resKspr_;
                Adjust_K_phases(resKspr_, SumFormed);
                // The Kspr reserve now stands for its leucite turning into
                // kaliophilite; the leucite reserve keeps only the rest of the
                // leucite, so the two never count the same leucite twice (a
                // Kspr formed on all of K had both at the Kspr's amount).
                resLeucite_ = NormResult[static_cast<std::size_t>(L.Leucite)].Mol - resKspr_;
                // Even the whole Kspr reserve is not enough, so part of the Na goes into Na2SiO3.
                // With Na = 0.02 and Si = 0.012 after the reserve is added, x is 0.004 nepheline
                // and 0.016 Na makes 0.008 Na-silicate.
                const double x = 2 * Si - Na;
                Na -= x;
                Al -= x;
                Si -= x;
                Put(L.Nepheline, 3 * x, x);
                LogSumMismatch("Nepheline");
                const double r = Na;
                Na = 0;
                Si = 0;
                Put(L.NaSilicate, 1.5 * r, r / 2);
                LogSumMismatch("Na-Silicate");
            }
        }
    }
    // 13. Acmite
    double& Fe3 = W.Val[oFe2O3];
    if (Na > 0 && Fe3 > 0 && Si > 0) {
        const double values[3] = {Na, Fe3, 2 * Si};
        double smallest = 0;
        int index = 0;
        ArrayExtremum(smallest, true, 0, index, std::span<const double>(values, 3));
        const double o = index == 2 ? Si : smallest;
        Na -= o;
        Fe3 -= o;
        Si -= 2 * o;
        Put(L.Acmite, 4 * o, o);
        LogSumMismatch("Acmite");
    }
    // 14. Na-Silicate
    if (Na > 0) {
        // Na beyond the Al and Fe3 available. Plus is used because the nepheline step may have put
        // Na-silicate on this line already.
        const double r = Na;
        Si -= r / 2;
        Na = 0;
        Plus(L.NaSilicate, 1.5 * r, r / 2);
        LogSumMismatch("Na-Silicate");
    }
    AllocateCaAlTiFeMg();
}

// Continues on what Allocate left in Work and relies on the reserves it set. Whenever silicon is
// taken from a reserve, the Adjust_ call and the lowering of the reserve belong together;
// otherwise the same silicon could be spent twice.
void TNORM_LeMaitre02::AllocateCaAlTiFeMg() {
    TAnalysis& W = Work;
    double& Si = W.Val[oSiO2];
    double& Al = W.Val[oAl2O3];
    double& Fe2 = W.Val[oFeO];
    double& Fe3 = W.Val[oFe2O3];
    double& Ca = W.Val[oCaO];
    double& Ti = W.Val[oTiO2];
    // From here Kspr, Leucite, Albite, Sphene, Wo and Cpx are the silica reserves.
    double& Kspr = resKspr_;
    double& Leucite = resLeucite_;
    double& Albite = resAlbite_;
    double& Sphene = resSphene_;
    double& Wo = resWo_;
    double& Cpx = resCpx_;
    const char* LarniteShort = "Not enough Si to bound Ca forming Larnite Ca2SiO4. Sample ";
    // Lowers Ca itself but not Al or Si, which the caller must reduce. For 0.02 Al it records 0.01
    // anorthite with 0.05 atoms and takes 0.01 Ca.
    auto an = [&](double alUsed) {  // Anorthite on Al (Ca > Al/2 branch)
        Put(L.Anorthite, 2.5 * alUsed, 2.5 * alUsed / 5);
        Ca -= alUsed / 2;
    };

    // 15. Anorthite with Corundum, Wollastonite or Larnite
    if (Ca <= Al / 2) {
        // Larnite needs the least silicon per Ca, one half. If even free Si and these reserves
        // cannot cover that, Ca has nowhere to go.
        if (Ca / 2 > Si + Kspr + Albite + Leucite) Shortage(LarniteShort);
        if (Si >= 2 * Ca) {
            const double n = Ca;
            Al -= 2 * n;
            Si -= 2 * n;
            Ca = 0;
            Put(L.Anorthite, 5 * n, n);
            LogSumMismatch("Anorthite");
        } else if (Si + Kspr + Albite >= 2 * Ca) {
            // Albite gives up its silicon first, and Kspr is touched only when albite is
            // exhausted. Albite is set to 0 last in the other branch, because k is computed from
            // it.
            if (Si + Albite >= 2 * Ca) {
                Adjust_Albite(2 * Ca - Si, SumFormed);
                Albite -= 2 * Ca - Si;
            } else {
                Adjust_Albite(Albite, SumFormed);
                const double k = 2 * Ca - Si - Albite;
                Kspr -= k;
                Adjust_K_phases(k, SumFormed);
                Albite = 0;
            }
            const double n = Ca;
            Al -= 2 * n;
            Si = 0;
            Ca = 0;
            Put(L.Anorthite, 5 * n, n);
            LogSumMismatch("Anorthite");
        } else {
            // All of Kspr and Albite is used up here, and s is the silicon that has to cover Ca.
            const double s = Si + Kspr + Albite;
            Adjust_K_phases(Kspr, SumFormed);
            Adjust_Albite(Albite, SumFormed);
            if (Ca <= s) {
                // Uses up Ca and s together. With Ca = 0.01 and s = 0.014, a is 0.004 anorthite
                // and wo is 0.006 wollastonite, needing 0.008 + 0.006 Si. The Al not taken becomes
                // corundum below.
                const double wo = 2 * Ca - s, a = s - Ca;
                Put(L.Anorthite, 5 * a, a);
                Put(L.Wollastonite, 2 * wo, wo);
                Al -= 2 * a;
                Si = 0;
                Ca = 0;
                LogSumMismatch("Anorthite", "Wollastonite");
                // Two wollastonite turn into one larnite and free one Si, so the reserve is half
                // the wollastonite.
                Wo = NormResult[L.Wollastonite].Mol / 2;
            } else if (s <= Ca / 2) {
                // Leucite supplies what is missing for making all Ca larnite; the check at the
                // start of this step guarantees that it can.
                const double k = Ca / 2 - s;
                Adjust_K_phases(k, SumFormed);
                Leucite -= k;
                const double mol = Ca / 2;
                Si = 0;
                Ca = 0;
                Put(L.Larnite, 3 * mol, mol);
                LogSumMismatch("Larnite");
                Wo = 0;
            } else {
                // Wollastonite and larnite share s. With Ca = 0.01 and s = 0.008, wo is 0.006 and
                // la is 0.002, which uses 0.006 + 0.004 Ca.
                const double wo = 2 * s - Ca, la = Ca - s;
                Put(L.Wollastonite, 2 * wo, wo);
                Put(L.Larnite, 3 * la, la);
                Si = 0;
                Ca = 0;
                LogSumMismatch("Wollastonite", "Larnite");
                Wo = NormResult[L.Wollastonite].Mol / 2;
            }
            Kspr = 0;
            Albite = 0;
        }
        if (Al > 0) {
            const double n = Al;
            Al = 0;
            Put(L.Corundum, n, n / 2);
            LogSumMismatch("Corundum");
        }
    } else {
        // In this half Al is the limit, and Ca remains for sphene, pyroxene and the Ca silicates.
        // Anorthite needs as much Si as Al, so the branches compare the two directly.
        Wo = 0;
        if (Al > Si + Kspr + Albite) {
            Adjust_K_phases(Kspr, SumFormed);
            Adjust_Albite(Albite, SumFormed);
            const double s = Si + Kspr + Albite;
            // Al without silicon goes to corundum. The difference must be taken before Al is
            // cleared.
            Put(L.Corundum, Al - s, (Al - s) / 2);
            an(s);
            Si = 0;
            Al = 0;
            LogSumMismatch("Anorthite", "Corundum");
            Kspr = 0;
            Albite = 0;
        } else if (Al < Si) {
            const double a = Al;
            Si -= a;
            Al = 0;
            an(a);
            LogSumMismatch("Anorthite");
        } else if (Al < Si + Albite) {
            Adjust_Albite(Al - Si, SumFormed);
            Albite -= Al - Si;
            const double a = Al;
            Si = 0;
            Al = 0;
            an(a);
            LogSumMismatch("Anorthite");
        } else {
            Adjust_Albite(Albite, SumFormed);
            // k still needs the full Albite value, so the reserve is cleared only afterwards.
            const double k = Al - Si - Albite;
            Adjust_K_phases(k, SumFormed);
            Kspr -= k;
            Albite = 0;
            const double a = Al;
            Si = 0;
            Al = 0;
            an(a);
            LogSumMismatch("Anorthite");
        }
    }
    // 16. Ti minerals
    if (Ti > 0) {
        if (Ti >= Ca) {
            // Ti beyond Ca can join neither sphene nor perovskite. After this Ti equals Ca, and
            // the steps below cannot overdraw Ca.
            const double n = Ti - Ca;
            Ti -= n;
            Put(L.Rutile, n, n);
            LogSumMismatch("Rutile");
        }
        if (Ca / 2 > Si + Kspr + Albite + Leucite) Shortage(LarniteShort);
        if (Si >= Ti) {
            const double n = Ti;
            Ca -= n;
            Si -= n;
            Ti = 0;
            Put(L.Sphene, 3 * n, n);
            LogSumMismatch("Sphene");
            Sphene = n;
        } else {
            // Only free Si is used for sphene, without touching reserves, since perovskite needs
            // none. With Si = 0.004, Ti = 0.006 and Ca = 0.01, sphene takes 0.004, perovskite
            // 0.002, and 0.004 Ca is left.
            const double n = Si;
            Ca -= n;
            Ti -= n;
            Si = 0;
            Put(L.Sphene, 3 * n, n);
            Sphene = n;
            LogSumMismatch("Sphene");
            const double t = Ti;
            Ca -= t;
            Ti = 0;
            Put(L.Perovskite, 2 * t, t);
            LogSumMismatch("Perovskite");
        }
    } else {
        Sphene = 0;
    }
    // 17. Fe3+ minerals
    if (Fe3 > 0) {
        if (Fe2 < Fe3 / 2) {
            // Magnetite needs one Fe2 per two Fe3, so the Fe3 beyond that becomes hematite first.
            // With Fe3 = 0.01 and Fe2 = 0.003, 0.004 Fe3 makes 0.002 hematite and the rest makes
            // 0.003 magnetite.
            const double total = Fe3 - 2 * Fe2;
            Fe3 = 2 * Fe2;
            Put(L.Hematite, total, total / 2);
            LogSumMismatch("Hematite");
        }
        const double n = Fe3;
        Fe2 -= n / 2;
        Fe3 = 0;
        Put(L.Magnetite, 1.5 * n, n / 2);
        LogSumMismatch("Magnetite");
    }
    // 18. Mg joins Fe2+
    JoinMgToFe2(FeMnWeight, FeMnMgWeight);
    // Must come after magnetite: from here the Fe2 entry of Work also contains Mg, so an iron
    // mineral formed later would take Mg as well.
    double& FeMg = Fe2;

    // Frees Deficit silicon from the albite, sphene and Kspr reserves, in that order.
    auto freeFromAlbiteSpheneKspr = [&](double d) {
        if (Albite >= d) {
            Adjust_Albite(d, SumFormed);
            Albite -= d;
        } else if (d <= Albite + Sphene) {
            Adjust_Albite(Albite, SumFormed);
            Adjust_Sphene(d - Albite, SumFormed);
            Sphene -= d - Albite;
            Albite = 0;
        } else {
            Adjust_Albite(Albite, SumFormed);
            Adjust_Sphene(Sphene, SumFormed);
            // Computed before the reserves are cleared below. The caller has to make sure that the
            // three together cover d, since nothing is checked here.
            const double k = d - Albite - Sphene;
            Adjust_K_phases(k, SumFormed);
            Kspr -= k;
            Albite = 0;
            Sphene = 0;
        }
    };
    // The calls come before the zeroing because they pass the amounts still held. Callers work out
    // their mineral split from p beforehand.
    auto useAllReserves = [&]() {
        Adjust_Albite(Albite, SumFormed);
        Adjust_K_phases(Kspr, SumFormed);
        Adjust_Sphene(Sphene, SumFormed);
        Kspr = 0;
        Albite = 0;
        Sphene = 0;
    };

    // 19. Cpx, Wollastonite, Larnite
    if (Ca > 0) {
        if (Ca / 2 > Si + Kspr + Albite + Leucite) Shortage(LarniteShort);
        // Silicon within reach for the Ca minerals. Leucite is kept out and serves just the last
        // case, where p does not even cover larnite.
        const double p = Si + Kspr + Albite + Sphene;
        if (Ca <= p && FeMg >= Ca) {
            if (p >= 2 * Ca) {
                const double n = Ca;
                std::string_view label;
                // Cpx takes two Si per Ca. The sources are tried in turn: free Si, then albite,
                // sphene and Kspr, so the fewest minerals are changed.
                if (Si >= 2 * n) {
                    Si -= 2 * n;
                } else if (2 * n <= Si + Albite) {
                    Adjust_Albite(2 * n - Si, SumFormed);
                    Albite -= 2 * n - Si;
                    Si = 0;
                    label = "Using Albite";
                } else if (2 * n <= Si + Albite + Sphene) {
                    Adjust_Albite(Albite, SumFormed);
                    const double d = 2 * n - Si - Albite;
                    Adjust_Sphene(d, SumFormed);
                    Sphene -= d;
                    Albite = 0;
                    Si = 0;
                    label = "Using all of Albite, and Shene";
                } else {
                    Adjust_Albite(Albite, SumFormed);
                    Adjust_Sphene(Sphene, SumFormed);
                    const double k = 2 * n - Si - Albite - Sphene;
                    Adjust_K_phases(k, SumFormed);
                    Kspr -= k;
                    Albite = 0;
                    Sphene = 0;
                    Si = 0;
                    label = "Using all of Albite, Shene, and Kspr";
                }
                FeMg -= n;
                Ca = 0;
                Put(L.Cpx, 4 * n, n);
                LogSumMismatch("Cpx", label);
                Cpx = n;
            } else {
                Adjust_Albite(Albite, SumFormed);
                Adjust_K_phases(Kspr, SumFormed);
                Adjust_Sphene(Sphene, SumFormed);
                // Silicon is between one and two per Ca. With Ca = 0.01 and p = 0.016, wo is 0.004
                // and cpx 0.006, needing 0.004 + 0.012 Si.
                const double wo = 2 * Ca - p, cpx = p - Ca;
                Plus(L.Wollastonite, 2 * wo, wo);
                Put(L.Cpx, 4 * cpx, cpx);
                FeMg -= cpx;
                Si = 0;
                Ca = 0;
                LogSumMismatch("Cpx", "Wollastonite", "Using all of Albite, Sphene, Kspr");
                // Ca is above 0 here only after the Al-limited half of step 15, which set Wo to 0
                // and formed no wollastonite, so this adds to zero.
                Wo += NormResult[L.Wollastonite].Mol / 2;
                Cpx = cpx;
                Kspr = 0;
                Albite = 0;
                Sphene = 0;
            }
        } else if (Ca <= p) {  // FeMg < Ca
            if (p < 2 * Ca && FeMg > p - Ca) {
                const double cpx = p - Ca, wo = 2 * Ca - p;
                Put(L.Cpx, 4 * cpx, cpx);
                FeMg -= cpx;
                Plus(L.Wollastonite, 2 * wo, wo);
                Wo += NormResult[L.Wollastonite].Mol / 2;
                useAllReserves();
                Si = 0;
                Ca = 0;
                LogSumMismatch("Cpx", "Wollastonite");
                Cpx = cpx;
            } else if (p < 2 * Ca) {
                // Fe-Mg is the limit: all of it goes to cpx and the remaining Ca to wollastonite.
                // With Ca = 0.01, FeMg = 0.003 and p = 0.018, wollastonite is 0.007 and k is
                // 0.013; if Si is 0.011, the reserves supply 0.002.
                const double cpx = FeMg;
                Put(L.Cpx, 4 * cpx, cpx);
                Ca -= cpx;
                FeMg = 0;
                const double wo = Ca;
                Plus(L.Wollastonite, 2 * wo, wo);
                Wo += NormResult[L.Wollastonite].Mol / 2;
                const double k = Ca + 2 * cpx;
                if (k <= Si) {
                    Si -= k;
                } else {
                    freeFromAlbiteSpheneKspr(k - Si);
                    Si = 0;
                }
                Ca = 0;
                LogSumMismatch("Cpx", "Wollastonite");
                Cpx = cpx;
            } else {
                // Decided before Si and Ca are reduced. It tells whether reserves may be needed
                // and selects the log labels.
                const bool extra = Si < 2 * Ca;
                const double cpx = FeMg;
                Ca -= cpx;
                Si -= 2 * cpx;
                FeMg = 0;
                Put(L.Cpx, 4 * cpx, cpx);
                LogSumMismatch("Cpx", extra ? "After Cpx on Fe and using Extra Si" : "After Cpx on Fe");
                const double wo = Ca;
                Si -= wo;
                Ca = 0;
                Plus(L.Wollastonite, 2 * wo, wo);
                Wo += NormResult[L.Wollastonite].Mol / 2;
                if (extra && Si < 0) {
                    // Si was allowed to go below zero while cpx and wollastonite were formed; its
                    // negative value is exactly the silicon still owed by the reserves.
                    freeFromAlbiteSpheneKspr(-Si);
                    Si = 0;
                }
                LogSumMismatch("Wollastonite", extra ? "After Cpx on Fe and using extra Si" : "After Cpx on Fe");
                Cpx = cpx;
            }
        } else if (p >= Ca / 2) {  // Ca > p
            // Less than one Si per Ca, so no cpx is possible. With Ca = 0.01 and p = 0.007, wo is
            // 0.004 and la is 0.003.
            const double wo = 2 * p - Ca, la = Ca - p;
            Plus(L.Wollastonite, 2 * wo, wo);
            Plus(L.Larnite, 3 * la, la);
            Si = 0;
            Ca = 0;
            Wo += NormResult[L.Wollastonite].Mol / 2;
            useAllReserves();
            LogSumMismatch("Wollastonite", "Larnite", "After Cpx");
            Cpx = 0;
        } else {
            useAllReserves();
            // p was computed before the reserves were cleared, so it still gives the silicon
            // already spent. The rest comes from leucite.
            const double k = Ca / 2 - p;
            Adjust_K_phases(k, SumFormed);
            Leucite -= k;
            const double la = Ca / 2;
            Plus(L.Larnite, 3 * la, la);
            Si = 0;
            Ca = 0;
            LogSumMismatch("Larnite", "After Cpx");
            Cpx = 0;
        }
    } else {
        Cpx = 0;
    }
    // 20. Fe-Mg minerals and silica
    if (FeMg > 0) {
        // The last resort: here the wollastonite, cpx and leucite reserves count as well. The
        // ratio of Si and P to FeMg picks the minerals: Opx needs one Si per cation, olivine half
        // a Si, MagnesioWustite none.
        const double P = Si + Kspr + Albite + Sphene + Wo + Cpx + Leucite;
        if (P <= 0) {
            const double n = FeMg;
            FeMg = 0;
            Put(L.MagnesioWustite, n, n);
            LogSumMismatch("MagnesioWustite");
        } else if (Si >= FeMg) {
            // Writes quartz itself and sets Si to 0, so step 21 does not overwrite it.
            const double n = FeMg, q = Si - FeMg;
            Put(L.Opx, 2 * n, n);
            Put(L.Quartz, q, q);
            FeMg = 0;
            Si = 0;
            LogSumMismatch("Opx", "Quartz");
        } else if (Si < FeMg / 2 && FeMg / 2 <= P) {
            const double n = FeMg;
            Put(L.Olivine, 1.5 * n, n / 2);
            // Everything becomes olivine and d is the silicon missing. With FeMg = 0.02 and Si =
            // 0.006, d is 0.004. Sphene is broken down first here, then albite, Kspr,
            // wollastonite, cpx and leucite; the reserves are not lowered, as nothing reads them
            // afterwards.
            double d = n / 2 - Si;
            std::string_view label;
            if (d <= Sphene) {
                Adjust_Sphene(d, SumFormed);
                label = "after Sphene";
            } else if (d <= Sphene + Albite) {
                Adjust_Sphene(Sphene, SumFormed);
                Adjust_Albite(d - Sphene, SumFormed);
                label = "after Albite";
            } else if (d <= Sphene + Albite + Kspr) {
                Adjust_Sphene(Sphene, SumFormed);
                Adjust_Albite(Albite, SumFormed);
                Adjust_K_phases(d - Sphene - Albite, SumFormed);
                label = "after Leucite";
            } else if (d <= Sphene + Albite + Kspr + Wo) {
                Adjust_Sphene(Sphene, SumFormed);
                Adjust_Albite(Albite, SumFormed);
                Adjust_K_phases(Kspr, SumFormed);
                Adjust_Wo(d - Sphene - Albite - Kspr, SumFormed);
                label = "after Wollastonite";
            } else if (d <= Sphene + Albite + Kspr + Wo + Cpx) {
                Adjust_Sphene(Sphene, SumFormed);
                Adjust_Albite(Albite, SumFormed);
                Adjust_K_phases(Kspr, SumFormed);
                Adjust_Wo(Wo, SumFormed);
                Adjust_Cpx(d - Sphene - Albite - Kspr - Wo, SumFormed);
                label = "after Cpx";
            } else {
                Adjust_Sphene(Sphene, SumFormed);
                Adjust_Albite(Albite, SumFormed);
                Adjust_K_phases(Kspr, SumFormed);
                Adjust_Wo(Wo, SumFormed);
                Adjust_Cpx(Cpx, SumFormed);
                Adjust_K_phases(d - Sphene - Albite - Kspr - Wo - Cpx, SumFormed);
                label = "after Kaloiphilite";
            }
            FeMg = 0;
            Si = 0;
            LogSumMismatch("Olivine", label);
        } else if (Si < FeMg / 2) {
            // Silicon is too low even with every reserve. With FeMg = 0.02 and P = 0.007, olivine
            // takes 0.014 cations and 0.006 are left as MagnesioWustite.
            const double ol = P, mw = FeMg - 2 * P;
            Put(L.Olivine, 3 * ol, ol);
            Put(L.MagnesioWustite, mw, mw);
            Adjust_Albite(Albite, SumFormed);
            Adjust_K_phases(Kspr + Leucite, SumFormed);
            Adjust_Sphene(Sphene, SumFormed);
            Adjust_Wo(Wo, SumFormed);
            Adjust_Cpx(Cpx, SumFormed);
            FeMg = 0;
            Si = 0;
            LogSumMismatch("Olivine", "MagnesioWustite");
        } else {
            // Between half and one Si per cation no reserve is needed. With FeMg = 0.02 and Si =
            // 0.014, opx is 0.008 and ol is 0.006, which uses 0.008 + 0.012 cations.
            const double opx = 2 * Si - FeMg, ol = FeMg - Si;
            Put(L.Opx, 2 * opx, opx);
            Put(L.Olivine, 3 * ol, ol);
            FeMg = 0;
            Si = 0;
            LogSumMismatch("Opx", "Olivine", "after Opx");
        }
    }
    // 21. Quartz
    if (FeMg <= 0 && Si > 0) {
        // Reached with silicon left only when no Fe-Mg was there to take it, for instance after
        // cpx used up the last of it.
        const double n = Si;
        Si = 0;
        Put(L.Quartz, n, n);
        LogSumMismatch("Quartz");
    }
}

// Needs the mean weights from the lumping and from JoinMgToFe2, and the final moles after every
// Adjust_ call. Minerals formed before Mg joined Fe2 use wFeMn, the later ones wFeMg.
void TNORM_LeMaitre02::SetMineralWeights() {
    // Each w value is one cation with its oxide oxygen, so adding them up gives the oxygen of the
    // formula. Bonds to F, Cl or S carry none, hence the bare cation weights: Apatite_F has nine
    // Ca with oxygen and one without, giving 9 + 15 = 24 O.
    const double wFeMn = FeMnWeight + wO;
    const double wCa = CaBaSrWeight + wO;
    const double wK = KRbWeight + wO * Oxygen_per_Cation[oK2O];
    // V was lumped with Fe3 in the Le Maitre scheme and with Cr in the Verma scheme, so the mean
    // weight applies to a different cation in each.
    const double wFe3 = (verma_ ? Cation_AtWt[oFe2O3] : Fe3VWeight) + wO * Oxygen_per_Cation[oFe2O3];
    const double wFeMg = FeMnMgWeight + wO;
    const double naAt = verma_ ? NaLiWeight : Cation_AtWt[oNa2O];
    const double wNa = naAt + wO * Oxygen_per_Cation[oNa2O];
    const double wCr = (verma_ ? CrVWeight : Cation_AtWt[oCr2O3]) + wO * Oxygen_per_Cation[oCr2O3];
    const double wSi = w(oSiO2), wTi = w(oTiO2), wAl = w(oAl2O3), wMg = w(oMgO), wP = w(oP2O5);
    const double wZr = Trace_AtWt[TraceNo("Zr")] + wO * Trace_Oxygen[TraceNo("Zr")];
    const double fW = Volatile_AtWt[vF], clW = Volatile_AtWt[vCl], sW = Volatile_AtWt[vSminus];
    const double wH = Volatile_AtWt[vH] + wO * Volatile_Oxygen[vH];
    const double wC = Volatile_AtWt[vCplus] + wO * Volatile_Oxygen[vCplus];
    const double wS6 = Volatile_AtWt[vSplus] + wO * Volatile_Oxygen[vSplus];
    // Minerals missing from the active table have index -1 and are skipped, so one list of
    // formulas serves both schemes.
    auto set = [this](int line, double mw) {
        if (line >= 0) NormResult[static_cast<std::size_t>(line)].MolWt = mw;
    };
    set(L.Zircon, wZr + wSi);
    set(L.Apatite_F, 9 * wCa + CaBaSrWeight + 6 * wP + 2 * fW);
    set(L.Fluorite, CaBaSrWeight + 2 * fW);
    set(L.Apatite_H, 10 * wCa + 6 * wP + 2 * wH);
    set(L.Apatite, 10 * wCa + 6 * wP);
    set(L.Halite, naAt + clW);
    set(L.Thenardite, 2 * wNa + wS6);
    set(L.Pyrite, FeMnWeight + 2 * sW);
    set(L.NaCarbonate, 2 * wNa + wC);
    set(L.Calcite, wCa + wC);
    set(L.Magnesite, wMg + wC);
    set(L.Siderite, wFeMn + wC);
    set(L.Chromite, wFeMn + 2 * wCr);
    set(L.Ilmenite, wFeMn + wTi);
    set(L.Kspr, wK + wAl + 3 * wSi);
    set(L.Leucite, wK + wAl + 2 * wSi);
    set(L.Kaliophilite, wK + wAl + wSi);
    set(L.Ksilicate, 2 * wK + wSi);
    set(L.Albite, wNa + wAl + 3 * wSi);
    set(L.Nepheline, wNa + wAl + wSi);
    set(L.Acmite, wNa + wFe3 + 2 * wSi);
    set(L.NaSilicate, 2 * wNa + wSi);
    set(L.Anorthite, wCa + 2 * wAl + 2 * wSi);
    set(L.Corundum, 2 * wAl);
    set(L.Sphene, wCa + wTi + wSi);
    set(L.Perovskite, wCa + wTi);
    set(L.Rutile, wTi);
    set(L.Magnetite, wFeMn + 2 * wFe3);
    set(L.Hematite, 2 * wFe3);
    set(L.Wollastonite, wCa + wSi);
    set(L.Larnite, 2 * wCa + wSi);
    set(L.Quartz, wSi);
    set(L.Cpx, wCa + wFeMg + 2 * wSi);
    set(L.Opx, wFeMg + wSi);
    set(L.Olivine, 2 * wFeMg + wSi);
    set(L.MagnesioWustite, wFeMg);
    // The weights follow from atoms normalised to 100 before allocation; they are not scaled again
    // here.
    for (int i = 0; i < Norm_Min_Numb; ++i) {
        TNORM_Mineral& m = NormResult[static_cast<std::size_t>(i)];
        m.Wt = m.Mol * m.MolWt;
    }
}

void AddNormModels(TSetOfModels& Set) {
    Set.emplace<TNORM_LeMaitre02>();
    Set.emplace<TNORM_KelvatunDefault>();
    Set.emplace<TNORM_Verma2003>();
    Set.emplace<TNORM_Tetrahedron>();
}

}  // namespace klv
