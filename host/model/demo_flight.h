// The scripted demo flight: take-off roll, climb with a left turn, cruise
// with a right turn, descent and level-off, as targets over time that the
// pilot (or a model that follows targets itself) flies.
#pragma once

#include "flight_dynamics.h"

namespace gaugehost {

// The targets at `seconds` from the start of the demo flight; its last
// point's after its end.
FlightTargets demo_flight_targets(double seconds);
// How long the demo flight is, seconds.
double demo_flight_length();

}  // namespace gaugehost
