// Pilot scenarios: one step per line.
#include <cstdint>
#include <string>

#include "host/panel/scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Only ScenarioError is caught; any other exception from parse_scenario or duration() escapes
    // this function and ends the fuzzing run.
    try {
        auto scenario =
            gaugehost::parse_scenario(std::string(reinterpret_cast<const char*>(data), size), "fuzz.txt");
        (void)scenario.duration();
    } catch (const gaugehost::ScenarioError&) {
    }
    return 0;
}
