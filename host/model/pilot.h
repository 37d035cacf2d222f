// A pilot for the demo flight where the dynamics need one: JSBSim flies
// only what the controls ask of it, so the demo's targets (airspeed,
// vertical speed, bank) are flown with stick, rudder, throttle and
// propeller as a pilot flies them: the ground roll on the runway heading,
// the tail up, a rotation at take-off speed with take-off flap, gear and
// flaps up once climbing; climbs at climb power holding the climb speed,
// level flight holding its height and heading, turns coordinated with the
// rudder, power set by phase with the levers in the right order; an
// approach with the gear and flaps down.
#pragma once

#include "flight_dynamics.h"

namespace gaugehost {

class Pilot {
public:
    // The take-off: the tail comes up at kTailUpKt to kTailUpPitch, and the
    // aircraft is rotated at kRotateKt to kRotatePitch, above its attitude
    // on three wheels (10.8 deg), so that it flies off.
    static constexpr double kTailUpKt = 60;
    static constexpr double kTailUpPitch = 5;
    static constexpr double kRotateKt = 85;
    static constexpr double kRotatePitch = 12;
    // Take-off flap (15 of 45 deg), up with the gear once climbing safely.
    static constexpr double kTakeoffFlaps = 1.0 / 3;
    static constexpr double kFlapsUpKt = 130;
    static constexpr double kSafeSpeedKt = 150;  // half again the clean stall
    // The approach (a profile speed under kSafeSpeedKt): gear down below its
    // limit speed, take-off flap and then full flap as the speed comes off,
    // never slower than 1.3 times the stall with gear and flaps down (78 kt).
    static constexpr double kGearDownKt = 150;
    static constexpr double kApproachFlapsKt = 140;
    static constexpr double kLandingFlapsKt = 120;
    static constexpr double kApproachSpeedKt = 102;
    // The attitude the approach's speed hold starts from.
    static constexpr double kApproachPitch = 4;
    static constexpr double kFloorFeet = 800;  // above the field
    // The climb: the pitch it starts from while it holds the climb speed.
    static constexpr double kClimbPitch = 10;
    // Speed by pitch (the climb and the approach): degrees of pitch per
    // knot too slow, how fast the held pitch learns (degrees per knot-second)
    // and how far it may move from where it started.
    static constexpr double kSpeedPitchGain = 0.3;
    static constexpr double kSpeedPitchIntegral = 0.01;
    static constexpr double kSpeedPitchTrim = 6;
    // Rudder per full deflection of the ball: the ball stops at 0.2 g, so
    // 0.2 is one fifth of full rudder at 0.2 g sideways (at kReferenceKt).
    static constexpr double kBallRudder = 0.2;
    // The speed at which the gains are as written.
    static constexpr double kReferenceKt = 150;
    // Power by phase. The propeller lever sets the governed RPM (1800 at 0
    // to 3000 at 1): take-off and climb 3000, cruise and descent 2400.
    // The throttle: through the take-off gate for take-off, just below it
    // for the climb (about 61 inHg), and in cruise and descent about what
    // holds the speed, adjusted from there.
    static constexpr double kClimbPropeller = 1.0;
    static constexpr double kCruisePropeller = 0.5;
    static constexpr double kClimbThrottle = 0.95;
    static constexpr double kCruiseThrottle = 0.6;
    static constexpr double kCruiseThrottleMax = 0.8;  // about 48 inHg: cruise power at 2400 RPM
    static constexpr double kDescentThrottle = 0.3;
    static constexpr double kApproachThrottle = 0.35;
    // Airborne the throttle comes back no further than about 14 inHg at
    // 2400 RPM: a pilot slows down with some power on.
    static constexpr double kLeastFlightThrottle = 0.35;

    // One look at the instruments and one move of the controls.
    void fly(const FlightTargets& targets, const FlightState& state, Controls& controls, double dt);

private:
    enum class Phase { takeoff, climb, cruise, descent, approach };
    static Phase phase_of(const FlightTargets& targets);
    // speed_error: knots too slow; climb_error: feet per minute too low.
    void set_power(Phase phase, double speed_error, double climb_error, Controls& controls, double dt);
    // The bank that brings the aircraft onto a heading and holds it there.
    static double wings_on_heading(double heading, const FlightState& state);
    // The pitch that holds a speed about `base_pitch` (speed_error: knots
    // too slow), with `integral` the pitch learnt so far; within
    // lowest..highest.
    static double pitch_for_speed(double base_pitch, double speed_error, double& integral, double dt,
                                  double lowest, double highest);
    // The aileron that holds a bank (right wing down positive).
    double hold_bank(double want_bank, const FlightState& state, double authority, double dt);

    bool started_ = false;
    bool airborne_ = false;
    double runway_heading_ = 0;
    double field_feet_ = 0;
    double heading_ = -1;     // the heading straight flight holds; -1 in a turn
    double level_feet_ = -1;  // the height level flight holds; -1 while not level
    double level_for_ = 0;    // seconds since the profile levelled the wings
    double climb_integral_ = 0;
    double roll_integral_ = 0;
    double vertical_integral_ = 0;
    double speed_integral_ = 0;
    bool approaching_ = false;
    double approach_integral_ = 0;
    double power_integral_ = 0;
    // The instruments change once per host update: rates come from the
    // latest change and the time it took.
    double last_pitch_ = 0, last_bank_ = 0, since_change_ = 0;
    double pitch_rate_ = 0, roll_rate_ = 0;
};

}  // namespace gaugehost
