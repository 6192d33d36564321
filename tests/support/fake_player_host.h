#pragma once
// What the server is to the world settings and the players, for unit tests
// that build a player pool without a server object: it counts player-list
// changes and records requested kicks; every client is at 127.0.0.1.
#include <vector>

#include "players/player_pool.h"
#include "world/world_settings.h"

class FakePlayerHost final : public IWorldHost, public IPlayerHost {
public:
    void SetPassword(const char*) override {}
    void SetMaxIncoming(int) override {}
    void OnPlayerListChanged() override { ++listChanges; }
    void KickRequested(int slot) override { kicked.push_back(slot); }
    uint32_t GetPlayerAddress(int) override { return 0x0100007Fu; }

    int listChanges = 0;
    std::vector<int> kicked;
};
