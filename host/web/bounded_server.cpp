#include "bounded_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>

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

// One connection as httplib reads and writes it: the bytes read ahead
// (the head, perhaps some body) first, then the socket, every wait bounded
// by the request's deadline and the server's stop. Over TLS the socket is
// non-blocking and every byte goes through the connection's SSL.
class BoundedStream final : public httplib::Stream {
public:
    BoundedStream(int fd, const std::atomic<bool>& stopping) : fd_(fd), stopping_(stopping) {}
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
            size_t end = buffered_.find("\r\n\r\n");
            if (end == std::string::npos) end = buffered_.find("\n\n");
            const size_t head = end == std::string::npos ? buffered_.size() : end;
            const auto lines = size_t(std::count(buffered_.begin(), buffered_.begin() + long(head), '\n'));
            if (head > limits::kMaxRequestHead || lines >= limits::kMaxRequestHeadLines) {
                refusal = 431;
                return false;
            }
            if (end != std::string::npos) return true;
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

// A refusal written straight to the socket, in the API's form.
void refuse(BoundedStream& stream, int status, const char* reason, const std::string& message)
{
    const std::string body = dump({{"error", message}});
    const std::string answer =
        "HTTP/1.1 " + std::to_string(status) + " " + reason +
        "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\nConnection: close\r\n\r\n" + body;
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
    const auto accepted = Clock::now();
    BoundedStream stream(sock, stopping_);
    std::string address;
    int port = 0;
    stream.get_remote_ip_and_port(address, port);
    AddressSlot slot(*this, address);
    // Over TLS nothing is said before the handshake: a refusal in plain
    // text would be garbage to the client.
    if (!slot.taken() && tls_) {
        ::close(sock);
        return true;
    }
    if (tls_ && !stream.accept_tls(tls_, accepted + std::chrono::seconds(limits::kRequestHeadSeconds))) {
        ::close(sock);
        return true;
    }
    if (!slot.taken()) {
        refuse(stream, 503, "Service Unavailable",
               "too many connections from " + address + " (at most " +
                   std::to_string(limits::kMaxConnectionsPerAddress) + " at once)");
        close_gently(sock);
        return true;
    }
    int refusal = 0;
    if (!stream.read_head(accepted + std::chrono::seconds(limits::kRequestHeadSeconds), refusal)) {
        if (refusal == 431)
            refuse(stream, 431, "Request Header Fields Too Large",
                   "a request's head is at most " + std::to_string(limits::kMaxRequestHead) + " bytes in " +
                       std::to_string(limits::kMaxRequestHeadLines) + " lines");
        else if (refusal == 408)
            refuse(
                stream, 408, "Request Timeout",
                "a request's head must arrive within " + std::to_string(limits::kRequestHeadSeconds) + " s");
        stream.finish();
        close_gently(sock);
        return true;
    }
    stream.set_read_deadline(accepted + std::chrono::seconds(limits::kRequestSeconds));
    bool closed = false;
    const bool ok = process_request(stream, true, closed, nullptr);
    stream.finish();
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
}

}  // namespace gaugehost::web
