/*
 * Works on the phase records of an assemblage: finds or replaces an analysis by phase name, mixes
 * two analyses, tests for negative or non-finite numbers, looks up partition coefficients and
 * moves H or C+ between melt and fluid. The shared lists Selected_Volatiles and Selected_Traces
 * decide which volatiles and traces the mixing functions and CheckTanalysis_NegVal touch, so the
 * lists have to be right before those calls. Records are found by exact text, and a phase or
 * element that is not found gives an empty analysis, -1 or 0.0 in the lookups, while
 * MeltIndexAtSearch throws.
 */
#include "core/assemblage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "core/checked_array.h"
#include "core/mole_conversions.h"
#include "core/program_state.h"
#include "core/window_link.h"

namespace klv {

using assemblage_detail::SameName;

// Stops at the first match, while GetPhaseIndex searches from the end, so the two disagree when a
// phase occurs twice.
TAnalysis GetPhaseAnalysis(const TAssemblage& Assemblage, std::string_view PhaseName) {
    for (const TAnalysis& a : Assemblage.Data)
        if (SameName(a.Phase, PhaseName)) return a;
    // Starting from the template gives the result all its element names with zero contents, so
    // callers can read it like a real analysis.
    TAnalysis result = Empty_Analysis;
    result.Phase = PhaseName;
    result.Name = Assemblage.Name;
    return result;
}

namespace {

// SetPhaseAnalysis; Rename: the entries take PhaseName as their phase.
void PutPhaseAnalysis(TAssemblage& Assemblage, const TAnalysis& Analysis, std::string_view PhaseName, bool Rename) {
    // Copied once, straight into its place; a phase and a name it lacks are
    // filled there.
    const auto fill = [&](TAnalysis& a) {
        // Runs before the empty-phase test, so with Rename the entry ends with PhaseName whatever
        // it carried. Without Rename a phase that Analysis already has is kept, even if it differs
        // from PhaseName.
        if (Rename && !SameName(a.Phase, PhaseName)) a.Phase = PhaseName;
        if (a.Phase.empty()) a.Phase = PhaseName;
        // In an assemblage "Run1" an unnamed melt becomes "Run1_Melt". The template's own name is
        // no useful prefix, so there the analysis stays unnamed.
        if (a.Name.empty() && Assemblage.Name != "EmptyAssemblage") {
            a.Name = Assemblage.Name;
            a.Name += '_';
            a.Name += PhaseName;
        }
    };
    bool matched = false;
    // Goes on after a match so that duplicates of the phase all receive the new analysis.
    // PhaseName is read again after the entry is overwritten, so it must not be a view of that
    // entry's own Phase text.
    for (TAnalysis& entry : Assemblage.Data)
        if (SameName(entry.Phase, PhaseName)) {
            entry = Analysis;
            fill(entry);
            matched = true;
        }
    if (!matched) {
        Assemblage.Data.push_back(Analysis);
        fill(Assemblage.Data.back());
    }
}

}  // namespace

void SetPhaseAnalysis(TAssemblage& Assemblage, const TAnalysis& Analysis, std::string_view PhaseName) {
    PutPhaseAnalysis(Assemblage, Analysis, PhaseName, false);
}

void SetPhaseAnalysisAs(TAssemblage& Assemblage, const TAnalysis& Analysis, std::string_view PhaseName) {
    PutPhaseAnalysis(Assemblage, Analysis, PhaseName, true);
}

void CopyAssemblage(TAssemblage& Dest, const TAssemblage& Source) { Dest = Source; }

void GetPhaseIndex(const TAssemblage& Assemblage, std::string_view PhaseName, int& Index) {
    Index = GetPhaseIndex(Assemblage, PhaseName);
}

// A stale, negative or too large Hint does no harm: it is bounds-checked, then confirmed by name,
// and the search takes over when either test fails.
int MeltIndexAtSearch(const TAssemblage& Assemblage, int Hint) {
    if (Hint >= 0 && Hint < static_cast<int>(Assemblage.Data.size()) &&
        SameName(Assemblage.Data[static_cast<std::size_t>(Hint)].Phase, Phase_Names[phMelt]))
        return Hint;
    const int m = GetPhaseIndex(Assemblage, Phase_Names[phMelt]);
    // With three entries and no melt the message reads "index -1 outside 0..2".
    if (m < 0) ThrowRangeError(m, 0, static_cast<long>(Assemblage.Data.size()) - 1);
    return m;
}

int PhaseIndexByName(std::string_view Name) { return PhaseIndexOf(Name); }

TAnalysis NewAnalysis(std::string_view Phase, std::string_view Name) {
    TAnalysis a = Empty_Analysis;
    a.Phase = Phase;
    a.Name = Name;
    return a;
}

TAnalysis CombineAnalyses(const TAnalysis& A, const TAnalysis& B, double x) {
    TAnalysis r = A;
    for (int i = 1; i <= ElementsNo; ++i) r.Val[i] = A.Val[i] + x * B.Val[i];
    for (int v : Selected_Volatiles) r.Volatiles[v].value = A.Volatiles[v].value + x * B.Volatiles[v].value;
    for (int t : Selected_Traces)
        r.Trace_elements[t].value = A.Trace_elements[t].value + x * B.Trace_elements[t].value;
    return r;
}

// Begins with a blank analysis, not with a copy of A as CombineAnalyses does, so unselected
// volatiles and traces come out as 0 and the name and phase are empty.
TAnalysis AverageAnalyses(const TAnalysis& A, const TAnalysis& B) {
    TAnalysis r = NewAnalysis("", "");
    for (int t : Selected_Traces)
        r.Trace_elements[t].value = (A.Trace_elements[t].value + B.Trace_elements[t].value) / 2;
    for (int v : Selected_Volatiles) r.Volatiles[v].value = (A.Volatiles[v].value + B.Volatiles[v].value) / 2;
    for (int i = 1; i <= ElementsNo; ++i) r.Val[i] = (A.Val[i] + B.Val[i]) / 2;
    return r;
}

namespace {

// Returns a view into the same characters, valid only as long as the text passed in; a text of
// blanks alone gives an empty view.
std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Adds or removes a number of a selection list; Matches(k) tells whether
// element k answers to the name. A name that matches no element changes nothing.
template <class Table, class Matches>
void ChangeSelection(std::vector<int>& list, const Table& symbols, bool Add, Matches matches) {
    int present_at = -1;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (matches(symbols[list[i]])) present_at = static_cast<int>(i);
    // Adding needs the element to be absent, which keeps the list free of repeats.
    if (Add && present_at < 0) {
        for (int k = symbols.low; k <= symbols.high; ++k)
            if (matches(symbols[k])) {
                list.push_back(k);
                // Sorted after each addition, so the list stays in ascending element order,
                // whatever order the names are chosen in.
                std::sort(list.begin(), list.end());
                return;
            }
    } else if (!Add && present_at >= 0) {
        list.erase(list.begin() + present_at);
    }
}

}  // namespace

// Takes the table's padded form or the bare one: both " H" and "H" select volatile 1. The Name
// itself is not trimmed.
void SelectVolatile(std::string_view Name, bool Add) {
    ChangeSelection(Selected_Volatiles, Volatile_Symbols, Add,
                    [Name](std::string_view sym) { return sym == Name || TrimBlanks(sym) == Name; });
}

// Only the exact table text matches here, so boron has to be given as " B" with its blank.
void SelectTraceElement(std::string_view Name, bool Add) {
    ChangeSelection(Selected_Traces, Trace_Symbols, Add, [Name](std::string_view sym) { return sym == Name; });
}

// Compares with the padded symbol, unlike SelectVolatile: " H" can be found, "H" cannot.
bool IsVolatileSelected(std::string_view Name) {
    for (int v : Selected_Volatiles)
        if (Volatile_Symbols[v] == Name) return true;
    return false;
}

void RebuildSelectionFromMelt(TAnalysis& Melt, std::initializer_list<int> Visited) {
    Selected_Volatiles.clear();
    Selected_Traces.clear();
    // Skips a number already in the list; S- can be offered twice, once on its own visit and again
    // on that of S+.
    auto select = [](int v) {
        if (std::find(Selected_Volatiles.begin(), Selected_Volatiles.end(), v) == Selected_Volatiles.end())
            Selected_Volatiles.push_back(v);
    };
    // Remembers that S- was present until S+ is visited, which is why Visited has to list 3 before
    // 4.
    bool sulfide = false;
    for (int v : Visited) {
        double& value = Melt.Volatiles[v].value;
        if (v == vSminus) {
            if (value > 0) {
                sulfide = true;
                select(vSminus);
            }
        } else if (v == vSplus) {
            if (value > 0 || sulfide) {
                // Sulfate counted as sulfur of the sulfide.
                Melt.Volatiles[vSminus].value +=
                    value * Volatile_AtWt[vSminus] / (Volatile_AtWt[vSplus] + Volatile_AtWt[vO] * Volatile_Oxygen[vSplus]);
                // Cleared only after its sulfur has been added to S-, otherwise the sulfur would
                // count twice. With S+ at 0.8006, S- gains 0.8006 * 32.06 / 80.06 = 0.3206.
                value = 0;
                select(vSminus);
                select(vSplus);
            }
        } else if (value > 0) {
            select(v);
        }
    }
    select(vO);
    // O is appended last, so visits that selected 1 and 8 leave 1, 8, 6 until this sort makes it
    // 1, 6, 8. The trace loop below runs upwards and needs no sort.
    std::sort(Selected_Volatiles.begin(), Selected_Volatiles.end());
    for (int t = 1; t <= TracesNo; ++t)
        if (Melt.Trace_elements[t].value > 0) Selected_Traces.push_back(t);
}

// Gathers all the negative contents into one text before throwing, so a single error names them
// all. Unselected traces and volatiles are not tested, and a NaN passes because it is not less
// than 0; FiniteAnalysis catches that case.
void CheckTanalysis_NegVal(const TAnalysis& Analysis) {
    std::string text;
    for (int t : Selected_Traces)
        if (Analysis.Trace_elements[t].value < 0) {
            text += Analysis.Trace_elements[t].name;
            text += " content < 0 wt%, ";
        }
    for (int v : Selected_Volatiles)
        if (Analysis.Volatiles[v].value < 0) {
            text += Analysis.Volatiles[v].name;
            text += " content < 0 wt%, ";
        }
    for (int i = 1; i <= ElementsNo; ++i)
        if (Analysis.Val[i] < 0) {
            text += Cation_Names[i];
            text += " content < 0 wt% ,";
        }
    if (!text.empty()) {
        // Set before the throw because the exception carries only the list of elements, while
        // ErrorMessage also names the analysis.
        ErrorMessage = "Analysis " + Analysis.Name + ". Assessed in CheckTanalysis_NegVal: " + text;
        throw FatalError(text);
    }
}

namespace {

// The row of D_Values of a phase name, -1 when none.
int DValueRow(std::string_view PhaseName) {
    // Starts at 1, so the melt, phase 0, has no row and its coefficients come out as 0.
    for (int p = 1; p <= MineralsNo; ++p)
        if (SameName(Phase_Names[p], PhaseName)) return p;
    return -1;
}

// The column of D_Values of an element symbol (traces first), -1 when none.
int DValueColumn(std::string_view Element) {
    for (int t = 1; t <= TracesNo; ++t)
        if (SameName(Trace_Symbols[t], Element)) return t;
    // Volatiles follow the 43 traces: " H" is column 44 and " F" column 51.
    for (int v = 1; v <= VolatilesNo; ++v)
        if (SameName(Volatile_Symbols[v], Element)) return TracesNo + v;
    return -1;
}

// Turns a failed search into a coefficient of 0 before the table is indexed, so an unknown phase
// or element raises no error.
double DValueAt(int a, int b) { return a < 0 || b < 0 ? 0.0 : D_Values[a][b]; }

// Symbol is the very text of the table entry Table[k] (its characters at the same place).
bool IsTableSymbol(std::string_view Symbol, std::string_view Entry) {
    // Compares addresses, not characters. Equal text stored elsewhere gives false, which costs the
    // caller a search by name but does not change the result.
    return Symbol.data() == Entry.data() && Symbol.size() == Entry.size();
}

}  // namespace

double LookupDValue(std::string_view Element, std::string_view PhaseName) {
    return DValueAt(DValueRow(PhaseName), DValueColumn(Element));
}

// Gives the same value as the lookup by names, but takes row and column from tables built on the
// first call. Trace and Volatile are only hints: each is used when Element really is that entry's
// text.
double LookupDValue(std::string_view Element, int Phase, int Trace, int Volatile) {
    // The rows and columns of the tables' own names, found once by the same search.
    static const std::array<int, MineralsNo + 1> rows = [] {
        std::array<int, MineralsNo + 1> r{};
        for (int p = 0; p <= MineralsNo; ++p) r[static_cast<std::size_t>(p)] = DValueRow(Phase_Names[p]);
        return r;
    }();
    static const std::array<int, TracesNo + VolatilesNo + 1> columns = [] {
        // Slot 0 stays 0 but is not read, since Trace and Volatile are both required to be at
        // least 1.
        std::array<int, TracesNo + VolatilesNo + 1> c{};
        for (int t = 1; t <= TracesNo; ++t) c[static_cast<std::size_t>(t)] = DValueColumn(Trace_Symbols[t]);
        for (int v = 1; v <= VolatilesNo; ++v)
            c[static_cast<std::size_t>(TracesNo + v)] = DValueColumn(Volatile_Symbols[v]);
        return c;
    }();
    if (Phase >= 0 && Phase <= MineralsNo) {
        const int a = rows[static_cast<std::size_t>(Phase)];
        if (Trace >= 1 && Trace <= TracesNo && IsTableSymbol(Element, Trace_Symbols[Trace]))
            return DValueAt(a, columns[static_cast<std::size_t>(Trace)]);
        if (Volatile >= 1 && Volatile <= VolatilesNo && IsTableSymbol(Element, Volatile_Symbols[Volatile]))
            return DValueAt(a, columns[static_cast<std::size_t>(TracesNo + Volatile)]);
        // Neither hint fits, so only the column is searched by name; the row is already known from
        // the phase number.
        return DValueAt(a, DValueColumn(Element));
    }
    return LookupDValue(Element, std::string_view());
}

namespace {

// The ends count as inside only when q >= p. For p = 5, q = 9 the value 5 is inside; for p = 9, q
// = 5 the value 9 is outside.
bool InsideBracket(double x, double p, double q) {
    if (q >= p) return p <= x && x <= q;
    return q < x && x < p;
}

}  // namespace

// Tests whether FeO, Ni and Cu of X each lie between those of P and Q. For a metal outside,
// Bracket tells which end is nearer, "first" for P or "second" for Q, and Metal names the metal;
// both stay "None" when all three are inside.
bool CheckSulfideBracket(const TAnalysis& X, const TAnalysis& P, const TAnalysis& Q, std::string& Bracket,
                         std::string& Metal) {
    constexpr int Ni = 7, Cu = 8;  // trace numbers
    const double xs[3] = {X.Val[oFeO], X.Trace_elements[Ni].value, X.Trace_elements[Cu].value};
    const double ps[3] = {P.Val[oFeO], P.Trace_elements[Ni].value, P.Trace_elements[Cu].value};
    const double qs[3] = {Q.Val[oFeO], Q.Trace_elements[Ni].value, Q.Trace_elements[Cu].value};
    static constexpr const char* metals[3] = {"Fe", "Ni", "Cu"};

    bool all_inside = true;
    Bracket = "None";
    Metal = "None";
    double d = 0.0;
    for (int k = 0; k < 3; ++k) {
        const double x = xs[k], p = ps[k], q = qs[k];
        if (InsideBracket(x, p, q)) continue;
        all_inside = false;
        // A tie goes to P. With x = 10, p = 12 and q = 15 the distances are 2 and 5, so the first
        // end is nearer.
        const bool first = std::fabs(q - x) >= std::fabs(p - x);
        const double dk = first ? std::fabs(p - x) : std::fabs(q - x);
        // Fe sets the bracket unconditionally; Ni and Cu only when farther out.
        if (k == 0 || dk > d) {
            Bracket = first ? "first" : "second";
            Metal = metals[k];
            // Keeps the largest distance so far: after Fe at 2, Ni at 3 takes over Bracket and
            // Metal, and Cu then needs more than 3. Distances are plain differences, not scaled by
            // the width of the bracket.
            d = dk;
        }
    }
    return all_inside;
}

namespace {

// The shared converter, or a converter of this thread before start-up has made one.
TMoleConversions& Converter() {
    if (MoleConversions) return *MoleConversions;
    static thread_local TMoleConversions local;
    return local;
}

}  // namespace

// Limits Amount first, then changes both phases by that final amount, and last shifts PerMelt and
// PerFluid. The melt is worked on in atoms and the fluid in weight. Amount is written back, so the
// caller sees what was really moved.
void MoveVolatileToFluid(std::string& Status, double& Amount, int Element, int MeltIndex, int FluidIndex,
                         double& PerMelt, double& PerFluid, TAssemblage& Assemblage) {
    if (Element != vH && Element != vCplus)
        throw ERangeError("MoveVolatileToFluid moves only H or C+, not volatile " + std::to_string(Element));
    if (MeltIndex < 0 || FluidIndex < 0 || static_cast<std::size_t>(MeltIndex) >= Assemblage.Data.size() ||
        static_cast<std::size_t>(FluidIndex) >= Assemblage.Data.size())
        ThrowRangeError(MeltIndex < 0 ? MeltIndex : FluidIndex, 0, static_cast<long>(Assemblage.Data.size()) - 1);

    TMoleConversions& conv = Converter();
    TAnalysis& melt = Assemblage.Data[static_cast<std::size_t>(MeltIndex)];
    TAnalysis& fluid = Assemblage.Data[static_cast<std::size_t>(FluidIndex)];
    // Each limit below overwrites Status, so when several apply the last one is reported.
    Status = Volatile_Status_Codes[1];

    const double massE = Volatile_AtWt[Element];
    const double oxyE = FluidVolatile_Oxygen[Element];
    const double massO = Volatile_AtWt[vO];

    double melt_available, fluid_available;
    if (Element == vH) {
        melt_available = conv.getH_for_H2O(melt, "Melt");
        // Converted in a copy, because the fluid entry itself must stay in weight for the
        // additions at the end.
        TAnalysis fluid_atoms = fluid;
        conv.wt_atom(fluid_atoms);
        // Back from atoms to weight of hydrogen, the unit in which the next test expresses Amount.
        fluid_available = conv.getH_for_H2O(fluid_atoms, "Fluid") * 1.008;
    } else {
        melt_available = melt.Volatiles[vCplus].value;
        fluid_available = fluid.Volatiles[vCplus].value;
    }

    if (PerFluid > 0 && Amount * massE / 100 * PerMelt + fluid_available < 0) {
        Amount = fluid_available * (-0.8) * PerFluid / PerMelt;
        Status = Volatile_Status_Codes[2];
    }
    if (melt_available - Amount < 0) {
        // Takes four fifths, not all, so the melt keeps some of the element: with 0.5 available a
        // request for 0.6 becomes 0.4 and leaves 0.1.
        Amount = 0.8 * melt_available;
        Status = Volatile_Status_Codes[4];
    }
    // Weight of one atom with the oxygen that travels with it: 1.008 + 0.5 * 16 = 9.008 for H,
    // 12.01 + 2 * 16 = 44.01 for C+.
    const double W = massE + oxyE * massO;
    // The share that changes phase, in the units of PerMelt: 0.5 atoms of H with PerMelt 80 give
    // 0.5 * 9.008 / 100 * 80 = 3.6032.
    double t = Amount * W / 100 * PerMelt;
    if (t + PerFluid < 0) {
        t = -0.8 * PerFluid;
        // The line for t solved for Amount, so that composition and proportions still describe the
        // same move. With PerFluid 2 and PerMelt 80, t is -1.6 and Amount for H is about -0.222.
        // PerMelt must not be 0.
        Amount = t * 100 / PerMelt / W;
        Status = Volatile_Status_Codes[3];
    }

    melt.Volatiles[Element].value -= Amount;
    melt.Volatiles[vO].value -= Amount * oxyE;
    // sum100 is called between the two conversions, and the second one returns the melt to atoms,
    // the form in which it arrived.
    conv.atom_wt(melt);
    conv.sum100(melt, "N/A", 0, "none");
    conv.wt_atom(melt);

    // Uses PerMelt from before the move, so the proportions may change only afterwards. For 0.5
    // atoms of H at PerMelt 80 the fluid gains 0.4032 of H and 3.2 of O, together the 3.6032 of t.
    fluid.Volatiles[Element].value += Amount * massE / 100 * PerMelt;
    fluid.Volatiles[vO].value += Amount * oxyE * massO / 100 * PerMelt;

    // The same t leaves one and enters the other, so their sum is unchanged.
    PerMelt -= t;
    PerFluid += t;
}

// Writes a comma-separated line such as "X.get_Melt_Volatiles_at_Sat,H2O,No fluid left". Element
// has to be 1..8, or the species table raises a range error.
void LogVolatileStatus(std::string& Line, std::string_view Status, std::string_view ModelName, double Value,
                       int Element) {
    const std::string head = std::string(ModelName) + ".get_Melt_Volatiles_at_Sat," +
                             std::string(MeltVolatile_Species[Element]) + ",";
    Line = head + "All good";
    const char* ending = nullptr;
    if (Status == Volatile_Status_Codes[3])
        ending = "No fluid left";
    else if (Status == Volatile_Status_Codes[2])
        ending = "Nothing left in fluid";
    else if (Status == Volatile_Status_Codes[4])
        ending = "Nothing left in melt";
    // A status of "all_good", or one that is not in the table, leaves the "All good" line and logs
    // nothing.
    if (!ending) return;
    Line = head + ending;
    // Line is filled in either case; only the developer log depends on Value being non-zero.
    if (Value != 0) AddDeveloperLogLine(Line);
}

namespace {

// x - x is +0.0 for a finite x and NaN for an infinite one or NaN; a sum of
// such terms stays +0.0 only while every term is. One unrolled expression
// over a fixed number of values, in place of a test and a branch for each.
template <class Array, class Value, std::size_t... I>
double NonFiniteSum(const Array& array, Value value, std::index_sequence<I...>) {
    // Relies on strict floating-point rules: a build that lets the compiler assume finite numbers
    // could reduce x - x to 0 and accept everything.
    return ((value(array.a[I]) - value(array.a[I])) + ...);
}

template <class Array, class Value>
bool AllFinite(const Array& array, Value value) {
    // A NaN sum compares unequal to 0.0, so one bad value anywhere makes the result false.
    return NonFiniteSum(array, value, std::make_index_sequence<Array::count>{}) == 0.0;
}

}  // namespace

// Looks at all elements, selected or not, since a NaN in an unselected one would be copied along
// with the analysis.
bool FiniteAnalysis(const TAnalysis& a) {
    const auto number = [](double x) { return x; };
    const auto element = [](const TElement& e) { return e.value; };
    return AllFinite(a.Val, number) && AllFinite(a.Volatiles, element) && AllFinite(a.Trace_elements, element);
}

// Ignores the selection lists and leaves traces out; oxides come first, so a negative volatile is
// named only when no oxide is negative.
std::string FirstNegativeMajor(const TAnalysis& a) {
    for (int i = 1; i <= ElementsNo; ++i)
        if (a.Val[i] < 0) {
            const std::string_view n = Oxide_Names[i];
            // The min covers a name made only of blanks, where find_first_not_of returns npos and
            // substr would throw; the result is then empty.
            return std::string(n.substr(std::min(n.find_first_not_of(' '), n.size())));
        }
    for (int v = 1; v <= VolatilesNo; ++v)
        if (a.Volatiles[v].value < 0) return std::string(a.Volatiles[v].name);
    return {};
}

}  // namespace klv
