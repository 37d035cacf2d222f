// The mouse actions of each page, put back in the order the page sent them.
// A page sends its actions without waiting for each answer (a click's press
// and release must not be a round trip apart), so they may arrive out of
// order: the actions of one page (a key it picks) are handled in the order
// of their ids, counting from 1; one that is missing is given up after
// kMouseGapSeconds. Bounded: at most kMaxMouseClients pages keep a queue (the
// one still the longest makes room), a page that skips ids wholesale makes
// nobody wait, and a page still for a while is forgotten.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace gaugehost::web {

struct MouseAction {
    std::string action;  // "down", "move" or "up"
    double x, y;         // panel pixels
    std::chrono::steady_clock::time_point arrived;
};

class MouseOrder {
public:
    // Long enough for a press sent on a fresh connection of a busy machine
    // to come in after its release (a gap given up on loses the click);
    // short enough that a request really lost holds the mouse back briefly.
    static constexpr double kMouseGapSeconds = 1.0;
    static constexpr size_t kMaxWaitingActions = 256;

    using Handle = std::function<void(const std::string& client, uint64_t id, const MouseAction& action)>;
    MouseOrder(Handle handle, size_t max_clients) : handle_(std::move(handle)), max_clients_(max_clients) {}

    void set_idle_seconds(double seconds) { idle_ = std::chrono::duration<double>(seconds); }
    // An action of `client`: handled at once when it is next in line.
    void add(const std::string& client, uint64_t id, MouseAction action);
    // Gives up gaps waited for long enough; forgets pages gone still.
    void drain_late();
    size_t clients() const { return queues_.size(); }

private:
    struct Queue {
        uint64_t next = 1;
        std::map<uint64_t, MouseAction> waiting;
        std::chrono::steady_clock::time_point last;  // the latest action's arrival
    };
    void drain(const std::string& client, Queue& q, double patience);
    void forget_stillest();

    Handle handle_;
    size_t max_clients_;
    std::chrono::duration<double> idle_{60};
    // The keys are the pages' own choice: bounded by count and by idleness.
    std::map<std::string, Queue> queues_;
};

}  // namespace gaugehost::web
