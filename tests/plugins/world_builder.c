/* A test plugin that builds one entity of each world kind at the default
 * class's spawn spot when the server starts (a pickup, a checkpoint, an
 * object, a coordinate blip, a key bind and a radio stream), moves the
 * object once the pickup is taken, and logs every world event it hears. */
#include "tazu_plugin.h"

static PluginFuncs* g_funcs;
static int g_nObject = -1;

/* The default class's spawn spot. */
#define SPOT_X (-657.786f)
#define SPOT_Y (762.576f)
#define SPOT_Z (11.601f)

static uint8_t TAZU_CALL OnServerInitialise(void)
{
    int pickup = g_funcs->CreatePickup(1239, 1, 5, SPOT_X + 3.0f, SPOT_Y, SPOT_Z, 255, 0);
    int checkpoint = g_funcs->CreateCheckpoint(-1, 1, 0, SPOT_X, SPOT_Y, SPOT_Z, 255, 0, 0, 200, 4.0f);
    g_nObject = g_funcs->CreateObject(1337, 1, SPOT_X + 20.0f, SPOT_Y, SPOT_Z, 255);
    int blip = g_funcs->CreateCoordBlip(-1, 0, SPOT_X, SPOT_Y, SPOT_Z, 1, 0xFF0000FFu, 5);
    g_funcs->SetKeyBind(0, 1, 71, 0, 0);
    g_funcs->AddRadioStream(11, "Test radio", "http://127.0.0.1/stream", 0);
    g_funcs->LogMessage("world_builder: pickup %d checkpoint %d object %d blip %d", pickup, checkpoint, g_nObject,
                        blip);
    return 1;
}

static void TAZU_CALL OnPickupPicked(int32_t pickupId, int32_t playerId)
{
    g_funcs->LogMessage("world_builder: pickup %d taken by %d", (int)pickupId, (int)playerId);
    g_funcs->MoveObjectTo(g_nObject, SPOT_X + 20.0f, SPOT_Y, SPOT_Z + 10.0f, 3000);
}

static void TAZU_CALL OnCheckpointEntered(int32_t checkpointId, int32_t playerId)
{
    g_funcs->LogMessage("world_builder: checkpoint %d entered by %d", (int)checkpointId, (int)playerId);
}

static void TAZU_CALL OnPlayerKeyBindDown(int32_t playerId, int32_t bindId)
{
    g_funcs->LogMessage("world_builder: bind %d pressed by %d", (int)bindId, (int)playerId);
}

TAZU_EXPORT uint32_t TAZU_CALL TazuPluginInit(PluginFuncs* functions, PluginCallbacks* callbacks, PluginInfo* info)
{
    g_funcs = functions;
    callbacks->OnServerInitialise = OnServerInitialise;
    callbacks->OnPickupPicked = OnPickupPicked;
    callbacks->OnCheckpointEntered = OnCheckpointEntered;
    callbacks->OnPlayerKeyBindDown = OnPlayerKeyBindDown;
    info->apiMajorVersion = TAZU_PLUGIN_API_MAJOR;
    info->apiMinorVersion = TAZU_PLUGIN_API_MINOR;
    return 1;
}
