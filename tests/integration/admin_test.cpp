// The administrator login and the admin kick and ban messages over
// loopback.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/server.h"
#include "net/network.h"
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

// ---- Failed logins per address, across reconnects ----

// The answer to a login, skipping the announcements of other players that
// may come in between.
ClientMessageMsg AnswerAmongOthers(ServerFixture& fixture, TestClient& client, const BitWriter& login)
{
    client.Send(MSG_ADMIN_LOGIN, login);
    for (int skipped = 0; skipped < 20; ++skipped) {
        const ClientMessageMsg answer = DecodeOrFail<ClientMessageMsg>(fixture.WaitFor(client, MSG_CLIENT_MESSAGE));
        if (answer.text == LOGGED_IN || answer.text == LOGIN_FAILED || answer.text.empty())
            return answer;
    }
    return ClientMessageMsg();
}

const char* const GUESSER_ADDRESS = "127.0.0.1";
const char* const NEIGHBOUR_ADDRESS = "127.0.0.2";
constexpr uint32_t LOCKOUT_MS = 600000;

// The client leaves of its own accord; true once the server has let go of
// its player.
bool Leave(ServerFixture& fixture, TestClient* client)
{
    const int slot = client->Index();
    fixture.RemoveClient(client);
    return fixture.TickUntil([&] { return fixture.Server().GetPlayerPool()->Get(slot) == nullptr; });
}

// The server kicks the client: it is told so and its player goes.
bool IsKicked(ServerFixture& fixture, TestClient& client)
{
    const int slot = client.Index();
    KickedMsg notice;
    const auto message = fixture.WaitFor(client, MSG_KICKED);
    return message && Decode(message->payload, notice) && notice.banned == 0 &&
           fixture.TickUntil([&] { return fixture.Server().GetPlayerPool()->Get(slot) == nullptr; });
}

ServerOptions WithLockout(bool refuseConnections)
{
    ServerOptions options = WithAdminPassword();
    options.configLines.push_back("admin_tries 5");
    options.configLines.push_back("admin_lockout_seconds 600");
    if (refuseConnections)
        options.configLines.push_back("admin_lockout_ban 1");
    return options;
}

// "Player 'NAME' (ID N) from ADDRESS", as the login lines name a player.
std::string Who(const char* name, const TestClient& client, const char* address)
{
    return std::string("player '") + name + "' (ID " + std::to_string(client.Index()) + ") from " + address;
}

// Guesses spread over connections: two per connection, then the client
// leaves and comes back, until the address has made `admin_tries` of them.
// The last one kicks, which the log must say. Returns the number of
// connections used, 0 on a fault.
int GuessUntilLockedOut(ServerFixture& fixture, const char* localAddress)
{
    int guesses = 0;
    for (int connection = 1; connection <= 3; ++connection) {
        TestClient* client = QuietPlayerFrom(fixture, localAddress, "Guesser" + std::to_string(connection));
        if (!client)
            return 0;
        for (int onThis = 0; onThis < 2 && guesses < 5; ++onThis) {
            ++guesses;
            if (AnswerAmongOthers(fixture, *client, Login("guess" + std::to_string(guesses))).text != LOGIN_FAILED)
                return 0;
        }
        if (guesses == 5) {
            const std::string kickLine = "Kicking " + Who("Guesser3", *client, localAddress) +
                                         " after too many failed admin logins from its address.";
            return IsKicked(fixture, *client) && fixture.Output().Contains(kickLine) ? connection : 0;
        }
        if (!Leave(fixture, client))
            return 0;
    }
    return 0;
}

TEST(Admin, AReconnectingClientGetsNoMoreGuessesThanTheLimit)
{
    ServerFixture fixture(WithLockout(false));
    ASSERT_TRUE(fixture.Started());
    ASSERT_EQ(GuessUntilLockedOut(fixture, GUESSER_ADDRESS), 3);
    EXPECT_TRUE(fixture.Output().Contains(
        "Admin logins from 127.0.0.1 are refused for 600 seconds after 5 failed logins."));

    // The sixth guess, on a new connection, is refused even with the right
    // password; the connection itself is welcome.
    TestClient* back = QuietPlayerFrom(fixture, GUESSER_ADDRESS, "Returner");
    ASSERT_NE(back, nullptr);
    for (int attempt = 0; attempt < 3; ++attempt) {
        const ClientMessageMsg answer = AnswerAmongOthers(fixture, *back, Login("Sesame"));
        EXPECT_EQ(answer.text, LOGIN_FAILED);
        EXPECT_EQ(answer.colour, 0xFFFFFF00u);
    }
    EXPECT_FALSE(IsAdmin(back->Index()));
    // One line for the refusals of the minute, with the address and count.
    EXPECT_EQ(1, fixture.Output().CountPart("Refused an admin login"));
    const std::string returner = Who("Returner", *back, GUESSER_ADDRESS);
    EXPECT_TRUE(fixture.Output().Contains("Refused an admin login of " + returner +
                                          ": the address is locked out for 600 more seconds (1 attempts refused so "
                                          "far)."));
    EXPECT_FALSE(fixture.Output().ContainsPart("'Returner' (ID " + std::to_string(back->Index()) + ") from 127.0.0.1 "
                                               "failed"));

    // Another address is not affected.
    TestClient* neighbour = QuietPlayerFrom(fixture, NEIGHBOUR_ADDRESS, "Neighbour");
    ASSERT_NE(neighbour, nullptr);
    EXPECT_EQ(AnswerAmongOthers(fixture, *neighbour, Login("Sesame")).text, LOGGED_IN);
    EXPECT_TRUE(IsAdmin(neighbour->Index()));
    EXPECT_TRUE(fixture.Output().Contains("P" + Who("Neighbour", *neighbour, NEIGHBOUR_ADDRESS).substr(1) +
                                          " logged in as an admin."));

    // A minute later the next refusal is on record again, with the count.
    fixture.Tick(60000);
    EXPECT_EQ(AnswerAmongOthers(fixture, *back, Login("Sesame")).text, LOGIN_FAILED);
    EXPECT_TRUE(fixture.Output().Contains("Refused an admin login of " + returner +
                                          ": the address is locked out for 540 more seconds (4 attempts refused so "
                                          "far)."));

    // Refused attempts still count on their connection: the fifth kicks.
    back->Send(MSG_ADMIN_LOGIN, Login("Sesame"));
    ASSERT_TRUE(IsKicked(fixture, *back));
    EXPECT_TRUE(fixture.Output().Contains("Kicking " + returner + " after 5 failed admin logins."));

    // Once the lockout is over the right password works again, and the
    // address has its full number of tries.
    fixture.Tick(LOCKOUT_MS - 60000);
    TestClient* later = QuietPlayerFrom(fixture, GUESSER_ADDRESS, "Later");
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(AnswerAmongOthers(fixture, *later, Login("Sesame")).text, LOGGED_IN);
    EXPECT_TRUE(IsAdmin(later->Index()));
    for (int failure = 1; failure <= 4; ++failure)
        EXPECT_EQ(AnswerAmongOthers(fixture, *later, Login("wrong")).text, LOGIN_FAILED);
    EXPECT_EQ(AnswerAmongOthers(fixture, *later, Login("Sesame")).text, LOGGED_IN);
    for (const std::string& line : fixture.Output().Lines())
        EXPECT_EQ(std::string::npos, line.find("Sesame")) << line;
}

// With admin_lockout_ban the locked-out address cannot even connect until
// the lockout ends; its connections so far stay, and no ban is stored.
TEST(Admin, TheLockoutCanRefuseTheAddressesNewConnections)
{
    ServerFixture fixture(WithLockout(true));
    ASSERT_TRUE(fixture.Started());
    TestClient* roommate = QuietPlayerFrom(fixture, GUESSER_ADDRESS, "Roommate");
    ASSERT_NE(roommate, nullptr);
    ASSERT_GT(GuessUntilLockedOut(fixture, GUESSER_ADDRESS), 0);
    EXPECT_TRUE(fixture.Output().Contains("Admin logins from 127.0.0.1 are refused for 600 seconds after 5 failed "
                                          "logins; so are its new connections."));

    TestClient* refused = fixture.AddClient();
    EXPECT_EQ(fixture.ConnectAndOpen(*refused), ConnectResult::Banned);
    TestClient* neighbour = QuietPlayerFrom(fixture, NEIGHBOUR_ADDRESS, "Neighbour");
    EXPECT_NE(neighbour, nullptr);

    // The roommate's connection is still served.
    Funcs()->SendGameMessage(roommate->Index(), 0, "still here");
    EXPECT_TRUE(fixture.WaitFor(*roommate, MSG_GAME_MESSAGE).has_value());
    EXPECT_TRUE(roommate->IsConnected());
    EXPECT_NE(fixture.Server().GetPlayerPool()->GetLive(roommate->Index()), nullptr);
    // Nothing in the ban list or its file.
    EXPECT_FALSE(fixture.Network().IsBanned(GUESSER_ADDRESS));
    EXPECT_FALSE(std::filesystem::exists(fixture.Directory() + "/tazu-svr.banlist"));

    fixture.Tick(LOCKOUT_MS - 1);
    TestClient* stillRefused = fixture.AddClient();
    EXPECT_EQ(fixture.ConnectAndOpen(*stillRefused), ConnectResult::Banned);
    fixture.Tick(1);
    TestClient* back = QuietPlayerFrom(fixture, GUESSER_ADDRESS, "Back");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(AnswerAmongOthers(fixture, *back, Login("Sesame")).text, LOGGED_IN);
}

}  // namespace
