// Writing a whole buffer to an open file descriptor (POSIX).
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace gaugehost {

// Writes all of `size` bytes, through interruptions and short writes; false
// when the file takes no more. Async-signal-safe, so a child may use it
// between fork and exec.
inline bool write_all(int fd, const void* data, size_t size)
{
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, at, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        size -= size_t(n);
    }
    return true;
}

}  // namespace gaugehost
