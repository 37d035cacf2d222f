// `serve --watch` end to end: a copy of the project with only the electric
// module built, its gear warning light served on the stand-in network
// address 127.0.0.2 while the watcher rebuilds the module on each save.
#include "host/web/hot_reload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>

#include "framework/vocabulary.h"
#include "host/panel/flight_tape.h"
#include "host/panel/session.h"
#include "tests/support/http_client.h"
#include "tests/support/support.h"
#include "tests/web/network_served.h"

namespace {

namespace fs = std::filesystem;
using gaugehost::web::BuildProblem;
using gaugehost::web::find_build_folder;
using gaugehost::web::read_build_failure;
using nlohmann::json;
using orvane_test::Connection;
using orvane_test::kListen;
using orvane_test::read_answer;

const char* const kGaugeFile = "electric/gear_warning_light.cpp";

// The project's sources in a temporary folder, with a build folder that has
// the electric module and its bitmaps and nothing else.
fs::path copy_of_the_project()
{
    const fs::path copy = orvane_test::fresh_folder("hot_reload_project");
    const fs::path source = ORVANE_SOURCE_DIR;
    for (const auto& e : fs::directory_iterator(source)) {
        const std::string name = e.path().filename().string();
        if (name == "build" || name == "docs" || name == "tests" || name[0] == '.') continue;
        fs::copy(e.path(), copy / name, fs::copy_options::recursive);
    }
    const fs::path build = copy / "build";
    auto run = [](const std::string& line) {
        auto r = orvane_test::run_command(line);
        EXPECT_EQ(r.exit_code, 0) << line << "\n" << r.output;
    };
    run("cmake -S " + copy.string() + " -B " + build.string() +
        " -DCMAKE_BUILD_TYPE=Debug -DORVANE_TESTS=OFF -DORVANE_WIN32=OFF");
    run("cmake --build " + build.string() + " --target Orvane_electric");
    fs::copy(fs::path(ORVANE_GAUGES_DIR) / "Orvane_electric", build / "gauges" / "Orvane_electric",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    return copy;
}

// An editor's save: the new text in a file beside it, renamed over it.
void save(const fs::path& file, const std::string& text)
{
    const fs::path temporary = file.parent_path() / ("." + file.filename().string() + ".swp");
    std::ofstream(temporary, std::ios::binary) << text;
    fs::rename(temporary, file);
}

std::string read_text(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Watched : orvane_test::NetworkServed {
    gaugehost::web::HotReload hot;

    Watched(const gaugehost::web::LoopOptions& options) : NetworkServed(options), hot(loop, options.gauges) {}

    orvane_test::Answer ask(const std::string& method, const std::string& path, const std::string& body = {})
    {
        Connection c(port, "127.0.0.1", kListen);
        c.send(orvane_test::request_text(host(), method, path, {}, body));
        return read_answer(c, 10);
    }
    json state() { return json::parse(ask("GET", "/api/state").body); }
    void command(const json& c) { ASSERT_EQ(ask("POST", "/api/command", c.dump()).status, 200) << c; }
    // The panel's picture as a page that connects now gets it: the patches
    // of the stream's first frame.
    std::string picture()
    {
        Connection c(port, "127.0.0.1", kListen);
        c.send(orvane_test::request_text(host(), "GET", "/api/frames"));
        const std::string text = c.read(10, "\n\n");
        const size_t at = text.find("\"patches\":");
        return at == std::string::npos ? "" : text.substr(at, text.find("\n\n", at) - at);
    }
    // The state's "reload" once `done` holds for it (or after a minute).
    json reload_when(const std::function<bool(const json&)>& done)
    {
        json reload;
        for (int i = 0; i < 600; ++i) {
            reload = state()["reload"];
            if (done(reload)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return reload;
    }
};

double token_value(const json& state, uint32_t token)
{
    for (const json& t : state["tokens"])
        if (t["token"] == token) return t["value"].get<double>();
    return -1;
}

// The gear warning light's source changed so that the lamp lights below 10
// percent of throttle instead of 33 (the source as it was when the text is
// not there).
std::string lit_below_10_percent(std::string source)
{
    const std::string threshold = "THROTTLE_WARNING_PERCENT = 33";
    const size_t at = source.find(threshold);
    if (at != std::string::npos) source.replace(at, threshold.size(), "THROTTLE_WARNING_PERCENT = 10");
    return source;
}

// Saves the gear warning light's source (by rename) with the lamp lit below
// 10 percent of throttle; `original` gets the source as it was.
void save_lamp_lit_below_10_percent(const fs::path& gauge, std::string& original)
{
    original = read_text(gauge);
    const std::string changed = lit_below_10_percent(original);
    ASSERT_NE(changed, original);
    save(gauge, changed);
}

// The gear warning light alone on a panel of the project's copy, paused,
// served from the copy's build.
const char* const kOneLampPanel =
    "[Window00]\ntitle=Main\nident=0\nposition=0,0\nsize=100,100\n"
    "gauge00=Orvane_electric!Gear_warning_light, 20, 20\n";

gaugehost::web::LoopOptions one_lamp(const fs::path& project)
{
    const fs::path panel = project / "one_lamp.cfg";
    std::ofstream(panel) << kOneLampPanel;
    gaugehost::web::LoopOptions options;
    options.panel = panel.string();
    options.gauges = (project / "build" / "gauges").string();
    options.paused = true;
    return options;
}

TEST(HotReload, ASavedGaugeIsRebuiltAndDrawnAnewAndABrokenOneLeavesTheLastGoodRunning)
{
    const fs::path project = copy_of_the_project();
    Watched s(one_lamp(project));
    ASSERT_EQ(s.state()["reload"]["reloads"], 0);

    // Gear up; the throttle at 50 percent leaves the lamp dark, at 20 it
    // lights (below 33).
    for (uint32_t leg : {TOKEN_LEFT_GEAR, TOKEN_RIGHT_GEAR, TOKEN_NOSE_GEAR})
        s.command({{"op", "set"}, {"token", leg}, {"value", 0}});
    s.command({{"op", "set"}, {"token", TOKEN_THROTTLE_LEVER}, {"value", 0.5}});
    s.command({{"op", "step"}});
    const std::string dark = s.picture();
    s.command({{"op", "set"}, {"token", TOKEN_THROTTLE_LEVER}, {"value", 0.2}});
    s.command({{"op", "step"}});
    const std::string lit = s.picture();
    ASSERT_NE(dark, lit);

    // The frame stream sends the reloaded gauge whole, unasked.
    Connection stream(s.port, "127.0.0.1", kListen);
    stream.send(orvane_test::request_text(s.host(), "GET", "/api/frames"));
    stream.read(10, "\n\n");  // the key frame

    // Saved by rename: the lamp now lights below 10 percent only. The
    // throttle set before the save stays at 20, so the new lamp is dark.
    const fs::path gauge = project / kGaugeFile;
    std::string original;
    ASSERT_NO_FATAL_FAILURE(save_lamp_lit_below_10_percent(gauge, original));
    const std::string changed = lit_below_10_percent(original);
    json reload = s.reload_when([](const json& r) { return r["reloads"] == 1 || !r["error"].is_null(); });
    ASSERT_EQ(reload["reloads"], 1) << reload.dump();
    EXPECT_EQ(reload["reloaded"], json::array({"Orvane_electric"}));
    EXPECT_TRUE(reload["error"].is_null());
    EXPECT_EQ(s.picture(), dark);
    EXPECT_DOUBLE_EQ(token_value(s.state(), TOKEN_THROTTLE_LEVER), 0.2);
    std::string frames;
    while (frames.find("\"w\":62,\"h\":62") == std::string::npos) {
        const std::string more = stream.take(10);
        if (more.empty()) break;
        frames += more;
    }
    EXPECT_NE(frames.find("{\"window\":0,\"x\":20,\"y\":20,\"w\":62,\"h\":62"), std::string::npos)
        << "no patch of the whole gauge in the stream";

    // A syntax error on line L: shown with its file and line; the module
    // built before it still draws (5 percent lights it, below 10).
    const int line = int(std::count(changed.begin(), changed.end(), '\n')) + 1;
    save(gauge, changed + "int broken = ;\n");
    reload = s.reload_when([](const json& r) { return !r["error"].is_null(); });
    ASSERT_FALSE(reload["error"].is_null()) << reload.dump();
    EXPECT_EQ(reload["error"]["file"], kGaugeFile);
    EXPECT_EQ(reload["error"]["line"], line);
    EXPECT_NE(reload["error"]["message"].get<std::string>().find("expected"), std::string::npos);
    EXPECT_EQ(reload["reloads"], 1);
    s.command({{"op", "set"}, {"token", TOKEN_THROTTLE_LEVER}, {"value", 0.05}});
    s.command({{"op", "step"}});
    EXPECT_EQ(s.picture(), lit);

    // The next good build clears it.
    save(gauge, original);
    reload = s.reload_when([](const json& r) { return r["error"].is_null(); });
    EXPECT_TRUE(reload["error"].is_null()) << reload.dump();
    EXPECT_EQ(reload["reloads"], 2);
    fs::remove_all(project);
}

TEST(HotReload, TheFirstErrorOfABuildIsFoundWithItsFileAndLine)
{
    const fs::path source = "/src/orvane";
    struct Case {
        const char* what;
        std::string output;
        std::string file;
        int line;
        std::string message;
    } cases[] = {
        {"compiler error after warnings and make's lines",
         "[ 50%] Building CXX object\n/src/orvane/flight/clock.cpp:9:3: warning: unused [-Wunused]\n"
         "/src/orvane/flight/clock.cpp:12:17: error: expected ';' before '}' token\n"
         "/src/orvane/flight/clock.cpp:30:1: error: second\ngmake[2]: *** Error 1\n",
         "flight/clock.cpp", 12, "expected ';' before '}' token"},
        {"a missing header, no column",
         "/src/orvane/engine/rpm.cpp:3: fatal error: nothere.h: No such file\n", "engine/rpm.cpp", 3,
         "nothere.h: No such file"},
        {"a file outside the sources keeps its path", "/usr/include/x.h:7:2: error: bad\n",
         "/usr/include/x.h", 7, "bad"},
        {"a link error names no line",
         "ld: rpm.o: undefined reference to `f'\ncollect2: error: ld returned 1\n", "", 0,
         "collect2: error: ld returned 1"},
        {"nothing to go by", "killed\n", "", 0, "the build failed"},
    };
    for (const Case& c : cases) {
        const BuildProblem p = read_build_failure(c.output, source);
        EXPECT_EQ(p.file, c.file) << c.what;
        EXPECT_EQ(p.line, c.line) << c.what;
        EXPECT_EQ(p.message, c.message) << c.what;
        EXPECT_EQ(p.output, c.output) << c.what;
    }
}

TEST(HotReload, AGaugesFolderOutsideABuildFolderIsRefusedAtStart)
{
    const fs::path folder = orvane_test::fresh_folder("hot_reload_no_build");
    fs::create_directories(folder / "gauges");
    fs::create_directories(folder / "elsewhere");
    std::ofstream(folder / "elsewhere" / "CMakeCache.txt") << "CMAKE_HOME_DIRECTORY:INTERNAL=/nowhere\n";
    fs::create_directories(folder / "elsewhere" / "gauges");
    for (const fs::path& gauges : {folder / "gauges", folder / "none", folder / "elsewhere" / "gauges"})
        EXPECT_THROW(find_build_folder(gauges.string()), std::invalid_argument) << gauges;
    EXPECT_EQ(find_build_folder(ORVANE_GAUGES_DIR).source, fs::canonical(ORVANE_SOURCE_DIR));

    const auto r = orvane_test::run_gaugehost(
        {"serve", "--watch", "--gauges", (folder / "gauges").string(), "--listen", kListen, "--port", "0"});
    EXPECT_EQ(r.exit_code, 2) << r.output;
    EXPECT_NE(r.output.find("is not the gauges folder of a build folder"), std::string::npos) << r.output;
    fs::remove_all(folder);
}

}  // namespace

// A tape played with --watch: the saved gauge's new build plays the tape
// again up to where it was, so the page shows what the new build draws at
// that moment of the flight; the old source back gives the old picture.
TEST(HotReload, ATapePlayingIsPlayedAgainByTheRebuiltGaugeUpToWhereItWas)
{
    const fs::path project = copy_of_the_project();
    const std::string gauges = (project / "build" / "gauges").string();
    const std::string tape = (project / "lamp.tape").string();
    {
        // The gear up and the throttle at 20 percent: the lamp lights
        // (below 33).
        gaugehost::PanelConfig config = gaugehost::parse_panel_config(kOneLampPanel, "one_lamp.cfg");
        gaugehost::TapeWriter writer(tape, config);
        {
            gaugehost::Session session(config, gauges, nullptr, &writer);
            for (uint32_t leg : {TOKEN_LEFT_GEAR, TOKEN_RIGHT_GEAR, TOKEN_NOSE_GEAR})
                session.aircraft().set(leg, 0);
            session.aircraft().set(TOKEN_THROTTLE_LEVER, 0.2);
            session.run_until(2);
        }
        writer.finish();
    }
    gaugehost::web::LoopOptions options;
    options.replay = tape;
    options.gauges = gauges;
    options.paused = true;
    Watched s(options);
    s.command({{"op", "replay"}, {"seek", 1.5}});
    const std::string lit = s.picture();

    const fs::path gauge = project / kGaugeFile;
    std::string original;
    ASSERT_NO_FATAL_FAILURE(save_lamp_lit_below_10_percent(gauge, original));
    json reload = s.reload_when([](const json& r) { return r["reloads"] == 1 || !r["error"].is_null(); });
    ASSERT_EQ(reload["reloads"], 1) << reload.dump();
    EXPECT_TRUE(reload["error"].is_null()) << reload.dump();
    const json replay = s.state()["replay"];
    EXPECT_NEAR(replay["time"].get<double>(), 1.5, 1.0 / 36);
    EXPECT_FALSE(replay["playing"].get<bool>());
    const std::string dark = s.picture();
    EXPECT_NE(dark, lit) << "the new build leaves the lamp dark at 20 percent";

    save(gauge, original);
    reload = s.reload_when([](const json& r) { return r["reloads"] == 2 || !r["error"].is_null(); });
    ASSERT_EQ(reload["reloads"], 2) << reload.dump();
    EXPECT_EQ(s.picture(), lit);
    fs::remove_all(project);
}

// The panel file saved: its panel takes the place of the running one, with
// the aircraft as it was; a panel file that does not load is shown with its
// line, and the old panel flies on.
TEST(HotReload, ASavedPanelFileTakesThePlaceOfThePanelAndABrokenOneIsShownWithItsLine)
{
    const fs::path project = copy_of_the_project();
    const gaugehost::web::LoopOptions options = one_lamp(project);
    const fs::path panel = options.panel;
    const std::string lamp_at = "gauge00=Orvane_electric!Gear_warning_light, ";
    const std::string window = "[Window00]\ntitle=Main\nident=0\nposition=0,0\nsize=100,100\n";
    Watched s(options);
    s.command({{"op", "set"}, {"token", TOKEN_THROTTLE_LEVER}, {"value", 0.2}});
    auto lamp_x = [&] {
        return json::parse(s.ask("GET", "/api/layout").body)["windows"][0]["gauges"][0]["x"].get<int>();
    };
    ASSERT_EQ(lamp_x(), 20);

    save(panel, window + lamp_at + "40, 30\n");
    json reload =
        s.reload_when([](const json& r) { return r.value("panel", 0) == 1 || !r["error"].is_null(); });
    ASSERT_EQ(reload.value("panel", 0), 1) << reload.dump();
    EXPECT_EQ(reload["reloaded"], json::array({"one_lamp.cfg"}));
    EXPECT_EQ(lamp_x(), 40);
    EXPECT_DOUBLE_EQ(token_value(s.state(), TOKEN_THROTTLE_LEVER), 0.2);

    // Line 7 names a gauge the module lacks.
    save(panel, window + lamp_at + "40, 30\ngauge01=Orvane_electric!Nothing, 0, 0\n");
    reload = s.reload_when([](const json& r) { return !r["error"].is_null(); });
    ASSERT_FALSE(reload["error"].is_null()) << reload.dump();
    EXPECT_EQ(reload["error"]["file"], panel.string());
    EXPECT_EQ(reload["error"]["line"], 7);
    EXPECT_NE(reload["error"]["message"].get<std::string>().find("no gauge 'Nothing'"), std::string::npos)
        << reload.dump();
    EXPECT_EQ(reload.value("panel", 0), 1);
    EXPECT_EQ(lamp_x(), 40);
    s.command({{"op", "step"}});
    fs::remove_all(project);
}

// A bitmap painted anew and saved into the module's bitmap folder: read
// again and drawn, with no build; the old one saved back gives the old
// picture.
TEST(HotReload, ABitmapSavedInTheGaugesFolderIsDrawnWithoutABuild)
{
    const fs::path project = copy_of_the_project();
    Watched s(one_lamp(project));
    const std::string before = s.picture();

    // Every bitmap of the module with its pixels inverted (the header kept).
    std::vector<std::pair<fs::path, std::string>> originals;
    for (const auto& e : fs::directory_iterator(project / "build" / "gauges" / "Orvane_electric"))
        if (e.path().extension() == ".bmp") originals.push_back({e.path(), read_text(e.path())});
    ASSERT_FALSE(originals.empty());
    for (const auto& [file, bytes] : originals) {
        std::string painted = bytes;
        const uint32_t pixels = uint8_t(bytes[10]) | uint8_t(bytes[11]) << 8 | uint8_t(bytes[12]) << 16;
        for (size_t i = pixels; i < painted.size(); ++i) painted[i] = char(~painted[i]);
        save(file, painted);
    }
    json reload = s.reload_when([](const json& r) { return r["reloads"] == 1 || !r["error"].is_null(); });
    ASSERT_EQ(reload["reloads"], 1) << reload.dump();
    EXPECT_EQ(reload["builds"], 0) << "nothing was built";
    EXPECT_EQ(reload["reloaded"], json::array({"Orvane_electric bitmaps"}));
    const std::string painted = s.picture();
    EXPECT_NE(painted, before);

    for (const auto& [file, bytes] : originals) save(file, bytes);
    reload = s.reload_when([](const json& r) { return r["reloads"] == 2 || !r["error"].is_null(); });
    ASSERT_EQ(reload["reloads"], 2) << reload.dump();
    EXPECT_EQ(s.picture(), before);
    fs::remove_all(project);
}

// A module rebuilt is put in place as on a panel reload: the old gauge
// killed and the old module let go (deinit), then the new one started
// (init) and its gauge installed and initialised.
TEST(HotReload, AReloadedModuleGoesAndComesInThePanelReloadsOrder)
{
    const fs::path folder = orvane_test::fresh_folder("lifecycle");
    const fs::path module = folder / "Lifecycle.so";
    fs::copy_file(fs::path(ORVANE_WEB_FIXTURES_DIR) / "Lifecycle.so", module);
    std::ofstream(folder / "lamp.cfg") << "[Window00]\ntitle=Main\nident=0\nposition=0,0\nsize=40,40\n"
                                          "gauge00=Lifecycle!Lamp, 0, 0\n";
    gaugehost::web::LoopOptions options;
    options.panel = (folder / "lamp.cfg").string();
    options.gauges = folder.string();
    options.paused = true;
    gaugehost::web::PanelLoop loop(options);
    auto ids = [&] {
        std::vector<std::string> seen;
        const json state = loop.state();
        for (const json& e : state["events"]) seen.push_back(e["id"].get<std::string>());
        return seen;
    };
    EXPECT_EQ(ids(), std::vector<std::string>({"0x7F001"})) << "loaded: init";
    loop.hot_reload({});

    // The same module built again: a new file in its place.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    fs::copy_file(fs::path(ORVANE_WEB_FIXTURES_DIR) / "Lifecycle.so", module,
                  fs::copy_options::overwrite_existing);
    const json answer = loop.hot_reload({true, std::nullopt});
    EXPECT_EQ(answer["reloaded"], json::array({"Lifecycle"}));
    EXPECT_EQ(ids(),
              std::vector<std::string>({"0x7F001", "0x7F005", "0x7F002", "0x7F001", "0x7F003", "0x7F004"}))
        << "kill, deinit, init, install, initialise";
    fs::remove_all(folder);
}

// A bitmap saved that is no bitmap at all: shown in the page as a problem
// with the file, and the gauges keep drawing the bitmaps they had.
TEST(HotReload, ABitmapThatCannotBeReadIsShownAndTheOldPicturesStay)
{
    const fs::path project = copy_of_the_project();
    Watched s(one_lamp(project));
    const std::string before = s.picture();

    std::vector<std::pair<fs::path, std::string>> originals;
    for (const auto& e : fs::directory_iterator(project / "build" / "gauges" / "Orvane_electric"))
        if (e.path().extension() == ".bmp") originals.push_back({e.path(), read_text(e.path())});
    for (const auto& [file, bytes] : originals) save(file, "BM not a bitmap");
    json reload = s.reload_when([](const json& r) { return !r["error"].is_null(); });
    ASSERT_FALSE(reload["error"].is_null()) << reload.dump();
    EXPECT_NE(reload["error"]["message"].get<std::string>().find(".bmp"), std::string::npos) << reload.dump();
    EXPECT_EQ(reload["reloads"], 0);
    s.command({{"op", "step"}});
    EXPECT_EQ(s.picture(), before);

    for (const auto& [file, bytes] : originals) save(file, bytes);
    reload = s.reload_when([](const json& r) { return r["error"].is_null(); });
    EXPECT_TRUE(reload["error"].is_null()) << reload.dump();
    EXPECT_EQ(s.picture(), before);
    fs::remove_all(project);
}
