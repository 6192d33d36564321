#pragma once
// CountingPlayers: a player pool and a streamer over a sink that only counts
// bytes, without a server object, for measurements of streaming and the
// world kinds built on it.
#include <memory>

#include "content/weapon_data.h"
#include "platform/server_config.h"
#include "players/player_pool.h"
#include "streaming/streamer.h"
#include "support/counting_sink.h"
#include "support/fake_host.h"
#include "world/world_settings.h"

struct CountingPlayers {
    CountingPlayers() { players->SetStreaming(streamer.get()); }
    // The players go before the streamer they are removed from.
    ~CountingPlayers() { players.reset(); }
    CountingPlayers(const CountingPlayers&) = delete;
    CountingPlayers& operator=(const CountingPlayers&) = delete;

    ServerConfig config;
    CCountingSink sink;
    CFakePlayerHost host;
    CWorldSettings settings{config, sink, host};
    CWeaponData weaponData{sink};
    std::unique_ptr<CPlayerPool> players =
        std::make_unique<CPlayerPool>(PlayerServices{sink, settings, weaponData, host});
    std::unique_ptr<CStreamer> streamer = std::make_unique<CStreamer>(1000, 1000, *players, sink);
};
