// Drawing of each kind of moving element onto the gauge's canvas (gauge
// pixels, premultiplied), clipped to a rectangle inside the canvas; what
// each kind draws is described in renderer.h. The renderer clips to the
// pixels it redraws, often a single row, so drawing anything twice costs
// nothing but time.
#pragma once

#include <limits>
#include <string>
#include <vector>

#include "element_look.h"
#include "element_textures.h"
#include "needle_pose.h"
#include "pixels.h"

namespace gaugehost::render {

// Composites texture `t` over the canvas with its top-left corner at (x, y),
// inside `clip`.
void blit(Canvas canvas, const Rect& clip, const Texture& t, int x, int y);

class ElementPainter {
public:
    explicit ElementPainter(ElementTextures& textures) : textures_(&textures) {}

    // Forgets the drawn texts and makes room for `element_count` elements,
    // drawn on a grid of `scale` (only needles are drawn on another than
    // the gauge's own).
    void reset(size_t element_count, GridScale scale = {});

    // Draws element `index` of the gauge, `s`, as `look` shows it (a drawn
    // look), inside `clip`.
    void draw(size_t index, const ElementState& s, const Look& look, Canvas canvas, const Rect& clip);

private:
    // Cosine and sine of element `index`'s turn, worked out again only when
    // the angle changes: an element is drawn a row at a time.
    struct Turn {
        double degrees = std::numeric_limits<double>::quiet_NaN();
        double c = 1, s = 0;
    };
    const Turn& turn(size_t index, double degrees);
    // Needle `index`'s pose at `degrees`, likewise.
    const NeedlePose& pose(size_t index, const ElementState& s, double degrees);

    void draw_needle(size_t index, const ElementState& s, const NeedleLook& look, Canvas canvas,
                     const Rect& clip);
    void draw_moving_image(const ElementState& s, const MovingImageLook& look, Canvas canvas,
                           const Rect& clip);
    void draw_sprite(size_t index, const ElementState& s, const SpriteLook& look, Canvas canvas,
                     const Rect& clip);
    void draw_string(size_t index, const ElementState& s, const StringLook& look, Canvas canvas,
                     const Rect& clip);

    ElementTextures* textures_;
    // Per element: a string's text drawn into its box, and that text. Text
    // changes far less often than the pixels under it are redrawn.
    std::vector<Layer> texts_;
    std::vector<std::string> text_keys_;
    std::vector<Turn> turns_;
    struct Posed {
        double degrees = std::numeric_limits<double>::quiet_NaN();
        NeedlePose pose;
    };
    std::vector<Posed> poses_;
    GridScale scale_;
};

}  // namespace gaugehost::render
