/*
 * Starts the relay in a forked child that first moves into a new network namespace, then talks to
 * it over two pipes. send writes command lines to the relay's standard input. next rebuilds the
 * frames the relay writes to its standard output: a kind byte, a little-endian length, then the
 * payload. Once its pipes are in place, the child's failures reach the host as exit frames on the
 * same pipe, so next reports them like any other end. end and reap share ended_ and pid_: after an
 * exit frame, a failed write or end of file, the relay is killed and waited for once.
 */
#include "sandboxed_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <stdexcept>

#include "host/base/write_all.h"

namespace gaugehost::dynamics {

namespace {

// Opens without O_CREAT, so only an existing file such as those under /proc is written; a failed
// open or write returns false.
bool write_file(const char* path, const char* text)
{
    int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = write_all(fd, text, strlen(text));
    close(fd);
    return ok;
}

// An exit frame written by the child between fork and exec, with only
// async-signal-safe calls: the reason and the errno as decimal digits.
void child_fails(int fd, const char* why, int error)
{
    // The message stays well inside 256 bytes: at most 200 bytes of the reason, 8 of the suffix,
    // 11 digits and the closing parenthesis, 220 in all.
    char message[256];
    size_t n = 0;
    for (const char* p = why; *p && n < 200; ++p) message[n++] = *p;
    const char* suffix = " (error ";
    for (const char* p = suffix; *p; ++p) message[n++] = *p;
    char digits[12];
    int d = 0;
    // Digits come out lowest first and are reversed as they are copied: an error of 13 gives "
    // (error 13)".
    unsigned value = unsigned(error);
    do {
        digits[d++] = char('0' + value % 10);
        value /= 10;
    } while (value && d < 11);
    while (d) message[n++] = digits[--d];
    message[n++] = ')';
    // n is at most 220, so the two high bytes of the little-endian length are zero.
    char head[5] = {FRAME_EXIT, char(n & 0xFF), char((n >> 8) & 0xFF), 0, 0};
    write_all(fd, head, 5);
    write_all(fd, message, n);
    _exit(127);
}

}  // namespace

SandboxedProcess::SandboxedProcess(const std::string& relay, int command_port, int output_port,
                                   const std::string& program, const std::vector<std::string>& arguments)
{
    // A relay that dies must not take the host with it on the next write.
    std::signal(SIGPIPE, SIG_IGN);

    // Everything the child needs is made before the fork: after it, only
    // async-signal-safe calls.
    std::vector<std::string> words = {
        relay, "--command-port", std::to_string(command_port), "--output-port", std::to_string(output_port),
        "--",  program};
    // argv's pointers refer into `words`, so `words` must not change after this.
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    // Maps root inside the new user namespace to the calling user, one id wide: a uid of 1000
    // gives "0 1000 1".
    const std::string uid_map = "0 " + std::to_string(getuid()) + " 1";
    const std::string gid_map = "0 " + std::to_string(getgid()) + " 1";
    // Taken before the fork so the child can tell whether its parent died before prctl took hold.
    const pid_t parent = getpid();

    int in[2], out[2];
    // O_CLOEXEC keeps these pipe ends out of the relay; dup2 below gives the copies it makes as
    // standard input and output no such flag, so only those survive execv.
    if (pipe2(in, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make a pipe for the flight dynamics process");
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]), close(in[1]);
        throw std::runtime_error("cannot make a pipe for the flight dynamics process");
    }
    pid_ = fork();
    if (pid_ < 0) {
        close(in[0]), close(in[1]), close(out[0]), close(out[1]);
        throw std::runtime_error("cannot start the flight dynamics process");
    }
    if (pid_ == 0) {
        // The relay goes when the host goes, however the host ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // A different parent means the host is already gone, and the signal would never come.
        if (getppid() != parent) _exit(127);
        if (dup2(in[0], STDIN_FILENO) < 0 || dup2(out[1], STDOUT_FILENO) < 0) _exit(127);
        // A network of its own: as root directly, else inside a user
        // namespace that maps the user to its root.
        if (unshare(CLONE_NEWNET) != 0) {
            // The message reports this first attempt's errno, not the second's.
            const int first = errno;
            if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
                child_fails(STDOUT_FILENO,
                            "cannot give JSBSim a private network (network and user namespaces are not "
                            "allowed here), and it is not started: its ports would be reachable from other "
                            "machines",
                            first);
            // An unprivileged process must write "deny" to setgroups before it may write gid_map.
            // The maps make the relay root inside its namespace, with the rights it needs there to
            // bring up loopback.
            if (!write_file("/proc/self/setgroups", "deny") ||
                !write_file("/proc/self/uid_map", uid_map.c_str()) ||
                !write_file("/proc/self/gid_map", gid_map.c_str()))
                child_fails(STDOUT_FILENO, "cannot map the user into JSBSim's private namespace", errno);
        }
        // execv uses the relay's path as given, with no PATH search.
        execv(argv[0], argv.data());
        child_fails(STDOUT_FILENO, "cannot run the flight dynamics relay", errno);
    }
    // The parent keeps only the write end of the relay's input and the read end of its output, so
    // each side sees end of file once the other closes.
    close(in[0]);
    close(out[1]);
    to_relay_ = in[1];
    from_relay_ = out[0];
}

SandboxedProcess::~SandboxedProcess()
{
    // Closing the relay's input lets it end on its own; reap then kills it and waits regardless.
    if (to_relay_ >= 0) close(to_relay_);
    if (from_relay_ >= 0) close(from_relay_);
    reap();
}

void SandboxedProcess::reap()
{
    // Already reaped, or never started: there is nothing to kill.
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status = 0;
    // Only an interrupted wait is retried; after any other error pid_ is cleared all the same.
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

void SandboxedProcess::end()
{
    // The relay has said its last (or cannot be written to): it goes now,
    // rather than staying a zombie until the host ends.
    ended_ = true;
    reap();
}

void SandboxedProcess::send(const std::string& line)
{
    // Each command line ends with CR LF.
    std::string text = line + "\r\n";
    // Lines to an ended relay are dropped. A failed write ends the relay, and the next call to
    // next reports it.
    if (ended_ || !write_all(to_relay_, text.data(), text.size())) end();
}

RelayFrame SandboxedProcess::next(double timeout_seconds)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration<double>(timeout_seconds);
    for (;;) {
        // Five bytes hold the header: the kind, then the length, low byte first. "D" 08 00 00 00
        // announces an eight-byte datagram.
        if (buffer_.size() >= 5) {
            const uint32_t length = uint32_t(uint8_t(buffer_[1])) | uint32_t(uint8_t(buffer_[2])) << 8 |
                                    uint32_t(uint8_t(buffer_[3])) << 16 | uint32_t(uint8_t(buffer_[4])) << 24;
            const char kind = buffer_[0];
            // An unknown kind or oversized length means the stream can no longer be split into
            // frames, so the relay is ended.
            if (length > kMaxFrame || (kind != FRAME_REPLY && kind != FRAME_DATA && kind != FRAME_EXIT)) {
                end();
                return {FRAME_EXIT, "the flight dynamics relay sent garbage"};
            }
            // A partial frame stays in buffer_ until more bytes arrive.
            if (buffer_.size() >= 5 + size_t(length)) {
                RelayFrame frame{FrameKind(kind), buffer_.substr(5, length)};
                buffer_.erase(0, 5 + size_t(length));
                // An exit frame is handed to the caller and also ends the relay, so later calls
                // get the ended message.
                if (frame.kind == FRAME_EXIT) end();
                return frame;
            }
        }
        // Checked only after the buffer, so complete frames that arrived before end of file are
        // still handed out first.
        if (ended_) return {FRAME_EXIT, "the flight dynamics process has ended"};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return {FRAME_EXIT, "the flight dynamics process stopped answering"};
        pollfd p{from_relay_, POLLIN, 0};
        int ready = poll(&p, 1, int(left));
        if (ready < 0 && errno == EINTR) continue;
        // On a timeout the loop goes round again, and the deadline check above returns the
        // stopped-answering frame.
        if (ready <= 0) continue;
        char chunk[65536];
        ssize_t n = read(from_relay_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        // End of file or a read error ends the relay. The loop then returns whatever complete
        // frames are buffered, then the ended frame.
        if (n <= 0) {
            end();
            continue;
        }
        buffer_.append(chunk, size_t(n));
    }
}

}  // namespace gaugehost::dynamics
