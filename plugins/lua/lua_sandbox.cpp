// What an untrusted script's state holds: the base library without the
// file loaders, a load() for text only, string without dump, table, math,
// utf8, coroutine, os.time/clock/date/difftime, collectgarbage("count" and
// "step") and a require() of Lua files in scripts/. Everything else that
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

constexpr const char* TRUSTED_HINT = "is not available to this script (lua.cfg: 'trusted NAME' gives a script the full library)";

// Globals and library fields of the full library that stay out.
constexpr const char* REFUSED_GLOBALS[] = {"dofile", "loadfile", "io", "package", "debug"};
constexpr const char* KEPT_OS[] = {"time", "clock", "date", "difftime"};
constexpr const char* REFUSED_OS[] = {"execute", "exit", "getenv", "remove", "rename", "tmpname", "setlocale"};
constexpr const char* REFUSED_STRING[] = {"dump"};

[[noreturn]] void Refuse(lua_State* L, const char* library, const char* name)
{
    if (library)
        luaL_error(L, "'%s.%s' %s", library, name, TRUSTED_HINT);
    else
        luaL_error(L, "'%s' %s", name, TRUSTED_HINT);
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

// __index of _G, os and string: a refused name raises, anything else is
// nil as before. Upvalue 1: the library's name (nil for _G).
int RefusedIndex(lua_State* L)
{
    const char* library = lua_tostring(L, lua_upvalueindex(1));
    const char* name = lua_tostring(L, 2);
    if (!name)
        return 0;
    if (!library && Listed(REFUSED_GLOBALS, name))
        Refuse(L, nullptr, name);
    if (library && std::strcmp(library, "os") == 0 && Listed(REFUSED_OS, name))
        Refuse(L, library, name);
    if (library && std::strcmp(library, "string") == 0 && Listed(REFUSED_STRING, name))
        Refuse(L, library, name);
    return 0;
}

void SetRefusingMetatable(lua_State* L, int table, const char* library)
{
    table = lua_absindex(L, table);
    lua_createtable(L, 0, 1);
    if (library)
        lua_pushstring(L, library);
    else
        lua_pushnil(L);
    lua_pushcclosure(L, RefusedIndex, 1);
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
        return luaL_error(L, "'load' takes text only: binary chunks %s", TRUSTED_HINT);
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
    return luaL_error(L, "'collectgarbage(\"%s\")' %s; \"count\" and \"step\" are", option, TRUSTED_HINT);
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

// require(name): a loaded library, or scripts/NAME.lua run once as text.
int Require(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    lua_settop(L, 1);
    luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);  // 2
    if (lua_getfield(L, 2, name) != LUA_TNIL)
        return 1;
    lua_pop(L, 1);
    std::string path;
    if (!ModulePath(name, path))
        return luaL_error(L, "'require': module '%s' is no Lua file name (words and dots, the file in scripts/)", name);
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return luaL_error(L, "'require': module '%s' not found (%s); C modules %s", name, path.c_str(), TRUSTED_HINT);
    std::ostringstream text;
    text << file.rdbuf();
    const std::string code = text.str();
    const std::string chunk = "@" + path;
    if (luaL_loadbufferx(L, code.data(), code.size(), chunk.c_str(), "t") != LUA_OK)
        return lua_error(L);
    lua_pushvalue(L, 1);
    lua_pushstring(L, path.c_str());
    lua_call(L, 2, 1);  // 3: the module's value
    if (lua_isnil(L, 3)) {
        lua_pop(L, 1);
        lua_pushboolean(L, 1);
    }
    lua_pushvalue(L, 3);
    lua_setfield(L, 2, name);
    return 1;
}

}  // namespace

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
    lua_getfield(L, globals, "load");
    lua_pushcclosure(L, LoadText, 1);
    lua_setfield(L, globals, "load");
    lua_pushcfunction(L, CollectGarbage);
    lua_setfield(L, globals, "collectgarbage");
    lua_pushcfunction(L, Require);
    lua_setfield(L, globals, "require");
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
}

}  // namespace tazu_lua
