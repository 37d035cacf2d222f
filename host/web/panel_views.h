// The panel as the page reads it, as JSON: the layout, what is under a
// point, the mouse records of the open windows and the state of the model
// and host. Each is made on the panel loop's thread (panel_loop.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <nlohmann/json.hpp>
#include <string>

#include "host/panel/session.h"

namespace gaugehost::web {

// Text from a file (panel titles and gauge names, paths, scenario lines):
// UTF-8 as it is, anything else read as Windows-1252, the panels' own.
std::string page_text(const std::string& s);

// A key event as the loop keeps it, with the host time it came at.
struct SeenKeyEvent {
    double time;
    uint32_t id, value;
};
nlohmann::json event_json(const SeenKeyEvent& event);

// The panel's windows, extent and the update rate, and the vocabulary:
// fixed for the run.
nlohmann::json layout_view(Panel& panel);
// Every token (number, name, unit and its scale: value = quantity x
// per_unit), key event and failure key by name (framework/vocabulary.h), so
// that the page repeats no number of them.
nlohmann::json vocabulary_view();
// What is under the panel point: gauge, position in its drawn units,
// tooltip text, cursor, the click area and tooltip records.
nlohmann::json hover_view(Panel& panel, double x, double y);
// Every mouse record of the gauges of the open windows.
nlohmann::json areas_view(Panel& panel);

// What the loop adds to the state of the model and host.
struct LoopFacts {
    bool paused = false;
    const std::deque<SeenKeyEvent>& events;  // the latest, oldest first
    const std::string& scenario_error;
    size_t mouse_clients = 0;
    const std::string& dynamics_note;     // which source flies
    const std::string& dynamics_failure;  // why it stopped, if it has
    int steps_left = 0;                   // host updates of a step still to run
};
// The aircraft model and the host: time, tokens, failures, events...
nlohmann::json state_view(Session& session, const LoopFacts& loop);
// The same of a tape played (serve --replay): time, the replay's state,
// windows and the key events the gauges sent.
nlohmann::json replay_state_view(const nlohmann::json& replay, double time, Panel& panel,
                                 const std::deque<SeenKeyEvent>& events);

}  // namespace gaugehost::web
