// What files and requests may ask of the host. Panel files, scenarios and
// modules are shared between users and are not trusted: a real panel stays
// far below every limit here, and beyond one the host refuses at once with
// a message instead of spending gigabytes or minutes.
#pragma once

#include <cstdint>

namespace gaugehost::limits {

constexpr int kMaxPanelSide = 8192;                   // panel width or height, pixels
constexpr int64_t kMaxPanelPixels = 16777216;         // 4096 x 4096; 7680 x 2160 fits
constexpr int kMaxWindows = 64;                       // windows of one panel
constexpr int kMaxGaugesPerPanel = 256;               // gauges on all its windows
constexpr int kMaxDrawnWidth = 4096;                  // a gauge drawn at another width
constexpr int64_t kMaxDrawnPixels = 4194304;          // 2048 x 2048
constexpr int kMaxBitmapSide = 4096;                  // one bitmap of a module
constexpr int64_t kMaxBitmapPixels = 4194304;         // 2048 x 2048
constexpr int64_t kMaxModuleBitmapPixels = 33554432;  // all of a module's bitmaps in memory
constexpr double kMaxScenarioSeconds = 3600;          // host time of one scenario, all steps

}  // namespace gaugehost::limits
