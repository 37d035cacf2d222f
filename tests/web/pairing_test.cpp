// `serve --listen` end to end on a stand-in network address (127.0.0.2):
// the desktop (127.0.0.1) pairs devices (127.0.0.3, 127.0.0.4) as viewers
// or pilots, and nothing but the page's files and the pairing page reaches
// a device that has no session.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "host/base/limits.h"
#include "tests/support/http_client.h"
#include "tests/web/network_served.h"

namespace {

using nlohmann::json;
using orvane_test::Answer;
using orvane_test::Connection;
using orvane_test::read_answer;

using orvane_test::kListen;
// Requests from this address need no pairing and are the only ones allowed to manage devices, as
// the tests below show by contrast with the other addresses.
constexpr const char* kDesktop = "127.0.0.1";
constexpr const char* kTablet = "127.0.0.3";

// Each test builds its own server, so pairings, sessions and lockouts never carry over between
// tests; the destructor inherited from NetworkServed stops the server and joins its thread.
struct Served : orvane_test::NetworkServed {
    Served() : NetworkServed("pairing") {}

    // Each call opens a new connection from the address `from`, so the server sees a distinct
    // client per device address, and waits for the answer with the same 10 used for every read
    // here.
    Answer ask(const char* from, const std::string& method, const std::string& path,
               const std::string& body = {}, const std::string& headers = {})
    {
        Connection c(port, from, kListen);
        // request_text puts host() in the Host header, which the server must receive to answer at
        // all (see the last test).
        c.send(orvane_test::request_text(host(), method, path, headers, body));
        return read_answer(c, 10);
    }
    // The desktop opens a pairing and reads it back.
    json open_pairing(const std::string& role)
    {
        // Opening a pairing answers 204 with no body, so a second GET reads the pairing back;
        // EXPECT rather than ASSERT lets the caller see the parsed JSON even on failure.
        EXPECT_EQ(ask(kDesktop, "POST", "/api/devices", json{{"op", "pair"}, {"role", role}}.dump()).status,
                  204);
        return json::parse(ask(kDesktop, "GET", "/api/devices").body);
    }
    // A device follows the pairing link; its cookie, or empty.
    std::string pair_by_link(const char* from, const std::string& link)
    {
        Answer a = ask(from, "GET", link.substr(link.find("/pair")));
        // A successful pairing answers with a 303 redirect; any other status means no session was
        // given.
        if (a.status != 303) return {};
        std::string cookie = a.header("Set-Cookie");
        // Keeps only "name=value" before the first ';', dropping attributes such as HttpOnly; with
        // no ';' the whole header is kept.
        return cookie.substr(0, cookie.find(';'));
    }
};

// An empty cookie gives "Cookie: \r\n", which the revocation test checks against to detect a
// failed pairing.
std::string cookie_header(const std::string& cookie)
{
    return "Cookie: " + cookie + "\r\n";
}

TEST(Pairing, AnUnpairedDeviceReachesOnlyThePagesFilesAndThePairingPage)
{
    Served s;
    // Both bodies are well formed, so a 401 can only come from the missing session and not from a
    // rejected body.
    const std::string command = R"({"op":"play"})", mouse = R"({"action":"move","x":1,"y":1})";
    struct Case {
        std::string method, path, body;
        int status;
    } cases[] = {
        {"GET", "/", "", 200},
        {"GET", "/app.js", "", 200},
        {"GET", "/pair", "", 200},
        {"GET", "/api/layout", "", 401},
        {"GET", "/api/state", "", 401},
        {"GET", "/api/areas", "", 401},
        {"GET", "/api/hover?x=1&y=1", "", 401},
        {"GET", "/api/frames", "", 401},
        {"POST", "/api/command", command, 401},
        {"POST", "/api/mouse", mouse, 401},
        {"GET", "/api/devices", "", 403},
        {"POST", "/api/devices", R"({"op":"pair","role":"pilot"})", 403},
        {"GET", "/pair?token=0123456789abcdef0123456789abcdef", "", 403},
    };
    // 401 means "no session" while 403 means "refused even with the right to try": device
    // management and a token that was never issued answer 403.
    for (const Case& c : cases) {
        EXPECT_EQ(s.ask(kTablet, c.method, c.path, c.body).status, c.status) << c.method << " " << c.path;
        // A made-up session is no session.
        if (c.status == 401) {
            // A cookie of the right name with 64 'a' characters must be refused just like no
            // cookie at all.
            const std::string made_up = cookie_header("orvane_session=" + std::string(64, 'a'));
            EXPECT_EQ(s.ask(kTablet, c.method, c.path, c.body, made_up).status, 401) << c.path;
        }
    }
    // The play command sent without a session did not run, so host time is still paused.
    EXPECT_TRUE(json::parse(s.ask(kDesktop, "GET", "/api/state").body)["paused"]) << "nothing ran";
    // The desktop needs no pairing.
    EXPECT_EQ(s.ask(kDesktop, "POST", "/api/command", command).status, 200);
}

TEST(Pairing, TheLinkPairsOnceAViewerLooksAndAPilotFlies)
{
    Served s;
    json devices = s.open_pairing("viewer");
    const json& pairing = devices["pairing"];
    ASSERT_TRUE(pairing.is_object());
    const std::string link = pairing["links"][0];
    // rfind with position 0 only matches at the start, so this is a prefix test on the link.
    EXPECT_EQ(link.rfind("http://" + s.host() + "/pair?token=", 0), 0u) << link;
    EXPECT_NE(pairing["qr_svg"].get<std::string>().find("<svg"), std::string::npos);

    Answer paired = s.ask(kTablet, "GET", link.substr(link.find("/pair")));
    ASSERT_EQ(paired.status, 303);
    EXPECT_EQ(paired.header("Location"), "/");
    const std::string set_cookie = paired.header("Set-Cookie");
    EXPECT_NE(set_cookie.find("HttpOnly"), std::string::npos);
    EXPECT_NE(set_cookie.find("SameSite=Strict"), std::string::npos);
    // Turns the Set-Cookie value into a request header line that can be passed as `headers`.
    const std::string cookie = cookie_header(set_cookie.substr(0, set_cookie.find(';')));
    // A second device following the same link gets no 303, so pair_by_link returns empty.
    EXPECT_EQ(s.pair_by_link("127.0.0.4", link), "") << "the token pairs once";

    EXPECT_EQ(s.ask(kTablet, "GET", "/api/state", "", cookie).status, 200);
    // A viewer may read state (200 above) but its commands are refused with 403.
    Answer viewer_click = s.ask(kTablet, "POST", "/api/command", R"({"op":"play"})", cookie);
    EXPECT_EQ(viewer_click.status, 403) << viewer_click.body;
    EXPECT_EQ(s.ask(kTablet, "GET", "/api/devices", "", cookie).status, 403) << "only the desktop manages";

    json listed = json::parse(s.ask(kDesktop, "GET", "/api/devices").body)["devices"];
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["role"], "viewer");
    EXPECT_EQ(listed[0]["address"], kTablet);
    const uint64_t id = listed[0]["id"];
    ASSERT_EQ(
        s.ask(kDesktop, "POST", "/api/devices", json{{"op", "role"}, {"id", id}, {"role", "pilot"}}.dump())
            .status,
        204);
    // The role change applies to the already issued cookie; no new pairing is needed.
    EXPECT_EQ(s.ask(kTablet, "POST", "/api/command", R"({"op":"play"})", cookie).status, 200);
    EXPECT_FALSE(json::parse(s.ask(kDesktop, "GET", "/api/state").body)["paused"])
        << "the pilot's command ran";

    // The code works as the link does, for another device.
    json again = s.open_pairing("pilot");
    // Pairing by code is a POST with a JSON body and answers 200 with the new device, instead of a
    // redirect.
    Answer by_code = s.ask("127.0.0.4", "POST", "/api/pair",
                           json{{"code", again["pairing"]["code"]}, {"name", "cockpit screen"}}.dump());
    ASSERT_EQ(by_code.status, 200) << by_code.body;
    EXPECT_EQ(json::parse(by_code.body)["device"]["name"], "cockpit screen");
}

// A device paired by the link is named by its browser and its system.
TEST(Pairing, ADevicePairedByTheLinkIsNamedByItsBrowserAndSystem)
{
    Served s;
    const struct {
        const char* agent;
        const char* name;
    } cases[] = {
        {"Mozilla/5.0 (Linux; Android 14; Pixel 7) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0 "
         "Mobile "
         "Safari/537.36",
         "Chrome on Android"},
        {"Mozilla/5.0 (iPad; CPU OS 17_5 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
         "Version/17.5 "
         "Mobile/15E148 Safari/604.1",
         "Safari on iPad"},
        {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0 "
         "Safari/537.36 Edg/126.0",
         "Edge on Windows"},
        {"Mozilla/5.0 (X11; Linux x86_64; rv:128.0) Gecko/20100101 Firefox/128.0", "Firefox on Linux"},
        {"Mozilla/5.0 (Linux; Android 14; SM-X710) AppleWebKit/537.36 (KHTML, like Gecko) "
         "SamsungBrowser/25.0 "
         "Chrome/121.0 Safari/537.36",
         "Samsung Internet on Android"},
        {"curl/8.0", "browser"},
        {"", "browser"},
    };
    // Each case opens a fresh pairing because a link pairs only once; devices.back() assumes the
    // newest device is listed last.
    for (const auto& c : cases) {
        const std::string link = s.open_pairing("viewer")["pairing"]["links"][0];
        Answer a = s.ask(kTablet, "GET", link.substr(link.find("/pair")), "",
                         std::string("User-Agent: ") + c.agent + "\r\n");
        ASSERT_EQ(a.status, 303) << c.agent;
        const json devices = json::parse(s.ask(kDesktop, "GET", "/api/devices").body)["devices"];
        EXPECT_EQ(devices.back()["name"], c.name) << c.agent;
    }
}

TEST(Pairing, ARevokedDevicesStreamEndsAndItsSessionIsRefused)
{
    Served s;
    const std::string cookie =
        cookie_header(s.pair_by_link(kTablet, s.open_pairing("viewer")["pairing"]["links"][0]));
    // Equal to "Cookie: \r\n" only when pair_by_link returned an empty cookie.
    ASSERT_NE(cookie, "Cookie: \r\n");
    Connection stream(s.port, kTablet, kListen);
    // A raw request on a kept connection lets the test read the frame stream, whose events begin
    // with "data: ", while other requests go on separately.
    stream.send("GET /api/frames HTTP/1.1\r\nHost: " + s.host() + "\r\n" + cookie + "\r\n");
    ASSERT_NE(stream.read(10, "data: ").find("data: "), std::string::npos) << "the stream runs";
    // The tablet is the only paired device, so it is entry 0.
    const uint64_t id = json::parse(s.ask(kDesktop, "GET", "/api/devices").body)["devices"][0]["id"];
    ASSERT_EQ(s.ask(kDesktop, "POST", "/api/devices", json{{"op", "revoke"}, {"id", id}}.dump()).status, 204);
    // The stream checks its session whenever it sends, at least once a second.
    EXPECT_TRUE(stream.closed_within(5));
    // After revocation the cookie is refused as no session (401), not as a forbidden role (403).
    EXPECT_EQ(s.ask(kTablet, "GET", "/api/state", "", cookie).status, 401);
}

TEST(Pairing, WrongCodesAreRateLimitedAndTheDesktopSeesIt)
{
    Served s;
    const std::string code = s.open_pairing("pilot")["pairing"]["code"];
    // The wrong code always differs from the real one: a real code of "000000" makes it "111111".
    const std::string wrong = code == "000000" ? "111111" : "000000";
    // Exactly the allowed number of wrong tries answers 403; the next try, even with the right
    // code, answers 429, so the limit counts per address and is not reset by a correct code.
    for (int i = 0; i < gaugehost::limits::kPairingTriesPerMinute; ++i)
        EXPECT_EQ(s.ask("127.0.0.5", "POST", "/api/pair", json{{"code", wrong}}.dump()).status, 403);
    Answer locked = s.ask("127.0.0.5", "POST", "/api/pair", json{{"code", code}}.dump());
    EXPECT_EQ(locked.status, 429) << locked.body;
    json lockouts = json::parse(s.ask(kDesktop, "GET", "/api/devices").body)["lockouts"];
    ASSERT_EQ(lockouts.size(), 1u);
    EXPECT_EQ(lockouts[0]["address"], "127.0.0.5");
    EXPECT_EQ(s.ask(kTablet, "POST", "/api/pair", json{{"code", code}}.dump()).status, 200)
        << "others still pair";
    // A missing code, a numeric code, broken JSON and a non-string name are each rejected with 400
    // before any code check.
    for (const char* bad : {"{}", R"({"code":5})", "[", R"({"code":"1","name":[1]})"})
        EXPECT_EQ(s.ask("127.0.0.6", "POST", "/api/pair", bad).status, 400) << bad;
    // Negative, too large, fractional and string ids, an unknown or non-string role, null and an
    // unknown op are all rejected with 400.
    for (const char* bad :
         {R"({"op":"revoke","id":-1})", R"({"op":"revoke","id":1e30})", R"({"op":"revoke","id":1.5})",
          R"({"op":"role","id":"1","role":"pilot"})", R"({"op":"role","id":1,"role":"admin"})",
          R"({"op":"pair","role":5})", "null", R"({"op":"unknown"})"})
        EXPECT_EQ(s.ask(kDesktop, "POST", "/api/devices", bad).status, 400) << bad;
}

TEST(Pairing, OnTheNetworkTheServerAnswersToItsOwnNamesOnly)
{
    Served s;
    const std::string port = std::to_string(s.port);
    struct Case {
        std::string host, origin;
        int status;
    } cases[] = {
        {s.host(), "", 200},
        {s.host(), "http://" + s.host(), 200},
        {"evil.example:" + port, "", 403},
        {s.host(), "http://evil.example:" + port, 403},
        {"127.0.0.9:" + port, "", 403},
        {kListen, "", 403},  // without the port
    };
    for (const Case& c : cases) {
        Connection conn(s.port, kDesktop, kListen);
        // Written by hand, unlike ask, so the Host and Origin headers can be set freely.
        conn.send("GET /api/state HTTP/1.1\r\nHost: " + c.host + "\r\n" +
                  (c.origin.empty() ? "" : "Origin: " + c.origin + "\r\n") + "\r\n");
        EXPECT_EQ(read_answer(conn, 10).status, c.status) << c.host << " " << c.origin;
    }
}

}  // namespace
