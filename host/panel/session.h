// A panel flying: the aircraft model, the host around it, the panel of
// gauges, and a scenario played against them, advanced one host update
// (1/18 s) at a time.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "host/gauges/host.h"
#include "host/model/aircraft.h"
#include "panel.h"
#include "scenario.h"

namespace gaugehost {

class Session {
public:
    static constexpr double kTick = 1.0 / Host::kUpdateRate;

    // Loads the panel; throws PanelConfigError for a bad panel. The aircraft
    // flies with `dynamics`, the built-in model when none is given. With a
    // recorder, every call into the gauges goes to it, from the loading of
    // their modules on (a flight tape).
    Session(const std::string& panel_path, const std::string& gauges_folder,
            std::unique_ptr<FlightDynamics> dynamics = nullptr, CallRecorder* recorder = nullptr);
    Session(PanelConfig config, const std::string& gauges_folder,
            std::unique_ptr<FlightDynamics> dynamics = nullptr, CallRecorder* recorder = nullptr);

    Aircraft& aircraft() { return aircraft_; }
    Host& host() { return host_; }
    Panel& panel() { return *panel_; }
    // Host time, seconds.
    double time() const { return host_.time(); }
    int ticks() const { return ticks_; }

    // Loads the panel afresh, modules and all, as at the start, with its
    // windows as they are and the aircraft as it flies; from then on every
    // call into the gauges goes to `recorder`. A flight tape started here
    // plays back exactly. stop_recording() ends one without a reload.
    void reload_panel(CallRecorder* recorder);
    void stop_recording() { host_.record_calls(nullptr); }
    // A changed panel file's panel in place of this one, with the modules
    // loaded and the windows both have as they are. Throws PanelConfigError
    // for a panel that cannot be made, and the old one flies on.
    void change_panel(PanelConfig config);

    // Does a panel step now (the page's commands): a wait runs its ticks at
    // once. Throws StepError for a step that cannot be done (a window the
    // panel lacks); holds and drags take their time in a scenario only.
    void carry_out(const Step& step);

    // Plays the scenario from now on. Checks first that every gauge it names
    // is on the panel (ScenarioError "FILE:LINE: ..." otherwise).
    void play(const Scenario& scenario);
    // True when no scenario is playing or all its steps are done.
    bool scenario_done() const;

    // One host update: the scenario's steps that are due, host time (the
    // aircraft and a held button), then an update of every visible gauge.
    // Throws ScenarioError for a step that cannot be done (a click on a
    // gauge in a closed window).
    void tick();
    // Ticks until host time reaches `seconds` (within half a tick).
    void run_until(double seconds);

private:
    struct Target;  // what carry_out() acts on
    void start_step();
    void finish_step();
    // The scenario's steps that are due, and the drag under way.
    void play_due_steps();
    // The panel position of a point of a gauge; StepError when the gauge is
    // not on the panel or in a closed window.
    std::pair<double, double> panel_point(const PanelPoint& point);
    // The new panel in place of the old (if any), with the old one's open
    // and closed windows, updated: a moment the panel is drawn.
    void take_panel(std::unique_ptr<Panel> fresh, const std::vector<std::pair<int, bool>>& shown);

    Aircraft aircraft_;
    Host host_;
    std::string gauges_folder_;
    std::unique_ptr<Panel> panel_;
    int ticks_ = 0;

    std::optional<Scenario> scenario_;
    size_t next_ = 0;
    const ScenarioStep* active_ = nullptr;  // the timed step under way
    int active_ticks_ = 0, active_done_ = 0;
};

}  // namespace gaugehost
