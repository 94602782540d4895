#include "core/assemblage.h"

#include <cmath>

namespace klv {

TAnalysis GetPhaseAnalysis(const TAssemblage& Assemblage, std::string_view PhaseName) {
    for (const TAnalysis& a : Assemblage.Data)
        if (a.Phase == PhaseName) return a;
    TAnalysis result = Empty_Analysis;
    result.Phase = PhaseName;
    result.Name = Assemblage.Name;
    return result;
}

void SetPhaseAnalysis(TAssemblage& Assemblage, const TAnalysis& Analysis, std::string_view PhaseName) {
    TAnalysis a = Analysis;
    if (a.Phase.empty()) a.Phase = PhaseName;
    if (a.Name.empty() && Assemblage.Name != "EmptyAssemblage") {
        a.Name = Assemblage.Name;
        a.Name += '_';
        a.Name += PhaseName;
    }
    bool matched = false;
    for (TAnalysis& entry : Assemblage.Data)
        if (entry.Phase == PhaseName) {
            entry = a;
            matched = true;
        }
    if (!matched) Assemblage.Data.push_back(std::move(a));
}

void CopyAssemblage(TAssemblage& Dest, const TAssemblage& Source) { Dest = Source; }

void GetPhaseIndex(const TAssemblage& Assemblage, std::string_view PhaseName, int& Index) {
    Index = -1;
    for (std::size_t i = 0; i < Assemblage.Data.size(); ++i)
        if (Assemblage.Data[i].Phase == PhaseName) Index = static_cast<int>(i);
}

int GetPhaseIndex(const TAssemblage& Assemblage, std::string_view PhaseName) {
    int index;
    GetPhaseIndex(Assemblage, PhaseName, index);
    return index;
}

int PhaseIndexByName(std::string_view Name) { return PhaseIndexOf(Name); }

TAnalysis NewAnalysis(std::string_view Phase, std::string_view Name) {
    TAnalysis a = Empty_Analysis;
    a.Phase = Phase;
    a.Name = Name;
    return a;
}

namespace {

bool InsideBracket(double x, double p, double q) {
    if (q >= p) return p <= x && x <= q;
    return q < x && x < p;
}

}  // namespace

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
        const bool first = std::fabs(q - x) >= std::fabs(p - x);
        const double dk = first ? std::fabs(p - x) : std::fabs(q - x);
        // Fe sets the bracket unconditionally; Ni and Cu only when farther out.
        if (k == 0 || dk > d) {
            Bracket = first ? "first" : "second";
            Metal = metals[k];
            d = dk;
        }
    }
    return all_inside;
}

}  // namespace klv
