// The frames the relay sends the host over its standard output: one byte
// of kind, four bytes of length (little-endian), then the payload.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace gaugehost::dynamics {

enum FrameKind : char {
    FRAME_REPLY = 'R',  // one reply of the command port, without its prompt
    FRAME_DATA = 'D',   // one datagram of the program's output socket
    FRAME_EXIT = 'X',   // the relay ends: why, as text
};

constexpr uint32_t kMaxFrame = 1 << 20;

// Writes all of `size` bytes to an open file, through interruptions;
// async-signal-safe, so a child may use it between fork and exec.
inline bool write_all(int fd, const char* data, size_t size)
{
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

}  // namespace gaugehost::dynamics
