// `gaugehost render` end to end: the PNG it writes and its errors.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/render/renderer.h"
#include "render_support.h"
#include "tests/support/support.h"

namespace {

TEST(RenderCommand, WritesThePictureTheRendererDraws)
{
    std::string out = std::string(ORVANE_BINARY_DIR) + "/render_cli_dial.png";
    // Removing any file left by an earlier run means only this run's output can be read back
    // below.
    std::filesystem::remove(out);
    auto r = orvane_test::run_gaugehost({"render", "RenderFixture", "Dial", "--token", "2001=13", "--width",
                                         "96", "--out", out, "--gauges", render_test::fixtures_folder()});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    gaugehost::Image written = gaugehost::read_png(out);
    gaugehost::Image expected = render_test::draw("Dial", {"--token", "2001=13", "--width", "96"});
    EXPECT_EQ(written.width, 96);
    // The saved PNG must match, pixel for pixel, what the renderer draws in-process from the same
    // token and width.
    EXPECT_TRUE(written.pixels == expected.pixels);
    std::filesystem::remove(out);
}

// Each case holds the arguments that follow "render --gauges <fixtures>", the exit code expected,
// and a piece of text the output must contain.
struct BadCase {
    std::vector<std::string> args;
    int exit_code;
    const char* message;
};

class RenderCommandErrors : public ::testing::TestWithParam<BadCase> {};

TEST_P(RenderCommandErrors, ExplainAndFail)
{
    const BadCase& c = GetParam();
    std::vector<std::string> args = {"render", "--gauges", render_test::fixtures_folder()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = orvane_test::run_gaugehost(args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.output;
    // The message may appear anywhere in the combined output.
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
}

// In this table, bad or missing options expect exit code 2, while an unknown module or gauge, or
// an output path in a folder that does not exist, expects 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderCommandErrors,
    ::testing::Values(
        BadCase{{"RenderFixture", "Dial"}, 2, "missing --out"},
        BadCase{{"RenderFixture", "Dial", "--out"}, 2, "--out needs a file name"},
        BadCase{{"RenderFixture", "Dial", "--out", "x.png", "--width", "0"}, 2, "--width"},
        BadCase{{"RenderFixture", "Nope", "--out", "x.png"}, 1, "unknown gauge 'Nope'"},
        BadCase{{"NoModule", "Dial", "--out", "x.png"}, 1, "unknown module 'NoModule'"},
        BadCase{{"RenderFixture", "Dial", "--out", "/nonexistent-folder/x.png"}, 1, "cannot write"}));

}  // namespace
