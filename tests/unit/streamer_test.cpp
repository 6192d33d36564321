// The streamer with real players and fake world kinds, recorded by a sink:
// distances and their hysteresis, the look-ahead, spectating, the order of
// viewers, leaving, the one-player-per-pass cycle, vehicle proximity, the
// far-player list and the world key list.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <limits>

#include "net/network.h"
#include "players/player_pool.h"
#include "players/velocity_history.h"
#include "plugins/plugin_manager.h"
#include "shared/message_ids.h"
#include "streaming/far_players.h"
#include "streaming/streamer.h"
#include "support/stream_world.h"
#include "support/stream_messages.h"

namespace {

using Pairs = std::vector<std::pair<int, int>>;

class StreamerTest : public ::testing::Test {
protected:
    void SetUp() override { PluginManager().Reset(); }
    void TearDown() override
    {
        m_world.reset();
        PluginManager().Reset();
    }

    CPlayer& AddPlayer(int slot, float x, float y, bool spawned = true) { return m_world->AddPlayer(slot, x, y, spawned); }
    void MoveTo(CPlayer& player, float x, float y)
    {
        SetEntityPosition(player, Vector3(x, y, 10.0f));
        m_streamer->UpdatePlayer(player);
    }
    bool Sees(int viewer, int subject) const { return m_streamer->IsStreamedIn(viewer, EntityKind::Player, subject); }
    // (recipient, subject slot) of every 156 or 157 sent.
    Pairs PlayerStreamMessages(int id) const
    {
        Pairs all;
        for (const SentMessage& m : m_sink.WithId(id)) {
            BitReader in(m.payload);  // both messages start with the subject's key
            all.emplace_back(m.playerId, static_cast<int>(in.ReadU32() & 0xFF));
        }
        return all;
    }

    std::unique_ptr<StreamWorld> m_world = std::make_unique<StreamWorld>();
    CRecordingSink& m_sink = m_world->sink;
    std::unique_ptr<CPlayerPool>& m_pool = m_world->pool;
    std::unique_ptr<CStreamer>& m_streamer = m_world->streamer;
    CFakeKind& m_vehicles = m_world->vehicles;
    CFakeKind& m_pickups = m_world->pickups;
    CFakeKind& m_objects = m_world->objects;
    CFakeKind& m_checkpoints = m_world->checkpoints;
};

TEST_F(StreamerTest, PlayersStreamInWithin320AndOutOnlyBeyond340)
{
    CPlayer& a = AddPlayer(0, 0.0f, 0.0f);
    CPlayer& b = AddPlayer(1, 330.0f, 0.0f);
    m_sink.Clear();
    struct Step {
        float x;
        bool seen;
    } steps[] = {{330.0f, false}, {319.0f, true}, {335.0f, true}, {340.0f, true}, {341.0f, false}};
    for (const Step& step : steps) {
        SetEntityPosition(b, Vector3(step.x, 0.0f, 10.0f));
        m_streamer->UpdatePlayer(a);
        m_streamer->UpdatePlayer(b);
        EXPECT_EQ(Sees(0, 1), step.seen) << step.x;
        EXPECT_EQ(Sees(1, 0), step.seen) << step.x;
    }
    // One stream-in each way, one stream-out each way, nothing repeated.
    EXPECT_EQ(PlayerStreamMessages(MSG_PLAYER_STREAM_IN), (Pairs{{0, 1}, {1, 0}}));
    EXPECT_EQ(PlayerStreamMessages(MSG_PLAYER_STREAM_OUT), (Pairs{{1, 0}, {0, 1}}));
    const auto in = m_sink.Decoded<PlayerStreamInMsg>(MSG_PLAYER_STREAM_IN);
    ASSERT_EQ(in.size(), 2u);
    EXPECT_EQ(in[0].key, b.GetKey());
    EXPECT_EQ(in[0].position, Vector3(319.0f, 0.0f, 10.0f));
    EXPECT_EQ(in[0].options, b.m_usOptions & 0xFC00);
    EXPECT_EQ(m_sink.WithId(MSG_PLAYER_STREAM_IN)[0].reliability, REL_RELIABLE_ORDERED);
}

TEST_F(StreamerTest, MembershipOutsideAKindsRangeIsFalse)
{
    const struct {
        int viewer;
        EntityKind kind;
        int id;
    } cases[] = {{100, EntityKind::Player, 0}, {-1, EntityKind::Player, 0}, {0, EntityKind::Player, 100},
                 {0, EntityKind::Vehicle, 0},  {0, EntityKind::Vehicle, 1001}, {0, EntityKind::Pickup, 2000},
                 {0, EntityKind::Object, 3000}, {0, EntityKind::Checkpoint, -1}, {0, static_cast<EntityKind>(9), 1}};
    for (const auto& c : cases)
        EXPECT_FALSE(m_streamer->IsStreamedIn(c.viewer, c.kind, c.id)) << c.viewer << " " << c.id;
    int visits = 0;
    m_streamer->ForEachViewer(EntityKind::Vehicle, 5000, [&visits](CPlayer&) { ++visits; });
    EXPECT_EQ(visits, 0);
}

TEST_F(StreamerTest, PlayersNeedTheSameWorldAndBothSpawned)
{
    CPlayer& a = AddPlayer(0, 0.0f, 0.0f);
    CPlayer& b = AddPlayer(1, 10.0f, 0.0f, false);
    m_streamer->UpdatePlayer(a);
    EXPECT_FALSE(Sees(0, 1));
    b.m_bSpawned = true;
    b.m_usWorld = 2;
    m_streamer->UpdatePlayer(a);
    EXPECT_FALSE(Sees(0, 1));
    b.m_usWorld = 1;
    m_streamer->UpdatePlayer(a);
    ASSERT_TRUE(Sees(0, 1));
    // A world change streams out, whatever the distance.
    b.m_usWorld = 3;
    m_streamer->UpdatePlayer(b);
    EXPECT_FALSE(Sees(0, 1));
}

TEST_F(StreamerTest, OtherKindsKeepTheirOwnHysteresis)
{
    CPlayer& a = AddPlayer(0, 0.0f, 0.0f);
    m_pickups.Create(7, Vector3(160.0f, 0.0f, 10.0f));
    struct Step {
        float x;
        bool seen;
    } steps[] = {{160.0f, false}, {149.0f, true}, {165.0f, true}, {170.0f, true}, {171.0f, false}, {151.0f, false}};
    for (const Step& step : steps) {
        // Moving the pickup runs the entity side; the player side must agree.
        m_pickups.Move(7, Vector3(step.x, 0.0f, 10.0f));
        EXPECT_EQ(m_streamer->IsStreamedIn(0, EntityKind::Pickup, 7), step.seen) << step.x;
        m_streamer->UpdatePlayer(a);
        EXPECT_EQ(m_streamer->IsStreamedIn(0, EntityKind::Pickup, 7), step.seen) << step.x;
    }
    EXPECT_EQ(m_pickups.streamedIn, (Pairs{{0, 7}}));
    EXPECT_EQ(m_pickups.streamedOut, (Pairs{{0, 7}}));
    // A vehicle at 290 is not streamed in; at 279 it is; at 295 it stays.
    m_vehicles.Create(3, Vector3(290.0f, 0.0f, 10.0f));
    EXPECT_FALSE(m_streamer->IsStreamedIn(0, EntityKind::Vehicle, 3));
    m_vehicles.Move(3, Vector3(279.0f, 0.0f, 10.0f));
    EXPECT_TRUE(m_streamer->IsStreamedIn(0, EntityKind::Vehicle, 3));
    m_vehicles.Move(3, Vector3(295.0f, 0.0f, 10.0f));
    EXPECT_TRUE(m_streamer->IsStreamedIn(0, EntityKind::Vehicle, 3));
    // A vehicle held by an occupant the viewer sees stays beyond 300.
    m_vehicles.held.insert({0, 3});
    m_vehicles.Move(3, Vector3(900.0f, 0.0f, 10.0f));
    m_streamer->UpdatePlayer(a);
    EXPECT_TRUE(m_streamer->IsStreamedIn(0, EntityKind::Vehicle, 3));
    m_vehicles.held.clear();
    m_streamer->UpdatePlayer(a);
    EXPECT_FALSE(m_streamer->IsStreamedIn(0, EntityKind::Vehicle, 3));
}

TEST_F(StreamerTest, WorldVisibilityDecidesForPickupsObjectsAndCheckpoints)
{
    CPlayer& a = AddPlayer(4, 0.0f, 0.0f);
    a.m_usSecondaryWorld = 7;
    m_pickups.Create(1, Vector3(10, 0, 0), 0);      // world 0: every world
    m_pickups.Create(2, Vector3(10, 0, 0), 7);      // the secondary world
    m_pickups.Create(3, Vector3(10, 0, 0), 10004);  // the private world
    m_pickups.Create(4, Vector3(10, 0, 0), 8);
    m_vehicles.Create(5, Vector3(10, 0, 0), 7);     // vehicles need the player's own world
    m_checkpoints.owners[6] = 5;                   // another player's checkpoint
    m_checkpoints.Create(6, Vector3(10, 0, 0));
    m_checkpoints.owners[7] = 4;
    m_checkpoints.Create(7, Vector3(10, 0, 0));
    m_streamer->UpdatePlayer(a);
    EXPECT_EQ(m_pickups.streamedIn, (Pairs{{4, 1}, {4, 2}, {4, 3}}));
    EXPECT_TRUE(m_vehicles.streamedIn.empty());
    EXPECT_EQ(m_checkpoints.streamedIn, (Pairs{{4, 7}}));
}

TEST_F(StreamerTest, TheAverageVelocityLooksFortyTimesAhead)
{
    CPlayer& a = AddPlayer(0, 10.0f, 0.0f);
    m_pickups.Place(1, Vector3(170.0f, 0.0f, 10.0f));
    m_streamer->UpdatePlayer(a);
    EXPECT_FALSE(m_streamer->IsStreamedIn(0, EntityKind::Pickup, 1));
    // Four reports of 0.5 and one of 0: the average is 0.4, 16 units ahead,
    // which brings the pickup to 144 (the search square around the player
    // itself still has to reach its cell).
    for (int i = 0; i < 4; ++i)
        PushVelocity(a, Vector3(0.5f, 0.0f, 0.0f));
    PushVelocity(a, Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(a.m_vecVelocityAverage.x, 0.4f);
    m_streamer->UpdatePlayer(a);
    EXPECT_TRUE(m_streamer->IsStreamedIn(0, EntityKind::Pickup, 1));
    // Looking the other way, it drops out once beyond 170 both now and ahead.
    ClearVelocityHistory(a);
    for (int i = 0; i < 5; ++i)
        PushVelocity(a, Vector3(-1.0f, 0.0f, 0.0f));
    MoveTo(a, -10.0f, 0.0f);
    EXPECT_FALSE(m_streamer->IsStreamedIn(0, EntityKind::Pickup, 1));
}

TEST_F(StreamerTest, TheVelocityHistoryKeepsTheLastFiveOldestFirstAndTheirMean)
{
    CPlayer& a = AddPlayer(0, 0.0f, 0.0f);
    for (int i = 1; i <= 6; ++i)
        PushVelocity(a, Vector3(static_cast<float>(i), 0.0f, -static_cast<float>(i)));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(a.m_avecVelocityHistory[i], Vector3(static_cast<float>(i + 2), 0.0f, -static_cast<float>(i + 2)));
    EXPECT_EQ(a.m_vecVelocityAverage, Vector3(4.0f, 0.0f, -4.0f));
    ClearVelocityHistory(a);
    EXPECT_EQ(a.m_vecVelocityAverage, Vector3());
    EXPECT_EQ(a.m_avecVelocityHistory[4], Vector3());
}

TEST_F(StreamerTest, FromAVehicleTheVehiclesPositionCounts)
{
    // The player's own position lags behind its vehicle's.
    CPlayer& a = AddPlayer(0, 0.0f, 0.0f);
    m_vehicles.Create(9, Vector3(100.0f, 0.0f, 10.0f));
    m_pickups.Place(1, Vector3(155.0f, 0.0f, 10.0f));
    m_streamer->UpdatePlayer(a);
    EXPECT_FALSE(m_streamer->IsStreamedIn(0, EntityKind::Pickup, 1));
    a.m_usVehicle = 9;
    a.m_usEntryVehicle = 9;
    m_streamer->UpdatePlayer(a);
    EXPECT_TRUE(m_streamer->IsStreamedIn(0, EntityKind::Pickup, 1));
    // Entering alone (no seat yet) does not count.
    a.m_usVehicle = 0;
    MoveTo(a, -20.0f, 0.0f);
    EXPECT_FALSE(m_streamer->IsStreamedIn(0, EntityKind::Pickup, 1));
}

TEST_F(StreamerTest, APlayerInAVehicleTheViewerLacksWaitsForTheVehicle)
{
    CPlayer& a = AddPlayer(0, 0.0f, 0.0f);
    CPlayer& b = AddPlayer(1, 100.0f, 0.0f);
    b.m_usVehicle = 12;
    b.m_usEntryVehicle = 12;
    m_vehicles.Place(12, Vector3(100.0f, 0.0f, 10.0f), 5);  // in a world A cannot see
    m_streamer->UpdatePlayer(a);
    EXPECT_FALSE(Sees(0, 1));
    EXPECT_TRUE(Sees(1, 0));  // the other way round nothing is missing
    m_vehicles.Get(12)->m_usWorld = 1;
    m_streamer->UpdatePlayer(a);
    EXPECT_TRUE(m_streamer->IsStreamedIn(0, EntityKind::Vehicle, 12));
    EXPECT_TRUE(Sees(0, 1));
    const auto in = m_sink.Decoded<PlayerStreamInMsg>(MSG_PLAYER_STREAM_IN);
    ASSERT_FALSE(in.empty());
    EXPECT_EQ(in.back().vehicle, 12);
    EXPECT_EQ(in.back().seat, 0);  // the driver's seat
}

TEST_F(StreamerTest, ASpectatorSeesAroundItsTargetOnly)
{
    CPlayer& s = AddPlayer(0, 0.0f, 0.0f, false);
    CPlayer& t = AddPlayer(1, 1000.0f, 1000.0f);
    AddPlayer(2, 1100.0f, 1000.0f, false);  // near the target, not spawned
    CPlayer& far = AddPlayer(3, 10.0f, 0.0f);  // near the spectator
    m_pickups.Place(5, Vector3(1010.0f, 1000.0f, 0.0f));
    m_checkpoints.owners[6] = 1;
    m_checkpoints.Place(6, Vector3(1010.0f, 1000.0f, 0.0f));
    s.m_bySpectateTarget = 1;
    m_streamer->UpdatePlayer(s);
    EXPECT_TRUE(Sees(0, 1));
    EXPECT_TRUE(Sees(0, 2));   // a candidate need not be spawned
    EXPECT_FALSE(Sees(1, 0));  // no reverse stream-in
    EXPECT_FALSE(Sees(0, 3));  // the spectator itself is not spawned
    EXPECT_TRUE(m_streamer->IsStreamedIn(0, EntityKind::Pickup, 5));
    EXPECT_TRUE(m_streamer->IsStreamedIn(0, EntityKind::Checkpoint, 6));  // no owner rule
    // The spectator keeps what stays in range of the target, and loses it
    // when the target moves off (what it sees of player 2 goes with player
    // 2's own update, which checks its viewers).
    MoveTo(t, 1150.0f, 1000.0f);
    m_streamer->UpdatePlayer(s);
    EXPECT_TRUE(m_streamer->IsStreamedIn(0, EntityKind::Pickup, 5));
    MoveTo(t, -1500.0f, -1500.0f);
    m_streamer->UpdatePlayer(s);
    EXPECT_FALSE(m_streamer->IsStreamedIn(0, EntityKind::Pickup, 5));
    EXPECT_TRUE(Sees(0, 2));
    m_streamer->UpdatePlayer(*m_pool->Get(2));
    EXPECT_FALSE(Sees(0, 2));
    (void)far;
}

TEST_F(StreamerTest, ViewersAreVisitedNewestFirstAndStaleOnesAreDropped)
{
    CPlayer& subject = AddPlayer(5, 0.0f, 0.0f);
    for (int slot : {2, 8, 1})
        m_streamer->UpdatePlayer(AddPlayer(slot, 5.0f, 5.0f));
    auto viewers = [&]() {
        std::vector<int> ids;
        m_streamer->ForEachViewer(EntityKind::Player, 5, [&ids](CPlayer& v) { ids.push_back(v.GetId()); });
        return ids;
    };
    EXPECT_EQ(viewers(), (std::vector<int>{1, 8, 2}));
    m_pool->Delete(8, 1);
    EXPECT_EQ(viewers(), (std::vector<int>{1, 2}));
    // A viewer that streamed the subject out and in again is newest again
    // only once its old entry was dropped; either way it is visited once.
    MoveTo(*m_pool->Get(2), 900.0f, 900.0f);
    m_streamer->UpdatePlayer(subject);
    MoveTo(*m_pool->Get(2), 5.0f, 5.0f);
    EXPECT_EQ(viewers(), (std::vector<int>{2, 1}));
    // Other kinds: slots in order.
    m_pickups.Create(3, Vector3(1, 1, 0));
    std::vector<int> ids;
    m_streamer->ForEachViewer(EntityKind::Pickup, 3, [&ids](CPlayer& v) { ids.push_back(v.GetId()); });
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 5}));
}

TEST_F(StreamerTest, ALeavingPlayerIsStreamedOutEverywhere)
{
    CPlayer& a = AddPlayer(0, 0.0f, 0.0f);
    AddPlayer(1, 10.0f, 0.0f);
    m_vehicles.syncers[4] = 0;
    m_vehicles.Create(4, Vector3(20, 0, 0));
    m_objects.Create(9, Vector3(20, 0, 0));
    m_streamer->UpdatePlayer(a);
    ASSERT_TRUE(Sees(0, 1));
    ASSERT_TRUE(Sees(1, 0));
    m_sink.Clear();
    m_vehicles.ClearRecords();
    ASSERT_TRUE(m_pool->Delete(0, 1));
    EXPECT_EQ(PlayerStreamMessages(MSG_PLAYER_STREAM_OUT), (Pairs{{0, 1}, {1, 0}}));
    EXPECT_FALSE(Sees(1, 0));
    EXPECT_EQ(m_vehicles.streamedOut, (Pairs{{0, 4}}));
    EXPECT_EQ(m_objects.streamedOut, (Pairs{{0, 9}}));
    EXPECT_EQ(m_vehicles.lostSyncers, (Pairs{{4, 0}}));
    // A newcomer in the same slot starts with nothing streamed in.
    CPlayer& c = AddPlayer(0, 5000.0f, 0.0f);
    EXPECT_FALSE(m_streamer->IsStreamedIn(0, EntityKind::Vehicle, 4));
    EXPECT_FALSE(Sees(0, 1));
    std::vector<int> ids;
    m_streamer->ForEachViewer(EntityKind::Player, 1, [&ids](CPlayer& v) { ids.push_back(v.GetId()); });
    EXPECT_TRUE(ids.empty());
    (void)c;
}

TEST_F(StreamerTest, ClearingTheViewOfASpectatorKeepsWhatItsTargetSees)
{
    CPlayer& s = AddPlayer(0, 0.0f, 0.0f);
    AddPlayer(1, 50.0f, 0.0f);
    CPlayer& t = AddPlayer(2, 1000.0f, 0.0f);
    m_pickups.Create(3, Vector3(10, 0, 0));
    m_pickups.Create(4, Vector3(1000, 10, 0));
    s.m_bySpectateTarget = 2;
    m_streamer->UpdatePlayer(s);
    ASSERT_TRUE(Sees(0, 1));
    ASSERT_TRUE(Sees(0, 2));
    ASSERT_TRUE(Sees(1, 0));
    s.m_bSpawned = false;
    m_streamer->ClearPlayerView(s);
    EXPECT_FALSE(Sees(0, 1));
    EXPECT_TRUE(Sees(0, 2));
    EXPECT_FALSE(Sees(1, 0));  // nobody sees the dead spectator
    EXPECT_FALSE(m_streamer->IsStreamedIn(0, EntityKind::Pickup, 3));
    EXPECT_TRUE(m_streamer->IsStreamedIn(0, EntityKind::Pickup, 4));
    // Without a target the view is emptied.
    s.m_bySpectateTarget = NO_PLAYER;
    m_streamer->ClearPlayerView(s);
    EXPECT_FALSE(Sees(0, 2));
    EXPECT_FALSE(m_streamer->IsStreamedIn(0, EntityKind::Pickup, 4));
    (void)t;
}

TEST_F(StreamerTest, OnePlayerIsUpdatedPerPassAndACycleStartsAtMostOncePerInterval)
{
    // Each player has a pickup of its own within reach; a stream-in tells
    // which player a pass updated.
    for (int slot : {3, 10, 99}) {
        AddPlayer(slot, slot * 30.0f - 1500.0f, 1500.0f);
        m_pickups.Place(slot, Vector3(slot * 30.0f - 1500.0f, 1500.0f, 0.0f));
    }
    auto updated = [&](uint32_t now) {
        m_pickups.ClearRecords();
        m_streamer->Tick(now);
        return m_pickups.streamedIn.empty() ? -1 : m_pickups.streamedIn[0].first;
    };
    EXPECT_EQ(updated(500), -1);   // under 1000 ms since the (zero) start
    EXPECT_EQ(updated(1000), 3);   // a cycle starts
    EXPECT_EQ(updated(1001), 10);
    EXPECT_EQ(updated(1002), 99);  // slot 99 ends the cycle at once
    m_pickups.Destroy(3);
    m_pickups.Place(3, Vector3(3 * 30.0f - 1500.0f, 1500.0f, 0.0f));
    EXPECT_EQ(updated(1003), -1);  // too early for the next cycle
    EXPECT_EQ(updated(1999), -1);
    EXPECT_EQ(updated(2000), 3);
}

TEST_F(StreamerTest, TheProximityPassPicksTheNearestViewerOfOneVehiclePerPass)
{
    AddPlayer(0, 40.0f, 0.0f);
    AddPlayer(1, 30.0f, 0.0f);
    AddPlayer(2, 5.0f, 0.0f);  // nearest, but does not have the vehicle
    m_vehicles.Place(1, Vector3(0, 0, 10));
    m_vehicles.Place(2, Vector3(1500, 1500, 10));
    for (int slot : {0, 1})
        ASSERT_TRUE(m_streamer->StreamIn(*m_pool->Get(slot), EntityKind::Vehicle, *m_vehicles.Get(1)));
    m_streamer->Tick(1000);
    m_streamer->Tick(1001);
    m_streamer->Tick(1002);  // the cycle is over: too early for a new one
    ASSERT_EQ(m_vehicles.proximity.size(), 2u);
    EXPECT_EQ(m_vehicles.proximity[0].id, 1);
    EXPECT_EQ(m_vehicles.proximity[0].slot, 1);
    EXPECT_NEAR(m_vehicles.proximity[0].distance, 30.0f, 0.01f);
    EXPECT_EQ(m_vehicles.proximity[1].id, 2);
    EXPECT_EQ(m_vehicles.proximity[1].slot, 255);
    EXPECT_FLOAT_EQ(m_vehicles.proximity[1].distance, 100.0f);
}

TEST_F(StreamerTest, TheFarListNamesSpawnedPlayersOfTheWorldThatAreNotStreamedIn)
{
    CPlayer& a = AddPlayer(0, 0.0f, 0.0f);
    AddPlayer(1, 10.0f, 0.0f);  // streamed in: not listed
    CPlayer& far = AddPlayer(2, -2350.0f, 1950.0f);
    SetEntityPosition(far, Vector3(-2350.0f, 1950.0f, 20000.0f));
    AddPlayer(3, 1000.0f, 0.0f, false);  // not spawned
    AddPlayer(4, 1000.0f, 0.0f).m_usWorld = 2;
    AddPlayer(5, 1234.56f, -0.09f);
    m_streamer->UpdatePlayer(a);
    m_sink.Clear();
    m_streamer->SendFarPlayers(a);
    const auto lists = m_sink.Decoded<FarPlayersMsg>(MSG_FAR_PLAYERS);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(m_sink.sent[0].reliability, REL_UNRELIABLE);
    ASSERT_EQ(lists[0].players.size(), 2u);
    // Newest first; tenths truncated towards zero; a height of 20000 does
    // not fit in tenths and is sent as the largest value.
    EXPECT_EQ(lists[0].players[0].slot, 5);
    EXPECT_EQ(lists[0].players[0].x, 12345);
    EXPECT_EQ(lists[0].players[0].y, 0);
    EXPECT_EQ(lists[0].players[1].slot, 2);
    EXPECT_EQ(lists[0].players[1].x, -23500);
    EXPECT_EQ(lists[0].players[1].y, 19500);
    EXPECT_EQ(lists[0].players[1].z, 32767);
}

TEST(FarCoordinate, TenthsSaturateInsteadOfOverflowing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float value;
        int16_t tenths;
    } cases[] = {{0.0f, 0},           {1.29f, 12},         {-1.29f, -12},       {3276.7f, 32766},  // 3276.69995...
                 {3276.75f, 32767},    {20000.0f, 32767},   {-3276.8f, -32768},  {-100000.0f, -32768},
                 {nan, 0},            {std::numeric_limits<float>::infinity(), 32767}};
    for (const auto& c : cases)
        EXPECT_EQ(FarCoordinate(c.value), c.tenths) << c.value;
}

TEST_F(StreamerTest, APlayerAloneInItsWorldGetsOneEmptyFarListAfterMovingThere)
{
    CPlayer& a = AddPlayer(0, 0.0f, 0.0f);
    AddPlayer(1, 1000.0f, 1000.0f);
    // The player tick sends the list when more than 1500 ms have passed.
    a.m_uLastFarListTime = 0;
    auto listsAt = [&](uint32_t now) {
        m_sink.Clear();
        a.Process(now);
        return m_sink.Decoded<FarPlayersMsg>(MSG_FAR_PLAYERS);
    };
    ASSERT_EQ(listsAt(1501).size(), 1u);
    EXPECT_TRUE(listsAt(3001).empty());  // exactly 1500: not yet
    // Moving to world 2 (as SetWorld does) forces the next list, even empty.
    a.m_usWorld = 2;
    a.m_bFarListSent = true;
    m_streamer->UpdatePlayer(a);
    const auto lists = listsAt(3002);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_TRUE(lists[0].players.empty());
    EXPECT_TRUE(listsAt(4503).empty());
    EXPECT_TRUE(listsAt(6004).empty());
}

TEST_F(StreamerTest, WorldKeysAreToldOnceAndClearedInMessagesOfTen)
{
    auto messages = [&]() {
        auto all = m_sink.Decoded<WorldKeyListMsg>(MSG_WORLD_KEY_LIST);
        m_sink.Clear();
        return all;
    };
    m_streamer->AddWorldKey(1, 2, 3, 4);
    m_streamer->AddWorldKey(1, 2, 3, 4);
    auto added = messages();
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].mode, 0);
    EXPECT_EQ(added[0].keys, (std::vector<uint64_t>{0x0004000300020001ull}));
    m_streamer->RemoveWorldKey(9, 9, 9, 9);  // not there: nothing
    EXPECT_TRUE(messages().empty());
    m_streamer->RemoveWorldKey(1, 2, 3, 4);
    auto removed = messages();
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].mode, 1);

    // 25 keys, added in descending order, are kept and sent ascending.
    for (int i = 25; i >= 1; --i)
        m_streamer->AddWorldKey(static_cast<uint16_t>(i), 0, 0, static_cast<uint16_t>(i % 2));
    messages();
    // A joining player gets them all, added, ten at a time, and only it.
    AddPlayer(6, 0.0f, 0.0f);
    const auto joined = m_sink.WithId(MSG_WORLD_KEY_LIST);
    ASSERT_EQ(joined.size(), 3u);
    for (const auto& m : joined)
        EXPECT_EQ(m.playerId, 6);
    auto atJoin = messages();
    EXPECT_EQ(atJoin[0].mode, 0);
    EXPECT_EQ(atJoin[0].keys[0], 2u);  // even i sorts first: d = 0
    m_streamer->ClearWorldKeys();
    auto cleared = messages();
    ASSERT_EQ(cleared.size(), 3u);
    EXPECT_EQ(cleared[0].keys.size(), 10u);
    EXPECT_EQ(cleared[1].keys.size(), 10u);
    EXPECT_EQ(cleared[2].keys.size(), 5u);
    for (const auto& m : cleared)
        EXPECT_EQ(m.mode, 1);
    for (size_t i = 1; i < cleared[0].keys.size(); ++i)
        EXPECT_LT(cleared[0].keys[i - 1], cleared[0].keys[i]);
    m_streamer->ClearWorldKeys();  // empty: nothing at all
    EXPECT_TRUE(messages().empty());
}

TEST(ViewSets, ListEntriesComeFromBlocksOfFiveHundredThatAreReused)
{
    auto sets = std::make_unique<CViewSets>();
    for (int id = 0; id < 501; ++id)
        ASSERT_TRUE(sets->AddEntry(0, EntityKind::Object, id));
    EXPECT_EQ(sets->BlockCount(), 2u);
    EXPECT_TRUE(sets->AddEntry(0, EntityKind::Object, 5));  // listed already
    EXPECT_EQ(sets->EntriesInUse(), 501u);
    sets->Walk(0, EntityKind::Object, [](int id) { return id % 2 == 0; });
    EXPECT_EQ(sets->EntriesInUse(), 251u);
    EXPECT_FALSE(sets->IsListed(0, EntityKind::Object, 5));
    for (int id = 0; id < 250; ++id)
        ASSERT_TRUE(sets->AddEntry(1, EntityKind::Checkpoint, id));
    EXPECT_EQ(sets->BlockCount(), 2u);
    sets->ClearSlot(0, EntityKind::Object);
    EXPECT_EQ(sets->EntriesInUse(), 250u);
}

}  // namespace
