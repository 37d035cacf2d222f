/*
 * Builds the server's JSON replies: each body is sent as uncacheable JSON, and error bodies carry
 * their message cut to 200 characters.
 */
#include "http_replies.h"

#include <cctype>

#include "panel_loop.h"

namespace gaugehost::web {

std::string lower(std::string s)
{
    // The cast to unsigned char keeps bytes above 127 from reaching std::tolower as negative
    // values, which it does not accept.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

void reply(httplib::Response& res, const nlohmann::json& body, int status)
{
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(dump(body), "application/json");
}

nlohmann::json error_body(std::string message)
{
    // A 250-character message becomes its first 200 characters plus "...", 203 in all; one of 200
    // or fewer passes unchanged.
    if (message.size() > 200) message = message.substr(0, 200) + "...";
    return {{"error", message}};
}

void error(httplib::Response& res, int status, std::string message)
{
    reply(res, error_body(std::move(message)), status);
}

}  // namespace gaugehost::web
