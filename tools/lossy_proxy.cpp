// tazu-lossy-proxy: a bad link on loopback, for load runs of tazu-bots. It
// listens on 127.0.0.1:LISTEN and forwards every datagram to 127.0.0.1:TARGET
// and back, each client over a socket of its own (so the server sees one
// source port per client, as through a router), dropping each datagram with
// the given probability and delaying it by a normally distributed time
// (reordering allowed, as on a real link). Both directions suffer alike. It
// runs for --seconds (default 600) or until SIGINT/SIGTERM.
//
//   tazu-lossy-proxy LISTEN TARGET --loss PERCENT --delay MS --jitter MS [--seconds S] [--seed N]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <queue>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
std::atomic<bool> g_stop{false};

void OnSignal(int)
{
    g_stop = true;
}

int OpenSocket(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

struct Pending {
    Clock::time_point due;
    int fd;
    sockaddr_in to;
    std::vector<uint8_t> bytes;
    bool operator<(const Pending& other) const { return due > other.due; }  // earliest first
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: tazu-lossy-proxy LISTEN TARGET --loss PERCENT --delay MS --jitter MS "
                             "[--seconds S] [--seed N]\n");
        return 2;
    }
    const int listenPort = std::atoi(argv[1]), targetPort = std::atoi(argv[2]);
    double loss = 0, delayMs = 0, jitterMs = 0, seconds = 600;
    unsigned seed = 1;
    for (int i = 3; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        const double v = std::atof(argv[i + 1]);
        if (arg == "--loss")
            loss = v / 100.0;
        else if (arg == "--delay")
            delayMs = v;
        else if (arg == "--jitter")
            jitterMs = v;
        else if (arg == "--seconds")
            seconds = v;
        else if (arg == "--seed")
            seed = unsigned(v);
        else
            return 2;
    }
    if (listenPort <= 0 || listenPort > 65535 || targetPort <= 0 || targetPort > 65535 || loss < 0 || loss > 1 ||
        delayMs < 0 || jitterMs < 0 || !(seconds > 0))
        return 2;
    signal(SIGINT, OnSignal);
    signal(SIGTERM, OnSignal);

    const int front = OpenSocket(uint16_t(listenPort));
    if (front < 0) {
        std::fprintf(stderr, "tazu-lossy-proxy: cannot bind 127.0.0.1:%d\n", listenPort);
        return 1;
    }
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    target.sin_port = htons(uint16_t(targetPort));

    std::mt19937 random(seed);
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    std::normal_distribution<double> delay(delayMs, jitterMs > 0 ? jitterMs : 1e-9);
    std::map<uint64_t, int> backByClient;            // client address and port -> its socket to the target
    std::map<int, sockaddr_in> clientByBack;
    std::priority_queue<Pending> queue;
    auto schedule = [&](int fd, const sockaddr_in& to, const uint8_t* data, ssize_t n) {
        if (chance(random) < loss)
            return;
        const double ms = std::max(0.0, delay(random));
        queue.push(Pending{Clock::now() + std::chrono::microseconds(int64_t(ms * 1000.0)), fd, to,
                           std::vector<uint8_t>(data, data + n)});
    };

    const Clock::time_point end = Clock::now() + std::chrono::microseconds(int64_t(seconds * 1e6));
    std::vector<pollfd> fds;
    uint8_t buffer[2048];
    while (!g_stop && Clock::now() < end) {
        const Clock::time_point now = Clock::now();
        while (!queue.empty() && queue.top().due <= now) {
            const Pending& p = queue.top();
            sendto(p.fd, p.bytes.data(), p.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&p.to), sizeof p.to);
            queue.pop();
        }
        fds.assign(1, pollfd{front, POLLIN, 0});
        for (const auto& [fd, client] : clientByBack)
            fds.push_back(pollfd{fd, POLLIN, 0});
        int waitMs = 1;
        if (queue.empty())
            waitMs = 10;
        if (poll(fds.data(), fds.size(), waitMs) <= 0)
            continue;
        for (const pollfd& p : fds) {
            if (!(p.revents & POLLIN))
                continue;
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t n = recvfrom(p.fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (n <= 0)
                continue;
            if (p.fd == front) {
                const uint64_t key = uint64_t(from.sin_addr.s_addr) << 16 | from.sin_port;
                auto it = backByClient.find(key);
                if (it == backByClient.end()) {
                    const int back = OpenSocket(0);
                    if (back < 0)
                        continue;
                    it = backByClient.emplace(key, back).first;
                    clientByBack[back] = from;
                }
                schedule(it->second, target, buffer, n);
            } else {
                schedule(front, clientByBack[p.fd], buffer, n);
            }
        }
    }
    for (const auto& [fd, client] : clientByBack)
        close(fd);
    close(front);
    return 0;
}
