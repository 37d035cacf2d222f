// `gaugehost replay` and `gaugehost diff`: a flight tape played into the
// gauges without the aircraft, as frames, or into two builds compared.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "commands.h"
#include "frame_output.h"
#include "host/base/paths.h"
#include "host/panel/tape_diff.h"
#include "host/panel/tape_player.h"
#include "panel_render.h"

namespace gaugehost::cli {

namespace {

// Help text for `replay`, handed to wants_help before any argument is read.
const char* kReplayUsage =
    "usage: gaugehost replay TAPE [--gauges DIR] [--out DIR [--fps F] [--gif-width W] [--frames]]\n"
    "\n"
    "Plays a flight tape (`run --tape`, `serve --tape`) into the gauges, without\n"
    "the aircraft: each gauge reads what it read when the tape was recorded and\n"
    "gets the same clicks, so the gauges of the build that recorded it go\n"
    "through the same pictures. A torn tape plays up to its last whole second.\n"
    "  --gauges DIR     the modules to play it into (default: this build's)\n"
    "  --out DIR        writes what the panel shows, as `run` does: DIR/panel.gif\n"
    "                   and, with --frames, DIR/frame_00000.png, ...\n"
    "  --fps F          frames per second of host time, up to 18 (default 6)\n"
    "  --gif-width W    width of the animated picture (default 480; 0: none)\n";

// Help text for `diff`; the exit codes it lists are the ones diff_command returns.
const char* kDiffUsage =
    "usage: gaugehost diff TAPE --gauges DIR_A --gauges DIR_B [--out DIR]\n"
    "\n"
    "Plays a flight tape into two builds of the gauges and compares every gauge's\n"
    "pictures after every host update. Reports, for each gauge whose pictures\n"
    "differ, the first update at which they do and how many pixels, and writes\n"
    "the two pictures and where they differ side by side (DIR/Module_Gauge.png;\n"
    "DIR defaults to TAPE's name with -diff). Exit code 0 when no picture\n"
    "differs, 1 when one does, 2 when the tape or a build cannot be played.\n";

void tape_argument(const Args& args, size_t i, std::string& tape)
{
    if (!tape.empty())
        throw std::invalid_argument("unexpected argument '" + args[i] + "' (one tape at a time)");
    tape = args[i];
}

}  // namespace

int replay_command(const Args& args)
{
    if (wants_help(args, kReplayUsage)) return 0;
    std::string tape, gauges;
    FrameOptions frame_options;
    // Options may come before or after TAPE; any other word starting with "--" is rejected, and
    // every other word goes to tape_argument.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--gauges")
            gauges = option_value(args, i);
        else if (a == "--out")
            frame_options.out = option_value(args, i);
        else if (a == "--fps")
            frame_options.fps = number_option(a, option_value(args, i), 0.01, Host::kUpdateRate);
        else if (a == "--gif-width")
            frame_options.gif_width = int(number_option(a, option_value(args, i), 0, 4096));
        else if (a == "--frames")
            frame_options.full_frames = true;
        else if (a.rfind("--", 0) == 0)
            throw std::invalid_argument("unexpected argument '" + a + "'");
        else
            tape_argument(args, i, tape);
    }
    if (tape.empty()) throw std::invalid_argument("missing TAPE");
    if (gauges.empty()) gauges = default_gauges_folder();

    TapePlayer player(std::make_unique<TapeReader>(tape), gauges);
    std::unique_ptr<FrameOutput> frames;
    // Frames are captured only with --out; without it the tape is just played through and counted.
    if (!frame_options.out.empty()) frames = std::make_unique<FrameOutput>(frame_options, player.panel());
    // Each play_update plays one host update and returns false when the tape has no more to play;
    // after each one the frame writer decides from the host time whether a picture is due.
    while (player.play_update())
        if (frames) frames->capture_if_due(player.time());
    // A non-empty torn() says why the tape ended early; the summary below still counts what was
    // played.
    if (!player.torn().empty())
        std::printf("note: %s; played up to %.2f s\n", player.torn().c_str(), player.time());
    std::printf("played %d host updates, %.2f s of host time, of %s into %s\n", player.updates(),
                player.time(), tape.c_str(), gauges.c_str());
    if (frames) frames->finish(player.time());
    return 0;
}

int diff_command(const Args& args)
{
    namespace fs = std::filesystem;
    if (wants_help(args, kDiffUsage)) return 0;
    std::string tape, out;
    std::vector<std::string> builds;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--gauges")
            builds.push_back(option_value(args, i));
        else if (a == "--out")
            out = option_value(args, i);
        else if (a.rfind("--", 0) == 0)
            throw std::invalid_argument("unexpected argument '" + a + "'");
        else
            tape_argument(args, i, tape);
    }
    if (tape.empty()) throw std::invalid_argument("missing TAPE");
    // Exactly two builds are accepted, passed to compare_builds in the order given.
    if (builds.size() != 2) throw std::invalid_argument("give two builds: --gauges DIR_A --gauges DIR_B");
    // Both folders are checked before anything plays, so a mistyped folder fails as an argument
    // error rather than inside compare_builds with exit code 2.
    for (const std::string& b : builds)
        if (!fs::is_directory(b)) throw std::invalid_argument(b + ": no such gauges folder");
    // The default output sits beside the tape: `flights/t1.tape` gives `flights/t1-diff`.
    if (out.empty())
        out = (fs::path(tape).parent_path() / (fs::path(tape).stem().string() + "-diff")).string();

    TapeComparison result;
    try {
        // The callback runs once for each diverging gauge as it is found; the output folder is
        // made only then, so a run without divergences creates none, and a failure to make it is
        // not checked here.
        result = compare_builds(tape, builds[0], builds[1], [&](const GaugeDivergence& d) {
            std::error_code ec;
            fs::create_directories(out, ec);
            std::string file = d.gauge;
            // A '!' in the gauge name becomes '_' in the file name, so `Module!Gauge` is written
            // as `Module_Gauge.png`.
            std::replace(file.begin(), file.end(), '!', '_');
            const std::string picture = (fs::path(out) / (file + ".png")).string();
            write_png(side_by_side(d.first, d.second), picture);
            std::printf("%s: differs from update %d (%.2f s): %ld pixels; %s\n", d.gauge.c_str(), d.update,
                        d.time, d.pixels, picture.c_str());
            std::fflush(stdout);
        });
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gaugehost diff: %s\n", e.what());
        return 2;
    }
    if (!result.torn.empty())
        std::printf("note: %s; compared up to %.2f s\n", result.torn.c_str(), result.time);
    if (result.divergences.empty()) {
        std::printf("no gauge's pictures differ over %d host updates (%.2f s)\n", result.updates,
                    result.time);
        return 0;
    }
    std::printf("%zu gauges differ over %d host updates (%.2f s)\n", result.divergences.size(),
                result.updates, result.time);
    return 1;
}

}  // namespace gaugehost::cli
