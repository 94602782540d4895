/*
 * Helpers shared by the windows: quiet changes of checkable buttons, captions and links, and the
 * developer-mode check of a window's controls. Link handlers are children of their label or action
 * and send clicks to klv::OpenUrl, which filters the scheme before the installed opener or the
 * desktop sees the address. The form check makes one pass per entry of Kinds, in which
 * SetComponentKindLook counts and restyles the matching controls. The counts go into one shared
 * map, which ShowComponentCensus reads afterwards, so the passes have to come first and concern
 * the same window.
 */
#include "ui/form_utils.h"

#include <algorithm>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QTreeView>
#include <map>
#include <vector>

#include "core/number_utils.h"
#include "core/program_state.h"
#include "core/window_link.h"

namespace klv {

QString WithLineBreaks(const QString& Text) {
    if (!Text.contains(QLatin1Char('\r'))) return Text;
    QString shown = Text;
    // The pairs have to go first: replacing lone carriage returns before them would turn each CR
    // LF into two line feeds. "a", CR LF, "b", CR, "c" ends up as three lines.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

// ---- silent checks --------------------------------------------------------------------

void SetCheckedSilently(QAbstractButton* Control, bool State) {
    // A null control is ignored, so callers need not test for one.
    if (Control == nullptr) return;
    // Checking a radio button unchecks the others of its group, which would
    // report that: keep all of them, and the group, quiet.
    std::vector<QObject*> quiet{Control};
    QButtonGroup* group = Control->group();
    if (group != nullptr) {
        quiet.push_back(group);
        for (QAbstractButton* b : group->buttons()) quiet.push_back(b);
    } else if (Control->autoExclusive() && Control->parentWidget() != nullptr) {
        // Without a group, Qt treats auto-exclusive buttons under the same parent as one set, so
        // the siblings are silenced too.
        for (QAbstractButton* b : Control->parentWidget()->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
            if (b->autoExclusive()) quiet.push_back(b);
    }
    // Each once: a second blocker of one object would restore it blocked.
    std::sort(quiet.begin(), quiet.end());
    // unique only drops neighbours, hence the sort. Control is itself a member of its group, so a
    // group of three gives five entries here, of which four remain.
    quiet.erase(std::unique(quiet.begin(), quiet.end()), quiet.end());
    // The blockers last until the function returns, by either path, so lifting and restoring the
    // exclusion below is silent as well.
    std::vector<QSignalBlocker> blockers;
    blockers.reserve(quiet.size());
    for (QObject* o : quiet) blockers.emplace_back(o);

    // Checking a button, or unchecking one that is already off, is not refused by an exclusive set
    // and needs no detour.
    if (State || !Control->isChecked()) {
        Control->setChecked(State);
        return;
    }
    // The checked button of an exclusive set refuses to be unchecked: lift
    // the exclusion for the moment.
    const bool autoExclusive = Control->autoExclusive();
    const bool exclusive = group != nullptr && group->exclusive();
    // Both kinds of exclusion are lifted, as either could hold the button checked. The old
    // settings were read beforehand and are put back once the button is off.
    Control->setAutoExclusive(false);
    if (exclusive) group->setExclusive(false);
    Control->setChecked(false);
    if (exclusive) group->setExclusive(true);
    Control->setAutoExclusive(autoExclusive);
}

// ---- links ------------------------------------------------------------------------

QString StripHotkey(const QString& Caption) {
    QString text;
    text.reserve(Caption.size());
    for (qsizetype i = 0; i < Caption.size(); ++i) {
        if (Caption[i] == QLatin1Char('&')) {
            // At a pair the index skips the second sign, so it is not read as a new marker:
            // "a&&b&c" gives "a&bc". A lone sign at the very end is dropped, and the length test
            // keeps the look-ahead inside the text.
            if (i + 1 < Caption.size() && Caption[i + 1] == QLatin1Char('&')) {
                text += QLatin1Char('&');
                ++i;
            }
            continue;
        }
        text += Caption[i];
    }
    return text;
}

bool IsOpenableUrl(const QUrl& Url) {
    // An address without a scheme also fails, because its empty scheme matches none of the four
    // below.
    if (!Url.isValid()) return false;
    const QString scheme = Url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
           scheme == QLatin1String("mailto") || scheme == QLatin1String("file");
}

namespace {

// Holds the one opener that SetUrlOpener and OpenUrl share. It is created on first use, and while
// it is empty OpenUrl goes to the desktop services.
TUrlOpener& Opener() {
    static TUrlOpener opener;
    return opener;
}

}  // namespace

TUrlOpener SetUrlOpener(TUrlOpener NewOpener) {
    // The old opener is moved out before the new one takes its place, so the caller can hand it
    // back later to restore it.
    TUrlOpener before = std::move(Opener());
    Opener() = std::move(NewOpener);
    return before;
}

bool OpenUrl(const QString& Url) {
    // Blanks around the address are removed, while strict parsing makes a malformed address
    // invalid instead of repairing it. The scheme test then comes before both ways of opening, so
    // a replaced opener gets only accepted addresses.
    const QUrl url(Url.trimmed(), QUrl::StrictMode);
    if (!IsOpenableUrl(url)) return false;
    if (Opener()) return Opener()(url);
    return QDesktopServices::openUrl(url);
}

TUrlLabelHandler::TUrlLabelHandler(QLabel* Label, const QString& Url) : QObject(Label), FLbl(Label), FUrl(Url) {
    // The label's click now opens the address: a label that reports clicks
    // gives them to this handler only, any other label is watched for them.
    if (FLbl->metaObject()->indexOfSignal("clicked()") >= 0) {
        // QLabel itself has no clicked signal, so it is looked up by name at run time and
        // connected with the string form. The disconnect removes every receiver the signal had
        // before.
        QObject::disconnect(FLbl, SIGNAL(clicked()), nullptr, nullptr);
        QObject::connect(FLbl, SIGNAL(clicked()), this, SLOT(OpenUrl()));
    } else {
        FLbl->installEventFilter(this);
    }

    QFont font = FLbl->font();
    font.setUnderline(true);
    FLbl->setFont(font);
    QPalette palette = FLbl->palette();
    palette.setColor(QPalette::WindowText, Qt::blue);
    FLbl->setPalette(palette);
    // The cursor is more than decoration: ApplyKindLook recognises a link by it and keeps the
    // blue, underlined look for such labels.
    FLbl->setCursor(Qt::PointingHandCursor);

    // The caption is compared without hotkey markers, so a label that already shows the address
    // gets no hint repeating it.
    if (FLbl->toolTip().isEmpty() && StripHotkey(FLbl->text()) != FUrl) FLbl->setToolTip(FUrl);
}

// The namespace is needed: a plain OpenUrl would find this slot first, not the free function.
void TUrlLabelHandler::OpenUrl() { klv::OpenUrl(FUrl); }

bool TUrlLabelHandler::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == FLbl && Event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(Event);
        // Counts as a click only if the left button is released inside the label, so dragging off
        // before letting go cancels it. A click that opens the link is consumed here.
        if (mouse->button() == Qt::LeftButton && FLbl->rect().contains(mouse->position().toPoint())) {
            OpenUrl();
            return true;
        }
    }
    return QObject::eventFilter(Watched, Event);
}

TUrlMenuItemHandler::TUrlMenuItemHandler(QAction* MenuItem, const QString& Url)
    : QObject(MenuItem), FMI(MenuItem), FUrl(Url) {
    QObject::disconnect(FMI, &QAction::triggered, nullptr, nullptr);
    QObject::connect(FMI, &QAction::triggered, this, &TUrlMenuItemHandler::OpenUrl);
    // An action without a hint of its own shows its text as hint.
    const QString text = StripHotkey(FMI->text());
    // Qt derives a hint from the action's text when none is set, so an own hint is one that
    // differs from the text. Two stripped forms are compared because they treat a double sign
    // differently: "A&&B" becomes "A&B" in one and "AB" in the other.
    const bool noHint = FMI->toolTip().isEmpty() || FMI->toolTip() == text ||
                        FMI->toolTip() == QString(FMI->text()).remove(QLatin1Char('&'));
    if (noHint && text != FUrl) FMI->setToolTip(FUrl);
}

void TUrlMenuItemHandler::OpenUrl() { klv::OpenUrl(FUrl); }

TUrlLabelHandler* CreateUrlLabelHandler(QLabel* Label, const QString& Url) {
    return Label == nullptr ? nullptr : new TUrlLabelHandler(Label, Url);
}

TUrlMenuItemHandler* CreateUrlMenuItemHandler(QAction* MenuItem, const QString& Url) {
    return MenuItem == nullptr ? nullptr : new TUrlMenuItemHandler(MenuItem, Url);
}

// ---- developer-mode form check ------------------------------------------------------

namespace {

// A QTabWidget keeps its pages in an inner QStackedWidget, so a page is recognised by its parent
// being such a stack and its grandparent the tab widget.
bool IsTabPage(const QObject* o) {
    const QObject* stack = o->parent();
    return o->isWidgetType() && stack != nullptr && qobject_cast<const QStackedWidget*>(stack) != nullptr &&
           qobject_cast<const QTabWidget*>(stack->parent()) != nullptr;
}

// The kinds in the order of the check, with the plural of the census.
struct TKindInfo {
    const char* kind;
    const char* plural;
};
// Kinds are written without the leading "T", which SetComponentKindLook adds for comparison. The
// bare name is also the key into ComponentKindCounts, and a kind absent from this table is not
// counted.
constexpr TKindInfo Kinds[] = {
    {"Button", "Buttons: "},       {"Label", "Labels: "},           {"Edit", "Edits: "},
    {"CheckBox", "CheckBoxes: "},  {"GroupBox", "GroupBoxes: "},    {"RadioButton", "RadioButtons: "},
    {"RadioGroup", "RadioGroups: "}, {"StringGrid", "StringGrids: "}, {"TreeView", "TreeViews: "},
    {"RichEdit", "RichEdits: "},   {"MenuItem", "MenuItems: "},     {"MainMenu", "MainMenus: "},
    {"PopupMenu", "PopupMenus: "}, {"TabSheet", "TabSheets: "},     {"PageControl", "PageControls: "},
    {"ImageList", "ImageLists: "}, {"OpenDialog", "OpenDialogs: "}, {"SaveDialog", "SaveDialogs: "},
    {"CheckListBox", "CheckListBoxes: "}, {"Panel", "Panels: "},    {"ValueListEditor", "ValueListEditors: "},
    {"Image", "Images: "},         {"Shape", "Shapes: "},           {"Memo", "Memos: "},
    {"ComboBox", "ComboBoxes: "},  {"StaticText", "StaticTexts: "}, {"LabeledEdit", "LabeledEdits: "},
};

// The counts of the window examined last, by kind.
std::map<QString, int>& ComponentKindCounts() {
    // References into a std::map survive later insertions, which lets ApplyFormLook pass an entry
    // as Count while the callee stores to the same map.
    static std::map<QString, int> counts;
    return counts;
}

void DebugLine(const std::string& line) { WindowLink().AddLineToDebugOutput(line); }

// Returns the first top-level QMainWindow found, or null while there is none, in which case
// CentreForm falls back to the screen.
QMainWindow* MainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* main = qobject_cast<QMainWindow*>(w)) return main;
    return nullptr;
}

void CentreForm(QWidget* Form) {
    // Only real windows are moved; a child widget would take the position relative to its parent.
    if (!Form->isWindow()) return;
    QMainWindow* main = MainWindow();
    QRect area;
    if (main == nullptr || main == Form) {
        const QScreen* screen = Form->screen() != nullptr ? Form->screen() : QApplication::primaryScreen();
        if (screen == nullptr) return;
        area = screen->availableGeometry();
    } else {
        area = main->frameGeometry();
    }
    // The frame rectangle includes the title bar and borders, and move places the frame's corner,
    // so the window is centred with its decoration.
    QRect frame = Form->frameGeometry();
    frame.moveCenter(area.center());
    Form->move(frame.topLeft());
}

void PlainFont(QWidget* w) {
    QFont f = w->font();
    f.setBold(false);
    f.setItalic(false);
    f.setUnderline(false);
    f.setStrikeOut(false);
    w->setFont(f);
}

// The parts of the look that have a meaning in this toolkit: font styles, the
// label's link look and word wrap. Parent-font and style flags have none.
void ApplyKindLook(QObject* Component, const QString& Kind) {
    auto* w = qobject_cast<QWidget*>(Component);
    // Components that are not widgets, such as actions, are counted by the caller but have no look
    // to set.
    if (w == nullptr) return;
    if (Kind == QLatin1String("RadioButton") || Kind == QLatin1String("Edit")) {
        PlainFont(w);
    } else if (Kind == QLatin1String("GroupBox")) {
        QFont f = w->font();
        f.setBold(true);
        w->setFont(f);
    } else if (Kind == QLatin1String("Label")) {
        // The cast relies on the caller having matched the kind: ComponentKind answers "TLabel"
        // only for objects that inherit QLabel.
        auto* label = static_cast<QLabel*>(w);
        label->setWordWrap(false);
        const bool link = label->testAttribute(Qt::WA_SetCursor) && label->cursor().shape() == Qt::PointingHandCursor;
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, link ? Qt::blue : Qt::black);
        label->setPalette(p);
        PlainFont(label);
        // PlainFont has just cleared the underline, so a link gets it back.
        if (link) {
            QFont f = label->font();
            f.setUnderline(true);
            label->setFont(f);
        }
    }
}

}  // namespace

QString ComponentKind(const QObject* C) {
    auto is = [C](const char* className) { return C->inherits(className); };
    QString kind;
    // Tab pages are tested first, since a page may be a plain QWidget and would otherwise end as a
    // panel. The later tests accept derived classes too, except the one for panels, which compares
    // the exact class because every widget inherits QWidget.
    if (IsTabPage(C))
        kind = "TabSheet";
    else if (is("QTabWidget"))
        kind = "PageControl";
    else if (is("QTreeView"))
        kind = "TreeView";
    else if (is("QTableView"))
        kind = "StringGrid";
    else if (is("QListWidget"))
        kind = "CheckListBox";
    else if (is("klv::TRadioGroup"))
        kind = "RadioGroup";
    else if (is("QGroupBox"))
        kind = "GroupBox";
    else if (is("QCheckBox"))
        kind = "CheckBox";
    else if (is("QRadioButton"))
        kind = "RadioButton";
    else if (is("QPushButton"))
        kind = "Button";
    else if (is("QLineEdit"))
        kind = "Edit";
    else if (is("QPlainTextEdit"))
        kind = "RichEdit";
    else if (is("QTextEdit"))
        kind = "Memo";
    else if (is("QComboBox"))
        kind = "ComboBox";
    else if (is("QLabel"))
        kind = "Label";
    else if (is("QMenuBar"))
        kind = "MainMenu";
    else if (is("QMenu"))
        kind = qobject_cast<const QMenuBar*>(C->parent()) || qobject_cast<const QMenu*>(C->parent()) ? "MenuItem"
                                                                                                      : "PopupMenu";
    else if (is("QAction"))
        kind = "MenuItem";
    else if (auto* dialog = qobject_cast<const QFileDialog*>(C))
        kind = dialog->acceptMode() == QFileDialog::AcceptSave ? "SaveDialog" : "OpenDialog";
    else if (C->metaObject() == &QFrame::staticMetaObject || C->metaObject() == &QWidget::staticMetaObject)
        kind = "Panel";
    // The bare class name, without an added "T", is what lets ShowComponentCensus report the
    // component as unknown.
    if (kind.isEmpty()) return QString::fromLatin1(C->metaObject()->className());
    return QLatin1Char('T') + kind;
}

QObjectList FormComponents(const QWidget* Form) {
    QObjectList components;
    if (Form == nullptr) return components;
    // Layouts and the toolkit's own parts of controls (named "qt_...", and the
    // scroll buttons of a tab bar) are not components.
    auto internal = [](const QObject* o) {
        return o->objectName().startsWith(QLatin1String("qt_")) || o->inherits("QLayout") ||
               (o->parent() != nullptr && o->parent()->inherits("QTabBar"));
    };
    for (QObject* o : Form->findChildren<QObject*>()) {
        // A control without an object name is passed over, so it is neither styled nor part of the
        // totals.
        if (o->objectName().isEmpty() || internal(o)) continue;
        components << o;
    }
    return components;
}

void SetComponentKindLook(QWidget* Form, const QString& Kind, int& Count) {
    if (Form == nullptr) return;
    CentreForm(Form);
    const QString head = QLatin1String("T") + Kind;
    const std::string lineHead = Format("%17s", {(Kind + QLatin1Char(':')).toStdString()});
    std::string line = lineHead;
    Count = 0;
    int j = 0;
    const QObjectList components = FormComponents(Form);
    for (qsizetype k = 0; k < components.size(); ++k) {
        QObject* C = components[k];
        if (ComponentKind(C) == head) {
            ++Count;
            // Names are gathered for the debug pane only in developer mode, while counting and
            // styling happen whenever this is called.
            if (DeveloperMode) {
                ++j;
                line += Format("%30s", {C->objectName().toStdString()});
                if (j == 5) {
                    DebugLine(line);
                    line = lineHead;
                    j = 0;
                }
            }
            ApplyKindLook(C, Kind);
        }
        // Writes the unfinished last line. Twelve labels give lines of 5, 5 and 2 names; with ten,
        // j is back at 0 and no third line follows.
        if (k == components.size() - 1 && DeveloperMode && j > 0) DebugLine(line);
    }
    ComponentKindCounts()[Kind] = Count;
}

void ApplyFormLook(QWidget* Form) {
    if (!DeveloperMode || Form == nullptr) return;
    // Each kind is run even if the window has none of it, because that overwrites the count left
    // by the window examined before.
    for (const TKindInfo& k : Kinds) {
        int& count = ComponentKindCounts()[QString::fromLatin1(k.kind)];
        SetComponentKindLook(Form, QString::fromLatin1(k.kind), count);
    }
    ShowComponentCensus(Form);
}

// Relies on the counts that SetComponentKindLook stored for this same window; only the total and
// the unknown kinds are worked out afresh.
void ShowComponentCensus(QWidget* Form) {
    if (Form == nullptr) return;
    const std::string name = Form->objectName().toStdString();
    const QObjectList components = FormComponents(Form);
    const int total = static_cast<int>(components.size());
    DebugLine("Total Components on " + name + " : " + std::to_string(total));

    std::string line;
    int entries = 0, known = 0;
    for (const TKindInfo& k : Kinds) {
        const int count = ComponentKindCounts()[QString::fromLatin1(k.kind)];
        // Added before empty kinds are skipped, so known covers the whole table whatever gets
        // printed.
        known += count;
        if (count <= 0) continue;
        line += Format("%17s%3d", {k.plural, count});
        if (++entries == 8) {
            DebugLine(line);
            line.clear();
            entries = 0;
        }
    }
    if (total > 0) DebugLine(line);

    // With 40 components of which 37 fell under a kind in the table, 3 are missing, and the box
    // below names their classes.
    const int missing = total - known;
    DebugLine("Missing Components on " + name + " : " + std::to_string(missing));
    if (missing <= 0) return;
    std::string text;
    for (QObject* C : components) {
        const QString kind = ComponentKind(C);
        bool listed = false;
        // The comparison ignores case and passes the length explicitly, as a string_view does not
        // promise a terminating zero.
        for (std::string_view k : Component_Kinds)
            if (kind.compare(QLatin1String(k.data(), static_cast<qsizetype>(k.size())), Qt::CaseInsensitive) == 0)
                listed = true;
        if (!listed) text += "Not found on " + name + " : " + kind.toStdString() + ".  ";
    }
    WindowLink().ShowLineMessage(text);
}

}  // namespace klv
