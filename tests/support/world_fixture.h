#pragma once
// A fixture for unit tests of the world room: players (a pool over a
// recording sink, no server object, no network), a real streamer, the
// pickup, object and checkpoint pools on it, and one in-process fake plugin
// that records the world's callbacks and answers the pickup attempt as told.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "streaming/streamer.h"
#include "support/player_world.h"
#include "world/checkpoint.h"
#include "world/object.h"
#include "world/pickup.h"

struct WorldEvent {
    std::string what;  // the callback's name without "On"
    int a = 0, b = 0, c = 0;
    bool operator==(const WorldEvent& o) const { return what == o.what && a == o.a && b == o.b && c == o.c; }
};
std::ostream& operator<<(std::ostream& out, const WorldEvent& event);

// What the recording plugin heard, in order, and what it answers.
struct WorldRecorder {
    std::vector<WorldEvent> events;
    bool allowPickup = true;
    // Runs inside every recorded callback (after recording), when set.
    void (*pfnDuring)(const WorldEvent&) = nullptr;
    std::vector<WorldEvent> Named(const std::string& what) const;
};
extern WorldRecorder g_worldRecorder;

class WorldFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A spawned player in the slot, in the world, at the position, streamed.
    CPlayer* AddPlayer(int slot, uint16_t world = 1, const Vector3& position = Vector3());
    // Moves a player and lets the streamer look at it.
    void MovePlayer(CPlayer& player, const Vector3& position);
    // The tick time moves on.
    void Advance(uint32_t ms);
    // Identifiers sent to one player, in order.
    std::vector<int> IdsTo(int playerId) const;

    uint32_t m_uNow = 1000;
    PlayerWorld m_players;
    CRecordingSink& m_sink = m_players.sink;
    std::unique_ptr<CStreamer> m_streamer;
    std::unique_ptr<CPickupPool> m_pickups;
    std::unique_ptr<CObjectPool> m_objects;
    std::unique_ptr<CCheckpointPool> m_checkpoints;
};
