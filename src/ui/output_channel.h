#pragma once
// The window's end of the library's window link: what a calculation thread
// hands to the window is handled on the window's thread.
//
// Lines for the results pane and the debug pane (the developer log line
// included) never make the calculation wait: they are queued in the order in
// which they were given and the window appends them in batches, one layout and
// repaint per batch, a few tens of milliseconds apart. The information box and
// the Abort/Ignore question first bring every queued line into its pane, then
// block the caller until answered. Called on the window's thread, each of them
// first appends what is queued and then runs at once.

#include <QObject>
#include <QPointer>
#include <QString>
#include <mutex>
#include <vector>

#include "core/window_link.h"
#include "run/calc_thread.h"

namespace klv {

class Tfrm_main;

// The two panes a line can go to.
enum class TPane { Results, Debug };

// One line on its way to a pane.
struct TPaneLine {
    TPane Pane;
    QString Text;
};

// The lines given but not yet appended, in order; any thread may add to it,
// the window's thread takes them out.
class TPaneLineQueue {
public:
    // Adds a line. True when the queue was empty, so that the caller asks the
    // window for a batch.
    bool Push(TPane Pane, QString Text);
    // Everything queued, oldest first; the queue is empty afterwards.
    std::vector<TPaneLine> Take();
    bool Empty() const;

private:
    mutable std::mutex lock_;
    std::vector<TPaneLine> lines_;
};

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
    // Queues the line for the window, or appends it at once on the window's
    // thread (after what is queued).
    void Line(TPane Pane, const std::string& Text);
    // Runs Call on the window's thread after the queued lines have been
    // appended, and waits for it; directly when already there. Nothing runs
    // once the window is gone.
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
    void ProfileHandOver(const TAnalysis& Melt, const std::string& Name) override;
    void PreviousResultUsed() override;

private:
    QPointer<Tfrm_main> window_;
};

}  // namespace klv
