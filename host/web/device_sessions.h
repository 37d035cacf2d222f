// Devices on the network: who may use the panel when `serve` listens on an
// address other machines can reach. The desktop (the same machine) opens a
// pairing: a one-time token for a link or QR code, and a six-digit code to
// type. A device that shows either gets a session, a secret kept in an
// HttpOnly cookie, and a role: a viewer sees the panel, a pilot may also
// click and fly. The desktop lists the devices and may change a role or
// revoke a device at once.
//
// Guessing is bounded: wrong tries from one address are counted, a few a
// minute, then the address is refused for a while; a pairing that has seen
// too many wrong tries in all is withdrawn. Secrets come from the system's
// random source and are compared in constant time. Everything here is
// bounded (host/base/limits.h). Times are seconds on any steady clock the
// caller passes in, so that tests can move them.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace gaugehost::web {

enum class Role { viewer, pilot };
const char* role_name(Role role);
std::optional<Role> role_named(const std::string& name);

struct Device {
    uint64_t id = 0;
    std::string name;
    Role role = Role::viewer;
    std::string address;  // where it paired from
    double paired_at = 0;
    double last_seen = 0;
};

struct Pairing {
    std::string token;  // for the link: /pair?token=TOKEN
    std::string code;   // six digits, to type
    Role role = Role::viewer;
    double expires = 0;
};

// An address refused for wrong tries, and for how long still.
struct Lockout {
    std::string address;
    double seconds_left = 0;
};

struct PairAnswer {
    int status = 200;     // 200 paired; 403 wrong or no pairing; 429 locked out
    std::string session;  // the cookie's value when paired
    std::string message;
    std::optional<Device> device;
};

class DeviceSessions {
public:
    // Opens a pairing for a new device of `role`; one at a time: an earlier
    // one is withdrawn.
    Pairing open_pairing(Role role, double now);
    void close_pairing();
    std::optional<Pairing> pairing(double now);

    // A device shows a token or code from `address`.
    PairAnswer pair(const std::string& secret, const std::string& address, const std::string& name,
                    double now);

    // The device of a session, its last activity set to `now`; none for an
    // unknown or revoked session.
    std::optional<Device> use(const std::string& session, double now);
    // Whether the session still belongs to a device (no activity recorded).
    bool valid(const std::string& session);

    bool revoke(uint64_t id);
    bool set_role(uint64_t id, Role role);
    std::vector<Device> devices();
    std::vector<Lockout> lockouts(double now);

private:
    struct Entry {
        Device device;
        std::string session;
    };
    struct Tries {
        std::string address;
        std::vector<double> wrong;  // times of the last minute's wrong tries
        double locked_until = 0;
    };
    Tries& tries_of(const std::string& address);

    std::mutex mutex_;
    std::optional<Pairing> pairing_;
    int wrong_in_all_ = 0;
    std::vector<Entry> entries_;
    std::vector<Tries> tries_;
    uint64_t next_id_ = 1;
};

// `bytes` random bytes from the system's random source, as hex.
std::string random_hex(size_t bytes);

}  // namespace gaugehost::web
