// A diffusion-profile run whose write fails says which file could not be
// written and why, after the run's own message, and, when it ends with files
// of different steps, which file holds which.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/window_link_recorder.h"
#include "run/calc_thread.h"
#include "run/run_selection.h"
#include "child_run_support.h"
#include "controller_run_support.h"
#include "run_test_support.h"

using namespace klv;
using namespace klv::test;
using Kind = TWindowLinkRecorder::TCallKind;

namespace {

using TSaid = TChildSaid;

// What a run of Calculation says in a child process whose files may not grow
// beyond Limit bytes.
TSaid RunUnderFileLimit(const std::string& Calculation, rlim_t Limit) {
    const TSaid said = RunInChild(
        [Limit] {
            rlimit limit{Limit, Limit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::signal(SIGXFSZ, SIG_IGN);
            SelectElementsForRun();
        },
        [&Calculation] { return std::make_unique<TKelvatunCalcThread>(Calculation, nullptr); });
    EXPECT_TRUE(said.exited);
    return said;
}

bool Has(const std::vector<std::string>& Lines, const std::string& Line) {
    return std::find(Lines.begin(), Lines.end(), Line) != Lines.end();
}

constexpr const char* CoolingRateBox =
    "Either the output file is opened in another program, or the file name contains illegal characters, or there is "
    "a disk problem.  Current calculation aborted.";

class ProfileWriteFailure : public ControllerRunTest {
protected:
    void SetUp() override {
        ControllerRunTest::SetUp();
        ShortOlivineRunSettings();
        ShortProfileRunSettings();
    }
};

// The instant-cooling run under a file-size limit below its first table.
TEST_F(ProfileWriteFailure, TheInstantCoolingBoxNamesTheFileAndTheReason) {
    const TSaid said = RunUnderFileLimit("Profile_IC", 2000);
    EXPECT_EQ(said.boxes, std::vector<std::string>{
                              "An error writing to " + dir.file("Klv_Otpt_PIC") +
                              " (from DiffProf_file_output.PrintFileForExport_IC with MI-7). Either the file with "
                              "this name is opened in another program, or there is a disk problem. Calculation "
                              "aborted. Could not write " + dir.file("Klv_Otpt_PIC__EL.csv") + ": File too large."});
    EXPECT_TRUE(Has(said.pane, "The diffusion profile could not be written, so no result file was replaced."));
}

// A cooling-rate run whose profile table of the second step cannot be
// written: the tables of the first step replaced the run before's, so the
// run ends with files of two steps, and says which holds which.
TEST_F(ProfileWriteFailure, ACoolingRateRunEndedBetweenItsFilesSaysWhichStepEachHolds) {
    std::size_t firstStep = 0;
    struct Watch : TWindowLinkRecorder {
        std::string table;
        std::size_t* size;
        void AddLineToOutput(const std::string& NewLine) override {
            if (NewLine == "Start instant cooling calculations for T step 2;") *size = ReadBytes(table).size();
        }
    } watch;
    watch.table = dir.file("Klv_Otpt_PCR_PR.csv");
    watch.size = &firstStep;
    {
        TScopedWindowLink scoped(watch);
        ASSERT_TRUE(StartCalculations("Profile_CR"));
        WaitForCalculations();
    }
    const std::size_t secondStep = ReadBytes(dir.file("Klv_Otpt_PCR_PR.csv")).size();
    ASSERT_LT(ReadBytes(dir.file("LAST_RES.DAT")).size(), firstStep);
    ASSERT_LT(firstStep, secondStep);

    const TSaid said = RunUnderFileLimit("Profile_CR", (firstStep + secondStep) / 2);
    EXPECT_EQ(said.boxes, std::vector<std::string>{std::string(CoolingRateBox) + " Could not write " +
                                                   dir.file("Klv_Otpt_PCR_PR.csv") + ": File too large."});
    EXPECT_TRUE(Has(said.pane, "The run ended before all its result files were written: the composition tables hold "
                               "T step 2, the profile table T step 1, and LAST_RES.DAT T step 1."));
    EXPECT_EQ(ReadBytes(dir.file("Klv_Otpt_PCR_PR.csv")).size(), firstStep);
}

// LAST_RES.DAT cannot be replaced (a folder stands in its place): nothing of
// the run replaces the run before's files, and the pane says that the
// profile could not be written, not that none was calculated.
TEST_F(ProfileWriteFailure, APreviousResultThatCannotBeReplacedIsNamed) {
    for (const char* calculation : {"Profile_IC", "Profile_CR"}) {
        SCOPED_TRACE(calculation);
        ASSERT_TRUE(StartCalculations(calculation));
        WaitForCalculations();
        std::filesystem::remove_all(dir.file("LAST_RES.DAT"));
        std::filesystem::create_directory(dir.file("LAST_RES.DAT"));
        window.Clear();
        ASSERT_TRUE(StartCalculations(calculation));
        WaitForCalculations();
        const std::vector<std::string> boxes = window.Texts(Kind::LineMessage);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(boxes[0].ends_with("aborted. Could not write " + dir.file("LAST_RES.DAT") +
                                       ": Is a directory."))
            << boxes[0];
        EXPECT_TRUE(Has(window.Texts(Kind::Output), "The diffusion profile could not be written, so no result file "
                                                    "was replaced: the tables of the run before stay."));
        std::filesystem::remove_all(dir.file("LAST_RES.DAT"));
    }
}

}  // namespace
