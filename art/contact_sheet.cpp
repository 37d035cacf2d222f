/*
 * Builds a PNG contact sheet for checking the artwork by eye. Renderer samples come first, then
 * each listed BMP loaded back from disk, labelled with module, number, size and bit depth. Tiles
 * flow left to right and wrap at the sheet width. A layout pass fixes every position and the
 * sheet's height before anything is drawn. Key-colour pixels in bitmaps show as a checkerboard.
 */
#include "contact_sheet.h"

#include <cairo.h>

#include <algorithm>
#include <stdexcept>

#include "host/base/image.h"

namespace art {

namespace {

constexpr int kSheetWidth = 1800;
constexpr int kGap = 14;
constexpr int kLabel = 16;
// Bitmaps larger than this are scaled to fit it on their longer side.
constexpr int kMaxTile = 360;  // larger bitmaps are shown scaled down

// A rendered gauge: straight RGBA, laid over the sheet where alpha is 0.
cairo_surface_t* to_surface_rgba(const gaugehost::Image& image)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < image.height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride));
        for (int x = 0; x < image.width; ++x) {
            const gaugehost::Rgba& p = image.at(x, y);
            // Converts straight alpha to cairo's premultiplied form. Example: r=255 at a=128
            // becomes 255·128/255 = 128.
            auto pm = [&](uint8_t c) { return uint32_t(c) * p.a / 255; };
            row[x] = uint32_t(p.a) << 24 | pm(p.r) << 16 | pm(p.g) << 8 | pm(p.b);
        }
    }
    cairo_surface_mark_dirty(s);
    return s;
}

cairo_surface_t* to_surface(const gaugehost::Image& image)
{
    // RGB24 ignores alpha. Loaded bitmaps carry transparency only through the key colour.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, image.width, image.height);
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < image.height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride));
        for (int x = 0; x < image.width; ++x) {
            const gaugehost::Rgba& p = image.at(x, y);
            uint32_t v = uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b;
            // Squares of 4 px alternate between two greys wherever the key colour (0,0,0) is.
            if (v == 0) v = ((x / 4 + y / 4) % 2) ? 0x505050 : 0x383838;  // transparent
            row[x] = v;
        }
    }
    cairo_surface_mark_dirty(s);
    return s;
}

}  // namespace

void write_contact_sheet(const std::string& png_path, const std::vector<SamplePicture>& samples,
                         const std::vector<SheetEntry>& entries)
{
    struct Tile {
        std::string label;
        gaugehost::Image image;
        bool rendered;  // a gauge from the renderer, not a bitmap
        double scale;
        int w, h, x, y;
    };
    std::vector<Tile> tiles;
    int x = kGap, y = kGap, row_height = 0;
    auto place = [&](std::string label, gaugehost::Image image, bool rendered, bool new_row) {
        // The scale is never above 1, so small bitmaps keep their real size. Example: 720×400
        // gives 0.5, a 360×200 picture and a 216-high tile with its label.
        double scale = std::min(1.0, double(kMaxTile) / std::max(image.width, image.height));
        // Each tile is at least 110 px wide, leaving room for its label beside narrow pictures.
        int w = std::max(int(image.width * scale), 110), h = int(image.height * scale) + kLabel;
        // A tile wraps when it would pass the right margin, or when it asks for a new row and the
        // current row already holds something.
        if ((new_row && x > kGap) || x + w + kGap > kSheetWidth) {
            x = kGap;
            y += row_height + kGap;
            row_height = 0;
        }
        tiles.push_back({std::move(label), std::move(image), rendered, scale, w, h, x, y});
        x += w + kGap;
        row_height = std::max(row_height, h);
    };
    for (const SamplePicture& s : samples) place(s.label, s.image, true, false);
    bool first = true;
    for (const SheetEntry& e : entries) {
        gaugehost::Bitmap b = gaugehost::load_bmp_file(e.file);
        std::string label = e.module + " " + std::to_string(e.number) + "  " + std::to_string(b.image.width) +
                            "x" + std::to_string(b.image.height) + " " + std::to_string(b.bits_per_pixel) +
                            "bpp";
        // The first bitmap starts a new row, so bitmaps never share a row with the samples.
        place(label, std::move(b.image), false, first);
        first = false;
    }
    // The height is known only after every tile is placed. It is at least 1, so cairo still gets a
    // valid surface when there are no tiles.
    int height = y + row_height + kGap;
    cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSheetWidth, std::max(height, 1));
    cairo_t* cr = cairo_create(sheet);
    cairo_set_source_rgb(cr, 0.22, 0.24, 0.26);
    cairo_paint(cr);
    cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 11);
    for (const Tile& t : tiles) {
        cairo_set_source_rgb(cr, 0.95, 0.95, 0.9);
        // Each label's baseline sits 11 px down, the font size, within the 16 px strip above its
        // picture.
        cairo_move_to(cr, t.x, t.y + 11);
        cairo_show_text(cr, t.label.c_str());
        cairo_surface_t* s = t.rendered ? to_surface_rgba(t.image) : to_surface(t.image);
        cairo_save(cr);
        cairo_translate(cr, t.x, t.y + kLabel);
        cairo_scale(cr, t.scale, t.scale);
        cairo_set_source_surface(cr, s, 0, 0);
        // The good filter smooths pictures that are scaled down.
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_surface_destroy(s);
    }
    cairo_destroy(cr);
    cairo_status_t status = cairo_surface_write_to_png(sheet, png_path.c_str());
    // The sheet is freed before a write failure is thrown, so the error path keeps nothing
    // allocated.
    cairo_surface_destroy(sheet);
    if (status != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error(png_path + ": cannot write the contact sheet (" +
                                 cairo_status_to_string(status) + ")");
}

}  // namespace art
