// The benchmark's own check that ours and each peer draw the same frames.
#pragma once

#include <cstdio>
#include <string>

#include "host/base/image.h"

namespace bench {

struct Difference {
    int largest = 0;   // largest channel difference at the same pixel
    double mean = 0;   // its mean over the picture
    size_t above = 0;  // pixels that differ by more than the tolerance (see compare)
};

// Compares two pictures of the same size. Anti-aliased edges of the same
// element fall up to a pixel apart between two ways of drawing it, so a
// pixel counts as above the tolerance only when no pixel of the other
// picture at most one pixel away matches it within the tolerance, either
// way round.
Difference compare(const gaugehost::Image& a, const gaugehost::Image& b, int tolerance);

// Draws the same frames with ours and each peer, each on a scene of its
// own, at every width, and compares them; prints the results to `out`.
// $ORVANE_BENCH_PNG=PREFIX writes the pictures of the last frame.
// Returns whether every comparison passed.
bool check_pictures(const std::string& folder, std::FILE* out);

}  // namespace bench
