#pragma once
// CServerHost: the server's side of the host interfaces that the rooms below
// it call back through (world settings, players), so that none of them needs
// the server object.
#include <cstdint>

#include "players/player_pool.h"
#include "world/world_settings.h"

class CServer;

class CServerHost final : public IWorldHost, public IPlayerHost {
public:
    explicit CServerHost(CServer& server) : m_server(server) {}

    // IWorldHost
    void SetPassword(const char* password) override;
    void SetMaxIncoming(int maxPlayers) override;
    void OnPublicSettingsChanged() override;

    // IPlayerHost
    void OnPlayerListChanged() override;
    void KickRequested(int slot) override;
    uint32_t GetPlayerAddress(int slot) override;
    size_t WriteStoreFileList(BitWriter& out) override;

private:
    CServer& m_server;
};
