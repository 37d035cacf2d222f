// The gauge host: its service table, the modules it has loaded, the host's
// failure set and clock, and the record of what the modules asked of it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "call_recorder.h"
#include "framework/gauge_records.h"
#include "loaded_module.h"
#include "simulation.h"

namespace gaugehost {

struct KeyEvent {
    uint32_t id;
    uint32_t value;
    int32_t signed_value() const { return int32_t(value); }
};

// A call the module made to one of the element-list services 24-29, 31.
struct ElementListCall {
    int entry;
    ElementHeader* root;
    uint32_t value;
};

class Host {
public:
    // Updates per second of host time.
    static constexpr double kUpdateRate = 18.0;

    explicit Host(Simulation& simulation);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    Simulation& simulation() { return *simulation_; }

    // Loads a module file; the module stays loaded until the host goes.
    Module& load_module(const std::string& path);
    // A module already loaded, by name (file name without extension).
    Module* module(const std::string& name);
    // Puts `fresh`, a new load of a loaded module not yet started (a module
    // rebuilt while the panel runs), in the place of `old`: unloads the old
    // one (its deinit routine) and then starts the new one (its init
    // routine). The gauges of the old one must be gone by then.
    Module& replace_module(Module& old, std::unique_ptr<Module> fresh);
    // Unloads every module (their gauges must be gone first): a panel loaded
    // afresh loads them again as the host did at its start.
    void unload_modules();

    // Failure keys that the host reports as failed.
    void fail(uint32_t key);
    void repair(uint32_t key);
    bool failed(uint32_t key) const { return failed_.count(key) != 0; }
    const std::set<uint32_t>& failures() const { return failed_; }

    // Host time in seconds; advanced by the updates of the panel or probe.
    double time() const { return time_; }
    void advance_time(double seconds);

    // What the modules asked of the host, in order.
    const std::vector<KeyEvent>& key_events() const { return key_events_; }
    const std::vector<uint32_t>& window_toggles() const { return window_toggles_; }
    const std::vector<ElementListCall>& element_list_calls() const { return element_list_calls_; }
    void clear_records();
    // Called on every window toggle, after it is recorded (the panel opens
    // and closes its windows here).
    std::function<void(uint32_t window)> on_toggle_window;

    HostServiceTable* services() { return &services_; }

    // A flight tape being recorded: every call into the gauges from outside
    // them, what they look up and send, time and failures. Null: none.
    void record_calls(CallRecorder* recorder) { recorder_ = recorder; }
    CallRecorder* recorder() const { return recorder_; }
    // True while module code runs: a call then made into a gauge is the
    // module's own doing, not a call from outside.
    bool in_module_code() const { return module_calls_ > 0; }

    // Every call into module code runs inside a scope that makes this host
    // the one the service table talks to.
    class Scope {
    public:
        explicit Scope(Host& host);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Host* host_;
        Host* previous_;
    };

    // Entry points of the service table.
    void lookup(TokenVar& var);
    void key_event(uint32_t id, uint32_t value);
    void toggle_window(uint32_t window);
    void element_list_call(int entry, ElementHeader* root, uint32_t value);

private:
    Simulation* simulation_;
    CallRecorder* recorder_ = nullptr;
    int module_calls_ = 0;
    HostServiceTable services_{};
    std::vector<std::unique_ptr<Module>> modules_;
    std::set<uint32_t> failed_;
    double time_ = 0;
    std::vector<KeyEvent> key_events_;
    std::vector<uint32_t> window_toggles_;
    std::vector<ElementListCall> element_list_calls_;
};

}  // namespace gaugehost
