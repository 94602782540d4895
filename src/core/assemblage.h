#pragma once
// Finding, replacing and combining the phase analyses of an assemblage, the
// selection lists, the negative-content check, the melt's iron redox split,
// partition-coefficient lookup and moving H or C between melt and fluid.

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
// Position of the last entry of the phase, -1 when none.
void GetPhaseIndex(const TAssemblage& Assemblage, std::string_view PhaseName, int& Index);
int GetPhaseIndex(const TAssemblage& Assemblage, std::string_view PhaseName);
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
