/*
 * Holds the argument helpers the commands share, plus the `list` and `probe` commands.
 * `wants_help` is checked first by each command, so help wins over any parse error. `option_value`
 * hands out an option's value and moves the cursor past it. `list` loads every module in the
 * gauges folder into one Host and prints each gauge's name and size field. `probe` turns its
 * arguments into a ProbeRequest, runs it and prints the report either as JSON or through
 * `probe_report_text`.
 */
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "commands.h"
#include "host/base/paths.h"
#include "host/gauges/host.h"
#include "host/probe/probe_arguments.h"
#include "probe_text.h"

namespace gaugehost::cli {

// Every argument is scanned, so "-h" or "--help" anywhere, even in the place of an option's value,
// prints the usage and stops the command.
bool wants_help(const Args& args, const char* usage)
{
    for (const auto& a : args) {
        if (a == "--help" || a == "-h") {
            std::fputs(usage, stdout);
            return true;
        }
    }
    return false;
}

// On success `i` moves onto the value, so the caller's `++i` steps past both. For "--port 80" with
// `i` on "--port", it returns "80" with `i` now on it. A missing or empty value throws. The
// message names `option` when given, else `args[i]`; serve passes "--tls" for its second value
// because `args[i]` is then the certificate.
const std::string& option_value(const Args& args, size_t& i, const char* option)
{
    if (i + 1 >= args.size() || args[i + 1].empty())
        throw std::invalid_argument((option ? std::string(option) : args[i]) + " needs a value");
    return args[++i];
}

static const char* kListUsage =
    "usage: gaugehost list [--gauges DIR]\n"
    "\n"
    "Loads every gauge module in DIR (default: the gauges folder beside the\n"
    "host's bin folder) and prints its gauges in Linkage order with their\n"
    "size fields.\n";

int list_command(const Args& args)
{
    if (wants_help(args, kListUsage)) return 0;
    std::string folder = default_gauges_folder();
    // `--gauges` with a value is the only argument `list` takes. A trailing `--gauges` with no
    // value falls through to the "unexpected argument" error.
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--gauges" && i + 1 < args.size())
            folder = args[++i];
        else
            throw std::invalid_argument("unexpected argument '" + args[i] + "'");
    }
    if (!std::filesystem::is_directory(folder)) throw std::runtime_error(folder + ": no such folder");
    auto names = modules_in_folder(folder);
    if (names.empty()) throw std::runtime_error(folder + ": no gauge modules found");
    TokenStore tokens;
    Host host(tokens);
    for (const auto& name : names) {
        // The names come from `modules_in_folder` of this same folder, so each is looked up where
        // it was found.
        Module& m = host.load_module(module_file_in(folder, name));
        std::printf("%s (%zu gauges)\n", m.name().c_str(), m.gauges().size());
        int index = 1;
        // Gauges are numbered from 1 in the order `gauges()` gives them.
        for (GaugeHeader* g : m.gauges()) std::printf("  %2d  %-24s size %u\n", index++, g->name, g->size);
    }
    return 0;
}

static const char* kProbeUsage =
    "usage: gaugehost probe MODULE GAUGE [STEP]... [--gauges DIR] [--json]\n"
    "\n"
    "Loads MODULE fresh, performs the steps in the order given and reports the\n"
    "gauge's state after the last one. Steps:\n"
    "  --token N=V        set token N to the double V (nan, inf, -0 accepted)\n"
    "  --token N=i:V      store the 32-bit integer V in the value field's low half\n"
    "  --updates K        run K updates of the gauge (0 is valid)\n"
    "  --update-gauge G   run one update of gauge G of the same module\n"
    "  --click X,Y[,F]    mouse action with flags F (default 0x20000000, left\n"
    "                     click), then one update\n"
    "  --hold X,Y,MS      press there, let MS ms of host time pass, release\n"
    "  --press X,Y  --move X,Y  --release\n"
    "                     the same in pieces; a move with the button down drags\n"
    "  --width W          draw the gauge at width W\n"
    "  --fail KEY  --repair KEY\n"
    "  --hover X,Y        read the tooltip there (may be repeated)\n"
    "Without a step that runs an update, one update runs after the leading\n"
    "--token steps. Positions are in drawn units from the gauge's top-left.\n";

int probe_command(const Args& args)
{
    if (wants_help(args, kProbeUsage)) return 0;
    // Every step and option is parsed before anything loads. The report then prints as indented
    // JSON or as text, depending on `request.json`.
    ProbeRequest request = parse_probe_arguments(args);
    nlohmann::json report = run_probe(request);
    if (request.json)
        std::printf("%s\n", report.dump(2).c_str());
    else
        std::fputs(probe_report_text(report).c_str(), stdout);
    return 0;
}

}  // namespace gaugehost::cli
