/*
 * Decides who may use the server and serves the pairing and device routes. The constructor fixes,
 * from the bound address, whether the network rules apply and whether the address is a wildcard,
 * and gathers this machine's host names for names_us. Each request passes through admit, which
 * lets local requests, static files and the pairing paths through, then looks up the cookie's
 * session in sessions_ and checks the device's role against the method. add_routes registers the
 * pairing page, token and code pairing (both set the session cookie), and the device listing and
 * operations, which admit keeps to local requests; all of them read and change the same
 * DeviceSessions.
 */
#include "network_access.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>

#include "assets.h"
#include "host/base/json_input.h"
#include "host/base/limits.h"
#include "http_replies.h"
#include "qr_svg.h"

namespace gaugehost::web {

using nlohmann::json;

namespace {

constexpr const char* kCookie = "orvane_session";

// An IPv4 peer of an IPv6 socket comes as ::ffff:a.b.c.d.
std::string plain(const std::string& address)
{
    return address.rfind("::ffff:", 0) == 0 ? address.substr(7) : address;
}

bool loopback(const std::string& address)
{
    const std::string a = plain(address);
    return a.rfind("127.", 0) == 0 || a == "::1" || a == "localhost";
}

// Over HTTPS the browser must never send the session in plain text.
std::string cookie_header(const std::string& session, bool secure)
{
    // Path=/ sends the cookie with every path; HttpOnly hides it from page scripts;
    // SameSite=Strict keeps the browser from sending it on requests started by other sites.
    return std::string(kCookie) + "=" + session + "; Path=/; HttpOnly; SameSite=Strict" +
           (secure ? "; Secure" : "");
}

json device_json(const Device& d, double now)
{
    // Ages are clamped at zero, so a time stamp later than `now` never shows as a negative age.
    return {{"id", d.id},
            {"name", d.name},
            {"role", role_name(d.role)},
            {"address", d.address},
            {"paired_seconds_ago", std::max(0.0, now - d.paired_at)},
            {"idle_seconds", std::max(0.0, now - d.last_seen)}};
}

// What a device is called when it pairs by the link: its browser and its
// system, from the User-Agent ("Chrome on Android"), which with its address
// tells two devices apart in the Devices panel.
// The name of the first of `table`'s tokens that `agent` holds, or null.
template <size_t N>
const char* first_named(const std::string& agent, const std::pair<const char*, const char*> (&table)[N])
{
    // The first match in table order wins, so a table's order decides between tokens that appear
    // together.
    for (const auto& [token, name] : table)
        if (agent.find(token) != std::string::npos) return name;
    return nullptr;
}

std::string name_from_agent(const std::string& agent)
{
    // Android's agents name Linux too, and Chrome's name Safari: the more
    // particular first.
    static const std::pair<const char*, const char*> systems[] = {
        {"iPad", "iPad"},       {"iPhone", "iPhone"}, {"Android", "Android"}, {"CrOS", "ChromeOS"},
        {"Windows", "Windows"}, {"Macintosh", "Mac"}, {"Linux", "Linux"}};
    static const std::pair<const char*, const char*> browsers[] = {
        {"Edg", "Edge"},         {"OPR/", "Opera"},     {"SamsungBrowser/", "Samsung Internet"},
        {"Firefox/", "Firefox"}, {"FxiOS/", "Firefox"}, {"CriOS/", "Chrome"},
        {"Chrome/", "Chrome"},   {"Safari/", "Safari"}};
    // Example: "...(Linux; Android 14)... Chrome/120 Safari/537.36" matches Android before Linux
    // and Chrome/ before Safari/, giving "Chrome on Android".
    const char* system = first_named(agent, systems);
    const char* browser = first_named(agent, browsers);
    if (browser && system) return std::string(browser) + " on " + system;
    // With a system but no known browser the name is, for example, "Android browser"; with neither
    // it is just "browser".
    if (system) return std::string(system) + " browser";
    return browser ? browser : "browser";
}

// The page that asks for the code (page/pair.html).
const Asset* pair_page()
{
    // A linear scan over the built-in assets by path; a null result becomes a 500 in the /pair
    // route.
    for (size_t i = 0; i < kAssetCount; ++i)
        if (std::string(kAssets[i].path) == "/pair.html") return &kAssets[i];
    return nullptr;
}

}  // namespace

double steady_seconds()
{
    // The steady clock's epoch is arbitrary, so these seconds only mean something as differences
    // between two readings.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string host_form(const std::string& address)
{
    // Any colon marks IPv6: "fe80::1" becomes "[fe80::1]", while an IPv4 address is returned
    // unchanged.
    return address.find(':') != std::string::npos ? "[" + address + "]" : address;
}

NetworkAccess::NetworkAccess(std::string listen, bool secure)
    : listen_(std::move(listen)),
      secure_(secure),
      // Any address but the default takes the network's rules, loopback
      // ones too (tests stand in for a network with 127.0.0.2).
      network_(listen_ != "127.0.0.1" && listen_ != "::1"),
      wildcard_(listen_ == "0.0.0.0" || listen_ == "::")
{
    // The buffer starts zeroed and one byte short is passed, so the name stays NUL-terminated even
    // if gethostname truncates it.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) == 0 && name[0]) {
        // Stored through lower, because names_us also compares the Host header through lower.
        host_names_.push_back(lower(name));
        host_names_.push_back(lower(name) + ".local");
    }
}

bool NetworkAccess::local(const httplib::Request& req) const
{
    // In local-only mode every request counts as this machine's.
    if (!network_) return true;
    const std::string peer = plain(req.remote_addr);
    // A peer equal to the connection's own address reached us from this machine through a
    // non-loopback interface; the empty check keeps two unknown addresses from matching.
    return peer == "127.0.0.1" || peer == "::1" || (!peer.empty() && peer == plain(req.local_addr));
}

bool NetworkAccess::names_us(const std::string& host, int port, const httplib::Request& req) const
{
    const std::string h = lower(host);
    // Appended, not `":" + ...`: GCC 12 at -O3 takes that for an overlapping
    // copy (-Wrestrict) and a Release build would stop.
    std::string p = ":";
    p += std::to_string(port);
    // A name matches as "name:port", and bare only on port 80: on 8080, "localhost:8080" is
    // accepted and "localhost" is not.
    auto is = [&](const std::string& name) { return h == name + p || (port == 80 && h == name); };
    for (const char* name : {"127.0.0.1", "localhost", "[::1]"})
        if (is(name)) return true;
    if (!network_) return false;
    // The connected address goes through plain and host_form so that an IPv6 one compares in the
    // bracketed form a Host header uses.
    if (!req.local_addr.empty() && is(lower(host_form(plain(req.local_addr))))) return true;
    return std::any_of(host_names_.begin(), host_names_.end(), is);
}

std::string NetworkAccess::session_of(const httplib::Request& req)
{
    const std::string cookies = req.get_header_value("Cookie");
    const std::string key = std::string(kCookie) + "=";
    // Splits on ';' and trims leading spaces; since the key includes '=', "a=1;
    // orvane_session=xyz" yields "xyz", and a cookie whose name only begins with orvane_session
    // does not match.
    for (size_t at = 0; at < cookies.size();) {
        size_t end = cookies.find(';', at);
        if (end == std::string::npos) end = cookies.size();
        std::string part = cookies.substr(at, end - at);
        part.erase(0, part.find_first_not_of(' '));
        if (part.rfind(key, 0) == 0) return part.substr(key.size());
        at = end + 1;
    }
    return {};
}

std::pair<int, std::string> NetworkAccess::admit(const httplib::Request& req, bool path_is_static)
{
    const bool devices_api = req.path == "/api/devices";
    // Local requests pass first, so the desktop reaches /api/devices; every other client is
    // refused it before the static and pairing exemptions are checked.
    if (local(req)) return {0, ""};
    if (devices_api) return {403, "only the computer running the panel manages devices"};
    if (path_is_static || req.path == "/pair" || req.path == "/api/pair") return {0, ""};
    std::optional<Device> device = sessions_.use(session_of(req), steady_seconds());
    if (!device)
        return {401, "this device is not paired: open the pairing link or code the panel's page shows"};
    // A viewer is refused only POST requests; every other method passes on a valid session.
    if (req.method == "POST" && device->role != Role::pilot)
        return {403, "this device may watch, not fly: the panel's page can make it a pilot"};
    return {0, ""};
}

bool NetworkAccess::still_admitted(const std::string& session)
{
    // A stream opened without a session is never cut off here; one opened with a session lasts
    // only while sessions_ still holds it valid.
    return session.empty() || sessions_.valid(session);
}

std::vector<std::string> NetworkAccess::reachable_addresses() const
{
    // When bound to one address, that address is the only one offered.
    if (!wildcard_) return {listen_};
    std::vector<std::string> out;
    ifaddrs* list = nullptr;
    // If the interfaces cannot be read, the list stays empty, so an open pairing gets no links and
    // no QR code.
    if (::getifaddrs(&list) != 0) return out;
    // At most 8 addresses are kept; only IPv4 interfaces that are up qualify.
    for (ifaddrs* i = list; i && out.size() < 8; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP)) continue;
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof text);
        if (!loopback(text)) out.push_back(text);
    }
    ::freeifaddrs(list);
    return out;
}

void NetworkAccess::add_routes(httplib::Server& server, int port)
{
    server.Get("/pair", [this](const httplib::Request& req, httplib::Response& res) {
        // no-store keeps browsers from caching the pairing page or a token answer.
        res.set_header("Cache-Control", "no-store");
        if (!req.has_param("token")) {
            const Asset* page = pair_page();
            if (!page) return error(res, 500, "the pairing page is missing from this build");
            res.set_content(reinterpret_cast<const char*>(page->data), page->size,
                            "text/html; charset=utf-8");
            return;
        }
        PairAnswer a = sessions_.pair(req.get_param_value("token"), req.remote_addr,
                                      name_from_agent(req.get_header_value("User-Agent")), steady_seconds());
        if (a.status != 200) {
            res.status = a.status;
            res.set_content(a.message + "\n", "text/plain; charset=utf-8");
            return;
        }
        res.set_header("Set-Cookie", cookie_header(a.session, secure_));
        // A 303 makes the browser load the panel page with a GET once the cookie is set.
        res.set_redirect("/", 303);
    });
    server.Post("/api/pair", [this](const httplib::Request& req, httplib::Response& res) {
        try {
            // Depth-limited parsing; a missing or non-string "code" throws from at/get and ends as
            // a 400, while "name" is optional and defaults to empty.
            const json body = parse_json(req.body, "request", limits::kMaxRequestJsonDepth);
            const std::string code = body.at("code").get<std::string>();
            const std::string name = body.value("name", std::string());
            PairAnswer a = sessions_.pair(code, req.remote_addr, name, steady_seconds());
            if (a.status != 200) return error(res, a.status, a.message);
            res.set_header("Set-Cookie", cookie_header(a.session, secure_));
            reply(res, {{"device", device_json(*a.device, steady_seconds())}});
        } catch (const std::exception& e) {
            error(res, 400, std::string("bad pairing request: ") + e.what());
        }
    });
    server.Get("/api/devices", [this, port](const httplib::Request&, httplib::Response& res) {
        const double now = steady_seconds();
        json devices = json::array(), lockouts = json::array(), links = json::array();
        for (const Device& d : sessions_.devices()) devices.push_back(device_json(d, now));
        for (const Lockout& l : sessions_.lockouts(now))
            lockouts.push_back({{"address", l.address}, {"seconds_left", l.seconds_left}});
        json pairing = nullptr;
        // The pairing stays null unless a pairing is open and the server listens on the network.
        if (std::optional<Pairing> p = sessions_.pairing(now); p && network_) {
            for (const std::string& a : reachable_addresses())
                links.push_back(std::string(scheme()) + "://" + host_form(a) + ":" + std::to_string(port) +
                                "/pair?token=" + p->token);
            pairing = {{"code", p->code},
                       {"role", role_name(p->role)},
                       {"seconds_left", p->expires - now},
                       {"links", links},
                       {"qr_svg", links.empty() ? std::string() : qr_svg(links[0].get<std::string>())}};
        }
        reply(res, {{"network", network_},
                    {"listen", listen_},
                    {"devices", devices},
                    {"pairing", pairing},
                    {"lockouts", lockouts}});
    });
    server.Post("/api/devices", [this](const httplib::Request& req, httplib::Response& res) {
        try {
            const json body = parse_json(req.body, "request", limits::kMaxRequestJsonDepth);
            const std::string op = body.at("op").get<std::string>();
            // The role is read only by the ops that need one, so end_pairing and revoke ignore any
            // "role" field.
            auto role = [&] {
                std::optional<Role> r = role_named(body.at("role").get<std::string>());
                if (!r) throw std::invalid_argument("role is viewer or pilot");
                return *r;
            };
            if (op == "pair") {
                // Pairing is refused with 409 in local-only mode, where no other device could
                // connect.
                if (!network_)
                    return error(res, 409,
                                 "serve listens on this machine only: pairing needs --listen ADDRESS");
                sessions_.open_pairing(role(), steady_seconds());
            } else if (op == "end_pairing") {
                sessions_.close_pairing();
            } else if (op == "revoke" || op == "role") {
                // A device's number as listed: not a negative or fractional
                // one wrapped or cut into another.
                const json& given = body.at("id");
                if (!given.is_number_unsigned()) throw std::invalid_argument("id is a device's number");
                const uint64_t id = given.get<uint64_t>();
                const bool found = op == "revoke" ? sessions_.revoke(id) : sessions_.set_role(id, role());
                if (!found) return error(res, 404, "no device " + std::to_string(id));
            } else {
                return error(res, 400, "op is pair, end_pairing, revoke or role");
            }
            // Every op that succeeds answers 204 with no body.
            res.status = 204;
        } catch (const std::exception& e) {
            error(res, 400, std::string("bad devices request: ") + e.what());
        }
    });
}

}  // namespace gaugehost::web
