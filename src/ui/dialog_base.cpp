/*
 * Provides the common behaviour of the settings dialogs and the single route by which modal
 * windows are shown. ShowModalDialog, ShowInformationBox and AskYesNo call through the functions
 * held by DialogSeam, so replacing those redirects every caller. TSettingsDialog sets up the
 * window, turns Qt events into developer log lines and calls FormShow when the dialog opens. A
 * subclass builds its controls with the New... helpers and then calls FinishCreate.
 * OpenSettingsDialog wraps one showing and passes ParametersChanged on to the main window.
 */
#include "ui/dialog_base.h"

#include <QCloseEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <utility>

#include "core/number_utils.h"
#include "core/program_state.h"
#include "program/settings_rules.h"
#include "core/window_link.h"
#include "ui/form_utils.h"
#include "ui/main_window.h"

namespace klv {

// ---- seam -------------------------------------------------------------------------------------

namespace {

TDialogSeam QtSeam() {
    TDialogSeam s;
    s.ShowModal = [](QDialog& d) { return d.exec(); };
    s.Information = [](QWidget* parent, const QString& text) {
        QMessageBox box(QMessageBox::Information, QStringLiteral("Information"), text, QMessageBox::Ok, parent);
        box.exec();
    };
    s.YesNo = [](QWidget* parent, const QString& text) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), text, QMessageBox::Yes | QMessageBox::No,
                        parent);
        // Anything but Yes counts as No, including closing the box with Escape.
        return box.exec() == QMessageBox::Yes;
    };
    return s;
}

}  // namespace

TDialogSeam& DialogSeam() {
    // Built on first use and handed out by reference, so assigning to a member changes what later
    // calls do until RestoreDialogSeam replaces all three.
    static TDialogSeam seam = QtSeam();
    return seam;
}

void RestoreDialogSeam() { DialogSeam() = QtSeam(); }

int ShowModalDialog(QDialog& Dialog) {
    // An empty ShowModal falls back to exec. The other two have no such fallback: without
    // Information the message is dropped, and without YesNo the answer is No.
    auto& show = DialogSeam().ShowModal;
    return show ? show(Dialog) : Dialog.exec();
}

void ShowInformationBox(QWidget* Parent, const QString& Text) {
    if (DialogSeam().Information) DialogSeam().Information(Parent, Text);
}

bool AskYesNo(QWidget* Parent, const QString& Text) {
    return DialogSeam().YesNo ? DialogSeam().YesNo(Parent, Text) : false;
}

// ---- base ----------------------------------------------------------------------------------------

TFormLogTexts StandardLogTexts(const QString& Prefix) {
    return {Prefix + " Activate", Prefix + " Deactivate", Prefix + " Close",
            Prefix + " Hide",     Prefix + " Create**",   Prefix + " Show**"};
}

TSettingsDialog::TSettingsDialog(QWidget* Parent, const QString& Instance, const QString& Caption, TFormLogTexts Log,
                                 const QString& FontFamily)
    : QDialog(Parent), log_(std::move(Log)) {
    setObjectName(Instance);
    setWindowTitle(Caption);
    setModal(true);
    // A single border with the system menu only.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    QFont f(FontFamily);
    f.setPixelSize(11);  // the forms are laid out for 96 pixels per inch
    setFont(f);
}

// Belongs at the end of a subclass constructor, because ApplyFormLook can only reach controls that
// already exist.
void TSettingsDialog::FinishCreate() {
    Log(log_.Create);
    ApplyFormLook(this);
}

int TSettingsDialog::ShowModal() { return ShowModalDialog(*this); }

void TSettingsDialog::Log(const QString& Text) {
    // Tested at each call, so switching developer mode takes effect for dialogs that already
    // exist.
    if (Text.isEmpty() || !DeveloperMode) return;
    AddDeveloperLogLine(Text.toStdString());
}

void TSettingsDialog::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    // FormShow may set the controls afresh, so running it when a minimised window is restored
    // would discard what the user has entered.
    if (Event->spontaneous()) return;  // the window system showing it again
    Log(log_.Show);
    FormShow();
}

void TSettingsDialog::hideEvent(QHideEvent* Event) {
    QDialog::hideEvent(Event);
    if (!Event->spontaneous()) Log(log_.Hide);
}

void TSettingsDialog::closeEvent(QCloseEvent* Event) {
    // Logged before the base handler, which rejects and hides a visible dialog, so the Close line
    // comes before the Hide line.
    Log(log_.Close);
    QDialog::closeEvent(Event);
}

void TSettingsDialog::changeEvent(QEvent* Event) {
    QDialog::changeEvent(Event);
    if (Event->type() == QEvent::ActivationChange) Log(isActiveWindow() ? log_.Activate : log_.Deactivate);
}

QLabel* TSettingsDialog::NewLabel(const QString& Name, const QString& Caption, QWidget* Parent, bool Bold) {
    auto* l = new QLabel(Parent ? Parent : this);
    l->setObjectName(Name);
    SetLabelCaption(l, Caption);
    if (Bold) {
        // Starts from the label's own font, so the family and the pixel size taken over from the
        // dialog remain.
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}

QLineEdit* TSettingsDialog::NewEdit(const QString& Name, const QString& Text, QWidget* Parent, int Width) {
    auto* e = new QLineEdit(Text, Parent ? Parent : this);
    e->setObjectName(Name);
    e->setFixedWidth(Width);
    return e;
}

QPushButton* TSettingsDialog::NewButton(const QString& Name, const QString& Caption, QWidget* Parent) {
    auto* b = new QPushButton(Caption, Parent ? Parent : this);
    b->setObjectName(Name);
    // Push buttons in a QDialog are auto-default otherwise, and Enter in an edit would press one
    // of them.
    b->setAutoDefault(false);
    return b;
}

QHBoxLayout* TSettingsDialog::NewOkCancelRow(const QString& OkName, const QString& OkCaption,
                                             std::function<void()> OnOk, std::function<void()> OnCancel) {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = NewButton(OkName, OkCaption);
    auto* cancel = NewButton("Btn_Cancel", "Cancel");
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    // OnOk must not be empty, as calling an empty std::function throws. The row does not close the
    // dialog on OK, so the handler has to do that.
    connect(ok, &QPushButton::clicked, this, [OnOk = std::move(OnOk)] { OnOk(); });
    // A given OnCancel takes the place of reject, so it must close the dialog itself.
    if (OnCancel)
        connect(cancel, &QPushButton::clicked, this, [OnCancel = std::move(OnCancel)] { OnCancel(); });
    else
        connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    return buttons;
}

void OpenSettingsDialog(Tfrm_main& Window, TSettingsDialog& Dialog, const std::function<void()>& Context,
                        const std::function<void()>& Show) {
    // Cleared first so that a change made in an earlier dialog is not counted again. Show must not
    // return before the dialog is closed, because the flag is read right after it. After Cancel
    // the window is still updated, normally with false.
    ParametersChanged = false;
    if (Context) Context();
    if (Show)
        Show();
    else
        Dialog.ShowModal();
    Window.UpdateComponents(ParametersChanged);
}

// ---- helpers ----------------------------------------------------------------------------------

QString QText(std::string_view Text) { return QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size())); }

QString NumberText(double Value) { return QText(FloatToStr(Value)); }

double EditValue(const QLineEdit* Edit, double Min, double Max) {
    // A null edit is treated like an empty one, and EditTextToFloat decides the result.
    return EditTextToFloat(Edit ? Edit->text().toStdString() : std::string(), Min, Max);
}

void SetLabelCaption(QLabel* Label, const QString& Stored) {
    if (Label == nullptr) return;
    // Plain text keeps Qt from reading a caption that contains tags as rich text.
    Label->setTextFormat(Qt::PlainText);
    Label->setText(QText(DisplayText(Stored.toStdString())));
}

}  // namespace klv
