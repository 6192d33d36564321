// Two real clients play: they join, choose a class and spawn 400 units
// apart, walk towards each other until they stream each other in, see each
// other's movements relayed, and one kills the other.
#include <gtest/gtest.h>

#include <string>

#include "core/server.h"
#include "players/player_pool.h"
#include "shared/message_ids.h"
#include "support/player_state_messages.h"
#include "support/server_fixture.h"
#include "support/server_messages.h"
#include "support/spawn_client.h"
#include "support/stream_messages.h"
#include "support/sync_messages.h"

#include "funcs_support.h"

namespace {

using namespace funcs_test;

constexpr uint32_t MS_PER_TICK = 50;
constexpr int STREAM_TICKS = 200;  // 10 s of server time: several streaming passes

// One on-foot report at (x, 0, 10), standing, unarmed, at full health.
void WalkTo(TestClient& client, float x)
{
    OnFootRecord onFoot;
    onFoot.vecPosition = Vector3(x, 0.0f, 10.0f);
    onFoot.byHealth = 100;
    client.Send(MSG_ONFOOT_SYNC, EncodeOnFootSync(0, onFoot), TestClient::UNRELIABLE_SEQUENCED);
}

// Whether the viewer streams the subject in (156 naming it) while the
// server runs, everyone reporting its position each tick: within
// STREAM_TICKS of server time (`withinBudget`, to show that it does not), or
// waiting as long as a delivery may take (to show that it does).
bool StreamsIn(ServerFixture& fixture, TestClient& viewer, uint32_t subjectKey, const std::function<void()>& report,
               bool withinBudget)
{
    auto streamedIn = [&] {
        report();
        while (auto m = viewer.Take(MSG_PLAYER_STREAM_IN)) {
            PlayerStreamInMsg in;
            if (Decode(m->payload, in) && in.key == subjectKey)
                return true;
        }
        return false;
    };
    if (withinBudget)
        return fixture.HoldsWithin(streamedIn, STREAM_TICKS, MS_PER_TICK);
    return fixture.TickUntil(streamedIn, ServerFixture::WAIT_TIMEOUT, MS_PER_TICK);
}

TEST(TwoPlayers, JoinSpawnMeetSeeEachOtherAndOneKillsTheOther)
{
    ServerFixture fixture(WithScriptables({"scriptable"}));
    ASSERT_TRUE(fixture.Started());
    PluginFuncs* f = Funcs();
    // Two classes 400 units apart on the x axis.
    ASSERT_EQ(f->AddPlayerClass(1, 0x00FF00u, 10, 0.0f, 0.0f, 10.0f, 0.0f, 0, 0, 0, 0, 0, 0), 0);
    ASSERT_EQ(f->AddPlayerClass(2, 0x0000FFu, 11, 400.0f, 0.0f, 10.0f, 0.0f, 0, 0, 0, 0, 0, 0), 1);

    TestClient* alice = QuietPlayer(fixture, "Alice");
    TestClient* bob = QuietPlayer(fixture, "Bob");
    ASSERT_NE(alice, nullptr);
    ASSERT_NE(bob, nullptr);
    SendClassCycle(*bob, 1);  // to class 1; SelectClassAndSpawn then keeps it
    ASSERT_TRUE(fixture.WaitFor(*bob, MSG_REQUEST_HANDLED));
    ASSERT_TRUE(SelectClassAndSpawn(fixture, *alice));
    ASSERT_TRUE(SelectClassAndSpawn(fixture, *bob));
    CPlayerPool& pool = *fixture.Server().GetPlayerPool();
    ASSERT_EQ(pool.Get(bob->Index())->m_vecPosition, Vector3(400.0f, 0.0f, 10.0f));

    // 400 and then 330 apart: not in view.
    float bobX = 400.0f;
    const auto report = [&] {
        WalkTo(*alice, 0.0f);
        WalkTo(*bob, bobX);
    };
    const uint32_t bobKey = pool.Get(bob->Index())->GetKey();
    const uint32_t aliceKey = pool.Get(alice->Index())->GetKey();
    EXPECT_FALSE(StreamsIn(fixture, *alice, bobKey, report, true));
    bobX = 330.0f;
    // Not for want of reports: the server has Bob where he said before the
    // streaming passes are watched.
    EXPECT_TRUE(fixture.TickUntil([&] {
        report();
        return pool.Get(bob->Index())->m_vecPosition == Vector3(330.0f, 0.0f, 10.0f);
    }));
    EXPECT_FALSE(StreamsIn(fixture, *alice, bobKey, report, true));
    EXPECT_EQ(pool.Get(bob->Index())->m_vecPosition, Vector3(330.0f, 0.0f, 10.0f));
    // 319 apart: each streams the other in.
    bobX = 319.0f;
    EXPECT_TRUE(StreamsIn(fixture, *alice, bobKey, report, false));
    EXPECT_TRUE(StreamsIn(fixture, *bob, aliceKey, report, false));
    EXPECT_TRUE(pool.Get(bob->Index())->m_bSpawned);

    // Movements are relayed to the one who sees the mover.
    alice->Drain();
    bob->Drain();
    OnFootRecord step;
    step.vecPosition = Vector3(5.0f, 1.0f, 10.0f);
    step.byHealth = 100;
    alice->Send(MSG_ONFOOT_SYNC, EncodeOnFootSync(0, step), TestClient::UNRELIABLE_SEQUENCED);
    bool relayed = false;
    fixture.TickUntil([&] {
        while (auto m = bob->Take(MSG_ONFOOT_SYNC_RELAY)) {
            OnFootRelayMsg relay;
            if (Decode(m->payload, relay) && relay.slot == alice->Index())
                relayed = relayed || relay.onFoot.vecPosition == step.vecPosition;
        }
        return relayed;
    }, ServerFixture::WAIT_TIMEOUT, MS_PER_TICK);
    EXPECT_TRUE(relayed);

    // Alice kills Bob: both hear of it, in chat and by 155.
    alice->Drain();
    ScriptableApi* api = Scriptable("scriptable");
    api->eventCount = 0;  // the reports' update callbacks filled it
    SendDeath(*bob, 22, static_cast<uint8_t>(alice->Index()), 6);
    for (TestClient* client : {alice, bob}) {
        const auto death = fixture.WaitFor(*client, MSG_PLAYER_DEATH);
        ASSERT_TRUE(death.has_value());
        const auto fields = DecodePlayerMessage(MSG_PLAYER_DEATH, death->payload);
        ASSERT_TRUE(fields.has_value());
        EXPECT_EQ(fields->at(0).u, pool.Get(bob->Index())->GetKey());
        EXPECT_EQ(fields->at(2).u, uint32_t(alice->Index()));
    }
    bool announced = false;
    for (const ReceivedMessage& m : alice->Drain()) {
        ClientMessageMsg line;
        if (m.id == MSG_CLIENT_MESSAGE && Decode(m.payload, line))
            announced = announced ||
                        line.text == "*> [#00FF00]Alice[$FF] killed [#0000FF]Bob[$FF] with a Tec9 to head. <*";
    }
    EXPECT_TRUE(announced);
    EXPECT_EQ(Events(api, 11).size(), 1u);
    EXPECT_FALSE(pool.Get(bob->Index())->m_bSpawned);
}

}  // namespace
