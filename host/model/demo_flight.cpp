#include "demo_flight.h"

#include <cstddef>

namespace gaugehost {

namespace {

// One point of the demo flight: from the previous point the targets move
// linearly to these values (bank eased, so the rolls look like rolls).
struct FlightPoint {
    double time;      // seconds from the start of the demo flight
    double airspeed;  // knots indicated
    double vertical;  // feet per minute
    double bank;      // degrees, right wing down positive
    double throttle;  // lever fraction, when the demo works the levers itself
};

// Take-off roll, climb with a left turn, cruise with a right turn, descent,
// level-off.
constexpr FlightPoint kDemoFlight[] = {
    {0, 0, 0, 0, 1.0},         {16, 80, 0, 0, 1.0},       {19, 90, 1500, 0, 1.0},   {32, 105, 2000, 0, 1.0},
    {36, 110, 2000, -25, 0.9}, {50, 115, 1800, -25, 0.9}, {54, 125, 1200, 0, 0.9},  {64, 165, 0, 0, 0.7},
    {72, 175, 0, 0, 0.7},      {76, 175, 0, 30, 0.7},     {90, 175, 0, 30, 0.7},    {94, 175, 0, 0, 0.7},
    {100, 165, -1500, 0, 0.3}, {118, 150, -1500, 0, 0.3}, {124, 120, -400, 0, 0.4}, {132, 110, 0, 0, 0.5},
};
constexpr size_t kPoints = sizeof kDemoFlight / sizeof kDemoFlight[0];

FlightTargets targets_of(const FlightPoint& p)
{
    return {p.airspeed, p.vertical, p.bank, p.throttle};
}

}  // namespace

FlightTargets demo_flight_targets(double t)
{
    if (t <= kDemoFlight[0].time) return targets_of(kDemoFlight[0]);
    for (size_t i = 1; i < kPoints; ++i) {
        const FlightPoint& a = kDemoFlight[i - 1];
        const FlightPoint& b = kDemoFlight[i];
        if (t > b.time) continue;
        double f = (t - a.time) / (b.time - a.time);
        double eased = f * f * (3 - 2 * f);
        return {a.airspeed + (b.airspeed - a.airspeed) * f, a.vertical + (b.vertical - a.vertical) * f,
                a.bank + (b.bank - a.bank) * eased, a.throttle + (b.throttle - a.throttle) * f};
    }
    return targets_of(kDemoFlight[kPoints - 1]);
}

double demo_flight_length()
{
    return kDemoFlight[kPoints - 1].time;
}

}  // namespace gaugehost
