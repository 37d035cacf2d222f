#include "needle_pose.h"

namespace gaugehost::render {

NeedlePose needle_pose(const ElementState& s, double c, double sn, ElementTextures& textures, GridScale scale)
{
    NeedlePose p;
    const ElementHeader* e = s.element;
    const bool key = keys_black(s);
    p.grid_x = (e->position.x + 0.5) / scale.x - 0.5, p.grid_y = (e->position.y + 0.5) / scale.y - 0.5;
    if (scale == GridScale{}) {
        p.texture = textures.texture(e->bitmap, key);
        p.bitmap_x = e->offset.x, p.bitmap_y = e->offset.y;
    } else {
        // Sampled once per pixel drawn, the bitmap is first averaged over
        // what a pixel drawn spans of it, as the whole gauge drawn and then
        // scaled would average it.
        auto filtered = textures.texture(e->bitmap, key, scale.x, scale.y);
        p.texture = filtered.texture;
        p.bitmap_x = e->offset.x + filtered.margin.x, p.bitmap_y = e->offset.y + filtered.margin.y;
    }
    if (!p.texture) return p;
    // Grid to gauge pixels, then turned back; and the other way round.
    p.to_bitmap[0][0] = c * scale.x, p.to_bitmap[0][1] = sn * scale.y;
    p.to_bitmap[1][0] = -sn * scale.x, p.to_bitmap[1][1] = c * scale.y;
    p.to_grid[0][0] = c / scale.x, p.to_grid[0][1] = -sn / scale.x;
    p.to_grid[1][0] = sn / scale.y, p.to_grid[1][1] = c / scale.y;
    return p;
}

}  // namespace gaugehost::render
