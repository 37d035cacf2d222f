// Conformance runs: one list of probe cases run by two hosts (the native
// host on the native modules, the Windows host on the .gau files under
// Wine) and the two results compared field by field (conform_compare.h).
//
// A case file holds one case per line:
//     NAME: MODULE GAUGE [PROBE STEP]...
// with the probe command's steps (--token, --updates, --click, --hold,
// --press/--move/--release, --hover, --width, --fail/--repair,
// --update-gauge). Blank lines and lines starting with '#' are skipped; a
// line ending in '\' continues on the next one. Names are unique.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace gaugehost {

struct ConformCase {
    std::string name;
    std::string module;
    std::string gauge;
    std::vector<std::string> steps;  // probe arguments
    std::string origin;              // "file:line", for messages
};

// Reads a case file. Throws std::runtime_error naming the file and line for
// anything malformed (bad steps included).
std::vector<ConformCase> read_case_file(const std::string& path);
std::vector<ConformCase> parse_cases(const std::string& text, const std::string& origin);

// One line of a case file for the case.
std::string case_line(const ConformCase& conform_case);

// Runs every case (each loads its module fresh) on the modules of
// `gauges_folder` and returns {"host": ..., "cases": [{"name", "module",
// "gauge", "report"} or {..., "error"}]}. A case that fails is reported with
// its error; the others still run.
nlohmann::json run_cases(const std::vector<ConformCase>& cases, const std::string& gauges_folder);

}  // namespace gaugehost
