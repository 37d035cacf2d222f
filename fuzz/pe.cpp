// The .gau reader: headers, sections, exports, imports, the resource tree,
// the bitmaps and version resource in it, and the walk over the gauge
// records from Linkage.
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "host/base/image.h"
#include "host/pe/module_records.h"
#include "host/pe/pe_file.h"
#include "host/pe/version.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace gaugehost::pe;
    try {
        PeFile file(std::vector<uint8_t>(data, data + size), "fuzz.gau");
        for (uint32_t id : file.resource_ids(RESOURCE_BITMAP)) {
            try {
                gaugehost::decode_bmp(*file.resource(RESOURCE_BITMAP, id), false, "bitmap");
            } catch (const std::runtime_error&) {
            }
        }
        for (uint32_t id : file.resource_ids(RESOURCE_VERSION)) {
            try {
                parse_version_resource(*file.resource(RESOURCE_VERSION, id), "version");
            } catch (const std::runtime_error&) {
            }
        }
        module_records(file);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
