// The program's own model sets, as start-up builds them: a parameter file the
// program saves loads back, whatever families the sets hold so far.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "core/model_registry.h"
#include "program/model_registry.h"
#include "program/program_defaults.h"
#include "core/program_state.h"
#include "files/parameter_file.h"

using namespace klv;
namespace fs = std::filesystem;

namespace {

class ProgramSetsParameterFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("klv_params_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        ResetProgramState();
        CreateModelRegistry();
        ApplyProgramDefaults(dir.string() + "/");
    }
    void TearDown() override {
        FreeModelRegistry();
        ResetProgramState();
        fs::remove_all(dir);
    }
    std::string Load(const std::string& file) {
        bool ds = false;
        std::string error;
        const bool ok = LoadParametersFile(file, ds, error);
        return ParametersLoadSucceeded(ok, error) ? "" : (error.empty() ? "failed" : error);
    }
    fs::path dir;
};

}  // namespace

TEST_F(ProgramSetsParameterFile, SavedFileLoadsBack) {
    const std::string file = (dir / "own.KlvParam").string();
    Frac_Param.CalcStep = 0.37;
    ASSERT_TRUE(SaveParametersFile(file));
    const TParameters saved = Frac_Param;
    Frac_Param.CalcStep = 1;
    EXPECT_EQ(Load(file), "");
    EXPECT_EQ(Frac_Param.CalcStep, 0.37);
    EXPECT_TRUE(Frac_Param == saved);
}

TEST_F(ProgramSetsParameterFile, ACountMatchingNeitherTheVersionNorTheProgramIsRefused) {
    const std::string file = (dir / "bad.KlvParam").string();
    ASSERT_TRUE(SaveParametersFile(file));
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    const int held = PhaseModels(phOlivine).count();
    const std::string tag = "MineralModels_1";
    std::string content = text.str();
    const std::size_t at = content.find(tag);
    ASSERT_NE(at, std::string::npos);
    const std::size_t open = content.find('>', at);
    const std::size_t close = content.find('<', open);
    ASSERT_EQ(content.substr(open + 1, close - open - 1), std::to_string(held));
    content.replace(open + 1, close - open - 1, std::to_string(held + 100));
    std::ofstream(file, std::ios::binary) << content;
    const double step = Frac_Param.CalcStep;
    EXPECT_EQ(Load(file),
              "Number of minerals models for MineralModels_1 specified in the Parameters file does not match their "
              "number in version \"426\". Loading aborted.");
    EXPECT_EQ(Frac_Param.CalcStep, step);
}
