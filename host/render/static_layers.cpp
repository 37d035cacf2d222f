/*
 * Builds and keeps the static layer cache. build() walks the elements in drawing order, blitting
 * each drawn static element into the current layer and recording a step per layer or moving
 * element. It then indexes every layer into per-row runs, which composite() and opaque_run_at()
 * read. scale_to() resamples the layers and rewrites the bottom one. trim_hidden() and stale()
 * rely on first_layer_after_ and shown_ as set by build(), so build() must run first.
 */
#include "static_layers.h"

#include <algorithm>
#include <span>

#include "element_drawing.h"
#include "element_look.h"

namespace gaugehost::render {

namespace {

// Shared by build() and stale(), so both judge "drawn" the same way: not hidden, both position
// coordinates pass near_enough(), and a texture is found.
bool static_drawn(const ElementState& s, ElementTextures& textures)
{
    const Point& p = s.element->position;
    return !s.hidden() && near_enough(p.x) && near_enough(p.y) &&
           textures.texture(s.element->bitmap, keys_black(s));
}

}  // namespace

void StaticLayers::build(const std::vector<ElementState>& elements, ElementTextures& textures, int width,
                         int height)
{
    shown_.assign(elements.size(), false);
    layers_.clear();
    steps_.clear();
    Rect all{0, 0, width, height};
    for (size_t i = 0; i < elements.size(); ++i) {
        const ElementState& s = elements[i];
        if (s.kind() != ELEMENT_STATIC) {
            steps_.push_back({false, i});
            continue;
        }
        shown_[i] = static_drawn(s, textures);
        if (!shown_[i]) continue;
        // A new layer opens only after a moving element or at the start. A hidden static element
        // adds no step, so the statics on either side of it share one layer.
        if (steps_.empty() || !steps_.back().is_layer) {
            steps_.push_back({true, layers_.size()});
            layers_.push_back({Layer(width, height), {}, {}});
        }
        blit(layers_.back().layer, all, *textures.texture(s.element->bitmap, keys_black(s)),
             s.element->position.x, s.element->position.y);
    }
    // Indexed only after every blit, since the runs must describe the final pixels.
    for (auto& l : layers_) l.index();
    // Counting the layers before each moving element's step gives the first layer after it. For
    // steps layer, element 3, layer, first_layer_after_[3] is 1. Static elements keep
    // layers_.size().
    first_layer_after_.assign(elements.size(), layers_.size());
    size_t layers_so_far = 0;
    for (const Step& step : steps_) {
        if (step.is_layer)
            ++layers_so_far;
        else
            first_layer_after_[step.index] = layers_so_far;
    }
}

void StaticLayers::scale_to(int width, int height)
{
    if (layers_.empty()) return;
    // All layers together, scaled: what the gauge shows where nothing moves.
    Layer together(layers_.front().layer.width, layers_.front().layer.height);
    for (const auto& l : layers_) l.composite(together, {0, 0, together.width, together.height});
    Layer shown(width, height);
    // The reference: all layers composited at full size, then scaled once.
    resample(together, shown, {0, 0, width, height});
    for (auto& l : layers_) {
        Layer scaled(width, height);
        resample(l.layer, scaled, {0, 0, width, height});
        l.layer = std::move(scaled);
    }
    // Layers scaled one by one and then put together differ from that
    // where their edges overlap (a cover's rim over the face's). The bottom
    // layer takes what makes them equal: under the layers above (u), it
    // must be (shown - u) / (1 - alpha of u).
    if (steps_.front().is_layer && layers_.size() > 1) {
        Layer above(width, height);
        for (size_t i = 1; i < layers_.size(); ++i) {
            // The runs still describe the unscaled pixels, and composite() reads them.
            layers_[i].index();
            layers_[i].composite(above, {0, 0, width, height});
        }
        Layer& bottom = layers_.front().layer;
        for (size_t p = 0; p < bottom.pixels.size(); ++p) {
            const Pixel u = above.pixels[p], want = shown.pixels[p];
            const uint32_t left = 255 - alpha_of(u);
            // Worked example: u has alpha 128, so left is 127. A wanted channel of 200 over u's
            // 100 gives d = 100, and (25500 + 63) / 127 = 201.
            if (left == 0) continue;  // hidden under an opaque pixel
            uint32_t channel[4];
            for (int c = 0; c < 4; ++c) {
                int d = int((want >> (8 * c)) & 0xFF) - int((u >> (8 * c)) & 0xFF);
                channel[c] = uint32_t(std::clamp((d * 255 + int(left) / 2) / int(left), 0, 255));
            }
            // Colour may not exceed alpha, as in the rest of the pixel code.
            for (int c = 0; c < 3; ++c) channel[c] = std::min(channel[c], channel[3]);
            bottom.pixels[p] = pack(channel[0], channel[1], channel[2], channel[3]);
        }
    }
    // The bottom layer changed and every layer was rescaled, so all runs are rebuilt.
    for (auto& l : layers_) l.index();
}

void StaticLayers::trim_hidden(size_t index, Coverage& c) const
{
    if (index >= first_layer_after_.size() || first_layer_after_[index] == layers_.size()) return;
    const auto above = std::span(layers_).subspan(first_layer_after_[index]);
    for (size_t i = 0; i < c.rows.size(); ++i) {
        int y = c.y0 + int(i);
        auto& [x0, x1] = c.rows[i];
        // All layers share one size, so the first layer's height bounds them all.
        if (y < 0 || y >= above.front().layer.height) continue;
        // Each end moves past opaque runs until no layer hides the pixel
        // beside it.
        for (bool moved = true; moved && x0 < x1;) {
            moved = false;
            for (const CachedLayer& l : above)
                if (const Run* r = l.opaque_run_at(y, x0)) x0 = std::min(r->x1, x1), moved = true;
        }
        for (bool moved = true; moved && x0 < x1;) {
            moved = false;
            for (const CachedLayer& l : above)
                if (const Run* r = l.opaque_run_at(y, x1 - 1)) x1 = std::max(r->x0, x0), moved = true;
        }
    }
}

bool StaticLayers::stale(const std::vector<ElementState>& elements, ElementTextures& textures) const
{
    for (size_t i = 0; i < elements.size(); ++i)
        if (elements[i].kind() == ELEMENT_STATIC && static_drawn(elements[i], textures) != shown_[i])
            return true;
    return false;
}

void StaticLayers::CachedLayer::index()
{
    runs.clear();
    // height + 1 entries, so row y's runs are [row_start[y], row_start[y + 1]).
    row_start.assign(size_t(layer.height) + 1, 0);
    for (int y = 0; y < layer.height; ++y) {
        row_start[size_t(y)] = int(runs.size());
        const Pixel* p = layer.row(y);
        int x = 0;
        while (x < layer.width) {
            uint32_t a = alpha_of(p[x]);
            if (a == 0) {
                ++x;
                continue;
            }
            bool opaque = a == 255;
            int x0 = x;
            while (x < layer.width && alpha_of(p[x]) != 0 && (alpha_of(p[x]) == 255) == opaque) ++x;
            runs.push_back({x0, x, opaque});
        }
    }
    row_start[size_t(layer.height)] = int(runs.size());
}

const StaticLayers::Run* StaticLayers::CachedLayer::opaque_run_at(int y, int x) const
{
    if (x < 0 || x >= layer.width) return nullptr;
    for (int i = row_start[size_t(y)]; i < row_start[size_t(y) + 1]; ++i) {
        const Run& r = runs[size_t(i)];
        // Runs in a row are in increasing x0, so the search can stop early.
        if (r.x0 > x) break;
        if (x < r.x1) return r.opaque ? &r : nullptr;
    }
    return nullptr;
}

void StaticLayers::CachedLayer::composite(Canvas canvas, const Rect& clip) const
{
    for (int y = clip.y; y < clip.y + clip.height; ++y) {
        const Pixel* in = layer.row(y);
        Pixel* out = canvas.row(y);
        int x_end = clip.x + clip.width;
        for (int i = row_start[size_t(y)]; i < row_start[size_t(y) + 1]; ++i) {
            const Run& r = runs[size_t(i)];
            if (r.x1 <= clip.x) continue;
            if (r.x0 >= x_end) break;
            int x0 = std::max(r.x0, clip.x), x1 = std::min(r.x1, x_end);
            // Opaque pixels replace what is below them, so they are copied rather than blended.
            if (r.opaque) {
                std::copy(in + x0, in + x1, out + x0);
            } else {
                for (int x = x0; x < x1; ++x) out[x] = over(in[x], out[x]);
            }
        }
    }
}

}  // namespace gaugehost::render
