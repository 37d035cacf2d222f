/*
 * Answers whether a byte range lies wholly in writable memory. On Windows each query walks the
 * regions the memory manager reports, from the range's start to its end. On Linux the constructor
 * reads /proc/self/maps once into sorted ranges, joining adjacent writable mappings, so mappings
 * made after construction are not seen.
 */
#include "writable_memory.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace gaugehost {

#if defined(_WIN32)

WritableMemory::WritableMemory() = default;

bool WritableMemory::contains(const void* address, size_t size) const
{
    constexpr DWORD kWritable =
        PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    auto at = reinterpret_cast<uintptr_t>(address);
    // An empty range is checked as its first byte, and a range that would wrap past the top of the
    // address space is refused.
    if (size == 0) size = 1;
    if (at + size < at) return false;
    const uintptr_t end = at + size;
    while (at < end) {
        MEMORY_BASIC_INFORMATION info;
        if (VirtualQuery(reinterpret_cast<const void*>(at), &info, sizeof info) == 0) return false;
        // Each region crossed must be committed, writable and not a guard page; the walk then
        // jumps to that region's end.
        if (info.State != MEM_COMMIT || (info.Protect & PAGE_GUARD) || !(info.Protect & kWritable))
            return false;
        const uintptr_t region_end = reinterpret_cast<uintptr_t>(info.BaseAddress) + info.RegionSize;
        if (region_end <= at) return false;
        at = region_end;
    }
    return true;
}

#else

// /proc/self/maps: "begin-end perms offset dev inode path", addresses in hex.
WritableMemory::WritableMemory()
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        unsigned long long begin = 0, end = 0;
        char perms[8] = {};
        if (std::sscanf(line.c_str(), "%llx-%llx %7s", &begin, &end, perms) != 3) continue;
        // perms[1] is the write column of permissions such as "rw-p".
        if (perms[1] != 'w' || end <= begin) continue;
        if (!ranges_.empty() && ranges_.back().end == begin)
            ranges_.back().end = uintptr_t(end);  // adjacent writable mappings join
        else
            ranges_.push_back(Range{uintptr_t(begin), uintptr_t(end)});
    }
    std::sort(ranges_.begin(), ranges_.end(),
              [](const Range& a, const Range& b) { return a.begin < b.begin; });
}

bool WritableMemory::contains(const void* address, size_t size) const
{
    const auto at = reinterpret_cast<uintptr_t>(address);
    if (size == 0) size = 1;
    if (at + size < at) return false;
    // upper_bound finds the first range that starts after the address, so the one before it is the
    // only candidate, and the whole span must fit inside that joined range: with [0x1000, 0x3000),
    // 16 bytes at 0x2ff8 end at 0x3008 and are refused.
    auto it = std::upper_bound(ranges_.begin(), ranges_.end(), at,
                               [](uintptr_t a, const Range& r) { return a < r.begin; });
    if (it == ranges_.begin()) return false;
    --it;
    return at >= it->begin && at + size <= it->end;
}

#endif

}  // namespace gaugehost
