#pragma once
// The boxes and file dialogs the main window shows, as replaceable functions:
// the program uses the Qt boxes, tests install scripted answers so that
// nothing waits for a user.

#include <QString>
#include <functional>

class QWidget;

namespace klv {

struct TFileDialogRequest {
    QString Filter;         // "Description|*.ext;*.ext2|Description|*.*" as the menus give it
    QString DefaultSuffix;  // without the dot; empty for none
    QString Directory;      // starting folder; empty for the current one
};

struct TWindowDialogs {
    // An information box with one OK button; returns when it is closed.
    std::function<void(const QString& Text)> Information;
    // The Abort/Ignore box; true for Abort.
    std::function<bool(const QString& Text)> AbortOrIgnore;
    // The Yes/Abort question whether a series goes on; true for Abort.
    std::function<bool(const QString& Text)> YesOrAbort;
    // A Yes/No question; true for Yes.
    std::function<bool(const QString& Text)> YesNo;
    // The chosen file name, empty when cancelled.
    std::function<QString(const TFileDialogRequest& Request)> OpenFileName;
    // The chosen file name (the user has confirmed replacing an existing
    // file), empty when cancelled.
    std::function<QString(const TFileDialogRequest& Request)> SaveFileName;
};

// The Qt boxes and dialogs, owned by Parent.
TWindowDialogs QtWindowDialogs(QWidget* Parent);

// "Text|*.a;*.b|All|*.*" -> "Text (*.a *.b);;All (*.*)".
QString QtFileFilter(const QString& Filter);

}  // namespace klv
