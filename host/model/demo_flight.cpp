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

// Take-off roll and rotation at about 100 kt; a climb at the climb speed
// (155 kt) and climb power, with a left turn at about the standard rate
// (3 deg/s) on the way, to about 5000 ft; level-off and acceleration to
// cruise (215 kt), a right turn at about the standard rate; a descent at
// 1500 ft/min and a level-off; an approach: slowing down level with the
// gear and flaps coming down, then descending at 600 ft/min at 105 kt.
constexpr FlightPoint kDemoFlight[] = {
    {0, 0, 0, 0, 1.0},          {18, 100, 0, 0, 1.0},      {26, 140, 1800, 0, 1.0},
    {34, 155, 2800, 0, 0.95},   {60, 155, 2800, 0, 0.95},  {64, 155, 2800, -23, 0.95},
    {90, 155, 2800, -23, 0.95}, {94, 155, 2800, 0, 0.95},  {135, 155, 2800, 0, 0.95},
    {143, 190, 0, 0, 0.7},      {160, 215, 0, 0, 0.7},     {164, 215, 0, 28, 0.7},
    {190, 215, 0, 28, 0.7},     {194, 215, 0, 0, 0.7},     {210, 215, 0, 0, 0.7},
    {216, 215, -1500, 0, 0.3},  {246, 205, -1500, 0, 0.3}, {252, 185, -300, 0, 0.5},
    {260, 180, 0, 0, 0.5},      {275, 160, 0, 0, 0.4},     {295, 130, 0, 0, 0.4},
    {310, 110, -300, 0, 0.4},   {320, 105, -600, 0, 0.4},  {350, 105, -600, 0, 0.4},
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
