#include "element_coverage.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace gaugehost::render {

namespace {

// The rectangle round the pixels the look draws, inside the gauge; a
// needle's as `pose` places it.
Rect bounds_of(const ElementState& s, const Look& look, ElementTextures& textures, int width, int height,
               const NeedlePose& pose)
{
    const ElementHeader* e = s.element;
    Rect r;
    if (std::holds_alternative<NeedleLook>(look)) {
        const Texture* t = pose.texture;
        if (!t) return {};
        double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
        for (int corner = 0; corner < 4; ++corner) {
            auto [sx, sy] = pose.on_grid(corner & 1 ? t->width : 0, corner & 2 ? t->height : 0);
            x0 = std::min(x0, sx), y0 = std::min(y0, sy), x1 = std::max(x1, sx), y1 = std::max(y1, sy);
        }
        int ix0 = int(std::max(-1e6, std::floor(x0))) - 1, iy0 = int(std::max(-1e6, std::floor(y0))) - 1;
        int ix1 = int(std::min(1e6, std::ceil(x1))) + 1, iy1 = int(std::min(1e6, std::ceil(y1))) + 1;
        r = {ix0, iy0, ix1 - ix0, iy1 - iy0};
    } else if (auto* slider = std::get_if<SliderLook>(&look)) {
        const Texture* t = textures.texture(e->bitmap, keys_black(s));
        r = {e->position.x + slider->offset_x, e->position.y + slider->offset_y, t->width, t->height};
    } else if (auto* icon = std::get_if<IconLook>(&look)) {
        const Texture* t = textures.texture(icon->bitmap, keys_black(s));
        r = {e->position.x, e->position.y, t->width, t->height};
    } else if (std::holds_alternative<MovingImageLook>(look) || std::holds_alternative<SpriteLook>(look)) {
        // Both draw through the bitmap after theirs: a window, a mask.
        const Bitmap* window = textures.bitmap(e->bitmap + 1);
        r = {e->position.x, e->position.y, window->image.width, window->image.height};
    } else if (std::holds_alternative<StringLook>(look)) {
        auto* se = reinterpret_cast<const StringElement*>(e);
        r = {e->position.x, e->position.y, int(std::min<uint32_t>(se->box_width, 4096)),
             int(std::min<uint32_t>(se->box_height, 4096))};
    }
    return intersect(r, {0, 0, width, height});
}

// The rows and columns that a convex polygon of n corners (in order round
// it) touches, inside `box`.
void cover_polygon(const double* vx, const double* vy, size_t n, const Rect& box, Coverage& c)
{
    c.y0 = box.y;
    c.rows.assign(size_t(box.height), {INT_MAX, INT_MIN});
    // The pixel columns that a point at x (finite, not far off) touches.
    auto touched = [](double x) {
        int first = int(floor_int(x));
        return std::pair{first, first + (double(first) < x) + 1};  // floor, and past ceil
    };
    auto widen = [&](int row, std::pair<int, int> columns) {
        if (row < box.y || row >= box.y + box.height) return;
        auto& r = c.rows[size_t(row - box.y)];
        r.first = std::min(r.first, columns.first);
        r.second = std::max(r.second, columns.second);
    };
    for (size_t k = 0; k < n; ++k) {
        double x0 = vx[k], y0 = vy[k], x1 = vx[(k + 1) % n], y1 = vy[(k + 1) % n];
        if (y0 > -1e7 && y0 < 1e7 && x0 > -1e7 && x0 < 1e7) widen(int(std::floor(y0)), touched(x0));
        // Where the edge crosses each row boundary: the rows on both sides.
        double lo = std::max(std::min(y0, y1), double(box.y));
        double hi = std::min(std::max(y0, y1), double(box.y + box.height));
        if (!(lo <= hi)) continue;
        const double slope = y1 == y0 ? 0 : (x1 - x0) / (y1 - y0);
        for (int y = int(std::ceil(lo)), last = int(std::floor(hi)); y <= last; ++y) {
            double x = x0 + slope * (y - y0);
            if (!(x > -1e7 && x < 1e7)) continue;
            const auto columns = touched(x);
            widen(y - 1, columns);
            widen(y, columns);
        }
    }
    for (auto& r : c.rows) {
        r.first = std::max(r.first, box.x);
        r.second = std::min(r.second, box.x + box.width);
        if (r.second < r.first) r = {box.x, box.x};
    }
}

// Corner k (0 to 3, in order round it) of a texture's content grown by the
// pixel that filtering reaches, in texture pixels.
double content_corner_x(const Texture& t, int k)
{
    return (k == 1 || k == 2) ? t.content.x + t.content.width + 1.0 : t.content.x - 1.0;
}
double content_corner_y(const Texture& t, int k)
{
    return k >= 2 ? t.content.y + t.content.height + 1.0 : t.content.y - 1.0;
}

void cover_needle(const NeedlePose& pose, const Rect& box, Coverage& c)
{
    const Texture* t = pose.texture;
    if (!t || t->content.empty()) return;
    // Round the needle's own outline, not its bounding box: a tapered
    // needle turned 45 degrees covers about half of its box.
    thread_local std::vector<double> vx, vy;
    vx.clear(), vy.clear();
    for (auto [x, y] : t->outline) {
        auto [sx, sy] = pose.on_grid(x, y);
        vx.push_back(sx);
        vy.push_back(sy);
    }
    cover_polygon(vx.data(), vy.data(), vx.size(), box, c);
}

void cover_sprite(const ElementState& s, const SpriteLook& look, ElementTextures& textures, const Rect& box,
                  Coverage& c)
{
    const ElementHeader* e = s.element;
    auto* sp = reinterpret_cast<const Sprite*>(e);
    const Texture* t = textures.texture(e->bitmap, keys_black(s));
    const Texture* mask = textures.texture(e->bitmap + 1, true);
    if (t->content.empty()) return;
    double cs, sn;
    cos_sin(look.rotation, cs, sn);
    double kx = sp->texture_scale_x, ky = sp->texture_scale_y;
    double cx = e->offset.x, cy = e->offset.y;
    double vx[4], vy[4];
    for (int k = 0; k < 4; ++k) {
        // S = C + R (shift + k (T - C)), T a corner in gauge pixels.
        double tx = e->position.x + content_corner_x(*t, k), ty = e->position.y + content_corner_y(*t, k);
        double ux = look.shift_x + kx * (tx - cx), uy = look.shift_y + ky * (ty - cy);
        vx[k] = cx + cs * ux - sn * uy;
        vy[k] = cy + sn * ux + cs * uy;
    }
    cover_polygon(vx, vy, 4, box, c);
    // Only where the mask shows something.
    for (size_t i = 0; i < c.rows.size(); ++i) {
        int my = c.y0 + int(i) - e->position.y;
        auto& r = c.rows[i];
        if (my < 0 || my >= mask->height) {
            r = {r.first, r.first};
            continue;
        }
        auto [m0, m1] = mask->row_content[size_t(my)];
        r.first = std::max(r.first, e->position.x + m0);
        r.second = std::min(r.second, e->position.x + m1);
        if (r.second < r.first) r.second = r.first;
    }
}

}  // namespace

void cover(const ElementState& s, const Look& look, ElementTextures& textures, int width, int height,
           Coverage& out, GridScale scale)
{
    out.rows.clear();
    if (!drawn(look)) {
        out.y0 = 0;
        return;
    }
    NeedlePose pose;
    if (auto* needle = std::get_if<NeedleLook>(&look)) {
        double c, sn;
        cos_sin(needle->angle, c, sn);
        pose = needle_pose(s, c, sn, textures, scale);
    }
    Rect box = bounds_of(s, look, textures, width, height, pose);
    out.y0 = box.y;
    if (box.empty()) return;
    if (std::holds_alternative<NeedleLook>(look))
        cover_needle(pose, box, out);
    else if (auto* sprite = std::get_if<SpriteLook>(&look))
        cover_sprite(s, *sprite, textures, box, out);
    else
        out.rows.assign(size_t(box.height), {box.x, box.x + box.width});
}

}  // namespace gaugehost::render
