// The administrator login and the admin kick and ban messages over
// loopback.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/server.h"
#include "players/player_pool.h"
#include "shared/message_ids.h"
#include "support/server_messages.h"
#include "support/server_fixture.h"

#include "funcs_support.h"

namespace {

using namespace funcs_test;

const char* const LOGGED_IN = "*> Logged in as an admin. <*";
const char* const LOGIN_FAILED = "*> Failed to log in as an admin. <*";

BitWriter Login(const std::string& password, int64_t lengthField = -1)
{
    BitWriter out;
    out.WriteU32(static_cast<uint32_t>(lengthField < 0 ? int64_t(password.size()) : lengthField));
    out.WriteBytes(password.data(), password.size());
    return out;
}

ClientMessageMsg LoginAnswer(ServerFixture& fixture, TestClient& client, const BitWriter& login)
{
    client.Send(MSG_ADMIN_LOGIN, login);
    return DecodeOrFail<ClientMessageMsg>(fixture.WaitFor(client, MSG_CLIENT_MESSAGE));
}

BitWriter Target(int slot)
{
    BitWriter out;
    out.WriteU8(static_cast<uint8_t>(slot));
    return out;
}

// Quiet players joined in this order; empty when one of them could not join.
std::vector<TestClient*> QuietPlayers(ServerFixture& fixture, std::initializer_list<const char*> names)
{
    std::vector<TestClient*> players;
    for (const char* name : names) {
        TestClient* client = QuietPlayer(fixture, name);
        if (!client)
            return {};
        players.push_back(client);
    }
    return players;
}

ServerOptions WithAdminPassword()
{
    ServerOptions options;
    options.configLines = {"adminpass Sesame"};
    return options;
}

bool IsAdmin(int id)
{
    return Funcs()->IsPlayerAdmin(id) != 0;
}

TEST(Admin, WithoutAnAdminPasswordEveryLoginFails)
{
    ServerFixture fixture;
    ASSERT_TRUE(fixture.Started());
    TestClient* client = QuietPlayer(fixture, "Hopeful");
    ASSERT_NE(client, nullptr);
    for (const std::string& password : {std::string(), std::string("admin"), std::string(" ")}) {
        const ClientMessageMsg answer = LoginAnswer(fixture, *client, Login(password));
        EXPECT_EQ(answer.colour, 0xFFFFFF00u) << "'" << password << "'";
        EXPECT_EQ(answer.text, LOGIN_FAILED);
    }
    EXPECT_FALSE(IsAdmin(client->Index()));
}

TEST(Admin, OnlyTheExactPasswordLogsIn)
{
    ServerFixture fixture(WithAdminPassword());
    ASSERT_TRUE(fixture.Started());
    TestClient* client = QuietPlayer(fixture, "Keeper");
    ASSERT_NE(client, nullptr);
    const int id = client->Index();

    struct Case {
        BitWriter login;
        bool succeeds;
    } cases[] = {
        {Login("sesame"), false},
        {Login("Sesam"), false},
        {Login("Sesame2"), false},
        {Login(std::string("Sesame\0x", 8)), true},  // a text ends at its NUL
        {Login("Sesame", 20), false},                // promises more than it holds: empty
        {Login(""), false},
        {Login("Sesame"), true},
        {Login("wrong"), false},                     // keeps the earlier login
        {Login("Sesame"), true},                     // logging in again works again
    };
    bool admin = false;
    for (const Case& c : cases) {
        const ClientMessageMsg answer = LoginAnswer(fixture, *client, c.login);
        EXPECT_EQ(answer.text, c.succeeds ? LOGGED_IN : LOGIN_FAILED);
        EXPECT_EQ(answer.colour, c.succeeds ? 0xFFFFFFFFu : 0xFFFFFF00u);
        admin = admin || c.succeeds;
        EXPECT_EQ(IsAdmin(id), admin);
    }
    // A failure has no other consequence.
    EXPECT_TRUE(client->IsConnected());
    EXPECT_NE(fixture.Server().GetPlayerPool()->Get(id), nullptr);
}

TEST(Admin, KickAndBanNeedAnAdministrator)
{
    ServerFixture fixture;
    ASSERT_TRUE(fixture.Started());
    const std::vector<TestClient*> players = QuietPlayers(fixture, {"Boss", "Target", "Other"});
    ASSERT_EQ(3u, players.size());
    TestClient* boss = players[0];
    TestClient* target = players[1];
    TestClient* other = players[2];
    CPlayerPool* pool = fixture.Server().GetPlayerPool();

    // Not an administrator: ignored silently.
    boss->Send(MSG_ADMIN_KICK, Target(target->Index()));
    boss->Send(MSG_ADMIN_BAN, Target(target->Index()));
    Funcs()->SendGameMessage(boss->Index(), 0, "marker");
    ReceiveUntil(fixture, *boss, MSG_GAME_MESSAGE);
    EXPECT_NE(pool->Get(target->Index()), nullptr);
    EXPECT_FALSE(fixture.Output().ContainsPart("kicked player"));

    Funcs()->SetPlayerAdmin(boss->Index(), 1);

    // A message too short to name its target names nobody (slot 0 is the
    // administrator itself here, and would otherwise be thrown out).
    ASSERT_EQ(boss->Index(), 0);
    boss->Send(MSG_ADMIN_KICK);
    boss->Send(MSG_ADMIN_BAN);
    Funcs()->SendGameMessage(boss->Index(), 0, "marker");
    ReceiveUntil(fixture, *boss, MSG_GAME_MESSAGE);
    EXPECT_NE(pool->Get(0), nullptr);

    // A kick: logged, the target told, and gone.
    const int targetSlot = target->Index();
    const int otherSlot = other->Index();
    const std::string kickLine = "Admin 'Boss' (0) kicked player 'Target' (" + std::to_string(targetSlot) + ").";
    boss->Send(MSG_ADMIN_KICK, Target(targetSlot));
    KickedMsg notice;
    ASSERT_TRUE(Decode(fixture.WaitFor(*target, MSG_KICKED)->payload, notice));
    EXPECT_EQ(notice.banned, 0);
    EXPECT_TRUE(fixture.Output().Contains(kickLine));
    ASSERT_TRUE(fixture.TickUntil([&] { return pool->Get(targetSlot) == nullptr; }));

    // An empty slot: no line, but a connection there that has not joined is
    // closed.
    fixture.Output().Clear();
    TestClient* stranger = fixture.ConnectClient();
    ASSERT_NE(stranger, nullptr);
    const int strangerSlot = stranger->Index();
    boss->Send(MSG_ADMIN_KICK, Target(strangerSlot));
    EXPECT_TRUE(fixture.WaitForDisconnect(*stranger));
    EXPECT_EQ(fixture.Server().GetConnectionState(strangerSlot), 0);
    EXPECT_FALSE(fixture.Output().ContainsPart("kicked player"));

    // A ban: no line of its own; the leaving line and the ban file record it.
    boss->Send(MSG_ADMIN_BAN, Target(otherSlot));
    ASSERT_TRUE(Decode(fixture.WaitFor(*other, MSG_KICKED)->payload, notice));
    EXPECT_EQ(notice.banned, 1);
    ASSERT_TRUE(fixture.TickUntil([&] { return pool->Get(otherSlot) == nullptr; }));
    EXPECT_TRUE(fixture.Output().Contains("Player 'Other' ID " + std::to_string(otherSlot) + " disconnected (kicked)."));
    EXPECT_FALSE(fixture.Output().ContainsPart("Admin"));
    EXPECT_EQ(ReadFile(fixture.Directory() + "/tazu-svr.banlist"), "127.0.0.1\n");
}

// Every login leaves a line with slot, name and address, never the password
// offered; five failures on one connection (since its last success) end it.
TEST(Admin, LoginsAreLoggedAndTheFifthFailureKicks)
{
    ServerFixture fixture(WithAdminPassword());
    ASSERT_TRUE(fixture.Started());
    TestClient* client = QuietPlayer(fixture, "Guesser");
    ASSERT_NE(client, nullptr);
    const std::string who = "Player 'Guesser' (ID " + std::to_string(client->Index()) + ") from 127.0.0.1";

    EXPECT_EQ(LoginAnswer(fixture, *client, Login("Sesame")).text, LOGGED_IN);
    EXPECT_TRUE(fixture.Output().Contains(who + " logged in as an admin."));
    for (int failure = 1; failure <= 4; ++failure) {
        EXPECT_EQ(LoginAnswer(fixture, *client, Login("guess" + std::to_string(failure))).text, LOGIN_FAILED);
        EXPECT_TRUE(fixture.Output().Contains(who + " failed to log in as an admin (" + std::to_string(failure) +
                                              " of 5)."));
    }
    // A success in between starts the count again.
    EXPECT_EQ(LoginAnswer(fixture, *client, Login("Sesame")).text, LOGGED_IN);
    for (int failure = 1; failure <= 4; ++failure)
        EXPECT_EQ(LoginAnswer(fixture, *client, Login("again" + std::to_string(failure))).text, LOGIN_FAILED);
    EXPECT_TRUE(client->IsConnected());

    client->Send(MSG_ADMIN_LOGIN, Login("again5"));
    KickedMsg notice;
    ASSERT_TRUE(Decode(fixture.WaitFor(*client, MSG_KICKED)->payload, notice));
    EXPECT_EQ(notice.banned, 0);
    EXPECT_TRUE(fixture.TickUntil([&] { return fixture.Server().GetPlayerPool()->Get(0) == nullptr; }));
    EXPECT_TRUE(fixture.Output().Contains(who + " failed to log in as an admin (5 of 5)."));
    EXPECT_TRUE(fixture.Output().Contains("Kicking player " + who.substr(7) + " after 5 failed admin logins."));
    EXPECT_TRUE(fixture.Output().Contains("Player 'Guesser' ID 0 disconnected (kicked)."));
    for (const std::string& line : fixture.Output().Lines()) {
        EXPECT_EQ(std::string::npos, line.find("Sesame")) << line;
        EXPECT_EQ(std::string::npos, line.find("guess")) << line;
        EXPECT_EQ(std::string::npos, line.find("again")) << line;
    }
}

// A ban covers an address: every player on it leaves at once, told it is
// banned and announced as kicked, instead of timing out later.
TEST(Admin, ABanRemovesEveryPlayerOnTheAddressAtOnce)
{
    ServerFixture fixture;
    ASSERT_TRUE(fixture.Started());
    const std::vector<TestClient*> players = QuietPlayers(fixture, {"Boss", "Target", "Roommate"});
    ASSERT_EQ(3u, players.size());
    CPlayerPool* pool = fixture.Server().GetPlayerPool();

    // The administrator bans the second player; the other two share the
    // address (every test client comes from 127.0.0.1).
    Funcs()->SetPlayerAdmin(players[0]->Index(), 1);
    players[0]->Send(MSG_ADMIN_BAN, Target(players[1]->Index()));
    for (TestClient* client : players) {
        KickedMsg notice;
        ASSERT_TRUE(Decode(fixture.WaitFor(*client, MSG_KICKED)->payload, notice));
        EXPECT_EQ(notice.banned, 1);
    }
    // Without advancing the clock: no time-out is involved.
    ASSERT_TRUE(fixture.TickUntil([&] { return pool->GetCount() == 0; }));
    for (const char* name : {"Boss", "Target", "Roommate"})
        EXPECT_TRUE(fixture.Output().ContainsPart(std::string("Player '") + name + "' ID ")) << name;
    EXPECT_EQ(3, fixture.Output().CountPart(" disconnected (kicked)."));
    EXPECT_FALSE(fixture.Output().ContainsPart("(timeout)"));
    EXPECT_EQ(ReadFile(fixture.Directory() + "/tazu-svr.banlist"), "127.0.0.1\n");
}

}  // namespace
