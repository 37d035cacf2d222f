// The relay that runs a flight dynamics program in a private network: what
// passes through it, what cannot reach the program, and what happens when
// the program or the host goes away.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>

#include "host/dynamics/sandboxed_process.h"

using gaugehost::dynamics::FRAME_DATA;
using gaugehost::dynamics::FRAME_EXIT;
using gaugehost::dynamics::FRAME_REPLY;
using gaugehost::dynamics::RelayFrame;
using gaugehost::dynamics::SandboxedProcess;

namespace {

// Ports of the stand-in inside its namespace; the same numbers on this
// machine's own network must stay unreachable.
const int kCommandPort = 40000 + getpid() % 10000;
const int kOutputPort = kCommandPort + 1;

std::unique_ptr<SandboxedProcess> start()
{
    return std::make_unique<SandboxedProcess>(
        ORVANE_FDM_RELAY, kCommandPort, kOutputPort, ORVANE_FAKE_FDM,
        std::vector<std::string>{std::to_string(kCommandPort), std::to_string(kOutputPort)});
}

// The greeting shows the relay is connected to the program.
void greeted(SandboxedProcess& p)
{
    RelayFrame f = p.next(10);
    ASSERT_EQ(f.kind, FRAME_REPLY) << f.payload;
    EXPECT_EQ(f.payload, "Connected to fake server\n");
}

TEST(Sandbox, CommandsRepliesAndDatagramsPassThrough)
{
    auto p = start();
    greeted(*p);
    p->send("get something");
    RelayFrame f = p->next(2);
    EXPECT_EQ(f.kind, FRAME_REPLY);
    EXPECT_EQ(f.payload, "echo get something\n");
    p->send("iterate 3");
    EXPECT_EQ(p->next(2).kind, FRAME_REPLY);
    for (int i = 1; i <= 3; ++i) {
        f = p->next(2);
        ASSERT_EQ(f.kind, FRAME_DATA) << f.payload;
        EXPECT_EQ(f.payload.substr(0, 2), std::to_string(i) + ".");
    }
}

TEST(Sandbox, TheProgramsPortIsNotReachableFromThisMachine)
{
    auto p = start();
    greeted(*p);
    // The stand-in listens on every interface of its own network; here
    // nothing answers on that port.
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(kCommandPort));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_NE(connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(errno, ECONNREFUSED);
    close(s);
    // And it still answers through the relay.
    p->send("ping");
    EXPECT_EQ(p->next(2).payload, "echo ping\n");
}

TEST(Sandbox, AProgramThatEndsOrHangsIsNoticedWithItsReason)
{
    auto p = start();
    greeted(*p);
    const pid_t relay = p->pid();
    p->send("exit 7");
    RelayFrame f = p->next(2);
    ASSERT_EQ(f.kind, FRAME_EXIT);
    EXPECT_NE(f.payload.find("exited with status 7"), std::string::npos) << f.payload;
    EXPECT_NE(f.payload.find("leaving as asked"), std::string::npos) << f.payload;
    EXPECT_EQ(p->next(0.1).kind, FRAME_EXIT);  // and stays ended
    // The relay that said so is gone at once, not a zombie until the host
    // ends.
    EXPECT_EQ(p->pid(), -1);
    std::ifstream status("/proc/" + std::to_string(relay) + "/status");
    EXPECT_FALSE(status.is_open()) << "the relay " << relay << " is still there";

    auto hanging = start();
    greeted(*hanging);
    hanging->send("hang");
    f = hanging->next(0.3);
    EXPECT_EQ(f.kind, FRAME_EXIT);
    EXPECT_NE(f.payload.find("stopped answering"), std::string::npos) << f.payload;
}

bool alive(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("State:", 0) == 0) return line.find('Z') == std::string::npos;
    return false;  // no such process
}

TEST(Sandbox, NothingIsLeftBehindWhenTheHostDies)
{
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_t host = fork();
    ASSERT_GE(host, 0);
    if (host == 0) {
        // A host that starts the program and dies without cleaning up.
        auto p = start();
        RelayFrame f = p->next(10);
        pid_t pids[2] = {p->pid(), 0};
        std::ifstream children("/proc/" + std::to_string(p->pid()) + "/task/" + std::to_string(p->pid()) +
                               "/children");
        children >> pids[1];
        (void)!write(report[1], pids, sizeof pids);
        (void)f;
        _exit(0);
    }
    close(report[1]);
    pid_t pids[2] = {0, 0};
    ASSERT_EQ(read(report[0], pids, sizeof pids), ssize_t(sizeof pids));
    int status = 0;
    waitpid(host, &status, 0);
    ASSERT_GT(pids[0], 0);
    ASSERT_GT(pids[1], 0) << "the relay's program";
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while ((alive(pids[0]) || alive(pids[1])) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(alive(pids[0])) << "relay " << pids[0];
    EXPECT_FALSE(alive(pids[1])) << "program " << pids[1];
}

}  // namespace
