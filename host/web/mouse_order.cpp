#include "mouse_order.h"

#include <algorithm>
#include <cmath>

namespace gaugehost::web {

void MouseOrder::add(const std::string& client, uint64_t id, MouseAction a)
{
    auto it = queues_.find(client);
    if (it == queues_.end()) {
        if (queues_.size() >= max_clients_) forget_stillest();
        it = queues_.emplace(client, Queue{}).first;
    }
    Queue& q = it->second;
    q.last = a.arrived;
    if (id < q.next) return;  // given up on, or sent twice
    q.waiting.emplace(id, std::move(a));
    // A page that skips ids wholesale makes nobody wait.
    drain(client, q, q.waiting.size() > kMaxWaitingActions ? 0 : INFINITY);
}

// Handles the actions that are next in line, and those behind a gap that
// have waited `patience` seconds.
void MouseOrder::drain(const std::string& client, Queue& q, double patience)
{
    auto now = std::chrono::steady_clock::now();
    while (!q.waiting.empty()) {
        auto it = q.waiting.begin();
        bool give_up = now - it->second.arrived >= std::chrono::duration<double>(patience);
        if (it->first != q.next && !give_up) break;
        handle_(client, it->first, it->second);
        q.next = it->first + 1;
        q.waiting.erase(it);
    }
}

void MouseOrder::drain_late()
{
    auto now = std::chrono::steady_clock::now();
    for (auto it = queues_.begin(); it != queues_.end();) {
        if (!it->second.waiting.empty()) drain(it->first, it->second, kMouseGapSeconds);
        if (it->second.waiting.empty() && now - it->second.last > idle_)
            it = queues_.erase(it);
        else
            ++it;
    }
}

// Makes room for a new page: the one whose mouse has been still the longest
// goes, its waiting actions handled first.
void MouseOrder::forget_stillest()
{
    auto stillest = std::min_element(queues_.begin(), queues_.end(), [](const auto& a, const auto& b) {
        return a.second.last < b.second.last;
    });
    if (stillest == queues_.end()) return;
    drain(stillest->first, stillest->second, 0);
    queues_.erase(stillest);
}

}  // namespace gaugehost::web
