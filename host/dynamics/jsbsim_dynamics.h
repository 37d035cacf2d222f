// JSBSim flies the aircraft: the standalone JSBSim program runs our own
// aircraft definition (fdm/jsbsim/), held between host updates and stepped
// by `iterate` so that a paused host pauses the aircraft and a headless run
// is as fast as the machine allows and repeatable. The panel's controls go
// in through JSBSim's command port; its state comes out once per update as
// one datagram of its output socket. Both live in a private network (see
// sandboxed_process.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/model/flight_dynamics.h"
#include "sandboxed_process.h"

namespace gaugehost::dynamics {

struct JsbsimOptions {
    std::string program;  // the JSBSim executable
    std::string relay;    // bin/fdm_relay
    std::string root;     // folder with aircraft/ and engine/
    std::string aircraft = "Orvane";
    std::string initfile = "reset_ground";
    bool airborne = false;  // the initfile starts in the air: gear up at once
    // How long JSBSim may take to answer before the host gives up on it.
    double answer_seconds = 1.0;
    double start_seconds = 20.0;
};

class JsbsimDynamics : public FlightDynamics {
public:
    // Frames JSBSim runs per second; a host update (1/18 s) is six of them.
    static constexpr int kFrameRate = 108;
    static constexpr int kFramesPerUpdate = 6;
    // Starter time of an engine put into the running state.
    static constexpr int kPresetCrankSeconds = 3;

    // Starts JSBSim; throws DynamicsError with the reason when it cannot.
    explicit JsbsimDynamics(const JsbsimOptions& options);
    ~JsbsimDynamics() override;

    std::string name() const override { return "jsbsim"; }
    void advance(double seconds, const Controls& controls, const FlightTargets* scripted) override;
    const FlightState& state() const override { return state_; }
    void set_fuel(Tank tank, double gallons) override;
    void preset_running(const Controls& controls) override;
    // JSBSim calls its engine running as soon as it fires; it runs on its
    // own only well above cranking speed.
    bool engine_caught() const override { return state_.engine_running && state_.rpm > kCaughtRpm; }
    static constexpr double kCaughtRpm = 550;

    // The properties read each update, in the order of the output datagram.
    static const std::vector<std::string>& state_properties();

private:
    std::string command(const std::string& line);
    void send_controls(const Controls& controls, bool all);
    void iterate(int frames);
    void fail(const std::string& why);

    JsbsimOptions options_;
    std::unique_ptr<SandboxedProcess> process_;
    std::string directive_file_;
    FlightState state_;
    Controls sent_;
    bool controls_sent_ = false;
    double pending_seconds_ = 0;
    double sim_time_ = 0;
    bool failed_ = false;
    std::string failure_;
    double capacity_lbs_[4] = {};
    double fuel_density_ = 6.0;        // pounds per gallon, until JSBSim says
    std::vector<std::string> queued_;  // commands for the next write
};

// Converts one output datagram (comma-separated numbers in the order of
// state_properties()) into the host's state; keeps tank capacities.
// Returns false for a datagram that is not such a row (a header line).
bool parse_state_row(const std::string& row, double fuel_density, FlightState& state, double& sim_time);

// Where the JSBSim program is, or empty: $JSBSIM, then JSBSim on PATH,
// then /usr/games/JSBSim.
std::string find_jsbsim();

// Removes JSBSim's work folders (in the temporary folder) that hosts killed
// before they could remove them left behind; each host's own are named after
// its process.
void remove_stale_work_folders();

}  // namespace gaugehost::dynamics
