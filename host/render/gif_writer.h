// Animated GIF files of the panel, written frame by frame as the run makes
// them: only the frame shown before is kept (to find what changed), so a
// long run costs no more memory than a short one.
//
// One palette serves the whole file, made from the first frame: a coarse
// colour cube, so that no colour that appears later lands far off, and 105
// colours fitted to the first frame (its flat faces, the panel's greys and
// lettering come out exact). Pixels take the nearest palette colour, with no
// dithering: a pixel whose colour stays keeps its index, and the moving
// parts of a frame stay small. After the first frame, only the rectangle
// whose pixels changed is stored, drawn over the frame before, with the
// pixels inside it that stayed as they were left transparent. The animation
// loops forever.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/base/image.h"
#include "host/base/output_file.h"

struct GifFileType;

namespace gaugehost {

class GifWriter {
public:
    // The most a shown pixel may differ from its source colour, as the sum
    // of the squared differences of red, green and blue: the cube has red
    // and blue every 64 (0, 64, 128, 191, 255) and green every 51, so the
    // nearest corner is within 32, 25 and 32.
    static constexpr int kMaxSquaredError = 32 * 32 + 25 * 25 + 32 * 32;

    GifWriter();
    // A file not closed is dropped: its temporary file is removed.
    ~GifWriter();
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    // Starts `path`, written under a temporary name beside it until
    // close(), for frames of width x height (1 to 16384 pixels a side),
    // each shown `delay_cs` hundredths of a second (0 to 65535).
    // std::invalid_argument for an impossible size or delay,
    // std::runtime_error naming `path` when the file cannot be made.
    void open(const std::string& path, int width, int height, int delay_cs);

    // Appends a frame of the size given to open(). Transparent parts show
    // over black. std::invalid_argument for another size; std::runtime_error
    // naming the path when writing fails, which also drops the file.
    void add_frame(const Image& frame);

    // Finishes the file and renames it over `path`. std::runtime_error when
    // no frame was added or writing fails; the file is dropped then.
    void close();

    bool is_open() const { return gif_ != nullptr; }
    int width() const { return width_; }
    int height() const { return height_; }
    int frames() const { return frames_; }

private:
    class Palette;

    [[noreturn]] void fail(int error);
    void drop();
    void start(const std::vector<uint8_t>& rgb);
    void put_frame(int x, int y, int width, int height, const std::vector<uint8_t>& indices, int transparent);

    GifFileType* gif_ = nullptr;
    std::unique_ptr<PendingFile> file_;
    std::unique_ptr<Palette> palette_;
    int width_ = 0;
    int height_ = 0;
    int delay_cs_ = 0;
    int frames_ = 0;
    std::vector<uint8_t> source_;  // the frame before as RGB, flattened over black
    std::vector<uint8_t> shown_;   // the palette index each pixel shows now
    std::vector<uint8_t> rgb_;     // the frame being added, as RGB
    std::vector<uint8_t> next_;    // its palette indices
};

}  // namespace gaugehost
