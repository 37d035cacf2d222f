// `gaugehost serve`: the panel in a browser, flown by the aircraft model.
#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <thread>

#include "commands.h"
#include "host/base/paths.h"
#include "host/web/hot_reload.h"
#include "host/web/http_server.h"
#include "host/web/network_access.h"
#include "host/web/panel_loop.h"
#include "panel_render.h"

namespace gaugehost::cli {

namespace {

const char* kServeUsage =
    "usage: gaugehost serve [--panel FILE] [--port N] [--listen ADDRESS] [--gauges DIR]\n"
    "                       [--tls CERT KEY] [--scenario FILE] [--tape FILE | --replay TAPE]\n"
    "                       [--fdm builtin|jsbsim|fgnet:[ADDRESS:]PORT[,from=SENDER]]\n"
    "                       [--airborne]\n"
    "                       [--demo] [--engine-running] [--paused] [--watch]\n"
    "\n"
    "Runs the panel (default: the shipped panels/orvane.cfg) with the aircraft model\n"
    "at the host's 18 updates per second and serves it on http://127.0.0.1:N/\n"
    "(default port 8180; 0 picks a free one). The page shows the panel windows\n"
    "live; the mouse works the gauges as in the simulator (tooltips, cursors,\n"
    "clicks, drags, held buttons); the side panel runs the demo flight, sets and\n"
    "releases tokens, fails and repairs, switches units and lists key events.\n"
    "  --listen ADDRESS the address to serve on (default 127.0.0.1: this machine\n"
    "                   only). Another address (0.0.0.0: every interface) puts\n"
    "                   the panel on the network for tablets and other screens:\n"
    "                   each device must then be paired from the page on this\n"
    "                   machine (a link, QR code or six-digit code), as a viewer\n"
    "                   or a pilot. Plain HTTP: anybody on that network can read\n"
    "                   what is sent (see Security in README.md).\n"
    "  --tls CERT KEY   serves HTTPS instead, with this certificate (PEM, the\n"
    "                   chain after it if any) and its private key (PEM, no\n"
    "                   password); devices then pair and connect by https://\n"
    "  --fdm SOURCE     what flies the aircraft: the built-in model, JSBSim, or a\n"
    "                   live feed of native FDM packets received on a UDP port\n"
    "                   (127.0.0.1 unless an address is given; naming another\n"
    "                   address opens a receive-only port to that network).\n"
    "                   Any sender that reaches the port feeds the panel unless\n"
    "                   ,from=SENDER names the one address to take packets from.\n"
    "                   Default: JSBSim where it is installed, else the built-in\n"
    "                   model; the page says which.\n"
    "  --airborne       JSBSim starts in the air (8000 ft, gear up, engine\n"
    "                   running) instead of cold and dark on the runway\n"
    "  --scenario FILE  plays a scenario from the start (see scenarios/; the\n"
    "                   page can play one too)\n"
    "  --tape FILE      records a flight tape of everything the panel does, the\n"
    "                   page's clicks and a live feed's flight included, for\n"
    "                   `gaugehost replay` and `gaugehost diff`\n"
    "  --replay TAPE    plays a flight tape in the page instead of flying: play,\n"
    "                   pause, speed (1/4x to 8x), the time line and a loop over\n"
    "                   a marked span; the tape brings its panel (no --panel)\n"
    "  --demo           starts the demo flight at once\n"
    "  --engine-running starts with the engine running and warm\n"
    "  --paused         host time stands still until the page says play\n"
    "  --watch          rebuilds a module when one of its sources (flight/, engine/,\n"
    "                   electric/, framework/) is saved, and the artwork when art/\n"
    "                   is, in the build folder of the gauges folder, and puts what\n"
    "                   changed into the running panel; the flight goes on. A build\n"
    "                   error is shown in the page, the last good module runs on.\n"
    "                   A saved panel file's panel takes the running one's place.\n"
    "                   With --replay, the new build plays the tape again up to\n"
    "                   where it was.\n"
    "Prints 'serving the panel at http://127.0.0.1:N/' (https:// with --tls) once\n"
    "it listens; stops on Ctrl-C or a stop signal within a second, whatever it is\n"
    "doing. Only its own page, local clients and paired devices are served, with\n"
    "JSON bodies of at most 1 MB (see Security in README.md).\n";

// Set by the signal handler and by `serve_command` once `listen` returns. The watcher thread polls
// it.
std::atomic<bool> interrupted{false};

// The handler only sets the flag; stopping the loop and the server is left to the watcher thread.
void on_signal(int)
{
    interrupted = true;
}

// The whole string must parse as the number. "80x" consumes 2 of 3 characters and is refused,
// while out-of-range or non-numeric text makes stoi throw, which counts as nothing consumed. Port
// 0 is accepted and lets `bind` pick a free port.
int parse_port(const std::string& s)
{
    size_t used = 0;
    int port = -1;
    try {
        port = std::stoi(s, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != s.size() || port < 0 || port > 65535)
        throw std::invalid_argument("--port needs a number from 0 to 65535, not '" + s + "'");
    return port;
}

// A numeric address: a name could resolve to anything, or to several.
std::string parse_listen_address(const std::string& s)
{
    // The buffer is sized for an IPv6 address, which also holds an IPv4 one. `inet_pton` returns 1
    // only for a valid numeric address of that family.
    unsigned char buffer[sizeof(in6_addr)];
    if (::inet_pton(AF_INET, s.c_str(), buffer) == 1 || ::inet_pton(AF_INET6, s.c_str(), buffer) == 1)
        return s;
    throw std::invalid_argument("--listen needs an IP address (e.g. 0.0.0.0 or 192.168.1.20), not '" + s +
                                "'");
}

}  // namespace

int serve_command(const Args& args)
{
    if (wants_help(args, kServeUsage)) return 0;
    // Request bodies (up to 1 MB each, on many threads) are allocated and
    // freed all the time: from the C library's own mapping for each large
    // block, given back to the system when freed, rather than kept in the
    // threads' heaps after a burst of large requests.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    web::LoopOptions options;
    // As in `run`, the flight dynamics are chosen automatically unless `--fdm` is given.
    options.dynamics.kind = dynamics::DynamicsChoice::automatic;
    bool airborne = false, fdm_given = false;
    bool watch = false;
    int port = 8180;
    std::string listen = "127.0.0.1";
    std::string certificate, key;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--panel")
            options.panel = option_value(args, i);
        else if (a == "--port")
            port = parse_port(option_value(args, i));
        else if (a == "--listen")
            listen = parse_listen_address(option_value(args, i));
        else if (a == "--tls") {
            // `--tls` takes two values in a row. Passing "--tls" to the second call makes a
            // missing key name the option rather than the certificate path.
            certificate = option_value(args, i);
            key = option_value(args, i, "--tls");
        } else if (a == "--gauges")
            options.gauges = option_value(args, i);
        else if (a == "--scenario")
            options.scenario = option_value(args, i);
        else if (a == "--tape")
            options.tape = option_value(args, i);
        else if (a == "--replay")
            options.replay = option_value(args, i);
        else if (a == "--demo")
            options.demo = true;
        else if (a == "--engine-running")
            options.engine_running = true;
        else if (a == "--paused")
            options.paused = true;
        else if (a == "--fdm") {
            options.dynamics = dynamics::parse_dynamics_choice(option_value(args, i));
            fdm_given = true;
        } else if (a == "--airborne")
            airborne = true;
        else if (a == "--watch")
            watch = true;
        else
            throw std::invalid_argument("unexpected argument '" + a + "'");
    }
    // Recording and hot reload exclude each other. The tape would mix the flights of several
    // builds.
    if (watch && !options.tape.empty())
        throw std::invalid_argument(
            "--tape records the flight of one build and cannot follow the reloads of --watch "
            "(record without --watch, then serve --replay TAPE --watch)");
    // A replay brings its own panel and flight, so every option that sets up a flight is refused,
    // and the tape file must exist before anything starts.
    if (!options.replay.empty()) {
        const std::pair<bool, const char*> flying[] = {{!options.panel.empty(), "--panel"},
                                                       {!options.scenario.empty(), "--scenario"},
                                                       {!options.tape.empty(), "--tape"},
                                                       {options.demo, "--demo"},
                                                       {options.engine_running, "--engine-running"},
                                                       {airborne, "--airborne"},
                                                       {fdm_given, "--fdm"}};
        for (const auto& [given, option] : flying)
            if (given)
                throw std::invalid_argument(
                    std::string("--replay plays the tape's own flight on its own panel; it takes no ") +
                    option);
        if (!std::filesystem::is_regular_file(options.replay))
            throw std::runtime_error(options.replay + ": no such file");
    }
    // `--airborne` is refused when the built-in model or a feed was chosen explicitly. The
    // automatic choice and JSBSim both become JSBSim started in the air.
    if (airborne) {
        if (options.dynamics.kind == dynamics::DynamicsChoice::builtin ||
            options.dynamics.kind == dynamics::DynamicsChoice::fgnet)
            throw std::invalid_argument(
                "--airborne is for JSBSim: the built-in model and a feed start where they are");
        options.dynamics.kind = dynamics::DynamicsChoice::jsbsim;
        options.dynamics.airborne = true;
        options.engine_running = true;  // or it would glide
    }
    // The shipped panel is filled in only when not replaying, since a replay takes its panel from
    // the tape.
    if (options.panel.empty() && options.replay.empty()) options.panel = default_panel_file();
    if (options.gauges.empty()) options.gauges = default_gauges_folder();
    // Missing files are reported now rather than after the loop and server start.
    if (options.replay.empty() && !std::filesystem::is_regular_file(options.panel))
        throw std::runtime_error(options.panel + ": no such file");
    if (!options.scenario.empty() && !std::filesystem::is_regular_file(options.scenario))
        throw std::runtime_error(options.scenario + ": no such file");

    // A gauges folder outside a build folder fails before anything starts.
    if (watch) web::find_build_folder(options.gauges);

    // The order matters: the hot reloader and the server both work on `loop`, and TLS must be set
    // before `bind`. `bind` returns the port actually bound, which is the chosen free port when
    // `--port 0` was given.
    web::PanelLoop loop(options);
    std::unique_ptr<web::HotReload> hot_reload;
    if (watch) hot_reload = std::make_unique<web::HotReload>(loop, options.gauges);
    web::HttpServer server(loop);
    if (!certificate.empty()) server.use_tls(certificate, key);
    int bound = server.bind(listen, port);

    // The handlers are installed once the socket is bound. A signal before that point still ends
    // the process in the default way.
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    // The watcher polls every 100 ms and then stops the loop and the server. Stopping the server
    // makes `server.listen()` return.
    std::thread watcher([&] {
        while (!interrupted) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        loop.stop();
        server.stop();
    });
    // A wildcard address cannot be opened in a browser, so the URL shows the loopback address of
    // the same family.
    const bool everywhere = listen == "0.0.0.0" || listen == "::";
    const std::string shown = everywhere ? (listen == "::" ? "[::1]" : "127.0.0.1") : web::host_form(listen);
    const char* scheme = certificate.empty() ? "http" : "https";
    std::printf("serving the panel at %s://%s:%d/\n", scheme, shown.c_str(), bound);
    // Any address other than the loopback ones puts the panel on the network, so the printout says
    // where to pair devices from.
    if (listen != "127.0.0.1" && listen != "::1")
        std::printf("on the network: open %s://%s:%d/ on this machine to pair other devices\n", scheme,
                    shown.c_str(), bound);
    if (hot_reload)
        std::printf("watching %s for saves; rebuilding in %s\n", hot_reload->folder().source.c_str(),
                    hot_reload->folder().build.c_str());
    std::fflush(stdout);
    // Blocks until the server stops.
    server.listen();
    // `listen` may also return without any signal. Setting the flag lets the watcher leave its
    // loop so that `join` returns.
    interrupted = true;
    watcher.join();
    return 0;
}

}  // namespace gaugehost::cli
