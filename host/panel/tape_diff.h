// Two builds of the gauges along one flight tape: each build's panel plays
// the tape, and after every host update each gauge's picture in one is
// compared with its picture in the other. The author's check that a change
// did only what it meant to, at every moment of a flight.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/base/image.h"

namespace gaugehost {

// The first update at which a gauge's pictures differ.
struct GaugeDivergence {
    std::string gauge;  // "Module!Gauge"
    int update = 0;     // host updates played, the panel as it starts being the first
    double time = 0;    // host time, seconds
    long pixels = 0;    // pixels that differ
    Image first, second;
};

struct TapeComparison {
    int updates = 0;
    double time = 0;
    std::vector<GaugeDivergence> divergences;  // in the order found
    std::string torn;                          // why the tape ended early, if it did
};

// Plays `tape_path` into the modules of both folders. `found` is told of
// each divergence as it is found. Throws TapeError or PanelConfigError.
TapeComparison compare_builds(const std::string& tape_path, const std::string& first_folder,
                              const std::string& second_folder,
                              const std::function<void(const GaugeDivergence&)>& found = nullptr);

// The first picture, the second, and where they differ (the first picture
// faded, the differing pixels red), side by side over a grey ground.
Image side_by_side(const Image& first, const Image& second);

}  // namespace gaugehost
