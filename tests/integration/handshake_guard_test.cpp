// The budget of unfinished handshakes per source address on a real endpoint,
// when one address floods the server with connection requests from many
// source ports (its bookkeeping and setting: tests/unit/handshake_budget_test.cpp).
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
#include "support/guarded_endpoint.h"
#include "support/raknet_craft.h"
#include "support/test_client.h"

namespace {

constexpr uint32_t Ipv4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return a | b << 8 | c << 16 | d << 24; }
constexpr uint32_t HOME = Ipv4(127, 0, 0, 1);
constexpr int WAIT_MS = 5000;

// ---- On a real endpoint ----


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

}  // namespace
