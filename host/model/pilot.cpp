#include "pilot.h"

#include <algorithm>
#include <cmath>

namespace gaugehost {

namespace {

double clamp1(double v)
{
    return std::clamp(v, -1.0, 1.0);
}

// Difference of two headings, -180 to 180.
double heading_error(double want, double have)
{
    return std::remainder(want - have, 360.0);
}

}  // namespace

void Pilot::fly(const FlightTargets& t, const FlightState& s, Controls& c, double dt)
{
    if (!started_) {
        started_ = true;
        runway_heading_ = s.heading_deg;
        field_feet_ = s.pressure_altitude_ft;
        last_pitch_ = s.pitch_deg;
        last_bank_ = s.bank_deg;
    }
    since_change_ += dt;
    if (s.pitch_deg != last_pitch_ || s.bank_deg != last_bank_) {
        pitch_rate_ = (s.pitch_deg - last_pitch_) / since_change_;
        roll_rate_ = (s.bank_deg - last_bank_) / since_change_;
        last_pitch_ = s.pitch_deg;
        last_bank_ = s.bank_deg;
        since_change_ = 0;
    }
    c.propeller = 1.0;
    c.mixture = 1.0;
    if (!airborne_ && !s.on_ground && s.pressure_altitude_ft > field_feet_ + 50) airborne_ = true;

    if (!airborne_) {
        // Take-off roll: full power, the rudder on the runway heading, the
        // stick neutral until take-off speed, then a rotation.
        c.throttle = 1.0;
        c.rudder = clamp1(0.08 * heading_error(runway_heading_, s.heading_deg) - 0.05 * s.turn_rate_deg_s);
        c.aileron = clamp1(-0.05 * s.bank_deg);
        const double pitch_target = s.airspeed_kt >= kRotateKt ? 8.0 : s.pitch_deg;
        c.elevator = clamp1(0.1 * (pitch_target - s.pitch_deg) - 0.05 * pitch_rate_);
        return;
    }
    if (s.pressure_altitude_ft > field_feet_ + 300 && s.vertical_fpm > 0) c.gear_down = false;

    // The demo's targets were drawn for a lighter aircraft: this one flies
    // them with a margin above its stall, and never below the circuit
    // height on the way down.
    const double want_speed = std::max(t.airspeed_kt, kSafeSpeedKt);
    double want_climb = t.vertical_fpm;
    if (s.pressure_altitude_ft < field_feet_ + kFloorFeet) want_climb = std::max(want_climb, 0.0);

    // Vertical speed through the pitch, airspeed through the throttle.
    const double climb_error = want_climb - s.vertical_fpm;
    climb_integral_ = std::clamp(climb_integral_ + 0.0004 * climb_error * dt, -8.0, 8.0);
    const double pitch_target = std::clamp(4.0 + 0.003 * climb_error + climb_integral_, -10.0, 15.0);
    c.elevator = clamp1(0.06 * (pitch_target - s.pitch_deg) - 0.04 * pitch_rate_);
    // The trim takes the steady force off the stick.
    c.pitch_trim = clamp1(c.pitch_trim + 0.1 * c.elevator * dt);

    const double speed_error = want_speed - s.airspeed_kt;
    speed_integral_ = std::clamp(speed_integral_ + 0.002 * speed_error * dt, -0.5, 0.5);
    c.throttle = std::clamp(t.throttle + 0.03 * speed_error + speed_integral_, 0.05, 1.0);

    c.aileron = clamp1(0.03 * (t.bank_deg - s.bank_deg) - 0.02 * roll_rate_);
    // The ball tells which rudder: step on the ball.
    c.rudder = clamp1(0.8 * s.ball / 127);
}

}  // namespace gaugehost
