// What the server's handlers share to answer: JSON bodies that are never
// cached, error bodies with their message cut short, and header words
// compared without case.
#pragma once

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <string>

namespace gaugehost::web {

std::string lower(std::string s);
void reply(httplib::Response& res, const nlohmann::json& body, int status = 200);
// {"error": message}; parser messages quote the request, so a long one is
// cut short.
nlohmann::json error_body(std::string message);
void error(httplib::Response& res, int status, std::string message);

}  // namespace gaugehost::web
