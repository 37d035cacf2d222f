// What a flight tape keeps of a panel flying: every call the host makes into
// its gauges, every value they look up, every key event they send, and host
// time, failures and windows as they change. Played back into the same
// gauges in the same order with the same values, these calls give the same
// pictures, whatever flew the aircraft.
#pragma once

#include <cstdint>

namespace gaugehost {

// One call into a gauge from outside the gauges. Calls a gauge's own code
// causes (a click that closes a window and so lets the mouse go) are not
// calls of their own: they happen again when the outer call is played.
struct GaugeCall {
    enum Kind : uint8_t { update = 1, press, move, release, hold, tooltip };
    Kind kind = update;
    uint32_t gauge = 0;          // the gauge's place on the panel (Gauge::panel_index)
    double x = 0, y = 0;         // press, move: gauge units; hold: seconds
    uint32_t flags_or_area = 0;  // press: mouse flags; tooltip: the area's index
};

class CallRecorder {
public:
    virtual ~CallRecorder() = default;
    virtual void gauge_call(const GaugeCall& call) = 0;
    // A gauge looked a token up and got these bits in its value field.
    virtual void looked_up(uint32_t token, uint64_t bits) = 0;
    virtual void key_event(uint32_t id, uint32_t value) = 0;
    virtual void time_passed(double seconds) = 0;
    virtual void failure(uint32_t key, bool failed) = 0;
    virtual void window(uint32_t ident, bool visible) = 0;
    // One host update is over: a moment at which the panel is drawn.
    virtual void update_done() = 0;
    // The host waits between updates (a paused panel): a recorder may write
    // out what it holds.
    virtual void idle() {}
};

}  // namespace gaugehost
