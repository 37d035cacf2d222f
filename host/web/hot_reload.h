// Hot reload (`serve --watch`): a gauge, framework or artwork source saved
// in the project is rebuilt in the build folder the gauges come from, and
// what the build changed goes into the running panel: a rebuilt module in
// place of the old one, redrawn bitmaps in place of the old ones. The simulation stays as it was: the
// aircraft (tokens, switch positions, the flight), host time, failures and which windows are open live
// outside the modules; the page is not reloaded.
//
// A build that fails, or a rebuilt module that does not load, is shown in
// the page (the state's "reload" entry) with the compiler's first error and
// its file and line, and the last good module keeps running; the next good
// build clears it.
#pragma once

#include <atomic>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace gaugehost::web {

class PanelLoop;

// A build folder of the project: BUILD/gauges holds the modules, and
// BUILD/CMakeCache.txt names the sources it builds.
struct BuildFolder {
    std::filesystem::path build;
    std::filesystem::path source;
    std::filesystem::path gauges;
    std::string cmake;  // the cmake program that made the folder
};

// The build folder of a gauges folder; throws std::invalid_argument saying
// what is missing when the folder is not BUILD/gauges of a build folder.
BuildFolder find_build_folder(const std::string& gauges);

// What the page is shown of a build that failed or a module that did not
// load: the first error's words, the file (relative to the sources when it
// is one of them) and line it names (0: none), and the output it came in.
struct BuildProblem {
    std::string message;
    std::string file;
    int line = 0;
    std::string output;
    nlohmann::json to_json() const;
};

// The first error of a build's output ("FILE:LINE:COL: error: ..." of the
// compiler, or else the first line naming an error).
BuildProblem read_build_failure(const std::string& output, const std::filesystem::path& source);

// What the watcher asks of the panel loop after a build.
struct ReloadRequest {
    // A build ran; a good one (no problem) clears the problem shown and
    // puts into the panel each module whose file or bitmaps it changed.
    bool built = false;
    std::optional<BuildProblem> problem;
    // The panel file was saved: its panel in place of the running one.
    bool panel = false;
    // A bitmap of a module was saved in the gauges folder (no build).
    bool bitmaps = false;
};

// Watches the sources of a running panel's modules and their artwork,
// rebuilds and reloads on its own thread until it goes.
class HotReload {
public:
    // Throws std::invalid_argument when `gauges` is not in a build folder,
    // std::runtime_error when the folders cannot be watched.
    HotReload(PanelLoop& loop, const std::string& gauges);
    ~HotReload();
    HotReload(const HotReload&) = delete;
    HotReload& operator=(const HotReload&) = delete;

    const BuildFolder& folder() const { return folder_; }

private:
    struct Saved;
    void run();
    Saved wait_for_saves();
    // Runs `cmake --build` for the targets; nullopt when it succeeded.
    std::optional<BuildProblem> build(const std::vector<std::string>& targets);

    PanelLoop* loop_;
    BuildFolder folder_;
    std::vector<std::string> modules_;  // the panel's modules: their build targets
    std::filesystem::path panel_file_;  // the panel file watched (none for a tape)
    int inotify_ = -1;
    int stop_pipe_[2] = {-1, -1};
    std::atomic<int> build_pid_{-1};
    std::atomic<bool> stopping_{false};
    std::vector<std::pair<int, std::filesystem::path>> watched_;  // watch descriptor, folder
    std::thread thread_;
};

}  // namespace gaugehost::web
