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

Pilot::Phase Pilot::phase_of(const FlightTargets& t)
{
    if (t.vertical_fpm > 500) return Phase::climb;
    if (t.airspeed_kt > 0 && t.airspeed_kt < kSafeSpeedKt) return Phase::approach;
    if (t.vertical_fpm < -500) return Phase::descent;
    return Phase::cruise;
}

void Pilot::set_power(Phase phase, double speed_error, double climb_error, Controls& c, double dt)
{
    // The power for the phase: propeller lever (the governed RPM) and the
    // throttle's limit. In cruise and descent the throttle holds the speed
    // below that limit.
    double propeller = 1.0, throttle = 1.0;
    switch (phase) {
        case Phase::takeoff:
            break;
        case Phase::climb:
            propeller = kClimbPropeller;
            throttle = kClimbThrottle;
            break;
        case Phase::cruise:
        case Phase::descent: {
            propeller = kCruisePropeller;
            // Speed through the throttle, slowly, with an integral that
            // takes the steady error out.
            speed_integral_ = std::clamp(speed_integral_ + 0.002 * speed_error * dt, -0.3, 0.3);
            const double base = phase == Phase::cruise ? kCruiseThrottle : kDescentThrottle;
            throttle = std::clamp(base + 0.02 * speed_error + speed_integral_, kLeastFlightThrottle,
                                  kCruiseThrottleMax);
            break;
        }
        case Phase::approach:
            // The propeller in fine pitch, ready for full power should the
            // pilot go around; the throttle sets the rate of descent (the
            // pitch holds the speed).
            propeller = kClimbPropeller;
            power_integral_ = std::clamp(power_integral_ + 0.00003 * climb_error * dt, -0.4, 0.4);
            throttle = std::clamp(kApproachThrottle + 0.00012 * climb_error + power_integral_,
                                  kLeastFlightThrottle, kClimbThrottle);
            break;
    }
    // Manifold pressure comes off before the RPM, and the RPM goes up
    // before the manifold pressure: the lever that would load the engine
    // waits for the other to arrive.
    const double lever_rate = 0.25;  // full travel in four seconds
    if (propeller < c.propeller) {
        if (std::fabs(c.throttle - throttle) < 0.02)
            c.propeller = std::max(propeller, c.propeller - lever_rate * dt);
    } else {
        c.propeller = std::min(propeller, c.propeller + lever_rate * dt);
    }
    if (throttle > c.throttle && c.propeller < propeller - 1e-9) return;  // RPM first
    c.throttle = throttle > c.throttle ? std::min(throttle, c.throttle + lever_rate * dt)
                                       : std::max(throttle, c.throttle - lever_rate * dt);
}

double Pilot::wings_on_heading(double heading, const FlightState& s)
{
    return std::clamp(2.5 * heading_error(heading, s.heading_deg), -10.0, 10.0);
}

double Pilot::hold_bank(double want_bank, const FlightState& s, double authority, double dt)
{
    // The propeller's torque and the rigging leave a steady rolling moment
    // that changes with power and speed: an integral (the pilot's steady
    // hand on the stick) takes it out, slowly enough not to swing the wings.
    const double bank_error = want_bank - s.bank_deg;
    roll_integral_ = std::clamp(roll_integral_ + 0.004 * bank_error * dt, -0.2, 0.2);
    return clamp1(authority * (0.03 * bank_error - 0.02 * roll_rate_) + roll_integral_);
}

double Pilot::pitch_for_speed(double base_pitch, double speed_error, double& integral, double dt,
                              double lowest, double highest)
{
    integral =
        std::clamp(integral - kSpeedPitchIntegral * speed_error * dt, -kSpeedPitchTrim, kSpeedPitchTrim);
    return std::clamp(base_pitch - kSpeedPitchGain * speed_error + integral, lowest, highest);
}

void Pilot::fly(const FlightTargets& t, const FlightState& s, Controls& c, double dt)
{
    if (!started_) {
        started_ = true;
        runway_heading_ = s.heading_deg;
        field_feet_ = s.pressure_altitude_ft;
        last_pitch_ = s.pitch_deg;
        last_bank_ = s.bank_deg;
        c.propeller = 1.0;
    }
    since_change_ += dt;
    if (s.pitch_deg != last_pitch_ || s.bank_deg != last_bank_) {
        pitch_rate_ = (s.pitch_deg - last_pitch_) / since_change_;
        roll_rate_ = (s.bank_deg - last_bank_) / since_change_;
        last_pitch_ = s.pitch_deg;
        last_bank_ = s.bank_deg;
        since_change_ = 0;
    }
    c.mixture = 1.0;
    if (!airborne_ && !s.on_ground && s.pressure_altitude_ft > field_feet_ + 50) airborne_ = true;

    // The controls bite harder the faster the aircraft goes (with the
    // dynamic pressure): the gains are the pilot's at kReferenceKt, eased
    // off above it and firmed up below it.
    const double reference = kReferenceKt / std::max(s.airspeed_kt, 60.0);
    const double authority = std::clamp(reference * reference, 0.2, 2.0);
    // The inclinometer says which rudder: step on the ball. The ball is at
    // its stop at 0.2 g and the instruments are an update old, so a gentle
    // gain: a stronger one swings the nose from side to side.
    const double ball_rudder = kBallRudder * std::min(authority, 1.0) * s.ball / 127;

    if (!airborne_) {
        // Take-off roll: full power, the rudder on the runway heading, the
        // tail raised at kTailUpKt, the aircraft rotated at kRotateKt to the
        // climbing attitude.
        set_power(Phase::takeoff, 0, 0, c, dt);
        c.flaps = kTakeoffFlaps;
        // On the runway the rudder keeps the heading; off it the controls
        // work as in flight (the wings on the heading, the rudder on the
        // ball), so that nothing jumps when the climb begins.
        if (s.on_ground) {
            c.rudder =
                clamp1(0.08 * heading_error(runway_heading_, s.heading_deg) - 0.05 * s.turn_rate_deg_s);
            c.aileron = clamp1(-0.05 * s.bank_deg);
        } else {
            c.rudder = clamp1(ball_rudder);
            c.aileron = hold_bank(wings_on_heading(runway_heading_, s), s, authority, dt);
        }
        const double pitch_target = s.airspeed_kt >= kRotateKt   ? kRotatePitch
                                    : s.airspeed_kt >= kTailUpKt ? kTailUpPitch
                                                                 : s.pitch_deg;
        c.elevator = clamp1(0.25 * (pitch_target - s.pitch_deg) - 0.08 * pitch_rate_);
        heading_ = runway_heading_;
        return;
    }
    const Phase phase = phase_of(t);
    if (phase == Phase::approach) {
        if (s.airspeed_kt < kGearDownKt) c.gear_down = true;
        if (s.airspeed_kt < kApproachFlapsKt && c.gear_down) c.flaps = std::max(c.flaps, kTakeoffFlaps);
        if (s.airspeed_kt < kLandingFlapsKt && c.gear_down) c.flaps = 1.0;
    } else if (s.pressure_altitude_ft > field_feet_ + 300 && s.vertical_fpm > 0) {
        c.gear_down = false;
        if (s.airspeed_kt > kFlapsUpKt) c.flaps = 0;
    }

    const double want_speed =
        std::max(t.airspeed_kt, phase == Phase::approach ? kApproachSpeedKt : kSafeSpeedKt);
    const double speed_error = want_speed - s.airspeed_kt;

    // The height to hold: taken when the aircraft levels off.
    const bool level =
        phase == Phase::cruise || (phase == Phase::approach && std::fabs(t.vertical_fpm) < 500);
    if (!level) {
        level_feet_ = -1;
    } else if (level_feet_ < 0 && std::fabs(s.vertical_fpm) < 500) {
        level_feet_ = s.pressure_altitude_ft;
    }
    double want_climb = t.vertical_fpm;
    if (level)
        want_climb =
            level_feet_ < 0 ? 0 : std::clamp(3.0 * (level_feet_ - s.pressure_altitude_ft), -1000.0, 1000.0);
    if (s.pressure_altitude_ft < field_feet_ + kFloorFeet) want_climb = std::max(want_climb, 0.0);
    const double climb_error = want_climb - s.vertical_fpm;
    // The approach takes over from the attitude and power the aircraft
    // has, so that nothing jumps as it begins.
    if (phase == Phase::approach && !approaching_) {
        approaching_ = true;
        approach_integral_ = s.pitch_deg - kApproachPitch + kSpeedPitchGain * speed_error;
        power_integral_ = c.throttle - kApproachThrottle - 0.00012 * climb_error;
    }
    set_power(phase, speed_error, climb_error, c, dt);

    // In the climb the pitch holds the climb speed (the climb rate is what
    // the power gives), and so it does on the approach (where the power
    // sets the rate of descent); otherwise it holds the vertical speed.
    double pitch_target;
    if (phase == Phase::approach) {
        pitch_target = pitch_for_speed(kApproachPitch, speed_error, approach_integral_, dt, -5.0, 12.0);
    } else if (phase == Phase::climb) {
        pitch_target = pitch_for_speed(kClimbPitch, speed_error, climb_integral_, dt, 0.0, 18.0);
        // Near the ground the nose stays up while the speed builds.
        if (s.pressure_altitude_ft < field_feet_ + kFloorFeet)
            pitch_target = std::max(pitch_target, kClimbPitch - 2);
    } else {
        vertical_integral_ = std::clamp(vertical_integral_ + 0.0004 * climb_error * dt, -8.0, 8.0);
        pitch_target = std::clamp(1.0 + 0.003 * climb_error + vertical_integral_, -10.0, 15.0);
    }
    c.elevator = clamp1(authority * (0.06 * (pitch_target - s.pitch_deg) - 0.04 * pitch_rate_));
    // The trim takes the steady force off the stick.
    c.pitch_trim = clamp1(c.pitch_trim + 0.1 * c.elevator * dt);

    // Banks as the profile says; in straight flight the wings hold the
    // heading the aircraft had when it rolled level.
    // The heading is taken once the roll-out is done (wings within 3 deg,
    // or 4 s after the profile levelled them).
    double want_bank = t.bank_deg;
    if (std::fabs(t.bank_deg) < 1) {
        level_for_ += dt;
        if (heading_ < 0 && (std::fabs(s.bank_deg) < 3 || level_for_ > 4)) heading_ = s.heading_deg;
        if (heading_ >= 0) want_bank = wings_on_heading(heading_, s);
    } else {
        heading_ = -1;
        level_for_ = 0;
    }
    c.aileron = hold_bank(want_bank, s, authority, dt);
    c.rudder = clamp1(ball_rudder);
}

}  // namespace gaugehost
