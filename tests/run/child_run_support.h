#pragma once
// A whole run in a child process (a limit on file sizes, another user, a lock
// that must die with its process), and what it said: its boxes and the lines
// of its report pane, handed back through a pipe.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/window_link_recorder.h"
#include "run/calc_thread.h"

namespace klv::test {

struct TChildSaid {
    std::vector<std::string> boxes, pane;
    bool exited = false;  // the child ended normally
};

// Forks; the child runs Prepare, then the controller that Make gives to its
// end, with a recorder as its window, and reports what the run said.
inline TChildSaid RunInChild(const std::function<void()>& Prepare,
                             const std::function<std::unique_ptr<TKelvatunCalcThread>()>& Make) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        Prepare();
        TWindowLinkRecorder recorder;
        std::string text;
        {
            TScopedWindowLink scoped(recorder);
            if (StartCalculations(Make())) WaitForCalculations();
        }
        using Kind = TWindowLinkRecorder::TCallKind;
        for (const std::string& l : recorder.Texts(Kind::LineMessage)) text += "B" + l + "\n";
        for (const std::string& l : recorder.Texts(Kind::Output)) text += "P" + l + "\n";
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t n = ::write(fds[1], text.data() + done, text.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    TChildSaid said;
    said.exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        (text[start] == 'B' ? said.boxes : said.pane).push_back(text.substr(start + 1, end - start - 1));
    return said;
}

}  // namespace klv::test
