#pragma once
// The main window: the menu, the page control `engine` with one page per
// calculation, the start button, the results pane and the debug pane.
//
// Every control carries its name as objectName, so code and tests find it
// with Control<T>("name"). The window shows the settings records of
// program_state.h; whoever changes them calls UpdateComponents, which renders
// every control from them (settings_display.cpp).
//
// A run: the start button creates the calculation controller through the run
// factory and starts it. While a run is active or ending no second run can
// start and every command that changes settings, data or D values is
// disabled; the window never waits for the run's threads except, on closing,
// while it keeps processing events.

#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "ui/output_channel.h"
#include "ui/run_control.h"
#include "ui/window_dialogs.h"

class QAction;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTimer;

namespace klv {

class TStringGrid;
class TWindowLink;

class Tfrm_main : public QMainWindow {
    Q_OBJECT
public:
    explicit Tfrm_main(QWidget* Parent = nullptr);
    ~Tfrm_main() override;

    // The control of that objectName (nullptr when none of that type).
    template <class T>
    T* Control(const QString& Name) const {
        return findChild<T*>(Name);
    }

    // ---- settings -------------------------------------------------------------
    // Resets the settings: the reset defaults, then with readFromFile the
    // default parameter file when it exists and loads, else the program
    // defaults. A missing default file is reported unless sender is "FormCreate".
    void DefaultParameters(bool readFromFile, const std::string& sender);
    // Renders every control from the settings (settings_display.cpp).
    void UpdateComponents(bool ParamChanged);
    // Results-pane scrolling: true follows each appended line.
    bool follow_output = true;

    // ---- output channel --------------------------------------------------------
    // Append one line at once (after the lines still queued); window's thread.
    void AddLineToOutput(const QString& NewLine);
    void AddLineToDebugOutput(const QString& NewLine);
    // Any thread: queues the line without waiting; the window appends the
    // queue in batches, a few tens of milliseconds apart.
    void QueueLine(TPane Pane, QString Text);
    // Window's thread: appends every queued line now, one batch per pane.
    void FlushOutput();
    // Lines are waiting for their batch.
    bool OutputQueued() const { return !outputQueue_.Empty(); }
    // The pause between the first queued line and its batch.
    static constexpr int OutputBatchMs = 25;
    // The information box of a run (not shown while the window closes).
    void ShowLineMessage(const QString& NewLine);
    // The solvers' question; Abort (true) without asking while a run stops.
    bool AskAbortOrIgnore(const QString& Text);
    // The question whether a series goes on after a failed analysis; true for Abort.
    bool AskYesOrAbort(const QString& Text);
    // Switches the debug pane on (a run over the whole file shows its failures there).
    void ShowDebugPane();
    // The pane heights by DebugOutput.
    void ApplyPaneLayout();

    // ---- runs ----------------------------------------------------------------------
    void SetRunControllerFactory(TRunControllerFactory Factory);
    // A run is active or ending.
    bool RunActive() const { return runState_ != TRunState::Idle; }
    // The run was asked to stop and has not ended yet (or the window closes).
    bool RunStopping() const { return runState_ == TRunState::Stopping || closing_; }
    // The calculation kind of the active page.
    std::string CalculationOptionOfActivePage() const;
    // Stops a run, lets it end while events are processed, then returns.
    void StopRunAndWait();
    // Ends the window's side of a run whose controller has ended (polled; the
    // controller also asks for it when it ends).
    void CheckRunEnded();
    // The controller's memory figure: replaces the memory text at the end of
    // the caption, when the caption shows one.
    void ShowMemoryFigure(const QString& Text);

    // Runs a handler; an error that escapes it is shown in a box instead of
    // leaving the event loop (which would end the program).
    void Guarded(const std::function<void()>& Handler);

    // ---- boxes and dialogs --------------------------------------------------------
    void SetDialogs(TWindowDialogs Dialogs);
    const TWindowDialogs& Dialogs() const { return dialogs_; }

    // ---- handlers (menu, buttons) --------------------------------------------------
    void start_calculationsMouseDown();
    void chk_all_file_3Click(bool Checked);
    void engineChange();
    void Select_Analysis_2Click(QObject* Sender);
    void DebugOutput1Click();
    void ButtonOnOffClick();
    void Clear_ResultsClick();

    void OpenDataFile();
    void SaveFileas1Click();
    void SaveParameterstofile1Click();
    void LoadParametersfromfile1Click();
    void SaveParametersasDefault1Click();
    void LoadDefaultSetofParameters1Click();
    void Exit1Click();
    void R1Click();
    void Options1Click();
    void About1Click();

    // "Export to MS Excel": the result files of Options.FileToExcel into one
    // workbook beside them, then opened with the desktop's program.
    void ExportlastresultstoMSExcel1Click();
    void ExportoldresultstoMSExcel1Click();
    void ExportToExcel();
    // The suffix of the result files of the page shown ("_FRAC", ...).
    QString ExportSuffixOfActivePage() const;

signals:
    // The controller of a run has ended and the window is idle again.
    void runFinished();

protected:
    void closeEvent(QCloseEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    enum class TRunState { Idle, Running, Stopping };

    // ---- layout (main_window_layout.cpp) ----
    void CreateMenu();
    void CreatePages();
    void CreateBottomStrip(QWidget* Central);
    QWidget* CreateCrystallisationPage();
    QWidget* CreateMELTSPage();
    QWidget* CreateReversePage();
    QWidget* CreateMLAPage();
    QWidget* CreateOlivineMIPage();
    QWidget* CreateNormPage();
    QWidget* CreateClassificationsPage();
    QWidget* CreateDevelopmentPage();
    // The composition grids and the sample row shared by the calculation pages.
    QWidget* CreateCompositionBlock(QWidget* Parent, const QString& Compos, const QString& H2O,
                                    const QString& Sample, const QString& Traces, const QString& AllFile,
                                    const QString& SelectAnalysis, bool SampleRow = true);
    void ConnectSharedHandlers();

    // ---- runs (main_window_run.cpp) ----
    void StartRun();
    void InterruptRun();
    void EndRun();
    void SetRunControlsEnabled(bool Enabled);

    // ---- output channel ----
    void ScheduleFlush();
    // Appends the lines (one layout and repaint); the scroll position stays
    // unless following.
    void AppendToResults(const QStringList& Lines);
    void AppendToDebug(const QStringList& Lines);

    // Shows the modal dialog of that objectName (a direct child of the
    // window); false when the program has no such dialog.
    bool ExecDialog(const QString& Name);

    // The controls the window's own code uses.
    QTabWidget* engine_ = nullptr;
    QPlainTextEdit* txt_output_ = nullptr;
    QPlainTextEdit* Debug_output_ = nullptr;
    QPushButton* start_calculations_ = nullptr;
    QPushButton* ButtonOnOff_ = nullptr;
    QPushButton* Clear_Results_ = nullptr;
    QLabel* Lbl_Parameters_ = nullptr;
    QLabel* Lbl_D_ = nullptr;
    QLabel* Output_File_Name_ = nullptr;
    QRadioButton* ironloss_ = nullptr;
    QAction* DebugOutput1_ = nullptr;
    QWidget* central_ = nullptr;

    QString original_caption;
    TWindowDialogs dialogs_;
    QString openAnalysesDir_;  // initial folder of the data-file dialog

    TRunControllerFactory factory_;
    std::unique_ptr<TRunController> controller_;
    TRunState runState_ = TRunState::Idle;
    std::string runOption_;  // the calculation kind of the run under way
    QTimer* runPoll_ = nullptr;
    bool closing_ = false;
    bool waitingForRun_ = false;
    bool shownOnce_ = false;
    bool outputStarted_ = false;  // the results pane holds a line
    TPaneLineQueue outputQueue_;
    QTimer* flushTimer_ = nullptr;
    bool flushing_ = false;

    std::unique_ptr<TQtWindowLink> link_;
    std::unique_ptr<TQtRunObserver> runObserver_;
    TWindowLink* previousLink_ = nullptr;
};

}  // namespace klv
