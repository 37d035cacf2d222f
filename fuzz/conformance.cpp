// Conformance files: case lines, and the JSON results that --compare reads
// and walks.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "host/base/json_input.h"
#include "host/probe/conform_cases.h"
#include "host/probe/conform_compare.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        for (const auto& c : gaugehost::parse_cases(text, "fuzz.txt")) (void)gaugehost::case_line(c);
    } catch (const std::runtime_error&) {
    }
    try {
        const nlohmann::json result = gaugehost::parse_json(text, "fuzz.json");
        // Compared with itself and with an empty result.
        for (const auto& d : gaugehost::compare_results(result, nlohmann::json::object()))
            (void)gaugehost::describe(d);
        (void)gaugehost::compare_results(result, result);
        (void)result.dump();
    } catch (const std::runtime_error&) {
    }
    return 0;
}
