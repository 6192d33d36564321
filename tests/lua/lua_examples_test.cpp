// The example game modes of examples/lua, as an owner runs them: the plugin,
// the script in scripts/ and real clients that choose a class, spawn, kill,
// ask for the scoreboard and drive through the checkpoints.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "integration/funcs_support.h"
#include "lua_support.h"
#include "shared/message_ids.h"
#include "support/server_messages.h"
#include "support/spawn_client.h"
#include "support/world_messages.h"

namespace {

using namespace funcs_test;
using lua_test::ExampleScript;
using lua_test::WithScripts;

// The texts of the chat lines (203) the client receives until `last` came.
std::vector<std::string> MessagesUntil(ServerFixture& fixture, TestClient& client, const std::string& last)
{
    std::vector<std::string> texts;
    fixture.TickUntil([&] {
        while (auto m = client.Take(MSG_CLIENT_MESSAGE)) {
            ClientMessageMsg message;
            if (Decode(m->payload, message))
                texts.push_back(message.text);
        }
        return !texts.empty() && texts.back() == last;
    });
    return texts;
}

TEST(LuaExamples, DeathmatchSpawnsScoresKillsAndShowsTheScoreboard)
{
    ServerFixture fixture(WithScripts({{"deathmatch.lua", ExampleScript("deathmatch.lua")}}));
    ASSERT_TRUE(fixture.Started());
    EXPECT_TRUE(fixture.Output().Contains("Loaded Lua script scripts/deathmatch.lua"));
    PluginFuncs* f = Funcs();
    char text[64];
    ASSERT_EQ(f->GetGameModeText(text, sizeof text), Ok);
    EXPECT_STREQ(text, "Lua deathmatch");

    TestClient* victim = QuietPlayer(fixture, "Victim");
    TestClient* killer = QuietPlayer(fixture, "Killer");
    ASSERT_NE(victim, nullptr);
    ASSERT_NE(killer, nullptr);
    ASSERT_TRUE(SelectClassAndSpawn(fixture, *victim));
    ASSERT_TRUE(SelectClassAndSpawn(fixture, *killer));
    fixture.TickFor(10);

    // The script's classes, then its spawn points in turn.
    EXPECT_EQ(f->GetPlayerTeam(victim->Index()), 1);
    float x = 0, y = 0, z = 0;
    ASSERT_EQ(f->GetPlayerPosition(victim->Index(), &x, &y, &z), Ok);
    EXPECT_FLOAT_EQ(x, -260.0f);
    EXPECT_FLOAT_EQ(y, 30.0f);
    ASSERT_EQ(f->GetPlayerPosition(killer->Index(), &x, &y, &z), Ok);
    EXPECT_FLOAT_EQ(x, -240.0f);
    EXPECT_FLOAT_EQ(f->GetPlayerArmour(killer->Index()), 50.0f);

    killer->Drain();
    SendDeath(*victim, 24, static_cast<uint8_t>(killer->Index()), 3);
    const auto announced = MessagesUntil(fixture, *killer, "Killer killed Victim (1 kills)");
    ASSERT_FALSE(announced.empty());
    EXPECT_EQ(announced.back(), "Killer killed Victim (1 kills)");
    EXPECT_EQ(f->GetPlayerScore(killer->Index()), 1);
    EXPECT_EQ(f->GetPlayerScore(victim->Index()), 0);
    EXPECT_EQ(f->GetPlayerMoney(killer->Index()), 100);

    killer->Send(MSG_COMMAND, Text16("/scores"));
    const auto board = MessagesUntil(fixture, *killer, "2. Victim: 0");
    ASSERT_GE(board.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(board.end() - 3, board.end()),
              (std::vector<std::string>{"Scoreboard", "1. Killer: 1", "2. Victim: 0"}));
}

TEST(LuaExamples, RaceShowsTheCourseCheckpointByCheckpointAndTimesTheRun)
{
    ServerFixture fixture(WithScripts({{"race.lua", ExampleScript("race.lua")}}));
    ASSERT_TRUE(fixture.Started());
    TestClient* driver = QuietPlayer(fixture, "Driver");
    ASSERT_NE(driver, nullptr);
    ASSERT_TRUE(SelectClassAndSpawn(fixture, *driver));

    const float course[4][2] = {{-200.0f, 100.0f}, {-150.0f, 160.0f}, {-80.0f, 200.0f}, {0.0f, 180.0f}};
    for (int i = 0; i < 4; ++i) {
        // The driver gets near the next checkpoint, which belongs to it and
        // streams in; the finish is a sphere.
        ASSERT_EQ(Funcs()->SetPlayerPosition(driver->Index(), course[i][0] + 20.0f, course[i][1], 12.0f), Ok);
        const auto created = DecodeOrFail<CheckpointCreateMsg>(fixture.WaitFor(*driver, MSG_CHECKPOINT_CREATE));
        EXPECT_FLOAT_EQ(created.position.x, course[i][0]) << i;
        EXPECT_FLOAT_EQ(created.position.y, course[i][1]) << i;
        EXPECT_EQ(created.sphere, i == 3 ? 1 : 0) << i;
        EXPECT_EQ(Funcs()->GetCheckpointOwner(created.id), driver->Index());
        // A second passes on the server's clock, then the driver crosses.
        fixture.Tick(1000);
        BitWriter crossing;
        crossing.WriteU16(created.id);
        crossing.WriteBit(true);
        driver->Send(MSG_CHECKPOINT_CROSSING, crossing);
        if (i < 3)
            continue;
        // Three seconds from the start line to the finish.
        const auto finished = MessagesUntil(fixture, *driver, "New best time!");
        ASSERT_GE(finished.size(), 2u);
        EXPECT_EQ(finished[finished.size() - 2], "Driver finished the race in 3.00 s");
        ASSERT_TRUE(fixture.WaitFor(*driver, MSG_CHECKPOINT_DESTROY).has_value());
    }
    driver->Send(MSG_COMMAND, Text16("best"));
    EXPECT_EQ(MessagesUntil(fixture, *driver, "Best time: 3.00 s by Driver").back(), "Best time: 3.00 s by Driver");
}

}  // namespace
