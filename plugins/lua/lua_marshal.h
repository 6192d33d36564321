#pragma once
// How a server function is called from Lua, worked out from its C type
// alone, so that one template serves every slot of TAZU_FUNCS:
//   - numbers come from Lua integers or floats, uint8_t from a boolean (or a
//     number, nonzero = yes);
//   - const char* is a Lua string;
//   - a char* followed by a size_t is a text buffer: the binding passes its
//     own buffer and the text comes back as a result;
//   - a const void* followed by a size_t is a block of bytes taken from a
//     Lua string (which the binding keeps alive until the next call of the
//     same function, as SetPluginExports needs);
//   - any other non-const pointer is an out-parameter: its value comes back
//     as a result, in parameter order (ServerSettings and PluginInfo come
//     back as tables);
//   - a printf-style function takes its text and, when more arguments
//     follow, formats them with string.format first; the server never sees
//     a script's text as a format.
// A function with results of its own: when it returns its error code, the
// results on Ok (or OutputTruncated), else nil; otherwise its return value
// first, then the results. Without results the return value alone: numbers,
// uint8_t as a boolean. A parameter type none of this covers fails the
// build, so a new slot either gets its binding or stops the compile.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

#include <lua.hpp>

#include "tazu_plugin.h"

namespace tazu_lua {

// The table the bindings call through; set by the plugin's entry point.
extern PluginFuncs* g_pFuncs;

// Room of a text getter's buffer: larger than every text field the server
// keeps (the longest, a client's free text, stays below 15000 bytes).
constexpr size_t TEXT_BUFFER_SIZE = 16384;

template <typename T>
struct AlwaysFalse : std::false_type {};

template <typename T>
constexpr bool IsNumber = std::is_arithmetic_v<T> && !std::is_same_v<T, bool>;

// Out-parameters whose value comes back to Lua as a number or boolean.
template <typename T>
constexpr bool IsNumberOut = std::is_pointer_v<T> && !std::is_const_v<std::remove_pointer_t<T>> &&
                             IsNumber<std::remove_pointer_t<T>> && !std::is_same_v<T, char*>;

template <typename T>
void PushNumber(lua_State* L, T value)
{
    if constexpr (std::is_same_v<T, uint8_t>)
        lua_pushboolean(L, value != 0);
    else if constexpr (std::is_floating_point_v<T>)
        lua_pushnumber(L, static_cast<lua_Number>(value));
    else
        lua_pushinteger(L, static_cast<lua_Integer>(value));
}

template <typename T>
T ReadNumber(lua_State* L, int index)
{
    if constexpr (std::is_same_v<T, uint8_t>) {
        if (lua_isboolean(L, index))
            return lua_toboolean(L, index) ? 1 : 0;
        return luaL_checkinteger(L, index) != 0 ? 1 : 0;
    } else if constexpr (std::is_floating_point_v<T>) {
        return static_cast<T>(luaL_checknumber(L, index));
    } else {
        // Integers wrap as C conversions do (0xFF0000FF is a colour).
        return static_cast<T>(luaL_checkinteger(L, index));
    }
}

void PushServerSettings(lua_State* L, const ServerSettings& settings);
void PushPluginInfo(lua_State* L, const PluginInfo& info);
// Formats the Lua arguments from index `first` on with string.format when
// there is more than one; leaves the text on the stack and returns it.
const char* FormatText(lua_State* L, int first);

// One parameter, seen with its neighbours (void at either end).
template <typename Prev, typename T, typename Next, typename Enable = void>
struct Param {
    static_assert(AlwaysFalse<T>::value, "no Lua binding for this parameter type: extend lua_marshal.h");
};

template <typename Prev, typename T, typename Next>
struct Param<Prev, T, Next, std::enable_if_t<IsNumber<T> && !(std::is_same_v<T, size_t> && std::is_pointer_v<Prev>)>> {
    static constexpr int INPUTS = 1;
    static constexpr int OUTPUTS = 0;
    T value{};
    void Read(lua_State* L, int index, const void*) { value = ReadNumber<T>(L, index); }
    T Get() { return value; }
    void Push(lua_State*) {}
};

template <typename Prev, typename Next>
struct Param<Prev, const char*, Next> {
    static constexpr int INPUTS = 1;
    static constexpr int OUTPUTS = 0;
    const char* value = nullptr;
    void Read(lua_State* L, int index, const void*) { value = luaL_checkstring(L, index); }
    const char* Get() { return value; }
    void Push(lua_State*) {}
};

// A text buffer and its size.
template <typename Prev>
struct Param<Prev, char*, size_t> {
    static constexpr int INPUTS = 0;
    static constexpr int OUTPUTS = 1;
    char buffer[TEXT_BUFFER_SIZE];
    void Read(lua_State*, int, const void*) { buffer[0] = '\0'; }
    char* Get() { return buffer; }
    void Push(lua_State* L) { lua_pushstring(L, buffer); }
};
template <typename Next>
struct Param<char*, size_t, Next> {
    static constexpr int INPUTS = 0;
    static constexpr int OUTPUTS = 0;
    void Read(lua_State*, int, const void*) {}
    size_t Get() { return TEXT_BUFFER_SIZE; }
    void Push(lua_State*) {}
};

// A block of bytes and its length, from one Lua string.
template <typename Prev>
struct Param<Prev, const void*, size_t> {
    static constexpr int INPUTS = 1;
    static constexpr int OUTPUTS = 0;
    const void* value = nullptr;
    void Read(lua_State* L, int index, const void* anchor)
    {
        value = luaL_checkstring(L, index);
        lua_pushvalue(L, index);
        lua_rawsetp(L, LUA_REGISTRYINDEX, anchor);
    }
    const void* Get() { return value; }
    void Push(lua_State*) {}
};
template <typename Next>
struct Param<const void*, size_t, Next> {
    static constexpr int INPUTS = 0;
    static constexpr int OUTPUTS = 0;
    size_t length = 0;
    // The block was the argument just before this one.
    void Read(lua_State* L, int index, const void*) { length = lua_rawlen(L, index - 1); }
    size_t Get() { return length; }
    void Push(lua_State*) {}
};

template <typename Prev, typename T, typename Next>
struct Param<Prev, T, Next, std::enable_if_t<IsNumberOut<T>>> {
    static constexpr int INPUTS = 0;
    static constexpr int OUTPUTS = 1;
    std::remove_pointer_t<T> value{};
    void Read(lua_State*, int, const void*) {}
    T Get() { return &value; }
    void Push(lua_State* L) { PushNumber(L, value); }
};

template <typename Prev, typename Next>
struct Param<Prev, ServerSettings*, Next> {
    static constexpr int INPUTS = 0;
    static constexpr int OUTPUTS = 1;
    ServerSettings value;
    void Read(lua_State*, int, const void*)
    {
        std::memset(&value, 0, sizeof value);
        value.structSize = sizeof value;
    }
    ServerSettings* Get() { return &value; }
    void Push(lua_State* L) { PushServerSettings(L, value); }
};

template <typename Prev, typename Next>
struct Param<Prev, PluginInfo*, Next> {
    static constexpr int INPUTS = 0;
    static constexpr int OUTPUTS = 1;
    PluginInfo value;
    void Read(lua_State*, int, const void*)
    {
        std::memset(&value, 0, sizeof value);
        value.structSize = sizeof value;
    }
    PluginInfo* Get() { return &value; }
    void Push(lua_State* L) { PushPluginInfo(L, value); }
};

// The parameter list with each type's neighbours.
template <size_t I, typename... A>
struct Neighbours {
    using Types = std::tuple<A...>;
    template <size_t J>
    using At = std::conditional_t<(J < sizeof...(A)), std::tuple_element_t<(J < sizeof...(A) ? J : 0), Types>, void>;
    using Prev = std::conditional_t<(I == 0), void, At<(I == 0 ? 0 : I - 1)>>;
    using Next = At<I + 1>;
    using Type = Param<Prev, At<I>, Next>;
};

template <typename... A>
struct ParamList {
    template <typename Seq>
    struct Build;
    template <size_t... I>
    struct Build<std::index_sequence<I...>> {
        using Type = std::tuple<typename Neighbours<I, A...>::Type...>;
    };
    using Tuple = typename Build<std::index_sequence_for<A...>>::Type;
    template <size_t... I>
    static constexpr int CountOutputs(std::index_sequence<I...>)
    {
        return (0 + ... + Neighbours<I, A...>::Type::OUTPUTS);
    }
    static constexpr int OUTPUTS = CountOutputs(std::index_sequence_for<A...>());
};

template <typename Tuple, size_t... I>
void ReadAll(lua_State* L, Tuple& params, const void* anchor, int& index, std::index_sequence<I...>)
{
    (void)L, (void)anchor, (void)params, (void)index;  // slots without parameters
    ((std::get<I>(params).Read(L, index, anchor), index += std::tuple_element_t<I, Tuple>::INPUTS), ...);
}
template <typename Tuple, size_t... I>
void PushAll(lua_State* L, Tuple& params, std::index_sequence<I...>)
{
    (void)L, (void)params;
    (std::get<I>(params).Push(L), ...);
}

template <typename R>
int PushResult(lua_State* L, R result)
{
    if constexpr (std::is_same_v<R, const void*>) {
        if (result)
            lua_pushlightuserdata(L, const_cast<void*>(result));
        else
            lua_pushnil(L);
    } else {
        PushNumber(L, result);
    }
    return 1;
}

// The binding of one slot: F is the slot's function-pointer type, Member
// the slot in PluginFuncs.
template <typename F, F PluginFuncs::*Member>
struct Binding;

template <typename R, typename... A, R(TAZU_CALL* PluginFuncs::*Member)(A...)>
struct Binding<R(TAZU_CALL*)(A...), Member> {
    static int Call(lua_State* L)
    {
        using List = ParamList<A...>;
        static const char anchor = 0;  // where this slot keeps its last byte block
        typename List::Tuple params;
        int index = 1;
        ReadAll(L, params, &anchor, index, std::index_sequence_for<A...>());
        return Finish(L, params, std::index_sequence_for<A...>());
    }
    template <typename Tuple, size_t... I>
    static int Finish(lua_State* L, Tuple& params, std::index_sequence<I...> seq)
    {
        auto fn = g_pFuncs->*Member;
        if constexpr (std::is_void_v<R>) {
            fn(std::get<I>(params).Get()...);
            PushAll(L, params, seq);
            return ParamList<A...>::OUTPUTS;
        } else {
            R result = fn(std::get<I>(params).Get()...);
            return Return(L, result, params, seq);
        }
    }
    template <typename Tuple, size_t... I>
    static int Return(lua_State* L, R result, Tuple& params, std::index_sequence<I...> seq)
    {
        constexpr int outputs = ParamList<A...>::OUTPUTS;
        if constexpr (outputs == 0) {
            return PushResult(L, result);
        } else if constexpr (std::is_same_v<R, int32_t>) {
            // The result is the function's error code.
            if (result != Ok && result != OutputTruncated) {
                lua_pushnil(L);
                return 1;
            }
            PushAll(L, params, seq);
            return outputs;
        } else {
            PushResult(L, result);
            PushAll(L, params, seq);
            return 1 + outputs;
        }
    }
};

// Printf-style slots: the fixed parameters, then the text as "%s".
template <typename R, typename... A, R(TAZU_CALL* PluginFuncs::*Member)(A..., ...)>
struct Binding<R(TAZU_CALL*)(A..., ...), Member> {
    static int Call(lua_State* L)
    {
        using List = ParamList<A...>;
        static_assert(List::OUTPUTS == 0, "printf-style functions have no out-parameters");
        static_assert(std::is_same_v<std::tuple_element_t<sizeof...(A) - 1, std::tuple<A...>>, const char*>,
                      "printf-style functions end with their format");
        static const char anchor = 0;
        typename List::Tuple params;
        int index = 1;
        ReadAll(L, params, &anchor, index, std::index_sequence_for<A...>());
        // index is one past the format.
        const char* text = FormatText(L, index - 1);
        return Finish(L, params, text, std::make_index_sequence<sizeof...(A) - 1>());
    }
    template <typename Tuple, size_t... I>
    static int Finish(lua_State* L, Tuple& params, const char* text, std::index_sequence<I...>)
    {
        auto fn = g_pFuncs->*Member;
        return PushResult(L, fn(std::get<I>(params).Get()..., "%s", text));
    }
};

}  // namespace tazu_lua
