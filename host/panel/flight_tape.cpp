/*
 * Writes and reads flight tapes. TapeWriter encodes each host call into a pending buffer with the
 * put_* helpers and packs it into a framed deflate chunk with tape_chunk. It flushes once per
 * second of host time, once per second of clock time, or at 1 MiB, and it never splits a record.
 * TapeReader reads one chunk at a time from a file or from memory and checks the frame and CRC
 * before it unpacks. peek() then decodes records through Fields, which checks every read and
 * throws TapeError with the chunk and byte offset. Writer and reader each keep a per-token map of
 * the last bits, so the XOR-coded token values decode back to whole values.
 */
#include "flight_tape.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <utility>

#include "framework/convert.h"
#include "host/base/limits.h"
#include "host/base/write_all.h"

namespace gaugehost {

const char kTapeMagic[8] = {'O', 'R', 'V', 'T', 'A', 'P', 'E', '1'};

namespace {

// Tags as written; a gauge call's tag is its kind (1 to 6).
enum Tag : uint8_t {
    // Tags start above the gauge call kinds (1 to 6) so that one tag byte tells every record
    // apart.
    kTagToken = 0x10,
    kTagKeyEvent,
    kTagTime,
    kTagFail,
    kTagRepair,
    kTagWindowOpen,
    kTagWindowClosed,
    kTagUpdateDone,
};

// Three little-endian 32-bit numbers: unpacked size, packed size and CRC-32 of the packed bytes.
constexpr size_t kChunkFrame = 12;
// A chunk is closed at this size even within a second.
constexpr size_t kChunkTarget = 1 << 20;

// Seven bits per byte, low bits first, with the high bit set on every byte but the last: 300 is
// written as 0xAC 0x02.
void put_varint(std::vector<uint8_t>& out, uint64_t v)
{
    while (v >= 0x80) {
        out.push_back(uint8_t(v | 0x80));
        v >>= 7;
    }
    out.push_back(uint8_t(v));
}

void put_u64(std::vector<uint8_t>& out, uint64_t v)
{
    for (int i = 0; i < 8; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

void put_double(std::vector<uint8_t>& out, double d)
{
    put_u64(out, double_bits(d));
}

void put_u32(uint8_t* out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out[i] = uint8_t(v >> (8 * i));
}

uint32_t get_u32(const uint8_t* in)
{
    return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

void put_text(std::vector<uint8_t>& out, const std::string& text)
{
    put_varint(out, text.size());
    out.insert(out.end(), text.begin(), text.end());
}

// Reads the fields of one chunk, every read checked against its end.
class Fields {
public:
    // `at` lets the reader resume decoding partway through a chunk that is already unpacked.
    Fields(const std::vector<uint8_t>& raw, const std::string& where, size_t at = 0)
        : raw_(raw), where_(where), at_(at)
    {
    }
    bool done() const { return at_ >= raw_.size(); }
    size_t at() const { return at_; }

    uint8_t byte()
    {
        need(1);
        return raw_[at_++];
    }
    // Each 7-bit group is ORed in at its shift. Ten bytes cover 64 bits; if the tenth byte still
    // has its continuation bit set, the read fails.
    uint64_t varint(uint64_t max)
    {
        uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            const uint8_t b = byte();
            v |= uint64_t(b & 0x7F) << shift;
            if (!(b & 0x80)) {
                if (v > max) fail("a number out of range (" + std::to_string(v) + ")");
                return v;
            }
        }
        fail("a number longer than 64 bits");
    }
    uint32_t u32() { return uint32_t(varint(UINT32_MAX)); }
    uint64_t u64()
    {
        need(8);
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v |= uint64_t(raw_[at_ + i]) << (8 * i);
        at_ += 8;
        return v;
    }
    double number()
    {
        const uint64_t bits = u64();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    std::string text(uint64_t max)
    {
        const size_t size = size_t(varint(max));
        need(size);
        std::string s(reinterpret_cast<const char*>(raw_.data() + at_), size);
        at_ += size;
        return s;
    }
    [[noreturn]] void fail(const std::string& what) const
    {
        throw TapeError(where_ + " at byte " + std::to_string(at_) + ": " + what);
    }

private:
    // at_ never passes raw_.size(), so the subtraction cannot wrap.
    void need(size_t n)
    {
        if (raw_.size() - at_ < n) fail("a record cut short");
    }

    const std::vector<uint8_t>& raw_;
    std::string where_;
    size_t at_ = 0;
};

}  // namespace

std::vector<uint8_t> tape_chunk(const std::vector<uint8_t>& raw)
{
    // Compression level 6. The output is sized to the library's worst case for this input, after
    // room for the frame.
    libdeflate_compressor* c = libdeflate_alloc_compressor(6);
    if (!c) throw std::bad_alloc();
    std::vector<uint8_t> out(kChunkFrame + libdeflate_deflate_compress_bound(c, raw.size()));
    const size_t packed = libdeflate_deflate_compress(c, raw.data(), raw.size(), out.data() + kChunkFrame,
                                                      out.size() - kChunkFrame);
    libdeflate_free_compressor(c);
    // A zero result means the packed data did not fit in the output buffer.
    if (packed == 0) throw std::runtime_error("a tape chunk could not be packed");
    out.resize(kChunkFrame + packed);
    // The frame can only be filled once the packed size is known; the CRC covers the packed bytes,
    // so a reader can check them before it unpacks.
    put_u32(out.data(), uint32_t(raw.size()));
    put_u32(out.data() + 4, uint32_t(packed));
    put_u32(out.data() + 8, uint32_t(libdeflate_crc32(0, out.data() + kChunkFrame, packed)));
    return out;
}

// --- Writing ----------------------------------------------------------------

TapeWriter::TapeWriter(const std::string& path, const PanelConfig& panel) : path_(path)
{
    // The head is written to a temporary file and only then renamed to `path`. The descriptor
    // stays open across the rename, and later chunks are appended to the same file at its final
    // name.
    PendingFile file(path, "the flight tape");
    fd_ = file.take_descriptor();
    std::vector<uint8_t> head;
    put_text(head, panel.path);
    put_text(head, panel.text);
    std::vector<uint8_t> bytes(kTapeMagic, kTapeMagic + sizeof kTapeMagic);
    const std::vector<uint8_t> chunk = tape_chunk(head);
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    if (!write_all(fd_, bytes.data(), bytes.size())) {
        const std::string why = std::strerror(errno);
        ::close(fd_);
        throw std::runtime_error(path + ": cannot write the flight tape (" + why + ")");
    }
    written_ = bytes.size();
    // In place from now on: a crash leaves the tape at its name.
    try {
        file.commit();
    } catch (...) {
        ::close(fd_);
        throw;
    }
    flushed_at_ = std::chrono::steady_clock::now();
}

TapeWriter::~TapeWriter()
{
    try {
        finish();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
}

// The field order per kind must match peek(): a gauge call's tag is its kind, then the gauge, then
// the position, hold time or flags as that kind carries them.
void TapeWriter::put(const TapeRecord& r)
{
    std::vector<uint8_t>& out = pending_;
    switch (r.kind) {
        case TapeRecord::gauge_call:
            out.push_back(uint8_t(r.call.kind));
            put_varint(out, r.call.gauge);
            if (r.call.kind == GaugeCall::press || r.call.kind == GaugeCall::move) {
                put_double(out, r.call.x);
                put_double(out, r.call.y);
            }
            if (r.call.kind == GaugeCall::hold) put_double(out, r.call.x);
            if (r.call.kind == GaugeCall::press || r.call.kind == GaugeCall::tooltip)
                put_varint(out, r.call.flags_or_area);
            break;
        case TapeRecord::token:
            out.push_back(kTagToken);
            put_varint(out, r.code);
            put_varint(out, r.bits);
            break;
        case TapeRecord::key_event:
            out.push_back(kTagKeyEvent);
            put_varint(out, r.code);
            put_varint(out, r.value);
            break;
        case TapeRecord::time_passed:
            out.push_back(kTagTime);
            put_double(out, r.seconds);
            break;
        case TapeRecord::failure:
            out.push_back(r.on ? kTagFail : kTagRepair);
            put_varint(out, r.code);
            break;
        case TapeRecord::window:
            out.push_back(r.on ? kTagWindowOpen : kTagWindowClosed);
            put_varint(out, r.code);
            break;
        case TapeRecord::update_done:
            out.push_back(kTagUpdateDone);
            break;
    }
}

void TapeWriter::gauge_call(const GaugeCall& call)
{
    TapeRecord r;
    r.kind = TapeRecord::gauge_call;
    r.call = call;
    put(r);
}

void TapeWriter::looked_up(uint32_t token, uint64_t bits)
{
    // A new token starts from 0, so its first value is XORed with 0 and written whole. Later
    // values are written only when they change.
    auto [it, added] = last_bits_.try_emplace(token, 0);
    if (!added && it->second == bits) return;
    // A tape keeps what the gauges read; a module that reads thousands of
    // tokens would make a tape no reader takes, so the rest are left out.
    if (added && last_bits_.size() > limits::kMaxTapeTokens) {
        last_bits_.erase(it);
        return;
    }
    put_coded(TapeRecord::token, token, bits ^ it->second);
    it->second = bits;
}

void TapeWriter::key_event(uint32_t id, uint32_t value)
{
    put_coded(TapeRecord::key_event, id, value);
}

void TapeWriter::time_passed(double seconds)
{
    host_seconds_ += seconds;
    TapeRecord r;
    r.kind = TapeRecord::time_passed;
    r.seconds = seconds;
    put(r);
}

void TapeWriter::failure(uint32_t key, bool failed)
{
    put_coded(TapeRecord::failure, key, failed);
}

void TapeWriter::window(uint32_t ident, bool visible)
{
    put_coded(TapeRecord::window, ident, visible);
}

// A record of a code and a number: a token's bits, a key event's value, a
// failure's or window's state.
void TapeWriter::put_coded(TapeRecord::Kind kind, uint32_t code, uint64_t number)
{
    // Every field gets the number, and put() writes only the field its kind uses.
    TapeRecord r;
    r.kind = kind;
    r.code = code;
    r.bits = number;
    r.value = uint32_t(number);
    r.on = number != 0;
    put(r);
}

void TapeWriter::update_done()
{
    // A default TapeRecord has kind update_done.
    put(TapeRecord{});
    ++updates_;
    // A chunk per second of host time, so that a run's tape comes out the
    // same however fast it ran; per second of the clock too (idle()).
    if (host_seconds_ >= 1 - 1e-9)
        flush();
    else
        idle();
}

void TapeWriter::idle()
{
    if (pending_.empty()) return;
    if (pending_.size() >= kChunkTarget ||
        std::chrono::steady_clock::now() - flushed_at_ >= std::chrono::seconds(1))
        flush();
}

void TapeWriter::flush()
{
    // The clock and the host-time count restart even when nothing is pending, so the next chunk
    // covers a fresh second.
    flushed_at_ = std::chrono::steady_clock::now();
    host_seconds_ = 0;
    if (pending_.empty() || fd_ < 0) return;
    const std::vector<uint8_t> chunk = tape_chunk(pending_);
    pending_.clear();
    // Whole chunks only are ever appended, so a tape stopped at the size limit still reads to its
    // end. error_ then keeps every later chunk off the file.
    if (written_ + chunk.size() > limits::kMaxTapeFileBytes && error_.empty()) {
        // What is on the tape stays a whole tape; the rest of the flight is
        // not recorded.
        error_ = path_ + ": the flight tape reached " + std::to_string(limits::kMaxTapeFileBytes >> 20) +
                 " MB; the rest of the flight was not recorded";
        std::fprintf(stderr, "%s\n", error_.c_str());
    }
    if (!error_.empty()) return;
    if (write_all(fd_, chunk.data(), chunk.size()))
        written_ += chunk.size();
    else
        error_ = path_ + ": cannot write the flight tape (" + std::strerror(errno) + ")";
}

void TapeWriter::finish()
{
    if (fd_ < 0) return;
    flush();
    // fd_ becomes -1 first, so a second finish(), including the one from the destructor, returns
    // at once.
    if (::close(std::exchange(fd_, -1)) != 0 && error_.empty())
        error_ = path_ + ": cannot write the flight tape (" + std::strerror(errno) + ")";
    if (!error_.empty()) throw std::runtime_error(error_);
}

// --- Reading ----------------------------------------------------------------

TapeReader::TapeReader(const std::string& path) : name_(path)
{
    // Only regular files are accepted, which rules out directories and pipes.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw TapeError(path + ": cannot read the flight tape (" + std::strerror(errno) + ")");
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd_);
        throw TapeError(path + ": cannot read the flight tape (not a regular file)");
    }
    try {
        read_head();
    } catch (...) {
        ::close(fd_);
        throw;
    }
}

TapeReader::TapeReader(std::vector<uint8_t> bytes, const std::string& name)
    : name_(name), bytes_(std::move(bytes))
{
    read_head();
}

TapeReader::~TapeReader()
{
    if (fd_ >= 0) ::close(fd_);
}

bool TapeReader::read_bytes(void* into, size_t size)
{
    if (size == 0) return true;
    if (fd_ < 0) {
        // A short read moves the offset to the end, so read_chunk sees that bytes were consumed
        // (torn) and every later read fails.
        if (bytes_.size() - offset_ < size) {
            offset_ = bytes_.size();
            return false;
        }
        std::memcpy(into, bytes_.data() + offset_, size);
        offset_ += size;
        return true;
    }
    size_t done = 0;
    while (done < size) {
        // EINTR is retried; a return of 0 is the end of the file.
        const ssize_t n = ::read(fd_, static_cast<uint8_t*>(into) + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw TapeError(name_ + ": cannot read the flight tape (" + std::strerror(errno) + ")");
        if (n == 0) break;
        done += size_t(n);
    }
    offset_ += done;
    return done == size;
}

std::optional<std::vector<uint8_t>> TapeReader::read_chunk()
{
    const size_t start = offset_;
    uint8_t frame[kChunkFrame];
    const std::string chunk =
        "chunk " + std::to_string(chunks_ + 1) + " (byte " + std::to_string(start) + ")";
    // Nothing read at all is a clean end. A partial frame is a torn chunk.
    if (!read_bytes(frame, kChunkFrame)) {
        if (offset_ != start) torn_ = "the tape ends in a torn " + chunk;
        return std::nullopt;
    }
    const uint32_t raw_size = get_u32(frame), packed_size = get_u32(frame + 4), crc = get_u32(frame + 8);
    // The sizes are checked before anything is allocated. For raw 1000, packed must be 1 to 1189
    // (1000 + 125 + 64).
    if (raw_size > limits::kMaxTapeChunkBytes)
        throw TapeError(name_ + ": " + chunk + " claims " + std::to_string(raw_size) + " bytes (at most " +
                        std::to_string(limits::kMaxTapeChunkBytes) + ")");
    // Deflate never packs below about 1/1032 of the size, nor grows it by much.
    if (packed_size > raw_size + raw_size / 8 + 64 || uint64_t(packed_size) * 1100 < raw_size)
        throw TapeError(name_ + ": " + chunk + " claims " + std::to_string(packed_size) +
                        " packed bytes for " + std::to_string(raw_size) + "; that is no tape chunk");
    std::vector<uint8_t> packed(packed_size);
    if (!read_bytes(packed.data(), packed.size())) {
        torn_ = "the tape ends in a torn " + chunk;
        return std::nullopt;
    }
    // A bad checksum ends the tape as damaged, like a torn chunk, instead of throwing.
    if (libdeflate_crc32(0, packed.data(), packed.size()) != crc) {
        torn_ = "the tape's " + chunk + " is damaged (its check sum does not match)";
        return std::nullopt;
    }
    std::vector<uint8_t> raw(raw_size);
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    if (!d) throw std::bad_alloc();
    // With no actual-size output, the call succeeds only if the data fills `raw` exactly.
    const libdeflate_result result =
        libdeflate_deflate_decompress(d, packed.data(), packed.size(), raw.data(), raw.size(), nullptr);
    libdeflate_free_decompressor(d);
    if (result != LIBDEFLATE_SUCCESS) throw TapeError(name_ + ": " + chunk + " does not unpack to its size");
    ++chunks_;
    return raw;
}

void TapeReader::read_head()
{
    char magic[sizeof kTapeMagic];
    // The magic is checked first, so any other file fails before any chunk is read.
    if (!read_bytes(magic, sizeof magic) || std::memcmp(magic, kTapeMagic, sizeof magic) != 0)
        throw TapeError(name_ + ": not a flight tape (it does not start with ORVTAPE1)");
    auto head = read_chunk();
    if (!head) throw TapeError(name_ + ": " + (torn_.empty() ? "the tape has no panel" : torn_));
    Fields f(*head, name_ + ": the tape's panel");
    panel_path_ = f.text(limits::kMaxPanelFileBytes);
    panel_text_ = f.text(limits::kMaxPanelFileBytes);
    // The panel chunk must hold the two strings and nothing more.
    if (!f.done()) f.fail("bytes after the panel");
}

const TapeRecord* TapeReader::peek()
{
    // A record already decoded is returned again without reading further.
    if (peeked_) return &*peeked_;
    // The loop skips chunks that unpack to nothing. Once a chunk read has failed or run out,
    // ended_ stops further reads.
    while (chunk_at_ >= chunk_.size()) {
        if (ended_) return nullptr;
        auto raw = read_chunk();
        if (!raw) {
            ended_ = true;
            return nullptr;
        }
        chunk_ = std::move(*raw);
        chunk_at_ = 0;
    }
    // chunks_ was already counted by read_chunk, so it names the chunk being decoded.
    Fields f(chunk_, name_ + ": chunk " + std::to_string(chunks_), chunk_at_);
    TapeRecord r;
    const uint8_t tag = f.byte();
    // Any tag from update through tooltip is a gauge call kind.
    if (tag >= GaugeCall::update && tag <= GaugeCall::tooltip) {
        r.kind = TapeRecord::gauge_call;
        r.call.kind = GaugeCall::Kind(tag);
        r.call.gauge = uint32_t(f.varint(limits::kMaxGaugesPerPanel));
        if (tag == GaugeCall::press || tag == GaugeCall::move) {
            r.call.x = f.number();
            r.call.y = f.number();
            // Gauge units: a gauge is at most a few thousand wide.
            if (!(std::fabs(r.call.x) <= 1e6 && std::fabs(r.call.y) <= 1e6))
                f.fail("a mouse position out of range");
        }
        if (tag == GaugeCall::hold) {
            r.call.x = f.number();
            if (!(r.call.x > 0 && r.call.x <= limits::kMaxTapeStepSeconds))
                f.fail("a button held for " + std::to_string(r.call.x) + " s");
        }
        if (tag == GaugeCall::press || tag == GaugeCall::tooltip) r.call.flags_or_area = f.u32();
    } else if (tag == kTagToken) {
        r.kind = TapeRecord::token;
        r.code = f.u32();
        const uint64_t change = f.varint(UINT64_MAX);
        auto [it, added] = last_bits_.try_emplace(r.code, 0);
        // Same limit as the writer. A reader that gets more tokens than the writer could write has
        // a file that is no such tape.
        if (added && last_bits_.size() > limits::kMaxTapeTokens) {
            last_bits_.erase(it);
            f.fail("more than " + std::to_string(limits::kMaxTapeTokens) + " tokens");
        }
        // Undoes the writer's XOR against the last value, so `bits` is the whole value.
        it->second ^= change;
        r.bits = it->second;
    } else if (tag == kTagKeyEvent) {
        r.kind = TapeRecord::key_event;
        r.code = f.u32();
        r.value = f.u32();
    } else if (tag == kTagTime) {
        r.kind = TapeRecord::time_passed;
        r.seconds = f.number();
        if (!(r.seconds >= 0 && r.seconds <= limits::kMaxTapeStepSeconds))
            f.fail("a time step of " + std::to_string(r.seconds) + " s");
    } else if (tag == kTagFail || tag == kTagRepair) {
        r.kind = TapeRecord::failure;
        r.code = f.u32();
        r.on = tag == kTagFail;
    } else if (tag == kTagWindowOpen || tag == kTagWindowClosed) {
        r.kind = TapeRecord::window;
        r.code = f.u32();
        r.on = tag == kTagWindowOpen;
    } else if (tag == kTagUpdateDone) {
        r.kind = TapeRecord::update_done;
    } else {
        f.fail("an unknown record (tag " + std::to_string(tag) + ")");
    }
    // The position moves only after a whole record has been decoded.
    chunk_at_ = f.at();
    peeked_ = r;
    return &*peeked_;
}

std::optional<TapeRecord> TapeReader::next()
{
    if (!peek()) return std::nullopt;
    // Clearing peeked_ makes the next peek() decode the following record.
    return std::exchange(peeked_, std::nullopt);
}

}  // namespace gaugehost
