#pragma once
// PlayerWorld: a player pool with everything its players need, recorded by
// a sink, and no server object. For unit tests of players and of what acts
// on them (streaming among others).
#include <cstdint>
#include <memory>
#include <vector>

#include "content/weapon_data.h"
#include "core/config.h"
#include "players/player_pool.h"
#include "support/output_capture.h"
#include "support/recording_sink.h"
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

struct PlayerWorld {
    ServerConfig config;
    CRecordingSink sink;
    CFakePlayerHost host;
    CWorldSettings world{config, sink, host};
    CWeaponData weaponData{sink};
    OutputCapture output;
    std::unique_ptr<CPlayerPool> pool =
        std::make_unique<CPlayerPool>(PlayerServices{sink, world, weaponData, host});
};
