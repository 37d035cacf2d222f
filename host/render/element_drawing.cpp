/*
 * Draws each kind of moving element onto the canvas by dispatching on its look: bitmaps are
 * composited with `blit`, needles and sprites are sampled along turned rows in 16.16 fixed point,
 * moving images are sampled through a window bitmap, and strings are rendered once into a cached
 * layer. `ElementPainter` keeps per-element caches, indexed by element number: the cosine and sine
 * of a turn, a needle's pose, and a string's rendered text. `reset` sizes these caches, so it must
 * run with the element count before any `draw`. Each cache is keyed by the angle or the text, so
 * drawing one element row by row recomputes nothing.
 */
#include "element_drawing.h"

#include <algorithm>
#include <cmath>

#include "text.h"

namespace gaugehost::render {

namespace {

// Fixed point 16.16 of a coordinate, saturated so that far-off positions
// stay far off (and stepping along a row cannot overflow).
int64_t fixed(double v)
{
    // Adding a half and flooring rounds to the nearest 1/65536. For example, v = 1.5 gives
    // 98304.5, which floors to 98304.
    double f = v * 65536.0 + 0.5;
    // This is written as !(f > ...) so that a NaN also lands here and becomes far off to the left.
    if (!(f > -1e15)) return int64_t(-1e15);
    if (f > 1e15) return int64_t(1e15);
    return floor_int(f);
}

// Alpha is ignored: only the colour channels decide.
bool is_black(Rgba c)
{
    return c.r == 0 && c.g == 0 && c.b == 0;
}

}  // namespace

// The padded texture has a one-pixel border, so texture pixel (c, r) is padded pixel (c + 1, r +
// 1). `in` is shifted so that in[col] addresses canvas column col directly. For example, with x =
// 10, in[10] is padded column 1, which is texture column 0.
void blit(Canvas canvas, const Rect& clip, const Texture& t, int x, int y)
{
    Rect r = intersect(clip, {x, y, t.width, t.height});
    for (int row = r.y; row < r.y + r.height; ++row) {
        const Pixel* in = t.padded.row(row - y + 1) + 1 - x;
        Pixel* out = canvas.row(row);
        for (int col = r.x; col < r.x + r.width; ++col) out[col] = over(in[col], out[col]);
    }
}

// The fresh entries hold a NaN angle and an empty layer, so each element's first draw works out
// its turn, pose or text again.
void ElementPainter::reset(size_t element_count, GridScale scale)
{
    texts_.assign(element_count, Layer{});
    text_keys_.assign(element_count, std::string{});
    turns_.assign(element_count, Turn{});
    poses_.assign(element_count, Posed{});
    scale_ = scale;
}

const ElementPainter::Turn& ElementPainter::turn(size_t index, double degrees)
{
    Turn& t = turns_[index];
    // NaN never compares equal, so a fresh entry always computes. Writing !(==) keeps that true.
    if (!(t.degrees == degrees)) {
        cos_sin(degrees, t.c, t.s);
        t.degrees = degrees;
    }
    return t;
}

const NeedlePose& ElementPainter::pose(size_t index, const ElementState& s, double degrees)
{
    // The pose is worked out from `s` only when the angle changes. A new `s` at the same angle
    // reuses the stored pose until `reset`.
    Posed& p = poses_[index];
    if (!(p.degrees == degrees)) {
        // This goes through `turn`, so the needle's cosine and sine are cached as well.
        const Turn& t = turn(index, degrees);
        p.pose = needle_pose(s, t.c, t.s, *textures_, scale_);
        p.degrees = degrees;
    }
    return p.pose;
}

void ElementPainter::draw(size_t index, const ElementState& s, const Look& look, Canvas canvas,
                          const Rect& clip)
{
    const Point& at = s.element->position;
    if (auto* needle = std::get_if<NeedleLook>(&look)) {
        draw_needle(index, s, *needle, canvas, clip);
    } else if (auto* slider = std::get_if<SliderLook>(&look)) {
        blit(canvas, clip, *textures_->texture(s.element->bitmap, keys_black(s)), at.x + slider->offset_x,
             at.y + slider->offset_y);
    } else if (auto* icon = std::get_if<IconLook>(&look)) {
        blit(canvas, clip, *textures_->texture(icon->bitmap, keys_black(s)), at.x, at.y);
    } else if (auto* moving = std::get_if<MovingImageLook>(&look)) {
        draw_moving_image(s, *moving, canvas, clip);
    } else if (auto* sprite = std::get_if<SpriteLook>(&look)) {
        draw_sprite(index, s, *sprite, canvas, clip);
    } else if (auto* string = std::get_if<StringLook>(&look)) {
        draw_string(index, s, *string, canvas, clip);
    }
}

void ElementPainter::draw_needle(size_t index, const ElementState& s, const NeedleLook& look, Canvas canvas,
                                 const Rect& clip)
{
    const NeedlePose& p = pose(index, s, look.angle);
    if (!p.texture) return;
    const double(&m)[2][2] = p.to_bitmap;
    // Grid pixel (X, Y) samples the bitmap at its pivot + to_bitmap (X - x, Y - y),
    // (x, y) the pivot on the grid, in padded texture coordinates. Rows start
    // from a whole column at the pivot and go in whole steps: a pixel's
    // sample does not depend on where the redrawn span starts.
    const int64_t column = floor_int(p.grid_x);
    // This is the sample point at the whole column `column` on the pivot's row. The +1.0 steps
    // over the padded border.
    const double u_origin = p.bitmap_x + 1.0 + m[0][0] * (double(column) - p.grid_x),
                 v_origin = p.bitmap_y + 1.0 + m[1][0] * (double(column) - p.grid_x);
    // Per-column steps through the bitmap: one screen column to the right moves (m[0][0], m[1][0])
    // in the texture.
    int64_t du = fixed(m[0][0]), dv = fixed(m[1][0]);
    const Sampler sample(*p.texture);
    for (int y = clip.y; y < clip.y + clip.height; ++y) {
        double dy = double(y) - p.grid_y;
        // Each row starts from the fixed value at `column` and adds whole steps, so rounding
        // matches whatever clip.x is. For example, column = 100 and clip.x = 103 gives fixed(...)
        // + 3 du.
        int64_t u = fixed(u_origin + m[0][1] * dy) + (int64_t(clip.x) - column) * du;
        int64_t v = fixed(v_origin + m[1][1] * dy) + (int64_t(clip.x) - column) * dv;
        Pixel* out = canvas.row(y);
        // Only the columns whose samples fall inside the texture: outside
        // it draws nothing.
        int64_t k0 = 0, k1 = clip.width;
        sample.steps_inside(u, v, du, dv, k0, k1);
        // Drawing starts at column clip.x + k0, with u and v advanced by k0 steps, and covers k1 -
        // k0 pixels.
        sample.over_row(out + clip.x + k0, u + k0 * du, v + k0 * dv, du, dv, k1 - k0);
    }
}

void ElementPainter::draw_sprite(size_t index, const ElementState& s, const SpriteLook& look, Canvas canvas,
                                 const Rect& clip)
{
    auto* sp = reinterpret_cast<const Sprite*>(s.element);
    const ElementHeader* e = s.element;
    const Texture& tex = *textures_->texture(e->bitmap, keys_black(s));
    const Texture& mask = *textures_->texture(e->bitmap + 1, true);
    double kx = sp->texture_scale_x, ky = sp->texture_scale_y;
    // Both scales divide below, so a scale that is near zero or not finite draws nothing.
    if (!std::isfinite(kx) || !std::isfinite(ky) || std::fabs(kx) < 1e-6 || std::fabs(ky) < 1e-6) return;
    const Turn& turned = turn(index, look.rotation);
    double c = turned.c, sn = turned.s;
    // Screen point S = C + R (shift + k (T - C)), so
    // T = C + (R^-1 (S - C) - shift) / k.
    double cx = e->offset.x, cy = e->offset.y;
    // These place the centre C in the texture's own coordinates, with the element's top-left at 0,
    // plus half a pixel.
    double u_base = cx - e->position.x + 0.5, v_base = cy - e->position.y + 0.5;
    // One column right is S + (1, 0). Through R^-1 and k, it moves c / kx in u and -sn / ky in v.
    int64_t du = fixed(c / kx), dv = fixed(-sn / ky);
    // The sprite draws only inside its mask's rectangle, placed at the element's position.
    Rect r = intersect(clip, {e->position.x, e->position.y, mask.width, mask.height});
    const Sampler sample(tex);
    for (int y = r.y; y < r.y + r.height; ++y) {
        // From the element's first column, in whole steps, as for needles.
        double sx = e->position.x + 0.5 - cx, sy = y + 0.5 - cy;
        // Sampling starts at the element's first column, then steps whole columns to r.x, as for
        // needles.
        int64_t u =
            fixed(u_base + (c * sx + sn * sy - look.shift_x) / kx) + (int64_t(r.x) - e->position.x) * du;
        int64_t v =
            fixed(v_base + (-sn * sx + c * sy - look.shift_y) / ky) + (int64_t(r.x) - e->position.x) * dv;
        // The mask row is shifted past its padded border, so m[x] is canvas column x.
        const Pixel* m = mask.padded.row(y - e->position.y + 1) + 1 - e->position.x;
        Pixel* out = canvas.row(y);
        for (int x = r.x; x < r.x + r.width; ++x, u += du, v += dv) {
            uint32_t coverage = alpha_of(m[x]);
            if (!coverage) continue;
            Pixel p = sample(u, v);
            // A zero sample is transparent, so the pixel is skipped.
            if (!p) continue;
            // Partial mask coverage scales the sample. For example, coverage 128 roughly halves
            // it.
            if (coverage != 255) p = multiply(p, coverage);
            out[x] = over(p, out[x]);
        }
    }
}

void ElementPainter::draw_moving_image(const ElementState& s, const MovingImageLook& look, Canvas canvas,
                                       const Rect& clip)
{
    const ElementHeader* e = s.element;
    const Texture& strip = *textures_->texture(e->bitmap, keys_black(s));
    const Image& window = textures_->bitmap(e->bitmap + 1)->image;
    // The 0-to-1 position slides the window across the spare strip. For example, with a strip 300
    // wide and a window 100 wide, strip_x = 0.5 gives col0 = 100.
    double col0 = look.strip_x * (strip.width - window.width),
           row0 = look.strip_y * (strip.height - window.height);
    Rect r = intersect(clip, {e->position.x, e->position.y, window.width, window.height});
    for (int y = r.y; y < r.y + r.height; ++y) {
        int j = y - e->position.y;
        // The +1.0 steps over the padded border. Columns then advance exactly one texel (65536)
        // each, with no scaling.
        int64_t v = fixed(row0 + j + 1.0);
        int64_t u = fixed(col0 + (r.x - e->position.x) + 1.0);
        Pixel* out = canvas.row(y);
        for (int x = r.x; x < r.x + r.width; ++x, u += 65536) {
            Rgba w = window.at(x - e->position.x, j);
            // A window pixel of exactly (1, 1, 1) shows the strip through it. Any other non-black
            // pixel replaces the canvas pixel outright, and black draws nothing.
            if (w.r == 1 && w.g == 1 && w.b == 1) {
                Pixel p = strip.sample(u, v);
                if (p) out[x] = over(p, out[x]);
            } else if (!is_black(w)) {
                out[x] = premultiply(w);
            }
        }
    }
}

void ElementPainter::draw_string(size_t index, const ElementState& s, const StringLook& look, Canvas canvas,
                                 const Rect& clip)
{
    auto* se = reinterpret_cast<const StringElement*>(s.element);
    // The text is rendered again only when the layer is empty or the text differs from the one it
    // was drawn for.
    if (texts_[index].empty() || text_keys_[index] != look.text) {
        auto colour = [](uint32_t bgr) {
            // The low byte is passed first to `pack`. For example, 0x0000FF gives pack(255, 0, 0,
            // 255).
            return pack(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF, 255);
        };
        // With the transparent flag set and a black background, the background is 0, so only the
        // glyphs cover anything.
        Pixel background = (se->header.image_flags & IMAGE_TRANSPARENT) && (se->background & 0xFFFFFF) == 0
                               ? 0
                               : colour(se->background);
        // Sizes are capped at 4096, as `bounds_of` caps the box for coverage, so the drawn layer
        // and the damaged area agree.
        texts_[index] =
            render_text(look.text, int(std::min<uint32_t>(se->box_width, 4096)),
                        int(std::min<uint32_t>(se->box_height, 4096)),
                        int(std::min<uint32_t>(se->font_height, 4096)), colour(se->foreground), background);
        text_keys_[index] = look.text;
    }
    const Layer& t = texts_[index];
    Rect r = intersect(clip, {s.element->position.x, s.element->position.y, t.width, t.height});
    for (int y = r.y; y < r.y + r.height; ++y) {
        // The row is shifted so that in[x] addresses canvas column x.
        const Pixel* in = t.row(y - s.element->position.y) - s.element->position.x;
        Pixel* out = canvas.row(y);
        for (int x = r.x; x < r.x + r.width; ++x) out[x] = over(in[x], out[x]);
    }
}

}  // namespace gaugehost::render
