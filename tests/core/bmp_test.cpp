// The host's BMP reader on small fixtures, good and corrupt.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "host/base/image.h"

namespace {

// Writes v as four little-endian bytes, the byte order BMP header fields use.
void put32(std::vector<uint8_t>& d, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) d[at + i] = uint8_t(v >> (8 * i));
}

// A 3x2 bitmap, 8 bits per pixel, bottom-up, palette of 4 colours.
std::vector<uint8_t> tiny_bmp()
{
    // 14 bytes of file header, 40 of info header, 4 palette entries of 4 bytes, and two pixel rows
    // of 3 bytes each padded to 4.
    std::vector<uint8_t> d(14 + 40 + 4 * 4 + 2 * 4, 0);
    d[0] = 'B';
    d[1] = 'M';
    put32(d, 2, uint32_t(d.size()));
    // The pixels start at 70, straight after both headers and the 16-byte palette.
    put32(d, 10, 14 + 40 + 16);
    put32(d, 14, 40);
    put32(d, 18, 3);
    put32(d, 22, 2);
    // Offset 26 is the plane count, 28 the bits per pixel, and 46 the number of palette colours
    // used.
    d[26] = 1;
    d[28] = 8;
    put32(d, 46, 4);
    const uint8_t palette[4][4] = {{0, 0, 0, 0}, {1, 1, 1, 0}, {255, 0, 0, 0}, {0, 0, 255, 0}};  // BGR0
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) d[54 + i * 4 + j] = palette[i][j];
    // bottom row first: 0 1 2, then top row: 3 3 0
    uint8_t rows[8] = {0, 1, 2, 0, 3, 3, 0, 0};
    for (int i = 0; i < 8; ++i) d[70 + i] = rows[i];
    return d;
}

TEST(Bmp, DecodesPaletteBottomUp)
{
    // decode_bmp returns image rows top-down, so image row 1 is the file's first (bottom) row.
    auto b = gaugehost::decode_bmp(tiny_bmp(), true, "tiny");
    EXPECT_EQ(b.bits_per_pixel, 8);
    ASSERT_EQ(b.image.width, 3);
    ASSERT_EQ(b.image.height, 2);
    EXPECT_EQ(b.image.at(0, 1), (gaugehost::Rgba{0, 0, 0, 255}));
    EXPECT_EQ(b.image.at(1, 1), (gaugehost::Rgba{1, 1, 1, 255}));
    // Palette entry 2 is stored as B=255, G=0, R=0, so it decodes to blue. Entry 3 in the top row
    // decodes to red.
    EXPECT_EQ(b.image.at(2, 1), (gaugehost::Rgba{0, 0, 255, 255}));  // palette BGR -> blue
    EXPECT_EQ(b.image.at(0, 0), (gaugehost::Rgba{255, 0, 0, 255}));
}

TEST(Bmp, RejectsCorruptFilesWithAClearMessage)
{
    // Each spoil edits one header field or the data length. A height of -3000 means a top-down
    // image, whose 9,000,000 pixels exceed the 4194304 limit. 0x80000000 is the most negative
    // 32-bit height.
    struct Case {
        const char* what;
        void (*spoil)(std::vector<uint8_t>&);
        const char* message;
    } cases[] = {
        {"magic", [](std::vector<uint8_t>& d) { d[0] = 'X'; }, "not a BMP"},
        {"truncated header", [](std::vector<uint8_t>& d) { d.resize(30); }, "truncated bitmap header"},
        {"truncated pixels", [](std::vector<uint8_t>& d) { d.resize(d.size() - 3); }, "truncated pixel data"},
        {"compressed", [](std::vector<uint8_t>& d) { d[30] = 1; }, "compressed"},
        {"depth", [](std::vector<uint8_t>& d) { d[28] = 7; }, "bit depth"},
        {"zero width", [](std::vector<uint8_t>& d) { put32(d, 18, 0); }, "impossible bitmap size"},
        {"huge height", [](std::vector<uint8_t>& d) { put32(d, 22, 0x7FFFFFFF); },
         "larger than a gauge bitmap may be"},
        {"lowest height", [](std::vector<uint8_t>& d) { put32(d, 22, 0x80000000); },
         "impossible bitmap size"},
        // Checked before the pixel data is looked at: no huge allocation for a small file.
        {"16384 square", [](std::vector<uint8_t>& d) { put32(d, 18, 16384), put32(d, 22, 16384); },
         "16384 x 16384 pixels is larger than a gauge bitmap may be"},
        {"too many pixels", [](std::vector<uint8_t>& d) { put32(d, 18, 3000), put32(d, 22, -3000); },
         "4194304 pixels in all"},
        {"palette", [](std::vector<uint8_t>& d) { put32(d, 46, 1000); }, "palette"},
        {"index", [](std::vector<uint8_t>& d) { d[70] = 9; }, "outside the palette"},
        {"offset", [](std::vector<uint8_t>& d) { put32(d, 10, 0xFFFFFF); }, "pixel data offset"},
    };
    for (auto& c : cases) {
        // A fresh fixture is built for each case, so spoils never pile up.
        auto d = tiny_bmp();
        c.spoil(d);
        try {
            gaugehost::decode_bmp(d, true, "fixture.bmp");
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const std::runtime_error& e) {
            // The message must name both the cause and the file it came from.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find("fixture.bmp"), std::string::npos) << c.what;
        }
    }
}

}  // namespace
