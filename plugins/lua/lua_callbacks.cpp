// Every callback of TAZU_CALLBACKS, expanded from the slot list: each calls
// the global function of the same name in every script that defines one, in
// load order, with the same arguments in Lua types. A yes/no callback
// answers no when any script returned false; a callback with a writable text
// buffer (the connection request's name) takes a returned string as the new
// text.
#include <cstring>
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

template <size_t Slot, typename F>
struct Callback;

template <size_t Slot, typename R, typename... A>
struct Callback<Slot, R(TAZU_CALL*)(A...)> {
    static R TAZU_CALL Raise(A... values)
    {
        // The scripts run once the server exists, so their main chunks may
        // use every function.
        if constexpr (Slot == 0)
            LoadScripts();
        const char* name = CALLBACK_NAMES[Slot];
        const std::tuple<A...> args(values...);
        bool refused = false;
        for (auto& script : Host().Scripts()) {
            lua_State* L = script->L;
            const int base = lua_gettop(L);
            if (!CLuaHost::PushFunction(*script, name))
                continue;
            const int count = PushArgs(L, args, std::index_sequence_for<A...>());
            if (CLuaHost::Call(*script, name, count)) {
                if (lua_isboolean(L, -1) && !lua_toboolean(L, -1)) {
                    refused = true;
                } else if (lua_type(L, -1) == LUA_TSTRING) {
                    size_t length = 0;
                    const char* text = lua_tolstring(L, -1, &length);
                    Rewrite(args, text, length, std::index_sequence_for<A...>());
                }
            }
            lua_settop(L, base);
        }
        if constexpr (!std::is_void_v<R>)
            return refused ? 0 : 1;
    }
};

}  // namespace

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
