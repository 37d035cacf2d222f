// Textures: a bitmap made ready for turning and scaling, and one averaged
// over the span a drawn pixel covers.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "pixels.h"

namespace gaugehost::render {

namespace {

// The convex hull (monotone chain) round each row's content grown by one
// pixel on every side.
std::vector<std::pair<double, double>> content_outline(const std::vector<std::pair<int, int>>& rows)
{
    using Point = std::pair<long, long>;
    std::vector<Point> points;
    for (size_t y = 0; y < rows.size(); ++y) {
        auto [first, last] = rows[y];
        if (first >= last) continue;
        long top = long(y) - 1, bottom = long(y) + 2;
        points.insert(points.end(),
                      {{first - 1, top}, {last + 1, top}, {first - 1, bottom}, {last + 1, bottom}});
    }
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    if (points.size() < 3) return {};
    auto turn = [](const Point& o, const Point& a, const Point& b) {
        return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
    };
    std::vector<Point> hull(2 * points.size());
    size_t k = 0;
    for (const Point& p : points) {
        while (k >= 2 && turn(hull[k - 2], hull[k - 1], p) <= 0) --k;
        hull[k++] = p;
    }
    for (size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && turn(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
        hull[k++] = points[i];
    }
    hull.resize(k - 1);  // the last point is the first again
    std::vector<std::pair<double, double>> outline;
    for (const Point& p : hull) outline.emplace_back(double(p.first), double(p.second));
    return outline;
}

// Where a texture's padded pixels are not clear: per row, as a box and as
// the outline round them.
void index_content(Texture& t)
{
    t.row_content.assign(size_t(t.height), {0, 0});
    for (int y = 0; y < t.height; ++y) {
        const Pixel* row = t.padded.row(y + 1) + 1;
        int first = 0, last = t.width;
        while (first < t.width && alpha_of(row[first]) == 0) ++first;
        while (last > first && alpha_of(row[last - 1]) == 0) --last;
        if (first < last) {
            t.row_content[size_t(y)] = {first, last};
            t.content = unite(t.content, {first, y, last - first, 1});
        }
    }
    t.outline = content_outline(t.row_content);
}

}  // namespace

Texture make_texture(const Image& image, bool key_black)
{
    Texture t;
    t.width = image.width;
    t.height = image.height;
    t.padded = Layer(image.width + 2, image.height + 2);
    for (int y = 0; y < image.height; ++y) {
        Pixel* out = t.padded.row(y + 1) + 1;
        for (int x = 0; x < image.width; ++x) {
            Rgba c = image.at(x, y);
            out[x] = key_black && c.r == 0 && c.g == 0 && c.b == 0 ? 0 : premultiply(c);
        }
    }
    index_content(t);
    return t;
}

namespace {

// Per pixel i of `count`: the source pixels [0, size) that the box
// [i + shift, i + shift + width) covers, each with the part of the box it
// covers.
std::vector<std::vector<std::pair<int, double>>> box_taps(int size, int count, double shift, double width)
{
    std::vector<std::vector<std::pair<int, double>>> taps(static_cast<size_t>(count));
    for (int j = 0; j < count; ++j) {
        double from = j + shift, to = from + width;
        for (int i = std::max(0, int(std::floor(from))); i < size && i < to; ++i) {
            double w = std::min(to, double(i + 1)) - std::max(from, double(i));
            if (w > 0) taps[size_t(j)].push_back({i, w / width});
        }
    }
    return taps;
}

}  // namespace

Texture box_filtered(const Texture& source, double width_x, double width_y, int& margin_x, int& margin_y)
{
    margin_x = std::max(0, int(std::ceil((width_x - 1) / 2)));
    margin_y = std::max(0, int(std::ceil((width_y - 1) / 2)));
    const int width = source.width + 2 * margin_x, height = source.height + 2 * margin_y;
    // Pixel j of the result is source pixel j - margin: its box is centred
    // on that pixel's centre.
    const auto columns = box_taps(source.width, width, 0.5 - width_x / 2 - margin_x, width_x);
    const auto rows = box_taps(source.height, height, 0.5 - width_y / 2 - margin_y, width_y);
    Texture t;
    t.width = width;
    t.height = height;
    t.padded = Layer(width + 2, height + 2);
    for (int y = 0; y < height; ++y) {
        Pixel* out = t.padded.row(y + 1) + 1;
        for (int x = 0; x < width; ++x) {
            double sum[4] = {0, 0, 0, 0};
            for (auto [i, wy] : rows[size_t(y)])
                for (auto [k, wx] : columns[size_t(x)]) {
                    Pixel p = source.padded.at(k + 1, i + 1);
                    for (int ch = 0; ch < 4; ++ch) sum[ch] += wx * wy * double((p >> (8 * ch)) & 0xFF);
                }
            auto channel = [&](int ch) { return uint32_t(std::clamp(std::lround(sum[ch]), 0L, 255L)); };
            out[x] = pack(channel(0), channel(1), channel(2), channel(3));
        }
    }
    index_content(t);
    return t;
}

}  // namespace gaugehost::render
