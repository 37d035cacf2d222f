// The renderer's damage bookkeeping: spans merge as pixel sets do, rows of
// equal spans make one rectangle, damage carries over to a scaled picture,
// and the changed parts of a refresh hold every pixel it changed while
// hugging them closer than the changed region.
#include "host/render/damage.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "host/gauge.h"
#include "host/host.h"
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
    s.add(1, 4, 31);  // reaches all three
    EXPECT_EQ(s.rows[1], (Columns{{0, 40}}));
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

TEST(DamageSpans, CarryOverToAScaledPictureWithTheFiltersReach)
{
    Spans native, drawn;
    native.reset(10);
    drawn.reset(20);
    native.add(3, 4, 6);
    native.add(0, 0, 10);
    gaugehost::render::scale_spans(native, 10, 10, 20, 20, drawn);
    // Row 3, columns 4 to 5 become rows 6 and 7, columns 8 to 11, and one
    // pixel more all round; the whole first row reaches row 2, clipped.
    for (int y = 0; y < 20; ++y) {
        Columns expected;
        if (y <= 2)
            expected = {{0, 20}};
        else if (y >= 5 && y <= 8)
            expected = {{7, 13}};
        EXPECT_EQ(drawn.rows[size_t(y)], expected) << "row " << y;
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

}  // namespace
