/*
 * Runs the conform subcommand in one of three modes. --compare reads two result documents, checks
 * each, prints every difference found and returns 1 if there is any. --generate prints a case line
 * for each default case of the gauges folder. Otherwise the command reads the case files, refuses
 * a case name seen twice across them, runs all cases against the folder and prints one JSON
 * document.
 */
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

#include "commands.h"
#include "host/base/input_file.h"
#include "host/base/json_input.h"
#include "host/base/limits.h"
#include "host/base/paths.h"
#include "host/probe/conform_cases.h"
#include "host/probe/conform_compare.h"
#include "host/probe/default_cases.h"

namespace gaugehost::cli {

static const char* kConformUsage =
    "usage: gaugehost conform CASE_FILE... [--gauges DIR]\n"
    "       gaugehost conform --generate [--gauges DIR]\n"
    "       gaugehost conform --compare EXPECTED.json ACTUAL.json\n"
    "\n"
    "Runs every case of the files, each on its module loaded fresh, and\n"
    "prints one JSON document with every case's probe report (or its\n"
    "error). A case file holds one case per line:\n"
    "    NAME: MODULE GAUGE [STEP]...\n"
    "with the steps of 'gaugehost probe'; '#' starts a comment line and a\n"
    "line ending in '\\' continues on the next.\n"
    "\n"
    "--generate prints default cases for every gauge of every module in\n"
    "DIR: tokens in, updates, hovers, clicks, holds, drags, failures, width.\n"
    "--compare compares two such documents field by field, numbers exactly,\n"
    "prints every difference and exits 1 if there is one.\n";

namespace {

// Case and result files are read up to limits::kMaxCaseFileBytes, and the path is passed on so
// that parse errors name the file.
nlohmann::json read_json(const std::string& path)
{
    return parse_json(read_input_file(path, limits::kMaxCaseFileBytes, "file"), path);
}

}  // namespace

int conform_command(const Args& args)
{
    if (wants_help(args, kConformUsage)) return 0;
    std::string folder = default_gauges_folder();
    std::vector<std::string> files;
    bool generate = false;
    bool compare = false;
    // Options and file names may come in any order; a later --gauges replaces an earlier one.
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--gauges") {
            if (i + 1 >= args.size()) throw std::invalid_argument("--gauges needs a value");
            folder = args[++i];
        } else if (args[i] == "--generate") {
            generate = true;
        } else if (args[i] == "--compare") {
            compare = true;
        } else if (args[i].rfind("--", 0) == 0) {
            throw std::invalid_argument("unknown option " + args[i]);
        } else {
            files.push_back(args[i]);
        }
    }
    if (generate && compare) throw std::invalid_argument("--generate and --compare exclude each other");

    if (compare) {
        if (files.size() != 2) throw std::invalid_argument("--compare needs EXPECTED.json ACTUAL.json");
        nlohmann::json expected = read_json(files[0]), actual = read_json(files[1]);
        check_result(expected, files[0]);
        check_result(actual, files[1]);
        auto differences = compare_results(expected, actual);
        // Each document's "host" field labels its side in the output, falling back to "expected"
        // and "actual".
        const std::string a = expected.value("host", "expected"), b = actual.value("host", "actual");
        for (const auto& d : differences) std::printf("%s\n", describe(d, a, b).c_str());
        // The case count reported comes from the expected document only.
        size_t count = result_cases(expected).size();
        if (differences.empty()) {
            std::printf("%s and %s agree on all %zu cases\n", a.c_str(), b.c_str(), count);
            return 0;
        }
        std::printf("%zu differences in %zu cases\n", differences.size(), count);
        return 1;
    }

    // The gauges folder is checked only from here on, since --compare never loads a module.
    if (!std::filesystem::is_directory(folder)) throw std::runtime_error(folder + ": no such folder");
    if (generate) {
        if (!files.empty()) throw std::invalid_argument("--generate takes no case files");
        std::printf("# Default cases for the gauges of %s (gaugehost conform --generate).\n", folder.c_str());
        for (const ConformCase& c : default_cases(folder)) std::printf("%s\n", case_line(c).c_str());
        return 0;
    }
    if (files.empty()) throw std::invalid_argument("expected CASE_FILE");
    std::vector<ConformCase> cases;
    std::set<std::string> names;
    for (const auto& f : files) {
        for (auto& c : read_case_file(f)) {
            // Names must be unique over all files together, not only within one; the error names
            // the origin of the second case.
            if (!names.insert(c.name).second)
                throw std::runtime_error(c.origin + ": case '" + c.name + "' given twice");
            cases.push_back(std::move(c));
        }
    }
    std::printf("%s\n", run_cases(cases, folder).dump().c_str());
    return 0;
}

}  // namespace gaugehost::cli
