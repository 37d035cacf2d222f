// A flight dynamics program (JSBSim) run where no other machine can reach
// it: in a private network namespace of its own, behind a relay.
//
// The program's command port and output socket would listen on every
// interface. Here the host starts the relay (bin/fdm_relay) in a new
// network namespace (unprivileged users get a user namespace with it); the
// relay brings up that namespace's loopback, starts the program, connects
// to its command port and binds its output port there, and passes commands
// in from the host's pipe and replies and datagrams out to it. Nothing in
// the namespace is reachable from outside it, not even from this machine.
//
// The relay dies with the host (and the program with the relay), however
// the host ends.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "relay_frames.h"

namespace gaugehost::dynamics {

struct RelayFrame {
    FrameKind kind;
    std::string payload;
};

class SandboxedProcess {
public:
    // Starts `program` with `arguments` behind the relay. Throws
    // std::runtime_error when the namespace cannot be made.
    SandboxedProcess(const std::string& relay, int command_port, int output_port, const std::string& program,
                     const std::vector<std::string>& arguments);
    ~SandboxedProcess();
    SandboxedProcess(const SandboxedProcess&) = delete;
    SandboxedProcess& operator=(const SandboxedProcess&) = delete;

    // One command line to the program's command port.
    void send(const std::string& line);
    // The next frame, or an exit frame saying why none came within
    // `timeout_seconds`.
    RelayFrame next(double timeout_seconds);

    // The relay's process; -1 once it has ended and been reaped.
    pid_t pid() const { return pid_; }

private:
    void end();
    void reap();

    pid_t pid_ = -1;
    int to_relay_ = -1;
    int from_relay_ = -1;
    std::string buffer_;  // bytes read but not yet made into frames
    bool ended_ = false;
};

}  // namespace gaugehost::dynamics
