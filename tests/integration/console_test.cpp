// The operator console against an in-process server with real clients: the
// commands arrive through a pipe, as they do from a shell or a service's
// console pipe, and each one's effect is seen by the clients.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/console.h"
#include "core/server.h"
#include "platform/console_input.h"
#include "platform/stop_flag.h"
#include "players/player_pool.h"
#include "shared/message_ids.h"
#include "support/files.h"
#include "support/server_fixture.h"
#include "support/server_messages.h"
#include "support/world_messages.h"
#include "world/world_settings.h"

#include "funcs_support.h"

namespace {

using namespace funcs_test;

// A console whose input is a pipe the test writes to.
class PipedConsole {
public:
    explicit PipedConsole(ServerFixture& fixture) : m_console(fixture.Server(), nullptr)
    {
        int fds[2];
        if (pipe(fds) == 0) {
            m_input.AttachDescriptor(fds[0]);
            m_nWriteFd = fds[1];
        }
    }
    ~PipedConsole()
    {
        if (m_nWriteFd >= 0)
            close(m_nWriteFd);
    }
    bool Ok() const { return m_nWriteFd >= 0; }

    // Writes the text and lets the console read and run it.
    void Type(const std::string& text)
    {
        EXPECT_EQ(write(m_nWriteFd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        m_console.Poll(m_input);
    }
    void Line(const std::string& line) { Type(line + "\n"); }

private:
    CConsoleInput m_input;
    CConsole m_console;
    int m_nWriteFd = -1;
};

TEST(Console, DrivesEveryCommandAgainstRealClients)
{
    ServerFixture fixture;
    ASSERT_TRUE(fixture.Started());
    ClearStopRequest();
    PipedConsole console(fixture);
    ASSERT_TRUE(console.Ok());
    TestClient* alice = QuietPlayer(fixture, "Alice");
    TestClient* bob = QuietPlayer(fixture, "Bob");
    TestClient* carol = QuietPlayer(fixture, "Carol");
    ASSERT_TRUE(alice && bob && carol);
    fixture.TickFor(20);
    for (TestClient* client : {alice, bob, carol})
        client->Drain();
    CPlayerPool* pool = fixture.Server().GetPlayerPool();
    const std::string aliceSlot = std::to_string(alice->Index());

    // players: one line per player with slot, name, address, ping, state.
    console.Line("players");
    EXPECT_TRUE(fixture.Output().Contains("3 players:"));
    EXPECT_TRUE(fixture.Output().ContainsPart(" Alice "));
    EXPECT_TRUE(fixture.Output().ContainsPart("127.0.0.1"));
    EXPECT_TRUE(fixture.Output().ContainsPart("not spawned"));

    // say: every player gets the text.
    console.Line("say Server restarts at noon");
    EXPECT_TRUE(fixture.Output().Contains("Console: said: Server restarts at noon"));
    for (TestClient* client : {alice, bob, carol}) {
        const ClientMessageMsg said = DecodeOrFail<ClientMessageMsg>(fixture.WaitFor(*client, MSG_CLIENT_MESSAGE));
        EXPECT_EQ(said.text, "Server restarts at noon");
    }

    // set: the clients hear of the new name; the password is never logged.
    console.Line("set servername Night Shift");
    EXPECT_TRUE(fixture.Output().Contains("Console: set servername to 'Night Shift'"));
    EXPECT_EQ(DecodeOrFail<ServerNameMsg>(fixture.WaitFor(*bob, MSG_SERVER_NAME)).name, "Night Shift");
    console.Line("set password hunter2");
    EXPECT_STREQ(fixture.Server().GetConfig().szPassword, "hunter2");
    EXPECT_FALSE(fixture.Output().ContainsPart("hunter2"));
    console.Line("set password");
    EXPECT_STREQ(fixture.Server().GetConfig().szPassword, "");
    console.Line("set maxplayers 12");
    EXPECT_EQ(fixture.Server().GetConfig().nMaxPlayers, 12);
    console.Line("set time 18:45");
    EXPECT_EQ(fixture.Server().GetWorld().GetHour(), 18);
    EXPECT_EQ(fixture.Server().GetWorld().GetMinute(), 45);
    EXPECT_TRUE(fixture.WaitFor(*carol, MSG_WORLD_TIME).has_value());
    console.Line("set weather 4");
    EXPECT_EQ(fixture.Server().GetWorld().GetWeather(), 4);

    // kick with a reason: the player is told, goes, and one line says who.
    console.Line("kick " + aliceSlot + " spamming the chat");
    EXPECT_TRUE(fixture.Output().Contains("Console: kicked player 'Alice' (ID " + aliceSlot + "): spamming the chat"));
    KickedMsg kicked;
    ASSERT_TRUE(Decode(fixture.WaitFor(*alice, MSG_KICKED)->payload, kicked));
    EXPECT_EQ(kicked.banned, 0);
    ASSERT_TRUE(fixture.TickUntil([&] { return pool->Get(alice->Index()) == nullptr; }));

    // ban: the address goes to the ban file and every player on it leaves
    // (all the clients are on 127.0.0.1).
    const std::string bobSlot = std::to_string(bob->Index());
    console.Line("ban " + bobSlot);
    EXPECT_TRUE(fixture.Output().Contains("Console: banned player 'Bob' (ID " + bobSlot + ") at 127.0.0.1"));
    ASSERT_TRUE(Decode(fixture.WaitFor(*bob, MSG_KICKED)->payload, kicked));
    EXPECT_EQ(kicked.banned, 1);
    ASSERT_TRUE(fixture.TickUntil([&] { return pool->GetCount() == 0; }));
    EXPECT_EQ(ReadFile(fixture.Directory() + "/tazu-svr.banlist"), "127.0.0.1\n");
    console.Line("bans");
    EXPECT_TRUE(fixture.Output().Contains("  127.0.0.1"));
    TestClient* refused = fixture.AddClient();
    EXPECT_EQ(refused->Connect(fixture.Port()), ConnectResult::Banned);

    // unban: the address may come back.
    console.Line("unban 127.0.0.1");
    EXPECT_TRUE(fixture.Output().Contains("Console: unbanned address 127.0.0.1"));
    EXPECT_EQ(ReadFile(fixture.Directory() + "/tazu-svr.banlist"), "");
    EXPECT_NE(QuietPlayer(fixture, "Dave"), nullptr);

    // stop: the main loop ends after its tick.
    EXPECT_FALSE(IsStopRequested());
    console.Line("stop");
    EXPECT_TRUE(fixture.Output().Contains("Console: stopping the server"));
    EXPECT_TRUE(IsStopRequested());
    ClearStopRequest();
}

TEST(Console, RefusesWrongArgumentsWithoutDoingAnything)
{
    ServerOptions options;
    options.files = {{"tazu-svr.banlist", "8.8.8.8\n"}};
    ServerFixture fixture(options);
    ASSERT_TRUE(fixture.Started());
    PipedConsole console(fixture);
    TestClient* eve = QuietPlayer(fixture, "Eve");
    ASSERT_NE(eve, nullptr);
    const std::string slot = std::to_string(eve->Index());
    const struct {
        const char* line;
        const char* answer;
    } cases[] = {
        {"kick", "Console: usage: kick SLOT [REASON] (SLOT 0 to 99)"},
        {"kick 1x", "Console: usage: kick SLOT [REASON] (SLOT 0 to 99)"},
        {"kick -1", "Console: usage: kick SLOT [REASON] (SLOT 0 to 99)"},
        {"kick 100", "Console: usage: kick SLOT [REASON] (SLOT 0 to 99)"},
        {"kick 57", "Console: no player in slot 57."},
        {"ban 57", "Console: no player in slot 57."},
        {"banip 300.1.1.1", "Console: usage: banip ADDRESS (an IPv4 address such as 10.0.0.7 or 10.0.*)"},
        {"banip 1.2.3.4 5.6.7.8", "Console: usage: banip ADDRESS (an IPv4 address such as 10.0.0.7 or 10.0.*)"},
        {"unban", "Console: usage: unban ADDRESS"},
        {"unban 9.9.9.9", "Console: address 9.9.9.9 is not in the ban file (a ban of it in memory is lifted)"},
        {"set maxplayers 0", "Console: usage: set maxplayers N (1 to 100)"},
        {"set time 24:00", "Console: usage: set time HH:MM (00:00 to 23:59)"},
        {"set time 12", "Console: usage: set time HH:MM (00:00 to 23:59)"},
        {"set weather 256", "Console: usage: set weather N (0 to 255)"},
        {"set anticheat 0",
         "Console: usage: set KEY VALUE, KEY one of servername, gamemode, password, maxplayers, weather, time"},
        {"say", "Console: usage: say TEXT"},
        {"plyers", "Console: unknown command 'plyers'; did you mean 'players'?"},
        {"frobnicate now", "Console: unknown command 'frobnicate'; 'help' lists the commands."},
    };
    for (const auto& c : cases) {
        fixture.Output().Clear();
        console.Line(c.line);
        EXPECT_TRUE(fixture.Output().Contains(c.answer)) << c.line;
        EXPECT_EQ(fixture.Output().Lines().size(), 1u) << c.line;
    }
    EXPECT_NE(fixture.Server().GetPlayerPool()->Get(eve->Index()), nullptr);
    EXPECT_EQ(fixture.Server().GetConfig().nMaxPlayers, 50);
    EXPECT_EQ(ReadFile(fixture.Directory() + "/tazu-svr.banlist"), "8.8.8.8\n");
}

// A line too long or with control characters is refused as a whole and
// never runs, neither whole nor as the piece after the cut.
TEST(Console, RefusedLinesNeverRunAnything)
{
    ServerFixture fixture;
    ASSERT_TRUE(fixture.Started());
    PipedConsole console(fixture);
    ClearStopRequest();
    TestClient* frank = QuietPlayer(fixture, "Frank");
    ASSERT_NE(frank, nullptr);
    const std::string slot = std::to_string(frank->Index());
    fixture.Output().Clear();

    console.Line("say " + std::string(CONSOLE_LINE_MAX, 'x') + "stop");
    EXPECT_TRUE(fixture.Output().Contains("Console: line refused: longer than 255 characters."));
    console.Line("say hi\x1b[2Jkick " + slot);
    console.Line(std::string("kick ") + slot + "\rstop");
    EXPECT_EQ(fixture.Output().Lines().size(), 3u);
    EXPECT_FALSE(IsStopRequested());
    EXPECT_NE(fixture.Server().GetPlayerPool()->Get(frank->Index()), nullptr);
    EXPECT_FALSE(fixture.Output().ContainsPart("Console: said"));

    // The line after a refused one is whole again, even in pieces; a Windows
    // line end is fine.
    console.Type("kick ");
    console.Type(slot + "\r\n");
    EXPECT_TRUE(fixture.Output().Contains("Console: kicked player 'Frank' (ID " + slot + ")"));
}

// A line that is none of the server's commands goes to the plugins whole,
// with the console identifier; a plugin that listens makes the server quiet
// about it unless it looks like a typo of a command.
TEST(Console, OtherLinesGoToThePlugins)
{
    ServerFixture fixture(WithScriptables({"scriptable"}));
    ASSERT_TRUE(fixture.Started());
    PipedConsole console(fixture);
    ScriptableApi* api = Scriptable("scriptable");
    ASSERT_NE(api, nullptr);

    console.Line("  lua reload   all");
    console.Line("stauts");
    const std::vector<std::string> heard = Events(api, 3);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0], "OnPluginBroadcast 1413698371 lua reload   all");
    EXPECT_EQ(heard[1], "OnPluginBroadcast 1413698371 stauts");
    EXPECT_EQ(1413698371u, TAZU_CONSOLE_BROADCAST);
    EXPECT_FALSE(fixture.Output().ContainsPart("'lua'"));
    EXPECT_TRUE(fixture.Output().Contains("Console: unknown command 'stauts'; did you mean 'status'?"));
}

// The stall watchdog learns from the dispatch which plugin and callback the
// main thread is in, nested calls included.
TEST(Console, PluginDispatchNamesThePluginAndCallbackItIsIn)
{
    ServerFixture fixture(WithScriptables({"first", "second"}));
    ASSERT_TRUE(fixture.Started());
    std::vector<std::string> seen;
    HookFn hook = [&](ScriptableApi* api, const ScriptableEvent* event) {
        if (event->slot != 3)
            return;
        const PluginActivity activity = CPluginManager::GetActivity();
        seen.push_back(std::string(PluginManager().GetInfo(activity.pluginId)->name) + " " + activity.callback);
        // A callback raised from inside one is named while it runs; the
        // outer one is named again afterwards.
        if (std::string(event->text).find("outer") != std::string::npos)
            api->funcs->BroadcastToPlugins(7, "inner");
        const PluginActivity after = CPluginManager::GetActivity();
        seen.push_back(std::string("after ") + after.callback);
    };
    SetHook(Scriptable("second"), &hook);
    Funcs()->BroadcastToPlugins(7, "outer");
    const std::vector<std::string> expected = {"second OnPluginBroadcast", "second OnPluginBroadcast",
                                               "after OnPluginBroadcast", "after OnPluginBroadcast"};
    EXPECT_EQ(seen, expected);
    SetHook(Scriptable("second"), nullptr);
    EXPECT_EQ(CPluginManager::GetActivity().callback, nullptr);
    EXPECT_EQ(CPluginManager::GetActivity().pluginId, -1);
}

}  // namespace
