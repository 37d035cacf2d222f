// The host's aircraft: a small deterministic state model that owns every
// token the panel's gauges read and answers every key event they send.
//
// Controls (magnetos, switches, levers, fuel selector, flaps, gear, starter,
// knobs) change the panel's state at once; a flight dynamics source (the
// built-in model, JSBSim) turns the controls into flight and engine values,
// and the host's own models add what no source models: the electrical
// system, the coolant and the fuel pressure. A token set by hand overrides
// what the model reports for it until it is released; the model itself
// keeps running underneath.
//
// Same inputs, same outputs: the model integrates in fixed internal steps,
// whatever pieces host time arrives in.
//
// Tokens, key events and their units: framework/vocabulary.h. The turn
// needle's unit (token 79) is kTurnUnitsPerDegreePerSecond per degree per
// second of turn.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "flight_dynamics.h"
#include "framework/vocabulary.h"
#include "host/gauges/simulation.h"
#include "pilot.h"

namespace gaugehost {

class Aircraft : public Simulation {
public:
    // Internal integration step of the host's own models, seconds.
    static constexpr double kStep = 1.0 / 72.0;
    // Starter: disengages by itself this long after the last engage event.
    static constexpr double kStarterHoldSeconds = 3.0;
    static constexpr double kTurnUnitsPerDegreePerSecond = 8.0;
    // The farthest a turn either way goes in token 79's range (a degree
    // short of the 180 where left meets right).
    static constexpr double kTurnTokenLimit = 179.0;

    // With the built-in flight dynamics unless given another source.
    Aircraft();
    explicit Aircraft(std::unique_ptr<FlightDynamics> dynamics);
    ~Aircraft() override;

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

    // Values set by hand override the model until released; at most
    // limits::kMaxTokenOverrides tokens at once (a new one beyond throws
    // StepError).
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

    // The flight controls (stick, rudder, trim), -1 to 1.
    void set_flight_controls(double elevator, double aileron, double rudder, double pitch_trim);
    const Controls& controls() const { return controls_; }

    const FlightDynamics& dynamics() const { return *dynamics_; }
    bool engine_running() const { return dynamics_->state().engine_running; }

    // The pilot's start checklist: after the starter was asked for (within
    // kStartCheckSeconds) and the engine is not running, what of the set-up
    // is missing, in the order the pilot works through it; empty when all
    // is set (the engine then catches while the starter turns).
    static constexpr double kStartCheckSeconds = 8.0;
    struct StartCheck {
        bool attempted = false;
        std::vector<std::string> missing;
    };
    StartCheck start_check() const;
    // Messages for the pilot (the flight map request), oldest first: the
    // latest limits::kMaxPilotMessages of them, and how many were left in
    // all.
    const std::deque<std::string>& messages() const { return messages_; }
    uint64_t messages_left() const { return messages_left_; }
    double time() const { return time_; }

private:
    void step(double dt);
    void step_engine_systems(double dt, bool fuel_was_available);
    void step_electrics(double dt);
    bool electric_power() const;
    bool fuel_available() const;

    std::unique_ptr<FlightDynamics> dynamics_;
    std::map<uint32_t, uint64_t> overrides_;
    double time_ = 0;
    double pending_ = 0;  // host time not yet integrated

    // What the panel commands; the starter below is the host's.
    Controls controls_;
    bool battery_ = false, generator_ = false, boost_pump_ = false, pitot_heat_ = false;
    double altimeter_setting_ = 29.92;
    double gyro_offset_ = 0;
    bool caged_ = false;
    bool metric_ = false;

    // The host's own systems.
    double starter_left_ = 0;         // seconds until the starter disengages
    double start_asked_at_ = -1e300;  // host time of the latest starter request
    double coolant_c_ = 12, fuel_psi_ = 0, amps_ = 0;
    double recharge_amps_ = 0;  // what the start took from the battery
    double refuel_target_[kTankCount] = {-1, -1, -1};

    // The scripted demo flight, flown by the pilot where the dynamics do
    // not follow a script themselves.
    Pilot pilot_;
    bool flight_active_ = false;
    bool demo_levers_ = false;
    double flight_time_ = 0;

    void say(std::string message);
    void make_room_to_set(uint32_t token) const;

    std::deque<std::string> messages_;
    uint64_t messages_left_ = 0;
};

}  // namespace gaugehost
