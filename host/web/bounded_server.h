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
// - a connection whose head has not all come waits in one thread's poll
//   (the waiting room), not on a thread of its own: idle and slow
//   connections cost a little memory each, at most kMaxWaitingHeads of them
//   (the oldest go first), and the threads stay free for whole requests;
// - stop_connections() makes every read and write give up within 0.1 s, so
//   that the server stops at once whatever its clients do.
//
// Only then does httplib parse the request and route it. With set_tls(),
// the connection's TLS handshake comes first, within the head's time.
#pragma once

#include <httplib.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

typedef struct ssl_ctx_st SSL_CTX;

namespace gaugehost::web {

class BoundedServer : public httplib::Server {
public:
    // `threads` serve requests whose heads have come (streams hold theirs);
    // beyond `max_waiting` handed over at once the accepting thread waits.
    BoundedServer(size_t threads, size_t max_waiting);
    ~BoundedServer() override;
    BoundedServer(const BoundedServer&) = delete;
    BoundedServer& operator=(const BoundedServer&) = delete;

    void stop_connections() { stopping_ = true; }
    // The kernel's queue of connections not yet accepted, once bound:
    // httplib's own is 5, and a page opening several connections at once
    // would see some of them wait for a retry.
    void set_backlog(int connections);
    // Serves HTTPS through `ctx` (kept by the caller) instead of plain HTTP.
    void set_tls(SSL_CTX* ctx);

private:
    class AddressSlot;
    class Pool;
    struct Waiting;
    bool process_and_close_socket(socket_t sock) override;
    bool ready(Waiting& c);
    void wait_for_head(std::shared_ptr<Waiting> c);
    void wait_for_heads();
    void serve(Waiting& c);
    void wake();

    std::unique_ptr<Pool> pool_;
    int wake_[2] = {-1, -1};  // a pipe that wakes the waiting room
    std::mutex waiting_mutex_;
    std::vector<std::shared_ptr<Waiting>> arriving_;
    std::atomic<bool> quit_{false};
    std::thread waiting_room_;

    std::atomic<bool> stopping_{false};
    SSL_CTX* tls_ = nullptr;
    std::mutex mutex_;
    std::map<std::string, int> connections_;  // per peer address
};

}  // namespace gaugehost::web
