#pragma once
// PlayerWorld: a player pool with everything its players need, recorded by
// a sink, and no server object. For unit tests of players and of what acts
// on them (streaming among others).
#include <memory>

#include "content/weapon_data.h"
#include "core/config.h"
#include "players/player_pool.h"
#include "support/fake_host.h"
#include "support/output_capture.h"
#include "support/recording_sink.h"
#include "world/world_settings.h"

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
