#include "gif_writer.h"

#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <unordered_map>

namespace gaugehost {

namespace {

// The cube's levels a channel: five for red and blue, six for green (the
// eye tells greens apart best), which leaves 105 colours to the picture.
constexpr int kRedLevels = 5, kGreenLevels = 6, kBlueLevels = 5;
constexpr int kCube = kRedLevels * kGreenLevels * kBlueLevels;
// The last index stays free for the pixels a frame leaves as they were.
constexpr int kTransparent = 255;
constexpr int kExtras = kTransparent - kCube;
constexpr int level_value(int i, int levels)
{
    return (i * 255 + (levels - 1) / 2) / (levels - 1);
}

constexpr int nearest_level(int v, int levels)
{
    return (v * (levels - 1) + 127) / 255;
}

// The farthest a channel's value lies from the level it is given.
constexpr int widest_gap(int levels)
{
    int widest = 0;
    for (int v = 0; v < 256; ++v) {
        const int gap = v - level_value(nearest_level(v, levels), levels);
        widest = std::max(widest, gap < 0 ? -gap : gap);
    }
    return widest;
}

// Each pixel takes the palette colour nearest to it, no farther than the
// cube's nearest corner: the promise the header makes.
static_assert(GifWriter::kMaxSquaredError == widest_gap(kRedLevels) * widest_gap(kRedLevels) +
                                                 widest_gap(kGreenLevels) * widest_gap(kGreenLevels) +
                                                 widest_gap(kBlueLevels) * widest_gap(kBlueLevels));

int squared_distance(const uint8_t* a, const uint8_t* b)
{
    const int r = a[0] - b[0], g = a[1] - b[1], b_ = a[2] - b[2];
    return r * r + g * g + b_ * b_;
}

std::string reason(int error, int system_error)
{
    const char* text = GifErrorString(error);
    std::string r = text ? text : "giflib error " + std::to_string(error);
    const bool from_system =
        error == E_GIF_ERR_OPEN_FAILED || error == E_GIF_ERR_WRITE_FAILED || error == E_GIF_ERR_CLOSE_FAILED;
    if (from_system && system_error != 0) r += std::string(": ") + std::strerror(system_error);
    return r;
}

}  // namespace

class GifWriter::Palette {
public:
    // The cube, then 105 colours fitted to `rgb` (the first frame): first
    // the colours the palette misses most, weighing how far each is from
    // its nearest palette colour by how many pixels have it, then moved a
    // few times to the mean of the colours they stand for (k-means with the
    // cube held still). Flat faces and panel greys come out exact.
    explicit Palette(const std::vector<uint8_t>& rgb)
    {
        for (int i = 0; i < kCube; ++i)
            colours_[size_t(i)] = {uint8_t(level_value(i / (kGreenLevels * kBlueLevels), kRedLevels)),
                                   uint8_t(level_value(i / kBlueLevels % kGreenLevels, kGreenLevels)),
                                   uint8_t(level_value(i % kBlueLevels, kBlueLevels))};
        std::unordered_map<uint32_t, uint32_t> counts;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3) ++counts[key(&rgb[i])];
        struct Candidate {
            std::array<uint8_t, 3> colour;
            uint64_t count;
            int error;  // squared distance to the nearest palette colour so far
        };
        std::vector<Candidate> candidates;
        candidates.reserve(counts.size());
        for (const auto& [k, n] : counts) {
            const std::array<uint8_t, 3> c = {uint8_t(k >> 16), uint8_t(k >> 8), uint8_t(k)};
            candidates.push_back(
                {c, n, squared_distance(c.data(), colours_[size_t(cube_index(c.data()))].data())});
        }
        // The same picture always gives the same palette.
        std::sort(candidates.begin(), candidates.end(),
                  [](const Candidate& a, const Candidate& b) { return a.colour < b.colour; });
        while (extras_ < kExtras) {
            const Candidate* worst = nullptr;
            for (const auto& c : candidates)
                if (c.error > 0 &&
                    (!worst || c.count * uint64_t(c.error) > worst->count * uint64_t(worst->error)))
                    worst = &c;
            if (!worst) break;
            const std::array<uint8_t, 3> added = worst->colour;
            colours_[size_t(kCube + extras_++)] = added;
            for (auto& c : candidates)
                c.error = std::min(c.error, squared_distance(c.colour.data(), added.data()));
        }
        for (int round = 0; round < 8; ++round) {
            std::vector<std::array<uint64_t, 4>> sums(size_t(extras_), {0, 0, 0, 0});
            for (const auto& c : candidates) {
                int distance = 0;
                const int k = nearest(c.colour.data(), distance);
                if (k < kCube) continue;
                auto& s = sums[size_t(k - kCube)];
                for (size_t j = 0; j < 3; ++j) s[j] += c.colour[j] * c.count;
                s[3] += c.count;
            }
            bool moved = false;
            for (int e = 0; e < extras_; ++e) {
                const auto& s = sums[size_t(e)];
                if (s[3] == 0) continue;
                std::array<uint8_t, 3> mean{};
                for (size_t j = 0; j < 3; ++j) mean[j] = uint8_t((s[j] + s[3] / 2) / s[3]);
                moved = moved || mean != colours_[size_t(kCube + e)];
                colours_[size_t(kCube + e)] = mean;
            }
            if (!moved) break;
        }
        cached_.fill(kEmpty);
    }

    const std::array<uint8_t, 3>& colour_at(int index) const { return colours_[size_t(index)]; }

    // The nearest palette colour: the cube's nearest corner, or a fitted
    // colour nearer still.
    int nearest(const uint8_t* c, int& distance) const
    {
        int best = cube_index(c);
        distance = squared_distance(c, colours_[size_t(best)].data());
        for (int i = kCube; i < kCube + extras_ && distance > 0; ++i) {
            const int d = squared_distance(c, colours_[size_t(i)].data());
            if (d < distance) {
                best = i;
                distance = d;
            }
        }
        return best;
    }

    uint8_t index(const uint8_t* c)
    {
        const uint32_t k = key(c);
        const size_t slot = (k * 2654435761u) >> (32 - kCacheBits);
        if (cached_[slot] == k) return cached_index_[slot];
        int distance = 0;
        const uint8_t best = uint8_t(nearest(c, distance));
        cached_[slot] = k;
        cached_index_[slot] = best;
        return best;
    }

private:
    static constexpr int kCacheBits = 14;
    static constexpr uint32_t kEmpty = 0xffffffffu;  // no colour has this key

    static uint32_t key(const uint8_t* c) { return uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2]; }
    static int cube_index(const uint8_t* c)
    {
        return (nearest_level(c[0], kRedLevels) * kGreenLevels + nearest_level(c[1], kGreenLevels)) *
                   kBlueLevels +
               nearest_level(c[2], kBlueLevels);
    }

    std::array<std::array<uint8_t, 3>, 256> colours_{};
    int extras_ = 0;
    // Colours already looked up and their indices, by a hash of the colour:
    // a run's frames repeat few colours.
    std::array<uint32_t, size_t(1) << kCacheBits> cached_;
    std::array<uint8_t, size_t(1) << kCacheBits> cached_index_{};
};

GifWriter::GifWriter() = default;

GifWriter::~GifWriter()
{
    drop();
}

void GifWriter::drop()
{
    if (gif_) EGifCloseFile(gif_, nullptr);
    gif_ = nullptr;
    file_.reset();  // removes the temporary file
    palette_.reset();
}

void GifWriter::fail(int error)
{
    const int system_error = errno;
    const std::string message = file_->path() + ": cannot write GIF (" + reason(error, system_error) + ")";
    drop();
    throw std::runtime_error(message);
}

void GifWriter::open(const std::string& path, int width, int height, int delay_cs)
{
    if (gif_) throw std::logic_error(file_->path() + ": the GIF is still open");
    if (width < 1 || height < 1 || width > 16384 || height > 16384)
        throw std::invalid_argument(path + ": impossible GIF size " + std::to_string(width) + "x" +
                                    std::to_string(height));
    if (delay_cs < 0 || delay_cs > 65535)
        throw std::invalid_argument(path + ": impossible GIF frame delay " + std::to_string(delay_cs) +
                                    " (hundredths of a second, 0 to 65535)");
    auto file = std::make_unique<PendingFile>(path, "GIF");
    // giflib takes the descriptor over (its own open would make a file only
    // the owner may read).
    const int fd = file->take_descriptor();
    int error = 0;
    GifFileType* gif = EGifOpenFileHandle(fd, &error);
    if (!gif) {
        ::close(fd);
        throw std::runtime_error(path + ": cannot write GIF (" + reason(error, 0) + ")");
    }
    gif_ = gif;
    file_ = std::move(file);
    width_ = width;
    height_ = height;
    delay_cs_ = delay_cs;
    frames_ = 0;
    const size_t pixels = size_t(width) * size_t(height);
    source_.assign(pixels * 3, 0);
    rgb_.assign(pixels * 3, 0);
    shown_.assign(pixels, 0);
    next_.assign(pixels, 0);
}

// The header, the palette and the loop, once the first frame has given the
// palette's colours.
void GifWriter::start(const std::vector<uint8_t>& rgb)
{
    palette_ = std::make_unique<Palette>(rgb);
    GifColorType colours[256];
    for (int i = 0; i < 256; ++i) {
        const auto& c = palette_->colour_at(i);
        colours[i] = {c[0], c[1], c[2]};
    }
    ColorMapObject* map = GifMakeMapObject(256, colours);
    if (!map) fail(E_GIF_ERR_NOT_ENOUGH_MEM);
    // Written sequentially, giflib cannot see the extensions to come: the
    // delays and the loop need the 89a header.
    EGifSetGifVersion(gif_, true);
    const bool ok = EGifPutScreenDesc(gif_, width_, height_, 8, 0, map) != GIF_ERROR;
    GifFreeMapObject(map);  // the file keeps a copy
    if (!ok) fail(gif_->Error);
    // The application extension browsers read as "loop": count 0, for ever.
    static const uint8_t loop[3] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, 3, loop) == GIF_ERROR || EGifPutExtensionTrailer(gif_) == GIF_ERROR)
        fail(gif_->Error);
}

void GifWriter::put_frame(int x, int y, int width, int height, const std::vector<uint8_t>& indices,
                          int transparent)
{
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = delay_cs_;
    control.TransparentColor = transparent;
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, int(length), extension) == GIF_ERROR ||
        EGifPutImageDesc(gif_, x, y, width, height, false, nullptr) == GIF_ERROR)
        fail(gif_->Error);
    for (int row = 0; row < height; ++row)
        if (EGifPutLine(gif_, const_cast<uint8_t*>(indices.data()) + size_t(row) * size_t(width), width) ==
            GIF_ERROR)
            fail(gif_->Error);
}

void GifWriter::add_frame(const Image& frame)
{
    if (!gif_) throw std::logic_error("no GIF is open for a frame");
    if (frame.width != width_ || frame.height != height_)
        throw std::invalid_argument(file_->path() + ": a frame of " + std::to_string(frame.width) + "x" +
                                    std::to_string(frame.height) + " in a GIF of " + std::to_string(width_) +
                                    "x" + std::to_string(height_));
    errno = 0;
    for (size_t i = 0; i < frame.pixels.size(); ++i) {
        const Rgba p = frame.pixels[i];
        rgb_[3 * i] = uint8_t((p.r * p.a + 127) / 255);
        rgb_[3 * i + 1] = uint8_t((p.g * p.a + 127) / 255);
        rgb_[3 * i + 2] = uint8_t((p.b * p.a + 127) / 255);
    }
    if (frames_ == 0) {
        start(rgb_);
        for (size_t i = 0; i < shown_.size(); ++i) shown_[i] = palette_->index(&rgb_[3 * i]);
        put_frame(0, 0, width_, height_, shown_, NO_TRANSPARENT_COLOR);
        std::swap(source_, rgb_);
        ++frames_;
        return;
    }

    // A pixel whose colour did not change keeps its index; the box holds
    // every pixel that shows another index now.
    int x0 = width_, x1 = -1, y0 = -1, y1 = -1;
    for (int y = 0; y < height_; ++y) {
        const size_t row = size_t(y) * size_t(width_);
        if (std::memcmp(&rgb_[3 * row], &source_[3 * row], size_t(width_) * 3) == 0) {
            std::memcpy(&next_[row], &shown_[row], size_t(width_));
            continue;
        }
        for (int x = 0; x < width_; ++x) {
            const size_t i = row + size_t(x);
            const bool same = std::memcmp(&rgb_[3 * i], &source_[3 * i], 3) == 0;
            next_[i] = same ? shown_[i] : palette_->index(&rgb_[3 * i]);
            if (next_[i] == shown_[i]) continue;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            if (y0 < 0) y0 = y;
            y1 = y;
        }
    }
    std::swap(source_, rgb_);
    // Nothing changed: one transparent pixel still holds the frame's time.
    if (y1 < 0) {
        put_frame(0, 0, 1, 1, {uint8_t(kTransparent)}, kTransparent);
        ++frames_;
        return;
    }
    const int w = x1 - x0 + 1, h = y1 - y0 + 1;
    std::vector<uint8_t> part(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y0 + y) * size_t(width_) + size_t(x0 + x);
            part[size_t(y) * size_t(w) + size_t(x)] =
                next_[i] == shown_[i] ? uint8_t(kTransparent) : next_[i];
            shown_[i] = next_[i];
        }
    put_frame(x0, y0, w, h, part, kTransparent);
    ++frames_;
}

void GifWriter::close()
{
    if (!gif_) throw std::logic_error("no GIF is open to close");
    if (frames_ == 0) {
        const std::string path = file_->path();
        drop();
        throw std::runtime_error(path + ": a GIF needs at least one frame");
    }
    GifFileType* gif = gif_;
    gif_ = nullptr;
    int error = 0;
    errno = 0;
    if (EGifCloseFile(gif, &error) == GIF_ERROR) {
        const int system_error = errno;
        const std::string message =
            file_->path() + ": cannot write GIF (" + reason(error, system_error) + ")";
        drop();
        throw std::runtime_error(message);
    }
    std::unique_ptr<PendingFile> file = std::move(file_);
    palette_.reset();
    source_ = {};
    shown_ = {};
    rgb_ = {};
    next_ = {};
    file->commit();
}

}  // namespace gaugehost
