#include "core/solvers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/program_state.h"
#include "core/shortcuts.h"
#include "core/window_link_recorder.h"
#include "support/same_solves.h"
#include "support/scoped_shortcuts.h"

namespace klv {
namespace {

using Kind = TWindowLinkRecorder::TCallKind;
using Residual = std::function<double(double)>;

const double NaN = std::numeric_limits<double>::quiet_NaN();

// A model whose residual is scripted. It answers the three solver operations
// alike and records every trial value it was handed.
class TScriptedModel : public TModel {
public:
    explicit TScriptedModel(Residual f, std::string modelName = "Test model",
                            TModel_type role = TModel_type::Mineral_Melt)
        : residual(std::move(f)) {
        name = std::move(modelName);
        type_id = role;
    }

    Residual residual;
    std::vector<double> trials;
    std::vector<const TAssemblage*> seen;    // the assemblage of each call
    std::vector<std::size_t> commentsSeen;   // its Comments length at each call
    int callsOutsideResidualMode = 0;

    void Get_Temperature(const TAssemblage& A, std::string_view, double& T) override { Evaluate(A, T); }
    void Get_Sat_Pressure(TAssemblage& A, double, double& P, double) override {
        Evaluate(A, P);
        A.Comments += "p";
    }
    void Get_Mineral_Composition(TAssemblage& A, double, double& An) override {
        Evaluate(A, An);
        A.Comments += "a";
    }

private:
    void Evaluate(const TAssemblage& A, double& x) {
        if (!Flag_FindSolution) ++callsOutsideResidualMode;
        seen.push_back(&A);
        commentsSeen.push_back(A.Comments.size());
        trials.push_back(x);
        x = residual(x);
    }
};

Residual Constant(double v) {
    return [v](double) { return v; };
}
Residual Rising(double root) {
    return [root](double x) { return x - root; };
}
Residual Falling(double root) {
    return [root](double x) { return root - x; };
}
// Changes sign at r and is never exactly 0.
Residual Step(double r) {
    return [r](double x) { return x < r ? -1.0 : 1.0; };
}

class SolversTest : public ::testing::Test {
protected:
    void SetUp() override {
        DeveloperMode = false;
        ClearSolverQuestions();
        ErrorMessage.clear();
        sample.Name = "S1";
    }
    void TearDown() override {
        DeveloperMode = false;
        ClearSolverQuestions();
    }
    // The shortcut switch as found (KELVATUN_PLAIN), put back after the test.
    const test::TScopedShortcuts shortcutsAsFound_{ShortcutsOn()};

    // The model sets its flag before it calls the solver; the solver must have
    // cleared it on return.
    double SolveT(TScriptedModel& m, std::string_view caller, double tolerance = 0.01, double Tlow = 100,
                  double Thigh = 2500) {
        m.Flag_FindSolution = true;
        double T = -1;
        SolveTemperature(caller, m, sample, tolerance, T, Tlow, Thigh);
        EXPECT_FALSE(m.Flag_FindSolution);
        EXPECT_EQ(m.callsOutsideResidualMode, 0);
        return T;
    }
    double SolveP(TScriptedModel& m, double Press = 123, double tolerance = 1, double Plow = 0.9,
                  double Phigh = 10005) {
        m.Flag_FindSolution = true;
        SolveSaturationPressure(m, sample, 1473.15, tolerance, Plow, Phigh, Press, 1);
        EXPECT_FALSE(m.Flag_FindSolution);
        EXPECT_EQ(m.callsOutsideResidualMode, 0);
        return Press;
    }
    double SolveAn(TScriptedModel& m, double tolerance = 1e-6) {
        m.Flag_FindSolution = true;
        double An = -1;
        SolvePlagioclaseAn(m, sample, 1473.15, tolerance, 0, 1, An);
        EXPECT_FALSE(m.Flag_FindSolution);
        EXPECT_EQ(m.callsOutsideResidualMode, 0);
        return An;
    }

    TAssemblage sample;
    TWindowLinkRecorder rec;
    TScopedWindowLink link{rec};
};

const std::string NoTAtMinimum =
    "No solution found for Temperature. Model Test model. T is set to the minimum allowed for the model: "
    "-173.15 \u00B0C";
const std::string NoTAtMaximum =
    "No solution found for Temperature. Model Test model. T is set to the maximum allowed for the model: "
    "2226.85 \u00B0C";
const std::string NoAn =
    "No solution found for An content of Plagioclase. Model Test model. Plagioclase An content will remain "
    "unchanged or calculation of An content will switch to the model used for calculating Plag liquidus "
    "temperature. Sample: S1";
const std::string NoP =
    "No solution found for Pressure. Model Test model. Saturation Pressure is set to the minimum allowed for "
    "the model: 0.9 bar. Sample: S1";

// ---- temperature ------------------------------------------------------------

// The bisection of [lo, hi] as the solver's contract states it: the lower
// end keeps its sign, an exact zero ends it, the result is the middle of the
// last bracket.
// Trials, when given, receives every point at which f is asked, in order.
double ReferenceBisection(const Residual& f, double lo, double hi, double tolerance,
                          std::vector<double>* trials = nullptr) {
    if (trials) trials->push_back(lo);
    const double f_lo = f(lo);
    if (f_lo == 0) return lo;
    int count = 0;
    do {
        const double mid = (lo + hi) / 2;
        if (trials) trials->push_back(mid);
        const double f_mid = f(mid);
        if (f_mid == 0) return mid;
        if ((f_lo <= 0 && f_mid < 0) || (f_lo > 0 && f_mid >= 0))
            lo = mid;
        else
            hi = mid;
        ++count;
    } while (hi - lo > tolerance && count <= MaxBisectionCount);
    return (lo + hi) / 2;
}

TEST_F(SolversTest, TemperatureConvergesToTheRootWhicheverTheSignAtTheLowerBound) {
    for (const Residual& f : {Rising(1234.567), Falling(1234.567)}) {
        TScriptedModel m(f);
        m.Error_Message = "left as it was";
        const double T = SolveT(m, "Fr");
        EXPECT_NEAR(T, 1234.567, 0.005);
        // The bisection's own answer (18 halvings to 2400/2^18 <= 0.01 K),
        // found with fewer residuals, the lower bound first.
        EXPECT_EQ(T, ReferenceBisection(f, 100, 2500, 0.01));
        ASSERT_LE(m.trials.size(), 19u);
        EXPECT_EQ(m.trials[0], 100);
        EXPECT_EQ(m.Error_Message, "left as it was");
    }
    EXPECT_EQ(rec.CallCount(), 0u);
}

// A residual with three sign changes: the bisection from the bounds meets the
// lowest root, whatever root the model's last search found.
TEST_F(SolversTest, TemperatureOfAResidualWithSeveralRootsIsTheBisectionsAfterAnyEarlierSearch) {
    const Residual cubic = [](double T) { return (T - 1200) * (T - 1400) * (T - 1900); };
    const double plain = ReferenceBisection(cubic, 100, 2500, 0.01);
    ASSERT_NEAR(plain, 1200, 0.01);
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "shortcuts on" : "shortcuts off");
        SetShortcutsOn(on);
        TScriptedModel m(Rising(1900));
        EXPECT_NEAR(SolveT(m, "Fr"), 1900, 0.01);
        m.residual = cubic;
        EXPECT_EQ(SolveT(m, "Fr"), plain);
        EXPECT_FALSE(m.NoRootFound);
        // Near the last root first, then the cubic again near its own root.
        m.residual = Rising(1901);
        SolveT(m, "Fr");
        m.residual = [](double T) { return (T - 1200.5) * (T - 1400) * (T - 1900.5); };
        EXPECT_NEAR(SolveT(m, "Fr"), 1200.5, 0.01);
    }
}

// Solves one after another, as a run makes them: roots across the first
// midpoints, on a midpoint exactly, next to either bound, three roots, bounds
// or tolerance that change between two solves, and another model in between.
// Both ways the residual is asked exactly at the bisection's own points, in
// its order, so a residual with side effects sees the calls the plain search
// makes.
TEST_F(SolversTest, TemperatureSolvesInTurnAskForTheBisectionsPointsBothWays) {
    enum Shape { Up, Down, Jump, Three };  // rising, falling, a step never 0, three roots from r
    struct Solve {
        int model;
        double root;
        Shape shape;
        double tolerance, Tlow, Thigh;
    };
    const Solve solves[] = {
        {0, 1234.5, Up, 0.01, 100, 2500},       {0, 1234.49, Up, 0.01, 100, 2500},
        {0, 1300.004, Up, 0.01, 100, 2500},     {0, 1299.996, Up, 0.01, 100, 2500},
        {0, 1300, Up, 0.01, 100, 2500},         {0, 1300.001, Up, 0.01, 100, 2500},
        {1, 1300.002, Down, 0.01, 100, 2500},   {0, 700.0001, Up, 0.01, 100, 2500},
        {0, 2499.99, Up, 0.01, 100, 2500},      {0, 100.02, Up, 0.01, 100, 2500},
        {0, 1900, Up, 0.01, 100, 2500},         {0, 1150, Three, 0.01, 100, 2500},
        {0, 1370, Up, 0.01, 100, 2500},         {0, 1150, Three, 0.01, 100, 2500},
        {0, 1234.5, Up, 0.01, 600, 2500},       {0, 1234.5, Up, 0.01, 600, 2000},
        {0, 1234.5, Up, 0.001, 600, 2000},      {0, 1234.5, Down, 0.001, 600, 2000},
        {1, 1234.5, Down, 0.001, 600, 2000},    {0, 1234.51, Up, 0.001, 100, 2500},
        {0, 1234.52, Jump, 0, 100, 2500},       {0, 1234.53, Jump, 0, 100, 2500},
        {0, 1234.53, Up, 0.01, 100, 2500},
    };
    const auto residualOf = [](const Solve& s) -> Residual {
        switch (s.shape) {
            case Up: return Rising(s.root);
            case Down: return Falling(s.root);
            case Jump: return Step(s.root);
            case Three: break;
        }
        const double r = s.root;  // Nielsen-like: sign changes at r, r + 100 and r + 220
        return [r](double T) { return (T - r) * (T - r - 100) * (T - r - 220); };
    };
    for (const bool on : {true, false}) {
        SetShortcutsOn(on);
        TScriptedModel models[] = {TScriptedModel(Rising(1)), TScriptedModel(Rising(1))};
        int k = 0;
        for (const Solve& s : solves) {
            SCOPED_TRACE(std::string(on ? "on " : "off ") + std::to_string(k++));
            TScriptedModel& m = models[s.model];
            m.residual = residualOf(s);
            m.Error_Message.clear();
            m.trials.clear();
            std::vector<double> points;
            const double plain = ReferenceBisection(m.residual, s.Tlow, s.Thigh, s.tolerance, &points);
            EXPECT_EQ(SolveT(m, "Fr", s.tolerance, s.Tlow, s.Thigh), plain);
            EXPECT_EQ(m.trials, points);
            EXPECT_FALSE(m.NoRootFound);
            // A step with a tolerance of 0 takes 101 halvings, and says so, every time.
            EXPECT_EQ(m.Error_Message.empty(), s.tolerance > 0);
        }
    }
}

TEST_F(SolversTest, TemperatureWithoutRootGivesTheBoundOfTheCaller) {
    struct Case {
        const char* caller;
        double sign;
        double T;
        std::string notice;
    };
    const Case cases[] = {
        {"Fr", 1, 100, NoTAtMinimum},         {"Fr", -1, 100, NoTAtMinimum},
        {"MLA", 1, 100, NoTAtMinimum},        {"Rev", 1, 2500, NoTAtMaximum},
        {"Rev", -1, 2500, NoTAtMaximum},      {"IronLoss", 1, 2500, NoTAtMaximum},
        {"Profile_IC", 1, 2500, NoTAtMaximum}, {"Profile_CR", 1, 2500, NoTAtMaximum},
        {"getMeltH2O", 1, 2500, NoTAtMaximum}, {"fr", 1, 2500, NoTAtMaximum},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.caller) + (c.sign > 0 ? " positive" : " negative"));
        rec.Clear();
        TScriptedModel m(Constant(c.sign));
        EXPECT_EQ(SolveT(m, c.caller), c.T);
        EXPECT_TRUE(m.NoRootFound);
        EXPECT_EQ(rec.Calls(), (std::vector<TWindowLinkRecorder::TCall>{{Kind::LogLine, c.notice}}));
    }
}

TEST_F(SolversTest, TemperatureNoticeNamesTheModelsOwnBound) {
    TScriptedModel m(Constant(1), "Ariskin et al. 1993");
    EXPECT_EQ(SolveT(m, "MLA", 0.001, 600, 2500), 600);
    EXPECT_EQ(rec.Texts(Kind::LogLine),
              (std::vector<std::string>{"No solution found for Temperature. Model Ariskin et al. 1993. T is set to "
                                        "the minimum allowed for the model: 326.85 \u00B0C"}));
}

TEST_F(SolversTest, ExactZeroEndsTheSearchWithoutNotice) {
    TScriptedModel atLow(Rising(100));
    EXPECT_EQ(SolveT(atLow, "Rev"), 100);
    EXPECT_EQ(atLow.trials.size(), 1u);

    TScriptedModel atMid(Rising(1300));
    EXPECT_EQ(SolveT(atMid, "Fr"), 1300);
    EXPECT_EQ(atMid.trials.size(), 2u);

    for (TModel_type role : {TModel_type::Fluid_Saturation, TModel_type::S_Saturation}) {
        TScriptedModel p(Rising(0.9), "Test model", role);
        EXPECT_EQ(SolveP(p), 0.9);
        EXPECT_EQ(p.trials.size(), 1u);
    }

    TScriptedModel an(Falling(0));
    EXPECT_EQ(SolveAn(an), 0);
    EXPECT_EQ(an.trials.size(), 1u);

    DeveloperMode = true;
    TScriptedModel again(Rising(100));
    SolveT(again, "Rev");
    EXPECT_EQ(rec.CallCount(), 0u);
}

TEST_F(SolversTest, ZeroToleranceMakes101HalvingsAndSaysSo) {
    TScriptedModel t(Step(1414.2135623730951));
    EXPECT_NEAR(SolveT(t, "Fr", 0), 1414.2135623730951, 1e-9);
    EXPECT_EQ(t.Error_Message,
              "Could not reach the target difference between the old and new T values for Test model in 100 "
              "cycles. T value is approximated during this step.");

    TScriptedModel p(Step(5000.3), "Test model", TModel_type::Fluid_Saturation);
    EXPECT_NEAR(SolveP(p, 123, 0), 5000.3, 1e-9);
    EXPECT_EQ(p.trials.size(), 103u);  // both ends, then 101 halvings
    EXPECT_EQ(p.Error_Message,
              "Could not reach the target difference between the old and new P values for Test model in 100 "
              "cycles. P value is approximated during this step.");

    TScriptedModel an(Step(0.3));
    EXPECT_NEAR(SolveAn(an, 0), 0.3, 1e-12);
    EXPECT_EQ(an.trials.size(), 102u);
    EXPECT_EQ(an.Error_Message,
              "Could not reach the target difference between the old and new An values for Test model in 100 "
              "cycles. An value is approximated during this step.");

    EXPECT_EQ(rec.CallCount(), 0u);
}

// A residual that is not a number is no root: the solver does not return the
// edge of the region where the model fails as if it were a liquidus.
TEST_F(SolversTest, TemperatureResidualThatIsNotANumberGivesTheNoRootAnswer) {
    const Residual nanAbove1200 = [](double x) { return x < 1200 ? x - 1800 : NaN; };
    const Residual nanAtLowerBound = [](double x) { return x == 100 ? NaN : x - 1234.5; };
    struct Case {
        const char* what;
        Residual f;
        std::size_t evaluations;  // 0: not counted
    };
    const Case cases[] = {
        {"everywhere", Constant(NaN), 0},
        {"above 1200 K, the root beyond", nanAbove1200, 0},
        {"at the lower bound", nanAtLowerBound, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rec.Clear();
        TScriptedModel fr(c.f), rev(c.f);
        EXPECT_EQ(SolveT(fr, "Fr"), 100);
        if (c.evaluations > 0) {
            EXPECT_EQ(fr.trials.size(), c.evaluations);
        }
        EXPECT_LE(fr.trials.size(), 1u + MaxBisectionCount + 1);
        EXPECT_EQ(SolveT(rev, "Rev"), 2500);
        EXPECT_EQ(rec.Texts(Kind::LogLine), (std::vector<std::string>{NoTAtMinimum, NoTAtMaximum}));
    }
}

// A residual that is not a number above the root moves the upper end down:
// the search goes on and finds the root where the model answers.
TEST_F(SolversTest, ResidualsThatAreNotANumberAboveTheRootDoNotHideIt) {
    DeveloperMode = true;
    for (const Residual& f : {Residual([](double x) { return x < 1250 ? x - 1000 : NaN; }),
                              Residual([](double x) { return x < 1250 ? 1000 - x : NaN; })}) {
        rec.Clear();
        TScriptedModel fr(f);
        fr.NoRootFound = true;  // from an earlier solve
        EXPECT_NEAR(SolveT(fr, "Fr"), 1000, 0.01);
        EXPECT_FALSE(fr.NoRootFound);
        TScriptedModel rev(f);
        EXPECT_NEAR(SolveT(rev, "Rev"), 1000, 0.01);
        EXPECT_EQ(fr.Error_Message, "");
        EXPECT_EQ(rec.CallCount(), 0u);  // no notice, no question
    }
    // Pressure: not a number inside the bracket above the root, or at the upper bound.
    for (const Residual& f : {Residual([](double x) { return x > 6000 ? NaN : x - 5000.3; }),
                              Residual([](double x) { return x == 10005 ? NaN : x - 5000.3; })}) {
        rec.Clear();
        TScriptedModel fluid(f, "Test model", TModel_type::Fluid_Saturation);
        EXPECT_NEAR(SolveP(fluid), 5000.3, 1);
        TScriptedModel other(f, "Test model", TModel_type::S_Saturation);
        EXPECT_NEAR(SolveP(other, 123), 5000.3, 1);
        EXPECT_EQ(rec.CallCount(), 0u);
    }
    // An: not a number above 0.9, the root at 0.8.
    TScriptedModel an([](double x) { return x > 0.9 ? NaN : x - 0.8; });
    EXPECT_NEAR(SolveAn(an), 0.8, 1e-6);
    EXPECT_EQ(rec.CallCount(), 0u);
}

TEST_F(SolversTest, PressureAndAnResidualsThatAreNotANumberGiveTheNoRootAnswer) {
    DeveloperMode = true;
    SolveP_Asked = true;
    SolveAn_Asked = true;
    const Residual nanInside = [](double x) { return x > 2000 ? NaN : x - 5000.3; };
    for (const Residual& f : {Constant(NaN), nanInside}) {
        rec.Clear();
        TScriptedModel fluid(f, "Test model", TModel_type::Fluid_Saturation);
        EXPECT_EQ(SolveP(fluid), 0.9);
        TScriptedModel other(f, "Test model", TModel_type::S_Saturation);
        EXPECT_EQ(SolveP(other, 123), 123);
        EXPECT_EQ(rec.Texts(Kind::LogLine), (std::vector<std::string>{NoP}));
    }
    for (const Residual& f : {Constant(NaN), Residual([](double x) { return x > 0.6 ? NaN : x - 0.8; })}) {
        rec.Clear();
        TScriptedModel an(f);
        EXPECT_EQ(SolveAn(an), 0);
        EXPECT_EQ(rec.Texts(Kind::LogLine), (std::vector<std::string>{NoAn}));
    }
    EXPECT_EQ(rec.Count(Kind::Question), 0u);
}

// ---- pressure -----------------------------------------------------------------

TEST_F(SolversTest, FluidSaturationModelTakesABoundAtOnceWhenTheResidualSaysSo) {
    DeveloperMode = true;
    TScriptedModel positiveAtLow(Constant(1), "Test model", TModel_type::Fluid_Saturation);
    EXPECT_EQ(SolveP(positiveAtLow), 0.9);
    EXPECT_EQ(positiveAtLow.trials, (std::vector<double>{0.9}));

    TScriptedModel negativeAtHigh(Constant(-1), "Test model", TModel_type::Fluid_Saturation);
    EXPECT_EQ(SolveP(negativeAtHigh), 10005);
    EXPECT_EQ(negativeAtHigh.trials, (std::vector<double>{0.9, 10005}));

    TScriptedModel zeroAtHigh(Rising(10005), "Test model", TModel_type::Fluid_Saturation);
    EXPECT_EQ(SolveP(zeroAtHigh), 10005);
    EXPECT_EQ(zeroAtHigh.trials.size(), 2u);

    EXPECT_EQ(rec.CallCount(), 0u);
}

TEST_F(SolversTest, OtherRoleWithoutRootKeepsThePressureAndSaysNothing) {
    DeveloperMode = true;
    for (double sign : {1.0, -1.0}) {
        TScriptedModel m(Constant(sign), "Test model", TModel_type::S_Saturation);
        EXPECT_EQ(SolveP(m, 123), 123);
        EXPECT_EQ(m.trials, (std::vector<double>{0.9, 10005}));
        EXPECT_EQ(m.Error_Message, "");
    }
    EXPECT_EQ(rec.CallCount(), 0u);
}

TEST_F(SolversTest, PressureBisectsABracketWithARootOnTheCallersAssemblage) {
    for (const Residual& f : {Rising(5000.3), Falling(5000.3)}) {
        TScriptedModel m(f, "Test model", TModel_type::S_Saturation);
        sample.Comments.clear();
        EXPECT_NEAR(SolveP(m, 123, 1), 5000.3, 0.5);
        // Both ends, then 14 halvings to a bracket of 10004.1/2^14 <= 1 bar.
        EXPECT_EQ(m.trials.size(), 16u);
        for (const TAssemblage* a : m.seen) EXPECT_EQ(a, &sample);
        EXPECT_EQ(sample.Comments, std::string(16, 'p'));
    }
}

// Pressures one after another, both ways: the bisection's answer from its
// two ends and its own midpoints, also for a residual with a second root
// above the first and one that is not a number above the root.
TEST_F(SolversTest, SaturationPressuresInTurnAreTheBisectionsBothWays) {
    // Fluid-saturation residuals: negative below the saturation pressure.
    const std::function<Residual(double)> shapes[] = {
        [](double r) { return Rising(r); },
        [](double r) { return Residual([r](double P) { return 0.521 * std::log(P / r) - 0.022 * (P - r) / 1400; }); },
        [](double r) { return Residual([r](double P) { return (P - r) * (P - r - 900) * (P - r - 1800); }); },
        [](double r) { return Residual([r](double P) { return P < r + 500 ? P - r : NaN; }); },
    };
    for (const bool on : {true, false}) {
        SetShortcutsOn(on);
        for (const auto& shape : shapes) {
            TScriptedModel m(shape(2000), "Test model", TModel_type::Fluid_Saturation);
            double root = 2000;
            for (int k = 0; k < 6; ++k) {
                SCOPED_TRACE(std::string(on ? "on " : "off ") + std::to_string(k));
                root += k % 2 ? -1200.3 : 1500.7;
                m.residual = shape(root);
                m.trials.clear();
                const double P = SolveP(m, 123, 0.03, 0.9, 10005);
                // Both ends, then the midpoints (a residual that is not a number
                // fails both sign tests, as if above the root).
                std::vector<double> points;
                const double plain = ReferenceBisection(
                    [&](double x) {
                        const double f = m.residual(x);
                        return std::isnan(f) ? 1.0 : f;
                    },
                    0.9, 10005, 0.03, &points);
                points.insert(points.begin() + 1, 10005);
                EXPECT_EQ(P, plain);
                EXPECT_EQ(m.trials, points);
            }
        }
    }
    EXPECT_EQ(rec.CallCount(), 0u);
}

TEST_F(SolversTest, ShishkinaWaterModelStopsOnTheChangeOfItsResidual) {
    struct Case {
        const char* name;
        std::size_t evaluations;
    };
    // Residual 1000 (P - 5000.3), tolerance 1. The change of the residual at
    // halving k is 1000 x 10004.1 / 2^k: 24 halvings; the width 14 halvings.
    const Case cases[] = {
        {"Shishkina et al. 2014  (H2O)", 26},
        {"Shishkina et al. 2014 (H2O)", 16},
        {"Shishkina et al. 2014  (CO2)", 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TScriptedModel m([](double x) { return 1000 * (x - 5000.3); }, c.name, TModel_type::Fluid_Saturation);
        const double P = SolveP(m, 123, 1);
        EXPECT_EQ(m.trials.size(), c.evaluations);
        EXPECT_NEAR(P, 5000.3, 10004.1 / std::ldexp(1.0, static_cast<int>(c.evaluations) - 2));
    }
}

// ---- An -------------------------------------------------------------------------

TEST_F(SolversTest, AnIsSolvedOnOneCopyOfTheAssemblage) {
    sample.Comments = "untouched";
    TScriptedModel m(Rising(0.3));
    const double An = SolveAn(m);
    EXPECT_NEAR(An, 0.3, 5e-7);
    // The lower bound, then 20 halvings to a bracket of 2^-20 <= 1e-6.
    ASSERT_EQ(m.trials.size(), 21u);
    EXPECT_EQ(sample.Comments, "untouched");
    for (const TAssemblage* a : m.seen) {
        EXPECT_NE(a, &sample);
        EXPECT_EQ(a, m.seen.front());
    }
    for (std::size_t i = 0; i < m.commentsSeen.size(); ++i) EXPECT_EQ(m.commentsSeen[i], 9 + i);
    EXPECT_EQ(rec.CallCount(), 0u);
}

TEST_F(SolversTest, AnWithoutRootIsTheLowerBoundForEveryCaller) {
    for (double sign : {1.0, -1.0}) {
        rec.Clear();
        TScriptedModel m(Constant(sign));
        EXPECT_EQ(SolveAn(m), 0);
        EXPECT_EQ(rec.Calls(), (std::vector<TWindowLinkRecorder::TCall>{{Kind::LogLine, NoAn}}));
    }
}

// ---- all three: exceptions, the developer question ------------------------------

enum class Which { T, P, An };

struct SolverCase {
    const char* name;
    Which which;
    std::atomic<bool>* asked;
    std::string notice;
    std::string question;
};

const SolverCase Cases[] = {
    {"temperature", Which::T, &SolveT_Asked, NoTAtMinimum,
     "No solution found for Temperature. Model: \"Test model\";\n. T is set to the minimum allowed for the "
     "model: -173.15 \u00B0C\nAbort or Ignore?"},
    {"pressure", Which::P, &SolveP_Asked, NoP,
     "No solution found for Pressure. Model: \"Test model\";\n. P is set to the minimum allowed for the model: "
     "0.9 bar\nAbort or Ignore?"},
    {"An", Which::An, &SolveAn_Asked, NoAn,
     "No solution found for An content of Plagioclase. Model: \"Test model\";\nPlagioclase An content will "
     "remain unchanged or calculation of An content will switch to the model used for calculating \nAbort or "
     "Ignore?"},
};

class AllSolversTest : public SolversTest {
protected:
    // Each solver on a model whose residual is f.
    void Solve(Which which, TScriptedModel& m) {
        switch (which) {
            case Which::T: SolveT(m, "Fr"); break;
            case Which::P: SolveP(m); break;
            case Which::An: SolveAn(m); break;
        }
    }
    // A bracket without a root. A fluid-saturation model's residual has no
    // root only where it is not a number: the sign tests at the two bounds
    // settle every other case.
    void SolveNoRoot(Which which) {
        TScriptedModel m(which == Which::P ? Constant(NaN) : Constant(1), "Test model",
                         which == Which::P ? TModel_type::Fluid_Saturation : TModel_type::Mineral_Melt);
        Solve(which, m);
    }
};

TEST_F(AllSolversTest, ModelExceptionPassesThroughAndClearsTheFlag) {
    for (const SolverCase& c : Cases) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        TScriptedModel m(
            [&calls](double x) {
                if (++calls == 3) throw EModelError_GetT("model failed");
                return x - 0.55;
            },
            "Test model", TModel_type::S_Saturation);
        m.Flag_FindSolution = true;
        double x = 7;
        switch (c.which) {
            case Which::T: EXPECT_THROW(SolveTemperature("Fr", m, sample, 0.01, x, 0, 1), EModelError_GetT); break;
            case Which::P:
                EXPECT_THROW(SolveSaturationPressure(m, sample, 1000, 0.01, 0, 1, x, 1), EModelError_GetT);
                break;
            case Which::An: EXPECT_THROW(SolvePlagioclaseAn(m, sample, 1000, 0.01, 0, 1, x), EModelError_GetT); break;
        }
        EXPECT_EQ(m.trials.size(), 3u);
        EXPECT_FALSE(m.Flag_FindSolution);
    }
}

TEST_F(AllSolversTest, OutsideDeveloperModeNothingIsAsked) {
    for (const SolverCase& c : Cases) SolveNoRoot(c.which);
    // The pressure notice is a developer line; the other two are always written.
    EXPECT_EQ(rec.Calls(), (std::vector<TWindowLinkRecorder::TCall>{{Kind::LogLine, NoTAtMinimum},
                                                                    {Kind::LogLine, NoAn}}));
    EXPECT_FALSE(SolveT_Asked || SolveP_Asked || SolveAn_Asked);
}

TEST_F(AllSolversTest, IgnoreAsksOncePerSolverUntilTheDefaultsAreApplied) {
    DeveloperMode = true;
    for (const SolverCase& c : Cases) {
        SCOPED_TRACE(c.name);
        rec.Clear();
        SolveNoRoot(c.which);
        SolveNoRoot(c.which);
        EXPECT_TRUE(*c.asked);
        EXPECT_EQ(rec.Calls(), (std::vector<TWindowLinkRecorder::TCall>{{Kind::LogLine, c.notice},
                                                                        {Kind::Question, c.question},
                                                                        {Kind::LogLine, c.notice}}));
    }
    // Each solver asked its own question once.
    ClearSolverQuestions();
    for (const SolverCase& c : Cases) {
        SCOPED_TRACE(c.name);
        rec.Clear();
        SolveNoRoot(c.which);
        EXPECT_EQ(rec.Texts(Kind::Question), (std::vector<std::string>{c.question}));
    }
}

TEST_F(AllSolversTest, AbortEndsTheSampleAndAsksAgainNextTime) {
    DeveloperMode = true;
    rec.SetDefaultAnswer(TAbortIgnore::Abort);
    for (const SolverCase& c : Cases) {
        SCOPED_TRACE(c.name);
        rec.Clear();
        ErrorMessage.clear();
        for (int attempt = 0; attempt < 2; ++attempt) {
            TScriptedModel m(c.which == Which::P ? Constant(NaN) : Constant(1), "Test model",
                             c.which == Which::P ? TModel_type::Fluid_Saturation : TModel_type::Mineral_Melt);
            m.Error_Message = "kept";
            m.Flag_FindSolution = true;
            double x = 0;
            switch (c.which) {
                case Which::T: EXPECT_THROW(SolveTemperature("Fr", m, sample, 0, x, 100, 2500), FatalError); break;
                case Which::P:
                    EXPECT_THROW(SolveSaturationPressure(m, sample, 1000, 0, 0.9, 10005, x, 1), FatalError);
                    break;
                case Which::An: EXPECT_THROW(SolvePlagioclaseAn(m, sample, 1000, 0, 0, 1, x), FatalError); break;
            }
            EXPECT_FALSE(m.Flag_FindSolution);
            EXPECT_EQ(m.Error_Message, "kept");
        }
        EXPECT_EQ(ErrorMessage, "Aborted as requested");
        EXPECT_FALSE(*c.asked);
        EXPECT_EQ(rec.Calls(), (std::vector<TWindowLinkRecorder::TCall>{{Kind::LogLine, c.notice},
                                                                        {Kind::Question, c.question},
                                                                        {Kind::LogLine, c.notice},
                                                                        {Kind::Question, c.question}}));
    }
}


// A residual of the shape the solver may certify signs of:
// c - sum_j w_j exp(A_j / T + B_j), with its magnitude. It may claim the shape
// without having it, to show that the solver trusts only the claim.
class TExpSumModel : public TModel {
public:
    struct TTerm {
        double w, A, B;
    };
    double c = 1;
    std::vector<TTerm> terms;
    bool claim = true;
    int evaluations = 0;

    bool ResidualRisesWithT(const TAssemblage&, double) const override { return claim; }
    void Get_Temperature(const TAssemblage&, std::string_view, double& T) override {
        ++evaluations;
        double r = c, m = std::fabs(c);
        for (const TTerm& t : terms) {
            const double x = t.w * std::exp(t.A / T + t.B);
            r -= x;
            m += x;
        }
        ResidualMagnitude = m;
        T = r;
    }
};

// Solves one after another with the sign certificates on and off: the root
// and every answer must be the same bits, whatever the hint the earlier solves
// left (a root that stays, creeps, jumps, leaves the bracket or comes back),
// with whole or fractional bounds and with tolerances down to 0. Where the
// root has not moved, two evaluations answer the solve.
TEST_F(SolversTest, CertifiedSignsGiveThePlainSolveBitForBit) {
    struct Solve {
        double c, tolerance, Tlow, Thigh;
    };
    std::vector<Solve> solves;
    // An olivine-like pair of terms: the root near 1500 K for c = 2/3.
    double c = 2.0 / 3.0;
    for (int i = 0; i < 40; ++i) {
        c += (i % 7 == 3) ? 0.02 : (i % 5 == 1 ? -1e-7 : 3e-6);
        solves.push_back({c, 0.01, 100, 2500});
    }
    for (const double cc : {c, c, 2.0 / 3.0, 1e-9, 40.0, -1.0, 0.0, c, c})
        solves.push_back({cc, 0.001, 100, 2500});
    for (const double tol : {0.0, 1e-7, 0.01, 3.0}) solves.push_back({c, tol, 100, 2500});
    for (int i = 0; i < 6; ++i) solves.push_back({c + i * 1e-5, 0.01, 100.25, 2499.9});
    for (int i = 0; i < 4; ++i) solves.push_back({c + i * 1e-5, 0.001, 600, 2500});

    using Result = test::TSolveResult;
    const auto run = [&](bool on, int& evaluations, std::vector<int>* perSolve) {
        SetShortcutsOn(on);
        TExpSumModel m;
        m.terms = {{0.05, 6515.1, -4.3}, {0.08, 4896.7, -2.2}, {0.0, 9000, -1}};
        std::vector<Result> out;
        for (const Solve& s : solves) {
            m.c = s.c;
            m.Error_Message.clear();
            const int before = m.evaluations;
            const long notices = SolverNoticeCount();
            double T = -1;
            m.Flag_FindSolution = true;
            SolveTemperature("Fr", m, sample, s.tolerance, T, s.Tlow, s.Thigh);
            m.Flag_FindSolution = false;
            out.push_back({T, m.NoRootFound, m.Error_Message, SolverNoticeCount() - notices});
            if (perSolve) perSolve->push_back(m.evaluations - before);
        }
        evaluations = m.evaluations;
        return out;
    };
    int plainEvaluations = 0, certifiedEvaluations = 0;
    std::vector<int> perSolve;
    const std::vector<Result> plain = run(false, plainEvaluations, nullptr);
    const std::vector<Result> certified = run(true, certifiedEvaluations, &perSolve);
    test::ExpectSameSolves(plain, certified);
    // The root of solve 1 creeps 3e-6 from solve 0: the hint's last bracket holds it.
    EXPECT_LE(perSolve[1], 2);
    EXPECT_LT(certifiedEvaluations * 2, plainEvaluations);
}

// The pressure search of a fluid-saturation model that certifies the signs of
// a rising residual, ln P - c (not a number above a cut where there is one),
// against the plain search: the same pressure, notices and message, with
// roots that creep and jump, roots at either end and beyond, not a number
// above the root and below it, and tolerances from fine to coarse.
struct TLogResidual {
    double c = 0, cut = 1e300, Phigh = 10005;
    mutable int evaluations = 0;

    static double Plain(const void* self, double P) {
        const auto& r = *static_cast<const TLogResidual*>(self);
        ++r.evaluations;
        return P > r.cut ? NaN : std::log(P) - r.c;
    }
    // Every residual below a value under -1e-12 is negative; every one above a
    // value over 1e-12 positive, where none above is not a number.
    static double Certified(const void* self, double P, int& Sign) {
        const auto& r = *static_cast<const TLogResidual*>(self);
        const double f = Plain(self, P);
        Sign = f < -1e-12 ? -1 : (f > 1e-12 && r.cut >= r.Phigh ? 1 : 0);
        return f;
    }
};

TEST_F(SolversTest, CertifiedPressureSignsGiveThePlainSearchBitForBit) {
    struct Search {
        double root, cut, tolerance;
    };
    std::vector<Search> searches;
    for (int i = 0; i < 20; ++i) searches.push_back({2000 + (i % 3 == 2 ? 40.0 : 0.7) * i, 1e300, 0.2});
    for (int i = 0; i < 6; ++i) {
        searches.push_back({700.0 + i, 1e300, 0.2});
        searches.push_back({1900.0 - i, 1e300, 0.2});
    }
    const std::size_t near = searches.size();  // the searches so far have hints near their roots
    const std::size_t ends = searches.size();
    for (const double root : {0.95, 1.2, 0.5, 10004.9, 9999.0, 20000.0, 3000.0})
        searches.push_back({root, 1e300, 0.2});
    for (const double tol : {0.0, 0.01, 3.0, 5000.0}) searches.push_back({3000.5, 1e300, tol});
    const std::size_t cuts = searches.size();
    searches.push_back({500, 800, 0.2});   // not a number above the root
    searches.push_back({501, 800, 0.2});
    searches.push_back({5000, 3000, 0.2});  // nor below it: no root
    searches.push_back({5001, 1e300, 0.2});

    using Result = test::TSolveResult;
    const auto run = [&](bool on, int& nearEvaluations) {
        SetShortcutsOn(on);
        TScriptedModel m(Constant(0), "Test saturation", TModel_type::Fluid_Saturation);
        TLogResidual r;
        std::vector<Result> out;
        for (const Search& s : searches) {
            r.c = std::log(s.root);
            r.cut = s.cut;
            m.Error_Message.clear();
            const long notices = SolverNoticeCount();
            double P = -1;
            m.Flag_FindSolution = true;
            SolveSaturationPressure(m, sample, s.tolerance, 0.9, r.Phigh, P, &TLogResidual::Plain, &r,
                                    &TLogResidual::Certified);
            EXPECT_FALSE(m.Flag_FindSolution);
            out.push_back({P, false, m.Error_Message, SolverNoticeCount() - notices});
            if (out.size() == near) nearEvaluations = r.evaluations;
        }
        return out;
    };
    int plainEvaluations = 0, certifiedEvaluations = 0;
    const std::vector<Result> plain = run(false, plainEvaluations);
    const std::vector<Result> certified = run(true, certifiedEvaluations);
    test::ExpectSameSolves(plain, certified);
    EXPECT_LT(certifiedEvaluations * 2, plainEvaluations) << "with hints near the roots";
    // The searches are what they are meant to be.
    EXPECT_EQ(plain[ends + 2].T, 0.9) << "a positive residual at the lowest pressure";
    EXPECT_EQ(plain[ends + 5].T, 10005) << "a negative residual at the highest";
    EXPECT_NEAR(plain[cuts].T, 500, 0.2);
    EXPECT_EQ(plain[cuts + 2].T, 0.9) << "no root";
    EXPECT_EQ(plain[cuts + 2].notices, 1);
}

// The brackets found from what earlier calls kept against the halvings made
// from the bounds, bit for bit: for bounds without an exact grid (fractional,
// negative, whole but too fine for one), with tolerances from one halving to
// the most, over a walk of x that creeps, jumps, comes back, sits on the ends
// of the last bracket and just below them, and nears either bound; with the
// kept paths of more bound triples than are kept at once, and forgotten
// between analyses.
TEST(HintBrackets, ResumedHalvingsGiveTheBracketsOfTheWholeBisection) {
    using solver_detail::HalvingsTowards;
    using solver_detail::LastBracketTowards;
    using solver_detail::THintBracket;
    struct Bounds {
        double Tlow, Thigh, Tolerance;
    };
    const Bounds bounds[] = {
        {0.9, 10005, 0.03},         // a saturation-pressure bracket
        {0.9, 20005, 0.3},
        {373.15, 2273.15, 0.01},    // a temperature bracket in kelvin
        {-7.25, 3.5, 1e-9},
        {0, 1000, 1e-9},            // whole, but finer than the grid of 30 halvings
        {0.9, 10005, 0.0},          // every halving the search may make
        {0.9, 10005, 6000.0},       // one halving
    };
    std::mt19937_64 random(20261215);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    long checked = 0;
    const auto check = [&](const Bounds& b, double x) {
        if (!(x > b.Tlow && x < b.Thigh)) return THintBracket{};
        const THintBracket plain = HalvingsTowards(x, b.Tlow, b.Thigh, b.Tolerance);
        const THintBracket kept = LastBracketTowards(x, b.Tlow, b.Thigh, b.Tolerance);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(kept.lo), std::bit_cast<std::uint64_t>(plain.lo))
            << x << " in [" << b.Tlow << ", " << b.Thigh << "]";
        EXPECT_EQ(std::bit_cast<std::uint64_t>(kept.hi), std::bit_cast<std::uint64_t>(plain.hi)) << x;
        EXPECT_EQ(kept.Halvings, plain.Halvings) << x;
        ++checked;
        return plain;
    };
    for (int round = 0; round < 2; ++round) {
        for (const Bounds& b : bounds) {
            const double width = b.Thigh - b.Tlow;
            double x = b.Tlow + 0.37 * width;
            for (int i = 0; i < 300; ++i) {
                const THintBracket last = check(b, x);
                // The ends of the last bracket and the numbers just below them.
                for (const double e : {last.lo, last.hi, std::nextafter(last.lo, b.Tlow),
                                       std::nextafter(last.hi, b.Tlow)})
                    check(b, e);
                const double u = unit(random);
                if (i % 50 == 49)
                    x = b.Tlow + u * width;                             // far
                else if (i % 10 == 9)
                    x = i % 20 == 9 ? std::nextafter(b.Tlow, b.Thigh)  // at the bounds
                                    : std::nextafter(b.Thigh, b.Tlow);
                else
                    x += (u - 0.5) * width * std::ldexp(1.0, -(i % 30));  // near, nearer
                if (!(x > b.Tlow && x < b.Thigh)) x = b.Tlow + u * width;
            }
        }
        // Between analyses the kept paths are forgotten.
        ForgetShortcuts();
    }
    // Two bound triples in turn, with the same x.
    for (int i = 0; i < 50; ++i) {
        const double x = 100 + 0.1 * i;
        check(bounds[0], x);
        check(bounds[1], x);
    }
    EXPECT_GT(checked, 10000);
}

}  // namespace
}  // namespace klv
