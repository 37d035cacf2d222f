// The probe command line (and the steps of conformance cases): one argument
// per line. Also the number syntax every command language shares.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/base/numbers.h"
#include "host/probe/probe_arguments.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n')
            args.emplace_back();
        else
            args.back() += char(data[i]);
    }
    for (const auto& a : args) {
        (void)gaugehost::parse_number(a);
        (void)gaugehost::parse_integer(a);
    }
    try {
        (void)gaugehost::parse_probe_arguments(args);
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
