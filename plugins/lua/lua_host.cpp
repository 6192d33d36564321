#include "lua_host.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "lua_callbacks.h"
#include "lua_marshal.h"

namespace tazu_lua {

namespace {

#define BUDGET_MESSAGE "instruction budget exhausted (a runaway loop?)"

// The budget is counted in steps of this many instructions.
constexpr uint32_t BUDGET_STEP = 1000;
// An error repeated within this time is logged as a count only.
constexpr uint64_t REPEAT_WINDOW_MS = 5000;
// Error texts whose repeats are counted, per script.
constexpr size_t MAX_REPEATS = 64;
// How often watched files are looked at.
constexpr uint64_t WATCH_INTERVAL_MS = 500;

std::string KiB(size_t bytes) { return std::to_string(bytes / 1024) + " KiB"; }

// Where the script asked for memory that was refused, in the form of other
// errors: "file:line: not enough memory (limit N KiB)" and a traceback of
// the main thread. Read from inside the allocator, so it only reads the
// stack and allocates nothing of Lua's. Before 5.4.5 Lua keeps the old
// stack whole while it asks for a bigger one, so the stack can be read at
// any allocation; later releases turn it into offsets meanwhile, and the
// error then goes without its place.
void NoteRefusal(Script& script)
{
    const std::string message = "not enough memory (limit " + KiB(script.limitBytes) + ")";
#if LUA_VERSION_RELEASE_NUM <= 50404
    lua_State* L = script.L;
    std::string where;
    std::string trace = "stack traceback:";
    lua_Debug ar;
    for (int level = 0; level < 12 && lua_getstack(L, level, &ar); ++level) {
        if (!lua_getinfo(L, "Sln", &ar))
            break;
        if (where.empty() && ar.currentline > 0)
            where = std::string(ar.short_src) + ":" + std::to_string(ar.currentline) + ": ";
        trace += "\n\t" + std::string(ar.short_src) + ":";
        if (ar.currentline > 0)
            trace += std::to_string(ar.currentline) + ":";
        if (ar.name)
            trace += std::string(" in function '") + ar.name + "'";
        else if (*ar.what == 'm')
            trace += " in main chunk";
        else if (*ar.what == 'L')
            trace += " in function <" + std::string(ar.short_src) + ":" + std::to_string(ar.linedefined) + ">";
        else
            trace += " in ?";
    }
    script.memoryWhere = where + message + "\n" + trace;
#else
    script.memoryWhere = message;
#endif
}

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
    if (newSize > old && script->depth > 0 && script->usedBytes + (newSize - old) > script->limitBytes) {
        NoteRefusal(*script);
        return nullptr;
    }
    void* grown = std::realloc(block, newSize);
    if (grown)
        script->usedBytes = script->usedBytes - old + newSize;
    return grown;
}

// Counts for every thread of the script: coroutines inherit the hook and the
// extra space from the main thread, so a loop inside one is caught too, and
// a long-lived coroutine is charged only to the calls that resume it. Once
// the budget is spent, the hook runs at every instruction of every thread
// that runs and raises again, so a pcall in the script cannot swallow the
// error: the call unwinds until it is back with the host.
void BudgetHook(lua_State* L, lua_Debug* ar)
{
    Script& script = ScriptOf(L);
    const int count = lua_gethookcount(L);
    if (script.depth == 0)
        return;
    if (!script.exhausted) {
        script.spent += static_cast<uint64_t>(count);
        if (script.spent < script.instructions) {
            const int step = static_cast<int>(script.instructions < BUDGET_STEP ? script.instructions : BUDGET_STEP);
            if (count != step)
                lua_sethook(L, BudgetHook, LUA_MASKCOUNT, step);
            return;
        }
        script.exhausted = true;
    }
    if (count != 1)
        lua_sethook(L, BudgetHook, LUA_MASKCOUNT, 1);
    if (L != script.L)
        lua_sethook(script.L, BudgetHook, LUA_MASKCOUNT, 1);
    // Named by the line that was running, as other errors are.
    lua_getinfo(L, "Sl", ar);
    luaL_error(L, "%s:%d: " BUDGET_MESSAGE, ar->short_src, ar->currentline);
}

}  // namespace

void SpendBudget(lua_State* L, Script& script)
{
    script.exhausted = true;
    lua_sethook(L, BudgetHook, LUA_MASKCOUNT, 1);
    if (L != script.L)
        lua_sethook(script.L, BudgetHook, LUA_MASKCOUNT, 1);
    luaL_error(L, BUDGET_MESSAGE);
    for (;;) {}  // luaL_error does not return
}

namespace {

void SetBudgetHook(Script& script)
{
    const uint32_t step = script.instructions < BUDGET_STEP ? script.instructions : BUDGET_STEP;
    lua_sethook(script.L, BudgetHook, LUA_MASKCOUNT, static_cast<int>(step));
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

std::string Untab(std::string line)
{
    for (auto& c : line) {
        if (c == '\t')
            c = ' ';
    }
    return line;
}

// The first occurrence of an error is logged whole, with its traceback;
// the same error again within REPEAT_WINDOW_MS only counts, and the count
// is logged once the window is over (by the next occurrence or by
// FlushRepeats).
void LogError(Script& script, const char* what, const std::string& text)
{
    std::istringstream lines(text);
    std::string first;
    std::getline(lines, first);
    first = Untab(first);
    const std::string head = "Lua error in " + script.name + " (" + what + ")";
    const std::string key = std::string(what) + "\n" + first;
    const uint64_t now = NowMs();
    auto known = script.repeats.find(key);
    if (known != script.repeats.end()) {
        ErrorRepeat& repeat = known->second;
        if (now - repeat.loggedMs < REPEAT_WINDOW_MS) {
            ++repeat.suppressed;
            return;
        }
        if (repeat.suppressed > 0) {
            LogLine(head + " repeated " + std::to_string(repeat.suppressed + 1) + " times: " + first);
            repeat = {now, 0};
            return;
        }
    }
    if (known == script.repeats.end()) {
        if (script.repeats.size() >= MAX_REPEATS) {
            for (auto it = script.repeats.begin(); it != script.repeats.end();)
                it = it->second.suppressed == 0 ? script.repeats.erase(it) : std::next(it);
        }
        if (script.repeats.size() < MAX_REPEATS)
            script.repeats.emplace(key, ErrorRepeat{now, 0});
    } else {
        known->second = {now, 0};
    }
    LogLine(head + ": " + first);
    for (std::string line; std::getline(lines, line);)
        LogLine("  " + Untab(line));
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

uint64_t NowMs()
{
    return g_pFuncs ? g_pFuncs->GetTimeMilliseconds() : 0;
}

std::unique_ptr<Script> CLuaHost::Open(const std::string& name, size_t limitBytes, uint32_t instructions,
                                       bool trusted)
{
    auto script = std::make_unique<Script>();
    script->name = name;
    script->limitBytes = limitBytes;
    script->instructions = instructions;
    script->trusted = trusted;
    script->L = lua_newstate(LimitedAlloc, script.get());
    if (!script->L)
        return nullptr;
    lua_State* L = script->L;
    *static_cast<Script**>(lua_getextraspace(L)) = script.get();
    SetBudgetHook(*script);
    if (trusted)
        luaL_openlibs(L);
    else
        OpenSandbox(L);
    GuardHandlers(L);
    // A server that journals its session hands every script the same seed,
    // so that a replay draws the same random numbers.
    if (const char* seed = std::getenv("TAZU_LUA_SEED")) {
        const int top = lua_gettop(L);
        if (lua_getglobal(L, "math") == LUA_TTABLE && lua_getfield(L, -1, "randomseed") == LUA_TFUNCTION) {
            lua_pushinteger(L, lua_Integer(std::strtoull(seed, nullptr, 10)));
            lua_pcall(L, 1, 0, 0);
        }
        lua_settop(L, top);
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
    if (!L || script.stopped)
        return false;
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
    if (script.depth++ == 0) {
        script.spent = 0;
        script.memoryWhere.clear();
    }
    const int status = lua_pcall(L, args, 1, handler);
    const bool outermost = --script.depth == 0;
    if (outermost && script.exhausted) {
        script.exhausted = false;
        SetBudgetHook(script);
    }
    if (status == LUA_OK)
        return true;
    std::string text;
    if (status == LUA_ERRMEM)
        text = script.memoryWhere.empty() ? "not enough memory (limit " + KiB(script.limitBytes) + ")" : script.memoryWhere;
    else
        text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "error object is not a string";
    LogError(script, what, text);
    lua_settop(L, handler - 1);
    // A script that cannot get its memory back is stopped rather than left
    // to fail at every call.
    if (status == LUA_ERRMEM && outermost) {
        lua_gc(L, LUA_GCCOLLECT);
        if (script.usedBytes > script.limitBytes - script.limitBytes / 8) {
            script.stopped = true;
            LogLine("Lua script " + script.name + " stopped: its memory stays exhausted after a collection (" +
                    KiB(script.usedBytes) + " of " + KiB(script.limitBytes) + ")");
        }
    }
    return false;
}

bool CLuaHost::RunChunk(Script& script, const char* code, size_t length, const char* chunkName)
{
    lua_State* L = script.L;
    lua_pushcfunction(L, Traceback);
    // Text chunks only: a precompiled chunk could break the state.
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

void CLuaHost::FlushRepeats()
{
    const uint64_t now = NowMs();
    for (auto& script : m_scripts) {
        if (!script)
            continue;
        for (auto& [key, repeat] : script->repeats) {
            if (repeat.suppressed == 0 || now - repeat.loggedMs < REPEAT_WINDOW_MS)
                continue;
            const size_t cut = key.find('\n');
            LogLine("Lua error in " + script->name + " (" + key.substr(0, cut) + ") repeated " +
                    std::to_string(repeat.suppressed) + " times: " + key.substr(cut + 1));
            repeat = {now, 0};
        }
    }
}

void CLuaHost::Forget(int kind, int id)
{
    for (auto& script : m_scripts) {
        if (script)
            script->entities.erase({kind, id});
    }
}

namespace {

bool ReadText(const std::string& path, std::string& text)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    std::ostringstream content;
    content << file.rdbuf();
    text = content.str();
    return true;
}

std::pair<int64_t, int64_t> Stamp(const std::string& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return {-1, -1};
    return {static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
            static_cast<int64_t>(info.st_size)};
}

}  // namespace

std::unique_ptr<Script> CLuaHost::LoadOne(const std::string& name)
{
    std::string code;
    if (!ReadText(name, code)) {
        LogLine("Lua script " + name + " not found");
        return nullptr;
    }
    const bool trusted = m_settings.trusted.count(name) > 0;
    std::unique_ptr<Script> script = Open(name, m_settings.memoryBytes, m_settings.instructions, trusted);
    if (!script) {
        LogLine("Lua script " + name + ": no state within the memory limit");
        return nullptr;
    }
    if (trusted)
        LogLine("script '" + name + "' runs trusted: it can reach the machine");
    if (!RunChunk(*script, code.data(), code.size(), ("@" + name).c_str()))
        return nullptr;
    WarnTypos(*script);
    return script;
}

void CLuaHost::Load(const LuaSettings& settings)
{
    // A fresh set each time the server initialises (an in-process server
    // of the tests may start again with the library still loaded).
    m_scripts.clear();
    m_paths.clear();
    m_stamps.clear();
    m_reloads.clear();
    m_settings = settings;
    m_lastWatchMs = NowMs();
    for (const auto& warning : settings.warnings)
        LogLine(warning);
    for (const auto& name : settings.scripts) {
        const auto stamp = Stamp(name);
        std::unique_ptr<Script> script = LoadOne(name);
        if (!script) {
            if (stamp.first < 0)
                continue;
            // Kept in its place: once mended, a reload brings it in.
            LogLine("Lua script " + name + " not loaded");
        } else {
            LogLine("Loaded Lua script " + name);
        }
        m_scripts.push_back(std::move(script));
        m_paths.push_back(name);
        m_stamps.push_back(stamp);
    }
}

bool CLuaHost::RequestReload(const std::string& name)
{
    if (name.empty()) {
        for (size_t i = 0; i < m_paths.size(); ++i)
            m_reloads.insert(i);
        return true;
    }
    const std::string bare = name.compare(0, 8, "scripts/") == 0 ? name.substr(8) : name;
    const std::string path = "scripts/" + (bare.size() > 4 && bare.compare(bare.size() - 4, 4, ".lua") == 0 ? bare : bare + ".lua");
    for (size_t i = 0; i < m_paths.size(); ++i) {
        if (m_paths[i] == path) {
            m_reloads.insert(i);
            return true;
        }
    }
    LogLine("lua reload: no script named '" + name + "' is loaded");
    return false;
}

void CLuaHost::Frame()
{
    // Never while a script runs: its state would be closed under it.
    for (auto& script : m_scripts) {
        if (script && script->depth > 0)
            return;
    }
    if (m_settings.watch)
        Watch();
    const std::set<size_t> reloads = std::move(m_reloads);
    m_reloads.clear();
    for (size_t index : reloads)
        Reload(index);
}

void CLuaHost::Watch()
{
    const uint64_t now = NowMs();
    if (now - m_lastWatchMs < WATCH_INTERVAL_MS)
        return;
    m_lastWatchMs = now;
    for (size_t i = 0; i < m_paths.size(); ++i) {
        const auto stamp = Stamp(m_paths[i]);
        if (stamp != m_stamps[i] && stamp.first >= 0)
            m_reloads.insert(i);
    }
}

void CLuaHost::Reload(size_t index)
{
    const std::string name = m_paths[index];
    m_stamps[index] = Stamp(name);
    if (std::unique_ptr<Script> old = std::move(m_scripts[index])) {
        // Its entities go first, while other scripts still hear of it.
        old->stopped = true;
        DeleteEntities(*old);
    }
    std::unique_ptr<Script> script = LoadOne(name);
    if (!script) {
        LogLine("Lua script " + name + " not reloaded: it stays stopped until it loads");
        return;
    }
    Script& loaded = *script;
    m_scripts[index] = std::move(script);
    LogLine("Reloaded Lua script " + name);
    RaiseAfterReload(loaded);
}

}  // namespace tazu_lua
