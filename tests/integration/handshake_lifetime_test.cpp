// How long RakNet keeps the connection slot of a handshake that has not
// finished, and who loses it when every slot is taken (our RakNet patch
// 0003): a slow handshake keeps its slot while there is room, and a full
// table gives the oldest unfinished handshake's slot to the next request, so
// forged handshakes cannot lock real players out. The per-address budget in
// front of it: tests/integration/handshake_guard_test.cpp.
//
// RakNet reads its own clock, so the one test of the lifetime itself waits a
// few seconds of real time; every wait is bounded.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "MessageIdentifiers.h"
#include "RakPeerInterface.h"
#include "core/config.h"
#include "net/connection_guard.h"
#include "support/guarded_endpoint.h"
#include "support/raknet_craft.h"
#include "support/test_client.h"

namespace {

constexpr int WAIT_MS = 5000;
// Less than the old 3-second lifetime of an unfinished handshake: a request
// that gets in within this time got a slot that was handed over, not one
// that expired. (An unfinished handshake keeps its slot for its first second
// even when every slot is taken; the client asks again every half second.)
constexpr int HANDOVER_WAIT_MS = 2500;
// More than that protected second.
constexpr int PROTECTED_MS = 1100;
constexpr int SLOTS = 100;  // CPeerServer's and the server's connection slots

uint16_t PortAtIndex(RakNet::RakPeerInterface* peer, unsigned index)
{
    return peer->GetSystemAddressFromIndex(index).GetPort();
}

// Lets RakNet's millisecond clock move on, so that what comes next is
// younger than what came before.
void LetTimePass(int ms = 5)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

TEST(HandshakeLifetime, SlowHandshakeKeepsItsSlotWhileThereIsRoom)
{
    craft::CPeerServer server;
    ASSERT_TRUE(server.Started());
    craft::CRawRakClient slow;
    ASSERT_TRUE(slow.OpenHandshake(server.Port()));
    // Longer than the 3 seconds an unfinished handshake used to keep its
    // slot, as when a lossy link needs several resends.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(4000);
    while (std::chrono::steady_clock::now() < until) {
        server.Pump();
        craft::PauseBriefly();
    }
    ASSERT_TRUE(slow.FinishHandshake({0}));
    EXPECT_TRUE(server.WaitFor(ID_NEW_INCOMING_CONNECTION, slow.LocalPort(), WAIT_MS));
}

TEST(HandshakeLifetime, FullTableHandsTheOldestUnfinishedSlotOnToTheNextRequestAndNeverAPlayers)
{
    craft::CPeerServer server;
    ASSERT_TRUE(server.Started());
    TestClient first;
    ASSERT_EQ(first.Connect(server.Port(), "", WAIT_MS), ConnectResult::Connected);
    ASSERT_TRUE(server.WaitFor(ID_NEW_INCOMING_CONNECTION, first.LocalPort(), WAIT_MS));
    ASSERT_EQ(PortAtIndex(server.Peer(), 0), first.LocalPort());

    LetTimePass();
    craft::CHandshakeFlood oldest("127.0.0.1", 1, server.Port());
    ASSERT_EQ(oldest.Answered(1, WAIT_MS), 1);
    LetTimePass();
    craft::CHandshakeFlood rest("127.0.0.1", SLOTS - 2, server.Port());
    ASSERT_EQ(rest.Answered(SLOTS - 2, WAIT_MS), SLOTS - 2);

    // Every slot is taken; the next player gets the oldest handshake's (1).
    TestClient second;
    ASSERT_EQ(second.Connect(server.Port(), "", HANDOVER_WAIT_MS), ConnectResult::Connected);
    ASSERT_TRUE(server.WaitFor(ID_NEW_INCOMING_CONNECTION, second.LocalPort(), WAIT_MS));
    EXPECT_EQ(PortAtIndex(server.Peer(), 1), second.LocalPort());

    // Once they have had their second, a flood as large as the table takes
    // the unfinished slots, and only those.
    LetTimePass(PROTECTED_MS);
    craft::CHandshakeFlood more("127.0.0.1", SLOTS, server.Port());
    EXPECT_EQ(more.Answered(SLOTS, 1000), SLOTS - 2);
    server.Pump();
    EXPECT_EQ(PortAtIndex(server.Peer(), 0), first.LocalPort());
    EXPECT_EQ(PortAtIndex(server.Peer(), 1), second.LocalPort());
    EXPECT_TRUE(first.IsConnected());
    EXPECT_TRUE(second.IsConnected());
}

TEST(HandshakeLifetime, FloodFromManyAddressesPastTheBudgetLocksNoPlayerOut)
{
    const int budget = HandshakeBudgetFromConfig(ServerConfig());
    ASSERT_GT(budget, 0);
    GuardedEndpoint server(budget);
    ASSERT_TRUE(server.Started());
    // Enough addresses, each within its budget, to take every slot.
    std::vector<std::unique_ptr<craft::CHandshakeFlood>> floods;
    int answered = 0;
    for (int i = 0; answered < SLOTS; ++i) {
        const std::string address = "127.0.1." + std::to_string(i + 1);
        floods.push_back(std::make_unique<craft::CHandshakeFlood>(address.c_str(), budget, server.Port()));
        if (!floods.back()->Sent())
            GTEST_SKIP() << address << " is not available here";
        answered += floods.back()->Answered(budget, WAIT_MS);
    }
    EXPECT_EQ(server.Guard().GetDroppedCount(), 0u);

    TestClient player;
    EXPECT_EQ(player.Connect(server.Port(), "", HANDOVER_WAIT_MS), ConnectResult::Connected);
}

}  // namespace
