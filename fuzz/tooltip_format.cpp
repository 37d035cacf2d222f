// The tooltip message formatter: a module's format text with its inserts,
// and arguments of every kind and value.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/base/format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    std::vector<gaugehost::TooltipValue> args(in.ConsumeIntegralInRange<size_t>(0, 20));
    for (auto& a : args) {
        a.is_text = in.ConsumeBool();
        if (a.is_text)
            a.text = in.ConsumeRandomLengthString(64);
        else
            a.number = in.ConsumeFloatingPoint<double>();
    }
    const std::string format = in.ConsumeRemainingBytesAsString();
    (void)gaugehost::cp1252_to_utf8(gaugehost::format_message(format, args));
    (void)gaugehost::format_double(format.substr(0, 8), args.empty() ? 0.0 : args[0].number);
    return 0;
}
