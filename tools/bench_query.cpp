// Measurements of the query handler (built with -DTAZU_BENCHMARKS=ON):
//   - replies built and handed out per second, called directly;
//   - replies per second through a real server's game socket on loopback;
//   - how many queries a flood gets answered: from one source (held to its
//     burst and rate) and from forged random sources (held to the global
//     ceiling). Those two run on a manual clock, so their counters are
//     exact and independent of this machine's speed.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "core/config.h"
#include "core/server.h"
#include "net/network.h"
#include "net/query.h"
#include "platform/clock.h"

namespace {

constexpr uint32_t LOOPBACK = 0x0100007F;
constexpr uint32_t REMOTE = 0x0A02A8C0;  // 192.168.2.10

class CNullReply final : public IRawReply {
public:
    void Send(const uint8_t*, int length) override { m_ullBytes += static_cast<uint64_t>(length); }
    uint64_t m_ullBytes = 0;
};

std::shared_ptr<const QuerySnapshot> FullServer()
{
    auto snapshot = std::make_shared<QuerySnapshot>();
    snapshot->SetSettings(ServerConfig());
    for (int slot = 0; slot < QuerySnapshot::MAX_PLAYERS; ++slot) {
        char name[25];
        snprintf(name, sizeof name, "Player_%02d_with_long_nam", slot);
        snapshot->AddPlayer(slot, name);
    }
    return snapshot;
}

void Request(uint8_t (&out)[15], char opcode)
{
    const uint8_t base[15] = {'T', 'A', 'Z', 'U', 1, 2, 3, 4, 5, 6, 0, 7, 8, 9, 10};
    memcpy(out, base, sizeof out);
    out[10] = static_cast<uint8_t>(opcode);
}

int RequestLength(char opcode) { return opcode == 'p' ? 15 : 11; }

const char OPCODES[] = {'i', 'c', 'p'};
const char* const OPCODE_NAMES[] = {"info", "clients_100", "ping"};

// The handler called directly from a loopback source: no limiter, so this is
// the cost of reading the snapshot and building the reply.
void BM_HandlerDirect(benchmark::State& state)
{
    const char opcode = OPCODES[state.range(0)];
    state.SetLabel(OPCODE_NAMES[state.range(0)]);
    CQueryHandler handler(SystemClock(), QueryRateSettings());
    handler.Publish(FullServer());
    uint8_t request[15];
    Request(request, opcode);
    const RawDatagram datagram{request, RequestLength(opcode), LOOPBACK, 40000};
    CNullReply reply;
    for (auto _ : state)
        benchmark::DoNotOptimize(handler.OnRawDatagram(datagram, reply));
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(reply.m_ullBytes));
}
BENCHMARK(BM_HandlerDirect)->DenseRange(0, 2);

// The same from 4096 remote sources in turn, with a per-source limit too
// high to bite and no global one: adds the rate limiter's lookup and lock.
void BM_HandlerDirectThroughLimiter(benchmark::State& state)
{
    QueryRateSettings settings;
    settings.nBurst = QueryRateSettings::MAX_VALUE;
    settings.nRate = QueryRateSettings::MAX_VALUE;
    settings.nGlobalRate = 0;
    CQueryHandler handler(SystemClock(), settings);
    handler.Publish(FullServer());
    uint8_t request[15];
    Request(request, 'i');
    CNullReply reply;
    uint32_t i = 0;
    for (auto _ : state) {
        const RawDatagram datagram{request, 11, 0x0A | ((i++ & 4095u) << 8), 40000};
        benchmark::DoNotOptimize(handler.OnRawDatagram(datagram, reply));
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["throttled"] = static_cast<double>(handler.GetThrottledCount());
}
BENCHMARK(BM_HandlerDirectThroughLimiter);

// A simulated flood on a manual clock: `perSecond` queries a second for ten
// seconds, either all from one remote source or each from a new forged one.
// The counters are exact: answered in all, and answered per second.
void RunFlood(benchmark::State& state, bool spoofed)
{
    const int perSecond = static_cast<int>(state.range(0));
    constexpr int SECONDS = 10;
    const QueryRateSettings defaults;
    uint64_t answered = 0, sent = 0;
    for (auto _ : state) {
        CManualClock clock(1000);
        auto handler = std::make_unique<CQueryHandler>(clock, defaults);
        handler->Publish(FullServer());
        uint8_t request[15];
        Request(request, 'c');
        CNullReply reply;
        uint32_t source = 1;
        for (int ms = 0; ms < SECONDS * 1000; ++ms) {
            // Spread each second's queries evenly over its milliseconds.
            const int thisMs = perSecond * (ms + 1) / 1000 - perSecond * ms / 1000;
            for (int k = 0; k < thisMs; ++k) {
                const uint32_t address = spoofed ? (0x0A | ((source++ & 0xFFFFFFu) << 8)) : REMOTE;
                handler->OnRawDatagram(RawDatagram{request, 11, address, 40000}, reply);
                ++sent;
            }
            clock.Advance(1);
        }
        answered = handler->GetAnsweredCount();
        state.counters["answered"] = static_cast<double>(answered);
        state.counters["answered_per_s"] = static_cast<double>(answered) / SECONDS;
        state.counters["reply_bytes_per_s"] = static_cast<double>(reply.m_ullBytes) / SECONDS;
        state.counters["sent_per_s"] = perSecond;
    }
    state.SetLabel(spoofed ? "forged sources, limits: burst 16, 4/s, global 500/s"
                           : "one source, limits: burst 16, 4/s, global 500/s");
}
void BM_FloodOneSource(benchmark::State& state) { RunFlood(state, false); }
void BM_FloodForgedSources(benchmark::State& state) { RunFlood(state, true); }
BENCHMARK(BM_FloodOneSource)->Arg(1000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloodForgedSources)->Arg(1000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

// A real server (RakNet and its receive thread) on an ephemeral loopback
// port, in a scratch directory. Loopback is exempt from the limit.
class CLoopbackServer {
public:
    CLoopbackServer()
    {
        char dir[] = "/tmp/tazu-bench-XXXXXX";
        if (!mkdtemp(dir))
            return;
        m_dir = dir;
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_dir);
        m_pServer = std::make_unique<CServer>(m_clock);
        const char* argv[] = {"tazu-server", "-allow-server-runas-root", "-port", "0"};
        if (!m_pServer->Construct(4, argv) || !m_pServer->GetNetwork())
            m_pServer.reset();
    }
    ~CLoopbackServer()
    {
        m_pServer.reset();
        if (!m_dir.empty()) {
            std::filesystem::current_path(m_previous);
            std::error_code ignored;
            std::filesystem::remove_all(m_dir, ignored);
        }
    }
    uint16_t Port() const { return m_pServer ? m_pServer->GetNetwork()->GetBoundPort() : 0; }
    CQueryHandler* Query() const { return m_pServer ? m_pServer->GetQueryHandler() : nullptr; }

private:
    CManualClock m_clock;
    std::string m_dir;
    std::filesystem::path m_previous;
    std::unique_ptr<CServer> m_pServer;
};

// Keeps `window` queries in flight and counts the replies that come back.
void BM_LoopbackServer(benchmark::State& state)
{
    const char opcode = OPCODES[state.range(0)];
    const char* const names[] = {"info", "clients (100 players, 2513-byte replies)", "ping"};
    state.SetLabel(std::string(names[state.range(0)]) + ", 32 in flight");
    CLoopbackServer server;
    if (!server.Port() || !server.Query()) {
        state.SkipWithError("server did not start");
        return;
    }
    // A full player list, as if 100 players had joined.
    server.Query()->Publish(FullServer());
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(server.Port());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
    int size = 4 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);

    uint8_t request[15];
    Request(request, opcode);
    const int window = 32;
    uint8_t buffer[4096];
    uint64_t replies = 0, lost = 0;
    for (auto _ : state) {
        for (int i = 0; i < window; ++i)
            send(fd, request, static_cast<size_t>(RequestLength(opcode)), 0);
        for (int i = 0; i < window; ++i) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 200) <= 0) {
                lost += static_cast<uint64_t>(window - i);
                break;
            }
            if (recv(fd, buffer, sizeof buffer, 0) > 0)
                ++replies;
        }
    }
    close(fd);
    state.SetItemsProcessed(static_cast<int64_t>(replies));
    state.counters["lost"] = static_cast<double>(lost);
}
BENCHMARK(BM_LoopbackServer)->DenseRange(0, 2)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
