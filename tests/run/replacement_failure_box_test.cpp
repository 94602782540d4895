// A run whose first result cannot replace the result files of the run before
// tells it in one box, the controller's: the file, the system's reason and
// that the files of the run before stay. The worker whose write met the
// failure shows none of its own, whatever the kind of run and however many
// analyses compute side by side.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/window_link_recorder.h"
#include "files/text_file.h"
#include "run/calc_thread.h"
#include "controller_run_support.h"
#include "run_test_support.h"

using namespace klv;
using namespace klv::test;
using Kind = TWindowLinkRecorder::TCallKind;

namespace {

class ReplacementFailureBox : public ControllerRunTest {
protected:
    void SetUp() override {
        ControllerRunTest::SetUp();
        ShortRunsOnMorbAndTwoAnalyses();
    }
    void TearDown() override {
        SetFileEventHook({});
        ControllerRunTest::TearDown();
    }
    void Run(const std::string& Calculation, unsigned Threads) {
        window.Clear();
        auto controller = std::make_unique<TKelvatunCalcThread>(Calculation, nullptr);
        controller->Parallelism = Threads;
        ASSERT_TRUE(StartCalculations(std::move(controller)));
        WaitForCalculations();
    }
};

TEST_F(ReplacementFailureBox, OneBoxTellsIt) {
    struct TCase {
        const char* calculation;
        const char* suffix;
        bool wholeFile;
        unsigned threads;
    };
    for (const TCase& c : {TCase{"Fractional", "_FRAC", false, 1}, TCase{"Fractional", "_FRAC", true, 4},
                           TCase{"Reverse", "_REV", true, 1}, TCase{"MLA", "_MLA", false, 1},
                           TCase{"IronLoss", "_IRL", true, 1}}) {
        SCOPED_TRACE(std::string(c.calculation) + ", " + std::to_string(c.threads) + " thread(s)");
        Options.WholeFile = c.wholeFile;
        if (std::string(c.calculation) == "IronLoss") {
            Default_Assemblage = Inclusion("OnScreen", 86, 10.5);
            DataFile_Assemblages = {Inclusion("S1", 86, 10.5), Inclusion("S2", 87, 8.5)};
        }
        Run(c.calculation, c.threads);
        ASSERT_EQ(window.Texts(Kind::LineMessage), std::vector<std::string>{});
        const std::string table = dir.file(std::string("Klv_Otpt") + c.suffix + "__.csv");
        SetFileEventHook(
            [&table](const TFileEventInfo& e) { return e.Step == TFileStep::PutNew && e.File == table ? EPERM : 0; });
        Run(c.calculation, c.threads);
        SetFileEventHook({});
        EXPECT_EQ(window.Texts(Kind::LineMessage),
                  std::vector<std::string>{"Cannot open file for export " + table +
                                           ": Operation not permitted. The result files of the run before stay as "
                                           "they were."});
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) std::filesystem::remove_all(e.path());
    }
}

}  // namespace
