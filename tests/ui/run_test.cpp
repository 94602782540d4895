// Starting, interrupting and closing during runs, with a controller the test
// drives.

#include <QAction>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include "core/assemblage.h"
#include "program/program_defaults.h"
#include "core/window_link.h"
#include "files/data_file.h"
#include "ui_test_support.h"

namespace klv::test {
namespace {

class RunTest : public WindowTest {
protected:
    void Use(TFakeController::TBody Body) {
        shared = std::make_shared<TFakeController::TShared>();
        window->SetRunControllerFactory(FakeFactory(shared, std::move(Body)));
        QObject::connect(window.get(), &Tfrm_main::runFinished, [this] { ++finishedRuns; });
    }
    QPushButton* Start() { return Control<QPushButton>("start_calculations"); }
    bool WaitForEnd(int runs = 1) {
        return WaitUntil([&] { return finishedRuns >= runs; });
    }
    std::shared_ptr<TFakeController::TShared> shared;
    int finishedRuns = 0;
};

TEST_F(RunTest, ThePageNamesTheCalculation) {
    Use({});
    DeveloperMode = true;  // the MELTS and Development pages too
    window->UpdateComponents(false);
    auto* engine = Control<QTabWidget>("engine");
    auto* ironloss = Control<QRadioButton>("ironloss");
    auto* profiles = Control<QRadioButton>("ironloss_profile");
    struct Case {
        int page;
        bool ironloss;
        bool instant;
        const char* option;
    };
    const Case cases[] = {{0, false, false, "Fractional"}, {1, false, false, "MELTS"},
                          {2, false, false, "Reverse"},    {3, false, false, "MLA"},
                          {4, true, false, "IronLoss"},    {4, false, true, "Profile_IC"},
                          {4, false, false, "Profile_CR"}, {5, false, false, "Norm"},
                          {6, false, false, "ClassifDiagram"}, {7, false, false, ""}};
    int runs = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        engine->setCurrentIndex(c.page);
        (c.ironloss ? ironloss : profiles)->setChecked(true);
        Frac_Param.profile_conditions.InstantCooling = c.instant;
        PressMouse(Start(), c.page == 2 ? Qt::RightButton : Qt::LeftButton);  // any button starts
        EXPECT_EQ(shared->lastOption, c.option);
        ASSERT_TRUE(WaitForEnd(++runs));
        EXPECT_EQ(Start()->text(), "Start calculations");
        EXPECT_TRUE(Start()->isEnabled());
    }
    EXPECT_EQ(shared->created, 10);
}

TEST_F(RunTest, SettingsCommandsAreOffWhileARunIsActive) {
    Use([](TFakeController& c) {
        while (!c.Shared().release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
    PressMouse(Start());
    ASSERT_TRUE(window->RunActive());
    EXPECT_EQ(Start()->text(), "Interrupt calculations");
    for (const char* name : {"OpenDataFile1", "SaveFileas1", "SaveParameterstofile1", "LoadParametersfromfile1",
                             "SaveParametersasDefault1", "LoadDefaultSetofParameters1", "Set_Ds1", "R1", "Options1"})
        EXPECT_FALSE(Control<QAction>(name)->isEnabled()) << name;
    for (const char* name : {"lst_models_2", "lst_models_3", "Ol_melt_model_5", "Crystallisation", "Olivine_MI"})
        EXPECT_FALSE(Control<QWidget>(name)->isEnabled()) << name;
    EXPECT_TRUE(Control<QAction>("About1")->isEnabled());
    EXPECT_TRUE(Control<QWidget>("Clear_Results")->isEnabled());

    // A page change during the run renders nothing that could change settings.
    Frac_Param.CalcStep = 0.5;
    Control<QTabWidget>("engine")->setCurrentIndex(2);
    shared->release = true;
    ASSERT_TRUE(WaitForEnd());
    for (const char* name : {"OpenDataFile1", "R1", "Options1"}) EXPECT_TRUE(Control<QAction>(name)->isEnabled());
    for (const char* name : {"lst_models_2", "lst_models_3", "Ol_melt_model_5", "Crystallisation"})
        EXPECT_TRUE(Control<QWidget>(name)->isEnabled()) << name;
}

TEST_F(RunTest, WholeFileSelectsTheElementsOfTheDataFile) {
    Use({});
    ClearDataFileColumns();
    DataFile_Columns[DataColumnOfVolatile(vH)] = 3;
    DataFile_Columns[DataColumnOfVolatile(vSminus)] = 4;  // S- without S+
    DataFile_Columns[DataColumnOfTrace(14)] = 5;          // Zr
    Selected_Traces = {1, 2};
    Options.WholeFile = true;
    PressMouse(Start());
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(Selected_Volatiles, (std::vector<int>{vH, vSminus, vSplus, vO}));
    EXPECT_EQ(Selected_Traces, std::vector<int>{14});

    // No data file read since start-up: only oxygen.
    ClearDataFileColumns();
    PressMouse(Start());
    ASSERT_TRUE(WaitForEnd(2));
    EXPECT_EQ(Selected_Volatiles, std::vector<int>{vO});
    EXPECT_TRUE(Selected_Traces.empty());

    // Without the whole file the dialogs' choice stays, plus oxygen (the
    // sample on screen holds CO2, so the display keeps it chosen).
    Options.WholeFile = false;
    Default_Assemblage.Data[0].Volatiles[vCplus].value = 500;
    Selected_Volatiles = {vCplus};
    Selected_Traces = {7};
    PressMouse(Start());
    ASSERT_TRUE(WaitForEnd(3));
    EXPECT_EQ(Selected_Volatiles, (std::vector<int>{vCplus, vO}));
    EXPECT_EQ(Selected_Traces, std::vector<int>{7});
}

// The program's controller, running nothing, that notes the selection the
// run starts with.
class TNotingController : public TRunController {
public:
    TNotingController(std::vector<int>& Seen) : inner_(DefaultRunControllerFactory(nullptr)("")), seen_(Seen) {}
    void Start() override {
        inner_->Start();
        seen_ = Selected_Volatiles;
    }
    void TerminateThreads() override { inner_->TerminateThreads(); }
    void Terminate() override { inner_->Terminate(); }
    bool Finished() const override { return inner_->Finished(); }
    void WaitFor() override { inner_->WaitFor(); }

private:
    std::unique_ptr<TRunController> inner_;
    std::vector<int>& seen_;
};

// The selection of a whole-file run is the one the display's rules give:
// sulfide saturation adds both sulfur species to the file's CO2.
TEST_F(RunTest, AWholeFileRunUsesTheSelectionTheDisplayShows) {
    std::vector<int> seen;
    window->SetRunControllerFactory(
        [&](const std::string&) -> std::unique_ptr<TRunController> { return std::make_unique<TNotingController>(seen); });
    QObject::connect(window.get(), &Tfrm_main::runFinished, [this] { ++finishedRuns; });
    ClearDataFileColumns();
    DataFile_Columns[DataColumnOfVolatile(vCplus)] = 3;
    Default_Assemblage.Data[0].Volatiles[vCplus].value = 500;
    Options.WholeFile = true;
    Frac_Param.Sulfide_saturated = true;
    PressMouse(Start());
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(seen, (std::vector<int>{vCplus, vSminus, vSplus, vO}));
    EXPECT_EQ(Selected_Volatiles, seen);
}

// Switching the debug pane during a run moves the panes only: the settings
// the run reads are refreshed (and normalised) once it has ended.
TEST_F(RunTest, TheDebugPaneSwitchDuringARunLeavesTheSettingsAlone) {
    Use([](TFakeController& c) {
        while (!c.Shared().release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
    PressMouse(Start());
    ASSERT_TRUE(window->RunActive());
    // A selection the display would change (the melt holds no H2O).
    Default_Assemblage.Data[0].Volatiles[vH].value = 0;
    Selected_Volatiles = {vH, vO};
    Control<QAction>("DebugOutput1")->trigger();
    EXPECT_TRUE(DebugOutput);
    EXPECT_EQ(Control<QPlainTextEdit>("Debug_output")->height(), 91);
    EXPECT_EQ(Selected_Volatiles, (std::vector<int>{vH, vO}));
    window->chk_all_file_3Click(true);  // the pages are off; a call changes nothing either
    EXPECT_FALSE(Options.WholeFile);
    shared->release = true;
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(Selected_Volatiles, std::vector<int>{vO});
}

// A long whole-file run: one line per sample until stopped; once stopped it
// still needs a moment (until released) before the controller ends.
std::atomic<int> LongRunLines{0};  // lines LongRun has handed over

void LongRun(TFakeController& c) {
    LongRunLines = 0;
    for (int sample = 0; !c.Stopped(); ++sample) {
        WindowLink().AddLineToOutput("sample " + std::to_string(sample));
        ++LongRunLines;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    while (!c.Shared().release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    WindowLink().AddLineToOutput("controller ended");
}

TEST_F(RunTest, InterruptStopsTheRunBeforeTheBoxAndStartWaitsForItsEnd) {
    int linesBeforePress = 0;
    Use(LongRun);
    bool stoppedBeforeBox = false;
    auto* pane = Control<QPlainTextEdit>("txt_output");
    QString lastLineAtBox;
    dialogs.onInformation = [&](const QString& text) {
        if (text != "Calculations terminated") return;
        stoppedBeforeBox = shared->workersStopped && shared->controllerStopped;
        lastLineAtBox = pane->toPlainText().split('\n').value(linesBeforePress - 1);
    };
    PressMouse(Start());
    ASSERT_TRUE(WaitUntil([&] { return pane->toPlainText().contains("sample 5"); }));

    // Every line handed over before the press is in the pane when the box
    // shows, those still queued at the press among them.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    linesBeforePress = LongRunLines;
    PressMouse(Start());  // interrupt
    EXPECT_TRUE(stoppedBeforeBox);
    EXPECT_EQ(lastLineAtBox, QString("sample %1").arg(linesBeforePress - 1));
    EXPECT_EQ(dialogs.Information(), QStringList{"Calculations terminated"});
    EXPECT_TRUE(window->RunActive());  // still ending
    EXPECT_FALSE(Start()->isEnabled());
    PressMouse(Start());
    window->start_calculationsMouseDown();  // a press that reached the handler all the same
    WaitUntil([] { return false; }, 50);
    EXPECT_EQ(shared->created, 1);  // no second run while the first is ending
    EXPECT_FALSE(Control<QAction>("LoadParametersfromfile1")->isEnabled());

    shared->release = true;
    ASSERT_TRUE(WaitForEnd());
    EXPECT_FALSE(window->RunActive());
    EXPECT_TRUE(Start()->isEnabled());
    EXPECT_EQ(Start()->text(), "Start calculations");
    EXPECT_TRUE(pane->toPlainText().endsWith("controller ended"));
    EXPECT_TRUE(Control<QAction>("LoadParametersfromfile1")->isEnabled());

    shared->release = false;
    shared->workersStopped = shared->controllerStopped = false;
    PressMouse(Start());
    EXPECT_EQ(shared->created, 2);
    shared->release = true;
    window->StopRunAndWait();
    EXPECT_FALSE(window->RunActive());
}

TEST_F(RunTest, AStoppingRunIsAnsweredAbortWithoutAsking) {
    std::atomic<int> answer{-1};
    Use([&](TFakeController& c) {
        while (!c.Stopped()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        answer = WindowLink().AskAbortOrIgnore("Abort or ignore?") == TAbortIgnore::Abort ? 1 : 0;
    });
    dialogs.abortAnswer = false;
    PressMouse(Start());
    PressMouse(Start());
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(answer, 1);
}

TEST_F(RunTest, ClosingTheWindowDuringARunStopsItAndWaits) {
    std::atomic<int> lines{0};
    Use([&](TFakeController& c) {
        while (!c.Stopped()) {
            WindowLink().AddLineToOutput("busy");
            ++lines;
        }
        // Still reporting while it ends: the window keeps serving it.
        for (int i = 0; i < 20; ++i) WindowLink().AddLineToOutput("ending");
        WindowLink().ShowLineMessage("An error box while closing");
    });
    window->show();
    PressMouse(Start());
    ASSERT_TRUE(WaitUntil([&] { return lines > 20; }));
    window->close();
    EXPECT_TRUE(shared->finished);
    EXPECT_FALSE(window->RunActive());
    EXPECT_FALSE(dialogs.Information().contains("An error box while closing"));
    EXPECT_TRUE(Control<QPlainTextEdit>("txt_output")->toPlainText().endsWith("ending"));
    EndProgram(std::move(window));
    EXPECT_FALSE(ProgramObjectsCreated());
}

TEST_F(RunTest, OnlyTheIronLossNoticeTakesTheFocusToTheStartButton) {
    Use([](TFakeController&) { WindowLink().ShowLineMessage("A notice"); });
    auto* engine = Control<QTabWidget>("engine");
    auto* pane = Control<QPlainTextEdit>("txt_output");
    struct Case {
        int page;
        bool ironloss;
        bool focused;
    };
    int runs = 0;
    for (const Case& c : {Case{4, true, true}, Case{4, false, false}, Case{2, false, false}}) {
        SCOPED_TRACE(c.page * 10 + c.ironloss);
        engine->setCurrentIndex(c.page);
        (c.ironloss ? Control<QRadioButton>("ironloss") : Control<QRadioButton>("ironloss_profile"))->setChecked(true);
        pane->setFocus();
        // Where the focus was before the box, for the kinds that leave it.
        QWidget* before = window->focusWidget();
        PressMouse(Start());
        ASSERT_TRUE(WaitForEnd(++runs));
        EXPECT_EQ(dialogs.Information().size(), runs);
        if (c.focused)
            EXPECT_EQ(window->focusWidget(), Start());
        else
            EXPECT_EQ(window->focusWidget(), before);
    }
}

}  // namespace
}  // namespace klv::test
