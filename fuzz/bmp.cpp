// BMP decoding: the bitmaps of a module folder and of RT_BITMAP resources.
#include <cstdint>
#include <stdexcept>

#include "host/base/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A file (with its 14-byte header) and a resource (without).
    for (bool has_file_header : {true, false}) {
        try {
            gaugehost::decode_bmp({data, size}, has_file_header, "fuzz.bmp");
        } catch (const std::runtime_error&) {
        }
    }
    return 0;
}
