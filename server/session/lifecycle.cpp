/*
 * Moves a connection slot through its life outside the join: opening marks it connected and starts
 * the time limit for identifying itself, closing removes any player and resets the slot, and a
 * quit message removes the player before dropping the connection.
 */
#include "session/lifecycle.h"

#include "MessageIdentifiers.h"
#include "session/server_access.h"
#include "net/connection_guard.h"
#include "net/network.h"
#include "platform/output.h"
#include "players/player_pool.h"
#include "session/connections.h"
#include "shared/join.h"

void HandleConnectionClosed(HandlerContext& context)
{
    const int slot = context.slot;
    if (!CConnectionTable::IsValidSlot(slot))
        return;
    if (CPlayerPool* pool = context.server.GetPlayerPool()) {
        // A closed connection may never have joined, or its player may already be gone after a
        // quit, so the pool is asked first.
        if (pool->Get(slot))
            pool->Delete(slot, context.receivedId == ID_DISCONNECTION_NOTIFICATION ? DISCONNECT_QUIT : DISCONNECT_TIMEOUT);
    }
    context.server.GetConnections().Reset(slot);
}

void HandleConnectionOpened(HandlerContext& context)
{
    const int slot = context.slot;
    if (!CConnectionTable::IsValidSlot(slot))
        return;
    IServer& server = context.server;
    CConnectionTable& connections = server.GetConnections();
    connections.SetState(slot, CONNECTION_CONNECTED);
    connections.SetDeadline(slot, context.now + IDENTIFICATION_DEADLINE_MS);
    // Its handshake is done: it no longer counts against its address's budget.
    if (CConnectionGuard* guard = server.GetConnectionGuard(); guard && server.GetNetwork())
        guard->OnConnectionOpened(*server.GetNetwork(), slot);
}

void HandleQuit(HandlerContext& context)
{
    const uint8_t reason = context.in.ReadU8();
    if (CPlayer* player = context.player) {
        // Logged before Delete, because the name is read from the player being deleted.
        Output("Disconnecting player '%s' at ID %d, sent quit packet with reason %d.", player->m_szName, context.slot,
               reason);
        context.server.GetPlayerPool()->Delete(context.slot, reason);
    }
    context.server.Kick(context.slot, false);
}
