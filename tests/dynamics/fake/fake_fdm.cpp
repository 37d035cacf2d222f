// A stand-in for a flight dynamics program, for the relay's tests: it
// listens on a command port on every interface (as JSBSim does), answers
// each line with a prompt, and on "iterate N" sends N datagrams "t,t" to
// the output port. "exit N" ends it with status N; "hang" stops answering.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 3) return 2;
    const int command_port = std::atoi(argv[1]), output_port = std::atoi(argv[2]);
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(uint16_t(command_port));
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(listener, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0 || listen(listener, 1) != 0) {
        std::perror("fake_fdm: bind");
        return 3;
    }
    std::printf("fake_fdm listening\n");
    std::fflush(stdout);
    int client = accept(listener, nullptr, nullptr);
    int udp = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in out{};
    out.sin_family = AF_INET;
    out.sin_port = htons(uint16_t(output_port));
    out.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    auto say = [&](const std::string& s) { (void)!write(client, s.data(), s.size()); };
    say("Connected to fake server\nJSBSim> ");
    double t = 0;
    std::string line;
    char c;
    while (read(client, &c, 1) == 1) {
        if (c == '\r') continue;
        if (c != '\n') {
            line += c;
            continue;
        }
        if (line.rfind("iterate ", 0) == 0) {
            say("Iterations performed\nJSBSim> ");
            for (int i = std::atoi(line.c_str() + 8); i > 0; --i) {
                t += 1;
                std::string d = std::to_string(t) + "," + std::to_string(t);
                sendto(udp, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&out), sizeof out);
            }
        } else if (line.rfind("exit ", 0) == 0) {
            std::printf("fake_fdm: leaving as asked\n");
            std::fflush(stdout);
            return std::atoi(line.c_str() + 5);
        } else if (line == "hang") {
            pause();
        } else {
            say("echo " + line + "\nJSBSim> ");
        }
        line.clear();
    }
    return 0;
}
