// The cost of the Lua host against a C plugin, through the real plugin
// manager and function table (no server object: the functions measured
// answer without one):
//   - one OnPlayerUpdate delivered to a C callback, and to a Lua function;
//   - one server function called from C, and from Lua (a Lua loop of 1000
//     calls, reported per call), for a plain getter and for one with three
//     out-parameters;
//   - string.find from Lua (a loop of 1000, per call) with a pattern and
//     plain, in a trusted script (Lua's own functions) and in an untrusted
//     one (the matcher that charges the budget).
#include <benchmark/benchmark.h>

#include <string>

#include "lua_callbacks.h"
#include "lua_host.h"
#include "lua_marshal.h"
#include "plugins/plugin_manager.h"

namespace {

int g_nUpdates = 0;

void TAZU_CALL CountUpdate(int32_t, int32_t) { ++g_nUpdates; }

const char* const SCRIPT = R"(
    updates = 0
    function OnPlayerUpdate(id, kind) updates = updates + 1 end
    function Versions(n) local v for i = 1, n do v = tazu.GetServerVersion() end return v end
    function Positions(n) local x for i = 1, n do x = tazu.GetPlayerPosition(0) end return x end
    local text = "the quick brown fox jumps over the lazy dog"
    function Finds(n) local x for i = 1, n do x = string.find(text, "b%a+") end return x end
    function PlainFinds(n) local x for i = 1, n do x = string.find(text, "lazy", 1, true) end return x end
)";

// One plugin in the manager: a C one or the Lua host with SCRIPT.
void UseCPlugin()
{
    PluginManager().Reset();
    const int id = PluginManager().RegisterPlugin("c", nullptr);
    PluginManager().GetCallbacks(id)->OnPlayerUpdate = CountUpdate;
}

tazu_lua::Script& UseLuaPlugin(bool trusted = false)
{
    PluginManager().Reset();
    const int id = PluginManager().RegisterPlugin("tazu-lua", nullptr);
    tazu_lua::g_pFuncs = PluginManager().GetFunctions();
    tazu_lua::FillCallbacks(PluginManager().GetCallbacks(id));
    auto& scripts = tazu_lua::Host().Scripts();
    scripts.clear();
    scripts.push_back(tazu_lua::CLuaHost::Open("bench.lua", 64u << 20, 100000000, trusted));
    tazu_lua::CLuaHost::RunChunk(*scripts.back(), SCRIPT, std::char_traits<char>::length(SCRIPT), "=bench.lua");
    return *scripts.back();
}

void BM_CallbackToC(benchmark::State& state)
{
    UseCPlugin();
    for (auto _ : state)
        PluginManager().OnPlayerUpdate(nullptr, 0, 0);
    benchmark::DoNotOptimize(g_nUpdates);
}
BENCHMARK(BM_CallbackToC);

void BM_CallbackToLua(benchmark::State& state)
{
    UseLuaPlugin();
    for (auto _ : state)
        PluginManager().OnPlayerUpdate(nullptr, 0, 0);
}
BENCHMARK(BM_CallbackToLua);

void BM_FunctionFromC(benchmark::State& state)
{
    PluginFuncs* funcs = PluginManager().GetFunctions();
    for (auto _ : state)
        benchmark::DoNotOptimize(funcs->GetServerVersion());
}
BENCHMARK(BM_FunctionFromC);

void BM_OutParametersFromC(benchmark::State& state)
{
    PluginFuncs* funcs = PluginManager().GetFunctions();
    float x = 0, y = 0, z = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(funcs->GetPlayerPosition(0, &x, &y, &z));
}
BENCHMARK(BM_OutParametersFromC);

// A Lua loop of 1000 calls of `function`, timed per call.
void RunLuaLoop(benchmark::State& state, const char* function, bool trusted = false)
{
    tazu_lua::Script& script = UseLuaPlugin(trusted);
    lua_State* L = script.L;
    constexpr int CALLS = 1000;
    for (auto _ : state) {
        lua_getglobal(L, function);
        lua_pushinteger(L, CALLS);
        lua_call(L, 1, 1);
        lua_pop(L, 1);
    }
    state.SetItemsProcessed(state.iterations() * CALLS);
}

void BM_FunctionFromLua(benchmark::State& state) { RunLuaLoop(state, "Versions"); }
BENCHMARK(BM_FunctionFromLua);

void BM_OutParametersFromLua(benchmark::State& state) { RunLuaLoop(state, "Positions"); }
BENCHMARK(BM_OutParametersFromLua);

void BM_FindStock(benchmark::State& state) { RunLuaLoop(state, "Finds", true); }
BENCHMARK(BM_FindStock);

void BM_FindBounded(benchmark::State& state) { RunLuaLoop(state, "Finds"); }
BENCHMARK(BM_FindBounded);

void BM_PlainFindStock(benchmark::State& state) { RunLuaLoop(state, "PlainFinds", true); }
BENCHMARK(BM_PlainFindStock);

void BM_PlainFindBounded(benchmark::State& state) { RunLuaLoop(state, "PlainFinds"); }
BENCHMARK(BM_PlainFindBounded);

}  // namespace

BENCHMARK_MAIN();
