/*
 * Draws a scene of host gauges with cairo in two ways. CairoGauge turns one gauge's bitmaps into
 * surfaces cached by bitmap number and use, and caches scaled fonts and looked-up glyphs. It
 * paints or measures each element from the host's element state. CairoCanvas builds the output
 * surface, an opaque copy of the backdrop, and one CairoGauge per scene gauge, scaled from native
 * size to its scene box. CairoCompositor repaints backdrop and every element each frame.
 * CarefulCairo bakes static elements into a background and overlays, repaints only the boxes of
 * moving elements whose look changed, and rebuilds when a static element's visibility changes.
 */
#include "cairo_peers.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "host/base/format.h"
#include "host/render/pixels.h"

namespace bench {

using namespace gaugehost;

namespace {

constexpr double kDegree = std::numbers::pi / 180;
// Liberation Mono's cell height (ascent + descent) in ems: the records give
// the cell height, cairo takes the em size.
constexpr double kCellPerEm = 1.1328;

// Premultiplied ARGB from a bitmap; black transparent when `keyed`.
cairo_surface_t* argb_surface(const Image& image, bool keyed)
{
    // Pixels are written straight into the surface's memory, so it is flushed before and marked
    // dirty after, as cairo requires for direct access.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < image.height; ++y) {
        // Rows start at y times stride bytes, because cairo may pad a row beyond four bytes per
        // pixel.
        auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int x = 0; x < image.width; ++x) {
            Rgba c = image.at(x, y);
            // With keying, pure black becomes fully transparent whatever its alpha; without it,
            // the bitmap's own alpha is kept.
            uint32_t a = keyed && c.r == 0 && c.g == 0 && c.b == 0 ? 0 : c.a;
            // Premultiplies with rounding, e.g. red 200 at alpha 128 gives (25600 + 127) / 255 =
            // 100.
            auto pm = [a](uint32_t v) { return (v * a + 127) / 255; };
            // Packed as cairo's native ARGB32: alpha in the top byte, then the premultiplied red,
            // green and blue.
            row[x] = a << 24 | pm(c.r) << 16 | pm(c.g) << 8 | pm(c.b);
        }
    }
    cairo_surface_mark_dirty(s);
    return s;
}

// An alpha-only mask: opaque where `keep` holds.
template <typename Keep>
cairo_surface_t* mask_surface(const Image& image, Keep keep)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, image.width, image.height);
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) data[y * stride + x] = keep(image.at(x, y)) ? 255 : 0;
    cairo_surface_mark_dirty(s);
    return s;
}

bool is_black(Rgba c)
{
    return c.r == 0 && c.g == 0 && c.b == 0;
}
// Exactly (1,1,1), which is distinct from the pure black that keying clears; the Inside and
// Overlay surfaces below use it.
bool is_window(Rgba c)
{
    return c.r == 1 && c.g == 1 && c.b == 1;
}

void paint_bilinear(cairo_t* cr, cairo_surface_t* s, double x, double y)
{
    cairo_set_source_surface(cr, s, x, y);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_paint(cr);
}

// Colours are packed with red in the low byte, green at 8 and blue at 16; e.g. 0x0000FF with shift
// 0 gives red 1.0.
double channel(uint32_t bgr, int shift)
{
    return ((bgr >> shift) & 0xFF) / 255.0;
}

// Created on first use and shared by every scaled font; it is never destroyed.
cairo_font_face_t* monospace()
{
    static cairo_font_face_t* face =
        cairo_toy_font_face_create("Liberation Mono", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    return face;
}

// A needle's bitmap to gauge pixels: the centre of its pivot pixel on the
// centre of the rotation-centre pixel, turned clockwise by its angle.
cairo_matrix_t needle_matrix(const ElementHeader* e, double angle)
{
    cairo_matrix_t m;
    // cairo applies these steps to a point in reverse order. The pivot pixel's centre is moved to
    // the origin, turned, then placed on the centre of the rotation-centre pixel, so the pivot
    // lands at position plus 0.5 for any angle.
    cairo_matrix_init_translate(&m, e->position.x + 0.5, e->position.y + 0.5);
    // fmod keeps the angle within plus or minus 360 before it is converted to radians.
    cairo_matrix_rotate(&m, std::fmod(angle, 360.0) * kDegree);
    cairo_matrix_translate(&m, -(e->offset.x + 0.5), -(e->offset.y + 0.5));
    return m;
}

}  // namespace

// ---- one gauge

CairoGauge::CairoGauge(Gauge& gauge, double scale_x, double scale_y)
    : gauge_(&gauge), scale_x_(scale_x), scale_y_(scale_y), texts_(gauge.elements().size())
{
}

CairoGauge::~CairoGauge()
{
    // Null entries cache a missing bitmap and have no surface to destroy.
    for (auto& [key, s] : surfaces_)
        if (s) cairo_surface_destroy(s);
    for (auto& [height, f] : fonts_) cairo_scaled_font_destroy(f);
}

const Bitmap* CairoGauge::bitmap(int number)
{
    return gauge_->module().bitmap(number);
}

// Results are cached per bitmap number and use, including null for a missing bitmap, so each
// lookup and conversion happens once.
cairo_surface_t* CairoGauge::surface(int number, Kind kind)
{
    auto key = std::make_pair(number, kind);
    auto it = surfaces_.find(key);
    if (it != surfaces_.end()) return it->second;
    cairo_surface_t* s = nullptr;
    if (const Bitmap* b = bitmap(number)) {
        switch (kind) {
            case Kind::Keyed:
            case Kind::Opaque:
                s = argb_surface(b->image, kind == Kind::Keyed);
                break;
            case Kind::Mask:
                // Mask: opaque wherever the bitmap is not pure black.
                s = mask_surface(b->image, [](Rgba c) { return !is_black(c); });
                break;
            case Kind::Inside:
                // Inside: opaque only on the window's (1,1,1) pixels.
                s = mask_surface(b->image, is_window);
                break;
            case Kind::Overlay: {
                // Overlay: a copy with window pixels turned black so keying clears them, leaving
                // the frame to be painted over the strip.
                Image own = b->image;
                for (Rgba& c : own.pixels)
                    if (is_window(c)) c = {0, 0, 0, 255};
                s = argb_surface(own, true);
                break;
            }
        }
    }
    return surfaces_[key] = s;
}

// Cached per cell height. The em size is the cell height over kCellPerEm, e.g. 17 gives about
// 15.0, and the gauge's scale is passed as the device matrix.
cairo_scaled_font_t* CairoGauge::font(uint32_t height)
{
    auto it = fonts_.find(height);
    if (it != fonts_.end()) return it->second;
    cairo_matrix_t size, device;
    cairo_matrix_init_scale(&size, height / kCellPerEm, height / kCellPerEm);
    cairo_matrix_init_scale(&device, scale_x_, scale_y_);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_scaled_font_t* f = cairo_scaled_font_create(monospace(), &size, &device, options);
    cairo_font_options_destroy(options);
    return fonts_[height] = f;
}

void CairoGauge::draw(cairo_t* cr, size_t i)
{
    const ElementState& s = gauge_->elements()[i];
    // Hidden elements, and elements the host has not updated yet, draw nothing; extents and
    // look_of apply the same test.
    if (s.hidden() || !s.updated) return;
    const ElementHeader* e = s.element;
    // The transparent flag chooses black keying for the element's bitmap.
    Kind bitmap_kind = e->image_flags & IMAGE_TRANSPARENT ? Kind::Keyed : Kind::Opaque;
    switch (s.kind()) {
        case ELEMENT_STATIC:
        case ELEMENT_ICON:
        case ELEMENT_SLIDER:
            // Static, icon and slider elements draw the bitmap the state currently shows, at the
            // element position plus the state's offset.
            if (cairo_surface_t* b = surface(s.shown_bitmap(), bitmap_kind))
                paint_bilinear(cr, b, e->position.x + s.offset_x, e->position.y + s.offset_y);
            break;
        case ELEMENT_NEEDLE: {
            cairo_surface_t* b = surface(e->bitmap, bitmap_kind);
            // A needle whose bitmap is missing or whose angle is not finite is skipped.
            if (!b || !std::isfinite(s.angle)) break;
            cairo_save(cr);
            cairo_matrix_t m = needle_matrix(e, s.angle);
            cairo_transform(cr, &m);
            paint_bilinear(cr, b, 0, 0);
            cairo_restore(cr);
            break;
        }
        case ELEMENT_SPRITE: {
            auto* sp = reinterpret_cast<const Sprite*>(e);
            cairo_surface_t* texture = surface(e->bitmap, bitmap_kind);
            // The mask is the bitmap numbered one after the texture.
            cairo_surface_t* mask = surface(e->bitmap + 1, Kind::Mask);
            if (!texture || !mask) break;
            // The texture pattern is fixed under the sprite's transform: turned about the offset
            // point, shifted, then scaled. The gauge matrix is restored before masking, so the
            // mask stays at the element position while the texture moves beneath it.
            cairo_matrix_t gauge_space;
            cairo_get_matrix(cr, &gauge_space);
            cairo_save(cr);
            cairo_translate(cr, e->offset.x, e->offset.y);
            cairo_rotate(cr, s.rotation * kDegree);
            cairo_translate(cr, s.shift_x, s.shift_y);
            cairo_scale(cr, sp->texture_scale_x, sp->texture_scale_y);
            cairo_translate(cr, -e->offset.x, -e->offset.y);
            cairo_set_source_surface(cr, texture, e->position.x, e->position.y);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
            cairo_set_matrix(cr, &gauge_space);
            cairo_mask_surface(cr, mask, e->position.x, e->position.y);
            cairo_restore(cr);
            break;
        }
        case ELEMENT_MOVING: {
            const Bitmap* sb = bitmap(e->bitmap);
            const Bitmap* wb = bitmap(e->bitmap + 1);
            if (!sb || !wb) break;
            // The strip fraction sets how far the strip slides under the window, e.g. strip_x 0.5,
            // a 300-wide strip and a 100-wide window shift it 100 pixels left.
            double col0 = s.strip_x * (sb->image.width - wb->image.width);
            double row0 = s.strip_y * (sb->image.height - wb->image.height);
            cairo_set_source_surface(cr, surface(e->bitmap, bitmap_kind), e->position.x - col0,
                                     e->position.y - row0);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
            // The strip shows only through the window's (1,1,1) pixels; the window bitmap, with
            // those pixels keyed out, is then painted over it.
            cairo_mask_surface(cr, surface(e->bitmap + 1, Kind::Inside), e->position.x, e->position.y);
            paint_bilinear(cr, surface(e->bitmap + 1, Kind::Overlay), e->position.x, e->position.y);
            break;
        }
        case ELEMENT_STRING: {
            auto* se = reinterpret_cast<const StringElement*>(e);
            cairo_scaled_font_t* f = font(se->font_height);
            Text& t = texts_[i];
            // Glyphs are looked up again only when the text changes.
            if (t.shaped != s.text) {
                cairo_font_extents_t fe;
                cairo_scaled_font_extents(f, &fe);
                // Centres ascent plus descent in the box height, e.g. box 20, ascent 12 and
                // descent 4 put the baseline 2 + 12 = 14 below the top.
                double baseline = e->position.y + (se->box_height - (fe.ascent + fe.descent)) / 2 + fe.ascent;
                // Element text is cp1252 and cairo takes UTF-8.
                std::string utf8 = cp1252_to_utf8(s.text);
                cairo_glyph_t* glyphs = nullptr;
                int count = 0;
                t.glyphs.clear();
                // If the lookup fails, the glyph list stays empty and the element paints only its
                // background.
                if (cairo_scaled_font_text_to_glyphs(f, e->position.x, baseline, utf8.data(),
                                                     int(utf8.size()), &glyphs, &count, nullptr, nullptr,
                                                     nullptr) == CAIRO_STATUS_SUCCESS)
                    t.glyphs.assign(glyphs, glyphs + count);
                cairo_glyph_free(glyphs);
                // Recorded even on failure, so the same text is not looked up again.
                t.shaped = s.text;
            }
            cairo_save(cr);
            // The clip keeps both the background fill and the glyphs inside the element's box.
            cairo_rectangle(cr, e->position.x, e->position.y, se->box_width, se->box_height);
            cairo_clip(cr);
            // A background with all colour bits zero is not filled, which leaves what is beneath
            // showing.
            if (se->background & 0xFFFFFF) {
                cairo_set_source_rgb(cr, channel(se->background, 0), channel(se->background, 8),
                                     channel(se->background, 16));
                cairo_paint(cr);
            }
            cairo_set_scaled_font(cr, f);
            cairo_set_source_rgb(cr, channel(se->foreground, 0), channel(se->foreground, 8),
                                 channel(se->foreground, 16));
            cairo_show_glyphs(cr, t.glyphs.data(), int(t.glyphs.size()));
            cairo_restore(cr);
            break;
        }
    }
}

// Bounds in gauge pixels of what draw paints for the element, following draw's visibility tests;
// returns false when nothing is drawn.
bool CairoGauge::extents(size_t i, double& x0, double& y0, double& x1, double& y1)
{
    const ElementState& s = gauge_->elements()[i];
    if (s.hidden() || !s.updated) return false;
    const ElementHeader* e = s.element;
    auto rect = [&](double x, double y, double w, double h) {
        x0 = x, y0 = y, x1 = x + w, y1 = y + h;
        return true;
    };
    switch (s.kind()) {
        case ELEMENT_STATIC:
        case ELEMENT_ICON:
        case ELEMENT_SLIDER: {
            const Bitmap* b = bitmap(s.shown_bitmap());
            return b && rect(e->position.x + s.offset_x, e->position.y + s.offset_y, b->image.width,
                             b->image.height);
        }
        case ELEMENT_NEEDLE: {
            const Bitmap* b = bitmap(e->bitmap);
            if (!b || !std::isfinite(s.angle)) return false;
            cairo_matrix_t m = needle_matrix(e, s.angle);
            // Maps the four corners of the needle bitmap through the draw matrix and keeps their
            // bounding box.
            x0 = y0 = HUGE_VAL, x1 = y1 = -HUGE_VAL;
            for (double cx : {0, b->image.width})
                for (double cy : {0, b->image.height}) {
                    double x = cx, y = cy;
                    cairo_matrix_transform_point(&m, &x, &y);
                    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
                }
            return true;
        }
        case ELEMENT_SPRITE:
        case ELEMENT_MOVING: {
            // Drawn only inside the mask or window.
            const Bitmap* w = bitmap(e->bitmap + 1);
            return w && bitmap(e->bitmap) &&
                   rect(e->position.x, e->position.y, w->image.width, w->image.height);
        }
        case ELEMENT_STRING: {
            auto* se = reinterpret_cast<const StringElement*>(e);
            // Text and background never leave the clipped box, so the box is the whole extent.
            return rect(e->position.x, e->position.y, se->box_width, se->box_height);
        }
    }
    return false;
}

// ---- the canvas

CairoCanvas::CairoCanvas(Scene& scene) : scene_(&scene)
{
    const Image& b = scene.backdrop();
    // The panel is opaque: no alpha channel to keep.
    canvas_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, b.width, b.height);
    cr_ = cairo_create(canvas_);
    backdrop_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, b.width, b.height);
    // The backdrop is converted once, then painted onto an RGB24 surface, which drops its alpha.
    cairo_surface_t* source = argb_surface(b, false);
    cairo_t* cr = cairo_create(backdrop_);
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(source);
    // Each scale is the box size over the native size, e.g. a 200-wide box for a 100-wide gauge
    // gives 2.
    for (size_t i = 0; i < scene.size(); ++i)
        gauges_.push_back(std::make_unique<CairoGauge>(scene.gauge(i),
                                                       double(scene.box(i).width) / scene.native_width(i),
                                                       double(scene.box(i).height) / scene.native_height(i)));
}

CairoCanvas::~CairoCanvas()
{
    gauges_.clear();
    cairo_destroy(cr_);
    cairo_surface_destroy(canvas_);
    cairo_surface_destroy(backdrop_);
}

// Maps gauge pixels to canvas pixels with the box corner as origin and the same ratios given to
// each CairoGauge for its fonts.
void CairoCanvas::to_gauge(cairo_t* cr, size_t i) const
{
    const Box& b = scene_->box(i);
    cairo_translate(cr, b.x, b.y);
    cairo_scale(cr, double(b.width) / scene_->native_width(i), double(b.height) / scene_->native_height(i));
}

Image CairoCanvas::picture() const
{
    cairo_surface_flush(canvas_);
    return image_from_xrgb(cairo_image_surface_get_data(canvas_), cairo_image_surface_get_width(canvas_),
                           cairo_image_surface_get_height(canvas_), cairo_image_surface_get_stride(canvas_));
}

// ---- everything, every frame

void CairoCompositor::draw()
{
    // SOURCE replaces the previous frame outright; OVER is restored for the elements.
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr_, backdrop_, 0, 0);
    cairo_paint(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
    for (size_t i = 0; i < gauges_.size(); ++i) {
        const Box& b = scene_->box(i);
        cairo_save(cr_);
        cairo_rectangle(cr_, b.x, b.y, b.width, b.height);
        // Each gauge is clipped to its box, so elements cannot spill onto neighbouring gauges.
        cairo_clip(cr_);
        to_gauge(cr_, i);
        for (size_t j = 0; j < scene_->gauge(i).elements().size(); ++j) gauges_[i]->draw(cr_, j);
        cairo_restore(cr_);
    }
    cairo_surface_flush(canvas_);
}

// ---- static layers once, damaged boxes only

namespace {

// Reduces an element's state to the values that change its drawing, so an unchanged look means no
// redraw is needed. Needle angles compare modulo 360, and a non-finite angle counts as not shown.
// Static elements carry only shown.
CarefulCairo::Look look_of(const ElementState& s)
{
    CarefulCairo::Look l;
    l.shown = !s.hidden() && s.updated;
    if (!l.shown) return l;
    switch (s.kind()) {
        case ELEMENT_NEEDLE:
            l.shown = std::isfinite(s.angle);
            l.a = l.shown ? std::fmod(s.angle, 360.0) : 0;
            break;
        case ELEMENT_ICON:
            l.a = s.shown_bitmap();
            break;
        case ELEMENT_SLIDER:
            l.a = s.offset_x, l.b = s.offset_y;
            break;
        case ELEMENT_MOVING:
            l.a = s.strip_x, l.b = s.strip_y;
            break;
        case ELEMENT_SPRITE:
            l.a = s.shift_x, l.b = s.shift_y, l.c = s.rotation;
            break;
        case ELEMENT_STRING:
            l.text = s.text;
            break;
    }
    return l;
}

bool is_static(const ElementState& s)
{
    return s.kind() == ELEMENT_STATIC;
}

bool shown(const ElementState& s)
{
    return !s.hidden() && s.updated;
}

}  // namespace

CarefulCairo::CarefulCairo(Scene& scene) : CairoCanvas(scene), cached_(scene.size()) {}

CarefulCairo::~CarefulCairo()
{
    for (Cached& c : cached_)
        for (cairo_surface_t* s : c.overlays) cairo_surface_destroy(s);
    if (background_) cairo_surface_destroy(background_);
}

// Whether a static element has been shown or hidden since build().
bool CarefulCairo::stale()
{
    if (!background_) return true;
    for (size_t i = 0; i < cached_.size(); ++i) {
        const auto& elements = scene_->gauge(i).elements();
        for (size_t j = 0; j < elements.size(); ++j)
            if (is_static(elements[j]) && shown(elements[j]) != cached_[i].static_shown[j]) return true;
    }
    return false;
}

// Rebuilds every cache from the current states and releases the old overlays and background first.
void CarefulCairo::build()
{
    for (Cached& c : cached_)
        for (cairo_surface_t* s : c.overlays) cairo_surface_destroy(s);
    if (background_) cairo_surface_destroy(background_);
    const Image& b = scene_->backdrop();
    background_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, b.width, b.height);
    cairo_t* cr = cairo_create(background_);
    cairo_set_source_surface(cr, backdrop_, 0, 0);
    cairo_paint(cr);
    for (size_t i = 0; i < cached_.size(); ++i) {
        Cached& c = cached_[i];
        const auto& elements = scene_->gauge(i).elements();
        const Box& box = scene_->box(i);
        // Resets the cache; the old overlay surfaces were destroyed above.
        c = Cached{};
        c.looks.assign(elements.size(), Look{});
        c.boxes.assign(elements.size(), Box{});
        for (const ElementState& s : elements) c.static_shown.push_back(is_static(s) && shown(s));
        // The static elements under the first moving one go into the
        // background, each later run of them into an overlay.
        size_t j = 0;
        cairo_save(cr);
        cairo_rectangle(cr, box.x, box.y, box.width, box.height);
        cairo_clip(cr);
        to_gauge(cr, i);
        // Leading static elements are drawn into the background in canvas coordinates, clipped to
        // the gauge's box.
        for (; j < elements.size() && is_static(elements[j]); ++j) gauges_[i]->draw(cr, j);
        cairo_restore(cr);
        while (j < elements.size()) {
            if (!is_static(elements[j])) {
                // A moving element becomes a step that is redrawn live, keeping its place in the
                // stacking order.
                c.steps.push_back({false, j++});
                continue;
            }
            // Box-sized and scaled but not translated, since draw_gauge paints it at the box
            // corner.
            cairo_surface_t* overlay = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, box.width, box.height);
            cairo_t* ocr = cairo_create(overlay);
            cairo_scale(ocr, double(box.width) / scene_->native_width(i),
                        double(box.height) / scene_->native_height(i));
            for (; j < elements.size() && is_static(elements[j]); ++j) gauges_[i]->draw(ocr, j);
            cairo_destroy(ocr);
            // For an overlay step, the index is the overlay's slot, not an element number.
            c.steps.push_back({true, c.overlays.size()});
            c.overlays.push_back(overlay);
        }
    }
    cairo_destroy(cr);
}

// Turns gauge-space extents into canvas pixels, widened one pixel each side and clamped to the
// box. E.g. a box at x 100, scale 2 and extents 10 to 20 give left max(100, 119) = 119 and right
// min(100 + width, 141) = 141.
Box CarefulCairo::device_box(size_t i, size_t j)
{
    double x0, y0, x1, y1;
    if (!gauges_[i]->extents(j, x0, y0, x1, y1)) return {};
    const Box& box = scene_->box(i);
    double sx = double(box.width) / scene_->native_width(i),
           sy = double(box.height) / scene_->native_height(i);
    // A pixel beyond each edge: bilinear filtering reaches that far.
    int left = std::max(box.x, int(std::floor(box.x + x0 * sx)) - 1);
    int top = std::max(box.y, int(std::floor(box.y + y0 * sy)) - 1);
    int right = std::min(box.x + box.width, int(std::ceil(box.x + x1 * sx)) + 1);
    int bottom = std::min(box.y + box.height, int(std::ceil(box.y + y1 * sy)) + 1);
    return {left, top, right - left, bottom - top};
}

void CarefulCairo::draw_gauge(size_t i, bool everything)
{
    Cached& c = cached_[i];
    const auto& elements = scene_->gauge(i).elements();
    damage_.clear();
    // A full redraw damages the whole box.
    if (everything) damage_.push_back(scene_->box(i));
    for (const Step& step : c.steps) {
        if (step.overlay) continue;
        size_t j = step.index;
        Look l = look_of(elements[j]);
        // Unchanged looks are skipped unless everything is redrawn.
        if (!everything && l == c.looks[j]) continue;
        // Both the old box and the new one are damaged, so the area an element has left is
        // repainted as well as where it now is.
        if (!c.boxes[j].empty()) damage_.push_back(c.boxes[j]);
        c.looks[j] = std::move(l);
        // Hidden elements get an empty box, which adds no damage next time.
        c.boxes[j] = c.looks[j].shown ? device_box(i, j) : Box{};
        if (!c.boxes[j].empty()) damage_.push_back(c.boxes[j]);
    }
    // No damage means the canvas keeps last frame's pixels for this gauge.
    if (damage_.empty()) return;
    ++changed_;
    Box bounds;
    cairo_save(cr_);
    // All damage rectangles form one clip path, and bounds is their union used for the overlap
    // test below.
    for (const Box& d : damage_) {
        cairo_rectangle(cr_, d.x, d.y, d.width, d.height);
        bounds = gaugehost::render::unite(bounds, d);
    }
    cairo_clip(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    // The background under the damage is restored before the steps are replayed on top.
    cairo_set_source_surface(cr_, background_, 0, 0);
    cairo_paint(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
    const Box& box = scene_->box(i);
    // Steps replay in drawing order, so overlays and moving elements stack as in the full
    // compositor; overlays paint whole but the clip confines them to the damage.
    for (const Step& step : c.steps) {
        if (step.overlay) {
            cairo_set_source_surface(cr_, c.overlays[step.index], box.x, box.y);
            cairo_paint(cr_);
        } else if (!c.boxes[step.index].empty() &&
                   !gaugehost::render::intersect(c.boxes[step.index], bounds).empty()) {
            cairo_save(cr_);
            to_gauge(cr_, i);
            gauges_[i]->draw(cr_, step.index);
            cairo_restore(cr_);
        }
    }
    cairo_restore(cr_);
}

void CarefulCairo::draw()
{
    bool everything = stale();
    // Counts the gauges that had damage this frame.
    changed_ = 0;
    if (everything) {
        build();
        // After a rebuild, the whole background goes onto the canvas once, before each gauge is
        // drawn in full.
        cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr_, background_, 0, 0);
        cairo_paint(cr_);
        cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
    }
    for (size_t i = 0; i < cached_.size(); ++i) draw_gauge(i, everything);
    cairo_surface_flush(canvas_);
}

}  // namespace bench
