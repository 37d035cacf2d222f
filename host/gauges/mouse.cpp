// Mouse and tooltips of a gauge: the click area and tooltip record under
// a point, the tooltip text, and presses, drags, holds and releases.
#include <cmath>
#include <cstring>

#include "host/base/format.h"
#include "loaded_gauge.h"
#include "record_lists.h"

namespace gaugehost {

bool Gauge::contains(const Box& box, double gx, double gy) const
{
    // An all-zero box stands for the whole gauge. Its width comes from the background, or
    // default_width_ when that is 0, and a background height of 0 leaves the height unbounded.
    if (box.x == 0 && box.y == 0 && box.width == 0 && box.height == 0) {
        int w = background_width() ? background_width() : default_width_;
        int h = background_height();
        return gx >= 0 && gx < w && gy >= 0 && (h == 0 || gy < h);
    }
    // Right and bottom edges are excluded, and the sums are taken in double so that x + width
    // cannot overflow. For example, x 10 and width 20 hold gx from 10 to just under 30.
    return gx >= box.x && gx < double(box.x) + box.width && gy >= box.y && gy < double(box.y) + box.height;
}

std::optional<AreaHit> Gauge::click_area_at(double x, double y, uint32_t flags) const
{
    // The point is divided by scale() to get gauge units; at scale 2, the point (40, 20) is tested
    // as (20, 10).
    double gx = x / scale(), gy = y / scale();
    const auto records = mouse_records(*header_);
    for (size_t i = 0; i < records.size(); ++i) {
        const MouseArea& a = records[i];
        // The first match in list order wins. It needs a click record that shares at least one bit
        // with flags and has a callback. The index returned is 1-based.
        if (a.kind == MOUSE_CLICK && (a.flags & flags) && a.routine.callback && contains(a.box, gx, gy))
            return AreaHit{&a, int(i + 1)};
    }
    return std::nullopt;
}

std::optional<AreaHit> Gauge::tooltip_area_at(double x, double y) const
{
    double gx = x / scale(), gy = y / scale();
    const auto records = mouse_records(*header_);
    std::optional<AreaHit> best;
    int best_depth = -1;
    int depth = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        const MouseArea& a = records[i];
        if (a.kind == MOUSE_PARENT) {
            ++depth;
            // A parent's tooltip is the record right after it.
            const bool has_tooltip = i + 1 < records.size() && records[i + 1].kind == MOUSE_TOOLTIP;
            // The deepest enclosing parent that has a tooltip wins, and at equal depth the earlier
            // one wins. i + 2 is the tooltip record's 1-based position.
            if (has_tooltip && depth > best_depth && contains(a.box, gx, gy)) {
                best = AreaHit{&records[i + 1], int(i + 2)};
                best_depth = depth;
            }
        } else if (a.kind == MOUSE_END_PARENT) {
            --depth;
        }
    }
    return best;
}

std::vector<TooltipValue> Gauge::tooltip_values(const MouseArea& tooltip)
{
    // Only a record that lies inside the gauge's mouse list is recorded, with its 0-based index,
    // the index that replay_tooltip takes. The values are evaluated in either case.
    if (header_->mouse_list && &tooltip >= header_->mouse_list &&
        &tooltip < header_->mouse_list + WALK_MAX_MOUSE_RECORDS)
        record(GaugeCall::tooltip, 0, 0, uint32_t(&tooltip - header_->mouse_list));
    Host::Scope scope(*host_);
    std::vector<TooltipValue> values;
    for (TooltipArg& arg : tooltip_arguments(tooltip)) {
        lookup(arg.source);
        TooltipValue v;
        if (arg.text) {
            v.is_text = true;
            const char* text = arg.text(0, 0, 0, 0, &arg.source, 0);
            // Text is cut at kMaxTooltipText bytes. A null result still yields a text value, with
            // an empty string.
            if (text) v.text.assign(text, strnlen(text, kMaxTooltipText));
        } else if (arg.number) {
            v.number = arg.number(0, 0, 0, 0, &arg.source, 0);
        } else {
            // An argument without a callback gives the looked-up source value itself.
            v.number = arg.source.value;
        }
        values.push_back(std::move(v));
    }
    return values;
}

std::string Gauge::tooltip_format(const MouseArea& tooltip)
{
    const char* format = tooltip.routine.tooltip_text;
    return format ? std::string(format, strnlen(format, kMaxTooltipText)) : std::string();
}

std::string Gauge::format_tooltip(const MouseArea& tooltip)
{
    return cp1252_to_utf8(format_message(tooltip_format(tooltip), tooltip_values(tooltip)));
}

std::optional<std::string> Gauge::tooltip_at(double x, double y)
{
    auto hit = tooltip_area_at(x, y);
    if (!hit) return std::nullopt;
    return format_tooltip(*hit->area);
}

void Gauge::call_mouse(const MouseArea& area, double x, double y, uint32_t flags)
{
    Host::Scope scope(*host_);
    // The callback gets the caller's coordinates, not the gauge units that were hit-tested,
    // floored to whole pixels: 12.7 becomes 12 and -0.5 becomes -1.
    auto coordinate = [](double v) { return saturate_int32(std::floor(v)); };
    Point position{coordinate(x), coordinate(y)};
    area.routine.callback(&position, flags);
}

bool Gauge::replay_tooltip(uint32_t area)
{
    const auto records = mouse_records(*header_);
    // Only the argument callbacks are run; the formatted text is thrown away. An index outside the
    // list or on a non-tooltip record returns false.
    if (area >= records.size() || records[area].kind != MOUSE_TOOLTIP) return false;
    tooltip_values(header_->mouse_list[area]);
    return true;
}

bool Gauge::press(double x, double y, uint32_t flags)
{
    record(GaugeCall::press, x, y, flags);
    // Every press is recorded, even one that misses, and held_ is cleared first, so a missed press
    // also ends an earlier hold.
    held_ = nullptr;
    auto hit = click_area_at(x, y, flags);
    if (!hit) return false;
    call_mouse(*hit->area, x, y, flags);
    if (hit->area->flags & (MOUSE_LEFT_DRAG | MOUSE_REPEAT)) {
        held_ = hit->area;
        held_x_ = x;
        held_y_ = y;
        // Only drag or repeat areas are held. The repeat clock restarts at 0, so the first repeat
        // comes a full interval after the press.
        repeat_clock_ = 0;
    }
    return true;
}

void Gauge::move(double x, double y)
{
    if (!held_) return;
    record(GaugeCall::move, x, y);
    held_x_ = x;
    held_y_ = y;
    // A repeat-only area just keeps the new position for later repeats.
    if (held_->flags & MOUSE_LEFT_DRAG) call_mouse(*held_, x, y, MOUSE_LEFT_DRAG);
}

void Gauge::release()
{
    // Releasing with nothing held records nothing.
    if (held_) record(GaugeCall::release);
    held_ = nullptr;
}

void Gauge::hold_for(double seconds)
{
    // !(seconds > 0) also rejects NaN. Each whole interval that passes fires one repeat and the
    // remainder carries over, so a hold of 2.5 intervals fires twice and keeps the half.
    if (!held_ || !(held_->flags & MOUSE_REPEAT) || !(seconds > 0)) return;
    record(GaugeCall::hold, seconds);
    repeat_clock_ += seconds;
    // A little slack so that 0.1 + 0.1 + 0.1 reaches 0.3.
    while (repeat_clock_ >= kRepeatInterval - 1e-9) {
        repeat_clock_ -= kRepeatInterval;
        call_mouse(*held_, held_x_, held_y_, MOUSE_REPEAT);
    }
}

}  // namespace gaugehost
