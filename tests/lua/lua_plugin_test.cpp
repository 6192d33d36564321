// The Lua host: bindings of every slot, Lua types, callbacks in every
// script in load order, refusals and the name rewrite, and errors that stay
// in the script that made them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "integration/funcs_support.h"
#include "lua_support.h"
#include "shared/message_ids.h"
#include "support/server_messages.h"

namespace {

using namespace funcs_test;
using lua_test::WithScripts;

// A Lua list of every function name of the slot list.
std::string SlotNames()
{
    // Builds a Lua table constructor such as {"A","B",} from the slot macro. The comma after the
    // last name may stay, since Lua allows a trailing separator.
    std::string list = "{";
// The macro takes the four fields of a slot and uses the name alone. #name turns it into a string
// literal, which joins its neighbours at compile time.
#define LUA_TEST_NAME_(slot, result, name, params) list += "\"" #name "\",";
    TAZU_FUNCS(LUA_TEST_NAME_)
#undef LUA_TEST_NAME_
    return list + "}";
}

// The script walks the names taken from TAZU_FUNCS and looks each one up in the tazu table, so a
// slot without a binding is printed by name and leaves the count short.
TEST(LuaPlugin, EverySlotIsAFunctionOfTheTazuTable)
{
    const std::string script = "local names = " + SlotNames() + R"(
        local bound = 0
        for _, name in ipairs(names) do
            if type(tazu[name]) == "function" then bound = bound + 1 else print("unbound " .. name) end
        end
        print("bound " .. bound .. " of " .. #names)
        print("errors", tazu.Ok, tazu.NotFound, tazu.OutputTruncated, tazu.RequestFailed)
    )";
    ServerFixture fixture(WithScripts({{"names.lua", script}}));
    ASSERT_TRUE(fixture.Started());
    EXPECT_TRUE(fixture.Output().Contains("Loaded plugin: tazu-lua\n"));
    // Both numbers are the length of the slot list. A slot added to TAZU_FUNCS reaches the script
    // by itself, but the 276 here has to be raised by hand.
    EXPECT_TRUE(fixture.Output().Contains("[scripts/names.lua] bound 276 of 276"));
    // print puts a tab between its arguments, hence the \t in the expected lines throughout these
    // tests. The four numbers are the values of Ok, NotFound, OutputTruncated and RequestFailed as
    // scripts see them.
    EXPECT_TRUE(fixture.Output().Contains("[scripts/names.lua] errors\t0\t1\t2\t8"));
    // This absence would also hold if the script had never run; the count checked above shows that
    // it did.
    EXPECT_FALSE(fixture.Output().ContainsPart("unbound"));
}

TEST(LuaPlugin, FunctionsTakeAndGiveLuaTypes)
{
    // Nobody joins in this test, so player 3 is missing and the calls about him take the failing
    // path. last_error stands directly after the call it belongs to, as another tazu call in
    // between could change it.
    const std::string script = R"(
        print("set name", tazu.SetServerName("Lua Server"))
        print("get name", tazu.GetServerName())
        print("bounds", tazu.GetWorldBounds())
        print("settings", tazu.GetServerSettings().serverName)
        print("connected", tazu.IsPlayerConnected(3))
        print("missing", tazu.GetPlayerName(3), tazu.last_error() == tazu.NotFound)
        print("position", tazu.GetPlayerPosition(3), tazu.last_error())
        print("option", tazu.SetServerOption(18, false), tazu.GetServerOption(18))
        print("gravity", tazu.GetGravity())
        print("log", tazu.LogMessage("%d %s", 42, "formatted"), tazu.LogMessage("raw %s %n"))
        print("type error", pcall(tazu.SetPlayerScore, "nobody", 1))
    )";
    ServerFixture fixture(WithScripts({{"types.lua", script}}));
    ASSERT_TRUE(fixture.Started());
    const auto& out = fixture.Output();
    // A setter gives its error code back to Lua, and 0 is Ok.
    EXPECT_TRUE(out.Contains("[scripts/types.lua] set name\t0"));
    EXPECT_TRUE(out.Contains("[scripts/types.lua] get name\tLua Server"));
    // One call gives four Lua values. They all show because the call is the last argument of
    // print; a call in the middle would be cut to its first value.
    EXPECT_TRUE(out.Contains("[scripts/types.lua] bounds\t1550.0\t-2350.0\t1950.0\t-1950.0"));
    EXPECT_TRUE(out.Contains("[scripts/types.lua] settings\tLua Server"));
    EXPECT_TRUE(out.Contains("[scripts/types.lua] connected\tfalse"));
    // A getter that fails gives nil in place of a value, and the reason is left in last_error.
    EXPECT_TRUE(out.Contains("[scripts/types.lua] missing\tnil\ttrue"));
    // The 1 is NotFound, the value printed by the test above. A failed position is a nil, not
    // three zeros that could pass for a real place.
    EXPECT_TRUE(out.Contains("[scripts/types.lua] position\tnil\t1"));
    // The setter stands before the getter in the same print, so the 0 is its Ok and the false is
    // the value just stored.
    EXPECT_TRUE(out.Contains("[scripts/types.lua] option\t0\tfalse"));
    // Only the leading digits are matched, which leaves open how the rest of the number is
    // printed.
    EXPECT_TRUE(out.ContainsPart("[scripts/types.lua] gravity\t0.00"));
    // A script's text is never read as a format by the server.
    EXPECT_TRUE(out.Contains("42 formatted"));
    // With a single argument the text goes out as it is, percent signs included, though no values
    // were given for %s and %n.
    EXPECT_TRUE(out.Contains("raw %s %n"));
    // pcall gives false and the message. Arguments are counted from 1 as in Lua, and the function
    // is named with its table.
    EXPECT_TRUE(out.ContainsPart("[scripts/types.lua] type error\tfalse\tbad argument #1 to 'tazu.SetPlayerScore'"));
}

TEST(LuaPlugin, CallbacksReachEveryScriptInOrderAndAnyFalseRefuses)
{
    // Returning a string from OnConnectionRequest replaces the name. For other names this function
    // returns nothing, which is no objection.
    const std::string first = R"(
        function OnConnectionRequest(name, password, address)
            print("first asked", name, address)
            if name == "Guest" then return "Renamed" end
        end
        function OnPlayerConnect(id) print("first connect", id, tazu.GetPlayerName(id)) end
        function OnPlayerChat(id, text) print("first chat", text) end
    )";
    // The comparison gives true for each name but "Refused", so this script alone turns that
    // player away.
    const std::string second = R"(
        function OnConnectionRequest(name) print("second asked", name); return name ~= "Refused" end
        function OnPlayerConnect(id) print("second connect", id) end
        function OnPlayerChat(id, text)
            print("second chat", text)
            if text == "blocked" then return false end
        end
    )";
    // The second script is listed first on purpose: the order checked below, a_first before
    // b_second, then cannot come from the order of this list.
    ServerFixture fixture(WithScripts({{"b_second.lua", second}, {"a_first.lua", first}}));
    ASSERT_TRUE(fixture.Started());
    auto& out = fixture.Output();

    TestClient* guest = JoinPlayer(fixture, "Guest");
    ASSERT_NE(guest, nullptr);
    // b_second is the last to be called, so once its line is there a_first has answered too, and
    // the checks that follow need no wait of their own.
    ASSERT_TRUE(fixture.TickUntil([&] { return out.Contains("[scripts/b_second.lua] second connect\t0"); }));
    EXPECT_TRUE(out.Contains("[scripts/a_first.lua] first asked\tGuest\t127.0.0.1"));
    // The second script sees the name the first one gave.
    EXPECT_TRUE(out.Contains("[scripts/b_second.lua] second asked\tRenamed"));
    EXPECT_TRUE(out.ContainsPart("[scripts/a_first.lua] first connect\t0\tRenamed"));
    const auto lines = out.Lines();
    // Gives the index of a line, or the number of lines when it is absent. A missing first line
    // would therefore fail the comparison below, and the second line is known to be there from the
    // wait above.
    auto at = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) - lines.begin(); };
    EXPECT_LT(at("[scripts/a_first.lua] first connect\t0\tRenamed"), at("[scripts/b_second.lua] second connect\t0"));

    // The join request is sent by hand because the reply wanted here is a refusal. The first
    // script has no objection to this name, so the single false of the second decides.
    TestClient* refused = fixture.ConnectClient();
    ASSERT_NE(refused, nullptr);
    JoinRequest request;
    request.name = "Refused";
    refused->Send(MSG_JOIN_REQUEST, EncodeJoinRequest(request));
    EXPECT_TRUE(fixture.WaitFor(*refused, MSG_JOIN_REFUSED).has_value());

    // Whatever is already waiting is dropped, so that the chat line read below comes from one of
    // the two sends that follow.
    guest->Drain();
    // The refused text goes first. Had it been relayed, it would arrive before "passes" and be the
    // line decoded below, so no separate wait for its absence is needed.
    guest->Send(MSG_CHAT, Text16("blocked"));
    guest->Send(MSG_CHAT, Text16("passes"));
    // Only the second line is relayed; both scripts heard both.
    ChatLineMsg line;
    ASSERT_TRUE(DecodeChatLine(fixture.WaitFor(*guest, MSG_CHAT_LINE)->payload, line));
    EXPECT_EQ(line.text, "passes");
    EXPECT_TRUE(out.Contains("[scripts/a_first.lua] first chat\tblocked"));
    EXPECT_TRUE(out.Contains("[scripts/b_second.lua] second chat\tblocked"));
    EXPECT_TRUE(out.Contains("[scripts/b_second.lua] second chat\tpasses"));
}

// The callbacks are called on the plugin manager directly, which lets the test choose exact
// arguments. The output can be checked straight afterwards, with no ticks in between.
TEST(LuaPlugin, CallbackArgumentsArriveInLuaTypes)
{
    const std::string script = R"(
        function OnPerformanceReport(count, names, micros) print("report", count, names[1], micros[2], #names) end
        function OnClientData(id, data) print("data", id, #data, data:byte(2), data:sub(3)) end
        function OnPlayerBurningChange(id, burning) print("burning", id, burning) end
        function OnServerFrame(seconds) print("frame", seconds) end
        function OnConnectionRequest(name) return string.rep("n", 40) end
    )";
    ServerFixture fixture(WithScripts({{"args.lua", script}}));
    ASSERT_TRUE(fixture.Started());
    const char* names[] = {"network", "players"};
    // The second value does not fit in 32 bits, where it would come out as 410065408, so the full
    // number in the output shows that 64-bit values arrive whole.
    const uint64_t micros[] = {7, 9000000000ull};
    // The count gives the length of both C arrays. In Lua they are tables that start at 1, so
    // names[1] is "network" and micros[2] is 9000000000.
    PluginManager().OnPerformanceReport(2, names, micros);
    // The zero byte in the middle shows that the data goes by its length and not up to a
    // terminator: Lua must count 4 bytes, read 0 as the second and get "xy" from the third on.
    const uint8_t data[] = {'a', 0, 'x', 'y'};
    PluginManager().OnClientData(nullptr, 3, data, sizeof data);
    PluginManager().OnPlayerBurningChange(nullptr, 4, true);
    // 0.25 is exact in binary, so it prints the same after the step from float to Lua number.
    PluginManager().OnServerFrame(0.25f);
    // A returned name longer than the buffer is cut to fit it.
    char name[24] = "Asker";
    EXPECT_TRUE(PluginManager().OnConnectionRequest(name, sizeof name, "", "127.0.0.1"));
    EXPECT_EQ(std::string(name), std::string(23, 'n'));
    const auto& out = fixture.Output();
    EXPECT_TRUE(out.Contains("[scripts/args.lua] report\t2\tnetwork\t9000000000\t2"));
    EXPECT_TRUE(out.Contains("[scripts/args.lua] data\t3\t4\t0\txy"));
    EXPECT_TRUE(out.Contains("[scripts/args.lua] burning\t4\ttrue"));
    EXPECT_TRUE(out.Contains("[scripts/args.lua] frame\t0.25"));
}

// The bad script is called before the good one, and each failure is followed by a wait for the
// good one's line. That line shows both that the bad call has ended and that its error did not
// hold the event back.
TEST(LuaPlugin, ErrorsAndRunawayLoopsStayInTheScriptAndCountAsNoObjection)
{
    const std::string bad = R"(
        local function explode(text)
            error("boom: " .. text)
        end
        function OnPlayerChat(id, text)
            if text == "loop" then while true do end end
            if text == "hog" then hoard = string.rep("x", 8 * 1024 * 1024) end
            explode(text)
        end
        -- A coroutine that lives across calls is charged only while it runs.
        local worker = coroutine.wrap(function()
            while true do
                for i = 1, 5000 do end
                coroutine.yield()
                if spin then while true do end end
            end
        end)
        function OnPlayerCommand(id, command)
            for i = 1, 10 do worker() end
            if command == "spin" then spin = true; worker() end
            print("worked")
        end
    )";
    const std::string good = R"(
        function OnPlayerChat(id, text) print("good heard", text) end
    )";
    // 100000 instructions and 2 MiB are small enough for the loop and the 8 MiB string to run into
    // them quickly, and large enough for the ordinary calls.
    ServerFixture fixture(WithScripts({{"bad.lua", bad}, {"good.lua", good}},
                                      "scripts bad good\nmemory 2\ninstructions 100000\n"));
    ASSERT_TRUE(fixture.Started());
    auto& out = fixture.Output();
    TestClient* client = JoinPlayer(fixture, "Player");
    ASSERT_NE(client, nullptr);

    client->Send(MSG_CHAT, Text16("first"));
    ASSERT_TRUE(fixture.TickUntil([&] { return out.Contains("[scripts/good.lua] good heard\tfirst"); }));
    EXPECT_TRUE(out.Contains("Lua error in scripts/bad.lua (OnPlayerChat): scripts/bad.lua:3: boom: first"));
    EXPECT_TRUE(out.Contains("  stack traceback:"));
    EXPECT_TRUE(out.ContainsPart("scripts/bad.lua:8: in function 'OnPlayerChat'"));
    EXPECT_TRUE(out.Contains("[scripts/good.lua] good heard\tfirst"));

    client->Send(MSG_CHAT, Text16("loop"));
    ASSERT_TRUE(fixture.TickUntil([&] { return out.Contains("[scripts/good.lua] good heard\tloop"); }));
    EXPECT_TRUE(out.ContainsPart("Lua error in scripts/bad.lua (OnPlayerChat): scripts/bad.lua:6: instruction budget exhausted"));

    // Counts whole lines; the comparison adds 1 or 0.
    auto worked = [&] {
        int count = 0;
        for (const auto& line : out.Lines())
            count += line == "[scripts/bad.lua] worked";
        return count;
    };
    // Each command resumes the coroutine ten times for 5000 rounds, so 50000 rounds stay within
    // the budget of 100000. Five commands make 250000, which would run out if the charge added up
    // over the coroutine's life.
    for (int i = 0; i < 5; ++i)
        client->Send(MSG_COMMAND, Text16("work"));
    ASSERT_TRUE(fixture.TickUntil([&] { return worked() == 5; }));
    // The ten ordinary resumes pass first; then spin is set and the eleventh enters the endless
    // loop. The error leaves the coroutine dead, so no further command is sent to this script.
    client->Send(MSG_COMMAND, Text16("spin"));
    ASSERT_TRUE(fixture.TickUntil([&] { return out.ContainsPart("(OnPlayerCommand)"); }));
    EXPECT_TRUE(out.ContainsPart("Lua error in scripts/bad.lua (OnPlayerCommand): scripts/bad.lua:20: scripts/bad.lua:15: instruction budget exhausted"));

    // One request for 8 MiB exceeds the limit of 2 MiB by itself. It fails as a whole and nothing
    // of it stays in hoard, so the script can go on afterwards.
    client->Send(MSG_CHAT, Text16("hog"));
    ASSERT_TRUE(fixture.TickUntil([&] { return out.Contains("[scripts/good.lua] good heard\thog"); }));
    // Named by its line and with its traceback, as other errors are.
    EXPECT_TRUE(out.Contains("Lua error in scripts/bad.lua (OnPlayerChat): scripts/bad.lua:7: not enough memory (limit 2048 KiB)"));
    EXPECT_TRUE(out.ContainsPart("[C]: in function 'rep'"));

    // Once per occurrence: the first error has one line of its own.
    int firstErrors = 0;
    // rfind with position 0 tests whether the line begins with the text, so the indented traceback
    // lines do not count.
    for (const auto& line : out.Lines())
        firstErrors += line.rfind("Lua error in scripts/bad.lua (OnPlayerChat): scripts/bad.lua:3: boom: first", 0) == 0;
    EXPECT_EQ(firstErrors, 1);

    // The script still works after each of them.
    client->Send(MSG_CHAT, Text16("again"));
    ASSERT_TRUE(fixture.TickUntil([&] { return out.Contains("[scripts/good.lua] good heard\tagain"); }));
    EXPECT_TRUE(out.Contains("Lua error in scripts/bad.lua (OnPlayerChat): scripts/bad.lua:3: boom: again"));
}

TEST(LuaPlugin, LuaCfgNamesTheScriptsAndBrokenOnesAreLeftOut)
{
    // The names are given both with and without .lua. The order two, one is the reverse of the
    // alphabet, so it can only come from the cfg.
    ServerFixture fixture(WithScripts({{"one.lua", "print('one')"},
                                       {"two.lua", "print('two')"},
                                       {"broken.lua", "this is not lua"},
                                       {"unlisted.lua", "print('unlisted')"}},
                                      "# the order is the file's\nscripts two one.lua broken missing ../server\nbogus 1\n"));
    // Broken, missing and skipped names are reported, yet the server starts with the scripts that
    // are left.
    ASSERT_TRUE(fixture.Started());
    auto& out = fixture.Output();
    EXPECT_TRUE(out.Contains("[scripts/two.lua] two"));
    EXPECT_TRUE(out.Contains("[scripts/one.lua] one"));
    EXPECT_FALSE(out.Contains("[scripts/unlisted.lua] unlisted"));
    EXPECT_TRUE(out.ContainsPart("Lua error in scripts/broken.lua (loading): scripts/broken.lua:1:"));
    EXPECT_TRUE(out.Contains("Lua script scripts/missing.lua not found"));
    EXPECT_TRUE(out.Contains("lua.cfg line 2: script name '../server' skipped (names stay in scripts/)"));
    EXPECT_TRUE(out.Contains("lua.cfg line 3: 'bogus 1' ignored"));
    const auto lines = out.Lines();
    auto at = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) - lines.begin(); };
    EXPECT_LT(at("[scripts/two.lua] two"), at("[scripts/one.lua] one"));
}

TEST(LuaPlugin, LuaCfgTakesTrailingCommentsAndNamesLikelyTypos)
{
    // The first line ends in \r\n after a comment, and the next two have comments after numbers.
    // The last four lines are each wrong in a different way: a misspelt key, wrong case, a bad
    // value and a path that leaves scripts/.
    const std::string cfg =
        "scripts hooks extra   # hooks first\r\n"
        "memory 4              # MiB\n"
        "instructions 5000     # per callback\n"
        "scirpts other\n"
        "Memory 2\n"
        "watch yes\n"
        "trusted ../x\n";
    // Callback-like names that are none are told once each, with the
    // nearest callback; real callbacks and other functions are not.
    const std::string hooks = R"(
        function OnPlayerConect(id) end
        function onplayerspawn(id) end
        function OnlyAdmins(id) end
        function OnPlayerConnect(id) end
        function Helper() end
        OnNumber = 3
    )";
    ServerFixture fixture(WithScripts({{"hooks.lua", hooks}, {"extra.lua", "print('extra')"}}, cfg));
    ASSERT_TRUE(fixture.Started());
    const auto& out = fixture.Output();
    EXPECT_TRUE(out.Contains("Loaded Lua script scripts/hooks.lua"));
    // extra is the last name before the comment, so it loads only if the blanks and the comment
    // are cut off.
    EXPECT_TRUE(out.Contains("[scripts/extra.lua] extra"));
    EXPECT_TRUE(out.Contains("lua.cfg line 4: 'scirpts' is no key and is ignored; did you mean 'scripts'?"));
    EXPECT_TRUE(out.Contains("lua.cfg line 5: 'Memory' is no key and is ignored; did you mean 'memory'?"));
    // watch is a known key, as the reload tests use "watch 1"; here its value is at fault, so no
    // other key is suggested.
    EXPECT_TRUE(out.Contains("lua.cfg line 6: 'watch yes' ignored"));
    EXPECT_TRUE(out.Contains("lua.cfg line 7: script name '../x' skipped (names stay in scripts/)"));
    EXPECT_EQ(out.CountPart("lua.cfg line"), 4);
    EXPECT_TRUE(out.Contains("scripts/hooks.lua: `OnPlayerConect` is no callback; did you mean `OnPlayerConnect`?"));
    EXPECT_TRUE(out.Contains("scripts/hooks.lua: `onplayerspawn` is no callback; did you mean `OnPlayerSpawn`?"));
    // The text stops at the quote because which callback is nearest to this name is left open.
    EXPECT_TRUE(out.ContainsPart("scripts/hooks.lua: `OnlyAdmins` is no callback; did you mean `"));
    // The three names above and no more: OnPlayerConnect is real, Helper does not look like a
    // callback, and OnNumber holds a number, not a function.
    EXPECT_EQ(out.CountPart("is no callback"), 3);
}

TEST(LuaPlugin, TheReferenceListsTheValuesAModeIsWrittenWith)
{
    // The reference is read from the build directory, so it has to be built before this test runs.
    const std::string reference =
        ReadFile((std::filesystem::path(TAZU_BINARY_DIR) / "plugins/tazu-lua-reference.md").string());
    // An empty text ends the test here, as one failure and not as ten missing rows.
    ASSERT_FALSE(reference.empty());
    // The rows are searched as literal text, so a change of wording or column layout in the
    // reference has to be made here too. A row that is not found is printed with the failure.
    for (const char* row : {
             "| 8 | `function OnPlayerRequestClass(playerId, classIndex)` | not used |",
             "| 26 | `function OnPlayerCommand(playerId, command)` | true claims the command: later scripts are not asked |",
             "| 17 | a Colt 45 |",
             "| 6 | to head |",
             "| 2 | kicked or banned | ` (kicked)` |",
             "| 18 | class selection | on |",
             "| 11 | world flag 0x4000, sent to every player | off |",
             "takes the models 130 to 164, 166 to 179, 182 to 236,",
             "| `SendClientMessage` | RGBA, red in the top byte",
             "### Timers",
         })
        EXPECT_NE(reference.find(row), std::string::npos) << row;
}

}  // namespace
