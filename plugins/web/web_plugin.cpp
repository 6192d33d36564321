// tazu-web: the web admin, live map and metrics (web_admin.h), a plugin that
// uses nothing but the plugin function table.
#include <memory>

#include "web_admin.h"

namespace {

// Set by TazuPluginInit, before any callback can use it.
PluginFuncs* g_pFuncs = nullptr;
// Empty until OnServerInitialise has run, which is why the other callbacks test it before use.
std::unique_ptr<tazu_web::WebAdmin> g_pAdmin;

uint8_t TAZU_CALL OnServerInitialise(void)
{
    g_pAdmin = std::make_unique<tazu_web::WebAdmin>(g_pFuncs);
    // A web admin that cannot listen is reported in the log; the game goes on.
    g_pAdmin->Start();
    return 1;
}

void TAZU_CALL OnServerShutdown(void)
{
    if (g_pAdmin)
        g_pAdmin->Stop();
}

void TAZU_CALL OnServerFrame(float elapsedSeconds)
{
    if (g_pAdmin)
        g_pAdmin->Frame(elapsedSeconds);
}

void TAZU_CALL OnPluginBroadcast(uint32_t identifier, const char* text)
{
    if (g_pAdmin && identifier == TAZU_NET_STATS_BROADCAST)
        g_pAdmin->OnNetStats(text);
}

// The time stored here is the start from which the snapshot counts the player's connected_s.
void TAZU_CALL OnPlayerConnect(int32_t playerId)
{
    if (g_pAdmin)
        g_pAdmin->WorldState().OnConnect(playerId, g_pFuncs->GetTimeMilliseconds());
}

void TAZU_CALL OnPlayerDisconnect(int32_t playerId, int32_t)
{
    if (g_pAdmin)
        g_pAdmin->WorldState().OnDisconnect(playerId);
}

void TAZU_CALL OnPlayerSpawn(int32_t playerId)
{
    if (g_pAdmin)
        g_pAdmin->WorldState().OnSpawn(playerId);
}

// Only who died matters here: the mark lets the snapshot tell a dead player from one still
// selecting.
void TAZU_CALL OnPlayerDeath(int32_t playerId, int32_t, int32_t, int32_t)
{
    if (g_pAdmin)
        g_pAdmin->WorldState().OnDeath(playerId);
}

void TAZU_CALL OnPlayerUpdate(int32_t, int32_t)
{
    if (g_pAdmin)
        g_pAdmin->OnSync();
}

// Only updates of type 0 are counted; the others leave the number alone.
void TAZU_CALL OnVehicleUpdate(int32_t, int32_t updateType)
{
    if (g_pAdmin && updateType == 0)
        g_pAdmin->Numbers().CountMessage("vehicle_sync");
}

// Returns 1 whatever the text was and whether or not the web admin exists, so the plugin only
// observes chat. Commands below are treated alike.
uint8_t TAZU_CALL OnPlayerChat(int32_t playerId, const char* message)
{
    if (g_pAdmin)
        g_pAdmin->OnChat(playerId, message);
    return 1;
}

uint8_t TAZU_CALL OnPlayerCommand(int32_t, const char*)
{
    if (g_pAdmin)
        g_pAdmin->Numbers().CountMessage("command");
    return 1;
}

// The kind is passed on unfiltered, because World::OnEntity ignores those it does not track.
void TAZU_CALL OnEntityCreatedOrDeleted(int32_t kind, int32_t id, uint8_t isDeleted)
{
    if (g_pAdmin)
        g_pAdmin->WorldState().OnEntity(kind, id, isDeleted != 0);
}

// The two arrays run in parallel, so a null description skips its time as well. The limit of 32
// equals the number of categories AddLoopTime will hold.
void TAZU_CALL OnPerformanceReport(size_t count, const char** descriptions, const uint64_t* microseconds)
{
    if (!g_pAdmin || !descriptions || !microseconds)
        return;
    for (size_t i = 0; i < count && i < 32; ++i)
        if (descriptions[i])
            g_pAdmin->Numbers().AddLoopTime(descriptions[i], microseconds[i]);
}

}  // namespace

// Only fills in the version and the callback table; the web admin itself is created later, in
// OnServerInitialise. The function table is kept by pointer, so it has to outlive every callback.
TAZU_EXPORT uint32_t TAZU_CALL TazuPluginInit(PluginFuncs* functions, PluginCallbacks* callbacks, PluginInfo* info)
{
    info->apiMajorVersion = TAZU_PLUGIN_API_MAJOR;
    info->apiMinorVersion = TAZU_PLUGIN_API_MINOR;
    g_pFuncs = functions;
    callbacks->OnServerInitialise = OnServerInitialise;
    callbacks->OnServerShutdown = OnServerShutdown;
    callbacks->OnServerFrame = OnServerFrame;
    callbacks->OnPluginBroadcast = OnPluginBroadcast;
    callbacks->OnPlayerConnect = OnPlayerConnect;
    callbacks->OnPlayerDisconnect = OnPlayerDisconnect;
    callbacks->OnPlayerSpawn = OnPlayerSpawn;
    callbacks->OnPlayerDeath = OnPlayerDeath;
    callbacks->OnPlayerUpdate = OnPlayerUpdate;
    callbacks->OnVehicleUpdate = OnVehicleUpdate;
    callbacks->OnPlayerChat = OnPlayerChat;
    callbacks->OnPlayerCommand = OnPlayerCommand;
    callbacks->OnEntityCreatedOrDeleted = OnEntityCreatedOrDeleted;
    callbacks->OnPerformanceReport = OnPerformanceReport;
    return 1;
}
