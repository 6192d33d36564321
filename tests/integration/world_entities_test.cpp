// Pickups, objects and checkpoints on an in-process server with a real,
// spawned client: each streams in, a claim takes the pickup (and a stale or
// distant one does not), crossings and shots reach the plugins, moves reach
// the client, and a checkpoint goes with the player it belongs to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/server.h"
#include "players/player_pool.h"
#include "shared/message_ids.h"
#include "support/server_fixture.h"
#include "support/server_messages.h"
#include "support/spawn_client.h"
#include "support/world_messages.h"

#include "funcs_support.h"

namespace {

using namespace funcs_test;

// Each test runs against its own server with one client already joined and spawned, and the spawn
// position, world and player index saved in SetUp serve as the reference for everything it
// creates. Entities are made through the plugin functions at offsets from that position, and the
// messages they cause are awaited and decoded on the client side. Reports then travel the other
// way, as hand-built payloads, and their effect is read from the events the scriptable plugin
// recorded. A second entity, just out of reach or in the next world, shows what must not happen.
class WorldEntitiesServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_fixture.Started());
        m_client = QuietPlayer(m_fixture, "Walker");
        ASSERT_NE(m_client, nullptr);
        ASSERT_TRUE(SelectClassAndSpawn(m_fixture, *m_client));
        m_player = m_fixture.Server().GetPlayerPool()->Get(m_client->Index());
        ASSERT_NE(m_player, nullptr);
        m_at = m_player->m_vecPosition;
        m_world = m_player->m_usWorld;
        m_who = std::to_string(m_client->Index());
        m_api = Scriptable("scriptable");
        ASSERT_NE(m_api, nullptr);
    }

    template <class TMsg>
    TMsg Expect(int id)
    {
        return DecodeOrFail<TMsg>(m_fixture.WaitFor(*m_client, id));
    }
    void Send(int id, const BitWriter& payload) { m_client->Send(id, payload); }
    // Ticks until the plugin has recorded `count` events of the slot.
    std::vector<std::string> WaitEvents(int slot, size_t count)
    {
        // The result of the wait is ignored: on a timeout the caller's comparison fails on the
        // short list. The ten further ticks give a surplus event time to show up, so an exact
        // comparison also catches duplicates.
        m_fixture.TickUntil([&] { return Events(m_api, slot).size() >= count; });
        m_fixture.TickFor(10);
        return Events(m_api, slot);
    }

    ServerFixture m_fixture{WithScriptables({"scriptable"})};
    TestClient* m_client = nullptr;
    CPlayer* m_player = nullptr;
    Vector3 m_at;
    int m_world = 0;
    std::string m_who;
    ScriptableApi* m_api = nullptr;
};

TEST_F(WorldEntitiesServer, APickupNearbyIsShownAndClaimedOnceWithItsCurrentKey)
{
    PluginFuncs* f = Funcs();
    // The two pickups lie either side of a claim reach of about 10 units, yet both are near enough
    // to stream in, so distance alone decides which claim succeeds.
    const int near = f->CreatePickup(1239, m_world, 5, m_at.x + 9.9f, m_at.y, m_at.z, 255, 0);
    const int far = f->CreatePickup(1239, m_world, 5, m_at.x + 10.1f, m_at.y, m_at.z, 255, 0);
    ASSERT_EQ(f->GetLastFunctionError(), Ok);
    ASSERT_GE(far, 0);
    f->SetPickupRespawnDelay(near, 5000);
    const auto first = Expect<PickupCreateMsg>(MSG_PICKUP_CREATE);
    const auto second = Expect<PickupCreateMsg>(MSG_PICKUP_CREATE);
    EXPECT_EQ(f->IsPickupStreamedForPlayer(near, m_client->Index()), 1);
    // The low eleven bits of a key hold the pickup id: 0x1803 & 0x7FF is 3. The higher bits can
    // change while the id stays, which is how a key goes stale. Nothing here relies on which
    // pickup is announced first.
    const bool nearFirst = (first.key & 0x7FF) == static_cast<uint32_t>(near);
    const uint32_t nearKey = nearFirst ? first.key : second.key;
    const uint32_t farKey = nearFirst ? second.key : first.key;
    ASSERT_EQ(farKey & 0x7FF, static_cast<uint32_t>(far));

    BitWriter claim;
    claim.WriteU32(nearKey);
    Send(MSG_PICKUP_CLAIM, claim);
    EXPECT_EQ(WaitEvents(38, 1), (std::vector<std::string>{"OnPickupPicked " + std::to_string(near) + " " + m_who}));
    // Taken with a respawn delay: a new key, hidden.
    const auto refreshed = Expect<PickupKeyMsg>(MSG_PICKUP_REFRESH);
    EXPECT_NE(refreshed.key, nearKey);
    EXPECT_EQ(Expect<PickupAlphaMsg>(MSG_PICKUP_ALPHA).alpha, 0);

    // The old key, the pickup 10.1 units away and a key naming nothing: no
    // attempt at all, or a refused one.
    Send(MSG_PICKUP_CLAIM, claim);
    BitWriter farClaim;
    farClaim.WriteU32(farKey);
    Send(MSG_PICKUP_CLAIM, farClaim);
    BitWriter nothing;
    nothing.WriteU32(0x7FF);
    Send(MSG_PICKUP_CLAIM, nothing);
    // Claims that must fail send nothing to wait for, so a fixed number of ticks gives them time
    // to be handled. The counts below cover the whole test, so 1 means that the first claim is
    // still the only one.
    m_fixture.TickFor(30);
    EXPECT_EQ(Events(m_api, 37).size(), 1u) << "only the first claim got as far as the attempt";
    EXPECT_EQ(Events(m_api, 38).size(), 1u);
}

TEST_F(WorldEntitiesServer, CheckpointCrossingsAreReportedAsTheyCome)
{
    PluginFuncs* f = Funcs();
    // Both checkpoints share one spot and differ in world, so the world is what keeps the second
    // from being streamed to the client.
    const int shown = f->CreateCheckpoint(-1, m_world, 0, m_at.x, m_at.y, m_at.z, 255, 0, 0, 255, 3.0f);
    const int elsewhere = f->CreateCheckpoint(-1, m_world + 1, 1, m_at.x, m_at.y, m_at.z, 255, 0, 0, 255, 3.0f);
    const auto created = Expect<CheckpointCreateMsg>(MSG_CHECKPOINT_CREATE);
    EXPECT_EQ(created.id, shown);
    EXPECT_EQ(f->IsCheckpointStreamedForPlayer(elsewhere, m_client->Index()), 0);
    auto cross = [&](int id, bool entered) {
        BitWriter out;
        out.WriteU16(static_cast<uint16_t>(id));
        // The direction is a single bit after the 16-bit id, not a whole byte.
        out.WriteBit(entered);
        Send(MSG_CHECKPOINT_CROSSING, out);
    };
    cross(shown, true);
    cross(elsewhere, true);  // never shown: reported all the same
    cross(shown, false);
    cross(1999, true);       // nothing there: ignored
    // The exit is sent after both entries, so waiting for it gives them time to arrive too. The
    // exact lists also show that id 1999 produced no event.
    EXPECT_EQ(WaitEvents(41, 1), (std::vector<std::string>{"OnCheckpointExited " + std::to_string(shown) + " " + m_who}));
    EXPECT_EQ(Events(m_api, 40),
              (std::vector<std::string>{"OnCheckpointEntered " + std::to_string(shown) + " " + m_who,
                                        "OnCheckpointEntered " + std::to_string(elsewhere) + " " + m_who}));
}

TEST_F(WorldEntitiesServer, AnObjectMovesForTheClientAndShotsCountOnlyWhenItIsShown)
{
    PluginFuncs* f = Funcs();
    const int shown = f->CreateObject(1337, m_world, m_at.x + 20, m_at.y, m_at.z, 255);
    const int hidden = f->CreateObject(1337, m_world + 1, m_at.x + 20, m_at.y, m_at.z, 255);
    EXPECT_EQ(Expect<ObjectCreateMsg>(MSG_OBJECT_CREATE).id, shown);
    ASSERT_EQ(f->MoveObjectTo(shown, m_at.x + 30, m_at.y, m_at.z, 2000), Ok);
    const auto move = Expect<ObjectMoveToMsg>(MSG_OBJECT_MOVE_TO);
    EXPECT_EQ(move.duration, 2000);
    EXPECT_EQ(move.to, Vector3(m_at.x + 30, m_at.y, m_at.z));
    // The move covers 10 units in 2000 ms, so 500 ms gives 20 + 10 * 500 / 2000 = 22.5. At 0.005
    // units per ms the tolerance of 0.01 is only 2 ms, so waiting for the move message must not
    // advance the clock.
    m_fixture.Tick(500);
    float x = 0;
    EXPECT_EQ(f->GetObjectPosition(shown, &x, nullptr, nullptr), Ok);
    EXPECT_NEAR(x, m_at.x + 22.5f, 0.01f);

    auto report = [&](int id, int message) {
        BitWriter out;
        out.WriteU16(static_cast<uint16_t>(id));
        // Only a shot carries this extra byte, and it comes back as the last number of
        // OnObjectShot.
        if (message == MSG_OBJECT_SHOT)
            out.WriteU8(24);
        Send(message, out);
    };
    // The hidden object's reports go first, so they have had their chance by the time the shown
    // object's touch is recorded. Had they counted, the exact lists below would hold two entries.
    report(hidden, MSG_OBJECT_SHOT);
    report(hidden, MSG_OBJECT_TOUCHED);
    report(shown, MSG_OBJECT_SHOT);
    report(shown, MSG_OBJECT_TOUCHED);
    EXPECT_EQ(WaitEvents(36, 1), (std::vector<std::string>{"OnObjectTouched " + std::to_string(shown) + " " + m_who}));
    EXPECT_EQ(Events(m_api, 35), (std::vector<std::string>{"OnObjectShot " + std::to_string(shown) + " " + m_who + " 24"}));
}

TEST_F(WorldEntitiesServer, ACheckpointGoesWithThePlayerItBelongsTo)
{
    PluginFuncs* f = Funcs();
    const int owned = f->CreateCheckpoint(m_client->Index(), m_world, 0, m_at.x, m_at.y, m_at.z, 1, 2, 3, 4, 2.0f);
    ASSERT_GE(owned, 0);
    EXPECT_EQ(f->GetCheckpointOwner(owned), m_client->Index());
    // No player has index 42, so the creation fails with -1 and leaves its reason in the last
    // error.
    EXPECT_EQ(f->CreateCheckpoint(42, m_world, 0, 0, 0, 0, 1, 2, 3, 4, 2.0f), -1);
    EXPECT_EQ(f->GetLastFunctionError(), NotFound);
    ASSERT_EQ(f->KickPlayer(m_client->Index()), Ok);
    m_fixture.TickFor(5);
    EXPECT_EQ(f->EntityExists(8, owned), 0);
    // Creations and deletions are recorded in the same slot, so only the latest entry is compared.
    const auto deleted = Events(m_api, 42);
    ASSERT_FALSE(deleted.empty());
    EXPECT_EQ(deleted.back(), "OnEntityCreatedOrDeleted 8 " + std::to_string(owned) + " 1");
}

}  // namespace
