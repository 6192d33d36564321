#pragma once
// An in-process server with the tazu-lua plugin and the given scripts.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/files.h"
#include "support/server_fixture.h"

namespace lua_test {

// Scripts are (file name in scripts/, code); luaCfg, when not empty,
// becomes lua.cfg.
inline ServerOptions WithScripts(const std::vector<std::pair<std::string, std::string>>& scripts,
                                 const std::string& luaCfg = "")
{
    ServerOptions options;
    options.files.emplace_back("plugins/tazu-lua.so",
                               ReadFile(std::filesystem::path(TAZU_BINARY_DIR) / "plugins/tazu-lua.so"));
    for (const auto& [name, code] : scripts)
        options.files.emplace_back("scripts/" + name, code);
    if (!luaCfg.empty())
        options.files.emplace_back("lua.cfg", luaCfg);
    options.configLines = {"plugins tazu-lua"};
    return options;
}

inline std::string ExampleScript(const std::string& name)
{
    return ReadFile(std::filesystem::path(TAZU_SOURCE_DIR) / "examples/lua" / name);
}

}  // namespace lua_test
