#include "net/handler_table.h"

#include "net/chat.h"
#include "net/join.h"
#include "session/download_handlers.h"
#include "shared/message_ids.h"

// Every client-to-server message, in identifier order. 145, 146 and 256 are
// raised by the server itself (connection events and finished downloads).
const MessageHandlerEntry g_aMessageHandlers[] = {
    {MSG_CONNECTION_CLOSED, HandleConnectionClosed},
    {MSG_CONNECTION_OPENED, HandleConnectionOpened},
    {MSG_ONFOOT_SYNC, nullptr},
    {MSG_AIM_SYNC, nullptr},
    {MSG_DRIVER_SYNC, nullptr},
    {MSG_PASSENGER_SYNC, nullptr},
    {MSG_UNOCCUPIED_VEHICLE_SYNC, nullptr},
    {MSG_JOIN_REQUEST, HandleJoinRequest},
    {MSG_QUIT, HandleQuit},
    {MSG_CLIENT_TEXT, HandleClientText},
    {MSG_TYPING_BEGIN, nullptr},
    {MSG_TYPING_END, nullptr},
    {MSG_PLAYER_LIST_REQUEST, nullptr},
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
    {MSG_PLAYER_ACTION_A, nullptr},
    {MSG_PLAYER_ACTION_B, nullptr},
    {MSG_VEHICLE_ENTRY_REQUEST, nullptr},
    {MSG_VEHICLE_ENTRY_DONE, nullptr},
    {MSG_PLAYER_ACTION_C, nullptr},
    {MSG_SHOT_REPORT, nullptr},
    {MSG_PROJECTILE_LAUNCH, nullptr},
    {MSG_PROJECTILE_EXPLODE, nullptr},
    {MSG_WEAPON_REMOVED_REPORT, nullptr},
    {MSG_PICKUP_CLAIM, nullptr},
    {MSG_VEHICLE_WRECKED, nullptr},
    {MSG_VEHICLE_STATUS_BIT_08, nullptr},
    {MSG_VEHICLE_RADIO, nullptr},
    {MSG_OBJECT_SHOT, nullptr},
    {MSG_OBJECT_TOUCHED, nullptr},
    {MSG_KEY_BIND, nullptr},
    {MSG_DOWNLOAD_REQUEST, HandleDownloadRequest},
    {MSG_CLIENT_VALUE, nullptr},
    {MSG_CHECKPOINT_CROSSING, nullptr},
    {MSG_CLIENT_SCRIPT_DATA, HandleClientScriptData},
#if !defined(__i386__)  // the 32-bit build has no handler for it
    {MSG_VEHICLE_STATUS_BIT_10, nullptr},
#endif
    {MSG_DOWNLOAD_FINISHED, HandleDownloadFinished},
};

const size_t g_nMessageHandlerCount = sizeof g_aMessageHandlers / sizeof g_aMessageHandlers[0];

int RegisterMessageHandlers(CNetwork& network)
{
    int registered = 0;
    for (size_t i = 0; i < g_nMessageHandlerCount; ++i) {
        const MessageHandlerEntry& entry = g_aMessageHandlers[i];
        if (entry.pfnHandler && network.RegisterHandler(entry.nId, entry.pfnHandler))
            ++registered;
    }
    return registered;
}
