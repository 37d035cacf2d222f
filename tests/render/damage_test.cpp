// The renderer's damage bookkeeping: spans merge as pixel sets do, rows of
// equal spans make one rectangle, damage carries over to a scaled picture,
// and the changed parts of a refresh hold every pixel it changed while
// hugging them closer than the changed region.
#include "host/render/damage.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "host/gauges/host.h"
#include "host/gauges/loaded_gauge.h"
#include "host/render/pixels.h"
#include "host/render/renderer.h"
#include "render_support.h"

using gaugehost::Rect;
using gaugehost::render::Spans;
using Columns = std::vector<std::pair<int, int>>;

namespace {

::testing::AssertionResult same_rect(const Rect& r, int x, int y, int width, int height)
{
    if (r.x == x && r.y == y && r.width == width && r.height == height) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "rectangle " << r.x << "," << r.y << " " << r.width << "x" << r.height;
}

bool inside(const Rect& r, int x, int y)
{
    return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

TEST(DamageSpans, MergeWhereTheyOverlapOrTouch)
{
    Spans s;
    s.reset(4);
    s.add(1, 10, 20);
    s.add(1, 30, 40);
    s.add(1, 20, 25);  // touches the first
    s.add(1, 0, 5);
    EXPECT_EQ(s.rows[1], (Columns{{0, 5}, {10, 25}, {30, 40}}));
    s.add(1, 12, 14);  // inside one
    s.add(1, 38, 45);  // past the end of the last
    EXPECT_EQ(s.rows[1], (Columns{{0, 5}, {10, 25}, {30, 45}}));
    s.add(1, 4, 31);  // reaches all three
    EXPECT_EQ(s.rows[1], (Columns{{0, 45}}));
    // Rows outside the set and empty spans add nothing.
    s.add(-1, 0, 10);
    s.add(4, 0, 10);
    s.add(2, 5, 5);
    EXPECT_EQ(s.used, std::vector<int>{1});
    s.clear();
    EXPECT_TRUE(s.empty());
    EXPECT_TRUE(s.rows[1].empty());
}

TEST(DamageSpans, RowsOfEqualSpansMakeOneRectangle)
{
    Spans s;
    s.reset(10);
    for (int y : {5, 2, 3, 4}) s.add(y, 1, 4);  // rows 2 to 5, added out of order
    s.add(3, 8, 9);                             // a second span on row 3 only
    s.add(7, 1, 4);                             // the same columns after a row without any
    std::vector<Rect> rects;
    gaugehost::render::merge_into_rects(s, rects);
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_TRUE(same_rect(rects[0], 1, 2, 3, 4));
    EXPECT_TRUE(same_rect(rects[1], 8, 3, 1, 1));
    EXPECT_TRUE(same_rect(rects[2], 1, 7, 3, 1));
}

// What a change of some pixels can change in the scaled picture: every
// scaled pixel that comes out different after the change lies in the spans
// carried over, and these reach no further than the filter does (a pixel
// shrunk to three quarters weighs in at most two scaled pixels across; one
// enlarged, in those whose sample falls less than a pixel from it: at double
// size, four).
TEST(DamageSpans, CarryOverToAScaledPictureAsFarAsTheFilterReaches)
{
    using gaugehost::render::Layer;
    using gaugehost::render::Pixel;
    uint32_t seed = 5;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    auto opaque = [&] { return next() | 0xFF000000u; };
    struct Case {
        int native_width, native_height, drawn_width, drawn_height, most_across;
    };
    for (const Case& c : {Case{40, 30, 30, 23, 2}, Case{40, 30, 20, 15, 2}, Case{41, 29, 15, 11, 2},
                          Case{20, 15, 40, 30, 4}, Case{20, 15, 30, 23, 3}, Case{17, 13, 50, 37, 6}}) {
        const gaugehost::render::Resampler resampler(c.native_width, c.native_height, c.drawn_width,
                                                     c.drawn_height);
        for (int trial = 0; trial < 20; ++trial) {
            Layer before(c.native_width, c.native_height);
            for (Pixel& p : before.pixels) p = opaque();
            Layer after = before;
            Spans native, drawn;
            native.reset(c.native_height);
            drawn.reset(c.drawn_height);
            // A single pixel, a short span, a whole row.
            const int y = int(next() % uint32_t(c.native_height)), x = int(next() % uint32_t(c.native_width));
            const int x1 = trial % 3 == 0   ? x + 1
                           : trial % 3 == 1 ? std::min(c.native_width, x + 3)
                                            : c.native_width;
            const int x0 = trial % 3 == 2 ? 0 : x;
            native.add(y, x0, x1);
            for (int i = x0; i < x1; ++i) after.row(y)[i] = opaque();
            gaugehost::render::scale_spans(native, resampler, drawn);
            Layer scaled_before(c.drawn_width, c.drawn_height), scaled_after(c.drawn_width, c.drawn_height);
            for (int d = 0; d < c.drawn_height; ++d) {
                resampler.row(before, scaled_before, d, 0, c.drawn_width);
                resampler.row(after, scaled_after, d, 0, c.drawn_width);
            }
            int rows_reached = 0;
            for (int d = 0; d < c.drawn_height; ++d) {
                const auto& spans = drawn.rows[size_t(d)];
                ASSERT_LE(spans.size(), 1u);
                if (!spans.empty()) {
                    ++rows_reached;
                    EXPECT_LE(spans[0].second - spans[0].first,
                              c.most_across + (x1 - x0 - 1) * c.drawn_width / c.native_width + 1);
                }
                for (int i = 0; i < c.drawn_width; ++i) {
                    if (scaled_before.at(i, d) == scaled_after.at(i, d)) continue;
                    bool inside = !spans.empty() && i >= spans[0].first && i < spans[0].second;
                    ASSERT_TRUE(inside) << c.native_width << "->" << c.drawn_width << " pixel " << i << ","
                                        << d << " changed outside what the change at row " << y << " columns "
                                        << x0 << "-" << x1 << " reaches";
                }
            }
            EXPECT_GE(rows_reached, 1);
            EXPECT_LE(rows_reached, c.most_across);
        }
    }
}

// Every pixel a refresh changes lies in one of its changed parts; the parts
// are disjoint, fill the changed region's bounds and, for a needle turning
// to a slant, cover less than that region.
TEST(ChangedParts, HoldEveryChangedPixel)
{
    for (int width : {64, 96}) {
        gaugehost::TokenStore tokens;
        gaugehost::Host host(tokens);
        gaugehost::Module& module = host.load_module(render_test::fixtures_folder() + "/RenderFixture.so");
        gaugehost::Gauge gauge(host, module, module.find_gauge("Dial"));
        gauge.set_drawn_width(width);
        gaugehost::GaugeRenderer renderer(gauge);
        tokens.set(2001, 0);  // straight up
        gauge.update();
        renderer.refresh();
        gaugehost::Image before = renderer.picture();
        tokens.set(2001, 5);  // up and to the right
        gauge.update();
        ASSERT_TRUE(renderer.refresh());
        const gaugehost::Image& after = renderer.picture();
        const std::vector<Rect>& parts = renderer.changed_parts();
        Rect region = renderer.changed_region();

        int changed = 0;
        for (int y = 0; y < after.height; ++y)
            for (int x = 0; x < after.width; ++x) {
                if (before.at(x, y) == after.at(x, y)) continue;
                ++changed;
                int holding = 0;
                for (const Rect& p : parts) holding += inside(p, x, y);
                ASSERT_EQ(holding, 1) << "pixel " << x << "," << y << " at width " << width;
            }
        EXPECT_GT(changed, 20) << "the needle moved";

        long area = 0;
        Rect bounds;
        for (const Rect& p : parts) {
            area += long(p.width) * p.height;
            for (const Rect& q : parts) {
                if (&p == &q) continue;
                EXPECT_TRUE(gaugehost::render::intersect(p, q).empty());
            }
            bounds = gaugehost::render::unite(bounds, p);
        }
        EXPECT_TRUE(same_rect(region, bounds.x, bounds.y, bounds.width, bounds.height));
        EXPECT_LT(area, long(region.width) * region.height) << "at width " << width;
    }
}

// Every pixel of the parts lies in a coalesced rectangle, and the
// rectangles hold at most `slack` spare pixels per merge.
void expect_coalesced(const std::vector<Rect>& parts, const std::vector<Rect>& out, long slack)
{
    long part_area = 0, out_area = 0;
    for (const Rect& p : parts) {
        part_area += long(p.width) * p.height;
        for (int y = p.y; y < p.y + p.height; ++y)
            for (int x = p.x; x < p.x + p.width; ++x) {
                bool held = false;
                for (const Rect& r : out) held = held || inside(r, x, y);
                ASSERT_TRUE(held) << "pixel " << x << "," << y;
            }
    }
    for (const Rect& r : out) out_area += long(r.width) * r.height;
    long merges = long(parts.size()) - long(out.size());
    EXPECT_LE(out_area, part_area + merges * slack);
}

TEST(Coalesce, FewerRectanglesOverEveryPixel)
{
    const long slack = 64;
    // A needle at 45 degrees: one four-pixel part per row, each a pixel to
    // the right of the one above.
    std::vector<Rect> diagonal;
    for (int y = 0; y < 100; ++y) diagonal.push_back({y, y, 4, 1});
    const struct {
        const char* what;
        std::vector<Rect> parts;
        size_t at_most;  // rectangles
    } cases[] = {
        {"nothing", {}, 0},
        {"one part", {{3, 4, 5, 6}}, 1},
        {"rows of one band", {{0, 0, 10, 1}, {0, 1, 10, 1}, {0, 2, 10, 1}}, 1},
        {"two far apart stay apart", {{0, 0, 10, 10}, {200, 200, 10, 10}}, 2},
        {"empty parts are dropped", {{0, 0, 0, 5}, {1, 1, 5, 0}, {4, 4, 2, 2}}, 1},
        // k rows make a (k + 3) x k box round 4k pixels: 8 rows fit a
        // rectangle for a spare 64 (56 spare), 9 do not (72).
        {"a diagonal needle", diagonal, 13},
        // Apart at first, they fit together once the middle one has grown.
        {"joined once grown", {{0, 0, 8, 8}, {0, 9, 8, 8}, {0, 8, 8, 1}}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Rect> out = gaugehost::coalesce(c.parts, slack);
        EXPECT_LE(out.size(), c.at_most);
        expect_coalesced(c.parts, out, slack);
    }
    // The far-apart pair is kept as given.
    std::vector<Rect> apart = gaugehost::coalesce(cases[3].parts, slack);
    ASSERT_EQ(apart.size(), 2u);
    EXPECT_TRUE(same_rect(apart[0], 0, 0, 10, 10));
    EXPECT_TRUE(same_rect(apart[1], 200, 200, 10, 10));
}

TEST(Coalesce, ManyScatteredPartsStayBoundedAndHeld)
{
    // Parts all over a large picture, as a jittery gauge might leave them.
    std::vector<Rect> parts;
    unsigned seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, int(seed >> 16 & 0x7FFF); };
    for (int i = 0; i < 2000; ++i)
        parts.push_back({next() % 2000, next() % 2000, 1 + next() % 6, 1 + next() % 3});
    std::vector<Rect> out = gaugehost::coalesce(parts, 1024);
    EXPECT_LE(out.size(), parts.size());
    expect_coalesced(parts, out, 1024);
}

}  // namespace
