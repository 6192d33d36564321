// Every callback of TAZU_CALLBACKS, expanded from the slot list: each calls
// the global function of the same name in every script that defines one, in
// load order, with the same arguments in Lua types. A yes/no callback
// answers no when any script returned false; a callback with a writable text
// buffer (the connection request's name) takes a returned string as the new
// text; a command that a script answered with true is claimed by it, and
// later scripts do not see it. Some callbacks also serve the host itself:
// the first loads the scripts, the frame runs reloads and error counts, a
// console line "lua reload [NAME]" asks for a reload, and a deleted entity
// leaves the record of the script that made it.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>
#include <tuple>
#include <type_traits>
#include <utility>

#include "lua_callbacks.h"
#include "lua_host.h"
#include "lua_marshal.h"

namespace tazu_lua {

namespace {

#define TAZU_LUA_CALLBACK_NAME_(slot, result, name, params) #name,
constexpr const char* CALLBACK_NAMES[] = {TAZU_CALLBACKS(TAZU_LUA_CALLBACK_NAME_)};
#undef TAZU_LUA_CALLBACK_NAME_

template <typename Tuple, size_t I>
using ArgAt = std::tuple_element_t<I, Tuple>;

template <typename Tuple, size_t I>
constexpr bool FollowsPointer()
{
    if constexpr (I == 0)
        return false;
    else
        return std::is_pointer_v<ArgAt<Tuple, I - 1>>;
}

template <typename Tuple, size_t I>
constexpr bool IsBufferAt()
{
    if constexpr (I + 1 >= std::tuple_size_v<Tuple>)
        return false;
    else
        return std::is_same_v<ArgAt<Tuple, I>, char*> && std::is_same_v<ArgAt<Tuple, I + 1>, size_t>;
}

// Pushes argument I; returns how many Lua values it became.
template <size_t I, typename Tuple>
int PushArg(lua_State* L, const Tuple& args)
{
    using T = ArgAt<Tuple, I>;
    const T& value = std::get<I>(args);
    if constexpr (std::is_same_v<T, size_t> && FollowsPointer<Tuple, I>()) {
        return 0;  // the length of the buffer or block before it
    } else if constexpr (IsNumber<T>) {
        PushNumber(L, value);
        return 1;
    } else if constexpr (std::is_same_v<T, char*> || std::is_same_v<T, const char*>) {
        if (value)
            lua_pushstring(L, value);
        else
            lua_pushnil(L);
        return 1;
    } else if constexpr (std::is_same_v<T, const uint8_t*>) {
        static_assert(std::is_same_v<ArgAt<Tuple, I + 1>, size_t>, "a byte block is followed by its length");
        lua_pushlstring(L, reinterpret_cast<const char*>(value), value ? std::get<I + 1>(args) : 0);
        return 1;
    } else if constexpr (std::is_same_v<T, const char**> || std::is_same_v<T, const uint64_t*>) {
        // Arrays as Lua sequences; their length is the first argument.
        static_assert(std::is_same_v<ArgAt<Tuple, 0>, size_t>, "an array's length is the first argument");
        const size_t count = std::get<0>(args);
        lua_createtable(L, static_cast<int>(count), 0);
        for (size_t i = 0; i < count; ++i) {
            if constexpr (std::is_same_v<T, const char**>)
                lua_pushstring(L, value[i] ? value[i] : "");
            else
                lua_pushinteger(L, static_cast<lua_Integer>(value[i]));
            lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
        }
        return 1;
    } else {
        static_assert(AlwaysFalse<T>::value, "no Lua form for this callback argument: extend lua_callbacks.cpp");
        return 0;
    }
}

template <typename Tuple, size_t... I>
int PushArgs(lua_State* L, const Tuple& args, std::index_sequence<I...>)
{
    (void)L, (void)args;  // callbacks without parameters
    return (0 + ... + PushArg<I>(L, args));
}

// A returned string rewrites the callback's text buffer, if it has one.
template <typename Tuple, size_t... I>
void Rewrite(const Tuple& args, const char* text, size_t length, std::index_sequence<I...>)
{
    auto one = [&](auto index) {
        constexpr size_t J = decltype(index)::value;
        if constexpr (IsBufferAt<Tuple, J>()) {
            char* buffer = std::get<J>(args);
            const size_t size = std::get<J + 1>(args);
            if (!buffer || size == 0)
                return;
            const size_t kept = length < size - 1 ? length : size - 1;
            std::memcpy(buffer, text, kept);
            buffer[kept] = '\0';
        }
    };
    (void)one;
    (one(std::integral_constant<size_t, I>()), ...);
}

constexpr size_t SlotOf(const char* name)
{
    for (size_t i = 0; i < sizeof CALLBACK_NAMES / sizeof CALLBACK_NAMES[0]; ++i) {
        const char* a = CALLBACK_NAMES[i];
        const char* b = name;
        while (*a && *a == *b)
            ++a, ++b;
        if (*a == *b)
            return i;
    }
    return ~size_t(0);
}
constexpr size_t SLOT_FRAME = SlotOf("OnServerFrame");
constexpr size_t SLOT_BROADCAST = SlotOf("OnPluginBroadcast");
constexpr size_t SLOT_ENTITY = SlotOf("OnEntityCreatedOrDeleted");
constexpr size_t SLOT_COMMAND = SlotOf("OnPlayerCommand");
constexpr size_t SLOT_CONNECT = SlotOf("OnPlayerConnect");

// A line of the server console: "lua reload" reloads every script, "lua
// reload NAME" one of them; other lines are not the host's.
void ConsoleLine(const char* line)
{
    std::istringstream stream(line);
    std::vector<std::string> words;
    for (std::string word; stream >> word;)
        words.push_back(word);
    if (words.empty() || words[0] != "lua")
        return;
    if (words.size() >= 2 && words[1] == "reload" && words.size() <= 3) {
        if (Host().RequestReload(words.size() == 3 ? words[2] : ""))
            LogLine(words.size() == 3 ? "Reloading Lua script " + words[2] : "Reloading every Lua script");
        return;
    }
    LogLine("lua: unknown command '" + std::string(line) + "' (lua reload [NAME])");
}

template <size_t Slot, typename F>
struct Callback;

template <size_t Slot, typename R, typename... A>
struct Callback<Slot, R(TAZU_CALL*)(A...)> {
    static R TAZU_CALL Raise(A... values)
    {
        // The scripts run once the server exists, so their main chunks may
        // use every function.
        const std::tuple<A...> args(values...);
        if constexpr (Slot == 0) {
            LoadScripts();
        } else if constexpr (Slot == SLOT_FRAME) {
            Host().Frame();
            Host().FlushRepeats();
        } else if constexpr (Slot == SLOT_BROADCAST) {
            if (std::get<0>(args) == CONSOLE_LINE_IDENTIFIER && std::get<1>(args))
                ConsoleLine(std::get<1>(args));
        } else if constexpr (Slot == SLOT_ENTITY) {
            if (std::get<2>(args))
                Host().Forget(std::get<0>(args), std::get<1>(args));
        }
        const char* name = CALLBACK_NAMES[Slot];
        bool refused = false;
        for (auto& script : Host().Scripts()) {
            if (!script || !script->L)
                continue;
            lua_State* L = script->L;
            const int base = lua_gettop(L);
            if (!CLuaHost::PushFunction(*script, name))
                continue;
            const int count = PushArgs(L, args, std::index_sequence_for<A...>());
            bool claimed = false;
            if (CLuaHost::Call(*script, name, count)) {
                if (lua_isboolean(L, -1)) {
                    refused = refused || !lua_toboolean(L, -1);
                    claimed = Slot == SLOT_COMMAND && lua_toboolean(L, -1);
                } else if (lua_type(L, -1) == LUA_TSTRING) {
                    size_t length = 0;
                    const char* text = lua_tolstring(L, -1, &length);
                    Rewrite(args, text, length, std::index_sequence_for<A...>());
                }
            }
            lua_settop(L, base);
            if (claimed)
                break;
        }
        if constexpr (!std::is_void_v<R>)
            return refused ? 0 : 1;
    }
};

}  // namespace

void WarnTypos(Script& script)
{
    lua_State* L = script.L;
    std::vector<std::string> names;
    lua_pushglobaltable(L);
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TFUNCTION) {
            const char* name = lua_tostring(L, -2);
            if ((name[0] == 'O' || name[0] == 'o') && (name[1] == 'N' || name[1] == 'n'))
                names.push_back(name);
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        if (SlotOf(name.c_str()) != ~size_t(0))
            continue;
        const char* nearest = CALLBACK_NAMES[0];
        size_t best = ~size_t(0);
        for (const char* callback : CALLBACK_NAMES) {
            const size_t distance = EditDistance(name, callback);
            if (distance < best) {
                best = distance;
                nearest = callback;
            }
        }
        LogLine(script.name + ": `" + name + "` is no callback; did you mean `" + nearest + "`?");
    }
}

void RaiseAfterReload(Script& script)
{
    const char* initialise = CALLBACK_NAMES[0];
    if (CLuaHost::PushFunction(script, initialise)) {
        const int base = lua_gettop(script.L) - 2;
        CLuaHost::Call(script, initialise, 0);
        lua_settop(script.L, base);
    }
    if (!g_pFuncs)
        return;
    const char* connect = CALLBACK_NAMES[SLOT_CONNECT];
    for (int32_t id = 0; id < 256 && !script.stopped; ++id) {
        if (!g_pFuncs->IsPlayerConnected(id) || !CLuaHost::PushFunction(script, connect))
            continue;
        const int base = lua_gettop(script.L) - 2;
        lua_pushinteger(script.L, id);
        CLuaHost::Call(script, connect, 1);
        lua_settop(script.L, base);
    }
}

void LoadScripts()
{
    Host().Load(LoadLuaSettings());
}

void FillCallbacks(PluginCallbacks* callbacks)
{
#define TAZU_LUA_SET_CALLBACK_(slot, result, name, params) \
    callbacks->name = &Callback<slot, decltype(PluginCallbacks::name)>::Raise;
    TAZU_CALLBACKS(TAZU_LUA_SET_CALLBACK_)
#undef TAZU_LUA_SET_CALLBACK_
}

const char* CallbackName(size_t slot)
{
    return slot < sizeof CALLBACK_NAMES / sizeof CALLBACK_NAMES[0] ? CALLBACK_NAMES[slot] : nullptr;
}

static_assert(sizeof CALLBACK_NAMES / sizeof CALLBACK_NAMES[0] == TAZU_PLUGIN_CALLBACK_COUNT,
              "every callback slot reaches the scripts");

}  // namespace tazu_lua
