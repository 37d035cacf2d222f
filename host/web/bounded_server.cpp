#include "bounded_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "host/base/limits.h"
#include "panel_loop.h"

namespace gaugehost::web {

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point after(double seconds)
{
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// The address and port at either end of a connected socket.
void address_of(int fd, bool peer, std::string& ip, int& port)
{
    sockaddr_storage a{};
    socklen_t n = sizeof a;
    ip.clear();
    port = 0;
    if ((peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &n)
              : ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n)) != 0)
        return;
    char text[INET6_ADDRSTRLEN] = {};
    if (a.ss_family == AF_INET) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&a);
        ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        port = ntohs(v4->sin_port);
    } else if (a.ss_family == AF_INET6) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&a);
        ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
    }
    ip = text;
}

// How far a request's head has come in `bytes`: whole, still coming, or
// over the limits (431).
enum class HeadState { whole, coming, too_large };
HeadState head_state(const std::string& bytes)
{
    size_t end = bytes.find("\r\n\r\n");
    if (end == std::string::npos) end = bytes.find("\n\n");
    const size_t head = end == std::string::npos ? bytes.size() : end;
    const auto lines = size_t(std::count(bytes.begin(), bytes.begin() + long(head), '\n'));
    if (head > limits::kMaxRequestHead || lines >= limits::kMaxRequestHeadLines) return HeadState::too_large;
    return end == std::string::npos ? HeadState::coming : HeadState::whole;
}

// One connection as httplib reads and writes it: the bytes read ahead
// (the head, perhaps some body) first, then the socket, every wait bounded
// by the request's deadline and the server's stop. Over TLS the socket is
// non-blocking and every byte goes through the connection's SSL.
class BoundedStream final : public httplib::Stream {
public:
    // `read_ahead`: what the waiting room already read of the connection.
    BoundedStream(int fd, const std::atomic<bool>& stopping, std::string read_ahead = {})
        : fd_(fd), stopping_(stopping), buffered_(std::move(read_ahead))
    {
    }
    ~BoundedStream() override { SSL_free(ssl_); }
    BoundedStream(const BoundedStream&) = delete;
    BoundedStream& operator=(const BoundedStream&) = delete;

    // The TLS handshake, within `deadline`; false when it fails (a client
    // that speaks plain HTTP, a bad certificate on its side, silence).
    bool accept_tls(SSL_CTX* ctx, Clock::time_point deadline)
    {
        ssl_ = SSL_new(ctx);
        if (!ssl_ || SSL_set_fd(ssl_, fd_) != 1) return false;
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
        for (;;) {
            const int r = SSL_accept(ssl_);
            if (r == 1) return true;
            if (!retry(r, deadline)) return false;
        }
    }
    // Says goodbye over TLS (once, without waiting for the client's).
    void finish()
    {
        if (ssl_ && SSL_is_init_finished(ssl_)) SSL_shutdown(ssl_);
    }

    // Waits for `events` until `deadline`, in slices short enough to notice
    // the server stopping. True when the socket is ready.
    bool wait(short events, Clock::time_point deadline) const
    {
        for (;;) {
            if (stopping_) return false;
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left < 0) return false;
            pollfd p{fd_, events, 0};
            int r = ::poll(&p, 1, int(std::min<long long>(left, 100)));
            if (r > 0) return true;
            if (r < 0 && errno != EINTR) return false;
            if (left == 0) return false;
        }
    }

    // Reads the request's head: true once it ended (an empty line) within
    // the limits; otherwise `refusal` says why (431, 408) or is empty when
    // the client went away.
    bool read_head(Clock::time_point deadline, int& refusal)
    {
        refusal = 0;
        for (;;) {
            const HeadState state = head_state(buffered_);
            if (state == HeadState::too_large) {
                refusal = 431;
                return false;
            }
            if (state == HeadState::whole) return true;
            char chunk[4096];
            const ssize_t n =
                receive(chunk, sizeof chunk, std::min(deadline, after(limits::kIdleReadSeconds)));
            if (n <= 0) {
                refusal = n < 0 && Clock::now() >= deadline ? 408 : 0;
                return false;
            }
            buffered_.append(chunk, size_t(n));
        }
    }

    void set_read_deadline(Clock::time_point deadline) { read_deadline_ = deadline; }

    bool is_readable() const override
    {
        return offset_ < buffered_.size() || (ssl_ && SSL_pending(ssl_) > 0) ||
               wait(POLLIN, std::min(read_deadline_, after(limits::kIdleReadSeconds)));
    }
    bool is_writable() const override { return wait(POLLOUT, after(limits::kWriteSeconds)); }

    ssize_t read(char* ptr, size_t size) override
    {
        if (offset_ < buffered_.size()) {
            size_t n = std::min(size, buffered_.size() - offset_);
            std::memcpy(ptr, buffered_.data() + offset_, n);
            offset_ += n;
            if (offset_ == buffered_.size()) {
                buffered_.clear();
                offset_ = 0;
            }
            return ssize_t(n);
        }
        return receive(ptr, size, std::min(read_deadline_, after(limits::kIdleReadSeconds)));
    }

    ssize_t write(const char* ptr, size_t size) override
    {
        const auto deadline = after(limits::kWriteSeconds);
        if (!ssl_) return wait(POLLOUT, deadline) ? ::send(fd_, ptr, size, MSG_NOSIGNAL) : -1;
        for (;;) {
            const int r = SSL_write(ssl_, ptr, int(std::min<size_t>(size, INT_MAX)));
            if (r > 0) return r;
            if (!retry(r, deadline)) return -1;
        }
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override
    {
        address_of(fd_, true, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override
    {
        address_of(fd_, false, ip, port);
    }
    socket_t socket() const override { return fd_; }

private:
    // Some bytes, waiting for them until `deadline`: more than 0, 0 when the
    // client closed, -1 on a timeout or an error.
    ssize_t receive(char* ptr, size_t size, Clock::time_point deadline) const
    {
        if (!ssl_) return wait(POLLIN, deadline) ? ::recv(fd_, ptr, size, 0) : -1;
        for (;;) {
            const int r = SSL_read(ssl_, ptr, int(std::min<size_t>(size, INT_MAX)));
            if (r > 0) return r;
            if (SSL_get_error(ssl_, r) == SSL_ERROR_ZERO_RETURN) return 0;
            if (!retry(r, deadline)) return -1;
        }
    }
    // After a TLS call that returned `r`: waits for what it needs, and says
    // whether to call again.
    bool retry(int r, Clock::time_point deadline) const
    {
        switch (SSL_get_error(ssl_, r)) {
            case SSL_ERROR_WANT_READ:
                return wait(POLLIN, deadline);
            case SSL_ERROR_WANT_WRITE:
                return wait(POLLOUT, deadline);
            default:
                return false;
        }
    }

    int fd_;
    SSL* ssl_ = nullptr;
    const std::atomic<bool>& stopping_;
    std::string buffered_;
    size_t offset_ = 0;
    Clock::time_point read_deadline_ = Clock::now();
};

// Why a connection whose head did not come in time is refused (408).
std::string late_head_message()
{
    return "a request's head must arrive within " + std::to_string(limits::kRequestHeadSeconds) + " s";
}

// A refusal in the API's form, as written straight to the socket.
std::string refusal_text(int status, const char* reason, const std::string& message)
{
    const std::string body = dump({{"error", message}});
    return "HTTP/1.1 " + std::to_string(status) + " " + reason +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

void refuse(BoundedStream& stream, int status, const char* reason, const std::string& message)
{
    const std::string answer = refusal_text(status, reason, message);
    stream.write(answer.data(), answer.size());
}

// Closes a connection so that an answer already written reaches a client
// that is still sending: the sending side closes first, and what the client
// sends meanwhile is read and dropped for a moment (closing with unread
// data would reset the connection and lose the answer).
void close_gently(int fd)
{
    ::shutdown(fd, SHUT_WR);
    const auto until = after(0.2);
    char sink[4096];
    size_t dropped = 0;
    while (dropped < 65536 && Clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        ssize_t n = ::recv(fd, sink, sizeof sink, 0);
        if (n <= 0) break;
        dropped += size_t(n);
    }
    ::close(fd);
}

}  // namespace

// A connection's place among its address's, given back whichever way the
// connection ends.
class BoundedServer::AddressSlot {
public:
    AddressSlot(BoundedServer& server, std::string address) : server_(server), address_(std::move(address))
    {
        std::lock_guard lock(server_.mutex_);
        int& n = server_.connections_[address_];
        taken_ = n < limits::kMaxConnectionsPerAddress;
        if (taken_)
            ++n;
        else if (n == 0)
            server_.connections_.erase(address_);
    }
    ~AddressSlot()
    {
        if (!taken_) return;
        std::lock_guard lock(server_.mutex_);
        if (--server_.connections_[address_] <= 0) server_.connections_.erase(address_);
    }
    AddressSlot(const AddressSlot&) = delete;
    AddressSlot& operator=(const AddressSlot&) = delete;
    bool taken() const { return taken_; }

private:
    BoundedServer& server_;
    std::string address_;
    bool taken_ = false;
};

// A connection whose request head has not all come yet: what came of it,
// since when, and its place among its address's connections.
struct BoundedServer::Waiting {
    int fd = -1;
    Clock::time_point accepted, last_data;
    std::unique_ptr<AddressSlot> slot;
    std::string head;
    Waiting() = default;
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;
    ~Waiting()
    {
        if (fd >= 0) ::close(fd);
    }
};

// httplib's own pool queues every accepted connection, without limit. This
// one has a fixed set of threads and a bounded queue: when the queue is
// full the accepting thread waits, and new clients wait in the kernel.
// After shutdown it takes no more work (a connection handed over then is
// dropped and closed).
class BoundedServer::Pool {
public:
    Pool(size_t threads, size_t max_waiting) : max_waiting_(max_waiting)
    {
        for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
    }
    ~Pool() { shutdown(); }

    void enqueue(std::function<void()> fn)
    {
        {
            std::unique_lock lock(mutex_);
            room_.wait(lock, [&] { return shutdown_ || jobs_.size() < max_waiting_; });
            if (shutdown_) return;
            jobs_.push_back(std::move(fn));
        }
        ready_.notify_one();
    }

    void shutdown()
    {
        {
            std::lock_guard lock(mutex_);
            shutdown_ = true;
        }
        ready_.notify_all();
        room_.notify_all();
        for (std::thread& t : threads_)
            if (t.joinable()) t.join();
        threads_.clear();
    }

private:
    void work()
    {
        for (;;) {
            std::function<void()> fn;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [&] { return shutdown_ || !jobs_.empty(); });
                if (jobs_.empty()) return;
                fn = std::move(jobs_.front());
                jobs_.pop_front();
            }
            room_.notify_one();
            fn();
        }
    }

    size_t max_waiting_;
    std::vector<std::thread> threads_;
    std::deque<std::function<void()>> jobs_;
    bool shutdown_ = false;
    std::mutex mutex_;
    std::condition_variable ready_, room_;
};

namespace {

// What httplib's accept loop is given as its task queue: the server's own
// pool, which outlives the loop's hold on it.
class PoolHandle : public httplib::TaskQueue {
public:
    explicit PoolHandle(std::function<void(std::function<void()>)> enqueue, std::function<void()> stop)
        : enqueue_(std::move(enqueue)), stop_(std::move(stop))
    {
    }
    void enqueue(std::function<void()> fn) override { enqueue_(std::move(fn)); }
    void shutdown() override { stop_(); }

private:
    std::function<void(std::function<void()>)> enqueue_;
    std::function<void()> stop_;
};

}  // namespace

BoundedServer::BoundedServer(size_t threads, size_t max_waiting)
    : pool_(std::make_unique<Pool>(threads, max_waiting))
{
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("cannot make the waiting room's pipe");
    new_task_queue = [this] {
        return new PoolHandle([this](std::function<void()> fn) { pool_->enqueue(std::move(fn)); },
                              [this] { pool_->shutdown(); });
    };
    waiting_room_ = std::thread([this] { wait_for_heads(); });
}

BoundedServer::~BoundedServer()
{
    quit_ = true;
    wake();
    waiting_room_.join();
    pool_->shutdown();
    ::close(wake_[0]);
    ::close(wake_[1]);
}

void BoundedServer::wake()
{
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_[1], &byte, 1);  // full: it is awake anyway
}

void BoundedServer::set_tls(SSL_CTX* ctx)
{
    // A TLS write to a client that has gone would raise SIGPIPE (plain
    // writes say MSG_NOSIGNAL); the server takes the error instead.
    std::signal(SIGPIPE, SIG_IGN);
    tls_ = ctx;
}

void BoundedServer::set_backlog(int connections)
{
    ::listen(svr_sock_, connections);
}

bool BoundedServer::process_and_close_socket(socket_t sock)
{
    auto c = std::make_shared<Waiting>();
    c->fd = sock;
    c->accepted = c->last_data = Clock::now();
    std::string address;
    int port = 0;
    address_of(sock, true, address, port);
    c->slot = std::make_unique<AddressSlot>(*this, address);
    if (!c->slot->taken()) {
        // Over TLS nothing is said before the handshake: a refusal in
        // plain text would be garbage to the client.
        if (!tls_) {
            BoundedStream stream(sock, stopping_);
            refuse(stream, 503, "Service Unavailable",
                   "too many connections from " + address + " (at most " +
                       std::to_string(limits::kMaxConnectionsPerAddress) + " at once)");
            close_gently(sock);
            c->fd = -1;
        }
        return true;
    }
    if (!ready(*c))
        wait_for_head(std::move(c));
    else if (c->fd >= 0)  // not gone while it was read
        serve(*c);
    return true;
}

// Reads what has come without waiting; whether the connection can go to a
// thread: its head is whole or too large, or (TLS) its hello has come, or
// it is gone (fd -1).
bool BoundedServer::ready(Waiting& c)
{
    pollfd p{c.fd, POLLIN, 0};
    if (tls_) return ::poll(&p, 1, 0) > 0;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::recv(c.fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0) {
            c.head.append(chunk, size_t(n));
            c.last_data = Clock::now();
            if (head_state(c.head) != HeadState::coming) return true;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
        if (n < 0 && errno == EINTR) continue;
        ::close(c.fd);  // the client went away
        c.fd = -1;
        return true;
    }
}

void BoundedServer::wait_for_head(std::shared_ptr<Waiting> c)
{
    {
        std::lock_guard lock(waiting_mutex_);
        arriving_.push_back(std::move(c));
    }
    wake();
}

// The waiting room: one thread polls every connection whose head is still
// coming, reads what comes, and hands each to a thread once it is ready;
// the head's deadline and the idle timeout close the others. The oldest go
// first when too many wait.
void BoundedServer::wait_for_heads()
{
    std::vector<std::shared_ptr<Waiting>> waiting;
    std::vector<pollfd> polled;
    while (!quit_) {
        {
            std::lock_guard lock(waiting_mutex_);
            for (auto& c : arriving_) waiting.push_back(std::move(c));
            arriving_.clear();
        }
        if (stopping_) waiting.clear();
        if (waiting.size() > size_t(limits::kMaxWaitingHeads))
            waiting.erase(waiting.begin(), waiting.end() - limits::kMaxWaitingHeads);
        polled.assign(1, pollfd{wake_[0], POLLIN, 0});
        for (auto& c : waiting) polled.push_back({c->fd, POLLIN, 0});
        ::poll(polled.data(), polled.size(), 100);
        char drain[256];
        while (::read(wake_[0], drain, sizeof drain) > 0) {
        }
        const auto now = Clock::now();
        std::vector<std::shared_ptr<Waiting>> still;
        for (size_t i = 0; i < waiting.size(); ++i) {
            std::shared_ptr<Waiting>& c = waiting[i];
            if (polled[i + 1].revents != 0 && ready(*c)) {
                if (c->fd >= 0) pool_->enqueue([this, c] { serve(*c); });
                continue;
            }
            if (now >= c->accepted + std::chrono::seconds(limits::kRequestHeadSeconds)) {
                // Said without waiting (the client is sending nothing that
                // could hold the answer up), then closed.
                if (!tls_) {
                    const std::string answer = refusal_text(408, "Request Timeout", late_head_message());
                    [[maybe_unused]] ssize_t n =
                        ::send(c->fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                }
                continue;
            }
            if (now >= c->last_data + std::chrono::seconds(limits::kIdleReadSeconds)) continue;
            still.push_back(std::move(c));
        }
        waiting.swap(still);
    }
}

// A connection ready for its request: TLS's handshake, the rest of the
// head, then httplib's parsing and routing.
void BoundedServer::serve(Waiting& c)
{
    const int sock = c.fd;
    c.fd = -1;  // closed here
    // Little held in the kernel for a client: a screen on a slow link is
    // seen to fall behind (and skips frames) instead of being sent seconds
    // of frames it will show late.
    ::setsockopt(sock, SOL_SOCKET, SO_SNDBUF, &limits::kSendBuffer, sizeof limits::kSendBuffer);
    BoundedStream stream(sock, stopping_, std::move(c.head));
    if (tls_ && !stream.accept_tls(tls_, c.accepted + std::chrono::seconds(limits::kRequestHeadSeconds))) {
        ::close(sock);
        return;
    }
    int refusal = 0;
    if (!stream.read_head(c.accepted + std::chrono::seconds(limits::kRequestHeadSeconds), refusal)) {
        if (refusal == 431)
            refuse(stream, 431, "Request Header Fields Too Large",
                   "a request's head is at most " + std::to_string(limits::kMaxRequestHead) + " bytes in " +
                       std::to_string(limits::kMaxRequestHeadLines) + " lines");
        else if (refusal == 408)
            refuse(stream, 408, "Request Timeout", late_head_message());
        stream.finish();
        close_gently(sock);
        return;
    }
    stream.set_read_deadline(c.accepted + std::chrono::seconds(limits::kRequestSeconds));
    bool closed = false;
    process_request(stream, true, closed, nullptr);
    stream.finish();
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
}

}  // namespace gaugehost::web
