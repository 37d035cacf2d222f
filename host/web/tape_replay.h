// A flight tape played in the page (`serve --replay`): the tape's panel,
// played at a chosen speed, paused, moved to any moment of the flight and
// looped over a marked span. No aircraft flies; the gauges read the tape.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "host/panel/tape_player.h"

namespace gaugehost::web {

class TapeReplay {
public:
    static constexpr double kMinSpeed = 0.25, kMaxSpeed = 8;

    // Opens the tape, plays its first update and reads it through once for
    // its length. Throws TapeError or PanelConfigError.
    TapeReplay(std::string tape, std::string gauges);
    ~TapeReplay();

    Panel& panel() { return player_->panel(); }
    Host& host() { return player_->host(); }
    double time() const { return player_->time(); }

    // One host update's worth of the clock passes (1/18 s): plays the
    // updates due at the speed, and goes back to the loop's start at its
    // end. True when the panel was loaded afresh (gauges that were drawn
    // are gone).
    bool tick();
    // A page command ({"op": "replay", ...}: play, speed, seek, loop); throws
    // std::invalid_argument for a bad one. Sets `reloaded` when the panel
    // was loaded afresh.
    nlohmann::json command(const nlohmann::json& c, bool& reloaded);
    // Loads the gauges' modules again (a new build, serve --watch) and plays
    // the tape into them up to where it was. Throws what loading throws,
    // and the old build plays on then.
    void reload_build();
    // What the page shows of the replay.
    nlohmann::json view() const;

private:
    // Plays to host time `seconds` (within half an update), from the start
    // when that lies behind. True when it went back to the start.
    bool seek(double seconds);
    void start_over();

    std::string tape_, gauges_;
    std::unique_ptr<TapePlayer> player_;
    double duration_ = 0;
    std::string torn_;
    bool playing_ = true, ended_ = false;
    double speed_ = 1, owed_ = 0;  // updates owed at the speed
    std::optional<std::pair<double, double>> loop_;
};

}  // namespace gaugehost::web
