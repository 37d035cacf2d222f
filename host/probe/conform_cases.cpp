/*
 * Reads case files into ConformCase records and runs lists of cases through run_probe, gathering
 * each report or error into one JSON result. While parsing, it joins continued lines, skips blank
 * and comment lines, rejects duplicate names, and checks each case's steps with the probe parser,
 * so bad steps are found before anything runs.
 */
#include "conform_cases.h"

#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

#include "host/base/input_file.h"
#include "host/base/limits.h"
#include "probe_arguments.h"

namespace gaugehost {

namespace {

// The probe's command line for a case.
std::vector<std::string> probe_arguments(const ConformCase& c)
{
    // Module and gauge go first as the two positionals; the probe parser also accepts them
    // anywhere among the options.
    std::vector<std::string> args = {c.module, c.gauge};
    args.insert(args.end(), c.steps.begin(), c.steps.end());
    return args;
}

}  // namespace

std::vector<ConformCase> parse_cases(const std::string& text, const std::string& origin)
{
    std::vector<ConformCase> cases;
    std::set<std::string> names;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    // number counts physical lines, so after a continuation the next case reports its own first
    // line.
    while (std::getline(in, line)) {
        ++number;
        const int first_line = number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A trailing backslash is dropped and the next line added after a space; at end of input
        // the backslash is simply dropped. CR is stripped first, so CRLF files continue too.
        while (!line.empty() && line.back() == '\\') {
            line.pop_back();
            std::string more;
            if (!std::getline(in, more)) break;
            ++number;
            if (!more.empty() && more.back() == '\r') more.pop_back();
            line += " " + more;
        }
        const std::string where = origin + ":" + std::to_string(first_line);
        std::istringstream words(line);
        std::vector<std::string> parts;
        // Words split on whitespace, so no step argument can contain a space.
        for (std::string w; words >> w;) parts.push_back(w);
        // A comment needs '#' as the first character of the first word.
        if (parts.empty() || parts[0][0] == '#') continue;

        ConformCase c;
        c.origin = where;
        // The first word must be a name followed by ':'; a lone ":" is refused.
        if (parts[0].size() < 2 || parts[0].back() != ':')
            throw std::runtime_error(where + ": expected 'NAME: MODULE GAUGE [STEP]...'");
        c.name = parts[0].substr(0, parts[0].size() - 1);
        if (parts.size() < 3) throw std::runtime_error(where + ": case '" + c.name + "' needs MODULE GAUGE");
        c.module = parts[1];
        c.gauge = parts[2];
        c.steps.assign(parts.begin() + 3, parts.end());
        if (!names.insert(c.name).second)
            throw std::runtime_error(where + ": case '" + c.name + "' given twice");
        for (const auto& step : c.steps) {
            // run_cases adds --gauges itself, and results are always JSON, so these options are
            // refused in a case.
            if (step == "--gauges" || step == "--json")
                throw std::runtime_error(where + ": " + step + " does not belong in a case");
        }
        try {
            // The parsed request is discarded; parsing only checks the case, and its message gains
            // file, line and case name.
            parse_probe_arguments(probe_arguments(c));
        } catch (const std::invalid_argument& e) {
            throw std::runtime_error(where + ": case '" + c.name + "': " + e.what());
        }
        cases.push_back(std::move(c));
    }
    return cases;
}

std::vector<ConformCase> read_case_file(const std::string& path)
{
    return parse_cases(read_input_file(path, limits::kMaxCaseFileBytes, "case file"), path);
}

// Rebuilds the line that parse_cases reads back into the same name, module, gauge and steps, since
// no word holds whitespace.
std::string case_line(const ConformCase& conform_case)
{
    std::string line = conform_case.name + ": " + conform_case.module + " " + conform_case.gauge;
    for (const auto& step : conform_case.steps) line += " " + step;
    return line;
}

nlohmann::json run_cases(const std::vector<ConformCase>& cases, const std::string& gauges_folder)
{
    nlohmann::json result;
#if defined(_WIN32)
    result["host"] = "windows";
#else
    result["host"] = "native";
#endif
    result["cases"] = nlohmann::json::array();
    for (const ConformCase& c : cases) {
        nlohmann::json entry;
        entry["name"] = c.name;
        entry["module"] = c.module;
        entry["gauge"] = c.gauge;
        // --gauges comes after the case's steps; parse_cases has already refused it inside a case.
        std::vector<std::string> args = probe_arguments(c);
        args.push_back("--gauges");
        args.push_back(gauges_folder);
        try {
            // Any std::exception from parsing, loading or running is recorded as the case's error,
            // and the next case still runs.
            entry["report"] = run_probe(parse_probe_arguments(args));
        } catch (const std::exception& e) {
            entry["error"] = e.what();
        }
        result["cases"].push_back(std::move(entry));
    }
    return result;
}

}  // namespace gaugehost
