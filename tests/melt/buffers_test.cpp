#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/model_registry.h"
#include "program/model_registry.h"
#include "models/melt/buffers.h"

using namespace klv;

namespace {

constexpr double T1200 = 1473.15;

class BufferSet : public ::testing::Test {
protected:
    void SetUp() override { CreateModelRegistry(); }
    void TearDown() override { FreeModelRegistry(); }

    static const TBufferModel& Buffer(const std::string& name) {
        const TBufferModel* b = FindBuffer(name);
        if (!b) throw std::runtime_error("no buffer " + name);
        return *b;
    }
};

}  // namespace

TEST_F(BufferSet, NineBuffersKeyedByNameInDialogOrder) {
    const std::vector<std::string> names{"Ni-NiO", "QFM", "WM", "Fe-W", "Fe-W_H21", "MH", "Co-CoO", "Fe3=0", "QFFe"};
    const std::vector<std::string> shorts{"NNO", "QFM", "WM ", "FeW", "FeW_H21", "MH ", "CC ", "Fe3", "QFF"};
    ASSERT_EQ(BufferModels->count(), 9);
    for (int i = 0; i < 9; ++i) {
        const TBaseModel* m = BufferModels->getItemByIndex(i);
        EXPECT_EQ(m->name, names[i]);
        EXPECT_EQ(BufferModels->keyAt(i), names[i]);
        EXPECT_EQ(m->nameShort, shorts[i]);
        EXPECT_EQ(m->inUseDefault, names[i] == "QFM") << names[i];
        EXPECT_NE(dynamic_cast<const TBufferModel*>(m), nullptr);
    }
    // Keys ignore letter case; a name no buffer has (a misspelt one from an old
    // file) finds nothing.
    EXPECT_EQ(FindBuffer("qfm"), &Buffer("QFM"));
    EXPECT_EQ(FindBuffer("QFM "), nullptr);
    EXPECT_EQ(FindBuffer("NNO"), nullptr);
}

TEST(Buffers, NotFoundBeforeTheSetsExist) {
    FreeModelRegistry();
    EXPECT_EQ(FindBuffer("QFM"), nullptr);
}

// Worked values at 1200 degrees C.
TEST_F(BufferSet, WorkedValues) {
    struct Case {
        const char* name;
        double P, expected;
    } cases[] = {
        {"QFM", 1.0, -8.3008},      {"QFM", 5000.0, -7.9275},       {"Ni-NiO", 1.0, -7.5629},
        {"Fe3=0", 1.0, -33.0470},   {"Fe3=0", 20000.0, -33.0470},   {"Fe-W_H21", 1.0, -11.9551},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Buffer(c.name).getLgfO2FromBuffer(0.0, T1200, c.P), c.expected, 5e-5) << c.name << " " << c.P;
}

// Every three-coefficient buffer against its decimal-log form A/T + B + C(P - 1)/T
// (coefficients rounded as quoted, so the agreement is to a few thousandths).
TEST_F(BufferSet, ThreeCoefficientBuffersMatchTheirDecimalForm) {
    struct Case {
        const char* name;
        double A, B, C;
    } cases[] = {
        {"Ni-NiO", -24930, 9.36, 0.046},     {"QFM", -25096.3, 8.735, 0.110},  {"WM", -32807, 13.012, 0.083},
        {"Fe-W", -27489, 6.702, 0.055},      {"MH", -25700.6, 14.558, 0.019},  {"Co-CoO", -24332.6, 7.295, 0.052},
        {"Fe3=0", -39086.503, -6.5144, 0.0}, {"QFFe", -29520.8, 7.492, 0.050},
    };
    for (const Case& c : cases)
        for (double T : {1073.15, 1473.15, 1873.15})
            for (double P : {1.0, 3000.0}) {
                const double expected = c.A / T + c.B + c.C * (P - 1.0) / T;
                EXPECT_NEAR(Buffer(c.name).getLgfO2FromBuffer(0.0, T, P), expected, 0.02) << c.name;
            }
}

TEST_F(BufferSet, PressureTermIsMeasuredFromOneBar) {
    // At exactly 1 bar the pressure term vanishes: lg fO2 = (a/T + b)/ln 10.
    const TBufferModel& qfm = Buffer("QFM");
    EXPECT_NEAR(qfm.getLgfO2FromBuffer(0.0, T1200, 1.0),
                (-57786.36627 / T1200 + 20.11308079) / std::log(10.0), 1e-12);
    // Below 1 bar it is negative for every buffer with a positive pressure coefficient.
    for (const char* name : {"Ni-NiO", "QFM", "WM", "Fe-W", "MH", "Co-CoO", "QFFe"})
        EXPECT_LT(Buffer(name).getLgfO2FromBuffer(0.0, T1200, 0.5), Buffer(name).getLgfO2FromBuffer(0.0, T1200, 1.0))
            << name;
}

TEST_F(BufferSet, OffsetIsAddedInLogUnits) {
    for (int i = 0; i < BufferModels->count(); ++i) {
        const auto* b = dynamic_cast<const TBufferModel*>(BufferModels->getItemByIndex(i));
        for (double shift : {-2.0, 0.5, 3.0}) {
            const double base = b->getLgfO2FromBuffer(0.0, 1373.15, 2000.0);
            EXPECT_NEAR(b->getLgfO2FromBuffer(shift, 1373.15, 2000.0) - base, shift, 1e-12) << b->name;
        }
    }
}

// The iron-wustite polynomial changes its coefficient set at the boundary
// pressure T0 + T1 T + T2 T^2 (GPa); at the boundary itself the second set holds.
TEST_F(BufferSet, IronWustiteSwitchesCoefficientSetAtTheBoundary) {
    const TBufferModel& iw = Buffer("Fe-W_H21");
    auto set = [](int which, double T, double Pbar) {
        const double Pg = Pbar / 10000.0;
        double A, B, C, D;
        if (which == 1) {
            A = 6.8448644 + 0.1175691 * Pg + 0.001143873 * Pg * Pg;
            B = 0.0005791364 - 0.0002891434 * Pg - 2.737171e-07 * Pg * Pg;
            C = -7.971469e-05 + 3.198005e-05 * Pg + 1.059554e-10 * std::pow(Pg, 3) + 2.014461e-07 * std::pow(Pg, 4);
            D = -27690.02 + 528.5977 * Pg - 2.919275 * Pg * Pg;
        } else {
            A = 8.463095 - 0.003000307 * Pg + 7.213445e-05 * Pg * Pg;
            B = 0.001148738 - 9.352312e-05 * Pg + 5.161592e-07 * Pg * Pg;
            C = -0.0007448624 - 6.329325e-06 * Pg - 1.407339e-10 * std::pow(Pg, 3) + 0.0001830014 * std::pow(Pg, 4);
            D = -27820.82 + 528.5977 * Pg - 0.8473231 * Pg * Pg;
        }
        return A + (B + C * std::log(T)) * T + D / T;
    };
    auto boundaryBar = [](double T) { return (-18.6393 + 0.0435906 * T - 5.06049e-06 * T * T) * 10000.0; };

    // At 1200 degrees C the boundary lies near 34.59 GPa.
    EXPECT_NEAR(boundaryBar(T1200) / 10000.0, 34.594, 0.001);
    EXPECT_NEAR(iw.getLgfO2FromBuffer(0.0, T1200, 340000.0), set(1, T1200, 340000.0), 1e-9);
    EXPECT_NEAR(iw.getLgfO2FromBuffer(0.0, T1200, 350000.0), set(2, T1200, 350000.0), 1e-9);

    // A boundary pressure that is exactly representable: T = 1000 K.
    const double Pb = boundaryBar(1000.0);
    ASSERT_EQ(Pb / 10000.0, -18.6393 + 0.0435906 * 1000.0 - 5.06049e-06 * 1000.0 * 1000.0);
    EXPECT_NEAR(iw.getLgfO2FromBuffer(0.0, 1000.0, Pb), set(2, 1000.0, Pb), 1e-9);

    // Below about 451.2 K the boundary is negative: the second set at every pressure.
    EXPECT_LT(boundaryBar(451.0), 0.0);
    EXPECT_GT(boundaryBar(451.5), 0.0);
    EXPECT_NEAR(iw.getLgfO2FromBuffer(0.0, 400.0, 1.0), set(2, 400.0, 1.0), 1e-9);
    // The coefficients are already decimal-log: the offset adds directly.
    EXPECT_NEAR(iw.getLgfO2FromBuffer(1.5, T1200, 1.0) - iw.getLgfO2FromBuffer(0.0, T1200, 1.0), 1.5, 1e-12);
}

// The buffers check nothing: a zero temperature gives a non-finite value, not a crash.
TEST_F(BufferSet, ZeroTemperatureGivesNonFiniteValue) {
    for (int i = 0; i < BufferModels->count(); ++i) {
        const auto* b = dynamic_cast<const TBufferModel*>(BufferModels->getItemByIndex(i));
        EXPECT_FALSE(std::isfinite(b->getLgfO2FromBuffer(0.0, 0.0, 1.0))) << b->name;
    }
}
