// Drawing the panel: its windows with their gauges, through the gauge
// renderer. One compositor serves every picture of the panel, the command
// line's and the served page's frames alike.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "host/base/image.h"
#include "host/render/renderer.h"
#include "panel.h"

namespace gaugehost {

// Windows composed from their gauges' pictures. Keeps one renderer per
// gauge from one picture to the next, so that the static parts of every
// gauge are drawn once and a refresh redraws only what changed.
class PanelCompositor {
public:
    // Brings the picture of every gauge of `window` up to date. Returns, in
    // panel coordinates, rectangles round the pixels each changed gauge
    // changed: a few per gauge, not one per needle row (see kPatchSlack).
    std::vector<Rect> refresh(Panel::Window& window);
    // Pixels that did not change a rectangle may take in to spare one of
    // its own: what a patch's fixed cost (its PNG, JSON and drawing in the
    // page) is worth in pixels sent, by the frame encode benchmark.
    static constexpr long kPatchSlack = 16384;

    // The part `area` (panel coordinates) of `window`: the window's colour
    // with its gauges' pictures, as of their latest refresh, over it in
    // drawing order.
    Image compose(Panel::Window& window, const Rect& area);

    // Drops the renderer of a gauge that is going, or whose bitmaps changed:
    // a gauge drawn after that is drawn whole, from its bitmaps as they are.
    void forget(const Gauge& gauge);

private:
    GaugeRenderer& renderer(Gauge& gauge);

    std::map<const Gauge*, std::unique_ptr<GaugeRenderer>> renderers_;
};

class PanelPainter {
public:
    explicit PanelPainter(Panel& panel) : panel_(&panel) {}

    // The whole panel at its extent: every open window in drawing order over
    // a dark background (closed windows leave the background bare).
    Image draw_panel();
    // One window at its own size, whether open or not, as its gauges stand.
    Image draw_window(Panel::Window& window);

private:
    void paint_window(Image& target, Panel::Window& window, int x, int y);

    Panel* panel_;
    PanelCompositor compositor_;
};

}  // namespace gaugehost
