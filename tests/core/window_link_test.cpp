/*
 * Checks the route by which program output reaches an installed window link, with recorders
 * standing in for the window. A scoped guard installs a link, and its end brings back the one
 * before it or the silent link, which drops lines and answers Ignore. Log lines go through two
 * free functions: one writes in developer mode only, the other in either mode, and appends made
 * through both must not overlap. The installed link and DeveloperMode outlive a single test, so
 * links are held in scopes and the fixture resets the flag.
 */
#include "core/window_link.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/program_state.h"
#include "core/window_link_recorder.h"

namespace klv {
namespace {

using Kind = TWindowLinkRecorder::TCallKind;

class WindowLinkTest : public ::testing::Test {
protected:
    // The flag is cleared on both sides of a test because several tests leave it on; TearDown also
    // runs after a failed ASSERT has ended the test body early.
    void SetUp() override { DeveloperMode = false; }
    void TearDown() override { DeveloperMode = false; }
};

TEST_F(WindowLinkTest, WithoutAWindowLinesAreDroppedAndTheQuestionIsIgnored) {
    ASSERT_EQ(InstallWindowLink(nullptr), nullptr);
    DeveloperMode = true;
    WindowLink().AddLineToOutput("a");
    WindowLink().AddLineToDebugOutput("b");
    WindowLink().ShowLineMessage("c");
    AddDeveloperLogLine("d");
    AppendLogLineLocked("e");
    EXPECT_EQ(WindowLink().AskAbortOrIgnore("Abort or Ignore?"), TAbortIgnore::Ignore);
}

TEST_F(WindowLinkTest, InstalledLinkReceivesEveryCallUntilRemoved) {
    TWindowLinkRecorder outer, inner;
    {
        TScopedWindowLink a(outer);
        WindowLink().AddLineToOutput("to outer");
        {
            TScopedWindowLink b(inner);
            WindowLink().AddLineToOutput("");
            WindowLink().AddLineToDebugOutput("debug");
            WindowLink().ShowLineMessage("box");
            EXPECT_EQ(WindowLink().AskAbortOrIgnore("question"), TAbortIgnore::Ignore);
        }
        WindowLink().ShowLineMessage("outer again");
    }
    WindowLink().AddLineToOutput("dropped");  // the silent link is back
    EXPECT_EQ(InstallWindowLink(nullptr), nullptr);

    using C = TWindowLinkRecorder::TCall;
    EXPECT_EQ(outer.Calls(), (std::vector<C>{{Kind::Output, "to outer"}, {Kind::LineMessage, "outer again"}}));
    EXPECT_EQ(inner.Calls(), (std::vector<C>{{Kind::Output, ""},
                                             {Kind::DebugOutput, "debug"},
                                             {Kind::LineMessage, "box"},
                                             {Kind::Question, "question"}}));
}

TEST_F(WindowLinkTest, RecorderAnswersFromItsScriptThenWithTheDefault) {
    TWindowLinkRecorder rec;
    // The second answer differs from the default, so it must come from the script; the third call
    // finds the script used up and gets Abort.
    rec.ScriptAnswers({TAbortIgnore::Abort, TAbortIgnore::Ignore});
    rec.SetDefaultAnswer(TAbortIgnore::Abort);
    EXPECT_EQ(rec.AskAbortOrIgnore("1"), TAbortIgnore::Abort);
    EXPECT_EQ(rec.AskAbortOrIgnore("2"), TAbortIgnore::Ignore);
    EXPECT_EQ(rec.AskAbortOrIgnore("3"), TAbortIgnore::Abort);
    EXPECT_EQ(rec.Texts(Kind::Question), (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(WindowLinkTest, DeveloperLogLineIsWrittenOnlyInDeveloperMode) {
    TWindowLinkRecorder rec;
    TScopedWindowLink link(rec);
    AddDeveloperLogLine("hidden");
    AppendLogLineLocked("notice always");
    DeveloperMode = true;
    AddDeveloperLogLine("shown");
    EXPECT_EQ(rec.Texts(Kind::LogLine), (std::vector<std::string>{"notice always", "shown"}));
    // Counting calls of every kind shows that the hidden line did not arrive under another kind.
    EXPECT_EQ(rec.CallCount(), 2u);
}

// A link that notices when two appends overlap.
class TOverlapLink : public TWindowLinkRecorder {
public:
    void AppendLogLine(const std::string& Line) override {
        // fetch_add returns the count before the add, so a second thread entering early reads 1 or
        // more and sets a flag that stays set.
        if (inside_.fetch_add(1) != 0) overlapped_ = true;
        // Yielding while the count is raised widens the window in which overlapping appends would
        // show.
        for (int i = 0; i < 50; ++i) std::this_thread::yield();
        TWindowLinkRecorder::AppendLogLine(Line);
        inside_.fetch_sub(1);
    }
    bool overlapped() const { return overlapped_; }

private:
    std::atomic<int> inside_{0};
    std::atomic<bool> overlapped_{false};
};

TEST_F(WindowLinkTest, LockedAppendsFromManyThreadsNeverOverlap) {
    TOverlapLink rec;
    TScopedWindowLink link(rec);
    DeveloperMode = true;
    // Odd i take the developer path and even i the other, 100 lines each per thread, so 8 * 200 =
    // 1600 lines must arrive.
    constexpr int Threads = 8, Lines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < Lines; ++i)
                if (i % 2) AddDeveloperLogLine("thread " + std::to_string(t) + " line " + std::to_string(i));
                else AppendLogLineLocked("thread " + std::to_string(t) + " line " + std::to_string(i));
        });
    for (auto& th : threads) th.join();
    EXPECT_FALSE(rec.overlapped());
    EXPECT_EQ(rec.Count(Kind::LogLine), static_cast<std::size_t>(Threads * Lines));
}

class TFailingLink : public TWindowLinkRecorder {
public:
    void AppendLogLine(const std::string&) override { throw std::runtime_error("pane gone"); }
};

TEST_F(WindowLinkTest, FailedAppendReleasesTheLockAndPassesTheError) {
    TFailingLink rec;
    TScopedWindowLink link(rec);
    DeveloperMode = true;
    EXPECT_THROW(AddDeveloperLogLine("x"), std::runtime_error);
    // The throw must leave the lock free, or later appends would block; the unlock gives it back
    // at once.
    ASSERT_TRUE(LogLock.try_lock());
    LogLock.unlock();
}

}  // namespace
}  // namespace klv
