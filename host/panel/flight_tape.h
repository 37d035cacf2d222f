// A flight tape: a panel flying, kept as the calls the host made into its
// gauges (host/gauges/call_recorder.h) so that it can be played again into
// the same gauges or into another build of them, without the aircraft.
//
// The file: the 8 bytes "ORVTAPE1", then chunks. Each chunk is its unpacked
// size, its packed size and the CRC-32 of its packed bytes (three 32-bit
// little-endian numbers), then the packed bytes (raw deflate). The first
// chunk holds the panel file (its name and text); the others hold records,
// never split across chunks. The writer closes a chunk every second, so a
// crash loses at most the last second; a reader stops at a torn or damaged
// chunk and says so.
//
// A record is a tag byte and its fields: numbers as LEB128 varints, doubles
// as their 8 bytes. A token's value is written only when a look-up returns
// something other than the last value written for it, as the XOR with that
// value (close doubles share their high bytes).
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/base/output_file.h"
#include "host/gauges/call_recorder.h"
#include "panel_config.h"

namespace gaugehost {

// A tape that cannot be read: "TAPE: what is wrong".
class TapeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TapeRecord {
    enum Kind : uint8_t {
        gauge_call = 1,  // `call`
        token,           // `code` = token, `bits`
        key_event,       // `code` = id, `value`
        time_passed,     // `seconds`
        failure,         // `code` = key, `on`
        window,          // `code` = ident, `on` = visible
        update_done,
    };
    Kind kind = update_done;
    GaugeCall call;
    uint32_t code = 0;
    uint32_t value = 0;
    uint64_t bits = 0;
    double seconds = 0;
    bool on = false;
};

// Records into a tape file. Created with the panel before its first
// update; the file is at `path` from the start (a crash leaves it there).
class TapeWriter : public CallRecorder {
public:
    // Throws std::runtime_error naming `path` when it cannot write.
    TapeWriter(const std::string& path, const PanelConfig& panel);
    ~TapeWriter() override;

    void gauge_call(const GaugeCall& call) override;
    void looked_up(uint32_t token, uint64_t bits) override;
    void key_event(uint32_t id, uint32_t value) override;
    void time_passed(double seconds) override;
    void failure(uint32_t key, bool failed) override;
    void window(uint32_t ident, bool visible) override;
    void update_done() override;
    void idle() override;

    // Writes what is held and closes the file; throws std::runtime_error
    // naming the file when that fails. Later calls do nothing.
    void finish();
    const std::string& path() const { return path_; }
    uint64_t bytes_written() const { return written_; }
    int updates() const { return updates_; }

private:
    void put(const TapeRecord& record);
    void put_coded(TapeRecord::Kind kind, uint32_t code, uint64_t number);
    void flush();

    std::string path_;
    int fd_ = -1;
    std::vector<uint8_t> pending_;
    std::map<uint32_t, uint64_t> last_bits_;
    std::chrono::steady_clock::time_point flushed_at_;
    double host_seconds_ = 0;  // host time since the last chunk
    uint64_t written_ = 0;
    int updates_ = 0;
    std::string error_;  // the first failed write; finish() reports it
};

// The packed chunk of `raw` as it is written to a tape (frame and bytes).
std::vector<uint8_t> tape_chunk(const std::vector<uint8_t>& raw);
// The 8 bytes every tape starts with.
extern const char kTapeMagic[8];

// Reads a tape a chunk at a time: memory stays bounded whatever its length.
class TapeReader {
public:
    // Opens the tape and reads its panel. Throws TapeError for a file that is
    // no tape or whose first chunk cannot be read.
    explicit TapeReader(const std::string& path);
    // The same from bytes in memory (tests, fuzzing); `name` in messages.
    TapeReader(std::vector<uint8_t> bytes, const std::string& name);
    ~TapeReader();
    TapeReader(const TapeReader&) = delete;
    TapeReader& operator=(const TapeReader&) = delete;

    const std::string& panel_path() const { return panel_path_; }
    const std::string& panel_text() const { return panel_text_; }

    // The next record, or none at the end. Throws TapeError for a chunk
    // whose records are malformed.
    std::optional<TapeRecord> next();
    // The record next() would return, left in place.
    const TapeRecord* peek();
    // Why the tape ended early (a torn or damaged last chunk), empty when
    // it ended whole. Known once next() has returned none.
    const std::string& torn() const { return torn_; }

private:
    bool read_bytes(void* into, size_t size);
    // The next chunk's raw bytes; none at the end (or torn: torn_ says why).
    std::optional<std::vector<uint8_t>> read_chunk();
    void read_head();

    std::string name_;
    int fd_ = -1;
    std::vector<uint8_t> bytes_;  // the tape itself when read from memory
    size_t offset_ = 0;           // bytes read so far
    std::string panel_path_, panel_text_;
    std::vector<uint8_t> chunk_;  // the chunk being read, unpacked
    size_t chunk_at_ = 0;
    std::optional<TapeRecord> peeked_;
    std::map<uint32_t, uint64_t> last_bits_;
    int chunks_ = 0;
    bool ended_ = false;
    std::string torn_;
};

}  // namespace gaugehost
