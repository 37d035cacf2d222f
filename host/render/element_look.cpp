/*
 * Reduces an element's state to its `Look`, holding only the values its pixels depend on. It
 * returns `NotDrawn` when the element is hidden, not yet updated, placed far off, given a
 * non-finite number, or missing a bitmap it needs. `cos_sin` turns an angle into the cosine and
 * sine that needles and sprites are drawn with.
 */
#include "element_look.h"

#include <cmath>

namespace gaugehost::render {

Look look_of(const ElementState& s, ElementTextures& textures)
{
    if (s.hidden() || !s.updated) return NotDrawn{};
    const ElementHeader* e = s.element;
    if (!near_enough(e->position.x) || !near_enough(e->position.y) || !near_enough(e->offset.x) ||
        !near_enough(e->offset.y) || !near_enough(s.offset_x) || !near_enough(s.offset_y))
        return NotDrawn{};
    bool key = keys_black(s);
    switch (s.kind()) {
        case ELEMENT_NEEDLE:
            if (!std::isfinite(s.angle) || !textures.texture(e->bitmap, key)) break;
            // `fmod` keeps the sign, so the angle stays within (-360, 360). For example, -370
            // becomes -10.
            return NeedleLook{std::fmod(s.angle, 360.0)};
        case ELEMENT_SLIDER:
            if (!textures.texture(e->bitmap, key)) break;
            return SliderLook{s.offset_x, s.offset_y};
        case ELEMENT_ICON:
            if (!textures.texture(s.shown_bitmap(), key)) break;
            return IconLook{s.shown_bitmap()};
        case ELEMENT_MOVING:
            if (!std::isfinite(s.strip_x) || !std::isfinite(s.strip_y) || !textures.texture(e->bitmap, key) ||
                !textures.bitmap(e->bitmap + 1))
                break;
            return MovingImageLook{s.strip_x, s.strip_y};
        case ELEMENT_SPRITE:
            if (!std::isfinite(s.shift_x) || !std::isfinite(s.shift_y) || !std::isfinite(s.rotation) ||
                !textures.texture(e->bitmap, key) || !textures.texture(e->bitmap + 1, true))
                break;
            return SpriteLook{s.shift_x, s.shift_y, s.rotation};
        case ELEMENT_STRING:
            // Strings need no bitmap, so any shown and updated string is drawn.
            return StringLook{s.text};
    }
    return NotDrawn{};
}

void cos_sin(double degrees, double& c, double& s)
{
    constexpr double kPi = 3.14159265358979323846;
    double d = std::fmod(degrees, 360.0);
    // Negative angles are mapped into [0, 360), so that -90 is caught as 270.
    if (d < 0) d += 360.0;
    // The quarter turns are set exactly, so right angles leave no tiny cosine or sine residue.
    if (d == 0)
        c = 1, s = 0;
    else if (d == 90)
        c = 0, s = 1;
    else if (d == 180)
        c = -1, s = 0;
    else if (d == 270)
        c = 0, s = -1;
    else
        c = std::cos(d * kPi / 180.0), s = std::sin(d * kPi / 180.0);
}

}  // namespace gaugehost::render
