// The HTTP side of `gaugehost serve`: the page, the frame stream and the
// JSON API, on 127.0.0.1 unless another address is named; on the network
// every device needs a session (network_access.h).
//
//   GET  /                  the page (index.html, app.js, style.css)
//   GET  /api/layout        windows, their places, sizes and colours
//   GET  /api/frames        server-sent events: a key frame, then a frame
//                           whenever the panel changes (see panel_loop.h)
//   GET  /api/hover?x=&y=   what is under a panel point (tooltip, cursor,
//                           click area and tooltip records)
//   GET  /api/areas         every mouse record of the open windows' gauges
//   GET  /api/state         the aircraft model and the host
//   POST /api/mouse         {"action":"down"|"move"|"up","x":..,"y":..,"id":N}
//   POST /api/command       {"op":...} (play, pause, step, demo, set,
//                           release, fail, repair, units, key, window,
//                           refuel, scenario, engine_running)
//   /pair, /api/pair, /api/devices: pairing devices (network_access.h)
//
// Who may ask: the server answers only requests addressed to itself (Host
// 127.0.0.1, localhost or [::1] with its port) and, from a browser, only
// its own page (Origin, and the fetch metadata of cross-site requests).
// POST bodies are application/json with a Content-Length. Everything is
// bounded (host/base/limits.h): the size and time of a request's head and of the
// whole request (bounded_server.h), connections and streams per address and
// in all, bodies and their nesting.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "host/base/limits.h"
#include "panel_loop.h"

namespace gaugehost::web {

// The server's answer to a POST of `body` to `path` (/api/command or
// /api/mouse), without sockets: a status and a JSON body (null with 204).
// Malformed, too deep or out-of-range requests get 400, an unknown path 404,
// a busy panel 503; nothing a body holds makes it throw.
struct ApiAnswer {
    int status = 200;
    nlohmann::json body;
};
ApiAnswer answer_post(PanelLoop& loop, const std::string& path, const std::string& body);

class HttpServer {
public:
    // The bounds of host/base/limits.h under the names the server's code and
    // tests use: largest request body (refused before it is read), deepest
    // nesting of a body's JSON, frame streams open at once (each holds a
    // thread), threads for everything else, connections waiting for a
    // thread (beyond them clients wait in the kernel's backlog), and the
    // time a connection may send nothing (before or within its request) or
    // take no data before it is closed.
    static constexpr size_t kMaxBody = limits::kMaxRequestBody;
    static constexpr int kMaxJsonDepth = limits::kMaxRequestJsonDepth;
    static constexpr int kMaxStreams = limits::kMaxStreams;
    static constexpr int kRequestThreads = limits::kRequestThreads;
    static constexpr int kMaxWaitingConnections = limits::kMaxWaitingConnections;
    static constexpr int kReadTimeoutSeconds = limits::kIdleReadSeconds;
    static constexpr int kWriteTimeoutSeconds = limits::kWriteSeconds;

    explicit HttpServer(PanelLoop& loop);
    ~HttpServer();

    // Serves HTTPS with this certificate (chain) and key, both PEM; before
    // bind(). Throws std::runtime_error naming the file that is wrong.
    void use_tls(const std::string& certificate_file, const std::string& key_file);
    // Binds 127.0.0.1:port (0: any free port); returns the port, or throws.
    int bind(int port);
    // Binds address:port; an address other machines can reach needs a
    // session from every device but this machine.
    int bind(const std::string& address, int port);
    // Serves until stop() (from any thread); every connection gives up
    // within 0.1 s of it.
    void listen();
    void stop();
    // Frame streams open now: one per screen showing the panel.
    int open_streams() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace gaugehost::web
