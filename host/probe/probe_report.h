// What a probe reports of its gauge after the last step, as JSON: module,
// gauge, size, "elements" (each element's state), "tooltips" (what the hover
// steps read), "events" (key events) and "windows" (window toggles).
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace gaugehost {

class Gauge;
class Host;

nlohmann::json probe_report(Gauge& gauge, Host& host, nlohmann::json tooltips);

// A double for a report: the number, or null with a "<key>_text" field
// beside it for NaN and the infinities.
void put_double(nlohmann::json& object, const std::string& key, double value);

}  // namespace gaugehost
