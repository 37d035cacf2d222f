// The page's commands, POSTed to /api/command as {"op": ...}:
//
//   play | pause                       host time runs or stands still
//   step [ticks]                       that many host updates now (default 1)
//   set token value                    value a number, or a string: a number,
//                                      nan, inf, or "i:N" (32-bit integer)
//   release token ("all" for every one) | release_all
//   fail key | repair key              host failure keys
//   key id [value]                     a key event to the aircraft
//   units metric (true or false)
//   window ident [action]              open, close or toggle (default)
//   refuel tank gallons                left, right or aux; at most its capacity
//   demo | engine_running              demo flight; the engine as if started
//   scenario text [name]               plays a scenario's text from now on
//
// Those that mean what a scenario line means are read into the same panel
// step (host/gauges/step.h) and carried out by the session; play, pause and
// scenario work the loop itself. Numbers are whole and in range, as JSON
// numbers or as strings the shared number syntax reads (host/base/numbers.h).
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <variant>

#include "host/gauges/step.h"
#include "host/panel/session.h"

namespace gaugehost::web {

struct RunTime {
    bool run = true;  // play, or pause
};
struct PlayScenario {
    std::string text;
    std::string name;
};
using PageCommand = std::variant<Step, RunTime, PlayScenario>;

// Reads a command; throws std::invalid_argument naming what is wrong.
PageCommand read_page_command(const nlohmann::json& command);

// What the loop keeps that commands change.
struct LoopControls {
    bool& paused;
    std::string& scenario_error;
    // Host updates of a step still to run: a step is not carried out here
    // but handed to the loop, which runs it a slice at a time.
    int& steps_left;
};

// Reads and carries out a command; returns {"ok", "time", "paused"}, and
// "stepping" for a step handed to the loop. A bad command, or a step while
// one is under way, throws std::invalid_argument and does nothing.
nlohmann::json carry_out_page_command(const nlohmann::json& command, Session& session, LoopControls loop);

}  // namespace gaugehost::web
