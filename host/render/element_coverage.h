// Where a moving element draws, in gauge pixels: the pixels, row by row,
// that its look covers. A turned needle or sprite covers a slanted band,
// not its whole bounding box, so a change redraws far fewer pixels.
#pragma once

#include "damage.h"
#include "element_look.h"
#include "element_textures.h"
#include "needle_pose.h"

namespace gaugehost::render {

// The pixels that `look` of element `s` draws on a gauge of `width` x
// `height` pixels (a needle's on a grid of `scale`): a needle's turned
// outline (the convex hull of its texture's pixels), a sprite's turned
// rectangle (only where its mask shows something), each with the pixel
// that filtering reaches beyond them, and the box of the others. Nothing
// when the look is not drawn.
void cover(const ElementState& s, const Look& look, ElementTextures& textures, int width, int height,
           Coverage& out, GridScale scale = {});

}  // namespace gaugehost::render
