// CServer's connection operations: the state of a connection slot, kick and
// ban (which every subsystem uses), and the sweep of connections that never
// sent their join request.
#include "core/server.h"

#include "net/network.h"
#include "platform/output.h"
#include "players/player_pool.h"
#include "session/connections.h"
#include "shared/join.h"

uint8_t CServer::GetConnectionState(int slot) const
{
    return m_pConnections->GetState(slot);
}

void CServer::SetConnectionState(int slot, uint8_t state)
{
    m_pConnections->SetState(slot, state);
}

void CServer::Kick(int slot, bool silent)
{
    if (m_pPlayerPool) {
        CPlayer* player = m_pPlayerPool->Get(slot);
        if (player && !player->IsPendingDelete()) {
            if (!silent)
                player->NotifyRemoval(false);
            m_pPlayerPool->Delete(slot, DISCONNECT_KICKED);
        }
    }
    if (m_pNetwork && slot >= 0)
        m_pNetwork->CloseConnection(slot, silent);
    m_pConnections->Reset(slot);
}

void CServer::Ban(int slot)
{
    if (m_pPlayerPool) {
        CPlayer* player = m_pPlayerPool->Get(slot);
        if (player && !player->IsPendingDelete()) {
            char address[20];
            player->GetIP(address, sizeof address);
            AddBan(address);
            player->NotifyRemoval(true);
            m_pPlayerPool->Delete(slot, DISCONNECT_KICKED);
        }
    }
    if (m_pNetwork && slot >= 0)
        m_pNetwork->CloseConnection(slot, false);
    m_pConnections->Reset(slot);
}

void CServer::SweepUnidentifiedConnections()
{
    for (int slot = 0; slot < CONNECTION_SLOT_COUNT; ++slot) {
        if (m_pConnections->GetState(slot) != CONNECTION_CONNECTED)
            continue;
        // Past the deadline, compared on the difference so that it holds
        // across the wrap of the millisecond count.
        if (static_cast<int32_t>(m_uTime - m_pConnections->GetDeadline(slot)) <= 0)
            continue;
        Output("Disconnecting client at ID %d - hasn't told us who he is.", slot);
        Kick(slot, true);
    }
}
