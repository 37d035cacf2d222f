/*
 * Captures panel frames at a fixed rate of host time into an output folder: as numbered PNG files
 * when full frames are asked for, and as a scaled animated GIF when a GIF width is set. The
 * constructor prepares the folder and the GIF, capture_if_due is called as time advances, and
 * finish prints a summary.
 */
#include "frame_output.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace gaugehost::cli {

namespace fs = std::filesystem;

namespace {

std::string frame_name(int n)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "frame_%05d.png", n);
    return buffer;
}

}  // namespace

FrameOutput::FrameOutput(const FrameOptions& options, Panel& panel)
    : options_(options), panel_(&panel), painter_(panel)
{
    std::error_code ec;
    fs::create_directories(options_.out, ec);
    if (!fs::is_directory(options_.out))
        throw std::runtime_error(options_.out + ": cannot create the folder");
    // Frames of an earlier run would pass for this one's.
    for (const auto& entry : fs::directory_iterator(options_.out)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("frame_", 0) == 0 && entry.path().extension() == ".png") fs::remove(entry.path());
    }
    // The GIF is written as the frames come; only its frames are scaled.
    gif_path_ = (fs::path(options_.out) / "panel.gif").string();
    // The GIF takes every gif_every_-th frame, about three per second: at 30 fps that is every
    // 10th frame, shown for lround(100 * 10 / 30) = 33 hundredths of a second.
    gif_every_ = std::max(1, int(std::ceil(options_.fps / 3 - 1e-9)));
    if (options_.gif_width > 0) {
        // The height keeps the panel's aspect: an 800x400 panel at GIF width 400 gives 200.
        const int gif_height =
            std::max(1, int(std::lround(double(panel.height()) * options_.gif_width / panel.width())));
        gif_.open(gif_path_, options_.gif_width, gif_height,
                  std::max(1, int(std::lround(100.0 * gif_every_ / options_.fps))));
    }
}

void FrameOutput::capture_if_due(double time)
{
    // Frame n is due at n / fps seconds. The first call always captures, and the 1e-9 lets a time
    // that lands exactly on a frame's moment through.
    if (frames_ > 0 && time + 1e-9 < frames_ / options_.fps) return;
    Image picture = painter_.draw_panel();
    if (options_.full_frames) write_png(picture, (fs::path(options_.out) / frame_name(frames_)).string());
    if (gif_.is_open() && frames_ % gif_every_ == 0)
        gif_.add_frame(scale_image(picture, gif_.width(), gif_.height()));
    ++frames_;
}

void FrameOutput::finish(double time)
{
    std::printf("%d frames of %dx%d over %.2f s of host time in %s/\n", frames_, panel_->width(),
                panel_->height(), time, options_.out.c_str());
    if (gif_.is_open()) {
        gif_.close();
        std::printf("animated picture (%d frames): %s\n", gif_.frames(), gif_path_.c_str());
    }
    if (options_.full_frames && frames_ > 0)
        std::printf("full-size frames: %s ... %s\n",
                    (fs::path(options_.out) / frame_name(0)).string().c_str(),
                    frame_name(frames_ - 1).c_str());
}

}  // namespace gaugehost::cli
