/*
 * Each advance call moves one FlightState forward: step_flight first eases airspeed, vertical
 * speed, bank, heading, ball and pitch toward the scripted targets, then step_engine applies the
 * start rules, engine speed, manifold, oil and fuel burn, and flaps and gear legs move last at
 * fixed rates. step_engine reads the outside air temperature that step_flight has just set. The
 * cranking count and the previous bank carry over between calls. selected_tank gives the tank
 * index that the fuel check and the fuel burn share.
 */
#include "builtin_dynamics.h"

#include <algorithm>
#include <cmath>

#include "model_math.h"

namespace gaugehost {

// ALL draws from the left tank; every unlisted selector value gives -1, which callers check before
// indexing the tank arrays.
int selected_tank(int32_t fuel_selector)
{
    switch (fuel_selector) {
        case FUEL_SELECTOR_ALL:
        case FUEL_SELECTOR_LEFT:
            return int(Tank::left);
        case FUEL_SELECTOR_RIGHT:
            return int(Tank::right);
        case FUEL_SELECTOR_AUXILIARY:
            return int(Tank::aux);
        default:
            return -1;
    }
}

BuiltinDynamics::BuiltinDynamics()
{
    state_.pressure_altitude_ft = kFieldElevationFeet;
    state_.heading_deg = 300;
    // At the 500 ft field this gives 15 - 0.99 = 14.01 C.
    state_.outside_air_c = 15 - 1.98 * state_.pressure_altitude_ft / 1000;
    const double gallons[kTankCount] = {40, 55, 20}, capacity[kTankCount] = {60, 60, 30};
    for (int i = 0; i < kTankCount; ++i) {
        state_.tank_gallons[i] = gallons[i];
        state_.tank_capacity[i] = capacity[i];
    }
}

double BuiltinDynamics::ambient_inhg() const
{
    // Standard-atmosphere pressure for the altitude: about 29.38 inHg at the 500 ft field.
    return 29.92 * std::pow(1 - 6.8756e-6 * state_.pressure_altitude_ft, 5.2559);
}

bool BuiltinDynamics::fuel_available(const Controls& c) const
{
    const int t = selected_tank(c.fuel_selector);
    return t >= 0 && state_.tank_gallons[t] > 0;
}

void BuiltinDynamics::set_fuel(Tank tank, double gallons)
{
    const int t = int(tank);
    // Negative requests become empty; requests above capacity fill to capacity.
    state_.tank_gallons[t] = std::clamp(gallons, 0.0, state_.tank_capacity[t]);
}

void BuiltinDynamics::preset_running(const Controls& c)
{
    state_.engine_running = true;
    // With throttle 0.1 this gives 840 RPM; the governor and mixture are not applied here, so
    // step_engine then eases the RPM to its own target.
    state_.rpm = kIdleRpm + c.throttle * 2400;
    state_.manifold_inhg = ambient_inhg() * 0.35 + c.throttle * 48;
    state_.oil_c = 55;
    state_.oil_psi = 60;
}

void BuiltinDynamics::advance(double dt, const Controls& c, const FlightTargets* scripted)
{
    // Zero, negative, NaN and infinite steps leave the state unchanged; step_flight divides by dt
    // and relies on this.
    if (!(dt > 0) || !std::isfinite(dt)) return;
    step_flight(dt, c, scripted);
    step_engine(dt, c);

    FlightState& s = state_;
    // The rate is a fraction per second, so full travel takes kFlapTravelSeconds however the time
    // is split.
    s.flaps = model::move_toward(s.flaps, c.flaps, 1.0 / kFlapTravelSeconds, dt);
    const double leg_seconds[kGearLegCount] = {kNoseLegSeconds, kLeftLegSeconds, kRightLegSeconds};
    for (int i = 0; i < kGearLegCount; ++i)
        s.gear[i] = model::move_toward(s.gear[i], c.gear_down ? 1.0 : 0.0, 1.0 / leg_seconds[i], dt);
}

void BuiltinDynamics::step_engine(double dt, const Controls& c)
{
    FlightState& s = state_;
    const bool ignition = c.left_magneto || c.right_magneto;
    const bool mixture_ok = c.mixture > kMixtureCutOff;

    // A new engagement of the starter starts the count again.
    if (c.starter && !was_cranking_) cranking_ = 0;
    // Only a rising edge of the starter resets cranking_.
    was_cranking_ = c.starter;
    bool starter = c.starter;
    if (starter && !s.engine_running) {
        bool ready = ignition && fuel_available(c) && mixture_ok;
        // Any step that is not ready zeroes the count, so the engine catches only after
        // kCatchSeconds of unbroken readiness.
        cranking_ = ready ? cranking_ + dt : 0;
        if (cranking_ >= kCatchSeconds) {
            s.engine_running = true;
            // Only the local copy changes, so the rest of this step treats the starter as
            // released.
            starter = false;  // the engine caught: the host lets the starter go
        }
    }
    // Between 0.05 and kMixtureCutOff a running engine keeps running but cannot start.
    if (s.engine_running && (!ignition || !fuel_available(c) || c.mixture < 0.05)) s.engine_running = false;

    // Engine speed: idle to full power with the throttle, held by the
    // propeller governor, lean mixtures lose power, one magneto drops a bit.
    double mixture_power = std::clamp(0.55 + 0.75 * c.mixture, 0.0, 1.0);
    double target = 0, tau = 2.0;
    if (s.engine_running) {
        double governed = 1800 + c.propeller * 1200;
        // Full power arrives at mixture 0.6. For example, throttle 1 and propeller 0.5 give
        // min(3000, 2400) = 2400 RPM at full mixture.
        target = std::min(kIdleRpm + c.throttle * 2400, governed) * mixture_power;
        if (c.left_magneto != c.right_magneto) target -= 80;
        target = std::max(target, 400.0);
        tau = 0.8;
    } else if (starter) {
        target = kCrankRpm;
        tau = 0.4;
    }
    s.rpm = model::approach(s.rpm, target, dt, tau);
    // A stopped engine's friction brings the propeller to rest.
    if (!s.engine_running && !starter) s.rpm = std::max(0.0, s.rpm - 150 * dt);

    double ambient = ambient_inhg();
    double manifold = s.engine_running ? ambient * 0.35 + c.throttle * 48 * mixture_power : ambient;
    // Cranking draws the manifold 2 inHg below ambient.
    if (starter && !s.engine_running) manifold = ambient - 2;
    s.manifold_inhg = model::approach(s.manifold_inhg, manifold, dt, 0.5);

    const double oat = s.outside_air_c;
    const double load = s.rpm / 3000;
    s.oil_c =
        model::approach(s.oil_c, s.engine_running ? 35 + 55 * load : oat, dt, s.engine_running ? 40 : 300);
    // Cold oil adds up to 20 psi: at 40 C and 2400 RPM this gives 25 + 48 + 10 = 83 psi.
    double oil_psi = s.engine_running ? 25 + 60 * load + std::max(0.0, 80 - s.oil_c) / 80 * 20 : 0;
    s.oil_psi = model::approach(s.oil_psi, oil_psi, dt, 0.7);

    if (s.engine_running) {
        double gph = 2.5 + 30 * c.throttle * load * mixture_power;
        const int t = selected_tank(c.fuel_selector);
        if (t >= 0) s.tank_gallons[t] = std::max(0.0, s.tank_gallons[t] - gph / 3600 * dt);
    }
}

void BuiltinDynamics::step_flight(double dt, const Controls& c, const FlightTargets* scripted)
{
    FlightState& s = state_;
    FlightTargets target;
    // Without a script every target is zero, so the aircraft slows to a stop and stays parked.
    if (scripted) target = *scripted;
    s.airspeed_kt = model::approach(s.airspeed_kt, target.airspeed_kt, dt, 1.0);
    s.vertical_fpm = model::approach(s.vertical_fpm, target.vertical_fpm, dt, 1.5);
    // On the ground the vertical speed is kept from going negative and the bank target is zero.
    bool on_ground = s.pressure_altitude_ft <= kFieldElevationFeet && s.vertical_fpm <= 1;
    if (on_ground) {
        s.vertical_fpm = std::max(s.vertical_fpm, 0.0);
        target.bank_deg = 0;
    }
    s.on_ground = on_ground;
    s.pressure_altitude_ft = std::max(kFieldElevationFeet, s.pressure_altitude_ft + s.vertical_fpm / 60 * dt);
    s.outside_air_c = 15 - 1.98 * s.pressure_altitude_ft / 1000;

    previous_bank_ = s.bank_deg;
    s.bank_deg = model::approach(s.bank_deg, target.bank_deg, dt, 0.8);
    double roll_rate = (s.bank_deg - previous_bank_) / dt;

    double tas = s.airspeed_kt * (1 + 0.02 * s.pressure_altitude_ft / 1000);
    // A 25 deg bank at 150 kt turns about 3.4 deg/s; the 40 kt floor bounds the rate at low speed.
    s.turn_rate_deg_s = on_ground ? 0 : 1091 * std::tan(s.bank_deg * model::kPi / 180) / std::max(tas, 40.0);
    s.heading_deg = model::wrap360(s.heading_deg + s.turn_rate_deg_s * dt);

    // Adverse yaw while rolling sends the ball toward the low wing; the
    // propeller pulls it right at high power and low speed.
    double torque = c.throttle * std::max(0.0, 1 - s.airspeed_kt / 150) * (s.engine_running ? 12 : 0);
    // Each deg/s of roll rate moves the ball 3 units; torque adds up to 12 at full throttle and
    // standstill.
    s.ball = model::approach(s.ball, std::clamp(3 * roll_rate + torque, -127.0, 127.0), dt, 0.5);

    double pitch = 0;
    if (!on_ground) {
        // Knots times 101.27 gives feet per minute, so this is the flight path angle in degrees.
        double path = std::atan2(s.vertical_fpm, std::max(tas, 30.0) * 101.27) * 180 / model::kPi;
        double ias = std::max(s.airspeed_kt, 50.0);
        // Slower flight raises the nose: 5 deg at 90 kt, up to about 16 deg at the 50 kt floor;
        // full flaps lower it by 2 deg.
        pitch = path + 5 * (90 / ias) * (90 / ias) - 2 * s.flaps - 2;
    }
    s.pitch_deg = model::approach(s.pitch_deg, pitch, dt, 0.8);

    // 661.47 kt at 15 C, scaled by the square root of the absolute temperature.
    const double sound_kt = 661.47 * std::sqrt((s.outside_air_c + 273.15) / 288.15);
    s.mach = tas / sound_kt;
}

}  // namespace gaugehost
