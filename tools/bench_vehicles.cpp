// One vehicle-pool tick and one proximity pass with 1000 vehicles and 100
// spawned players spread over the map, on the real pools, grid and streamer
// (messages go to a sink that drops them).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "content/weapon_data.h"
#include "entities/sector_grid.h"
#include "net/message_sink.h"
#include "platform/server_config.h"
#include "players/player_pool.h"
#include "plugins/plugin_manager.h"
#include "streaming/streamer.h"
#include "support/discarding_services.h"
#include "world/vehicle.h"
#include "world/vehicle_server_host.h"
#include "world/vehicle_stream.h"
#include "world/world_settings.h"

namespace {

// A city of 1000 vehicles and 100 players on a deterministic spread.
struct City {
    ServerConfig config;
    CDiscardingServices services;
    CWorldSettings world{config, services, services};
    CWeaponData weaponData{services};
    std::unique_ptr<CPlayerPool> players =
        std::make_unique<CPlayerPool>(PlayerServices{services, world, weaponData, services});
    CVehicleServerHost host{services, world};
    std::unique_ptr<CVehiclePool> vehicles = std::make_unique<CVehiclePool>(host);
    std::unique_ptr<CStreamer> streamer = std::make_unique<CStreamer>(0, 0, *players, services);
    CVehicleStreamedKind kind{*vehicles};
    uint32_t now = 1000;

    City()
    {
        PluginManager().Reset();
        host.SetPlayers(players.get());
        host.SetStreamer(streamer.get());
        host.SetVehicles(vehicles.get());
        host.SetTime(now);
        players->SetStreaming(streamer.get());
        streamer->RegisterKind(EntityKind::Vehicle, kind);
        uint32_t seed = 12345;
        auto next = [&](float range) {
            seed = seed * 1103515245u + 12345u;
            return static_cast<float>((seed >> 8) % 10000) / 10000.0f * range;
        };
        for (int slot = 0; slot < 100; ++slot) {
            const std::string name = "Player" + std::to_string(slot);
            players->Add(slot, name.c_str(), "u", "u", now);
            CPlayer* player = players->Get(slot);
            player->m_bSpawned = true;
            SetEntityPosition(*player, Vector3(-2000.0f + next(3400.0f), -1800.0f + next(3600.0f), 10.0f));
        }
        for (int i = 0; i < 1000; ++i)
            vehicles->Create(130 + i % 35, 1, Vector3(-2000.0f + next(3400.0f), -1800.0f + next(3600.0f), 10.0f),
                             next(6.28f), 1, 1);
        for (int slot = 0; slot < 100; ++slot)
            streamer->UpdatePlayer(*players->Get(slot));
    }
    // The server's shutdown order: vehicles, players, then the pools.
    ~City()
    {
        vehicles->DestroyAll();
        players.reset();
        vehicles.reset();
        streamer.reset();
        PluginManager().Reset();
    }
};

void BM_VehiclePoolTick(benchmark::State& state)
{
    City city;
    for (auto _ : state) {
        city.now += 5;
        city.host.SetTime(city.now);
        city.vehicles->Tick();
    }
}
BENCHMARK(BM_VehiclePoolTick);

// A whole proximity cycle: every vehicle's nearest-player search and
// hand-over rule, as 1000 passes of the streamer do it one vehicle a pass.
void BM_ProximityCycle(benchmark::State& state)
{
    City city;
    for (auto _ : state) {
        for (int pass = 0; pass < 1000; ++pass) {
            city.now += 5;
            city.streamer->TickProximity(city.now);
        }
    }
}
BENCHMARK(BM_ProximityCycle);

// One proximity pass (one vehicle).
void BM_ProximityPass(benchmark::State& state)
{
    City city;
    for (auto _ : state) {
        city.now += 5;
        city.streamer->TickProximity(city.now);
    }
}
BENCHMARK(BM_ProximityPass);

}  // namespace

BENCHMARK_MAIN();
