// A QR code of a short text (the pairing link) as an SVG picture, drawn
// from libqrencode's modules: one square per dark module, a quiet zone of
// four modules around them.
#pragma once

#include <string>

namespace gaugehost::web {

// An empty string when the text cannot be encoded (too long).
std::string qr_svg(const std::string& text);

}  // namespace gaugehost::web
