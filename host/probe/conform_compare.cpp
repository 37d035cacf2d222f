/*
 * Compares two conformance results from run_cases: it checks the shape of both, matches cases by
 * name, and walks the reports recursively, collecting a Difference for each field that differs,
 * named by a readable path. A case found in only one result, or an error on only one side, also
 * counts as a difference. When both sides report an error for a case, they agree.
 */
#include "conform_compare.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <stdexcept>

namespace gaugehost {

// Returns a reference to a static empty array when there are no cases, so callers can iterate
// without checks.
const nlohmann::json& result_cases(const nlohmann::json& result)
{
    static const nlohmann::json none = nlohmann::json::array();
    if (!result.is_object()) return none;
    // Results written before cases had their name keep them as "scenarios".
    for (const char* key : {"cases", "scenarios"})
        if (result.contains(key)) return result[key];
    return none;
}

// Runs before comparing, so later code may read each case's "name" as a string; positions in
// messages count from 1.
void check_result(const nlohmann::json& result, const std::string& origin)
{
    auto fail = [&](const std::string& what) { throw std::runtime_error(origin + ": " + what); };
    if (!result.is_object()) fail("a result is a JSON object");
    if (result.contains("host") && !result["host"].is_string()) fail("\"host\" is not a string");
    const nlohmann::json& cases = result_cases(result);
    if (!cases.is_array()) fail("the cases are not a list");
    for (size_t i = 0; i < cases.size(); ++i) {
        const nlohmann::json& c = cases[i];
        const std::string where = "case " + std::to_string(i + 1) + ": ";
        if (!c.is_object()) fail(where + "not an object");
        if (!c.contains("name") || !c["name"].is_string()) fail(where + "no \"name\" string");
        if (c.contains("error") && !c["error"].is_string()) fail(where + "\"error\" is not a string");
        if (c.contains("report") && !c["report"].is_object()) fail(where + "\"report\" is not an object");
    }
}

namespace {

// Floats are printed with %.17g so values that differ only in late digits show as different;
// everything else uses its JSON text.
std::string shown(const nlohmann::json& v)
{
    if (v.is_number_float()) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.17g", v.get<double>());
        return buffer;
    }
    return v.dump();
}

// A readable name for an item of one of the report's lists.
std::string item_name(const std::string& list, size_t i, const nlohmann::json& item)
{
    if (list == "elements") {
        std::string name = "element " + std::to_string(i + 1);
        if (item.is_object() && item.contains("kind") && item["kind"].is_string())
            name += " (" + item["kind"].get<std::string>() + ")";
        return name;
    }
    if (list == "tooltips") {
        std::string name = "tooltip " + std::to_string(i + 1);
        // A result is read from a file: a field may be missing.
        if (item.is_object() && item.contains("x") && item.contains("y"))
            name += " at " + shown(item["x"]) + "," + shown(item["y"]);
        return name;
    }
    if (list == "events") return "key event " + std::to_string(i + 1);
    if (list == "windows") return "window toggle " + std::to_string(i + 1);
    // Lists without a readable name fall back to a zero-based index.
    return list + "[" + std::to_string(i) + "]";
}

// Keys are visited in a's order, then keys found only in b. A key missing on one side is recorded
// as "(absent)". The key becomes the list name for the value under it, so arrays under "elements"
// and the like get item names.
void diff(const std::string& case_name, const std::string& path, const std::string& list,
          const nlohmann::json& a, const nlohmann::json& b, std::vector<Difference>& out)
{
    auto join = [&](const std::string& more) { return path.empty() ? more : path + " " + more; };
    if (a.is_object() && b.is_object()) {
        std::vector<std::string> keys;
        for (auto it = a.begin(); it != a.end(); ++it) keys.push_back(it.key());
        for (auto it = b.begin(); it != b.end(); ++it)
            if (!a.contains(it.key())) keys.push_back(it.key());
        for (const auto& k : keys) {
            if (!a.contains(k))
                out.push_back({case_name, join(k), "(absent)", shown(b[k])});
            else if (!b.contains(k))
                out.push_back({case_name, join(k), shown(a[k]), "(absent)"});
            else
                diff(case_name, join(k), k, a[k], b[k], out);
        }
        return;
    }
    if (a.is_array() && b.is_array()) {
        const bool named = list == "elements" || list == "tooltips" || list == "events" || list == "windows";
        // The path ends with the list's key, which is stripped so the item name replaces it: path
        // "elements" gives "element 3 (needle) angle" instead of "elements element 3 ...".
        const std::string base = named ? path.substr(0, path.size() - list.size()) : path;
        // A length mismatch is one "count" difference; the shared leading items are still
        // compared.
        if (a.size() != b.size())
            out.push_back({case_name, join("count"), std::to_string(a.size()), std::to_string(b.size())});
        for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
            std::string p = named ? base + item_name(list, i, a[i]) : path + "[" + std::to_string(i) + "]";
            // Items get an empty list name, so an array inside an item, such as "values", is
            // indexed: "element 1 (needle) values[0]".
            diff(case_name, p, "", a[i], b[i], out);
        }
        return;
    }
    if (a != b) out.push_back({case_name, path.empty() ? "value" : path, shown(a), shown(b)});
}

}  // namespace

// The expected result sets the order of the differences; cases found only in the actual result
// come last.
std::vector<Difference> compare_results(const nlohmann::json& expected, const nlohmann::json& actual)
{
    check_result(expected, "expected result");
    check_result(actual, "actual result");
    std::vector<Difference> out;
    auto by_name = [](const nlohmann::json& result) {
        std::map<std::string, const nlohmann::json*> map;
        // With a duplicate name, the later case replaces the earlier one in the map.
        for (const auto& c : result_cases(result)) map[c["name"].get<std::string>()] = &c;
        return map;
    };
    auto theirs = by_name(actual);
    auto ours = by_name(expected);
    for (const auto& s : result_cases(expected)) {
        const std::string name = s["name"].get<std::string>();
        auto it = theirs.find(name);
        if (it == theirs.end()) {
            out.push_back({name, "case", "run", "(missing)"});
            continue;
        }
        const nlohmann::json& t = *it->second;
        const bool e1 = s.contains("error"), e2 = t.contains("error");
        if (e1 || e2) {
            // Both hosts refusing the same case agree (their messages
            // name their own module files).
            if (e1 != e2)
                out.push_back({name, "error", e1 ? s["error"].get<std::string>() : "(none)",
                               e2 ? t["error"].get<std::string>() : "(none)"});
            continue;
        }
        // A missing report compares as null, so a report present on only one side shows as a
        // single "value" difference.
        diff(name, "", "", s.value("report", nlohmann::json()), t.value("report", nlohmann::json()), out);
    }
    for (const auto& [name, s] : theirs)
        if (!ours.count(name)) out.push_back({name, "case", "(missing)", "run"});
    return out;
}

// Example: "case 'c1': element 2 (icon) picture: windows 3 vs native 4".
std::string describe(const Difference& d, const std::string& expected_name, const std::string& actual_name)
{
    return "case '" + d.case_name + "': " + d.field + ": " + expected_name + " " + d.expected + " vs " +
           actual_name + " " + d.actual;
}

}  // namespace gaugehost
