/*
 * Turns panel INI text into a PanelConfig. Parser reads line by line: each [WindowNN] header opens
 * a new WindowConfig, and key=value lines fill the current one. The finish step checks required
 * keys and ident uniqueness when a section closes and after the last line. Errors are thrown as
 * PanelConfigError carrying the path and line. Once every line is read, the panel's overall extent
 * is checked against size limits. load_panel_config reads the file under a byte limit and turns
 * read failures into a PanelConfigError with no line.
 */
#include "panel_config.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "host/base/input_file.h"
#include "host/base/limits.h"
#include "host/base/numbers.h"
#include "host/gauges/loaded_module.h"

namespace gaugehost {

namespace {

constexpr int kMaxCoordinate = limits::kMaxPanelSide;

std::string trim(const std::string& s)
{
    // Casting to unsigned char keeps isspace defined for bytes above 127.
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

std::string lower(std::string s)
{
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::vector<std::string> split(const std::string& s, char sep)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, sep)) parts.push_back(trim(part));
    // getline yields no trailing empty field, so "1,2," would give two parts. Adding "" makes it
    // three, and pair then rejects it.
    if (!s.empty() && s.back() == sep) parts.push_back("");
    return parts;
}

// A whole number within [lo, hi].
std::optional<int> parse_int(const std::string& s, long lo, long hi)
{
    // Every caller here passes bounds within int's range, so the narrowing cast keeps the value.
    auto v = parse_integer(s, lo, hi);
    if (!v) return std::nullopt;
    return int(*v);
}

class Parser {
public:
    explicit Parser(std::string path) : path_(std::move(path)) {}

    [[noreturn]] void fail(int line, const std::string& message) const
    {
        throw PanelConfigError(path_, line, message);
    }

    // "N,M" as two integers within bounds.
    std::pair<int, int> pair(int line, const std::string& key, const std::string& value, long lo, long hi)
    {
        auto parts = split(value, ',');
        std::optional<int> a, b;
        // Both numbers are parsed only when there are exactly two parts; otherwise a and b stay
        // empty and fail below.
        if (parts.size() == 2) a = parse_int(parts[0], lo, hi), b = parse_int(parts[1], lo, hi);
        if (!a || !b)
            fail(line, key + " must be two whole numbers from " + std::to_string(lo) + " to " +
                           std::to_string(hi) + ", as " + key + "=X,Y (got '" + value + "')");
        return {*a, *b};
    }

    GaugePlacement gauge(int line, const std::string& key, const std::string& value)
    {
        auto parts = split(value, ',');
        if (parts.size() < 3 || parts.size() > 4)
            fail(line, key + " must read Module!Gauge, x, y[, width] (got '" + value + "')");
        GaugePlacement g;
        g.line = line;
        size_t bang = parts[0].find('!');
        // Requires exactly one '!' with text on both sides: "A!B!C", "!B" and "A!" all fail.
        if (bang == std::string::npos || bang == 0 || bang + 1 == parts[0].size() ||
            parts[0].find('!', bang + 1) != std::string::npos)
            fail(line, key + ": '" + parts[0] + "' is not Module!Gauge");
        g.module = parts[0].substr(0, bang);
        g.gauge = parts[0].substr(bang + 1);
        if (!is_plain_module_name(g.module))
            fail(line, key + ": '" + g.module +
                           "' is not a module name (letters, digits, '_', '-' or '.'; no folders)");
        auto x = parse_int(parts[1], -kMaxCoordinate, kMaxCoordinate);
        auto y = parse_int(parts[2], -kMaxCoordinate, kMaxCoordinate);
        const std::string within = " is not a whole number within +-" + std::to_string(kMaxCoordinate);
        if (!x) fail(line, key + ": x '" + parts[1] + "'" + within);
        if (!y) fail(line, key + ": y '" + parts[2] + "'" + within);
        g.x = *x, g.y = *y;
        if (parts.size() == 4) {
            // A drawn width must be at least 1. Position offsets may be negative, down to
            // -kMaxCoordinate.
            auto w = parse_int(parts[3], 1, limits::kMaxDrawnWidth);
            if (!w)
                fail(line, key + ": width '" + parts[3] + "' is not a whole number from 1 to " +
                               std::to_string(limits::kMaxDrawnWidth));
            g.width = *w;
        }
        return g;
    }

    PanelConfig parse(const std::string& text)
    {
        PanelConfig config;
        config.path = path_;
        config.text = text;
        WindowConfig* window = nullptr;
        // keys and keys_line_ are cleared at each section header. ident_line and section_line span
        // the whole file: window ident to the line of its section, and section number to the line
        // of its header.
        std::set<std::string> keys;  // keys seen in the current section
        std::map<int, int> ident_line;
        std::map<int, int> section_line;
        int gauge_count = 0;
        // Checks the window just completed. It runs before the next window is added and once after
        // the last line, so window still points at a live element when it runs.
        auto finish = [&]() {
            if (!window) return;
            for (const char* required : {"title", "ident", "position", "size"})
                if (!keys.count(required))
                    fail(window->line, "[" + window->section_name + "] has no " + required + "= line");
            if (ident_line.count(window->ident))
                fail(keys_line_["ident"], "window ident " + std::to_string(window->ident) +
                                              " is already used by the window of line " +
                                              std::to_string(ident_line[window->ident]));
            ident_line[window->ident] = window->line;
        };

        std::istringstream in(text);
        std::string raw;
        int line = 0;
        while (std::getline(in, raw)) {
            ++line;
            // Drops the CR of CRLF files before trimming and parsing.
            if (!raw.empty() && raw.back() == '\r') raw.pop_back();
            std::string s = trim(raw);
            if (s.empty() || s[0] == '#' || s[0] == ';') continue;
            if (s[0] == '[') {
                if (s.back() != ']') fail(line, "section header '" + s + "' lacks its closing ']'");
                // s begins with '[' and ends with ']', so s.size() is at least 2 and "[]" gives an
                // empty name.
                std::string name = trim(s.substr(1, s.size() - 2));
                std::string lname = lower(name);
                auto number =
                    lname.rfind("window", 0) == 0 ? parse_int(name.substr(6), 0, 9999) : std::nullopt;
                if (!number || name.size() == 6)
                    fail(line, "unknown section [" + name + "]; expected [WindowNN]");
                if (section_line.count(*number))
                    fail(line, "[" + name + "] appears twice (first at line " +
                                   std::to_string(section_line[*number]) + ")");
                section_line[*number] = line;
                // finish must run while keys still holds the previous section's keys, that is,
                // before they are cleared below.
                finish();
                if (config.windows.size() >= size_t(limits::kMaxWindows))
                    fail(line, "more than " + std::to_string(limits::kMaxWindows) + " windows");
                config.windows.emplace_back();
                // The pointer is taken again after each emplace_back, so a reallocation cannot
                // leave it dangling.
                window = &config.windows.back();
                window->section = *number;
                window->section_name = name;
                window->line = line;
                keys.clear();
                keys_line_.clear();
                continue;
            }
            size_t eq = s.find('=');
            if (eq == std::string::npos) fail(line, "expected key=value or [WindowNN], got '" + s + "'");
            std::string key = lower(trim(s.substr(0, eq)));
            std::string value = trim(s.substr(eq + 1));
            if (key.empty()) fail(line, "missing key before '='");
            if (!window) fail(line, "'" + key + "' outside a [WindowNN] section");
            bool is_gauge = key.rfind("gauge", 0) == 0;
            // A gauge key must be "gauge" followed by a section-style number. "gauge1" and
            // "gauge01" remain distinct keys.
            if (is_gauge && !parse_int(key.substr(5), 0, 9999))
                fail(line, "gauge key '" + key + "' must be gaugeNN with a number");
            // Keys were lowered, so "Title" and "title" count as a repeat within one window.
            if (keys.count(key)) fail(line, "'" + key + "' given twice in this window");
            keys.insert(key);
            keys_line_[key] = line;
            if (is_gauge) {
                // Counted over the whole panel, not per window.
                if (++gauge_count > limits::kMaxGaugesPerPanel)
                    fail(line,
                         "more than " + std::to_string(limits::kMaxGaugesPerPanel) + " gauges on the panel");
                window->gauges.push_back(gauge(line, key, value));
            } else if (key == "title") {
                if (value.empty()) fail(line, "title is empty");
                window->title = value;
            } else if (key == "ident") {
                auto v = parse_int(value, 0, 2147483647);
                if (!v)
                    fail(line, "ident must be a window number from 0 to 2147483647 (got '" + value + "')");
                window->ident = *v;
            } else if (key == "position") {
                // A position may start at 0; a size must be at least 1 on each side.
                auto [x, y] = pair(line, key, value, 0, kMaxCoordinate);
                window->x = x, window->y = y;
            } else if (key == "size") {
                auto [w, h] = pair(line, key, value, 1, kMaxCoordinate);
                window->width = w, window->height = h;
            } else if (key == "visible") {
                // Case-insensitive: "Yes" and "TRUE" both open the window.
                std::string v = lower(value);
                if (v == "1" || v == "yes" || v == "true")
                    window->visible = true;
                else if (v == "0" || v == "no" || v == "false")
                    window->visible = false;
                else
                    fail(line, "visible must be 1 or 0 (got '" + value + "')");
            } else if (key == "color") {
                auto parts = split(value, ',');
                bool ok = parts.size() == 3;
                // Stops at the first bad component. ok being false then throws, so a partly
                // written color is never returned.
                for (size_t i = 0; ok && i < 3; ++i) {
                    auto c = parse_int(parts[i], 0, 255);
                    ok = c.has_value();
                    if (ok) window->color[i] = static_cast<unsigned char>(*c);
                }
                if (!ok)
                    fail(line,
                         "color must be three numbers from 0 to 255, as color=R,G,B (got '" + value + "')");
            } else {
                fail(line, "unknown key '" + key + "'");
            }
        }
        // Closes the last section, which no later header would finish.
        finish();
        if (config.windows.empty())
            fail(line > 0 ? line : 1, "no [WindowNN] section: the panel has no window");
        // Computed in 64 bits so the area product cannot overflow. This error has no line, so
        // words() returns the whole message.
        const int64_t width = config.width(), height = config.height();
        if (width > limits::kMaxPanelSide || height > limits::kMaxPanelSide ||
            width * height > limits::kMaxPanelPixels)
            throw PanelConfigError(path_ + ": the windows span " + std::to_string(width) + " x " +
                                   std::to_string(height) + " pixels; a panel may be at most " +
                                   std::to_string(limits::kMaxPanelSide) + " pixels a side and " +
                                   std::to_string(limits::kMaxPanelPixels) + " pixels in all");
        return config;
    }

private:
    std::string path_;
    // Line of each key in the current section; finish uses it to point duplicate-ident errors at
    // the ident line.
    std::map<std::string, int> keys_line_;
};

}  // namespace

// The right edge of the farthest window, measured from 0: windows at x=0 w=1440 and x=1500 w=300
// give 1800. With no windows it is 0.
int PanelConfig::width() const
{
    int w = 0;
    for (const auto& win : windows) w = std::max(w, win.x + win.width);
    return w;
}

int PanelConfig::height() const
{
    int h = 0;
    for (const auto& win : windows) h = std::max(h, win.y + win.height);
    return h;
}

// The first window with this ident. A parsed config has unique idents, so it is the only one.
const WindowConfig* PanelConfig::window(int ident) const
{
    for (const auto& win : windows)
        if (win.ident == ident) return &win;
    return nullptr;
}

PanelConfig parse_panel_config(const std::string& text, const std::string& path)
{
    return Parser(path).parse(text);
}

PanelConfig load_panel_config(const std::string& path)
{
    std::string text;
    try {
        text = read_input_file(path, limits::kMaxPanelFileBytes, "the panel file");
    } catch (const std::runtime_error& e) {
        // Built with the single-message constructor, so line() is 0.
        throw PanelConfigError(e.what());
    }
    return parse_panel_config(text, path);
}

}  // namespace gaugehost
