// Who may use `serve` when it listens on an address other machines can
// reach (`serve --listen ADDRESS`). On 127.0.0.1 only this machine can
// connect and every request is the desktop's, as before. On the network:
//
// - the desktop is a client on this machine (a loopback peer, or a peer
//   whose address is the one it connected to); it needs no pairing and
//   alone manages the devices (/api/devices);
// - every other client needs a session (the orvane_session cookie) for
//   anything but the page's static files and the pairing page; a viewer
//   may only look (GET), a pilot may also click and fly (POST);
// - the names the server answers to (Host, Origin) are the loopback names,
//   the address a client connected to, and this machine's host name (also
//   with .local).
//
//   GET  /pair?token=T   pairs from the link or QR code: sets the cookie,
//                        then to the page
//   GET  /pair           a page to type the six-digit code
//   POST /api/pair       {"code":"123456","name":".."}: pairs, sets the cookie
//   GET  /api/devices    (desktop) devices, the open pairing, locked addresses
//   POST /api/devices    (desktop) {"op":"pair","role":"viewer"|"pilot"},
//                        {"op":"end_pairing"}, {"op":"revoke","id":N},
//                        {"op":"role","id":N,"role":..}
#pragma once

#include <httplib.h>

#include <string>
#include <utility>
#include <vector>

#include "device_sessions.h"

namespace gaugehost::web {

class NetworkAccess {
public:
    // `listen`: the address the server is bound to; `secure`: it speaks
    // HTTPS.
    explicit NetworkAccess(std::string listen, bool secure = false);

    const char* scheme() const { return secure_ ? "https" : "http"; }
    // Whether clients on other machines can reach the server.
    bool network() const { return network_; }
    // Whether the request comes from this machine.
    bool local(const httplib::Request& req) const;
    // Whether `host` (a Host header, or an Origin without its scheme) names
    // this server on `port`, as this connection reached it.
    bool names_us(const std::string& host, int port, const httplib::Request& req) const;
    // Why a request may not go on (status and message) once its names are
    // checked; status 0 when it may. `path_is_static` tells the page's files.
    std::pair<int, std::string> admit(const httplib::Request& req, bool path_is_static);
    // Whether a frame stream opened by `req` may go on (its device has not
    // been revoked since).
    bool still_admitted(const std::string& session);
    // The session a request shows, empty if none.
    static std::string session_of(const httplib::Request& req);

    // The pairing page and the device API.
    void add_routes(httplib::Server& server, int port);

    DeviceSessions& sessions() { return sessions_; }

private:
    // The addresses a device can use to reach the server: the bound one, or
    // for a wildcard every up interface's IPv4 address but loopback.
    std::vector<std::string> reachable_addresses() const;

    std::string listen_;
    bool secure_;
    bool network_;
    bool wildcard_;
    std::vector<std::string> host_names_;
    DeviceSessions sessions_;
};

// An address as it appears in a URL or a Host header: IPv6 in brackets.
std::string host_form(const std::string& address);

// Seconds on the steady clock, for the sessions' times.
double steady_seconds();

}  // namespace gaugehost::web
