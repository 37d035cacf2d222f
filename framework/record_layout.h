// The records as the 32-bit Windows deliverables lay them out, and the
// bounds of a walk through them: the one description that the compiler
// checks the record types of gauge.h against (its static_asserts, in the
// Windows build) and that the host's reader of .gau files walks them by.
// The native host walks its own build's records with the same bounds.
#pragma once

#include <stdint.h>

// Sizes and field offsets in bytes.
enum : uint32_t {
    LAYOUT_LINKAGE_HEAD_SIZE = 24,
    LAYOUT_IMPORT_ENTRY_SIZE = 8,
    LAYOUT_TOKEN_VAR_SIZE = 32,
    LAYOUT_TOKEN_VAR_VALUE = 16,

    LAYOUT_GAUGE_HEADER_SIZE = 72,
    LAYOUT_GAUGE_HEADER_NAME = 4,
    LAYOUT_GAUGE_HEADER_ELEMENT_LIST = 8,
    LAYOUT_GAUGE_HEADER_SIZE_FIELD = 44,
    LAYOUT_GAUGE_HEADER_MOUSE_LIST = 52,

    LAYOUT_ELEMENT_HEADER_SIZE = 60,
    LAYOUT_ELEMENT_GAUGE = 32,
    LAYOUT_ELEMENT_NEXT = 40,
    LAYOUT_ELEMENT_IMAGE_FLAGS = 48,
    LAYOUT_NEEDLE_SOURCE = 64,
    LAYOUT_NEEDLE_TABLE = 96,
    LAYOUT_NEEDLE_ROW_COUNT = 100,

    LAYOUT_NONLINEARITY_ROW_SIZE = 24,
    LAYOUT_FAILURE_RECORD_SIZE = 12,
    LAYOUT_MOUSE_AREA_SIZE = 44,
    LAYOUT_MOUSE_EVENT_ID = 32,
    LAYOUT_MOUSE_ROUTINE = 36,
    LAYOUT_MOUSE_ARGS = 40,
    LAYOUT_TOOLTIP_ARG_SIZE = 56,
};

// The element kinds, in the order of their kind numbers (ElementKind in
// gauge.h): the name the host's reports use and the record's size.
struct ElementKindLayout {
    const char* name;
    uint32_t record_size;
};
inline constexpr ElementKindLayout kElementKindLayouts[] = {
    {"static", 60}, {"needle", 112}, {"string", 240}, {"slider", 152},
    {"icon", 120},  {"moving", 168}, {"sprite", 208},
};
inline constexpr uint32_t kElementKindCount = sizeof(kElementKindLayouts) / sizeof(kElementKindLayouts[0]);

// The name of an element kind; "unknown" for a number no kind has.
inline const char* element_kind_name(uint32_t kind)
{
    return kind < kElementKindCount ? kElementKindLayouts[kind].name : "unknown";
}

// Bounds of a walk through the records, far beyond any real module: a list
// without its end record within the bound is cut there (or the module is
// refused), so that a malformed module cannot make the host read on for ever.
enum : uint32_t {
    WALK_MAX_GAUGES = 256,          // gauges in Linkage's list
    WALK_MAX_ELEMENTS = 256,        // elements of one gauge, and a list of next elements
    WALK_MAX_TABLE_ROWS = 1024,     // rows of a nonlinearity table
    WALK_MAX_ICON_PICTURES = 1024,  // pictures of an icon
    WALK_MAX_FAILURE_RECORDS = 64,  // an element's failure list
    WALK_MAX_MOUSE_RECORDS = 4096,  // a gauge's mouse list
    WALK_MAX_TOOLTIP_ARGS = 16,     // arguments of one tooltip
    WALK_MAX_GAUGE_NAME = 256,      // bytes of a gauge's name
};
