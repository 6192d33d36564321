// The library functions that loop in C, in an untrusted script: the same
// answers and errors as Lua's own functions, and loops over elements or
// bytes that stay within the call's instruction budget however many
// elements a script asks for or however often it asks.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "integration/funcs_support.h"
#include "lua_budget_support.h"
#include "lua_support.h"
#include "shared/message_ids.h"
#include "support/server_messages.h"

namespace {

using namespace funcs_test;
using lua_test::WithScripts;

// Lua expressions; each is run in a pcall and everything it gives (or its
// error) is printed. list(t) shows t[1] .. t[#t] and raw keys beyond,
// fold(t) the length and a hash of the sequence (for long ones).
const char* const ORDINARY[] = {
    // insert
    R"~((function() local t = {1, 2, 3} table.insert(t, 4) table.insert(t, 1, 0) table.insert(t, 3, "x") return list(t) end)())~",
    R"~((function() local t = {} table.insert(t, 1, "a") table.insert(t, 2, "b") table.insert(t, "c") return list(t) end)())~",
    R"~(table.insert({1, 2}, 4, "x"))~",
    R"~(table.insert({1, 2}, 0, "x"))~",
    R"~(table.insert({}, 1, 2, 3))~",
    R"~(table.insert({}))~",
    R"~(table.insert(nil, 1))~",
    R"~(table.insert({}, "1", "x"))~",
    // remove
    R"~((function() local t = {1, 2, 3, 4} local a = table.remove(t) local b = table.remove(t, 1) return a, b, list(t) end)())~",
    R"~(table.remove({}), table.remove({}, 0), table.remove({1, 2, 3}, 4))~",
    R"~((function() local t = {[0] = "z"} return table.remove(t, 0), rawget(t, 0) end)())~",
    R"~(table.remove({1, 2}, 5))~",
    R"~(table.remove({1, 2}, -1))~",
    R"~(table.remove("abc"))~",
    // move
    R"~(list(table.move({1, 2, 3, 4, 5}, 2, 4, 1)))~",
    R"~(list(table.move({1, 2, 3, 4, 5}, 1, 3, 2)))~",
    R"~(list(table.move({1, 2, 3}, 1, 3, 2, {9})), list(table.move({1}, 3, 1, 1)))~",
    R"~((function() local t = {1, 2, 3} return table.move(t, 1, 3, 1) == t, rawequal(table.move(t, 1, 2, 1, {}), t) end)())~",
    R"~(table.move({}, -1, math.maxinteger, 1))~",
    R"~(table.move({}, 1, 2, math.maxinteger))~",
    R"~(table.move(1, 1, 1, 1))~",
    R"~(table.move({}, 1.5, 2, 1))~",
    R"~(table.move({}, 1, 1, 1, 7))~",
    // concat
    R"~(table.concat({1, "a", 2.5, 3}, ", "), table.concat({"a", "b", "c"}, "-", 2, 3), table.concat({}, "x"))~",
    R"~(table.concat({"a"}, "", 3, 1), table.concat({"a", "b"}, 1), table.concat({[-1] = "m", [0] = "n"}, "", -1, 0))~",
    R"~(table.concat({1, {}, 3}))~",
    R"~(table.concat({1, 2}, ",", 1, 3))~",
    R"~(table.concat({}, {}))~",
    // unpack
    R"~(table.unpack({1, 2, 3}))~",
    R"~(table.unpack({1, 2, 3}, 2), table.unpack({1, 2, 3}, -1, 1))~",
    R"~(select("#", table.unpack({}, 1, 3)), select("#", table.unpack({1, 2}, 3)))~",
    R"~(table.unpack({}, 1, 1e7))~",
    R"~(table.unpack({}, math.mininteger, math.maxinteger))~",
    R"~(table.unpack({}, math.maxinteger - 1, math.maxinteger))~",
    // sort, with and without an order function
    R"~((function() local t = {5, 2, 8, 1, 9, 3} table.sort(t) return list(t) end)())~",
    R"~((function() local t = {5, 2, 8, 1, 9, 3} table.sort(t, function(a, b) return a > b end) return list(t) end)())~",
    R"~((function() local t = {"pear", "Apple", "fig", "apple"} table.sort(t) return list(t) end)())~",
    R"~((function() local t = {} for i = 1, 300 do t[i] = (i * 7919) % 1009 end table.sort(t) return fold(t) end)())~",
    R"~((function() local t = {} for i = 1, 300 do t[i] = i % 7 end table.sort(t, function(a, b) return a > b end) return fold(t) end)())~",
    R"~((function() local t = {} table.sort(t) local u = {1} table.sort(u) return list(t), list(u) end)())~",
    R"~(table.sort({3, "a", 1}))~",
    R"~(table.sort({1, 2}, 5))~",
    R"~((function() local t = {} for i = 1, 200 do t[i] = i % 5 end table.sort(t, function() return true end) end)())~",
    R"~(table.sort(setmetatable({}, {__len = function() return math.tointeger(2^31) end})))~",
    // tables that stand in through metamethods
    R"~((function() local log = {} local p = setmetatable({}, {__len = function() return 3 end,
        __index = function(_, i) return i * 10 end, __newindex = function(_, i, v) log[#log + 1] = i .. "=" .. tostring(v) end})
        table.insert(p, 1, "x") table.remove(p, 2) return table.concat(log, " "), table.unpack(p) end)())~",
    R"~((function() local t = setmetatable({}, {__index = function(_, i) return "<" .. i .. ">" end}) return table.concat(t, "", 1, 3) end)())~",
    R"~((function() local src = setmetatable({}, {__index = function(_, i) return i * i end}) return list(table.move(src, 1, 4, 1, {})) end)())~",
    // string, utf8 and base functions whose work is charged by the byte
    R"~(string.byte("abc"), string.byte("abc", 2, -1), ("abc"):byte(10), string.byte(""), select("#", string.byte("abc", 3, 1)))~",
    R"~(string.byte())~",
    R"~(("x"):byte({}))~",
    R"~(string.upper("MiXed 1"), string.lower("MiXed 1"), string.reverse("abc"), string.reverse(""), ("abc"):upper())~",
    R"~(string.sub("hello", 2, 3), string.sub("hello", -3), ("hello"):sub(10), string.sub(12345, 2, 3))~",
    R"~(string.upper(nil))~",
    R"~(string.sub("x", {}))~",
    R"~(string.format("%d|%5.2f|%s|%q|%x", 42, 3.14159, {1} and "t", "a\nb", 255))~",
    R"~(string.format("%d", "abc"))~",
    R"~(string.format("%y", 1))~",
    R"~(string.packsize("i4i8"), string.unpack("<i2", string.pack("<i2", 513)), #string.pack("z", "abc"))~",
    R"~(string.packsize("s"))~",
    R"~(string.pack("i17", 1))~",
    R"~(string.unpack("i4", "ab"))~",
    R"~(utf8.len("héllo"), utf8.len("\xff"), utf8.len("abc", 2), utf8.len("", 1))~",
    R"~(utf8.offset("héllo", 3), utf8.offset("héllo", -1), utf8.offset("abc", 5), utf8.codepoint("héllo", 1, -1))~",
    R"~(utf8.len("abc", 5))~",
    R"~(utf8.offset("\x80", 1))~",
    R"~(utf8.codepoint("\xff"))~",
    R"~(tonumber("ff", 16), tonumber("zz", 36), tonumber("8", 8), tonumber(" 10 ", 2), tonumber("0x10"), tonumber("1e2"), tonumber(nil))~",
    R"~(tonumber("10", 99))~",
    R"~(tonumber(10, 16))~",
    R"~(tonumber())~",
    R"~(select("#", load("return 1")), load("return 1")(), load("syntax error here"))~",
    R"~(load(function() return nil end), load({}))~",
    R"~(load("return x", "=n", "t", {x = 5})(), load("return ...", nil)(7))~",
    // the other library functions that run in a wrapper's place
    R"~(setmetatable(1, {}))~",
    R"~(setmetatable({}, 1))~",
    R"~(getmetatable(setmetatable({}, {__index = {}})) ~= nil, string.rep("ab", 3, ","), string.rep("x", 0), string.rep("", 5))~",
    R"~(string.rep("xy", math.maxinteger))~",
    R"~(string.rep())~",
};

// One script, run twice: trusted (Lua's own functions) and untrusted.
std::string ComparingScript()
{
    // The helpers are globals because the cases are compiled later by load, which can't see this
    // chunk's locals. list reads the sequence with rawlen and rawget, so __len and __index can't
    // change what it shows, and it adds keys outside the sequence as key=value: {1, 2, [0] = "z"}
    // gives {1,2,0=z}. fold multiplies before it adds, so order counts as well as content: {1, 2}
    // gives 2:33 and {2, 1} gives 2:63.
    std::string code = R"~(
        function list(t)
            local parts = {}
            for i = 1, rawlen(t) do parts[#parts + 1] = tostring(rawget(t, i)) end
            for k, v in pairs(t) do
                if math.type(k) ~= "integer" or k < 1 or k > rawlen(t) then parts[#parts + 1] = tostring(k) .. "=" .. tostring(v) end
            end
            return "{" .. table.concat(parts, ",") .. "}"
        end
        function fold(t)
            local h = 0
            for i = 1, #t do h = (h * 31 + t[i]) % 1000000007 end
            return #t .. ":" .. h
        end
        local cases = {
    )~";
    // The long brackets keep quotes, backslashes and line breaks as they are, so an escape such as
    // "\xff" is read only when load compiles the case. An expression must therefore not contain
    // the closing bracket itself. The leading return hands all its values to pcall.
    for (const char* expression : ORDINARY)
        code += "  [==[return " + std::string(expression) + "]==],\n";
    // show starts with the number of values, so a trailing nil still counts. Numbers carry their
    // subtype, which tells 1 (integer:1) from 1.0 (float:1.0). Tables and functions appear only as
    // type names, since their addresses may differ between the two runs. The chunk name "=case"
    // makes errors begin with case:1: in both scripts, so messages can be compared as they stand.
    // The printed case number starts at 1, while the test counts ORDINARY from 0.
    code += R"~(}
        local function show(...)
            local parts = {tostring(select("#", ...))}
            for i = 1, select("#", ...) do
                local v = select(i, ...)
                parts[#parts + 1] = type(v) == "string" and string.format("%q", v) or math.type(v) or type(v)
                if type(v) == "number" or type(v) == "boolean" then parts[#parts] = parts[#parts] .. ":" .. tostring(v) end
            end
            return table.concat(parts, " ")
        end
        for i, case in ipairs(cases) do
            print("case", i, show(pcall(load(case, "=case"))))
        end
    )~";
    return code;
}

// The trusted script's answers serve as the expected ones, so a new case needs only its expression
// in ORDINARY. The cases run while the scripts load, which is why the output is read straight
// after the start, without a tick.
TEST(LuaLoops, AnUntrustedScriptGetsExactlyWhatLuasOwnFunctionsGive)
{
    const std::string script = ComparingScript();
    ServerFixture fixture(lua_test::StockAndBounded(script));
    ASSERT_TRUE(fixture.Started());
    const auto lines = fixture.Output().Lines();
    auto answer = [&](const std::string& name, size_t index) { return lua_test::CaseAnswer(lines, name, index); };
    for (size_t i = 0; i < std::size(ORDINARY); ++i) {
        const std::string stock = answer("stock", i);
        // Two empty answers would compare as equal, so a case without a stock answer has to stop
        // the test here.
        ASSERT_FALSE(stock.empty()) << ORDINARY[i];
        // A difference doesn't end the loop, so one run reports all the cases that differ.
        EXPECT_EQ(answer("bounded", i), stock) << ORDINARY[i];
    }
    // The table holds both kinds of outcome.
    EXPECT_EQ(answer("bounded", 0), "2 boolean:true \"{0,1,x,2,3,4}\"");
    // insert takes positions 1 to #t + 1, which is 3 for {1, 2}, so 4 is refused. Writing this
    // text out, and not only comparing the scripts, also catches both of them failing alike for
    // some other reason.
    EXPECT_EQ(answer("bounded", 2), "2 boolean:false \"case:1: bad argument #2 to 'insert' (position out of bounds)\"");
}

// The command picks the branch of OnPlayerCommand that runs the code. Names must differ from each
// other and from "fits" and "done", as the first matching branch wins. The code stays on one line
// because the test expects the error at the line where it starts.
struct Runaway {
    const char* command;
    const char* code;  // one line of Lua in the command's callback
};

// Loops in C that Lua's own functions would run for days, mostly without
// allocating anything the memory limit would see.
const Runaway RUNAWAYS[] = {
    {"move", R"~(table.move({}, 1, 1e15, 1))~"},
    {"moveback", R"~(table.move({}, 1, 1e15, 2))~"},
    {"insert", R"~(table.insert(huge, 1, "x"))~"},
    {"remove", R"~(table.remove(huge, 1))~"},
    {"sort", R"~(table.sort(setmetatable({}, {__len = function() return 0x7FFFFFFE end}), math.type))~"},
    {"concat", R"~(table.concat(setmetatable({}, {__index = rawlen}), "", 1, 1e15))~"},
    {"unpack", R"~(for i = 1, 1000 do tries = tries + 1; local n = select("#", table.unpack({}, 1, 500000)) end)~"},
    {"pcall", R"~(for i = 1, 100 do tries = tries + 1; pcall(table.move, {}, 1, 1e15, 1) end)~"},
    {"coroutine", R"~(for i = 1, 100 do tries = tries + 1; coroutine.resume(coroutine.create(function() table.remove(huge, 1) end)) end)~"},
    // Each call fits the memory limit, but not a loop of them.
    {"utf8", R"~(for i = 1, 2000 do tries = tries + 1; local n = utf8.len(long) end)~"},
    {"offset", R"~(for i = 1, 2000 do tries = tries + 1; local n = utf8.offset(long, -1) end)~"},
    {"byte", R"~(for i = 1, 2000 do tries = tries + 1; local n = select("#", long:byte(1, 200000)) end)~"},
    {"codepoint", R"~(for i = 1, 2000 do tries = tries + 1; local n = select("#", utf8.codepoint(long, 1, 200000)) end)~"},
    {"tonumber", R"~(for i = 1, 2000 do tries = tries + 1; local n = tonumber(long, 36) end)~"},
    {"packsize", R"~(local f = ("<"):rep(400000) for i = 1, 2000 do tries = tries + 1; local n = string.packsize(f) end)~"},
    {"upper", R"~(for i = 1, 2000 do tries = tries + 1; local u = long:upper() end)~"},
    {"collect", R"~(for i = 1, 2000 do tries = tries + 1; collectgarbage("step", 1e6) end)~"},
    {"rep", R"~(for i = 1, 2000 do tries = tries + 1; local u = ("ab"):rep(500000) end)~"},
    {"load", R"~(local c = "--" .. long for i = 1, 2000 do tries = tries + 1; load(c) end)~"},
    {"bigconcat", R"~(local t = {long, long} for i = 1, 2000 do tries = tries + 1; local s = table.concat(t) end)~"},
    // Last: it turns every string into a table of empty strings.
    {"strings", R"~(local m = getmetatable(""); m.__len = rawlen; m.__index = string.sub; table.concat("", "", 1, 1e15))~"},
};

// One script gets a branch for each runaway, and one client sends all the commands in a row. A
// call that runs out of budget can't report anything itself, so the next command's first print
// tells how many tries it made, which also proves that the script still answers.
TEST(LuaLoops, ALoopInCEndsWithTheBudgetAndTheScriptAnswersNextTime)
{
    // tries is printed and then reset at the start of a call, so the number belongs to the command
    // before. huge is an empty table that claims maxinteger - 1 elements; the one left over lets
    // table.insert work out its end position, #t + 1, without wrapping round to a negative number,
    // which would end its loop at once.
    std::string script = R"~(
        tries = 0
        huge = setmetatable({}, {__len = function() return math.maxinteger - 1 end})
        long = "a"
        for i = 1, 20 do long = long .. long end  -- a MiB, cheaper than by string.rep
        function OnPlayerCommand(id, command)
            print("command", command, "after", tries, "tries")
            tries = 0
            if command == "fits" then
                -- Ordinary work on a few thousand elements stays well inside the budget.
                local t = {}
                for i = 1, 2000 do t[i] = (i * 7919) % 2003 end
                table.sort(t)
                table.insert(t, 1, -1)
                table.remove(t, 1)
                local copy = table.move(t, 1, #t, 1, {})
                print("fits", t[1], t[2000], #table.concat(copy, ","), select("#", table.unpack(t)))
)~";
    std::vector<int> lines;
    for (const auto& runaway : RUNAWAYS) {
        script += "            elseif command == \"" + std::string(runaway.command) + "\" then\n";
        lines.push_back(static_cast<int>(std::count(script.begin(), script.end(), '\n')) + 1);
        script += "                " + std::string(runaway.code) + "\n";
    }
    // This closes the chain of branches, so the print after it is reached by a call that finishes
    // its branch or matches none.
    script += R"~(
            end
            print("not reached")
        end
    )~";
    // The same budget has to stop the runaways and still leave room for the sorting and copying
    // under "fits".
    ServerFixture fixture(WithScripts({{"tables.lua", script}}, "instructions 100000\n"));
    ASSERT_TRUE(fixture.Started());
    auto& out = fixture.Output();
    TestClient* client = JoinPlayer(fixture, "Mover");
    ASSERT_NE(client, nullptr);
    const std::vector<std::string> commands = lua_test::RunawayCommands(RUNAWAYS);
    // All commands are queued before the server ticks. Their order matters: each one reports on
    // its predecessor, and "strings" changes the metatable shared by all strings, so no other
    // runaway may follow it.
    for (const auto& command : commands)
        client->Send(MSG_COMMAND, Text16(command));
    // Each would hold the server far longer than the test may take.
    ASSERT_TRUE(fixture.TickUntil([&] { return out.ContainsPart("[scripts/tables.lua] command\tdone"); }));
    // 7919 and the prime 2003 share no factor, so the 2000 values are distinct and lie between 1
    // and 2002; only 93 and 186 are left out. Sorted, they run from 1 to 2002, and the -1 is
    // inserted and removed again. Their digits come to 9 + 178 + 2697 + 4012 = 6896, and 1999
    // commas make 8895.
    EXPECT_TRUE(out.Contains("[scripts/tables.lua] fits\t1\t2002\t8895\t2000"));

    // Every runaway ends its call with the budget's error, named by the
    // callback and the line; a caught one ends at its first try.
    for (size_t i = 0; i < std::size(RUNAWAYS); ++i) {
        const std::string error = "Lua error in scripts/tables.lua (OnPlayerCommand): scripts/tables.lua:" +
                                  std::to_string(lines[i]) + ": instruction budget exhausted (a runaway loop?)";
        // Exactly one error is expected for pcall and coroutine too: catching it inside the script
        // must neither hide it nor let the loop raise it again.
        EXPECT_EQ(out.Count(error), 1) << RUNAWAYS[i].command;
        const std::string command = RUNAWAYS[i].command;
        // "0" is for the entries that never touch tries: move and moveback, both found by "move",
        // and the ones named here. The others raise tries just before their call in C, so "1"
        // means that the first call used up the budget. For instance, unpack asks for 500000
        // elements against 100000 instructions.
        const std::string caught = command.find("move") == std::string::npos && command != "insert" &&
                                   command != "remove" && command != "sort" && command != "concat" &&
                                   command != "strings" ? "1" : "0";
        // commands[i + 1] is runaway i itself, so commands[i + 2] is the command after it. For
        // "move" that is "moveback", whose first line must read after 0 tries; for the last
        // runaway it is "done".
        EXPECT_TRUE(out.Contains("[scripts/tables.lua] command\t" + commands[i + 2] + "\tafter\t" + caught + "\ttries"))
            << command;
    }
    // "fits" completes its branch and "done" matches none, so both get to the final print. A third
    // one would mean that a runaway came to its end.
    EXPECT_EQ(out.CountPart("not reached"), 2);  // fits and done
}

}  // namespace
