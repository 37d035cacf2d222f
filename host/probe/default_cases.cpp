/*
 * Builds the default conformance cases for every gauge of every module in a folder by first
 * running each gauge in this process to learn about it, then writing probe step lists from what
 * was learnt. Each module is loaded with a token store that records every look-up, and survey
 * scans a gauge's drawn area on a grid to find its click and tooltip areas and collects its
 * elements' failure keys. A second survey, with every token seen so far set, widens the set of
 * tokens read. Token values come from token_value, which depends only on the token and the set's
 * name, so a token gets the same value in every case that uses that set.
 */
#include "default_cases.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "host/gauges/host.h"
#include "host/gauges/loaded_gauge.h"
#include "host/gauges/loaded_module.h"
#include "host/gauges/record_lists.h"

namespace gaugehost {

namespace {

// Remembers every token a gauge looks up (element records, tooltip
// arguments and the look-ups of its callbacks).
class RecordingTokens : public TokenStore {
public:
    // The token is recorded before deferring to the base store, so every look-up counts whether or
    // not the token was ever set.
    void lookup(TokenVar& var) override
    {
        seen.insert(var.token);
        TokenStore::lookup(var);
    }
    std::set<uint32_t> seen;
};

// Values given to every token a module reads; each set is meant for some
// kind of input: ordinary readings, big ones, fractions (levers), switch
// positions, enumerations in the low half, and the values that break
// careless conversions.
const char* const kValueSets[] = {"small", "large", "unit", "whole", "int32", "extreme"};

// Mixes a token with a set number into a 32-bit hash; the arithmetic is unsigned, so the
// wrap-around in the multiplications is defined.
uint32_t mix(uint32_t a, uint32_t b)
{
    uint32_t h = a * 2654435761u ^ (b + 0x9E3779B9u + (a << 6) + (a >> 2));
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

std::string token_value(const std::string& set, uint32_t token)
{
    uint32_t set_number = 0;
    // The set name is folded into a number as a base-31 polynomial of its bytes, so each set draws
    // different values for the same token.
    for (char c : set) set_number = set_number * 31 + uint8_t(c);
    const uint32_t h = mix(token, set_number);
    char buffer[64];
    if (set == "small") {
        // Hundredths from -10000 to 10000; the sign is written by hand because abs(v) / 100 loses
        // it when it is 0: v = -5 prints "-0.05" and v = 1234 prints "12.34".
        int v = int(h % 20001) - 10000;  // -100.00 .. 100.00
        std::snprintf(buffer, sizeof buffer, "%s%d.%02d", v < 0 ? "-" : "", std::abs(v) / 100,
                      std::abs(v) % 100);
    } else if (set == "large") {
        // A whole number from -100000 to 100000 with ".5" appended, so 7 prints "7.5" and -3
        // prints "-3.5": every value lies half-way between two integers.
        std::snprintf(buffer, sizeof buffer, "%lld.5", (long long)(h % 200001) - 100000);
    } else if (set == "unit") {
        // Three zero-padded digits: h % 1000 = 7 prints "0.007", so values stay between 0 and
        // 0.999.
        std::snprintf(buffer, sizeof buffer, "0.%03u", h % 1000);
    } else if (set == "whole") {
        std::snprintf(buffer, sizeof buffer, "%u", h % 4);
    } else if (set == "int32") {
        // The "i:" prefix is the form token_step accepts for a 32-bit integer value; here the
        // integer runs from -1 to 3.
        std::snprintf(buffer, sizeof buffer, "i:%d", int(h % 5) - 1);
    } else {
        static const char* const extremes[] = {"nan",
                                               "inf",
                                               "-inf",
                                               "-0",
                                               "1e308",
                                               "-1e308",
                                               "2147483648",
                                               "-2147483649",
                                               "4294967296.5",
                                               "1e-310",
                                               "9.2233720368547758e18"};
        // One of the entries above, chosen by the hash modulo the entry count.
        return extremes[h % (sizeof extremes / sizeof extremes[0])];
    }
    return buffer;
}

struct Point2 {
    int x = 0, y = 0;
};

// A point inside each area: the grid point nearest the middle of all grid
// points that reach it.
struct AreaPoints {
    std::map<int, std::vector<Point2>> hits;  // record -> grid points
    std::map<int, uint32_t> flags;            // record -> mouse flags

    // Averages the points, then returns the listed point with the smallest squared distance to
    // that average, so the result is always one of the hit points even when the average falls
    // outside a non-convex area. The comparison is strict, so on a tie the earlier point wins; for
    // (0,0), (2,0), (4,0) the average is (2,0) and that point is chosen. The record must have at
    // least one point: at() throws for an unknown record and front() needs a non-empty list.
    Point2 middle(int record) const
    {
        const auto& points = hits.at(record);
        double mx = 0, my = 0;
        for (const auto& p : points) mx += p.x, my += p.y;
        mx /= double(points.size());
        my /= double(points.size());
        Point2 best = points.front();
        double best_d = 1e300;
        for (const auto& p : points) {
            double d = (p.x - mx) * (p.x - mx) + (p.y - my) * (p.y - my);
            if (d < best_d) best_d = d, best = p;
        }
        return best;
    }
};

struct GaugeFacts {
    std::string name;
    int width = 0;
    int height = 0;
    AreaPoints clicks;
    std::map<int, Point2> tooltips;  // record -> point
    std::set<uint32_t> failure_keys;
};

std::string xy(double x, double y)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g,%g", x, y);
    return buffer;
}

GaugeFacts survey(Host& host, Module& module, GaugeHeader* header)
{
    Gauge gauge(host, module, header);
    GaugeFacts facts;
    facts.name = gauge.name();
    gauge.update();
    // A background width of 0 falls back to the default width, and a background height of 0 makes
    // the scanned area square.
    facts.width = gauge.background_width() ? gauge.background_width() : gauge.default_width();
    facts.height = gauge.background_height() ? gauge.background_height() : facts.width;
    // About 64 samples along the shorter side: a 640 by 320 gauge gets step 5 and samples x = 2,
    // 7, 12 and so on, while a gauge under 128 on its shorter side is scanned at every pixel.
    const int step = std::max(1, std::min(facts.width, facts.height) / 64);
    std::map<int, std::vector<Point2>> tooltip_hits;
    for (int y = step / 2; y < facts.height; y += step) {
        for (int x = step / 2; x < facts.width; x += step) {
            // What a left press would reach, else an area that wants other
            // mouse actions.
            auto hit = gauge.click_area_at(x, y);
            // The all-ones mask finds areas that take only other mouse actions, so every click
            // area gets points, not just left-press ones.
            if (!hit) hit = gauge.click_area_at(x, y, 0xFFFFFFFFu);
            if (hit) {
                facts.clicks.hits[hit->record].push_back({x, y});
                // Overwritten at each hit, so the flags kept are those seen at the last grid point
                // that reached the record.
                facts.clicks.flags[hit->record] = hit->area->flags;
            }
            if (auto tip = gauge.tooltip_area_at(x, y)) tooltip_hits[tip->record].push_back({x, y});
        }
    }
    AreaPoints tips;
    tips.hits = tooltip_hits;
    for (const auto& [record, points] : tooltip_hits) {
        // Each tooltip area gets its middle point; asking for the tooltip there makes the gauge
        // look up its tooltip arguments through the recording store.
        facts.tooltips[record] = tips.middle(record);
        gauge.tooltip_at(facts.tooltips[record].x, facts.tooltips[record].y);  // records its tokens
    }
    for (const ElementState& s : gauge.elements())
        for (const FailureRecord& f : failure_records(*s.element)) facts.failure_keys.insert(f.key);
    return facts;
}

}  // namespace

std::vector<ConformCase> default_cases(const std::string& gauges_folder)
{
    std::vector<ConformCase> cases;
    for (const std::string& module_name : modules_in_folder(gauges_folder)) {
        RecordingTokens tokens;
        Host host(tokens);
        Module& module = host.load_module(module_file_in(gauges_folder, module_name));
        std::vector<GaugeFacts> gauges;
        for (GaugeHeader* header : module.gauges()) gauges.push_back(survey(host, module, header));
        // Once more with every token seen so far set, for the look-ups that
        // only happen on some paths.
        for (uint32_t t : std::set<uint32_t>(tokens.seen)) tokens.set(t, 1.5);
        for (GaugeHeader* header : module.gauges()) survey(host, module, header);
        // Token 0 is dropped because token_step accepts tokens from 1 up only, so a "--token
        // 0=..." step would fail to parse.
        tokens.seen.erase(0);
        // One list for the whole module, so each case of each gauge sets every token any gauge of
        // the module read.
        const std::set<uint32_t> read(tokens.seen);

        // Appends one "--token N=V" pair per token read, in increasing token order, with V from
        // token_value for the named set.
        auto set_tokens = [&](std::vector<std::string>& steps, const std::string& set) {
            for (uint32_t t : read) {
                steps.push_back("--token");
                steps.push_back(std::to_string(t) + "=" + token_value(set, t));
            }
        };
        for (const GaugeFacts& g : gauges) {
            // Appends a hover at each tooltip point; scale moves the points onto a smaller drawn
            // width and floors them, so at 0.75 a point at x = 33 is hovered at 24.
            auto hovers = [&](std::vector<std::string>& steps, double scale = 1.0) {
                for (const auto& [record, p] : g.tooltips) {
                    steps.push_back("--hover");
                    steps.push_back(xy(std::floor(p.x * scale), std::floor(p.y * scale)));
                }
            };
            // steps is taken by value, so the caller's vector can be cleared and reused for the
            // next case; the case name is module/gauge/what.
            auto add = [&](const std::string& what, std::vector<std::string> steps) {
                cases.push_back({module_name + "/" + g.name + "/" + what, module_name, g.name,
                                 std::move(steps), "default"});
            };

            // The "zero" case sets no tokens at all.
            std::vector<std::string> steps = {"--updates", "2"};
            hovers(steps);
            add("zero", steps);
            for (const char* set : kValueSets) {
                steps.clear();
                set_tokens(steps, set);
                steps.insert(steps.end(), {"--updates", "3"});
                hovers(steps);
                add(std::string("tokens-") + set, steps);
            }

            // Three quarters of the gauge's width, at least 1: a width of 200 gives 150 and hovers
            // scaled by 150/200.
            const int width = std::max(1, g.width * 3 / 4);
            steps.clear();
            set_tokens(steps, "small");
            steps.insert(steps.end(), {"--width", std::to_string(width), "--updates", "2"});
            hovers(steps, double(width) / g.width);
            add("width-" + std::to_string(width), steps);

            // Each key is failed after two updates with small values; then the values change to
            // large ones and three more updates run while the failure stands.
            for (uint32_t key : g.failure_keys) {
                steps.clear();
                set_tokens(steps, "small");
                steps.insert(steps.end(), {"--updates", "2", "--fail", std::to_string(key)});
                set_tokens(steps, "large");
                steps.insert(steps.end(), {"--updates", "3"});
                hovers(steps);
                add("fail-" + std::to_string(key), steps);
            }

            for (const auto& [record, points] : g.clicks.hits) {
                const Point2 p = g.clicks.middle(record);
                // The first grid point in scan order, that is the topmost and then leftmost sample
                // of the area, gives the second action a point away from the middle.
                const Point2 corner = points.front();
                const uint32_t flags = g.clicks.flags.at(record);
                for (const char* set : {"whole", "unit", "extreme"}) {
                    steps.clear();
                    set_tokens(steps, set);
                    steps.insert(steps.end(), {"--updates", "2"});
                    // An area without a left click gets a click with its own flags, in hex, as the
                    // third part; a repeat area is held 350 ms at its middle, updated, then held
                    // 100 ms at its corner; a drag area is pressed, moved, once far outside, and
                    // released; any other area is clicked twice.
                    if (!(flags & MOUSE_LEFT_CLICK)) {
                        char f[16];
                        std::snprintf(f, sizeof f, "0x%X", flags);
                        steps.insert(steps.end(), {"--click", xy(p.x, p.y) + "," + f});
                    } else if (flags & MOUSE_REPEAT) {
                        steps.insert(steps.end(), {"--hold", xy(p.x, p.y) + ",350", "--updates", "1",
                                                   "--hold", xy(corner.x, corner.y) + ",100"});
                    } else if (flags & MOUSE_LEFT_DRAG) {
                        steps.insert(steps.end(),
                                     {"--press", xy(p.x, p.y), "--move", xy(p.x + 17, p.y + 3), "--move",
                                      xy(p.x - 9, p.y + 40), "--move", xy(p.x - 300, p.y - 300), "--move",
                                      xy(p.x + 2, p.y - 1), "--release", "--updates", "1"});
                    } else {
                        steps.insert(steps.end(), {"--click", xy(p.x, p.y), "--updates", "1", "--click",
                                                   xy(corner.x, corner.y)});
                    }
                    // Updates after the action, then the hovers, so the report shows its effects.
                    steps.insert(steps.end(), {"--updates", "2"});
                    hovers(steps);
                    add("area-" + std::to_string(record) + "-" + set, steps);
                }
            }
        }
    }
    return cases;
}

}  // namespace gaugehost
