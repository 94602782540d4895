// Starting and interrupting runs.

#include <QAction>
#include <QEvent>
#include <QEventLoop>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <exception>

#include "core/declarations.h"
#include "core/program_state.h"
#include "run/calc_thread.h"
#include "ui/main_window.h"

namespace klv {

namespace {

const QString StartCaption = QStringLiteral("Start calculations");
const QString InterruptCaption = QStringLiteral("Interrupt calculations");

// The commands that change settings, data or D values: off while a run is
// active or ending.
const char* const SettingsCommands[] = {"OpenDataFile1",          "SaveFileas1",
                                        "SaveParameterstofile1",  "LoadParametersfromfile1",
                                        "SaveParametersasDefault1", "LoadDefaultSetofParameters1",
                                        "Set_Ds1",                "R1",
                                        "Options1"};

}  // namespace

void Tfrm_main::SetRunControllerFactory(TRunControllerFactory Factory) { factory_ = std::move(Factory); }

std::string Tfrm_main::CalculationOptionOfActivePage() const {
    const QString page = engine_->tabText(engine_->currentIndex());
    if (page == "Olivine MI") {
        if (ironloss_->isChecked()) return "IronLoss";
        return Frac_Param.profile_conditions.InstantCooling ? "Profile_IC" : "Profile_CR";
    }
    if (page == "Reverse Crystallisation") return "Reverse";
    if (page == "Crystallisation") return "Fractional";
    if (page == "Melt Liquidus Association") return "MLA";
    if (page == "Normative Mineralogy") return "Norm";
    if (page == "Classifications") return "ClassifDiagram";
    if (page == "MELTS") return "MELTS";
    return std::string();
}

bool Tfrm_main::eventFilter(QObject* Watched, QEvent* Event) {
    // The start button acts on the press of any mouse button, not on a click,
    // and not on the keyboard.
    if (Watched == start_calculations_ && Event->type() == QEvent::MouseButtonPress) {
        if (start_calculations_->isEnabled()) Guarded([this] { start_calculationsMouseDown(); });
        return true;
    }
    return QMainWindow::eventFilter(Watched, Event);
}

void Tfrm_main::start_calculationsMouseDown() {
    switch (runState_) {
        case TRunState::Idle: StartRun(); break;
        case TRunState::Running: InterruptRun(); break;
        case TRunState::Stopping: break;  // the last run is still ending
    }
}

void Tfrm_main::SetRunControlsEnabled(bool Enabled) {
    // The run takes its settings from the program's records (for every sample
    // of a series): nothing may change them until it has ended.
    for (int i = 0; i < engine_->count(); ++i) engine_->widget(i)->setEnabled(Enabled);
    for (const char* name : {"lst_models_2", "lst_models_3", "Ol_melt_model_5"})
        if (auto* w = Control<QWidget>(name)) w->setEnabled(Enabled);
    for (const char* name : SettingsCommands)
        if (auto* a = Control<QAction>(name)) a->setEnabled(Enabled);
}

void Tfrm_main::StartRun() {
    // With the whole data file the elements the file has columns for; always
    // oxygen. Then the display's rules, once: the run uses the selection the
    // display shows (the controller does not select again).
    SelectElementsForRun();
    const std::string option = CalculationOptionOfActivePage();
    // The display may normalise the settings: do it before the run copies them.
    UpdateComponents(false);
    start_calculations_->setText(InterruptCaption);
    SetRunControlsEnabled(false);
    try {
        controller_ = factory_(option);
        runOption_ = option;
        runState_ = TRunState::Running;
        controller_->Start();
    } catch (const std::exception& e) {
        controller_.reset();
        runState_ = TRunState::Idle;
        start_calculations_->setText(StartCaption);
        SetRunControlsEnabled(true);
        dialogs_.Information(QString::fromUtf8(e.what()));
        return;
    }
    runPoll_->start();
}

void Tfrm_main::InterruptRun() {
    if (!controller_) return;
    // The controller and its worker stop together, before the box, so that no
    // further sample starts while it is shown.
    controller_->TerminateThreads();
    controller_->Terminate();
    runState_ = TRunState::Stopping;
    start_calculations_->setText(StartCaption);
    start_calculations_->setEnabled(false);  // until the controller has ended
    FlushOutput();  // what the run said before the press comes before the box
    dialogs_.Information(QStringLiteral("Calculations terminated"));
}

void Tfrm_main::CheckRunEnded() {
    if (controller_ && controller_->Finished()) EndRun();
}

void Tfrm_main::ShowMemoryFigure(const QString& Text) {
    // The caption ends with "Memory Usage: " and the 12-character figure.
    const QString caption = windowTitle();
    if (Text.size() != 12 || !caption.contains(QStringLiteral("Memory Usage: ")) || caption.size() < 12) return;
    setWindowTitle(caption.left(caption.size() - 12) + Text);
}

void Tfrm_main::EndRun() {
    runPoll_->stop();
    FlushOutput();  // every line of the run is in its pane when the window is idle again
    if (controller_) {
        controller_->WaitFor();  // its thread has ended already
        controller_.reset();
    }
    runState_ = TRunState::Idle;
    start_calculations_->setText(StartCaption);
    start_calculations_->setEnabled(true);
    SetRunControlsEnabled(true);
    if (!closing_) UpdateComponents(false);
    emit runFinished();
}

void Tfrm_main::StopRunAndWait() {
    if (!controller_ || waitingForRun_) return;
    waitingForRun_ = true;
    controller_->TerminateThreads();
    controller_->Terminate();
    runState_ = TRunState::Stopping;
    if (!controller_->Finished()) {
        // The run's threads may wait for the window (a line, a box): keep
        // serving them until the controller has ended.
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, &loop, [this, &loop] {
            if (!controller_ || controller_->Finished()) loop.quit();
        });
        poll.start();
        loop.exec();
    }
    if (controller_) EndRun();
    waitingForRun_ = false;
}

}  // namespace klv
