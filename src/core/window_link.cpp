/*
 * Routes window calls through two borrowed pointers, one atomic for the program and one per
 * thread, and falls back to a static object that does nothing, so callers need no null test.
 */
#include "core/window_link.h"

#include <atomic>
#include <mutex>

#include "core/program_state.h"

namespace klv {

namespace {

// Used while no window is installed: drops every line; nobody can answer the
// question, which counts as closing the box (Ignore).
class TSilentWindowLink final : public TWindowLink {
public:
    void AddLineToOutput(const std::string&) override {}
    void AddLineToDebugOutput(const std::string&) override {}
    void ShowLineMessage(const std::string&) override {}
    TAbortIgnore AskAbortOrIgnore(const std::string&) override { return TAbortIgnore::Ignore; }
    void AppendLogLine(const std::string&) override {}
};

TSilentWindowLink SilentLink;
std::atomic<TWindowLink*> InstalledLink{nullptr};

thread_local TWindowLink* ThreadLink = nullptr;

}  // namespace

TWindowLink& InstalledWindowLink() {
    // Loaded once into a local: a second load after the test could see a null stored by another
    // thread.
    TWindowLink* link = InstalledLink.load();
    return link ? *link : SilentLink;
}

TWindowLink& WindowLink() { return ThreadLink != nullptr ? *ThreadLink : InstalledWindowLink(); }

// The old link is saved before the body replaces it, so nested scopes must end in reverse order on
// their own thread.
TScopedThreadWindowLink::TScopedThreadWindowLink(TWindowLink& Link) : previous_(ThreadLink) { ThreadLink = &Link; }

TScopedThreadWindowLink::~TScopedThreadWindowLink() { ThreadLink = previous_; }

TWindowLink* InstallWindowLink(TWindowLink* Link) { return InstalledLink.exchange(Link); }

void AppendLogLineLocked(const std::string& Line) {
    // LogLock is not recursive: a caller must not already hold it, shared or exclusive.
    std::unique_lock<std::shared_mutex> write(LogLock);
    WindowLink().AppendLogLine(Line);
}

void AddDeveloperLogLine(const std::string& Line) {
    if (DeveloperMode) AppendLogLineLocked(Line);
}

}  // namespace klv
