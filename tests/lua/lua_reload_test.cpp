// Reloading scripts while players are on: by a console line or by a file
// watch, with what the old script created taken away and the new one told
// of the players; and commands that one script claims.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "integration/funcs_support.h"
#include "lua_support.h"
#include "shared/message_ids.h"
#include "support/server_messages.h"
#include "support/world_messages.h"

namespace {

using namespace funcs_test;
using lua_test::WithScripts;

// The number under which a broadcast is taken as a console line. The same kind of text sent under
// 7 further down must reload nothing.
constexpr uint32_t CONSOLE_LINE = 0x54435343;

// Replaces the whole file. The stream is a temporary that closes at the end of the statement, so
// the new text is on disk before the caller ticks the server.
void Rewrite(ServerFixture& fixture, const std::string& name, const std::string& code)
{
    std::ofstream(std::filesystem::path(fixture.Directory()) / "scripts" / name, std::ios::binary | std::ios::trunc) << code;
}

// The chat-box texts the client has received so far.
std::vector<std::string> Texts(TestClient& client)
{
    // Takes the messages out of the client, so each text is returned once. A caller that waits
    // over several ticks has to gather the results itself.
    std::vector<std::string> texts;
    while (auto m = client.Take(MSG_CLIENT_MESSAGE)) {
        ClientMessageMsg message;
        if (Decode(m->payload, message))
            texts.push_back(message.text);
    }
    return texts;
}

// Makes one vehicle while loading and, on /build, one thing of each kind that a reload must take
// back. The object deleted by the script itself checks that a reused id still counts as the
// script's own.
const char* const MAKER_V1 = R"(
    tazu.CreateVehicle(130, 0, 10.0, 10.0, 10.0, 0.0, 1, 1)
    function OnPlayerCommand(id, command)
        if command ~= "/build" then return end
        local gone = tazu.CreateObject(600, 0, 1.0, 1.0, 1.0, 255)
        tazu.DeleteObject(gone)
        print("built", tazu.CreateVehicle(131, 0, 12.0, 10.0, 10.0, 0.0, 1, 1),
              tazu.CreateObject(601, 0, 1.0, 2.0, 1.0, 255),
              tazu.CreatePickup(400, 0, 1, 3.0, 3.0, 3.0, 255, true),
              tazu.CreateCheckpoint(id, 0, false, 4.0, 4.0, 4.0, 255, 0, 0, 255, 5.0),
              tazu.CreateCoordBlip(-1, 0, 5.0, 5.0, 5.0, 1, 0xFF0000FF, 3),
              tazu.AddRadioStream(12, "radio", "http://127.0.0.1/", true),
              tazu.SetKeyBind(7, false, 1, 2, 0))
    end
)";

// Prints a line from each callback, so the test can see which of them a reload calls for players
// who joined long before.
const char* const MAKER_V2 = R"(
    function OnServerInitialise() print("v2 initialised") end
    function OnPlayerConnect(id)
        print("v2 connect", id)
        tazu.SendClientMessage(id, 0xFFFFFFFF, "v2 welcomes %s", tazu.GetPlayerName(id))
    end
    function OnPlayerCommand(id, command) print("v2 command", command) end
)";

// Creates its vehicle in the main chunk, so each run of the file leaves one more "keeper vehicle"
// line; counting those lines tells how often it was loaded.
const char* const KEEPER = R"(
    print("keeper vehicle", tazu.CreateVehicle(132, 0, 20.0, 10.0, 10.0, 0.0, 1, 1))
    function OnPlayerCommand(id, command) print("keeper command", command) end
)";

// The world holds things from three makers: the maker script, the keeper script and the test
// itself. Reloading the maker must remove the first group and leave the other two.
TEST(LuaReload, AConsoleLineReloadsOneScriptWithItsEntitiesGoneAndItsPlayersTold)
{
    ServerFixture fixture(WithScripts({{"keeper.lua", KEEPER}, {"maker.lua", MAKER_V1}}));
    ASSERT_TRUE(fixture.Started());
    auto& out = fixture.Output();
    PluginFuncs* f = Funcs();
    // The keeper loads first and gets vehicle 1. The maker's are then 2, made while loading, and
    // 3, made by /build.
    EXPECT_TRUE(out.Contains("[scripts/keeper.lua] keeper vehicle\t1"));
    TestClient* builder = JoinPlayer(fixture, "Builder");
    ASSERT_NE(builder, nullptr);
    builder->Send(MSG_COMMAND, Text16("/build"));
    ASSERT_TRUE(fixture.TickUntil([&] { return out.ContainsPart("[scripts/maker.lua] built"); }));
    // The object it deleted itself is reused by the next one: id 0 twice.
    EXPECT_TRUE(out.Contains("[scripts/maker.lua] built\t3\t0\t0\t0\t0\t0\t0"));
    // Made by someone else in the meantime: stays.
    const int32_t foreign = f->CreateObject(602, 0, 9.0, 9.0, 9.0, 255);
    // Object 0 belongs to the maker at this point, so the test's own object gets id 1. No script
    // made it, which is why the reload must pass it by.
    ASSERT_EQ(foreign, 1);

    Rewrite(fixture, "maker.lua", MAKER_V2);
    // Clears what came before the reload, so that the first text read below is the new script's
    // welcome.
    builder->Drain();
    ASSERT_EQ(f->BroadcastToPlugins(CONSOLE_LINE, "%s", "lua reload maker"), Ok);
    ASSERT_TRUE(fixture.TickUntil([&] { return out.Contains("Reloaded Lua script scripts/maker.lua"); }));
    EXPECT_TRUE(out.Contains("[scripts/maker.lua] v2 initialised"));
    EXPECT_TRUE(out.Contains("[scripts/maker.lua] v2 connect\t0"));
    std::vector<std::string> texts;
    // Texts empties the client on each call, so what it returns is kept in a list outside the
    // condition.
    ASSERT_TRUE(fixture.TickUntil([&] {
        for (auto& text : Texts(*builder))
            texts.push_back(text);
        return !texts.empty();
    }));
    EXPECT_EQ(texts.front(), "v2 welcomes Builder");

    // Everything of the old text is gone, the rest of the world is not.
    auto missing = [&](auto getter, int32_t id) {
        // The model itself is of no interest; the error has to be read directly after the call,
        // before another function replaces it.
        getter(id);
        return f->GetLastFunctionError() == NotFound;
    };
    // Vehicle 2 came from the main chunk and 3 from a callback, so both ways of creating something
    // are covered.
    EXPECT_TRUE(missing(f->GetVehicleModel, 2));
    EXPECT_TRUE(missing(f->GetVehicleModel, 3));
    EXPECT_TRUE(missing(f->GetObjectModel, 0));
    EXPECT_TRUE(missing(f->GetPickupModel, 0));
    EXPECT_TRUE(missing(f->GetCheckpointWorld, 0));
    int32_t world = 0, scale = 0, sprite = 0;
    float x = 0, y = 0, z = 0;
    uint32_t colour = 0;
    EXPECT_EQ(f->GetCoordBlip(0, &world, &x, &y, &z, &scale, &colour, &sprite), NotFound);
    uint8_t release = 0;
    // The keys start at -1, a sum of -3, so a sum of 0 shows that the call wrote them. The old
    // script had bound 1, 2 and 0, which would give 3.
    int32_t k1 = -1, k2 = -1, k3 = -1;
    ASSERT_EQ(f->GetKeyBind(7, &release, &k1, &k2, &k3), Ok);
    EXPECT_EQ(k1 + k2 + k3, 0);
    // The keeper's vehicle and the test's object still have the models they were made with.
    EXPECT_EQ(f->GetVehicleModel(1), 132);
    EXPECT_EQ(f->GetObjectModel(foreign), 602);

    // The new text answers; the other script was not reloaded.
    builder->Send(MSG_COMMAND, Text16("/build"));
    ASSERT_TRUE(fixture.TickUntil([&] { return out.Contains("[scripts/maker.lua] v2 command\t/build"); }));
    // The main chunk of the keeper has run once, at the start, so reloading one script by name
    // left the other alone.
    EXPECT_EQ(out.Count("[scripts/keeper.lua] keeper vehicle\t1"), 1);

    // Names that are no script, and lines that are no reload.
    ASSERT_EQ(f->BroadcastToPlugins(CONSOLE_LINE, "%s", "lua reload nothing"), Ok);
    // A misspelt command after "lua" is answered with the usage. "kick 3" and the text under
    // number 7 are not for the plugin.
    ASSERT_EQ(f->BroadcastToPlugins(CONSOLE_LINE, "%s", "lua relaod"), Ok);
    ASSERT_EQ(f->BroadcastToPlugins(CONSOLE_LINE, "%s", "kick 3"), Ok);
    ASSERT_EQ(f->BroadcastToPlugins(7, "%s", "lua reload"), Ok);
    // A fixed number of ticks, because some of these lines must cause nothing and there is no
    // output to wait for.
    fixture.TickFor(5);
    EXPECT_TRUE(out.Contains("lua reload: no script named 'nothing' is loaded"));
    EXPECT_TRUE(out.Contains("lua: unknown command 'lua relaod' (lua reload [NAME])"));
    EXPECT_EQ(out.CountPart("Reloaded Lua script"), 1);

    // "lua reload" takes every script.
    ASSERT_EQ(f->BroadcastToPlugins(CONSOLE_LINE, "%s", "lua reload"), Ok);
    // The maker was reloaded once before, so the second such line belongs to this command.
    ASSERT_TRUE(fixture.TickUntil([&] { return out.Count("Reloaded Lua script scripts/maker.lua") == 2; }));
    EXPECT_TRUE(out.Contains("Reloaded Lua script scripts/keeper.lua"));
    // The keeper's first vehicle went with its old state; its new one takes the id.
    EXPECT_EQ(out.Count("[scripts/keeper.lua] keeper vehicle\t1"), 2);
}

// The scripts are reloaded by the file watch alone; no console line is sent in this test.
TEST(LuaReload, AWatchedScriptReloadsWhenItsFileChangesAndABrokenOneStaysStopped)
{
    ServerFixture fixture(WithScripts({{"keeper.lua", KEEPER}, {"maker.lua", MAKER_V1}}, "watch 1\n"));
    ASSERT_TRUE(fixture.Started());
    auto& out = fixture.Output();
    TestClient* builder = JoinPlayer(fixture, "Builder");
    ASSERT_NE(builder, nullptr);

    // A syntax error: nothing of the script runs any more, and it says so.
    Rewrite(fixture, "maker.lua", "function OnPlayerCommand(id, command) print('broken'");
    // The text lacks its closing end, so it cannot load. The wait has a long limit because the
    // change is only noticed when the watch looks at the file.
    ASSERT_TRUE(fixture.TickUntil([&] { return out.ContainsPart("not reloaded"); }, std::chrono::seconds(30), 100));
    EXPECT_TRUE(out.Contains("Lua script scripts/maker.lua not reloaded: it stays stopped until it loads"));
    EXPECT_TRUE(out.ContainsPart("Lua error in scripts/maker.lua (loading): scripts/maker.lua:1:"));
    // Vehicle 2 was made by the old text. It is gone although the new text failed to load, so a
    // stopped script leaves nothing behind.
    Funcs()->GetVehicleModel(2);
    EXPECT_EQ(Funcs()->GetLastFunctionError(), NotFound);
    builder->Send(MSG_COMMAND, Text16("/build"));
    ASSERT_TRUE(fixture.TickUntil([&] { return out.Contains("[scripts/keeper.lua] keeper command\t/build"); }));
    // The old text prints only on /build, so any line under its name would mean that it still
    // answered. The keeper's line above shows that the command has been handed out.
    EXPECT_FALSE(out.ContainsPart("[scripts/maker.lua]"));

    // Mended, it comes back within a second of the server's clock.
    Rewrite(fixture, "maker.lua", MAKER_V2);
    // Ten ticks of 100 ms are the whole second allowed. The loop ends early on success, and the
    // check after it fails if the time ran out.
    for (int i = 0; i < 10 && !out.Contains("Reloaded Lua script scripts/maker.lua"); ++i)
        fixture.Tick(100);
    EXPECT_TRUE(out.Contains("Reloaded Lua script scripts/maker.lua"));
    EXPECT_TRUE(out.Contains("[scripts/maker.lua] v2 connect\t0"));
    // The watch reloads the script whose file changed and not its neighbour.
    EXPECT_FALSE(out.Contains("Reloaded Lua script scripts/keeper.lua"));
}

TEST(LuaReload, AScriptThatDidNotLoadAtStartComesInOnceMended)
{
    // The string is never closed, so the script fails at the start, while the server itself comes
    // up.
    ServerFixture fixture(WithScripts({{"late.lua", "print('half"}}));
    ASSERT_TRUE(fixture.Started());
    auto& out = fixture.Output();
    EXPECT_TRUE(out.Contains("Lua script scripts/late.lua not loaded"));
    // The name is known although the script never ran, so the answer is "not reloaded" and not "no
    // script named".
    ASSERT_EQ(Funcs()->BroadcastToPlugins(CONSOLE_LINE, "%s", "lua reload late"), Ok);
    fixture.TickFor(3);
    EXPECT_TRUE(out.Contains("Lua script scripts/late.lua not reloaded: it stays stopped until it loads"));
    Rewrite(fixture, "late.lua", "print('whole')");
    // The path with its ending names the same script as the bare "late" used above.
    ASSERT_EQ(Funcs()->BroadcastToPlugins(CONSOLE_LINE, "%s", "lua reload scripts/late.lua"), Ok);
    ASSERT_TRUE(fixture.TickUntil([&] { return out.Contains("Reloaded Lua script scripts/late.lua"); }));
    EXPECT_TRUE(out.Contains("[scripts/late.lua] whole"));
}

// The first script gives the three possible answers: true, false and nothing. Only true may keep
// the command from the second script.
TEST(LuaCommands, AScriptThatAnswersTrueClaimsTheCommand)
{
    const std::string first = R"(
        function OnPlayerCommand(id, command)
            print("first", command)
            if command == "/mine" then return true end
            if command == "/no" then return false end
        end
    )";
    const std::string second = R"(
        function OnPlayerCommand(id, command) print("second", command) end
    )";
    ServerFixture fixture(WithScripts({{"a.lua", first}, {"b.lua", second}}));
    ASSERT_TRUE(fixture.Started());
    auto& out = fixture.Output();
    TestClient* client = JoinPlayer(fixture, "Commander");
    ASSERT_NE(client, nullptr);
    for (const char* command : {"/mine", "/no", "/other"})
        client->Send(MSG_COMMAND, Text16(command));
    // /other is sent last and b.lua is asked last, so at this line all three commands are done and
    // the missing "/mine" can be checked without a further wait.
    ASSERT_TRUE(fixture.TickUntil([&] { return out.Contains("[scripts/b.lua] second\t/other"); }));
    EXPECT_TRUE(out.Contains("[scripts/a.lua] first\t/mine"));
    EXPECT_FALSE(out.Contains("[scripts/b.lua] second\t/mine"));
    // For a command false is not a refusal as it is for chat; it is passed on as if nothing had
    // been returned.
    EXPECT_TRUE(out.Contains("[scripts/b.lua] second\t/no"));
}

}  // namespace
