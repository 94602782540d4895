#pragma once
// Shared by the tests of whole runs through the controller: the model sets and
// the engines a worker reads, a scratch folder for the result files and a
// recorder in place of the window. The test sets the run's settings after
// ControllerRunTest::SetUp; TearDown stops a run still going first.

#include <string>
#include <vector>

#include "core/mole_conversions.h"
#include "core/program_state.h"
#include "core/window_link_recorder.h"
#include "models/melt/oxidation_state.h"
#include "program/model_registry.h"
#include "run/calc_thread.h"
#include "run_test_support.h"

namespace klv::test {

class ControllerRunTest : public RunStateTest {
protected:
    void SetUp() override {
        RunStateTest::SetUp();
        CreateModelRegistry();
        MoleConversions = &conv;
        OxidationState = &redox;
    }
    void TearDown() override {
        TerminateCalculations();
        WaitForCalculations();
        MoleConversions = nullptr;
        OxidationState = nullptr;
        FreeModelRegistry();
        RunStateTest::TearDown();
    }
    // The lines of a result file in the scratch folder.
    std::vector<std::string> Lines(const std::string& name) { return CrLfLines(ReadBytes(dir.file(name))); }

    ScratchDir dir;
    TMoleConversions conv;
    TOxidationState redox;
    TWindowLinkRecorder window;
    TScopedWindowLink link{window};
};

}  // namespace klv::test
