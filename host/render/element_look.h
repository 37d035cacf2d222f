// What a moving element looks like at its latest update, reduced to the
// values its pixels depend on, one kind of look per element kind. When two
// looks are equal the element draws the same pixels: the renderer compares
// them to find the elements it must draw again.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "element_textures.h"
#include "host/gauges/loaded_gauge.h"

namespace gaugehost::render {

// Hidden, not updated yet, placed far off, given a value that is not a
// number, or missing a bitmap it needs.
struct NotDrawn {
    bool operator==(const NotDrawn&) const = default;
};

struct NeedleLook {
    double angle = 0;  // degrees clockwise on screen, within (-360, 360)
    bool operator==(const NeedleLook&) const = default;
};

struct SliderLook {
    int offset_x = 0;  // pixels right and down from the element's position
    int offset_y = 0;
    bool operator==(const SliderLook&) const = default;
};

struct IconLook {
    int bitmap = 0;  // the picture shown now
    bool operator==(const IconLook&) const = default;
};

struct MovingImageLook {
    double strip_x = 0;  // where the window stands on the strip, 0 to 1 per axis
    double strip_y = 0;
    bool operator==(const MovingImageLook&) const = default;
};

struct SpriteLook {
    double shift_x = 0;  // pixels in the sprite's own turned frame
    double shift_y = 0;
    double rotation = 0;  // degrees clockwise on screen
    bool operator==(const SpriteLook&) const = default;
};

struct StringLook {
    std::string text;  // Windows-1252
    bool operator==(const StringLook&) const = default;
};

using Look =
    std::variant<NotDrawn, NeedleLook, SliderLook, IconLook, MovingImageLook, SpriteLook, StringLook>;

inline bool drawn(const Look& look)
{
    return !std::holds_alternative<NotDrawn>(look);
}

// Coordinates beyond this distance from the origin draw nothing; keeping
// them out keeps the drawing arithmetic far from overflowing.
constexpr int32_t kFarOff = 1 << 20;
inline bool near_enough(int32_t v)
{
    return v > -kFarOff && v < kFarOff;
}

// The look of a moving element (not a static one) now.
Look look_of(const ElementState& s, ElementTextures& textures);

// Cosine and sine of an angle in degrees, exact at the quarter turns, for
// turning needles and sprites.
void cos_sin(double degrees, double& c, double& s);

}  // namespace gaugehost::render
