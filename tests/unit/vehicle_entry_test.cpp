// Entering and leaving vehicles: the result codes of the door and seat
// tables, the plugin veto, completion by the first seat report, time-outs,
// the plugin path and the consistency alarms.
#include "shared/message_ids.h"
#include "shared/wire.h"
#include "vehicle_fixture.h"
#include "world/vehicle_sync_links.h"

namespace {

// Gives the entry tests one short way to ask for a seat. A request that returns 0 leaves the
// player entering with door and seat reserved, until a seat report completes it, the player tick
// times it out or LeaveVehicle drops it; any other value is the refusal code. The tests follow
// that path through the player, the vehicle and what the fixture's host and event list recorded,
// so those records are cleared wherever a check must see only the latest step.
class VehicleEntryTest : public VehicleTest {
protected:
    int Request(CPlayer& player, CVehicle& vehicle, int code, int detail, int kind, bool warp = false)
    {
        return RequestEnterVehicle(*m_vehicles, player, vehicle.GetId(), static_cast<uint8_t>(code),
                                   static_cast<uint8_t>(detail), static_cast<uint8_t>(kind), warp);
    }
};

TEST_F(VehicleEntryTest, ResultCodesFollowTheDoorAndSeatTables)
{
    // Neighbouring rows often differ in one input, which shows what decides the result. Model 130
    // with 2/255 and kind 17 passes when warp is set and gives 5 when it is not; 15/3 with kind 18
    // passes on model 155 but gives 6 on 130.
    struct Case {
        int model, code, detail, kind;
        bool warp;
        int result;
    } cases[] = {
        // Cars, driver.
        {130, 15, 1, 18, false, 0},
        {130, 0, 255, 18, false, 0},
        {130, 11, 4, 18, false, 0},
        {155, 15, 3, 18, false, 0},
        {130, 15, 3, 18, false, 6},
        {130, 0, 7, 18, false, 4},
        {130, 16, 2, 18, false, 4},
        {130, 11, 5, 18, false, 6},
        {130, 15, 1, 5, false, 3},
        // Cars, passenger.
        {130, 11, 4, 17, false, 0},
        {130, 16, 2, 17, false, 0},
        {130, 12, 8, 17, false, 0},
        {130, 2, 255, 17, true, 0},
        {130, 2, 255, 17, false, 5},
        {130, 15, 1, 17, false, 5},
        {130, 12, 4, 17, false, 6},
        // Bikes.
        {166, 15, 5, 18, false, 0},
        {166, 0, 255, 18, false, 0},
        {166, 15, 6, 18, false, 13},
        {166, 12, 5, 18, false, 14},
        {166, 12, 10, 17, false, 0},
        {166, 1, 255, 17, true, 0},
        {166, 1, 255, 17, false, 16},
        {166, 11, 10, 17, false, 17},
        {166, 0, 0, 0, false, 12},
        // Single seat.
        {136, 0, 0, 0, false, 0},
        {136, 0, 0, 18, false, 19},
    };
    CPlayer* p = AddPlayer(0);
    for (const Case& c : cases) {
        CVehicle* v = MakeVehicle(c.model);
        // Messages of earlier cases would otherwise be counted, and the check for exactly one
        // refusal would fail.
        m_host.sent.clear();
        EXPECT_EQ(Request(*p, *v, c.code, c.detail, c.kind, c.warp), c.result)
            << c.model << " " << c.code << "/" << c.detail << " kind " << c.kind;
        const auto refused = m_host.With(MSG_VEHICLE_ENTRY_REFUSED);
        if (c.result == 0) {
            EXPECT_TRUE(refused.empty());
            EXPECT_EQ(p->m_byEntryState, ENTRY_STATE_ENTERING);
        } else {
            ASSERT_EQ(refused.size(), 1u);
            // The refusal message carries the result code as its last byte, so the client is told
            // the same value the call returned.
            EXPECT_EQ(refused[0].bytes.back(), c.result);
        }
        // Accepted cases leave the shared player entering, so the entry is dropped before the
        // vehicle goes and the next case starts from a free player.
        LeaveVehicle(*m_vehicles, *p, false);
        m_vehicles->Delete(v->GetId());
    }
    EXPECT_TRUE(m_host.reports.empty());
}

TEST_F(VehicleEntryTest, SecondRequestForATakenSeatLockedDoorsAndTheNotSpawned)
{
    CPlayer* first = AddPlayer(0);
    CPlayer* second = AddPlayer(1);
    struct Case {
        int model, code, detail, kind, taken;
    } cases[] = {{130, 15, 1, 18, 9}, {166, 15, 5, 18, 15}, {136, 0, 0, 0, 20}};
    for (const Case& c : cases) {
        CVehicle* v = MakeVehicle(c.model);
        ASSERT_EQ(Request(*first, *v, c.code, c.detail, c.kind), 0);
        // The car's second driver comes through the other door.
        const bool car = c.model == 130;
        // Using the other door leaves the seat as the only conflict, so 9 stands for the taken
        // driver seat and not for the busy door.
        EXPECT_EQ(Request(*second, *v, car ? 11 : c.code, car ? 4 : c.detail, c.kind), c.taken);
        LeaveVehicle(*m_vehicles, *first, false);
    }
    // A driver through door 2 while passenger seat 0 is reserved.
    CVehicle* car = MakeVehicle(130);
    ASSERT_EQ(Request(*first, *car, 11, 4, 17), 0);
    // The same door yields two codes: a driver is stopped by the reserved passenger seat with 7, a
    // passenger by the door itself with 10.
    EXPECT_EQ(Request(*second, *car, 11, 4, 18), 7);
    EXPECT_EQ(Request(*second, *car, 11, 4, 17), 10);  // the door is in use
    LeaveVehicle(*m_vehicles, *first, false);

    // Locked: type 0 refuses after the checks succeed; bikes ignore the lock.
    car->SetOption(0, true);
    // The lock is looked at last. A valid 15/1 gets 50, while 0/7, which the tables reject anyway,
    // keeps its own code 4. The refusal must also leave the driver seat unreserved.
    EXPECT_EQ(Request(*first, *car, 15, 1, 18), 50);
    EXPECT_EQ(Request(*first, *car, 0, 7, 18), 4);
    EXPECT_EQ(car->m_byDriverState, SEAT_FREE);
    CVehicle* bike = MakeVehicle(166);
    bike->SetOption(0, true);
    EXPECT_EQ(Request(*first, *bike, 15, 5, 18), 0);

    second->m_bSpawned = false;
    // The car is still locked, so getting 1 and not 50 shows that the spawn check comes before the
    // lock. The exploded car below likewise gives 2, the same code as an id with no vehicle.
    EXPECT_EQ(Request(*second, *car, 15, 1, 18), 1);
    EXPECT_EQ(RequestEnterVehicle(*m_vehicles, *first, 999, 15, 1, 18, false), 2);
    car->Explode(-1, true);
    EXPECT_EQ(Request(*first, *car, 15, 1, 18), 2);
}

TEST_F(VehicleEntryTest, BegunEntryIsAnnouncedAndCompletedByTheDriversReport)
{
    CPlayer* p = AddPlayer(2);
    CVehicle* v = MakeVehicle(130);
    v->SetRadio(7, -1);
    m_host.playerViewers[2] = {5, 6};
    ASSERT_EQ(Request(*p, *v, 15, 1, 18), 0);
    EXPECT_EQ(Events("request"), (std::vector<VehicleEvent>{{"request", {2, 1, 0}}}));
    // The viewers come first and the entering player last, which is why back() below picks the
    // player's own copy.
    EXPECT_EQ(m_host.RecipientsOf(MSG_VEHICLE_ENTRY_ACCEPTED), (std::vector<int>{5, 6, 2}));
    const auto own = m_host.With(MSG_VEHICLE_ENTRY_ACCEPTED).back();
    BitWriter expected;
    expected.WriteU8(MSG_VEHICLE_ENTRY_ACCEPTED);
    expected.WriteU32(p->GetKey());
    expected.WriteU16(1);
    expected.WriteU8(15);
    expected.WriteU8(1);
    expected.WriteU8(18);
    expected.WriteU8(7);
    expected.WriteBit(false);
    EXPECT_EQ(own.bytes, expected.Bytes());
    EXPECT_EQ(m_host.streamEvents.back(), "in 1 2");  // streamed in for the entering player
    EXPECT_TRUE(p->m_bEntryGrace);
    // Matches EntryTime for model 130 at its first door, 4000.
    EXPECT_EQ(p->m_uEntryTimeout, m_host.now + 4000);
    EXPECT_EQ(v->m_abyDoorState[0], DOOR_IN_USE);
    EXPECT_EQ(v->m_byDriverState, SEAT_RESERVED);

    EXPECT_TRUE(ConfirmDriverSeat(*m_vehicles, *p, v->GetId()));
    EXPECT_EQ(p->m_byEntryState, ENTRY_STATE_SEATED);
    EXPECT_EQ(p->m_usVehicle, 1);
    EXPECT_EQ(v->m_abyDoorState[0], DOOR_FREE);
    EXPECT_EQ(v->m_byDriverState, SEAT_TAKEN);
    EXPECT_EQ(v->m_bySyncer, 2);
    EXPECT_EQ(v->m_nSyncMode, VEHICLE_SYNC_DRIVER);
    EXPECT_EQ(m_host.RecipientsOf(MSG_VEHICLE_SYNC_ASSIGN), (std::vector<int>{2}));
    // A repeated report succeeds without side effects: the event count below stays at one.
    EXPECT_TRUE(ConfirmDriverSeat(*m_vehicles, *p, v->GetId()));  // already seated
    EXPECT_EQ(Events("enter").size(), 1u);

    // A new request leaves the car first, with the exit callback.
    CVehicle* other = MakeVehicle(131);
    // Cleared so that front() is the first event of the new request, proving that the old car is
    // left before anything else is raised.
    s_events.clear();
    ASSERT_EQ(Request(*p, *other, 15, 1, 18), 0);
    EXPECT_EQ(s_events.front(), (VehicleEvent{"exit", {2, 1}}));
    EXPECT_EQ(v->m_byDriver, 255);
    // Nobody is left inside: the nearest viewer (the same player, on foot
    // next to it) simulates it.
    EXPECT_EQ(v->m_bySyncer, 2);
    EXPECT_EQ(v->m_nSyncMode, VEHICLE_SYNC_NEAREST);
    EXPECT_TRUE(m_host.reports.empty());
}

TEST_F(VehicleEntryTest, ReportsThatDoNotMatchTheSeatTablesLiftThePlayer)
{
    CPlayer* driver = AddPlayer(0);
    CPlayer* other = AddPlayer(1);
    CVehicle* v = MakeVehicle(130);
    ASSERT_EQ(Request(*driver, *v, 15, 1, 18), 0);
    ASSERT_TRUE(ConfirmDriverSeat(*m_vehicles, *driver, v->GetId()));
    EXPECT_FALSE(ConfirmDriverSeat(*m_vehicles, *other, v->GetId()));  // another's car: 2 units up
    EXPECT_FALSE(ConfirmDriverSeat(*m_vehicles, *other, 500));         // no car: not lifted
    EXPECT_FALSE(ConfirmPassengerSeat(*m_vehicles, *other, v->GetId(), 0));
    // Each of the three refused reports leaves an entry for player 1, in call order, and the one
    // naming vehicle 500 is recorded with height 0.0.
    EXPECT_EQ(m_host.lifts, (std::vector<std::pair<int, float>>{{1, 1.0f}, {1, 0.0f}, {1, 2.0f}}));

    // A passenger confirmed in its reserved seat takes the position of the car.
    CVehicle* empty = MakeVehicle(130, Vector3(5.0f, 6.0f, 7.0f));
    ASSERT_EQ(Request(*other, *empty, 16, 2, 17), 0);
    EXPECT_TRUE(ConfirmPassengerSeat(*m_vehicles, *other, empty->GetId(), 1));
    EXPECT_EQ(other->m_vecPosition, Vector3(5.0f, 6.0f, 7.0f));
    EXPECT_EQ(empty->m_nSyncMode, VEHICLE_SYNC_PASSENGER);
    // Events count the driver as seat 0, so passenger index 1 is reported as seat 2.
    EXPECT_EQ(Events("enter").back(), (VehicleEvent{"enter", {1, empty->GetId(), 2}}));
}

TEST_F(VehicleEntryTest, PluginVetoFreesTheSeatAndAnAbandonedEntryRaisesNoExit)
{
    CPlayer* p = AddPlayer(0);
    CVehicle* v = MakeVehicle(167);
    // With 0 here player 0's request ends in 70; with 1 further down the same request goes
    // through.
    s_refuseEntry = 0;
    EXPECT_EQ(Request(*p, *v, 15, 1, 18), 70);
    EXPECT_EQ(v->m_byDriverState, SEAT_FREE);
    EXPECT_EQ(v->m_abyDoorState[0], DOOR_FREE);
    EXPECT_EQ(p->m_byEntryState, ENTRY_STATE_NONE);
    EXPECT_EQ(m_host.With(MSG_VEHICLE_ENTRY_REFUSED).back().bytes.back(), 70);
    EXPECT_TRUE(m_host.With(MSG_VEHICLE_ENTRY_ACCEPTED).empty());

    s_refuseEntry = 1;
    ASSERT_EQ(Request(*p, *v, 15, 1, 18), 0);
    EXPECT_EQ(p->m_uEntryTimeout, m_host.now + 7000);
    // The player tick abandons it.
    CSyncVehicles links(*m_vehicles);
    SyncLinks sync;
    sync.pVehicles = &links;
    m_players->SetSyncLinks(sync);
    // The limit is exclusive: at exactly 7000 the entry still stands, and one tick later it is
    // dropped. The links are then reset because they point to a local object that the player pool
    // outlives.
    p->Process(m_host.now + 7000);
    EXPECT_EQ(p->m_byEntryState, ENTRY_STATE_ENTERING);
    p->Process(m_host.now + 7001);
    m_players->SetSyncLinks(SyncLinks());
    EXPECT_EQ(p->m_byEntryState, ENTRY_STATE_NONE);
    EXPECT_EQ(v->m_byDriverState, SEAT_FREE);
    // The player never reached the seat, so there is no exit to announce.
    EXPECT_TRUE(Events("exit").empty());
    EXPECT_TRUE(m_host.reports.empty());
}

TEST_F(VehicleEntryTest, EntryTimes)
{
    // Setting the last argument alone cuts model 167 from 7000 to 2000, the time a warped
    // PutInVehicle gets below. The second argument matters per model: 212 takes 6000 with 3 but
    // 4000 with 2.
    EXPECT_EQ(EntryTime(167, 0, true, true), 2000u);
    EXPECT_EQ(EntryTime(167, 0, true, false), 7000u);
    EXPECT_EQ(EntryTime(130, 2, true, false), 5000u);
    EXPECT_EQ(EntryTime(130, 0, true, false), 4000u);
    EXPECT_EQ(EntryTime(143, 1, false, false), 6000u);
    EXPECT_EQ(EntryTime(212, 3, false, false), 6000u);
    EXPECT_EQ(EntryTime(212, 2, false, false), 4000u);
    EXPECT_EQ(EntryTime(130, 1, false, false), 4000u);
}

TEST_F(VehicleEntryTest, PutInVehicleRequestsTheSeatsCodesAndMakesRoom)
{
    CPlayer* a = AddPlayer(0);
    CPlayer* b = AddPlayer(1);
    CVehicle* car = MakeVehicle(130);
    EXPECT_TRUE(PutInVehicle(*m_vehicles, *a, *car, 0, false, false));
    EXPECT_EQ(car->m_abyDoorState[0], DOOR_IN_USE);
    EXPECT_FALSE(PutInVehicle(*m_vehicles, *b, *car, 0, false, true));
    // The first flag makes room: without it the reserved seat refuses player 1, with it player 0's
    // pending entry is cancelled and the seat changes hands.
    EXPECT_TRUE(PutInVehicle(*m_vehicles, *b, *car, 0, true, true));
    EXPECT_EQ(car->m_byDriver, 1);
    EXPECT_EQ(b->m_uEntryTimeout, m_host.now + 2000);  // warped
    EXPECT_EQ(a->m_byEntryState, ENTRY_STATE_NONE);
    EXPECT_TRUE(PutInVehicle(*m_vehicles, *a, *car, 3, false, false));
    // Seat 0 is the driver, so passenger seat n is stored at index n - 1: seat 3 lands in slot 2.
    EXPECT_EQ(car->m_abyPassenger[2], 0);
    EXPECT_FALSE(PutInVehicle(*m_vehicles, *a, *car, 4, false, false));  // seats above 3
    CVehicle* bike = MakeVehicle(166);
    EXPECT_FALSE(PutInVehicle(*m_vehicles, *a, *bike, 2, false, false));
    EXPECT_TRUE(PutInVehicle(*m_vehicles, *a, *bike, 1, false, true));
    EXPECT_EQ(bike->m_abyPassenger[0], 0);
    CVehicle* single = MakeVehicle(136);
    EXPECT_TRUE(PutInVehicle(*m_vehicles, *b, *single, 0, false, false));
    EXPECT_FALSE(PutInVehicle(*m_vehicles, *a, *single, 1, false, false));
}

TEST_F(VehicleEntryTest, BrokenBookkeepingIsReportedAndCleared)
{
    CPlayer* p = AddPlayer(4);
    CVehicle* v = MakeVehicle(130);
    ASSERT_EQ(Request(*p, *v, 15, 1, 18), 0);
    // Somebody else overwrote the door and seat.
    v->m_abyDoorPlayer[0] = 9;
    // Player 4 still believes it holds this door and seat, while the vehicle now names player 9
    // for both.
    v->m_byDriver = 9;
    LeaveVehicle(*m_vehicles, *p, true);
    // One report is expected for each mismatch, in this order, and the player's own entry state is
    // still cleared so that it is not stuck entering.
    EXPECT_EQ(m_host.reports,
              (std::vector<std::string>{"4 (Player4) 0 Broken A9514D", "4 (Player4) 0 Broken Z1502Q"}));
    EXPECT_EQ(p->m_byEntryState, ENTRY_STATE_NONE);
    EXPECT_EQ(p->m_usEntryVehicle, 0);
}

}  // namespace
