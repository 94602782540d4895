#pragma once
// The one way the library reaches the main window: the results pane, the
// debug pane, the information box, the solvers' Abort/Ignore question and the
// developer log line.
//
// The window installs its implementation at start-up (InstallWindowLink) and
// removes it when it closes. Until then, and in programs without a window,
// a silent link drops every line and answers the question with Ignore, so the
// library works the same with or without a window.

#include <string>

namespace klv {

// The two buttons of the developer's confirmation box. Closing the box counts
// as Ignore.
enum class TAbortIgnore { Abort, Ignore };

// The two buttons of the question whether a series goes on after a failed
// analysis ("Continue with other analyses?").
enum class TYesAbort { Yes, Abort };

class TWindowLink {
public:
    TWindowLink() = default;
    TWindowLink(const TWindowLink&) = delete;
    TWindowLink& operator=(const TWindowLink&) = delete;
    virtual ~TWindowLink() = default;

    // Appends NewLine as one line at the end of the results pane; an empty
    // NewLine gives an empty line. The window's link queues the line and
    // returns at once (the lines keep their order); it never waits for the
    // pane.
    virtual void AddLineToOutput(const std::string& NewLine) = 0;

    // Appends NewLine as one line at the end of the debug pane. It checks
    // nothing and takes no lock: callers send debug lines only in developer
    // mode. Queued like the results-pane lines, in one order with them.
    virtual void AddLineToDebugOutput(const std::string& NewLine) = 0;

    // Shows a modal information box with the text NewLine and one OK button,
    // after every line given before it is in its pane, and returns when the
    // user has closed it.
    virtual void ShowLineMessage(const std::string& NewLine) = 0;

    // Shows the modal confirmation box with the buttons Abort and Ignore and
    // the text Text, and returns the user's answer (Ignore when the box is
    // closed). A window whose run is being interrupted answers Abort.
    virtual TAbortIgnore AskAbortOrIgnore(const std::string& Text) = 0;

    // The debug-pane end of the developer log line. Only AppendLogLineLocked
    // calls it, with the write side of LogLock held, so it must not wait for
    // anything that could itself take LogLock; queuing the line to the window
    // (keeping the order of the lines) is enough.
    virtual void AppendLogLine(const std::string& Line) = 0;

    // Shows the modal confirmation box with the buttons Yes and Abort and the
    // text Text, and returns the user's answer (Yes when the box is closed).
    // Without a window the series goes on: Yes.
    virtual TYesAbort AskYesOrAbort(const std::string& Text) {
        (void)Text;
        return TYesAbort::Yes;
    }

    // Switches the debug pane on when it is off; the lines that follow are
    // seen there. Nothing without a window.
    virtual void ShowDebugPane() {}
};

// The link in use on the calling thread: the thread's own when it has one
// (a calculation that runs beside others holds its lines back until their
// turn), else the installed one, or the silent link when none is.
TWindowLink& WindowLink();

// The installed link, or the silent one, whatever the calling thread's own.
TWindowLink& InstalledWindowLink();

// Gives the calling thread a link of its own for the life of the object (not
// owned) and restores the one before.
class TScopedThreadWindowLink {
public:
    explicit TScopedThreadWindowLink(TWindowLink& Link);
    ~TScopedThreadWindowLink();
    TScopedThreadWindowLink(const TScopedThreadWindowLink&) = delete;
    TScopedThreadWindowLink& operator=(const TScopedThreadWindowLink&) = delete;

private:
    TWindowLink* previous_;
};

// Installs Link as the program's link (not owned; it must outlive its use).
// A null Link restores the silent link. Returns the link installed before
// (null for the silent one).
TWindowLink* InstallWindowLink(TWindowLink* Link);

// Installs a link for the life of the object and restores the one before.
class TScopedWindowLink {
public:
    explicit TScopedWindowLink(TWindowLink& Link) : previous_(InstallWindowLink(&Link)) {}
    ~TScopedWindowLink() { InstallWindowLink(previous_); }
    TScopedWindowLink(const TScopedWindowLink&) = delete;
    TScopedWindowLink& operator=(const TScopedWindowLink&) = delete;

private:
    TWindowLink* previous_;
};

// Appends Line to the debug pane under the write side of LogLock, whatever the
// mode: the solvers' notices use it directly. The lock is released also when
// the append raises; the exception passes on.
void AppendLogLineLocked(const std::string& Line);

// The developer log line: in developer mode, Line goes to the debug pane
// through AppendLogLineLocked; otherwise nothing happens. Every unit that
// writes developer trace lines (the fluid models, the norm schemes, the
// solvers) uses this one routine.
void AddDeveloperLogLine(const std::string& Line);

}  // namespace klv
