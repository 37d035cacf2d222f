// Two builds along one flight tape: a build whose airspeed needle has
// another table differs in that gauge only, from the update at which the
// needle moves; a build compared with itself differs nowhere.
#include "host/panel/tape_diff.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "host/model/builtin_dynamics.h"
#include "host/panel/flight_tape.h"
#include "host/panel/session.h"
#include "host/panel/tape_player.h"
#include "host/render/renderer.h"
#include "tests/support/support.h"

using namespace gaugehost;
namespace fs = std::filesystem;

namespace {

// The airspeed indicator at rest, then at 20 from 1 s on: close enough
// that the needle reaches its place in one update with either table (the
// host turns a needle at most 12 degrees an update), so that the pictures
// differ from the update at which it moves.
const char* kScenario =
    "set 61 0\n"
    "wait 1\n"
    "set 61 20\n"
    "wait 1\n";

std::string record(const fs::path& folder)
{
    const std::string tape = (folder / "flight.tape").string(), scenario = (folder / "s.txt").string();
    std::ofstream(scenario) << kScenario;
    PanelConfig config = load_panel_config(ORVANE_SOURCE_DIR "/panels/orvane.cfg");
    TapeWriter writer(tape, config);
    {
        Session session(config, ORVANE_GAUGES_DIR, std::make_unique<BuiltinDynamics>(), &writer);
        session.play(load_scenario(scenario));
        session.run_until(2.5);
    }
    writer.finish();
    return tape;
}

std::vector<uint8_t> bytes_of(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Gives every row but the first and the last of the airspeed needle's table
// the pixel point of the row after it, in the module file `so`: the needle
// rests where it did and points further round at every other speed. The table is found in the file as the
// module stores it (angles 0).
void change_airspeed_table(const std::string& so)
{
    TokenStore tokens;
    Host host(tokens);
    Module& module = host.load_module(so);
    GaugeHeader* header = module.find_gauge("Airspeed");
    ASSERT_NE(header, nullptr);
    Gauge gauge(host, module, header);
    const Needle* needle = nullptr;
    for (const ElementState& s : gauge.elements())
        if (s.kind() == ELEMENT_NEEDLE &&
            reinterpret_cast<const Needle*>(s.element)->source.token == TOKEN_AIRSPEED) {
            needle = reinterpret_cast<const Needle*>(s.element);
            break;
        }
    ASSERT_NE(needle, nullptr);
    ASSERT_GE(needle->row_count, 3u);
    std::vector<NonlinearityRow> stored(needle->table, needle->table + needle->row_count);
    for (NonlinearityRow& r : stored) r.angle = 0;
    std::vector<uint8_t> file = bytes_of(so);
    const auto* pattern = reinterpret_cast<const uint8_t*>(stored.data());
    const size_t size = stored.size() * sizeof(NonlinearityRow);
    auto found = std::search(file.begin(), file.end(), pattern, pattern + size);
    ASSERT_NE(found, file.end());
    ASSERT_EQ(std::search(found + 1, file.end(), pattern, pattern + size), file.end()) << "found twice";
    for (size_t i = 1; i + 1 < stored.size(); ++i) {
        stored[i].x = stored[i + 1].x;
        stored[i].y = stored[i + 1].y;
    }
    std::memcpy(&*found, stored.data(), size);
    std::ofstream(so, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(file.data()), long(file.size()));
}

// The first update at which the gauge's picture is not what it was at the
// update before, playing the tape into `folder`.
int first_move(const std::string& tape, const std::string& folder, const std::string& name)
{
    TapePlayer player(std::make_unique<TapeReader>(tape), folder);
    Panel::PlacedGauge* g = player.panel().find(name);
    EXPECT_NE(g, nullptr);
    GaugeRenderer renderer(*g->gauge);
    player.play_update();
    renderer.refresh();
    while (player.play_update())
        if (renderer.refresh()) return player.updates();
    return -1;
}

}  // namespace

TEST(TapeDiff, AChangedNeedleTableShowsInThatGaugeOnlyFromTheUpdateTheNeedleMoves)
{
    const fs::path folder = orvane_test::fresh_folder("tape_diff");
    const std::string tape = record(folder);
    const std::string a = (folder / "a").string(), b = (folder / "b").string();
    fs::copy(ORVANE_GAUGES_DIR, a, fs::copy_options::recursive);
    fs::copy(ORVANE_GAUGES_DIR, b, fs::copy_options::recursive);
    change_airspeed_table(b + "/Orvane.so");

    const int moves = first_move(tape, a, "Airspeed");
    ASSERT_GT(moves, 1);
    const TapeComparison result = compare_builds(tape, a, b);
    ASSERT_EQ(result.divergences.size(), 1u);
    const GaugeDivergence& d = result.divergences[0];
    EXPECT_EQ(d.gauge, "Orvane!Airspeed");
    EXPECT_EQ(d.update, moves);
    EXPECT_NEAR(d.time, 1.0, 1.5 / 18);
    EXPECT_GT(d.pixels, 20);
    EXPECT_EQ(result.updates, 46);

    // The command line: the report, the picture, exit code 1; a build
    // compared with itself (from the same folder): exit code 0.
    const std::string out = (folder / "diff").string();
    auto r = orvane_test::run_gaugehost({"diff", tape, "--gauges", a, "--gauges", b, "--out", out});
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(r.output.find("Orvane!Airspeed: differs from update " + std::to_string(moves)),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("1 gauges differ"), std::string::npos) << r.output;
    const Image picture = read_png(out + "/Orvane_Airspeed.png");
    EXPECT_GT(picture.width, 3 * d.first.width);
    r = orvane_test::run_gaugehost({"diff", tape, "--gauges", a, "--gauges", a});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("no gauge's pictures differ over 46 host updates"), std::string::npos)
        << r.output;
}
