/*
 * Reads gauge element records out of a module loaded through the host, checks each element's kind,
 * and asks the host's own gauge state for the needle angles, strip positions and slider offsets it
 * computes. ModuleRecords owns a token store, a host built over it, and the loaded module.
 * GaugeRecords wraps one gauge header in a host Gauge bound to that module. Its typed accessors
 * all pass through element(), which checks the 1-based index and the kind and throws runtime_error
 * naming the gauge. strip_position and slider_offset write into the module's shared store, so the
 * tokens they set remain for every gauge of that module.
 */
#include "source_records.h"

#include <filesystem>
#include <stdexcept>

namespace art {

// host_ is initialised from tokens_ in its declaration, which works because tokens_ is declared
// before it.
ModuleRecords::ModuleRecords(const std::string& gauges_dir, const std::string& module_name)
    : name_(module_name)
{
    std::filesystem::path path = std::filesystem::path(gauges_dir) / gaugehost::module_file_name(module_name);
    module_ = &host_.load_module(path.string());
}

// Keeps a pointer to the ModuleRecords, whose token store strip_position and slider_offset write
// to, so that object must outlive this one.
GaugeRecords::GaugeRecords(ModuleRecords& module, GaugeHeader* header)
    : module_(&module), gauge_(module.host(), module.module(), header)
{
}

const ElementHeader& GaugeRecords::element(int index, ElementKind kind) const
{
    // Indices are 1-based: for a gauge of 4 elements, 1 to 4 are valid, while 0 or 5 throw with
    // the element count in the message.
    if (index < 1 || index > element_count())
        throw std::runtime_error(name() + ": has no element " + std::to_string(index) + " (it has " +
                                 std::to_string(element_count()) + ")");
    // Index 1 reads the first entry of the host's element list.
    const ElementHeader* e = gauge_.elements()[size_t(index - 1)].element;
    // A kind mismatch throws and names both the kind found and the kind asked for.
    if (e->kind != kind)
        throw std::runtime_error(name() + ": element " + std::to_string(index) + " is a " +
                                 element_kind_name(e->kind) + ", the artwork expects a " +
                                 element_kind_name(kind));
    return *e;
}

const Needle& GaugeRecords::needle(int index) const
{
    // The kind check above has confirmed a needle, so the header is read as a Needle record.
    const Needle& n = reinterpret_cast<const Needle&>(element(index, ELEMENT_NEEDLE));
    // A null table or one of fewer than two rows is rejected here as having no table.
    if (!n.table || n.row_count < 2)
        throw std::runtime_error(name() + ": needle " + std::to_string(index) + " has no table");
    return n;
}

double GaugeRecords::angle(int index, double value) const
{
    // Called only for its checks, so a non-needle or table-less element throws before the host's
    // map is consulted.
    needle(index);
    // map.angle returns an optional; when it is empty the value has no direction and this throws.
    auto a = gauge_.elements()[size_t(index - 1)].map.angle(value);
    if (!a) throw std::runtime_error(name() + ": no direction for value " + std::to_string(value));
    return *a;
}

std::vector<double> GaugeRecords::row_values(int index) const
{
    const Needle& n = needle(index);
    std::vector<double> values;
    for (uint32_t i = 0; i < n.row_count; ++i) values.push_back(n.table[i].value);
    return values;
}

const Icon& GaugeRecords::icon(int index) const
{
    return reinterpret_cast<const Icon&>(element(index, ELEMENT_ICON));
}

const Slider& GaugeRecords::slider(int index) const
{
    return reinterpret_cast<const Slider&>(element(index, ELEMENT_SLIDER));
}

const Sprite& GaugeRecords::sprite(int index) const
{
    return reinterpret_cast<const Sprite&>(element(index, ELEMENT_SPRITE));
}

const MovingImage& GaugeRecords::moving(int index) const
{
    return reinterpret_cast<const MovingImage&>(element(index, ELEMENT_MOVING));
}

const StringElement& GaugeRecords::string_element(int index) const
{
    return reinterpret_cast<const StringElement&>(element(index, ELEMENT_STRING));
}

// Returns the strip_x fraction the host computes after one update.
double GaugeRecords::strip_position(int index, double token_value)
{
    const MovingImage& m = moving(index);
    // The token is written only when the x source names one; with token 0 the update runs on the
    // current store.
    if (m.x.source.token) module_->tokens().set(m.x.source.token, token_value);
    // The token stays set in the module's store after this call.
    gauge_.update();
    return gauge_.elements()[size_t(index - 1)].strip_x;
}

// Same pattern as strip_position, but using the y source and returning the host's offset_y in
// pixels.
int GaugeRecords::slider_offset(int index, double token_value)
{
    const Slider& s = slider(index);
    if (s.y.source.token) module_->tokens().set(s.y.source.token, token_value);
    gauge_.update();
    return gauge_.elements()[size_t(index - 1)].offset_y;
}

std::vector<Box> GaugeRecords::click_boxes() const
{
    std::vector<Box> boxes;
    // The mouse list ends at a MOUSE_END record; a null list gives no boxes.
    for (const MouseArea* a = gauge_.header()->mouse_list; a && a->kind != MOUSE_END; ++a)
        if (a->kind == MOUSE_CLICK) boxes.push_back(a->box);
    return boxes;
}

std::vector<Box> GaugeRecords::tooltip_boxes() const
{
    std::vector<Box> boxes;
    const MouseArea* parent = nullptr;
    for (const MouseArea* a = gauge_.header()->mouse_list; a && a->kind != MOUSE_END; ++a) {
        // Each tooltip takes the most recent parent before it, so tooltips before any parent are
        // skipped, and two tooltips under one parent add its box twice.
        if (a->kind == MOUSE_PARENT) parent = a;
        if (a->kind == MOUSE_TOOLTIP && parent) boxes.push_back(parent->box);
    }
    return boxes;
}

}  // namespace art
