// What `run` and `replay` write of a panel over host time: an animated
// DIR/panel.gif and, when asked, every frame as DIR/frame_NNNNN.png.
#pragma once

#include <string>

#include "host/panel/panel_draw.h"
#include "host/render/gif_writer.h"

namespace gaugehost::cli {

struct FrameOptions {
    std::string out;           // the folder
    double fps = 6;            // frames per second of host time
    int gif_width = 480;       // 0: no GIF
    bool full_frames = false;  // PNG frames too
};

class FrameOutput {
public:
    // Creates the folder and removes the frames of an earlier run from it.
    // Throws std::runtime_error when it cannot.
    FrameOutput(const FrameOptions& options, Panel& panel);

    // Draws a frame when host time `time` has reached the next one's (the
    // first at once).
    void capture_if_due(double time);
    int frames() const { return frames_; }
    // Closes the GIF and says what was written (`time`: host time at the end).
    void finish(double time);

private:
    FrameOptions options_;
    Panel* panel_;
    PanelPainter painter_;
    GifWriter gif_;
    std::string gif_path_;
    int gif_every_ = 1;
    int frames_ = 0;
};

}  // namespace gaugehost::cli
