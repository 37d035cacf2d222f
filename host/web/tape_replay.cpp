/*
 * Replays a flight tape into a panel under the page's control. Moving back in time is done only by
 * start_over, which builds a new TapePlayer from the tape file. Moving forward plays updates until
 * the player's time is within half a tick of the target. tick turns the speed into whole updates
 * through the fractional owed_ count and jumps back at the loop's end. command applies its keys in
 * a fixed order (play, speed, loop, seek) and answers with the view.
 */
#include "tape_replay.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "host/panel/session.h"
#include "panel_views.h"

namespace gaugehost::web {

using nlohmann::json;

namespace {

// Rejects anything but a finite JSON number, naming the field in the message.
double seconds_field(const json& v, const char* what)
{
    if (!v.is_number())
        throw std::invalid_argument(std::string("replay: \"") + what + "\" is a number of seconds");
    const double s = v.get<double>();
    if (!std::isfinite(s)) throw std::invalid_argument(std::string("replay: \"") + what + "\" is no number");
    return s;
}

}  // namespace

// A separate reader scans the whole tape once, summing the time_passed records into duration_,
// before start_over opens the tape again for playing.
TapeReplay::TapeReplay(std::string tape, std::string gauges)
    : tape_(std::move(tape)), gauges_(std::move(gauges))
{
    // Its length: the time the tape's updates pass.
    TapeReader scan(tape_);
    while (auto r = scan.next())
        if (r->kind == TapeRecord::time_passed) duration_ += r->seconds;
    torn_ = scan.torn();
    start_over();
}

TapeReplay::~TapeReplay() = default;

// The tape's panel loaded afresh and its first update played; a panel
// that cannot be loaded leaves the one there was.
void TapeReplay::start_over()
{
    player_ = std::make_unique<TapePlayer>(std::make_unique<TapeReader>(tape_), gauges_);
    player_->play_update();  // the panel as it starts
    ended_ = false;
    owed_ = 0;
}

void TapeReplay::reload_build()
{
    // The time is taken before start_over resets it, so the new build is played back up to where
    // the old one was.
    const double at = time();
    start_over();
    seek(at);
}

bool TapeReplay::seek(double seconds)
{
    // Half a tick of slack: at 10.0 s, a seek to 9.99 s stays put, while a seek to 9.9 s starts
    // over from 0 and plays forward.
    seconds = std::clamp(seconds, 0.0, duration_);
    bool reloaded = false;
    if (seconds + Session::kTick / 2 < time()) {
        start_over();
        reloaded = true;
    }
    // A tape that runs out before the target marks the replay ended but still returns normally.
    while (time() + Session::kTick / 2 < seconds)
        if (!player_->play_update()) {
            ended_ = true;
            break;
        }
    return reloaded;
}

bool TapeReplay::tick()
{
    if (!playing_ || ended_) return false;
    // At speed 0.25 one update plays every fourth tick, and at 8 eight updates play per tick. The
    // 1e-9 margin lets rounded sums of other speeds still reach a whole update.
    owed_ += speed_;
    bool reloaded = false;
    while (owed_ >= 1 - 1e-9) {
        owed_ -= 1;
        // Jumping back at the loop's end uses up one owed update, and the loop goes on with the
        // rest.
        if (loop_ && time() + Session::kTick / 2 >= loop_->second) {
            reloaded = seek(loop_->first) || reloaded;
            continue;
        }
        if (!player_->play_update()) {
            ended_ = true;
            playing_ = false;
            break;
        }
    }
    return reloaded;
}

json TapeReplay::command(const json& c, bool& reloaded)
{
    reloaded = false;
    if (c.contains("play")) {
        if (!c["play"].is_boolean()) throw std::invalid_argument("replay: \"play\" is true or false");
        playing_ = c["play"].get<bool>();
        // Play at the end starts again from the beginning (of the loop).
        if (playing_ && ended_) reloaded = seek(loop_ ? loop_->first : 0);
    }
    if (c.contains("speed")) {
        const json& s = c["speed"];
        // The negated range test also refuses NaN.
        if (!s.is_number() || !(s.get<double>() >= kMinSpeed && s.get<double>() <= kMaxSpeed))
            throw std::invalid_argument("replay: \"speed\" is 0.25 to 8");
        speed_ = s.get<double>();
    }
    if (c.contains("loop")) {
        const json& l = c["loop"];
        if (l.is_null()) {
            loop_.reset();
        } else {
            if (!l.is_object() || !l.contains("from") || !l.contains("to"))
                throw std::invalid_argument("replay: \"loop\" is {\"from\": S, \"to\": S} or null");
            // Both ends are clamped before the order check, so a "to" past the tape becomes its
            // duration. The loop must span at least one tick.
            const double from = std::clamp(seconds_field(l["from"], "from"), 0.0, duration_);
            const double to = std::clamp(seconds_field(l["to"], "to"), 0.0, duration_);
            if (!(to >= from + Session::kTick))
                throw std::invalid_argument("replay: a loop ends after it starts");
            loop_ = {from, to};
            // The replay jumps only when the current time lies outside the new loop, with half a
            // tick of slack.
            if (time() + Session::kTick / 2 < from || time() > to + Session::kTick / 2)
                reloaded = seek(from) || reloaded;
        }
    }
    // Seek comes last, so it overrides the jump a new loop made.
    if (c.contains("seek")) reloaded = seek(seconds_field(c["seek"], "seek")) || reloaded;
    // The keys above have already taken effect by now. This throws only when none of them was
    // given.
    if (!c.contains("play") && !c.contains("speed") && !c.contains("loop") && !c.contains("seek"))
        throw std::invalid_argument("replay: say \"play\", \"speed\", \"seek\" or \"loop\"");
    return {{"ok", true}, {"time", time()}, {"replay", view()}};
}

json TapeReplay::view() const
{
    json loop = nullptr;
    if (loop_) loop = {{"from", loop_->first}, {"to", loop_->second}};
    return {{"tape", page_text(std::filesystem::path(tape_).filename().string())},
            {"time", time()},
            {"duration", duration_},
            {"playing", playing_},
            {"ended", ended_},
            {"speed", speed_},
            {"loop", std::move(loop)},
            {"torn", page_text(torn_)}};
}

}  // namespace gaugehost::web
