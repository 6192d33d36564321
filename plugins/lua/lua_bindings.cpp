// The tazu table: one binding per slot of TAZU_FUNCS, expanded from the slot
// list itself, the error names as constants and last_error().
#include <cstring>

#include "lua_host.h"
#include "lua_marshal.h"

namespace tazu_lua {

PluginFuncs* g_pFuncs = nullptr;

namespace {

struct BindingEntry {
    int slot;
    const char* name;
    lua_CFunction call;
};

#define TAZU_LUA_BINDING_(slot, result, name, params) \
    {slot, #name, &Binding<decltype(PluginFuncs::name), &PluginFuncs::name>::Call},
constexpr BindingEntry BINDINGS[] = {TAZU_FUNCS(TAZU_LUA_BINDING_)};
#undef TAZU_LUA_BINDING_

// Every slot of the list has its binding, in slot order without gaps: a
// slot the templates cannot bind has already failed the compile above.
constexpr bool SlotsInOrder()
{
    for (size_t i = 0; i < sizeof BINDINGS / sizeof BINDINGS[0]; ++i) {
        if (BINDINGS[i].slot != static_cast<int>(i) + 1)
            return false;
    }
    return true;
}
static_assert(sizeof BINDINGS / sizeof BINDINGS[0] == TAZU_PLUGIN_FUNC_COUNT, "a function slot has no Lua binding");
static_assert(SlotsInOrder(), "the Lua bindings follow the slots 1 to TAZU_PLUGIN_FUNC_COUNT");

struct ErrorName {
    const char* name;
    int value;
};
constexpr ErrorName ERROR_NAMES[] = {
    {"Ok", Ok},
    {"NotFound", NotFound},
    {"OutputTruncated", OutputTruncated},
    {"InputTooLong", InputTooLong},
    {"OutOfRange", OutOfRange},
    {"NullPointer", NullPointer},
    {"NoFreeSlot", NoFreeSlot},
    {"NameRejected", NameRejected},
    {"RequestFailed", RequestFailed},
};

int LastError(lua_State* L)
{
    lua_pushinteger(L, g_pFuncs ? g_pFuncs->GetLastFunctionError() : RequestFailed);
    return 1;
}

}  // namespace

void PushServerSettings(lua_State* L, const ServerSettings& settings)
{
    lua_createtable(L, 0, 4);
    lua_pushlstring(L, settings.serverName, strnlen(settings.serverName, sizeof settings.serverName));
    lua_setfield(L, -2, "serverName");
    lua_pushinteger(L, settings.maxPlayers);
    lua_setfield(L, -2, "maxPlayers");
    lua_pushinteger(L, settings.port);
    lua_setfield(L, -2, "port");
    lua_pushinteger(L, settings.flags);
    lua_setfield(L, -2, "flags");
}

void PushPluginInfo(lua_State* L, const PluginInfo& info)
{
    lua_createtable(L, 0, 5);
    lua_pushinteger(L, info.pluginId);
    lua_setfield(L, -2, "pluginId");
    lua_pushlstring(L, info.name, strnlen(info.name, sizeof info.name));
    lua_setfield(L, -2, "name");
    lua_pushinteger(L, info.pluginValue);
    lua_setfield(L, -2, "pluginValue");
    lua_pushinteger(L, info.apiMajorVersion);
    lua_setfield(L, -2, "apiMajorVersion");
    lua_pushinteger(L, info.apiMinorVersion);
    lua_setfield(L, -2, "apiMinorVersion");
}

const char* FormatText(lua_State* L, int first)
{
    const int top = lua_gettop(L);
    if (top <= first)
        return luaL_checkstring(L, first);
    // string.format from the library itself: a script may have replaced
    // its global `string`.
    lua_getfield(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
    lua_getfield(L, -1, LUA_STRLIBNAME);
    lua_getfield(L, -1, "format");
    for (int i = first; i <= top; ++i)
        lua_pushvalue(L, i);
    lua_call(L, top - first + 1, 1);
    return luaL_checkstring(L, -1);
}

void OpenTazuLibrary(lua_State* L)
{
    constexpr int count = sizeof BINDINGS / sizeof BINDINGS[0];
    lua_createtable(L, 0, count + 10);
    for (const auto& binding : BINDINGS) {
        lua_pushcfunction(L, binding.call);
        lua_setfield(L, -2, binding.name);
    }
    for (const auto& error : ERROR_NAMES) {
        lua_pushinteger(L, error.value);
        lua_setfield(L, -2, error.name);
    }
    lua_pushcfunction(L, LastError);
    lua_setfield(L, -2, "last_error");
    // Also a loaded module, so that error messages name the function
    // ("bad argument #1 to 'tazu.SetPlayerScore'") and require finds it.
    luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
    lua_pushvalue(L, -2);
    lua_setfield(L, -2, "tazu");
    lua_pop(L, 1);
    lua_setglobal(L, "tazu");
}

}  // namespace tazu_lua
