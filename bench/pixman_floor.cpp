/*
 * Turns the backdrop and each gauge's picture into pixman images once, at construction; each draw
 * then replaces the whole canvas with the backdrop and composites every picture over it at its
 * gauge's box, and picture() reads the canvas back as an Image.
 */
#include "pixman_floor.h"

namespace bench {

using namespace gaugehost;

namespace {

// Premultiplied, as pixman composites.
pixman_image_t* pixman_picture(const Image& image, pixman_format_code_t format)
{
    pixman_image_t* p = pixman_image_create_bits(format, image.width, image.height, nullptr, 0);
    auto* data = reinterpret_cast<unsigned char*>(pixman_image_get_data(p));
    int stride = pixman_image_get_stride(p);
    for (int y = 0; y < image.height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int x = 0; x < image.width; ++x) {
            Rgba c = image.at(x, y);
            // Premultiplies with rounding: v 200 at alpha 128 gives (25600 + 127) / 255 = 100, and
            // alpha 255 leaves every value as it is.
            auto pm = [&](uint32_t v) { return (v * c.a + 127) / 255; };
            row[x] = uint32_t(c.a) << 24 | pm(c.r) << 16 | pm(c.g) << 8 | pm(c.b);
        }
    }
    return p;
}

}  // namespace

PixmanFloor::PixmanFloor(Scene& scene, Ours& ours) : scene_(&scene)
{
    const Image& b = scene.backdrop();
    // The panel is opaque: no alpha channel to keep.
    canvas_ = pixman_image_create_bits(PIXMAN_x8r8g8b8, b.width, b.height, nullptr, 0);
    backdrop_ = pixman_picture(b, PIXMAN_x8r8g8b8);
    for (size_t i = 0; i < scene.size(); ++i)
        pictures_.push_back(pixman_picture(ours.picture(i), PIXMAN_a8r8g8b8));
}

PixmanFloor::~PixmanFloor()
{
    for (pixman_image_t* p : pictures_) pixman_image_unref(p);
    pixman_image_unref(backdrop_);
    pixman_image_unref(canvas_);
}

void PixmanFloor::draw()
{
    const Image& b = scene_->backdrop();
    // SRC overwrites every canvas pixel, so nothing of the previous frame survives under the OVER
    // passes that follow.
    pixman_image_composite32(PIXMAN_OP_SRC, backdrop_, nullptr, canvas_, 0, 0, 0, 0, 0, 0, b.width, b.height);
    for (size_t i = 0; i < pictures_.size(); ++i) {
        const Box& at = scene_->box(i);
        // Pictures are blended in gauge order, so a later gauge lies on top where boxes overlap.
        pixman_image_composite32(PIXMAN_OP_OVER, pictures_[i], nullptr, canvas_, 0, 0, 0, 0, at.x, at.y,
                                 pixman_image_get_width(pictures_[i]), pixman_image_get_height(pictures_[i]));
    }
}

Image PixmanFloor::picture() const
{
    return image_from_xrgb(reinterpret_cast<const unsigned char*>(pixman_image_get_data(canvas_)),
                           pixman_image_get_width(canvas_), pixman_image_get_height(canvas_),
                           pixman_image_get_stride(canvas_));
}

}  // namespace bench
