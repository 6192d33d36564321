// Measurements of the world entities (built with -DTAZU_BENCHMARKS=ON):
// reading the current position of 3000 moving objects (each worked out on
// demand from its start, target and times), and the stream-in of a player
// who arrives where 500 objects, 500 pickups and 500 checkpoints stand
// (every stream-in message written and handed to a sink that counts bytes).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>

#include "players/player_pool.h"
#include "streaming/streamer.h"
#include "support/counting_players.h"
#include "world/checkpoint.h"
#include "world/object.h"
#include "world/pickup.h"

namespace {

struct World : CountingPlayers {
    World()
    {
        pickups->AttachStreamer(streamer.get());
        objects->AttachStreamer(streamer.get());
        checkpoints->AttachStreamer(streamer.get());
    }
    ~World()
    {
        pickups.reset();
        objects.reset();
        checkpoints.reset();
        players.reset();
    }

    uint32_t now = 1000;
    std::unique_ptr<CPickupPool> pickups = std::make_unique<CPickupPool>(WorldServices{sink, now});
    std::unique_ptr<CObjectPool> objects = std::make_unique<CObjectPool>(WorldServices{sink, now});
    std::unique_ptr<CCheckpointPool> checkpoints = std::make_unique<CCheckpointPool>(WorldServices{sink, now});
};

// 3000 objects, each on a long move across the map; every iteration the
// clock moves on a millisecond and every position is read.
void BM_ReadMovingObjectPositions(benchmark::State& state)
{
    World w;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> x(-2300.0f, 1500.0f), y(-1900.0f, 1900.0f);
    for (int i = 0; i < 3000; ++i) {
        const int id = w.objects->Create(uint16_t(1337), uint16_t(1), Vector3(x(random), y(random), 10.0f), uint8_t(255));
        w.objects->Get(id)->MoveTo(Vector3(x(random), y(random), 10.0f), 3600000);
    }
    float sum = 0.0f;
    for (auto _ : state) {
        ++w.now;
        for (int id = 0; id < 3000; ++id)
            sum += w.objects->Get(id)->UpdatePosition().x;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 3000);
}
BENCHMARK(BM_ReadMovingObjectPositions);

// A player arrives where 500 objects, 500 pickups and 500 checkpoints stand
// within 100 units; the timed part is its full streaming update, which
// streams all 1500 in. Leaving again (untimed) streams them out.
void BM_ArrivalStreamIn(benchmark::State& state)
{
    World w;
    std::mt19937 random(11);
    std::uniform_real_distribution<float> jitter(-100.0f, 100.0f);
    for (int i = 0; i < 500; ++i) {
        const Vector3 at(jitter(random), jitter(random), 10.0f);
        w.objects->Create(uint16_t(1337), uint16_t(1), at, uint8_t(255));
        w.pickups->Create(1239, uint16_t(1), 1, at, uint8_t(255), false);
        w.checkpoints->Create(-1, uint16_t(1), false, at, CheckpointColour{255, 0, 0, 255}, 3.0f);
    }
    w.players->Add(0, "Arriving", "u", "u", 0);
    CPlayer& player = *w.players->Get(0);
    player.m_bSpawned = true;
    const uint64_t bytesBefore = w.sink.bytes;
    for (auto _ : state) {
        SetEntityPosition(player, Vector3(0.0f, 0.0f, 10.0f));
        w.streamer->UpdatePlayer(player);
        state.PauseTiming();
        SetEntityPosition(player, Vector3(1400.0f, 1800.0f, 10.0f));
        w.streamer->UpdatePlayer(player);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 1500);
    state.counters["bytes"] =
        benchmark::Counter(static_cast<double>(w.sink.bytes - bytesBefore), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ArrivalStreamIn);

}  // namespace

BENCHMARK_MAIN();
