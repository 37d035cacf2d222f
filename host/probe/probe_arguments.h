// The probe's command language: `MODULE GAUGE [STEP]... [--gauges DIR]
// [--json]`, one argument a word (gaugehost probe --help lists the steps).
// Conformance case lines write their steps the same way.
#pragma once

#include <string>
#include <vector>

#include "probe.h"

namespace gaugehost {

// Parses the probe command line after "probe". Throws std::invalid_argument
// with a message naming the bad argument.
ProbeRequest parse_probe_arguments(const std::vector<std::string>& args);

}  // namespace gaugehost
