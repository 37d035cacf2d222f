// Reading the animated GIFs the host writes back, with giflib's own decoder,
// into the pictures a viewer shows frame by frame.
#pragma once

#include <string>
#include <vector>

#include "host/base/image.h"

namespace orvane_test {

struct GifFrame {
    int left = 0, top = 0, width = 0, height = 0;  // the stored rectangle
    int delay_cs = -1;                             // -1 without a graphics control block
    int disposal = 0;
    int transparent = -1;
    gaugehost::Image shown;  // the whole screen once this frame is drawn (alpha 0: nothing drawn yet)
};

struct DecodedGif {
    int width = 0, height = 0;
    bool loops_forever = false;  // the application extension with loop count 0
    std::vector<GifFrame> frames;
};

// Decodes the file whole (DGifSlurp) and composites its frames as a viewer
// does, with their positions, transparency and disposal. Throws
// std::runtime_error for a file giflib cannot read.
DecodedGif decode_gif(const std::string& path);

// The largest sum of squared red, green and blue differences between two
// pictures of one size, each flattened over black.
int max_squared_error(const gaugehost::Image& a, const gaugehost::Image& b);

}  // namespace orvane_test
