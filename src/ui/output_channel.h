#pragma once
// The window's end of the library's window link: what a calculation thread
// hands to the window runs on the window's thread. The results-pane and
// debug-pane lines, the information box and the Abort/Ignore question block
// the caller until the window has run them (called on the window's thread
// they run at once); the developer log line is queued without waiting,
// because its caller holds the log lock.

#include <QObject>
#include <QPointer>

#include "core/window_link.h"
#include "run/calc_thread.h"

namespace klv {

class Tfrm_main;

class TQtWindowLink final : public TWindowLink {
public:
    explicit TQtWindowLink(Tfrm_main* Window);

    void AddLineToOutput(const std::string& NewLine) override;
    void AddLineToDebugOutput(const std::string& NewLine) override;
    void ShowLineMessage(const std::string& NewLine) override;
    TAbortIgnore AskAbortOrIgnore(const std::string& Text) override;
    void AppendLogLine(const std::string& Line) override;
    TYesAbort AskYesOrAbort(const std::string& Text) override;
    void ShowDebugPane() override;

private:
    // Runs Call on the window's thread and waits for it; directly when already
    // there. Nothing runs once the window is gone.
    template <class F>
    void RunOnWindow(F&& Call);

    QPointer<Tfrm_main> window_;
};

// What the calculation controller tells the window besides the link: its new
// memory figure (queued to the window's caption) and its end (queued to the
// window's end-of-run handling). Neither call waits.
class TQtRunObserver final : public TRunObserver {
public:
    explicit TQtRunObserver(Tfrm_main* Window);
    void MemoryCaption(const std::string& Text) override;
    void RunEnded() override;

private:
    QPointer<Tfrm_main> window_;
};

}  // namespace klv
