// Recorded flights as fixtures: each tape of tests/panel/tapes/ is played
// into this build's gauges and every gauge's pictures along it are compared
// with what they were (a hash per gauge per second of flight, of every
// picture in that second). Where the golden pictures check single frames,
// these check every frame of a cold start, a whole flight and a flight with
// failures, whatever the aircraft model does meanwhile: the tapes hold what
// the gauges read.
//
// After a deliberate change to what a gauge draws, write the hashes again:
//   ORVANE_UPDATE_GOLDEN=1 build/linux/bin/panel_tests --gtest_filter='TapeGolden*'
// and see what changed with `gaugehost replay TAPE --out DIR --frames`, or
// `gaugehost diff TAPE --gauges OLD_BUILD --gauges build/linux/gauges`.
// After a change to what the gauges read, record the tapes again:
//   ORVANE_RECORD_TAPES=1 ORVANE_UPDATE_GOLDEN=1 build/linux/bin/panel_tests --gtest_filter='TapeGolden*'
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "host/model/builtin_dynamics.h"
#include "host/panel/flight_tape.h"
#include "host/panel/session.h"
#include "host/panel/tape_player.h"
#include "host/render/renderer.h"
#include "tests/support/support.h"

using namespace gaugehost;

namespace {

const std::string kTapes = ORVANE_SOURCE_DIR "/tests/panel/tapes/";

struct TapeCase {
    const char* name;
    const char* scenario;  // what was flown to record it
};

const TapeCase kCases[] = {
    {"cold_start", ORVANE_SOURCE_DIR "/scenarios/engine_start.txt"},
    {"demo_flight", ORVANE_SOURCE_DIR "/scenarios/demo_flight.txt"},
    {"failures", ORVANE_SOURCE_DIR "/tests/panel/tapes/failures.txt"},
};

bool asked(const char* variable)
{
    const char* v = std::getenv(variable);
    return v && std::string(v) == "1";
}

void record(const TapeCase& c)
{
    PanelConfig config = load_panel_config(ORVANE_SOURCE_DIR "/panels/orvane.cfg");
    // The tape names the panel file without this machine's folders.
    config.path = "panels/orvane.cfg";
    TapeWriter writer(kTapes + c.name + ".tape", config);
    {
        Session session(config, ORVANE_GAUGES_DIR, std::make_unique<BuiltinDynamics>(), &writer);
        const Scenario scenario = load_scenario(c.scenario);
        session.play(scenario);
        session.run_until(scenario.duration() + 1);
    }
    writer.finish();
}

uint64_t mix(uint64_t h, const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
    return h;
}

// One line per second of host time: the second, then per gauge the hash
// of every picture it drew in that second (with the update it drew it at).
std::vector<std::string> picture_hashes(const std::string& tape, std::vector<std::string>& gauges)
{
    TapePlayer player(std::make_unique<TapeReader>(tape), ORVANE_GAUGES_DIR);
    EXPECT_EQ(player.torn(), "");
    std::vector<std::unique_ptr<GaugeRenderer>> renderers;
    for (Panel::PlacedGauge* g : player.panel().placed_gauges()) {
        renderers.push_back(std::make_unique<GaugeRenderer>(*g->gauge));
        gauges.push_back(g->placement.name());
    }
    std::vector<uint64_t> hashes(renderers.size(), 1469598103934665603ull);
    std::vector<std::string> lines;
    auto line = [&] {
        std::string s = std::to_string(lines.size());
        char hex[20];
        for (uint64_t& h : hashes) {
            std::snprintf(hex, sizeof hex, " %016llx", static_cast<unsigned long long>(h));
            s += hex;
            h = 1469598103934665603ull;
        }
        lines.push_back(s);
    };
    while (player.play_update()) {
        for (size_t i = 0; i < renderers.size(); ++i) {
            if (!renderers[i]->refresh() && player.updates() > 1) continue;
            const Image& p = renderers[i]->picture();
            const int update = player.updates();
            hashes[i] =
                mix(mix(hashes[i], &update, sizeof update), p.pixels.data(), p.pixels.size() * sizeof(Rgba));
        }
        if (player.updates() % 18 == 0) line();
    }
    line();
    return lines;
}

class TapeGolden : public ::testing::TestWithParam<TapeCase> {};

}  // namespace

TEST_P(TapeGolden, EveryGaugeDrawsWhatItDrewAlongTheRecordedFlight)
{
    const TapeCase& c = GetParam();
    const std::string tape = kTapes + c.name + ".tape", expected_path = kTapes + c.name + ".hashes";
    if (asked("ORVANE_RECORD_TAPES")) record(c);
    std::vector<std::string> gauges;
    const std::vector<std::string> actual = picture_hashes(tape, gauges);
    ASSERT_GT(actual.size(), 5u);
    if (asked("ORVANE_UPDATE_GOLDEN")) {
        std::ofstream out(expected_path);
        for (const std::string& l : actual) out << l << "\n";
        GTEST_SKIP() << "wrote " << expected_path;
    }
    const std::string how = std::string("\nSee what changed: gaugehost replay ") + tape +
                            " --out DIR --frames, or gaugehost diff against an earlier build.\n"
                            "After a deliberate change: ORVANE_UPDATE_GOLDEN=1 build/linux/bin/panel_tests "
                            "--gtest_filter='TapeGolden*'\n";
    std::ifstream in(expected_path);
    ASSERT_TRUE(in) << expected_path << " is missing." << how;
    std::vector<std::string> expected;
    for (std::string l; std::getline(in, l);) expected.push_back(l);
    ASSERT_EQ(actual.size(), expected.size()) << "seconds of flight on the tape" << how;
    for (size_t s = 0; s < actual.size(); ++s) {
        if (actual[s] == expected[s]) continue;
        std::istringstream a(actual[s]), e(expected[s]);
        std::string wa, we, differ;
        a >> wa, e >> we;
        for (size_t g = 0; a >> wa && e >> we; ++g)
            if (wa != we) differ += " " + gauges[g];
        FAIL() << c.name << ": in second " << s
               << " of the flight these gauges drew other pictures:" << differ << how;
    }
}

INSTANTIATE_TEST_SUITE_P(Tapes, TapeGolden, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });
