#include "element_textures.h"

#include <exception>

namespace gaugehost::render {

const Bitmap* ElementTextures::bitmap(int number)
{
    try {
        return gauge_->module().bitmap(number);
    } catch (const std::exception&) {
        return nullptr;  // unreadable art draws nothing, like missing art
    }
}

const Texture* ElementTextures::texture(int number, bool key_black)
{
    auto key = std::make_pair(number, key_black);
    auto it = textures_.find(key);
    if (it == textures_.end()) {
        const Bitmap* b = bitmap(number);
        it = textures_
                 .emplace(key, b ? std::optional<Texture>(make_texture(b->image, key_black)) : std::nullopt)
                 .first;
    }
    return it->second ? &*it->second : nullptr;
}

}  // namespace gaugehost::render
