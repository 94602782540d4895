/*
 * Checks the plane-geometry helpers on small numbers and shapes that can be worked out by hand.
 * The line and interval functions return a bool and deliver further results through reference
 * arguments, so the tests look at both. Vertical and parallel lines come back as false with
 * infinite results.
 */
#include "core/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace klv {
namespace {

TEST(IsBetween, ModesBoundsInEitherOrderAndNearer) {
    struct Case {
        double x, a, b;
        int mode;
        bool inside;
    };
    // Mode 0 includes both bounds, 1 only the first one passed, 2 only the second and 3 neither.
    // First and second follow the argument order, not the size. Another mode, or NaN, gives false
    // even for a value between the bounds.
    const Case cases[] = {
        {5, 10, 5, 0, true},  {5, 10, 5, 1, false}, {5, 10, 5, 2, true},  {5, 10, 5, 3, false},
        {10, 10, 5, 0, true}, {10, 10, 5, 1, true}, {10, 10, 5, 2, false}, {10, 10, 5, 3, false},
        {7, 5, 10, 3, true},  {7, 5, 10, 4, false}, {7, 5, 10, -1, false}, {11, 5, 10, 0, false},
        {NAN, 5, 10, 0, false},
    };
    std::string nearer;
    for (const Case& c : cases)
        EXPECT_EQ(IsBetween(c.x, c.a, c.b, nearer, c.mode), c.inside) << c.x << " " << c.a << " " << c.b << " " << c.mode;
    // 6 lies 4 from the first bound and 1 from the second.
    IsBetween(6, 10, 5, nearer, 0);
    EXPECT_EQ(nearer, "second");
    IsBetween(9, 10, 5, nearer, 0);
    EXPECT_EQ(nearer, "first");
    IsBetween(7.5, 10, 5, nearer, 0);  // equally far: "first"
    EXPECT_EQ(nearer, "first");
}

TEST(LineThroughPoints, SlopeInterceptAndVertical) {
    double slope = 0, intercept = 0;
    // The slope is (7 - 3) / (3 - 1) = 2 and the intercept 3 - 2 x 1 = 1.
    EXPECT_TRUE(LineThroughPoints({1, 3}, {3, 7}, slope, intercept));
    EXPECT_EQ(slope, 2);
    EXPECT_EQ(intercept, 1);
    EXPECT_FALSE(LineThroughPoints({2, 0}, {2, 5}, slope, intercept));
    EXPECT_TRUE(std::isinf(slope) && slope > 0);
    EXPECT_TRUE(std::isinf(intercept) && intercept > 0);
}

TEST(LineIntersection, CrossingAndModesAndParallel) {
    const TXYPoint xAxis{0, 0};
    const TXYPoint diagonal{1, -1};  // y = x - 1
    // A line is passed as a point with its slope in x and its intercept in y. The lines cross at x
    // = 1, right on a bound of the range 1 to 2, so the mode decides the result. The crossing
    // point is delivered even when the result is false.
    const bool expected[] = {true, false, true, false};
    for (int mode = 0; mode < 4; ++mode) {
        TXYPoint p;
        EXPECT_EQ(LineIntersection(xAxis, diagonal, 1, 2, p, mode), expected[mode]) << mode;
        EXPECT_EQ(p.x, 1);
        EXPECT_EQ(p.y, 0);
    }
    TXYPoint p;
    EXPECT_FALSE(LineIntersection({2, 1}, {2, 5}, -100, 100, p, 0));
    EXPECT_TRUE(std::isinf(p.x) && std::isinf(p.y));
}

TEST(PointInPolygon, UnitSquareEdgesAndOutside) {
    const TPolygon square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    EXPECT_TRUE(PointInPolygon({0.5, 0.5}, square));
    // With one side counted and the other not, a point on the edge between two adjoining squares
    // belongs to just one of them.
    EXPECT_TRUE(PointInPolygon({0, 0.5}, square));   // left edge: inside
    EXPECT_FALSE(PointInPolygon({1, 0.5}, square));  // right edge: outside
    EXPECT_FALSE(PointInPolygon({1.5, 0.5}, square));
    EXPECT_FALSE(PointInPolygon({-0.5, 0.5}, square));
    EXPECT_FALSE(PointInPolygon({0.5, 1.5}, square));
    EXPECT_FALSE(PointInPolygon({0.5, 0.5}, TPolygon{}));
    EXPECT_FALSE(PointInPolygon({0.5, 0.5}, TPolygon{{0.5, 0.5}}));
}

TEST(PointInPolygon, SlantedEdgesAndAConcaveShape) {
    // A triangle and an L-shape (concave corner at (1, 1)).
    const TPolygon triangle{{0, 0}, {4, 0}, {2, 4}};
    EXPECT_TRUE(PointInPolygon({2, 1}, triangle));
    // At y = 3.9 the triangle spans only x = 1.95 to 2.05.
    EXPECT_TRUE(PointInPolygon({2, 3.9}, triangle));
    EXPECT_FALSE(PointInPolygon({0.5, 3}, triangle));
    EXPECT_FALSE(PointInPolygon({3.5, 3}, triangle));
    const TPolygon ell{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
    EXPECT_TRUE(PointInPolygon({0.5, 1.5}, ell));
    EXPECT_TRUE(PointInPolygon({1.5, 0.5}, ell));
    // Inside the bounding box but in the notch of the L.
    EXPECT_FALSE(PointInPolygon({1.5, 1.5}, ell));
}

}  // namespace
}  // namespace klv
