// Pattern matching in an untrusted script: the same answers and errors as
// Lua's own string functions, and work that stays within the call's
// instruction budget however the pattern backtracks.
#include <gtest/gtest.h>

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
// error) is printed.
const char* const ORDINARY[] = {
    // captures, classes, repetitions
    R"~(string.match("key = value", "(%w+)%s*=%s*(%w+)"))~",
    R"~(string.match("  padded  ", "^%s*(.-)%s*$"))~",
    R"~(string.match("<a><b>", "<(.-)>"))~",
    R"~(string.match("<a><b>", "<(.*)>"))~",
    R"~(string.match("color colour", "colou?r", 3))~",
    R"~(string.find("x = 42, y = -7", "(%-?%d+)"))~",
    R"~(string.match("_id9 rest", "[%a_][%w_]*"))~",
    R"~(string.match("abc]def", "[%]]"), string.match("a]b", "[]]"), string.match("a-b", "[a%-]+"))~",
    R"~(string.match("hello", "[^aeiou]+"), string.match("Hello World", "%u%l+", 2))~",
    R"~(string.find("a.b", "."), string.find("a.b", ".", 1, true), string.find("a+b", "+", 1, true))~",
    R"~(string.match("xyyx", "(.)(.)%2%1"), string.find("abcabc", "(abc)%1"))~",
    R"~(string.find("abab", "()a%1"), string.match("aaa", "(a*)%1"), string.gsub("xaaxaxx", "(a+)%1", "<%1>"))~",
    R"~(string.match("a\0b", "%w%z%w"), string.find("a\0b", "\0", 1, true), string.match("x\0y", "(.)%z"))~",
    R"~(string.match("((x))", "((%b()))"))~",
    // anchors and positions
    R"~(string.find("hello world", "^hello"), string.find("hello world", "^world"))~",
    R"~(string.find("hello", "lo$"), string.match("a$b", "a$b"), string.match("end$", "%$$"))~",
    R"~(string.find("hello", "()ll()"), string.match("hello", "()ll()"), string.match("hello", "()"))~",
    R"~(string.find("abc", "", 4), string.find("abc", "", 5), string.find("abc", "b", -1), string.find("abc", "b", -10))~",
    R"~(string.find("abc", "c", 100), string.match("abc", "^(a)", 2), string.find(12345, 3))~",
    // balances and frontiers
    R"~(string.match("f(a(b)c)d", "%b()"), string.match("f(a(b", "%b()"), string.find("[]", "%b[]"))~",
    R"~(string.gsub("x [a] [b [c]] y", "%b[]", "<>"))~",
    R"~(string.gsub("THE (quick) fox", "%f[%a]%a+", "W"))~",
    R"~(string.find("hello", "%f[%l]"), string.find("the end", "%f[%z]"), string.gsub("a1b22", "%f[%d]", "#"))~",
    // gsub with strings, numbers, tables and functions
    R"~(string.gsub("hello world", "(o)", "[%1%0%%]"))~",
    R"~(string.gsub("abc", "b", 5), string.gsub("hello", "", "-"), string.gsub("abc", "x*", "-"))~",
    R"~(string.gsub("aaa", "a", "b", 2), string.gsub("aaa", "^a", "b"), string.gsub("aaa", "a", "b", 0))~",
    R"~(string.gsub("$name is $age, $none", "%$(%w+)", {name = "Ann", age = 7}))~",
    R"~(string.gsub("abc", "%w", function(c) return c:upper() .. "." end))~",
    R"~(string.gsub("a b c", "%a", function(c) if c == "b" then return false end return nil end))~",
    R"~(string.gsub("hello", "()l", "%1"), string.gsub("k=v; x=y", "(%w+)=(%w+)", "%2=%1"))~",
    R"~(("hello"):gsub("l", {l = "L"}), ("x"):rep(3):gsub(".", "%0%0"))~",
    // gmatch, with and without init
    R"~((function() local t = {} for k, v in string.gmatch("k1=v1, k2=v2", "(%w+)=(%w+)") do t[#t + 1] = k .. ":" .. v end return table.concat(t, " ") end)())~",
    R"~((function() local t = {} for w in string.gmatch("one two three", "%a+", 5) do t[#t + 1] = w end return table.concat(t, ",") end)())~",
    R"~((function() local t = {} for w in string.gmatch("one two three", "%a+", -5) do t[#t + 1] = w end return table.concat(t, ",") end)())~",
    R"~((function() local t = {} for w in string.gmatch("abc", "%a+", 10) do t[#t + 1] = w end return #t end)())~",
    R"~((function() local t = {} for p in string.gmatch("abc", "()") do t[#t + 1] = p end return table.concat(t, ",") end)())~",
    R"~((function() local t = {} for w in string.gmatch("^a^b", "^%a") do t[#t + 1] = w end return table.concat(t, ",") end)())~",
    R"~((function() local t = {} for a, b in ("xaybzc"):gmatch("(%a)()") do t[#t + 1] = a .. b end return table.concat(t) end)())~",
    // errors, with their messages
    R"~(string.find("a", "%"))~",
    R"~(string.find("a", "[a"))~",
    R"~(string.find("a", "%fa"))~",
    R"~(string.find("a", "%b"))~",
    R"~(string.find("a", "(a)%2"))~",
    R"~(string.match("a", "a)"))~",
    R"~(string.match("a", "(a"))~",
    R"~(string.find("a", "(()"))~",
    R"~(string.match(string.rep("a", 40), string.rep("(a)", 33)))~",
    R"~(string.match(string.rep("a", 300), string.rep("a?", 250) .. string.rep("a", 250)))~",
    R"~(string.gsub("a", "a", "%x"))~",
    R"~(string.gsub("a", "(a)", "%3"))~",
    R"~(string.gsub("a", "a", function() return {} end))~",
    R"~(string.gsub("a", "a", true))~",
    R"~(string.find(nil, "a"))~",
    R"~(string.gmatch("a", 5 > 4))~",
    R"~((function() for w in string.gmatch("abc", "[a") do end end)())~",
};

// One script, run twice: trusted (Lua's own functions) and untrusted.
std::string ComparingScript()
{
    // The script has no helpers of its own for the cases, because the expressions give back
    // strings, numbers and nil, which show can print directly.
    std::string code = "local cases = {\n";
    // Plain double brackets would not do here: a pattern such as "[%]]" contains ]] and would end
    // the string early. The equals signs avoid that, and escapes like "\0" stay unread until load
    // compiles the case.
    for (const char* expression : ORDINARY)
        code += "  [==[return " + std::string(expression) + "]==],\n";
    // The count comes first, so a nil at the end is not lost. The case with "^hello" and "^world"
    // prints 3 true integer:1 nil: pcall's true, then the first find cut to its start position
    // because another value follows it, then the failed find. Strings go through %q, which keeps
    // zero bytes and quotes readable on one line.
    code += R"~(}
        local function show(...)
            local parts = {tostring(select("#", ...))}
            for i = 1, select("#", ...) do
                local v = select(i, ...)
                parts[#parts + 1] = type(v) == "string" and string.format("%q", v) or math.type(v) or tostring(v)
                if type(v) == "number" then parts[#parts] = parts[#parts] .. ":" .. tostring(v) end
            end
            return table.concat(parts, " ")
        end
        for i, case in ipairs(cases) do
            print("case", i, show(pcall(load(case, "=case"))))
        end
    )~";
    return code;
}

// Each pattern is answered by Lua's own matcher and by the one an untrusted script gets, and the
// printed lines must be equal, down to the wording of the errors. Both scripts have printed
// everything by the time the server has started.
TEST(LuaPatterns, AnUntrustedScriptMatchesExactlyAsLuasOwnFunctions)
{
    const std::string script = ComparingScript();
    ServerFixture fixture(lua_test::StockAndBounded(script));
    ASSERT_TRUE(fixture.Started());
    const auto lines = fixture.Output().Lines();
    auto answer = [&](const std::string& name, size_t index) { return lua_test::CaseAnswer(lines, name, index); };
    for (size_t i = 0; i < std::size(ORDINARY); ++i) {
        const std::string stock = answer("stock", i);
        // Without this check a case that printed nothing in either script would pass as equal.
        ASSERT_FALSE(stock.empty()) << ORDINARY[i];
        EXPECT_EQ(answer("bounded", i), stock) << ORDINARY[i];
    }
    // The table holds both kinds of outcome.
    EXPECT_EQ(answer("bounded", 0), "3 true \"key\" \"value\"");
    // The last entry must stay last, as it is looked up by its position. Its pattern is malformed,
    // but gmatch only builds the iterator; the error comes when the loop first calls it, and must
    // still name the case's line.
    EXPECT_NE(answer("bounded", std::size(ORDINARY) - 1).find("false \"case:1: malformed pattern (missing ']')\""),
              std::string::npos);
}

// Each entry becomes two lines of the script, an elseif for the command and the code below it. The
// code may not contain a line break: the test works out the error's line from the entry's index
// alone, so an extra line would shift all the entries after it.
struct Runaway {
    const char* command;
    const char* code;  // one line of Lua in the command's callback
};

// Work in C that Lua's own functions would do for minutes or for ever.
const Runaway RUNAWAYS[] = {
    {"find", R"~(string.find(string.rep("a", 40), string.rep("a*", 20) .. "b"))~"},
    {"match", R"~(local m = ("a"):rep(40):match(("a-"):rep(20) .. "$b"))~"},
    {"gmatch", R"~(for w in string.gmatch(string.rep("a", 40), string.rep("a?", 20) .. "b") do end)~"},
    {"gsub", R"~(string.gsub(string.rep("a", 40), string.rep("(a*)", 20) .. "b", function() end))~"},
    {"pcall", R"~(for i = 1, 100 do tries = tries + 1; pcall(string.find, string.rep("a", 40), string.rep("a*", 20) .. "b") end)~"},
    {"coroutine", R"~(for i = 1, 100 do tries = tries + 1; coroutine.resume(coroutine.create(function() ("a"):rep(40):find(("a*"):rep(20) .. "b") end)) end)~"},
    {"plain", R"~(string.find(string.rep("a", 1000000), string.rep("a", 500000) .. "b", 1, true))~"},
    {"class", R"~(string.find(string.rep("b", 100000), "[" .. string.rep("a", 100000) .. "]"))~"},
    {"balance", R"~(string.find(string.rep("(", 100000), "%b()"))~"},
    {"escapes", R"~(string.gsub(string.rep("b", 100000), "(a*)", string.rep("%1", 100000)))~"},
    {"cheap", R"~(for i = 1, 100000 do tries = tries + 1; pcall(string.find, string.rep("a", 30), "a*a*a*b") end)~"},
};

// The client sends "fits", the runaways and "done" in one go. Each call must end with the budget's
// error and leave the script able to take the next command, whose first print gives the tries of
// the call before it.
TEST(LuaPatterns, ABacktrackingPatternEndsWithTheBudgetAndTheScriptAnswersNextTime)
{
    // These lines come before the first branch, and their number is built into the line
    // calculation further down. A line added or removed here has to be matched there.
    std::string script = R"~(
        tries = 0
        function OnPlayerCommand(id, command)
            print("command", command, "after", tries, "tries")
            tries = 0
            if command == "fits" then
                -- Ordinary work on long strings stays well inside the budget.
                local long = string.rep("word ", 2000)
                local words = 0
                for w in long:gmatch("%a+") do words = words + 1 end
                print("fits", words, #long:gsub("o", "0"), long:find("d w", 9000, true), long:match("^(%a+)"))
)~";
    for (const auto& runaway : RUNAWAYS) {
        script += "            elseif command == \"" + std::string(runaway.command) + "\" then\n";
        script += "                " + std::string(runaway.code) + "\n";
    }
    script += R"~(
            end
            print("not reached")
        end
    )~";
    // The budget must be wide enough for "fits" to scan its 10000 bytes several times, yet end the
    // patterns that try a huge number of ways to match.
    ServerFixture fixture(WithScripts({{"patterns.lua", script}}, "instructions 100000\n"));
    ASSERT_TRUE(fixture.Started());
    auto& out = fixture.Output();
    TestClient* client = JoinPlayer(fixture, "Matcher");
    ASSERT_NE(client, nullptr);
    const std::vector<std::string> commands = lua_test::RunawayCommands(RUNAWAYS);
    for (const auto& command : commands)
        client->Send(MSG_COMMAND, Text16(command));
    // Each would hold the server far longer than the test may take.
    ASSERT_TRUE(fixture.TickUntil([&] { return out.ContainsPart("[scripts/patterns.lua] command\tdone"); }));
    // The text is "word " 2000 times, 10000 bytes, and gsub swaps one letter for one, so the
    // length stays. The letter d stands at 4, 9, 14 and so on, so the first "d w" from 9000 on
    // starts at 9004. find also gives an end position, but only the last value in an argument list
    // may expand, so it isn't printed.
    EXPECT_TRUE(out.Contains("[scripts/patterns.lua] fits\t2000\t10000\t9004\tword"));

    // Every runaway ends its call with the budget's error on its own line,
    // named by the callback; a caught one ends at its first try.
    for (size_t i = 0; i < std::size(RUNAWAYS); ++i) {
        const int line = 12 + 2 * static_cast<int>(i) + 1;
        const std::string error = "Lua error in scripts/patterns.lua (OnPlayerCommand): scripts/patterns.lua:" +
                                  std::to_string(line) + ": instruction budget exhausted (a runaway loop?)";
        EXPECT_EQ(out.Count(error), 1) << RUNAWAYS[i].command;
        const std::string next = "[scripts/patterns.lua] command\t" + commands[i + 2] + "\tafter\t";
        // Only pcall and coroutine, among the entries checked here, raise tries. They would go on
        // to 100 if catching the error gave the loop a fresh budget; 1 shows that the first one
        // ended the whole call.
        const std::string caught = RUNAWAYS[i].command == std::string("pcall") ||
                                   RUNAWAYS[i].command == std::string("coroutine") ? "1" : "0";
        // "cheap" has no exact number of tries to compare with, so it is checked against a range
        // below.
        if (RUNAWAYS[i].command != std::string("cheap")) {
            EXPECT_TRUE(out.Contains(next + caught + "\ttries")) << RUNAWAYS[i].command;
        }
    }
    // Cheap finds in a loop are charged as they go: the loop ends after a
    // few, not after the hundred thousand its instructions alone would allow
    // within the budget.
    int cheapTries = -1;
    // "cheap" is the last runaway, so its tries appear in the line that "done" prints, and it has
    // to stay last. stoi stops at the tab after the digits. If the line is missing, the -1 remains
    // and fails the first check below.
    for (const auto& line : out.Lines()) {
        const std::string prefix = "[scripts/patterns.lua] command\tdone\tafter\t";
        if (line.rfind(prefix, 0) == 0)
            cheapTries = std::stoi(line.substr(prefix.size()));
    }
    // More than one try shows that a single find still fits in the budget, although three a* can
    // share 30 letters in many ways: over all starting points there are 46376 places to look for
    // the b.
    EXPECT_GT(cheapTries, 1);
    // Fewer than 100 tries out of 100000 instructions means that a try costs over 1000 on average,
    // far more than the few instructions of the Lua loop around it.
    EXPECT_LT(cheapTries, 100);
    // "fits" gets here after its branch and "done" by matching no branch; the runaways must not
    // get past theirs.
    EXPECT_EQ(out.CountPart("not reached"), 2);  // fits and done
}

}  // namespace
