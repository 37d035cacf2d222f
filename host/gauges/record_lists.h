// The lists a gauge module keeps in its records, each walked one way, with
// the bound framework/record_layout.h gives it: an element's failure list, a
// gauge's mouse list and a tooltip record's arguments. A list that lacks its
// end record within the bound is cut there, so a malformed module cannot
// make the host read on forever.
#pragma once

#include <cstdint>
#include <span>

#include "framework/gauge_records.h"

namespace gaugehost {

// The records of an element's failure list before its end record.
std::span<const FailureRecord> failure_records(const ElementHeader& element);

// The records of a gauge's mouse list before its end record.
std::span<MouseArea> mouse_records(const GaugeHeader& gauge);

// The arguments of a tooltip record: its event id counts them.
std::span<TooltipArg> tooltip_arguments(const MouseArea& tooltip);

}  // namespace gaugehost
