// The budget of unfinished handshakes per source address: its bookkeeping
// and its setting, without a network.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "MessageIdentifiers.h"
#include "core/config.h"
#include "net/connection_guard.h"
#include "net/network.h"
#include "platform/clock.h"
#include "support/raknet_craft.h"

namespace {

constexpr uint32_t Ipv4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return a | b << 8 | c << 16 | d << 24; }
constexpr uint32_t HOME = Ipv4(127, 0, 0, 1);
constexpr uint32_t OTHER = Ipv4(10, 0, 0, 7);
constexpr uint16_t SERVER_PORT = 7777;

// The tests look at the guard's verdict alone, so replies are thrown away.
class CNoReply final : public IRawReply {
public:
    void Send(const uint8_t*, int) override {}
};

// Offers one datagram to the guard as the receive thread would.
bool Offer(CConnectionGuard& guard, const std::vector<uint8_t>& bytes, uint32_t address, uint16_t port)
{
    CNoReply reply;
    // The result is true when the guard drops the datagram and false when it lets it through. An
    // empty vector is offered with length 0.
    return guard.OnRawDatagram(RawDatagram{bytes.data(), int(bytes.size()), address, port}, reply);
}

// The same port goes into the crafted request and is given as the source port of the datagram.
bool Request(CConnectionGuard& guard, uint32_t address, uint16_t port)
{
    return Offer(guard, craft::BuildOpenConnectionRequest2(SERVER_PORT, port), address, port);
}

// ---- Bookkeeping ----

TEST(HandshakeBudget, CountsEachSourcePortOnceAndOnlyForItsAddress)
{
    // The clock stands still in this test, so no handshake can expire and every change in the
    // counts comes from the requests.
    CManualClock clock;
    CConnectionGuard guard(clock, 3);
    for (uint16_t port = 1000; port < 1003; ++port)
        EXPECT_FALSE(Request(guard, HOME, port)) << port;
    EXPECT_TRUE(Request(guard, HOME, 1003)) << "a fourth handshake from the address must wait";
    // RakNet asks again while it waits for the answer: still the same one.
    EXPECT_FALSE(Request(guard, HOME, 1001));
    EXPECT_FALSE(Request(guard, OTHER, 1003));
    // Still 3: the repeated request from port 1001 was not counted again, and the refused one from
    // port 1003 was not counted at all.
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
    // Were the address ignored, this would free the place of port 2 as well, and port 4 would get
    // through below.
    guard.OnConnectionOpened(OTHER, 2);  // another address: changes nothing
    // Port 3 was refused before. That left nothing behind, so it takes the place freed by port 1.
    EXPECT_FALSE(Request(guard, HOME, 3));
    EXPECT_TRUE(Request(guard, HOME, 4));

    // 2 and 3 count for their whole lifetime, and not a millisecond longer.
    clock.Advance(CConnectionGuard::HANDSHAKE_LIFETIME_MS - 1);
    EXPECT_TRUE(Request(guard, HOME, 4));
    clock.Advance(1);
    EXPECT_FALSE(Request(guard, HOME, 4));
    // All earlier handshakes have expired together, and the one just let through for port 4 is the
    // only one left.
    EXPECT_EQ(guard.GetInFlight(HOME), 1);
}

TEST(HandshakeBudget, LooksOnlyAtRequestsThatTakeAConnectionSlot)
{
    CManualClock clock;
    CConnectionGuard guard(clock, 1);
    ASSERT_FALSE(Request(guard, HOME, 1));
    // Shows that the budget of 1 is used up. From here a datagram counted as a handshake would be
    // dropped, so passing means it was not looked at.
    ASSERT_TRUE(Request(guard, HOME, 2));

    std::vector<uint8_t> request1 = craft::BuildOpenConnectionRequest2(SERVER_PORT, 9);
    // The rest of the datagram stays a valid second request, so only the id can make the
    // difference.
    request1[0] = ID_OPEN_CONNECTION_REQUEST_1;
    std::vector<uint8_t> wrongMagic = craft::BuildOpenConnectionRequest2(SERVER_PORT, 9);
    // Offset 5 lies inside the 16 magic bytes that follow the id.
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
    // Letting them pass is not enough: they must not have been entered in the table either.
    EXPECT_EQ(guard.GetInFlight(HOME), 1);
}

TEST(HandshakeBudget, ZeroBudgetLimitsNothing)
{
    CManualClock clock;
    CConnectionGuard guard(clock, 0);
    // A budget of 0 means no limit, not that everything is refused.
    for (uint16_t port = 1; port <= 200; ++port)
        ASSERT_FALSE(Request(guard, HOME, port));
    EXPECT_EQ(guard.GetDroppedCount(), 0u);
}

TEST(HandshakeBudget, FullTableDropsInsteadOfGrowing)
{
    CManualClock clock;
    // Every address sends a single request, far below the budget of 8, so a refusal can only come
    // from the full table.
    CConnectionGuard guard(clock, 8);
    for (uint32_t i = 0; i < uint32_t(CConnectionGuard::TABLE_SIZE); ++i)
        ASSERT_FALSE(Request(guard, Ipv4(10, 1, i >> 8, i & 0xFF), 5000)) << i;
    const uint32_t newcomer = Ipv4(10, 2, 0, 1);
    EXPECT_TRUE(Request(guard, newcomer, 5000));
    // Opens the connection of the first address, i = 0, which frees exactly one entry for the
    // newcomer.
    guard.OnConnectionOpened(Ipv4(10, 1, 0, 0), 5000);
    EXPECT_FALSE(Request(guard, newcomer, 5000));
}

TEST(HandshakeBudget, Setting)
{
    // The default when the configuration says nothing.
    EXPECT_EQ(HandshakeBudgetFromConfig(ServerConfig()), 8);

    ServerConfig config;
    ParseConfigLine(config, "handshakes_per_address 3");
    EXPECT_EQ(config.nHandshakesPerAddress, 3);

    // Values are held between 0 and 100. A negative one ends at 0 and so switches the limit off,
    // and 500 becomes 100.
    const struct {
        int32_t value;
        int budget;
    } cases[] = {{-5, 0}, {0, 0}, {1, 1}, {100, 100}, {500, 100}};
    for (const auto& c : cases) {
        config.nHandshakesPerAddress = c.value;
        EXPECT_EQ(HandshakeBudgetFromConfig(config), c.budget) << c.value;
    }
}

}  // namespace
