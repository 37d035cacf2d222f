#include "http_server.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "assets.h"
#include "bounded_server.h"
#include "host/base/json_input.h"
#include "host/base/numbers.h"
#include "http_replies.h"
#include "network_access.h"
#include "tls.h"

namespace gaugehost::web {

using nlohmann::json;

namespace {

const char* content_type(const std::string& path)
{
    auto ends = [&](const char* s) {
        size_t n = std::strlen(s);
        return path.size() >= n && path.compare(path.size() - n, n, s) == 0;
    };
    if (ends(".html")) return "text/html; charset=utf-8";
    if (ends(".js")) return "text/javascript; charset=utf-8";
    if (ends(".css")) return "text/css; charset=utf-8";
    if (ends(".svg")) return "image/svg+xml";
    return "application/octet-stream";
}

ApiAnswer failure(int status, std::string message)
{
    return {status, error_body(std::move(message))};
}

double query_number(const httplib::Request& req, const char* name)
{
    if (!req.has_param(name)) throw std::invalid_argument(std::string("missing ") + name);
    auto d = parse_number(req.get_param_value(name));
    if (!d || !std::isfinite(*d)) throw std::invalid_argument(std::string("bad ") + name);
    return *d;
}

// A request body as JSON. Nesting is refused while parsing, before
// anything recursive (a copy, a dump) can meet it.
json parse_body(const std::string& body)
{
    try {
        return parse_json(body, "request", HttpServer::kMaxJsonDepth);
    } catch (const std::runtime_error& e) {
        throw std::invalid_argument(e.what());  // the client's fault: 400
    }
}

// Runs a handler; bad requests get 400 with the reason, failures 500.
template <typename F>
ApiAnswer answered(F&& f)
{
    try {
        return f();
    } catch (const json::exception& e) {
        return failure(400, std::string("bad JSON: ") + e.what());
    } catch (const std::invalid_argument& e) {
        return failure(400, e.what());
    } catch (const PanelBusy& e) {
        return failure(503, e.what());
    } catch (const std::exception& e) {
        return failure(500, e.what());
    }
}

template <typename F>
void guarded(httplib::Response& res, F&& f)
{
    ApiAnswer a = answered([&] {
        f();
        return ApiAnswer{};
    });
    if (a.status >= 400) reply(res, a.body, a.status);
}

// A mouse action: {"action":"down"|"move"|"up","x":..,"y":..,"id":N,"client":".."}.
ApiAnswer mouse_action(PanelLoop& loop, const json& m)
{
    std::string action = m.at("action").get<std::string>();
    if (action != "down" && action != "move" && action != "up")
        throw std::invalid_argument("mouse action is down, move or up");
    double x = m.at("x").get<double>(), y = m.at("y").get<double>();
    if (!std::isfinite(x) || !std::isfinite(y)) throw std::invalid_argument("bad position");
    // Ids count from 1; a page could not count past 2^53.
    uint64_t id = 0;
    if (m.contains("id")) {
        const json& v = m["id"];
        if (!v.is_number_unsigned() || v.get<uint64_t>() > (uint64_t(1) << 53))
            throw std::invalid_argument("mouse id is an integer from 0 to 2^53");
        id = v.get<uint64_t>();
    }
    if (!loop.mouse(action, x, y, id, m.value("client", std::string())))
        return {503, {{"error", "the panel is busy"}}};
    return {204, nullptr};
}

}  // namespace

ApiAnswer answer_post(PanelLoop& loop, const std::string& path, const std::string& body)
{
    return answered([&]() -> ApiAnswer {
        if (path == "/api/command") return {200, loop.command(parse_body(body))};
        if (path == "/api/mouse") return mouse_action(loop, parse_body(body));
        return failure(404, "no such request: " + path);
    });
}

struct HttpServer::Impl {
    PanelLoop* loop;
    // Threads: the streams' budget, and as many again and more for the
    // requests, so that open streams never leave a request waiting.
    BoundedServer server{kMaxStreams + kRequestThreads, kMaxWaitingConnections};
    int port = 0;
    std::unique_ptr<NetworkAccess> access = std::make_unique<NetworkAccess>("127.0.0.1");
    std::unique_ptr<TlsContext> tls;
    std::vector<std::string> static_paths;

    // Frame streams open, in all and per address.
    std::mutex streams_mutex;
    int streams = 0;
    std::map<std::string, int> streams_of;

    // Takes a stream's place for `address`; an empty answer when it may
    // open, else why not.
    std::string open_stream(const std::string& address)
    {
        std::lock_guard lock(streams_mutex);
        if (streams >= kMaxStreams)
            return "too many frame streams open (at most " + std::to_string(kMaxStreams) + ")";
        int& mine = streams_of[address];
        if (mine >= limits::kMaxStreamsPerAddress) {
            return "too many frame streams open from " + address + " (at most " +
                   std::to_string(limits::kMaxStreamsPerAddress) + ")";
        }
        ++mine;
        ++streams;
        return {};
    }
    void close_stream(const std::string& address)
    {
        std::lock_guard lock(streams_mutex);
        --streams;
        if (--streams_of[address] <= 0) streams_of.erase(address);
    }

    // Why a request may not be served (status and message), before its
    // body is read; status 0 when it may.
    std::pair<int, std::string> refusal(const httplib::Request& req) const
    {
        // The names this server answers to. Another name in Host is a page
        // that got a foreign name to resolve to this machine (DNS
        // rebinding); another Origin is somebody else's page.
        auto ours = [&](const std::string& host) { return access->names_us(host, port, req); };
        if (!req.has_header("Host")) return {400, "a request needs a Host header"};
        if (!ours(req.get_header_value("Host")))
            return {403, access->network() ? "this server answers to its own addresses and names only"
                                           : "this server answers to 127.0.0.1 and localhost only"};
        if (req.has_header("Origin")) {
            const std::string origin = lower(req.get_header_value("Origin"));
            const std::string scheme = std::string(access->scheme()) + "://";
            if (origin.rfind(scheme, 0) != 0 || !ours(origin.substr(scheme.size())))
                return {403, "requests from other pages are refused"};
        }
        // What a browser says of requests that carry no Origin (a foreign
        // page's <img> or <script>): only a navigation may come from
        // elsewhere.
        std::string site = req.get_header_value("Sec-Fetch-Site");
        if (!site.empty() && site != "same-origin" && site != "none" &&
            !(req.method == "GET" && req.get_header_value("Sec-Fetch-Mode") == "navigate"))
            return {403, "requests from other sites are refused"};

        const bool is_static =
            std::find(static_paths.begin(), static_paths.end(), req.path) != static_paths.end();
        if (auto [status, message] = access->admit(req, is_static); status != 0) return {status, message};

        if (req.method == "GET" || req.method == "HEAD") return {0, ""};
        if (req.method != "POST") return {405, "method " + req.method + " not allowed"};
        if (req.has_header("Transfer-Encoding") || !req.has_header("Content-Length"))
            return {411, "a request body needs a Content-Length"};
        std::string length = req.get_header_value("Content-Length");
        auto digit = [](char c) { return c >= '0' && c <= '9'; };
        if (length.empty() || length.size() > 18 || !std::all_of(length.begin(), length.end(), digit))
            return {400, "bad Content-Length"};
        if (std::stoull(length) > kMaxBody)
            return {413, "a request body is at most " + std::to_string(kMaxBody) + " bytes"};
        // Only JSON: the types a foreign page may send without asking first
        // (text/plain, forms) are refused.
        std::string type = lower(req.get_header_value("Content-Type"));
        type = type.substr(0, type.find(';'));
        type.erase(std::remove(type.begin(), type.end(), ' '), type.end());
        if (type != "application/json") return {415, "a request body is application/json"};
        return {0, ""};
    }
};

HttpServer::HttpServer(PanelLoop& loop) : impl_(std::make_unique<Impl>())
{
    impl_->loop = &loop;
    httplib::Server& s = impl_->server;
    PanelLoop* l = &loop;
    Impl* impl = impl_.get();

    // One request per connection (BoundedServer reads each connection's
    // request and answers it, then closes): a refused request's unread body
    // can never be read as the next request, and no idle connection holds
    // a thread.
    s.set_payload_max_length(kMaxBody);
    s.set_default_headers({{"X-Content-Type-Options", "nosniff"}});
    s.set_pre_routing_handler([impl](const httplib::Request& req, httplib::Response& res) {
        auto [status, message] = impl->refusal(req);
        if (status == 0) return httplib::Server::HandlerResponse::Unhandled;
        error(res, status, message);
        return httplib::Server::HandlerResponse::Handled;
    });

    for (size_t i = 0; i < kAssetCount; ++i) {
        const Asset& a = kAssets[i];
        auto handler = [a](const httplib::Request&, httplib::Response& res) {
            res.set_header("Cache-Control", "no-store");
            res.set_content(reinterpret_cast<const char*>(a.data), a.size, content_type(a.path));
        };
        s.Get(a.path, handler);
        impl->static_paths.push_back(a.path);
        if (std::strcmp(a.path, "/index.html") == 0) {
            s.Get("/", handler);
            impl->static_paths.push_back("/");
        }
    }

    s.Get("/api/layout", [l](const httplib::Request&, httplib::Response& res) {
        guarded(res, [&] { reply(res, l->layout()); });
    });
    s.Get("/api/state", [l](const httplib::Request&, httplib::Response& res) {
        guarded(res, [&] { reply(res, l->state()); });
    });
    // No wait for the panel loop: the answer's round trip is what the page
    // measures the clocks' offset by.
    s.Get("/api/clock", [](const httplib::Request&, httplib::Response& res) {
        reply(res, json{{"now", wall_clock_ms()}});
    });
    // The page's last recording, as a file to keep.
    s.Get("/api/tape", [l](const httplib::Request&, httplib::Response& res) {
        guarded(res, [&] {
            const std::string path = l->recorded_tape();
            auto file = std::shared_ptr<std::FILE>(path.empty() ? nullptr : std::fopen(path.c_str(), "rb"),
                                                   [](std::FILE* f) {
                                                       if (f) std::fclose(f);
                                                   });
            if (!file) return error(res, 404, "no flight has been recorded yet");
            std::fseek(file.get(), 0, SEEK_END);
            const long size = std::ftell(file.get());
            res.set_header("Content-Disposition", "attachment; filename=\"orvane-flight.tape\"");
            res.set_content_provider(size_t(std::max(size, 0L)), "application/octet-stream",
                                     [file](size_t offset, size_t length, httplib::DataSink& sink) {
                                         char chunk[65536];
                                         std::fseek(file.get(), long(offset), SEEK_SET);
                                         const size_t n =
                                             std::fread(chunk, 1, std::min(length, sizeof chunk), file.get());
                                         return n > 0 && sink.write(chunk, n);
                                     });
        });
    });
    s.Get("/api/areas", [l](const httplib::Request&, httplib::Response& res) {
        guarded(res, [&] { reply(res, l->areas()); });
    });
    s.Get("/api/hover", [l](const httplib::Request& req, httplib::Response& res) {
        guarded(res, [&] { reply(res, l->hover(query_number(req, "x"), query_number(req, "y"))); });
    });
    for (const char* path : {"/api/command", "/api/mouse"}) {
        s.Post(path, [l, path](const httplib::Request& req, httplib::Response& res) {
            ApiAnswer a = answer_post(*l, path, req.body);
            if (a.status == 204)
                res.status = 204;
            else
                reply(res, a.body, a.status);
        });
    }

    // The frame stream: a key frame first, then every frame as it comes;
    // a client that falls too far behind gets a key frame again.
    s.Get("/api/frames", [l, impl](const httplib::Request& req, httplib::Response& res) {
        const std::string address = req.remote_addr;
        if (std::string refused = impl->open_stream(address); !refused.empty())
            return error(res, 503, refused);
        // Gives the stream's place back when the response goes, whichever
        // way the stream ends.
        struct Slot {
            Impl& impl;
            std::string address;
            Slot(Impl& i, std::string a) : impl(i), address(std::move(a)) {}
            Slot(const Slot&) = delete;
            Slot& operator=(const Slot&) = delete;
            ~Slot() { impl.close_stream(address); }
        };
        auto slot = std::make_shared<Slot>(*impl, address);
        // A device's stream ends once the device is revoked.
        const std::string session = impl->access->local(req) ? std::string() : NetworkAccess::session_of(req);
        res.set_header("Cache-Control", "no-store");
        auto seq = std::make_shared<uint64_t>(0);
        auto started = std::make_shared<bool>(false);
        res.set_chunked_content_provider(
            "text/event-stream", [l, impl, seq, started, slot, session](size_t, httplib::DataSink& sink) {
                auto send = [&](const std::string& data) {
                    std::string event = "data: " + data + "\n\n";
                    return sink.write(event.data(), event.size());
                };
                try {
                    if (l->stopping() || !impl->access->still_admitted(session)) return false;
                    if (!*started) {
                        *started = true;
                        return send(l->key_frame(*seq));
                    }
                    std::vector<std::string> frames;
                    const uint64_t from = *seq;
                    if (!l->frames_after(*seq, frames, 1000)) return send(l->key_frame(*seq));
                    // A screen that fell behind (a slow link) skips to the
                    // present: one frame for all it missed, not each.
                    if (frames.size() > size_t(limits::kFramesBehind)) {
                        *seq = from;
                        return send(l->catch_up(*seq));
                    }
                    if (frames.empty()) {
                        // An event the page sees (a comment it would not): a
                        // page that hears nothing for a few seconds knows the
                        // connection is gone even when no socket says so.
                        static const char keepalive[] = "event: alive\ndata:\n\n";
                        return sink.write(keepalive, sizeof keepalive - 1);
                    }
                    for (const std::string& f : frames)
                        if (!send(f)) return false;
                    return true;
                } catch (const std::exception&) {
                    return false;
                }
            });
    });
}

HttpServer::~HttpServer() = default;

int HttpServer::bind(int port)
{
    return bind("127.0.0.1", port);
}

int HttpServer::bind(const std::string& address, int port)
{
    BoundedServer& s = impl_->server;
    int bound = port == 0 ? s.bind_to_any_port(address) : (s.bind_to_port(address, port) ? port : -1);
    if (bound <= 0) throw std::runtime_error("cannot listen on " + address + ":" + std::to_string(port));
    s.set_backlog(limits::kListenBacklog);
    impl_->port = bound;
    impl_->access = std::make_unique<NetworkAccess>(address, impl_->tls != nullptr);
    impl_->access->add_routes(s, bound);
    return bound;
}

void HttpServer::use_tls(const std::string& certificate_file, const std::string& key_file)
{
    impl_->tls = std::make_unique<TlsContext>(certificate_file, key_file);
    impl_->server.set_tls(impl_->tls->get());
}

void HttpServer::listen()
{
    impl_->server.listen_after_bind();
}

int HttpServer::open_streams() const
{
    std::lock_guard lock(impl_->streams_mutex);
    return impl_->streams;
}

void HttpServer::stop()
{
    impl_->server.stop_connections();
    impl_->server.stop();
}

}  // namespace gaugehost::web
