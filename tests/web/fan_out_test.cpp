// The frame stream with several screens at once: every client gets the
// same frames, encoded once (byte for byte the same text), and a client
// that stops reading holds nobody up: the others get every frame, none
// falls back to a key frame, and the stalled one is let go once it has
// taken nothing for the write timeout, so that nothing piles up for it.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "host/base/limits.h"
#include "host/web/http_server.h"
#include "host/web/panel_loop.h"
#include "tests/support/http_client.h"

namespace {

using gaugehost::web::HttpServer;
using gaugehost::web::LoopOptions;
using gaugehost::web::PanelLoop;
using nlohmann::json;
using orvane_test::Connection;

// The shipped panel, flying the demo with the engine running: every
// update changes needles in several windows.
LoopOptions flying()
{
    LoopOptions o;
    o.panel = std::string(ORVANE_SOURCE_DIR) + "/panels/orvane.cfg";
    o.gauges = ORVANE_GAUGES_DIR;
    o.engine_running = true;
    o.demo = true;
    return o;
}

std::string stream_request(int port)
{
    return "GET /api/frames HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
}

// What one reader saw: each frame's text by its host clock stamp, and how
// many key frames came.
struct Seen {
    std::map<double, std::string> frames;
    int key_frames = 0;
    bool ended = false;
};

// Reads the stream until `stop`, keeping every frame that is whole.
void read_stream(int port, const std::atomic<bool>& stop, Seen& seen)
{
    Connection c(port);
    c.send(stream_request(port));
    std::string pending;
    while (!stop) {
        pending += c.take(0.2);
        if (c.closed()) {
            seen.ended = true;
            return;
        }
        for (size_t at; (at = pending.find("data: ")) != std::string::npos;) {
            const size_t end = pending.find('\n', at);
            if (end == std::string::npos) break;
            const std::string text = pending.substr(at + 6, end - at - 6);
            pending.erase(0, end);
            const json f = json::parse(text);
            if (f.value("key", false))
                ++seen.key_frames;
            else
                seen.frames[f.at("at").get<double>()] = text;
        }
    }
}

TEST(FanOut, ClientsGetTheSameFramesAndAStalledOneHoldsNobodyUp)
{
    PanelLoop loop(flying());
    HttpServer server(loop);
    const int port = server.bind(0);
    std::thread serving([&] { server.listen(); });

    // The stalled screen: asks for the stream and never reads, through a
    // small receive buffer so that the server's side fills at once.
    Connection stalled(port);
    const int small = 4096;
    ::setsockopt(stalled.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    stalled.send(stream_request(port));

    constexpr int kReaders = 3;
    std::atomic<bool> stop{false};
    std::vector<Seen> seen(kReaders);
    std::vector<std::thread> readers;
    for (int i = 0; i < kReaders; ++i)
        readers.emplace_back(read_stream, port, std::cref(stop), std::ref(seen[i]));

    // Long enough for the stalled client's buffers to fill and the write
    // timeout to pass. (Its socket cannot tell: the server's goodbye waits
    // behind the data it never read.)
    auto open_streams_become = [&](int n, double seconds) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (server.open_streams() != n && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return server.open_streams() == n;
    };
    ASSERT_TRUE(open_streams_become(kReaders + 1, 10)) << "every client's stream opened";
    const bool let_go = open_streams_become(kReaders, gaugehost::limits::kWriteSeconds + 15);
    stop = true;
    for (std::thread& t : readers) t.join();
    server.stop();
    serving.join();
    loop.stop();

    EXPECT_TRUE(let_go) << "the stalled client was let go";
    // Frames after the last reader's start: the frames all readers were
    // offered. Each got every one of them, the same text.
    double common = 0;
    for (const Seen& s : seen) {
        ASSERT_FALSE(s.frames.empty());
        common = std::max(common, s.frames.begin()->first);
    }
    const Seen& first = seen[0];
    const size_t offered = size_t(std::distance(first.frames.lower_bound(common), first.frames.end()));
    EXPECT_GT(offered, size_t(5 * 18)) << "frames while the stalled client hung";
    for (const Seen& s : seen) {
        EXPECT_FALSE(s.ended) << "a reader's stream ended";
        EXPECT_EQ(s.key_frames, 1) << "a reader fell behind and needed a key frame";
        for (auto it = first.frames.lower_bound(common); it != first.frames.end(); ++it) {
            auto mine = s.frames.find(it->first);
            if (mine == s.frames.end()) {
                // The last frames may have come after this reader stopped.
                EXPECT_GT(it->first, s.frames.rbegin()->first) << "a frame missing in the middle";
                continue;
            }
            EXPECT_EQ(mine->second, it->second) << "the same frame, byte for byte";
        }
    }
}

}  // namespace
