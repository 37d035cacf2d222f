/*
 * Sends hand-written HTTP/1.1 requests over one blocking TCP socket and reads the replies. A
 * Connection appends every byte it receives to one buffer. read_until, read and closed_within wait
 * on that buffer using poll and a deadline, while take hands the buffer out and clears it.
 * request_text builds the request bytes, and parse_answer or read_answer split a reply into
 * status, head and body.
 */
#include "http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <stdexcept>

namespace orvane_test {

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point after(double seconds)
{
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

Connection::Connection(int port, const char* from, const char* to)
{
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // Binding a chosen loopback source address lets one test act as several clients. Source port 0
    // leaves the choice of port to the system.
    if (fd_ >= 0 && from) {
        sockaddr_in source{};
        source.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &source.sin_addr);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0) {
            ::close(fd_);
            throw std::runtime_error(std::string("cannot connect from ") + from);
        }
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (to) ::inet_pton(AF_INET, to, &a.sin_addr);
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (fd_ >= 0) ::close(fd_);
        throw std::runtime_error("cannot connect");
    }
}

Connection::~Connection()
{
    ::close(fd_);
}

bool Connection::send(const std::string& data)
{
    for (size_t sent = 0; sent < data.size();) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE.
        // Partial writes loop until every byte has gone out.
        ssize_t n = ::send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += size_t(n);
    }
    return true;
}

std::string Connection::read_until(double seconds, const std::function<bool(const std::string&)>& done)
{
    const auto deadline = after(seconds);
    // The predicate sees everything received since the last take, not just this call's bytes, so
    // earlier data can satisfy it at once.
    while (!done(received_)) {
        // The remaining time is truncated to whole milliseconds, so less than 1 ms left ends the
        // wait.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, int(left)) <= 0) break;
        char buf[65536];
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        // recv returns 0 on an orderly close. Either that or an error marks the connection closed
        // for good.
        if (n <= 0) {
            closed_ = true;
            break;
        }
        received_.append(buf, size_t(n));
    }
    return received_;
}

std::string Connection::read(double seconds, const std::string& until)
{
    return read_until(seconds, [&](const std::string& r) { return r.find(until) != std::string::npos; });
}

std::string Connection::take(double seconds)
{
    // Returns at once if unread data is already buffered. The swap empties the buffer, so the next
    // take sees only newer bytes.
    read_until(seconds, [](const std::string& r) { return !r.empty(); });
    std::string taken;
    taken.swap(received_);
    return taken;
}

bool Connection::closed_within(double seconds)
{
    const auto deadline = after(seconds);
    // Because the predicate is never true, each read_until runs until close or the deadline. Data
    // arriving meanwhile stays buffered.
    while (!closed_ && Clock::now() < deadline)
        read_until(std::chrono::duration<double>(deadline - Clock::now()).count(),
                   [](const std::string&) { return false; });
    return closed_;
}

std::string request_text(const std::string& host, const std::string& method, const std::string& path,
                         const std::string& headers, const std::string& body)
{
    std::string r = method + " " + path + " HTTP/1.1\r\nHost: " + host + "\r\n" + headers;
    if (method == "POST")
        r += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    return r + "\r\n" + body;
}

Answer parse_answer(const std::string& text)
{
    Answer a;
    size_t end = text.find("\r\n\r\n");
    // A text without the status-line prefix or the end of the head leaves status 0. The status is
    // the three characters after the prefix, such as "200".
    if (text.rfind("HTTP/1.1 ", 0) != 0 || end == std::string::npos) return a;
    a.status = std::stoi(text.substr(9, 3));
    a.head = text.substr(0, end);
    a.body = text.substr(end + 4);
    return a;
}

std::string Answer::header(const std::string& name) const
{
    auto lower = [](std::string s) {
        for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    // The leading "\r\n" makes names match only at the start of a line and skips the status line.
    // Exactly one space after the colon is expected.
    const std::string head_lower = lower(head), key = "\r\n" + lower(name) + ": ";
    size_t at = head_lower.find(key);
    if (at == std::string::npos) return {};
    at += key.size();
    // On the last header line no CRLF follows, so the length becomes npos - at and substr takes
    // the rest.
    return head.substr(at, head.find("\r\n", at) - at);
}

Answer read_answer(Connection& c, double seconds)
{
    return parse_answer(c.read_until(seconds, [](const std::string& r) {
        size_t end = r.find("\r\n\r\n");
        if (end == std::string::npos) return false;
        // Only this exact spelling is looked for; without it the body counts as empty. For
        // example, a head ending at offset 100 with length 5 needs 109 bytes.
        size_t at = r.find("\r\nContent-Length: ");
        size_t length = at < end ? std::stoul(r.substr(at + 18)) : 0;
        return r.size() >= end + 4 + length;
    }));
}

}  // namespace orvane_test
