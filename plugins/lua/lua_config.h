#pragma once
// lua.cfg, read from the server's working directory (beside server.cfg):
//
//     # comments, from a word that starts with '#', and blank lines are ignored
//     scripts deathmatch race      # scripts/NAME.lua, loaded in this order
//     memory 16                    # MiB each script may allocate (default 16)
//     instructions 10000000        # Lua instructions one callback may run
//     trusted admin                # these scripts get the full Lua library
//     watch 1                      # reload a script when its file changes
//
// Without lua.cfg, or without a scripts line, every scripts/*.lua is loaded
// in name order.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace tazu_lua {

constexpr size_t DEFAULT_MEMORY_MIB = 16;
constexpr uint32_t DEFAULT_INSTRUCTIONS = 10000000;

struct LuaSettings {
    bool scriptsListed = false;
    std::vector<std::string> scripts;  // paths relative to the working directory
    size_t memoryBytes = DEFAULT_MEMORY_MIB * 1024 * 1024;
    uint32_t instructions = DEFAULT_INSTRUCTIONS;
    std::set<std::string> trusted;  // paths of the scripts with the full library
    bool watch = false;
    std::vector<std::string> warnings;  // one line each, for the log
};

// Reads the text of lua.cfg. A script name may not leave scripts/: names
// with a slash, a backslash or "..", and unknown keys or bad numbers, are
// skipped with a warning; a first word close to a key is named as the
// likely typo.
LuaSettings ParseLuaConfig(const std::string& text);

// Edit distance of two words, letter case ignored.
size_t EditDistance(const std::string& a, const std::string& b);

// Every NAME.lua in folder, in byte order of the names, as folder/NAME.lua.
std::vector<std::string> ListScripts(const std::string& folder);

// The settings the plugin runs with: lua.cfg when it exists, the scripts
// folder for the list when it names none.
LuaSettings LoadLuaSettings();

}  // namespace tazu_lua
