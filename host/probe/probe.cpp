/*
 * Carries out one probe: a fresh token store and host load the module, a GaugeDriver wraps the
 * requested gauge, each step is handed to carry_out with the driver, and the report is built from
 * the driven gauge. The driver owns every gauge it was asked for, keyed by name, and moves host
 * time, the driven gauge's held button and the update of whichever gauge is named together one
 * tick at a time. Hover results collect in the driver in step order and go into the report.
 */
#include "probe.h"

#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>

#include "host/base/paths.h"
#include "host/gauges/host.h"
#include "host/gauges/loaded_gauge.h"
#include "host/gauges/loaded_module.h"
#include "probe_report.h"

namespace gaugehost {

namespace {

// The target of a probe's steps: one gauge of a module loaded fresh, its
// tokens set by hand.
class GaugeDriver {
public:
    static constexpr const char* kWhat = "a probe of one gauge";
    // The length of one update period, in seconds.
    static constexpr double kTick = 1.0 / Host::kUpdateRate;

    GaugeDriver(TokenStore& tokens, Host& host, Module& module, const std::string& gauge)
        : tokens_(tokens), host_(host), module_(module), gauge_(gauge_named(gauge))
    {
    }

    TokenStore& tokens() { return tokens_; }
    Host& host() { return host_; }
    Gauge& gauge() { return gauge_; }
    nlohmann::json& tooltips() { return tooltips_; }

    void tick() { update(gauge_); }

    // Updating another gauge still advances host time and the driven gauge's hold, through update.
    void act(const UpdateOtherGauge& s) { update(gauge_named(s.gauge)); }
    void act(const GaugeClick& s)
    {
        gauge_.press(s.at.x, s.at.y, s.mouse_flags);
        gauge_.release();
        tick();
    }
    void act(const GaugeHold& s)
    {
        // Updates run at the host's rate while the button is held; repeat
        // areas are called every 100 ms of host time.
        gauge_.press(s.at.x, s.at.y);
        // Time moves in whole ticks up to the hold's length, each followed by an update, and the
        // remainder is held without an update before release. The 1e-9 slack lets a length that is
        // an exact multiple of kTick keep its last tick despite rounding in the repeated
        // additions. With a tick of 0.05 s a 120 ms hold updates at 0.05 and 0.10 s, then holds
        // 0.02 s more.
        double total = s.milliseconds / 1000.0, t = 0;
        for (double next = kTick; next <= total + 1e-9; next += kTick) {
            host_.advance_time(next - t);
            gauge_.hold_for(next - t);
            gauge_.update();
            t = next;
        }
        gauge_.hold_for(total - t);
        gauge_.release();
    }
    void act(const GaugePress& s) { gauge_.press(s.at.x, s.at.y); }
    void act(const GaugeMove& s) { gauge_.move(s.at.x, s.at.y); }
    void act(const GaugeRelease&) { gauge_.release(); }
    void act(const GaugeWidth& s) { gauge_.set_drawn_width(s.drawn_width); }
    void act(const GaugeHover& s)
    {
        auto text = gauge_.tooltip_at(s.at.x, s.at.y);
        tooltips_.push_back({{"x", s.at.x}, {"y", s.at.y}, {"text", text ? nlohmann::json(*text) : nullptr}});
    }

private:
    // One update period: host time passes (the driven gauge's held button
    // with it) and `g` is updated.
    void update(Gauge& g)
    {
        host_.advance_time(kTick);
        // The driven gauge's button is held through the tick even when g is another gauge.
        gauge_.hold_for(kTick);
        g.update();
    }

    Gauge& gauge_named(const std::string& name)
    {
        auto it = gauges_.find(name);
        if (it != gauges_.end()) return *it->second;
        GaugeHeader* header = module_.find_gauge(name);
        if (!header) throw std::runtime_error("unknown gauge '" + name + "' in module " + module_.name());
        // The map owns each gauge through a unique_ptr, so a returned reference stays valid as
        // more gauges are added, and asking for the same name again returns that gauge.
        return *(gauges_[name] = std::make_unique<Gauge>(host_, module_, header));
    }

    TokenStore& tokens_;
    Host& host_;
    Module& module_;
    // Must stay declared before gauge_: gauge_'s initializer calls gauge_named, which uses
    // gauges_, and members are initialised in declaration order.
    std::map<std::string, std::unique_ptr<Gauge>> gauges_;
    Gauge& gauge_;
    nlohmann::json tooltips_ = nlohmann::json::array();
};

// The steps that run at least one update of some gauge.
bool runs_update(const Step& step)
{
    return std::holds_alternative<Wait>(step) || std::holds_alternative<UpdateOtherGauge>(step) ||
           std::holds_alternative<GaugeClick>(step) || std::holds_alternative<GaugeHold>(step);
}

}  // namespace

nlohmann::json run_probe(const ProbeRequest& request, const std::function<void(Gauge&)>& after_steps)
{
    TokenStore tokens;
    Host host(tokens);
    std::string folder = request.gauges_folder.empty() ? default_gauges_folder() : request.gauges_folder;
    std::string path = module_file_in(folder, request.module);
    if (path.empty())
        throw std::runtime_error("unknown module '" + request.module + "': no " +
                                 (std::filesystem::path(folder) / module_file_name(request.module)).string());
    GaugeDriver driver(tokens, host, host.load_module(path), request.gauge);

    // Without a step that updates, one update runs after the leading tokens.
    std::vector<Step> steps = request.steps;
    bool any_update = false;
    for (const Step& s : steps) any_update |= runs_update(s);
    if (!any_update) {
        // The update goes after the leading token steps: [token, token, hover] becomes [token,
        // token, Wait{1}, hover], so the hover reads a gauge updated with its tokens set.
        auto at = steps.begin();
        while (at != steps.end() && std::holds_alternative<SetToken>(*at)) ++at;
        steps.insert(at, Wait{1});
    }
    for (const Step& s : steps) carry_out(s, driver);

    // Runs before the driver and host go out of scope, while the module is still loaded.
    if (after_steps) after_steps(driver.gauge());
    return probe_report(driver.gauge(), host, driver.tooltips());
}

}  // namespace gaugehost
