/*
 * Parses a scenario text into Steps, one per line that has words. A '#' cuts off the rest of a
 * line, and what remains splits on whitespace. LineParser turns the words into a Step variant and
 * keeps the line number and text with it. Timed steps store whole update periods at
 * Host::kUpdateRate, while the seconds as written add to a running total. After each line that
 * total is checked against the scenario limit. load_scenario reads the file under a byte limit and
 * reports read failures as ScenarioError.
 */
#include "scenario.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "host/base/input_file.h"
#include "host/base/limits.h"
#include "host/base/numbers.h"
#include "host/gauges/host.h"

namespace gaugehost {

namespace {

// Longest single timed step, seconds: the longest scenario.
constexpr double kMaxSeconds = limits::kMaxScenarioSeconds;

class LineParser {
public:
    // path_ is kept as a reference, so the string passed in must outlive the parser.
    LineParser(const std::string& path, int line, std::vector<std::string> words)
        : path_(path), line_(line), words_(std::move(words))
    {
    }

    [[noreturn]] void fail(const std::string& message) const
    {
        throw ScenarioError(path_ + ":" + std::to_string(line_) + ": " + message);
    }

    void expect_count(size_t lo, size_t hi, const char* usage) const
    {
        if (words_.size() < lo || words_.size() > hi) fail(std::string("expected '") + usage + "'");
    }

    double seconds(size_t i) const
    {
        auto v = parse_number(words_[i]);
        // !(*v >= 0) rejects NaN as well as negative values.
        if (!v || !(*v >= 0) || *v > kMaxSeconds)
            fail("'" + words_[i] + "' is not a number of seconds from 0 to " +
                 std::to_string(int(kMaxSeconds)));
        return *v;
    }

    DrawnPoint point(size_t i) const
    {
        auto p = parse_point(words_[i]);
        if (!p) fail("'" + words_[i] + "' is not a position X,Y");
        return *p;
    }

    uint32_t unsigned32(size_t i, const char* what) const
    {
        auto v = parse_integer(words_[i], 0, 0xFFFFFFFFLL);
        if (!v) fail("'" + words_[i] + "' is not a " + what);
        return uint32_t(*v);
    }

    // Seconds of a timed step, as whole update periods; the seconds as
    // written are added to `seconds_`.
    int ticks(size_t i)
    {
        double s = seconds(i);
        seconds_ += s;
        // The seconds are multiplied by the update rate and rounded to the nearest tick. Were the
        // rate 20 a second, 0.26 s would give 5.2, rounded to 5 ticks.
        return int(std::lround(s / (1.0 / Host::kUpdateRate)));
    }

    PanelPoint gauge_point(size_t gauge, size_t at) const
    {
        DrawnPoint p = point(at);
        return {words_[gauge], p.x, p.y};
    }

    Step parse()
    {
        const std::string& verb = words_[0];
        if (verb == "wait") {
            expect_count(2, 2, "wait SECONDS");
            return Wait{ticks(1)};
        } else if (verb == "click") {
            expect_count(3, 3, "click GAUGE X,Y");
            return PanelClick{gauge_point(1, 2)};
        } else if (verb == "hold") {
            expect_count(4, 4, "hold GAUGE X,Y SECONDS");
            return PanelHold{gauge_point(1, 2), ticks(3)};
        } else if (verb == "drag") {
            expect_count(5, 5, "drag GAUGE X,Y X2,Y2 SECONDS");
            PanelPoint from = gauge_point(1, 2);
            DrawnPoint to = point(3);
            // The target point is parsed before ticks, so a bad position fails before any seconds
            // are counted.
            return PanelDrag{from, to.x, to.y, ticks(4)};
        } else if (verb == "key") {
            expect_count(2, 3, "key ID [VALUE]");
            SendKeyEvent key{unsigned32(1, "key event id")};
            if (words_.size() == 3) {
                // Accepts signed and unsigned 32-bit forms. Negatives wrap to two's complement, so
                // -1 is stored as 0xFFFFFFFF.
                auto v = parse_integer(words_[2], INT32_MIN, UINT32_MAX);
                if (!v) fail("'" + words_[2] + "' is not a 32-bit key event value");
                key.value = uint32_t(int64_t(*v));
            }
            return key;
        } else if (verb == "set") {
            expect_count(3, 3, "set TOKEN VALUE");
            uint32_t token = unsigned32(1, "token number");
            const std::string& v = words_[2];
            auto value = parse_token_value(v);
            // A value starting "i:" gets its own message; anything else that fails is reported as
            // not a number.
            if (!value && v.rfind("i:", 0) == 0) fail("'" + v + "' is not i: and a 32-bit integer");
            if (!value) fail("'" + v + "' is not a number");
            return SetToken{token, *value};
        } else if (verb == "release") {
            expect_count(2, 2, "release TOKEN | release all");
            // "all" is checked before the word is read as a token number.
            if (words_[1] == "all") return ReleaseAllTokens{};
            return ReleaseToken{unsigned32(1, "token number")};
        } else if (verb == "fail" || verb == "repair") {
            expect_count(2, 2, "fail KEY | repair KEY");
            uint32_t key = unsigned32(1, "failure key");
            if (verb == "fail") return Fail{key};
            return Repair{key};
        } else if (verb == "units") {
            expect_count(2, 2, "units metric|feet");
            if (words_[1] != "metric" && words_[1] != "feet")
                fail("units must be 'metric' or 'feet', not '" + words_[1] + "'");
            return SetUnits{words_[1] == "metric"};
        } else if (verb == "flight") {
            expect_count(2, 2, "flight demo");
            if (words_[1] != "demo") fail("the only flight is 'flight demo'");
            return StartDemoFlight{};
        } else if (verb == "engine") {
            expect_count(2, 2, "engine running");
            if (words_[1] != "running") fail("expected 'engine running'");
            return PresetEngineRunning{};
        } else if (verb == "refuel") {
            expect_count(3, 3, "refuel left|right|aux GALLONS");
            auto tank = parse_tank(words_[1]);
            if (!tank) fail("tank must be left, right or aux, not '" + words_[1] + "'");
            auto g = parse_number(words_[2]);
            if (!g || !(*g >= 0) || *g > 1000)
                fail("'" + words_[2] + "' is not a number of gallons from 0 to 1000");
            return Refuel{*tank, *g};
        } else if (verb == "window") {
            expect_count(3, 3, "window IDENT open|close|toggle");
            uint32_t ident = unsigned32(1, "window number");
            auto action = parse_window_action(words_[2]);
            if (!action) fail("window action must be open, close or toggle, not '" + words_[2] + "'");
            return SetWindow{ident, *action};
        }
        // Each control verb sets only its own fields and leaves the rest of FlightControls at its
        // defaults.
        if (verb == "stick" || verb == "rudder" || verb == "trim") {
            auto control = [&](size_t i) {
                auto v = parse_control(words_[i]);
                if (!v) fail("'" + words_[i] + "' is not a control position from -1 to 1");
                return *v;
            };
            FlightControls c;
            if (verb == "stick") {
                expect_count(3, 3, "stick ELEVATOR AILERON");
                c.elevator = control(1);
                c.aileron = control(2);
            } else if (verb == "rudder") {
                expect_count(2, 2, "rudder POSITION");
                c.rudder = control(1);
            } else {
                expect_count(2, 2, "trim POSITION");
                c.pitch_trim = control(1);
            }
            return c;
        }
        // fail never returns, so no value is needed after it.
        fail("unknown step '" + verb +
             "' (wait, click, hold, drag, key, set, release, fail, repair, units, flight, engine, "
             "refuel, window, stick, rudder, trim)");
    }

    double seconds_taken() const { return seconds_; }

private:
    const std::string& path_;
    int line_;
    std::vector<std::string> words_;
    double seconds_ = 0;
};

}  // namespace

int ticks_of(const Step& step)
{
    // Only Wait, PanelHold and PanelDrag take host time; every other step counts 0.
    if (auto* s = std::get_if<Wait>(&step)) return s->ticks;
    if (auto* s = std::get_if<PanelHold>(&step)) return s->ticks;
    if (auto* s = std::get_if<PanelDrag>(&step)) return s->ticks;
    return 0;
}

double Scenario::duration() const
{
    int ticks = 0;
    // Adds up the stored ticks, which are rounded, rather than the seconds as written.
    for (const auto& s : steps) ticks += ticks_of(s.step);
    return ticks / Host::kUpdateRate;
}

Scenario parse_scenario(const std::string& text, const std::string& path)
{
    Scenario scenario;
    scenario.path = path;
    std::istringstream in(text);
    std::string raw;
    int line = 0;
    double seconds = 0;
    while (std::getline(in, raw)) {
        ++line;
        size_t hash = raw.find('#');
        // Keeps the line without its comment, and that is the text stored with the step.
        std::string content = hash == std::string::npos ? raw : raw.substr(0, hash);
        std::istringstream words_in(content);
        std::vector<std::string> words;
        for (std::string w; words_in >> w;) words.push_back(w);
        if (words.empty()) continue;
        LineParser parser(path, line, words);
        scenario.steps.push_back({parser.parse(), line, content});
        // The limit uses the seconds as written, not the rounded ticks, and it is checked after
        // the line that passes it.
        seconds += parser.seconds_taken();
        if (seconds > limits::kMaxScenarioSeconds)
            throw ScenarioError(path + ":" + std::to_string(line) + ": the steps so far take " +
                                std::to_string(int64_t(seconds)) + " s of host time; a scenario may take " +
                                std::to_string(int64_t(limits::kMaxScenarioSeconds)) + " s at most");
    }
    return scenario;
}

Scenario load_scenario(const std::string& path)
{
    std::string text;
    try {
        text = read_input_file(path, limits::kMaxScenarioFileBytes, "the scenario file");
    } catch (const std::runtime_error& e) {
        // Read failures become ScenarioError with the reader's message, without a line number.
        throw ScenarioError(e.what());
    }
    return parse_scenario(text, path);
}

}  // namespace gaugehost
