// The conformance cases every gauge gets without a line written for it.
#pragma once

#include <string>
#include <vector>

#include "conform_cases.h"

namespace gaugehost {

// Default cases for every gauge of every module in the folder: tokens in
// (several value sets, from ordinary to NaN and infinities), updates, every
// tooltip area hovered, every click area clicked, held (repeat areas) or
// dragged (drag areas) from a point the host finds inside it, every failure
// key of the gauge's elements failed, and a drawn width.
std::vector<ConformCase> default_cases(const std::string& gauges_folder);

}  // namespace gaugehost
