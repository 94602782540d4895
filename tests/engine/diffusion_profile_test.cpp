// The diffusion solver against the analytic solution, its conservation of
// FeO, the grid set-up from a rim, the end-of-profile checks and the
// resampling of a profile into the 3000 output rows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/exceptions.h"
#include "core/program_state.h"
#include "engine/diffusion_profile.h"

using namespace klv;

namespace {

// A solver on a uniform grid from the melt wall at R, the host at C0
// everywhere, the wall held at Cw by a melt too massive to change.
void UniformGrid(TDiffusionSolver& s, double R, double dx, int N, double D, double C0, double Cw) {
    s.N = N;
    s.dx = dx;
    s.D = D;
    s.dt = dx * dx / (2 * D);
    s.R = R;
    s.DensMelt = 1e30;
    s.DensRim = 3.3;
    s.FeO_rim0 = Cw;
    s.FeO_rim100 = C0;
    s.FeO_melt0 = 9;
    s.FeO_melt100 = 7;
    s.M0 = s.MeltMass(9);
    s.M100 = s.MeltMass(7);
    for (int k = 1; k <= N; ++k) {
        s.x[k] = R + (k - 1) * dx;
        s.y[k] = C0;
    }
    s.y[1] = Cw;
}

}  // namespace

TEST(DiffusionSolver, MatchesTheErfcSolutionOfAHalfSpace) {
    // Radius 1e5 µm against a diffusion length of about 200 µm: a half-space.
    TDiffusionSolver s;
    const double D = 1.0, C0 = 10, Cw = 15;
    UniformGrid(s, 1e5, 2.0, 4000, D, C0, Cw);
    s.Prepare(s.MeltMass(9), s.HostMass(s.y));
    const long steps = 20000;
    for (long i = 0; i < steps; ++i) s.Step();
    const double t = steps * s.dt;  // 40,000 s: sqrt(D t) = 200 µm, shell 8000 µm
    double worst = 0;
    for (int k = 2; k <= 400; ++k) {
        const double r = s.x[k] - s.x[1];
        const double exact = C0 + (Cw - C0) * std::erfc(r / (2 * std::sqrt(D * t)));
        const double excess = exact - C0;
        if (excess > 0.05 * (Cw - C0)) worst = std::max(worst, std::fabs(s.y[k] - exact) / excess);
    }
    EXPECT_LT(worst, 0.02);
    EXPECT_NEAR(s.y[1], Cw, 1e-9);
    EXPECT_NEAR(s.y[4000], C0, 1e-12);  // far end untouched
}

TEST(DiffusionSolver, MatchesTheSphericalSolutionRoundASmallInclusion) {
    // Outside a sphere: C − C0 = (Cw − C0)·(R/r)·erfc((r − R)/(2·sqrt(D t))).
    TDiffusionSolver s;
    const double D = 1.0, C0 = 10, Cw = 15, R = 50;
    UniformGrid(s, R, 0.5, 4000, D, C0, Cw);
    s.Prepare(s.MeltMass(9), s.HostMass(s.y));
    const long steps = 40000;
    for (long i = 0; i < steps; ++i) s.Step();
    const double t = steps * s.dt;
    double worst = 0;
    for (int k = 2; k <= 600; ++k) {
        const double r = s.x[k];
        const double excess = (Cw - C0) * (R / r) * std::erfc((r - R) / (2 * std::sqrt(D * t)));
        if (excess > 0.05 * (Cw - C0)) worst = std::max(worst, std::fabs(s.y[k] - C0 - excess) / excess);
    }
    EXPECT_LT(worst, 0.02);
}

TEST(DiffusionSolver, AFlatProfileStaysFlat) {
    TDiffusionSolver s;
    UniformGrid(s, 100, 1.0, 500, 2.0, 10, 10);
    s.Prepare(s.MeltMass(9), s.HostMass(s.y));
    for (int i = 0; i < 2000; ++i) s.Step();
    for (int k = 1; k <= 500; ++k) EXPECT_NEAR(s.y[k], 10.0, 1e-12) << k;
}

TEST(DiffusionSolver, OneStepMovesTheOuterEndOneSided) {
    TDiffusionSolver s;
    UniformGrid(s, 100, 1.0, 50, 2.0, 10, 10);
    s.y[49] = 11;
    s.Prepare(s.MeltMass(9), s.HostMass(s.y));
    s.Step();
    EXPECT_NEAR(s.y[50], 10 + s.F * (11 - 10), 1e-12);
    EXPECT_NEAR(s.F, 0.5, 1e-15);
}

TEST(DiffusionSolver, ConservesTheFeOOfMeltAndHostInEveryStep) {
    // A melt light enough to feel what it gives: the wall follows the melt.
    TDiffusionSolver s;
    UniformGrid(s, 30, 0.5, 800, 1.0, 10, 14);
    s.DensMelt = 2.7;
    s.M0 = s.MeltMass(9);
    s.M100 = s.MeltMass(7);
    const double G0 = s.HostMass(s.y);
    s.Prepare(s.MeltMass(9), G0);
    const double total = s.H + G0;
    for (int i = 0; i < 5000; ++i) {
        const double before = s.HostMass(s.y);
        s.Step();
        ASSERT_EQ(s.S_prev, before);
        ASSERT_LE(std::fabs(s.H + before - total), 1e-9 * total) << "step " << i + 1;
    }
    // The melt lost FeO to the host and the wall followed it down.
    EXPECT_LT(s.MeltFeO(), 9.0);
    EXPECT_LT(s.y[1], 14.0);
    EXPECT_GT(s.ReequilibrationPercent(), 0.0);
}

// ---- grid set-up from a rim ---------------------------------------------------------------

namespace {

// An instant-cooling state: two rim layers of 1 µm (FeO 12 outside, 14 at the
// melt) round an inclusion of 50 µm.
TDiffusionProfile TwoLayerRim() {
    TDiffusionProfile p(TProfileRun::InstantCooling);
    p.RimStepsNo = 2;
    p.RimTable[1][1] = 1;
    p.RimTable[1][2] = 1;
    p.RimTable[2][1] = 12;
    p.RimTable[2][2] = 14;
    p.Size = 50;
    p.FeO_rim0 = 14;
    p.FeO_rim100 = 10;
    p.FeO_melt0 = 9;
    p.FeO_melt100 = 7;
    p.dens_m_cold = 2.7e-12;
    p.dens_rim_cold = 3.3e-12;
    p.Reeq_Perc = 50;
    p.Temperature = 1373.15;
    return p;
}

}  // namespace

TEST(DiffusionGrid, BuildsTheGridFromTheRimAndMakesNoStepWhenTheTargetIsMet) {
    TDiffusionProfile p = TwoLayerRim();
    p.FeO_Ol_Reeq_Perc = 20;  // the wall is below it from the start
    std::vector<std::string> lines;
    p.SetupDiffusionGrid(1, 100.0, {[&](const std::string& l) { lines.push_back(l); }, nullptr});

    // dx = (W + innermost width / 2) / 10 = 0.25; dt = dx² / (2D).
    EXPECT_DOUBLE_EQ(p.DistanceStep, 0.25);
    EXPECT_DOUBLE_EQ(p.TimeStep, 0.0003125);
    // The rim as built, from the melt wall at R = 48 µm.
    EXPECT_DOUBLE_EQ(p.OutputTable1[1][1], 49);
    EXPECT_DOUBLE_EQ(p.OutputTable1[1][2], 50);
    EXPECT_DOUBLE_EQ(p.OutputTable1[1][3], 51);
    EXPECT_DOUBLE_EQ(p.OutputTable1[2][1], 14);
    EXPECT_DOUBLE_EQ(p.OutputTable1[2][3], 10);
    // Layer centres at 48.5 (14), 49.5 (12), 50.5 (10): x[1] = 48 extrapolates to 15,
    // x[5] = 49 interpolates to 13.
    EXPECT_DOUBLE_EQ(p.OutputTable1[3][1], 48);
    EXPECT_DOUBLE_EQ(p.OutputTable1[4][1], 15);
    EXPECT_DOUBLE_EQ(p.OutputTable1[4][5], 13);
    // Host FeO from point 11 on; the profile reaches the 99 % radius.
    const int N = p.TotalStepsNo;
    EXPECT_DOUBLE_EQ(p.OutputTable1[6][11], 10);
    EXPECT_DOUBLE_EQ(p.OutputTable1[6][N], 10);
    // By hand: J = 10.04, L = 0.99·(M0 − M100) + host FeO of points 1..11 gives r_out ≈ 217 µm.
    EXPECT_GT(p.OutputTable1[5][N], 210);
    EXPECT_LT(p.OutputTable1[5][N], 225);
    EXPECT_GE(p.OutputTable1[5][N], p.OutputTable1[5][N - 1] + 0.25 - 1e-9);

    // No step: column 7 equals column 6, time 0, 100 % on the closing progress line.
    for (int k = 1; k <= N; ++k) ASSERT_EQ(p.OutputTable1[7][k], p.OutputTable1[6][k]);
    EXPECT_EQ(p.time_days, 0);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "Start diffusion calculations");
    EXPECT_EQ(lines[2].substr(0, 48), "No. of steps=       0; Re-equilbration= 100.00%;");
    EXPECT_EQ(lines[3], "End diffusion calculations");
    EXPECT_EQ(lines[4], "");
    // The densities were scaled in place.
    EXPECT_DOUBLE_EQ(p.dens_m_cold, 2.7);
}

TEST(DiffusionGrid, TheFirstStepPutsTheWallAtTheRimOfTheZeroState) {
    TDiffusionProfile p = TwoLayerRim();
    p.FeO_Ol_Reeq_Perc = 10.5;
    int tests = 0;
    p.SetupDiffusionGrid(1, 100.0, {nullptr, [&]() { return ++tests > 1; }});
    EXPECT_EQ(p.Solver.j, 1);
    EXPECT_NEAR(p.OutputTable1[7][1], 14.0, 1e-9);  // not the interpolated 15
    EXPECT_NEAR(p.Solver.ReequilibrationPercent(), 0.0, 1e-9);
}

TEST(DiffusionGrid, RunsToTheChosenWallValue) {
    TDiffusionProfile p = TwoLayerRim();
    p.FeO_Ol_Reeq_Perc = 12;
    p.SetupDiffusionGrid(1, 100.0, {});
    EXPECT_LE(p.OutputTable1[7][1], 12.0);
    EXPECT_GT(p.Solver.j, 1);
    EXPECT_NEAR(p.time_days, p.Solver.j * p.TimeStep / 86400, 1e-15);
    // The melt gave FeO to the host: it is on its way from the 0 % to the 100 % state.
    EXPECT_GT(p.Solver.ReequilibrationPercent(), 0.0);
    EXPECT_LT(p.Solver.ReequilibrationPercent(), 100.0);
}

TEST(DiffusionGrid, ZeroAndFullStatesThatCoincideAreRefused) {
    TDiffusionProfile p = TwoLayerRim();
    p.FeO_melt100 = p.FeO_melt0;
    ErrorMessage.clear();
    EXPECT_THROW(p.SetupDiffusionGrid(1, 100.0, {}), FatalError);
    EXPECT_NE(ErrorMessage.find("already in equilibrium"), std::string::npos);
    ErrorMessage.clear();
}

TEST(DiffusionGrid, AProfileLongerThanTheGridIsRefusedWithTheRunsText) {
    TDiffusionProfile p = TwoLayerRim();
    p.Size = 5000;  // a huge melt for a 2 µm rim: r_out far beyond 40,000 points
    p.FeO_Ol_Reeq_Perc = 20;
    ErrorMessage.clear();
    EXPECT_THROW(p.SetupDiffusionGrid(1, 100.0, {}), FatalError);
    EXPECT_EQ(ErrorMessage,
              "The legth of diffusion profile required exceeds the maximum length allowed. Either decrease inclusion "
              "radius or decrease colling interval");
    ErrorMessage.clear();
}

// A previous result whose straight extension leaves 0-100 wt% on this grid (a
// steep profile of 10 points ending at 45 µm, falling 2 wt% a micron, read for
// an inclusion whose grid reaches about 217 µm) runs with the file's end values
// held beyond its ends; one that extends within bounds keeps the straight line.
TEST(DiffusionGrid, APreviousResultIsExtendedWithinTheBoundsOfFeO) {
    struct Case {
        const char* what;
        double slope;       // wt% per µm
        bool held;
    };
    for (const Case& c : {Case{"steep", -2, true}, Case{"gentle", -0.001, false}}) {
        SCOPED_TRACE(c.what);
        TDiffusionProfile p = TwoLayerRim();
        p.FeO_Ol_Reeq_Perc = 20;  // no step: the starting profile is the result
        p.PreviousResult = true;
        p.TotalStepsNo = 11;
        for (int k = 1; k <= 11; ++k) {
            p.PrevProfileX[k] = 40 + 0.5 * (k - 1);
            p.PrevProfileFeO[k] = 14 + c.slope * 0.5 * (k - 1);
        }
        std::vector<std::string> lines;
        ASSERT_NO_THROW(p.SetupDiffusionGrid(1, 100.0, {[&](const std::string& l) { lines.push_back(l); }, nullptr}));
        const int N = p.TotalStepsNo;
        const double xN = p.OutputTable1[5][N];
        ASSERT_GT(xN, 200);
        const double straight = 14 + c.slope * (xN - 40);
        EXPECT_NEAR(p.OutputTable1[6][N], c.held ? 14 + c.slope * 5 : straight, 1e-9);
        EXPECT_EQ(std::count(lines.begin(), lines.end(),
                             "The profile of LAST_RES.DAT is extended with its end values: a straight extension "
                             "beyond its ends would leave 0-100 wt% FeO on the grid of this inclusion."),
                  c.held ? 1 : 0);
    }
}

TEST(DiffusionGrid, ACoolingStepLongerThanItsTimeStepMakesExactlyOneStep) {
    TDiffusionProfile p(TProfileRun::CoolingRate);
    p.RimStepsNo = 2;
    p.RimTable[1][1] = 1;
    p.RimTable[1][2] = 1;
    p.RimTable[2][1] = 12;
    p.RimTable[2][2] = 14;
    p.melt_radius = 50;
    p.FeO_rim0 = 14;
    p.FeO_rim100 = 10;
    p.FeO_melt0 = 9;
    p.FeO_melt100 = 7;
    p.FeO_rim0_CR[1] = 14;
    p.FeO_melt0_CR[1] = 9;
    p.dens_m_cold = 2.7e-12;
    p.dens_rim_cold = 3.3e-12;
    p.FeoMassTrap = FourThirdsPi * 50 * 50 * 50 * 2.7 * 9;
    p.NoOfTSteps = 1;
    p.Cool_Rate = 1e12;  // 10 degrees in well under one time step
    p.SelectedCount = 0;
    p.SetupDiffusionGrid(1, 100.0, {});
    EXPECT_EQ(p.Solver.j, 1);
    EXPECT_DOUBLE_EQ(p.melt_radius, 48);
    EXPECT_EQ(p.PrevProfileX[1], 48);
    EXPECT_EQ(p.ProfileOutputRow[17], std::log10(100.0 * 1e-12));
    EXPECT_NEAR(p.ProfileOutputRow[15], 0.0, 1e-9);
    // The end-of-step column holds the last profile, resampled.
    EXPECT_NEAR(p.ProfileOutputTable[3][1], 14.0, 1e-9);
}

// ---- two nearest points and resampling ---------------------------------------------------

TEST(DiffusionGrid, FindTwoNearestKeepsTheEarlierPointOnATie) {
    struct Case {
        std::vector<double> w;  // w[0] unused
        int nearest, second;
    };
    const Case cases[] = {
        {{0, 1, 1}, 1, 2},
        {{0, 2, 1}, 2, 1},
        {{0, 3, 2, 1, 1}, 3, 4},
        {{0, 5, 0.5, 4, 0.5}, 2, 4},
        {{0, 1, 2, 0.5}, 3, 1},
    };
    for (const Case& c : cases) {
        int a = 0, b = 0;
        TDiffusionProfile::FindTwoNearest(c.w.data(), static_cast<int>(c.w.size()) - 1, a, b);
        EXPECT_EQ(a, c.nearest);
        EXPECT_EQ(b, c.second);
    }
}

TEST(DiffusionGrid, ResamplingFollowsTheDenseThenEvenRule) {
    TColumn src(ProfilePoints), out(ProfileOutputRows);
    for (int k = 1; k <= ProfilePoints; ++k) src[k] = k;
    TDiffusionProfile::ResampleProfile(src, 5000, out);
    EXPECT_EQ(out[1], 1);
    EXPECT_EQ(out[22], 22);
    EXPECT_EQ(out[23], 27);
    EXPECT_EQ(out[300], 1412);
    EXPECT_EQ(out[301], 1412 + std::trunc((5000.0 - 1413) / 2699));
    EXPECT_EQ(out[2999], 1412 + std::trunc((5000.0 - 1413) / 2699 * 2699));
    EXPECT_EQ(out[3000], 5000);

    TDiffusionProfile::ResampleProfile(src, 1413, out);
    for (int i = 301; i <= 2999; ++i) ASSERT_EQ(out[i], 1412);
    EXPECT_EQ(out[3000], 1413);
}

TEST(DiffusionGrid, AShortProfileIsSpreadOverTheRowsWithoutReadingPastItsEnd) {
    TColumn src(ProfilePoints), out(ProfileOutputRows);
    for (int k = 1; k <= 100; ++k) src[k] = k;
    TDiffusionProfile::ResampleProfile(src, 100, out);
    EXPECT_EQ(out[1], 1);
    EXPECT_EQ(out[3000], 100);
    for (int i = 2; i <= 3000; ++i) {
        ASSERT_GE(out[i], out[i - 1]);
        ASSERT_GT(out[i], 0);
    }
}
