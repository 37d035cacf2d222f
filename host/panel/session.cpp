/*
 * Runs a panel against the aircraft model and host, either one step at a time through carry_out()
 * or as a scenario advanced by tick(). Untimed steps go through Target, which maps each step kind
 * onto the aircraft, host or panel. Timed steps (wait, hold, drag) stay active across ticks:
 * start_step() presses for a hold or drag, play_due_steps() moves a drag, and finish_step()
 * releases once the step's ticks have run. When the panel is reloaded or replaced, the open or
 * closed state of its windows is read from the old panel and applied to the new one by
 * take_panel().
 */
#include "session.h"

#include <cmath>

#include "host/model/builtin_dynamics.h"

namespace gaugehost {

// The target of panel steps (host/gauges/step.h): the aircraft's tokens, the host
// and the panel.
struct Session::Target {
    static constexpr const char* kWhat = "a panel";
    Session& session;

    Aircraft& tokens() { return session.aircraft_; }
    Host& host() { return session.host_; }
    void tick() { session.tick(); }

    void act(const PanelClick& s)
    {
        // Press and release happen within this one call, so the gauge gets no update while the
        // button is down; panel_point() throws StepError for a missing gauge or a closed window.
        auto [px, py] = session.panel_point(s.at);
        session.panel_->press(px, py);
        session.panel_->release();
    }
    // A hold or drag needs ticks between press and release, and only start_step(), tick() and
    // finish_step() supply them.
    [[noreturn]] void act(const PanelHold&) { throw StepError("a hold takes its time in a scenario only"); }
    [[noreturn]] void act(const PanelDrag&) { throw StepError("a drag takes its time in a scenario only"); }
    void act(const ReleaseToken& s) { session.aircraft_.release(s.token); }
    void act(const ReleaseAllTokens&) { session.aircraft_.release_all(); }
    void act(const SetUnits& s) { session.aircraft_.set_metric(s.metric); }
    void act(const StartDemoFlight&) { session.aircraft_.start_demo_flight(); }
    void act(const PresetEngineRunning&) { session.aircraft_.preset_running(); }
    void act(const Refuel& s) { session.aircraft_.refuel(s.tank, s.gallons); }
    void act(const FlightControls& s)
    {
        // An unset field keeps the current value, so a step that gives only the rudder leaves
        // elevator, aileron and trim where they are.
        const Controls& now = session.aircraft_.controls();
        session.aircraft_.set_flight_controls(s.elevator.value_or(now.elevator),
                                              s.aileron.value_or(now.aileron), s.rudder.value_or(now.rudder),
                                              s.pitch_trim.value_or(now.pitch_trim));
    }
    void act(const SetWindow& s)
    {
        Panel& panel = *session.panel_;
        // An ident above INT32_MAX would wrap in the int cast, so it is rejected before any cast
        // is made.
        if (s.ident > INT32_MAX || !panel.window(int(s.ident)))
            throw StepError("the panel has no window " + std::to_string(s.ident));
        if (s.action == WindowAction::toggle)
            panel.toggle_window(s.ident);
        else
            panel.set_visible(int(s.ident), s.action == WindowAction::open);
    }
};

Session::Session(const std::string& panel_path, const std::string& gauges_folder,
                 std::unique_ptr<FlightDynamics> dynamics, CallRecorder* recorder)
    : Session(load_panel_config(panel_path), gauges_folder, std::move(dynamics), recorder)
{
}

// aircraft_ is declared before host_, so it is built first and the host can be made from it.
// Recording starts before the Panel is built, so the loading of the gauge modules is on the tape.
// An empty `shown` list leaves the windows as the config sets them.
Session::Session(PanelConfig config, const std::string& gauges_folder,
                 std::unique_ptr<FlightDynamics> dynamics, CallRecorder* recorder)
    : aircraft_(dynamics ? std::move(dynamics) : std::make_unique<BuiltinDynamics>()),
      host_(aircraft_),
      gauges_folder_(gauges_folder)
{
    host_.record_calls(recorder);
    take_panel(std::make_unique<Panel>(host_, std::move(config), gauges_folder), {});
}

namespace {

// One (ident, visible) pair for each window of the panel, in the panel's order, for take_panel()
// to restore later.
std::vector<std::pair<int, bool>> windows_shown(Panel& panel)
{
    std::vector<std::pair<int, bool>> shown;
    for (const Panel::Window& w : panel.windows()) shown.emplace_back(w.config.ident, w.visible);
    return shown;
}

}  // namespace

// Windows in `shown` that the new panel lacks are passed to set_visible() as they are. The update
// that follows, together with recorder->update_done(), is the first update the recorder sees for
// this panel.
void Session::take_panel(std::unique_ptr<Panel> fresh, const std::vector<std::pair<int, bool>>& shown)
{
    panel_ = std::move(fresh);
    panel_->hook_window_toggles();
    for (const auto& [ident, visible] : shown) panel_->set_visible(ident, visible);
    panel_->update();
    if (CallRecorder* recorder = host_.recorder()) recorder->update_done();
}

// The config is copied out before the panel is released and destroyed. The modules are then
// unloaded, and only after that is the new recorder attached, so a tape begins with the fresh
// module load.
void Session::reload_panel(CallRecorder* recorder)
{
    const auto shown = windows_shown(*panel_);
    PanelConfig config = panel_->config();
    panel_->release();
    panel_.reset();
    host_.unload_modules();
    host_.record_calls(recorder);
    take_panel(std::make_unique<Panel>(host_, std::move(config), gauges_folder_), shown);
}

// The new panel is built while the old one still exists, so if its constructor throws, panel_ is
// untouched and the old panel flies on. The modules are not unloaded here.
void Session::change_panel(PanelConfig config)
{
    const auto shown = windows_shown(*panel_);
    auto fresh = std::make_unique<Panel>(host_, std::move(config), gauges_folder_);
    panel_->release();
    panel_.reset();
    take_panel(std::move(fresh), shown);
}

void Session::carry_out(const Step& step)
{
    Target target{*this};
    gaugehost::carry_out(step, target);
}

// Every gauge name is checked before any state changes, so a bad scenario leaves any scenario
// already playing in place. find() fails for a name that is missing or ambiguous. A closed window
// is not checked here; it shows up as an error at tick time. release() lets go of a button held by
// an earlier hold or drag.
void Session::play(const Scenario& scenario)
{
    for (const ScenarioStep& s : scenario.steps) {
        const PanelPoint* at = nullptr;
        if (auto* click = std::get_if<PanelClick>(&s.step)) at = &click->at;
        if (auto* hold = std::get_if<PanelHold>(&s.step)) at = &hold->at;
        if (auto* drag = std::get_if<PanelDrag>(&s.step)) at = &drag->from;
        if (at && !panel_->find(at->gauge))
            throw ScenarioError(scenario.path + ":" + std::to_string(s.line) + ": no gauge '" + at->gauge +
                                "' on the panel (or several: name it as Module!Gauge)");
    }
    panel_->release();
    scenario_ = scenario;
    next_ = 0;
    active_ = nullptr;
}

bool Session::scenario_done() const
{
    return !scenario_ || (!active_ && next_ >= scenario_->steps.size());
}

std::pair<double, double> Session::panel_point(const PanelPoint& point)
{
    Panel::PlacedGauge* g = panel_->find(point.gauge);
    if (!g) throw StepError("no gauge '" + point.gauge + "' on the panel");
    Panel::Window* w = panel_->window_of(*g);
    if (!w->visible)
        throw StepError("gauge '" + point.gauge + "' is in window " + std::to_string(w->config.ident) + " (" +
                        w->config.title + "), which is closed");
    double scale = g->gauge->scale();
    // The centre of the background pixel, so that a scaled gauge gets the
    // pixel the scenario means.
    return {g->x + (point.x + 0.5) * scale, g->y + (point.y + 0.5) * scale};
}

void Session::start_step()
{
    // next_ moves on before the step acts, so a step that throws is not tried again on the next
    // tick.
    const ScenarioStep& s = scenario_->steps[next_++];
    active_ticks_ = ticks_of(s.step);
    if (std::holds_alternative<Wait>(s.step)) {
        active_ = &s;
    } else if (auto* hold = std::get_if<PanelHold>(&s.step)) {
        auto [px, py] = panel_point(hold->at);
        panel_->press(px, py);
        active_ = &s;
    } else if (auto* drag = std::get_if<PanelDrag>(&s.step)) {
        auto [px, py] = panel_point(drag->from);
        panel_->press(px, py);
        active_ = &s;
    } else {
        carry_out(s.step);
    }
    active_done_ = 0;
}

void Session::finish_step()
{
    // A wait never pressed the button, so it has nothing to release.
    if (!std::holds_alternative<Wait>(active_->step)) panel_->release();
    active_ = nullptr;
}

void Session::play_due_steps()
{
    // Keeps track of which step is running, so the error can name its line.
    const ScenarioStep* step = nullptr;
    try {
        // Steps without duration happen at once, up to the next timed one.
        while (!active_ && next_ < scenario_->steps.size()) {
            step = &scenario_->steps[next_];
            start_step();
            // A timed step of zero ticks ends at once, so the loop can go on to the steps after
            // it.
            if (active_ && active_ticks_ == 0) finish_step();
        }
        if (active_) {
            step = active_;
            if (auto* drag = std::get_if<PanelDrag>(&active_->step)) {
                // The press at `from` and the first move happen in the same tick. Example: 4 ticks
                // from x=0 to x=8 moves to 2, 4, 6 and finally 8 on the last tick, before
                // finish_step() releases.
                double f = double(active_done_ + 1) / active_ticks_;
                PanelPoint at = drag->from;
                at.x += (drag->to_x - drag->from.x) * f;
                at.y += (drag->to_y - drag->from.y) * f;
                auto [px, py] = panel_point(at);
                panel_->move(px, py);
            }
        }
    } catch (const StepError& e) {
        // Turns a StepError into "FILE:LINE: message" for the step that failed.
        throw ScenarioError(scenario_->path + ":" + std::to_string(step->line) + ": " + e.what());
    }
}

void Session::tick()
{
    if (scenario_) play_due_steps();
    host_.advance_time(kTick);
    panel_->hold_for(kTick);
    panel_->update();
    ++ticks_;
    if (CallRecorder* recorder = host_.recorder()) recorder->update_done();
    // This runs after the update, so the gauges see the button still held on the step's last tick.
    // A wait of N ticks starts in one tick and ends after N ticks.
    if (active_ && ++active_done_ >= active_ticks_) finish_step();
}

// The half tick absorbs floating-point drift: run_until(1.0) with 1/18 s ticks stops after 18
// ticks, even if time() comes to slightly under 1.0.
void Session::run_until(double seconds)
{
    while (time() + kTick / 2 < seconds) tick();
}

}  // namespace gaugehost
