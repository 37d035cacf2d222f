// The "native FDM" packet a running simulator sends of its flight state
// (FlightGear with --native-fdm, JSBSim with an output of type FLIGHTGEAR):
// one UDP datagram per frame, 408 bytes, version 24, every field big-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "host/model/flight_dynamics.h"

namespace gaugehost::dynamics {

constexpr size_t kNativeFdmSize = 408;
constexpr uint32_t kNativeFdmVersion = 24;

// The fields the panel uses, in the packet's units.
struct NativeFdm {
    double altitude_m = 0;  // above sea level
    float phi_rad = 0, theta_rad = 0, psi_rad = 0;
    float psidot_rad_s = 0;
    float vcas_kt = 0;
    float climb_fps = 0;
    float v_body_u_fps = 0;
    float a_y_pilot_fps2 = 0;  // sideways acceleration at the pilot, right positive
    uint32_t engine_count = 0;
    uint32_t engine_state = 0;  // engine 0: 0 off, 1 cranking, 2 running
    float rpm = 0, manifold_inhg = 0, oil_temp_f = 0, oil_px_psi = 0;
    uint32_t tank_count = 0;
    std::array<float, 4> fuel_quantity{};  // what the sender counts: JSBSim sends pounds
    uint32_t wheel_count = 0;
    std::array<uint32_t, 3> wow{};
    std::array<float, 3> gear_pos{};  // 0 up to 1 down, in the aircraft's order of contacts
    float left_flap = 0;              // 0 up to 1 down
};

// The packet lists the wheels in the order the sending aircraft lists its
// contacts, which ours does as left main, right main, tail wheel
// (fdm/jsbsim/aircraft/Orvane/Orvane.xml).
inline constexpr std::array<GearLeg, 3> kPacketGearLegs = {GearLeg::left, GearLeg::right, GearLeg::tail};

// Reads one datagram. nullopt, with the reason in `why`, for a datagram of
// another size or version, or with fields that are not numbers.
std::optional<NativeFdm> decode_native_fdm(std::span<const uint8_t> datagram, std::string* why = nullptr);

// The packet in the host's terms. It carries no outside air temperature,
// static pressure, Mach number or true airspeed: those come from the
// standard atmosphere at the packet's altitude. Tanks as JSBSim numbers
// them for our aircraft (left, right, reserve, auxiliary; the reserve
// counts with the left tank), pounds at `fuel_density` pounds per gallon.
// Values beyond what an aircraft can show are clamped.
void apply_native_fdm(const NativeFdm& packet, double fuel_density, FlightState& state);

}  // namespace gaugehost::dynamics
