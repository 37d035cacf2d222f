// The abuse that takes long, run against a real `gaugehost serve` (and the
// other commands) as separate processes, with their memory, latency and
// exit figures printed and checked against the bounds. Opt-in: `bash
// tools/test.sh --stress` (or `ctest -L stress`); STRESS_SECONDS sets the
// length of the request storm (default 120).
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host/base/limits.h"
#include "host/dynamics/jsbsim_dynamics.h"
#include "tests/support/http_client.h"
#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using nlohmann::json;
using orvane_test::Answer;
using orvane_test::Connection;
using orvane_test::read_answer;

// Returns the elapsed time in fractional seconds on the steady clock, so a change to the system
// clock cannot distort it. Every duration and latency figure below is built on it.
double seconds_since(Clock::time_point t)
{
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// A field of /proc/PID/status in MB (VmRSS: resident now, VmHWM: its peak).
double status_mb(pid_t pid, const char* field)
{
    // The kernel reports these fields in kB, so dividing by 1024 gives MB. For example, "VmRSS:
    // 20480 kB" gives 20, because stod skips the leading spaces and stops at " kB". A missing
    // process or a missing field ends the loop with nothing found, and the function returns 0.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    // Keeping the colon in the key makes the prefix match only a whole field name.
    const std::string key = std::string(field) + ":";
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0) return std::stod(line.substr(key.size())) / 1024;
    return 0;
}

// Starts words[0] as a path, with no PATH search, and this process's environment. It returns the
// pid, or -1 on failure. When out_fd is given, the child's stdout goes into a pipe, and the read
// end is handed back; the caller must close it.
pid_t spawn(std::vector<std::string> words, int* out_fd = nullptr)
{
    int out[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out_fd) {
        if (pipe(out) != 0) return -1;
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        // The child drops its copy of the read end, so it holds only the write end.
        posix_spawn_file_actions_addclose(&actions, out[0]);
    }
    std::vector<char*> argv;
    // The argv pointers point into the strings of words, which the function owns by value. They
    // stay valid until posix_spawn has copied them.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (out_fd) {
        // The parent closes its write end at once. Otherwise reads on out_fd would never see end
        // of file after the child exits.
        close(out[1]);
        *out_fd = out[0];
    }
    return pid;
}

// Runs a command to its end: exit status, wall time and peak memory. The
// memory is measured by GNU time, a small process of its own: a child of
// this big test process would count the test's own memory as its peak.
struct Finished {
    int status = -1;
    double seconds = 0;
    double peak_mb = 0;
};
Finished run_to_end(std::vector<std::string> words)
{
    // /usr/bin/time writes the %M figure, peak resident size in kB, to a file named with this
    // test's pid. The command's own stdout therefore stays free.
    const fs::path measured = fs::temp_directory_path() / ("orvane_stress_time_" + std::to_string(getpid()));
    words.insert(words.begin(), {"/usr/bin/time", "-f", "%M", "-o", measured.string()});
    const auto start = Clock::now();
    pid_t pid = spawn(std::move(words));
    Finished f;
    int status = 0;
    // A command killed by a signal, or one that could not be spawned or waited on, keeps status
    // -1. Tests expecting 0 or 1 then fail.
    if (pid > 0 && waitpid(pid, &status, 0) == pid) f.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    f.seconds = seconds_since(start);
    // The last line (a failing command's status line comes first).
    std::ifstream in(measured);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty()) last = line;
    // Converts kB to MB; for example, 153600 gives 150. An empty or missing file gives 0.
    f.peak_mb = last.empty() ? 0 : std::stod(last) / 1024;
    fs::remove(measured);
    return f;
}

// `gaugehost serve` on a free port of this machine.
class Serve {
public:
    // Port 0 lets the server choose a free port. The constructor reads the server's stdout until
    // the announced URL shows which port it got, and throws with everything printed so far if none
    // appears.
    explicit Serve(std::vector<std::string> extra = {})
    {
        std::vector<std::string> words = {GAUGEHOST_BIN, "serve", "--port", "0", "--paused"};
        words.insert(words.end(), extra.begin(), extra.end());
        int out = -1;
        pid_ = spawn(words, &out);
        std::string said;
        // The 60 s deadline is checked only between reads. A read that blocks while the server
        // prints nothing can wait past it.
        for (auto until = Clock::now() + 60s; port_ == 0 && Clock::now() < until;) {
            char buf[256];
            ssize_t n = ::read(out, buf, sizeof buf);
            if (n <= 0) break;
            said.append(buf, size_t(n));
            if (size_t at = said.find("http://127.0.0.1:");
                at != std::string::npos && said.find('/', at + 17) != std::string::npos)
                port_ = std::stoi(said.substr(at + 17));
        }
        // Nothing more is read from the server's output after the port is known.
        close(out);
        if (port_ == 0) throw std::runtime_error("serve did not start: " + said);
    }
    ~Serve()
    {
        // stop() sets pid_ to -1, so a server already stopped is not signalled again here.
        if (pid_ > 0) stop();
    }
    // SIGTERM; seconds until it ended (it is killed after 30 s).
    double stop()
    {
        // The loop polls every 5 ms with WNOHANG, so the returned time has about that resolution.
        // After SIGKILL it waits blocking, so the child is always reaped before return.
        const auto start = Clock::now();
        kill(pid_, SIGTERM);
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (seconds_since(start) > 30) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(5ms);
        }
        pid_ = -1;
        return seconds_since(start);
    }
    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    double rss_mb() const { return status_mb(pid_, "VmRSS"); }
    double peak_mb() const { return status_mb(pid_, "VmHWM"); }

    // Each call opens a fresh connection, optionally bound to the local source address from, and
    // sends one request. The Host header names the server's port. The answer is read within
    // seconds. Different 127.0.0.x sources make the tests appear as separate clients.
    Answer request(const std::string& method, const std::string& path, const std::string& body = {},
                   const char* from = nullptr, double seconds = 20)
    {
        Connection c(port_, from);
        c.send(orvane_test::request_text("127.0.0.1:" + std::to_string(port_), method, path, {}, body));
        return read_answer(c, seconds);
    }
    Answer command(const json& c, const char* from = nullptr)
    {
        return request("POST", "/api/command", c.dump(), from);
    }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

// Flushes after each line, so every figure already printed stays in the output, in order, even if
// a later check aborts.
void figure(const std::string& what, double value, const char* unit)
{
    std::printf("  FIGURE %-58s %10.2f %s\n", what.c_str(), value, unit);
    std::fflush(stdout);
}

TEST(Stress, HeaderFlood)
{
    Serve s({"--fdm", "builtin"});
    const double before = s.rss_mb();
    // One request whose headers grow past 1 MB through repeated X-Flood lines. It never ends with
    // a blank line, so the server cannot treat it as complete.
    std::string lines = "GET /api/state HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(s.port()) + "\r\n";
    while (lines.size() < (1 << 20)) lines += "X-Flood: 1\r\n";
    // 288 MB offered, on one connection after another as each is cut off.
    size_t offered = 0, taken = 0;
    int connections = 0;
    // 288 MB in 36 MB shares means eight connections. Each sends until its share is done or send
    // fails because the server cut it, and each must be answered 431.
    while (offered < (288u << 20)) {
        Connection c(s.port(), "127.0.0.2");
        ++connections;
        size_t sent = 0;
        while (sent < (36u << 20) && c.send(lines)) sent += lines.size();
        // taken counts only whole copies of lines accepted by send. That includes bytes still
        // waiting in socket buffers.
        taken += sent;
        offered += 36u << 20;
        EXPECT_EQ(read_answer(c, 5).status, 431);
    }
    figure("header flood: connections", connections, "");
    figure("header flood: bytes taken before the cut (socket buffers too)", double(taken) / (1 << 20), "MB");
    figure("header flood: server memory before", before, "MB");
    figure("header flood: server memory after", s.rss_mb(), "MB");
    figure("header flood: server memory peak", s.peak_mb(), "MB");
    // Resident memory may grow by less than 32 MB, and the server must still answer normally
    // afterwards.
    EXPECT_LT(s.rss_mb() - before, 32);
    EXPECT_EQ(s.request("GET", "/api/state").status, 200);
}

TEST(Stress, SlowConnections)
{
    Serve s({"--fdm", "builtin"});
    std::vector<std::unique_ptr<Connection>> slow;
    for (int i = 0; i < 150; ++i) {
        slow.push_back(std::make_unique<Connection>(s.port(), "127.0.0.2"));
        slow.back()->send("GET /api/state HTTP/1.1\r\n");
    }
    std::atomic<bool> done{false};
    // Adds one header line to each slow connection about every 500 ms. The sleep is split into 10
    // ms slices, so done stops the thread within about 10 ms.
    std::thread trickle([&] {
        while (!done) {
            for (auto& c : slow) c->send("X-Slow: 1\r\n");
            for (int i = 0; i < 50 && !done; ++i) std::this_thread::sleep_for(10ms);
        }
    });
    std::vector<double> latency;
    const auto start = Clock::now();
    while (seconds_since(start) < 30) {
        const auto asked = Clock::now();
        EXPECT_EQ(s.request("GET", "/api/state", {}, "127.0.0.3").status, 200);
        latency.push_back(seconds_since(asked) * 1000);
        std::this_thread::sleep_for(100ms);
    }
    done = true;
    trickle.join();
    std::sort(latency.begin(), latency.end());
    figure("150 slow connections: /api/state answers from another client", double(latency.size()), "");
    // After sorting, element size/2 is the median; with 280 samples that is element 140. back() is
    // the worst, and it must stay under 2 s.
    figure("150 slow connections: median latency", latency[latency.size() / 2], "ms");
    figure("150 slow connections: worst latency", latency.back(), "ms");
    EXPECT_LT(latency.back(), 2000);
}

TEST(Stress, RequestStorm)
{
    Serve s({"--fdm", "builtin"});
    const char* env = std::getenv("STRESS_SECONDS");
    // atof gives 0 for a non-numeric STRESS_SECONDS, and the storm then ends at once.
    const double length = env ? std::atof(env) : 120;
    const double before = s.rss_mb();
    std::atomic<bool> done{false};
    std::atomic<long> requests{0}, refused{0};
    std::vector<std::thread> clients;
    for (int k = 0; k < 4; ++k)
        clients.emplace_back([&, k] {
            std::mt19937 random{unsigned(k)};
            const std::string from = "127.0.0." + std::to_string(20 + k);
            while (!done) {
                json c;
                // Picks one of four command kinds, filled with random keys and tokens. A 400 is
                // counted as a refusal at a bound, not as a failure.
                switch (random() % 4) {
                    case 0:
                        c = {{"op", "key"}, {"id", "0x10380"}};
                        break;
                    case 1:
                        c = {{"op", "fail"}, {"key", random()}};
                        break;
                    case 2:
                        c = {{"op", "set"}, {"token", random()}, {"value", 1}};
                        break;
                    default:
                        c = {{"op", "repair"}, {"key", random()}};
                }
                Answer a = s.command(c, from.c_str());
                ++requests;
                // The bool adds 1 for a 400 and 0 otherwise.
                refused += a.status == 400;
            }
        });
    std::this_thread::sleep_for(std::chrono::duration<double>(length));
    done = true;
    for (std::thread& t : clients) t.join();
    const auto asked = Clock::now();
    Answer state = s.request("GET", "/api/state");
    const double state_ms = seconds_since(asked) * 1000;
    figure("request storm: seconds", length, "s");
    figure("request storm: requests", double(requests), "");
    figure("request storm: refused at a bound (400)", double(refused), "");
    figure("request storm: server memory before", before, "MB");
    figure("request storm: server memory after", s.rss_mb(), "MB");
    figure("request storm: server memory peak", s.peak_mb(), "MB");
    figure("request storm: /api/state size after", double(state.body.size()) / 1024, "KB");
    figure("request storm: /api/state time after", state_ms, "ms");
    EXPECT_EQ(state.status, 200);
    // After the storm the state must stay under 256 KB, and memory growth under 64 MB.
    EXPECT_LT(state.body.size(), 256u * 1024);
    EXPECT_LT(s.rss_mb() - before, 64);
}

TEST(Stress, LongStepUnderJsbsimWithLargeBodiesAndAStopSignal)
{
    if (gaugehost::dynamics::find_jsbsim().empty()) GTEST_SKIP() << "JSBSim is not installed here";
    Serve s({"--fdm", "jsbsim"});
    const double before = s.rss_mb();
    // The longest step the limits allow must be answered 200. The later check on "stepping" shows
    // it was still running while the load below was applied.
    Answer step = s.command({{"op", "step"}, {"ticks", gaugehost::limits::kMaxStepTicks}});
    EXPECT_EQ(step.status, 200) << step.body;
    // 150 POSTs of 1 MB (a token set, and padding) from several clients
    // while the step runs, and the state asked meanwhile.
    const std::string pad(1 << 20, 'x');
    std::vector<std::thread> posters;
    std::atomic<int> answered{0};
    for (int k = 0; k < 10; ++k)
        posters.emplace_back([&, k] {
            const std::string from = "127.0.0." + std::to_string(30 + k);
            for (int i = 0; i < 15; ++i) {
                std::string body =
                    R"({"op":"set","token":61,"value":100,"pad":")" + pad.substr(0, pad.size() - 64) + "\"}";
                answered += s.request("POST", "/api/command", body, from.c_str()).status == 200;
            }
        });
    std::vector<double> latency;
    // Fifty state requests, 200 ms apart, sample latency for about ten seconds while the posts
    // arrive.
    for (int i = 0; i < 50; ++i) {
        const auto asked = Clock::now();
        Answer a = s.request("GET", "/api/state");
        latency.push_back(seconds_since(asked) * 1000);
        EXPECT_EQ(a.status, 200);
        std::this_thread::sleep_for(200ms);
    }
    for (std::thread& t : posters) t.join();
    std::sort(latency.begin(), latency.end());
    // The number of updates still left. It must be above 0, which proves the step outlasted the
    // load, so the latencies were measured during it.
    const int left = json::parse(s.request("GET", "/api/state").body)["stepping"];
    figure("long step: updates left after the test (of 64800)", left, "");
    figure("long step: /api/state median latency during it", latency[latency.size() / 2], "ms");
    figure("long step: /api/state worst latency during it", latency.back(), "ms");
    figure("long step: 1 MB POSTs answered 200 (of 150)", answered, "");
    figure("long step: server memory before", before, "MB");
    figure("long step: server memory peak", s.peak_mb(), "MB");
    figure("long step: server memory after", s.rss_mb(), "MB");
    EXPECT_GT(left, 0);
    EXPECT_LT(latency.back(), 2000);
    EXPECT_LT(s.rss_mb() - before, 64);
    // SIGTERM with a step still running must end the server in under 1 s.
    const double stop = s.stop();
    figure("long step: seconds from SIGTERM to the end", stop, "s");
    EXPECT_LT(stop, 1.0);
}

TEST(Stress, FilesReadThroughALimit)
{
    const fs::path folder = orvane_test::fresh_folder("orvane_stress_files");
    const fs::path huge = folder / "zeros.cfg";
    // 3 GB of zeros, sparse: it costs no disk.
    {
        // Creates the empty file and closes it at the end of the block, before it is resized.
        std::ofstream(huge).flush();
    }
    // 3 << 30 is 3221225472 bytes. resize_file extends the file with a hole.
    fs::resize_file(huge, 3ull << 30);
    struct Case {
        const char* what;
        std::vector<std::string> words;
    } cases[] = {
        {"render --panel of a 3 GB file",
         {GAUGEHOST_BIN, "render", "--panel", huge.string(), "--out", (folder / "a.png").string()}},
        {"render --panel /dev/zero",
         {GAUGEHOST_BIN, "render", "--panel", "/dev/zero", "--out", (folder / "b.png").string()}},
        {"run --scenario /dev/zero",
         {GAUGEHOST_BIN, "run", "--fdm", "builtin", "--scenario", "/dev/zero", "--out", folder.string()}},
        {"run --scenario of a 3 GB file",
         {GAUGEHOST_BIN, "run", "--fdm", "builtin", "--scenario", huge.string(), "--out", folder.string()}},
    };
    // Each of the four commands must exit with status 1 and peak below 200 MB. That shows none of
    // them held the input whole.
    for (auto& c : cases) {
        Finished f = run_to_end(c.words);
        figure(std::string(c.what) + ": seconds", f.seconds, "s");
        figure(std::string(c.what) + ": peak memory", f.peak_mb, "MB");
        EXPECT_EQ(f.status, 1) << c.what;
        EXPECT_LT(f.peak_mb, 200) << c.what;
    }
    // 256 attitude indicators drawn 2000 pixels wide: each within its
    // limits, the panel beyond its budget.
    std::string panel = "[Window00]\ntitle=Main\nident=0\nposition=0,0\nsize=2000,2000\n";
    for (int i = 0; i < 256; ++i) {
        char key[16];
        // Names run from gauge000 to gauge255. Sixteen bytes hold the eight characters and the
        // terminator.
        std::snprintf(key, sizeof key, "gauge%03d", i);
        panel += std::string(key) + "=Orvane!Attitude, 0, 0, 2000\n";
    }
    std::ofstream(folder / "huge.cfg") << panel;
    Finished f = run_to_end({GAUGEHOST_BIN, "render", "--panel", (folder / "huge.cfg").string(), "--out",
                             (folder / "c.png").string()});
    figure("256 attitude indicators at 2000 px: seconds", f.seconds, "s");
    figure("256 attitude indicators at 2000 px: peak memory", f.peak_mb, "MB");
    // The oversized panel must be refused with status 1, peaking below 500 MB.
    EXPECT_EQ(f.status, 1);
    EXPECT_LT(f.peak_mb, 500);
    fs::remove_all(folder);
}

TEST(Stress, LeftoversOfAKilledRun)
{
    const fs::path folder = orvane_test::fresh_folder("orvane_stress_kill");
    // The token log's and the animated picture's (a frame's is left only
    // until the same frame is written again).
    auto parts = [&] {
        // Counts only .part files whose names begin with ".log.csv." or ".panel.gif.", the
        // temporary forms of the token log and the animated picture.
        int n = 0;
        for (const auto& e : fs::directory_iterator(folder)) {
            const std::string name = e.path().filename().string();
            n += e.path().extension() == ".part" &&
                 (name.rfind(".log.csv.", 0) == 0 || name.rfind(".panel.gif.", 0) == 0);
        }
        return n;
    };
    const std::vector<std::string> run = {GAUGEHOST_BIN, "run",          "--fdm",
                                          "builtin",     "--seconds",    "60",
                                          "--frames",    "--log",        (folder / "log.csv").string(),
                                          "--out",       folder.string()};
    // A 60-second run with frames and a log is killed with SIGKILL after 1.5 s, so it gets no
    // chance to remove its temporary files.
    pid_t pid = spawn(run);
    std::this_thread::sleep_for(1500ms);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    const int left = parts();
    figure("kill -9 mid-run: temporary files left", left, "");
    // A short second run into the same folder and log must succeed and leave no matching .part
    // files behind.
    Finished again = run_to_end({GAUGEHOST_BIN, "run", "--fdm", "builtin", "--seconds", "1", "--log",
                                 (folder / "log.csv").string(), "--out", folder.string()});
    EXPECT_EQ(again.status, 0);
    figure("kill -9 mid-run: temporary files after the next run", parts(), "");
    // Requiring leftovers after the kill makes sure the later zero count checks a real cleanup.
    EXPECT_GT(left, 0) << "the kill left nothing to clean up: nothing was checked";
    EXPECT_EQ(parts(), 0);
    fs::remove_all(folder);
}

}  // namespace
