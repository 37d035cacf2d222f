// What the panel loop keeps on its thread: the session, the pictures and
// records not yet published, the mouse, the step under way. Shared by the
// loop (panel_loop.cpp) and the frames it publishes (panel_frames.cpp);
// nothing outside the loop sees it.
#pragma once

#include <algorithm>
#include <chrono>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/panel/flight_tape.h"
#include "host/panel/panel_draw.h"
#include "host/panel/session.h"
#include "hot_reload.h"
#include "mouse_order.h"
#include "panel_loop.h"
#include "panel_views.h"
#include "tape_replay.h"

namespace gaugehost::web {

// Key events kept for the state's list, the latest last.
constexpr size_t kKeptEvents = 40;

struct PanelRect {
    int x = 0, y = 0, width = 0, height = 0;
};

inline PanelRect intersect(PanelRect a, PanelRect b)
{
    int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    int x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

struct PanelLoop::State {
    std::unique_ptr<TapeWriter> tape;  // outlives the session, which records into it
    // The page's recording: under way (into `tape`), and the last one made,
    // in a folder of this run's own that goes when the loop does.
    bool page_recording = false;
    double recording_since = 0;
    std::string recorded_tape;
    std::string recordings;
    std::unique_ptr<Session> session;
    std::unique_ptr<TapeReplay> replay;  // serve --replay: a tape plays instead of a session
    PanelCompositor compositor;
    std::map<int, bool> shown;  // window ident -> visible as last published
    bool paused = false;
    // The latest mouse action handled, per page, not yet in a frame.
    std::map<std::string, uint64_t> acks;
    Panel::PlacedGauge* pressed = nullptr;  // the gauge the held button works
    std::deque<SeenKeyEvent> events;
    std::vector<SeenKeyEvent> new_events;
    uint64_t messages_seen = 0;  // of the aircraft's messages ever left
    std::vector<std::string> new_messages;
    std::string scenario_error;
    // A step under way: host updates still to run, and the answer of the
    // command that asked for it once they have.
    int steps_left = 0;
    std::shared_ptr<std::promise<nlohmann::json>> step_done;
    // The state as the frames have sent it, and when they last looked.
    nlohmann::json state_sent = nlohmann::json::object();
    std::chrono::steady_clock::time_point state_looked{};
    bool state_asked = false;      // a command changed something: look at once
    std::string dynamics_note;     // which source flies, said once at the start
    std::string dynamics_failure;  // why the source stopped, once it has

    // Mouse actions of each page, handled in the order of their ids: each
    // goes to mouse() and is acknowledged in the next frame.
    MouseOrder mouse_order{[this](const std::string& client, uint64_t id, const MouseAction& a) {
                               mouse(a.action, a.x, a.y);
                               acknowledge(client, id);
                           },
                           PanelLoop::kMaxMouseClients};

    Panel& panel() { return replay ? replay->panel() : session->panel(); }
    Aircraft& aircraft() { return session->aircraft(); }
    Host& host() { return replay ? replay->host() : session->host(); }
    double time() const { return replay ? replay->time() : session->time(); }
    // The replay loaded its panel afresh: what was drawn of the old one goes.
    void forget_gauges();

    // How often at most the frames look at the state for changes.
    static constexpr double kStateSeconds = 0.2;

    void acknowledge(const std::string& client, uint64_t id);
    // Key events and messages the modules and the model produced since the
    // last look; the host's own record is emptied so that it cannot grow
    // without end in a long run.
    void collect_records();
    // One picture of a panel rectangle inside a window: its colour, then
    // every gauge over it in drawing order.
    std::string patch(Panel::Window& w, PanelRect r);
    // The patch as JSON text; empty when r is outside the window.
    std::string window_patch(Panel::Window& w, PanelRect r);
    // The frame of what changed since the previous one: its text (empty
    // when nothing did), records and parts.
    PanelLoop::Kept frame();
    // One frame for every kept frame of `missed` (oldest first), with the
    // parts they drew as they are now.
    std::string catch_up_frame(const std::vector<const PanelLoop::Kept*>& missed);
    // What of the state changed since the frames last sent it: its
    // top-level entries that differ, at most every kStateSeconds (at once
    // after a command). Empty when nothing did or it is not yet time.
    nlohmann::json changed_state();
    // The panel as the frames published so far leave it: every window shown
    // then, whole, from the pictures of the latest refresh, and the state
    // as they sent it.
    std::string key_frame();
    // The gauges of a window that has just opened have not been updated
    // while it was closed.
    void update_opened_windows(const std::map<int, bool>& before);
    std::map<int, bool> visibility();
    // The pilot's mouse. The touched gauge is updated at once, so that the
    // switch shows its new position in the very next frame rather than one
    // host update later; the rest of the panel follows at the next update.
    void mouse(const std::string& action, double x, double y);
    // A command; a step it asks for is left to run_step(), which answers
    // `done` after the step's last update.
    nlohmann::json command(const nlohmann::json& c, std::shared_ptr<std::promise<nlohmann::json>> done);
    // Runs the step under way for at most a slice of time, so that requests
    // and frames go on between slices and a stop is seen at once.
    void run_step(std::chrono::steady_clock::duration slice);
    nlohmann::json state();
    // {"op": "record", "start": true} or {"stop": true}: the page records a
    // flight tape; the panel is loaded afresh at the start, so that the tape
    // plays back exactly.
    nlohmann::json record(const nlohmann::json& c);
    nlohmann::json recording_view();
    // One host update, unless paused (a step runs even then) or the flight
    // dynamics have failed: the panel then stands still and the page says
    // why. A scenario step that cannot be done stops the scenario and is
    // reported in the state.
    void tick(bool even_paused = false);

    // Hot reload (hot_reload.cpp): what a rebuild changed, put into the
    // running panel; "reload" in the state says how it went (null unless
    // watching). The modules' files and bitmaps as last loaded, by module.
    nlohmann::json hot_reload(const ReloadRequest& request);
    nlohmann::json reload_note;
    std::map<std::string, std::string> module_stamps, bitmap_stamps;
    // Parts of windows the next frame sends whole: where reloaded gauges were.
    std::vector<std::pair<int, PanelRect>> redraw;
    std::vector<Module*> panel_modules();
    void redraw_gauge(Panel::Window& w, const Panel::PlacedGauge& g);
    void reload_module(Module& old);
    void reload_bitmaps(Module& module);
    // The panel file saved: its panel in place of the running one.
    void reload_panel_file();
    // What a good build changed, into the panel or the tape playing; names
    // what was reloaded into `reloaded`, and returns the first problem.
    std::optional<BuildProblem> reload_changed_modules(nlohmann::json& reloaded);
    std::optional<BuildProblem> replay_changed_build(nlohmann::json& reloaded);
    // A tape holds the flight of one build and one panel: the page's
    // recording ends, whole and ready to download, before a reload.
    void end_page_recording();
};

}  // namespace gaugehost::web
