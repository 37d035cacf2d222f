/*
 * Renders each named gauge of one module at a sample state and returns the labelled pictures. A
 * fresh token store and host load the module from the gauges directory. For each gauge the module
 * has, the sample tokens listed under that gauge's name are written into the store. A Gauge is
 * then built over the header, updated three times and drawn by the host's renderer. One store
 * serves every gauge, so a gauge with no sample entry, or one that leaves a token unset, sees
 * whatever earlier gauges wrote.
 */
#include "samples.h"

#include <filesystem>
#include <map>
#include <utility>

#include "host/gauges/host.h"
#include "host/gauges/loaded_gauge.h"
#include "host/render/renderer.h"

namespace art {

namespace {

// One token assignment: the store slot to write, the value, and whether it goes through the
// integer setter instead of as a double.
struct Token {
    uint32_t token;
    double value;
    bool int32 = false;  // kept as a 32-bit integer (the fuel tank selector)
};

// A plausible moment in flight for each gauge.
const std::map<std::string, std::vector<Token>> kSampleStates = {
    {"Airspeed", {{61, 150}, {64, 6144}}},
    {"Climb", {{65, 1280}}},
    {"TurnBank", {{69, 40}, {79, 355}}},
    {"Attitude", {{78, 5}, {80, 15}}},
    {"Compass", {{81, 75}}},
    {"Altitude", {{74, 4350}, {76, 29.92}}},
    {"Directional_gyro", {{84, 75}}},
    {"Clock", {{3, 10}, {4, 10}, {5, 30}}},
    {"Manifold", {{152, 30000}}},
    {"RPM", {{390, 2400}}},
    {"Engine_gauge", {{147, 9000}, {148, 30000}, {425, 1000}}},
    {"Fuel", {{291, 6000000}, {297, 4000000}, {292, 60}, {298, 60}}},
    {"Throttle_quadrant", {{558, 0.8}, {560, 1.0}, {559, 0.6}}},
    {"Fuel_selector", {{422, 2, true}, {292, 60}, {298, 60}}},
    {"Coolant_temperature", {{417, 635.67}}},
    {"OAT", {{350, 15.0 / 256}}},
    {"Ignition", {{133, 1}, {134, 1}}},
    {"Gear_warning_light", {{558, 0.1}}},
    {"Flaps_gear_sw", {{331, 1}}},
    {"Ammeter", {{754, 12}}},
    {"Switch_box", {{364, 1}, {363, 1}, {367, 1}}},
    {"Starter", {{401, 0}}},
};

}  // namespace

std::vector<SamplePicture> render_samples(const std::string& gauges_dir, const std::string& module_name,
                                          const std::vector<std::string>& gauge_names)
{
    // Shared by every gauge in the loop below; values set for one gauge stay in place for the next
    // unless overwritten.
    gaugehost::TokenStore tokens;
    gaugehost::Host host(tokens);
    gaugehost::Module& module = host.load_module(
        (std::filesystem::path(gauges_dir) / gaugehost::module_file_name(module_name)).string());
    std::vector<SamplePicture> pictures;
    for (const std::string& name : gauge_names) {
        GaugeHeader* header = module.find_gauge(name);
        // A name the module does not define yields no picture, so the result can be shorter than
        // gauge_names.
        if (!header) continue;
        auto state = kSampleStates.find(name);
        if (state != kSampleStates.end())
            for (const Token& t : state->second) {
                // The int32_t conversion truncates toward zero, so a value such as 2 stays exactly
                // 2.
                if (t.int32)
                    tokens.set_int32(t.token, int32_t(t.value));
                else
                    tokens.set(t.token, t.value);
            }
        // The tokens are already set when the gauge is constructed, so its first update reads the
        // sample state.
        gaugehost::Gauge gauge(host, module, header);
        for (int i = 0; i < 3; ++i) gauge.update();
        gaugehost::GaugeRenderer renderer(gauge);
        // The label is the module name, a space, then the gauge name in double quotes, e.g. module
        // m and gauge Clock give m "Clock".
        pictures.push_back({module_name + " \"" + name + "\"", renderer.picture()});
    }
    return pictures;
}

}  // namespace art
