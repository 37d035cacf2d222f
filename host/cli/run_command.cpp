// `gaugehost run`: the panel flying over host time, written as an animated
// GIF and, when asked, as PNG frames.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "commands.h"
#include "frame_output.h"
#include "host/panel/flight_tape.h"
#include "host/panel/token_log.h"
#include "panel_render.h"

namespace gaugehost::cli {

namespace {

const char* kRunUsage =
    "usage: gaugehost run [--panel FILE] [--scenario FILE] [--seconds S] [--fps F]\n"
    "                     [--fdm builtin|jsbsim|fgnet:[ADDRESS:]PORT[,from=SENDER]]\n"
    "                     [--log FILE.csv] [--tape FILE]\n"
    "                     [--gauges DIR] [--gif-width W] [--frames] --out DIR\n"
    "\n"
    "Runs the aircraft model with the panel (default: the shipped panels/orvane.cfg)\n"
    "and writes what the whole panel shows as an animated DIR/panel.gif (and, with\n"
    "--frames, every frame as a PNG file).\n"
    "  --fdm SOURCE     what flies the aircraft: the built-in model, JSBSim, or a\n"
    "                   live feed of native FDM packets on a UDP port (127.0.0.1\n"
    "                   unless an address is given; the run then follows the\n"
    "                   feed in real time). Default: JSBSim where it is\n"
    "                   installed, else the built-in model.\n"
    "  --log FILE.csv   one row per host update: host time in seconds, then every\n"
    "                   token the panel's gauges read, headed by token number.\n"
    "  --tape FILE      records a flight tape: every call into the gauges, what they\n"
    "                   look up and send, time and failures, for `gaugehost replay`\n"
    "                   and `gaugehost diff` (also of a live feed).\n"
    "  --scenario FILE  plays the scenario (see scenarios/); without one the engine\n"
    "                   runs and the demo flight starts at once.\n"
    "  --seconds S      host time to run (default: the scenario's length plus 2 s,\n"
    "                   or the demo flight's length).\n"
    "  --fps F          frames per second of host time, up to the host's 18 updates\n"
    "                   per second (default 6).\n"
    "  --gif-width W    width of the animated picture in pixels (default 480; it\n"
    "                   shows at most 3 frames per second); 0 writes no GIF.\n"
    "  --frames         also writes every frame at full size as DIR/frame_00000.png,\n"
    "                   DIR/frame_00001.png, ... (none without it).\n";

}  // namespace

// Parses the options, starts the session and records a frame and a log row at the start. It then
// ticks until `total` seconds of host time have passed, capturing after each tick. At the end it
// finishes the log, the tape and the frames, in that order, and prints notes and the aircraft's
// final state.
int run_command(const Args& args)
{
    namespace fs = std::filesystem;
    if (wants_help(args, kRunUsage)) return 0;
    PanelOptions options;
    // Unlike render's built-in default, `run` picks the flight dynamics automatically unless
    // `--fdm` says otherwise.
    options.dynamics.kind = dynamics::DynamicsChoice::automatic;
    FrameOptions frame_options;
    // `out` and `fps` are references into `frame_options`, so parsing writes straight into what
    // FrameOutput receives.
    std::string& out = frame_options.out;
    std::string log, tape_path;
    std::optional<double> seconds;
    double& fps = frame_options.fps;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // `--time` is refused here before `take_panel_option` could accept it, because `run`
        // measures its length with `--seconds`.
        if (a == "--time") throw std::invalid_argument("unexpected argument '--time' (use --seconds)");
        if (take_panel_option(args, i, options)) continue;
        if (a == "--frames") {
            frame_options.full_frames = true;
            continue;
        }
        // Every argument other than `--frames` and the panel options needs a following non-empty
        // value. A known option without one is reported as such; anything else is an unexpected
        // argument.
        if (i + 1 >= args.size() || args[i + 1].empty()) {
            if (a == "--out" || a == "--seconds" || a == "--fps" || a == "--gif-width" || a == "--fdm" ||
                a == "--log" || a == "--tape")
                throw std::invalid_argument(a + " needs a value");
            throw std::invalid_argument("unexpected argument '" + a + "'");
        }
        if (a == "--out")
            out = args[++i];
        else if (a == "--seconds")
            seconds = number_option(a, args[++i], 0, 86400);
        else if (a == "--fps")
            fps = number_option(a, args[++i], 0.01, Host::kUpdateRate);
        else if (a == "--gif-width")
            frame_options.gif_width = int(number_option(a, args[++i], 0, 4096));
        else if (a == "--fdm")
            options.dynamics = dynamics::parse_dynamics_choice(args[++i]);
        else if (a == "--log")
            log = args[++i];
        else if (a == "--tape")
            tape_path = args[++i];
        else
            throw std::invalid_argument("unexpected argument '" + a + "'");
    }
    if (out.empty()) throw std::invalid_argument("missing --out DIR");
    if (fps <= 0) throw std::invalid_argument("--fps must be above 0");

    std::optional<Scenario> scenario;
    std::string note;
    // Declared before `session`, so it is destroyed after it, as locals are destroyed in reverse
    // order.
    std::unique_ptr<TapeWriter> tape;  // outlives the session, which records into it
    auto session = start_session(options, scenario, &note, tape_path.empty() ? nullptr : &tape, tape_path);
    std::printf("%s\n", note.c_str());
    std::fflush(stdout);
    // `--seconds` wins. Otherwise a scenario runs for its length plus 2 s, and without one the
    // demo flight runs for its length.
    double total = seconds ? *seconds : scenario ? scenario->duration() + 2 : Aircraft::demo_flight_seconds();
    const FlightDynamics& flying = session->aircraft().dynamics();

    FrameOutput frames(frame_options, session->panel());
    std::unique_ptr<TokenLog> token_log;
    if (!log.empty()) token_log = std::make_unique<TokenLog>(log);
    auto log_row = [&] {
        if (token_log) token_log->row(session->time(), session->aircraft());
    };
    // The first frame and log row show the state before any tick.
    frames.capture_if_due(session->time());
    log_row();
    // A live feed sets the pace: host time follows the clock.
    const auto started = std::chrono::steady_clock::now();
    bool feed_lost = false;
    // The half-tick margin stops the loop at the tick nearest `total`, so rounding in the
    // accumulated host time does not add one more tick.
    while (session->time() + Session::kTick / 2 < total) {
        // A live feed is paced by the wall clock: each tick waits until `started` plus the current
        // host time. One host second therefore takes one real second.
        if (flying.live())
            std::this_thread::sleep_until(started +
                                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                              std::chrono::duration<double>(session->time())));
        try {
            session->tick();
        } catch (const DynamicsError& e) {
            throw std::runtime_error(std::string("the flight dynamics failed at ") +
                                     std::to_string(session->time()) + " s: " + e.what());
        }
        // Feed messages are printed only on a change. The loss is printed on the first tick that
        // is not ok, and "the feed is back" on the first ok tick after that; `feed_lost` carries
        // the previous tick's state.
        const FlightDynamics::Status status = flying.status();
        if (flying.live() && !status.ok && !feed_lost)
            std::printf("%.2f s: %s\n", session->time(), status.message.c_str());
        if (flying.live() && status.ok && feed_lost)
            std::printf("%.2f s: the feed is back\n", session->time());
        feed_lost = flying.live() && !status.ok;
        log_row();
        frames.capture_if_due(session->time());
    }
    if (token_log) {
        token_log->finish();
        std::printf("token log: %s\n", log.c_str());
    }

    if (tape) {
        tape->finish();
        std::printf("flight tape (%d updates, %.1f KB): %s\n", tape->updates(),
                    tape->bytes_written() / 1024.0, tape->path().c_str());
    }
    frames.finish(session->time());
    // A scenario longer than `--seconds` is cut off, and this note says so.
    if (scenario && !session->scenario_done())
        std::printf("note: the scenario was not finished after %.2f s\n", session->time());
    for (const auto& m : session->aircraft().messages()) std::printf("the pilot asked: %s\n", m.c_str());
    for (uint32_t w : session->panel().unknown_toggles())
        std::printf("note: a gauge toggled window %u, which the panel does not have\n", w);
    const Aircraft& a = session->aircraft();
    std::printf("at the end: engine %s, %.0f RPM, %.0f kt, altitude %.0f, heading %.0f\n",
                a.engine_running() ? "running" : "stopped", a.value(TOKEN_ENGINE_RPM),
                a.value(TOKEN_AIRSPEED), a.value(TOKEN_ALTITUDE), a.value(TOKEN_GYRO_HEADING));

    return 0;
}

}  // namespace gaugehost::cli
