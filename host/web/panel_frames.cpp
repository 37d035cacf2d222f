// The frames the panel loop publishes: what changed on the panel as PNG
// patches, windows opened and closed, key events, messages, acknowledged
// mouse actions and the state's changed entries; and key frames.
#include <chrono>
#include <map>

#include "panel_state.h"
#include "png_encode.h"

namespace gaugehost::web {

using nlohmann::json;

namespace {

// A frame as text: `f` and its patches, already JSON text, in "patches".
// The patches are most of a frame's bytes, and their pictures (base64)
// need no escaping: spliced in as they are, they are not scanned again.
std::string frame_text(const json& f, const std::vector<std::string>& patches)
{
    std::string text = dump(f);  // an object: ends with '}'
    text.pop_back();
    text += text.size() > 1 ? ",\"patches\":[" : "\"patches\":[";
    for (size_t i = 0; i < patches.size(); ++i) {
        if (i) text += ',';
        text += patches[i];
    }
    text += "]}";
    return text;
}

}  // namespace

double wall_clock_ms()
{
    using namespace std::chrono;
    return double(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count()) / 1000;
}

// Key events and messages the modules and the model produced since the
// last look; the host's own record is emptied so that it cannot grow
// without end in a long run.
void PanelLoop::State::collect_records()
{
    for (const KeyEvent& e : host().key_events()) {
        SeenKeyEvent ev{time(), e.id, e.value};
        events.push_back(ev);
        new_events.push_back(ev);
        if (events.size() > kKeptEvents) events.pop_front();
    }
    host().clear_records();
    if (replay) return;
    // The aircraft keeps its latest messages only: those that went
    // before the loop saw them are not shown.
    const auto& messages = aircraft().messages();
    const uint64_t total = aircraft().messages_left();
    messages_seen = std::max(messages_seen, total - messages.size());
    for (; messages_seen < total; ++messages_seen)
        new_messages.push_back(page_text(messages[size_t(messages_seen - (total - messages.size()))]));
}

// One picture of a panel rectangle inside a window: its colour, then
// every gauge over it in drawing order.
std::string PanelLoop::State::patch(Panel::Window& w, PanelRect r)
{
    Image image = compositor.compose(w, {r.x, r.y, r.width, r.height});
    return base64(encode_png(image, 0, 0, r.width, r.height));
}

// The patch as JSON text; empty when r is outside the window.
std::string PanelLoop::State::window_patch(Panel::Window& w, PanelRect r)
{
    PanelRect wr{w.config.x, w.config.y, w.config.width, w.config.height};
    r = intersect(r, wr);
    if (r.width == 0) return {};
    return "{\"window\":" + std::to_string(w.config.ident) + ",\"x\":" + std::to_string(r.x) +
           ",\"y\":" + std::to_string(r.y) + ",\"w\":" + std::to_string(r.width) +
           ",\"h\":" + std::to_string(r.height) + ",\"png\":\"" + patch(w, r) + "\"}";
}

PanelLoop::Kept PanelLoop::State::frame()
{
    const double at = wall_clock_ms();
    PanelLoop::Kept drawn{};
    std::vector<std::string> patches;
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
        for (const auto& [ident, r] : redraw)
            if (was && ident == w.config.ident) changed.push_back(r);
        for (PanelRect r : changed) {
            if (std::string p = window_patch(w, r); !p.empty()) patches.push_back(std::move(p));
            drawn.parts.push_back({w.config.ident, r.x, r.y, r.width, r.height});
        }
    }
    redraw.clear();
    collect_records();
    json state_changes = changed_state();
    if (patches.empty() && windows.empty() && new_events.empty() && new_messages.empty() && acks.empty() &&
        state_changes.empty())
        return {};
    json f = {{"time", time()}, {"at", at}};
    if (!state_changes.empty()) f["state"] = std::move(state_changes);
    if (!acks.empty()) f["acks"] = acks;
    if (!windows.empty()) f["windows"] = std::move(windows);
    if (!new_events.empty()) {
        json e = json::array();
        for (const SeenKeyEvent& ev : new_events) e.push_back(event_json(ev));
        f["events"] = std::move(e);
    }
    if (!new_messages.empty()) f["messages"] = new_messages;
    new_events.clear();
    new_messages.clear();
    acks.clear();
    drawn.text = frame_text(f, patches);
    drawn.records = std::move(f);
    return drawn;
}

namespace {

// The records of several frames as one: the newest time and stamp, each
// state entry and window as the last one left it, every event and message,
// each page's highest acknowledgement.
json merged_records(const std::vector<const json*>& frames)
{
    json merged = json::object();
    std::map<int, json> windows;
    for (const json* records : frames) {
        for (const auto& [key, value] : records->items()) {
            if (key == "state") {
                for (const auto& [entry, v] : value.items()) merged["state"][entry] = v;
            } else if (key == "events" || key == "messages") {
                for (const json& e : value) merged[key].push_back(e);
            } else if (key == "acks") {
                for (const auto& [page, id] : value.items())
                    if (!merged["acks"].contains(page) ||
                        merged["acks"][page].get<uint64_t>() < id.get<uint64_t>())
                        merged["acks"][page] = id;
            } else if (key == "windows") {
                for (const json& w : value) windows[w.at("ident").get<int>()] = w;
            } else {
                merged[key] = value;
            }
        }
    }
    for (auto& [ident, w] : windows) merged["windows"].push_back(std::move(w));
    return merged;
}

}  // namespace

std::string PanelLoop::State::catch_up_frame(const std::vector<const PanelLoop::Kept*>& missed)
{
    std::map<int, std::vector<Rect>> parts;
    std::vector<const json*> records;
    for (const PanelLoop::Kept* k : missed) {
        records.push_back(&k->records);
        for (const PanelLoop::Part& p : k->parts) parts[p.window].push_back({p.x, p.y, p.width, p.height});
    }
    std::vector<std::string> patches;
    for (Panel::Window& w : panel().windows()) {
        auto it = parts.find(w.config.ident);
        if (it == parts.end() || !w.visible) continue;
        for (const Rect& r : coalesce(it->second, PanelCompositor::kPatchSlack))
            if (std::string p = window_patch(w, {r.x, r.y, r.width, r.height}); !p.empty())
                patches.push_back(std::move(p));
    }
    return frame_text(merged_records(records), patches);
}

json PanelLoop::State::changed_state()
{
    const auto now = std::chrono::steady_clock::now();
    if (!state_asked && now - state_looked < std::chrono::duration<double>(kStateSeconds))
        return json::object();
    state_looked = now;
    state_asked = false;
    json changes = json::object();
    json now_state = state();
    for (auto& [key, value] : now_state.items()) {
        if (state_sent.contains(key) && state_sent[key] == value) continue;
        changes[key] = value;
        state_sent[key] = std::move(value);
    }
    return changes;
}

// The panel as the frames published so far leave it: every window shown
// then, whole, from the pictures of the latest refresh, and the state
// as they sent it.
std::string PanelLoop::State::key_frame()
{
    std::vector<std::string> patches;
    json windows = json::array();
    for (Panel::Window& w : panel().windows()) {
        bool visible = shown.count(w.config.ident) ? shown[w.config.ident] : false;
        windows.push_back({{"ident", w.config.ident}, {"visible", visible}});
        if (!visible) continue;
        std::string p = window_patch(w, {w.config.x, w.config.y, w.config.width, w.config.height});
        if (!p.empty()) patches.push_back(std::move(p));
    }
    return frame_text({{"time", time()},
                       {"at", wall_clock_ms()},
                       {"key", true},
                       {"windows", std::move(windows)},
                       {"state", state_sent}},
                      patches);
}
}  // namespace gaugehost::web
