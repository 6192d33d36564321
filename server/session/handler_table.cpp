/*
 * Ties message identifiers to their handlers and stands between the network endpoint and the
 * handler code. Registration gives the endpoint one generated function per table entry; when a
 * message arrives, that function passes its entry to a shared routine, which checks the
 * connection's state, finds the player, builds the context and calls the handler. The entry's
 * needs value decides both how strict the state check is and which player lookup is used. The
 * table and the generated functions are matched by position, so both must come from the same
 * array.
 */
#include "session/handler_table.h"

#include <array>
#include <utility>

#include "session/server_access.h"
#include "net/network.h"
#include "platform/output.h"
#include "players/player_pool.h"
#include "session/admin.h"
#include "session/chat.h"
#include "session/connections.h"
#include "session/download_handlers.h"
#include "session/join.h"
#include "session/lifecycle.h"
#include "session/vehicle_handlers.h"
#include "session/player_sync_handlers.h"
#include "session/spawn_handlers.h"
#include "session/world_reports.h"
#include "shared/message_ids.h"

// Every client-to-server message, in identifier order. 145, 146 and 256 are
// raised by the server itself (connection events and finished downloads).
const MessageHandlerEntry g_aMessageHandlers[] = {
    {MSG_CONNECTION_CLOSED, HandlerNeeds::Nothing, HandleConnectionClosed},
    {MSG_CONNECTION_OPENED, HandlerNeeds::Nothing, HandleConnectionOpened},
    {MSG_ONFOOT_SYNC, HandlerNeeds::LivePlayer, HandleOnFootSync},
    {MSG_AIM_SYNC, HandlerNeeds::LivePlayer, HandleAimSync},
    {MSG_DRIVER_SYNC, HandlerNeeds::LivePlayer, HandleDriverSync},
    {MSG_PASSENGER_SYNC, HandlerNeeds::LivePlayer, HandlePassengerSync},
    {MSG_UNOCCUPIED_VEHICLE_SYNC, HandlerNeeds::LivePlayer, HandleUnoccupiedVehicleSync},
    {MSG_JOIN_REQUEST, HandlerNeeds::Connecting, HandleJoinRequest},
    {MSG_QUIT, HandlerNeeds::Joined, HandleQuit},
    {MSG_CLIENT_TEXT, HandlerNeeds::LivePlayer, HandleClientText},
    {MSG_TYPING_BEGIN, HandlerNeeds::LivePlayer, HandleTypingBegin},
    {MSG_TYPING_END, HandlerNeeds::LivePlayer, HandleTypingEnd},
    {MSG_PLAYER_LIST_REQUEST, HandlerNeeds::LivePlayer, HandlePlayerListRequest},
    {MSG_ADMIN_LOGIN, HandlerNeeds::LivePlayer, HandleAdminLogin},
    {MSG_ADMIN_KICK, HandlerNeeds::LivePlayer, HandleAdminKick},
    {MSG_ADMIN_BAN, HandlerNeeds::LivePlayer, HandleAdminBan},
    {MSG_CHAT, HandlerNeeds::LivePlayer, HandleChat},
    {MSG_PRIVATE_MESSAGE, HandlerNeeds::LivePlayer, HandlePrivateMessage},
    {MSG_COMMAND, HandlerNeeds::LivePlayer, HandleCommand},
    {MSG_CLASS_CYCLE, HandlerNeeds::LivePlayer, HandleClassCycle},
    {MSG_SPAWN_REQUEST, HandlerNeeds::LivePlayer, HandleSpawnRequest},
    {MSG_SPAWN, HandlerNeeds::LivePlayer, HandleSpawn},
    {MSG_DEATH, HandlerNeeds::LivePlayer, HandleDeath},
    {MSG_PLAYER_ACTION_A, HandlerNeeds::LivePlayer, HandleActionA},
    {MSG_PLAYER_ACTION_B, HandlerNeeds::LivePlayer, HandleActionB},
    {MSG_VEHICLE_ENTRY_REQUEST, HandlerNeeds::LivePlayer, HandleVehicleEntryRequest},
    {MSG_VEHICLE_ENTRY_DONE, HandlerNeeds::LivePlayer, HandleVehicleEntryDone},
    {MSG_PLAYER_ACTION_C, HandlerNeeds::LivePlayer, HandleActionC},
    {MSG_SHOT_REPORT, HandlerNeeds::LivePlayer, HandleShotReport},
    {MSG_PROJECTILE_LAUNCH, HandlerNeeds::LivePlayer, HandleProjectileLaunch},
    {MSG_PROJECTILE_EXPLODE, HandlerNeeds::LivePlayer, HandleProjectileExplode},
    {MSG_WEAPON_REMOVED_REPORT, HandlerNeeds::LivePlayer, HandleWeaponRemoved},
    {MSG_PICKUP_CLAIM, HandlerNeeds::LivePlayer, HandlePickupClaim},
    {MSG_VEHICLE_WRECKED, HandlerNeeds::LivePlayer, HandleVehicleWrecked},
    {MSG_VEHICLE_STATUS_BIT_08, HandlerNeeds::LivePlayer, HandleVehicleStatusBit08},
    {MSG_VEHICLE_RADIO, HandlerNeeds::LivePlayer, HandleVehicleRadio},
    {MSG_OBJECT_SHOT, HandlerNeeds::LivePlayer, HandleObjectShot},
    {MSG_OBJECT_TOUCHED, HandlerNeeds::LivePlayer, HandleObjectTouched},
    {MSG_KEY_BIND, HandlerNeeds::LivePlayer, HandleKeyBind},
    {MSG_DOWNLOAD_REQUEST, HandlerNeeds::LivePlayer, HandleDownloadRequest},
    {MSG_CLIENT_VALUE, HandlerNeeds::Nothing, HandleClientValue},
    {MSG_CHECKPOINT_CROSSING, HandlerNeeds::LivePlayer, HandleCheckpointCrossing},
    {MSG_CLIENT_SCRIPT_DATA, HandlerNeeds::LivePlayer, HandleClientScriptData},
#if !defined(__i386__)  // the 32-bit build has no handler for it
    {MSG_VEHICLE_STATUS_BIT_10, HandlerNeeds::LivePlayer, HandleVehicleStatusBit10},
#endif
    {MSG_DOWNLOAD_FINISHED, HandlerNeeds::Nothing, HandleDownloadFinished},
};

// Other files see the table as an array of unknown size, so they need this count to walk it.
const size_t g_nMessageHandlerCount = sizeof g_aMessageHandlers / sizeof g_aMessageHandlers[0];

namespace {

// Sizes the trampoline array from the table itself, so a new entry, or the one that depends on the
// build, gets its trampoline without a number to update.
constexpr size_t HANDLER_ENTRY_COUNT = sizeof g_aMessageHandlers / sizeof g_aMessageHandlers[0];

// False when the slot is in the state its message needs. Otherwise the
// connection goes, silently, after a line giving `wrongState` when it is in
// the other state and `unknown` when the slot holds no connection at all.
bool KickUnlessInState(IServer& server, int slot, uint8_t needed, const char* wrongState, const char* unknown)
{
    // Read once, so the test and the choice of line below judge the same state.
    const uint8_t state = server.GetConnectionState(slot);
    if (state == needed)
        return false;
    Output("Kicking player ID %d, %s", slot, state == CONNECTION_NONE ? unknown : wrongState);
    server.Kick(slot, true);
    return true;
}

// False when the message is to be dropped (and the connection has been
// dealt with).
bool PassesStateCheck(IServer& server, int slot, HandlerNeeds needs)
{
    // Joined and LivePlayer share one check here, because both need a joined connection; they
    // differ only later, in the player lookup and in what Run does when it finds none.
    switch (needs) {
    case HandlerNeeds::Nothing:
        // No state is looked at, so the slot may hold no connection at all. Handlers with this
        // need must check the slot or the player themselves, as HandleConnectionClosed and
        // HandleClientValue do.
        return true;
    case HandlerNeeds::Connecting:
        // A successful join moves the slot to CONNECTION_JOINED, so a second join request on the
        // same connection fails this test and is kicked instead of building another player.
        return !KickUnlessInState(server, slot, CONNECTION_CONNECTED, "tried to send join packet when already joined.",
                                  "no record of such connection ID exists (when processing join packet).");
    case HandlerNeeds::Joined:
    case HandlerNeeds::LivePlayer:
        break;
    }
    return !KickUnlessInState(server, slot, CONNECTION_JOINED, "tried to send a non-join packet when not yet joined.",
                              "no record of such connection ID exists.");
}

// Gives the player a handler will see: Get for Joined also returns one on its way out, GetLive
// does not. For the other needs, or before the pool exists, the result is null.
CPlayer* PlayerFor(IServer& server, int slot, HandlerNeeds needs)
{
    const CPlayerPool* pool = server.GetPlayerPool();
    if (!pool)
        return nullptr;
    switch (needs) {
    case HandlerNeeds::Joined: return pool->Get(slot);
    case HandlerNeeds::LivePlayer: return pool->GetLive(slot);
    default: return nullptr;
    }
}

// The common path of every message. The state check runs first because it may kick the connection,
// and nothing may be looked up or read for a message that is being dropped.
void Run(const MessageHandlerEntry& entry, int slot, int receivedId, const uint8_t* payload, int length)
{
    // Fetched anew for each message and tested, since the global is null while no server exists;
    // the message is then dropped.
    IServer* server = g_pServer;
    if (!server || !PassesStateCheck(*server, slot, entry.eNeeds))
        return;
    CPlayer* player = PlayerFor(*server, slot, entry.eNeeds);
    // Only LivePlayer promises a player, so its handlers dereference context.player untested. A
    // Joined handler can still get null and has to test for it, as HandleQuit does.
    if (entry.eNeeds == HandlerNeeds::LivePlayer && !player)
        return;
    // The reader and the context live on this stack frame and the context refers to the reader, so
    // a handler must not keep either after it returns.
    BitReader in = PayloadReader(payload, length);
    HandlerContext context{*server, slot, receivedId, server->GetTime(), player, in};
    entry.pfnHandler(context);
}

// The endpoint calls plain functions, so each entry gets its own.
template <size_t I>
void Trampoline(int playerId, int receivedId, const uint8_t* payload, int length)
{
    // The index is part of the function's type, which is how the entry is known: the arguments
    // from the endpoint carry no table position.
    Run(g_aMessageHandlers[I], playerId, receivedId, payload, length);
}

// Expands the index list into one function address per index: for a table of three entries the
// list is 0, 1, 2 and the result is Trampoline<0>, Trampoline<1>, Trampoline<2>, in table order.
template <size_t... I>
constexpr std::array<MessageHandler, sizeof...(I)> MakeTrampolines(std::index_sequence<I...>)
{
    return {{&Trampoline<I>...}};
}

// Built at compile time, so it is ready before any code can register handlers.
constexpr std::array<MessageHandler, HANDLER_ENTRY_COUNT> kTrampolines =
    MakeTrampolines(std::make_index_sequence<HANDLER_ENTRY_COUNT>());

}  // namespace

int RegisterMessageHandlers(CNetwork& network)
{
    int registered = 0;
    for (size_t i = 0; i < g_nMessageHandlerCount; ++i) {
        const MessageHandlerEntry& entry = g_aMessageHandlers[i];
        // The same i must index both arrays, or an identifier would run another entry's handler.
        // An entry without a handler is skipped, and one the network does not accept is left out
        // of the count.
        if (entry.pfnHandler && network.RegisterHandler(entry.nId, kTrampolines[i]))
            ++registered;
    }
    return registered;
}
