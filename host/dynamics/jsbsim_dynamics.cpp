#include "jsbsim_dynamics.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "host/base/numbers.h"
#include "host/base/output_file.h"
#include "host/model/builtin_dynamics.h"
#include "host/model/model_math.h"

namespace gaugehost::dynamics {

namespace fs = std::filesystem;

namespace {

// Ports inside JSBSim's private network; nothing outside it can see them.
constexpr int kCommandPort = 5139;
constexpr int kOutputPort = 5140;

// JSBSim's tanks: left and right wing, the reserve (in the left wing, fed
// by the left selector setting after the left tank), auxiliary.
constexpr int kJsbsimTanks = 4;
constexpr int kReserveTank = 2;
constexpr int kAuxiliaryTank = 3;

using model::kPi;

enum Column {
    SIM_TIME,
    CALIBRATED_KT,
    MACH,
    CLIMB_FPS,
    PRESSURE_ALTITUDE_FT,
    PITCH_DEG,
    BANK_DEG,
    HEADING_DEG,
    YAW_RATE_RAD_S,
    SIDEWAYS_G,
    AIR_RANKINE,
    ENGINE_RPM,
    MANIFOLD_INHG,
    OIL_F,
    OIL_PSI,
    ENGINE_RUNNING,
    TANK_0_LBS,
    FLAPS_NORM = TANK_0_LBS + kJsbsimTanks,
    GEAR_NORM,
    ON_GROUND,
    COLUMN_COUNT
};

std::string number(double v)
{
    char b[64];
    std::snprintf(b, sizeof b, "%.9g", v);
    return b;
}

// "name = value" of a `get` reply.
std::optional<double> reply_value(const std::string& reply)
{
    size_t eq = reply.rfind('=');
    if (eq == std::string::npos) return std::nullopt;
    std::string v = reply.substr(eq + 1);
    v.erase(0, v.find_first_not_of(" \t\r\n"));
    v.erase(v.find_last_not_of(" \t\r\n") + 1);
    return parse_number(v);
}

int magneto_command(const Controls& c)
{
    return (c.left_magneto ? 1 : 0) + (c.right_magneto ? 2 : 0);
}

// Tank priorities for a selector setting: the selected tanks feed, the
// reserve after the left tank.
void tank_priorities(int32_t selector, int priority[kJsbsimTanks])
{
    std::fill(priority, priority + kJsbsimTanks, 0);
    switch (selector) {
        case FUEL_SELECTOR_ALL:
            priority[1] = 1;
            [[fallthrough]];
        case FUEL_SELECTOR_LEFT:
            priority[0] = 1;
            priority[kReserveTank] = 2;
            break;
        case FUEL_SELECTOR_RIGHT:
            priority[1] = 1;
            break;
        case FUEL_SELECTOR_AUXILIARY:
            priority[kAuxiliaryTank] = 1;
            break;
        default:
            break;
    }
}

}  // namespace

const std::vector<std::string>& JsbsimDynamics::state_properties()
{
    static const std::vector<std::string> properties = [] {
        std::vector<std::string> p = {
            "simulation/sim-time-sec",
            "velocities/vc-kts",
            "velocities/mach",
            "velocities/h-dot-fps",
            "atmosphere/pressure-altitude",
            "attitude/theta-deg",
            "attitude/phi-deg",
            "attitude/psi-deg",
            "velocities/psidot-rad_sec",
            "accelerations/n-pilot-y-norm",
            "atmosphere/T-R",
            "propulsion/engine/engine-rpm",
            "propulsion/engine/map-inhg",
            "propulsion/engine/oil-temperature-degF",
            "propulsion/engine/oil-pressure-psi",
            "propulsion/engine/set-running",
        };
        for (int i = 0; i < kJsbsimTanks; ++i)
            p.push_back("propulsion/tank[" + std::to_string(i) + "]/contents-lbs");
        p.insert(p.end(), {"fcs/flap-pos-norm", "gear/gear-pos-norm", "gear/unit[0]/WOW"});
        return p;
    }();
    return properties;
}

std::string find_jsbsim()
{
    if (const char* p = std::getenv("JSBSIM"); p && *p && access(p, X_OK) == 0) return p;
    if (const char* path = std::getenv("PATH")) {
        std::istringstream dirs(path);
        for (std::string dir; std::getline(dirs, dir, ':');) {
            if (dir.empty()) continue;
            fs::path candidate = fs::path(dir) / "JSBSim";
            if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
        }
    }
    if (access("/usr/games/JSBSim", X_OK) == 0) return "/usr/games/JSBSim";
    return "";
}

// Tank contents of JSBSim (pounds, four tanks) in the host's three tanks
// (gallons): the reserve counts with the left tank, as the left fuel gauge
// shows it.
static void host_tanks(const double lbs[kJsbsimTanks], double density, double gallons[kTankCount])
{
    gallons[int(Tank::left)] = (lbs[0] + lbs[kReserveTank]) / density;
    gallons[int(Tank::right)] = lbs[1] / density;
    gallons[int(Tank::aux)] = lbs[kAuxiliaryTank] / density;
}

bool parse_state_row(const std::string& row, double fuel_density, FlightState& s, double& sim_time)
{
    std::vector<double> v;
    std::istringstream in(row);
    for (std::string cell; std::getline(in, cell, ',');) {
        cell.erase(0, cell.find_first_not_of(" \t\r\n"));
        cell.erase(cell.find_last_not_of(" \t\r\n") + 1);
        auto d = parse_number(cell);
        if (!d) return false;
        v.push_back(*d);
    }
    // JSBSim puts its own time column first.
    if (v.size() != size_t(COLUMN_COUNT) + 1) return false;
    v.erase(v.begin());
    sim_time = v[SIM_TIME];
    s.airspeed_kt = std::max(0.0, v[CALIBRATED_KT]);
    s.mach = v[MACH];
    s.vertical_fpm = v[CLIMB_FPS] * 60;
    s.pressure_altitude_ft = v[PRESSURE_ALTITUDE_FT];
    s.pitch_deg = v[PITCH_DEG];
    s.bank_deg = v[BANK_DEG];
    // No magnetic variation is modelled: true heading is the compass's.
    s.heading_deg = model::wrap360(v[HEADING_DEG]);
    s.turn_rate_deg_s = v[YAW_RATE_RAD_S] * 180 / kPi;
    s.ball = model::ball_for_sideways_g(v[SIDEWAYS_G]);
    s.outside_air_c = (v[AIR_RANKINE] - 491.67) * 5 / 9;
    s.rpm = std::max(0.0, v[ENGINE_RPM]);
    s.manifold_inhg = v[MANIFOLD_INHG];
    s.oil_c = (v[OIL_F] - 32) * 5 / 9;
    s.oil_psi = std::max(0.0, v[OIL_PSI]);
    s.engine_running = v[ENGINE_RUNNING] != 0;
    double lbs[kJsbsimTanks];
    for (int i = 0; i < kJsbsimTanks; ++i) lbs[i] = std::max(0.0, v[TANK_0_LBS + i]);
    host_tanks(lbs, fuel_density, s.tank_gallons);
    s.flaps = std::clamp(v[FLAPS_NORM], 0.0, 1.0);
    for (double& leg : s.gear) leg = std::clamp(v[GEAR_NORM], 0.0, 1.0);
    s.on_ground = v[ON_GROUND] != 0;
    // Anything not a number turns into a clear failure, not a wild needle.
    for (double x : v)
        if (!std::isfinite(x)) return false;
    return true;
}

// JSBSim's work folders in the temporary folder: "orvane-jsbsim-PID-XXXXXX".
static const std::string kWorkFolderPrefix = "orvane-jsbsim-";

void remove_stale_work_folders()
{
    std::error_code ec;
    for (fs::directory_iterator it(fs::temp_directory_path(ec), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(kWorkFolderPrefix, 0) != 0) continue;
        const std::string pid = name.substr(
            kWorkFolderPrefix.size(), name.find('-', kWorkFolderPrefix.size()) - kWorkFolderPrefix.size());
        if (pid.empty() || pid.size() > 9 || pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        if (!process_has_ended(std::stol(pid)) || it->is_symlink() || !it->is_directory()) continue;
        std::error_code ignored;
        fs::remove_all(it->path(), ignored);
    }
}

JsbsimDynamics::JsbsimDynamics(const JsbsimOptions& options) : options_(options)
{
    if (options_.program.empty() || access(options_.program.c_str(), X_OK) != 0)
        throw DynamicsError("JSBSim is not installed (no JSBSim program; tools/deps.sh installs it)");
    if (access(options_.relay.c_str(), X_OK) != 0)
        throw DynamicsError("no flight dynamics relay at " + options_.relay);
    if (!fs::is_regular_file(fs::path(options_.root) / "aircraft" / options_.aircraft /
                             (options_.aircraft + ".xml")))
        throw DynamicsError("no JSBSim aircraft '" + options_.aircraft + "' under " + options_.root);

    // The state datagram: one per host update, in a file JSBSim reads, in
    // a folder named after this process; those of hosts that were killed
    // before they could remove theirs go first.
    remove_stale_work_folders();
    std::string folder_template =
        (fs::temp_directory_path() / (kWorkFolderPrefix + std::to_string(getpid()) + "-XXXXXX")).string();
    if (!mkdtemp(folder_template.data()))
        throw DynamicsError("cannot make a folder for JSBSim's output directive");
    directive_file_ = folder_template + "/output.xml";
    {
        std::ofstream out(directive_file_);
        out << "<?xml version=\"1.0\"?>\n"
            // An address of 127.0.0.1 is refused by this JSBSim; the name works.
            << "<output name=\"localhost\" type=\"SOCKET\" protocol=\"UDP\" port=\"" << kOutputPort
            << "\" rate=\"" << kFrameRate << "\">\n";
        for (const std::string& p : state_properties()) out << "  <property>" << p << "</property>\n";
        out << "</output>\n";
        if (!out) throw DynamicsError("cannot write JSBSim's output directive");
    }
    std::vector<std::string> arguments = {"--root=" + options_.root,
                                          "--aircraft=" + options_.aircraft,
                                          "--initfile=" + options_.initfile,
                                          "--simulation-rate=" + std::to_string(kFrameRate),
                                          "--logdirectivefile=" + directive_file_,
                                          "--suspend"};
    try {
        process_ = std::make_unique<SandboxedProcess>(options_.relay, kCommandPort, kOutputPort,
                                                      options_.program, arguments);
    } catch (const std::runtime_error& e) {
        throw DynamicsError(e.what());
    }
    // The greeting, once JSBSim has read the aircraft and opened its port.
    for (;;) {
        RelayFrame f = process_->next(options_.start_seconds);
        if (f.kind == FRAME_EXIT) throw DynamicsError("JSBSim did not start: " + f.payload);
        if (f.kind == FRAME_REPLY) break;
    }
    // Capacities: what each tank holds now, over how full it is.
    double lbs[kJsbsimTanks];
    for (int i = 0; i < kJsbsimTanks; ++i) {
        const std::string tank = "propulsion/tank[" + std::to_string(i) + "]/";
        auto contents = reply_value(command("get " + tank + "contents-lbs"));
        auto percent = reply_value(command("get " + tank + "pct-full"));
        if (!contents || !percent || !(*percent > 0))
            throw DynamicsError("JSBSim's aircraft has no fuel in tank " + std::to_string(i) +
                                " to start with");
        lbs[i] = *contents;
        capacity_lbs_[i] = *contents * 100 / *percent;
    }
    if (auto density = reply_value(command("get propulsion/tank[0]/density-lbs_per_gal"));
        density && *density > 0)
        fuel_density_ = *density;
    host_tanks(capacity_lbs_, fuel_density_, state_.tank_capacity);
    host_tanks(lbs, fuel_density_, state_.tank_gallons);
    // Cold and dark; in the air, with the gear up from the start.
    Controls initial;
    if (options_.airborne) {
        initial.gear_down = false;
        command("set gear/gear-pos-norm 0");
    }
    send_controls(initial, true);
    auto now = reply_value(command("get simulation/sim-time-sec"));
    if (!now) throw DynamicsError("JSBSim does not tell its time");
    sim_time_ = *now;
    // One update's frames, so that the state is JSBSim's from the start.
    iterate(kFramesPerUpdate);
}

JsbsimDynamics::~JsbsimDynamics()
{
    process_.reset();
    if (!directive_file_.empty()) {
        std::error_code ec;
        fs::remove_all(fs::path(directive_file_).parent_path(), ec);
    }
}

void JsbsimDynamics::fail(const std::string& why)
{
    failed_ = true;
    failure_ = why;
    throw DynamicsError(why);
}

std::string JsbsimDynamics::command(const std::string& line)
{
    if (failed_) throw DynamicsError(failure_);
    // Queued commands go first, in order, in the same write.
    std::vector<std::string> lines;
    lines.swap(queued_);
    lines.push_back(line);
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) text += (i ? "\r\n" : "") + lines[i];
    process_->send(text);
    std::string reply;
    for (size_t answered = 0; answered < lines.size();) {
        RelayFrame f = process_->next(options_.answer_seconds);
        if (f.kind == FRAME_EXIT) fail("JSBSim stopped: " + f.payload);
        if (f.kind != FRAME_REPLY) continue;  // a state datagram: a later one counts
        if (f.payload.find("Unknown property") != std::string::npos)
            fail("JSBSim does not know a property of '" + lines[answered] + "'");
        reply = f.payload;
        ++answered;
    }
    return reply;
}

// Each frame sends one state datagram (and the first of an iteration
// repeats the frame before): the iteration is done when a datagram of its
// last frame has come.
void JsbsimDynamics::iterate(int frames)
{
    const double until = sim_time_ + double(frames) / kFrameRate - 0.5 / kFrameRate;
    command("iterate " + std::to_string(frames));
    for (;;) {
        RelayFrame f = process_->next(options_.answer_seconds);
        if (f.kind == FRAME_EXIT) fail("JSBSim stopped: " + f.payload);
        if (f.kind != FRAME_DATA) continue;
        double t = 0;
        FlightState s = state_;
        if (!parse_state_row(f.payload, fuel_density_, s, t)) continue;  // the header line
        state_ = s;
        sim_time_ = t;
        if (t >= until) return;
    }
}

void JsbsimDynamics::send_controls(const Controls& c, bool all)
{
    // Queued: the next iterate sends them in the same write, and JSBSim
    // answers them all within one frame.
    auto set = [&](const char* property, double value, bool changed) {
        if (all || changed) queued_.push_back(std::string("set ") + property + " " + number(value));
    };
    set("fcs/throttle-cmd-norm", c.throttle, c.throttle != sent_.throttle);
    set("fcs/advance-cmd-norm", c.propeller, c.propeller != sent_.propeller);
    set("fcs/mixture-cmd-norm", c.mixture, c.mixture != sent_.mixture);
    set("propulsion/magneto_cmd", magneto_command(c), magneto_command(c) != magneto_command(sent_));
    set("propulsion/starter_cmd", c.starter ? 1 : 0, c.starter != sent_.starter);
    set("fcs/flap-cmd-norm", c.flaps, c.flaps != sent_.flaps);
    set("gear/gear-cmd-norm", c.gear_down ? 1 : 0, c.gear_down != sent_.gear_down);
    // JSBSim's elevator and trim are positive trailing edge down: nose down.
    set("fcs/elevator-cmd-norm", -c.elevator, c.elevator != sent_.elevator);
    set("fcs/aileron-cmd-norm", c.aileron, c.aileron != sent_.aileron);
    set("fcs/rudder-cmd-norm", c.rudder, c.rudder != sent_.rudder);
    set("fcs/pitch-trim-cmd-norm", -c.pitch_trim, c.pitch_trim != sent_.pitch_trim);
    if (all || c.fuel_selector != sent_.fuel_selector) {
        int priority[kJsbsimTanks];
        tank_priorities(c.fuel_selector, priority);
        for (int i = 0; i < kJsbsimTanks; ++i)
            queued_.push_back("set propulsion/tank[" + std::to_string(i) + "]/priority " +
                              std::to_string(priority[i]));
    }
    sent_ = c;
}

void JsbsimDynamics::advance(double seconds, const Controls& controls, const FlightTargets*)
{
    if (failed_) throw DynamicsError(failure_);
    if (!(seconds > 0) || !std::isfinite(seconds)) return;
    pending_seconds_ += seconds;
    // Whole host updates only: one round trip per update.
    const int frames = int(std::floor(pending_seconds_ * kFrameRate + 1e-6));
    if (frames < kFramesPerUpdate) return;
    pending_seconds_ -= double(frames) / kFrameRate;
    send_controls(controls, false);
    iterate(frames);
}

void JsbsimDynamics::set_fuel(Tank tank, double gallons)
{
    double lbs = std::clamp(gallons, 0.0, state_.tank_capacity[int(tank)]) * fuel_density_;
    auto set = [&](int jsbsim_tank, double contents) {
        command("set propulsion/tank[" + std::to_string(jsbsim_tank) + "]/contents-lbs " + number(contents));
    };
    if (tank == Tank::left) {
        // The main tank of the left wing fills first, the reserve with the rest.
        const double main = std::min(lbs, capacity_lbs_[0]);
        set(0, main);
        set(kReserveTank, lbs - main);
    } else {
        set(tank == Tank::right ? 1 : kAuxiliaryTank, lbs);
    }
    state_.tank_gallons[int(tank)] = lbs / fuel_density_;
}

// This JSBSim starts the engine only as a pilot would: the starter turns it
// with ignition and fuel until it runs.
void JsbsimDynamics::preset_running(const Controls& controls)
{
    Controls cranking = controls;
    cranking.starter = true;
    send_controls(cranking, false);
    iterate(kFrameRate * kPresetCrankSeconds);
    send_controls(controls, false);
}

}  // namespace gaugehost::dynamics
