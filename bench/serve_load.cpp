// `gaugehost serve` under many screens: a measured run, not a test (its
// figures go into the notes of a change). It starts serve on 127.0.0.2 (a
// stand-in for a network address: the same rules as on a LAN) flying the
// demo flight, and measures
//
//   1. the server's CPU with 1 and with 8 screens streaming, and the frame
//      rate and latency each screen gets;
//   2. 7 screens with and without an 8th on a throttled link (2 and 1
//      Mbit/s, about and below what the demo's frames need);
//   3. a paired screen's answers and frames while 200 idle connections and
//      50 that send garbage keep coming from other addresses;
//   4. on a paused host, the time from a token change (the request sent) to
//      the last byte of the frame that shows it, median and 99th percentile.
//
// A frame's latency is the time from the host drawing its update (the
// frame's "at", by this machine's clock) to its last byte here.
//
//   orvane_serve_load --gaugehost build/linux/bin/gaugehost [--seconds N]
//                     [--only screens|slow|crowd|latency]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "framework/vocabulary.h"
#include "tests/support/http_client.h"

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;
using orvane_test::Connection;

constexpr const char* kListen = "127.0.0.2";
constexpr const char* kDesktop = "127.0.0.1";

double wall_ms()
{
    using namespace std::chrono;
    return double(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count()) / 1000;
}

double seconds_since(Clock::time_point t)
{
    return std::chrono::duration<double>(Clock::now() - t).count();
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// A serve child on 127.0.0.2 and the port it took.
class Serve {
public:
    Serve(const std::string& gaugehost, const std::vector<std::string>& extra)
    {
        int out[2];
        if (::pipe(out) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            std::vector<std::string> args = {gaugehost,  "serve", "--port", "0",
                                             "--listen", kListen, "--fdm",  "builtin"};
            args.insert(args.end(), extra.begin(), extra.end());
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            std::perror("execv");
            ::_exit(127);
        }
        ::close(out[1]);
        std::string printed;
        char c;
        const std::string mark = std::string("http://") + kListen + ":";
        while (::read(out[0], &c, 1) == 1) {
            printed += c;
            const size_t at = printed.find(mark);
            if (c == '\n' && at != std::string::npos) {
                port_ = std::stoi(printed.substr(at + mark.size()));
                break;
            }
        }
        ::close(out[0]);
        if (port_ <= 0) throw std::runtime_error("serve did not start: " + printed);
    }
    ~Serve()
    {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    int port() const { return port_; }
    // User and system CPU seconds the server has used so far.
    double cpu_seconds() const
    {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string skip;
        for (int i = 3; i < 14; ++i) fields >> skip;  // state .. cmajflt
        double user = 0, system = 0;
        fields >> user >> system;
        return (user + system) / double(::sysconf(_SC_CLK_TCK));
    }
    std::string host() const { return std::string(kListen) + ":" + std::to_string(port_); }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

std::string request(const Serve& s, const std::string& method, const std::string& path,
                    const std::string& headers = {}, const std::string& body = {})
{
    return orvane_test::request_text(s.host(), method, path, headers, body);
}

orvane_test::Answer ask(const Serve& s, const char* from, const std::string& text)
{
    Connection c(s.port(), from, kListen);
    c.send(text);
    return orvane_test::read_answer(c, 10);
}

// Pairs a device at `from` as a pilot; its Cookie header line.
std::string pair(const Serve& s, const char* from)
{
    ask(s, kDesktop, request(s, "POST", "/api/devices", "", R"({"op":"pair","role":"pilot"})"));
    const json devices = json::parse(ask(s, kDesktop, request(s, "GET", "/api/devices")).body);
    const std::string link = devices.at("pairing").at("links").at(0);
    const orvane_test::Answer a = ask(s, from, request(s, "GET", link.substr(link.find("/pair"))));
    const std::string cookie = a.header("Set-Cookie");
    if (a.status != 303 || cookie.empty()) throw std::runtime_error("pairing failed");
    return "Cookie: " + cookie.substr(0, cookie.find(';')) + "\r\n";
}

// One screen: reads the frame stream, at most `bytes_per_second` if given,
// and notes each frame's latency.
class Screen {
public:
    Screen(const Serve& s, const char* from, std::string cookie = {}, double bytes_per_second = 0)
        : connection_(std::make_unique<Connection>(s.port(), from, kListen)), rate_(bytes_per_second)
    {
        if (rate_ > 0) {
            const int small = 16384;  // a slow link holds little in flight
            ::setsockopt(connection_->fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        }
        connection_->send(request(s, "GET", "/api/frames", cookie));
        thread_ = std::thread([this] { run(); });
    }
    ~Screen()
    {
        stop_ = true;
        thread_.join();
    }
    // Starts counting afresh.
    void reset()
    {
        std::lock_guard lock(mutex_);
        frames_ = key_frames_ = 0;
        latencies_.clear();
        since_ = Clock::now();
    }
    struct Figures {
        double fps, median_ms, p99_ms;
        int key_frames;
    };
    Figures figures()
    {
        std::lock_guard lock(mutex_);
        return {frames_ / seconds_since(since_), percentile(latencies_, 0.5), percentile(latencies_, 0.99),
                key_frames_};
    }

private:
    void run()
    {
        const int fd = connection_->fd();
        std::string pending;
        const auto start = Clock::now();
        double taken = 0;
        char buffer[65536];
        while (!stop_) {
            size_t want = sizeof buffer;
            if (rate_ > 0) {
                const double allowed = rate_ * seconds_since(start) - taken;
                if (allowed < 1024) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    continue;
                }
                want = std::min(want, size_t(allowed));
            }
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            const ssize_t n = ::recv(fd, buffer, want, 0);
            if (n <= 0) return;
            taken += double(n);
            pending.append(buffer, size_t(n));
            const double now = wall_ms();
            for (size_t at; (at = pending.find("data: ")) != std::string::npos;) {
                const size_t end = pending.find("\n\n", at);
                if (end == std::string::npos) break;
                note(pending.substr(at, end - at), now);
                pending.erase(0, end + 2);
            }
        }
    }
    // A frame's latency from its "at" (the first, at the top level: the
    // members before it are short).
    void note(const std::string& event, double now)
    {
        std::lock_guard lock(mutex_);
        if (event.find("\"key\":true") != std::string::npos) {
            ++key_frames_;
            return;
        }
        ++frames_;
        const size_t at = event.find("\"at\":");
        if (at != std::string::npos) latencies_.push_back(now - std::strtod(event.c_str() + at + 5, nullptr));
    }

    std::unique_ptr<Connection> connection_;
    double rate_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    int frames_ = 0, key_frames_ = 0;
    std::vector<double> latencies_;
    Clock::time_point since_ = Clock::now();
};

void print_screens(const char* what, std::vector<std::unique_ptr<Screen>>& screens, size_t first,
                   size_t count)
{
    for (size_t i = first; i < first + count; ++i) {
        Screen::Figures f = screens[i]->figures();
        std::printf(
            "  %-28s screen %zu: %5.1f frames/s, latency median %6.1f ms, p99 %7.1f ms, key frames %d\n",
            what, i + 1, f.fps, f.median_ms, f.p99_ms, f.key_frames);
    }
}

// Measures the server's CPU over `seconds` with the screens counting afresh.
double cpu_per_second(const Serve& s, std::vector<std::unique_ptr<Screen>>& screens, double seconds)
{
    std::this_thread::sleep_for(std::chrono::seconds(2));  // key frames out of the way
    for (auto& screen : screens) screen->reset();
    const double cpu = s.cpu_seconds();
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    return (s.cpu_seconds() - cpu) / seconds_since(start);
}

void many_screens(const std::string& gaugehost, double seconds)
{
    std::printf("1. Screens streaming the demo flight (the server's CPU in seconds per second)\n");
    for (size_t n : {size_t(1), size_t(8)}) {
        Serve s(gaugehost, {"--demo", "--engine-running"});
        std::vector<std::unique_ptr<Screen>> screens;
        for (size_t i = 0; i < n; ++i) screens.push_back(std::make_unique<Screen>(s, kDesktop));
        const double cpu = cpu_per_second(s, screens, seconds);
        std::printf("  %zu screen(s): server CPU %.3f\n", n, cpu);
        print_screens("", screens, 0, std::min<size_t>(n, 2));
    }
}

void throttled_screen(const std::string& gaugehost, double seconds)
{
    std::printf(
        "2. Seven screens, then with an eighth on a slow link (the demo's frames are about 1.8 Mbit/s)\n");
    for (double megabits : {0.0, 2.0, 1.0}) {
        Serve s(gaugehost, {"--demo", "--engine-running"});
        std::vector<std::unique_ptr<Screen>> screens;
        for (int i = 0; i < 7; ++i) screens.push_back(std::make_unique<Screen>(s, kDesktop));
        if (megabits > 0)
            screens.push_back(
                std::make_unique<Screen>(s, "127.0.0.3", pair(s, "127.0.0.3"), megabits * 1e6 / 8));
        const double cpu = cpu_per_second(s, screens, seconds);
        if (megabits > 0)
            std::printf("  with a screen on %.0f Mbit/s: server CPU %.3f\n", megabits, cpu);
        else
            std::printf("  seven alone: server CPU %.3f\n", cpu);
        print_screens("", screens, 0, 2);
        if (megabits > 0) print_screens("slow link:", screens, 7, 1);
    }
}

// Connections that keep coming from other addresses: `idle` ones that say
// nothing, `garbage` ones that send random bytes; each one the server
// closes is opened again.
class Crowd {
public:
    Crowd(const Serve& s, int idle, int garbage) : serve_(s)
    {
        // 14 per address: under the server's limit per address, so that
        // every one is accepted and costs what it can.
        for (int i = 0; i < idle + garbage; ++i)
            slots_.push_back({"127.0.0." + std::to_string(10 + i / 14), i >= idle, nullptr});
        thread_ = std::thread([this] { run(); });
    }
    ~Crowd()
    {
        stop_ = true;
        thread_.join();
    }
    double opened_per_second() const { return opened_ / seconds_since(start_); }

private:
    struct Slot {
        std::string from;
        bool garbage;
        std::unique_ptr<Connection> connection;
    };
    void run()
    {
        std::mt19937 random(7);
        std::string noise(512, '\0');
        while (!stop_) {
            for (Slot& slot : slots_) {
                if (!slot.connection) {
                    try {
                        slot.connection =
                            std::make_unique<Connection>(serve_.port(), slot.from.c_str(), kListen);
                        ++opened_;
                    } catch (const std::exception&) {
                        continue;  // the backlog is full: later
                    }
                }
                const int fd = slot.connection->fd();
                pollfd p{fd, POLLIN, 0};
                char sink[4096];
                bool gone = ::poll(&p, 1, 0) > 0 && ::recv(fd, sink, sizeof sink, MSG_DONTWAIT) >= 0;
                if (!gone && slot.garbage) {
                    for (char& c : noise) c = char(random());
                    gone = ::send(fd, noise.data(), noise.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
                           errno != EAGAIN;
                }
                if (gone) slot.connection.reset();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    const Serve& serve_;
    std::vector<Slot> slots_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> opened_{0};
    Clock::time_point start_ = Clock::now();
};

// Times of `count` requests one after another, milliseconds.
std::vector<double> answer_times(const Serve& s, const char* from, const std::string& cookie, int count)
{
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        const orvane_test::Answer a = ask(s, from, request(s, "GET", "/api/state", cookie));
        times.push_back(a.status == 200 ? seconds_since(start) * 1000 : 1e9);
    }
    return times;
}

void crowd(const std::string& gaugehost, double seconds)
{
    std::printf("3. A paired screen, then with 200 idle and 50 garbage connections coming\n");
    Serve s(gaugehost, {"--demo", "--engine-running"});
    const char* tablet = "127.0.0.3";
    const std::string cookie = pair(s, tablet);
    std::vector<std::unique_ptr<Screen>> screens;
    screens.push_back(std::make_unique<Screen>(s, tablet, cookie));
    for (bool crowded : {false, true}) {
        std::unique_ptr<Crowd> c = crowded ? std::make_unique<Crowd>(s, 200, 50) : nullptr;
        const double cpu = cpu_per_second(s, screens, seconds);
        const std::vector<double> times = answer_times(s, tablet, cookie, 50);
        std::printf(
            "  %s: server CPU %.3f, GET /api/state median %.1f ms, p99 %.1f ms (of %zu)%s\n",
            crowded ? "crowded" : "alone", cpu, percentile(times, 0.5), percentile(times, 0.99), times.size(),
            crowded ? (", " + std::to_string(int(c->opened_per_second())) + " connections opened/s").c_str()
                    : "");
        print_screens("", screens, 0, 1);
    }
}

// The time from sending a token change to the last byte of the frame that
// shows it, on a running host (the change waits for the next update, as a
// simulator's would) with a panel of the airspeed indicator alone, so that
// no other frame has pictures.
void token_to_frame(const std::string& gaugehost, int count)
{
    std::printf("4. Token change to the frame's last byte, loopback\n");
    const std::string panel = "/tmp/orvane_serve_load_" + std::to_string(::getpid()) + ".cfg";
    std::ofstream(panel) << "[Window00]\ntitle=Main\nident=0\nposition=0,0\nsize=240,240\n"
                            "gauge00=Orvane!Airspeed, 20, 20, 200\n";
    Serve s(gaugehost, {"--panel", panel});
    Connection stream(s.port(), kDesktop, kListen);
    stream.send(request(s, "GET", "/api/frames"));
    stream.read(10, "\n\n");  // the key frame
    stream.take(0.5);
    std::vector<double> times;
    std::mt19937 random(11);
    const std::string drawn = "\"patches\":[{";
    for (int i = 0; i < count; ++i) {
        const std::string body =
            json{{"op", "set"}, {"token", TOKEN_AIRSPEED}, {"value", i % 2 ? 120 : 180}}.dump();
        const auto start = Clock::now();
        Connection command(s.port(), kDesktop, kListen);
        command.send(request(s, "POST", "/api/command", "", body));
        const orvane_test::Answer answer = orvane_test::read_answer(command, 5);
        if (answer.status != 200)
            throw std::runtime_error("the change was refused: " + answer.head + answer.body);
        std::string got;
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (Clock::now() < deadline && got.find(drawn) == std::string::npos) got += stream.take(1);
        while (Clock::now() < deadline && got.find("\n\n", got.find(drawn)) == std::string::npos)
            got += stream.take(1);
        if (Clock::now() >= deadline)
            throw std::runtime_error("no frame showed change " + std::to_string(i) + ": " +
                                     got.substr(0, 400));
        times.push_back(seconds_since(start) * 1000);
        // The needle at rest again (it moves over a few updates), then the
        // next change at a random moment of the host's update cycle, as a
        // pilot's would come.
        while (stream.take(0.3).find(drawn) != std::string::npos) {
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 56000));
    }
    std::remove(panel.c_str());
    std::printf("  %d changes: median %.1f ms, p99 %.1f ms, least %.1f ms (one host update is 55.6 ms)\n",
                count, percentile(times, 0.5), percentile(times, 0.99), percentile(times, 0));
}

}  // namespace

int main(int argc, char** argv)
{
    std::string gaugehost;
    double seconds = 10;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--gaugehost" && i + 1 < argc)
            gaugehost = argv[++i];
        else if (a == "--seconds" && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (a == "--only" && i + 1 < argc)
            only = argv[++i];
        else {
            std::fprintf(stderr,
                         "usage: orvane_serve_load --gaugehost PATH [--seconds N] [--only "
                         "screens|slow|crowd|latency]\n");
            return 2;
        }
    }
    if (gaugehost.empty() || !(seconds > 0 && seconds <= 600)) {
        std::fprintf(stderr, "usage: orvane_serve_load --gaugehost PATH [--seconds N (0-600)]\n");
        return 2;
    }
    ::signal(SIGPIPE, SIG_IGN);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as it comes
    try {
        if (only.empty() || only == "screens") many_screens(gaugehost, seconds);
        if (only.empty() || only == "slow") throttled_screen(gaugehost, seconds);
        if (only.empty() || only == "crowd") crowd(gaugehost, seconds);
        if (only.empty() || only == "latency") token_to_frame(gaugehost, 200);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orvane_serve_load: %s\n", e.what());
        return 1;
    }
    return 0;
}
