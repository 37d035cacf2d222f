/*
 * Builds the JSON report of a probed gauge: module, gauge and size from the gauge, one
 * element_report per element, the tooltips handed in, then the host's key events and window
 * toggles. JSON has no NaN or infinities, so a non-finite number is written as null with a text
 * form beside it.
 */
#include "probe_report.h"

#include <cmath>

#include "host/base/format.h"
#include "host/gauges/host.h"
#include "host/gauges/loaded_gauge.h"
#include "host/gauges/loaded_module.h"

namespace gaugehost {

// put_double(o, "angle", NaN) sets o["angle"] to null and o["angle_text"] to format_double("f",
// NaN); a finite value sets only o["angle"].
void put_double(nlohmann::json& object, const std::string& key, double value)
{
    if (std::isfinite(value)) {
        object[key] = value;
    } else {
        object[key] = nullptr;
        object[key + "_text"] = format_double("f", value);
    }
}

namespace {

nlohmann::json element_report(const ElementState& s)
{
    nlohmann::json e;
    e["index"] = s.index;
    e["kind"] = element_kind_name(s.kind());
    e["bitmap"] = s.shown_bitmap();
    e["hidden"] = s.hidden();
    e["flags"] = s.element->image_flags;
    if (s.frozen) e["frozen"] = true;
    nlohmann::json values = nlohmann::json::array();
    nlohmann::json texts = nlohmann::json::array();
    bool any_text = false;
    // values_text is written only when some value is not finite, and then holds text for every
    // value so its indexes match values: [1.5, NaN] gives values [1.5, null] and two texts.
    for (double v : s.values) {
        values.push_back(std::isfinite(v) ? nlohmann::json(v) : nlohmann::json(nullptr));
        texts.push_back(format_double("f", v));
        any_text |= !std::isfinite(v);
    }
    // Static elements report no values.
    if (s.kind() != ELEMENT_STATIC) {
        e["values"] = values;
        if (any_text) e["values_text"] = texts;
    }
    switch (s.kind()) {
        case ELEMENT_NEEDLE: {
            put_double(e, "angle", normalise_degrees(s.angle));
            if (s.target_angle)
                put_double(e, "target_angle", normalise_degrees(*s.target_angle));
            else
                e["target_angle"] = nullptr;
            // The angles the host stored in the table's rows at load (unwrapped).
            const auto* needle = reinterpret_cast<const Needle*>(s.element);
            nlohmann::json stored = nlohmann::json::array();
            for (uint32_t i = 0; needle->table && i < needle->row_count; ++i) {
                const double a = needle->table[i].angle;
                stored.push_back(std::isfinite(a) ? nlohmann::json(a) : nlohmann::json(nullptr));
            }
            e["row_angles"] = stored;
            break;
        }
        case ELEMENT_ICON:
            e["picture"] = s.picture;
            break;
        case ELEMENT_SLIDER:
            e["offset_x"] = s.offset_x;
            e["offset_y"] = s.offset_y;
            break;
        case ELEMENT_SPRITE:
            put_double(e, "shift_x", s.shift_x);
            put_double(e, "shift_y", s.shift_y);
            put_double(e, "rotation", s.rotation);
            break;
        case ELEMENT_MOVING:
            put_double(e, "strip_x", s.strip_x);
            put_double(e, "strip_y", s.strip_y);
            break;
        case ELEMENT_STRING:
            e["text"] = cp1252_to_utf8(s.text);
            if (s.text_overflow) e["text_overflow"] = true;
            break;
    }
    return e;
}

}  // namespace

nlohmann::json probe_report(Gauge& gauge, Host& host, nlohmann::json tooltips)
{
    nlohmann::json report;
    report["module"] = gauge.module().name();
    report["gauge"] = gauge.name();
    report["size"] = gauge.header()->size;
    report["elements"] = nlohmann::json::array();
    for (const ElementState& s : gauge.elements()) report["elements"].push_back(element_report(s));
    report["tooltips"] = std::move(tooltips);
    report["events"] = nlohmann::json::array();
    for (const KeyEvent& k : host.key_events())
        report["events"].push_back({{"id", hex(k.id)}, {"value", k.signed_value()}});
    report["windows"] = host.window_toggles();
    return report;
}

}  // namespace gaugehost
