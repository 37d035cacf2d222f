// The bitmaps of a gauge's module as the renderer draws them. Making a
// texture walks every pixel of the bitmap, so each is made once, on first
// use, and kept for the renderer's life.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "host/gauges/loaded_gauge.h"
#include "pixels.h"

namespace gaugehost::render {

class ElementTextures {
public:
    explicit ElementTextures(Gauge& gauge) : gauge_(&gauge) {}

    // The module's bitmap `number`; null when it is missing or unreadable.
    const Bitmap* bitmap(int number);
    // The bitmap made ready for filtering, colour (0,0,0) transparent when
    // `key_black`; null when the bitmap is missing or unreadable.
    const Texture* texture(int number, bool key_black);
    // That texture averaged over boxes of width_x x width_y pixels, for a
    // gauge drawn smaller than its own size (box_filtered()): its pixel
    // `margin` is the bitmap's pixel (0, 0).
    struct Filtered {
        const Texture* texture = nullptr;  // null: the bitmap is missing
        Point margin;
    };
    Filtered texture(int number, bool key_black, double width_x, double width_y);

private:
    Gauge* gauge_;
    std::map<std::pair<int, bool>, std::optional<Texture>> textures_;
    // The textures already looked up, by number and keying, for numbers
    // below kDirect: every refresh looks up each element's bitmap.
    static constexpr int kDirect = 1 << 14;
    struct Known {
        bool known = false;
        const Texture* texture = nullptr;
    };
    std::vector<Known> direct_[2];
    std::map<std::tuple<int, bool, double, double>, Filtered> filtered_;
    std::vector<std::unique_ptr<Texture>> filtered_textures_;
};

// Whether an element draws colour (0,0,0) of its bitmaps as transparent
// (image flag 0x1).
inline bool keys_black(const ElementState& s)
{
    return (s.element->image_flags & IMAGE_TRANSPARENT) != 0;
}

}  // namespace gaugehost::render
