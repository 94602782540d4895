#pragma once
// Shared by the parameter-file tests over the program's own model sets: the
// sets built as at start-up, the program defaults applied with a scratch
// folder as the program's folder, and the program state reset after the test.

#include <gtest/gtest.h>

#include <filesystem>

#include "core/model_registry.h"
#include "core/program_state.h"
#include "program/model_registry.h"
#include "program/program_defaults.h"
#include "support/scratch_dir.h"

namespace klv::test {

class ProgramSetsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        CreateModelRegistry();
        ApplyProgramDefaults(scratch_.dir());
    }
    void TearDown() override {
        FreeModelRegistry();
        ResetProgramState();
    }

private:
    ScratchDir scratch_;

protected:
    const std::filesystem::path dir = scratch_.path();
};

}  // namespace klv::test
