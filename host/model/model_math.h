// Small pieces of arithmetic the host's models share.
#pragma once

#include <algorithm>
#include <cmath>

namespace gaugehost::model {

constexpr double kPi = 3.14159265358979323846;

// First-order approach of `value` to `target` with time constant tau.
inline double approach(double value, double target, double dt, double tau)
{
    double k = dt / tau;
    return value + (target - value) * (k > 1 ? 1 : k);
}

// Moves `value` toward `target` by at most rate * dt.
inline double move_toward(double value, double target, double rate, double dt)
{
    double d = rate * dt;
    if (value < target) return std::min(target, value + d);
    return std::max(target, value - d);
}

inline double wrap360(double angle)
{
    angle = std::fmod(angle, 360.0);
    return angle < 0 ? angle + 360.0 : angle;
}

}  // namespace gaugehost::model
