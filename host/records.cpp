/*
 * Gives spans over a header's record lists: failure and mouse lists end at their end record or at
 * a fixed maximum count, whichever comes first, and a null list gives an empty span.
 */
#include "records.h"

#include <algorithm>

namespace gaugehost {

std::span<const FailureRecord> failure_records(const ElementHeader& element)
{
    const FailureRecord* list = element.failures;
    size_t n = 0;
    while (list && n < kMaxFailureRecords && list[n].key != 0) ++n;
    return {list, n};
}

std::span<MouseArea> mouse_records(const GaugeHeader& gauge)
{
    MouseArea* list = gauge.mouse_list;
    size_t n = 0;
    while (list && n < kMaxMouseRecords && list[n].kind != MOUSE_END) ++n;
    return {list, n};
}

std::span<TooltipArg> tooltip_arguments(const MouseArea& tooltip)
{
    if (tooltip.kind != MOUSE_TOOLTIP || !tooltip.args) return {};
    // The tooltip's event_id holds its argument count, capped at kMaxTooltipArgs.
    return {tooltip.args, std::min(tooltip.event_id, kMaxTooltipArgs)};
}

}  // namespace gaugehost
