#pragma once
// Shared by the tests of the crystallisation worker: the fixture that sets up
// the program state a worker reads and puts the program's engines back after.

#include <gtest/gtest.h>

#include <memory>

#include "core/assemblage.h"
#include "core/model_registry.h"
#include "core/mole_conversions.h"
#include "core/program_state.h"
#include "engine/frac_thread.h"
#include "models/melt/oxidation_state.h"
#include "program/model_registry.h"

namespace klv::test {

// The model sets, this fixture's engines, only the volatile " O" and no trace
// element selected. The test makes its worker in `tp`.
class FracWorkerTest : public ::testing::Test {
protected:
    FracWorkerTest() : savedConversions(MoleConversions), savedRedox(OxidationState) {}
    ~FracWorkerTest() override {
        MoleConversions = savedConversions;
        OxidationState = savedRedox;
        Calc_Param = TParameters{};
        Calc_Fractionation_Models.fill(nullptr);
        FreeModelRegistry();
        ResetProgramState();
    }
    void SetUp() override {
        CreateModelRegistry();
        ResetProgramState();
        MoleConversions = &conv;
        OxidationState = &redox;
        Selected_Volatiles = {vO};
        Selected_Traces.clear();
        ErrorMessage.clear();
    }
    TFracThread& t() { return *tp; }
    TAnalysis& Melt() { return t().Current_Assemblage.Data[0]; }

    TMoleConversions* savedConversions;
    TOxidationState* savedRedox;
    TMoleConversions conv;
    TOxidationState redox;
    std::unique_ptr<TFracThread> tp;
};

}  // namespace klv::test
