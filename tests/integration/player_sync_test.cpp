// Synchronisation and player actions over loopback with real clients: the
// relays reach the players that have the sender streamed in and nobody
// else, actions are relayed to viewers (and back to the sender where the
// message says so), and the join rules hold for every report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/server.h"
#include "entities/sector_grid.h"
#include "players/player_pool.h"
#include "players/player_streaming.h"
#include "shared/message_ids.h"
#include "world/vehicle.h"
#include "support/server_fixture.h"
#include "support/server_messages.h"
#include "support/stream_messages.h"
#include "support/sync_messages.h"

namespace {

// Runs a real server with loopback clients, and the tests reach into the server's player objects
// to set up a situation or read its result. The usual order is to spawn the players, call Stream,
// drain what the set-up sent, then send a report and look at who receives what.
class PlayerSyncSession : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_fixture.Started()); }

    // The pool's entry is dereferenced unchecked, so call this only while the client holds a
    // player there.
    CPlayer& PlayerOf(const TestClient* client) { return *m_fixture.Server().GetPlayerPool()->Get(client->Index()); }

    // A joined player put into the world where the test wants it (the
    // spawn itself is not what these tests are about).
    TestClient* SpawnedPlayer(const std::string& name, const Vector3& position)
    {
        TestClient* client = QuietPlayer(m_fixture, name);
        if (!client)
            return nullptr;
        CPlayer& player = PlayerOf(client);
        // The spawned flag and the state are written straight into the server's player, with no
        // spawn messages exchanged. Position goes through SetEntityPosition, not a bare assignment
        // to the member.
        player.m_bSpawned = true;
        player.m_nState = PLAYER_STATE_ON_FOOT;
        SetEntityPosition(player, position);
        return client;
    }
    // Lets the streamer look at everybody where they now stand.
    void Stream()
    {
        // Updating each occupied slot by hand makes the streamed-in sets match the new positions
        // at once, whatever the server's own schedule. The ticks afterwards let the resulting
        // messages reach the clients.
        CPlayerPool& pool = *m_fixture.Server().GetPlayerPool();
        IPlayerStreaming* streaming = pool.GetStreaming();
        // A fatal assertion in a helper leaves only the helper, so the test that called it goes
        // on.
        ASSERT_NE(streaming, nullptr);
        for (int slot = 0; slot < MAX_PLAYERS; ++slot)
            if (CPlayer* player = pool.Get(slot))
                streaming->UpdatePlayer(*player);
        m_fixture.TickFor(5);
    }
    // Everything the client received with that identifier (after a short
    // settling time).
    std::vector<ReceivedMessage> Received(TestClient& client, int id)
    {
        // Drain empties the client's queue, so messages with other identifiers are thrown away.
        // Wait for anything else you need from this client before calling this.
        m_fixture.TickFor(20);
        std::vector<ReceivedMessage> matching;
        for (ReceivedMessage& m : client.Drain())
            if (m.id == id)
                matching.push_back(m);
        return matching;
    }

    ServerFixture m_fixture;
};

TEST_F(PlayerSyncSession, OnFootReportsAreRelayedOnlyToPlayersThatSeeTheSender)
{
    TestClient* walker = SpawnedPlayer("Walker", {100.0f, 100.0f, 10.0f});
    TestClient* near = SpawnedPlayer("Near", {110.0f, 100.0f, 10.0f});
    TestClient* far = SpawnedPlayer("Far", {-2000.0f, -1800.0f, 10.0f});
    ASSERT_NE(far, nullptr);
    Stream();
    // Checks the precondition first, so that a missing relay further down points at the relaying
    // and not at the streaming.
    ASSERT_TRUE(m_fixture.Server().GetPlayerPool()->GetStreaming()->IsStreamedIn(near->Index(), EntityKind::Player,
                                                                                 walker->Index()));
    // Clears what joining and streaming sent, leaving the queues to show the effect of the report
    // alone.
    near->Drain();
    far->Drain();

    OnFootRecord record;
    record.vecPosition = {101.0f, 102.0f, 11.0f};
    record.byHealth = 100;
    record.usKeys = 0x0004;
    walker->Send(MSG_ONFOOT_SYNC, EncodeOnFootSync(0, record), TestClient::UNRELIABLE);
    const auto relay = m_fixture.WaitFor(*near, MSG_ONFOOT_SYNC_RELAY);
    ASSERT_TRUE(relay.has_value());
    OnFootRelayMsg decoded;
    ASSERT_TRUE(Decode(relay->payload, decoded));
    // The report carries no sender; the relay names it by slot.
    EXPECT_EQ(decoded.slot, walker->Index());
    EXPECT_EQ(decoded.onFoot.vecPosition, record.vecPosition);
    EXPECT_EQ(decoded.onFoot.usKeys, 0x0004);
    // These two look for absence, which means something only because the near client already has
    // its relay: the report has been handled by now.
    EXPECT_TRUE(Received(*far, MSG_ONFOOT_SYNC_RELAY).empty());
    EXPECT_TRUE(Received(*walker, MSG_ONFOOT_SYNC_RELAY).empty());
}

TEST_F(PlayerSyncSession, OnAVehicleOnlyReceiversThatHaveItGetTheRelativePosition)
{
    const int vehicle = m_fixture.Server().GetVehiclePool()->Create(130, 1, {0.0f, 0.0f, 10.0f}, 0.0f, 0, 0);
    ASSERT_GT(vehicle, 0);
    // The vehicle stands at x 0 and the rider at x 1. Edge at x -310 is 310 units from the vehicle
    // and 311 from the rider, yet must see the rider and not the vehicle, so its place depends on
    // the two streaming ranges differing. If those change, the assertions below fail first and the
    // position has to move.
    TestClient* rider = SpawnedPlayer("Rider", {1.0f, 0.0f, 11.0f});
    TestClient* near = SpawnedPlayer("Near", {100.0f, 0.0f, 10.0f});    // sees the rider and the vehicle
    TestClient* edge = SpawnedPlayer("Edge", {-310.0f, 0.0f, 10.0f});  // sees the rider only
    ASSERT_NE(edge, nullptr);
    Stream();
    IPlayerStreaming& streaming = *m_fixture.Server().GetPlayerPool()->GetStreaming();
    ASSERT_TRUE(streaming.IsStreamedIn(near->Index(), EntityKind::Vehicle, vehicle));
    ASSERT_FALSE(streaming.IsStreamedIn(edge->Index(), EntityKind::Vehicle, vehicle));
    ASSERT_TRUE(streaming.IsStreamedIn(edge->Index(), EntityKind::Player, rider->Index()));
    near->Drain();
    edge->Drain();

    OnFootRecord record;
    record.vecPosition = {1.0f, 0.0f, 1.0f};  // relative to the vehicle
    // The surface field holds the vehicle's number, which makes the position an offset. With the
    // vehicle unturned at (0, 0, 10), the offset (1, 0, 1) means (1, 0, 11) in the world.
    record.usSurface = static_cast<uint16_t>(vehicle);
    record.byHealth = 100;
    rider->Send(MSG_ONFOOT_SYNC, EncodeOnFootSync(0, record), TestClient::UNRELIABLE);
    OnFootRelayMsg atNear, atEdge;
    const auto first = m_fixture.WaitFor(*near, MSG_ONFOOT_SYNC_RELAY);
    const auto second = m_fixture.WaitFor(*edge, MSG_ONFOOT_SYNC_RELAY);
    ASSERT_TRUE(first.has_value() && second.has_value());
    ASSERT_TRUE(Decode(first->payload, atNear));
    ASSERT_TRUE(Decode(second->payload, atEdge));
    EXPECT_EQ(atNear.onFoot.vecPosition, Vector3(1.0f, 0.0f, 1.0f));
    // A receiver without the vehicle could not resolve an offset, so it is sent the world position
    // the server worked out.
    EXPECT_EQ(atEdge.onFoot.vecPosition, PlayerOf(rider).m_vecPosition);
    EXPECT_NEAR(PlayerOf(rider).m_vecPosition.z, 11.0f, 1e-4f);
    EXPECT_EQ(atNear.onFoot.usSurface, vehicle);
    // The surface number is the same in both relays; just the position differs between the two
    // receivers.
    EXPECT_EQ(atEdge.onFoot.usSurface, vehicle);
}

TEST_F(PlayerSyncSession, ReportsBeforeTheJoinAreKickedExceptTheClientValue)
{
    TestClient* early = m_fixture.ConnectClient();
    ASSERT_NE(early, nullptr);
    const int slot = early->Index();
    const std::string kicked =
        "Kicking player ID " + std::to_string(slot) + ", tried to send a non-join packet when not yet joined.";
    // Eight different bytes, so a swapped or shortened value could not pass the comparison at the
    // end.
    BitWriter value = EncodeClientValue(0x0102030405060708ull);
    early->Send(MSG_CLIENT_VALUE, value);
    m_fixture.TickFor(20);
    EXPECT_FALSE(m_fixture.Output().Contains(kicked)) << "the client value is taken before the join";
    // The absent log line alone would not show that the client is still there; a non-zero state
    // does.
    EXPECT_NE(m_fixture.Server().GetConnectionState(slot), 0);

    for (int id : {MSG_ONFOOT_SYNC, MSG_SHOT_REPORT}) {
        // The first client is still connected and serves for the first identifier. It is kicked
        // and removed in that pass, so the second needs a new connection.
        TestClient* stranger = id == MSG_ONFOOT_SYNC ? early : m_fixture.ConnectClient();
        ASSERT_NE(stranger, nullptr);
        const std::string line = "Kicking player ID " + std::to_string(stranger->Index()) +
                                 ", tried to send a non-join packet when not yet joined.";
        // Both identifiers get an on-foot body, although a shot report looks different: the sender
        // is to be refused for not having joined, whatever the body holds.
        stranger->Send(id, EncodeOnFootSync(0, OnFootRecord()));
        EXPECT_TRUE(m_fixture.TickUntil([&] { return m_fixture.Output().Contains(line); })) << id;
        EXPECT_TRUE(m_fixture.TickUntil([&] { return m_fixture.IndexOf(*stranger) < 0; })) << id;
        m_fixture.RemoveClient(stranger);
    }

    TestClient* joined = QuietPlayer(m_fixture, "Valued");
    ASSERT_NE(joined, nullptr);
    joined->Send(MSG_CLIENT_VALUE, value);
    // Waits for any non-zero value and compares exactly afterwards, so a wrongly decoded value
    // shows as a mismatch and not as a time-out.
    ASSERT_TRUE(m_fixture.TickUntil([&] { return PlayerOf(joined).m_ullClientValue != 0; }));
    EXPECT_EQ(PlayerOf(joined).m_ullClientValue, 0x0102030405060708ull);
}

TEST_F(PlayerSyncSession, ActionsGoToViewersAndShotsAndProjectilesBackToTheSender)
{
    TestClient* actor = SpawnedPlayer("Actor", {0.0f, 0.0f, 5.0f});
    TestClient* viewer = SpawnedPlayer("Viewer", {5.0f, 0.0f, 5.0f});
    ASSERT_NE(viewer, nullptr);
    Stream();
    actor->Drain();
    viewer->Drain();
    // The action, shot and explosion messages name the player by this key, where the on-foot relay
    // uses the slot.
    const uint32_t key = PlayerOf(actor).GetKey();

    actor->Send(MSG_PLAYER_ACTION_A, EncodeActionA(1, 2));
    actor->Send(MSG_PLAYER_ACTION_B, EncodeActionB(0xDEADBEEF, 3, 4));
    actor->Send(MSG_PLAYER_ACTION_C, EncodeActionC(5, 6, 7));
    struct Expected {
        int id;
        uint32_t value;
        std::vector<uint8_t> bytes;
    } expected[] = {
        {MSG_PLAYER_ACTION_A_RELAY, 0, {1, 2}},
        {MSG_PLAYER_ACTION_B_RELAY, 0xDEADBEEF, {3, 4}},
        {MSG_PLAYER_ACTION_C_RELAY, 0, {5, 6, 7}},
    };
    // Action B alone carries a 32-bit value; for the other two the decoded value is expected to be
    // 0.
    for (const Expected& e : expected) {
        const auto message = m_fixture.WaitFor(*viewer, e.id);
        ASSERT_TRUE(message.has_value()) << e.id;
        ActionRelayMsg relay;
        ASSERT_TRUE(DecodeActionRelay(e.id, message->payload, relay)) << e.id;
        EXPECT_EQ(relay.key, key);
        EXPECT_EQ(relay.value, e.value);
        EXPECT_EQ(relay.bytes, e.bytes);
    }

    // Shots: the first is relayed with its first vector sanitised, one
    // 400 ms later is not, one 600 ms after the first is.
    PlayerOf(actor).m_uLastShotTime = m_fixture.Server().GetTime() - 1000;
    // The last shot was just set 1000 ms back, so the minimum interval cannot hold this one up.
    // Its first vector is far too long on x and comes back as 1550, while the second passes
    // unchanged.
    actor->Send(MSG_SHOT_REPORT, EncodeShotReport(28, {9000.0f, 0.0f, 0.0f}, {1.0f, 2.0f, 3.0f}));
    const auto shot = m_fixture.WaitFor(*viewer, MSG_SHOT_RELAY);
    ASSERT_TRUE(shot.has_value());
    ShotRelayMsg decodedShot;
    ASSERT_TRUE(Decode(shot->payload, decodedShot));
    EXPECT_EQ(decodedShot.key, key);
    EXPECT_EQ(decodedShot.first, Vector3(1550.0f, 0.0f, 0.0f));
    EXPECT_EQ(decodedShot.second, Vector3(1.0f, 2.0f, 3.0f));
    ASSERT_TRUE(m_fixture.WaitFor(*actor, MSG_SHOT_RELAY).has_value()) << "back to the sender";
    m_fixture.Tick(400);
    actor->Send(MSG_SHOT_REPORT, EncodeShotReport(28, {}, {}));
    // Typing comes after it on the same ordered channel: once it has been
    // handled, so has the shot, still at +400.
    actor->Send(MSG_TYPING_BEGIN);
    ASSERT_TRUE(m_fixture.TickUntil([&] { return PlayerOf(actor).m_bTyping; }));
    // This makes 600 ms since the accepted shot but 200 since the dropped one. A dropped shot must
    // therefore not restart the interval, or the next would be refused as well.
    m_fixture.Tick(200);
    // Weapon 29 instead of 28 tells this shot from the one before; had that been relayed, the wait
    // would return it first.
    actor->Send(MSG_SHOT_REPORT, EncodeShotReport(29, {}, {}));
    const auto later = m_fixture.WaitFor(*viewer, MSG_SHOT_RELAY);
    ASSERT_TRUE(later.has_value());
    ASSERT_TRUE(Decode(later->payload, decodedShot));
    EXPECT_EQ(decodedShot.weapon, 29) << "the one 400 ms after the first was dropped";

    // The server's record must show the actor holding the weapon that the launch names.
    PlayerOf(actor).m_byWeapon = 16;
    actor->Send(MSG_PROJECTILE_LAUNCH, EncodeProjectileLaunch(16, {1.0f, 0.0f, 5.0f}, {}, Quaternion()));
    for (TestClient* client : {viewer, actor}) {
        const auto launched = m_fixture.WaitFor(*client, MSG_PROJECTILE_RELAY);
        ASSERT_TRUE(launched.has_value());
        ProjectileRelayMsg projectile;
        ASSERT_TRUE(Decode(launched->payload, projectile));
        // The player's first launch gets serial 1, the number the explosion reports below refer
        // to.
        EXPECT_EQ(projectile.serial, 1);
        EXPECT_EQ(projectile.weapon, 16);
    }

    // The projectile explodes once, where the report says, caused by the
    // actor; a second report of the same serial does nothing.
    for (int report = 0; report < 2; ++report)
        actor->Send(MSG_PROJECTILE_EXPLODE, EncodeProjectileExplode(1, {2.0f, 1.0f, 5.0f}, 0));
    const auto boom = m_fixture.WaitFor(*viewer, MSG_EXPLOSION);
    ASSERT_TRUE(boom.has_value());
    ExplosionMsg explosion;
    ASSERT_TRUE(Decode(boom->payload, explosion));
    EXPECT_EQ(explosion.type, 2);
    EXPECT_EQ(explosion.creatorKey, key);
    EXPECT_EQ(explosion.vehicle, 0);
    EXPECT_EQ(explosion.position, Vector3(2.0f, 1.0f, 5.0f));
    // The wait above took the first explosion, so one left over here would come from the second
    // report.
    EXPECT_TRUE(Received(*viewer, MSG_EXPLOSION).empty());

    // A dropped weapon leaves the slot table, and the client is told nothing.
    PlayerOf(actor).m_abySlotWeapon[5] = 24;
    PlayerOf(actor).m_ausSlotAmmo[5] = 50;
    actor->Send(MSG_WEAPON_REMOVED_REPORT, EncodeWeaponRemoved(24));
    // No message announces the removal, so the test watches the server's table; the ammunition has
    // to go together with the weapon.
    ASSERT_TRUE(m_fixture.TickUntil([&] { return PlayerOf(actor).m_abySlotWeapon[5] == 0; }));
    EXPECT_EQ(PlayerOf(actor).m_ausSlotAmmo[5], 0);
    EXPECT_TRUE(Received(*actor, MSG_PLAYER_WEAPON_REMOVED).empty());

    // None of the three short relays went back to the sender.
    for (int id : {MSG_PLAYER_ACTION_A_RELAY, MSG_PLAYER_ACTION_B_RELAY, MSG_PLAYER_ACTION_C_RELAY})
        EXPECT_TRUE(Received(*actor, id).empty()) << id;
}

TEST_F(PlayerSyncSession, TheScoreboardShowsAddressesOnlyToAdministrators)
{
    TestClient* first = QuietPlayer(m_fixture, "First");
    TestClient* second = QuietPlayer(m_fixture, "Second");
    ASSERT_NE(second, nullptr);
    // A negative score shows that the sign survives the encoding.
    PlayerOf(second).m_nScore = -7;
    // The same client asks twice and the flag changes in between, so the server has to look at it
    // for each request and not once at the join.
    for (bool admin : {false, true}) {
        PlayerOf(first).m_bAdmin = admin;
        first->Send(MSG_PLAYER_LIST_REQUEST);
        const auto message = m_fixture.WaitFor(*first, MSG_PLAYER_LIST);
        ASSERT_TRUE(message.has_value());
        ScoreboardMsg board;
        ASSERT_TRUE(Decode(message->payload, board));
        EXPECT_EQ(board.count, 2);
        EXPECT_EQ(board.admin, admin);
        ASSERT_EQ(board.entries.size(), 2u);
        // The second client joined later and is expected as the second entry. A player without the
        // admin flag still gets the entry and its score, with the address sent as 0.
        EXPECT_EQ(board.entries[1].slot, second->Index());
        EXPECT_EQ(board.entries[1].score, -7);
        EXPECT_EQ(board.entries[1].address, admin ? 0x0100007Fu : 0u) << "127.0.0.1, first octet lowest";
    }
}

}  // namespace
