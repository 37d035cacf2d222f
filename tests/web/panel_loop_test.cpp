// The server side of `gaugehost serve` in-process: the panel loop (hover,
// commands, frames, mouse acknowledgements) on a small panel of flight
// instruments, and the HTTP API's answers to bad requests.
#include "host/web/panel_loop.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "host/base/limits.h"
#include "host/dynamics/jsbsim_dynamics.h"
#include "host/model/aircraft.h"
#include "host/panel/panel_draw.h"
#include "host/panel/tape_player.h"
#include "host/render/renderer.h"
#include "host/web/http_server.h"
#include "tests/support/support.h"

namespace {

using gaugehost::web::LoopOptions;
using gaugehost::web::PanelLoop;
using nlohmann::json;

// Window 0 (open): the airspeed indicator and the climb indicator; window
// 10000 (closed): the compass.
const char* kPanel =
    "[Window00]\ntitle=Main\nident=0\nposition=0,0\nsize=460,240\ncolor=10,20,30\n"
    "gauge00=Orvane!Airspeed, 20, 20, 200\ngauge01=Orvane!Climb, 240, 20, 200\n"
    "[Window01]\ntitle=Engine\nident=10000\nposition=0,240\nsize=230,230\nvisible=0\ncolor=40,42,46\n"
    "gauge00=Orvane!Compass, 10, 10, 200\n";

std::string panel_file()
{
    std::string path =
        std::string(ORVANE_BINARY_DIR) + "/web_tests_panel_" + std::to_string(getpid()) + ".cfg";
    std::ofstream(path) << kPanel;
    return path;
}

LoopOptions options()
{
    LoopOptions o;
    o.panel = panel_file();
    o.gauges = ORVANE_GAUGES_DIR;
    return o;
}

gaugehost::Image decode_patch(const json& patch)
{
    static const std::string table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    uint32_t bits = 0;
    int n = 0;
    for (char c : patch.at("png").get<std::string>()) {
        size_t v = table.find(c);
        if (v == std::string::npos) continue;
        bits = bits << 6 | uint32_t(v);
        n += 6;
        if (n >= 8) {
            n -= 8;
            bytes += char(bits >> n & 0xFF);
        }
    }
    std::string path =
        std::string(ORVANE_BINARY_DIR) + "/web_tests_patch_" + std::to_string(getpid()) + ".png";
    std::ofstream(path, std::ios::binary) << bytes;
    return gaugehost::read_png(path);
}

// Frames until one satisfies `want` (or none comes for a second).
json frame_where(PanelLoop& loop, uint64_t& seq, const std::function<bool(const json&)>& want)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        std::vector<std::string> frames;
        EXPECT_TRUE(loop.frames_after(seq, frames, 1000));
        for (const std::string& f : frames) {
            json j = json::parse(f);
            if (want(j)) return j;
        }
    }
    return nullptr;
}

bool inside(const json& p, int x, int y, int w, int h)
{
    return p["x"].get<int>() >= x && p["y"].get<int>() >= y &&
           p["x"].get<int>() + p["w"].get<int>() <= x + w && p["y"].get<int>() + p["h"].get<int>() <= y + h;
}

const json& token(const json& state, uint32_t t)
{
    for (const json& e : state["tokens"])
        if (e["token"] == t) return e;
    throw std::runtime_error("no token " + std::to_string(t));
}

TEST(PanelLoop, HoverFindsGaugeTooltipAndRecords)
{
    PanelLoop loop(options());
    json h = loop.hover(120, 120);
    EXPECT_EQ(h["gauge"], "Orvane!Airspeed");
    EXPECT_EQ(h["window"], 0);
    EXPECT_DOUBLE_EQ(h["gx"].get<double>(), 100);
    EXPECT_EQ(h["cursor"], -1);
    EXPECT_EQ(h["tooltip"].get<std::string>().rfind("Airspeed Indicator (", 0), 0u) << h.dump();
    EXPECT_EQ(h["tip"]["text"], h["tooltip"]);
    EXPECT_EQ(h["tip"]["args"][0]["token"], 61);

    json bare = loop.hover(5, 5);  // the window, between gauges
    EXPECT_EQ(bare["window"], 0);
    EXPECT_FALSE(bare.contains("gauge"));
    EXPECT_EQ(bare["cursor"], -1);
    EXPECT_FALSE(loop.hover(100, 300).contains("window")) << "the closed window takes no mouse";
    EXPECT_FALSE(loop.hover(5000, -20).contains("window"));
}

TEST(PanelLoop, CommandsReachModelAndHost)
{
    PanelLoop loop(options());
    std::string before = loop.hover(120, 120)["tooltip"];
    loop.command({{"op", "set"}, {"token", 61}, {"value", 120}});
    json s = loop.state();
    EXPECT_EQ(token(s, 61)["value"], 120.0);
    EXPECT_TRUE(token(s, 61)["overridden"]);
    EXPECT_NE(loop.hover(120, 120)["tooltip"], before) << "the tooltip reads the hand-set airspeed";
    loop.command({{"op", "release"}, {"token", "61"}});
    EXPECT_FALSE(token(loop.state(), 61)["overridden"]);

    loop.command({{"op", "set"}, {"token", 422}, {"value", "i:3"}});
    EXPECT_TRUE(token(loop.state(), 422)["overridden"]);
    loop.command({{"op", "release_all"}});
    EXPECT_FALSE(token(loop.state(), 422)["overridden"]);

    loop.command({{"op", "fail"}, {"key", 6}});
    bool failed = false;
    s = loop.state();
    for (const json& f : s["failures"])
        if (f["key"] == 6) failed = f["failed"];
    EXPECT_TRUE(failed) << "failure key 6 (the airspeed indicator's) is listed as failed";
    loop.command({{"op", "repair"}, {"key", "0x6"}});
    s = loop.state();
    for (const json& f : s["failures"])
        if (f["key"] == 6) {
            EXPECT_FALSE(f["failed"]);
        }

    loop.command({{"op", "units"}, {"metric", true}});
    s = loop.state();
    EXPECT_TRUE(s["metric"]);
    EXPECT_EQ(token(s, 335)["value"], 2.0);

    loop.command({{"op", "key"}, {"id", "0x10380"}});
    s = loop.state();
    ASSERT_FALSE(s["events"].empty());
    EXPECT_EQ(s["events"].back()["id"], "0x10380");
    EXPECT_FALSE(s["messages"].empty()) << "the flight map request leaves a message for the pilot";

    loop.command({{"op", "pause"}});
    double t = loop.state()["time"];
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(loop.state()["time"], t) << "paused: host time stands still";
    loop.command({{"op", "step"}, {"ticks", 18}});
    EXPECT_NEAR(loop.state()["time"].get<double>(), t + 1.0, 1e-6);
    loop.command({{"op", "play"}});
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_GT(loop.state()["time"].get<double>(), t + 1.0);
}

// The shipped panel: every gauge's failure keys and every token the model
// answers come with their names for the workshop view.
TEST(PanelLoop, StateNamesTokensFailuresEventsAndTheStartChecklist)
{
    LoopOptions o;
    o.panel = std::string(ORVANE_SOURCE_DIR) + "/panels/orvane.cfg";
    o.gauges = ORVANE_GAUGES_DIR;
    PanelLoop loop(o);
    loop.command({{"op", "set"}, {"token", 152}, {"value", 30 * 1024}});
    loop.command({{"op", "key"}, {"id", "0x1018C"}, {"value", 1}});
    json s = loop.state();

    for (const json& t : s["tokens"]) {
        ASSERT_TRUE(t.contains("name") && t["name"].is_string()) << t.dump();
        EXPECT_FALSE(t["unit"].get<std::string>().empty()) << t.dump();
        EXPECT_TRUE(t["quantity"].is_number()) << t.dump();
    }
    EXPECT_EQ(token(s, 152)["name"], "manifold pressure");
    EXPECT_EQ(token(s, 152)["unit"], "inHg");
    EXPECT_DOUBLE_EQ(token(s, 152)["quantity"].get<double>(), 30.0);
    EXPECT_EQ(token(s, 422)["quantity"], 0.0) << "the fuel selector as its integer";

    ASSERT_GE(s["failures"].size(), 9u);
    for (const json& f : s["failures"]) EXPECT_TRUE(f["name"].is_string()) << f.dump();

    ASSERT_FALSE(s["events"].empty());
    EXPECT_EQ(s["events"].back()["name"], "starter engage");

    // Cold and dark, the starter asked for: the checklist says why nothing turns.
    EXPECT_TRUE(s["start"]["attempted"]);
    EXPECT_EQ(s["start"]["missing"], json({"battery switch on", "fuel selector on a tank",
                                           "mixture out of idle cut-off", "magnetos on"}));
}

TEST(PanelLoop, BadCommandsAreRefused)
{
    PanelLoop loop(options());
    const json bad[] = {
        json::array(),
        {{"op", 3}},
        {{"op", "fly"}},
        {{"op", "set"}, {"token", 61}},
        {{"op", "set"}, {"token", 61}, {"value", "fast"}},
        {{"op", "set"}, {"token", -1}, {"value", 1}},
        {{"op", "set"}, {"token", 422}, {"value", "i:99999999999"}},
        {{"op", "window"}, {"ident", 99}},
        {{"op", "window"}, {"ident", 0}, {"action", "slam"}},
        {{"op", "key"}},
        {{"op", "units"}, {"metric", "yes"}},
        {{"op", "step"}, {"ticks", 0}},
        {{"op", "refuel"}, {"tank", "left"}, {"gallons", 1e9}},
        {{"op", "scenario"}, {"text", "click Nowhere 1,1\n"}},
        {{"op", "scenario"}, {"text", "hover 1\n"}},
        // Fields of the wrong type are named, not left to the JSON library.
        {{"op", "window"}, {"ident", 0}, {"action", 3}},
        {{"op", "refuel"}, {"tank", 1}, {"gallons", 1}},
        {{"op", "refuel"}, {"tank", "left"}, {"gallons", "1"}},
        {{"op", "scenario"}, {"text", "wait 1\n"}, {"name", 5}},
    };
    for (const json& c : bad) EXPECT_THROW(loop.command(c), std::invalid_argument) << c.dump();
    // Still running and answering.
    EXPECT_EQ(loop.hover(120, 120)["gauge"], "Orvane!Airspeed");
}

TEST(PanelLoop, FramesCarryOnlyWhatChanged)
{
    PanelLoop loop(options());
    uint64_t seq = 0;
    json key = json::parse(loop.key_frame(seq));
    ASSERT_EQ(key["patches"].size(), 1u);
    const json& whole = key["patches"][0];
    EXPECT_EQ(whole["window"], 0);
    EXPECT_TRUE(inside(whole, 0, 0, 460, 240) && whole["w"] == 460 && whole["h"] == 240);
    gaugehost::Image picture = decode_patch(whole);
    ASSERT_EQ(picture.width, 460);
    EXPECT_EQ(picture.at(5, 5), (gaugehost::Rgba{10, 20, 30, 255})) << "the window's colour between gauges";
    EXPECT_NE(picture.at(120, 120), (gaugehost::Rgba{10, 20, 30, 255})) << "the airspeed indicator";
    bool closed_listed = false;
    for (const json& w : key["windows"])
        if (w["ident"] == 10000) closed_listed = !w["visible"].get<bool>();
    EXPECT_TRUE(closed_listed);

    // A new airspeed moves the needle: the frame redraws inside the
    // airspeed indicator only.
    loop.command({{"op", "set"}, {"token", 61}, {"value", 140}});
    json f = frame_where(loop, seq, [](const json& j) {
        for (const json& p : j["patches"])
            if (!inside(p, 240, 20, 200, 220)) return true;
        return false;
    });
    ASSERT_FALSE(f.is_null()) << "a frame shows the airspeed needle";
    for (const json& p : f["patches"]) EXPECT_TRUE(inside(p, 20, 20, 200, 205)) << p["x"] << "," << p["y"];

    // A window that opens comes whole.
    loop.command({{"op", "window"}, {"ident", 10000}, {"action", "open"}});
    f = frame_where(loop, seq, [](const json& j) { return j.contains("windows"); });
    ASSERT_FALSE(f.is_null());
    EXPECT_EQ(f["windows"][0]["ident"], 10000);
    EXPECT_TRUE(f["windows"][0]["visible"]);
    bool whole_window = false;
    for (const json& p : f["patches"])
        whole_window |=
            p["window"] == 10000 && p["x"] == 0 && p["y"] == 240 && p["w"] == 230 && p["h"] == 230;
    EXPECT_TRUE(whole_window);
}

// The panel and the state as a page has them after the frames it drew.
struct PageView {
    gaugehost::Image panel{460, 470};
    json state = json::object();
    std::map<int, bool> windows;
    size_t events = 0;
    uint64_t ack = 0;

    void draw(const std::string& text)
    {
        const json f = json::parse(text);
        for (const json& p : f["patches"]) {
            const gaugehost::Image part = decode_patch(p);
            for (int y = 0; y < part.height; ++y)
                for (int x = 0; x < part.width; ++x)
                    panel.at(p["x"].get<int>() + x, p["y"].get<int>() + y) = part.at(x, y);
        }
        if (f.contains("state")) {
            if (f.value("key", false)) state = json::object();
            for (const auto& [entry, value] : f["state"].items()) state[entry] = value;
        }
        for (const json& w : f.value("windows", json::array())) windows[w["ident"]] = w["visible"];
        events += f.value("events", json::array()).size();
        if (f.contains("acks")) ack = std::max(ack, f["acks"].value("page", uint64_t(0)));
    }
};

// A screen that fell behind gets one frame for all it missed, and is left
// with the very pictures, windows, state and acknowledgements that drawing
// every frame would have left it with.
TEST(PanelLoop, AScreenThatFellBehindSkipsToThePresentAsEveryFrameWouldLeaveIt)
{
    PanelLoop loop(options());
    uint64_t seq = 0;
    const std::string key = loop.key_frame(seq);
    PageView every, caught_up;
    every.draw(key);
    caught_up.draw(key);
    // Needles move, a window opens, the pilot clicks, the state changes.
    loop.command({{"op", "set"}, {"token", 61}, {"value", 140}});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    loop.command({{"op", "set"}, {"token", 61}, {"value", 90}});
    loop.command({{"op", "window"}, {"ident", 10000}, {"action", "open"}});
    loop.mouse("down", 120, 120, 1, "page");
    loop.mouse("up", 120, 120, 2, "page");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    loop.command({{"op", "set"}, {"token", 61}, {"value", 200}});
    loop.command({{"op", "pause"}});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the last frames out

    uint64_t each_seq = seq, caught_up_seq = seq;
    std::vector<std::string> frames;
    ASSERT_TRUE(loop.frames_after(each_seq, frames, 1000));
    ASSERT_GT(frames.size(), 4u);
    size_t bytes = 0;
    for (const std::string& f : frames) {
        every.draw(f);
        bytes += f.size();
    }
    const std::string one = loop.catch_up(caught_up_seq);
    caught_up.draw(one);
    EXPECT_EQ(caught_up_seq, each_seq) << "at the newest frame";
    EXPECT_LT(one.size(), bytes) << "one frame instead of " << frames.size();
    EXPECT_FALSE(json::parse(one).value("key", false)) << "not a whole key frame";
    EXPECT_TRUE(every.panel.pixels == caught_up.panel.pixels) << "the same pictures";
    EXPECT_EQ(caught_up.state, every.state);
    EXPECT_EQ(caught_up.windows, every.windows);
    EXPECT_TRUE(caught_up.windows[10000]) << "the opened window";
    EXPECT_EQ(caught_up.events, every.events);
    EXPECT_EQ(caught_up.ack, 2u);

    // Nothing missed: nothing to send.
    EXPECT_EQ(loop.catch_up(caught_up_seq), "");
    EXPECT_EQ(caught_up_seq, each_seq);
}

TEST(PanelLoop, MouseActionsAreAcknowledged)
{
    PanelLoop loop(options());
    uint64_t seq = 0;
    loop.key_frame(seq);
    loop.mouse("down", 120, 120, 7);
    loop.mouse("move", 130, 120, 8);
    loop.mouse("up", 130, 120, 9);
    json f = frame_where(loop, seq,
                         [](const json& j) { return j.contains("acks") && j["acks"].value("", 0) >= 9; });
    ASSERT_FALSE(f.is_null());
    EXPECT_EQ(f["acks"][""], 9);
}

TEST(PanelLoop, MouseActionsOfAPageAreHandledInIdOrder)
{
    PanelLoop loop(options());
    uint64_t seq = 0;
    loop.key_frame(seq);
    // The release overtook the press on the way: nothing is handled until
    // the press is there, then both in order.
    loop.mouse("up", 120, 120, 2, "page");
    loop.mouse("move", 121, 120, 3, "page");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::vector<std::string> frames;
    loop.frames_after(seq, frames, 10);
    for (const std::string& f : frames)
        EXPECT_FALSE(json::parse(f).contains("acks")) << "nothing handled out of order";
    loop.mouse("down", 120, 120, 1, "page");
    json f = frame_where(loop, seq, [](const json& j) { return j.contains("acks"); });
    ASSERT_FALSE(f.is_null());
    EXPECT_EQ(f["acks"], json({{"page", 3}}));

    // A lost action is given up after a while; the ones behind it go on.
    auto sent = std::chrono::steady_clock::now();
    loop.mouse("up", 120, 120, 5, "page");
    f = frame_where(loop, seq, [](const json& j) { return j.contains("acks"); });
    ASSERT_FALSE(f.is_null());
    EXPECT_EQ(f["acks"], json({{"page", 5}}));
    EXPECT_GE(std::chrono::steady_clock::now() - sent,
              std::chrono::duration<double>(PanelLoop::kMouseGapSeconds));

    // Another page counts on its own.
    loop.mouse("down", 120, 120, 1, "other");
    loop.mouse("up", 120, 120, 2, "other");
    f = frame_where(loop, seq,
                    [](const json& j) { return j.contains("acks") && j["acks"].value("other", 0) >= 2; });
    ASSERT_FALSE(f.is_null());
    EXPECT_EQ(f["acks"], json({{"other", 2}}));
}

TEST(PanelLoop, CommandNumbersAreWholeAndInRange)
{
    LoopOptions o = options();
    o.paused = true;
    PanelLoop loop(o);
    struct Case {
        json command;
        const char* message;  // part of the refusal
    } cases[] = {
        {{{"op", "step"}, {"ticks", 1e30}}, "ticks"},
        {{{"op", "step"}, {"ticks", -1e30}}, "ticks"},
        {{{"op", "step"}, {"ticks", 2.9}}, "ticks"},
        {{{"op", "step"}, {"ticks", 64801}}, "ticks"},
        {{{"op", "step"}, {"ticks", "2"}}, "ticks"},
        {{{"op", "set"}, {"token", 4294967297ull}, {"value", 1}}, "token"},
        {{{"op", "set"}, {"token", 61.5}, {"value", 1}}, "token"},
        {{{"op", "set"}, {"token", 1e30}, {"value", 1}}, "token"},
        {{{"op", "set"}, {"token", "4294967297"}, {"value", 1}}, "token"},
        {{{"op", "release"}, {"token", 4294967297ull}}, "token"},
        {{{"op", "fail"}, {"key", 4294967296.0}}, "failure key"},
        {{{"op", "key"}, {"id", "0x10380"}, {"value", 1e30}}, "value"},
        {{{"op", "key"}, {"id", "0x10380"}, {"value", -1e30}}, "value"},
        {{{"op", "key"}, {"id", "0x10380"}, {"value", 0.5}}, "value"},
        {{{"op", "key"}, {"id", "0x10380"}, {"value", 4294967296ll}}, "value"},
        {{{"op", "key"}, {"id", "0x10380"}, {"value", -2147483649ll}}, "value"},
        {{{"op", "key"}, {"id", 4294967297ull}}, "key event"},
        {{{"op", "window"}, {"ident", 4294967295ull}}, "window"},
    };
    for (const Case& c : cases) {
        try {
            loop.command(c.command);
            ADD_FAILURE() << "accepted " << c.command.dump();
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    // None of them did anything.
    json s = loop.state();
    EXPECT_EQ(s["ticks"], 0);
    EXPECT_TRUE(s["events"].empty());
    for (const json& t : s["tokens"]) EXPECT_FALSE(t["overridden"]) << t.dump();
    for (const json& f : s["failures"]) EXPECT_FALSE(f["failed"]) << f.dump();

    // Whole numbers written as doubles, and the ends of the ranges, are fine.
    loop.command({{"op", "step"}, {"ticks", 2.0}});
    EXPECT_EQ(loop.state()["ticks"], 2);
    loop.command({{"op", "key"}, {"id", 0x10380}, {"value", -2147483648ll}});
    loop.command({{"op", "key"}, {"id", 0x10380}, {"value", 4294967295ll}});
    s = loop.state();
    ASSERT_EQ(s["events"].size(), 2u);
    EXPECT_EQ(s["events"][0]["value"], -2147483648ll);
    EXPECT_EQ(s["events"][1]["value"], -1) << "the same 32 bits";
}

// JSBSim for the loop, where it runs here: its updates take milliseconds
// each, so that a long step really is long.
bool use_jsbsim(LoopOptions& o)
{
    if (gaugehost::dynamics::find_jsbsim().empty()) return false;
    o.dynamics = gaugehost::dynamics::DynamicsChoice::of(gaugehost::dynamics::DynamicsChoice::jsbsim);
    return true;
}

TEST(PanelLoop, AKeyFrameGivenUpOnLeavesTheCallerAlone)
{
    LoopOptions o = options();
    if (!use_jsbsim(o)) GTEST_SKIP() << "JSBSim is not installed here";
    o.call_timeout = 0.05;
    o.step_slice_seconds = 30;  // a step then holds the loop to its end
    PanelLoop loop(o);
    // 120 updates of JSBSim, a second or two: the answer comes before the
    // step's end, saying it goes on.
    ASSERT_EQ(loop.command({{"op", "step"}, {"ticks", 120}})["stepping"], 120);
    // The caller gives up while the loop is busy; had its task run later, it
    // would have written to `seq` after the caller had gone (a frame stream
    // closed meanwhile).
    const uint64_t untouched = 0xDEADBEEF;
    uint64_t seq = untouched;
    EXPECT_THROW(loop.key_frame(seq), gaugehost::web::PanelBusy);
    bool idle = false;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         !idle && std::chrono::steady_clock::now() < until;) {
        try {
            loop.state();
            idle = true;
        } catch (const std::runtime_error&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ASSERT_TRUE(idle) << "the loop answers again";
    EXPECT_EQ(seq, untouched);
    // And once it answers in time, the key frame says where it stands.
    for (int i = 0; i < 100 && seq == untouched; ++i) {
        try {
            loop.key_frame(seq);
        } catch (const std::runtime_error&) {
        }
    }
    EXPECT_NE(seq, untouched);
}

// A step of an hour of host time under JSBSim takes minutes: the panel
// answers meanwhile, says how far the step is, takes no second step, and
// stops at once.
TEST(PanelLoop, ALongStepLeavesThePanelAnsweringAndStoppable)
{
    LoopOptions o = options();
    if (!use_jsbsim(o)) GTEST_SKIP() << "JSBSim is not installed here";
    o.call_timeout = 0.5;
    auto loop = std::make_unique<PanelLoop>(o);
    json answer = loop->command({{"op", "step"}, {"ticks", gaugehost::limits::kMaxStepTicks}});
    EXPECT_TRUE(answer["ok"]);
    EXPECT_EQ(answer["stepping"], gaugehost::limits::kMaxStepTicks) << "the answer says it goes on";
    int left = 0;
    double slowest = 0;
    for (int i = 0; i < 10; ++i) {
        const auto asked = std::chrono::steady_clock::now();
        json s = loop->state();
        slowest = std::max(slowest,
                           std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count());
        EXPECT_GT(s["stepping"].get<int>(), 0);
        if (left) {
            EXPECT_LT(s["stepping"].get<int>(), left) << "it counts down";
        }
        left = s["stepping"];
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_LT(slowest, 0.5) << "seconds for the state during the step";
    try {
        loop->command({{"op", "step"}, {"ticks", 18}});
        ADD_FAILURE() << "a second step was taken";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("a step is under way"), std::string::npos) << e.what();
    }
    const auto stopping = std::chrono::steady_clock::now();
    loop.reset();
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - stopping).count(), 1.0)
        << "seconds to stop";
}

// Requests that wait for a busy loop are bounded in number, and one that
// gives up takes its task (and what it holds) away: it never runs later.
TEST(PanelLoop, QueuedWorkIsBoundedAndDroppedWhenItsCallerGivesUp)
{
    LoopOptions o = options();
    if (!use_jsbsim(o)) GTEST_SKIP() << "JSBSim is not installed here";
    o.call_timeout = 0.2;
    o.step_slice_seconds = 30;  // a step then holds the loop to its end
    o.paused = true;
    PanelLoop loop(o);
    // 120 updates of JSBSim, a second or two: the answer comes before the
    // step's end, saying it goes on.
    ASSERT_EQ(loop.command({{"op", "step"}, {"ticks", 120}})["stepping"], 120);
    // 32 requests set tokens, each with a 1 MB body's worth of text, while
    // the loop is busy: each gives up.
    const auto& tokens = gaugehost::Aircraft::tokens();
    ASSERT_GE(tokens.size(), 32u);
    std::vector<std::thread> callers;
    std::atomic<int> given_up{0};
    for (int i = 0; i < 32; ++i)
        callers.emplace_back([&, i] {
            try {
                loop.command({{"op", "set"},
                              {"token", tokens[size_t(i)]},
                              {"value", 12345},
                              {"pad", std::string(1 << 20, 'x')}});
            } catch (const gaugehost::web::PanelBusy& e) {
                given_up += std::string(e.what()).find("did not answer in time") != std::string::npos;
            }
        });
    for (std::thread& t : callers) t.join();
    EXPECT_EQ(given_up, 32);
    // Mouse actions, which nobody waits for, fill the queue to its bound.
    size_t taken = 0;
    for (size_t i = 0; i < PanelLoop::kMaxQueuedTasks + 100; ++i) taken += loop.mouse("move", -50, -50, 0);
    EXPECT_EQ(taken, PanelLoop::kMaxQueuedTasks);
    json s;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         s.is_null() && std::chrono::steady_clock::now() < until;) {
        try {
            s = loop.state();
        } catch (const gaugehost::web::PanelBusy&) {
        }
    }
    ASSERT_FALSE(s.is_null()) << "the loop answers again";
    int checked = 0;
    for (const json& t : s["tokens"]) {
        EXPECT_FALSE(t["overridden"]) << "a dropped request was carried out: " << t.dump();
        ++checked;
    }
    EXPECT_GE(checked, 32);
}

// What requests can pile up in the host has a bound: messages for the
// pilot, failures, tokens set by hand; the state stays small.
TEST(PanelLoop, WhatRequestsPileUpIsBounded)
{
    PanelLoop loop(options());
    for (int i = 0; i < 2000; ++i) loop.command({{"op", "key"}, {"id", "0x10380"}});
    json s = loop.state();
    EXPECT_EQ(s["messages"].size(), gaugehost::limits::kMaxPilotMessages);

    int refused = 0;
    for (int i = 0; i < 200; ++i) {
        try {
            loop.command({{"op", "fail"}, {"key", 1000 + i}});
        } catch (const std::invalid_argument& e) {
            ++refused;
            EXPECT_NE(std::string(e.what()).find("failures at once"), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(refused, 200 - int(gaugehost::limits::kMaxFailedKeys));
    loop.command({{"op", "fail"}, {"key", 1000}});  // failed already: no new place
    loop.command({{"op", "repair"}, {"key", 1000}});
    loop.command({{"op", "fail"}, {"key", 6}});  // the place it gave back

    refused = 0;
    for (int i = 0; i < 400; ++i) {
        try {
            loop.command({{"op", "set"}, {"token", 100000 + i}, {"value", i}});
        } catch (const std::invalid_argument& e) {
            ++refused;
            EXPECT_NE(std::string(e.what()).find("tokens set by hand at once"), std::string::npos)
                << e.what();
        }
    }
    EXPECT_EQ(refused, 400 - int(gaugehost::limits::kMaxTokenOverrides));
    loop.command({{"op", "set"}, {"token", 100000}, {"value", 5}});  // set already: no new place
    EXPECT_LT(gaugehost::web::dump(loop.state()).size(), 256u * 1024) << "bytes of state";
    loop.command({{"op", "release"}, {"token", "all"}});
    loop.command({{"op", "set"}, {"token", 61}, {"value", 120}});
}

TEST(PanelLoop, MouseQueuesOfPagesAreBounded)
{
    LoopOptions o = options();
    o.mouse_idle_seconds = 0.5;
    PanelLoop loop(o);
    // A page may pick any key, and a new one each time. (Moves off the
    // panel: handled, and they change nothing.)
    for (int i = 0; i < 20000; ++i)
        while (!loop.mouse("move", -50, -50, 1, "page" + std::to_string(i)))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    size_t kept = loop.state()["mouse_clients"];
    EXPECT_GT(kept, 0u);
    EXPECT_LE(kept, PanelLoop::kMaxMouseClients);
    // Pages whose mouse stays still are forgotten.
    bool forgotten = false;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         !forgotten && std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(std::chrono::milliseconds(100)))
        forgotten = loop.state()["mouse_clients"] == 0;
    EXPECT_TRUE(forgotten);
    // A page that comes back after that starts afresh and is handled.
    uint64_t seq = 0;
    loop.key_frame(seq);
    loop.mouse("move", -50, -50, 1, "page7");
    json f = frame_where(loop, seq,
                         [](const json& j) { return j.contains("acks") && j["acks"].contains("page7"); });
    EXPECT_FALSE(f.is_null());
    EXPECT_THROW(loop.mouse("move", 0, 0, 1, std::string(PanelLoop::kMaxClientKey + 1, 'k')),
                 std::invalid_argument);
}

TEST(PanelLoop, BadPanelFailsToLoad)
{
    LoopOptions o = options();
    std::string path =
        std::string(ORVANE_BINARY_DIR) + "/web_tests_bad_panel_" + std::to_string(getpid()) + ".cfg";
    std::ofstream(path)
        << "[Window00]\ntitle=Main\nident=0\nposition=0,0\nsize=100,100\ngauge00=Orvane!Nothing, 0, 0\n";
    o.panel = path;
    EXPECT_ANY_THROW(PanelLoop loop(o));
}

TEST(HttpServer, ServesPageAndRefusesBadRequests)
{
    PanelLoop loop(options());
    gaugehost::web::HttpServer server(loop);
    int port = server.bind(0);
    std::thread t([&] { server.listen(); });
    httplib::Client client("127.0.0.1", port);

    auto page = client.Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("/app.js"), std::string::npos);
    auto script = client.Get("/app.js");
    ASSERT_TRUE(script);
    EXPECT_EQ(script->get_header_value("Content-Type").rfind("text/javascript", 0), 0u);

    auto hover = client.Get("/api/hover?x=120&y=120");
    ASSERT_TRUE(hover);
    EXPECT_EQ(json::parse(hover->body)["gauge"], "Orvane!Airspeed");

    struct Case {
        const char* method;
        const char* path;
        const char* body;
    } cases[] = {
        {"GET", "/api/hover?x=abc&y=1", ""},
        {"GET", "/api/hover?x=1", ""},
        {"GET", "/api/hover?x=nan&y=1", ""},
        {"POST", "/api/command", "{"},
        {"POST", "/api/command", "{\"op\":\"fly\"}"},
        {"POST", "/api/mouse", "{\"action\":\"jump\",\"x\":1,\"y\":1}"},
        {"POST", "/api/mouse", "{\"action\":\"down\"}"},
        {"POST", "/api/mouse", "[]"},
    };
    for (const Case& c : cases) {
        auto r = std::string(c.method) == "GET" ? client.Get(c.path)
                                                : client.Post(c.path, c.body, "application/json");
        ASSERT_TRUE(r) << c.path;
        EXPECT_EQ(r->status, 400) << c.path << " " << c.body;
        EXPECT_TRUE(json::parse(r->body).contains("error"));
    }
    auto missing = client.Get("/nothing-here");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);

    server.stop();
    t.join();
}

}  // namespace

namespace {

std::string tls_file(const char* name)
{
    return std::string(ORVANE_SOURCE_DIR) + "/tests/web/tls/" + name;
}

TEST(ServeCommand, BadArgumentsAreRefusedClearly)
{
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        const char* message;
    } cases[] = {
        {{"serve", "--port", "abc"}, 2, "--port needs a number from 0 to 65535"},
        {{"serve", "--port", "70000"}, 2, "--port needs a number"},
        {{"serve", "--port"}, 2, "--port needs a value"},
        {{"serve", "--bogus"}, 2, "unexpected argument '--bogus'"},
        {{"serve", "--listen", "my-laptop"}, 2, "--listen needs an IP address"},
        {{"serve", "--listen", "192.168.1.300"}, 2, "--listen needs an IP address"},
        {{"serve", "--listen"}, 2, "--listen needs a value"},
        // An address of no interface here (TEST-NET-1) cannot be listened on.
        {{"serve", "--port", "0", "--listen", "192.0.2.1", "--fdm", "builtin"},
         1,
         "cannot listen on 192.0.2.1"},
        {{"serve", "--panel", "/nonexistent/panel.cfg"}, 1, "no such file"},
        {{"serve", "--port", "0", "--scenario", "/nonexistent/s.txt"}, 1, "no such file"},
        {{"serve", "--port", "0", "--tape", "/nonexistent/flight.tape"}, 1, "cannot write the flight tape"},
        {{"serve", "--port", "0", "--tape"}, 2, "--tape needs a value"},
        {{"serve", "--port", "0", "--tape", "x.tape", "--watch"}, 2, "cannot follow the reloads of --watch"},
        {{"serve", "--port", "0", "--replay", "x.tape", "--demo"}, 2, "it takes no --demo"},
        {{"serve", "--port", "0", "--replay", "/nonexistent/x.tape"}, 1, "no such file"},
        {{"serve", "--tls", tls_file("certificate.pem")}, 2, "--tls needs a value"},
        {{"serve", "--port", "0", "--tls", "/nonexistent/c.pem", tls_file("key.pem")},
         1,
         "/nonexistent/c.pem"},
        {{"serve", "--port", "0", "--tls", tls_file("README.md"), tls_file("key.pem")},
         1,
         "README.md: not a PEM certificate"},
        {{"serve", "--port", "0", "--tls", tls_file("certificate.pem"), tls_file("certificate.pem")},
         1,
         "certificate.pem: not a PEM private key"},
        {{"serve", "--port", "0", "--tls", tls_file("certificate.pem"), tls_file("other_key.pem")},
         1,
         "other_key.pem: not the key of the certificate"},
        {{"serve", "--port", "0", "--tls", "/dev/zero", tls_file("key.pem")}, 1, "/dev/zero"},
    };
    for (const Case& c : cases) {
        auto r = orvane_test::run_gaugehost(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    }
}

}  // namespace

namespace {

// What the page does between two points of a recording: commands, a
// tooltip, a click, a failure, a window opened, host time.
void fly_a_little(PanelLoop& loop)
{
    loop.command({{"op", "set"}, {"token", 61}, {"value", 140}});
    loop.command({{"op", "step"}, {"ticks", 9}});
    loop.hover(120, 120);
    loop.mouse("down", 120, 120, 1, "page");
    loop.mouse("up", 120, 120, 2, "page");
    loop.command({{"op", "fail"}, {"key", 6}});
    loop.command({{"op", "window"}, {"ident", 10000}, {"action", "open"}});
    loop.command({{"op", "units"}, {"metric", true}});
    loop.command({{"op", "step"}, {"ticks", 20}});
}

// Every window as the page has it now: the patches of a key frame (window
// 0, then window 10000).
std::vector<gaugehost::Image> windows_shown(PanelLoop& loop)
{
    // Paused: the frame of the last update is the last frame.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    uint64_t seq = 0;
    json key = json::parse(loop.key_frame(seq));
    std::vector<gaugehost::Image> shown;
    for (const json& p : key["patches"]) shown.push_back(decode_patch(p));
    return shown;
}

// Plays the tape and checks that it leaves every window as `shown`, after
// `updates` host updates.
void expect_tape_ends_as_shown(const std::string& tape, const std::vector<gaugehost::Image>& shown,
                               int updates)
{
    gaugehost::TapePlayer player(std::make_unique<gaugehost::TapeReader>(tape), ORVANE_GAUGES_DIR);
    while (player.play_update()) {
    }
    EXPECT_EQ(player.updates(), updates);
    gaugehost::PanelCompositor compositor;
    size_t i = 0;
    for (gaugehost::Panel::Window& w : player.panel().windows()) {
        ASSERT_TRUE(w.visible) << w.config.ident;
        ASSERT_LT(i, shown.size());
        compositor.refresh(w);
        const auto& c = w.config;
        const gaugehost::Image replayed = compositor.compose(w, {c.x, c.y, c.width, c.height});
        ASSERT_EQ(replayed.width, shown[i].width);
        EXPECT_TRUE(replayed.pixels == shown[i].pixels) << "window " << c.ident;
        ++i;
    }
    EXPECT_EQ(i, shown.size());
}

}  // namespace

// `serve --tape`: what the page did (commands, clicks, tooltips, a window
// opened) is on the tape, and played back the gauges end as the page saw
// them.
TEST(PanelLoop, ATapeOfTheServedPanelPlaysBackToWhatThePageShowed)
{
    const std::string tape =
        std::string(ORVANE_BINARY_DIR) + "/web_tests_" + std::to_string(getpid()) + ".tape";
    std::vector<gaugehost::Image> shown;
    {
        LoopOptions o = options();
        o.tape = tape;
        o.paused = true;
        PanelLoop loop(o);
        fly_a_little(loop);
        shown = windows_shown(loop);
    }
    expect_tape_ends_as_shown(tape, shown, 1 + 9 + 20);
    std::filesystem::remove(tape);
}

// The page's recording, started in mid-flight: the panel is loaded afresh
// at its start, so the tape plays back to what the page showed at its end.
TEST(PanelLoop, ARecordingStartedByThePagePlaysBackToWhatThePageShowed)
{
    LoopOptions o = options();
    o.paused = true;
    PanelLoop loop(o);
    EXPECT_EQ(loop.recorded_tape(), "");
    // The airspeed needle well on its way to 140 when the recording starts:
    // a panel not loaded afresh would hold a needle the tape knows nothing of.
    loop.command({{"op", "set"}, {"token", 61}, {"value", 140}});
    loop.command({{"op", "step"}, {"ticks", 30}});
    json r = loop.command({{"op", "record"}, {"start", true}});
    EXPECT_TRUE(r["recording"]["on"].get<bool>());
    loop.mouse("down", 120, 120, 1, "page");
    loop.mouse("up", 120, 120, 2, "page");
    loop.command({{"op", "window"}, {"ident", 10000}, {"action", "open"}});
    loop.command({{"op", "step"}, {"ticks", 2}});
    EXPECT_NEAR(loop.state()["recording"]["seconds"].get<double>(), 2 / 18.0, 1e-9);
    const std::vector<gaugehost::Image> shown = windows_shown(loop);
    r = loop.command({{"op", "record"}, {"stop", true}});
    EXPECT_FALSE(r["recording"]["on"].get<bool>());
    EXPECT_TRUE(r["recording"]["ready"].get<bool>());
    const std::string tape = loop.recorded_tape();
    ASSERT_FALSE(tape.empty());
    expect_tape_ends_as_shown(tape, shown, 1 + 2);

    // Recording and stopping at the wrong moment, or asking nonsense.
    const json refused[] = {
        {{"op", "record"}, {"stop", true}},
        {{"op", "record"}},
        {{"op", "record"}, {"start", true}, {"stop", true}},
        {{"op", "record"}, {"start", "yes"}},
    };
    for (const json& c : refused) EXPECT_THROW(loop.command(c), std::invalid_argument) << c.dump();
    loop.command({{"op", "record"}, {"start", true}});
    EXPECT_THROW(loop.command({{"op", "record"}, {"start", true}}), std::invalid_argument);

    // serve --tape records every flight already: the page records nothing.
    const std::string serve_tape =
        std::string(ORVANE_BINARY_DIR) + "/web_tests_serve_" + std::to_string(getpid()) + ".tape";
    {
        LoopOptions t = options();
        t.tape = serve_tape;
        PanelLoop taped(t);
        EXPECT_EQ(taped.state()["recording"]["to"], serve_tape);
        EXPECT_THROW(taped.command({{"op", "record"}, {"start", true}}), std::invalid_argument);
    }
    std::filesystem::remove(serve_tape);
}
