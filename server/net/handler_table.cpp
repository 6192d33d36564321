/*
 * Ties message identifiers to the functions that handle them and hands the pairs to the network
 * endpoint. The table is plain constant data, so wiring up a message means editing its row, and
 * RegisterMessageHandlers walks the rows in order. A row with nullptr lists an identifier for
 * which nothing is registered here.
 */
#include "net/handler_table.h"

#include "net/chat.h"
#include "net/join.h"
#include "session/player_sync_handlers.h"
#include "shared/message_ids.h"

// Every client-to-server message, in identifier order. 145, 146 and 256 are
// raised by the server itself (connection events and finished downloads).
const MessageHandlerEntry g_aMessageHandlers[] = {
    {MSG_CONNECTION_CLOSED, HandleConnectionClosed},
    {MSG_CONNECTION_OPENED, HandleConnectionOpened},
    {MSG_ONFOOT_SYNC, HandleOnFootSync},
    {MSG_AIM_SYNC, HandleAimSync},
    {MSG_DRIVER_SYNC, HandleDriverSync},
    {MSG_PASSENGER_SYNC, HandlePassengerSync},
    {MSG_UNOCCUPIED_VEHICLE_SYNC, nullptr},
    {MSG_JOIN_REQUEST, HandleJoinRequest},
    {MSG_QUIT, HandleQuit},
    {MSG_CLIENT_TEXT, HandleClientText},
    {MSG_TYPING_BEGIN, HandleTypingBegin},
    {MSG_TYPING_END, HandleTypingEnd},
    {MSG_PLAYER_LIST_REQUEST, HandlePlayerListRequest},
    {MSG_ADMIN_LOGIN, HandleAdminLogin},
    {MSG_ADMIN_KICK, HandleAdminKick},
    {MSG_ADMIN_BAN, HandleAdminBan},
    {MSG_CHAT, HandleChat},
    {MSG_PRIVATE_MESSAGE, HandlePrivateMessage},
    {MSG_COMMAND, HandleCommand},
    {MSG_CLASS_CYCLE, nullptr},
    {MSG_SPAWN_REQUEST, nullptr},
    {MSG_SPAWN, nullptr},
    {MSG_DEATH, nullptr},
    {MSG_PLAYER_ACTION_A, HandleActionA},
    {MSG_PLAYER_ACTION_B, HandleActionB},
    {MSG_VEHICLE_ENTRY_REQUEST, nullptr},
    {MSG_VEHICLE_ENTRY_DONE, nullptr},
    {MSG_PLAYER_ACTION_C, HandleActionC},
    {MSG_SHOT_REPORT, HandleShotReport},
    {MSG_PROJECTILE_LAUNCH, HandleProjectileLaunch},
    {MSG_PROJECTILE_EXPLODE, HandleProjectileExplode},
    {MSG_WEAPON_REMOVED_REPORT, HandleWeaponRemoved},
    {MSG_PICKUP_CLAIM, nullptr},
    {MSG_VEHICLE_WRECKED, nullptr},
    {MSG_VEHICLE_STATUS_BIT_08, nullptr},
    {MSG_VEHICLE_RADIO, nullptr},
    {MSG_OBJECT_SHOT, nullptr},
    {MSG_OBJECT_TOUCHED, nullptr},
    {MSG_KEY_BIND, nullptr},
    {MSG_DOWNLOAD_REQUEST, nullptr},
    {MSG_CLIENT_VALUE, HandleClientValue},
    {MSG_CHECKPOINT_CROSSING, nullptr},
    {MSG_CLIENT_SCRIPT_DATA, HandleClientScriptData},
#if !defined(__i386__)  // the 32-bit build has no handler for it
    {MSG_VEHICLE_STATUS_BIT_10, nullptr},
#endif
    {MSG_DOWNLOAD_FINISHED, nullptr},
};

// Taken from the array itself, so it follows added rows and the row left out of 32-bit builds. It
// counts rows with nullptr too.
const size_t g_nMessageHandlerCount = sizeof g_aMessageHandlers / sizeof g_aMessageHandlers[0];

// Returns how many handlers the network accepted, which is below g_nMessageHandlerCount whenever
// rows hold nullptr; comparing the two does not tell whether a registration failed.
int RegisterMessageHandlers(CNetwork& network)
{
    int registered = 0;
    for (size_t i = 0; i < g_nMessageHandlerCount; ++i) {
        const MessageHandlerEntry& entry = g_aMessageHandlers[i];
        // The null test comes first, so RegisterHandler is not called for an empty row. A
        // registration that returns false is left out of the count and the loop goes on with the
        // next row.
        if (entry.pfnHandler && network.RegisterHandler(entry.nId, entry.pfnHandler))
            ++registered;
    }
    return registered;
}
