#pragma once
// Intervals, straight lines and polygons of the classification diagrams.
//
// Interval modes, with lo = min(a, b) and hi = max(a, b):
//   0 = [lo, hi], 1 = (lo, hi], 2 = [lo, hi), 3 = (lo, hi); any other mode
//   contains nothing.
// A straight line is a TXYPoint holding (slope, intercept).

#include <string>

#include "core/declarations.h"

namespace klv {

// True when x lies in the mode interval between a and b (either order).
// nearer := "first" when x is not farther from a than from b, else "second".
bool IsBetween(double x, double a, double b, std::string& nearer, int mode);

// The line through two points. A vertical pair gives slope and intercept
// +infinity and false.
bool LineThroughPoints(const TXYPoint& p1, const TXYPoint& p2, double& slope, double& intercept);

// The crossing point of two lines (slope, intercept); true when its x lies in
// the mode interval between a and b. Parallel lines give (+inf, +inf) and false.
bool LineIntersection(const TXYPoint& line1, const TXYPoint& line2, double a, double b, TXYPoint& point, int mode);

// Even-odd rule with a ray from the point towards +x, each edge's span taken
// half-open (lo, hi]: a point on a left edge counts as inside, on a right edge
// as outside. An empty polygon holds nothing.
bool PointInPolygon(const TXYPoint& point, const TPolygon& polygon);

}  // namespace klv
