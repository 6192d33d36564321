// Pickups on a real streamer with real players: keys and their renewal,
// streaming in and out, claims and their range, the respawn cycle, the
// messages of each change and the callbacks.
#include <gtest/gtest.h>

#include <vector>

#include "entities/entity_hold.h"
#include "players/player.h"
#include "players/weapon_slots.h"
#include "shared/message_ids.h"
#include "support/world_fixture.h"
#include "support/world_messages.h"

namespace {

// Follows pickups from creation to deletion, with the fixture's sink recording messages and the
// world recorder the callbacks. Creation streams a pickup to players in range, a claim may change
// it and start its respawn delay, and a tick after that delay shows it again. A pickup's key
// changes on each refresh and on reuse of its slot, so a test reads the key at the moment it needs
// it. Claims by players then check the automatic effects on health, armour, weapons and money.
class PickupsTest : public WorldFixture {
protected:
    // Later expectations rely on these defaults: world 1, quantity 7 and alpha 200.
    int Create(const Vector3& position, int32_t model = 1239, bool automatic = false)
    {
        return m_pickups->Create(model, uint16_t(1), 7, position, uint8_t(200), automatic);
    }
};

TEST_F(PickupsTest, KeysCarryTheSlotAndANewGenerationForEachOccupantAndRefresh)
{
    // Slots 0..4 stay occupied, so after pickup 5 is deleted the next Create gets slot 5 again.
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(Create(Vector3()), i);
    std::vector<uint32_t> keys;
    for (int round = 0; round < 3; ++round) {
        if (round > 0) {
            ASSERT_TRUE(m_pickups->Delete(5));
            ASSERT_EQ(Create(Vector3()), 5);
        }
        keys.push_back(m_pickups->Get(5)->GetKey());
    }
    // The slot is in the low 11 bits and each generation adds 0x800: 0x800 + 5 = 0x805, then
    // 0x1005, then 0x1805. The refresh below takes the fourth generation, 0x2005.
    EXPECT_EQ(keys, (std::vector<uint32_t>{0x805, 0x1005, 0x1805}));
    m_pickups->Get(5)->Refresh();
    EXPECT_EQ(m_pickups->Get(5)->GetKey(), 0x2005u);
    EXPECT_EQ(m_pickups->FindByKey(0x2005), m_pickups->Get(5));
    // The slot matches but the generation does not, so a client still holding the old key cannot
    // reach the new pickup.
    EXPECT_EQ(m_pickups->FindByKey(0x1805), nullptr) << "the old key names nothing any more";
    EXPECT_EQ(m_pickups->FindByKey(0x2006), nullptr);
}

TEST_F(PickupsTest, StreamsInWithinRangeAndOutBeyondIt)
{
    CPlayer* player = AddPlayer(0, 1, Vector3(0, 0, 0));
    const int near = Create(Vector3(100, 0, 5));
    const int far = Create(Vector3(160, 0, 5));
    // The player stands at the origin, so the pickup at 100 is streamed in and the one at 160 is
    // not.
    const auto created = m_sink.Decoded<PickupCreateMsg>(MSG_PICKUP_CREATE);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].key, m_pickups->Get(near)->GetKey());
    EXPECT_EQ(created[0].model, 1239);
    EXPECT_EQ(created[0].quantity, 7);
    EXPECT_EQ(created[0].position, Vector3(100, 0, 5));
    EXPECT_EQ(created[0].alpha, 200);
    EXPECT_TRUE(m_pickups->IsStreamedFor(near, 0));
    EXPECT_FALSE(m_pickups->IsStreamedFor(far, 0));

    m_sink.Clear();
    MovePlayer(*player, Vector3(-75, 0, 0));  // 175 from the near one: out
    const auto destroyed = m_sink.Decoded<PickupKeyMsg>(MSG_PICKUP_DESTROY);
    ASSERT_EQ(destroyed.size(), 1u);
    EXPECT_EQ(destroyed[0].key, m_pickups->Get(near)->GetKey());

    // Another world: not seen, even on top of it.
    AddPlayer(1, 2, Vector3(100, 0, 5));
    EXPECT_FALSE(m_pickups->IsStreamedFor(near, 1));
    // The player already stands on the spot, so the change of world alone has to stream the pickup
    // in, without a tick or a move.
    m_pickups->Get(near)->SetWorld(2);
    EXPECT_TRUE(m_pickups->IsStreamedFor(near, 1));
}

TEST_F(PickupsTest, ChangesGoToTheStreamersOnly)
{
    AddPlayer(0, 1, Vector3(0, 0, 0));
    // This player is in the same world but 1000 units off, so an empty list for them shows that
    // distance limits who is told.
    AddPlayer(1, 1, Vector3(1000, 0, 0));
    CPickup& pickup = *m_pickups->Get(Create(Vector3(10, 0, 0)));
    m_sink.Clear();
    pickup.SetAlpha(12);
    pickup.Refresh();
    // The move takes the pickup about 1950 units from its viewer. The position is sent first,
    // while the viewer still has the pickup, and the destroy message follows.
    pickup.SetPosition(Vector3(20, 5000, 1));  // y is clamped to 1950
    EXPECT_EQ(IdsTo(0), (std::vector<int>{MSG_PICKUP_ALPHA, MSG_PICKUP_REFRESH, MSG_PICKUP_POSITION,
                                          MSG_PICKUP_DESTROY}));
    EXPECT_TRUE(IdsTo(1).empty());
    EXPECT_EQ(m_sink.Decoded<PickupAlphaMsg>(MSG_PICKUP_ALPHA)[0].alpha, 12);
    EXPECT_EQ(m_sink.Decoded<PickupPositionMsg>(MSG_PICKUP_POSITION)[0].position, Vector3(20, 1950, 1));
    // The refresh message carries the new key, and the later move does not change it.
    EXPECT_EQ(m_sink.Decoded<PickupKeyMsg>(MSG_PICKUP_REFRESH)[0].key, pickup.GetKey());
    // Moved far away from its only viewer: streamed out after the move.
    EXPECT_FALSE(m_pickups->IsStreamedFor(pickup.GetId(), 0));
}

TEST_F(PickupsTest, ClaimsAreTakenWithinTenUnitsOnly)
{
    CPlayer* player = AddPlayer(3, 1, Vector3(0, 0, 0));
    CPickup& pickup = *m_pickups->Get(Create(Vector3(9.9f, 0, 0)));
    EXPECT_TRUE(pickup.Claim(*player));
    pickup.SetPosition(Vector3(10.1f, 0, 0));
    // The distance is checked before the callbacks: after two claims there is still one attempt on
    // record, the one from 9.9 units.
    EXPECT_FALSE(pickup.Claim(*player));
    EXPECT_EQ(g_worldRecorder.Named("PickupPickAttempt").size(), 1u);
    EXPECT_EQ(g_worldRecorder.Named("PickupPicked").size(), 1u);
    // A pickup without a respawn delay stays and may be taken again.
    pickup.SetPosition(Vector3(0, 0, 0));
    EXPECT_TRUE(pickup.Claim(*player));
    EXPECT_EQ(pickup.GetAlpha(), 200);
}

TEST_F(PickupsTest, ARefusedClaimChangesNothing)
{
    CPlayer* player = AddPlayer(0, 1, Vector3(0, 0, 0));
    CPickup& pickup = *m_pickups->Get(Create(Vector3(1, 0, 0)));
    // With a delay set, a successful claim would renew the key and hide the pickup, so the
    // unchanged key and silent sink below really show the refusal.
    pickup.SetRespawnDelay(5000);
    const uint32_t key = pickup.GetKey();
    g_worldRecorder.allowPickup = false;
    m_sink.Clear();
    EXPECT_FALSE(pickup.Claim(*player));
    EXPECT_EQ(pickup.GetKey(), key);
    EXPECT_TRUE(m_sink.sent.empty());
    EXPECT_TRUE(g_worldRecorder.Named("PickupPicked").empty());
}

TEST_F(PickupsTest, ATakenPickupHidesWithANewKeyAndShowsOnceAfterItsDelay)
{
    CPlayer* player = AddPlayer(0, 1, Vector3(0, 0, 0));
    CPickup& pickup = *m_pickups->Get(Create(Vector3(1, 0, 0)));
    pickup.SetRespawnDelay(5000);
    EXPECT_EQ(pickup.GetRespawnDelay(), 5000u);
    m_sink.Clear();
    const uint32_t taken = m_uNow;
    ASSERT_TRUE(pickup.Claim(*player));
    // The refresh comes before the alpha, so clients have the new key by the time the pickup is
    // hidden.
    EXPECT_EQ(IdsTo(0), (std::vector<int>{MSG_PICKUP_REFRESH, MSG_PICKUP_ALPHA}));
    EXPECT_EQ(m_sink.Decoded<PickupKeyMsg>(MSG_PICKUP_REFRESH)[0].key, pickup.GetKey());
    EXPECT_EQ(m_sink.Decoded<PickupAlphaMsg>(MSG_PICKUP_ALPHA)[0].alpha, 0);

    m_sink.Clear();
    // The delay must be exceeded, not just reached: 5000 ms after the claim is too early and 5001
    // is enough.
    m_pickups->Tick(taken + 5000);  // not yet: the time must have passed
    EXPECT_TRUE(m_sink.sent.empty());
    m_pickups->Tick(taken + 5001);
    // Another tick after the pickup is back must not announce it again.
    m_pickups->Tick(taken + 6000);
    const auto shown = m_sink.Decoded<PickupAlphaMsg>(MSG_PICKUP_ALPHA);
    ASSERT_EQ(shown.size(), 1u);
    // It was created with alpha 200 but comes back fully opaque.
    EXPECT_EQ(shown[0].alpha, 255);
    EXPECT_EQ(pickup.GetAlpha(), 255) << "whatever alpha it had before";

    pickup.SetRespawnDelay(0);
    EXPECT_EQ(pickup.GetRespawnDelay(), 0u);
}

TEST_F(PickupsTest, DeletionStreamsOutThenTellsThePlugins)
{
    AddPlayer(0, 1, Vector3(0, 0, 0));
    const int id = Create(Vector3(1, 0, 0));
    EXPECT_EQ(g_worldRecorder.events, (std::vector<WorldEvent>{{"EntityCreatedOrDeleted", 3, id, 0}}));
    g_worldRecorder.events.clear();
    m_sink.Clear();
    // The plugin sees the deletion after the viewer was told.
    static size_t sentAtCallback;
    // Static, like the counter above, because the lambda below has no captures and can reach only
    // variables with static storage.
    static CRecordingSink* sink;
    sink = &m_sink;
    g_worldRecorder.pfnDuring = [](const WorldEvent&) { sentAtCallback = sink->sent.size(); };
    ASSERT_TRUE(m_pickups->Delete(id));
    EXPECT_EQ(m_sink.Ids(), (std::vector<int>{MSG_PICKUP_DESTROY}));
    // One message had been sent when the callback ran: the destroy message to the viewer.
    EXPECT_EQ(sentAtCallback, 1u);
    EXPECT_EQ(g_worldRecorder.events, (std::vector<WorldEvent>{{"EntityCreatedOrDeleted", 3, id, 1}}));
    EXPECT_FALSE(m_pickups->IsStreamedFor(id, 0));
}

TEST_F(PickupsTest, APickupBeingDeletedIgnoresEveryChange)
{
    CPlayer* player = AddPlayer(0, 1, Vector3(0, 0, 0));
    CPickup* pickup = m_pickups->Get(Create(Vector3(1, 0, 0)));
    // The hold keeps the pickup's memory valid after Delete, so the calls below may still go
    // through the pointer.
    CEntityHold hold(pickup);
    m_pickups->Delete(pickup->GetId());
    m_sink.Clear();
    pickup->SetAlpha(1);
    pickup->Refresh();
    pickup->SetPosition(Vector3(5, 5, 5));
    EXPECT_FALSE(pickup->Claim(*player));
    EXPECT_TRUE(m_sink.sent.empty());
    // Neither the SetAlpha call nor the claim had any effect, so this is the alpha it was created
    // with.
    EXPECT_EQ(pickup->GetAlpha(), 200);
}

}  // namespace

namespace {

class PickupEffectsOnPlayersTest : public PickupsTest {
protected:
    // The player takes an automatic pickup of the model and quantity.
    void Take(CPlayer& player, int32_t model, int32_t quantity)
    {
        // Created on the player's own position, the pickup is within claiming range wherever the
        // player stands.
        const int id = m_pickups->Create(model, uint16_t(1), quantity, player.m_vecPosition, uint8_t(255), true);
        // A failure here leaves Take only; the calling test carries on with its own checks.
        ASSERT_TRUE(m_pickups->Get(id)->Claim(player));
        m_pickups->Delete(id);
    }
};

TEST_F(PickupEffectsOnPlayersTest, HealthRisesTo100AndNeverFalls)
{
    CPlayer* player = AddPlayer(0, 1, Vector3(0, 0, 0));
    struct Case {
        int before, after;
    } cases[] = {{80, 100}, {100, 100}, {150, 150}, {50, 80}};
    // 80 + 30 stops at 100 and 50 + 30 gives 80, while 150 is already above the cap and stays.
    for (const Case& c : cases) {
        player->SetHealth(c.before, false, m_uNow);
        Take(*player, 366, 30);
        EXPECT_EQ(player->m_byHealth, c.after) << c.before;
        player->SetArmour(c.before, false, m_uNow);
        Take(*player, 368, 30);
        EXPECT_EQ(player->m_byArmour, c.after) << c.before;
    }
}

TEST_F(PickupEffectsOnPlayersTest, WeaponsAndMoney)
{
    CPlayer* player = AddPlayer(0, 1, Vector3(0, 0, 0));
    Take(*player, 259, 99);
    EXPECT_EQ(player->m_abySlotWeapon[GetWeaponSlot(1)], 1);
    // Model 259 sets the weapon with an ammunition of 1 and ignores the quantity of 99.
    EXPECT_EQ(player->m_ausSlotAmmo[GetWeaponSlot(1)], 1);
    // Model 270 gives weapon 12 and adds its quantity to what is there: 50 + 50 = 100.
    Take(*player, 270, 50);
    Take(*player, 270, 50);
    EXPECT_EQ(player->m_abySlotWeapon[GetWeaponSlot(12)], 12);
    EXPECT_EQ(player->m_ausSlotAmmo[GetWeaponSlot(12)], 100);
    player->SetMoney(10, false);
    Take(*player, 337, 250);
    // Money is added to the balance: 10 + 250 = 260.
    EXPECT_EQ(player->m_nMoney, 260);
    // Not automatic: the callbacks only.
    const int id = m_pickups->Create(366, uint16_t(1), 30, Vector3(0, 0, 0), uint8_t(255), false);
    player->SetHealth(10, false, m_uNow);
    g_worldRecorder.events.clear();
    ASSERT_TRUE(m_pickups->Get(id)->Claim(*player));
    // An automatic pickup of this model would have raised health to 10 + 30 = 40. Both callbacks
    // still run, the attempt before the pick.
    EXPECT_EQ(player->m_byHealth, 10);
    EXPECT_EQ(g_worldRecorder.events, (std::vector<WorldEvent>{{"PickupPickAttempt", id, 0}, {"PickupPicked", id, 0}}));
}

}  // namespace
