// tazu-soak: runs a server in-process on 127.0.0.1 and measures its resident
// memory across long runs of traffic that must leave nothing behind:
//   queries   N query datagrams, each answered by the raw-datagram hook
//   cycles    N clients that connect, join and leave
//   rejoins   N repeated connection-opened messages from one connected client
// Each phase warms up first, then prints the resident set before and after.
//
//   tazu-soak [--queries N] [--cycles N] [--rejoins N] [--parallel N]
// (defaults 20000, 10000, 10000, 20). A phase with N = 0 is skipped. It
// exits with 1 when a phase could not run (a client never got in, say),
// never because of the figures, which are for the reader.
//
//   tazu-soak --minutes M [--bots N] [--rate HZ] [--server PATH] [--perf-plugin PATH] [--keep]
// instead soaks a real server process: the bots join, play, chat, download
// the store and leave in churn while a client queries, and every minute a
// table row gives the server's resident memory, open descriptors, CPU and
// tick figures (bots/churn_soak.h). Exit 1 when the server died or would not
// stop.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "MessageIdentifiers.h"
#include "bots/churn_soak.h"
#include "RakPeerInterface.h"
#include "platform/output.h"
#include "core/server.h"
#include "session/connections.h"
#include "net/network.h"
#include "platform/clock.h"
#include "players/player_pool.h"
#include "plugins/plugin_manager.h"
#include "shared/join.h"
#include "shared/message_ids.h"
#include "shared/wire.h"

namespace {

// Takes the second field of statm, the resident page count, and scales it by the page size: with
// 4096-byte pages, 500 pages give 2000 KiB. The figure covers the whole process, so the test
// clients' memory is in it along with the server's. A failed open or parse gives -1.
long ResidentKiB()
{
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return -1;
    long pages = 0, resident = 0;
    const int got = std::fscanf(f, "%ld %ld", &pages, &resident);
    std::fclose(f);
    return got == 2 ? resident * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

// Sleeps at least 1 ms, which turns the pass limits of the loops below into time limits: 5000
// passes last 5 seconds or more.
void Pause()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Filled by StartServer and emptied at the end of main. Tick, Port and the clients dereference it
// without a null check, so they may run only between those two points.
std::unique_ptr<CServer> g_server;

void Tick()
{
    g_server->Tick();
}

// Changes the process's working directory to a fresh temporary one, so relative paths used after
// this call resolve there. The configuration has to be on disk before Construct runs.
bool StartServer()
{
    // Must be a writable array, because mkdtemp replaces the six X characters in place.
    char dir[] = "/tmp/tazu-soak-XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0)
        return false;
    FILE* cfg = std::fopen("server.cfg", "w");
    if (!cfg)
        return false;
    // Port 0 leaves the choice of port open, which is why Port() asks the network for the bound
    // one. The 100 player places stay above the 90 parallel clients that main allows.
    std::fputs("port 0\nbindhost 127.0.0.1\nmaxplayers 100\nhandshakes_per_address 0\n", cfg);
    std::fclose(cfg);
    const char* argv[] = {"tazu-soak", "-allow-server-runas-root", nullptr};
    PluginManager().Reset();
    g_server = std::make_unique<CServer>(SystemClock());
    // The order matters: plugins are initialised only once Construct has succeeded, and a failure
    // of either makes the start fail.
    return g_server->Construct(2, argv) && PluginManager().OnServerInitialise();
}

uint16_t Port()
{
    return g_server->GetNetwork()->GetBoundPort();
}

// Writes to stderr, since main points stdout at /dev/null. The last figure always carries its
// sign: 50000 before and 50120 after print as +120 KiB.
void Report(const char* phase, long count, long before, long after)
{
    std::fprintf(stderr, "%-8s %8ld  resident %ld KiB -> %ld KiB (%+ld KiB)\n", phase, count, before, after,
                 after - before);
}

// ---- Queries ---------------------------------------------------------------

bool QueryBatch(int fd, const sockaddr_in& server, long count)
{
    uint8_t request[11] = {'T', 'A', 'Z', 'U', 1, 2, 3, 4, 5, 6, 'i'};
    uint8_t reply[2048];
    long answered = 0;
    for (long i = 0; i < count; ++i) {
        // Queries 0, 3, 6 and so on end in 'c' and the rest in 'i', so a batch of six sends two of
        // the first kind and four of the second.
        request[10] = (i % 3 == 0) ? 'c' : 'i';
        sendto(fd, request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&server), sizeof server);
        // One at a time: the socket buffer never overflows, so every query
        // is answered.
        for (int wait = 0; wait < 1000; ++wait) {
            // Must not block: the server is ticked from this same thread, so a blocking receive
            // would stop the ticks for as long as it waited.
            if (recv(fd, reply, sizeof reply, MSG_DONTWAIT) > 0) {
                ++answered;
                break;
            }
            // Ticks after 50 empty polls, at waits 49, 99 and so on. A query thus gets up to 1000
            // polls, 20 ticks and at least 20 ms before the batch moves on without its answer and
            // ends up returning false.
            if (wait % 50 == 49)
                Tick();
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    }
    return answered == count;
}

bool RunQueries(long count)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(Port());
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The warm-up is a tenth of the run plus one, so it is never empty: 2001 queries for 20000.
    // Memory that the server takes once and keeps is then already in the first reading.
    const bool warm = QueryBatch(fd, server, count / 10 + 1);
    const long before = ResidentKiB();
    const bool ok = warm && QueryBatch(fd, server, count);
    Report("queries", count, before, ResidentKiB());
    close(fd);
    return ok;
}

// ---- Clients ---------------------------------------------------------------

class CClient {
public:
    explicit CClient(int n)
    {
        m_pPeer = RakNet::RakPeerInterface::GetInstance();
        char address[24];
        std::snprintf(address, sizeof address, "127.0.%d.%d", 2 + n / 250, 1 + n % 250);
        RakNet::SocketDescriptor socket(0, address);
        m_bStarted = m_pPeer->Startup(1, &socket, 1) == RakNet::RAKNET_STARTED;
    }
    ~CClient()
    {
        m_pPeer->Shutdown(0);
        RakNet::RakPeerInterface::DestroyInstance(m_pPeer);
    }
    // Returning true means only that the attempt has begun; acceptance shows up later through
    // Pump. RakNet makes up to 12 tries 250 ms apart, about 3 seconds, which fits within the 5000
    // passes that callers wait.
    bool Connect()
    {
        const char password[1] = {0};
        m_nSlot = -1;
        // Clears what the last connection left. With stale flags, the waits in CycleClients would
        // pass before the new connection existed.
        m_bAccepted = m_bJoined = m_bFailed = false;
        return m_pPeer->Connect("127.0.0.1", Port(), password, 1, nullptr, 0, 12, 250) ==
               RakNet::CONNECTION_ATTEMPT_STARTED;
    }
    void Send(const BitWriter& message)
    {
        m_pPeer->Send(reinterpret_cast<const char*>(message.Data()), int(message.ByteCount()), HIGH_PRIORITY,
                      RELIABLE_ORDERED, 0, Server(), false);
    }
    // The order and widths of these writes are the wire format, with each string sent as a length
    // byte and then its bytes. The serial keeps names distinct within a round, and even
    // "Soak11020" is just 9 bytes, well within a one-byte length.
    void Join(int serial)
    {
        BitWriter out;
        out.WriteU8(MSG_JOIN_REQUEST);
        out.WriteU32(JOIN_MAGIC_CODE);
        out.WriteU32(SERVER_VERSION);
        const std::string name = "Soak" + std::to_string(serial);
        out.WriteU8(uint8_t(name.size()));
        out.WriteBytes(name.data(), name.size());
        out.WriteU8(0);
        out.WriteBit(true);
        out.WriteU8(4);
        out.WriteBytes("uid1", 4);
        out.WriteBit(true);
        out.WriteU8(4);
        out.WriteBytes("uid2", 4);
        Send(out);
    }
    // The true asks RakNet to notify the server, so the slot is freed without waiting for a
    // timeout. The call does not wait for that; CycleClients polls the server until it has
    // happened.
    void Leave() { m_pPeer->CloseConnection(Server(), true, 0, LOW_PRIORITY); }
    // Empties the receive queue without blocking. The accepted and joined flags it sets stay set
    // until the next Connect, so a caller may test them on any later pass.
    void Pump()
    {
        for (RakNet::Packet* p = m_pPeer->Receive(); p; p = m_pPeer->Receive()) {
            if (p->length > 0) {
                if (p->data[0] == ID_CONNECTION_REQUEST_ACCEPTED)
                    m_bAccepted = true;
                else if (p->data[0] == MSG_SERVER_INFO)
                    m_bJoined = true;
                else if (p->data[0] < ID_USER_PACKET_ENUM && p->data[0] != ID_CONNECTED_PONG &&
                         p->data[0] != ID_CONNECTED_PING)
                    m_bFailed = m_bFailed || !m_bAccepted;
            }
            // Each packet has to go back to RakNet. Since the clients share the measured process,
            // a packet kept here would look like growth in the server.
            m_pPeer->DeallocatePacket(p);
        }
    }
    // Finds this client in the server's own peer by its GUID, which works because both run in one
    // process. The result is -1 until the server's peer knows the client, and is then cached, so
    // the slot can still be checked after the client has left and its address no longer resolves.
    int SlotOnServer()
    {
        if (m_nSlot < 0) {
            RakNet::RakPeerInterface* peer = g_server->GetNetwork()->GetPeer();
            const RakNet::SystemAddress a = peer->GetSystemAddressFromGuid(m_pPeer->GetMyGUID());
            if (a != RakNet::UNASSIGNED_SYSTEM_ADDRESS)
                m_nSlot = peer->GetIndexFromSystemAddress(a);
        }
        return m_nSlot;
    }
    RakNet::SystemAddress Server() const { return RakNet::SystemAddress("127.0.0.1", Port()); }

    bool m_bStarted = false;
    bool m_bAccepted = false, m_bJoined = false, m_bFailed = false;
    int m_nSlot = -1;

private:
    // Owned by this object: obtained in the constructor, then shut down and destroyed in the
    // destructor.
    RakNet::RakPeerInterface* m_pPeer;
};

// Every client connects, joins and leaves, `rounds` times over.
bool CycleClients(std::vector<std::unique_ptr<CClient>>& clients, long rounds, int& serial)
{
    // A round moves in lockstep: all clients connect, then all join, then all leave, and no step
    // starts until the one before has finished for the whole group.
    for (long r = 0; r < rounds; ++r) {
        for (auto& c : clients)
            if (!c->Connect())
                return false;
        int passes = 0;
        // Pumps the clients, tests the condition, then ticks the server and sleeps, up to 5000
        // times. Clients and server advance on this one thread, so a wait that skipped either side
        // would never end in success.
        auto drive = [&](auto done) {
            for (passes = 0; passes < 5000; ++passes) {
                for (auto& c : clients)
                    c->Pump();
                if (done())
                    return true;
                Tick();
                Pause();
            }
            return false;
        };
        if (!drive([&] {
                // The client can see its acceptance before the server has the slot marked
                // connected, so both sides are checked before joining. SlotOnServer() must come
                // before the state test because it fills the m_nSlot used there.
                for (auto& c : clients)
                    if (!c->m_bAccepted || c->SlotOnServer() < 0 ||
                        g_server->GetConnectionState(c->m_nSlot) != CONNECTION_CONNECTED)
                        return false;
                return true;
            }))
            return false;
        // The serial is the caller's, passed by reference, so the measured run continues the
        // numbering of the warm-up instead of reusing its names.
        for (auto& c : clients)
            c->Join(++serial);
        if (!drive([&] {
                for (auto& c : clients)
                    if (!c->m_bJoined)
                        return false;
                return true;
            }))
            return false;
        for (auto& c : clients)
            c->Leave();
        if (!drive([&] {
                // Waits for the connection slots and the player pool to empty, so no player of
                // this round is still held when the next round starts or memory is read.
                for (auto& c : clients)
                    if (g_server->GetConnectionState(c->m_nSlot) != CONNECTION_NONE)
                        return false;
                return g_server->GetPlayerPool()->GetCount() == 0;
            }))
            return false;
        // RakNet on the client's side lets go of the old connection.
        for (int i = 0; i < 20; ++i) {
            for (auto& c : clients)
                c->Pump();
            Pause();
        }
    }
    return true;
}

bool RunCycles(long count, int parallel)
{
    std::vector<std::unique_ptr<CClient>> clients;
    for (int i = 0; i < parallel; ++i) {
        // The peers are created before the warm-up and outlive the second reading, so their own
        // memory is in both figures and cancels out.
        clients.push_back(std::make_unique<CClient>(i));
        if (!clients.back()->m_bStarted)
            return false;
    }
    int serial = 0;
    // Rounds up to whole groups, and the report shows the real total: 50 cycles with 20 clients
    // make 3 rounds, reported as 60. The defaults give 500 rounds after a warm-up of 51.
    const long rounds = (count + parallel - 1) / parallel;
    const bool warm = CycleClients(clients, rounds / 10 + 1, serial);
    const long before = ResidentKiB();
    const bool ok = warm && CycleClients(clients, rounds, serial);
    Report("cycles", rounds * parallel, before, ResidentKiB());
    return ok;
}

// ---- A connected client repeating RakNet's connection-opened message ----------

bool RunRejoins(long count)
{
    CClient client(200);
    if (!client.m_bStarted || !client.Connect())
        return false;
    for (int i = 0; i < 5000 && !(client.m_bAccepted && client.SlotOnServer() >= 0); ++i) {
        client.Pump();
        Tick();
        Pause();
    }
    if (!client.m_bAccepted)
        return false;
    // ID_NEW_INCOMING_CONNECTION as RakNet lays it out (identifier, an
    // address, ten internal addresses, two times): long enough for RakNet
    // to look at it again on a connection that is already open.
    BitWriter message;
    message.WriteU8(ID_NEW_INCOMING_CONNECTION);
    for (int i = 0; i < 120; ++i)
        message.WriteU8(0);
    auto burst = [&](long n) {
        for (long i = 0; i < n; ++i) {
            client.Send(message);
            // Gives both sides five passes after each hundred messages, so the backlog is worked
            // off during the burst instead of piling up in the send queue.
            if (i % 100 == 99) {
                for (int k = 0; k < 5; ++k) {
                    client.Pump();
                    Tick();
                    Pause();
                }
            }
        }
        // Lets the last messages arrive and be handled before the caller reads memory; anything
        // still queued would be counted as growth.
        for (int k = 0; k < 200; ++k) {
            client.Pump();
            Tick();
            Pause();
        }
    };
    burst(count / 10 + 1);
    const long before = ResidentKiB();
    burst(count);
    Report("rejoins", count, before, ResidentKiB());
    return true;
}

// Returns -1 for a negative number or for text left over after the digits, so "-5" and "20k" are
// both refused. Zero is valid, as it skips a phase.
long Number(const char* text)
{
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    return (end && *end == '\0' && n >= 0) ? n : -1;
}

}  // namespace

// The options of the churn soak; false on a usage error.
bool ParseChurnOptions(int argc, char** argv, ChurnSoakOptions& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--keep") {
            options.keep = true;
            continue;
        }
        if (!hasValue)
            return false;
        // Steps over the value, so the loop's own increment lands on the next option. The number
        // is parsed even for the two path options, which ignore the result.
        const char* value = argv[++i];
        char* end = nullptr;
        const double number = std::strtod(value, &end);
        // Zero and negative values do not count as numbers here. A numeric option given one
        // matches no branch below and ends as a usage error.
        const bool isNumber = end && *end == '\0' && number > 0;
        if (option == "--server")
            options.serverPath = value;
        else if (option == "--perf-plugin")
            options.perfPlugin = value;
        else if (option == "--minutes" && isNumber)
            options.minutes = number;
        else if (option == "--bots" && isNumber && number <= 100)
            options.bots = int(number);
        else if (option == "--rate" && isNumber && number <= 100)
            options.rateHz = number;
        else
            return false;
    }
    return true;
}

int main(int argc, char** argv)
{
    // Looks for --minutes anywhere on the line before parsing the rest, since it selects the other
    // mode. The two option sets do not mix: --queries next to --minutes is a usage error.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--minutes") != 0)
            continue;
        ChurnSoakOptions options;
        if (!ParseChurnOptions(argc, argv, options)) {
            std::fprintf(stderr, "usage: tazu-soak --minutes M [--bots N] [--rate HZ] [--server PATH] "
                                 "[--perf-plugin PATH] [--keep]\n");
            return 2;
        }
        return RunChurnSoak(options);
    }
    long queries = 20000, cycles = 10000, rejoins = 10000, parallel = 20;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const long value = Number(argv[i + 1]);
        if (value < 0) {
            std::fprintf(stderr, "tazu-soak: %s needs a number\n", option.c_str());
            return 2;
        }
        // The parallel count is held to 1..90, so 0 becomes 1 and 200 becomes 90. The lower bound
        // keeps the division in RunCycles from dividing by zero.
        if (option == "--queries")
            queries = value;
        else if (option == "--cycles")
            cycles = value;
        else if (option == "--rejoins")
            rejoins = value;
        else if (option == "--parallel")
            parallel = value < 1 ? 1 : value > 90 ? 90 : value;
        else {
            std::fprintf(stderr, "usage: tazu-soak [--queries N] [--cycles N] [--rejoins N] [--parallel N]\n");
            return 2;
        }
    }
    // The server's own lines would drown the figures.
    SetOutputObserver(nullptr);
    // Has to come before the server starts, or its startup lines would still reach the terminal.
    // From here on, results and errors go to stderr.
    if (!std::freopen("/dev/null", "w", stdout))
        return 1;
    if (!StartServer()) {
        std::fprintf(stderr, "tazu-soak: the server did not start\n");
        return 1;
    }
    std::fprintf(stderr, "start    resident %ld KiB\n", ResidentKiB());
    bool ok = true;
    // A count of zero short-circuits past the phase. A failed phase only marks the exit status,
    // and the later ones still run against the same server.
    if (queries && !RunQueries(queries)) {
        std::fprintf(stderr, "tazu-soak: queries went unanswered\n");
        ok = false;
    }
    if (cycles && !RunCycles(cycles, int(parallel))) {
        std::fprintf(stderr, "tazu-soak: a connect-and-leave cycle did not complete\n");
        ok = false;
    }
    if (rejoins && !RunRejoins(rejoins)) {
        std::fprintf(stderr, "tazu-soak: the repeating client never connected\n");
        ok = false;
    }
    // Plugins are told of the shutdown while the server still exists. The explicit reset then
    // destroys the server here, not during static destruction after main.
    PluginManager().OnServerShutdown();
    g_server.reset();
    return ok ? 0 : 1;
}
