#pragma once
// Finding, replacing and combining the phase analyses of an assemblage, the
// selection lists, the negative-content check, the melt's iron redox split,
// partition-coefficient lookup and moving H or C between melt and fluid.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/declarations.h"

namespace klv {

struct TParameters;

// Copy of the first entry of the phase; an empty analysis named after the
// assemblage when the phase is absent.
TAnalysis GetPhaseAnalysis(const TAssemblage& Assemblage, std::string_view PhaseName);
// Replaces every entry of the phase (or appends one when none matches).
void SetPhaseAnalysis(TAssemblage& Assemblage, const TAnalysis& Analysis, std::string_view PhaseName);
// SetPhaseAnalysis of a copy of Analysis whose phase is PhaseName.
void SetPhaseAnalysisAs(TAssemblage& Assemblage, const TAnalysis& Analysis, std::string_view PhaseName);
void CopyAssemblage(TAssemblage& Dest, const TAssemblage& Source);

namespace assemblage_detail {

// Equal names. A step looks phases, elements and D values up by name many
// times, and most of those searches end on a name equal to the one sought:
// names of equal length are compared a word at a time (the last word
// overlapping the one before), not a character at a time, and not in a
// library call.
template <class Word>
inline Word NameWord(const char* p) {
    Word w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

inline bool SameName(std::string_view a, std::string_view b) {
    const std::size_t n = a.size();
    if (n != b.size()) return false;
    const char* p = a.data();
    const char* q = b.data();
    if (n >= 8) {
        for (std::size_t i = 0; i + 8 < n; i += 8)
            if (NameWord<std::uint64_t>(p + i) != NameWord<std::uint64_t>(q + i)) return false;
        return NameWord<std::uint64_t>(p + n - 8) == NameWord<std::uint64_t>(q + n - 8);
    }
    if (n >= 4)
        return NameWord<std::uint32_t>(p) == NameWord<std::uint32_t>(q) &&
               NameWord<std::uint32_t>(p + n - 4) == NameWord<std::uint32_t>(q + n - 4);
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] != q[i]) return false;
    return true;
}

}  // namespace assemblage_detail

// Position of the last entry of the phase, -1 when none.
void GetPhaseIndex(const TAssemblage& Assemblage, std::string_view PhaseName, int& Index);
// Asked many times in every step: inline.
inline int GetPhaseIndex(const TAssemblage& Assemblage, std::string_view PhaseName) {
    // The last entry of that name: searched from the end.
    for (std::size_t i = Assemblage.Data.size(); i-- > 0;)
        if (assemblage_detail::SameName(Assemblage.Data[i].Phase, PhaseName)) return static_cast<int>(i);
    return -1;
}
// Position of the melt: Hint when the melt stands there (a run's melt keeps
// its place in the assemblage and in every copy of it), else found by name; a
// range error when there is no melt.
int MeltIndexAtSearch(const TAssemblage& Assemblage, int Hint);
inline int MeltIndexAt(const TAssemblage& Assemblage, int Hint) {
    // The melt at Hint is the common case of every step: checked here, without a call.
    if (Hint >= 0 && static_cast<std::size_t>(Hint) < Assemblage.Data.size()) {
        if (std::string_view(Assemblage.Data[static_cast<std::size_t>(Hint)].Phase) == Phase_Names[phMelt])
            return Hint;
    }
    return MeltIndexAtSearch(Assemblage, Hint);
}
// 0..17, or -1.
int PhaseIndexByName(std::string_view Name);
TAnalysis NewAnalysis(std::string_view Phase, std::string_view Name);

TAnalysis CombineAnalyses(const TAnalysis& A, const TAnalysis& B, double x);
TAnalysis AverageAnalyses(const TAnalysis& A, const TAnalysis& B);

void SelectVolatile(std::string_view Name, bool Add);
void SelectTraceElement(std::string_view Name, bool Add);
bool IsVolatileSelected(std::string_view Name);

// Rebuilds Selected_Volatiles and Selected_Traces from a melt: of the
// volatiles Visited (ascending), each one whose content is above 0; S+ is
// first moved into S- as sulfur (S- += S+ * 32.06 / 80.06, S+ := 0) when it or
// S- is present, and then both are selected; O always; every trace element
// above 0. Both lists end ascending without repeats.
void RebuildSelectionFromMelt(TAnalysis& Melt, std::initializer_list<int> Visited);

// Raises FatalError when a selected trace or volatile, or an oxide, is negative.
void CheckTanalysis_NegVal(const TAnalysis& Analysis);

// True when every oxide, volatile and trace element of the analysis is a finite number.
bool FiniteAnalysis(const TAnalysis& Analysis);

// The name of the first oxide, else of the first volatile, of the analysis
// that is negative (the oxide's name without its leading blanks); empty when none.
std::string FirstNegativeMajor(const TAnalysis& Analysis);

double LookupDValue(std::string_view Element, std::string_view PhaseName);
// The same for phase number Phase (0..17; any other has no row) and an
// element that is trace Trace or volatile Volatile (0 when it is not one):
// where Element is that table entry's own text its column is known.
double LookupDValue(std::string_view Element, int Phase, int Trace, int Volatile);

bool CheckSulfideBracket(const TAnalysis& X, const TAnalysis& P, const TAnalysis& Q, std::string& Bracket,
                         std::string& Metal);

// Element 1 = H, 2 = C+. Amount in atoms per 100 g of melt; negative moves back.
void MoveVolatileToFluid(std::string& Status, double& Amount, int Element, int MeltIndex, int FluidIndex,
                         double& PerMelt, double& PerFluid, TAssemblage& Assemblage);
void LogVolatileStatus(std::string& Line, std::string_view Status, std::string_view ModelName, double Value,
                       int Element);

}  // namespace klv
