// One run at a time on an output prefix: a second run of a prefix that a run
// holds, in another process or in this one, is refused before it touches a
// file; the lock of a killed program stops no later run; and a run whose
// table is replaced or removed under it by another program writes no row
// into what then has the name, and ends saying so.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/program_state.h"
#include "core/window_link_recorder.h"
#include "files/text_file.h"
#include "run/calc_thread.h"
#include "run/prefix_lock.h"
#include "run/result_file.h"
#include "run/result_file_set.h"
#include "child_run_support.h"
#include "controller_run_support.h"
#include "run_test_support.h"

using namespace klv;
using namespace klv::test;
using Kind = TWindowLinkRecorder::TCallKind;
namespace fs = std::filesystem;

namespace {

using TFolder = std::map<std::string, std::string>;


std::string Joined(const std::vector<std::string>& Lines) {
    std::string all;
    for (const std::string& l : Lines) all += l + "\n";
    return all;
}

// The line a cooling-rate run says once its first step, and so its first
// result, is written.
constexpr const char* SecondStep = "Start instant cooling calculations for T step 2;";

class PrefixLock : public ControllerRunTest {
protected:
    void SetUp() override {
        ControllerRunTest::SetUp();
        ShortRunsOnMorbAndTwoAnalyses();
    }
    void TearDown() override {
        SetResultLineHook({});
        ControllerRunTest::TearDown();
    }
    void RunToEnd(const std::string& Calculation) {
        window.Clear();
        auto controller = std::make_unique<TKelvatunCalcThread>(Calculation, nullptr);
        controller->Parallelism = 1;
        ASSERT_TRUE(StartCalculations(std::move(controller)));
        WaitForCalculations();
    }
    std::string Refusal(const std::string& Prefix) const {
        return "Another run, in another window of the program, is writing the result files of " + Prefix +
               ", so this run was not started and no file was changed. Start it again when that run has ended, or "
               "choose another output prefix.";
    }
};

// A cooling-rate run in another process holds its prefix, its first step
// written: a run of the same prefix here is refused with a box, and every
// file stays byte for byte. Once that process is killed, its lock stops no
// run; a run of this process that holds the prefix refuses a second one the
// same way; and the run that goes on writes tables of its own rows only and
// takes its lock away with it.
TEST_F(PrefixLock, ASecondRunOfAPrefixIsRefusedUntouchedAndTheLockOfAKilledRunStopsNoRun) {
    const std::string prefix = dir.file("Klv_Otpt_PCR");
    RunToEnd("Profile_CR");
    ASSERT_EQ(window.Texts(Kind::LineMessage), std::vector<std::string>{});

    Profile_Assemblage.Name = "MI-8";
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        struct Pause : TWindowLinkRecorder {
            int fd = -1;
            void AddLineToOutput(const std::string& NewLine) override {
                if (NewLine != SecondStep) return;
                const char c = '1';
                (void)!::write(fd, &c, 1);
                for (;;) ::pause();
            }
        } pause;
        pause.fd = fds[1];
        TScopedWindowLink scoped(pause);
        if (StartCalculations(std::string(Calc_Profile_CR))) WaitForCalculations();
        ::_exit(0);
    }
    ::close(fds[1]);
    char c = 0;
    ASSERT_EQ(::read(fds[0], &c, 1), 1);
    ::close(fds[0]);

    Profile_Assemblage.Name = "MI-9";
    const TFolder held = FolderFileBytes(dir.path());
    RunToEnd("Profile_CR");
    EXPECT_EQ(window.Texts(Kind::LineMessage), std::vector<std::string>{Refusal(prefix)});
    EXPECT_EQ(window.Texts(Kind::Output), std::vector<std::string>{});
    EXPECT_TRUE(FolderFileBytes(dir.path()) == held);

    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    {
        TResultFileSet other;
        other.Begin(prefix, TResultCommit::OnRequest, TResultRun::CoolingRate);
        const TFolder before = FolderFileBytes(dir.path());
        RunToEnd("Profile_CR");
        EXPECT_EQ(window.Texts(Kind::LineMessage), std::vector<std::string>{Refusal(prefix)});
        EXPECT_TRUE(FolderFileBytes(dir.path()) == before);
        other.End();
    }

    RunToEnd("Profile_CR");
    EXPECT_EQ(window.Texts(Kind::LineMessage), std::vector<std::string>{});
    const std::vector<std::string> comp = Lines("Klv_Otpt_PCR_COMP__.csv");
    ASSERT_EQ(comp.size(), 4u);  // header, trapping, two steps
    for (std::size_t i = 1; i < comp.size(); ++i) EXPECT_TRUE(comp[i].ends_with(";MI-9")) << comp[i];
    for (const auto& [name, bytes] : FolderFileBytes(dir.path())) EXPECT_FALSE(IsPrefixLockName(name)) << name;
}

// Another program replaces a table of the run with a file of its own, or
// removes it, after the run's first result: the run writes no row into what
// then has the name, makes no table there again, and ends; the box names the
// table, and the report says why the run ended.
TEST_F(PrefixLock, ARunWritesNoRowIntoATableItDidNotPutInPlace) {
    struct TCase {
        const char* calculation;
        const char* table;
        bool remove;
    };
    for (const TCase& t : {TCase{"Profile_CR", "Klv_Otpt_PCR_COMP__.csv", false},
                           TCase{"Fractional", "Klv_Otpt_FRAC__.csv", false},
                           TCase{"Fractional", "Klv_Otpt_FRAC_Olv_MAG.csv", true}}) {
        SCOPED_TRACE(std::string(t.calculation) + " " + t.table + (t.remove ? " removed" : " replaced"));
        for (const auto& entry : fs::directory_iterator(dir.path())) fs::remove_all(entry.path());
        const std::string table = dir.file(t.table);
        const std::string foreign = "another program's table\r\n";
        bool done = false;
        // At the first line any table takes once the table holds two rows.
        SetResultLineHook([&](const std::string&, const std::string&, std::string_view) {
            if (done || CrLfLines(ReadBytes(table)).size() < 3) return;
            done = true;
            if (t.remove) {
                fs::remove(table);
            } else {
                WriteBytes(dir.file("foreign"), foreign);
                fs::rename(dir.file("foreign"), table);
            }
        });
        RunToEnd(t.calculation);
        SetResultLineHook({});
        ASSERT_TRUE(done);
        if (t.remove)
            EXPECT_FALSE(fs::exists(table));
        else
            EXPECT_EQ(ReadBytes(table), foreign);
        const std::vector<std::string> pane = window.Texts(Kind::Output);
        EXPECT_NE(std::find(pane.begin(), pane.end(),
                            "The run ended early: " + table +
                                " no longer holds the table this run wrote there (another run or program replaced or "
                                "removed it), so no more rows were written to any table."),
                  pane.end())
            << Joined(pane);
        const std::vector<std::string> boxes = window.Texts(Kind::LineMessage);
        EXPECT_EQ(boxes.size(), 1u) << Joined(boxes);
        if (!boxes.empty()) {
            EXPECT_NE(boxes[0].find(table + ": this name no longer holds the table this run wrote there"),
                      std::string::npos)
                << boxes[0];
        }
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            std::string stem;
            EXPECT_EQ(ParseBesideName(entry.path().filename().string(), stem), TBesideName::None) << entry.path();
        }
    }
}

// A run whose lock cannot be taken is refused before it touches a file, and
// the box names the lock file and why: a folder, a symbolic link or a pipe at
// the lock's name (the pipe refused at once: the run in a child process that
// an alarm would end), or a lock the file system refuses. The run before's
// files stay byte for byte, and what stood at the lock's name stays.
TEST_F(PrefixLock, ARunWhoseLockCannotBeTakenIsRefusedUntouched) {
    Options.WholeFile = false;
    const std::string prefix = dir.file("Klv_Otpt_FRAC");
    const std::string lock = dir.file(".Klv_Otpt_FRAC.klvlock");
    RunToEnd("Fractional");
    ASSERT_EQ(window.Texts(Kind::LineMessage), std::vector<std::string>{});
    Frac_Param.stop_conditions.LastFrac = 2;
    struct TCase {
        const char* what;
        std::function<void()> make;
        std::string reason;
    };
    const TCase cases[] = {
        {"a folder", [&] { fs::create_directory(lock); }, "a folder has its name"},
        {"a link", [&] { fs::create_symlink(dir.file("nowhere"), lock); }, "a symbolic link has its name"},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(lock.c_str(), 0644), 0); }, "a pipe has its name"},
        {"a lock refused", [] {}, "No locks available"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        const TFolder before = FolderFileBytes(dir.path());
        const bool refuseLock = std::string(c.what) == "a lock refused";
        const TChildSaid said = RunInChild(
            [refuseLock] {
                ::alarm(60);
                if (refuseLock)
                    SetFileEventHook([](const TFileEventInfo& e) { return e.Event == TFileEvent::Lock ? ENOLCK : 0; });
            },
            [] {
                auto controller = std::make_unique<TKelvatunCalcThread>("Fractional", nullptr);
                controller->Parallelism = 1;
                return controller;
            });
        EXPECT_TRUE(said.exited);
        EXPECT_EQ(said.boxes, std::vector<std::string>{"The lock file " + lock +
                                                       ", which keeps two runs from writing the result files of " +
                                                       prefix + " at once, could not be taken: " + c.reason +
                                                       ". This run was not started and no file was changed."});
        EXPECT_TRUE(FolderFileBytes(dir.path()) == before);
        struct stat st {};
        EXPECT_EQ(::lstat(lock.c_str(), &st) == 0, !refuseLock);
        fs::remove(lock);
    }
}

}  // namespace
