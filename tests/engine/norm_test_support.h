#pragma once
// Shared by the norm and diagram tests: the program objects, the run settings
// of the calling thread, analyses in atoms, and a recorder of the developer log.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "core/assemblage.h"
#include "core/mole_conversions.h"
#include "program/program_defaults.h"
#include "core/program_state.h"
#include "core/window_link_recorder.h"

namespace klv::test {

// Oxide wt% in the order SiO2, TiO2, Al2O3, Fe2O3, FeO, MnO, MgO, CaO, Na2O, K2O, P2O5, Cr2O3.
using TOxides = std::array<double, 12>;

// An analysis in input form (oxides wt%, H2O wt%, other volatiles and traces
// in ppm) turned into atoms, as the norm and classification runs hold it.
inline TAnalysis Atoms(const TOxides& oxides, const std::string& name = "S1",
                       std::initializer_list<std::pair<int, double>> volatiles = {},
                       std::initializer_list<std::pair<int, double>> traces = {}) {
    TAnalysis a = NewAnalysis("Melt", name);
    for (int i = 1; i <= ElementsNo; ++i) a.Val[i] = oxides[static_cast<std::size_t>(i - 1)];
    for (const auto& [v, x] : volatiles) a.Volatiles[v].value = x;
    for (const auto& [t, x] : traces) a.Trace_elements[t].value = x;
    TMoleConversions conv;
    conv.Convert_to_Elements(a);
    conv.wt_atom(a);
    return a;
}

class NormStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        CreateProgramObjects();
        InstallRunSettings(TRunSettings{});
        Calc_Param.Norm.norm_fe3_separate = true;
        Calc_Param.ClassifDiagram.ClDg_fe3_separate = true;
        Calc_Param.Fe3accuracy = 1e-7;
        ErrorMessage.clear();
        DeveloperMode = true;
    }
    void TearDown() override {
        DeveloperMode = false;
        ErrorMessage.clear();
        InstallRunSettings(TRunSettings{});
        FreeProgramObjects();
        ResetProgramState();
    }

    TWindowLinkRecorder link_;
    TScopedWindowLink scoped_{link_};
};

}  // namespace klv::test
