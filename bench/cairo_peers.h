// Two cairo peers of our renderer, drawing the scene's panel:
// - CairoCompositor draws the whole frame every frame, element by element
//   (cairo_rotate and bilinear surface patterns), with what can be prepared
//   once prepared once: bitmaps as surfaces, masks, fonts and the glyphs of
//   each text;
// - CarefulCairo keeps the static parts drawn once per size (the backdrop
//   with every gauge's static elements under its first moving one, and each
//   later run of static elements as an overlay) and redraws, clipped to
//   them, only the boxes that changed elements covered before or cover now.
#pragma once

#include <cairo.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "scene.h"

namespace bench {

// One gauge's elements drawn with cairo as the renderer's contract says they
// look (host/render/renderer.h), in gauge pixels.
class CairoGauge {
public:
    // `scale_x`, `scale_y`: drawn pixels per gauge pixel.
    CairoGauge(gaugehost::Gauge& gauge, double scale_x, double scale_y);
    ~CairoGauge();
    CairoGauge(const CairoGauge&) = delete;
    CairoGauge& operator=(const CairoGauge&) = delete;

    // Draws element i with `cr` set to gauge pixels.
    void draw(cairo_t* cr, size_t i);
    // Where element i draws now, in gauge pixels; false when it draws
    // nothing.
    bool extents(size_t i, double& x0, double& y0, double& x1, double& y1);

private:
    enum class Kind { Keyed, Opaque, Mask, Inside, Overlay };
    cairo_surface_t* surface(int bitmap, Kind kind);
    const gaugehost::Bitmap* bitmap(int number);
    cairo_scaled_font_t* font(uint32_t height);

    struct Text {
        std::optional<std::string> shaped;  // the text the glyphs are of
        std::vector<cairo_glyph_t> glyphs;
    };

    gaugehost::Gauge* gauge_;
    double scale_x_, scale_y_;
    std::map<std::pair<int, Kind>, cairo_surface_t*> surfaces_;
    std::map<uint32_t, cairo_scaled_font_t*> fonts_;
    std::vector<Text> texts_;
};

// A canvas of the scene's size.
class CairoCanvas {
public:
    explicit CairoCanvas(Scene& scene);
    ~CairoCanvas();
    CairoCanvas(const CairoCanvas&) = delete;
    CairoCanvas& operator=(const CairoCanvas&) = delete;
    gaugehost::Image picture() const;

protected:
    // Gauge i's place and scale on `cr`.
    void to_gauge(cairo_t* cr, size_t i) const;

    Scene* scene_;
    cairo_surface_t* canvas_;
    cairo_t* cr_;
    cairo_surface_t* backdrop_;
    std::vector<std::unique_ptr<CairoGauge>> gauges_;
};

class CairoCompositor : public CairoCanvas {
public:
    explicit CairoCompositor(Scene& scene) : CairoCanvas(scene) {}
    void draw();
};

class CarefulCairo : public CairoCanvas {
public:
    explicit CarefulCairo(Scene& scene);
    ~CarefulCairo();
    void draw();
    // The gauges that drew anything in the latest draw.
    int changed_gauges() const { return changed_; }

    // The values an element's pixels depend on.
    struct Look {
        bool shown = false;
        double a = 0, b = 0, c = 0;
        std::string text;
        bool operator==(const Look&) const = default;
    };

private:
    // An overlay of static elements, or a moving element.
    struct Step {
        bool overlay;
        size_t index;  // into overlays or elements
    };
    struct Cached {
        std::vector<bool> static_shown;
        std::vector<Step> steps;
        std::vector<cairo_surface_t*> overlays;
        std::vector<Look> looks;  // per element, as last drawn
        std::vector<Box> boxes;   // per element, canvas pixels it last covered
    };

    void build();
    bool stale();
    Box device_box(size_t gauge, size_t element);
    void draw_gauge(size_t i, bool everything);

    cairo_surface_t* background_ = nullptr;
    std::vector<Cached> cached_;
    std::vector<Box> damage_;
    int changed_ = 0;
};

}  // namespace bench
