/*
 * Builds the JSON views the page reads of a panel: its fixed layout and vocabulary, what lies
 * under a point, every mouse record of the open windows, and the full state of a session or of a
 * tape played back. Text from files passes through page_text, so names, titles and messages reach
 * the JSON as UTF-8 whatever their source encoding, and numbers pass through number(), so
 * non-finite values never reach the output as numbers. The helpers windows_view and events_view
 * serve both state_view and replay_state_view, so the two states list windows and key events in
 * one shape.
 */
#include "panel_views.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "host/base/format.h"
#include "host/gauges/record_lists.h"

namespace gaugehost::web {

using nlohmann::json;

namespace {

// JSON has no NaN or infinities: they go out as null with the text beside.
json number(double v)
{
    // A finite value keeps its number; NaN and either infinity all become null, so a token the
    // model leaves undefined still serialises.
    return std::isfinite(v) ? json(v) : json(nullptr);
}

// Labels a mouse record's kind for areas_view; a kind outside the four known ones still gets a
// record, labelled "unknown", rather than being dropped.
const char* area_kind(uint32_t kind)
{
    switch (kind) {
        case MOUSE_PARENT:
            return "parent";
        case MOUSE_CLICK:
            return "click";
        case MOUSE_END_PARENT:
            return "end parent";
        case MOUSE_TOOLTIP:
            return "tooltip";
        default:
            return "unknown";
    }
}

bool valid_utf8(const std::string& s)
{
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = s[i];
        // n is the count of continuation bytes the lead byte announces: 0xC3 masks to 0xC0, so n =
        // 1. A stray continuation byte (10xxxxxx) or a lead of 11111xxx falls through to 4 and
        // fails below.
        size_t n = c < 0x80             ? 0
                   : (c & 0xE0) == 0xC0 ? 1
                   : (c & 0xF0) == 0xE0 ? 2
                   : (c & 0xF8) == 0xF0 ? 3
                                        : 4;
        // The lead and its n continuation bytes must all fit: with two bytes left and n = 2 only
        // one continuation remains, so the text fails. size - i is at least 1 here, so the
        // subtraction cannot wrap.
        if (n == 4 || s.size() - i <= n) return false;
        // The lead byte's payload bits: 0x3F >> n keeps 5 bits for n = 1, 4 for n = 2 and 3 for n
        // = 3.
        uint32_t cp = n == 0 ? c : c & (0x3F >> n);
        for (size_t k = 1; k <= n; ++k) {
            unsigned char d = s[i + k];
            if ((d & 0xC0) != 0x80) return false;
            cp = cp << 6 | (d & 0x3F);
        }
        static const uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        // Rejects overlong forms (C0 80 decodes to 0, below the two-byte minimum 0x80), code
        // points past U+10FFFF and the UTF-16 surrogate range.
        if (cp < smallest[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

std::string name_of(const Panel::PlacedGauge& g)
{
    return page_text(g.placement.name());
}

json box_json(const Panel::PlacedGauge& g, const Box& b)
{
    double s = g.gauge->scale();
    // An all-zero box stands for the whole gauge: its placed rectangle, marked "whole". Any other
    // box is in the gauge's own units, scaled and offset by its placement: scale 0.5 and box x 40
    // on a gauge at x 100 give 120.
    if (b.x == 0 && b.y == 0 && b.width == 0 && b.height == 0)
        return {{"x", g.x}, {"y", g.y}, {"w", g.width}, {"h", g.height}, {"whole", true}};
    return {{"x", g.x + b.x * s}, {"y", g.y + b.y * s}, {"w", b.width * s}, {"h", b.height * s}};
}

// The tooltip's arguments with the values they gave the text.
json tooltip_args(const MouseArea& tip, const std::vector<TooltipValue>& values)
{
    json args = json::array();
    const auto records = tooltip_arguments(tip);
    // Pairs stop at the shorter list: three values against two argument records give two entries.
    for (size_t i = 0; i < values.size() && i < records.size(); ++i) {
        json a = {{"token", records[i].source.token}};
        if (values[i].is_text)
            a["text"] = cp1252_to_utf8(values[i].text);
        else
            a["result"] = number(values[i].number);
        args.push_back(std::move(a));
    }
    return args;
}

json failure_name(uint32_t key)
{
    const char* name = failure_key_name(key);
    return name ? json(name) : json(nullptr);
}

// Every failure key of the panel's gauges, and any other the host has
// failed.
json failure_keys(Panel& panel, Host& host)
{
    // Keyed by failure key with a set of gauge names, so a gauge whose several elements name one
    // key appears once, and keys come out in ascending order.
    std::map<uint32_t, std::set<std::string>> keys;
    for (Panel::Window& w : panel.windows())
        for (Panel::PlacedGauge& g : w.gauges)
            for (const ElementState& e : g.gauge->elements())
                for (const FailureRecord& f : failure_records(*e.element))
                    keys[f.key].insert(page_text(g.placement.gauge));
    json out = json::array();
    for (auto& [key, gauges] : keys)
        out.push_back(
            {{"key", key}, {"name", failure_name(key)}, {"failed", host.failed(key)}, {"gauges", gauges}});
    // Failures the host holds that no gauge names go last, failed by definition and with an empty
    // gauge list.
    for (uint32_t key : host.failures())
        if (!keys.count(key))
            out.push_back(
                {{"key", key}, {"name", failure_name(key)}, {"failed", true}, {"gauges", json::array()}});
    return out;
}

}  // namespace

std::string page_text(const std::string& s)
{
    // Checking UTF-8 first keeps text that already is UTF-8 from being converted a second time.
    return valid_utf8(s) ? s : cp1252_to_utf8(s);
}

json event_json(const SeenKeyEvent& e)
{
    const char* name = key_event_name(e.id);
    // The value goes out as int32_t, so 0xFFFFFFFF reads as -1 on the page; an id with no known
    // name gives a null name.
    return {{"time", e.time},
            {"id", hex(e.id)},
            {"name", name ? json(name) : json(nullptr)},
            {"value", int32_t(e.value)}};
}

json layout_view(Panel& panel)
{
    json windows = json::array();
    for (Panel::Window& w : panel.windows()) {
        const auto& c = w.config;
        char colour[16];
        // The window colour as #rrggbb from its first three channels.
        std::snprintf(colour, sizeof colour, "#%02x%02x%02x", c.color[0], c.color[1], c.color[2]);
        json gauges = json::array();
        for (Panel::PlacedGauge& g : w.gauges)
            gauges.push_back({{"name", name_of(g)}, {"x", g.x}, {"y", g.y}, {"w", g.width}, {"h", g.height}});
        windows.push_back({{"ident", c.ident},
                           {"title", page_text(c.title)},
                           {"x", c.x},
                           {"y", c.y},
                           {"w", c.width},
                           {"h", c.height},
                           {"color", colour},
                           {"visible", w.visible},
                           {"gauges", std::move(gauges)}});
    }
    return json{{"width", panel.width()},        {"height", panel.height()},
                {"rate", Host::kUpdateRate},     {"panel", page_text(panel.config().path)},
                {"windows", std::move(windows)}, {"vocabulary", vocabulary_view()}};
}

json vocabulary_view()
{
    json tokens = json::array();
    for (const TokenInfo& t : kTokenInfo)
        tokens.push_back({{"token", t.token},
                          {"name", t.name},
                          {"unit", t.unit},
                          {"per_unit", t.per_unit},
                          {"enumerated", t.enumerated}});
    json keys = json::array();
    for (const KeyEventInfo& k : kKeyEventInfo) keys.push_back({{"id", hex(k.id)}, {"name", k.name}});
    json failures = json::array();
    for (const FailureKeyInfo& f : kFailureKeyInfo) failures.push_back({{"key", f.key}, {"name", f.name}});
    return {{"tokens", std::move(tokens)}, {"keys", std::move(keys)}, {"failures", std::move(failures)}};
}

json hover_view(Panel& panel, double x, double y)
{
    // The view grows with what the hit finds: a point outside every window gives only x, y and no
    // cursor; one in a window but on no gauge adds just the window ident.
    json out = {{"x", x}, {"y", y}, {"cursor", CURSOR_NONE}};
    auto hit = panel.hit(x, y);
    if (!hit || !hit->window) return out;
    out["window"] = hit->window->config.ident;
    if (!hit->gauge) return out;
    Panel::PlacedGauge& g = *hit->gauge;
    Gauge& gauge = *g.gauge;
    out["gauge"] = name_of(g);
    out["gx"] = hit->x;
    out["gy"] = hit->y;
    out["box"] = {{"x", g.x}, {"y", g.y}, {"w", g.width}, {"h", g.height}};
    if (auto click = gauge.click_area_at(hit->x, hit->y, 0xFFFFFFFFu)) {
        const MouseArea& a = *click->area;
        // The click area's cursor replaces the default, so the page shows what the gauge would set
        // there.
        out["cursor"] = a.cursor;
        out["click"] = {{"record", click->record},
                        {"box", box_json(g, a.box)},
                        {"cursor", a.cursor},
                        {"flags", hex(a.flags)}};
    }
    if (auto tip = gauge.tooltip_area_at(hit->x, hit->y)) {
        // The tooltip's box is that of the record just before it, taken as its parent;
        // parent_record below counts the same way.
        const MouseArea& parent = tip->area[-1];
        // The callbacks run once: the text and the overlay's values agree.
        const auto values = gauge.tooltip_values(*tip->area);
        std::string text = cp1252_to_utf8(format_message(Gauge::tooltip_format(*tip->area), values));
        out["tooltip"] = text;
        out["tip"] = {{"record", tip->record},
                      {"parent_record", tip->record - 1},
                      {"box", box_json(g, parent.box)},
                      {"text", text},
                      {"args", tooltip_args(*tip->area, values)}};
    }
    return out;
}

json areas_view(Panel& panel)
{
    json out = json::array();
    for (Panel::Window& w : panel.windows()) {
        // Gauges of closed windows are left out entirely.
        if (!w.visible) continue;
        for (Panel::PlacedGauge& g : w.gauges) {
            json records = json::array();
            const auto list = mouse_records(*g.gauge->header());
            // A parent record is listed at the depth it opens from and raises it; an end-parent
            // record is listed at the inner depth and lowers it. Parent, click, end parent give
            // depths 0, 1, 1.
            int depth = 0;
            for (size_t i = 0; i < list.size(); ++i) {
                const MouseArea& a = list[i];
                // Records are numbered from 1 in list order.
                json r = {{"record", i + 1}, {"kind", area_kind(a.kind)}, {"depth", depth}};
                if (a.kind == MOUSE_PARENT) {
                    r["box"] = box_json(g, a.box);
                    // A parent has a tooltip only when the very next record is one.
                    r["tooltip"] = i + 1 < list.size() && list[i + 1].kind == MOUSE_TOOLTIP;
                    ++depth;
                } else if (a.kind == MOUSE_CLICK) {
                    r["box"] = box_json(g, a.box);
                    r["cursor"] = a.cursor;
                    r["flags"] = hex(a.flags);
                } else if (a.kind == MOUSE_END_PARENT) {
                    --depth;
                } else if (a.kind == MOUSE_TOOLTIP && a.routine.tooltip_text) {
                    r["format"] = cp1252_to_utf8(Gauge::tooltip_format(a));
                }
                records.push_back(std::move(r));
            }
            out.push_back({{"gauge", name_of(g)},
                           {"window", w.config.ident},
                           {"box", {{"x", g.x}, {"y", g.y}, {"w", g.width}, {"h", g.height}}},
                           {"records", std::move(records)}});
        }
    }
    return out;
}

namespace {

json windows_view(Panel& panel)
{
    json windows = json::array();
    for (Panel::Window& w : panel.windows())
        windows.push_back(
            {{"ident", w.config.ident}, {"title", page_text(w.config.title)}, {"visible", w.visible}});
    return windows;
}

json events_view(const std::deque<SeenKeyEvent>& seen)
{
    json events = json::array();
    for (const SeenKeyEvent& e : seen) events.push_back(event_json(e));
    return events;
}

}  // namespace

json replay_state_view(const json& replay, double time, Panel& panel, const std::deque<SeenKeyEvent>& events)
{
    return {{"time", time},
            {"paused", !replay.at("playing").get<bool>()},
            {"replay", replay},
            {"windows", windows_view(panel)},
            {"events", events_view(events)},
            {"unknown_windows", panel.unknown_toggles()}};
}

json state_view(Session& session, const LoopFacts& loop)
{
    Aircraft& a = session.aircraft();
    Panel& panel = session.panel();
    json tokens = json::array();
    for (uint32_t t : Aircraft::tokens()) {
        json token = {{"token", t},
                      {"value", number(a.value(t))},
                      {"model", number(a.model_value(t))},
                      {"overridden", a.overridden(t)}};
        // The value in the pilot's unit beside the raw one.
        if (const TokenInfo* info = token_info(t)) {
            token["name"] = info->name;
            token["unit"] = info->unit;
            token["quantity"] = number(a.value(t) / info->per_unit);
        }
        tokens.push_back(std::move(token));
    }
    json events = events_view(loop.events);
    json messages = json::array();
    for (const std::string& m : a.messages()) messages.push_back(page_text(m));
    json windows = windows_view(panel);
    const FlightDynamics& flying = a.dynamics();
    const FlightDynamics::Status status = flying.status();
    json dynamics = {
        {"name", flying.name()},
        {"note", page_text(loop.dynamics_note)},
        {"ok", status.ok && loop.dynamics_failure.empty()},
        {"message", page_text(loop.dynamics_failure.empty() ? status.message : loop.dynamics_failure)}};
    // Feed statistics appear only for a live source.
    if (flying.live())
        dynamics["feed"] = {{"packets_per_second", status.packets_per_second},
                            {"last_packet_age", status.last_packet_age},
                            {"packets", status.packets},
                            {"ignored", status.ignored}};
    const Controls& c = a.controls();
    const Aircraft::StartCheck start = a.start_check();
    return {
        {"time", session.time()},
        {"ticks", session.ticks()},
        {"dynamics", std::move(dynamics)},
        {"controls",
         {{"elevator", c.elevator}, {"aileron", c.aileron}, {"rudder", c.rudder}, {"trim", c.pitch_trim}}},
        {"paused", loop.paused},
        {"stepping", loop.steps_left},
        {"demo",
         {{"running", a.demo_flight_running()},
          {"time", a.demo_flight_time()},
          {"length", Aircraft::demo_flight_seconds()}}},
        {"engine_running", a.engine_running()},
        {"start", {{"attempted", start.attempted}, {"missing", start.missing}}},
        {"metric", a.metric()},
        {"tokens", std::move(tokens)},
        {"failures", failure_keys(panel, session.host())},
        {"events", std::move(events)},
        {"messages", std::move(messages)},
        {"windows", std::move(windows)},
        {"scenario_done", session.scenario_done()},
        {"scenario_error", page_text(loop.scenario_error)},
        {"unknown_windows", panel.unknown_toggles()},
        {"mouse_clients", loop.mouse_clients}};
}

}  // namespace gaugehost::web
