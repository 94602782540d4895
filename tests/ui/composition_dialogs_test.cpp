// The analysis picker and the volatile and trace-element table.

#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <fstream>

#include "core/assemblage.h"
#include "dialog_test_support.h"

namespace klv::test {
namespace {

// Drives the analysis picker and the trace-element table through the main window and checks what
// they leave in the program's global state. A test loads a small data file, hands Script a
// callback for a dialog by name, and only then triggers the control that opens it. Expectations
// inside the callback look at the open dialog; those after the click look at Default_Assemblage
// and the selection lists, which the window and the dialogs share. The last two tests need no data
// file, as they set up their melt directly.
class CompositionDialogTest : public DialogTest {
protected:
    // Three samples with H2O, La and a pressure per sample.
    void LoadSamples() {
        const std::string file = Dir() + "samples.csv";
        std::ofstream out(file, std::ios::binary);
        out << "Name,SiO2,TiO2,Al2O3,FeO,MgO,CaO,H2O,La,P_kbar,LastFo\r\n"
               "first,50,1,15,9,8,11,1.5,10,2,85\r\n"
               "second,49,1,15,9,8,11,0,0,3,0\r\n"
               "third,48,1.2,15,9,7,11,0.5,12,4,0\r\n";
        // Closing flushes the buffered rows to disk; the window reads the same file just below.
        out.close();
        // The name has to be queued before OpenDataFile, which takes it as the user's answer.
        dialogs.openNames.push_back(QString::fromStdString(file));
        window->OpenDataFile();
        ASSERT_EQ(DataFile_Assemblages.size(), 3u);
    }
    // Makes the row current and then emits the grid's signal itself, so no mouse position or
    // scrolling is involved.
    static void DoubleClickRow(QDialog& d, int row) {
        auto* g = In<TStringGrid>(d, "AnalyseGrid");
        g->setCurrentCell(row, 0);
        emit g->cellDoubleClicked(row, 0);
    }
};

TEST_F(CompositionDialogTest, PickerShowsTheFileAndAdoptsTheSampleDoubleClicked) {
    LoadSamples();
    // A negative value stands for "not determined": the picker shows it as "n.d.", and once the
    // dialog has closed it reads 0 again, although this sample was not the one picked.
    DataFile_Assemblages[1].Data[0].Trace_elements[21].value = -1;  // La (21) of "second" not determined
    Script("frm_analyses", [](QDialog& d) {
        auto* g = In<TStringGrid>(d, "AnalyseGrid");
        // Row 0 is the header and the three samples fill rows 1 to 3, so the rows from 4 on are
        // blank.
        EXPECT_EQ(g->rowCount(), 13);
        QStringList head;
        for (int c = 0; c < g->columnCount(); ++c) head << g->Cells(c, 0);
        EXPECT_EQ(head, (QStringList{"Analysis Number", " SiO2", " TiO2", "Al2O3", "Fe2O3", "  FeO", "  MnO", "  MgO",
                                     "  CaO", " Na2O", "  K2O", " P2O5", "Cr2O3", "P_kbar", "H2O_wt%", "La_ppm"}));
        EXPECT_EQ(Selected_Volatiles, std::vector<int>{vH});  // the file's columns
        EXPECT_EQ(Selected_Traces, std::vector<int>{21});
        EXPECT_EQ(g->Cells(0, 3), "third");
        // Column 0 holds the name and columns 1 to 12 the oxides, so the pressure comes at 13 and
        // the selected volatiles and traces follow it.
        EXPECT_EQ(g->Cells(13, 3), "4");
        EXPECT_EQ(g->Cells(15, 2), "n.d.");
        EXPECT_EQ(g->Cells(0, 4), "");
        DoubleClickRow(d, 5);  // below the samples: nothing
        EXPECT_TRUE(d.isVisible());
        DoubleClickRow(d, 3);
        EXPECT_FALSE(d.isVisible());
    });
    // A mark the file does not contain: it would be lost if the picker replaced the whole pressure
    // record.
    Default_Assemblage.Parameters.pressure.dPdT = 7;
    ClickLink("Select_Analysis_3");
    EXPECT_EQ(DataFile_Assemblages[1].Data[0].Trace_elements[21].value, 0);
    EXPECT_EQ(Default_Assemblage.Name, "third");
    EXPECT_EQ(Default_Assemblage.Data[0].Val[1], 48);
    EXPECT_EQ(Default_Assemblage.Parameters.pressure.value, 4);
    EXPECT_EQ(Default_Assemblage.Parameters.pressure.dPdT, 7);  // only the value comes from the file
    // The stop conditions come from the file: the third sample has none.
    EXPECT_FALSE(Frac_Param.stop_conditions.StopFo);
    // Its own copy of the melt.
    Default_Assemblage.Data[0].Val[1] = 47;
    EXPECT_EQ(DataFile_Assemblages[2].Data[0].Val[1], 48);
    // The selection follows the melt on closing: H2O, O and La.
    EXPECT_EQ(Selected_Volatiles, (std::vector<int>{vH, vO}));
    EXPECT_EQ(Selected_Traces, std::vector<int>{21});
    EXPECT_EQ(Control<QLineEdit>("Sample_Name_3")->text(), "third");
}

TEST_F(CompositionDialogTest, PickerOnTheInclusionPageShowsTheHostColumns) {
    LoadSamples();
    Script("frm_analyses", [](QDialog& d) {
        auto* g = In<TStringGrid>(d, "AnalyseGrid");
        // The pressure stays at column 13, but here the two host columns take 14 and 15, where the
        // other page shows H2O and La.
        EXPECT_EQ(g->Cells(13, 0), "P_kbar");
        EXPECT_EQ(g->Cells(14, 0), "Fo_host");
        EXPECT_EQ(g->Cells(15, 0), "FeO_final");
        // 48 and 55 at least: wider when the header needs it at the running font.
        EXPECT_GE(g->columnWidth(14), 48);
        EXPECT_GE(g->columnWidth(15), 55);
        for (int c = 0; c < g->columnCount(); ++c)
            EXPECT_GE(g->columnWidth(c), g->horizontalHeader()->sectionSizeHint(c)) << g->Cells(c, 0).toStdString();
        DoubleClickRow(d, 2);
    });
    // The handler is called directly with the control of the page, and the pick mode checked below
    // depends on that call.
    window->Select_Analysis_2Click(Control<QWidget>("Select_Analysis_4"));
    EXPECT_EQ(Default_Assemblage.Name, "second");
    EXPECT_EQ(AnalysisPickMode, 3);
}

TEST_F(CompositionDialogTest, PickerWidthFollowsTheSelectedColumnsOnEveryResize) {
    LoadSamples();  // H2O and La: two selected columns
    auto check = [](int rule) {
        // The rule is captured by value because the returned callback runs after this call has
        // ended.
        return [rule](QDialog& d) {
            EXPECT_EQ(d.width(), rule);
            // Any resize: the width returns to the rule, the height is kept.
            d.resize(400, 300);
            // Pending events are handled first, so that a width corrected through the event queue
            // is already in place when it is read.
            QCoreApplication::processEvents();
            EXPECT_EQ(d.width(), rule);
            EXPECT_EQ(d.height(), 300);
            auto* g = In<TStringGrid>(d, "AnalyseGrid");
            EXPECT_EQ(g->geometry(), QRect(0, 0, rule, 300));
            EXPECT_TRUE(d.screen()->availableGeometry().contains(d.frameGeometry())) << d.frameGeometry().x();
        };
    };
    // The base width plus 40 pixels for each selected column: 580 + 80 = 660 here, and 683 + 80 =
    // 763 for the page with the host columns.
    Script("frm_analyses", check(580 + 40 * 2));
    ClickLink("Select_Analysis_3");
    Script("frm_analyses", check(683 + 40 * 2));
    window->Select_Analysis_2Click(Control<QWidget>("Select_Analysis_4"));
}

TEST_F(CompositionDialogTest, APickerWiderThanTheScreenLiesInsideItAndScrolls) {
    // Twenty-two trace columns: 580 + 40 x 22 = 1460 pixels by the rule.
    std::string head = "Name,SiO2,MgO", row = "wide,50,8";
    const char* traces[] = {"La", "Ce", "Pr", "Nd", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er",
                            "Tm", "Yb", "Lu", "Rb", "Sr", "Ba", "Nb", "Zr", "Hf", "Th", "Ta"};
    for (const char* t : traces) {
        head += std::string(",") + t;
        row += ",1";
    }
    const std::string file = Dir() + "wide.csv";
    // The temporary stream is destroyed at the end of this statement, which closes the file before
    // the window opens it.
    std::ofstream(file, std::ios::binary) << head << "\r\n" << row << "\r\n";
    dialogs.openNames.push_back(QString::fromStdString(file));
    window->OpenDataFile();
    window->show();
    Script("frm_analyses", [](QDialog& d) {
        ASSERT_EQ(Selected_Traces.size(), 22u);
        const QRect area = d.screen()->availableGeometry();
        // A precondition of the test: on a screen of 1460 pixels or more the dialog would fit and
        // nothing below would be put to the proof.
        ASSERT_LT(area.width(), 1460);
        EXPECT_TRUE(area.contains(d.frameGeometry())) << d.frameGeometry().x() << " " << d.frameGeometry().width();
        auto* g = In<TStringGrid>(d, "AnalyseGrid");
        // A scroll range above zero means that the columns are wider than the visible part of the
        // grid.
        EXPECT_GT(g->horizontalScrollBar()->maximum(), 0);

    });
    ClickLink("Select_Analysis_3");
}

TEST_F(CompositionDialogTest, SulfateIsCountedAsSulfurWhenTheSelectionIsRebuilt) {
    TAnalysis melt = NewAnalysis("Melt", "m");
    melt.Volatiles[vSplus].value = 100;
    RebuildSelectionFromMelt(melt, {1, 2, 3, 4, 5, 6, 7, 8});
    // The sulfate is moved, not copied: its sulfur share, 32.06 of 80.06 by mass, goes to S- and
    // S+ drops to 0, so the sulfur is not counted twice.
    EXPECT_NEAR(melt.Volatiles[vSminus].value, 100 * 32.06 / 80.06, 1e-12);  // 40.045
    EXPECT_EQ(melt.Volatiles[vSplus].value, 0);
    // S+ stays selected beside S- although its value is now 0, and O is selected without a value
    // having been set for it.
    EXPECT_EQ(Selected_Volatiles, (std::vector<int>{vSminus, vSplus, vO}));
    melt.Volatiles[vCminus].value = 5;
    // The list limits which volatiles are visited, so the value just given to vCminus does not
    // select it.
    RebuildSelectionFromMelt(melt, {vH, vCplus, vSminus, vSplus, vCl, vF});
    EXPECT_EQ(Selected_Volatiles, (std::vector<int>{vSminus, vSplus, vO}));  // S+ with S-; CH4 not visited
}

TEST_F(CompositionDialogTest, TraceTableReadsTypedValuesAndSelectsWhatTheMeltHolds) {
    // The table has no row for this volatile, so its value must survive OK without entering the
    // selection.
    Default_Assemblage.Data[0].Volatiles[vCminus].value = 3;
    auto set = [](QDialog& d, int row, const QString& text) { In<TStringGrid>(d, "trace_elements")->SetCells(1, row, text); };
    Script("TraceElementsForm", [set](QDialog& d) {
        auto* g = In<TStringGrid>(d, "trace_elements");
        EXPECT_EQ(g->rowCount(), 50);
        EXPECT_EQ(g->Cells(0, 3), "S_ppm");
        EXPECT_EQ(g->Cells(0, 6), "F_ppm");
        // Six volatiles fill rows 1 to 6, so a trace element's index is its row less 6: row 7 is
        // element 1.
        EXPECT_EQ(g->Cells(0, 7), "Li_ppm");
        set(d, 1, "150");
        // Row 1 is limited to 100, so 150 is cut back as soon as it is entered.
        EXPECT_EQ(g->Cells(1, 1), "100");
        set(d, 1, "2,5");
        EXPECT_EQ(g->Cells(1, 1), "2.5");
        set(d, 3, "800");
        set(d, 7, "12abc");
        // Only the leading number of the text is kept.
        EXPECT_EQ(g->Cells(1, 7), "12");
        set(d, 8, "2000000");
        set(d, 8, "");
        // An emptied cell reads 0 and replaces the large number before it, which is why element 2
        // is missing from the selection below.
        EXPECT_EQ(g->Cells(1, 8), "0");
        Click(d, "Btn_OK");
    });
    ClickLink("trace_included_3");
    const TAnalysis& melt = Default_Assemblage.Data[0];
    EXPECT_EQ(melt.Volatiles[vH].value, 2.5);
    EXPECT_EQ(melt.Volatiles[vSminus].value, 800);
    EXPECT_EQ(melt.Volatiles[vCminus].value, 3);  // not listed: kept
    EXPECT_EQ(melt.Trace_elements[1].value, 12);
    EXPECT_EQ(Selected_Volatiles, (std::vector<int>{vH, vSminus, vSplus, vO}));
    EXPECT_EQ(Selected_Traces, std::vector<int>{1});
    EXPECT_FALSE(ParametersLabel().endsWith(" modified"));

    // "Set all to 0" empties the selections at once, even when cancelled.
    Script("TraceElementsForm", [](QDialog& d) {
        Click(d, "Reset_traces");
        EXPECT_EQ(In<TStringGrid>(d, "trace_elements")->Cells(1, 49), "0");
        Click(d, "Btn_Cancel");
    });
    ClickLink("trace_included_3");
    // Reset clears both lists although the dialog was cancelled, while the melt keeps the 2.5
    // stored by the earlier OK: selection and melt disagree at this point.
    EXPECT_TRUE(Selected_Volatiles.empty() && Selected_Traces.empty());
    EXPECT_EQ(Default_Assemblage.Data[0].Volatiles[vH].value, 2.5);
}

}  // namespace
}  // namespace klv::test
