/*
 * Supplies the Qt versions of the main window's boxes and file dialogs as a set of function
 * objects. QtWindowDialogs binds each function to the parent window; questions are reduced to a
 * bool and file choices to a name, with an empty name for a cancelled dialog. The file dialogs
 * translate the menus' filter text through QtFileFilter before they open.
 */
#include "ui/window_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>

#include "ui/form_utils.h"

namespace klv {

QString QtFileFilter(const QString& Filter) {
    const QStringList parts = Filter.split('|');
    QStringList filters;
    // Descriptions and patterns alternate, so the step is two. A last description without a
    // pattern is dropped, and an empty filter gives an empty result.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(';', Qt::SkipEmptyParts)) patterns << p.trimmed();
        QString text = parts[i].trimmed();
        // A description that already lists its patterns keeps them once.
        const int bracket = text.indexOf('(');
        // "Text (*.txt)|*.txt" is cut to "Text" first and so becomes "Text (*.txt)". A description
        // that begins with the bracket is left whole, as cutting it would leave nothing.
        if (bracket > 0) text = text.left(bracket).trimmed();
        filters << text + " (" + patterns.join(' ') + ")";
    }
    return filters.join(";;");
}

namespace {

QString RunFileDialog(QWidget* parent, const TFileDialogRequest& request, bool save) {
    QFileDialog dialog(parent);
    dialog.setNameFilter(QtFileFilter(request.Filter));
    if (!request.DefaultSuffix.isEmpty()) dialog.setDefaultSuffix(request.DefaultSuffix);
    if (!request.Directory.isEmpty()) dialog.setDirectory(request.Directory);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving must accept a name that does not exist yet; opening must not.
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().first();
}

}  // namespace

namespace {

// The texts are the program's own, shown as they are (never as markup), with
// their line breaks.
int ShowBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
            QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, title, WithLineBreaks(text), buttons, parent);
    box.setTextFormat(Qt::PlainText);
    return box.exec();
}

}  // namespace

TWindowDialogs QtWindowDialogs(QWidget* Parent) {
    // Each function keeps its own copy of this pointer. It turns null when the window is
    // destroyed, so a later call opens a box without a parent instead of using a dead one.
    QPointer<QWidget> parent(Parent);
    TWindowDialogs d;
    d.Information = [parent](const QString& text) {
        ShowBox(parent, QMessageBox::Information, QStringLiteral("Information"), text, QMessageBox::Ok);
    };
    d.AbortOrIgnore = [parent](const QString& text) {
        // The pressed button is compared with Abort, so true tells the caller to stop.
        return ShowBox(parent, QMessageBox::Warning, QStringLiteral("Confirm"), text,
                       QMessageBox::Abort | QMessageBox::Ignore) == QMessageBox::Abort;
    };
    d.YesOrAbort = [parent](const QString& text) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), text, QMessageBox::Yes | QMessageBox::Abort,
                        parent);
        return box.exec() == QMessageBox::Abort;
    };
    d.YesNo = [parent](const QString& text) {
        return ShowBox(parent, QMessageBox::Question, QStringLiteral("Confirm"), text,
                       QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    d.OpenFileName = [parent](const TFileDialogRequest& r) { return RunFileDialog(parent, r, false); };
    d.SaveFileName = [parent](const TFileDialogRequest& r) { return RunFileDialog(parent, r, true); };
    return d;
}

}  // namespace klv
