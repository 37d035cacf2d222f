// A server on the stand-in network address 127.0.0.2, for the tests of
// `serve --listen` and `serve --watch`: a panel of one airspeed indicator
// (or another) with host time paused, served over plain HTTP or, given a
// certificate and key, HTTPS.
#pragma once

#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>
#include <utility>

#include "host/web/http_server.h"
#include "host/web/panel_loop.h"

namespace orvane_test {

constexpr const char* kListen = "127.0.0.2";

// `name` keeps the panel files of test programs run at once apart.
inline gaugehost::web::LoopOptions one_gauge_panel(const std::string& name)
{
    std::string path =
        std::string(ORVANE_BINARY_DIR) + "/web_tests_" + name + "_panel_" + std::to_string(getpid()) + ".cfg";
    std::ofstream(path, std::ios::binary) << "[Window00]\ntitle=Main\nident=0\nposition=0,0\nsize=240,240\n"
                                             "gauge00=Orvane!Airspeed, 20, 20, 200\n";
    gaugehost::web::LoopOptions o;
    o.panel = path;
    o.gauges = ORVANE_GAUGES_DIR;
    o.paused = true;
    return o;
}

struct NetworkServed {
    gaugehost::web::PanelLoop loop;
    gaugehost::web::HttpServer server{loop};
    int port = 0;
    std::thread thread;

    // `tls`: the certificate and key files, or none for plain HTTP.
    explicit NetworkServed(const std::string& name, const std::pair<std::string, std::string>& tls = {})
        : NetworkServed(one_gauge_panel(name), tls)
    {
    }
    // Another panel, or other options.
    explicit NetworkServed(const gaugehost::web::LoopOptions& options,
                           const std::pair<std::string, std::string>& tls = {})
        : loop(options)
    {
        if (!tls.first.empty()) server.use_tls(tls.first, tls.second);
        port = server.bind(kListen, 0);
        thread = std::thread([this] { server.listen(); });
    }
    ~NetworkServed()
    {
        server.stop();
        thread.join();
    }
    NetworkServed(const NetworkServed&) = delete;
    NetworkServed& operator=(const NetworkServed&) = delete;
    std::string host() const { return std::string(kListen) + ":" + std::to_string(port); }
};

}  // namespace orvane_test
