// The benchmark's panel: every gauge of the modules in a gauges folder, laid
// out in rows on one canvas and driven through a fixed sequence of frames.
// Each scene loads modules of its own, so that scenes share no gauge state
// and every renderer, on its own scene, draws the same frames.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/base/image.h"
#include "host/gauges/host.h"
#include "host/gauges/loaded_gauge.h"
#include "host/render/renderer.h"

namespace bench {

// The gauges folder of the build, or $ORVANE_BENCH_GAUGES.
std::string gauges_folder();

// A rectangle in canvas pixels: the renderer's own, with its helpers.
using Box = gaugehost::Rect;

// Copies of a folder's module files in a temporary folder of their own (the
// bitmaps linked): the loader keeps one copy of a library's code and data
// per file, and module data holds gauge state (the clock keeps its time).
class PrivateModules {
public:
    explicit PrivateModules(const std::string& folder);
    ~PrivateModules();
    PrivateModules(const PrivateModules&) = delete;
    PrivateModules& operator=(const PrivateModules&) = delete;
    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
};

class Scene {
public:
    // Frames of the token sequence before it repeats.
    static constexpr int kPeriod = 120;

    // `percent`: the panel at that share of its native width; every gauge
    // and every place is scaled alike.
    Scene(const std::string& folder, int percent);
    ~Scene();

    // The next frame of the sequence: every token moves, host time passes
    // one update, every gauge updates. Frame n is the same in every scene.
    void advance();
    // An update at rest: no token changes and no time passes.
    void rest();
    // Updates at rest until the needles have turned all the way to their
    // values (they turn at most their rotation limit per update).
    void settle();

    int frame() const { return frame_; }
    int percent() const { return percent_; }
    size_t size() const { return gauges_.size(); }
    gaugehost::Gauge& gauge(size_t i) { return *gauges_[i]; }
    // Where gauge i is drawn: its top-left corner and drawn size.
    const Box& box(size_t i) const { return boxes_[i]; }
    // Gauge pixels of gauge i (its background bitmap's size).
    int native_width(size_t i) const { return native_[i].width; }
    int native_height(size_t i) const { return native_[i].height; }
    const gaugehost::Image& backdrop() const { return backdrop_; }
    size_t moving_tokens() const { return token_numbers_.size(); }

private:
    PrivateModules modules_;
    gaugehost::TokenStore tokens_;
    gaugehost::Host host_{tokens_};
    std::vector<std::unique_ptr<gaugehost::Gauge>> gauges_;
    std::vector<Box> boxes_;
    std::vector<Box> native_;
    std::vector<uint32_t> token_numbers_;
    gaugehost::Image backdrop_;
    int percent_ = 100;
    int frame_ = 0;
};

// An opaque picture from 32-bit pixels with red, green and blue in bits
// 16-23, 8-15 and 0-7 (cairo's RGB24, pixman's x8r8g8b8), rows `stride`
// bytes apart.
gaugehost::Image image_from_xrgb(const unsigned char* data, int width, int height, int stride);

}  // namespace bench
