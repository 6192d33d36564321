// Synchronisation, anticheat and player actions on CPlayer, with a
// recording sink, a fake streamer and fake vehicles and objects: what is
// stored, which callbacks are raised, and what the tick relays to whom.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "entities/sector_grid.h"
#include "net/network.h"
#include "players/player_pool.h"
#include "players/player_streaming.h"
#include "players/weapon_slots.h"
#include "plugins/plugin_manager.h"
#include "shared/message_ids.h"
#include "support/player_world.h"
#include "support/sync_messages.h"
#include "tazu_plugin.h"

namespace {

// The recorder hooks below are free functions with no fixture to write to, so they share this
// global list. It keeps call order, and SetUp and Spawned empty it, so a test sees only what
// happened after its last Spawned call.
std::vector<std::string> g_callbacks;

void Note(const std::string& text)
{
    g_callbacks.push_back(text);
}
// Notes both states even when they are equal, which is how a test can see that the callback is
// raised without a change, as in "state 0 1>1". The tests compare these strings exactly, so
// changing a format here breaks their expectations.
void OnState(int32_t id, int32_t from, int32_t to)
{
    Note("state " + std::to_string(id) + " " + std::to_string(from) + ">" + std::to_string(to));
}
void OnUpdate(int32_t id, int32_t type) { Note("update " + std::to_string(id) + " " + std::to_string(type)); }
void OnKeys(int32_t, uint32_t from, uint32_t to) { Note("keys " + std::to_string(from) + ">" + std::to_string(to)); }
void OnAction(int32_t, int32_t from, int32_t to) { Note("action " + std::to_string(from) + ">" + std::to_string(to)); }
// std::to_string promotes the uint8_t to int, so a flag of 1 is noted as the digit "1" and not as
// a control character.
void OnBurning(int32_t, uint8_t on) { Note("burning " + std::to_string(on)); }
void OnCrouch(int32_t, uint8_t on) { Note("crouch " + std::to_string(on)); }
void OnBeginTyping(int32_t id) { Note("typing " + std::to_string(id)); }
void OnEndTyping(int32_t id) { Note("typed " + std::to_string(id)); }
void OnAway(int32_t id, uint8_t away) { Note("away " + std::to_string(id) + " " + std::to_string(away)); }

// Who sees whom: (viewer, subject) pairs for players, (viewer, kind, id) for
// the other kinds.
class FakeStreaming final : public IPlayerStreaming {
public:
    explicit FakeStreaming(CPlayerPool& pool) : m_pool(pool) {}
    // A view exists only if a test added it through See, and it is directional: player 0 seeing
    // player 1 says nothing about the reverse.
    bool IsStreamedIn(int viewer, EntityKind kind, int id) const override
    {
        return m_views.count({viewer, static_cast<int>(kind), id}) != 0;
    }
    void UpdatePlayer(CPlayer&) override {}
    void RemovePlayer(CPlayer&) override {}
    void ClearPlayerView(CPlayer&) override {}
    void SendFarPlayers(CPlayer&) override {}
    void SendWorldKeys(CPlayer&) override {}
    CSectorGrid& GetGrid(EntityKind) override { return m_grid; }
    void See(int viewer, EntityKind kind, int id) { m_views.insert({viewer, static_cast<int>(kind), id}); }

protected:
    // Walks the slots in ascending order and skips empty ones, so a view recorded for a slot that
    // holds no player is ignored. The context pointer is handed through to the visitor untouched.
    void VisitViewers(EntityKind kind, int id, ViewerVisit visit, void* context) override
    {
        for (int slot = 0; slot < MAX_PLAYERS; ++slot) {
            CPlayer* viewer = m_pool.Get(slot);
            if (viewer && IsStreamedIn(slot, kind, id))
                visit(*viewer, context);
        }
    }

private:
    struct View {
        int viewer, kind, id;
        // std::set needs a strict ordering. Comparing all three fields keeps a player and a
        // vehicle with the same id apart.
        bool operator<(const View& o) const
        {
            return std::tie(viewer, kind, id) < std::tie(o.viewer, o.kind, o.id);
        }
    };
    CPlayerPool& m_pool;
    std::set<View> m_views;
    CSectorGrid m_grid;
};

struct Pose {
    Vector3 position;
    Quaternion rotation;
};

// Vehicles that exist with a pose; every seat confirms.
class FakeVehicles final : public ISyncVehicles {
public:
    // On an unknown id this returns false and leaves both outputs as the caller had them.
    bool GetPose(int id, Vector3& position, Quaternion& rotation) override
    {
        if (!Exists(id))
            return false;
        position = poses[id].position;
        rotation = poses[id].rotation;
        return true;
    }
    int GetModel(int id) override { return Exists(id) ? model : -1; }
    int GetWorld(int id) override { return Exists(id) ? 1 : -1; }
    bool NamesDriver(int id, int) override { return Exists(id); }
    bool NamesPassenger(int id, int, int) override { return Exists(id); }
    // Writes the vehicle into the player, as a successful confirmation must, but leaves the entry
    // fields alone. The state change to driver is therefore made by the player code under test and
    // not by this fake.
    bool ConfirmDriverSeat(CPlayer& player, int id) override
    {
        if (!Exists(id))
            return false;
        player.m_usVehicle = static_cast<uint16_t>(id);
        return true;
    }
    bool ConfirmPassengerSeat(CPlayer& player, int id, int seat) override
    {
        // Seats 0 to 7 are accepted. A refused seat returns before the player is touched.
        if (!Exists(id) || seat < 0 || seat > 7)
            return false;
        player.m_usVehicle = static_cast<uint16_t>(id);
        player.m_byEntrySeat = static_cast<uint8_t>(seat);
        return true;
    }
    // Does not look at poses, so a test can seat a player in a vehicle it never created and still
    // count the leave.
    void LeaveVehicle(CPlayer& player, bool) override
    {
        ++leaves;
        player.m_usVehicle = 0;
        player.m_usEntryVehicle = 0;
        player.m_byEntryState = 0;
    }
    // Records the report without moving the stored pose. BuildRecord therefore keeps returning the
    // pose the test set, which lets a test tell the vehicle's own state from the position a driver
    // reported.
    void ApplyUpdate(int id, CPlayer&, const VehicleStateRecord& record) override
    {
        applied.push_back({id, record.vecPosition});
    }
    void MarkUsed(int, uint32_t) override {}
    bool BuildRecord(int id, VehicleStateRecord& record) override
    {
        if (!Exists(id))
            return false;
        // Only the position is filled in; the other fields of the record stay as the caller passed
        // them.
        record.vecPosition = poses[id].position;
        return true;
    }
    bool Exists(int id) { return poses.count(id) != 0; }

    // Membership in this map is what makes a vehicle exist. A default Pose is enough for tests
    // that only need the id to be valid.
    std::map<int, Pose> poses;
    int model = 130;
    int leaves = 0;
    std::vector<std::pair<int, Vector3>> applied;
};

class FakeObjects final : public ISurfaceObjects {
public:
    bool GetPose(int id, Vector3& position, Quaternion& rotation) override
    {
        auto it = poses.find(id);
        if (it == poses.end())
            return false;
        position = it->second.position;
        rotation = it->second.rotation;
        return true;
    }
    std::map<int, Pose> poses;
};

// Health is set to 100 because a report is also judged for health. Tests that store a lower value
// first use this record to produce an increase, and those that want no health change must lower it
// themselves.
OnFootRecord Standing(float x, float y, float z)
{
    OnFootRecord record;
    record.vecPosition = {x, y, z};
    record.byHealth = 100;
    return record;
}

class PlayerSyncTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_callbacks.clear();
        // Dropping earlier plugins first leaves the recorder as the one registered here, so a
        // callback is not noted twice.
        PluginManager().Reset();
        PluginCallbacks* callbacks = PluginManager().GetCallbacks(PluginManager().RegisterPlugin("recorder", nullptr));
        callbacks->OnPlayerStateChange = OnState;
        callbacks->OnPlayerUpdate = OnUpdate;
        callbacks->OnPlayerKeysChange = OnKeys;
        callbacks->OnPlayerActionChange = OnAction;
        callbacks->OnPlayerBurningChange = OnBurning;
        callbacks->OnPlayerCrouchChange = OnCrouch;
        callbacks->OnPlayerBeginTyping = OnBeginTyping;
        callbacks->OnPlayerEndTyping = OnEndTyping;
        callbacks->OnPlayerAwayChange = OnAway;
        m_pool.SetStreaming(&m_streaming);
        // Reports receive m_env directly while Tick passes the pool only a time, so the links have
        // to be set in both places. Vehicles stay unlinked until a test calls UseVehicles, which
        // lets a test run with no vehicles at all.
        m_env.links.pObjects = &m_objects;
        m_pool.SetSyncLinks(m_env.links);
    }
    void UseVehicles()
    {
        // Changes the environment and then hands the links to the pool again, so that reports and
        // the tick work with the same vehicles.
        m_env.links.pVehicles = &m_vehicles;
        m_pool.SetSyncLinks(m_env.links);
    }
    // Members are destroyed in reverse order of declaration, so m_streaming, m_vehicles and
    // m_objects would go before m_players and its pool. Resetting the pool here prevents players
    // from leaving through a destroyed fake. m_pool refers to nothing valid afterwards.
    void TearDown() override
    {
        // The players leave while their fake streaming still exists.
        m_players.pool.reset();
        PluginManager().Reset();
    }

    // A joined, spawned player (its join messages and callbacks dropped).
    CPlayer& Spawned(int slot, const char* name)
    {
        EXPECT_TRUE(m_pool.Add(slot, name, "uid", "uid2", m_env.now));
        CPlayer& player = *m_pool.Get(slot);
        // Spawn state is written directly, so no spawn request or its checks are involved. The
        // sink and the callback list are cleared after the join, so add all players before
        // producing events the test wants to inspect.
        player.m_bSpawned = true;
        player.m_nState = PLAYER_STATE_ON_FOOT;
        m_sink.Clear();
        g_callbacks.clear();
        return player;
    }
    // The clock is m_env.now and does not advance by itself. Repeated ticks happen at the same
    // instant unless the test moves it.
    void Tick() { m_pool.Tick(m_env.now); }
    // The relays of one kind that went to `viewer`, decoded.
    template <class TMsg>
    std::vector<TMsg> RelaysTo(int id, int viewer)
    {
        // Messages for other receivers are skipped before the priority check and decoding, so
        // those expectations cover only the relays sent to this viewer.
        std::vector<TMsg> relays;
        for (const SentMessage& m : m_sink.WithId(id)) {
            if (m.playerId != viewer)
                continue;
            EXPECT_EQ(m.priority, HIGH_PRIO);
            TMsg decoded;
            EXPECT_TRUE(Decode(m.payload, decoded));
            relays.push_back(decoded);
        }
        return relays;
    }

    // Must stay the first member: the three references below point into it, and m_streaming is
    // built from m_pool.
    PlayerWorld m_players;
    CRecordingSink& m_sink = m_players.sink;
    OutputCapture& m_output = m_players.output;
    CPlayerPool& m_pool = *m_players.pool;
    FakeStreaming m_streaming{m_pool};
    FakeVehicles m_vehicles;
    FakeObjects m_objects;
    SyncEnv m_env;
};

TEST_F(PlayerSyncTest, PositionsAreSanitisedAndTwoReportsInOneTickRelayOnceWithTheSecond)
{
    CPlayer& alice = Spawned(0, "Alice");
    Spawned(1, "Bob");
    m_streaming.See(1, EntityKind::Player, 0);

    // x is limited to 1550 and the NaN becomes 0, so it cannot spread into later arithmetic. The
    // next report shows the other limits: y goes from -3000 to -1950 and z from 25000 to 20000.
    alice.ProcessOnFoot(Standing(5000.0f, 0.0f, std::numeric_limits<float>::quiet_NaN()), true, m_env);
    EXPECT_EQ(alice.m_vecPosition, Vector3(1550.0f, 0.0f, 0.0f));
    alice.ProcessOnFoot(Standing(10.0f, -3000.0f, 25000.0f), true, m_env);
    EXPECT_EQ(alice.m_vecPosition, Vector3(10.0f, -1950.0f, 20000.0f));
    EXPECT_TRUE(m_sink.sent.empty()) << "reception only stores";

    Tick();
    // Both reports were stored before this tick, the second over the first, so one relay leaves
    // with the later position.
    const auto relays = RelaysTo<OnFootRelayMsg>(MSG_ONFOOT_SYNC_RELAY, 1);
    ASSERT_EQ(relays.size(), 1u);
    EXPECT_EQ(relays[0].slot, 0);
    EXPECT_EQ(relays[0].onFoot.vecPosition, Vector3(10.0f, -1950.0f, 20000.0f));
    EXPECT_EQ(m_sink.WithId(MSG_ONFOOT_SYNC_RELAY)[0].reliability, REL_UNRELIABLE);

    m_sink.Clear();
    // The first tick used up the pending relay. Without a new report, the same stored position is
    // not sent again.
    Tick();
    EXPECT_TRUE(m_sink.WithId(MSG_ONFOOT_SYNC_RELAY).empty()) << "nothing new, nothing relayed";
}

TEST_F(PlayerSyncTest, RelaysGoOnlyToPlayersThatHaveTheSenderStreamedIn)
{
    CPlayer& alice = Spawned(0, "Alice");
    Spawned(1, "Bob");
    Spawned(2, "Carol");
    m_streaming.See(2, EntityKind::Player, 0);
    m_streaming.See(0, EntityKind::Player, 1);  // Alice sees Bob: irrelevant

    OnFootRecord onFoot = Standing(1.0f, 2.0f, 3.0f);
    AimRecord aim;
    aim.vecAimPosition = {4.0f, 5.0f, 6.0f};
    aim.vecAimDirection = {0.0f, 1.0f, 0.0f};
    alice.ProcessAim(onFoot, aim, m_env);
    Tick();
    // Counts everything in the sink and not just aim relays, so a copy sent to Bob or back to
    // Alice would fail here too.
    ASSERT_EQ(m_sink.sent.size(), 1u);
    EXPECT_EQ(m_sink.sent[0].playerId, 2);
    const auto relays = RelaysTo<AimRelayMsg>(MSG_AIM_SYNC_RELAY, 2);
    ASSERT_EQ(relays.size(), 1u);
    EXPECT_EQ(relays[0].aim.vecAimPosition, aim.vecAimPosition);
    EXPECT_EQ(alice.m_nState, PLAYER_STATE_AIMING);
}

TEST_F(PlayerSyncTest, AReportFromAPlayerNotSpawnedOnlyTouchesIt)
{
    // Added without Spawned because that helper would mark the player as spawned. The join time is
    // 0, so the tick at 5000 finds 5000 ms of silence and reports the player away.
    ASSERT_TRUE(m_pool.Add(0, "Alice", "uid", "uid2", 0));
    CPlayer& alice = *m_pool.Get(0);
    m_env.now = 5000;
    Tick();  // reported away
    g_callbacks.clear();
    alice.ProcessOnFoot(Standing(100.0f, 100.0f, 10.0f), true, m_env);
    // The report ends the away state and refreshes the update time, and nothing else. There is no
    // "update" entry, the position keeps its default and no relay is left pending.
    EXPECT_EQ(g_callbacks, std::vector<std::string>{"away 0 0"});
    EXPECT_EQ(alice.m_uLastUpdateTime, 5000u);
    EXPECT_EQ(alice.m_vecPosition, Vector3());
    EXPECT_EQ(alice.m_nState, PLAYER_STATE_NOT_SPAWNED);
    EXPECT_EQ(alice.m_byPendingRelay, RELAY_NONE);
}

TEST_F(PlayerSyncTest, ChangeCallbacksAndStateFollowTheReport)
{
    CPlayer& alice = Spawned(0, "Alice");
    OnFootRecord record = Standing(0, 0, 0);
    record.usKeys = 0x0001;
    record.byAction = 3;
    record.byFlags = 0x02;  // crouching
    alice.ProcessOnFoot(record, true, m_env);
    // The order is part of the expectation: keys, action, flags, state, then the update. State is
    // raised although it stays at 1, while the other changes are raised only when the value
    // differs.
    EXPECT_EQ(g_callbacks, (std::vector<std::string>{"keys 0>1", "action 0>3", "crouch 1", "state 0 1>1", "update 0 0"}));

    g_callbacks.clear();
    record.byFlags = 0x01;  // burning, no longer crouching
    alice.ProcessOnFoot(record, true, m_env);
    // Keys and action are the same as in the previous report, so they raise nothing. Flags went
    // from 0x02 to 0x01, which flips two bits: burning is raised first, then crouch with 0.
    EXPECT_EQ(g_callbacks, (std::vector<std::string>{"burning 1", "crouch 0", "state 0 1>1", "update 0 0"}));
    EXPECT_EQ(alice.m_byFlags, 0x01);
}

TEST_F(PlayerSyncTest, KeyBit0200FollowsTheOptions)
{
    CPlayer& alice = Spawned(0, "Alice");
    UseVehicles();
    m_vehicles.poses[7] = Pose{};
    DriverRecord driver;
    driver.usVehicle = 7;
    // Carries bit 0x0200 together with 0x0001. When the bit is filtered out the result is 0x0001,
    // which shows that the other key survives.
    driver.usKeys = 0x0201;
    struct Case {
        uint16_t options;
        bool serverFlag;
        uint16_t footKeys, driverKeys;
    } cases[] = {
        {PLAYER_OPTIONS_DEFAULT, false, 0x0201, 0x0201},
        {PLAYER_OPTIONS_DEFAULT & ~0x0002, false, 0x0201, 0x0001},  // option 1 cleared: drivers lose it
        {PLAYER_OPTIONS_DEFAULT & ~0x0040, false, 0x0001, 0x0001},  // option 6 cleared: everyone loses it
        {PLAYER_OPTIONS_DEFAULT, true, 0x0201, 0x0001},             // the server's flag: drivers lose it
    };
    for (const Case& c : cases) {
        alice.m_usOptions = c.options;
        m_env.bServerDriverKeyFlag = c.serverFlag;
        OnFootRecord onFoot = Standing(0, 0, 0);
        onFoot.usKeys = 0x0201;
        alice.ProcessOnFoot(onFoot, true, m_env);
        EXPECT_EQ(alice.m_usKeys, c.footKeys) << std::hex << c.options;
        alice.ProcessDriver(driver, VehicleStateRecord(), m_env);
        EXPECT_EQ(alice.m_usKeys, c.driverKeys) << std::hex << c.options;
        // The record built for relaying carries the filtered keys, so other players do not receive
        // a bit that was removed on reception.
        EXPECT_EQ(alice.BuildDriverRecord().usKeys, c.driverKeys);
    }
}

TEST_F(PlayerSyncTest, DriverAndPassengerReportsForAVehicleThatDoesNotExistPutThePlayerOnFoot)
{
    CPlayer& alice = Spawned(0, "Alice");
    Spawned(1, "Bob");
    m_streaming.See(1, EntityKind::Player, 0);
    DriverRecord driver;
    // UseVehicles is not called here, so no vehicle can be found and both reports take the
    // fallback.
    driver.usVehicle = 12;
    VehicleStateRecord vehicle;
    vehicle.vecPosition = {100.0f, 200.0f, 9000000.0f};
    alice.ProcessDriver(driver, vehicle, m_env);
    EXPECT_EQ(alice.m_nState, PLAYER_STATE_ON_FOOT);
    // The fallback takes its position from the vehicle record and applies the same limits as an
    // on-foot report: z drops from 9000000 to 20000.
    EXPECT_EQ(alice.m_vecPosition, Vector3(100.0f, 200.0f, 20000.0f));
    PassengerRecord passenger;
    passenger.usVehicle = 12;
    passenger.bySeat = 1;
    alice.ProcessPassenger(passenger, m_env);
    EXPECT_EQ(alice.m_nState, PLAYER_STATE_ON_FOOT);
    Tick();
    EXPECT_TRUE(m_sink.WithId(MSG_DRIVER_SYNC_RELAY).empty());
    EXPECT_TRUE(m_sink.WithId(MSG_PASSENGER_SYNC_RELAY).empty());
    // The two seat reports ended up as on-foot state, so Bob gets a single on-foot relay and no
    // seat relay.
    EXPECT_EQ(RelaysTo<OnFootRelayMsg>(MSG_ONFOOT_SYNC_RELAY, 1).size(), 1u);
}

TEST_F(PlayerSyncTest, DriverAndPassengerRelaysSkipReceiversWithoutTheVehicle)
{
    CPlayer& alice = Spawned(0, "Alice");
    CPlayer& bob = Spawned(1, "Bob");
    Spawned(2, "Carol");
    Spawned(3, "Dave");
    UseVehicles();
    m_vehicles.poses[5] = Pose{{10.0f, 20.0f, 30.0f}, Quaternion()};
    // Carol and Dave both see the two players, so the vehicle view is the only difference between
    // them. That isolates the check on the vehicle from the check on the sender.
    for (int viewer : {2, 3}) {
        m_streaming.See(viewer, EntityKind::Player, 0);
        m_streaming.See(viewer, EntityKind::Player, 1);
    }
    m_streaming.See(2, EntityKind::Vehicle, 5);  // Dave does not have the vehicle

    DriverRecord driver;
    driver.usVehicle = 5;
    // The reported vehicle record is a default one. The relay still shows 10, 20, 30 because its
    // vehicle part is built from the vehicle when the tick runs.
    alice.ProcessDriver(driver, VehicleStateRecord(), m_env);
    PassengerRecord passenger;
    passenger.usVehicle = 5;
    passenger.bySeat = 2;
    passenger.byHealth = 70;
    bob.ProcessPassenger(passenger, m_env);
    Tick();
    const auto drivers = RelaysTo<DriverRelayMsg>(MSG_DRIVER_SYNC_RELAY, 2);
    ASSERT_EQ(drivers.size(), 1u);
    EXPECT_EQ(drivers[0].driver.usVehicle, 5);
    EXPECT_EQ(drivers[0].vehicle.vecPosition, Vector3(10.0f, 20.0f, 30.0f)) << "the vehicle's own state";
    const auto passengers = RelaysTo<PassengerRelayMsg>(MSG_PASSENGER_SYNC_RELAY, 2);
    ASSERT_EQ(passengers.size(), 1u);
    EXPECT_EQ(passengers[0].passenger.bySeat, 2);
    EXPECT_EQ(passengers[0].passenger.byHealth, 70);
    EXPECT_TRUE(RelaysTo<DriverRelayMsg>(MSG_DRIVER_SYNC_RELAY, 3).empty());
    EXPECT_TRUE(RelaysTo<PassengerRelayMsg>(MSG_PASSENGER_SYNC_RELAY, 3).empty());
    EXPECT_EQ(alice.m_nState, PLAYER_STATE_DRIVER);
    EXPECT_EQ(bob.m_nState, PLAYER_STATE_PASSENGER);
}

TEST_F(PlayerSyncTest, OnASurfaceReceiversThatHaveItGetTheRelativePosition)
{
    CPlayer& alice = Spawned(0, "Alice");
    Spawned(1, "Bob");
    Spawned(2, "Carol");
    UseVehicles();
    m_streaming.See(1, EntityKind::Player, 0);
    m_streaming.See(2, EntityKind::Player, 0);
    // Vehicle 12 and object 20 (surface 1021), each turned a quarter about z.
    const float half = std::sqrt(0.5f);
    // A quaternion of (0, 0, 0.7071, 0.7071) turns 90 degrees about z. The reported offset (2, 0,
    // 1) becomes (0, 2, 1), and adding (100, 50, 10) gives the world position (100, 52, 11)
    // expected below.
    const Pose pose{{100.0f, 50.0f, 10.0f}, Quaternion(0.0f, 0.0f, half, half)};
    m_vehicles.poses[12] = pose;
    m_objects.poses[20] = pose;
    m_streaming.See(1, EntityKind::Vehicle, 12);
    m_streaming.See(1, EntityKind::Object, 20);

    // Vehicles use their own id as the surface and objects are shifted by 1001, so 1021 means
    // object 20 and 1022 means object 21.
    for (uint16_t surface : {12, 1021}) {
        OnFootRecord record = Standing(2.0f, 0.0f, 1.0f);
        record.usSurface = surface;
        alice.ProcessOnFoot(record, true, m_env);
        EXPECT_EQ(alice.m_usSurface, surface);
        EXPECT_NEAR(alice.m_vecPosition.x, 100.0f, 1e-4f) << surface;
        EXPECT_NEAR(alice.m_vecPosition.y, 52.0f, 1e-4f) << surface;
        EXPECT_NEAR(alice.m_vecPosition.z, 11.0f, 1e-4f) << surface;
        // Drops the relays of the previous surface, so the counts of one below belong to this
        // pass.
        m_sink.Clear();
        Tick();
        const auto withSurface = RelaysTo<OnFootRelayMsg>(MSG_ONFOOT_SYNC_RELAY, 1);
        const auto withoutSurface = RelaysTo<OnFootRelayMsg>(MSG_ONFOOT_SYNC_RELAY, 2);
        ASSERT_EQ(withSurface.size(), 1u);
        ASSERT_EQ(withoutSurface.size(), 1u);
        // Bob has the surface and can place the player relative to it, so he gets the offset as
        // reported. Carol does not have it and gets the computed world position, though the
        // surface id is sent to both.
        EXPECT_EQ(withSurface[0].onFoot.vecPosition, Vector3(2.0f, 0.0f, 1.0f)) << surface;
        EXPECT_EQ(withoutSurface[0].onFoot.vecPosition, alice.m_vecPosition) << surface;
        EXPECT_EQ(withSurface[0].onFoot.usSurface, surface);
        EXPECT_EQ(withoutSurface[0].onFoot.usSurface, surface);
    }

    // Standing on an object at the edge of the world keeps the player inside.
    m_objects.poses[21] = Pose{{1549.0f, 0.0f, 10.0f}, Quaternion()};
    OnFootRecord atEdge = Standing(5.0f, 0.0f, 0.0f);
    atEdge.usSurface = 1022;
    alice.ProcessOnFoot(atEdge, true, m_env);
    // The sum 1549 + 5 = 1554 is limited to 1550. Limits therefore have to be applied after the
    // offset is added, since the object's position and the offset are both within range on their
    // own.
    EXPECT_EQ(alice.m_vecPosition, Vector3(1550.0f, 0.0f, 10.0f));

    // A surface that does not exist is the ground.
    for (uint16_t surface : {13, 1500}) {
        OnFootRecord record = Standing(2.0f, 0.0f, 1.0f);
        record.usSurface = surface;
        alice.ProcessOnFoot(record, true, m_env);
        // The surface is stored as 0 and the reported position is then taken as a world position,
        // not as an offset.
        EXPECT_EQ(alice.m_usSurface, 0);
        EXPECT_EQ(alice.m_vecPosition, Vector3(2.0f, 0.0f, 1.0f));
    }
}

TEST_F(PlayerSyncTest, AnOnFootReportFromASeatedPlayerLeavesTheVehicle)
{
    CPlayer& alice = Spawned(0, "Alice");
    UseVehicles();
    // The seat is written directly, as if an entry had completed. The on-foot report alone has to
    // trigger the single LeaveVehicle call.
    alice.m_usEntryVehicle = 4;
    alice.m_usVehicle = 4;
    alice.m_byEntryState = 3;
    alice.ProcessOnFoot(Standing(0, 0, 0), true, m_env);
    EXPECT_EQ(m_vehicles.leaves, 1);
    EXPECT_EQ(alice.m_usVehicle, 0);
}

TEST_F(PlayerSyncTest, DuringEntryGraceOnlyTheReservedSeatCounts)
{
    CPlayer& alice = Spawned(0, "Alice");
    UseVehicles();
    m_vehicles.poses[3] = Pose{};
    m_vehicles.poses[4] = Pose{};
    // Vehicle 3 is reserved. The on-foot report and the driver report for vehicle 4 are both
    // dropped, although vehicle 4 exists, so the position stays at the origin instead of moving to
    // (5, 5, 5).
    alice.m_bEntryGrace = true;
    alice.m_usEntryVehicle = 3;
    alice.ProcessOnFoot(Standing(5, 5, 5), true, m_env);
    DriverRecord driver;
    driver.usVehicle = 4;
    alice.ProcessDriver(driver, VehicleStateRecord(), m_env);
    EXPECT_EQ(alice.m_nState, PLAYER_STATE_ON_FOOT);
    EXPECT_EQ(alice.m_vecPosition, Vector3());
    driver.usVehicle = 3;
    alice.ProcessDriver(driver, VehicleStateRecord(), m_env);
    EXPECT_EQ(alice.m_nState, PLAYER_STATE_DRIVER);
}

// --- Anticheat ---

TEST_F(PlayerSyncTest, HealthSetByTheServerIsJudgedOnceAcknowledgedOrAfterTheGrace)
{
    CPlayer& alice = Spawned(0, "Alice");
    m_env.now = 10000;
    alice.m_byHealth = 50;
    // The kinds share one sequence: health takes 1 and armour takes 2. An unknown kind such as 7
    // gets 0 and counts as acknowledged, so it cannot hold up a check.
    const uint32_t seq = alice.StampSet(SET_KIND_HEALTH, m_env.now);
    EXPECT_EQ(seq, 1u);
    EXPECT_EQ(alice.StampSet(SET_KIND_ARMOUR, m_env.now), 2u);
    EXPECT_EQ(alice.StampSet(7, m_env.now), 0u);
    EXPECT_TRUE(alice.IsAcknowledged(7, m_env.now));

    // The stamp is from 10000 and the grace lasts 3000 ms inclusive. At 13000 the reported 100 is
    // still ignored without a penalty, and at 13001 the same report is an increase over 50.
    for (uint32_t at : {10000u, 11500u, 13000u}) {
        m_env.now = at;
        alice.ProcessOnFoot(Standing(0, 0, 0), true, m_env);  // health 100, never acknowledged
        EXPECT_EQ(alice.m_byHealth, 50) << at;
        EXPECT_EQ(alice.m_byPendingRemoval, 0) << at;
    }
    m_env.now = 13001;
    alice.ProcessOnFoot(Standing(0, 0, 0), true, m_env);
    EXPECT_EQ(alice.m_byHealth, 50);
    // Removal is only marked here and the player object stays alive, which is why its fields can
    // still be read after the offending report. The stored health keeps the server's value of 50.
    EXPECT_EQ(alice.m_byPendingRemoval, 1);
    EXPECT_TRUE(m_output.Contains("Kicking player 'Alice' (0), health increased from 50 to 100."));
}

TEST_F(PlayerSyncTest, AnAcknowledgedLossIsStoredAndTheSequenceNeverDrops)
{
    CPlayer& alice = Spawned(0, "Alice");
    m_env.now = 10000;
    const uint32_t seq = alice.StampSet(SET_KIND_ARMOUR, m_env.now);
    alice.m_byArmour = 60;
    alice.AcknowledgeSets(seq);
    // A late or repeated acknowledgement with a lower number must not undo a higher one, or values
    // already confirmed would fall back under the grace.
    alice.AcknowledgeSets(0);
    EXPECT_EQ(alice.m_uAckedSetSeq, seq);
    OnFootRecord record = Standing(0, 0, 0);
    record.byHealth = 40;
    record.byArmour = 55;
    // The report arrives in the same millisecond as the stamp, so only the acknowledgement makes
    // armour count. The drop from 60 to 55 is stored and becomes the new ceiling, so a later 56 is
    // an increase even though it is below 60.
    alice.ProcessOnFoot(record, true, m_env);
    EXPECT_EQ(alice.m_byHealth, 40);
    EXPECT_EQ(alice.m_byArmour, 55);
    record.byArmour = 56;
    alice.ProcessOnFoot(record, true, m_env);
    EXPECT_EQ(alice.m_byArmour, 55);
    EXPECT_TRUE(m_output.Contains("Kicking player 'Alice' (0), armour increased from 55 to 56."));
}

TEST_F(PlayerSyncTest, WithAnticheatOffIncreasesAreIgnoredButUngivenWeaponsStillKick)
{
    CPlayer& alice = Spawned(0, "Alice");
    // Switches off the penalty but not the rule: the reported 100 is still refused and 30 stays
    // stored.
    m_env.bAnticheatDisabled = true;
    alice.m_byHealth = 30;
    alice.ProcessOnFoot(Standing(0, 0, 0), true, m_env);
    EXPECT_EQ(alice.m_byHealth, 30);
    EXPECT_EQ(alice.m_byPendingRemoval, 0);

    OnFootRecord armed = Standing(0, 0, 0);
    // Matches the stored health, so the weapon is the only thing in this report that can lead to a
    // removal.
    armed.byHealth = 30;
    armed.byWeapon = 24;
    armed.usAmmo = 7;
    alice.ProcessOnFoot(armed, true, m_env);
    EXPECT_EQ(alice.m_byPendingRemoval, 1);
    EXPECT_TRUE(m_output.Contains("Kicking player 'Alice' (0), acquired weapon 24."));
    EXPECT_EQ(alice.m_byWeaponSlot, 0);
}

TEST_F(PlayerSyncTest, WeaponChecks)
{
    CPlayer& alice = Spawned(0, "Alice");
    alice.m_abySlotWeapon[0] = 1;
    alice.m_ausSlotAmmo[0] = 1;
    alice.m_abySlotWeapon[5] = 24;
    alice.m_ausSlotAmmo[5] = 50;
    struct Case {
        const char* what;
        uint8_t weapon;
        uint16_t ammo;
        bool kicked;
        uint8_t slot, weaponAfter;
        uint16_t ammoAfter;
    } cases[] = {
        {"ungiven weapon without ammunition", 26, 0, false, 0, 1, 1},
        {"given weapon, ammunition spent down", 24, 40, false, 5, 24, 40},
        {"weapon 34 is exempt", 34, 999, false, 9, 34, 999},
        {"ammunition rising in slot 0", 1, 300, false, 0, 1, 300},
        {"no slot", 77, 5, false, 0, 1, 300},
        {"ammunition rising", 24, 41, true, 5, 24, 40},
    };
    // The rows depend on their order because the slot table carries over. Ammunition for weapon 24
    // is spent from 50 to 40, which makes the last row's 41 an increase. Slot 0 keeps the 300 from
    // the fourth row, which is what the row without a slot falls back to.
    for (const Case& c : cases) {
        OnFootRecord record = Standing(0, 0, 0);
        record.byWeapon = c.weapon;
        record.usAmmo = c.ammo;
        // Cleared before each report so that a row is judged on its own result.
        alice.m_byPendingRemoval = 0;
        alice.ProcessOnFoot(record, true, m_env);
        EXPECT_EQ(alice.m_byPendingRemoval != 0, c.kicked) << c.what;
        EXPECT_EQ(alice.m_byWeaponSlot, c.slot) << c.what;
        EXPECT_EQ(alice.m_byWeapon, c.weaponAfter) << c.what;
        EXPECT_EQ(alice.m_usAmmo, c.ammoAfter) << c.what;
    }
    EXPECT_TRUE(m_output.Contains("Kicking player 'Alice' (0), weapon 24 ammo increased from 40 to 41."));
    // Weapon 26 without ammunition, weapon 34 and the slotless 77 were all never given, and none
    // of them may be logged as acquired.
    EXPECT_FALSE(m_output.ContainsPart("acquired weapon"));
}

TEST_F(PlayerSyncTest, AnUnacknowledgedWeaponChangeKeepsTheTable)
{
    CPlayer& alice = Spawned(0, "Alice");
    m_env.now = 20000;
    alice.m_abySlotWeapon[5] = 24;
    alice.m_ausSlotAmmo[5] = 50;
    alice.StampSet(SET_KIND_WEAPONS, m_env.now);
    OnFootRecord record = Standing(0, 0, 0);
    record.byWeapon = 24;
    record.usAmmo = 90;
    // The stamp is neither acknowledged nor past its grace, so the rise from 50 to 90 is not
    // judged. The player's ammunition is taken from the server's table, not from the report.
    alice.ProcessOnFoot(record, true, m_env);
    EXPECT_EQ(alice.m_usAmmo, 50);
    EXPECT_EQ(alice.m_byPendingRemoval, 0);
    EXPECT_EQ(alice.m_ausSlotAmmo[5], 50);
}

// --- Actions ---

TEST_F(PlayerSyncTest, ShotsAreLimitedToOneIn500Ms)
{
    CPlayer& alice = Spawned(0, "Alice");
    m_env.now = 10000;
    // Both rifles share one timer, and the gap must be more than 500 ms: 10500 is refused. The
    // refused shot at 10400 does not restart the timer, since 10600 is accepted only 200 ms after
    // it.
    EXPECT_TRUE(alice.AcceptShot(28, 10000));
    EXPECT_FALSE(alice.AcceptShot(28, 10400));
    EXPECT_FALSE(alice.AcceptShot(29, 10500));
    EXPECT_TRUE(alice.AcceptShot(29, 10600));
    EXPECT_FALSE(alice.AcceptShot(24, 20000)) << "only the two rifles";
    EXPECT_FALSE(alice.AcceptShot(120, 20000)) << "a custom weapon that is not loaded";
    SetCustomBaseWeaponLookup([](int weapon) { return weapon == 120 ? 29 : -1; });
    EXPECT_TRUE(alice.AcceptShot(120, 20000)) << "one based on a rifle";
    // The lookup is set outside the fixture, so it has to be removed here or later tests would
    // still treat weapon 120 as a rifle.
    SetCustomBaseWeaponLookup(nullptr);
    alice.m_bSpawned = false;
    EXPECT_FALSE(alice.AcceptShot(28, 30000));
}

TEST_F(PlayerSyncTest, ProjectilesFillFourEntriesWithConsecutiveSerials)
{
    CPlayer& alice = Spawned(0, "Alice");
    alice.m_byWeapon = 16;
    const uint32_t now = 1000;
    std::vector<int> serials;
    for (int i = 0; i < 5; ++i)
        serials.push_back(alice.LaunchProjectile(16, Vector3(1, 1, 1), -1, now));
    // Four entries are filled from index 3 downwards, so the fifth launch finds no room. The
    // refusal uses up no serial, which is why the launch at the end of the test gets 5.
    EXPECT_EQ(serials, (std::vector<int>{1, 2, 3, 4, -1}));
    EXPECT_EQ(alice.m_ausProjectileSerial[3], 1) << "the highest free entry first";

    int type = -1;
    // A projectile of type 2 may still be taken exactly 6000 ms after its launch and is expired at
    // 6001. Taking it frees its entry, so a second attempt with the same serial fails.
    EXPECT_TRUE(alice.TakeProjectile(2, now + 6000, type));
    EXPECT_EQ(type, 2);
    EXPECT_FALSE(alice.TakeProjectile(2, now + 6000, type)) << "explodes once";
    EXPECT_FALSE(alice.TakeProjectile(3, now + 6001, type)) << "expired";
    EXPECT_EQ(alice.LaunchProjectile(16, Vector3(1, 1, 1), -1, now + 6001), 5);
}

TEST_F(PlayerSyncTest, ProjectileLaunchRules)
{
    CPlayer& alice = Spawned(0, "Alice");
    alice.m_vecPosition = {100.0f, 100.0f, 10.0f};
    alice.m_byWeapon = 15;
    EXPECT_EQ(alice.LaunchProjectile(15, Vector3(111.0f, 100.0f, 10.0f), -1, 1000), -1) << "11 units away";
    // The launch distance is inclusive at 10 units. The refused attempt before it used no serial,
    // so this one gets 1.
    EXPECT_EQ(alice.LaunchProjectile(15, Vector3(110.0f, 100.0f, 10.0f), -1, 1000), 1) << "10 units away";
    EXPECT_EQ(alice.LaunchProjectile(13, Vector3(100.0f, 100.0f, 10.0f), -1, 1000), -1) << "not in hand";
    EXPECT_EQ(alice.LaunchProjectile(24, Vector3(100.0f, 100.0f, 10.0f), -1, 1000), -1) << "no projectile";
    alice.m_usVehicle = 9;
    alice.m_nState = PLAYER_STATE_DRIVER;
    EXPECT_EQ(alice.LaunchProjectile(15, Vector3(100.0f, 100.0f, 10.0f), 155, 1000), -1) << "not on foot";
    EXPECT_EQ(alice.LaunchProjectile(30, Vector3(100.0f, 100.0f, 10.0f), 130, 1000), -1) << "not the launcher";
    // From a vehicle, weapon 30 is accepted with model 155 although weapon 15 is still in hand, so
    // the in-hand rule does not apply to this case. The refusals in between leave the next serial
    // at 2.
    EXPECT_EQ(alice.LaunchProjectile(30, Vector3(100.0f, 100.0f, 10.0f), 155, 1000), 2) << "the launcher";
    int type = -1;
    // Type 1 outlives type 2: it can still be taken after 7000 ms, where the previous test had
    // type 2 expire just past 6000. The player now being a driver does not prevent it.
    EXPECT_TRUE(alice.TakeProjectile(1, 1000 + 7000, type));
    EXPECT_EQ(type, 1);
}

TEST_F(PlayerSyncTest, TypingRaisesItsCallbacksOnChangesOnly)
{
    CPlayer& alice = Spawned(3, "Alice");
    alice.SetTyping(true);
    alice.SetTyping(true);
    alice.SetTyping(false);
    alice.SetTyping(false);
    // The repeated calls with the same value add nothing, and slot 3 shows that the player's own
    // id is passed.
    EXPECT_EQ(g_callbacks, (std::vector<std::string>{"typing 3", "typed 3"}));
    EXPECT_TRUE(m_sink.sent.empty());
}

}  // namespace
