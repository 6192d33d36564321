// Class selection, spawning and death over real clients: the requests and
// their answers, a plugin's veto, the death announcement and message 155.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/server.h"
#include "players/player_pool.h"
#include "shared/message_ids.h"
#include "support/player_state_messages.h"
#include "support/server_fixture.h"
#include "support/server_messages.h"
#include "support/spawn_client.h"
#include "support/sync_messages.h"

#include "funcs_support.h"

namespace {

using namespace funcs_test;

// These numbers pick one callback of the scriptable plugin: this one indexes its answers array,
// the next two filter its recorded events through Events. Further down, 8 and 15 are passed to
// Events directly, for the class request and the vehicle exit.
constexpr int SLOT_REQUEST_SPAWN = 9;
constexpr int SLOT_SPAWN = 10;
constexpr int SLOT_DEATH = 11;

// Looks the player up by index on each call, so no test in this file keeps a pointer across ticks.
CPlayer* PlayerOf(ServerFixture& fixture, const TestClient& client)
{
    return fixture.Server().GetPlayerPool()->Get(client.Index());
}

// The plugin's veto and the download flag are tried one at a time, each with the other out of the
// way, and last a spawn with neither, which has to go through.
TEST(Spawning, APluginRefusingTheRequestLeavesOnlyTheAnswer)
{
    ServerFixture fixture(WithScriptables({"scriptable"}));
    ASSERT_TRUE(fixture.Started());
    TestClient* client = QuietPlayer(fixture, "Refused");
    ASSERT_NE(client, nullptr);
    ScriptableApi* api = Scriptable("scriptable");
    ASSERT_NE(api, nullptr);

    // Set before the request goes out, because the server asks the plugin while it handles that
    // message.
    api->answers[SLOT_REQUEST_SPAWN] = 0;
    SendSpawnRequest(*client);
    // The returned list includes the message waited for, so the answer can be counted in it.
    std::vector<ReceivedMessage> received = ReceiveUntil(fixture, *client, MSG_REQUEST_HANDLED);
    EXPECT_EQ(CountId(received, MSG_REQUEST_HANDLED), 1);
    EXPECT_EQ(CountId(received, MSG_SPAWN_ACCEPTED), 0);
    // The client spawning anyway is ignored.
    SendSpawned(*client);
    // An ignored message produces nothing to wait for, so the server just runs for a while before
    // the checks.
    fixture.TickFor(20);
    EXPECT_FALSE(PlayerOf(fixture, *client)->m_bSpawned);
    EXPECT_TRUE(Events(api, SLOT_SPAWN).empty());

    // While its store download runs the answer comes, the acceptance not.
    api->answers[SLOT_REQUEST_SPAWN] = 1;
    // Set directly on the server's player, without a real store. The plugin now answers 1, so only
    // this flag can hold the acceptance back.
    PlayerOf(fixture, *client)->m_bDownloading = true;
    SendSpawnRequest(*client);
    received = ReceiveUntil(fixture, *client, MSG_REQUEST_HANDLED);
    EXPECT_EQ(CountId(received, MSG_SPAWN_ACCEPTED), 0);
    PlayerOf(fixture, *client)->m_bDownloading = false;

    ASSERT_TRUE(SelectClassAndSpawn(fixture, *client));
    // Exactly one event also shows that the refused and the held-back attempt left none behind.
    EXPECT_EQ(Events(api, SLOT_SPAWN).size(), 1u);
    EXPECT_EQ(PlayerOf(fixture, *client)->m_nState, PLAYER_STATE_ON_FOOT);
}

TEST(Spawning, ADeathReportedTwiceIsAnnouncedAndToldOnce)
{
    ServerFixture fixture(WithScriptables({"scriptable"}));
    ASSERT_TRUE(fixture.Started());
    TestClient* victim = QuietPlayer(fixture, "Victim");
    TestClient* killer = QuietPlayer(fixture, "Killer");
    ASSERT_NE(victim, nullptr);
    ASSERT_NE(killer, nullptr);
    ASSERT_TRUE(SelectClassAndSpawn(fixture, *victim));
    ASSERT_TRUE(SelectClassAndSpawn(fixture, *killer));
    // Gives the killer a colour known to the test, which the chat line below must repeat as
    // [#00FF00].
    ASSERT_EQ(Funcs()->SetPlayerColour(killer->Index(), 0x00FF00u), Ok);
    fixture.TickFor(10);
    // Empties both queues of what joining and spawning left, so the counts and the search for the
    // chat line see only what the death causes.
    victim->Drain();
    killer->Drain();

    SendDeath(*victim, 22, static_cast<uint8_t>(killer->Index()), 6);
    SendDeath(*victim, 22, static_cast<uint8_t>(killer->Index()), 6);
    const std::vector<ReceivedMessage> seen = ReceiveUntil(fixture, *killer, MSG_PLAYER_DEATH);
    fixture.TickFor(30);
    // The second announcement would come either before the wait ended, and be in seen, or during
    // the extra ticks, and still be queued at the client. Only the sum covers both.
    EXPECT_EQ(CountId(seen, MSG_PLAYER_DEATH) + killer->Count(MSG_PLAYER_DEATH), 1);
    int deaths = 0;
    for (const auto& m : seen) {
        if (m.id != MSG_PLAYER_DEATH)
            continue;
        ++deaths;
        const auto fields = DecodePlayerMessage(m.id, m.payload);
        ASSERT_TRUE(fields.has_value());
        // The victim is identified by its key, the killer by its index. 22 and 6 come through
        // unchanged from the report.
        EXPECT_EQ(fields->at(0).u, PlayerOf(fixture, *victim)->GetKey());
        EXPECT_EQ(fields->at(1).u, 22u);
        EXPECT_EQ(fields->at(2).u, uint32_t(killer->Index()));
        EXPECT_EQ(fields->at(3).u, 6u);
    }
    EXPECT_EQ(deaths, 1);
    // The grey chat line names both, with the killer's colour.
    bool announced = false;
    // Each chat line in the list is compared, and a different one fails the test and is printed.
    for (const auto& m : seen) {
        ClientMessageMsg line;
        if (m.id == MSG_CLIENT_MESSAGE && Decode(m.payload, line)) {
            announced = line.text == "*> [#00FF00]Killer[$FF] killed [#" + std::string("AA5500") +
                                         "]Victim[$FF] with a Tec9 to head. <*";
            EXPECT_TRUE(announced) << line.text;
        }
    }
    EXPECT_TRUE(announced);
    const std::vector<std::string> callbacks = Events(Scriptable("scriptable"), SLOT_DEATH);
    // Has to stop the test on a mismatch, since the next check reads element 0.
    ASSERT_EQ(callbacks.size(), 1u);
    EXPECT_EQ(callbacks[0],
              "OnPlayerDeath " + std::to_string(victim->Index()) + " " + std::to_string(killer->Index()) + " 22 6");
    EXPECT_FALSE(PlayerOf(fixture, *victim)->m_bSpawned);

    // Back to class selection, and in again.
    ASSERT_TRUE(SelectClassAndSpawn(fixture, *victim));
    EXPECT_TRUE(PlayerOf(fixture, *victim)->m_bSpawned);
}

TEST(Spawning, ClassCycleDirectionsOverTheWire)
{
    ServerFixture fixture(WithScriptables({"scriptable"}));
    ASSERT_TRUE(fixture.Started());
    // Classes 0, 1 and 2 get skins 20, 21 and 22, so the skin number sent to the client tells
    // which class the server chose.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(Funcs()->AddPlayerClass(i, 0, 20 + i, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), i);
    TestClient* client = QuietPlayer(fixture, "Cycler");
    ASSERT_NE(client, nullptr);
    // 255 goes back from class 0 to class 2, 1 forward to 0, anything else
    // stays.
    const struct {
        uint8_t direction;
        int classIndex;
    } steps[] = {{255, 2}, {1, 0}, {7, 0}, {1, 1}};
    // Each step starts from the class the one before left: 0 goes back to 2, forward past the end
    // to 0, stays at 0 for 7, then moves to 1. The skins are therefore 22, 20, 20 and 21.
    for (const auto& step : steps) {
        SendClassCycle(*client, step.direction);
        const auto skin = fixture.WaitFor(*client, MSG_PLAYER_SKIN);
        ASSERT_TRUE(fixture.WaitFor(*client, MSG_REQUEST_HANDLED));
        // The cast makes a failure print the direction as a number; a uint8_t would be streamed as
        // a character.
        EXPECT_EQ(PlayerOf(fixture, *client)->m_byClass, step.classIndex) << int(step.direction);
        ASSERT_TRUE(skin.has_value());
        EXPECT_EQ(DecodePlayerMessage(MSG_PLAYER_SKIN, skin->payload)->at(1).u, uint32_t(20 + step.classIndex));
    }
    const std::vector<std::string> requests = Events(Scriptable("scriptable"), 8);
    // The step that stays at class 0 raises the callback too. The first event carries 2, the class
    // after the move, not the one before it.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0], "OnPlayerRequestClass " + std::to_string(client->Index()) + " 2");
}

TEST(Spawning, MovingOrKillingASeatedPlayerTakesItOutOfTheVehicle)
{
    ServerFixture fixture(WithScriptables({"scriptable"}));
    ASSERT_TRUE(fixture.Started());
    PluginFuncs* f = Funcs();
    TestClient* client = QuietPlayer(fixture, "Driver");
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(SelectClassAndSpawn(fixture, *client));
    const int id = client->Index();
    const int vehicle = f->CreateVehicle(191, 1, 0.0f, 0.0f, 10.0f, 0.0f, 1, 1);
    ASSERT_GT(vehicle, 0);

    // Killing has to come last: a death clears the spawned flag, and the loop seats the same
    // player again without spawning it anew.
    const struct {
        const char* how;
        std::function<void()> act;
    } ways[] = {
        {"moved", [&] { ASSERT_EQ(f->SetPlayerPosition(id, 5.0f, 5.0f, 10.0f), Ok); }},
        {"killed", [&] { SendDeath(*client, 41, 255, 0); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        ASSERT_EQ(f->PutPlayerInVehicle(id, vehicle, 0, 1, 1), Ok);
        // The client's first report from the driver's seat completes the
        // placement.
        DriverRecord driver;
        driver.usVehicle = static_cast<uint16_t>(vehicle);
        driver.byHealth = 100;
        VehicleStateRecord state;
        // The same spot the vehicle was created at, so the report does not move it.
        state.vecPosition = Vector3(0.0f, 0.0f, 10.0f);
        state.quatRotation = Quaternion(0, 0, 0, 1);
        state.fHealth = 1000.0f;
        client->Send(MSG_DRIVER_SYNC, EncodeDriverSync(0, driver, state), TestClient::UNRELIABLE_SEQUENCED);
        // State 3 is reached only once the server has handled the report; acting earlier would
        // test an unfinished placement.
        ASSERT_TRUE(fixture.TickUntil([&] { return f->GetPlayerEntryState(id) == 3; }));
        // Forgets the events of the placement and of the previous pass, so the single exit counted
        // below belongs to this one.
        Scriptable("scriptable")->eventCount = 0;
        way.act();
        // The result is left unchecked because the next line tests the same state and prints its
        // value on failure.
        fixture.TickUntil([&] { return f->GetPlayerEntryState(id) == 0; });
        EXPECT_EQ(f->GetPlayerEntryState(id), 0);
        EXPECT_EQ(f->GetPlayerVehicleId(id), 0);
        EXPECT_EQ(PlayerOf(fixture, *client)->m_usVehicle, 0);
        // It got out through the exit callback.
        EXPECT_EQ(Events(Scriptable("scriptable"), 15).size(), 1u);
    }
}

}  // namespace
