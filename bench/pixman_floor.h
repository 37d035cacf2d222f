// The compositing floor: pixman putting the backdrop and the 25 finished
// gauge pictures together into the whole frame, every frame. The pictures
// are our renderer's, taken once; nothing is drawn, only composited.
#pragma once

#include <pixman.h>

#include <vector>

#include "ours.h"
#include "scene.h"

namespace bench {

class PixmanFloor {
public:
    // The pictures of `ours`'s latest draw of `scene`.
    PixmanFloor(Scene& scene, Ours& ours);
    ~PixmanFloor();
    PixmanFloor(const PixmanFloor&) = delete;
    PixmanFloor& operator=(const PixmanFloor&) = delete;
    void draw();
    gaugehost::Image picture() const;

private:
    Scene* scene_;
    pixman_image_t* canvas_;
    pixman_image_t* backdrop_;
    std::vector<pixman_image_t*> pictures_;
};

}  // namespace bench
