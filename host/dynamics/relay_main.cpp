// fdm_relay: runs inside the private network namespace the host made for a
// flight dynamics program (see sandboxed_process.h). It brings up the
// namespace's loopback, binds the program's output port, starts the
// program, connects to its command port, and then relays: command lines
// from its standard input to the port, replies and output datagrams as
// frames to its standard output. It ends, and takes the program with it,
// when the host closes its input or the program ends.
//
//   fdm_relay --command-port N --output-port M -- PROGRAM [ARGUMENT...]
#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/base/write_all.h"
#include "relay_frames.h"

using namespace gaugehost::dynamics;
using gaugehost::write_all;

namespace {

constexpr const char* kPrompt = "JSBSim> ";
constexpr double kConnectSeconds = 20;
constexpr size_t kKeptOutput = 2048;

void frame(FrameKind kind, const std::string& payload)
{
    const uint32_t n = uint32_t(std::min<size_t>(payload.size(), kMaxFrame));
    const char head[5] = {kind, char(n & 0xFF), char((n >> 8) & 0xFF), char((n >> 16) & 0xFF), char(n >> 24)};
    if (!write_all(STDOUT_FILENO, head, 5) || !write_all(STDOUT_FILENO, payload.data(), n)) _exit(1);
}

pid_t program = -1;
std::string program_output;  // the program's last words, for the exit message

[[noreturn]] void finish(const std::string& why)
{
    if (program > 0) kill(program, SIGKILL);
    std::string message = why;
    if (!program_output.empty()) message += "; its last output: " + program_output;
    frame(FRAME_EXIT, message);
    _exit(0);
}

void bring_up_loopback()
{
    int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) finish("cannot open a socket in the private network");
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    if (ioctl(s, SIOCGIFFLAGS, &request) != 0) finish("cannot read the private network's loopback");
    request.ifr_flags = short(request.ifr_flags | IFF_UP | IFF_RUNNING);
    if (ioctl(s, SIOCSIFFLAGS, &request) != 0) finish("cannot bring up the private network's loopback");
    close(s);
}

sockaddr_in loopback(int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

void keep_output(const char* data, size_t n)
{
    program_output.append(data, n);
    if (program_output.size() > kKeptOutput) program_output.erase(0, program_output.size() - kKeptOutput);
}

int program_out = -1;

// Whatever the program still has to say.
void drain_output()
{
    char chunk[4096];
    ssize_t n;
    while (program_out >= 0 && (n = read(program_out, chunk, sizeof chunk)) > 0)
        keep_output(chunk, size_t(n));
}

// Whether the program has ended (and why, then).
bool program_ended(std::string& why)
{
    int status = 0;
    pid_t r = waitpid(program, &status, WNOHANG);
    if (r != program) return false;
    program = -1;
    drain_output();
    if (WIFEXITED(status))
        why = "JSBSim exited with status " + std::to_string(WEXITSTATUS(status));
    else if (WIFSIGNALED(status))
        why = "JSBSim was killed by signal " + std::to_string(WTERMSIG(status));
    else
        why = "JSBSim ended";
    return true;
}

// The command port closed: most likely the program is ending. Say how it
// ended if it does so within a moment.
[[noreturn]] void port_closed()
{
    std::string why;
    for (int i = 0; i < 50; ++i) {
        if (program_ended(why)) finish(why);
        poll(nullptr, 0, 10);
    }
    finish("JSBSim's command port closed");
}

}  // namespace

int main(int argc, char** argv)
{
    int command_port = 0, output_port = 0;
    int i = 1;
    for (; i + 1 < argc && std::strcmp(argv[i], "--") != 0; i += 2) {
        if (std::strcmp(argv[i], "--command-port") == 0)
            command_port = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--output-port") == 0)
            output_port = std::atoi(argv[i + 1]);
    }
    if (i >= argc || std::strcmp(argv[i], "--") != 0 || i + 1 >= argc || command_port <= 0 ||
        command_port > 65535 || output_port <= 0 || output_port > 65535) {
        std::fprintf(stderr, "usage: fdm_relay --command-port N --output-port M -- PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    bring_up_loopback();

    // The output port is bound before the program starts, so that no
    // datagram is lost.
    int udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in out_address = loopback(output_port);
    if (udp < 0 || bind(udp, reinterpret_cast<sockaddr*>(&out_address), sizeof out_address) != 0)
        finish("cannot bind the output port in the private network");
    // Room for a long iteration's datagrams while the host reads the pipe.
    int buffer = 8 << 20;
    setsockopt(udp, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);

    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0) finish("cannot make a pipe for JSBSim's output");
    const pid_t relay = getpid();
    program = fork();
    if (program < 0) finish("cannot start JSBSim");
    if (program == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != relay) _exit(127);
        int null = open("/dev/null", O_RDONLY);
        if (null < 0 || dup2(null, STDIN_FILENO) < 0 || dup2(output[1], STDOUT_FILENO) < 0 ||
            dup2(output[1], STDERR_FILENO) < 0)
            _exit(127);
        execv(argv[i + 1], argv + i + 1);
        const char* message = "cannot run the JSBSim program\n";
        write_all(STDERR_FILENO, message, std::strlen(message));
        _exit(127);
    }
    close(output[1]);
    program_out = output[0];
    fcntl(program_out, F_SETFL, fcntl(program_out, F_GETFL) | O_NONBLOCK);

    // The command port opens once the program has read its aircraft.
    int tcp = -1;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::duration<double>(kConnectSeconds);
    for (;;) {
        std::string why;
        drain_output();
        if (program_ended(why)) finish(why + " before its command port opened");
        tcp = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in command_address = loopback(command_port);
        if (tcp >= 0 &&
            connect(tcp, reinterpret_cast<sockaddr*>(&command_address), sizeof command_address) == 0)
            break;
        if (tcp >= 0) close(tcp);
        tcp = -1;
        if (std::chrono::steady_clock::now() > give_up) finish("JSBSim's command port did not open");
        pollfd p{program_out, POLLIN, 0};
        poll(&p, 1, 50);
    }
    int on = 1;
    setsockopt(tcp, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);

    std::string replies;
    for (;;) {
        pollfd p[4] = {
            {STDIN_FILENO, POLLIN, 0}, {tcp, POLLIN, 0}, {udp, POLLIN, 0}, {program_out, POLLIN, 0}};
        int ready = poll(p, 4, 100);
        if (ready < 0 && errno != EINTR) finish("the relay cannot wait for its inputs");
        std::string why;
        if (program_ended(why)) finish(why);
        if (ready <= 0) continue;
        char chunk[65536];
        if (p[0].revents) {
            ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
            if (n <= 0) {
                kill(program, SIGKILL);
                return 0;  // the host has gone or let go
            }
            if (!write_all(tcp, chunk, size_t(n))) port_closed();
        }
        if (p[1].revents) {
            ssize_t n = recv(tcp, chunk, sizeof chunk, 0);
            if (n <= 0) port_closed();
            // Acknowledge at once: delayed acknowledgements would cost each
            // reply tens of milliseconds.
            setsockopt(tcp, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
            replies.append(chunk, size_t(n));
            size_t at;
            while ((at = replies.find(kPrompt)) != std::string::npos) {
                frame(FRAME_REPLY, replies.substr(0, at));
                replies.erase(0, at + std::strlen(kPrompt));
            }
            if (replies.size() > kMaxFrame) finish("JSBSim's reply has no end");
        }
        if (p[2].revents) {
            ssize_t n = recv(udp, chunk, sizeof chunk, 0);
            if (n > 0) frame(FRAME_DATA, std::string(chunk, size_t(n)));
        }
        if (p[3].revents) {
            ssize_t n = read(program_out, chunk, sizeof chunk);
            if (n > 0) keep_output(chunk, size_t(n));
        }
    }
}
