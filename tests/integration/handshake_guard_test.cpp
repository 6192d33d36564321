// The budget of unfinished handshakes per source address: its bookkeeping,
// its setting, and what it does on a real endpoint when one address floods
// the server with connection requests from many source ports.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "MessageIdentifiers.h"
#include "RakPeerInterface.h"
#include "core/config.h"
#include "net/connection_guard.h"
#include "net/network.h"
#include "platform/clock.h"
#include "support/raknet_craft.h"
#include "support/test_client.h"

namespace {

constexpr uint32_t Ipv4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return a | b << 8 | c << 16 | d << 24; }
constexpr uint32_t HOME = Ipv4(127, 0, 0, 1);
constexpr uint32_t OTHER = Ipv4(10, 0, 0, 7);
constexpr uint16_t SERVER_PORT = 7777;
constexpr int WAIT_MS = 5000;

class CNoReply final : public IRawReply {
public:
    void Send(const uint8_t*, int) override {}
};

// Offers one datagram to the guard as the receive thread would.
bool Offer(CConnectionGuard& guard, const std::vector<uint8_t>& bytes, uint32_t address, uint16_t port)
{
    CNoReply reply;
    return guard.OnRawDatagram(RawDatagram{bytes.data(), int(bytes.size()), address, port}, reply);
}

bool Request(CConnectionGuard& guard, uint32_t address, uint16_t port)
{
    return Offer(guard, craft::BuildOpenConnectionRequest2(SERVER_PORT, port), address, port);
}

// ---- Bookkeeping ----

TEST(HandshakeBudget, CountsEachSourcePortOnceAndOnlyForItsAddress)
{
    CManualClock clock;
    CConnectionGuard guard(clock, 3);
    for (uint16_t port = 1000; port < 1003; ++port)
        EXPECT_FALSE(Request(guard, HOME, port)) << port;
    EXPECT_TRUE(Request(guard, HOME, 1003)) << "a fourth handshake from the address must wait";
    // RakNet asks again while it waits for the answer: still the same one.
    EXPECT_FALSE(Request(guard, HOME, 1001));
    EXPECT_FALSE(Request(guard, OTHER, 1003));
    EXPECT_EQ(guard.GetInFlight(HOME), 3);
    EXPECT_EQ(guard.GetInFlight(OTHER), 1);
    EXPECT_EQ(guard.GetDroppedCount(), 1u);
}

TEST(HandshakeBudget, HandshakeStopsCountingWhenItsConnectionOpensOrItExpires)
{
    CManualClock clock;
    CConnectionGuard guard(clock, 2);
    ASSERT_FALSE(Request(guard, HOME, 1));
    ASSERT_FALSE(Request(guard, HOME, 2));
    ASSERT_TRUE(Request(guard, HOME, 3));

    guard.OnConnectionOpened(HOME, 1);
    guard.OnConnectionOpened(OTHER, 2);  // another address: changes nothing
    EXPECT_FALSE(Request(guard, HOME, 3));
    EXPECT_TRUE(Request(guard, HOME, 4));

    // 2 and 3 count for their whole lifetime, and not a millisecond longer.
    clock.Advance(CConnectionGuard::HANDSHAKE_LIFETIME_MS - 1);
    EXPECT_TRUE(Request(guard, HOME, 4));
    clock.Advance(1);
    EXPECT_FALSE(Request(guard, HOME, 4));
    EXPECT_EQ(guard.GetInFlight(HOME), 1);
}

TEST(HandshakeBudget, LooksOnlyAtRequestsThatTakeAConnectionSlot)
{
    CManualClock clock;
    CConnectionGuard guard(clock, 1);
    ASSERT_FALSE(Request(guard, HOME, 1));
    ASSERT_TRUE(Request(guard, HOME, 2));

    std::vector<uint8_t> request1 = craft::BuildOpenConnectionRequest2(SERVER_PORT, 9);
    request1[0] = ID_OPEN_CONNECTION_REQUEST_1;
    std::vector<uint8_t> wrongMagic = craft::BuildOpenConnectionRequest2(SERVER_PORT, 9);
    wrongMagic[5] ^= 0xFF;
    // One byte short of what RakNet takes for an offline message.
    std::vector<uint8_t> shortRequest = craft::BuildOpenConnectionRequest2(SERVER_PORT, 9);
    shortRequest.resize(24);
    const std::vector<uint8_t> others[] = {
        request1,
        wrongMagic,
        shortRequest,
        {'T', 'A', 'Z', 'U', 127, 0, 0, 1, 0x61, 0x1E, 'i'},
        craft::BuildDataDatagram(0, {craft::Fragment(1, 2, 0, {1, 2, 3})}),
        {ID_OPEN_CONNECTION_REQUEST_2},
        {},
    };
    for (const auto& datagram : others)
        EXPECT_FALSE(Offer(guard, datagram, HOME, 3)) << "datagram of " << datagram.size() << " bytes";
    EXPECT_EQ(guard.GetInFlight(HOME), 1);
}

TEST(HandshakeBudget, ZeroBudgetLimitsNothing)
{
    CManualClock clock;
    CConnectionGuard guard(clock, 0);
    for (uint16_t port = 1; port <= 200; ++port)
        ASSERT_FALSE(Request(guard, HOME, port));
    EXPECT_EQ(guard.GetDroppedCount(), 0u);
}

TEST(HandshakeBudget, FullTableDropsInsteadOfGrowing)
{
    CManualClock clock;
    CConnectionGuard guard(clock, 8);
    for (uint32_t i = 0; i < uint32_t(CConnectionGuard::TABLE_SIZE); ++i)
        ASSERT_FALSE(Request(guard, Ipv4(10, 1, i >> 8, i & 0xFF), 5000)) << i;
    const uint32_t newcomer = Ipv4(10, 2, 0, 1);
    EXPECT_TRUE(Request(guard, newcomer, 5000));
    guard.OnConnectionOpened(Ipv4(10, 1, 0, 0), 5000);
    EXPECT_FALSE(Request(guard, newcomer, 5000));
}

TEST(HandshakeBudget, Setting)
{
    EXPECT_EQ(HandshakeBudgetFromConfig(ServerConfig()), 8);

    ServerConfig config;
    ParseConfigLine(config, "handshakes_per_address 3");
    EXPECT_EQ(config.nHandshakesPerAddress, 3);

    const struct {
        int32_t value;
        int budget;
    } cases[] = {{-5, 0}, {0, 0}, {1, 1}, {100, 100}, {500, 100}};
    for (const auto& c : cases) {
        config.nHandshakesPerAddress = c.value;
        EXPECT_EQ(HandshakeBudgetFromConfig(config), c.budget) << c.value;
    }
}

// ---- On a real endpoint ----

// A manual clock the receive thread may read while the test moves it.
class CSharedManualClock final : public IClock {
public:
    uint32_t Milliseconds() override { return m_uMs.load(); }
    uint64_t Microseconds() override { return uint64_t(m_uMs.load()) * 1000; }
    void Advance(uint32_t ms) { m_uMs += ms; }

private:
    std::atomic<uint32_t> m_uMs{1000};
};

// The endpoint with the guard in its slot; a connection that opens ends its
// handshake, as the server's connection-opened handler does.
class GuardedEndpoint {
public:
    explicit GuardedEndpoint(int budget, IClock* clock = nullptr, bool install = true)
        : m_guard(clock ? *clock : m_clock, budget)
    {
        if (install)
            m_network.SetRawDatagramHandler(RAW_SLOT_GUARD, &m_guard);
        m_bStarted = m_network.Start(CNetwork::MAX_CONNECTIONS, 0, "", "127.0.0.1");
        s_pActive = this;
        m_network.RegisterHandler(146, &GuardedEndpoint::OnOpened);
    }
    ~GuardedEndpoint()
    {
        m_network.Shutdown();
        s_pActive = nullptr;
    }

    bool Started() const { return m_bStarted; }
    uint16_t Port() const { return m_network.GetBoundPort(); }
    CConnectionGuard& Guard() { return m_guard; }
    int Opened() const { return m_nOpened.load(); }
    void Pump() { m_network.ProcessPackets(); }

    // Pumps until the predicate holds; false after timeoutMs.
    template <class Predicate>
    bool PumpUntil(Predicate predicate, int timeoutMs = WAIT_MS)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!predicate()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            Pump();
            craft::PauseBriefly();
        }
        return true;
    }

private:
    static void OnOpened(int playerId, int, const uint8_t*, int)
    {
        s_pActive->m_guard.OnConnectionOpened(s_pActive->m_network, playerId);
        ++s_pActive->m_nOpened;
    }

    static GuardedEndpoint* s_pActive;
    CSharedManualClock m_clock;
    CConnectionGuard m_guard;
    CNetwork m_network;  // after the guard: its receive thread ends first
    std::atomic<int> m_nOpened{0};
    bool m_bStarted = false;
};
GuardedEndpoint* GuardedEndpoint::s_pActive = nullptr;

// RakNet clients on 127.0.0.1, all driven from the test's thread so that
// many can be connecting at once. Each connects as a RakNet client does by
// default: 12 attempts half a second apart.
class Players {
public:
    enum State { Idle, Connecting, Connected, Failed };

    explicit Players(int count)
    {
        for (int i = 0; i < count; ++i) {
            RakNet::RakPeerInterface* peer = RakNet::RakPeerInterface::GetInstance();
            RakNet::SocketDescriptor socket(0, "127.0.0.1");
            m_bStarted = m_bStarted && peer->Startup(1, &socket, 1) == RakNet::RAKNET_STARTED;
            m_peers.push_back(peer);
            m_states.push_back(Idle);
        }
    }
    ~Players()
    {
        for (RakNet::RakPeerInterface* peer : m_peers) {
            peer->Shutdown(0);
            RakNet::RakPeerInterface::DestroyInstance(peer);
        }
    }
    bool Started() const { return m_bStarted; }

    void ConnectAll(uint16_t port)
    {
        const char password = 0;  // the server's empty password, with its NUL
        for (size_t i = 0; i < m_peers.size(); ++i) {
            m_states[i] = m_peers[i]->Connect("127.0.0.1", port, &password, 1) == RakNet::CONNECTION_ATTEMPT_STARTED
                              ? Connecting
                              : Failed;
        }
    }
    void Pump()
    {
        for (size_t i = 0; i < m_peers.size(); ++i) {
            for (RakNet::Packet* p = m_peers[i]->Receive(); p; p = m_peers[i]->Receive()) {
                switch (p->data[0]) {
                case ID_CONNECTION_REQUEST_ACCEPTED: m_states[i] = Connected; break;
                case ID_CONNECTION_ATTEMPT_FAILED:
                case ID_NO_FREE_INCOMING_CONNECTIONS:
                case ID_INVALID_PASSWORD:
                case ID_CONNECTION_BANNED:
                case ID_ALREADY_CONNECTED:
                case ID_IP_RECENTLY_CONNECTED:
                case ID_INCOMPATIBLE_PROTOCOL_VERSION:
                    if (m_states[i] == Connecting)
                        m_states[i] = Failed;
                    break;
                default: break;
                }
                m_peers[i]->DeallocatePacket(p);
            }
        }
    }
    int Count(State state) const
    {
        int n = 0;
        for (State s : m_states)
            n += s == state ? 1 : 0;
        return n;
    }
    bool Settled() const { return Count(Connecting) == 0; }

private:
    std::vector<RakNet::RakPeerInterface*> m_peers;
    std::vector<State> m_states;
    bool m_bStarted = true;
};

constexpr int FLOOD = 100;

TEST(HandshakeFlood, FloodFromOneAddressLeavesOtherAddressesTheirSlots)
{
    const int budget = HandshakeBudgetFromConfig(ServerConfig());
    GuardedEndpoint server(budget);
    ASSERT_TRUE(server.Started());
    craft::CHandshakeFlood flood("127.0.0.2", FLOOD, server.Port());
    if (!flood.Sent())
        GTEST_SKIP() << "127.0.0.2 is not available here";

    CConnectionGuard& guard = server.Guard();
    ASSERT_TRUE(server.PumpUntil([&] { return guard.GetDroppedCount() == uint64_t(FLOOD - budget); }));
    EXPECT_EQ(flood.Answered(budget, WAIT_MS), budget);
    EXPECT_EQ(guard.GetInFlight(Ipv4(127, 0, 0, 2)), budget);

    TestClient player;
    EXPECT_EQ(player.Connect(server.Port(), "", WAIT_MS), ConnectResult::Connected);
}

TEST(HandshakeFlood, PlayerAtTheFloodingAddressGetsInOnceTheFloodExpires)
{
    const int budget = HandshakeBudgetFromConfig(ServerConfig());
    CSharedManualClock clock;
    GuardedEndpoint server(budget, &clock);
    ASSERT_TRUE(server.Started());
    CConnectionGuard& guard = server.Guard();
    craft::CHandshakeFlood flood("127.0.0.1", FLOOD, server.Port());
    ASSERT_TRUE(flood.Sent());
    ASSERT_TRUE(server.PumpUntil([&] { return guard.GetDroppedCount() == uint64_t(FLOOD - budget); }));

    Players player(1);
    ASSERT_TRUE(player.Started());
    player.ConnectAll(server.Port());
    // The player's own request is turned away while the flood counts...
    EXPECT_TRUE(server.PumpUntil([&] {
        player.Pump();
        return guard.GetDroppedCount() > uint64_t(FLOOD - budget);
    }));
    player.Pump();
    EXPECT_EQ(player.Count(Players::Connecting), 1);
    // ...and let through once the flood's handshakes are past their lifetime.
    clock.Advance(CConnectionGuard::HANDSHAKE_LIFETIME_MS);
    EXPECT_TRUE(server.PumpUntil([&] {
        player.Pump();
        return player.Settled();
    }, 2 * WAIT_MS));
    EXPECT_EQ(player.Count(Players::Connected), 1);
}

TEST(HandshakeFlood, TwentyPlayersFromOneAddressAtOnceAllGetIn)
{
    constexpr int PLAYERS = 20;
    GuardedEndpoint server(HandshakeBudgetFromConfig(ServerConfig()));
    ASSERT_TRUE(server.Started());
    Players players(PLAYERS);
    ASSERT_TRUE(players.Started());
    players.ConnectAll(server.Port());
    server.PumpUntil([&] {
        players.Pump();
        return players.Settled() && server.Opened() == players.Count(Players::Connected);
    }, 3 * WAIT_MS);
    EXPECT_EQ(players.Count(Players::Connected), PLAYERS);
    EXPECT_EQ(server.Opened(), PLAYERS);
    EXPECT_EQ(server.Guard().GetInFlight(HOME), 0);
}

TEST(HandshakeFlood, PlayersFromOneAddressOneAfterAnotherAllGetIn)
{
    // Two at a time and a clock that never moves: only the connections that
    // open make room for the next player.
    CSharedManualClock clock;
    GuardedEndpoint server(2, &clock);
    ASSERT_TRUE(server.Started());
    std::vector<std::unique_ptr<TestClient>> players;
    for (int i = 0; i < 6; ++i) {
        players.push_back(std::make_unique<TestClient>());
        ASSERT_EQ(players.back()->Connect(server.Port(), "", WAIT_MS), ConnectResult::Connected) << "player " << i;
        ASSERT_TRUE(server.PumpUntil([&] { return server.Opened() == i + 1; }));
    }
    EXPECT_EQ(server.Guard().GetInFlight(HOME), 0);
}

// Not a test: how long a player waits to get in while the server is flooded
// with handshakes that never finish, with and without the budget. Run with
//   --gtest_also_run_disabled_tests --gtest_filter='*WaitFigures*'
// The player is a RakNet client with its default attempts (12, half a second
// apart) that tries again after each failure, as a player would.
TEST(HandshakeFlood, DISABLED_WaitFigures)
{
    const struct {
        const char* label;
        bool guard;
        const char* floodFrom;  // null: one port from each of 100 addresses
    } runs[] = {
        {"no budget, 100 ports of the player's address", false, "127.0.0.1"},
        {"no budget, 100 ports of another address", false, "127.0.0.2"},
        {"no budget, 100 other addresses", false, nullptr},
        {"budget, 100 ports of the player's address", true, "127.0.0.1"},
        {"budget, 100 ports of another address", true, "127.0.0.2"},
        {"budget, 100 other addresses", true, nullptr},
    };
    for (const auto& run : runs) {
        GuardedEndpoint server(HandshakeBudgetFromConfig(ServerConfig()), &SystemClock(), run.guard);
        ASSERT_TRUE(server.Started());
        std::vector<std::unique_ptr<craft::CHandshakeFlood>> floods;
        if (run.floodFrom) {
            floods.push_back(std::make_unique<craft::CHandshakeFlood>(run.floodFrom, FLOOD, server.Port()));
        } else {
            for (int i = 0; i < FLOOD; ++i) {
                const std::string address = "127.0.0." + std::to_string(2 + i);
                floods.push_back(std::make_unique<craft::CHandshakeFlood>(address.c_str(), 1, server.Port()));
            }
        }
        for (auto& flood : floods)
            ASSERT_TRUE(flood->Sent());
        for (auto& flood : floods)
            flood->Answered(1, 200);

        RakNet::RakPeerInterface* peer = RakNet::RakPeerInterface::GetInstance();
        RakNet::SocketDescriptor socket(0, "127.0.0.1");
        ASSERT_EQ(peer->Startup(1, &socket, 1), RakNet::RAKNET_STARTED);
        const char password = 0;
        const auto start = std::chrono::steady_clock::now();
        const auto elapsed = [&] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        };
        int attempts = 0;
        bool connected = false;
        while (!connected && elapsed() < 30.0) {
            ++attempts;
            peer->Connect("127.0.0.1", server.Port(), &password, 1);
            bool over = false;
            while (!over && elapsed() < 30.0) {
                server.Pump();
                for (RakNet::Packet* p = peer->Receive(); p; p = peer->Receive()) {
                    connected = connected || p->data[0] == ID_CONNECTION_REQUEST_ACCEPTED;
                    over = over || connected || p->data[0] == ID_CONNECTION_ATTEMPT_FAILED;
                    peer->DeallocatePacket(p);
                }
                craft::PauseBriefly();
            }
        }
        std::printf("%-45s: %s after %.2f s, %d connection attempt(s)\n", run.label,
                    connected ? "connected" : "still out", elapsed(), attempts);
        peer->Shutdown(100);
        RakNet::RakPeerInterface::DestroyInstance(peer);
    }
}

}  // namespace
