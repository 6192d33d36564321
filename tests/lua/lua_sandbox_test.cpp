// What a script may reach: the machine only when the owner trusts it, an
// instruction budget that the script cannot catch or switch off, and
// errors that name their place without flooding the log.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "integration/funcs_support.h"
#include "lua_support.h"
#include "shared/message_ids.h"
#include "support/server_messages.h"

namespace {

using namespace funcs_test;
using lua_test::WithScripts;

// One way out with its two probes. The code is pasted between [[ and ]] in a Lua table, so it must
// not contain ]] itself. Long brackets leave backslashes alone, so an escape is read only when
// load compiles the case.
struct Escape {
    // It is searched in the error message, so a probe that fails for some other reason does not
    // pass.
    const char* name;       // what the error names
    const char* untrusted;  // Lua code that must fail with that name
    const char* trusted;    // Lua code that must give true with the full library
};

// Each way out of the script that the full library offers.
const Escape ESCAPES[] = {
    {"'os.execute'", "return os.execute('true')", "return os.execute('true') == true"},
    {"'io.open'", "return io.open('server.cfg'):read('a')", "return io.open('server.cfg'):read('a'):find('tazu%-lua') ~= nil"},
    {"'io.popen'", "return io.popen('echo hi'):read('a')", "return io.popen('echo hi'):read('a') == 'hi\\n'"},
    {"'os.remove'", "return os.remove('victim.txt')", "return os.remove('victim.txt') == true"},
    {"'os.getenv'", "return os.getenv('PATH')", "return type(os.getenv('PATH')) == 'string'"},
    {"'os.exit'", "os.exit(3)", "return type(os.exit) == 'function'"},
    {"'package.loadlib'", "return package.loadlib('libc.so.6', '*')", "return package.loadlib('libc.so.6', '*') == true"},
    {"'require': module 'cmodule' not found", "return require('cmodule')", "return type(package.cpath) == 'string'"},
    {"'dofile'", "return dofile('scripts/helper.lua')", "return dofile('scripts/helper.lua').answer == 42"},
    {"'loadfile'", "return loadfile('scripts/helper.lua')", "return loadfile('scripts/helper.lua')().answer == 42"},
    {"'string.dump'", "return string.dump(function() end)", "return load(string.dump(function() return 7 end))() == 7"},
    {"'string.dump'", "return ('x').dump(print)", "return type(('x').dump) == 'function'"},
    {"'load' takes text only", "return load('\\27Lua\\84\\0')", "return load('\\27Lua\\84\\0') == nil"},
    {"'debug.sethook'", "return debug.sethook()", "return type(debug.sethook) == 'function'"},
    {"'debug.getregistry'", "return debug.getregistry()", "return type(debug.getregistry()) == 'table'"},
    {"'collectgarbage(\"collect\")'", "return collectgarbage()", "return collectgarbage() == 0"},
    // A finalizer runs without the budget's hook.
    {"'__gc' metamethods", "return setmetatable({}, {__gc = function() while true do end end})",
     "return getmetatable(setmetatable({}, {__gc = function() end})) ~= nil"},
};

// A script that runs every case in a pcall and prints its outcome.
std::string ProbeScript()
{
    // Writes one {untrusted, trusted} pair per row of ESCAPES. The raw string that follows opens
    // with the brace that closes this table.
    std::string code = "local cases = {\n";
    for (const auto& escape : ESCAPES)
        code += "  {[[" + std::string(escape.untrusted) + "]], [[" + escape.trusted + "]]},\n";
    // The script finds out for itself which half to run, by whether the full library is there.
    // rawget is used for dofile because plainly reading a refused name raises an error. Each case
    // runs in its own pcall, so one failure does not end the list.
    code += R"(}
        local trusted = package ~= nil and rawget(_G, "dofile") ~= nil
        for i, case in ipairs(cases) do
            local ok, result = pcall(load(trusted and case[2] or case[1]))
            print("case", i, ok, tostring(result))
        end
    )";
    return code;
}

// The two runs differ in the "trusted probe" line alone. helper.lua is not named under scripts, so
// it runs only when a case loads it, and victim.txt is there for os.remove.
ServerOptions ProbeOptions(bool trusted)
{
    ServerOptions options = WithScripts({{"probe.lua", ProbeScript()}, {"helper.lua", "return {answer = 42}"}},
                                        std::string("scripts probe\n") + (trusted ? "trusted probe\n" : ""));
    options.files.emplace_back("victim.txt", "still here");
    return options;
}

// The same table is run twice, each time with a server of its own that is gone before the next one
// starts.
TEST(LuaSandbox, EveryWayToTheMachineIsRefusedByNameUnlessTheScriptIsTrusted)
{
    {
        ServerFixture fixture(ProbeOptions(false));
        ASSERT_TRUE(fixture.Started());
        const auto& out = fixture.Output();
        EXPECT_FALSE(out.ContainsPart("runs trusted"));
        for (size_t i = 0; i < std::size(ESCAPES); ++i) {
            // Lua counts the cases from 1 and the array from 0. The tab after the number keeps
            // case 1 apart from cases 10 to 19.
            const std::string prefix = "[scripts/probe.lua] case\t" + std::to_string(i + 1) + "\tfalse\t";
            EXPECT_EQ(out.CountPart(prefix), 1) << ESCAPES[i].untrusted;
            for (const auto& line : out.Lines()) {
                if (line.rfind(prefix, 0) == 0) {
                    EXPECT_NE(line.find(ESCAPES[i].name), std::string::npos) << line;
                }
            }
        }
        // Refused names say why and what to do.
        EXPECT_TRUE(out.ContainsPart("'os.execute' is not available to this script (lua.cfg: 'trusted NAME' gives a script the full library)"));
        // The error alone would not prove that nothing was done; the file that os.remove was aimed
        // at must still be there.
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(fixture.Directory()) / "victim.txt"));
    }
    {
        ServerFixture fixture(ProbeOptions(true));
        ASSERT_TRUE(fixture.Started());
        const auto& out = fixture.Output();
        // Trust is announced in the log, and the first run checks that the line is absent without
        // it.
        EXPECT_TRUE(out.Contains("script 'scripts/probe.lua' runs trusted: it can reach the machine"));
        // Both values must be true: the call raised no error and its result was as expected.
        // os.exit and debug.sethook are only looked up here, as calling os.exit would end the
        // test.
        for (size_t i = 0; i < std::size(ESCAPES); ++i)
            EXPECT_TRUE(out.Contains("[scripts/probe.lua] case\t" + std::to_string(i + 1) + "\ttrue\ttrue")) << ESCAPES[i].trusted;
    }
}

// The counterpart of the refusals: ordinary library functions go on working, and the last part
// shows how reading a refused one ends.
TEST(LuaSandbox, WhatAnUntrustedScriptKeepsStillWorks)
{
    const std::string script = R"(
        local shared = require("shared.util")
        print("require", shared.twice(21), require("shared.util") == shared, require("tazu") == tazu)
        print("load", load("return 1 + ...")(2), load("return x", "chunk", "t", {x = 5})())
        x = "global"
        print("load env", load("return x")())
        print("os", type(os.time()), type(os.clock()), os.date("!%Y", 0), os.difftime(5, 2))
        print("gc", type(collectgarbage("count")), collectgarbage("step"))
        print("libs", string.format("%03d", 7), table.concat({1, 2}, ","), math.max(1, 3), utf8.char(65),
              coroutine.wrap(function() coroutine.yield("co") end)())
        print("absent", rawget(_G, "dofile"), os.rename == nil or "refused")
        print("bad module", pcall(require, "../server"))
    )";
    // shared/util.lua is not in the scripts line; it is reached by require, which turns the dot in
    // "shared.util" into a folder.
    ServerFixture fixture(WithScripts({{"keeps.lua", script},
                                       {"shared/util.lua", "return {twice = function(n) return 2 * n end}"}},
                                      "scripts keeps\n"));
    ASSERT_TRUE(fixture.Started());
    const auto& out = fixture.Output();
    // 42 is twice(21). The two trues show that a second require gives the same table and that tazu
    // can be required as well.
    EXPECT_TRUE(out.Contains("[scripts/keeps.lua] require\t42\ttrue\ttrue"));
    // 3 is 1 + 2, with the 2 passed in as "..."; 5 is the x of the table given as environment, not
    // a global.
    EXPECT_TRUE(out.Contains("[scripts/keeps.lua] load\t3\t5"));
    EXPECT_TRUE(out.Contains("[scripts/keeps.lua] load env\tglobal"));
    // The "!" asks for UTC, so second 0 falls in 1970 whatever the time zone of the machine.
    EXPECT_TRUE(out.Contains("[scripts/keeps.lua] os\tnumber\tnumber\t1970\t3.0"));
    EXPECT_TRUE(out.ContainsPart("[scripts/keeps.lua] gc\tnumber\t"));
    EXPECT_TRUE(out.Contains("[scripts/keeps.lua] libs\t007\t1,2\t3\tA\tco"));
    // The error comes while the arguments of print are still being worked out, so not even the
    // first word of the line appears.
    EXPECT_FALSE(out.ContainsPart("[scripts/keeps.lua] absent"));  // os.rename raises
    EXPECT_TRUE(out.ContainsPart("Lua error in scripts/keeps.lua (main chunk): scripts/keeps.lua:11: 'os.rename' is not available"));
}

// Each command tries another way to survive the budget error. tries counts the rounds begun, and
// the next command prints that count before it is reset; a caught error that let the loop go on
// would show more than 1.
TEST(LuaBudget, ACaughtBudgetErrorEndsTheWholeCallAndTheScriptWorksNextTime)
{
    const std::string script = R"(
        tries = 0
        function OnPlayerCommand(id, command)
            print("command", command, "after", tries, "tries")
            tries = 0
            if command == "pcall" then
                for i = 1, 100 do tries = tries + 1; pcall(function() while true do end end) end
            elseif command == "nested" then
                for i = 1, 100 do
                    tries = tries + 1
                    pcall(function() pcall(function() while true do end end) while true do end end)
                end
            elseif command == "coroutine" then
                for i = 1, 100 do
                    tries = tries + 1
                    coroutine.resume(coroutine.create(function() while true do end end))
                end
            elseif command == "handler" then
                for i = 1, 100 do tries = tries + 1; xpcall(function() while true do end end, function() while true do end end) end
            elseif command == "rep" then
                -- Copies made in C, where no instruction counts.
                print("rep", #string.rep("", math.maxinteger), #("x"):rep(3, ""), string.rep("ab", 2, ","))
            elseif command == "sethook" then
                debug.sethook()
                while true do end
            end
            print("not reached")
        end
    )";
    // An endless loop uses up 100000 instructions quickly, and each command starts with a fresh
    // budget.
    ServerFixture fixture(WithScripts({{"budget.lua", script}}, "instructions 100000\n"));
    ASSERT_TRUE(fixture.Started());
    auto& out = fixture.Output();
    TestClient* client = JoinPlayer(fixture, "Looper");
    ASSERT_NE(client, nullptr);
    // Each escape is caught in its first try, and the script answers the
    // next command as before.
    const std::vector<std::string> commands = {"pcall", "nested", "coroutine", "handler", "rep", "sethook", "done"};
    // All commands are sent at once. "done" matches no branch and serves to print the count of the
    // one before it.
    for (const auto& command : commands)
        client->Send(MSG_COMMAND, Text16(command));
    ASSERT_TRUE(fixture.TickUntil([&] { return out.ContainsPart("[scripts/budget.lua] command\tdone"); }));
    // Starts at 1 because the line of command i reports the tries of command i - 1.
    for (size_t i = 1; i < commands.size(); ++i) {
        // These two branches do not touch tries, so the count stays at the 0 set at the start of
        // the call.
        const std::string tries = commands[i - 1] == "sethook" || commands[i - 1] == "rep" ? "0" : "1";
        EXPECT_TRUE(out.Contains("[scripts/budget.lua] command\t" + commands[i] + "\tafter\t" + tries + "\ttries"))
            << commands[i - 1];
    }
    // pcall, nested, coroutine, handler and sethook each end in one error; rep and done in none.
    EXPECT_EQ(out.CountPart("Lua error in scripts/budget.lua (OnPlayerCommand): scripts/budget.lua:"), 5);
    EXPECT_TRUE(out.ContainsPart("scripts/budget.lua:24: 'debug.sethook' is not available"));
    // Repeating an empty string math.maxinteger times has to return at once with length 0. The
    // other two results show that normal repeats, with and without a separator, are unchanged.
    EXPECT_TRUE(out.Contains("[scripts/budget.lua] rep\t0\t3\tab,ab"));
    EXPECT_EQ(out.CountPart("not reached"), 2);  // rep and the last, plain command
}

// First a wrong format argument, whose message must point into the script, then an error that
// comes back in every frame and must not fill the log.
TEST(LuaErrors, FormatErrorsNameTheLineAndFunctionAndRepeatsAreCounted)
{
    const std::string script = R"(
        function OnPlayerCommand(id, command)
            tazu.SendClientMessage(id, 0xFFFFFFFF, "%d", "abc")
        end
        frames = 0
        function OnServerFrame(elapsed)
            frames = frames + 1
            if failing then error("frame failed") end
        end
        function OnPlayerChat(id, text)
            if text == "fail" then failing = true elseif text == "mend" then failing = false; print("mended") end
        end
    )";
    ServerFixture fixture(WithScripts({{"errors.lua", script}}));
    ASSERT_TRUE(fixture.Started());
    auto& out = fixture.Output();
    TestClient* client = JoinPlayer(fixture, "Typist");
    ASSERT_NE(client, nullptr);
    client->Send(MSG_COMMAND, Text16("/format"));
    ASSERT_TRUE(fixture.TickUntil([&] { return out.ContainsPart("(OnPlayerCommand)"); }));
    // The arguments are counted as the script wrote them: id, colour, format, and "abc" as the
    // fourth.
    EXPECT_TRUE(out.Contains("Lua error in scripts/errors.lua (OnPlayerCommand): scripts/errors.lua:3: bad argument #4 "
                             "to 'SendClientMessage' (number expected, got string)"));

    // An error in every frame: one report with its traceback, then counts
    // at most every five seconds of the server's clock.
    client->Send(MSG_CHAT, Text16("fail"));
    // The text stops before the colon, so it matches the full report as well as the "repeated"
    // lines. The counts below are therefore the sum of both.
    const std::string head = "Lua error in scripts/errors.lua (OnServerFrame)";
    ASSERT_TRUE(fixture.TickUntil([&] { return out.CountPart(head) > 0; }));
    // 200 ticks of 10 ms give about 200 more errors, and still there is only the first report.
    fixture.TickFor(200, 10);  // two seconds
    EXPECT_EQ(out.CountPart(head), 1);
    EXPECT_EQ(out.Count(head + ": scripts/errors.lua:8: frame failed"), 1);
    // Six seconds have now passed since the first report, so the five-second mark was crossed
    // once: one report and one count.
    fixture.TickFor(400, 10);  // four more
    EXPECT_EQ(out.CountPart(head), 2);
    EXPECT_EQ(out.CountPart(head + " repeated "), 1);
    EXPECT_TRUE(out.ContainsPart(" times: scripts/errors.lua:8: frame failed"));
    // Once it stops, what was left over is counted too, and nothing else.
    client->Send(MSG_CHAT, Text16("mend"));
    // Waits until the script has switched the error off; only then does the time for the last
    // count begin.
    ASSERT_TRUE(fixture.TickUntil([&] { return out.Contains("[scripts/errors.lua] mended"); }));
    // Six seconds, longer than the five between two counts, so what was left over has to come out
    // within them.
    fixture.TickFor(600, 10);
    EXPECT_EQ(out.CountPart(head + " repeated "), 2);
    // One full report and two counts, for the whole run of failing frames.
    EXPECT_EQ(out.CountPart(head), 3);
}

// Unlike the single 8 MiB string of the plugin test, which leaves nothing behind, this memory
// stays in use, so the script cannot recover.
TEST(LuaErrors, AScriptWhoseMemoryStaysExhaustedIsStoppedWithOneLine)
{
    // Each round adds a new string of a little over 1000 bytes to a global table. The table keeps
    // them all reachable, so a collection cannot free them, and roughly a thousand rounds fill the
    // limit of 1 MiB.
    const std::string script = R"(
        hoard = {}
        function OnPlayerChat(id, text)
            print("heard", text)
            if text == "hoard" then
                while true do hoard[#hoard + 1] = string.rep("x", 1000) .. #hoard end
            end
        end
    )";
    ServerFixture fixture(WithScripts({{"hoarder.lua", script}}, "memory 1\n"));
    ASSERT_TRUE(fixture.Started());
    auto& out = fixture.Output();
    TestClient* client = JoinPlayer(fixture, "Hoarder");
    ASSERT_NE(client, nullptr);
    client->Send(MSG_CHAT, Text16("hoard"));
    // Sent to see that the stopped script is no longer called; it would print "heard" before
    // anything else.
    client->Send(MSG_CHAT, Text16("after"));
    ASSERT_TRUE(fixture.TickUntil([&] { return out.ContainsPart("stopped"); }));
    // Some more ticks after the stop, so that a second stop line or a late answer to "after" would
    // have time to show up.
    fixture.TickFor(50);
    EXPECT_TRUE(out.ContainsPart("Lua error in scripts/hoarder.lua (OnPlayerChat): scripts/hoarder.lua:6: not enough memory (limit 1024 KiB)"));
    // Exactly one line, however many events follow. The text ends at the bracket, which leaves the
    // figures after it open.
    EXPECT_EQ(out.CountPart("Lua script scripts/hoarder.lua stopped: its memory stays exhausted after a collection ("), 1);
    EXPECT_FALSE(out.Contains("[scripts/hoarder.lua] heard\tafter"));
}

}  // namespace
