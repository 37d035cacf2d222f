#include "damage.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace gaugehost::render {

void Spans::add(int y, int x0, int x1)
{
    if (x1 <= x0 || y < 0 || y >= int(rows.size())) return;
    auto& r = rows[size_t(y)];
    if (r.empty()) used.push_back(y);
    // Merge with every span it overlaps or touches.
    auto it = r.begin();
    while (it != r.end() && it->second < x0) ++it;
    auto first = it;
    while (it != r.end() && it->first <= x1) {
        x0 = std::min(x0, it->first);
        x1 = std::max(x1, it->second);
        ++it;
    }
    it = r.erase(first, it);
    r.insert(it, {x0, x1});
}

void scale_spans(const Spans& native, const Resampler& resampler, Spans& drawn)
{
    drawn.clear();
    for (int y : native.used) {
        auto [d0, d1] = resampler.rows_reached(y, y + 1);
        for (const auto& [x0, x1] : native.rows[size_t(y)]) {
            auto [a, b] = resampler.columns_reached(x0, x1);
            for (int d = d0; d < d1; ++d) drawn.add(d, a, b);
        }
    }
}

void merge_into_rects(Spans& spans, std::vector<Rect>& out)
{
    out.clear();
    std::sort(spans.used.begin(), spans.used.end());
    std::vector<size_t> open;  // indexes into out of the rectangles ending on the previous row
    std::vector<size_t> next;
    int previous = INT_MIN;
    for (int y : spans.used) {
        next.clear();
        for (const auto& [x0, x1] : spans.rows[size_t(y)]) {
            bool grown = false;
            if (previous == y - 1) {
                for (size_t k : open) {
                    Rect& r = out[k];
                    if (r.x == x0 && r.width == x1 - x0) {
                        ++r.height;
                        next.push_back(k);
                        grown = true;
                        break;
                    }
                }
            }
            if (!grown) {
                next.push_back(out.size());
                out.push_back({x0, y, x1 - x0, 1});
            }
        }
        open.swap(next);
        previous = y;
    }
}

}  // namespace gaugehost::render

namespace gaugehost {

std::vector<Rect> coalesce(const std::vector<Rect>& parts, long slack)
{
    struct Merged {
        Rect box;
        long pixels;  // of the parts inside, overlaps counted twice
    };
    auto area = [](const Rect& r) { return long(r.width) * long(r.height); };
    // The pixels the bounding box of a and b holds that neither does.
    auto waste = [&](const Merged& a, const Merged& b) {
        return area(render::unite(a.box, b.box)) - a.pixels - b.pixels;
    };
    auto join = [](const Merged& a, const Merged& b) {
        return Merged{render::unite(a.box, b.box), a.pixels + b.pixels};
    };
    std::vector<Merged> merged;
    for (const Rect& r : parts) {
        if (r.empty()) continue;
        Merged m{r, area(r)};
        // Into the rectangle it fits best; parts come row by row, so the
        // latest rectangles are the likely ones.
        size_t best = merged.size();
        long least = slack + 1;
        for (size_t k = merged.size(); k-- > 0;) {
            long w = waste(merged[k], m);
            if (w < least) least = w, best = k;
            if (least <= 0) break;
        }
        if (best < merged.size())
            merged[best] = join(merged[best], m);
        else
            merged.push_back(m);
    }
    // Rectangles that have grown may now fit together too (looked for
    // while they are few: each pass compares every pair).
    for (bool again = merged.size() <= 256; again;) {
        again = false;
        for (size_t i = 0; i < merged.size(); ++i)
            for (size_t k = i + 1; k < merged.size();) {
                if (waste(merged[i], merged[k]) <= slack) {
                    merged[i] = join(merged[i], merged[k]);
                    merged.erase(merged.begin() + long(k));
                    again = true;
                } else {
                    ++k;
                }
            }
    }
    std::vector<Rect> out;
    out.reserve(merged.size());
    for (const Merged& m : merged) out.push_back(m.box);
    return out;
}

}  // namespace gaugehost
