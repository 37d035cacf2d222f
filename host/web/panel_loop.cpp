#include "panel_loop.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>

#include "host/format.h"
#include "host/numbers.h"
#include "host/panel/panel_draw.h"
#include "host/panel/scenario.h"
#include "host/panel/session.h"
#include "host/records.h"
#include "png_encode.h"

namespace gaugehost::web {

using nlohmann::json;

namespace {

constexpr size_t kKeptFrames = 64;
constexpr size_t kKeptEvents = 40;


// JSON has no NaN or infinities: they go out as null with the text beside.
json number(double v)
{
    return std::isfinite(v) ? json(v) : json(nullptr);
}

struct PanelRect {
    int x = 0, y = 0, width = 0, height = 0;
};

PanelRect intersect(PanelRect a, PanelRect b)
{
    int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    int x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

const char* area_kind(uint32_t kind)
{
    switch (kind) {
        case MOUSE_PARENT: return "parent";
        case MOUSE_CLICK: return "click";
        case MOUSE_END_PARENT: return "end parent";
        case MOUSE_TOOLTIP: return "tooltip";
        default: return "unknown";
    }
}

// A JSON value in an error message, cut short: the request may be large.
std::string describe(const json& v)
{
    std::string s = dump(v);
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
        ok = hi >= 0 && u <= uint64_t(hi) && int64_t(u) >= lo;
        n = int64_t(u);
    } else if (v.is_number_integer()) {
        n = v.get<int64_t>();
        ok = n >= lo && n <= hi;
    } else if (v.is_number_float()) {
        double d = v.get<double>();
        ok = std::isfinite(d) && d == std::trunc(d) && d >= double(lo) && d <= double(hi);
        if (ok) n = int64_t(d);
    }
    if (!ok)
        throw std::invalid_argument(what + " is an integer from " + std::to_string(lo) + " to " +
                                    std::to_string(hi) + ", not " + describe(v));
    return n;
}

uint32_t parse_number(const json& v, const char* what)
{
    if (v.is_number()) return uint32_t(integer(v, 0, 0xFFFFFFFF, what));
    if (v.is_string()) {
        if (auto n = gaugehost::parse_integer(v.get_ref<const std::string&>(), 0, 0xFFFFFFFF)) return uint32_t(*n);
    }
    throw std::invalid_argument(std::string("bad ") + what + ": " + describe(v));
}

bool valid_utf8(const std::string& s)
{
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = s[i];
        size_t n = c < 0x80             ? 0
                   : (c & 0xE0) == 0xC0 ? 1
                   : (c & 0xF0) == 0xE0 ? 2
                   : (c & 0xF8) == 0xF0 ? 3
                                        : 4;
        if (n == 4 || s.size() - i <= n) return false;
        uint32_t cp = n == 0 ? c : c & (0x3F >> n);
        for (size_t k = 1; k <= n; ++k) {
            unsigned char d = s[i + k];
            if ((d & 0xC0) != 0x80) return false;
            cp = cp << 6 | (d & 0x3F);
        }
        static const uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        if (cp < smallest[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

// Text from a file (panel titles and gauge names, paths, scenario lines):
// UTF-8 as it is, anything else read as Windows-1252, the panels' own.
std::string text(const std::string& s)
{
    return valid_utf8(s) ? s : cp1252_to_utf8(s);
}

}  // namespace

std::string dump(const json& j)
{
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

struct PanelLoop::State {
    std::unique_ptr<Session> session;
    PanelCompositor compositor;
    std::map<int, bool> shown;  // window ident -> visible as last published
    bool paused = false;
    // The latest mouse action handled, per page, not yet in a frame.
    std::map<std::string, uint64_t> acks;
    Panel::PlacedGauge* pressed = nullptr;  // the gauge the held button works
    struct Event {
        double time;
        uint32_t id, value;
    };
    std::deque<Event> events;
    std::vector<Event> new_events;
    size_t messages_seen = 0;
    std::vector<std::string> new_messages;
    std::string scenario_error;

    // Mouse actions of each page, handled in the order of their ids.
    struct MouseAction {
        std::string action;
        double x, y;
        std::chrono::steady_clock::time_point arrived;
    };
    struct MouseQueue {
        uint64_t next = 1;
        std::map<uint64_t, MouseAction> waiting;
        std::chrono::steady_clock::time_point last;  // the latest action's arrival
    };
    // The keys are the pages' own choice: the map is bounded by count and
    // by idleness (see PanelLoop::mouse).
    std::map<std::string, MouseQueue> mouse_queues;
    std::chrono::duration<double> mouse_idle{60};
    static constexpr size_t kMaxWaitingActions = 256;

    void acknowledge(const std::string& client, uint64_t id)
    {
        uint64_t& a = acks[client];
        a = std::max(a, id);
    }

    void mouse_in_order(const std::string& client, uint64_t id, MouseAction a)
    {
        auto it = mouse_queues.find(client);
        if (it == mouse_queues.end()) {
            if (mouse_queues.size() >= PanelLoop::kMaxMouseClients) forget_stillest();
            it = mouse_queues.emplace(client, MouseQueue{}).first;
        }
        MouseQueue& q = it->second;
        q.last = a.arrived;
        if (id < q.next) return;  // given up on, or sent twice
        q.waiting.emplace(id, std::move(a));
        // A page that skips ids wholesale makes nobody wait.
        drain(client, q, q.waiting.size() > kMaxWaitingActions ? 0 : INFINITY);
    }

    // Handles the actions that are next in line, and those behind a gap
    // that have waited `patience` seconds.
    void drain(const std::string& client, MouseQueue& q, double patience)
    {
        auto now = std::chrono::steady_clock::now();
        while (!q.waiting.empty()) {
            auto it = q.waiting.begin();
            bool give_up = now - it->second.arrived >= std::chrono::duration<double>(patience);
            if (it->first != q.next && !give_up) break;
            mouse(it->second.action, it->second.x, it->second.y);
            acknowledge(client, it->first);
            q.next = it->first + 1;
            q.waiting.erase(it);
        }
    }

    // Gaps waited for long enough are given up; pages gone still are
    // forgotten.
    void drain_late()
    {
        auto now = std::chrono::steady_clock::now();
        for (auto it = mouse_queues.begin(); it != mouse_queues.end();) {
            if (!it->second.waiting.empty()) drain(it->first, it->second, PanelLoop::kMouseGapSeconds);
            if (it->second.waiting.empty() && now - it->second.last > mouse_idle)
                it = mouse_queues.erase(it);
            else
                ++it;
        }
    }

    // Makes room for a new page: the one whose mouse has been still the
    // longest goes, its waiting actions handled first.
    void forget_stillest()
    {
        auto stillest =
            std::min_element(mouse_queues.begin(), mouse_queues.end(),
                             [](const auto& a, const auto& b) { return a.second.last < b.second.last; });
        if (stillest == mouse_queues.end()) return;
        drain(stillest->first, stillest->second, 0);
        mouse_queues.erase(stillest);
    }

    Panel& panel() { return session->panel(); }
    Aircraft& aircraft() { return session->aircraft(); }
    Host& host() { return session->host(); }

    std::string name_of(const Panel::PlacedGauge& g) const
    {
        return text(g.placement.module + "!" + g.placement.gauge);
    }

    // Key events and messages the modules and the model produced since the
    // last look; the host's own record is emptied so that it cannot grow
    // without end in a long run.
    void collect_records()
    {
        for (const KeyEvent& e : host().key_events()) {
            Event ev{session->time(), e.id, e.value};
            events.push_back(ev);
            new_events.push_back(ev);
            if (events.size() > kKeptEvents) events.pop_front();
        }
        host().clear_records();
        const auto& messages = aircraft().messages();
        for (; messages_seen < messages.size(); ++messages_seen)
            new_messages.push_back(text(messages[messages_seen]));
    }

    // One picture of a panel rectangle inside a window: its colour, then
    // every gauge over it in drawing order.
    std::string patch(Panel::Window& w, PanelRect r)
    {
        Image image = compositor.compose(w, {r.x, r.y, r.width, r.height});
        return base64(encode_png(image, 0, 0, r.width, r.height));
    }

    json window_patch(Panel::Window& w, PanelRect r)
    {
        PanelRect wr{w.config.x, w.config.y, w.config.width, w.config.height};
        r = intersect(r, wr);
        if (r.width == 0) return nullptr;
        return {{"window", w.config.ident}, {"x", r.x}, {"y", r.y}, {"w", r.width}, {"h", r.height},
                {"png", patch(w, r)}};
    }

    // The frame of what changed since the previous one; null when nothing
    // did.
    json frame()
    {
        json patches = json::array();
        json windows = json::array();
        for (Panel::Window& w : panel().windows()) {
            bool was = shown.count(w.config.ident) ? shown[w.config.ident] : false;
            if (was != w.visible) {
                windows.push_back({{"ident", w.config.ident}, {"visible", w.visible}});
                shown[w.config.ident] = w.visible;
            }
            if (!w.visible) continue;
            std::vector<PanelRect> changed;
            for (const Rect& c : compositor.refresh(w)) changed.push_back({c.x, c.y, c.width, c.height});
            // A window that has just opened goes out whole.
            if (!was) changed = {{w.config.x, w.config.y, w.config.width, w.config.height}};
            for (PanelRect r : changed) {
                json p = window_patch(w, r);
                if (!p.is_null()) patches.push_back(std::move(p));
            }
        }
        collect_records();
        if (patches.empty() && windows.empty() && new_events.empty() && new_messages.empty() && acks.empty())
            return nullptr;
        json f = {{"time", session->time()}, {"patches", std::move(patches)}};
        if (!acks.empty()) f["acks"] = acks;
        if (!windows.empty()) f["windows"] = std::move(windows);
        if (!new_events.empty()) {
            json e = json::array();
            for (const Event& ev : new_events) e.push_back(event_json(ev));
            f["events"] = std::move(e);
        }
        if (!new_messages.empty()) f["messages"] = new_messages;
        new_events.clear();
        new_messages.clear();
        acks.clear();
        return f;
    }

    // The panel as the frames published so far leave it: every window shown
    // then, whole, from the pictures of the latest refresh.
    json key_frame()
    {
        json patches = json::array();
        json windows = json::array();
        for (Panel::Window& w : panel().windows()) {
            bool visible = shown.count(w.config.ident) ? shown[w.config.ident] : false;
            windows.push_back({{"ident", w.config.ident}, {"visible", visible}});
            if (!visible) continue;
            json p = window_patch(w, {w.config.x, w.config.y, w.config.width, w.config.height});
            if (!p.is_null()) patches.push_back(std::move(p));
        }
        return {{"time", session->time()}, {"key", true}, {"patches", std::move(patches)},
                {"windows", std::move(windows)}};
    }

    static json event_json(const Event& e)
    {
        return {{"time", e.time}, {"id", hex(e.id)}, {"value", int32_t(e.value)}};
    }

    json box_json(const Panel::PlacedGauge& g, const Box& b)
    {
        double s = g.gauge->scale();
        if (b.x == 0 && b.y == 0 && b.width == 0 && b.height == 0)
            return {{"x", g.x}, {"y", g.y}, {"w", g.width}, {"h", g.height}, {"whole", true}};
        return {{"x", g.x + b.x * s}, {"y", g.y + b.y * s}, {"w", b.width * s}, {"h", b.height * s}};
    }

    // The tooltip's arguments with the values they gave the text.
    static json tooltip_args(const MouseArea& tip, const std::vector<TooltipValue>& values)
    {
        json args = json::array();
        const auto records = tooltip_arguments(tip);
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


    json hover(double x, double y)
    {
        json out = {{"x", x}, {"y", y}, {"cursor", CURSOR_NONE}};
        auto hit = panel().hit(x, y);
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
            out["cursor"] = a.cursor;
            out["click"] = {{"record", click->record}, {"box", box_json(g, a.box)}, {"cursor", a.cursor},
                            {"flags", hex(a.flags)}};
        }
        if (auto tip = gauge.tooltip_area_at(hit->x, hit->y)) {
            const MouseArea& parent = tip->area[-1];
            // The callbacks run once: the text and the overlay's values agree.
            const auto values = gauge.tooltip_values(*tip->area);
            std::string text = cp1252_to_utf8(format_message(Gauge::tooltip_format(*tip->area), values));
            out["tooltip"] = text;
            out["tip"] = {{"record", tip->record}, {"parent_record", tip->record - 1}, {"box", box_json(g, parent.box)},
                          {"text", text}, {"args", tooltip_args(*tip->area, values)}};
        }
        return out;
    }

    json areas()
    {
        json out = json::array();
        for (Panel::Window& w : panel().windows()) {
            if (!w.visible) continue;
            for (Panel::PlacedGauge& g : w.gauges) {
                json records = json::array();
                const auto list = mouse_records(*g.gauge->header());
                int depth = 0;
                for (size_t i = 0; i < list.size(); ++i) {
                    const MouseArea& a = list[i];
                    json r = {{"record", i + 1}, {"kind", area_kind(a.kind)}, {"depth", depth}};
                    if (a.kind == MOUSE_PARENT) {
                        r["box"] = box_json(g, a.box);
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
                out.push_back({{"gauge", name_of(g)}, {"window", w.config.ident},
                               {"box", {{"x", g.x}, {"y", g.y}, {"w", g.width}, {"h", g.height}}},
                               {"records", std::move(records)}});
            }
        }
        return out;
    }

    json failure_keys()
    {
        std::map<uint32_t, std::set<std::string>> keys;
        for (Panel::Window& w : panel().windows())
            for (Panel::PlacedGauge& g : w.gauges)
                for (const ElementState& e : g.gauge->elements())
                    for (const FailureRecord& f : failure_records(*e.element))
                        keys[f.key].insert(text(g.placement.gauge));
        json out = json::array();
        for (auto& [key, gauges] : keys)
            out.push_back({{"key", key}, {"failed", host().failed(key)}, {"gauges", gauges}});
        for (uint32_t key : host().failures())
            if (!keys.count(key)) out.push_back({{"key", key}, {"failed", true}, {"gauges", json::array()}});
        return out;
    }

    json state()
    {
        collect_records();
        Aircraft& a = aircraft();
        json tokens = json::array();
        for (uint32_t t : Aircraft::tokens())
            tokens.push_back({{"token", t}, {"value", number(a.value(t))}, {"model", number(a.model_value(t))},
                              {"overridden", a.overridden(t)}});
        json events = json::array();
        for (const Event& e : events_view()) events.push_back(event_json(e));
        json messages = json::array();
        for (const std::string& m : a.messages()) messages.push_back(text(m));
        json windows = json::array();
        for (Panel::Window& w : panel().windows())
            windows.push_back(
                {{"ident", w.config.ident}, {"title", text(w.config.title)}, {"visible", w.visible}});
        return {{"time", session->time()},
                {"ticks", session->ticks()},
                {"paused", paused},
                {"demo",
                 {{"running", a.demo_flight_running()},
                  {"time", a.demo_flight_time()},
                  {"length", Aircraft::demo_flight_seconds()}}},
                {"engine_running", a.engine_running()},
                {"metric", a.metric()},
                {"tokens", std::move(tokens)},
                {"failures", failure_keys()},
                {"events", std::move(events)},
                {"messages", std::move(messages)},
                {"windows", std::move(windows)},
                {"scenario_done", session->scenario_done()},
                {"scenario_error", text(scenario_error)},
                {"unknown_windows", panel().unknown_toggles()},
                {"mouse_clients", mouse_queues.size()}};
    }
    const std::deque<Event>& events_view() const { return events; }

    // The gauges of a window that has just opened have not been updated
    // while it was closed.
    void update_opened_windows(const std::map<int, bool>& before)
    {
        for (Panel::Window& w : panel().windows()) {
            auto it = before.find(w.config.ident);
            if (w.visible && it != before.end() && !it->second)
                for (Panel::PlacedGauge& g : w.gauges) g.gauge->update();
        }
    }

    std::map<int, bool> visibility()
    {
        std::map<int, bool> v;
        for (Panel::Window& w : panel().windows()) v[w.config.ident] = w.visible;
        return v;
    }

    // The pilot's mouse. The touched gauge is updated at once, so that the
    // switch shows its new position in the very next frame rather than one
    // host update later; the rest of the panel follows at the next update.
    void mouse(const std::string& action, double x, double y)
    {
        auto before = visibility();
        if (action == "down") {
            auto hit = panel().hit(x, y);
            pressed = hit && hit->gauge ? hit->gauge : nullptr;
            panel().press(x, y);
        } else if (action == "move") {
            panel().move(x, y);
        } else {
            panel().release();
        }
        if (pressed) {
            Panel::Window* w = panel().window_of(*pressed);
            if (w && w->visible) pressed->gauge->update();
        }
        if (action == "up") pressed = nullptr;
        update_opened_windows(before);
    }

    json command(const json& c)
    {
        if (!c.is_object() || !c.contains("op") || !c["op"].is_string())
            throw std::invalid_argument("a command is an object with an \"op\"");
        std::string op = c["op"];
        auto before = visibility();
        Aircraft& a = aircraft();
        auto need = [&](const char* key) -> const json& {
            if (!c.contains(key)) throw std::invalid_argument(op + " needs \"" + key + "\"");
            return c[key];
        };
        if (op == "play") paused = false;
        else if (op == "pause") paused = true;
        else if (op == "step") {
            int64_t n = c.contains("ticks") ? integer(c["ticks"], 1, 18 * 3600, "step: \"ticks\"") : 1;
            for (int64_t i = 0; i < n; ++i) session->tick();
        } else if (op == "demo") a.start_demo_flight();
        else if (op == "engine_running") a.preset_running();
        else if (op == "set") {
            uint32_t token = parse_number(need("token"), "token");
            const json& v = need("value");
            if (v.is_string() && v.get<std::string>().rfind("i:", 0) == 0) {
                auto n = gaugehost::parse_integer(v.get<std::string>().substr(2), INT32_MIN, INT32_MAX);
                if (!n) throw std::invalid_argument("bad 32-bit value " + describe(v));
                a.set_int32(token, int32_t(*n));
            } else if (v.is_number()) {
                a.set(token, v.get<double>());
            } else if (v.is_string()) {
                auto d = gaugehost::parse_number(v.get<std::string>());
                if (!d) throw std::invalid_argument("bad token value " + describe(v));
                a.set(token, *d);
            } else {
                throw std::invalid_argument("bad token value " + describe(v));
            }
        } else if (op == "release") {
            if (c.contains("token") && c["token"] == "all") a.release_all();
            else a.release(parse_number(need("token"), "token"));
        } else if (op == "release_all") a.release_all();
        else if (op == "fail") host().fail(parse_number(need("key"), "failure key"));
        else if (op == "repair") host().repair(parse_number(need("key"), "failure key"));
        else if (op == "units") {
            const json& m = need("metric");
            if (!m.is_boolean()) throw std::invalid_argument("units: \"metric\" is true or false");
            a.set_metric(m.get<bool>());
        } else if (op == "key") {
            uint32_t id = parse_number(need("id"), "key event");
            // Signed or unsigned: the event's value is 32 bits either way.
            int64_t value =
                c.contains("value") ? integer(c["value"], INT32_MIN, UINT32_MAX, "key: \"value\"") : 0;
            host().key_event(id, uint32_t(value));
        } else if (op == "window") {
            uint32_t number = parse_number(need("ident"), "window");
            int ident = int(number);
            if (number > INT32_MAX || !panel().window(ident))
                throw std::invalid_argument("no window " + std::to_string(number));
            std::string action = c.value("action", "toggle");
            if (action == "toggle") panel().toggle_window(uint32_t(ident));
            else if (action == "open") panel().set_visible(ident, true);
            else if (action == "close") panel().set_visible(ident, false);
            else throw std::invalid_argument("window action is open, close or toggle");
        } else if (op == "refuel") {
            std::string tank = need("tank").get<std::string>();
            double gallons = need("gallons").get<double>();
            Tank t = tank == "left" ? Tank::left : tank == "right" ? Tank::right : tank == "aux" ? Tank::aux
                   : throw std::invalid_argument("tank is left, right or aux");
            if (!(gallons >= 0 && gallons <= a.capacity(t))) throw std::invalid_argument("gallons out of range");
            a.refuel(t, gallons);
        } else if (op == "scenario") {
            const json& text = need("text");
            if (!text.is_string()) throw std::invalid_argument("scenario: \"text\" is the scenario's text");
            try {
                session->play(parse_scenario(text.get<std::string>(), c.value("name", "page")));
            } catch (const ScenarioError& e) {
                throw std::invalid_argument(e.what());
            }
            scenario_error.clear();
        } else {
            throw std::invalid_argument("unknown command '" + op + "'");
        }
        update_opened_windows(before);
        return {{"ok", true}, {"time", session->time()}, {"paused", paused}};
    }

    // One host update, unless paused. A scenario step that cannot be done
    // stops the scenario and is reported in the state.
    void tick()
    {
        if (paused) return;
        try {
            session->tick();
        } catch (const ScenarioError& e) {
            scenario_error = e.what();
            session->play(Scenario{});
        }
    }
};

PanelLoop::PanelLoop(const LoopOptions& options)
    : call_timeout_(options.call_timeout), state_(std::make_unique<State>())
{
    state_->mouse_idle = std::chrono::duration<double>(options.mouse_idle_seconds);
    std::promise<void> loaded;
    auto ready = loaded.get_future();
    thread_ = std::thread([this, options, p = std::move(loaded)]() mutable { run(options, std::move(p)); });
    try {
        ready.get();
    } catch (...) {
        thread_.join();
        throw;
    }
}

PanelLoop::~PanelLoop()
{
    stop();
    if (thread_.joinable()) thread_.join();
}

void PanelLoop::stop()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    tasks_cv_.notify_all();
    frames_cv_.notify_all();
}

bool PanelLoop::stopping() const
{
    std::lock_guard lock(mutex_);
    return stop_;
}

bool PanelLoop::post(std::function<void(State&)> task)
{
    {
        std::lock_guard lock(mutex_);
        if (stop_ || tasks_.size() >= kMaxQueuedTasks) return false;
        tasks_.push_back(std::move(task));
    }
    tasks_cv_.notify_all();
    return true;
}

json PanelLoop::call(std::function<json(State&)> task)
{
    auto promise = std::make_shared<std::promise<json>>();
    auto result = promise->get_future();
    {
        std::lock_guard lock(mutex_);
        if (stop_) throw std::runtime_error("the server is stopping");
        tasks_.push_back([promise, task = std::move(task)](State& s) {
            try {
                promise->set_value(task(s));
            } catch (...) {
                promise->set_exception(std::current_exception());
            }
        });
    }
    tasks_cv_.notify_all();
    if (result.wait_for(call_timeout_) != std::future_status::ready)
        throw std::runtime_error("the panel did not answer in time");
    return result.get();
}

void PanelLoop::publish(std::string frame, uint64_t& seq_out)
{
    {
        std::lock_guard lock(mutex_);
        seq_out = ++seq_;
        frames_.emplace_back(seq_, std::move(frame));
        if (frames_.size() > kKeptFrames) frames_.pop_front();
    }
    frames_cv_.notify_all();
}

void PanelLoop::run(LoopOptions options, std::promise<void> loaded)
{
    State& s = *state_;
    try {
        s.session = std::make_unique<Session>(options.panel, options.gauges);
        if (options.engine_running) s.aircraft().preset_running();
        if (options.demo) s.aircraft().start_demo_flight();
        if (!options.scenario.empty()) s.session->play(load_scenario(options.scenario));
        s.paused = options.paused;
        s.frame();  // draws everything once; clients start from key frames
    } catch (...) {
        loaded.set_exception(std::current_exception());
        return;
    }
    loaded.set_value();

    using clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(Session::kTick));
    auto next = clock::now() + period;
    for (;;) {
        std::deque<std::function<void(State&)>> tasks;
        {
            std::unique_lock lock(mutex_);
            tasks_cv_.wait_until(lock, next, [&] { return stop_ || !tasks_.empty(); });
            if (stop_) break;
            tasks.swap(tasks_);
        }
        for (auto& task : tasks) task(s);
        s.drain_late();
        auto now = clock::now();
        if (now >= next) {
            s.tick();
            next += period;
            // Far behind (a stalled machine): start afresh rather than race.
            if (now - next > 10 * period) next = now + period;
        }
        try {
            json f = s.frame();
            if (!f.is_null()) {
                uint64_t seq = 0;
                publish(dump(f), seq);
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "gaugehost serve: drawing failed: %s\n", e.what());
        }
    }
}

json PanelLoop::layout()
{
    return call([](State& s) {
        json windows = json::array();
        for (Panel::Window& w : s.panel().windows()) {
            const auto& c = w.config;
            char colour[16];
            std::snprintf(colour, sizeof colour, "#%02x%02x%02x", c.color[0], c.color[1], c.color[2]);
            json gauges = json::array();
            for (Panel::PlacedGauge& g : w.gauges)
                gauges.push_back({{"name", s.name_of(g)}, {"x", g.x}, {"y", g.y}, {"w", g.width}, {"h", g.height}});
            windows.push_back({{"ident", c.ident},
                               {"title", text(c.title)},
                               {"x", c.x},
                               {"y", c.y},
                               {"w", c.width},
                               {"h", c.height},
                               {"color", colour},
                               {"visible", w.visible},
                               {"gauges", std::move(gauges)}});
        }
        return json{{"width", s.panel().width()},
                    {"height", s.panel().height()},
                    {"rate", Host::kUpdateRate},
                    {"panel", text(s.panel().config().path)},
                    {"windows", std::move(windows)}};
    });
}

json PanelLoop::hover(double x, double y)
{
    return call([x, y](State& s) { return s.hover(x, y); });
}

json PanelLoop::areas()
{
    return call([](State& s) { return s.areas(); });
}

json PanelLoop::state()
{
    return call([](State& s) { return s.state(); });
}

json PanelLoop::command(const json& c)
{
    return call([c](State& s) { return s.command(c); });
}

bool PanelLoop::mouse(const std::string& action, double x, double y, uint64_t id, const std::string& client)
{
    if (client.size() > kMaxClientKey)
        throw std::invalid_argument("a mouse client key is at most " + std::to_string(kMaxClientKey) +
                                    " bytes");
    return post([action, x, y, id, client](State& s) {
        if (client.empty()) {
            s.mouse(action, x, y);
            s.acknowledge(client, id);
        } else {
            s.mouse_in_order(client, id, {action, x, y, std::chrono::steady_clock::now()});
        }
    });
}

std::string PanelLoop::key_frame(uint64_t& seq)
{
    // The task hands the sequence number back rather than writing to `seq`:
    // a caller that gave up waiting may be gone by the time it runs.
    json answer = call([this](State& s) {
        json f = s.key_frame();
        // Still on the loop thread: no frame is published meanwhile.
        std::lock_guard lock(mutex_);
        return json{{"seq", seq_}, {"frame", std::move(f)}};
    });
    seq = answer["seq"].get<uint64_t>();
    return dump(answer["frame"]);
}

bool PanelLoop::frames_after(uint64_t& seq, std::vector<std::string>& out, int timeout_ms)
{
    std::unique_lock lock(mutex_);
    frames_cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return stop_ || seq_ > seq; });
    if (seq_ <= seq) return true;
    if (frames_.empty() || frames_.front().first > seq + 1) return false;
    for (auto& [n, f] : frames_) {
        if (n <= seq) continue;
        out.push_back(f);
        seq = n;
    }
    return true;
}

}  // namespace gaugehost::web
