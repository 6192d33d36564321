#pragma once
// One script run twice, trusted (Lua's own functions) and untrusted, and
// the answers each printed for its numbered cases.
#include <string>
#include <vector>

#include "lua_support.h"

namespace lua_test {

// scripts/stock.lua runs trusted, scripts/bounded.lua untrusted; both are
// the same script.
inline ServerOptions StockAndBounded(const std::string& script)
{
    return WithScripts({{"stock.lua", script}, {"bounded.lua", script}}, "scripts stock bounded\ntrusted stock\n");
}

// What scripts/<name>.lua last printed after "case", index + 1; empty when
// it printed nothing for that case.
inline std::string CaseAnswer(const std::vector<std::string>& lines, const std::string& name, size_t index)
{
    const std::string prefix = "[scripts/" + name + ".lua] case\t" + std::to_string(index + 1) + "\t";
    std::string found;
    for (const auto& line : lines) {
        if (line.rfind(prefix, 0) == 0)
            found = line.substr(prefix.size());
    }
    return found;
}

// The commands a runaway test sends, in order: "fits", each runaway's
// command, then "done".
template <typename Runaways>
std::vector<std::string> RunawayCommands(const Runaways& runaways)
{
    std::vector<std::string> commands = {"fits"};
    for (const auto& runaway : runaways)
        commands.emplace_back(runaway.command);
    commands.emplace_back("done");
    return commands;
}

}  // namespace lua_test
