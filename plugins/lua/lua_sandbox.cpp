// What an untrusted script's state holds: the base library without the
// file loaders, a load() for text only, string without dump, table, math,
// utf8, coroutine, os.time/clock/date/difftime, collectgarbage("count" and
// "step") and a require() of Lua files in scripts/; its pattern functions
// charge their work to the instruction budget. Everything else that
// the full library has is refused by name when the script reaches for it,
// so the author reads which function is out of reach and why.
#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "lua_host.h"

namespace tazu_lua {

namespace {

constexpr const char* TRUSTED_HINT = "not available to this script (lua.cfg: 'trusted NAME' gives a script the full library)";

// Globals and library fields of the full library that stay out. The
// refused libraries are empty tables, so that what is refused is named by
// the function the script reached for.
constexpr const char* REFUSED_GLOBALS[] = {"dofile", "loadfile"};
constexpr const char* REFUSED_LIBRARIES[] = {LUA_IOLIBNAME, LUA_LOADLIBNAME, LUA_DBLIBNAME};
constexpr const char* KEPT_OS[] = {"time", "clock", "date", "difftime"};
constexpr const char* REFUSED_OS[] = {"execute", "exit", "getenv", "remove", "rename", "tmpname", "setlocale"};
constexpr const char* REFUSED_STRING[] = {"dump"};

[[noreturn]] void Refuse(lua_State* L, const char* library, const char* name)
{
    if (library)
        luaL_error(L, "'%s.%s' is %s", library, name, TRUSTED_HINT);
    else
        luaL_error(L, "'%s' is %s", name, TRUSTED_HINT);
    for (;;) {}  // luaL_error does not return
}

template <size_t N>
bool Listed(const char* const (&names)[N], const char* name)
{
    for (const char* listed : names) {
        if (std::strcmp(listed, name) == 0)
            return true;
    }
    return false;
}

// __index of _G, os, string and the refused libraries: a refused name
// raises, anything else is nil as before. Upvalue 1: the library's name
// (nil for _G), upvalue 2: whether every name is refused.
int RefusedIndex(lua_State* L)
{
    const char* library = lua_tostring(L, lua_upvalueindex(1));
    const char* name = lua_tostring(L, 2);
    if (!name)
        return 0;
    if (lua_toboolean(L, lua_upvalueindex(2)))
        Refuse(L, library, name);
    if (!library && Listed(REFUSED_GLOBALS, name))
        Refuse(L, nullptr, name);
    if (library && std::strcmp(library, "os") == 0 && Listed(REFUSED_OS, name))
        Refuse(L, library, name);
    if (library && std::strcmp(library, "string") == 0 && Listed(REFUSED_STRING, name))
        Refuse(L, library, name);
    return 0;
}

void SetRefusingMetatable(lua_State* L, int table, const char* library, bool everything = false)
{
    table = lua_absindex(L, table);
    lua_createtable(L, 0, 1);
    if (library)
        lua_pushstring(L, library);
    else
        lua_pushnil(L);
    lua_pushboolean(L, everything);
    lua_pushcclosure(L, RefusedIndex, 2);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, table);
}

// load(chunk [, chunkname [, mode [, env]]]): text chunks only; the
// environment is the script's own unless one is given.
int LoadText(lua_State* L)
{
    size_t length = 0;
    const char* text = lua_tolstring(L, 1, &length);
    if (text && length > 0 && text[0] == LUA_SIGNATURE[0])
        return luaL_error(L, "'load' takes text only: binary chunks are %s", TRUSTED_HINT);
    const int args = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(1));  // the library's load
    lua_pushvalue(L, 1);
    if (args >= 2)
        lua_pushvalue(L, 2);
    else
        lua_pushnil(L);
    lua_pushliteral(L, "t");
    if (args >= 4)
        lua_pushvalue(L, 4);
    lua_call(L, args >= 4 ? 4 : 3, LUA_MULTRET);
    return lua_gettop(L) - args;
}

int CollectGarbage(lua_State* L)
{
    const char* option = luaL_optstring(L, 1, "collect");
    if (std::strcmp(option, "count") == 0) {
        const int kib = lua_gc(L, LUA_GCCOUNT);
        const int bytes = lua_gc(L, LUA_GCCOUNTB);
        lua_pushnumber(L, static_cast<lua_Number>(kib) + static_cast<lua_Number>(bytes) / 1024.0);
        return 1;
    }
    if (std::strcmp(option, "step") == 0) {
        lua_pushboolean(L, lua_gc(L, LUA_GCSTEP, static_cast<int>(luaL_optinteger(L, 2, 0))));
        return 1;
    }
    return luaL_error(L, "'collectgarbage(\"%s\")' is %s; \"count\" and \"step\" are available", option, TRUSTED_HINT);
}

// A module name is words of letters, digits and '_' joined by dots; each
// dot is a folder of scripts/.
bool ModulePath(const std::string& name, std::string& path)
{
    if (name.empty() || name.front() == '.' || name.back() == '.' || name.find("..") != std::string::npos)
        return false;
    path = "scripts/";
    for (char c : name) {
        if (c == '.')
            path += '/';
        else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_')
            path += c;
        else
            return false;
    }
    path += ".lua";
    return true;
}

// Pushes the chunk of module `name` (LUA_OK) or an error message. Raises
// nothing itself while its strings and the file are open: Lua's errors
// jump over destructors.
int LoadModule(lua_State* L, const char* name)
{
    std::string path;
    if (!ModulePath(name, path)) {
        lua_pushfstring(L, "'require': module '%s' is no Lua file name (words and dots, the file in scripts/)", name);
        return LUA_ERRRUN;
    }
    std::string code;
    {
        std::ifstream file(path, std::ios::binary);
        if (file) {
            std::ostringstream text;
            text << file.rdbuf();
            code = text.str();
        } else {
            path.insert(0, "?");  // marks it missing
        }
    }
    if (path[0] == '?') {
        lua_pushfstring(L, "'require': module '%s' not found (%s); C modules are %s", name, path.c_str() + 1, TRUSTED_HINT);
        return LUA_ERRRUN;
    }
    const std::string chunk = "@" + path;
    const int status = luaL_loadbufferx(L, code.data(), code.size(), chunk.c_str(), "t");
    if (status == LUA_OK)
        lua_pushstring(L, path.c_str());
    return status;
}

// require(name): a loaded library, or scripts/NAME.lua run once as text.
int Require(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    lua_settop(L, 1);
    luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);  // 2
    if (lua_getfield(L, 2, name) != LUA_TNIL)
        return 1;
    lua_pop(L, 1);
    if (LoadModule(L, name) != LUA_OK)
        return lua_error(L);
    // chunk, path: called as Lua's own require calls it.
    lua_pushvalue(L, 1);
    lua_insert(L, -2);
    lua_call(L, 2, 1);  // 3: the module's value
    if (lua_isnil(L, 3)) {
        lua_pop(L, 1);
        lua_pushboolean(L, 1);
    }
    lua_pushvalue(L, 3);
    lua_setfield(L, 2, name);
    return 1;
}

// Lua runs no hooks during a finalizer, so a loop in one would hold the
// server for good: an untrusted script's metatables have no __gc.
int SetMetatable(lua_State* L)
{
    if (lua_type(L, 2) == LUA_TTABLE && (lua_pushliteral(L, "__gc"), lua_rawget(L, 2)) != LUA_TNIL)
        return luaL_error(L, "'__gc' metamethods are %s", TRUSTED_HINT);
    lua_settop(L, 2);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, 2, 1);
    return 1;
}

// The message handler of a script's xpcall, called only while the budget
// holds: an error of the exhausted budget is raised where Lua runs no
// hooks, so the script's handler would run unbounded.
int GuardedHandler(lua_State* L)
{
    const Script& script = ScriptOf(L);
    if (script.exhausted)
        return lua_gettop(L);
    const int args = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, args, LUA_MULTRET);
    return lua_gettop(L);
}

int Results(lua_State* L, int, lua_KContext) { return lua_gettop(L); }

// xpcall(f, handler, ...) with the handler guarded; f may yield.
int XPCall(lua_State* L)
{
    luaL_checktype(L, 2, LUA_TFUNCTION);
    lua_pushvalue(L, 2);
    lua_pushcclosure(L, GuardedHandler, 1);
    lua_replace(L, 2);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_callk(L, lua_gettop(L) - 1, LUA_MULTRET, 0, Results);
    return lua_gettop(L);
}

// string.rep(s, n [, sep]) copies n times in C, out of the budget's
// reach: for an empty s and sep that is n empty copies, so
// string.rep("", math.maxinteger) would hold the server for good.
int StringRep(lua_State* L)
{
    size_t length = 0;
    size_t separator = 0;
    luaL_checklstring(L, 1, &length);
    const lua_Integer count = luaL_checkinteger(L, 2);
    luaL_optlstring(L, 3, "", &separator);
    if (count > 0 && length + separator == 0) {
        lua_pushliteral(L, "");
        return 1;
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

}  // namespace

void GuardHandlers(lua_State* L)
{
    lua_getglobal(L, "xpcall");
    lua_pushcclosure(L, XPCall, 1);
    lua_setglobal(L, "xpcall");
    lua_getglobal(L, LUA_STRLIBNAME);
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "rep");
        lua_pushcclosure(L, StringRep, 1);
        lua_setfield(L, -2, "rep");
    }
    lua_pop(L, 1);
}

void OpenSandbox(lua_State* L)
{
    static const luaL_Reg LIBRARIES[] = {
        {LUA_GNAME, luaopen_base},          {LUA_STRLIBNAME, luaopen_string}, {LUA_TABLIBNAME, luaopen_table},
        {LUA_MATHLIBNAME, luaopen_math},    {LUA_UTF8LIBNAME, luaopen_utf8},  {LUA_COLIBNAME, luaopen_coroutine},
        {LUA_OSLIBNAME, luaopen_os},
    };
    for (const auto& library : LIBRARIES) {
        luaL_requiref(L, library.name, library.func, 1);
        lua_pop(L, 1);
    }
    lua_pushglobaltable(L);
    const int globals = lua_gettop(L);
    for (const char* name : REFUSED_GLOBALS) {
        lua_pushnil(L);
        lua_setfield(L, globals, name);
    }
    for (const char* name : REFUSED_LIBRARIES) {
        lua_newtable(L);
        SetRefusingMetatable(L, -1, name, true);
        lua_setfield(L, globals, name);
    }
    lua_getfield(L, globals, "load");
    lua_pushcclosure(L, LoadText, 1);
    lua_setfield(L, globals, "load");
    lua_pushcfunction(L, CollectGarbage);
    lua_setfield(L, globals, "collectgarbage");
    lua_pushcfunction(L, Require);
    lua_setfield(L, globals, "require");
    lua_getfield(L, globals, "setmetatable");
    lua_pushcclosure(L, SetMetatable, 1);
    lua_setfield(L, globals, "setmetatable");
    SetRefusingMetatable(L, globals, nullptr);

    // os keeps its clock and calendar only.
    lua_getfield(L, globals, LUA_OSLIBNAME);
    const int os = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, os) != 0) {
        lua_pop(L, 1);
        if (!Listed(KEPT_OS, lua_tostring(L, -1))) {
            lua_pushvalue(L, -1);
            lua_pushnil(L);
            lua_settable(L, os);
        }
    }
    SetRefusingMetatable(L, os, LUA_OSLIBNAME);
    lua_pop(L, 1);

    // string without dump: no bytecode is made, and load takes none.
    lua_getfield(L, globals, LUA_STRLIBNAME);
    lua_pushnil(L);
    lua_setfield(L, -2, "dump");
    SetRefusingMetatable(L, -1, LUA_STRLIBNAME);
    lua_pop(L, 2);

    // Its patterns match within the budget.
    OpenBoundedPatterns(L);
}

}  // namespace tazu_lua
