/*
 * Runs workers to their end and checks how Execute may finish: an escaping exception is kept as
 * text, a requested stop leaves no error, and a finished worker refuses a second start.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "core/exceptions.h"
#include "engine/calc_worker.h"

using namespace klv;

namespace {

struct Throwing : TCalcWorker {
    void Execute() override { throw std::runtime_error("boom"); }
};

struct Looping : TCalcWorker {
    std::atomic<int> passes{0};
    void Execute() override {
        for (;;) {
            // The only way out of this loop: it throws once Terminate has been called.
            CheckTerminated();
            ++passes;
        }
    }
};

}  // namespace

TEST(CalcWorker, ExceptionIsCaughtAndKept) {
    Throwing w;
    w.Start();
    w.WaitFor();
    EXPECT_TRUE(w.Finished());
    EXPECT_EQ(w.UnhandledError(), "boom");
    EXPECT_THROW(w.Start(), std::logic_error);
}

TEST(CalcWorker, TerminateStopsALoop) {
    Looping w;
    w.Start();
    while (w.passes.load() == 0) std::this_thread::yield();
    w.Terminate();
    w.WaitFor();
    EXPECT_TRUE(w.Finished());
    EXPECT_EQ(w.UnhandledError(), "");  // a requested stop is no error
}
