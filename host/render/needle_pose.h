// Where a turned needle's bitmap lies on the pixels a gauge is drawn on.
// A gauge is drawn at its own size, or, when it is shown smaller and only
// needles move on it, straight at the smaller size: its static layers are
// scaled once, and each needle samples its bitmap averaged over what a
// pixel shown spans of it, so a frame draws only the pixels shown.
#pragma once

#include <utility>

#include "element_textures.h"

namespace gaugehost::render {

// Gauge pixels per pixel drawn, across and down: 1 at the gauge's own size.
struct GridScale {
    double x = 1, y = 1;
    bool operator==(const GridScale&) const = default;
};

// Positions have pixel centres on whole numbers. For an offset d on the
// grid from the pivot there, the bitmap is sampled at the bitmap's pivot
// plus to_bitmap * d; a bitmap offset b from its pivot lands at the grid's
// pivot plus to_grid * b.
struct NeedlePose {
    const Texture* texture = nullptr;  // null: the bitmap is missing
    double bitmap_x = 0, bitmap_y = 0;
    double grid_x = 0, grid_y = 0;
    double to_bitmap[2][2] = {{1, 0}, {0, 1}};
    double to_grid[2][2] = {{1, 0}, {0, 1}};

    // Where point (x, y) of the bitmap lands on the grid, both with pixel i
    // spanning [i, i + 1).
    std::pair<double, double> on_grid(double x, double y) const
    {
        const double bx = x - (bitmap_x + 0.5), by = y - (bitmap_y + 0.5);
        return {grid_x + 0.5 + to_grid[0][0] * bx + to_grid[0][1] * by,
                grid_y + 0.5 + to_grid[1][0] * bx + to_grid[1][1] * by};
    }
};

// Needle `s` turned by the angle whose cosine and sine are c and sn
// (clockwise on screen), on a grid of `scale`.
NeedlePose needle_pose(const ElementState& s, double c, double sn, ElementTextures& textures,
                       GridScale scale);

}  // namespace gaugehost::render
