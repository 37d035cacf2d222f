// The host's vocabulary, named once for the gauges and the host alike:
// tokens (the host values gauges read), key events (what their clicks ask
// of the host), failure keys, panel windows and the fuel selector's values.
//
// The gauges use the names; the host's models, the workshop view and any
// dynamics source also use the token table below (name, unit, scale and
// whether the value field holds an enumerated integer).
#pragma once

#include <stddef.h>
#include <stdint.h>

// ---------------------------------------------------------------------------
// Tokens

enum Token : uint32_t {
    TOKEN_CLOCK_HOUR = 3,
    TOKEN_CLOCK_MINUTE = 4,
    TOKEN_CLOCK_SECOND = 5,
    TOKEN_PITOT_HEAT = 13,
    TOKEN_AIRSPEED = 61,
    TOKEN_MACH = 64,
    TOKEN_VERTICAL_SPEED = 65,
    TOKEN_BALL = 69,
    TOKEN_ALTITUDE = 74,
    TOKEN_ALTIMETER_SETTING = 76,
    TOKEN_PITCH = 78,
    TOKEN_RATE_OF_TURN = 79,
    TOKEN_BANK = 80,
    TOKEN_MAGNETIC_HEADING = 81,
    TOKEN_GYRO_HEADING = 84,
    TOKEN_RIGHT_MAGNETO = 133,
    TOKEN_LEFT_MAGNETO = 134,
    TOKEN_OIL_TEMPERATURE = 147,
    TOKEN_OIL_PRESSURE = 148,
    TOKEN_MANIFOLD_PRESSURE = 152,
    TOKEN_LEFT_TANK_LEVEL = 291,
    TOKEN_LEFT_TANK_CAPACITY = 292,
    TOKEN_AUXILIARY_TANK_LEVEL = 293,
    TOKEN_AUXILIARY_TANK_CAPACITY = 294,
    TOKEN_RIGHT_TANK_LEVEL = 297,
    TOKEN_RIGHT_TANK_CAPACITY = 298,
    TOKEN_LEFT_FLAP = 329,
    TOKEN_RIGHT_FLAP = 330,
    TOKEN_GEAR_LEVER = 331,
    TOKEN_NOSE_GEAR = 332,
    TOKEN_LEFT_GEAR = 333,
    TOKEN_RIGHT_GEAR = 334,
    TOKEN_UNIT_SYSTEM = 335,
    TOKEN_OUTSIDE_AIR = 350,
    TOKEN_GENERATOR = 363,
    TOKEN_BATTERY = 364,
    TOKEN_FUEL_BOOST = 367,
    TOKEN_ENGINE_RPM = 390,
    TOKEN_STARTER = 401,
    TOKEN_COOLANT_TEMPERATURE = 417,
    TOKEN_FUEL_SELECTOR = 422,
    TOKEN_FUEL_PRESSURE = 425,
    TOKEN_THROTTLE_LEVER = 558,
    TOKEN_PROPELLER_LEVER = 559,
    TOKEN_MIXTURE_LEVER = 560,
    TOKEN_BATTERY_CURRENT = 754,
};

// Scales that gauges and models both write.
inline constexpr double TANK_LEVEL_FULL = 8388608.0;    // tank level token of a full tank: 2^23
inline constexpr double EXTENSION_FULL = 16384.0;       // flap and gear leg tokens fully extended
inline constexpr double UNIT_SYSTEM_METRIC = 2.0;       // TOKEN_UNIT_SYSTEM while altitudes are in metres
inline constexpr double LEVER_POSITION_FULL = 16383.0;  // lever key events' value for a lever fully forward
inline constexpr double METRES_PER_FOOT = 0.3048;
inline constexpr double FEET_PER_METRE = 1 / METRES_PER_FOOT;

// What a token's value means: `per_unit` token units make one `unit`
// (token value = quantity x per_unit). Enumerated tokens hold a 32-bit
// integer in the value field's low half instead of a double.
struct TokenInfo {
    uint32_t token;
    const char* name;
    const char* unit;
    double per_unit;
    bool enumerated;
};

#define DEGREE_SIGN_UTF8 "\xC2\xB0"

inline constexpr TokenInfo kTokenInfo[] = {
    {TOKEN_CLOCK_HOUR, "clock hour", "h (0 to 23)", 1, false},
    {TOKEN_CLOCK_MINUTE, "clock minute", "min", 1, false},
    {TOKEN_CLOCK_SECOND, "clock second", "s", 1, false},
    {TOKEN_PITOT_HEAT, "pitot heat switch", "1 on, 0 off", 1, false},
    {TOKEN_AIRSPEED, "indicated airspeed", "kt", 1, false},
    {TOKEN_MACH, "Mach number", "Mach", 20480, false},
    {TOKEN_VERTICAL_SPEED, "vertical speed (up positive)", "m/s", 256, false},
    {TOKEN_BALL, "inclinometer ball (right positive)", "deflection -127 to 127", 1, false},
    {TOKEN_ALTITUDE, "indicated altitude", "ft (m while metric)", 1, false},
    {TOKEN_ALTIMETER_SETTING, "altimeter setting", "inHg", 1, false},
    {TOKEN_PITCH, "pitch (nose up positive)", DEGREE_SIGN_UTF8, 1, false},
    {TOKEN_RATE_OF_TURN, "rate of turn (0 to 180 left, 180 to 360 right)", DEGREE_SIGN_UTF8, 1, false},
    {TOKEN_BANK, "bank (right wing down positive)", DEGREE_SIGN_UTF8, 1, false},
    {TOKEN_MAGNETIC_HEADING, "magnetic compass heading", DEGREE_SIGN_UTF8, 1, false},
    {TOKEN_GYRO_HEADING, "heading indicator", DEGREE_SIGN_UTF8, 1, false},
    {TOKEN_RIGHT_MAGNETO, "right magneto", "1 on, 0 off", 1, false},
    {TOKEN_LEFT_MAGNETO, "left magneto", "1 on, 0 off", 1, false},
    {TOKEN_OIL_TEMPERATURE, "oil temperature", DEGREE_SIGN_UTF8 "C", 16384.0 / 140, false},
    {TOKEN_OIL_PRESSURE, "oil pressure", "psi", 16384.0 / 55, false},
    {TOKEN_MANIFOLD_PRESSURE, "manifold pressure", "inHg", 65536.0 / 64, false},
    {TOKEN_LEFT_TANK_LEVEL, "left tank level", "fraction of capacity", TANK_LEVEL_FULL, false},
    {TOKEN_LEFT_TANK_CAPACITY, "left tank capacity", "gal", 1, false},
    {TOKEN_AUXILIARY_TANK_LEVEL, "auxiliary tank level", "fraction of capacity", TANK_LEVEL_FULL, false},
    {TOKEN_AUXILIARY_TANK_CAPACITY, "auxiliary tank capacity", "gal", 1, false},
    {TOKEN_RIGHT_TANK_LEVEL, "right tank level", "fraction of capacity", TANK_LEVEL_FULL, false},
    {TOKEN_RIGHT_TANK_CAPACITY, "right tank capacity", "gal", 1, false},
    {TOKEN_LEFT_FLAP, "left flap extension", "fraction extended", EXTENSION_FULL, false},
    {TOKEN_RIGHT_FLAP, "right flap extension", "fraction extended", EXTENSION_FULL, false},
    {TOKEN_GEAR_LEVER, "gear lever", "1 down, 0 up", 1, false},
    {TOKEN_NOSE_GEAR, "nose gear leg extension", "fraction extended", EXTENSION_FULL, false},
    {TOKEN_LEFT_GEAR, "left gear leg extension", "fraction extended", EXTENSION_FULL, false},
    {TOKEN_RIGHT_GEAR, "right gear leg extension", "fraction extended", EXTENSION_FULL, false},
    {TOKEN_UNIT_SYSTEM, "unit system", "2 metric, 0 feet", 1, false},
    {TOKEN_OUTSIDE_AIR, "outside air temperature", DEGREE_SIGN_UTF8 "C", 1.0 / 256, false},
    {TOKEN_GENERATOR, "generator switch", "1 on, 0 off", 1, false},
    {TOKEN_BATTERY, "battery switch", "1 on, 0 off", 1, false},
    {TOKEN_FUEL_BOOST, "fuel boost pump", "1 on, 0 off", 1, false},
    {TOKEN_ENGINE_RPM, "engine speed", "RPM", 1, false},
    {TOKEN_STARTER, "starter", "1 engaged, 0 not", 1, false},
    {TOKEN_COOLANT_TEMPERATURE, "coolant temperature", DEGREE_SIGN_UTF8 "R", 1, false},
    {TOKEN_FUEL_SELECTOR, "fuel selector", "0 off, 1 or 2 left, 3 right, 9 auxiliary", 1, true},
    {TOKEN_FUEL_PRESSURE, "fuel pressure", "psf", 1, false},
    {TOKEN_THROTTLE_LEVER, "throttle lever", "fraction of travel", 1, false},
    {TOKEN_PROPELLER_LEVER, "propeller lever", "fraction of travel", 1, false},
    {TOKEN_MIXTURE_LEVER, "mixture lever", "fraction of travel", 1, false},
    {TOKEN_BATTERY_CURRENT, "battery current (discharge negative)", "A", 1, false},
};

// The entry of a token, or null for a token the table does not know.
inline constexpr const TokenInfo* token_info(uint32_t token)
{
    for (const TokenInfo& t : kTokenInfo)
        if (t.token == token) return &t;
    return nullptr;
}

// A quantity in the token's unit as the token's value: quantity x per_unit.
inline constexpr double token_value_of(uint32_t token, double quantity)
{
    return quantity * token_info(token)->per_unit;
}

// Values of TOKEN_FUEL_SELECTOR and of KEY_FUEL_SELECTOR_SET.
enum FuelSelectorSetting : int32_t {
    FUEL_SELECTOR_OFF = 0,
    FUEL_SELECTOR_ALL = 1,  // both tanks: the left tank's gauge and handle show it
    FUEL_SELECTOR_LEFT = 2,
    FUEL_SELECTOR_RIGHT = 3,
    FUEL_SELECTOR_AUXILIARY = 9,
};

// ---------------------------------------------------------------------------
// Key events

enum KeyEvent : uint32_t {
    KEY_MAGNETO_DECREASE = 0x10062,  // one position toward Off
    KEY_MAGNETO_INCREASE = 0x10063,  // one position toward Both
    KEY_MAGNETO_OFF = 0x101E7,
    KEY_MAGNETO_RIGHT = 0x101E9,
    KEY_MAGNETO_LEFT = 0x101E8,
    KEY_MAGNETO_BOTH = 0x101EA,
    KEY_FLAPS_UP = 0x100DF,
    KEY_FLAPS_DOWN = 0x100DE,
    KEY_GEAR_UP = 0x1021F,
    KEY_GEAR_DOWN = 0x10220,
    KEY_THROTTLE_SET = 0x1011C,       // value 0 to LEVER_POSITION_FULL
    KEY_MIXTURE_SET = 0x1017F,        // value 0 to LEVER_POSITION_FULL
    KEY_PROPELLER_SET = 0x10183,      // value 0 to LEVER_POSITION_FULL
    KEY_FUEL_SELECTOR_SET = 0x101AA,  // value a FuelSelectorSetting
    KEY_FUEL_BOOST_SET = 0x102BD,     // value 1 on, 0 off
    KEY_PITOT_HEAT_SET = 0x1021A,     // value 1 on, 0 off
    KEY_GENERATOR_TOGGLE = 0x102C2,
    KEY_BATTERY_TOGGLE = 0x102C1,
    KEY_STARTER_ENGAGE = 0x1018C,
    KEY_ATTITUDE_CAGE_TOGGLE = 0x10345,
    KEY_ALTIMETER_KNOB_LEFT = 0x1015C,   // setting down 0.01 inHg
    KEY_ALTIMETER_KNOB_RIGHT = 0x1015B,  // setting up 0.01 inHg
    KEY_HEADING_KNOB_LEFT = 0x10156,     // heading indicator 1 degree down
    KEY_HEADING_KNOB_RIGHT = 0x10155,    // heading indicator 1 degree up
    KEY_SHOW_FLIGHT_MAP = 0x10380,
};

// What each key event asks, in the pilot's words.
struct KeyEventInfo {
    uint32_t id;
    const char* name;
};

inline constexpr KeyEventInfo kKeyEventInfo[] = {
    {KEY_MAGNETO_DECREASE, "magnetos one position toward off"},
    {KEY_MAGNETO_INCREASE, "magnetos one position toward both"},
    {KEY_MAGNETO_OFF, "magnetos off"},
    {KEY_MAGNETO_RIGHT, "right magneto only"},
    {KEY_MAGNETO_LEFT, "left magneto only"},
    {KEY_MAGNETO_BOTH, "both magnetos"},
    {KEY_FLAPS_UP, "flaps up"},
    {KEY_FLAPS_DOWN, "flaps down"},
    {KEY_GEAR_UP, "gear up"},
    {KEY_GEAR_DOWN, "gear down"},
    {KEY_THROTTLE_SET, "throttle set"},
    {KEY_MIXTURE_SET, "mixture set"},
    {KEY_PROPELLER_SET, "propeller set"},
    {KEY_FUEL_SELECTOR_SET, "fuel selector set"},
    {KEY_FUEL_BOOST_SET, "fuel boost pump set"},
    {KEY_PITOT_HEAT_SET, "pitot heat set"},
    {KEY_GENERATOR_TOGGLE, "generator switch toggle"},
    {KEY_BATTERY_TOGGLE, "battery switch toggle"},
    {KEY_STARTER_ENGAGE, "starter engage"},
    {KEY_ATTITUDE_CAGE_TOGGLE, "attitude indicator cage toggle"},
    {KEY_ALTIMETER_KNOB_LEFT, "altimeter setting down"},
    {KEY_ALTIMETER_KNOB_RIGHT, "altimeter setting up"},
    {KEY_HEADING_KNOB_LEFT, "heading indicator down"},
    {KEY_HEADING_KNOB_RIGHT, "heading indicator up"},
    {KEY_SHOW_FLIGHT_MAP, "show the flight map"},
};

// The name of a key event, or null for one the table does not know.
inline constexpr const char* key_event_name(uint32_t id)
{
    for (const KeyEventInfo& k : kKeyEventInfo)
        if (k.id == id) return k.name;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Failure keys: systems and instruments of the host's failure model

enum FailureKey : uint32_t {
    FAILURE_KEY_ENGINE = 2,  // every engine instrument
    FAILURE_KEY_AIRSPEED = 6,
    FAILURE_KEY_ALTIMETER = 7,
    FAILURE_KEY_ATTITUDE = 8,
    FAILURE_KEY_FUEL = 10,
    FAILURE_KEY_HEADING_INDICATOR = 11,
    FAILURE_KEY_COMPASS = 12,
    FAILURE_KEY_VERTICAL_SPEED = 19,
    FAILURE_KEY_ELECTRICAL = 20,  // the fuel gauges and the ammeter
};

// What each failure key breaks.
struct FailureKeyInfo {
    uint32_t key;
    const char* name;
};

inline constexpr FailureKeyInfo kFailureKeyInfo[] = {
    {FAILURE_KEY_ENGINE, "engine instruments"},
    {FAILURE_KEY_AIRSPEED, "airspeed indicator"},
    {FAILURE_KEY_ALTIMETER, "altimeter"},
    {FAILURE_KEY_ATTITUDE, "attitude indicator"},
    {FAILURE_KEY_FUEL, "fuel gauges"},
    {FAILURE_KEY_HEADING_INDICATOR, "heading indicator"},
    {FAILURE_KEY_COMPASS, "magnetic compass"},
    {FAILURE_KEY_VERTICAL_SPEED, "vertical speed indicator"},
    {FAILURE_KEY_ELECTRICAL, "electrical system"},
};

// The name of a failure key, or null for one the table does not know.
inline constexpr const char* failure_key_name(uint32_t key)
{
    for (const FailureKeyInfo& f : kFailureKeyInfo)
        if (f.key == key) return f.name;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Panel windows the icon gauges open and close

enum PanelWindow : uint32_t {
    WINDOW_THROTTLE_QUADRANT = 10,
    WINDOW_ENGINE_GAUGES = 10000,
};
