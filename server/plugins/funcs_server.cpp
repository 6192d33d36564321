// Plugin functions: the plugin registry, the clock, the log and messages to
// clients (slots 1 to 14), and stopping the server (slot 23).
#include <cctype>
#include <cstdarg>
#include <cstring>

#include "core/output.h"
#include "core/server.h"
#include "core/stop_flag.h"
#include "platform/clock.h"
#include "plugins/function_table.h"
#include "plugins/plugin_manager.h"
#include "shared/join.h"

namespace {

// ASCII-only, so the answer does not depend on the process locale.
bool EqualIgnoringCase(const char* a, const char* b, size_t maxLength)
{
    for (size_t i = 0; i < maxLength; ++i) {
        unsigned char ca = static_cast<unsigned char>(a[i]);
        unsigned char cb = static_cast<unsigned char>(b[i]);
        if (ca >= 'A' && ca <= 'Z')
            ca = static_cast<unsigned char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z')
            cb = static_cast<unsigned char>(cb - 'A' + 'a');
        if (ca != cb)
            return false;
        if (ca == '\0')
            return true;
    }
    return true;
}

uint32_t TAZU_CALL GetServerVersion(void)
{
    return FuncValue(SERVER_VERSION, Ok);
}

int32_t TAZU_CALL SetPluginExports(int32_t pluginId, const void* exports, size_t exportsSize)
{
    return FuncResult(PluginManager().SetExports(pluginId, exports, exportsSize) ? Ok : NotFound);
}

int32_t TAZU_CALL GetPluginCount(void)
{
    return FuncValue<int32_t>(PluginManager().GetCount(), Ok);
}

int32_t TAZU_CALL GetPluginInfo(int32_t pluginId, PluginInfo* info)
{
    if (!info)
        return FuncResult(NullPointer);
    const PluginInfo* source = PluginManager().GetInfo(pluginId);
    if (!source)
        return FuncResult(NotFound);
    // The caller's structSize says how much of the record it knows about;
    // copying overwrites that field with ours.
    size_t size = info->structSize < sizeof(PluginInfo) ? info->structSize : sizeof(PluginInfo);
    std::memcpy(info, source, size);
    return FuncResult(Ok);
}

int32_t TAZU_CALL FindPlugin(const char* name)
{
    // A null name finds nothing rather than crashing the server.
    if (!name)
        return FuncValue(-1, NullPointer);
    CPluginManager& manager = PluginManager();
    for (int id = 0; id < manager.GetCount(); ++id) {
        if (EqualIgnoringCase(manager.GetInfo(id)->name, name, sizeof(PluginInfo::name)))
            return FuncValue(id, Ok);
    }
    return FuncValue(-1, Ok);
}

const void* TAZU_CALL GetPluginExports(int32_t pluginId, size_t* exportsSize)
{
    CPluginManager& manager = PluginManager();
    // A null exportsSize is tolerated: the size is then simply not reported.
    const void* exports = manager.GetExports(pluginId, exportsSize);
    return FuncValue(exports, manager.IsValidId(pluginId) ? Ok : NotFound);
}

int32_t TAZU_CALL BroadcastToPlugins(uint32_t identifier, const char* format, ...)
{
    CFormattedText text;
    va_list args;
    va_start(args, format);
    int32_t code = text.Format(format, args);
    va_end(args);
    if (code == NullPointer || code == OutOfRange)
        return FuncResult(code);
    PluginManager().OnPluginBroadcast(identifier, text.Text());
    return FuncResult(code);
}

uint64_t TAZU_CALL GetTimeMilliseconds(void)
{
    // The server's clock once it exists (tests drive it by hand), the
    // system's before that, while plugins are loaded.
    IClock& clock = g_pServer ? g_pServer->GetClock() : SystemClock();
    return FuncValue<uint64_t>(clock.Microseconds() / 1000u, Ok);
}

int32_t TAZU_CALL LogMessage(const char* format, ...)
{
    CFormattedText text;
    va_list args;
    va_start(args, format);
    int32_t code = text.Format(format, args);
    va_end(args);
    if (code == NullPointer || code == OutOfRange)
        return FuncResult(code);
    OutputText(text.Text());
    return FuncResult(code);
}

int32_t TAZU_CALL GetLastFunctionError(void)
{
    return GetLastFunctionErrorCode();
}

int32_t TAZU_CALL StopServer(void)
{
    RequestStop();
    return FuncResult(Ok);
}

}  // namespace

void FillServerSlots(PluginFuncs& funcs)
{
    funcs.GetServerVersion = GetServerVersion;
    funcs.SetPluginExports = SetPluginExports;
    funcs.GetPluginCount = GetPluginCount;
    funcs.GetPluginInfo = GetPluginInfo;
    funcs.FindPlugin = FindPlugin;
    funcs.GetPluginExports = GetPluginExports;
    funcs.BroadcastToPlugins = BroadcastToPlugins;
    funcs.GetTimeMilliseconds = GetTimeMilliseconds;
    funcs.LogMessage = LogMessage;
    funcs.GetLastFunctionError = GetLastFunctionError;
    funcs.StopServer = StopServer;
}
