// The main window at start-up, its pages and controls, and the output
// channel from calculation threads.

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QTreeWidget>
#include <atomic>
#include <map>
#include <shared_mutex>
#include <thread>

#include "core/model_registry.h"
#include "core/window_link.h"
#include "ui/widgets.h"
#include "ui_test_support.h"

namespace klv::test {
namespace {

// Groups the tests that look at the window as start-up leaves it, using the window and dialogs of
// WindowTest unchanged.
class StartupTest : public WindowTest {};

TEST_F(StartupTest, CaptionPagesAndDefaultMelt) {
    // The version text, then the memory in use.
    EXPECT_TRUE(window->windowTitle().startsWith("Kelvatun 4.2.6.3   Memory Usage: "));
    EXPECT_TRUE(StartupFinished);
    auto* engine = Control<QTabWidget>("engine");
    const QStringList captions = {"Crystallisation",     "MELTS",      "Reverse Crystallisation",
                                  "Melt Liquidus Association", "Olivine MI", "Normative Mineralogy",
                                  "Classifications",     "Development"};
    // Has to be an ASSERT: with more tabs than captions, the loop below would index past the end
    // of the list.
    ASSERT_EQ(engine->count(), captions.size());
    for (int i = 0; i < engine->count(); ++i) {
        EXPECT_EQ(engine->tabText(i), captions[i]);
        // The MELTS and Development pages belong to developer mode.
        EXPECT_EQ(engine->isTabVisible(i), i != 1 && i != 7) << i;
    }
    EXPECT_EQ(engine->currentIndex(), 0);

    // The leading blanks are part of the cell text and pad each name to five characters, so a
    // comparison without them fails.
    const QStringList oxides = {" SiO2", " TiO2", "Al2O3", "Fe2O3", "  FeO", "  MnO",
                                "  MgO", "  CaO", " Na2O", "  K2O", " P2O5", "Cr2O3"};
    // The default melt adds up to 100.00.
    const QStringList values = {"50.00", "1.00", "15.00", "0.00", "9.00", "0.10",
                                "10.00", "12.00", "2.50", "0.20", "0.10", "0.10"};
    // All seven composition grids start with the same melt.
    for (const char* grid : {"edt_compos_3", "edt_compos_2", "edt_compos_1", "edt_compos_5", "edt_compos_4",
                             "edt_compos_6", "edt_compos_7"}) {
        auto* g = Control<TStringGrid>(grid);
        for (int c = 0; c < 12; ++c) {
            // Cells takes the column first, then the row: row 0 holds the oxide names and row 1
            // the amounts.
            EXPECT_EQ(g->Cells(c, 0), oxides[c]) << grid;
            EXPECT_EQ(g->Cells(c, 1), values[c]) << grid;
        }
    }
    EXPECT_EQ(Control<TStringGrid>("edit_H2O_3")->Cells(0, 1), "0.00");
    EXPECT_EQ(Control<QLabel>("Lbl_Parameters")->text(), "Parameters: Program Default Set");
    EXPECT_EQ(Control<QLabel>("Lbl_D")->text(), "D values: not set");
    EXPECT_EQ(Control<QPushButton>("start_calculations")->text(), "Start calculations");
    EXPECT_EQ(Control<QPushButton>("ButtonOnOff")->text(), "On");
    EXPECT_TRUE(window->follow_output);
    EXPECT_TRUE(dialogs.Information().isEmpty());  // no default file: no message
    EXPECT_EQ(Options.Initial_Dir, Dir());
}

TEST_F(StartupTest, EveryNamedControlIsOnItsPage) {
    // The keys are object names of the pages, not the captions on the tabs: "Reverse" is captioned
    // "Reverse Crystallisation". Renaming a control in the window means changing it here as well.
    const std::map<QString, QStringList> pages = {
        {"Crystallisation",
         {"edt_compos_3", "edit_H2O_3", "Sample_Name_3", "trace_included_3", "chk_all_file_3", "Select_Analysis_3",
          "H2Osaturated", "Sulfide_saturated", "Cotectic_1", "lst_models_3", "FracPerGrid", "_lst_buffers_models_3",
          "_lst_oxydation_models_3", "Lbl_SelectSaturationModels", "density_model_3", "viscosity_model_3",
          "PressureEdit_2", "Pressure_adv_3", "CalcStepEdit1", "Lbl_Condition_Interm_Output", "Condition_2",
          "GBox_recharge", "Lbl_Current_Fe_Model", "Lbl_Current_S_Model", "Lbl_S_Model", "Lbl_Fluid_Model",
          "Lbl_SO3_Model", "Lbl_Zr_Model", "Lbl_Ap_Model", "Lbl_PressureValue1", "Lbl_No_of_Interm_conditions",
          "LbL_recharge_amount", "Lbl_Eruption_Amount", "LbL_recharge_trigger"}},
        {"MELTS",
         {"edt_compos_7", "edit_H2O_7", "Sample_Name_8", "trace_included_7", "chk_all_file_7", "Select_Analysis_7",
          "Lbl_ChooseMELTSversion", "Lbl_MELTS_DefineExclMins", "RG_MELTS_calcType", "RG_MELTS_fracType",
          "Lbl_MELTS_ChooseSet", "Lbl_MELTS_initialT", "Lbl_MELTS_finalT", "Lbl_MELTS_incT", "Lbl_MELTS_initialP",
          "Lbl_MELTS_finalP", "Lbl_MELTS_incP", "Lbl_MELTS_dpdt", "Lbl_MELTS_fo2Path", "Lbl_MELTS_fo2Offset"}},
        {"Reverse",
         {"edt_compos_2", "edit_H2O", "Sample_Name_2", "trace_included_2", "chk_all_file_2", "Select_Analysis_2",
          "H2Osaturated_rev", "Sulfide_saturated_rev", "Cotectic", "lst_models_2", "_lst_buffers_models_2",
          "_lst_oxydation_models_2", "Lbl_SelectSaturationModels_2", "density_model_2", "viscosity_model_2",
          "PressureEdit_1", "Pressure_adv_2", "CalcStepEdit2", "Lbl_Condition_Interm_Output_2", "Condition_1",
          "Exclude_minerals", "Lbl_Current_Fe_Model_1", "Lbl_Current_S_Model_1", "Lbl_S_Model_2",
          "Lbl_Fluid_Model_2", "Lbl_SO3_Model2", "Lbl_Zr_Model2", "Lbl_Ap_Model2", "Lbl_PressureValue2",
          "Lbl_No_of_Interm_conditions_2", "Plg_set", "Cpx_set", "Opx_set", "Pig_set", "Ilm_set", "Mgt_set",
          "Slf_set", "Fld_set", "Sft_set", "Qtz_set", "Ort_Set", "Nph_Set", "Lct_Set", "Zrn_Set", "Apt_Set"}},
        {"MLA",
         {"edt_compos_1", "edit_H2O_1", "Sample_Name_1", "trace_included_1", "chk_all_file_1", "Select_Analysis_1",
          "_lst_buffers_models_1", "_lst_oxydation_models_1", "Lbl_SelectSaturationModels_3", "PressureEdit_MLA",
          "tree_models_1", "LMA_Corr_Grid", "ChkB_Select", "ChkB_Deselect", "Lbl_Current_Fe_Model_2",
          "Lbl_Current_S_Model_2", "Lbl_S_Model_3", "Lbl_Fluid_Model_3", "Lbl_SO3_Model3", "Lbl_Zr_Model3",
          "Lbl_Ap_Model3", "Lbl_PressureValue3"}},
        {"Olivine_MI",
         {"edt_compos_5", "edit_H2O_5", "Sample_Name_4", "Sample_Name_5", "trace_included_4", "chk_all_file_4",
          "Select_Analysis_4", "_lst_buffers_models_5", "density_model_4", "profile_compos_6", "profile_H2O_6",
          "Fe_final_5", "Host_Ol_5", "Ol_melt_model_5", "Cooling_groupBox", "Profiles_groupBox",
          "Set_of_Olivine_Traces", "diffusion_model", "ironloss", "ironloss_profile", "Profile_comp_groupbox",
          "Incl_comp_GroupBox", "Fe_lossGroupBox", "LbL_Incl_Radius", "Lbl_Cool_Int", "Lbl_final_perc",
          "Lbl_oC_day", "MI_Size", "MI_Cool_Interval", "reeq_perc", "Cool_rate", "ReheatingBox", "Lbl_T_exp",
          "T_exp_box", "UseLast", "MI_instant_cooling", "MI_Cooling_check", "LbL_Host_Fo", "Lbl_perc",
          "LbL_FeO_Value", "Lbl_wt_perc"}},
        {"Norm",
         {"edt_compos_4", "edit_H2O_4", "Sample_Name_6", "trace_included_5", "chk_all_file_5", "Select_Analysis_5",
          "ChkLBx_NORMs", "RGroup_Norm_Ox_State", "Edit_Norm_FeRatio", "Edit_Norm_S_ratio", "Lbl_Norm_S_ratio",
          "CBox_Norm_useCO2", "CBox_Norm_useNa2CO3"}},
        {"Classifications",
         {"edt_compos_6", "edit_H2O_6", "Sample_Name_7", "trace_included_6", "chk_all_file_6", "Select_Analysis_6",
          "ChkLBx_CLassifDiagram", "RGroup_ClassifDiagram_Ox_State", "Edit_ClassifDiagram_FeRatio"}},
        {"Development",
         {"Dev_LEdit_Opt_CrystStepCount", "Dev_LEdit_Opt_PratioMaxError", "Dev_LEdit_Opt_C_HratioMultiplier",
          "Dev_LEdit_Opt_PratioCalcSwithToH2O", "Dev_LEdit_Opt_MaxDiferenceThreshold",
          "Dev_LEdit_Opt_MaxLoopCountGetSatFluid", "Dev_CBox_Opt_IncludeCheckSaturInSubtractLoop",
          "Dev_CBox_Opt_AllowEarlyExitFromSubtractLoop", "Dev_CBox_Opt_AllowTIncreaseDuringOutput",
          "Dev_LEdit_Opt_PratioExitTreshold", "Dev_LEdit_Opt_MaxPChangeOnAscent", "CBox_UseNewSubtract",
          "CBox_UseCombinedSubtract", "Dev_Btn_Opt_Apply", "Dev_Btn_Opt_ReadCurrent", "Dev_Btn_Calc_fe3_fe2",
          "Dev_Btn_TestModel", "Dev_Button3", "Dev_Button2", "Dev_Btn_Moore_Press", "Dev_R_Press", "Dev_R_Degas",
          "Dev_B_Press", "Dev_B_Degas", "Btn_ERF", "Dev_Btn_HB94_fCO2", "Btn_Iacono_P",
          "Dev_Btn_Iacono_Get_Volatiles", "Dev_Btn_Norm", "Dev_Edit_Tvalue", "Dev_Edit_T_Moore98", "Edit_ERF",
          "Dev_Edit_HB94_Pbar", "Dev_Edit_HB94_ToC", "Dev_Edit_Iacono_P", "Dev_Edit_Iacono_H2O",
          "Dev_Edit_Iacono_CO2", "Dev_Edit_Iacono_Pbar", "Dev_Edit_Iacono_Option", "Dev_Edit_Excess",
          "Dev_Edit_steps", "Dev_CBox_Open"}},
    };
    for (const auto& [pageName, names] : pages) {
        QWidget* page = window->Control<QWidget>(pageName);
        // Stops the test on a missing page, because the loop below dereferences the pointer.
        ASSERT_NE(page, nullptr) << pageName.toStdString();
        for (const QString& name : names) {
            // findChildren searches all levels below the page, so a control inside a group box is
            // found too. Asking for exactly one catches a missing control as well as a name used
            // twice on the page.
            EXPECT_EQ(page->findChildren<QWidget*>(name).size(), 1)
                << name.toStdString() << " on " << pageName.toStdString();
        }
    }
    // These are looked up from the window itself, since they are not tied to one page.
    for (const char* name : {"start_calculations", "ButtonOnOff", "Label1", "Clear_Results", "txt_output",
                             "Debug_output", "Output_File_Name", "Lbl_Parameters", "Lbl_D"})
        EXPECT_NE(window->Control<QWidget>(name), nullptr) << name;
    // Menu entries are actions and not widgets, so they need a lookup of their own type.
    for (const char* name : {"OpenDataFile1", "SaveFileas1", "SaveParameterstofile1", "LoadParametersfromfile1",
                             "SaveParametersasDefault1", "LoadDefaultSetofParameters1", "Exit1",
                             "ExportlastresultstoMSExcel1", "ExportoldresultstoMSExcel1", "Set_Ds1", "R1",
                             "DebugOutput1", "Options1", "About1", "KelvatunManual"})
        EXPECT_NE(window->Control<QAction>(name), nullptr) << name;
    EXPECT_EQ(Control<QAction>("DebugOutput1")->text(), "&DebugOutput Off");
    // Lists and groups with their items.
    EXPECT_EQ(Control<TRadioGroup>("RG_MELTS_calcType")->Count(), 3);
    EXPECT_EQ(Control<TRadioGroup>("RG_MELTS_fracType")->Count(), 4);
    EXPECT_EQ(Control<TRadioGroup>("RGroup_Norm_Ox_State")->ItemText(2), "As defined in the composition");
    EXPECT_EQ(Control<QLabel>("Lbl_Norm_S_ratio")->text(), "S6+ / Total S :");
    EXPECT_EQ(Control<TRadioGroup>("Set_of_Olivine_Traces")->ItemText(3), "MORB or BABB");
    EXPECT_EQ(Control<TStringGrid>("lst_models_3")->rowCount(), 18);
    EXPECT_EQ(Control<TStringGrid>("FracPerGrid")->Cells(1, 0), "%fr");
    EXPECT_EQ(Control<TStringGrid>("LMA_Corr_Grid")->Cells(0, 0), "Mineral");
}

TEST_F(StartupTest, AnErrorInAHandlerIsShownNotFatal) {
    // The exception must end inside Guarded, with its text passed on to an information box. If it
    // came through, the test would fail here.
    window->Guarded([] { throw std::runtime_error("Something failed"); });
    EXPECT_EQ(dialogs.Information(), QStringList{"Something failed"});
}

TEST_F(StartupTest, DeveloperModeShowsTheDeveloperPages) {
    DeveloperMode = true;
    // The tabs are checked after UpdateComponents, which brings their visibility in line with the
    // flag.
    window->UpdateComponents(false);
    auto* engine = Control<QTabWidget>("engine");
    for (int i = 0; i < engine->count(); ++i) EXPECT_TRUE(engine->isTabVisible(i)) << i;
    // Going back checks the other direction and also leaves the flag off for whatever test runs
    // next.
    DeveloperMode = false;
    window->UpdateComponents(false);
    EXPECT_FALSE(engine->isTabVisible(1));
    EXPECT_FALSE(engine->isTabVisible(7));
}

TEST_F(StartupTest, FixedSizeWindowWithThePaneGeometry) {
    EXPECT_EQ(window->centralWidget()->size(), QSize(1194, 851));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_EQ(Control<QWidget>("engine")->geometry(), QRect(0, 1, 1194, 391));
    auto* results = Control<QPlainTextEdit>("txt_output");
    auto* debug = Control<QPlainTextEdit>("Debug_output");
    // The results pane reaches the bottom edge exactly: 425 + 426 = 851, the height of the central
    // widget.
    EXPECT_EQ(results->geometry(), QRect(0, 425, 1194, 426));
    // While debug output is off, the debug pane is not hidden in Qt's sense. It is one pixel high
    // and starts at 852, below the 851 pixels of the central widget, so it keeps taking text.
    EXPECT_EQ(debug->geometry(), QRect(0, 852, 1194, 1));
    EXPECT_TRUE(results->isReadOnly());
    EXPECT_FALSE(debug->isReadOnly());
    EXPECT_EQ(results->lineWrapMode(), QPlainTextEdit::NoWrap);

    window->DebugOutput1Click();
    EXPECT_TRUE(DebugOutput);
    EXPECT_EQ(Control<QAction>("DebugOutput1")->text(), "&DebugOutput On");
    // The results pane gives up 90 pixels: 426 - 336. It now ends at 425 + 336 = 761, which is
    // where the debug pane begins.
    EXPECT_EQ(results->geometry(), QRect(0, 425, 1194, 336));
    EXPECT_EQ(debug->geometry(), QRect(0, 761, 1194, 91));
    window->DebugOutput1Click();
    EXPECT_FALSE(DebugOutput);
    EXPECT_EQ(results->height(), 426);
    EXPECT_EQ(debug->geometry(), QRect(0, 852, 1194, 1));
}

// ---- output channel --------------------------------------------------------------------

class OutputChannelTest : public WindowTest {
protected:
    // Runs Body on a thread of its own while the window keeps serving events,
    // then waits for the batch that brings its last lines into the panes.
    void OnThread(const std::function<void()>& Body) {
        // Written by the worker and read by the window's thread, hence atomic.
        std::atomic<bool> done{false};
        std::thread t([&] {
            Body();
            done = true;
        });
        // Waits with events running before the join. A worker that asks a question needs the
        // window's thread to answer, so joining first would block both for good.
        EXPECT_TRUE(WaitUntil([&] { return done.load(); }));
        t.join();
        EXPECT_TRUE(WaitUntil([this] { return !window->OutputQueued(); }));
        // The condition is never true, so this just serves events for two batch intervals, and its
        // result is of no interest. It gives the panes time to settle once the queue is empty.
        WaitUntil([] { return false; }, 2 * Tfrm_main::OutputBatchMs);
    }
    // split keeps empty parts, so an empty line counts as an entry, and an empty pane gives a list
    // with one empty string rather than an empty list.
    QStringList Lines(const char* pane) {
        return Control<QPlainTextEdit>(pane)->toPlainText().split('\n');
    }
};

TEST_F(OutputChannelTest, LinesFromAThreadArriveInOrder) {
    OnThread([] {
        for (int i = 0; i < 300; ++i) {
            WindowLink().AddLineToOutput("line " + std::to_string(i));
            // Mixes the two channels: 0, 7, 14 and so on up to 294 make 43 debug lines among the
            // 300 output lines.
            if (i % 7 == 0) WindowLink().AddLineToDebugOutput("debug " + std::to_string(i));
        }
        // An empty line must arrive as a line of its own; it is the 301st entry checked below.
        WindowLink().AddLineToOutput("");
        WindowLink().AddLineToDebugOutput("debug line");
    });
    const QStringList lines = Lines("txt_output");
    ASSERT_EQ(lines.size(), 301);
    // Only the order within a pane is checked; the two panes are compared separately.
    for (int i = 0; i < 300; ++i) EXPECT_EQ(lines[i], QString("line %1").arg(i));
    EXPECT_EQ(lines[300], "");
    QStringList debug;
    for (int i = 0; i < 300; i += 7) debug << QString("debug %1").arg(i);
    debug << "debug line";
    EXPECT_EQ(Lines("Debug_output"), debug);
}

// The calculation never waits for the panes: a thread hands over its lines
// while the window's thread is busy elsewhere, and they all arrive later, in
// order, in a few batches.
TEST_F(OutputChannelTest, TheThreadDoesNotWaitAndTheLinesComeInBatches) {
    window->show();
    ASSERT_TRUE(WaitUntil([this] { return window->isVisible(); }));
    auto* pane = Control<QPlainTextEdit>("txt_output");
    std::vector<qint64> changes;  // when the pane's text changed, ms
    QElapsedTimer clock;
    clock.start();
    // One contentsChange stands for one edit of the document, so the number of entries tells how
    // many batches reached the pane.
    QObject::connect(pane->document(), &QTextDocument::contentsChange,
                     [&](int, int, int) { changes.push_back(clock.elapsed()); });

    constexpr int Count = 20000;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < Count; ++i) WindowLink().AddLineToOutput("line " + std::to_string(i));
        done = true;
    });
    // No event is processed meanwhile: a thread that waited for the window
    // would never get done.
    for (int ms = 0; ms < 20000 && !done; ++ms) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Noted before any event is served. The WaitUntil below would let a waiting worker finish too,
    // and the difference would be lost.
    const bool finishedAlone = done.load();
    EXPECT_TRUE(finishedAlone) << "the thread waited for the window";
    // The lines are queued by now, but nothing may reach the pane until its thread serves events
    // again.
    EXPECT_TRUE(pane->toPlainText().isEmpty());
    EXPECT_TRUE(WaitUntil([&] { return done.load(); }));  // lets an old-style thread end
    worker.join();
    // Each line is one text block, so the count reaches 20000 only once the last batch is in.
    ASSERT_TRUE(WaitUntil([&] { return pane->blockCount() == Count; }));
    const QStringList lines = Lines("txt_output");
    ASSERT_EQ(lines.size(), Count);
    // Samples every 997th line, 21 in all, which is enough to notice lost or swapped batches
    // without comparing all 20000. The last line is checked separately.
    for (int i = 0; i < Count; i += 997) EXPECT_EQ(lines[i], QString("line %1").arg(i));
    EXPECT_EQ(lines.back(), QString("line %1").arg(Count - 1));
    // The limit only makes sense if the whole run was queued before the window served its first
    // event. Then 20000 lines may cost two edits at most.
    if (finishedAlone) {
        EXPECT_LE(changes.size(), 2u);
    }

    // A thread that keeps writing for a while: batches some tens of
    // milliseconds apart, never one change per line.
    changes.clear();
    // 200 lines with a pause of at least 1 ms after each spread the writing over 200 ms or more,
    // so several batches are to be expected.
    OnThread([] {
        for (int i = 0; i < 200; ++i) {
            WindowLink().AddLineToOutput("slow " + std::to_string(i));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    ASSERT_FALSE(changes.empty());
    EXPECT_LT(changes.size(), 100u);
    // Compares each change with the one before it, hence the start at 1. The 5 ms of slack allow
    // for timers that fire slightly early and for clock readings cut to whole milliseconds.
    for (std::size_t k = 1; k < changes.size(); ++k)
        EXPECT_GE(changes[k] - changes[k - 1], Tfrm_main::OutputBatchMs - 5) << k;
    EXPECT_EQ(Lines("txt_output").back(), "slow 199");
}

// A box or a question from the thread comes after every line given before it.
TEST_F(OutputChannelTest, ABoxFollowsTheLinesBeforeIt) {
    // Takes a copy of both panes at the moment the box comes up, since later lines would change
    // what the panes show.
    QStringList atBox;
    dialogs.onInformation = [&](const QString&) {
        atBox = Lines("txt_output") + QStringList{"|"} + Lines("Debug_output");
    };
    OnThread([] {
        for (int i = 0; i < 500; ++i) WindowLink().AddLineToOutput("line " + std::to_string(i));
        WindowLink().AddLineToDebugOutput("debug");
        WindowLink().ShowLineMessage("the box");
        WindowLink().AddLineToOutput("after the box");
    });
    // 500 output lines, the "|" between the panes and one debug line make 502. A stray "after the
    // box" would make it 503, so the count also shows that the later line had not arrived yet.
    ASSERT_EQ(atBox.size(), 502);
    // Index 499 is the last line of the results pane, just before the separator.
    EXPECT_EQ(atBox[499], "line 499");
    EXPECT_EQ(atBox.back(), "debug");
    EXPECT_EQ(Lines("txt_output").back(), "after the box");

    bool allBeforeQuestion = false;
    auto* pane = Control<QPlainTextEdit>("txt_output");
    // Takes the usual set of test dialogs and replaces only the question, so that the pane can be
    // read at the moment it is asked.
    TWindowDialogs d = dialogs.Make();
    d.AbortOrIgnore = [&](const QString&) {
        allBeforeQuestion = pane->toPlainText().endsWith("before the question");
        return false;
    };
    window->SetDialogs(d);
    OnThread([] {
        for (int i = 0; i < 100; ++i) WindowLink().AddLineToOutput("more");
        WindowLink().AddLineToOutput("before the question");
        // The worker needs the answer before it can go on, so the question is answered while
        // OnThread is still serving events.
        WindowLink().AskAbortOrIgnore("Abort or ignore?");
    });
    EXPECT_TRUE(allBeforeQuestion);
}

TEST_F(OutputChannelTest, ScrollPositionKeptUnlessFollowing) {
    window->show();  // the pane's view has its size once shown
    ASSERT_TRUE(WaitUntil([this] { return window->isVisible(); }));
    auto* pane = Control<QPlainTextEdit>("txt_output");
    // 400 lines overflow the pane in height and 30 repeats overflow it in width, so both scroll
    // bars have a range to move in. Being on the window's thread, the lines show without a wait.
    for (int i = 0; i < 400; ++i) window->AddLineToOutput(QString("first %1 ").arg(i).repeated(30));
    QScrollBar* v = pane->verticalScrollBar();
    QScrollBar* h = pane->horizontalScrollBar();
    EXPECT_EQ(v->value(), v->maximum());  // following: at the last line

    auto* onOff = Control<QPushButton>("ButtonOnOff");
    // The button switches following off, and its caption shows the new state.
    onOff->click();
    EXPECT_EQ(onOff->text(), "Off");
    EXPECT_FALSE(window->follow_output);
    // Any place away from the end will do: if the pane still followed the output, the new lines
    // would make it jump to the maximum.
    v->setValue(v->maximum() / 3);
    h->setValue(h->maximum() / 2);
    const int vBefore = v->value();
    const int hBefore = h->value();
    // A position of 0 would prove little, because a pane that jumps back to the top would pass the
    // check as well.
    ASSERT_GT(vBefore, 0);

    OnThread([] {
        for (int i = 0; i < 200; ++i) WindowLink().AddLineToOutput("more " + std::to_string(i));
    });
    // The maximum grows with the 200 new lines, but the value must stay, so the user keeps looking
    // at the same text.
    EXPECT_EQ(v->value(), vBefore);
    EXPECT_EQ(h->value(), hBefore);

    onOff->click();
    EXPECT_EQ(onOff->text(), "On");
    EXPECT_TRUE(window->follow_output);
    // With following on again, the next line to arrive takes the view back to the end.
    OnThread([] { WindowLink().AddLineToOutput("the last line"); });
    EXPECT_EQ(v->value(), v->maximum());

    Control<QPushButton>("Clear_Results")->click();
    EXPECT_TRUE(pane->toPlainText().isEmpty());
    window->AddLineToOutput("after clearing");
    // The first line after clearing must not bring an empty line along in front of it.
    EXPECT_EQ(pane->toPlainText(), "after clearing");
}

TEST_F(OutputChannelTest, BoxesAndQuestionsFromAThread) {
    // The question is answered with "do not abort", which must reach the thread as Ignore.
    dialogs.abortAnswer = false;
    // Starts at the opposite of the expected answer, so the check below cannot pass unless the
    // call delivered one.
    TAbortIgnore answer = TAbortIgnore::Abort;
    // The thread writes to answer by reference; reading it afterwards is sound because OnThread
    // has joined the thread by then.
    OnThread([&] {
        WindowLink().ShowLineMessage("A message from the run");
        answer = WindowLink().AskAbortOrIgnore("Abort or ignore?");
    });
    EXPECT_EQ(dialogs.Information(), QStringList{"A message from the run"});
    EXPECT_EQ(answer, TAbortIgnore::Ignore);
    // Called on the window's thread the same calls run at once.
    WindowLink().ShowLineMessage("On the window's thread");
    // No events were served since the call, so the second message can only have been shown
    // directly.
    EXPECT_EQ(dialogs.Information().size(), 2);
}

TEST_F(OutputChannelTest, DeveloperLogLinesAreQueuedUnderTheLock) {
    // AddDeveloperLogLine is tried in developer mode, with its lines expected in the debug pane.
    DeveloperMode = true;
    OnThread([] {
        for (int i = 0; i < 50; ++i) AddDeveloperLogLine("log " + std::to_string(i));
    });
    // The window's thread may take the log lock while lines are queued.
    { std::unique_lock<std::shared_mutex> write(LogLock); }
    // Waits for the exact count, and as an ASSERT it keeps the checks of the first and last line
    // from running on a partial list.
    ASSERT_TRUE(WaitUntil([this] { return Lines("Debug_output").size() == 50; }));
    EXPECT_EQ(Lines("Debug_output").front(), "log 0");
    EXPECT_EQ(Lines("Debug_output").back(), "log 49");
    AddDeveloperLogLine("from the window");
    // Checked without serving events: on the window's thread a log line goes straight into the
    // pane, behind those already there.
    EXPECT_EQ(Lines("Debug_output").back(), "from the window");
}

TEST_F(OutputChannelTest, TheControllersMemoryFigureEndsTheCaption) {
    window->setWindowTitle("Kelvatun 4.2.6.3");
    window->ShowMemoryFigure("    5.678 Mb");  // no memory text in the caption: left alone
    EXPECT_EQ(window->windowTitle(), "Kelvatun 4.2.6.3");
    window->setWindowTitle("Kelvatun 4.2.6.3   Memory Usage:     1.234 Mb");
    window->ShowMemoryFigure("   25.678 Mb");
    // The figure replaces the old one after "Memory Usage: " instead of being added to it. The
    // four blanks are the one from that text and the three that lead the new figure.
    EXPECT_EQ(window->windowTitle(), "Kelvatun 4.2.6.3   Memory Usage:    25.678 Mb");
}

TEST_F(OutputChannelTest, DebugLinesStayWhileThePaneIsHidden) {
    // The test means something only if it starts with the pane closed.
    ASSERT_FALSE(DebugOutput);
    // The line is given while the pane is one pixel high, and opening the pane must show it
    // without its being sent again.
    window->AddLineToDebugOutput("kept");
    window->DebugOutput1Click();
    EXPECT_EQ(Control<QPlainTextEdit>("Debug_output")->toPlainText(), "kept");
    EXPECT_EQ(Control<QPlainTextEdit>("Debug_output")->height(), 91);
}

}  // namespace
}  // namespace klv::test
