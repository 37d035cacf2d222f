/*
 * Turns the value of --fdm into a DynamicsChoice and builds the FlightDynamics source it names.
 * parse_dynamics_choice picks the kind and hands the text after "fgnet:" to parse_feed_address.
 * make_dynamics switches on the kind and writes the caller's note; errors from a source asked for
 * by name propagate. The automatic kind tries JSBSim and falls back to the built-in model, putting
 * the reason in the note.
 */
#include "dynamics_choice.h"

#include <filesystem>
#include <stdexcept>

#include "fgnet_feed.h"
#include "host/base/paths.h"
#include "host/model/builtin_dynamics.h"
#include "jsbsim_dynamics.h"

namespace gaugehost::dynamics {

namespace fs = std::filesystem;

DynamicsChoice parse_dynamics_choice(const std::string& text)
{
    DynamicsChoice c;
    if (text == "builtin") {
        c.kind = DynamicsChoice::builtin;
    } else if (text == "jsbsim") {
        c.kind = DynamicsChoice::jsbsim;
    } else if (text.rfind("fgnet:", 0) == 0) {
        c.kind = DynamicsChoice::fgnet;
        parse_feed_address(text.substr(6), c.address, c.port, c.sender);
    } else {
        throw std::invalid_argument("--fdm '" + text +
                                    "': expected builtin, jsbsim or fgnet:[ADDRESS:]PORT[,from=SENDER]");
    }
    return c;
}

std::string default_jsbsim_root()
{
    const fs::path here = fs::path("fdm") / "jsbsim";
    // The working-folder copy is returned absolute; the one beside the executable is returned as
    // built from executable_folder.
    if (fs::is_directory(here / "aircraft")) return fs::absolute(here).string();
    const fs::path beside =
        fs::path(executable_folder()).parent_path().parent_path().parent_path() / "fdm" / "jsbsim";
    if (fs::is_directory(beside / "aircraft")) return beside.string();
    // Empty means neither folder holds aircraft; start_jsbsim turns that into a DynamicsError.
    return "";
}

static std::unique_ptr<FlightDynamics> start_jsbsim(const DynamicsChoice& choice)
{
    JsbsimOptions o;
    o.program = find_jsbsim();
    o.relay = (fs::path(executable_folder()) / "fdm_relay").string();
    // An explicit root wins; only an empty one falls back to the search.
    o.root = choice.jsbsim_root.empty() ? default_jsbsim_root() : choice.jsbsim_root;
    if (o.root.empty()) throw DynamicsError("no JSBSim aircraft folder (fdm/jsbsim) found");
    // Without airborne the initfile stays at the JsbsimOptions default.
    if (choice.airborne) {
        o.initfile = "cruise_8000";
        o.airborne = true;
    }
    return std::make_unique<JsbsimDynamics>(o);
}

std::unique_ptr<FlightDynamics> make_dynamics(const DynamicsChoice& choice, std::string& note)
{
    switch (choice.kind) {
        case DynamicsChoice::builtin:
            note = "the built-in model flies the aircraft";
            return std::make_unique<BuiltinDynamics>();
        case DynamicsChoice::jsbsim:
            note = "JSBSim flies the aircraft";
            return start_jsbsim(choice);
        case DynamicsChoice::fgnet: {
            auto feed = std::make_unique<FgNetFeed>(choice.address, choice.port, choice.sender);
            // The note reads the port back from the feed rather than from the choice.
            note = "the live feed on " + choice.address + ":" + std::to_string(feed->port()) +
                   (choice.sender.empty() ? std::string() : " from " + choice.sender) +
                   " flies the aircraft (receive only)";
            return feed;
        }
        // automatic leaves the switch and falls through to the try below.
        case DynamicsChoice::automatic:
            break;
    }
    try {
        auto jsbsim = start_jsbsim(choice);
        note = "JSBSim flies the aircraft";
        return jsbsim;
    } catch (const std::exception& e) {
        note = std::string("the built-in model flies the aircraft: ") + e.what();
        return std::make_unique<BuiltinDynamics>();
    }
}

}  // namespace gaugehost::dynamics
