/*
 * Builds the live panel from a parsed configuration. For each window and each placement it finds
 * or loads the module, creates the gauge, numbers it in file order and works out its rectangle on
 * the panel. It rejects the panel once the gauges' combined pixel count passes a limit. The
 * constructor installs toggle_window as the host's on_toggle_window hook, and the destructor
 * clears it. Mouse input goes through hit, which searches windows and gauges from back to front.
 * press sets captured_ when the gauge keeps its button held, and move, hold_for and release then
 * go to that gauge until it is released or its window closes.
 */
#include "panel.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "host/base/limits.h"

namespace gaugehost {

// Scales the background height by drawn width over background width, rounded: a 300x150 background
// drawn 200 wide gives lround(150*200/300) = 100. A zero or negative background side yields the
// drawn width, a square.
int drawn_height(const Gauge& gauge)
{
    const int bw = gauge.background_width(), bh = gauge.background_height();
    return bw > 0 && bh > 0 ? int(std::lround(double(bh) * gauge.drawn_width() / bw)) : gauge.drawn_width();
}

Panel::Panel(Host& host, PanelConfig config, const std::string& gauges_folder)
    : host_(&host), config_(std::move(config))
{
    // What the renderer keeps for every gauge, at its own size and at the
    // size drawn, counted before it is drawn.
    int64_t gauge_pixels = 0;
    int gauge_count = 0;
    for (const WindowConfig& wc : config_.windows) {
        Window w;
        w.config = wc;
        w.visible = wc.visible;
        for (const GaugePlacement& p : wc.gauges) {
            // Every failure below reports the gaugeNN line of this placement rather than the
            // window's line.
            auto at = [&](const std::string& message) {
                return PanelConfigError(config_.path, p.line, message);
            };
            // A module the host already holds is reused; only when it has none is the gauges
            // folder consulted.
            Module* module = host.module(p.module);
            if (!module) {
                std::string path =
                    (std::filesystem::path(gauges_folder) / module_file_name(p.module)).string();
                // Checking for the file first lets the message name the path looked in, not just a
                // loader error.
                if (!std::filesystem::exists(path))
                    throw at("unknown module '" + p.module + "' (no " + path + ")");
                try {
                    module = &host.load_module(path);
                } catch (const std::exception& e) {
                    throw at(e.what());
                }
            }
            GaugeHeader* header = module->find_gauge(p.gauge);
            if (!header) throw at("module " + p.module + " has no gauge '" + p.gauge + "'");
            PlacedGauge g;
            try {
                g.gauge = std::make_unique<Gauge>(host, *module, header);
            } catch (const std::exception& e) {
                throw at(e.what());
            }
            g.placement = p;
            // Indices run across all windows in file order, so they match the order placed_gauges
            // returns.
            g.gauge->set_panel_index(gauge_count++);
            try {
                if (p.width) g.gauge->set_drawn_width(*p.width);
            } catch (const std::exception& e) {
                throw at(e.what());
            }
            g.x = wc.x + p.x;
            g.y = wc.y + p.y;
            g.width = g.gauge->drawn_width();
            int bw = g.gauge->background_width(), bh = g.gauge->background_height();
            g.height = drawn_height(*g.gauge);
            // Each gauge counts its background (at least 1x1) plus its drawn size: a 300x150
            // background drawn at 200x100 adds 45000 + 20000 = 65000. The sum is kept in 64 bits.
            gauge_pixels += int64_t(std::max(bw, 1)) * std::max(bh, 1) + int64_t(g.width) * g.height;
            if (gauge_pixels > limits::kMaxPanelGaugePixels)
                throw at("the panel's gauges come to more than " +
                         std::to_string(limits::kMaxPanelGaugePixels) +
                         " pixels (at their own sizes and as drawn, together)");
            w.gauges.push_back(std::move(g));
        }
        // Pointers that placed_gauges, find, hit and captured_ hand out point into these vectors.
        windows_.push_back(std::move(w));
    }
    hook_window_toggles();
}

void Panel::hook_window_toggles()
{
    // The lambda captures this, which is why the destructor clears the hook.
    host_->on_toggle_window = [this](uint32_t ident) { toggle_window(ident); };
}

Panel::~Panel()
{
    host_->on_toggle_window = nullptr;
}

std::vector<Panel::PlacedGauge*> Panel::placed_gauges()
{
    std::vector<PlacedGauge*> placed;
    for (Window& w : windows_)
        for (PlacedGauge& g : w.gauges) placed.push_back(&g);
    return placed;
}

Panel::Window* Panel::window(int ident)
{
    for (Window& w : windows_)
        if (w.config.ident == ident) return &w;
    return nullptr;
}

void Panel::toggle_window(uint32_t ident)
{
    // An ident above INT_MAX cannot match any window's int ident, so it counts as unknown instead
    // of being cast to a negative number.
    Window* w = ident <= 0x7FFFFFFFu ? window(int(ident)) : nullptr;
    if (!w) {
        // Each number once, and not without end: a page can send any.
        if (unknown_toggles_.size() < kMaxUnknownToggles &&
            std::find(unknown_toggles_.begin(), unknown_toggles_.end(), ident) == unknown_toggles_.end())
            unknown_toggles_.push_back(ident);
        return;
    }
    w->visible = !w->visible;
    if (CallRecorder* recorder = host_->recorder()) recorder->window(ident, w->visible);
    // A window that closes under the held button lets the mouse go.
    if (!w->visible && captured_ && window_of(*captured_) == w) release();
}

void Panel::set_visible(int ident, bool visible)
{
    Window* w = window(ident);
    // Goes through toggle_window, so the recorder sees the change and a capture in a closing
    // window is released.
    if (w && w->visible != visible) toggle_window(uint32_t(ident));
}

void Panel::update()
{
    for (Window& w : windows_) {
        if (!w.visible) continue;
        for (PlacedGauge& g : w.gauges) g.gauge->update();
    }
}

Panel::PlacedGauge* Panel::find(const std::string& name)
{
    std::string module, gauge = name;
    size_t bang = name.find('!');
    // The name splits at the first '!'. Without one the module stays empty and any module matches.
    if (bang != std::string::npos) module = name.substr(0, bang), gauge = name.substr(bang + 1);
    PlacedGauge* found = nullptr;
    for (Window& w : windows_)
        for (PlacedGauge& g : w.gauges) {
            if (g.placement.gauge != gauge || (!module.empty() && g.placement.module != module)) continue;
            // A second match means the name is ambiguous, even when both are the same gauge placed
            // twice.
            if (found) return nullptr;
            found = &g;
        }
    return found;
}

Panel::Window* Panel::window_of(const PlacedGauge& gauge)
{
    for (Window& w : windows_)
        for (PlacedGauge& g : w.gauges)
            if (&g == &gauge) return &w;
    return nullptr;
}

std::optional<Panel::Hit> Panel::hit(double px, double py)
{
    // Later windows lie in front, so the search runs backwards. The first open window containing
    // the point returns a Hit even when no gauge is under it, which hides the windows behind.
    for (auto w = windows_.rbegin(); w != windows_.rend(); ++w) {
        if (!w->visible || !w->contains(px, py)) continue;
        Hit hit;
        hit.window = &*w;
        for (auto g = w->gauges.rbegin(); g != w->gauges.rend(); ++g) {
            // Half-open bounds: a gauge at x=20 and 200 wide takes px from 20 up to, but not
            // including, 220.
            if (px >= g->x && px < g->x + g->width && py >= g->y && py < g->y + g->height) {
                hit.gauge = &*g;
                hit.x = px - g->x;
                hit.y = py - g->y;
                break;
            }
        }
        return hit;
    }
    return std::nullopt;
}

bool Panel::press(double px, double py, uint32_t flags)
{
    // A new press first releases any gauge still holding the mouse.
    if (captured_) release();
    auto h = hit(px, py);
    if (!h || !h->gauge) return false;
    if (!h->gauge->gauge->press(h->x, h->y, flags)) return false;
    // Only a gauge that reports its button held keeps the mouse; a plain click leaves nothing
    // captured.
    if (h->gauge->gauge->button_held()) captured_ = h->gauge;
    return true;
}

void Panel::move(double px, double py)
{
    // The position is made relative to the gauge's top-left and may fall outside it during a drag.
    if (captured_) captured_->gauge->move(px - captured_->x, py - captured_->y);
}

void Panel::release()
{
    if (!captured_) return;
    PlacedGauge* g = captured_;
    // Cleared before the gauge's release, so a Panel::release reached again during it returns at
    // once.
    captured_ = nullptr;
    g->gauge->release();
}

void Panel::hold_for(double seconds)
{
    if (captured_) captured_->gauge->hold_for(seconds);
}

std::optional<std::string> Panel::tooltip_at(double px, double py)
{
    auto h = hit(px, py);
    if (!h || !h->gauge) return std::nullopt;
    // The position is passed in the gauge's own drawn units, as hit computed it.
    return h->gauge->gauge->tooltip_at(h->x, h->y);
}

}  // namespace gaugehost
