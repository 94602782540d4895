// The program's own model sets, as start-up builds them: a parameter file the
// program saves loads back, whatever families the sets hold so far.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/model_registry.h"
#include "core/program_state.h"
#include "files/parameter_file.h"
#include "files/program_sets_fixture.h"

using namespace klv;

namespace {

// Saves the program's own model sets to a parameter file and loads them back, once unchanged and
// once with a falsified model count. Load reduces the outcome to one string: empty for success,
// otherwise the error text, or "failed" if there is none. The tests can thus compare success and
// the exact refusal message in the same way.
class ProgramSetsParameterFile : public test::ProgramSetsFixture {
protected:
    std::string Load(const std::string& file) {
        bool ds = false;
        std::string error;
        const bool ok = LoadParametersFile(file, ds, error);
        return ParametersLoadSucceeded(ok, error) ? "" : (error.empty() ? "failed" : error);
    }
};

}  // namespace

TEST_F(ProgramSetsParameterFile, SavedFileLoadsBack) {
    const std::string file = (dir / "own.KlvParam").string();
    Frac_Param.CalcStep = 0.37;
    ASSERT_TRUE(SaveParametersFile(file));
    const TParameters saved = Frac_Param;
    // Moves the live value away from the saved one, so that only a real load can bring 0.37 back.
    Frac_Param.CalcStep = 1;
    EXPECT_EQ(Load(file), "");
    // Exact comparison: the file must hold enough digits to restore the same double.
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
    // Confirms that the text between the tag's brackets really is the model count before it is
    // overwritten.
    ASSERT_EQ(content.substr(open + 1, close - open - 1), std::to_string(held));
    // Far enough off to match no accepted count: 12 models, say, would be written as 112.
    content.replace(open + 1, close - open - 1, std::to_string(held + 100));
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // Load opens it.
    std::ofstream(file, std::ios::binary) << content;
    const double step = Frac_Param.CalcStep;
    EXPECT_EQ(Load(file),
              "Number of minerals models for MineralModels_1 specified in the Parameters file does not match their "
              "number in version \"426\". Loading aborted.");
    EXPECT_EQ(Frac_Param.CalcStep, step);
}
