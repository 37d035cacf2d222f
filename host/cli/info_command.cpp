/*
 * Implements `gaugehost info`. It reads module names and the `--gauges`/`--json` options, then
 * loads each named module, or every module in the folder when none is named, into one Host that
 * shares one TokenStore. Each module becomes ModuleFacts. In text mode the facts are printed as
 * each module loads; in JSON mode they are gathered into one report printed at the end. The exit
 * status combines every module's `facts.sound()`, so a single unsound module makes the command
 * return 1.
 */
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "commands.h"
#include "host/base/paths.h"
#include "host/gauges/host.h"
#include "host/gauges/module_facts.h"

namespace gaugehost::cli {

static const char* kInfoUsage =
    "usage: gaugehost info [MODULE]... [--gauges DIR] [--json]\n"
    "\n"
    "Loads each MODULE (default: every module in DIR) and reports what it\n"
    "carries: its version resource, the names its export directory gives,\n"
    "the DLLs it imports and, per gauge, the bitmaps its element records name\n"
    "and any the module lacks. The Windows host asks the Windows loader and\n"
    "version API (an imported DLL counts as a system DLL when the loader took\n"
    "it from the system folder); the native host reads a .gau file itself.\n"
    "For a .gau file it also checks that every gauge record the host writes\n"
    "into (headers, element records, tables, mouse lists, tooltip arguments)\n"
    "lies in a writable section. Exits 1 when a record does not or the host\n"
    "refuses a gauge.\n";

int info_command(const Args& args)
{
    if (wants_help(args, kInfoUsage)) return 0;
    std::string folder = default_gauges_folder();
    std::vector<std::string> names;
    bool json = false;
    // Options and module names may come in any order. Any other argument starting with "--" is
    // refused, and a `--gauges` with nothing after it throws rather than being taken as a name.
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--gauges") {
            if (i + 1 >= args.size()) throw std::invalid_argument("--gauges needs a value");
            folder = args[++i];
        } else if (args[i] == "--json") {
            json = true;
        } else if (args[i].rfind("--", 0) == 0) {
            throw std::invalid_argument("unknown option " + args[i]);
        } else {
            names.push_back(args[i]);
        }
    }
    // The folder is checked even when every module is named, because `module_file_in` looks names
    // up inside it.
    if (!std::filesystem::is_directory(folder)) throw std::runtime_error(folder + ": no such folder");
    if (names.empty()) names = modules_in_folder(folder);
    if (names.empty()) throw std::runtime_error(folder + ": no gauge modules found");

    // A single Host loads every module in turn, rather than a fresh host per module.
    TokenStore tokens;
    Host host(tokens);
    nlohmann::json report;
    report["modules"] = nlohmann::json::array();
    bool sound = true;
    for (const auto& name : names) {
        std::string path = module_file_in(folder, name);
        // An unknown name stops the whole command. In text mode the modules before it have already
        // been printed; in JSON mode nothing has.
        if (path.empty()) throw std::runtime_error("unknown module '" + name + "' in " + folder);
        ModuleFacts facts = module_facts(host.load_module(path));
        // `&=` on bool keeps `sound` false once any module fails, while later modules are still
        // reported.
        sound &= facts.sound();
        if (json)
            report["modules"].push_back(facts_json(facts));
        else
            std::fputs(facts_text(facts).c_str(), stdout);
    }
    // The JSON report is printed once, indented by two spaces, after every module has loaded.
    if (json) std::printf("%s\n", report.dump(2).c_str());
    return sound ? 0 : 1;
}

}  // namespace gaugehost::cli
