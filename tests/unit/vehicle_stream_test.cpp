// What the streamer asks of vehicles: a vehicle stays in view while a player
// in it is in view, its syncer is replaced when it loses sight of it,
// occupants in another world leave it, and only empty or nearest-synced
// vehicles take the proximity check.
#include "shared/message_ids.h"
#include "vehicle_fixture.h"
#include "world/vehicle_stream.h"

namespace {

using VehicleStreamTest = VehicleTest;

TEST_F(VehicleStreamTest, HeldWhileAnOccupantIsInViewAndTheSyncerIsReplacedWhenItLosesSight)
{
    CVehicleStreamedKind kind(*m_vehicles);
    CVehicle* v = MakeVehicle();
    CPlayer* driver = AddPlayer(0);
    CPlayer* viewer = AddPlayer(1);
    CPlayer* passenger = AddPlayer(2);
    EXPECT_FALSE(kind.IsHeldFor(*viewer, *v));
    Seat(*driver, *v, 0);
    EXPECT_FALSE(kind.IsHeldFor(*viewer, *v));  // the driver is not in the viewer's view
    m_host.playerViewers[0] = {1};
    EXPECT_TRUE(kind.IsHeldFor(*viewer, *v));
    EXPECT_FALSE(kind.IsHeldFor(*driver, *v));  // nobody but itself

    // A seated passenger syncs; when it loses sight the driver takes over.
    Seat(*passenger, *v, 1);
    v->m_nSyncMode = VEHICLE_SYNC_PASSENGER;
    v->SetSyncer(2);
    EXPECT_EQ(kind.StreamSyncer(*v), 2);
    kind.OnSyncerLostView(*v, *viewer);  // not the syncer: nothing
    EXPECT_EQ(v->m_bySyncer, 2);
    kind.OnSyncerLostView(*v, *passenger);
    EXPECT_EQ(v->m_bySyncer, 0);
    EXPECT_EQ(v->m_nSyncMode, VEHICLE_SYNC_DRIVER);
    EXPECT_FALSE(kind.TakesProximityCheck(*v));

    // The vehicle moves to world 2: the occupants in world 1 leave it.
    v->m_usWorld = 2;
    kind.EjectOtherWorldOccupants(*v);
    EXPECT_EQ(v->m_byDriver, 255);
    EXPECT_EQ(v->m_abyPassenger[0], 255);
    EXPECT_EQ(Events("exit").size(), 2u);
    EXPECT_EQ(kind.StreamSyncer(*v), -1);
    EXPECT_TRUE(kind.TakesProximityCheck(*v));

    // Deleted: no longer found, but its stream-out still goes out.
    const int id = v->GetId();
    v->Lock();
    m_vehicles->Delete(id);
    EXPECT_EQ(kind.FindStreamed(id), nullptr);
    kind.SendStreamOut(*viewer, *v);
    EXPECT_EQ(m_host.RecipientsOf(MSG_VEHICLE_DESTROY), (std::vector<int>{1}));
    v->Unlock();
}

}  // namespace
