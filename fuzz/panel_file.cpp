// Panel configuration files.
#include <cstdint>
#include <string>

#include "host/panel/panel_config.h"

// Only PanelConfigError is caught; any other exception from parse_panel_config or width() escapes
// this function and ends the fuzzing run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        auto config =
            gaugehost::parse_panel_config(std::string(reinterpret_cast<const char*>(data), size), "fuzz.cfg");
        (void)config.width();
    } catch (const gaugehost::PanelConfigError&) {
    }
    return 0;
}
