#include "ui/output_channel.h"

#include <QMetaObject>
#include <QThread>
#include <utility>

#include "ui/main_window.h"

namespace klv {

TQtWindowLink::TQtWindowLink(Tfrm_main* Window) : window_(Window) {}

template <class F>
void TQtWindowLink::RunOnWindow(F&& Call) {
    Tfrm_main* window = window_.data();
    if (!window) return;
    if (QThread::currentThread() == window->thread()) {
        Call(window);
        return;
    }
    QMetaObject::invokeMethod(
        window, [window, call = std::forward<F>(Call)]() mutable { call(window); }, Qt::BlockingQueuedConnection);
}

void TQtWindowLink::AddLineToOutput(const std::string& NewLine) {
    const QString line = QString::fromStdString(NewLine);
    RunOnWindow([line](Tfrm_main* w) { w->AddLineToOutput(line); });
}

void TQtWindowLink::AddLineToDebugOutput(const std::string& NewLine) {
    const QString line = QString::fromStdString(NewLine);
    RunOnWindow([line](Tfrm_main* w) { w->AddLineToDebugOutput(line); });
}

void TQtWindowLink::ShowLineMessage(const std::string& NewLine) {
    const QString text = QString::fromStdString(NewLine);
    RunOnWindow([text](Tfrm_main* w) { w->ShowLineMessage(text); });
}

TAbortIgnore TQtWindowLink::AskAbortOrIgnore(const std::string& Text) {
    const QString text = QString::fromStdString(Text);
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

void TQtWindowLink::AppendLogLine(const std::string& Line) {
    Tfrm_main* window = window_.data();
    if (!window) return;
    const QString line = QString::fromStdString(Line);
    if (QThread::currentThread() == window->thread()) {
        window->AddLineToDebugOutput(line);
        return;
    }
    // The caller holds the log lock: queue the line, keeping the order, and go on.
    QMetaObject::invokeMethod(window, [window, line] { window->AddLineToDebugOutput(line); }, Qt::QueuedConnection);
}

TQtRunObserver::TQtRunObserver(Tfrm_main* Window) : window_(Window) {}

void TQtRunObserver::MemoryCaption(const std::string& Text) {
    Tfrm_main* window = window_.data();
    if (!window) return;
    const QString text = QString::fromStdString(Text);
    QMetaObject::invokeMethod(window, [window, text] { window->ShowMemoryFigure(text); }, Qt::QueuedConnection);
}

void TQtRunObserver::RunEnded() {
    Tfrm_main* window = window_.data();
    if (!window) return;
    QMetaObject::invokeMethod(window, [window] { window->CheckRunEnded(); }, Qt::QueuedConnection);
}

}  // namespace klv
