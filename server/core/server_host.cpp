/*
 * Passes callbacks from the world settings and the players on to the endpoint, the query state and
 * the server's kick. The endpoint is fetched anew on each call and may be null: a setting is then
 * dropped, and an address reads as 0.
 */
#include "core/server_host.h"

#include "content/downloads.h"
#include "core/server.h"
#include "net/network.h"

void CServerHost::SetPassword(const char* password)
{
    if (CNetwork* network = m_server.GetNetwork())
        network->SetPassword(password);
}

void CServerHost::SetMaxIncoming(int maxPlayers)
{
    if (CNetwork* network = m_server.GetNetwork())
        network->SetMaxIncoming(maxPlayers);
}

void CServerHost::OnPublicSettingsChanged()
{
    m_server.PublishQueryState();
}

void CServerHost::OnPlayerListChanged()
{
    m_server.PublishQueryState();
}

void CServerHost::KickRequested(int slot)
{
    m_server.Kick(slot, false);
}

uint32_t CServerHost::GetPlayerAddress(int slot)
{
    CNetwork* network = m_server.GetNetwork();
    return network ? network->GetPlayerAddress(slot) : 0;
}

size_t CServerHost::WriteStoreFileList(BitWriter& out)
{
    if (const CServerFileList* store = m_server.GetStoreList())
        return ::WriteStoreFileList(out, *store);
    // Without a store list, which is the case before construction step 10, the interface's own
    // version writes the reply.
    return IPlayerHost::WriteStoreFileList(out);
}
