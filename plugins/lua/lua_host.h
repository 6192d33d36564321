#pragma once
// The scripts: one Lua state each (its own globals and its own memory
// budget), loaded in order, and the one protected way every callback runs a
// script's function: a Lua error, an exhausted instruction budget or a
// failed allocation ends that call only, is logged once with the script's
// name, the line and a traceback, and counts as no objection.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <lua.hpp>

#include "lua_config.h"

namespace tazu_lua {

struct Script {
    std::string name;           // its path, as in error messages
    lua_State* L = nullptr;
    size_t usedBytes = 0;
    size_t limitBytes = 0;
    uint32_t instructions = 0;  // budget of one outermost call
    uint64_t spent = 0;         // instructions that call has run, in steps
    int depth = 0;              // nested calls into this script
    ~Script();
};

class CLuaHost {
public:
    // Closes the scripts loaded before, if any, then opens and runs every
    // script the settings name; a script that does not load is logged and
    // left out.
    void Load(const LuaSettings& settings);
    std::vector<std::unique_ptr<Script>>& Scripts() { return m_scripts; }

    // Pushes the message handler and the script's global function `name`;
    // false (stack unchanged) when the script defines none.
    static bool PushFunction(Script& script, const char* name);
    // Calls what PushFunction pushed with `args` arguments above it,
    // keeping one result; false after an error (logged, stack back as
    // before PushFunction). On true the result is on top, above the handler.
    static bool Call(Script& script, const char* what, int args);

    // Opens one script's state with its bindings; null when Lua could not
    // even start within the memory limit.
    static std::unique_ptr<Script> Open(const std::string& name, size_t limitBytes, uint32_t instructions);
    // Runs a chunk of code in the script (tests, and the loading of files).
    static bool RunChunk(Script& script, const char* code, size_t length, const char* chunkName);

private:
    std::vector<std::unique_ptr<Script>> m_scripts;
};

// The plugin's one host.
CLuaHost& Host();

// Fills the tazu table of a fresh state (lua_bindings.cpp).
void OpenTazuLibrary(lua_State* L);
// Writes one line through the server's log function.
void LogLine(const std::string& line);

}  // namespace tazu_lua
