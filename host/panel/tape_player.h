// Plays a flight tape into a panel of gauges, without the aircraft: the
// gauges' look-ups are answered from the tape, and every call the host made
// into them is made again in the same order. Played into the build that
// recorded it, the panel goes through the very states it went through.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "flight_tape.h"
#include "host/gauges/host.h"
#include "panel.h"

namespace gaugehost {

class TapePlayer {
public:
    // Loads the tape's panel with the modules of `gauges_folder`. Throws
    // TapeError for a tape that cannot be read, PanelConfigError for a
    // panel whose modules or gauges that folder lacks. Calls made while
    // playing go to `recorder` too, when given.
    TapePlayer(std::unique_ptr<TapeReader> tape, const std::string& gauges_folder,
               CallRecorder* recorder = nullptr);
    ~TapePlayer();
    TapePlayer(const TapePlayer&) = delete;
    TapePlayer& operator=(const TapePlayer&) = delete;

    Panel& panel() { return *panel_; }
    Host& host() { return host_; }
    const PanelConfig& config() const { return panel_->config(); }
    // Host time, seconds, and host updates played (the panel as it starts
    // counts as the first).
    double time() const { return host_.time(); }
    int updates() const { return updates_; }

    // Plays up to the end of the next host update; false when the tape
    // has no more. Throws TapeError for a record the panel cannot take.
    bool play_update();
    // Why the tape ended early, empty when it ended whole.
    const std::string& torn() const { return tape_->torn(); }

private:
    class Answers;
    void play(const TapeRecord& record);
    // The token values recorded after the record just taken.
    void take_values();
    Gauge& gauge(uint32_t index);

    std::unique_ptr<TapeReader> tape_;
    std::unique_ptr<Answers> answers_;
    Host host_;
    std::unique_ptr<Panel> panel_;
    std::vector<Panel::PlacedGauge*> placed_;  // by their panel index
    int updates_ = 0;
};

}  // namespace gaugehost
