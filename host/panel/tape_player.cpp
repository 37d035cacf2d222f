/*
 * Replays a flight tape into freshly loaded gauge modules. Token records fill the Answers store,
 * so the gauges' lookups return the recorded values. Gauge-call records invoke the placed gauge
 * with the recorded index, and update_done records mark and count host updates. A key-event record
 * is used up when a gauge sends a key at that point in the tape; one no gauge sends is passed over
 * in play(). play_update() reads records until one update is complete.
 */
#include "tape_player.h"

#include "host/base/limits.h"

namespace gaugehost {

// The tape's side of the host: token values as the recording looked them
// up; a key event a gauge sends moves the tape past the one it sent then.
class TapePlayer::Answers : public TokenStore {
public:
    explicit Answers(TapePlayer& player) : player_(&player) {}

    // The key's arguments are not compared. If the next record is not a key event, this build sent
    // a key the recording lacks, and nothing is used up.
    void key_event(uint32_t, uint32_t) override
    {
        const TapeRecord* next = player_->tape_->peek();
        if (!next || next->kind != TapeRecord::key_event) return;
        player_->tape_->next();
        player_->take_values();
    }

private:
    TapePlayer* player_;
};

// answers_ is built before host_, which is built over it. The recorded token values are loaded
// before the Panel, so modules see them while loading, and the recorder is attached first so that
// loading is recorded.
TapePlayer::TapePlayer(std::unique_ptr<TapeReader> tape, const std::string& gauges_folder,
                       CallRecorder* recorder)
    : tape_(std::move(tape)), answers_(std::make_unique<Answers>(*this)), host_(*answers_)
{
    host_.record_calls(recorder);
    // What the modules looked up as they were loaded.
    take_values();
    PanelConfig config = parse_panel_config(tape_->panel_text(), tape_->panel_path());
    panel_ = std::make_unique<Panel>(host_, std::move(config), gauges_folder);
    placed_ = panel_->placed_gauges();
}

TapePlayer::~TapePlayer() = default;

// Reads a run of consecutive token records, and stops at the end of the tape or at the first other
// record, which it leaves for the next read.
void TapePlayer::take_values()
{
    while (const TapeRecord* next = tape_->peek()) {
        if (next->kind != TapeRecord::token) return;
        answers_->set_bits(next->code, next->bits);
        tape_->next();
    }
}

Gauge& TapePlayer::gauge(uint32_t index)
{
    // The index counts from 0, while the message counts from 1.
    if (index >= placed_.size())
        throw TapeError(tape_->panel_path() + ": the tape calls gauge " + std::to_string(index + 1) +
                        "; its panel has " + std::to_string(placed_.size()));
    return *placed_[index]->gauge;
}

void TapePlayer::play(const TapeRecord& r)
{
    // tape_->next() has already removed `r`, so a token record is applied here before any tokens
    // that follow it are read.
    if (r.kind == TapeRecord::token) answers_->set_bits(r.code, r.bits);
    take_values();
    switch (r.kind) {
        case TapeRecord::gauge_call: {
            Gauge& g = gauge(r.call.gauge);
            switch (r.call.kind) {
                case GaugeCall::update:
                    g.update();
                    break;
                case GaugeCall::press:
                    g.press(r.call.x, r.call.y, r.call.flags_or_area);
                    break;
                case GaugeCall::move:
                    g.move(r.call.x, r.call.y);
                    break;
                case GaugeCall::release:
                    g.release();
                    break;
                case GaugeCall::hold:
                    g.hold_for(r.call.x);
                    break;
                case GaugeCall::tooltip:
                    g.replay_tooltip(r.call.flags_or_area);
                    break;
            }
            break;
        }
        case TapeRecord::token:
        case TapeRecord::key_event:  // one this build's gauges did not send
            break;
        case TapeRecord::time_passed:
            host_.advance_time(r.seconds);
            break;
        case TapeRecord::failure:
            // Only a key not already failed counts against the limit, so failing the same key
            // again is allowed when the limit is reached.
            if (r.on && host_.failures().size() >= limits::kMaxFailedKeys && !host_.failed(r.code))
                throw TapeError(tape_->panel_path() + ": the tape fails more than " +
                                std::to_string(limits::kMaxFailedKeys) + " keys at once");
            r.on ? host_.fail(r.code) : host_.repair(r.code);
            break;
        case TapeRecord::window:
            // An ident above INT32_MAX is rejected before the int cast, where it would wrap.
            if (r.code > INT32_MAX || !panel_->window(int(r.code)))
                throw TapeError(tape_->panel_path() + ": the tape opens or closes window " +
                                std::to_string(r.code) + ", which its panel does not have");
            panel_->set_visible(int(r.code), r.on);
            break;
        case TapeRecord::update_done:
            ++updates_;
            if (CallRecorder* recorder = host_.recorder()) recorder->update_done();
            break;
    }
}

bool TapePlayer::play_update()
{
    // Returns false if the tape ends partway through an update; the calls of that partial update
    // have still been played.
    while (auto r = tape_->next()) {
        play(*r);
        if (r->kind == TapeRecord::update_done) return true;
    }
    return false;
}

}  // namespace gaugehost
