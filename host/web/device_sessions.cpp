/*
 * Keeps the paired devices, the one open pairing and the wrong-try counts of each address, each
 * public method doing its work under one mutex. open_pairing makes a token and a six-digit code.
 * pair checks a shown secret against either, counts wrong tries per address and against the
 * pairing, and on success withdraws the pairing and adds a device with its own session secret.
 * use, valid, revoke and set_role then find that device by session or id. An expired pairing is
 * dropped only when pairing or pair looks at it.
 */
#include "device_sessions.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "host/base/limits.h"

namespace gaugehost::web {

namespace {

// Equal without telling by its time how much of it was.
bool same_secret(const std::string& a, const std::string& b)
{
    // An empty secret matches nothing, not even another empty one; otherwise every byte is XORed
    // into differ, so the time depends on the length alone.
    if (a.size() != b.size() || a.empty()) return false;
    unsigned char differ = 0;
    for (size_t i = 0; i < a.size(); ++i) differ |= static_cast<unsigned char>(a[i] ^ b[i]);
    return differ == 0;
}

// What a device calls itself, as the desktop lists it: printable ASCII,
// bounded.
std::string clean_name(const std::string& name)
{
    std::string out;
    for (char c : name) {
        // The bound counts kept characters only, so skipped control bytes do not use it up.
        if (out.size() >= limits::kMaxDeviceName) break;
        if (c >= 0x20 && c < 0x7F) out += c;
    }
    // For a name of spaces only, find_first_not_of gives npos and the whole string goes, and the
    // next line also works on the empty string.
    out.erase(0, out.find_first_not_of(' '));
    out.erase(out.find_last_not_of(' ') + 1);
    return out.empty() ? "device" : out;
}

}  // namespace

std::string random_hex(size_t bytes)
{
    std::string raw(bytes, '\0');
    // getrandom may fill fewer bytes than asked, so this loops until all are filled; an
    // interrupted call is retried, and any other failure or zero bytes throws.
    for (size_t got = 0; got < bytes;) {
        ssize_t n = ::getrandom(raw.data() + got, bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("no random bytes from the system");
        got += size_t(n);
    }
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : raw) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

const char* role_name(Role role)
{
    return role == Role::pilot ? "pilot" : "viewer";
}

std::optional<Role> role_named(const std::string& name)
{
    if (name == "viewer") return Role::viewer;
    if (name == "pilot") return Role::pilot;
    return std::nullopt;
}

Pairing DeviceSessions::open_pairing(Role role, double now)
{
    std::lock_guard lock(mutex_);
    Pairing p;
    p.token = random_hex(16);
    // Six digits, uniform: 32 random bits reduced only below a multiple of
    // a million.
    uint32_t n;
    // 4294000000 is 4294 times a million and below 2^32, so each remainder has equally many
    // accepted values; about 0.02% of draws are rejected.
    do {
        n = uint32_t(std::stoul(random_hex(4), nullptr, 16));
    } while (n >= 4294000000u);
    std::string digits = std::to_string(n % 1000000);
    // Pads on the left, for example a remainder of 4217 becomes "004217".
    p.code = std::string(6 - digits.size(), '0') + digits;
    p.role = role;
    p.expires = now + limits::kPairingSeconds;
    pairing_ = p;
    // Each new pairing starts its own count of wrong tries in all.
    wrong_in_all_ = 0;
    return p;
}

void DeviceSessions::close_pairing()
{
    std::lock_guard lock(mutex_);
    pairing_.reset();
}

std::optional<Pairing> DeviceSessions::pairing(double now)
{
    std::lock_guard lock(mutex_);
    if (pairing_ && now >= pairing_->expires) pairing_.reset();
    return pairing_;
}

DeviceSessions::Tries& DeviceSessions::tries_of(const std::string& address)
{
    for (Tries& t : tries_)
        if (t.address == address) return t;
    if (tries_.size() >= limits::kMaxTrackedAddresses) {
        // Forget an address that is neither locked nor recently wrong, else
        // the one whose lock ends first.
        auto forgettable =
            std::min_element(tries_.begin(), tries_.end(), [&](const Tries& a, const Tries& b) {
                // The key is the later of the lock's end and a minute after the last wrong try: an
                // unlocked address that was never wrong has key 0 and is forgotten first.
                double ka = std::max(a.locked_until, a.wrong.empty() ? 0 : a.wrong.back() + 60);
                double kb = std::max(b.locked_until, b.wrong.empty() ? 0 : b.wrong.back() + 60);
                return ka < kb;
            });
        *forgettable = Tries{address, {}, 0};
        return *forgettable;
    }
    tries_.push_back(Tries{address, {}, 0});
    return tries_.back();
}

PairAnswer DeviceSessions::pair(const std::string& secret, const std::string& address,
                                const std::string& name, double now)
{
    std::lock_guard lock(mutex_);
    Tries& tries = tries_of(address);
    // A locked address is refused before its secret is compared, and this refusal adds nothing to
    // its count.
    if (now < tries.locked_until)
        return {429, {}, "too many wrong pairing codes from this address: try again later", std::nullopt};
    if (pairing_ && now >= pairing_->expires) pairing_.reset();
    const bool right =
        pairing_ && (same_secret(secret, pairing_->token) || same_secret(secret, pairing_->code));
    if (!right) {
        // Keeps only the last minute's wrong tries, then adds this one.
        std::erase_if(tries.wrong, [&](double t) { return t <= now - 60; });
        tries.wrong.push_back(now);
        if (int(tries.wrong.size()) >= limits::kPairingTriesPerMinute) {
            tries.locked_until = now + limits::kPairingLockoutSeconds;
            tries.wrong.clear();
        }
        // Only tries against an open pairing count towards withdrawing it.
        if (pairing_ && ++wrong_in_all_ >= limits::kPairingTriesInAll) pairing_.reset();
        // The message is chosen after the reset above, so the try that withdraws the pairing
        // already reads "no pairing is open".
        return {403,
                {},
                pairing_ ? "wrong pairing code" : "no pairing is open: open one on the desktop's page",
                std::nullopt};
    }
    // One device per pairing.
    const Role role = pairing_->role;
    // Withdrawn before the device is added, so the same token or code cannot pair a second device.
    pairing_.reset();
    // When full, the device seen longest ago gives up its place.
    if (entries_.size() >= limits::kMaxDevices) {
        auto idle = std::min_element(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
            return a.device.last_seen < b.device.last_seen;
        });
        entries_.erase(idle);
    }
    Entry e;
    e.device.id = next_id_++;
    e.device.name = clean_name(name);
    e.device.role = role;
    e.device.address = address;
    e.device.paired_at = now;
    e.device.last_seen = now;
    e.session = random_hex(32);
    entries_.push_back(e);
    return {200, e.session, "paired", e.device};
}

std::optional<Device> DeviceSessions::use(const std::string& session, double now)
{
    std::lock_guard lock(mutex_);
    for (Entry& e : entries_) {
        if (same_secret(session, e.session)) {
            e.device.last_seen = now;
            return e.device;
        }
    }
    return std::nullopt;
}

bool DeviceSessions::valid(const std::string& session)
{
    std::lock_guard lock(mutex_);
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const Entry& e) { return same_secret(session, e.session); });
}

bool DeviceSessions::revoke(uint64_t id)
{
    std::lock_guard lock(mutex_);
    // std::erase_if returns how many entries it removed, so this is false for an unknown id.
    return std::erase_if(entries_, [&](const Entry& e) { return e.device.id == id; }) > 0;
}

bool DeviceSessions::set_role(uint64_t id, Role role)
{
    std::lock_guard lock(mutex_);
    for (Entry& e : entries_) {
        if (e.device.id == id) {
            e.device.role = role;
            return true;
        }
    }
    return false;
}

std::vector<Device> DeviceSessions::devices()
{
    std::lock_guard lock(mutex_);
    std::vector<Device> out;
    for (const Entry& e : entries_) out.push_back(e.device);
    return out;
}

std::vector<Lockout> DeviceSessions::lockouts(double now)
{
    std::lock_guard lock(mutex_);
    std::vector<Lockout> out;
    for (const Tries& t : tries_)
        if (now < t.locked_until) out.push_back({t.address, t.locked_until - now});
    return out;
}

}  // namespace gaugehost::web
