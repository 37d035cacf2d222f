/*
 * Turns the probe command line into an ordered list of steps, runs them against one gauge of a
 * freshly loaded module, and reports the result as JSON, with a text rendering of that same JSON.
 * parse_probe_arguments checks every option and keeps the steps in command-line order. run_probe
 * builds its own TokenStore and Host on each call, so nothing carries over from one run to the
 * next, and it adds one update when no step would update the gauge. NaN and the infinities go into
 * the JSON as null with a "_text" field beside them, which probe_report_text reads back.
 */
#include "probe.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "format.h"
#include "gauge.h"
#include "host.h"
#include "limits.h"
#include "module.h"
#include "numbers.h"
#include "paths.h"

namespace gaugehost {

namespace {

// Keeps empty pieces: "1,,2" gives "1", "" and "2"; text with no separator, including empty text,
// gives one part.
std::vector<std::string> split(const std::string& text, char sep)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(sep, start);
        // When no separator is left, the substring runs to the end of the text, which is the last
        // part.
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return parts;
}

// Marked noreturn so callers can use it inside range checks without a return after it.
[[noreturn]] void bad(const std::string& option, const std::string& value, const std::string& expected)
{
    throw std::invalid_argument("bad value '" + value + "' for " + option + ": expected " + expected);
}

// Rejects unparsable, non-finite or larger than ±1e6 values, and the message quotes the whole
// option value: "--click 5,x" reports "bad value '5,x' for --click: expected X,Y with numbers".
double coordinate(const std::string& option, const std::string& value, const std::string& text)
{
    auto v = parse_number(text);
    if (!v || !std::isfinite(*v) || std::fabs(*v) > 1e6) bad(option, value, "X,Y with numbers");
    return *v;
}

// The message quotes only this part, not the whole option value, so "--click 1,2,-3" names '-3'.
uint32_t unsigned32(const std::string& option, const std::string& text)
{
    auto v = parse_integer(text);
    if (!v || *v < 0 || *v > 0xFFFFFFFFLL) bad(option, text, "a number from 0 to 4294967295");
    return uint32_t(*v);
}

}  // namespace

// Walks the arguments once. An option that takes a value consumes the next argument. Options that
// make steps append them in order. --json and --gauges only set request fields. Words without "--"
// are positionals and may stand anywhere between the options, but there must be exactly two,
// module then gauge.
ProbeRequest parse_probe_arguments(const std::vector<std::string>& args)
{
    ProbeRequest request;
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Advances the loop index by reference so the consumed value is skipped; an option given
        // last throws.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw std::invalid_argument(a + " needs a value");
            return args[++i];
        };
        // The expected-form text is "X,Y,MS" only when exactly three parts are required (--hold);
        // --click, which takes two or three, reports "X,Y".
        auto xy = [&](const std::string& option, const std::string& v, size_t min_parts, size_t max_parts) {
            auto parts = split(v, ',');
            if (parts.size() < min_parts || parts.size() > max_parts)
                bad(option, v, min_parts == max_parts && min_parts == 3 ? "X,Y,MS" : "X,Y");
            return parts;
        };
        // Value-initialised so fields an option does not set stay zero or empty in the step.
        ProbeStep step{};
        if (a == "--json") {
            request.json = true;
            continue;
        } else if (a == "--gauges") {
            request.gauges_folder = value();
            continue;
        } else if (a == "--token") {
            const std::string& v = value();
            // Splits at the first '=': "5=i:-1" gives token 5 and right-hand side "i:-1".
            size_t eq = v.find('=');
            if (eq == std::string::npos) bad(a, v, "N=V");
            auto token = parse_integer(v.substr(0, eq));
            // Tokens run from 1 to 0xFFFFFFFF; zero is refused here, unlike --fail and --repair.
            if (!token || *token <= 0 || *token > 0xFFFFFFFFLL) bad(a, v, "a token number above 0");
            step.kind = ProbeStep::Token;
            step.token = uint32_t(*token);
            std::string rhs = v.substr(eq + 1);
            if (rhs.rfind("i:", 0) == 0) {
                auto iv = parse_integer(rhs.substr(2));
                // Accepts both the signed and unsigned 32-bit ranges; the value is stored through
                // uint32_t, so "i:4294967295" keeps the same bits as "i:-1".
                if (!iv || *iv < INT32_MIN || *iv > UINT32_MAX) bad(a, v, "N=i:V with a 32-bit integer V");
                step.token_is_int32 = true;
                step.int_value = int32_t(uint32_t(*iv));
            } else {
                // No finiteness check, unlike coordinates: a token may be set to NaN or an
                // infinity.
                auto dv = parse_number(rhs);
                if (!dv) bad(a, v, "N=V with a number V (nan, inf, -0 accepted) or N=i:V");
                step.value = *dv;
            }
        } else if (a == "--updates") {
            const std::string& v = value();
            auto n = parse_integer(v);
            // A count of 0 is allowed; it runs no update, yet still counts as an updating step in
            // run_probe, so the automatic update is not added.
            if (!n || *n < 0 || *n > 1000000) bad(a, v, "a count from 0 to 1000000");
            step.kind = ProbeStep::Updates;
            step.count = int(*n);
        } else if (a == "--update-gauge") {
            step.kind = ProbeStep::UpdateGauge;
            step.name = value();
        } else if (a == "--click") {
            const std::string& v = value();
            auto parts = xy(a, v, 2, 3);
            step.kind = ProbeStep::Click;
            step.x = coordinate(a, v, parts[0]);
            step.y = coordinate(a, v, parts[1]);
            // Without a third part the click uses MOUSE_LEFT_CLICK.
            step.flags = parts.size() == 3 ? unsigned32(a, parts[2]) : MOUSE_LEFT_CLICK;
        } else if (a == "--hold") {
            const std::string& v = value();
            auto parts = xy(a, v, 3, 3);
            step.kind = ProbeStep::Hold;
            step.x = coordinate(a, v, parts[0]);
            step.y = coordinate(a, v, parts[1]);
            auto ms = parse_integer(parts[2]);
            // The hold length in milliseconds goes in count, from 0 to one hour.
            if (!ms || *ms < 0 || *ms > 3600000) bad(a, v, "X,Y,MS with MS from 0 to 3600000");
            step.count = int(*ms);
        } else if (a == "--press" || a == "--move" || a == "--hover") {
            const std::string& v = value();
            auto parts = xy(a, v, 2, 2);
            // The three options share the X,Y form; only the step kind differs.
            step.kind = a == "--press" ? ProbeStep::Press : a == "--move" ? ProbeStep::Move : ProbeStep::Hover;
            step.x = coordinate(a, v, parts[0]);
            step.y = coordinate(a, v, parts[1]);
        } else if (a == "--release") {
            step.kind = ProbeStep::Release;
        } else if (a == "--width") {
            const std::string& v = value();
            auto w = parse_integer(v);
            if (!w || *w < 1 || *w > limits::kMaxDrawnWidth)
                bad(a, v, "a width from 1 to " + std::to_string(limits::kMaxDrawnWidth));
            step.kind = ProbeStep::Width;
            step.count = int(*w);
        } else if (a == "--fail" || a == "--repair") {
            step.kind = a == "--fail" ? ProbeStep::Fail : ProbeStep::Repair;
            // Any 32-bit value, zero included, is accepted as the token to fail or repair.
            step.token = unsigned32(a, value());
        } else if (a.rfind("--", 0) == 0) {
            throw std::invalid_argument("unknown option " + a);
        } else {
            positional.push_back(a);
            continue;
        }
        request.steps.push_back(step);
    }
    // Checked after the loop, so extra or missing words are reported only once all options are
    // read.
    if (positional.size() != 2) throw std::invalid_argument("expected MODULE GAUGE");
    request.module = positional[0];
    require_plain_module_name(request.module);
    request.gauge = positional[1];
    return request;
}

// JSON has no NaN or infinity, so such a value is written as null and the formatted text goes
// under "<key>_text".
void put_double(nlohmann::json& object, const std::string& key, double value)
{
    if (std::isfinite(value)) {
        object[key] = value;
    } else {
        object[key] = nullptr;
        object[key + "_text"] = format_double("f", value);
    }
}

namespace {

// Hold counts even with 0 ms, though its loop then runs no update, so a zero-length hold also
// suppresses the automatic update.
bool runs_update(ProbeStep::Kind kind)
{
    return kind == ProbeStep::Updates || kind == ProbeStep::UpdateGauge || kind == ProbeStep::Click ||
           kind == ProbeStep::Hold;
}

// Builds one element's object: the common fields, then the values, then fields for its kind.
// "values_text" holds the text of every value and appears only when some value is non-finite, so a
// reader can look up each null by its index.
nlohmann::json element_report(const ElementState& s)
{
    nlohmann::json e;
    e["index"] = s.index;
    e["kind"] = element_kind_name(s.kind());
    e["bitmap"] = s.shown_bitmap();
    e["hidden"] = s.hidden();
    e["flags"] = s.element->image_flags;
    if (s.frozen) e["frozen"] = true;
    nlohmann::json values = nlohmann::json::array();
    nlohmann::json texts = nlohmann::json::array();
    bool any_text = false;
    for (double v : s.values) {
        values.push_back(std::isfinite(v) ? nlohmann::json(v) : nlohmann::json(nullptr));
        texts.push_back(format_double("f", v));
        any_text |= !std::isfinite(v);
    }
    // Static elements report no values at all.
    if (s.kind() != ELEMENT_STATIC) {
        e["values"] = values;
        if (any_text) e["values_text"] = texts;
    }
    switch (s.kind()) {
    case ELEMENT_NEEDLE: {
        put_double(e, "angle", normalise_degrees(s.angle));
        // A missing target angle is written as an explicit null rather than left out.
        if (s.target_angle) put_double(e, "target_angle", normalise_degrees(*s.target_angle));
        else e["target_angle"] = nullptr;
        // The angles the host stored in the table's rows at load (unwrapped).
        const auto* needle = reinterpret_cast<const Needle*>(s.element);
        // Rows are read only when the needle has a table; a non-finite stored angle becomes null.
        nlohmann::json stored = nlohmann::json::array();
        for (uint32_t i = 0; needle->table && i < needle->row_count; ++i) {
            const double a = needle->table[i].angle;
            stored.push_back(std::isfinite(a) ? nlohmann::json(a) : nlohmann::json(nullptr));
        }
        e["row_angles"] = stored;
        break;
    }
    case ELEMENT_ICON:
        e["picture"] = s.picture;
        break;
    case ELEMENT_SLIDER:
        e["offset_x"] = s.offset_x;
        e["offset_y"] = s.offset_y;
        break;
    case ELEMENT_SPRITE:
        put_double(e, "shift_x", s.shift_x);
        put_double(e, "shift_y", s.shift_y);
        put_double(e, "rotation", s.rotation);
        break;
    case ELEMENT_MOVING:
        put_double(e, "strip_x", s.strip_x);
        put_double(e, "strip_y", s.strip_y);
        break;
    case ELEMENT_STRING:
        // The text is converted to UTF-8 because nlohmann's dump rejects invalid UTF-8 by default.
        e["text"] = cp1252_to_utf8(s.text);
        if (s.text_overflow) e["text_overflow"] = true;
        break;
    }
    return e;
}


}  // namespace

// Each call makes its own token store and host and loads the module fresh.
nlohmann::json run_probe(const ProbeRequest& request, const std::function<void(Gauge&)>& after_steps)
{
    TokenStore tokens;
    Host host(tokens);
    // An empty folder in the request means the default gauges folder.
    std::string folder = request.gauges_folder.empty() ? default_gauges_folder() : request.gauges_folder;
    std::string path = module_file_in(folder, request.module);
    // An empty path means the module file was not found; the message shows the path that was
    // looked for.
    if (path.empty())
        throw std::runtime_error("unknown module '" + request.module + "': no " +
                                 (std::filesystem::path(folder) / module_file_name(request.module)).string());
    Module& module = host.load_module(path);

    // Declared after host and module, so the gauges are destroyed before the host that loaded
    // their module.
    std::map<std::string, std::unique_ptr<Gauge>> gauges;
    // Creates each gauge on first use and reuses it afterwards, so repeated --update-gauge steps
    // with one name drive the same Gauge.
    auto gauge_named = [&](const std::string& name) -> Gauge& {
        auto it = gauges.find(name);
        if (it != gauges.end()) return *it->second;
        GaugeHeader* header = module.find_gauge(name);
        if (!header) throw std::runtime_error("unknown gauge '" + name + "' in module " + module.name());
        return *(gauges[name] = std::make_unique<Gauge>(host, module, header));
    };
    Gauge& gauge = gauge_named(request.gauge);

    // One update step of host time, in seconds.
    const double tick = 1.0 / Host::kUpdateRate;
    // Hold time always advances on the probed gauge, even when g is another gauge, because only
    // the probed gauge receives presses.
    auto one_update = [&](Gauge& g) {
        host.advance_time(tick);
        gauge.hold_for(tick);
        g.update();
    };

    // Without a step that updates, one update runs after the leading tokens.
    std::vector<ProbeStep> steps = request.steps;
    // Example: steps [Token, Token, Hover] become [Token, Token, Updates(1), Hover], so the tokens
    // are set before the one update and the tooltip reads afterwards.
    bool any_update = false;
    for (const auto& s : steps) any_update |= runs_update(s.kind);
    if (!any_update) {
        size_t at = 0;
        while (at < steps.size() && steps[at].kind == ProbeStep::Token) ++at;
        ProbeStep update{};
        update.kind = ProbeStep::Updates;
        update.count = 1;
        // Cast for iterator arithmetic on the insertion index.
        steps.insert(steps.begin() + long(at), update);
    }

    // Tooltips are collected in step order, one per Hover step.
    nlohmann::json tooltips = nlohmann::json::array();
    for (const ProbeStep& s : steps) {
        switch (s.kind) {
        case ProbeStep::Token:
            if (s.token_is_int32) tokens.set_int32(s.token, s.int_value);
            else tokens.set(s.token, s.value);
            break;
        case ProbeStep::Updates:
            // With count 0 nothing runs.
            for (int i = 0; i < s.count; ++i) one_update(gauge);
            break;
        case ProbeStep::UpdateGauge:
            // A gauge name not in the module throws here, partway through the steps.
            one_update(gauge_named(s.name));
            break;
        case ProbeStep::Click:
            // Press and release happen before the update, so that update already sees the button
            // released.
            gauge.press(s.x, s.y, s.flags);
            gauge.release();
            one_update(gauge);
            break;
        case ProbeStep::Hold: {
            // Updates run at the host's rate while the button is held;
            // repeat areas are called every 100 ms of host time.
            gauge.press(s.x, s.y);
            // Updates fall at each whole tick up to the hold length; the 1e-9 allowance keeps a
            // tick that rounding pushes just past the total. For a hold of 2.5 ticks, updates run
            // at ticks 1 and 2, then half a tick of extra hold follows.
            double total = s.count / 1000.0, t = 0;
            for (double next = tick; next <= total + 1e-9; next += tick) {
                host.advance_time(next - t);
                gauge.hold_for(next - t);
                gauge.update();
                t = next;
            }
            // The remainder, under one tick, extends the hold but neither advances host time nor
            // updates before the release.
            gauge.hold_for(total - t);
            gauge.release();
            break;
        }
        case ProbeStep::Press:
            gauge.press(s.x, s.y);
            break;
        case ProbeStep::Move:
            gauge.move(s.x, s.y);
            break;
        case ProbeStep::Release:
            gauge.release();
            break;
        case ProbeStep::Width:
            gauge.set_drawn_width(s.count);
            break;
        case ProbeStep::Fail:
            host.fail(s.token);
            break;
        case ProbeStep::Repair:
            host.repair(s.token);
            break;
        case ProbeStep::Hover: {
            nlohmann::json t;
            t["x"] = s.x;
            t["y"] = s.y;
            // No tooltip at that point is reported as null text.
            auto text = gauge.tooltip_at(s.x, s.y);
            t["text"] = text ? nlohmann::json(*text) : nlohmann::json(nullptr);
            tooltips.push_back(t);
            break;
        }
        }
    }

    // Runs while the host and module are still loaded, before the report is built.
    if (after_steps) after_steps(gauge);

    nlohmann::json report;
    report["module"] = module.name();
    report["gauge"] = gauge.name();
    report["size"] = gauge.header()->size;
    report["elements"] = nlohmann::json::array();
    // Elements appear in the order the gauge lists them.
    for (const ElementState& s : gauge.elements()) report["elements"].push_back(element_report(s));
    report["tooltips"] = tooltips;
    report["events"] = nlohmann::json::array();
    for (const KeyEvent& k : host.key_events())
        report["events"].push_back({{"id", hex(k.id)}, {"value", k.signed_value()}});
    report["windows"] = host.window_toggles();
    return report;
}

// Reads only the fields the report writes; any field it uses but the report lacks would be an
// error.
std::string probe_report_text(const nlohmann::json& report)
{
    std::ostringstream out;
    // A missing key gives empty text; null gives its "_text" form (or "null"); otherwise %.17g,
    // which prints enough digits to read the same double back.
    auto number = [](const nlohmann::json& object, const std::string& key) -> std::string {
        if (!object.contains(key)) return "";
        if (object[key].is_null()) return object.value(key + "_text", std::string("null"));
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.17g", object[key].get<double>());
        return buffer;
    };
    out << report["module"].get<std::string>() << "!" << report["gauge"].get<std::string>() << " (size "
        << report["size"] << ")\n";
    for (const auto& e : report["elements"]) {
        out << "  " << e["index"] << " " << e["kind"].get<std::string>() << " bitmap " << e["bitmap"];
        if (e.contains("values")) {
            out << " value";
            for (size_t i = 0; i < e["values"].size(); ++i) {
                // A null value always has a "values_text" entry, because element_report writes
                // that array whenever any value is non-finite.
                if (e["values"][i].is_null()) out << " " << e["values_text"][i].get<std::string>();
                else {
                    char buffer[64];
                    std::snprintf(buffer, sizeof buffer, "%.17g", e["values"][i].get<double>());
                    out << " " << buffer;
                }
            }
        }
        if (e.contains("angle")) out << " angle " << number(e, "angle");
        if (e.contains("picture")) out << " picture " << e["picture"];
        // offset_y is the key tested; offset_x is written alongside it in the same case.
        if (e.contains("offset_y")) out << " offset " << e["offset_x"] << "," << e["offset_y"];
        if (e.contains("shift_x"))
            out << " shift " << number(e, "shift_x") << "," << number(e, "shift_y") << " rotation "
                << number(e, "rotation");
        if (e.contains("strip_x")) out << " strip " << number(e, "strip_x") << "," << number(e, "strip_y");
        if (e.contains("text")) out << " text \"" << e["text"].get<std::string>() << "\"";
        // value() with a default covers fields written only when true.
        if (e.value("text_overflow", false)) out << " (text overflow)";
        if (e["hidden"].get<bool>()) out << " hidden";
        if (e.value("frozen", false)) out << " frozen";
        out << "\n";
    }
    for (const auto& t : report["tooltips"]) {
        out << "tooltip " << t["x"] << "," << t["y"] << ": "
            << (t["text"].is_null() ? std::string("(none)") : t["text"].get<std::string>()) << "\n";
    }
    for (const auto& k : report["events"])
        out << "event " << k["id"].get<std::string>() << " " << k["value"] << "\n";
    for (const auto& w : report["windows"]) out << "window " << w << "\n";
    return out.str();
}

}  // namespace gaugehost
