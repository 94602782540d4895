// The minor elements of olivine by the choice of the profile page, and the
// mixing of olivine into and out of a melt.

#include <gtest/gtest.h>

#include "core/assemblage.h"
#include "core/program_state.h"
#include "engine/olivine_mi.h"

using namespace klv;

TEST(OlivineMinors, EachChoiceSetsItsElements) {
    struct Case {
        int choice;
        double Fo;
        bool MnO, Cr2O3;
        double mn, ca, cr;  // expected; -1 keeps the value given (9)
    };
    // Hand values: choice 3 at Fo 0.77: Mn (0.0406831 − 0.0420356·0.77)/3, Cr (0.00894163·0.77 − 0.006568)/3,
    // Ca (−0.835775·0.77² + 1.43271·0.77 − 0.604499)/3.
    const double mn77 = (0.0406831 - 0.0420356 * 0.77) / 3;
    const double cr77 = (0.00894163 * 0.77 - 0.006568) / 3;
    const double ca77 = (-0.835775 * 0.77 * 0.77 + 1.43271 * 0.77 - 0.604499) / 3;
    const Case cases[] = {
        {1, 0.9, true, true, 0.000918, 0.001873, 0.001348},
        {2, 0.9, true, true, 0.000918, 0.001273, 0.001048},
        {1, 0.9, false, false, -1, 0.001873, -1},  // only CaO without MnO and Cr2O3 in the melt
        {3, 0.77, true, true, mn77, ca77, cr77},
        {3, 0.7699, true, true, (0.0406831 - 0.0420356 * 0.7699) / 3, 0.00105223, 0.00017},
        {3, 0.9, false, false, -1, -1, -1},
        {0, 0.9, true, true, -1, -1, -1},
    };
    for (const Case& c : cases) {
        TOlivineMinors m{9, 9, 9};
        SetOlivineMinors(c.choice, c.Fo, c.MnO, c.Cr2O3, m);
        EXPECT_DOUBLE_EQ(m.MnO, c.mn < 0 ? 9 : c.mn) << c.choice << " " << c.Fo;
        EXPECT_DOUBLE_EQ(m.CaO, c.ca < 0 ? 9 : c.ca) << c.choice << " " << c.Fo;
        EXPECT_DOUBLE_EQ(m.Cr2O3, c.cr < 0 ? 9 : c.cr) << c.choice << " " << c.Fo;
    }
}

TEST(OlivineMelt, AddingAndTakingOutOlivineAreInverse) {
    Selected_Volatiles = {vH};
    Selected_Traces = {5};
    TAnalysis melt = NewAnalysis("Melt", "m"), ol = NewAnalysis("Olivine", "o");
    for (int i = 1; i <= ElementsNo; ++i) {
        melt.Val[i] = i;
        ol.Val[i] = 20 - i;
    }
    melt.Volatiles[vH].value = 2;
    melt.Trace_elements[5].value = 3;
    ol.Trace_elements[5].value = 1;
    const TAnalysis M0 = melt;
    AddToMelt(melt, ol, 0.1);
    EXPECT_DOUBLE_EQ(melt.Val[1], 0.9 * 1 + 0.1 * 19);
    EXPECT_DOUBLE_EQ(melt.Volatiles[vH].value, 1.8);
    EXPECT_DOUBLE_EQ(melt.Trace_elements[5].value, 2.8);
    TAnalysis back = melt;
    RemoveFromMelt(back, melt, ol, 0.1);
    for (int i = 1; i <= ElementsNo; ++i) EXPECT_NEAR(back.Val[i], M0.Val[i], 1e-12);
    EXPECT_NEAR(back.Trace_elements[5].value, 3, 1e-12);
    // FeO* of atom units: (Fe3+ + Fe2+) × 71.85.
    EXPECT_DOUBLE_EQ(FeOStar(M0), (4 + 5) * 71.85);
    Selected_Volatiles.clear();
    Selected_Traces.clear();
}
