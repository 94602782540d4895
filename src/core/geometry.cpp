/*
 * Decides whether a point lies inside a closed polygon, building on small steps for intervals and
 * straight lines. The polygon test turns each edge into slope and intercept, crosses it with the
 * horizontal line through the point and flips its answer at each crossing to the right. No state
 * is kept between calls.
 */
#include "core/geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace klv {

namespace {

// Sorting the ends ties the open end of modes 1 and 2 to the smaller or larger value, not to a or
// b. When a equals b, only mode 0 can hold x.
bool InInterval(double x, double a, double b, int mode) {
    const double lo = std::min(a, b);
    const double hi = std::max(a, b);
    switch (mode) {
        case 0: return x >= lo && x <= hi;
        case 1: return x > lo && x <= hi;
        case 2: return x >= lo && x < hi;
        case 3: return x > lo && x < hi;
        default: return false;
    }
}

}  // namespace

bool IsBetween(double x, double a, double b, std::string& nearer, int mode) {
    nearer = std::fabs(b - x) >= std::fabs(a - x) ? "first" : "second";
    return InInterval(x, a, b, mode);
}

bool LineThroughPoints(const TXYPoint& p1, const TXYPoint& p2, double& slope, double& intercept) {
    if (p1.x == p2.x) {
        slope = std::numeric_limits<double>::infinity();
        intercept = std::numeric_limits<double>::infinity();
        return false;
    }
    slope = (p1.y - p2.y) / (p1.x - p2.x);
    intercept = p1.y - slope * p1.x;
    return true;
}

bool LineIntersection(const TXYPoint& line1, const TXYPoint& line2, double a, double b, TXYPoint& point, int mode) {
    if (line1.x == line2.x) {
        point = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
        return false;
    }
    const double x = (line2.y - line1.y) / (line1.x - line2.x);
    point = {x, line1.x * x + line1.y};
    return InInterval(x, a, b, mode);
}

bool PointInPolygon(const TXYPoint& point, const TPolygon& polygon) {
    bool inside = false;
    const std::size_t n = polygon.size();
    if (n == 0) return false;
    const TXYPoint horizontal{0.0, point.y};
    for (std::size_t i = 0; i < n; ++i) {
        const TXYPoint& p = polygon[i];
        const TXYPoint& q = polygon[(i + 1) % n];
        bool counts = false;
        double slope, intercept;
        if (LineThroughPoints(p, q, slope, intercept)) {
            TXYPoint crossing;
            // A horizontal edge has slope 0 like the ray, so it is refused as parallel and does
            // not count.
            if (LineIntersection(horizontal, TXYPoint{slope, intercept}, p.x, q.x, crossing, 1))
                counts = crossing.x > point.x;
        } else {
            counts = InInterval(point.y, p.y, q.y, 1) && p.x > point.x;
        }
        // For the square (0,0), (1,0), (1,1), (0,1) and the point (0.5, 0.5), only the edge at x =
        // 1 counts: one flip, inside.
        if (counts) inside = !inside;
    }
    return inside;
}

}  // namespace klv
