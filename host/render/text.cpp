#include "text.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>
#include FT_FREETYPE_H

#include "host/base/format.h"

namespace gaugehost::render {

namespace {

constexpr const char* kFamily = "Liberation Mono";
constexpr const char* kFallbackPath = "/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf";

std::string find_font()
{
    std::string found;
    if (FcConfig* config = FcInitLoadConfigAndFonts()) {
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(kFamily));
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result;
        if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
            FcChar8* family = nullptr;
            FcChar8* file = nullptr;
            if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
                FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
                std::string(reinterpret_cast<char*>(family)) == kFamily)
                found = reinterpret_cast<char*>(file);
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
        FcConfigDestroy(config);
    }
    if (found.empty()) {
        if (FILE* f = std::fopen(kFallbackPath, "rb")) {
            std::fclose(f);
            found = kFallbackPath;
        }
    }
    return found;
}

// A glyph as FreeType rendered it, kept: the texts of a panel change every
// frame (a clock, a counter) but draw few glyphs at few sizes.
struct Glyph {
    std::vector<unsigned char> coverage;  // rows x width, 0 to 255
    unsigned width = 0, rows = 0;
    long left = 0, top = 0;  // from the pen on the baseline to the top-left pixel
    long advance = 0;        // 26.6
};

// A font size: its ascent and descent, in pixels, and its glyphs.
struct Size {
    long ascent = 0, descent = 0;
    std::unordered_map<char32_t, std::optional<Glyph>> glyphs;  // empty: FreeType has none
};

struct Font {
    std::mutex lock;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::string path;
    std::unordered_map<int, Size> sizes;  // by cell height
    size_t kept_bytes = 0;
    // What the glyphs kept may take before all are dropped (hostile sizes
    // and texts cannot grow it without bound).
    static constexpr size_t kMaxKeptBytes = 16u << 20;

    // Sets the face to cell height `cell_height`; false when FreeType
    // refuses it.
    bool request_size(int cell_height)
    {
        FT_Size_RequestRec request{};
        request.type = FT_SIZE_REQUEST_TYPE_CELL;
        request.height = FT_Long(cell_height) * 64;
        return FT_Request_Size(face, &request) == 0;
    }

    // The size of cell height `cell_height`; null when FreeType refuses it.
    Size* size(int cell_height)
    {
        auto it = sizes.find(cell_height);
        if (it != sizes.end()) return &it->second;
        if (!request_size(cell_height)) return nullptr;
        const FT_Size_Metrics& m = face->size->metrics;
        Size& s = sizes[cell_height];
        s.ascent = (m.ascender + 32) >> 6, s.descent = (-m.descender + 32) >> 6;
        return &s;
    }

    // Glyph `cp` of cell height `cell_height`; null when there is none.
    const Glyph* glyph(int cell_height, char32_t cp)
    {
        if (kept_bytes > kMaxKeptBytes) sizes.clear(), kept_bytes = 0;
        Size* s = size(cell_height);
        if (!s) return nullptr;
        auto it = s->glyphs.find(cp);
        if (it == s->glyphs.end()) {
            it = s->glyphs.emplace(cp, render(cell_height, cp)).first;
            if (it->second) kept_bytes += it->second->coverage.size() + sizeof(Glyph);
        }
        return it->second ? &*it->second : nullptr;
    }

    // Glyph `cp` as FreeType draws it at cell height `cell_height` (the face
    // keeps one size at a time, so it is set again).
    std::optional<Glyph> render(int cell_height, char32_t cp)
    {
        if (!request_size(cell_height) || FT_Load_Char(face, cp, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0)
            return std::nullopt;
        FT_GlyphSlot g = face->glyph;
        const FT_Bitmap& b = g->bitmap;
        Glyph out;
        out.left = g->bitmap_left, out.top = g->bitmap_top, out.advance = g->advance.x;
        if (b.pixel_mode == FT_PIXEL_MODE_GRAY) {
            out.width = b.width, out.rows = b.rows;
            out.coverage.resize(size_t(b.width) * b.rows);
            for (unsigned row = 0; row < b.rows; ++row)
                std::copy_n(b.buffer + long(row) * b.pitch, b.width,
                            out.coverage.data() + size_t(row) * b.width);
        }
        return out;
    }

    Font()
    {
        path = find_font();
        if (path.empty()) {
            std::fprintf(stderr, "gaugehost: font %s not found; string elements are not drawn\n", kFamily);
            return;
        }
        if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, path.c_str(), 0, &face) != 0) {
            std::fprintf(stderr, "gaugehost: cannot read font %s; string elements are not drawn\n",
                         path.c_str());
            face = nullptr;
        }
    }
};

Font& font()
{
    static Font f;
    return f;
}

// Code points of a UTF-8 text.
std::u32string decode_utf8(const std::string& s)
{
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        char32_t cp = extra == 0 ? c : extra == 1 ? c & 0x1F : extra == 2 ? c & 0x0F : c & 0x07;
        for (int k = 1; k <= extra && i + size_t(k) < s.size(); ++k)
            cp = cp << 6 | (static_cast<unsigned char>(s[i + size_t(k)]) & 0x3F);
        out.push_back(cp);
        i += size_t(extra) + 1;
    }
    return out;
}

}  // namespace

const std::string& monospace_font_path()
{
    return font().path;
}

Layer render_text(const std::string& text, int box_width, int box_height, int cell_height, Pixel foreground,
                  Pixel background)
{
    Layer layer(std::max(box_width, 0), std::max(box_height, 0), background);
    if (layer.empty() || cell_height <= 0 || cell_height > 4096) return layer;
    Font& f = font();
    std::lock_guard<std::mutex> guard(f.lock);
    if (!f.face) return layer;
    const Size* size = f.size(cell_height);
    if (!size) return layer;
    // Vertically centred: the cell's middle on the box's middle.
    long baseline = (box_height - (size->ascent + size->descent)) / 2 + size->ascent;
    long pen = 0;  // 26.6
    for (char32_t cp : decode_utf8(cp1252_to_utf8(text))) {
        const Glyph* g = f.glyph(cell_height, cp);
        if (!g) continue;
        long left = ((pen + 32) >> 6) + g->left;
        long top = baseline - g->top;
        for (unsigned row = 0; row < g->rows; ++row) {
            long y = top + long(row);
            if (y < 0 || y >= layer.height) continue;
            const unsigned char* in = g->coverage.data() + size_t(row) * g->width;
            Pixel* out = layer.row(int(y));
            for (unsigned col = 0; col < g->width; ++col) {
                long x = left + long(col);
                if (x < 0 || x >= layer.width || in[col] == 0) continue;
                out[x] = over(multiply(foreground, in[col]), out[x]);
            }
        }
        pen += g->advance;
        if ((pen >> 6) > layer.width) break;
    }
    return layer;
}

}  // namespace gaugehost::render
