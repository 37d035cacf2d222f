// The gauge renderer: keeps the picture of one gauge up to date. A refresh
// finds the moving elements whose look changed, marks the pixels they
// covered before and cover now, draws those pixels again from the cached
// static layers and the elements, and scales them to the drawn size when
// they are not drawn at it.
#include "renderer.h"

#include <algorithm>
#include <cmath>

#include "damage.h"
#include "element_coverage.h"
#include "element_drawing.h"
#include "element_look.h"
#include "element_textures.h"
#include "pixels.h"
#include "static_layers.h"

namespace gaugehost {

using render::Coverage;
using render::ElementPainter;
using render::ElementTextures;
using render::Layer;
using render::Look;
using render::Resampler;
using render::Spans;
using render::StaticLayers;

struct GaugeRenderer::State {
    Gauge* gauge;
    ElementTextures textures;
    StaticLayers layers;
    ElementPainter painter{textures};

    // Set by rebuild().
    bool built = false;
    int native_width = 0, native_height = 0;
    int drawn_width = 0, drawn_height = 0;
    // The pixels drawn on: the gauge's own, or the drawn ones when the gauge
    // is shown smaller and only needles move on it.
    int grid_width = 0, grid_height = 0;
    render::GridScale grid;

    // Per element: the look last drawn and the pixels it covers.
    std::vector<Look> looks;
    std::vector<Coverage> coverage;

    // A row drawn anew, in grid pixels: from there it goes straight into the
    // picture, or, when the drawn width differs, into the canvas to be scaled.
    std::vector<render::Pixel> row_drawn;
    Layer canvas;  // grid pixels, when the drawn width differs
    // A row scaled anew, in drawn pixels, on its way into the picture.
    std::vector<render::Pixel> row_scaled;
    Resampler resampler;
    Image picture;
    Rect changed;
    std::vector<Rect> changed_parts;
    bool picture_ready = false;
    Spans dirty;        // grid pixels to draw again
    Spans redrawn;      // grid pixels that came out different, when scaled
    Spans drawn_dirty;  // drawn pixels to scale again
    Spans differ;       // drawn pixels that came out different

    explicit State(Gauge& g) : gauge(&g), textures(g) {}

    void native_size(int& w, int& h)
    {
        const auto& elements = gauge->elements();
        const Bitmap* background =
            elements.empty() ? nullptr : textures.bitmap(elements.front().element->bitmap);
        if (background) {
            w = background->image.width;
            h = background->image.height;
        } else {
            w = h = gauge->default_width();
        }
    }

    void drawn_size(int& w, int& h)
    {
        int nw, nh;
        native_size(nw, nh);
        w = std::clamp(gauge->drawn_width(), 1, 16384);
        h = nw == w ? nh : std::clamp(int(std::lround(double(nh) * w / nw)), 1, 16384);
    }

    // Whether everything must be drawn again: first refresh, another drawn
    // size, or a static element shown or hidden.
    bool needs_rebuild()
    {
        if (!built) return true;
        int w, h;
        drawn_size(w, h);
        if (w != drawn_width || h != drawn_height) return true;
        return layers.stale(gauge->elements(), textures);
    }

    // Whether every moving element is a needle: only those are drawn at
    // another size than the gauge's own.
    bool only_needles_move() const
    {
        for (const ElementState& s : gauge->elements())
            if (s.kind() != ELEMENT_STATIC && s.kind() != ELEMENT_NEEDLE) return false;
        return true;
    }

    void rebuild()
    {
        native_size(native_width, native_height);
        drawn_size(drawn_width, drawn_height);
        const auto& elements = gauge->elements();
        // Shrunk to no less than half, a gauge of needles is drawn at the
        // drawn size: fewer pixels, and nothing to scale each frame. Smaller
        // or enlarged, it is drawn at its own size and scaled, which keeps
        // its bitmaps' detail.
        const bool at_drawn_size = drawn_width < native_width && drawn_height <= native_height &&
                                   2 * drawn_width >= native_width && 2 * drawn_height >= native_height &&
                                   only_needles_move();
        grid_width = at_drawn_size ? drawn_width : native_width;
        grid_height = at_drawn_size ? drawn_height : native_height;
        grid = {double(native_width) / grid_width, double(native_height) / grid_height};
        layers.build(elements, textures, native_width, native_height);
        if (at_drawn_size) layers.scale_to(grid_width, grid_height);
        looks.assign(elements.size(), Look{});
        coverage.assign(elements.size(), Coverage{});
        painter.reset(elements.size(), grid);
        row_drawn.assign(size_t(grid_width), 0);
        const bool picture_on_grid = drawn_width == grid_width;
        canvas = picture_on_grid ? Layer{} : Layer(grid_width, grid_height);
        row_scaled.assign(picture_on_grid ? 0 : size_t(drawn_width), 0);
        if (!picture_on_grid) resampler = Resampler(grid_width, grid_height, drawn_width, drawn_height);
        picture = Image(drawn_width, drawn_height);
        dirty.reset(grid_height);
        redrawn.reset(grid_height);
        drawn_dirty.reset(drawn_height);
        differ.reset(drawn_height);
        built = true;
    }

    // Moving element i on row y, columns [x0, x1), where it covers them.
    void draw_element(size_t i, int y, int x0, int x1)
    {
        int c0, c1;
        if (!render::drawn(looks[i]) || !coverage[i].row(y, c0, c1)) return;
        c0 = std::max(c0, x0), c1 = std::min(c1, x1);
        if (c1 <= c0) return;
        painter.draw(i, gauge->elements()[i], looks[i], row_canvas(), {c0, y, c1 - c0, 1});
    }

    // Whether the picture has another width than the grid: only then is
    // there a canvas (grid pixels kept for the resampler).
    bool scaled() const { return !canvas.empty(); }

    // Every row drawn anew goes to the same pixels.
    render::Canvas row_canvas() { return {row_drawn.data(), 0}; }

    // Draws the gauge again on row y, columns [x0, x1), into row_drawn.
    void compose(int y, int x0, int x1)
    {
        layers.compose_row(row_canvas(), y, x0, x1, [&](size_t i) { draw_element(i, y, x0, x1); });
    }

    // Straight colour of row y, columns [x0, x1), into the picture, noting
    // the pixels that came out different.
    void convert(const render::Pixel* row, int y, int x0, int x1)
    {
        auto [c0, c1] = render::to_image_row(row, picture, y, x0, x1);
        differ.add(y, c0, c1);
    }

    bool refresh()
    {
        bool full = needs_rebuild();
        if (full) rebuild();
        const auto& elements = gauge->elements();
        dirty.clear();
        for (size_t i = 0; i < elements.size(); ++i) {
            if (elements[i].kind() == ELEMENT_STATIC) continue;
            Look l = render::look_of(elements[i], textures);
            if (!full && l == looks[i]) continue;
            if (!full) dirty.add(coverage[i]);
            looks[i] = std::move(l);
            render::cover(elements[i], looks[i], textures, grid_width, grid_height, coverage[i], grid);
            layers.trim_hidden(i, coverage[i]);
            if (!full) dirty.add(coverage[i]);
        }
        if (full)
            for (int y = 0; y < grid_height; ++y) dirty.add(y, 0, grid_width);
        differ.clear();
        redrawn.clear();
        // A span drawn anew is converted at once; scaled, what came out
        // the same need not be scaled again, and the rest is converted once
        // the resampler has drawn it from all of its rows.
        for (int y : dirty.used)
            for (const auto& [x0, x1] : dirty.rows[size_t(y)]) {
                // What the new pixels are compared with is fetched while
                // they are drawn: a row of a picture is seldom in the cache.
                if (!scaled())
                    render::prefetch(&picture.at(x0, y), &picture.at(x1 - 1, y));
                else
                    render::prefetch(canvas.row(y) + x0, canvas.row(y) + x1 - 1);
                compose(y, x0, x1);
                if (!scaled()) {
                    convert(row_drawn.data(), y, x0, x1);
                    continue;
                }
                auto [c0, c1] = render::differing_columns(row_drawn.data(), canvas.row(y), x0, x1);
                std::copy(row_drawn.begin() + c0, row_drawn.begin() + c1, canvas.row(y) + c0);
                redrawn.add(y, c0, c1);
            }

        Spans* out = &dirty;
        if (scaled()) {
            render::scale_spans(full ? dirty : redrawn, resampler, drawn_dirty);
            for (int y : drawn_dirty.used)
                for (const auto& [x0, x1] : drawn_dirty.rows[size_t(y)]) {
                    render::prefetch(&picture.at(x0, y), &picture.at(x1 - 1, y));
                    resampler.row(canvas, {row_scaled.data(), 0}, y, x0, x1);
                    convert(row_scaled.data(), y, x0, x1);
                }
            out = &drawn_dirty;
        }
        // Only what really changed counts (a needle that moved by a hair
        // redraws a band of which most pixels come out the same), except
        // after a rebuild, when all of the picture is new.
        if (!full) out = &differ;
        render::merge_into_rects(*out, changed_parts);
        changed = {};
        for (const Rect& r : changed_parts) changed = render::unite(changed, r);
        picture_ready = true;
        return !changed.empty();
    }
};

GaugeRenderer::GaugeRenderer(Gauge& gauge) : state_(std::make_unique<State>(gauge)) {}
GaugeRenderer::~GaugeRenderer() = default;

Gauge& GaugeRenderer::gauge() const
{
    return *state_->gauge;
}

int GaugeRenderer::width() const
{
    int w, h;
    state_->drawn_size(w, h);
    return w;
}

int GaugeRenderer::height() const
{
    int w, h;
    state_->drawn_size(w, h);
    return h;
}

bool GaugeRenderer::refresh()
{
    return state_->refresh();
}

const Image& GaugeRenderer::picture()
{
    if (!state_->picture_ready) state_->refresh();
    return state_->picture;
}

Rect GaugeRenderer::changed_region() const
{
    return state_->changed;
}

const std::vector<Rect>& GaugeRenderer::changed_parts() const
{
    return state_->changed_parts;
}

void GaugeRenderer::draw(Image& target, int x, int y)
{
    state_->refresh();
    composite_over(target, state_->picture, x, y);
}

Image render_gauge(Gauge& gauge)
{
    GaugeRenderer renderer(gauge);
    renderer.refresh();
    return renderer.picture();
}

}  // namespace gaugehost
