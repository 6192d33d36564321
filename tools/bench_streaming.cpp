// Measurements of streaming (built with -DTAZU_BENCHMARKS=ON): one player's
// full update, one server-loop streaming pass (one player, one vehicle's
// proximity check) and a whole cycle over every player, with 100 spawned
// players and every grid full (1000 vehicles, 3000 objects, 2000 pickups,
// 2000 checkpoints), the players spread over the map or all in one spot.
// Also the walk over a player's viewers that each relay goes through, with
// 99 viewers, and the relay step of a tick with 100 players in view of each
// other.
//
// The world kinds are the tests' fake pools (their stream-in messages cost
// nothing here); player messages go to a sink that only counts bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include "players/player_pool.h"
#include "streaming/streamer.h"
#include "support/counting_players.h"
#include "support/fake_kinds.h"

namespace {

enum class Layout { Spread, OneSpot };

constexpr int PLAYERS = 100;
constexpr float MIN_X = -2350.0f, MAX_X = 1550.0f, MIN_Y = -1950.0f, MAX_Y = 1950.0f;

struct World : CountingPlayers {
    explicit World(Layout layout)
    {
        std::mt19937 random(42);
        std::uniform_real_distribution<float> x(MIN_X, MAX_X), y(MIN_Y, MAX_Y), jitter(-30.0f, 30.0f);
        for (CFakeKind* kind : {&vehicles, &pickups, &objects, &checkpoints})
            kind->StopRecording();
        const struct {
            CFakeKind& kind;
            int first, count;
        } fills[] = {{vehicles, 1, 1000}, {objects, 0, 3000}, {pickups, 0, 2000}, {checkpoints, 0, 2000}};
        for (const auto& fill : fills) {
            for (int id = fill.first; id < fill.first + fill.count; ++id)
                fill.kind.Place(id, Vector3(x(random), y(random), 10.0f));
        }
        for (int slot = 0; slot < PLAYERS; ++slot) {
            const std::string name = "Bench" + std::to_string(slot);
            players->Add(slot, name.c_str(), "u", "u", 0);
            CPlayer& player = *players->Get(slot);
            player.m_bSpawned = true;
            const Vector3 at = layout == Layout::Spread ? Vector3(x(random), y(random), 10.0f)
                                                        : Vector3(100.0f + jitter(random), 100.0f + jitter(random), 10.0f);
            SetEntityPosition(player, at);
        }
        // Steady state: everybody has what is around it.
        for (int slot = 0; slot < PLAYERS; ++slot)
            streamer->UpdatePlayer(*players->Get(slot));
    }
    ~World() { players.reset(); }

    // Moves the player a little, as synchronisation does between its
    // updates, so that the update has real work.
    void Nudge(CPlayer& player, int step)
    {
        const float dx = (step % 2 == 0) ? 3.0f : -3.0f;
        SetEntityPosition(player, player.m_vecPosition + Vector3(dx, dx, 0.0f));
    }

    CFakeKind vehicles{*streamer, EntityKind::Vehicle};
    CFakeKind pickups{*streamer, EntityKind::Pickup};
    CFakeKind objects{*streamer, EntityKind::Object};
    CFakeKind checkpoints{*streamer, EntityKind::Checkpoint};
};

World& TheWorld(Layout layout)
{
    static std::unique_ptr<World> spread, oneSpot;
    std::unique_ptr<World>& world = layout == Layout::Spread ? spread : oneSpot;
    if (!world)
        world = std::make_unique<World>(layout);
    return *world;
}

Layout LayoutOf(const benchmark::State& state)
{
    return state.range(0) == 0 ? Layout::Spread : Layout::OneSpot;
}

void SetLabel(benchmark::State& state, World& world)
{
    state.SetLabel(LayoutOf(state) == Layout::Spread ? "players spread" : "players in one spot");
    state.counters["entries"] = static_cast<double>(world.streamer->GetViewSets().EntriesInUse());
}

void BM_UpdatePlayer(benchmark::State& state)
{
    World& world = TheWorld(LayoutOf(state));
    int step = 0;
    for (auto _ : state) {
        CPlayer& player = *world.players->Get(step % PLAYERS);
        world.Nudge(player, step / PLAYERS);
        world.streamer->UpdatePlayer(player);
        ++step;
    }
    SetLabel(state, world);
}
BENCHMARK(BM_UpdatePlayer)->Arg(0)->Arg(1);

// One server loop pass of streaming: the clock moves a second per pass, so
// that every pass updates a player and checks a vehicle (the worst case).
void BM_StreamingPass(benchmark::State& state)
{
    World& world = TheWorld(LayoutOf(state));
    uint32_t now = 1000;
    int step = 0;
    for (auto _ : state) {
        world.Nudge(*world.players->Get(step % PLAYERS), step / PLAYERS);
        world.streamer->Tick(now);
        now += 1000;
        ++step;
    }
    SetLabel(state, world);
}
BENCHMARK(BM_StreamingPass)->Arg(0)->Arg(1);

// Every player updated once, as a whole cycle of passes does.
void BM_FullCycle(benchmark::State& state)
{
    World& world = TheWorld(LayoutOf(state));
    int step = 0;
    for (auto _ : state) {
        for (int slot = 0; slot < PLAYERS; ++slot) {
            CPlayer& player = *world.players->Get(slot);
            world.Nudge(player, step);
            world.streamer->UpdatePlayer(player);
        }
        ++step;
    }
    SetLabel(state, world);
}
BENCHMARK(BM_FullCycle)->Arg(0)->Arg(1);

// The walk a relay of one player's synchronisation makes: its 99 viewers
// (all players in one spot see each other).
void BM_ViewerWalk(benchmark::State& state)
{
    World& world = TheWorld(Layout::OneSpot);
    int visited = 0;
    int subject = 0;
    for (auto _ : state) {
        world.streamer->ForEachViewer(EntityKind::Player, subject, [&visited](CPlayer&) { ++visited; });
        subject = (subject + 1) % PLAYERS;
    }
    benchmark::DoNotOptimize(visited);
    state.counters["viewers"] = benchmark::Counter(static_cast<double>(visited), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ViewerWalk);

// The relay step of one tick: every one of the 100 players (all in one spot,
// all in view of each other) has an on-foot report waiting, relayed to its
// 99 viewers (9900 messages into the counting sink).
void BM_RelayTick(benchmark::State& state)
{
    World& world = TheWorld(Layout::OneSpot);
    for (auto _ : state) {
        for (int slot = 0; slot < PLAYERS; ++slot) {
            CPlayer& player = *world.players->Get(slot);
            player.m_byPendingRelay = RELAY_ON_FOOT;
            player.RelayPendingSync();
        }
    }
    benchmark::DoNotOptimize(world.sink.bytes);
}
BENCHMARK(BM_RelayTick)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
