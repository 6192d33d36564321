#pragma once
// A fixture for unit tests of the world room: a player pool over a recording
// sink (no server object, no network), and one in-process fake plugin that
// records the world's callbacks and answers the pickup attempt as told.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "content/weapon_data.h"
#include "core/config.h"
#include "players/player_pool.h"
#include "support/fake_host.h"
#include "support/output_capture.h"
#include "support/recording_sink.h"
#include "world/world_settings.h"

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

    // A player in the slot, in the world, at the position (spawned).
    CPlayer* AddPlayer(int slot, uint16_t world = 1, const Vector3& position = Vector3());

    ServerConfig m_config;
    CRecordingSink m_sink;
    CFakePlayerHost m_host;
    CWorldSettings m_world{m_config, m_sink, m_host};
    CWeaponData m_weaponData{m_sink};
    OutputCapture m_output;
    std::unique_ptr<CPlayerPool> m_players;
    uint32_t m_uNow = 1000;
};
