/*
 * Runs the panel on a thread of its own and lets other threads reach it only through tasks. `call`
 * and `post` push tasks onto `tasks_` under `mutex_`. The loop takes them all at once, runs them
 * on its thread, then advances host time: either one update per `Session::kTick` or a step a slice
 * at a time. After that it draws a frame and publishes it with the next sequence number into a
 * deque that holds at most `kKeptFrames` frames. Readers follow with `frames_after`, and when they
 * have fallen too far behind they start again from `key_frame` or `catch_up`.
 */
#include "panel_loop.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>

#include "host/base/format.h"
#include "host/panel/panel_draw.h"
#include "host/panel/scenario.h"
#include "host/panel/session.h"
#include "mouse_order.h"
#include "panel_commands.h"
#include "panel_state.h"
#include "panel_views.h"
#include "png_encode.h"

namespace gaugehost::web {

using nlohmann::json;

namespace {

// A reader whose last sequence number is older than the oldest of these 64 frames can no longer
// follow frame by frame: `frames_after` returns false, and `catch_up` answers a key frame instead.
constexpr size_t kKeptFrames = 64;

}  // namespace

std::string dump(const json& j)
{
    // Compact text, no ASCII escaping, and invalid UTF-8 replaced rather than thrown.
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

void PanelLoop::State::acknowledge(const std::string& client, uint64_t id)
{
    // Keeps the highest id per page, so an older id that is handled later cannot lower it;
    // `frame()` sends these and empties them. Actions without a client key are acknowledged under
    // the empty key.
    uint64_t& a = acks[client];
    a = std::max(a, id);
}

// The gauges of a window that has just opened have not been updated
// while it was closed.
void PanelLoop::State::update_opened_windows(const std::map<int, bool>& before)
{
    // Only a window that was in `before` and closed there gets its gauges updated; windows that
    // stayed open are updated by the host, and ones missing from `before` are left as they are.
    for (Panel::Window& w : panel().windows()) {
        auto it = before.find(w.config.ident);
        if (w.visible && it != before.end() && !it->second)
            for (Panel::PlacedGauge& g : w.gauges) g.gauge->update();
    }
}

std::map<int, bool> PanelLoop::State::visibility()
{
    std::map<int, bool> v;
    for (Panel::Window& w : panel().windows()) v[w.config.ident] = w.visible;
    return v;
}

void PanelLoop::State::forget_gauges()
{
    // Called wherever the gauges were loaded anew (a replay reload, a recording start): the
    // compositor starts fresh and the pressed gauge is dropped, so nothing of the old gauges is
    // used afterwards.
    compositor = PanelCompositor();
    pressed = nullptr;
}

// The pilot's mouse. The touched gauge is updated at once, so that the
// switch shows its new position in the very next frame rather than one
// host update later; the rest of the panel follows at the next update.
void PanelLoop::State::mouse(const std::string& action, double x, double y)
{
    // A tape plays what the pilot did then; the mouse works nothing now.
    if (replay) return;
    // Taken before the action, since a click may open a window whose gauges then need an update.
    auto before = visibility();
    if (action == "down") {
        auto hit = panel().hit(x, y);
        // The gauge under the press is kept through the moves that follow, until the release.
        pressed = hit && hit->gauge ? hit->gauge : nullptr;
        panel().press(x, y);
    } else if (action == "move") {
        panel().move(x, y);
    } else {
        panel().release();
    }
    // The pressed gauge is updated only while its window is shown.
    if (pressed) {
        Panel::Window* w = panel().window_of(*pressed);
        if (w && w->visible) pressed->gauge->update();
    }
    if (action == "up") pressed = nullptr;
    update_opened_windows(before);
}

// A command; a step it asks for is left to run_step(), which answers
// `done` after the step's last update.
json PanelLoop::State::command(const json& c, std::shared_ptr<std::promise<json>> done)
{
    // While a tape plays, only "replay" commands are taken; one that reloads the gauges makes the
    // loop forget the old ones.
    if (replay) {
        if (!c.is_object() || c.value("op", json()) != "replay")
            throw std::invalid_argument("the panel plays a tape: only replay commands");
        bool reloaded = false;
        json answer = replay->command(c, reloaded);
        if (reloaded) forget_gauges();
        // Makes the next `changed_state()` look at once rather than wait out `kStateSeconds`, so
        // the command's effect reaches the page in the next frame.
        state_asked = true;
        return answer;
    }
    if (c.is_object() && c.value("op", json()) == "record") return record(c);
    auto before = visibility();
    // A command that changes `steps_left` has started a step: its promise is kept for `run_step`
    // to answer. Otherwise `done` is dropped here.
    const int stepping = steps_left;
    json answer = carry_out_page_command(c, *session, {paused, scenario_error, steps_left});
    if (steps_left != stepping) step_done = std::move(done);
    state_asked = true;
    update_opened_windows(before);
    return answer;
}

// Runs the step under way for at most a slice of time, so that requests
// and frames go on between slices and a stop is seen at once.
void PanelLoop::State::run_step(std::chrono::steady_clock::duration slice)
{
    // The do-while always runs at least one update, even with a zero slice. For example, with 3
    // updates left and fast updates, all three run in this call, `steps_left` reaches 0 and the
    // answer is given.
    const auto until = std::chrono::steady_clock::now() + slice;
    const auto before = visibility();
    do {
        tick(/*even_paused=*/true);
        --steps_left;
    } while (steps_left > 0 && dynamics_failure.empty() && std::chrono::steady_clock::now() < until);
    update_opened_windows(before);
    // The step goes on and nothing is answered yet: the loop does not wait while `steps_left > 0`,
    // so it calls this again right after its tasks and frame.
    if (steps_left > 0 && dynamics_failure.empty()) return;
    // Reached when the step is done or the dynamics failed; zeroing stops the loop from stepping
    // any further.
    steps_left = 0;
    if (step_done) {
        // The caller gets either the time reached or the dynamics' failure as an exception.
        if (dynamics_failure.empty())
            step_done->set_value({{"ok", true}, {"time", session->time()}, {"paused", paused}});
        else
            step_done->set_exception(std::make_exception_ptr(std::runtime_error(dynamics_failure)));
        step_done.reset();
    }
}

json PanelLoop::State::record(const json& c)
{
    // A flag that is absent counts as false; one that is present but not a boolean throws.
    const auto flag = [&](const char* name) {
        if (!c.contains(name)) return false;
        if (!c[name].is_boolean())
            throw std::invalid_argument(std::string("record: \"") + name + "\" is true");
        return c[name].get<bool>();
    };
    const bool start = flag("start"), stop = flag("stop");
    // Exactly one of the two must be true.
    if (start == stop) throw std::invalid_argument("record: say \"start\": true or \"stop\": true");
    if (start) {
        if (page_recording) throw std::invalid_argument("a recording is under way");
        if (tape) throw std::invalid_argument("serve records every flight to " + tape->path() + " already");
        // The folder is made once per run and reused, so each new recording writes `flight.tape`
        // over the previous one; the whole folder is removed when the loop ends.
        if (recordings.empty()) {
            std::string pattern =
                (std::filesystem::temp_directory_path() / "gaugehost-tapes-XXXXXX").string();
            if (!::mkdtemp(pattern.data()))
                throw std::runtime_error("cannot make a folder for the recording");
            recordings = pattern;
        }
        // The session reloads the panel writing to the new tape, so the gauges are new and the old
        // ones are forgotten.
        tape = std::make_unique<TapeWriter>(recordings + "/flight.tape", panel().config());
        session->reload_panel(tape.get());
        forget_gauges();
        page_recording = true;
        recording_since = session->time();
    } else {
        if (!page_recording) throw std::invalid_argument("no recording is under way");
        session->stop_recording();
        page_recording = false;
        // The tape is moved out, so `tape` is null afterwards and a new recording can start; only
        // its path remains, for `recorded_tape()`.
        std::unique_ptr<TapeWriter> done = std::move(tape);
        done->finish();
        recorded_tape = done->path();
    }
    state_asked = true;
    return {{"ok", true}, {"recording", recording_view()}};
}

json PanelLoop::State::recording_view()
{
    return {{"on", page_recording},
            {"seconds", page_recording ? session->time() - recording_since : 0.0},
            {"bytes", page_recording ? tape->bytes_written() : 0},
            {"ready", !recorded_tape.empty()},
            {"to", tape && !page_recording ? page_text(tape->path()) : std::string()}};
}

json PanelLoop::State::state()
{
    // Collected first, so the events in the view include those since the last frame.
    collect_records();
    json view = replay ? replay_state_view(replay->view(), replay->time(), panel(), events)
                       : state_view(*session, {paused, events, scenario_error, mouse_order.clients(),
                                               dynamics_note, dynamics_failure, steps_left});
    if (!replay) view["recording"] = recording_view();
    if (!reload_note.is_null()) view["reload"] = reload_note;
    return view;
}

// One host update, unless paused (a step runs even then) or the flight
// dynamics have failed: the panel then stands still and the page says
// why. A scenario step that cannot be done stops the scenario and is
// reported in the state.
void PanelLoop::State::tick(bool even_paused)
{
    if (replay) {
        // True when the replay loaded the gauges anew.
        if (replay->tick()) forget_gauges();
        return;
    }
    // A dynamics failure is never cleared here: once one is set, every later update is skipped.
    if ((paused && !even_paused) || !dynamics_failure.empty()) return;
    try {
        session->tick();
    } catch (const ScenarioError& e) {
        // The failed scenario is replaced by an empty one, which stops it; the message stays in
        // the state.
        scenario_error = e.what();
        session->play(Scenario{});
    } catch (const DynamicsError& e) {
        dynamics_failure = e.what();
        std::fprintf(stderr, "gaugehost serve: %s\n", e.what());
    }
}

PanelLoop::PanelLoop(const LoopOptions& options)
    : call_timeout_(options.call_timeout),
      step_slice_(options.step_slice_seconds),
      state_(std::make_unique<State>())
{
    state_->mouse_order.set_idle_seconds(options.mouse_idle_seconds);
    std::promise<void> loaded;
    auto ready = loaded.get_future();
    // Loading happens on the loop's thread, because that thread owns the dynamics process and the
    // gauge modules.
    thread_ = std::thread([this, options, p = std::move(loaded)]() mutable { run(options, std::move(p)); });
    try {
        // Rethrows whatever loading threw. The thread has already returned by then, so the join is
        // short; it is needed because destroying a joinable `std::thread` terminates the program.
        ready.get();
    } catch (...) {
        thread_.join();
        throw;
    }
}

PanelLoop::~PanelLoop()
{
    stop();
    if (thread_.joinable()) thread_.join();
}

void PanelLoop::stop()
{
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, so that waiters testing it in their predicates cannot miss the
        // wake-up.
        stop_ = true;
    }
    // Wakes the loop and every reader waiting in `frames_after`.
    tasks_cv_.notify_all();
    frames_cv_.notify_all();
}

bool PanelLoop::stopping() const
{
    std::lock_guard lock(mutex_);
    return stop_;
}

bool PanelLoop::post(std::function<void(State&)> task)
{
    {
        std::lock_guard lock(mutex_);
        if (stop_ || tasks_.size() >= kMaxQueuedTasks) return false;
        // A posted task has no `claimed` flag, so the loop always runs it, and nobody waits for
        // it.
        tasks_.push_back({++last_task_, std::move(task), nullptr});
    }
    tasks_cv_.notify_all();
    return true;
}

bool PanelLoop::wait_for(std::future<json>& answer, std::chrono::steady_clock::time_point deadline)
{
    // In slices, to notice the loop stopping.
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        // Waits at most 100 ms at a time. For example, a deadline 250 ms away is waited for in
        // slices of 100, 100 and 50 ms, with a stop check between them.
        auto slice =
            std::min<std::chrono::steady_clock::duration>(deadline - now, std::chrono::milliseconds(100));
        if (answer.wait_for(slice) == std::future_status::ready) return true;
        if (stopping()) return false;
    }
}

json PanelLoop::call(std::function<json(State&)> task)
{
    return call(std::move(task),
                std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(call_timeout_));
}

json PanelLoop::call(std::function<json(State&)> task, std::chrono::steady_clock::time_point deadline)
{
    auto promise = std::make_shared<std::promise<json>>();
    auto result = promise->get_future();
    // Shared by the task entry and this caller: whichever exchanges it to true first decides
    // whether the task runs or is given up.
    auto claimed = std::make_shared<std::atomic<bool>>(false);
    uint64_t id;
    {
        std::lock_guard lock(mutex_);
        if (stop_) throw PanelBusy("the server is stopping");
        if (tasks_.size() >= kMaxQueuedTasks)
            throw PanelBusy("the panel is busy (" + std::to_string(kMaxQueuedTasks) +
                            " requests wait for it)");
        id = ++last_task_;
        tasks_.push_back({id,
                          [promise, task = std::move(task)](State& s) {
                              try {
                                  // An exception from the task goes to the caller through the
                                  // promise rather than out into the loop.
                                  promise->set_value(task(s));
                              } catch (...) {
                                  promise->set_exception(std::current_exception());
                              }
                          },
                          claimed});
    }
    tasks_cv_.notify_all();
    if (!wait_for(result, deadline)) {
        // Given up: a task the loop has not started goes, with what it holds
        // (a request's body), rather than running for nobody later. One it
        // has started runs to its end.
        if (!claimed->exchange(true)) {
            std::lock_guard lock(mutex_);
            auto it = std::find_if(tasks_.begin(), tasks_.end(), [&](const Task& t) { return t.id == id; });
            if (it != tasks_.end()) tasks_.erase(it);
        }
        if (stopping()) throw PanelBusy("the server is stopping");
        throw PanelBusy("the panel did not answer in time");
    }
    return result.get();
}

void PanelLoop::publish(Kept frame, uint64_t& seq_out)
{
    {
        std::lock_guard lock(mutex_);
        // Under the same lock that readers use, so a frame's sequence number and its place in the
        // deque change together.
        seq_out = frame.seq = ++seq_;
        frames_.push_back(std::move(frame));
        // The 65th frame pushes the oldest one out.
        if (frames_.size() > kKeptFrames) frames_.pop_front();
    }
    frames_cv_.notify_all();
}

void PanelLoop::run(LoopOptions options, std::promise<void> loaded)
{
    State& s = *state_;
    try {
        if (!options.replay.empty()) {
            s.replay = std::make_unique<TapeReplay>(options.replay, options.gauges);
        } else {
            PanelConfig config = load_panel_config(options.panel);
            if (!options.tape.empty()) s.tape = std::make_unique<TapeWriter>(options.tape, config);
            s.session = std::make_unique<Session>(std::move(config), options.gauges,
                                                  dynamics::make_dynamics(options.dynamics, s.dynamics_note),
                                                  s.tape.get());
            if (options.engine_running) s.aircraft().preset_running();
            if (options.demo) s.aircraft().start_demo_flight();
            if (!options.scenario.empty()) s.session->play(load_scenario(options.scenario));
        }
        s.paused = options.paused;
        if (s.replay && options.paused) {
            bool reloaded = false;
            // A paused replay starts stopped, set through its own command.
            s.replay->command({{"play", false}}, reloaded);
        }
        s.frame();  // draws everything once; clients start from key frames
    } catch (...) {
        loaded.set_exception(std::current_exception());
        return;
    }
    // The constructor returns only now, after the first frame has been drawn.
    loaded.set_value();

    using clock = std::chrono::steady_clock;
    const auto period =
        std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(Session::kTick));
    auto next = clock::now() + period;
    const auto step_slice = std::chrono::duration_cast<clock::duration>(step_slice_);
    for (;;) {
        std::deque<Task> tasks;
        {
            std::unique_lock lock(mutex_);
            // With a step under way the loop does not wait at all; otherwise it sleeps until the
            // next update is due, waking early for a task or a stop.
            tasks_cv_.wait_until(lock, s.steps_left > 0 ? clock::now() : next,
                                 [&] { return stop_ || !tasks_.empty(); });
            if (stop_) break;
            // Takes every queued task at once and runs them outside the lock, so callers can queue
            // more meanwhile.
            tasks.swap(tasks_);
        }
        for (Task& task : tasks)
            if (!task.claimed || !task.claimed->exchange(true)) task.run(s);
        s.mouse_order.drain_late();
        if (s.tape) s.tape->idle();
        auto now = clock::now();
        if (s.steps_left > 0) {
            s.run_step(step_slice);
            // After a step, the regular updates resume one full period later.
            next = clock::now() + period;
        } else if (now >= next) {
            s.tick();
            // Advancing `next` by the period, rather than from `now`, keeps the average update
            // rate steady.
            next += period;
            // Far behind (a stalled machine): start afresh rather than race.
            if (now - next > 10 * period) next = now + period;
        }
        try {
            PanelLoop::Kept f = s.frame();
            if (!f.text.empty()) {
                uint64_t seq = 0;
                publish(std::move(f), seq);
            }
        } catch (const std::exception& e) {
            // A frame that fails to draw is logged and skipped; the loop keeps running.
            std::fprintf(stderr, "gaugehost serve: drawing failed: %s\n", e.what());
        }
    }
    // The recording is stopped before its tape is destroyed, and the folder is then removed with
    // the page's tape in it, so `recorded_tape()`'s path does not outlive the loop.
    if (!s.recordings.empty()) {
        if (s.page_recording) s.session->stop_recording();
        s.tape.reset();
        std::error_code ignored;
        std::filesystem::remove_all(s.recordings, ignored);
    }
    if (s.tape) {
        try {
            // A tape given to serve (`options.tape`) is finished here; a failure is logged,
            // because a destructor path must not throw.
            s.tape->finish();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "gaugehost serve: %s\n", e.what());
        }
    }
}

std::string PanelLoop::recorded_tape()
{
    return call([](State& s) { return json(s.recorded_tape); }).get<std::string>();
}

json PanelLoop::layout()
{
    return call([](State& s) { return layout_view(s.panel()); });
}

json PanelLoop::hover(double x, double y)
{
    return call([x, y](State& s) {
        // A tape plays what the gauges did then: no tooltip callback runs
        // in between.
        if (s.replay) return json::object();
        return hover_view(s.panel(), x, y);
    });
}

json PanelLoop::areas()
{
    return call([](State& s) { return areas_view(s.panel()); });
}

json PanelLoop::state()
{
    return call([](State& s) { return s.state(); });
}

json PanelLoop::command(const json& c)
{
    // One deadline covers both the command itself and the wait for the end of its step.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(call_timeout_);
    auto done = std::make_shared<std::promise<json>>();
    auto finished = done->get_future();
    json answer = call([c, done](State& s) { return s.command(c, done); }, deadline);
    // Only a command that started a step carries "stepping"; every other command is answered at
    // once.
    if (!answer.contains("stepping")) return answer;
    // A step: its answer once its last update has run, or, for one longer
    // than a request may wait, the answer that it goes on.
    if (wait_for(finished, deadline)) return finished.get();
    return answer;
}

bool PanelLoop::mouse(const std::string& action, double x, double y, uint64_t id, const std::string& client)
{
    if (client.size() > kMaxClientKey)
        throw std::invalid_argument("a mouse client key is at most " + std::to_string(kMaxClientKey) +
                                    " bytes");
    return post([action, x, y, id, client](State& s) {
        // Without a client key, the action is handled as it comes and acknowledged under the empty
        // key.
        if (client.empty()) {
            s.mouse(action, x, y);
            s.acknowledge(client, id);
        } else {
            // With a client key, the action goes into that page's queue, where it is handled in
            // the order of its ids.
            s.mouse_order.add(client, id, {action, x, y, std::chrono::steady_clock::now()});
        }
    });
}

std::string PanelLoop::key_frame(uint64_t& seq)
{
    // The task hands the sequence number back rather than writing to `seq`:
    // a caller that gave up waiting may be gone by the time it runs.
    json answer = call([this](State& s) {
        std::string f = s.key_frame();
        // Still on the loop thread: no frame is published meanwhile.
        std::lock_guard lock(mutex_);
        // `seq_` is read under the lock; since it changes only on this thread, it matches the key
        // frame just drawn.
        return json{{"seq", seq_}, {"frame", std::move(f)}};
    });
    seq = answer["seq"].get<uint64_t>();
    return answer["frame"].get<std::string>();
}

bool PanelLoop::frames_after(uint64_t& seq, std::vector<std::string>& out, int timeout_ms)
{
    std::unique_lock lock(mutex_);
    frames_cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return stop_ || seq_ > seq; });
    // A timeout or a stop with nothing newer returns true and leaves `out` empty.
    if (seq_ <= seq) return true;
    // The next frame, `seq + 1`, has been dropped. For example, with `seq` 10 and frames 20 to 83
    // kept, this returns false.
    if (frames_.empty() || frames_.front().seq > seq + 1) return false;
    for (const Kept& k : frames_) {
        if (k.seq <= seq) continue;
        out.push_back(k.text);
        seq = k.seq;
    }
    return true;
}

std::string PanelLoop::catch_up(uint64_t& seq)
{
    const uint64_t from = seq;
    json answer = call([this, from](State& s) {
        // On the loop thread: nothing is published meanwhile (the kept
        // frames stay as they are), and the pictures are the newest frame's.
        std::vector<const Kept*> missed;
        uint64_t newest = 0;
        {
            std::lock_guard lock(mutex_);
            newest = seq_;
            // The same gap test as in `frames_after`: missed frames are used only when every frame
            // after `from` is still kept.
            if (!frames_.empty() && frames_.front().seq <= from + 1)
                for (const Kept& k : frames_)
                    if (k.seq > from) missed.push_back(&k);
        }
        // Newer frames exist but some have been dropped, so a key frame replaces them.
        if (newest > from && missed.empty()) return json{{"seq", newest}, {"frame", s.key_frame()}};
        // Nothing newer: an empty frame, and `seq` stays where it was.
        return json{{"seq", newest}, {"frame", missed.empty() ? std::string() : s.catch_up_frame(missed)}};
    });
    seq = answer["seq"].get<uint64_t>();
    return answer["frame"].get<std::string>();
}

}  // namespace gaugehost::web
