// Two conformance results (conform_cases.h, run_cases) compared field by
// field, numbers exactly.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace gaugehost {

// The cases of a result: its "cases" list (or the "scenarios" list of a
// result written before cases had that name); an empty list when it has
// neither.
const nlohmann::json& result_cases(const nlohmann::json& result);

// Throws std::runtime_error, naming ORIGIN and the case, when RESULT is not
// the shape run_cases writes: an object whose cases are objects with a
// "name" string, an "error" string or a "report" object. A result is read
// from a file, so it may be anything.
void check_result(const nlohmann::json& result, const std::string& origin);

// One difference between two conformance results.
struct Difference {
    std::string case_name;
    std::string field;  // "element 4 (needle) angle", "tooltip 2 text", ...
    std::string expected;
    std::string actual;
};

// Compares two results of run_cases field by field; numbers must agree
// exactly. An empty list means the hosts agree. Checks both first
// (check_result).
std::vector<Difference> compare_results(const nlohmann::json& expected, const nlohmann::json& actual);

// "case 'X': element 4 (needle) angle: native 12.5 vs windows 12.500000000000002"
std::string describe(const Difference& difference, const std::string& expected_name = "native",
                     const std::string& actual_name = "windows");

}  // namespace gaugehost
