// The per-address lockout of the administrator login and the connection
// refusals that may come with it, without a network.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "MessageIdentifiers.h"
#include "core/config.h"
#include "net/connection_guard.h"
#include "platform/clock.h"
#include "session/admin_lockout.h"
#include "support/raknet_craft.h"

namespace {

constexpr uint32_t Ipv4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return a | b << 8 | c << 16 | d << 24; }
constexpr uint32_t GUESSER = Ipv4(192, 0, 2, 1);
constexpr uint32_t NEIGHBOUR = Ipv4(192, 0, 2, 2);
constexpr uint32_t MINUTE = 60000;

AdminLockoutSettings Settings(int tries, uint32_t lockoutSeconds)
{
    AdminLockoutSettings settings;
    settings.nTries = tries;
    settings.uLockoutMs = lockoutSeconds * 1000u;
    return settings;
}

// Fails `count` times from the address; whether the last failure locked it.
bool FailTimes(CAdminLockout& lockout, uint32_t address, int count, uint32_t now)
{
    bool locked = false;
    for (int i = 0; i < count; ++i)
        locked = lockout.OnFailure(address, now).bLockedOut;
    return locked;
}

TEST(AdminLockout, Settings)
{
    const AdminLockoutSettings defaults = AdminLockoutFromConfig(ServerConfig());
    EXPECT_EQ(defaults.nTries, 5);
    EXPECT_EQ(defaults.uLockoutMs, 600000u);
    EXPECT_FALSE(defaults.bRefuseConnections);

    ServerConfig config;
    ParseConfigLine(config, "admin_tries 3");
    ParseConfigLine(config, "ADMIN_LOCKOUT_SECONDS 90");
    ParseConfigLine(config, "admin_lockout_ban 1");
    const AdminLockoutSettings read = AdminLockoutFromConfig(config);
    EXPECT_EQ(read.nTries, 3);
    EXPECT_EQ(read.uLockoutMs, 90000u);
    EXPECT_TRUE(read.bRefuseConnections);

    const struct {
        int32_t tries, seconds, ban;
        int expectedTries;
        uint32_t expectedMs;
        bool refuses;
    } cases[] = {
        {0, 600, 0, 0, 600000u, false},           // no per-address limit
        {-4, 0, 2, 0, 1000u, true},               // below the bounds; any other number switches the ban on
        {1, -1, -1, 1, 1000u, true},
        {5000, 86401, 0, CAdminLockout::MAX_TRIES, 86400000u, false},
        {2147483647, 2147483647, 0, CAdminLockout::MAX_TRIES, 86400000u, false},  // no overflow into milliseconds
    };
    for (const auto& c : cases) {
        config.nAdminTries = c.tries;
        config.nAdminLockoutSeconds = c.seconds;
        config.nAdminLockoutBan = c.ban;
        const AdminLockoutSettings s = AdminLockoutFromConfig(config);
        EXPECT_EQ(s.nTries, c.expectedTries) << c.tries;
        EXPECT_EQ(s.uLockoutMs, c.expectedMs) << c.seconds;
        EXPECT_EQ(s.bRefuseConnections, c.refuses) << c.ban;
    }
}

TEST(AdminLockout, TheLimitLocksTheAddressForTheLockoutTimeOnly)
{
    CAdminLockout lockout(Settings(3, 600));
    const uint32_t start = 5000;
    EXPECT_FALSE(FailTimes(lockout, GUESSER, 2, start));
    EXPECT_FALSE(lockout.CheckAttempt(GUESSER, start).bRefused);
    const AdminLoginFailure third = lockout.OnFailure(GUESSER, start + 10);
    EXPECT_TRUE(third.bLockedOut);
    EXPECT_EQ(third.nFailures, 3);
    EXPECT_EQ(third.uLockedUntil, start + 10 + 600000u);

    // Another address is not touched.
    EXPECT_FALSE(lockout.CheckAttempt(NEIGHBOUR, start + 10).bRefused);
    EXPECT_FALSE(lockout.IsLockedOut(NEIGHBOUR, start + 10));

    const AdminLoginRefusal refused = lockout.CheckAttempt(GUESSER, start + 10);
    EXPECT_TRUE(refused.bRefused);
    EXPECT_EQ(refused.uRefusedSoFar, 1u);
    EXPECT_EQ(refused.uSecondsLeft, 600u);
    EXPECT_TRUE(lockout.CheckAttempt(GUESSER, third.uLockedUntil - 1).bRefused);
    EXPECT_EQ(lockout.CheckAttempt(GUESSER, third.uLockedUntil - 1500).uSecondsLeft, 2u);  // rounded up

    // Over: a fresh count, which needs the full number of failures again.
    EXPECT_FALSE(lockout.CheckAttempt(GUESSER, third.uLockedUntil).bRefused);
    EXPECT_FALSE(FailTimes(lockout, GUESSER, 2, third.uLockedUntil));
    EXPECT_TRUE(FailTimes(lockout, GUESSER, 1, third.uLockedUntil));
}

TEST(AdminLockout, RefusalsAreLoggedAtMostOnceAMinute)
{
    CAdminLockout lockout(Settings(1, 600));
    const uint32_t start = 1000;
    ASSERT_TRUE(FailTimes(lockout, GUESSER, 1, start));
    const struct {
        uint32_t at;
        bool logDue;
        uint32_t refusedSoFar;
    } steps[] = {
        {start, true, 1},  {start + 1, false, 2},         {start + MINUTE - 1, false, 3},
        {start + MINUTE, true, 4}, {start + MINUTE + 5, false, 5}, {start + 5 * MINUTE, true, 6},
    };
    for (const auto& step : steps) {
        const AdminLoginRefusal refusal = lockout.CheckAttempt(GUESSER, step.at);
        EXPECT_TRUE(refusal.bRefused) << step.at;
        EXPECT_EQ(refusal.bLogDue, step.logDue) << step.at;
        EXPECT_EQ(refusal.uRefusedSoFar, step.refusedSoFar) << step.at;
    }
    // The next lockout logs its first refusal again, counting from 1.
    ASSERT_TRUE(FailTimes(lockout, GUESSER, 1, start + 600000));
    const AdminLoginRefusal again = lockout.CheckAttempt(GUESSER, start + 600000);
    EXPECT_TRUE(again.bLogDue);
    EXPECT_EQ(again.uRefusedSoFar, 1u);
}

TEST(AdminLockout, FailuresCountWithinTheWindowAndASuccessClearsThem)
{
    CAdminLockout lockout(Settings(3, 60));
    // Two failures, then the window passes: the count starts again.
    EXPECT_FALSE(FailTimes(lockout, GUESSER, 2, 1000));
    EXPECT_EQ(lockout.OnFailure(GUESSER, 1000 + MINUTE).nFailures, 1);
    EXPECT_FALSE(FailTimes(lockout, GUESSER, 1, 1000 + MINUTE + 1));

    // A success from the address clears its count.
    lockout.OnSuccess(GUESSER);
    EXPECT_EQ(lockout.GetLiveCount(1000 + MINUTE + 2), 0);
    EXPECT_FALSE(FailTimes(lockout, GUESSER, 2, 1000 + MINUTE + 2));
    EXPECT_TRUE(FailTimes(lockout, GUESSER, 1, 1000 + MINUTE + 2));
}

TEST(AdminLockout, NoLimitAndUnknownAddressesCountNothing)
{
    CAdminLockout unlimited(Settings(0, 600));
    EXPECT_FALSE(FailTimes(unlimited, GUESSER, 100, 1000));
    EXPECT_FALSE(unlimited.CheckAttempt(GUESSER, 1000).bRefused);
    EXPECT_EQ(unlimited.GetLiveCount(1000), 0);

    CAdminLockout lockout(Settings(1, 600));
    EXPECT_FALSE(FailTimes(lockout, 0, 10, 1000));
    EXPECT_FALSE(lockout.CheckAttempt(0, 1000).bRefused);
    EXPECT_EQ(lockout.GetLiveCount(1000), 0);
}

TEST(AdminLockout, HoldsAcrossTheWrapOfTheMillisecondCount)
{
    CAdminLockout lockout(Settings(2, 600));
    const uint32_t start = 0xFFFFFFFFu - 1000;
    EXPECT_FALSE(FailTimes(lockout, GUESSER, 1, start));
    EXPECT_TRUE(FailTimes(lockout, GUESSER, 1, start + 2000));  // after the wrap, in the same window
    EXPECT_TRUE(lockout.CheckAttempt(GUESSER, start + 2000 + 599999).bRefused);
    EXPECT_FALSE(lockout.CheckAttempt(GUESSER, start + 2000 + 600000).bRefused);
}

TEST(AdminLockout, TheTableStaysBoundedAndKeepsLockoutsUnderAFloodOfAddresses)
{
    CAdminLockout lockout(Settings(2, 600));
    const uint32_t now = 1000;
    ASSERT_TRUE(FailTimes(lockout, GUESSER, 2, now));
    ASSERT_FALSE(FailTimes(lockout, NEIGHBOUR, 1, now));
    // Far more addresses than the table holds, each failing once.
    for (uint32_t i = 0; i < 20000; ++i)
        lockout.OnFailure(Ipv4(10, i >> 16, (i >> 8) & 0xFF, i & 0xFF), now + 1 + i);
    const uint32_t later = now + 30000;
    EXPECT_EQ(lockout.GetLiveCount(later), CAdminLockout::TABLE_SIZE);
    // The lockout outlasts the flood; the oldest open count went first.
    EXPECT_TRUE(lockout.IsLockedOut(GUESSER, later));
    EXPECT_FALSE(FailTimes(lockout, NEIGHBOUR, 1, later));
    // The newest addresses are still counted: a second failure locks them.
    EXPECT_TRUE(FailTimes(lockout, Ipv4(10, 0, 78, 31), 1, later));  // address 19999

    // A table full of lockouts gives up the one that ends first.
    CAdminLockout full(Settings(1, 600));
    for (uint32_t i = 0; i < uint32_t(CAdminLockout::TABLE_SIZE); ++i)
        ASSERT_TRUE(FailTimes(full, Ipv4(10, 1, i >> 8, i & 0xFF), 1, now + i));
    ASSERT_TRUE(FailTimes(full, GUESSER, 1, now + 5000));
    EXPECT_EQ(full.GetLiveCount(now + 5000), CAdminLockout::TABLE_SIZE);
    EXPECT_FALSE(full.IsLockedOut(Ipv4(10, 1, 0, 0), now + 5000));
    EXPECT_TRUE(full.IsLockedOut(Ipv4(10, 1, 0, 1), now + 5000));
    EXPECT_TRUE(full.IsLockedOut(GUESSER, now + 5000));
}

// ---- Connection refusals of the connection guard ----

constexpr uint16_t SERVER_PORT = 7777;

class CRecordingReply final : public IRawReply {
public:
    void Send(const uint8_t* data, int length) override { sent.emplace_back(data, data + length); }
    std::vector<std::vector<uint8_t>> sent;
};

std::vector<uint8_t> Request(uint8_t id)
{
    std::vector<uint8_t> bytes = craft::BuildOpenConnectionRequest2(SERVER_PORT, 9);
    bytes[0] = id;
    return bytes;
}

bool Offer(CConnectionGuard& guard, const std::vector<uint8_t>& bytes, uint32_t address, CRecordingReply& reply)
{
    return guard.OnRawDatagram(RawDatagram{bytes.data(), int(bytes.size()), address, 4000}, reply);
}

TEST(ConnectionRefusal, ARefusedAddressIsAnsweredAsBannedUntilItsTimeEnds)
{
    CManualClock clock;
    // No handshake budget: refusals hold without one.
    CConnectionGuard guard(clock, 0);
    guard.SetServerGuid(0x0102030405060708ull);
    guard.SetServerTime(1000);
    guard.RefuseConnections(GUESSER, 61000);

    std::vector<uint8_t> expected = {ID_CONNECTION_BANNED};
    expected.insert(expected.end(), RAKNET_OFFLINE_MESSAGE_ID, RAKNET_OFFLINE_MESSAGE_ID + 16);
    for (uint8_t b = 1; b <= 8; ++b)
        expected.push_back(b);
    for (const uint8_t id : {uint8_t(ID_OPEN_CONNECTION_REQUEST_1), uint8_t(ID_OPEN_CONNECTION_REQUEST_2)}) {
        CRecordingReply reply;
        EXPECT_TRUE(Offer(guard, Request(id), GUESSER, reply)) << int(id);
        ASSERT_EQ(reply.sent.size(), 1u);
        EXPECT_EQ(reply.sent[0], expected);
    }
    // The neighbour, and the address's traffic that opens no connection
    // (its connections so far, queries), pass without an answer.
    std::vector<uint8_t> shortRequest = Request(ID_OPEN_CONNECTION_REQUEST_1);
    shortRequest.resize(24);
    const struct {
        std::vector<uint8_t> bytes;
        uint32_t address;
    } passing[] = {
        {Request(ID_OPEN_CONNECTION_REQUEST_1), NEIGHBOUR},
        {craft::BuildDataDatagram(0, {craft::Fragment(1, 2, 0, {1, 2, 3})}), GUESSER},
        {{'T', 'A', 'Z', 'U', 127, 0, 0, 1, 0x61, 0x1E, 'i'}, GUESSER},
        {shortRequest, GUESSER},
    };
    for (const auto& p : passing) {
        CRecordingReply reply;
        EXPECT_FALSE(Offer(guard, p.bytes, p.address, reply)) << p.bytes.size();
        EXPECT_TRUE(reply.sent.empty());
    }
    EXPECT_EQ(guard.GetRefusedCount(), 2u);

    // A shorter refusal does not cut a longer one short.
    guard.RefuseConnections(GUESSER, 2000);
    guard.SetServerTime(60999);
    EXPECT_TRUE(guard.IsRefusing(GUESSER));
    // The server's time ends it, whatever the guard's own clock says.
    clock.Advance(1000000);
    EXPECT_TRUE(guard.IsRefusing(GUESSER));
    guard.SetServerTime(61000);
    EXPECT_FALSE(guard.IsRefusing(GUESSER));
    CRecordingReply reply;
    EXPECT_FALSE(Offer(guard, Request(ID_OPEN_CONNECTION_REQUEST_1), GUESSER, reply));
}

TEST(ConnectionRefusal, AFullTableGivesUpTheRefusalThatEndsFirst)
{
    CManualClock clock;
    CConnectionGuard guard(clock, 8);
    guard.SetServerTime(0);
    for (uint32_t i = 0; i < uint32_t(CConnectionGuard::REFUSAL_TABLE_SIZE); ++i)
        guard.RefuseConnections(Ipv4(10, 1, i >> 8, i & 0xFF), 10000 + i);
    guard.RefuseConnections(GUESSER, 50000);
    EXPECT_TRUE(guard.IsRefusing(GUESSER));
    EXPECT_FALSE(guard.IsRefusing(Ipv4(10, 1, 0, 0)));
    EXPECT_TRUE(guard.IsRefusing(Ipv4(10, 1, 0, 1)));
    // Ended refusals make room: a new table's worth fits beside the one
    // still running.
    guard.SetServerTime(20000);
    for (uint32_t i = 0; i + 1 < uint32_t(CConnectionGuard::REFUSAL_TABLE_SIZE); ++i)
        guard.RefuseConnections(Ipv4(10, 2, i >> 8, i & 0xFF), 30000);
    EXPECT_TRUE(guard.IsRefusing(GUESSER));
    EXPECT_TRUE(guard.IsRefusing(Ipv4(10, 2, 0, 0)));
    EXPECT_TRUE(guard.IsRefusing(Ipv4(10, 2, 3, 254)));
    EXPECT_FALSE(guard.IsRefusing(Ipv4(10, 1, 0, 1)));
}

}  // namespace
