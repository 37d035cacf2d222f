// Our renderer drawing the scene's panel as the host does: each gauge's
// renderer redraws what changed, and only its changed parts are put back
// onto the panel (the gauge's picture over the backdrop, in one pass).
#pragma once

#include <memory>
#include <vector>

#include "host/render/renderer.h"
#include "scene.h"

namespace bench {

class Ours {
public:
    explicit Ours(Scene& scene);
    void draw();
    const gaugehost::Image& canvas() const { return canvas_; }
    // The gauges whose pictures changed in the latest draw.
    int changed_gauges() const { return changed_; }
    const gaugehost::Image& picture(size_t gauge) { return renderers_[gauge]->picture(); }

private:
    Scene* scene_;
    std::vector<std::unique_ptr<gaugehost::GaugeRenderer>> renderers_;
    gaugehost::Image canvas_;
    int changed_ = 0;
};

}  // namespace bench
