// A live feed: the panel of a running simulator's aircraft, fed by the
// native FDM packets it sends (see native_fdm.h). Receive-only: the
// panel's controls change nothing in the simulator; its switches, knobs and
// settings stay the panel's own, and what the packet does not carry comes
// from the host's own models.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "host/model/flight_dynamics.h"

namespace gaugehost::dynamics {

class FgNetFeed : public FlightDynamics {
public:
    // A feed silent for this long is lost; the gauges hold their values.
    static constexpr double kLostSeconds = 1.0;

    // Listens for packets on address:port (127.0.0.1 unless the user names
    // another address; the port then receives from that network). Any
    // sender that reaches the port is taken, unless `sender` names the one
    // address to take packets from (others are counted as ignored). Tank
    // capacities are our aircraft's. Throws std::runtime_error when the
    // port cannot be bound.
    FgNetFeed(const std::string& address, int port, const std::string& sender = {});
    ~FgNetFeed() override;

    std::string name() const override { return "fgnet"; }
    void advance(double seconds, const Controls& controls, const FlightTargets* scripted) override;
    const FlightState& state() const override { return state_; }
    // The simulator owns its fuel and its engine.
    void set_fuel(Tank, double) override {}
    void preset_running(const Controls&) override {}
    bool live() const override { return true; }
    Status status() const override;

    int port() const { return port_; }

    // Takes every datagram waiting now; returns how many were good.
    int receive();

private:
    using Clock = std::chrono::steady_clock;
    int socket_ = -1;
    int port_ = 0;
    std::optional<uint32_t> sender_;  // network order
    FlightState state_;
    uint64_t packets_ = 0;
    uint64_t ignored_ = 0;
    bool any_ = false;
    Clock::time_point last_packet_{};
    Clock::time_point rate_since_{};
    uint64_t rate_packets_ = 0;
    double packets_per_second_ = 0;
};

// Parses "[ADDRESS:]PORT[,from=SENDER]" of --fdm fgnet:...; throws
// std::invalid_argument. Without ",from=" the sender is empty.
void parse_feed_address(const std::string& text, std::string& address, int& port, std::string& sender);
void parse_feed_address(const std::string& text, std::string& address, int& port);

}  // namespace gaugehost::dynamics
