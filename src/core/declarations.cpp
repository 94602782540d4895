/*
 * Builds the blank analysis and blank assemblage that other code copies as starting points, and
 * holds the phase-name search and the out-of-line memory copy.
 */
#include "core/declarations.h"

#include <cstring>

namespace klv {

void CopyBytes(void* Dest, const void* Source, std::size_t Bytes) { std::memcpy(Dest, Source, Bytes); }

// Built from constexpr tables, so their own order is no problem, but static initialisers in other
// source files may run earlier.
TAnalysis Empty_Analysis = MakeEmptyAnalysis();
TAssemblage EmptyAssemblage = MakeEmptyAssemblage();

TAnalysis MakeEmptyAnalysis() {
    TAnalysis a;
    a.Val.fill(0.0);
    a.Und.fill(false);
    // Names come from the static tables, which outlive every copy of the analysis.
    for (int v = 1; v <= VolatilesNo; ++v) a.Volatiles[v] = TElement{Volatile_Symbols[v], 0.0};
    for (int t = 1; t <= TracesNo; ++t) a.Trace_elements[t] = TElement{Trace_Symbols[t], 0.0};
    return a;
}

TAssemblage MakeEmptyAssemblage() {
    // Data stays empty: the template has conditions but no phases.
    TAssemblage s;
    s.Name = "EmptyAssemblage";
    s.current_analysis = 0;
    s.Parameters.pressure.value = 0.001;
    s.Parameters.temperature = 0;
    s.Parameters.LgfO2 = 0;
    s.MI_param.Host_mineral = std::string(Phase_Names[phOlivine]);
    s.MI_param.Host_comp = 90.31;
    s.MI_param.Final_Fe = 9.0;
    TStopConditions& st = s.Stop_conditions;
    st.LastFrac = 0;
    st.LastFo = 85;
    st.LastTemp = 1100;
    st.LastCpx = st.LastPig = st.LastAn = st.LastOpx = 80;
    st.LastMgO = 5;
    return s;
}

void FillTemplates() {
    Empty_Analysis = MakeEmptyAnalysis();
    EmptyAssemblage = MakeEmptyAssemblage();
}

int PhaseIndexOf(std::string_view phase) {
    // Starts at 0, so "Melt" is found too.
    for (int p = 0; p <= MineralsNo; ++p)
        if (Phase_Names[p] == phase) return p;
    return -1;
}

}  // namespace klv
