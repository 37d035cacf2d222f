// The panel flying in a server: a session (aircraft, host, panel) run at the
// host's update rate on a thread of its own, every gauge drawn by the gauge
// renderer, and what changed published as frames.
//
// Gauge modules are not thread-safe, so every call into them (updates,
// mouse, tooltips) happens on the loop's thread: the other threads post
// tasks to it and, where they need an answer, wait for it. The loop knows
// nothing of HTTP; its answers are JSON documents.
//
// Frames. A frame lists the parts of the panel that changed since the
// previous frame as opaque PNG patches in panel coordinates (the window's
// background colour under the gauges), the windows that opened or closed,
// new key events and pilot messages, and `acks`, for each page whose mouse
// actions were handled since the previous frame, the id of the latest one
// (the page measures the time from a click to the frame that shows it), and
// `state`: the entries of the state (state()) that changed, a few times a
// second and at once after a command, so that the page needs no polling. A
// key frame holds every open window whole and the whole state.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "host/base/limits.h"
#include "host/dynamics/dynamics_choice.h"
#include "mouse_order.h"

namespace gaugehost::web {

struct ReloadRequest;

// JSON text that no string can break: invalid UTF-8 comes out as U+FFFD
// rather than as an exception.
std::string dump(const nlohmann::json& j);

// The host's wall clock, milliseconds since 1970: each frame says when its
// update was drawn ("at"), and a page that knows this clock (/api/clock)
// shows how long the frame took to reach its screen.
double wall_clock_ms();

// The loop cannot take a request now (too many wait for it, it did not
// answer in time, or it is stopping): the server answers 503.
class PanelBusy : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct LoopOptions {
    std::string panel;     // panel configuration file
    std::string gauges;    // folder of the gauge modules
    std::string scenario;  // scenario file played from the start, or empty
    std::string tape;      // a flight tape recorded from the start, or empty
    std::string replay;    // a flight tape played instead of flying, or empty
    bool paused = false;   // host time stands still until "play"
    bool demo = false;     // start the demo flight at once
    bool engine_running = false;
    // How long a request waits for the loop before it gives up.
    double call_timeout = limits::kCallSeconds;
    // A page whose mouse has been still this long loses its queue (its
    // next action starts a new one).
    double mouse_idle_seconds = 60;
    // The longest a step of host time holds the loop at a time before
    // requests and frames get their turn.
    double step_slice_seconds = 0.02;
    // What flies the aircraft (serve's --fdm); the built-in model unless
    // asked. Started on the loop's thread, which owns the child process.
    dynamics::DynamicsChoice dynamics = dynamics::DynamicsChoice::of(dynamics::DynamicsChoice::builtin);
};

class PanelLoop {
public:
    // Starts the loop thread and loads the panel on it; throws what loading
    // throws (a bad panel, a missing module, a bad scenario).
    explicit PanelLoop(const LoopOptions& options);
    ~PanelLoop();
    PanelLoop(const PanelLoop&) = delete;
    PanelLoop& operator=(const PanelLoop&) = delete;

    void stop();
    bool stopping() const;

    // The views of panel_views.h, made on the loop's thread.
    nlohmann::json layout();
    nlohmann::json hover(double x, double y);
    nlohmann::json areas();
    nlohmann::json state();
    // A command of the side panel (panel_commands.h); throws
    // std::invalid_argument for a bad one. A step of host time runs on the
    // loop's thread a slice at a time, between other requests and frames,
    // so that the panel answers and stops at once during a long one: its
    // answer comes when its last update has run or, for one that takes
    // longer than a request may wait, at once with "stepping" (the state's
    // "stepping" then counts the updates left). One step at a time.
    nlohmann::json command(const nlohmann::json& command);

    // The flight tape the page recorded last ({"op": "record", "start":
    // true} ... {"stop": true}), a file of this run's own; empty when there
    // is none yet.
    std::string recorded_tape();

    // Mouse at a panel point: "down", "move" or "up". Queued, not waited
    // for; frames acknowledge `id` once handled. A page sends its actions
    // without waiting for each answer (a click's press and release must not
    // be a round trip apart: the battery switch repeats after 100 ms held),
    // so they may arrive out of order: the actions of one `client` (a key
    // the page picks) are handled in the order of their ids, counting from
    // 1; one that is missing is given up after kMouseGapSeconds. Without a
    // client key an action is handled as it comes. At most kMaxMouseClients
    // pages keep a queue (the one still the longest makes room for a new
    // one), and a key is at most kMaxClientKey bytes (longer throws
    // std::invalid_argument). Returns false, handling nothing, when
    // kMaxQueuedTasks tasks already wait for the loop.
    bool mouse(const std::string& action, double x, double y, uint64_t id, const std::string& client = {});
    static constexpr double kMouseGapSeconds = MouseOrder::kMouseGapSeconds;
    static constexpr size_t kMaxMouseClients = limits::kMaxMouseClients;
    static constexpr size_t kMaxClientKey = limits::kMaxClientKey;
    // Requests and mouse actions waiting for the loop at once; beyond them
    // a request gets PanelBusy and a mouse action is refused. A request
    // that gives up waiting takes its task out of the queue.
    static constexpr size_t kMaxQueuedTasks = limits::kMaxQueuedTasks;

    // A key frame (every open window whole) and the sequence number it
    // stands at; `seq` is left alone when the loop does not answer in time.
    std::string key_frame(uint64_t& seq);
    // Frames after `seq`, waiting up to `timeout_ms` for one. Returns false
    // when the frames after `seq` are no longer kept (the caller needs a key
    // frame).
    bool frames_after(uint64_t& seq, std::vector<std::string>& out, int timeout_ms);
    // One frame in place of every frame after `seq` (for a screen that fell
    // behind): their records merged and, for the parts they changed, the
    // pictures as they are now; `seq` moves to the newest. A key frame when
    // those frames are no longer kept. Throws PanelBusy like key_frame.
    std::string catch_up(uint64_t& seq);

    // Hot reload (hot_reload.h): a build's outcome into the running panel,
    // on the loop's thread. Answers {"modules": the panel's modules,
    // "reloaded": those put in anew}.
    nlohmann::json hot_reload(const ReloadRequest& request);

private:
    struct State;
    struct Task {
        uint64_t id;
        std::function<void(State&)> run;
        // Set by whichever comes first: the loop as it runs the task, or
        // the caller giving up (the task is then not run). None for tasks
        // nobody waits for.
        std::shared_ptr<std::atomic<bool>> claimed;
    };
    // Runs `task` on the loop's thread and waits for its answer, at most
    // until `deadline`; throws PanelBusy when the queue is full, the loop
    // does not answer in time or stops.
    nlohmann::json call(std::function<nlohmann::json(State&)> task);
    nlohmann::json call(std::function<nlohmann::json(State&)> task,
                        std::chrono::steady_clock::time_point deadline);
    // Waits for `answer` until `deadline` or the loop's stop.
    bool wait_for(std::future<nlohmann::json>& answer, std::chrono::steady_clock::time_point deadline);
    bool post(std::function<void(State&)> task);
    void run(LoopOptions options, std::promise<void> loaded);
    // A part of a window a frame drew anew, in panel pixels.
    struct Part {
        int window, x, y, width, height;
    };
    // A published frame: its text, and what a catch-up needs of it (its
    // records without the pictures, and the parts it drew).
    struct Kept {
        uint64_t seq;
        std::string text;
        nlohmann::json records;
        std::vector<Part> parts;
    };
    void publish(Kept frame, uint64_t& seq_out);

    std::chrono::duration<double> call_timeout_;
    std::chrono::duration<double> step_slice_;
    std::unique_ptr<State> state_;
    std::thread thread_;

    mutable std::mutex mutex_;
    std::condition_variable tasks_cv_;
    std::deque<Task> tasks_;
    uint64_t last_task_ = 0;
    bool stop_ = false;

    // Published frames, newest last.
    std::condition_variable frames_cv_;
    std::deque<Kept> frames_;
    uint64_t seq_ = 0;
};

}  // namespace gaugehost::web
