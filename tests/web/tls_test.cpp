// `serve --listen ADDRESS --tls CERT KEY` end to end on 127.0.0.2, with a
// client that verifies the server's certificate (tests/web/tls/): devices
// pair by an https:// link and get a Secure cookie, the frame stream flows,
// and whatever is not TLS (plain HTTP, silence, garbage) is closed within the
// server's bounds without stopping it.
#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <nlohmann/json.hpp>
#include <string>

#include "host/base/limits.h"
#include "tests/support/http_client.h"
#include "tests/web/network_served.h"

namespace {

using nlohmann::json;
using orvane_test::Answer;
using orvane_test::Connection;

using orvane_test::kListen;
constexpr const char* kDesktop = "127.0.0.1";
constexpr const char* kTablet = "127.0.0.3";

std::string tls_file(const char* name)
{
    return std::string(ORVANE_SOURCE_DIR) + "/tests/web/tls/" + name;
}

struct Served : orvane_test::NetworkServed {
    Served() : NetworkServed("tls", {tls_file("certificate.pem"), tls_file("key.pem")}) {}
};

// A TLS client that trusts only the test certificate and checks that it
// names 127.0.0.2, as a browser would.
struct TlsClient {
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    TlsClient()
    {
        SSL_CTX_load_verify_locations(ctx, tls_file("certificate.pem").c_str(), nullptr);
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    }
    ~TlsClient() { SSL_CTX_free(ctx); }

    // Sends `request` from `from` and reads until `enough(what came)` or the
    // server closes (at most 10 s). Empty when the handshake fails.
    std::string exchange(int port, const char* from, const std::string& request,
                         const std::function<bool(const std::string&)>& enough = nullptr)
    {
        Connection c(port, from, kListen);
        timeval ten{10, 0};
        ::setsockopt(c.fd(), SOL_SOCKET, SO_RCVTIMEO, &ten, sizeof ten);
        SSL* ssl = SSL_new(ctx);
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), kListen);
        SSL_set_fd(ssl, c.fd());
        std::string got;
        if (SSL_connect(ssl) == 1 && SSL_write(ssl, request.data(), int(request.size())) > 0) {
            char buffer[16384];
            int n;
            while ((!enough || !enough(got)) && (n = SSL_read(ssl, buffer, sizeof buffer)) > 0)
                got.append(buffer, size_t(n));
        }
        SSL_free(ssl);
        return got;
    }
};

std::string request(const Served& s, const std::string& method, const std::string& path,
                    const std::string& headers = {}, const std::string& body = {})
{
    return orvane_test::request_text(s.host(), method, path, headers, body);
}

TEST(Tls, ADevicePairsByAnHttpsLinkGetsASecureCookieAndItsStream)
{
    Served s;
    TlsClient client;
    auto ask = [&](const char* from, const std::string& text) {
        return orvane_test::parse_answer(client.exchange(s.port, from, text));
    };
    ASSERT_EQ(ask(kDesktop, request(s, "POST", "/api/devices", "", R"({"op":"pair","role":"pilot"})")).status,
              204);
    const json devices = json::parse(ask(kDesktop, request(s, "GET", "/api/devices")).body);
    const std::string link = devices["pairing"]["links"][0];
    ASSERT_EQ(link.rfind("https://" + s.host() + "/pair?token=", 0), 0u) << link;

    Answer paired = ask(kTablet, request(s, "GET", link.substr(link.find("/pair"))));
    ASSERT_EQ(paired.status, 303);
    const std::string cookie = paired.header("Set-Cookie");
    for (const char* flag : {"; Secure", "; HttpOnly", "; SameSite=Strict"})
        EXPECT_NE(cookie.find(flag), std::string::npos) << cookie;
    const std::string session = "Cookie: " + cookie.substr(0, cookie.find(';')) + "\r\n";
    EXPECT_EQ(ask(kTablet, request(s, "GET", "/api/layout", session)).status, 200);
    EXPECT_EQ(ask(kTablet, request(s, "GET", "/api/layout")).status, 401) << "no session, no panel";

    // The page's own origin is https://; the same host over http:// is
    // another page.
    const std::string play = R"({"op":"play"})";
    EXPECT_EQ(ask(kTablet,
                  request(s, "POST", "/api/command", session + "Origin: https://" + s.host() + "\r\n", play))
                  .status,
              200);
    EXPECT_EQ(ask(kTablet,
                  request(s, "POST", "/api/command", session + "Origin: http://" + s.host() + "\r\n", play))
                  .status,
              403);

    const std::string stream = client.exchange(
        s.port, kTablet, request(s, "GET", "/api/frames", session),
        [](const std::string& got) { return got.find("\n\n", got.find("data: ")) != std::string::npos; });
    const size_t data = stream.find("data: ");
    ASSERT_NE(data, std::string::npos) << stream.substr(0, 300);
    const json key = json::parse(stream.substr(data + 6, stream.find('\n', data) - data - 6));
    EXPECT_TRUE(key["key"]);
    EXPECT_FALSE(key["patches"].empty()) << "the panel's picture";
}

TEST(Tls, WhatIsNotTlsIsClosedAndTheServerGoesOn)
{
    Served s;
    // Plain HTTP gets no HTTP answer, and the connection ends.
    {
        Connection plain(s.port, kTablet, kListen);
        plain.send(request(s, "GET", "/"));
        std::string got = plain.read_until(3, [](const std::string&) { return false; });
        EXPECT_EQ(got.find("HTTP/1.1 200"), std::string::npos);
        EXPECT_TRUE(plain.closed_within(1));
    }
    // Garbage, then a client that says nothing: each closed within the
    // time a request's head has.
    {
        Connection garbage(s.port, kTablet, kListen);
        garbage.send(std::string(3000, '\x16'));
        EXPECT_TRUE(garbage.closed_within(gaugehost::limits::kRequestHeadSeconds + 2));
    }
    {
        Connection silent(s.port, kTablet, kListen);
        EXPECT_TRUE(silent.closed_within(gaugehost::limits::kRequestHeadSeconds + 2));
    }
    TlsClient client;
    EXPECT_EQ(
        orvane_test::parse_answer(client.exchange(s.port, kDesktop, request(s, "GET", "/api/state"))).status,
        200);
}

}  // namespace
