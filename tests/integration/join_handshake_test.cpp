// The join handshake over loopback: admission, every refusal with its code
// and line, the connection-state checks and the identification deadline.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/server.h"
#include "players/player_pool.h"
#include "plugins/plugin_manager.h"
#include "plugins/scriptable_api.h"
#include "shared/message_ids.h"
#include "support/server_messages.h"
#include "support/server_fixture.h"

namespace {

// What became of one join request.
struct Outcome {
    bool joined = false;
    int refusal = -1;  // the code of 176, if one came
    ServerInfoMsg info;
    int slot = -1;
};

Outcome Attempt(ServerFixture& fixture, const BitWriter& payload)
{
    Outcome outcome;
    TestClient* client = fixture.ConnectClient();
    if (!client)
        return outcome;
    outcome.slot = client->Index();
    client->Send(MSG_JOIN_REQUEST, payload);
    fixture.TickUntil([&] { return client->Count(MSG_SERVER_INFO) + client->Count(MSG_JOIN_REFUSED) > 0; });
    if (auto info = client->Take(MSG_SERVER_INFO)) {
        outcome.joined = Decode(info->payload, outcome.info);
    } else if (auto refused = client->Take(MSG_JOIN_REFUSED)) {
        JoinRefusedMsg msg;
        if (Decode(refused->payload, msg))
            outcome.refusal = msg.code;
        // A refusal closes the connection with a notice.
        EXPECT_TRUE(fixture.WaitForDisconnect(*client));
        EXPECT_EQ(fixture.Server().GetConnectionState(outcome.slot), 0);
    }
    // Leave again, and wait until the server has seen it go.
    fixture.RemoveClient(client);
    EXPECT_TRUE(fixture.TickUntil([&] { return fixture.Server().GetConnectionState(outcome.slot) == 0; }));
    return outcome;
}

Outcome Attempt(ServerFixture& fixture, const JoinRequest& request)
{
    return Attempt(fixture, EncodeJoinRequest(request));
}

std::string Line(const char* format, int slot)
{
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, slot);
    return buffer;
}

ScriptableApi* Scriptable()
{
    const int id = PluginManager().GetFunctions()->FindPlugin("scriptable");
    size_t size = 0;
    auto* api = static_cast<ScriptableApi*>(const_cast<void*>(PluginManager().GetFunctions()->GetPluginExports(id, &size)));
    return size == sizeof(ScriptableApi) ? api : nullptr;
}

TEST(JoinHandshake, VersionThenMagic)
{
    ServerFixture fixture;
    ASSERT_TRUE(fixture.Started());
    struct Case {
        uint32_t magic, version;
        int refusal;  // -1: admitted
        const char* line;
    } cases[] = {
        {JOIN_MAGIC_CODE, 67009, -1, nullptr},
        {JOIN_MAGIC_CODE, 67000, -1, nullptr},
        {JOIN_MAGIC_CODE, 66999, 2,
         "Kicking connecting player at ID %d, version is 66999 (current 67000), using older version."},
        {JOIN_MAGIC_CODE, 67010, 3,
         "Kicking connecting player at ID %d, version is 67010 (current 67000), using newer version."},
        {0xDEADBEEF, 1, 2, "Kicking connecting player at ID %d, version is 1 (current 67000), using older version."},
        {0xDEADBEEF, 67005, 1, "Kicking connecting player at ID %d, wrong magic code."},
    };
    int n = 0;
    for (const Case& c : cases) {
        JoinRequest request;
        request.magic = c.magic;
        request.version = c.version;
        request.name = "Versioned" + std::to_string(n++);
        fixture.Output().Clear();
        const Outcome outcome = Attempt(fixture, request);
        ASSERT_GE(outcome.slot, 0);
        EXPECT_EQ(outcome.joined, c.refusal < 0) << c.version;
        EXPECT_EQ(outcome.refusal, c.refusal) << c.version;
        if (c.line) {
            EXPECT_TRUE(fixture.Output().Contains(Line(c.line, outcome.slot))) << c.line;
        }
    }
}

TEST(JoinHandshake, Nicknames)
{
    ServerFixture fixture;
    ASSERT_TRUE(fixture.Started());
    ASSERT_NE(JoinPlayer(fixture, "Alice"), nullptr);
    struct Case {
        std::string name;
        int lengthByte;
        int refusal;
        const char* line;
        std::string joinedAs;
    } cases[] = {
        {std::string(25, 'n'), -1, 4, "Kicking connecting player at ID %d, nickname too long.", ""},
        {std::string(24, 'n'), -1, 4, "Kicking connecting player at ID %d, invalid nickname.", ""},
        {"n", -1, 4, "Kicking connecting player at ID %d, invalid nickname.", ""},
        {"aLiCe", -1, 5, "Kicking connecting player at ID %d, name already in use.", ""},
        {"Big Al@home", -1, -1, nullptr, "Big_Al_home"},
        {std::string(23, 'm'), -1, -1, nullptr, std::string(23, 'm')},
    };
    for (const Case& c : cases) {
        JoinRequest request;
        request.name = c.name;
        request.nameLength = c.lengthByte;
        fixture.Output().Clear();
        const Outcome outcome = Attempt(fixture, request);
        EXPECT_EQ(outcome.refusal, c.refusal) << c.name;
        if (c.line) {
            EXPECT_TRUE(fixture.Output().Contains(Line(c.line, outcome.slot))) << c.name;
        }
        if (c.refusal < 0) {
            ASSERT_TRUE(outcome.joined) << c.name;
            EXPECT_EQ(outcome.info.playerName, c.joinedAs);
        }
    }

    // A name whose bytes are not all there reads as empty.
    BitWriter truncated;
    truncated.WriteU32(JOIN_MAGIC_CODE);
    truncated.WriteU32(SERVER_VERSION);
    truncated.WriteU8(20);
    truncated.WriteBytes("Short", 5);
    fixture.Output().Clear();
    const Outcome outcome = Attempt(fixture, truncated);
    EXPECT_EQ(outcome.refusal, 4);
    EXPECT_TRUE(fixture.Output().Contains(Line("Kicking connecting player at ID %d, invalid nickname.", outcome.slot)));
}

TEST(JoinHandshake, UniqueIdentifiersAndPassword)
{
    ServerOptions options;
    options.plugins = {"scriptable"};
    ServerFixture fixture(options);
    ASSERT_TRUE(fixture.Started());
    ScriptableApi* api = Scriptable();
    ASSERT_NE(api, nullptr);

    struct Case {
        bool hasUid;
        std::string uid;
        bool hasUid2;
        std::string uid2;
        const char* line;
    } cases[] = {
        {false, "", false, "", "Kicking connecting player at ID %d, no unique id (v1)."},
        {true, "", true, "second", "Kicking connecting player at ID %d, no unique id (v1)."},
        {true, "first", false, "", "Kicking connecting player at ID %d, no unique id (v2)."},
        {true, "first", true, "", "Kicking connecting player at ID %d, no unique id (v2)."},
    };
    int n = 0;
    for (const Case& c : cases) {
        JoinRequest request;
        request.name = "Ident" + std::to_string(n++);
        request.hasUid = c.hasUid;
        request.uid = c.uid;
        request.hasUid2 = c.hasUid2;
        request.uid2 = c.uid2;
        fixture.Output().Clear();
        const Outcome outcome = Attempt(fixture, request);
        EXPECT_EQ(outcome.refusal, 8) << c.line;
        EXPECT_TRUE(fixture.Output().Contains(Line(c.line, outcome.slot))) << c.line;
    }
    // The plugins were never asked about those.
    for (int i = 0; i < api->eventCount; ++i)
        EXPECT_NE(api->events[i].slot, 4);

    // A length byte of 200 reads 63 password bytes; the identifier flags
    // follow right after them.
    JoinRequest request;
    request.name = "Passworded";
    request.password = std::string(63, 'p');
    request.passwordLength = 200;
    const Outcome outcome = Attempt(fixture, request);
    ASSERT_TRUE(outcome.joined);
    const std::string expected =
        "OnConnectionRequest Passworded 24 " + std::string(63, 'p') + " 127.0.0.1";
    bool asked = false;
    for (int i = 0; i < api->eventCount; ++i)
        asked = asked || expected == api->events[i].text;
    EXPECT_TRUE(asked);
}

TEST(JoinHandshake, PluginsDecide)
{
    ServerOptions options;
    options.plugins = {"scriptable"};
    ServerFixture fixture(options);
    ASSERT_TRUE(fixture.Started());
    ScriptableApi* api = Scriptable();
    ASSERT_NE(api, nullptr);

    api->answers[4] = 0;
    JoinRequest request;
    request.name = "Refused";
    Outcome outcome = Attempt(fixture, request);
    EXPECT_EQ(outcome.refusal, 7);
    EXPECT_TRUE(fixture.Output().Contains(
        Line("Kicking connecting player at ID %d, user 'Refused' login failed.", outcome.slot)));

    // A plugin that rewrites the name buffer: the player joins as that.
    api->answers[4] = 1;
    api->hook = [](void*, ScriptableApi*, const ScriptableEvent* event, char* name, size_t size) {
        if (event->slot == 4 && name && size == 24)
            std::snprintf(name, size, "%s", "Renamed[1]");
    };
    request.name = "Original";
    outcome = Attempt(fixture, request);
    api->hook = nullptr;
    ASSERT_TRUE(outcome.joined);
    EXPECT_EQ(outcome.info.playerName, "Renamed[1]");
    EXPECT_TRUE(fixture.Output().Contains(Line("Player 'Renamed[1]' ID %d connected.", outcome.slot)));
    const ScriptableEvent& last = api->events[api->eventCount - 1];
    EXPECT_EQ(std::string(last.text), "OnPlayerDisconnect " + std::to_string(outcome.slot) + " 1");
    EXPECT_EQ(std::string(api->events[api->eventCount - 2].text), "OnPlayerConnect " + std::to_string(outcome.slot));
}

TEST(JoinHandshake, ConnectionDroppedWhileThePluginsAreAskedGetsNoPlayer)
{
    ServerOptions options;
    options.plugins = {"scriptable"};
    ServerFixture fixture(options);
    ASSERT_TRUE(fixture.Started());
    ScriptableApi* api = Scriptable();
    ASSERT_NE(api, nullptr);
    api->hook = [](void*, ScriptableApi*, const ScriptableEvent* event, char*, size_t) {
        if (event->slot != 4)
            return;
        for (int slot = 0; slot < 100; ++slot) {
            if (g_pServer->GetConnectionState(slot) == 1)
                g_pServer->Kick(slot, false);
        }
    };
    TestClient* client = fixture.ConnectClient();
    ASSERT_NE(client, nullptr);
    JoinRequest request;
    request.name = "Dropped";
    client->Send(MSG_JOIN_REQUEST, EncodeJoinRequest(request));
    EXPECT_TRUE(fixture.WaitForDisconnect(*client));
    api->hook = nullptr;
    EXPECT_EQ(client->Count(MSG_SERVER_INFO), 0);
    EXPECT_EQ(fixture.Server().GetPlayerPool()->GetCount(), 0);
    EXPECT_EQ(fixture.Server().GetConnectionState(client->Index()), 0);
    EXPECT_FALSE(fixture.Output().ContainsPart("connected."));
}

TEST(JoinHandshake, MessagesInTheWrongStateAreKickedSilently)
{
    ServerFixture fixture;
    ASSERT_TRUE(fixture.Started());

    // Anything but the join request before joining.
    TestClient* early = fixture.ConnectClient();
    ASSERT_NE(early, nullptr);
    const int earlySlot = early->Index();
    BitWriter quit;
    quit.WriteU8(1);
    early->Send(MSG_QUIT, quit);
    const std::string notJoined =
        Line("Kicking player ID %d, tried to send a non-join packet when not yet joined.", earlySlot);
    ASSERT_TRUE(fixture.TickUntil([&] { return fixture.Output().Contains(notJoined); }));
    // Closed without a notice: the server forgets the connection at once,
    // the client hears nothing (no 179 either).
    EXPECT_TRUE(fixture.TickUntil([&] { return fixture.IndexOf(*early) < 0; }));
    EXPECT_EQ(fixture.Server().GetConnectionState(earlySlot), 0);
    EXPECT_EQ(early->Count(MSG_KICKED), 0);
    fixture.RemoveClient(early);

    // A second join request after joining.
    TestClient* joined = JoinPlayer(fixture, "Twice");
    ASSERT_NE(joined, nullptr);
    const int slot = joined->Index();
    JoinRequest again;
    again.name = "Twice";
    joined->Send(MSG_JOIN_REQUEST, EncodeJoinRequest(again));
    ASSERT_TRUE(fixture.TickUntil([&] {
        return fixture.Output().Contains(Line("Kicking player ID %d, tried to send join packet when already joined.", slot));
    }));
    EXPECT_TRUE(fixture.Output().Contains(Line("Player 'Twice' ID %d disconnected (kicked).", slot)));
    EXPECT_TRUE(fixture.TickUntil([&] { return fixture.IndexOf(*joined) < 0; }));
    EXPECT_EQ(joined->Count(MSG_KICKED), 0);
}

TEST(JoinHandshake, ClientThatNeverJoinsIsDroppedAfterItsDeadline)
{
    ServerFixture fixture;
    ASSERT_TRUE(fixture.Started());
    TestClient* idle = fixture.ConnectClient();
    TestClient* player = JoinPlayer(fixture, "Stays");
    ASSERT_NE(idle, nullptr);
    ASSERT_NE(player, nullptr);
    const uint32_t opened = fixture.Clock().Milliseconds();  // its 146 came at this time
    const std::string line = Line("Disconnecting client at ID %d - hasn't told us who he is.", idle->Index());

    uint32_t droppedAt = 0;
    for (int i = 0; i < 400 && droppedAt == 0; ++i) {
        fixture.Tick(10);
        if (fixture.Output().Contains(line))
            droppedAt = fixture.Clock().Milliseconds();
    }
    ASSERT_NE(droppedAt, 0u);
    EXPECT_GT(droppedAt - opened, 2500u);
    EXPECT_LE(droppedAt - opened, 2610u);  // the next sweep, 100 ms apart
    EXPECT_EQ(fixture.Output().Count(line), 1);
    EXPECT_TRUE(fixture.TickUntil([&] { return fixture.IndexOf(*idle) < 0; }));
    // The joined player is not touched by the sweep.
    EXPECT_EQ(fixture.Server().GetConnectionState(player->Index()), 2);
    EXPECT_GE(fixture.IndexOf(*player), 0);
}

}  // namespace
