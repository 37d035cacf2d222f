#include "picture_check.h"

#include <algorithm>
#include <cstdlib>

#include "cairo_peers.h"
#include "host/render/renderer.h"
#include "ours.h"
#include "pixman_floor.h"
#include "scene.h"

namespace bench {

using namespace gaugehost;

namespace {

// Ours and cairo draw the same elements differently at their edges, most of
// all text: ours draws it at the gauge's own size and scales the picture,
// cairo draws it at the drawn size. A quarter of the range in any channel,
// beyond the one-pixel allowance of compare(), in at most one pixel in
// 20000: a needle one update behind puts over 1000 there at every width.
constexpr int kCairoTolerance = 64;
constexpr size_t kCairoShare = 20000;
// The floor composites our own pictures: rounding only.
constexpr int kPixmanTolerance = 2;
// Frames compared: every kEvery-th of one period of the token sequence.
constexpr int kEvery = 20;

int channel_difference(Rgba p, Rgba q)
{
    return std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
}

// Whether pixel (x, y) of `a` matches a pixel of `b` at most one pixel away.
bool matched_nearby(const Image& a, const Image& b, int x, int y, int tolerance)
{
    for (int j = std::max(0, y - 1); j <= std::min(b.height - 1, y + 1); ++j)
        for (int i = std::max(0, x - 1); i <= std::min(b.width - 1, x + 1); ++i)
            if (channel_difference(a.at(x, y), b.at(i, j)) <= tolerance) return true;
    return false;
}

}  // namespace

Difference compare(const Image& a, const Image& b, int tolerance)
{
    Difference d;
    if (a.width != b.width || a.height != b.height) {
        d.largest = 255, d.mean = 255, d.above = std::max(a.pixels.size(), b.pixels.size());
        return d;
    }
    double total = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            int c = channel_difference(a.at(x, y), b.at(x, y));
            total += c;
            d.largest = std::max(d.largest, c);
            if (c > tolerance &&
                !(matched_nearby(a, b, x, y, tolerance) && matched_nearby(b, a, x, y, tolerance)))
                ++d.above;
        }
    d.mean = a.pixels.empty() ? 0 : total / double(a.pixels.size());
    return d;
}

bool check_pictures(const std::string& folder, std::FILE* out)
{
    const char* png = std::getenv("ORVANE_BENCH_PNG");
    bool passed = true;
    std::fprintf(out,
                 "Pictures of the same frames, ours against each (every %dth of %d frames; worst shown):\n",
                 kEvery, Scene::kPeriod);
    for (int percent : {100, 75, 150}) {
        Scene ours_scene(folder, percent), second_scene(folder, percent), compositor_scene(folder, percent),
            careful_scene(folder, percent);
        Ours ours(ours_scene), second(second_scene);
        CairoCompositor compositor(compositor_scene);
        CarefulCairo careful(careful_scene);
        const Image& backdrop = ours_scene.backdrop();
        std::fprintf(out, "%3d%%: panel %dx%d, %zu gauges, %zu moving tokens\n", percent, backdrop.width,
                     backdrop.height, ours_scene.size(), ours_scene.moving_tokens());
        struct Peer {
            const char* name;
            int tolerance;
            size_t budget;
            Difference worst;
        };
        const size_t pixels = backdrop.pixels.size();
        Peer peers[] = {{"ours, second scene", 0, 0, {}},
                        {"cairo compositor", kCairoTolerance, pixels / kCairoShare, {}},
                        {"careful cairo", kCairoTolerance, pixels / kCairoShare, {}},
                        {"pixman floor", kPixmanTolerance, 0, {}}};
        auto note = [&](Peer& p, const Image& picture) {
            Difference d = compare(ours.canvas(), picture, p.tolerance);
            p.worst.largest = std::max(p.worst.largest, d.largest);
            p.worst.mean = std::max(p.worst.mean, d.mean);
            p.worst.above = std::max(p.worst.above, d.above);
        };
        for (int f = 1; f <= Scene::kPeriod; ++f) {
            ours_scene.advance(), second_scene.advance(), compositor_scene.advance(), careful_scene.advance();
            ours.draw(), second.draw(), compositor.draw(), careful.draw();
            if (f % kEvery) continue;
            note(peers[0], second.canvas());
            note(peers[1], compositor.picture());
            note(peers[2], careful.picture());
        }
        // The floor composites our pictures of the latest frame.
        PixmanFloor floor(ours_scene, ours);
        floor.draw();
        note(peers[3], floor.picture());
        for (const Peer& p : peers) {
            // Without a budget, every pixel must be within the tolerance where it is.
            bool ok = p.budget ? p.worst.above <= p.budget : p.worst.largest <= p.tolerance;
            passed = passed && ok;
            std::fprintf(out, "      %-20s largest %3d, mean %.4f, %6zu pixels above %d (at most %zu): %s\n",
                         p.name, p.worst.largest, p.worst.mean, p.worst.above, p.tolerance, p.budget,
                         ok ? "ok" : "FAILED");
        }
        if (png) {
            std::string prefix = std::string(png) + "_" + std::to_string(percent);
            write_png(ours.canvas(), prefix + "_ours.png");
            write_png(compositor.picture(), prefix + "_cairo.png");
            write_png(careful.picture(), prefix + "_careful.png");
            write_png(floor.picture(), prefix + "_pixman.png");
        }
    }
    return passed;
}

}  // namespace bench
