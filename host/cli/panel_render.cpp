// `gaugehost render --panel`: draws the panel, or one of its windows, at a
// host time of the demo flight or after a scenario.
#include "panel_render.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "host/base/numbers.h"
#include "host/base/paths.h"
#include "host/panel/panel_draw.h"

namespace gaugehost::cli {

// The negated comparisons also reject NaN, since every comparison with NaN is false. The message
// casts the bounds to int, so the range 0.01 to 18 is reported as "from 0 to 18".
double number_option(const std::string& option, const std::string& value, double lo, double hi)
{
    auto v = parse_number(value);
    if (!v || !(*v >= lo) || !(*v <= hi))
        throw std::invalid_argument(option + " '" + value + "': expected a number from " +
                                    std::to_string(int(lo)) + " to " + std::to_string(int(hi)));
    return *v;
}

// Any other argument returns false and leaves `i` untouched. For the four panel options,
// `option_value` moves `i` onto the value. `--time` is limited to 0 through 86400 seconds.
bool take_panel_option(const Args& args, size_t& i, PanelOptions& options)
{
    const std::string& a = args[i];
    if (a != "--panel" && a != "--gauges" && a != "--scenario" && a != "--time") return false;
    const std::string& v = option_value(args, i);
    if (a == "--panel")
        options.panel = v;
    else if (a == "--gauges")
        options.gauges_folder = v;
    else if (a == "--scenario")
        options.scenario = v;
    else
        options.time = number_option(a, v, 0, 86400);
    return true;
}

// The working folder's panels/orvane.cfg is tried first, then the one three folders above the
// executable's folder. If neither exists, the std::invalid_argument makes main exit 2 with the
// help hint.
std::string default_panel_file()
{
    namespace fs = std::filesystem;
    fs::path here = fs::path("panels") / "orvane.cfg";
    if (fs::exists(here)) return here.string();
    fs::path beside =
        fs::path(executable_folder()).parent_path().parent_path().parent_path() / "panels" / "orvane.cfg";
    if (fs::exists(beside)) return beside.string();
    throw std::invalid_argument("no --panel given and no panels/orvane.cfg found");
}

// The steps run in this order: fill in the default panel and folder, check the folder, load the
// scenario, load the panel config, create the tape writer, build the session, then start the
// scenario or the demo flight.
std::unique_ptr<Session> start_session(const PanelOptions& options, std::optional<Scenario>& scenario,
                                       std::string* note, std::unique_ptr<TapeWriter>* tape,
                                       const std::string& tape_path)
{
    std::string panel = options.panel.empty() ? default_panel_file() : options.panel;
    std::string folder = options.gauges_folder.empty() ? default_gauges_folder() : options.gauges_folder;
    if (!std::filesystem::is_directory(folder)) throw std::runtime_error(folder + ": no such gauges folder");
    if (!options.scenario.empty()) scenario = load_scenario(options.scenario);
    std::string said;
    PanelConfig config = load_panel_config(panel);
    // The tape writer is built from `config` before `config` is moved into the Session. The
    // session only gets a raw pointer to it, so the caller's unique_ptr keeps it alive.
    if (tape) *tape = std::make_unique<TapeWriter>(tape_path, config);
    auto session =
        std::make_unique<Session>(std::move(config), folder, dynamics::make_dynamics(options.dynamics, said),
                                  tape ? tape->get() : nullptr);
    // `said` is whatever `make_dynamics` reported about the flight dynamics it chose.
    if (note) *note = said;
    if (scenario) {
        session->play(*scenario);
    } else {
        session->aircraft().preset_running();
        session->aircraft().start_demo_flight(/*work_levers=*/true);
    }
    return session;
}

static const char* kPanelRenderUsage =
    "usage: gaugehost render --panel FILE [--window N] [--time T | --scenario FILE]\n"
    "                        [--gauges DIR] --out FILE.png\n"
    "\n"
    "Loads the panel FILE with the aircraft model and draws the whole panel (every\n"
    "open window) or, with --window N, the window with ident N, into FILE.png.\n"
    "  --time T          host time in seconds (default 0). Without a scenario the\n"
    "                    engine runs and the demo flight (throttle included) starts\n"
    "                    at 0, so T picks a moment of it.\n"
    "  --scenario FILE   plays the scenario (see scenarios/) to its end, or to T\n"
    "                    when --time is given too.\n"
    "  --gauges DIR      where the modules are (default: beside the bin folder).\n"
    "A closed window asked for with --window gets one update of its gauges first.\n";

int panel_render_command(const Args& args)
{
    if (wants_help(args, kPanelRenderUsage)) return 0;
    PanelOptions options;
    std::string out;
    std::optional<int> window;
    for (size_t i = 0; i < args.size(); ++i) {
        if (take_panel_option(args, i, options)) continue;
        const std::string& a = args[i];
        // Both `--out` and `--window` are checked for a value before `++i`, so neither reads past
        // the end.
        if ((a == "--out" || a == "--window") && (i + 1 >= args.size() || args[i + 1].empty()))
            throw std::invalid_argument(a + " needs a value");
        if (a == "--out")
            out = args[++i];
        else if (a == "--window")
            window = int(number_option(a, args[++i], 0, 2147483647));
        else
            throw std::invalid_argument("unexpected argument '" + a + "'");
    }
    // `--panel` is required here, unlike for `run`, even though `start_session` could fall back to
    // the shipped panel.
    if (options.panel.empty()) throw std::invalid_argument("--panel FILE is required");
    if (out.empty()) throw std::invalid_argument("missing --out FILE.png");

    std::optional<Scenario> scenario;
    auto session = start_session(options, scenario);
    Panel::Window* target = nullptr;
    if (window) {
        // An ident the panel lacks is reported before any host time is spent.
        target = session->panel().window(*window);
        if (!target)
            throw std::invalid_argument("the panel has no window with ident " + std::to_string(*window));
    }
    // With a scenario, ticks run until it ends or until host time is within half a tick of
    // `--time`. The half tick keeps rounding in the accumulated time from adding one tick too
    // many.
    if (scenario) {
        while (!session->scenario_done() &&
               (!options.time || session->time() + Session::kTick / 2 < *options.time))
            session->tick();
    } else if (options.time) {
        session->run_until(*options.time);
    }
    // A closed window's gauges have not followed the aircraft: bring them
    // up to date (no host time passes).
    if (target && !target->visible)
        for (auto& g : target->gauges) g.gauge->update();
    PanelPainter painter(session->panel());
    // A window target draws only that window; otherwise the whole panel is drawn.
    Image picture = target ? painter.draw_window(*target) : painter.draw_panel();
    write_png(picture, out);
    // The temporary string behind the window label's `c_str()` lives until the end of this full
    // expression, so it is still valid while printf runs.
    std::printf(
        "%s drawn %dx%d at %.2f s to %s\n",
        target ? ("window " + std::to_string(*window) + " (" + target->config.title + ")").c_str() : "panel",
        picture.width, picture.height, session->time(), out.c_str());
    return 0;
}

}  // namespace gaugehost::cli
