#include "run/run_selection.h"

#include <algorithm>

#include "core/program_state.h"
#include "files/data_file.h"

namespace klv {

void StartSelection(std::vector<int>& Volatiles, std::vector<int>& Traces) {
    if (Options.WholeFile) {
        Volatiles.clear();
        Traces.clear();
        const auto present = [](int entry) { return DataFile_Columns[entry] > 0; };
        const bool sulfide = present(DataColumnOfVolatile(vSminus));
        const bool sulfate = present(DataColumnOfVolatile(vSplus));
        for (int v = 1; v <= VolatilesNo; ++v)
            if (present(DataColumnOfVolatile(v)) || ((v == vSminus || v == vSplus) && (sulfide || sulfate)))
                Volatiles.push_back(v);
        for (int t = 1; t <= TracesNo; ++t)
            if (present(DataColumnOfTrace(t))) Traces.push_back(t);
    }
    if (std::find(Volatiles.begin(), Volatiles.end(), vO) == Volatiles.end()) {
        Volatiles.push_back(vO);
        std::sort(Volatiles.begin(), Volatiles.end());
    }
}

void SelectElementsForRun() { StartSelection(Selected_Volatiles, Selected_Traces); }

void AddElementsOfMelt(const TAnalysis& Melt, std::vector<int>& Volatiles, std::vector<int>& Traces) {
    // What is added takes its place in ascending order, as in every selection
    // the program builds; a selection that lacks nothing stays as it is.
    auto add = [](std::vector<int>& list, int i) {
        if (std::find(list.begin(), list.end(), i) != list.end()) return;
        list.push_back(i);
        std::sort(list.begin(), list.end());
    };
    for (int v = 1; v <= VolatilesNo; ++v)
        if (Melt.Volatiles[v].value > 0) add(Volatiles, v);
    // The run splits the sulfur into sulfide and sulfate: both species go
    // together, as a data file's sulfur column selects them.
    if (Melt.Volatiles[vSminus].value > 0 || Melt.Volatiles[vSplus].value > 0) {
        add(Volatiles, vSminus);
        add(Volatiles, vSplus);
    }
    for (int t = 1; t <= TracesNo; ++t)
        if (Melt.Trace_elements[t].value > 0) add(Traces, t);
}

}  // namespace klv
