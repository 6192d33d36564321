#pragma once
// CFakePlayerHost: the server's side of the host interfaces (IWorldHost,
// IPlayerHost) for unit tests that build world settings or a player pool
// without a server object. It records what it is asked to do.
#include <string>
#include <vector>

#include "players/player_pool.h"
#include "world/world_settings.h"

class CFakePlayerHost final : public IWorldHost, public IPlayerHost {
public:
    void SetPassword(const char* text) override { password = text ? text : ""; }
    void SetMaxIncoming(int maxPlayers) override { maxIncoming = maxPlayers; }
    void OnPublicSettingsChanged() override { ++publicChanges; }
    void OnPlayerListChanged() override { ++listChanges; }
    void KickRequested(int slot) override { kicked.push_back(slot); }
    // Every player is at 127.0.0.1.
    uint32_t GetPlayerAddress(int) override { return 0x0100007Fu; }

    std::string password = "(unset)";
    int maxIncoming = -1;
    int publicChanges = 0;
    int listChanges = 0;
    std::vector<int> kicked;
};
