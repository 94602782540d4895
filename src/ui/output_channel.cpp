/*
 * Brings calls made on a calculation thread over to the window's thread, by two routes.
 * TQtWindowLink queues pane lines without waiting, while boxes and questions go through
 * RunOnWindow, which blocks the caller until the window has handled them. TQtRunObserver posts its
 * news as queued calls and returns at once. Both hold the window through a QPointer and do nothing
 * once it is gone. The window empties the queue before a box or a directly appended line, which
 * keeps the output in the order given.
 */
#include "ui/output_channel.h"
#include "ui/olivine_mi_hooks.h"

#include <QMetaObject>
#include <QThread>
#include <utility>

#include "ui/main_window.h"

namespace klv {

// ---- the queue ---------------------------------------------------------------------------

bool TPaneLineQueue::Push(TPane Pane, QString Text) {
    std::lock_guard<std::mutex> guard(lock_);
    // Tested before the push and under the same lock, so of the lines pushed between two Take
    // calls just the first gets true: three pushes on an empty queue return true, false, false,
    // and one batch is asked for.
    const bool first = lines_.empty();
    lines_.push_back(TPaneLine{Pane, std::move(Text)});
    return first;
}

std::vector<TPaneLine> TPaneLineQueue::Take() {
    std::vector<TPaneLine> taken;
    std::lock_guard<std::mutex> guard(lock_);
    // The swap empties the queue and hands over its lines in one locked step, so no line can slip
    // in between and be lost; the next Push returns true again.
    taken.swap(lines_);
    return taken;
}

bool TPaneLineQueue::Empty() const {
    std::lock_guard<std::mutex> guard(lock_);
    return lines_.empty();
}

// ---- the link ----------------------------------------------------------------------------

TQtWindowLink::TQtWindowLink(Tfrm_main* Window) : window_(Window) {}

template <class F>
void TQtWindowLink::RunOnWindow(F&& Call) {
    Tfrm_main* window = window_.data();
    if (!window) return;
    // A blocking queued call to the thread one is already on would wait for itself forever, hence
    // the direct call here.
    if (QThread::currentThread() == window->thread()) {
        window->FlushOutput();
        Call(window);
        return;
    }
    // The caller sleeps until the lambda has finished, which is why the callers' lambdas may write
    // to their local variables by reference. The caller must hold no lock that the window's thread
    // needs in the meantime.
    QMetaObject::invokeMethod(
        window,
        [window, call = std::forward<F>(Call)]() mutable {
            window->FlushOutput();  // the lines given before the box come before it
            call(window);
        },
        Qt::BlockingQueuedConnection);
}

void TQtWindowLink::Line(TPane Pane, const std::string& Text) {
    Tfrm_main* window = window_.data();
    if (!window) return;
    QString line = QString::fromStdString(Text);
    if (QThread::currentThread() == window->thread()) {
        window->FlushOutput();
        if (Pane == TPane::Results)
            window->AddLineToOutput(line);
        else
            window->AddLineToDebugOutput(line);
        return;
    }
    window->QueueLine(Pane, std::move(line));
}

void TQtWindowLink::AddLineToOutput(const std::string& NewLine) { Line(TPane::Results, NewLine); }

void TQtWindowLink::AddLineToDebugOutput(const std::string& NewLine) { Line(TPane::Debug, NewLine); }

void TQtWindowLink::ShowLineMessage(const std::string& NewLine) {
    const QString text = QString::fromStdString(NewLine);
    RunOnWindow([text](Tfrm_main* w) { w->ShowLineMessage(text); });
}

TAbortIgnore TQtWindowLink::AskAbortOrIgnore(const std::string& Text) {
    const QString text = QString::fromStdString(Text);
    // Stays true when the window is gone and the lambda never runs, so an unanswerable question
    // ends as Abort.
    bool abort = true;
    RunOnWindow([text, &abort](Tfrm_main* w) { abort = w->AskAbortOrIgnore(text); });
    return abort ? TAbortIgnore::Abort : TAbortIgnore::Ignore;
}

TYesAbort TQtWindowLink::AskYesOrAbort(const std::string& Text) {
    const QString text = QString::fromStdString(Text);
    bool abort = true;
    RunOnWindow([text, &abort](Tfrm_main* w) { abort = w->AskYesOrAbort(text); });
    return abort ? TYesAbort::Abort : TYesAbort::Yes;
}

void TQtWindowLink::ShowDebugPane() {
    RunOnWindow([](Tfrm_main* w) { w->ShowDebugPane(); });
}

// The caller holds the log lock: the line is queued like any debug line,
// which never waits.
void TQtWindowLink::AppendLogLine(const std::string& Line) { this->Line(TPane::Debug, Line); }

// ---- the run observer ---------------------------------------------------------------------

TQtRunObserver::TQtRunObserver(Tfrm_main* Window) : window_(Window) {}

void TQtRunObserver::MemoryCaption(const std::string& Text) {
    Tfrm_main* window = window_.data();
    if (!window) return;
    const QString text = QString::fromStdString(Text);
    // The text is captured by value because this method returns before the lambda runs. With the
    // window as context object, Qt drops the call if the window is destroyed first.
    QMetaObject::invokeMethod(window, [window, text] { window->ShowMemoryFigure(text); }, Qt::QueuedConnection);
}

void TQtRunObserver::RunEnded() {
    Tfrm_main* window = window_.data();
    if (!window) return;
    QMetaObject::invokeMethod(window, [window] { window->CheckRunEnded(); }, Qt::QueuedConnection);
}

void TQtRunObserver::ProfileHandOver(const TAnalysis& Melt, const std::string& Name) {
    Tfrm_main* window = window_.data();
    if (!window) return;
    // Melt and Name are copied into the lambda, as the caller's objects may no longer exist when
    // the window gets to it.
    QMetaObject::invokeMethod(window, [window, Melt, Name] { ApplyProfileHandOver(window, Melt, Name); },
                              Qt::QueuedConnection);
}

void TQtRunObserver::PreviousResultUsed() {
    Tfrm_main* window = window_.data();
    if (!window) return;
    QMetaObject::invokeMethod(window, [window] { ApplyPreviousResultUsed(window); }, Qt::QueuedConnection);
}

}  // namespace klv
