// A flight tape played in the page: speed, seeking back and forth, a loop
// over a marked span and the tape's end, each giving the pictures the tape
// gives at that moment; bad replay commands are refused.
#include "host/web/tape_replay.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "host/model/builtin_dynamics.h"
#include "host/panel/panel_draw.h"
#include "host/panel/session.h"
#include "host/web/panel_loop.h"
#include "tests/support/support.h"

using namespace gaugehost;
using gaugehost::web::TapeReplay;
using nlohmann::json;

namespace {

// Host time covered by one session tick. The speed cases and the half-tick tolerances below are
// all measured in it.
constexpr double kTick = Session::kTick;

// Six seconds of the demo flight with the engine running.
std::string record_tape()
{
    // The process id in the name gives each concurrent run in the same binary folder its own tape
    // file.
    const std::string tape =
        std::string(ORVANE_BINARY_DIR) + "/web_tests_replay_" + std::to_string(getpid()) + ".tape";
    PanelConfig config = load_panel_config(ORVANE_SOURCE_DIR "/panels/orvane.cfg");
    TapeWriter writer(tape, config);
    {
        // The inner block destroys the session before writer.finish() runs, so finish comes after
        // the session's last use of the writer pointer it was given.
        Session session(config, ORVANE_GAUGES_DIR, std::make_unique<BuiltinDynamics>(), &writer);
        session.aircraft().preset_running();
        session.aircraft().start_demo_flight(true);
        // Running to 6 s is what makes the replay test expect a duration of 6.
        session.run_until(6);
    }
    writer.finish();
    return tape;
}

// The whole panel as the tape leaves it at `seconds`, played from the start.
std::vector<Rgba> panel_at(const std::string& tape, double seconds)
{
    // The reference is a fresh player run forward from the start, not a seek. It is an independent
    // answer to compare TapeReplay's seeks against.
    TapePlayer player(std::make_unique<TapeReader>(tape), ORVANE_GAUGES_DIR);
    // The first update is taken unconditionally, so a target of 0 still gets the tape's opening
    // state.
    player.play_update();
    // Half a tick of slack stops at the update nearest `seconds` despite rounding. For example,
    // with 1.5 it stops once the time is within half a tick of 1.5. A false from play_update ends
    // the loop at the tape's end, which is how a target of 6 (the clamped 99) gets the last
    // update.
    while (player.time() + kTick / 2 < seconds && player.play_update()) {
    }
    return PanelPainter(player.panel()).draw_panel().pixels;
}

// The out-parameter of TapeReplay::command tells whether the replay had to reload the tape.
// Callers that don't need it pass no pointer.
json command(TapeReplay& r, const json& c, bool* reloaded_out = nullptr)
{
    bool reloaded = false;
    json answer = r.command(c, reloaded);
    if (reloaded_out) *reloaded_out = reloaded;
    return answer;
}

// The tape is recorded once for the whole suite. Each test builds its own TapeReplay on that one
// file, so no test may change the file.
class TapeReplayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { tape_ = new std::string(record_tape()); }
    static void TearDownTestSuite()
    {
        std::remove(tape_->c_str());
        delete tape_;
    }
    // Created in SetUpTestSuite; freed in TearDownTestSuite after the file is removed.
    static std::string* tape_;
};
std::string* TapeReplayTest::tape_ = nullptr;

}  // namespace

TEST_F(TapeReplayTest, SpeedSetsUpdatesPerTickAndTheTapesEndPauses)
{
    TapeReplay r(*tape_, ORVANE_GAUGES_DIR);
    EXPECT_NEAR(r.view()["duration"].get<double>(), 6.0, 1e-6);
    // Each case's advance is speed × ticks × kTick. For example, 0.25 over 8 ticks gives 2 ticks
    // of host time, and 8 over 3 ticks gives 24.
    struct Case {
        double speed;
        int ticks;
        double advanced;  // seconds of host time
    } cases[] = {{0.25, 8, 2 * kTick}, {1, 9, 9 * kTick}, {8, 3, 24 * kTick}};
    for (const Case& c : cases) {
        command(r, {{"op", "replay"}, {"speed", c.speed}});
        // Each case starts from where the previous one left the time, so the three together move
        // it 35 ticks in.
        const double before = r.time();
        for (int i = 0; i < c.ticks; ++i) r.tick();
        EXPECT_NEAR(r.time() - before, c.advanced, 1e-9) << "speed " << c.speed;
    }
    command(r, {{"op", "replay"}, {"play", false}});
    // A paused replay must not move at all, so this compares with exact equality rather than a
    // tolerance.
    const double paused = r.time();
    for (int i = 0; i < 5; ++i) r.tick();
    EXPECT_EQ(r.time(), paused);

    command(r, {{"op", "replay"}, {"play", true}});
    // Speed is still the last one set, 8. The end is expected to hold the time at 6 s, set ended
    // and clear playing.
    for (int i = 0; i < 40; ++i) r.tick();
    EXPECT_NEAR(r.time(), 6.0, 1e-6);
    EXPECT_TRUE(r.view()["ended"].get<bool>());
    EXPECT_FALSE(r.view()["playing"].get<bool>());
    // Play at the end starts again from the beginning.
    bool reloaded = false;
    // Play after the end reloads the tape and rewinds to 0, and it reports this through the
    // reloaded flag.
    command(r, {{"op", "replay"}, {"play", true}}, &reloaded);
    EXPECT_TRUE(reloaded);
    EXPECT_NEAR(r.time(), 0.0, 1e-9);
}

TEST_F(TapeReplayTest, ASeekBackOrForthShowsThePanelAsTheTapeLeavesItThen)
{
    TapeReplay r(*tape_, ORVANE_GAUGES_DIR);
    command(r, {{"op", "replay"}, {"play", false}});
    struct Case {
        double seek;
        bool reloads;
    } cases[] = {{4.5, false}, {1.5, true}, {1.5, false}, {5.0, false}, {0, true}, {99, false}};
    for (const Case& c : cases) {
        bool reloaded = false;
        command(r, {{"op", "replay"}, {"seek", c.seek}}, &reloaded);
        const double expected = std::min(c.seek, 6.0);
        EXPECT_NEAR(r.time(), expected, kTick / 2) << c.seek;
        EXPECT_EQ(reloaded, c.reloads) << c.seek;
        // The whole drawn panel must equal, pixel for pixel, a fresh playback to the same moment.
        EXPECT_TRUE(PanelPainter(r.panel()).draw_panel().pixels == panel_at(*tape_, expected)) << c.seek;
    }
}

TEST_F(TapeReplayTest, ALoopKeepsTheTimeInsideItsSpan)
{
    TapeReplay r(*tape_, ORVANE_GAUGES_DIR);
    // Loop and speed are set in one command. The time is 0, ahead of the loop's start, so the
    // replay moves to 2 s.
    command(r, {{"op", "replay"}, {"loop", {{"from", 2.0}, {"to", 3.0}}}, {"speed", 4}});
    EXPECT_NEAR(r.time(), 2.0, kTick / 2) << "a loop ahead of the time starts at its start";
    double lowest = 99, highest = 0;
    int reloads = 0;
    for (int i = 0; i < 60; ++i) {
        // tick() answers true when it reloaded the tape, which is how each wrap from the loop's
        // end back to its start is counted.
        reloads += r.tick() ? 1 : 0;
        lowest = std::min(lowest, r.time());
        highest = std::max(highest, r.time());
    }
    // Half a tick of slack on each side, since the time moves in whole updates.
    EXPECT_GE(lowest, 2.0 - kTick / 2);
    EXPECT_LE(highest, 3.0 + kTick / 2);
    EXPECT_GE(reloads, 3) << "60 ticks at 4x go round a 1 s loop more than three times";
    // A null loop removes it, and playing then carries the time past the old end of 3 s.
    command(r, {{"op", "replay"}, {"loop", nullptr}});
    for (int i = 0; i < 10; ++i) r.tick();
    EXPECT_GT(r.time(), 3.0);
}

TEST_F(TapeReplayTest, BadReplayCommandsAreRefused)
{
    TapeReplay r(*tape_, ORVANE_GAUGES_DIR);
    // These refusals cover a command with no setting, speeds outside the range (0.1 and 9 fail,
    // while 0.25 and 8 pass in the speed test), wrong JSON types, a loop ending before it starts,
    // and a loop with no end.
    const json cases[] = {
        {{"op", "replay"}},
        {{"op", "replay"}, {"speed", 0.1}},
        {{"op", "replay"}, {"speed", 9}},
        {{"op", "replay"}, {"speed", "fast"}},
        {{"op", "replay"}, {"play", 1}},
        {{"op", "replay"}, {"seek", "soon"}},
        {{"op", "replay"}, {"loop", "all"}},
        {{"op", "replay"}, {"loop", {{"from", 4}, {"to", 3}}}},
        {{"op", "replay"}, {"loop", {{"from", 4}}}},
    };
    for (const json& c : cases) {
        EXPECT_THROW(command(r, c), std::invalid_argument) << c.dump();
    }
    // Served, anything but a replay command is refused, and a click works
    // nothing.
    web::LoopOptions o;
    // Given a replay path, the loop plays that tape instead of flying. Setting paused keeps it
    // from advancing during the checks.
    o.replay = *tape_;
    o.gauges = ORVANE_GAUGES_DIR;
    o.paused = true;
    web::PanelLoop loop(o);
    try {
        // "pause" is a flying command, so it must be refused with a message naming replay
        // commands.
        loop.command({{"op", "pause"}});
        ADD_FAILURE() << "a flying command was taken";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("only replay commands"), std::string::npos) << e.what();
    }
    const json before = loop.state();
    EXPECT_FALSE(before["replay"]["playing"].get<bool>());
    EXPECT_TRUE(loop.hover(120, 120).empty()) << "no tooltip callback runs while a tape plays";
    loop.mouse("down", 120, 120, 1, "page");
    loop.mouse("up", 120, 120, 2, "page");
    // After a press and release the events list must be unchanged, showing the clicks reached no
    // gauge.
    EXPECT_EQ(loop.state()["events"], before["events"]);
}

namespace {

// The host's side of the counter gauge: its key event adds 1 to its token.
class Counting : public TokenStore {
public:
    // kAdd is the key event this store counts, kSeen the one whose values seen_values collects,
    // and kToken the token holding the count.
    static constexpr uint32_t kAdd = 0x7F010, kSeen = 0x7F011, kToken = 7010;
    void key_event(uint32_t id, uint32_t) override
    {
        if (id == kAdd) set(kToken, ++count_);
    }

private:
    // Starts at 0, so the first kAdd stores 1.
    double count_ = 0;
};

// Values of the host's kSeen key events, in the order the host logged them.
std::vector<uint32_t> seen_values(const Host& host)
{
    std::vector<uint32_t> seen;
    for (const gaugehost::KeyEvent& e : host.key_events())
        if (e.id == Counting::kSeen) seen.push_back(e.value);
    return seen;
}

}  // namespace

// Within one click the counter gauge reads its token, sends the key event
// that changes it and reads it again: played back, the second read gets the
// changed value, as it did live.
TEST(TapeKeyEvents, AValueAKeyEventChangesWithinOneCallIsReadAsItWasThen)
{
    const std::string tape =
        std::string(ORVANE_BINARY_DIR) + "/web_tests_counter_" + std::to_string(getpid()) + ".tape";
    // A one-window panel holding only Lifecycle!Counter, parsed from text so no config file is
    // needed.
    const PanelConfig config = parse_panel_config(
        "[Window00]\ntitle=Main\nident=0\nposition=0,0\nsize=40,40\ngauge00=Lifecycle!Counter, 0, 0\n",
        "counter.cfg");
    std::vector<uint32_t> live;
    {
        TapeWriter writer(tape, config);
        Counting counting;
        Host host(counting);
        // Routes the host's calls into the tape. It is switched off again before finish().
        host.record_calls(&writer);
        Panel panel(host, config, ORVANE_WEB_FIXTURES_DIR);
        panel.update();
        // update_done after every update marks the update boundaries that play_update later
        // replays one at a time.
        writer.update_done();
        for (int click = 0; click < 3; ++click) {
            panel.press(5, 5);
            panel.release();
            host.advance_time(1.0 / 18);
            panel.update();
            writer.update_done();
        }
        live = seen_values(host);
        host.record_calls(nullptr);
        writer.finish();
    }
    // Live, the three clicks make the gauge see 1, 2 and 3. Its read after its own key event
    // already holds the new count.
    ASSERT_EQ(live, std::vector<uint32_t>({1, 2, 3}));
    // The player is given no Counting store, yet the same seen values are expected from the tape
    // alone.
    TapePlayer player(std::make_unique<TapeReader>(tape), ORVANE_WEB_FIXTURES_DIR);
    while (player.play_update()) {
    }
    EXPECT_EQ(seen_values(player.host()), live);
    std::remove(tape.c_str());
}
