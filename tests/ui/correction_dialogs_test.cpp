// The liquidus-correction dialogs, opened from the main window's correction
// grid (they write SetofMineralOptions directly) and from the mineral-model
// grid.

#include <QRadioButton>
#include <utility>
#include <vector>

#include "dialog_test_support.h"
#include "ui/h2o_correction_dialog.h"

namespace klv::test {
namespace {

// Each dialog test prepares entries of SetofMineralOptions, clicks a phase's cell in the
// correction grid, and checks both what the scripted dialog shows and what OK stores. The array is
// shared by the whole program and its phases count from 1 to MineralsNo, so the tests set the
// entries they depend on beforehand. An OK that is refused leaves the dialog open, adds a message
// to boxes and stores nothing. The last tests cover the requests that reach beyond the clicked
// mineral, and one test without the fixture checks the layout of the laws picture alone.
class CorrectionDialogsTest : public DialogTest {
protected:
    // A click on the P (column 1) or W (column 2) cell of the phase's row.
    void ClickCorrection(int phase, int col) {
        auto* g = Control<TStringGrid>("LMA_Corr_Grid");
        g->setCurrentCell(phase, col);
        // Moving the current cell does not emit cellClicked, so the signal that opens the dialog
        // is sent by hand.
        emit g->cellClicked(phase, col);
    }
};

// The product is taken at 1.5 wt% H2O. The third case is refused for A itself, with a message of
// its own, although 160 * 1.5^0.1 = 166.6 is below the 171.46 of the second case.
TEST_F(CorrectionDialogsTest, PowerLawPlausibility) {
    // a and b are typed as text into Edit1 and Edit2. message settles all the expectations of a
    // case: when it is empty, the dialog closes, no box appears and the correction is switched on.
    struct TCase {
        const char *a, *b;
        QString message;  // empty: accepted
    };
    // 120 * 1.5^0.6 = 153.05 is accepted; 140 * 1.5^0.5 = 171.46 is not.
    const TCase cases[] = {
        {"120", "0.6", ""},
        {"140", "0.5", "Untrealistic parameters set for the Power function coefficients.\nSuggest using Kelvatun Default"},
        {"160", "0.1", "Untrealistic parameter set for the Power function coefficient A.\nSuggest using Kelvatun Default"},
    };
    for (const TCase& c : cases) {
        boxes.clear();
        SetofMineralOptions[phOlivine].ModForH2O_corr = TModelForH2O_Corrections::Power_f;
        // Switched off for each case, so that true afterwards can come only from an accepted OK.
        SetofMineralOptions[phOlivine].H2O_correction = false;
        bool stayedOpen = false;
        Script("h2o_correction", [&](QDialog& d) {
            Type(d, "Edit1", c.a);
            Type(d, "Edit2", c.b);
            Click(d, "btn_ok");
            // Recorded here, while the script has the dialog in hand, and checked once
            // ClickCorrection has returned.
            stayedOpen = d.isVisible();
        });
        ClickCorrection(phOlivine, 2);
        EXPECT_EQ(stayedOpen, !c.message.isEmpty()) << c.a;
        EXPECT_EQ(boxes, c.message.isEmpty() ? QStringList{} : QStringList{c.message}) << c.a;
        EXPECT_EQ(SetofMineralOptions[phOlivine].H2O_correction, c.message.isEmpty()) << c.a;
    }
    // The coefficients of the first case are still in place after two refusals, so a refused OK
    // stores neither of them.
    EXPECT_EQ(SetofMineralOptions[phOlivine].H2O_correction_A, 120);
    EXPECT_EQ(SetofMineralOptions[phOlivine].H2O_correction_B, 0.6);
}

TEST_F(CorrectionDialogsTest, PolynomialChecksAndZeroSwitchesOff) {
    SetofMineralOptions[phPlagioclase].ModForH2O_corr = TModelForH2O_Corrections::Polynomial3_f;
    SetofMineralOptions[phPlagioclase].H2O_correction = true;
    Script("h2o_correction", [](QDialog& d) {
        EXPECT_FALSE(In<QWidget>(d, "Edit1")->isVisibleTo(&d));
        EXPECT_TRUE(In<QWidget>(d, "Edit_A_Poly")->isVisibleTo(&d));
        // A field hidden for the chosen law is neither read nor checked.
        In<QLineEdit>(d, "Edit1")->setText("600");
        Type(d, "Edit_A_Poly", "100");
        Type(d, "Edit_B_Poly", "40");
        Type(d, "Edit_C_Poly", "20");  // 160 at 1 wt% H2O
        Click(d, "btn_ok");
        EXPECT_TRUE(d.isVisible());
        // Zeros pass the check that 160 failed, and OK then clears H2O_correction without a click
        // on any other control.
        for (const char* e : {"Edit_A_Poly", "Edit_B_Poly", "Edit_C_Poly"}) Type(d, e, "0");
        Click(d, "btn_ok");
        EXPECT_FALSE(d.isVisible());
    });
    ClickCorrection(phPlagioclase, 2);
    EXPECT_EQ(boxes, QStringList{"Untrealistic parameters set for the Polynomial function coefficients.\n"
                                 "Suggest using Kelvatun Default"});
    EXPECT_FALSE(SetofMineralOptions[phPlagioclase].H2O_correction);
    EXPECT_NE(SetofMineralOptions[phPlagioclase].H2O_correction_A, 500);
    // With the correction off, the phase's cell in the grid must not end in "c".
    EXPECT_EQ(Control<TStringGrid>("LMA_Corr_Grid")->Cells(2, phPlagioclase).right(1) == "c", false);
}

TEST_F(CorrectionDialogsTest, RemoveStoresAPowerLawOfZero) {
    SetofMineralOptions[phOlivine].ModForH2O_corr = TModelForH2O_Corrections::Falloon;
    SetofMineralOptions[phOlivine].H2O_correction = true;
    Script("h2o_correction", [](QDialog& d) {
        // Edit1 is hidden under this law, so its return after the click on remove shows that the
        // dialog has changed to the power law.
        EXPECT_FALSE(In<QWidget>(d, "Edit1")->isVisibleTo(&d));
        Click(d, "remove");
        EXPECT_TRUE(In<QRadioButton>(d, "RBtn_Power")->isChecked());
        EXPECT_TRUE(In<QWidget>(d, "Edit1")->isVisibleTo(&d));
        Click(d, "btn_ok");
    });
    ClickCorrection(phOlivine, 2);
    const TMineralOptions& o = SetofMineralOptions[phOlivine];
    EXPECT_EQ(o.ModForH2O_corr, TModelForH2O_Corrections::Power_f);
    EXPECT_EQ(o.H2O_correction_A, 0);
    EXPECT_EQ(o.H2O_correction_B, 0);
    EXPECT_FALSE(o.H2O_correction);
    EXPECT_TRUE(ParametersLabel().endsWith(" modified"));
}

// 50 * 1.5^2 = 112.5 is well below the 153.05 accepted in the power-law test, so it is the limit
// on the exponent alone that stops OK. The focus goes to the field at fault and the record stays
// unchanged.
TEST_F(CorrectionDialogsTest, ClampedCoefficientAsksForCorrection) {
    SetofMineralOptions[phOlivine].ModForH2O_corr = TModelForH2O_Corrections::Power_f;
    const TMineralOptions before = SetofMineralOptions[phOlivine];
    Script("h2o_correction", [](QDialog& d) {
        // In Qt a widget receives the keyboard focus only in the active window, and the focus is
        // checked below.
        d.activateWindow();
        Type(d, "Edit1", "50");
        Type(d, "Edit2", "2");  // above its limit 1
        Click(d, "btn_ok");
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.focusWidget(), In<QWidget>(d, "Edit2"));
    });
    ClickCorrection(phOlivine, 2);
    EXPECT_EQ(boxes, QStringList{"Please correct this entry"});
    EXPECT_EQ(SetofMineralOptions[phOlivine], before);
}

// The laws on offer depend on the mineral: clinopyroxene has none of the six listed, while olivine
// has two of the three checked for it.
TEST_F(CorrectionDialogsTest, LawsByMineralAndTheDefaultCoefficients) {
    SetofMineralOptions[phClinopyroxene].ModForH2O_corr = TModelForH2O_Corrections::Default;
    Script("h2o_correction", [](QDialog& d) {
        for (const char* r : {"RBtn_Falloon", "Rbtn_Dan2001", "RBtn_Almeev2007", "RBtn_Almeev2012", "Rbtn_Medard2008",
                              "RBtn_Koch2025"})
            EXPECT_FALSE(In<QWidget>(d, r)->isEnabled()) << r;
        EXPECT_TRUE(In<QRadioButton>(d, "RBtn_Default")->isChecked());
        EXPECT_EQ(In<QLineEdit>(d, "Edit1")->text(), "80");
        EXPECT_EQ(In<QLineEdit>(d, "Edit2")->text(), "0.37");
        // The default law shows its coefficients, 80 and 0.37, but does not let the user edit
        // them.
        EXPECT_FALSE(In<QWidget>(d, "Edit1")->isEnabled());
        EXPECT_EQ(In<QLabel>(d, "Lbl_Model_Name")->text(), "Mineral: Clinopyroxene");
    });
    ClickCorrection(phClinopyroxene, 2);
    Script("h2o_correction", [](QDialog& d) {
        EXPECT_TRUE(In<QWidget>(d, "RBtn_Falloon")->isEnabled());
        EXPECT_TRUE(In<QWidget>(d, "Rbtn_Medard2008")->isEnabled());
        EXPECT_FALSE(In<QWidget>(d, "Rbtn_Dan2001")->isEnabled());
    });
    ClickCorrection(phOlivine, 2);
    EXPECT_EQ(shown.count("h2o_correction"), 2);
    // Saturation phases have no correction dialog.
    ClickCorrection(phFluid, 2);
    ClickCorrection(phZircon, 1);
    // Still the two openings from above: neither the water cell of one saturation phase nor the
    // pressure cell of another has added a dialog.
    EXPECT_EQ(shown.size(), 2);
}

// Each equation reads in order: the pieces of its text and the coefficient
// and exponent labels in its gaps stand left to right without overlapping,
// exponents raised above the text.
TEST_F(CorrectionDialogsTest, EquationsReadInOrder) {
    // inserts is in reading order: inserts[i] fills the gap right after piece i of the formula.
    struct TCase {
        TModelForH2O_Corrections law;
        const char* formula;
        std::vector<std::pair<const char*, bool>> inserts;  // name, raised
    };
    const TCase cases[] = {
        {TModelForH2O_Corrections::Power_f, "Lbl_Equation", {{"Lbl_EquationA", false}, {"Lbl_EquationB", true}}},
        {TModelForH2O_Corrections::Polynomial3_f,
         "Lbl_Eq_Poly",
         {{"Lbl_Poly_A", false}, {"Lbl_Poly_3", true}, {"Lbl_Poly_B", false}, {"Lbl_Poly_2", true},
          {"Lbl_Poly_C", false}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.formula);
        SetofMineralOptions[phOlivine].ModForH2O_corr = c.law;
        // A failed ASSERT inside the lambda leaves only the lambda, and a dialog that never opens
        // runs no checks at all. This flag shows that the script got to its end.
        bool checked = false;
        Script("h2o_correction", [&](QDialog& d) {
            auto* f = In<TFormulaLabel>(d, c.formula);
            ASSERT_TRUE(f->isVisibleTo(&d));
            EXPECT_GE(f->width(), f->sizeHint().width());
            const std::vector<QRect>& pieces = f->PieceRects();
            // dT = A*H2O^B: one piece more than the gaps inside the text.
            ASSERT_EQ(pieces.size(), c.law == TModelForH2O_Corrections::Power_f ? 2u : 6u);
            // Pieces and inserts go in alternately: piece 0, insert 0, piece 1, insert 1 and so
            // on. Comparing neighbours is then enough to test the order and the gaps of the whole
            // line.
            std::vector<std::pair<QString, QRect>> reading;
            for (std::size_t i = 0; i < pieces.size(); ++i) {
                reading.emplace_back(QStringLiteral("piece %1").arg(i), pieces[i]);
                if (i >= c.inserts.size()) continue;
                auto* l = In<QLabel>(d, c.inserts[i].first);
                // geometry() is relative to the parent, so a label shares the coordinates of the
                // pieces only as a child of the formula.
                EXPECT_EQ(l->parentWidget(), f);
                EXPECT_TRUE(l->isVisibleTo(&d));
                // A label narrower than its size hint would cut its text off, which the comparison
                // of rectangles could not show.
                EXPECT_GE(l->width(), l->sizeHint().width());
                if (c.inserts[i].second) {
                    // y grows downwards, so a raised exponent has the smaller centre.
                    EXPECT_LT(l->geometry().center().y(), pieces[i].center().y()) << c.inserts[i].first;
                } else {
                    EXPECT_EQ(l->geometry().center().y(), pieces[i].center().y()) << c.inserts[i].first;
                }
                reading.emplace_back(c.inserts[i].first, l->geometry());
            }
            // An insert is visited only if a piece with its index exists. The totals, 2 + 2 = 4
            // and 6 + 5 = 11, make sure that none was passed over.
            EXPECT_EQ(reading.size(), pieces.size() + c.inserts.size());
            // QRect::right() is the last column inside the rectangle. Neighbours that touch, such
            // as right 9 and left 10, pass, while one shared column fails.
            for (std::size_t k = 1; k < reading.size(); ++k)
                EXPECT_LT(reading[k - 1].second.right(), reading[k].second.left())
                    << reading[k - 1].first.toStdString() << " / " << reading[k].first.toStdString();
            EXPECT_LE(reading.back().second.right(), f->width());
            checked = true;
        });
        ClickCorrection(phOlivine, 2);
        EXPECT_TRUE(checked);
    }
}

// The layout is computed without opening a dialog. Its four legend entries must lie inside the 183
// by 250 picture, keep off the axis title and follow each other from left to right without sharing
// a column.
TEST(H2OCorrectionPicture, TheLegendStandsClearOfTheAxisTitle) {
    App();  // fonts need the application
    const TLawsPictureLayout l = LawsPictureLayout();
    const QRect picture(0, 0, 183, 250);
    ASSERT_EQ(l.Legend.size(), 4u);
    EXPECT_TRUE(picture.contains(l.AxisTitle));
    for (std::size_t i = 0; i < l.Legend.size(); ++i) {
        EXPECT_TRUE(picture.contains(l.Legend[i])) << i;
        EXPECT_FALSE(l.Legend[i].intersects(l.AxisTitle)) << i;
        if (i > 0) {
            EXPECT_LT(l.Legend[i - 1].right(), l.Legend[i].left()) << i;
        }
    }
}

// All entries start with the power law and no correction, so the loop after OK can tell those that
// were rewritten from the saturation phases, which must keep both values.
TEST_F(CorrectionDialogsTest, DefaultForAllMinerals) {
    for (int i = 1; i <= MineralsNo; ++i) {
        SetofMineralOptions[i].ModForH2O_corr = TModelForH2O_Corrections::Power_f;
        SetofMineralOptions[i].H2O_correction = false;
    }
    Script("h2o_correction", [](QDialog& d) {
        Click(d, "set_default");
        Click(d, "btn_ok");
    });
    ClickCorrection(phOrthopyroxene, 2);
    // An ASSERT, because boxes[0] on the next line needs an element to exist.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0], "This will set default values for Temperature corrections for each mineral, not just for "
                        "Orthopyroxene, when you press \"OK\" on this form.\n\n        Continue?");
    for (int i = 1; i <= MineralsNo; ++i) {
        const bool saturation = IsSaturationPhase(i);
        EXPECT_EQ(SetofMineralOptions[i].ModForH2O_corr,
                  saturation ? TModelForH2O_Corrections::Power_f : TModelForH2O_Corrections::Default)
            << i;
        EXPECT_EQ(SetofMineralOptions[i].H2O_correction, !saturation) << i;
    }
    // The request lasts one opening: the next OK changes only its mineral.
    SetofMineralOptions[phQuartz].ModForH2O_corr = TModelForH2O_Corrections::Power_f;
    Script("h2o_correction", [](QDialog& d) { Click(d, "btn_ok"); });
    ClickCorrection(phOrthopyroxene, 2);
    // Quartz was given the power law again as a marker; a request still pending would have turned
    // it back to Default.
    EXPECT_EQ(SetofMineralOptions[phQuartz].ModForH2O_corr, TModelForH2O_Corrections::Power_f);
}

// The number in the field drives both boxes. 10, the default for this mineral, goes with both
// checked, 12 keeps only the correction, and 0 clears both.
TEST_F(CorrectionDialogsTest, PressureCorrectionBoxesFollowTheField) {
    SetofMineralOptions[phPigeonite].Pressure_correction = false;
    SetofMineralOptions[phPigeonite].Pressure_correction_coeff = 0;
    Script("pressure_correction", [](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Pressure correction for the current mineral");
        EXPECT_EQ(In<QLabel>(d, "Lbl_Pressure_Units")->text(), "\u00B0C / kbar");
        auto* use = In<QCheckBox>(d, "ChkB_use_defaul");
        auto* correct = In<QCheckBox>(d, "CheckBox1");
        auto* field = In<QLineEdit>(d, "deg_kbar");
        use->click();
        EXPECT_EQ(field->text(), "10");
        EXPECT_TRUE(correct->isChecked());
        field->setText("12");
        EXPECT_FALSE(use->isChecked());
        EXPECT_TRUE(correct->isChecked());
        field->setText("-");  // not a number yet
        field->setText("0");
        EXPECT_FALSE(use->isChecked());
        EXPECT_FALSE(correct->isChecked());
        // Above the limit: OK stores 100, and the next opening shows that value.
        field->setText("250");
        Click(d, "Btn_Ok");
    });
    ClickCorrection(phPigeonite, 1);
    EXPECT_TRUE(SetofMineralOptions[phPigeonite].Pressure_correction);
    EXPECT_EQ(SetofMineralOptions[phPigeonite].Pressure_correction_coeff, 100);

    Script("pressure_correction", [](QDialog& d) {
        EXPECT_EQ(In<QLineEdit>(d, "deg_kbar")->text(), "100");
        // A coefficient of 0 needs no click on the checkbox: OK switches the correction off.
        In<QLineEdit>(d, "deg_kbar")->setText("0");
        Click(d, "Btn_Ok");
    });
    ClickCorrection(phPigeonite, 1);
    EXPECT_FALSE(SetofMineralOptions[phPigeonite].Pressure_correction);
}

TEST_F(CorrectionDialogsTest, PressureDefaultForAllMinerals) {
    for (int i = 1; i <= MineralsNo; ++i) {
        SetofMineralOptions[i].Pressure_correction = false;
        // -3 is not among the defaults below, so an entry that was left alone can be told from one
        // that was written.
        SetofMineralOptions[i].Pressure_correction_coeff = -3;
    }
    Script("pressure_correction", [](QDialog& d) {
        Click(d, "Btn_All_Default");
        EXPECT_TRUE(In<QCheckBox>(d, "ChkB_use_defaul")->isChecked());
        Click(d, "Btn_Ok");
    });
    ClickCorrection(phOlivine, 1);
    // The table counts from 0 and the phases from 1, so phase i is found at i - 1. Saturation
    // phases do not use their entry, since they must keep the -3.
    const double defaults[] = {5, 5, 10, 10, 10, 5, 5, 5, 0, 0, 0, 5, 5, 5, 5, 0, 0};
    for (int i = 1; i <= MineralsNo; ++i) {
        const bool saturation = IsSaturationPhase(i);
        EXPECT_EQ(SetofMineralOptions[i].Pressure_correction, !saturation) << i;
        EXPECT_EQ(SetofMineralOptions[i].Pressure_correction_coeff, saturation ? -3 : defaults[i - 1]) << i;
    }
    // No: nothing changes.
    yes = false;
    // Quartz is not the mineral clicked, so its 1 could change only through the request for all
    // minerals, which is declined this time.
    SetofMineralOptions[phQuartz].Pressure_correction_coeff = 1;
    Script("pressure_correction", [](QDialog& d) {
        Click(d, "Btn_All_Default");
        Click(d, "Btn_Ok");
    });
    ClickCorrection(phOlivine, 1);
    EXPECT_EQ(SetofMineralOptions[phQuartz].Pressure_correction_coeff, 1);
}

}  // namespace
}  // namespace klv::test
