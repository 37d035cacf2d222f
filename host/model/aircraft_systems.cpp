// The aircraft's own systems, which no flight dynamics source models: the
// start checklist, the electrical system, the coolant and the fuel
// pressure.
#include <algorithm>

#include "aircraft.h"
#include "builtin_dynamics.h"
#include "model_math.h"

namespace gaugehost {

using model::approach;

Aircraft::StartCheck Aircraft::start_check() const
{
    StartCheck check;
    check.attempted = !engine_running() && time_ - start_asked_at_ <= kStartCheckSeconds;
    if (!battery_) check.missing.push_back("battery switch on");
    const int tank = selected_tank(controls_.fuel_selector);
    if (tank < 0)
        check.missing.push_back("fuel selector on a tank");
    else if (gallons(Tank(tank)) <= 0)
        check.missing.push_back("fuel in the selected tank");
    if (controls_.mixture <= kMixtureCutOff) check.missing.push_back("mixture out of idle cut-off");
    if (!controls_.left_magneto && !controls_.right_magneto) check.missing.push_back("magnetos on");
    return check;
}

bool Aircraft::electric_power() const
{
    return battery_;
}

bool Aircraft::fuel_available() const
{
    const int t = selected_tank(controls_.fuel_selector);
    return t >= 0 && gallons(Tank(t)) > 0;
}

// What no dynamics source models: the coolant follows the engine's load,
// the fuel pressure the engine-driven pump (with the engine's speed) or the
// electric boost pump, from the selected tank while it holds fuel.
void Aircraft::step_engine_systems(double dt, bool fuel_was_available)
{
    const FlightState& f = dynamics_->state();
    const double load = f.rpm / 3000;
    coolant_c_ = approach(coolant_c_, f.engine_running ? 50 + 60 * load : f.outside_air_c, dt,
                          f.engine_running ? 50 : 300);

    double fuel_psi = 0;
    if (fuel_was_available) {
        fuel_psi = std::min(6.0, f.rpm / 2700 * 6);
        if (boost_pump_ && electric_power()) fuel_psi = std::max(fuel_psi, 4.5) + 1.0;
    }
    fuel_psi_ = approach(fuel_psi_, fuel_psi, dt, 0.3);
}

// The battery feeds the loads and the starter, the generator charges it
// above 900 RPM and puts back what the start took.
void Aircraft::step_electrics(double dt)
{
    const FlightState& f = dynamics_->state();
    double current = 0;
    if (battery_) {
        bool charging = generator_ && f.engine_running && f.rpm > 900;
        if (charging) {
            current = 2 + recharge_amps_;
            recharge_amps_ = approach(recharge_amps_, 0, dt, 60);
        } else {
            double load = 3 + (boost_pump_ ? 6 : 0) + (pitot_heat_ ? 9 : 0) + (controls_.starter ? 60 : 0);
            current = -load;
            recharge_amps_ = std::min(40.0, recharge_amps_ + load * dt / 6);
        }
    }
    amps_ = approach(amps_, current, dt, 0.3);
}

}  // namespace gaugehost
