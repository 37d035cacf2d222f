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

// An angle in [0, 360): a tiny negative angle gives 0, not 360 (the sum
// rounds up to 360), and -0 gives 0.
inline double wrap360(double angle)
{
    angle = std::fmod(angle, 360.0);
    if (angle < 0) angle += 360.0;
    if (angle >= 360.0) angle = 0;
    return angle + 0.0;
}

// Full deflection of the inclinometer ball at this much sideways
// acceleration, in g.
constexpr double kBallFullScaleG = 0.2;

// The inclinometer ball (-127 to 127, right positive) for the sideways
// acceleration the airframe feels, in g: the ball swings opposite to it.
inline double ball_for_sideways_g(double sideways_g)
{
    return std::clamp(-sideways_g / kBallFullScaleG * 127, -127.0, 127.0);
}

}  // namespace gaugehost::model
