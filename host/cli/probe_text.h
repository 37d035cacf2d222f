// The probe's report (host/probe/probe_report.h) as readable text, as `gaugehost
// probe` prints it without --json.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace gaugehost::cli {

std::string probe_report_text(const nlohmann::json& report);

}  // namespace gaugehost::cli
