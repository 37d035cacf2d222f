// A plain HTTP client for the server's tests: requests written by hand on
// a socket, exactly as sent, from 127.0.0.1 or another loopback address
// (127.0.0.2, ...: another client as the server counts them).
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace orvane_test {

// One TCP connection to a server on this machine: on 127.0.0.1, or on the
// loopback address `to`.
class Connection {
public:
    explicit Connection(int port, const char* from = nullptr, const char* to = nullptr);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // False once the server has stopped taking data.
    bool send(const std::string& data);
    // Reads until `done(what came so far)`, the server closes, or `seconds`
    // pass; returns all that came.
    std::string read_until(double seconds, const std::function<bool(const std::string&)>& done);
    std::string read(double seconds, const std::string& until);
    // Whether the server closes the connection within `seconds`.
    bool closed_within(double seconds);
    // For a long stream: what came since the last take, waiting up to
    // `seconds` for something; empty once the server has closed.
    std::string take(double seconds);
    bool closed() const { return closed_; }
    // The socket, for a test that speaks TLS over it.
    int fd() const { return fd_; }

private:
    int fd_ = -1;
    std::string received_;
    bool closed_ = false;
};

struct Answer {
    int status = 0;    // 0: no answer
    std::string head;  // status line and headers
    std::string body;
    // A header's value (the first of its name, any case), empty if none.
    std::string header(const std::string& name) const;
    nlohmann::json error() const { return nlohmann::json::parse(body).at("error"); }
};

// A request as a browser's page sends it to `host` (ADDRESS:PORT): extra
// header lines (each ending in \r\n) and, for a POST, a JSON body with its
// length.
std::string request_text(const std::string& host, const std::string& method, const std::string& path,
                         const std::string& headers = {}, const std::string& body = {});

Answer parse_answer(const std::string& text);
// Reads one answer: its head and as much body as that announces (the
// connection may stay open after it).
Answer read_answer(Connection& c, double seconds);

}  // namespace orvane_test
