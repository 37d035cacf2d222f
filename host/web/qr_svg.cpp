/*
 * Turns a text into an SVG QR code. libqrencode picks the smallest symbol that fits at medium
 * error correction in 8-bit mode, each dark module becomes one unit square in a single black path,
 * and a white square covering the symbol and its quiet zone lies under it.
 */
#include "qr_svg.h"

#include <qrencode.h>

#include <memory>

namespace gaugehost::web {

std::string qr_svg(const std::string& text)
{
    // QRcode_free runs on every return, including the early empty one.
    std::unique_ptr<QRcode, void (*)(QRcode*)> code(
        QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), QRcode_free);
    if (!code) return {};
    // A 21-module symbol gives a 29-unit picture: 21 plus 4 on each side.
    const int width = code->width, quiet = 4, size = width + 2 * quiet;
    // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) of
    // strings joined with + here.
    std::string path;
    for (int y = 0; y < width; ++y)
        for (int x = 0; x < width; ++x)
            if (code->data[y * width + x] & 1) {
                // The module at (0, 0) becomes "M4 4h1v1h-1z", a unit square shifted by the quiet
                // zone.
                path.append("M").append(std::to_string(x + quiet)).append(" ");
                path.append(std::to_string(y + quiet)).append("h1v1h-1z");
            }
    const std::string s = std::to_string(size);
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 ";
    svg.append(s).append(" ").append(s).append("\" shape-rendering=\"crispEdges\"><rect width=\"");
    svg.append(s).append("\" height=\"").append(s).append("\" fill=\"#fff\"/><path fill=\"#000\" d=\"");
    svg.append(path).append("\"/></svg>");
    return svg;
}

}  // namespace gaugehost::web
