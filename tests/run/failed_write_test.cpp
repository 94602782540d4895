// A file written whole that fails part-way never takes the place of the file
// before it, whether the run has its first result yet or not; and a run whose
// names do not fit its folder is refused before any file moves.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "core/window_link_recorder.h"
#include "files/text_file.h"
#include "files/workbook_export.h"
#include "run/calc_thread.h"
#include "controller_run_support.h"
#include "run_test_support.h"

using namespace klv;
using namespace klv::test;
using Kind = TWindowLinkRecorder::TCallKind;
namespace fs = std::filesystem;

namespace {

using TFolder = std::map<std::string, std::string>;

// The names beside a file (temporary and kept) in the folder.
std::vector<std::string> BesideNames(const fs::path& Folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Folder)) {
        std::string stem;
        if (ParseBesideName(entry.path().filename().string(), stem) != TBesideName::None)
            names.push_back(entry.path().filename().string());
    }
    return names;
}

bool HasText(const std::vector<std::string>& Lines, const std::string& Text) {
    return std::any_of(Lines.begin(), Lines.end(),
                       [&Text](const std::string& l) { return l.find(Text) != std::string::npos; });
}

class FailedWrite : public ControllerRunTest {
protected:
    void SetUp() override {
        ControllerRunTest::SetUp();
        ShortRunsOnMorbAndTwoAnalyses();
    }
    void TearDown() override {
        SetWriteFault({});
        ControllerRunTest::TearDown();
    }
    void Clear() {
        for (const auto& entry : fs::directory_iterator(dir.path())) fs::remove_all(entry.path());
    }
    void RunToEnd(const std::string& Calculation) {
        window.Clear();
        auto controller = std::make_unique<TKelvatunCalcThread>(Calculation, nullptr);
        controller->Parallelism = 1;
        ASSERT_TRUE(StartCalculations(std::move(controller)));
        WaitForCalculations();
    }
    // The next run tells its input apart from the run before's.
    void ChangeInput() {
        Frac_Param.stop_conditions.LastFrac = Frac_Param.stop_conditions.LastFrac == 3 ? 2 : 3;
        Profile_Assemblage.Name = Profile_Assemblage.Name == "MI-8" ? "MI-7" : "MI-8";
    }
};

// Each file a run writes whole (its parameter file, LAST_RES.DAT, the profile
// table) fails at a chosen byte of its first write: with a data file of two
// analyses, the first fails and the second's result replaces the run before's
// set, but the file that failed is the run before's, byte for byte, and the
// report says so; a run of one analysis replaces nothing. A table's first row
// that fails leaves the run before's table of a run of one analysis. No name
// beside a file is left.
TEST_F(FailedWrite, AFileWhoseWriteFailedNeverReplacesTheFileBeforeIt) {
    struct TCase {
        const char* calculation;
        bool wholeFile;
        const char* file;
        std::uint64_t byte;
    };
    const TCase cases[] = {
        {"Reverse", true, "Klv_Otpt_REV___calc_param.csv", 750},
        {"Reverse", true, "Klv_Otpt_REV___calc_param.csv", 1050},
        {"Fractional", true, "Klv_Otpt_FRAC___calc_param.csv", 40},
        {"Fractional", false, "Klv_Otpt_FRAC___calc_param.csv", 900},
        {"Fractional", false, "Klv_Otpt_FRAC__.csv", 20},
        {"IronLoss", true, "Klv_Otpt_IRL_calc_param.csv", 100},
        {"Profile_IC", false, "LAST_RES.DAT", 100},
        {"Profile_IC", false, "Klv_Otpt_PIC_calc_param.csv", 100},
        {"Profile_CR", false, "Klv_Otpt_PCR_PR.csv", 1000},
        {"Profile_CR", false, "LAST_RES.DAT", 100},
        {"Profile_CR", false, "Klv_Otpt_PCR_calc_param.csv", 100},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.calculation) + (c.wholeFile ? ", whole file, " : ", ") + c.file + " at byte " +
                     std::to_string(c.byte));
        Options.WholeFile = c.wholeFile;
        if (std::string(c.calculation) == "IronLoss") {
            DataFile_Assemblages = {Inclusion("S1", 86, 10.5), Inclusion("S2", 87, 8.5)};
            Default_Assemblage = Inclusion("OnScreen", 86, 10.5);
        }
        Clear();
        RunToEnd(c.calculation);
        ASSERT_EQ(window.Texts(Kind::LineMessage), std::vector<std::string>{});
        const TFolder before = FolderFileBytes(dir.path());
        ASSERT_EQ(before.count(c.file), 1u);
        ASSERT_GT(before.at(c.file).size(), c.byte);
        ChangeInput();
        SetWriteFault({c.file, c.byte, EFBIG});
        RunToEnd(c.calculation);
        SetWriteFault({});
        const TFolder after = FolderFileBytes(dir.path());
        ASSERT_EQ(after.count(c.file), 1u);
        EXPECT_TRUE(after.at(c.file) == before.at(c.file)) << after.at(c.file).size() << " bytes";
        const std::vector<std::string> boxes = window.Texts(Kind::LineMessage);
        EXPECT_TRUE(HasText(boxes, dir.file(c.file) + ": ") && HasText(boxes, "File too large")) << Joined(boxes);
        EXPECT_EQ(BesideNames(dir.path()), std::vector<std::string>{});
        // A run of one analysis replaces nothing; a data file's next analysis may.
        const bool replaced = after != before;
        EXPECT_TRUE(c.wholeFile || !replaced);
        if (replaced) {
            EXPECT_TRUE(HasText(window.Texts(Kind::Output),
                                dir.file(c.file) + " could not be written (File too large), so it was not replaced: "
                                                   "it holds the file of the run before, as it was."))
                << Joined(window.Texts(Kind::Output));
        }
    }
}

// The workbook fails at a chosen byte (a limit on the size of the files of a
// child process that exports it): the export fails, and the workbook of the
// run before stays byte for byte, with no name beside it.
TEST_F(FailedWrite, AWorkbookWhoseWriteFailedLeavesTheWorkbookBefore) {
    RunToEnd("Fractional");
    const std::string prefix = dir.file("Klv_Otpt_FRAC");
    ASSERT_FALSE(ExportResultFilesToWorkbook(prefix, ',', ';').Workbook.empty());
    const std::string workbook = ReadBytes(prefix + ".xlsx");
    ChangeInput();
    RunToEnd("Fractional");
    for (const rlim_t byte : {rlim_t{100}, static_cast<rlim_t>(workbook.size() / 2)}) {
        SCOPED_TRACE(byte);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{byte, byte};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            try {
                ExportResultFilesToWorkbook(prefix, ',', ';');
            } catch (const EInOutError&) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
        EXPECT_TRUE(ReadBytes(prefix + ".xlsx") == workbook);
        EXPECT_EQ(BesideNames(dir.path()), std::vector<std::string>{});
    }
}

// Every name a run writes must fit its folder (255 bytes here): the longest
// of a crystallisation is its parameter file, the prefix's file-name part and
// "___calc_param.csv" (17 bytes). With a part of 238 bytes every name fits
// and the run replaces the set; from 239 on, the parameter file does not fit,
// from 241 the phase tables (15 bytes more), from 248 the element table (8),
// and at 250 neither main table: the run is refused before any file moves,
// the box naming the first name of its endings that does not fit.
TEST_F(FailedWrite, ARunWhoseNamesDoNotFitIsRefusedBeforeAnyFileMoves) {
    for (const std::size_t length : {238u, 239u, 244u, 249u, 250u}) {
        SCOPED_TRACE(length);
        Clear();
        // "_FRAC" follows the prefix the user gives.
        const std::string part(length - 5, 'p');
        Options.User_prefix = part;
        const std::string prefix = dir.file(part + "_FRAC");
        WriteBytes(prefix + "__.csv", "the run before\r\n");
        if (length <= 247) WriteBytes(prefix + "__EL.csv", "the run before, elements\r\n");
        const TFolder before = FolderFileBytes(dir.path());
        RunToEnd("Fractional");
        if (length == 238) {
            EXPECT_EQ(window.Texts(Kind::LineMessage), std::vector<std::string>{});
            EXPECT_NE(ReadBytes(prefix + "__.csv"), before.at(part + "_FRAC__.csv"));
            EXPECT_TRUE(fs::exists(prefix + "___calc_param.csv"));
            continue;
        }
        // The names in the order of the run's endings: the main tables, the
        // phase tables ("_Olv_MAG_EL.csv", 15 bytes, the longest), the erupted
        // melt's, the parameter file.
        const std::string first = length <= 240 ? "___calc_param.csv" : length <= 247 ? "_Olv_MAG_EL.csv" : "__EL.csv";
        EXPECT_EQ(window.Texts(Kind::LineMessage),
                  std::vector<std::string>{"Cannot open file for export " + prefix + first +
                                           ": File name too long. The result files of the run before stay as they "
                                           "were."});
        EXPECT_TRUE(FolderFileBytes(dir.path()) == before);
        EXPECT_EQ(BesideNames(dir.path()), std::vector<std::string>{});
    }
}

}  // namespace
