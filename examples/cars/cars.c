/*
 * cars: one car for every player, placed next to the player when it first
 * spawns and removed when it leaves. The player is told the car's id in a
 * client message, "cars: vehicle N", so a headless client (tazu-bots
 * --mode drive) knows which car to get into.
 *
 *     plugins cars
 */
#include "tazu_plugin.h"

#define MAX_PLAYERS 1000
#define CAR_MODEL 130
#define MESSAGE_COLOUR 0xE0E0E0FFu

static PluginFuncs* g_funcs;
static int32_t g_cars[MAX_PLAYERS]; /* vehicle ids start at 1; 0 = none */

static void TAZU_CALL OnPlayerSpawn(int32_t playerId)
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
    if (playerId < 0 || playerId >= MAX_PLAYERS || g_funcs->GetPlayerPosition(playerId, &x, &y, &z) != Ok)
        return;
    if (g_cars[playerId] == 0) {
        /* Rows of ten, four metres apart, beside the spawn spot. */
        const float dx = 3.0f + 4.0f * (float)(playerId % 10);
        const float dy = 6.0f * (float)(playerId / 10 % 10);
        const int32_t vehicle = g_funcs->CreateVehicle(CAR_MODEL, g_funcs->GetPlayerWorld(playerId), x + dx, y + dy, z,
                                                       0.0f, 3, 4);
        if (vehicle <= 0)
            return;
        g_cars[playerId] = vehicle;
    }
    g_funcs->SendClientMessage(playerId, MESSAGE_COLOUR, "cars: vehicle %d", (int)g_cars[playerId]);
}

static void TAZU_CALL OnPlayerDisconnect(int32_t playerId, int32_t reason)
{
    (void)reason;
    if (playerId < 0 || playerId >= MAX_PLAYERS || g_cars[playerId] == 0)
        return;
    g_funcs->DeleteVehicle(g_cars[playerId]);
    g_cars[playerId] = 0;
}

TAZU_EXPORT uint32_t TAZU_CALL TazuPluginInit(PluginFuncs* functions, PluginCallbacks* callbacks, PluginInfo* info)
{
    g_funcs = functions;
    info->apiMajorVersion = TAZU_PLUGIN_API_MAJOR;
    info->apiMinorVersion = TAZU_PLUGIN_API_MINOR;
    callbacks->OnPlayerSpawn = OnPlayerSpawn;
    callbacks->OnPlayerDisconnect = OnPlayerDisconnect;
    return 1;
}
