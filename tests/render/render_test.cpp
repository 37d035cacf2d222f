// What the renderer draws for each element kind, checked on the pictures of
// the render fixture module (tests/render/fixture): needle tips on their
// table rows, the strip window, sprite direction, hidden and frozen
// elements, transparency and scaled drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "fixture_art.h"
#include "host/gauges/host.h"
#include "host/gauges/loaded_gauge.h"
#include "host/render/damage.h"
#include "host/render/element_coverage.h"
#include "host/render/element_drawing.h"
#include "host/render/element_look.h"
#include "host/render/element_textures.h"
#include "host/render/pixels.h"
#include "host/render/renderer.h"
#include "host/render/static_layers.h"
#include "host/render/text.h"
#include "render_support.h"
#include "tests/support/support.h"

using gaugehost::Image;
using gaugehost::Rgba;
using namespace render_test;

namespace {

// A gauge of the render fixture module (or of another module), with
// tokens and a host of its own.
struct FixtureGauge {
    gaugehost::TokenStore tokens;
    gaugehost::Host host{tokens};
    gaugehost::Module& module;
    gaugehost::Gauge gauge;
    explicit FixtureGauge(const char* name,
                          const std::string& module_path = fixtures_folder() + "/RenderFixture.so")
        : module(host.load_module(module_path)), gauge(host, module, module.find_gauge(name))
    {
    }
};

// The needles turn about the centre of pixel (32,32).
constexpr double kCentre = 32.5;

struct TipCase {
    std::vector<std::string> steps;
    bool ball;                  // the ball needle's blue tip, else the dial needle's red one
    double target_x, target_y;  // the pixel it must point at (row point), or a direction
    const char* what;
};

class NeedleTip : public ::testing::TestWithParam<TipCase> {};

TEST_P(NeedleTip, PointsAtTheRowPixel)
{
    const TipCase& c = GetParam();
    Image picture = draw("Dial", c.steps);
    Spot tip = find(picture, c.ball ? bluish : reddish);
    ASSERT_GT(tip.count, 0) << c.what;
    double expected = direction(kCentre, kCentre, c.target_x + 0.5, c.target_y + 0.5);
    EXPECT_LT(angle_between(direction(kCentre, kCentre, tip.x, tip.y), expected), 2.0)
        << c.what << ": tip at " << tip.x << "," << tip.y;
    // The tip sits at the needle's length from the centre (22 or 14.5 pixels).
    EXPECT_NEAR(std::hypot(tip.x - kCentre, tip.y - kCentre), c.ball ? 14.5 : 22.0, 1.0) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, NeedleTip,
    ::testing::Values(TipCase{{"--token", "2001=0"}, false, 32, 6, "first row, up"},
                      TipCase{{"--token", "2001=10"}, false, 58, 32, "second row, right (0 degrees)"},
                      TipCase{{"--token", "2001=20"}, false, 32, 58, "third row, down (90 degrees)"},
                      TipCase{{"--token", "2001=30"}, false, 6, 32, "last row, left"},
                      TipCase{{"--token", "2001=5"}, false, 58, 6, "between rows: 315 degrees"},
                      TipCase{{"--token", "2001=35"}, false, 6, 6, "beyond the last row: 225 degrees"},
                      TipCase{{"--token", "2001=-5"}, false, 6, 6, "before the first row: 225 degrees"},
                      TipCase{{"--token", "2002=100"}, true, 58, 32, "descending table, first row"},
                      TipCase{{"--token", "2002=0"}, true, 32, 58, "descending table, middle row"},
                      TipCase{{"--token", "2002=-100"}, true, 6, 32, "descending table, last row"},
                      TipCase{
                          {"--token", "2002=50"}, true, 58, 58, "descending table, between rows: 45 degrees"},
                      TipCase{{"--token", "2001=0", "--updates", "1", "--token", "2001=10", "--updates", "1"},
                              false,
                              32 + 100,
                              32 - 100 * std::tan(75 * 3.14159265358979323846 / 180),
                              "rotation limit: one step of 15 degrees"},
                      TipCase{{"--token", "2001=0", "--updates", "1", "--token", "2001=10", "--updates", "3"},
                              false,
                              58,
                              6,
                              "rotation limit: three steps"},
                      TipCase{{"--token", "2001=0", "--updates", "1", "--token", "2001=10", "--updates", "7"},
                              false,
                              58,
                              32,
                              "rotation limit: arrived and stays"},
                      TipCase{{"--token", "2001=10", "--updates", "1", "--fail", "5", "--token", "2001=20",
                               "--updates", "3"},
                              false,
                              58,
                              32,
                              "failure action 1 freezes the needle where it was drawn"}));

TEST(NeedleTip, ScaledDrawingScalesTheNeedle)
{
    Image big = draw("Dial", {"--token", "2001=20", "--width", "128"});
    ASSERT_EQ(big.width, 128);
    ASSERT_EQ(big.height, 128);
    Spot tip = find(big, reddish);
    EXPECT_NEAR(tip.x, 65.0, 1.5);
    EXPECT_NEAR(tip.y, 65.0 + 44.0, 2.0);

    Image small = draw("Dial", {"--width", "40"});
    EXPECT_EQ(small.width, 40);
    EXPECT_EQ(small.height, 40);
}

TEST(Needle, EdgesBlendIntoTheFaceWithoutDarkFringes)
{
    // An odd angle, so that every edge pixel is filtered.
    Image p = draw("Dial", {"--token", "2001=3.7", "--token", "2003=1"});
    int blended = 0, bright = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            if (std::hypot(x + 0.5 - kCentre, y + 0.5 - kCentre) > 19) continue;  // shaft only, no tip
            Rgba c = p.at(x, y);
            EXPECT_GE(std::min({c.r, c.g, c.b}), kFace.r - 2) << "dark pixel at " << x << "," << y;
            EXPECT_EQ(c.a, 255);
            if (c.r > 185 && c.r < 250) ++blended;
            if (c.r >= 250) ++bright;
        }
    EXPECT_GT(bright, 10);
    EXPECT_GT(blended, 10) << "the needle's edges are not filtered";
}

// What a turned needle covers hugs its outline (not its bounding box), yet
// holds every pixel it draws, at any angle, drawn at the gauge's own size
// or straight at a smaller one.
TEST(Needle, DrawsNothingOutsideWhatItCovers)
{
    FixtureGauge dial("Dial");
    auto& [tokens, host, module, gauge] = dial;
    gaugehost::render::ElementTextures textures(gauge);
    gaugehost::render::ElementPainter painter(textures);
    for (int size : {64, 48, 41, 32}) {
        SCOPED_TRACE(size);
        const int w = size, h = size;
        const gaugehost::render::GridScale scale{64.0 / size, 64.0 / size};
        long covered = 0, boxes = 0;
        for (int step = 0; step < 72; ++step) {
            for (int token : {2001, 2002}) tokens.set(token, step * 5.3);
            gauge.update();
            const auto& elements = gauge.elements();
            painter.reset(elements.size(), scale);
            for (size_t i = 0; i < elements.size(); ++i) {
                gaugehost::render::Look look = gaugehost::render::look_of(elements[i], textures);
                if (!std::holds_alternative<gaugehost::render::NeedleLook>(look)) continue;
                gaugehost::render::Coverage c;
                gaugehost::render::cover(elements[i], look, textures, w, h, c, scale);
                gaugehost::render::Layer drawn(w, h);
                int x_min = w, x_max = 0, y_min = h, y_max = 0;
                for (int y = 0; y < h; ++y) {
                    painter.draw(i, elements[i], look, drawn, {0, y, w, 1});
                    int c0 = 0, c1 = 0;
                    bool any = c.row(y, c0, c1);
                    if (any) {
                        covered += c1 - c0;
                        x_min = std::min(x_min, c0), x_max = std::max(x_max, c1);
                        y_min = std::min(y_min, y), y_max = std::max(y_max, y + 1);
                    }
                    for (int x = 0; x < w; ++x) {
                        if (!drawn.at(x, y)) continue;
                        ASSERT_TRUE(any && x >= c0 && x < c1)
                            << "element " << i << " step " << step << " pixel " << x << "," << y;
                    }
                }
                if (x_max > x_min) boxes += long(x_max - x_min) * (y_max - y_min);
            }
        }
        EXPECT_LT(covered, boxes) << "the coverage hugs the needles closer than their boxes";
    }
}

// A gauge on which only needles move, shown smaller, is drawn straight at
// that size: what it shows is the gauge drawn at its own size and scaled,
// but for the filtering at the needles' edges (at most 53 of 255 here).
// A needle off by half a pixel, or its bitmap by one, is more than that,
// and so are static layers scaled one by one where their edges overlap.
TEST(Needle, DrawnSmallerIsTheWholeGaugeScaled)
{
    const struct {
        const char* gauge;
        std::string module;
        std::vector<int> tokens;  // what turns its needles
    } cases[] = {
        {"Dial", fixtures_folder() + "/RenderFixture.so", {2001, 2002}},
        {"Airspeed", std::string(ORVANE_GAUGES_DIR) + "/Orvane.so", {61}},
    };
    for (const auto& c : cases) {
        FixtureGauge fixture(c.gauge, c.module);
        auto& [tokens, host, module, gauge] = fixture;
        const int native = gauge.background_width();  // the picture's own width
        for (double value : {0.0, 23.3, 61.7, 137.0}) {
            for (int token : c.tokens) tokens.set(token, value);
            for (int i = 0; i < 400; ++i) gauge.update();  // past any limit on how fast a needle turns
            gauge.set_drawn_width(native);
            const Image whole = gaugehost::render_gauge(gauge);
            for (double fraction : {0.9, 0.75, 0.55}) {
                const int width = int(std::lround(native * fraction));
                SCOPED_TRACE(std::string(c.gauge) + " value " + std::to_string(value) + " width " +
                             std::to_string(width));
                gauge.set_drawn_width(width);
                const Image drawn = gaugehost::render_gauge(gauge);
                const Image scaled = gaugehost::scale_image(whole, drawn.width, drawn.height);
                ASSERT_EQ(drawn.height, scaled.height);
                long total = 0;
                int worst = 0;
                for (size_t p = 0; p < drawn.pixels.size(); ++p) {
                    // Premultiplied: the colour of a pixel next to clear
                    // does not count for more than it shows.
                    const uint32_t a = gaugehost::render::premultiply(drawn.pixels[p]),
                                   b = gaugehost::render::premultiply(scaled.pixels[p]);
                    int d = 0;
                    for (int shift = 0; shift < 32; shift += 8)
                        d = std::max(d, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
                    total += d;
                    worst = std::max(worst, d);
                }
                EXPECT_LT(double(total) / double(drawn.pixels.size()), 0.5);
                EXPECT_LE(worst, 64);
            }
        }
    }
}

// Where an opaque static layer drawn after a needle hides it (the
// airspeed dial's cover over its Mach disc, which shows only through a
// window), the needle's coverage leaves those pixels out: turning it never
// changes them. Every pixel left out is opaque in the finished picture and
// the same wherever the needles under the cover point.
TEST(Needle, WhatAnOpaqueCoverHidesIsLeftOutOfItsCoverage)
{
    const struct {
        const char* gauge;
        std::string module;
        std::vector<int> tokens;  // the needles under the cover, set to the same values in turn
        bool hides;               // some needle row ends under the cover
    } cases[] = {
        {"Dial",
         fixtures_folder() + "/RenderFixture.so",
         {2001, 2002},
         false},  // needle tips reach past the ring
        {"Airspeed", std::string(ORVANE_GAUGES_DIR) + "/Orvane.so", {64}, true},  // the Mach disc
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gauge);
        FixtureGauge fixture(c.gauge, c.module);
        auto& [tokens, host, module, gauge] = fixture;
        gaugehost::render::ElementTextures textures(gauge);
        gaugehost::render::StaticLayers layers;
        long left_out = 0;
        Image first;
        for (int step = 0; step < 12; ++step) {
            for (int token : c.tokens) tokens.set(token, step * 2500.0);
            gauge.update();
            const auto& elements = gauge.elements();
            const Image picture = gaugehost::render_gauge(gauge);
            if (step == 0) first = picture;
            const int w = picture.width, h = picture.height;
            layers.build(elements, textures, w, h);
            // Whether a static element drawn after element i is opaque at (x, y).
            auto opaque_above = [&](size_t i, int x, int y) {
                for (size_t k = i + 1; k < elements.size(); ++k) {
                    const auto* e = elements[k].element;
                    if (elements[k].kind() != ELEMENT_STATIC || elements[k].hidden()) continue;
                    const auto* t = textures.texture(e->bitmap, gaugehost::render::keys_black(elements[k]));
                    int tx = x - e->position.x, ty = y - e->position.y;
                    if (t && tx >= 0 && ty >= 0 && tx < t->width && ty < t->height &&
                        gaugehost::render::alpha_of(t->padded.at(tx + 1, ty + 1)) == 255)
                        return true;
                }
                return false;
            };
            for (size_t i = 0; i < elements.size(); ++i) {
                gaugehost::render::Look look = gaugehost::render::look_of(elements[i], textures);
                if (!std::holds_alternative<gaugehost::render::NeedleLook>(look)) continue;
                gaugehost::render::Coverage whole;
                gaugehost::render::cover(elements[i], look, textures, w, h, whole);
                gaugehost::render::Coverage trimmed = whole;
                layers.trim_hidden(i, trimmed);
                ASSERT_EQ(trimmed.rows.size(), whole.rows.size());
                for (size_t r = 0; r < whole.rows.size(); ++r) {
                    const int y = whole.y0 + int(r);
                    auto [w0, w1] = whole.rows[r];
                    auto [t0, t1] = trimmed.rows[r];
                    ASSERT_TRUE(t1 <= t0 || (t0 >= w0 && t1 <= w1)) << "row " << y;
                    for (int x = w0; x < w1; ++x) {
                        if (t1 > t0 && x >= t0 && x < t1) continue;
                        ++left_out;
                        ASSERT_TRUE(opaque_above(i, x, y)) << "pixel " << x << "," << y;
                        ASSERT_TRUE(picture.at(x, y) == first.at(x, y)) << "pixel " << x << "," << y;
                    }
                }
            }
        }
        EXPECT_EQ(left_out > 0, c.hides) << left_out << " pixels left out";
    }
}

TEST(Needle, HiddenElementIsNotDrawnAndLaterOnesAre)
{
    Image shown = draw("Dial", {"--token", "2002=50"});
    Image hidden = draw("Dial", {"--token", "2002=50", "--token", "2003=1"});
    EXPECT_GT(find(shown, bluish).count, 0);
    EXPECT_EQ(find(hidden, bluish).count, 0);
    // The cover after the hidden needle is still drawn.
    EXPECT_EQ(hidden.at(32, 2), (Rgba{120, 80, 40, 255}));
    EXPECT_GT(find(hidden, reddish).count, 0);
}

TEST(StaticImage, BlackIsTransparent)
{
    Image p = draw("Dial", {});
    EXPECT_EQ(p.at(0, 0).a, 0);      // black corner of the face
    EXPECT_EQ(p.at(40, 40), kFace);  // face under the cover's black window
    EXPECT_EQ(p.at(32, 2), (Rgba{120, 80, 40, 255}));
}

struct StripCase {
    double value;
    int first_bar, second_bar;  // bars seen at window columns 4-5 and 14-15
};

class Strip : public ::testing::TestWithParam<StripCase> {};

TEST_P(Strip, WindowShowsTheStripColumnsOfItsPosition)
{
    const StripCase& c = GetParam();
    char token[32];
    std::snprintf(token, sizeof token, "2006=%g", c.value);
    Image p = draw("Parts", {"--token", token});
    // The window sits at (40,2).
    EXPECT_EQ(p.at(44, 7), kBars[c.first_bar]) << c.value;
    EXPECT_EQ(p.at(45, 7), kBars[c.first_bar]) << c.value;
    EXPECT_EQ(p.at(54, 7), kBars[c.second_bar]) << c.value;
    EXPECT_EQ(p.at(46, 7), (Rgba{30, 30, 80, 255}));
    EXPECT_EQ(p.at(50, 7), kIndex) << "window colours other than (1,1,1) are drawn as themselves";
    EXPECT_EQ(p.at(40, 2), (Rgba{90, 90, 90, 255})) << "black window pixels show nothing";
    EXPECT_EQ(p.at(44, 13), (Rgba{90, 90, 90, 255})) << "black strip pixels are transparent";
}

INSTANTIATE_TEST_SUITE_P(Positions, Strip,
                         ::testing::Values(StripCase{0, 0, 1}, StripCase{25, 1, 2}, StripCase{50, 2, 3},
                                           StripCase{100, 4, 5}, StripCase{150, 4, 5}, StripCase{-20, 0, 1}));

// The horizon sprite: texture centre (18,40), bar on its middle row.
constexpr double kHorizonX = 18, kHorizonY = 40;

bool whitish(Rgba c)
{
    return c.a > 128 && c.r > 200 && c.g > 200 && c.b > 200;
}

TEST(Sprite, PitchUpMovesTheHorizonDown)
{
    for (double pitch : {-5.0, 0.0, 5.0}) {
        Image p = draw("Parts", {"--token", "78=" + std::to_string(pitch)});
        Spot bar = find(p, whitish, 2, 24, 34, 56);
        ASSERT_GT(bar.count, 0) << pitch;
        EXPECT_NEAR(bar.y, kHorizonY + 2 * pitch, 0.6) << pitch;
    }
}

TEST(Sprite, RightBankTurnsTheHorizonAnticlockwise)
{
    // Bank 20 to the right (token 80 positive), rotation scale -1: the
    // horizon's right end rises, as the world tilts against the aircraft.
    Image p = draw("Parts", {"--token", "80=20"});
    Spot mark = find(p, reddish, 2, 24, 34, 56);
    ASSERT_GT(mark.count, 0);
    EXPECT_LT(mark.y, kHorizonY - 2);
    EXPECT_NEAR(direction(kHorizonX, kHorizonY, mark.x, mark.y), 340.0, 3.0);
    Spot left = find(p, whitish, 2, 24, 12, 56);
    EXPECT_GT(left.y, kHorizonY + 1);
}

TEST(Sprite, PitchShiftsAlongTheTurnedVertical)
{
    Image p = draw("Parts", {"--token", "80=90", "--token", "78=3"});
    // Turned a quarter anticlockwise the bar stands upright, and a pitch of
    // 3 (6 pixels along its own downward axis) moves it right.
    Spot bar = find(p, whitish, 2, 24, 34, 56);
    EXPECT_NEAR(bar.x, kHorizonX + 6, 0.6);
}

TEST(Sprite, ShownOnlyThroughItsMask)
{
    Image p = draw("Parts", {});
    // Outside the mask's disc the face shows even where the bar would be.
    EXPECT_EQ(p.at(3, 39), (Rgba{90, 90, 90, 255}));
    EXPECT_TRUE(whitish(p.at(18, 39)));
}

TEST(IconAndSlider, ShowTheirPictureAndOffset)
{
    Image p = draw("Parts", {"--token", "2004=1", "--token", "2005=7"});
    EXPECT_EQ(p.at(6, 6), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(p.at(23, 10), kSlider);
    EXPECT_EQ(p.at(23, 3), (Rgba{90, 90, 90, 255}));
    Image hole = draw("Parts", {"--token", "2004=2"});
    EXPECT_EQ(hole.at(2, 2), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(hole.at(6, 6), (Rgba{90, 90, 90, 255})) << "black icon pixels are transparent";
}

TEST(String, LeftAlignedAndCentredInItsBox)
{
    Image p = draw("Parts", {"--token", "2008=29.92"});
    // Box (38,30) 40x18 filled with the background colour.
    EXPECT_EQ(p.at(38, 30), (Rgba{0, 0, 64, 255}));
    EXPECT_EQ(p.at(77, 47), (Rgba{0, 0, 64, 255}));
    auto yellow = [](Rgba c) { return c.r > 150 && c.g > 150 && c.b < 100; };
    Spot text = find(p, yellow, 38, 30, 78, 48);
    ASSERT_GT(text.count, 20);
    int min_x = 1000, min_y = 1000, max_y = -1;
    for (int y = 30; y < 48; ++y)
        for (int x = 38; x < 78; ++x)
            if (yellow(p.at(x, y)))
                min_x = std::min(min_x, x), min_y = std::min(min_y, y), max_y = std::max(max_y, y);
    EXPECT_LE(min_x, 41);
    // Digits stand on the baseline; the cell is centred, so their middle is
    // a little above the box's.
    EXPECT_NEAR((min_y + max_y + 1) / 2.0, 39.0, 3.0);
    EXPECT_EQ(find(p, yellow, 0, 14, 80, 30).count, 0) << "text outside its box";
}

// Glyphs are kept once drawn, each at its own size: a text drawn at one
// size, then at others, then at the first again comes out as it did first.
TEST(String, EachSizeKeepsItsOwnGlyphs)
{
    using gaugehost::render::render_text;
    if (gaugehost::render::monospace_font_path().empty()) GTEST_SKIP() << "no font";
    const gaugehost::render::Pixel ink = gaugehost::render::pack(255, 255, 0, 255);
    auto draw_text = [&](int cell) { return render_text("29.92", 80, 40, cell, ink, 0); };
    // The rows that hold ink.
    auto inked_rows = [](const gaugehost::render::Layer& l) {
        int rows = 0;
        for (int y = 0; y < l.height; ++y)
            rows += std::any_of(l.row(y), l.row(y) + l.width, [](auto p) { return p != 0; });
        return rows;
    };
    const auto small = draw_text(12), large = draw_text(30);
    EXPECT_GT(inked_rows(large), inked_rows(small) + 5);
    for (int between : {18, 30, 7}) {
        EXPECT_FALSE(draw_text(between).pixels == small.pixels) << between;
        EXPECT_TRUE(draw_text(12).pixels == small.pixels) << "after " << between;
    }
    EXPECT_TRUE(draw_text(30).pixels == large.pixels);
}

// Whatever the callbacks return, drawing stays defined (the sanitized
// build checks every conversion) and the picture keeps its size.
class ExtremeValues : public ::testing::TestWithParam<const char*> {};

TEST_P(ExtremeValues, DrawWithoutFaults)
{
    for (const char* gauge : {"Dial", "Parts"}) {
        std::vector<std::string> steps;
        for (int token : {2001, 2002, 2004, 2005, 2006, 78, 80, 2008})
            steps.insert(steps.end(), {"--token", std::to_string(token) + "=" + GetParam()});
        steps.insert(steps.end(), {"--updates", "2"});
        Image p = draw(gauge, steps);
        EXPECT_EQ(p.width, std::string(gauge) == "Dial" ? 64 : 80) << GetParam();
    }
    EXPECT_EQ(draw("Dial", {"--width", "1", "--token", std::string("2001=") + GetParam()}).width, 1);
}

INSTANTIATE_TEST_SUITE_P(Values, ExtremeValues,
                         ::testing::Values("nan", "inf", "-inf", "1e300", "-1e300", "2147483648",
                                           "-2147483649", "1e-300", "123456789.5"));

TEST(MissingBitmaps, DrawNothing)
{
    Image p = draw("Bare", {"--token", "2001=10"});
    EXPECT_EQ(p.width, 30);
    EXPECT_EQ(p.height, 30);
    for (const Rgba& c : p.pixels) ASSERT_EQ(c.a, 0);
}

// Incremental drawing: after any sequence of value changes the cached
// picture equals a fresh drawing of the same state, at the native size,
// enlarged and shrunk, and a frame without changes redraws nothing.
TEST(Renderer, IncrementalPicturesMatchFreshOnes)
{
    for (const char* name : {"Dial", "Parts"}) {
        FixtureGauge fixture(name);
        auto& [tokens, host, module, gauge] = fixture;
        gaugehost::GaugeRenderer renderer(gauge);
        gauge.update();
        EXPECT_TRUE(renderer.refresh());
        EXPECT_FALSE(renderer.refresh()) << name;
        EXPECT_TRUE(renderer.changed_region().empty());
        for (int frame = 1; frame <= 40; ++frame) {
            tokens.set(2001, frame * 1.7);
            tokens.set(2002, std::sin(frame) * 120);
            tokens.set(2003, frame % 7 == 0);
            tokens.set(2004, frame % 3);
            tokens.set(2005, frame % 9);
            tokens.set(2006, frame * 4.0);
            tokens.set(78, std::sin(frame * 0.3) * 10);
            tokens.set(80, frame * 11.0);
            tokens.set(2008, 28 + frame * 0.05);
            if (frame == 20) gauge.set_drawn_width(gauge.default_width() * 3 / 2);
            if (frame == 30) gauge.set_drawn_width(gauge.default_width() * 3 / 4);
            if (frame % 5 == 0) gauge.update();  // a frame where only some values move
            gauge.update();
            renderer.refresh();
            Image fresh = gaugehost::render_gauge(gauge);
            ASSERT_EQ(renderer.picture().width, fresh.width);
            ASSERT_TRUE(renderer.picture().pixels == fresh.pixels) << name << " frame " << frame;
        }
    }
}

// A turned element's pixel is the same whichever column its redrawn span
// starts at: redrawing a row in two pieces (as overlapping damage does)
// gives what drawing it whole gives.
TEST(Renderer, APixelDoesNotDependOnWhereItsSpanStarts)
{
    for (const char* name : {"Dial", "Parts"}) {
        FixtureGauge fixture(name);
        auto& [tokens, host, module, gauge] = fixture;
        gaugehost::render::ElementTextures textures(gauge);
        gaugehost::render::ElementPainter painter(textures);
        int turned = 0;
        // At the gauge's own size, and a needle drawn straight at 3/4 of it.
        for (auto [value, scale] : {std::pair{0.0, 1.0},
                                    {13.7, 1.0},
                                    {47.1, 1.0},
                                    {101.9, 1.0},
                                    {233.3, 1.0},
                                    {13.7, 4 / 3.0},
                                    {233.3, 4 / 3.0}}) {
            for (int token : {2001, 2002, 2006, 78, 80}) tokens.set(token, value);
            gauge.update();
            const auto& elements = gauge.elements();
            painter.reset(elements.size(), {scale, scale});
            for (size_t i = 0; i < elements.size(); ++i) {
                gaugehost::render::Look look = gaugehost::render::look_of(elements[i], textures);
                if (!std::holds_alternative<gaugehost::render::NeedleLook>(look) &&
                    (scale != 1.0 || !std::holds_alternative<gaugehost::render::SpriteLook>(look)))
                    continue;
                ++turned;
                const int w = 64, h = 64;
                gaugehost::render::Layer whole(w, h), pieces(w, h);
                for (int y = 0; y < h; ++y) {
                    painter.draw(i, elements[i], look, whole, {0, y, w, 1});
                    for (int split = 1; split < w; split += 7) {
                        std::fill(pieces.row(y), pieces.row(y) + w, 0);
                        painter.draw(i, elements[i], look, pieces, {0, y, split, 1});
                        painter.draw(i, elements[i], look, pieces, {split, y, w - split, 1});
                        ASSERT_TRUE(std::equal(whole.row(y), whole.row(y) + w, pieces.row(y)))
                            << name << " element " << i << " value " << value << " row " << y << " split at "
                            << split;
                    }
                }
            }
        }
        EXPECT_GT(turned, 0) << name;
    }
}

// A value that moves too little to show changes no pixel: the refresh says
// nothing changed, so nothing is copied or sent.
TEST(Renderer, AMoveTooSmallToShowChangesNothing)
{
    FixtureGauge dial("Dial");
    auto& [tokens, host, module, gauge] = dial;
    gaugehost::GaugeRenderer renderer(gauge);
    tokens.set(2001, 10);
    gauge.update();
    renderer.refresh();
    tokens.set(2001, 10 + 1e-9);
    gauge.update();
    EXPECT_FALSE(renderer.refresh());
    EXPECT_TRUE(renderer.changed_parts().empty());
    tokens.set(2001, 30);  // a move that shows
    gauge.update();
    EXPECT_TRUE(renderer.refresh());
    EXPECT_FALSE(renderer.changed_parts().empty());
}

// Turning a row back into straight colour tells the columns that changed,
// wherever they fall in the groups of four the fast path takes (and so
// does the comparison of two premultiplied rows).
TEST(ToImageRow, TellsTheColumnsThatChanged)
{
    using gaugehost::render::Layer;
    const int w = 19;
    const struct {
        std::vector<int> changed;  // columns given another value
        int x0, x1;                // the span converted
    } cases[] = {
        {{}, 0, w},      {{0}, 0, w},        {{18}, 0, w},     {{5}, 0, w},     {{3, 4}, 0, w},
        {{2, 13}, 0, w}, {{7, 8, 9}, 1, 17}, {{16, 17}, 3, w}, {{0, 18}, 0, w}, {{4}, 4, 5},
    };
    for (const auto& c : cases) {
        Layer layer(w, 1);
        // Opaque, partly clear and clear pixels, mixed in the groups of four.
        for (int x = 0; x < w; ++x)
            layer.row(0)[x] = x % 7 == 6 ? 0
                              : x % 3    ? gaugehost::render::pack(200, 100, 50, 255)
                                         : gaugehost::render::pack(40, 20, 10, 128);
        Image image(w, 1);
        gaugehost::render::to_image(layer, image, {0, 0, w, 1});
        const Image before = image;
        const Layer unchanged = layer;
        for (int x : c.changed) layer.row(0)[x] = gaugehost::render::pack(1, 2, 3, 255);
        auto [first, last] = gaugehost::render::to_image_row(layer, image, 0, c.x0, c.x1);
        int expect_first = c.x1, expect_last = c.x0;
        for (int x : c.changed)
            if (x >= c.x0 && x < c.x1)
                expect_first = std::min(expect_first, x), expect_last = std::max(expect_last, x + 1);
        if (expect_first >= expect_last) expect_first = expect_last = c.x0;
        EXPECT_EQ(first, expect_first) << "first change of " << c.changed.size();
        EXPECT_EQ(last, expect_last);
        // The same columns between two premultiplied rows.
        EXPECT_EQ(gaugehost::render::differing_columns(unchanged.row(0), layer.row(0), c.x0, c.x1),
                  std::pair(expect_first, expect_last));
        Image fresh(w, 1);
        gaugehost::render::to_image(layer, fresh, {0, 0, w, 1});
        for (int x = c.x0; x < c.x1; ++x) EXPECT_TRUE(image.at(x, 0) == fresh.at(x, 0)) << "column " << x;
        for (int x = 0; x < w; ++x) {
            if (x >= c.x0 && x < c.x1) continue;
            EXPECT_TRUE(image.at(x, 0) == before.at(x, 0)) << "column " << x;
        }
    }
}

TEST(Renderer, RedrawsOnlyWhereAMovingElementWas)
{
    FixtureGauge parts("Parts");
    auto& [tokens, host, module, gauge] = parts;
    gaugehost::GaugeRenderer renderer(gauge);
    gauge.update();
    renderer.refresh();
    tokens.set(2005, 3);  // the slider: 8x4 at (20,2), moving 3 down
    gauge.update();
    EXPECT_TRUE(renderer.refresh());
    gaugehost::Rect r = renderer.changed_region();
    EXPECT_EQ(r.x, 20);
    EXPECT_EQ(r.y, 2);
    EXPECT_EQ(r.width, 8);
    EXPECT_EQ(r.height, 7);
}

TEST(Png, RoundTripKeepsEveryChannel)
{
    Image image(3, 2);
    image.at(0, 0) = {1, 2, 3, 4};
    image.at(2, 1) = {255, 128, 0, 255};
    image.at(1, 0) = {10, 20, 30, 0};
    std::string path = std::string(ORVANE_BINARY_DIR) + "/render_png_round_trip.png";
    gaugehost::write_png(image, path);
    Image back = gaugehost::read_png(path);
    EXPECT_EQ(back.width, 3);
    EXPECT_EQ(back.height, 2);
    EXPECT_TRUE(back.pixels == image.pixels);
    std::filesystem::remove(path);
}

TEST(Png, BadFilesGiveClearErrors)
{
    std::string path = std::string(ORVANE_BINARY_DIR) + "/render_not_a_png.png";
    write_bmp(Image(2, 2), path);
    EXPECT_THROW(gaugehost::read_png(path), std::runtime_error);
    EXPECT_THROW(gaugehost::read_png(path + ".missing"), std::runtime_error);
    EXPECT_THROW(gaugehost::write_png(Image(2, 2), "/nonexistent-folder/x.png"), std::runtime_error);
    std::filesystem::remove(path);
}

TEST(ScaleImage, AveragesWhenShrinkingAndKeepsFlatColours)
{
    Image checker(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            checker.at(x, y) = (x + y) % 2 ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 0, 255};
    Image half = gaugehost::scale_image(checker, 2, 2);
    for (const Rgba& c : half.pixels) {
        EXPECT_NEAR(c.r, 128, 1);
        EXPECT_EQ(c.a, 255);
    }
    Image flat(5, 3, {10, 200, 30, 255});
    for (const Rgba& c : gaugehost::scale_image(flat, 13, 7).pixels) EXPECT_EQ(c, (Rgba{10, 200, 30, 255}));
    // Transparent neighbours do not darken a colour (premultiplied filtering).
    Image edge(2, 1);
    edge.at(0, 0) = {255, 255, 255, 255};
    Image one = gaugehost::scale_image(edge, 1, 1);
    EXPECT_EQ(one.at(0, 0).r, 255);
    EXPECT_NEAR(one.at(0, 0).a, 128, 1);
}

TEST(Resample, EachChannelKeepsItsOwnExactAverage)
{
    using namespace gaugehost::render;
    // Channels that differ, so that a mix-up between them shows.
    const Pixel p = pack(10, 60, 200, 250), q = pack(3, 101, 0, 255);
    Layer checker(8, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x) checker.row(y)[x] = (x + y) % 2 ? q : p;
    Layer half(2, 1);
    resample(checker, half, {0, 0, 2, 1});
    // Halves round up: (p + q + 1) / 2 per channel.
    for (Pixel r : half.pixels) EXPECT_EQ(r, pack(7, 81, 100, 253));
    // Odd numbers of taps and rows, shrinking and enlarging.
    Layer flat(12, 9, p);
    for (auto [w, h] : {std::pair{9, 7}, {5, 4}, {7, 3}, {17, 13}}) {
        Layer out(w, h);
        resample(flat, out, {0, 0, w, h});
        for (Pixel r : out.pixels) EXPECT_EQ(r, p) << w << "x" << h;
    }
}

// A needle's bitmap for a gauge drawn smaller: each pixel averaged over a
// box as wide as a pixel drawn spans of the bitmap, centred on it. A single
// white pixel spreads by the parts of the box that fall on it.
TEST(BoxFiltered, SpreadsAPixelOverTheBoxRoundIt)
{
    using namespace gaugehost::render;
    const struct {
        double width;
        int margin;
        uint32_t centre, side, corner;  // every channel of the white pixel spread
    } cases[] = {
        {1.0, 0, 255, 0, 0},       // the pixel itself
        {4 / 3.0, 1, 143, 24, 4},  // 3/4 and 1/8 of the box across
        {1.5, 1, 113, 28, 7},      // 2/3 and 1/6
        {2.0, 1, 64, 32, 16},      // 1/2 and 1/4
    };
    Image white(1, 1, {255, 255, 255, 255});
    const Texture one = make_texture(white, false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        int mx = -1, my = -1;
        const Texture t = box_filtered(one, c.width, c.width, mx, my);
        ASSERT_EQ(mx, c.margin);
        ASSERT_EQ(my, c.margin);
        ASSERT_EQ(t.width, 1 + 2 * c.margin);
        ASSERT_EQ(t.height, 1 + 2 * c.margin);
        for (int y = 0; y < t.height; ++y)
            for (int x = 0; x < t.width; ++x) {
                const int away = std::abs(x - c.margin) + std::abs(y - c.margin);
                const uint32_t v = away == 0 ? c.centre : away == 1 ? c.side : c.corner;
                EXPECT_EQ(t.padded.at(x + 1, y + 1), pack(v, v, v, v)) << x << "," << y;
            }
    }
    // Inside a flat area nothing changes.
    const Texture flat = make_texture(Image(6, 5, {10, 200, 30, 255}), false);
    int mx = 0, my = 0;
    const Texture f = box_filtered(flat, 1.6, 1.3, mx, my);
    for (int y = 1; y < flat.height - 1; ++y)
        for (int x = 1; x < flat.width - 1; ++x)
            EXPECT_EQ(f.padded.at(x + mx + 1, y + my + 1), flat.padded.at(x + 1, y + 1)) << x << "," << y;
}

// A scaled row redrawn in pieces of any width is the row drawn whole, for
// shrinking (a few source rows per row, or many) and enlarging; colours of
// every alpha, so that no channel may leak into another.
TEST(Resample, ARowDrawnInPiecesIsTheRowDrawnWhole)
{
    using namespace gaugehost::render;
    uint32_t seed = 3;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    struct Case {
        int width, height, to_width, to_height;
    };
    for (const Case& c : {Case{40, 36, 30, 27}, Case{43, 29, 32, 22}, Case{30, 30, 45, 45},
                          Case{60, 48, 7, 5}, Case{25, 20, 80, 64}}) {
        Layer source(c.width, c.height);
        for (Pixel& p : source.pixels) {
            uint32_t r = next(), a = (r & 3) ? 255 : r >> 24;
            p = multiply(r & 0x00FFFFFFu, a) | a << 24;
        }
        const Resampler resampler(c.width, c.height, c.to_width, c.to_height);
        Layer whole(c.to_width, c.to_height), pieces(c.to_width, c.to_height);
        for (int y = 0; y < c.to_height; ++y) {
            resampler.row(source, whole, y, 0, c.to_width);
            for (int x = 0; x < c.to_width;) {
                int end = std::min(c.to_width, x + 1 + int(next() % 6));
                resampler.row(source, pieces, y, x, end);
                x = end;
            }
        }
        EXPECT_EQ(pieces.pixels, whole.pixels) << c.width << "x" << c.height << " to " << c.to_width;
        // And the whole is the average: a flat source comes out flat.
        Layer flat(c.width, c.height, pack(10, 60, 200, 250)), out(c.to_width, c.to_height);
        for (int y = 0; y < c.to_height; ++y) resampler.row(flat, out, y, 0, c.to_width);
        for (Pixel p : out.pixels) ASSERT_EQ(p, pack(10, 60, 200, 250));
    }
}

// A row of samples is cut to the steps that fall inside the texture, exactly
// those at which the bounds-checked sample could read it, for steps in
// either direction, none, and starts far outside.
TEST(Sampler, StepsInsideAreExactlyTheOnesThatReadTheTexture)
{
    const gaugehost::render::Texture t =
        gaugehost::render::make_texture(Image(10, 7, Rgba{9, 9, 9, 255}), false);
    const gaugehost::render::Sampler sample(t);
    auto inside = [&](int64_t u, int64_t v) {
        return u >= 0 && v >= 0 && (u >> 16) < sample.x_end && (v >> 16) < sample.y_end;
    };
    unsigned seed = 7;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, int64_t(seed >> 8 & 0xFFFFF) - 0x80000; };
    const int64_t n = 64;
    for (int trial = 0; trial < 4000; ++trial) {
        int64_t u = next() * 16, v = next() * 16;
        int64_t du = trial % 5 == 0 ? 0 : next() / 4, dv = trial % 7 == 0 ? 0 : next() / 4;
        if (trial % 11 == 0) u = -(int64_t(1) << 40);  // far outside
        int64_t k0 = 0, k1 = n;
        sample.steps_inside(u, v, du, dv, k0, k1);
        ASSERT_LE(0, k0);
        ASSERT_LE(k0, k1);
        ASSERT_LE(k1, n);
        for (int64_t k = 0; k < n; ++k)
            ASSERT_EQ(inside(u + k * du, v + k * dv), k >= k0 && k < k1)
                << "u " << u << " du " << du << " v " << v << " dv " << dv << " step " << k;
    }
}

// A row of samples composited at once gives, pixel for pixel, each sample
// composited over its target one by one (the fast paths take them four at
// a time, and eight where the processor has AVX2): premultiplied texels of
// every alpha, targets with and without alpha, rows of every length up to
// a few eights, steps either way.
TEST(Sampler, ARowOverIsEachSampleOver)
{
    using namespace gaugehost::render;
    uint32_t seed = 99;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    auto premultiplied = [&] {
        uint32_t r = next();
        uint32_t a = (r & 3) == 0 ? 0 : (r & 3) == 1 ? 255 : r >> 24;
        return multiply(r & 0x00FFFFFFu, a) | a << 24;
    };
    Image bitmap(37, 23);
    Texture t = make_texture(bitmap, false);
    // A clear band down the left, where a row's samples may all be clear.
    for (int y = 1; y <= 23; ++y)
        for (int x = 1; x <= 37; ++x) t.padded.row(y)[x] = x <= 12 ? 0 : premultiplied();
    const Sampler sample(t);
    for (int trial = 0; trial < 3000; ++trial) {
        const int64_t n = trial % 22;
        const int64_t du = int64_t(next() % 131072) - 65536, dv = int64_t(next() % 131072) - 65536;
        int64_t u = int64_t(next() % (38u << 16)), v = int64_t(next() % (24u << 16));
        int64_t k0 = 0, k1 = n;
        sample.steps_inside(u, v, du, dv, k0, k1);
        std::vector<Pixel> row(size_t(n) + 2), expected;
        for (Pixel& p : row) p = trial % 3 ? premultiplied() : (next() | 0xFF000000u);
        expected = row;
        for (int64_t k = k0; k < k1; ++k) {
            Pixel p = sample.inside(u + k * du, v + k * dv);
            if (p) expected[size_t(k + 1)] = over(p, expected[size_t(k + 1)]);
        }
        sample.over_row(row.data() + 1 + k0, u + k0 * du, v + k0 * dv, du, dv, k1 - k0);
        ASSERT_EQ(row, expected) << "trial " << trial << " u " << u << " du " << du << " v " << v << " dv "
                                 << dv;
    }
}

TEST(FloorInt, IsStdFloor)
{
    for (double v : {-2.5, -2.0, -1.0 / 3, -0.0, 0.0, 0.25, 1.0, 7.999999, -7.999999, 1e15 - 0.5, -1e15 + 0.5,
                     4503599627370497.0, -4503599627370497.0, 65535.99999999999})
        EXPECT_EQ(gaugehost::render::floor_int(v), int64_t(std::floor(v))) << v;
}

TEST(Texture, BilinearSampleIsMixAcrossThenDown)
{
    using namespace gaugehost::render;
    // Random corners (every channel up to 255) and fractions, each sample
    // checked against the channel-pair mixes it must equal exactly.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed;
    };
    Texture t;
    t.padded = Layer(4, 4);
    for (int k = 0; k < 20000; ++k) {
        for (Pixel& px : t.padded.pixels) px = next();
        const Pixel a = t.padded.at(1, 1), b = t.padded.at(2, 1), c = t.padded.at(1, 2),
                    d = t.padded.at(2, 2);
        const uint32_t fx = next() >> 24, fy = next() >> 24;
        const int64_t u = 65536 + int64_t(fx << 8), v = 65536 + int64_t(fy << 8);
        const Pixel expected = (fx == 0 && fy == 0) ? a : mix(mix(a, b, fx), mix(c, d, fx), fy);
        ASSERT_EQ(t.sample(u, v), expected) << fx << " " << fy;
    }
}

TEST(Composite, OverBlendsByAlpha)
{
    Image target(2, 1, {0, 0, 255, 255});
    Image source(2, 1);
    source.at(0, 0) = {255, 0, 0, 255};
    source.at(1, 0) = {255, 0, 0, 128};
    gaugehost::composite_over(target, source, 0, 0);
    EXPECT_EQ(target.at(0, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_NEAR(target.at(1, 0).r, 128, 1);
    EXPECT_NEAR(target.at(1, 0).b, 127, 1);
    EXPECT_EQ(target.at(1, 0).a, 255);
    gaugehost::composite_over(target, source, -5, 7);  // clipped away entirely
}

// Over a backdrop in one pass is the backdrop copied, then the source over
// it: clear, opaque and partly clear pixels in groups of four and alone, at
// offsets that clip.
TEST(Composite, OverABackdropEqualsRestoringItFirst)
{
    uint32_t seed = 7;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    const uint8_t alphas[] = {0, 255, 255, 0, 128, 255, 1, 254};
    Image backdrop(23, 17), source(13, 11), target(23, 17);
    for (Rgba& p : backdrop.pixels)
        p = {uint8_t(next() >> 24), uint8_t(next() >> 24), 40, uint8_t(next() >> 24)};
    for (size_t i = 0; i < source.pixels.size(); ++i) {
        uint32_t r = next();
        // Runs of one alpha, so that whole groups of four are clear or opaque.
        source.pixels[i] = {uint8_t(r >> 24), uint8_t(r >> 16), uint8_t(r >> 8), alphas[(i / 5) % 8]};
    }
    struct Case {
        int x, y;
        gaugehost::Rect region;
    };
    for (const Case& c : {Case{0, 0, {0, 0, 13, 11}}, Case{5, 3, {1, 2, 9, 7}}, Case{-4, -2, {0, 0, 13, 11}},
                          Case{15, 10, {0, 0, 13, 11}}, Case{3, 3, {6, 0, 1, 11}}}) {
        for (Rgba& p : target.pixels) p = {uint8_t(next() >> 24), 1, 2, 3};
        Image expected = target;
        for (int y = 0; y < target.height; ++y)
            for (int x = 0; x < target.width; ++x) {
                bool inside = x >= c.x + c.region.x && x < c.x + c.region.x + c.region.width &&
                              y >= c.y + c.region.y && y < c.y + c.region.y + c.region.height;
                if (inside) expected.at(x, y) = backdrop.at(x, y);
            }
        gaugehost::composite_over(expected, source, c.x, c.y, c.region);
        gaugehost::composite_over(target, backdrop, source, c.x, c.y, c.region);
        EXPECT_EQ(target.pixels, expected.pixels) << c.x << "," << c.y;
    }
    Image small(3, 3);
    EXPECT_THROW(gaugehost::composite_over(target, small, source, 0, 0, {0, 0, 13, 11}),
                 std::invalid_argument);
}

}  // namespace
