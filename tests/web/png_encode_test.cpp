// Patches as the page gets them: PNG that decodes to exactly the pixels of
// the part, without alpha when the part is opaque.
#include "host/web/png_encode.h"

#include <gtest/gtest.h>
#include <png.h>

#include <climits>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

using gaugehost::Image;
using gaugehost::Rgba;

struct Decoded {
    Image image;
    bool has_alpha = false;
};

Decoded decode(const std::string& bytes)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()))
        throw std::runtime_error(png.message);
    Decoded d;
    d.has_alpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    png.format = PNG_FORMAT_RGBA;
    d.image = Image(int(png.width), int(png.height));
    if (!png_image_finish_read(&png, nullptr, d.image.pixels.data(), 0, nullptr))
        throw std::runtime_error(png.message);
    return d;
}

// A picture with a different colour in every pixel.
Image gradient(int width, int height)
{
    Image image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.at(x, y) = Rgba{uint8_t(x * 7), uint8_t(y * 11), uint8_t(x * y), 255};
    return image;
}

TEST(PatchPng, DecodesToThePartsPixelsWithAlphaOnlyWhereThePartNeedsIt)
{
    Image image = gradient(40, 30);
    image.at(39, 29).a = 128;  // one translucent pixel, in the corner
    const struct {
        int x, y, w, h;
        bool alpha;
    } cases[] = {
        {0, 0, 39, 29, false},  // everything but the corner's row and column
        {5, 7, 1, 1, false},    // one pixel
        {0, 0, 40, 30, true},   // the whole picture holds the translucent pixel
        {39, 29, 1, 1, true},   // the translucent pixel alone
        {30, 0, 10, 30, true},  // a column band through it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h);
        const Decoded d = decode(gaugehost::web::encode_png(image, c.x, c.y, c.w, c.h));
        EXPECT_EQ(d.has_alpha, c.alpha);
        ASSERT_EQ(d.image.width, c.w);
        ASSERT_EQ(d.image.height, c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const Rgba a = d.image.at(x, y), b = image.at(c.x + x, c.y + y);
                ASSERT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a) << "at " << x << "," << y;
            }
    }
}

TEST(PatchPng, APartOutsideThePictureIsRefused)
{
    const Image image = gradient(10, 10);
    const int parts[][4] = {{-1, 0, 5, 5}, {0, -1, 5, 5}, {6, 0, 5, 5},       {0, 6, 5, 5},
                            {0, 0, 0, 5},  {0, 0, 5, -2}, {5, 0, INT_MAX, 5}, {0, 5, 5, INT_MAX}};
    for (const auto& p : parts)
        EXPECT_THROW(gaugehost::web::encode_png(image, p[0], p[1], p[2], p[3]), std::invalid_argument);
}

TEST(Base64, EncodesWithThePaddingEveryLengthNeeds)
{
    // The test vectors of RFC 4648, and bytes with the high bit set.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xff\xfe\x80", "//6A"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(gaugehost::web::base64(in), out) << in;
}

}  // namespace
