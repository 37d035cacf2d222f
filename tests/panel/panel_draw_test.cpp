// The panel compositor that the command line's pictures and the served
// page's frames share: what a refresh reports, what a composed part of a
// window holds, and the window the painter draws around it.
#include "host/panel/panel_draw.h"

#include <gtest/gtest.h>

#include "host/panel/session.h"

using namespace gaugehost;

namespace {

// One window away from the panel's corner: the airspeed and the climb
// indicators side by side.
const char* kPanel =
    "[Window00]\ntitle=Main\nident=0\nposition=30,40\nsize=460,240\ncolor=10,20,30\n"
    "gauge00=Orvane!Airspeed, 20, 20, 200\ngauge01=Orvane!Climb, 240, 20, 200\n";
constexpr Rgba kWindowColour{10, 20, 30, 255};

Rect placement(const Panel::PlacedGauge& g)
{
    return {g.x, g.y, g.width, g.height};
}

bool within(const Rect& inner, const Rect& outer)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

Image crop(const Image& image, int x, int y, int width, int height)
{
    Image part(width, height);
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) part.at(i, j) = image.at(x + i, y + j);
    return part;
}

TEST(PanelCompositor, RefreshReportsWhatEachGaugeChangedOnThePanel)
{
    Session session(parse_panel_config(kPanel, "p.cfg"), ORVANE_GAUGES_DIR);
    session.tick();
    Panel::Window& window = session.panel().windows()[0];
    const Panel::PlacedGauge& airspeed = window.gauges[0];
    PanelCompositor compositor;

    // The first refresh changes every gauge whole.
    std::vector<Rect> changed = compositor.refresh(window);
    ASSERT_EQ(changed.size(), window.gauges.size());
    for (size_t i = 0; i < changed.size(); ++i) {
        Rect whole = placement(window.gauges[i]);
        EXPECT_TRUE(within(changed[i], whole) && within(whole, changed[i])) << "gauge " << i;
    }
    EXPECT_TRUE(compositor.refresh(window).empty()) << "no gauge was updated";

    // A new airspeed turns its needle: changes inside that gauge.
    session.aircraft().set(61, 140);
    session.run_until(session.time() + 1);
    changed = compositor.refresh(window);
    bool airspeed_changed = false;
    for (const Rect& c : changed) {
        EXPECT_FALSE(c.empty());
        EXPECT_TRUE(within(c, placement(window.gauges[0])) || within(c, placement(window.gauges[1])));
        airspeed_changed |= within(c, placement(airspeed));
    }
    EXPECT_TRUE(airspeed_changed);
}

TEST(PanelCompositor, ComposesAnyPartOfAWindow)
{
    Session session(parse_panel_config(kPanel, "p.cfg"), ORVANE_GAUGES_DIR);
    session.tick();
    Panel::Window& window = session.panel().windows()[0];
    const WindowConfig& c = window.config;
    const Panel::PlacedGauge& airspeed = window.gauges[0];
    PanelCompositor compositor;
    compositor.refresh(window);

    Image whole = compositor.compose(window, {c.x, c.y, c.width, c.height});
    ASSERT_EQ(whole.width, c.width);
    ASSERT_EQ(whole.height, c.height);
    EXPECT_EQ(whole.at(5, 5), kWindowColour) << "the window's colour between gauges";
    int centre_x = airspeed.x + airspeed.width / 2 - c.x, centre_y = airspeed.y + airspeed.height / 2 - c.y;
    EXPECT_NE(whole.at(centre_x, centre_y), kWindowColour) << "the airspeed indicator";

    // A part across the airspeed indicator's edge is that part of the whole.
    Rect part{airspeed.x - 10, airspeed.y + 50, 100, 60};
    Image composed = compositor.compose(window, part);
    EXPECT_TRUE(composed.pixels == crop(whole, part.x - c.x, part.y - c.y, part.width, part.height).pixels);
    // A part off every gauge holds the window's colour alone.
    for (const Rgba& p : compositor.compose(window, {c.x + 2, c.y + 2, 10, 10}).pixels)
        EXPECT_EQ(p, kWindowColour);
}

TEST(PanelPainter, DrawsTheComposedWindowInsideAFrame)
{
    Session session(parse_panel_config(kPanel, "p.cfg"), ORVANE_GAUGES_DIR);
    session.tick();
    Panel::Window& window = session.panel().windows()[0];
    const WindowConfig& c = window.config;
    PanelPainter painter(session.panel());
    Image drawn = painter.draw_window(window);
    PanelCompositor compositor;
    compositor.refresh(window);
    Image composed = compositor.compose(window, {c.x, c.y, c.width, c.height});
    ASSERT_EQ(drawn.width, composed.width);
    ASSERT_EQ(drawn.height, composed.height);
    const Rgba frame{50, 60, 70, 255};
    for (int y = 0; y < drawn.height; ++y)
        for (int x = 0; x < drawn.width; ++x) {
            bool edge = x == 0 || y == 0 || x == drawn.width - 1 || y == drawn.height - 1;
            ASSERT_EQ(drawn.at(x, y), edge ? frame : composed.at(x, y)) << x << "," << y;
        }
}

}  // namespace
