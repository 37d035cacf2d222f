// The frames the relay sends the host over its standard output: one byte
// of kind, four bytes of length (little-endian), then the payload.
#pragma once

#include <cstdint>

namespace gaugehost::dynamics {

enum FrameKind : char {
    FRAME_REPLY = 'R',  // one reply of the command port, without its prompt
    FRAME_DATA = 'D',   // one datagram of the program's output socket
    FRAME_EXIT = 'X',   // the relay ends: why, as text
};

constexpr uint32_t kMaxFrame = 1 << 20;

}  // namespace gaugehost::dynamics
