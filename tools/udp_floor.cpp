// tazu-udp-floor: the physical floor under tazu-bots' comparison. The same
// fan-out as the bare relay and the server (every report of every client
// relayed to every other client, relays of the server's size) over plain UDP
// with no reliability layer: one relay thread drains its socket with
// recvmmsg, appends each report's relay to a per-receiver buffer, and at the
// end of each pass sends one datagram per receiver (more only when a buffer
// outgrows a datagram) with sendmmsg, then sleeps the game server's 5 ms.
// The clients run in this process too, on other threads (one blocking
// receive thread each, like a RakNet client's); the figures are the relay
// thread's own CPU time over the measured window, so the clients do not
// count.
//
//   tazu-udp-floor [--bots N] [--rate HZ] [--settle S] [--duration S]
//                  [--threads N] [--json]
// (defaults 100, 30, 3, 10, 4). Nothing leaves the loopback interface. Exit
// status 0 when every client received relays from every other, 1 otherwise,
// 2 for a usage error.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bots/load_stats.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int MAX_BOTS = 200;
constexpr int LOOP_PAUSE_MS = 5;
// The aim report's relay: identifier and slot, then 40 + 24 bytes of
// records. Here: slot, sequence number and send time, then padding.
constexpr size_t RELAY_BYTES = 66;
// A report carries 3 more bytes (the acknowledged-change number less the
// slot the relay adds).
constexpr size_t REPORT_BYTES = RELAY_BYTES + 3;
// What fits a datagram on the game's link (RakNet's MTU less its headers).
constexpr size_t DATAGRAM_BYTES = 1400;
constexpr int BATCH = 64;

struct Options {
    int bots = 100;
    double rateHz = 30;
    double settleSeconds = 3;
    double durationSeconds = 10;
    int threads = 4;
    bool json = false;
};

uint64_t NowUs(Clock::time_point epoch)
{
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - epoch).count());
}

double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void Put32(uint8_t* p, uint32_t v)
{
    std::memcpy(p, &v, 4);
}
void Put64(uint8_t* p, uint64_t v)
{
    std::memcpy(p, &v, 8);
}
uint32_t Get32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
uint64_t Get64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

int LoopbackSocket(sockaddr_in& bound)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const int big = 4 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Shared between the relay thread and the main thread.
struct RelayFigures {
    std::atomic<bool> stop{false};
    std::atomic<bool> measuring{false};
    // Written by the relay thread at the window's edges.
    std::atomic<double> cpuAtOpen{-1}, cpuAtClose{-1};
    std::atomic<uint64_t> datagramsSent{0}, sendCalls{0}, recvCalls{0};
    uint64_t datagramsAtOpen = 0, sendCallsAtOpen = 0, recvCallsAtOpen = 0;
    uint64_t datagramsAtClose = 0, sendCallsAtClose = 0, recvCallsAtClose = 0;
};

void RunRelay(int fd, int bots, RelayFigures& figures)
{
    std::vector<sockaddr_in> clients(static_cast<size_t>(bots));
    std::vector<bool> known(static_cast<size_t>(bots), false);
    std::vector<std::vector<uint8_t>> pending(static_cast<size_t>(bots));
    for (auto& p : pending)
        p.reserve(DATAGRAM_BYTES);

    // Datagrams ready to go this pass: their bytes, address and count.
    std::vector<std::vector<uint8_t>> outBytes;
    std::vector<int> outTo;
    size_t outCount = 0;
    auto flush = [&](int receiver) {
        if (outCount == outBytes.size()) {
            outBytes.emplace_back();
            outBytes.back().reserve(DATAGRAM_BYTES);
            outTo.push_back(0);
        }
        outBytes[outCount].swap(pending[size_t(receiver)]);
        pending[size_t(receiver)].clear();
        outTo[outCount] = receiver;
        ++outCount;
    };

    uint8_t inBuffers[BATCH][DATAGRAM_BYTES];
    iovec inVectors[BATCH];
    sockaddr_in inFrom[BATCH];
    mmsghdr inMessages[BATCH];
    std::vector<mmsghdr> outMessages;
    std::vector<iovec> outVectors;
    bool wasMeasuring = false;

    while (!figures.stop.load()) {
        const bool measuring = figures.measuring.load();
        if (measuring != wasMeasuring) {
            // The window's edges, seen by this thread: its CPU and counters.
            if (measuring) {
                figures.cpuAtOpen = ThreadCpuSeconds();
                figures.datagramsAtOpen = figures.datagramsSent.load();
                figures.sendCallsAtOpen = figures.sendCalls.load();
                figures.recvCallsAtOpen = figures.recvCalls.load();
            } else {
                figures.datagramsAtClose = figures.datagramsSent.load();
                figures.sendCallsAtClose = figures.sendCalls.load();
                figures.recvCallsAtClose = figures.recvCalls.load();
                figures.cpuAtClose = ThreadCpuSeconds();
            }
            wasMeasuring = measuring;
        }
        for (;;) {
            for (int i = 0; i < BATCH; ++i) {
                inVectors[i] = {inBuffers[i], DATAGRAM_BYTES};
                inMessages[i].msg_hdr = {};
                inMessages[i].msg_hdr.msg_iov = &inVectors[i];
                inMessages[i].msg_hdr.msg_iovlen = 1;
                inMessages[i].msg_hdr.msg_name = &inFrom[i];
                inMessages[i].msg_hdr.msg_namelen = sizeof inFrom[i];
            }
            const int got = recvmmsg(fd, inMessages, BATCH, MSG_DONTWAIT, nullptr);
            figures.recvCalls.fetch_add(1, std::memory_order_relaxed);
            if (got <= 0)
                break;
            for (int i = 0; i < got; ++i) {
                if (inMessages[i].msg_len != REPORT_BYTES)
                    continue;
                const uint8_t* report = inBuffers[i];
                const int sender = report[0];
                if (sender >= bots)
                    continue;
                clients[size_t(sender)] = inFrom[i];
                known[size_t(sender)] = true;
                // The relay: the report less its acknowledged-change number.
                for (int r = 0; r < bots; ++r) {
                    if (r == sender || !known[size_t(r)])
                        continue;
                    std::vector<uint8_t>& buffer = pending[size_t(r)];
                    if (buffer.size() + RELAY_BYTES > DATAGRAM_BYTES)
                        flush(r);
                    buffer.push_back(uint8_t(sender));
                    buffer.insert(buffer.end(), report + 4, report + 4 + (RELAY_BYTES - 1));
                }
            }
            if (got < BATCH)
                break;
        }
        for (int r = 0; r < bots; ++r) {
            if (!pending[size_t(r)].empty())
                flush(r);
        }
        outMessages.resize(outCount);
        outVectors.resize(outCount);
        for (size_t i = 0; i < outCount; ++i) {
            outVectors[i] = {outBytes[i].data(), outBytes[i].size()};
            outMessages[i] = {};
            outMessages[i].msg_hdr.msg_iov = &outVectors[i];
            outMessages[i].msg_hdr.msg_iovlen = 1;
            outMessages[i].msg_hdr.msg_name = &clients[size_t(outTo[i])];
            outMessages[i].msg_hdr.msg_namelen = sizeof(sockaddr_in);
        }
        size_t sent = 0;
        while (sent < outCount) {
            const int n = sendmmsg(fd, outMessages.data() + sent, unsigned(std::min<size_t>(outCount - sent, BATCH)), 0);
            figures.sendCalls.fetch_add(1, std::memory_order_relaxed);
            if (n <= 0)
                break;  // a full socket buffer: what is left is dropped, as UDP would
            sent += size_t(n);
        }
        figures.datagramsSent.fetch_add(sent, std::memory_order_relaxed);
        for (size_t i = 0; i < outCount; ++i)
            outBytes[i].clear();
        outCount = 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(LOOP_PAUSE_MS));
    }
}

struct Client {
    int slot = 0;
    int fd = -1;
    uint32_t seq = 0;
    uint64_t nextSendUs = 0;
    // Written by the client's receive thread only.
    std::vector<uint32_t> lastSeq;  // per sender, 0 = none yet
    std::vector<bool> heard;        // per sender, in the window
    std::vector<uint32_t> latencyUs;
    uint64_t relays = 0, gaps = 0, late = 0;
};

// The senders: each client's report at the rate, spread over the period as
// the bots spread theirs.
void RunSenders(const std::vector<Client*>& clients, const Options& options, Clock::time_point epoch,
                const std::atomic<bool>& measuring, const std::atomic<bool>& stop, CLoadStats& stats)
{
    const uint64_t periodUs = uint64_t(1e6 / options.rateHz);
    uint8_t report[REPORT_BYTES] = {};
    while (!stop.load()) {
        const bool inWindow = measuring.load();
        for (Client* c : clients) {
            const uint64_t now = NowUs(epoch);
            if (now < c->nextSendUs)
                continue;
            c->nextSendUs = c->nextSendUs == 0 ? now + periodUs * uint64_t(c->slot) / uint64_t(options.bots)
                                               : c->nextSendUs + periodUs;
            report[0] = uint8_t(c->slot);
            Put32(report + 4, ++c->seq);
            Put64(report + 8, now);
            if (send(c->fd, report, sizeof report, 0) == ssize_t(sizeof report) && inWindow)
                ++stats.sent;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// One client's receiving, blocked in the kernel until a datagram comes, as
// a RakNet client's receive thread is (so the relay pays the same wake-ups
// on loopback): the relays' count, their latency from the send time they
// carry, and the sequence numbers skipped between two relays of one sender.
void RunReceiver(Client& c, const Options& options, Clock::time_point epoch, const std::atomic<bool>& measuring,
                 const std::atomic<bool>& stop)
{
    uint8_t buffer[DATAGRAM_BYTES + 64];
    while (!stop.load()) {
        pollfd wait{c.fd, POLLIN, 0};
        if (poll(&wait, 1, 50) <= 0)
            continue;
        const ssize_t got = recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got <= 0)
            continue;
        const bool inWindow = measuring.load();
        const uint64_t at = NowUs(epoch);
        for (size_t off = 0; off + RELAY_BYTES <= size_t(got); off += RELAY_BYTES) {
            const uint8_t* relay = buffer + off;
            const int sender = relay[0];
            if (sender >= options.bots)
                continue;
            const uint32_t seq = Get32(relay + 1);
            const uint64_t sentUs = Get64(relay + 5);
            uint32_t& last = c.lastSeq[size_t(sender)];
            if (inWindow) {
                ++c.relays;
                c.heard[size_t(sender)] = true;
                c.latencyUs.push_back(uint32_t(std::min<uint64_t>(at > sentUs ? at - sentUs : 0, UINT32_MAX)));
                if (last != 0 && seq > last + 1)
                    c.gaps += seq - last - 1;
                if (last != 0 && seq <= last)
                    ++c.late;
            }
            last = std::max(last, seq);
        }
    }
}

void Usage()
{
    std::fprintf(stderr,
                 "usage: tazu-udp-floor [--bots N] [--rate HZ] [--settle S] [--duration S] [--threads N] [--json]\n"
                 "  (defaults 100 clients, 30 Hz, 3 s settle, 10 s measured, 4 client threads)\n");
}

bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--json") {
            options.json = true;
            continue;
        }
        if (i + 1 >= argc)
            return false;
        char* end = nullptr;
        const double v = std::strtod(argv[++i], &end);
        if (!end || *end != '\0')
            return false;
        if (arg == "--bots" && v >= 2 && v <= MAX_BOTS)
            options.bots = int(v);
        else if (arg == "--rate" && v >= 1 && v <= 100)
            options.rateHz = v;
        else if (arg == "--settle" && v >= 0 && v <= 600)
            options.settleSeconds = v;
        else if (arg == "--duration" && v >= 1 && v <= 3600)
            options.durationSeconds = v;
        else if (arg == "--threads" && v >= 1 && v <= 64)
            options.threads = int(v);
        else
            return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        Usage();
        return 2;
    }
    sockaddr_in relayAddress{};
    const int relayFd = LoopbackSocket(relayAddress);
    if (relayFd < 0) {
        std::fprintf(stderr, "tazu-udp-floor: cannot open a loopback UDP socket\n");
        return 1;
    }
    std::vector<Client> clients(size_t(options.bots));
    for (int i = 0; i < options.bots; ++i) {
        Client& c = clients[size_t(i)];
        sockaddr_in own{};
        c.slot = i;
        c.fd = LoopbackSocket(own);
        c.lastSeq.assign(size_t(options.bots), 0);
        c.heard.assign(size_t(options.bots), false);
        if (c.fd < 0 || connect(c.fd, reinterpret_cast<const sockaddr*>(&relayAddress), sizeof relayAddress) != 0) {
            std::fprintf(stderr, "tazu-udp-floor: cannot open client socket %d\n", i);
            return 1;
        }
    }

    RelayFigures figures;
    std::thread relay(RunRelay, relayFd, options.bots, std::ref(figures));
    const Clock::time_point epoch = Clock::now();
    std::atomic<bool> measuring{false}, stop{false};
    const int threadCount = std::max(1, std::min(options.threads, options.bots));
    std::vector<std::vector<Client*>> shares(static_cast<size_t>(threadCount));
    for (int i = 0; i < options.bots; ++i)
        shares[size_t(i % threadCount)].push_back(&clients[size_t(i)]);
    std::vector<CLoadStats> stats(static_cast<size_t>(threadCount));
    std::vector<std::thread> workers;
    for (int t = 0; t < threadCount; ++t)
        workers.emplace_back(RunSenders, std::cref(shares[size_t(t)]), std::cref(options), epoch, std::cref(measuring),
                             std::cref(stop), std::ref(stats[size_t(t)]));
    for (Client& c : clients) {
        c.latencyUs.reserve(size_t(options.rateHz * options.durationSeconds * options.bots * 1.2));
        workers.emplace_back(RunReceiver, std::ref(c), std::cref(options), epoch, std::cref(measuring), std::cref(stop));
    }

    auto waitFor = [](double seconds) {
        std::this_thread::sleep_for(std::chrono::microseconds(int64_t(seconds * 1e6)));
    };
    waitFor(options.settleSeconds);
    const uint64_t openUs = NowUs(epoch);
    measuring = true;
    figures.measuring = true;
    waitFor(options.durationSeconds);
    figures.measuring = false;
    measuring = false;
    const double window = double(NowUs(epoch) - openUs) / 1e6;
    // Let the relay thread note the window's close before it stops.
    waitFor(0.05);
    stop = true;
    figures.stop = true;
    for (auto& w : workers)
        w.join();
    relay.join();

    CLoadStats all;
    for (const CLoadStats& s : stats)
        all.Merge(s);
    int deaf = 0;  // clients that heard nothing from some other client in the window
    for (const Client& c : clients) {
        all.relays += c.relays;
        all.gaps += c.gaps;
        all.late += c.late;
        for (uint32_t us : c.latencyUs)
            all.latency.Add(us);
        for (int s = 0; s < options.bots; ++s) {
            if (s != c.slot && !c.heard[size_t(s)]) {
                ++deaf;
                break;
            }
        }
        close(c.fd);
    }
    close(relayFd);
    const double cpu = figures.cpuAtClose.load() - figures.cpuAtOpen.load();
    const double cpuPercent = cpu / window * 100.0;
    const double relaysPerSecond = double(all.relays) / window;
    const double datagramsPerSecond = double(figures.datagramsAtClose - figures.datagramsAtOpen) / window;
    const double sendCallsPerSecond = double(figures.sendCallsAtClose - figures.sendCallsAtOpen) / window;
    const double recvCallsPerSecond = double(figures.recvCallsAtClose - figures.recvCallsAtOpen) / window;
    const double nsPerRelay = relaysPerSecond > 0 ? cpu / window * 1e9 / relaysPerSecond : 0.0;
    if (options.json) {
        std::printf("{\"target\":\"udp floor\",\"bots\":%d,\"rate_hz\":%g,\"window_s\":%.2f,\"sent_per_s\":%.0f,"
                    "\"relays_per_s\":%.0f,\"relay_ms\":{\"p50\":%.3f,\"p99\":%.3f,\"max\":%.3f},\"relay_gaps\":%llu,"
                    "\"relays_late\":%llu,\"disconnects\":0,\"cpu_percent\":%.1f,\"ns_per_relay\":%.0f,"
                    "\"datagrams_per_s\":%.0f,\"sendmmsg_per_s\":%.0f,\"recvmmsg_per_s\":%.0f,\"deaf_clients\":%d}\n",
                    options.bots, options.rateHz, window, double(all.sent) / window, relaysPerSecond,
                    all.latency.PercentileUs(0.5) / 1000.0, all.latency.PercentileUs(0.99) / 1000.0,
                    double(all.latency.MaxUs()) / 1000.0, (unsigned long long)all.gaps, (unsigned long long)all.late,
                    cpuPercent, nsPerRelay, datagramsPerSecond, sendCallsPerSecond, recvCallsPerSecond, deaf);
    } else {
        std::printf("udp floor: %d clients x %g Hz, measured %.1f s\n", options.bots, options.rateHz, window);
        std::printf("  sent           %.0f reports/s\n", double(all.sent) / window);
        std::printf("  relays         %.0f /s  (gaps %llu, late %llu)\n", relaysPerSecond,
                    (unsigned long long)all.gaps, (unsigned long long)all.late);
        std::printf("  relay latency  p50 %.2f ms  p99 %.2f ms  max %.2f ms\n", all.latency.PercentileUs(0.5) / 1000.0,
                    all.latency.PercentileUs(0.99) / 1000.0, double(all.latency.MaxUs()) / 1000.0);
        std::printf("  relay thread   CPU %.1f %% of one core, %.0f ns per relay\n", cpuPercent, nsPerRelay);
        std::printf("  datagrams      %.0f /s out (%.0f sendmmsg/s, %.0f recvmmsg/s)\n", datagramsPerSecond,
                    sendCallsPerSecond, recvCallsPerSecond);
        if (deaf > 0)
            std::printf("  %d clients missed relays of another client\n", deaf);
    }
    return deaf == 0 ? 0 : 1;
}
