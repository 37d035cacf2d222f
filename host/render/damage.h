// Damage bookkeeping: which pixels a refresh must draw again. An element's
// coverage before and after a change is added to a set of spans; the set is
// carried over to the scaled picture when the gauge is drawn at another
// size, and merged into rectangles for whoever copies the changed pixels.
#pragma once

#include <utility>
#include <vector>

#include "pixels.h"

namespace gaugehost::render {

// The pixels an element covers: for each row from y0, the columns [x0, x1).
struct Coverage {
    int y0 = 0;
    std::vector<std::pair<int, int>> rows;

    bool row(int y, int& x0, int& x1) const
    {
        if (y < y0 || y >= y0 + int(rows.size())) return false;
        x0 = rows[size_t(y - y0)].first;
        x1 = rows[size_t(y - y0)].second;
        return x1 > x0;
    }
};

// A set of pixels: sorted, disjoint column spans per row.
struct Spans {
    std::vector<std::vector<std::pair<int, int>>> rows;
    std::vector<int> used;  // rows that hold spans, in no order

    void reset(int height)
    {
        rows.assign(size_t(height), {});
        used.clear();
    }
    void clear()
    {
        for (int y : used) rows[size_t(y)].clear();
        used.clear();
    }
    bool empty() const { return used.empty(); }
    // Adds the columns [x0, x1) of row y (outside the rows: nothing).
    void add(int y, int x0, int x1);
    void add(const Coverage& c)
    {
        for (size_t i = 0; i < c.rows.size(); ++i) add(c.y0 + int(i), c.rows[i].first, c.rows[i].second);
    }
};

// The pixels of a picture that `resampler` scales from another size that
// depend on the pixels `native` of that other picture: what a change there
// can change, exactly as far as the filter reaches. Replaces `drawn`.
void scale_spans(const Spans& native, const Resampler& resampler, Spans& drawn);

// Rectangles covering a set of spans, disjoint and hugging its pixels: rows
// with equal spans one above the other make one rectangle. Sorts
// `spans.used`.
void merge_into_rects(Spans& spans, std::vector<Rect>& out);

}  // namespace gaugehost::render
