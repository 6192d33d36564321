// A joined player's life over loopback: what it is sent on joining, how the
// others hear of it, and the ways it leaves (quit, loss, kick, ban).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "RakPeerInterface.h"
#include "core/server.h"
#include "net/network.h"
#include "players/player_pool.h"
#include "shared/message_ids.h"
#include "support/files.h"
#include "support/server_messages.h"
#include "support/server_fixture.h"
#include "world/world_settings.h"

namespace {

// The callers' format strings must hold one %s and then one %d, in that order, because the
// arguments are passed that way and a non-literal format gives the compiler little to check. With
// "Player '%s' ID %d connected.", "Second" and 1 the result is "Player 'Second' ID 1 connected.";
// text beyond 255 characters is cut.
std::string Format(const char* format, const std::string& name, int slot)
{
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, name.c_str(), slot);
    return buffer;
}

TEST(JoinSession, WhatAJoiningPlayerIsSent)
{
    ServerFixture fixture;
    ASSERT_TRUE(fixture.Started());
    ServerInfoMsg firstInfo;
    TestClient* first = JoinPlayer(fixture, "First", &firstInfo);
    ASSERT_NE(first, nullptr);
    // Lets the first player's own join messages arrive and throws them away. Without this the
    // later waits on it could pick up a line about its own join instead of the one about Second.
    fixture.TickFor(20);
    first->Drain();

    ServerInfoMsg info;
    TestClient* second = JoinPlayer(fixture, "Second", &info);
    ASSERT_NE(second, nullptr);
    // A key holds the slot in its low eight bits and a count of the slot's occupants above them.
    // The first occupant of slot 1 therefore gets 0x100 | 1 = 0x101.
    EXPECT_EQ(info.key, 0x100u | static_cast<uint32_t>(second->Index()));
    EXPECT_EQ(info.serverName, "Tazu Server");
    EXPECT_EQ(info.playerName, "Second");
    EXPECT_EQ(info.bounds[0], 1550.0f);
    EXPECT_EQ(info.bounds[1], -2350.0f);
    EXPECT_EQ(info.bounds[2], 1950.0f);
    EXPECT_EQ(info.bounds[3], -1950.0f);
    EXPECT_TRUE(info.files.empty());

    // Wait for the world state and the chat line, then look at the order
    // of what arrived on the ordered channel.
    ASSERT_TRUE(fixture.TickUntil([&] { return second->Count(MSG_CLIENT_MESSAGE) > 0 && second->Count(MSG_SERVER_TIME) > 0; }));
    // The extra ticks give a repeated message time to arrive, so the counts of exactly one below
    // also rule out duplicates.
    fixture.TickFor(20);
    std::vector<ReceivedMessage> received = second->Drain();
    std::vector<int> ids;
    for (const auto& m : received)
        ids.push_back(m.id);
    for (int id : {MSG_PLAYER_OPTIONS, MSG_WORLD_SETTINGS, MSG_WORLD_TIME, MSG_EFFECT_SETTINGS, MSG_SERVER_TIME,
                   MSG_PLAYER_JOINED, MSG_CLIENT_MESSAGE})
        EXPECT_EQ(std::count(ids.begin(), ids.end(), id), 1) << id;
    EXPECT_EQ(std::count(ids.begin(), ids.end(), MSG_WORLD_KEY_LIST), 0);  // empty list: nothing

    // Gives a copy of the first message with that id, or no value if there is none. The counts
    // above are not fatal when they fail, so an absent message can still reach this point.
    auto find = [&](int id) -> std::optional<ReceivedMessage> {
        auto it = std::find_if(received.begin(), received.end(), [id](const ReceivedMessage& m) { return m.id == id; });
        if (it == received.end())
            return std::nullopt;
        return *it;
    };
    const auto options = DecodeOrFail<PlayerOptionsMsg>(find(MSG_PLAYER_OPTIONS));
    EXPECT_EQ(options.options, 0x1063);
    EXPECT_EQ(options.level, 0);
    EXPECT_EQ(DecodeOrFail<WorldSettingsMsg>(find(MSG_WORLD_SETTINGS)).optionWord, 0x2620u);
    const auto time = DecodeOrFail<WorldTimeMsg>(find(MSG_WORLD_TIME));
    EXPECT_EQ(time.hour, 12);
    EXPECT_EQ(time.minute, 0);
    // Compares with the clock as it stands now, so the clock must not have moved since the message
    // was sent. A tick with a time step added before this line would break the equality.
    EXPECT_EQ(DecodeOrFail<ServerTimeMsg>(find(MSG_SERVER_TIME)).time, fixture.Clock().Milliseconds());
    EXPECT_EQ(DecodeOrFail<EffectSettingsMsg>(find(MSG_EFFECT_SETTINGS)).value1, 4096);

    // The one 152 is about the player already there, never about itself.
    const auto other = DecodeOrFail<PlayerJoinedMsg>(find(MSG_PLAYER_JOINED));
    // The key in the announcement is the same one First received in its own server info, which is
    // how clients can match the two.
    EXPECT_EQ(other.key, firstInfo.key);
    EXPECT_EQ(other.name, "First");
    EXPECT_EQ(other.colour, 0xFFFFFFFFu);
    EXPECT_EQ(other.options, 0x1063);
    const auto chat = DecodeOrFail<ClientMessageMsg>(find(MSG_CLIENT_MESSAGE));
    EXPECT_EQ(chat.colour, 0xB0B0B0FFu);
    EXPECT_EQ(chat.text, "*> Second connected. <*");

    // The player already there hears of the newcomer once.
    const auto joined = DecodeOrFail<PlayerJoinedMsg>(fixture.WaitFor(*first, MSG_PLAYER_JOINED));
    EXPECT_EQ(joined.key, info.key);
    EXPECT_EQ(joined.name, "Second");
    EXPECT_EQ(DecodeOrFail<ClientMessageMsg>(fixture.WaitFor(*first, MSG_CLIENT_MESSAGE)).text,
              "*> Second connected. <*");
    // The wait above has already taken the one announcement out of the queue. After ten more ticks
    // a count of zero means there was no second one.
    fixture.TickFor(10);
    EXPECT_EQ(first->Count(MSG_PLAYER_JOINED), 0);
    EXPECT_TRUE(fixture.Output().Contains(Format("Player '%s' ID %d connected.", "Second", second->Index())));
}

TEST(JoinSession, ASlotsSuccessiveOccupantsGetNewKeys)
{
    ServerFixture fixture;
    ASSERT_TRUE(fixture.Started());
    // Three connections hold slots 0 to 2, so the players come to slot 3.
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(fixture.ConnectClient(), nullptr);
    // The same name joins the same slot three times, and only the generation part of the key
    // moves: 0x103, 0x203, 0x303.
    for (uint32_t generation = 1; generation <= 3; ++generation) {
        ServerInfoMsg info;
        TestClient* client = JoinPlayer(fixture, "Tenant", &info);
        ASSERT_NE(client, nullptr);
        ASSERT_EQ(client->Index(), 3);
        EXPECT_EQ(info.key, 3u | (generation << 8));
        fixture.RemoveClient(client);  // leaves cleanly
        // The slot must be free before the next round, or the next player would be given another
        // slot and the index check above would stop the test.
        ASSERT_TRUE(fixture.TickUntil([&] { return fixture.Server().GetConnectionState(3) == 0; }));
        EXPECT_TRUE(fixture.Output().Contains("Player 'Tenant' ID 3 disconnected."));
    }
}

TEST(JoinSession, QuitWithAReason)
{
    ServerFixture fixture;
    ASSERT_TRUE(fixture.Started());
    TestClient* stays = JoinPlayer(fixture, "Stays");
    ServerInfoMsg info;
    TestClient* leaves = JoinPlayer(fixture, "Leaves", &info);
    ASSERT_NE(stays, nullptr);
    ASSERT_NE(leaves, nullptr);
    const int slot = leaves->Index();
    fixture.TickFor(20);
    stays->Drain();

    // The payload is a single byte, the reason. The server passes the 3 on unchanged in the leave
    // message and words it as "(crashed)" in the chat and console lines.
    BitWriter quit;
    quit.WriteU8(3);
    leaves->Send(MSG_QUIT, quit);
    const auto left = DecodeOrFail<PlayerLeftMsg>(fixture.WaitFor(*stays, MSG_PLAYER_LEFT));
    EXPECT_EQ(left.key, info.key);
    EXPECT_EQ(left.reason, 3);
    EXPECT_EQ(DecodeOrFail<ClientMessageMsg>(fixture.WaitFor(*stays, MSG_CLIENT_MESSAGE)).text,
              "*> Leaves disconnected (crashed). <*");
    EXPECT_TRUE(fixture.Output().Contains(
        Format("Disconnecting player '%s' at ID %d, sent quit packet with reason 3.", "Leaves", slot)));
    EXPECT_TRUE(fixture.Output().Contains(Format("Player '%s' ID %d disconnected (crashed).", "Leaves", slot)));
    // The connection is closed with a notice.
    EXPECT_TRUE(fixture.WaitForDisconnect(*leaves));
    // Checked after the connection has closed, when a kick notice would already have come: a
    // player who quits is disconnected without one.
    EXPECT_EQ(leaves->Count(MSG_KICKED), 0);
    EXPECT_EQ(fixture.Server().GetConnectionState(slot), 0);
    EXPECT_EQ(fixture.Server().GetPlayerPool()->GetCount(), 1);
}

TEST(JoinSession, LostConnectionLeavesWithTimeout)
{
    ServerFixture fixture;
    ASSERT_TRUE(fixture.Started());
    TestClient* stays = JoinPlayer(fixture, "Stays");
    TestClient* lost = JoinPlayer(fixture, "Lost");
    ASSERT_NE(stays, nullptr);
    ASSERT_NE(lost, nullptr);
    const int slot = lost->Index();
    // RakNet takes the timeout in milliseconds, and the unassigned address applies it to all
    // connections. It has to be shortened before the client vanishes, or the wait below would
    // depend on RakNet's much longer default.
    fixture.Network().GetPeer()->SetTimeoutTime(300, RakNet::UNASSIGNED_SYSTEM_ADDRESS);
    lost->Vanish();
    ASSERT_TRUE(fixture.TickUntil([&] { return fixture.Server().GetConnectionState(slot) == 0; }));
    EXPECT_TRUE(fixture.Output().Contains(Format("Player '%s' ID %d disconnected (timeout).", "Lost", slot)));
    // A timeout travels as reason 0, next to 2 for a kick and 3 for a crash in the other tests.
    EXPECT_EQ(DecodeOrFail<PlayerLeftMsg>(fixture.WaitFor(*stays, MSG_PLAYER_LEFT)).reason, 0);
}

TEST(JoinSession, KickAndRequestedKick)
{
    ServerFixture fixture;
    ASSERT_TRUE(fixture.Started());
    TestClient* stays = JoinPlayer(fixture, "Stays");
    TestClient* kicked = JoinPlayer(fixture, "Kicked");
    TestClient* later = JoinPlayer(fixture, "Later");
    ASSERT_NE(stays, nullptr);
    ASSERT_NE(kicked, nullptr);
    ASSERT_NE(later, nullptr);

    fixture.Server().Kick(kicked->Index(), false);
    EXPECT_EQ(DecodeOrFail<KickedMsg>(fixture.WaitFor(*kicked, MSG_KICKED)).banned, 0);
    EXPECT_TRUE(fixture.WaitForDisconnect(*kicked));
    EXPECT_EQ(kicked->DisconnectReason(), 21);  // ID_DISCONNECTION_NOTIFICATION
    // Read before the second kick, so the leave message found here can only be about the player
    // called Kicked.
    EXPECT_EQ(DecodeOrFail<PlayerLeftMsg>(fixture.WaitFor(*stays, MSG_PLAYER_LEFT)).reason, 2);

    // A kick requested during the player's own processing waits for the next
    // pool tick.
    CPlayer* player = fixture.Server().GetPlayerPool()->Get(later->Index());
    ASSERT_NE(player, nullptr);
    player->RequestKick();
    // The request alone changes nothing in the pool: the same pointer is still there. One tick
    // later the slot is empty, so the lines after it take the slot number from the client and no
    // longer touch the player.
    EXPECT_EQ(fixture.Server().GetPlayerPool()->Get(later->Index()), player);
    fixture.Tick();
    EXPECT_EQ(fixture.Server().GetPlayerPool()->Get(later->Index()), nullptr);
    EXPECT_TRUE(fixture.Output().Contains(Format("Player '%s' ID %d disconnected (kicked).", "Later", later->Index())));
    EXPECT_EQ(DecodeOrFail<KickedMsg>(fixture.WaitFor(*later, MSG_KICKED)).banned, 0);
}

TEST(JoinSession, BanOutlivesARestart)
{
    // Declared outside the block because the first server's folder goes with its fixture, while
    // the contents are needed to start the second server.
    std::string banFile;
    {
        ServerFixture fixture;
        ASSERT_TRUE(fixture.Started());
        TestClient* banned = JoinPlayer(fixture, "Banned");
        ASSERT_NE(banned, nullptr);
        fixture.Server().Ban(banned->Index());
        EXPECT_EQ(DecodeOrFail<KickedMsg>(fixture.WaitFor(*banned, MSG_KICKED)).banned, 1);
        EXPECT_TRUE(fixture.WaitForDisconnect(*banned));
        // The only client sits in slot 0. A ban is worded as "(kicked)" on the console too; what
        // tells the client apart is the flag of 1 in its notice.
        EXPECT_TRUE(fixture.Output().Contains(Format("Player '%s' ID %d disconnected (kicked).", "Banned", 0)));
        banFile = ReadFile(fixture.Directory() + "/tazu-svr.banlist");
        EXPECT_EQ(banFile, "127.0.0.1\n");
        TestClient* again = fixture.AddClient();
        EXPECT_EQ(fixture.ConnectAndOpen(*again), ConnectResult::Banned);
    }
    // A new server with that file refuses the address from the start; every
    // token of the file is a ban.
    ServerOptions options;
    options.files = {{"tazu-svr.banlist", "1.2.3.4\n" + banFile + "5.6.7.8\n"}};
    ServerFixture restarted(options);
    ASSERT_TRUE(restarted.Started());
    TestClient* client = restarted.AddClient();
    EXPECT_EQ(restarted.ConnectAndOpen(*client), ConnectResult::Banned);
    EXPECT_TRUE(restarted.Network().GetPeer()->IsBanned("1.2.3.4"));
    EXPECT_TRUE(restarted.Network().GetPeer()->IsBanned("5.6.7.8"));

    // Unbanning lets it in again.
    EXPECT_TRUE(restarted.Server().RemoveBan("127.0.0.1"));
    // Read straight after the call, with no tick between: removing a ban rewrites the file at once
    // and keeps the order of the rest.
    EXPECT_EQ(ReadFile(restarted.Directory() + "/tazu-svr.banlist"), "1.2.3.4\n5.6.7.8\n");
    EXPECT_NE(JoinPlayer(restarted, "Forgiven"), nullptr);
}

TEST(JoinSession, LoweringMaximumPlayersKeepsJoinedPlayersKnown)
{
    ServerFixture fixture;
    ASSERT_TRUE(fixture.Started());
    TestClient* first = JoinPlayer(fixture, "First");
    TestClient* second = JoinPlayer(fixture, "Second");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The lines below use slot 1 as a literal, so the test must stop here if Second landed
    // elsewhere.
    ASSERT_EQ(second->Index(), 1);
    // With a maximum of 1 only slot 0 is inside the limit, and Second in slot 1 is now beyond it.
    // Code that bounds its lookup by the current maximum would lose this player; the state must
    // stay 2.
    fixture.Server().GetWorld().SetMaxPlayers(1);
    EXPECT_EQ(fixture.Network().GetMaxIncoming(), 1);
    EXPECT_EQ(fixture.Server().GetConnectionState(1), 2);

    // Its messages are still handled as a joined player's.
    BitWriter quit;
    quit.WriteU8(1);
    second->Send(MSG_QUIT, quit);
    ASSERT_TRUE(fixture.TickUntil([&] { return fixture.Server().GetConnectionState(1) == 0; }));
    EXPECT_TRUE(fixture.Output().Contains("Disconnecting player 'Second' at ID 1, sent quit packet with reason 1."));
    // This line would mean the quit had been treated as coming from an unknown connection.
    EXPECT_FALSE(fixture.Output().ContainsPart("no record of such connection"));
}

TEST(JoinSession, RunTimeChangesReachJoinedPlayers)
{
    ServerOptions options;
    // The leading space belongs to the argument, since the suffix is joined to the name as it is:
    // "Renamed" becomes "Renamed [test]".
    options.arguments = {"-appendname", " [test]"};
    ServerFixture fixture(options);
    ASSERT_TRUE(fixture.Started());
    TestClient* client = JoinPlayer(fixture, "Watcher");
    ASSERT_NE(client, nullptr);
    // The world state of the join itself first.
    for (int id : {MSG_WORLD_SETTINGS, MSG_WORLD_TIME, MSG_SERVER_TIME})
        ASSERT_TRUE(fixture.WaitFor(*client, id).has_value()) << id;

    fixture.Server().GetWorld().SetServerName("Renamed");
    EXPECT_EQ(DecodeOrFail<ServerNameMsg>(fixture.WaitFor(*client, MSG_SERVER_NAME)).name, "Renamed [test]");
    fixture.Server().GetWorld().SetServerOption(5, false);
    // Option 5 is bit 5 of the word, so switching it off takes 0x20 from the 0x2620 sent at
    // joining. The join's own settings message was consumed by the loop above; left in the queue,
    // it would be read here instead.
    EXPECT_EQ(DecodeOrFail<WorldSettingsMsg>(fixture.WaitFor(*client, MSG_WORLD_SETTINGS)).optionWord, 0x2600u);

    // The game clock runs in the server's tick: one game minute per second.
    fixture.Server().GetWorld().SetTimeRate(1000, fixture.Server().GetTime());
    // Setting the rate sends a world time message of its own. Taking it here leaves the next wait
    // to find the one sent while the clock runs.
    EXPECT_EQ(DecodeOrFail<WorldTimeMsg>(fixture.WaitFor(*client, MSG_WORLD_TIME)).timeRate, 1000);
    // Eleven ticks of 1000 ms at a rate of 1000 move the game clock from 12:00 to 12:11.
    for (int i = 0; i < 11; ++i)
        fixture.Tick(1000);
    const auto time = DecodeOrFail<WorldTimeMsg>(fixture.WaitFor(*client, MSG_WORLD_TIME));
    EXPECT_EQ(time.hour, 12);
    EXPECT_EQ(time.minute, 11);
    // Server time every five seconds as well.
    EXPECT_TRUE(fixture.WaitFor(*client, MSG_SERVER_TIME).has_value());

    // Player names: a rename reaches everyone.
    CPlayer* player = fixture.Server().GetPlayerPool()->Get(client->Index());
    ASSERT_TRUE(player->SetName("Watcher2"));
    const auto renamed = DecodeOrFail<PlayerNameMsg>(fixture.WaitFor(*client, MSG_PLAYER_NAME));
    EXPECT_EQ(renamed.key, player->m_uKey);
    EXPECT_EQ(renamed.name, "Watcher2");
}

}  // namespace
