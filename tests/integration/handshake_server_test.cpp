// The handshake budget as the server runs it: in front of RakNet on the game
// socket, and told by the connection-opened handler when a handshake is done.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/server.h"
#include "net/connection_guard.h"
#include "support/raknet_craft.h"
#include "support/server_fixture.h"

namespace {

constexpr uint32_t LOOPBACK = 0x0100007F;  // 127.0.0.1, first octet lowest
constexpr int FLOOD = 100;

TEST(HandshakeServer, FloodOfUnfinishedHandshakesDoesNotLockPlayersOut)
{
    ServerFixture server;
    ASSERT_TRUE(server.Started());
    CConnectionGuard* guard = server.Server().GetConnectionGuard();
    ASSERT_NE(guard, nullptr);
    const int budget = guard->GetMaxPerAddress();
    ASSERT_GT(budget, 0);

    craft::CHandshakeFlood flood("127.0.0.2", FLOOD, server.Port());
    if (!flood.Sent())
        GTEST_SKIP() << "127.0.0.2 is not available here";
    ASSERT_TRUE(server.TickUntil([&] { return guard->GetDroppedCount() == uint64_t(FLOOD - budget); }));
    EXPECT_EQ(flood.Answered(budget, 2000), budget);

    EXPECT_NE(server.ConnectClient(), nullptr);
}

TEST(HandshakeServer, OpenedConnectionsNoLongerCountAgainstTheirAddress)
{
    ServerOptions options;
    options.configLines = {"handshakes_per_address 2"};
    ServerFixture server(options);
    ASSERT_TRUE(server.Started());
    CConnectionGuard* guard = server.Server().GetConnectionGuard();
    ASSERT_NE(guard, nullptr);
    ASSERT_EQ(guard->GetMaxPerAddress(), 2);

    for (int i = 0; i < 5; ++i) {
        ASSERT_NE(server.ConnectClient(), nullptr) << "client " << i;
        EXPECT_EQ(guard->GetInFlight(LOOPBACK), 0) << "client " << i;
    }
    EXPECT_EQ(guard->GetDroppedCount(), 0u);
}

}  // namespace
