/*
 * Receives native FDM datagrams on a nonblocking UDP socket and folds each good one into the
 * FlightState the panel reads. The constructor checks the sender, sets tank capacities from the
 * local table and binds the socket. advance only drains the socket through receive and ignores the
 * controls, so the state moves only when packets arrive. receive keeps the counters and a rate
 * recomputed about once a second, which status reports with a waiting or lost message.
 * parse_feed_address reads the --fdm feed text.
 */
#include "fgnet_feed.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "host/base/numbers.h"
#include "native_fdm.h"

namespace gaugehost::dynamics {

namespace {

// Our aircraft's tanks, gallons: the left wing with its reserve, the right
// wing, the auxiliary tank; fuel at JSBSim's density.
constexpr double kTankGallons[kTankCount] = {80, 60, 30};
// Handed to apply_native_fdm with every good packet.
constexpr double kFuelPoundsPerGallon = 6.02;

}  // namespace

void parse_feed_address(const std::string& text, std::string& address, int& port)
{
    // The three-argument form discards the sender, but a named one is still checked.
    std::string sender;
    parse_feed_address(text, address, port, sender);
}

void parse_feed_address(const std::string& whole, std::string& address, int& port, std::string& sender)
{
    std::string text = whole;
    sender.clear();
    if (const size_t comma = whole.find(','); comma != std::string::npos) {
        text = whole.substr(0, comma);
        const std::string option = whole.substr(comma + 1);
        if (option.rfind("from=", 0) != 0)
            throw std::invalid_argument("'" + option + "': the feed takes only from=SENDER");
        sender = option.substr(5);
        in_addr ignored{};
        if (inet_pton(AF_INET, sender.c_str(), &ignored) != 1)
            throw std::invalid_argument("'" + sender + "' is not the IPv4 address of a sender");
    }
    address = "127.0.0.1";
    std::string port_text = text;
    // With the last colon, ":5500" leaves an empty address, which inet_pton rejects.
    const size_t colon = text.rfind(':');
    if (colon != std::string::npos) {
        address = text.substr(0, colon);
        port_text = text.substr(colon + 1);
        in_addr ignored{};
        if (inet_pton(AF_INET, address.c_str(), &ignored) != 1)
            throw std::invalid_argument("'" + address + "' is not an IPv4 address to receive on");
    }
    // The range excludes port 0, so this parser never asks for a system-chosen port.
    auto p = parse_integer(port_text, 1, 65535);
    if (!p) throw std::invalid_argument("'" + port_text + "' is not a port from 1 to 65535");
    port = int(*p);
}

FgNetFeed::FgNetFeed(const std::string& address, int port, const std::string& sender)
{
    if (!sender.empty()) {
        in_addr from{};
        if (inet_pton(AF_INET, sender.c_str(), &from) != 1)
            throw std::runtime_error("'" + sender + "' is not an IPv4 address");
        // Kept in network order, as s_addr, so receive compares it with recvfrom's address
        // directly.
        sender_ = from.s_addr;
    }
    for (int i = 0; i < kTankCount; ++i) state_.tank_capacity[i] = kTankGallons[i];
    // Nonblocking, so recvfrom fails once the queue is empty and ends receive's loop.
    socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socket_ < 0) throw std::runtime_error("cannot open a socket for the feed");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    if (inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1) {
        // A throwing constructor runs no destructor, so the socket is closed here by hand.
        close(socket_);
        throw std::runtime_error("'" + address + "' is not an IPv4 address");
    }
    if (bind(socket_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        // errno is read before close, which may change it.
        const std::string why = std::strerror(errno);
        close(socket_);
        throw std::runtime_error("cannot receive the feed on " + address + ":" + std::to_string(port) + " (" +
                                 why + ")");
    }
    socklen_t length = sizeof a;
    // The bound port is read back; for a nonzero request it equals the one asked.
    getsockname(socket_, reinterpret_cast<sockaddr*>(&a), &length);
    port_ = ntohs(a.sin_port);
    rate_since_ = Clock::now();
}

FgNetFeed::~FgNetFeed()
{
    if (socket_ >= 0) close(socket_);
}

int FgNetFeed::receive()
{
    int good = 0;
    // A burst is taken whole; the latest good packet stands. The bound keeps
    // a flood from holding the panel.
    for (int i = 0; i < 4096; ++i) {
        uint8_t datagram[2048];
        sockaddr_in from{};
        socklen_t from_length = sizeof from;
        // With MSG_TRUNC the returned length is the datagram's full size, so an oversized datagram
        // shows as n greater than the buffer.
        ssize_t n = recvfrom(socket_, datagram, sizeof datagram, MSG_TRUNC,
                             reinterpret_cast<sockaddr*>(&from), &from_length);
        // Any failure, an empty queue included, ends the burst.
        if (n < 0) break;
        if (sender_ && (from.sin_family != AF_INET || from.sin_addr.s_addr != *sender_)) {
            ++ignored_;  // another sender than the one named
            continue;
        }
        auto packet = decode_native_fdm({datagram, size_t(std::min<ssize_t>(n, sizeof datagram))});
        // An oversized datagram is ignored even when its clipped prefix decodes.
        if (!packet || size_t(n) > sizeof datagram) {
            ++ignored_;
            continue;
        }
        // Each good packet overwrites the state, so the last of the burst stands.
        apply_native_fdm(*packet, kFuelPoundsPerGallon, state_);
        ++packets_;
        ++rate_packets_;
        ++good;
        any_ = true;
        last_packet_ = Clock::now();
    }
    const double window = std::chrono::duration<double>(Clock::now() - rate_since_).count();
    // The rate is recomputed only once a second has passed: 60 packets over 1.2 s gives 50 per
    // second, and the count restarts.
    if (window >= 1.0) {
        packets_per_second_ = rate_packets_ / window;
        rate_packets_ = 0;
        rate_since_ = Clock::now();
    }
    return good;
}

void FgNetFeed::advance(double, const Controls&, const FlightTargets*)
{
    // Elapsed time, controls and targets are unused; only the socket drives the state.
    receive();
}

FlightDynamics::Status FgNetFeed::status() const
{
    Status s;
    s.packets = packets_;
    s.ignored = ignored_;
    s.packets_per_second = packets_per_second_;
    // Before any packet the age is -1.
    s.last_packet_age = any_ ? std::chrono::duration<double>(Clock::now() - last_packet_).count() : -1;
    if (!any_) {
        s.ok = false;
        s.message = "waiting for the feed on port " + std::to_string(port_);
    } else if (s.last_packet_age > kLostSeconds) {
        s.ok = false;
        s.message =
            "feed lost: no packet for " + std::to_string(int(s.last_packet_age)) + " s; the gauges hold";
    }
    return s;
}

}  // namespace gaugehost::dynamics
