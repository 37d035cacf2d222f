// The animated GIF writer, read back with giflib's decoder: what a viewer
// shows frame by frame stays within the palette's promised error of what was
// given, only what changed is stored, and a failed write leaves no file.
#include "host/render/gif_writer.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <stdexcept>

#include "tests/support/gif_reader.h"
#include "tests/support/support.h"

namespace fs = std::filesystem;
using gaugehost::GifWriter;
using gaugehost::Image;
using gaugehost::Rgba;

namespace {

fs::path fresh_folder()
{
    return orvane_test::fresh_folder("orvane_gif");
}

size_t files_in(const fs::path& folder)
{
    return size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

std::string content(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A smooth sweep over every hue and brightness, as needles and shaded
// knobs give, with a square that moves one step right each frame.
Image gradient_with_square(int width, int height, int frame)
{
    Image image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.at(x, y) = {uint8_t(x * 255 / (width - 1)), uint8_t(y * 255 / (height - 1)),
                              uint8_t((x + y) * 255 / (width + height - 2)), 255};
    for (int y = 10; y < 20; ++y)
        for (int x = 5 + frame; x < 15 + frame; ++x) image.at(x, y) = {230, 40, 20, 255};
    return image;
}

// Every pixel a random colour, new each frame: the worst the palette meets.
Image noise(int width, int height, int frame)
{
    std::mt19937 random(uint32_t(1234 + frame));
    Image image(width, height);
    for (auto& p : image.pixels) p = {uint8_t(random()), uint8_t(random()), uint8_t(random()), 255};
    return image;
}

// Half see-through: shows over black.
Image translucent(int width, int height, int frame)
{
    Image image(width, height, {200, 150, 100, 128});
    image.at(frame % width, 0) = {255, 255, 255, 0};
    return image;
}

Image still(int width, int height, int)
{
    return gradient_with_square(width, height, 0);
}

struct SequenceCase {
    const char* name;
    int width, height, frames, delay_cs;
    std::function<Image(int, int, int)> make;
};

void PrintTo(const SequenceCase& c, std::ostream* os)
{
    *os << c.name;
}

class GifSequence : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(GifSequence, ReadsBackAsGivenWithinThePaletteError)
{
    const SequenceCase c = GetParam();
    const fs::path folder = fresh_folder();
    const fs::path path = folder / "panel.gif";
    const mode_t mask = umask(022);
    GifWriter gif;
    gif.open(path.string(), c.width, c.height, c.delay_cs);
    std::vector<Image> given;
    for (int k = 0; k < c.frames; ++k) {
        given.push_back(c.make(c.width, c.height, k));
        gif.add_frame(given.back());
    }
    EXPECT_EQ(gif.frames(), c.frames);
    gif.close();
    umask(mask);
    EXPECT_FALSE(gif.is_open());
    EXPECT_EQ(files_in(folder), 1u);  // no temporary file left
    // Readable by others, as every picture the host writes.
    EXPECT_NE(fs::status(path).permissions() & fs::perms::others_read, fs::perms::none);

    const orvane_test::DecodedGif decoded = orvane_test::decode_gif(path.string());
    EXPECT_EQ(decoded.width, c.width);
    EXPECT_EQ(decoded.height, c.height);
    EXPECT_TRUE(decoded.loops_forever);
    ASSERT_EQ(int(decoded.frames.size()), c.frames);
    for (int k = 0; k < c.frames; ++k) {
        const orvane_test::GifFrame& f = decoded.frames[size_t(k)];
        EXPECT_EQ(f.delay_cs, c.delay_cs) << "frame " << k;
        EXPECT_LE(f.left + f.width, c.width);
        EXPECT_LE(f.top + f.height, c.height);
        for (const Rgba& p : f.shown.pixels) ASSERT_EQ(p.a, 255) << "frame " << k << " leaves pixels undrawn";
        EXPECT_LE(orvane_test::max_squared_error(f.shown, given[size_t(k)]), GifWriter::kMaxSquaredError)
            << "frame " << k;
    }
    fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Table, GifSequence,
                         ::testing::Values(SequenceCase{"MovingSquare", 64, 48, 6, 50, gradient_with_square},
                                           SequenceCase{"OneFrame", 64, 48, 1, 33, gradient_with_square},
                                           SequenceCase{"NothingChanges", 40, 30, 4, 100, still},
                                           SequenceCase{"NoiseEveryFrame", 96, 96, 3, 10, noise},
                                           SequenceCase{"Translucent", 8, 4, 3, 0, translucent},
                                           SequenceCase{
                                               "OnePixel", 1, 1, 2, 65535,
                                               [](int w, int h, int k) {
                                                   return Image(w, h, {uint8_t(100 * k), 50, 200, 255});
                                               }}),
                         [](const auto& info) { return std::string(info.param.name); });

// Flat colours of the first frame (faces, the panel's greys) are in the
// palette exactly; a later frame stores only the rectangle that changed,
// its unchanged pixels left transparent, and a frame like the one before
// only a transparent pixel.
TEST(GifWriter, KeepsFlatColoursExactAndStoresOnlyWhatChanged)
{
    const fs::path folder = fresh_folder();
    const fs::path path = folder / "flat.gif";
    std::mt19937 random(7);
    std::vector<Rgba> colours;
    for (int i = 0; i < 100; ++i)
        colours.push_back({uint8_t(random()), uint8_t(random()), uint8_t(random()), 255});
    Image first(100, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x) first.at(x, y) = colours[size_t(x / 10 + 10 * (y / 4))];
    Image second = first;
    for (int y = 21; y < 24; ++y)
        for (int x = 33; x < 38; ++x) second.at(x, y) = colours[0];
    second.at(35, 22) = first.at(35, 22);  // inside the box, as it was

    GifWriter gif;
    gif.open(path.string(), 100, 40, 20);
    gif.add_frame(first);
    gif.add_frame(second);
    gif.add_frame(second);
    gif.close();

    const orvane_test::DecodedGif decoded = orvane_test::decode_gif(path.string());
    ASSERT_EQ(decoded.frames.size(), 3u);
    const auto& f = decoded.frames;
    EXPECT_EQ(orvane_test::max_squared_error(f[0].shown, first), 0);
    EXPECT_EQ(orvane_test::max_squared_error(f[1].shown, second), 0);
    EXPECT_EQ(orvane_test::max_squared_error(f[2].shown, second), 0);
    EXPECT_EQ((std::array{f[0].left, f[0].top, f[0].width, f[0].height}), (std::array{0, 0, 100, 40}));
    EXPECT_EQ((std::array{f[1].left, f[1].top, f[1].width, f[1].height}), (std::array{33, 21, 5, 3}));
    EXPECT_EQ((std::array{f[2].width, f[2].height}), (std::array{1, 1}));
    for (size_t k = 1; k < 3; ++k) {
        EXPECT_NE(f[k].transparent, -1);
        EXPECT_EQ(f[k].disposal, DISPOSE_DO_NOT);
    }
    fs::remove_all(folder);
}

TEST(GifWriter, RefusesImpossibleSizesDelaysAndFrames)
{
    const fs::path folder = fresh_folder();
    const std::string path = (folder / "x.gif").string();
    for (auto [w, h, delay] : {std::array{0, 10, 5}, std::array{10, -1, 5}, std::array{16385, 10, 5},
                               std::array{10, 10, -1}, std::array{10, 10, 65536}}) {
        GifWriter gif;
        EXPECT_THROW(gif.open(path, w, h, delay), std::invalid_argument)
            << w << "x" << h << " delay " << delay;
        EXPECT_FALSE(gif.is_open());
    }
    GifWriter gif;
    gif.open(path, 10, 10, 5);
    EXPECT_THROW(gif.add_frame(Image(10, 11)), std::invalid_argument);
    // No frame: no picture.
    try {
        gif.close();
        ADD_FAILURE() << "closed a GIF without frames";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(path + ": a GIF needs at least one frame"), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(files_in(folder), 0u);
    fs::remove_all(folder);
}

// What cannot be written is an error naming the file, and leaves nothing
// behind: no temporary file, and an earlier picture whole.
TEST(GifWriter, AFailedWriteLeavesNoFileAndKeepsTheEarlierOne)
{
    const fs::path folder = fresh_folder();
    std::ofstream(folder / "plain") << "a file, not a folder";
    const std::string inside_a_file = (folder / "plain" / "panel.gif").string();
    GifWriter gif;
    try {
        gif.open(inside_a_file, 10, 10, 5);
        ADD_FAILURE() << "opened a GIF inside a file";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(inside_a_file + ": cannot write GIF (Not a directory)"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_FALSE(gif.is_open());
    EXPECT_EQ(files_in(folder), 1u);

    // The disk fills up half-way: writes past 8 KiB fail.
    const fs::path target = folder / "panel.gif";
    std::ofstream(target) << "earlier picture";
    struct rlimit limit {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const struct rlimit full = {8192, limit.rlim_max};
    auto* handler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
    std::string message;
    try {
        GifWriter filling;
        filling.open(target.string(), 96, 96, 10);
        for (int k = 0; k < 20; ++k) filling.add_frame(noise(96, 96, k));
        filling.close();
    } catch (const std::runtime_error& e) {
        message = e.what();
    }
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, handler);
    EXPECT_NE(message.find(target.string() + ": cannot write GIF ("), std::string::npos) << message;
    EXPECT_EQ(content(target), "earlier picture");
    EXPECT_EQ(files_in(folder), 2u);

    // A writer dropped before close() leaves no file either.
    {
        GifWriter dropped;
        dropped.open((folder / "dropped.gif").string(), 10, 10, 5);
        dropped.add_frame(Image(10, 10, {1, 2, 3, 255}));
    }
    EXPECT_EQ(files_in(folder), 2u);

    // The finished file cannot take the place of a folder.
    fs::create_directories(folder / "busy" / "inside");
    GifWriter blocked;
    blocked.open((folder / "busy").string(), 10, 10, 5);
    blocked.add_frame(Image(10, 10, {1, 2, 3, 255}));
    EXPECT_THROW(blocked.close(), std::runtime_error);
    EXPECT_TRUE(fs::is_directory(folder / "busy" / "inside"));
    EXPECT_EQ(files_in(folder), 3u);
    fs::remove_all(folder);
}

}  // namespace
