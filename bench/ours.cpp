/*
 * Keeps one renderer per scene gauge over a canvas copied from the backdrop; each draw refreshes
 * every renderer and composites only the changed parts of the gauges that changed.
 */
#include "ours.h"

namespace bench {

using namespace gaugehost;

Ours::Ours(Scene& scene) : scene_(&scene), canvas_(scene.backdrop())
{
    for (size_t i = 0; i < scene.size(); ++i)
        renderers_.push_back(std::make_unique<GaugeRenderer>(scene.gauge(i)));
}

void Ours::draw()
{
    changed_ = 0;
    const Image& backdrop = scene_->backdrop();
    for (size_t i = 0; i < renderers_.size(); ++i) {
        if (!renderers_[i]->refresh()) continue;
        ++changed_;
        const Box& at = scene_->box(i);
        for (const Rect& c : renderers_[i]->changed_parts())
            composite_over(canvas_, backdrop, renderers_[i]->picture(), at.x, at.y, c);
    }
}

}  // namespace bench
