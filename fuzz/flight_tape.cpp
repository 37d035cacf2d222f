// Flight tapes: the reader over any bytes, and over any records framed as a
// tape's chunks (past the check sums, where the records are read).
#include "host/panel/flight_tape.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

void read_all(std::vector<uint8_t> bytes)
{
    try {
        gaugehost::TapeReader tape(std::move(bytes), "fuzz.tape");
        (void)tape.panel_text();
        while (tape.next()) {
        }
    } catch (const gaugehost::TapeError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0 && data[0] == 'R') {
        // "R", then records: a tape whose head is a small panel and whose
        // one chunk holds the rest.
        std::vector<uint8_t> head = {8, 'f', 'u', 'z', 'z', '.', 'c', 'f', 'g', 0};
        std::vector<uint8_t> tape(gaugehost::kTapeMagic, gaugehost::kTapeMagic + 8);
        for (const auto& chunk : {gaugehost::tape_chunk(head),
                                  gaugehost::tape_chunk(std::vector<uint8_t>(data + 1, data + size))})
            tape.insert(tape.end(), chunk.begin(), chunk.end());
        read_all(std::move(tape));
    } else {
        read_all(std::vector<uint8_t>(data, data + size));
    }
    return 0;
}
