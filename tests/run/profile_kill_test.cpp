// A cooling-rate run killed at any moment of any temperature step leaves a
// profile table that is whole and holds a whole step, beside the composition
// tables and LAST_RES.DAT of that step, or the files of the run before.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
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

constexpr const char* ProfileTable = "Klv_Otpt_PCR_PR.csv";
constexpr const char* CompositionTable = "Klv_Otpt_PCR_COMP__.csv";
constexpr const char* ElementTable = "Klv_Otpt_PCR_COMP__EL.csv";
constexpr const char* LastResult = "LAST_RES.DAT";

// The files that a kill may leave half-done.
struct TState {
    std::string profile, composition, elements, last;
};

class ProfileKill : public ControllerRunTest {
public:
    TState Read() {
        return {ReadBytes(dir.file(ProfileTable)), ReadBytes(dir.file(CompositionTable)),
                ReadBytes(dir.file(ElementTable)), ReadBytes(dir.file(LastResult))};
    }

protected:
    void SetUp() override {
        ControllerRunTest::SetUp();
        ShortOlivineRunSettings();
        ShortProfileRunSettings();
        Frac_Param.profile_conditions.Cool_int = 30;  // three temperature steps
    }
    // Empties the folder and puts State back in it.
    void Restore(const TState& State) {
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) std::filesystem::remove_all(entry.path());
        WriteBytes(dir.file(ProfileTable), State.profile);
        WriteBytes(dir.file(CompositionTable), State.composition);
        WriteBytes(dir.file(ElementTable), State.elements);
        WriteBytes(dir.file(LastResult), State.last);
    }
};

// The rows of a composition table up to and with the row of step K (the
// header and the trapping row first).
std::string RowsUpToStep(const std::string& Table, int K) {
    const std::vector<std::string> lines = CrLfLines(Table);
    std::string text;
    for (std::size_t i = 0; i < lines.size() && i < static_cast<std::size_t>(K) + 2; ++i) text += lines[i] + "\r\n";
    return text;
}

// Runs the cooling-rate run of the page in a child process that is killed
// (SIGKILL) either when its report reaches Line, or, with Line empty, at the
// first write that takes a file past Limit bytes.
void RunKilled(const std::string& Line, rlim_t Limit) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (Line.empty()) {
            rlimit limit{Limit, Limit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::signal(SIGXFSZ, [](int) { ::raise(SIGKILL); });
        }
        struct KillAt : TWindowLinkRecorder {
            std::string line;
            void AddLineToOutput(const std::string& NewLine) override {
                if (!line.empty() && NewLine == line) ::raise(SIGKILL);
            }
        } killer;
        killer.line = Line;
        TScopedWindowLink scoped(killer);
        if (StartCalculations("Profile_CR")) WaitForCalculations();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the run was not killed";
}

// A file event by what it is: its kind, its step of the replacement, the
// table it is for, and which of the run's events of that kind, step and table
// it is (1: the first), so that no other event of the run, whatever the order
// in which threads bring them, is taken for it.
struct TEventAt {
    TFileEvent event;
    TFileStep step;
    std::string file;
    int occurrence;
    bool Is(const TFileEventInfo& e) const { return e.Event == event && e.Step == step && e.File == file; }
    std::string Describe() const {
        static const char* const kinds[] = {"rename", "link", "unlink", "sync", "lock"};
        return std::string(kinds[static_cast<int>(event)]) + " " + std::to_string(occurrence) + " of " +
               std::filesystem::path(file).filename().string();
    }
};

// A hook that counts the events of At's kind, step and table and fails the
// one At names with Code, or kills the process there when Kill is set.
TFileEventHook HookAt(const TEventAt& At, bool Kill, int Code) {
    auto seen = std::make_shared<std::atomic<int>>(0);
    return [At, Kill, Code, seen](const TFileEventInfo& e) {
        if (!At.Is(e) || ++*seen != At.occurrence) return 0;
        if (Kill) ::raise(SIGKILL);
        return Code;
    };
}

// Runs the cooling-rate run of the page in a child process that is killed
// (SIGKILL) at the file event At.
void RunKilledAtEvent(const TEventAt& At) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        SetFileEventHook(HookAt(At, true, 0));
        TWindowLinkRecorder quiet;
        TScopedWindowLink scoped(quiet);
        if (StartCalculations("Profile_CR")) WaitForCalculations();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the run was not killed";
}

TEST_F(ProfileKill, AKillAtEveryStepLeavesAWholeProfileTableOfAWholeStep) {
    // The files after each step of a whole run of MI-7, taken when the next
    // step begins and at the end.
    std::vector<TState> steps;
    struct Watch : TWindowLinkRecorder {
        ProfileKill* test;
        std::vector<TState>* steps;
        void AddLineToOutput(const std::string& NewLine) override {
            TWindowLinkRecorder::AddLineToOutput(NewLine);
            if (NewLine.starts_with("Start instant cooling calculations for T step ") &&
                NewLine != "Start instant cooling calculations for T step 1;")
                steps->push_back(test->Read());
        }
    } watch;
    watch.test = this;
    watch.steps = &steps;
    {
        TScopedWindowLink scoped(watch);
        ASSERT_TRUE(StartCalculations("Profile_CR"));
        WaitForCalculations();
    }
    ASSERT_EQ(watch.Texts(Kind::LineMessage), std::vector<std::string>{});
    steps.push_back(Read());
    ASSERT_EQ(steps.size(), 3u);
    for (std::size_t k = 0; k < steps.size(); ++k)
        ASSERT_EQ(CrLfLines(steps[k].profile).size(), 3001u) << "step " << k + 1;  // header and 3000 rows

    // The run before: the same run of another analysis.
    Profile_Assemblage.Name = "MI-8";
    ASSERT_TRUE(StartCalculations("Profile_CR"));
    WaitForCalculations();
    const TState before = Read();
    ASSERT_NE(before.last, steps.back().last);
    Profile_Assemblage.Name = "MI-7";

    for (int u = 1; u <= 3; ++u) {
        // Before the step's files are written, and inside the write of its
        // profile table (a file limit between its size after the step before
        // and after this one; LAST_RES.DAT and the composition tables stay
        // below it).
        const std::size_t lower = u == 1 ? 0 : steps[static_cast<std::size_t>(u) - 2].profile.size();
        const std::size_t upper = steps[static_cast<std::size_t>(u) - 1].profile.size();
        const std::size_t limit = lower + (upper - lower) / 2;
        if (u > 1) {
            ASSERT_LT(steps.back().last.size(), limit);  // LAST_RES.DAT of the step before fits
        }
        struct Kill {
            std::string line;
            rlim_t limit;
        };
        for (const Kill& kill : {Kill{"Finish calculations for T step " + std::to_string(u) + ";", 0},
                                 Kill{"", static_cast<rlim_t>(limit)}}) {
            SCOPED_TRACE("step " + std::to_string(u) +
                         (kill.line.empty() ? ", inside its profile table" : ", before its files"));
            Restore(before);
            RunKilled(kill.line, kill.limit);
            const TState left = Read();
            // The steps before this one are whole in every file: the profile
            // table and LAST_RES.DAT are those of the step before (none: the
            // run before's files, all of them); the composition tables hold
            // the rows until that step, and, when the kill came inside the
            // profile table, the row of this step, which is added before it.
            const int k = u - 1;
            if (k == 0) {
                EXPECT_TRUE(left.profile == before.profile) << CrLfLines(left.profile).size() << " lines";
                EXPECT_EQ(left.last, before.last);
                EXPECT_EQ(left.composition, before.composition);
                EXPECT_EQ(left.elements, before.elements);
                continue;
            }
            const TState& whole = steps[static_cast<std::size_t>(k) - 1];
            EXPECT_TRUE(left.profile == whole.profile)
                << "not the profile table of step " << k << ": " << CrLfLines(left.profile).size() << " lines, "
                << left.profile.size() << " bytes";
            EXPECT_EQ(left.last, whole.last);
            const int rows = kill.line.empty() ? u : k;
            EXPECT_EQ(left.composition, RowsUpToStep(steps.back().composition, rows));
            EXPECT_EQ(left.elements, RowsUpToStep(steps.back().elements, rows));
        }
    }

    // Killed, or failed, at each file event after the first replacement (the
    // syncs and renames that replace the profile table and LAST_RES.DAT at
    // the later steps), the run leaves each of them whole, of one step, and
    // composition tables that hold whole rows of the run. A failed event is
    // named in the pane with the file it is for.
    std::vector<TEventAt> later;
    Restore(before);
    {
        std::mutex lock;
        std::map<std::tuple<TFileEvent, TFileStep, std::string>, int> count;
        bool kept = false;
        SetFileEventHook([&](const TFileEventInfo& Event) {
            std::lock_guard<std::mutex> guard(lock);
            const int n = ++count[{Event.Event, Event.Step, Event.File}];
            if (Event.Step == TFileStep::DropKept)
                kept = true;
            else if (kept)
                later.push_back({Event.Event, Event.Step, Event.File, n});
            return 0;
        });
        ASSERT_TRUE(StartCalculations("Profile_CR"));
        WaitForCalculations();
        SetFileEventHook(nullptr);
    }
    ASSERT_GE(later.size(), 4u);  // a sync and a rename of each file, at two more steps
    const auto stepOf = [&](std::string TState::*File, const TState& Left) {
        for (std::size_t k = 0; k < steps.size(); ++k)
            if (Left.*File == steps[k].*File) return static_cast<int>(k) + 1;
        return 0;
    };
    for (const TEventAt& at : later) {
        for (const bool kill : {true, false}) {
            SCOPED_TRACE((kill ? "killed at " : "failed at ") + at.Describe());
            Restore(before);
            TWindowLinkRecorder failed;
            if (kill) {
                RunKilledAtEvent(at);
            } else {
                SetFileEventHook(HookAt(at, false, EIO));
                TScopedWindowLink scoped(failed);
                ASSERT_TRUE(StartCalculations("Profile_CR"));
                WaitForCalculations();
                SetFileEventHook(nullptr);
            }
            const TState left = Read();
            EXPECT_NE(stepOf(&TState::profile, left), 0) << CrLfLines(left.profile).size() << " lines";
            EXPECT_NE(stepOf(&TState::last, left), 0);
            bool rows = false;
            for (int r = 1; r <= 3; ++r) rows = rows || left.composition == RowsUpToStep(steps.back().composition, r);
            EXPECT_TRUE(rows);
            if (!kill) {
                std::vector<std::string> said = failed.Texts(Kind::Output);
                for (const std::string& l : failed.Texts(Kind::LineMessage)) said.push_back(l);
                const std::string name = std::filesystem::path(at.file).filename().string();
                EXPECT_TRUE(std::any_of(said.begin(), said.end(), [&](const std::string& l) {
                    return l.find(name) != std::string::npos && l.find("Input/output error") != std::string::npos;
                })) << "the failure is not named";
            }
        }
    }
}

}  // namespace
