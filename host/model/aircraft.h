// The host's aircraft: a small deterministic state model that owns every
// token the panel's gauges read and answers every key event they send.
//
// Controls (magnetos, switches, levers, fuel selector, flaps, gear, starter,
// knobs) change the model's state at once; engine values follow the controls
// over time; flight values follow the scripted demo flight once it has been
// started, else the aircraft stands parked on the field. A token set by hand
// overrides what the model reports for it until it is released; the model
// itself keeps running underneath.
//
// Same inputs, same outputs: the model integrates in fixed internal steps,
// whatever pieces host time arrives in.
//
// Tokens, key events and their units: framework/vocabulary.h. The turn
// needle's unit (token 79) is kTurnUnitsPerDegreePerSecond per degree per
// second of turn.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "framework/vocabulary.h"
#include "host/simulation.h"

namespace gaugehost {

class Aircraft : public Simulation {
public:
    // Internal integration step, seconds.
    static constexpr double kStep = 1.0 / 72.0;
    static constexpr double kFlapTravelSeconds = 8.0;
    // Gear legs run at slightly different speeds, so they arrive one by one.
    static constexpr double kNoseLegSeconds = 5.0, kLeftLegSeconds = 6.0, kRightLegSeconds = 6.5;
    // Starter: disengages by itself this long after the last engage event.
    static constexpr double kStarterHoldSeconds = 3.0;
    // Cranking this long with ignition, fuel and mixture lets the engine catch.
    static constexpr double kCatchSeconds = 1.0;
    static constexpr double kIdleRpm = 600.0;
    static constexpr double kCrankRpm = 250.0;
    static constexpr double kTurnUnitsPerDegreePerSecond = 8.0;
    static constexpr double kFieldElevationFeet = 500.0;

    Aircraft();

    // Simulation
    void lookup(TokenVar& var) override;
    void key_event(uint32_t id, uint32_t value) override;
    void advance(double seconds) override;

    // The value the gauges get for a token now (the hand-set one if any), and
    // the model's own value underneath.
    double value(uint32_t token) const;
    double model_value(uint32_t token) const;
    // Raw value field bits as a look-up fills them.
    uint64_t value_bits(uint32_t token) const;

    // Values set by hand override the model until released.
    void set(uint32_t token, double value);
    void set_int32(uint32_t token, int32_t value);
    void release(uint32_t token);
    void release_all() { overrides_.clear(); }
    bool overridden(uint32_t token) const { return overrides_.count(token) != 0; }

    // Every token the model answers, in ascending order.
    static const std::vector<uint32_t>& tokens();

    // Starts the scripted demo flight from the aircraft's current place
    // (take-off roll, climb, turns, cruise, descent); it runs
    // demo_flight_seconds() and then holds its last values. With
    // `work_levers` the demo also sets the throttle for each phase (when no
    // pilot works the quadrant); otherwise the levers stay the pilot's.
    void start_demo_flight(bool work_levers = false);
    bool demo_flight_running() const { return flight_active_; }
    double demo_flight_time() const { return flight_time_; }
    static double demo_flight_seconds();

    // Puts the aircraft into the state of an engine already running: battery
    // and generator on, both magnetos, left tank, mixture rich, engine warm.
    void preset_running();

    // Unit system of the altitude token: metres or feet.
    void set_metric(bool metric) { metric_ = metric; }
    bool metric() const { return metric_; }

    // Ground crew: pumps fuel into a tank at kRefuelGallonsPerSecond until it
    // holds `gallons` (or drains to it).
    static constexpr double kRefuelGallonsPerSecond = 4.0;
    void refuel(Tank tank, double gallons);
    double gallons(Tank tank) const;
    double capacity(Tank tank) const;

    bool engine_running() const { return running_; }
    // Messages for the pilot (the flight map request), oldest first.
    const std::vector<std::string>& messages() const { return messages_; }
    double time() const { return time_; }

private:
    struct Tanks {
        double gallons = 0, capacity = 0, target = -1;
    };
    void step(double dt);
    void step_engine(double dt);
    void step_electrics(double dt);
    void step_flight(double dt);
    bool electric_power() const;
    Tanks* selected_tank();
    const Tanks* selected_tank() const;
    bool fuel_available() const;
    double ambient_inhg() const;
    double pressure_altitude() const { return altitude_ft_; }

    std::map<uint32_t, uint64_t> overrides_;
    double time_ = 0;
    double pending_ = 0;  // host time not yet integrated

    // Controls
    bool left_magneto_ = false, right_magneto_ = false;
    bool battery_ = false, generator_ = false, boost_pump_ = false, pitot_heat_ = false;
    double throttle_ = 0.1, mixture_ = 0.0, propeller_ = 1.0;
    int32_t selector_ = FUEL_SELECTOR_OFF;
    bool flaps_commanded_down_ = false;
    bool gear_lever_down_ = true;
    double altimeter_setting_ = 29.92;
    double gyro_offset_ = 0;
    bool caged_ = false;
    bool metric_ = false;

    // Systems
    bool starter_ = false;
    double starter_left_ = 0;  // seconds until the starter disengages
    double cranking_ = 0;      // seconds of cranking with everything ready
    bool running_ = false;
    double rpm_ = 0, manifold_inhg_ = 29.92;
    double oil_c_ = 12, oil_psi_ = 0, coolant_c_ = 12, fuel_psi_ = 0, amps_ = 0;
    double recharge_amps_ = 0;  // what the start took from the battery
    Tanks left_{40, 60}, right_{55, 60}, aux_{20, 30};
    double flaps_ = 0;
    double legs_[3] = {EXTENSION_FULL, EXTENSION_FULL, EXTENSION_FULL};

    // Flight
    bool flight_active_ = false;
    bool demo_levers_ = false;
    double flight_time_ = 0;
    double airspeed_kt_ = 0, vertical_fpm_ = 0, altitude_ft_ = kFieldElevationFeet;
    double bank_deg_ = 0, previous_bank_ = 0, pitch_deg_ = 0, heading_deg_ = 300, turn_rate_ = 0;
    double ball_ = 0;

    std::vector<std::string> messages_;
};

}  // namespace gaugehost
