// Needle directions from a nonlinearity table.
//
// Each row's direction is the one from the rotation centre to the row's
// pixel point (screen degrees, clockwise from the x axis). Consecutive rows
// are joined the clockwise way, so the directions unwrap monotonically
// along the table. The host stores these directions in the rows' angle
// fields when it loads a gauge, and maps values with the stored angles.
// A value between two rows interpolates linearly in angle; a value beyond
// an end row extends the nearest end segment at its degrees per unit, so
// dials keep reading right past their last row.
#pragma once

#include <optional>

#include "framework/gauge_records.h"

namespace gaugehost {

class NeedleMap {
public:
    NeedleMap() = default;
    // Maps with the values and angles the rows hold when asked (see
    // store_row_angles); the rows are module data that outlive the map.
    NeedleMap(const NonlinearityRow* rows, uint32_t count) : rows_(rows), count_(rows ? count : 0) {}

    // Unwrapped angle for a value; nullopt for NaN, an empty table or a
    // result too large to be a direction.
    std::optional<double> angle(double value) const;

    // The first row's angle: where a needle rests before it has a value.
    std::optional<double> first_angle() const;

private:
    const NonlinearityRow* rows_ = nullptr;
    uint32_t count_ = 0;
};

// Writes each row's direction from `centre` into its angle field, unwrapped
// along the table. The result depends only on the centre and the pixel
// points, so storing again, or from another needle with the same centre
// that shares the table, writes the same values.
void store_row_angles(Point centre, NonlinearityRow* rows, uint32_t count);

// Angle in [0, 360).
double normalise_degrees(double a);

// The drawn angle after one update: towards the target by at most `limit`
// degrees, the shorter way round. A limit of 0 jumps to the target.
double step_towards(double drawn, double target, double limit);

}  // namespace gaugehost
