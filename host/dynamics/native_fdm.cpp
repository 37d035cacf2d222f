/*
 * Turns one native-FDM datagram into the host's flight state in two steps. decode_native_fdm
 * checks the size and version, reads the big-endian fields at fixed offsets into a NativeFdm, and
 * refuses a packet with a non-number among its scalar fields. apply_native_fdm then converts units
 * and clamps each value to a range an instrument can show. It also derives outside air, true
 * airspeed and Mach from the standard atmosphere at the packet's altitude, and folds four tanks
 * into the host's three, bounded by the capacities already in the state.
 */
#include "native_fdm.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/vocabulary.h"
#include "host/model/model_math.h"

namespace gaugehost::dynamics {

namespace {

using model::kPi;
// Standard gravity turns the pilot's sideways acceleration into g for the ball.
constexpr double kStandardGravity = 32.174;  // ft/s^2

// Byte offsets of the fields (after version and padding: doubles, then
// 4-byte fields).
enum : size_t {
    VERSION = 0,
    ALTITUDE = 24,
    PHI = 36,
    THETA = 40,
    PSI = 44,
    PSIDOT = 64,
    VCAS = 68,
    CLIMB_RATE = 72,
    V_BODY_U = 88,
    A_Y_PILOT = 104,
    NUM_ENGINES = 120,
    ENG_STATE = 124,
    RPM = 140,
    MP_OSI = 220,
    OIL_TEMP = 252,
    OIL_PX = 268,
    NUM_TANKS = 284,
    FUEL_QUANTITY = 288,
    NUM_WHEELS = 304,
    WOW = 308,
    GEAR_POS = 320,
    LEFT_FLAP = 376,
};

// Big-endian read: bytes 00 00 00 18 give 24. The span's operator[] checks no bounds, so
// decode_native_fdm checks the size before any read.
uint32_t u32(std::span<const uint8_t> d, size_t at)
{
    return uint32_t(d[at]) << 24 | uint32_t(d[at + 1]) << 16 | uint32_t(d[at + 2]) << 8 | uint32_t(d[at + 3]);
}

float f32(std::span<const uint8_t> d, size_t at)
{
    // The bits go through memcpy rather than a pointer cast, which keeps the reinterpretation
    // defined.
    uint32_t bits = u32(d, at);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

double f64(std::span<const uint8_t> d, size_t at)
{
    // The high word comes first, as in every field of the packet.
    uint64_t bits = uint64_t(u32(d, at)) << 32 | u32(d, at + 4);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// The standard atmosphere below 11 km: temperature (K) and the ratio of
// density to sea level's at a pressure altitude in feet.
double isa_kelvin(double feet)
{
    // A lapse of 6.5 K per km, written per foot: at 10,000 ft this gives 268.34 K, about -4.8 °C.
    return 288.15 - 0.0019812 * feet;
}

double isa_density_ratio(double feet)
{
    // At 10,000 ft: (268.34 / 288.15)^4.2559 is about 0.738.
    return std::pow(isa_kelvin(feet) / 288.15, 4.2559);
}

double clamp_finite(double v, double lo, double hi)
{
    // A NaN or infinity becomes 0 rather than a bound: clamp_finite(NaN, 0, 1) is 0,
    // clamp_finite(5, 0, 1) is 1.
    return std::isfinite(v) ? std::clamp(v, lo, hi) : 0.0;
}

}  // namespace

std::optional<NativeFdm> decode_native_fdm(std::span<const uint8_t> d, std::string* why)
{
    // `why` is filled only when the caller passed somewhere to put it.
    auto refuse = [&](const std::string& reason) -> std::optional<NativeFdm> {
        if (why) *why = reason;
        return std::nullopt;
    };
    if (d.size() != kNativeFdmSize)
        return refuse("a datagram of " + std::to_string(d.size()) + " bytes, not " +
                      std::to_string(kNativeFdmSize));
    if (u32(d, VERSION) != kNativeFdmVersion)
        return refuse("version " + std::to_string(u32(d, VERSION)) + ", not " +
                      std::to_string(kNativeFdmVersion));
    NativeFdm p;
    p.altitude_m = f64(d, ALTITUDE);
    p.phi_rad = f32(d, PHI);
    p.theta_rad = f32(d, THETA);
    p.psi_rad = f32(d, PSI);
    p.psidot_rad_s = f32(d, PSIDOT);
    p.vcas_kt = f32(d, VCAS);
    p.climb_fps = f32(d, CLIMB_RATE);
    p.v_body_u_fps = f32(d, V_BODY_U);
    p.a_y_pilot_fps2 = f32(d, A_Y_PILOT);
    p.engine_count = u32(d, NUM_ENGINES);
    p.engine_state = u32(d, ENG_STATE);
    p.rpm = f32(d, RPM);
    p.manifold_inhg = f32(d, MP_OSI);
    p.oil_temp_f = f32(d, OIL_TEMP);
    p.oil_px_psi = f32(d, OIL_PX);
    p.tank_count = u32(d, NUM_TANKS);
    // All four slots are read whatever tank_count says; apply_native_fdm ignores those beyond it.
    for (size_t i = 0; i < p.fuel_quantity.size(); ++i) p.fuel_quantity[i] = f32(d, FUEL_QUANTITY + 4 * i);
    p.wheel_count = u32(d, NUM_WHEELS);
    // At most three wheels are read whatever wheel_count says; apply_native_fdm stops at
    // wheel_count.
    for (size_t i = 0; i < 3; ++i) {
        p.wow[i] = u32(d, WOW + 4 * i);
        p.gear_pos[i] = f32(d, GEAR_POS + 4 * i);
    }
    p.left_flap = f32(d, LEFT_FLAP);
    // Only these scalar fields must be numbers. The fuel quantities and gear positions are left to
    // clamp_finite in apply_native_fdm, which turns a non-number into 0.
    const double numbers[] = {p.altitude_m,    p.phi_rad,    p.theta_rad,    p.psi_rad,        p.psidot_rad_s,
                              p.vcas_kt,       p.climb_fps,  p.v_body_u_fps, p.a_y_pilot_fps2, p.rpm,
                              p.manifold_inhg, p.oil_temp_f, p.oil_px_psi,   p.left_flap};
    for (double v : numbers)
        if (!std::isfinite(v)) return refuse("a field that is not a number");
    return p;
}

void apply_native_fdm(const NativeFdm& p, double fuel_density, FlightState& s)
{
    // The clamped altitude is reused for the atmosphere below, so temperature, true airspeed and
    // Mach all follow the altitude shown.
    const double feet = clamp_finite(p.altitude_m * FEET_PER_METRE, -2000, 60000);
    s.pressure_altitude_ft = feet;
    s.airspeed_kt = clamp_finite(p.vcas_kt, 0, 1000);
    s.vertical_fpm = clamp_finite(p.climb_fps * 60, -30000, 30000);
    s.pitch_deg = clamp_finite(p.theta_rad * 180 / kPi, -90, 90);
    // remainder folds any angle into -180..180: a roll of 3.5 rad, 200.5°, becomes -159.5°.
    s.bank_deg = clamp_finite(std::remainder(p.phi_rad * 180 / kPi, 360.0), -180, 180);
    // The wide clamp mainly turns a non-number into 0 before wrap360.
    s.heading_deg = model::wrap360(clamp_finite(p.psi_rad * 180 / kPi, -1e6, 1e6));
    s.turn_rate_deg_s = clamp_finite(p.psidot_rad_s * 180 / kPi, -360, 360);
    const double sideways_g = clamp_finite(p.a_y_pilot_fps2 / kStandardGravity, -10, 10);
    s.ball = model::ball_for_sideways_g(sideways_g);
    // Standard atmosphere at the packet's altitude: the packet carries no
    // air data beyond calibrated airspeed.
    s.outside_air_c = isa_kelvin(feet) - 273.15;
    // At 10,000 ft and 100 kt, a density ratio of 0.738 gives about 116 kt true. The speed of
    // sound, 661.47 × √(268.34/288.15), is about 638 kt, so Mach is about 0.18.
    const double true_kt = s.airspeed_kt / std::sqrt(isa_density_ratio(feet));
    const double sound_kt = 661.47 * std::sqrt(isa_kelvin(feet) / 288.15);
    s.mach = true_kt / sound_kt;

    // Only engine 0's state counts, and only 2 is running, so a cranking engine (1) shows as
    // stopped.
    s.engine_running = p.engine_count > 0 && p.engine_state == 2;
    s.rpm = clamp_finite(p.rpm, 0, 10000);
    s.manifold_inhg = clamp_finite(p.manifold_inhg, 0, 100);
    s.oil_c = clamp_finite((p.oil_temp_f - 32) * 5 / 9, -60, 300);
    s.oil_psi = clamp_finite(p.oil_px_psi, 0, 500);

    // Left wing (tank 0) with the reserve (tank 2), right (1), auxiliary (3).
    auto pounds = [&](uint32_t tank) {
        // A tank beyond what the sender counts reads as empty.
        return tank < p.tank_count && tank < p.fuel_quantity.size()
                   ? clamp_finite(p.fuel_quantity[tank], 0, 1e5)
                   : 0.0;
    };
    // A zero or negative density falls back to 6 pounds per gallon, so the divisions below never
    // divide by zero.
    const double density = fuel_density > 0 ? fuel_density : 6.0;
    // Left wing 30 lb plus reserve 6 lb at 6 lb/gal gives 6 gallons, then capped at the tank's
    // capacity. A capacity of 0 makes the tank read empty.
    s.tank_gallons[int(Tank::left)] =
        std::min((pounds(0) + pounds(2)) / density, s.tank_capacity[int(Tank::left)]);
    s.tank_gallons[int(Tank::right)] = std::min(pounds(1) / density, s.tank_capacity[int(Tank::right)]);
    s.tank_gallons[int(Tank::aux)] = std::min(pounds(3) / density, s.tank_capacity[int(Tank::aux)]);

    // Legs beyond wheel_count keep the positions they already had in the state.
    for (size_t i = 0; i < kPacketGearLegs.size() && i < p.wheel_count; ++i)
        s.gear[int(kPacketGearLegs[i])] = clamp_finite(p.gear_pos[i], 0, 1);
    // Any loaded wheel among those the packet counts puts the aircraft on the ground.
    s.on_ground = false;
    for (size_t i = 0; i < 3 && i < p.wheel_count; ++i) s.on_ground |= p.wow[i] != 0;
    s.flaps = clamp_finite(p.left_flap, 0, 1);
}

}  // namespace gaugehost::dynamics
