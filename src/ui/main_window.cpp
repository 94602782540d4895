/*
 * Builds the main window and joins its controls to the settings, the two text panes and the
 * calculation runs. The constructor creates the controls, then the timers, and last installs the
 * hooks through which other code reaches the window; the destructor ends a run before taking them
 * back. Lines given to QueueLine wait in a queue that a single-shot timer empties into the panes
 * in batches, on the window's thread. Settings handlers change the shared records and then call
 * UpdateComponents to show them.
 */
#include "ui/main_window.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTabWidget>
#include <QTimer>
#include <filesystem>

#include "core/declarations.h"
#include "core/model_registry.h"
#include "program/program_defaults.h"
#include "core/program_state.h"
#include "files/data_file.h"
#include "files/parameter_file.h"
#include "ui/dialog_base.h"
#include "ui/form_utils.h"
#include "ui/output_channel.h"
#include "ui/widgets.h"

namespace klv {

namespace {

QFont PaneFont() {
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    f.setStyleHint(QFont::Monospace);
    f.setPixelSize(10);
    return f;
}

QPlainTextEdit* MakePane(const QString& name, QWidget* parent, bool readOnly) {
    auto* pane = new QPlainTextEdit(parent);
    pane->setObjectName(name);
    pane->setReadOnly(readOnly);
    pane->setLineWrapMode(QPlainTextEdit::NoWrap);
    pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    pane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    pane->setFont(PaneFont());
    return pane;
}

// A string_view need not end in a null character, so its length is passed along.
QString FromText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

std::string FileNamePart(const std::string& path) { return std::filesystem::path(path).filename().string(); }

}  // namespace

Tfrm_main::Tfrm_main(QWidget* Parent) : QMainWindow(Parent) {
    setObjectName("frm_main");
    // The window is laid out for an 11-pixel font whatever the screen's density.
    QFont windowFont(QStringLiteral("DejaVu Sans"));
    windowFont.setPixelSize(11);
    setFont(windowFont);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);

    dialogs_ = QtWindowDialogs(this);
    // The factory keeps working with this raw pointer, so the observer is a member created before
    // it.
    runObserver_ = std::make_unique<TQtRunObserver>(this);
    factory_ = DefaultRunControllerFactory(runObserver_.get());

    central_ = new QWidget(this);
    central_->setObjectName("ClientArea");
    central_->setFixedSize(1194, 851);
    setCentralWidget(central_);
    CreateMenu();
    CreatePages();
    CreateBottomStrip(central_);

    txt_output_ = MakePane("txt_output", central_, true);
    txt_output_->setUndoRedoEnabled(false);  // read-only: nothing to undo, and no copy of every line
    txt_output_->setGeometry(0, 425, 1194, 426);
    Debug_output_ = MakePane("Debug_output", central_, false);
    QPalette grey = Debug_output_->palette();
    grey.setColor(QPalette::Base, QColor(227, 227, 227));  // light grey
    Debug_output_->setPalette(grey);
    Debug_output_->setGeometry(0, 852, 1194, 1);

    setWindowTitle(FromText(Version_Text));
    original_caption = windowTitle();
    ErrorMessage.clear();

    // The lists of the norm schemes and diagrams name the members of their sets.
    auto fill = [this](const char* list, const TSetOfModels* set) {
        auto* w = Control<QListWidget>(list);
        if (!w || !set) return;
        w->clear();
        for (const auto& model : set->models()) {
            // Giving the list as parent adds the item to it and hands over ownership. The check
            // box appears only once a check state is set, hence the explicit Unchecked.
            auto* item = new QListWidgetItem(QString::fromStdString(model->name), w);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
    };
    fill("ChkLBx_CLassifDiagram", ClassifDiagramModels.get());
    fill("ChkLBx_NORMs", NORMModels.get());

    flushTimer_ = new QTimer(this);
    flushTimer_->setSingleShot(true);
    flushTimer_->setInterval(OutputBatchMs);
    connect(flushTimer_, &QTimer::timeout, this, &Tfrm_main::FlushOutput);

    runPoll_ = new QTimer(this);
    runPoll_->setInterval(20);
    connect(runPoll_, &QTimer::timeout, this, &Tfrm_main::CheckRunEnded);

    ConnectSharedHandlers();
    ApplyPaneLayout();
    setFixedSize(1194, 851 + menuBar()->sizeHint().height());
    ApplyFormLook(this);

    // Installed after the panes and the timers exist, because a line arriving through the link
    // ends in code that uses them without a null check. The earlier link is kept for the
    // destructor to put back.
    link_ = std::make_unique<TQtWindowLink>(this);
    previousLink_ = InstallWindowLink(link_.get());
    // The function looks at dialogs_ when the question is asked, so boxes given later through
    // SetDialogs are used. Without a YesNo box the answer is no.
    InstallDataFileQuestion(
        [this](const std::string& text) { return dialogs_.YesNo && dialogs_.YesNo(QString::fromStdString(text)); });
}

Tfrm_main::~Tfrm_main() {
    // Set before the wait: from here RunStopping is true, so a run's questions are answered with
    // Abort and its notices are dropped instead of holding up the end.
    closing_ = true;
    StopRunAndWait();
    // The installed question captures this window and must not outlive it.
    InstallDataFileQuestion({});
    InstallWindowLink(previousLink_);
}

void Tfrm_main::ConnectSharedHandlers() {
    connect(ButtonOnOff_, &QPushButton::clicked, this, &Tfrm_main::ButtonOnOffClick);
    connect(Clear_Results_, &QPushButton::clicked, this, &Tfrm_main::Clear_ResultsClick);
    connect(engine_, &QTabWidget::currentChanged, this, [this] { Guarded([this] { engineChange(); }); });
    // Pages without one of these controls are skipped, since Control returns nullptr for a missing
    // name. The boxes use clicked, which Qt does not emit for setChecked, so rendering the
    // settings does not call the handler again.
    for (int i = 1; i <= 7; ++i) {
        if (auto* box = Control<QCheckBox>(QString("chk_all_file_%1").arg(i)))
            connect(box, &QCheckBox::clicked, this,
                    [this](bool checked) { Guarded([this, checked] { chk_all_file_3Click(checked); }); });
        if (auto* link = Control<TLinkLabel>(QString("Select_Analysis_%1").arg(i)))
            connect(link, &TLinkLabel::clicked, this, [this, link] { Guarded([this, link] { Select_Analysis_2Click(link); }); });
    }
}

// ---- settings -------------------------------------------------------------------------

void Tfrm_main::DefaultParameters(bool readFromFile, const std::string& sender) {
    // The reset comes first, so a parameter file is read over known values. A successful load
    // returns early; a missing file and a failed load both run on to the program defaults at the
    // end.
    ApplyResetDefaults();
    CopyParamFileVersionTable();
    for (auto [name, value] : {std::pair{"CBox_UseNewSubtract", UseNewSubtract},
                               std::pair{"CBox_UseCombinedSubtract", UseCombinedSubtract}})
        SetCheckedSilently(Control<QCheckBox>(name), value);
    DebugOutput1_->setText(DebugOutput ? QStringLiteral("&DebugOutput On") : QStringLiteral("&DebugOutput Off"));
    follow_output = true;
    ButtonOnOff_->setText(QStringLiteral("On"));

    if (readFromFile) {
        const std::string fileName(DefaultParamFileName);
        std::error_code ec;
        if (std::filesystem::exists(fileName, ec)) {
            bool dsLoaded = false;
            std::string errorText;
            const bool result = LoadParametersFile(fileName, dsLoaded, errorText);
            if (ParametersLoadSucceeded(result, errorText)) {
                Lbl_Parameters_->setText(QStringLiteral("Parameters: last loaded from Default.KlvParam"));
                // Replaces whatever saving folder was set before or by the load.
                Options.Saving_Dir = Options.Initial_Dir;
                Lbl_D_->setText(dsLoaded ? "D values: loaded from " +
                                               QString::fromStdString(FileNamePart(Options.FileWith_D_Values))
                                         : QStringLiteral("D values: not set"));
                AddLineToDebugOutput(QStringLiteral("Parameters file \"Default.KlvParam\" loaded successfuly"));
                return;
            }
        } else if (sender != "FormCreate") {
            dialogs_.Information(
                QStringLiteral("File Default.KlvParam could not be loaded.\nLoading Program Default Paramaters instead"));
        }
    }

    Lbl_Parameters_->setText(QStringLiteral("Parameters: Program Default Set"));
    Lbl_D_->setText(QStringLiteral("D values: not set"));
    if (ProgramFolder().empty()) SetProgramFolder(DetermineProgramFolder());
    ApplyProgramDefaults(ProgramFolder());
}

// ---- output channel ---------------------------------------------------------------------

void Tfrm_main::AddLineToOutput(const QString& NewLine) {
    // Queued lines are older than this one, so they are appended first to keep the order.
    FlushOutput();
    AppendToResults(QStringList{NewLine});
}

void Tfrm_main::AddLineToDebugOutput(const QString& NewLine) {
    FlushOutput();
    AppendToDebug(QStringList{NewLine});
}

void Tfrm_main::QueueLine(TPane Pane, QString Text) {
    if (!outputQueue_.Push(Pane, std::move(Text))) return;  // a batch is on its way
    // A QTimer may only be started from its own thread, so the caller's thread posts the start to
    // the window's event loop.
    QMetaObject::invokeMethod(this, [this] { ScheduleFlush(); }, Qt::QueuedConnection);
}

void Tfrm_main::ScheduleFlush() {
    // An active timer is left alone. Restarting it would push the batch back with each request,
    // and a steady stream of lines could delay it without end.
    if (!flushTimer_->isActive()) flushTimer_->start();
}

void Tfrm_main::FlushOutput() {
    // While a batch is being appended, a nested AddLineToOutput passes through here and appends
    // its own line directly.
    if (flushing_) return;  // an append that leads back here: its batch is being appended
    flushing_ = true;
    flushTimer_->stop();
    const std::vector<TPaneLine> lines = outputQueue_.Take();
    // Each run of lines for one pane is appended in one go, in order.
    QStringList run;
    TPane pane = TPane::Results;
    // Appends the collected run to its pane and empties it. For the lines R1, R2, D1, R3 (R for
    // results, D for debug) this gives three appends: R1 with R2, then D1, then R3.
    const auto append = [&] {
        if (run.isEmpty()) return;
        if (pane == TPane::Results)
            AppendToResults(run);
        else
            AppendToDebug(run);
        run.clear();
    };
    for (const TPaneLine& line : lines) {
        if (line.Pane != pane) {
            append();
            pane = line.Pane;
        }
        run.push_back(line.Text);
    }
    // The last run has no change of pane after it to trigger its append.
    append();
    flushing_ = false;
}

void Tfrm_main::AppendToResults(const QStringList& Lines) {
    if (Lines.isEmpty()) return;
    QScrollBar* h = txt_output_->horizontalScrollBar();
    QScrollBar* v = txt_output_->verticalScrollBar();
    const int hPos = h->value();
    const int vPos = v->value();
    // Painting is held back so that the scroll position moved by the insertion is not seen before
    // it is put right below.
    txt_output_->setUpdatesEnabled(false);
    // Appended through a cursor of its own, so that the view's cursor and
    // selection stay where the user left them. One insertion is one change
    // of the document, laid out once.
    QTextCursor end(txt_output_->document());
    end.movePosition(QTextCursor::End);
    end.beginEditBlock();
    // An empty document already has one block. Starting a new one only from the second append on
    // avoids a blank first line; Clear_ResultsClick resets the flag for the same reason.
    if (outputStarted_) end.insertBlock();
    outputStarted_ = true;
    end.insertText(Lines.join(QLatin1Char('\n')));
    end.endEditBlock();
    if (follow_output) {
        v->setValue(v->maximum());
    } else {
        v->setValue(vPos);  // first: lays out the lines in view again, which sets the width
        h->setValue(hPos);
    }
    txt_output_->setUpdatesEnabled(true);
}

void Tfrm_main::AppendToDebug(const QStringList& Lines) {
    if (Lines.isEmpty()) return;
    Debug_output_->appendPlainText(Lines.join(QLatin1Char('\n')));
}

void Tfrm_main::ShowLineMessage(const QString& NewLine) {
    if (closing_) return;  // nobody would see it: let the run end
    dialogs_.Information(NewLine);
    // After an iron-loss notice the user is taken back to the start button.
    if (RunActive() && runOption_ == "IronLoss") start_calculations_->setFocus();
}

bool Tfrm_main::AskAbortOrIgnore(const QString& Text) {
    // A stopping run gets Abort at once, as a box would keep it from ending until somebody
    // answered.
    if (RunStopping()) return true;
    return dialogs_.AbortOrIgnore(Text);
}

bool Tfrm_main::AskYesOrAbort(const QString& Text) {
    if (RunStopping()) return true;
    // With no such box installed the answer is false, so the series goes on.
    if (!dialogs_.YesOrAbort) return false;
    return dialogs_.YesOrAbort(Text);
}

void Tfrm_main::ShowDebugPane() {
    // The caption is changed along with the flag because DebugOutput1Click reads the caption to
    // decide which way to switch.
    DebugOutput1_->setText(QStringLiteral("&DebugOutput On"));
    DebugOutput = true;
    ApplyPaneLayout();
}

// The client area is 851 pixels high. With debug output on, the results pane ends at 425 + 336 =
// 761, where the debug pane starts. With it off, the results pane reaches 425 + 426 = 851 and the
// debug pane sits at 852, outside the visible area.
void Tfrm_main::ApplyPaneLayout() {
    if (DebugOutput) {
        txt_output_->setGeometry(0, 425, 1194, 336);
        Debug_output_->setGeometry(0, 761, 1194, 91);
    } else {
        txt_output_->setGeometry(0, 425, 1194, 426);
        Debug_output_->setGeometry(0, 852, 1194, 1);
    }
}

void Tfrm_main::ButtonOnOffClick() {
    // The caption is the switch's state here, so code that sets follow_output elsewhere must set
    // the text too, as DefaultParameters does.
    if (ButtonOnOff_->text() == "On") {
        follow_output = false;
        ButtonOnOff_->setText(QStringLiteral("Off"));
    } else {
        follow_output = true;
        ButtonOnOff_->setText(QStringLiteral("On"));
    }
}

void Tfrm_main::Clear_ResultsClick() {
    FlushOutput();  // the lines given before the press go with the rest
    txt_output_->clear();
    outputStarted_ = false;
}

void Tfrm_main::DebugOutput1Click() {
    // The comparison includes the ampersand of the menu shortcut; a caption worded differently
    // would count as On.
    if (DebugOutput1_->text() == "&DebugOutput Off") {
        DebugOutput1_->setText(QStringLiteral("&DebugOutput On"));
        DebugOutput = true;
    } else {
        DebugOutput1_->setText(QStringLiteral("&DebugOutput Off"));
        DebugOutput = false;
    }
    UpdateComponents(false);  // during a run: the pane layout only
}

// ---- small handlers ---------------------------------------------------------------------

void Tfrm_main::chk_all_file_3Click(bool Checked) {
    if (RunActive()) return;  // the pages are off during a run
    Options.WholeFile = Checked;
    UpdateComponents(false);
}

void Tfrm_main::engineChange() {
    // The settings cannot change during a run; its copies are taken from them.
    if (!RunActive()) UpdateComponents(false);
}

void Tfrm_main::Select_Analysis_2Click(QObject* Sender) {
    if (RunActive()) return;  // the pages are off during a run
    // The link's name picks the mode: Select_Analysis_4 gives 3, the other links and a null sender
    // give 7.
    AnalysisPickMode = (Sender && Sender->objectName() == "Select_Analysis_4") ? 3 : 7;
    if (QWidget* page = engine_->currentWidget()) page->setFocus();
    ExecDialog("frm_analyses");
    UpdateComponents(false);
}

bool Tfrm_main::ExecDialog(const QString& Name) {
    // Only direct children are searched, so a dialog must have the window itself as parent to be
    // found.
    auto* dialog = findChild<QDialog*>(Name, Qt::FindDirectChildrenOnly);
    if (!dialog) return false;
    ShowModalDialog(*dialog);
    return true;
}

// ---- window events ----------------------------------------------------------------------

void Tfrm_main::showEvent(QShowEvent* Event) {
    QMainWindow::showEvent(Event);
    // Repeated at every show, unlike the placing below, so the two groups match the MELTS settings
    // again after the window was hidden.
    for (auto [name, index] : {std::pair{"RG_MELTS_calcType", static_cast<int>(MELTS_Param.MELTScalcMode)},
                               std::pair{"RG_MELTS_fracType", static_cast<int>(MELTS_Param.MELTSfracMode)}}) {
        if (auto* group = Control<TRadioGroup>(name)) group->SetItemIndex(index);
    }
    if (!shownOnce_) {
        shownOnce_ = true;
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            // Half the frame, title bar included, is taken off the centre. On a 1920 by 1040 area
            // at the origin the centre is (959, 519), and a frame of 1194 by 900 goes to (362,
            // 69).
            move(area.center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
        }
        if (QWidget* page = engine_->widget(0)) page->setFocus();
    }
}

void Tfrm_main::hideEvent(QHideEvent* Event) {
    QMainWindow::hideEvent(Event);
    if (DeveloperMode) AddLineToDebugOutput(QStringLiteral("frm_main Hide"));
}

void Tfrm_main::changeEvent(QEvent* Event) {
    QMainWindow::changeEvent(Event);
    // Qt sends this event both on gaining and on losing activation; isActiveWindow tells them
    // apart.
    if (Event->type() != QEvent::ActivationChange) return;
    if (isActiveWindow()) {
        if (auto message = VersionMismatchMessage(Version_Text, Version_Int))
            dialogs_.Information(QString::fromStdString(*message));
        if (DeveloperMode) AddLineToDebugOutput(QStringLiteral("frm_main Activate"));
    } else if (DeveloperMode) {
        AddLineToDebugOutput(QStringLiteral("frm_main Deactivate"));
    }
}

void Tfrm_main::closeEvent(QCloseEvent* Event) {
    // StopRunAndWait processes events while it waits, so a second close request can arrive inside
    // the first. It is refused, and the first one finishes the closing.
    if (waitingForRun_) {  // already closing: the run is ending
        Event->ignore();
        return;
    }
    closing_ = true;
    StopRunAndWait();
    Event->accept();
}

void Tfrm_main::SetDialogs(TWindowDialogs Dialogs) { dialogs_ = std::move(Dialogs); }

void Tfrm_main::Guarded(const std::function<void()>& Handler) {
    try {
        Handler();
    } catch (const std::exception& e) {
        dialogs_.Information(QString::fromUtf8(e.what()));
    } catch (...) {
        dialogs_.Information(QStringLiteral("Unknown error"));
    }
}

}  // namespace klv
