/*
 * Decodes an animated GIF with giflib and rebuilds the full screen a viewer would show after each
 * frame, then compares pictures by their worst pixel. decode_gif paints each frame onto one
 * running canvas and snapshots it into the frame. It then applies the frame's disposal, which sets
 * what the next frame draws over. max_squared_error flattens both pictures over black first, so
 * alpha matters only through the colour it yields.
 */
#include "tests/support/gif_reader.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace orvane_test {

namespace {

// Looks for the NETSCAPE2.0 application block followed by its data sub-block: id 1 and a loop
// count of 0 (little-endian), which means repeat forever. Every adjacent pair of blocks is
// checked.
bool is_loop_forever(const SavedImage& image)
{
    for (int i = 0; i + 1 < image.ExtensionBlockCount; ++i) {
        const ExtensionBlock& leader = image.ExtensionBlocks[i];
        const ExtensionBlock& data = image.ExtensionBlocks[i + 1];
        if (leader.Function == APPLICATION_EXT_FUNC_CODE && leader.ByteCount == 11 &&
            std::memcmp(leader.Bytes, "NETSCAPE2.0", 11) == 0 && data.Function == CONTINUE_EXT_FUNC_CODE &&
            data.ByteCount == 3 && data.Bytes[0] == 1 && data.Bytes[1] == 0 && data.Bytes[2] == 0)
            return true;
    }
    return false;
}

// Premultiplies by alpha with rounding. For example, red 200 at alpha 128 gives (25600 + 127) /
// 255 = 100. Alpha 0 gives black.
gaugehost::Rgba flat(gaugehost::Rgba p)
{
    return {uint8_t((p.r * p.a + 127) / 255), uint8_t((p.g * p.a + 127) / 255),
            uint8_t((p.b * p.a + 127) / 255), 255};
}

}  // namespace

DecodedGif decode_gif(const std::string& path)
{
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) throw std::runtime_error(path + ": " + GifErrorString(error));
    if (DGifSlurp(gif) == GIF_ERROR) {
        std::string message = path + ": " + GifErrorString(gif->Error);
        DGifCloseFile(gif, nullptr);
        throw std::runtime_error(message);
    }
    DecodedGif out;
    out.width = gif->SWidth;
    out.height = gif->SHeight;
    gaugehost::Image canvas(gif->SWidth, gif->SHeight);
    for (int k = 0; k < gif->ImageCount; ++k) {
        const SavedImage& image = gif->SavedImages[k];
        if (k == 0) out.loops_forever = is_loop_forever(image);
        GifFrame frame;
        frame.left = image.ImageDesc.Left;
        frame.top = image.ImageDesc.Top;
        frame.width = image.ImageDesc.Width;
        frame.height = image.ImageDesc.Height;
        GraphicsControlBlock control{};
        // Without a control block the call fails, and delay, disposal and transparency keep their
        // defaults of -1, 0 and -1.
        if (DGifSavedExtensionToGCB(gif, k, &control) == GIF_OK) {
            frame.delay_cs = control.DelayTime;
            frame.disposal = control.DisposalMode;
            frame.transparent = control.TransparentColor;
        }
        const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        if (!map) {
            DGifCloseFile(gif, nullptr);
            throw std::runtime_error(path + ": a frame without a palette");
        }
        // This copy is taken before drawing so that DISPOSE_PREVIOUS can restore the screen as it
        // was.
        const gaugehost::Image before = canvas;
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x) {
                const int index = image.RasterBits[size_t(y) * size_t(frame.width) + size_t(x)];
                const int cx = frame.left + x, cy = frame.top + y;
                // Transparent pixels leave what lies beneath. A transparent value of -1 matches no
                // raster index. Pixels past the right or bottom edge are dropped.
                if (index == frame.transparent || cx >= canvas.width || cy >= canvas.height) continue;
                // An index beyond the palette is clamped to its last colour.
                const GifColorType c = map->Colors[std::min(index, map->ColorCount - 1)];
                canvas.at(cx, cy) = {c.Red, c.Green, c.Blue, 255};
            }
        // The snapshot is taken after drawing but before disposal, because disposal only changes
        // what the next frame draws over.
        frame.shown = canvas;
        if (frame.disposal == DISPOSE_BACKGROUND) {
            for (int y = frame.top; y < std::min(canvas.height, frame.top + frame.height); ++y)
                for (int x = frame.left; x < std::min(canvas.width, frame.left + frame.width); ++x)
                    canvas.at(x, y) = {};
        } else if (frame.disposal == DISPOSE_PREVIOUS) {
            canvas = before;
        }
        out.frames.push_back(std::move(frame));
    }
    DGifCloseFile(gif, nullptr);
    return out;
}

// Throws when the sizes differ, and two empty pictures give 0. The largest possible value, 3 ×
// 255², fits in an int.
int max_squared_error(const gaugehost::Image& a, const gaugehost::Image& b)
{
    if (a.width != b.width || a.height != b.height)
        throw std::invalid_argument("max_squared_error: pictures of different sizes");
    int worst = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        const gaugehost::Rgba p = flat(a.pixels[i]), q = flat(b.pixels[i]);
        const int r = p.r - q.r, g = p.g - q.g, bl = p.b - q.b;
        worst = std::max(worst, r * r + g * g + bl * bl);
    }
    return worst;
}

}  // namespace orvane_test
