// The server's request handler without sockets: a body POSTed to
// /api/command or /api/mouse (the first byte picks which) in, a status and
// a JSON answer out, on the shipped panel with the native modules.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "host/web/http_server.h"

namespace {

gaugehost::web::PanelLoop& loop()
{
    static std::unique_ptr<gaugehost::web::PanelLoop> instance = [] {
        gaugehost::web::LoopOptions options;
        options.panel = ORVANE_SOURCE_DIR "/panels/orvane.cfg";
        const char* gauges = std::getenv("ORVANE_FUZZ_GAUGES");
        options.gauges = gauges ? gauges : ORVANE_SOURCE_DIR "/build/linux/gauges";
        options.paused = true;  // host time moves only by "step" commands
        options.call_timeout = 30;
        try {
            return std::make_unique<gaugehost::web::PanelLoop>(options);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "cannot load the panel (build the native modules first): %s\n", e.what());
            std::abort();
        }
    }();
    return *instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const char* path = data[0] % 2 ? "/api/mouse" : "/api/command";
    const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    gaugehost::web::ApiAnswer answer = gaugehost::web::answer_post(loop(), path, body);
    // Every answer is a status the server sends and JSON a page can read.
    if (answer.status != 200 && answer.status != 204 && answer.status != 400 && answer.status != 503)
        std::abort();
    (void)gaugehost::web::dump(answer.body);
    return 0;
}
