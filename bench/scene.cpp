/*
 * Builds the benchmark panel from a gauges folder and drives it frame by frame. PrivateModules
 * copies the folder's modules into a temporary folder that lives as long as the Scene, and Scene
 * loads them through its own Host and TokenStore. The constructor places every gauge in rows,
 * records where each is drawn and which tokens its elements read, and sizes the backdrop.
 * advance() then sets those tokens from one sine wave per frame before updating every gauge;
 * rest() and settle() update without changing anything.
 */
#include "scene.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <numbers>
#include <stdexcept>

namespace bench {

using namespace gaugehost;
namespace fs = std::filesystem;

namespace {

constexpr Rgba kBackdrop{40, 42, 46, 255};
// The native layout: rows of gauges on a canvas this wide, this far apart.
constexpr int kCanvasWidth = 1500;
constexpr int kGap = 10;

// Rounds v·percent/100 to nearest, halves away from zero: scaled(1500, 50) is 750 and scaled(15,
// 50) is 8.
int scaled(int v, int percent)
{
    return int(std::lround(double(v) * percent / 100.0));
}

}  // namespace

std::string gauges_folder()
{
    const char* env = std::getenv("ORVANE_BENCH_GAUGES");
    return env ? env : ORVANE_GAUGES_DIR;
}

PrivateModules::PrivateModules(const std::string& folder)
{
    // mkdtemp replaces the trailing XXXXXX in place, so the pattern string becomes the folder's
    // name.
    std::string pattern = (fs::temp_directory_path() / "orvane_bench_XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    folder_ = pattern;
    try {
        for (const std::string& name : modules_in_folder(folder)) {
            fs::path file = module_file_in(folder, name);
            fs::copy_file(file, folder_ / file.filename());
            // The bitmap folder is linked, not copied; the absolute path keeps the link valid from
            // inside the temporary folder.
            fs::path bitmaps = fs::absolute(fs::path(folder) / name);
            if (fs::is_directory(bitmaps)) fs::create_directory_symlink(bitmaps, folder_ / name);
        }
    } catch (...) {
        // The error_code overload keeps cleanup from throwing while the first exception is
        // rethrown.
        std::error_code ec;
        fs::remove_all(folder_, ec);
        throw;
    }
}

PrivateModules::~PrivateModules()
{
    std::error_code ec;
    fs::remove_all(folder_, ec);
}

Scene::Scene(const std::string& folder, int percent) : modules_(folder), percent_(percent)
{
    // Each token is kept once, in the order first met, so token_numbers_ has no duplicates and
    // token 0 is never driven.
    std::map<uint32_t, bool> seen;
    auto note = [&](const TokenVar& v) {
        // The fuel selector's token holds an integer, not a double.
        if (v.token != 0 && v.token != 422 && !seen[v.token]) {
            seen[v.token] = true;
            token_numbers_.push_back(v.token);
        }
    };
    int x = kGap, y = kGap, row_height = 0;
    for (const std::string& name : modules_in_folder(modules_.folder().string())) {
        Module& m = host_.load_module(module_file_in(modules_.folder().string(), name));
        for (GaugeHeader* header : m.gauges()) {
            auto g = std::make_unique<Gauge>(host_, m, header);
            for (ElementState& s : g->elements()) {
                ElementHeader* e = s.element;
                switch (e->kind) {
                    case ELEMENT_NEEDLE:
                        note(reinterpret_cast<Needle*>(e)->source);
                        break;
                    case ELEMENT_STRING:
                        note(reinterpret_cast<StringElement*>(e)->sources[0]);
                        break;
                    case ELEMENT_SLIDER:
                        note(reinterpret_cast<Slider*>(e)->y.source);
                        break;
                    case ELEMENT_ICON:
                        note(reinterpret_cast<Icon*>(e)->source);
                        break;
                    case ELEMENT_MOVING:
                        note(reinterpret_cast<MovingImage*>(e)->x.source);
                        break;
                    case ELEMENT_SPRITE: {
                        auto* sp = reinterpret_cast<Sprite*>(e);
                        note(sp->x.source), note(sp->y.source), note(sp->rotation.source);
                        break;
                    }
                }
            }
            // The renderer draws in the background bitmap's pixels and
            // scales them to the drawn width.
            int nw = g->background_width() ? g->background_width() : g->default_width();
            int nh = g->background_height() ? g->background_height() : g->default_width();
            // A gauge that would cross the right margin starts a new row under the tallest gauge
            // so far: at x 1400 a 200-wide gauge gives 1600 > 1490 and wraps. The first gauge of a
            // row is always placed, however wide.
            if (x + nw > kCanvasWidth - kGap) x = kGap, y += row_height + kGap, row_height = 0;
            Box place{x, y, nw, nh};
            x += nw + kGap;
            row_height = std::max(row_height, nh);
            // At 100 percent the gauge keeps its own drawn width.
            if (percent != 100) g->set_drawn_width(std::max(1, scaled(g->default_width(), percent)));
            int w = g->drawn_width();
            // Height follows the drawn width at the native aspect: native 200×150 drawn 100 wide
            // gives 75.
            int h = w == nw ? nh : std::max(1, int(std::lround(double(nh) * w / nw)));
            // The corner is scaled separately from the size, so rounding can shift a box by a
            // pixel against its neighbours.
            boxes_.push_back({scaled(place.x, percent), scaled(place.y, percent), w, h});
            native_.push_back({0, 0, nw, nh});
            gauges_.push_back(std::move(g));
        }
    }
    // The last row's height and the bottom gap close the canvas.
    int canvas_height = y + row_height + kGap;
    backdrop_ = Image(scaled(kCanvasWidth, percent), scaled(canvas_height, percent), kBackdrop);
}

Scene::~Scene() = default;

void Scene::advance()
{
    ++frame_;
    // frame_ is counted first, so frame 1 has phase 2π/120 and frame 121 repeats it.
    double phase = 2 * std::numbers::pi * (frame_ % kPeriod) / kPeriod;
    // Every value stays in 0..100; the 0.7 radian step per token number keeps tokens out of step.
    for (uint32_t t : token_numbers_) tokens_.set(t, 50 + 50 * std::sin(phase + t * 0.7));
    host_.advance_time(1.0 / Host::kUpdateRate);
    for (auto& g : gauges_) g->update();
}

void Scene::rest()
{
    for (auto& g : gauges_) g->update();
}

void Scene::settle()
{
    // Half a turn at the slowest rotation limit (1 degree per update).
    for (int i = 0; i < 200; ++i) rest();
}

Image image_from_xrgb(const unsigned char* data, int width, int height, int stride)
{
    Image out(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The stride is in bytes, so the row is found before the cast; size_t keeps the
            // product from overflowing int. Pixels are read in host byte order.
            uint32_t p = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride))[x];
            out.at(x, y) = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), 255};
        }
    return out;
}

}  // namespace bench
