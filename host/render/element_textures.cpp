/*
 * Looks up a gauge's bitmaps and caches the textures made from them, keyed by bitmap number and by
 * whether black is keyed out. It also caches box-filtered variants of those textures. A missing or
 * unreadable bitmap is cached as null, so it is looked for only once.
 */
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
    std::vector<Known>& direct = direct_[key_black ? 1 : 0];
    bool indexed = number >= 0 && number < kDirect;
    // Numbers below kDirect are also remembered in a vector per key setting, which skips the map
    // lookup.
    if (indexed && size_t(number) < direct.size() && direct[size_t(number)].known)
        return direct[size_t(number)].texture;
    auto key = std::make_pair(number, key_black);
    auto it = textures_.find(key);
    if (it == textures_.end()) {
        const Bitmap* b = bitmap(number);
        // A missing bitmap stores nullopt, so later calls return null without loading again.
        it = textures_
                 .emplace(key, b ? std::optional<Texture>(make_texture(b->image, key_black)) : std::nullopt)
                 .first;
    }
    const Texture* found = it->second ? &*it->second : nullptr;
    if (indexed) {
        if (direct.size() <= size_t(number)) direct.resize(size_t(number) + 1);
        direct[size_t(number)] = {true, found};
    }
    return found;
}

ElementTextures::Filtered ElementTextures::texture(int number, bool key_black, double width_x, double width_y)
{
    auto key = std::make_tuple(number, key_black, width_x, width_y);
    auto it = filtered_.find(key);
    if (it != filtered_.end()) return it->second;
    Filtered f;
    if (const Texture* t = texture(number, key_black)) {
        // Each filtered texture is owned through unique_ptr, so pointers handed out stay valid as
        // the vector grows.
        filtered_textures_.push_back(
            std::make_unique<Texture>(box_filtered(*t, width_x, width_y, f.margin.x, f.margin.y)));
        f.texture = filtered_textures_.back().get();
    }
    return filtered_.emplace(key, f).first->second;
}

}  // namespace gaugehost::render
