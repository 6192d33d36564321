#pragma once
// StreamWorld: a player world with a streamer over it and a fake pool for
// each other kind, for unit tests of streaming and of what goes through the
// player grid. No server object.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "entities/sector_grid.h"
#include "streaming/streamer.h"
#include "support/fake_kinds.h"
#include "support/player_world.h"

struct StreamWorld {
    PlayerWorld players;
    CRecordingSink& sink = players.sink;
    std::unique_ptr<CPlayerPool>& pool = players.pool;
    std::unique_ptr<CStreamer> streamer = std::make_unique<CStreamer>(1000, 1000, *pool, sink);
    CFakeKind vehicles{*streamer, EntityKind::Vehicle};
    CFakeKind pickups{*streamer, EntityKind::Pickup};
    CFakeKind objects{*streamer, EntityKind::Object};
    CFakeKind checkpoints{*streamer, EntityKind::Checkpoint};

    StreamWorld() { pool->SetStreaming(streamer.get()); }
    // The players leave while the streamer is still there.
    ~StreamWorld() { pool.reset(); }

    // A joined player named "P<slot>" at (x, y, 10).
    CPlayer& AddPlayer(int slot, float x, float y, bool spawned = true)
    {
        const std::string name = "P" + std::to_string(slot);
        EXPECT_TRUE(pool->Add(slot, name.c_str(), "u", "u", 1000));
        CPlayer& player = *pool->Get(slot);
        player.m_bSpawned = spawned;
        SetEntityPosition(player, Vector3(x, y, 10.0f));
        return player;
    }
};
