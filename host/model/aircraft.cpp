/*
 * Implements the aircraft model. Token look-ups are answered from the flight dynamics state and
 * from the host's own switches and systems, and a hand-set override takes precedence over both.
 * Key events change controls_ and the switches at once. advance() collects host time into fixed
 * kStep steps. Each step runs the demo flight, the starter timer, the dynamics, the engine
 * systems, the electrics and refuelling, in that order.
 */
#include "aircraft.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "builtin_dynamics.h"
#include "demo_flight.h"
#include "host/base/limits.h"
#include "host/gauges/step.h"
#include "model_math.h"

namespace gaugehost {

namespace {

// Clock time of day when the model starts: 10:42:00.
constexpr double kClockStartSeconds = 10 * 3600 + 42 * 60;

// The event value is read as signed, clamped to 0..LEVER_POSITION_FULL, and returned as a
// fraction. A negative value gives 0, and half of LEVER_POSITION_FULL gives 0.5.
double lever_fraction(uint32_t value)
{
    int32_t v = int32_t(value);
    v = std::clamp<int32_t>(v, 0, int32_t(LEVER_POSITION_FULL));
    return double(v) / LEVER_POSITION_FULL;
}

}  // namespace

using model::approach;
using model::move_toward;
using model::wrap360;

// Delegates to the other constructor with the built-in dynamics source.
Aircraft::Aircraft() : Aircraft(std::make_unique<BuiltinDynamics>()) {}

Aircraft::Aircraft(std::unique_ptr<FlightDynamics> dynamics) : dynamics_(std::move(dynamics))
{
    // A source that starts in the air starts with its gear up.
    const FlightState& f = dynamics_->state();
    // On the ground the lever keeps its default. In the air it follows the left leg: the lever
    // counts as down only when that leg's position is above 0.5.
    if (!f.on_ground) controls_.gear_down = f.gear[int(GearLeg::left)] > 0.5;
}

Aircraft::~Aircraft() = default;

const std::vector<uint32_t>& Aircraft::tokens()
{
    // The list is built and sorted once, on the first call. Sorting keeps the ascending order that
    // callers are promised, whatever order the list is written in.
    static const std::vector<uint32_t> all = [] {
        std::vector<uint32_t> t = {
            TOKEN_CLOCK_HOUR,
            TOKEN_CLOCK_MINUTE,
            TOKEN_CLOCK_SECOND,
            TOKEN_PITOT_HEAT,
            TOKEN_AIRSPEED,
            TOKEN_MACH,
            TOKEN_VERTICAL_SPEED,
            TOKEN_BALL,
            TOKEN_ALTITUDE,
            TOKEN_ALTIMETER_SETTING,
            TOKEN_PITCH,
            TOKEN_RATE_OF_TURN,
            TOKEN_BANK,
            TOKEN_MAGNETIC_HEADING,
            TOKEN_GYRO_HEADING,
            TOKEN_RIGHT_MAGNETO,
            TOKEN_LEFT_MAGNETO,
            TOKEN_OIL_TEMPERATURE,
            TOKEN_OIL_PRESSURE,
            TOKEN_MANIFOLD_PRESSURE,
            TOKEN_LEFT_TANK_LEVEL,
            TOKEN_LEFT_TANK_CAPACITY,
            TOKEN_AUXILIARY_TANK_LEVEL,
            TOKEN_AUXILIARY_TANK_CAPACITY,
            TOKEN_RIGHT_TANK_LEVEL,
            TOKEN_RIGHT_TANK_CAPACITY,
            TOKEN_LEFT_FLAP,
            TOKEN_RIGHT_FLAP,
            TOKEN_GEAR_LEVER,
            TOKEN_NOSE_GEAR,
            TOKEN_LEFT_GEAR,
            TOKEN_RIGHT_GEAR,
            TOKEN_UNIT_SYSTEM,
            TOKEN_OUTSIDE_AIR,
            TOKEN_GENERATOR,
            TOKEN_BATTERY,
            TOKEN_FUEL_BOOST,
            TOKEN_ENGINE_RPM,
            TOKEN_STARTER,
            TOKEN_COOLANT_TEMPERATURE,
            TOKEN_FUEL_SELECTOR,
            TOKEN_FUEL_PRESSURE,
            TOKEN_THROTTLE_LEVER,
            TOKEN_PROPELLER_LEVER,
            TOKEN_MIXTURE_LEVER,
            TOKEN_BATTERY_CURRENT,
        };
        std::sort(t.begin(), t.end());
        return t;
    }();
    return all;
}

// ---------------------------------------------------------------------------
// Tokens

double Aircraft::model_value(uint32_t t) const
{
    const FlightState& f = dynamics_->state();
    // Model time is added to 10:42:00. At time_ 0: hour floor(38520/3600 = 10.7) = 10, minute
    // floor(642 mod 60) = 42, second 0. After 90000 s the clock is 128520, and 35.7 mod 24 gives
    // hour 11.
    const double clock = kClockStartSeconds + time_;
    switch (t) {
        case TOKEN_CLOCK_HOUR:
            return std::floor(std::fmod(clock / 3600, 24));
        case TOKEN_CLOCK_MINUTE:
            return std::floor(std::fmod(clock / 60, 60));
        case TOKEN_CLOCK_SECOND:
            return std::floor(std::fmod(clock, 60));
        case TOKEN_PITOT_HEAT:
            return pitot_heat_ ? 1 : 0;
        case TOKEN_AIRSPEED:
            return f.airspeed_kt;
        case TOKEN_MACH:
            return token_value_of(t, f.mach);
        case TOKEN_VERTICAL_SPEED:
            return token_value_of(t, f.vertical_fpm / FEET_PER_METRE / 60);
        case TOKEN_BALL:
            return f.ball;
        case TOKEN_ALTITUDE: {
            // Adds 1000 ft for each inch of mercury that the setting is above 29.92. For example,
            // a setting of 30.12 reads 200 ft higher. The metric conversion is applied after this
            // correction.
            double feet = f.pressure_altitude_ft + (altimeter_setting_ - 29.92) * 1000;
            return metric_ ? feet * METRES_PER_FOOT : feet;
        }
        case TOKEN_ALTIMETER_SETTING:
            return altimeter_setting_;
        case TOKEN_PITCH:
            // While the attitude indicator is caged, pitch and bank both read 0.
            return caged_ ? 0 : f.pitch_deg;
        case TOKEN_RATE_OF_TURN: {
            // Left turns take 0 to 180, right ones 180 to 360: a turn too fast
            // for the range stays at its own end rather than wrapping over
            // to the other side's.
            const double a = std::clamp(-f.turn_rate_deg_s * kTurnUnitsPerDegreePerSecond, -kTurnTokenLimit,
                                        kTurnTokenLimit);
            return wrap360(a);
        }
        case TOKEN_BANK:
            return caged_ ? 0 : f.bank_deg;
        case TOKEN_MAGNETIC_HEADING:
            return wrap360(f.heading_deg);
        case TOKEN_GYRO_HEADING:
            // The heading knob's offset is added to the magnetic heading before wrapping.
            return wrap360(f.heading_deg + gyro_offset_);
        case TOKEN_RIGHT_MAGNETO:
            return controls_.right_magneto ? 1 : 0;
        case TOKEN_LEFT_MAGNETO:
            return controls_.left_magneto ? 1 : 0;
        case TOKEN_OIL_TEMPERATURE:
            return token_value_of(t, f.oil_c);
        case TOKEN_OIL_PRESSURE:
            return token_value_of(t, f.oil_psi);
        case TOKEN_MANIFOLD_PRESSURE:
            return token_value_of(t, f.manifold_inhg);
        case TOKEN_LEFT_TANK_LEVEL:
            // Tank level tokens carry the fraction gallons/capacity, passed through
            // token_value_of.
            return token_value_of(t, f.tank_gallons[int(Tank::left)] / f.tank_capacity[int(Tank::left)]);
        case TOKEN_LEFT_TANK_CAPACITY:
            return f.tank_capacity[int(Tank::left)];
        case TOKEN_AUXILIARY_TANK_LEVEL:
            return token_value_of(t, f.tank_gallons[int(Tank::aux)] / f.tank_capacity[int(Tank::aux)]);
        case TOKEN_AUXILIARY_TANK_CAPACITY:
            return f.tank_capacity[int(Tank::aux)];
        case TOKEN_RIGHT_TANK_LEVEL:
            return token_value_of(t, f.tank_gallons[int(Tank::right)] / f.tank_capacity[int(Tank::right)]);
        case TOKEN_RIGHT_TANK_CAPACITY:
            return f.tank_capacity[int(Tank::right)];
        case TOKEN_LEFT_FLAP:
        case TOKEN_RIGHT_FLAP:
            return token_value_of(t, f.flaps);
        case TOKEN_GEAR_LEVER:
            return controls_.gear_down ? 1 : 0;
        case TOKEN_NOSE_GEAR:
            return token_value_of(t, f.gear[int(GearLeg::tail)]);
        case TOKEN_LEFT_GEAR:
            return token_value_of(t, f.gear[int(GearLeg::left)]);
        case TOKEN_RIGHT_GEAR:
            return token_value_of(t, f.gear[int(GearLeg::right)]);
        case TOKEN_UNIT_SYSTEM:
            return metric_ ? UNIT_SYSTEM_METRIC : 0.0;
        case TOKEN_OUTSIDE_AIR:
            return token_value_of(t, f.outside_air_c);
        case TOKEN_GENERATOR:
            return generator_ ? 1 : 0;
        case TOKEN_BATTERY:
            return battery_ ? 1 : 0;
        case TOKEN_FUEL_BOOST:
            return boost_pump_ ? 1 : 0;
        case TOKEN_ENGINE_RPM:
            return f.rpm;
        case TOKEN_STARTER:
            return controls_.starter ? 1 : 0;
        case TOKEN_COOLANT_TEMPERATURE:
            // Converts Celsius to Rankine. The starting 12 °C gives 285.15 × 9/5 = 513.27.
            return (coolant_c_ + 273.15) * 9 / 5;
        case TOKEN_FUEL_SELECTOR:
            return controls_.fuel_selector;
        case TOKEN_FUEL_PRESSURE:
            // Multiplies psi by 144 square inches per square foot. The preset 5 psi reads 720.
            return fuel_psi_ * 144;
        case TOKEN_THROTTLE_LEVER:
            return controls_.throttle;
        case TOKEN_PROPELLER_LEVER:
            return controls_.propeller;
        case TOKEN_MIXTURE_LEVER:
            return controls_.mixture;
        case TOKEN_BATTERY_CURRENT:
            return amps_;
        // Tokens the model does not answer read 0.
        default:
            return 0;
    }
}

uint64_t Aircraft::value_bits(uint32_t t) const
{
    // A hand-set value wins over the model. The fuel selector is the one integer token: its int32
    // goes into the low half as raw bits rather than as a double.
    auto it = overrides_.find(t);
    if (it != overrides_.end()) return it->second;
    if (t == TOKEN_FUEL_SELECTOR) return uint32_t(controls_.fuel_selector);
    return double_bits(model_value(t));
}

double Aircraft::value(uint32_t t) const
{
    uint64_t b = value_bits(t);
    // The fuel selector's low 32 bits are read back as signed, so 0xFFFFFFFF reads -1. Every other
    // token is the double stored in the bits.
    if (t == TOKEN_FUEL_SELECTOR) return int32_t(uint32_t(b));
    double v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

void Aircraft::lookup(TokenVar& var)
{
    // Hands the gauge exactly the bits that value_bits chooses, whether an override or the model's
    // value.
    uint64_t b = value_bits(var.token);
    std::memcpy(&var.value, &b, sizeof b);
}

void Aircraft::set(uint32_t t, double v)
{
    // The check runs before the map can grow, so a refused token leaves overrides_ unchanged.
    make_room_to_set(t);
    overrides_[t] = double_bits(v);
}

void Aircraft::set_int32(uint32_t t, int32_t v)
{
    make_room_to_set(t);
    overrides_[t] = uint32_t(v);
}

void Aircraft::make_room_to_set(uint32_t t) const
{
    // Only a token not yet overridden is refused at the limit. Setting a token that is already
    // overridden again replaces its value.
    if (overrides_.size() >= limits::kMaxTokenOverrides && !overrides_.count(t))
        throw StepError("at most " + std::to_string(limits::kMaxTokenOverrides) +
                        " tokens set by hand at once (release some)");
}

void Aircraft::say(std::string message)
{
    // Only the latest kMaxPilotMessages are kept, oldest dropped first. messages_left_ still
    // counts every message ever said.
    messages_.push_back(std::move(message));
    if (messages_.size() > limits::kMaxPilotMessages) messages_.pop_front();
    ++messages_left_;
}

void Aircraft::release(uint32_t t)
{
    // Releasing a token that was never set does nothing. The model's value shows again at once.
    overrides_.erase(t);
}

// ---------------------------------------------------------------------------
// Controls

void Aircraft::key_event(uint32_t id, uint32_t value)
{
    // The ignition switch steps along its dial: Off, L, R, Both.
    auto ignition_step = [&](int step) {
        // Maps the magneto pair to the dial order Off 0, L 1, R 2, Both 3. The clamp stops the
        // switch at either end. For example, from L an increase gives R, and from Both it stays at
        // Both.
        int order = !controls_.left_magneto && !controls_.right_magneto ? 0
                    : controls_.left_magneto && controls_.right_magneto ? 3
                    : controls_.left_magneto                            ? 1
                                                                        : 2;
        order = std::clamp(order + step, 0, 3);
        controls_.left_magneto = order == 1 || order == 3;
        controls_.right_magneto = order == 2 || order == 3;
    };
    switch (id) {
        case KEY_MAGNETO_DECREASE:
            ignition_step(-1);
            break;
        case KEY_MAGNETO_INCREASE:
            ignition_step(+1);
            break;
        case KEY_MAGNETO_OFF:
            controls_.left_magneto = controls_.right_magneto = false;
            break;
        case KEY_MAGNETO_LEFT:
            controls_.left_magneto = true, controls_.right_magneto = false;
            break;
        case KEY_MAGNETO_RIGHT:
            controls_.left_magneto = false, controls_.right_magneto = true;
            break;
        case KEY_MAGNETO_BOTH:
            controls_.left_magneto = controls_.right_magneto = true;
            break;
        case KEY_FLAPS_UP:
            controls_.flaps = 0;
            break;
        case KEY_FLAPS_DOWN:
            controls_.flaps = 1;
            break;
        case KEY_GEAR_UP:
            controls_.gear_down = false;
            break;
        case KEY_GEAR_DOWN:
            controls_.gear_down = true;
            break;
        case KEY_THROTTLE_SET:
            controls_.throttle = lever_fraction(value);
            break;
        case KEY_MIXTURE_SET:
            controls_.mixture = lever_fraction(value);
            break;
        case KEY_PROPELLER_SET:
            controls_.propeller = lever_fraction(value);
            break;
        case KEY_FUEL_SELECTOR_SET:
            // The event's 32 bits are kept as a signed selector position.
            controls_.fuel_selector = int32_t(value);
            break;
        case KEY_FUEL_BOOST_SET:
            boost_pump_ = value != 0;
            break;
        case KEY_PITOT_HEAT_SET:
            pitot_heat_ = value != 0;
            break;
        case KEY_GENERATOR_TOGGLE:
            generator_ = !generator_;
            break;
        case KEY_BATTERY_TOGGLE:
            battery_ = !battery_;
            break;
        // Every non-zero request records its time for start_check, even when the starter does not
        // engage.
        case KEY_STARTER_ENGAGE:
            if (value != 0) start_asked_at_ = time_;
            if (value == 0) {
                controls_.starter = false;
            } else if (battery_ && !dynamics_->engine_caught()) {
                controls_.starter = true;
                starter_left_ = kStarterHoldSeconds;
            }
            break;
        case KEY_ATTITUDE_CAGE_TOGGLE:
            caged_ = !caged_;
            break;
        case KEY_ALTIMETER_KNOB_LEFT:
            // Each knob detent is 0.01, bounded to 27.5..31.5.
            altimeter_setting_ = std::max(27.5, altimeter_setting_ - 0.01);
            break;
        case KEY_ALTIMETER_KNOB_RIGHT:
            altimeter_setting_ = std::min(31.5, altimeter_setting_ + 0.01);
            break;
        case KEY_HEADING_KNOB_LEFT:
            // The offset stays wrapped, so repeated turns of the knob do not grow it without
            // bound.
            gyro_offset_ = wrap360(gyro_offset_ - 1);
            break;
        case KEY_HEADING_KNOB_RIGHT:
            gyro_offset_ = wrap360(gyro_offset_ + 1);
            break;
        case KEY_SHOW_FLIGHT_MAP:
            say("flight map requested");
            break;
        default:
            break;
    }
    // Keep the setting on whole hundredths, as the knob's detents are.
    altimeter_setting_ = std::round(altimeter_setting_ * 100) / 100;
}

void Aircraft::refuel(Tank tank, double gallons)
{
    // The target is clamped to 0..capacity. step() then pumps or drains toward it at
    // kRefuelGallonsPerSecond.
    refuel_target_[int(tank)] = std::clamp(gallons, 0.0, capacity(tank));
}

double Aircraft::gallons(Tank tank) const
{
    return dynamics_->state().tank_gallons[int(tank)];
}

double Aircraft::capacity(Tank tank) const
{
    return dynamics_->state().tank_capacity[int(tank)];
}

void Aircraft::set_flight_controls(double elevator, double aileron, double rudder, double pitch_trim)
{
    // A non-finite input centres the control at 0. Finite inputs are clamped to -1..1.
    auto control = [](double v) { return std::isfinite(v) ? std::clamp(v, -1.0, 1.0) : 0.0; };
    controls_.elevator = control(elevator);
    controls_.aileron = control(aileron);
    controls_.rudder = control(rudder);
    controls_.pitch_trim = control(pitch_trim);
}

void Aircraft::preset_running()
{
    battery_ = generator_ = true;
    controls_.left_magneto = controls_.right_magneto = true;
    controls_.fuel_selector = FUEL_SELECTOR_LEFT;
    controls_.mixture = 1.0;
    controls_.propeller = 1.0;
    // Idle on the ground, cruise power in the air.
    controls_.throttle = dynamics_->state().on_ground ? 0.1 : 0.8;
    controls_.starter = false;
    // The controls are set before the dynamics preset so that the dynamics start from them. The
    // host's own systems are warmed afterwards.
    dynamics_->preset_running(controls_);
    coolant_c_ = 70;
    fuel_psi_ = 5;
    amps_ = 2;
}

void Aircraft::start_demo_flight(bool work_levers)
{
    flight_active_ = true;
    flight_time_ = 0;
    demo_levers_ = work_levers;
}

double Aircraft::demo_flight_seconds()
{
    return demo_flight_length();
}

// ---------------------------------------------------------------------------
// Time

void Aircraft::advance(double seconds)
{
    // Zero, negative, NaN and infinite durations are ignored, so pending_ never goes backwards.
    if (!(seconds > 0) || !std::isfinite(seconds)) return;
    pending_ += seconds;
    // A hair of tolerance, so that 1/18 s arriving in pieces still makes
    // whole internal steps.
    while (pending_ >= kStep - 1e-9) {
        step(kStep);
        pending_ -= kStep;
    }
}

void Aircraft::step(double dt)
{
    time_ += dt;
    FlightTargets targets;
    if (flight_active_) {
        // Capped at the script's length, so after the end the targets hold their last values.
        flight_time_ = std::min(flight_time_ + dt, demo_flight_seconds());
        targets = demo_flight_targets(flight_time_);
        // The pilot works the controls toward the targets when the dynamics cannot follow a
        // script. Otherwise the dynamics receive the targets, and the throttle follows them only
        // with demo_levers_.
        if (!dynamics_->follows_targets())
            pilot_.fly(targets, dynamics_->state(), controls_, dt);
        else if (demo_levers_)
            controls_.throttle = targets.throttle;
    }
    if (controls_.starter) {
        // The starter lets go when its hold time runs out or electric power is lost.
        starter_left_ -= dt;
        if (starter_left_ <= 0 || !electric_power()) controls_.starter = false;
    }
    // Fuel availability is sampled before the dynamics step and handed to the engine systems
    // afterwards.
    const bool fuel_was_available = fuel_available();
    // The targets are passed only while the demo flight is active.
    dynamics_->advance(dt, controls_, flight_active_ ? &targets : nullptr);
    // The engine caught: the starter lets go.
    if (dynamics_->engine_caught()) controls_.starter = false;
    step_engine_systems(dt, fuel_was_available);
    step_electrics(dt);

    for (int i = 0; i < kTankCount; ++i) {
        // A target of -1 means no refuel is pending. At 4 gal/s each 1/72 s step moves at most
        // about 0.056 gallons, and the target is cleared once the tank holds it exactly.
        if (refuel_target_[i] < 0) continue;
        double g = move_toward(gallons(Tank(i)), refuel_target_[i], kRefuelGallonsPerSecond, dt);
        dynamics_->set_fuel(Tank(i), g);
        if (g == refuel_target_[i]) refuel_target_[i] = -1;
    }
}

}  // namespace gaugehost
