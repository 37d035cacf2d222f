#include "needle_map.h"

#include <cmath>

namespace gaugehost {

double normalise_degrees(double a)
{
    double r = std::fmod(a, 360.0);
    if (r < 0) r += 360.0;
    if (r >= 360.0) r = 0.0;
    return r;
}

void store_row_angles(Point centre, NonlinearityRow* rows, uint32_t count)
{
    double previous = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Differences in double: pixel points far apart cannot overflow.
        double dx = double(rows[i].x) - centre.x;
        double dy = double(rows[i].y) - centre.y;
        double a = std::atan2(dy, dx) * 180.0 / M_PI;
        if (i > 0) {
            // Clockwise from the previous row: add the turn in [0, 360).
            a = previous + normalise_degrees(a - previous);
        }
        rows[i].angle = a;
        previous = a;
    }
}

std::optional<double> NeedleMap::first_angle() const
{
    if (count_ == 0 || !std::isfinite(rows_[0].angle)) return std::nullopt;
    return rows_[0].angle;
}

// The stored angles are module data and may have been overwritten: only a
// finite, moderate angle is a direction.
static std::optional<double> direction(double a)
{
    if (!std::isfinite(a) || std::fabs(a) > 1e12) return std::nullopt;
    return a;
}

std::optional<double> NeedleMap::angle(double value) const
{
    const size_t n = count_;
    if (n == 0 || std::isnan(value)) return std::nullopt;
    if (n == 1) return direction(rows_[0].angle);
    auto value_at = [&](size_t i) { return rows_[i].value; };

    // The segment that encloses the value, or the end segment nearest to it.
    // Tables run in ascending or descending value order.
    bool ascending = value_at(n - 1) >= value_at(0);
    auto before = [&](double a, double b) { return ascending ? a < b : a > b; };
    size_t seg = 0;
    if (!before(value, value_at(0))) {
        seg = n - 2;
        for (size_t i = 0; i + 1 < n; ++i) {
            if (!before(value_at(i + 1), value)) {
                seg = i;
                break;
            }
        }
    }
    double v0 = value_at(seg), v1 = value_at(seg + 1);
    double a0 = rows_[seg].angle, a1 = rows_[seg + 1].angle;
    if (value == v0 || v1 == v0) return direction(a0);
    if (value == v1) return direction(a1);
    // Far beyond the table the extension is no longer a direction.
    return direction(a0 + (value - v0) / (v1 - v0) * (a1 - a0));
}

double step_towards(double drawn, double target, double limit)
{
    double diff = normalise_degrees(target - drawn);
    if (diff > 180.0) diff -= 360.0;
    if (limit <= 0 || std::fabs(diff) <= limit) return target;
    return drawn + (diff > 0 ? limit : -limit);
}

}  // namespace gaugehost
