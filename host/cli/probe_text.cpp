/*
 * Formats the probe's JSON report as plain text. It writes a header line with module!gauge and the
 * size, one line per element listing only the fields that element carries, and then one line each
 * per tooltip, event and window. Doubles are printed with %.17g, enough digits for a double to
 * read back exactly. A null number is printed from its companion "_text" field instead.
 */
#include "probe_text.h"

#include <cstdio>
#include <sstream>

namespace gaugehost::cli {

std::string probe_report_text(const nlohmann::json& report)
{
    std::ostringstream out;
    // The lambda returns an empty string for a missing key. For a null value it returns `key +
    // "_text"`, or "null" when that field is absent.
    auto number = [](const nlohmann::json& object, const std::string& key) -> std::string {
        if (!object.contains(key)) return "";
        if (object[key].is_null()) return object.value(key + "_text", std::string("null"));
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.17g", object[key].get<double>());
        return buffer;
    };
    // `size` is streamed as a JSON value, so it appears exactly as the report holds it.
    out << report["module"].get<std::string>() << "!" << report["gauge"].get<std::string>() << " (size "
        << report["size"] << ")\n";
    for (const auto& e : report["elements"]) {
        out << "  " << e["index"] << " " << e["kind"].get<std::string>() << " bitmap " << e["bitmap"];
        if (e.contains("values")) {
            out << " value";
            for (size_t i = 0; i < e["values"].size(); ++i) {
                // `values_text` runs parallel to `values`: entry i gives the text for a null at i.
                if (e["values"][i].is_null())
                    out << " " << e["values_text"][i].get<std::string>();
                else {
                    char buffer[64];
                    std::snprintf(buffer, sizeof buffer, "%.17g", e["values"][i].get<double>());
                    out << " " << buffer;
                }
            }
        }
        if (e.contains("angle")) out << " angle " << number(e, "angle");
        if (e.contains("picture")) out << " picture " << e["picture"];
        if (e.contains("offset_y")) out << " offset " << e["offset_x"] << "," << e["offset_y"];
        if (e.contains("shift_x"))
            out << " shift " << number(e, "shift_x") << "," << number(e, "shift_y") << " rotation "
                << number(e, "rotation");
        if (e.contains("strip_x")) out << " strip " << number(e, "strip_x") << "," << number(e, "strip_y");
        if (e.contains("text")) out << " text \"" << e["text"].get<std::string>() << "\"";
        // `value(key, false)` treats an absent flag as false. `hidden` is read directly, so every
        // element must carry it.
        if (e.value("text_overflow", false)) out << " (text overflow)";
        if (e["hidden"].get<bool>()) out << " hidden";
        if (e.value("frozen", false)) out << " frozen";
        out << "\n";
    }
    for (const auto& t : report["tooltips"]) {
        out << "tooltip " << t["x"] << "," << t["y"] << ": "
            << (t["text"].is_null() ? std::string("(none)") : t["text"].get<std::string>()) << "\n";
    }
    for (const auto& k : report["events"])
        out << "event " << k["id"].get<std::string>() << " " << k["value"] << "\n";
    for (const auto& w : report["windows"]) out << "window " << w << "\n";
    return out.str();
}

}  // namespace gaugehost::cli
