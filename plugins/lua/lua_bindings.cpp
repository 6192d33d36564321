// The tazu table: one binding per slot of TAZU_FUNCS, expanded from the slot
// list itself, the error names as constants and last_error().
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <utility>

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

// Creating and deleting functions keep the calling script's record of
// what it has, so that a reload can take it all away.
enum class Track { Create, CreateByArgument, Delete, SetKeyBind, ClearKeyBinds };

struct Tracked {
    int slot;
    Track track;
    int kind;
};

#define TAZU_LUA_SLOT_(name) (offsetof(PluginFuncs, name) / sizeof(void*))
constexpr Tracked TRACKED[] = {
    {TAZU_LUA_SLOT_(CreateVehicle), Track::Create, ENTITY_VEHICLE},
    {TAZU_LUA_SLOT_(DeleteVehicle), Track::Delete, ENTITY_VEHICLE},
    {TAZU_LUA_SLOT_(CreateObject), Track::Create, ENTITY_OBJECT},
    {TAZU_LUA_SLOT_(DeleteObject), Track::Delete, ENTITY_OBJECT},
    {TAZU_LUA_SLOT_(CreatePickup), Track::Create, ENTITY_PICKUP},
    {TAZU_LUA_SLOT_(DeletePickup), Track::Delete, ENTITY_PICKUP},
    {TAZU_LUA_SLOT_(CreateCheckpoint), Track::Create, ENTITY_CHECKPOINT},
    {TAZU_LUA_SLOT_(DeleteCheckpoint), Track::Delete, ENTITY_CHECKPOINT},
    {TAZU_LUA_SLOT_(CreateCoordBlip), Track::Create, ENTITY_BLIP},
    {TAZU_LUA_SLOT_(DestroyCoordBlip), Track::Delete, ENTITY_BLIP},
    {TAZU_LUA_SLOT_(AddRadioStream), Track::CreateByArgument, ENTITY_RADIO},
    {TAZU_LUA_SLOT_(RemoveRadioStream), Track::Delete, ENTITY_RADIO},
    {TAZU_LUA_SLOT_(SetKeyBind), Track::SetKeyBind, ENTITY_KEY_BIND},
    {TAZU_LUA_SLOT_(RemoveKeyBind), Track::Delete, ENTITY_KEY_BIND},
    {TAZU_LUA_SLOT_(RemoveAllKeyBinds), Track::ClearKeyBinds, ENTITY_KEY_BIND},
};
#undef TAZU_LUA_SLOT_

// The id an entity of the kind goes by in the record, from the id the
// functions take (radio streams count from 0 as in their event).
int RecordId(int kind, lua_Integer id) { return static_cast<int>(kind == ENTITY_RADIO ? id - 11 : id); }

// Runs the slot's binding, then notes what it created or deleted. A
// creation is known by an id returned (at least 1 for vehicles, 0 for the
// rest), one by argument by an Ok.
template <size_t I>
int TrackedCall(lua_State* L)
{
    constexpr Tracked tracked = TRACKED[I];
    const int results = BINDINGS[tracked.slot - 1].call(L);
    Script& script = **static_cast<Script**>(lua_getextraspace(L));
    const lua_Integer result = lua_tointeger(L, -results);
    const lua_Integer first = lua_tointeger(L, 1);
    switch (tracked.track) {
    case Track::Create:
        if (result >= (tracked.kind == ENTITY_VEHICLE ? 1 : 0))
            script.entities.insert({tracked.kind, static_cast<int>(result)});
        break;
    case Track::CreateByArgument:
        if (result == Ok)
            script.entities.insert({tracked.kind, RecordId(tracked.kind, first)});
        break;
    case Track::SetKeyBind:
        if (result == Ok) {
            const bool cleared = lua_tointeger(L, 3) == 0 && lua_tointeger(L, 4) == 0 && lua_tointeger(L, 5) == 0;
            if (cleared)
                Host().Forget(tracked.kind, static_cast<int>(first));
            else
                script.entities.insert({tracked.kind, static_cast<int>(first)});
        }
        break;
    case Track::Delete:
        if (result == Ok)
            Host().Forget(tracked.kind, RecordId(tracked.kind, first));
        break;
    case Track::ClearKeyBinds:
        for (int id = 0; id < 50; ++id)
            Host().Forget(tracked.kind, id);
        break;
    }
    return results;
}

template <size_t... I>
void SetTracked(lua_State* L, std::index_sequence<I...>)
{
    ((lua_pushcfunction(L, &TrackedCall<I>), lua_setfield(L, -2, BINDINGS[TRACKED[I].slot - 1].name)), ...);
}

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
    const int status = lua_pcall(L, top - first + 1, 1, 0);
    if (status == LUA_ERRMEM)
        lua_error(L);
    if (status != LUA_OK) {
        // Raised again from the binding, so that the error names the
        // script's line and the function it called, with the argument's
        // place in that call ("bad argument #4 to 'tazu.SendClientMessage'
        // (number expected, got string)").
        // Lua raises with longjmp: nothing here may need a destructor.
        const char* message = lua_tostring(L, -1) ? lua_tostring(L, -1) : "format failed";
        int argument = 0;
        const char* open = std::strchr(message, '(');
        const size_t length = std::strlen(message);
        if (std::sscanf(message, "bad argument #%d", &argument) == 1 && argument > 0 && open &&
            message[length - 1] == ')') {
            char reason[256];
            std::snprintf(reason, sizeof reason, "%.*s", static_cast<int>(message + length - 1 - (open + 1)), open + 1);
            luaL_argerror(L, first + argument - 1, reason);
        }
        luaL_argerror(L, first, message);
    }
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
    SetTracked(L, std::make_index_sequence<sizeof TRACKED / sizeof TRACKED[0]>());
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

void DeleteEntities(Script& script)
{
    if (!g_pFuncs)
        return;
    // Deleting raises OnEntityCreatedOrDeleted, which edits the record.
    const auto entities = script.entities;
    script.entities.clear();
    for (const auto& [kind, id] : entities) {
        switch (kind) {
        case ENTITY_VEHICLE: g_pFuncs->DeleteVehicle(id); break;
        case ENTITY_OBJECT: g_pFuncs->DeleteObject(id); break;
        case ENTITY_PICKUP: g_pFuncs->DeletePickup(id); break;
        case ENTITY_CHECKPOINT: g_pFuncs->DeleteCheckpoint(id); break;
        case ENTITY_BLIP: g_pFuncs->DestroyCoordBlip(id); break;
        case ENTITY_RADIO: g_pFuncs->RemoveRadioStream(id + 11); break;
        case ENTITY_KEY_BIND: g_pFuncs->RemoveKeyBind(id); break;
        default: break;
        }
    }
}

}  // namespace tazu_lua
