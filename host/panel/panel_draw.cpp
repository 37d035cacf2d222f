/*
 * Draws panel windows into images. PanelPainter fills each window's rectangle with its colour, has
 * PanelCompositor refresh and compose the window's gauges, lays the result over the fill and adds
 * a one-pixel frame. The compositor keeps one GaugeRenderer per gauge address, created the first
 * time it is needed and kept until forget.
 */
#include "panel_draw.h"

#include <algorithm>

namespace gaugehost {

namespace {

const Rgba kPanelBackground{16, 16, 18, 255};

void fill(Image& target, int x, int y, int w, int h, Rgba colour)
{
    // Clips the rectangle to the target, so parts off the image are skipped.
    int x0 = std::max(0, x), y0 = std::max(0, y);
    int x1 = std::min(target.width, x + w), y1 = std::min(target.height, y + h);
    for (int j = y0; j < y1; ++j)
        for (int i = x0; i < x1; ++i) target.at(i, j) = colour;
}

Rgba window_colour(const WindowConfig& c)
{
    return {c.color[0], c.color[1], c.color[2], 255};
}

}  // namespace

GaugeRenderer& PanelCompositor::renderer(Gauge& gauge)
{
    // Keyed by address: without forget, a new gauge created at a freed address would get the old
    // renderer.
    auto& r = renderers_[&gauge];
    if (!r) r = std::make_unique<GaugeRenderer>(gauge);
    return *r;
}

void PanelCompositor::forget(const Gauge& gauge)
{
    renderers_.erase(&gauge);
}

std::vector<Rect> PanelCompositor::refresh(Panel::Window& window)
{
    std::vector<Rect> changed;
    for (Panel::PlacedGauge& g : window.gauges) {
        GaugeRenderer& r = renderer(*g.gauge);
        if (!r.refresh()) continue;
        // Small change rectangles are merged when the pixels gained stay under the slack. They are
        // then shifted by the gauge's position into panel coordinates.
        for (const Rect& c : coalesce(r.changed_parts(), kPatchSlack))
            changed.push_back({g.x + c.x, g.y + c.y, c.width, c.height});
    }
    return changed;
}

Image PanelCompositor::compose(Panel::Window& window, const Rect& area)
{
    Image image(area.width, area.height, window_colour(window.config));
    // Gauges are clipped to the area, as they are to their window.
    for (Panel::PlacedGauge& g : window.gauges)
        composite_over(image, renderer(*g.gauge).picture(), g.x - area.x, g.y - area.y);
    return image;
}

void PanelPainter::paint_window(Image& target, Panel::Window& window, int x, int y)
{
    const WindowConfig& c = window.config;
    fill(target, x, y, c.width, c.height, window_colour(c));
    // Called only to bring the pictures up to date; the changed rectangles are not used here.
    compositor_.refresh(window);
    // The area is the window's own rectangle, so g.x - area.x reduces to the placement's offset
    // inside the window.
    composite_over(target, compositor_.compose(window, {c.x, c.y, c.width, c.height}), x, y);
    // A thin frame marks the window's edge.
    Rgba frame{uint8_t(std::min(255, c.color[0] + 40)), uint8_t(std::min(255, c.color[1] + 40)),
               uint8_t(std::min(255, c.color[2] + 40)), 255};
    fill(target, x, y, c.width, 1, frame);
    fill(target, x, y + c.height - 1, c.width, 1, frame);
    fill(target, x, y, 1, c.height, frame);
    fill(target, x + c.width - 1, y, 1, c.height, frame);
}

Image PanelPainter::draw_panel()
{
    Image picture(panel_->width(), panel_->height(), kPanelBackground);
    for (Panel::Window& w : panel_->windows())
        if (w.visible) paint_window(picture, w, w.config.x, w.config.y);
    return picture;
}

Image PanelPainter::draw_window(Panel::Window& window)
{
    Image picture(window.config.width, window.config.height, kPanelBackground);
    paint_window(picture, window, 0, 0);
    return picture;
}

}  // namespace gaugehost
