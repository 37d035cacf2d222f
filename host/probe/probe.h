// `gaugehost probe`: load a module fresh, drive one gauge through a list of
// steps and report its state after the last one. The steps are read by
// probe_arguments.h; the report is made by probe_report.h.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/gauges/step.h"

namespace gaugehost {

struct ProbeRequest {
    std::string module;
    std::string gauge;
    std::string gauges_folder;
    // Steps for one gauge: no Panel* steps.
    std::vector<Step> steps;
    bool json = false;
};

class Gauge;

// Runs the steps and returns the report (probe_report.h). Throws
// std::runtime_error for an unknown module or gauge. `after_steps`, if
// given, sees the gauge after the last step while its module is still loaded
// (the render command draws it).
nlohmann::json run_probe(const ProbeRequest& request, const std::function<void(Gauge&)>& after_steps = {});

}  // namespace gaugehost
