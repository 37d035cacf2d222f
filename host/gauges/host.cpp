/*
 * Connects module code to a Host object. The service-table functions take no host argument, so
 * they reach one through a file-level pointer that Host::Scope sets. Each scope saves the
 * previously active host and restores it when it ends, so scopes nest, and it counts module_calls_
 * so that in_module_code() is true while any scope is open. Loading, unloading and replacing
 * modules open a scope around the module code they run. The service entries keep an ordered record
 * of key events, window toggles and element-list calls, and pass key events and look-ups to the
 * recorder and the simulation.
 */
#include "host.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "framework/convert.h"

namespace gaugehost {

namespace {

// The host whose scope is open; module code calls the service table only
// from inside such a scope (one call at a time, on one thread).
Host* active_host = nullptr;

Host& active()
{
    // A service call with no open scope is an error and is never sent to some other host.
    if (!active_host) throw std::logic_error("module called the host outside a host scope");
    return *active_host;
}

void GAUGE_CALL service_query(ElementHeader* root)
{
    // The element-list services only record the entry number, root and value; the host does
    // nothing else with the element list.
    active().element_list_call(24, root, 0);
}
void GAUGE_CALL service_install(ElementHeader* root, uint32_t v)
{
    active().element_list_call(25, root, v);
}
void GAUGE_CALL service_initialise(ElementHeader* root)
{
    active().element_list_call(26, root, 0);
}
void GAUGE_CALL service_update(ElementHeader* root)
{
    active().element_list_call(27, root, 0);
}
void GAUGE_CALL service_generate(ElementHeader* root, uint32_t v)
{
    active().element_list_call(28, root, v);
}
void GAUGE_CALL service_draw(ElementHeader* root)
{
    active().element_list_call(29, root, 0);
}
void GAUGE_CALL service_kill(ElementHeader* root)
{
    active().element_list_call(31, root, 0);
}
void GAUGE_CALL service_toggle_window(uint32_t window)
{
    active().toggle_window(window);
}
void GAUGE_CALL service_trigger_key(uint32_t id, uint32_t value)
{
    active().key_event(id, value);
}
void GAUGE_CALL service_lookup(TokenVar* var)
{
    active().lookup(*var);
}

}  // namespace

// Saving the previous host lets a scope opened inside another one restore the outer host when it
// ends.
Host::Scope::Scope(Host& host) : host_(&host), previous_(active_host)
{
    active_host = &host;
    ++host.module_calls_;
}

Host::Scope::~Scope()
{
    --host_->module_calls_;
    active_host = previous_;
}

Host::Host(Simulation& simulation) : simulation_(&simulation)
{
    // The table is filled once here; Module::start hands its address to each module before that
    // module's init routine runs.
    services_.query = service_query;
    services_.install = service_install;
    services_.initialise = service_initialise;
    services_.update = service_update;
    services_.generate = service_generate;
    services_.draw = service_draw;
    services_.kill = service_kill;
    services_.toggle_window = service_toggle_window;
    services_.trigger_key_event = service_trigger_key;
    services_.lookup_var = service_lookup;
}

Host::~Host()
{
    // Unloading runs each module's deinit routine inside a scope, so services called during deinit
    // still reach this host.
    unload_modules();
}

void Host::unload_modules()
{
    Scope scope(*this);
    while (!modules_.empty()) modules_.pop_back();
}

Module& Host::load_module(const std::string& path)
{
    Scope scope(*this);
    // The Module constructor starts the module here, so its init routine runs inside the scope.
    modules_.push_back(std::make_unique<Module>(path, &services_));
    return *modules_.back();
}

Module* Host::module(const std::string& name)
{
    for (auto& m : modules_)
        if (m->name() == name) return m.get();
    return nullptr;
}

Module& Host::replace_module(Module& old, std::unique_ptr<Module> fresh)
{
    auto it = std::find_if(modules_.begin(), modules_.end(), [&](const auto& m) { return m.get() == &old; });
    if (it == modules_.end()) throw std::logic_error(old.name() + ": not a module of this host");
    // The scope is opened only after the lookup succeeds. Resetting first makes the old module's
    // deinit run before the new module's init.
    Scope scope(*this);
    it->reset();
    *it = std::move(fresh);
    (*it)->start();
    return **it;
}

void Host::fail(uint32_t key)
{
    // insert().second is false for a key that has already failed, so the recorder hears of each
    // change only once.
    if (failed_.insert(key).second && recorder_) recorder_->failure(key, true);
}

void Host::repair(uint32_t key)
{
    // erase returns 0 for a key that was not failed, so repairing a working key tells the recorder
    // nothing.
    if (failed_.erase(key) && recorder_) recorder_->failure(key, false);
}

void Host::lookup(TokenVar& var)
{
    simulation_->lookup(var);
    // The recorder is called after the simulation has filled in the variable, so it sees the value
    // the module gets.
    if (recorder_) recorder_->looked_up(var.token, token_bits(&var));
}

void Host::advance_time(double seconds)
{
    // The recorder hears of the time step before the clock and the simulation move.
    if (recorder_) recorder_->time_passed(seconds);
    time_ += seconds;
    simulation_->advance(seconds);
}

// Failures and host time are kept; only the request logs are emptied.
void Host::clear_records()
{
    key_events_.clear();
    window_toggles_.clear();
    element_list_calls_.clear();
}

void Host::key_event(uint32_t id, uint32_t value)
{
    key_events_.push_back({id, value});
    if (recorder_) recorder_->key_event(id, value);
    // The event is logged and recorded before the simulation acts on it.
    simulation_->key_event(id, value);
}

void Host::toggle_window(uint32_t window)
{
    window_toggles_.push_back(window);
    if (on_toggle_window) on_toggle_window(window);
}

void Host::element_list_call(int entry, ElementHeader* root, uint32_t value)
{
    element_list_calls_.push_back({entry, root, value});
}

}  // namespace gaugehost
