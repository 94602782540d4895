#pragma once
// Small facilities every window of the program uses:
//  - setting a check box or radio button without running its handlers;
//  - links: a label or a menu item that opens an address with the desktop's
//    default handler. Only http, https, mailto and file addresses are opened;
//    anything else is ignored, and nothing is ever handed to a shell;
//  - the developer-mode form check: in developer mode the look of a window's
//    controls is normalised kind by kind and a census of its components is
//    written to the debug pane. Outside developer mode it does nothing.

#include <QObject>
#include <QString>
#include <QUrl>
#include <array>
#include <functional>
#include <string_view>

class QAbstractButton;
class QAction;
class QLabel;
class QWidget;

namespace klv {

// Sets the check of a check box or radio button without any of its signals
// (nor those of its group or of the radio buttons it unchecks). A radio button
// can be unchecked this way too.
void SetCheckedSilently(QAbstractButton* Control, bool State);

// The library's texts break lines with a carriage return (or CR LF); a box or
// a label breaks only at a line feed. The text with every CR LF and every lone
// CR turned into a line feed.
QString WithLineBreaks(const QString& Text);

// ---- links ------------------------------------------------------------------------

// The caption without hotkey markers: "&&" gives "&", a single "&" is dropped.
QString StripHotkey(const QString& Caption);

// True for the addresses a link may open: http, https, mailto and file.
bool IsOpenableUrl(const QUrl& Url);

// Opens the address with the desktop's default handler when it is openable.
// False when the address was refused or the desktop could not open it.
bool OpenUrl(const QString& Url);

// What opens an accepted address (the desktop services by default); true when
// it was opened. Returns the opener installed before; an empty function
// restores the default. For tests.
using TUrlOpener = std::function<bool(const QUrl&)>;
TUrlOpener SetUrlOpener(TUrlOpener Opener);

// A label that opens an address when clicked. Owned by the label.
class TUrlLabelHandler : public QObject {
    Q_OBJECT
public:
    TUrlLabelHandler(QLabel* Label, const QString& Url);
    QString Url() const { return FUrl; }

public slots:
    void OpenUrl();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QLabel* FLbl;
    QString FUrl;
};

// A menu item that opens an address when chosen. Owned by the menu item.
class TUrlMenuItemHandler : public QObject {
    Q_OBJECT
public:
    TUrlMenuItemHandler(QAction* MenuItem, const QString& Url);
    QString Url() const { return FUrl; }

public slots:
    void OpenUrl();

private:
    QAction* FMI;
    QString FUrl;
};

// Makes the label a link (blue, underlined, pointing hand) to Url; its hint is
// the address unless it has one or its caption is the address.
TUrlLabelHandler* CreateUrlLabelHandler(QLabel* Label, const QString& Url);
// Makes the menu item open Url; its hint as for a label. Its look is kept.
TUrlMenuItemHandler* CreateUrlMenuItemHandler(QAction* MenuItem, const QString& Url);

// ---- developer-mode form check ------------------------------------------------------

// The kinds of component the census knows.
inline constexpr std::array<std::string_view, 27> Component_Kinds{
    "TSaveDialog", "TPopupMenu", "TOpenDialog", "TMainMenu",   "TImageList",    "TTabSheet",        "TTreeView",
    "TMenuItem",   "TStringGrid", "TCheckBox",  "TRadioButton", "TGroupBox",    "TEdit",            "TRichEdit",
    "TLabel",      "TButton",    "TPageControl", "TRadioGroup", "TCheckListBox", "TPanel",          "TValueListEditor",
    "TImage",      "TShape",     "TMemo",       "TComboBox",   "TStaticText",   "TLabeledEdit"};

// The kind of a component ("TLabel", "TStringGrid", ...): the kind whose
// part it plays in this toolkit (a QLabel is a "TLabel", a QTableWidget a
// "TStringGrid", a QListWidget a "TCheckListBox", a page of a QTabWidget a
// "TTabSheet", ...); for a component of no known kind, its own class name.
QString ComponentKind(const QObject* Component);

// The components of a window: its named descendants, in creation order
// (containers before their children), the layouts and the toolkit's own parts
// of controls left out.
QObjectList FormComponents(const QWidget* Form);

// In developer mode: SetComponentKindLook for each kind, then ShowComponentCensus.
void ApplyFormLook(QWidget* Form);
// Centres the window, counts its components of kind "T" + Kind (listing their
// names five to a line in the debug pane) and gives each its kind's look.
void SetComponentKindLook(QWidget* Form, const QString& Kind, int& Count);
// Writes the census of the last examined window to the debug pane and names
// the components of unknown kinds in an information box.
void ShowComponentCensus(QWidget* Form);

}  // namespace klv
