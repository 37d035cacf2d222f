// One step of the host's command languages: the probe's arguments
// (host/probe/probe_arguments.h), a scenario's lines (host/panel/scenario.h) and
// the page's commands (host/web/panel_commands.h) are each read into this
// type, and carry_out() below is the one place that does what a step says.
//
// Two things are driven. A probe drives one gauge: its mouse steps are the
// Gauge* steps, at points in that gauge's drawn units. A scenario and the
// page drive a panel: their mouse steps are the Panel* steps, at points of a
// gauge named on the panel, in pixels of its background picture. The steps
// on the host and the token values (set a token, fail, repair, key events,
// wait) mean the same for both.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include "host/base/limits.h"
#include "simulation.h"

namespace gaugehost {

// A token's new value: a double, or a 32-bit integer in the value field's
// low half (an enumerated token).
struct TokenValue {
    double number = 0;
    std::optional<int32_t> int32;
};

enum class WindowAction { toggle, open, close };

// A point of the gauge a probe drives, in its drawn units from its top-left.
struct DrawnPoint {
    double x = 0, y = 0;
};

// A point of a gauge on a panel: the gauge as placed ("Ignition" or
// "Orvane_electric!Ignition") and a pixel of its own background picture,
// whatever width the panel draws it at.
struct PanelPoint {
    std::string gauge;
    double x = 0, y = 0;
};

// Steps on the host and the token values, for a gauge or a panel.
struct SetToken {
    uint32_t token = 0;
    TokenValue value;
};
struct Fail {
    uint32_t failure_key = 0;
};
struct Repair {
    uint32_t failure_key = 0;
};
struct SendKeyEvent {
    uint32_t event = 0;
    uint32_t value = 0;  // signed or unsigned, the same 32 bits
};
// Host time passes for `ticks` update periods; what can be seen is updated
// in each.
struct Wait {
    int ticks = 0;
};

// Steps on the one gauge a probe drives.
struct GaugeClick {  // press and release, then one update
    DrawnPoint at;
    uint32_t mouse_flags = 0;
};
struct GaugeHold {  // press, hold the button down, release
    DrawnPoint at;
    int milliseconds = 0;
};
struct GaugePress {
    DrawnPoint at;
};
struct GaugeMove {
    DrawnPoint at;
};
struct GaugeRelease {};
struct GaugeHover {  // reads the tooltip there into the report
    DrawnPoint at;
};
struct GaugeWidth {
    int drawn_width = 0;
};
struct UpdateOtherGauge {  // one update of another gauge of the module
    std::string gauge;
};

// Steps on a panel and its aircraft model.
struct PanelClick {
    PanelPoint at;
};
struct PanelHold {
    PanelPoint at;
    int ticks = 0;
};
struct PanelDrag {  // press, move steadily to `to` of the same gauge, release
    PanelPoint from;
    double to_x = 0, to_y = 0;
    int ticks = 0;
};
struct ReleaseToken {  // gives the token back to the model
    uint32_t token = 0;
};
struct ReleaseAllTokens {};
struct SetUnits {
    bool metric = false;
};
struct StartDemoFlight {};
struct PresetEngineRunning {};
struct Refuel {
    Tank tank = Tank::left;
    double gallons = 0;
};
struct SetWindow {
    uint32_t ident = 0;
    WindowAction action = WindowAction::toggle;
};
// The flight controls, -1 to 1: elevator positive nose up (stick back),
// aileron positive right wing down, rudder positive nose right, pitch trim
// positive nose up. A control not given stays where it is.
struct FlightControls {
    std::optional<double> elevator, aileron, rudder, pitch_trim;
};

using Step = std::variant<SetToken, Fail, Repair, SendKeyEvent, Wait, GaugeClick, GaugeHold, GaugePress,
                          GaugeMove, GaugeRelease, GaugeHover, GaugeWidth, UpdateOtherGauge, PanelClick,
                          PanelHold, PanelDrag, ReleaseToken, ReleaseAllTokens, SetUnits, StartDemoFlight,
                          PresetEngineRunning, Refuel, SetWindow, FlightControls>;

// A step that cannot be done where it is asked (a window the panel lacks, a
// gauge in a closed window); each language adds where the step came from.
class StepError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The words every language writes alike (numbers themselves: numbers.h).
// "V" a double, or "i:V" a 32-bit integer, signed or unsigned.
std::optional<TokenValue> parse_token_value(std::string_view text);
// A position: finite and within +-1e6.
std::optional<double> parse_coordinate(std::string_view text);
// "X,Y".
std::optional<DrawnPoint> parse_point(std::string_view text);
// "toggle", "open", "close".
std::optional<WindowAction> parse_window_action(std::string_view text);
// "left", "right", "aux".
std::optional<Tank> parse_tank(std::string_view text);
// A flight control position from -1 to 1.
std::optional<double> parse_control(std::string_view text);

// Does what the step says to `target`, which offers tokens() (set,
// set_int32), host(), tick() (one update period) and act() for the steps of
// its own. A step that is not for the target (a panel step given to a
// gauge) throws StepError.
template <class Target>
void carry_out(const Step& step, Target& target);

namespace step_detail {

template <class Target>
void carry_out(const SetToken& s, Target& target)
{
    if (s.value.int32)
        target.tokens().set_int32(s.token, *s.value.int32);
    else
        target.tokens().set(s.token, s.value.number);
}

template <class Target>
void carry_out(const Fail& s, Target& target)
{
    if (!target.host().failed(s.failure_key) && target.host().failures().size() >= limits::kMaxFailedKeys)
        throw StepError("at most " + std::to_string(limits::kMaxFailedKeys) + " failures at once");
    target.host().fail(s.failure_key);
}

template <class Target>
void carry_out(const Repair& s, Target& target)
{
    target.host().repair(s.failure_key);
}

template <class Target>
void carry_out(const SendKeyEvent& s, Target& target)
{
    target.host().key_event(s.event, s.value);
}

template <class Target>
void carry_out(const Wait& s, Target& target)
{
    for (int i = 0; i < s.ticks; ++i) target.tick();
}

template <class Target, class Own>
void carry_out(const Own& s, Target& target)
{
    if constexpr (requires { target.act(s); })
        target.act(s);
    else
        throw StepError(std::string(Target::kWhat) + " cannot do this step");
}

}  // namespace step_detail

template <class Target>
void carry_out(const Step& step, Target& target)
{
    std::visit([&](const auto& s) { step_detail::carry_out(s, target); }, step);
}

}  // namespace gaugehost
