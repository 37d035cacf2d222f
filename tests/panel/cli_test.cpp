// `gaugehost run` and `gaugehost render --panel` from the outside: bad panel
// files, scenarios and arguments give a clear message and a non-zero exit;
// the run's animated picture and frames.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "host/render/gif_writer.h"
#include "host/render/renderer.h"
#include "tests/support/gif_reader.h"
#include "tests/support/support.h"

using orvane_test::run_gaugehost;

namespace {

// Each test case runs in a process of its own, in parallel with the others:
// each writes its files into a folder of its own.
std::filesystem::path temp_folder()
{
    return std::filesystem::temp_directory_path() / ("orvane_panel_cli_" + std::to_string(getpid()));
}

std::string write_temp(const std::string& name, const std::string& text)
{
    auto dir = temp_folder();
    std::filesystem::create_directories(dir);
    auto path = (dir / name).string();
    std::ofstream(path) << text;
    return path;
}

struct CliCase {
    std::vector<std::string> args;  // "@panel", "@scenario" and "@big" stand for the files below
    int exit_code;
    std::string message;  // must appear in the output ("@panel" replaced too)
};

class PanelCli : public ::testing::TestWithParam<CliCase> {};

TEST_P(PanelCli, RejectsBadInput)
{
    std::string panel = write_temp("bad.cfg",
                                   "[Window00]\ntitle=Main\nident=0\nposition=0,0\nsize=100,100\n"
                                   "gauge00=Orvane!Airspeed 10 10\n");
    std::string scenario = write_temp("bad.txt", "wait 1\nclick Airspeed\n");
    // Two megabytes of zeros: more than any panel or scenario may be.
    std::string big = write_temp("big.cfg", std::string(2 << 20, '\0'));
    std::string out = (temp_folder() / "out").string();
    CliCase c = GetParam();
    for (auto& a : c.args) {
        if (a == "@panel") a = panel;
        if (a == "@scenario") a = scenario;
        if (a == "@out") a = out;
        if (a == "@big") a = big;
    }
    auto replace = [&](std::string s) {
        size_t at = s.find("@panel");
        if (at != std::string::npos) s.replace(at, 6, panel);
        at = s.find("@scenario");
        if (at != std::string::npos) s.replace(at, 9, scenario);
        at = s.find("@big");
        if (at != std::string::npos) s.replace(at, 4, big);
        return s;
    };
    auto r = run_gaugehost(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.output;
    EXPECT_NE(r.output.find(replace(c.message)), std::string::npos) << r.output;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PanelCli,
    ::testing::Values(
        CliCase{{"run", "--panel", "@panel", "--out", "@out"},
                1,
                "gaugehost run: @panel:6: gauge00 must read Module!Gauge, x, y[, width] (got "
                "'Orvane!Airspeed 10 10')"},
        CliCase{{"render", "--panel", "@panel", "--out", "@out/x.png"},
                1,
                "gaugehost render: @panel:6: gauge00 must"},
        CliCase{{"run", "--panel", "/nonexistent.cfg", "--out", "@out"},
                1,
                "/nonexistent.cfg: cannot read the panel file"},
        // Files are read through a size limit: a device or a huge file is
        // refused at once, not read until memory runs out.
        CliCase{{"render", "--panel", "/dev/zero", "--out", "@out/x.png"},
                1,
                "/dev/zero: cannot read the panel file (not a regular file"},
        CliCase{{"run", "--scenario", "/dev/zero", "--out", "@out"},
                1,
                "/dev/zero: cannot read the scenario file (not a regular file"},
        CliCase{{"render", "--panel", "@big", "--out", "@out/x.png"},
                1,
                "@big: the panel file is too large (at most 1048576 bytes)"},
        CliCase{{"run", "--scenario", "@big", "--out", "@out"},
                1,
                "@big: the scenario file is too large (at most 1048576 bytes)"},
        CliCase{{"run", "--scenario", "@scenario", "--out", "@out"},
                1,
                "@scenario:2: expected 'click GAUGE X,Y'"},
        CliCase{{"run", "--fps", "0", "--out", "@out"}, 2, "--fps '0': expected a number"},
        CliCase{{"run", "--fps", "many", "--out", "@out"}, 2, "--fps 'many'"},
        CliCase{{"run", "--gif-width", "-5", "--out", "@out"}, 2, "--gif-width '-5'"},
        CliCase{{"run", "--gif-width", "4097", "--out", "@out"}, 2, "--gif-width '4097'"},
        CliCase{{"run", "--frames", "--gif-width"}, 2, "--gif-width needs a value"},
        CliCase{{"run", "--seconds", "-1", "--out", "@out"}, 2, "--seconds '-1'"},
        CliCase{{"run", "--seconds"}, 2, "--seconds needs a value"},
        CliCase{{"run", "--frobnicate", "1"}, 2, "unexpected argument '--frobnicate'"},
        CliCase{{"run"}, 2, "missing --out DIR"},
        CliCase{{"render", "--panel", "@panel"}, 2, "missing --out FILE.png"},
        CliCase{{"render", "--panel", "@panel", "--window", "x", "--out", "a.png"}, 2, "--window 'x'"},
        CliCase{{"render", "--panel", "@panel", "--time", "nan", "--out", "a.png"}, 2, "--time 'nan'"},
        CliCase{
            {"run", "--gauges", "/nonexistent", "--out", "@out"}, 1, "/nonexistent: no such gauges folder"}));

// Each gauge within its limits, the whole panel beyond what the host spends
// on one: refused before anything is drawn.
TEST(PanelCli, APanelOfHugeGaugesIsRefusedAsAWhole)
{
    std::string panel = "[Window00]\ntitle=Main\nident=0\nposition=0,0\nsize=2000,2000\n";
    for (int i = 10; i < 50; ++i) panel += "gauge" + std::to_string(i) + "=Orvane!Attitude, 0, 0, 2000\n";
    std::string path = write_temp("huge.cfg", panel);
    auto r = run_gaugehost({"render", "--panel", path, "--out", (temp_folder() / "huge.png").string()});
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(r.output.find("the panel's gauges come to more than 33554432 pixels"), std::string::npos)
        << r.output;
}

TEST(PanelCli, HelpDescribesTheCommands)
{
    auto r = run_gaugehost({"run", "--help"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.output.find("usage: gaugehost run"), std::string::npos);
    r = run_gaugehost({"render", "--panel", "x", "--help"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.output.find("usage: gaugehost render --panel FILE"), std::string::npos);
}

}  // namespace

namespace {

TEST(PanelCli, RunWritesFramesAndRenderDrawsPanelAndWindow)
{
    namespace fs = std::filesystem;
    std::string panel =
        write_temp("small.cfg",
                   "[Window00]\ntitle=Main\nident=0\nposition=0,0\nsize=320,300\n"
                   "gauge00=Orvane!Airspeed, 10, 10, 200\n"
                   "[Window01]\ntitle=Second\nident=7\nposition=320,0\nsize=150,120\nvisible=0\n"
                   "gauge00=Orvane!Airspeed, 5, 5, 100\n");
    std::string scenario = write_temp("small.txt", "set 61 120\nwait 0.5\nwindow 7 open\nwait 0.5\n");
    fs::path out = temp_folder() / "frames";
    fs::remove_all(out);
    auto r = run_gaugehost({"run", "--panel", panel, "--scenario", scenario, "--seconds", "1", "--fps", "2",
                            "--gif-width", "0", "--frames", "--out", out.string()});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("3 frames of 470x300 over 1.00 s"), std::string::npos) << r.output;
    for (const char* f : {"frame_00000.png", "frame_00001.png", "frame_00002.png"}) {
        gaugehost::Image frame = gaugehost::read_png((out / f).string());
        EXPECT_EQ(frame.width, 470);
        EXPECT_EQ(frame.height, 300);
    }
    EXPECT_FALSE(fs::exists(out / "frame_00003.png"));
    EXPECT_FALSE(fs::exists(out / "panel.gif"));
    // The second window opens half-way: the first frame shows bare
    // background there, the last one the window's colour.
    gaugehost::Image first = gaugehost::read_png((out / "frame_00000.png").string());
    gaugehost::Image last = gaugehost::read_png((out / "frame_00002.png").string());
    EXPECT_NE(first.at(460, 110), last.at(460, 110));

    std::string png = (out / "window.png").string();
    r = run_gaugehost({"render", "--panel", panel, "--window", "7", "--time", "0.5", "--out", png});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("window 7 (Second) drawn 150x120 at 0.50 s"), std::string::npos) << r.output;
    EXPECT_EQ(gaugehost::read_png(png).width, 150);
    r = run_gaugehost({"render", "--panel", panel, "--window", "8", "--out", png});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.output.find("the panel has no window with ident 8"), std::string::npos) << r.output;
}

}  // namespace

namespace {

struct GifRunCase {
    const char* name;
    std::vector<std::string> options;
    int width, height;       // the animated picture's size
    std::vector<int> shown;  // the run's frames the GIF shows, in order
    int delay_cs;
    bool frames;  // full-size PNG frames written
};

void PrintTo(const GifRunCase& c, std::ostream* os)
{
    *os << c.name;
}

class RunGif : public ::testing::TestWithParam<GifRunCase> {};

// The panel (470x300) with a window that opens half-way: the GIF, scaled to
// --gif-width, shows at most 3 frames a second, each close to the scaled
// full-size frame; PNG frames come only with --frames.
TEST_P(RunGif, WritesTheScaledAnimationAndFramesOnlyWhenAsked)
{
    namespace fs = std::filesystem;
    const GifRunCase c = GetParam();
    std::string panel =
        write_temp("gif.cfg",
                   "[Window00]\ntitle=Main\nident=0\nposition=0,0\nsize=320,300\n"
                   "gauge00=Orvane!Airspeed, 10, 10, 200\n"
                   "[Window01]\ntitle=Second\nident=7\nposition=320,0\nsize=150,120\nvisible=0\n"
                   "gauge00=Orvane!Airspeed, 5, 5, 100\n");
    std::string scenario = write_temp("gif.txt", "set 61 120\nwait 0.5\nwindow 7 open\nwait 0.5\n");
    fs::path out = temp_folder() / c.name;
    fs::remove_all(out);
    // A frame of an earlier run is not left to pass for this one's.
    fs::create_directories(out);
    std::ofstream(out / "frame_00099.png") << "old";
    std::vector<std::string> args = {"run", "--panel", panel, "--scenario", scenario, "--seconds", "1"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"--frames", "--out", out.string()});
    if (!c.frames) args.erase(args.end() - 3);
    auto r = run_gaugehost(args);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const std::string gif = (out / "panel.gif").string();
    EXPECT_NE(r.output.find("animated picture (" + std::to_string(c.shown.size()) + " frames): " + gif),
              std::string::npos)
        << r.output;

    size_t pngs = 0;
    for (const auto& e : fs::directory_iterator(out)) pngs += e.path().extension() == ".png";
    const int run_frames = c.shown.back() + 1;  // the last frame of the run is shown
    EXPECT_EQ(int(pngs), c.frames ? run_frames : 0);
    EXPECT_FALSE(fs::exists(out / "gif_frames"));

    const orvane_test::DecodedGif decoded = orvane_test::decode_gif(gif);
    EXPECT_EQ(decoded.width, c.width);
    EXPECT_EQ(decoded.height, c.height);
    EXPECT_TRUE(decoded.loops_forever);
    ASSERT_EQ(decoded.frames.size(), c.shown.size());
    for (const auto& f : decoded.frames) EXPECT_EQ(f.delay_cs, c.delay_cs);
    // The window's corner: bare background in the first frame, the window in the last.
    const int x = c.width * 460 / 470, y = c.height * 110 / 300;
    EXPECT_NE(decoded.frames.front().shown.at(x, y), decoded.frames.back().shown.at(x, y));
    if (!c.frames) return;
    for (size_t k = 0; k < c.shown.size(); ++k) {
        const gaugehost::Image full =
            gaugehost::read_png((out / ("frame_0000" + std::to_string(c.shown[k]) + ".png")).string());
        EXPECT_LE(orvane_test::max_squared_error(decoded.frames[k].shown,
                                                 gaugehost::scale_image(full, c.width, c.height)),
                  gaugehost::GifWriter::kMaxSquaredError)
            << "frame " << c.shown[k];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, RunGif,
    ::testing::Values(
        GifRunCase{"Default", {"--fps", "2"}, 480, 306, {0, 1, 2}, 50, false},
        GifRunCase{"EveryOtherFrame", {"--fps", "6", "--gif-width", "235"}, 235, 150, {0, 2, 4, 6}, 33, true},
        GifRunCase{"EveryThird", {"--fps", "9", "--gif-width", "94"}, 94, 60, {0, 3, 6, 9}, 33, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A GIF that cannot take its place fails the run with the file named, and
// leaves no half-written file behind.
TEST(RunGif, AGifThatCannotBeWrittenFailsTheRun)
{
    namespace fs = std::filesystem;
    fs::path out = temp_folder() / "blocked";
    fs::remove_all(out);
    fs::create_directories(out / "panel.gif" / "inside");
    auto r = run_gaugehost({"run", "--seconds", "0.5", "--fps", "2", "--out", out.string()});
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(r.output.find((out / "panel.gif").string() + ": cannot write file"), std::string::npos)
        << r.output;
    size_t entries = 0;
    for (const auto& e : fs::directory_iterator(out)) entries += e.path().filename() != "panel.gif";
    EXPECT_EQ(entries, 0u);
}

}  // namespace
