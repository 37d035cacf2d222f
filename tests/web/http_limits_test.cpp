// The HTTP server of `gaugehost serve` under requests a hostile page or
// program would send: foreign origins and host names, wrong body types,
// deep and invalid JSON, large bodies, many streams, slow clients. Requests
// are written by hand on plain sockets, so that they are exactly what is
// sent, and every case ends by checking that the server still answers.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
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

#include "host/base/limits.h"
#include "host/dynamics/jsbsim_dynamics.h"
#include "host/web/http_server.h"
#include "host/web/panel_loop.h"
#include "tests/support/http_client.h"

namespace {

using gaugehost::web::HttpServer;
using gaugehost::web::LoopOptions;
using gaugehost::web::PanelLoop;
using nlohmann::json;
using namespace std::chrono_literals;

// Window 0 (open): the airspeed indicator; windows 1 and 2 (closed): the
// same title in Windows-1252 and in UTF-8, as panel files come.
const char* kPanel =
    "[Window00]\ntitle=Main\nident=0\nposition=0,0\nsize=240,"
    "240\ncolor=10,20,30\n"
    "gauge00=Orvane!Airspeed, 20, 20, 200\n"
    "[Window01]\ntitle=R\xE9vision\nident=1\nposition=0,"
    "240\nsize=100,100\nvisible=0\n"
    "[Window02]\ntitle=R\xC3\xA9vision\nident=2\nposition=100,"
    "240\nsize=100,100\nvisible=0\n";

LoopOptions options()
{
    std::string path =
        std::string(ORVANE_BINARY_DIR) + "/web_tests_limits_panel_" + std::to_string(getpid()) + ".cfg";
    std::ofstream(path, std::ios::binary) << kPanel;
    LoopOptions o;
    o.panel = path;
    o.gauges = ORVANE_GAUGES_DIR;
    o.paused = true;  // nothing changes on the panel unless a test says so
    return o;
}

using Clock = std::chrono::steady_clock;
using orvane_test::Answer;
using orvane_test::Connection;
using orvane_test::parse_answer;
using orvane_test::read_answer;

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

TEST(HttpLimits, OnlyTheServersOwnPageMayAsk)
{
    Served s;
    std::string port = std::to_string(s.port);
    std::string json_type = "Content-Type: application/json\r\n";
    struct Case {
        std::string what, method, path,
            headers;  // headers besides Content-Length; Host is given here
        int status;
    } cases[] = {
        // A foreign page's simple request: text/plain needs no preflight.
        {"foreign page, text/plain", "POST", "/api/command",
         "Host: evil.example:" + port + "\r\nOrigin: http://evil.example:" + port +
             "\r\nContent-Type: text/plain\r\n",
         403},
        {"foreign origin", "POST", "/api/command",
         "Host: 127.0.0.1:" + port + "\r\nOrigin: http://evil.example\r\n" + json_type, 403},
        {"opaque origin", "POST", "/api/command",
         "Host: 127.0.0.1:" + port + "\r\nOrigin: null\r\n" + json_type, 403},
        {"another port of this machine", "POST", "/api/command",
         "Host: 127.0.0.1:" + port + "\r\nOrigin: http://127.0.0.1:1\r\n" + json_type, 403},
        {"https origin", "POST", "/api/command",
         "Host: 127.0.0.1:" + port + "\r\nOrigin: https://127.0.0.1:" + port + "\r\n" + json_type, 403},
        {"origin with a path", "POST", "/api/command",
         "Host: 127.0.0.1:" + port + "\r\nOrigin: http://127.0.0.1:" + port + "/x\r\n" + json_type, 403},
        // DNS rebinding: a foreign name resolved to this machine.
        {"foreign host name", "POST", "/api/command", "Host: evil.example:" + port + "\r\n" + json_type, 403},
        {"foreign host name, read", "GET", "/api/state", "Host: evil.example:" + port + "\r\n", 403},
        {"a name that starts like ours", "GET", "/api/state", "Host: localhost.evil.example:" + port + "\r\n",
         403},
        {"host without the port", "GET", "/api/state", "Host: 127.0.0.1\r\n", 403},
        {"no host", "GET", "/api/state", "", 400},
        // A foreign page's <img> or <script>: no Origin, but the browser
        // says where it comes from.
        {"cross-site subresource", "GET", "/api/state",
         "Host: 127.0.0.1:" + port + "\r\nSec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: no-cors\r\n", 403},
        {"cross-site frame stream", "GET", "/api/frames",
         "Host: 127.0.0.1:" + port + "\r\nSec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: no-cors\r\n", 403},
        // Bodies other than JSON.
        {"text/plain", "POST", "/api/command", "Host: 127.0.0.1:" + port + "\r\nContent-Type: text/plain\r\n",
         415},
        {"form", "POST", "/api/command",
         "Host: 127.0.0.1:" + port + "\r\nContent-Type: application/x-www-form-urlencoded\r\n", 415},
        {"no type", "POST", "/api/mouse", "Host: 127.0.0.1:" + port + "\r\n", 415},
        {"json in the name only", "POST", "/api/command",
         "Host: 127.0.0.1:" + port + "\r\nContent-Type: text/plain; x=application/json\r\n", 415},
        // What the page and command-line clients send.
        {"no origin", "POST", "/api/command", "Host: 127.0.0.1:" + port + "\r\n" + json_type, 200},
        {"the page at 127.0.0.1", "POST", "/api/command",
         "Host: 127.0.0.1:" + port + "\r\nOrigin: http://127.0.0.1:" + port +
             "\r\nSec-Fetch-Site: same-origin\r\nContent-Type: "
             "application/json;charset=UTF-8\r\n",
         200},
        {"the page at localhost", "POST", "/api/command",
         "Host: localhost:" + port + "\r\nOrigin: http://localhost:" + port + "\r\n" + json_type, 200},
        {"the page at [::1]", "POST", "/api/command",
         "Host: [::1]:" + port + "\r\nOrigin: http://[::1]:" + port + "\r\n" + json_type, 200},
        {"a link from elsewhere to the page", "GET", "/",
         "Host: localhost:" + port + "\r\nSec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: navigate\r\n", 200},
    };
    for (const Case& c : cases) {
        // The refused ones would pause the panel; the accepted ones play it.
        std::string body = c.status == 200 ? R"({"op":"play"})" : R"({"op":"pause"})";
        if (c.method == "GET") body.clear();
        std::string length =
            c.method == "POST" ? "Content-Length: " + std::to_string(body.size()) + "\r\n" : "";
        Answer a = s.ask(c.method + " " + c.path + " HTTP/1.1\r\n" + c.headers + length + "\r\n" + body);
        EXPECT_EQ(a.status, c.status) << c.what << ": " << a.body;
        if (c.status != 200) {
            EXPECT_FALSE(a.error().get<std::string>().empty()) << c.what;
        }
    }
    EXPECT_FALSE(s.state()["paused"]) << "no refused command ran";
}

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

TEST(HttpLimits, LargeBodiesAreRefusedBeforeTheyAreRead)
{
    Served s;
    const size_t limit = HttpServer::kMaxBody;
    auto head = [&](const std::string& method, const std::string& headers) {
        return method + " /api/command HTTP/1.1\r\nHost: " + s.host() +
               "\r\nContent-Type: application/json\r\n" + headers + "\r\n";
    };
    auto length = [](size_t n) { return "Content-Length: " + std::to_string(n) + "\r\n"; };
    // A command padded to exactly the limit is still a command.
    std::string largest = R"({"op":"play"})";
    largest += std::string(limit - largest.size(), ' ');
    struct Case {
        std::string what, request;
        size_t body_sent;  // bytes of body sent after the head (blanks)
        int status;
    } cases[] = {
        {"at the limit", head("POST", length(limit)) + largest, 0, 200},
        {"one byte over, body not sent", head("POST", length(limit + 1)), 0, 413},
        {"50 MB announced, 2 MB sent", head("POST", length(50'000'000)), 2'000'000, 413},
        {"absurd length", head("POST", "Content-Length: 99999999999999999999\r\n"), 0, 400},
        {"negative length", head("POST", "Content-Length: -1\r\n"), 0, 400},
        {"chunked, no length", head("POST", "Transfer-Encoding: chunked\r\n") + "5\r\n{\"op\"\r\n", 0, 411},
        {"no length", head("POST", ""), 1000, 411},
        {"PUT with a body", head("PUT", length(50'000'000)), 100'000, 405},
        {"DELETE", head("DELETE", length(0)), 0, 405},
    };
    for (const Case& c : cases) {
        Connection conn(s.port);
        conn.send(c.request);
        // The answer must not wait for a body the server will not read; the
        // client may still be sending when it comes (and then stops).
        if (c.body_sent) conn.send(std::string(c.body_sent, ' '));
        Answer a = read_answer(conn, 5);
        EXPECT_EQ(a.status, c.status) << c.what << ": " << a.body;
        EXPECT_TRUE(conn.closed_within(5)) << c.what;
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

// Opens a frame stream; true when it is served (its first frame came).
bool open_stream(Connection& c, const std::string& host, int& status)
{
    c.send("GET /api/frames HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
    std::string text = c.read(5, "\r\n\r\n");
    status = parse_answer(text).status;
    return status == 200 && c.read(5, "data: ").find("data: ") != std::string::npos;
}

TEST(HttpLimits, FrameStreamsHaveABudgetAndRequestsStillAnswer)
{
    Served s;
    std::vector<std::unique_ptr<Connection>> streams;
    int served = 0, refused = 0;
    // From several clients, none over its own share of streams.
    for (int i = 0; i < HttpServer::kMaxStreams + 8; ++i) {
        const std::string client =
            "127.0.0." + std::to_string(10 + i / gaugehost::limits::kMaxStreamsPerAddress);
        streams.push_back(std::make_unique<Connection>(s.port, client.c_str()));
        int status = 0;
        if (open_stream(*streams.back(), s.host(), status))
            ++served;
        else if (status == 503)
            ++refused;
    }
    EXPECT_EQ(served, HttpServer::kMaxStreams);
    EXPECT_EQ(refused, 8);
    // With every stream open, the API still answers (the read deadline is
    // only there to fail rather than hang).
    for (int i = 0; i < 5; ++i) {
        Connection c(s.port);
        c.send("GET /api/hover?x=120&y=120 HTTP/1.1\r\nHost: " + s.host() + "\r\n\r\n");
        Answer a = read_answer(c, 5);
        EXPECT_EQ(a.status, 200);
    }
    // A closed stream gives its place back.
    streams.front().reset();
    bool reopened = false;
    for (auto until = Clock::now() + 10s; !reopened && Clock::now() < until;
         std::this_thread::sleep_for(100ms)) {
        Connection c(s.port);
        int status = 0;
        reopened = open_stream(c, s.host(), status);
    }
    EXPECT_TRUE(reopened);
}

TEST(HttpLimits, SlowClientsDoNotHoldUpOthers)
{
    Served s;
    // Clients that send a header line now and then, never finishing their
    // request: within the read timeout each time, so each holds a thread.
    std::vector<std::unique_ptr<Connection>> slow;
    for (int i = 0; i < 32; ++i) {
        slow.push_back(std::make_unique<Connection>(s.port, "127.0.0.2"));
        slow.back()->send("GET /api/state HTTP/1.1\r\nHost: " + s.host() + "\r\n");
    }
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        auto period = std::chrono::duration<double>(HttpServer::kReadTimeoutSeconds * 0.6);
        for (auto next = Clock::now() + period; !done; next += period) {
            while (!done && Clock::now() < next) std::this_thread::sleep_for(10ms);
            for (auto& c : slow) c->send("X-Slow: 1\r\n");
        }
    });
    auto until = Clock::now() + std::chrono::duration<double>(HttpServer::kReadTimeoutSeconds * 2);
    int answered = 0;
    while (Clock::now() < until) {
        Connection c(s.port);
        c.send("GET /api/state HTTP/1.1\r\nHost: " + s.host() + "\r\n\r\n");
        Answer a = read_answer(c, 5);
        EXPECT_EQ(a.status, 200);
        answered += a.status == 200;
        std::this_thread::sleep_for(200ms);
    }
    done = true;
    trickle.join();
    EXPECT_GT(answered, 0);
    // Once they stop sending, the read timeout closes them.
    for (auto& c : slow) EXPECT_TRUE(c->closed_within(HttpServer::kReadTimeoutSeconds + 5));
    // A client that connects and says nothing goes the same way.
    Connection silent(s.port);
    EXPECT_TRUE(silent.closed_within(HttpServer::kReadTimeoutSeconds + 5));
}

// Resident memory of this process (the server's), in MB.
double resident_mb()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024;
    return 0;
}

TEST(HttpLimits, AFloodOfHeaderLinesIsCutShortBeforeItIsParsed)
{
    Served s;
    const double before = resident_mb();
    // Several connections each stream header lines and never end the head:
    // the server reads no more than a head may hold, answers 431 and closes.
    size_t sent_in_all = 0;
    for (int c = 0; c < 4; ++c) {
        Connection flood(s.port);
        std::string lines = "GET /api/state HTTP/1.1\r\nHost: " + s.host() + "\r\n";
        while (lines.size() < 65536) lines += "X-Flood: 1\r\n";
        size_t sent = 0;
        while (sent < (64u << 20) && flood.send(lines)) sent += lines.size();
        EXPECT_LT(sent, 32u << 20) << "the server kept taking header lines";
        sent_in_all += sent;
        Answer a = read_answer(flood, 5);
        EXPECT_EQ(a.status, 431) << a.body;
        EXPECT_TRUE(flood.closed_within(2));
    }
    EXPECT_LT(resident_mb() - before, 16) << "after " << sent_in_all << " bytes of header lines";

    // The count of lines is bounded before their size is: many short ones
    // are refused, a real browser's few are served.
    std::string many, few;
    for (size_t i = 0; i < gaugehost::limits::kMaxRequestHeadLines; ++i)
        many += "X-" + std::to_string(i) + ": 1\r\n";
    for (int i = 0; i < 20; ++i) few += "X-" + std::to_string(i) + ": 1\r\n";
    EXPECT_EQ(s.get("/api/state", many).status, 431);
    EXPECT_EQ(s.get("/api/state", few).status, 200);
    EXPECT_EQ(s.get("/api/state", "X-Long: " + std::string(gaugehost::limits::kMaxRequestHead, 'x') + "\r\n")
                  .status,
              431);
}

TEST(HttpLimits, SlowClientsOfOneAddressStarveNobodyElse)
{
    Served s;
    // 150 connections from one client, each sending a header line every
    // half second and never finishing: the client holds at most its share of
    // connections, the rest are refused at once, and each gets no more than
    // the time a request's head may take, however steadily it sends.
    std::vector<std::unique_ptr<Connection>> slow;
    for (int i = 0; i < 150; ++i) {
        slow.push_back(std::make_unique<Connection>(s.port, "127.0.0.2"));
        slow.back()->send("GET /api/state HTTP/1.1\r\nHost: " + s.host() + "\r\n");
    }
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        while (!done) {
            for (auto& c : slow) c->send("X-Slow: 1\r\n");
            for (int i = 0; i < 50 && !done; ++i) std::this_thread::sleep_for(10ms);
        }
    });
    // Meanwhile another client is served as usual.
    const auto start = Clock::now();
    double slowest = 0;
    int answered = 0;
    while (Clock::now() - start < std::chrono::seconds(gaugehost::limits::kRequestHeadSeconds + 2)) {
        const auto asked = Clock::now();
        Connection c(s.port, "127.0.0.3");
        c.send("GET /api/state HTTP/1.1\r\nHost: " + s.host() + "\r\n\r\n");
        Answer a = read_answer(c, 10);
        EXPECT_EQ(a.status, 200);
        answered += a.status == 200;
        slowest = std::max(slowest, std::chrono::duration<double>(Clock::now() - asked).count());
        std::this_thread::sleep_for(200ms);
    }
    EXPECT_GT(answered, 10);
    EXPECT_LT(slowest, 2.0) << "the slowest answer to the other client, in seconds";
    // Still sending, yet every one is closed by now: the head's deadline
    // counts from the connection, not from the last byte.
    int open = 0;
    for (auto& c : slow) open += !c->closed_within(1);
    done = true;
    trickle.join();
    EXPECT_EQ(open, 0);
}

// Connections that never finish their head, from many addresses (a crowd
// of devices, each under its own limit), more than the server has threads:
// they wait in one thread's poll, and a request that comes whole is served
// at once instead of after their deadline.
TEST(HttpLimits, ConnectionsWaitingForTheirHeadHoldNoThread)
{
    Served s;
    const int per_address = gaugehost::limits::kMaxConnectionsPerAddress - 2;
    const int crowd = 2 * (HttpServer::kMaxStreams + HttpServer::kRequestThreads);
    std::vector<std::unique_ptr<Connection>> waiting;
    for (int i = 0; i < crowd; ++i) {
        waiting.push_back(
            std::make_unique<Connection>(s.port, ("127.0.1." + std::to_string(i / per_address)).c_str()));
        waiting.back()->send("GET /api/state HTTP/1.1\r\nHost: " + s.host() + "\r\n");
    }
    const auto asked = Clock::now();
    Connection c(s.port, "127.0.0.3");
    c.send("GET /api/state HTTP/1.1\r\nHost: " + s.host() + "\r\n\r\n");
    EXPECT_EQ(read_answer(c, 10).status, 200);
    const double took = std::chrono::duration<double>(Clock::now() - asked).count();
    EXPECT_LT(took, gaugehost::limits::kIdleReadSeconds)
        << "seconds to answer beside " << crowd << " waiting";
    int open = 0;
    for (auto& w : waiting) open += !w->closed_within(0);
    EXPECT_EQ(open, crowd) << "the waiting ones were not cut short to make room";
    // Each still finishes its request when its head is whole.
    waiting.front()->send("\r\n");
    EXPECT_EQ(read_answer(*waiting.front(), 5).status, 200);
}

// Beyond the waiting room's places, the connections that have waited
// longest are closed first.
TEST(HttpLimits, TheLongestWaitingGoFirstWhenTheRoomIsFull)
{
    Served s;
    const int per_address = gaugehost::limits::kMaxConnectionsPerAddress - 2;
    const int room = gaugehost::limits::kMaxWaitingHeads;
    std::vector<std::unique_ptr<Connection>> waiting;
    for (int i = 0; i < room + 20; ++i) {
        waiting.push_back(
            std::make_unique<Connection>(s.port, ("127.0.2." + std::to_string(i / per_address)).c_str()));
        waiting.back()->send("GET /api/state HTTP/1.1\r\n");
        if (i == 20) std::this_thread::sleep_for(300ms);  // the first ones are surely older
    }
    EXPECT_TRUE(waiting.front()->closed_within(1)) << "the oldest went";
    EXPECT_FALSE(waiting.back()->closed_within(0.2)) << "the newest waits";
    Connection c(s.port, "127.0.0.3");
    c.send("GET /api/state HTTP/1.1\r\nHost: " + s.host() + "\r\n\r\n");
    EXPECT_EQ(read_answer(c, 10).status, 200);
}

TEST(HttpLimits, OneAddressHoldsAFewConnectionsAtOnce)
{
    Served s;
    std::vector<std::unique_ptr<Connection>> idle;
    for (int i = 0; i < gaugehost::limits::kMaxConnectionsPerAddress; ++i)
        idle.push_back(std::make_unique<Connection>(s.port, "127.0.0.4"));
    std::this_thread::sleep_for(300ms);  // all of them taken in by the server
    Connection one_more(s.port, "127.0.0.4");
    Answer refused = read_answer(one_more, 5);
    EXPECT_EQ(refused.status, 503);
    EXPECT_NE(refused.body.find("too many connections from 127.0.0.4"), std::string::npos) << refused.body;
    // Another client is not held up by them.
    Connection other(s.port, "127.0.0.5");
    other.send("GET /api/state HTTP/1.1\r\nHost: " + s.host() + "\r\n\r\n");
    EXPECT_EQ(read_answer(other, 5).status, 200);
    // Their places come back when they go.
    idle.clear();
    std::this_thread::sleep_for(300ms);
    Connection again(s.port, "127.0.0.4");
    again.send("GET /api/state HTTP/1.1\r\nHost: " + s.host() + "\r\n\r\n");
    EXPECT_EQ(read_answer(again, 5).status, 200);
}

TEST(HttpLimits, ABodySentSlowlyHasTheRequestsDeadline)
{
    Served s;
    Connection c(s.port, "127.0.0.6");
    const std::string body(1000, ' ');
    c.send("POST /api/command HTTP/1.1\r\nHost: " + s.host() +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n");
    // Ten bytes a second, within the idle timeout each time: 100 s to send.
    const auto start = Clock::now();
    bool closed = false;
    for (size_t sent = 0; !closed && sent < body.size(); sent += 10) {
        if (!c.send(body.substr(sent, 10))) break;
        closed = c.closed_within(1);
    }
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_TRUE(closed || c.closed_within(3));
    EXPECT_LT(took, gaugehost::limits::kRequestSeconds + 3);
}

// `gaugehost serve` stops within a second of a stop signal, even in the
// middle of an hour's step under JSBSim.
TEST(ServeCommand, AStopSignalEndsItWithinASecondWhateverItIsDoing)
{
    if (gaugehost::dynamics::find_jsbsim().empty()) GTEST_SKIP() << "JSBSim is not installed here";
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> words = {GAUGEHOST_BIN, "serve", "--port", "0", "--fdm", "jsbsim", "--paused"};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, GAUGEHOST_BIN, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string said;
    int port = 0;
    for (auto until = Clock::now() + 30s; port == 0 && Clock::now() < until;) {
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buf[256];
        ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        said.append(buf, size_t(n));
        if (size_t at = said.find("http://127.0.0.1:");
            at != std::string::npos && said.find('/', at + 17) != std::string::npos)
            port = std::stoi(said.substr(at + 17));
    }
    close(out[0]);
    ASSERT_GT(port, 0) << said;
    Connection c(port);
    const std::string body = R"({"op":"step","ticks":64800})";
    c.send("POST /api/command HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body);
    std::this_thread::sleep_for(1s);  // well into the step
    const auto signalled = Clock::now();
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(pid, &status, WNOHANG)) == 0 && Clock::now() - signalled < 10s)
        std::this_thread::sleep_for(10ms);
    const double took = std::chrono::duration<double>(Clock::now() - signalled).count();
    if (ended == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    EXPECT_LT(took, 1.0) << "seconds from the signal to the end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
