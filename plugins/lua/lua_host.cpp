#include "lua_host.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "lua_marshal.h"

namespace tazu_lua {

namespace {

void* LimitedAlloc(void* context, void* block, size_t oldSize, size_t newSize)
{
    auto* script = static_cast<Script*>(context);
    const size_t old = block ? oldSize : 0;
    if (newSize == 0) {
        std::free(block);
        script->usedBytes -= old;
        return nullptr;
    }
    // The limit holds inside protected calls only: a failure outside one
    // (opening the state, pushing a callback's arguments) would abort the
    // process instead of ending the call.
    if (newSize > old && script->depth > 0 && script->usedBytes + (newSize - old) > script->limitBytes)
        return nullptr;
    void* grown = std::realloc(block, newSize);
    if (grown)
        script->usedBytes = script->usedBytes - old + newSize;
    return grown;
}

// The budget is counted in steps of this many instructions.
constexpr uint32_t BUDGET_STEP = 1000;

Script& ScriptOf(lua_State* L)
{
    return **static_cast<Script**>(lua_getextraspace(L));
}

// Counts for every thread of the script: coroutines inherit the hook and the
// extra space from the main thread, so a loop inside one is caught too, and
// a long-lived coroutine is charged only to the calls that resume it.
void BudgetHook(lua_State* L, lua_Debug* ar)
{
    Script& script = ScriptOf(L);
    script.spent += static_cast<uint64_t>(lua_gethookcount(L));
    if (script.depth == 0 || script.spent < script.instructions)
        return;
    // Named by the line that was running, as other errors are.
    lua_getinfo(L, "Sl", ar);
    luaL_error(L, "%s:%d: instruction budget exhausted (a runaway loop?)", ar->short_src, ar->currentline);
}

// The message handler: the error with its traceback.
int Traceback(lua_State* L)
{
    const char* message = lua_tostring(L, 1);
    luaL_traceback(L, L, message ? message : luaL_tolstring(L, 1, nullptr), 1);
    return 1;
}

// print() writes to the server log, prefixed with the script's name.
int Print(lua_State* L)
{
    auto* script = static_cast<Script*>(lua_touserdata(L, lua_upvalueindex(1)));
    std::string line = "[" + script->name + "]";
    const int count = lua_gettop(L);
    for (int i = 1; i <= count; ++i) {
        line += i == 1 ? " " : "\t";
        line += luaL_tolstring(L, i, nullptr);
        lua_pop(L, 1);
    }
    LogLine(line);
    return 0;
}

void LogError(const Script& script, const char* what, const std::string& text)
{
    std::istringstream lines(text);
    std::string line;
    bool first = true;
    while (std::getline(lines, line)) {
        for (auto& c : line) {
            if (c == '\t')
                c = ' ';
        }
        LogLine(first ? "Lua error in " + script.name + " (" + what + "): " + line : "  " + line);
        first = false;
    }
}

}  // namespace

Script::~Script()
{
    if (L)
        lua_close(L);
}

CLuaHost& Host()
{
    static CLuaHost host;
    return host;
}

void LogLine(const std::string& line)
{
    if (g_pFuncs)
        g_pFuncs->LogMessage("%s", line.c_str());
}

std::unique_ptr<Script> CLuaHost::Open(const std::string& name, size_t limitBytes, uint32_t instructions)
{
    auto script = std::make_unique<Script>();
    script->name = name;
    script->limitBytes = limitBytes;
    script->instructions = instructions;
    script->L = lua_newstate(LimitedAlloc, script.get());
    if (!script->L)
        return nullptr;
    lua_State* L = script->L;
    *static_cast<Script**>(lua_getextraspace(L)) = script.get();
    lua_sethook(L, BudgetHook, LUA_MASKCOUNT, static_cast<int>(instructions < BUDGET_STEP ? instructions : BUDGET_STEP));
    luaL_openlibs(L);
    // A server that journals its session hands every script the same seed,
    // so that a replay draws the same random numbers.
    if (const char* seed = std::getenv("TAZU_LUA_SEED")) {
        lua_getglobal(L, "math");
        if (lua_getfield(L, -1, "randomseed") == LUA_TFUNCTION) {
            lua_pushinteger(L, lua_Integer(std::strtoull(seed, nullptr, 10)));
            lua_pcall(L, 1, 0, 0);
        } else {
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    OpenTazuLibrary(L);
    lua_pushlightuserdata(L, script.get());
    lua_pushcclosure(L, Print, 1);
    lua_setglobal(L, "print");
    return script;
}

bool CLuaHost::PushFunction(Script& script, const char* name)
{
    lua_State* L = script.L;
    lua_pushcfunction(L, Traceback);
    if (lua_getglobal(L, name) != LUA_TFUNCTION) {
        lua_pop(L, 2);
        return false;
    }
    return true;
}

bool CLuaHost::Call(Script& script, const char* what, int args)
{
    lua_State* L = script.L;
    const int handler = lua_gettop(L) - args - 1;
    // The budget runs from the outermost call: a loop that keeps raising
    // callbacks into its own script cannot renew it.
    if (script.depth++ == 0)
        script.spent = 0;
    const int status = lua_pcall(L, args, 1, handler);
    --script.depth;
    if (status == LUA_OK)
        return true;
    std::string text = status == LUA_ERRMEM ? "not enough memory (limit " + std::to_string(script.limitBytes / 1024) + " KiB)"
                                            : (lua_tostring(L, -1) ? lua_tostring(L, -1) : "error object is not a string");
    LogError(script, what, text);
    lua_settop(L, handler - 1);
    return false;
}

bool CLuaHost::RunChunk(Script& script, const char* code, size_t length, const char* chunkName)
{
    lua_State* L = script.L;
    lua_pushcfunction(L, Traceback);
    const int status = luaL_loadbufferx(L, code, length, chunkName, "t");
    if (status != LUA_OK) {
        LogError(script, "loading", lua_tostring(L, -1) ? lua_tostring(L, -1) : "not enough memory");
        lua_pop(L, 2);
        return false;
    }
    if (!Call(script, "main chunk", 0))
        return false;
    lua_pop(L, 2);
    return true;
}

void CLuaHost::Load(const LuaSettings& settings)
{
    // A fresh set each time the server initialises (an in-process server
    // of the tests may start again with the library still loaded).
    m_scripts.clear();
    for (const auto& warning : settings.warnings)
        LogLine(warning);
    for (const auto& name : settings.scripts) {
        std::ifstream file(name, std::ios::binary);
        if (!file) {
            LogLine("Lua script " + name + " not found");
            continue;
        }
        std::ostringstream text;
        text << file.rdbuf();
        const std::string code = text.str();
        std::unique_ptr<Script> script = Open(name, settings.memoryBytes, settings.instructions);
        if (!script) {
            LogLine("Lua script " + name + ": no state within the memory limit");
            continue;
        }
        // Text chunks only: a precompiled chunk could break the state.
        if (!RunChunk(*script, code.data(), code.size(), ("@" + name).c_str())) {
            LogLine("Lua script " + name + " not loaded");
            continue;
        }
        LogLine("Loaded Lua script " + name);
        m_scripts.push_back(std::move(script));
    }
}

}  // namespace tazu_lua
