#pragma once
// The scripts: one Lua state each (its own globals and its own memory
// budget), loaded in order, and the one protected way every callback runs a
// script's function: a Lua error, an exhausted instruction budget or a
// failed allocation ends that call only, is logged with the script's name,
// the line and a traceback (a repeat of the same error within a few seconds
// only as a count), and counts as no objection.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <lua.hpp>

#include "lua_config.h"

namespace tazu_lua {

// Kinds of the entities a script creates, as OnEntityCreatedOrDeleted names
// them, and key binds, which have no such event.
enum EntityKind : int {
    ENTITY_VEHICLE = 1,
    ENTITY_OBJECT = 2,
    ENTITY_PICKUP = 3,
    ENTITY_RADIO = 4,  // id is the stream id minus 11, as in the event
    ENTITY_BLIP = 7,
    ENTITY_CHECKPOINT = 8,
    ENTITY_KEY_BIND = 100,
};

// One error text's recent history, for logging repeats as a count.
struct ErrorRepeat {
    uint64_t loggedMs = 0;
    uint64_t suppressed = 0;
};

struct Script {
    std::string name;           // its path, as in error messages
    lua_State* L = nullptr;
    bool trusted = false;       // the full Lua library, machine included
    bool stopped = false;       // left out of every callback until reloaded
    size_t usedBytes = 0;
    size_t limitBytes = 0;
    uint32_t instructions = 0;  // budget of one outermost call
    uint64_t spent = 0;         // instructions that call has run, in steps
    bool exhausted = false;     // the budget ran out: every instruction raises until the call returns
    int depth = 0;              // nested calls into this script
    std::string memoryWhere;    // where the last refused allocation was asked for, with a traceback
    std::set<std::pair<int, int>> entities;  // (EntityKind, id) the script created and still has
    std::map<std::string, ErrorRepeat> repeats;
    ~Script();
};

class CLuaHost {
public:
    // Closes the scripts loaded before, if any, then opens and runs every
    // script the settings name; a script that does not load is logged and
    // left out.
    void Load(const LuaSettings& settings);
    std::vector<std::unique_ptr<Script>>& Scripts() { return m_scripts; }
    const LuaSettings& Settings() const { return m_settings; }

    // Pushes the message handler and the script's global function `name`;
    // false (stack unchanged) when the script defines none or is stopped.
    static bool PushFunction(Script& script, const char* name);
    // Calls what PushFunction pushed with `args` arguments above it,
    // keeping one result; false after an error (logged, stack back as
    // before PushFunction). On true the result is on top, above the handler.
    static bool Call(Script& script, const char* what, int args);

    // Opens one script's state with its bindings (the sandboxed library
    // unless trusted); null when Lua could not even start within the
    // memory limit.
    static std::unique_ptr<Script> Open(const std::string& name, size_t limitBytes, uint32_t instructions,
                                        bool trusted = false);
    // Runs a chunk of code in the script (tests, and the loading of files).
    static bool RunChunk(Script& script, const char* code, size_t length, const char* chunkName);

    // Logs the counts of errors that repeated and whose last report is a
    // few seconds old (called every frame).
    void FlushRepeats();

    // An entity was deleted, by whoever: no script holds it any more.
    void Forget(int kind, int id);

    // Reloads the script whose name (as in lua.cfg, with or without .lua,
    // or its path) is `name`, or every script for an empty name; the work
    // is done at the next frame, when no script runs. False (and a log
    // line) when no script has that name.
    bool RequestReload(const std::string& name);
    // Does what was requested, and reloads watched scripts whose file
    // changed; called at the start of every frame.
    void Frame();

private:
    std::unique_ptr<Script> LoadOne(const std::string& name);
    void Reload(size_t index);
    void Watch();

    LuaSettings m_settings;
    std::vector<std::unique_ptr<Script>> m_scripts;
    std::vector<std::string> m_paths;  // the path of each entry of m_scripts
    std::vector<std::pair<int64_t, int64_t>> m_stamps;  // (mtime ns, size) of each at its load
    std::set<size_t> m_reloads;        // indexes asked for
    uint64_t m_lastWatchMs = 0;
};

// The plugin's one host.
CLuaHost& Host();

// The script a state (or any thread of it) belongs to.
inline Script& ScriptOf(lua_State* L)
{
    return **static_cast<Script**>(lua_getextraspace(L));
}

// Marks the running call's budget spent and raises its error, named by the
// line of the Lua function that called the C function running now; from
// here on every instruction of the call raises it again (lua_host.cpp).
[[noreturn]] void SpendBudget(lua_State* L, Script& script);

// Charges `steps` of work done in C for the script to the running call's
// budget, as if that many instructions had run.
inline void ChargeSteps(lua_State* L, Script& script, uint64_t steps)
{
    script.spent += steps;
    if (script.spent >= script.instructions && script.depth > 0)
        SpendBudget(L, script);
}

// Fills the tazu table of a fresh state (lua_bindings.cpp).
void OpenTazuLibrary(lua_State* L);
// The sandboxed library: base, string, table, math, utf8, coroutine and a
// part of os, with the rest refused by name (lua_sandbox.cpp).
void OpenSandbox(lua_State* L);
// Replaces string.find, match, gmatch and gsub with a matcher that charges
// its steps to the budget (lua_patterns.cpp).
void OpenBoundedPatterns(lua_State* L);
// Replaces xpcall with one whose message handler does not run once the
// budget is spent, and string.rep with one that makes no empty copies
// (every state, trusted or not).
void GuardHandlers(lua_State* L);
// Deletes what the script created, through the server (lua_bindings.cpp).
void DeleteEntities(Script& script);
// Writes one line through the server's log function.
void LogLine(const std::string& line);
// The server's millisecond clock (0 before the plugin has its table).
uint64_t NowMs();

}  // namespace tazu_lua
