/* A test plugin that places one car next to the default class's spawn spot
 * when the server starts and logs every vehicle event it hears. */
#include "tazu_plugin.h"

static PluginFuncs* g_funcs;

static uint8_t TAZU_CALL OnServerInitialise(void)
{
    int vehicle = g_funcs->CreateVehicle(130, 1, -652.0f, 762.576f, 11.601f, 0.0f, 3, 4);
    g_funcs->LogMessage("vehicle_spawner: vehicle %d", vehicle);
    return 1;
}

static void TAZU_CALL OnPlayerEnterVehicle(int32_t playerId, int32_t vehicleId, int32_t slotIndex)
{
    g_funcs->LogMessage("vehicle_spawner: %d entered %d seat %d", (int)playerId, (int)vehicleId, (int)slotIndex);
}

static void TAZU_CALL OnPlayerExitVehicle(int32_t playerId, int32_t vehicleId)
{
    g_funcs->LogMessage("vehicle_spawner: %d left %d", (int)playerId, (int)vehicleId);
}

TAZU_EXPORT uint32_t TAZU_CALL TazuPluginInit(PluginFuncs* functions, PluginCallbacks* callbacks, PluginInfo* info)
{
    g_funcs = functions;
    info->apiMajorVersion = TAZU_PLUGIN_API_MAJOR;
    info->apiMinorVersion = TAZU_PLUGIN_API_MINOR;
    callbacks->OnServerInitialise = OnServerInitialise;
    callbacks->OnPlayerEnterVehicle = OnPlayerEnterVehicle;
    callbacks->OnPlayerExitVehicle = OnPlayerExitVehicle;
    return 1;
}
