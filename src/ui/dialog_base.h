#pragma once
// What every settings dialog shares.
//
// Each dialog is one QDialog subclass with one instance, created at start-up
// as a child of the main window and kept until the program ends, so its
// controls keep their state between openings unless its show handler sets
// them. A dialog edits its working values while it is shown and writes the
// settings records only in its OK handler (the few exceptions are told at
// each dialog). OK sets ParametersChanged; the opener (OpenSettingsDialog)
// clears the flag before showing the dialog and re-renders the main window
// with it afterwards.
//
// Every modal dialog and message box a dialog or the main window's handlers
// show goes through one seam (DialogSeam), which tests replace by a script.
//
// In developer mode the form events write their log line to the debug pane:
// "<prefix> Activate", ... as the table of each dialog gives them.

#include <QDialog>
#include <QString>
#include <functional>
#include <string_view>

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace klv {

class Tfrm_main;

// ---- the seam for modal dialogs and boxes ----------------------------------------------

struct TDialogSeam {
    // Shows the dialog modally and returns its result (QDialog::Accepted or Rejected).
    std::function<int(QDialog& Dialog)> ShowModal;
    // An information box with an OK button.
    std::function<void(QWidget* Parent, const QString& Text)> Information;
    // A confirmation box with Yes and No; true for Yes.
    std::function<bool(QWidget* Parent, const QString& Text)> YesNo;
};

// The seam in use. Its members start as the Qt dialogs and boxes; a test
// replaces them and restores them with RestoreDialogSeam.
TDialogSeam& DialogSeam();
void RestoreDialogSeam();

int ShowModalDialog(QDialog& Dialog);
void ShowInformationBox(QWidget* Parent, const QString& Text);
bool AskYesNo(QWidget* Parent, const QString& Text);

// ---- the dialog base ------------------------------------------------------------------------

// The texts of a form's developer log lines; an empty text: the form has no
// handler for that event (or its handler writes nothing).
struct TFormLogTexts {
    QString Activate, Deactivate, Close, Hide, Create, Show;
};
// The pattern: prefix + " Activate", " Deactivate", " Close", " Hide",
// " Create**", " Show**".
TFormLogTexts StandardLogTexts(const QString& Prefix);

class TSettingsDialog : public QDialog {
    Q_OBJECT
public:
    // Instance: the objectName (the instance name of the form). FontFamily:
    // "Tahoma" or "Segoe UI" as the form has it.
    TSettingsDialog(QWidget* Parent, const QString& Instance, const QString& Caption, TFormLogTexts Log,
                    const QString& FontFamily = QStringLiteral("Tahoma"));

    // Shows the dialog modally through the seam.
    int ShowModal();

    const TFormLogTexts& LogTexts() const { return log_; }

protected:
    // The show handler of the form (after its log line).
    virtual void FormShow() {}
    // Writes the log line in developer mode (nothing for an empty text).
    static void Log(const QString& Text);

    // Ends the creation: the Create log line, the developer look.
    void FinishCreate();

    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void changeEvent(QEvent* Event) override;

    // Small builders for the forms' controls, each named.
    QLabel* NewLabel(const QString& Name, const QString& Caption, QWidget* Parent = nullptr, bool Bold = false);
    QLineEdit* NewEdit(const QString& Name, const QString& Text, QWidget* Parent = nullptr, int Width = 80);
    QPushButton* NewButton(const QString& Name, const QString& Caption, QWidget* Parent = nullptr);
    // The row of the OK button (named and captioned as the form has it; calls
    // OnOk) and "Cancel" (Btn_Cancel; calls OnCancel, or rejects without one)
    // at the right, for the caller to place in its layout.
    QHBoxLayout* NewOkCancelRow(const QString& OkName, const QString& OkCaption, std::function<void()> OnOk,
                                std::function<void()> OnCancel = {});

private:
    TFormLogTexts log_;
};

// The four steps of opening a settings dialog from the main window:
// ParametersChanged := False; Context (the dialog's context, may be empty);
// Show (the modal showing; empty: ShowModal); UpdateComponents(ParametersChanged).
void OpenSettingsDialog(Tfrm_main& Window, TSettingsDialog& Dialog, const std::function<void()>& Context = {},
                        const std::function<void()>& Show = {});

// ---- small helpers ---------------------------------------------------------------------------

QString QText(std::string_view Text);
// A number as the edits show it.
QString NumberText(double Value);
// EditTextToFloat of an edit's text.
double EditValue(const QLineEdit* Edit, double Min, double Max);
// A stored caption ("&&" for "&") as a label shows it, set as plain text.
void SetLabelCaption(QLabel* Label, const QString& Stored);

}  // namespace klv
