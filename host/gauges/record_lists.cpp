/*
 * Each walker counts records up to the end marker or the bound and returns a span over them; a
 * null list gives an empty span. Tooltip arguments have no end marker: the event id, capped at the
 * bound, gives their count.
 */
#include "record_lists.h"

#include <algorithm>

namespace gaugehost {

std::span<const FailureRecord> failure_records(const ElementHeader& element)
{
    const FailureRecord* list = element.failures;
    size_t n = 0;
    while (list && n < WALK_MAX_FAILURE_RECORDS && list[n].key != 0) ++n;
    return {list, n};
}

std::span<MouseArea> mouse_records(const GaugeHeader& gauge)
{
    MouseArea* list = gauge.mouse_list;
    size_t n = 0;
    while (list && n < WALK_MAX_MOUSE_RECORDS && list[n].kind != MOUSE_END) ++n;
    return {list, n};
}

std::span<TooltipArg> tooltip_arguments(const MouseArea& tooltip)
{
    if (tooltip.kind != MOUSE_TOOLTIP || !tooltip.args) return {};
    return {tooltip.args, std::min<uint32_t>(tooltip.event_id, WALK_MAX_TOOLTIP_ARGS)};
}

}  // namespace gaugehost
