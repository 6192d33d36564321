// Plugin functions: the plugin registry, the clock, the log and messages to
// clients (slots 1 to 14), and stopping the server (slot 23).
#include <cstdarg>
#include <cstring>

#include "players/text_messages.h"
#include "platform/output.h"
#include "platform/server_config.h"
#include "session/server_access.h"
#include "platform/stop_flag.h"
#include "platform/clock.h"
#include "players/player_pool.h"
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

// The code for a player id that must name a player, or be -1 for every
// player: Ok or NotFound. Before the server exists there is nobody to send
// to: RequestFailed.
int32_t CheckRecipient(int32_t playerId)
{
    if (!g_pServer)
        return RequestFailed;
    if (playerId == -1)
        return Ok;
    const CPlayerPool* pool = g_pServer->GetPlayerPool();
    return pool && pool->Get(playerId) ? Ok : NotFound;
}

// Only 64-bit builds can be asked for more (a parameter, so that 32-bit
// builds do not see an always-true comparison).
bool FitsIn32Bits(uint64_t value)
{
    return value <= 0xFFFFFFFFu;
}

int32_t TAZU_CALL GetServerSettings(ServerSettings* settings)
{
    if (!settings)
        return FuncResult(NullPointer);
    if (!g_pServer)
        return FuncResult(RequestFailed);
    const ServerConfig& config = g_pServer->GetConfig();
    // structSize is the caller's: neither read nor written.
    CopyTextOut(settings->serverName, sizeof settings->serverName, config.szServerName);
    settings->maxPlayers = static_cast<uint32_t>(config.nMaxPlayers);
    settings->port = static_cast<uint32_t>(config.nPort);
    settings->flags = 0;
    return FuncResult(Ok);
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

int32_t TAZU_CALL SendClientData(int32_t playerId, const void* data, size_t length)
{
    if (!data)
        return FuncResult(NullPointer);
    const int32_t code = CheckRecipient(playerId);
    if (code != Ok)
        return FuncResult(code);
    // The message says its length in 32 bits; more could not be told apart
    // from a shorter block.
    if (!FitsIn32Bits(length))
        return FuncResult(OutOfRange);
    SendScriptData(g_pServer->GetSink(), playerId, static_cast<const uint8_t*>(data), static_cast<uint32_t>(length));
    return FuncResult(Ok);
}

// The shared start of the two message slots: the format, then the recipient
// (CheckRecipient), then the text. Ok or InputTooLong when the text is to be
// sent (cut, in the second case); any other code ends the call.
int32_t FormatMessageFor(int32_t playerId, CFormattedText& text, const char* format, va_list args)
{
    // Printf-style slots have no guard in front of them (function_table.h).
    if (PluginEntryPointRunning())
        return RequestFailed;
    if (!format)
        return NullPointer;
    const int32_t recipient = CheckRecipient(playerId);
    if (recipient != Ok)
        return recipient;
    return text.Format(format, args);
}

int32_t TAZU_CALL SendClientMessage(int32_t playerId, uint32_t colour, const char* format, ...)
{
    CFormattedText text;
    va_list args;
    va_start(args, format);
    const int32_t code = FormatMessageFor(playerId, text, format, args);
    va_end(args);
    if (code == Ok || code == InputTooLong)
        SendColouredText(g_pServer->GetSink(), playerId, colour, text.Text());
    return FuncResult(code);
}

int32_t TAZU_CALL SendGameMessage(int32_t playerId, int32_t type, const char* format, ...)
{
    CFormattedText text;
    va_list args;
    va_start(args, format);
    const int32_t code = FormatMessageFor(playerId, text, format, args);
    va_end(args);
    if (code == Ok || code == InputTooLong)
        SendGameText(g_pServer->GetSink(), playerId, static_cast<uint32_t>(type), text.Text());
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
    funcs.GetServerSettings = GetServerSettings;
    funcs.SetPluginExports = SetPluginExports;
    funcs.GetPluginCount = GetPluginCount;
    funcs.GetPluginInfo = GetPluginInfo;
    funcs.FindPlugin = FindPlugin;
    funcs.GetPluginExports = GetPluginExports;
    funcs.BroadcastToPlugins = BroadcastToPlugins;
    funcs.GetTimeMilliseconds = GetTimeMilliseconds;
    funcs.LogMessage = LogMessage;
    funcs.GetLastFunctionError = GetLastFunctionError;
    funcs.SendClientData = SendClientData;
    funcs.SendClientMessage = SendClientMessage;
    funcs.SendGameMessage = SendGameMessage;
    funcs.StopServer = StopServer;
}
