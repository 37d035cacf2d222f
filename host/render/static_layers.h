// The layer cache: consecutive static elements drawn once into a layer of
// their own, and the gauge's drawing order as these layers with the moving
// elements between them. A layer keeps its drawn pixels as runs per row, so
// that compositing it skips the clear parts and copies the opaque ones.
#pragma once

#include <algorithm>
#include <vector>

#include "damage.h"
#include "element_textures.h"
#include "pixels.h"

namespace gaugehost::render {

class StaticLayers {
public:
    // Draws the layers of the static elements of `elements` on a gauge of
    // `width` x `height` pixels.
    void build(const std::vector<ElementState>& elements, ElementTextures& textures, int width, int height);
    // Resamples every layer to width x height, for a gauge drawn at a
    // smaller size than its own.
    void scale_to(int width, int height);
    // Whether a static element has been shown or hidden since build().
    bool stale(const std::vector<ElementState>& elements, ElementTextures& textures) const;

    // Draws row y, columns [x0, x1), of the gauge anew on `canvas` in
    // drawing order: the layers, and `draw_moving(index)` for each moving
    // element between them.
    template <typename DrawMoving>
    void compose_row(Canvas canvas, int y, int x0, int x1, DrawMoving&& draw_moving) const
    {
        Rect row{x0, y, x1 - x0, 1};
        // The bottom layer (usually the gauge's face) is copied as it is,
        // clear pixels too: that both clears the row and draws it.
        bool copied = !steps_.empty() && steps_.front().is_layer;
        if (copied)
            std::copy(layers_[steps_.front().index].layer.row(y) + x0,
                      layers_[steps_.front().index].layer.row(y) + x1, canvas.row(y) + x0);
        else
            std::fill(canvas.row(y) + x0, canvas.row(y) + x1, 0);
        for (size_t i = copied ? 1 : 0; i < steps_.size(); ++i) {
            const Step& step = steps_[i];
            if (step.is_layer)
                layers_[step.index].composite(canvas, row);
            else
                draw_moving(step.index);
        }
    }

    // Leaves out of `c`, the coverage of moving element `index`, the
    // columns at either end of each row that a layer drawn after it hides
    // behind opaque pixels: what the element draws there never shows (a
    // disc turning behind a dial's cover shows only through its window).
    void trim_hidden(size_t index, Coverage& c) const;

private:
    // A run of pixels of a layer that are not transparent.
    struct Run {
        int x0, x1;
        bool opaque;
    };
    // Consecutive static elements drawn into one layer.
    struct CachedLayer {
        Layer layer;
        std::vector<Run> runs;
        std::vector<int> row_start;  // height + 1 entries into runs

        void index();
        void composite(Canvas canvas, const Rect& clip) const;
        // The opaque run holding column x of row y; null when the pixel
        // there is not opaque.
        const Run* opaque_run_at(int y, int x) const;
    };
    // A layer, or the element with that index.
    struct Step {
        bool is_layer;
        size_t index;
    };

    std::vector<bool> shown_;  // per element: static and drawn
    std::vector<CachedLayer> layers_;
    std::vector<Step> steps_;
    // Per element: the first of layers_ drawn after it (layers_ are in
    // drawing order, so all from there on are).
    std::vector<size_t> first_layer_after_;
};

}  // namespace gaugehost::render
