/*
 * Plays one tape through two builds together, one update at a time, and stops when either player
 * reaches the end. After each update, every gauge that has not yet diverged is re-rendered in both
 * builds and the two pictures are compared. A gauge is reported only at its first difference, and
 * is skipped after that. side_by_side() shows such a pair next to a map of their differences.
 */
#include "tape_diff.h"

#include <algorithm>
#include <memory>

#include "host/render/renderer.h"
#include "tape_player.h"

namespace gaugehost {

namespace {

long differing_pixels(const Image& a, const Image& b)
{
    // Pictures of different size count as fully different. Example: 10×10 against 12×10 gives 120.
    if (a.width != b.width || a.height != b.height) return long(std::max(a.pixels.size(), b.pixels.size()));
    long n = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) n += a.pixels[i] == b.pixels[i] ? 0 : 1;
    return n;
}

// One player per build, plus one renderer per placed gauge, kept in the panel's placed_gauges()
// order.
struct Build {
    TapePlayer player;
    std::vector<std::unique_ptr<GaugeRenderer>> renderers;

    Build(const std::string& tape, const std::string& folder)
        : player(std::make_unique<TapeReader>(tape), folder)
    {
        for (Panel::PlacedGauge* g : player.panel().placed_gauges())
            renderers.push_back(std::make_unique<GaugeRenderer>(*g->gauge));
    }
};

}  // namespace

TapeComparison compare_builds(const std::string& tape_path, const std::string& first_folder,
                              const std::string& second_folder,
                              const std::function<void(const GaugeDivergence&)>& found)
{
    Build a(tape_path, first_folder), b(tape_path, second_folder);
    TapeComparison result;
    std::vector<std::string> names;
    // The names come from the first build, and index i is used for both builds' renderers.
    for (Panel::PlacedGauge* g : a.player.panel().placed_gauges()) names.push_back(g->placement.name());
    std::vector<bool> diverged(names.size(), false);
    bool first = true;
    for (;;) {
        const bool more_a = a.player.play_update(), more_b = b.player.play_update();
        if (!more_a || !more_b) break;
        result.updates = a.player.updates();
        result.time = a.player.time();
        for (size_t i = 0; i < names.size(); ++i) {
            if (diverged[i]) continue;
            // A picture neither build changed is as it was: equal.
            const bool changed_a = a.renderers[i]->refresh(), changed_b = b.renderers[i]->refresh();
            // Before the first update everything is compared, because there is no earlier equal
            // state to rely on.
            if (!first && !changed_a && !changed_b) continue;
            const Image& pa = a.renderers[i]->picture();
            const Image& pb = b.renderers[i]->picture();
            const long pixels = differing_pixels(pa, pb);
            if (pixels == 0) continue;
            // Once marked, the gauge's renderers are no longer refreshed or compared.
            diverged[i] = true;
            GaugeDivergence d{names[i], result.updates, result.time, pixels, pa, pb};
            if (found) found(d);
            result.divergences.push_back(std::move(d));
        }
        first = false;
    }
    result.torn = a.player.torn();
    return result;
}

Image side_by_side(const Image& first, const Image& second)
{
    const int gap = 8;
    const int w = std::max(first.width, second.width), h = std::max(first.height, second.height);
    // The layout across is gap, first, gap, second, gap, difference map, gap, each w wide.
    // Example: two 100×50 pictures give a 324×66 image.
    Image out(3 * w + 4 * gap, h + 2 * gap, Rgba{96, 96, 96, 255});
    auto place = [&](const Image& picture, int left) { composite_over(out, picture, left, gap); };
    place(first, gap);
    place(second, 2 * gap + w);
    const int left = 3 * gap + 2 * w;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool in_a = x < first.width && y < first.height,
                       in_b = x < second.width && y < second.height;
            const Rgba pa = in_a ? first.at(x, y) : Rgba{}, pb = in_b ? second.at(x, y) : Rgba{};
            Rgba& o = out.at(left + x, gap + y);
            if (!(pa == pb)) {
                o = Rgba{255, 0, 0, 255};
            } else {
                // The picture faded towards the ground, so that red stands out.
                const uint8_t grey = uint8_t((int(pa.r) + pa.g + pa.b) / 3 * pa.a / 255 / 3 + 64);
                o = Rgba{grey, grey, grey, 255};
            }
        }
    return out;
}

}  // namespace gaugehost
