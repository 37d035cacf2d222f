// The HTTP server of `gaugehost serve` under requests a hostile page or
// program would send: foreign origins and host names, wrong body types,
// deep and invalid JSON, large bodies, many streams, slow clients. Requests
// are written by hand on plain sockets, so that they are exactly what is
// sent, and every case ends by checking that the server still answers.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "host/web/http_server.h"
#include "host/web/panel_loop.h"

namespace {

using gaugehost::web::HttpServer;
using gaugehost::web::LoopOptions;
using gaugehost::web::PanelLoop;
using nlohmann::json;
using namespace std::chrono_literals;

// Window 0 (open): the airspeed indicator; windows 1 and 2 (closed): the
// same title in Windows-1252 and in UTF-8, as panel files come.
const char* kPanel =
    "[Window00]\ntitle=Main\nident=0\nposition=0,0\nsize=240,240\ncolor=10,20,30\n"
    "gauge00=Orvane!Airspeed, 20, 20, 200\n"
    "[Window01]\ntitle=R\xE9vision\nident=1\nposition=0,240\nsize=100,100\nvisible=0\n"
    "[Window02]\ntitle=R\xC3\xA9vision\nident=2\nposition=100,240\nsize=100,100\nvisible=0\n";

LoopOptions options()
{
    std::string path = std::string(ORVANE_BINARY_DIR) + "/web_tests_limits_panel.cfg";
    std::ofstream(path, std::ios::binary) << kPanel;
    LoopOptions o;
    o.panel = path;
    o.gauges = ORVANE_GAUGES_DIR;
    o.paused = true;  // nothing changes on the panel unless a test says so
    return o;
}

using Clock = std::chrono::steady_clock;

// One TCP connection to the server.
class Connection {
public:
    explicit Connection(int port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            throw std::runtime_error("cannot connect");
    }
    ~Connection() { ::close(fd_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // False once the server has stopped taking data.
    bool send(const std::string& data)
    {
        for (size_t sent = 0; sent < data.size();) {
            ssize_t n = ::send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += size_t(n);
        }
        return true;
    }

    // Reads until `done(what came so far)`, the server closes, or `seconds`
    // pass.
    std::string read_until(double seconds, const std::function<bool(const std::string&)>& done)
    {
        auto deadline = Clock::now() +
                        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        while (!done(received_)) {
            if (!wait(deadline)) break;
            char buf[65536];
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) {
                closed_ = true;
                break;
            }
            received_.append(buf, size_t(n));
        }
        return received_;
    }
    std::string read(double seconds, const std::string& until)
    {
        return read_until(seconds, [&](const std::string& r) { return r.find(until) != std::string::npos; });
    }

    // Whether the server closes the connection within `seconds`.
    bool closed_within(double seconds)
    {
        auto deadline = Clock::now() +
                        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        while (!closed_ && Clock::now() < deadline)
            read_until((deadline - Clock::now()) / 1.0s, [](const std::string&) { return false; });
        return closed_;
    }

private:
    bool wait(Clock::time_point deadline)
    {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, int(left)) > 0;
    }

    int fd_ = -1;
    std::string received_;
    bool closed_ = false;
};

struct Answer {
    int status = 0;  // 0: no answer
    std::string body;
    json error() const { return json::parse(body).at("error"); }
};

Answer parse_answer(const std::string& text)
{
    Answer a;
    size_t end = text.find("\r\n\r\n");
    if (text.rfind("HTTP/1.1 ", 0) != 0 || end == std::string::npos) return a;
    a.status = std::stoi(text.substr(9, 3));
    a.body = text.substr(end + 4);
    return a;
}

// Reads one answer: its head and as much body as that announces (the
// connection may stay open after it).
Answer read_answer(Connection& c, double seconds)
{
    return parse_answer(c.read_until(seconds, [](const std::string& r) {
        size_t end = r.find("\r\n\r\n");
        if (end == std::string::npos) return false;
        size_t at = r.find("\r\nContent-Length: ");
        size_t length = at < end ? std::stoul(r.substr(at + 18)) : 0;
        return r.size() >= end + 4 + length;
    }));
}

// A server on a free port, serving until the end of the test.
struct Served {
    PanelLoop loop;
    HttpServer server;
    int port;
    std::thread thread;

    explicit Served(const LoopOptions& o = options()) : loop(o), server(loop), port(server.bind(0))
    {
        thread = std::thread([this] { server.listen(); });
    }
    ~Served()
    {
        server.stop();
        thread.join();
    }

    std::string host() const { return "127.0.0.1:" + std::to_string(port); }

    // Sends a request as written and reads the whole answer.
    Answer ask(const std::string& request, double seconds = 10)
    {
        Connection c(port);
        c.send(request);
        return read_answer(c, seconds);
    }
    Answer get(const std::string& path, const std::string& headers = {})
    {
        return ask("GET " + path + " HTTP/1.1\r\nHost: " + host() + "\r\n" + headers + "\r\n");
    }
    Answer post(const std::string& path, const std::string& body,
                const std::string& headers = "Content-Type: application/json\r\n")
    {
        return ask("POST " + path + " HTTP/1.1\r\nHost: " + host() + "\r\n" + headers +
                   "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    }
    json state() { return json::parse(get("/api/state").body); }
};

TEST(HttpLimits, DeepJsonIsRefusedWhileParsing)
{
    Served s;
    auto nested = [](const std::string& open, const std::string& close, int depth) {
        std::string out;
        for (int i = 0; i < depth; ++i) out += open;
        out += "0";
        for (int i = 0; i < depth; ++i) out += close;
        return out;
    };
    // The command object is one level: the value inside adds the rest.
    int fits = HttpServer::kMaxJsonDepth - 1;
    struct Case {
        const char* path;
        std::string body;
        int status;
    } cases[] = {
        {"/api/command", R"({"op":"play","x":)" + nested("[", "]", fits) + "}", 200},
        {"/api/command", R"({"op":"play","x":)" + nested("[", "]", fits + 1) + "}", 400},
        {"/api/command", R"({"op":"play","x":)" + nested("{\"a\":", "}", fits + 1) + "}", 400},
        // 200 KB of brackets, 100 000 levels: what a page can send in one
        // text/plain request, as JSON.
        {"/api/command", nested("[", "]", 100000), 400},
        {"/api/command", nested("{\"a\":", "}", 100000), 400},
        {"/api/mouse", nested("[", "]", 100000), 400},
        {"/api/command", std::string(100000, '['), 400},  // never closed
    };
    for (const Case& c : cases) {
        Answer a = s.post(c.path, c.body);
        EXPECT_EQ(a.status, c.status) << c.body.substr(0, 60);
        if (c.status == 400) {
            EXPECT_NE(a.error().get<std::string>().find("nested deeper"), std::string::npos) << a.body;
        }
    }
    EXPECT_EQ(s.get("/api/state").status, 200);
}

TEST(HttpLimits, InvalidUtf8NeverBreaksAnAnswer)
{
    Served s;
    // Titles from the panel file: Windows-1252 is converted, UTF-8 kept.
    for (const char* path : {"/api/layout", "/api/state"}) {
        Answer a = s.get(path);
        ASSERT_EQ(a.status, 200) << path << ": " << a.body;
        json windows = json::parse(a.body)["windows"];
        ASSERT_EQ(windows.size(), 3u);
        EXPECT_EQ(windows[1]["title"], "R\xC3\xA9vision") << path;
        EXPECT_EQ(windows[2]["title"], "R\xC3\xA9vision") << path;
    }
    // Bodies with bytes that are not UTF-8: a clear refusal, in valid JSON.
    struct Case {
        const char* path;
        std::string body;
    } cases[] = {
        {"/api/command", "{\"op\":\"\xFF\"}"},                           // never UTF-8
        {"/api/command", "{\"op\":\"play\",\"name\":\"R\xE9vision\"}"},  // Windows-1252
        {"/api/command", "{\"op\":\"\xC0\xAF\"}"},                       // overlong
        {"/api/command", "{\"op\":\"\xED\xA0\x80\"}"},                   // a surrogate
        {"/api/command", "{\"op\":\"\xE2\x82\"}"},                       // cut short
        {"/api/command", "{\"op\":\"\\ud800\"}"},                        // a lone surrogate, escaped
        {"/api/mouse", "{\"action\":\"down\",\"x\":1,\"y\":1,\"client\":\"\xE9\"}"},
        {"/api/command", "\xFF\xFE{"},
    };
    for (const Case& c : cases) {
        Answer a = s.post(c.path, c.body);
        EXPECT_EQ(a.status, 400) << c.body;
        EXPECT_NO_THROW(a.error()) << a.body;
    }
    EXPECT_EQ(s.get("/api/state").status, 200);
}

TEST(HttpLimits, MouseRequestsAreChecked)
{
    Served s;
    struct Case {
        std::string body;
        int status;
    } cases[] = {
        {R"({"action":"move","x":1,"y":1,"id":1e30})", 400},
        {R"({"action":"move","x":1,"y":1,"id":2.5})", 400},
        {R"({"action":"move","x":1,"y":1,"id":-1})", 400},
        {R"({"action":"move","x":1,"y":1,"id":9007199254740993})", 400},
        {R"({"action":"move","x":1,"y":1,"id":1,"client":")" +
             std::string(PanelLoop::kMaxClientKey + 1, 'k') + "\"}",
         400},
        {R"({"action":"move","x":1,"y":1,"id":1,"client":")" + std::string(PanelLoop::kMaxClientKey, 'k') +
             "\"}",
         204},
        {R"({"action":"move","x":1,"y":1,"id":9007199254740992})", 204},
    };
    for (const Case& c : cases) {
        Answer a = s.post("/api/mouse", c.body);
        EXPECT_EQ(a.status, c.status) << c.body << ": " << a.body;
    }
}

}  // namespace
