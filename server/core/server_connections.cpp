// CServer's connection operations: the state of a connection slot, kick and
// ban (which every subsystem uses), the sweep of connections that never sent
// their join request, and the other operations of IServerOperations.
#include "core/server.h"

#include "net/network.h"
#include "platform/output.h"
#include "players/player_pool.h"
#include "players/text_messages.h"
#include "platform/stop_flag.h"
#include "world/world_settings.h"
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
    CPlayer* player = m_pPlayerPool ? m_pPlayerPool->GetLive(slot) : nullptr;
    if (player) {
        char address[20];
        player->GetIP(address, sizeof address);
        m_banList.AddBan(address);
        RemoveAsBanned(slot);
        RemovePlayersOnBannedAddresses();
        return;
    }
    if (m_pNetwork && slot >= 0)
        m_pNetwork->CloseConnection(slot, false);
    m_pConnections->Reset(slot);
}

// The client is told it is banned (179 with 1), the player leaves as kicked
// and the connection closes.
void CServer::RemoveAsBanned(int slot)
{
    if (CPlayer* player = m_pPlayerPool->GetLive(slot)) {
        player->NotifyRemoval(true);
        m_pPlayerPool->Delete(slot, DISCONNECT_KICKED);
    }
    if (m_pNetwork)
        m_pNetwork->CloseConnection(slot, false);
    m_pConnections->Reset(slot);
}

// A ban covers an address: the networking library would ignore every other
// player on it from now on, who would then time out some seconds later. They
// go at once instead, and are told why.
void CServer::RemovePlayersOnBannedAddresses()
{
    if (!m_pPlayerPool || !m_pNetwork)
        return;
    for (int slot = 0; slot < MAX_PLAYERS; ++slot) {
        CPlayer* player = m_pPlayerPool->GetLive(slot);
        if (!player)
            continue;
        char address[20];
        player->GetIP(address, sizeof address);
        if (m_pNetwork->IsBanned(address))
            RemoveAsBanned(slot);
    }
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

// The console's messages to everyone are white.
constexpr uint32_t SAY_COLOUR = 0xFFFFFFFFu;

void CServer::Say(const char* text)
{
    if (text)
        SendColouredText(m_sink, -1, SAY_COLOUR, text);
}

bool CServer::SetServerName(const char* name)
{
    return m_pWorld->SetServerName(name ? name : "");
}

bool CServer::SetGameMode(const char* mode)
{
    return m_pWorld->SetGameMode(mode ? mode : "");
}

bool CServer::SetServerPassword(const char* password)
{
    return m_pWorld->SetServerPassword(password ? password : "");
}

void CServer::SetMaxPlayers(int maxPlayers)
{
    m_pWorld->SetMaxPlayers(maxPlayers);
}

void CServer::SetWeather(uint8_t weather)
{
    m_pWorld->SetWeather(weather, m_uTime);
}

void CServer::SetTimeOfDay(uint8_t hour, uint8_t minute)
{
    m_pWorld->SetHour(hour, m_uTime);
    m_pWorld->SetMinute(minute, m_uTime);
}

void CServer::Stop()
{
    RequestStop();
}
