#include "models/melt/fugacities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/exceptions.h"
#include "program/program_defaults.h"
#include "core/program_state.h"

// Expected values are hand calculations (python, double precision) of the
// equations as the fluid's equations of state define them; the cubic there is
// solved by bisection for its largest real root, independently of the
// trigonometric and Cardano forms of the code.

namespace klv {
namespace {

constexpr double T1200 = 1473.15;

void ExpectRel(double actual, double expected, double rel, const std::string& what) {
    EXPECT_NEAR(actual, expected, rel * std::fabs(expected)) << what;
}

TEST(FugacitiesTest, FugacitiesOfH2OAndCO2At1And5KbarAnd1200C) {
    const TFugacities f;
    struct Case {
        double Pbar, fH2O, fCO2;
    };
    const Case cases[] = {
        {1000.0, 992.94017227645986, 1244.283138909477},
        {5000.0, 6068.4592444925729, 16095.877778344522},
    };
    for (const Case& c : cases) {
        ExpectRel(f.MRK_H2O_HB94(c.Pbar, T1200) * c.Pbar, c.fH2O, 1e-11, "fH2O at " + std::to_string(c.Pbar));
        ExpectRel(f.fCO2_HB94(c.Pbar, T1200), c.fCO2, 1e-11, "fCO2 at " + std::to_string(c.Pbar));
    }
}

TEST(FugacitiesTest, CO2FugacityAt4000BarUsesTheRedlichKwongFormAndIsContinuousAboveIt) {
    const TFugacities f;
    EXPECT_DOUBLE_EQ(f.fCO2_HB94(4000.0, T1200), f.MRK_CO2_HB94(4000.0, T1200) * 4000.0);
    ExpectRel(f.fCO2_HB94(4000.0, T1200), 10001.194118149651, 1e-11, "fCO2 at 4000 bar");
    EXPECT_EQ(f.yCO2_SF87(4000.0, T1200), 0.0);
    const double below = f.fCO2_HB94(4000.0 - 1e-6, T1200);
    const double above = f.fCO2_HB94(4000.0 + 1e-6, T1200);
    ExpectRel(above, below, 1e-9, "fCO2 across 4000 bar");
}

// The depressed cubic x^3 + p x + q, x = Z - 1/3, with the coefficients as
// the equation of state builds them (0.074074 in place of 2/27).
double CubicResidual(double A, double B, double Z) {
    const double c = B * (A - B - 1.0);
    const double p = c - 1.0 / 3.0;
    const double q = c / 3.0 - A * B * B - 0.074074;
    const double x = Z - 1.0 / 3.0;
    return x * x * x + p * x + q;
}

TEST(FugacitiesTest, RedlichKwongTakesTheLargestRootOfTheCubicInEveryBranch) {
    const TFugacities f;
    struct Case {
        double A, B, Z, phi;
        const char* branch;
    };
    const Case cases[] = {
        // Three real roots with q > 0: roots 0.1668, 0.3733, 0.4599.
        {5.3, 0.0735, 0.45991682162144881, 0.68728290725160923, "three roots, q > 0"},
        {8.0, 0.03, 0.72544369231255068, 0.79015558578479461, "three roots, q < 0"},
        {5.0, 0.02, 0.9154331200878425, 0.92110535920858994, "one root"},
        {0.5, 0.1, 1.0609924234607442, 1.0573290335236198, "one root, small A"},
    };
    for (const Case& c : cases) {
        double Z = 0;
        const double phi = f.RedlichKwong(c.A, c.B, Z);
        ExpectRel(Z, c.Z, 1e-12, std::string("Z, ") + c.branch);
        EXPECT_NEAR(CubicResidual(c.A, c.B, Z), 0.0, 1e-12) << c.branch;
        ExpectRel(phi, c.phi, 1e-11, std::string("phi, ") + c.branch);
    }
}

TEST(FugacitiesTest, RedlichKwongGuards) {
    const TFugacities f;
    double Z1 = 0, Z2 = 0;
    // A below 1e-10 is taken as 0.001.
    EXPECT_EQ(f.RedlichKwong(1e-12, 0.5, Z1), f.RedlichKwong(0.001, 0.5, Z2));
    EXPECT_EQ(Z1, Z2);
    // |ln phi| above 37 gives ln phi = 1e-6.
    EXPECT_DOUBLE_EQ(f.RedlichKwong(100.0, 0.5, Z1), std::exp(1e-6));
    ExpectRel(Z1, 0.5102029961880994, 1e-12, "Z of A = 100");
}

TEST(FugacitiesTest, ShiSaxenaIsContinuousAt1000And5000Bar) {
    const TFugacities f;
    struct Case {
        double Pbar, phi;
    };
    const Case cases[] = {
        {0.5, 1.0},  // raised to 1 bar, where ln f = 0
        {500.0, 1.1267492555594405},
        {1000.0, 1.2657647433655634},
        {3000.0, 2.0343991923434941},
        {5000.0, 3.2931544726682347},
        {8000.0, 6.5556220300750789},
    };
    for (const Case& c : cases)
        ExpectRel(f.y_ShiSax92_Hughes24(c.Pbar, T1200, "CO2"), c.phi, 1e-11, "phi CO2 at " + std::to_string(c.Pbar));
    for (double P : {1000.0, 5000.0}) {
        const double at = f.y_ShiSax92_Hughes24(P, T1200, "CO2");
        ExpectRel(f.y_ShiSax92_Hughes24(P * (1 - 1e-12), T1200, "CO2"), at, 1e-9, "below " + std::to_string(P));
        ExpectRel(f.y_ShiSax92_Hughes24(P * (1 + 1e-12), T1200, "CO2"), at, 1e-9, "above " + std::to_string(P));
    }
}

TEST(FugacitiesTest, HollandPowellH2O) {
    const TFugacities f;
    struct Case {
        double Pbar, phi;
    };
    // 1000 bar lies below P0 = 2 kbar (no virial term); 2000 bar at P0.
    const Case cases[] = {{1000.0, 0.99888613179464181}, {2000.0, 1.0263683493516347}, {5000.0, 1.2289084249894655}};
    for (const Case& c : cases)
        ExpectRel(f.y_Holland91_Hughes24(c.Pbar, T1200, "H2O"), c.phi, 1e-9, "phi H2O at " + std::to_string(c.Pbar));
}

TEST(FugacitiesTest, ModifiedRedlichKwongOfHughesEndsNearTheOtherEquations) {
    // Not used by the program; it must settle and stay within a few per cent
    // of the other equations of state at magmatic conditions.
    const TFugacities f;
    const double h2o = f.MRK_Hughes24(2000.0, T1200, "H2O");
    const double co2 = f.MRK_Hughes24(2000.0, T1200, "CO2");
    EXPECT_NEAR(h2o, f.MRK_H2O_HB94(2000.0, T1200), 0.05);
    EXPECT_NEAR(co2, f.MRK_CO2_HB94(2000.0, T1200), 0.1);
}

TEST(FugacitiesTest, ActivityOfH2OByMeltComposition) {
    const TFugacities f;
    struct Case {
        double TK, wH2O, SiO2, MgO, a;
        const char* what;
    };
    const Case cases[] = {
        {T1200, 3.0, 50.0, 8.0, 0.49532886792475478, "basalt"},
        {1173.15, 5.0, 72.0, 0.3, 0.89857802616157223, "rhyolite"},
        {T1200, 3.0, 45.0, 3.0, 0.37107972125487854, "low silica, low MgO"},
        {T1200, 3.0, 40.0, 3.0, 0.24624677206780862, "low silica, term at its floor"},
    };
    for (const Case& c : cases)
        ExpectRel(f.aH2O_fluid_HB94(2000.0, c.TK, 250.0, c.wH2O, c.SiO2, c.MgO), c.a, 1e-11, c.what);

    // At X = 0.5 both branches give 0.25 K; K of the basalt is 5.4928810089699649.
    const double wHalf = 6.7219867470598764;
    ExpectRel(f.aH2O_fluid_HB94(2000.0, T1200, 250.0, wHalf, 50.0, 8.0), 0.25 * 5.4928810089699649, 1e-9, "X = 0.5");

    // The first and third silica lines meet at 66.23142686519297 wt% SiO2.
    const double meet = 66.23142686519297;
    ExpectRel(f.aH2O_fluid_HB94(2000.0, T1200, 250.0, 3.0, meet, 1.0),
              f.aH2O_fluid_HB94(2000.0, T1200, 250.0, 3.0, std::nextafter(meet, 0.0), 1.0), 1e-14, "silica lines");
}

TEST(FugacitiesTest, HydroxylSolver) {
    const TFugacities f;
    // The callers' constants.
    struct Case {
        double X, xOH;
    };
    const Case cases[] = {{0.01, 0.050817295793770825}, {0.05, 0.07392914795205621}, {0.2, 0.06439018638436694}};
    for (const Case& c : cases) EXPECT_NEAR(f.get_OH_HB94(c.X, 0.403, 15.333, 10.894), c.xOH, 1e-6) << c.X;

    // A residual of one sign over the whole bracket ends at the upper end,
    // whichever sign it has.
    const double X = 0.1;
    const double hi = 0.99 * (1.0 - X);
    EXPECT_NEAR(f.get_OH_HB94(X, -100.0, 0.0, 0.0), hi, 1e-6);
    EXPECT_NEAR(f.get_OH_HB94(X, 100.0, 0.0, 0.0), hi, 1e-6);

    // A residual exactly 0 at the upper end returns that end.
    const double q = hi * hi / (X * (1.0 - hi - X));
    EXPECT_EQ(f.get_OH_HB94(X, -std::log(q), 0.0, 0.0), hi);
}

TEST(FugacitiesTest, HydroxylSolverStopsOnANegativeLogArgument) {
    const TFugacities f;
    ErrorMessage.clear();
    EXPECT_THROW(f.get_OH_HB94(1.2, 0.403, 15.333, 10.894), FatalError);
    EXPECT_EQ(ErrorMessage,
              "Negative (or 0) value for X when calculting ln(X) in the AssessCurrentGuessFor_XOHm function in "
              "Tfugacities.get_OH_HB94. No fluid calculations are possible\rCalculation aborted. Please report to "
              "Kelvatun Support");
}

TEST(FugacitiesTest, HollandPowellRefusesOtherSpecies) {
    const TFugacities f;
    EXPECT_THROW(f.y_Holland91_Hughes24(1000.0, T1200, "CO2"), FatalError);
}

TEST(FugacitiesTest, OneInstanceIsCreatedAtStartUp) {
    CreateProgramObjects();
    ASSERT_NE(Fugacities, nullptr);
    EXPECT_TRUE(ProgramObjectsCreated());
    FreeProgramObjects();
    EXPECT_EQ(Fugacities, nullptr);
}

}  // namespace
}  // namespace klv
