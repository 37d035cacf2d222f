// Whether a module's records lie in memory the host may write. Gauge
// records are writable module data: the host stores into them (token
// values, the drawn width, each table row's angle), and a record that the
// compiler placed in a read-only section would fault on the first write.
// The host checks first, so that such a module is refused with a message
// instead of crashing the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gaugehost {

class WritableMemory {
public:
    // A snapshot of the process's writable mappings (Linux); the Windows
    // host asks the memory manager on every query instead.
    WritableMemory();

    // True when every byte of [address, address + size) may be written.
    bool contains(const void* address, size_t size) const;

private:
    struct Range {
        uintptr_t begin;
        uintptr_t end;
    };
    std::vector<Range> ranges_;  // sorted, writable only
};

}  // namespace gaugehost
