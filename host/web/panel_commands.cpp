/*
 * Turns the page's JSON commands into typed values and applies them. read_page_command checks each
 * field through the helpers below (bounded integers, 32-bit values given as numbers or strings,
 * token values) and builds a PageCommand: a Step for whatever a scenario line can also do,
 * otherwise RunTime or PlayScenario. carry_out_page_command then routes it: RunTime changes the
 * loop's pause flag, PlayScenario goes to the session, a Wait step is handed to the loop through
 * steps_left, and other steps go to session.carry_out. Scenario and step errors are rethrown as
 * std::invalid_argument, so callers catch a single type.
 */
#include "panel_commands.h"

#include <cmath>
#include <stdexcept>

#include "host/base/limits.h"
#include "host/base/numbers.h"
#include "panel_loop.h"

namespace gaugehost::web {

using nlohmann::json;

namespace {

// A JSON value in an error message, cut short: the request may be large.
std::string describe(const json& v)
{
    std::string s = dump(v);
    // A long value is cut to its first 40 characters followed by "...".
    return s.size() > 40 ? s.substr(0, 40) + "..." : s;
}

// An integer from `lo` to `hi` (within +-2^53, where doubles are exact): a
// JSON integer or a number without a fraction. Anything else is refused
// rather than truncated or wrapped.
int64_t integer(const json& v, int64_t lo, int64_t hi, const std::string& what)
{
    bool ok = false;
    int64_t n = 0;
    if (v.is_number_unsigned()) {
        uint64_t u = v.get<uint64_t>();
        // Checking hi >= 0 first keeps a negative upper bound from being cast into a huge unsigned
        // one.
        ok = hi >= 0 && u <= uint64_t(hi) && int64_t(u) >= lo;
        n = int64_t(u);
    } else if (v.is_number_integer()) {
        n = v.get<int64_t>();
        ok = n >= lo && n <= hi;
    } else if (v.is_number_float()) {
        double d = v.get<double>();
        // Floats must be finite, whole and in range: 3.0 gives 3, while 3.5 and 1e300 are refused.
        ok = std::isfinite(d) && d == std::trunc(d) && d >= double(lo) && d <= double(hi);
        if (ok) n = int64_t(d);
    }
    if (!ok)
        throw std::invalid_argument(what + " is an integer from " + std::to_string(lo) + " to " +
                                    std::to_string(hi) + ", not " + describe(v));
    return n;
}

// A token, failure key, key event or window number: a JSON number or a
// string in the shared syntax ("0x10380").
uint32_t unsigned32(const json& v, const char* what)
{
    // Numbers are checked by integer over 0 to 0xFFFFFFFF; strings go through parse_integer with
    // the same bounds.
    if (v.is_number()) return uint32_t(integer(v, 0, 0xFFFFFFFF, what));
    if (v.is_string()) {
        if (auto n = parse_integer(v.get_ref<const std::string&>(), 0, 0xFFFFFFFF)) return uint32_t(*n);
    }
    throw std::invalid_argument(std::string("bad ") + what + ": " + describe(v));
}

TokenValue token_value(const json& v)
{
    // A plain number becomes a value with its second part empty.
    if (v.is_number()) return {v.get<double>(), std::nullopt};
    if (v.is_string()) {
        const std::string& text = v.get_ref<const std::string&>();
        if (auto value = parse_token_value(text)) return *value;
        // A string that fails to parse but starts with "i:" gets a more specific message than
        // other bad strings.
        if (text.rfind("i:", 0) == 0) throw std::invalid_argument("bad 32-bit value " + describe(v));
    }
    throw std::invalid_argument("bad token value " + describe(v));
}

const std::string& string_field(const json& v, const std::string& what)
{
    if (!v.is_string()) throw std::invalid_argument(what + " is a string, not " + describe(v));
    // The returned reference points into `v`, so it is valid only while the command's JSON lives.
    return v.get_ref<const std::string&>();
}

}  // namespace

PageCommand read_page_command(const json& c)
{
    if (!c.is_object() || !c.contains("op") || !c["op"].is_string())
        throw std::invalid_argument("a command is an object with an \"op\"");
    const std::string& op = c["op"].get_ref<const std::string&>();
    // Throws naming both the op and the missing key, such as: set needs "value".
    auto need = [&](const char* key) -> const json& {
        if (!c.contains(key)) throw std::invalid_argument(op + " needs \"" + key + "\"");
        return c[key];
    };
    if (op == "play" || op == "pause") return RunTime{op == "play"};
    if (op == "step")
        return Wait{
            // ticks defaults to 1 and must lie in 1 to kMaxStepTicks; the Wait is wrapped as a
            // Step.
            int(c.contains("ticks") ? integer(c["ticks"], 1, limits::kMaxStepTicks, "step: \"ticks\"") : 1)};
    if (op == "demo") return StartDemoFlight{};
    if (op == "engine_running") return PresetEngineRunning{};
    if (op == "set") {
        uint32_t token = unsigned32(need("token"), "token");
        return SetToken{token, token_value(need("value"))};
    }
    if (op == "release") {
        // A numeric token never equals "all", so it falls through to unsigned32.
        if (c.contains("token") && c["token"] == "all") return ReleaseAllTokens{};
        return ReleaseToken{unsigned32(need("token"), "token")};
    }
    if (op == "release_all") return ReleaseAllTokens{};
    if (op == "fail") return Fail{unsigned32(need("key"), "failure key")};
    if (op == "repair") return Repair{unsigned32(need("key"), "failure key")};
    if (op == "units") {
        const json& m = need("metric");
        if (!m.is_boolean()) throw std::invalid_argument("units: \"metric\" is true or false");
        return SetUnits{m.get<bool>()};
    }
    if (op == "key") {
        uint32_t id = unsigned32(need("id"), "key event");
        // Signed or unsigned: the event's value is 32 bits either way.
        int64_t value =
            c.contains("value") ? integer(c["value"], INT32_MIN, UINT32_MAX, "key: \"value\"") : 0;
        return SendKeyEvent{id, uint32_t(value)};
    }
    if (op == "window") {
        uint32_t ident = unsigned32(need("ident"), "window");
        SetWindow window{ident, WindowAction::toggle};
        if (c.contains("action")) {
            auto action = parse_window_action(string_field(c["action"], "window: \"action\""));
            if (!action) throw std::invalid_argument("window action is open, close or toggle");
            window.action = *action;
        }
        return window;
    }
    if (op == "refuel") {
        auto tank = parse_tank(string_field(need("tank"), "refuel: \"tank\""));
        if (!tank) throw std::invalid_argument("tank is left, right or aux");
        // Gallons are range-checked later, against the tank's capacity, in carry_out_page_command,
        // which has the aircraft.
        const json& gallons = need("gallons");
        if (!gallons.is_number()) throw std::invalid_argument("refuel: \"gallons\" is a number");
        return Refuel{*tank, gallons.get<double>()};
    }
    if (op == "controls") {
        // The keyboard and gamepad of the page: only the controls given move.
        FlightControls controls;
        auto control = [&](const char* key, std::optional<double>& field) {
            // An absent key leaves its optional empty, so that control is not moved.
            if (!c.contains(key)) return;
            const json& v = c[key];
            if (!v.is_number() || !(v.get<double>() >= -1 && v.get<double>() <= 1))
                throw std::invalid_argument(std::string("controls: \"") + key +
                                            "\" is a number from -1 to 1");
            field = v.get<double>();
        };
        control("elevator", controls.elevator);
        control("aileron", controls.aileron);
        control("rudder", controls.rudder);
        control("trim", controls.pitch_trim);
        return controls;
    }
    if (op == "scenario") {
        const json& text = need("text");
        if (!text.is_string()) throw std::invalid_argument("scenario: \"text\" is the scenario's text");
        // Without a name the scenario is called "page".
        std::string name = c.contains("name") ? string_field(c["name"], "scenario: \"name\"") : "page";
        return PlayScenario{text.get<std::string>(), name};
    }
    throw std::invalid_argument("unknown command '" + op + "'");
}

json carry_out_page_command(const json& command, Session& session, LoopControls loop)
{
    PageCommand c = read_page_command(command);
    if (auto* run = std::get_if<RunTime>(&c)) {
        loop.paused = !run->run;
    } else if (auto* scenario = std::get_if<PlayScenario>(&c)) {
        try {
            // scenario_error is cleared only after the text parses and plays, so a failing text
            // leaves the previous error in place.
            session.play(parse_scenario(scenario->text, scenario->name));
        } catch (const ScenarioError& e) {
            throw std::invalid_argument(e.what());
        }
        loop.scenario_error.clear();
    } else if (auto* wait = std::get_if<Wait>(&std::get<Step>(c))) {
        // Only one step runs at a time: with 3 updates still left, a new step is refused.
        if (loop.steps_left > 0)
            throw std::invalid_argument("a step is under way (" + std::to_string(loop.steps_left) +
                                        " updates left)");
        loop.steps_left = wait->ticks;
        // The time reported is the session's time before the step's updates run, since the loop
        // runs them later.
        return {{"ok", true}, {"time", session.time()}, {"paused", loop.paused}, {"stepping", wait->ticks}};
    } else {
        // The std::get is safe because RunTime and PlayScenario were handled above.
        const Step& step = std::get<Step>(c);
        // The page may not fill a tank past its capacity (a scenario's
        // refuel is filled to it).
        if (auto* refuel = std::get_if<Refuel>(&step);
            refuel && !(refuel->gallons >= 0 && refuel->gallons <= session.aircraft().capacity(refuel->tank)))
            throw std::invalid_argument("gallons out of range");
        try {
            session.carry_out(step);
        } catch (const StepError& e) {
            throw std::invalid_argument(e.what());
        }
    }
    // Every command other than a step answers here with the current time and the pause state.
    return {{"ok", true}, {"time", session.time()}, {"paused", loop.paused}};
}

}  // namespace gaugehost::web
