/*
 * Helpers for the render tests: the fixture folder is prepared once, gauges are drawn through the
 * probe's argument parsing and run path, and drawn pictures are searched for coloured pixels. draw
 * and draw_in build a probe command line and capture render_gauge's picture from run_probe's
 * callback; find, angle_between and the colour tests locate and measure needle tips.
 */
#include "render_support.h"

#include <cmath>

#include "fixture_art.h"
#include "host/probe/probe_arguments.h"
#include "host/render/renderer.h"

namespace render_test {

const std::string& fixtures_folder()
{
    // The static local is initialised once, so the fixture art is written only on the first call.
    static const std::string folder = [] {
        std::string f = ORVANE_RENDER_FIXTURES_DIR;
        write_fixture_art(f + "/RenderFixture");
        return f;
    }();
    return folder;
}

gaugehost::Image draw(const std::string& gauge, const std::vector<std::string>& steps)
{
    return draw_in(fixtures_folder(), "RenderFixture", gauge, steps);
}

gaugehost::Image draw_in(const std::string& folder, const std::string& module, const std::string& gauge,
                         const std::vector<std::string>& steps)
{
    // The arguments keep the probe's order: module, gauge, the caller's steps, then --gauges and
    // the folder.
    std::vector<std::string> args = {module, gauge};
    args.insert(args.end(), steps.begin(), steps.end());
    args.push_back("--gauges");
    args.push_back(folder);
    gaugehost::Image picture;
    gaugehost::run_probe(gaugehost::parse_probe_arguments(args),
                         [&](gaugehost::Gauge& g) { picture = gaugehost::render_gauge(g); });
    return picture;
}

Spot find(const gaugehost::Image& image, const std::function<bool(gaugehost::Rgba)>& match, int x0, int y0,
          int x1, int y1)
{
    // A negative x1 or y1 means the full width or height.
    if (x1 < 0) x1 = image.width;
    if (y1 < 0) y1 = image.height;
    Spot s;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (match(image.at(x, y))) {
                ++s.count;
                // Pixel centres are summed, so pixels (3,4) and (5,4) give a centroid of
                // (4.5,4.5).
                s.x += x + 0.5;
                s.y += y + 0.5;
            }
    // With no match, count stays 0 and x and y stay 0, with no division.
    if (s.count) s.x /= s.count, s.y /= s.count;
    return s;
}

double angle_between(double a, double b)
{
    // For 350 and 10 degrees, the difference is 340, which folds to 20.
    double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180 ? 360 - d : d;
}

bool reddish(gaugehost::Rgba c)
{
    return c.a > 128 && c.r > 160 && c.g < 110 && c.b < 110;
}
bool bluish(gaugehost::Rgba c)
{
    return c.a > 128 && c.b > 160 && c.r < 110 && c.g < 110;
}

}  // namespace render_test
