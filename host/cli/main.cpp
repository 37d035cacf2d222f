// gaugehost: load gauge modules, drive their gauges, draw and serve them.
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands.h"

namespace {

// One subcommand. `name` is matched against argv[1], `run` receives the arguments after it, and
// `summary` is what `usage` prints.
struct Command {
    const char* name;
    int (*run)(const gaugehost::cli::Args&);
    const char* summary;
};

// The order here is the order `usage` lists the commands in. Lookup takes the first entry whose
// name matches.
const Command commands[] = {
    {"list", gaugehost::cli::list_command, "modules and their gauges in Linkage order, with size fields"},
    {"probe", gaugehost::cli::probe_command, "drive one gauge through steps and report its state"},
    {"render", gaugehost::cli::render_command,
     "draw a gauge after probe steps, or a panel (--panel), to a PNG file"},
    {"run", gaugehost::cli::run_command, "fly the panel over host time: an animated GIF (and PNG frames)"},
    {"replay", gaugehost::cli::replay_command,
     "play a flight tape into the gauges: frames and an animated GIF"},
    {"diff", gaugehost::cli::diff_command,
     "play a flight tape into two builds and compare every gauge's pictures"},
    {"serve", gaugehost::cli::serve_command, "the interactive panel in a browser on 127.0.0.1"},
    {"conform", gaugehost::cli::conform_command,
     "run conformance case files in one process, compare two hosts' results"},
    {"info", gaugehost::cli::info_command, "what each module carries: version, exports, imports, bitmaps"},
};

void usage(FILE* to)
{
    std::fprintf(to, "usage: gaugehost COMMAND [ARGS...]\n\ncommands:\n");
    // `%-8s` pads each name to eight columns so the summaries line up.
    for (const Command& c : commands) std::fprintf(to, "  %-8s %s\n", c.name, c.summary);
    std::fprintf(to, "\n'gaugehost COMMAND --help' describes a command.\n");
}

}  // namespace

// Exit status: 0 for help, otherwise a command's own result. It is 2 for no command, an unknown
// command or a std::invalid_argument (a usage error), and 1 for any other std::exception.
int main(int argc, char** argv)
{
    if (argc < 2) {
        usage(stderr);
        return 2;
    }
    std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        usage(stdout);
        return 0;
    }
    // Holds only the command's own arguments, without the program name or the command name.
    std::vector<std::string> args(argv + 2, argv + argc);
    for (const Command& c : commands) {
        if (name != c.name) continue;
        try {
            return c.run(args);
        } catch (const std::invalid_argument& e) {
            std::fprintf(stderr, "gaugehost %s: %s\n(see 'gaugehost %s --help')\n", c.name, e.what(), c.name);
            return 2;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "gaugehost %s: %s\n", c.name, e.what());
            return 1;
        }
    }
    std::fprintf(stderr, "gaugehost: unknown command '%s'\n\n", name.c_str());
    usage(stderr);
    return 2;
}
