// httplib's server with the bounds its own connection handling lacks. Debian's
// cpp-httplib reads a request's headers without counting them and applies
// its read timeout to each read, not to the request: one client could stream
// header lines for ever, or keep many connections alive by sending a byte now
// and then. Here each connection is first read by this class:
//
// - its head (request line and headers) must end within kMaxRequestHead
//   bytes and kMaxRequestHeadLines lines (431 otherwise, before any header
//   is looked at), and arrive within kRequestHeadSeconds of the connection
//   (408 otherwise);
// - the whole request, body included, must arrive within kRequestSeconds,
//   and no read waits more than kIdleReadSeconds for data;
// - one address holds at most kMaxConnectionsPerAddress connections at once
//   (503 for the next), so that a slow client starves nobody else;
// - stop_connections() makes every read and write give up within 0.1 s, so
//   that the server stops at once whatever its clients do.
//
// Only then does httplib parse the request and route it. With set_tls(),
// the connection's TLS handshake comes first, within the head's time.
#pragma once

#include <httplib.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>

typedef struct ssl_ctx_st SSL_CTX;

namespace gaugehost::web {

class BoundedServer : public httplib::Server {
public:
    void stop_connections() { stopping_ = true; }
    // The kernel's queue of connections not yet accepted, once bound:
    // httplib's own is 5, and a page opening several connections at once
    // would see some of them wait for a retry.
    void set_backlog(int connections);
    // Serves HTTPS through `ctx` (kept by the caller) instead of plain HTTP.
    void set_tls(SSL_CTX* ctx);

private:
    class AddressSlot;
    bool process_and_close_socket(socket_t sock) override;

    std::atomic<bool> stopping_{false};
    SSL_CTX* tls_ = nullptr;
    std::mutex mutex_;
    std::map<std::string, int> connections_;  // per peer address
};

}  // namespace gaugehost::web
