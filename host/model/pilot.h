// A pilot for the demo flight where the dynamics need one: JSBSim flies
// only what the controls ask of it, so the demo's targets (airspeed,
// vertical speed, bank) are flown with stick, rudder and throttle. Ground
// roll with the rudder holding the heading, rotation at take-off speed,
// gear up once climbing, then climbs, turns and descents as the targets say.
#pragma once

#include "flight_dynamics.h"

namespace gaugehost {

class Pilot {
public:
    static constexpr double kRotateKt = 110;
    static constexpr double kSafeSpeedKt = 150;  // half again the clean stall
    static constexpr double kFloorFeet = 800;    // above the field

    // One look at the instruments and one move of the controls.
    void fly(const FlightTargets& targets, const FlightState& state, Controls& controls, double dt);

private:
    bool started_ = false;
    bool airborne_ = false;
    double runway_heading_ = 0;
    double field_feet_ = 0;
    double climb_integral_ = 0;
    double speed_integral_ = 0;
    // The instruments change once per host update: rates come from the
    // latest change and the time it took.
    double last_pitch_ = 0, last_bank_ = 0, since_change_ = 0;
    double pitch_rate_ = 0, roll_rate_ = 0;
};

}  // namespace gaugehost
