// Queries against an in-process server on loopback: answered straight from
// the game socket, without ticks and without a connection, while RakNet goes
// on serving game clients on the same port.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include "core/config.h"
#include "core/server.h"
#include "net/query.h"
#include "players/player_pool.h"
#include "query_support.h"
#include "shared/message_ids.h"
#include "support/server_messages.h"
#include "support/server_fixture.h"
#include "world/world_settings.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds the reply an unchanged server gives to an "i" query: the first 11 bytes of the request
// with a new tag, then the version at 11, the password flag at 23, players at 24, maximum players
// at 26, and from 28 on three texts, each behind a four-byte length. The other helpers and tests
// read replies at these same offsets. The request must hold at least 11 bytes.
Bytes ExpectedDefaultInfo(const Bytes& request)
{
    Bytes b(request.begin(), request.begin() + 11);
    memcpy(b.data(), "TZ04", 4);
    // Eight characters in a field of twelve: the array's remaining four bytes are zero, and all
    // twelve are sent.
    const char version[12] = "04rel004";
    b.insert(b.end(), version, version + 12);
    const uint8_t fixed[] = {0, 0, 0, 50, 0};  // no password, 0 players, 50 maximum
    b.insert(b.end(), fixed, fixed + sizeof fixed);
    for (const char* text : {"Tazu Server", "Default", "Corvana"}) {
        // The length is little-endian. Filling the low byte alone is enough for texts shorter than
        // 256 characters.
        const uint8_t length[4] = {static_cast<uint8_t>(strlen(text)), 0, 0, 0};
        b.insert(b.end(), length, length + 4);
        b.insert(b.end(), text, text + strlen(text));
    }
    return b;
}

// The names of a "c" reply, or nothing when it is malformed.
std::optional<std::vector<std::string>> ClientNames(const Bytes& reply)
{
    // 11 header bytes and a two-byte count: the shortest valid reply, which is also the whole
    // reply when nobody is playing.
    if (reply.size() < 13)
        return std::nullopt;
    const size_t count = reply[11] | (reply[12] << 8);
    std::vector<std::string> names;
    size_t at = 13;
    for (size_t i = 0; i < count; ++i) {
        // The first test must come first, as it makes reading the length byte valid; the second
        // makes sure the whole name is there. "Bob" at 13 takes bytes 13 to 16, so the reply needs
        // at least 17 bytes.
        if (at >= reply.size() || at + 1 + reply[at] > reply.size())
            return std::nullopt;
        names.emplace_back(reply.begin() + at + 1, reply.begin() + at + 1 + reply[at]);
        at += 1 + reply[at];
    }
    // Bytes left over after the last name also count as malformed.
    if (at != reply.size())
        return std::nullopt;
    return names;
}

// The server name from an "i" reply, or an empty string when the reply ends before the name. The
// length is cut to the bytes present, so a wrong length can't read past the end.
std::string InfoName(const Bytes& reply)
{
    if (reply.size() < 32)
        return std::string();
    const uint32_t length = reply[28] | (reply[29] << 8);
    return std::string(reply.begin() + 32, reply.begin() + 32 + std::min<size_t>(length, reply.size() - 32));
}

// A reply too short for the fixed fields gives -1, which no real player count can equal.
int InfoPlayers(const Bytes& reply) { return reply.size() < 28 ? -1 : reply[24] | (reply[25] << 8); }

// The player's quit message; the server deletes the player on its next tick.
void Quit(TestClient& client)
{
    BitWriter reason;
    reason.WriteU8(1);
    client.Send(MSG_QUIT, reason);
}

// Sends one query and takes the next datagram as its answer, so no earlier reply may still be
// waiting on the socket. A failed send and a missing reply both give nothing.
std::optional<Bytes> Ask(QuerySocket& socket, uint16_t port, char opcode)
{
    if (!socket.SendTo(port, QuerySocket::Request(opcode)))
        return std::nullopt;
    return socket.Receive();
}

}  // namespace

TEST(QueryServer, AnswersOnTheGamePort)
{
    ServerFixture server;
    ASSERT_TRUE(server.Started());
    QuerySocket socket;
    ASSERT_TRUE(socket.Valid());

    const Bytes info = QuerySocket::Request('i', "abcdef");
    ASSERT_TRUE(socket.SendTo(server.Port(), info));
    auto reply = socket.Receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, ExpectedDefaultInfo(info));

    ASSERT_TRUE(socket.SendTo(server.Port(), QuerySocket::Request('c')));
    reply = socket.Receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->size(), 13u);
    EXPECT_EQ((*reply)[11], 0);
    EXPECT_EQ((*reply)[12], 0);

    const Bytes ping = QuerySocket::Request('p', "pinged", 4);
    ASSERT_TRUE(socket.SendTo(server.Port(), ping));
    reply = socket.Receive();
    ASSERT_TRUE(reply);
    Bytes expected = ping;
    // A ping comes back byte for byte, payload included, except for these four tag bytes.
    memcpy(expected.data(), "TZ04", 4);
    EXPECT_EQ(*reply, expected);
}

TEST(QueryServer, NonQueriesGetNoReplyAndGameClientsStillConnect)
{
    ServerFixture server;
    ASSERT_TRUE(server.Started());
    QuerySocket socket;

    Bytes tenBytes = QuerySocket::Request('i');
    // One byte short of the 11 that a request header takes.
    tenBytes.pop_back();
    for (const Bytes& datagram : {tenBytes, QuerySocket::Request('p', "short", 3), QuerySocket::Request('p', "long", 5),
                                  QuerySocket::Request('I'), QuerySocket::Request('x')})
        ASSERT_TRUE(socket.SendTo(server.Port(), datagram));
    // Datagrams from one socket over loopback arrive in order, so the first
    // reply must be this ping's: none of the above was answered.
    const Bytes marker = QuerySocket::Request('p', "marker", 4);
    ASSERT_TRUE(socket.SendTo(server.Port(), marker));
    const auto reply = socket.Receive();
    ASSERT_TRUE(reply);
    // The tag differs between request and reply, so the comparison starts behind it. The payload
    // "marker" is what tells this reply from one to an earlier datagram.
    EXPECT_EQ(Bytes(reply->begin() + 4, reply->end()), Bytes(marker.begin() + 4, marker.end()));

    EXPECT_NE(server.ConnectClient(), nullptr);
}

TEST(QueryServer, RenamedServerIsShownWithItsSuffix)
{
    ServerOptions options;
    options.arguments = {"-appendname", " [EU]"};
    options.configLines = {"servername Config Name"};
    ServerFixture server(options);
    ASSERT_TRUE(server.Started());
    QuerySocket socket;

    auto reply = Ask(socket, server.Port(), 'i');
    ASSERT_TRUE(reply);
    EXPECT_EQ(InfoName(*reply), "Config Name [EU]");

    // What a plugin's rename goes through.
    server.Server().GetWorld().SetServerName("Renamed");
    // No tick runs between the rename and this query, so the setter itself has to make the new
    // name visible to queries.
    reply = Ask(socket, server.Port(), 'i');
    ASSERT_TRUE(reply);
    EXPECT_EQ(InfoName(*reply), "Renamed [EU]");

    // The other public settings a plugin changes at run time.
    server.Server().GetWorld().SetGameMode("Race");
    server.Server().GetWorld().SetServerPassword("pw");
    server.Server().GetWorld().SetMaxPlayers(7);
    reply = Ask(socket, server.Port(), 'i');
    ASSERT_TRUE(reply);
    // "Renamed [EU]" is 12 characters, the mode's length field 4 and "Race" 4. With this much
    // present, the reads below stay inside the reply.
    ASSERT_GT(reply->size(), 32u + 12u + 4u + 4u);
    EXPECT_EQ((*reply)[23], 1);                           // password set
    EXPECT_EQ((*reply)[26] | ((*reply)[27] << 8), 7);     // maximum players
    // 32 + 12 = 44 is where the mode's length starts; its text follows at 48.
    const size_t modeAt = 32 + InfoName(*reply).size();
    EXPECT_EQ(std::string(reply->begin() + modeAt + 4, reply->begin() + modeAt + 8), "Race");
}

TEST(QueryServer, PlayerListFollowsJoinsRenamesAndLeaves)
{
    ServerFixture server;
    ASSERT_TRUE(server.Started());
    QuerySocket socket;

    TestClient* alice = JoinPlayer(server, "Alice");
    TestClient* bob = JoinPlayer(server, "Bob");
    ASSERT_NE(alice, nullptr);
    ASSERT_NE(bob, nullptr);
    const int aliceSlot = server.IndexOf(*alice);
    const int bobSlot = server.IndexOf(*bob);
    // The expected lists below name Alice first, which relies on her having the lower slot.
    ASSERT_LT(aliceSlot, bobSlot);

    auto reply = Ask(socket, server.Port(), 'c');
    ASSERT_TRUE(reply);
    EXPECT_EQ(ClientNames(*reply), (std::vector<std::string>{"Alice", "Bob"}));
    reply = Ask(socket, server.Port(), 'i');
    ASSERT_TRUE(reply);
    EXPECT_EQ(InfoPlayers(*reply), 2);

    CPlayer* player = server.Server().GetPlayerPool()->Get(bobSlot);
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(player->SetName("Robert"));
    reply = Ask(socket, server.Port(), 'c');
    ASSERT_TRUE(reply);
    EXPECT_EQ(ClientNames(*reply), (std::vector<std::string>{"Alice", "Robert"}));

    // Alice leaves: gone from the very next reply once the server has
    // processed her quit.
    Quit(*alice);
    // The slot number was taken while Alice was connected; an empty slot is the sign that her quit
    // has been processed.
    ASSERT_TRUE(server.TickUntil([&] { return server.Server().GetPlayerPool()->Get(aliceSlot) == nullptr; }));
    reply = Ask(socket, server.Port(), 'c');
    ASSERT_TRUE(reply);
    EXPECT_EQ(ClientNames(*reply), (std::vector<std::string>{"Robert"}));
    reply = Ask(socket, server.Port(), 'i');
    ASSERT_TRUE(reply);
    EXPECT_EQ(InfoPlayers(*reply), 1);
}

// The zero for query_rate has to arrive as zero and not be replaced by a default.
TEST(QueryServer, RateSettingsComeFromTheConfiguration)
{
    ServerOptions options;
    options.configLines = {"query_burst 3", "query_rate 0", "query_global_rate 40"};
    ServerFixture server(options);
    ASSERT_TRUE(server.Started());
    ASSERT_NE(server.Server().GetQueryHandler(), nullptr);
    const QueryRateSettings& settings = server.Server().GetQueryHandler()->GetRateSettings();
    EXPECT_EQ(settings.nBurst, 3);
    EXPECT_EQ(settings.nRate, 0);
    EXPECT_EQ(settings.nGlobalRate, 40);
}

TEST(QueryServer, ToolAnswersAgainstTheServer)
{
    ServerFixture server;
    ASSERT_TRUE(server.Started());
    const ToolResult result = RunQueryTool(TAZU_QUERY_TOOL, {"--json", "127.0.0.1", std::to_string(server.Port()), "info"});
    EXPECT_EQ(result.nExitCode, 0) << result.err;
    // Searching backwards from position 0 can match only at the start, so this is a prefix check;
    // what follows the version in the output is left open.
    EXPECT_EQ(result.out.rfind("{\"name\":\"Tazu Server\",\"gamemode\":\"Default\",\"map\":\"Corvana\",\"players\":0,"
                               "\"maxplayers\":50,\"password\":false,\"version\":\"04rel004\",",
                               0),
              0u)
        << result.out;
}

// Queries flood in on RakNet's receive thread while the main thread renames
// the server again and again and players join and leave: every reply shows
// one whole state. Under ThreadSanitizer this also shows that the two
// threads share nothing unguarded.
TEST(QueryServer, FloodWhileTheMainThreadRenamesAndPlayersComeAndGo)
{
    ServerFixture server;
    ASSERT_TRUE(server.Started());
    // An upper bound, so the thread ends by itself even if stop is never set.
    constexpr int MAX_QUERIES = 20000;

    std::atomic<bool> stop{false};
    // mixed counts replies that are malformed or combine two states. The thread counts instead of
    // asserting, and the main thread checks the totals after the join.
    std::atomic<int> asked{0}, answered{0}, mixed{0};
    const uint16_t port = server.Port();
    std::thread browser([&] {
        QuerySocket socket;
        for (int i = 0; i < MAX_QUERIES && !stop; ++i) {
            const char opcode = (i % 2) ? 'c' : 'i';
            ++asked;
            const auto reply = Ask(socket, port, opcode);
            if (!reply)
                continue;
            ++answered;
            if (opcode == 'c') {
                if (!ClientNames(*reply))
                    ++mixed;
                continue;
            }
            // Name "Round N" and game mode "Mode N" come from one publication.
            const std::string name = InfoName(*reply);
            const size_t modeAt = 32 + name.size();
            if (reply->size() < modeAt + 4) {
                ++mixed;
                continue;
            }
            const size_t modeLength = (*reply)[modeAt];
            const std::string mode(reply->begin() + modeAt + 4,
                                   reply->begin() + std::min(reply->size(), modeAt + 4 + modeLength));
            // The start values differ, so two numbers that were never read can't pass as equal.
            int nameRound = -1, modeRound = -2;
            // Before the first rename the default pair is a whole state too. A default name beside
            // "Mode 3" falls through to the check below and counts as mixed.
            if (name == "Tazu Server" && mode == "Default")
                continue;
            if (sscanf(name.c_str(), "Round %d", &nameRound) != 1 || sscanf(mode.c_str(), "Mode %d", &modeRound) != 1 ||
                nameRound != modeRound)
                ++mixed;
        }
    });

    ServerConfig& config = server.Server().GetConfig();
    // Between the two writes the configuration holds, say, "Round 5" with "Mode 4". Replies must
    // come from what PublishQueryState last published, so that this half-changed pair is never
    // seen.
    auto Rename = [&](int round) {
        snprintf(config.szServerName, sizeof config.szServerName, "Round %d", round);
        snprintf(config.szGameMode, sizeof config.szGameMode, "Mode %d", round);
        server.Server().PublishQueryState();
    };
    int round = 0;
    for (const char* name : {"Anna", "Ben", "Carl", "Dora"}) {
        TestClient* client = JoinPlayer(server, name);
        // An expectation, not an assertion: an assertion would leave the test with the thread
        // still running, and destroying a joinable std::thread ends the program.
        EXPECT_NE(client, nullptr);
        for (int i = 0; i < 200; ++i)
            Rename(++round);
        // Ben and Dora leave again, Anna and Carl stay, which gives the count of 2 at the end.
        if (client && (name[0] == 'B' || name[0] == 'D')) {
            const int slot = server.IndexOf(*client);
            Quit(*client);
            EXPECT_TRUE(server.TickUntil([&] { return server.Server().GetPlayerPool()->Get(slot) == nullptr; }));
        }
    }
    for (int i = 0; i < 2000; ++i)
        Rename(++round);
    stop = true;
    // The thread uses the counters and the stop flag by reference, so it must have ended before
    // they are compared or go out of scope.
    browser.join();

    EXPECT_GT(asked.load(), 0);
    // stop is read only between queries, so the last query asked has also had its chance of an
    // answer and the two totals must match.
    EXPECT_EQ(answered.load(), asked.load());
    EXPECT_EQ(mixed.load(), 0);
    EXPECT_EQ(server.Server().GetPlayerPool()->GetCount(), 2);
}
