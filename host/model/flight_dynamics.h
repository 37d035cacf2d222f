// Where the aircraft's flight and engine values come from: a flight
// dynamics source. The built-in model, JSBSim and a live feed all take the
// panel's controls and give the same state, in the host's units; what a
// source does not model (electrics, coolant, fuel pressure) the host's own
// models in Aircraft work out from that state, the same code for every
// source.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "framework/vocabulary.h"
#include "host/gauges/simulation.h"

namespace gaugehost {

// What the pilot and the panel's switches ask of the aircraft.
// Mixture lever at or below this is idle cut-off: the engine gets no fuel
// to start on.
constexpr double kMixtureCutOff = 0.15;

struct Controls {
    double throttle = 0.1, propeller = 1.0, mixture = 0.0;  // lever fractions, 0 to 1
    bool left_magneto = false, right_magneto = false;
    bool starter = false;  // the starter motor turns the engine
    int32_t fuel_selector = FUEL_SELECTOR_OFF;
    double flaps = 0;  // flap lever: 0 up, 1 fully down
    bool gear_down = true;
    // Flight controls, -1 to 1: elevator positive nose up, aileron positive
    // right wing down, rudder positive nose right; pitch trim likewise.
    double elevator = 0, aileron = 0, rudder = 0, pitch_trim = 0;
};

// Targets of the scripted demo flight at one moment.
struct FlightTargets {
    double airspeed_kt = 0;
    double vertical_fpm = 0;
    double bank_deg = 0;  // right wing down positive
    double throttle = 0;  // lever fraction
};

// Fuel tanks as the panel knows them (Tank: host/gauges/simulation.h).
constexpr int kTankCount = 3;

// The landing gear legs, as FlightState::gear holds them: the tail (or nose)
// wheel, then the left and right main legs (tokens 332, 333, 334).
enum class GearLeg { tail, left, right };
constexpr int kGearLegCount = 3;

struct FlightState {
    double airspeed_kt = 0;  // indicated (calibrated)
    double mach = 0;
    double vertical_fpm = 0;          // up positive
    double pressure_altitude_ft = 0;  // altitude the altimeter shows at 29.92 inHg
    double pitch_deg = 0;             // nose up positive
    double bank_deg = 0;              // right wing down positive
    double heading_deg = 0;           // magnetic, 0 to 360
    double turn_rate_deg_s = 0;       // right positive
    double ball = 0;                  // inclinometer, -127 to 127, right positive
    double outside_air_c = 15;
    bool on_ground = true;

    bool engine_running = false;
    double rpm = 0;
    double manifold_inhg = 29.92;
    double oil_c = 12;
    double oil_psi = 0;

    double tank_gallons[kTankCount] = {};  // left, right, auxiliary
    double tank_capacity[kTankCount] = {};
    double flaps = 0;                              // extension, 0 up to 1 fully down
    double gear[kGearLegCount] = {1.0, 1.0, 1.0};  // by GearLeg, 0 up to 1 down
};

// A source that can no longer answer (its process died or hangs): the panel
// says so, a headless run fails with the message.
class DynamicsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class FlightDynamics {
public:
    virtual ~FlightDynamics() = default;

    // "builtin", "jsbsim", ... as the command line names it.
    virtual std::string name() const = 0;

    // Host time passes with these controls. A source that cannot be flown
    // by stick (the built-in model) follows `scripted` while the demo flight
    // runs. Throws DynamicsError when the source has failed.
    virtual void advance(double seconds, const Controls& controls, const FlightTargets* scripted) = 0;
    virtual const FlightState& state() const = 0;

    // The ground crew sets a tank's contents at once.
    virtual void set_fuel(Tank tank, double gallons) = 0;
    // The engine as if already started and warm, with these controls.
    virtual void preset_running(const Controls& controls) = 0;

    // Whether the source flies the demo flight's targets itself (the
    // built-in model); others get them flown by a pilot with the controls.
    virtual bool follows_targets() const { return false; }

    // The engine runs on its own: the starter may let go.
    virtual bool engine_caught() const { return state().engine_running; }

    // A source that follows the clock of a running simulator (a live feed):
    // a headless run waits for it in real time.
    virtual bool live() const { return false; }

    // How the source is doing, for the page and the command line.
    struct Status {
        bool ok = true;
        std::string message;             // what is wrong, when not ok
        double packets_per_second = -1;  // live feeds: -1 elsewhere
        double last_packet_age = -1;     // seconds
        uint64_t packets = 0;
        uint64_t ignored = 0;  // malformed or absurd packets
    };
    virtual Status status() const { return {}; }
};

}  // namespace gaugehost
