#pragma once
// CFakePlayerHost: what players and world settings need of a server, for
// tests and measurements that build a player pool without one.
#include <cstdint>
#include <vector>

#include "players/player_pool.h"
#include "world/world_settings.h"

class CFakePlayerHost final : public IWorldHost, public IPlayerHost {
public:
    void SetPassword(const char*) override {}
    void SetMaxIncoming(int) override {}
    void OnPlayerListChanged() override { ++listChanges; }
    void KickRequested(int slot) override { kicked.push_back(slot); }
    uint32_t GetPlayerAddress(int) override { return 0x0100007Fu; }

    int listChanges = 0;
    std::vector<int> kicked;
};
