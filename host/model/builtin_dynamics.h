// The built-in flight dynamics: a small deterministic model. The engine
// starts and runs by simple rules (ignition, fuel, mixture, cranking time)
// and its values follow the levers; the flight values follow the scripted
// demo flight's targets, else the aircraft stands parked on the field.
// Same inputs, same outputs, whatever pieces host time arrives in; the
// deterministic tests and the fallback use it.
#pragma once

#include "flight_dynamics.h"

namespace gaugehost {

class BuiltinDynamics : public FlightDynamics {
public:
    static constexpr double kFlapTravelSeconds = 8.0;
    // Gear legs run at slightly different speeds, so they arrive one by one.
    static constexpr double kNoseLegSeconds = 5.0, kLeftLegSeconds = 6.0, kRightLegSeconds = 6.5;
    // Cranking this long with ignition, fuel and mixture lets the engine catch.
    static constexpr double kCatchSeconds = 1.0;
    static constexpr double kIdleRpm = 600.0;
    static constexpr double kCrankRpm = 250.0;
    static constexpr double kFieldElevationFeet = 500.0;

    BuiltinDynamics();

    std::string name() const override { return "builtin"; }
    void advance(double seconds, const Controls& controls, const FlightTargets* scripted) override;
    const FlightState& state() const override { return state_; }
    void set_fuel(Tank tank, double gallons) override;
    void preset_running(const Controls& controls) override;
    bool follows_targets() const override { return true; }

    // Outside air pressure at the aircraft, inHg.
    double ambient_inhg() const;

private:
    void step_flight(double dt, const Controls& c, const FlightTargets* scripted);
    void step_engine(double dt, const Controls& c);
    bool fuel_available(const Controls& c) const;

    FlightState state_;
    double cranking_ = 0;  // seconds of cranking with everything ready
    bool was_cranking_ = false;
    double previous_bank_ = 0;
};

// The tank a fuel selector setting draws from, or -1 for none (off).
int selected_tank(int32_t fuel_selector);

}  // namespace gaugehost
