#include "hot_reload.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <regex>
#include <stdexcept>

#include "host/base/input_file.h"
#include "host/base/limits.h"
#include "host/panel/panel_config.h"
#include "panel_loop.h"
#include "panel_state.h"

namespace gaugehost::web {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The folders of the project whose sources make up the modules, and the
// artwork generator's.
const char* const kModuleSourceFolders[] = {"flight", "engine", "electric", "framework"};
const char* const kArtFolder = "art";
// The build's own target that draws every module's bitmaps, and the stamp
// it leaves in the gauges folder once it has run there.
const char* const kArtTarget = "art";
const char* const kArtStamp = "art.stamp";

// An editor saves a file in several steps (a temporary file, a rename, a
// backup): the build waits until the folder has been quiet this long, and
// for a stream of saves no longer than the most.
constexpr auto kSettle = std::chrono::milliseconds(60);
constexpr auto kMostSettle = std::chrono::milliseconds(1000);

std::string cache_entry(const std::string& cache, const std::string& name)
{
    // NAME:TYPE=VALUE, one a line.
    size_t at = 0;
    while (at < cache.size()) {
        size_t end = cache.find('\n', at);
        if (end == std::string::npos) end = cache.size();
        std::string_view line(cache.data() + at, end - at);
        if (line.starts_with(name + ":")) {
            size_t eq = line.find('=');
            if (eq != std::string_view::npos) {
                std::string value(line.substr(eq + 1));
                if (!value.empty() && value.back() == '\r') value.pop_back();
                return value;
            }
        }
        at = end + 1;
    }
    return {};
}

bool is_source_file(const std::string& name)
{
    if (name.empty() || name[0] == '.') return false;  // an editor's own files
    const std::string extension = fs::path(name).extension().string();
    return extension == ".cpp" || extension == ".h" || name == "CMakeLists.txt";
}

}  // namespace

BuildFolder find_build_folder(const std::string& gauges)
{
    std::error_code ec;
    if (!fs::is_directory(gauges, ec)) throw std::invalid_argument("--watch: no gauges folder " + gauges);
    BuildFolder f;
    f.gauges = fs::canonical(gauges, ec);
    f.build = f.gauges.parent_path();
    const fs::path cache = f.build / "CMakeCache.txt";
    if (f.gauges.filename() != "gauges" || !fs::is_regular_file(cache, ec))
        throw std::invalid_argument("--watch: " + gauges +
                                    " is not the gauges folder of a build folder (BUILD/gauges beside "
                                    "BUILD/CMakeCache.txt), so there is nothing to rebuild it with");
    const std::string text =
        read_input_file(cache.string(), limits::kMaxBuildCacheBytes, "the build folder's CMakeCache.txt");
    f.source = cache_entry(text, "CMAKE_HOME_DIRECTORY");
    f.cmake = cache_entry(text, "CMAKE_COMMAND");
    if (f.source.empty() || !fs::is_regular_file(f.source / "CMakeLists.txt", ec))
        throw std::invalid_argument("--watch: " + cache.string() +
                                    " names no source folder of the project (" +
                                    (f.source.empty() ? "no CMAKE_HOME_DIRECTORY" : f.source.string()) + ")");
    if (f.cmake.empty()) f.cmake = "cmake";
    return f;
}

json BuildProblem::to_json() const
{
    return {{"message", message}, {"file", file}, {"line", line}, {"output", output}};
}

BuildProblem read_build_failure(const std::string& output, const fs::path& source)
{
    BuildProblem p;
    p.output = output.substr(0, limits::kMaxBuildOutputKept);
    // The compiler's "FILE:LINE:COLUMN: error: WORDS" (or "fatal error").
    static const std::regex compiler(R"(^(.+?):(\d+):(?:\d+:)?\s*(?:fatal )?error:\s*(.*)$)");
    std::string fallback;
    size_t at = 0;
    while (at < output.size()) {
        size_t end = output.find('\n', at);
        if (end == std::string::npos) end = output.size();
        const std::string line = output.substr(at, end - at);
        at = end + 1;
        std::smatch m;
        if (std::regex_match(line, m, compiler)) {
            fs::path file = m[1].str();
            const fs::path relative = file.lexically_relative(source);
            p.file = !relative.empty() && *relative.begin() != ".." ? relative.string() : file.string();
            p.line = int(std::min(std::stol(m[2].str().substr(0, 9)), 999999999L));
            p.message = m[3].str();
            return p;
        }
        if (fallback.empty() &&
            (line.find("error") != std::string::npos || line.find("Error") != std::string::npos))
            fallback = line;
    }
    p.message = fallback.empty() ? "the build failed" : fallback;
    return p;
}

// ---------------------------------------------------------------------------
// On the loop's thread: the rebuilt modules and bitmaps into the panel.

namespace {

// What a file was when last looked at: a rebuilt or redrawn one differs.
std::string file_stamp(const fs::path& file)
{
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return "none";
    return std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
           std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

// The same for every bitmap of a module's folder, in name order.
std::string folder_stamp(const fs::path& folder)
{
    std::vector<std::string> entries;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.path().extension() == ".bmp")
            entries.push_back(e.path().filename().string() + "=" + file_stamp(e.path()));
    std::sort(entries.begin(), entries.end());
    std::string stamp;
    for (const auto& e : entries) stamp += e + ";";
    return stamp;
}

std::string module_stamp(const Module& m)
{
    return file_stamp(m.path()) + (m.code_path() != m.path() ? "|" + file_stamp(m.code_path()) : "");
}

std::string bitmaps_stamp(const Module& m)
{
    return folder_stamp(fs::path(m.path()).parent_path() / m.name());
}

}  // namespace

// The panel's modules in the order the panel first places them.
std::vector<Module*> PanelLoop::State::panel_modules()
{
    std::vector<Module*> modules;
    for (Panel::Window& w : panel().windows())
        for (Panel::PlacedGauge& g : w.gauges)
            if (std::find(modules.begin(), modules.end(), &g.gauge->module()) == modules.end())
                modules.push_back(&g.gauge->module());
    return modules;
}

// Where a gauge is drawn now: sent whole in the next frame, so that a
// reloaded gauge that became smaller leaves nothing of the old one.
void PanelLoop::State::redraw_gauge(Panel::Window& w, const Panel::PlacedGauge& g)
{
    redraw.push_back({w.config.ident, {g.x, g.y, g.width, g.height}});
}

// A rebuilt module in place of the loaded one, as the simulator reloads a
// panel: the new build is loaded and its gauges made first, so that one
// that does not load leaves the old one running; then the old gauges are
// killed and the old module unloaded (deinit), the new one started (init)
// and its gauges installed and initialised. Throws BuildProblem.
void PanelLoop::State::reload_module(Module& old)
{
    struct Staged {
        Panel::Window* window;
        Panel::PlacedGauge* placed;
        std::unique_ptr<Gauge> gauge;
    };
    std::unique_ptr<Module> fresh;
    try {
        fresh = std::make_unique<Module>(old.path(), host().services(), Module::Start::later);
    } catch (const std::exception& e) {
        throw BuildProblem{e.what(), fs::path(old.path()).filename().string(), 0, {}};
    }
    std::vector<Staged> staged;
    for (Panel::Window& w : panel().windows())
        for (Panel::PlacedGauge& g : w.gauges) {
            if (&g.gauge->module() != &old) continue;
            const GaugePlacement& p = g.placement;
            auto problem = [&](const std::string& message) {
                return BuildProblem{message, panel().config().path, p.line, {}};
            };
            GaugeHeader* header = fresh->find_gauge(p.gauge);
            if (!header) throw problem("module " + p.module + " has no gauge '" + p.gauge + "' now");
            try {
                auto gauge = std::make_unique<Gauge>(host(), *fresh, header);
                gauge->set_panel_index(g.gauge->panel_index());
                if (p.width) gauge->set_drawn_width(*p.width);
                staged.push_back({&w, &g, std::move(gauge)});
            } catch (const std::exception& e) {
                throw problem(e.what());
            }
        }

    {
        Host::Scope scope(host());
        for (Staged& s : staged)
            if (GaugeHeader* h = s.placed->gauge->header(); h->kill) h->kill();
    }
    for (Staged& s : staged) {
        redraw_gauge(*s.window, *s.placed);
        compositor.forget(*s.placed->gauge);
        s.placed->gauge = std::move(s.gauge);
        s.placed->width = s.placed->gauge->drawn_width();
        s.placed->height = drawn_height(*s.placed->gauge);
    }
    host().replace_module(old, std::move(fresh));
    {
        // The host keeps the module's bitmaps itself: it has no resource
        // handle to install with.
        Host::Scope scope(host());
        for (Staged& s : staged) {
            GaugeHeader* h = s.placed->gauge->header();
            if (h->install) h->install(0);
            if (h->initialise) h->initialise();
        }
    }
    for (Staged& s : staged)
        if (s.window->visible) s.placed->gauge->update();
}

// Redrawn bitmaps of a module whose code stays: its gauges are drawn
// whole again from the new bitmaps. Throws BuildProblem for a bitmap that
// cannot be read, and the gauges keep the bitmaps they had.
void PanelLoop::State::reload_bitmaps(Module& module)
{
    try {
        module.read_bitmaps_again();
    } catch (const std::runtime_error& e) {
        throw BuildProblem{e.what(), fs::path(module.path()).filename().string(), 0, {}};
    }
    for (Panel::Window& w : panel().windows())
        for (Panel::PlacedGauge& g : w.gauges) {
            if (&g.gauge->module() != &module) continue;
            redraw_gauge(w, g);
            compositor.forget(*g.gauge);
        }
    for (Panel::Window& w : panel().windows())
        for (Panel::PlacedGauge& g : w.gauges)
            if (&g.gauge->module() == &module) g.height = drawn_height(*g.gauge);
}

void PanelLoop::State::end_page_recording()
{
    if (page_recording) record({{"stop", true}});
}

void PanelLoop::State::reload_panel_file()
{
    const std::string& path = panel().config().path;
    try {
        PanelConfig changed = load_panel_config(path);
        end_page_recording();
        session->change_panel(std::move(changed));
        forget_gauges();
        reload_note["panel"] = reload_note.value("panel", 0) + 1;
        reload_note["reloads"] = reload_note["reloads"].get<int>() + 1;
        reload_note["reloaded"] = json::array({fs::path(panel().config().path).filename().string()});
        reload_note["error"] = nullptr;
    } catch (const PanelConfigError& e) {
        reload_note["error"] = BuildProblem{e.words(), path, e.line(), {}}.to_json();
    }
}

// A tape playing: the new build plays it again from its start up to where
// it was, so that what it shows is exactly what the new build would have
// drawn along the flight.
std::optional<BuildProblem> PanelLoop::State::replay_changed_build(json& reloaded)
{
    for (Module* m : panel_modules()) {
        const std::string name = m->name(), code = module_stamp(*m), bitmaps = bitmaps_stamp(*m);
        if (code == module_stamps[name] && bitmaps == bitmap_stamps[name]) continue;
        reloaded.push_back(name);
        module_stamps[name] = code;
        bitmap_stamps[name] = bitmaps;
    }
    if (reloaded.empty()) return std::nullopt;
    try {
        replay->reload_build();
        forget_gauges();
    } catch (const std::exception& e) {
        return BuildProblem{e.what(), {}, 0, {}};
    }
    return std::nullopt;
}

std::optional<BuildProblem> PanelLoop::State::reload_changed_modules(json& reloaded)
{
    std::optional<BuildProblem> failed;
    for (Module* m : panel_modules()) {
        const std::string name = m->name();
        const std::string code = module_stamp(*m), bitmaps = bitmaps_stamp(*m);
        try {
            if (code != module_stamps[name]) {
                end_page_recording();
                reload_module(*m);  // m is gone
                reloaded.push_back(name);
            } else if (bitmaps != bitmap_stamps[name]) {
                end_page_recording();
                reload_bitmaps(*m);
                reloaded.push_back(name + " bitmaps");
            }
            module_stamps[name] = code;
            bitmap_stamps[name] = bitmaps;
        } catch (const BuildProblem& p) {
            // Its stamps stay: the next build tries it again.
            if (!failed) failed = p;
        }
    }
    return failed;
}

json PanelLoop::State::hot_reload(const ReloadRequest& request)
{
    if (reload_note.is_null()) {
        reload_note = {{"watching", true},
                       {"builds", 0},
                       {"reloads", 0},
                       {"reloaded", json::array()},
                       {"error", nullptr}};
        for (Module* m : panel_modules()) {
            module_stamps[m->name()] = module_stamp(*m);
            bitmap_stamps[m->name()] = bitmaps_stamp(*m);
        }
    }
    json modules = json::array();
    for (Module* m : panel_modules()) modules.push_back(m->name());
    json answer = {{"modules", modules}, {"panel", replay ? std::string() : panel().config().path}};
    if (!request.built && !request.panel && !request.bitmaps) return answer;
    state_asked = true;
    if (request.panel) {
        // A tape brings its own panel.
        if (!replay) reload_panel_file();
        return answer;
    }
    if (request.built) reload_note["builds"] = reload_note["builds"].get<int>() + 1;
    if (request.problem) {
        reload_note["error"] = request.problem->to_json();
        return answer;
    }
    json reloaded = json::array();
    const std::optional<BuildProblem> failed =
        replay ? replay_changed_build(reloaded) : reload_changed_modules(reloaded);
    reload_note["error"] = failed ? failed->to_json() : json(nullptr);
    if (!reloaded.empty()) {
        reload_note["reloads"] = reload_note["reloads"].get<int>() + 1;
        reload_note["reloaded"] = reloaded;
    }
    answer["reloaded"] = reloaded;
    return answer;
}

json PanelLoop::hot_reload(const ReloadRequest& request)
{
    return call([request](State& s) { return s.hot_reload(request); });
}

// ---------------------------------------------------------------------------
// The watcher's thread: saves, builds, and the loop's reloads.

struct HotReload::Saved {
    bool modules = false;
    bool art = false;
    bool panel = false;
    bool bitmaps = false;  // saved in a module's bitmap folder, not built
    bool any() const { return modules || art || panel || bitmaps; }
};

HotReload::HotReload(PanelLoop& loop, const std::string& gauges)
    : loop_(&loop), folder_(find_build_folder(gauges))
{
    json answer = loop.hot_reload({});
    for (const json& m : answer["modules"]) modules_.push_back(m.get<std::string>());
    if (!answer["panel"].get<std::string>().empty())
        panel_file_ = fs::absolute(answer["panel"].get<std::string>());

    inotify_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (inotify_ < 0)
        throw std::runtime_error(std::string("--watch: cannot watch files: ") + std::strerror(errno));
    if (::pipe2(stop_pipe_, O_CLOEXEC) != 0) {
        ::close(inotify_);
        throw std::runtime_error(std::string("--watch: ") + std::strerror(errno));
    }
    std::vector<fs::path> folders;
    for (const char* f : kModuleSourceFolders) folders.push_back(folder_.source / f);
    folders.push_back(folder_.source / kArtFolder);
    if (!panel_file_.empty() &&
        std::find(folders.begin(), folders.end(), panel_file_.parent_path()) == folders.end())
        folders.push_back(panel_file_.parent_path());
    // The modules' bitmaps, for an author who paints them rather than
    // drawing them in art/.
    for (const std::string& m : modules_) folders.push_back(folder_.gauges / m);
    // Saved by rename or written in place, created or deleted: not opened
    // or read, and not the temporary files' own writes.
    const uint32_t mask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE;
    for (const fs::path& f : folders) {
        std::error_code ec;
        if (!fs::is_directory(f, ec)) continue;
        const int wd = ::inotify_add_watch(inotify_, f.c_str(), mask);
        if (wd < 0) {
            const std::string why = std::strerror(errno);
            ::close(inotify_);
            ::close(stop_pipe_[0]);
            ::close(stop_pipe_[1]);
            throw std::runtime_error("--watch: cannot watch " + f.string() + ": " + why);
        }
        watched_.push_back({wd, f});
    }
    thread_ = std::thread([this] { run(); });
}

HotReload::~HotReload()
{
    stopping_ = true;
    if (const int pid = build_pid_.load(); pid > 0) ::kill(-pid, SIGTERM);  // the build's process group
    (void)!::write(stop_pipe_[1], "x", 1);
    if (thread_.joinable()) thread_.join();
    ::close(inotify_);
    ::close(stop_pipe_[0]);
    ::close(stop_pipe_[1]);
}

// The saves that matter, once the folders have settled; none when stopping.
HotReload::Saved HotReload::wait_for_saves()
{
    using clock = std::chrono::steady_clock;
    Saved saved;
    clock::time_point first{}, last{};
    // The panel file's folder is watched for that file alone.
    const auto is_source_folder = [&](const fs::path& dir) {
        if (dir == folder_.source / kArtFolder) return true;
        for (const char* f : kModuleSourceFolders)
            if (dir == folder_.source / f) return true;
        return false;
    };
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        int timeout = -1;
        if (saved.any()) {
            const auto now = clock::now();
            const auto until = std::min(last + kSettle, first + kMostSettle);
            if (now >= until) return saved;
            timeout = int(std::chrono::ceil<std::chrono::milliseconds>(until - now).count());
        }
        pollfd fds[2] = {{inotify_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
        const int n = ::poll(fds, 2, timeout);
        if (stopping_ || fds[1].revents) return {};
        if (n <= 0) continue;
        for (;;) {
            const ssize_t got = ::read(inotify_, buffer, sizeof buffer);
            if (got <= 0) break;
            for (ssize_t at = 0; at < got;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                at += ssize_t(sizeof(inotify_event) + e->len);
                if (!e->len) continue;
                const std::string name = e->name;
                auto folder = std::find_if(watched_.begin(), watched_.end(),
                                           [&](const auto& w) { return w.first == e->wd; });
                if (folder == watched_.end()) continue;
                const fs::path& dir = folder->second;
                const bool first_save = !saved.any();
                if (!panel_file_.empty() && dir == panel_file_.parent_path() &&
                    name == panel_file_.filename())
                    saved.panel = true;
                else if (dir.parent_path() == folder_.gauges && fs::path(name).extension() == ".bmp")
                    saved.bitmaps = true;
                else if (!is_source_folder(dir))
                    continue;
                else if (dir == folder_.source / kArtFolder && is_source_file(name))
                    saved.art = true;
                else if (dir != folder_.source / kArtFolder && is_source_file(name))
                    saved.modules = true;
                else
                    continue;
                last = clock::now();
                if (first_save) first = last;
            }
        }
    }
}

std::optional<BuildProblem> HotReload::build(const std::vector<std::string>& targets)
{
    std::vector<std::string> args = {folder_.cmake, "--build", folder_.build.string(), "--target"};
    args.insert(args.end(), targets.begin(), targets.end());
    const long cores = std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN));
    args.push_back("--parallel");
    args.push_back(std::to_string(cores));
    int out[2];
    auto cannot_start = [] {
        return BuildProblem{"cannot start the build: " + std::string(std::strerror(errno)), {}, 0, {}};
    };
    if (::pipe2(out, O_CLOEXEC) != 0) return cannot_start();
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(out[0]);
        ::close(out[1]);
        return cannot_start();
    }
    if (pid == 0) {
        // A process group of its own, so that a stop ends every compiler.
        ::setpgid(0, 0);
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        // The compiler's words as the problem reader expects them.
        ::setenv("LC_ALL", "C", 1);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        std::fprintf(stderr, "cannot run %s: %s\n", argv[0], std::strerror(errno));
        ::_exit(127);
    }
    ::setpgid(pid, pid);
    build_pid_ = pid;
    ::close(out[1]);
    std::string output;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (output.size() < limits::kMaxBuildOutputKept) output.append(buffer, size_t(n));
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    build_pid_ = -1;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::nullopt;
    return read_build_failure(output, folder_.source);
}

void HotReload::run()
{
    while (!stopping_) {
        const Saved saved = wait_for_saves();
        if (stopping_) break;
        try {
            if (saved.panel) loop_->hot_reload({false, std::nullopt, true});
            // Bitmaps the art build below draws come in with it.
            if (saved.bitmaps && !saved.modules && !saved.art)
                loop_->hot_reload({false, std::nullopt, false, true});
            if (saved.modules) {
                std::optional<BuildProblem> problem = build(modules_);
                if (stopping_) break;
                loop_->hot_reload({true, problem});
                if (problem) continue;
            }
            // The artwork is drawn from the modules' records: redrawn after
            // they change too, where this build folder draws it at all.
            std::error_code ec;
            if (saved.art || (saved.modules && fs::exists(folder_.gauges / kArtStamp, ec))) {
                std::optional<BuildProblem> problem = build({kArtTarget});
                if (stopping_) break;
                loop_->hot_reload({true, problem});
            }
        } catch (const std::exception& e) {
            // The loop did not answer (busy or stopping): the next save
            // tries again.
            std::fprintf(stderr, "gaugehost serve --watch: %s\n", e.what());
        }
    }
}

}  // namespace gaugehost::web
